#pragma once

// The one failure of the review client: the service could not be reached, sent
// a fault (a refusal included), or answered with a document that is
// malformed, declares a document type, nests too deep or is too large.

#include <QString>

#include <stdexcept>

class EReviewServiceError : public std::runtime_error
{
public:
    explicit EReviewServiceError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    QString Message() const { return m_message; }

private:
    QString m_message;
};
