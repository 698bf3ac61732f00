/*
 * Keeps a tree of heap nodes and presents it to Qt views as an item model, with callbacks
 * supplying text, images, order and children on demand. A node holds all its children and,
 * separately, the shown ones, whose list is built on demand and made stale by a generation number.
 * Outside a batch, changes send row or layout signals; within one, rows are only marked stale and
 * EndUpdate remaps the persistent indexes at once. Deleted nodes are flagged, and during a batch
 * their memory outlives them. Callbacks may change the tree, so node state is tested again after
 * many of them.
 */
#include "platform/virtualtree/virtualstringtree.h"

#include "platform/displaytext/displaytext.h"

#include <QAbstractItemView>
#include <QBrush>
#include <QFontMetrics>

#include <algorithm>

int TVTCanvas::TextWidth(const QString& text) const
{
    return QFontMetrics(Font).horizontalAdvance(text);
}

namespace {

void RenumberIndex(std::vector<PVirtualNode>& list, size_t from)
{
    // Siblings are reached through Index, so each change of a child list must renumber from the
    // first position that shifted.
    for (size_t i = from; i < list.size(); ++i)
        list[i]->Index = static_cast<std::uint32_t>(i);
}

void RenumberRows(std::vector<PVirtualNode>& list, size_t from)
{
    for (size_t i = from; i < list.size(); ++i)
        list[i]->Row = static_cast<std::int32_t>(i);
}

// Stable merge sort that stays in bounds even when the comparison is not a strict order.
template <class Less>
void MergeSort(std::vector<PVirtualNode>& v, std::vector<PVirtualNode>& tmp, size_t lo, size_t hi, Less& less)
{
    // The range excludes hi. tmp must be as long as v, because each merge writes to the same
    // positions that it later copies back.
    if (hi - lo < 2)
        return;
    const size_t mid = lo + (hi - lo) / 2;
    MergeSort(v, tmp, lo, mid, less);
    MergeSort(v, tmp, mid, hi, less);
    size_t i = lo, j = mid, k = lo;
    // The right half supplies an element only when it is strictly less, so equal nodes keep their
    // order.
    while (i < mid && j < hi)
        tmp[k++] = less(v[j], v[i]) ? v[j++] : v[i++];
    while (i < mid)
        tmp[k++] = v[i++];
    while (j < hi)
        tmp[k++] = v[j++];
    std::copy(tmp.begin() + static_cast<std::ptrdiff_t>(lo), tmp.begin() + static_cast<std::ptrdiff_t>(hi),
              v.begin() + static_cast<std::ptrdiff_t>(lo));
}

} // namespace

TVirtualStringTree::TVirtualStringTree(QObject* parent) : QAbstractItemModel(parent)
{
    // The root stands for the invalid QModelIndex. It starts expanded and initialized, so
    // OnInitChildren is not asked to fill it. It is made with plain new rather than by the
    // factory, and the destructor deletes it to match.
    m_root = new TVirtualNode;
    m_root->States = vsVisible | vsExpanded | vsInitialized | vsChildrenInitialized;
}

TVirtualStringTree::~TVirtualStringTree()
{
    if (!m_root->Children.empty())
        emit NodesAboutToGo();
    // From here OnFreeNode stays silent, while destroyData still releases each node's record.
    m_destroying = true;
    for (PVirtualNode c : m_root->Children) {
        FreeSubtree(c);
        ReleaseMemory(c);
    }
    m_root->Children.clear();
    // Needed when the tree is destroyed inside a batch, where ReleaseMemory has only queued the
    // nodes.
    FreeGraveyard();
    delete m_root;
}

// ---------------------------------------------------------------- index ids

// An index carries its node's address with the higher bits folded into the
// lower ones (reversibly): model indexes hash by their id's low bits, and
// node addresses alone share them, so Qt's persistent index table grows
// long collision runs that make every remap of expanded rows slow.
quintptr TVirtualStringTree::IdOf(const TVirtualNode* node)
{
    const auto x = reinterpret_cast<quintptr>(node);
    return x ^ (x >> kIdShift);
}

PVirtualNode TVirtualStringTree::NodeOfId(quintptr id)
{
    // Xors the id with all its right shifts by multiples of kIdShift. With a shift of 4 and three
    // groups a, b, c, the id holds a, a^b, b^c; adding the shifted copies gives a, then a^b^a = b,
    // then b^c^a^b^a = c. Zero maps to zero, so a null node survives the round trip.
    quintptr x = id;
    for (unsigned shift = kIdShift; shift < sizeof(quintptr) * 8; shift += kIdShift)
        x ^= id >> shift;
    return reinterpret_cast<PVirtualNode>(x);
}

QModelIndex TVirtualStringTree::MakeIndex(int row, int column, const TVirtualNode* node) const
{
    return createIndex(row, column, IdOf(node));
}

// ---------------------------------------------------------------- node memory

PVirtualNode TVirtualStringTree::NewNode()
{
    PVirtualNode n = m_factory.create ? m_factory.create() : new TVirtualNode;
    // The rising serial tells a new node from an older one that had the same address; IsLiveNode
    // compares both.
    n->Serial = ++m_nextSerial;
    return n;
}

bool TVirtualStringTree::IsLiveNode(PVirtualNode node, std::uint64_t serial) const
{
    if (!node || node == m_root || serial == 0)
        return false;
    // Searched among the linked nodes: a freed node's memory is never read.
    std::vector<PVirtualNode> stack(m_root->Children.rbegin(), m_root->Children.rend());
    // The pointer asked about is compared and not followed, so the price of the answer is a walk
    // over as much as the whole tree.
    while (!stack.empty()) {
        PVirtualNode n = stack.back();
        stack.pop_back();
        if (n == node)
            return !n->Has(vsDeleted) && n->Serial == serial;
        stack.insert(stack.end(), n->Children.rbegin(), n->Children.rend());
    }
    return false;
}

TVirtualStringTree::FreeFn TVirtualStringTree::FreeFunction() const
{
    if (m_factory.free)
        return m_factory.free;
    return [](PVirtualNode n) { delete n; };
}

void TVirtualStringTree::FreeGraveyard()
{
    for (auto& [node, fn] : m_graveyard)
        fn(node);
    m_graveyard.clear();
}

// Events, record destruction and bookkeeping for a subtree; the nodes stay linked below node.
void TVirtualStringTree::FreeSubtree(PVirtualNode node)
{
    // Children go first. OnFreeNode runs before destroyData so that it can still read the record.
    for (PVirtualNode c : node->Children)
        FreeSubtree(c);
    if (OnFreeNode && !m_destroying)
        OnFreeNode(this, node);
    if (m_factory.destroyData)
        m_factory.destroyData(node);
    // Drops the references the tree itself keeps (selection, focus, pending sort) so that none of
    // them outlives the node. No selection or focus signal is sent for this.
    if (node->Has(vsSelected))
        m_selected.erase(std::remove(m_selected.begin(), m_selected.end(), node), m_selected.end());
    if (m_focused == node)
        m_focused = nullptr;
    if (node->Has(vsSortPending))
        m_sortPending.erase(std::remove(m_sortPending.begin(), m_sortPending.end(), node), m_sortPending.end());
    node->States = static_cast<std::uint16_t>(node->States | vsDeleted);
    --m_count;
}

