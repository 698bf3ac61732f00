#pragma once

// A failure that repeats (a portal or a service that has gone away): the
// first one is logged with its cause, the next ones at most once an interval
// with their count, and the first answer after them once.

#include <QString>

class TRepeatedFailure
{
public:
    // `prefix` heads each failure line ("Error occurred when sending heart beat. Error msg: ").
    explicit TRepeatedFailure(QString prefix, qint64 intervalMs = 60000);

    // One failure at nowMs (a monotonic clock); the line to log now, or empty when it is not due.
    QString Failed(const QString& cause, qint64 nowMs);
    // An answer: true when it ends a run of failures (the caller says so once).
    bool Answered();
    bool Failing() const { return m_total > 0; }
    // Failures in the current run.
    int Total() const { return m_total; }

private:
    QString m_prefix;
    qint64 m_intervalMs;
    qint64 m_lastLineMs = 0;
    int m_total = 0;
    int m_sinceLine = 0; // failures not yet logged
};
