// The main window's checksum verification and print job commands on a copy
// of the EU sample with one document byte changed.

#include "mainwindow_fixture.h"

#include "core/folders/folders.h"
#include "core/model/applicationinfo.h"
#include "parsing/dmparse.h"
#include "mainwindow/mainwindow.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "properties/frmprintlist.h"
#include "properties/frmverifyresult.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDirIterator>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUrl>

#include <memory>

namespace {

// Each test here gets a throwaway copy of the sample application with one byte of one PDF
// overwritten, so the checksum in its backbone no longer matches, and a main window that has
// opened that copy. Commands start from nodes of the table of contents, and results are read from
// the report, print list and bookmark widgets. Verification runs on after its call returns, so
// tests serve events until the run ends. Opening the application again is the shared way to check
// that lists tied to the old model are emptied.
void CopyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QDir().mkpath(to);
    while (it.hasNext()) {
        const QString src = it.next();
        // The part after the source root keeps its leading slash: from "/s/eu-app", the entry
        // "/s/eu-app/0000/index.xml" gives "/0000/index.xml", which is appended to the target.
        const QString dst = to + src.mid(from.size());
        if (it.fileInfo().isDir())
            QDir().mkpath(dst);
        else
            QFile::copy(src, dst);
    }
}

// Starts with a slash so that it serves both as a suffix of App and as an endsWith() test on a
// leaf's url.
const QString kChanged = QStringLiteral("/0000/m2/23-qos/quality-overall-summary.pdf");

class VerifyPrintTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        App = Dir.path() + "/eu-app";
        CopyTree(QStringLiteral(CORVANE_SAMPLES "/eu-app"), App);
        QFile f(App + kChanged);
        // ReadWrite keeps the existing content, where WriteOnly would truncate it. A failed
        // assertion here skips the test body, but TearDown still runs, with Frm null.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Overwrites the last byte but one in place: a 1000-byte file changes at offset 998 and
        // stays 1000 bytes long, so only its content differs. This must happen before OpenApp
        // reads the copy.
        f.seek(f.size() - 2);
        f.write("X");
        f.close();
        Frm = std::make_unique<TFrmMain>(QStringList{});
        Frm->resize(1200, 800);
        Frm->OpenApp(App);
        Toc = Frm->VSTeCTDTOC->Tree();
        ASSERT_NE(Toc->GetFirst(), nullptr);
        Frm->pcLeft->setCurrentWidget(Frm->tsTOC);
    }
    void TearDown() override
    {
        Frm.reset();
        MainWindowTest::TearDown();
    }
    // Serves events for up to 20 seconds. A timeout is not reported here, so callers check
    // isVerifing afterwards. The last processEvents() delivers what was still queued when the flag
    // fell.
    void WaitForVerification()
    {
        QDeadlineTimer deadline(20000);
        while (Frm->isVerifing && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
    }
    // Walks the tree in node order and returns null if it holds no sequence; nodes without a
    // record are passed over.
    PVirtualNode FirstSequence() const
    {
        for (PVirtualNode n = Toc->GetFirst(); n; n = Toc->GetNext(n))
            if (const auto* r = Toc->GetNodeData<TItemNodeInfo>(n); r && r->NodeType == ntSubmission)
                return n;
        return nullptr;
    }

    QTemporaryDir Dir;
    QString App;
    std::unique_ptr<TFrmMain> Frm;
    // Borrowed from the window, so it must not be used once Frm is reset.
    TVirtualStringTree* Toc = nullptr;
};

} // namespace

TEST_F(VerifyPrintTest, SequenceVerificationFillsTheReportAndFailsTheChangedDocument)
{
    const PVirtualNode seq = FirstSequence();
    ASSERT_NE(seq, nullptr);
    ASSERT_TRUE(Frm->VerifyNodeChecksums(Toc, seq));
    EXPECT_TRUE(Frm->isVerifing);
    EXPECT_FALSE(Frm->VerifyNodeChecksums(Toc, seq)) << "refused while a run is active";
    WaitForVerification();
    ASSERT_FALSE(Frm->isVerifing);
    TFrmVerifyResult* w = Frm->VerifyResultWindow();
    EXPECT_TRUE(w->isVisible());
    ASSERT_GT(w->lvHistory->topLevelItemCount(), 3);
    EXPECT_EQ(w->EntryOfRow(w->lvHistory->topLevelItem(0))->ChecksumVerifyItem, cviBackboneFile);
    EXPECT_EQ(w->EntryOfRow(w->lvHistory->topLevelItem(1))->ChecksumVerifyItem, cviBackboneFile);
    // Any status other than success counts as failed, so a row left unverified is caught too: it
    // would break both the url and the status check below.
    int failed = 0, verified = 0;
    for (int i = 0; i < w->lvHistory->topLevelItemCount(); ++i) {
        const TLeafInfo* e = w->EntryOfRow(w->lvHistory->topLevelItem(i));
        if (e->ChecksumVerifyStatus == cvsVerifiedSucc)
            ++verified;
        else {
            ++failed;
            EXPECT_TRUE(e->url.endsWith(kChanged)) << e->url.toStdString();
            EXPECT_EQ(e->ChecksumVerifyStatus, cvsVerifiedFailed);
        }
    }
    EXPECT_EQ(failed, 1);
    EXPECT_GT(verified, 2);
    // The window's list and the report's rows must stay the same length, both after a run and
    // after being emptied.
    EXPECT_EQ(Frm->VerifyLeafInfoList.size(), w->lvHistory->topLevelItemCount());

    // Opening again while nothing runs empties the report (its rows name the old model's leaves).
    Frm->OpenApp(App);
    EXPECT_EQ(w->lvHistory->topLevelItemCount(), 0);
    EXPECT_TRUE(Frm->VerifyLeafInfoList.isEmpty());
}

