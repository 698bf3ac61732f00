// First tree levels and the lazy sequence nodes.

#include "parsefixture.h"

#include "core/model/stfmodel.h"
#include "parsing/treeservices.h"
#include "platform/virtualtree/virtualstringtree.h"

namespace {

// Gives the record stored in a node. The type must be the one registered in TreeFixture::SetUp,
// because the access is not checked here.
TItemNodeInfo* Rec(TVirtualStringTree& t, PVirtualNode n) { return t.GetNodeData<TItemNodeInfo>(n); }

// Collects the direct children in display order, without going deeper. The list is a copy of the
// node pointers, so a test can drop entries from it without changing the tree, but it does not
// follow later changes of the tree.
QList<PVirtualNode> Children(TVirtualStringTree& t, PVirtualNode n)
{
    QList<PVirtualNode> list;
    for (PVirtualNode c = t.GetFirstChild(n); c; c = t.GetNextSibling(c))
        list << c;
    return list;
}

} // namespace

// Adds an empty tree to the parser fixture. Tests open an application or sequence, let the parser
// add the first levels, and then fill single nodes to look at what replaced the placeholder.
class TreeFixture : public ParseFixture
{
protected:
    // The record type has to be set before the first node is added, since all tests read nodes as
    // TItemNodeInfo.
    void SetUp() override
    {
        ParseFixture::SetUp();
        tree.SetNodeDataType<TItemNodeInfo>();
    }
    // Runs in the reverse order of the setup. Records point to objects held by the parser, such as
    // AppInfo, so the nodes are cleared before the base fixture is torn down.
    void TearDown() override
    {
        // Some tests store the address of this fixture's tree in the shared services. It is reset
        // for every test, because the tree dies with the fixture and the pointer would otherwise
        // dangle in the next one.
        TreeServices().VSTeCTDSV = nullptr;
        tree.Clear();
        ParseFixture::TearDown();
    }
    TVirtualStringTree tree;
};

TEST_F(TreeFixture, ApplicationRootWithCurrentViewPlaceholder)
{
    OpenApplication(SampleApp(QStringLiteral("eu-app")));
    parser->AddApplicationToTreeView(&tree, nullptr);
    // The three nodes are the application root, the current view below it and the placeholder
    // below that.
    EXPECT_EQ(tree.TotalCount(), 3);
    const PVirtualNode root = tree.GetFirstChild(nullptr);
    ASSERT_TRUE(root);
    EXPECT_EQ(Rec(tree, root)->NodeType, ntApplication);
    // The record holds the very object owned by the parser, not a copy.
    EXPECT_EQ(Rec(tree, root)->AppInfo, parser->ApplicationInfo.get());
    const PVirtualNode current = tree.GetFirstChild(root);
    EXPECT_EQ(Rec(tree, current)->NodeType, ntCurrent);
    const PVirtualNode placeholder = tree.GetFirstChild(current);
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(Rec(tree, placeholder)->NodeType, ntTempLoading);
    ASSERT_TRUE(Rec(tree, placeholder)->TempLoadingObject);
    EXPECT_EQ(Rec(tree, placeholder)->TempLoadingObject->DisplayName, Text("str.loading"));
    // Expanding the current-view node replaces the placeholder by the modules.
    EXPECT_TRUE(FillLazyNode(*parser, &tree, current));
    // At least one child must exist before the next line reads the record of the first. That check
    // then shows the placeholder is gone and not merely joined by the modules.
    ASSERT_GT(tree.ChildCount(current), 0);
    EXPECT_NE(Rec(tree, tree.GetFirstChild(current))->NodeType, ntTempLoading);
}

