// Documents in the content tabs of the main window (offscreen).
#include "testsupport.h"
#include "../pdfcontrol/testpdf.h"
#include "../mainwindow/mainwindow_fixture.h"

#include "core/model/configitem.h"
#include "mainwindow/documents/contentpagecontrol.h"
#include "mainwindow/documents/framedocs.h"
#include "platform/browser/browserview.h"
#include "mainwindow/documents/framepdf.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/documents/openfile.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QLabel>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Drives a real main window through opening, closing and switching document tabs, and compares the
// tabs with the lists the window keeps beside them. Opening a PDF creates its tab at once and
// reads the file on a worker, so the tests wait for the reads before they look at pages, or skip
// the wait to look at a tab that is still loading. Failed reads must remove their tab, leave a
// message and keep the lists in step. Links and history steps replace the document within one tab
// or open another, depending on a setting. The sample folder comes from a build definition and
// must end up as a path with a trailing slash, since file names are appended directly.
const QString kSeq0 = QStringLiteral(CORVANE_SAMPLES "/eu-app/0000/");
const QString kClinOver = kSeq0 + QStringLiteral("m2/25-clin-over/clinical-overview.pdf");
const QString kReportBody =
    kSeq0 + QStringLiteral("m5/53-clin-stud-rep/535-rep-effic-safety-stud/hypertension/5351-stud-rep-contr/vlz-301/"
                           "vlz-301-report-body.pdf");
const QString kForm = kSeq0 + QStringLiteral("m1/eu/12-form/ema/ema-form.pdf");
const QString kCover = kSeq0 + QStringLiteral("m1/eu/10-cover/ema/ema-cover.pdf");

// Each test gets its own window, temporary folder and file records. The window's lists hold plain
// pointers to records, so whatever File() returns has to outlive the window.
class DocTabsTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up before the window is built and taken down after it is gone,
        // so the window lives wholly inside the environment the base provides.
        MainWindowTest::SetUp();
        frm = std::make_unique<TFrmMain>(QStringList{});
        frm->resize(1200, 800);
    }
    void TearDown() override
    {
        // The window is destroyed here and not left to the members' own destruction. By then the
        // records and the temporary files it refers to still exist.
        frm.reset();
        MainWindowTest::TearDown();
    }
    // A file record the test owns.
    PItemNodeInfo File(const QString& path)
    {
        // The record points at the file info without owning it, so both are kept in the fixture.
        // The vectors store unique_ptrs: when they grow, the pointers move but the objects stay
        // put, and a pointer handed out earlier remains valid.
        auto info = std::make_unique<TPhysicsFileInfo>();
        info->LongFileName = path;
        info->FileName = QFileInfo(path).fileName();
        auto rec = std::make_unique<TItemNodeInfo>();
        rec->NodeType = ntPhysicsFile;
        rec->PhysicsFileInfo = info.get();
        infos.push_back(std::move(info));
        records.push_back(std::move(rec));
        return records.back().get();
    }
    QString Caption(int i) { return frm->pcContent->Pages(i)->Caption(); }
    // Gives null for a tab that is not a PDF or has no frame yet. Tests that use the result
    // without a check have already made sure that the tab is a PDF.
    TPdfControl* Control(int i)
    {
        auto* op = qobject_cast<TOpenPDFFile*>(frm->OpenerOfTab(i));
        return op && op->AFramePDF ? op->AFramePDF->FoxitPDFSDK1 : nullptr;
    }
    // The record list, the opener list and the tabs are matched by index: entry i of each belongs
    // to tab i. Closing a tab has to remove the same position from all three. Equal sizes alone
    // would not notice a shift, so each opener present is also compared with its sheet.
    void ExpectPaired()
    {
        EXPECT_EQ(frm->OpenedItemNodeInfoList.size(), frm->pcContent->count());
        EXPECT_EQ(frm->OpenedDocObjList.size(), frm->pcContent->count());
        for (int i = 0; i < frm->pcContent->count(); ++i)
            if (auto* op = frm->OpenerOfTab(i))
                EXPECT_EQ(op->TabSheet, frm->pcContent->Pages(i));
    }
    // Infos and records are declared before the window, so they are destroyed after it even if
    // TearDown did not run.
    std::vector<std::unique_ptr<TPhysicsFileInfo>> infos;
    std::vector<std::unique_ptr<TItemNodeInfo>> records;
    std::unique_ptr<TFrmMain> frm;
    QTemporaryDir dir;
};

} // namespace

