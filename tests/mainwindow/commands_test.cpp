// Main window commands and events: the tree text colours, the browser tabs'
// back and forward state, the NeeS table-of-contents entries, closing a tab by
// its mark and the rebuilt activity view.
#include "mainwindow_fixture.h"

#include "core/base/childlookup.h"
#include "core/model/applicationinfo.h"
#include "core/model/configitem.h"
#include "mainwindow/documents/contentpagecontrol.h"
#include "mainwindow/documents/openfile.h"
#include "mainwindow/documents/framedocs.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/tocpopup.h"
#include "parsing/dmparse.h"
#include "platform/browser/browserview.h"
#include "platform/virtualtree/virtualstringtreeview.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QToolBox>
#include <QToolButton>

#include <memory>

namespace {

// Calls the main window's handlers, commands and colour functions and reads the widgets and lists
// they change. The colour test needs no window and works on bare records. The other tests share
// CommandsTest, which shows a new window each time and owns the file records behind the documents
// it opens. Messages collects what the user would be told, while OpenWebPageHook and
// DesktopStartHook take the place of starting a browser or another program, so the calls can be
// counted and read.
const QString kEuApp = QStringLiteral(CORVANE_SAMPLES "/eu-app");
const QString kNeesPdf = QStringLiteral(CORVANE_SAMPLES "/eu-app/0000/m2/25-clin-over/clinical-overview.pdf");

// None of the colour rules yields kTree, so getting it back shows that the tree's own colour was
// passed through.
const QColor kRed(255, 0, 0), kBlack(0, 0, 0), kGreen(0, 128, 0), kWhite(255, 255, 255), kTree(1, 2, 3);

// Runs both painters over 2 progress types, 5 checksum states and 2 focus states, 20 combinations
// in all. Leaves without a sequence, sequence nodes and plain sections follow separately.
TEST(TreeTextColours, BothPaintersByProgressChecksumAndFocus)
{
    const TChecksumVerifyStatus states[] = {cvsUnverified, cvsEmptyUrl, cvsFileNotFound, cvsVerifiedSucc,
                                            cvsVerifiedFailed};
    for (bool inProcess : {false, true})
        for (TChecksumVerifyStatus status : states)
            for (bool focused : {false, true}) {
                TSubmissionInfo seq;
                seq.InProcessType = inProcess ? iptInProcess : iptNormal;
                TLeafInfo leaf;
                leaf.SubmInfo = &seq;
                leaf.ChecksumVerifyStatus = status;
                TItemNodeInfo r;
                r.NodeType = ntLeaf;
                r.LeafInfo = &leaf;
                const QColor sequence = inProcess ? kRed : kBlack;
                // Only a finished check gives a colour. The other three states leave it invalid,
                // and the table of contents then falls back to the sequence colour.
                const QColor checksum = status == cvsVerifiedSucc     ? kGreen
                                        : status == cvsVerifiedFailed ? kRed
                                                                      : QColor();
                // Table of contents: sequence, then checksum, then focus.
                const QColor toc = focused ? kWhite : checksum.isValid() ? checksum : sequence;
                // Example: an in-process leaf whose checksum was verified is green here and red in
                // the study trees. With the focus it turns white here but stays red there.
                EXPECT_EQ(TFrmMain::TocPaintTextColour(&r, focused, kTree), toc)
                    << inProcess << " " << int(status) << " " << focused;
                // Study trees: the sequence decides last.
                EXPECT_EQ(TFrmMain::STFPaintTextColour(&r, focused, kTree), sequence)
                    << inProcess << " " << int(status) << " " << focused;
            }
    // Without a sequence the study trees show the checksum and focus colours.
    TLeafInfo loose;
    loose.ChecksumVerifyStatus = cvsVerifiedFailed;
    TItemNodeInfo r;
    r.NodeType = ntLeaf;
    r.LeafInfo = &loose;
    EXPECT_EQ(TFrmMain::STFPaintTextColour(&r, false, kTree), kRed);
    EXPECT_EQ(TFrmMain::STFPaintTextColour(&r, true, kTree), kWhite);
    EXPECT_EQ(TFrmMain::TocPaintTextColour(&r, false, kTree), kRed);
    // Sequence nodes by their sequence; other nodes keep the tree's colour.
    TSubmissionInfo seq;
    seq.InProcessType = iptInProcess;
    TItemNodeInfo s;
    s.NodeType = ntSubmission;
    s.SubmInfo = &seq;
    EXPECT_EQ(TFrmMain::TocPaintTextColour(&s, false, kTree), kRed);
    EXPECT_EQ(TFrmMain::TocPaintTextColour(&s, true, kTree), kWhite);
    TItemNodeInfo section;
    section.NodeType = ntSection;
    EXPECT_EQ(TFrmMain::TocPaintTextColour(&section, false, kTree), kTree);
    EXPECT_EQ(TFrmMain::STFPaintTextColour(&section, false, kTree), kTree);
}

class CommandsTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // A fatal failure here leaves SetUp before the window is made. GoogleTest then skips the
        // test body but still runs TearDown, where resetting the empty pointer is harmless.
        ASSERT_TRUE(Dir.isValid());
        Frm = std::make_unique<TFrmMain>(QStringList{});
        Frm->resize(1200, 800);
        Frm->show();
    }
    void TearDown() override
    {
        // The window's list of opened documents can hold pointers into Records, so the window is
        // destroyed while the records still exist.
        Frm.reset();
        MainWindowTest::TearDown();
    }
    // Makes a file record for the path and returns a plain pointer; the fixture keeps ownership.
    // Record and info are separate heap objects, so their addresses hold when the vectors grow.
    // Two calls with the same path give two different records.
    PItemNodeInfo File(const QString& path)
    {
        auto info = std::make_unique<TPhysicsFileInfo>();
        info->LongFileName = path;
        info->FileName = QFileInfo(path).fileName();
        auto rec = std::make_unique<TItemNodeInfo>();
        // The node type and the info pointer belong together: a ntPhysicsFile record is described
        // by its PhysicsFileInfo.
        rec->NodeType = ntPhysicsFile;
        rec->PhysicsFileInfo = info.get();
        Infos.push_back(std::move(info));
        Records.push_back(std::move(rec));
        return Records.back().get();
    }
    QTemporaryDir Dir;
    std::unique_ptr<TFrmMain> Frm;
    std::vector<std::unique_ptr<TPhysicsFileInfo>> Infos;
    std::vector<std::unique_ptr<TItemNodeInfo>> Records;
};

