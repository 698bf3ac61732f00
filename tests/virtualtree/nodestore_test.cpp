/*
 * Exercises the node side of TVirtualStringTree: the typed record that lives with a node,
 * structure and traversal, children made on demand, hiding, sorting, focus and selection. Many
 * trees are built from shape strings and checked with DumpRows, which writes the rows back in the
 * same notation. Record lifetime is measured through one global destructor counter that has to be
 * reset before a measurement. Auto sort depends on timing: a record is filled after its node is
 * inserted, so the sort waits for the event loop or for the end of the batch.
 */
#include "treehelpers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <functional>
#include <memory>

namespace {

// Raised by the destructor of any CountedRecord, also by those of a previous test's tree, so a
// test sets it to 0 right before the removal it measures.
int g_destroyed = 0;

struct Tracker
{
    ~Tracker() { ++g_destroyed; }
};

// The plain members have no initialisers, so their starting values depend on how the tree creates
// the record. Text and Track need real construction and destruction, which raw zeroed memory would
// not give them.
struct CountedRecord
{
    int Value;
    double Ratio;
    void* Pointer;
    bool Flag;
    QString Text;
    Tracker Track;
};

class NodeRecord : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_destroyed = 0;
        tree.SetNodeDataType<CountedRecord>();
    }
    CountedRecord* Data(PVirtualNode n) { return tree.GetNodeData<CountedRecord>(n); }
    TVirtualStringTree tree;
};

} // namespace

TEST_F(NodeRecord, NewRecordIsZeroFilledEvenInReusedMemory)
{
    // Deleting a dirty record and adding a node again makes it likely that the allocator hands the
    // same memory back; fifty rounds raise the chance of catching a field that is not cleared.
    for (int round = 0; round < 50; ++round) {
        PVirtualNode n = tree.AddChild(nullptr);
        CountedRecord* d = Data(n);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->Value, 0);
        EXPECT_EQ(d->Ratio, 0.0);
        EXPECT_EQ(d->Pointer, nullptr);
        EXPECT_FALSE(d->Flag);
        EXPECT_TRUE(d->Text.isEmpty());
        d->Value = 0x5a5a5a5a;
        d->Ratio = 3.5;
        d->Pointer = d;
        d->Flag = true;
        d->Text = "dirty";
        tree.DeleteNode(n);
    }
}

TEST_F(NodeRecord, RecordOfAnotherTypeOrOfTheRootIsNotHandedOut)
{
    PVirtualNode n = tree.AddChild(nullptr);
    EXPECT_NE(Data(n), nullptr);
    // Asking for a type other than the one set for the tree gives nullptr instead of
    // reinterpreting the memory. The root carries no record, and a null node is accepted and gives
    // nullptr too.
    EXPECT_EQ(tree.GetNodeData<TestRecord>(n), nullptr);
    EXPECT_EQ(Data(tree.RootNode()), nullptr);
    EXPECT_EQ(Data(nullptr), nullptr);
}

