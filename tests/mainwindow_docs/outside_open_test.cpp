// Documents outside the main window: the archive, XML/HTML and other routes
// of Open in New Window, the folder view's Open and Open with, the web
// browser and default reader items with a page request, the study-archive
// wait, and the links of the sample application followed from a tab.
#include "testsupport.h"
#include "testzip.h"
#include "../pdfcontrol/testpdf.h"
#include "../mainwindow/mainwindow_fixture.h"

#include "core/model/configitem.h"
#include "core/online/cacheconfig.h"
#include "core/online/handshake.h"
#include "mainwindow/dialogs/openwith.h"
#include "mainwindow/documents/contentpagecontrol.h"
#include "mainwindow/documents/framedocs.h"
#include "platform/browser/browserview.h"
#include "mainwindow/documents/framepdf.h"
#include "mainwindow/documents/openfile.h"
#include "mainwindow/downloadstf.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/tocpopup.h"
#include "parsing/dmparse.h"
#include "pdfviewer/pdfviewerlauncher.h"
#include "platform/pdfcontrol/pdfcontrol.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "platform/virtualtree/virtualstringtreeview.h"

#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

// Checks where documents go when they leave the main window, without starting real programs. Hooks
// installed by the fixture replace the desktop start, the lookup of a registered program and the
// application chooser, and record what they receive in Started and Chosen; messages land in
// Messages and are answered by Answer. Tests set these switches, trigger a menu item, a link or
// OpenFileInNewWindow, and compare the records. The sample-link tests work on a copy of the
// application made by CopyTree, which rebuilds the relative folders so that links between
// sequences still resolve.
void CopyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        const QString target = to + f.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(f, target);
    }
}

// A recorded start is the program and its arguments joined by a bar. An empty program means that
// the desktop picks its own, so opening /a/b.xml that way is recorded as "|/a/b.xml", while a
// chosen application gives "/usr/bin/chosen|--new|/a/b.xml".
class OutsideOpenTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The hooks outlive the fixture and capture this, so TearDown has to clear them. A start
        // is recorded before its result is returned, which is why failed starts appear in Started
        // too.
        DesktopStartHook() = [this](const QString& program, const QStringList& args) {
            Started.append(program + u'|' + args.join(u'|'));
            return OpenSucceeds;
        };
        // The extension is lowered before the lookup, so entries of WithProgram must be in lower
        // case; "XLSX" is found as "xlsx".
        DesktopHasProgramHook() = [this](const QString& ext) { return WithProgram.contains(ext.toLower()); };
        // An empty command stands for a cancelled choice. Otherwise the file is passed as an
        // argument of its own.
        OpenWithChooserHook() = [this](const QString& file) {
            Chosen.append(file);
            return ChooseNothing ? TShellCommand{} : TShellCommand{QStringLiteral("/usr/bin/chosen"), {QStringLiteral("--new"), file}};
        };
        // The blank in the folder name puts a space into the paths File returns, so a path split
        // at spaces would show up in the records.
        root = dir.path() + QStringLiteral("/app folder");
        QDir().mkpath(root + QStringLiteral("/0000/m1"));
        frm = std::make_unique<TFrmMain>(QStringList{});
        frm->resize(1200, 800);
    }
    void TearDown() override
    {
        // The window is destroyed while the hooks are still in place, so nothing it does on
        // closing can reach the real desktop through them.
        frm.reset();
        DesktopStartHook() = {};
        DesktopHasProgramHook() = {};
        OpenWithChooserHook() = {};
        MainWindowTest::TearDown();
    }
    // Writes a small file into the m1 folder made by SetUp and returns its path. The local QFile
    // closes on return, so the bytes are on disk before the caller uses them.
    QString File(const QString& name, const QByteArray& bytes = "x")
    {
        const QString path = root + QStringLiteral("/0000/m1/") + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }
    // A file node of the folder view, focused.
    void FocusFolderFile(const QString& path)
    {
        // The node stores a raw pointer to the file info, which fileInfos keeps alive. Focus is
        // set last because the menu items act on the focused node.
        TVirtualStringTree* tree = frm->VSTFolder->Tree();
        const PVirtualNode n = tree->AddChild(nullptr);
        auto* r = tree->GetNodeData<TItemNodeInfo>(n);
        r->NodeType = ntPhysicsFile;
        fileInfos.push_back(std::make_unique<TPhysicsFileInfo>());
        fileInfos.back()->LongFileName = path;
        fileInfos.back()->FileName = QFileInfo(path).fileName();
        r->PhysicsFileInfo = fileInfos.back().get();
        tree->SetFocusedNode(n);
    }
    // Opens a file in a tab; its PDF control when it is a PDF.
    TPdfControl* Show(const QString& path)
    {
        fileInfos.push_back(std::make_unique<TPhysicsFileInfo>());
        fileInfos.back()->LongFileName = path;
        fileInfos.back()->FileName = QFileInfo(path).fileName();
        recs.push_back(std::make_unique<TItemNodeInfo>());
        recs.back()->NodeType = ntPhysicsFile;
        recs.back()->PhysicsFileInfo = fileInfos.back().get();
        frm->OpenDocFile(recs.back().get(), true);
        if (!WaitForPdfTabs(frm.get()))
            return nullptr;
        // The cast gives null when the tab's opener is not a PDF opener. A null result therefore
        // means either that waiting failed or that the document, an HTML page for instance, is
        // open but has no PDF control.
        auto* op = qobject_cast<TOpenPDFFile*>(frm->OpenerOfTab(frm->pcContent->ActivePageIndex()));
        return op && op->AFramePDF ? op->AFramePDF->FoxitPDFSDK1 : nullptr;
    }
    // Finds the action by its object name and fires it as a click would. A failed ASSERT leaves
    // this helper but not the calling test.
    void Trigger(QMenu* menu, const char* item)
    {
        QAction* a = menu ? menu->findChild<QAction*>(QString::fromLatin1(item)) : nullptr;
        ASSERT_NE(a, nullptr) << item;
        a->trigger();
    }

    // Declared first and so destroyed last: the files stay on disk until the window is gone.
    QTemporaryDir dir;
    QString root;
    QStringList Started;
    QStringList Chosen;
    QStringList WithProgram;
    // The hooks read these switches when they are called, so a test can change them between two
    // steps.
    bool OpenSucceeds = true;
    bool ChooseNothing = false;
    std::vector<std::unique_ptr<TPhysicsFileInfo>> fileInfos;
    std::vector<std::unique_ptr<TItemNodeInfo>> recs;
    std::unique_ptr<TFrmMain> frm;
};

} // namespace

