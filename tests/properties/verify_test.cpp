// Checksum verification: the list, the check of one entry, the worker, the
// report window and its exports.

#include "core/common/checksum.h"
#include "core/exports/exportfile.h"
#include "core/folders/folders.h"
#include "core/lang/dmlang.h"
#include "core/lang/messagedlg.h"
#include "core/model/applicationinfo.h"
#include "properties/frmverifyresult.h"
#include "properties/verifychecksums.h"
#include "properties/verifyrunner.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QThread>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <memory>
#include <mutex>

namespace {

// Creates the parent folders first, since QFile::open does not create directories. WriteOnly
// truncates, so a second call for the same name replaces the content. The file is closed when f
// goes out of scope, so the bytes are on disk before the caller hashes them. A failed ASSERT_TRUE
// ends only this helper; the calling test runs on with the failure recorded.
void WriteFile(const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(name).path());
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Gives 32 lower-case hex digits straight from Qt, so expected values do not depend on GetFileMD5,
// which is part of what the tests exercise.
QString Md5Of(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// One sequence folder with index.xml, index-md5.txt, a regional file and documents.
class TSeqFixture
{
public:
    // The two backbones state their checksums in different places: the one for index.xml goes into
    // index-md5.txt, the regional one into RegionXmlCheckSum. subm points to the sibling member
    // backbone, so a fixture must stay where it was built; a copy would still point into the
    // original.
    explicit TSeqFixture(const QString& root, const QString& number = QStringLiteral("0000"))
    {
        folder = root + QStringLiteral("/") + number;
        WriteFile(folder + "/index.xml", "<ectd/>");
        WriteFile(folder + "/m1/eu/eu-regional.xml", "<eu/>");
        backbone.BackboneUrl = folder + "/index.xml";
        subm.BackboneInfo = &backbone;
        subm.SequenceNumber = number;
        subm.RegionXmlFileName = folder + "/m1/eu/eu-regional.xml";
        subm.RegionXmlCheckSum = Md5Of("<eu/>");
        SetIndexMd5(Md5Of("<ectd/>").toLatin1() + "\n");
    }
    // The constructor has already written a matching file; a later call overwrites it, which is
    // how a test states a different checksum for an unchanged index.xml.
    void SetIndexMd5(const QByteArray& text) { WriteFile(folder + "/index-md5.txt", text); }
    // File and stated checksum come from the same bytes, so a leaf verifies until a test changes
    // one of them. Calling it again with the same id and name rewrites the file and returns a
    // second object with equal fields, which the duplicate checks use.
    TLeafInfo* Leaf(const QString& id, const QByteArray& bytes, const QString& name)
    {
        auto l = std::make_unique<TLeafInfo>();
        l->ID = id;
        l->url = folder + "/m2/" + name;
        WriteFile(l->url, bytes);
        l->checksum = Md5Of(bytes);
        l->checksum_type = QStringLiteral("md5");
        l->operation = QStringLiteral("new");
        l->title = id + QStringLiteral(" title");
        l->containerFile = folder + "/index.xml";
        l->SubmInfo = &subm;
        // The vector holds unique pointers, so a returned TLeafInfo* stays valid when later calls
        // make the vector grow. The fixture owns the leaves and has to outlive any list that
        // refers to them.
        leaves.push_back(std::move(l));
        return leaves.back().get();
    }
    QString folder;
    TBackboneInfo backbone;
    TSubmissionInfo subm;
    std::vector<std::unique_ptr<TLeafInfo>> leaves;
};

// Collects what the worker reports. Batches arrive away from the test's thread, so rows is changed
// under the mutex; RunWorker reads the fields only after the worker thread has been waited for.
class TRecordingSink : public TVerifySink
{
public:
    void VerifyBatch(quint64, int, int, const QString&, QList<TVerifyOutcome> outcomes) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++batches;
        for (const auto& o : outcomes)
            rows << o;
    }
    void VerifyDone(quint64, bool c, const QDateTime&, const QDateTime&) override
    {
        done = true;
        canceled = c;
    }
    std::mutex mutex;
    QList<TVerifyOutcome> rows;
    int batches = 0;
    bool done = false, canceled = false;
};

class VerifyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The language file is loaded from the program data folder given at build time, with
        // English selected. The tests compare literal English texts such as "Checksum mismatch",
        // so they depend on this set-up.
        SetAppDirOverride(QStringLiteral(CORVANE_PROGRAM_DATA "/"));
        FolderContext().InterfaceLanguage = QStringLiteral("en");
        lang = std::make_unique<TDmLang>();
        lang->LoadLangFile(QStringLiteral(CORVANE_PROGRAM_DATA "/languages/language_en.xml"));
        // Records the message and answers at once, so a failing export does not block on a dialog.
        // The function captures this, so TearDown has to reset the prompts before the fixture
        // object is gone.
        ExportPrompts().MessageDlg = [this](const QString& msg, const QString&, TMsgDlgType, TMsgDlgButtons, bool) {
            messages << msg;
            return mrOk;
        };
        // Reports success without opening the exported file in another program.
        ExportPrompts().OpenFile = [](const QString&) { return true; };
    }
    void TearDown() override { ResetExportPrompts(); }
    QTemporaryDir dir;
    std::unique_ptr<TDmLang> lang;
    QStringList messages;
};

