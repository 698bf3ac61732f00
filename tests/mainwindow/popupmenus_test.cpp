// The other trees' and the content tabs' popup menus in the main window on
// the EU sample: the menus and items made, Verify Checksum and Copy Link from
// the table of contents, Expand All and Collapse All on the folder page.
#include "mainwindow_fixture.h"

#include "core/model/applicationinfo.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/popupstates.h"
#include "mainwindow/stubs_properties.h"
#include "mainwindow/dialogs/frmreferrencedsf.h"
#include "mainwindow/tocpopup.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "treeviews/nodetests.h"
#include "mainwindow/documents/contentpagecontrol.h"

#include <QFileInfo>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QTabWidget>

#include <memory>

namespace {

// Each test gets a fresh main window with the EU sample open and the table of contents as the
// active left page. The tests then put a tree and its focus in a known state, find a menu action
// by object name and trigger it, or call the handler directly, and read the result from the
// windows, the clipboard or the trees. Verify and Toc are plain pointers beside the owning Frm, so
// they are of use only while Frm lives.
class PopupMenusTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Frm = std::make_unique<TFrmMain>(QStringList{});
        // Built with the main window as its argument and hidden at once, so that a later
        // isVisible() can only come from the command under test.
        Verify = new TFrmVerifyResult(Frm.get());
        Verify->hide();
        Frm->OpenApp(QStringLiteral(CORVANE_SAMPLES "/eu-app"));
        Toc = Frm->VSTeCTDTOC->Tree();
        // A fatal failure here leaves SetUp early, and GoogleTest then skips the test body, so no
        // test runs on an empty tree.
        ASSERT_NE(Toc->GetFirst(), nullptr);
        Frm->pcLeft->setCurrentWidget(Frm->tsTOC);
    }
    void TearDown() override
    {
        // The window goes before the base class tears down, while what the base SetUp prepared is
        // still there. Toc must not be used after this line.
        Frm.reset();
        MainWindowTest::TearDown();
    }
    TItemNodeInfo* Rec(TVirtualStringTree* t, PVirtualNode n) const { return t->GetNodeData<TItemNodeInfo>(n); }
    // Returns the first leaf in tree order that has a LeafInfo and is not a "delete" leaf, or null
    // when there is none, which the callers assert on. Closed sections are expanded before the
    // walk steps on with GetNext, so the nodes below them are reached too. The tree stays expanded
    // afterwards.
    PVirtualNode FirstLeaf()
    {
        bool expanding = false;
        ExpandTopLevelNodes(Toc, expanding);
        for (PVirtualNode n = Toc->GetFirst(); n; n = Toc->GetNext(n)) {
            if (Rec(Toc, n) && Rec(Toc, n)->NodeType == ntSection && !Toc->Expanded(n))
                Toc->SetExpanded(n, true);
            if (Rec(Toc, n) && Rec(Toc, n)->NodeType == ntLeaf && Rec(Toc, n)->LeafInfo &&
                Rec(Toc, n)->LeafInfo->operation != "delete")
                return n;
        }
        return nullptr;
    }
    // findChild searches recursively, so actions inside submenus are found as well. A null menu or
    // an unknown name gives null.
    QAction* Item(QMenu* m, const char* name) const
    {
        return m ? m->findChild<QAction*>(QString::fromLatin1(name)) : nullptr;
    }
    std::unique_ptr<TFrmMain> Frm;
    TFrmVerifyResult* Verify = nullptr;
    TVirtualStringTree* Toc = nullptr;
};

TEST_F(PopupMenusTest, MenusAndTheirItemsExist)
{
    const struct
    {
        QMenu* Menu;
        TPopupMenuKind Kind;
    } menus[] = {{Frm->PMActivityView, TPopupMenuKind::ActivityView},
                 {Frm->PMCategoryView, TPopupMenuKind::CategoryView},
                 {Frm->pmFV, TPopupMenuKind::FolderView},
                 {Frm->pmNeESCV, TPopupMenuKind::NeesView},
                 {Frm->pmPageContent, TPopupMenuKind::PageContent}};
    for (const auto& m : menus) {
        ASSERT_NE(m.Menu, nullptr);
        // The count must be exactly one: zero means that an item of the table was not built, two
        // that it was built twice under the same name.
        for (const TPopupMenuItem& i : PopupMenuItems(m.Kind))
            EXPECT_EQ(m.Menu->findChildren<QAction*>(QString::fromLatin1(i.Name)).size(), 1)
                << m.Menu->objectName().toStdString() << " " << i.Name;
    }
    EXPECT_EQ(Item(Frm->pmFV, "mniFVLocateInWindowsExplore")->text(), "Open file &location");
    EXPECT_EQ(Item(Frm->pmFV, "NeeSReviewStatusLeaf")->text(), "Set Reivew Status");
    EXPECT_NE(Item(Frm->pmFV, "NeeSReviewStatusLeaf")->menu(), nullptr);
}