TEST_F(CommandsTest, BrowserTabsBackAndForwardFollowTheSetting)
{
    const QString a = Dir.filePath(QStringLiteral("a.html")), b = Dir.filePath(QStringLiteral("b.html"));
    WriteText(a, QStringLiteral("<html><body>a</body></html>"));
    WriteText(b, QStringLiteral("<html><body>b</body></html>"));
    // With "0" the tab control shows its back and forward buttons. With "1" they stay hidden, yet
    // the record still notes that going back is possible.
    for (const char* setting : {"0", "1"}) {
        Frm->ConfigItem()->OpenDocInWhichTab = QString::fromLatin1(setting);
        Frm->OpenDocFile(File(a), true);
        ASSERT_EQ(Frm->pcContent->count(), 1);
        // The HTML file has to be opened by the browser opener, because the test needs its view to
        // navigate without a click on a link.
        auto* web = qobject_cast<TOpenIEBrowser*>(Frm->OpenerOfTab(0));
        ASSERT_NE(web, nullptr);
        TBrowserView* view = web->AFrameIEBrowser->WebBrowser;
        ASSERT_TRUE(view->Navigate(b));
        const bool shown = QString::fromLatin1(setting) == QLatin1String("0");
        EXPECT_EQ(Frm->pcContent->BackButtonVisible(), shown) << setting;
        EXPECT_EQ(Frm->OpenedItemNodeInfoList.at(0)->ShowBackButton, true) << setting;
        EXPECT_FALSE(Frm->pcContent->ForwardButtonVisible()) << setting;
        // Going back to the first page leaves the second ahead in the history, so forward becomes
        // possible and back no longer is.
        view->GoBack();
        EXPECT_EQ(Frm->pcContent->ForwardButtonVisible(), shown) << setting;
        EXPECT_FALSE(Frm->pcContent->BackButtonVisible()) << setting;
        if (!shown) {
            EXPECT_FALSE(Frm->findChild<QAction*>(QStringLiteral("miBack"))->isVisible());
            EXPECT_FALSE(Frm->findChild<QAction*>(QStringLiteral("miForward"))->isVisible());
        }
        // The progress bar is gone once the page is shown.
        EXPECT_FALSE(Frm->ProgressBar1->isVisible());
        // Clears the tabs for the next setting, whose check expects exactly one.
        Frm->CloseAllTabs1Click();
    }
}