TEST_F(DocTabsTest, PdfOpensInATab)
{
    frm->OpenDocFile(File(kReportBody), true);
    ASSERT_TRUE(WaitForPdfTabs(frm.get()));
    ASSERT_EQ(frm->pcContent->count(), 1);
    ExpectPaired();
    EXPECT_EQ(Caption(0), QStringLiteral("vlz-301-report-body.pdf"));
    EXPECT_EQ(frm->pcContent->Pages(0)->ImageIndex(), 2);
    EXPECT_EQ(frm->pcContent->Pages(0)->Tag(), 0);
    EXPECT_FALSE(frm->pcContent->isHidden());
    EXPECT_TRUE(frm->PnlAbout->isHidden());
    PItemNodeInfo rec = frm->OpenedItemNodeInfoList[0];
    EXPECT_EQ(rec->docType, dtPDF);
    // The value is set once the document has been read. While a PDF is still loading it is 0,
    // which the large document test relies on.
    EXPECT_EQ(rec->iActiveDocID, 1);
    EXPECT_EQ(rec->PDFPageCount, 2);
    // Counts from 1 for display, whereas the control's CurPage and the jump request count from 0.
    EXPECT_EQ(frm->GetCurrentPageNum(), 1);
    // The link of page 0 carries its blue box.
    EXPECT_TRUE(Control(0)->AnnotMarked(0, 0));
    // The tab is found by path and by the very record in the list; both lookups must agree on the
    // index.
    EXPECT_EQ(frm->GetOpenedPageIndex(kReportBody), 0);
    EXPECT_EQ(frm->GetOpenedPageIndex(rec), 0);
    // The Document menu names the tab and offers closing all.
    const QList<QAction*> items = frm->DocumentD1->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_TRUE(items[0]->text().startsWith(QStringLiteral("&1. ")));
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_TRUE(frm->DocumentD1->isEnabled());
}

TEST_F(DocTabsTest, UpperCaseExtensionOpensInThePdfTab)
{
    // The copy differs from the sample in its name alone, so a different opener could come only
    // from the case of the extension.
    const QString upper = dir.filePath(QStringLiteral("REPORT.PDF"));
    ASSERT_TRUE(QFile::copy(kReportBody, upper));
    frm->OpenDocFile(File(upper), true);
    ASSERT_TRUE(WaitForPdfTabs(frm.get()));
    ASSERT_EQ(frm->pcContent->count(), 1);
    EXPECT_NE(qobject_cast<TOpenPDFFile*>(frm->OpenerOfTab(0)), nullptr);
}

TEST_F(DocTabsTest, JumpPageIsOneShot)
{
    struct Case
    {
        int jump;
        int page;
    };
    // One past the last page leaves the first page; -1 never moves.
    const Case cases[] = {{1, 1}, {2, 0}, {-1, 0}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jump);
        frm->jumpToPDFPageIndex = c.jump;
        frm->OpenDocFile(File(kReportBody), true);
        ASSERT_TRUE(WaitForPdfTabs(frm.get()));
        const int last = frm->pcContent->count() - 1;
        EXPECT_EQ(Control(last)->CurPage(), c.page);
        // The request is used up even when the index was out of range. Were it kept, the next
        // document opened would jump to a page meant for this one.
        EXPECT_EQ(frm->jumpToPDFPageIndex, -1);
    }
    // A failed open keeps the request.
    const QString bad = dir.filePath(QStringLiteral("bad.pdf"));
    WriteText(bad, QStringLiteral("not a PDF"));
    const int before = frm->pcContent->count();
    frm->jumpToPDFPageIndex = 1;
    frm->OpenDocFile(File(bad), true);
    ASSERT_TRUE(WaitForPdfTabs(frm.get()));
    // The request is cleared by a successful open, not by the attempt, so here it is still 1 after
    // the failed tab has gone.
    EXPECT_EQ(frm->jumpToPDFPageIndex, 1);
    EXPECT_EQ(frm->pcContent->count(), before);
    ExpectPaired();
}

