/*
 * Shows a TVirtualStringTree in a QTreeView and keeps two records of expansion, selection and
 * current item in step: the nodes' flags and the view's own state. User actions arrive through the
 * OnView... handlers and are written to the tree; changes made by code arrive through the
 * OnTree... handlers and are written to the view. m_syncing marks changes the view is applying
 * itself, so that their signals are not taken for new input. During a batch the tree's expansion,
 * selection and focus signals are skipped, and OnUpdateEnded copies the whole state once. The
 * delegate works out a cell's text, icons, font and rectangles in one place, which painting,
 * sizing and the tooltip test share.
 */
#include "platform/virtualtree/virtualstringtreeview.h"

#include "platform/displaytext/displaytext.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTimer>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QToolTip>

#include <utility>

// ---------------------------------------------------------------- delegate

TVirtualTreeDelegate::TVirtualTreeDelegate(TVirtualStringTreeView* view) : QStyledItemDelegate(view), m_view(view) {}

// Painting passes its painter; sizeHint and IsTextFullyVisible pass null, so an OnPaintText
// handler must cope with a canvas that has no Painter. The order matters: icon, font and state
// icon all have to be in the option before the style is asked for the text rectangle.
TVirtualTreeDelegate::Cell TVirtualTreeDelegate::Prepare(const QStyleOptionViewItem& option, const QModelIndex& index,
                                                         QPainter* painter) const
{
    TVirtualStringTree* tree = m_view->Tree();
    PVirtualNode node = tree->NodeFromIndex(index);
    const int column = index.column();
    Cell c;
    c.Option = option;
    QStyleOptionViewItem& opt = c.Option;
    opt.index = index;
    opt.widget = m_view;
    // The style reserves room for text only when this flag is set.
    opt.features |= QStyleOptionViewItem::HasDisplay;
    opt.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    c.Text = ShownText(tree->GetText(node, column));
    opt.text = c.Text;
    // The tree's flag and the view's state can differ for a moment while one is being copied to
    // the other; either is enough to pick the selected image.
    const bool selected = tree->Selected(node) || (option.state & QStyle::State_Selected);
    const QIcon icon = tree->GetImage(node, selected ? ikSelected : ikNormal, column);
    if (!icon.isNull()) {
        opt.features |= QStyleOptionViewItem::HasDecoration;
        opt.icon = icon;
    }
    // The group follows the widget's state: disabled wins, then the active window gives Normal,
    // and an enabled view in a window without focus gives Inactive.
    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (opt.state & QStyle::State_Active) ? QPalette::Normal
                                                                            : QPalette::Inactive;
    c.Canvas.Painter = painter;
    c.Canvas.Font = option.font;
    c.Canvas.FontColor =
        opt.palette.color(group, (option.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text);
    if (tree->OnPaintText)
        tree->OnPaintText(tree, c.Canvas, node, column, ttNormal);
    // Copied back after OnPaintText, which may have changed the font. A handler that makes a node
    // bold therefore also gets its cell measured in bold.
    opt.font = c.Canvas.Font;
    opt.fontMetrics = QFontMetrics(opt.font);
    if (column == 0) {
        c.StateIcon = tree->GetImage(node, ikState, 0);
        if (!c.StateIcon.isNull()) {
            // The state icon takes a strip at the left edge and the rest of the cell moves right
            // by its width plus a gap of 2. With a left edge of 40 and a width of 16, the icon
            // covers 40 to 55 and the normal icon and text start from 58.
            const int w = opt.decorationSize.width();
            c.StateRect = QRect(opt.rect.left(), opt.rect.top(), w, opt.rect.height());
            opt.rect.setLeft(opt.rect.left() + w + 2);
        }
    }
    QStyle* style = m_view->style();
    c.TextRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, m_view);
    return c;
}

void TVirtualTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    TVirtualStringTree* tree = m_view->Tree();
    PVirtualNode node = tree->NodeFromIndex(index);
    // A node deleted inside a batch keeps its memory until the batch ends, so its flag can still
    // be read, but its record is gone and the handlers must not be called for it.
    if (!node || node->Has(vsDeleted))
        return;
    const int column = index.column();
    // A handler that sets this replaces state icon, background and text of column 0 only. Other
    // columns are drawn as usual, and OnAfterItemPaint still runs.
    bool customDraw = false;
    if (column == 0 && tree->OnBeforeItemPaint)
        tree->OnBeforeItemPaint(tree, painter, node, option.rect, customDraw);
    // The flag is read again because the handler just called may have deleted the node.
    if (!customDraw && !node->Has(vsDeleted)) {
        Cell c = Prepare(option, index, painter);
        if (!c.StateIcon.isNull())
            c.StateIcon.paint(painter, c.StateRect, Qt::AlignCenter);
        // A copy, so that clearing the text leaves the prepared option as it was.
        QStyleOptionViewItem background = c.Option;
        background.text.clear(); // selection, icon and focus by the style; the text below
        m_view->style()->drawControl(QStyle::CE_ItemViewItem, &background, painter, m_view);
        // OnDrawText clears this when it has drawn the text itself. It gets the canvas by
        // reference, so it can also just change font or colour and let the code below draw with
        // them.
        bool defaultDraw = true;
        if (tree->OnDrawText)
            tree->OnDrawText(tree, c.Canvas, node, column, c.Text, c.TextRect, defaultDraw);
        if (defaultDraw) {
            // One painter serves many cells; without save and restore this cell's font and pen
            // would carry over to the next.
            painter->save();
            painter->setFont(c.Canvas.Font);
            painter->setPen(c.Canvas.FontColor);
            const QString shown =
                QFontMetrics(c.Canvas.Font).elidedText(c.Text, c.Option.textElideMode, c.TextRect.width());
            painter->drawText(c.TextRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
            painter->restore();
        }
    }
    if (column == 0 && tree->OnAfterItemPaint && !node->Has(vsDeleted))
        tree->OnAfterItemPaint(tree, painter, node, option.rect);
}

QSize TVirtualTreeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Cell c = Prepare(option, index, nullptr);
    QSize size = m_view->style()->sizeFromContents(QStyle::CT_ItemViewItem, &c.Option, QSize(), m_view);
    // The style knows nothing of the state icon, so the strip that Prepare cuts off is added here.
    // A cell of 100 with a 16 wide icon asks for 118. Keep the gap of 2 equal in both places.
    if (!c.StateIcon.isNull())
        size.rwidth() += c.Option.decorationSize.width() + 2;
    return size;
}

// ---------------------------------------------------------------- view

TVirtualStringTreeView::TVirtualStringTreeView(QWidget* parent, TVirtualStringTree* tree)
    : QTreeView(parent), m_tree(tree ? tree : new TVirtualStringTree(this)), m_delegate(new TVirtualTreeDelegate(this))
{
    // The view measures one row and uses that height for all, which keeps large trees fast; a node
    // with a taller font does not get a taller row.
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Applied by hand because MultiSelectChanged is not connected yet and the tree may have been
    // configured earlier.
    OnTreeMultiSelectChanged(m_tree->MultiSelect());
    setAllColumnsShowFocus(true);
    setHeaderHidden(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setItemDelegate(m_delegate);
    // Has to come before the connections: setModel creates the selection model they use. It also
    // connects the base class to the model first, so the handlers below find rows the view already
    // knows.
    setModel(m_tree);
    m_tree->AttachView(this);

    connect(this, &QTreeView::expanded, this, &TVirtualStringTreeView::OnViewExpanded);
    connect(this, &QTreeView::collapsed, this, &TVirtualStringTreeView::OnViewCollapsed);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TVirtualStringTreeView::OnViewSelectionChanged);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TVirtualStringTreeView::OnViewCurrentChanged);
    connect(m_tree, &TVirtualStringTree::ExpandedChanged, this, &TVirtualStringTreeView::OnTreeExpandedChanged);
    connect(m_tree, &TVirtualStringTree::SelectionFlagChanged, this,
            &TVirtualStringTreeView::OnTreeSelectionFlagChanged);
    connect(m_tree, &TVirtualStringTree::FocusedNodeChanged, this, &TVirtualStringTreeView::OnTreeFocusChanged);
    connect(m_tree, &TVirtualStringTree::MultiSelectChanged, this,
            &TVirtualStringTreeView::OnTreeMultiSelectChanged);
    connect(m_tree, &TVirtualStringTree::ScrollIntoViewRequested, this,
            &TVirtualStringTreeView::OnTreeScrollIntoView);
    connect(m_tree, &TVirtualStringTree::UpdateBegun, this, &TVirtualStringTreeView::OnUpdateBegun);
    connect(m_tree, &TVirtualStringTree::UpdateEnded, this, &TVirtualStringTreeView::OnUpdateEnded);
    connect(m_tree, &TVirtualStringTree::RepaintRequested, viewport(), qOverload<>(&QWidget::update));
    connect(m_tree, &QAbstractItemModel::rowsInserted, this, &TVirtualStringTreeView::OnRowsInserted);
    connect(m_tree, &QAbstractItemModel::rowsRemoved, this, &TVirtualStringTreeView::OnRowsRemoved);
    connect(m_tree, &QAbstractItemModel::layoutChanged, this, &TVirtualStringTreeView::OnLayoutChanged);
    // Expansion, new rows, a reset and the end of a batch can all change which row is widest, so
    // each asks for a new fit.
    for (auto signal : {&QTreeView::expanded, &QTreeView::collapsed})
        connect(this, signal, this, [this] { FitColumnLater(); });
    connect(m_tree, &QAbstractItemModel::rowsInserted, this, [this] { FitColumnLater(); });
    connect(m_tree, &QAbstractItemModel::modelReset, this, [this] { FitColumnLater(); });
    connect(m_tree, &TVirtualStringTree::UpdateEnded, this, [this] { FitColumnLater(); });
}