// Frees the memory of a freed subtree, or keeps it until the batch ends so stale indexes stay harmless.
void TVirtualStringTree::ReleaseMemory(PVirtualNode node)
{
    // The children have to be released first, because their list lives in the node's own memory.
    for (PVirtualNode c : node->Children)
        ReleaseMemory(c);
    // The free function is stored with each node, so a factory set later in the batch does not
    // apply to nodes released before.
    if (InBatch())
        m_graveyard.emplace_back(node, FreeFunction());
    else
        FreeFunction()(node);
}

// ---------------------------------------------------------------- rows

bool TVirtualStringTree::RowsKnown(PVirtualNode node) const
{
    // True when a change among the node's children must be announced by row signals now: no batch
    // or layout change is running, and every row list up to the root is built and contains the
    // chain. When false, marking the rows stale is enough. Expansion plays no part, since a view
    // may hold rows of collapsed nodes.
    if (InBatch() || m_layoutDepth > 0)
        return false;
    for (PVirtualNode n = node;; n = n->Parent) {
        if (!RowsClean(n))
            return false;
        if (n == m_root)
            return true;
        if (n->Has(vsDeleted) || !n->Has(vsVisible) || n->Row < 0)
            return false;
    }
}

void TVirtualStringTree::MarkRowsStale(PVirtualNode node)
{
    // Zero is not used as a current generation, because EndUpdate skips it when the counter wraps.
    node->RowsGeneration = 0;
}

void TVirtualStringTree::EnsureInit(PVirtualNode node) const
{
    if (node->Has(vsInitialized))
        return;
    // Set before the callback, so a handler that leads back to this node does not start its
    // initialization again.
    node->States = static_cast<std::uint16_t>(node->States | vsInitialized);
    if (OnInitNode)
        OnInitNode(const_cast<TVirtualStringTree*>(this), node);
}

const std::vector<PVirtualNode>& TVirtualStringTree::Rows(PVirtualNode node) const
{
    if (RowsClean(node))
        return node->VisibleChildren;
    // A separate pass, because OnInitNode may hide nodes; row numbers are given out only once the
    // flags are settled. Counting by position rather than by iterator copes with children added by
    // the handler.
    for (size_t i = 0; i < node->Children.size(); ++i)
        EnsureInit(node->Children[i]);
    auto& rows = node->VisibleChildren;
    rows.clear();
    for (PVirtualNode c : node->Children) {
        if (c->Has(vsVisible)) {
            c->Row = static_cast<std::int32_t>(rows.size());
            rows.push_back(c);
        } else {
            c->Row = -1;
        }
    }
    node->RowsGeneration = m_generation;
    return rows;
}

bool TVirtualStringTree::Reachable(PVirtualNode node) const
{
    for (PVirtualNode n = node; n != m_root; n = n->Parent) {
        if (n->Has(vsDeleted))
            return false;
        // Builds the parent's row list, so that n->Row is current before it is tested.
        Rows(n->Parent);
        if (!n->Has(vsVisible) || n->Row < 0)
            return false;
    }
    return true;
}

bool TVirtualStringTree::Reachable(PVirtualNode node, std::unordered_set<PVirtualNode>& known) const
{
    std::vector<PVirtualNode> walked;
    for (PVirtualNode n = node; n != m_root && !known.count(n); n = n->Parent) {
        if (n->Has(vsDeleted))
            return false;
        Rows(n->Parent);
        if (!n->Has(vsVisible) || n->Row < 0)
            return false;
        walked.push_back(n);
    }
    // A chain is remembered only when it held all the way to the root or to a known node; a failed
    // walk has returned above without leaving a trace.
    known.insert(walked.begin(), walked.end());
    return true;
}

QModelIndex TVirtualStringTree::ParentIndex(PVirtualNode node) const
{
    PVirtualNode p = node->Parent;
    // Uses the parent's Row as it stands, so the caller must have made sure that the rows are
    // known.
    return p == m_root ? QModelIndex() : MakeIndex(p->Row, 0, p);
}

int TVirtualStringTree::RowInsertPosition(PVirtualNode node) const
{
    const auto& siblings = node->Parent->Children;
    // Looks back for the nearest shown sibling. With earlier siblings at rows 0, -1 and -1, the
    // new node gets row 1; with none shown it gets row 0.
    for (size_t i = node->Index; i-- > 0;)
        if (siblings[i]->Row >= 0)
            return siblings[i]->Row + 1;
    return 0;
}

void TVirtualStringTree::InsertRow(PVirtualNode node)
{
    PVirtualNode parent = node->Parent;
    const int r = RowInsertPosition(node);
    // The position is worked out before the signal, and the row list changes only between begin
    // and end, as Qt requires of a model.
    beginInsertRows(ParentIndex(node), r, r);
    auto& rows = parent->VisibleChildren;
    rows.insert(rows.begin() + r, node);
    RenumberRows(rows, static_cast<size_t>(r));
    endInsertRows();
}

void TVirtualStringTree::RemoveRow(PVirtualNode node)
{
    PVirtualNode parent = node->Parent;
    const int r = node->Row;
    ++m_structureDepth;
    beginRemoveRows(ParentIndex(node), r, r);
    auto& rows = parent->VisibleChildren;
    rows.erase(rows.begin() + r);
    RenumberRows(rows, static_cast<size_t>(r));
    // -1 marks a node without a row. It is set before endRemoveRows so that connected slots meet a
    // consistent state.
    node->Row = -1;
    endRemoveRows();
    --m_structureDepth;
}

void TVirtualStringTree::Link(PVirtualNode node, PVirtualNode parent, int position)
{
    auto& list = parent->Children;
    // A negative or too large position appends, which is how -1 comes to mean "last".
    const size_t pos = (position < 0 || static_cast<size_t>(position) > list.size()) ? list.size()
                                                                                      : static_cast<size_t>(position);
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(pos), node);
    RenumberIndex(list, pos);
    node->Parent = parent;
    node->Row = -1;
    // A real child settles the question of lazy children: OnInitChildren will not run for this
    // parent afterwards unless vsChildrenInitialized is cleared again.
    parent->States = static_cast<std::uint16_t>(parent->States | vsHasChildren | vsChildrenInitialized);
}

void TVirtualStringTree::Unlink(PVirtualNode node)
{
    PVirtualNode parent = node->Parent;
    auto& list = parent->Children;
    list.erase(list.begin() + node->Index);
    RenumberIndex(list, node->Index);
    // The row list is patched in place only while it is current. A stale list may disagree with
    // the Row values, so it is left for Rows to rebuild.
    if (RowsClean(parent) && node->Row >= 0) {
        auto& rows = parent->VisibleChildren;
        rows.erase(rows.begin() + node->Row);
        RenumberRows(rows, static_cast<size_t>(node->Row));
    }
    node->Row = -1;
}

void TVirtualStringTree::BeginLayout()
{
    if (m_layoutDepth++ == 0)
        emit layoutAboutToBeChanged();
}

