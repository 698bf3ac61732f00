/*
 * Answers questions about tree nodes from their records and their place in the tree, and changes
 * the tree to expand it, filter it or step back to an earlier document. The tests go through one
 * lookup that turns a missing tree or node into a null record, which they answer with false. The
 * top-level expansions share a flag owned by the caller, which refuses a second run while one is
 * active. Sections with study content hold a loading placeholder until they are filled. The
 * routines that reset, add or remove placeholders gather the nodes first and change them after the
 * walk.
 */
#include "treeviews/nodetests.h"

#include "core/base/log.h"
#include "core/base/stepclock.h"
#include "core/lang/mainwindowservices.h"
#include "core/model/applicationinfo.h"
#include "core/model/stfmodel.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtree.h"

#include <QCoreApplication>

namespace {

TItemNodeInfo* Rec(TVirtualStringTree* tree, PVirtualNode node)
{
    return tree && node ? tree->GetNodeData<TItemNodeInfo>(node) : nullptr;
}

bool IsKind(TVirtualStringTree* tree, PVirtualNode node, TNodeType kind)
{
    const TItemNodeInfo* r = Rec(tree, node);
    return r && r->NodeType == kind;
}

// Pre-order over the subtree of node (node included), stopping when fn is true.
template <class F>
bool AnyInSubtree(TVirtualStringTree* tree, PVirtualNode node, F fn)
{
    if (!tree || !node)
        return false;
    // Aborting merely ends the iteration, so the answer has to be carried out of the callback in
    // this variable.
    bool found = false;
    tree->IterateSubtree(node, [&](TVirtualStringTree*, PVirtualNode n, bool& abort) {
        if (fn(n)) {
            found = true;
            abort = true;
        }
    });
    return found;
}

QString Status(const char* key)
{
    return TDmParse::LangText(QString::fromLatin1(key));
}

} // namespace

// The search starts at the parent, so the current-view node itself answers false. An ancestor
// without a record ends it with false as well.
bool IsUnderCurrentView(TVirtualStringTree* tree, PVirtualNode node)
{
    if (!tree || !node)
        return false;
    for (PVirtualNode p = tree->GetParent(node); p; p = tree->GetParent(p)) {
        const TItemNodeInfo* r = Rec(tree, p);
        if (!r)
            return false;
        if (r->NodeType == ntCurrent)
            return true;
    }
    return false;
}

// Judges by the parent alone: whatever hangs directly below a sequence or the current view passes,
// whatever its own kind. Callers that mean a section test the node's kind themselves.
bool IsModuleNode(PVirtualNode node, TVirtualStringTree* tree)
{
    if (!tree || !node)
        return false;
    const TItemNodeInfo* p = Rec(tree, tree->GetParent(node));
    return p && (p->NodeType == ntCurrent || p->NodeType == ntSubmission);
}

bool IsM1ModuleNode(TVirtualStringTree* tree, PVirtualNode node)
{
    const TItemNodeInfo* r = Rec(tree, node);
    return r && r->NodeType == ntSection && r->SectionInfo && IsModuleNode(node, tree)
        && r->SectionInfo->TagName.startsWith(QLatin1String("m1"));
}

// Climbs from the node itself to the nearest section that is not a node extension and keeps the
// first three characters of its tag, so "m2-3-quality" gives "m2-", hyphen included. "Unknown"
// remains when the root is passed, or when a record or its section data is missing on the way.
void GetParentModuleName(TVirtualStringTree* tree, PVirtualNode node, QString& result)
{
    result = QStringLiteral("Unknown");
    for (PVirtualNode n = node; tree && n; n = tree->GetParent(n)) {
        const TItemNodeInfo* r = Rec(tree, n);
        if (!r)
            return;
        if (r->NodeType != ntSection)
            continue;
        if (!r->SectionInfo)
            return;
        if (r->SectionInfo->TagName.toLower() != QLatin1String("node-extension")) {
            result = r->SectionInfo->TagName.left(3);
            return;
        }
    }
}

// Looks among the direct children of the first node and takes the first match; a current view
// deeper down is not found.
PVirtualNode GetCurrentViewNode(TVirtualStringTree* tree)
{
    if (!tree)
        return nullptr;
    for (PVirtualNode c = tree->GetFirstChild(tree->GetFirst()); c; c = tree->GetNextSibling(c))
        if (IsKind(tree, c, ntCurrent))
            return c;
    return nullptr;
}

