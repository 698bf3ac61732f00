// The trees' popup menu, current and cumulative view switching, the top line
// following the active tab, and Open in New Window, on the eu-app sample.
#include "mainwindow_fixture.h"

#include "core/common/commoncontext.h"
#include "core/exports/exportfile.h"
#include "core/exports/treeexports.h"
#include "core/lang/dmlang.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "core/online/documenturl.h"
#include "mainwindow/documents/contentpagecontrol.h"
#include "mainwindow/mainwindow.h"
#include "pdfviewer/pdfviewerlauncher.h"
#include "review/windows/frmflownotestasks.h"
#include "mainwindow/tocpopup.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "platform/windowmessages/windowmessages.h"
#include "treeviews/nodetests.h"
#include "treeviews/toctree.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <vector>

namespace {

const QString kEuApp = QStringLiteral(CORVANE_SAMPLES "/eu-app");

// Every test gets a new window on the EU sample with the contents tree fully expanded. The members
// are public because the cases of the popup table hold plain functions that reach into the
// fixture. Toc belongs to the window and must not be used after Frm is reset.
class TreeCommandsTest : public MainWindowTest
{
public:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Frm = std::make_unique<TFrmMain>(QStringList{});
        Frm->resize(1200, 800);
        Toc = Frm->VSTeCTDTOC->Tree();
        Frm->OpenApp(kEuApp);
        ASSERT_NE(Toc->GetFirst(), nullptr);
        Frm->pcLeft->setCurrentWidget(Frm->tsTOC);
        // The tests search for nodes deep in the tree, so the levels are opened once here. A test
        // that opens an application again has to repeat this.
        ExpandSubtree(Toc, Toc->GetFirst());
    }
    void TearDown() override
    {
        Frm.reset();
        MainWindowTest::TearDown();
    }

    TItemNodeInfo* Rec(PVirtualNode n) const { return Toc->GetNodeData<TItemNodeInfo>(n); }
    // The first node of the table of contents that the test accepts.
    PVirtualNode Find(const std::function<bool(PVirtualNode, TItemNodeInfo*)>& test) const
    {
        // Walks every node, shown or not, so a test can get hold of a node that the current view
        // hides. Nodes without a record are skipped before the test is called, and null means that
        // none was accepted.
        for (PVirtualNode n = Toc->GetFirst(); n; n = Toc->GetNext(n))
            if (TItemNodeInfo* r = Rec(n); r && test(n, r))
                return n;
        return nullptr;
    }
    // A leaf of the current view (under) or of a sequence (!under) with the lifecycle code.
    PVirtualNode Leaf(bool under, int code, const char* operation = nullptr) const
    {
        // The same document can appear in the current view and in its sequence, and the first
        // argument chooses between them. A negative code accepts any lifecycle status: Leaf(true,
        // -1, "delete") finds a delete operation in the current view whatever its code.
        return Find([&](PVirtualNode n, TItemNodeInfo* r) {
            return r->NodeType == ntLeaf && r->LeafInfo && IsUnderCurrentView(Toc, n) == under
                && (code < 0 || GetLeafLifecycleStatus(r->LeafInfo) == code)
                && (!operation || r->LeafInfo->operation == QLatin1String(operation));
        });
    }
    // Shown: the node is a row of the tree's model.
    bool Shown(PVirtualNode n) const { return Toc->IndexOf(n).isValid(); }

    std::unique_ptr<TFrmMain> Frm;
    TVirtualStringTree* Toc = nullptr;
};

using TItemCheck = std::tuple<const char*, bool /*visible*/, bool /*enabled*/>;

// One row of the popup table. Items and captions not named in a row are not checked, so a row
// lists only what matters for its case.
struct TPopupCase
{
    const char* Name;
    // A function and not a node, because the nodes exist only once the fixture has opened the
    // sample.
    std::function<PVirtualNode(TreeCommandsTest&)> Node;
    // Changes the context after it has been taken from the window. Situations such as being online
    // or having a reviewer logged in can be tried without bringing the window into them.
    std::function<void(TTocPopupContext&)> Adjust;
    std::vector<TItemCheck> Items;
    std::vector<std::pair<const char*, const char*>> Captions = {}; // item, caption key
};

} // namespace