TEST_F(PopupMenusTest, VerifyChecksumOfTheRootShowsTheWindowAndARunningOneOnlyComesForward)
{
    Toc->SetFocusedNode(Toc->GetFirst());
    // The opening handler runs first because it sets the item states, and a disabled action
    // ignores trigger().
    TocPopupOpening(*Frm);
    QAction* validate = Item(Frm->pmTOCPopup, "ValidateV1");
    ASSERT_NE(validate, nullptr);
    EXPECT_TRUE(validate->isEnabled());
    validate->trigger();
    EXPECT_TRUE(Verify->isVisible());
    EXPECT_EQ(Verify->DisplayCaption, Frm->AppDisplayInfo());

    Verify->hide();
    // The first run set this caption to AppDisplayInfo(). The made-up text therefore shows whether
    // the second call starts over: it must return false, bring the hidden window back and leave
    // "running" in place.
    Verify->DisplayCaption = QStringLiteral("running");
    Frm->isVerifing = true;
    EXPECT_FALSE(Frm->VerifyNodeChecksums(Toc, Toc->GetFirst(), true));
    EXPECT_TRUE(Verify->isVisible());
    EXPECT_EQ(Verify->DisplayCaption, "running") << "the running verification keeps its state";
    // Cleared so that the last check differs from the first trigger by the active page and not by
    // a verification in progress.
    Frm->isVerifing = false;

    // Other pages: nothing.
    Verify->hide();
    Frm->pcLeft->setCurrentWidget(Frm->tsFolderView);
    ValidateV1Click(*Frm);
    EXPECT_FALSE(Verify->isVisible());
}

TEST_F(PopupMenusTest, CopyLinkPutsTheLeafsLocalPathOnTheClipboard)
{
    const PVirtualNode leaf = FirstLeaf();
    ASSERT_NE(leaf, nullptr);
    Toc->SetFocusedNode(leaf);
    // Emptied first, so that text left by an earlier test or by the desktop cannot pass for the
    // copied path.
    QGuiApplication::clipboard()->clear();
    TocPopupOpening(*Frm);
    Item(Frm->pmTOCPopup, "miCopyLink")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Rec(Toc, leaf)->LeafInfo->url);
    EXPECT_TRUE(QFileInfo(QGuiApplication::clipboard()->text()).isAbsolute());

    // No leaf: nothing copied.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // The marker text tells "nothing was written" apart from "an empty text was written", which a
    // cleared clipboard could not.
    CopyLeafLink(*Frm, nullptr);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
}

TEST_F(PopupMenusTest, ExpandAllAndCollapseAllFollowTheActivePage)
{
    Frm->pcLeft->setCurrentWidget(Frm->tsFolderView);
    TVirtualStringTree* folder = Frm->VSTFolder->Tree();
    if (!folder->GetFirst())
        Frm->BuildFolderViewTree(QStringLiteral(CORVANE_SAMPLES "/eu-app"));
    const PVirtualNode root = folder->GetFirst();
    ASSERT_NE(root, nullptr);
    folder->SetFocusedNode(root);
    Item(Frm->pmFV, "ExpandAll1")->trigger();
    int nodes = 0;
    for (PVirtualNode n = folder->GetFirst(); n; n = folder->GetNext(n)) {
        ++nodes;
        // Nodes without children are left out, as there is nothing to expand in them.
        if (folder->ChildCount(n) > 0)
            EXPECT_TRUE(folder->Expanded(n));
    }
    // Guards the loop above: on a tree with a root alone it would pass without showing that deeper
    // folders were opened.
    EXPECT_GT(nodes, 3);
    Item(Frm->pmFV, "Collapse1")->trigger();
    for (PVirtualNode n = folder->GetFirst(); n; n = folder->GetNext(n))
        EXPECT_FALSE(folder->Expanded(n));

    // The table of contents is left alone from the folder page.
    Toc->SetFocusedNode(Toc->GetFirst());
    // Compared with the state found here, so the check holds whether the root of the table of
    // contents starts open or closed.
    const bool before = Toc->Expanded(Toc->GetFirst());
    btnOpenNodeClick(*Frm);
    EXPECT_EQ(Toc->Expanded(Toc->GetFirst()), before);
}

