/*
 * Checks how failed file writes are collected and reported. The fixture's notifier appends each
 * report to a list, and writes are made to fail by a folder in the file's place or by a file size
 * limit. Inside nested scopes, failures are held back until the outermost scope ends and then come
 * as one report; outside a scope, the UI thread reports at once.
 */
#include "core/base/savefile.h"
#include "core/base/writefailures.h"

#include "../common/filesizelimit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/resource.h>

namespace {

class WriteFailures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetWriteFailureNotifier([this](const QStringList& files) { reports.append(files); });
    }
    // The notifier captures the fixture, so it must go before the fixture does. gtest calls this
    // even when an assertion in SetUp has failed.
    void TearDown() override { SetWriteFailureNotifier({}); }
    // A folder where the file should be: refused for root too.
    QString refused(const char* name)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        // The inner folder keeps the outer one from being empty, so it can't simply be removed to
        // make way for the file.
        EXPECT_TRUE(QDir().mkpath(path + QStringLiteral("/keep")));
        return path;
    }
    QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
    QList<QStringList> reports;
};

TEST_F(WriteFailures, OneReportPerOutermostScopeWithEachFileOnce)
{
    const QString a = refused("a.xml");
    const QString b = refused("b.xml");
    const QString good = dir.filePath(QStringLiteral("good.xml"));
    {
        TWriteFailures command;
        EXPECT_FALSE(WriteWholeFile(a, "1"));
        {
            TWriteFailures inner;
            EXPECT_FALSE(WriteWholeFile(a, "2"));
            EXPECT_FALSE(WriteWholeFile(b, "3"));
            // a failed in the outer scope and again in this one, yet it is listed once, ahead of
            // b.
            EXPECT_EQ(inner.Files(), (QStringList{a, b}));
        }
        EXPECT_TRUE(WriteWholeFile(good, "4"));
        EXPECT_TRUE(reports.isEmpty()) << "nothing is said before the command ends";
        EXPECT_EQ(command.Files(), (QStringList{a, b}));
    }
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0], (QStringList{a, b}));
    EXPECT_TRUE(QFileInfo(a).isDir()) << "the refused entry is left as it was";
    EXPECT_EQ(read(good), QByteArray("4"));
}

TEST_F(WriteFailures, OutsideAScopeTheUiThreadReportsAtOnceAndWorkersStaySilent)
{
    const QString a = refused("a.xml");
    EXPECT_FALSE(WriteWholeFile(a, "1"));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0], QStringList{a});
    QThread* worker = QThread::create([&] { WriteWholeFile(a, "2"); });
    worker->start();
    // The thread must have ended before it is deleted and before the reports are counted.
    worker->wait();
    delete worker;
    EXPECT_EQ(reports.size(), 1) << "a worker's cache write is its own business";
    { TWriteFailures nothing; }
    EXPECT_EQ(reports.size(), 1) << "a scope without failures says nothing";
}

TEST_F(WriteFailures, FolderCheckWritesAndRemovesItsProbe)
{
    EXPECT_TRUE(CanWriteFolder(dir.path()));
    // Hidden entries are listed too, so a probe left behind under a dot name would show.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
    const QString file = dir.filePath(QStringLiteral("plain"));
    ASSERT_TRUE(WriteWholeFile(file, "x"));
    EXPECT_FALSE(CanWriteFolder(file)) << "a file where the folder should be";
    EXPECT_FALSE(CanWriteFolder(dir.filePath(QStringLiteral("missing"))));
}

TEST_F(WriteFailures, WriteCutShortByTheFileSizeLimitKeepsTheOldFile)
{
    const QString file = dir.filePath(QStringLiteral("index.xml"));
    ASSERT_TRUE(WriteWholeFile(file, "old"));
    bool written = false;
    {
        // 5000 bytes against a limit of 1000 make the write fail partway, after it has begun,
        // unlike the refused folders above.
        TFileSizeLimit limit(1000);
        ASSERT_TRUE(limit.Ok());
        written = WriteWholeFile(file, QByteArray(5000, 'x'));
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(read(file), QByteArray("old"));
    // The old file must be the sole entry: no partly written file may remain beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
              QStringList{QStringLiteral("index.xml")});
}

} // namespace