// Merges requests: fifty row insertions in one event handler lead to a single fit once control
// returns to the event loop.
void TVirtualStringTreeView::FitColumnLater()
{
    if (m_fitPending)
        return;
    m_fitPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the fit, so that a request raised by the fit itself is queued and not
        // lost.
        m_fitPending = false;
        FitColumnToContents();
    });
}

void TVirtualStringTreeView::FitColumnToContents()
{
    // With several columns the header's own widths stand.
    if (!model() || model()->columnCount() != 1)
        return;
    // A stretched last section would override the width set below.
    header()->setStretchLastSection(false);
    // The column fills the viewport at least and grows with its content. In a viewport of 300,
    // content of 180 gives 300, and content of 420 gives 420 with a horizontal scroll bar.
    const int width = qMax(viewport()->width(), sizeHintForColumn(0));
    // Resizing only on a real difference ends the cycle in which a new width shows or hides a
    // scroll bar, which resizes the viewport and asks for another fit.
    if (header()->sectionSize(0) != width)
        header()->resizeSection(0, width);
}

// Lets the base class scroll vertically but takes back its horizontal move in a one-column tree,
// so that stepping through long rows does not shift the view sideways.
void TVirtualStringTreeView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    QScrollBar* bar = horizontalScrollBar();
    const int before = bar->value();
    QTreeView::scrollTo(index, hint);
    if (!index.isValid() || !model() || model()->columnCount() != 1)
        return;
    bar->setValue(before);
    // Measured after the bar is restored, since the rectangle depends on the scroll position. The
    // view moves sideways only when the row starts left of the viewport or within two indents of
    // its right edge, and then places the start one indent in. With a width of 300 and an indent
    // of 20, a start at 40 stays, while one at 280 moves to 20.
    const int left = visualRect(index).left();
    if (left < 0 || left > viewport()->width() - 2 * indentation())
        bar->setValue(before + left - indentation());
}

void TVirtualStringTreeView::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    // The viewport's width is the lower limit for the column's width.
    FitColumnLater();
}

void TVirtualStringTreeView::scrollContentsBy(int dx, int dy)
{
    QTreeView::scrollContentsBy(dx, dy);
    // By default the width hint covers a limited number of rows around those shown, so vertical
    // scrolling can bring in wider ones. Horizontal scrolling shows the same rows and needs no
    // fit.
    if (dy != 0)
        FitColumnLater();
}

PVirtualNode TVirtualStringTreeView::GetNodeAt(const QPoint& viewportPos) const
{
    return m_tree->NodeFromIndex(indexAt(viewportPos));
}

// Rebuilds the option for a cell outside a paint, with the view's defaults, the cell's place and
// its selection, so that Prepare can measure it.
QStyleOptionViewItem TVirtualStringTreeView::CellOption(const QModelIndex& index) const
{
    QStyleOptionViewItem opt;
    initViewItemOption(&opt);
    opt.rect = visualRect(index);
    if (selectionModel()->isSelected(index))
        opt.state |= QStyle::State_Selected;
    return opt;
}

