// The TOC cache database on the real embedded engine, with the template the
// build made beside the test program.
#include "core/base/quitsignals.h"
#include "core/db/dmdb.h"
#include "core/folders/folders.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <csignal>
#include <functional>
#include <memory>
#include <ostream>

// Readable failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// ---------------------------------------------------------------- helpers

class CapturingAppender : public log4cplus::Appender
{
public:
    QStringList errors;
    // log4cplus requires this call in the destructor of the derived class: it ends in the virtual
    // close(), which can no longer be dispatched to this class once the base destructor runs.
    ~CapturingAppender() override { destructorImpl(); }
    void close() override {}

protected:
    void append(const log4cplus::spi::InternalLoggingEvent& event) override
    {
        // Lower levels are dropped, so tests can assert an exact number of errors whatever else is
        // logged.
        if (event.getLogLevel() >= log4cplus::ERROR_LOG_LEVEL)
            errors << QString::fromStdString(event.getMessage());
    }
};

// Collects the errors logged during its own lifetime. It has to be created before the object under
// test, because TDMDB connects, and may log, in its constructor.
class LogCapture
{
public:
    LogCapture() : m_appender(new CapturingAppender)
    {
        log4cplus::Logger::getRoot().addAppender(log4cplus::SharedAppenderPtr(m_appender));
    }
    // The reference count lives in the appender itself, so wrapping the raw pointer a second time
    // yields an equal pointer to the same object and does not start a second count.
    ~LogCapture() { log4cplus::Logger::getRoot().removeAppender(log4cplus::SharedAppenderPtr(m_appender)); }
    const QStringList& Errors() const { return m_appender->errors; }

private:
    // Not owning: the root logger's shared pointer keeps the appender alive until the destructor
    // removes it.
    CapturingAppender* m_appender;
};

// Sorted because the order of the lists is not part of what is tested; expected lists must
// therefore be written in sorted order as well.
QStringList texts(const std::unique_ptr<TStringList>& list)
{
    QStringList out = list->ToStringList();
    out.sort();
    return out;
}

// Sets the modification time explicitly, since the cache stores that time for each file and two
// quick writes could otherwise carry the same one.
void writeFile(const QString& path, const QByteArray& content, const QDateTime& mtime)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(content);
    ASSERT_TRUE(f.flush()); // a later flush would stamp the file again
    ASSERT_TRUE(f.setFileTime(mtime, QFileDevice::FileModificationTime));
}

// An application folder on disk: <root>/<number>/index.xml and the EU regional file.
class AppFolder
{
public:
    explicit AppFolder(const QString& root) : m_root(root) { QDir().mkpath(root); }
    QString Root() const { return m_root; }
    QString Index(const QString& seq) const { return m_root + '/' + seq + QStringLiteral("/index.xml"); }
    QString Region(const QString& seq) const { return m_root + '/' + seq + QStringLiteral("/m1/eu/eu-regional.xml"); }

    void AddSequence(const QString& seq)
    {
        writeFile(Index(seq), "<ectd/>", stamp());
        writeFile(Region(seq), "<eu/>", stamp());
    }
    void RewriteIndex(const QString& seq) { writeFile(Index(seq), "<ectd changed=\"1\"/>", stamp()); }
    void RewriteRegion(const QString& seq) { writeFile(Region(seq), "<eu changed=\"1\"/>", stamp()); }
    void RemoveSequence(const QString& seq) { QDir(m_root + '/' + seq).removeRecursively(); }
    // Sorted by name, so sequences are queued in numeric order as long as their numbers have equal
    // width.
    QStringList Sequences() const { return QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name); }

private:
    // Every write gets its own whole-second time, so no two stamps are equal.
    QDateTime stamp() { return QDateTime(QDate(2021, 3, 1), QTime(8, 0)).addSecs(60 * ++m_writes); }
    QString m_root;
    // Copied along with the object, so a folder returned by NewApp goes on counting. Three
    // sequences take six writes, stamped 08:01 to 08:06, and the next rewrite gets 08:07.
    int m_writes = 0;
};

// What the open routine and the loader do for a whole application in desktop mode.
void OpenApp(TDMDB& db, const AppFolder& app)
{
    // Order matters here. AddApplication sets the ID under which Addsequence queues its rows, and
    // with an empty ID nothing is queued. Clearing the ID first keeps the previous application's
    // ID from being used if the new one can't be registered.
    db.ApplicationId.clear();
    db.AddApplication(app.Root());
    // execAddAddSequenceSqlStr leaves the queue filled, so without this the rows of the previous
    // open would be written again.
    db.AddSequenceSqlList->Clear();
    for (const QString& seq : app.Sequences())
        db.Addsequence(app.Index(seq), app.Region(seq), seq);
    db.execAddAddSequenceSqlStr();
}