TEST_F(NodeRecord, RecordIsDestroyedWithItsNodeAfterOnFreeNode)
{
    // Each way of removing nodes, with the number of records it must free.
    struct Case
    {
        const char* name;
        std::function<void(TVirtualStringTree&, PVirtualNode top)> remove;
        int freed;
    };
    const Case cases[] = {
        {"DeleteNode", [](TVirtualStringTree& t, PVirtualNode top) { t.DeleteNode(top); }, 4},
        {"DeleteChildren", [](TVirtualStringTree& t, PVirtualNode top) { t.DeleteChildren(top); }, 3},
        {"Clear", [](TVirtualStringTree& t, PVirtualNode) { t.Clear(); }, 5},
        {"DeleteNode in a batch",
         [](TVirtualStringTree& t, PVirtualNode top) {
             t.BeginUpdate();
             t.DeleteNode(top);
             EXPECT_EQ(g_destroyed, 4) << "records die at once, not when the batch ends";
             t.EndUpdate();
         },
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case may have left nodes behind, such as the second top-level node after
        // DeleteNode. They go first, with no handler set, and the counter is reset later, so they
        // do not count.
        tree.Clear();
        // The tree is top(a(leaf) leaf) and a second top-level node, five in total. DeleteNode on
        // top frees 4, DeleteChildren frees the 3 below it, Clear frees all 5.
        PVirtualNode top = tree.AddChild(nullptr);
        PVirtualNode a = tree.AddChild(top);
        tree.AddChild(a);
        tree.AddChild(top);
        tree.AddChild(nullptr); // a second top-level node
        int i = 0;
        for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNext(n))
            Data(n)->Value = ++i;
        g_destroyed = 0;
        int freedEvents = 0;
        tree.OnFreeNode = [&](TVirtualStringTree* t, PVirtualNode n) {
            ++freedEvents;
            EXPECT_GT(t->GetNodeData<CountedRecord>(n)->Value, 0) << "record still alive in OnFreeNode";
            // At the k-th event k - 1 records are gone: event and destruction alternate node by
            // node, giving 0, 1, 2, 3 for four nodes, rather than the events all coming first.
            EXPECT_EQ(g_destroyed, freedEvents - 1);
        };
        c.remove(tree, top);
        EXPECT_EQ(freedEvents, c.freed);
        EXPECT_EQ(g_destroyed, c.freed);
        EXPECT_EQ(tree.TotalCount(), 5 - c.freed);
        // The handler refers to locals of this loop pass, so it must be gone before the next pass
        // calls Clear.
        tree.OnFreeNode = nullptr;
    }
}

TEST_F(NodeRecord, TreeDestructionFreesRecordsWithoutEvents)
{
    int events = 0;
    {
        TVirtualStringTree local;
        local.SetNodeDataType<CountedRecord>();
        local.OnFreeNode = [&](TVirtualStringTree*, PVirtualNode) { ++events; };
        local.AddChild(local.AddChild(nullptr));
        g_destroyed = 0;
    }
    EXPECT_EQ(g_destroyed, 2);
    EXPECT_EQ(events, 0);
}

// ---------------------------------------------------------------- structure and traversal

class TreeWalk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PrepareTree(tree);
        Build(tree, "a(b(c d) e) f(g) h");
    }
    PVirtualNode N(const char* name) { return Find(tree, name); }
    TVirtualStringTree tree;
};

TEST_F(TreeWalk, PreOrderBothWays)
{
    EXPECT_EQ(Walk(tree, tree.GetFirst(), [&](PVirtualNode n) { return tree.GetNext(n); }), "a b c d e f g h");
    EXPECT_EQ(Walk(tree, tree.GetLast(), [&](PVirtualNode n) { return tree.GetPrevious(n); }), "h g f e d c b a");
    EXPECT_EQ(tree.TotalCount(), 8);
}

TEST_F(TreeWalk, RelativesAndLevels)
{
    // nullptr stands for the top level in both directions: GetParent gives it for a top-level
    // node, and the child functions take it as the parent of a, f and h.
    EXPECT_EQ(tree.GetParent(N("a")), nullptr);
    EXPECT_EQ(tree.GetParent(N("c")), N("b"));
    EXPECT_EQ(tree.GetFirstChild(N("b")), N("c"));
    EXPECT_EQ(tree.GetLastChild(N("a")), N("e"));
    EXPECT_EQ(tree.GetFirstChild(nullptr), N("a"));
    EXPECT_EQ(tree.GetLastChild(nullptr), N("h"));
    EXPECT_EQ(tree.GetNextSibling(N("b")), N("e"));
    EXPECT_EQ(tree.GetNextSibling(N("e")), nullptr);
    EXPECT_EQ(tree.GetPreviousSibling(N("f")), N("a"));
    EXPECT_EQ(tree.GetPreviousSibling(N("a")), nullptr);
    EXPECT_EQ(tree.ChildCount(nullptr), 3);
    EXPECT_EQ(tree.ChildCount(N("b")), 2);
    EXPECT_EQ(tree.GetNodeLevel(N("a")), 0);
    EXPECT_EQ(tree.GetNodeLevel(N("d")), 2);
}

