#pragma once

#include "platform/virtualtree/virtualstringtree.h"

#include <QStyledItemDelegate>
#include <QTreeView>

class TVirtualStringTreeView;

// Paints one cell through the tree's paint events.
class TVirtualTreeDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit TVirtualTreeDelegate(TVirtualStringTreeView* view);

    struct Cell
    {
        QStyleOptionViewItem Option; // ready for the style, text included
        QString Text;
        QIcon StateIcon;
        QRect StateRect;
        QRect TextRect;
        TVTCanvas Canvas; // font and colour after OnPaintText
    };
    // Asks text, images and OnPaintText for one cell and lays it out.
    Cell Prepare(const QStyleOptionViewItem& option, const QModelIndex& index, QPainter* painter) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    TVirtualStringTreeView* m_view;
};

// A QTreeView that shows a TVirtualStringTree and keeps the nodes' expanded,
// selected and focused flags in step with the view, both ways.
class TVirtualStringTreeView : public QTreeView
{
    Q_OBJECT
public:
    // Without a tree the view makes and owns one.
    explicit TVirtualStringTreeView(QWidget* parent = nullptr, TVirtualStringTree* tree = nullptr);

    TVirtualStringTree* Tree() const { return m_tree; }
    PVirtualNode GetNodeAt(const QPoint& viewportPos) const;
    // True when the cell's text fits its cell and the viewport; the hint is shown only otherwise.
    bool IsTextFullyVisible(const QModelIndex& index) const;
    QStyleOptionViewItem CellOption(const QModelIndex& index) const;
    // A one-column tree: the column is as wide as the widest text of the rows
    // around the view, at least the viewport, so long titles scroll sideways.
    void FitColumnToContents();
    // Vertically as asked; sideways only as far as it takes to show where the
    // row's text starts (the one column may be far wider than the view).
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void OnViewExpanded(const QModelIndex& index);
    void OnViewCollapsed(const QModelIndex& index);
    void OnViewSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void OnViewCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
    void OnTreeExpandedChanged(TVirtualNode* node, bool expanded);
    void OnTreeSelectionFlagChanged(TVirtualNode* node, bool selected);
    void OnTreeFocusChanged(TVirtualNode* node);
    void OnTreeMultiSelectChanged(bool on);
    void OnTreeScrollIntoView(TVirtualNode* node, bool center);
    void OnRowsInserted(const QModelIndex& parent, int first, int last);
    void OnRowsRemoved();
    void OnUpdateBegun();
    void OnUpdateEnded();
    void SyncExpansion(const QModelIndex& parent);
    void OnLayoutChanged();
    void SyncSelectionAndFocus();
    void FitColumnLater();

    TVirtualStringTree* m_tree;
    TVirtualTreeDelegate* m_delegate;
    bool m_syncing = false;
    bool m_fitPending = false;
    bool m_expansionSynced = false; // by the layout change that ended the current batch
};
