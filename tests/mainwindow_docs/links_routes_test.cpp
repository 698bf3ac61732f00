// Following PDF links from the main window: the settings of
// "open-doc-in-which-tab", launch links, refused targets and the routes
// outside the main window, with a desktop double.
#include "testsupport.h"
#include "../mainwindow/mainwindow_fixture.h"
#include "../pdfcontrol/testpdf.h"

#include "core/model/configitem.h"
#include "mainwindow/documents/contentpagecontrol.h"
#include "mainwindow/documents/framepdf.h"
#include "mainwindow/documents/openfile.h"
#include "pdfviewer/pdfviewerlauncher.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/tocpopup.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "treeviews/nodetests.h"

#include <QToolButton>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUrl>

#include <memory>

namespace {

// Follows links from a PDF in a small application built in a temporary folder, and records program
// starts instead of making them. SetUp replaces the desktop hooks, writes the files and creates
// the window; each start then becomes one entry "program|argument|..." in Started. OpenSource
// applies a setting and opens m1/source.pdf, which yields the control that Follow needs to play
// the link event. The tests read the outcome from the tabs, Started, Messages and the pending page
// request. Started and Messages grow over a test, so they are cleared wherever a count is meant
// for one step.
class LinkRoutesTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Returning true reports a successful start. The lambda holds this, so TearDown has to
        // take it out before the fixture is gone.
        DesktopStartHook() = [this](const QString& program, const QStringList& args) {
            Started.append(program + u'|' + args.join(u'|'));
            return true;
        };
        // The double's desktop has a program for every kind.
        DesktopHasProgramHook() = [](const QString&) { return true; };
        seq = dir.path() + QStringLiteral("/app/0000");
        // Source and target lie in sibling folders, so "../m2/target.pdf" followed from m1 leads
        // to the target.
        QDir().mkpath(seq + QStringLiteral("/m1"));
        QDir().mkpath(seq + QStringLiteral("/m2"));
        QDir().mkpath(dir.path() + QStringLiteral("/outside"));
        QList<QStringList> pages{{QStringLiteral("One")}, {QStringLiteral("Two")}, {QStringLiteral("Three")}};
        WriteTestPdf(seq + QStringLiteral("/m1/source.pdf"), MakeTestPdf(pages));
        WriteTestPdf(seq + QStringLiteral("/m2/target.pdf"), MakeTestPdf(pages));
        WriteTestPdf(dir.path() + QStringLiteral("/outside/x.pdf"), MakeTestPdf(pages));
        // The execute permission set below is what marks this file as a program on disk; its
        // content is never run here.
        QFile script(seq + QStringLiteral("/m1/run.sh"));
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\necho ran\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        frm = std::make_unique<TFrmMain>(QStringList{});
        frm->resize(1200, 800);
        // A file record made by hand, in place of one from a tree. It points to info without
        // owning it, so info has to live at least as long as rec.
        info = std::make_unique<TPhysicsFileInfo>();
        info->LongFileName = seq + QStringLiteral("/m1/source.pdf");
        info->FileName = QStringLiteral("source.pdf");
        rec = std::make_unique<TItemNodeInfo>();
        rec->NodeType = ntPhysicsFile;
        rec->PhysicsFileInfo = info.get();
    }
    void TearDown() override
    {
        // The window is destroyed while the hooks are still set, so a start during its closing
        // would still reach the double and not the real desktop.
        frm.reset();
        DesktopStartHook() = {};
        DesktopHasProgramHook() = {};
        MainWindowTest::TearDown();
    }
    // Null when the tab's opener is not a PDF one or has no frame yet, so callers check it before
    // use.
    TPdfControl* Control(int i)
    {
        auto* op = qobject_cast<TOpenPDFFile*>(frm->OpenerOfTab(i));
        return op && op->AFramePDF ? op->AFramePDF->FoxitPDFSDK1 : nullptr;
    }
    TPdfControl* OpenSource(const char* setting)
    {
        // The setting is written before opening, and the link handler runs under it later. A test
        // may change it between two links, as OtherSettings does.
        frm->ConfigItem()->OpenDocInWhichTab = QString::fromLatin1(setting);
        frm->OpenDocFile(rec.get(), true);
        // The control is handed out only once the tabs have finished loading; if the wait fails
        // the result is null.
        return WaitForPdfTabs(frm.get()) ? Control(0) : nullptr;
    }
    // Returns the cancel flag as the handler leaves it: true means the window has dealt with the
    // link, false leaves it to the control. The page counts from 0 while the number in data counts
    // from 1, so "target.pdf:3" goes with page 2.
    bool Follow(TPdfControl* ctl, const char* type, const QString& data, int page = -1)
    {
        bool cancel = false;
        frm->onFoxitHyperLink(ctl, QString::fromLatin1(type), data, page, cancel);
        // Waits after refused links too, so that a tab still loading can't be missed by the checks
        // that follow.
        EXPECT_TRUE(WaitForPdfTabs(frm.get()));
        return cancel;
    }
    QTemporaryDir dir;
    QString seq;
    QStringList Started;
    // Members are destroyed in reverse order: the window, then the record, then the file info it
    // points to. Keep this order when adding members.
    std::unique_ptr<TPhysicsFileInfo> info;
    std::unique_ptr<TItemNodeInfo> rec;
    std::unique_ptr<TFrmMain> frm;
};

} // namespace