void TVirtualStringTree::EndLayout()
{
    // Only the outermost call goes on. It then holds the depth above zero during the remap, so
    // RowsKnown stays false and init handlers run by Reachable cannot send row signals in the
    // middle of it.
    if (--m_layoutDepth > 0)
        return;
    // Persistent indexes follow their nodes; indexes of freed nodes become invalid.
    ++m_layoutDepth;
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    // The view keeps an index of every expanded node: their ancestors are checked once.
    std::unordered_set<PVirtualNode> reachable;
    for (const QModelIndex& i : from) {
        // Nodes deleted in a batch still have their memory here, which is what makes reading
        // vsDeleted possible; the graveyard must not be emptied before this loop.
        PVirtualNode n = NodeOfId(i.internalId());
        const bool valid = n && !n->Has(vsDeleted) && n != m_root && i.column() < columnCount()
            && Reachable(n, reachable);
        to.append(valid ? MakeIndex(n->Row, i.column(), n) : QModelIndex());
    }
    changePersistentIndexList(from, to);
    --m_layoutDepth;
    emit layoutChanged();
}

// ---------------------------------------------------------------- structure

PVirtualNode TVirtualStringTree::AddChild(PVirtualNode parent, int position)
{
    parent = Resolve(parent);
    if (parent->Has(vsDeleted))
        return nullptr;
    PVirtualNode node = NewNode();
    // Assigned rather than added, so a node starts visible and uninitialized whatever flags the
    // factory gave it.
    node->States = vsVisible;
    ++m_count;
    const bool known = RowsKnown(parent);
    Link(node, parent, position);
    if (known) {
        EnsureInit(node);
        // OnInitNode may have hidden or deleted the node, started a batch or caused the rows to be
        // rebuilt, so each condition is tested anew before a row is announced.
        if (node->Has(vsVisible) && !node->Has(vsDeleted) && node->Row < 0 && RowsKnown(parent))
            InsertRow(node);
    } else {
        MarkRowsStale(parent);
    }
    if (m_autoSort && OnCompareNodes) {
        // Sorted later, once the caller has filled the new record.
        if (!parent->Has(vsSortPending)) {
            // The flag keeps a parent from being queued twice: a thousand children added in a row
            // lead to one sort.
            parent->States = static_cast<std::uint16_t>(parent->States | vsSortPending);
            m_sortPending.push_back(parent);
        }
        // Outside a batch one queued call serves all waiting parents. It runs from the event loop,
        // so until then new nodes stand where they were inserted.
        if (!InBatch() && !m_sortFlushQueued) {
            m_sortFlushQueued = true;
            QMetaObject::invokeMethod(this, &TVirtualStringTree::FlushPendingSorts, Qt::QueuedConnection);
        }
    }
    return node;
}

PVirtualNode TVirtualStringTree::InsertNode(PVirtualNode node, TVTNodeAttachMode mode)
{
    switch (mode) {
    case amAddChildFirst:
        return AddChild(node, 0);
    case amAddChildLast:
        return AddChild(node, -1);
    case amInsertBefore:
    case amInsertAfter:
        if (!node || node == m_root || node->Has(vsDeleted))
            return nullptr;
        // Beside a node at index 2, amInsertBefore gives position 2 and amInsertAfter gives 3.
        return AddChild(node->Parent, static_cast<int>(node->Index) + (mode == amInsertAfter ? 1 : 0));
    }
    return nullptr;
}

void TVirtualStringTree::MoveTo(PVirtualNode node, PVirtualNode target, TVTNodeAttachMode mode)
{
    if (!node || node == m_root || node->Has(vsDeleted))
        return;
    PVirtualNode newParent = nullptr;
    int pos = -1;
    if (mode == amAddChildFirst || mode == amAddChildLast) {
        newParent = Resolve(target);
        pos = mode == amAddChildFirst ? 0 : -1;
    } else {
        if (!target || target == m_root || target == node)
            return;
        newParent = target->Parent;
        pos = static_cast<int>(target->Index) + (mode == amInsertAfter ? 1 : 0);
    }
    for (PVirtualNode p = newParent; p; p = p->Parent)
        if (p == node)
            return; // not below itself
    // Outside a batch a move is announced as a layout change, not as a removal and an insertion,
    // so persistent indexes follow the node to its new place.
    const bool notify = !InBatch();
    if (notify)
        BeginLayout();
    PVirtualNode oldParent = node->Parent;
    // Taking the node out shifts its later siblings down by one. Moving index 1 to just after
    // index 3 starts with position 4 and becomes 3; the target then lies at index 2 and the node
    // lands right behind it.
    if (oldParent == newParent && pos > static_cast<int>(node->Index))
        --pos;
    Unlink(node);
    MarkRowsStale(oldParent);
    if (oldParent->Children.empty())
        oldParent->States = static_cast<std::uint16_t>(oldParent->States & ~vsHasChildren);
    // Unlike AddChild, a move does not queue a sort, so the given position stands even with
    // automatic sorting on.
    Link(node, newParent, pos);
    MarkRowsStale(newParent);
    if (notify)
        EndLayout();
}

void TVirtualStringTree::DeleteNode(PVirtualNode node)
{
    if (!node || node == m_root || node->Has(vsDeleted))
        return;
    PVirtualNode parent = node->Parent;
    ++m_structureDepth;
    // Taken before anything changes, so that beginRemoveRows and endRemoveRows are sent as a pair
    // or not at all, whatever the handlers do in between.
    const bool known = RowsKnown(parent) && node->Row >= 0;
    if (known)
        beginRemoveRows(ParentIndex(node), node->Row, node->Row);
    // Handlers run while the node is still linked and can ask for its parent and siblings.
    // Unlinking comes next and memory goes last, since Unlink still reads the node.
    FreeSubtree(node);
    Unlink(node);
    // A hidden node under a parent with known rows needs neither a signal nor a rebuild, as no
    // shown row changes.
    if (known)
        endRemoveRows();
    else if (!RowsKnown(parent))
        MarkRowsStale(parent);
    if (parent->Children.empty())
        parent->States = static_cast<std::uint16_t>(parent->States & ~vsHasChildren);
    ReleaseMemory(node);
    --m_structureDepth;
}

void TVirtualStringTree::DeleteChildren(PVirtualNode node, bool resetHasChildren)
{
    node = Resolve(node);
    if (node->Has(vsDeleted))
        return;
    if (!node->Children.empty()) {
        ++m_structureDepth;
        // All shown children leave in one signal covering rows 0 to count - 1. When every child is
        // hidden there is nothing to announce.
        const bool known = RowsKnown(node) && !node->VisibleChildren.empty();
        if (known)
            beginRemoveRows(node == m_root ? QModelIndex() : MakeIndex(node->Row, 0, node), 0,
                            static_cast<int>(node->VisibleChildren.size()) - 1);
        std::vector<PVirtualNode> children;
        // Detached first, so handlers see a node without children and cannot alter the list being
        // walked.
        children.swap(node->Children);
        for (PVirtualNode c : children)
            FreeSubtree(c);
        node->VisibleChildren.clear();
        if (known)
            endRemoveRows();
        else if (!RowsKnown(node))
            MarkRowsStale(node);
        for (PVirtualNode c : children)
            ReleaseMemory(c);
        --m_structureDepth;
    }
    // vsChildrenInitialized is left as it was, so a node emptied here is not filled again by
    // OnInitChildren; ResetNode clears that flag for this purpose.
    if (resetHasChildren || node->Children.empty())
        node->States = static_cast<std::uint16_t>(node->States & ~vsHasChildren);
}

