/*
 * Walks the submission trees through the records attached to their nodes: gathers documents for
 * other lists, finds and focuses a leaf or section, rearranges sequence nodes, hides containers
 * without content and copies study sections into another tree. Children may exist only after a
 * node has been expanded, so the collecting and focusing walks expand nodes before they look below
 * them. The sequence steps build on one another: lifting can put nodes ahead of the current view's
 * node, ordering puts that node first again and gathers repeated sequences side by side, and
 * duplicate removal compares neighbours only.
 */
#include "treeviews/treeroutines.h"

#include "core/lang/mainwindowservices.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "core/model/modelentries.h"
#include "core/model/stfmodel.h"
#include "parsing/dmparse.h"
#include "parsing/treeservices.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "treeviews/nodetests.h"

#include <QHash>

namespace {

// Accepts a null tree or node and then returns null, so callers can fetch the record first and
// test one pointer afterwards.
TItemNodeInfo* Rec(TVirtualStringTree* tree, PVirtualNode node)
{
    return tree && node ? tree->GetNodeData<TItemNodeInfo>(node) : nullptr;
}

bool IsKind(TVirtualStringTree* tree, PVirtualNode node, TNodeType kind)
{
    const TItemNodeInfo* r = Rec(tree, node);
    return r && r->NodeType == kind;
}

// A null key clears the status text. Without main window services the call does nothing.
void Status(const char* key)
{
    if (IMainWindowServices* s = MainWindowServices())
        s->SetStatusText(key ? TDmParse::LangText(QString::fromLatin1(key)) : QString());
}

QString SeqOf(const TLeafInfo* leaf)
{
    return leaf && leaf->SubmInfo ? leaf->SubmInfo->SequenceNumber : QString();
}

// A collapsed node gets its children through the expansion handler.
void LoadChildren(TVirtualStringTree* tree, PVirtualNode node)
{
    // An expanded node is left as it is, so the walk never collapses something the user has open.
    if (tree->Expanded(node))
        return;
    // The node is opened and closed again inside one update block, which leaves it collapsed as
    // before but with its children created.
    tree->BeginUpdate();
    tree->SetExpanded(node, true);
    tree->SetExpanded(node, false);
    tree->EndUpdate();
    tree->InvalidateNode(node);
}

// Expands every collapsed sequence node of the sequence.
void ExpandSequenceNodes(TVirtualStringTree* tree, const QString& sequence)
{
    // The nodes are collected first and expanded afterwards, because expanding can add nodes to
    // the tree while GetNext is still walking it.
    QList<PVirtualNode> nodes;
    for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNext(n)) {
        const TItemNodeInfo* r = Rec(tree, n);
        if (r && r->NodeType == ntSubmission && r->SubmInfo && r->SubmInfo->SequenceNumber == sequence
            && !tree->Expanded(n))
            nodes.append(n);
    }
    for (PVirtualNode n : std::as_const(nodes))
        tree->SetExpanded(n, true);
}

// Two leaves match on sequence number, link target and ID. With jpModule1 the ID is left out, so
// two entries of one sequence that point to the same file match even if their IDs differ. A null
// leaf matches nothing.
bool SameLeaf(const TLeafInfo* a, const TLeafInfo* b, bool jpModule1)
{
    if (!a || !b || SeqOf(a) != SeqOf(b) || a->xlink_href != b->xlink_href)
        return false;
    return jpModule1 || a->ID == b->ID;
}

// Called once per match, so with several matches the focus ends on the last one, while NeedFlash
// stays set on all of them.
void Focus(TVirtualStringTree* tree, PVirtualNode n, TItemNodeInfo* r)
{
    r->NeedFlash = true;
    tree->SetFocusedNode(n);
    tree->SetSelected(n, true);
}

// Bookmarks takes leaf and STF leaf records only, and stamps the tree on a record before handing
// it over. Print takes the record of whatever node the walk reaches, so a visible container
// without children is passed on too.
enum class TWalk { Bookmarks, Print };

void AddRecord(TVirtualStringTree* tree, PVirtualNode node, TWalk kind, const std::function<void(PItemNodeInfo)>& add)
{
    TItemNodeInfo* r = Rec(tree, node);
    if (!r || !add)
        return;
    if (kind == TWalk::Bookmarks) {
        r->BelongTovstTree = tree;
        if (r->NodeType == ntLeaf || r->NodeType == ntSTFLeaf)
            add(r);
    } else {
        add(r);
    }
}