TEST_F(PopupMenusTest, TabMenuOfAnOpenPdfShowsItsItems)
{
    const PVirtualNode leaf = FirstLeaf();
    ASSERT_NE(leaf, nullptr);
    TItemNodeInfo* r = Rec(Toc, leaf);
    // The PDF items expected below depend on the file type, so another kind of first leaf should
    // stop the test here and not fail later on a menu item.
    ASSERT_TRUE(r->LeafInfo->OriginalURL.endsWith(".pdf", Qt::CaseInsensitive) ||
                r->LeafInfo->url.endsWith(".pdf", Qt::CaseInsensitive));
    // The menu reads the active tab's record.
    Frm->OpenedItemNodeInfoList.clear();
    Frm->OpenedItemNodeInfoList.append(r);
    if (r->LeafInfo->OriginalURL.isEmpty())
        r->LeafInfo->OriginalURL = r->LeafInfo->url;
    Frm->pcContent->addTab(new QWidget, QStringLiteral("doc"));
    Frm->pcContent->setCurrentIndex(0);
    // Emitting the signal runs the connected handler without opening the menu, which would need a
    // user to close it.
    emit Frm->pmPageContent->aboutToShow();
    for (const char* n : {"PDFLinks1", "MenuItem6", "MenuItem11", "miCopyLinkTab", "AddToOfflineWorkspace2"})
        EXPECT_TRUE(Item(Frm->pmPageContent, n)->isVisible()) << n;
    EXPECT_FALSE(Item(Frm->pmPageContent, "Notes1")->isVisible()) << "no review service";
    EXPECT_EQ(Item(Frm->pmPageContent, "MenuItem11")->property("ImageIndex").toInt(), 39);
    // The list points at a record that belongs to the tree, so it is emptied before the window is
    // torn down.
    Frm->OpenedItemNodeInfoList.clear();
}

TEST_F(PopupMenusTest, FolderFileCrossReferencesFromTheSameFileList)
{
    Frm->pcLeft->setCurrentWidget(Frm->tsFolderView);
    TVirtualStringTree* folder = Frm->VSTFolder->Tree();
    if (!folder->GetFirst())
        Frm->BuildFolderViewTree(QStringLiteral(CORVANE_SAMPLES "/eu-app"));
    PVirtualNode file = nullptr;
    // Folders are expanded on the way, as in FirstLeaf, and the walk ends at the first file node
    // that has its PhysicsFileInfo.
    for (PVirtualNode n = folder->GetFirst(); n && !file; n = folder->GetNext(n)) {
        if (folder->ChildCount(n) > 0 && !folder->Expanded(n))
            folder->SetExpanded(n, true);
        if (Rec(folder, n) && Rec(folder, n)->NodeType == ntPhysicsFile && Rec(folder, n)->PhysicsFileInfo)
            file = n;
    }
    ASSERT_NE(file, nullptr);
    folder->SetFocusedNode(file);
    TFrmReferrencedSF* w = Frm->FrmReferrencedSF;
    ASSERT_NE(w, nullptr);
    // With no leaves in the global list nothing can match the file, so the command must give one
    // message and keep the window hidden.
    Frm->GloLeafList.clear();
    Messages.clear();
    Item(Frm->pmFV, "LeafListreferencedthesamefile2")->trigger();
    EXPECT_EQ(Messages.size(), 1) << "nothing refers to it";
    EXPECT_FALSE(w->isVisible());

    const PVirtualNode leaf = FirstLeaf();
    ASSERT_NE(leaf, nullptr);
    TItemNodeInfo* r = Rec(Toc, leaf);
    const QString saved = r->LeafInfo->url;
    // The leaf is pointed at the focused file's full name and is the only entry in the list, which
    // makes exactly one match. The old url is put back at the end.
    r->LeafInfo->url = Rec(folder, file)->PhysicsFileInfo->LongFileName;
    Frm->GloLeafList.append(r);
    // The first trigger left one message behind, which would make the isEmpty() check below fail.
    Messages.clear();
    Item(Frm->pmFV, "LeafListreferencedthesamefile2")->trigger();
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->ALeafList.size(), 1);
    EXPECT_EQ(w->DisplayInfo, Rec(folder, file)->PhysicsFileInfo->LongFileName);
    EXPECT_EQ(w->vstTree, Frm->VSTeCTDSV->Tree());
    w->hide();
    Frm->GloLeafList.clear();
    r->LeafInfo->url = saved;
}

} // namespace