TEST_F(DocTabsTest, FailedOpensLeaveTheListsPaired)
{
    // A good document comes first so that the failures have something to disturb: a leftover entry
    // from a failed open would make the lists longer than the one remaining tab.
    frm->OpenDocFile(File(kForm), true);
    ASSERT_TRUE(WaitForPdfTabs(frm.get()));
    const QString bad = dir.filePath(QStringLiteral("bad.pdf"));
    WriteText(bad, QStringLiteral("not a PDF"));
    frm->OpenDocFile(File(bad), true);                                         // the frame fails: tab closed
    ASSERT_TRUE(WaitForPdfTabs(frm.get()));
    // A missing file is turned away before a tab exists, while the unreadable one gets as far as
    // its frame. The two failures take different paths and must leave the same state.
    frm->OpenDocFile(File(dir.filePath(QStringLiteral("missing.pdf"))), true); // no tab at all
    ASSERT_TRUE(WaitForPdfTabs(frm.get()));
    ASSERT_EQ(frm->pcContent->count(), 1);
    ExpectPaired();
    EXPECT_EQ(Caption(0), QStringLiteral("ema-form.pdf"));
    EXPECT_EQ(Messages.size(), 2); // one for each failed open
}

// A PDF file the control cannot show is said with the file, logged at WARN with Poppler's reason, and no tab stays.
TEST_F(DocTabsTest, PdfThatCannotBeShownIsSaidAndLogged)
{
    struct TCase
    {
        const char* name;
        QByteArray bytes;
        const char* reason;
    };
    // An empty file has wording of its own. The first reason ends with an opening bracket because
    // the library's explanation follows it; the truncated document is checked without that part.
    const TCase cases[] = {
        {"text.pdf", "Internal Server Error", "cannot be read as a PDF document ("},
        {"empty.pdf", "", "the file is empty"},
        {"cut.pdf", "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R", "cannot be read as a PDF document"},
    };
    log4cplus::Logger root = log4cplus::Logger::getRoot();
    const log4cplus::LogLevel level = root.getLogLevel();
    // The messages under test are logged at WARN, so the root level is set to let them through
    // whatever it was before. It is shared by the whole process, hence the saved level is put back
    // after the loop.
    root.setLogLevel(log4cplus::WARN_LOG_LEVEL);
    for (const TCase& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        // Closed before the open so that the bytes are in the file and not in the write buffer
        // when the window reads it.
        f.close();
        // Cleared for each case, since exactly one message is expected per file and the list
        // otherwise grows across the loop.
        Messages.clear();
        TLogCapture log;
        frm->OpenDocFile(File(path), true);
        ASSERT_TRUE(WaitForPdfTabs(frm.get()));
        EXPECT_EQ(frm->pcContent->count(), 0) << c.name;
        ASSERT_EQ(Messages.size(), 1) << c.name;
        EXPECT_TRUE(Messages[0].contains(path)) << Messages[0].toStdString();
        EXPECT_TRUE(log.Text().contains("The PDF document cannot be shown: " + path + ": ")) << c.name;
        EXPECT_TRUE(log.Text().contains(QString::fromLatin1(c.reason))) << log.Text().toStdString();
    }
    root.setLogLevel(level);
    ExpectPaired();
}

