/*
 * Gives the EAEU parsing tests a parser that works without a main window, plus helpers for
 * building dossiers in a temporary folder. A test can call CopyApp() to lay out the sample
 * dossiers, then OpenFolder() to discover and load them, and read the outcome through the list
 * helpers. SetUp() puts process-wide services and overrides in place, and TearDown() takes them
 * away so that they do not reach the next test.
 */
#pragma once

#include "core/folders/folders.h"
#include "core/lang/dmlang.h"
#include "core/lang/mainwindowservices.h"
#include "core/model/configitem.h"
#include "parsing/dmparse.h"
#include "parsing/eaeu.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

inline QString EaeuData(const QString& rel = QString())
{
    return QStringLiteral(CORVANE_TEST_DATA "/eaeu/") + rel;
}

// A file that cannot be opened gives the same empty result as an empty file.
inline QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE leaves only this function, so after a failed open the test is marked as failed but
// the caller carries on.
inline void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// Walks over files only, so empty folders are not recreated. QFile::copy() does not overwrite: a
// file already at the target stays as it is.
inline void CopyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString dst = to + QLatin1Char('/') + QDir(from).relativeFilePath(src);
        QDir().mkpath(QFileInfo(dst).absolutePath());
        QFile::copy(src, dst);
    }
}

inline void SetModified(const QString& path, const QDateTime& when)
{
    QFile f(path);
    // ReadWrite keeps the content, and setFileTime() needs the file to be open.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

// The parser with headless main-window services; dossier folders are copied
// into a temporary folder, the cache lies in the test run's private data folder.
class EaeuFixture : public ::testing::Test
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
        parser->BackboneInfoManager->EAEUBackboneTitleURL =
            QStringLiteral(CORVANE_PROGRAM_DATA "/system/NodeTitle/EAEU/en.xml");
        EAEUServices() = TEAEUServices();
        EAEUServices().ShowMessage = [this](const QString& text) { messages << text; };
        root = tmp.path() + QStringLiteral("/app");
        // Clears what an earlier test may have left in the cache.
        QDir(GetCacheFolder()).removeRecursively();
    }
    void TearDown() override
    {
        // Drops the ShowMessage callback, which captures this and must not outlive the fixture.
        EAEUServices() = TEAEUServices();
        // The parser and the language go while the services are still registered; the global
        // pointer is then cleared before the services are freed, so it never dangles.
        parser.reset();
        lang.reset();
        SetMainWindowServices(nullptr);
        services.reset();
        SetAppDirOverride(QString());
    }

    TConfigItem& Config() { return *services->ConfigItem(); }

    // The fixture dossiers in tmp/app; the larger copy of 000002 the older one.
    void CopyApp(bool withDuplicate = true)
    {
        CopyTree(EaeuData(QStringLiteral("app")), root);
        QDir(root + QStringLiteral("/other")).removeRecursively();
        if (!withDuplicate)
            QFile::remove(root + QStringLiteral("/2022/seq2-big.xml"));
        else
            SetModified(root + QStringLiteral("/2022/seq2-big.xml"), QDateTime(QDate(2020, 1, 1), QTime(12, 0)));
        // Set explicitly, so that which file is newer does not depend on the copying.
        SetModified(root + QStringLiteral("/2022/seq2.xml"), QDateTime(QDate(2023, 1, 1), QTime(12, 0)));
    }

    // Discovery and loading as the main window runs them for a folder.
    int OpenFolder(const QString& folder)
    {
        services->ShowLoading(true);
        // Emptied first, so a second call does not keep leaves of the previous folder.
        parser->EAEUAllLeafList.clear();
        const int n = DiscoverEAEUBackbones(*parser, folder, xmlfileList);
        // With nothing found, the region and the backbone list are left as they were.
        if (n > 0) {
            parser->ApplicationInfo->Region = QStringLiteral("eaeu");
            parser->FillBackboneInfoListEAEU(folder);
        }
        return n;
    }

    QStringList BackboneFiles() const
    {
        QStringList list;
        for (const TBackboneInfo* b : parser->BackboneInfoManager->BackboneInfoList)
            list << QFileInfo(b->BackboneUrl).fileName();
        return list;
    }

    QStringList SequenceNumbers() const
    {
        QStringList list;
        for (const TSubmissionInfo* s : parser->ApplicationInfo->SubmissionList)
            list << s->SequenceNumber;
        return list;
    }

    // Returns the first match in list order, or nullptr if no leaf has this id.
    TLeafInfo* Leaf(const QString& docId) const
    {
        for (TLeafInfo* L : parser->EAEUAllLeafList)
            if (L->EAEU().DocId == docId)
                return L;
        return nullptr;
    }

    std::unique_ptr<THeadlessMainWindowServices> services;
    std::unique_ptr<TDmLang> lang;
    std::unique_ptr<TDmParse> parser;
    QTemporaryDir tmp;
    QString root;
    QList<TEAEUXmlFile> xmlfileList;
    QStringList messages;
};
