// TPdfControl on the sample documents and on small files written here.
#include "testpdf.h"

#include "platform/pdfcontrol/pdfcontrol.h"
#include "platform/pdfcontrol/pdfpageview.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QWheelEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QFileInfo>

namespace {

// CORVANE_SAMPLES has to expand to a string literal, because it is joined to the text after it by
// the compiler. The constant ends in a slash, so paths below are appended to it directly.
const QString kSeq0 = QStringLiteral(CORVANE_SAMPLES "/eu-app/0000/");
const QString kClinOver = kSeq0 + QStringLiteral("m2/25-clin-over/clinical-overview.pdf");
const QString kReportBody =
    kSeq0 + QStringLiteral("m5/53-clin-stud-rep/535-rep-effic-safety-stud/hypertension/5351-stud-rep-contr/vlz-301/"
                           "vlz-301-report-body.pdf");

// GoogleTest builds a new fixture for each test, so the control, the folder and the list of opened
// addresses start fresh. The URL hook is the exception: it is set through the class rather than on
// ctl, so it outlives a fixture unless TearDown clears it.
class PdfControlTest : public ::testing::Test
{
protected:
    // Puts a recorder in place of the desktop. The hook notes the address in OpenedUrls and
    // returns true, which lets a test read afterwards which addresses a click handed out.
    void SetUp() override
    {
        // A fatal failure here leaves SetUp at once and GoogleTest skips the test body, so no test
        // runs without its folder.
        ASSERT_TRUE(dir.isValid());
        ctl.resize(900, 700);
        TPdfControl::SetOpenUrlHook([this](const QString& url) {
            OpenedUrls.append(url);
            return true;
        });
    }
    // The hook holds a pointer to this fixture, so it must be emptied before the fixture is
    // destroyed. Otherwise a later call would append to a list that no longer exists.
    void TearDown() override { TPdfControl::SetOpenUrlHook({}); }
    // Returns the full path even when writing fails. The check is EXPECT because ASSERT can only
    // be used in functions that return void; the failure is recorded and the caller goes on to its
    // own ASSERT on OpenFile.
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(WriteTestPdf(path, bytes));
        return path;
    }
    // Declared before ctl on purpose of order: members are destroyed in reverse, so the control
    // goes first and the folder with its files is removed after it.
    QTemporaryDir dir;
    TPdfControl ctl;
    QStringList OpenedUrls;
};

} // namespace

TEST_F(PdfControlTest, SamplePageCountAndText)
{
    ASSERT_TRUE(ctl.OpenFile(kReportBody));
    EXPECT_EQ(ctl.PageCount(), 2);
    EXPECT_EQ(ctl.CurPage(), 0);
    EXPECT_EQ(ctl.FilePath(), QFileInfo(kReportBody).absoluteFilePath());
    EXPECT_TRUE(ctl.GetPageText(0).contains(QStringLiteral("Safety results: see section 12 on page 2.")));
    EXPECT_TRUE(ctl.GetPageText(1).contains(QStringLiteral("12 Safety evaluation")));
    // Page indexes start at 0, so with two pages index 2 is the first one past the end. It gives
    // empty text rather than a failure.
    EXPECT_TRUE(ctl.GetPageText(2).isEmpty());
    ctl.CloseFile();
    EXPECT_EQ(ctl.PageCount(), 0);
    // With no document the current page is -1, which keeps it distinct from 0, the first page of
    // an open one.
    EXPECT_EQ(ctl.CurPage(), -1);
    EXPECT_TRUE(ctl.FilePath().isEmpty());
}

