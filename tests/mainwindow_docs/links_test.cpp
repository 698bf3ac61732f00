// Link targets of PDF documents, the replaced/deleted questions, the reader
// page options and the PDF links window.

#include "core/folders/folders.h"
#include "mainwindow/dialogs/pdflinks.h"
#include "mainwindow/documents/linktargets.h"
#include "platform/pdfcontrol/pdfcontrol.h"

#include "../pdfcontrol/testpdf.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

// Checks how the target of a PDF link is worked out and judged, first by functions without a
// window, then in the window that lists a document's links. LinkTargetPath turns the link data
// into a path, which IsPathInsideFolder compares with the allowed roots. The decision on replaced
// or deleted documents gets its answers from callbacks, so no question is shown. The window tests
// open a generated PDF, then call GatherLinks and FormShow in that order, and handle clicks by
// calling the handlers directly.
TEST(LinkTargets, TargetTable)
{
    struct Case
    {
        const char* type;
        const char* data;
        const char* source;
        const char* expected;
    };
    // For "gotor", in any case, the page after the last colon is cut off, but the colons of a
    // drive or a web address stay. "GoToE" data comes back untouched. Relative paths start at the
    // folder of the source: "../b/c.pdf" from /a/m1/s.pdf goes up to /a and gives /a/b/c.pdf.
    // Backslashes become slashes first, so both spellings agree.
    const Case cases[] = {
        {"GoToR", "/a/m2/x.pdf:3", "/a/m1/s.pdf", "/a/m2/x.pdf"},
        {"gotor", "x.pdf:3", "/a/m1/s.pdf", "/a/m1/x.pdf"},
        {"gotor", "C:\\a\\b.pdf", "/a/m1/s.pdf", "C:/a/b.pdf"},
        {"gotor", "http://h/x.pdf", "/a/m1/s.pdf", "http://h/x.pdf"},
        {"GoToE", "emb:x.pdf:3", "/a/m1/s.pdf", "emb:x.pdf:3"},
        {"launch", "../b/c.pdf", "/a/m1/s.pdf", "/a/b/c.pdf"},
        {"launch", "..\\b\\c.pdf", "/a/m1/s.pdf", "/a/b/c.pdf"},
        {"launch", "./c.pdf", "/a/m1/s.pdf", "/a/m1/c.pdf"},
        {"launch", "c.pdf", "/a/m1/s.pdf", "/a/m1/c.pdf"},
        {"launch", "/abs/x.pdf", "/a/m1/s.pdf", "/abs/x.pdf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LinkTargetPath(QString::fromLatin1(c.type), QString::fromLatin1(c.data),
                                 QString::fromLatin1(c.source)),
                  QString::fromLatin1(c.expected))
            << c.type << " " << c.data;
    // Cuts the page and nothing else: the backslashes stay here, while LinkTargetPath converts
    // them.
    EXPECT_EQ(GetJumpToFilePath(QStringLiteral("x.pdf:3")), QStringLiteral("x.pdf"));
    EXPECT_EQ(GetJumpToFilePath(QStringLiteral("C:\\a\\b.pdf")), QStringLiteral("C:\\a\\b.pdf"));
    EXPECT_EQ(GetJumpToFilePath(QStringLiteral("http://h/x.pdf")), QStringLiteral("http://h/x.pdf"));
}

TEST(LinkTargets, InsideTheApplicationOnly)
{
    QTemporaryDir tmp;
    const QString app = tmp.path() + QStringLiteral("/app");
    QDir().mkpath(app + QStringLiteral("/0000/m1"));
    QDir().mkpath(tmp.path() + QStringLiteral("/outside"));
    // Opening for writing creates an empty file, and the temporary object closes it at the end of
    // the statement.
    QFile(app + QStringLiteral("/0000/m1/a.pdf")).open(QIODevice::WriteOnly);
    QFile(tmp.path() + QStringLiteral("/outside/x.pdf")).open(QIODevice::WriteOnly);
    // A link inside the application that leads out of it, for the case "out/x.pdf" below.
    QFile::link(tmp.path() + QStringLiteral("/outside"), app + QStringLiteral("/0000/m1/out"));
    TDocumentRoots roots;
    roots.Folders = {app};
    const auto IsLinkTargetInside = [](const QString& p, const TDocumentRoots& r) { return IsPathInsideFolder(p, r); };
    const QString source = app + QStringLiteral("/0000/m1/s.pdf");
    EXPECT_TRUE(IsLinkTargetInside(LinkTargetPath(QStringLiteral("launch"), QStringLiteral("a.pdf"), source), roots));
    // The file does not exist, yet the answer is true: the place is judged, not whether there is a
    // file.
    EXPECT_TRUE(IsLinkTargetInside(LinkTargetPath(QStringLiteral("launch"), QStringLiteral("../m2/missing.pdf"), source), roots));
    // The source lies in app/0000/m1, so three steps up leave the application and reach the folder
    // beside it.
    EXPECT_FALSE(IsLinkTargetInside(
        LinkTargetPath(QStringLiteral("launch"), QStringLiteral("../../../outside/x.pdf"), source), roots));
    EXPECT_FALSE(IsLinkTargetInside(
        LinkTargetPath(QStringLiteral("launch"), QStringLiteral("../../../../../../etc/x.pdf"), source), roots));
    // By its text this path is inside; it is refused because the symbolic link is resolved before
    // the comparison.
    EXPECT_FALSE(IsLinkTargetInside(LinkTargetPath(QStringLiteral("launch"), QStringLiteral("out/x.pdf"), source), roots));
    EXPECT_FALSE(IsLinkTargetInside(QStringLiteral("/etc/passwd"), roots));
    // Without any root nothing is inside, not even a file of the application.
    EXPECT_FALSE(IsLinkTargetInside(app + QStringLiteral("/0000/m1/a.pdf"), TDocumentRoots{}));
}