TEST_F(CommandsTest, ClosingByTheMarkFollowsTheTabLeftActive)
{
    const QString a = Dir.filePath(QStringLiteral("a.txt")), b = Dir.filePath(QStringLiteral("b.txt"));
    WriteText(a, QStringLiteral("a"));
    WriteText(b, QStringLiteral("b"));
    Frm->OpenDocFile(File(a), true);
    Frm->OpenDocFile(File(b), true);
    ASSERT_EQ(Frm->pcContent->count(), 2);
    // Emptied first, so that any text found after the close must have been written by it.
    Frm->LblTop03->setText(QString());
    // Index 1 is the file opened last; closing it leaves the first file at index 0.
    Frm->pcContentTabImageClick(1);
    ASSERT_EQ(Frm->pcContent->count(), 1);
    // The top line shows the tab left active again.
    EXPECT_FALSE(Frm->LblTop03->text().isEmpty());
    EXPECT_EQ(Frm->DocumentD1->actions().size() > 0, true);
    // This closes the last tab, so the window must return to its about panel and hide both the top
    // line and the notes dock.
    Frm->pcContentTabImageClick(0);
    EXPECT_EQ(Frm->pcContent->count(), 0);
    EXPECT_TRUE(Frm->PnlAbout->isVisible());
    EXPECT_FALSE(Frm->LblTop03->isVisible());
    EXPECT_FALSE(Frm->pnDockNotesTasks->isVisible());
}

TEST_F(CommandsTest, NeeSTableOfContentsOpensEveryFileOfThatExactName)
{
    const QString root = Dir.filePath(QStringLiteral("nees-app"));
    // Two of the five files are named exactly m3-toc.pdf, in different folders. M3-TOC.pdf differs
    // only in case and must not be opened, which gives the 2 expected below. It lies beside one of
    // the two, so the test needs a file system that tells upper and lower case apart.
    for (const char* rel : {"0000/ctd-toc.pdf", "0000/m3/m3-toc.pdf", "0000/m3/32-body-data/m3-toc.pdf",
                            "0000/m3/32-body-data/M3-TOC.pdf", "0000/m1/m1-toc.pdf"}) {
        const QString to = root + QLatin1Char('/') + QString::fromLatin1(rel);
        // QFile::copy does not create missing folders, so they are made first.
        QDir().mkpath(QFileInfo(to).absolutePath());
        ASSERT_TRUE(QFile::copy(kNeesPdf, to)) << rel;
    }
    Frm->OpenApp(root);
    ASSERT_NE(Frm->vstNeESCumulativeView->Tree()->GetFirst(), nullptr);
    // Starts the count at zero, whatever the open has left showing.
    Frm->CloseAllTabs1Click();
    Frm->M31->trigger();
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(Frm->OpenedItemNodeInfoList.size(), 2);
    for (PItemNodeInfo r : Frm->OpenedItemNodeInfoList) {
        ASSERT_NE(r->PhysicsFileInfo, nullptr);
        EXPECT_EQ(r->PhysicsFileInfo->FileName, QStringLiteral("m3-toc.pdf"));
    }
    // No "m5-toc.pdf": nothing happens.
    Frm->M51->trigger();
    EXPECT_EQ(Frm->OpenedItemNodeInfoList.size(), 2);
    Frm->CloseAllTabs1Click();
}