// Goes depth first and loads children on the way, so a collapsed branch is collected in full.
// Example: under a section with a visible leaf A and a hidden leaf B, A is added directly, while B
// gets its own call, which finds it hidden and childless and adds nothing.
void WalkDocuments(TVirtualStringTree* tree, PVirtualNode node, TWalk kind,
                   const std::function<void(PItemNodeInfo)>& add, const std::function<void()>& showPane)
{
    LoadChildren(tree, node);
    const bool visible = tree->IsVisible(node);
    if (visible && tree->ChildCount(node) == 0) {
        AddRecord(tree, node, kind, add);
    } else {
        // Reached when the node is hidden or has children. A visible leaf that has children is
        // itself a document, so it is added before them; other containers contribute only what
        // lies below.
        const TItemNodeInfo* r = Rec(tree, node);
        if (visible && r && (r->NodeType == ntLeaf || r->NodeType == ntSTFLeaf))
            AddRecord(tree, node, kind, add);
        for (PVirtualNode c = tree->GetFirstChild(node); c; c = tree->GetNextSibling(c)) {
            // HasChildren catches a node whose children are announced but not created yet; the
            // recursive call loads them. Hidden nodes also take this path, since only the called
            // function tests visibility before adding.
            if (tree->ChildCount(c) > 0 || tree->HasChildren(c) || !tree->IsVisible(c))
                WalkDocuments(tree, c, kind, add, showPane);
            else
                AddRecord(tree, c, kind, add);
        }
    }
    // Runs at the end of each recursive call, so showPane is called once per walked node and must
    // tolerate repetition.
    if (kind == TWalk::Bookmarks && showPane)
        showPane();
}

// True when the node counts as hidden for HideContentlessNodes.
bool CountsHidden(TVirtualStringTree* tree, PVirtualNode node)
{
    // The result is not a pure test: containers found empty are hidden on the way. A leaf without
    // LeafInfo counts as shown.
    const TItemNodeInfo* r = Rec(tree, node);
    if (r && r->NodeType == ntLeaf)
        return r->LeafInfo && !tree->IsVisible(node);
    // A loading placeholder means the content is not known yet, so it counts as shown and keeps
    // its parent visible.
    if (r && r->NodeType == ntTempLoading)
        return false;
    // Children are judged before their parent, so emptiness travels upwards. Example: a section
    // holding two empty subsections hides both, shown stays 0, and the section is hidden as well.
    int shown = 0;
    for (PVirtualNode c = tree->GetFirstChild(node); c; c = tree->GetNextSibling(c))
        if (tree->IsVisible(c) && !CountsHidden(tree, c))
            ++shown;
    if (r && (r->NodeType == ntSubmission || r->NodeType == ntSection || r->NodeType == ntSTFCompositeSection)
        && (tree->ChildCount(node) == 0 || shown == 0)) {
        tree->SetVisible(node, false);
        return true;
    }
    return false;
}

// The new record points back to its own node and tree. The caller still has to set the data
// pointer that fits the kind.
PVirtualNode NewNode(TVirtualStringTree* target, PVirtualNode parent, TNodeType kind)
{
    const PVirtualNode n = target->AddChild(parent);
    TItemNodeInfo* r = Rec(target, n);
    r->NodeType = kind;
    r->BelongToNode = n;
    r->BelongTovstTree = target;
    return n;
}

} // namespace

// ---------------------------------------------------------------- collectors

void AddSubtreeLeavesToVerifyList(TVirtualStringTree* tree, PVirtualNode node,
                                  const std::function<void(TLeafInfo*)>& addToVerifyList)
{
    TItemNodeInfo* r = Rec(tree, node);
    if (!tree || !node)
        return;
    // Only current view and sequence nodes are opened here, and they stay open afterwards.
    if (r && (r->NodeType == ntCurrent || r->NodeType == ntSubmission) && !tree->Expanded(node))
        tree->SetExpanded(node, true);
    // A leaf ends the descent, so nodes below it are not collected.
    if (r && r->NodeType == ntLeaf) {
        if (r->LeafInfo && addToVerifyList)
            addToVerifyList(r->LeafInfo);
        return;
    }
    if (r && r->NodeType == ntSTFLeaf) {
        if (TLeafInfo* leaf = GetNodeDataLeaf(r); leaf && addToVerifyList)
            addToVerifyList(leaf);
        return;
    }
    for (PVirtualNode c = tree->GetFirstChild(node); c; c = tree->GetNextSibling(c))
        AddSubtreeLeavesToVerifyList(tree, c, addToVerifyList);
}

