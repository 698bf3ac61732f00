/*
 * Decides which failures of a run earn a log line and returns that line or an empty text; a
 * success resets the count.
 */
#include "core/online/repeatedfailure.h"

TRepeatedFailure::TRepeatedFailure(QString prefix, qint64 intervalMs)
    : m_prefix(std::move(prefix)), m_intervalMs(intervalMs)
{
}

QString TRepeatedFailure::Failed(const QString& cause, qint64 nowMs)
{
    ++m_total;
    if (m_total == 1) {
        m_lastLineMs = nowMs;
        m_sinceLine = 0;
        return m_prefix + cause;
    }
    ++m_sinceLine;
    // With an interval of 60000, failures at 0, 20000 and 60000 give a line, nothing, then "2 more
    // failures, 3 in all".
    if (nowMs - m_lastLineMs < m_intervalMs)
        return QString();
    const QString line = m_prefix + cause + QStringLiteral(" (%1 more failures since the last line, %2 in all)")
                                                .arg(m_sinceLine)
                                                .arg(m_total);
    m_lastLineMs = nowMs;
    m_sinceLine = 0;
    return line;
}

bool TRepeatedFailure::Answered()
{
    const bool ended = m_total > 0;
    m_total = 0;
    m_sinceLine = 0;
    return ended;
}
