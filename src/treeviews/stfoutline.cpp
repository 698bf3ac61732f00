/*
 * Builds a study outline tree from a table-of-contents tree by walking the source and copying over
 * just the branches that hold study content. BuildOutline resets the target and picks the start
 * node, and BuildSTFOutlineLevel guards the run and preloads study headers. Level then recurses
 * through sections and submissions, while LeafStep turns study leaves into composite nodes or
 * merges them into ones already listed. The TLevel record carries the target node, the order
 * counter and the study lookup between these steps. Composites are left with a temporary loading
 * node, so their documents are not read here.
 */
#include "treeviews/stfoutline.h"

#include "treeviews/handlerhelpers.h"
#include "treeviews/nodetests.h"
#include "treeviews/treeroutines.h"
#include "core/lang/mainwindowservices.h"
#include "core/lifecycle/leaflifecycle.h"

#include <QCoreApplication>
#include <QHash>

#include <vector>

using namespace treehandlers;

// State of one Level call, shared by reference with LeafStep and AddSTFLeafChildren. Each
// recursion creates its own, so studies are merged only among nodes added below the same
// targetNode.
struct TSTFOutlineBuilder::TLevel
{
    TVirtualStringTree* source;
    TVirtualStringTree* target;
    PItemNodeInfo parent; // the level's parent record
    PVirtualNode targetNode;
    // Next orderIndex for study grouping leaves only; composites do not consume a number. It
    // restarts at 1 for each target node.
    int counter = 1;
    // The study nodes added below targetNode, by case-folded study identifier.
    QHash<QString, TSTFLeafInfo*> studies;
};

namespace {

// Appends a node and links its record back to node and tree. The caller must still set NodeType
// and the payload.
PItemNodeInfo AddNode(TVirtualStringTree* tree, PVirtualNode parent, PVirtualNode& node)
{
    node = tree->AddChild(parent);
    TItemNodeInfo* r = tree->GetNodeData<TItemNodeInfo>(node);
    r->BelongToNode = node;
    r->BelongTovstTree = tree;
    return r;
}

// Pruning test for source nodes with children: a branch failing all three checks gets no node and
// is not descended into.
bool HoldsStudyContent(TVirtualStringTree* tree, PVirtualNode node, const QString& region)
{
    return HasSTFLeafNode(tree, node) || HasStudyGroupingNode(tree, node, region) || HasSTFCompositeNode(tree, node);
}

// Duplicate test before a leaf is appended to a study. With idOnly the ID alone decides; otherwise
// the sequence numbers must match too, so the same ID in sequences 0001 and 0002 counts as two
// leaves. Without idOnly, a missing SubmInfo on either side never matches.
bool HoldsLeafInNode(const TSTFLeafInfo* study, const TLeafInfo* V, bool idOnly, const QString& id)
{
    for (const TLeafInfo* l : study->STFLeafInfoList)
        if (l && l->ID == id
            && (idOnly || (l->SubmInfo && V->SubmInfo && l->SubmInfo->SequenceNumber == V->SubmInfo->SequenceNumber)))
            return true;
    return false;
}

} // namespace

bool TSTFOutlineBuilder::BuildSTFOutlineLevel(TVirtualStringTree* source, TVirtualStringTree* target,
                                              PVirtualNode sourceNode, PItemNodeInfo parentRecord,
                                              PVirtualNode targetNode)
{
    // Level pumps the event loop, so a handler could call in again during a run; such a call
    // returns false and changes nothing.
    if (m_running || !source || !target)
        return false;
    m_running = true;
    struct TReset
    {
        bool& b;
        ~TReset() { b = false; }
    } reset{m_running};
    // The headers of the study files below the node, read ahead on a few threads.
    TDmParse& p = P();
    // Headers already held belong to an outer caller: this run then neither reads nor forgets
    // them.
    const bool readAhead = !p.HasSTFHeadersAhead();
    if (readAhead) {
        QStringList urls;
        std::vector<PVirtualNode> todo;
        for (PVirtualNode C = source->GetFirstChild(sourceNode); C; C = source->GetNextSibling(C))
            todo.push_back(C);
        // Explicit stack instead of recursion. The last child pushed is taken first, so with
        // children A and B the url of B is listed before that of A.
        while (!todo.empty()) {
            const PVirtualNode n = todo.back();
            todo.pop_back();
            if (const TItemNodeInfo* r = Rec(source, n))
                if (r->LeafInfo && IsSTFLeafInfo(r->LeafInfo))
                    urls << r->LeafInfo->url;
            for (PVirtualNode C = source->GetFirstChild(n); C; C = source->GetNextSibling(C))
                todo.push_back(C);
        }
        p.ReadSTFHeadersAhead(urls);
    }
    // Drops the headers on every exit path, but only if this call read them.
    struct TForget
    {
        TDmParse& p;
        bool on;
        ~TForget()
        {
            if (on)
                p.ForgetSTFHeaders();
        }
    } forget{p, readAhead};
    Level(source, target, sourceNode, parentRecord, targetNode);
    return true;
}