TEST_F(LinkRoutesTest, SameTabKeepsHistoryAndJumpsToThePage)
{
    TPdfControl* ctl = OpenSource("0");
    ASSERT_NE(ctl, nullptr);
    auto* frame = qobject_cast<TOpenPDFFile*>(frm->OpenerOfTab(0))->AFramePDF;
    EXPECT_TRUE(Follow(ctl, "GoToR", QStringLiteral("../m2/target.pdf:3"), 2));
    // QFileInfo compares the files meant, so a different spelling of the same path does not
    // matter.
    EXPECT_EQ(QFileInfo(ctl->FilePath()), QFileInfo(seq + QStringLiteral("/m2/target.pdf")));
    EXPECT_EQ(ctl->CurPage(), 2);
    EXPECT_EQ(frame->SavedBackPDFCount(), 1);
    // -1 stands for no pending page; the request must be used up by the jump or it would apply to
    // the next document opened.
    EXPECT_EQ(frm->jumpToPDFPageIndex, -1);
    // A link back to the first document is a new step forward, so the saved entries grow from 1 to
    // 2 instead of shrinking.
    EXPECT_TRUE(Follow(ctl, "GoToR", QStringLiteral("../m1/source.pdf:1"), 0));
    EXPECT_EQ(frame->SavedBackPDFCount(), 2);
    EXPECT_EQ(frm->pcContent->count(), 1);
    EXPECT_TRUE(Started.isEmpty());
}

TEST_F(LinkRoutesTest, OtherSettings)
{
    // "1": a new tab; the same link again activates it.
    TPdfControl* ctl = OpenSource("1");
    ASSERT_NE(ctl, nullptr);
    Follow(ctl, "gotor", QStringLiteral("../m2/target.pdf:2"), 1);
    ASSERT_EQ(frm->pcContent->count(), 2);
    EXPECT_EQ(frm->pcContent->ActivePageIndex(), 1);
    // The source tab is made active again, so index 1 below shows that the second link activated
    // the existing tab.
    frm->pcContent->SetActivePageIndex(0);
    Follow(ctl, "gotor", QStringLiteral("../m2/target.pdf:2"), 1);
    EXPECT_EQ(frm->pcContent->count(), 2);
    EXPECT_EQ(frm->pcContent->ActivePageIndex(), 1);

    // "2": the viewer program with a hand-off file naming the page.
    frm->ConfigItem()->OpenDocInWhichTab = QStringLiteral("2");
    Follow(ctl, "gotor", QStringLiteral("../m2/target.pdf:3"), 2);
    ASSERT_EQ(Started.size(), 1);
    // What was started is looked at only where the viewer program exists; the count above holds in
    // both cases.
    if (QFileInfo(TPdfViewerLauncher::ViewerProgram()).isExecutable()) {
        const QStringList parts = Started[0].split(u'|');
        EXPECT_EQ(parts.value(0), TPdfViewerLauncher::ViewerProgram());
        // The first argument is the path of the hand-off file. The page in it counts from 0, as in
        // the event: 2 for the link ending in ":3".
        QFile handOff(parts.value(1));
        ASSERT_TRUE(handOff.open(QIODevice::ReadOnly));
        EXPECT_TRUE(handOff.readAll().contains("jumptopdfpageindex=2"));
    }
    EXPECT_EQ(frm->jumpToPDFPageIndex, -1);

    // "3": the default reader; the page request never outlives the start.
    frm->ConfigItem()->OpenDocInWhichTab = QStringLiteral("3");
    Started.clear();
    Follow(ctl, "gotor", QStringLiteral("../m2/target.pdf:3"), 2);
    // Whether a reader is started depends on the machine, so both none and one are accepted.
    EXPECT_LE(Started.size(), 1);
    EXPECT_EQ(frm->jumpToPDFPageIndex, -1);

    // Any other value: nothing opens, no message.
    frm->ConfigItem()->OpenDocInWhichTab = QStringLiteral("7");
    Started.clear();
    Messages.clear();
    // The link still counts as dealt with, so the control does not follow it by itself.
    EXPECT_TRUE(Follow(ctl, "gotor", QStringLiteral("../m2/target.pdf:3"), 2));
    EXPECT_TRUE(Started.isEmpty());
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_EQ(frm->pcContent->count(), 2);
}

