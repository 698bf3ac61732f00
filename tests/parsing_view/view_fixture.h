/*
 * Gives the view tests a parser that can be opened again and again, and turns its trees into text
 * that can be compared. A test calls Open to read a folder, BuildView to fill the current-view
 * node, and then Dump or Canonical on the result. The database and its cache folder outlive a
 * second Open while the parser is replaced, so one test can play several program starts.
 * LogCapture shows which path the parser took when the trees alone look the same, and WriteBytes
 * makes edits on disk visible through file times.
 */
#pragma once

// The parser with the real TOC cache database, headless main-window
// services and a copy of a sample application in a temporary folder.

#include "core/db/dmdb.h"
#include "core/folders/folders.h"
#include "core/lang/dmlang.h"
#include "core/lang/mainwindowservices.h"
#include "parsing/dmparse.h"
#include "parsing/treeservices.h"
#include "platform/virtualtree/virtualstringtree.h"

#include "copyfolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <algorithm>
#include <memory>
#include <ostream>

// GoogleTest finds this overload by argument lookup and uses it for failed comparisons, so a
// mismatch shows the text in quotes.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// Every message logged while it lives.
class LogCapture
{
    // The destructor calls destructorImpl because log4cplus closes an appender through the virtual
    // close(), which must happen while this class still exists.
    class Appender : public log4cplus::Appender
    {
    public:
        QStringList messages;
        ~Appender() override { destructorImpl(); }
        void close() override {}

    protected:
        void append(const log4cplus::spi::InternalLoggingEvent& event) override
        {
            messages << QString::fromStdString(event.getMessage());
        }
    };

public:
    LogCapture() : m_appender(new Appender)
    {
        // The count of references sits in the appender itself, so the destructor may wrap the same
        // raw pointer again. The root logger's reference keeps m_appender alive until it is
        // removed there.
        log4cplus::Logger::getRoot().addAppender(log4cplus::SharedAppenderPtr(m_appender));
    }
    ~LogCapture() { log4cplus::Logger::getRoot().removeAppender(log4cplus::SharedAppenderPtr(m_appender)); }
    // Matches only the start of a message, so lines that end in a measured time or a list can be
    // found by their fixed part.
    bool Contains(const QString& start) const
    {
        return std::any_of(m_appender->messages.begin(), m_appender->messages.end(),
                           [&](const QString& m) { return m.startsWith(start); });
    }
    void Clear() { m_appender->messages.clear(); }
    const QStringList& Messages() const { return m_appender->messages; }

private:
    Appender* m_appender;
};

inline QByteArray ReadBytes(const QString& path)
{
    // A file that can't be opened and an empty file both give an empty array; callers that care
    // check the content or size.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes the file and gives it a last-write time of its own.
inline void WriteBytes(const QString& path, const QByteArray& bytes)
{
    // Counts over the whole test program. The first write is stamped 08:01, the second 08:02, so
    // two quick writes never share a time and a change can't be missed because the clock was too
    // coarse.
    static int writes = 0;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
    // The buffer has to reach the file before the time is set, or the later write would replace
    // the chosen time with the current one.
    ASSERT_TRUE(f.flush());
    ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2030, 1, 1), QTime(8, 0)).addSecs(60 * ++writes),
                              QFileDevice::FileModificationTime));
}

class ViewFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The build puts the program data and the template database beside the test program.
        SetAppDirOverride(QCoreApplication::applicationDirPath());
        ASSERT_TRUE(QFileInfo::exists(TDMDB::TemplateFileName())) << TDMDB::TemplateFileName().toStdString();
        FolderContext().InterfaceLanguage = QStringLiteral("en");
        services = std::make_unique<THeadlessMainWindowServices>();
        SetMainWindowServices(services.get());
        lang = std::make_unique<TDmLang>();
        lang->LoadLangFile(QStringLiteral(CORVANE_PROGRAM_DATA "/languages/language_en.xml"));
        // A fresh database and no cache folders of earlier tests.
        QFile::remove(TDMDB::DatabaseFileName());
        // Cache folders are named by application number. Only names that parse as an integer are
        // removed; anything else in the folder stays.
        const QDir cache(GetTocCacheFolder());
        for (const QString& name : cache.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool number = false;
            name.toInt(&number);
            if (number)
                QDir(cache.filePath(name)).removeRecursively();
        }
        db = std::make_unique<TDMDB>();
        ASSERT_TRUE(db->conDB.Connected());
        // The global pointer refers to the fixture's object, so TearDown sets it to null before
        // the database is destroyed.
        DMDB = db.get();
        ASSERT_TRUE(tmp.isValid());
        app = tmp.path() + QStringLiteral("/eu-app");
        ASSERT_TRUE(CopyFolder(QStringLiteral(CORVANE_SAMPLES "/eu-app"), app));
        // Apart from their names the two trees are set up alike. Tests expect a build into the
        // first to use the cache files, and a build into the second to merge from the sequences.
        tree.setObjectName(QStringLiteral("VSTeCTDTOC"));
        other.setObjectName(QStringLiteral("VSTRegActivity"));
    }
    void TearDown() override
    {
        // Takes things down from the users to what they use: trees, parser, database, language,
        // services. Each global pointer is cleared before its object goes.
        tree.Clear();
        other.Clear();
        parser.reset();
        DMDB = nullptr;
        db.reset();
        lang.reset();
        SetMainWindowServices(nullptr);
        services.reset();
        SetAppDirOverride(QString());
    }

    // What the open routine and the loader do for a whole application.
    void Open(const QString& folder, bool withDb = true)
    {
        tree.Clear();
        other.Clear();
        // Assigning the new parser directly would construct it before the old one is destroyed.
        // Resetting first keeps their lives apart, and the assertion below checks that the global
        // DmParse is the new one.
        parser.reset();
        parser = std::make_unique<TDmParse>();
        ASSERT_EQ(DmParse, parser.get());
        // Without a database the number is left empty here, and CacheFile then names no
        // application's folder.
        db->ApplicationId.clear();
        if (withDb)
            db->AddApplication(folder);
        parser->BackboneInfoManager->BackboneType = btApplication;
        parser->isLoadType = false;
        services->BrokenSubmissionsInfoList().clear();
        services->ShowLoading(true);
        parser->FillBackboneInfoList(folder);
    }

    // Expands the current-view node of a fresh application tree.
    PVirtualNode BuildView(TVirtualStringTree& t)
    {
        // The tree should be empty beforehand: the lookup takes the first top-level node as the
        // application and its first child as the current view. Tests that build twice clear the
        // tree in between.
        parser->AddApplicationToTreeView(&t, nullptr);
        const PVirtualNode current = t.GetFirstChild(t.GetFirstChild(nullptr));
        EXPECT_TRUE(current);
        if (current)
            EXPECT_TRUE(FillLazyNode(*parser, &t, current));
        return current;
    }

    static QString NodeText(TVirtualStringTree& t, PVirtualNode n)
    {
        // A leaf reads like: L vlz0003-m1-cover "Cover letter" 0003. Missing data gives a question
        // mark instead of a crash, so it shows up as a difference in the text.
        const TItemNodeInfo* r = t.GetNodeData<TItemNodeInfo>(n);
        if (!r)
            return QStringLiteral("?");
        switch (r->NodeType) {
        case ntSection:
            return r->SectionInfo ? QStringLiteral("S ") + r->SectionInfo->CompositeName + QStringLiteral(" [")
                    + r->SectionInfo->TagName + QLatin1Char(']')
                                  : QStringLiteral("S ?");
        case ntLeaf:
            return r->LeafInfo ? QStringLiteral("L ") + r->LeafInfo->ID + QStringLiteral(" \"") + r->LeafInfo->title
                    + QStringLiteral("\" ") + (r->LeafInfo->SubmInfo ? r->LeafInfo->SubmInfo->SequenceNumber : QString())
                               : QStringLiteral("L ?");
        default:
            return QStringLiteral("T") + QString::number(int(r->NodeType));
        }
    }

    // One line per node, indented by depth, in tree order.
    static QString Dump(TVirtualStringTree& t, PVirtualNode n, int depth = 0)
    {
        // The start node itself is not printed; its children are at depth 0 and each level below
        // adds two spaces.
        QString out;
        for (PVirtualNode c = t.GetFirstChild(n); c; c = t.GetNextSibling(c)) {
            out += QString(depth * 2, QLatin1Char(' ')) + NodeText(t, c) + QLatin1Char('\n');
            out += Dump(t, c, depth + 1);
        }
        return out;
    }

    // The same tree with siblings sorted: structure and texts, not order.
    static QString Canonical(TVirtualStringTree& t, PVirtualNode n)
    {
        // Children are turned into text before their parent's list is sorted, so order is ignored
        // at every level, while a duplicated node still makes a difference.
        QStringList parts;
        for (PVirtualNode c = t.GetFirstChild(n); c; c = t.GetNextSibling(c))
            parts << NodeText(t, c) + QLatin1Char('{') + Canonical(t, c) + QLatin1Char('}');
        parts.sort();
        return parts.join(QLatin1Char(','));
    }

    QString CacheFile(const QString& name) const
    {
        // Usable after an Open with a database, since the folder is named by the application
        // number.
        return GetTocCacheFolder() + db->ApplicationId + QLatin1Char('/') + name;
    }

    std::unique_ptr<THeadlessMainWindowServices> services;
    std::unique_ptr<TDmLang> lang;
    std::unique_ptr<TDMDB> db;
    std::unique_ptr<TDmParse> parser;
    TVirtualStringTree tree;
    TVirtualStringTree other;
    QTemporaryDir tmp;
    QString app;
};