TEST_F(TreeWalk, NextVisibleSkipsHiddenAndCollapsed)
{
    auto visibleWalk = [&] {
        return Walk(tree, tree.GetFirstVisible(), [&](PVirtualNode n) { return tree.GetNextVisible(n); });
    };
    EXPECT_EQ(visibleWalk(), "a f h");
    tree.FullExpand();
    EXPECT_EQ(visibleWalk(), "a b c d e f g h");
    tree.SetVisible(N("b"), false);
    tree.SetVisible(N("g"), false);
    EXPECT_EQ(visibleWalk(), "a e f h");
    tree.SetExpanded(N("a"), false);
    EXPECT_EQ(visibleWalk(), "a f h");
    // From inside a collapsed or hidden branch the walk goes on after that branch.
    EXPECT_EQ(tree.GetNextVisible(N("c")), N("f"));
    // With a open and b still hidden, the walk from c leaves the branch of b and lands on e; with
    // a collapsed it had to leave a as well and gave f.
    tree.SetExpanded(N("a"), true);
    EXPECT_EQ(tree.GetNextVisible(N("c")), N("e"));
    tree.SetVisible(N("a"), false);
    EXPECT_EQ(visibleWalk(), "f h");
    EXPECT_FALSE(tree.FullyVisible(N("e")));
    EXPECT_TRUE(tree.FullyVisible(N("h")));
}

TEST_F(TreeWalk, IterateSubtreeCoversNodeAndDescendantsAndStopsOnAbort)
{
    QStringList seen;
    tree.IterateSubtree(N("a"), [&](TVirtualStringTree* t, PVirtualNode n, bool&) { seen << NameOf(*t, n); });
    EXPECT_EQ(seen.join(' '), "a b c d e");
    seen.clear();
    // A null node means the whole tree. The flag takes effect after the callback returns, so e is
    // still recorded and f is not reached.
    tree.IterateSubtree(nullptr, [&](TVirtualStringTree* t, PVirtualNode n, bool& abort) {
        seen << NameOf(*t, n);
        abort = NameOf(*t, n) == "e";
    });
    EXPECT_EQ(seen.join(' '), "a b c d e");
}

TEST_F(TreeWalk, InsertMoveAndDeleteKeepSiblingOrder)
{
    Rec(tree, tree.InsertNode(N("e"), amInsertBefore))->Name = "x";
    Rec(tree, tree.InsertNode(N("h"), amInsertAfter))->Name = "y";
    Rec(tree, tree.InsertNode(N("g"), amAddChildFirst))->Name = "z";
    Rec(tree, tree.AddChild(N("a"), 0))->Name = "w";
    EXPECT_EQ(DumpRows(tree), "a(w b(c d) x e) f(g(z)) h y");
    // A moved node takes its subtree along, so b arrives behind h with c and d. The moves build on
    // each other: y has to be below a before the last call can try to put a under its own child.
    tree.MoveTo(N("b"), N("h"), amInsertAfter);
    tree.MoveTo(N("y"), N("a"), amAddChildFirst);
    tree.MoveTo(N("a"), N("y"), amAddChildLast); // below itself: refused
    EXPECT_EQ(DumpRows(tree), "a(y w x e) f(g(z)) h b(c d)");
    tree.DeleteNode(N("x"));
    tree.DeleteChildren(N("g"));
    EXPECT_FALSE(tree.HasChildren(N("g")));
    EXPECT_EQ(DumpRows(tree), "a(y w e) f(g) h b(c d)");
    // Index has to equal the node's position in its parent's Children after inserts, moves and
    // deletes alike. Top-level nodes are held to this too: their Parent field is set even though
    // GetParent gives nullptr for them.
    for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNext(n))
        EXPECT_EQ(n->Parent->Children[n->Index], n) << NameOf(tree, n).toStdString();
}

// ---------------------------------------------------------------- lazy expansion

