/*
 * Checks how TVirtualStringTree behaves as a Qt item model: which signals it sends, what its
 * indexes map to and what its roles return. A tree is built, often from a shape string such as
 * "a(b c) d", then changed through node calls, and signal spies, persistent indexes and dumped
 * rows are compared with the expected state. Outside a batch a change of visible nodes is reported
 * at once as inserted or removed rows. Between BeginUpdate and the outermost EndUpdate such
 * changes are gathered into one layout change.
 */
#include "treehelpers.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QSignalSpy>

namespace {

QIcon ColourIcon(Qt::GlobalColor c)
{
    QPixmap p(16, 16);
    p.fill(c);
    return QIcon(p);
}

} // namespace

TEST(ItemModel, RowsSignalsAreExactOutsideBatches)
{
    TVirtualStringTree tree;
    PrepareTree(tree);
    Build(tree, "a(b c) d");
    DumpRows(tree); // rows known to a client from here on
    QSignalSpy inserted(&tree, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&tree, &QAbstractItemModel::rowsRemoved);
    PVirtualNode a = Find(tree, "a");

    // b is row 0 below a. The row signals carry parent, first row and last row, in that order,
    // which is what the at() calls read.
    tree.SetVisible(Find(tree, "b"), false);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(0).value<QModelIndex>(), tree.IndexOf(a));
    EXPECT_EQ(removed.at(0).at(1).toInt(), 0);

    // x becomes the third child of a, after b and c, yet its row is 1: rows count visible
    // siblings, and b has no row at this moment.
    PVirtualNode x = tree.InsertNode(Find(tree, "c"), amInsertAfter);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 1) << "after c, which is row 0 while b is hidden";
    Rec(tree, x)->Name = "x";

    tree.SetVisible(Find(tree, "b"), true);
    ASSERT_EQ(inserted.count(), 2);
    EXPECT_EQ(inserted.at(1).at(1).toInt(), 0);

    // d is a top-level node, so the parent in the signal is the invalid index; it was row 1, right
    // behind a.
    tree.DeleteNode(Find(tree, "d"));
    ASSERT_EQ(removed.count(), 2);
    EXPECT_EQ(removed.at(1).at(0).value<QModelIndex>(), QModelIndex());
    EXPECT_EQ(removed.at(1).at(1).toInt(), 1);
    EXPECT_EQ(DumpRows(tree), "a(b c x)");

    // Changes below a hidden node are not rows of anybody.
    tree.SetVisible(a, false);
    inserted.clear();
    AddNamed(tree, Find(tree, "b"), "deep");
    EXPECT_EQ(inserted.count(), 0);
    tree.SetVisible(a, true);
    EXPECT_EQ(DumpRows(tree), "a(b(deep) c x)");
}