// Tools, "Verify All Checksums" verifies the whole tree of the page; after
// OK the Report menu brings the same rows back, and after another open an
// empty report.
TEST_F(VerifyPrintTest, WholeTreeRunAndTheReportCommand)
{
    TFrmVerifyResult* w = Frm->VerifyResultWindow();
    // Emptied so that the later comparison proves this run set the caption.
    w->DisplayCaption.clear();
    Frm->pcLeft->setCurrentWidget(Frm->tsFolderView);
    EXPECT_FALSE(Frm->VerifyChecksum2->isEnabled());
    Frm->pcLeft->setCurrentWidget(Frm->tsTOC);
    ASSERT_TRUE(Frm->VerifyChecksum2->isVisible());
    ASSERT_TRUE(Frm->VerifyChecksum2->isEnabled());
    Frm->VerifyChecksum2->trigger();
    EXPECT_TRUE(Frm->isVerifing);
    WaitForVerification();
    ASSERT_FALSE(Frm->isVerifing);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->DisplayCaption, Frm->AppDisplayInfo());
    const int rows = w->lvHistory->topLevelItemCount();
    int failed = 0;
    QSet<QString> sequences;
    for (int i = 0; i < rows; ++i) {
        const TLeafInfo* e = w->EntryOfRow(w->lvHistory->topLevelItem(i));
        if (e->ChecksumVerifyStatus != cvsVerifiedSucc) {
            ++failed;
            EXPECT_TRUE(e->url.endsWith(kChanged)) << e->url.toStdString();
        }
        // Column 2 holds the row's sequence; more than one distinct value shows the run went
        // beyond a single sequence.
        sequences.insert(w->lvHistory->topLevelItem(i)->text(2));
    }
    // At least one, not exactly one as in the single-sequence test: a whole tree may list the
    // changed document under several nodes.
    EXPECT_GE(failed, 1);
    EXPECT_GT(sequences.size(), 1) << "every sequence of the tree";

    w->btnOK->click();
    EXPECT_FALSE(w->isVisible());
    Frm->ValidationReport1->trigger();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->lvHistory->topLevelItemCount(), rows);
    // The report command must reuse the existing window, so no other dialog of the main window may
    // be showing.
    for (QDialog* d : Frm->findChildren<QDialog*>())
        EXPECT_TRUE(d == w || !d->isVisible()) << d->objectName().toStdString();

    w->btnOK->click();
    Frm->OpenApp(App);
    Frm->ValidationReport1->trigger();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->lvHistory->topLevelItemCount(), 0);
}

TEST_F(VerifyPrintTest, OpeningWhileVerifyingStopsAndAwaitsTheRun)
{
    ASSERT_TRUE(Frm->VerifyNodeChecksums(Toc, Toc->GetFirst(), true));
    Frm->OpenApp(App); // no events served before
    // Checked before any event is served, so OpenApp itself must have ended the run.
    EXPECT_FALSE(Frm->isVerifing);
    // Delivers whatever the stopped run had queued; none of it may add rows to the emptied report.
    QCoreApplication::processEvents();
    EXPECT_EQ(Frm->VerifyResultWindow()->lvHistory->topLevelItemCount(), 0);
}

TEST_F(VerifyPrintTest, SubtreeGoesIntoThePrintJobWithPageCounts)
{
    const PVirtualNode seq = FirstSequence();
    ASSERT_NE(seq, nullptr);
    Frm->AddNodeToPrintJob(Toc, seq);
    Frm->AddNodeToPrintJob(Toc, seq); // once per document
    TFrmPrintList* p = Frm->PrintListWindow();
    const int rows = p->lvPrintList->topLevelItemCount();
    ASSERT_GT(rows, 2);
    QSet<QString> files;
    for (int i = 0; i < rows; ++i)
        files.insert(p->lvPrintList->topLevelItem(i)->text(3));
    // Column 3 names the file. Had the second call added its documents again, 5 files would give
    // 10 rows but only 5 distinct names.
    EXPECT_EQ(files.size(), rows);
    p->ComputePageInfo();
    // Column 5 holds the page count. toInt() yields 0 for empty or non-numeric text, so a PDF
    // whose pages were not counted fails.
    for (int i = 0; i < rows; ++i)
        if (p->lvPrintList->topLevelItem(i)->text(3).endsWith(QLatin1String(".pdf")))
            EXPECT_GE(p->lvPrintList->topLevelItem(i)->text(5).toInt(), 1) << i;
    Frm->OpenApp(App);
    EXPECT_EQ(p->lvPrintList->topLevelItemCount(), 0);
}