TEST_F(OutsideOpenTest, NewWindowRoutesByKind)
{
    const QString xml = File(QStringLiteral("a b.xml"), "<a/>");
    const QString html = File(QStringLiteral("page.html"), "<p>x</p>");
    const QString docx = File(QStringLiteral("letter.docx"));
    const QString xlsx = File(QStringLiteral("table.XLSX"));
    const QString xpt = File(QStringLiteral("data.xpt"));
    const QString txt = File(QStringLiteral("notes.txt"));
    struct Case
    {
        QString file;
        QStringList programs; // extensions with a desktop program
        bool openSucceeds;
        QStringList started;  // what reaches the desktop, in order
        QString message;      // the message shown, empty none
        bool chooser;
    };
    // Expected messages are fetched by key, as the program's own texts, so the comparison does not
    // depend on the wording.
    const QString docxMsg = TocPopupText(QStringLiteral("msg.mainunit.file.open.docx"));
    const QString xlsxMsg = TocPopupText(QStringLiteral("msg.mainunit.file.open.xlsx"));
    const QString xptMsg = TocPopupText(QStringLiteral("msg.mainunit.file.open.xpt"));
    const QString chosen = QStringLiteral("/usr/bin/chosen|--new|");
    // XML and HTML fall back to the chooser, docx and xlsx to a message. For xpt a message appears
    // when no program is registered, but not when the registered one fails to start. In the third
    // row the desktop start is recorded, fails, and the chooser's command follows it, so Started
    // holds two entries.
    const Case cases[] = {
        {xml, {QStringLiteral("xml")}, true, {u'|' + xml}, {}, false},
        {xml, {}, true, {chosen + xml}, {}, true}, // the path whole, one argument
        {xml, {QStringLiteral("xml")}, false, {u'|' + xml, chosen + xml}, {}, true}, // the program does not start
        {html, {}, true, {chosen + html}, {}, true},
        {docx, {QStringLiteral("docx")}, true, {u'|' + docx}, {}, false},
        {docx, {}, true, {}, docxMsg, false},
        {docx, {QStringLiteral("docx")}, false, {u'|' + docx}, docxMsg, false}, // the program fails
        {xlsx, {}, true, {}, xlsxMsg, false},
        {xpt, {}, true, {}, xptMsg, false},
        {xpt, {QStringLiteral("xpt")}, false, {u'|' + xpt}, {}, false}, // registered: no message
        {txt, {QStringLiteral("txt")}, true, {u'|' + txt}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString() + " " + c.programs.join(u',').toStdString());
        // The records are shared by the rows and would otherwise add up.
        Started.clear();
        Messages.clear();
        Chosen.clear();
        WithProgram = c.programs;
        OpenSucceeds = c.openSucceeds;
        OpenFileInNewWindow(*frm, c.file, QString());
        EXPECT_EQ(Started, c.started);
        // value(0) gives an empty string when no message was shown, so one comparison covers rows
        // with and without a message.
        EXPECT_EQ(Messages.value(0), c.message);
        EXPECT_EQ(Chosen.size(), c.chooser ? 1 : 0);
        EXPECT_EQ(frm->pcContent->count(), 0);
    }
    // Set explicitly, so that the steps below do not depend on which row came last.
    OpenSucceeds = true;
    // Without a desktop program another kind goes to the web browser.
    Started.clear();
    WithProgram.clear();
    OpenFileInNewWindow(*frm, txt, QString());
    ASSERT_EQ(Started.size(), 1);
    // The browser command differs between machines, so just its last argument, the whole path, is
    // compared.
    EXPECT_TRUE(Started[0].endsWith(u'|' + txt)) << Started[0].toStdString();
    // A cancelled choice starts nothing.
    Started.clear();
    ChooseNothing = true;
    OpenFileInNewWindow(*frm, xml, QString());
    EXPECT_TRUE(Started.isEmpty());
}