int countRows(TDMDB& db, const QString& table, const QString& pid)
{
    // A table name can't be bound as a parameter and is joined into the text, so callers must pass
    // only fixed names. The ID is bound.
    return db.conDB.SelectValue(QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE Pid = ?"),
                                {pid})
        .toInt();
}

QString programFolder()
{
    return QCoreApplication::applicationDirPath();
}

// A data folder of our own when the test program runs outside CTest.
void ensureAppData()
{
    // Static, so one folder serves all tests and is removed only at program exit, because APPDATA
    // keeps pointing at it after the first call.
    static QTemporaryDir fallback;
    if (qEnvironmentVariableIsEmpty("APPDATA"))
        qputenv("APPDATA", QFile::encodeName(fallback.path()));
}

// ---------------------------------------------------------------- fixture

class DmdbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureAppData();
        // The template's path follows this override, so it has to be set before the check below.
        SetAppDirOverride(programFolder());
        ASSERT_TRUE(QFileInfo::exists(TDMDB::TemplateFileName()))
            << "template missing: " << TDMDB::TemplateFileName().toStdString();
        // The database lies in the data folder shared by all tests and not in tmp. Removing it
        // makes each test start from a new copy of the template.
        QFile::remove(TDMDB::DatabaseFileName());
        ASSERT_TRUE(tmp.isValid());
    }
    void TearDown() override { SetAppDirOverride(QString()); }

    // Uses EXPECT because gtest's ASSERT macros return without a value and so can't stand in a
    // function that returns one. A test goes on with an unconnected module if this check fails.
    std::unique_ptr<TDMDB> NewDb()
    {
        auto db = std::make_unique<TDMDB>();
        EXPECT_TRUE(db->conDB.Connected());
        return db;
    }
    AppFolder NewApp(const QString& name, const QStringList& seqs)
    {
        AppFolder app(tmp.path() + '/' + name);
        for (const QString& s : seqs)
            app.AddSequence(s);
        return app;
    }

    QTemporaryDir tmp;
};

// ---------------------------------------------------------------- creation

TEST_F(DmdbTest, FirstUseCopiesTemplateAndLaterUsesTheFileUnchanged)
{
    ASSERT_FALSE(QFileInfo::exists(TDMDB::DatabaseFileName()));
    // Declared outside the block, because the first module is destroyed at its end and the ID must
    // outlive it for the comparison with the second.
    QString firstId;
    {
        auto db = NewDb();
        ASSERT_TRUE(QFileInfo::exists(TDMDB::DatabaseFileName()));
        // Checked before the first row is written, while the file should still be as large as the
        // template.
        EXPECT_EQ(QFileInfo(TDMDB::DatabaseFileName()).size(), QFileInfo(TDMDB::TemplateFileName()).size());
        ASSERT_NE(db->AddSequenceSqlList, nullptr);
        EXPECT_EQ(db->AddSequenceSqlList->Count(), 0);
        db->AddApplication(QStringLiteral("/data/app-1"));
        firstId = db->ApplicationId;
        EXPECT_FALSE(firstId.isEmpty());
    }
    // The second start finds its row again: the file was not replaced.
    auto db = NewDb();
    db->AddApplication(QStringLiteral("/data/app-1"));
    EXPECT_EQ(db->ApplicationId, firstId);
}

TEST_F(DmdbTest, MissingTemplateLeavesTheModuleUnconnected)
{
    // SetUp has removed the database, so the constructor needs the template, and this folder does
    // not exist.
    SetAppDirOverride(tmp.path() + QStringLiteral("/no-program"));
    LogCapture log;
    TDMDB db;
    EXPECT_FALSE(db.conDB.Connected());
    // The queue exists even without a connection, so callers can clear it without a null check.
    ASSERT_NE(db.AddSequenceSqlList, nullptr);
    EXPECT_FALSE(QFileInfo::exists(TDMDB::DatabaseFileName()));
    ASSERT_EQ(log.Errors().size(), 1);
    EXPECT_EQ(log.Errors().first(),
              QStringLiteral("DB FILE NOT Exists :") + tmp.path() + QStringLiteral("/no-program/system/DataBase/DBECTD.FDB"));
    // Later operations fail in the data-access layer.
    EXPECT_THROW(db.AddApplication(QStringLiteral("/data/app")), TFbError);
}