void AddSubtreeToBookmarks(TVirtualStringTree* tree, PVirtualNode node,
                           const std::function<void(PItemNodeInfo)>& addToOfflineWorkspace,
                           const std::function<void()>& showPane)
{
    if (tree && node)
        WalkDocuments(tree, node, TWalk::Bookmarks, addToOfflineWorkspace, showPane);
}

void AddSubtreeToPrintList(TVirtualStringTree* tree, PVirtualNode node,
                           const std::function<void(PItemNodeInfo)>& addToPrintList)
{
    if (tree && node)
        WalkDocuments(tree, node, TWalk::Print, addToPrintList, {});
}

// ---------------------------------------------------------------- focusing

PVirtualNode FocusLeafNode(TVirtualStringTree* tree, const TLeafInfo* leaf, const QString& region)
{
    if (!tree || !tree->GetFirst() || !leaf)
        return nullptr;
    Status("msg.mainunit.processing.data");
    // Must come before the scan, which sees only nodes that already exist.
    ExpandSequenceNodes(tree, SeqOf(leaf));
    const bool jpModule1 = region == QLatin1String("jp") && IsM1Leaf(leaf);
    // The scan does not stop at the first hit: the same leaf can appear in several places. The
    // last match is returned, or null if there is none, in which case focus and selection stay as
    // they were.
    PVirtualNode last = nullptr;
    for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNext(n)) {
        TItemNodeInfo* r = Rec(tree, n);
        if (!r || (r->NodeType != ntLeaf && r->NodeType != ntSTFLeaf))
            continue;
        const TLeafInfo* other = r->NodeType == ntLeaf ? r->LeafInfo : GetNodeDataLeaf(r);
        if (SameLeaf(leaf, other, jpModule1)) {
            Focus(tree, n, r);
            last = n;
        }
    }
    Status(nullptr);
    return last;
}

// Logical comparison stops at sequence number and tag name. Otherwise the attributes must agree as
// well, pair by pair in list order, so the same attributes in a different order do not match.
// Sections without SubmInfo compare as having an empty sequence number.
bool IsSameSection(const TSectionInfo* a, const TSectionInfo* b, bool logical)
{
    if (!a || !b)
        return false;
    const QString seqA = a->SubmInfo ? a->SubmInfo->SequenceNumber : QString();
    const QString seqB = b->SubmInfo ? b->SubmInfo->SequenceNumber : QString();
    if (seqA != seqB || a->TagName != b->TagName)
        return false;
    if (logical)
        return true;
    const auto& pa = a->PropertyValueObjectList;
    const auto& pb = b->PropertyValueObjectList;
    if (pa.Count() != pb.Count())
        return false;
    for (int i = 0; i < pa.Count(); ++i) {
        const TPropertyValueObject* x = pa[i];
        const TPropertyValueObject* y = pb[i];
        if (!x || !y || x->PropertyName != y->PropertyName || x->DisplayName != y->DisplayName
            || x->Value != y->Value)
            return false;
    }
    return true;
}

PVirtualNode FocusSectionNode(TVirtualStringTree* tree, const TItemNodeInfo* record, bool logical)
{
    if (!tree || !tree->GetFirst() || !record || !record->SectionInfo)
        return nullptr;
    const TSectionInfo* given = record->SectionInfo;
    Status("msg.mainunit.processing.data");
    ExpandSequenceNodes(tree, given->SubmInfo ? given->SubmInfo->SequenceNumber : QString());
    PVirtualNode last = nullptr;
    for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNext(n)) {
        TItemNodeInfo* r = Rec(tree, n);
        if (!r || r->NodeType != ntSection || !r->SectionInfo)
            continue;
        // The parents are compared too, which tells apart sections with the same tag under
        // different parents. A section without a parent section is therefore never matched.
        const TSectionInfo* s = r->SectionInfo;
        if (s->parentSectionInfo && given->parentSectionInfo && IsSameSection(s, given, logical)
            && IsSameSection(s->parentSectionInfo, given->parentSectionInfo, logical)) {
            Focus(tree, n, r);
            last = n;
        }
    }
    Status(nullptr);
    return last;
}