TEST(LazyExpansion, ChildrenAreMadeOnlyOnFirstExpansion)
{
    TVirtualStringTree tree;
    PrepareTree(tree);
    int inits = 0;
    tree.OnInitChildren = [&](TVirtualStringTree* t, PVirtualNode n) {
        ++inits;
        AddNamed(*t, n, "c1");
        AddNamed(*t, n, "c2");
    };
    PVirtualNode lazy = AddNamed(tree, nullptr, "lazy");
    // The flag is a promise of children without any being there: HasChildren is true while the
    // child count and the rows are 0, and none of the queries below may run OnInitChildren.
    tree.SetHasChildren(lazy, true);
    EXPECT_TRUE(tree.HasChildren(lazy));
    EXPECT_EQ(tree.ChildCount(lazy), 0);
    EXPECT_TRUE(tree.canFetchMore(tree.IndexOf(lazy)));
    EXPECT_TRUE(tree.hasChildren(tree.IndexOf(lazy)));
    EXPECT_EQ(tree.rowCount(tree.IndexOf(lazy)), 0);
    EXPECT_EQ(inits, 0);

    ASSERT_TRUE(tree.SetExpanded(lazy, true));
    EXPECT_EQ(inits, 1);
    EXPECT_EQ(tree.ChildCount(lazy), 2);
    EXPECT_FALSE(tree.canFetchMore(tree.IndexOf(lazy)));
    // Once made, the children stay through a collapse and a further expansion, and fetchMore finds
    // nothing left to do, so the count of runs stays 1.
    tree.SetExpanded(lazy, false);
    tree.SetExpanded(lazy, true);
    tree.fetchMore(tree.IndexOf(lazy));
    EXPECT_EQ(inits, 1);
    EXPECT_EQ(DumpRows(tree), "lazy(c1 c2)");
}

TEST(LazyExpansion, FetchMoreInitialisesWithoutExpanding)
{
    TVirtualStringTree tree;
    PrepareTree(tree);
    tree.OnInitChildren = [](TVirtualStringTree* t, PVirtualNode n) { AddNamed(*t, n, "kid"); };
    PVirtualNode lazy = AddNamed(tree, nullptr, "lazy");
    tree.SetHasChildren(lazy, true);
    tree.fetchMore(tree.IndexOf(lazy));
    EXPECT_EQ(tree.ChildCount(lazy), 1);
    EXPECT_FALSE(tree.Expanded(lazy));
}

TEST(LazyExpansion, RefusedOrEmptyExpansionLeavesNodeCollapsed)
{
    TVirtualStringTree tree;
    PrepareTree(tree);
    int inits = 0;
    bool allow = false;
    tree.OnExpanding = [&](TVirtualStringTree*, PVirtualNode, bool& allowed) { allowed = allow; };
    tree.OnInitChildren = [&](TVirtualStringTree*, PVirtualNode) { ++inits; };
    PVirtualNode lazy = AddNamed(tree, nullptr, "lazy");
    tree.SetHasChildren(lazy, true);
    EXPECT_FALSE(tree.SetExpanded(lazy, true));
    EXPECT_EQ(inits, 0) << "refused before the children are made";
    allow = true;
    // OnInitChildren runs this time but adds nothing. The expansion fails, and the promise made by
    // SetHasChildren is withdrawn, so HasChildren turns false.
    EXPECT_FALSE(tree.SetExpanded(lazy, true)) << "no children were added";
    EXPECT_EQ(inits, 1);
    EXPECT_FALSE(tree.Expanded(lazy));
    EXPECT_FALSE(tree.HasChildren(lazy));
}

TEST(LazyExpansion, PlaceholderReplacedInOnExpanded)
{
    TVirtualStringTree tree;
    PrepareTree(tree);
    PVirtualNode seq = AddNamed(tree, nullptr, "seq");
    AddNamed(tree, seq, "loading");
    int fills = 0;
    tree.OnExpanded = [&](TVirtualStringTree* t, PVirtualNode n) {
        PVirtualNode first = t->GetFirstChild(n);
        if (NameOf(*t, first) != "loading")
            return;
        ++fills;
        // The placeholder goes last, after m2 and m3 are in, so the node is not left without
        // children while it is expanded. From then on the first child is m2, and a later expansion
        // returns early above.
        t->BeginUpdate();
        AddNamed(*t, n, "m2");
        AddNamed(*t, n, "m3");
        t->EndUpdate();
        t->DeleteNode(first);
    };
    tree.SetExpanded(seq, true);
    tree.SetExpanded(seq, false);
    tree.SetExpanded(seq, true);
    EXPECT_EQ(fills, 1);
    EXPECT_EQ(DumpRows(tree), "seq(m2 m3)");
}

