// The EAEU section tree in the sequence view and the lifecycle nesting in
// the table of contents.

#include "eaeu_fixture.h"

#include "core/lifecycle/leaflifecycle.h"
#include "parsing/treeservices.h"
#include "platform/virtualtree/virtualstringtree.h"

namespace {

TItemNodeInfo* Rec(TVirtualStringTree& t, PVirtualNode n) { return t.GetNodeData<TItemNodeInfo>(n); }

// The first node (pre-order) whose section tag is the text.
PVirtualNode FindSection(TVirtualStringTree& t, const QString& tag)
{
    for (PVirtualNode n = t.GetFirst(); n; n = t.GetNext(n)) {
        const TItemNodeInfo* r = Rec(t, n);
        if (r && r->NodeType == ntSection && r->SectionInfo && r->SectionInfo->TagName == tag)
            return n;
    }
    return nullptr;
}

PVirtualNode FindLeaf(TVirtualStringTree& t, const QString& docId)
{
    for (PVirtualNode n = t.GetFirst(); n; n = t.GetNext(n)) {
        const TItemNodeInfo* r = Rec(t, n);
        if (r && r->NodeType == ntLeaf && r->LeafInfo && r->LeafInfo->EAEU().DocId == docId)
            return n;
    }
    return nullptr;
}

QStringList ChildLeaves(TVirtualStringTree& t, PVirtualNode n)
{
    QStringList list;
    for (PVirtualNode c = t.GetFirstChild(n); c; c = t.GetNextSibling(c)) {
        const TItemNodeInfo* r = Rec(t, c);
        if (r && r->NodeType == ntLeaf)
            list << r->LeafInfo->EAEU().DocId;
    }
    return list;
}

// Every leaf below a node (pre-order) as "DocId@sequence".
QStringList AllLeaves(TVirtualStringTree& t, PVirtualNode n)
{
    QStringList list;
    const PVirtualNode end = t.GetNextSibling(n);
    for (PVirtualNode c = t.GetNext(n); c && c != end; c = t.GetNext(c)) {
        const TItemNodeInfo* r = t.GetNodeData<TItemNodeInfo>(c);
        if (r && r->NodeType == ntLeaf && r->LeafInfo)
            list << r->LeafInfo->EAEU().DocId + QLatin1Char('@') + r->LeafInfo->SubmInfo->SequenceNumber;
    }
    return list;
}

} // namespace

class EaeuTreeFixture : public EaeuFixture
{
protected:
    void SetUp() override
    {
        EaeuFixture::SetUp();
        tree.SetNodeDataType<TItemNodeInfo>();
        CopyApp(false);
        ASSERT_EQ(OpenFolder(root), 2);
    }
    void TearDown() override
    {
        TreeServices().VSTeCTDSV = nullptr;
        TreeServices().VSTeCTDTOC = nullptr;
        tree.Clear();
        EaeuFixture::TearDown();
    }
    // A sequence node of the tree, filled with its section tree.
    PVirtualNode FillSequence(const QString& seq)
    {
        PVirtualNode node = tree.AddChild(nullptr);
        TItemNodeInfo* r = Rec(tree, node);
        r->NodeType = ntSubmission;
        r->SubmInfo = parser->ApplicationInfo->GetSubmissionBySequenceNum(seq);
        parser->AddSubNodesToNodeEAEU(&tree, node);
        return node;
    }
    // The current-view node of the table of contents, filled.
    PVirtualNode FillCurrentView()
    {
        PVirtualNode node = tree.AddChild(nullptr);
        TItemNodeInfo* r = Rec(tree, node);
        r->NodeType = ntCurrent;
        parser->AddSubNodesToCurrentNode(&tree, node);
        return node;
    }
    TVirtualStringTree tree;
};

