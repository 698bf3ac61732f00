// The activity view, the activities list, the folder view and the study
// outline of the main window over the eu sample, offscreen.
#include "core/base/childlookup.h"
#include "core/folders/folders.h"
#include "core/lang/dmlang.h"
#include "core/model/applicationinfo.h"
#include "mainwindow/mainmessages.h"
#include "mainwindow/mainwindow.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "properties/frmreguactivitylist.h"
#include "treeviews/treeimages.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QTest>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolBox>
#include <QSet>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>

namespace {

// The pointer leads to the record held for the node itself, so a check reads the live NodeType and
// LeafInfo and nothing has to be freed.
TItemNodeInfo* Rec(TVirtualStringTree* t, PVirtualNode n)
{
    return t->GetNodeData<TItemNodeInfo>(n);
}

// Loads the eu sample into a new main window for each test, so groups, view type and tags set by
// one test do not reach the next.
class ActivityWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetAppDirOverride(QStringLiteral(CORVANE_PROGRAM_DATA));
        // Emptied before the window is built, so files kept from an earlier test or run cannot
        // change how it starts.
        QDir(GetDataFolder()).removeRecursively();
        QDir().mkpath(GetDataFolder());
        lang = std::make_unique<TDmLang>();
        lang->LoadLangFile(QStringLiteral(CORVANE_PROGRAM_DATA "/languages/language_en.xml"));
        // Answers messages with mrOk at once; offscreen there is nobody to close a dialog.
        SetMainMessageDlgHook([](const QString&, const QString&, TMsgDlgType, TMsgDlgButtons, bool) { return mrOk; });
        Frm = std::make_unique<TFrmMain>(QStringList{});
        Frm->OpenApp(QStringLiteral(CORVANE_SAMPLES) + QStringLiteral("/eu-app"));
        // A fatal failure in SetUp keeps the test body from running, so the tests may take a
        // loaded application for granted.
        ASSERT_NE(Frm->VSTeCTDTOC->Tree()->GetFirst(), nullptr);
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the window goes first, while the language object, the message
        // hook and the folder override are still in place for its destructor.
        Frm.reset();
        lang.reset();
        SetMainMessageDlgHook({});
        SetAppDirOverride(QString());
    }
    // Works only once OpenApp has filled the parser's ApplicationInfo, which SetUp has done before
    // a test body starts.
    TSubmissionInfo* Seq(const char* n) { return Frm->Parser()->ApplicationInfo->GetSubmissionBySequenceNum(n); }
    std::unique_ptr<TDmLang> lang;
    std::unique_ptr<TFrmMain> Frm;
};

} // namespace