TEST_F(LinkRoutesTest, RefusedTargetsOpenNothing)
{
    TPdfControl* ctl = OpenSource("0");
    ASSERT_NE(ctl, nullptr);
    // Remembered so that each refusal can be checked to leave the document in place, which matters
    // with setting "0", where a followed link would replace it.
    const QString shown = ctl->FilePath();
    struct Case
    {
        const char* type;
        QString data;
    };
    // The files of the first four cases exist, so they are refused for their kind or place and not
    // for being absent. From app/0000/m1, three steps up lead to the temporary folder, next to
    // "outside".
    const Case cases[] = {
        {"launch", QStringLiteral("run.sh")},                   // a program
        {"launch", QStringLiteral("../../../outside/x.pdf")},   // out of the application
        {"gotor", QStringLiteral("../../../outside/x.pdf:2")},  // out of the application
        {"gotor", dir.path() + QStringLiteral("/outside/x.pdf")}, // absolute, out
        {"gotor", QStringLiteral("../../../../../../../etc/x.pdf:1")},
    };
    for (const Case& c : cases) {
        Messages.clear();
        Started.clear();
        EXPECT_TRUE(Follow(ctl, c.type, c.data, 1)) << c.type << " " << c.data.toStdString();
        // One message for each refusal: neither silence nor the same notice twice.
        EXPECT_EQ(Messages.size(), 1) << c.data.toStdString();
        EXPECT_TRUE(Started.isEmpty()) << c.data.toStdString();
        EXPECT_EQ(ctl->FilePath(), shown);
        EXPECT_EQ(frm->pcContent->count(), 1);
    }
    // A launch link to a PDF inside goes to the viewer (or the desktop without one), never into a tab.
    Started.clear();
    Follow(ctl, "launch", QStringLiteral("../m2/target.pdf"));
    // The launch link bypasses setting "0", under which a go-to-remote link would have used the
    // current tab.
    EXPECT_EQ(Started.size(), 1);
    EXPECT_EQ(frm->pcContent->count(), 1);
    // Other link types are left to the control.
    EXPECT_FALSE(Follow(ctl, "uri", QStringLiteral("http://example.org/")));
}

