// The EAEU section tree of a sequence node: the sections of the EAEU
// node-title file, with the documents placed under the sections whose
// "filetypecode" lists their code: a sequence node takes its own dossier's
// documents, the table of contents' current view those of every sequence,
// nested by lifecycle.

#include "parsing/eaeu.h"

#include "core/base/log.h"
#include "parsing/dmparse.h"
#include "parsing/treeservices.h"
#include "platform/virtualtree/virtualstringtree.h"

#include <QSet>

#include <algorithm>
#include <exception>

namespace {

// A child node whose tree record mirrors a record owned by the sequence (the
// sequence's ItemNodeInfoList outlives the tree's nodes).
PVirtualNode AddMirroredNode(TVirtualStringTree* tree, PVirtualNode parent, TSubmissionInfo* S,
                             const TItemNodeInfo& fields, PItemNodeInfo* treeRecord)
{
    PVirtualNode node = tree->AddChild(parent);
    PItemNodeInfo record = tree->GetNodeData<TItemNodeInfo>(node);
    if (!record) {
        // A node without a record is removed again, so callers get either a fully filled node or
        // null.
        tree->DeleteNode(node);
        return nullptr;
    }
    *record = fields;
    // Both back links are set before the copy below, so the sequence's own record also points to
    // the node and its tree.
    record->BelongToNode = node;
    record->BelongTovstTree = tree;
    if (S) {
        PItemNodeInfo owned = S->AddItemNodeInfo();
        *owned = *record;
    }
    if (treeRecord)
        *treeRecord = record;
    return node;
}

// The leaf's document code is one of the section's codes.
bool SectionTakesLeaf(const TSectionInfo* section, const TLeafInfo* leaf)
{
    const QString code = leaf->EAEU().DrugRegistrationDocCode.trimmed();
    // The blank check matters because QString::contains finds an empty string in any text; without
    // it, a leaf with no code would land in each section that lists codes.
    return !code.isEmpty() && section->EAEU().EAEUFileTypeCode.contains(code);
}

// The leaves linked to L by their IDs and DrugAttributeEnumText, L included,
// oldest sequence first.
QList<TLeafInfo*> EAEULifecycleOf(TLeafInfo* L, const QList<TLeafInfo*>& candidates)
{
    // The group doubles as a work queue: the loop rereads its size, so leaves added on the way are
    // searched from in turn. If B names A and C names B, starting from A finds B first and then C
    // through B. The set keeps a leaf from being added twice.
    QList<TLeafInfo*> group{L};
    QSet<TLeafInfo*> in{L};
    for (int i = 0; i < group.size(); ++i) {
        const TLeafInfo* x = group[i];
        for (TLeafInfo* c : candidates) {
            if (in.contains(c))
                continue;
            // Two leaves are linked when they share an ID or when either one's
            // DrugAttributeEnumText is the other's ID. The empty checks stop leaves with unset
            // fields from all linking to each other.
            const bool linked = (!c->ID.isEmpty() && c->ID == x->ID)
                || (!c->EAEU().DrugAttributeEnumText.isEmpty() && c->EAEU().DrugAttributeEnumText == x->ID)
                || (!x->EAEU().DrugAttributeEnumText.isEmpty() && x->EAEU().DrugAttributeEnumText == c->ID);
            if (linked) {
                group << c;
                in.insert(c);
            }
        }
    }
    std::stable_sort(group.begin(), group.end(), [](const TLeafInfo* a, const TLeafInfo* b) {
        bool okA = false, okB = false;
        const qlonglong x = a->EAEU().SubmissionSequence.toLongLong(&okA);
        const qlonglong y = b->EAEU().SubmissionSequence.toLongLong(&okB);
        // Sequences that both parse as numbers compare by value, so "9" comes before "0010", which
        // a text comparison would reverse. "1" and "0001" count as equal and fall through to
        // EAEUOrderIndex.
        if (okA && okB && x != y)
            return x < y;
        if (!(okA && okB)) {
            const int c = a->EAEU().SubmissionSequence.compare(b->EAEU().SubmissionSequence, Qt::CaseInsensitive);
            if (c != 0)
                return c < 0;
        }
        return a->EAEU().EAEUOrderIndex < b->EAEU().EAEUOrderIndex;
    });
    return group;
}

// The last leaf of the list whose ID is the text, other than self; null when none.
TLeafInfo* FindFromEnd(const QList<TLeafInfo*>& list, const QString& id, const TLeafInfo* self)
{
    if (id.isEmpty())
        return nullptr;
    // The search runs backwards, so when several leaves share the ID, a list sorted oldest first
    // yields the latest one.
    for (int i = list.size() - 1; i >= 0; --i) {
        if (list[i] != self && list[i]->ID == id)
            return list[i];
    }
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------- lifecycle groups

void TDmParse::EAEUUpdateChildrenLevel(QList<TLeafInfo*>& aLeafsList, TLeafInfo* ParentNode)
{
    if (!ParentNode)
        return;
    // Direct children only take over the parent's own level; the call does not go further down, so
    // it must follow the change to the parent's level.
    for (TLeafInfo* L : aLeafsList) {
        if (L->EAEU().Parent == ParentNode)
            L->EditEAEU().EAEULeafNodeLevel = ParentNode->EAEU().EAEULeafNodeLevel;
    }
}

// Expects one lifecycle group, oldest first, with Parent and levels already reset. A replacing
// leaf becomes the parent of its target, while an appending or deleting leaf goes under its
// target. Example: B replaces A, then C replaces B. The first step puts A at level 1 under B; the
// second puts B at level 1 under C and sets A, as B's child, to 1 again. C stays at 0.
void TDmParse::SetEAEULeafLevel(QList<TLeafInfo*>& aLeafsList)
{
    for (TLeafInfo* L : aLeafsList) {
        const QString op = L->operation.trimmed().toLower();
        if (op.isEmpty())
            continue;
        // A leaf whose target is not in this list keeps the level and parent it has.
        TLeafInfo* target = FindFromEnd(aLeafsList, L->EAEU().DrugAttributeEnumText, L);
        if (!target)
            continue;
        if (op == QLatin1String("replace")) {
            target->EditEAEU().Parent = L;
            target->EditEAEU().EAEULeafNodeLevel = L->EAEU().EAEULeafNodeLevel + 1;
            EAEUUpdateChildrenLevel(aLeafsList, target);
        } else if (op == QLatin1String("append") || op == QLatin1String("delete")) {
            L->EditEAEU().Parent = target;
            L->EditEAEU().EAEULeafNodeLevel = target->EAEU().EAEULeafNodeLevel + 1;
            EAEUUpdateChildrenLevel(aLeafsList, L);
        }
    }
}

// The link test works the same in both directions, so any member of a group would lead to the same
// group. That is why leaves already grouped can be skipped, while each search still runs over the
// whole list.
QList<QList<TLeafInfo*>> TDmParse::GroupingEAEULeafsByOperation(const QList<TLeafInfo*>& aLeafsList)
{
    QList<QList<TLeafInfo*>> groups;
    QSet<QString> grouped; // ID and sequence of every leaf already in a group
    // The zero character keeps the two parts apart: without it, ID "a1" with sequence "2" and ID
    // "a" with sequence "12" would give the same key.
    auto key = [](const TLeafInfo* L) { return L->ID + QChar(0) + L->EAEU().SubmissionSequence.toLower(); };
    for (TLeafInfo* L : aLeafsList) {
        if (grouped.contains(key(L)))
            continue;
        QList<TLeafInfo*> group = EAEULifecycleOf(L, aLeafsList);
        // Levels are worked out afresh for every build of the tree.
        for (TLeafInfo* g : group) {
            g->EditEAEU().EAEULeafNodeLevel = 0;
            g->EditEAEU().Parent = nullptr;
        }
        // Relies on the oldest-first order from EAEULifecycleOf, so it has to run before the sort
        // below changes that order.
        SetEAEULeafLevel(group);
        // The sort is stable, so leaves that compare as equal stay oldest first. The leaf that
        // ends up in front becomes the group's top node in BuildEAEUSectionTree.
        std::stable_sort(group.begin(), group.end(),
                         [](const TLeafInfo* a, const TLeafInfo* b) { return CompareEAEULeavesByLevel(a, b) < 0; });
        for (const TLeafInfo* g : group)
            grouped.insert(key(g));
        groups << group;
    }
    return groups;
}

// ---------------------------------------------------------------- section tree

void TDmParse::AddSubNodesToNodeEAEU(TVirtualStringTree* tree, PVirtualNode ParentNode)
{
    if (!tree || !ParentNode)
        return;
    const PItemNodeInfo record = tree->GetNodeData<TItemNodeInfo>(ParentNode);
    // Only a sequence node with its submission attached gets sections; for any other node the call
    // does nothing.
    if (!record || record->NodeType != ntSubmission || !record->SubmInfo)
        return;
    TXmlDocument titles;
    if (!titles.LoadFromFile(BackboneInfoManager->EAEUBackboneTitleURL)) {
        LogError(QStringLiteral("TDmParse.AddSubNodesToNodeEAEU() error message: cannot read ")
                 + BackboneInfoManager->EAEUBackboneTitleURL);
        return;
    }
    // All early returns come before this point, so BeginUpdate is always matched by EndUpdate on
    // the normal path.
    tree->BeginUpdate();
    AddEAEUSectionToTreeView(titles, tree, nullptr, ParentNode, record->SubmInfo);
    tree->EndUpdate();
    tree->Invalidate();
}

void TDmParse::AddEAEUCurrentView(TVirtualStringTree* tree, PVirtualNode ParentNode, TApplicationInfo& app)
{
    if (!tree || !ParentNode || app.SubmissionList.IsEmpty() || !BackboneInfoManager)
        return;
    TXmlDocument titles;
    if (!titles.LoadFromFile(BackboneInfoManager->EAEUBackboneTitleURL)) {
        LogError(QStringLiteral("TDmParse.AddEAEUCurrentView() error message: cannot read ")
                 + BackboneInfoManager->EAEUBackboneTitleURL);
        return;
    }
    tree->BeginUpdate();
    // The last submission serves as owner of the new section and node records, while the final
    // argument asks for documents from every sequence.
    AddEAEUSectionToTreeView(titles, tree, nullptr, ParentNode, app.SubmissionList.Last(), true);
    tree->EndUpdate();
    tree->Invalidate();
}

void TDmParse::AddEAEUSectionToTreeView(const TXmlDocument& XMLDoc, TVirtualStringTree* tree,
                                        TSectionInfo* ParentSectionInfo, PVirtualNode ParentNode,
                                        TSubmissionInfo* SubmInfo, bool currentView)
{
    const TXmlNode root = XMLDoc.DocumentElement();
    if (root.IsNull() || !tree || !SubmInfo)
        return;
    // The root element gets no node of its own; its child elements become the top sections under
    // ParentNode.
    for (const TXmlNode& child : root.ChildElements())
        BuildEAEUSectionTree(child, ParentSectionInfo, ParentNode, SubmInfo, tree, currentView);
}

// Builds one section node, then its documents, then calls itself for each child element, passing
// its own section and node down as the parents.
void TDmParse::BuildEAEUSectionTree(const TXmlNode& X, TSectionInfo* ParentSectionInfo, PVirtualNode ParentNode,
                                    TSubmissionInfo* S, TVirtualStringTree* tree, bool currentView)
{
    if (X.IsNull() || !tree || !S)
        return;
    // Each call catches its own exceptions, so a failing section loses only the rest of its own
    // branch and its siblings are still built.
    try {
        TSectionInfo* section = S->NewSectionInfo();
        section->TagName = X.NodeName();
        section->SubmInfo = S;
        section->parentSectionInfo = ParentSectionInfo;
        // Judged from the XML alone at first: an element with child nodes counts as not empty even
        // if no document falls under it. addLeaf clears the flag once a document is placed.
        section->EmptySection = X.ChildCount() == 0;
        section->FriendlyName = X.Attribute(QStringLiteral("name"));
        TSectionEAEUInfo& eaeu = section->EditEAEU();
        eaeu.EAEUFolder = X.Attribute(QStringLiteral("folder"));
        eaeu.EAEUParentCode = X.Attribute(QStringLiteral("parentcode"));
        eaeu.EAEUFileTypeCode = X.Attribute(QStringLiteral("filetypecode"));
        section->CompositeName = section->FriendlyName;

        TItemNodeInfo fields;
        fields.NodeType = ntSection;
        fields.SubmInfo = S;
        fields.SectionInfo = section;
        // The parent record is linked only when it is a section, so top sections under a sequence
        // node are left without one.
        if (const PItemNodeInfo parentRecord = ParentNode ? tree->GetNodeData<TItemNodeInfo>(ParentNode) : nullptr)
            if (parentRecord->NodeType == ntSection)
                fields.ParentItemNodeInfo = parentRecord;
        PItemNodeInfo sectionRecord = nullptr;
        const PVirtualNode sectionNode = AddMirroredNode(tree, ParentNode, S, fields, &sectionRecord);
        // Without a node there is nothing to hang documents or subsections on, so the whole branch
        // is skipped.
        if (!sectionNode)
            return;

        // The section names are written into the leaf itself, so a leaf taken by several sections
        // gets a node in each but keeps the names of the last one.
        auto addLeaf = [&](TLeafInfo* L, PVirtualNode under, bool first) -> PVirtualNode {
            L->SectionNodeName = section->TagName;
            L->SectionValue = section->FriendlyName;
            TItemNodeInfo leafFields;
            leafFields.NodeType = ntLeaf;
            leafFields.LeafInfo = L;
            // Even a leaf nested under another leaf's node refers to the section as its parent
            // record.
            leafFields.ParentItemNodeInfo = sectionRecord;
            const PVirtualNode node = AddMirroredNode(tree, under, S, leafFields, nullptr);
            if (node && first) {
                section->EmptySection = false;
                // Each such leaf moves to the front of the section, so adding A, B and C in turn
                // shows C, B, A. When the new node is the only child there is nothing to move.
                const PVirtualNode firstChild = tree->GetFirstChild(sectionNode);
                if (firstChild && firstChild != node)
                    tree->MoveTo(node, firstChild, amInsertBefore);
            }
            eaeu.EAEULeafList << L;
            return node;
        };

        // Only these two trees receive documents; in any other tree just the sections are built.
        const bool mainTree = tree == TreeServices().VSTeCTDSV || tree == TreeServices().VSTeCTDTOC;
        if (!eaeu.EAEUFileTypeCode.isEmpty() && mainTree) {
            // The current view applies only in VSTeCTDTOC. With the flag set in VSTeCTDSV, the
            // section still shows just the documents of S.
            if (!currentView || tree != TreeServices().VSTeCTDTOC) {
                // A sequence node: the documents of its own dossier.
                for (TLeafInfo* L : EAEUAllLeafList) {
                    if (SectionTakesLeaf(section, L) && L->SubmInfo == S)
                        addLeaf(L, sectionNode, true);
                }
            } else {
                // Candidates are limited to this section's codes, so a linked leaf that belongs to
                // another section does not join the group here.
                QList<TLeafInfo*> candidates;
                for (TLeafInfo* L : EAEUAllLeafList) {
                    if (SectionTakesLeaf(section, L))
                        candidates << L;
                }
                for (const QList<TLeafInfo*>& group : GroupingEAEULeafsByOperation(candidates)) {
                    if (group.isEmpty())
                        continue;
                    const PVirtualNode firstNode = addLeaf(group[0], sectionNode, true);
                    PVirtualNode previousNode = firstNode;
                    for (int i = 1; i < group.size() && firstNode; ++i) {
                        // The second leaf always goes under the first. From the third on, a leaf
                        // with a higher level than the one before it goes under that one,
                        // otherwise under the first: levels 0, 1, 2 give a chain, while 0, 1, 1
                        // give two children of the first.
                        const bool deeper =
                            i > 1 && group[i]->EAEU().EAEULeafNodeLevel > group[i - 1]->EAEU().EAEULeafNodeLevel;
                        const PVirtualNode node = addLeaf(group[i], deeper ? previousNode : firstNode, false);
                        if (node)
                            previousNode = node;
                    }
                }
            }
        }

        // Subsections are added after the documents, so they follow them in the tree.
        for (const TXmlNode& child : X.ChildElements())
            BuildEAEUSectionTree(child, section, sectionNode, S, tree, currentView);
    } catch (const std::exception& e) {
        const QString text = X.NodeName() + QStringLiteral(" : ") + QString::fromUtf8(e.what());
        LogError(text);
        // The message callback is optional; the error is already in the log when it is not set.
        if (EAEUServices().ShowMessage)
            EAEUServices().ShowMessage(text);
    }
}