void TVirtualStringTree::Clear()
{
    if (!m_root->Children.empty())
        emit NodesAboutToGo();
    ++m_clearGeneration;
    const bool wasClearing = m_clearing;
    m_clearing = true;
    // Restores the earlier value on each way out, the early return included, so a nested Clear
    // leaves the flag set for the outer one.
    struct Reset
    {
        bool& flag;
        bool value;
        ~Reset() { flag = value; }
    } reset{m_clearing, wasClearing};
    // In a batch stale indexes must stay readable until EndUpdate remaps them, so the nodes take
    // the ordinary deletion path. Otherwise a model reset discards all persistent indexes at once
    // and no remap is needed.
    if (InBatch()) {
        DeleteChildren(m_root);
        return;
    }
    ++m_structureDepth;
    beginResetModel();
    std::vector<PVirtualNode> children;
    children.swap(m_root->Children);
    for (PVirtualNode c : children)
        FreeSubtree(c);
    m_root->VisibleChildren.clear();
    MarkRowsStale(m_root);
    for (PVirtualNode c : children)
        ReleaseMemory(c);
    FreeGraveyard();
    m_focused = nullptr;
    m_selected.clear();
    endResetModel();
    --m_structureDepth;
}

void TVirtualStringTree::ResetNode(PVirtualNode node)
{
    if (!node || node == m_root || node->Has(vsDeleted))
        return;
    // Remembered now because DeleteChildren clears vsHasChildren. The promise is renewed at the
    // end, so the next expansion asks OnInitChildren again.
    const bool lazy = HasChildren(node);
    // Collapsed directly rather than through SetExpanded, so OnCollapsing cannot refuse and
    // neither collapse callback runs.
    if (node->Has(vsExpanded)) {
        node->States = static_cast<std::uint16_t>(node->States & ~vsExpanded);
        emit ExpandedChanged(node, false);
    }
    DeleteChildren(node, true);
    node->States = static_cast<std::uint16_t>(node->States & ~vsChildrenInitialized);
    if (lazy)
        SetHasChildren(node, true);
}

int TVirtualStringTree::ChildCount(PVirtualNode node) const
{
    return static_cast<int>(Resolve(node)->Children.size());
}

int TVirtualStringTree::GetNodeLevel(PVirtualNode node) const
{
    // The root and null give -1, so top-level nodes are at level 0.
    if (!node || node == m_root)
        return -1;
    int level = 0;
    for (PVirtualNode p = node->Parent; p && p != m_root; p = p->Parent)
        ++level;
    return level;
}

// ---------------------------------------------------------------- navigation

PVirtualNode TVirtualStringTree::GetFirst() const
{
    return GetFirstChild(m_root);
}

PVirtualNode TVirtualStringTree::GetLast() const
{
    // Follows the last child down to the deepest node, regardless of visibility and expansion.
    PVirtualNode n = m_root;
    while (!n->Children.empty())
        n = n->Children.back();
    return n == m_root ? nullptr : n;
}

PVirtualNode TVirtualStringTree::AfterSubtree(PVirtualNode node) const
{
    // Climbs until some ancestor has a next sibling; that is the first node after the whole
    // subtree in top-down order, or null at the end of the tree.
    for (PVirtualNode n = node; n && n != m_root; n = n->Parent) {
        const auto& siblings = n->Parent->Children;
        if (n->Index + 1 < siblings.size())
            return siblings[n->Index + 1];
    }
    return nullptr;
}

PVirtualNode TVirtualStringTree::GetNext(PVirtualNode node) const
{
    if (!node)
        return nullptr;
    // Steps through existing children only; lazy ones are not created by walking.
    if (!node->Children.empty())
        return node->Children.front();
    return AfterSubtree(node);
}

PVirtualNode TVirtualStringTree::GetPrevious(PVirtualNode node) const
{
    if (!node || node == m_root)
        return nullptr;
    PVirtualNode prev = GetPreviousSibling(node);
    if (!prev)
        return node->Parent == m_root ? nullptr : node->Parent;
    // The reverse of GetNext: the node just before is the deepest last descendant of the previous
    // sibling, or the parent when there is no such sibling.
    while (!prev->Children.empty())
        prev = prev->Children.back();
    return prev;
}

PVirtualNode TVirtualStringTree::GetFirstChild(PVirtualNode node) const
{
    node = Resolve(node);
    return node->Children.empty() ? nullptr : node->Children.front();
}

PVirtualNode TVirtualStringTree::GetLastChild(PVirtualNode node) const
{
    node = Resolve(node);
    return node->Children.empty() ? nullptr : node->Children.back();
}

PVirtualNode TVirtualStringTree::GetNextSibling(PVirtualNode node) const
{
    if (!node || node == m_root)
        return nullptr;
    const auto& siblings = node->Parent->Children;
    return node->Index + 1 < siblings.size() ? siblings[node->Index + 1] : nullptr;
}

PVirtualNode TVirtualStringTree::GetPreviousSibling(PVirtualNode node) const
{
    if (!node || node == m_root || node->Index == 0)
        return nullptr;
    return node->Parent->Children[node->Index - 1];
}

PVirtualNode TVirtualStringTree::GetParent(PVirtualNode node) const
{
    if (!node || node == m_root || node->Parent == m_root)
        return nullptr;
    return node->Parent;
}

PVirtualNode TVirtualStringTree::GetFirstVisible()
{
    for (PVirtualNode c : m_root->Children) {
        // Initialized before the test, because OnInitNode may hide the node.
        EnsureInit(c);
        if (c->Has(vsVisible))
            return c;
    }
    return nullptr;
}

PVirtualNode TVirtualStringTree::GetNextVisible(PVirtualNode node)
{
    if (!node || node == m_root)
        return nullptr;
    // The highest node whose subtree cannot be shown: a hidden node or a collapsed ancestor.
    PVirtualNode skipFrom = nullptr;
    // Runs up to the root and overwrites skipFrom on the way, so the topmost obstacle wins.
    // Starting at B inside collapsed A, skipFrom becomes A and the search goes on with A's next
    // sibling instead of B's.
    for (PVirtualNode n = node; n != m_root; n = n->Parent) {
        if (!n->Has(vsVisible))
            skipFrom = n;
        if (n->Parent != m_root && !n->Parent->Has(vsExpanded))
            skipFrom = n->Parent;
    }
    if (!skipFrom) {
        if (node->Has(vsExpanded))
            for (size_t i = 0; i < node->Children.size(); ++i) {
                PVirtualNode c = node->Children[i];
                EnsureInit(c);
                if (c->Has(vsVisible))
                    return c;
            }
        skipFrom = node;
    }
    // Tries the later siblings at each level, then climbs. The children were dealt with above, or
    // cannot be shown.
    for (PVirtualNode n = skipFrom; n != m_root; n = n->Parent) {
        const auto& siblings = n->Parent->Children;
        for (size_t i = n->Index + 1; i < siblings.size(); ++i) {
            EnsureInit(siblings[i]);
            if (siblings[i]->Has(vsVisible))
                return siblings[i];
        }
    }
    return nullptr;
}