// ---------------------------------------------------------------- sequence order

void RemoveDuplicateSequenceNodes(TVirtualStringTree* tree)
{
    const PVirtualNode root = tree ? tree->GetFirst() : nullptr;
    if (!root)
        return;
    // The first node of a run is kept. Example: 0001, 0001, 0002, 0001 becomes 0001, 0002, 0001,
    // because the last one is not next to its twin.
    for (PVirtualNode c = tree->GetFirstChild(root); c; c = tree->GetNextSibling(c)) {
        const TItemNodeInfo* r = Rec(tree, c);
        if (!r || r->NodeType != ntSubmission || !r->SubmInfo)
            continue;
        for (PVirtualNode next = tree->GetNextSibling(c); next;) {
            const TItemNodeInfo* nr = Rec(tree, next);
            if (!nr || nr->NodeType != ntSubmission || !nr->SubmInfo
                || nr->SubmInfo->SequenceNumber != r->SubmInfo->SequenceNumber)
                break;
            // The next sibling is fetched before the deletion, as the deleted node can no longer
            // lead to it.
            const PVirtualNode gone = next;
            next = tree->GetNextSibling(next);
            tree->DeleteNode(gone);
        }
    }
}

void OrderSequenceNodes(TVirtualStringTree* tree)
{
    const PVirtualNode root = tree ? tree->GetFirst() : nullptr;
    const TItemNodeInfo* rr = Rec(tree, root);
    if (!root || !rr || rr->NodeType != ntApplication || !rr->AppInfo)
        return;
    const TApplicationInfo* app = rr->AppInfo;
    // Every node of a sequence moves, so that repeated ones end up side by side.
    QHash<QString, QList<PVirtualNode>> nodes;
    PVirtualNode current = nullptr;
    for (PVirtualNode c = tree->GetFirstChild(root); c; c = tree->GetNextSibling(c)) {
        const TItemNodeInfo* r = Rec(tree, c);
        if (r && r->NodeType == ntSubmission && r->SubmInfo)
            nodes[r->SubmInfo->SequenceNumber].append(c);
        else if (r && r->NodeType == ntCurrent && !current)
            current = c;
    }
    tree->BeginUpdate();
    // Going backwards through the list and appending each time gives the reverse of the list
    // order: 0000, 0001, 0002 ends up as 0002, 0001, 0000. Taking the entry out of the hash means
    // a number listed twice moves its nodes only once. Nodes whose sequence is not in the list are
    // not moved and end up ahead of the ordered ones.
    for (int i = app->SubmissionList.Count() - 1; i >= 0; --i)
        for (PVirtualNode n : nodes.take(app->SubmissionList[i]->SequenceNumber))
            tree->MoveTo(n, root, amAddChildLast);
    if (current)
        tree->MoveTo(current, root, amAddChildFirst);
    tree->EndUpdate();
}

void LiftNestedSequenceNodes(TVirtualStringTree* tree)
{
    const PVirtualNode root = tree ? tree->GetFirst() : nullptr;
    if (!root || !IsKind(tree, root, ntApplication))
        return;
    // Moves wait until the walk is over, since moving a node during it would change the sibling
    // chain being followed.
    QList<PVirtualNode> lift;
    std::function<void(PVirtualNode)> visit = [&](PVirtualNode node) {
        // Siblings are read from last to first because each is later inserted at the front.
        // Example: nested A, B are collected as B, A, and after the moves stand as A, B again.
        for (PVirtualNode c = tree->GetLastChild(node); c; c = tree->GetPreviousSibling(c)) {
            const TItemNodeInfo* r = Rec(tree, c);
            // Sequence nodes below a current view node belong to that view and stay where they
            // are.
            if (r && r->NodeType == ntCurrent)
                continue;
            if (r && r->NodeType == ntSubmission && node != root)
                lift.append(c);
            visit(c);
        }
    };
    for (PVirtualNode c = tree->GetFirstChild(root); c; c = tree->GetNextSibling(c))
        if (!IsKind(tree, c, ntCurrent))
            visit(c);
    tree->BeginUpdate();
    for (PVirtualNode n : std::as_const(lift))
        tree->MoveTo(n, root, amAddChildFirst);
    tree->EndUpdate();
}

