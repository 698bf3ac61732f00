#pragma once

// The one failure of the review client: the service could not be reached, sent
// a fault (a refusal included), or answered with a document that is
// malformed, declares a document type, nests too deep or is too large.

#include <QString>

#include <stdexcept>

// Why a request of the review client failed, as the user is told it.
enum class TReviewFailureCause
{
    Other,       // an error status, a broken or unexpected answer
    Unreachable, // no connection, or the connection ended without an answer
    TimedOut,    // no connection or no answer in time
    Refused      // the service answered with a fault: Reason() is its text
};

class EReviewServiceError : public std::runtime_error
{
public:
    explicit EReviewServiceError(const QString& message, TReviewFailureCause cause = TReviewFailureCause::Other,
                                 const QString& reason = QString())
        : std::runtime_error(message.toStdString()), m_message(message), m_cause(cause), m_reason(reason)
    {
    }
    QString Message() const { return m_message; }
    TReviewFailureCause Cause() const { return m_cause; }
    // The service's own words for a refusal.
    QString Reason() const { return m_reason; }

private:
    QString m_message;
    TReviewFailureCause m_cause;
    QString m_reason;
};