// The first m2 module in tree order decides, even when it is hidden and a later one is visible.
// Without such a module the answer is false.
bool IsSummaryModuleVisible(TVirtualStringTree* tree)
{
    if (!tree)
        return false;
    for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNext(n)) {
        const TItemNodeInfo* r = Rec(tree, n);
        if (r && r->NodeType == ntSection && r->SectionInfo && IsModuleNode(n, tree)
            && r->SectionInfo->TagName.startsWith(QLatin1String("m2")))
            return tree->IsVisible(n);
    }
    return false;
}

// Looks at direct children, not deeper. With an empty filter list, one section child that has its
// section data is enough for true.
bool HasUnfilteredSectionChild(PVirtualNode node, TVirtualStringTree* tree, const QStringList& filteredSections)
{
    if (!tree || !node)
        return false;
    for (PVirtualNode c = tree->GetFirstChild(node); c; c = tree->GetNextSibling(c)) {
        const TItemNodeInfo* r = Rec(tree, c);
        if (r && r->NodeType == ntSection && r->SectionInfo && !filteredSections.contains(r->SectionInfo->TagName))
            return true;
    }
    return false;
}

bool IsSTFLeafNode(TVirtualStringTree* tree, PVirtualNode node)
{
    const TItemNodeInfo* r = Rec(tree, node);
    return r && r->NodeType == ntLeaf && IsSTFLeafInfo(r->LeafInfo);
}

bool IsSTFCompositeNode(TVirtualStringTree* tree, PVirtualNode node)
{
    return IsKind(tree, node, ntSTFCompositeSection);
}

// A node qualifies when it is a node extension, the region uses such nodes for studies, and it
// lies in module 4 or 5. Region codes are compared as lower-case text, so "EU" does not match.
bool IsStudyGroupingNode(TVirtualStringTree* tree, PVirtualNode node, const QString& region)
{
    const TItemNodeInfo* r = Rec(tree, node);
    if (!r)
        return false;
    static const QStringList leafRegions = {QStringLiteral("eu"), QStringLiteral("ca"), QStringLiteral("za"),
                                            QStringLiteral("gc"), QStringLiteral("ch"), QStringLiteral("au"),
                                            QStringLiteral("th"), QStringLiteral("jo")};
    // Shorter than the leaf list: in "au" and "th" a leaf can qualify but a section cannot.
    static const QStringList sectionRegions = {QStringLiteral("eu"), QStringLiteral("ca"), QStringLiteral("za"),
                                               QStringLiteral("gc"), QStringLiteral("ch"), QStringLiteral("jo")};
    bool candidate = false;
    if (r->NodeType == ntLeaf && r->LeafInfo)
        candidate = r->LeafInfo->SectionValue == QLatin1String("node-extension") && leafRegions.contains(region);
    else if (r->NodeType == ntSection && r->SectionInfo)
        candidate = r->SectionInfo->TagName == QLatin1String("node-extension") && sectionRegions.contains(region);
    // Settled before the module lookup, so ordinary nodes don't pay for it.
    if (!candidate)
        return false;
    QString module;
    GetNodeModuleName(tree, node, module);
    return module == QLatin1String("m4") || module == QLatin1String("m5");
}

// Nodes with children are passed over, so a study leaf counts just when nothing hangs below it.
bool HasSTFLeafNode(TVirtualStringTree* tree, PVirtualNode node)
{
    return AnyInSubtree(tree, node,
                        [&](PVirtualNode n) { return tree->ChildCount(n) == 0 && IsSTFLeafNode(tree, n); });
}

bool HasSTFCompositeNode(TVirtualStringTree* tree, PVirtualNode node)
{
    return AnyInSubtree(tree, node, [&](PVirtualNode n) { return IsSTFCompositeNode(tree, n); });
}

bool HasStudyGroupingNode(TVirtualStringTree* tree, PVirtualNode node, const QString& region)
{
    return AnyInSubtree(tree, node, [&](PVirtualNode n) { return IsStudyGroupingNode(tree, n, region); });
}

void CopyItemNodeInfo(const TItemNodeInfo* source, TItemNodeInfo* target)
{
    if (source && target)
        *target = *source;
}

// Appends without clearing, so results of several calls can be gathered in one list. A childless
// start node is added itself, and so is a loading placeholder, since the record's kind is not
// looked at.
void CollectLeafNodes(TVirtualStringTree* tree, PVirtualNode node, QList<PVirtualNode>& list)
{
    if (!tree || !node)
        return;
    tree->IterateSubtree(node, [&](TVirtualStringTree*, PVirtualNode n, bool&) {
        if (tree->ChildCount(n) == 0)
            list.append(n);
    });
}