// ---------------------------------------------------------------- empty containers

void HideContentlessNodes(TVirtualStringTree* tree, bool& removing)
{
    const PVirtualNode root = tree ? tree->GetFirst() : nullptr;
    if (!root)
        return;
    // The flag is true only while visibility is being changed and ends false whatever it was
    // before. If the tree is empty it is not touched.
    removing = true;
    tree->BeginUpdate();
    for (PVirtualNode c = tree->GetFirstChild(root); c; c = tree->GetNextSibling(c))
        if (tree->IsVisible(c))
            CountsHidden(tree, c);
    tree->EndUpdate();
    tree->Invalidate();
    removing = false;
}

void HideEmptySectionNode(TVirtualStringTree* tree, PVirtualNode node, bool showEmptySections, bool& removing)
{
    if (!tree || !tree->GetFirst() || !node || IsKind(tree, node, ntTempLoading))
        return;
    removing = true;
    // The node is handled before its parent, so that the parent is looked at with the node's new
    // visibility in place. The application node at the top has no parent to update.
    ApplyEmptyNodeVisibility(tree, node, showEmptySections);
    if (!(node == tree->GetFirst() && IsKind(tree, node, ntApplication)))
        if (const PVirtualNode parent = tree->GetParent(node))
            ApplyEmptyNodeVisibility(tree, parent, showEmptySections);
    removing = false;
}

// ---------------------------------------------------------------- study copies

void CopyStudySectionsToTree(TVirtualStringTree* source, TVirtualStringTree* target, PVirtualNode sourceNode,
                             PVirtualNode targetNode)
{
    if (!source || !target || !sourceNode)
        return;
    for (PVirtualNode c = source->GetFirstChild(sourceNode); c; c = source->GetNextSibling(c)) {
        Status("msg.mainunit.building.study.view");
        // Childless nodes are skipped, so leaf nodes of the source are not copied here; the leaves
        // in the target come from StudyLeafList.
        if (source->ChildCount(c) == 0)
            continue;
        QString module;
        GetNodeModuleName(source, c, module);
        // Outside m4 and m5 the node itself is dropped, but its children are still searched and
        // attach to the same target node.
        if (module != QLatin1String("m4") && module != QLatin1String("m5")) {
            CopyStudySectionsToTree(source, target, c, targetNode);
            continue;
        }
        const TItemNodeInfo* r = Rec(source, c);
        // Within the modules, a node that is neither a section nor a study section is passed
        // through: added stays at targetNode, so its descendants move up one level.
        PVirtualNode added = targetNode;
        if (r && r->NodeType == ntSection) {
            added = NewNode(target, targetNode, ntSection);
            Rec(target, added)->SectionInfo = r->SectionInfo;
        } else if (r && r->NodeType == ntStudySection) {
            added = NewNode(target, targetNode, ntStudySection);
            Rec(target, added)->StudySection = r->StudySection;
            if (r->StudySection)
                for (TLeafInfo* leaf : r->StudySection->StudyLeafList)
                    Rec(target, NewNode(target, added, ntLeaf))->LeafInfo = leaf;
        }
        CopyStudySectionsToTree(source, target, c, added);
    }
}

// Looks at visible direct children only and compares study IDs without regard to case. The first
// match wins; when the result is false, studyData is null.
bool FindSTFCompositeChild(TVirtualStringTree* tree, PVirtualNode node, const QString& studyId,
                           TSTFLeafInfo*& studyData)
{
    studyData = nullptr;
    if (!tree || !node)
        return false;
    for (PVirtualNode c = tree->GetFirstChild(node); c; c = tree->GetNextSibling(c)) {
        const TItemNodeInfo* r = Rec(tree, c);
        if (!tree->IsVisible(c) || !r || r->NodeType != ntSTFCompositeSection || !r->STFLeafInfo)
            continue;
        if (r->STFLeafInfo->STFStudyID.compare(studyId, Qt::CaseInsensitive) == 0) {
            studyData = r->STFLeafInfo;
            return true;
        }
    }
    return false;
}
