// The study outline built from a table-of-contents tree made here, with study
// tagging files answered by a parser of the test.
#include "core/model/applicationinfo.h"
#include "core/model/stfmodel.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "treeviews/stfoutline.h"

#include <gtest/gtest.h>

#include <QHash>

namespace {

// Builds a small table-of-contents tree by hand, runs the study outline builder on it and checks
// the nodes that come out. The fixture holds the input tree, the output tree and the records their
// nodes point to. A test first adds sections and leaves below the current node and registers what
// the study tagging files read as, then builds, then walks the outline. The parser answers from a
// table in memory, so no file on disk is needed.
class TStudyParser : public TDmParse
{
public:
    QHash<QString, TSTFLeafInfo*> Files; // url -> what the file reads as; others are unreadable
    // QHash gives a default value for a missing key, here a null pointer, so a test makes a file
    // unreadable simply by not registering its url.
    TSTFLeafInfo* ParseSTFLeafInfo(const QString& url, bool) override { return Files.value(url); }
};

// Nodes and leaves refer to the records in these lists by raw pointer, so what a test takes from
// the fixture is valid only while the fixture lives.
struct TFixture
{
    TStudyParser parser;
    TVirtualStringTree toc, outline;
    TObjectList<TSubmissionInfo> seqs;
    TObjectList<TSectionInfo> sections;
    TObjectList<TLeafInfo> leaves;
    TObjectList<TSTFLeafInfo> studies;
    PVirtualNode current = nullptr;

    // The record type of both trees is set before the first node is added, because Add writes into
    // a node's record at once. The root and the current node made here are the common start of the
    // tests.
    TFixture()
    {
        toc.SetNodeDataType<TItemNodeInfo>();
        outline.SetNodeDataType<TItemNodeInfo>();
        parser.ApplicationInfo->Region = QStringLiteral("eu");
        const PVirtualNode root = Add(nullptr, ntApplication);
        current = Add(root, ntCurrent);
    }
    PVirtualNode Add(PVirtualNode parent, TNodeType type)
    {
        const PVirtualNode n = toc.AddChild(parent);
        toc.GetNodeData<TItemNodeInfo>(n)->NodeType = type;
        return n;
    }
    PVirtualNode Section(PVirtualNode parent, const QString& tag)
    {
        const PVirtualNode n = Add(parent, ntSection);
        TSectionInfo* s = sections.Emplace();
        s->TagName = tag;
        toc.GetNodeData<TItemNodeInfo>(n)->SectionInfo = s;
        return n;
    }
    TSubmissionInfo* Seq(const QString& number)
    {
        TSubmissionInfo* s = seqs.Emplace();
        s->SequenceNumber = number;
        return s;
    }
    // The flag picks one of two kinds of leaf: a study tagging file, known by its application
    // version, or a node-extension leaf, known by its section value. The owner file name comes
    // from the sequence, so "0001" gives "/app/0001/index.xml".
    TLeafInfo* Leaf(PVirtualNode parent, const QString& id, const QString& url, TSubmissionInfo* s, bool stf)
    {
        const PVirtualNode n = Add(parent, ntLeaf);
        TLeafInfo* l = leaves.Emplace();
        l->ID = id;
        l->url = url;
        l->SubmInfo = s;
        if (stf)
            l->application_version = QStringLiteral("STF 2.2");
        else
            l->SectionValue = QStringLiteral("node-extension");
        l->OwnerFileName = QStringLiteral("/app/") + (s ? s->SequenceNumber : QString()) + QStringLiteral("/index.xml");
        toc.GetNodeData<TItemNodeInfo>(n)->LeafInfo = l;
        // The leaf is listed in its sequence as well as in the tree; a leaf made without a
        // sequence is in the tree alone.
        if (s)
            s->AddItemNodeInfo()->LeafInfo = l;
        return l;
    }
    // The url must equal that of the leaf exactly, because it is the key under which the parser
    // finds the record.
    TSTFLeafInfo* Study(const QString& url, const QString& id, const QString& title)
    {
        TSTFLeafInfo* s = studies.Emplace();
        s->STFStudyID = id;
        s->STFTitle = title;
        parser.Files.insert(url, s);
        return s;
    }
    // The assertion needs a function that returns nothing, and on failure it leaves this function,
    // not the test that called it. The outline gets its root here, and the sections are built
    // below that root.
    void Build()
    {
        TSTFOutlineBuilder b;
        b.Parser = &parser;
        b.ProcessEvents = false;
        const PVirtualNode root = outline.AddChild(nullptr);
        outline.GetNodeData<TItemNodeInfo>(root)->NodeType = ntApplication;
        ASSERT_TRUE(b.BuildSTFOutlineLevel(&toc, &outline, current, nullptr, root));
    }
    TItemNodeInfo* ORec(PVirtualNode n) { return outline.GetNodeData<TItemNodeInfo>(n); }
    QList<PVirtualNode> Children(PVirtualNode n)
    {
        QList<PVirtualNode> out;
        for (PVirtualNode c = outline.GetFirstChild(n); c; c = outline.GetNextSibling(c))
            out << c;
        return out;
    }
};

} // namespace