void TVirtualStringTree::IterateSubtree(PVirtualNode node,
                                        const std::function<void(TVirtualStringTree*, PVirtualNode, bool&)>& fn)
{
    PVirtualNode cur = node && node != m_root ? node : GetFirst();
    PVirtualNode stop = node && node != m_root ? AfterSubtree(node) : nullptr;
    bool abort = false;
    while (cur && cur != stop && !abort) {
        // The successor and the stopping node are fixed before the callback runs. Outside a batch
        // the callback may delete a childless cur, but must not free next or stop.
        PVirtualNode next = GetNext(cur);
        fn(this, cur, abort);
        cur = next;
    }
}

// ---------------------------------------------------------------- visibility

void TVirtualStringTree::SetVisible(PVirtualNode node, bool visible)
{
    if (!node || node == m_root || node->Has(vsDeleted) || node->Has(vsVisible) == visible)
        return;
    PVirtualNode parent = node->Parent;
    const bool known = RowsKnown(parent);
    if (!visible) {
        if (known && node->Row >= 0)
            RemoveRow(node);
        node->States = static_cast<std::uint16_t>(node->States & ~vsVisible);
    } else {
        // The flag is set before the initialization so that OnInitNode can hide the node again; it
        // is therefore read once more before a row is inserted.
        node->States = static_cast<std::uint16_t>(node->States | vsVisible);
        if (known) {
            EnsureInit(node);
            if (node->Has(vsVisible) && node->Row < 0 && RowsKnown(parent))
                InsertRow(node);
        }
    }
    if (!known)
        MarkRowsStale(parent);
}

bool TVirtualStringTree::FullyVisible(PVirtualNode node) const
{
    if (!node || node == m_root || node->Has(vsDeleted))
        return false;
    for (PVirtualNode n = node; n != m_root; n = n->Parent) {
        if (!n->Has(vsVisible))
            return false;
        // Stricter than Reachable, which gives a node a row even below a collapsed ancestor.
        if (n->Parent != m_root && !n->Parent->Has(vsExpanded))
            return false;
    }
    return true;
}

void TVirtualStringTree::ReinitNode(PVirtualNode node, bool recursive)
{
    if (!node || node == m_root || node->Has(vsDeleted))
        return;
    // Collected first and initialized afterwards, so that OnInitNode does not change the tree
    // under the walk. Descendants that were not initialized yet are left to the lazy way.
    std::vector<PVirtualNode> nodes{node};
    if (recursive)
        IterateSubtree(node, [&](TVirtualStringTree*, PVirtualNode n, bool&) {
            if (n != node && n->Has(vsInitialized))
                nodes.push_back(n);
        });
    for (PVirtualNode n : nodes) {
        if (n->Has(vsDeleted))
            continue;
        n->States = static_cast<std::uint16_t>(n->States & ~vsInitialized);
        EnsureInit(n);
    }
}

// ---------------------------------------------------------------- expansion

bool TVirtualStringTree::HasChildren(PVirtualNode node) const
{
    if (!node)
        return false;
    // The promise of children counts only until they have been initialized; after that the real
    // list decides.
    return !node->Children.empty() || (node->Has(vsHasChildren) && !node->Has(vsChildrenInitialized));
}

void TVirtualStringTree::SetHasChildren(PVirtualNode node, bool value)
{
    if (!node || node == m_root || node->Has(vsDeleted) || HasChildren(node) == value)
        return;
    // A shown row caches its expander; re-lay so the view asks again.
    const bool notify = RowsKnown(node->Parent) && node->Row >= 0;
    if (notify)
        BeginLayout();
    if (value) {
        // Clearing vsChildrenInitialized arms OnInitChildren for the next expansion or fetchMore.
        node->States = static_cast<std::uint16_t>((node->States | vsHasChildren) & ~vsChildrenInitialized);
    } else {
        node->States = static_cast<std::uint16_t>(node->States & ~vsHasChildren);
    }
    if (notify)
        EndLayout();
}

void TVirtualStringTree::InitChildren(PVirtualNode node)
{
    if (node->Has(vsChildrenInitialized))
        return;
    // Set before the callback, so that a handler which expands or queries the node does not call
    // itself again.
    node->States = static_cast<std::uint16_t>(node->States | vsChildrenInitialized);
    if (node->Has(vsHasChildren) && OnInitChildren)
        OnInitChildren(this, node);
    // A handler that added nothing ends the promise, and HasChildren turns false.
    if (!node->Has(vsDeleted) && node->Children.empty())
        node->States = static_cast<std::uint16_t>(node->States & ~vsHasChildren);
}

bool TVirtualStringTree::SetExpanded(PVirtualNode node, bool expanded)
{
    if (!node || node == m_root || node->Has(vsDeleted))
        return false;
    if (node->Has(vsExpanded) == expanded)
        return true;
    bool allowed = true;
    if (expanded) {
        if (!HasChildren(node))
            return false;
        if (OnExpanding)
            OnExpanding(this, node, allowed);
        // The handler may refuse or delete the node, so both are tested before going on; the same
        // holds after InitChildren.
        if (!allowed || node->Has(vsDeleted))
            return false;
        InitChildren(node);
        if (node->Has(vsDeleted) || node->Children.empty())
            return false;
        node->States = static_cast<std::uint16_t>(node->States | vsExpanded);
        if (m_autoSort) {
            // The sort that follows covers any queued one. SortPendingChildren skips queued nodes
            // whose flag is gone.
            node->States = static_cast<std::uint16_t>(node->States & ~vsSortPending);
            Sort(node, m_sortColumn, m_sortDirection, false);
        }
        // The signal goes out before OnExpanded, so connected slots have already reacted when the
        // handler runs.
        emit ExpandedChanged(node, true);
        if (OnExpanded)
            OnExpanded(this, node);
    } else {
        if (OnCollapsing)
            OnCollapsing(this, node, allowed);
        if (!allowed || node->Has(vsDeleted))
            return false;
        node->States = static_cast<std::uint16_t>(node->States & ~vsExpanded);
        emit ExpandedChanged(node, false);
        if (OnCollapsed)
            OnCollapsed(this, node);
    }
    return true;
}

void TVirtualStringTree::FullExpand(PVirtualNode node)
{
    BeginUpdate();
    std::vector<PVirtualNode> stack;
    if (node && node != m_root)
        stack.push_back(node);
    else
        stack.assign(m_root->Children.rbegin(), m_root->Children.rend());
    while (!stack.empty()) {
        PVirtualNode n = stack.back();
        stack.pop_back();
        if (n->Has(vsDeleted))
            continue; // freed by a handler; memory lives until EndUpdate
        if (HasChildren(n))
            SetExpanded(n, true);
        // Pushed after the expansion, so children just created by OnInitChildren are included, and
        // in reverse, so they are popped in tree order. Existing children are visited even when
        // the expansion was refused.
        if (!n->Has(vsDeleted))
            stack.insert(stack.end(), n->Children.rbegin(), n->Children.rend());
    }
    EndUpdate();
}