TEST_F(LinkRoutesTest, OutsideRoutes)
{
    // An executable is never handed to the desktop; a document is.
    Messages.clear();
    OpenFileInNewWindow(*frm, seq + QStringLiteral("/m1/run.sh"), QString());
    EXPECT_TRUE(Started.isEmpty());
    EXPECT_EQ(Messages.size(), 1);
    QFile xml(seq + QStringLiteral("/m1/a.xml"));
    // Written and closed before it is handed over, so that the file exists with its content.
    xml.open(QIODevice::WriteOnly);
    xml.write("<a/>");
    xml.close();
    OpenFileInNewWindow(*frm, xml.fileName(), QString());
    // The program part is empty, so the entry starts with the separator, followed by the document
    // alone.
    EXPECT_EQ(Started, QStringList{QStringLiteral("|") + xml.fileName()});
    // ".PDF" in capitals goes the PDF way.
    Started.clear();
    QFile::copy(seq + QStringLiteral("/m2/target.pdf"), seq + QStringLiteral("/m2/UPPER.PDF"));
    OpenFileInNewWindow(*frm, seq + QStringLiteral("/m2/UPPER.PDF"), QString());
    ASSERT_EQ(Started.size(), 1);
    // The ending is matched without regard to case: the viewer gets the file where it is present.
    if (QFileInfo(TPdfViewerLauncher::ViewerProgram()).isExecutable())
        EXPECT_TRUE(Started[0].startsWith(TPdfViewerLauncher::ViewerProgram()));
    // The default reader with a page: the request is reset whatever the reader.
    Started.clear();
    // A page left pending on purpose; the call has to bring it back to -1 even if no reader takes
    // a page.
    frm->jumpToPDFPageIndex = 4;
    OpenFileExternally(*frm, seq + QStringLiteral("/m2/target.pdf"), false, QString());
    EXPECT_EQ(frm->jumpToPDFPageIndex, -1);
    OpenFileExternally(*frm, seq + QStringLiteral("/m1/run.sh"), false, QString());
    // Started is not cleared between the two calls, so the one entry allowed here belongs to the
    // PDF, and the loop makes sure that it is not the script.
    EXPECT_LE(Started.size(), 1);
    for (const QString& s : Started)
        EXPECT_FALSE(s.contains(QLatin1String("run.sh")));
}

TEST_F(LinkRoutesTest, SecondViewerGetsTheWholeFolder)
{
    // Blanks, an umlaut and Chinese characters, so that a lost or split character in the argument
    // would show.
    const QString folder = dir.path() + QStringLiteral("/Präparat ü 申请");
    QDir().mkpath(folder);
    frm->pcApplist->setCurrentWidget(frm->tsApplist);
    auto* item = new QTreeWidgetItem(frm->lvAppList);
    item->setText(5, folder); // the folder column of the application list
    // Nothing selected.
    frm->lvAppList->setCurrentItem(nullptr);
    frm->mniOpenInNewWindowClick();
    // With no row selected the command gives a message and returns without starting anything.
    EXPECT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Started.isEmpty());
    frm->lvAppList->setCurrentItem(item);
    item->setSelected(true);
    frm->mniOpenInNewWindowClick();
    ASSERT_EQ(Started.size(), 1);
    const QStringList parts = Started[0].split(u'|');
    // Three parts: this very program, "1" and the folder. The blanks in the folder must not split
    // it into more arguments.
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0], QCoreApplication::applicationFilePath());
    EXPECT_EQ(parts[1], QStringLiteral("1"));
    // The folder travels percent-encoded, so no raw umlaut is left in it, and decoding gives back
    // the exact path.
    EXPECT_FALSE(parts[2].contains(u'ä'));
    EXPECT_EQ(QUrl::fromPercentEncoding(parts[2].toLatin1()), folder);
    // A folder that no longer exists is told; nothing starts.
    QDir(folder).removeRecursively();
    Messages.clear();
    frm->lvAppList->setCurrentItem(item);
    item->setSelected(true);
    frm->mniOpenInNewWindowClick();
    EXPECT_EQ(Messages.size(), 1);
    // Still the one start from before; Started was not cleared, so a second one would make it 2.
    EXPECT_EQ(Started.size(), 1);
}