// Covers the sequence view in two stages: first every sequence has nothing but a placeholder, then
// one of them is filled and its whole subtree is checked.
TEST_F(TreeFixture, SequenceViewOldestFirstAndLazyFill)
{
    OpenApplication(SampleApp(QStringLiteral("eu-app")));
    TreeServices().VSTeCTDSV = &tree;
    parser->AddSubmissionsToSequenceView(&tree, nullptr);
    const PVirtualNode root = tree.GetFirstChild(nullptr);
    const QList<PVirtualNode> seqs = Children(tree, root);
    ASSERT_EQ(seqs.size(), 4);
    QStringList numbers;
    for (PVirtualNode n : seqs) {
        ASSERT_EQ(Rec(tree, n)->NodeType, ntSubmission);
        numbers << Rec(tree, n)->SubmInfo->SequenceNumber;
        // Exactly one placeholder child marks a sequence that has not been filled yet.
        ASSERT_EQ(tree.ChildCount(n), 1);
        EXPECT_EQ(Rec(tree, tree.GetFirstChild(n))->NodeType, ntTempLoading);
    }
    EXPECT_EQ(numbers, (QStringList{"0000", "0001", "0002", "0003"}));

    // Filling 0000 from its files: the envelope branch, module 1, then modules 2 to 5.
    const PVirtualNode s0 = seqs[0];
    ASSERT_TRUE(FillLazyNode(*parser, &tree, s0));
    QList<PVirtualNode> top = Children(tree, s0);
    ASSERT_FALSE(top.isEmpty());
    EXPECT_EQ(Rec(tree, top.first())->NodeType, ntMetadataRoot);
    // With the envelope branch taken off the copied list, five sections remain, from m1-eu to m5.
    top.removeFirst();
    ASSERT_EQ(top.size(), 5);
    QStringList tags;
    for (PVirtualNode n : top) {
        ASSERT_EQ(Rec(tree, n)->NodeType, ntSection);
        // A top section has no parent record although its tree parent is the sequence node. The
        // walk below checks that deeper sections do point to the record of the section above them.
        EXPECT_EQ(Rec(tree, n)->ParentItemNodeInfo, nullptr);
        // The record leads back to its own node and tree, so code that has only the record can
        // still find its place.
        EXPECT_EQ(Rec(tree, n)->BelongToNode, n);
        EXPECT_EQ(Rec(tree, n)->BelongTovstTree, &tree);
        tags << Rec(tree, n)->SectionInfo->TagName;
    }
    EXPECT_EQ(tags.first(), QStringLiteral("m1-eu"));
    EXPECT_EQ(tags.last(), QStringLiteral("m5-clinical-study-reports"));
    EXPECT_FALSE(FillLazyNode(*parser, &tree, s0)); // no placeholder any more

    // Walk: sections have paths, leaves their order within the section.
    int leaves = 0;
    tree.IterateSubtree(s0, [&](TVirtualStringTree* t, PVirtualNode n, bool&) {
        const TItemNodeInfo* r = t->GetNodeData<TItemNodeInfo>(n);
        // Sections right below s0 are left out, because their parent is the sequence node and has
        // no section path to compare with.
        if (r->NodeType == ntSection && t->GetParent(n) != s0) {
            const TItemNodeInfo* parent = t->GetNodeData<TItemNodeInfo>(t->GetParent(n));
            EXPECT_EQ(r->ParentItemNodeInfo, parent);
            // The slash is part of the prefix, so a parent path must end at a folder boundary:
            // "m2" would not pass as the parent of "m2-3".
            EXPECT_TRUE(r->SectionInfo->RelativePath().startsWith(parent->SectionInfo->RelativePath() + QLatin1Char('/')));
        }
        if (r->NodeType == ntLeaf) {
            ++leaves;
            EXPECT_GE(r->orderIndex, 1);
            EXPECT_TRUE(r->LeafInfo);
        }
    });
    // Keeps the walk meaningful: if no leaves were found, the checks inside it would pass without
    // testing anything.
    EXPECT_GT(leaves, 5);
}

// Numbering starts at 1 in each section. Three leaves in m2-3 and two in m2-4 therefore give 1, 2,
// 3, 1, 2, where a running count would end at 5. Leaves without title or link count as well.
TEST_F(TreeFixture, LeafOrderRestartsPerSection)
{
    const QString root = tmp.path() + QStringLiteral("/app");
    WriteTextFile(root + QStringLiteral("/0000/index.xml"),
                  IndexXml(QStringLiteral("m1/us/us-regional.xml"),
                           QStringLiteral("<m2-3><leaf ID=\"a\"><title>a</title></leaf><leaf ID=\"b\"/>"
                                          "<leaf ID=\"c\"/></m2-3><m2-4><leaf ID=\"d\"/><leaf ID=\"e\"/></m2-4>")));
    OpenApplication(root);
    parser->AddSubmissionsToSequenceView(&tree, nullptr);
    // The application root is the first top node, and its first child is the only sequence.
    const PVirtualNode seq = tree.GetFirstChild(tree.GetFirstChild(nullptr));
    ASSERT_TRUE(FillLazyNode(*parser, &tree, seq));
    // The regional file is missing: only module 2, no envelope and no module-1 section.
    const QList<PVirtualNode> top = Children(tree, seq);
    ASSERT_EQ(top.size(), 1);
    // A section right below the sequence node: its path is its tag name.
    EXPECT_EQ(Rec(tree, top[0])->SectionInfo->RelativePath(), QStringLiteral("m2-common-technical-document-summaries"));
    const QList<PVirtualNode> sections = Children(tree, top[0]);
    ASSERT_EQ(sections.size(), 2);
    QList<int> order;
    for (PVirtualNode s : sections) {
        // The path of a nested section is the parent path, a slash and its own tag name.
        EXPECT_EQ(Rec(tree, s)->SectionInfo->RelativePath(),
                  QStringLiteral("m2-common-technical-document-summaries/") + Rec(tree, s)->SectionInfo->TagName);
        for (PVirtualNode l : Children(tree, s))
            order << Rec(tree, l)->orderIndex;
    }
    EXPECT_EQ(order, (QList<int>{1, 2, 3, 1, 2}));
}

