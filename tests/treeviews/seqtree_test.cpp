// The sequence view tree and the lifecycle visibility of the trees over the
// sample applications, opened through the main window offscreen; the node
// display text over records built here.
#include "core/common/commonfile.h"
#include "core/folders/folders.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "core/model/stfmodel.h"
#include "mainwindow/mainmessages.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/tocpopup.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "treeviews/displaytext.h"
#include "treeviews/nodetests.h"
#include "treeviews/seqtree.h"
#include "treeviews/tocexports.h"
#include "treeviews/toctree.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QSet>

// Declared outside the unnamed namespace on purpose: inside it, this would name a different
// function local to this file, and the call in SetUp would not link.
TSeqTreeHandlers* SequenceViewHandlers(TFrmMain& frm);

namespace {

// Gives the record stored in the tree itself, not a copy, so tests can change a node through it.
TItemNodeInfo* Rec(TVirtualStringTree* t, PVirtualNode n)
{
    return t->GetNodeData<TItemNodeInfo>(n);
}

// The nodes a view gets as rows, asked through the item model as a view does.
QSet<PVirtualNode> ModelRows(TVirtualStringTree* t)
{
    // Descends into each row the model reports, whether or not it is expanded on screen. Asking
    // for rows also initialises nodes, so a call can change the state of the tree and its place
    // within a test matters.
    QSet<PVirtualNode> rows;
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int i = 0; i < t->rowCount(parent); ++i) {
            const QModelIndex ix = t->index(i, 0, parent);
            rows.insert(t->NodeFromIndex(ix));
            walk(ix);
        }
    };
    walk(QModelIndex());
    return rows;
}

// Leaves of eu-app that later sequences replaced or deleted, with the deleting leaf of 0002 at the
// end. Tests index the first three entries, so the order counts.
const QStringList kGone = {QStringLiteral("vlz0000-m3-s44-batches"), QStringLiteral("vlz0001-m3-s44-batches"),
                           QStringLiteral("vlz0000-m3-p83-stab-data"),
                           QStringLiteral("vlz0002-m3-p83-stab-data-del")};

// Each test gets its own main window over an emptied data folder. Toc, Sv and H are borrowed from
// Frm and are valid just as long as it lives.
class SeqTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The program folder is set before the data folder is looked up and emptied, and both come
        // before the window, which then starts without data left by an earlier test.
        SetAppDirOverride(QStringLiteral(CORVANE_PROGRAM_DATA));
        QDir(GetDataFolder()).removeRecursively();
        QDir().mkpath(GetDataFolder());
        // Answers each message box with OK; a real one would wait for a click that never comes in
        // an offscreen run.
        SetMainMessageDlgHook([](const QString&, const QString&, TMsgDlgType, TMsgDlgButtons, bool) { return mrOk; });
        Frm = std::make_unique<TFrmMain>(QStringList{});
        Toc = Frm->VSTeCTDTOC->Tree();
        Sv = Frm->VSTeCTDSV->Tree();
        H = SequenceViewHandlers(*Frm);
        // A fatal failure in SetUp keeps the test body from running, so tests can use H without
        // checking it.
        ASSERT_NE(H, nullptr);
    }
    void TearDown() override
    {
        // The window goes first, while the message hook and the folder override still hold, so its
        // shutdown runs under the same conditions as the test.
        Frm.reset();
        SetMainMessageDlgHook({});
        SetAppDirOverride(QString());
    }
    void Open(const char* sample)
    {
        Frm->OpenApp(QStringLiteral(CORVANE_SAMPLES) + QLatin1Char('/') + QLatin1String(sample));
        // A first node shows that the sample was loaded. The assertion ends this helper, not the
        // test that called it.
        ASSERT_NE(Toc->GetFirst(), nullptr);
    }
    // Nodes of the tree showing a leaf with one of the ids, split by where they stand.
    void FindLeaves(TVirtualStringTree* t, const QStringList& ids, QList<PVirtualNode>& current,
                    QList<PVirtualNode>& sequences)
    {
        // Goes over the nodes of the tree whether visible or not, which lets tests find leaves
        // that are hidden. Hits are appended, so callers pass empty lists, and one leaf can turn
        // up both in the current view and below its sequence.
        for (PVirtualNode n = t->GetFirst(); n; n = t->GetNext(n)) {
            const TItemNodeInfo* r = Rec(t, n);
            if (r->NodeType == ntLeaf && r->LeafInfo && ids.contains(r->LeafInfo->ID))
                (IsUnderCurrentView(t, n) ? current : sequences).append(n);
        }
    }
    PVirtualNode SequenceNode(TVirtualStringTree* t, const char* number)
    {
        // Looks among the direct children of the first root node and compares the number as text,
        // so "0000" must be given with its zeros. The result is null when the sequence is not
        // there.
        for (PVirtualNode n = t->GetFirstChild(t->GetFirst()); n; n = t->GetNextSibling(n))
            if (Rec(t, n)->NodeType == ntSubmission && Rec(t, n)->SubmInfo->SequenceNumber == QLatin1String(number))
                return n;
        return nullptr;
    }

    std::unique_ptr<TFrmMain> Frm;
    TVirtualStringTree *Toc = nullptr, *Sv = nullptr;
    TSeqTreeHandlers* H = nullptr;
};