TEST_F(ActivityWindowTest, GroupFromTheSequenceViewFillsOnExpansion)
{
    // From the Sequences page's command on 0001.
    Frm->pcLeft->setCurrentWidget(Frm->tsSequenceView);
    TVirtualStringTree* sv = Frm->VSTeCTDSV->Tree();
    PVirtualNode node = nullptr;
    // Walks the nodes directly below the first root and tests the node type before SubmInfo is
    // read, as other kinds of node may sit among the sequences.
    for (PVirtualNode n = sv->GetFirstChild(sv->GetFirst()); n; n = sv->GetNextSibling(n))
        if (Rec(sv, n)->NodeType == ntSubmission && Rec(sv, n)->SubmInfo->SequenceNumber == QLatin1String("0001"))
            node = n;
    ASSERT_NE(node, nullptr);
    // The command takes no argument, so the focused node has to be set first to tell it which
    // sequence is meant.
    sv->SetFocusedNode(node);
    Frm->ActivityView1Click();
    EXPECT_EQ(Frm->pcLeft->currentWidget(), Frm->tsActivityView);
    QToolBox* bar = Frm->RzGroupBarAV;
    ASSERT_EQ(bar->count(), 1);
    // The command ran on 0001, yet caption and tooltip name 0000: a group is labelled by the
    // sequence its activity starts with, not by the one picked.
    EXPECT_TRUE(bar->itemText(0).contains(QStringLiteral("- 0000 <"))) << bar->itemText(0).toStdString();
    EXPECT_EQ(bar->itemToolTip(0), QStringLiteral("0000"));
    EXPECT_FALSE(Frm->MMDefaultAV->isVisibleTo(Frm->tsActivityView));

    // The tree is filled from 0000-0002 only.
    TVirtualStringTree* tree = Frm->GetAVTreeInOpened();
    ASSERT_NE(tree, nullptr);
    const PVirtualNode root = tree->GetFirst();
    EXPECT_TRUE(tree->Expanded(root));
    // ntTempLoading marks a placeholder child. Finding another type here shows that expanding the
    // root has put real content in its place.
    EXPECT_NE(Rec(tree, tree->GetFirstChild(root))->NodeType, ntTempLoading);
    // Gathers the sequence numbers behind the leaves. The set must not be empty, or the check that
    // 0003 is missing would pass on a tree without leaves.
    QSet<QString> seqs;
    for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNext(n))
        if (const TItemNodeInfo* r = Rec(tree, n); r->NodeType == ntLeaf && r->LeafInfo && r->LeafInfo->SubmInfo)
            seqs.insert(r->LeafInfo->SubmInfo->SequenceNumber);
    EXPECT_FALSE(seqs.isEmpty());
    EXPECT_FALSE(seqs.contains(QStringLiteral("0003")));
    // The three entries stand for 0000, 0001 and 0002, although one command on 0001 brought them
    // in.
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
    // Starts at -1 so that a hook that was not called fails the row check below.
    int rows = -1;
    // The hook plays the user: it counts the rows, picks the first one and then presses open,
    // which needs a current row to act on.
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
    // Takes just the direct children of the root, where the sequence folders such as 0000 are
    // expected.
    for (PVirtualNode n = folder->GetFirstChild(folder->GetFirst()); n; n = folder->GetNextSibling(n))
        top << folder->GetText(n, 0);
    EXPECT_TRUE(top.contains(QStringLiteral("0000")));

    // The study view's outline holds the sample's study.
    Frm->pcLeft->setCurrentWidget(Frm->tsStudyView);
    TVirtualStringTree* outline = Frm->VSTSTF->Tree();
    bool study = false;
    // Looks through the whole outline, since the study node may sit at any depth; one hit is
    // enough.
    for (PVirtualNode n = outline->GetFirst(); n; n = outline->GetNext(n))
        study = study || Rec(outline, n)->NodeType == ntSTFCompositeSection;
    EXPECT_TRUE(study);
}

namespace {

// Leaves of the tree: (visible, operation, text).
struct ShownLeaf
{
    // True when the walk over visible nodes reached the leaf, so a leaf under a hidden section
    // counts as not visible.
    bool visible;
    QString operation;
    QString text;
};

QList<ShownLeaf> Leaves(TVirtualStringTree* tree)
{
    // The rows as a view meets them (a node below a hidden one is not a row).
    QSet<PVirtualNode> rows;
    for (PVirtualNode n = tree->GetFirstVisible(); n; n = tree->GetNextVisible(n))
        rows.insert(n);
    QList<ShownLeaf> out;
    // Second walk, over hidden nodes too, so the result also lists the leaves a view leaves out
    // and tells them apart by the visible flag.
    for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNext(n))
        if (const TItemNodeInfo* r = Rec(tree, n); r && r->NodeType == ntLeaf && r->LeafInfo)
            out << ShownLeaf{rows.contains(n), r->LeafInfo->operation, tree->GetText(n, 0)};
    return out;
}

void ExpandAll(TVirtualStringTree* tree)
{
    // A node is expanded before GetNext moves on, so children that are filled in by the expansion
    // are met and expanded by the same walk.
    for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNext(n))
        tree->SetExpanded(n, true);
}

} // namespace

TEST_F(ActivityWindowTest, SwitchWithoutAGroupChangesOnlyTheViewAndHint)
{
    ASSERT_EQ(Frm->RzGroupBarAV->count(), 0);
    // With no group there is no tree to refill, so the switch has to manage without one: it flips
    // AVViewType, and a second click flips it back.
    Frm->miAVSwitchToClick();
    EXPECT_EQ(Frm->AVViewType, vtCumulativeView);
    // The hint must show plain text, without the ampersand that marks a shortcut letter in a menu
    // caption.
    EXPECT_FALSE(Frm->tbnAVCV->toolTip().contains(QLatin1Char('&')));
    Frm->miAVSwitchToClick();
    EXPECT_EQ(Frm->AVViewType, vtCurrentView);
}