void TSTFOutlineBuilder::Level(TVirtualStringTree* source, TVirtualStringTree* target, PVirtualNode sourceNode,
                               PItemNodeInfo parentRecord, PVirtualNode targetNode)
{
    S().SetStatusText(T("msg.mainunit.building.study.view"));
    TLevel lv{source, target, parentRecord, targetNode, 1};
    const QString region = Region();
    for (PVirtualNode C = source->GetFirstChild(sourceNode); C; C = source->GetNextSibling(C)) {
        // User input is held back, yet timers and queued calls still run here. They must not
        // delete source or target nodes, because C, targetNode and the study pointers are used
        // afterwards.
        if (ProcessEvents)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        TItemNodeInfo* c = Rec(source, C);
        if (!c)
            continue;
        // Nodes with children must pass the study test first. Of the childless nodes only leaves
        // are handled, so an empty section leaves no trace in the outline.
        if (source->ChildCount(C) > 0) {
            if (!HoldsStudyContent(source, C, region))
                continue;
            PVirtualNode n = nullptr;
            switch (c->NodeType) {
            case ntSection: {
                PItemNodeInfo r = AddNode(target, targetNode, n);
                r->NodeType = ntSection;
                r->SectionInfo = c->SectionInfo;
                r->ParentItemNodeInfo = c->ParentItemNodeInfo;
                Level(source, target, C, r, n);
                break;
            }
            case ntSubmission: {
                PItemNodeInfo r = AddNode(target, targetNode, n);
                r->NodeType = ntSubmission;
                r->SubmInfo = c->SubmInfo;
                // The parent is the record passed down from the level above, whereas a section
                // keeps the parent stored in its source record.
                r->ParentItemNodeInfo = parentRecord;
                Level(source, target, C, r, n);
                break;
            }
            case ntSTFCompositeSection: {
                PItemNodeInfo r = AddNode(target, targetNode, n);
                r->NodeType = ntSTFCompositeSection;
                if (c->STFLeafInfo && P().ApplicationInfo) {
                    // The outline gets its own study record because LeafStep may append leaves to
                    // STFLeafInfoList later; appending to the source record would change the table
                    // of contents.
                    TSTFLeafInfo* copy = P().ApplicationInfo->Own<TSTFLeafInfo>();
                    const TSTFLeafInfo& s = *c->STFLeafInfo;
                    copy->LeafID = s.LeafID;
                    copy->LeafOperation = s.LeafOperation;
                    copy->LeafIndex = s.LeafIndex;
                    copy->STFTitle = s.STFTitle;
                    copy->STFStudyID = s.STFStudyID;
                    copy->GotDetailInfo = s.GotDetailInfo;
                    copy->STFFileName = s.STFFileName;
                    copy->ParentSectAttr = s.ParentSectAttr;
                    copy->STFCategoryList = s.STFCategoryList;
                    copy->STFDocContentList = s.STFDocContentList;
                    copy->STFContentBlockList = s.STFContentBlockList;
                    copy->STFLeafInfoList = s.STFLeafInfoList;
                    r->STFLeafInfo = copy;
                    // Registered so that a later leaf of the same study on this level merges into
                    // this node. A second composite with the same identifier replaces the entry,
                    // and merges then go to the newer one.
                    lv.studies.insert(copy->STFStudyID.toCaseFolded(), copy);
                }
                r->STFDocContentIndex = -1;
                r->ParentItemNodeInfo = c->ParentItemNodeInfo;
                P().AddTempLoadingNode(target, n, true);
                break;
            }
            case ntLeaf:
                LeafStep(lv, C, false);
                break;
            default:
                break;
            }
        } else if (c->NodeType == ntLeaf) {
            LeafStep(lv, C, false);
        }
    }
}

