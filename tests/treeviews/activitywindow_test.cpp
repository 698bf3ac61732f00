// The activity view, the activities list, the folder view and the study
// outline of the main window over the eu sample, offscreen.
#include "core/folders/folders.h"
#include "core/model/applicationinfo.h"
#include "mainwindow/mainmessages.h"
#include "mainwindow/mainwindow.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "properties/frmreguactivitylist.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolBox>
#include <QTreeWidget>

namespace {

TItemNodeInfo* Rec(TVirtualStringTree* t, PVirtualNode n)
{
    return t->GetNodeData<TItemNodeInfo>(n);
}

class ActivityWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetAppDirOverride(QStringLiteral(CORVANE_PROGRAM_DATA));
        QDir(GetDataFolder()).removeRecursively();
        QDir().mkpath(GetDataFolder());
        SetMainMessageDlgHook([](const QString&, const QString&, TMsgDlgType, TMsgDlgButtons, bool) { return mrOk; });
        Frm = std::make_unique<TFrmMain>(QStringList{});
        Frm->OpenApp(QStringLiteral(CORVANE_SAMPLES) + QStringLiteral("/eu-app"));
        ASSERT_NE(Frm->VSTeCTDTOC->Tree()->GetFirst(), nullptr);
    }
    void TearDown() override
    {
        Frm.reset();
        SetMainMessageDlgHook({});
        SetAppDirOverride(QString());
    }
    TSubmissionInfo* Seq(const char* n) { return Frm->Parser()->ApplicationInfo->GetSubmissionBySequenceNum(n); }
    std::unique_ptr<TFrmMain> Frm;
};

} // namespace

TEST_F(ActivityWindowTest, GroupFromTheSequenceViewFillsOnExpansion)
{
    // From the Sequences page's command on 0001.
    Frm->pcLeft->setCurrentWidget(Frm->tsSequenceView);
    TVirtualStringTree* sv = Frm->VSTeCTDSV->Tree();
    PVirtualNode node = nullptr;
    for (PVirtualNode n = sv->GetFirstChild(sv->GetFirst()); n; n = sv->GetNextSibling(n))
        if (Rec(sv, n)->NodeType == ntSubmission && Rec(sv, n)->SubmInfo->SequenceNumber == QLatin1String("0001"))
            node = n;
    ASSERT_NE(node, nullptr);
    sv->SetFocusedNode(node);
    Frm->ActivityView1Click();
    EXPECT_EQ(Frm->pcLeft->currentWidget(), Frm->tsActivityView);
    QToolBox* bar = Frm->RzGroupBarAV;
    ASSERT_EQ(bar->count(), 1);
    EXPECT_TRUE(bar->itemText(0).contains(QStringLiteral("- 0000 <"))) << bar->itemText(0).toStdString();
    EXPECT_EQ(bar->itemToolTip(0), QStringLiteral("0000"));
    EXPECT_FALSE(Frm->MMDefaultAV->isVisibleTo(Frm->tsActivityView));

    // The tree is filled from 0000-0002 only.
    TVirtualStringTree* tree = Frm->GetAVTreeInOpened();
    ASSERT_NE(tree, nullptr);
    const PVirtualNode root = tree->GetFirst();
    EXPECT_TRUE(tree->Expanded(root));
    EXPECT_NE(Rec(tree, tree->GetFirstChild(root))->NodeType, ntTempLoading);
    QSet<QString> seqs;
    for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNext(n))
        if (const TItemNodeInfo* r = Rec(tree, n); r->NodeType == ntLeaf && r->LeafInfo && r->LeafInfo->SubmInfo)
            seqs.insert(r->LeafInfo->SubmInfo->SequenceNumber);
    EXPECT_FALSE(seqs.isEmpty());
    EXPECT_FALSE(seqs.contains(QStringLiteral("0003")));
    EXPECT_EQ(Frm->SequenceInAVList.size(), 3);

    // 0002 is shown already: its group opens, nothing is built.
    Frm->BuildActivityView(Seq("0002"), true);
    EXPECT_EQ(bar->count(), 1);
    // 0003 relates only to itself: a group of its own.
    Frm->BuildActivityView(Seq("0003"), true);
    EXPECT_EQ(bar->count(), 2);
    EXPECT_EQ(bar->currentIndex(), 1);

    // Removing both groups shows the hint again.
    Frm->currentGroupIndex = 1;
    Frm->RemovefromActivityView1Click();
    Frm->currentGroupIndex = 0;
    Frm->RemovefromActivityView1Click();
    EXPECT_EQ(bar->count(), 0);
    EXPECT_TRUE(Frm->MMDefaultAV->isVisibleTo(Frm->tsActivityView));
}

TEST_F(ActivityWindowTest, ActivitiesListHasTwoRowsAndOpens)
{
    int rows = -1;
    Frm->ReguActivityListHook = [&](TFrmReguActivityList& frm) {
        rows = frm.lvReguActList->topLevelItemCount();
        frm.lvReguActList->setCurrentItem(frm.lvReguActList->topLevelItem(0));
        frm.btnOpenActivityClick();
    };
    Frm->DisplayRegulatoryActivityList1Click();
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(Frm->RzGroupBarAV->count(), 1);
}

TEST_F(ActivityWindowTest, FolderViewAndStudyOutline)
{
    Frm->pcLeft->setCurrentWidget(Frm->tsFolderView);
    TVirtualStringTree* folder = Frm->VSTFolder->Tree();
    ASSERT_NE(folder->GetFirst(), nullptr);
    EXPECT_EQ(Rec(folder, folder->GetFirst())->NodeType, ntPhysicsFolder);
    QStringList top;
    for (PVirtualNode n = folder->GetFirstChild(folder->GetFirst()); n; n = folder->GetNextSibling(n))
        top << folder->GetText(n, 0);
    EXPECT_TRUE(top.contains(QStringLiteral("0000")));

    // The study view's outline holds the sample's study.
    Frm->pcLeft->setCurrentWidget(Frm->tsStudyView);
    TVirtualStringTree* outline = Frm->VSTSTF->Tree();
    bool study = false;
    for (PVirtualNode n = outline->GetFirst(); n; n = outline->GetNext(n))
        study = study || Rec(outline, n)->NodeType == ntSTFCompositeSection;
    EXPECT_TRUE(study);
}