// Names a backbone entry by its file name and a document by its ID, so one string list shows both
// the kind and the order of the entries.
QStringList Titles(const QList<TLeafInfo*>& items)
{
    QStringList t;
    for (const TLeafInfo* e : items)
        t << (e->ChecksumVerifyItem == cviBackboneFile ? QFileInfo(e->url).fileName() : e->ID);
    return t;
}

} // namespace

// ---------------------------------------------------------------- the list

TEST_F(VerifyTest, ListPutsEachSequenceBackbonesAheadOfItsDocuments)
{
    TSeqFixture s0(dir.path(), "0000"), s1(dir.path(), "0001");
    // The list works on this QList by reference: adding to or clearing the TVerifyList shows up in
    // items, which the checks read directly.
    QList<TLeafInfo*> items;
    TVerifyList list(items);
    TLeafInfo* a = s0.Leaf("a", "A", "a.pdf");
    TLeafInfo* b = s0.Leaf("b", "B", "b.pdf");
    TLeafInfo* c = s1.Leaf("c", "C", "c.pdf");
    list.AddToVerifyList(a);
    list.AddToVerifyList(b);
    list.AddToVerifyList(c);
    // Only the three leaves were added by hand. The backbones come in with the first leaf of each
    // sequence and are not repeated for b, which gives 2 + 2 entries for 0000 and 2 + 1 for 0001,
    // seven in all.
    EXPECT_EQ(Titles(items), (QStringList{"index.xml", "eu-regional.xml", "a", "b", "index.xml",
                                          "eu-regional.xml", "c"}));
    EXPECT_EQ(items[0]->title, QStringLiteral("Index Backbone file"));
    EXPECT_EQ(items[1]->title, QStringLiteral("Regional Backbone file"));
    EXPECT_EQ(items[0]->checksum, Md5Of("<ectd/>"));

    // A file is listed once: the same leaf object again, or an equal leaf from
    // the same or another container file, adds nothing.
    list.AddToVerifyList(a);
    // A different object with equal values, so the duplicate check cannot rest on comparing
    // pointers.
    TLeafInfo* same = s0.Leaf("a", "A", "a.pdf");
    list.AddToVerifyList(same);
    TLeafInfo* copy = s0.Leaf("a", "A", "a.pdf");
    copy->containerFile = s0.folder + "/m1/eu/eu-regional.xml";
    list.AddToVerifyList(copy);
    EXPECT_EQ(items.size(), 7);
    EXPECT_EQ(items.last(), c);

    list.Clear();
    EXPECT_TRUE(items.isEmpty());
}

