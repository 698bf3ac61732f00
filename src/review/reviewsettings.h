#pragma once

// Settings of the review client (UserSettings.xml, read at start).

#include <QString>

struct TReviewSettings
{
    // The service's target namespace, used for the port's operations.
    QString ServiceNamespace = QString::fromLatin1(DefaultServiceNamespace);
    // The largest answer taken from the service, in bytes; longer ones are refused.
    qint64 MaxAnswerBytes = DefaultMaxAnswerBytes;

    static constexpr const char* DefaultServiceNamespace = "http://ws.ovrix.test/";
    static constexpr qint64 DefaultMaxAnswerBytes = 256LL * 1024 * 1024;
};
TReviewSettings GetReviewSettings();
void SetReviewSettings(const TReviewSettings& settings);