// The menu's state is computed from a context alone, without the menu itself. Each row focuses a
// node, takes the real context, adjusts it and compares the result, so a new rule for the menu
// needs only a new row.
TEST_F(TreeCommandsTest, PopupItemsByNodeKindAndState)
{
    const auto app = [](TreeCommandsTest& t) { return t.Toc->GetFirst(); };
    const auto current = [](TreeCommandsTest& t) { return GetCurrentViewNode(t.Toc); };
    const auto sequence = [](TreeCommandsTest& t) {
        return t.Find([](PVirtualNode, TItemNodeInfo* r) { return r->NodeType == ntSubmission; });
    };
    // Module 1 also exists in the current view, which has to be excluded to get the section of a
    // sequence.
    const auto m1Section = [](TreeCommandsTest& t) {
        return t.Find([&t](PVirtualNode n, TItemNodeInfo* r) {
            return r->NodeType == ntSection && IsM1ModuleNode(t.Toc, n) && !IsUnderCurrentView(t.Toc, n);
        });
    };
    // The opposite choice: inside the current view, and not the module node itself, since that has
    // rules of its own.
    const auto innerSection = [](TreeCommandsTest& t) {
        return t.Find([&t](PVirtualNode n, TItemNodeInfo* r) {
            return r->NodeType == ntSection && !IsModuleNode(n, t.Toc) && IsUnderCurrentView(t.Toc, n);
        });
    };
    // The operation is given as well as the status, so that a leaf that is current for another
    // reason is not picked.
    const auto currentLeaf = [](TreeCommandsTest& t) { return t.Leaf(false, lcsCurrent, "new"); };
    const auto replacedLeaf = [](TreeCommandsTest& t) { return t.Leaf(false, lcsReplaced, "new"); };
    // Delete leaves are found by their operation and not by a status code, hence the -1.
    const auto deleteLeaf = [](TreeCommandsTest& t) { return t.Leaf(false, -1, "delete"); };
    const auto none = [](TreeCommandsTest&) { return PVirtualNode(nullptr); };
    const auto keep = [](TTocPopupContext&) {};

    const std::vector<TPopupCase> cases = {
        {"nothing focused", none, keep,
         {{"miOpenNewTab", false, true}, {"miProperties", false, true}, {"ExporttoWordDocument1", false, true}}},
        {"eu application", app, keep,
         {{"miOpenNewTab", false, false}, {"miProperties", false, true}, {"SubmissionMatrix1", true, true},
          {"miExpandAll", false, true}, {"miAddToPrint", true, false}, {"AddToOfflineWorkspace1", true, false},
          {"ExporttoWordDocument1", true, true}, {"SwitchViewType", false, true}},
         {{"miProperties", "msg.mainunit.mi.chronology"}}},
        {"eaeu application shows nothing", app, [](TTocPopupContext& c) { c.Region = QStringLiteral("eaeu"); },
         {{"miProperties", false, true}, {"ExporttoWordDocument1", false, true}, {"ValidateV1", false, true}}},
        {"current view", current, keep,
         {{"SwitchViewType", true, true}, {"mniExportCurrentView", true, true}, {"miProperties", true, false},
          {"miExpandAll", false, true}, {"miOpenNewTab", false, false}},
         {{"SwitchViewType", "msg.mainunit.mi.to.cumulative.view"}}},
        {"current view while cumulative", current, [](TTocPopupContext& c) { c.ViewType = vtCumulativeView; },
         {{"SwitchViewType", true, true}},
         {{"SwitchViewType", "msg.mainunit.mi.to.current.view"}}},
        {"sequence", sequence, keep,
         {{"Viewthissectiononly1", true, true}, {"ActivityView1", true, true}, {"OpenCoverLetter1", true, true},
          {"OpenApplicationForm1", true, true}, {"mniExportCurrentView", true, true},
          {"SubmissionHistory1", false, false}, {"miExpandAll", false, true}, {"miNotes", false, true}},
         {{"miProperties", "msg.mainunit.mi.subm.info"}, {"Viewthissectiononly1", "str.view.this.section.only"}}},
        {"sequence on the sequences page", sequence,
         [](TTocPopupContext& c) { c.Page = TTocPopupContext::pgSequences; },
         {{"mniExportCurrentView", false, true}, {"Viewthissectiononly1", true, true}}},
        {"sequence with the review-status privilege", sequence,
         [](TTocPopupContext& c) {
             // Two conditions have to hold together, a configured review service and a logged-in
             // user, before the privileges below have an effect.
             c.ReviewConfigured = c.UserLoggedIn = true;
             c.reviewNote = QStringLiteral("1");
             c.reviewStatus = QStringLiteral("2");
         },
         {{"miSetReviewStatus", true, true}, {"miSetReviewStatusLeaf", false, true},
          {"SetRegulatoryStatus1", false, true}, {"miNotes", true, true}, {"miTasks", false, true}}},
        {"module-1 section of a sequence", m1Section, keep,
         {{"miProperties", true, true}, {"OpenApplicationForm1", true, true}, {"OpenCoverLetter1", true, true},
          {"mniSaveSection", true, true}, {"miOpenNewTab", false, false}},
         {{"miProperties", "msg.mainunit.mi.subm.info"}}},
        {"inner section of the current view", innerSection, keep,
         {{"Viewthissectiononly1", true, true}, {"mniSaveSection", true, true}, {"miExpandAll", true, true},
          {"miAddToMyDocumentList", false, true}}},
        {"inner section on the sequences page", innerSection,
         [](TTocPopupContext& c) { c.Page = TTocPopupContext::pgSequences; }, {{"mniSaveSection", false, true}}},
        {"current leaf", currentLeaf, keep,
         {{"miOpenNewTab", true, true}, {"miOpenFile", true, true}, {"SubmissionHistory1", true, false},
          {"miCopyLink", true, true}, {"mniOpenInDefaultPDFReader1", true, true},
          {"mniLocateInWindowsExploreToc", true, true}, {"miExpandAll", false, false},
          {"ExporttoWordDocument1", false, true}, {"ValidateV1", true, true}, {"miAddToPrint", true, true},
          {"LeafListreferrencedthesamefile1", true, false}},
         {{"miOpenFile", "msg.mainunit.mi.open.in.new.window"}}},
        {"replaced leaf has revisions", replacedLeaf, keep,
         {{"SubmissionHistory1", true, true}, {"miOpenFile", true, true}}},
        {"delete leaf", deleteLeaf, keep,
         {{"miOpenNewTab", true, false}, {"miOpenFile", true, false}, {"SubmissionHistory1", true, true},
          {"ValidateV1", true, false}, {"miCopyLink", false, true}, {"miAddToPrint", true, false},
          {"AddToOfflineWorkspace1", true, false}, {"mniOpenInDefaultPDFReader1", false, true}}},
        {"leaf online", currentLeaf, [](TTocPopupContext& c) { c.Online = true; },
         {{"mniLocateInWindowsExploreToc", false, true}, {"ValidateV1", false, true}, {"miOpenFile", true, true}}},
        {"leaf while verifying", currentLeaf, [](TTocPopupContext& c) { c.Verifying = true; },
         {{"ValidateV1", true, false}}},
        {"leaf in a single-sequence backbone", currentLeaf, [](TTocPopupContext& c) { c.Backbone = btSubmission; },
         {{"SubmissionHistory1", false, false}}},
        {"leaf on another page", currentLeaf, [](TTocPopupContext& c) { c.Page = TTocPopupContext::pgOther; },
         {{"miOpenNewTab", true, false}, {"miOpenFile", false, false}, {"miProperties", true, true}}},
    };

    for (const TPopupCase& tc : cases) {
        // Names the row in each failure message, as all rows share the same expectations.
        SCOPED_TRACE(tc.Name);
        const PVirtualNode node = tc.Node(*this);
        Toc->SetFocusedNode(node);
        // A missing node would pass as "nothing focused" and test the wrong case, so every other
        // row must have found one.
        if (std::string(tc.Name) != "nothing focused") {
            ASSERT_NE(node, nullptr);
        }
        // Taken after the focus is set, because the context describes the focused node.
        TTocPopupContext c = TocPopupContextOf(*Frm);
        // Checked before the adjustment, which may itself change the region, as the eaeu row does.
        ASSERT_EQ(c.Tree, Toc);
        ASSERT_EQ(c.Region, QStringLiteral("eu"));
        tc.Adjust(c);
        const TTocPopupState s = ComputeTocPopupState(c);
        // An item that is hidden can still be reported as enabled, and the table records both
        // values separately.
        for (const auto& [item, visible, enabled] : tc.Items) {
            EXPECT_EQ(s[item].Visible, visible) << item;
            EXPECT_EQ(s[item].Enabled, enabled) << item;
        }
        for (const auto& [item, key] : tc.Captions)
            EXPECT_EQ(s[item].CaptionKey, QString::fromLatin1(key)) << item;
        // Without the review service the review items and their separator never show.
        if (!c.ReviewConfigured && c.Page != TTocPopupContext::pgOther) {
            for (const char* item :
                 {"miNotes", "miTasks", "miSetReviewStatus", "miSetReviewStatusLeaf", "SetRegulatoryStatus1"})
                EXPECT_FALSE(s[item].Visible) << item;
            EXPECT_FALSE(s.SeparatorN13Visible);
        }
    }
}

TEST_F(TreeCommandsTest, QuickReviewStatusesLeaveOutTheApprovedWord)
{
    Toc->SetFocusedNode(Leaf(false, lcsCurrent, "new"));
    TTocPopupContext c = TocPopupContextOf(*Frm);
    c.ReviewConfigured = c.UserLoggedIn = true;
    c.reviewStatus = QStringLiteral("2");
    // The approved word is written in capitals to show that it is recognised whatever its case.
    // The last entry is not one of the predefined words.
    c.ReviewStatusList = {c.NotReviewed, c.NeedAttention, c.Approved.toUpper(), c.QCPass, QStringLiteral("Other")};
    const TTocPopupState s = ComputeTocPopupState(c);
    // Sequences and leaves have separate review items. On a leaf only the leaf item may appear,
    // even though the privilege is the same.
    EXPECT_FALSE(s["miSetReviewStatus"].Visible);
    EXPECT_TRUE(s["miSetReviewStatusLeaf"].Visible);
    EXPECT_TRUE(s["SetRegulatoryStatus1"].Visible); // approval in its own submenu
    // The submenu is optional, so it has to be checked before it is dereferenced below.
    ASSERT_TRUE(s.ReviewSubmenu.has_value());
    QStringList captions;
    QList<int> images;
    for (const TTocReviewMenuEntry& e : *s.ReviewSubmenu) {
        captions << e.Caption;
        images << e.Image;
    }
    // The approved word is gone and the remaining order is unchanged.
    EXPECT_EQ(captions, (QStringList{c.NotReviewed, c.NeedAttention, c.QCPass, QStringLiteral("Other")}));
    // The images belong to the captions by position: not reviewed has none (-1), the next two have
    // 46 and 47, and an unknown status gets 0.
    EXPECT_EQ(images, (QList<int>{-1, 46, 47, 0}));
}