bool TVirtualStringTreeView::IsTextFullyVisible(const QModelIndex& index) const
{
    // No cell means nothing is cut off, so no hint is wanted.
    if (!index.isValid())
        return true;
    const TVirtualTreeDelegate::Cell c = m_delegate->Prepare(CellOption(index), index, nullptr);
    // Uses the font left by OnPaintText, the one the text is painted with.
    const int needed = QFontMetrics(c.Canvas.Font).horizontalAdvance(c.Text);
    const QRect area = viewport()->rect();
    const QRect& r = c.TextRect;
    // The text must fit its own rectangle and also lie inside the viewport. QRect::right() is the
    // last pixel inside, hence the 1: in a viewport of 0 to 299, text of 100 starting at 200 ends
    // at 300 and still counts as visible.
    return needed <= r.width() && r.left() >= area.left() && r.left() + needed <= area.right() + 1 &&
           r.top() >= area.top() && r.bottom() <= area.bottom();
}

bool TVirtualStringTreeView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        PVirtualNode node = m_tree->NodeFromIndex(index);
        // The tree is asked for a hint only when the text is cut off; an empty answer hides a tip
        // left from another cell.
        const QString hint = node && !IsTextFullyVisible(index) ? m_tree->GetHint(node, index.column()) : QString();
        if (hint.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            // Passing the cell's rectangle makes the tip vanish when the mouse leaves the cell.
            QToolTip::showText(help->globalPos(), ShownText(hint), viewport(), visualRect(index));
        }
        return true;
    }
    return QTreeView::viewportEvent(event);
}

void TVirtualStringTreeView::mousePressEvent(QMouseEvent* event)
{
    // The base class goes first, so OnMouseDown sees the selection and focus this press has set.
    // The position is in viewport coordinates, as GetNodeAt expects.
    QTreeView::mousePressEvent(event);
    if (m_tree->OnMouseDown) {
        const QPoint p = event->position().toPoint();
        m_tree->OnMouseDown(m_tree, event->button(), event->modifiers(), p.x(), p.y());
    }
}

void TVirtualStringTreeView::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeView::mouseReleaseEvent(event);
    // Also runs for a release over empty space, and for both releases of a double click, so a
    // handler cannot assume that a node was hit.
    if (event->button() == Qt::LeftButton && m_tree->OnClick)
        m_tree->OnClick(m_tree);
}

void TVirtualStringTreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The event comes before the toggle, so a handler can refuse the expansion it causes.
    PVirtualNode node = GetNodeAt(event->position().toPoint());
    // Asked before OnDblClick runs, because that handler may delete the node.
    const bool keep = event->button() == Qt::LeftButton && node && m_tree->OnDblClickKeepsExpansion
                      && m_tree->OnDblClickKeepsExpansion(m_tree, node);
    if (event->button() == Qt::LeftButton && m_tree->OnDblClick)
        m_tree->OnDblClick(m_tree);
    // Skipping the base class is what leaves the expansion alone.
    if (keep) {
        event->accept();
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

void TVirtualStringTreeView::keyPressEvent(QKeyEvent* event)
{
    // Stays null for keys without text, such as the arrows, which then go straight to the base
    // class. Return, Enter, Escape and Backspace get fixed control characters, so handlers need
    // not depend on the event's text.
    QChar key;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        key = QChar(13);
        break;
    case Qt::Key_Escape:
        key = QChar(27);
        break;
    case Qt::Key_Backspace:
        key = QChar(8);
        break;
    default:
        if (!event->text().isEmpty())
            key = event->text().at(0);
    }
    if (!key.isNull() && m_tree->OnKeyPress) {
        m_tree->OnKeyPress(m_tree, key);
        if (key.isNull()) {
            event->accept();
            return;
        }
    }
    QTreeView::keyPressEvent(event);
}

// ---------------------------------------------------------------- view -> tree

void TVirtualStringTreeView::OnViewExpanded(const QModelIndex& index)
{
    // A set flag means the view is following a node's flag, so there is nothing to report back.
    if (m_syncing)
        return;
    PVirtualNode node = m_tree->NodeFromIndex(index);
    // Must be set before SetExpanded, whose ExpandedChanged would otherwise come back to this
    // view. The rollback restores the previous value, not plain false, so nested guards work.
    QScopedValueRollback<bool> guard(m_syncing, true);
    // The view has already opened the item, so a refusal has to be undone by collapsing it. The
    // index is looked up again because handlers run by SetExpanded may have moved rows.
    if (node && !m_tree->SetExpanded(node, true)) {
        const QModelIndex again = m_tree->IndexOf(node);
        if (again.isValid())
            collapse(again);
    }
}