TEST_F(LinkRoutesTest, NextPassesHiddenNodesAndOpensStudies)
{
    TVirtualStringTree tree;
    tree.SetNodeDataType<TItemNodeInfo>();
    // Adds a node and sets its kind in the record the tree keeps for it. Nodes are appended, so
    // the order of the calls is the order of the walk.
    auto add = [&](PVirtualNode parent, TNodeType kind) {
        const PVirtualNode n = tree.AddChild(parent);
        tree.GetNodeData<TItemNodeInfo>(n)->NodeType = kind;
        return n;
    };
    const PVirtualNode section = add(nullptr, ntSection);
    const PVirtualNode a = add(section, ntLeaf);
    const PVirtualNode hidden = add(section, ntLeaf);
    tree.SetVisible(hidden, false);
    const PVirtualNode study = add(section, ntSTFCompositeSection);
    const PVirtualNode inStudy = add(study, ntSTFLeaf);
    // Collapsed on purpose: Next has to expand the study to reach the document inside it.
    tree.SetExpanded(study, false);
    // From the first leaf the walk passes the hidden one and the study's own node and ends at the
    // leaf in the study. The lines below check what it leaves behind: the study expanded, the node
    // focused and remembered, and the tree noted in the record.
    EXPECT_EQ(frm->GetNextItemNodeInfo(a, &tree), tree.GetNodeData<TItemNodeInfo>(inStudy));
    EXPECT_TRUE(tree.Expanded(study));
    EXPECT_EQ(frm->JumpToNode, inStudy);
    EXPECT_EQ(tree.FocusedNode(), inStudy);
    EXPECT_EQ(tree.GetNodeData<TItemNodeInfo>(inStudy)->BelongTovstTree, &tree);
    // After the last document: none, and the walk stays where it was.
    EXPECT_EQ(frm->GetNextItemNodeInfo(inStudy, &tree), nullptr);
    EXPECT_EQ(frm->JumpToNode, inStudy);
    // Previous passes the hidden one back to the first.
    PVirtualNode jump = nullptr;
    // This function reports its node through jump, so the window's JumpToNode is not needed here.
    EXPECT_EQ(FindPreviousDocumentNode(inStudy, &tree, jump), tree.GetNodeData<TItemNodeInfo>(a));
    // Without a tab, Prev and Next do nothing and leave both buttons enabled.
    frm->tbtnDocNextClick();
    frm->tbtnDocPreClick();
    EXPECT_EQ(frm->pcContent->count(), 0);
    EXPECT_TRUE(frm->tbtnDocNext->isEnabled());
    EXPECT_TRUE(frm->tbtnDocPre->isEnabled());
}

// Open outside the main window per record: a file record, a leaf's url, nothing
// without a record or for a deleted leaf, a program never.
TEST_F(LinkRoutesTest, OpenOutsideCommandsTakeTheirRecord)
{
    // A missing record is passed over without a message, unlike the refusal of a program below.
    OpenNodeExternally(*frm, nullptr, true);
    EXPECT_TRUE(Started.isEmpty());
    EXPECT_TRUE(Messages.isEmpty());

    const QString source = seq + QStringLiteral("/m1/source.pdf");
    OpenNodeExternally(*frm, rec.get(), true);
    ASSERT_EQ(Started.size(), 1);
    // The separator before the path shows that the file is the whole last argument, whichever
    // program was started.
    EXPECT_TRUE(Started[0].endsWith(u'|' + source)) << Started[0].toStdString();

    // A leaf: its url; a deleted leaf: nothing.
    TLeafInfo leaf;
    leaf.url = seq + QStringLiteral("/m2/target.pdf");
    // The record only points to the leaf, so a change to the leaf is seen by the next call without
    // setting it again.
    TItemNodeInfo leafRec;
    leafRec.NodeType = ntLeaf;
    leafRec.LeafInfo = &leaf;
    Started.clear();
    OpenNodeExternally(*frm, &leafRec, true);
    ASSERT_EQ(Started.size(), 1);
    EXPECT_TRUE(Started[0].endsWith(u'|' + leaf.url)) << Started[0].toStdString();
    // The operation alone makes the leaf a deleted one; its url still leads to an existing file,
    // which must not be opened.
    leaf.operation = QStringLiteral("delete");
    Started.clear();
    OpenNodeExternally(*frm, &leafRec, true);
    EXPECT_TRUE(Started.isEmpty());

    // A program is never handed to the desktop.
    TPhysicsFileInfo script;
    script.LongFileName = seq + QStringLiteral("/m1/run.sh");
    TItemNodeInfo scriptRec;
    scriptRec.NodeType = ntPhysicsFile;
    scriptRec.PhysicsFileInfo = &script;
    Messages.clear();
    // Called with both values of the flag, as each may take another route; each must refuse with a
    // message of its own, hence two below.
    OpenNodeExternally(*frm, &scriptRec, false);
    OpenNodeExternally(*frm, &scriptRec, true);
    EXPECT_TRUE(Started.isEmpty());
    EXPECT_EQ(Messages.size(), 2);
}