TEST_F(PdfControlTest, SampleLinkToAnotherDocument)
{
    ASSERT_TRUE(ctl.OpenFile(kClinOver));
    const QList<TPdfLinkInfo> links = ctl.GetPageLinks(0);
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links[0].Kind, TPdfLinkInfo::lkGoToR);
    EXPECT_EQ(links[0].KindText(), QStringLiteral("gotor"));
    EXPECT_EQ(links[0].FileName,
              QStringLiteral("../../m5/53-clin-stud-rep/535-rep-effic-safety-stud/hypertension/5351-stud-rep-contr/"
                             "vlz-301/vlz-301-report-body.pdf"));
    EXPECT_EQ(links[0].DestPageIndex, 0);
    // DestPageIndex counts from 0 but LinkData writes the page as a reader counts it, from 1.
    // Index 0 therefore becomes the file name followed by ":1".
    EXPECT_EQ(links[0].LinkData(), links[0].FileName + QStringLiteral(":1"));
    // The target resolves against the document's folder to a sample that exists.
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(kClinOver).absolutePath() + u'/' + links[0].FileName));

    // Nothing cancels: the control hands the go-to to its owner.
    QSignalSpy gotoR(&ctl, &TPdfControl::DoGoToRAction);
    ctl.ClickLink(links[0]);
    ASSERT_EQ(gotoR.count(), 1);
    EXPECT_EQ(gotoR[0][0].toString(), links[0].FileName);
}

TEST_F(PdfControlTest, SampleInternalLinkGoesToPageTwoAndBack)
{
    ASSERT_TRUE(ctl.OpenFile(kReportBody));
    const QList<TPdfLinkInfo> links = ctl.GetPageLinks(0);
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links[0].Kind, TPdfLinkInfo::lkGoTo);
    EXPECT_EQ(links[0].DestPageIndex, 1);
    EXPECT_TRUE(ctl.GetPageLinks(1).isEmpty());

    QSignalSpy pageChange(&ctl, &TPdfControl::PageChange);
    QSignalSpy hyper(&ctl, &TPdfControl::HyperLink);
    ctl.ClickLink(links[0]);
    // The click announces itself through HyperLink before the outcome is checked; argument 1 of
    // that signal is the link kind as text.
    EXPECT_EQ(hyper.count(), 1);
    EXPECT_EQ(hyper[0][1].toString(), QStringLiteral("goto"));
    EXPECT_EQ(ctl.CurPage(), 1);
    // At least one, not exactly one: the test needs the page change to be announced but does not
    // fix how many signals a jump may send.
    EXPECT_GE(pageChange.count(), 1);
    // Following the link from page 0 to page 1 leaves one backward entry. Going back uses it up
    // and creates the forward entry, which then leads to page 1 again.
    ASSERT_TRUE(ctl.ExistBackwardStack());
    ctl.GoBackwardStack();
    EXPECT_EQ(ctl.CurPage(), 0);
    EXPECT_FALSE(ctl.ExistBackwardStack());
    ASSERT_TRUE(ctl.ExistForwardStack());
    ctl.GoForwardStack();
    EXPECT_EQ(ctl.CurPage(), 1);
}

TEST_F(PdfControlTest, CancelledLinkIsNotFollowed)
{
    ASSERT_TRUE(ctl.OpenFile(kReportBody));
    // The slot answers through the bool pointer. Sender and receiver live in the same thread, so
    // the slot runs inside the emit and its answer is there when ClickLink continues.
    QObject::connect(&ctl, &TPdfControl::HyperLink, &ctl,
            [](TPdfControl*, const QString&, const QString&, const TPdfLinkInfo&, bool* cancel) { *cancel = true; });
    // value(0) gives a default link when the list is empty, where an index would be out of range.
    ctl.ClickLink(ctl.GetPageLinks(0).value(0));
    EXPECT_EQ(ctl.CurPage(), 0);
    EXPECT_FALSE(ctl.ExistBackwardStack());
}