void TVirtualStringTreeView::OnViewCollapsed(const QModelIndex& index)
{
    if (m_syncing)
        return;
    PVirtualNode node = m_tree->NodeFromIndex(index);
    QScopedValueRollback<bool> guard(m_syncing, true);
    // The item is reopened only if the node still carries vsExpanded, as after OnCollapsing
    // refused. A node deleted by a handler, or no longer expanded, is left alone.
    if (node && !m_tree->SetExpanded(node, false) && !node->Has(vsDeleted) && node->Has(vsExpanded)) {
        const QModelIndex again = m_tree->IndexOf(node);
        if (again.isValid())
            expand(again);
    }
}

void TVirtualStringTreeView::OnViewSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    // While rows come and go Qt adjusts its selection by itself; writing that into the nodes would
    // lose the tree's own selection. After a batch SyncSelectionAndFocus restores it.
    if (m_syncing || m_tree->ChangingStructure() || m_tree->UpdateCount() > 0)
        return;
    // The list has an entry for each column of a row; taking column 0 handles each row once.
    for (const QModelIndex& i : deselected.indexes())
        if (i.column() == 0)
            m_tree->SetSelectedFromView(m_tree->NodeFromIndex(i), false);
    PVirtualNode first = nullptr;
    for (const QModelIndex& i : selected.indexes())
        if (i.column() == 0) {
            PVirtualNode n = m_tree->NodeFromIndex(i);
            m_tree->SetSelectedFromView(n, true);
            if (!first)
                first = n;
        }
    // One notice for the whole change: a Shift click that adds five rows sets five flags but
    // reports once, with the first node added, or null when rows were only deselected.
    m_tree->NotifyChange(first);
}

void TVirtualStringTreeView::OnViewCurrentChanged(const QModelIndex& current, const QModelIndex&)
{
    if (m_syncing || m_tree->ChangingStructure() || m_tree->UpdateCount() > 0)
        return;
    QScopedValueRollback<bool> guard(m_syncing, true);
    // Without a current cell the column is -1, which equals NoColumn.
    m_tree->SetFocusedFromView(m_tree->NodeFromIndex(current), current.column());
}

// ---------------------------------------------------------------- tree -> view

void TVirtualStringTreeView::OnTreeExpandedChanged(TVirtualNode* node, bool expanded)
{
    if (m_syncing || m_tree->UpdateCount() > 0)
        return;
    const QModelIndex index = m_tree->IndexOf(node);
    if (!index.isValid())
        return; // applied when its row appears
    QScopedValueRollback<bool> guard(m_syncing, true);
    setExpanded(index, expanded);
}