TEST(LazyExpansion, ResetNodeMakesItLazyAgain)
{
    TVirtualStringTree tree;
    PrepareTree(tree);
    int inits = 0;
    tree.OnInitChildren = [&](TVirtualStringTree* t, PVirtualNode n) {
        ++inits;
        AddNamed(*t, n, "kid");
    };
    PVirtualNode lazy = AddNamed(tree, nullptr, "lazy");
    tree.SetHasChildren(lazy, true);
    tree.SetExpanded(lazy, true);
    // Resetting removes the children, collapses the node and restores the promise of children, so
    // the next expansion runs OnInitChildren a second time.
    tree.ResetNode(lazy);
    EXPECT_FALSE(tree.Expanded(lazy));
    EXPECT_EQ(tree.ChildCount(lazy), 0);
    EXPECT_TRUE(tree.HasChildren(lazy));
    tree.SetExpanded(lazy, true);
    EXPECT_EQ(inits, 2);
}

// ---------------------------------------------------------------- visibility

TEST(Visibility, HiddenNodesHaveNoRowsAndComeBackInOrder)
{
    // Nodes to hide, the rows left, then nodes to show again, the rows after.
    struct Case
    {
        QStringList hide;
        const char* rowsHidden;
        QStringList show;
        const char* rowsShown;
    };
    // The second case shows e before a and still gets the original order, since a node returns to
    // its place among its siblings and not to the end. The third shows only c again, so b and d
    // stay away.
    const Case cases[] = {
        {{"b"}, "a c d e(x y)", {"b"}, "a b c d e(x y)"},
        {{"a", "e"}, "b c d", {"e", "a"}, "a b c d e(x y)"},
        {{"b", "c", "d"}, "a e(x y)", {"c"}, "a c e(x y)"},
        {{"a", "b", "c", "d", "e"}, "", {"d", "b"}, "b d"},
        {{"x"}, "a b c d e(y)", {"x"}, "a b c d e(x y)"},
    };
    // Both paths have to agree: rows laid out for the first time after hiding, and rows that exist
    // already and are changed by it.
    for (bool rowsSeenFirst : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.rowsHidden) + (rowsSeenFirst ? " (rows laid out before)" : ""));
            TVirtualStringTree tree;
            PrepareTree(tree);
            Build(tree, "a b c d e(x y)");
            if (rowsSeenFirst)
                DumpRows(tree);
            for (const QString& n : c.hide)
                tree.SetVisible(Find(tree, n), false);
            EXPECT_EQ(DumpRows(tree), c.rowsHidden);
            for (const QString& n : c.show)
                tree.SetVisible(Find(tree, n), true);
            EXPECT_EQ(DumpRows(tree), c.rowsShown);
            EXPECT_EQ(tree.TotalCount(), 7) << "hiding keeps the nodes";
        }
    }
}

TEST(Visibility, HiddenNodeAndItsDescendantsHaveNoIndex)
{
    TVirtualStringTree tree;
    PrepareTree(tree);
    Build(tree, "a(b(c)) d");
    PVirtualNode b = Find(tree, "b");
    PVirtualNode c = Find(tree, "c");
    EXPECT_EQ(tree.NodeFromIndex(tree.IndexOf(c)), c);
    EXPECT_EQ(tree.IndexOf(c).parent(), tree.IndexOf(b));
    // Only b is hidden. c keeps its own state, but without a row for its parent it has no index
    // either, and a is left with neither rows nor children as far as a view can tell.
    tree.SetVisible(b, false);
    EXPECT_FALSE(tree.IndexOf(b).isValid());
    EXPECT_FALSE(tree.IndexOf(c).isValid());
    EXPECT_EQ(tree.rowCount(tree.IndexOf(Find(tree, "a"))), 0);
    EXPECT_FALSE(tree.hasChildren(tree.IndexOf(Find(tree, "a"))));
}

TEST(Visibility, OnInitNodeDecidesBeforeRowsAreLaidOut)
{
    TVirtualStringTree tree;
    PrepareTree(tree);
    int inits = 0;
    // The handler decides by name, so it has to run after Build has filled the record and before
    // rows are laid out.
    tree.OnInitNode = [&](TVirtualStringTree* t, PVirtualNode n) {
        ++inits;
        if (NameOf(*t, n).startsWith("old"))
            t->SetVisible(n, false);
    };
    tree.BeginUpdate();
    Build(tree, "cur(new1 old1 new2 old2)");
    tree.EndUpdate();
    EXPECT_EQ(DumpRows(tree), "cur(new1 new2)");
    EXPECT_EQ(inits, 5);
    DumpRows(tree);
    EXPECT_EQ(inits, 5) << "once per node";
    // Initialise again after the record changed.
    PVirtualNode old1 = Find(tree, "old1");
    Rec(tree, old1)->Name = "renewed";
    // old1 is made visible first, so its absence from the final dump comes from ReinitNode running
    // the handler again, which now sees a name starting with "old".
    tree.SetVisible(old1, true);
    Rec(tree, old1)->Name = "old again";
    tree.ReinitNode(old1, false);
    EXPECT_EQ(DumpRows(tree), "cur(new1 new2)");
}

