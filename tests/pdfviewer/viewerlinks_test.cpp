// Following the links of a viewer's PDF in both modes, with a launcher
// double recording the viewers that would start and a desktop double.
#include "../pdfcontrol/testpdf.h"

#include "testsupport.h"

#include "core/online/portalhttp.h"
#include "pdfviewer/corvanepdfviewer.h"
#include "pdfviewer/handofffile.h"
#include "pdfviewer/pdfviewerlauncher.h"
#include "platform/pdfcontrol/pdfcontrol.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Closes every message box as a user would, keeping its text.
class TBoxCloser
{
public:
    // Boxes are caught only while this object lives and the event loop runs, first about 20 ms
    // after construction. It must therefore exist before the action that may raise a box, since a
    // modal box can hold up the caller until it is closed.
    TBoxCloser()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!box)
                return;
            const auto* text = box->findChild<QLabel*>(QStringLiteral("Message"));
            Texts << (text ? text->text() : QString());
            box->reject();
        });
        m_timer.start(20);
    }
    // One entry for each closed box, in order; an empty text stands for a dialog without a
    // "Message" label.
    QStringList Texts;

private:
    QTimer m_timer;
};

// One call to the launcher's start function, with the hand-off file already read back, so tests
// compare what the new viewer would receive.
struct TStarted
{
    QString Program;
    TOpenInNewWindowInfo Info;
    QString HandOffFolder;
};

// Creates missing parent folders and replaces an existing file. False means that the file could
// not be opened; a folder that could not be made shows up the same way.
bool WriteFile(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(bytes);
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    return true;
}

// Three pages make index 2, the highest used in the rows, a real page, and give the openings a
// count to check.
QByteArray ThreePages(const QList<TTestLink>& links = {})
{
    return MakeTestPdf({{QStringLiteral("one")}, {QStringLiteral("two")}, {QStringLiteral("three")}}, links);
}

// Lays out a small application: 0001/m1 with the open document, a letter and a script, 0001/m2
// with the link target, and a PDF one level above the application folder. The doubles record
// starts and desktop openings, so nothing is really launched.
class ViewerLinks : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString app;
    QList<TStarted> started;
    QStringList desktop;

    void SetUp() override
    {
        app = dir.filePath(QStringLiteral("app"));
        // Both links lie on the first page. /D [1 /Fit] counts pages from zero: the control
        // reports it as page 2, and the hand-off carries index 1 again.
        const QList<TTestLink> links = {
            {0, "/A << /S /GoToR /F (../m2/x.pdf) /D [1 /Fit] >>"},
            {0, "/A << /S /Launch /F (run.sh) >>"},
        };
        ASSERT_TRUE(WriteFile(app + QStringLiteral("/0001/m1/open.pdf"), ThreePages(links)));
        ASSERT_TRUE(WriteFile(app + QStringLiteral("/0001/m2/x.pdf"), ThreePages()));
        ASSERT_TRUE(WriteFile(app + QStringLiteral("/0001/m1/letter.docx"), QByteArray("PK\x03\x04 document", 13)));
        ASSERT_TRUE(WriteFile(app + QStringLiteral("/0001/m1/run.sh"), "#!/bin/sh\necho run\n", true));
        // A valid PDF that exists, so a refusal can only be due to its place.
        ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("outside.pdf")), ThreePages()));
        // The hand-off file is read inside the call, while it is sure to be there. Setting a pid
        // and returning true makes the launcher take the start as successful.
        TPdfViewerLauncher::SetStartProgram([this](const QString& program, const QStringList& args, qint64* pid) {
            TStarted s;
            s.Program = program;
            s.HandOffFolder = QFileInfo(args.value(0)).absolutePath();
            ReadHandOffFile(args.value(0), s.Info);
            started << s;
            *pid = 4242;
            return true;
        });
        TCorvanePDFViewer::SetOpenOnDesktop([this](const QString& target) {
            desktop << target;
            return true;
        });
    }
    // The hooks are static and two of them capture this fixture; left in place they would point to
    // a destroyed object in the next test. The downloader is cleared because ServerMode installs
    // the program's services.
    void TearDown() override
    {
        TPdfViewerLauncher::SetStartProgram(nullptr);
        TCorvanePDFViewer::SetOpenOnDesktop(nullptr);
        TCorvanePDFViewer::SetDownloadFileByUrl(nullptr);
    }
    // Takes what the program gets on its command line, a PDF path or a hand-off file. A timeout is
    // only recorded, so callers assert the page count before they use the document.
    std::unique_ptr<TCorvanePDFViewer> Open(const QString& argument)
    {
        auto v = std::make_unique<TCorvanePDFViewer>(QStringList{argument});
        // Keeps the hand-off files of desktop mode inside the temporary folder. Server mode writes
        // them into its cache folder instead.
        v->Launcher().SetDesktopHandOffFolder(dir.filePath(QStringLiteral("data")));
        QSignalSpy done(v.get(), &TCorvanePDFViewer::OpeningDone);
        v->show();
        EXPECT_TRUE(done.wait(5000));
        return v;
    }
};