TEST(LinkTargets, ReplacedAndDeletedQuestions)
{
    struct Case
    {
        int status;
        TLinkAnswer answer;
        const char* path;
        bool cancel;
    };
    // Status 16 asks about a replaced document: Yes takes the new path, No keeps the old one.
    // Status 6 asks about a deleted one: Yes opens it, No gives an empty path. Closing the
    // question sets Cancel in both, so an empty path alone does not mean cancelled. Status 21 asks
    // nothing and keeps the path.
    const Case cases[] = {
        {16, TLinkAnswer::Yes, "/a/0002/new.pdf", false}, {16, TLinkAnswer::No, "/a/0001/old.pdf", false},
        {16, TLinkAnswer::Closed, "/a/0001/old.pdf", true}, {6, TLinkAnswer::Yes, "/a/0001/old.pdf", false},
        {6, TLinkAnswer::No, "", false},                    {6, TLinkAnswer::Closed, "", true},
        {21, TLinkAnswer::No, "/a/0001/old.pdf", false},
    };
    for (const Case& c : cases) {
        // Collects the keys of the questions, to show that the right one was asked, and just once.
        QStringList asked;
        const TReplaceOrDeleteResult r = DecideReplacedOrDeleted(
            QStringLiteral("/a/0001/old.pdf"), c.status,
            [&](const QString& key) {
                asked << key;
                return c.answer;
            },
            [] { return QStringLiteral("/a/0002/new.pdf"); });
        EXPECT_EQ(r.Path, QString::fromLatin1(c.path)) << c.status;
        EXPECT_EQ(r.Cancel, c.cancel) << c.status;
        EXPECT_EQ(asked.size(), c.status == 21 ? 0 : 1);
        if (c.status == 16)
            EXPECT_EQ(asked.value(0), QStringLiteral("str.open.replaced.document.directly"));
        if (c.status == 6)
            EXPECT_EQ(asked.value(0), QStringLiteral("str.open.deleted.document"));
    }
}

TEST(LinkTargets, DocumentTemplateFirstParameterAnyCaseEveryOccurrence)
{
    // "PATH={1}" and "path={1}" both match the name, are filled, and come out with the name as it
    // was passed. "b={2}" has another name and number and stays. The value goes in as it is, with
    // its backslashes.
    EXPECT_EQ(FillDocumentTemplate(QStringLiteral("http://h/get?PATH={1}&b={2}&path={1}"), QStringLiteral("path"),
                                   QStringLiteral("0001\\m1\\a.pdf")),
              QStringLiteral("http://h/get?path=0001\\m1\\a.pdf&b={2}&path=0001\\m1\\a.pdf"));
    EXPECT_EQ(FillDocumentTemplate(QStringLiteral("http://h/get?x={1}"), QString(), QStringLiteral("v")),
              QStringLiteral("http://h/get?x={1}"));
}

TEST(LinkTargets, WebSchemes)
{
    // Only the scheme decides, in either case: http, https and mailto pass. A plain path has no
    // scheme and is refused, and so is ftp, although it is a network address.
    EXPECT_TRUE(IsWebLinkAllowed(QStringLiteral("http://example.org/a")));
    EXPECT_TRUE(IsWebLinkAllowed(QStringLiteral("HTTPS://example.org/a")));
    EXPECT_TRUE(IsWebLinkAllowed(QStringLiteral("mailto:someone@example.org")));
    EXPECT_FALSE(IsWebLinkAllowed(QStringLiteral("file:///etc/passwd")));
    EXPECT_FALSE(IsWebLinkAllowed(QStringLiteral("javascript:alert(1)")));
    EXPECT_FALSE(IsWebLinkAllowed(QStringLiteral("/usr/bin/xterm")));
    EXPECT_FALSE(IsWebLinkAllowed(QStringLiteral("ftp://h/x")));
}