TEST_F(CommandsTest, ActivityViewIsBuiltAgainForEveryShownActivity)
{
    Frm->OpenApp(kEuApp);
    TApplicationInfo& app = *Frm->Parser()->ApplicationInfo;
    ASSERT_GE(app.GetSubmissionCount(), 2);
    // The last and the first sequence may fall into the same group or into two, so only a minimum
    // of one group is required.
    Frm->BuildActivityView(app.GetSubmissionByIndex(app.GetSubmissionCount() - 1), true);
    Frm->BuildActivityView(app.GetSubmissionByIndex(0), true);
    const int groups = Frm->RzGroupBarAV->count();
    ASSERT_GE(groups, 1);
    QStringList captions;
    for (int i = 0; i < groups; ++i)
        captions << Frm->RzGroupBarAV->itemText(i);
    // Both caption lists are sorted before they are compared, so the rebuild is free to add the
    // groups in another order.
    captions.sort();
    Frm->ReBuildActivityView();
    ASSERT_EQ(Frm->RzGroupBarAV->count(), groups);
    QStringList again;
    for (int i = 0; i < groups; ++i) {
        again << Frm->RzGroupBarAV->itemText(i);
        // Matching captions alone would not reveal a group rebuilt with an empty tree, so each
        // page's tree must have a first node.
        auto* view = FindChildOf<TVirtualStringTreeView>(Frm->RzGroupBarAV->widget(i));
        ASSERT_NE(view, nullptr);
        EXPECT_NE(view->Tree()->GetFirst(), nullptr);
    }
    again.sort();
    EXPECT_EQ(again, captions);
}

TEST_F(CommandsTest, AFollowedLinkNoNodeMatchesHidesTheNotesDock)
{
    Frm->OpenApp(kEuApp);
    // Dock and timer are switched on by hand, so finding them off afterwards is the work of the
    // call.
    Frm->pnDockNotesTasks->setVisible(true);
    Frm->TimerRefreshNotes->start();
    Frm->UpdateNotesDockForPath(Dir.filePath(QStringLiteral("elsewhere.pdf")));
    EXPECT_FALSE(Frm->pnDockNotesTasks->isVisible());
    EXPECT_FALSE(Frm->TimerRefreshNotes->isActive());
}

TEST_F(CommandsTest, HelpPagesGoToTheWebBrowserOnly)
{
    QStringList opened;
    // Records the address and reports success, so no browser is started.
    Frm->OpenWebPageHook = [&](const QString& url) { opened << url; return true; };
    Frm->OnlineHelp1Click();
    Frm->Updates1Click();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_TRUE(opened[0].startsWith(QStringLiteral("https://"))) << opened[0].toStdString();
    EXPECT_TRUE(opened[0].contains(QStringLiteral("/en/"))) << opened[0].toStdString();
    EXPECT_TRUE(opened[1].contains(QStringLiteral("?ver="))) << opened[1].toStdString();
    // Neither a file address nor a plain path may reach the hook, so the count stays at 2.
    Frm->OpenWebPage(QStringLiteral("file:///etc/passwd"));
    Frm->OpenWebPage(QStringLiteral("/usr/bin/xterm"));
    EXPECT_EQ(opened.size(), 2);
}

TEST_F(CommandsTest, HelpPagesSayWhenNoBrowserStarts)
{
    QStringList opened;
    // Returning false plays the part of a system on which no browser could be started.
    Frm->OpenWebPageHook = [&](const QString& url) {
        opened << url;
        return false;
    };
    for (const char* name : {"OnlineHelp1", "Updates1"}) {
        QAction* a = FindChildOf<QAction>(Frm.get(), QString::fromLatin1(name));
        ASSERT_NE(a, nullptr) << name;
        Messages.clear();
        opened.clear();
        // Made visible first, so that the trigger reaches the handler even if the entry was hidden
        // in the menu.
        a->setVisible(true);
        a->trigger();
        // One attempt must give one message, and that message has to repeat the very address that
        // could not be opened.
        ASSERT_EQ(opened.size(), 1) << name;
        ASSERT_EQ(Messages.size(), 1) << name;
        EXPECT_TRUE(Messages[0].contains(opened[0])) << Messages[0].toStdString();
        EXPECT_TRUE(Messages[0].contains(QStringLiteral("browser"))) << Messages[0].toStdString();
    }
}