TEST_F(EaeuTreeFixture, SequenceViewShowsTheSectionsWithTheSequencesDocuments)
{
    TreeServices().VSTeCTDSV = &tree;
    const PVirtualNode seq = FillSequence("000001");
    // The five modules under the sequence, the whole title tree below them.
    EXPECT_EQ(tree.ChildCount(seq), 5);
    int sections = 0;
    for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNext(n))
        sections += Rec(tree, n)->NodeType == ntSection ? 1 : 0;
    EXPECT_EQ(sections, 181);
    const PVirtualNode smpc = FindSection(tree, "m1-3-1-1");
    ASSERT_TRUE(smpc);
    const TSectionInfo* section = Rec(tree, smpc)->SectionInfo;
    EXPECT_EQ(section->FriendlyName, QStringLiteral("1.3.1.1 Summary of product characteristics"));
    EXPECT_EQ(section->EAEU().EAEUParentCode, QStringLiteral("1.3.1"));
    EXPECT_EQ(section->EAEU().EAEUFileTypeCode, QStringLiteral("1008"));
    EXPECT_FALSE(section->EmptySection);
    EXPECT_EQ(section->parentSectionInfo->TagName, QStringLiteral("m1-3-1"));
    EXPECT_EQ(ChildLeaves(tree, smpc), QStringList{"D1"}); // only this sequence's documents
    EXPECT_EQ(ChildLeaves(tree, FindSection(tree, "m3-2-p-5-1")), QStringList{"D2"});
    EXPECT_EQ(ChildLeaves(tree, FindSection(tree, "m1-0")), QStringList{"D3"});
    const TLeafInfo* D1 = Rec(tree, FindLeaf(tree, "D1"))->LeafInfo;
    EXPECT_EQ(D1->SectionNodeName, QStringLiteral("m1-3-1-1"));
    EXPECT_EQ(D1->SectionValue, section->FriendlyName);
    EXPECT_EQ(Rec(tree, FindLeaf(tree, "D1"))->ParentItemNodeInfo, Rec(tree, smpc));
    // The sequence keeps its own records of the nodes.
    const TSubmissionInfo* S = parser->ApplicationInfo->GetSubmissionBySequenceNum("000001");
    EXPECT_EQ(S->ItemNodeInfoList.size(), sections + 3);
    EXPECT_TRUE(Rec(tree, FindSection(tree, "m1-7"))->SectionInfo->EmptySection);
}

TEST_F(EaeuTreeFixture, TableOfContentsNestsTheLifecycle)
{
    TreeServices().VSTeCTDTOC = &tree;
    FillCurrentView();
    // D4 replaces D1: the earlier document sits under the replacing one.
    const PVirtualNode smpc = FindSection(tree, "m1-3-1-1");
    EXPECT_EQ(ChildLeaves(tree, smpc), QStringList{"D4"});
    EXPECT_EQ(ChildLeaves(tree, FindLeaf(tree, "D4")), QStringList{"D1"});
    EXPECT_EQ(Leaf("D1")->EAEU().Parent, Leaf("D4"));
    EXPECT_EQ(Leaf("D1")->EAEU().EAEULeafNodeLevel, 1);
    // D5 appends to D2: it sits under the document it appends to.
    const PVirtualNode limits = FindSection(tree, "m3-2-p-5-1");
    EXPECT_EQ(ChildLeaves(tree, limits), QStringList{"D2"});
    EXPECT_EQ(ChildLeaves(tree, FindLeaf(tree, "D2")), QStringList{"D5"});
    EXPECT_EQ(Leaf("D5")->EAEU().Parent, Leaf("D2"));
    // A second build gives the same levels.
    tree.Clear();
    tree.SetNodeDataType<TItemNodeInfo>();
    FillCurrentView();
    EXPECT_EQ(Leaf("D1")->EAEU().EAEULeafNodeLevel, 1);
    EXPECT_EQ(Leaf("D5")->EAEU().EAEULeafNodeLevel, 1);
    EXPECT_EQ(ChildLeaves(tree, FindLeaf(tree, "D4")), QStringList{"D1"});
}

TEST_F(EaeuTreeFixture, OtherTreesGetTheSectionsOnly)
{
    FillSequence("000001");
    EXPECT_FALSE(FindLeaf(tree, "D1"));
    EXPECT_TRUE(FindSection(tree, "m5-4"));
}

