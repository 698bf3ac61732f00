#pragma once

#include <QAbstractItemModel>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

class QAbstractItemView;
class QPainter;
class TVirtualStringTree;

// Node state flags.
enum TVirtualNodeState : std::uint16_t {
    vsInitialized = 0x0001,         // OnInitNode has run
    vsChildrenInitialized = 0x0002, // OnInitChildren has run (lazy children fetched)
    vsExpanded = 0x0004,
    vsVisible = 0x0008,
    vsHasChildren = 0x0010,         // shows an expander even before children exist
    vsSelected = 0x0020,
    vsFocused = 0x0040,
    vsDeleted = 0x0080,             // freed inside a batch; memory kept until EndUpdate
    vsSortPending = 0x0100,         // children to be sorted when the batch ends
};

// One tree node. The owner's record follows it inline (TVirtualNodeT<D>).
struct TVirtualNode
{
    TVirtualNode* Parent = nullptr;
    std::vector<TVirtualNode*> Children;
    std::vector<TVirtualNode*> VisibleChildren; // model rows, rebuilt when stale
    std::uint32_t Index = 0;                    // position among all siblings
    std::int32_t Row = -1;                      // row among visible siblings, -1 when none
    std::uint32_t RowsGeneration = 0;           // VisibleChildren valid when equal to the tree's
    std::uint16_t States = vsVisible;
    std::uint64_t Serial = 0;                   // unique within its tree, never reused

    bool Has(TVirtualNodeState s) const { return (States & s) != 0; }
};
using PVirtualNode = TVirtualNode*;

template <class D>
struct TVirtualNodeT final : TVirtualNode
{
    // Lifetime of Data is managed by the tree so the record can die before the node's memory.
    union { D Data; };
    TVirtualNodeT() : Data() {}
    ~TVirtualNodeT() {}
};

using TColumnIndex = int;
constexpr TColumnIndex NoColumn = -1;

enum TVSTTextType { ttNormal, ttStatic };
enum TVTImageKind { ikNormal, ikSelected, ikState, ikOverlay };
enum TSortDirection { sdAscending, sdDescending };
enum TVTNodeAttachMode { amInsertBefore, amInsertAfter, amAddChildFirst, amAddChildLast };

// Font and colour of one cell; Painter is set only while the view paints.
struct TVTCanvas
{
    QPainter* Painter = nullptr;
    QFont Font;
    QColor FontColor;
    int TextWidth(const QString& text) const;
};