// ---------------------------------------------------------------- current view in the model

TEST_F(SeqTreeTest, CurrentViewHidesReplacedAndDeletedLeavesBeforeTheyBecomeRows)
{
    Open("eu-app");
    ASSERT_EQ(Frm->TOCViewType(), vtCurrentView);
    QList<PVirtualNode> current, sequences;
    FindLeaves(Toc, kGone, current, sequences);
    ASSERT_FALSE(current.isEmpty()) << "the current view holds the old versions";
    ASSERT_FALSE(sequences.isEmpty());
    // Comes before the visibility checks because a leaf's lifecycle is applied when its row is
    // asked for; until then a leaf can still count as visible.
    const QSet<PVirtualNode> rows = ModelRows(Toc);
    QSet<QString> hiddenIds;
    for (PVirtualNode n : current) {
        const TLeafInfo* leaf = Rec(Toc, n)->LeafInfo;
        EXPECT_FALSE(rows.contains(n)) << leaf->ID.toStdString();
        // Hidden itself, or nested in an older version that is hidden (then never asked for).
        if (Toc->IsVisible(Toc->GetParent(n))) {
            EXPECT_FALSE(Toc->IsVisible(n)) << leaf->ID.toStdString();
        } else {
            // This leaf's row was never asked for, so its status may not be computed yet.
            // Resetting it and storing the code again works it out now; own and leaf are the same
            // object, so the check below reads the new value.
            TLeafInfo* own = Rec(Toc, n)->LeafInfo;
            own->Status = lcsNotComputed;
            StoreLeafLifecycleCode(own);
        }
        // The third alternative covers the deleting leaf, which is hidden for its operation and
        // not for a later leaf that acts on it.
        EXPECT_TRUE(leaf->Status == lcsReplaced || leaf->Status == lcsDeleted || leaf->operation == "delete")
            << leaf->ID.toStdString() << " " << int(leaf->Status);
        hiddenIds.insert(leaf->ID);
    }
    // The replaced batch analyses of 0000 and 0001 and the deleted stability data at least.
    EXPECT_TRUE(hiddenIds.contains(kGone[0]));
    EXPECT_TRUE(hiddenIds.contains(kGone[1]));
    EXPECT_TRUE(hiddenIds.contains(kGone[2]));
    // The sequence nodes show what their sequence submitted.
    for (PVirtualNode n : sequences) {
        // The same leaf records are hidden in the current view and shown here, so the rule depends
        // on where the node stands and not on the leaf alone.
        EXPECT_TRUE(Toc->IsVisible(n)) << Rec(Toc, n)->LeafInfo->ID.toStdString();
        EXPECT_TRUE(rows.contains(n)) << Rec(Toc, n)->LeafInfo->ID.toStdString();
    }
    // The current batch analyses (0002) stay in the current view.
    QList<PVirtualNode> latest, unused;
    FindLeaves(Toc, {QStringLiteral("vlz0002-m3-s44-batches")}, latest, unused);
    // Guards the loop below, which would pass without checking anything if the id were not found.
    ASSERT_FALSE(latest.isEmpty());
    for (PVirtualNode n : latest)
        EXPECT_TRUE(rows.contains(n));
}

TEST_F(SeqTreeTest, OpenLeavesShownContainersContentUninitialisedAndRowsKeepTheRules)
{
    Open("eu-app");
    const PVirtualNode cv = GetCurrentViewNode(Toc);
    ASSERT_NE(cv, nullptr);
    // Below a collapsed container the open has initialised nothing.
    PVirtualNode hidden = nullptr, sibling = nullptr;
    int waiting = 0;
    Toc->IterateSubtree(cv, [&](TVirtualStringTree*, PVirtualNode n, bool&) {
        const TItemNodeInfo* r = Rec(Toc, n);
        // An uninitialised leaf has not been asked for by a view yet, so the rules for first
        // showing have not run on it.
        if (n->Has(vsInitialized) || !r || r->NodeType != ntLeaf || !r->LeafInfo)
            return;
        ++waiting;
        const PVirtualNode parent = Toc->GetParent(n);
        // Looks for a leaf the lifecycle rule would show, with a sibling it would show too. Then a
        // missing row can only come from the filter below, and the sibling proves that the
        // container was opened.
        if (!hidden && Toc->ChildCount(parent) > 1 && !TocLeafHiddenByLifecycle(Toc, n, true, nullptr))
            for (PVirtualNode c = Toc->GetFirstChild(parent); c; c = Toc->GetNextSibling(c))
                if (c != n && Rec(Toc, c)->NodeType == ntLeaf && !TocLeafHiddenByLifecycle(Toc, c, true, nullptr)) {
                    hidden = n;
                    sibling = c;
                    break;
                }
    });
    EXPECT_GT(waiting, 0);
    ASSERT_NE(hidden, nullptr);
    // A leaf a filter hides before it is first shown stays hidden when its rows are made.
    Toc->SetVisible(hidden, false);
    const QSet<PVirtualNode> rows = ModelRows(Toc);
    EXPECT_FALSE(rows.contains(hidden));
    EXPECT_TRUE(rows.contains(sibling));
    // Every shown container of the current view shows a child; the emptied stability data is no row.
    for (PVirtualNode n : rows) {
        const TItemNodeInfo* r = Rec(Toc, n);
        if (!r || r->NodeType != ntSection || !IsUnderCurrentView(Toc, n))
            continue;
        // The search through the children ends at the first one that is a row; one is enough to
        // keep the container.
        bool child = false;
        for (PVirtualNode c = Toc->GetFirstChild(n); c && !child; c = Toc->GetNextSibling(c))
            child = rows.contains(c);
        EXPECT_TRUE(child) << Toc->GetText(n, 0).toStdString();
        // A section without SectionInfo counts as an empty tag and passes. The stability data
        // section has lost its documents to the delete in 0002, so it has to vanish along with
        // them.
        EXPECT_NE(r->SectionInfo ? r->SectionInfo->TagName : QString(), QStringLiteral("m3-2-p-8-3-stability-data"));
    }
}