TEST_F(DocTabsTest, ClosingActivatesTheNeighbour)
{
    for (const QString& p : {kForm, kCover, kClinOver, kReportBody})
        frm->OpenDocFile(File(p), true);
        // The single wait follows after all four opens, so tabs are added while earlier documents
        // may still be loading.
        ASSERT_TRUE(WaitForPdfTabs(frm.get()));
    ASSERT_EQ(frm->pcContent->count(), 4);
    // The first tab: its right neighbour (the new first tab) becomes active.
    frm->pcContent->SetActivePageIndex(0);
    frm->CloseThisTab1Click();
    EXPECT_EQ(frm->pcContent->ActivePageIndex(), 0);
    EXPECT_EQ(Caption(0), QStringLiteral("ema-cover.pdf"));
    // Any other: its left neighbour.
    frm->pcContent->SetActivePageIndex(2);
    frm->CloseThisTab1Click();
    EXPECT_EQ(frm->pcContent->ActivePageIndex(), 1);
    EXPECT_EQ(Caption(1), QStringLiteral("clinical-overview.pdf"));
    ExpectPaired();
    // The close mark of the active tab closes it.
    frm->show();
    // Tab rectangles are reliable only once the window has been shown and laid out; the click
    // position below is computed from them.
    QApplication::processEvents();
    QTabBar* bar = frm->pcContent->tabBar();
    const QRect r = bar->tabRect(1);
    const QPoint mark(r.right() - 7, r.center().y());
    // Confirms that the point, 7 pixels in from the right edge, lies in the close area. If the
    // tab's layout changes, the test stops here and not at a puzzling tab count after the click.
    ASSERT_TRUE(frm->pcContent->InCloseZone(1, mark));
    QTest::mouseClick(bar, Qt::LeftButton, {}, mark);
    EXPECT_EQ(frm->pcContent->count(), 1);
    ExpectPaired();
    frm->CloseAllTabs1Click();
    EXPECT_EQ(frm->pcContent->count(), 0);
    // With the last tab gone the about panel takes the place of the tabs, and the Document menu
    // has nothing left to list.
    EXPECT_FALSE(frm->PnlAbout->isHidden());
    EXPECT_FALSE(frm->DocumentD1->isEnabled());
}

TEST_F(DocTabsTest, CloseOtherTabsFromTheLast)
{
    for (const QString& p : {kForm, kCover, kClinOver})
        frm->OpenDocFile(File(p), true);
        ASSERT_TRUE(WaitForPdfTabs(frm.get()));
    // Starting from the last tab is the hard case: each closed tab in front moves the kept one,
    // here from index 2 down to 0, so a remembered index would go stale.
    frm->pcContent->SetActivePageIndex(2);
    frm->Closeothertabs1Click();
    ASSERT_EQ(frm->pcContent->count(), 1);
    EXPECT_EQ(Caption(0), QStringLiteral("clinical-overview.pdf"));
    ExpectPaired();
    EXPECT_EQ(frm->DocumentD1->actions().size(), 3);
}

TEST_F(DocTabsTest, OpenedDocumentIsFoundAgain)
{
    PItemNodeInfo rec = File(kForm);
    frm->OpenDocFile(rec, true);
    ASSERT_TRUE(WaitForPdfTabs(frm.get()));
    frm->OpenDocFile(File(kCover), true);
    ASSERT_TRUE(WaitForPdfTabs(frm.get()));
    // A record finds its own tab. A path is compared without regard to case. An empty path and a
    // document never opened both give -1, so an empty name must not match some tab that lacks a
    // path.
    EXPECT_EQ(frm->GetOpenedPageIndex(rec), 0);
    EXPECT_EQ(frm->GetOpenedPageIndex(kCover.toUpper()), 1); // paths ignore case
    EXPECT_EQ(frm->GetOpenedPageIndex(QString()), -1);
    EXPECT_EQ(frm->GetOpenedPageIndex(File(kClinOver)), -1);
}