TEST_F(ActivityWindowTest, ActivityViewSwitchShowsEveryVersionAndKeepsTheSectionOnlyBit)
{
    Frm->pcLeft->setCurrentWidget(Frm->tsActivityView);
    Frm->BuildActivityView(Seq("0002"), true);
    TVirtualStringTree* tree = Frm->GetAVTreeInOpened();
    ASSERT_NE(tree, nullptr);
    // Needed before Leaves is called: sections fill on expansion, and rows under a collapsed node
    // would not count as visible.
    ExpandAll(tree);
    const PVirtualNode root = tree->GetFirst();
    EXPECT_EQ(tree->GetText(root, 0), QStringLiteral("Current View of ") + Frm->RzGroupBarAV->itemToolTip(0));

    // Current view: nothing replaced or deleted shows.
    const QList<ShownLeaf> current = Leaves(tree);
    ASSERT_FALSE(current.isEmpty());
    for (const ShownLeaf& l : current)
        if (l.operation == QLatin1String("delete"))
            EXPECT_FALSE(l.visible) << l.text.toStdString();
    const auto visibleCount = [](const QList<ShownLeaf>& ls) {
        return std::count_if(ls.begin(), ls.end(), [](const ShownLeaf& l) { return l.visible; });
    };

    // Tag holds two bits: 2 for section-only and 1 for the cumulative view. Switching takes 2 to 3
    // and back to 2, so the switch may change just the low bit.
    tree->setProperty("Tag", 2); // section-only
    Frm->miAVSwitchToClick();
    EXPECT_EQ(Frm->AVViewType, vtCumulativeView);
    EXPECT_EQ(tree->property("Tag").toInt(), 3);
    EXPECT_TRUE(Frm->tbnAVCV->isChecked());
    EXPECT_TRUE(tree->GetText(root, 0).startsWith(QStringLiteral("Cumulative View of ")));
    const QList<ShownLeaf> cumulative = Leaves(tree);
    // The cumulative view adds the replaced and deleted versions to the rows of the current view,
    // so its count has to be strictly larger.
    EXPECT_GT(visibleCount(cumulative), visibleCount(current));
    // A delete leaf reads as its note: "<" + the delete text + " " + sequence + "> " + old title.
    bool sawDelete = false;
    for (const ShownLeaf& l : cumulative)
        if (l.operation == QLatin1String("delete")) {
            // Without this flag the loop would pass on a tree that has no delete leaves.
            sawDelete = true;
            EXPECT_TRUE(l.visible);
            EXPECT_TRUE(l.text.startsWith(QLatin1Char('<'))) << l.text.toStdString();
        }
    EXPECT_TRUE(sawDelete);

    Frm->miAVSwitchToClick();
    EXPECT_EQ(tree->property("Tag").toInt(), 2);
    EXPECT_EQ(visibleCount(Leaves(tree)), visibleCount(current));
    // The table of contents is untouched by the activity's view.
    EXPECT_EQ(Frm->TOCViewType(), vtCurrentView);
}

TEST_F(ActivityWindowTest, OpeningAGroupFollowsItsTreesTag)
{
    Frm->pcLeft->setCurrentWidget(Frm->tsActivityView);
    Frm->BuildActivityView(Seq("0002"), true);
    Frm->BuildActivityView(Seq("0003"), true);
    ASSERT_EQ(Frm->RzGroupBarAV->count(), 2);
    TVirtualStringTree* first = FindChildOf<TVirtualStringTreeView>(Frm->RzGroupBarAV->widget(0))->Tree();
    // 3 is section-only plus cumulative. It is set on the first tree alone, so the view type has
    // to come from the tree of the group being opened and not from the last switch.
    first->setProperty("Tag", 3);
    Frm->AVGroupOpen(0);
    EXPECT_EQ(Frm->AVViewType, vtCumulativeView);
    EXPECT_TRUE(Frm->tbnAVCV->isChecked());
    EXPECT_EQ(Frm->tbnAVCV->property("ImageIndex").toInt(), 19);
    // The second tree's tag was left as built, so opening its group takes the window back to the
    // current view and releases the button.
    Frm->AVGroupOpen(1);
    EXPECT_EQ(Frm->AVViewType, vtCurrentView);
    EXPECT_FALSE(Frm->tbnAVCV->isChecked());
}