TEST_F(SeqTreeTest, CumulativeViewShowsThemAgainAndCurrentViewHidesThemAgain)
{
    Open("eu-app");
    QList<PVirtualNode> current, sequences;
    FindLeaves(Toc, kGone, current, sequences);
    ASSERT_FALSE(current.isEmpty());
    // The node pointers collected before are used after both switches, so changing the view has to
    // alter visibility and leave the nodes in place.
    CumulativeView1Click(*Frm);
    QSet<PVirtualNode> rows = ModelRows(Toc);
    for (PVirtualNode n : current)
        EXPECT_TRUE(rows.contains(n)) << Rec(Toc, n)->LeafInfo->ID.toStdString();
    CurrentView1Click(*Frm);
    // The earlier set describes the cumulative view, so the rows are asked for again after the
    // switch.
    rows = ModelRows(Toc);
    for (PVirtualNode n : current)
        EXPECT_FALSE(rows.contains(n)) << Rec(Toc, n)->LeafInfo->ID.toStdString();
}

TEST_F(SeqTreeTest, ExportWalkUsesTheSameRule)
{
    Open("eu-app");
    QList<PVirtualNode> current, sequences;
    FindLeaves(Toc, kGone, current, sequences);
    ASSERT_FALSE(current.isEmpty());
    // The cumulative view makes the old versions visible; setting the view type afterwards changes
    // the type without hiding them again. That leaves visible nodes under current view rules, and
    // the hiding checked below is the work of the export call.
    CumulativeView1Click(*Frm);
    Frm->SetTOCViewType(vtCurrentView);
    for (PVirtualNode n : current) {
        ASSERT_TRUE(Toc->IsVisible(n));
        TreeExportServices()->InvisibleNotCurrentNode(Toc, n);
        EXPECT_FALSE(Toc->IsVisible(n));
        // With the same node and application, the flag alone decides: true applies the current
        // view rule, false shows the leaf.
        EXPECT_TRUE(TocLeafHiddenByLifecycle(Toc, n, true, Frm->Parser()->ApplicationInfo.get()));
        EXPECT_FALSE(TocLeafHiddenByLifecycle(Toc, n, false, Frm->Parser()->ApplicationInfo.get()));
    }
    // Below a sequence node the rule does not hide a leaf even with the flag set.
    for (PVirtualNode n : sequences)
        EXPECT_FALSE(TocLeafHiddenByLifecycle(Toc, n, true, Frm->Parser()->ApplicationInfo.get()));
}

// jp: a current "new" document of a sequence before the highest one is not
// shown in the current view; one of the highest sequence is.
TEST_F(SeqTreeTest, ExportWalkHidesEarlierNewDocumentsInJapan)
{
    Open("eu-app");
    TApplicationInfo* app = Frm->Parser()->ApplicationInfo.get();
    CumulativeView1Click(*Frm);
    Frm->SetTOCViewType(vtCurrentView);
    // The eu sample is relabelled, since the rule reads the region and the highest sequence from
    // the application at the time of the call.
    app->Region = QStringLiteral("jp");
    app->MaxSeqNum = QStringLiteral("0003");
    PVirtualNode early = nullptr, last = nullptr;
    for (PVirtualNode n = Toc->GetFirst(); n; n = Toc->GetNext(n)) {
        TItemNodeInfo* r = Rec(Toc, n);
        // Takes leaves that are new and still current, so their lifecycle gives no reason to hide
        // them and the region rule is tested alone.
        if (!r || r->NodeType != ntLeaf || !r->LeafInfo || !IsUnderCurrentView(Toc, n)
            || r->LeafInfo->operation != QLatin1String("new") || GetLeafLifecycleStatus(r->LeafInfo) != lcsCurrent)
            continue;
        const QString seq = r->LeafInfo->SubmInfo->SequenceNumber;
        // Text comparison orders these numbers correctly because they have the same width, as with
        // "0001" and "0003".
        if (!early && seq < app->MaxSeqNum)
            early = n;
        if (!last && seq == app->MaxSeqNum)
            last = n;
    }
    ASSERT_TRUE(early);
    TreeExportServices()->InvisibleNotCurrentNode(Toc, early);
    EXPECT_FALSE(Toc->IsVisible(early));
    // The node is hidden but the leaf keeps its status; the region rule acts on the display and
    // does not mark the document as replaced.
    EXPECT_EQ(Rec(Toc, early)->LeafInfo->Status, lcsCurrent);
    // The sample need not hold a new current leaf in 0003, so this half is checked when there is
    // one.
    if (last) {
        TreeExportServices()->InvisibleNotCurrentNode(Toc, last);
        EXPECT_TRUE(Toc->IsVisible(last));
    }
    // Compared as numbers, 9 comes before 10, although as text "9" would sort after "10". With no
    // highest sequence known, nothing counts as lower.
    EXPECT_TRUE(IsLowerSequence(QStringLiteral("9"), QStringLiteral("10")));
    EXPECT_FALSE(IsLowerSequence(QStringLiteral("0003"), QString()));
}

