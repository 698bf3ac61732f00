// Report > Section Attributes... on the eu-app sample: the list window, and
// its jump into the Sequences tab.
#include "mainwindow_fixture.h"

#include "mainwindow/mainwindow.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "properties/frmsectionattr.h"
#include "treeviews/treeroutines.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTabWidget>

#include <memory>

namespace {

class SectionAttrWindowTest : public MainWindowTest
{
public:
    void TearDown() override
    {
        // The hook is reached through a free function and outlives the test, while its lambda
        // refers to locals and to Frm. It is cleared before the window goes.
        SectionAttrShowHook() = nullptr;
        Frm.reset();
        MainWindowTest::TearDown();
    }
    std::unique_ptr<TFrmMain> Frm;
};

TEST_F(SectionAttrWindowTest, ListJumpsToTheSectionInTheSequenceView)
{
    Frm = std::make_unique<TFrmMain>(QStringList{});
    Frm->resize(1200, 800);
    // Without an application the command does nothing.
    int shown = 0;
    // A counter is enough here: it stays 0 as long as no window comes up.
    SectionAttrShowHook() = [&](TFrmSectionAttr&) { ++shown; };
    Frm->ListofSectionAttributes1->trigger();
    EXPECT_EQ(shown, 0);

    Frm->OpenApp(QStringLiteral(CORVANE_SAMPLES "/eu-app"));
    ASSERT_NE(Frm->VSTeCTDTOC->Tree()->GetFirst(), nullptr);
    Frm->pcLeft->setCurrentWidget(Frm->tsTOC);
    const TSectionInfo* jumped = nullptr;
    // Stands in for the user while the window is open: it prepares the window, picks a section and
    // clicks it.
    SectionAttrShowHook() = [&](TFrmSectionAttr& frm) {
        ++shown;
        // The wait cursor of the gathering is gone while the window is open.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        frm.FormShow();
        EXPECT_EQ(frm.vstTree, Frm->VSTeCTDSV->Tree());
        EXPECT_EQ(frm.lbAppInfo->text(), Frm->AppDisplayInfo());
        TVirtualStringTree* t = frm.vstSectionAttr->Tree();
        // The top node is a group, so the section to jump to is its first child.
        PVirtualNode section = t->GetFirstChild(t->GetFirst());
        ASSERT_NE(section, nullptr);
        // Kept for the checks after the command has returned, when the list window may be gone.
        jumped = t->GetNodeData<TItemNodeInfo>(section)->SectionInfo;
        t->SetFocusedNode(section);
        frm.vstSectionAttrClick();
    };
    Frm->ListofSectionAttributes1->trigger();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_NE(jumped, nullptr);
    EXPECT_EQ(Frm->pcLeft->currentWidget(), Frm->tsSequenceView);
    TVirtualStringTree* sv = Frm->VSTeCTDSV->Tree();
    const TItemNodeInfo* focused = sv->GetNodeData<TItemNodeInfo>(sv->FocusedNode());
    ASSERT_NE(focused, nullptr);
    ASSERT_NE(focused->SectionInfo, nullptr);
    // The sections are compared with IsSameSection and not by address, so the two trees need not
    // share one object.
    EXPECT_TRUE(IsSameSection(focused->SectionInfo, jumped, false));
}

} // namespace
