/*
 * Drives a shown tree view from one side and checks that the other side follows: view calls and
 * input events must reach the tree, and changes made in the tree must appear in the view. Tests
 * usually build named rows, show the window, act, and then compare both sides, with IndexOf
 * turning a node into the view's index. Handlers log events into local lists, which are cleared
 * before a grab when only that paint counts. The last test runs the same changes singly and in
 * batches and compares the resulting rows.
 */
#include "platform/virtualtree/virtualstringtreeview.h"
#include "treehelpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

namespace {

// GoogleTest creates a new fixture object for each test, so nodes, handlers and selection do not
// carry over from one to the next.
class TreeView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.resize(300, 200);
        PrepareTree(tree());
    }
    TVirtualStringTree& tree() { return *view.Tree(); }
    void Show()
    {
        view.show();
        // An ASSERT leaves only the function it stands in, so after a failed wait the calling test
        // still runs on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    TVirtualStringTreeView view;
};

} // namespace

TEST_F(TreeView, ExpandingInTheViewFillsTheLazyNode)
{
    QStringList events;
    tree().OnExpanding = [&](TVirtualStringTree*, PVirtualNode, bool&) { events << "expanding"; };
    // The node promises children before it has any, and this handler supplies them when they are
    // first needed.
    tree().OnInitChildren = [&](TVirtualStringTree* t, PVirtualNode n) {
        events << "init";
        AddNamed(*t, n, "child");
    };
    tree().OnExpanded = [&](TVirtualStringTree*, PVirtualNode) { events << "expanded"; };
    PVirtualNode lazy = AddNamed(tree(), nullptr, "lazy");
    tree().SetHasChildren(lazy, true);
    Show();
    view.expand(tree().IndexOf(lazy));
    EXPECT_TRUE(tree().Expanded(lazy));
    EXPECT_EQ(events.count("init"), 1);
    EXPECT_EQ(events.count("expanded"), 1);
    EXPECT_EQ(tree().ChildCount(lazy), 1);
    EXPECT_EQ(view.model()->rowCount(tree().IndexOf(lazy)), 1);

    view.collapse(tree().IndexOf(lazy));
    EXPECT_FALSE(tree().Expanded(lazy));
    // The second expansion starts from the tree, and the view must follow. The child already
    // exists, so the "init" count stays at 1.
    tree().SetExpanded(lazy, true);
    EXPECT_TRUE(view.isExpanded(tree().IndexOf(lazy)));
    EXPECT_EQ(events.count("init"), 1);
}

TEST_F(TreeView, RefusedExpansionIsUndoneInTheView)
{
    Build(tree(), "a(b)");
    // Clearing allowed vetoes the expansion. The view was asked first, so it has to end up
    // collapsed again along with the tree.
    tree().OnExpanding = [](TVirtualStringTree*, PVirtualNode, bool& allowed) { allowed = false; };
    Show();
    const QModelIndex a = tree().IndexOf(Find(tree(), "a"));
    view.expand(a);
    EXPECT_FALSE(view.isExpanded(a));
    EXPECT_FALSE(tree().Expanded(Find(tree(), "a")));
}

TEST_F(TreeView, PaintingAsksTextAndPaintEvents)
{
    Build(tree(), "a(b) c");
    QStringList asked;
    int before = 0, after = 0, draw = 0;
    tree().OnGetText = [&](TVirtualStringTree* t, PVirtualNode n, TColumnIndex, TVSTTextType, QString& text) {
        text = NameOf(*t, n);
        asked << text;
    };
    tree().OnBeforeItemPaint = [&](TVirtualStringTree*, QPainter* p, PVirtualNode, const QRect&, bool&) {
        EXPECT_NE(p, nullptr);
        ++before;
    };
    tree().OnAfterItemPaint = [&](TVirtualStringTree*, QPainter*, PVirtualNode, const QRect&) { ++after; };
    tree().OnDrawText = [&](TVirtualStringTree*, TVTCanvas& canvas, PVirtualNode, TColumnIndex, const QString&,
                            const QRect&, bool&) {
        EXPECT_NE(canvas.Painter, nullptr);
        ++draw;
    };
    Show();
    // Names asked for before this point are dropped, so the checks on asked concern only the grab.
    // The counters keep running from the first paint, which is why they are compared with a
    // minimum: two rows, a and c, are visible.
    asked.clear();
    view.grab();
    EXPECT_TRUE(asked.contains("a"));
    EXPECT_TRUE(asked.contains("c"));
    EXPECT_FALSE(asked.contains("b")) << "collapsed child is not painted";
    EXPECT_GE(before, 2);
    EXPECT_EQ(before, after);
    EXPECT_GE(draw, 2);
}