TEST_F(TreeCommandsTest, ArchiveLeafIsSavedAndNeverPrinted)
{
    const PVirtualNode leaf = Leaf(false, lcsCurrent, "new");
    ASSERT_NE(leaf, nullptr);
    TLeafInfo* info = Rec(leaf)->LeafInfo;
    const QString url = info->url;
    // The path alone has to decide, since the test creates no such file.
    info->url = QStringLiteral("/tmp/package.zip");
    Toc->SetFocusedNode(leaf);
    const TTocPopupState s = ComputeTocPopupState(TocPopupContextOf(*Frm));
    // The state is a separate object, so the record can get its real path back before the
    // expectations run, and a failure does not leave the tree with a false one.
    info->url = url;
    // An archive cannot be displayed, so the open item turns into a save item.
    EXPECT_EQ(s["miOpenFile"].CaptionKey, QStringLiteral("msg.mainunit.mi.save"));
    EXPECT_FALSE(s["miAddToPrint"].Enabled);
}

TEST_F(TreeCommandsTest, NotesItemOpensTheNotesWindowOnTheFocusedNode)
{
    const PVirtualNode leaf = Leaf(false, lcsCurrent, "new");
    ASSERT_NE(leaf, nullptr);
    Frm->pcLeft->setCurrentWidget(Frm->tsTOC);
    Toc->SetFocusedNode(leaf);
    QAction* notes = Frm->pmTOCPopup->findChild<QAction*>(QStringLiteral("miNotes"));
    ASSERT_NE(notes, nullptr);
    notes->trigger();
    // The window is created by the command and has to exist before its members are read.
    ASSERT_TRUE(Frm->FrmFlowNotesTasks);
    EXPECT_EQ(Frm->FrmFlowNotesTasks->ItemNodeInfo, Toc->GetNodeData<TItemNodeInfo>(leaf));
    EXPECT_EQ(Frm->FrmFlowNotesTasks->ShowNoteOrTask, swNoteWithoutDoc);
    EXPECT_EQ(Frm->RefreshFrom, 0);
    // The record must point back to its node in this tree, since the same document can have other
    // nodes.
    EXPECT_EQ(Toc->GetNodeData<TItemNodeInfo>(leaf)->BelongToNode, leaf);
    // The second item has to switch the mode although the notes window is already there.
    Frm->pmTOCPopup->findChild<QAction*>(QStringLiteral("miTasks"))->trigger();
    EXPECT_EQ(Frm->FrmFlowNotesTasks->ShowNoteOrTask, swTaskWithoutDoc);
}

TEST_F(TreeCommandsTest, MenuTakesTheStateAndKeepsUnbuiltCommandsDisabled)
{
    const PVirtualNode leaf = Leaf(false, lcsCurrent, "new");
    ASSERT_NE(leaf, nullptr);
    Toc->SetFocusedNode(leaf);
    // Computes the state for the focused node and applies it to the real menu actions, which is
    // what this test adds to the table test.
    TocPopupOpening(*Frm);
    const auto item = [this](const char* name) {
        return Frm->pmTOCPopup->findChild<QAction*>(QString::fromLatin1(name));
    };
    // Every item known to the state table needs an action of the same name; a name without one
    // would be null in the checks below.
    for (const TTocPopupItem& i : TocPopupItems())
        ASSERT_NE(item(i.Name), nullptr) << i.Name;
    EXPECT_TRUE(item("miOpenFile")->isVisible());
    EXPECT_TRUE(item("miOpenFile")->isEnabled());
    EXPECT_TRUE(item("miOpenNewTab")->isEnabled());
    EXPECT_TRUE(item("ValidateV1")->isVisible());
    EXPECT_TRUE(item("ValidateV1")->isEnabled());
    // Items whose command is not part of this window are never enabled.
    for (const TTocPopupItem& i : TocPopupItems())
        if (!i.HasCommand)
            EXPECT_FALSE(item(i.Name)->isEnabled()) << i.Name;
    EXPECT_FALSE(item("GroupByRelatedSequence2")->isVisible());
    // Captions are texts, never language keys.
    for (QAction* a : Frm->pmTOCPopup->actions())
        EXPECT_FALSE(a->text().contains(QLatin1String("msg.")) || a->text().contains(QLatin1String("str.")))
            << a->text().toStdString();

    // A sequence: the open items go away again.
    Toc->SetFocusedNode(Find([](PVirtualNode, TItemNodeInfo* r) { return r->NodeType == ntSubmission; }));
    // The state has to be applied anew each time the menu opens, or the items of the leaf would
    // stay visible for the sequence.
    TocPopupOpening(*Frm);
    EXPECT_FALSE(item("miOpenFile")->isVisible());
    EXPECT_FALSE(item("miOpenNewTab")->isVisible());
}

