#pragma once

// The program log: one file per start in the data folder's "logs" folder,
// attached to the logging pack's root logger, one line per event in the
// layout "%d [%5p] %e %m".

#include <QDateTime>
#include <QString>

#include <log4cplus/layout.h>
#include <log4cplus/loglevel.h>
#include <log4cplus/spi/loggingevent.h>

#include <exception>
#include <memory>

// "QuindaloreLog_" + yyyy-mm-dd + "_" + hhmmss + ".log" for the given local time.
QString ProgramLogFileName(const QDateTime& when);
// GetDataFolder() + "logs/" + ProgramLogFileName(when).
QString ProgramLogFilePath(const QDateTime& when);

// 0 "ERROR", 1 "WARN", 2 "INFO", 3 "DEBUG", 4 "ALL"; any other number "ALL".
QString GetLogLevelName(int level);
// Sets the root logger's level from a level name of the pack ("ERROR", "ALL", ...).
// False (and nothing changed) for an unknown name.
bool SetRootLogLevel(const QString& levelName);

// Program start: initialises the pack and reads its configuration from the
// properties file (by default "log4d.properties" in the current folder); when
// the file is missing the root logger gets level ERROR and no appender.
void ConfigureLogging(const QString& propertiesFile = QStringLiteral("log4d.properties"));
// Program end: closes every appender of the pack.
void ShutdownLogging();

// "std::runtime_error" and the like: the class name of an exception.
QString ExceptionClassName(const std::exception& e);

// A logging event that carries an exception's class name and message (the
// "%e" of the layout and the second line "Exception: ...").
class TExceptionLoggingEvent : public log4cplus::spi::InternalLoggingEvent
{
public:
    TExceptionLoggingEvent(const log4cplus::tstring& logger, log4cplus::LogLevel level,
                           const log4cplus::tstring& message, QString exceptionClass, QString exceptionMessage);
    std::unique_ptr<log4cplus::spi::InternalLoggingEvent> clone() const override;

    QString ExceptionClass;
    QString ExceptionMessage;
};

// Writes text at the level with the exception attached.
void LogException(log4cplus::LogLevel level, const QString& text, const std::exception& e);
void LogException(log4cplus::LogLevel level, const QString& text, const QString& exceptionClass,
                  const QString& exceptionMessage);

// "%d [%5p] %e %m": local date in the system's short date format, a blank, the
// time in its long time format (without a time zone), the level right-aligned in
// five characters in brackets, the attached exception as "<class>: <message>"
// (empty when none), the message; a second line "Exception: <message>" when an
// exception is attached.
class TLogLayout : public log4cplus::Layout
{
public:
    TLogLayout();
    // Fixed formats (QDateTime patterns), for tests and odd locales.
    TLogLayout(const QString& dateFormat, const QString& timeFormat);

    void formatAndAppend(log4cplus::tostream& output, const log4cplus::spi::InternalLoggingEvent& event) override;

    // The text that formatAndAppend writes, for one event.
    QString FormatEvent(const log4cplus::spi::InternalLoggingEvent& event) const;
    QString FormatTime(const QDateTime& localTime) const;

    const QString& DateFormat() const { return m_dateFormat; }
    const QString& TimeFormat() const { return m_timeFormat; }

private:
    QString m_dateFormat;
    QString m_timeFormat;
};