TEST_F(DocTabsTest, BackAndForwardOverTwoDocuments)
{
    // The value "0" makes links open in the same tab. Back and forward need this mode, as they
    // replay documents within one tab.
    frm->ConfigItem()->OpenDocInWhichTab = QStringLiteral("0");
    frm->OpenDocFile(File(kClinOver), true);
    ASSERT_TRUE(WaitForPdfTabs(frm.get()));
    ASSERT_EQ(frm->pcContent->count(), 1);
    // The control and the frame stay the same while documents change in the tab, so both pointers
    // remain usable through all the steps below.
    TPdfControl* ctl = Control(0);
    auto* frame = qobject_cast<TOpenPDFFile*>(frm->OpenerOfTab(0))->AFramePDF;
    // The link of the clinical overview goes to the report body in the same tab.
    const TPdfLinkInfo link = ctl->GetPageLinks(0).value(0);
    ASSERT_EQ(link.Kind, TPdfLinkInfo::lkGoToR);
    ctl->ClickLink(link);
    ASSERT_TRUE(WaitForPdfTabs(frm.get()));
    // Wrapped in QFileInfo to compare the files and not the spelling: a path resolved from a link
    // may be written differently from the constant.
    EXPECT_EQ(QFileInfo(ctl->FilePath()), QFileInfo(kReportBody));
    EXPECT_EQ(Caption(0), QStringLiteral("vlz-301-report-body.pdf"));
    // Following the link put the overview on the back stack. The buttons mirror the stacks: back
    // is shown, forward stays hidden until a back step fills it.
    EXPECT_EQ(frame->SavedBackPDFCount(), 1);
    EXPECT_FALSE(frm->pcContent->BackButton()->isHidden());
    EXPECT_TRUE(frm->pcContent->ForwardButton()->isHidden());
    PItemNodeInfo linked = frm->OpenedItemNodeInfoList[0];
    // This record was made for the link and not by File(), so the test does not own it. The flag
    // marks it as one that has to be freed by hand.
    EXPECT_TRUE(linked->NeedFreeManually);
    EXPECT_FALSE(linked->NotLeafInfo.isEmpty());
    // Leaves the first page before going back, so the forward step has a page other than the
    // default to restore. Without this move a lost page number would go unnoticed, since every
    // document opens at page 0.
    ctl->GoToPage(1);

    frm->pcContentBackButtonClick(frm->pcContent, 0);
    ASSERT_TRUE(WaitForPdfTabs(frm.get()));
    EXPECT_EQ(QFileInfo(ctl->FilePath()), QFileInfo(kClinOver));
    EXPECT_EQ(ctl->CurPage(), 0);
    EXPECT_EQ(Caption(0), QStringLiteral("clinical-overview.pdf"));
    EXPECT_TRUE(frm->pcContent->BackButton()->isHidden());
    EXPECT_FALSE(frm->pcContent->ForwardButton()->isHidden());
    ExpectPaired();
    // A back step with an empty stack does nothing.
    frm->pcContentBackButtonClick(frm->pcContent, 0);
    ASSERT_TRUE(WaitForPdfTabs(frm.get()));
    EXPECT_EQ(QFileInfo(ctl->FilePath()), QFileInfo(kClinOver));

    frm->miForwardClick();
    ASSERT_TRUE(WaitForPdfTabs(frm.get()));
    EXPECT_EQ(QFileInfo(ctl->FilePath()), QFileInfo(kReportBody));
    EXPECT_EQ(ctl->CurPage(), 1); // the page it was left on
    EXPECT_FALSE(frm->pcContent->BackButton()->isHidden());
    EXPECT_TRUE(frm->pcContent->ForwardButton()->isHidden());
    frm->CloseAllTabs1Click();
    EXPECT_EQ(frm->pcContent->count(), 0);
}

TEST_F(DocTabsTest, NoHistoryButtonsUnlessSameTab)
{
    frm->ConfigItem()->OpenDocInWhichTab = QStringLiteral("1");
    frm->OpenDocFile(File(kClinOver), true);
    ASSERT_TRUE(WaitForPdfTabs(frm.get()));
    // The record asks for a back button, and the change handler then works out the buttons again.
    // They stay hidden because the setting "1" outranks the record.
    frm->OpenedItemNodeInfoList[0]->ShowBackButton = true;
    frm->pcContentChange();
    EXPECT_TRUE(frm->pcContent->BackButton()->isHidden());
    EXPECT_TRUE(frm->pcContent->ForwardButton()->isHidden());
    // A link opens its target in a new tab.
    TPdfControl* ctl = Control(0);
    ctl->ClickLink(ctl->GetPageLinks(0).value(0));
    // Checked without a wait: the new tab is there and active as soon as the link is clicked,
    // before its document has been read.
    ASSERT_EQ(frm->pcContent->count(), 2);
    EXPECT_EQ(frm->pcContent->ActivePageIndex(), 1);
    ExpectPaired();
}