// A tree of nodes with one inline record each, shown to Qt views as an item model.
// Rows are the visible children of a node; hidden nodes cost no rows.
class TVirtualStringTree : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Roles { StateImageRole = Qt::UserRole + 1, NodeRole };

    explicit TVirtualStringTree(QObject* parent = nullptr);
    ~TVirtualStringTree() override; // frees records without calling OnFreeNode

    // ---- Per-node record. Clears the tree; each new node then carries one value-initialised D.
    template <class D>
    void SetNodeDataType()
    {
        Clear();
        FreeGraveyard();
        m_factory.create = []() -> PVirtualNode { return new TVirtualNodeT<D>(); };
        m_factory.destroyData = [](PVirtualNode n) { static_cast<TVirtualNodeT<D>*>(n)->Data.~D(); };
        m_factory.free = [](PVirtualNode n) { delete static_cast<TVirtualNodeT<D>*>(n); };
        m_factory.tag = TypeTag<D>();
    }
    template <class D>
    D* GetNodeData(PVirtualNode node) const
    {
        if (!node || node == m_root || node->Has(vsDeleted) || m_factory.tag != TypeTag<D>())
            return nullptr;
        return std::addressof(static_cast<TVirtualNodeT<D>*>(node)->Data);
    }

    // ---- Structure
    PVirtualNode RootNode() const { return m_root; }
    PVirtualNode AddChild(PVirtualNode parent, int position = -1); // null parent: top level
    PVirtualNode InsertNode(PVirtualNode node, TVTNodeAttachMode mode);
    void MoveTo(PVirtualNode node, PVirtualNode target, TVTNodeAttachMode mode);
    void DeleteNode(PVirtualNode node);
    void DeleteChildren(PVirtualNode node, bool resetHasChildren = false);
    void Clear();
    // Deletes the children and makes the node lazy and uninitialised again.
    void ResetNode(PVirtualNode node);

    int ChildCount(PVirtualNode node) const; // all children, hidden ones included
    int TotalCount() const { return m_count; }
    int GetNodeLevel(PVirtualNode node) const; // top level is 0
    // Checked node handles: a node's serial and the count of clears. A handle
    // (node, serial) names a live node while IsLiveNode says so; it never
    // reads the node's memory unless the node is still linked in the tree.
    std::uint64_t NodeSerial(PVirtualNode node) const { return node ? node->Serial : 0; }
    std::uint64_t ClearGeneration() const { return m_clearGeneration; }
    bool IsLiveNode(PVirtualNode node, std::uint64_t serial) const;
    // True while Clear frees the nodes (OnFreeNode may then drop whole lists at once).
    bool Clearing() const { return m_clearing; }

    // ---- Navigation (null means "none"; a null parent argument means the root)
    PVirtualNode GetFirst() const;
    PVirtualNode GetLast() const;
    PVirtualNode GetNext(PVirtualNode node) const;     // pre-order over all nodes
    PVirtualNode GetPrevious(PVirtualNode node) const; // reverse pre-order
    PVirtualNode GetFirstChild(PVirtualNode node) const;
    PVirtualNode GetLastChild(PVirtualNode node) const;
    PVirtualNode GetNextSibling(PVirtualNode node) const;
    PVirtualNode GetPreviousSibling(PVirtualNode node) const;
    PVirtualNode GetParent(PVirtualNode node) const; // null for top-level nodes
    PVirtualNode GetFirstVisible();
    PVirtualNode GetNextVisible(PVirtualNode node); // visible, all ancestors visible and expanded
    // Calls fn for node and its descendants in pre-order (all nodes when node is null).
    // The callback must not delete nodes.
    void IterateSubtree(PVirtualNode node,
                        const std::function<void(TVirtualStringTree*, PVirtualNode, bool& abort)>& fn);

    // ---- Visibility
    bool IsVisible(PVirtualNode node) const { return node && node->Has(vsVisible); }
    void SetVisible(PVirtualNode node, bool visible);
    bool FullyVisible(PVirtualNode node) const; // it and its ancestors visible, ancestors expanded
    // Runs OnInitNode again for the node (and its descendants that were initialised).
    void ReinitNode(PVirtualNode node, bool recursive);

    // ---- Expansion
    bool Expanded(PVirtualNode node) const { return node && node->Has(vsExpanded); }
    bool SetExpanded(PVirtualNode node, bool expanded); // false when refused or impossible
    void FullExpand(PVirtualNode node = nullptr);
    void FullCollapse(PVirtualNode node = nullptr);
    bool HasChildren(PVirtualNode node) const;
    void SetHasChildren(PVirtualNode node, bool value);

    // ---- Focus and selection
    PVirtualNode FocusedNode() const { return m_focused; }
    void SetFocusedNode(PVirtualNode node);
    TColumnIndex FocusedColumn() const { return m_focusedColumn; }
    bool Selected(PVirtualNode node) const { return node && node->Has(vsSelected); }
    // Without multi-select, selecting a node unselects the others.
    void SetSelected(PVirtualNode node, bool selected);
    void ClearSelection();
    PVirtualNode GetFirstSelected() const; // in tree order
    // Multi-select: Ctrl and Shift clicks extend the selection, code may select several nodes.
    // Off (the default): one selected node at most.
    void SetMultiSelect(bool on);
    bool MultiSelect() const { return m_multiSelect; }
    int SelectedCount() const { return static_cast<int>(m_selected.size()); }
    // Expands the node's ancestors and asks the view to scroll to it.
    void ScrollIntoView(PVirtualNode node, bool center = false);
    PVirtualNode GetNodeAt(int x, int y) const; // viewport coordinates of the attached view

    // ---- Sorting
    void Sort(PVirtualNode node, TColumnIndex column, TSortDirection direction, bool recursive = true);
    // Auto sort: children added to a node are sorted when the batch ends or, outside a batch,
    // when control returns to the event loop; a node is sorted at once when it is expanded.
    void SetAutoSort(bool on) { m_autoSort = on; }
    bool AutoSort() const { return m_autoSort; }
    void SetSortColumn(TColumnIndex c) { m_sortColumn = c; }
    TColumnIndex SortColumn() const { return m_sortColumn; }
    void SetSortDirection(TSortDirection d) { m_sortDirection = d; }
    TSortDirection SortDirection() const { return m_sortDirection; }

    // ---- Batches: no row signals inside; the outermost EndUpdate re-lays the model once.
    // Inside a batch: sorts the children added so far now, as the batch's end
    // would, so that a long batch spreads that work over its steps.
    void SortAddedChildren();
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return m_updateCount; }
    // True while the outermost EndUpdate announces the new layout (layoutChanged).
    bool EndingUpdate() const { return m_endingUpdate; }

    // ---- Repainting
    void InvalidateNode(PVirtualNode node);
    void Invalidate();

    // ---- Header, images, defaults
    void SetHeaderColumns(const QStringList& captions);
    int HeaderColumnCount() const { return static_cast<int>(m_captions.size()); }
    QString HeaderCaption(int column) const { return m_captions.value(column); }
    void SetImages(const QList<QIcon>& images) { m_images = images; }
    void SetStateImages(const QList<QIcon>& images) { m_stateImages = images; } // empty: same as Images
    void SetDefaultText(const QString& text) { m_defaultText = text; }
    void SetFont(const QFont& font) { m_font = font; }
    QFont Font() const { return m_font; }

    // ---- Node <-> model index
    QModelIndex IndexOf(PVirtualNode node, int column = 0); // invalid when the node has no row
    PVirtualNode NodeFromIndex(const QModelIndex& index) const;

    // ---- Event helpers used by the view (and by tests)
    QString GetText(PVirtualNode node, TColumnIndex column, TVSTTextType type = ttNormal);
    int GetImageIndex(PVirtualNode node, TVTImageKind kind, TColumnIndex column, bool* ghosted = nullptr);
    QIcon GetImage(PVirtualNode node, TVTImageKind kind, TColumnIndex column);
    QString GetHint(PVirtualNode node, TColumnIndex column);
    void AttachView(QAbstractItemView* view);
    QAbstractItemView* View() const;

    // ---- Events
    std::function<void(TVirtualStringTree*, PVirtualNode, TColumnIndex, TVSTTextType, QString&)> OnGetText;
    std::function<void(TVirtualStringTree*, PVirtualNode, TVTImageKind, TColumnIndex, bool& ghosted, int& index)>
        OnGetImageIndex;
    std::function<void(TVirtualStringTree*, TVTCanvas&, PVirtualNode, TColumnIndex, TVSTTextType)> OnPaintText;
    std::function<void(TVirtualStringTree*, TVTCanvas&, PVirtualNode, TColumnIndex, const QString& text,
                       const QRect& cellRect, bool& defaultDraw)>
        OnDrawText;
    std::function<void(TVirtualStringTree*, QPainter*, PVirtualNode, const QRect& itemRect, bool& customDraw)>
        OnBeforeItemPaint;
    std::function<void(TVirtualStringTree*, QPainter*, PVirtualNode, const QRect& itemRect)> OnAfterItemPaint;
    std::function<void(TVirtualStringTree*, PVirtualNode, PVirtualNode, TColumnIndex, int& result)> OnCompareNodes;
    // Optional: a node's sort key. When it gives one for every child of a node, the
    // children are put in the order of their keys (ties keep their order). It may
    // give a key only where OnCompareNodes orders nodes by their keys' difference.
    std::function<bool(TVirtualStringTree*, PVirtualNode, TColumnIndex, qint64& key)> OnGetSortKey;
    // Once per node, before it first becomes a row (or at once when added under shown rows
    // outside a batch). The handler may hide the node.
    std::function<void(TVirtualStringTree*, PVirtualNode)> OnInitNode;
    std::function<void(TVirtualStringTree*, PVirtualNode)> OnInitChildren; // lazy node: add children here
    std::function<void(TVirtualStringTree*, PVirtualNode, bool& allowed)> OnExpanding;
    std::function<void(TVirtualStringTree*, PVirtualNode, bool& allowed)> OnCollapsing;
    std::function<void(TVirtualStringTree*, PVirtualNode)> OnExpanded;
    std::function<void(TVirtualStringTree*, PVirtualNode)> OnCollapsed;
    std::function<void(TVirtualStringTree*, PVirtualNode)> OnChange; // selection changed
    std::function<void(TVirtualStringTree*, PVirtualNode, TColumnIndex)> OnFocusChanged;
    std::function<void(TVirtualStringTree*)> OnClick;
    std::function<void(TVirtualStringTree*)> OnDblClick;
    // True when a double click on the node opens it and leaves its expansion
    // as it is (a document with child nodes); unset: the double click toggles.
    std::function<bool(TVirtualStringTree*, PVirtualNode)> OnDblClickKeepsExpansion;
    std::function<void(TVirtualStringTree*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)> OnMouseDown;
    std::function<void(TVirtualStringTree*, QChar& key)> OnKeyPress; // set key to 0 to swallow it
    std::function<void(TVirtualStringTree*, PVirtualNode, TColumnIndex, QString& hint)> OnGetHint;
    std::function<void(TVirtualStringTree*, PVirtualNode)> OnFreeNode; // before the record is destroyed

    // ---- QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void ExpandedChanged(TVirtualNode* node, bool expanded);
    void SelectionFlagChanged(TVirtualNode* node, bool selected); // null node: selection cleared
    void FocusedNodeChanged(TVirtualNode* node);
    void MultiSelectChanged(bool on);
    void ScrollIntoViewRequested(TVirtualNode* node, bool center);
    void UpdateBegun();
    void UpdateEnded();
    void RepaintRequested();
    // Before Clear frees the nodes, and before the tree's end frees them (while they
    // are still readable); holders of nodes or records of this tree drop them here.
    void NodesAboutToGo();

