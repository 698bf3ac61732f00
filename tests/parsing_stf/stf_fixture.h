/*
 * Sets up a working parser for each test and gives helpers to load data and look at the result.
 * StfFixture creates services, language and parser in that order and removes them in reverse,
 * because the parser is used through global pointers that must not outlive their objects. A test
 * then calls OpenApplication or OpenSequence and reads the model back through Sequence and Leaf.
 * LogCapture works on its own: it records what reaches the root logger while it is in scope.
 */
#pragma once

// The parser over the shipped program data with headless main-window
// services, the study fixtures and a capture of the program log.

#include "core/folders/folders.h"
#include "core/lang/dmlang.h"
#include "core/lang/mainwindowservices.h"
#include "core/model/applicationinfo.h"
#include "core/model/stfmodel.h"
#include "parsing/dmparse.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <memory>
#include <ostream>
#include <utility>
#include <vector>

// Lets gtest show a QString as readable text when a comparison fails.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

inline QString StfData(const QString& rel = QString())
{
    return QStringLiteral(CORVANE_TEST_DATA "/stf/") + rel;
}
inline QString SampleApp(const QString& name)
{
    return QStringLiteral(CORVANE_SAMPLES "/") + name;
}

// Creates missing parent folders first. The ASSERT leaves just this helper, not the calling test,
// and it requires the void return type.
inline void WriteTextFile(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(text.toUtf8());
}

class LogCapture
{
    class Appender : public log4cplus::Appender
    {
    public:
        std::vector<std::pair<log4cplus::LogLevel, QString>> lines;
        // log4cplus requires a derived appender to call destructorImpl in its own destructor,
        // while its virtual close() can still be reached.
        ~Appender() override { destructorImpl(); }
        void close() override {}

    protected:
        void append(const log4cplus::spi::InternalLoggingEvent& event) override
        {
            lines.emplace_back(event.getLogLevel(), QString::fromStdString(event.getMessage()));
        }
    };

public:
    LogCapture() : m_appender(new Appender)
    {
        log4cplus::Logger::getRoot().addAppender(log4cplus::SharedAppenderPtr(m_appender));
    }
    // Wrapping the raw pointer a second time works because log4cplus keeps the reference count
    // inside the appender. Removing it drops the logger's reference and ends the appender's life.
    ~LogCapture() { log4cplus::Logger::getRoot().removeAppender(log4cplus::SharedAppenderPtr(m_appender)); }
    // Lines of that level and above.
    QStringList Lines(log4cplus::LogLevel atLeast) const
    {
        QStringList out;
        for (const auto& [level, text] : m_appender->lines)
            if (level >= atLeast)
                out << text;
        return out;
    }
    QStringList Errors() const { return Lines(log4cplus::ERROR_LOG_LEVEL); }

private:
    Appender* m_appender;
};

class StfFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetAppDirOverride(QStringLiteral(CORVANE_PROGRAM_DATA "/"));
        FolderContext().InterfaceLanguage = QStringLiteral("en");
        services = std::make_unique<THeadlessMainWindowServices>();
        SetMainWindowServices(services.get());
        lang = std::make_unique<TDmLang>();
        lang->LoadLangFile(QStringLiteral(CORVANE_PROGRAM_DATA "/languages/language_en.xml"));
        parser = std::make_unique<TDmParse>();
        // The constructor registers the parser as the global DmParse, so one parser at a time can
        // be in use.
        ASSERT_EQ(DmParse, parser.get());
        parser->ParseTitleList(QString());
    }
    void TearDown() override
    {
        parser.reset();
        lang.reset();
        // The global pointer is cleared before the services it points to are destroyed.
        SetMainWindowServices(nullptr);
        services.reset();
        SetAppDirOverride(QString());
    }

    void OpenApplication(const QString& folder)
    {
        parser->BackboneInfoManager->BackboneType = btApplication;
        parser->isLoadType = false;
        services->ShowLoading(true);
        parser->FillBackboneInfoList(folder);
    }
    // Differs from OpenApplication in the type alone: the folder is that of one sequence, not the
    // one that holds the sequences.
    void OpenSequence(const QString& folder)
    {
        parser->BackboneInfoManager->BackboneType = btSubmission;
        parser->isLoadType = false;
        services->ShowLoading(true);
        parser->FillBackboneInfoList(folder);
    }
    TSubmissionInfo* Sequence(const QString& number) const
    {
        return parser->ApplicationInfo->GetSubmissionBySequenceNum(number);
    }
    // The leaf with that ID among the sequence's leaf records; null when none.
    TLeafInfo* Leaf(const QString& number, const QString& id) const
    {
        const TSubmissionInfo* s = Sequence(number);
        if (!s)
            return nullptr;
        // The first match wins, so a repeated ID would hide the later leaf.
        for (const TItemNodeInfo* r : s->ItemNodeInfoList)
            if (r->NodeType == ntLeaf && r->LeafInfo && r->LeafInfo->ID == id)
                return r->LeafInfo;
        return nullptr;
    }

    std::unique_ptr<THeadlessMainWindowServices> services;
    std::unique_ptr<TDmLang> lang;
    std::unique_ptr<TDmParse> parser;
    QTemporaryDir tmp;
};