// Both views use the same tree nodes: switching only hides or shows the older versions. The node
// pointers taken at the start therefore stay usable through all switches, and focus and expansion
// can be compared directly.
TEST_F(TreeCommandsTest, ViewSwitchHidesAndShowsTheOlderVersions)
{
    // These nodes are found although the current view hides them, because the search goes over all
    // nodes.
    const PVirtualNode replaced = Leaf(true, lcsReplaced);
    const PVirtualNode deleted = Leaf(true, lcsDeleted);
    const PVirtualNode deleteLeaf = Leaf(true, -1, "delete");
    const PVirtualNode current = Leaf(true, lcsCurrent);
    const PVirtualNode sequenceReplaced = Leaf(false, lcsReplaced);
    for (PVirtualNode n : {replaced, deleted, deleteLeaf, current, sequenceReplaced})
        ASSERT_NE(n, nullptr);
    const PVirtualNode cv = GetCurrentViewNode(Toc);
    Toc->SetFocusedNode(current);

    // The one description of both views. The argument says which view is expected, and every
    // control that shows the mode has to agree with the tree.
    const auto expectCurrentView = [&](bool currentView) {
        EXPECT_EQ(Frm->TOCViewType(), currentView ? vtCurrentView : vtCumulativeView);
        EXPECT_EQ(Frm->CurrentView1->isChecked(), currentView);
        EXPECT_EQ(Frm->CumulativeView1->isChecked(), !currentView);
        EXPECT_EQ(Frm->tbnCumulativeView->isChecked(), !currentView);
        // Menu captions use the ampersand to mark a shortcut letter, and in a tool tip it would be
        // shown as a character.
        EXPECT_FALSE(Frm->tbnCumulativeView->toolTip().contains(QLatin1Char('&')));
        EXPECT_EQ(Frm->STViewMode->text(),
                  TocPopupText(currentView ? QStringLiteral("ectd.current") : QStringLiteral("ectd.cumulative")));
        for (PVirtualNode n : {replaced, deleted, deleteLeaf})
            EXPECT_EQ(Shown(n), !currentView);
        EXPECT_TRUE(Shown(current));
        // The sequence nodes show what each sequence submitted, in both views.
        EXPECT_TRUE(Shown(sequenceReplaced));
        // The expansion and the focus stay.
        EXPECT_TRUE(Toc->Expanded(cv));
        EXPECT_EQ(Toc->FocusedNode(), current);
    };
    // The starting state is checked first; otherwise a switch that does nothing could pass for one
    // that hides the nodes.
    for (PVirtualNode n : {replaced, deleted, deleteLeaf})
        EXPECT_FALSE(Shown(n));

    SwitchViewTypeClick(*Frm);
    expectCurrentView(false);
    EXPECT_EQ(Frm->RzStatusPane2->text(), QStringLiteral("Cumulative View"));
    SwitchViewTypeClick(*Frm);
    expectCurrentView(true);
    // The menu items run the same switch; a second click on the checked one changes nothing.
    Frm->CumulativeView1->trigger();
    expectCurrentView(false);
    // Triggering a checkable item that is already checked must not work as a toggle and fall back
    // to the other view.
    Frm->CumulativeView1->trigger();
    expectCurrentView(false);
    Frm->CurrentView1->trigger();
    expectCurrentView(true);
    // The status pane is cleared on pages without a view type.
    Frm->pcLeft->setCurrentWidget(Frm->tsFolderView);
    ShowViewTypeStatus(*Frm);
    EXPECT_TRUE(Frm->RzStatusPane2->text().isEmpty());
}

// The current view's stability-data section: its document was deleted by 0002.
PVirtualNode StabilityData(TVirtualStringTree* toc)
{
    // The search is repeated at each use and the result is not kept, because opening an
    // application again makes old node pointers useless. The section is found even while it is
    // hidden.
    for (PVirtualNode n = toc->GetFirst(); n; n = toc->GetNext(n)) {
        const TItemNodeInfo* r = toc->GetNodeData<TItemNodeInfo>(n);
        if (r && r->NodeType == ntSection && r->SectionInfo
            && r->SectionInfo->TagName == QLatin1String("m3-2-p-8-3-stability-data") && IsUnderCurrentView(toc, n))
            return n;
    }
    return nullptr;
}

TEST_F(TreeCommandsTest, CurrentViewShowsNoEmptiedSection)
{
    const PVirtualNode cv = GetCurrentViewNode(Toc);
    // The section must exist and merely be hidden, or the next expectation would say nothing about
    // the view.
    ASSERT_NE(StabilityData(Toc), nullptr);
    EXPECT_FALSE(Shown(StabilityData(Toc)));
    // No shown section of the current view is left without a shown child.
    for (PVirtualNode n = Toc->GetFirstChild(cv); n; n = Toc->GetNext(n)) {
        // The walk simply continues into the sequences after the last node of the current view, so
        // it has to be stopped here.
        if (!IsUnderCurrentView(Toc, n))
            break;
        const TItemNodeInfo* r = Rec(n);
        if (!r || r->NodeType != ntSection || !Shown(n))
            continue;
        bool child = false;
        // Only direct children count, and one shown child is enough.
        for (PVirtualNode c = Toc->GetFirstChild(n); c && !child; c = Toc->GetNextSibling(c))
            child = Shown(c);
        EXPECT_TRUE(child) << Toc->GetText(n, 0).toStdString();
    }
    // With empty sections shown, a fresh open keeps it.
    Frm->ConfigItem()->ShowEmptySections = true;
    Frm->WriteConfigItemToXml(); // an open reads the configuration again
    Frm->OpenApp(kEuApp);
    // The new open filled the tree again, so it needs the expansion that SetUp did for the first
    // one.
    ExpandSubtree(Toc, Toc->GetFirst());
    ASSERT_NE(StabilityData(Toc), nullptr);
    EXPECT_TRUE(Shown(StabilityData(Toc)));
}

TEST_F(TreeCommandsTest, CumulativeViewAfterAModuleButtonTwiceShowsTheDeletedDocument)
{
    // The first click puts the filter of module 3 on and the second takes it off. The passes
    // behind both clicks run in the current view and must not leave the deleted document hidden
    // for good.
    Frm->tbM3->click();
    Frm->tbM3->click();
    EXPECT_FALSE(Frm->GlobalFilter()->Filtered);
    Frm->CumulativeView1->trigger();
    const PVirtualNode section = StabilityData(Toc);
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(Shown(section));
    PVirtualNode deleteLeaf = nullptr;
    for (PVirtualNode n = Toc->GetFirstChild(section); n && !deleteLeaf; n = Toc->GetNext(n)) {
        // A node with the same parent as the section is its next sibling, so the walk has left the
        // section.
        if (Toc->GetParent(n) == Toc->GetParent(section))
            break;
        const TItemNodeInfo* r = Rec(n);
        if (r && r->NodeType == ntLeaf && r->LeafInfo && r->LeafInfo->operation == QLatin1String("delete"))
            deleteLeaf = n;
    }
    ASSERT_NE(deleteLeaf, nullptr);
    EXPECT_TRUE(Shown(deleteLeaf));
    // A delete entry is marked in its text by an opening angle bracket and the translated word for
    // deletion.
    EXPECT_TRUE(Toc->GetText(deleteLeaf, 0).startsWith(QLatin1Char('<') + TocPopupText(QStringLiteral("str.delete.standard"))))
        << Toc->GetText(deleteLeaf, 0).toStdString();
    Frm->CurrentView1->trigger();
    EXPECT_FALSE(Shown(deleteLeaf));
    // With its only document hidden again the section is empty, so it has to go as well.
    EXPECT_FALSE(Shown(section));
}