// ---------------------------------------------------------------- sequence view

TEST_F(SeqTreeTest, SequenceNodeFilledOnceShowsEveryVersionAndDeleteText)
{
    Open("eu-app");
    Frm->Parser()->AddSubmissionsToSequenceView(Sv, nullptr);
    const PVirtualNode s0 = SequenceNode(Sv, "0000"), s2 = SequenceNode(Sv, "0002");
    ASSERT_TRUE(s0 && s2);
    // Before it is expanded, a sequence has a single placeholder child with the loading text,
    // which gives it an expand button without the cost of filling it.
    ASSERT_EQ(Sv->ChildCount(s0), 1);
    EXPECT_EQ(H->NodeText(Sv, Sv->GetFirstChild(s0)), TDmParse::LangText(QStringLiteral("str.loading")));
    EXPECT_EQ(H->NodeText(Sv, s0), Frm->Parser()->GetFormatSubmissionCaption(Rec(Sv, s0)->SubmInfo));

    // The count is taken as a base, so the checks measure the fills caused by the next toggles
    // alone.
    const int fills = H->FillCount;
    Sv->SetExpanded(s0, true);
    EXPECT_EQ(H->FillCount, fills + 1);
    Sv->SetExpanded(s0, false);
    Sv->SetExpanded(s0, true);
    EXPECT_EQ(H->FillCount, fills + 1) << "filled once";
    // Sequence 0001 stays collapsed on purpose, so its leaves are not in the tree yet.
    Sv->SetExpanded(s2, true);
    for (PVirtualNode s : {s0, s2})
        for (PVirtualNode c = Sv->GetFirstChild(s); c; c = Sv->GetNextSibling(c))
            EXPECT_NE(Rec(Sv, c)->NodeType, ntTempLoading);

    QList<PVirtualNode> none, leaves;
    FindLeaves(Sv, kGone, none, leaves);
    EXPECT_TRUE(none.isEmpty());
    // Four ids are searched and three found, because the leaf of 0001 sits in a sequence that was
    // not filled.
    ASSERT_EQ(leaves.size(), 3) << "0000 batch analyses, 0000 stability data, 0002 delete";
    const QSet<PVirtualNode> rows = ModelRows(Sv);
    for (PVirtualNode n : leaves) {
        EXPECT_TRUE(rows.contains(n)) << Rec(Sv, n)->LeafInfo->ID.toStdString();
        // Painting is what works out the status and picks the image from it, so it has to run
        // before Status and ImageIndex are compared.
        H->VSTeCTDSVBeforeItemPaint(Sv, n);
        TLeafInfo* leaf = Rec(Sv, n)->LeafInfo;
        EXPECT_EQ(leaf->ImageIndex, leaf->Status);
        const QString text = H->NodeText(Sv, n);
        if (leaf->operation == QLatin1String("delete")) {
            // A deleting leaf is described by what it removes: the text names the target's
            // sequence, 0000, and the target's title.
            TLeafInfo* target = GetModifiedLeaf(leaf);
            ASSERT_NE(target, nullptr);
            EXPECT_EQ(text, QLatin1Char('<') + TDmParse::LangText(QStringLiteral("str.delete.standard"))
                          + QStringLiteral(" 0000> ") + target->title);
            EXPECT_EQ(H->NodeHint(Sv, n), text);
        } else {
            // Other leaves show their own trimmed title, then the path in angle brackets and the
            // properties of their section.
            EXPECT_EQ(text, leaf->title.trimmed() + QStringLiteral(" <") + leaf->relativePath + QLatin1Char('>')
                          + leaf->parentSecProperties);
            // The batch analyses were replaced by a newer version, the stability data was deleted;
            // the id tells the two apart.
            EXPECT_EQ(leaf->Status, leaf->ID.contains("batches") ? lcsReplaced : lcsDeleted);
        }
    }
}

