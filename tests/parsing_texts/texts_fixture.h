/*
 * Gives the parsing tests a parser whose application, backbone, settings and configuration objects
 * are public members, filled and read directly by a test and reached by the inherited operations
 * through the accessors. Also records log output: an appender hangs on the root logger for the
 * lifetime of a capture object, which reports the texts logged at error level or above.
 */
#pragma once

// A parser stand-in that owns the objects TDmParse would own, and a capture
// of the program log.

#include "core/model/applicationinfo.h"
#include "core/model/configitem.h"
#include "core/settings/settings.h"
#include "parsing/dmparsetexts.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <ostream>
#include <vector>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

class TTestParse : public TDmParseTexts
{
public:
    TTestParse() : config(QLocale::c()) {}
    TApplicationInfo* App() const override { return &app; }
    TBackboneInfoManager* Backbones() const override { return &manager; }
    TSettings* Settings() const override { return &settings; }
    TConfigItem* Config() const override { return &config; }

    // Mutable because the const accessors return non-const pointers to these members.
    mutable TApplicationInfo app;
    mutable TBackboneInfoManager manager;
    mutable TSettings settings;
    mutable TConfigItem config;
};

class CapturingAppender : public log4cplus::Appender
{
public:
    std::vector<std::pair<log4cplus::LogLevel, QString>> lines;
    // log4cplus wants destructorImpl() called from the derived destructor, while the override of
    // close() can still be reached.
    ~CapturingAppender() override { destructorImpl(); }
    void close() override {}

protected:
    void append(const log4cplus::spi::InternalLoggingEvent& event) override
    {
        lines.emplace_back(event.getLogLevel(), QString::fromStdString(event.getMessage()));
    }
};

class LogCapture
{
public:
    LogCapture() : m_appender(new CapturingAppender)
    {
        // The reference count lives in the appender itself, so wrapping the raw pointer here and
        // again on removal shares one count. The root logger's reference keeps m_appender valid in
        // between.
        log4cplus::Logger::getRoot().addAppender(log4cplus::SharedAppenderPtr(m_appender));
    }
    ~LogCapture() { log4cplus::Logger::getRoot().removeAppender(log4cplus::SharedAppenderPtr(m_appender)); }
    QStringList Errors() const
    {
        QStringList out;
        for (const auto& [level, text] : m_appender->lines)
            if (level >= log4cplus::ERROR_LOG_LEVEL)
                out << text;
        return out;
    }

private:
    CapturingAppender* m_appender;
};