// What one link event did.
struct TRow
{
    const char* type; // "gotor", "gotoe", "launch", "uri"; "R"/"E": the go-to actions
    QString data;
    QString destination; // the actions' destination text
    // expected: a viewer for this path or URL part (empty: none), a desktop open, a message part
    QString viewer;
    // Zero-based index in the hand-off, compared only when viewer is set; elsewhere the 0 is a
    // filler.
    int page;
    QString desktopPart;
    QString message;
    // Compared only for rows raised through HyperLink, because the go-to actions have no cancel
    // flag.
    bool cancelled;
};

// Raises the control's signals directly, so a row needs no matching link in a PDF. started and
// desktop are the fixture's lists, filled by the doubles during the emit. A failed ASSERT ends the
// whole run of rows, not just the current one.
void RunRows(TCorvanePDFViewer& v, const QList<TRow>& rows, QList<TStarted>& started, QStringList& desktop)
{
    for (const TRow& row : rows) {
        SCOPED_TRACE(std::string(row.type) + " " + row.data.toStdString());
        started.clear();
        desktop.clear();
        // No row's data yields 7. A row that expects 7 thus proves that the page was left alone,
        // and any other expected index that it was set.
        v.jumpToPageIndex = 7;
        TBoxCloser closer;
        bool cancel = false;
        const QString type = QString::fromLatin1(row.type);
        if (type == QLatin1String("R"))
            emit v.PdfControl()->DoGoToRAction(row.data, row.destination);
        else if (type == QLatin1String("E"))
            emit v.PdfControl()->DoGoToEAction(row.data, row.destination);
        else
            emit v.PdfControl()->HyperLink(v.PdfControl(), type, row.data, TPdfLinkInfo(), &cancel);
        // Longer than the closer's 20 ms tick, so queued work and a box that is still open are
        // dealt with before the checks.
        QTest::qWait(30);
        if (type != QLatin1String("R") && type != QLatin1String("E"))
            EXPECT_EQ(cancel, row.cancelled);
        if (row.viewer.isEmpty()) {
            EXPECT_TRUE(started.isEmpty()) << started.value(0).Info.RelativePath.toStdString();
        } else {
            ASSERT_EQ(started.size(), 1);
            // Only the end is compared, since the temporary folder and the portal's port change
            // from run to run.
            EXPECT_TRUE(started[0].Info.RelativePath.endsWith(row.viewer)) << started[0].Info.RelativePath.toStdString();
            EXPECT_EQ(started[0].Info.JumpToPdfPageIndex, row.page);
            EXPECT_EQ(QFileInfo(started[0].Program).fileName(), QStringLiteral("CorvanePDFViewer"));
        }
        if (row.desktopPart.isEmpty()) {
            EXPECT_TRUE(desktop.isEmpty()) << desktop.join(QLatin1Char(' ')).toStdString();
        } else {
            ASSERT_EQ(desktop.size(), 1);
            EXPECT_TRUE(desktop[0].endsWith(row.desktopPart)) << desktop[0].toStdString();
        }
        if (row.message.isEmpty()) {
            EXPECT_TRUE(closer.Texts.isEmpty()) << closer.Texts.join(QLatin1Char('|')).toStdString();
        } else {
            ASSERT_EQ(closer.Texts.size(), 1);
            EXPECT_TRUE(closer.Texts[0].contains(row.message)) << closer.Texts[0].toStdString();
        }
    }
}

// Parts of the refusal messages. Each names a different reason, so a row also checks which rule
// refused the link, not merely that something did.
const QString Outside = QStringLiteral("leads outside the application");
const QString Launch = QStringLiteral("would launch a file");
const QString Program = QStringLiteral("names a program");
const QString Foreign = QStringLiteral("not the portal's");
// Ends in a space because the rows append the path that the viewer tried.
const QString NotFound = QStringLiteral("File not found or access denied when tried to open ");

} // namespace