TEST(StudyOutline, OneStudyInTwoFilesAndSectionsWithout)
{
    TFixture f;
    TSubmissionInfo* s0 = f.Seq("0000");
    TSubmissionInfo* s1 = f.Seq("0001");
    const PVirtualNode m5 = f.Section(f.current, QStringLiteral("m5-3-clin-stud-rep"));
    const PVirtualNode sec = f.Section(m5, QStringLiteral("m5-3-1-rep-biopharm-stud"));
    TLeafInfo* l1 = f.Leaf(sec, "L1", "/app/0000/m5/stf-1.xml", s0, true);
    TLeafInfo* l2 = f.Leaf(sec, "L2", "/app/0001/m5/stf-2.xml", s1, true);
    f.Study("/app/0000/m5/stf-1.xml", "ST-1", "First");
    f.Study("/app/0001/m5/stf-2.xml", "st-1", "Second"); // the same study, other case
    // Unreadable study tagging file in its own section.
    const PVirtualNode other = f.Section(m5, QStringLiteral("m5-3-2-rep-human-biomat"));
    f.Leaf(other, "L3", "/app/0000/m5/broken-stf.xml", s0, true);
    // A section without study content.
    const PVirtualNode m4 = f.Section(f.current, QStringLiteral("m4-2-stud-rep"));
    TLeafInfo* pdf = f.Leaf(m4, "P1", "/app/0000/m4/report.pdf", s0, true);
    // Without the version mark the leaf is neither a study tagging file nor a node extension,
    // which leaves its section with no study content.
    pdf->application_version.clear();
    f.Build();

    const QList<PVirtualNode> top = f.Children(f.outline.GetFirst());
    ASSERT_EQ(top.size(), 1); // m4 is absent
    EXPECT_EQ(f.ORec(top[0])->SectionInfo->TagName, QStringLiteral("m5-3-clin-stud-rep"));
    const QList<PVirtualNode> m5Children = f.Children(top[0]);
    ASSERT_EQ(m5Children.size(), 2);
    const QList<PVirtualNode> composites = f.Children(m5Children[0]);
    ASSERT_EQ(composites.size(), 1); // both files in one study node
    const TItemNodeInfo* c = f.ORec(composites[0]);
    EXPECT_EQ(c->NodeType, ntSTFCompositeSection);
    // The study node stands for the study as a whole, so it carries -1 instead of the position of
    // a document.
    EXPECT_EQ(c->STFDocContentIndex, -1);
    EXPECT_TRUE(c->STFLeafInfo->STFLeafInfoList.contains(l1));
    EXPECT_TRUE(c->STFLeafInfo->STFLeafInfoList.contains(l2));
    // One placeholder, left collapsed.
    ASSERT_EQ(f.outline.ChildCount(composites[0]), 1);
    EXPECT_EQ(f.ORec(f.outline.GetFirstChild(composites[0]))->NodeType, ntTempLoading);
    EXPECT_FALSE(f.outline.Expanded(composites[0]));
    // The unreadable file still gives a study node, with empty title and identifier.
    const QList<PVirtualNode> broken = f.Children(m5Children[1]);
    ASSERT_EQ(broken.size(), 1);
    EXPECT_TRUE(f.ORec(broken[0])->STFLeafInfo->STFTitle.isEmpty());
    EXPECT_TRUE(f.ORec(broken[0])->STFLeafInfo->STFStudyID.isEmpty());
}