// In the sequence view a readable study tagging file gives a collapsed study
// node with one placeholder; an unreadable one gives no node.
TEST_F(TreeFixture, SequenceViewStudyTaggingLeaves)
{
    const QString root = tmp.path() + QStringLiteral("/app");
    // Both leaves are marked "STF 2.2", but only stf-a.xml is written afterwards, which makes "b"
    // the unreadable one.
    WriteTextFile(root + QStringLiteral("/0000/index.xml"),
                  IndexXml(QStringLiteral("m1/us/us-regional.xml"),
                           QStringLiteral("<m2-3><leaf ID=\"a\" xlink:href=\"m2/stf-a.xml\" application-version=\"STF 2.2\">"
                                          "<title>a</title></leaf><leaf ID=\"b\" xlink:href=\"m2/stf-b.xml\" "
                                          "application-version=\"STF 2.2\"><title>b</title></leaf></m2-3>")));
    // This study has an identifier but no documents, and that is enough for a study node.
    WriteTextFile(root + QStringLiteral("/0000/m2/stf-a.xml"),
                  QStringLiteral("<?xml version=\"1.0\"?><ectd:study xmlns:ectd=\"http://www.ich.org/ectd\" "
                                 "dtd-version=\"2.2\"><study-identifier><title>Study A</title><study-id>A-1</study-id>"
                                 "</study-identifier></ectd:study>"));
    OpenApplication(root);
    TreeServices().VSTeCTDSV = &tree;
    parser->AddSubmissionsToSequenceView(&tree, nullptr);
    const PVirtualNode seq = tree.GetFirstChild(tree.GetFirstChild(nullptr));
    ASSERT_TRUE(FillLazyNode(*parser, &tree, seq));
    const QList<PVirtualNode> top = Children(tree, seq);
    ASSERT_EQ(top.size(), 1);
    const QList<PVirtualNode> sections = Children(tree, top[0]);
    ASSERT_EQ(sections.size(), 1);
    const QList<PVirtualNode> studies = Children(tree, sections[0]);
    ASSERT_EQ(studies.size(), 1); // "b" cannot be read
    const TItemNodeInfo* r = Rec(tree, studies[0]);
    EXPECT_EQ(r->NodeType, ntSTFCompositeSection);
    ASSERT_TRUE(r->STFLeafInfo);
    EXPECT_EQ(r->STFLeafInfo->STFStudyID, QStringLiteral("A-1"));
    EXPECT_EQ(r->STFDocContentIndex, -1);
    EXPECT_FALSE(tree.Expanded(studies[0]));
    ASSERT_EQ(tree.ChildCount(studies[0]), 1);
    const TItemNodeInfo* placeholder = Rec(tree, tree.GetFirstChild(studies[0]));
    EXPECT_EQ(placeholder->NodeType, ntTempLoading);
    // The text here ends in dots, unlike the placeholder of the current view, which shows the bare
    // text.
    EXPECT_EQ(placeholder->TempLoadingObject->DisplayName, Text("str.loading") + QStringLiteral("..."));
}

