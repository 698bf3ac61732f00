/*
 * Names the log files, starts and stops log4cplus, and turns events into text. LogException packs
 * an exception's class and message into a TExceptionLoggingEvent and passes it to the root logger;
 * TLogLayout recognises that type by dynamic_cast and prints the extra parts, while plain events
 * take the same path without them. ConfigureLogging belongs before the first logged event and
 * ShutdownLogging after the last.
 */
#include "core/lang/programlog.h"

#include "core/folders/folders.h"

#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <log4cplus/configurator.h>
#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

#include <chrono>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

// The zero-padded fields run from year to second, so the names sort by time as plain text. Two
// calls within the same second give the same name.
QString ProgramLogFileName(const QDateTime& when)
{
    return QStringLiteral("QuindaloreLog_") + when.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('_') +
           when.toString(QStringLiteral("HHmmss")) + QStringLiteral(".log");
}

QString ProgramLogFilePath(const QDateTime& when)
{
    // Joined without a separator, so the data folder must already end in a slash.
    return GetDataFolder() + QStringLiteral("logs/") + ProgramLogFileName(when);
}

QString GetLogLevelName(int level)
{
    switch (level) {
    case 0: return QStringLiteral("ERROR");
    case 1: return QStringLiteral("WARN");
    case 2: return QStringLiteral("INFO");
    case 3: return QStringLiteral("DEBUG");
    default: return QStringLiteral("ALL");
    }
}

bool SetRootLogLevel(const QString& levelName)
{
    static const QStringList known = {QStringLiteral("OFF"),  QStringLiteral("FATAL"), QStringLiteral("ERROR"),
                                      QStringLiteral("WARN"), QStringLiteral("INFO"),  QStringLiteral("DEBUG"),
                                      QStringLiteral("TRACE"), QStringLiteral("ALL")};
    // Blanks and case do not matter: " warn " is looked up as "WARN".
    const QString name = levelName.trimmed().toUpper();
    if (!known.contains(name))
        return false;
    const log4cplus::LogLevel ll = log4cplus::getLogLevelManager().fromString(name.toStdString());
    // fromString answers this value for a name it does not know; the root logger then keeps its
    // level.
    if (ll == log4cplus::NOT_SET_LOG_LEVEL)
        return false;
    log4cplus::Logger::getRoot().setLogLevel(ll);
    return true;
}

void ConfigureLogging(const QString& propertiesFile)
{
    // The library has to be initialised before the configurator or a logger is used.
    log4cplus::initialize();
    if (QFileInfo::exists(propertiesFile)) {
        log4cplus::PropertyConfigurator::doConfigure(propertiesFile.toStdString());
    } else {
        log4cplus::Logger::getRoot().setLogLevel(log4cplus::ERROR_LOG_LEVEL);
    }
}

void ShutdownLogging()
{
    log4cplus::Logger::shutdown();
}

QString ExceptionClassName(const std::exception& e)
{
    // std::exception is polymorphic, so typeid gives the class of the object actually thrown, not
    // the one named in the parameter.
    const char* mangled = typeid(e).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    // The demangled text is allocated with malloc, hence free; after a failure the pointer is null
    // and free does nothing.
    std::free(demangled);
    return name;
}

// Null and -1 tell the base class that no source file and line are known.
TExceptionLoggingEvent::TExceptionLoggingEvent(const log4cplus::tstring& logger, log4cplus::LogLevel level,
                                               const log4cplus::tstring& message, QString exceptionClass,
                                               QString exceptionMessage)
    : InternalLoggingEvent(logger, level, message, nullptr, -1),
      ExceptionClass(std::move(exceptionClass)),
      ExceptionMessage(std::move(exceptionMessage))
{
}

// Code that keeps an event beyond the call copies it through clone. Without this override the copy
// would be a plain event and FormatEvent would no longer find the exception.
std::unique_ptr<log4cplus::spi::InternalLoggingEvent> TExceptionLoggingEvent::clone() const
{
    return std::make_unique<TExceptionLoggingEvent>(*this);
}

void LogException(log4cplus::LogLevel level, const QString& text, const QString& exceptionClass,
                  const QString& exceptionMessage)
{
    log4cplus::Logger root = log4cplus::Logger::getRoot();
    // Tested here because forcedLog writes without looking at the level.
    if (!root.isEnabledFor(level))
        return;
    TExceptionLoggingEvent ev(root.getName(), level, text.toStdString(), exceptionClass, exceptionMessage);
    root.forcedLog(ev);
}

void LogException(log4cplus::LogLevel level, const QString& text, const std::exception& e)
{
    LogException(level, text, ExceptionClassName(e), QString::fromUtf8(e.what()));
}

namespace {

// The long time format of the system locale without its time zone.
QString systemLongTimeFormat()
{
    QString f = QLocale::system().timeFormat(QLocale::LongFormat);
    // The zone goes together with the blanks around it: "HH:mm:ss t" becomes "HH:mm:ss". One blank
    // takes its place, so that parts on both sides of a zone do not run together.
    static const QRegularExpression zone(QStringLiteral("\\s*t+\\s*"));
    f.replace(zone, QStringLiteral(" "));
    return f.trimmed();
}

} // namespace

// The patterns are read once, here; a later change of the system's formats does not reach an
// existing layout.
TLogLayout::TLogLayout()
    : TLogLayout(QLocale::system().dateFormat(QLocale::ShortFormat), systemLongTimeFormat())
{
}

TLogLayout::TLogLayout(const QString& dateFormat, const QString& timeFormat)
    : m_dateFormat(dateFormat), m_timeFormat(timeFormat)
{
}

QString TLogLayout::FormatTime(const QDateTime& localTime) const
{
    const QLocale loc = QLocale::system();
    return loc.toString(localTime.date(), m_dateFormat) + QLatin1Char(' ') + loc.toString(localTime.time(), m_timeFormat);
}

QString TLogLayout::FormatEvent(const log4cplus::spi::InternalLoggingEvent& event) const
{
    using namespace std::chrono;
    const qint64 ms = duration_cast<milliseconds>(event.getTimestamp().time_since_epoch()).count();
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);

    QString level = QString::fromStdString(llmCache.toString(event.getLogLevel()));
    // "INFO" becomes " INFO", which keeps the columns in line; a longer name is not cut.
    level = level.rightJustified(5, QLatin1Char(' '));

    QString exception;
    const auto* withException = dynamic_cast<const TExceptionLoggingEvent*>(&event);
    if (withException)
        exception = withException->ExceptionClass + QStringLiteral(": ") + withException->ExceptionMessage;

    // Without an exception its text is empty but both blanks stay, so two blanks stand between "]"
    // and the message.
    QString line = FormatTime(when) + QStringLiteral(" [") + level + QStringLiteral("] ") + exception +
                   QLatin1Char(' ') + QString::fromStdString(event.getMessage()) + QLatin1Char('\n');
    if (withException)
        line += QStringLiteral("Exception: ") + withException->ExceptionMessage + QLatin1Char('\n');
    return line;
}

void TLogLayout::formatAndAppend(log4cplus::tostream& output, const log4cplus::spi::InternalLoggingEvent& event)
{
    // The text already ends in a line feed, so none is added.
    output << FormatEvent(event).toStdString();
}