// The archive's Pim.xml names a stylesheet, and what reaches the browser is the HTML made from
// both. The heading with the package name shows that the transformation ran, and not merely that a
// file was copied.
TEST_F(OutsideOpenTest, PackageOpensItsPageInTheBrowser)
{
    const QByteArray xsl = "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                           "<xsl:template match=\"/\"><html><body><h1><xsl:value-of select=\"/pim/name\"/></h1>"
                           "</body></html></xsl:template></xsl:stylesheet>";
    const QByteArray pim = "<?xml version=\"1.0\"?><?xml-stylesheet type=\"text/xsl\" href=\"pim.xsl\"?>"
                           "<pim><name>Veltrazol package</name></pim>";
    const QString zip = File(QStringLiteral("pi.zip"), MakeZipArchive({{QStringLiteral("Pim.xml"), pim}, {QStringLiteral("pim.xsl"), xsl}}));
    OpenFileInNewWindow(*frm, zip, QString());
    ASSERT_EQ(Started.size(), 1);
    // The last part of the record is the page, whatever browser command stands before it.
    const QString page = Started[0].section(u'|', -1);
    EXPECT_TRUE(page.startsWith(GetPimsFolder())) << page.toStdString();
    EXPECT_TRUE(page.endsWith(QLatin1String("/Pim.html"))) << page.toStdString();
    EXPECT_TRUE(ReadText(page).contains(QLatin1String("<h1>Veltrazol package</h1>"))) << ReadText(page).toStdString();
    EXPECT_TRUE(QFileInfo::exists(zip)); // a local archive stays
    EXPECT_TRUE(Messages.isEmpty());

    // An archive without "Pim.xml": told, nothing opened, no folder left.
    Started.clear();
    // The first half left its folder behind. It is removed here so that the last check speaks for
    // the second archive alone.
    QDir(GetPimsFolder()).removeRecursively();
    const QString other = File(QStringLiteral("other.zip"), MakeZipArchive({{QStringLiteral("readme.txt"), QByteArray("x")}}));
    OpenFileInNewWindow(*frm, other, QString());
    EXPECT_TRUE(Started.isEmpty());
    EXPECT_EQ(Messages.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(GetPimsFolder()));
}

TEST_F(OutsideOpenTest, FolderViewOpenAndOpenWith)
{
    const QString xml = File(QStringLiteral("study file.xml"), "<a/>");
    FocusFolderFile(xml);
    // With a program: the desktop opens it; never a tab.
    WithProgram = {QStringLiteral("xml")};
    Trigger(frm->pmFV, "miFVOpen");
    // Exactly one entry with an empty program: the desktop was asked once and the path arrived
    // whole.
    EXPECT_EQ(Started, QStringList{u'|' + xml});
    EXPECT_TRUE(Chosen.isEmpty());
    // Without one: the choice; Open with always asks.
    Started.clear();
    WithProgram.clear();
    Trigger(frm->pmFV, "miFVOpen");
    Trigger(frm->pmFV, "miFVOpenWith");
    // One entry comes from Open, which found no program, and one from Open with, which asks in
    // either case.
    EXPECT_EQ(Chosen, (QStringList{xml, xml}));
    ASSERT_EQ(Started.size(), 2);
    EXPECT_EQ(Started[1], QStringLiteral("/usr/bin/chosen|--new|") + xml);
    // The double-click is Open.
    Started.clear();
    WithProgram = {QStringLiteral("xml")};
    TVirtualStringTree* tree = frm->VSTFolder->Tree();
    ASSERT_TRUE(tree->OnDblClick);
    // The handler is called directly with its tree, so no mouse event or visible window is needed.
    tree->OnDblClick(tree);
    EXPECT_EQ(Started, QStringList{u'|' + xml});
    EXPECT_EQ(frm->pcContent->count(), 0);

    // A program is refused by both, with its message.
    const QString script = File(QStringLiteral("run.sh"), "#!/bin/sh\necho ran\n");
    // The script has both a program's suffix and the executable bit; the test does not tell which
    // of the two leads to the refusal.
    QFile(script).setPermissions(QFile(script).permissions() | QFileDevice::ExeOwner);
    FocusFolderFile(script);
    Started.clear();
    Chosen.clear();
    Messages.clear();
    Trigger(frm->pmFV, "miFVOpen");
    Trigger(frm->pmFV, "miFVOpenWith");
    EXPECT_TRUE(Started.isEmpty());
    EXPECT_TRUE(Chosen.isEmpty());
    // One message for each of the two commands, and neither the desktop nor the chooser was
    // reached.
    EXPECT_EQ(Messages.size(), 2);
}