// ---------------------------------------------------------------- sorting

namespace {

// Looking at the first letter alone makes b1 and b2 equal, which is what lets the tests see
// whether a sort is stable.
void CompareByName(TVirtualStringTree* t, PVirtualNode a, PVirtualNode b, TColumnIndex, int& result)
{
    result = QString::compare(NameOf(*t, a).left(1), NameOf(*t, b).left(1));
}

} // namespace

TEST(Sorting, SortsThroughCompareEventStablyInBothDirections)
{
    struct Case
    {
        TSortDirection direction;
        bool recursive;
        const char* rows;
    };
    // Names compare by their first letter only, so b1/b2 are equal and keep their order.
    const Case cases[] = {
        {sdAscending, true, "a b1(x y z) b2 c(p q)"},
        {sdDescending, true, "c(q p) b1(z y x) b2 a"},
        {sdAscending, false, "a b1(z x y) b2 c(q p)"},
    };
    for (const Case& c : cases) {
        TVirtualStringTree tree;
        PrepareTree(tree);
        Build(tree, "c(q p) b1(z x y) a b2");
        tree.OnCompareNodes = CompareByName;
        // Descending is not the ascending result read backwards: b1 stays in front of b2 because
        // equal names keep their order. Without recursion the top level is sorted while b1(z x y)
        // and c(q p) keep their children as built.
        tree.Sort(nullptr, 0, c.direction, c.recursive);
        EXPECT_EQ(DumpRows(tree), c.rows);
    }
}

// Sorting by the nodes' keys gives the order the comparison gives; a node
// without a key (a name starting with '_') sorts the children by comparison.
TEST(Sorting, KeysGiveTheComparisonsOrder)
{
    struct Case
    {
        const char* shape;
        TSortDirection direction;
        bool keyed; // every child of every node has a key
    };
    const Case cases[] = {
        {"c(q p) b1(z x y) a b2", sdAscending, true},
        {"c(q p) b1(z x y) a b2", sdDescending, true},
        {"a b c d", sdAscending, true},                  // in order already
        {"d c b a", sdDescending, true},                 // in order already
        {"b3 a b1 c a2 b2 a3", sdAscending, true},       // equal keys keep their order
        {"b3 a b1 c a2 b2 a3", sdDescending, true},
        {"c b _x a", sdAscending, false},                // one child without a key
        {"c(_q p) b a", sdAscending, false},
        {"z", sdAscending, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        auto sorted = [&](bool withKeys, int* compares, int* keys) {
            TVirtualStringTree tree;
            PrepareTree(tree);
            Build(tree, QString::fromLatin1(c.shape));
            tree.OnCompareNodes = [compares](TVirtualStringTree* t, PVirtualNode a, PVirtualNode b, TColumnIndex col,
                                             int& result) {
                ++*compares;
                CompareByName(t, a, b, col, result);
            };
            if (withKeys)
                tree.OnGetSortKey = [keys](TVirtualStringTree* t, PVirtualNode n, TColumnIndex, qint64& key) {
                    ++*keys;
                    const QString name = NameOf(*t, n);
                    if (name.startsWith(QLatin1Char('_')))
                        return false;
                    // The key has to order nodes as CompareByName does. Both use the first
                    // character, so a gives 97, b gives 98, and b1 and b2 share a key.
                    key = name.at(0).unicode();
                    return true;
                };
            tree.Sort(nullptr, 0, c.direction, true);
            return DumpRows(tree);
        };
        int plainCompares = 0, compares = 0, keys = 0, unused = 0;
        const QString plain = sorted(false, &plainCompares, &unused);
        EXPECT_EQ(sorted(true, &compares, &keys), plain);
        // With a key for each child the comparison handler must not run at all; one child without
        // a key sends its whole sibling group back to it. A single node such as z needs no
        // comparison either way.
        if (c.keyed) {
            EXPECT_EQ(compares, 0) << "sorted by the keys";
        } else {
            EXPECT_GT(compares, 0) << "sorted by comparison";
        }
    }
}

TEST(Sorting, InconsistentCompareDoesNotBreakTheTree)
{
    TVirtualStringTree tree;
    PrepareTree(tree);
    for (int i = 0; i < 200; ++i)
        AddNamed(tree, nullptr, QString::number(i));
    int calls = 0;
    tree.OnCompareNodes = [&](TVirtualStringTree*, PVirtualNode, PVirtualNode, TColumnIndex, int& result) {
        // The answers run 0, 1, -1 and round again whatever the nodes are, so they may contradict
        // each other from one call to the next.
        result = (++calls % 3) - 1; // no order at all
    };
    tree.Sort(nullptr, 0, sdAscending, false);
    EXPECT_EQ(tree.ChildCount(nullptr), 200);
    EXPECT_EQ(tree.rowCount(), 200);
    // The order is not checked, as none is right. What must hold is that the 200 nodes are still
    // there and their Index values run from 0 without a gap.
    int index = 0;
    for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNextSibling(n))
        EXPECT_EQ(static_cast<int>(n->Index), index++);
}