// Current to cumulative and back, with and without a filter: the current view
// never shows an older version, the cumulative view shows them, a filter holds in both.
TEST_F(TreeCommandsTest, ViewRoundTripsKeepTheCurrentViewAndTheFilter)
{
    // Counts the leaves in the current view's branch that must not be seen there: replaced ones,
    // deleted ones and the delete entries themselves. Copies in the sequences are left out because
    // they are shown in both views.
    const auto olderShown = [&] {
        int n = 0;
        for (PVirtualNode x = Toc->GetFirst(); x; x = Toc->GetNext(x)) {
            const TItemNodeInfo* r = Rec(x);
            if (!r || r->NodeType != ntLeaf || !r->LeafInfo || !IsUnderCurrentView(Toc, x) || !Shown(x))
                continue;
            const quint8 code = GetLeafLifecycleStatus(r->LeafInfo);
            // The comparison yields 0 or 1, so a leaf that meets several conditions is still
            // counted once.
            n += code == lcsReplaced || code == lcsDeleted || r->LeafInfo->operation == QLatin1String("delete");
        }
        return n;
    };
    // Counts the module 4 sections shown in the current view's branch. This tells whether the
    // filter is still in force after a switch.
    const auto shownM4 = [&] {
        int n = 0;
        for (PVirtualNode x = Toc->GetFirst(); x; x = Toc->GetNext(x)) {
            const TItemNodeInfo* r = Rec(x);
            n += r && r->NodeType == ntSection && r->SectionInfo && r->SectionInfo->TagName.startsWith("m4")
                && IsUnderCurrentView(Toc, x) && Shown(x);
        }
        return n;
    };
    for (const bool filtered : {false, true}) {
        SCOPED_TRACE(filtered ? "filtered" : "unfiltered");
        // Opened again for each run so that the filtered run does not start from what the
        // unfiltered one left behind.
        Frm->OpenApp(kEuApp);
        ExpandSubtree(Toc, Toc->GetFirst());
        const int m4 = shownM4();
        // Without any module 4 section at the start, the zero expected under the filter would
        // prove nothing.
        ASSERT_GT(m4, 0);
        if (filtered)
            Frm->tbM4->click();
        EXPECT_EQ(olderShown(), 0);
        // The second round finds state that the first one leaves behind, which a single switch
        // there and back would miss.
        for (int round = 0; round < 2; ++round) {
            Frm->CumulativeView1->trigger();
            EXPECT_GT(olderShown(), 0);
            // The filter hides module 4 in both views, and without it the count has to equal the
            // one taken right after opening.
            EXPECT_EQ(shownM4(), filtered ? 0 : m4);
            Frm->CurrentView1->trigger();
            EXPECT_EQ(olderShown(), 0);
            EXPECT_EQ(shownM4(), filtered ? 0 : m4);
        }
    }
}

TEST_F(TreeCommandsTest, ViewSwitchNeedsAnApplication)
{
    // Setting the type by hand imitates a backbone of a single sequence, which has no cumulative
    // view to switch to.
    Frm->Parser()->BackboneInfoManager->BackboneType = btSubmission;
    SwitchViewTypeClick(*Frm);
    EXPECT_EQ(Frm->TOCViewType(), vtCurrentView);
    // The refused switch must also put the controls right, so that none of them shows a view that
    // is not active.
    EXPECT_TRUE(Frm->CurrentView1->isChecked());
    EXPECT_FALSE(Frm->CumulativeView1->isChecked());
    EXPECT_FALSE(Frm->tbnCumulativeView->isChecked());
    // The window gets its real type back before it is closed.
    Frm->Parser()->BackboneInfoManager->BackboneType = btApplication;
}

TEST_F(TreeCommandsTest, ExpandAndCollapseTheFocusedBranch)
{
    // The handlers are called directly below, because on a sequence node the two buttons are
    // disabled while the handlers still work.
    const PVirtualNode seq = Find([](PVirtualNode, TItemNodeInfo* r) { return r->NodeType == ntSubmission; });
    ASSERT_NE(seq, nullptr);
    // The tool buttons follow the focused node.
    const PVirtualNode section = Toc->GetFirstChild(seq);
    Toc->SetFocusedNode(section);
    EXPECT_TRUE(Frm->btnOpenNode->isEnabled());
    Toc->SetFocusedNode(seq);
    EXPECT_FALSE(Frm->btnOpenNode->isEnabled());
    EXPECT_FALSE(Frm->btnCloseNode->isEnabled());
    // Starting from a fully collapsed branch shows that the close command does not toggle it open.
    Toc->FullCollapse(seq);
    btnCloseNodeClick(*Frm);
    EXPECT_FALSE(Toc->Expanded(seq));
    btnOpenNodeClick(*Frm);
    int collapsed = 0;
    // Study composites are opened one by one, never by the walk.
    Toc->IterateSubtree(seq, [&](TVirtualStringTree* t, PVirtualNode n, bool&) {
        const TItemNodeInfo* r = t->GetNodeData<TItemNodeInfo>(n);
        // Counts nodes that have children and are still closed. Composite study sections are
        // exempt because the open command passes over them.
        if (t->ChildCount(n) > 0 && !t->Expanded(n) && !(r && r->NodeType == ntSTFCompositeSection))
            ++collapsed;
    });
    EXPECT_TRUE(Toc->Expanded(seq));
    EXPECT_EQ(collapsed, 0);
    btnCloseNodeClick(*Frm);
    // Every level below has to be closed, not just the sequence itself, so opening it again shows
    // only its direct children.
    Toc->IterateSubtree(seq, [&](TVirtualStringTree* t, PVirtualNode n, bool&) { EXPECT_FALSE(t->Expanded(n)); });
}

// The line above the document has to follow the active tab however it changes: by opening, by
// code, by closing a neighbour and by closing the last one.
TEST_F(TreeCommandsTest, TopLineFollowsTheActiveTab)
{
    // Two PDF documents of the sequences with different titles.
    const PVirtualNode first = Leaf(false, lcsCurrent, "new");
    ASSERT_NE(first, nullptr);
    const QString firstTitle = Rec(first)->LeafInfo->title;
    // The titles have to differ, since the title in the label is how the test tells the two
    // documents apart.
    const PVirtualNode second = Find([&](PVirtualNode n, TItemNodeInfo* r) {
        return r->NodeType == ntLeaf && r->LeafInfo && !IsUnderCurrentView(Toc, n) && r->LeafInfo->title != firstTitle
            && r->LeafInfo->operation == QLatin1String("new") && r->LeafInfo->url.endsWith(QLatin1String(".pdf"));
    });
    ASSERT_NE(second, nullptr);
    const QString secondTitle = Rec(second)->LeafInfo->title;
    for (PVirtualNode n : {first, second}) {
        Toc->SetFocusedNode(n);
        Frm->isEmptyNodeAtXY = false;
        Frm->miOpenNewTabClick(true);
    }
    ASSERT_EQ(Frm->pcContent->count(), 2);
    // A newly opened tab comes to the front, so the line shows the second document at once.
    EXPECT_TRUE(Frm->LblTop03->text().contains(secondTitle));

    // A change of the active tab that is not a click on the tab bar.
    Frm->pcContent->setCurrentIndex(0);
    EXPECT_TRUE(Frm->LblTop03->text().contains(firstTitle)) << Frm->LblTop03->text().toStdString();
    Frm->pcContent->setCurrentIndex(1);
    EXPECT_TRUE(Frm->LblTop03->text().contains(secondTitle));
    // Closing the active tab shows its neighbour's document.
    Frm->pcContentTabImageClick(1);
    // The close request has to remove exactly one tab before the line is compared.
    ASSERT_EQ(Frm->pcContent->count(), 1);
    EXPECT_TRUE(Frm->LblTop03->text().contains(firstTitle)) << Frm->LblTop03->text().toStdString();
    EXPECT_FALSE(Frm->LblTop03->isHidden());
    // Closing the last one clears the line.
    Frm->pcContentTabImageClick(0);
    EXPECT_EQ(Frm->pcContent->count(), 0);
    // The casts give the list one element type. isHidden is used because it reports an explicit
    // hide, while isVisible is also false for any child of a window that was never shown.
    for (QWidget* w : {static_cast<QWidget*>(Frm->LblTop01), static_cast<QWidget*>(Frm->LblTop03),
                       static_cast<QWidget*>(Frm->imgStatus), static_cast<QWidget*>(Frm->rzmbTools)})
        EXPECT_TRUE(w->isHidden());
}