TEST_F(ActivityWindowTest, RemoveActsOnTheGroupARightPressWasMadeOn)
{
    Frm->pcLeft->setCurrentWidget(Frm->tsActivityView);
    Frm->show();
    Frm->BuildActivityView(Seq("0002"), true);
    Frm->BuildActivityView(Seq("0003"), true);
    QToolBox* bar = Frm->RzGroupBarAV;
    ASSERT_EQ(bar->count(), 2);
    // Kept before the removal, because afterwards index 0 is the one left and its caption has to
    // be compared with this one.
    const QString second = bar->itemText(1);
    Frm->AVGroupOpen(0);
    ASSERT_EQ(bar->currentIndex(), 0);
    // A right press on the second group's caption, the first one open.
    const QList<QAbstractButton*> buttons =
        bar->findChildren<QAbstractButton*>(QStringLiteral("qt_toolbox_toolboxbutton"), Qt::FindDirectChildrenOnly);
    // Qt's QToolBox gives its caption buttons this internal object name. The size check also
    // guards the use of buttons[1] below.
    ASSERT_EQ(buttons.size(), 2);
    QTest::mousePress(buttons[1], Qt::RightButton);
    QTest::mouseRelease(buttons[1], Qt::RightButton);
    EXPECT_EQ(Frm->currentGroupIndex, 1);
    // A left press names no group for the command.
    Frm->AVGroupMouseDown(0, Qt::LeftButton);
    // The index is still 1 from the right press, so the remove command below acts on the second
    // group although the first one is open.
    EXPECT_EQ(Frm->currentGroupIndex, 1);
    Frm->RemovefromActivityView1Click();
    ASSERT_EQ(bar->count(), 1);
    EXPECT_NE(bar->itemText(0), second);
}

TEST_F(ActivityWindowTest, ActivitiesListRowsShowTheActivityImage)
{
    ASSERT_EQ(ImageListReguAct().size(), ImageListReguActCount);
    EXPECT_EQ(ImageListReguActTable().value(0).Name, QStringLiteral("regulatory activity"));
    bool imaged = false;
    Frm->ReguActivityListHook = [&](TFrmReguActivityList& frm) {
        // A failed ASSERT leaves just the hook here, not the test. The flag imaged then stays
        // false and the last check fails as well.
        ASSERT_GT(frm.lvReguActList->topLevelItemCount(), 0);
        imaged = !frm.lvReguActList->topLevelItem(0)->icon(0).isNull();
    };
    Frm->DisplayRegulatoryActivityList1Click();
    EXPECT_TRUE(imaged);
}

namespace {

// Sections that hold nodes are shown exactly when one of their children is.
QStringList EmptyRuleBreaches(TVirtualStringTree* tree)
{
    // Collects the captions of sections that break the rule, so an empty list means that the tree
    // keeps it.
    QStringList out;
    for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNext(n)) {
        const TItemNodeInfo* r = Rec(tree, n);
        // Sections without child nodes are passed over, as the rule compares a section with its
        // children and has nothing to compare here.
        if (!r || r->NodeType != ntSection || tree->ChildCount(n) == 0)
            continue;
        bool child = false;
        for (PVirtualNode c = tree->GetFirstChild(n); c && !child; c = tree->GetNextSibling(c))
            child = tree->IsVisible(c);
        // Catches both directions: a section shown with no visible child, and a section hidden
        // although a child is visible.
        if (child != tree->IsVisible(n))
            out << tree->GetText(n, 0);
    }
    return out;
}

} // namespace

TEST_F(ActivityWindowTest, EmptySectionsFollowEachActivityView)
{
    // The rule holds just while empty sections are hidden, so the setting is checked before
    // anything is built.
    ASSERT_FALSE(Frm->ConfigItem()->ShowEmptySections);
    Frm->pcLeft->setCurrentWidget(Frm->tsActivityView);
    Frm->BuildActivityView(Seq("0002"), true);
    TVirtualStringTree* tree = Frm->GetAVTreeInOpened();
    ASSERT_NE(tree, nullptr);
    ExpandAll(tree);
    EXPECT_EQ(EmptyRuleBreaches(tree), QStringList());
    // Switching changes which leaves show, so section visibility has to be worked out again each
    // time, on the way to the cumulative view and on the way back.
    Frm->miAVSwitchToClick();
    EXPECT_EQ(EmptyRuleBreaches(tree), QStringList());
    Frm->miAVSwitchToClick();
    EXPECT_EQ(EmptyRuleBreaches(tree), QStringList());
}
