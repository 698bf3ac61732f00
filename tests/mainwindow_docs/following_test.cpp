// The study tab's list of tagging-file versions with its menu, and the
// revisions window following the active tab.
#include "../mainwindow/mainwindow_fixture.h"

#include "core/base/childlookup.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "core/model/stfmodel.h"
#include "mainwindow/documents/contentpagecontrol.h"
#include "mainwindow/documents/framedocs.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/tocpopup.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "properties/frmsubmissionhistory.h"

#include <QAction>
#include <QMenu>
#include <QTabBar>
#include <QTreeWidget>

#include <memory>

namespace {

// Runs a real main window over application folders on disk and checks what follows from the active
// tab: the versions listed in a study's tab, and the revisions window. Open builds the window and
// has to come first, because the node lookups and OpenNode walk the tree it stores in Toc.
// OpenStudy also fills Study, which the tests then compare with the rows on screen. Toc and Study
// are borrowed from the window in Frm and are of no use once TearDown has destroyed it. Commands
// go through the menus' own actions, so the wiring of the menus is tested too.
class FollowingTest : public MainWindowTest
{
protected:
    // Each node is expanded before its successor is asked for, so children that appear on
    // expansion are reached by the same loop. Find depends on this, as it sees just the nodes the
    // tree already has. ASSERT_NE needs a void function, so the results are left in members.
    void Open(const QString& folder)
    {
        Frm = std::make_unique<TFrmMain>(QStringList{});
        Frm->resize(1200, 800);
        Frm->OpenApp(folder);
        Toc = Frm->VSTeCTDTOC->Tree();
        ASSERT_NE(Toc->GetFirst(), nullptr);
        Frm->pcLeft->setCurrentWidget(Frm->tsTOC);
        // Every level, the lazy ones too.
        for (PVirtualNode x = Toc->GetFirst(); x; x = Toc->GetNext(x))
            Toc->SetExpanded(x, true);
    }
    // The window goes first, while whatever the base fixture takes down is still in place.
    void TearDown() override
    {
        Frm.reset();
        MainWindowTest::TearDown();
    }
    // Hands out the record stored in the node itself, not a copy; it can be null, which Find
    // checks before matching.
    TItemNodeInfo* Rec(PVirtualNode n) const { return Toc->GetNodeData<TItemNodeInfo>(n); }
    // Walks in tree order and stops at the first match, so with duplicates the topmost node wins.
    // Nodes without a record are passed over, and null means no match.
    PVirtualNode Find(const std::function<bool(const TItemNodeInfo&)>& match) const
    {
        for (PVirtualNode n = Toc->GetFirst(); n; n = Toc->GetNext(n))
            if (const TItemNodeInfo* r = Rec(n); r && match(*r))
                return n;
        return nullptr;
    }
    // The title must match exactly, case included. The node type is tested first because LeafInfo
    // is of interest for leaves alone, and a leaf without it is skipped.
    PVirtualNode LeafTitled(const QString& title) const
    {
        return Find([&](const TItemNodeInfo& r) {
            return r.NodeType == ntLeaf && r.LeafInfo && r.LeafInfo->title == title;
        });
    }
    // The action is looked up by its object name, not by the caption on screen. A missing menu and
    // a missing item both end in the same failed assertion, which prints the name.
    void Trigger(QMenu* menu, const char* item)
    {
        QAction* a = menu ? menu->findChild<QAction*>(QString::fromLatin1(item)) : nullptr;
        ASSERT_NE(a, nullptr) << item;
        a->trigger();
    }
    // "Open" of the table-of-contents menu on a node.
    void OpenNode(PVirtualNode n)
    {
        // The menu action takes no node, so the focus and the selection have to be set before it
        // is triggered.
        Toc->SetFocusedNode(n);
        Toc->SetSelected(n, true);
        Trigger(Frm->pmTOCPopup, "miOpenNewTab");
    }