TEST_F(TreeView, SelectionFocusAndExpansionFollowBothWays)
{
    Build(tree(), "a(b c) d");
    Show();
    PVirtualNode b = Find(tree(), "b");
    PVirtualNode d = Find(tree(), "d");
    QStringList changes;
    tree().OnChange = [&](TVirtualStringTree* t, PVirtualNode n) { changes << NameOf(*t, n); };

    // b lies under the collapsed a, so scrolling to it has to expand a first.
    tree().ScrollIntoView(b);
    EXPECT_TRUE(view.isExpanded(tree().IndexOf(Find(tree(), "a"))));
    tree().SetSelected(b, true);
    tree().SetFocusedNode(b);
    EXPECT_TRUE(view.selectionModel()->isSelected(tree().IndexOf(b)));
    EXPECT_EQ(view.currentIndex(), tree().IndexOf(b));

    view.setCurrentIndex(tree().IndexOf(d)); // selects and focuses like a click
    EXPECT_EQ(tree().FocusedNode(), d);
    EXPECT_TRUE(tree().Selected(d));
    EXPECT_FALSE(tree().Selected(b));
    // There is one change event for each newly selected node. Focusing b adds none, and neither
    // does b losing its selection when d is chosen.
    EXPECT_EQ(changes.join(' '), "b d");

    // A batch keeps the view's expansion and selection.
    tree().BeginUpdate();
    AddNamed(tree(), nullptr, "e");
    tree().EndUpdate();
    EXPECT_TRUE(view.isExpanded(tree().IndexOf(Find(tree(), "a"))));
    EXPECT_TRUE(view.selectionModel()->isSelected(tree().IndexOf(d)));
}

TEST_F(TreeView, MouseAndKeyEventsReachTheTree)
{
    Build(tree(), "a(b) c");
    QStringList events;
    tree().OnMouseDown = [&](TVirtualStringTree* t, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
        events << "down:" + NameOf(*t, t->GetNodeAt(x, y));
    };
    tree().OnClick = [&](TVirtualStringTree*) { events << "click"; };
    // The handler logs whether a is expanded at the moment of the event. "dbl:0" together with an
    // expanded a afterwards shows that the toggle comes after the handler.
    tree().OnDblClick = [&](TVirtualStringTree* t) { events << "dbl:" + QString::number(t->Expanded(Find(*t, "a"))); };
    tree().OnKeyPress = [&](TVirtualStringTree*, QChar& key) {
        events << "key:" + QString::number(key.unicode());
        key = QChar();
    };
    Show();
    // visualRect is in viewport coordinates, so the mouse events go to the viewport, while the key
    // goes to the view itself.
    const QPoint pa = view.visualRect(tree().IndexOf(Find(tree(), "a"))).center();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pa);
    EXPECT_EQ(tree().FocusedNode(), Find(tree(), "a"));
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, pa);
    EXPECT_TRUE(tree().Expanded(Find(tree(), "a"))) << "double click toggles after the event";
    QTest::keyClick(&view, Qt::Key_Return);
    // The double click adds entries of its own, so only the first two, from the single click, are
    // compared in order.
    EXPECT_EQ(events.mid(0, 2).join(' '), "down:a click");
    EXPECT_TRUE(events.contains("dbl:0"));
    EXPECT_EQ(events.last(), "key:13");
}

TEST_F(TreeView, HintOnlyForTextThatDoesNotFit)
{
    Build(tree(), "short");
    // A row of 200 wide letters cannot fit in a view 300 pixels across.
    AddNamed(tree(), nullptr, QString(200, 'w'));
    Show();
    EXPECT_TRUE(view.IsTextFullyVisible(tree().IndexOf(Find(tree(), "short"))));
    EXPECT_FALSE(view.IsTextFullyVisible(tree().index(1, 0)));
}

TEST_F(TreeView, PaintingDuringABatchThatFreesShownRowsIsSafe)
{
    Build(tree(), "a(b c d) e");
    Show();
    PVirtualNode a = Find(tree(), "a");
    tree().SetExpanded(a, true);
    // The view now has a selected and current row that the batch is about to free.
    tree().SetSelected(Find(tree(), "c"), true);
    tree().SetFocusedNode(Find(tree(), "c"));
    view.grab();

    tree().BeginUpdate();
    tree().DeleteNode(Find(tree(), "c"));
    tree().DeleteChildren(a);
    AddNamed(tree(), a, "n");
    view.grab(); // the view still holds the old rows
    // Events still waiting in the queue are handled while the batch is open, when the rows and the
    // nodes disagree.
    QApplication::processEvents();
    tree().EndUpdate();
    view.grab();

    EXPECT_EQ(DumpRows(*view.model()), "a(n) e");
    // a keeps its expansion although all its children were replaced, while selection and focus go
    // away with c.
    EXPECT_TRUE(view.isExpanded(tree().IndexOf(a)));
    EXPECT_FALSE(view.selectionModel()->hasSelection());
    EXPECT_EQ(tree().FocusedNode(), nullptr);
}