// A real viewer process is started and ended, so this test needs the built program and looks at
// the process through the system. It follows one process id from the launch to its end.
TEST_F(TreeCommandsTest, OpenInNewWindowStartsTheViewerThatCloseEnds)
{
    const QString viewer = TPdfViewerLauncher::ViewerProgram();
    if (!QFileInfo(viewer).isExecutable())
        GTEST_SKIP() << "viewer program not built";
    // The child process inherits the variable, so the viewer also runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const PVirtualNode leaf = Find([&](PVirtualNode n, TItemNodeInfo* r) {
        return r->NodeType == ntLeaf && r->LeafInfo && !IsUnderCurrentView(Toc, n)
            && r->LeafInfo->operation == QLatin1String("new") && r->LeafInfo->url.endsWith(QLatin1String(".pdf"));
    });
    ASSERT_NE(leaf, nullptr);
    const QString path = Rec(leaf)->LeafInfo->url;
    Toc->SetFocusedNode(leaf);
    // Any page number other than -1 would do. The command has to consume it, so that the next
    // document does not jump to an old page.
    Frm->jumpToPDFPageIndex = 0;
    // Only the difference is checked, because the launcher is reached through a shared function
    // and may already know of other viewers.
    const int before = PdfViewerLauncher().StartedViewers().size();
    miOpenFileClick(*Frm);
    ASSERT_EQ(PdfViewerLauncher().StartedViewers().size(), before + 1);
    const qint64 pid = PdfViewerLauncher().StartedViewers().last();
    EXPECT_EQ(Frm->jumpToPDFPageIndex, -1);
    // value() gives an empty string when there is no first entry, so a missing title fails the
    // comparison instead of crashing.
    EXPECT_EQ(Frm->PDFViewerHandleList.value(0), QStringLiteral("TESSARA Corvane PDF Viewer - ") + path);
    EXPECT_EQ(Frm->pcContent->count(), 0); // not in a tab

    // The viewer comes up from its hand-off file.
    QDeadlineTimer up(10000);
    // The window appears some time after the process starts, so the test polls every 50 ms for up
    // to 10 seconds. The wait keeps this program's own event loop running.
    while (!FindWindow(QString::fromLatin1(PdfViewerWindowClass), pid) && !up.hasExpired())
        QTest::qWait(50);
    ASSERT_TRUE(FindWindow(QString::fromLatin1(PdfViewerWindowClass), pid).has_value());

    // Closing the main window ends it.
    EXPECT_TRUE(Frm->FormCloseQuery());
    // The viewer is asked to close and may need a moment, so its end is polled too, for at most 5
    // seconds.
    QDeadlineTimer gone(5000);
    bool ended = false;
    while (!ended && !gone.hasExpired()) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // Signal 0 sends nothing and only tells whether the process exists. A process that has
        // ended but was not yet collected by its parent still exists in that sense; its state in
        // the stat file, after the closing bracket of the name, is then Z and counts as ended.
        ended = ::kill(static_cast<pid_t>(pid), 0) != 0 || (stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z "));
        if (!ended)
            QTest::qWait(50);
    }
    EXPECT_TRUE(ended);
    // The launcher has to forget the process as well, so that it is not asked to close it again.
    EXPECT_TRUE(PdfViewerLauncher().StartedViewers().isEmpty());
}

TEST_F(TreeCommandsTest, OpenInNewWindowRefusesAMissingFile)
{
    const PVirtualNode leaf = Leaf(false, lcsCurrent, "new");
    ASSERT_NE(leaf, nullptr);
    TLeafInfo* info = Rec(leaf)->LeafInfo;
    const QString url = info->url, original = info->OriginalURL;
    // The folder exists and only the file is missing, which keeps this to the one failure under
    // test.
    const QString missing = QFileInfo(url).absolutePath() + QStringLiteral("/missing.pdf");
    // Both paths are replaced, so the command cannot fall back to the one that still exists.
    info->url = info->OriginalURL = missing;
    const int before = PdfViewerLauncher().StartedViewers().size();
    Toc->SetFocusedNode(leaf);
    miOpenFileClick(*Frm);
    // The record gets its real paths back before the checks, because a fatal one would leave the
    // test at once.
    info->url = url;
    info->OriginalURL = original;
    EXPECT_EQ(PdfViewerLauncher().StartedViewers().size(), before);
    ASSERT_EQ(Messages.size(), 1);
    // The message names the missing path, and exactly one is shown.
    EXPECT_EQ(Messages[0], GetCannotOpenFileMessage(missing));
    EXPECT_TRUE(Frm->PDFViewerHandleList.isEmpty());
}

TEST_F(TreeCommandsTest, CommonFunctionsSpeakTheWindowsLanguage)
{
    TDmLang lang;
    // The functions under test go through a global pointer, and this test relies on the new object
    // having installed itself there.
    ASSERT_EQ(DmLang, &lang);
    lang.ChangeApplicationLanguage(QStringLiteral("en"));
    // A missing text would be empty on both sides of the comparison below, which would then pass
    // without meaning.
    ASSERT_FALSE(lang.GetCommonStr(QStringLiteral("ectd.lifecycle.status.current")).isEmpty());
    // The Properties window and the tab hints show these; the messages name the file.
    EXPECT_EQ(GetLifecycleStatusStr(lcsReplaced), lang.GetCommonStr(QStringLiteral("ectd.lifecycle.status.replaced")));
    EXPECT_FALSE(GetLifecycleStatusStr(lcsCurrent).isEmpty());
    EXPECT_TRUE(GetCannotOpenFileMessage(QStringLiteral("/x/missing.pdf")).contains(QStringLiteral("missing.pdf")));
    // Given up with the window.
    Frm.reset();
    // The lookup function is released when the window is destroyed; if it stayed set, later calls
    // would reach into an object that no longer exists.
    EXPECT_FALSE(CommonContext().GetCommonStr);
}

// Every open starts in the current view, whatever the last application showed.
TEST_F(TreeCommandsTest, AnOpenSetsTheViewModeTexts)
{
    // The first application is left in the cumulative view, which is what the next open has to
    // undo.
    SwitchViewTypeClick(*Frm);
    ASSERT_EQ(Frm->RzStatusPane2->text(), QStringLiteral("Cumulative View"));
    // Another application is used, so the change of mode is seen together with a change of
    // content.
    Frm->OpenApp(QStringLiteral(CORVANE_SAMPLES "/us-app"));
    EXPECT_EQ(Frm->TOCViewType(), vtCurrentView);
    EXPECT_EQ(Frm->RzStatusPane2->text(), QStringLiteral("Current View"));
    EXPECT_EQ(Frm->STViewMode->text(), TocPopupText(QStringLiteral("ectd.current")));
    EXPECT_TRUE(Frm->CurrentView1->isChecked());
    EXPECT_FALSE(Frm->tbnCumulativeView->isChecked());
}