TEST_F(VerifyTest, IndexChecksumFileCases)
{
    // One checksum is varied in notation and the index.xml itself never changes. The passing cases
    // show that surrounding blanks, a second line and upper-case digits do not matter.
    const QString md5 = Md5Of("<ectd/>");
    const struct {
        const char* name;
        QByteArray text; // null: no file
        TChecksumVerifyStatus expected;
    } cases[] = {
        {"plain", md5.toLatin1() + "\n", cvsVerifiedSucc},
        {"padded", "  " + md5.toLatin1() + "  \r\nsecond line\n", cvsVerifiedSucc},
        {"upper case", md5.toUpper().toLatin1(), cvsVerifiedSucc},
        {"empty file", "", cvsVerifiedFailed},
        {"other checksum", QByteArray(32, 'a'), cvsVerifiedFailed},
        {"missing", QByteArray(), cvsVerifiedFailed},
    };
    for (const auto& c : cases) {
        // A fresh folder for each case keeps the index-md5.txt of one case from reaching the next,
        // which matters for the case that has no file.
        QTemporaryDir d;
        TSeqFixture s(d.path());
        // Tests isNull and not isEmpty: the "empty file" case holds "", which is empty but not
        // null, and must produce a file of zero length. With isEmpty it would turn into a second
        // "missing" case.
        if (c.text.isNull())
            QFile::remove(s.folder + "/index-md5.txt");
        else
            s.SetIndexMd5(c.text);
        QList<TLeafInfo*> items;
        TVerifyList list(items);
        list.AddBackboneChecksumItems(&s.subm);
        ASSERT_EQ(items.size(), 2) << c.name;
        // Entry 0 is index.xml, as the backbone comes ahead of the regional file. The empty hash
        // function leaves the hashing to the code under test, and Actual then equals the real MD5.
        const TVerifyOutcome o = VerifyEntry(MakeVerifyTasks(items)[0], {});
        EXPECT_EQ(o.Status, c.expected) << c.name;
        EXPECT_EQ(o.Actual, md5) << c.name; // computed also when the stated one is missing
    }
}

TEST_F(VerifyTest, MissingRegionalFileAndEmptyAddresses)
{
    TSeqFixture s(dir.path());
    // Removed before the entries are added, because the missing file is noticed while the list is
    // built: the status is already cvsFileNotFound before anything has been verified.
    QFile::remove(s.subm.RegionXmlFileName);
    QList<TLeafInfo*> items;
    TVerifyList list(items);
    list.AddBackboneChecksumItems(&s.subm);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1]->ChecksumVerifyStatus, cvsFileNotFound);
    // It only gets its row.
    const TVerifyOutcome o = VerifyEntry(MakeVerifyTasks(items)[1], {});
    // Changed is false because the entry had its status beforehand and the check has nothing new
    // to write back, while Row still asks for a line in the report.
    EXPECT_FALSE(o.Changed);
    EXPECT_TRUE(o.Row);

    // A submission with no addresses set. It adds one entry and not two, so the count goes from 2
    // to 3, and that entry is marked cvsEmptyUrl at once.
    TSubmissionInfo bare;
    list.AddBackboneChecksumItems(&bare);
    // Both addresses are empty: the second entry has the first one's address.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[2]->ChecksumVerifyStatus, cvsEmptyUrl);
}

// ---------------------------------------------------------------- one entry