TEST(LinkTargets, ReaderPageOptions)
{
    const QString path = QStringLiteral("/a b/x.pdf");
    // The first entry is the program, recognised by its file name even with a folder before it.
    // Each reader has its own way to name the page. The path holds a blank and must remain a
    // single argument.
    auto cmd = PdfReaderPageCommand({QStringLiteral("/usr/bin/okular")}, 3, path);
    EXPECT_EQ(cmd.Program, QStringLiteral("/usr/bin/okular"));
    EXPECT_EQ(cmd.Arguments, (QStringList{QStringLiteral("--page"), QStringLiteral("3"), path}));
    cmd = PdfReaderPageCommand({QStringLiteral("evince")}, 2, path);
    EXPECT_EQ(cmd.Arguments, (QStringList{QStringLiteral("--page-index=2"), path}));
    // Options already in the command stay in front. This reader takes the page as part of the file
    // argument, so "#4" is joined to the path.
    cmd = PdfReaderPageCommand({QStringLiteral("qpdfview"), QStringLiteral("--unique")}, 4, path);
    EXPECT_EQ(cmd.Arguments, (QStringList{QStringLiteral("--unique"), path + QStringLiteral("#4")}));
    cmd = PdfReaderPageCommand({QStringLiteral("zathura")}, 5, path);
    EXPECT_EQ(cmd.Arguments, (QStringList{QStringLiteral("--page=5"), path}));
    // For a reader with no known page option the program comes back empty, which tells the caller
    // that no page command could be made.
    EXPECT_TRUE(PdfReaderPageCommand({QStringLiteral("xpdf")}, 5, path).Program.isEmpty());
    EXPECT_TRUE(PdfReaderPageCommand({}, 5, path).Program.isEmpty());
}

namespace {

// Six pages; three go-to-remote links on page 2 and a web link on page 5.
QString WriteLinkedPdf(const QString& folder)
{
    QList<QStringList> pages;
    for (int i = 0; i < 6; ++i)
        pages.append({QStringLiteral("Page %1").arg(i + 1)});
    // The first number is the page holding the link, counted from 0, so 1 is page 2. The page in
    // /D counts from 0 as well: [2 /Fit] is later read as "missing.pdf:3".
    const QList<TTestLink> links{
        {1, "/A << /S /GoToR /F (target.pdf) /D [0 /Fit] >>"},
        {1, "/A << /S /GoToR /F (missing.pdf) /D [2 /Fit] >>"},
        {1, "/Dest [%PAGE(3)% /Fit]"},
        {4, "/A << /S /URI /URI (http://example.org/) >>"},
    };
    const QString path = folder + QStringLiteral("/source.pdf");
    WriteTestPdf(path, MakeTestPdf(pages, links));
    // Only target.pdf is written; missing.pdf stays absent so that its row gets the status of a
    // broken link.
    WriteTestPdf(folder + QStringLiteral("/target.pdf"), MakeTestPdf({{QStringLiteral("Target")}}));
    return path;
}

} // namespace