TEST(Sorting, AutoSortOnAddOnExpandAndAtBatchEnd)
{
    TVirtualStringTree tree;
    PrepareTree(tree);
    tree.OnCompareNodes = CompareByName;
    tree.SetAutoSort(true);
    Build(tree, "c a b");
    EXPECT_EQ(DumpRows(tree), "c a b") << "sorted once the records are filled";
    // The sort was queued rather than done during Build, when a new node has no name to compare
    // yet; processing events runs it.
    QCoreApplication::processEvents();
    EXPECT_EQ(DumpRows(tree), "a b c");

    tree.BeginUpdate();
    PVirtualNode a = Find(tree, "a");
    Build(tree, "z y", a);
    // The node chain is walked here instead of dumping rows, because the batch is still open. The
    // sort comes with EndUpdate, with no events processed in between.
    EXPECT_EQ(Walk(tree, tree.GetFirstChild(a), [&](PVirtualNode n) { return tree.GetNextSibling(n); }), "z y");
    tree.EndUpdate();
    EXPECT_EQ(DumpRows(tree), "a(y z) b c");

    tree.SetAutoSort(false);
    Build(tree, "k j", Find(tree, "b"));
    EXPECT_EQ(DumpRows(tree), "a(y z) b(k j) c");
    tree.SetAutoSort(true);
    // k and j were added with auto sort off and stayed as added. Expanding b with it on again puts
    // them in order without waiting for events.
    tree.SetExpanded(Find(tree, "b"), true);
    EXPECT_EQ(DumpRows(tree), "a(y z) b(j k) c");
}