TEST_F(SeqTreeTest, PaintingFlashesOnceAndDrawsEveryKind)
{
    Open("eu-app");
    Frm->Parser()->AddSubmissionsToSequenceView(Sv, nullptr);
    const PVirtualNode s0 = SequenceNode(Sv, "0000");
    ASSERT_NE(s0, nullptr);
    // Expanding fires the fill of the sequence, so real sections and leaves replace the
    // placeholder before any drawing.
    Sv->FullExpand(s0);
    const PVirtualNode first = Sv->GetFirstChild(s0);
    ASSERT_NE(first, nullptr);
    Rec(Sv, first)->NeedFlash = true;
    PVirtualNode leaf = nullptr;
    for (PVirtualNode n = first; n && !leaf; n = Sv->GetNext(n))
        if (Rec(Sv, n)->NodeType == ntLeaf)
            leaf = n;
    ASSERT_NE(leaf, nullptr);
    // Paints one node through the handler into an image in memory. The flag goes in as true and
    // comes back false when the handler has drawn the text itself, so it must be reset for each
    // node.
    auto draw = [&](PVirtualNode n, bool& defaultDraw) {
        QImage img(600, 20, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        TVTCanvas canvas;
        canvas.Painter = &p;
        canvas.Font = QFont(QStringLiteral("DejaVu Sans"), 9);
        defaultDraw = true;
        H->VSTeCTDSVDrawText(Sv, canvas, n, 0, H->NodeText(Sv, n), QRect(10, 0, 580, 20), defaultDraw);
        return img;
    };
    bool defaultDraw = true;
    // GetNext does not stop at the end of 0000 but runs on through the following sequences, so
    // collapsed ones and their placeholders are drawn too.
    for (PVirtualNode n = first; n; n = Sv->GetNext(n)) {
        draw(n, defaultDraw);
        const TNodeType kind = Rec(Sv, n)->NodeType;
        if (kind == ntLeaf || (kind == ntSection && !Rec(Sv, n)->isRepeatSection))
            EXPECT_FALSE(defaultDraw) << H->NodeText(Sv, n).toStdString();
    }
    EXPECT_FALSE(Rec(Sv, first)->NeedFlash) << "cleared by the first paint";
    // The paint that clears the mark also starts the timer, so a flash begins with drawing and not
    // with the setting of NeedFlash.
    EXPECT_TRUE(Frm->Timer3->isActive());
    Sv->SetFocusedNode(leaf);
    const QImage focused = draw(leaf, defaultDraw);
    // The text rectangle starts at x = 10. The pixel at x = 8 lies left of it, where no letter can
    // colour it, so it shows the highlight behind the focused node.
    EXPECT_EQ(focused.pixelColor(8, 2), Frm->VSTeCTDSV->palette().color(QPalette::Highlight));
}

TEST_F(SeqTreeTest, LeafPathSuffixRules)
{
    TLeafInfo leaf;
    leaf.operation = QStringLiteral("new");
    leaf.relativePath = QStringLiteral("m1/a.pdf");
    EXPECT_EQ(GetLeafPathSuffix(&leaf, QStringLiteral("eu")), QStringLiteral(" <m1/a.pdf>"));
    // The region decides as well: eaeu gets no suffix for the very leaf that has one in eu.
    EXPECT_TRUE(GetLeafPathSuffix(&leaf, QStringLiteral("eaeu")).isEmpty());
    EXPECT_TRUE(GetLeafPathSuffix(nullptr, QStringLiteral("eu")).isEmpty());
    // Written with a capital to show that the operation is compared without regard to case.
    leaf.operation = QStringLiteral("Delete");
    EXPECT_TRUE(GetLeafPathSuffix(&leaf, QStringLiteral("eu")).isEmpty());
    leaf.operation = QStringLiteral("new");
    // A path of blanks counts as no path, so no empty pair of brackets appears.
    leaf.relativePath = QStringLiteral("  ");
    EXPECT_TRUE(GetLeafPathSuffix(&leaf, QStringLiteral("eu")).isEmpty());
}

TEST_F(SeqTreeTest, DoubleClickOnCompositeRefusesOneToggleInBothTrees)
{
    bool allowed = true;
    // The flag belongs to the window and is shared by both trees; the first toggle in either one
    // uses it up.
    Frm->isDblClickOnSTFComposite = true;
    ASSERT_TRUE(Toc->OnExpanding);
    Toc->OnExpanding(Toc, nullptr, allowed);
    EXPECT_FALSE(allowed);
    EXPECT_FALSE(Frm->isDblClickOnSTFComposite);
    // allowed is still false from the first call, so the handler has to write true itself and not
    // just leave the value alone.
    Sv->OnCollapsing(Sv, nullptr, allowed);
    EXPECT_TRUE(allowed) << "the next toggle behaves normally";
}

TEST_F(SeqTreeTest, StudyCompositeGroupsDocumentsByTag)
{
    Open("eu-app");
    TApplicationInfo* app = Frm->Parser()->ApplicationInfo.get();
    // Any new leaf of the sample will do; it stands behind each study content below, which
    // supplies a document to show.
    TLeafInfo* linked = nullptr;
    for (PVirtualNode n = Toc->GetFirst(); n && !linked; n = Toc->GetNext(n))
        if (Rec(Toc, n)->NodeType == ntLeaf && Rec(Toc, n)->LeafInfo->operation == QLatin1String("new"))
            linked = Rec(Toc, n)->LeafInfo;
    ASSERT_NE(linked, nullptr);
    auto content = [&](const QString& title) {
        // The application owns the objects made here, so the records in the tree can point at them
        // without anyone deleting them by hand.
        auto* d = app->Own<TSTFDocContent>();
        d->title = title;
        d->LinkLeafInfo = linked;
        return d;
    };
    TVirtualStringTree tree;
    tree.SetNodeDataType<TItemNodeInfo>();
    // Connects the handlers to a tree that is not part of the window, so composites can be
    // expanded without changing the sample's own nodes.
    H->Bind(&tree);
    // Builds a composite as it looks before its first expansion, with the placeholder as its
    // child, and then expands it directly. The sections that replace the placeholder are the
    // result under test.
    auto composite = [&](TSTFLeafInfo* stf) {
        const PVirtualNode parent = tree.AddChild(nullptr);
        Rec(&tree, parent)->NodeType = ntSection;
        const PVirtualNode node = tree.AddChild(parent);
        Rec(&tree, node)->NodeType = ntSTFCompositeSection;
        Rec(&tree, node)->STFLeafInfo = stf;
        Frm->Parser()->AddTempLoadingNode(&tree, node);
        H->ExpandSTFComposite(&tree, node);
        return node;
    };
    // No content has a tag: one "Study Documents" section with every document, last content first.
    auto* plain = app->Own<TSTFLeafInfo>();
    plain->STFDocContentList = {content(QStringLiteral("first")), content(QStringLiteral("second"))};
    PVirtualNode node = composite(plain);
    ASSERT_EQ(tree.ChildCount(node), 1);
    PVirtualNode section = tree.GetFirstChild(node);
    EXPECT_EQ(H->NodeText(&tree, section), QStringLiteral("Study Documents"));
    ASSERT_EQ(tree.ChildCount(section), 2);
    // The contents were added as first, second and come out reversed. The "<" shows that the path
    // suffix follows the title here too.
    EXPECT_TRUE(H->NodeText(&tree, tree.GetFirstChild(section)).startsWith(QStringLiteral("second <")));
    // Equal name and info type, different property counts: two sections.
    auto* tagged = app->Own<TSTFLeafInfo>();
    TSTFDocContent* a = content(QStringLiteral("a"));
    TSTFDocContent* b = content(QStringLiteral("b"));
    auto* ta = app->Own<TSTFFileTag>();
    ta->Name = QStringLiteral("synopsis");
    ta->InfoType = QStringLiteral("ich");
    auto* tb = app->Own<TSTFFileTag>();
    tb->Name = ta->Name;
    tb->InfoType = ta->InfoType;
    // One property against none is the sole difference between the two tags, so grouping by name
    // and info type alone would give one section here.
    tb->STFPropertyList.append(app->Own<TSTFProperty>());
    a->STFFileTagList = {ta};
    b->STFFileTagList = {tb};
    tagged->STFDocContentList = {a, b};
    node = composite(tagged);
    ASSERT_EQ(tree.ChildCount(node), 2);
    // Both sections carry the same name and info type and so the same text; which of them comes
    // first does not matter for this check.
    EXPECT_EQ(H->NodeText(&tree, tree.GetFirstChild(node)), QStringLiteral("[ich] synopsis"));
}

// ---------------------------------------------------------------- display text

struct TDisplayCase
{
    const char* Name;
    std::function<void(TItemNodeInfo&, TApplicationInfo&, TFrmMain&)> Setup;
    QString Text;
    bool Result;
};

TEST_F(SeqTreeTest, DisplayTextPerNodeKindAndRegion)
{
    Open("eu-app");
    const QString ectd = TDmParse::LangText(QStringLiteral("ectd.ectd"));
    // Static because the table's lambdas have an empty capture list and can still name objects of
    // static storage. They keep their values from case to case, so each section case sets its own
    // tag and name.
    static TSectionInfo section;
    static TSTFLeafInfo stf;
    static TSTFDocContent doc;
    static TSTFFileTag tagStudy, tagOther;
    static TStudySection study;
    static TPhysicsFolderInfo folder;
    tagStudy.Name = QStringLiteral("synopsis");
    tagStudy.InfoType = QStringLiteral("Study Documents");
    tagOther.Name = QStringLiteral("synopsis");
    tagOther.InfoType = QStringLiteral("ich");
    // Index 0 is the tag with info type "Study Documents", index 1 the one with "ich"; the cases
    // below pick them by number.
    doc.STFFileTagList = {&tagStudy, &tagOther};
    stf.STFDocContentList = {&doc};
    stf.STFStudyID = QStringLiteral("S-1");
    stf.STFTitle = QStringLiteral("Study one");
    study.StudyID = QStringLiteral("ST");
    study.StudyTitle = QStringLiteral("Title");
    folder.FolderName = QStringLiteral("m1");
    // Returns a setup for one region. The caption and the folder name differ, so the expected text
    // shows which of the two a region uses.
    auto app = [](const char* region, const char* drugs) {
        return [=](TItemNodeInfo& r, TApplicationInfo& a, TFrmMain&) {
            r.NodeType = ntApplication;
            r.AppInfo = &a;
            a.Region = QString::fromLatin1(region);
            a.Caption = QStringLiteral("Cap");
            a.AppFolderName = QStringLiteral("Folder");
            a.DrugNames = QString::fromLatin1(drugs);
        };
    };
    const QList<TDisplayCase> cases = {
        {"fixed text wins", [](TItemNodeInfo& r, TApplicationInfo&, TFrmMain&) {
             // The fixed text is taken although the type is section and no SectionInfo is set, and
             // the result is true.
             r.NodeType = ntSection; r.NotLeafInfo = QStringLiteral("fixed"); }, QStringLiteral("fixed"), true},
        {"us with drugs", app("us", "Drug"), QStringLiteral("Cap Drug"), false},
        {"tw blank drugs", app("tw", "  "), QStringLiteral("Cap"), false},
        {"eu without country", app("eu", ""), QStringLiteral("Folder"), false},
        {"eu with country", [&](TItemNodeInfo& r, TApplicationInfo& a, TFrmMain& f) {
             // Reuses the eu setup and adds a country filter, which appears in brackets behind the
             // folder name. The loop clears the filter again before the next case.
             app("eu", "")(r, a, f); f.GlobalFilter()->CountryFilterStr = QStringLiteral("DE"); },
         QStringLiteral("Folder <DE>"), false},
        {"ca with drugs", app("ca", "D"), QStringLiteral("Folder D"), false},
        {"jp caption", app("jp", "D"), QStringLiteral("Cap"), false},
        {"au default", app("au", "D"), ectd, false},
        {"eaeu default", app("eaeu", ""), ectd, false},
        {"application without model", [](TItemNodeInfo& r, TApplicationInfo&, TFrmMain&) { r.NodeType = ntApplication; },
         ectd, false},
        {"current view", [](TItemNodeInfo& r, TApplicationInfo&, TFrmMain& f) {
             // The label of this node is read from the window's view type, not from the record, so
             // the setup has to change the window.
             r.NodeType = ntCurrent; f.SetTOCViewType(vtCurrentView); },
         TDmParse::LangText(QStringLiteral("ectd.current.view")), false},
        {"cumulative view", [](TItemNodeInfo& r, TApplicationInfo&, TFrmMain& f) {
             r.NodeType = ntCurrent; f.SetTOCViewType(vtCumulativeView); },
         TDmParse::LangText(QStringLiteral("ectd.cumulative.view")), false},
        {"hierarchic view", [](TItemNodeInfo& r, TApplicationInfo&, TFrmMain& f) {
             r.NodeType = ntCurrent; f.SetTOCViewType(vtHierarchicView); }, ectd, false},
        {"jp m1 section", [](TItemNodeInfo& r, TApplicationInfo&, TFrmMain& f) {
             // For sections the region comes from the parser's application, not from the fresh one
             // handed in, so it is changed there and put back by the loop.
             f.Parser()->ApplicationInfo->Region = QStringLiteral("jp");
             section.TagName = QStringLiteral("m1"); section.CompositeName = QStringLiteral("Admin");
             r.NodeType = ntSection; r.SectionInfo = &section; }, QStringLiteral("1. Admin"), false},
        {"jp m1-1 section", [](TItemNodeInfo& r, TApplicationInfo&, TFrmMain& f) {
             f.Parser()->ApplicationInfo->Region = QStringLiteral("jp");
             section.TagName = QStringLiteral("m1-1"); section.CompositeName = QStringLiteral("Admin");
             r.NodeType = ntSection; r.SectionInfo = &section; }, QStringLiteral("Admin"), false},
        {"eu m1 section", [](TItemNodeInfo& r, TApplicationInfo&, TFrmMain&) {
             section.TagName = QStringLiteral("m1"); section.CompositeName = QStringLiteral("Admin");
             r.NodeType = ntSection; r.SectionInfo = &section; }, QStringLiteral("Admin"), false},
        {"study composite", [](TItemNodeInfo& r, TApplicationInfo&, TFrmMain&) {
             r.NodeType = ntSTFCompositeSection; r.STFLeafInfo = &stf; }, QStringLiteral("<S-1> Study one"), false},
        {"study documents tag", [](TItemNodeInfo& r, TApplicationInfo&, TFrmMain&) {
             // The info type "Study Documents" is left out of the text, while any other, such as
             // "ich" in the next case, is put in brackets before the name.
             r.NodeType = ntSTFSection; r.STFLeafInfo = &stf; r.STFFileTagIndex = 0; },
         QStringLiteral("synopsis"), false},
        {"other tag", [](TItemNodeInfo& r, TApplicationInfo&, TFrmMain&) {
             r.NodeType = ntSTFSection; r.STFLeafInfo = &stf; r.STFFileTagIndex = 1; },
         QStringLiteral("[ich] synopsis"), false},
        {"tag index outside", [](TItemNodeInfo& r, TApplicationInfo&, TFrmMain&) {
             // Two tags give the valid indexes 0 and 1. Index 2 is the first one past the end and
             // falls back to the general text.
             r.NodeType = ntSTFSection; r.STFLeafInfo = &stf; r.STFFileTagIndex = 2; }, ectd, false},
        {"study leaf index -1", [](TItemNodeInfo& r, TApplicationInfo&, TFrmMain&) {
             r.NodeType = ntSTFLeaf; r.STFLeafInfo = &stf; r.STFDocContentIndex = -1; }, ectd, false},
        {"study leaf without document", [](TItemNodeInfo& r, TApplicationInfo&, TFrmMain&) {
             // The index is valid, but the content has no linked leaf, so there is no title to
             // show and the general text is used.
             r.NodeType = ntSTFLeaf; r.STFLeafInfo = &stf; r.STFDocContentIndex = 0; }, ectd, false},
        {"study section", [](TItemNodeInfo& r, TApplicationInfo&, TFrmMain&) {
             r.NodeType = ntStudySection; r.StudySection = &study; }, QStringLiteral("ST: Title"), false},
        {"physical folder", [](TItemNodeInfo& r, TApplicationInfo&, TFrmMain&) {
             r.NodeType = ntPhysicsFolder; r.PhysicsFolderInfo = &folder; }, QStringLiteral("m1"), true},
        {"other kinds", [](TItemNodeInfo& r, TApplicationInfo&, TFrmMain&) { r.NodeType = ntCategory; }, ectd, false},
    };
    // Kept because some setups overwrite it; it is restored before each case and once more after
    // the loop.
    const QString region = Frm->Parser()->ApplicationInfo->Region;
    for (const TDisplayCase& c : cases) {
        TItemNodeInfo r;
        TApplicationInfo a;
        Frm->GlobalFilter()->CountryFilterStr.clear();
        Frm->Parser()->ApplicationInfo->Region = region;
        c.Setup(r, a, *Frm);
        // A marker value: none of these kinds has a document behind it, so GetDisplayText must
        // leave the link as it was passed in, even where it returns true.
        QString text, link = QStringLiteral("unchanged");
        const bool result = TreeExportServices()->GetDisplayText(&r, text, link);
        EXPECT_EQ(text, c.Text) << c.Name;
        EXPECT_EQ(result, c.Result) << c.Name;
        EXPECT_EQ(link, QStringLiteral("unchanged")) << c.Name;
    }
    Frm->Parser()->ApplicationInfo->Region = region;
    Frm->SetTOCViewType(vtCurrentView);
}

TEST_F(SeqTreeTest, DisplayTextLinksOfDocuments)
{
    Open("eu-app");
    TItemNodeInfo r;
    for (PVirtualNode n = Toc->GetFirst(); n; n = Toc->GetNext(n))
        if (Rec(Toc, n)->NodeType == ntLeaf && Rec(Toc, n)->LeafInfo->operation == QLatin1String("new")) {
            // A copy of the record, so the display calls below do not work on the tree's own data;
            // it still points at the sample's leaf.
            r = *Rec(Toc, n);
            break;
        }
    ASSERT_NE(r.LeafInfo, nullptr);
    QString text, link;
    EXPECT_TRUE(GetDisplayText(&r, text, link, Frm.get(), Frm->Parser()));
    // The title stands alone here, without the path suffix that the sequence view adds; the
    // location goes into the link.
    EXPECT_EQ(text, r.LeafInfo->title);
    EXPECT_EQ(link, GetUNCPath(r.LeafInfo->url));
    EXPECT_FALSE(link.isEmpty());
    // A study leaf links its document.
    TSTFDocContent doc;
    // The content has no title of its own, so the text expected for the study leaf is that of the
    // linked document.
    doc.LinkLeafInfo = r.LeafInfo;
    TSTFLeafInfo stf;
    stf.STFDocContentList = {&doc};
    TItemNodeInfo s;
    s.NodeType = ntSTFLeaf;
    s.STFLeafInfo = &stf;
    s.STFDocContentIndex = 0;
    // Emptied so that the check for a link below cannot pass on the value left by the first call.
    link.clear();
    EXPECT_TRUE(GetDisplayText(&s, text, link, Frm.get(), Frm->Parser()));
    EXPECT_EQ(text, r.LeafInfo->title);
    EXPECT_FALSE(link.isEmpty());
    // A physical file links the absolute path of its NeeS object.
    TPhysicsFileInfo file;
    file.FileName = QStringLiteral("a.pdf");
    TNeESCumulative nees;
    // The file record supplies the name and this object the path, so the text and the link of a
    // physical file come from two different sources.
    nees.ABSPath = QStringLiteral("/x/a.pdf");
    TItemNodeInfo f;
    f.NodeType = ntPhysicsFile;
    f.PhysicsFileInfo = &file;
    f.ANeESObj = &nees;
    EXPECT_TRUE(GetDisplayText(&f, text, link, Frm.get(), Frm->Parser()));
    EXPECT_EQ(text, QStringLiteral("a.pdf"));
    EXPECT_EQ(link, QStringLiteral("/x/a.pdf"));
}

} // namespace
