// Leaves sharing a document file: the list builder on small hand-made models,
// the indexed build against the pairwise rule on a generated application, the
// marks on the trees and the workers with their end events.
#include "core/model/applicationinfo.h"
#include "core/model/stfmodel.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "treeviews/samefile.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <memory>

namespace {

// A small application model: sequences with leaf records.
struct Model
{
    TApplicationInfo App;
    // Owns the backbone records, which the sequences reach through plain pointers. Moving a
    // unique_ptr into the vector, or growing the vector, does not move the record, so those
    // pointers stay valid.
    std::vector<std::unique_ptr<TBackboneInfo>> Backbones;

    TSubmissionInfo* Seq(const QString& number)
    {
        auto s = std::make_unique<TSubmissionInfo>();
        s->SequenceNumber = number;
        auto bb = std::make_unique<TBackboneInfo>();
        bb->BackboneRootUrl = QStringLiteral("/apps/app1/") + number;
        s->BackboneInfo = bb.get();
        Backbones.push_back(std::move(bb));
        // The pointer is read before the call because AddToSubmissionList receives the unique_ptr
        // itself, and s may be empty afterwards.
        TSubmissionInfo* raw = s.get();
        App.AddToSubmissionList(s);
        return raw;
    }
    // Two leaves share a file when they are given the same rel, since url is built from it alone.
    // The default href is a non-empty dummy that makes the leaf a candidate; pass an empty string
    // for a leaf that must not be found.
    PItemNodeInfo Leaf(TSubmissionInfo* s, const QString& id, const QString& rel, const QString& href = "x")
    {
        TLeafInfo* L = s->NewLeafInfo();
        L->ID = id;
        // Names reads the sequence number through this pointer, so it must be set on every leaf
        // that can end up in a result.
        L->SubmInfo = s;
        L->url = QStringLiteral("/apps/app1/") + rel;
        L->xlink_href = href;
        L->relativePath = rel;
        PItemNodeInfo r = s->AddItemNodeInfo();
        r->NodeType = ntLeaf;
        r->LeafInfo = L;
        return r;
    }
    // The index is stored as given and is not derived from the position of the new document in
    // stf. A caller can thus pass -1, or point several records at document 0. The document comes
    // from new, and the tests free it through STFDocContentList.
    PItemNodeInfo StudyLeaf(TSubmissionInfo* s, TLeafInfo* linked, int index, TSTFLeafInfo* stf)
    {
        auto* doc = new TSTFDocContent();
        doc->LinkLeafInfo = linked;
        stf->STFDocContentList.append(doc);
        PItemNodeInfo r = s->AddItemNodeInfo();
        r->NodeType = ntSTFLeaf;
        r->STFLeafInfo = stf;
        r->STFDocContentIndex = index;
        return r;
    }
};

QStringList Names(const QList<PItemNodeInfo>& list)
{
    QStringList out;
    for (PItemNodeInfo r : list) {
        const TLeafInfo* L = SameFileLeafOf(r);
        out << (L ? L->SubmInfo->SequenceNumber + ":" + L->ID : QStringLiteral("?"));
    }
    return out;
}

// Adds the record's address to the sequence and ID, so two lists compare equal only if they hold
// the same record objects in the same order. The generated model repeats IDs within a sequence,
// where the names alone could not tell records apart.
QStringList Names(const QList<TSameFileHit>& hits)
{
    QStringList out;
    for (const TSameFileHit& h : hits)
        out << h.Leaf->SubmInfo->SequenceNumber + ":" + h.Leaf->ID + "@" + QString::number(quintptr(h.Record));
    return out;
}

TEST(SameFileBuild, FixturesOfTheRule)
{
    Model m;
    TSubmissionInfo* s1 = m.Seq("0001");
    TSubmissionInfo* s2 = m.Seq("0002");
    m.Leaf(s1, "a", "0001/m1/cover.pdf");
    m.Leaf(s1, "b", "common/shared.pdf");
    m.Leaf(s2, "c", "common/shared.pdf");
    m.Leaf(s2, "d", "0002/m2/own.pdf");
    m.Leaf(s2, "e", "common/nohref.pdf", QString()); // empty href: never a candidate
    m.Leaf(s1, "f", "common/nohref.pdf");

    QList<PItemNodeInfo> list;
    // The order follows the searching leaves, sequence by sequence: in 0001, b finds c; in 0002, c
    // finds b and e finds f.
    BuildReferrencedFileList(list, nullptr, &m.App, nullptr, false);
    // 0001:b and 0002:c share a file; each is listed once, none for itself.
    // "e" has no href: it finds "f" but is never found itself.
    EXPECT_EQ(Names(list), (QStringList{"0002:c", "0001:b", "0001:f"}));
    for (PItemNodeInfo r : list) {
        EXPECT_TRUE(r->LeafInfo->referSameFile);
        EXPECT_EQ(r->displayText, CrossReferenceSuffix(r->LeafInfo));
    }
    EXPECT_TRUE(list[0]->displayText.endsWith(": common/shared.pdf>")) << list[0]->displayText.toStdString();
    // Index 2 in sequence 0002 is "e", after c and d. It found a partner, yet it is not marked,
    // because only leaves that were found get the flag.
    EXPECT_FALSE(s2->ItemNodeInfoList[2]->LeafInfo->referSameFile);
    EXPECT_FALSE(s1->ItemNodeInfoList[0]->LeafInfo->referSameFile);

    // From one leaf: its partners only.
    BuildReferrencedFileList(list, s1->ItemNodeInfoList[1], &m.App, nullptr, false);
    // The list held three records before this call, so the expected single entry also shows that
    // old results are dropped.
    EXPECT_EQ(Names(list), QStringList{"0002:c"});
    // From a sequence: the partners of each of its leaves.
    TItemNodeInfo seqRec;
    seqRec.NodeType = ntSubmission;
    seqRec.SubmInfo = s2;
    BuildReferrencedFileList(list, &seqRec, &m.App, nullptr, false);
    // Within 0002, c contributes b, d contributes nothing and e contributes f.
    EXPECT_EQ(Names(list), (QStringList{"0001:b", "0001:f"}));
    // Other kinds and other backbones: nothing.
    TItemNodeInfo section;
    section.NodeType = ntSection;
    BuildReferrencedFileList(list, &section, &m.App, nullptr, false);
    EXPECT_TRUE(list.isEmpty());
    BuildReferrencedFileList(list, nullptr, &m.App, nullptr, true);
    EXPECT_TRUE(list.isEmpty());
    // A single sequence: only its own leaves take part.
    BuildReferrencedFileList(list, nullptr, &m.App, s2, false);
    // The partners of c and e are both in 0001, which is left out here, so nothing remains.
    EXPECT_TRUE(list.isEmpty());
}

TEST(SameFileBuild, SameLeafTwiceAndStudyLeaves)
{
    Model m;
    TSubmissionInfo* s1 = m.Seq("0001");
    TSubmissionInfo* s2 = m.Seq("0002");
    PItemNodeInfo a = m.Leaf(s1, "a", "common/x.pdf");
    m.Leaf(s2, "b", "common/x.pdf");
    TSTFLeafInfo stf;
    // A study leaf linking leaf "a": the same leaf again, listed once.
    m.StudyLeaf(s1, a->LeafInfo, 0, &stf);
    // A study leaf with index -1 is ignored.
    m.StudyLeaf(s2, a->LeafInfo, -1, &stf);
    QList<PItemNodeInfo> list;
    BuildReferrencedFileList(list, nullptr, &m.App, nullptr, false);
    // Both "a" and the study leaf linking it find b, which is still listed once. The two also have
    // the same file, but they are one leaf and so do not count as partners of each other.
    EXPECT_EQ(Names(list), (QStringList{"0002:b", "0001:a"}));
    for (PItemNodeInfo r : list)
        EXPECT_NE(r->STFDocContentIndex, -1);
    // Freed only after the loop above, the last use of the records that lead to these documents.
    qDeleteAll(stf.STFDocContentList);
}

TEST(SameFileBuild, RemoteAddressesDecideOnline)
{
    Model m;
    TSubmissionInfo* s1 = m.Seq("0001");
    TSubmissionInfo* s2 = m.Seq("0002");
    m.Leaf(s1, "a", "cache1/x.pdf");
    m.Leaf(s2, "b", "cache2/x.pdf");
    QList<PItemNodeInfo> list;
    BuildReferrencedFileList(list, nullptr, &m.App, nullptr, false);
    EXPECT_TRUE(list.isEmpty());
    // Keeps only the last part of the url. Both cache paths end in x.pdf, so the two leaves get
    // the same address although their local files differ.
    const auto remote = [](const TLeafInfo* L) { return QStringLiteral("https://portal/doc?p=") + L->url.section('/', -1); };
    BuildReferrencedFileList(list, nullptr, &m.App, nullptr, false, remote);
    EXPECT_EQ(Names(list), (QStringList{"0002:b", "0001:a"}));
}

// The indexed build gives the list of the pairwise rule, record for record.
TEST(SameFileBuild, IndexEqualsPairwiseOnAGeneratedApplication)
{
    // Few leaves per file, and many leaves (the same ones again among them) on a few files.
    struct Case
    {
        // Together with the 30 sequences this sets how often a leaf repeats: 60 IDs allow 1800
        // pairs of sequence and ID, so 1500 draws hit many pairs again, while 400 IDs allow 12000.
        int ids;
        // With 1500 leaves, 500 files get about 3 leaves each and 8 files get about 188 each.
        int files;
        // The pairwise result must exceed this number, so that two empty or tiny lists cannot pass
        // as equal.
        int minHits;
    } cases[] = {{400, 500, 100}, {60, 8, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files);
        Model m;
        // The fixed seed yields the same model in every run, so a failure can be repeated.
        QRandomGenerator gen(42);
        QList<TSubmissionInfo*> seqs;
        for (int s = 0; s < 30; ++s)
            seqs << m.Seq(QStringLiteral("%1").arg(s, 4, 10, QLatin1Char('0')));
        for (int i = 0; i < 1500; ++i) {
            TSubmissionInfo* s = seqs[gen.bounded(seqs.size())];
            // The ID and the file are drawn in statements of their own. Inside the argument list
            // below, the order of the draws would be up to the compiler, and the model could
            // differ between builds.
            const QString id = QStringLiteral("id%1").arg(gen.bounded(c.ids));
            const QString file = QStringLiteral("f/%1.pdf").arg(gen.bounded(c.files));
            // About one leaf in twenty, some 75 of the 1500, has no href. Such leaves search for
            // partners but are never found, and both builds must treat them alike.
            m.Leaf(s, id, file, gen.bounded(20) == 0 ? QString() : QStringLiteral("h"));
        }
        const TSameFileSnapshot snap = TakeSameFileSnapshot(&m.App, nullptr, false, nullptr);
        const QList<TSameFileHit> indexed = FindSameFileHits(snap);
        const QList<TSameFileHit> pairwise = FindSameFileHitsPairwise(snap);
        ASSERT_GT(pairwise.size(), c.minHits);
        EXPECT_EQ(Names(indexed), Names(pairwise));
        // And from single leaves.
        for (int k = 0; k < 20; ++k) {
            TSubmissionInfo* s = seqs[k];
            // Sequences are filled at random, so one may have no first leaf to start from.
            if (s->ItemNodeInfoList.isEmpty())
                continue;
            const TSameFileSnapshot one = TakeSameFileSnapshot(&m.App, nullptr, false, s->ItemNodeInfoList[0]);
            EXPECT_EQ(Names(FindSameFileHits(one)), Names(FindSameFileHitsPairwise(one)));
        }
    }
}

// ---------------------------------------------------------------- marks

struct TreeFixture
{
    TVirtualStringTree Tree;
    TreeFixture() { Tree.SetNodeDataType<TItemNodeInfo>(); }
    // The node gets its own copy of the record, while the leaf behind it stays shared. Two nodes
    // of one leaf therefore have separate displayText values but a common referSameFile flag. A
    // null parent makes a top-level node.
    PVirtualNode Add(PVirtualNode parent, const TItemNodeInfo& r)
    {
        PVirtualNode n = Tree.AddChild(parent);
        *Tree.GetNodeData<TItemNodeInfo>(n) = r;
        return n;
    }
    PVirtualNode AddLeaf(PVirtualNode parent, TLeafInfo* L)
    {
        TItemNodeInfo r;
        r.NodeType = ntLeaf;
        r.LeafInfo = L;
        return Add(parent, r);
    }
    TItemNodeInfo* R(PVirtualNode n) { return Tree.GetNodeData<TItemNodeInfo>(n); }
};

TEST(SameFileMarks, NextMatchAfterThePreviousWithWrapAround)
{
    Model m;
    TSubmissionInfo* s1 = m.Seq("0001");
    PItemNodeInfo a = m.Leaf(s1, "a", "common/x.pdf");
    PItemNodeInfo b = m.Leaf(s1, "b", "common/x.pdf");
    TreeFixture t;
    // The same leaf shown twice (current view and sequence): a, b, a, b.
    const PVirtualNode a1 = t.AddLeaf(nullptr, a->LeafInfo);
    const PVirtualNode b1 = t.AddLeaf(nullptr, b->LeafInfo);
    const PVirtualNode a2 = t.AddLeaf(nullptr, a->LeafInfo);
    const PVirtualNode b2 = t.AddLeaf(nullptr, b->LeafInfo);
    // b, a, a: b at 1, a after it at 2, a after that wraps to 0.
    EXPECT_EQ(MarkSameFileNodes(&t.Tree, {b, a, a}, "eu"), 3);
    // The list names b once and the search stopped at index 1, so the second b node at index 3
    // stays unmarked.
    EXPECT_TRUE(t.R(b2)->displayText.isEmpty());
    EXPECT_FALSE(t.R(b1)->displayText.isEmpty());
    EXPECT_FALSE(t.R(a2)->displayText.isEmpty());
    EXPECT_FALSE(t.R(a1)->displayText.isEmpty());
    // The flag sits on the leaf, so it holds for a1 and a2 together.
    EXPECT_TRUE(a->LeafInfo->referSameFile);
}

TEST(SameFileMarks, OneRecordMarksOneNodeAfterThePrevious)
{
    Model m;
    TSubmissionInfo* s1 = m.Seq("0001");
    PItemNodeInfo a = m.Leaf(s1, "a", "common/x.pdf");
    PItemNodeInfo b = m.Leaf(s1, "b", "common/x.pdf");
    TreeFixture t;
    const PVirtualNode a1 = t.AddLeaf(nullptr, a->LeafInfo);
    const PVirtualNode b1 = t.AddLeaf(nullptr, b->LeafInfo);
    const PVirtualNode a2 = t.AddLeaf(nullptr, a->LeafInfo);
    EXPECT_EQ(MarkSameFileNodes(&t.Tree, {b, a}, "eu"), 2);
    EXPECT_TRUE(t.R(a1)->displayText.isEmpty()); // a was found after b, at the third node
    EXPECT_FALSE(t.R(b1)->displayText.isEmpty());
    EXPECT_FALSE(t.R(a2)->displayText.isEmpty());
}

TEST(SameFileMarks, JapaneseModuleOneByHref)
{
    Model m;
    TSubmissionInfo* s1 = m.Seq("0001");
    PItemNodeInfo listed = m.Leaf(s1, "id-in-list", "0001/m1/jp/form.pdf", "m1/jp/form.pdf");
    // The tree's node of the same file carries another ID.
    TLeafInfo* shown = s1->NewLeafInfo();
    // Only the ID differs from the listed leaf; url and href are copied from it. This leaves the
    // href as the way to match the two.
    shown->ID = "other-id";
    shown->SubmInfo = s1;
    shown->url = listed->LeafInfo->url;
    shown->xlink_href = listed->LeafInfo->xlink_href;
    TreeFixture t;
    const PVirtualNode n = t.AddLeaf(nullptr, shown);
    // Outside "jp" the differing ID prevents a match. This call comes first, while the node is
    // still unmarked.
    EXPECT_EQ(MarkSameFileNodes(&t.Tree, {listed}, "eu"), 0);
    EXPECT_EQ(MarkSameFileNodes(&t.Tree, {listed}, "jp"), 1);
    EXPECT_TRUE(shown->referSameFile);
    EXPECT_FALSE(t.R(n)->displayText.isEmpty());
}

TEST(SameFileMarks, OnlyBelowTheGivenNode)
{
    Model m;
    TSubmissionInfo* s1 = m.Seq("0001");
    PItemNodeInfo a = m.Leaf(s1, "a", "common/x.pdf");
    TreeFixture t;
    TItemNodeInfo seq;
    seq.NodeType = ntSubmission;
    const PVirtualNode outside = t.AddLeaf(nullptr, a->LeafInfo);
    const PVirtualNode parent = t.Add(nullptr, seq);
    // Same leaf as the outside node, which comes earlier in the tree, so only the limit to parent
    // can explain that this one is marked.
    const PVirtualNode inside = t.AddLeaf(parent, a->LeafInfo);
    EXPECT_EQ(MarkSameFileNodes(&t.Tree, {a}, "eu", parent), 1);
    EXPECT_TRUE(t.R(outside)->displayText.isEmpty());
    EXPECT_FALSE(t.R(inside)->displayText.isEmpty());
}

TEST(SameFileMarks, FolderViewFiles)
{
    Model m;
    TSubmissionInfo* s1 = m.Seq("0001");
    PItemNodeInfo a = m.Leaf(s1, "a", "common/x.pdf");
    TreeFixture t;
    TPhysicsFileInfo shared, other;
    shared.LongFileName = a->LeafInfo->url;
    other.LongFileName = "/apps/app1/common/y.pdf";
    other.referSameFile = true; // from an earlier run
    TItemNodeInfo r;
    r.NodeType = ntPhysicsFile;
    r.PhysicsFileInfo = &shared;
    t.Add(nullptr, r);
    // Add copied the record, so it can be reused for the second file without changing the first
    // node.
    r.PhysicsFileInfo = &other;
    t.Add(nullptr, r);
    MarkReferencedFiles(&t.Tree, {a});
    EXPECT_TRUE(shared.referSameFile);
    // The flag was set beforehand, so marking must also clear files that are not in the list.
    EXPECT_FALSE(other.referSameFile);
}

// ---------------------------------------------------------------- workers

class Receiver : public QObject
{
public:
    // Serials of the end events in order of arrival; the size tells how many workers have
    // reported.
    QList<int> Done;
    // Takes both kinds of end event, for the contents tree and the folder view, and passes the
    // rest on to QObject. Posted events arrive only when the receiver's thread processes its event
    // queue.
    bool event(QEvent* e) override
    {
        if (e->type() == TSameFileDoneEvent::TocDone || e->type() == TSameFileDoneEvent::FolderDone) {
            Done << static_cast<TSameFileDoneEvent*>(e)->Serial;
            return true;
        }
        return QObject::event(e);
    }
};

// The workers build from their snapshots while this thread keeps adding
// study-leaf records and changing the model's texts; both end with their event.
TEST(SameFileWorkers, BuildWhileTheModelChangesAndJoinBoth)
{
    Model m;
    QList<TSubmissionInfo*> seqs;
    for (int s = 0; s < 10; ++s)
        seqs << m.Seq(QStringLiteral("%1").arg(s, 4, 10, QLatin1Char('0')));
    for (int i = 0; i < 4000; ++i)
        m.Leaf(seqs[i % 10], QStringLiteral("id%1").arg(i % 700), QStringLiteral("f/%1.pdf").arg(i % 900));
    Receiver main;
    TVirtualStringTree tree;
    tree.SetNodeDataType<TItemNodeInfo>();
    QList<PItemNodeInfo> glo;
    auto w1 = std::make_unique<TThreadReferencedTheSameFile>();
    auto w2 = std::make_unique<TThreadReferencedTheSameFile>();
    int serial = 0;
    for (auto* w : {w1.get(), w2.get()}) {
        // Taken in this thread before the worker starts, so the loop below can change the model
        // without the worker reading it.
        w->Snapshot = TakeSameFileSnapshot(&m.App, nullptr, false, nullptr);
        w->MainHandle = &main;
        w->Serial = ++serial;
        w->vstTree = &tree;
        w->aGloLeafList = &glo;
        // Started last, because the new thread may read the fields set above at once.
        w->start();
    }
    TSTFLeafInfo stf;
    for (int i = 0; i < 2000; ++i) {
        m.StudyLeaf(seqs[i % 10], seqs[i % 10]->ItemNodeInfoList[0]->LeafInfo, 0, &stf);
        // Each of the ten first leaves is changed 200 times. Index 0 remains the original leaf,
        // since study records are appended behind it.
        seqs[i % 10]->ItemNodeInfoList[0]->LeafInfo->url += QLatin1Char('x');
    }
    // Closing with both running: stop, then join both.
    w1->Stop = true;
    // Both flags are set before the first wait, so the second worker winds down while the first is
    // being joined.
    w2->Stop = true;
    w1->wait();
    w2->wait();
    QElapsedTimer t;
    t.start();
    // Joining the threads does not deliver their events; this loop does. Stopped workers must
    // report as well, and the time limit turns a lost event into a failure instead of a hang.
    while (main.Done.size() < 2 && t.elapsed() < 5000)
        QCoreApplication::processEvents();
    EXPECT_EQ(main.Done.size(), 2);
    qDeleteAll(stf.STFDocContentList);
}

TEST(SameFileWorkers, FinishCopiesAndMarksInTheUiThread)
{
    Model m;
    TSubmissionInfo* s1 = m.Seq("0001");
    TSubmissionInfo* s2 = m.Seq("0002");
    PItemNodeInfo a = m.Leaf(s1, "a", "common/x.pdf");
    m.Leaf(s2, "b", "common/x.pdf");
    TreeFixture t;
    // Only leaf "a" gets a node. "b" still appears in the result list but has nothing to mark in
    // the tree.
    const PVirtualNode n = t.AddLeaf(nullptr, a->LeafInfo);
    Receiver main;
    QList<PItemNodeInfo> glo;
    TThreadReferencedTheSameFile w;
    w.Snapshot = TakeSameFileSnapshot(&m.App, nullptr, false, nullptr);
    w.MainHandle = &main;
    w.vstTree = &t.Tree;
    w.aGloLeafList = &glo;
    w.start();
    w.wait();
    // Nothing written by the worker itself.
    EXPECT_FALSE(a->LeafInfo->referSameFile);
    EXPECT_TRUE(t.R(n)->displayText.isEmpty());
    // Finish is called directly here, after the join and before the end event is processed. It
    // copies the worker's hits to glo, then sets the flags and node texts.
    w.Finish("eu");
    EXPECT_EQ(glo.size(), 2);
    EXPECT_TRUE(a->LeafInfo->referSameFile);
    EXPECT_FALSE(t.R(n)->displayText.isEmpty());
    QCoreApplication::processEvents();
    // The event was queued while the worker ran and arrives only with processEvents above, exactly
    // once.
    EXPECT_EQ(main.Done.size(), 1);
}

} // namespace
