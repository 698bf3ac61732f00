/*
 * Passes each message to the root logger at its level; the four level functions share write(), and
 * routine errors are worded here and go out through LogError().
 */
#include "core/base/log.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace {

void write(log4cplus::LogLevel level, const QString& text)
{
    log4cplus::Logger root = log4cplus::Logger::getRoot();
    // Tested first, so a disabled level costs no text conversion; forcedLog() does not test again.
    if (root.isEnabledFor(level))
        root.forcedLog(level, text.toStdString());
}

} // namespace

void LogDebug(const QString& text) { write(log4cplus::DEBUG_LOG_LEVEL, text); }
void LogInfo(const QString& text) { write(log4cplus::INFO_LOG_LEVEL, text); }
void LogWarn(const QString& text) { write(log4cplus::WARN_LOG_LEVEL, text); }
void LogError(const QString& text) { write(log4cplus::ERROR_LOG_LEVEL, text); }

void LogRoutineError(const char* className, const char* routine, const QString& message)
{
    // One arg() call fills all three places, so a "%1" inside message stays as it is.
    LogError(QStringLiteral("%1.%2() error message: %3")
                 .arg(QString::fromLatin1(className), QString::fromLatin1(routine), message));
}

void LogRoutineError(const char* className, const char* routine, const std::exception& e)
{
    LogRoutineError(className, routine, QString::fromUtf8(e.what()));
}