TEST_F(DmdbTest, UnusableDatabaseFileIsLoggedAsConnectError)
{
    {
        // Opening a file does not create its folder, and no module has run yet in this test that
        // could have made it.
        QDir().mkpath(GetTocCacheFolder());
        QFile f(TDMDB::DatabaseFileName());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file exists and is not empty but holds no database, so attaching fails while the
        // check for existence passes. Its size is also the mark by which the last line sees that
        // it was not replaced.
        f.write(QByteArray(4096, 'x'));
    }
    LogCapture log;
    TDMDB db;
    EXPECT_FALSE(db.conDB.Connected());
    ASSERT_EQ(log.Errors().size(), 1);
    EXPECT_TRUE(log.Errors().first().startsWith(QStringLiteral("DB connect Error"))) << log.Errors().first().toStdString();
    // An existing file is never replaced by the template.
    EXPECT_EQ(QFileInfo(TDMDB::DatabaseFileName()).size(), 4096);
}

// The client puts its own SIGTERM/SIGINT handlers in place when it attaches;
// after a failed attach as after a good one the program's are back, and a
// signal that arrived meanwhile reaches the program.
TEST_F(DmdbTest, AttachLeavesTheProgramsQuitHandlersInPlace)
{
    QList<int> received;
    ASSERT_TRUE(InstallQuitSignals([&received](int signal) { received << signal; }));
    {
        QDir().mkpath(GetTocCacheFolder());
        QFile f(TDMDB::DatabaseFileName());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    {
        LogCapture log;
        TDMDB broken;
        EXPECT_FALSE(broken.conDB.Connected());
        EXPECT_TRUE(QuitSignalHandlersInPlace());
    }
    // With the broken file gone, the next module copies the template again and attaches properly,
    // which covers the second half of the rule.
    ASSERT_TRUE(QFile::remove(TDMDB::DatabaseFileName()));
    {
        TDMDB db;
        EXPECT_TRUE(db.conDB.Connected());
        EXPECT_TRUE(QuitSignalHandlersInPlace());
    }
    raise(SIGTERM);
    // qWaitFor processes events while it waits, so a callback delivered through the event loop
    // arrives as well. It returns as soon as the signal is seen; ten seconds is only the limit.
    EXPECT_TRUE(QTest::qWaitFor([&received] { return !received.isEmpty(); }, 10000));
    EXPECT_EQ(received, QList<int>{SIGTERM});
    // The lambda refers to a local list of this test and must not stay registered after it ends.
    InstallQuitSignals({});
}

TEST_F(DmdbTest, DataFolderWithNonAsciiName)
{
    // SetUp has made sure that the variable is not empty, so putting the old value back needs no
    // case for an unset one.
    const QByteArray saved = qgetenv("APPDATA");
    qputenv("APPDATA", QFile::encodeName(tmp.path() + QString::fromUtf8("/Dätä 数据")));
    {
        auto db = NewDb();
        EXPECT_TRUE(QFileInfo::exists(TDMDB::DatabaseFileName()));
        db->AddApplication(QStringLiteral("/data/app"));
        EXPECT_FALSE(db->ApplicationId.isEmpty());
    }
    qputenv("APPDATA", saved);
}

// ---------------------------------------------------------------- applications

TEST_F(DmdbTest, AddApplicationKeepsOneRowPerFolderAndStampsTheOpen)
{
    auto db = NewDb();
    db->AddApplication(QStringLiteral("/data/a"));
    const QString a = db->ApplicationId;
    db->AddApplication(QStringLiteral("/data/b"));
    const QString b = db->ApplicationId;
    // Coming back to the first folder has to find its row by path and switch the ID back, without
    // adding a third row.
    db->AddApplication(QStringLiteral("/data/a"));
    EXPECT_EQ(db->ApplicationId, a);
    EXPECT_NE(a, b);
    EXPECT_EQ(db->conDB.SelectValue(QStringLiteral("SELECT COUNT(*) FROM Application")), QStringLiteral("2"));

    const QString stamp = db->conDB.SelectValue(QStringLiteral("SELECT Last_Modified FROM Application WHERE ID = ?"), {a});
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")).match(stamp).hasMatch())
        << stamp.toStdString();
    // The text carries no zone and is parsed as local time, so a stamp written in UTC would miss
    // the limit wherever the local offset is more than a minute.
    const QDateTime when = QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    EXPECT_LE(qAbs(when.secsTo(QDateTime::currentDateTime())), 60);
}

TEST_F(DmdbTest, ValuesAreBoundNotSpliced)
{
    // Becomes the name of a real folder, so it may hold quotes, semicolons and non-ASCII letters
    // but no slash.
    const QString hostile = QString::fromUtf8("O'Brien'; DROP TABLE Sequence; -- Zürich 申请");
    AppFolder app = NewApp(hostile, {QStringLiteral("0000"), QStringLiteral("0001")});
    auto db = NewDb();
    OpenApp(*db, app);
    ASSERT_FALSE(db->ApplicationId.isEmpty());

    EXPECT_EQ(db->conDB.SelectValue(QStringLiteral("SELECT Application_Path FROM Application WHERE ID = ?"),
                                    {db->ApplicationId}),
              app.Root());
    EXPECT_EQ(countRows(*db, QStringLiteral("Sequence"), db->ApplicationId), 2);
    EXPECT_EQ(db->GetDelSeqIndexFilePath(QStringLiteral("0001")), app.Index(QStringLiteral("0001")));
    EXPECT_EQ(db->GetDelSeqRegionFilePath(QStringLiteral("0001")), app.Region(QStringLiteral("0001")));
    // A sequence "number" that looks like SQL matches nothing and breaks nothing.
    EXPECT_EQ(db->GetDelSeqIndexFilePath(QStringLiteral("0001' OR '1'='1")), QString());

    // The same folder is found again by its exact text.
    const QString id = db->ApplicationId;
    OpenApp(*db, app);
    EXPECT_EQ(db->ApplicationId, id);
    EXPECT_FALSE(db->CheckChange());
}

// ---------------------------------------------------------------- sequence rows

TEST_F(DmdbTest, FirstOpenWritesTheReferenceRows)
{
    AppFolder app = NewApp(QStringLiteral("app"), {QStringLiteral("0000"), QStringLiteral("0001"), QStringLiteral("0002")});
    // Removed before the first open, so that the third row is written without a regional file.
    QFile::remove(app.Region(QStringLiteral("0002")));
    auto db = NewDb();
    OpenApp(*db, app);

    // A first open writes straight to Sequence, the reference. Rows of the current state appear
    // only from the second open on, so their count is still 0.
    EXPECT_EQ(db->GetSquenceCurrentCount(), 0);
    EXPECT_EQ(countRows(*db, QStringLiteral("Sequence"), db->ApplicationId), 3);
    EXPECT_EQ(db->AddSequenceSqlList->Count(), 3); // the queue stays until the next open

    const auto rows = db->conDB.Select(
        QStringLiteral("SELECT Sequence_Number, Index_Last_Modified, Region_Last_modified, Last_Modified, "
                       "INDEX_FILE_PATH, REGION_FILE_PATH FROM Sequence WHERE Pid = ? ORDER BY Sequence_Number"),
        {db->ApplicationId});
    ASSERT_EQ(rows.size(), 3);
    const QString seq = QStringLiteral("0001");
    EXPECT_EQ(rows[1][0], seq);
    // File times are kept as text holding milliseconds since the epoch, while Last_Modified is a
    // readable stamp of 19 characters, yyyy-MM-dd HH:mm:ss.
    EXPECT_EQ(rows[1][1], QString::number(QFileInfo(app.Index(seq)).lastModified().toMSecsSinceEpoch()));
    EXPECT_EQ(rows[1][2], QString::number(QFileInfo(app.Region(seq)).lastModified().toMSecsSinceEpoch()));
    EXPECT_EQ(rows[1][3].size(), 19);
    EXPECT_EQ(rows[1][4], app.Index(seq));
    EXPECT_EQ(rows[1][5], app.Region(seq));
    // A missing file stores an empty time (not a null).
    EXPECT_TRUE(rows[2][2].isEmpty());
    EXPECT_FALSE(rows[2][2].isNull());
}

// One edit made on disk between two opens, with the answers it must lead to. The four lists are
// compared with sorted results and must be in sorted order themselves.
struct ChangeCase
{
    const char* name;
    std::function<void(AppFolder&)> change;
    bool changed;
    QStringList added, removed, indexUpdated, regionUpdated;
};

// Adds nothing but the parameter; the inherited SetUp gives each case a new database.
class DmdbChangeTest : public DmdbTest, public ::testing::WithParamInterface<ChangeCase>
{
};

// The first open stores the reference, the edit changes the disk, and the second open records the
// current state beside it. The check and the four lists then come from comparing the two sets of
// rows, not from looking at the disk again.
TEST_P(DmdbChangeTest, SecondOpenReportsTheDifference)
{
    const ChangeCase& c = GetParam();
    AppFolder app = NewApp(QStringLiteral("app"), {QStringLiteral("0000"), QStringLiteral("0001"), QStringLiteral("0002")});
    auto db = NewDb();
    OpenApp(*db, app);
    const QString id = db->ApplicationId;

    c.change(app);
    OpenApp(*db, app);
    ASSERT_EQ(db->ApplicationId, id);
    const int current = db->GetSquenceCurrentCount();
    EXPECT_EQ(current, app.Sequences().size());
    EXPECT_EQ(db->CheckChange(), c.changed);
    EXPECT_EQ(db->CheckChange(current), c.changed) << "with the rows counted before";
    // The check must not leave a transaction of its own open.
    EXPECT_FALSE(db->conDB.InTransaction());
    // Inside the caller's transaction, which stays the caller's to end.
    db->conDB.StartTransaction();
    EXPECT_EQ(db->CheckChange(), c.changed);
    EXPECT_TRUE(db->conDB.InTransaction());
    db->conDB.Commit();
    EXPECT_EQ(texts(db->GetAddSeqList()), c.added);
    EXPECT_EQ(texts(db->GetDelSeqList()), c.removed);
    EXPECT_EQ(texts(db->GetIndexUpdateSeqList()), c.indexUpdated);
    EXPECT_EQ(texts(db->GetRegionUpdateSeqList()), c.regionUpdated);
    for (const QString& seq : c.removed) {
        // The folder is gone from disk by now, so these paths can only come from the stored
        // reference rows; app.Index merely builds the expected text.
        EXPECT_EQ(db->GetDelSeqIndexFilePath(seq), app.Index(seq));
        EXPECT_EQ(db->GetDelSeqRegionFilePath(seq), app.Region(seq));
    }

    // The current state becomes the reference; an unchanged open then sees nothing.
    db->UpdateSeqFromCurr();
    // The current rows are still there after they have become the reference.
    EXPECT_EQ(db->GetSquenceCurrentCount(), app.Sequences().size());
    EXPECT_FALSE(db->CheckChange());
    OpenApp(*db, app);
    EXPECT_FALSE(db->CheckChange());
    EXPECT_TRUE(db->GetAddSeqList()->IsEmpty());
    EXPECT_TRUE(db->GetDelSeqList()->IsEmpty());
}

// At namespace scope so that the captureless lambdas below can use them, and above the suite
// because variables of one file are initialised from top to bottom.
const QString s0 = QStringLiteral("0000"), s1 = QStringLiteral("0001"), s2 = QStringLiteral("0002"),
              s3 = QStringLiteral("0003");

// Deleting only a regional file keeps the sequence: its stored time turns empty, which counts as a
// regional update and not as a removal. The last lambda turns the case names into test names, so
// they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Opens, DmdbChangeTest,
    ::testing::Values(
        ChangeCase{"Unchanged", [](AppFolder&) {}, false, {}, {}, {}, {}},
        ChangeCase{"SequenceAdded", [](AppFolder& a) { a.AddSequence(s3); }, true, {s3}, {}, {}, {}},
        ChangeCase{"SequenceRemoved", [](AppFolder& a) { a.RemoveSequence(s1); }, true, {}, {s1}, {}, {}},
        ChangeCase{"IndexRewritten", [](AppFolder& a) { a.RewriteIndex(s2); }, true, {}, {}, {s2}, {}},
        ChangeCase{"RegionRewritten", [](AppFolder& a) { a.RewriteRegion(s0); }, true, {}, {}, {}, {s0}},
        ChangeCase{"RegionFileDeleted", [](AppFolder& a) { QFile::remove(a.Region(s1)); }, true, {}, {}, {}, {s1}},
        // Same number of sequences, but one replaced by another.
        ChangeCase{"SequenceReplaced",
                   [](AppFolder& a) {
                       a.RemoveSequence(s2);
                       a.AddSequence(s3);
                   },
                   true, {s3}, {s2}, {}, {}}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

TEST_F(DmdbTest, ApplicationsDoNotSeeEachOthersRows)
{
    AppFolder a = NewApp(QStringLiteral("a"), {s0, s1});
    AppFolder b = NewApp(QStringLiteral("b"), {s0, s1, s2});
    auto db = NewDb();
    OpenApp(*db, a);
    OpenApp(*db, b);
    OpenApp(*db, a);
    EXPECT_EQ(db->GetSquenceCurrentCount(), 2);
    EXPECT_FALSE(db->CheckChange());
    EXPECT_TRUE(db->GetAddSeqList()->IsEmpty());
    // Only b holds this sequence, so a lookup that left out the application's ID would return b's
    // path.
    EXPECT_EQ(db->GetDelSeqIndexFilePath(s2), QString());
}

TEST_F(DmdbTest, ClearCacheDBMakesTheNextOpenAFirstOpen)
{
    AppFolder a = NewApp(QStringLiteral("a"), {s0, s1});
    AppFolder b = NewApp(QStringLiteral("b"), {s0});
    auto db = NewDb();
    OpenApp(*db, b);
    const QString idB = db->ApplicationId;
    // Opened twice so that it has rows in both tables before the clearing; one open would fill
    // only the reference.
    OpenApp(*db, a);
    OpenApp(*db, a);
    const QString idA = db->ApplicationId;
    ASSERT_EQ(db->GetSquenceCurrentCount(), 2);

    db->ClearCacheDB(idA);
    EXPECT_EQ(countRows(*db, QStringLiteral("Sequence"), idA), 0);
    EXPECT_EQ(countRows(*db, QStringLiteral("Sequence_Current"), idA), 0);
    EXPECT_EQ(countRows(*db, QStringLiteral("Sequence"), idB), 1); // other applications keep theirs

    OpenApp(*db, a);
    EXPECT_EQ(db->ApplicationId, idA); // the Application row stays
    // No current rows and two reference rows are the marks of a first open.
    EXPECT_EQ(db->GetSquenceCurrentCount(), 0);
    EXPECT_EQ(countRows(*db, QStringLiteral("Sequence"), idA), 2);
}

TEST_F(DmdbTest, WithoutApplicationIdNothingIsDoneOrReported)
{
    AppFolder a = NewApp(QStringLiteral("a"), {s0, s1});
    auto db = NewDb();
    OpenApp(*db, a);
    OpenApp(*db, a);
    // After the next open the reference holds two rows and the current state three. This pending
    // difference is what the calls below would report or apply if they ignored the empty ID.
    a.AddSequence(s2);
    OpenApp(*db, a);
    // Kept for the final counts, since the module's own ID is cleared below.
    const QString id = db->ApplicationId;
    ASSERT_TRUE(db->CheckChange());

    // A single sequence or an online open: the open routine only clears the ID.
    db->ApplicationId.clear();
    db->AddSequenceSqlList->Clear();
    db->Addsequence(a.Index(s2), a.Region(s2), s2);
    EXPECT_EQ(db->AddSequenceSqlList->Count(), 0);
    db->execAddAddSequenceSqlStr();
    EXPECT_EQ(db->GetSquenceCurrentCount(), 0);
    EXPECT_FALSE(db->CheckChange());
    EXPECT_TRUE(db->GetAddSeqList()->IsEmpty());
    EXPECT_TRUE(db->GetDelSeqList()->IsEmpty());
    EXPECT_TRUE(db->GetIndexUpdateSeqList()->IsEmpty());
    EXPECT_TRUE(db->GetRegionUpdateSeqList()->IsEmpty());
    EXPECT_EQ(db->GetDelSeqIndexFilePath(s0), QString());
    db->UpdateSeqFromCurr();
    // Still two and three: the update with an empty ID has moved nothing into the reference.
    EXPECT_EQ(countRows(*db, QStringLiteral("Sequence"), id), 2);
    EXPECT_EQ(countRows(*db, QStringLiteral("Sequence_Current"), id), 3);
}

TEST_F(DmdbTest, FailedBatchWritesNothingAndLogsTheQueue)
{
    AppFolder a = NewApp(QStringLiteral("a"), {s0, s1});
    auto db = NewDb();
    db->AddApplication(a.Root());
    db->AddSequenceSqlList->Clear();
    db->Addsequence(a.Index(s0), a.Region(s0), s0);
    db->Addsequence(a.Index(s1), a.Region(s1), s1);
    // Longer than the column: the engine refuses this row.
    db->Addsequence(a.Index(s1), a.Region(s1), QString(100, QLatin1Char('9')));

    LogCapture log;
    db->execAddAddSequenceSqlStr();
    // The two good rows were queued ahead of the bad one, so finding none of them shows that the
    // whole batch was rolled back.
    EXPECT_EQ(countRows(*db, QStringLiteral("Sequence"), db->ApplicationId), 0);
    EXPECT_FALSE(db->conDB.InTransaction());
    // One entry carries the failure and a second one the queued rows.
    ASSERT_EQ(log.Errors().size(), 2);
    EXPECT_TRUE(log.Errors()[0].startsWith(QStringLiteral("execAddAddSequenceSqlStr :"))) << log.Errors()[0].toStdString();
    EXPECT_EQ(log.Errors()[1].count(QLatin1Char('\n')), 2); // the three queued rows
    EXPECT_TRUE(log.Errors()[1].contains(a.Index(s0)));
    EXPECT_EQ(db->AddSequenceSqlList->Count(), 3); // not emptied here

    // The next good batch is written whole.
    db->AddSequenceSqlList->Delete(2);
    db->execAddAddSequenceSqlStr();
    EXPECT_EQ(countRows(*db, QStringLiteral("Sequence"), db->ApplicationId), 2);
}

// One prepared statement for many rows: each row keeps its own values, however
// long the values of the rows before it were.
TEST_F(DmdbTest, ExecuteManyKeepsEachRowsOwnValues)
{
    auto db = NewDb();
    const QString insert = QStringLiteral(
        "INSERT INTO Sequence (Pid, Sequence_Number, INDEX_FILE_PATH, REGION_FILE_PATH) VALUES (?, ?, ?, ?)");
    // The 300 characters in the first row are followed by a single "a" in the same column, so
    // leftovers in a reused buffer would show up in the second row. The ID 901 is made up, and no
    // application is registered for it.
    const QList<QStringList> rows = {
        {QStringLiteral("901"), QStringLiteral("0000"), QString(300, QLatin1Char('x')), QString::fromUtf8("Zürich/申请")},
        {QStringLiteral("901"), QStringLiteral("0001"), QStringLiteral("a"), QString(QLatin1String(""))},
        {QStringLiteral("901"), QStringLiteral("0002"), QString::fromUtf8("O'Brien'; --"), QStringLiteral("r")},
    };
    // Here the caller owns the transaction; the failing call further down is made without one, so
    // both ways of calling are covered.
    db->conDB.StartTransaction();
    EXPECT_EQ(db->conDB.ExecuteMany(insert, rows), 3);
    db->conDB.Commit();
    const auto stored = db->conDB.Select(
        QStringLiteral("SELECT Pid, Sequence_Number, INDEX_FILE_PATH, REGION_FILE_PATH FROM Sequence WHERE Pid = ? "
                       "ORDER BY Sequence_Number"),
        {QStringLiteral("901")});
    ASSERT_EQ(stored.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(stored[i], rows[i]) << "row " << i;

    // A row with the wrong number of values fails the call; on its own
    // transaction nothing of it is written.
    const QList<QStringList> bad = {{QStringLiteral("902"), QStringLiteral("0000"), QStringLiteral("i"), QStringLiteral("r")},
                                    {QStringLiteral("902"), QStringLiteral("0001")}};
    EXPECT_THROW(db->conDB.ExecuteMany(insert, bad), TFbError);
    EXPECT_FALSE(db->conDB.InTransaction());
    EXPECT_EQ(countRows(*db, QStringLiteral("Sequence"), QStringLiteral("902")), 0);
    // An empty list is no error and reports no rows.
    EXPECT_EQ(db->conDB.ExecuteMany(insert, {}), 0);
}

TEST(DmdbTimes, FileModifiedTextIsMillisecondsOrEmpty)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/index.xml");
    // Given in UTC so that the fixed number below holds in every time zone: 18399 days of 86400
    // seconds plus 45296 seconds for 12:34:56 make 1589718896, times 1000.
    const QDateTime when = QDateTime(QDate(2020, 5, 17), QTime(12, 34, 56), Qt::UTC);
    writeFile(file, "x", when);
    EXPECT_EQ(DbFileModifiedText(file), QString::number(when.toMSecsSinceEpoch()));
    EXPECT_EQ(DbFileModifiedText(file), QStringLiteral("1589718896000"));
    EXPECT_EQ(DbFileModifiedText(dir.path() + QStringLiteral("/missing.xml")), QString());
    EXPECT_EQ(DbFileModifiedText(QString()), QString());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                    .match(DbNowText())
                    .hasMatch());
}

// ---------------------------------------------------------------- two processes

const char kChildVar[] = "CORVANE_DMDB_CHILD";

// Runs only as the second process of the tests below: opens its application
// folder LOOPS times and registers the shared folder each time.
TEST(DmdbChild, Worker)
{
    // An ordinary run of the whole program gets here as well and has to pass over it, since no
    // parent has set the folders up.
    if (qEnvironmentVariableIsEmpty(kChildVar))
        GTEST_SKIP() << "helper of the two-process tests";
    // Does without the DmdbTest fixture on purpose, because its SetUp would delete the database
    // that the parent process is using.
    SetAppDirOverride(programFolder());
    const AppFolder app(qEnvironmentVariable("CORVANE_DMDB_CHILD_APP"));
    const QString shared = qEnvironmentVariable("CORVANE_DMDB_CHILD_SHARED");
    const int loops = qEnvironmentVariableIntValue("CORVANE_DMDB_CHILD_LOOPS");
    TDMDB db;
    ASSERT_TRUE(db.conDB.Connected());
    for (int i = 0; i < loops; ++i) {
        OpenApp(db, app);
        ASSERT_FALSE(db.ApplicationId.isEmpty());
        // On the first pass over a new folder the rows go to the reference and this count is 0;
        // from the second pass on there is a current state to compare and take over.
        if (db.GetSquenceCurrentCount() > 0) {
            EXPECT_FALSE(db.CheckChange());
            db.UpdateSeqFromCurr();
        }
        // Repeated opens must neither duplicate nor lose rows, even while the other process is
        // writing.
        EXPECT_EQ(countRows(db, QStringLiteral("Sequence"), db.ApplicationId), app.Sequences().size());
        if (!shared.isEmpty()) {
            // Switches the module's ID to the shared folder. The next pass starts with OpenApp,
            // which sets it back.
            db.AddApplication(shared);
            ASSERT_FALSE(db.ApplicationId.isEmpty());
        }
    }
    if (!shared.isEmpty()) {
        // Relies on the ID still being that of the shared folder, as the last pass left it.
        EXPECT_EQ(db.GetDelSeqIndexFilePath(s0), QString()) << "the shared folder has no sequences";
    }
}

class DmdbTwoProcessTest : public DmdbTest
{
protected:
    void StartChild(QProcess& child, const AppFolder& app, int loops, const QString& shared = QString())
    {
        // Taken from the running process, so an APPDATA value set by ensureAppData is passed on
        // and both processes use the same database file.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildVar), QStringLiteral("1"));
        env.insert(QStringLiteral("CORVANE_DMDB_CHILD_APP"), app.Root());
        env.insert(QStringLiteral("CORVANE_DMDB_CHILD_LOOPS"), QString::number(loops));
        env.insert(QStringLiteral("CORVANE_DMDB_CHILD_SHARED"), shared);
        child.setProcessEnvironment(env);
        // Puts errors and normal output into one stream, so that a failure message shows
        // everything the child wrote.
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Starts this same test program again, narrowed down to the worker.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=DmdbChild.Worker")});
        ASSERT_TRUE(child.waitForStarted(10000));
    }
    void ExpectChildPassed(QProcess& child)
    {
        ASSERT_TRUE(child.waitForFinished(180000));
        const QString out = QString::fromLocal8Bit(child.readAll());
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        // The exit code is also 0 when the filter matches nothing or the test is skipped, so the
        // text has to confirm that one test really ran and passed.
        EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
        EXPECT_FALSE(out.contains(QStringLiteral("SKIPPED"))) << out.toStdString();
    }
};

TEST_F(DmdbTwoProcessTest, SecondProcessUsesTheCacheWhileTheFirstIsAttached)
{
    AppFolder mine = NewApp(QStringLiteral("mine"), {s0, s1});
    AppFolder theirs = NewApp(QStringLiteral("theirs"), {s0, s1, s2});
    auto db = NewDb();
    OpenApp(*db, mine);

    QProcess child;
    // Two passes: the first stores the reference and the second compares with it. The module of
    // this process stays attached throughout.
    StartChild(child, theirs, 2);
    ExpectChildPassed(child);

    // The first process goes on and sees what the second wrote.
    OpenApp(*db, mine);
    EXPECT_FALSE(db->CheckChange());
    const QString theirId = db->conDB.SelectValue(
        QStringLiteral("SELECT ID FROM Application WHERE Application_Path = ?"), {theirs.Root()});
    // A null value would mean that the child's row can't be seen from this connection.
    ASSERT_FALSE(theirId.isNull());
    EXPECT_EQ(countRows(*db, QStringLiteral("Sequence"), theirId), 3);

    // And one after the other, with the first one gone.
    db.reset();
    // No other module is attached now, so this child opens a file already filled by earlier
    // processes.
    QProcess again;
    StartChild(again, theirs, 1);
    ExpectChildPassed(again);
}

TEST_F(DmdbTwoProcessTest, TwoProcessesWorkAtTheSameTime)
{
    constexpr int kLoops = 25;
    AppFolder mine = NewApp(QStringLiteral("mine"), {s0, s1, s2});
    AppFolder theirs = NewApp(QStringLiteral("theirs"), {s0, s1});
    const QString shared = tmp.path() + QStringLiteral("/shared");
    auto db = NewDb();

    QProcess child;
    // Started before the loop below so that both processes write during the same time. Each pass
    // on both sides ends by registering the shared folder, which makes them compete for one row.
    StartChild(child, theirs, kLoops, shared);
    for (int i = 0; i < kLoops; ++i) {
        OpenApp(*db, mine);
        if (db->GetSquenceCurrentCount() > 0) {
            // The other process changes only its own rows, so this application must look unchanged
            // on each pass.
            EXPECT_FALSE(db->CheckChange());
            db->UpdateSeqFromCurr();
        }
        EXPECT_EQ(countRows(*db, QStringLiteral("Sequence"), db->ApplicationId), 3);
        db->AddApplication(shared);
    }
    // Waits only after the loop here is done; the final counts need both processes to have
    // finished writing.
    ExpectChildPassed(child);

    // Both registered the shared folder; it still has one row.
    EXPECT_EQ(db->conDB.SelectValue(QStringLiteral("SELECT COUNT(*) FROM Application WHERE Application_Path = ?"),
                                    {shared}),
              QStringLiteral("1"));
    // One row each for this folder, the child's folder and the shared one.
    EXPECT_EQ(db->conDB.SelectValue(QStringLiteral("SELECT COUNT(*) FROM Application")), QStringLiteral("3"));
}

} // namespace