TEST_F(EaeuTreeFixture, LevelsFollowReplaceChains)
{
    // A (1) replaced by B (2), B replaced by C (3): both earlier versions under C.
    TLeafInfo A, B, C;
    A.ID = "A";
    A.EditEAEU().SubmissionSequence = "1";
    B.ID = "B";
    B.EditEAEU().SubmissionSequence = "2";
    B.operation = "replace";
    B.EditEAEU().DrugAttributeEnumText = "A";
    C.ID = "C";
    C.EditEAEU().SubmissionSequence = "3";
    C.operation = "Replace";
    C.EditEAEU().DrugAttributeEnumText = "B";
    const QList<QList<TLeafInfo*>> groups = parser->GroupingEAEULeafsByOperation({&C, &A, &B});
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0], (QList<TLeafInfo*>{&C, &A, &B}));
    EXPECT_EQ(A.EAEU().Parent, &B);
    EXPECT_EQ(B.EAEU().Parent, &C);
    EXPECT_EQ(C.EAEU().EAEULeafNodeLevel, 0);
    EXPECT_EQ(B.EAEU().EAEULeafNodeLevel, 1);
    EXPECT_EQ(A.EAEU().EAEULeafNodeLevel, 1);
    // A leaf naming itself, or nothing, stays alone.
    TLeafInfo self;
    self.ID = "S";
    self.operation = "append";
    self.EditEAEU().DrugAttributeEnumText = "S";
    const QList<QList<TLeafInfo*>> alone = parser->GroupingEAEULeafsByOperation({&self});
    ASSERT_EQ(alone.size(), 1);
    EXPECT_EQ(self.EAEU().Parent, nullptr);
}

// Each dossier's sequence node holds its own documents only, in both trees;
// the current view holds every sequence's documents nested by lifecycle.
// Three dossiers: 000001, and 000002 as the small newer file or the larger older one.
TEST_F(EaeuTreeFixture, SequencesKeepTheirOwnDocumentsAndTheCurrentViewTakesAll)
{
    struct Case
    {
        const char* name;
        int loadType;
        QStringList seq1, seq2, current;
    };
    const QList<Case> cases = {
        {"latest file of 000002", 0, {"D1@000001", "D2@000001", "D3@000001"}, {"D4@000002", "D5@000002"},
         {"D4@000002", "D1@000001", "D2@000001", "D5@000002", "D3@000001"}},
        {"largest file of 000002", 1, {"D1@000001", "D2@000001", "D3@000001"},
         {"D4@000002", "D6@000002", "D5@000002"},
         {"D4@000002", "D1@000001", "D6@000002", "D3@000001", "D2@000001", "D5@000002"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tree.Clear();
        QDir(root).removeRecursively();
        CopyApp(true);
        Config().EAEUXmlLoadType = c.loadType;
        Config().ShowEAEUDupXML = false;
        ASSERT_EQ(OpenFolder(root), 2);
        for (TVirtualStringTree** which : {&TreeServices().VSTeCTDSV, &TreeServices().VSTeCTDTOC}) {
            TreeServices().VSTeCTDSV = nullptr;
            TreeServices().VSTeCTDTOC = nullptr;
            *which = &tree;
            tree.Clear();
            tree.SetNodeDataType<TItemNodeInfo>();
            const PVirtualNode s1 = FillSequence("000001");
            const PVirtualNode s2 = FillSequence("000002");
            QStringList got1 = AllLeaves(tree, s1), got2 = AllLeaves(tree, s2);
            got1.sort();
            got2.sort();
            QStringList want1 = c.seq1, want2 = c.seq2;
            want1.sort();
            want2.sort();
            EXPECT_EQ(got1, want1);
            EXPECT_EQ(got2, want2);
        }
        TreeServices().VSTeCTDSV = nullptr;
        TreeServices().VSTeCTDTOC = &tree;
        tree.Clear();
        tree.SetNodeDataType<TItemNodeInfo>();
        QStringList current = AllLeaves(tree, FillCurrentView());
        QStringList want = c.current;
        current.sort();
        want.sort();
        EXPECT_EQ(current, want);
        // The lifecycle functions see the parser's leaf list: replaced documents are not current.
        EXPECT_EQ(Leaf("D1")->EAEU().Parent, Leaf("D4"));
        ASSERT_EQ(LifecycleHooks().EAEUAllLeafList, &parser->EAEUAllLeafList);
        EXPECT_EQ(GetLeafLifecycleStatus(Leaf("D1")), lcsReplaced);
        EXPECT_EQ(GetLeafLifecycleStatus(Leaf("D4")), lcsReplaceLeaf);
        EXPECT_EQ(GetLeafLifecycleStatus(Leaf("D3")), lcsCurrent);
    }
}