// Checks two ways of adding subnodes: from the sections already held in memory, and after
// NeedRebuildToc by reading the sequence again and swapping the object behind the node.
TEST_F(TreeFixture, FillFromItemListAndRebuild)
{
    OpenApplication(SampleApp(QStringLiteral("us-app")));
    parser->AddSubmissionsToSequenceView(&tree, nullptr);
    const PVirtualNode seq = tree.GetFirstChild(tree.GetFirstChild(nullptr));
    TSubmissionInfo* oldSeq = Rec(tree, seq)->SubmInfo;
    // Called directly, this appends to the node and leaves the placeholder there. That explains
    // the 2 in the count below: the placeholder and the envelope branch come on top of the
    // sections.
    parser->AddSubNodesToSubmissionNode(&tree, seq);
    // Placeholder first, then the envelope branch and the prepared sections.
    ASSERT_EQ(tree.ChildCount(seq), 2 + oldSeq->SectionsList.Count());
    int fromItems = 0;
    tree.IterateSubtree(seq, [&](TVirtualStringTree*, PVirtualNode, bool&) { ++fromItems; });

    // Re-read for a rebuild: the fresh sequence replaces the old one in the application.
    parser->NeedRebuildToc = true;
    // Taken before the rebuild, so a fresh sequence that was added instead of swapped in would
    // show up as one more.
    const int before = parser->ApplicationInfo->GetSubmissionCount();
    // The second sequence is used, as the first is already filled. value(1) gives a null node
    // instead of failing when there is no second one.
    const PVirtualNode seq2 = Children(tree, tree.GetFirstChild(nullptr)).value(1);
    TSubmissionInfo* old2 = Rec(tree, seq2)->SubmInfo;
    parser->AddSubNodesToSubmissionNode(&tree, seq2);
    // The record has to be read again, because the rebuild changes its SubmInfo. From here on old2
    // serves only as an address to compare and is not dereferenced.
    TSubmissionInfo* fresh = Rec(tree, seq2)->SubmInfo;
    EXPECT_NE(fresh, old2);
    EXPECT_EQ(parser->ApplicationInfo->GetSubmissionCount(), before);
    EXPECT_GE(parser->ApplicationInfo->GetIndexBySubmission(fresh), 0);
    // A negative index means the object is no longer part of the application.
    EXPECT_LT(parser->ApplicationInfo->GetIndexBySubmission(old2), 0);
    // The leaves must refer to the new sequence as well, otherwise they would still lead to the
    // replaced one.
    for (const TLeafInfo* l : fresh->OwnedLeaves)
        EXPECT_EQ(l->SubmInfo, fresh);
    EXPECT_GT(fromItems, 3);
}

// Opening one sequence folder still gives an application root above the sequence, and region and
// caption are filled on that application object.
TEST_F(TreeFixture, SingleSequenceRoot)
{
    OpenSequence(SampleApp(QStringLiteral("us-app/0001/")));
    parser->AddSingleSubmissionToTreeView(&tree, nullptr);
    EXPECT_EQ(tree.TotalCount(), 3);
    const PVirtualNode root = tree.GetFirstChild(nullptr);
    const PVirtualNode seq = tree.GetFirstChild(root);
    EXPECT_EQ(Rec(tree, seq)->NodeType, ntSubmission);
    EXPECT_EQ(Rec(tree, seq)->SubmInfo->SequenceNumber, QStringLiteral("0001"));
    EXPECT_EQ(parser->ApplicationInfo->Region, QStringLiteral("us"));
    EXPECT_FALSE(parser->ApplicationInfo->Caption.isEmpty());
}

// One leaf is changed step by step, so each check depends on the values left by the earlier ones.
// The url must end in xml, in upper or lower case, and either the version or the link must mark
// the leaf as well.
TEST(TreeServices, StudyTaggingLeaves)
{
    TLeafInfo l;
    EXPECT_FALSE(IsSTFLeafInfo(nullptr));
    l.url = QStringLiteral("/a/stf-1.XML");
    EXPECT_FALSE(IsSTFLeafInfo(&l));
    l.application_version = QStringLiteral("STF 2.2");
    EXPECT_TRUE(IsSTFLeafInfo(&l));
    // Clearing the version makes sure that the next positive result comes from the link alone.
    l.application_version.clear();
    l.xlink_href = QStringLiteral("m5/stf-1.xml");
    EXPECT_TRUE(IsSTFLeafInfo(&l));
    // The link still ends in xml, so the refusal must come from the url.
    l.url = QStringLiteral("/a/stf-1.pdf");
    EXPECT_FALSE(IsSTFLeafInfo(&l));
}