void TVirtualStringTree::FullCollapse(PVirtualNode node)
{
    BeginUpdate();
    std::vector<PVirtualNode> expanded;
    IterateSubtree(node, [&](TVirtualStringTree*, PVirtualNode n, bool&) {
        if (n->Has(vsExpanded))
            expanded.push_back(n);
    });
    // Goes from back to front, so descendants close before their ancestors. The batch keeps nodes
    // freed by a handler readable until the end.
    for (auto it = expanded.rbegin(); it != expanded.rend(); ++it)
        if (!(*it)->Has(vsDeleted))
            SetExpanded(*it, false);
    EndUpdate();
}

// ---------------------------------------------------------------- focus and selection

void TVirtualStringTree::SetFocusedNode(PVirtualNode node)
{
    if (node == m_root || (node && node->Has(vsDeleted)) || node == m_focused)
        return;
    if (m_focused)
        m_focused->States = static_cast<std::uint16_t>(m_focused->States & ~vsFocused);
    // Stored before the signal, so a listener that reports the same node back ends at the equality
    // test above instead of looping. Null is allowed and clears the focus.
    m_focused = node;
    if (node)
        node->States = static_cast<std::uint16_t>(node->States | vsFocused);
    emit FocusedNodeChanged(node);
    if (OnFocusChanged)
        OnFocusChanged(this, node, m_focusedColumn);
}

void TVirtualStringTree::SetFocusedFromView(PVirtualNode node, TColumnIndex column)
{
    // Stored first because OnFocusChanged passes it on. A new column on the node already focused
    // raises no event.
    m_focusedColumn = column < 0 ? 0 : column;
    SetFocusedNode(node);
}

void TVirtualStringTree::ChangeSelectionFlag(PVirtualNode node, bool selected)
{
    // vsSelected and membership of m_selected change together; this test keeps a node from being
    // listed twice. No signal is sent from here.
    if (node->Has(vsSelected) == selected)
        return;
    if (selected) {
        node->States = static_cast<std::uint16_t>(node->States | vsSelected);
        m_selected.push_back(node);
    } else {
        node->States = static_cast<std::uint16_t>(node->States & ~vsSelected);
        m_selected.erase(std::remove(m_selected.begin(), m_selected.end(), node), m_selected.end());
    }
}

bool TVirtualStringTree::UnselectOthers(PVirtualNode keep)
{
    if (m_selected.empty() || (m_selected.size() == 1 && m_selected.front() == keep))
        return false;
    for (PVirtualNode n : m_selected)
        if (n != keep)
            n->States = static_cast<std::uint16_t>(n->States & ~vsSelected);
    // keep stays in the list only if it was selected before; selecting it otherwise is left to the
    // caller. The result tells whether the stored selection was reduced.
    const bool kept = keep && keep->Has(vsSelected);
    m_selected.clear();
    if (kept)
        m_selected.push_back(keep);
    return true;
}

void TVirtualStringTree::SetSelected(PVirtualNode node, bool selected)
{
    if (!node || node == m_root || node->Has(vsDeleted))
        return;
    const bool single = selected && !m_multiSelect;
    // One signal for the new node covers the whole change; the nodes that lost their selection get
    // none of their own.
    if (single && UnselectOthers(node)) {
        ChangeSelectionFlag(node, true);
        emit SelectionFlagChanged(node, true); // the view replaces its selection
        NotifyChange(node);
        return;
    }
    if (node->Has(vsSelected) == selected)
        return;
    ChangeSelectionFlag(node, selected);
    emit SelectionFlagChanged(node, selected);
    NotifyChange(node);
}

void TVirtualStringTree::SetSelectedFromView(PVirtualNode node, bool selected)
{
    if (!node || node == m_root || node->Has(vsDeleted))
        return;
    // Raises neither a signal nor OnChange, which keeps a change made in the view from being sent
    // back to it.
    if (selected && !m_multiSelect)
        UnselectOthers(node);
    ChangeSelectionFlag(node, selected);
}

void TVirtualStringTree::SetMultiSelect(bool on)
{
    if (m_multiSelect == on)
        return;
    m_multiSelect = on;
    emit MultiSelectChanged(on);
    if (!on && m_selected.size() > 1) {
        // Prefers the focused node if it is selected, else the topmost selected one.
        PVirtualNode keep = m_focused && m_focused->Has(vsSelected) ? m_focused : GetFirstSelected();
        UnselectOthers(keep);
        emit SelectionFlagChanged(keep, true);
        NotifyChange(keep);
    }
}

void TVirtualStringTree::NotifyChange(PVirtualNode node)
{
    if (OnChange)
        OnChange(this, node);
}

void TVirtualStringTree::ClearSelection()
{
    if (m_selected.empty())
        return;
    for (PVirtualNode n : m_selected)
        n->States = static_cast<std::uint16_t>(n->States & ~vsSelected);
    m_selected.clear();
    // A null node stands for the selection as a whole.
    emit SelectionFlagChanged(nullptr, false);
    NotifyChange(nullptr);
}

PVirtualNode TVirtualStringTree::GetFirstSelected() const
{
    if (m_selected.size() <= 1)
        return m_selected.empty() ? nullptr : m_selected.front();
    // m_selected is in order of selection, so with several nodes the tree itself is walked to find
    // the topmost.
    for (PVirtualNode n = GetFirst(); n; n = GetNext(n))
        if (n->Has(vsSelected))
            return n;
    return nullptr;
}

void TVirtualStringTree::ScrollIntoView(PVirtualNode node, bool center)
{
    if (!node || node == m_root || node->Has(vsDeleted))
        return;
    std::vector<PVirtualNode> ancestors;
    for (PVirtualNode p = node->Parent; p != m_root; p = p->Parent)
        ancestors.push_back(p);
    // Opened from the top down. A refused expansion is not treated as an error, and the request to
    // scroll is still sent.
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it)
        SetExpanded(*it, true);
    emit ScrollIntoViewRequested(node, center);
}

void TVirtualStringTree::AttachView(QAbstractItemView* view)
{
    m_view = view;
}

QAbstractItemView* TVirtualStringTree::View() const
{
    return m_view;
}

PVirtualNode TVirtualStringTree::GetNodeAt(int x, int y) const
{
    // The point is in viewport coordinates, as indexAt expects.
    return m_view ? NodeFromIndex(m_view->indexAt(QPoint(x, y))) : nullptr;
}

// ---------------------------------------------------------------- sorting