void TVirtualStringTreeView::OnTreeSelectionFlagChanged(TVirtualNode* node, bool selected)
{
    if (m_syncing || m_tree->UpdateCount() > 0)
        return;
    QScopedValueRollback<bool> guard(m_syncing, true);
    if (!node) {
        selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = m_tree->IndexOf(node);
    // One ClearAndSelect replaces the whole view selection, so the other rows need no signals of
    // their own. If the node has no row, the view must still drop the old selection.
    if (selected && !m_tree->MultiSelect()) {
        // The tree has just unselected every other node.
        if (index.isValid())
            selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        else
            selectionModel()->clearSelection();
        return;
    }
    if (index.isValid())
        selectionModel()->select(index, (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                            QItemSelectionModel::Rows);
}

void TVirtualStringTreeView::OnTreeMultiSelectChanged(bool on)
{
    // Extended: a plain click selects one row, Ctrl toggles, Shift selects a range.
    setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void TVirtualStringTreeView::OnTreeFocusChanged(TVirtualNode* node)
{
    if (m_syncing || m_tree->UpdateCount() > 0)
        return;
    QScopedValueRollback<bool> guard(m_syncing, true);
    // NoColumn is -1, so it is raised to column 0. NoUpdate moves the current item without
    // touching the selection.
    selectionModel()->setCurrentIndex(m_tree->IndexOf(node, std::max(0, m_tree->FocusedColumn())),
                                      QItemSelectionModel::NoUpdate);
}

void TVirtualStringTreeView::OnTreeScrollIntoView(TVirtualNode* node, bool center)
{
    const QModelIndex index = m_tree->IndexOf(node);
    if (index.isValid())
        scrollTo(index, center ? QAbstractItemView::PositionAtCenter : QAbstractItemView::EnsureVisible);
}

void TVirtualStringTreeView::OnRowsInserted(const QModelIndex& parent, int first, int last)
{
    if (m_tree->UpdateCount() > 0)
        return;
    QScopedValueRollback<bool> guard(m_syncing, true);
    // The view has no state for new rows, yet their nodes may already be expanded, selected or
    // focused, for instance when a hidden node is shown again. The flags are replayed row by row.
    for (int r = first; r <= last; ++r) {
        const QModelIndex index = m_tree->index(r, 0, parent);
        PVirtualNode node = m_tree->NodeFromIndex(index);
        if (!node)
            continue;
        if (node->Has(vsExpanded)) {
            expand(index);
            // Expanded nodes further down are new to the view as well.
            SyncExpansion(index);
        }
        if (node->Has(vsSelected))
            selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        if (node == m_tree->FocusedNode())
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    }
}

void TVirtualStringTreeView::OnRowsRemoved()
{
    if (m_tree->UpdateCount() > 0)
        return;
    // Removing rows may have moved the view's current item to a neighbour.
    PVirtualNode current = m_tree->NodeFromIndex(currentIndex());
    // The tree's focused node decides; the view's choice of neighbour is overruled without
    // changing the selection.
    if (current != m_tree->FocusedNode()) {
        QScopedValueRollback<bool> guard(m_syncing, true);
        selectionModel()->setCurrentIndex(m_tree->IndexOf(m_tree->FocusedNode()), QItemSelectionModel::NoUpdate);
    }
}

void TVirtualStringTreeView::OnUpdateBegun()
{
    // Holds back painting while nodes and rows disagree; OnUpdateEnded must turn it on again or
    // the viewport stays frozen.
    viewport()->setUpdatesEnabled(false);
}

void TVirtualStringTreeView::OnLayoutChanged()
{
    if (m_tree->EndingUpdate()) {
        // While a full layout is pending the view only records each expansion, so the
        // expanded rows a batch showed again are laid out once, not one subtree at a time.
        QScopedValueRollback<bool> guard(m_syncing, true);
        // Marks a layout as pending, which is what makes the expand calls in SyncExpansion cheap;
        // it must come before them.
        scheduleDelayedItemsLayout();
        SyncExpansion(QModelIndex());
        // Tells OnUpdateEnded that the walk over the expanded nodes is done.
        m_expansionSynced = true;
    }
    // Re-lay at once: the items the view holds may point at nodes freed right after the signal.
    executeDelayedItemsLayout();
}

void TVirtualStringTreeView::OnUpdateEnded()
{
    QScopedValueRollback<bool> guard(m_syncing, true);
    executeDelayedItemsLayout();
    // Reads and resets the flag in one step, so the next batch starts from false. The walk happens
    // here only when OnLayoutChanged has not done it.
    if (!std::exchange(m_expansionSynced, false))
        SyncExpansion(QModelIndex());
    SyncSelectionAndFocus();
    // Painting resumes last, once layout, expansion, selection and focus agree, so no half-updated
    // state is shown.
    viewport()->setUpdatesEnabled(true);
    viewport()->update();
}

// Makes the view's expanded items follow the nodes' flags, walking only expanded nodes.
void TVirtualStringTreeView::SyncExpansion(const QModelIndex& parent)
{
    // Callers hold m_syncing, otherwise each expand or collapse here would be reported to the tree
    // as a user action.
    const int rows = m_tree->rowCount(parent);
    for (int r = 0; r < rows; ++r) {
        const QModelIndex index = m_tree->index(r, 0, parent);
        PVirtualNode node = m_tree->NodeFromIndex(index);
        if (!node)
            continue;
        if (node->Has(vsExpanded)) {
            if (!isExpanded(index))
                expand(index);
            // Goes deeper even when the item was already open, because levels below it may differ.
            SyncExpansion(index);
        } else if (isExpanded(index)) {
            collapse(index);
        }
    }
}

void TVirtualStringTreeView::SyncSelectionAndFocus()
{
    // Collected first and applied in one call, so the view updates once however many nodes are
    // selected. Selected nodes without a row are left out here but keep their flag in the tree.
    // The caller must hold m_syncing, or the result would be written back to the nodes.
    QItemSelection wanted;
    for (PVirtualNode n : m_tree->m_selected) {
        const QModelIndex index = m_tree->IndexOf(n);
        if (index.isValid())
            wanted.select(index, index.siblingAtColumn(m_tree->columnCount() - 1));
    }
    // Replaces whatever the view had selected; an empty set clears it.
    selectionModel()->select(wanted, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    selectionModel()->setCurrentIndex(m_tree->IndexOf(m_tree->FocusedNode()), QItemSelectionModel::NoUpdate);
}
