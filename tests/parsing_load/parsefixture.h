/*
 * Sets up what the parsing tests share: a parser running over the shipped program data without a
 * window, small XML files written on demand, and paths into test data and samples. SetUp installs
 * the folder override, the language, the main-window services and the language texts, and creates
 * the parser last; TearDown takes them down in the opposite order. A test then calls
 * OpenApplication or OpenSequence, which hand the folder to the parser, and reads the outcome from
 * the parser's ApplicationInfo.
 */
#pragma once

#include "core/folders/folders.h"
#include "core/lang/dmlang.h"
#include "core/lang/mainwindowservices.h"
#include "parsing/dmparse.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <memory>

inline QString ParsingData(const QString& rel = QString())
{
    return QStringLiteral(CORVANE_TEST_DATA "/parsing/") + rel;
}
inline QString SampleApp(const QString& name)
{
    return QStringLiteral(CORVANE_SAMPLES "/") + name;
}

// Returns void because gtest's fatal assertions need that. When the open fails only this helper
// returns, so a caller that must stop as well wraps the call in ASSERT_NO_FATAL_FAILURE.
inline void WriteTextFile(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(text.toUtf8());
}

// An index.xml whose module-1 leaf names the regional file, plus module-2 content.
inline QString IndexXml(const QString& regionalHref, const QString& module2 = QString())
{
    // Both values go in with one arg call, so a %1 or %2 inside regionalHref or module2 is left as
    // it is and not filled by a second pass.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<ectd:ectd xmlns:ectd=\"http://www.ich.org/ectd\" xmlns:xlink=\"http://www.w3c.org/1999/xlink\" "
               "dtd-version=\"3.2\">\n"
               "<m1-administrative-information-and-prescribing-information>\n"
               "<leaf ID=\"m1\" operation=\"new\" checksum=\"cs\" xlink:href=\"%1\"><title>M1</title></leaf>\n"
               "</m1-administrative-information-and-prescribing-information>\n"
               "<m2-common-technical-document-summaries>%2</m2-common-technical-document-summaries>\n"
               "</ectd:ectd>\n")
        .arg(regionalHref, module2);
}

// The parser over the shipped program data, with headless main-window services
// and the shipped English language texts.
class ParseFixture : public ::testing::Test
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
        // The constructor itself must have put the new object in DmParse. If it did not, this
        // fatal failure in SetUp keeps the test body from running.
        ASSERT_EQ(DmParse, parser.get());
    }
    void TearDown() override
    {
        // The global services pointer is cleared before the object behind it is freed, and the
        // parser is gone before either.
        parser.reset();
        lang.reset();
        SetMainWindowServices(nullptr);
        services.reset();
        SetAppDirOverride(QString());
    }

    // Opens a folder the way the main window does.
    void OpenApplication(const QString& folder)
    {
        parser->BackboneInfoManager->BackboneType = btApplication;
        parser->isLoadType = false;
        services->BrokenSubmissionsInfoList().clear();
        services->ShowLoading(true);
        parser->FillBackboneInfoList(folder);
    }
    void OpenSequence(const QString& folder)
    {
        parser->BackboneInfoManager->BackboneType = btSubmission;
        parser->isLoadType = false;
        services->BrokenSubmissionsInfoList().clear();
        services->ShowLoading(true);
        parser->FillBackboneInfoList(folder);
    }
    QStringList SequenceNumbers() const
    {
        QStringList list;
        for (const TSubmissionInfo* s : parser->ApplicationInfo->SubmissionList)
            list << s->SequenceNumber;
        return list;
    }
    QString Text(const char* key) const { return DmLang->GetCommonStr(QString::fromLatin1(key)); }

    std::unique_ptr<THeadlessMainWindowServices> services;
    std::unique_ptr<TDmLang> lang;
    std::unique_ptr<TDmParse> parser;
    QTemporaryDir tmp;
};