TEST_F(VerifyTest, EntryOutcomes)
{
    TSeqFixture s(dir.path());
    TLeafInfo* good = s.Leaf("good", "good", "good.pdf");
    const QString unreadable = s.Leaf("u", "u", "u.pdf")->url;
    // Stands in for a file that exists but cannot be read: an empty string is the hash function's
    // sign of failure. The file u.pdf is really on disk, so this case gets past an existence check
    // and fails at the hash.
    const TVerifyHash hash = [&](const QString& f) { return f == unreadable ? QString() : GetFileMD5(f); };
    const struct {
        const char* name;
        QString url;
        QString stated;
        QString type;
        bool deleted;
        TChecksumVerifyStatus expected;
        // Tells whether the check produced a status to store. It is false only for the "other
        // type" case, where a checksum that is not MD5 leaves the entry unverified even though the
        // file is there.
        bool changed;
    } cases[] = {
        {"match", good->url, good->checksum, "md5", false, cvsVerifiedSucc, true},
        {"match in upper case", good->url, good->checksum.toUpper(), " MD5 ", false, cvsVerifiedSucc, true},
        {"changed byte", good->url, Md5Of("gooe"), "md5", false, cvsVerifiedFailed, true},
        {"empty stated", good->url, "", "md5", false, cvsVerifiedFailed, true},
        {"missing file", s.folder + "/none.pdf", good->checksum, "md5", false, cvsFileNotFound, true},
        {"directory", s.folder, good->checksum, "md5", false, cvsFileNotFound, true},
        {"unreadable", unreadable, Md5Of("u"), "md5", false, cvsFileNotFound, true},
        {"blank address", "  ", good->checksum, "md5", false, cvsEmptyUrl, true},
        {"other type", good->url, good->checksum, "sha1", false, cvsUnverified, false},
        {"delete", good->url, good->checksum, "md5", true, cvsVerifiedSucc, true},
    };
    for (const auto& c : cases) {
        // The task is filled by hand without a list or a leaf behind it, so the outcome can depend
        // only on the four fields set here and on the hash function.
        TVerifyTask t;
        t.Url = c.url;
        t.Checksum = c.stated;
        t.ChecksumType = c.type;
        t.Deleted = c.deleted;
        const TVerifyOutcome o = VerifyEntry(t, hash);
        EXPECT_EQ(o.Status, c.expected) << c.name;
        EXPECT_EQ(o.Changed, c.changed) << c.name;
        // A deleted leaf gets its status but no line in the report; the other cases get one,
        // including the unverified one.
        EXPECT_EQ(o.Row, !c.deleted) << c.name;
        // With no readable file there is nothing to compare, so the actual checksum must stay
        // empty and not repeat the stated one.
        if (c.expected == cvsFileNotFound || c.expected == cvsEmptyUrl)
            EXPECT_TRUE(o.Actual.isEmpty()) << c.name;
    }
}

// ---------------------------------------------------------------- the worker

namespace {

// RunWorker fills this by position, so the order of the fields matters: canceled and done are both
// bool, and exchanging them would still compile.
struct TWorkerRun
{
    QList<TVerifyOutcome> rows;
    bool canceled = false;
    bool done = false;
};

// Runs the worker to its end on its own thread. The hash function must be set before start, and
// wait has to return before the results are read, since the sink lives on this stack and the
// worker holds a pointer to it. The stop flag belongs to the caller, so a hash function can set it
// in the middle of a run.
TWorkerRun RunWorker(const QList<TLeafInfo*>& items, int threads, const TVerifyHash& hash, std::atomic<bool>& stop)
{
    TRecordingSink sink;
    TValidateThread t(MakeVerifyTasks(items), &sink, stop, 1, threads);
    t.Hash = hash;
    t.start();
    t.wait();
    return {sink.rows, sink.canceled, sink.done};
}

} // namespace

TEST_F(VerifyTest, WorkerEmptyListCompletes)
{
    // A run with nothing to check must still report its end, and as completed, not canceled.
    std::atomic<bool> stop{false};
    const TWorkerRun r = RunWorker({}, 2, {}, stop);
    EXPECT_TRUE(r.done);
    EXPECT_FALSE(r.canceled);
    EXPECT_TRUE(r.rows.isEmpty());
}

TEST_F(VerifyTest, WorkerStopsAtTheNextEntry)
{
    TSeqFixture s(dir.path());
    QList<TLeafInfo*> items;
    // The leaves go into items directly and not through a TVerifyList, so no backbone entries are
    // added and index i is leaf i.
    for (int i = 0; i < 6; ++i)
        items << s.Leaf(QString::number(i), QByteArray::number(i), QString::number(i) + ".pdf");
    // One thread makes the order of hashing certain. A stop set while entry 2 is hashed leaves
    // three rows and a canceled run. Set during entry 5, the last, it comes too late to skip
    // anything: six rows and a completed run.
    for (int stopAt : {2, 5}) {
        std::atomic<bool> stop{false};
        const TVerifyHash hash = [&](const QString& f) {
            if (f == items[stopAt]->url)
                stop = true;
            return GetFileMD5(f);
        };
        const TWorkerRun r = RunWorker(items, 1, hash, stop);
        EXPECT_TRUE(r.done);
        // The entry being checked completes; the stop is read before the next.
        ASSERT_EQ(r.rows.size(), stopAt + 1) << stopAt;
        EXPECT_EQ(r.canceled, stopAt != 5) << "a stop during the last entry completes the run";
        for (int i = 0; i <= stopAt; ++i)
            EXPECT_EQ(r.rows[i].Entry, items[i]);
    }
}