// ---------------------------------------------------------------- expansion

namespace {

// Create it right after BeginUpdate: its destructor holds the matching EndUpdate and so runs on a
// normal end and on an exception alike. The flag is cleared after EndUpdate, so a call arriving
// while the batch closes is still refused.
struct TExpandGuard
{
    TVirtualStringTree* Tree;
    bool& Flag;
    bool ClearStatus;
    ~TExpandGuard()
    {
        Tree->EndUpdate();
        Tree->Invalidate();
        Flag = false;
        if (ClearStatus)
            MainWindowServices()->SetStatusText(QString());
    }
};

} // namespace

namespace {

// True when some sequence or current view below the first node is still collapsed.
bool HasCollapsedTopLevelNode(TVirtualStringTree* tree)
{
    for (PVirtualNode c = tree->GetFirstChild(tree->GetFirst()); c; c = tree->GetNextSibling(c)) {
        const TItemNodeInfo* r = Rec(tree, c);
        if (r && (r->NodeType == ntSubmission || r->NodeType == ntCurrent) && !tree->Expanded(c))
            return true;
    }
    return false;
}

} // namespace

void ExpandTopLevelNodes(TVirtualStringTree* tree, bool& expanding)
{
    // The flag matters because events are processed inside the loop below, and one of them could
    // call this routine again before it has finished.
    if (!tree || !tree->GetFirst() || expanding)
        return;
    if (!HasCollapsedTopLevelNode(tree)) {
        // Nothing to expand: no batch, so the view keeps its layout.
        MainWindowServices()->SetStatusText(QString());
        // The step is marked here too, so a run that finds everything expanded still reports the
        // current view.
        for (PVirtualNode c = tree->GetFirstChild(tree->GetFirst()); c; c = tree->GetNextSibling(c))
            if (const TItemNodeInfo* r = Rec(tree, c); r && r->NodeType == ntCurrent)
                MarkStep(QStringLiteral("current_view"));
        return;
    }
    expanding = true;
    MainWindowServices()->SetStatusText(Status("msg.mainunit.processing.data"));
    tree->BeginUpdate();
    TExpandGuard guard{tree, expanding, true};
    // The sequences' files are read ahead for their fills, in the order of their nodes.
    TDmParse* parser = DmParse;
    const QString region = parser && parser->ApplicationInfo ? parser->ApplicationInfo->Region : QString();
    // Declared after the guard and therefore destroyed before it: reading ahead stops first, then
    // the update batch ends. A null parser means no reading ahead, as for the regions "jp" and
    // "eaeu".
    struct TFillsAhead
    {
        TDmParse* parser;
        ~TFillsAhead()
        {
            if (parser)
                parser->StopSequenceFillsAhead();
        }
    } fillsAhead{!parser || !parser->FillsReadAhead || region == QLatin1String("jp") || region == QLatin1String("eaeu")
                     ? nullptr
                     : parser};
    if (fillsAhead.parser) {
        QList<TSubmissionInfo*> order;
        for (PVirtualNode c = tree->GetFirstChild(tree->GetFirst()); c; c = tree->GetNextSibling(c)) {
            const TItemNodeInfo* r = Rec(tree, c);
            const TItemNodeInfo* first = r ? Rec(tree, tree->GetFirstChild(c)) : nullptr;
            // A placeholder as first child shows that the sequence still has to be filled. Of
            // three collapsed sequences whose second is already filled, the first and third are
            // queued.
            if (r && r->NodeType == ntSubmission && r->SubmInfo && !tree->Expanded(c) && first
                && first->NodeType == ntTempLoading)
                order.append(r->SubmInfo);
        }
        fillsAhead.parser->StartSequenceFillsAhead(order);
    }
    for (PVirtualNode c = tree->GetFirstChild(tree->GetFirst()); c; c = tree->GetNextSibling(c)) {
        const TItemNodeInfo* r = Rec(tree, c);
        if (r && (r->NodeType == ntSubmission || r->NodeType == ntCurrent) && !tree->Expanded(c)) {
            tree->SetExpanded(c, true);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            // The filled node's children in order now rather than all at the batch's end.
            tree->SortAddedChildren();
        }
        // Runs for nodes that needed no expansion too, so pending events other than user input are
        // handled between any two nodes.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (r && r->NodeType == ntCurrent)
            MarkStep(QStringLiteral("current_view"));
    }
}