bool TVirtualStringTree::SortedChildren(PVirtualNode node, TColumnIndex column, TSortDirection direction,
                                        std::vector<PVirtualNode>& sorted)
{
    bool changed = false;
    // Works on a copy and returns true only when the order differs, which lets callers skip the
    // layout change. Keys are tried first because they cost one callback per child instead of one
    // per comparison.
    if (node->Children.size() >= 2 && OnGetSortKey && SortedChildrenByKeys(node, column, direction, sorted, changed))
        return changed;
    sorted = node->Children;
    if (sorted.size() < 2)
        return false;
    auto less = [&](PVirtualNode a, PVirtualNode b) {
        int result = 0;
        OnCompareNodes(this, a, b, column, result);
        // Descending order tests the opposite sign instead of reversing the result, so equal nodes
        // keep their order in both directions.
        return direction == sdAscending ? result < 0 : result > 0;
    };
    std::vector<PVirtualNode> tmp(sorted.size());
    MergeSort(sorted, tmp, 0, sorted.size(), less);
    return sorted != node->Children;
}

// The same order as the comparison's merge sort: both are stable and the keys
// order the nodes as the comparison does. False, with nothing done, when a
// child has no key.
bool TVirtualStringTree::SortedChildrenByKeys(PVirtualNode node, TColumnIndex column, TSortDirection direction,
                                              std::vector<PVirtualNode>& sorted, bool& changed)
{
    const std::vector<PVirtualNode>& children = node->Children;
    std::vector<std::pair<qint64, PVirtualNode>> keyed;
    keyed.reserve(children.size());
    for (PVirtualNode c : children) {
        qint64 key = 0;
        if (!OnGetSortKey(this, c, column, key))
            return false;
        keyed.emplace_back(key, c);
    }
    const bool ascending = direction == sdAscending;
    auto less = [ascending](const std::pair<qint64, PVirtualNode>& a, const std::pair<qint64, PVirtualNode>& b) {
        return ascending ? a.first < b.first : a.first > b.first;
    };
    // Keys such as 1, 2, 2, 5 in ascending order end here after one linear check.
    if (std::is_sorted(keyed.begin(), keyed.end(), less)) {
        sorted = children;
        changed = false;
        return true;
    }
    std::stable_sort(keyed.begin(), keyed.end(), less);
    sorted.clear();
    sorted.reserve(keyed.size());
    for (const auto& k : keyed)
        sorted.push_back(k.second);
    changed = sorted != children;
    return true;
}

void TVirtualStringTree::SortChildren(PVirtualNode node, TColumnIndex column, TSortDirection direction,
                                      bool recursive)
{
    std::vector<PVirtualNode> sorted;
    // Sends no signals itself, so outside a batch the caller has to put BeginLayout and EndLayout
    // around it.
    if (SortedChildren(node, column, direction, sorted)) {
        node->Children.swap(sorted);
        RenumberIndex(node->Children, 0);
        MarkRowsStale(node);
    }
    if (recursive)
        for (PVirtualNode c : node->Children)
            SortChildren(c, column, direction, true);
}

void TVirtualStringTree::Sort(PVirtualNode node, TColumnIndex column, TSortDirection direction, bool recursive)
{
    node = Resolve(node);
    if (!OnCompareNodes || node->Has(vsDeleted))
        return;
    // The layout signals of the surrounding batch cover the new order.
    if (InBatch()) {
        SortChildren(node, column, direction, recursive);
        return;
    }
    if (!recursive) {
        // No layout change when the order stays.
        std::vector<PVirtualNode> sorted;
        if (!SortedChildren(node, column, direction, sorted))
            return;
        BeginLayout();
        node->Children.swap(sorted);
        RenumberIndex(node->Children, 0);
        MarkRowsStale(node);
        EndLayout();
        return;
    }
    // Whether any level will change is not known beforehand, so a recursive sort is always
    // announced.
    BeginLayout();
    SortChildren(node, column, direction, true);
    EndLayout();
}

void TVirtualStringTree::SortPendingChildren()
{
    std::vector<PVirtualNode> pending;
    // Swapped out, so nodes that a comparison handler adds go into a fresh list and do not disturb
    // the loop.
    pending.swap(m_sortPending);
    for (PVirtualNode n : pending) {
        // A missing flag means that SetExpanded has already sorted this node.
        if (!n->Has(vsSortPending))
            continue;
        n->States = static_cast<std::uint16_t>(n->States & ~vsSortPending);
        if (!n->Has(vsDeleted) && OnCompareNodes)
            SortChildren(n, m_sortColumn, m_sortDirection, false);
    }
}

void TVirtualStringTree::SortAddedChildren()
{
    // Outside a batch the queued flush sorts them, with the layout signals.
    if (InBatch())
        SortPendingChildren();
}

void TVirtualStringTree::FlushPendingSorts()
{
    // Cleared first, so the next AddChild can queue a new call even if this one finds nothing to
    // do.
    m_sortFlushQueued = false;
    if (InBatch() || m_sortPending.empty())
        return; // EndUpdate sorts them
    BeginLayout();
    SortPendingChildren();
    EndLayout();
}

// ---------------------------------------------------------------- batches and repaint

void TVirtualStringTree::BeginUpdate()
{
    // Only the outermost call emits, so a view sees one layout change for the whole batch.
    if (m_updateCount++ == 0) {
        emit layoutAboutToBeChanged();
        emit UpdateBegun();
    }
}

void TVirtualStringTree::EndUpdate()
{
    // An EndUpdate without a matching BeginUpdate is ignored.
    if (m_updateCount == 0 || --m_updateCount > 0)
        return;
    // Sorting comes before the remap, which needs the final order to give out row numbers.
    SortPendingChildren();
    // A new generation makes all row lists stale at once without visiting a node. Zero is skipped
    // because it marks a stale list.
    if (++m_generation == 0)
        m_generation = 1;
    // Stands in for a BeginLayout, whose signal BeginUpdate has already sent; EndLayout counts
    // this down to zero and does the remap.
    m_layoutDepth = 1;
    m_endingUpdate = true;
    EndLayout(); // remaps persistent indexes, emits layoutChanged
    m_endingUpdate = false;
    FreeGraveyard();
    emit UpdateEnded();
}

void TVirtualStringTree::InvalidateNode(PVirtualNode node)
{
    if (!node || node == m_root || node->Has(vsDeleted))
        return;
    // Nothing is sent while rows are unknown: in a batch the layout change at the end makes the
    // view ask again anyway.
    if (RowsKnown(node->Parent) && node->Row >= 0)
        emit dataChanged(MakeIndex(node->Row, 0, node), MakeIndex(node->Row, columnCount() - 1, node));
}

void TVirtualStringTree::Invalidate()
{
    emit RepaintRequested();
}

void TVirtualStringTree::SetHeaderColumns(const QStringList& captions)
{
    // The number of columns may change, hence the full reset; the nodes and their states stay, but
    // views drop what they hold about indexes.
    beginResetModel();
    m_captions = captions;
    endResetModel();
}

// ---------------------------------------------------------------- node <-> index and event helpers

QModelIndex TVirtualStringTree::IndexOf(PVirtualNode node, int column)
{
    if (!node || node == m_root || node->Has(vsDeleted) || column < 0 || column >= columnCount())
        return {};
    // Builds the row lists on the way up, so node->Row is current when the index is made. A hidden
    // node or ancestor gives an invalid index, a collapsed ancestor does not.
    if (!Reachable(node))
        return {};
    return MakeIndex(node->Row, column, node);
}