TEST_F(VerifyTest, WorkerThreadsGiveTheSameOutcomesInOrder)
{
    TSeqFixture s(dir.path());
    QList<TLeafInfo*> leaves;
    for (int i = 0; i < 150; ++i) {
        // Sizes run from 0 to 149 * 37 = 5513 bytes, so with four threads the entries take
        // different times and may finish out of order; the rows must still arrive in list order.
        TLeafInfo* l = s.Leaf(QString::number(i), QByteArray(i * 37, char('a' + i % 26)), QString::number(i) + ".pdf");
        // Every seventh leaf states a wrong checksum and every eleventh loses its file, so the
        // comparison covers three kinds of outcome. The file is removed after Leaf has written it.
        if (i % 7 == 0)
            l->checksum = Md5Of("other");
        if (i % 11 == 0)
            QFile::remove(l->url);
        leaves << l;
    }
    QList<TLeafInfo*> items;
    TVerifyList list(items);
    // The list puts the two backbones of the sequence in front, so there are 152 entries and leaf
    // i is at index i + 2. The checks at the end use this: leaf 7 mismatches, leaf 11 is missing,
    // leaf 1 is good.
    for (TLeafInfo* l : leaves)
        list.AddToVerifyList(l);
    std::atomic<bool> stop{false};
    const TWorkerRun one = RunWorker(items, 1, {}, stop);
    const TWorkerRun four = RunWorker(items, 4, {}, stop);
    ASSERT_EQ(one.rows.size(), items.size());
    ASSERT_EQ(four.rows.size(), items.size());
    for (int i = 0; i < items.size(); ++i) {
        EXPECT_EQ(four.rows[i].Entry, items[i]);
        EXPECT_EQ(four.rows[i].Status, one.rows[i].Status) << i;
        EXPECT_EQ(four.rows[i].Actual, one.rows[i].Actual) << i;
    }
    EXPECT_EQ(one.rows[2 + 7].Status, cvsVerifiedFailed);
    EXPECT_EQ(one.rows[2 + 11].Status, cvsFileNotFound);
    EXPECT_EQ(one.rows[2 + 1].Status, cvsVerifiedSucc);
}

// ---------------------------------------------------------------- runner and window

