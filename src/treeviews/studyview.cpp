/*
 * Fills the study outline and the category tree, then drives both through the callbacks that Bind
 * installs for text, images, order, hiding, expansion and input. A study node starts with a
 * placeholder child. On expansion its tagging files are parsed, MergeStudyContents joins them into
 * one document list, PlanStudySections arranges that list by tag and lifecycle, and ApplyStudyPlan
 * turns the plan into nodes. Those steps must run in that order, because the plan and the node
 * records refer to documents by their position in the merged STFDocContentList. The handlers also
 * share flags reached through pointers, such as BuildingStudyView, which silences the comparison
 * during a build, and isDblClickOnSTFComposite, which refuses one expand or collapse.
 */
#include "treeviews/studyview.h"

#include "treeviews/handlerhelpers.h"
#include "treeviews/nodetests.h"
#include "treeviews/seqtree.h"
#include "treeviews/stfoutline.h"
#include "treeviews/toctree.h"
#include "treeviews/treeimages.h"
#include "treeviews/treeroutines.h"
#include "core/common/commontext.h"
#include "core/folders/folders.h"
#include "core/lang/mainwindowservices.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/model/configitem.h"
#include "parsing/displayformat.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>

#include <algorithm>

using namespace treehandlers;

namespace {

// Fallback name for documents without a tag and studies without a category. NodeText tests
// InfoType against the same literal, so the two spellings have to stay equal.
const QString kStudyDocuments = QStringLiteral("Study Documents");

// A missing leaf or missing submission gives an empty string, which passes an activity test only
// if the activity's sequence list itself holds an empty entry.
QString SequenceOf(const TLeafInfo* leaf)
{
    return leaf && leaf->SubmInfo ? leaf->SubmInfo->SequenceNumber : QString();
}

// An ID alone does not identify a version, because the same ID may occur in several sequences; the
// sequence number has to agree too. A leaf without submission data matches nothing, not even
// itself.
bool SameLeafVersion(const TLeafInfo* a, const TLeafInfo* b)
{
    return a && b && a->ID == b->ID && a->SubmInfo && b->SubmInfo
        && a->SubmInfo->SequenceNumber == b->SubmInfo->SequenceNumber;
}

// The tags that stand for a document: its own, else those of its block.
const QList<TSTFFileTag*>* EffectiveTagsOf(const TSTFDocContent* d)
{
    if (!d)
        return nullptr;
    // The returned pointer refers to a list inside the document or its block, so it is valid only
    // as long as that owner is.
    if (!d->STFFileTagList.isEmpty())
        return &d->STFFileTagList;
    if (d->ParentContentBlock && !d->ParentContentBlock->STFFileTagList.isEmpty())
        return &d->ParentContentBlock->STFFileTagList;
    // Null means that neither level has a tag. PlanStudySections answers it by giving the document
    // a tag of its own.
    return nullptr;
}

// Whole-string, case-sensitive comparison: "us" matches "us" but not "US".
bool IsOneOf(const QString& s, std::initializer_list<const char*> values)
{
    for (const char* v : values)
        if (s == QLatin1String(v))
            return true;
    return false;
}

// Adds a child node and returns its record, with the node itself handed back through the
// reference. The back pointers set here are what ForgetStudyLeafNode later matches in the copies
// kept by a sequence.
PItemNodeInfo NewRecord(TVirtualStringTree* tree, PVirtualNode parent, PVirtualNode& node, TNodeType type)
{
    node = tree->AddChild(parent);
    TItemNodeInfo* r = Rec(tree, node);
    r->NodeType = type;
    r->BelongToNode = node;
    r->BelongTovstTree = tree;
    return r;
}

// Copies a node's record and, when deep, its whole subtree below parent.
PVirtualNode CopySubtree(TVirtualStringTree* source, PVirtualNode node, TVirtualStringTree* dest, PVirtualNode parent,
                         bool deep)
{
    const PVirtualNode n = dest->AddChild(parent);
    TItemNodeInfo* r = Rec(dest, n);
    CopyItemNodeInfo(Rec(source, node), r);
    // Set after the copy, so that the record names its new node and tree whatever CopyItemNodeInfo
    // carried over from the source.
    r->BelongToNode = n;
    r->BelongTovstTree = dest;
    if (deep)
        for (PVirtualNode c = source->GetFirstChild(node); c; c = source->GetNextSibling(c))
            CopySubtree(source, c, dest, n, true);
    return n;
}

// Gives the lifecycle image, or -1 for no image. A new leaf that is still current, or one whose
// status has not been computed, shows none. Callers pass withDelete as true for plain leaves and
// false for study leaves, so a deleted study leaf falls through to its ImageIndex.
int LeafStateImage(const TLeafInfo* leaf, bool withDelete)
{
    if (!leaf)
        return -1;
    if ((Is(leaf->operation, "new") && leaf->Status == lcsCurrent) || leaf->Status == lcsNotComputed)
        return -1;
    if (withDelete && Is(leaf->operation, "delete"))
        return TreeImage::LcDeleteLeaf;
    return leaf->ImageIndex;
}

// The leaf of a leaf or study-leaf record; null for others and a -1 content.
TLeafInfo* DocumentOf(const TItemNodeInfo* r)
{
    // Null is accepted so that callers can pass the result of Rec straight in.
    if (!r)
        return nullptr;
    if (r->NodeType == ntLeaf)
        return r->LeafInfo;
    if (r->NodeType == ntSTFLeaf && r->STFDocContentIndex >= 0) {
        const TSTFDocContent* d = StudyDoc(r);
        return d ? d->LinkLeafInfo : nullptr;
    }
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------- composite fill

int CompareStudyKeys(const QString& a, const QString& b)
{
    // Orders two keys by their first differing character, ignoring case first and then putting the
    // lower-case form ahead. "ab" against "aB" gives -1. "aC" against "Ab" also gives -1, because
    // the first position already decides and the rest is not read. When one key is a prefix of the
    // other, the shorter comes first.
    const int n = std::min(a.size(), b.size());
    for (int i = 0; i < n; ++i) {
        const QChar x = a.at(i), y = b.at(i);
        if (x == y)
            continue;
        const QChar lx = x.toLower(), ly = y.toLower();
        if (lx != ly)
            return lx < ly ? -1 : 1;
        return x.isLower() ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Rebuilds the study's categories and documents from its parsed tagging files, walking from the
// last file to the first. files[i] must belong to STFLeafInfoList[i]; a null or absent entry is
// logged and skipped.
void MergeStudyContents(TSTFLeafInfo* S, const QList<TSTFLeafInfo*>& files, const TStudyFillParams& params,
                        TApplicationInfo* app)
{
    if (!S)
        return;
    // Both lists start empty, so filling the same study again does not double its entries.
    S->STFCategoryList.clear();
    S->STFDocContentList.clear();
    const int last = S->STFLeafInfoList.size() - 1;
    // Outside an activity fill this accepts whatever it is given; inside one, the leaf's sequence
    // must be among the activity's sequences.
    auto inActivity = [&](const TLeafInfo* leaf) {
        return !params.Activity || params.Sequences.contains(SequenceOf(leaf));
    };
    for (int i = last; i >= 0; --i) {
        const TLeafInfo* stfLeaf = S->STFLeafInfoList.at(i);
        if (params.Activity && !inActivity(stfLeaf))
            continue;
        // value() returns null beyond the end of files, so a short list is treated like unreadable
        // files.
        TSTFLeafInfo* L = files.value(i);
        if (!L) {
            LogDebug(QStringLiteral("Study tagging file skipped, it cannot be read: ")
                     + (stfLeaf ? stfLeaf->url : QString()));
            continue;
        }
        L->ParentSectAttr = S->ParentSectAttr;
        // Tied to the list position, not to the first file that survives the tests. With three
        // files of which the last lies outside the activity, i == 2 is skipped, the title stays as
        // it was, and no categories are collected before the fallback further down.
        const bool newest = i == last;
        if (newest)
            S->STFTitle = L->STFTitle;
        // A full fill gathers the categories of the files it can read, without duplicates. An
        // activity fill takes those of the last file alone.
        if (!params.Activity || newest)
            for (TSTFCategory* c : L->STFCategoryList)
                if (IndexOfStudyCategory(c, S->STFCategoryList) < 0)
                    S->STFCategoryList.append(c);
        for (TSTFDocContent* C : L->STFDocContentList) {
            TLeafInfo* D = C ? C->LinkLeafInfo : nullptr;
            if (!D || !inActivity(D))
                continue;
            // Set before the branches below, so it holds in both modes. LeafParts appends this
            // text to the document's caption.
            D->parentSecProperties = L->ParentSectAttr;
            // Keeps superseded and deleted versions as well, so the lifecycle filtering below is
            // bypassed.
            if (params.AppendAll) {
                S->STFDocContentList.append(C);
                continue;
            }
            // A replacement or deletion removes the entry it supersedes if that entry is already
            // listed. The walk goes backwards through the files, so the superseded version may
            // instead turn up later; then the status test below keeps it out.
            const bool replaces = Is(D->operation, "replace") || Is(D->operation, "delete");
            if (replaces) {
                const int k = IndexOfReplacedStudyDoc(C, S->STFDocContentList);
                if (k >= 0)
                    S->STFDocContentList.removeAt(k);
            }
            // The deletion has done its work by removing its target and is not listed as a
            // document itself.
            if (Is(D->operation, "delete"))
                continue;
            const quint8 st = GetLeafLifecycleStatus(D);
            if (st != lcsDeleted && st != lcsReplaced)
                S->STFDocContentList.append(C);
        }
    }
    // Reached with no categories when the last file was skipped or had none. The new object comes
    // from the application's Own, so without an application the list stays empty.
    if (params.Activity && S->STFCategoryList.isEmpty() && app) {
        TSTFCategory* c = app->Own<TSTFCategory>();
        c->Name = c->InfoType = c->Value = kStudyDocuments;
        S->STFCategoryList.append(c);
    }
    // Sorting comes last because later code stores positions in this list. The stable sort keeps
    // the merge order for documents that compare equal.
    std::stable_sort(S->STFDocContentList.begin(), S->STFDocContentList.end(),
                     [](const TSTFDocContent* a, const TSTFDocContent* b) {
                         return CompareStudyDocsBySequence(a, b) < 0;
                     });
}

// Works out sections and nesting without touching a tree. The first pass collects the distinct
// tags, the second places the matching documents under each tag. Leaves refer to documents by
// position, and Roots and Children refer to leaves by index, so the vector may grow without
// breaking a link. It does write to the study: tag positions are updated and an untagged document
// may gain a tag.
std::vector<TStudyPlanSection> PlanStudySections(TSTFLeafInfo* S, const QStringList& tagTitles,
                                                 const TStudyFillParams& params, TApplicationInfo* app)
{
    std::vector<TStudyPlanSection> plan;
    if (!S)
        return plan;
    // The tags.
    QList<TSTFFileTag*> T;
    const QList<TSTFDocContent*>& M = S->STFDocContentList;
    for (int i = 0; i < M.size(); ++i) {
        TSTFDocContent* C = M.at(i);
        const QList<TSTFFileTag*>* offered = EffectiveTagsOf(C);
        // Without an application there is nothing to own a new tag, so an untagged document is
        // left out of the plan; the second pass finds no tags for it either.
        if (!offered) {
            if (!app)
                continue;
            TSTFFileTag* t = app->Own<TSTFFileTag>();
            t->Name = t->InfoType = t->Value = kStudyDocuments;
            t->STFFileTagTitle = kStudyDocuments;
            // Stored in the document's own list, so NodeText finds the tag at position 0 and a
            // later plan reuses it instead of creating another.
            C->STFFileTagList.append(t);
            offered = &C->STFFileTagList;
        }
        for (int j = 0; j < offered->size(); ++j) {
            TSTFFileTag* t = offered->at(j);
            // Document position and tag position together let NodeText find the tag again from a
            // section record. When several documents share a block's tag, the last one's position
            // remains; the tag position still fits, since they all read the same block list.
            t->STFDocContentIndex = i;
            if (IndexOfStudyFileTag(t, T) < 0) {
                t->STFFileTagIndex = j;
                T.append(t);
            }
        }
    }
    // Sorted by the configured title order. Being stable, the sort leaves tags of equal rank in
    // the order in which the documents first offered them.
    std::stable_sort(T.begin(), T.end(), [&](const TSTFFileTag* a, const TSTFFileTag* b) {
        return GetTagTitleOrder(tagTitles, a->Name) < GetTagTitleOrder(tagTitles, b->Name);
    });
    const bool activity = params.Activity;
    // A lifecycle partner outside the activity is ignored, so its counterpart stands at the top of
    // the section instead of being nested.
    auto counts = [&](const TLeafInfo* target) {
        return target && (!activity || params.Sequences.contains(SequenceOf(target)));
    };
    for (TSTFFileTag* G : T) {
        TStudyPlanSection sec;
        sec.Tag = G;
        // Direct child of the section holding the document (FindStudyLeafNode's rule); -1 none.
        auto findRoot = [&](const TLeafInfo* target) {
            // Only top-level leaves are searched. A partner that has already been moved below
            // another leaf is not found, and the document then becomes a root itself.
            for (int k : sec.Roots) {
                const TLeafInfo* l = M.at(sec.Leaves[k].Content)->LinkLeafInfo;
                if (l && l->ID == target->ID && l->operation == target->operation && l->url == target->url
                    && SameLeafVersion(l, target))
                    return k;
            }
            return -1;
        };
        // A document is placed once in each section whose tag name and type it carries, so one
        // with two distinct tags yields two leaves in two sections.
        for (int j = 0; j < M.size(); ++j) {
            TSTFDocContent* C = M.at(j);
            const QList<TSTFFileTag*>* own = EffectiveTagsOf(C);
            if (!own || std::none_of(own->cbegin(), own->cend(), [&](const TSTFFileTag* t) {
                    return t->Name == G->Name && t->InfoType == G->InfoType;
                }))
                continue;
            TLeafInfo* D = C->LinkLeafInfo;
            TLeafInfo* later = nullptr;
            TLeafInfo* predecessor = nullptr;
            if (D && params.Nest) {
                // Operations that modify another leaf look for the leaf they modify. Other
                // documents are nested only if their status shows that something deleted, appended
                // to or replaced them. At most one of the two pointers is therefore set.
                if (IsOneOf(D->operation, {"append", "replace", "delete"})) {
                    predecessor = GetModifiedLeaf(D);
                } else {
                    const quint8 st = GetLeafLifecycleStatus(D);
                    if (st == lcsDeleted || st == lcsAppended || st == lcsAppendAppended || st == lcsReplaced)
                        later = GetPrecedingLeafVersion(D);
                }
                if (!counts(later))
                    later = nullptr;
                if (!counts(predecessor))
                    predecessor = nullptr;
            }
            // Taken before push_back, so it is the index the new leaf is about to get.
            const int self = static_cast<int>(sec.Leaves.size());
            sec.Leaves.push_back(TStudyPlanLeaf{j, {}});
            const int laterNode = later ? findRoot(later) : -1;
            const int predNode = predecessor ? findRoot(predecessor) : -1;
            if (later && laterNode >= 0) {
                // This partner is tried first, and the document goes behind the children already
                // there.
                sec.Leaves[laterNode].Children.append(self);
            } else if (predecessor && predNode >= 0) {
                if (Is(D->operation, "replace")) {
                    // The new node takes the predecessor's place at the end; the predecessor moves below it.
                    sec.Roots.removeAll(predNode);
                    // Example: leaf 0 is a root and leaf 1 replaces it. Roots goes from [0] to []
                    // to [1], and leaf 1 gets the children [0]. If leaf 2 then appends to leaf 1,
                    // the children of leaf 1 become [2, 0].
                    sec.Roots.append(self);
                    sec.Leaves[self].Children.prepend(predNode);
                } else {
                    // Appends and deletions keep the predecessor in place and go in front of its
                    // other children, so the one handled last is listed first.
                    sec.Leaves[predNode].Children.prepend(self);
                }
            } else {
                // No partner, or none at the top level of this section. A partner that sits under
                // a different tag has no effect here.
                sec.Roots.append(self);
            }
        }
        plan.push_back(std::move(sec));
    }
    return plan;
}

namespace {

// Adds one planned leaf and then its children, depth first. At each depth ParentItemNodeInfo is
// the record above the study node, not that of the leaf's parent in the tree.
void AddPlanLeaf(TVirtualStringTree* tree, PVirtualNode parent, TSTFLeafInfo* S, PItemNodeInfo parentRecord,
                 const TStudyPlanSection& sec, int k)
{
    const TStudyPlanLeaf& leaf = sec.Leaves[k];
    PVirtualNode n = nullptr;
    PItemNodeInfo lr = NewRecord(tree, parent, n, ntSTFLeaf);
    lr->STFLeafInfo = S;
    lr->STFDocContentIndex = leaf.Content;
    lr->ParentItemNodeInfo = parentRecord;
    const TSTFDocContent* d = S->STFDocContentList.value(leaf.Content);
    if (TSubmissionInfo* seq = d && d->LinkLeafInfo ? d->LinkLeafInfo->SubmInfo : nullptr) {
        // The sequence keeps its own copy, once per study and content; it points at the newest node.
        PItemNodeInfo copy = nullptr;
        // The copy is looked up by study and document position, so a document shown in two
        // sections has two nodes but one copy, which ends up describing the node created second.
        for (PItemNodeInfo x : seq->ItemNodeInfoList)
            if (x && x->NodeType == ntSTFLeaf && x->STFLeafInfo == S && x->STFDocContentIndex == leaf.Content) {
                copy = x;
                break;
            }
        if (!copy)
            copy = seq->AddItemNodeInfo();
        // Has to come after the fields above are filled in, since it transfers the finished
        // record.
        CopyItemNodeInfo(lr, copy);
    }
    for (int c : leaf.Children)
        AddPlanLeaf(tree, n, S, parentRecord, sec, c);
}

} // namespace

// Appends the planned sections behind whatever children the node already has. The plan must come
// from the same study, with its document list unchanged since, because the records take over
// positions from it.
void ApplyStudyPlan(TVirtualStringTree* tree, PVirtualNode node, TSTFLeafInfo* S,
                    const std::vector<TStudyPlanSection>& plan)
{
    if (!tree || !node || !S)
        return;
    const PItemNodeInfo parentRecord = Rec(tree, tree->GetParent(node));
    for (const TStudyPlanSection& sec : plan) {
        PVirtualNode sn = nullptr;
        PItemNodeInfo sr = NewRecord(tree, node, sn, ntSTFSection);
        sr->STFLeafInfo = S;
        sr->STFDocContentIndex = sec.Tag->STFDocContentIndex;
        sr->STFFileTagIndex = sec.Tag->STFFileTagIndex;
        // The name is kept in the record itself so that CompareNodes can order sections by tag
        // name without looking up the tag.
        sr->EditStudy().stfSectionFileTagName = sec.Tag->Name;
        sr->ParentItemNodeInfo = parentRecord;
        for (int k : sec.Roots)
            AddPlanLeaf(tree, sn, S, parentRecord, sec, k);
    }
}

// Runs when the tree frees a node. The copies held by the sequence outlive the node, so their
// pointers to it are cleared; the copies themselves stay and can be filled again by AddPlanLeaf.
void ForgetStudyLeafNode(TVirtualStringTree* tree, PVirtualNode node)
{
    const TItemNodeInfo* r = Rec(tree, node);
    if (!r || r->NodeType != ntSTFLeaf)
        return;
    const TSTFDocContent* d = StudyDoc(r);
    TSubmissionInfo* seq = d && d->LinkLeafInfo ? d->LinkLeafInfo->SubmInfo : nullptr;
    if (!seq)
        return;
    // Matching by node pointer leaves a copy alone that has meanwhile been pointed at another
    // node.
    for (PItemNodeInfo x : seq->ItemNodeInfoList)
        if (x && x->BelongToNode == node) {
            x->BelongToNode = nullptr;
            x->BelongTovstTree = nullptr;
        }
}

// ---------------------------------------------------------------- handlers

TStudyViewHandlers::TStudyViewHandlers()
    : BuildingStudyView(&m_building), isRemovingNonChildNodes(&m_removing),
      isDblClickOnSTFComposite(&m_dblComposite), JumpToNode(&m_jump)
{
}

// Defined here, where stfoutline.h makes TSTFOutlineBuilder complete; destroying a unique_ptr to a
// type that is still incomplete does not compile.
TStudyViewHandlers::~TStudyViewHandlers() = default;

bool TStudyViewHandlers::InCurrentView() const
{
    // The callback takes precedence when one is set; otherwise the table of contents' own view
    // type decides.
    return IsCurrentViewChecked ? IsCurrentViewChecked() : S().TOCViewType() == vtCurrentView;
}

// ---------------------------------------------------------------- builders

void TStudyViewHandlers::BuildSTFViewTree(TVirtualStringTree* toc, TVirtualStringTree* sequences,
                                          TVirtualStringTree* outline)
{
    // Builds the outline from the table of contents by one of two routes, depending on the DTD
    // version of the sequences. The outline is not cleared here, so a caller that wants a fresh
    // tree has to empty it first.
    if (!toc || !outline)
        return;
    TDmParse& p = P();
    // 1.
    const PVirtualNode first = toc->GetFirst();
    // With no backbone manager the data is treated as an application. Otherwise the source is the
    // first node below the table of contents' root instead of the current-view node.
    const bool application = !p.BackboneInfoManager || p.BackboneInfoManager->BackboneType == btApplication;
    PVirtualNode source = application ? GetCurrentViewNode(toc) : toc->GetFirstChild(first);
    // 2.
    Is33 = false;
    const auto is33 = [](const TSubmissionInfo* s) { return s && s->DTDVersion.startsWith(QLatin1String("3.3")); };
    if (sequences && sequences->GetFirst()) {
        // One sequence whose version starts with 3.3 is enough to choose the copying route for the
        // entire view.
        for (PVirtualNode s = sequences->GetFirstChild(sequences->GetFirst()); s; s = sequences->GetNextSibling(s)) {
            const TItemNodeInfo* r = Rec(sequences, s);
            if (r && r->NodeType == ntSubmission && is33(r->SubmInfo))
                Is33 = true;
        }
    } else if (p.ApplicationInfo) {
        // The sequences tree is built on its first visit: the same test over the application's sequences.
        for (int i = 0; i < p.ApplicationInfo->GetSubmissionCount(); ++i)
            if (is33(p.ApplicationInfo->GetSubmissionByIndex(i)))
                Is33 = true;
    }
    // Leaves before a root is created, so the outline gains no node; Is33 has already been updated
    // by then.
    if (!source)
        return;
    // 3.
    if (!toc->Expanded(source))
        toc->SetExpanded(source, true);
    S().SetStatusText(T("msg.mainunit.building.study.view"));
    // 4. The root reads as a loading notice while BuildingStudyView is set (NodeText).
    PVirtualNode root = nullptr;
    PItemNodeInfo rr = NewRecord(outline, nullptr, root, ntApplication);
    // A plain pointer into the parser's application object, so the outline must not be read after
    // that object is gone.
    rr->AppInfo = p.ApplicationInfo.get();
    // 5.
    if (Is33) {
        CopyStudySectionsToTree(toc, outline, source, root);
    } else {
        if (!m_outline)
            m_outline = std::make_unique<TSTFOutlineBuilder>();
        // The builder is created once and reused, so its settings are refreshed before each build
        // in case they changed in between.
        m_outline->Parser = Parser;
        m_outline->Services = Services;
        m_outline->ProcessEvents = ProcessEvents;
        m_outline->BuildSTFOutlineLevel(toc, outline, source, nullptr, root);
    }
    // 6.
    if (outline->ChildCount(root) == 0)
        outline->DeleteNode(root);
    // 7.
    outline->Invalidate();
    toc->Invalidate();
}

// Regroups the studies of the source outline by category. It collects the distinct name, type and
// value triples, creates a node per name with a detail node per triple, then walks the source once
// per detail and copies the matching studies below it.
void TStudyViewHandlers::BuildSTFTreeCategoryView(TVirtualStringTree* src, TVirtualStringTree* dest)
{
    if (!src || !dest || !src->GetFirst())
        return;
    const PVirtualNode first = src->GetFirst();
    const TItemNodeInfo* fr = Rec(src, first);
    // 2.
    PVirtualNode nonclinical = nullptr, clinical = nullptr;
    // With a different root neither module is found, no triples are collected, and the view falls
    // back to the single Study Documents category.
    if (fr && fr->NodeType == ntApplication)
        for (PVirtualNode c = src->GetFirstChild(first); c; c = src->GetNextSibling(c)) {
            const TItemNodeInfo* r = Rec(src, c);
            if (!r || r->NodeType != ntSection)
                continue;
            QString module;
            GetNodeModuleName(src, c, module);
            if (module == QLatin1String("m4"))
                nonclinical = c;
            else if (module == QLatin1String("m5"))
                clinical = c;
        }
    // 3.
    struct TTriple
    {
        QString Name, InfoType, Value;
        bool operator==(const TTriple& o) const
        {
            return Name == o.Name && InfoType == o.InfoType && Value == o.Value;
        }
    };
    QList<TTriple> triples;
    auto collect = [&](const QList<TSTFCategory*>& list) {
        for (const TSTFCategory* c : list) {
            // All three parts must agree for a duplicate, so the same name and value under another
            // type remain a separate detail.
            const TTriple t{c->Name, c->InfoType, c->Value};
            if (!triples.contains(t))
                triples.append(t);
        }
    };
    for (PVirtualNode top : {nonclinical, clinical}) {
        if (!top)
            continue;
        src->IterateSubtree(top, [&](TVirtualStringTree*, PVirtualNode n, bool&) {
            const TItemNodeInfo* r = Rec(src, n);
            if (!r)
                return;
            if (r->NodeType == ntSTFCompositeSection && r->STFLeafInfo)
                collect(r->STFLeafInfo->STFCategoryList);
            else if (r->NodeType == ntStudySection && r->StudySection)
                collect(r->StudySection->STFCategoryList);
        });
    }
    // 4.
    if (triples.isEmpty())
        triples.append(TTriple{kStudyDocuments, kStudyDocuments, kStudyDocuments});
    // 5.
    QStringList names;
    // Read from the end, so the order is reversed. With triples species/rat, route/oral,
    // species/dog the names become species, route, and below species the details are dog, then
    // rat.
    for (int i = triples.size() - 1; i >= 0; --i)
        if (!names.contains(triples[i].Name))
            names.append(triples[i].Name);
    // 6.
    const PVirtualNode root = dest->AddChild(nullptr);
    CopyItemNodeInfo(fr, Rec(dest, root));
    // The copied record must name the node and tree it now lives in, not those of the source.
    Rec(dest, root)->BelongToNode = root;
    Rec(dest, root)->BelongTovstTree = dest;
    // Remembers the detail nodes with their triples, so the copying pass needs no second search
    // through the destination tree.
    QList<QPair<PVirtualNode, TTriple>> details;
    for (const QString& name : names) {
        PVirtualNode cn = nullptr;
        NewRecord(dest, root, cn, ntCategory)->EditStudy().CategoryNodeInfo.cgName = name;
        for (int i = triples.size() - 1; i >= 0; --i) {
            if (triples[i].Name != name)
                continue;
            PVirtualNode dn = nullptr;
            PItemNodeInfo dr = NewRecord(dest, cn, dn, ntCategoryDetail);
            dr->EditStudy().CategoryNodeInfo = TCategoryNode{triples[i].Name, triples[i].InfoType, triples[i].Value};
            details.append({dn, triples[i]});
        }
    }
    // 7.
    const QString region = Region();
    for (const auto& detail : details) {
        // Plain names: a lambda below refers to the triple.
        const PVirtualNode dn = detail.first;
        const TTriple& triple = detail.second;
        const bool studyDocuments = triple.Name == kStudyDocuments;
        QHash<QString, TSTFLeafInfo*> placed; // the detail's composites by upper-cased study identifier
        // Covers the complete source tree, not just the two modules from which the categories
        // came. The cost is the number of details times the number of source nodes.
        for (PVirtualNode n = src->GetFirst(); n; n = src->GetNext(n)) {
            const TItemNodeInfo* r = Rec(src, n);
            if (!r)
                continue;
            if (r->NodeType == ntSTFCompositeSection && r->STFLeafInfo) {
                TSTFLeafInfo* study = r->STFLeafInfo;
                const bool matches = std::any_of(study->STFCategoryList.cbegin(), study->STFCategoryList.cend(),
                                                 [&](const TSTFCategory* c) {
                                                     return TTriple{c->Name, c->InfoType, c->Value} == triple;
                                                 });
                if (!matches)
                    continue;
                // Identifiers that differ only in case count as one study: "ab-1" and "AB-1" share
                // the key "AB-1".
                const QString key = study->STFStudyID.toUpper();
                TSTFLeafInfo* existing = placed.value(key);
                if (existing) {
                    // A second composite of the same study gets no node of its own. Its tagging
                    // files join the first one's list unless that version is already there. The
                    // list belongs to the source outline's study object, so that study changes as
                    // well.
                    if (existing != study)
                        for (TLeafInfo* l : study->STFLeafInfoList)
                            if (std::none_of(existing->STFLeafInfoList.cbegin(), existing->STFLeafInfoList.cend(),
                                             [&](const TLeafInfo* e) { return SameLeafVersion(e, l); }))
                                existing->STFLeafInfoList.append(l);
                } else {
                    // Copies the node alone, without its children. Study sections and grouping
                    // nodes below are copied with their subtrees.
                    CopySubtree(src, n, dest, dn, false);
                    placed.insert(key, study);
                }
            } else if (r->NodeType == ntStudySection && r->StudySection) {
                for (const TSTFCategory* c : r->StudySection->STFCategoryList)
                    if (TTriple{c->Name, c->InfoType, c->Value} == triple)
                        CopySubtree(src, n, dest, dn, true);
            } else if (studyDocuments && r->NodeType == ntSection && IsStudyGroupingNode(src, n, region)) {
                // Grouping sections are placed by region instead of by category, and for that
                // reason appear under Study Documents alone.
                CopySubtree(src, n, dest, dn, true);
            }
        }
    }
    // 8.
    dest->Invalidate();
}

// Collects one row per study composite and, in the listed regions, one per node-extension section
// inside modules 4 and 5. Rows are added to the list as it is passed in; it is not cleared here.
void TStudyViewHandlers::FillStudyListItems(TVirtualStringTree* outline, TObjectList<TStudyListItem>& list)
{
    if (!outline || !outline->GetFirst())
        return;
    S().SetStatusText(QString());
    const QString region = Region();
    const bool extensionRegions = IsOneOf(region, {"eu", "za", "gc", "ca", "ch", "au", "th"});
    for (PVirtualNode n = outline->GetFirst(); n; n = outline->GetNext(n)) {
        TItemNodeInfo* r = Rec(outline, n);
        if (!r)
            continue;
        if (r->NodeType == ntSTFCompositeSection && r->STFLeafInfo) {
            QString module;
            // The module is looked up from the study's parent, whereas a node-extension section
            // below is looked up from the section itself.
            GetParentModuleName(outline, outline->GetParent(n), module);
            TStudyListItem* item = list.Emplace();
            item->StudyID = r->STFLeafInfo->STFStudyID;
            item->StudyTitle = r->STFLeafInfo->STFTitle;
            item->StudyType = module == QLatin1String("m4-") ? QStringLiteral("Nonclinical") : QStringLiteral("Clinical");
            // Both fields point into the outline, so a row must not be used after its node has
            // been freed.
            item->itemNodeInfo = r;
            item->studyNode = n;
        } else if (extensionRegions && r->NodeType == ntSection && r->SectionInfo
                   && Is(r->SectionInfo->TagName, "node-extension")) {
            QString module;
            GetParentModuleName(outline, n, module);
            if (!module.startsWith(QLatin1String("m4")) && !module.startsWith(QLatin1String("m5")))
                continue;
            TStudyListItem* item = list.Emplace();
            item->StudyID = QStringLiteral("node-extension");
            item->StudyTitle = r->SectionInfo->CompositeName;
            item->StudyType = module == QLatin1String("m4-") ? QStringLiteral("Nonclinical") : QStringLiteral("Clinical");
            item->itemNodeInfo = r;
            item->studyNode = n;
        }
    }
}

// Finds documents that refer to the same file as another document and gives their records a
// cross-reference note, which LeafParts adds to the caption. With a record, just that document's
// partners are sought; without one, each document in the tree is taken in turn.
void TStudyViewHandlers::BuildStudyViewCRList(TVirtualStringTree* tree, QList<PItemNodeInfo>& list,
                                              PItemNodeInfo record)
{
    list.clear();
    if (!tree)
        return;
    // Without the callback the leaf's own url serves as its address.
    auto addressOf = [&](const TLeafInfo* l) { return OnlineAddressOf ? OnlineAddressOf(l) : l->url; };
    auto matchFor = [&](TLeafInfo* doc) {
        if (!doc)
            return;
        const QString ref = addressOf(doc);
        for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNext(n)) {
            TItemNodeInfo* r = Rec(tree, n);
            TLeafInfo* other = DocumentOf(r);
            // A document is not a cross reference to itself, nor to another node that shows the
            // same version of it.
            if (!other || other->xlink_href.isEmpty() || other == doc || SameLeafVersion(other, doc))
                continue;
            const QString otherRef = addressOf(other);
            if (otherRef != ref)
                continue;
            // The list is shared by the whole pass, so a version is entered once. With A, B and C
            // on one file, the turn of A enters B and C, the turn of B adds A and finds C listed,
            // and the turn of C adds nothing.
            const bool listed = std::any_of(list.cbegin(), list.cend(), [&](PItemNodeInfo x) {
                const TLeafInfo* l = DocumentOf(x);
                return l && SameLeafVersion(l, other) && addressOf(l) == otherRef;
            });
            if (listed)
                continue;
            // The flag is on the leaf and the note is on the record; LeafParts needs both to show
            // it.
            other->referSameFile = true;
            r->displayText = QStringLiteral(" <") + T("str.cross.reference") + QStringLiteral(": ")
                + GetLeafRelativePath(other) + QLatin1Char('>');
            list.append(r);
        }
    };
    if (record) {
        matchFor(DocumentOf(record));
        return;
    }
    QList<TLeafInfo*> docs;
    // The documents are gathered first and matched afterwards, each against the whole tree, so the
    // work grows with documents times nodes.
    for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNext(n))
        if (TLeafInfo* d = DocumentOf(Rec(tree, n)))
            docs.append(d);
    for (TLeafInfo* d : docs)
        matchFor(d);
}

// ---------------------------------------------------------------- binding

void TStudyViewHandlers::Bind(TVirtualStringTree* tree, bool outline)
{
    // Remembered so that the hiding rules apply to the outline alone; the category tree goes
    // through the same handlers but hides nothing through them.
    if (outline)
        Outline = tree;
    tree->SetImages(ImageListTree());
    // The callbacks capture this object, so it has to outlive the tree or at least the tree's use
    // of them.
    tree->OnGetText = [this](TVirtualStringTree* t, PVirtualNode n, TColumnIndex c, TVSTTextType tt, QString& s) {
        VSTSTFGetText(t, n, c, tt, s);
    };
    tree->OnGetImageIndex = [this](TVirtualStringTree* t, PVirtualNode n, TVTImageKind k, TColumnIndex c, bool& g,
                                   int& i) { VSTSTFGetImageIndex(t, n, k, c, g, i); };
    tree->OnCompareNodes = [this](TVirtualStringTree* t, PVirtualNode a, PVirtualNode b, TColumnIndex c, int& r) {
        VSTSTFCompareNodes(t, a, b, c, r);
    };
    tree->OnGetSortKey = nullptr; // the order is the comparison's alone
    tree->OnDrawText = [this](TVirtualStringTree* t, TVTCanvas& cv, PVirtualNode n, TColumnIndex c,
                              const QString& s, const QRect& r, bool& d) { VSTSTFDrawText(t, cv, n, c, s, r, d); };
    tree->OnBeforeItemPaint = [this](TVirtualStringTree* t, QPainter*, PVirtualNode n, const QRect&, bool&) {
        VSTSTFBeforeItemPaint(t, n);
    };
    tree->OnExpanded = [this](TVirtualStringTree* t, PVirtualNode n) { VSTSTFExpanded(t, n); };
    // Captures nothing, so nodes can still be released after the handler object is gone.
    tree->OnFreeNode = [](TVirtualStringTree* t, PVirtualNode n) { ForgetStudyLeafNode(t, n); };
    tree->OnMouseDown = [this](TVirtualStringTree* t, Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
        VSTSTFMouseDown(t, b, m, x, y);
    };
    // A double click or Enter on a study opens its page and leaves it as it is.
    tree->OnDblClickKeepsExpansion = [](TVirtualStringTree* t, PVirtualNode n) {
        const TItemNodeInfo* r = Rec(t, n);
        return r && r->NodeType == ntSTFCompositeSection;
    };
    tree->OnDblClick = [this](TVirtualStringTree* t) { VSTSTFCategoryViewDblClick(t); };
    if (outline) {
        tree->OnExpanding = [this](TVirtualStringTree* t, PVirtualNode n, bool& a) { VSTSTFExpanding(t, n, a); };
        tree->OnCollapsing = [this](TVirtualStringTree* t, PVirtualNode n, bool& a) { VSTSTFCollapsing(t, n, a); };
        tree->OnKeyPress = [this](TVirtualStringTree* t, QChar& k) { VSTSTFKeyPress(t, k); };
        // Tied to node initialisation, not to painting, despite the handler's name. The category
        // tree has no such callback.
        tree->OnInitNode = [this](TVirtualStringTree* t, PVirtualNode n) { VSTSTFAfterItemPaint(t, n); };
    } else {
        tree->OnExpanding = [this](TVirtualStringTree* t, PVirtualNode n, bool& a) {
            VSTSTFCategoryViewExpanding(t, n, a);
        };
        tree->OnCollapsing = [this](TVirtualStringTree* t, PVirtualNode n, bool& a) {
            VSTSTFCategoryViewCollapsing(t, n, a);
        };
        tree->OnKeyPress = [this](TVirtualStringTree* t, QChar& k) { VSTSTFCategoryViewKeyPress(t, k); };
    }
}

// ---------------------------------------------------------------- text

QString TStudyViewHandlers::LeafParts(TItemNodeInfo* r, TLeafInfo* leaf) const
{
    // Builds the caption's tail in a fixed order: the sequence, the attributes of the parent
    // section, then the cross-reference note. For sequence 0003 with no attributes and no note the
    // result is "<0003>".
    QString s;
    if (!leaf)
        return s;
    if (leaf->SubmInfo)
        s += QLatin1Char('<') + leaf->SubmInfo->SequenceNumber + QLatin1Char('>');
    if (!leaf->parentSecProperties.isEmpty())
        s += leaf->parentSecProperties;
    if (leaf->referSameFile)
        s += r->displayText;
    return s;
}

// Gives the caption for a node of either tree. For an application node, a null string rather than
// an empty one tells VSTSTFGetText to keep the tree's default text.
QString TStudyViewHandlers::NodeText(TVirtualStringTree* tree, PVirtualNode node)
{
    TItemNodeInfo* r = Rec(tree, node);
    if (!r)
        return QString();
    switch (r->NodeType) {
    case ntApplication: {
        const TApplicationInfo* a = r->AppInfo;
        if (!a)
            return QString();
        const QString& g = a->Region;
        // Trimmed just to test for emptiness; the captions use DrugNames as stored.
        const QString drugs = a->DrugNames.trimmed();
        QString s;
        // These regions show the caption and are the ones that turn into a loading notice during a
        // build. The other groups show the folder name and differ in how the drug names are
        // attached.
        if (IsOneOf(g, {"us", "za", "th", "au", "tw", "cn"})) {
            // The application's caption is never rewritten: the loading notice is the view's.
            s = *BuildingStudyView ? T("str.loading.please") : a->Caption.isEmpty() ? T("ectd.ectd") : a->Caption;
            if (!drugs.isEmpty())
                s += QLatin1Char(' ') + a->DrugNames;
        } else if (IsOneOf(g, {"eu", "gc", "ch", "jo"})) {
            s = a->AppFolderName;
            if (!drugs.isEmpty())
                s += QStringLiteral(" <") + a->DrugNames + QLatin1Char('>');
        } else if (Is(g, "ca")) {
            s = a->AppFolderName;
            if (!drugs.isEmpty())
                s += QLatin1Char(' ') + a->DrugNames;
        } else {
            return QString(); // the tree's default text
        }
        return s;
    }
    case ntSubmission:
        return r->SubmInfo ? r->SubmInfo->SequenceNumber : QString();
    case ntSection:
        return r->SectionInfo ? r->SectionInfo->CompositeName : QString();
    case ntLeaf: {
        TLeafInfo* leaf = r->LeafInfo;
        return leaf ? leaf->title.trimmed() + LeafParts(r, leaf) : QString();
    }
    case ntTempLoading:
        return r->TempLoadingObject ? r->TempLoadingObject->DisplayName : QString();
    case ntSTFCompositeSection:
        return r->STFLeafInfo ? QLatin1Char('<') + r->STFLeafInfo->STFStudyID + QStringLiteral("> ")
                + r->STFLeafInfo->STFTitle
                              : QString();
    case ntSTFSection: {
        const TSTFDocContent* d = StudyDoc(r);
        if (!d)
            return QString();
        const TSTFFileTag* tag = nullptr;
        // STFFileTagIndex is a position in the list that EffectiveTagsOf chose, so the lookup
        // follows the same preference: the document's own tags, then those of its block. A
        // position out of range gives an empty caption.
        if (!d->STFFileTagList.isEmpty())
            tag = d->STFFileTagList.value(r->STFFileTagIndex);
        else if (d->ParentContentBlock && !d->ParentContentBlock->STFFileTagList.isEmpty())
            tag = d->ParentContentBlock->STFFileTagList.value(r->STFFileTagIndex);
        else
            return kStudyDocuments;
        if (!tag)
            return QString();
        // A generated tag, or one without a title, shows its plain name.
        if (Is(tag->InfoType, "Study Documents") || tag->STFFileTagTitle.isEmpty())
            return tag->Name;
        return tag->STFFileTagTitle;
    }
    case ntSTFLeaf: {
        const TSTFDocContent* d = StudyDoc(r);
        if (!d)
            return QString();
        // The title in the study tagging file comes first; the linked leaf's title is used when
        // that one is blank.
        QString s = d->title.trimmed();
        if (s.isEmpty() && d->LinkLeafInfo)
            s = d->LinkLeafInfo->title;
        // Just the first property is examined. With type us and value 12 it adds " ([us]
        // site-identifier: 12)".
        if (!d->STFPropertyList.isEmpty() && Is(d->STFPropertyList.first()->Name, "site-identifier")) {
            const TSTFProperty* p = d->STFPropertyList.first();
            s += QStringLiteral(" ([") + p->InfoType + QStringLiteral("] ") + p->Name + QStringLiteral(": ")
                + p->Value + QLatin1Char(')');
        }
        return s + LeafParts(r, d->LinkLeafInfo);
    }
    case ntStudySection:
        return r->StudySection ? QLatin1Char('<') + r->StudySection->StudyID + QStringLiteral("> ")
                + r->StudySection->StudyTitle
                               : QString();
    case ntCategory:
        return r->Study().CategoryNodeInfo.cgName;
    case ntCategoryDetail: {
        const TCategoryNode& c = r->Study().CategoryNodeInfo;
        // A detail of type ich with value rat reads "[ich] rat", while the Study Documents
        // fallback shows its value without the bracket.
        return Is(c.cgInfoType, "Study Documents") ? c.cgValue
                                                   : QLatin1Char('[') + c.cgInfoType + QStringLiteral("] ") + c.cgValue;
    }
    default:
        return QString();
    }
}

void TStudyViewHandlers::VSTSTFGetText(TVirtualStringTree* tree, PVirtualNode node, int, int, QString& text)
{
    Guarded("VSTSTFGetText", [&] {
        const TItemNodeInfo* r = Rec(tree, node);
        if (!r)
            return;
        const QString s = NodeText(tree, node);
        // Other node types take the caption even if it is empty, which replaces the text that was
        // passed in.
        if (r->NodeType != ntApplication) {
            text = s;
            return;
        }
        // A region unknown to NodeText leaves the incoming text in place, and the view suffix
        // below is still added to it.
        if (!s.isNull())
            text = s;
        const TTOCViewType view = S().TOCViewType();
        if (view == vtCurrentView)
            text += QStringLiteral(" - ") + T("ectd.current.view");
        else if (view == vtCumulativeView)
            text += QStringLiteral(" - ") + T("ectd.cumulative.view");
    });
}

// ---------------------------------------------------------------- images

int TStudyViewHandlers::StateImage(TVirtualStringTree* tree, PVirtualNode node)
{
    // Returns -1 for no image. Container images follow the expansion state, document images the
    // lifecycle state.
    const TItemNodeInfo* r = Rec(tree, node);
    if (!r)
        return -1;
    const bool open = tree->Expanded(node);
    switch (r->NodeType) {
    case ntApplication: {
        if (!r->AppInfo)
            return -1;
        const QString& g = r->AppInfo->Region;
        // Handled apart from the table because its flag also depends on the backbone manager.
        if (Is(g, "eu"))
            return P().BackboneInfoManager && P().BackboneInfoManager->isCroatia ? TreeImage::FlagEUCroatia : 40;
        static const QList<QPair<QString, int>> flags = {
            {QStringLiteral("us"), 39}, {QStringLiteral("ca"), 41}, {QStringLiteral("jp"), 42},
            {QStringLiteral("ch"), 44}, {QStringLiteral("tw"), 45}, {QStringLiteral("gc"), 54},
            {QStringLiteral("za"), 55}, {QStringLiteral("au"), 57}, {QStringLiteral("th"), 58},
            {QStringLiteral("cn"), 59}, {QStringLiteral("jo"), 60}, {QStringLiteral("kr"), 61}};
        for (const auto& f : flags)
            if (f.first == g)
                return f.second;
        return -1;
    }
    case ntSection:
        if (r->SectionInfo && Is(r->SectionInfo->TagName, "node-extension"))
            return open ? TreeImage::NodeExtensionOpen : TreeImage::NodeExtensionClosed;
        return open ? TreeImage::SectionOpen : TreeImage::SectionClosed;
    case ntLeaf:
        return LeafStateImage(r->LeafInfo, true);
    case ntSTFCompositeSection: {
        const PVirtualNode parent = tree->GetParent(node);
        QString module;
        GetParentModuleName(tree, parent, module);
        const TItemNodeInfo* pr = Rec(tree, parent);
        // Two tests are combined: the module name found for the parent, and the parent section's
        // own tag. Either one is enough for the module 4 image.
        const bool m4 = module == QLatin1String("m4-")
            || (pr && pr->NodeType == ntSection && pr->SectionInfo
                && pr->SectionInfo->TagName.startsWith(QLatin1String("m4")));
        return m4 ? TreeImage::StudyGroupM4 : TreeImage::StudyGroup;
    }
    case ntSTFSection:
    case ntStudySection:
    case ntCategory:
    case ntCategoryDetail:
        return open ? TreeImage::SectionOpen : TreeImage::SectionClosed;
    case ntSTFLeaf:
        if (r->STFDocContentIndex == -1)
            return -1;
        return LeafStateImage(DocumentOf(r), false);
    default:
        return -1;
    }
}

int TStudyViewHandlers::NormalImage(TVirtualStringTree* tree, PVirtualNode node)
{
    const TItemNodeInfo* r = Rec(tree, node);
    if (!r)
        return -1;
    if (r->NodeType == ntLeaf || (r->NodeType == ntSTFLeaf && r->STFDocContentIndex != -1)) {
        const TLeafInfo* leaf = DocumentOf(r);
        // A deletion refers to a document that is being withdrawn, so no image is looked up from
        // its url.
        if (!leaf || Is(leaf->operation, "delete"))
            return -1;
        return P().GetImageIndex(leaf->url);
    }
    return -1;
}

void TStudyViewHandlers::VSTSTFGetImageIndex(TVirtualStringTree* tree, PVirtualNode node, int kind, int, bool&,
                                             int& index)
{
    Guarded("VSTSTFGetImageIndex", [&] {
        // For an overlay request the index stays as the tree passed it. Kinds other than ikState
        // share the normal image.
        if (!Rec(tree, node) || kind == ikOverlay)
            return;
        index = kind == ikState ? StateImage(tree, node) : NormalImage(tree, node);
    });
}

// ---------------------------------------------------------------- order

int TStudyViewHandlers::CompareNodes(TVirtualStringTree* tree, PVirtualNode a, PVirtualNode b)
{
    // Everything compares equal during a build. Events are processed between children then, and a
    // sort running at that moment could reorder a half-filled tree.
    if (*BuildingStudyView)
        return 0;
    const TItemNodeInfo* x = Rec(tree, a);
    const TItemNodeInfo* y = Rec(tree, b);
    if (!x || !y)
        return 0;
    const TConfigItem* c = S().ConfigItem();
    if (x->NodeType == ntSTFCompositeSection && y->NodeType == ntSTFCompositeSection) {
        if (!x->STFLeafInfo || !y->STFLeafInfo || !c)
            return 0;
        QString kx, ky;
        // 0 orders by study identifier and 1 by title; another value leaves the studies in their
        // existing order.
        if (c->OrderItemOfStudies == 0) {
            kx = x->STFLeafInfo->STFStudyID;
            ky = y->STFLeafInfo->STFStudyID;
        } else if (c->OrderItemOfStudies == 1) {
            kx = x->STFLeafInfo->STFTitle;
            ky = y->STFLeafInfo->STFTitle;
        } else {
            return 0;
        }
        const int ci = QString::compare(kx, ky, Qt::CaseInsensitive);
        // Keys that differ only in case need the tie-break. For "ab" against "AB" CompareStudyKeys
        // gives -1, which is negated to 1 here, so "AB" comes first. The branch below is the exact
        // reverse and puts "ab" first.
        if (c->OrderForStudies == 0)
            return ci != 0 ? ci : -CompareStudyKeys(kx, ky);
        return ci != 0 ? -ci : CompareStudyKeys(kx, ky);
    }
    const bool leaves = x->NodeType == ntSTFLeaf && y->NodeType == ntSTFLeaf;
    if (!leaves) {
        // Nodes of differing types, and types without a rule of their own, compare as equal.
        if (x->NodeType != ntSTFSection || y->NodeType != ntSTFSection)
            return 0;
        if (c && c->OrderOfSTFFileTag == olsTagName)
            return QString::compare(x->Study().stfSectionFileTagName, y->Study().stfSectionFileTagName, Qt::CaseInsensitive);
        const TSTFDocContent* dx = StudyDoc(x);
        const TSTFDocContent* dy = StudyDoc(y);
        if (!dx || !dy || dx->STFFileTagList.isEmpty() || dy->STFFileTagList.isEmpty())
            return 0;
        const TSTFFileTag* tx = dx->STFFileTagList.value(x->STFFileTagIndex);
        const TSTFFileTag* ty = dy->STFFileTagList.value(y->STFFileTagIndex);
        if (!tx || !ty)
            return 0;
        const TStringList& titles = P().STFFileTagTitleList;
        const int ox = GetTagTitleOrder(titles, tx->Name), oy = GetTagTitleOrder(titles, ty->Name);
        // The same title order that PlanStudySections sorts by, so sorting by it agrees with the
        // order in which the sections were created.
        return ox < oy ? -1 : ox > oy ? 1 : 0;
    }
    const TOrderOfLeafType order = c ? c->OrderOfLeafType : oltDefault;
    // The merged document list is already ordered by sequence, so the positions are the default
    // order: 2 against 5 gives -3 and comes first.
    if (order == oltDefault)
        return x->STFDocContentIndex - y->STFDocContentIndex;
    const TSTFDocContent* dx = StudyDoc(x);
    const TSTFDocContent* dy = StudyDoc(y);
    if (!dx || !dy)
        return 0;
    if (order == oltFileName) {
        const QString ux = dx->LinkLeafInfo ? dx->LinkLeafInfo->url : QString();
        const QString uy = dy->LinkLeafInfo ? dy->LinkLeafInfo->url : QString();
        // Only the last part of the path counts, so the same file name in two folders compares as
        // equal.
        return QString::compare(GetLastPathName(ux), GetLastPathName(uy), Qt::CaseInsensitive);
    }
    // The titles from the tagging files are compared only if both exist. If one is blank, both
    // sides use the linked leaf's title, so the two kinds of title are not mixed.
    if (!dx->title.trimmed().isEmpty() && !dy->title.trimmed().isEmpty())
        return QString::compare(dx->title, dy->title, Qt::CaseInsensitive);
    const QString tx = dx->LinkLeafInfo ? dx->LinkLeafInfo->title : QString();
    const QString ty = dy->LinkLeafInfo ? dy->LinkLeafInfo->title : QString();
    return QString::compare(tx, ty, Qt::CaseInsensitive);
}

void TStudyViewHandlers::VSTSTFCompareNodes(TVirtualStringTree* tree, PVirtualNode a, PVirtualNode b, int,
                                            int& result)
{
    Guarded("VSTSTFCompareNodes", [&] { result = CompareNodes(tree, a, b); });
}

// ---------------------------------------------------------------- painting

void TStudyViewHandlers::VSTSTFBeforeItemPaint(TVirtualStringTree* tree, PVirtualNode node)
{
    Guarded("VSTSTFBeforeItemPaint", [&] {
        // This is the flag handed to HideContentlessNodes; while it is set, no lifecycle code is
        // stored.
        if (*isRemovingNonChildNodes)
            return;
        StoreLeafLifecycleCode(DocumentOf(Rec(tree, node)));
    });
}

// Decides whether a document is left out of the current view. The answer is false for other trees,
// for backbones that are not an application, for other views, and for nodes without a document.
bool TStudyViewHandlers::HiddenInCurrentView(TVirtualStringTree* tree, PVirtualNode node)
{
    const TItemNodeInfo* r = Rec(tree, node);
    if (!r || tree != Outline)
        return false;
    const bool application = !P().BackboneInfoManager || P().BackboneInfoManager->BackboneType == btApplication;
    if (!application || !InCurrentView())
        return false;
    TLeafInfo* leaf = DocumentOf(r);
    if (!leaf)
        return false;
    const quint8 st = GetLeafLifecycleStatus(leaf);
    // A side effect callers rely on: LeafStateImage reads this stored status when it picks the
    // image.
    leaf->Status = st;
    // Hides the superseded document and also the deletion entry itself, whatever that entry's own
    // status is.
    return st == lcsDeleted || st == lcsReplaced || Is(leaf->operation, "delete");
}

void TStudyViewHandlers::VSTSTFAfterItemPaint(TVirtualStringTree* tree, PVirtualNode node)
{
    Guarded("VSTSTFAfterItemPaint", [&] {
        const TItemNodeInfo* r = Rec(tree, node);
        if (!r || (r->NodeType != ntLeaf && r->NodeType != ntSTFLeaf))
            return; // containers: the empty-branch pass after each fill
        if (tree != Outline)
            return;
        const bool application = !P().BackboneInfoManager || P().BackboneInfoManager->BackboneType == btApplication;
        // Sets visibility both ways, so a leaf hidden earlier can reappear when its status
        // changes. Outside the current view it is left untouched.
        if (application && InCurrentView())
            tree->SetVisible(node, !HiddenInCurrentView(tree, node));
    });
}

void TStudyViewHandlers::VSTSTFDrawText(TVirtualStringTree* tree, TVTCanvas& canvas, PVirtualNode node, int column,
                                        const QString& text, const QRect& cellRect, bool& defaultDraw)
{
    Guarded("VSTSTFDrawText", [&] {
        TItemNodeInfo* r = Rec(tree, node);
        if (!r)
            return;
        if (r->NodeType == ntSTFSection) {
            const TSTFDocContent* d = StudyDoc(r);
            // value() returns null for a position out of range, and the section then keeps its
            // normal colour.
            const TSTFFileTag* t = d && !d->STFFileTagList.isEmpty() ? d->STFFileTagList.value(r->STFFileTagIndex)
                                                                     : nullptr;
            if (!d || d->STFFileTagList.isEmpty() || (t && t->STFFileTagIndexInAll > 9900))
                canvas.FontColor = kRed;
            return;
        }
        if (r->NodeType == ntSTFLeaf && !DocumentOf(r))
            return;
        // Flash, leaves, sections and study nodes are drawn as in the table of contents.
        if (Toc) {
            // The table of contents' drawing routine starts flashing through its own callback.
            // That callback is exchanged for this view's while the node is drawn and put back
            // directly afterwards, so the table's own painting keeps its timer.
            auto timer = Toc->StartFlashTimer;
            Toc->StartFlashTimer = StartFlashTimer;
            Toc->VSTeCTDTOCDrawText(tree, canvas, node, column, text, cellRect, defaultDraw);
            Toc->StartFlashTimer = timer;
        }
    });
}

// ---------------------------------------------------------------- expansion

void TStudyViewHandlers::ExpandSTFComposite(TVirtualStringTree* tree, PVirtualNode node)
{
    // Fills a study on its first expansion: parse, merge, plan, then create nodes in place of the
    // placeholder. VSTSTFExpanded checks for the placeholder before calling; this method does not
    // refuse a second fill itself.
    TItemNodeInfo* rec = Rec(tree, node);
    if (!rec || !rec->STFLeafInfo)
        return;
    TSTFLeafInfo* S0 = rec->STFLeafInfo;
    TDmParse& p = P();
    TApplicationInfo* app = p.ApplicationInfo.get();
    TStudyFillParams params;
    // With a single sequence there is no earlier version to relate to, so documents are neither
    // filtered nor nested. With several, they are nested, and in the current view superseded ones
    // are dropped as well.
    const bool several = app && app->GetSubmissionCount() > 1;
    params.AppendAll = !InCurrentView() || !several;
    params.Nest = several;
    QList<TSTFLeafInfo*> files;
    for (int i = 0; i < S0->STFLeafInfoList.size(); ++i) {
        const TLeafInfo* l = S0->STFLeafInfoList.at(i);
        // A null is added for a missing entry, so that position i in files still matches position
        // i in STFLeafInfoList.
        files.append(l ? p.ParseSTFLeafInfo(l->url, false) : nullptr);
    }
    MergeStudyContents(S0, files, params, app);
    QStringList titles;
    for (int i = 0; i < p.STFFileTagTitleList.Count(); ++i)
        titles.append(p.STFFileTagTitleList.Strings(i));
    const std::vector<TStudyPlanSection> plan = PlanStudySections(S0, titles, params, app);
    tree->BeginUpdate();
    {
        // Ends the update when the scope is left, including by an exception, so the tree is not
        // stuck in update mode.
        struct TEnd
        {
            TVirtualStringTree* t;
            ~TEnd() { t->EndUpdate(); }
        } end{tree};
        ApplyStudyPlan(tree, node, S0, plan);
        S0->GotDetailInfo = true;
        // The new sections were added behind the placeholder, so it is still the first child. Its
        // presence marks a study as unfilled: if parsing throws before this point it remains, and
        // the next expansion tries again.
        const PVirtualNode first = tree->GetFirstChild(node);
        const TItemNodeInfo* fr = Rec(tree, first);
        if (fr && fr->NodeType == ntTempLoading)
            tree->DeleteNode(first);
        // The current view's hiding, then the empty branches.
        tree->IterateSubtree(node, [&](TVirtualStringTree*, PVirtualNode n, bool&) {
            const TItemNodeInfo* r = Rec(tree, n);
            if (r && (r->NodeType == ntSTFLeaf || r->NodeType == ntLeaf) && HiddenInCurrentView(tree, n))
                tree->SetVisible(n, false);
        });
    }
    // Must follow the hiding of documents above, since a section becomes empty to the eye only
    // once its documents are hidden.
    HideContentlessNodes(tree, *isRemovingNonChildNodes);
    const TBackboneType kind = p.BackboneInfoManager ? p.BackboneInfoManager->BackboneType : btApplication;
    // Runs after the nodes exist, because cross references are found by comparing the documents
    // shown in the tree.
    if (kind == btApplication && !Is(Region(), "jp") && MarkCrossReferences)
        MarkCrossReferences(tree);
    tree->Invalidate();
}

// Fills a study restricted to the sequences of one activity. It returns false without changing
// anything if the node is not a study or has no placeholder, and true once the fill is done. A
// repeated call is therefore harmless.
bool TStudyViewHandlers::ExpandActivityComposite(TVirtualStringTree* tree, PVirtualNode node, bool cumulative)
{
    TItemNodeInfo* rec = Rec(tree, node);
    if (!rec || rec->NodeType != ntSTFCompositeSection || !rec->STFLeafInfo)
        return false;
    const TItemNodeInfo* first = Rec(tree, tree->GetFirstChild(node));
    if (!first || first->NodeType != ntTempLoading)
        return false;
    TSTFLeafInfo* S0 = rec->STFLeafInfo;
    TDmParse& p = P();
    TApplicationInfo* app = p.ApplicationInfo.get();
    TStudyFillParams params;
    params.Activity = true;
    params.AppendAll = cumulative;
    params.Nest = true;
    // The sequences come from the application record at this tree's root, not from the parser's
    // application. If the root has none, the list stays empty, no file is read, and the
    // placeholder is removed without sections taking its place.
    const TItemNodeInfo* root = Rec(tree, tree->GetFirst());
    if (root && root->AppInfo)
        for (int i = 0; i < root->AppInfo->GetSubmissionCount(); ++i)
            if (const TSubmissionInfo* s = root->AppInfo->GetSubmissionByIndex(i))
                if (!params.Sequences.contains(s->SequenceNumber))
                    params.Sequences.append(s->SequenceNumber);
    // Only the activity's study files are read.
    QList<TSTFLeafInfo*> files;
    for (int i = 0; i < S0->STFLeafInfoList.size(); ++i) {
        const TLeafInfo* l = S0->STFLeafInfoList.at(i);
        const bool inside = l && l->SubmInfo && params.Sequences.contains(l->SubmInfo->SequenceNumber);
        // Files outside the activity still take up a position as null, because MergeStudyContents
        // pairs files and leaves by index.
        files.append(inside ? p.ParseSTFLeafInfo(l->url, false) : nullptr);
    }
    MergeStudyContents(S0, files, params, app);
    QStringList titles;
    for (int i = 0; i < p.STFFileTagTitleList.Count(); ++i)
        titles.append(p.STFFileTagTitleList.Strings(i));
    const std::vector<TStudyPlanSection> plan = PlanStudySections(S0, titles, params, app);
    tree->BeginUpdate();
    {
        struct TEnd
        {
            TVirtualStringTree* t;
            ~TEnd() { t->EndUpdate(); }
        } end{tree};
        ApplyStudyPlan(tree, node, S0, plan);
        S0->GotDetailInfo = true;
        // As in ExpandSTFComposite, the placeholder goes last because it is the sign that the
        // study still needs filling.
        const PVirtualNode placeholder = tree->GetFirstChild(node);
        const TItemNodeInfo* fr = Rec(tree, placeholder);
        if (fr && fr->NodeType == ntTempLoading)
            tree->DeleteNode(placeholder);
    }
    HideContentlessNodes(tree, *isRemovingNonChildNodes);
    tree->Invalidate();
    return true;
}

void TStudyViewHandlers::VSTSTFExpanded(TVirtualStringTree* tree, PVirtualNode node)
{
    Guarded("VSTSTFExpanded", [&] {
        TItemNodeInfo* r = Rec(tree, node);
        if (!r)
            return;
        r->BelongTovstTree = tree;
        if (r->NodeType != ntSTFCompositeSection)
            return;
        // A wait cursor needs a GUI application; under a plain QCoreApplication the cursor calls
        // are skipped.
        const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
        if (gui)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        // Restores the cursor on each way out, including an exception, so that the
        // setOverrideCursor call stays paired.
        struct TCursor
        {
            bool on;
            ~TCursor()
            {
                if (on)
                    QGuiApplication::restoreOverrideCursor();
            }
        } cursor{gui};
        const TItemNodeInfo* first = Rec(tree, tree->GetFirstChild(node));
        if (first && first->NodeType == ntTempLoading) {
            // Caught here rather than by the surrounding guard, so the review marks and pending
            // events below are still handled after a failed fill.
            try {
                ExpandSTFComposite(tree, node);
            } catch (const std::exception& e) {
                LogRoutineError("TFrmMain", "VSTSTFExpanded", e);
            }
        }
        const bool loggedIn = Toc && Toc->Review.UserLoggedIn;
        if (loggedIn && UpdateReviewIndications) {
            try {
                UpdateReviewIndications(tree, node);
            } catch (const std::exception& e) {
                LogError(QStringLiteral("UpdateItemNodeInfoIndicationInfo exception:") + QString::fromUtf8(e.what()));
            }
        }
        // Lets repaints through but holds back clicks and keys, which could otherwise start
        // another expansion inside this one.
        if (ProcessEvents)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
}

// Uses up the double-click flag. The first expand or collapse after it was set is refused and
// clears it; the next one is allowed again.
bool TStudyViewHandlers::ToggleRefused(bool& allowed)
{
    if (*isDblClickOnSTFComposite) {
        *isDblClickOnSTFComposite = false;
        allowed = false;
        return true;
    }
    allowed = true;
    return false;
}

// This handler and the three below share one flag, so the first toggle in either tree consumes the
// refusal.
void TStudyViewHandlers::VSTSTFExpanding(TVirtualStringTree*, PVirtualNode, bool& allowed)
{
    ToggleRefused(allowed);
}

void TStudyViewHandlers::VSTSTFCollapsing(TVirtualStringTree*, PVirtualNode, bool& allowed)
{
    ToggleRefused(allowed);
}

void TStudyViewHandlers::VSTSTFCategoryViewExpanding(TVirtualStringTree*, PVirtualNode, bool& allowed)
{
    ToggleRefused(allowed);
}

void TStudyViewHandlers::VSTSTFCategoryViewCollapsing(TVirtualStringTree*, PVirtualNode, bool& allowed)
{
    ToggleRefused(allowed);
}

// ---------------------------------------------------------------- keys and mouse

void TStudyViewHandlers::VSTSTFKeyPress(TVirtualStringTree* tree, QChar& key)
{
    Guarded("VSTSTFKeyPress", [&] {
        // Only the carriage return is handled; other keys go on to the tree unchanged.
        if (key != QChar(13))
            return;
        TItemNodeInfo* r = Rec(tree, tree->FocusedNode());
        if (!r)
            return;
        *isDblClickOnSTFComposite = false;
        r->BelongTovstTree = tree;
        // Set just while OpenDocFile runs, so a toggle of the study triggered during that call is
        // refused. It is cleared again afterwards, or the user's next real toggle would be lost.
        if (r->NodeType == ntSTFCompositeSection)
            *isDblClickOnSTFComposite = true;
        r->NeedFreeManually = false;
        key = QChar(); // the view's own Enter handling would not toggle; nothing is left to refuse
        if (OpenDocFile)
            OpenDocFile(r);
        *isDblClickOnSTFComposite = false;
    });
}

// Handles Enter as the outline does, but without touching the double-click flag.
void TStudyViewHandlers::VSTSTFCategoryViewKeyPress(TVirtualStringTree* tree, QChar& key)
{
    Guarded("VSTSTFCategoryViewKeyPress", [&] {
        if (key != QChar(13))
            return;
        TItemNodeInfo* r = Rec(tree, tree->FocusedNode());
        if (!r)
            return;
        r->BelongTovstTree = tree;
        r->NeedFreeManually = false;
        key = QChar();
        if (OpenDocFile)
            OpenDocFile(r);
    });
}

// Bind installs this for both trees, not just the category view. The record's node and tree are
// refreshed before OpenDocFile receives it.
void TStudyViewHandlers::VSTSTFCategoryViewDblClick(TVirtualStringTree* tree)
{
    Guarded("VSTSTFCategoryViewDblClick", [&] {
        const PVirtualNode node = tree->FocusedNode();
        TItemNodeInfo* r = Rec(tree, node);
        if (!r)
            return;
        r->BelongToNode = node;
        r->BelongTovstTree = tree;
        *JumpToNode = node;
        // As with Enter in the outline, the flag covers just the time in which the page is being
        // opened.
        if (r->NodeType == ntSTFCompositeSection)
            *isDblClickOnSTFComposite = true;
        r->NeedFreeManually = false;
        if (OpenDocFile)
            OpenDocFile(r);
        // The view keeps a study's expansion itself (OnDblClickKeepsExpansion): no toggle is left to refuse.
        *isDblClickOnSTFComposite = false;
    });
}

void TStudyViewHandlers::VSTSTFMouseDown(TVirtualStringTree* tree, Qt::MouseButton, Qt::KeyboardModifiers, int x,
                                         int y)
{
    Guarded("VSTSTFMouseDown", [&] {
        const PVirtualNode node = tree->GetNodeAt(x, y);
        // A click on empty space drops the focus and returns early, leaving the expand buttons in
        // their previous state.
        if (!node) {
            tree->SetFocusedNode(nullptr);
            return;
        }
        // The mouse button is not examined, so a right click selects and focuses its node just as
        // a left click does.
        tree->SetSelected(node, true);
        tree->SetFocusedNode(node);
        const TItemNodeInfo* r = Rec(tree, node);
        // The application root and documents switch the expand buttons off; sections, studies and
        // categories switch them on.
        const bool off = r && (r->NodeType == ntApplication || r->NodeType == ntLeaf || r->NodeType == ntSTFLeaf);
        if (SetExpandButtonsEnabled)
            SetExpandButtonsEnabled(!off);
    });
}