// The Help menu's program help: the online address when the configuration asks
// for online help, else the local help file when it is there and a document.
TEST_F(CommandsTest, ProgramHelpFromTheHelpMenu)
{
    QAction* help = FindChildOf<QAction>(Frm.get(), QStringLiteral("ProgramHelp1"));
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(Frm->Help1->actions().contains(help));
    QStringList web, desktop;
    Frm->OpenWebPageHook = [&](const QString& url) { web << url; return true; };
    // Joins program and arguments with a bar. A document started without naming a program is
    // therefore recorded as a bar followed by its path, which is what the chm case expects.
    DesktopStartHook() = [&](const QString& program, const QStringList& args) {
        desktop << program + u'|' + args.join(u' ');
        return true;
    };
    const QString chm = Dir.filePath(QStringLiteral("TESSARA_Corvane.chm"));
    const QString script = Dir.filePath(QStringLiteral("help.sh"));
    WriteText(chm, QStringLiteral("ITSF"));
    WriteText(script, QStringLiteral("#!/bin/sh\necho\n"));
    struct Case
    {
        bool online;
        QString file;
        int web, desktop;
    };
    // Online help wins even though the local file exists. Offline, the existing chm file is
    // started once, while a missing file, a shell script and an empty name start nothing at all.
    const Case cases[] = {{true, chm, 1, 0},
                          {false, chm, 0, 1},
                          {false, Dir.filePath(QStringLiteral("missing.chm")), 0, 0},
                          {false, script, 0, 0},
                          {false, QString(), 0, 0}};
    for (const Case& c : cases) {
        web.clear();
        desktop.clear();
        Frm->ConfigItem()->UseOnlineHelp = c.online;
        Frm->ConfigItem()->LocalHelpFileName = c.file;
        help->trigger();
        EXPECT_EQ(web.size(), c.web) << c.file.toStdString();
        EXPECT_EQ(desktop.size(), c.desktop) << c.file.toStdString();
        if (c.web) {
            EXPECT_TRUE(web[0].startsWith(QStringLiteral("https://"))) << web[0].toStdString();
            EXPECT_TRUE(web[0].contains(QStringLiteral("/en/"))) << web[0].toStdString();
            // A remaining %s would mean that the address pattern was used without its value filled
            // in.
            EXPECT_FALSE(web[0].contains(QStringLiteral("%s"))) << web[0].toStdString();
        }
        if (c.desktop)
            EXPECT_EQ(desktop[0], u'|' + chm);
    }
    // No program for the help file: a message names it.
    DesktopStartHook() = [](const QString&, const QStringList&) { return false; };
    Frm->ConfigItem()->UseOnlineHelp = false;
    Frm->ConfigItem()->LocalHelpFileName = chm;
    Messages.clear();
    help->trigger();
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].contains(chm)) << Messages[0].toStdString();
    // This hook is reached through a free function and does not go away with the window. It is
    // emptied so that later starts are not answered by the failing one set above.
    DesktopStartHook() = {};
}

TEST_F(CommandsTest, TopLineHintsAndTheToolButtonsPopup)
{
    Frm->LblTop01->setText(QStringLiteral("A long application caption"));
    // The handlers are called directly, without mouse events: moving over the label copies its
    // caption into the hint, and leaving empties it.
    Frm->LblTop01MouseMove(Frm->LblTop01);
    EXPECT_EQ(Frm->LblTop01->toolTip(), QStringLiteral("A long application caption"));
    Frm->LblTop01MouseLeave(Frm->LblTop01);
    EXPECT_TRUE(Frm->LblTop01->toolTip().isEmpty());
    EXPECT_FALSE(Frm->PageContentAutoPopup);
    // The flag is off at the start, goes on when the pointer enters the button and off again when
    // it leaves.
    Frm->tbnToolsMouseEnter();
    EXPECT_TRUE(Frm->PageContentAutoPopup);
    Frm->tbnToolsMouseLeave();
    EXPECT_FALSE(Frm->PageContentAutoPopup);
}

} // namespace