namespace {

// Serves events until the flag falls, as the runner's results reach the window through the event
// loop. The flag is taken by reference so that a change made by an event is seen. It returns
// quietly at the deadline, so the caller has to check the flag afterwards.
void WaitWhile(const bool& flag, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (flag && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

TEST_F(VerifyTest, RunFillsTheReportInOrderAndMarksAChangedDocument)
{
    TSeqFixture s(dir.path());
    TLeafInfo* a = s.Leaf("a", "AAAA", "a.pdf");
    TLeafInfo* b = s.Leaf("b", "BBBB", "b.pdf");
    TLeafInfo* del = s.Leaf("d", "DDDD", "d.pdf");
    del->operation = QStringLiteral("delete");
    // Done after Leaf has recorded the checksum of "BBBB", so the stated value is the old one and
    // the file no longer matches it.
    WriteFile(b->url, "BBBC"); // one byte changed
    // The order of declaration matters: locals go in reverse, so the runner is destroyed before
    // the window, flags and list it refers to, and the leaves in s outlast them all.
    QList<TLeafInfo*> items;
    TVerifyList list(items);
    std::atomic<bool> stop{false};
    bool verifying = false;
    TFrmVerifyResult window;
    TVerifyRunner runner(list, stop, verifying);
    runner.Window = &window;
    const QString caption = QStringLiteral("EU application");
    // Start gets a function that fills the list and, optionally, a caption for the report. It
    // returns while the worker is still busy; verifying is still true below because no events have
    // been served yet.
    ASSERT_TRUE(runner.Start(
        [&](TVerifyList& l) {
            l.AddToVerifyList(a);
            l.AddToVerifyList(b);
            l.AddToVerifyList(del);
        },
        &caption));
    EXPECT_TRUE(verifying);
    EXPECT_FALSE(runner.Start([&](TVerifyList& l) { l.AddToVerifyList(a); })) << "one run at a time";
    WaitWhile(verifying);
    ASSERT_FALSE(verifying);
    EXPECT_FALSE(runner.Running());
    // Four rows are the two backbones, a and b. The deleted leaf is checked as well, since its
    // status is stored further down, but it has no row.
    ASSERT_EQ(window.lvHistory->topLevelItemCount(), 4); // no row for the delete
    EXPECT_EQ(window.EntryOfRow(window.lvHistory->topLevelItem(0))->title, QStringLiteral("Index Backbone file"));
    EXPECT_EQ(window.lvHistory->topLevelItem(2)->text(3), QStringLiteral("a"));
    EXPECT_EQ(window.lvHistory->topLevelItem(2)->text(5), QStringLiteral("a title"));
    EXPECT_EQ(a->ChecksumVerifyStatus, cvsVerifiedSucc);
    EXPECT_EQ(b->ChecksumVerifyStatus, cvsVerifiedFailed);
    EXPECT_EQ(b->ActualChecksum, Md5Of("BBBC"));
    EXPECT_EQ(del->ChecksumVerifyStatus, cvsVerifiedSucc);
    EXPECT_EQ(window.DisplayCaption, caption);
    // Only the beginning and the end of the line are compared, because the times in the middle
    // differ from run to run.
    EXPECT_TRUE(window.LblStatus->text().startsWith(QStringLiteral("Verification completed.")));
    EXPECT_TRUE(window.LblStatus->text().endsWith(QStringLiteral("Rows: [4].")));
    EXPECT_TRUE(window.ProgressBar1->isHidden());

    // Row 3 is b, the changed document, shown in red. Selecting row 2 afterwards must bring the
    // colour back to black, so the colour has to be set for good entries too and not only for bad
    // ones.
    window.lvHistoryChange(window.lvHistory->topLevelItem(3));
    EXPECT_EQ(window.EdtVS->text(), QStringLiteral("Checksum mismatch"));
    EXPECT_EQ(window.EdtVS->palette().color(QPalette::Text), QColor(Qt::red));
    EXPECT_EQ(window.EdtActualChecksum->text(), Md5Of("BBBC"));
    window.lvHistoryChange(window.lvHistory->topLevelItem(2));
    EXPECT_EQ(window.EdtVS->palette().color(QPalette::Text), QColor(Qt::black));
}

TEST_F(VerifyTest, StopAndWaitDropsQueuedBatches)
{
    TSeqFixture s(dir.path());
    QList<TLeafInfo*> leaves;
    for (int i = 0; i < 40; ++i)
        leaves << s.Leaf(QString::number(i), QByteArray::number(i), QString::number(i) + ".pdf");
    QList<TLeafInfo*> items;
    TVerifyList list(items);
    std::atomic<bool> stop{false};
    bool verifying = false;
    TFrmVerifyResult window;
    TVerifyRunner runner(list, stop, verifying);
    runner.Window = &window;
    runner.Threads = 1;
    // With one thread and at least 5 ms for each hash, the 42 entries (40 leaves and two
    // backbones) need 210 ms or more, so the stop after 30 ms surely falls inside the run.
    runner.Hash = [](const QString& f) {
        QThread::msleep(5);
        return GetFileMD5(f);
    };
    ASSERT_TRUE(runner.Start([&](TVerifyList& l) {
        for (TLeafInfo* leaf : leaves)
            l.AddToVerifyList(leaf);
    }));
    // Sleeps without serving events, so whatever the worker has sent by now is still waiting in
    // the queue when the run is stopped.
    QThread::msleep(30);
    runner.StopAndWait(); // no events served in between
    EXPECT_FALSE(verifying);
    // Now the queued batches would be delivered. They belong to a stopped run and must not add
    // rows to the window.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.lvHistory->topLevelItemCount(), 0);
    EXPECT_TRUE(window.LblStatus->text().startsWith(QStringLiteral("Verification canceled.")));
    list.Clear(); // the backbone entries go while nothing refers to them
}

TEST(VerifyStatusLine, RebuildTable)
{
    // The fallback text: it is expected whenever the remembered line does not yield the values of
    // a completion or a cancel line.
    const QString design = QStringLiteral("design");
    const QString canceled = QStringLiteral("Verification canceled. Start time: [%s]; End time: [%s] (canceled)");
    const QString completed = QStringLiteral("Verification completed. Start time: [%s]; End time: [%s]; Rows: [%s].");
    const QString canceledDe = QStringLiteral("Abgebrochen. Beginn: [%s]; Ende: [%s] (abgebrochen)");
    const QString completedDe = QStringLiteral("Fertig. Beginn: [%s]; Ende: [%s]; Zeilen: [%s].");
    const QString doneLine =
        QStringLiteral("Verification completed. Start time: [2026-01-02 03:04:05]; End time: [2026-01-02 03:05:06]; Rows: [12].");
    const QString cancelLine =
        QStringLiteral("Verification canceled. Start time: [2026-01-02 03:04:05]; End time: [2026-01-02 03:05:06] (canceled)");
    // A completion line carries three bracketed values, a cancel line two. In the cases with
    // another language the English line shares no wording with the German templates passed in, so
    // the values have to be carried over without matching the text. A single value, as in "one
    // piece", fits neither form.
    const struct {
        const char* name;
        QString remembered, completedLong, canceledText, expected;
    } cases[] = {
        {"no colon", QStringLiteral("You can minimize this window"), completed, canceled, design},
        {"same language completion", doneLine, completed, canceled, doneLine},
        {"completion in another language", doneLine, completedDe, canceledDe,
         QStringLiteral("Fertig. Beginn: [2026-01-02 03:04:05]; Ende: [2026-01-02 03:05:06]; Zeilen: [12].")},
        {"cancel in another language", cancelLine, completedDe, canceledDe,
         QStringLiteral("Abgebrochen. Beginn: [2026-01-02 03:04:05]; Ende: [2026-01-02 03:05:06] (abgebrochen)")},
        {"cancel in the same language", cancelLine, completed, canceled, cancelLine},
        {"one piece", QStringLiteral("Other: [x]"), completedDe, canceledDe, design},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RebuildVerifyStatusLine(c.remembered, design, c.completedLong, c.canceledText), c.expected) << c.name;
}

TEST_F(VerifyTest, StatusLineSurvivesAnotherShowing)
{
    TFrmVerifyResult window;
    window.show();
    const QString line =
        QStringLiteral("Verification completed. Start time: [2026-01-02 03:04:05]; End time: [2026-01-02 03:05:06]; Rows: [0].");
    // Set while the window is visible, then hidden and shown again: the showing sets the label's
    // texts anew, and a line with a result has to be rebuilt from its values and not lost.
    window.LblStatus->setText(line);
    window.hide();
    window.show();
    EXPECT_EQ(window.LblStatus->text(), line);
    // A text without values cannot be rebuilt, so the next showing puts the standard hint in its
    // place.
    window.LblStatus->setText(QStringLiteral("nothing to rebuild"));
    window.hide();
    window.show();
    EXPECT_EQ(window.LblStatus->text(),
              QStringLiteral("You can minimize this window and continue your work while the verification is in progress."));
    for (QLineEdit* e : window.gbDetail->findChildren<QLineEdit*>())
        EXPECT_FALSE(e->isEnabled());
}

// The report of a model that is gone: no rows, and its line counts none.
TEST_F(VerifyTest, AnEmptiedReportCountsNoRows)
{
    TFrmVerifyResult window;
    window.show();
    // A bare row with no entry behind it; emptying the report must manage without one.
    window.lvHistory->addTopLevelItem(new QTreeWidgetItem(QStringList{" ", " ", "0000"}));
    window.EdtSequence->setText(QStringLiteral("0000"));
    // The line says 3 although the table holds one row. After EmptyReport it must say 0 with both
    // times kept, so only the count is replaced.
    window.LblStatus->setText(QStringLiteral(
        "Verification completed. Start time: [2026-01-02 03:04:05]; End time: [2026-01-02 03:05:06]; Rows: [3]."));
    window.EmptyReport();
    EXPECT_EQ(window.lvHistory->topLevelItemCount(), 0);
    EXPECT_TRUE(window.EdtSequence->text().isEmpty());
    EXPECT_EQ(window.LblStatus->text(),
              QStringLiteral(
                  "Verification completed. Start time: [2026-01-02 03:04:05]; End time: [2026-01-02 03:05:06]; Rows: [0]."));
    window.hide();
}

TEST_F(VerifyTest, ReportExports)
{
    TSeqFixture s(dir.path());
    // The ID holds markup characters and the title is cleared, to show that the HTML escapes text
    // and fills an empty cell with &nbsp;. No verification runs here, so the result fields are set
    // by hand.
    TLeafInfo* a = s.Leaf("a<1>", "A", "a.pdf");
    a->title.clear();
    a->ActualChecksum = a->checksum;
    a->ChecksumVerifyStatus = cvsVerifiedSucc;
    TFrmVerifyResult window;
    window.DisplayCaption = QStringLiteral("EU & co");
    window.AddVerifyResultItem(a);

    const QString html = dir.filePath("report.html");
    ASSERT_TRUE(window.ExportReport(html));
    QFile f(html);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The report is UTF-16. The two leading bytes, where a byte order mark stands, are skipped
    // before the conversion.
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(f.readAll().constData() + 2));
    EXPECT_TRUE(text.contains(QStringLiteral("<title>\r\nEU &amp; co\r\n</title>"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<td>a&lt;1&gt;</td>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<td>&nbsp;</td>"))); // the empty title
    EXPECT_TRUE(text.contains(QStringLiteral("<td><b>Verification Result</b></td>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<td>Checksum verified</td>")));

    // A name ending in .xls is accepted, but the workbook is written under .xlsx, which is the
    // name to look for afterwards.
    ASSERT_TRUE(window.ExportReport(dir.filePath("report.xls")));
    EXPECT_TRUE(QFileInfo(dir.filePath("report.xlsx")).size() > 0);

    messages.clear();
    // An unknown extension is refused: no file appears, and the user gets one message that names
    // the file.
    EXPECT_FALSE(window.ExportReport(dir.filePath("report.txt")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("report.txt")));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("report.txt")));

    messages.clear();
    // Both formats must report a folder that does not exist, one message each, and return false.
    EXPECT_FALSE(window.ExportReport(dir.filePath("no/such/folder/report.html")));
    EXPECT_FALSE(window.ExportReport(dir.filePath("no/such/folder/report.xls")));
    EXPECT_EQ(messages.size(), 2);
}

TEST_F(VerifyTest, SortingBySequenceTwiceReverses)
{
    TSeqFixture s0(dir.path(), "0002"), s1(dir.path(), "0010");
    TFrmVerifyResult window;
    window.AddVerifyResultItem(s1.Leaf("b", "B", "b.pdf"));
    window.AddVerifyResultItem(s0.Leaf("a", "A", "a.pdf"));
    window.AddVerifyResultItem(s1.Leaf("c", "C", "c.pdf"));
    auto ids = [&] {
        QStringList t;
        for (int i = 0; i < window.lvHistory->topLevelItemCount(); ++i)
            t << window.lvHistory->topLevelItem(i)->text(3);
        return t;
    };
    window.lvHistoryColumnClick(0);
    window.lvHistoryColumnClick(1);
    EXPECT_EQ(ids(), (QStringList{"b", "a", "c"})) << "the image columns do not sort";
    // The rows start as b (0010), a (0002), c (0010). The first click sorts ascending, the second
    // descending. The result is b, c, a and not c, b, a: rows of the same sequence keep their
    // order in both directions.
    window.lvHistoryColumnClick(2);
    EXPECT_EQ(ids(), (QStringList{"a", "b", "c"}));
    window.lvHistoryColumnClick(2);
    EXPECT_EQ(ids(), (QStringList{"b", "c", "a"}));
}