TEST_F(TreeView, HidingTheFocusedRowKeepsTreeAndViewInStep)
{
    Build(tree(), "a b c");
    Show();
    PVirtualNode b = Find(tree(), "b");
    tree().SetFocusedNode(b);
    int focusEvents = 0;
    // The handler is set after b received the focus, so the count starts at zero for the hiding
    // alone.
    tree().OnFocusChanged = [&](TVirtualStringTree*, PVirtualNode, TColumnIndex) { ++focusEvents; };
    tree().SetVisible(b, false);
    EXPECT_EQ(view.model()->rowCount(), 2);
    EXPECT_EQ(tree().FocusedNode(), b) << "a hidden node keeps the focus";
    EXPECT_EQ(focusEvents, 0);
    tree().SetVisible(b, true);
    // The tree never gave up b as its focused node, so showing the row again makes it the view's
    // current row.
    EXPECT_EQ(view.currentIndex(), tree().IndexOf(b));
}

// Clicks and keyboard moves select only the row they reach; with multi-select, Ctrl and Shift extend.
TEST_F(TreeView, ClickSelectsOnlyTheClickedRowUnlessMultiSelect)
{
    Build(tree(), "a b c d");
    // Like the program's trees: the mouse-down handler selects and focuses the node under the mouse.
    tree().OnMouseDown = [](TVirtualStringTree* t, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
        if (PVirtualNode n = t->GetNodeAt(x, y)) {
            t->SetSelected(n, true);
            t->SetFocusedNode(n);
        }
    };
    Show();
    auto click = [&](const char* name, Qt::KeyboardModifiers mods = {}) {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, mods,
                          view.visualRect(tree().IndexOf(Find(tree(), name))).center());
    };
    // Reads the selection from the tree's nodes, in tree order; shown reads it from the view's
    // selection model, so comparing both catches a side that lags behind.
    auto selected = [&] {
        QStringList names;
        for (PVirtualNode n = tree().GetFirst(); n; n = tree().GetNext(n))
            if (tree().Selected(n))
                names << NameOf(tree(), n);
        return names.join(' ');
    };
    auto shown = [&] {
        QStringList names;
        for (const QModelIndex& i : view.selectionModel()->selectedRows())
            names << i.data().toString();
        // selectedRows promises no order. Sorting gives tree order here because the rows are named
        // alphabetically.
        names.sort();
        return names.join(' ');
    };

    click("a");
    click("b");
    EXPECT_EQ(selected(), "b");
    EXPECT_EQ(shown(), "b");
    click("c", Qt::ControlModifier);
    EXPECT_EQ(selected(), "c") << "Ctrl does not extend without multi-select";
    // The Ctrl click left the focus on c, so Down moves to d and the selection moves with it.
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(tree().FocusedNode(), Find(tree(), "d"));
    EXPECT_EQ(selected(), "d");
    tree().SetSelected(Find(tree(), "a"), true);
    EXPECT_EQ(selected(), "a") << "selecting by code replaces the selection too";
    EXPECT_EQ(shown(), "a");
    EXPECT_EQ(tree().SelectedCount(), 1);

    tree().SetMultiSelect(true);
    click("b");
    click("c", Qt::ControlModifier);
    EXPECT_EQ(selected(), "b c");
    EXPECT_EQ(shown(), "b c");
    // The focus is on c, so Shift extends up to a and covers a, b and c.
    click("a", Qt::ShiftModifier);
    EXPECT_EQ(selected(), "a b c");
    // With multi-select on, selecting by code adds to the selection; the same call for a above
    // replaced it.
    tree().SetSelected(Find(tree(), "d"), true);
    EXPECT_EQ(selected(), "a b c d");
    click("b");
    EXPECT_EQ(selected(), "b") << "a plain click still selects one row";
    EXPECT_EQ(tree().SelectedCount(), 1);
    click("c", Qt::ControlModifier);
    // At this point b and c are selected and c has the focus, so switching multi-select off drops
    // b.
    tree().SetMultiSelect(false);
    EXPECT_EQ(selected(), "c") << "the focused node stays selected";
    EXPECT_EQ(shown(), "c");
}