TEST(StudyOutline, OrderIndexRestartsPerSection)
{
    TFixture f;
    TSubmissionInfo* s0 = f.Seq("0000");
    const PVirtualNode m5 = f.Section(f.current, QStringLiteral("m5-3-clin-stud-rep"));
    const PVirtualNode a = f.Section(m5, QStringLiteral("m5-3-1"));
    const PVirtualNode b = f.Section(m5, QStringLiteral("m5-3-2"));
    // Each section gets three node-extension leaves. An index that ran on across sections would
    // give 4, 5, 6 in the second one, where 1, 2, 3 is expected again.
    for (const PVirtualNode sec : {a, b})
        for (int i = 0; i < 3; ++i)
            f.Leaf(sec, QStringLiteral("G%1").arg(i), QStringLiteral("/app/0000/g%1.pdf").arg(i), s0, false);
    f.Build();
    const QList<PVirtualNode> secs = f.Children(f.Children(f.outline.GetFirst())[0]);
    ASSERT_EQ(secs.size(), 2);
    for (const PVirtualNode sec : secs) {
        QList<int> order;
        for (const PVirtualNode leaf : f.Children(sec))
            order << f.ORec(leaf)->orderIndex;
        EXPECT_EQ(order, (QList<int>{1, 2, 3}));
    }
}

// A version nested below a study tagging leaf, of the same study and ID but a
// later sequence: with children of its own it is matched by ID and sequence (so
// it joins the study node); without, by ID alone (so the study node holds it already).
TEST(StudyOutline, NestedVersionJoinsByIdAndSequenceOnlyWithChildren)
{
    for (const bool withChildren : {true, false}) {
        SCOPED_TRACE(withChildren);
        TFixture f;
        TSubmissionInfo* s0 = f.Seq("0000");
        TSubmissionInfo* s1 = f.Seq("0001");
        const PVirtualNode sec = f.Section(f.current, QStringLiteral("m5-3-clin-stud-rep"));
        TLeafInfo* top = f.Leaf(sec, "L1", "/app/0000/m5/stf.xml", s0, true);
        // The first child of the section is the leaf just added, since nothing else was put there
        // before it.
        const PVirtualNode topNode = f.toc.GetFirstChild(sec);
        TLeafInfo* nested = f.Leaf(topNode, "L1", "/app/0001/m5/stf.xml", s1, true);
        if (withChildren) // an unreadable study tagging file below it
            f.Leaf(f.toc.GetFirstChild(topNode), "L2", "/app/0001/m5/old-stf.xml", s1, true);
        // Both versions share the study identifier and the leaf ID "L1", so the sequence is what
        // can tell them apart.
        f.Study("/app/0000/m5/stf.xml", "ST-1", "First");
        f.Study("/app/0001/m5/stf.xml", "ST-1", "Later");
        f.Build();

        const QList<PVirtualNode> secs = f.Children(f.outline.GetFirst());
        ASSERT_EQ(secs.size(), 1);
        const QList<PVirtualNode> studies = f.Children(secs[0]);
        ASSERT_EQ(studies.size(), 1);
        ASSERT_NE(f.ORec(studies[0])->STFLeafInfo, nullptr);
        const QList<TLeafInfo*>& list = f.ORec(studies[0])->STFLeafInfo->STFLeafInfoList;
        // The lists are compared with their order: the top leaf comes first and the nested version
        // follows it.
        EXPECT_EQ(list, withChildren ? (QList<TLeafInfo*>{top, nested}) : QList<TLeafInfo*>{top});
    }
}