// A double click on a document with child nodes (the older versions nested
// under the current one) opens it and leaves its expansion alone; on a
// section it toggles as usual.
TEST_F(TreeCommandsTest, DoubleClickOnADocumentWithChildrenKeepsItsExpansion)
{
    // The cumulative view shows the older versions under the current one.
    SwitchViewTypeClick(*Frm);
    const PVirtualNode doc = Find([&](PVirtualNode n, TItemNodeInfo* r) {
        // The child has to be a row of the view, which is why the cumulative view was chosen
        // above. Without visible children a change of expansion could not be seen.
        return r->NodeType == ntLeaf && Toc->GetFirstChild(n) && Shown(Toc->GetFirstChild(n))
            && r->LeafInfo->url.endsWith(QLatin1String(".pdf"));
    });
    ASSERT_NE(doc, nullptr);
    Frm->show();
    // Row positions are known only after the window has been laid out, so the test waits until it
    // is on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Frm.get()));
    TVirtualStringTreeView* view = Frm->VSTeCTDTOC;
    // Press, release, double click and release on the node's row, as the mouse sends them.
    const auto doubleClick = [&](PVirtualNode n) {
        Toc->ScrollIntoView(n, true);
        // Lets the scrolling and layout finish, so that the rectangle read next is the final one.
        QApplication::processEvents();
        // On the row's text: the one column may be wider than the view.
        const QRect row = view->visualRect(Toc->IndexOf(n));
        // The point lies 40 pixels into the row but at least 4 inside the right edge. With a row
        // starting at 60 that is 100 in a wide view, and 86 in one that is 90 wide.
        const QPoint at(std::min(row.left() + 40, view->viewport()->width() - 4), row.center().y());
        // A click outside the viewport would hit no node. This assertion ends only the lambda, and
        // the test goes on after it with a failure recorded.
        ASSERT_TRUE(view->viewport()->rect().contains(at));
        const QPoint global = view->viewport()->mapToGlobal(at);
        // Qt sends a double click as four events, the second press being replaced by the double
        // click itself. On a release the button is no longer among those held down.
        for (const auto& [type, buttons] : std::vector<std::pair<QEvent::Type, Qt::MouseButtons>>{
                 {QEvent::MouseButtonPress, Qt::LeftButton},
                 {QEvent::MouseButtonRelease, Qt::NoButton},
                 {QEvent::MouseButtonDblClick, Qt::LeftButton},
                 {QEvent::MouseButtonRelease, Qt::NoButton}}) {
            QMouseEvent e(type, at, global, Qt::LeftButton, buttons, Qt::NoModifier);
            // Item views receive mouse events through their viewport, so the events have to go
            // there and not to the view.
            QApplication::sendEvent(view->viewport(), &e);
        }
        QApplication::processEvents();
    };
    // Both starting states are needed: a view that always opens or always closes the node would
    // pass one of them.
    for (bool expanded : {true, false}) {
        SCOPED_TRACE(expanded);
        Toc->SetExpanded(doc, expanded);
        Frm->isEmptyNodeAtXY = false;
        const int tabs = Frm->pcContent->count();
        doubleClick(doc);
        EXPECT_EQ(Toc->Expanded(doc), expanded);
        // The first round has to open a tab, so zero tabs must become at least one. In the second
        // round the document may already be open, so the count only must not fall.
        EXPECT_GE(Frm->pcContent->count(), std::max(tabs, 1));
    }
    // A section toggles.
    const PVirtualNode section = Find([&](PVirtualNode n, TItemNodeInfo* r) {
        return r->NodeType == ntSection && Toc->ChildCount(n) > 0 && Toc->Expanded(n);
    });
    ASSERT_NE(section, nullptr);
    // The contrast case: on a node that opens no document the normal toggle must still work.
    doubleClick(section);
    EXPECT_FALSE(Toc->Expanded(section));
}

// The save dialog of an export starts in the home folder, or in the
// folder of the last export while that exists; never in the program folder.
TEST(ExportFolder, HomeOrTheLastExport)
{
    QTemporaryDir last;
    ASSERT_TRUE(last.isValid());
    // The folder is kept in a shared variable that is returned by reference. It is cleared at the
    // start and at the end so that this test neither depends on others nor affects them.
    LastExportFolder().clear();
    EXPECT_EQ(ExportStartFolder(), QDir::homePath());
    LastExportFolder() = last.path();
    EXPECT_EQ(ExportStartFolder(), last.path());
    // A folder that does not exist imitates one that was removed after the last export.
    LastExportFolder() = last.path() + QStringLiteral("/gone");
    EXPECT_NE(ExportStartFolder(), LastExportFolder());
    EXPECT_NE(ExportStartFolder(), QCoreApplication::applicationDirPath());
    LastExportFolder().clear();
}

// The Sequences tab fills a sequence on its first expansion: an export of a
// sequence not opened yet lists its documents and leaves it collapsed.
TEST_F(TreeCommandsTest, ExportOfAClosedSequenceOfTheSequencesTabListsItsDocuments)
{
    // The export asks questions when it is done. The replaced prompts answer no and open nothing,
    // so no dialog waits for a user.
    ExportPrompts().MessageDlg = [](const QString&, const QString&, TMsgDlgType, TMsgDlgButtons, bool) { return mrNo; };
    ExportPrompts().OpenFile = [](const QString&) { return false; };
    Frm->pcLeft->setCurrentWidget(Frm->tsSequenceView);
    QApplication::processEvents();
    TVirtualStringTree* sv = Frm->VSTeCTDSV->Tree();
    PVirtualNode seq = nullptr;
    for (PVirtualNode n = sv->GetFirst(); n && !seq; n = sv->GetNext(n)) {
        const TItemNodeInfo* r = sv->GetNodeData<TItemNodeInfo>(n);
        if (r && r->NodeType == ntSubmission && r->SubmInfo && r->SubmInfo->SequenceNumber == QLatin1String("0000"))
            seq = n;
    }
    ASSERT_NE(seq, nullptr);
    // The collapsed state is set explicitly, because it is both the situation to test and the
    // state the export has to leave behind.
    sv->SetExpanded(seq, false);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("seq.txt"));
    ASSERT_TRUE(ExportTocViewToText(file, seq, sv));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll(); // UTF-16 after its byte-order mark
    ASSERT_GT(bytes.size(), 2);
    // The first two bytes are the byte-order mark and are skipped, and each character unit takes
    // two bytes: a file of 10 bytes holds (10 - 2) / 2 = 4 units. The cast reads them in the byte
    // order of this machine.
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    // These titles come from different places in the sequence, so finding them all shows that more
    // than one branch was filled.
    for (const char* title : {"Cover letter", "Mock-up outer carton - Germany", "Clinical overview",
                              "Drug substance batch analyses - veltrazolide"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(title))) << title;
    EXPECT_FALSE(sv->Expanded(seq));
    // Each document line is the sequence tree's own text, with its path.
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // Expanded only after the export has been checked, so the comparison below cannot be what
    // filled the sequence.
    sv->SetExpanded(seq, true);
    int documents = 0;
    // The walk ends at the next sequence. For the last one there is no sibling, and the end of the
    // tree stops it instead.
    for (PVirtualNode n = sv->GetFirstChild(seq); n && n != sv->GetNextSibling(seq); n = sv->GetNext(n)) {
        const TItemNodeInfo* r = sv->GetNodeData<TItemNodeInfo>(n);
        if (!r || r->NodeType != ntLeaf || !sv->IsVisible(n))
            continue;
        ++documents;
        EXPECT_TRUE(lines.contains(sv->GetText(n, 0))) << sv->GetText(n, 0).toStdString();
        // The contents tree words the same document differently, so this shows that the export
        // asked the right tree for its text.
        EXPECT_NE(sv->GetText(n, 0), Frm->TocHandlers->NodeText(sv, n));
    }
    // Guards against a loop that found no documents and therefore checked nothing.
    EXPECT_GT(documents, 3);
    // The prompts are shared by the whole program, so the replacements must not stay for later
    // tests.
    ResetExportPrompts();
}