// Relative links start from the folder of the open document: from app/0001/m1, "../m2/x.pdf:3"
// gives app/0001/m2/x.pdf at index 2, while "../../../outside.pdf" leaves app and is refused
// although the file exists.
TEST_F(ViewerLinks, DesktopMode)
{
    auto v = Open(app + QStringLiteral("/0001/m1/open.pdf"));
    ASSERT_EQ(v->PdfControl()->PageCount(), 3);
    EXPECT_EQ(v->RelativeSequence, QStringLiteral("0001"));
    // Ends in a slash, and "/etc/passwd" brings another; the expected message has both, so the
    // text is joined without tidying. Backslashes, as in the C: row, do become slashes.
    const QString m1 = app + QStringLiteral("/0001/m1/");
    // The destination text of "R" and "E" is already zero-based: "1" gives index 1, whereas ":1"
    // in a "gotor" gives 0.
    const QList<TRow> rows = {
        // the ":n" page is one-based, the hand-off's zero-based
        {"gotor", QStringLiteral("../m2/x.pdf:3"), {}, QStringLiteral("/app/0001/m2/x.pdf"), 2, {}, {}, true},
        {"gotor", QStringLiteral("letter.docx:1"), {}, {}, 0, QStringLiteral("/0001/m1/letter.docx"), {}, true},
        {"gotor", QStringLiteral("run.sh:1"), {}, {}, 0, {}, Program, true},
        {"gotor", QStringLiteral("../../../outside.pdf:1"), {}, {}, 0, {}, Outside, true},
        // not dot-relative: joined to the open folder, then missing
        {"gotor", QStringLiteral("/etc/passwd:1"), {}, {}, 0, {}, NotFound + m1 + QStringLiteral("/etc/passwd !"), true},
        {"gotor", QStringLiteral("C:\\docs\\a.pdf:3"), {}, {}, 0, {}, NotFound + m1 + QStringLiteral("C:/docs/a.pdf !"),
         true},
        {"gotoe", QStringLiteral("http://h/x.pdf"), {}, {}, 0, {}, NotFound + QStringLiteral("\r\nhttp://h/x.pdf"), true},
        {"E", app + QStringLiteral("/0001/m2/x.pdf"), QStringLiteral("1"), QStringLiteral("/0001/m2/x.pdf"), 1, {}, {},
         false},
        {"R", QStringLiteral("../m2/x.pdf"), QStringLiteral("0"), QStringLiteral("/0001/m2/x.pdf"), 0, {}, {}, false},
        // a launch opens only a PDF of the application, keeping the page of the last go-to
        {"launch", QStringLiteral("../m2/x.pdf"), {}, QStringLiteral("/0001/m2/x.pdf"), 7, {}, {}, true},
        {"launch", QStringLiteral("run.sh"), {}, {}, 0, {}, Launch, true},
        {"launch", QStringLiteral("letter.docx"), {}, {}, 0, {}, Launch, true},
        {"launch", dir.filePath(QStringLiteral("outside.pdf")), {}, {}, 0, {}, Launch, true},
        {"launch", QStringLiteral("../../../outside.pdf"), {}, {}, 0, {}, Launch, true},
        // web and in-document links stay the control's
        {"uri", QStringLiteral("https://example.org/"), {}, {}, 0, {}, {}, false},
    };
    RunRows(*v, rows, started, desktop);

    // The desktop hand-off: into the data folder, desktop mode.
    started.clear();
    // RunRows leaves a page behind; -1 clears it, so this hand-off asks for none.
    v->jumpToPageIndex = -1;
    ASSERT_TRUE(v->OpenPDFInNewWindow(app + QStringLiteral("/0001/m2/x.pdf")));
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0].HandOffFolder, dir.filePath(QStringLiteral("data")));
    EXPECT_FALSE(started[0].Info.IsHandshake);
    EXPECT_TRUE(started[0].Info.CallbackUrl.isEmpty());
    EXPECT_EQ(started[0].Info.JumpToPdfPageIndex, -1);
}

// The links of the PDF itself, clicked: the control raises "gotor" with its
// file and one-based page, and runs no launch action.
TEST_F(ViewerLinks, ClickedLinksOfThePdf)
{
    auto v = Open(app + QStringLiteral("/0001/m1/open.pdf"));
    const QList<TPdfLinkInfo> links = v->PdfControl()->GetPageLinks(0);
    ASSERT_EQ(links.size(), 2);
    TBoxCloser closer;
    // The checks come after both clicks and count totals, so the order in which the control lists
    // the links does not matter.
    for (const TPdfLinkInfo& l : links)
        v->PdfControl()->ClickLink(l);
    QTest::qWait(30);
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0].Info.RelativePath, app + QStringLiteral("/0001/m2/x.pdf"));
    EXPECT_EQ(started[0].Info.JumpToPdfPageIndex, 1);
    // The single box belongs to the launch link; the go-to link started its viewer without one.
    ASSERT_EQ(closer.Texts.size(), 1);
    EXPECT_TRUE(closer.Texts[0].contains(Launch));
    EXPECT_TRUE(desktop.isEmpty());
}