TEST_F(DocTabsTest, OtherKindsOfDocuments)
{
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    WriteText(text, QStringLiteral("line one\nline two"));
    const QString html = dir.filePath(QStringLiteral("page.html"));
    WriteText(html, QStringLiteral("<html><body><h1>Title</h1><a href=\"notes.txt\">notes</a></body></html>"));
    frm->OpenDocFile(File(html), true);
    ASSERT_TRUE(WaitForPdfTabs(frm.get()));
    ASSERT_EQ(frm->pcContent->count(), 1);
    EXPECT_NE(qobject_cast<TOpenIEBrowser*>(frm->OpenerOfTab(0)), nullptr);
    // A link of a browser tab opens its local target in a tab of its own.
    auto* web = qobject_cast<TOpenIEBrowser*>(frm->OpenerOfTab(0));
    bool cancel = false;
    // Calls the handler as the browser would before following a link. Setting cancel stops the
    // browser from navigating, and the window opens the file itself, finding "notes.txt" relative
    // to the page's folder.
    frm->BrowserTabBeforeNavigate(web->AFrameIEBrowser->WebBrowser, QStringLiteral("notes.txt"), &cancel);
    EXPECT_TRUE(cancel);
    EXPECT_EQ(frm->pcContent->count(), 2);
    ExpectPaired();
    // Fragments stay in the browser tab.
    cancel = false;
    // The flag is cleared first because the previous call left it true; this time the handler must
    // leave it alone.
    frm->BrowserTabBeforeNavigate(web->AFrameIEBrowser->WebBrowser, QStringLiteral("#top"), &cancel);
    EXPECT_FALSE(cancel);
    EXPECT_EQ(frm->pcContent->count(), 2);
    frm->CloseAllTabs1Click();
}

TEST_F(DocTabsTest, CaptionFitting)
{
    QFontMetrics fm(frm->pcContent->font());
    const int limit = frm->pcContent->CaptionLimit();
    EXPECT_EQ(limit, 176);
    EXPECT_EQ(TKOLTPageControl::FitCaption(QStringLiteral("short.pdf"), fm, limit), QStringLiteral("short.pdf"));
    const QString longName(200, u'w');
    const QString fitted = TKOLTPageControl::FitCaption(longName, fm, limit);
    EXPECT_TRUE(fitted.endsWith(QStringLiteral("...")));
    // The caption is cut after the first letter that reaches the limit, and the dots are added on
    // top. With letters 12 pixels wide, 15 are kept: they take 180 pixels, while 14 take 168 and
    // fall short of 176. A fitted caption is therefore wider than the limit.
    const QString kept = fitted.chopped(3);
    EXPECT_GE(fm.horizontalAdvance(kept), limit);
    EXPECT_LT(fm.horizontalAdvance(kept.chopped(1)), limit);
}

TEST_F(DocTabsTest, ValidationResultsTabHasNoCloseMark)
{
    frm->OpenDocFile(File(kForm), true);
    ASSERT_TRUE(WaitForPdfTabs(frm.get()));
    // The caption alone decides that this tab has no close mark; the document behind it is an
    // ordinary PDF.
    frm->pcContent->Pages(0)->SetCaption(QStringLiteral("Validation Results"));
    EXPECT_FALSE(frm->pcContent->HasCloseMark(0));
    frm->show();
    QApplication::processEvents();
    const QRect r = frm->pcContent->tabBar()->tabRect(0);
    // Clicks where the mark would be on any other tab, so a hit test that ignores the caption
    // would close it.
    QTest::mouseClick(frm->pcContent->tabBar(), Qt::LeftButton, {}, QPoint(r.right() - 7, r.center().y()));
    EXPECT_EQ(frm->pcContent->count(), 1);
    // The right button raises nothing either.
    frm->pcContent->Pages(0)->SetCaption(QStringLiteral("x.pdf"));
    QTest::mouseClick(frm->pcContent->tabBar(), Qt::RightButton, {}, QPoint(r.right() - 7, r.center().y()));
    EXPECT_EQ(frm->pcContent->count(), 1);
    // Hides the tab menu, which a right click can bring up, so that no open popup is left when the
    // window is destroyed.
    frm->pmPageContent->hide();
}