// Expands the sequences and leaves the current view alone. No events are processed between nodes,
// and the guard is told not to touch the status text because the last line empties it.
void ExpandSubmissionNodes(TVirtualStringTree* tree, bool& expanding)
{
    if (!tree || !tree->GetFirst() || expanding)
        return;
    expanding = true;
    MainWindowServices()->SetStatusText(Status("msg.mainunit.processing.data"));
    tree->BeginUpdate();
    TExpandGuard guard{tree, expanding, false};
    for (PVirtualNode c = tree->GetFirstChild(tree->GetFirst()); c; c = tree->GetNextSibling(c)) {
        const TItemNodeInfo* r = Rec(tree, c);
        if (r && r->NodeType == ntSubmission && tree->ChildCount(c) > 0 && !tree->Expanded(c))
            tree->SetExpanded(c, true);
    }
    MainWindowServices()->SetStatusText(QString());
}

void RefreshSTFCompositeNodes(TVirtualStringTree* tree)
{
    if (!tree)
        return;
    // Collected first, since expanding a node may change its children while the walk is still
    // passing through them.
    QList<PVirtualNode> toggle;
    for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNext(n)) {
        for (PVirtualNode c = tree->GetFirstChild(n); c; c = tree->GetNextSibling(c)) {
            // A study section among the children ends the look at this parent; what is wanted is
            // the level above, a node with at least two children whose first is a study section.
            if (IsSTFCompositeNode(tree, c))
                break;
            if (tree->ChildCount(c) > 1 && IsSTFCompositeNode(tree, tree->GetFirstChild(c)))
                toggle.append(c);
        }
    }
    tree->BeginUpdate();
    for (PVirtualNode c : toggle) {
        // Switching to the opposite state and back makes the tree handle the node anew, yet leaves
        // it expanded or collapsed as it was.
        const bool was = tree->Expanded(c);
        tree->SetExpanded(c, !was);
        tree->SetExpanded(c, was);
    }
    tree->EndUpdate();
    tree->Invalidate();
}

// Throws away the study content and puts a placeholder in its place, collapsed, so that the
// content can be built again when the node is next expanded.
void ResetSTFCompositeNodes(TVirtualStringTree* tree, TDmParse& parser)
{
    if (!tree)
        return;
    QList<PVirtualNode> composites;
    for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNext(n))
        if (IsSTFCompositeNode(tree, n))
            composites.append(n);
    tree->BeginUpdate();
    for (PVirtualNode n : composites) {
        tree->DeleteChildren(n);
        parser.AddTempLoadingNode(tree, n, true);
        tree->SetExpanded(n, false);
    }
    tree->EndUpdate();
    tree->Invalidate();
}

void AddLoadingNodes(TVirtualStringTree* outline, TVirtualStringTree* category, bool categoryOnTop, TDmParse& parser)
{
    TVirtualStringTree* tree = categoryOnTop ? category : outline;
    if (!tree)
        return;
    // Sections that already have children are left out, so existing content or an earlier
    // placeholder is not doubled.
    QList<PVirtualNode> empty;
    for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNext(n))
        if (IsSTFCompositeNode(tree, n) && tree->ChildCount(n) == 0)
            empty.append(n);
    for (PVirtualNode n : empty) {
        parser.AddTempLoadingNode(tree, n, true);
        tree->SetExpanded(n, false);
    }
    tree->Invalidate();
}

void RemoveLoadingNodes(TVirtualStringTree* outline, TVirtualStringTree* category, bool categoryOnTop)
{
    TVirtualStringTree* tree = categoryOnTop ? category : outline;
    if (!tree)
        return;
    // Takes placeholders of any parent, those below sequences included, not just the ones
    // AddLoadingNodes puts in. Deleting during the walk would free the node that GetNext has to
    // start from.
    QList<PVirtualNode> loading;
    for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNext(n))
        if (IsKind(tree, n, ntTempLoading))
            loading.append(n);
    for (PVirtualNode n : loading)
        tree->DeleteNode(n);
    tree->Invalidate();
}

// ---------------------------------------------------------------- filter steps