namespace {

// Finds a leaf whose document exists on disk, since the callers bookmark or locate it. Leaves with
// the "delete" operation are skipped, and null means no leaf qualifies.
PVirtualNode FirstLeafWithFile(TVirtualStringTree* toc)
{
    for (PVirtualNode n = toc->GetFirst(); n; n = toc->GetNext(n)) {
        auto* r = toc->GetNodeData<TItemNodeInfo>(n);
        if (r && r->NodeType == ntLeaf && r->LeafInfo && QFileInfo(r->LeafInfo->url).isFile() &&
            r->LeafInfo->operation != QLatin1String("delete"))
            return n;
    }
    return nullptr;
}

} // namespace

TEST_F(VerifyPrintTest, BookmarkTwiceThenClear)
{
    Frm->pcLeft->setCurrentWidget(Frm->tsTOC);
    // GetNext() runs after the node is expanded, so the walk also goes through the children below
    // it.
    for (PVirtualNode n = Toc->GetFirst(); n; n = Toc->GetNext(n))
        Toc->SetExpanded(n, true);
    const PVirtualNode leafNode = FirstLeafWithFile(Toc);
    ASSERT_NE(leafNode, nullptr);
    auto* rec = Toc->GetNodeData<TItemNodeInfo>(leafNode);
    const QString url = rec->LeafInfo->url;
    Frm->AddToOfflineWorkspace(rec);
    // Counted after the first add, so only the message of the repeated one is measured.
    const int before = Messages.size();
    Frm->AddToOfflineWorkspace(rec);
    ASSERT_EQ(Messages.size(), before + 1);
    EXPECT_TRUE(Messages.last().startsWith(TDmParse::LangText("msg.bookmark.exists") + "\r\n["));
    EXPECT_TRUE(Messages.last().endsWith("]"));
    EXPECT_EQ(Frm->lvOfflineList->topLevelItemCount(), 1);
    EXPECT_EQ(rec->LeafInfo->url, url);

    const QString file = GetOfflineInfoFile();
    // The title is escaped before the comparison because the file stores it as markup: "A & B" is
    // looked for as "A &amp; B", cut to ten characters.
    EXPECT_TRUE(ReadText(file).contains(rec->LeafInfo->title.toHtmlEscaped().left(10)));
    Frm->pcBottom->setCurrentWidget(Frm->tsMyBriefcase);
    // Stays set for both removals in this test.
    Answer = mrOk;
    Frm->ToolButton10Click();
    EXPECT_EQ(Frm->lvOfflineList->topLevelItemCount(), 0);
    EXPECT_FALSE(ReadText(file).contains(rec->LeafInfo->title.toHtmlEscaped().left(10)));

    // Adding again after the clear must give one row, so the removed entry no longer counts as
    // existing.
    Frm->AddToOfflineWorkspace(rec);
    EXPECT_EQ(Frm->lvOfflineList->topLevelItemCount(), 1);
    Frm->MenuItem7->trigger(); // "Remove All" of the list's popup
    EXPECT_EQ(Frm->lvOfflineList->topLevelItemCount(), 0);
    EXPECT_FALSE(ReadText(file).contains(rec->LeafInfo->title.toHtmlEscaped().left(10)));
}

TEST_F(VerifyPrintTest, LocateCallsTheFileManagerOnce)
{
    for (PVirtualNode n = Toc->GetFirst(); n; n = Toc->GetNext(n))
        Toc->SetExpanded(n, true);
    const PVirtualNode leafNode = FirstLeafWithFile(Toc);
    ASSERT_NE(leafNode, nullptr);
    const auto* rec = Toc->GetNodeData<TItemNodeInfo>(leafNode);
    const QString bin = Dir.path() + "/bin";
    const QString log = Dir.path() + "/dbus.log";
    WriteText(bin + "/dbus-send", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> " + log + "; done\necho --- >> " + log + "\n");
    QFile(bin + "/dbus-send").setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    // Put in front so the script is found before the system's own dbus-send, while other programs
    // stay reachable.
    qputenv("PATH", QFile::encodeName(bin) + ":" + oldPath);
    Frm->LocateNodeFileInExplorer(rec);
    qputenv("PATH", oldPath);
    // Read as soon as the call has returned, so the script must have finished by then.
    const QStringList lines = ReadText(log).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.count("---"), 1);
    EXPECT_TRUE(lines.contains("org.freedesktop.FileManager1.ShowItems"));
    // The argument is compared in fully encoded form, where a space in the path appears as %20.
    const QString url = QUrl::fromLocalFile(QFileInfo(rec->LeafInfo->url).absoluteFilePath()).toString(QUrl::FullyEncoded);
    EXPECT_TRUE(lines.contains("array:string:" + url)) << ReadText(log).toStdString();
}