TEST_F(PdfControlTest, ClickOnTheLinkAreaRaisesTheEvent)
{
    ASSERT_TRUE(ctl.OpenFile(kReportBody));
    // Level 2 fits the page to the viewport width, so the link area is laid out inside the view
    // horizontally and can be hit by a real mouse click.
    ctl.SetZoomLevel(2);
    ctl.show();
    QCoreApplication::processEvents();
    TPdfPageView* view = ctl.PageView();
    const QRect page = view->PageRect(0);
    ASSERT_FALSE(page.isEmpty());
    // Area is given in fractions of the page, not pixels. With a page starting at x 8 and 800
    // wide, a centre of 0.25 lands on viewport x 8 + 200 = 208.
    const QRectF a = ctl.GetPageLinks(0)[0].Area;
    const QPoint p(page.x() + int(a.center().x() * page.width()), page.y() + int(a.center().y() * page.height()));
    // Checks the hit test by itself first, so a wrong position is told apart from a click that is
    // not acted on.
    ASSERT_NE(view->LinkAt(p), nullptr);
    QSignalSpy hyper(&ctl, &TPdfControl::HyperLink);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, p);
    EXPECT_EQ(hyper.count(), 1);
    EXPECT_EQ(ctl.CurPage(), 1);
    // Outside the link nothing happens.
    EXPECT_EQ(view->LinkAt(QPoint(page.x() + 2, page.bottom() - 2)), nullptr);
}