// Handles one source leaf. A study leaf becomes a composite or is merged, a grouping leaf is
// copied as a plain leaf, and any other leaf adds nothing itself but still has its children
// visited.
void TSTFOutlineBuilder::LeafStep(TLevel& lv, PVirtualNode C, bool nested, bool ownId)
{
    TItemNodeInfo* c = Rec(lv.source, C);
    TLeafInfo* L = c ? c->LeafInfo : nullptr;
    if (!L)
        return;
    const bool hasChildren = lv.source->ChildCount(C) > 0;
    const PItemNodeInfo parentOfNew = nested ? lv.parent : c->ParentItemNodeInfo;
    if (IsSTFLeafInfo(L)) {
        TApplicationInfo* app = P().ApplicationInfo.get();
        TSTFLeafInfo* N = app ? app->Own<TSTFLeafInfo>() : nullptr;
        if (!N)
            return;
        N->ParentSectAttr = L->parentSecProperties;
        N->LeafID = L->ID;
        N->LeafOperation = L->operation;
        N->STFLeafInfoList = GetLifecycleLeafList(L);
        // The list must contain at least L, or the loop below would have no version to read. In
        // that case LeafIndex becomes 0.
        if (N->STFLeafInfoList.isEmpty())
            N->STFLeafInfoList.append(L);
        N->LeafIndex = N->STFLeafInfoList.indexOf(L);
        bool merged = false;
        // Runs from the last version to the first, and each readable one overwrites title,
        // identifier and categories. With three readable versions, those of index 0 remain.
        for (int i = N->STFLeafInfoList.size() - 1; i >= 0; --i) {
            TLeafInfo* V = N->STFLeafInfoList.at(i);
            if (!V || !IsSTFLeafInfo(V))
                continue;
            // Only the header is used here (title, identifier, categories); the documents are read on expansion.
            const TSTFLeafInfo* read = P().ParseSTFLeafInfo(V->url, true);
            if (!read)
                continue;
            N->STFTitle = read->STFTitle;
            N->STFStudyID = read->STFStudyID;
            N->STFCategoryList = read->STFCategoryList;
            // The study nodes of this level are all listed (FindSTFCompositeChild's rule, without a walk).
            TSTFLeafInfo* existing = lv.studies.value(N->STFStudyID.toCaseFolded());
            if (!existing)
                continue;
            merged = true;
            const QString id = ownId ? L->ID : V->ID;
            // A version already listed needs no second entry, and one without SubmInfo has no item
            // list to search. Either way merged stays true.
            if (HoldsLeafInNode(existing, V, ownId, id) || !V->SubmInfo)
                continue;
            for (const TItemNodeInfo* r : V->SubmInfo->ItemNodeInfoList) {
                TLeafInfo* cand = r ? r->LeafInfo : nullptr;
                if (cand && cand->ID == id && cand->OwnerFileName.endsWith(QLatin1String("index.xml"))) {
                    existing->STFLeafInfoList.append(cand);
                    // A top-level leaf adds the first match only; a nested one adds every matching
                    // record of the submission.
                    if (!nested)
                        break;
                }
            }
        }
        // The existing node stands for this leaf, so no node is added and the leaf's children are
        // not visited.
        if (merged)
            return;
        PVirtualNode n = nullptr;
        PItemNodeInfo r = AddNode(lv.target, lv.targetNode, n);
        r->NodeType = ntSTFCompositeSection;
        r->STFLeafInfo = N;
        r->STFDocContentIndex = -1;
        r->ParentItemNodeInfo = parentOfNew;
        P().AddTempLoadingNode(lv.target, n, true);
        lv.studies.insert(N->STFStudyID.toCaseFolded(), N);
        if (hasChildren)
            AddSTFLeafChildren(lv, C);
        return;
    }
    if (IsStudyGroupingNode(lv.source, C, Region())) {
        PVirtualNode n = nullptr;
        PItemNodeInfo r = AddNode(lv.target, lv.targetNode, n);
        r->NodeType = ntLeaf;
        r->LeafInfo = L;
        r->ParentItemNodeInfo = parentOfNew;
        r->orderIndex = lv.counter++;
    }
    if (hasChildren)
        AddSTFLeafChildren(lv, C);
}

// Descends below a leaf but keeps lv, so nested studies become siblings under the same targetNode:
// a study B below a newly added study A is shown beside A, not under it.
void TSTFOutlineBuilder::AddSTFLeafChildren(TLevel& lv, PVirtualNode C)
{
    const QString region = Region();
    for (PVirtualNode D = lv.source->GetFirstChild(C); D; D = lv.source->GetNextSibling(D)) {
        const TItemNodeInfo* d = Rec(lv.source, D);
        if (!d)
            continue;
        if (lv.source->ChildCount(D) > 0) {
            if (d->NodeType == ntLeaf
                && (HasSTFLeafNode(lv.source, D) || HasStudyGroupingNode(lv.source, D, region)))
                LeafStep(lv, D, true, false);
        } else if (d->NodeType == ntLeaf) {
            // A childless version: the study node is matched by its own ID alone.
            LeafStep(lv, D, true, true);
        }
    }
}

void TSTFOutlineBuilder::BuildOutline(TVirtualStringTree* toc, TVirtualStringTree* outline)
{
    // The m_running check must precede Clear, or a call arriving during a build would delete the
    // nodes being filled.
    if (!toc || !outline || m_running)
        return;
    TDmParse& p = P();
    outline->Clear();
    PVirtualNode root = nullptr;
    PItemNodeInfo r = AddNode(outline, nullptr, root);
    r->NodeType = ntApplication;
    r->AppInfo = p.ApplicationInfo.get();
    PVirtualNode source = GetCurrentViewNode(toc);
    if (!source)
        source = toc->GetFirstChild(toc->GetFirst()); // the single open sequence
    // With no start node the outline keeps just its application node.
    if (!source)
        return;
    BuildSTFOutlineLevel(toc, outline, source, nullptr, root);
}