// Sorting what a long batch has added so far, step by step, ends in the order that
// one sort at the batch's end gives, with one layout change for the batch.
TEST(Sorting, ChildrenSortedDuringABatchEndAsSortedAtItsEnd)
{
    struct Step
    {
        const char* parent; // "" for the top level
        const char* shape;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        const char* rows;
        bool nested = false; // each step a batch of its own inside the outer one
    };
    // Names compare by their first letter: b1, b2, b3 are equal and keep their order of adding.
    const Case cases[] = {
        {"one parent per step", {{"", "c b1 a"}, {"a", "z y"}, {"c", "q p"}}, "a(y z) b1 c(p q)"},
        {"equal names added after the early sort", {{"", "b2 c"}, {"", "b1 a"}, {"", "b3"}}, "a b2 b1 b3 c"},
        {"a parent sorted early gets more children", {{"", "m"}, {"m", "k1 j"}, {"m", "k2 i"}}, "m(i j k1 k2)"},
        {"a nested batch", {{"", "d b1"}, {"b1", "y x"}, {"d", "b2 a"}}, "b1(x y) d(a b2)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString reference;
        for (const bool early : {false, true}) {
            TVirtualStringTree tree;
            PrepareTree(tree);
            tree.OnCompareNodes = CompareByName;
            tree.SetAutoSort(true);
            QSignalSpy layouts(&tree, &QAbstractItemModel::layoutChanged);
            tree.BeginUpdate();
            for (const Step& s : c.steps) {
                if (c.nested)
                    tree.BeginUpdate();
                const QString parent = QString::fromLatin1(s.parent);
                Build(tree, QString::fromLatin1(s.shape), parent.isEmpty() ? nullptr : Find(tree, parent));
                // Equal names are the hard case. With the steps b2 c, then b1 a, then b3, the
                // early run goes b2 c, a b2 b1 c, a b2 b1 b3 c: a late b3 is appended behind its
                // equals, so it ends where one final sort would put it.
                if (early)
                    tree.SortAddedChildren();
                if (c.nested)
                    tree.EndUpdate();
            }
            tree.EndUpdate();
            QCoreApplication::processEvents();
            const QString rows = DumpRows(tree);
            EXPECT_EQ(rows, QString::fromLatin1(c.rows)) << (early ? "sorted step by step" : "sorted at the end");
            EXPECT_EQ(layouts.count(), 1);
            if (!early)
                reference = rows;
            else
                EXPECT_EQ(rows, reference);
        }
    }

    // Outside a batch it leaves the sort to the queued one.
    TVirtualStringTree tree;
    PrepareTree(tree);
    tree.OnCompareNodes = CompareByName;
    tree.SetAutoSort(true);
    Build(tree, "c a b");
    tree.SortAddedChildren();
    EXPECT_EQ(DumpRows(tree), "c a b");
    QCoreApplication::processEvents();
    EXPECT_EQ(DumpRows(tree), "a b c");
}

// ---------------------------------------------------------------- focus and selection

TEST(FocusAndSelection, FlagsEventsAndCleanupOnDelete)
{
    TVirtualStringTree tree;
    PrepareTree(tree);
    Build(tree, "a b c d");
    QStringList changes;
    QStringList focus;
    tree.OnChange = [&](TVirtualStringTree* t, PVirtualNode n) { changes << (n ? NameOf(*t, n) : "-"); };
    tree.OnFocusChanged = [&](TVirtualStringTree* t, PVirtualNode n, TColumnIndex) {
        focus << (n ? NameOf(*t, n) : "-");
    };
    tree.SetMultiSelect(true); // two selected nodes
    tree.SetSelected(Find(tree, "c"), true);
    tree.SetSelected(Find(tree, "b"), true);
    tree.SetSelected(Find(tree, "b"), true); // no change, no event
    EXPECT_EQ(tree.GetFirstSelected(), Find(tree, "b"));
    EXPECT_EQ(tree.SelectedCount(), 2);
    tree.SetFocusedNode(Find(tree, "c"));
    EXPECT_TRUE(Find(tree, "c")->Has(vsFocused));
    // Deleting c clears its focus and selection without events: neither list below gains an entry
    // for it. The "-" in changes comes from ClearSelection, which passes a null node.
    tree.DeleteNode(Find(tree, "c"));
    EXPECT_EQ(tree.FocusedNode(), nullptr);
    EXPECT_EQ(tree.SelectedCount(), 1);
    tree.ClearSelection();
    EXPECT_EQ(tree.GetFirstSelected(), nullptr);
    EXPECT_EQ(changes.join(' '), "c b -");
    EXPECT_EQ(focus.join(' '), "c");
}

TEST(FocusAndSelection, ScrollIntoViewExpandsAncestorsAndAsksTheView)
{
    TVirtualStringTree tree;
    PrepareTree(tree);
    Build(tree, "a(b(c))");
    QSignalSpy spy(&tree, &TVirtualStringTree::ScrollIntoViewRequested);
    // The nodes start collapsed, so c can be shown only after a and b are expanded. The scrolling
    // itself is left to a view through the signal, whose second argument carries the flag passed
    // here.
    tree.ScrollIntoView(Find(tree, "c"), true);
    EXPECT_TRUE(tree.Expanded(Find(tree, "a")));
    EXPECT_TRUE(tree.Expanded(Find(tree, "b")));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(1).toBool(), true);
    EXPECT_TRUE(tree.FullyVisible(Find(tree, "c")));
}