TEST_F(PdfControlTest, LinkKindsTable)
{
    // The arguments are the text lines of each page, then pairs of page index and annotation
    // entries, then named destinations with their page index. %PAGE(2)% stands for the page with
    // index 2, and "chapter2" leads to index 1.
    const QString path = Write(
        QStringLiteral("kinds.pdf"),
        MakeTestPdf({{"Page one"}, {"Page two"}, {"Page three"}},
                    {
                        {0, "/Dest [%PAGE(2)% /XYZ 0 792 0]"},
                        {0, "/Dest (chapter2)"},
                        {1, "/A << /S /GoToR /F (other/target.pdf) /D [3 /Fit] >>"},
                        {1, "/A << /S /URI /URI (https://example.org/a?b=1) >>"},
                        {2, "/A << /S /Launch /F (../docs/readme.txt) >>"},
                        {2, "/A << /S /URI /URI (file:///etc/passwd) >>"},
                    },
                    {{"chapter2", 1}}));
    ASSERT_TRUE(ctl.OpenFile(path));
    // One row per link, found by page and by its position among that page's links. A destPage of
    // -1 means the link names no page, as for web and launch links.
    struct Case
    {
        int page, index;
        TPdfLinkInfo::TKind kind;
        int destPage;
        const char* file;
        const char* uri;
        const char* data;
    };
    // The data column shows how LinkData depends on the kind. A go-to within the file has an empty
    // file name, so index 2 gives ":3"; a remote one with [3 /Fit] gives the file and ":4"; the
    // others give the bare address or file.
    const Case cases[] = {
        {0, 0, TPdfLinkInfo::lkGoTo, 2, "", "", ":3"},
        {0, 1, TPdfLinkInfo::lkGoTo, 1, "", "", ":2"},
        {1, 0, TPdfLinkInfo::lkGoToR, 3, "other/target.pdf", "", "other/target.pdf:4"},
        {1, 1, TPdfLinkInfo::lkUri, -1, "", "https://example.org/a?b=1", "https://example.org/a?b=1"},
        {2, 0, TPdfLinkInfo::lkLaunch, -1, "../docs/readme.txt", "", "../docs/readme.txt"},
        {2, 1, TPdfLinkInfo::lkUri, -1, "", "file:///etc/passwd", "file:///etc/passwd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.page << " link " << c.index);
        const QList<TPdfLinkInfo> links = ctl.GetPageLinks(c.page);
        // Must stop the test here when the list is too short, since the next line indexes into it.
        ASSERT_GT(links.size(), c.index);
        const TPdfLinkInfo& l = links[c.index];
        EXPECT_EQ(l.Kind, c.kind);
        EXPECT_EQ(l.PageIndex, c.page);
        EXPECT_EQ(l.DestPageIndex, c.destPage);
        EXPECT_EQ(l.FileName, QString::fromLatin1(c.file));
        EXPECT_EQ(l.Uri, QString::fromLatin1(c.uri));
        EXPECT_EQ(l.LinkData(), QString::fromLatin1(c.data));
    }

    // Only web addresses reach the desktop; a launch link runs nothing.
    ctl.ClickLink(ctl.GetPageLinks(1)[1]);
    ctl.ClickLink(ctl.GetPageLinks(2)[0]);
    ctl.ClickLink(ctl.GetPageLinks(2)[1]);
    // The whole list is compared, so the launch link and the file: address clicked after the web
    // address would each show up as an extra entry.
    EXPECT_EQ(OpenedUrls, QStringList{QStringLiteral("https://example.org/a?b=1")});
    // The named destination is followed to its page.
    ctl.GoToPage(0);
    // Starting from page 0 matters: page 1 can then only be the result of this click.
    ctl.ClickLink(ctl.GetPageLinks(0)[1]);
    EXPECT_EQ(ctl.CurPage(), 1);
}

TEST_F(PdfControlTest, AnnotationsAndMarks)
{
    ASSERT_TRUE(ctl.OpenFile(kClinOver));
    const QList<TPdfAnnot> annots = ctl.GetPageAnnots(0);
    ASSERT_EQ(annots.size(), 1);
    EXPECT_EQ(annots[0].Subtype, QStringLiteral("Link"));
    // LinkIndex ties the annotation to its entry in the page's list of links; this page has one of
    // each, so it is 0.
    EXPECT_EQ(annots[0].LinkIndex, 0);
    EXPECT_FALSE(ctl.AnnotMarked(0, 0));
    ctl.SetAnnotMarked(0, 0, true);
    EXPECT_TRUE(ctl.AnnotMarked(0, 0));
    // A new document starts without marks.
    ASSERT_TRUE(ctl.OpenFile(kClinOver));
    // The same file is opened again so that page 0, annotation 0 exists in both. A mark kept by
    // its numbers alone would still be found here.
    EXPECT_FALSE(ctl.AnnotMarked(0, 0));
}

TEST_F(PdfControlTest, NotAPdfRaisesTheErrorEvent)
{
    const QString path = dir.filePath(QStringLiteral("not.pdf"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("plain text, not a PDF");
    // QFile buffers what is written, so the file must be closed before the control reads it.
    f.close();
    QSignalSpy error(&ctl, &TPdfControl::ErrorOccured);
    EXPECT_FALSE(ctl.OpenFile(path));
    EXPECT_EQ(error.count(), 1);
    EXPECT_FALSE(ctl.OpenFile(dir.filePath(QStringLiteral("missing.pdf"))));
    EXPECT_EQ(ctl.PageCount(), 0);
}

TEST_F(PdfControlTest, LongDocumentOpensAtOnceAndRendersOnlyPagesInSight)
{
    QList<QStringList> pages;
    for (int i = 0; i < 1500; ++i)
        pages.append(QStringList{QStringLiteral("Page %1").arg(i + 1)});
    const QString path = Write(QStringLiteral("long.pdf"), MakeTestPdf(pages));
    ctl.show();
    QElapsedTimer t;
    // Started after the file is written, so that only opening, layout and the first painting count
    // towards the limit.
    t.start();
    ASSERT_TRUE(ctl.OpenFile(path));
    ctl.SetLayoutShowMode(1, 1);
    ctl.SetZoomLevel(2);
    QCoreApplication::processEvents();
    // repaint paints before it returns, unlike update, so the rendered count below already
    // includes the visible pages.
    ctl.PageView()->viewport()->repaint();
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_EQ(ctl.PageCount(), 1500);
    EXPECT_GT(ctl.RenderedPageCount(), 0);
    EXPECT_LE(ctl.RenderedPageCount(), 4);
    ctl.GoToPage(1234);
    ctl.PageView()->viewport()->repaint();
    EXPECT_EQ(ctl.CurPage(), 1234);
    // The jump passes over more than a thousand pages. The limit of 8 leaves room for about four
    // more at the new place, so rendering the pages in between would fail at once.
    EXPECT_LE(ctl.RenderedPageCount(), 8);
    EXPECT_LE(ctl.PageView()->CachedPages().size(), 12);
    // Index 1234 carries the label 1235, because the loop above writes i + 1.
    EXPECT_EQ(ctl.GetPageText(1234).trimmed(), QStringLiteral("Page 1235"));
}

TEST_F(PdfControlTest, LayoutsAndPageSteps)
{
    QList<QStringList> pages;
    for (int i = 0; i < 5; ++i)
        pages.append(QStringList{QStringLiteral("P%1").arg(i)});
    ASSERT_TRUE(ctl.OpenFile(Write(QStringLiteral("five.pdf"), MakeTestPdf(pages))));
    ctl.show();
    QCoreApplication::processEvents();
    // One page at a time: only the current page has a place on screen.
    ctl.SetLayoutShowMode(0, 1);
    EXPECT_EQ(ctl.LayoutShowMode(), 0);
    ctl.GoToPage(3);
    EXPECT_EQ(ctl.CurPage(), 3);
    EXPECT_FALSE(ctl.PageView()->PageRect(3).isEmpty());
    // A page that is not laid out has an empty rectangle; PagePointAt relies on the same rule.
    EXPECT_TRUE(ctl.PageView()->PageRect(2).isEmpty());
    // Facing: the partner page of the spread is beside it.
    ctl.SetLayoutShowMode(0, 2);
    EXPECT_EQ(ctl.LayoutFacingCount(), 2);
    // Spreads pair an even index with the next odd one, so current page 3 has page 2 on its left,
    // not page 4 on its right.
    const QRect left = ctl.PageView()->PageRect(2), right = ctl.PageView()->PageRect(3);
    ASSERT_FALSE(left.isEmpty());
    ASSERT_FALSE(right.isEmpty());
    EXPECT_EQ(left.top(), right.top());
    EXPECT_LT(left.right(), right.left());
    // Continuous: the pages stand one below the other.
    ctl.SetLayoutShowMode(1, 1);
    ctl.GoToPage(0);
    EXPECT_LT(ctl.PageView()->PageRect(0).bottom(), ctl.PageView()->PageRect(1).top());
    // Out-of-range pages are ignored.
    ctl.GoToPage(5);
    ctl.GoToPage(-1);
    // Five pages have indexes 0 to 4, so 5 and -1 are the nearest values outside the range.
    // Neither is clamped to the last or first page.
    EXPECT_EQ(ctl.CurPage(), 0);
}

TEST_F(PdfControlTest, ZoomLevels)
{
    ASSERT_TRUE(ctl.OpenFile(kReportBody));
    ctl.show();
    QCoreApplication::processEvents();
    // Pixels per PDF point, of which there are 72 to an inch. At 96 DPI this is 1.333, so level
    // 200 expects 2.667 and level 10 expects 0.133.
    const double dpi = ctl.PageView()->logicalDpiX() / 72.0;
    // Levels 0, 1 and 2 are modes, not percentages: actual size, whole page and page width. Larger
    // values such as 10 and 200 are taken as percent.
    ctl.SetZoomLevel(0);
    EXPECT_DOUBLE_EQ(ctl.EffectiveScale(), dpi);
    ctl.SetZoomLevel(200);
    EXPECT_DOUBLE_EQ(ctl.EffectiveScale(), 2 * dpi);
    ctl.SetZoomLevel(10);
    EXPECT_DOUBLE_EQ(ctl.EffectiveScale(), 0.1 * dpi);
    ctl.SetZoomLevel(2);
    const int vw = ctl.PageView()->viewport()->width();
    // The page leaves 16 pixels of the width free in total, with 2 pixels allowed for rounding. A
    // viewport 880 wide expects a page of 862 to 866.
    EXPECT_NEAR(ctl.PageView()->PageRect(0).width(), vw - 16, 2);
    ctl.SetZoomLevel(1);
    const QRect r = ctl.PageView()->PageRect(0);
    EXPECT_LE(r.height(), ctl.PageView()->viewport()->height());
    EXPECT_LE(r.width(), vw);
    EXPECT_EQ(ctl.ZoomLevel(), 1);
}

namespace {

// The page under a viewport point and the point's place on it (0..1).
struct TPagePoint
{
    // Stays -1 when the point is on no page, for example in the gap between two.
    int page = -1;
    QPointF at;
};

// Tries the pages in order and returns the first whose rectangle holds the point, as fractions of
// its size so that results at different zooms compare. On a page at x 10 and 400 wide, pos.x 110
// gives 0.25. Skipping empty rectangles passes over pages without a place on screen.
TPagePoint PagePointAt(TPdfPageView* view, int pages, const QPoint& pos)
{
    for (int p = 0; p < pages; ++p) {
        const QRect r = view->PageRect(p);
        if (!r.isEmpty() && r.contains(pos))
            return {p, QPointF(double(pos.x() - r.x()) / r.width(), double(pos.y() - r.y()) / r.height())};
    }
    return {};
}

} // namespace

// "+" and "-" keep the point at the centre in view, Ctrl+wheel the point under the mouse; the label shows the zoom.
TEST_F(PdfControlTest, ZoomKeepsTheCentreOrTheMousePointAndTheLabelShowsIt)
{
    QList<QStringList> pages;
    for (int i = 0; i < 5; ++i)
        pages.append(QStringList{QStringLiteral("Page %1 with some words on its first line").arg(i + 1)});
    ASSERT_TRUE(ctl.OpenFile(Write(QStringLiteral("five.pdf"), MakeTestPdf(pages))));
    ctl.show();
    QCoreApplication::processEvents();
    TPdfPageView* view = ctl.PageView();
    auto* label = ctl.findChild<QLabel*>(QStringLiteral("lblZoom"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("100%"));
    // The tool bar shows the zoom once: the actual-size button is named.
    auto* actual = ctl.findChild<QAction*>(QStringLiteral("btnActualSize"));
    ASSERT_NE(actual, nullptr);
    EXPECT_EQ(actual->text(), QStringLiteral("Actual Size"));
    ctl.GoToPage(1);
    const QPoint centre = view->viewport()->rect().center();
    const TPagePoint before = PagePointAt(view, 5, centre);
    // The centre has to lie on a page, not in a gap, or there would be no point to follow through
    // the zoom.
    ASSERT_EQ(before.page, 1);

    auto* zoomIn = ctl.findChild<QAction*>(QStringLiteral("btnZoomIn"));
    auto* zoomOut = ctl.findChild<QAction*>(QStringLiteral("btnZoomOut"));
    ASSERT_TRUE(zoomIn && zoomOut);
    for (int i = 0; i < 10; ++i)
        zoomIn->trigger();
    QCoreApplication::processEvents();
    // With the step checked for the wheel below, zoom * 5 / 4 + 1, ten steps from 100 give 126,
    // 158, 198, 248, 311, 389, 487, 609, 762 and 953.
    EXPECT_GT(ctl.ZoomPercent(), 900);
    EXPECT_EQ(label->text(), QString::number(ctl.ZoomPercent()) + u'%');
    // The centre is taken anew because scroll bars can change the viewport's size once the pages
    // outgrow it.
    const TPagePoint after = PagePointAt(view, 5, view->viewport()->rect().center());
    EXPECT_EQ(after.page, 1);
    EXPECT_NEAR(after.at.x(), before.at.x(), 0.01);
    EXPECT_NEAR(after.at.y(), before.at.y(), 0.01);
    zoomOut->trigger();
    EXPECT_LT(ctl.ZoomPercent(), 900);
    EXPECT_EQ(label->text(), QString::number(ctl.ZoomPercent()) + u'%');

    // Ctrl+wheel: one step in, around the mouse.
    const QPoint mouse(centre.x() / 2, centre.y() / 2);
    const TPagePoint under = PagePointAt(view, 5, mouse);
    ASSERT_GE(under.page, 0);
    const int zoom = ctl.ZoomPercent();
    // An angle delta of 120 is one notch of an ordinary wheel, and the Ctrl modifier makes it a
    // zoom instead of a scroll.
    QWheelEvent wheel(QPointF(mouse), view->viewport()->mapToGlobal(QPointF(mouse)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view->viewport(), &wheel);
    // Integer arithmetic: 762 gives 3810 / 4 = 952, plus 1 is 953. The added 1 keeps very small
    // values moving, where the division alone would return the same number, as 3 * 5 / 4 does.
    EXPECT_EQ(ctl.ZoomPercent(), zoom * 5 / 4 + 1);
    const TPagePoint still = PagePointAt(view, 5, mouse);
    EXPECT_EQ(still.page, under.page);
    EXPECT_NEAR(still.at.x(), under.at.x(), 0.01);
    EXPECT_NEAR(still.at.y(), under.at.y(), 0.01);

    // The fitting zooms and the set zooms show theirs too.
    ctl.SetZoomLevel(200);
    EXPECT_EQ(label->text(), QStringLiteral("200%"));
    ctl.SetZoomLevel(2);
    // Level 2 is a mode, so the label must show the percentage it works out to and not "2%".
    EXPECT_EQ(label->text(), QString::number(ctl.ZoomPercent()) + u'%');
}

TEST_F(PdfControlTest, PanelsTitleBarAndButtons)
{
    ASSERT_TRUE(ctl.OpenFile(kReportBody));
    EXPECT_FALSE(ctl.NavigationPanelsVisible());
    ctl.ShowNavPanelByString(QStringLiteral("Pages"));
    EXPECT_TRUE(ctl.NavigationPanelsVisible());
    EXPECT_EQ(ctl.CurrentNavPanel(), QStringLiteral("Pages"));
    ctl.ShowNavPanelByString(QStringLiteral("Bookmarks"));
    EXPECT_EQ(ctl.CurrentNavPanel(), QStringLiteral("Bookmarks"));
    ctl.ShowNavPanelByString(QStringLiteral("Attachments"));
    EXPECT_EQ(ctl.CurrentNavPanel(), QStringLiteral("Attachments"));
    EXPECT_TRUE(ctl.AttachmentNames().isEmpty());
    ctl.ShowNavigationPanels(false);
    // Hidden panels report no current one, although Attachments was the last shown. The next call
    // thus starts from the hidden state, and an unknown name must leave it so.
    EXPECT_EQ(ctl.CurrentNavPanel(), QString());
    ctl.ShowNavPanelByString(QStringLiteral("Nonsense"));
    EXPECT_FALSE(ctl.NavigationPanelsVisible());

    ctl.show();
    ctl.ShowTitleBar(false);
    EXPECT_FALSE(ctl.TitleBarVisible());
    ctl.ShowToolbarButton(4, false);
    EXPECT_FALSE(ctl.ToolbarButtonVisible(4));
    EXPECT_TRUE(ctl.ToolbarButtonVisible(5));
    // The frame hides 0-3, 17, 18 and 32: page navigation stays.
    for (int n : {0, 1, 2, 3, 17, 18, 32})
        ctl.ShowToolbarButton(n, false);
    EXPECT_TRUE(ctl.ToolbarButtonVisible(6));
    ctl.ShowToolbarButton(99, false); // ignored
}

namespace {

// A file of 2 GB that takes no disk space: the PDF header, then nothing. Poppler
// reads all of it looking for objects, which takes a minute or more.
QString WriteSparsePdf(const QString& path)
{
    QFile f(path);
    // The parts run in order and any failure gives an empty path. The cast makes the shift 64-bit:
    // 2 << 30 is 2147483648, one more than a 32-bit int can hold. The file is closed when f goes
    // out of scope.
    if (!f.open(QIODevice::WriteOnly) || f.write("%PDF-1.4\n") != 9 || !f.resize(qint64(2) << 30))
        return QString();
    return path;
}

} // namespace

TEST_F(PdfControlTest, AsyncOpenEndsWithItsResultAfterTheCall)
{
    const QString good = Write(QStringLiteral("good.pdf"), MakeTestPdf({{"one"}, {"two"}}));
    const QString bad = dir.filePath(QStringLiteral("bad.pdf"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Starts with a proper header, unlike plain text, so the failure comes from the missing
    // objects.
    f.write("%PDF-1.4\nno objects here\n");
    f.close();
    const struct
    {
        QString path;
        bool opened;
        int pages;
    } cases[] = {
        {good, true, 2},
        {bad, false, 0},
        {dir.filePath(QStringLiteral("missing.pdf")), false, 0},
    };
    // The order matters: the good file is still open when the bad one is tried, so a page count of
    // 0 there shows that a failed open does not keep the earlier document.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // New spies for each case keep the counts from adding up across cases.
        QSignalSpy finished(&ctl, &TPdfControl::OpenFinished);
        QSignalSpy error(&ctl, &TPdfControl::ErrorOccured);
        ctl.OpenFileAsync(c.path);
        EXPECT_TRUE(ctl.IsLoading());
        EXPECT_EQ(finished.count(), 0); // never from inside the call
        ASSERT_TRUE(finished.wait(20000));
        EXPECT_FALSE(ctl.IsLoading());
        EXPECT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).toBool(), c.opened);
        EXPECT_EQ(error.count(), c.opened ? 0 : 1);
        EXPECT_EQ(ctl.IsOpen(), c.opened);
        EXPECT_EQ(ctl.PageCount(), c.pages);
        EXPECT_EQ(ctl.LastError().isEmpty(), c.opened);
    }
    // A second open gives up the first: only the second's result comes.
    QSignalSpy finished(&ctl, &TPdfControl::OpenFinished);
    ctl.OpenFileAsync(bad);
    ctl.OpenFileAsync(good);
    ASSERT_TRUE(finished.wait(20000));
    // Gives a late result from the abandoned open time to arrive, so that the count of one means
    // something.
    QTest::qWait(50);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    EXPECT_EQ(ctl.FilePath(), QFileInfo(good).absoluteFilePath());
}

TEST_F(PdfControlTest, LargeFileLoadsWhileTheWindowAnswersAndStopsWhenGivenUp)
{
    const QString big = WriteSparsePdf(dir.filePath(QStringLiteral("big.pdf")));
    ASSERT_FALSE(big.isEmpty());
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "control destroyed" : "file closed");
        // Made with new because one of the two rounds deletes it in the middle of loading, which
        // the fixture's own control does not allow.
        auto* control = new TPdfControl;
        QSignalSpy finished(control, &TPdfControl::OpenFinished);
        control->OpenFileAsync(big);
        // The event loop goes on: a timer fires three times while the worker reads.
        int ticks = 0;
        // Declared after ticks and so destroyed before it; the lambda never refers to a counter
        // that is gone.
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start(20);
        // Three ticks need about 60 ms of a running event loop. Were the file read in this thread,
        // the timer could not fire until the reading ended.
        ASSERT_TRUE(QTest::qWaitFor([&ticks] { return ticks >= 3; }, 5000));
        EXPECT_TRUE(control->IsLoading());
        EXPECT_EQ(TPdfControl::RunningLoads(), 1);
        EXPECT_EQ(control->PageCount(), 0);
        // Given up, the worker stops reading within moments, and no result comes.
        QElapsedTimer t;
        t.start();
        if (destroy) {
            delete control;
            control = nullptr;
        } else {
            control->CloseFile();
            EXPECT_FALSE(control->IsLoading());
        }
        // Closing or deleting must not wait for the worker to finish its file. The worker's own
        // end is awaited separately below, through the count of running loads, which can be asked
        // after the control is gone.
        EXPECT_LT(t.elapsed(), 1000);
        EXPECT_TRUE(QTest::qWaitFor([] { return TPdfControl::RunningLoads() == 0; }, 5000));
        EXPECT_LT(t.elapsed(), 5000);
        if (control) {
            // Lets the event loop deliver anything still queued before checking that no result
            // came; possible only in the round where the control survives.
            QTest::qWait(50);
            EXPECT_EQ(finished.count(), 0);
            EXPECT_FALSE(control->IsOpen());
            delete control;
        }
    }
}