TEST(PdfLinksWindow, RowsSortingStatusAndFollowing)
{
    QTemporaryDir tmp;
    const QString path = WriteLinkedPdf(tmp.path());
    TPdfControl control;
    ASSERT_TRUE(control.OpenFile(path));
    TFrmPDFLinks w;
    QStringList infos;
    // Takes the place of the message box, which would stop the test.
    w.ShowInformation = [&](const QString& t) { infos << t; };
    QList<TPDFLink*> followed;
    // Stands in for opening the target. Setting CanClose to false is how a handler keeps the
    // window open.
    w.FollowLink = [&](TPDFLink* l) {
        followed << l;
        w.CanClose = false; // the handler could not open it
    };
    w.GatherLinks(&control);
    w.FormShow();
    QTreeWidget* lv = w.lvPDFLinks;
    ASSERT_EQ(lv->topLevelItemCount(), 4);
    ASSERT_EQ(lv->columnCount(), 5);
    QStringList pagesCol, numbers, types;
    for (int i = 0; i < 4; ++i) {
        pagesCol << lv->topLevelItem(i)->text(0);
        numbers << lv->topLevelItem(i)->text(1);
        types << lv->topLevelItem(i)->text(2);
    }
    // Page and number are shown counting from 1, and the links come in the order of the document.
    EXPECT_EQ(pagesCol, (QStringList{"2", "2", "2", "5"}));
    EXPECT_EQ(numbers, (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(types, (QStringList{"gotor", "gotor", "goto", "uri"}));
    EXPECT_EQ(lv->topLevelItem(0)->text(3), QStringLiteral("target.pdf"));
    EXPECT_EQ(lv->topLevelItem(3)->text(3), QStringLiteral("http://example.org/"));
    // The working remote link and the link within the document share one colour; the missing
    // target differs in both colour and slant.
    EXPECT_EQ(lv->topLevelItem(0)->foreground(4).color(), lv->topLevelItem(2)->foreground(4).color());
    EXPECT_EQ(lv->topLevelItem(1)->foreground(4).color(), QColor(Qt::red));
    EXPECT_TRUE(lv->topLevelItem(1)->font(4).italic());
    EXPECT_FALSE(lv->topLevelItem(0)->font(4).italic());

    // The first click on the page column sorts descending.
    w.lvPDFLinksColumnClick(0);
    EXPECT_EQ(lv->topLevelItem(0)->text(0), QStringLiteral("5"));
    // A newly clicked text column starts ascending, and the second click turns it round: "goto"
    // comes before "gotor" and "uri", then "uri" is on top.
    w.lvPDFLinksColumnClick(2);
    EXPECT_EQ(lv->topLevelItem(0)->text(2), QStringLiteral("goto"));
    w.lvPDFLinksColumnClick(2);
    EXPECT_EQ(lv->topLevelItem(0)->text(2), QStringLiteral("uri"));

    // Nothing selected: nothing happens.
    lv->setCurrentItem(nullptr);
    w.lvPDFLinksDblClick();
    EXPECT_TRUE(followed.isEmpty());
    // A go-to-remote row whose target does not open keeps the window open.
    w.show();
    // Sorting has moved the rows, so the row is found by its text and not by its former index.
    for (int i = 0; i < 4; ++i)
        if (lv->topLevelItem(i)->text(3).endsWith(QLatin1String("missing.pdf")))
            lv->setCurrentItem(lv->topLevelItem(i));
    w.lvPDFLinksDblClick();
    ASSERT_EQ(followed.size(), 1);
    EXPECT_EQ(followed[0]->LinkData, QStringLiteral("missing.pdf:3"));
    EXPECT_TRUE(w.isVisible());
    // A go-to row jumps in the document and closes the window.
    for (int i = 0; i < 4; ++i)
        if (lv->topLevelItem(i)->text(2) == QLatin1String("goto"))
            lv->setCurrentItem(lv->topLevelItem(i));
    w.lvPDFLinksDblClick();
    // Counted from 0: the link led to the page with index 3, the fourth. This row needs no
    // handler, so followed is not involved.
    EXPECT_EQ(control.CurPage(), 3);
    EXPECT_FALSE(w.isVisible());
    // Closing the window also empties the list of links it had gathered.
    EXPECT_TRUE(w.LinksList.isEmpty());
}

TEST(PdfLinksWindow, OnlineHasNoStatusColumnAndEmptyDocumentTells)
{
    QTemporaryDir tmp;
    const QString path = tmp.path() + QStringLiteral("/plain.pdf");
    WriteTestPdf(path, MakeTestPdf({{QStringLiteral("No links")}}));
    TPdfControl control;
    ASSERT_TRUE(control.OpenFile(path));
    TFrmPDFLinks w;
    QStringList infos;
    w.ShowInformation = [&](const QString& t) { infos << t; };
    // Set before FormShow, which lays out the columns: four here instead of five, as the status
    // column is left out.
    w.Online = true;
    w.LeafUrl = path;
    w.GatherLinks(&control);
    w.FormShow();
    EXPECT_EQ(w.lvPDFLinks->columnCount(), 4);
    EXPECT_EQ(w.lvPDFLinks->topLevelItemCount(), 0);
    // The timer's handler is called directly, so the test needs no event loop. One message in
    // total must have come by now, telling that the document has no links.
    w.Timer1Timer();
    ASSERT_EQ(infos.size(), 1);
    EXPECT_TRUE(w.windowTitle().endsWith(path));
}

TEST(LinkTargets, RootsOfADocumentWithoutApplication)
{
    // For a document below a sequence folder such as 0003 the root is the folder above it, so
    // links to other sequences stay inside. Without such a folder it is the document's own folder.
    EXPECT_EQ(LinkRootsOfDocument(QStringLiteral("/s/app/0003/m2/x.pdf")), QStringList{QStringLiteral("/s/app")});
    EXPECT_EQ(LinkRootsOfDocument(QStringLiteral("/s/docs/x.pdf")), QStringList{QStringLiteral("/s/docs")});
    EXPECT_TRUE(LinkRootsOfDocument(QString()).isEmpty());
}