    // The study's tab, opened with "Open" of the study outline's menu; its frame.
    TFrameStudy* OpenStudy(const QString& studyId)
    {
        // The list of unreadable tagging files is a modal window: not shown here.
        Frm->ViewBuilders.ShowSTFFileNameList = [] {};
        Frm->pcLeft->setCurrentWidget(Frm->tsStudyView);
        TVirtualStringTree* outline = Frm->VSTSTF->Tree();
        PVirtualNode study = nullptr;
        // The search ends at the first composite section with this study ID, since the loop
        // condition also tests study.
        for (PVirtualNode n = outline->GetFirst(); n && !study; n = outline->GetNext(n))
            if (const TItemNodeInfo* r = outline->GetNodeData<TItemNodeInfo>(n);
                r && r->NodeType == ntSTFCompositeSection && r->STFLeafInfo && r->STFLeafInfo->STFStudyID == studyId)
                study = n;
        if (!study)
            return nullptr;
        // Kept for the test, which compares the tab with this list of versions.
        Study = outline->GetNodeData<TItemNodeInfo>(study)->STFLeafInfo;
        outline->SetFocusedNode(study);
        outline->SetSelected(study, true);
        QAction* open = Frm->PMSTF ? Frm->PMSTF->findChild<QAction*>(QStringLiteral("miSTFOpen")) : nullptr;
        if (!open)
            return nullptr;
        open->trigger();
        // Exactly one tab must be open now, so this helper works only when no tab was open before
        // the call; otherwise it returns null like the other failures.
        return Frm->pcContent->count() == 1 ? FindChildOf<TFrameStudy>(Frm->pcContent->ActivePage()) : nullptr;
    }

    std::unique_ptr<TFrmMain> Frm;
    TVirtualStringTree* Toc = nullptr;
    const TSTFLeafInfo* Study = nullptr;
};

TEST_F(FollowingTest, StudyTabListsTheTaggingFileVersionsAndOpensThem)
{
    Open(QStringLiteral(CORVANE_TEST_DATA "/stf/app"));
    TFrameStudy* frame = OpenStudy(QStringLiteral("ST-201"));
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(Study->STFLeafInfoList.size(), 3);
    QTreeWidget* lv = frame->lvHistory;
    ASSERT_EQ(lv->topLevelItemCount(), 3);
    // Oldest version first. The first two were each replaced by a later one, so just the last row
    // carries the status of a current replacement. seqId joins the sequence number and the leaf's
    // ID.
    const struct
    {
        const char* seqId;
        const char* operation;
        quint8 status;
    } rows[] = {{"0003/st201-stf", "new", lcsReplaced}, {"0005/st201-stf5", "replace", lcsReplaced},
                {"0006/st201-stf6", "replace", lcsReplaceLeaf}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QTreeWidgetItem* item = lv->topLevelItem(i);
        EXPECT_EQ(item->text(2), QString::fromLatin1(rows[i].seqId));
        EXPECT_EQ(item->text(3), QStringLiteral("Study ST-201"));
        EXPECT_EQ(item->text(4), QString::fromLatin1(rows[i].operation));
        // Just the end of the path is compared, since the part before it depends on where the test
        // data lies.
        EXPECT_TRUE(item->text(5).endsWith(QStringLiteral("/m5/53-clin-stud-rep/st-201/stf-st-201.xml")))
            << item->text(5).toStdString();
        EXPECT_EQ(item->text(6), GetLifecycleStatusStr(rows[i].status));
        EXPECT_FALSE(item->icon(0).isNull()); // the status picture
        EXPECT_FALSE(item->icon(1).isNull());
        ASSERT_NE(frame->RowRecord(i), nullptr);
        // The part after the slash is the leaf's ID: "0003/st201-stf" gives "st201-stf". This ties
        // the record behind a row to the text shown in it.
        EXPECT_EQ(frame->RowRecord(i)->LeafInfo->ID, QString::fromLatin1(rows[i].seqId).section(u'/', 1));
    }
    // The menu shows its items only for a selected row.
    lv->clearSelection();
    // The handler is called directly, without showing a menu, and has to run again after each
    // change of selection to update the items.
    frame->pmSTFPopup();
    EXPECT_FALSE(frame->STFOpen1->isVisible());
    EXPECT_FALSE(frame->STFProperties1->isVisible());
    lv->setCurrentItem(lv->topLevelItem(1));
    frame->pmSTFPopup();
    EXPECT_TRUE(frame->STFOpen1->isVisible());
    EXPECT_TRUE(frame->STFProperties1->isVisible());
    // "Open" opens that version in a tab of its own.
    frame->STFOpen1->trigger();
    // The study's own tab has index 0, so the version lands at index 1. The list of opened records
    // runs parallel to the tabs, and the same pointer is expected there, not an equal record.
    ASSERT_EQ(Frm->pcContent->count(), 2);
    EXPECT_EQ(Frm->OpenedItemNodeInfoList.value(1), frame->RowRecord(1));
    // The record belongs to the table of contents, although it was opened from the list in the
    // study's tab.
    EXPECT_EQ(frame->RowRecord(1)->BelongTovstTree, Toc);
    // Again: that tab is activated, no second one.
    Frm->pcContent->SetActivePageIndex(0);
    // The study's tab was made active just before, so index 1 afterwards can only come from this
    // call.
    frame->STFOpen1->trigger();
    EXPECT_EQ(Frm->pcContent->count(), 2);
    EXPECT_EQ(Frm->pcContent->ActivePageIndex(), 1);
    // A double-click opens the row under it.
    Frm->pcContent->SetActivePageIndex(0);
    emit lv->itemDoubleClicked(lv->topLevelItem(2), 2);
    ASSERT_EQ(Frm->pcContent->count(), 3);
    EXPECT_EQ(Frm->OpenedItemNodeInfoList.value(2), frame->RowRecord(2));
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'|').toStdString();
}