TEST_F(OutsideOpenTest, WebBrowserItemsAndReaderPageRequest)
{
    // A desktop whose PDF reader takes a page option.
    QTemporaryDir xdg;
    // Saves the four variables and restores them in its destructor, so they come back even when an
    // ASSERT leaves the test early.
    struct TEnv
    {
        const char* vars[4] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP"};
        QList<QByteArray> saved;
        TEnv()
        {
            for (const char* v : vars)
                saved.append(qgetenv(v));
        }
        ~TEnv()
        {
            // qgetenv returns a null array for a variable that was not set, as opposed to an empty
            // one. Such a variable must be unset again, not set to an empty string.
            for (int i = 0; i < 4; ++i)
                saved[i].isNull() ? qunsetenv(vars[i]) : qputenv(vars[i], saved[i]);
        }
    } env;
    // Pointing configuration and data at a temporary folder keeps the reader chosen by the user
    // running the test out of the lookup.
    qputenv("XDG_CONFIG_HOME", xdg.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", xdg.filePath("data").toUtf8());
    qputenv("XDG_DATA_DIRS", QByteArray("/usr/share"));
    qputenv("XDG_CURRENT_DESKTOP", "");
    // The lookup takes two steps: this list names the desktop entry for PDF, and the entry's Exec
    // line names the program.
    WriteText(xdg.filePath("config/mimeapps.list"),
              QStringLiteral("[Default Applications]\napplication/pdf=test-okular.desktop;\n"));
    WriteText(xdg.filePath("data/applications/test-okular.desktop"),
              QStringLiteral("[Desktop Entry]\nType=Application\nName=Okular\nExec=/opt/kde/bin/okular %U\n"));

    // Three pages make the zero-based index 2 a valid page request.
    QList<QStringList> pages{{QStringLiteral("One")}, {QStringLiteral("Two")}, {QStringLiteral("Three")}};
    const QString pdf = root + QStringLiteral("/0000/m1/cover letter.pdf");
    WriteTestPdf(pdf, MakeTestPdf(pages));
    ASSERT_NE(Show(pdf), nullptr);
    ASSERT_EQ(frm->pcContent->count(), 1);

    // The default reader of the content-tab menu at the pending page, then without it.
    frm->jumpToPDFPageIndex = 2;
    // The pending index counts from zero and the reader's option from one, so index 2 becomes
    // "--page 3". The request is used up by the first start and falls back to -1, so the second
    // start opens the document plainly.
    Trigger(frm->pmPageContent, "mniOpenInDefaultPDFReader5");
    EXPECT_EQ(frm->jumpToPDFPageIndex, -1);
    Trigger(frm->pmPageContent, "mniOpenInDefaultPDFReader5");
    ASSERT_EQ(Started.size(), 2);
    EXPECT_EQ(Started[0], QStringLiteral("/opt/kde/bin/okular|--page|3|") + pdf);
    EXPECT_EQ(Started[1], u'|' + pdf);

    // A reader without a known page option opens the document at its start; the request goes.
    WriteText(xdg.filePath("data/applications/test-okular.desktop"),
              QStringLiteral("[Desktop Entry]\nType=Application\nName=Reader\nExec=/opt/x/bin/reader %f\n"));
    Started.clear();
    frm->jumpToPDFPageIndex = 1;
    Trigger(frm->pmPageContent, "mniOpenInDefaultPDFReader5");
    // An unknown reader is left to the desktop, recorded with an empty program. The page request
    // must be dropped all the same, or it would take effect on a later document.
    EXPECT_EQ(Started, QStringList{u'|' + pdf});
    EXPECT_EQ(frm->jumpToPDFPageIndex, -1);

    // The web browser item of the same menu.
    Started.clear();
    Trigger(frm->pmPageContent, "mniOpenInIEBrowser5");
    ASSERT_EQ(Started.size(), 1);
    EXPECT_TRUE(Started[0].endsWith(u'|' + pdf)) << Started[0].toStdString();
}

// Leaves of this application point at files without an extension. Before such a document goes
// outside, a copy with ".pdf" must be written, and that copy is what the reader gets.
TEST_F(OutsideOpenTest, EAEUDocumentsAreWrittenBeforeTheyGoOutside)
{
    QTemporaryDir xdg;
    const char* vars[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME"};
    QList<QByteArray> saved;
    for (const char* v : vars)
        saved.append(qgetenv(v));
    qputenv("XDG_CONFIG_HOME", xdg.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", xdg.filePath("data").toUtf8());
    WriteText(xdg.filePath("config/mimeapps.list"),
              QStringLiteral("[Default Applications]\napplication/pdf=test-reader.desktop;\n"));
    WriteText(xdg.filePath("data/applications/test-reader.desktop"),
              QStringLiteral("[Desktop Entry]\nType=Application\nName=Reader\nExec=/opt/x/bin/reader %f\n"));

    const QString app = dir.path() + QStringLiteral("/eaeu");
    for (const QString rel : {QStringLiteral("2021/seq1.xml"), QStringLiteral("2022/seq2.xml")}) {
        QDir().mkpath(QFileInfo(app + u'/' + rel).absolutePath());
        // Working on a copy keeps the written PDFs out of the test data.
        ASSERT_TRUE(QFile::copy(QStringLiteral(CORVANE_TEST_DATA "/eaeu/app/") + rel, app + u'/' + rel));
    }
    frm->OpenApp(app);
    TVirtualStringTree* tree = frm->VSTeCTDTOC->Tree();
    ASSERT_NE(tree->GetFirst(), nullptr) << Messages.join(u'|').toStdString();
    frm->pcLeft->setCurrentWidget(frm->tsTOC);
    tree->FullExpand(nullptr);
    // The cover letter: its name has no extension until it is written.
    PVirtualNode cover = nullptr;
    // Walks the expanded tree and stops at the first leaf whose document id is D3.
    for (PVirtualNode n = tree->GetFirst(); n && !cover; n = tree->GetNext(n)) {
        const auto* r = tree->GetNodeData<TItemNodeInfo>(n);
        if (r && r->NodeType == ntLeaf && r->LeafInfo && r->LeafInfo->EAEU().DocId == QLatin1String("D3"))
            cover = n;
    }
    ASSERT_NE(cover, nullptr);
    const TLeafInfo* leaf = tree->GetNodeData<TItemNodeInfo>(cover)->LeafInfo;
    // The written file lies beside the original and adds just the extension to its name.
    const QString written = leaf->OriginalURL + QStringLiteral(".pdf");
    QFile::remove(written);
    tree->SetFocusedNode(cover);
    for (const char* item : {"miOpenFile", "mniOpenInDefaultPDFReader1"}) {
        SCOPED_TRACE(item);
        Started.clear();
        Messages.clear();
        // Removed before each menu item, so that the file found afterwards was written by this
        // item and not by the previous one.
        QFile::remove(written);
        Trigger(frm->pmTOCPopup, item);
        EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'|').toStdString();
        ASSERT_EQ(Started.size(), 1);
        // The desktop's reader, or the viewer program with a hand-off file naming it.
        const QStringList started = Started[0].split(u'|');
        // In both routes the first argument is what counts: for the viewer program it is a
        // hand-off file whose text names the document, for the desktop it is the document itself.
        if (started.first() == TPdfViewerLauncher::ViewerProgram())
            EXPECT_TRUE(ReadText(started.value(1)).contains(written)) << started.value(1).toStdString();
        else
            EXPECT_EQ(started.value(1), written) << Started[0].toStdString();
        EXPECT_TRUE(QFileInfo(written).isFile());
        // The leaf must still carry its original address: writing the copy does not redirect the
        // node to it.
        EXPECT_EQ(leaf->url, leaf->OriginalURL);
    }
    for (int i = 0; i < 2; ++i)
        saved[i].isNull() ? qunsetenv(vars[i]) : qputenv(vars[i], saved[i]);
}

// WaitForStudyArchive blocks its caller but keeps handling events, otherwise the timer below could
// not fire and the wait would not end. The timer plays the finished download.
TEST_F(OutsideOpenTest, StudyFileWaitsForTheStudyArchive)
{
    THandshakeMsg* msg = frm->HandshakeMsg();
    msg->HasHandshakeMsg = true;
    frm->DownloadSTFWorker = new TDownloadSTF(frm.get());
    frm->Parser()->DownloadSTFFinished = false;
    QString during;
    // Starts as true so that the test fails if the nested call does not run at all.
    bool second = true;
    QTimer::singleShot(150, frm.get(), [&] {
        during = frm->StatusText();
        // This call happens inside the outer wait and must return false at once; waiting here
        // would keep the next line from ending both.
        second = WaitForStudyArchive(*frm); // one wait at a time
        frm->Parser()->DownloadSTFFinished = true;
    });
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(WaitForStudyArchive(*frm));
    // Ten milliseconds below the timer's 150, as slack for timer accuracy.
    EXPECT_GE(t.elapsed(), 140);
    EXPECT_EQ(during, TocPopupText(QStringLiteral("str.stf.files.are.downloading")));
    EXPECT_FALSE(second);
    // The status text belongs to the wait and is cleared when it ends.
    EXPECT_TRUE(frm->StatusText().isEmpty());
    // Finished: no wait.
    EXPECT_TRUE(WaitForStudyArchive(*frm));
    msg->HasHandshakeMsg = false;
}

TEST(OpenWithChooser, ListsTheTypesApplicationsAndPassesThePathWhole)
{
    TOpenWithChoice choice{QStringLiteral("x.desktop"), QStringLiteral("X"),
                           {QStringLiteral("/opt/x/bin/x"), QStringLiteral("--view")}};
    // The semicolon and the blanks would split the path if it went through a shell. As a single
    // entry of the argument list it needs no quoting.
    const TShellCommand cmd = OpenWithCommand(choice, QStringLiteral("/a b/c; rm -rf d.xml"));
    EXPECT_EQ(cmd.Program, QStringLiteral("/opt/x/bin/x"));
    EXPECT_EQ(cmd.Arguments, (QStringList{QStringLiteral("--view"), QStringLiteral("/a b/c; rm -rf d.xml")}));
    // A choice without a command gives an empty command, the same value that stands for a
    // cancelled choice.
    EXPECT_TRUE(OpenWithCommand(TOpenWithChoice{}, QStringLiteral("/f.xml")).IsEmpty());

    // The dialog: the first application chosen by OK, none by Cancel.
    const QList<TOpenWithChoice> choices{choice, {QStringLiteral("y.desktop"), QStringLiteral("Y"), {QStringLiteral("y")}}};
    for (const bool ok : {true, false}) {
        TFrmOpenWith dlg(QStringLiteral("/f.xml"), choices);
        ASSERT_EQ(dlg.lvApplications->count(), 2);
        EXPECT_EQ(dlg.lvApplications->item(1)->text(), QStringLiteral("Y"));
        // Row 1 is selected in both rounds, so the accepted index 1 differs from the first row's
        // 0, and Cancel must give -1 in spite of the selection.
        dlg.lvApplications->setCurrentRow(1);
        // exec blocks until the dialog closes, so the click is queued beforehand and runs inside
        // the dialog's own event loop.
        QTimer::singleShot(0, &dlg, [&dlg, ok] { (ok ? dlg.btnOK : dlg.btnCancel)->click(); });
        dlg.exec();
        EXPECT_EQ(dlg.ChosenIndex(), ok ? 1 : -1);
    }
}

// The links of the sample application, followed from its documents' tabs.
class SampleLinksTest : public OutsideOpenTest
{
protected:
    // The whole application is copied because its links lead from one sequence folder to another.
    // Messages from opening it are dropped, so that the tests count just those caused by links.
    void SetUp() override
    {
        OutsideOpenTest::SetUp();
        app = dir.path() + QStringLiteral("/eu-app");
        CopyTree(QStringLiteral(CORVANE_SAMPLES "/eu-app"), app);
        frm->OpenApp(app);
        Messages.clear();
        // Web addresses are recorded apart from Started. The hook is static and captures this, so
        // it must be cleared in TearDown.
        TPdfControl::SetOpenUrlHook([this](const QString& url) {
            Urls.append(url);
            return true;
        });
    }
    void TearDown() override
    {
        TPdfControl::SetOpenUrlHook({});
        OutsideOpenTest::TearDown();
    }
    QString app;
    QStringList Urls;
};

TEST_F(SampleLinksTest, GoToRemoteAtAPageAndANamedDestination)
{
    // With this setting a linked document replaces the one in the current tab, which is why the
    // same control is asked for its path after the click.
    frm->ConfigItem()->OpenDocInWhichTab = QStringLiteral("0");
    const QString body = QFileInfo(app + QStringLiteral("/0000/m5/53-clin-stud-rep/535-rep-effic-safety-stud/"
                                                         "hypertension/5351-stud-rep-contr/vlz-301/vlz-301-report-body.pdf"))
                             .absoluteFilePath();
    // The page returned counts from zero, so 1 is the second page; an unknown name gives -1.
    EXPECT_EQ(NamedDestinationPageOf(body, QStringLiteral("safety")), 1);
    EXPECT_EQ(NamedDestinationPageOf(body, QStringLiteral("nowhere")), -1);
    frm->pcLeft->setCurrentWidget(frm->tsTOC);
    TVirtualStringTree* toc = frm->VSTeCTDTOC->Tree();
    // The two links lead to the same page, one by page number and one by the named destination,
    // and must end in the same state.
    for (int i : {0, 1}) {
        SCOPED_TRACE(i);
        // Focus is cleared first, so that the node found selected below was selected by following
        // the link.
        toc->SetFocusedNode(nullptr);
        TPdfControl* ctl = Show(app + QStringLiteral("/0003/m2/25-clin-over/clinical-overview-addendum-2.pdf"));
        ASSERT_NE(ctl, nullptr);
        const QList<TPdfLinkInfo> links = ctl->GetPageLinks(0);
        ASSERT_EQ(links.size(), 2);
        EXPECT_EQ(links[i].Kind, TPdfLinkInfo::lkGoToR);
        EXPECT_EQ(links[1].DestName, QStringLiteral("safety"));
        ctl->ClickLink(links[i]);
        ASSERT_TRUE(WaitForPdfTabs(frm.get()));
        EXPECT_EQ(QFileInfo(ctl->FilePath()).absoluteFilePath(), body);
        EXPECT_EQ(ctl->CurPage(), 1); // page 2 either way
        EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
        // The tree selects the linked document's node.
        const TItemNodeInfo* selected = toc->FocusedNode() ? toc->GetNodeData<TItemNodeInfo>(toc->FocusedNode()) : nullptr;
        ASSERT_TRUE(selected && selected->LeafInfo);
        EXPECT_EQ(QFileInfo(selected->LeafInfo->url).absoluteFilePath(), body);
        EXPECT_TRUE(toc->Selected(toc->FocusedNode()));
        // The tab now shows the link's target. Closing it lets the next round begin with the
        // addendum in a fresh tab.
        frm->CloseContentTab(frm->pcContent->ActivePageIndex());
    }
}

// Both questions come up inside ClickLink, so Answer has to be set before the click. Yes leads to
// the newest version, No leaves the tab as it was.
TEST_F(SampleLinksTest, ReplacedAndDeletedTargetsAsk)
{
    frm->ConfigItem()->OpenDocInWhichTab = QStringLiteral("0");
    const QString summary = QStringLiteral("0002/m3/32-body-data/32p-drug-prod/veltrazol-50mg-film-coated-tablets/"
                                           "32p8-stab/stability-summary.pdf");
    TPdfControl* ctl = Show(app + u'/' + summary);
    ASSERT_NE(ctl, nullptr);
    const QList<TPdfLinkInfo> links = ctl->GetPageLinks(0);
    ASSERT_EQ(links.size(), 2);
    // The replaced batch analyses: Yes opens the newest version at its start.
    Answer = mrYes;
    ctl->ClickLink(links[0]);
    ASSERT_TRUE(WaitForPdfTabs(frm.get()));
    ASSERT_EQ(Messages.size(), 1);
    const QString replaced = QStringLiteral("str.open.replaced.document.directly");
    // The key serves as its own fallback, so the comparison also holds where no text is loaded for
    // it.
    EXPECT_EQ(Messages[0], LangTextOr(replaced, replaced));
    // The link names the replaced document, yet the file shown comes from sequence 0002, which
    // holds its newest version.
    EXPECT_TRUE(ctl->FilePath().contains(QLatin1String("/0002/m3/"))) << ctl->FilePath().toStdString();
    EXPECT_TRUE(ctl->FilePath().endsWith(QLatin1String("substance-batches.pdf")));
    EXPECT_EQ(ctl->CurPage(), 0);
    frm->CloseContentTab(frm->pcContent->ActivePageIndex());
    // The deleted stability data: No opens nothing; the tab stays.
    ctl = Show(app + u'/' + summary);
    ASSERT_NE(ctl, nullptr);
    Messages.clear();
    Answer = mrNo;
    // The links are read again from the new control, since the earlier list came from a tab that
    // is closed by now.
    ctl->ClickLink(ctl->GetPageLinks(0)[1]);
    ASSERT_EQ(Messages.size(), 1);
    const QString deleted = QStringLiteral("str.open.deleted.document");
    EXPECT_EQ(Messages[0], LangTextOr(deleted, deleted));
    EXPECT_TRUE(ctl->FilePath().endsWith(QLatin1String("stability-summary.pdf")));
    EXPECT_TRUE(Started.isEmpty());
}

TEST_F(SampleLinksTest, BrowserLinksToAReplacedDocumentAsk)
{
    const QString batches = QStringLiteral("m3/32-body-data/32s-drug-sub/veltrazolide-kestrel-fine-chemicals/"
                                           "32s4-contr-drug-sub/32s44-batch-anal/substance-batches.pdf");
    const QString page = app + QStringLiteral("/0003/m1/eu/links.html");
    // The page lies in 0003/m1/eu, so three steps up pass m1 and 0003 and reach the application
    // folder, from where the link enters 0000.
    WriteText(page, QStringLiteral("<html><body><a href=\"../../../0000/") + batches + QStringLiteral("\">b</a></body></html>"));
    // Show returns null for an HTML page, so its result is not used and the tab count below is
    // checked instead.
    Show(page);
    ASSERT_EQ(frm->pcContent->count(), 1);
    auto* web = qobject_cast<TOpenIEBrowser*>(frm->OpenerOfTab(0));
    ASSERT_NE(web, nullptr);
    const QString target = QStringLiteral("../../../0000/") + batches;
    const QString replaced = QStringLiteral("str.open.replaced.document.directly");
    // The close box: nothing opens.
    Answer = mrCancel;
    bool cancel = false;
    // The navigation handler is called directly, with the address as it stands in the page.
    // Setting cancel keeps the browser from opening the replaced document itself, and this is
    // needed whatever the answer is.
    frm->BrowserTabBeforeNavigate(web->AFrameIEBrowser->WebBrowser, target, &cancel);
    EXPECT_TRUE(cancel);
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_EQ(Messages[0], LangTextOr(replaced, replaced));
    EXPECT_EQ(frm->pcContent->count(), 1);
    // Yes: the newest version opens in a tab of its own.
    Messages.clear();
    Answer = mrYes;
    // Reset, so that the true expected below comes from this second call.
    cancel = false;
    frm->BrowserTabBeforeNavigate(web->AFrameIEBrowser->WebBrowser, target, &cancel);
    ASSERT_TRUE(WaitForPdfTabs(frm.get()));
    EXPECT_TRUE(cancel);
    EXPECT_EQ(Messages, QStringList{LangTextOr(replaced, replaced)});
    ASSERT_EQ(frm->pcContent->count(), 2);
    // The list runs parallel to the tabs, so index 1 is the new one; value gives null instead of
    // failing if the entry is absent.
    const TItemNodeInfo* opened = frm->OpenedItemNodeInfoList.value(1);
    ASSERT_TRUE(opened && opened->LeafInfo);
    EXPECT_TRUE(opened->LeafInfo->url.contains(QLatin1String("/0002/m3/"))) << opened->LeafInfo->url.toStdString();
}

TEST_F(SampleLinksTest, LaunchAndWebLinks)
{
    frm->ConfigItem()->OpenDocInWhichTab = QStringLiteral("0");
    TPdfControl* ctl = Show(app + QStringLiteral("/0002/m1/eu/responses/ema/responses-d120.pdf"));
    ASSERT_NE(ctl, nullptr);
    const QList<TPdfLinkInfo> links = ctl->GetPageLinks(0);
    ASSERT_EQ(links.size(), 3);
    // The launched PDF goes to the viewer program (or the desktop without it), never into a tab.
    ctl->ClickLink(links[0]);
    // An ASSERT, because the next check reads the first entry and would fail on an empty list.
    ASSERT_EQ(Started.size(), 1);
    // Either the path itself was passed to the desktop, or the viewer program received its
    // hand-off file, recognised here by its .onw extension.
    EXPECT_TRUE(Started[0].contains(QLatin1String("stability-summary.pdf")) ||
                Started[0].contains(QLatin1String(".onw"))) << Started[0].toStdString();
    EXPECT_EQ(frm->pcContent->count(), 1);
    EXPECT_TRUE(ctl->FilePath().endsWith(QLatin1String("responses-d120.pdf")));
    // Web and mail addresses go to the desktop as addresses.
    ctl->ClickLink(links[1]);
    ctl->ClickLink(links[2]);
    // The addresses arrive unchanged and in the order of the clicks, through the address hook and
    // not through Started.
    EXPECT_EQ(Urls, (QStringList{QStringLiteral("https://www.ema.europa.eu/"), QStringLiteral("mailto:ra@kestrel.example")}));
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();

    // A launch leaving the application: its message, nothing started.
    Started.clear();
    // This opens a second tab beside the first, which explains the count of 2 at the end: the
    // refused launch adds none.
    ctl = Show(app + QStringLiteral("/0003/m1/eu/12-form/ema/ema-form.pdf"));
    ASSERT_NE(ctl, nullptr);
    const QList<TPdfLinkInfo> out = ctl->GetPageLinks(0);
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0].Kind, TPdfLinkInfo::lkLaunch);
    ctl->ClickLink(out[0]);
    ASSERT_EQ(Messages.size(), 1);
    // Just the beginning of the message is compared, so whatever follows it may vary.
    EXPECT_TRUE(Messages[0].startsWith(QLatin1String("The link leads outside the application folder"))) << Messages[0].toStdString();
    EXPECT_TRUE(Started.isEmpty());
    EXPECT_EQ(frm->pcContent->count(), 2);
}
