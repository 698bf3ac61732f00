/*
 * Gives parser tests a headless environment that is built anew for each test: the application
 * folder is redirected, English is selected and the global services pointer is set before the
 * language file is loaded and the parser is created. A test then uses Load to bring nodes into the
 * fixture, and UseMappingFiles to narrow the mappings that can be found. TearDown clears the
 * folder override and the services pointer, so neither reaches the next test.
 */
#pragma once

#include "core/folders/folders.h"
#include "core/lang/dmlang.h"
#include "core/lang/mainwindowservices.h"
#include "parsing/dmparse.h"
#include "parsing/regionalreaders_more.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <memory>

inline QString RegionalData(const QString& rel)
{
    return QStringLiteral(CORVANE_TEST_DATA "/regional/") + rel;
}

// The parser over the shipped program data, headless.
class RegionalFixture : public ::testing::Test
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
        S = std::make_unique<TSubmissionInfo>();
    }
    void TearDown() override
    {
        // Objects go in reverse order of creation, and the global pointer is cleared before the
        // services behind it are freed.
        S.reset();
        parser.reset();
        lang.reset();
        SetMainWindowServices(nullptr);
        services.reset();
        SetAppDirOverride(QString());
    }

    // Loads a fixture's regional file; its root and first child element.
    void Load(const QString& rel)
    {
        // A failed assertion leaves only this function; the calling test runs on with root and
        // first unchanged.
        ASSERT_TRUE(doc.LoadFromFile(RegionalData(rel))) << rel.toStdString();
        root = doc.DocumentElement();
        first = root.FirstChildElement();
    }
    // A program folder whose system folder holds only the named mapping files.
    void UseMappingFiles(const QStringList& names)
    {
        const QString xpath = programDir.path() + QStringLiteral("/system/XPath/");
        QDir().mkpath(xpath);
        // QFile::copy does not overwrite, so a name given twice fails here and the override below
        // is not reached.
        for (const QString& n : names)
            ASSERT_TRUE(QFile::copy(QStringLiteral(CORVANE_PROGRAM_DATA "/system/XPath/") + n, xpath + n));
        SetAppDirOverride(programDir.path() + QLatin1Char('/'));
    }

    std::unique_ptr<THeadlessMainWindowServices> services;
    std::unique_ptr<TDmLang> lang;
    std::unique_ptr<TDmParse> parser;
    std::unique_ptr<TSubmissionInfo> S;
    TXmlDocument doc;
    TXmlNode root;
    TXmlNode first;
    QTemporaryDir programDir;
};