TEST(ItemModel, BatchSendsOneLayoutChangeAndKeepsPersistentIndexes)
{
    TVirtualStringTree tree;
    PrepareTree(tree);
    Build(tree, "a(b c) d e");
    QPersistentModelIndex pc(tree.IndexOf(Find(tree, "c")));
    QPersistentModelIndex pd(tree.IndexOf(Find(tree, "d")));
    QPersistentModelIndex pe(tree.IndexOf(Find(tree, "e")));
    QSignalSpy inserted(&tree, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&tree, &QAbstractItemModel::rowsRemoved);
    QSignalSpy aboutToChange(&tree, &QAbstractItemModel::layoutAboutToBeChanged);
    QSignalSpy changed(&tree, &QAbstractItemModel::layoutChanged);

    tree.BeginUpdate();
    // Nesting is counted: the inner EndUpdate must stay silent, and the outer one sends the
    // signals.
    tree.BeginUpdate();
    Build(tree, "new1 new2", Find(tree, "a"));
    Rec(tree, tree.InsertNode(Find(tree, "a"), amInsertBefore))->Name = "z";
    tree.SetVisible(Find(tree, "b"), false);
    tree.DeleteNode(Find(tree, "d"));
    tree.EndUpdate();
    EXPECT_EQ(changed.count(), 0) << "inner EndUpdate";
    tree.EndUpdate();

    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(aboutToChange.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(DumpRows(tree), "z a(c new1 new2) e");
    EXPECT_EQ(tree.NodeFromIndex(pc), Find(tree, "c"));
    EXPECT_EQ(pc.row(), 0);
    // e is at row 2 before and after: z in front moves it down by one, and the deletion of d moves
    // it up again.
    EXPECT_EQ(pe.row(), 2);
    EXPECT_FALSE(pd.isValid()) << "deleted node";
}

TEST(ItemModel, RolesComeFromTheEvents)
{
    TVirtualStringTree tree;
    PrepareTree(tree);
    tree.SetHeaderColumns({"Name", "Kind"});
    tree.SetImages({ColourIcon(Qt::red), ColourIcon(Qt::green), ColourIcon(Qt::blue)});
    tree.OnGetText = [](TVirtualStringTree* t, PVirtualNode n, TColumnIndex col, TVSTTextType, QString& text) {
        text = col == 0 ? NameOf(*t, n) : QStringLiteral("kind");
    };
    tree.OnGetImageIndex = [](TVirtualStringTree* t, PVirtualNode n, TVTImageKind kind, TColumnIndex, bool&,
                              int& index) {
        if (kind == ikNormal)
            index = Rec(*t, n)->Id;
        else if (kind == ikState)
            index = 2;
    };
    tree.OnPaintText = [](TVirtualStringTree* t, TVTCanvas& canvas, PVirtualNode n, TColumnIndex, TVSTTextType) {
        if (NameOf(*t, n) == "red") {
            canvas.FontColor = Qt::red;
            canvas.Font.setBold(true);
        }
    };
    tree.OnGetHint = [](TVirtualStringTree* t, PVirtualNode n, TColumnIndex, QString& hint) {
        hint = "hint of " + NameOf(*t, n);
    };
    PVirtualNode plain = AddNamed(tree, nullptr, "plain");
    PVirtualNode red = AddNamed(tree, nullptr, "red");
    Rec(tree, red)->Id = 1;
    Rec(tree, plain)->Id = 7; // outside the image list

    const QModelIndex ip = tree.IndexOf(plain);
    const QModelIndex ir = tree.IndexOf(red);
    EXPECT_EQ(tree.columnCount(), 2);
    EXPECT_EQ(tree.headerData(1, Qt::Horizontal).toString(), "Kind");
    EXPECT_EQ(ir.data().toString(), "red");
    EXPECT_EQ(ir.siblingAtColumn(1).data().toString(), "kind");
    // Id 7 has no counterpart in a list of three images, so the role yields an invalid value
    // rather than an icon.
    EXPECT_FALSE(ip.data(Qt::DecorationRole).isValid());
    EXPECT_EQ(ir.data(Qt::DecorationRole).value<QIcon>().pixmap(16, 16).toImage().pixelColor(4, 4), QColor(Qt::green));
    EXPECT_TRUE(ir.data(TVirtualStringTree::StateImageRole).isValid());
    // The handler would answer 2 for column 1 as well, so it is the model that limits the state
    // image to the first column.
    EXPECT_FALSE(ir.siblingAtColumn(1).data(TVirtualStringTree::StateImageRole).isValid());
    EXPECT_EQ(ir.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
    EXPECT_TRUE(ir.data(Qt::FontRole).value<QFont>().bold());
    // The paint handler leaves the canvas alone for this node, and an untouched font colour gives
    // no foreground value, so a view can use its own palette.
    EXPECT_FALSE(ip.data(Qt::ForegroundRole).isValid());
    EXPECT_EQ(ip.data(Qt::ToolTipRole).toString(), "hint of plain");
    EXPECT_EQ(tree.NodeFromIndex(ir.siblingAtColumn(1)), red);
}

TEST(ItemModel, ModelTesterOverAddsHidesDeletesAndLazyFetches)
{
    TVirtualStringTree tree;
    PrepareTree(tree);
    tree.SetHeaderColumns({"Name", "Other"});
    tree.OnInitChildren = [](TVirtualStringTree* t, PVirtualNode n) {
        for (int i = 0; i < 3; ++i)
            AddNamed(*t, n, NameOf(*t, n) + "." + QString::number(i));
    };
    // The negated result turns the order round, so the ascending sort below really moves rows: a f
    // g i becomes i g f a.
    tree.OnCompareNodes = [](TVirtualStringTree* t, PVirtualNode a, PVirtualNode b, TColumnIndex, int& r) {
        r = -QString::compare(NameOf(*t, a), NameOf(*t, b));
    };
    Build(tree, "a(b c(d e)) f g");
    tree.SetHasChildren(Find(tree, "g"), true);
    tree.SetHasChildren(Find(tree, "f"), true);
    tree.fetchMore(QModelIndex());
    // The tester listens to the model's signals and rechecks its consistency on them; in Fatal
    // mode a violation aborts the program. The steps below therefore need no expectations of their
    // own.
    QAbstractItemModelTester tester(&tree, QAbstractItemModelTester::FailureReportingMode::Fatal);

    PVirtualNode a = Find(tree, "a");
    AddNamed(tree, a, "h");
    AddNamed(tree, nullptr, "i");
    tree.SetVisible(Find(tree, "c"), false);
    AddNamed(tree, Find(tree, "c"), "under-hidden");
    tree.SetVisible(Find(tree, "c"), true);
    tree.SetVisible(a, false);
    tree.SetVisible(a, true);
    tree.SetExpanded(Find(tree, "g"), true);
    tree.fetchMore(tree.IndexOf(Find(tree, "f")));
    tree.DeleteNode(Find(tree, "d"));
    tree.DeleteChildren(Find(tree, "g"));
    tree.Sort(nullptr, 0, sdAscending, true);
    tree.MoveTo(Find(tree, "i"), a, amAddChildFirst);
    tree.BeginUpdate();
    AddNamed(tree, Find(tree, "b"), "batched");
    tree.DeleteNode(Find(tree, "e"));
    tree.SetVisible(Find(tree, "f.1"), false);
    tree.EndUpdate();
    // The tester fetches from inside layoutChanged, where no rows may be inserted: a lazy
    // node made by a layout change must not add children for it.
    tree.OnInitChildren = nullptr;
    tree.SetHasChildren(Find(tree, "h"), true);
    tree.FullExpand();
    tree.FullCollapse();
    tree.Clear();
    Build(tree, "x(y) z");
    SUCCEED();
}

TEST(ItemModel, HundredThousandNodes)
{
    TVirtualStringTree tree;
    tree.SetNodeDataType<TestRecord>();
    tree.OnGetText = [](TVirtualStringTree* t, PVirtualNode n, TColumnIndex, TVSTTextType, QString& text) {
        text = QString::number(Rec(*t, n)->Id);
    };
    constexpr int kLeaves = 100000;
    PVirtualNode big = tree.AddChild(nullptr);
    tree.rowCount(tree.IndexOf(big)); // rows laid out before the adds
    for (int i = 0; i < kLeaves; ++i)
        Rec(tree, tree.AddChild(big))->Id = i;
    ASSERT_EQ(tree.TotalCount(), kLeaves + 1);

    // The sum is 100000 * 99999 / 2 = 4999950000, too large for a 32-bit int, hence the wide type
    // here and the cast before the multiplication. big adds nothing to it, as its Id is 0.
    long long sum = 0;
    int walked = 0;
    for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNext(n), ++walked)
        sum += Rec(tree, n)->Id;
    EXPECT_EQ(walked, kLeaves + 1);
    EXPECT_EQ(sum, static_cast<long long>(kLeaves) * (kLeaves - 1) / 2);

    tree.BeginUpdate();
    // Hidden nodes stay in the sibling chain, so the walk can go on from a node it has just
    // hidden. Odd Ids go, which leaves 50000 rows.
    for (PVirtualNode n = tree.GetFirstChild(big); n; n = tree.GetNextSibling(n))
        if (Rec(tree, n)->Id % 2)
            tree.SetVisible(n, false);
    tree.EndUpdate();

    const QModelIndex parent = tree.IndexOf(big);
    ASSERT_EQ(tree.rowCount(parent), kLeaves / 2);
    // With the odd Ids gone, row r holds Id 2 * r, so row 7 holds 14. The step of 7 samples the
    // range without checking each of the 50000 rows.
    for (int r = 0; r < kLeaves / 2; r += 7) {
        const QModelIndex i = tree.index(r, 0, parent);
        ASSERT_EQ(Rec(tree, tree.NodeFromIndex(i))->Id, 2 * r);
        ASSERT_EQ(i.parent(), parent);
        ASSERT_EQ(tree.IndexOf(tree.NodeFromIndex(i)), i);
    }
    tree.SetExpanded(big, true);
    int visible = 0;
    for (PVirtualNode n = tree.GetFirstVisible(); n; n = tree.GetNextVisible(n))
        ++visible;
    EXPECT_EQ(visible, kLeaves / 2 + 1);
    tree.Clear();
    EXPECT_EQ(tree.TotalCount(), 0);
}

TEST(ItemModel, PersistentIndexesOfADeepChainFollowALayoutChange)
{
    TVirtualStringTree tree;
    PrepareTree(tree);
    // A chain a thousand levels deep, a sibling beside each node.
    std::vector<PVirtualNode> chain;
    PVirtualNode parent = nullptr;
    for (int i = 0; i < 1000; ++i) {
        // n0 goes to the top level, where GetParent gives nullptr, so s0 lands beside it. On each
        // level n is row 0 and s is row 1.
        parent = AddNamed(tree, parent, QStringLiteral("n%1").arg(i));
        AddNamed(tree, tree.GetParent(parent), QStringLiteral("s%1").arg(i));
        chain.push_back(parent);
    }
    std::vector<QPersistentModelIndex> kept;
    for (PVirtualNode n : chain)
        kept.emplace_back(tree.IndexOf(n));
    ASSERT_TRUE(kept.back().isValid());

    // One layout change: a node is put in front of each of the first levels, one level is hidden.
    tree.BeginUpdate();
    for (int i = 0; i < 10; ++i)
        Rec(tree, tree.InsertNode(chain[static_cast<size_t>(i)], amInsertBefore))->Name = QStringLiteral("z%1").arg(i);
    // Hiding n500 takes away the rows of its whole branch, n500 to n999, while s500 beside it is
    // not touched.
    tree.SetVisible(chain[500], false);
    tree.EndUpdate();

    for (size_t i = 0; i < chain.size(); ++i) {
        if (i < 500) {
            EXPECT_EQ(tree.NodeFromIndex(kept[i]), chain[i]) << i;
            // For i below 10 the new z node is row 0 and pushes the chain node to row 1; further
            // down the chain node is still row 0.
            EXPECT_EQ(kept[i].row(), i < 10 ? 1 : 0) << i;
        } else {
            EXPECT_FALSE(kept[i].isValid()) << i << ": at or below the hidden level";
        }
    }
    // The level counts ancestors whether or not they have rows, so the last node keeps level 999
    // although its index is gone.
    EXPECT_EQ(tree.GetNodeLevel(chain.back()), 999);
}