void ShowNodeAncestors(PVirtualNode node, TVirtualStringTree* tree, TNodeType judgedKind)
{
    // With these two kinds the climb passes through nodes of any type. With others it ends at the
    // first node that is not a container, the start node included: starting on a leaf then shows
    // nothing.
    const bool anyKind = judgedKind == ntSTFCompositeSection || judgedKind == ntSTFSection;
    for (PVirtualNode n = node; tree && n; n = tree->GetParent(n)) {
        TItemNodeInfo* r = Rec(tree, n);
        if (!r)
            return;
        const bool container = r->NodeType == ntApplication || r->NodeType == ntCurrent
            || r->NodeType == ntSubmission || r->NodeType == ntSection;
        if (!container && !anyKind)
            return;
        // The record's mark and the tree's own visibility are set together so that they agree.
        r->ShouldBeVisible = true;
        tree->SetVisible(n, true);
    }
}

// Reads the visibility of the direct children, so these must be settled before their parent. A
// node with a visible child is left as it is, not made visible.
void ApplyEmptyNodeVisibility(TVirtualStringTree* tree, PVirtualNode node, bool showEmptySections)
{
    const TItemNodeInfo* r = Rec(tree, node);
    if (!r)
        return;
    const int count = tree->ChildCount(node);
    if (count > 0) {
        bool anyVisible = false;
        for (PVirtualNode c = tree->GetFirstChild(node); c && !anyVisible; c = tree->GetNextSibling(c))
            anyVisible = tree->IsVisible(c);
        // A sequence whose three children are all hidden follows showEmptySections; one without
        // children is left alone, because the childless case below covers section kinds only.
        if (!anyVisible && r->NodeType != ntLeaf && r->NodeType != ntSTFLeaf && r->NodeType != ntCurrent
            && r->NodeType != ntApplication) {
            tree->SetVisible(node, showEmptySections);
            return;
        }
    }
    if (count == 0
        && (r->NodeType == ntSection || r->NodeType == ntSTFCompositeSection || r->NodeType == ntSTFSection))
        tree->SetVisible(node, showEmptySections);
}

// ---------------------------------------------------------------- previous document

PItemNodeInfo FindPreviousDocumentNode(PVirtualNode node, TVirtualStringTree* tree, PVirtualNode& jumpToNode)
{
    if (!tree || !node || !tree->GetFirst())
        return nullptr;
    PItemNodeInfo found = nullptr;
    try {
        // Bounds the walk by the node count before anything is expanded: with 10 nodes it ends
        // after 11 steps at the latest.
        const int limit = tree->TotalCount() + 1;
        PVirtualNode n = node;
        PVirtualNode revisit = nullptr;
        for (int step = 0; step < limit; ++step) {
            // A node set for revisiting is examined itself; otherwise the walk moves to the one
            // before.
            n = revisit ? revisit : tree->GetPrevious(n);
            revisit = nullptr;
            if (!n)
                break;
            TItemNodeInfo* r = Rec(tree, n);
            if (!r || !tree->IsVisible(n))
                continue;
            if (r->NodeType == ntLeaf || r->NodeType == ntPhysicsFile || r->NodeType == ntSTFLeaf) {
                // Cleared first so that the document found ends up as the sole selection.
                tree->ClearSelection();
                tree->SetFocusedNode(n);
                tree->SetSelected(n, true);
                jumpToNode = n;
                r->BelongToNode = n;
                r->BelongTovstTree = tree;
                tree->ScrollIntoView(n);
                found = r;
                break;
            }
            if (r->NodeType == ntSTFCompositeSection && !tree->Expanded(n)) {
                // Builds the study content; its last document comes next in the backward walk.
                const PVirtualNode first = tree->GetFirstChild(n);
                // Must be read before expanding, which can replace the placeholder with real
                // content.
                const bool placeholder = IsKind(tree, first, ntTempLoading);
                tree->BeginUpdate();
                tree->FullExpand(n);
                tree->EndUpdate();
                // The backward walk meets children before their parent, so content that was
                // already there has been passed. Freshly built content has not, and the walk goes
                // back down to its deepest last node: with documents A and B, B is examined next.
                // If nothing was built, it carries on before the section.
                if (placeholder) {
                    PVirtualNode last = n;
                    while (tree->GetLastChild(last))
                        last = tree->GetLastChild(last);
                    if (last != n)
                        revisit = last;
                }
            }
        }
    } catch (const std::exception& e) {
        // The result is set after the last tree call, so a failure gives null even if focus or
        // jumpToNode has already moved.
        LogError(QString::fromUtf8(e.what()));
    }
    return found;
}