TEST_F(TreeView, TheDeepestRowOfAThousandLevelsIsPainted)
{
    // Each new node goes under the one before it, so after the loop parent is n999, the deepest of
    // 1000 levels.
    PVirtualNode parent = nullptr;
    for (int i = 0; i < 1000; ++i)
        parent = AddNamed(tree(), parent, QStringLiteral("n%1").arg(i));
    QStringList asked;
    tree().OnGetText = [&](TVirtualStringTree* t, PVirtualNode n, TColumnIndex, TVSTTextType, QString& text) {
        text = NameOf(*t, n);
        asked << text;
    };
    tree().FullExpand();
    Show();
    // The view is 200 pixels high and shows only a few rows at a time, so the last one must be
    // scrolled to before the grab can paint it.
    tree().ScrollIntoView(parent);
    asked.clear();
    view.grab();
    EXPECT_TRUE(asked.contains("n999"));
    EXPECT_TRUE(view.isExpanded(tree().IndexOf(tree().GetParent(parent))));
}

namespace {

// The view's rows from the top, each with a mark when the view shows it expanded.
QString ViewRows(TVirtualStringTreeView& view)
{
    QStringList rows;
    // indexBelow steps through rows as displayed, entering expanded ones only, so children of a
    // collapsed row are absent from the result. An empty model gives an empty string.
    for (QModelIndex i = view.model()->index(0, 0); i.isValid(); i = view.indexBelow(i))
        rows << i.data().toString() + (view.isExpanded(i) ? "+" : "");
    return rows.join(' ');
}

// One change to a shown tree: names to hide, then names to show again,
// names to collapse and to expand while they are hidden.
struct VisibilityCase
{
    QStringList hide, show, collapse, expand;
};

// The lists are applied in the order hide, collapse, expand, show. When batched, each list is a
// batch of its own, so the view catches up between the steps.
void ApplyCase(TVirtualStringTree& tree, const VisibilityCase& c, bool batched)
{
    const auto each = [&](const QStringList& names, auto&& fn) {
        if (batched)
            tree.BeginUpdate();
        // Nodes are looked up by name just before each change, which works for hidden ones too
        // because Find walks the tree and not the view.
        for (const QString& n : names)
            fn(Find(tree, n));
        if (batched)
            tree.EndUpdate();
    };
    each(c.hide, [&](PVirtualNode n) { tree.SetVisible(n, false); });
    each(c.collapse, [&](PVirtualNode n) { tree.SetExpanded(n, false); });
    each(c.expand, [&](PVirtualNode n) { tree.SetExpanded(n, true); });
    each(c.show, [&](PVirtualNode n) { tree.SetVisible(n, true); });
}

} // namespace

// Expanded rows a batch hides and shows again come back as the same rows,
// expanded as their nodes say, as when each row is hidden and shown on its own.
TEST(TreeViewBatches, HiddenExpandedRowsComeBackAsRowByRow)
{
    // The fields of a row are hide, show, collapse and expand. In the fifth, f is collapsed and
    // expanded again while a is hidden, so it comes back open, and k, which stays visible under j,
    // ends collapsed. In the sixth only a is shown again, so c stays hidden with d and e.
    const VisibilityCase cases[] = {
        {{"b", "k"}, {"b", "k"}, {}, {}},
        {{"a", "j"}, {"a", "j"}, {}, {}},
        {{"d", "e", "g", "i", "l", "m"}, {"d", "g", "l"}, {}, {}},
        {{"b"}, {"b"}, {"c"}, {}},
        {{"a"}, {"a"}, {"f", "k"}, {"f"}},
        {{"c", "a"}, {"a"}, {}, {}},
        {{"n", "j"}, {"n"}, {"a"}, {}},
    };
    for (const VisibilityCase& c : cases) {
        // Indexed by batched: entry 0 holds the rows after single changes, entry 1 those after
        // batches.
        QString shown[2];
        for (const bool batched : {false, true}) {
            TVirtualStringTreeView view;
            view.resize(300, 600);
            PrepareTree(*view.Tree());
            Build(*view.Tree(), "a(b(c(d e) f(g)) h(i)) j(k(l m)) n");
            view.Tree()->FullExpand();
            view.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
            // Both runs must start from the same fully expanded rows, or comparing their results
            // would prove nothing.
            ASSERT_EQ(ViewRows(view), "a+ b+ c+ d e f+ g h+ i j+ k+ l m n");
            ApplyCase(*view.Tree(), c, batched);
            shown[batched] = ViewRows(view);
            // The view's expanded rows are the tree's.
            TVirtualStringTree& tree = *view.Tree();
            for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNext(n)) {
                const QModelIndex i = tree.IndexOf(n);
                // A node that is still hidden may have no row and so no valid index, which leaves
                // nothing to compare.
                if (i.isValid())
                    EXPECT_EQ(view.isExpanded(i), tree.Expanded(n)) << NameOf(tree, n).toStdString();
            }
        }
        // The result of the single changes serves as the expected value, so no case needs its
        // final rows written out.
        EXPECT_EQ(shown[1], shown[0]) << "hide " << c.hide.join(',').toStdString();
    }
}