TEST_F(ViewerLinks, ServerMode)
{
    QFile f(app + QStringLiteral("/0001/m1/open.pdf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    TTestPortal portal;
    // Every request gets the same PDF, so the rows are judged by the address handed on, not by
    // what it would deliver.
    portal.SetHandler([bytes](const TPortalRequest&) {
        TPortalReply reply;
        reply.Body = bytes;
        return reply;
    });
    // Must come before Open, because the viewer fetches its document while opening.
    TCorvanePDFViewer::InstallProgramServices();
    const QString servlet = portal.Url(QStringLiteral("/corvane/getDocumentServlet?"));
    TOpenInNewWindowInfo info;
    info.IsHandshake = true;
    // The path value ends in an encoded sequence folder, %2F0001. Filling the template cuts it
    // off, which is why the expected addresses below start with path=APP.
    info.CallbackUrl = servlet + QStringLiteral("path=APP%2F0001||relativepath={1}");
    info.ParamList = {QStringLiteral("relativepath")};
    info.CachedPath = dir.filePath(QStringLiteral("cache/APP"));
    info.RelativePath = servlet + QStringLiteral("path=APP||relativepath=0001/m1/open.pdf");
    auto v = Open(WriteHandOffFile(dir.filePath(QStringLiteral("handoff")), info));
    ASSERT_EQ(v->PdfControl()->PageCount(), 3);
    // Taken from the relativepath value of the URL, as desktop mode takes it from the folder.
    EXPECT_EQ(v->RelativeSequence, QStringLiteral("0001"));

    const QString filled = QStringLiteral("path=APP||relativepath=");
    // Addresses for a viewer stay unencoded, as in "x y(1).pdf"; the one for the browser has its
    // space turned into "+". A "gotoe" without a page sets -1 instead of keeping the 7. From
    // 0001/m1 two ".." reach the application's root, so the third leads outside.
    const QList<TRow> rows = {
        {"gotor", QStringLiteral("../m2/x.pdf:3"), {}, filled + QStringLiteral("0001/m2/x.pdf"), 2, {}, {}, true},
        {"gotor", QStringLiteral("x y(1).pdf:1"), {}, filled + QStringLiteral("0001/m1/x y(1).pdf"), 0, {}, {}, true},
        // another document: the browser gets the portal's address, encoded once
        {"gotor", QStringLiteral("letter .docx:1"), {}, {}, 0, filled + QStringLiteral("0001/m1/letter+.docx"), {}, true},
        {"gotor", QStringLiteral("../../../etc/x.pdf:1"), {}, {}, 0, {}, Outside, true},
        {"gotoe", QStringLiteral("http://evil.example/0001/m1/x.pdf"), {}, {}, 0, {}, Foreign, true},
        {"gotoe", portal.Url(QStringLiteral("/corvane/getDocumentServlet?relativepath=0002/m1/z.pdf")), {},
         QStringLiteral("relativepath=0002/m1/z.pdf"), -1, {}, {}, true},
        {"R", QStringLiteral("../m2/x.pdf"), QStringLiteral("2"), filled + QStringLiteral("0001/m2/x.pdf"), 2, {}, {},
         false},
        // every launch is refused in server mode
        {"launch", QStringLiteral("../m2/x.pdf"), {}, {}, 0, {}, Launch, true},
        {"launch", QStringLiteral("a.htm"), {}, {}, 0, {}, Launch, true},
    };
    RunRows(*v, rows, started, desktop);

    // The server hand-off: into the cache folder with the mode and template.
    started.clear();
    // Given with backslashes, handed on with slashes.
    ASSERT_TRUE(v->OpenPDFInNewWindow(servlet + filled + QStringLiteral("0001\\m2\\x.pdf")));
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0].HandOffFolder, dir.filePath(QStringLiteral("cache/APP")));
    EXPECT_TRUE(started[0].Info.IsHandshake);
    // The template is passed on unfilled, so the next viewer can resolve its own links.
    EXPECT_EQ(started[0].Info.CallbackUrl, info.CallbackUrl);
    EXPECT_EQ(started[0].Info.ParamList, info.ParamList);
    EXPECT_EQ(started[0].Info.RelativePath, servlet + filled + QStringLiteral("0001/m2/x.pdf"));
}