TEST_F(TreeCommandsTest, ExportOfTheStudyOutlineListsItsTexts)
{
    ExportPrompts().MessageDlg = [](const QString&, const QString&, TMsgDlgType, TMsgDlgButtons, bool) { return mrNo; };
    ExportPrompts().OpenFile = [](const QString&) { return false; };
    Frm->pcLeft->setCurrentWidget(Frm->tsStudyView);
    QApplication::processEvents();
    TVirtualStringTree* stf = Frm->VSTSTF->Tree();
    ASSERT_NE(stf->GetFirst(), nullptr);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("studies.txt"));
    // The export starts at the first node and covers what lies below it.
    ASSERT_TRUE(ExportTocViewToText(file, stf->GetFirst(), stf));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_GT(bytes.size(), 2);
    const QStringList lines =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2)
            .split(QStringLiteral("\r\n"));
    int studyLeaves = 0;
    for (PVirtualNode n = stf->GetFirstChild(stf->GetFirst()); n; n = stf->GetNext(n)) {
        const TItemNodeInfo* r = stf->GetNodeData<TItemNodeInfo>(n);
        bool shown = true;
        // A node counts as shown only if all of its ancestors are visible too, and the loop stops
        // at the first one that is not.
        for (PVirtualNode a = n; a && shown; a = stf->GetParent(a))
            shown = stf->IsVisible(a);
        // Hidden nodes are not compared. Loading placeholders are skipped as well, because they
        // only stand in for children that have not been filled.
        if (!r || !shown || r->NodeType == ntTempLoading)
            continue;
        EXPECT_TRUE(lines.contains(stf->GetText(n, 0))) << stf->GetText(n, 0).toStdString();
        studyLeaves += r->NodeType == ntSTFLeaf;
    }
    // At least one study document must have been compared, or the outline could consist of
    // headings alone.
    EXPECT_GT(studyLeaves, 0);
    ResetExportPrompts();
}

TEST_F(TreeCommandsTest, ActivityOpenShowsAnOpenTabCategoryOpenAlwaysAddsOne)
{
    const auto allNodes = [](TVirtualStringTree* t) {
        for (PVirtualNode n = t->GetFirst(); n; n = t->GetNext(n))
            t->SetExpanded(n, true);
    };
    // The return type has to be written out, because the two return statements give a node and a
    // null pointer, from which the compiler could not deduce one type. The node must be visible
    // and its document a new PDF, so that it opens in a tab.
    const auto pdfLeaf = [](TVirtualStringTree* t, TNodeType type) -> PVirtualNode {
        for (PVirtualNode n = t->GetFirst(); n; n = t->GetNext(n)) {
            const TItemNodeInfo* r = t->GetNodeData<TItemNodeInfo>(n);
            const TLeafInfo* l = r ? GetNodeDataLeaf(r) : nullptr;
            if (r && r->NodeType == type && l && l->operation == QLatin1String("new")
                && l->url.endsWith(QLatin1String(".pdf")) && t->IsVisible(n))
                return n;
        }
        return nullptr;
    };
    // The activity of 0000: one of its documents in a tab, then another document in front.
    Frm->pcLeft->setCurrentWidget(Frm->tsActivityView);
    // Builds the activity of one sequence directly from its number, without going through the
    // sequence tree.
    Frm->BuildActivityView(Frm->Parser()->ApplicationInfo->GetSubmissionBySequenceNum(QStringLiteral("0000")), true);
    TVirtualStringTree* av = Frm->GetAVTreeInOpened();
    ASSERT_NE(av, nullptr);
    allNodes(av);
    // The first match is kept, because the test later opens this same node a second time.
    const PVirtualNode doc = pdfLeaf(av, ntLeaf);
    ASSERT_NE(doc, nullptr);
    QAction* open = Frm->PMActivityView->findChild<QAction*>(QStringLiteral("miAVOpen"));
    ASSERT_NE(open, nullptr);
    av->SetFocusedNode(doc);
    open->trigger();
    ASSERT_EQ(Frm->pcContent->count(), 1);
    // The second document must have another path, or opening it would not give a second tab.
    const PVirtualNode other = Find([&](PVirtualNode n, TItemNodeInfo* r) {
        return r->NodeType == ntLeaf && r->LeafInfo && !IsUnderCurrentView(Toc, n)
            && r->LeafInfo->operation == QLatin1String("new") && r->LeafInfo->url.endsWith(QLatin1String(".pdf"))
            && r->LeafInfo->url != av->GetNodeData<TItemNodeInfo>(doc)->LeafInfo->url;
    });
    ASSERT_NE(other, nullptr);
    Frm->pcLeft->setCurrentWidget(Frm->tsTOC);
    Toc->SetFocusedNode(other);
    Frm->isEmptyNodeAtXY = false;
    Frm->miOpenNewTabClick(true);
    Frm->pcLeft->setCurrentWidget(Frm->tsActivityView);
    ASSERT_EQ(Frm->pcContent->count(), 2);
    // The other document has to be in front before the repeat, otherwise bringing the first one
    // forward could not be seen.
    ASSERT_EQ(Frm->pcContent->currentIndex(), 1);
    // Open again: the document's tab comes to the front, no tab is added.
    av->SetFocusedNode(doc);
    open->trigger();
    EXPECT_EQ(Frm->pcContent->count(), 2);
    // Index 0 is the tab opened first, so the command found it by its document and only activated
    // it.
    EXPECT_EQ(Frm->pcContent->currentIndex(), 0);

    // The category tree's Open adds a tab each time.
    Frm->pcLeft->setCurrentWidget(Frm->tsStudyView);
    Frm->pcStudyView->setCurrentWidget(Frm->tsCategoryView);
    TVirtualStringTree* category = Frm->VSTSTFCategoryView->Tree();
    allNodes(category);
    allNodes(category);
    // Study documents have a node type of their own in this tree, unlike the plain leaves searched
    // for above.
    const PVirtualNode study = pdfLeaf(category, ntSTFLeaf);
    ASSERT_NE(study, nullptr) << category->TotalCount();
    QAction* cvOpen = Frm->PMCategoryView->findChild<QAction*>(QStringLiteral("miCVOpenFile"));
    ASSERT_NE(cvOpen, nullptr);
    category->SetFocusedNode(study);
    cvOpen->trigger();
    EXPECT_EQ(Frm->pcContent->count(), 3);
    // The focus is set again because opening a document may have moved it.
    category->SetFocusedNode(study);
    cvOpen->trigger();
    // The same study opened twice gives two tabs, so the count goes from 3 to 4, unlike in the
    // activity tree.
    EXPECT_EQ(Frm->pcContent->count(), 4);
}