TEST_F(FollowingTest, SampleStudyTabOpensItsTaggingFile)
{
    Open(QStringLiteral(CORVANE_SAMPLES "/eu-app"));
    TFrameStudy* frame = OpenStudy(QStringLiteral("VLZ-301"));
    ASSERT_NE(frame, nullptr);
    // The expected rows are taken from the study's own list, so the test holds for any number of
    // versions in the sample above zero.
    const QList<TLeafInfo*> versions = Study->STFLeafInfoList;
    ASSERT_FALSE(versions.isEmpty());
    ASSERT_EQ(frame->lvHistory->topLevelItemCount(), versions.size());
    for (int i = 0; i < versions.size(); ++i) {
        EXPECT_EQ(frame->lvHistory->topLevelItem(i)->text(2),
                  versions[i]->SubmInfo->SequenceNumber + u'/' + versions[i]->ID);
        ASSERT_NE(frame->RowRecord(i), nullptr) << i;
    }
    frame->lvHistory->setCurrentItem(frame->lvHistory->topLevelItem(0));
    frame->STFOpen1->trigger();
    ASSERT_EQ(Frm->pcContent->count(), 2);
    EXPECT_EQ(Frm->OpenedItemNodeInfoList.value(1), frame->RowRecord(0));
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'|').toStdString();
}

TEST_F(FollowingTest, RevisionsWindowFollowsTheActiveTab)
{
    Open(QStringLiteral(CORVANE_SAMPLES "/eu-app"));
    const PVirtualNode clinical = LeafTitled(QStringLiteral("Clinical overview"));
    const PVirtualNode quality = LeafTitled(QStringLiteral("Quality overall summary"));
    ASSERT_TRUE(clinical && quality);
    OpenNode(clinical);
    OpenNode(quality);
    ASSERT_EQ(Frm->pcContent->count(), 2);
    // The revisions of the first document, with its tab active.
    Frm->pcContent->SetActivePageIndex(0);
    // The command works on the focused node, so the focus is put back on the first document;
    // opening the second one had moved it.
    Toc->SetFocusedNode(clinical);
    SubmissionHistory1Click(*Frm);
    TFrmSubmissionHistory* w = Frm->FrmSubmissionHistory;
    ASSERT_TRUE(w->isVisible());
    // Reads the title column anew on each call, so the same lambda shows the list before and after
    // a switch of tabs.
    const auto titles = [w] {
        QStringList t;
        for (int i = 0; i < w->lvHistory->topLevelItemCount(); ++i)
            t << w->lvHistory->topLevelItem(i)->text(3);
        return t;
    };
    ASSERT_FALSE(titles().isEmpty());
    EXPECT_EQ(titles().first(), QStringLiteral("Clinical overview"));
    // A click on the other tab: the window shows that document's versions.
    Frm->ShowStatusText(QStringLiteral("busy"));
    QTabBar* bar = Frm->pcContent->tabBar();
    // A real click on the tab bar, 30 pixels left of the tab's centre, so the switch takes the
    // user's way and not that of SetActivePageIndex.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center() - QPoint(30, 0));
    ASSERT_EQ(Frm->pcContent->ActivePageIndex(), 1);
    // The whole list is compared: one version of the second document, and no row left over from
    // the first.
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Quality overall summary")});
    EXPECT_EQ(w->myVSTTree, Toc);
    // The text "busy" was set before the click, so an empty status shows that the switch cleared
    // it.
    EXPECT_TRUE(Frm->StatusText().isEmpty()) << Frm->StatusText().toStdString();
    w->hide();
    // Hidden, it is left as it is.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center() - QPoint(30, 0));
    // The tab did change, so the unchanged titles below come from the window being hidden and not
    // from a click that missed.
    ASSERT_EQ(Frm->pcContent->ActivePageIndex(), 0);
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Quality overall summary")});
}

} // namespace