private:
    using FreeFn = void (*)(PVirtualNode);
    struct Factory
    {
        PVirtualNode (*create)() = nullptr;
        void (*destroyData)(PVirtualNode) = nullptr;
        void (*free)(PVirtualNode) = nullptr;
        const void* tag = nullptr;
    };
    template <class D>
    static const void* TypeTag()
    {
        static const char tag = 0;
        return &tag;
    }

    static constexpr unsigned kIdShift = 10;
    static quintptr IdOf(const TVirtualNode* node);
    static PVirtualNode NodeOfId(quintptr id);
    QModelIndex MakeIndex(int row, int column, const TVirtualNode* node) const;
    PVirtualNode Resolve(PVirtualNode node) const { return node ? node : m_root; }
    bool InBatch() const { return m_updateCount > 0; }
    bool RowsClean(PVirtualNode node) const { return node->RowsGeneration == m_generation; }
    bool RowsKnown(PVirtualNode node) const;
    void MarkRowsStale(PVirtualNode node);
    const std::vector<PVirtualNode>& Rows(PVirtualNode node) const;
    void EnsureInit(PVirtualNode node) const;
    void InitChildren(PVirtualNode node);
    bool Reachable(PVirtualNode node) const;
    // The same, stopping at ancestors already found reachable (collected in
    // `known`), so that many deep nodes cost their nodes once.
    bool Reachable(PVirtualNode node, std::unordered_set<PVirtualNode>& known) const;
    QModelIndex ParentIndex(PVirtualNode node) const;
    int RowInsertPosition(PVirtualNode node) const;
    void InsertRow(PVirtualNode node);
    void RemoveRow(PVirtualNode node);
    void Link(PVirtualNode node, PVirtualNode parent, int position);
    void Unlink(PVirtualNode node);
    void FreeSubtree(PVirtualNode node);
    void ReleaseMemory(PVirtualNode node);
    void SortChildren(PVirtualNode node, TColumnIndex column, TSortDirection direction, bool recursive);
    void SortPendingChildren();
    bool SortedChildren(PVirtualNode node, TColumnIndex column, TSortDirection direction,
                        std::vector<PVirtualNode>& sorted);
    bool SortedChildrenByKeys(PVirtualNode node, TColumnIndex column, TSortDirection direction,
                              std::vector<PVirtualNode>& sorted, bool& changed);
    void FlushPendingSorts();
    void BeginLayout();
    void EndLayout();
    void ChangeSelectionFlag(PVirtualNode node, bool selected);
    bool UnselectOthers(PVirtualNode keep); // flags only; true when any node was unselected
    PVirtualNode NewNode();
    FreeFn FreeFunction() const;
    void FreeGraveyard();
    PVirtualNode AfterSubtree(PVirtualNode node) const;

    friend class TVirtualStringTreeView;
    void SetFocusedFromView(PVirtualNode node, TColumnIndex column);
    void SetSelectedFromView(PVirtualNode node, bool selected);
    void NotifyChange(PVirtualNode node);
    bool ChangingStructure() const { return m_structureDepth > 0; }

    Factory m_factory;
    PVirtualNode m_root = nullptr;
    int m_count = 0;
    std::uint32_t m_generation = 1;
    int m_updateCount = 0;
    int m_structureDepth = 0;
    int m_layoutDepth = 0;
    bool m_destroying = false;
    bool m_clearing = false;
    bool m_endingUpdate = false;
    std::uint64_t m_nextSerial = 0;
    std::uint64_t m_clearGeneration = 0;
    std::vector<std::pair<PVirtualNode, FreeFn>> m_graveyard;
    std::vector<PVirtualNode> m_sortPending;
    std::vector<PVirtualNode> m_selected;
    PVirtualNode m_focused = nullptr;
    TColumnIndex m_focusedColumn = 0;
    bool m_multiSelect = false;
    bool m_autoSort = false;
    bool m_sortFlushQueued = false;
    TColumnIndex m_sortColumn = 0;
    TSortDirection m_sortDirection = sdAscending;
    QStringList m_captions;
    QList<QIcon> m_images;
    QList<QIcon> m_stateImages;
    QString m_defaultText;
    QFont m_font;
    QPointer<QAbstractItemView> m_view;
};