PVirtualNode TVirtualStringTree::NodeFromIndex(const QModelIndex& index) const
{
    // The ids of another model are not node addresses. The node returned may still carry
    // vsDeleted, so callers test for it.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return NodeOfId(index.internalId());
}

QString TVirtualStringTree::GetText(PVirtualNode node, TColumnIndex column, TVSTTextType type)
{
    // A handler that leaves the text alone gets the default text shown.
    QString text = m_defaultText;
    if (OnGetText && node && node != m_root && !node->Has(vsDeleted))
        OnGetText(this, node, column, type, text);
    return text;
}

int TVirtualStringTree::GetImageIndex(PVirtualNode node, TVTImageKind kind, TColumnIndex column, bool* ghosted)
{
    int index = -1;
    bool ghost = false;
    if (OnGetImageIndex && node && node != m_root && !node->Has(vsDeleted)) {
        OnGetImageIndex(this, node, kind, column, ghost, index);
        // Falls back to the normal image when the handler offers none for the selected state.
        if (kind == ikSelected && index < 0)
            OnGetImageIndex(this, node, ikNormal, column, ghost, index);
    }
    if (ghosted)
        *ghosted = ghost;
    return index;
}

QIcon TVirtualStringTree::GetImage(PVirtualNode node, TVTImageKind kind, TColumnIndex column)
{
    bool ghosted = false;
    const int i = GetImageIndex(node, kind, column, &ghosted);
    // Without a separate state list, state indexes refer to the ordinary images.
    const QList<QIcon>& list = (kind == ikState && !m_stateImages.isEmpty()) ? m_stateImages : m_images;
    if (i < 0 || i >= list.size())
        return {};
    QIcon icon = list.at(i);
    if (ghosted) {
        // Uses the first size the icon lists, or 16 by 16 when it lists none.
        const QSize size = icon.availableSizes().value(0, QSize(16, 16));
        icon = QIcon(icon.pixmap(size, QIcon::Disabled));
    }
    return icon;
}

QString TVirtualStringTree::GetHint(PVirtualNode node, TColumnIndex column)
{
    if (!node || node == m_root || node->Has(vsDeleted))
        return {};
    // Without a handler the cell text serves as the hint; with one, an empty answer means no
    // tooltip.
    if (!OnGetHint)
        return GetText(node, column);
    QString hint;
    OnGetHint(this, node, column, hint);
    return hint;
}

// ---------------------------------------------------------------- QAbstractItemModel

QModelIndex TVirtualStringTree::index(int row, int column, const QModelIndex& parent) const
{
    // Only column 0 has children, the usual convention for Qt tree models; rowCount, hasChildren
    // and canFetchMore follow it too.
    if (row < 0 || column < 0 || column >= columnCount() || (parent.isValid() && parent.column() != 0))
        return {};
    PVirtualNode p = parent.isValid() ? NodeFromIndex(parent) : m_root;
    if (!p || p->Has(vsDeleted))
        return {};
    const auto& rows = Rows(p);
    if (static_cast<size_t>(row) >= rows.size())
        return {};
    return MakeIndex(row, column, rows[static_cast<size_t>(row)]);
}

QModelIndex TVirtualStringTree::parent(const QModelIndex& child) const
{
    PVirtualNode n = NodeFromIndex(child);
    if (!n || n->Has(vsDeleted))
        return {};
    PVirtualNode p = n->Parent;
    if (!p || p == m_root || p->Has(vsDeleted))
        return {};
    // Builds the row list that contains p, so that its Row is current. p is hidden if it still has
    // no row.
    Rows(p->Parent);
    if (p->Row < 0)
        return {};
    return MakeIndex(p->Row, 0, p);
}

int TVirtualStringTree::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    PVirtualNode p = parent.isValid() ? NodeFromIndex(parent) : m_root;
    if (!p || p->Has(vsDeleted))
        return 0;
    return static_cast<int>(Rows(p).size());
}

int TVirtualStringTree::columnCount(const QModelIndex&) const
{
    // Without captions there is still one column, so the rows can be shown.
    return std::max<int>(1, static_cast<int>(m_captions.size()));
}

QVariant TVirtualStringTree::data(const QModelIndex& index, int role) const
{
    PVirtualNode n = NodeFromIndex(index);
    if (!n || n->Has(vsDeleted))
        return {};
    // Handlers take a non-const tree, and lazy initialization may change nodes even during a const
    // query.
    auto* self = const_cast<TVirtualStringTree*>(this);
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return ShownText(self->GetText(n, column));
    case Qt::DecorationRole: {
        QIcon icon = self->GetImage(n, n->Has(vsSelected) ? ikSelected : ikNormal, column);
        return icon.isNull() ? QVariant() : QVariant(icon);
    }
    case StateImageRole: {
        QIcon icon = column == 0 ? self->GetImage(n, ikState, column) : QIcon();
        return icon.isNull() ? QVariant() : QVariant(icon);
    }
    case Qt::FontRole:
    case Qt::ForegroundRole: {
        if (!OnPaintText)
            return {};
        TVTCanvas canvas;
        // Preset, so a handler that changes only the colour leaves the tree's font in force. An
        // untouched, invalid colour leaves the choice to the view.
        canvas.Font = m_font;
        OnPaintText(self, canvas, n, column, ttNormal);
        if (role == Qt::FontRole)
            return canvas.Font;
        return canvas.FontColor.isValid() ? QVariant(QBrush(canvas.FontColor)) : QVariant();
    }
    case Qt::ToolTipRole: {
        const QString hint = self->GetHint(n, column);
        return hint.isEmpty() ? QVariant() : QVariant(ShownText(hint));
    }
    case NodeRole:
        return QVariant::fromValue(reinterpret_cast<quintptr>(n));
    default:
        return {};
    }
}

bool TVirtualStringTree::hasChildren(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return false;
    PVirtualNode p = parent.isValid() ? NodeFromIndex(parent) : m_root;
    if (!p || p->Has(vsDeleted))
        return false;
    // A node whose children are all hidden reports none, since it has no rows and nothing left to
    // fetch.
    return !Rows(p).empty() || canFetchMore(parent);
}

bool TVirtualStringTree::canFetchMore(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return false;
    PVirtualNode p = parent.isValid() ? NodeFromIndex(parent) : m_root;
    return p && !p->Has(vsDeleted) && p->Has(vsHasChildren) && !p->Has(vsChildrenInitialized) &&
           p->Children.empty();
}

void TVirtualStringTree::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    // No insert signals are needed here: AddChild, called from OnInitChildren, announces each new
    // row itself when the rows are known.
    InitChildren(parent.isValid() ? NodeFromIndex(parent) : m_root);
}

Qt::ItemFlags TVirtualStringTree::flags(const QModelIndex& index) const
{
    PVirtualNode n = NodeFromIndex(index);
    if (!n || n->Has(vsDeleted))
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant TVirtualStringTree::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_captions.size())
        return m_captions.at(section);
    return {};
}