// For a picture of a document tab: with CORVANE_SHOW_SECONDS set the window
// stays on screen that long (run under a display server).
TEST_F(DocTabsTest, ShowForAPicture)
{
    const int seconds = qEnvironmentVariableIntValue("CORVANE_SHOW_SECONDS");
    // The conversion gives 0 for an unset variable and for text that is not a number, so both skip
    // the test, as negative values do.
    if (seconds <= 0)
        GTEST_SKIP() << "CORVANE_SHOW_SECONDS not set";
    frm->resize(1400, 900);
    frm->show();
    frm->OpenDocFile(File(kCover), true);
    ASSERT_TRUE(WaitForPdfTabs(frm.get()));
    frm->OpenDocFile(File(kClinOver), true);
    ASSERT_TRUE(WaitForPdfTabs(frm.get()));
    Control(1)->SetZoomLevel(2);
    QElapsedTimer t;
    t.start();
    // Events are handled in slices of up to 50 ms, which keeps the window painting while the time
    // runs.
    while (t.elapsed() < seconds * 1000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

// A document of 2 GB (the PDF header, then nothing: Poppler reads a minute or
// more) is read on a worker: the window answers, and closing the tab by its
// command stops the read.
TEST_F(DocTabsTest, LargePdfIsReadWhileTheWindowAnswers)
{
    const QString big = dir.filePath(QStringLiteral("big.pdf"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write("%PDF-1.4\n"), 9);
        // The 64-bit cast matters: 2 shifted by 30 is 2147483648, one more than a 32-bit int can
        // hold.
        ASSERT_TRUE(f.resize(qint64(2) << 30)); // sparse: no disk space
    }
    frm->OpenDocFile(File(big), true);
    ASSERT_EQ(frm->pcContent->count(), 1);
    ASSERT_NE(Control(0), nullptr);
    // No wait after this open, on purpose: the checks need the document while it is still being
    // read. The tab and its control already exist, but the document has no id yet.
    EXPECT_TRUE(Control(0)->IsLoading());
    EXPECT_EQ(frm->OpenedItemNodeInfoList[0]->iActiveDocID, 0);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(20);
    // Three ticks of a 20 ms timer can arrive only if the event loop keeps running. Together with
    // the loading check that follows, they prove that the read does not block the window.
    ASSERT_TRUE(QTest::qWaitFor([&ticks] { return ticks >= 3; }, 5000));
    EXPECT_TRUE(Control(0)->IsLoading());
    EXPECT_EQ(frm->pcContent->count(), 1);
    frm->CloseThisTab1->trigger();
    EXPECT_EQ(frm->pcContent->count(), 0);
    ExpectPaired();
    // The tab goes at once, but its worker may need a moment to notice. The counter covers loads
    // whose control is already gone, so it shows whether the read really ended.
    EXPECT_TRUE(QTest::qWaitFor([] { return TPdfControl::RunningLoads() == 0; }, 5000));
    // A read stopped by closing the tab is not a failure and must not be reported as one.
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

// A link to a document of 2 GB in the same tab: the window answers while it is
// read, and the back button returns to the first document at once.
TEST_F(DocTabsTest, LinkToALargePdfInTheSameTabCanBeLeft)
{
    frm->ConfigItem()->OpenDocInWhichTab = QStringLiteral("0");
    const QString big = dir.filePath(QStringLiteral("big.pdf"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write("%PDF-1.4\n"), 9);
        ASSERT_TRUE(f.resize(qint64(2) << 30));
    }
    const QString source = dir.filePath(QStringLiteral("source.pdf"));
    // The link names "big.pdf" without a folder, so it is resolved beside the source document.
    // Both files have to be in the same directory.
    ASSERT_TRUE(WriteTestPdf(source, MakeTestPdf({{"to the large one"}}, {{0, "/A << /S /GoToR /F (big.pdf) /D [0 /Fit] >>"}})));
    frm->OpenDocFile(File(source), true);
    ASSERT_TRUE(WaitForPdfTabs(frm.get()));
    TPdfControl* ctl = Control(0);
    ASSERT_NE(ctl, nullptr);
    ctl->ClickLink(ctl->GetPageLinks(0).value(0));
    EXPECT_TRUE(ctl->IsLoading());
    // The caption follows the link at once, while the target is still loading, so the tab names
    // the document being waited for.
    EXPECT_EQ(Caption(0), QStringLiteral("big.pdf"));
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(20);
    ASSERT_TRUE(QTest::qWaitFor([&ticks] { return ticks >= 3; }, 5000));
    EXPECT_TRUE(ctl->IsLoading());
    // The back step is available during the read, which means that the history is recorded when
    // the link is followed and not when its target is ready.
    ASSERT_FALSE(frm->pcContent->BackButton()->isHidden());
    frm->pcContent->BackButton()->click();
    ASSERT_TRUE(WaitForPdfTabs(frm.get()));
    EXPECT_EQ(QFileInfo(ctl->FilePath()), QFileInfo(source));
    EXPECT_EQ(Caption(0), QStringLiteral("source.pdf"));
    // Going back must also stop the abandoned read. Otherwise it would go on using the disk and
    // could deliver its document to a tab that has moved on.
    EXPECT_TRUE(QTest::qWaitFor([] { return TPdfControl::RunningLoads() == 0; }, 5000));
}

// A PDF that fails once read closes its own tab; the tab the user went to meanwhile stays active.
TEST_F(DocTabsTest, PdfThatFailsOnceReadClosesOnlyItsTab)
{
    frm->OpenDocFile(File(kCover), true);
    ASSERT_TRUE(WaitForPdfTabs(frm.get()));
    frm->OpenDocFile(File(kClinOver), true);
    ASSERT_TRUE(WaitForPdfTabs(frm.get()));
    const QString bad = dir.filePath(QStringLiteral("bad.pdf"));
    // The header is valid but no objects follow, so the file gets past a first look and fails only
    // after a tab has been created for it.
    WriteText(bad, QStringLiteral("%PDF-1.4\nno objects here\n"));
    frm->OpenDocFile(File(bad), true);
    ASSERT_EQ(frm->pcContent->count(), 3);
    EXPECT_TRUE(Control(2)->IsLoading());
    // The user's move away is made before events are processed, so the failure arrives while
    // another tab is active. Closing the active tab instead of the failed one would remove the
    // cover at index 0.
    frm->pcContent->tabBar()->setCurrentIndex(0);
    ASSERT_TRUE(WaitForPdfTabs(frm.get()));
    ASSERT_EQ(frm->pcContent->count(), 2);
    ExpectPaired();
    EXPECT_EQ(frm->pcContent->ActivePageIndex(), 0);
    EXPECT_EQ(Caption(0), QStringLiteral("ema-cover.pdf"));
    EXPECT_EQ(Caption(1), QStringLiteral("clinical-overview.pdf"));
    EXPECT_EQ(Messages.size(), 1);
}

// Bidirectional controls in a file name: the tab and the top line show marks;
// the caption kept stays as it came.
TEST_F(DocTabsTest, BidiControlsShowAsMarksInTheTabAndTheTopLine)
{
    // In the first name U+202E makes the rest run from right to left, so "live.pdf" would be drawn
    // as "fdp.evil" and the extension would be misread. The second name opens a run with U+2067
    // and ends it with U+2069; both controls get a mark.
    const struct
    {
        QString name;
        QString shown;
    } cases[] = {
        {QStringLiteral("abc\u202Elive.pdf"), QStringLiteral("abc[U+202E]live.pdf")},
        {QStringLiteral("x\u2067y\u2069.pdf"), QStringLiteral("x[U+2067]y[U+2069].pdf")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        const QString path = dir.filePath(c.name);
        ASSERT_TRUE(QFile::copy(kReportBody, path));
        frm->OpenDocFile(File(path), true);
        ASSERT_TRUE(WaitForPdfTabs(frm.get()));
        const int last = frm->pcContent->count() - 1;
        ASSERT_GE(last, 0);
        // The stored caption keeps the real file name and the marks are added for display alone.
        // Code that needs the name must use the caption, not the text drawn on the tab.
        EXPECT_EQ(Caption(last), c.name);
        EXPECT_EQ(frm->pcContent->tabText(last), c.shown);
        EXPECT_TRUE(frm->LblTop03->text().endsWith(c.shown)) << frm->LblTop03->text().toStdString();
        // The line could end with the marked name and still hold the raw one elsewhere, so its
        // absence is checked as well.
        EXPECT_FALSE(frm->LblTop03->text().contains(c.name));
    }
}
