/*
 * Reshapes merged submission trees so that leaves which modify one another are nested and repeated
 * sections are joined. RestructureMergedXML works bottom-up: in each section a TChainCollector
 * pulls linked leaves out into chains, nestChain sets their parents and levels, and
 * restructureChains sorts them and hangs them back. The jp regional tree is grouped by the
 * "modified" property of its doc-content elements instead. The logical path is two calls sharing
 * one name list: RestructureSectionLogical fills it while joining, then ReorderLogicalSection
 * sorts the sections named there. GetKRLeafModifyFile leaves the merged tree alone and searches
 * the files of other sequences.
 */
#include "parsing/restructure.h"

#include "core/base/parallel.h"
#include "core/base/stringlist.h"
#include "core/model/applicationinfo.h"
#include "core/model/stfmodel.h"
#include "parsing/rawattributes.h"
#include "parsing/removexmlcomments.h"

#include <libxml/tree.h>

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <queue>
#include <system_error>
#include <thread>
#include <vector>

namespace {


// Works on the raw libxml2 node, so null and text nodes may be passed and simply give false.
bool rawNamed(const xmlNode* n, const char* name)
{
    return n && n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, reinterpret_cast<const xmlChar*>(name));
}

bool rawIsLeaf(const xmlNode* n) { return rawNamed(n, "leaf") || rawNamed(n, "study-leaf"); }

QString slashed(QString path) { return path.replace(QLatin1Char('\\'), QLatin1Char('/')); }

// A leaf's container file contains the referenced sequence path.
bool containerHolds(const TXmlNode& leaf, const QString& seqPath)
{
    // This is a substring test after the slashes are unified: container_file "x\0001\index.xml"
    // holds "0001/index.xml". An empty seqPath is held by every leaf.
    return slashed(RawAttribute(leaf, "container_file")).contains(seqPath);
}

// Only nodes with both attributes enter the ID indexes. A leaf lacking one can start a chain but
// cannot be found as a target.
bool hasContainerAndId(const TXmlNode& n)
{
    return HasRawAttribute(n, "container_file") && HasRawAttribute(n, "ID");
}

// The id is cleared first because GetSeqAndModiLeafID changes neither argument when the reference
// has no "#"; seq is then the whole reference and id is empty.
void splitRef(const QString& ref, QString& seq, QString& id)
{
    seq = ref;
    id.clear();
    GetSeqAndModiLeafID(seq, id);
}

// ---------------------------------------------------------------- chains

// Collects the chains of one section. The section only loses children while
// chains are collected, so its children are indexed once by ID.
class TChainCollector
{
public:
    TChainCollector(TXmlNode parent) : m_parent(parent)
    {
        for (xmlNode* c = parent.Raw()->children; c; c = c->next) {
            const TXmlNode child(c);
            if (c->type == XML_ELEMENT_NODE && hasContainerAndId(child))
                m_childrenById[RawAttribute(child, "ID")].append(c);
        }
    }

    void collect()
    {
        // The children in order; the ones taken into chains are skipped. A
        // leaf that repeats an already chained leaf stays, and the walk goes
        // on after it.
        std::vector<xmlNode*> children;
        // The list is copied before the walk because take() unlinks nodes, and an unlinked node
        // has no next pointer to follow.
        for (xmlNode* c = m_parent.Raw()->children; c; c = c->next)
            children.push_back(c);
        for (xmlNode* c : children) {
            if (m_removed.contains(c))
                continue;
            const TXmlNode leaf(c);
            const QString ref = GetNodeModifiedRef(leaf);
            // A leaf without a reference starts nothing; it enters a chain only as the target of
            // another leaf.
            if (ref.isEmpty())
                continue;
            QString seq, id;
            splitRef(ref, seq, id);
            BuildModifiedLeafChains(leaf, seq, id);
        }
    }

    std::vector<std::unique_ptr<TXMLModifiedNodeList>>& chains() { return m_chains; }

private:
    struct TItemRef
    {
        int chain;
        int item;
        // Ordering by chain and then by item lets the earliest match win when several items fit.
        bool operator<(const TItemRef& o) const { return chain != o.chain ? chain < o.chain : item < o.item; }
    };

    TXMLModifiedNode* item(const TItemRef& r) const { return (*m_chains[size_t(r.chain)])[r.item]; }

    // The node is unlinked but not freed. It lives on only through its chain until
    // restructureChains appends it again, so a chain that is dropped would lose its leaves from
    // the tree.
    void take(const TXmlNode& leaf)
    {
        m_removed.insert(leaf.Raw());
        xmlUnlinkNode(leaf.Raw());
    }

    void addItem(int chain, const TXmlNode& leaf, const QString& seqNum)
    {
        TXMLModifiedNodeList& list = *m_chains[size_t(chain)];
        auto* node = list.Emplace();
        node->aXmlNode = leaf;
        node->seqNum = seqNum;
        m_chained.insert(leaf.Raw());
        // The position is read after Emplace, so Count() - 1 is the new item. Items must not be
        // reordered while chains are collected, or these positions go stale.
        if (hasContainerAndId(leaf))
            m_itemsById[RawAttribute(leaf, "ID")].append({chain, list.Count() - 1});
    }

    // The first child of the section with the target's file and ID.
    TXmlNode findTarget(const QString& seq, const QString& id) const
    {
        const auto it = m_childrenById.constFind(id);
        if (it == m_childrenById.constEnd())
            return TXmlNode();
        for (xmlNode* c : it.value()) {
            // m_childrenById is not updated when a node is taken, so taken nodes are filtered out
            // here.
            if (m_removed.contains(c))
                continue;
            const TXmlNode child(c);
            if (containerHolds(child, seq))
                return child;
        }
        return TXmlNode();
    }

    // Takes the target into the chain; returns it when it refers further.
    TXmlNode takeTarget(int chain, const QString& seq, const QString& id)
    {
        const TXmlNode target = findTarget(seq, id);
        // The target is not in this section or was taken before; the chain stays as it is and the
        // walk along the references ends.
        if (!target)
            return TXmlNode();
        addItem(chain, target,
                HasRawAttribute(target, "container_file") ? RawAttribute(target, "container_file") : seq);
        take(target);
        // A target with a reference of its own goes back to the caller's loop, which handles it as
        // the next leaf.
        return GetNodeModifiedRef(target).isEmpty() ? TXmlNode() : target;
    }

    // Follows a leaf's references from target to target. On each pass the leaf joins the chain
    // that already holds its target, or pulls its target into the chain that holds the leaf
    // itself, or starts a new chain. With children A, B (replaces A) and C (replaces B), B starts
    // the chain B, A; C then finds B in it and the chain becomes B, A, C.
    void BuildModifiedLeafChains(TXmlNode leaf, QString seq, QString id)
    {
        while (leaf) {
            TXmlNode next;
            const bool keyed = hasContainerAndId(leaf);
            const QString leafCf = RawAttribute(leaf, "container_file");
            const QString leafId = RawAttribute(leaf, "ID");
            // The first item, in chain order, that is either the target or the leaf itself.
            bool found = false;
            bool isTarget = false;
            TItemRef best{0, 0};
            auto consider = [&](const QString& key) {
                const auto it = m_itemsById.constFind(key);
                if (it == m_itemsById.constEnd())
                    return;
                for (const TItemRef& r : it.value()) {
                    const TXmlNode n = item(r)->aXmlNode;
                    const bool target = containerHolds(n, seq) && RawAttribute(n, "ID") == id;
                    const bool self = RawAttribute(n, "container_file") == leafCf && RawAttribute(n, "ID") == leafId;
                    // Among all fitting items the lowest position decides, and isTarget tells
                    // whether that item fits as the target. An item that fits both ways counts as
                    // the target.
                    if ((target || self) && (!found || r < best)) {
                        found = true;
                        best = r;
                        isTarget = target;
                    }
                }
            };
            if (keyed) {
                consider(id);
                // With equal IDs one lookup is enough, since consider() tests each item both as
                // target and as the leaf itself.
                if (leafId != id)
                    consider(leafId);
            }
            if (found && isTarget) {
                TXMLModifiedNode* t = item(best);
                // From here on the target sorts by the path given in the reference, no longer by
                // the text it was added with.
                t->seqNum = seq;
                // A leaf that arrives as the target of the previous pass is already chained and
                // taken, so both checks are needed to avoid a second item. next stays empty in
                // this branch, which also ends references that run in a circle.
                if (!m_chained.contains(leaf.Raw()))
                    addItem(best.chain, leaf, leafCf);
                if (!m_removed.contains(leaf.Raw()))
                    take(leaf);
            } else if (found) {
                // The leaf matched itself: it was chained on the previous pass, or it repeats a
                // chained leaf and stays in the section. Only its target is still to be taken.
                next = takeTarget(best.chain, seq, id);
            } else {
                m_chains.push_back(std::make_unique<TXMLModifiedNodeList>());
                const int chain = int(m_chains.size()) - 1;
                // A leaf without container_file sorts by "9999", which comes after a path such as
                // "0001/index.xml" on the same level.
                addItem(chain, leaf, HasRawAttribute(leaf, "container_file") ? leafCf : QStringLiteral("9999"));
                take(leaf);
                next = takeTarget(chain, seq, id);
            }
            if (next)
                splitRef(GetNodeModifiedRef(next), seq, id);
            leaf = next;
        }
    }

    TXmlNode m_parent;
    std::vector<std::unique_ptr<TXMLModifiedNodeList>> m_chains;
    QHash<QString, QList<TItemRef>> m_itemsById;
    QHash<QString, QList<xmlNode*>> m_childrenById;
    QSet<xmlNode*> m_removed;
    QSet<xmlNode*> m_chained;
};

// Chain items by ID, to find a reference's target from the last item back.
class TChainIndex
{
public:
    explicit TChainIndex(const TXMLModifiedNodeList& chain) : m_chain(chain)
    {
        for (int i = 0; i < chain.Count(); ++i) {
            const TXmlNode n = chain[i]->aXmlNode;
            if (HasRawAttribute(n, "container_file") && HasRawAttribute(n, "ID"))
                m_byId[RawAttribute(n, "ID")].append(i);
        }
    }

    // When an ID occurs more than once, the item added last is preferred. Null means that the
    // reference leads out of the chain.
    TXMLModifiedNode* targetOf(const TXMLModifiedNode* item) const
    {
        QString seq, id;
        splitRef(GetNodeModifiedRef(item->aXmlNode), seq, id);
        const auto it = m_byId.constFind(id);
        if (it == m_byId.constEnd())
            return nullptr;
        for (int k = it->size() - 1; k >= 0; --k) {
            TXMLModifiedNode* cand = m_chain[it->at(k)];
            if (containerHolds(cand->aXmlNode, seq))
                return cand;
        }
        return nullptr;
    }

private:
    // Held by reference, with positions stored beside it: the chain must outlive the index and
    // keep its order while the index is used. nestChain changes only Parent and nodeLevel.
    const TXMLModifiedNodeList& m_chain;
    QHash<QString, QList<int>> m_byId;
};

// Gives the item's direct children the item's own level, not one more. Their children in turn are
// not touched.
void PropagateChainLevel(TXMLModifiedNodeList& chain, const TXMLModifiedNode* item)
{
    for (TXMLModifiedNode* n : chain)
        if (n->Parent == item)
            n->nodeLevel = item->nodeLevel;
}

// Sets Parent and nodeLevel from the operations, last item first. A replaced leaf goes under the
// one that replaces it, while an appending or deleting leaf goes under its target. In the chain B,
// A, C with C replacing B and B replacing A, and levels starting at 0, C puts B on level 1 and B
// then puts A on level 2. Other operations leave the item where it is.
void nestChain(TXMLModifiedNodeList& chain, bool jp)
{
    const TChainIndex index(chain);
    for (int i = chain.Count() - 1; i >= 0; --i) {
        TXMLModifiedNode* item = chain[i];
        const QString op = RawAttribute(item->aXmlNode, "operation").toLower();
        if (op.isEmpty())
            continue;
        if (op == QLatin1String("replace")) {
            TXMLModifiedNode* target = index.targetOf(item);
            if (!target)
                continue;
            // In jp a target that already has a parent goes to the leaf with the greater
            // container_file. If 0003 meets a target held by 0002, the 0002 leaf drops to the
            // target's level and the target moves to 0003; an equal or smaller path changes
            // nothing.
            if (jp && target->Parent) {
                TXMLModifiedNode* earlier = target->Parent;
                const QString mine = RawAttribute(item->aXmlNode, "container_file");
                const QString theirs = RawAttribute(earlier->aXmlNode, "container_file");
                if (mine.compare(theirs, Qt::CaseInsensitive) <= 0)
                    continue;
                earlier->nodeLevel = target->nodeLevel;
                target->Parent = item;
                PropagateChainLevel(chain, target);
                continue;
            }
            target->Parent = item;
            target->nodeLevel = item->nodeLevel + 1;
            PropagateChainLevel(chain, target);
        } else if (op == QLatin1String("append") || op == QLatin1String("delete")) {
            TXMLModifiedNode* target = index.targetOf(item);
            if (!target)
                continue;
            // Here the item moves and not the target, so the target keeps its own place and the
            // item lands one level below it.
            item->Parent = target;
            item->nodeLevel = target->nodeLevel + 1;
            PropagateChainLevel(chain, item);
        }
    }
}

// Only "leaf" is ruled out by name, so a "study-leaf" with children is processed as a section,
// although rawIsLeaf counts it as a leaf.
bool isSectionWithChildren(const xmlNode* c)
{
    return c->type == XML_ELEMENT_NODE && !rawNamed(c, "leaf") && c->children;
}

void restructureChains(TXmlNode root, const TMergeContext& ctx);

void restructureLevel(TXmlNode root, const TMergeContext& ctx)
{
    // Deeper sections come first. The recursion changes only what lies below c, so c->next stays
    // valid during the walk.
    for (xmlNode* c = root.Raw()->children; c; c = c->next)
        if (isSectionWithChildren(c))
            restructureLevel(TXmlNode(c), ctx);
    restructureChains(root, ctx);
}

// As restructureLevel: every section's chains are nested within the section,
// so the sections two levels below the root are nested on a few threads, then
// the levels above them here.
void restructureLevelParallel(TXmlNode root, const TMergeContext& ctx)
{
    std::vector<xmlNode*> modules;
    std::vector<xmlNode*> sections;
    for (xmlNode* m = root.Raw()->children; m; m = m->next) {
        if (!isSectionWithChildren(m))
            continue;
        modules.push_back(m);
        for (xmlNode* c = m->children; c; c = c->next)
            if (isSectionWithChildren(c))
                sections.push_back(c);
    }
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    // The sizes are made signed so that "minus one" cannot wrap when there are no sections or the
    // core count is reported as 0; clamp then gives 0. Eight cores and four sections give 3.
    const int threads = std::clamp(std::min(cores - 1, static_cast<int>(sections.size()) - 1), 0, 6);
    std::atomic<size_t> next{0};
    // One slot per section lets the workers store failures without a lock. An exception must not
    // leave a thread function, because that would end the program.
    std::vector<std::exception_ptr> failures(sections.size());
    auto work = [&] {
        // The shared counter hands each section index out once, so no two workers touch the same
        // subtree.
        for (size_t i = next++; i < sections.size(); i = next++) {
            try {
                restructureLevel(TXmlNode(sections[i]), ctx);
            } catch (...) {
                failures[i] = std::current_exception();
            }
        }
    };
    RunOnThreads(threads, work);
    // The first failure in section order is rethrown before the levels above are changed.
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
    // The upper levels follow in the same bottom-up order as in restructureLevel: each module
    // after its sections, the root last.
    for (xmlNode* m : modules)
        restructureChains(TXmlNode(m), ctx);
    restructureChains(root, ctx);
}

// Turns the chains of one section back into tree nodes. Chained leaves are appended, so they end
// up behind the children that belong to no chain.
void restructureChains(TXmlNode root, const TMergeContext& ctx)
{
    TChainCollector collector(root);
    collector.collect();
    const bool jp = ctx.Region == QLatin1String("jp");
    for (auto& chain : collector.chains()) {
        if (jp)
            NestChainJP(*chain);
        else
            NestChain(*chain);
        // The loop below relies on this order: the lowest level comes first and becomes the head,
        // and levels never fall from one item to the next.
        chain->Sort([](const TXMLModifiedNode* a, const TXMLModifiedNode* b) { return CompareModifiedNodes(a, b) < 0; });
        if (chain->IsEmpty())
            continue;
        const TXMLModifiedNode* parent = chain->First();
        root.AppendChild(parent->aXmlNode);
        for (int i = 1; i < chain->Count(); ++i) {
            const TXMLModifiedNode* node = (*chain)[i];
            // An item more than one level below the current parent goes under the item just before
            // it. Levels 0, 1, 1, 2 put the second and third items under the first, and the fourth
            // under the third.
            if (node->nodeLevel - parent->nodeLevel > 1)
                parent = (*chain)[i - 1];
            TXmlNode(parent->aXmlNode).AppendChild(node->aXmlNode);
        }
    }
}

// ---------------------------------------------------------------- jp regional

QString normalizeHref(QString href)
{
    // "../" has to go first: removing "./" from "../a.pdf" first would leave ".a.pdf".
    href.remove(QStringLiteral("../"));
    href.remove(QStringLiteral("./"));
    return href;
}

// The text of the last "modified" property of a doc-content.
QString modifiedProperty(const TXmlNode& docContent)
{
    QString value;
    for (const TXmlNode& p : docContent.ChildElements(QStringLiteral("property")))
        if (p.Attribute(QStringLiteral("name")).toLower() == QLatin1String("modified"))
            value = p.Text();
    // If there is no such property the result is empty, and the doc-content can then join a group
    // but not start one.
    return value;
}

// Groups the doc-content children of one block that refer to one another, and moves each group
// under its member with the highest position. All groups are collected before the first move,
// because the positions and node pointers in pos describe the unchanged child list.
void restructureJPLevel(TXmlNode root)
{
    struct TPos
    {
        xmlNode* node = nullptr;
        bool doc = false;
        QString prop;  // as written
        QString propN; // normalised
        QString hrefN; // normalised
    };
    std::vector<TPos> pos;
    QHash<QString, QList<int>> byHref; // normalised href, lower case
    QHash<QString, QList<int>> byProp; // normalised modified property
    for (xmlNode* c = root.Raw()->children; c; c = c->next) {
        TPos p;
        p.node = c;
        p.doc = rawNamed(c, "doc-content");
        if (p.doc) {
            const TXmlNode n(c);
            p.prop = modifiedProperty(n);
            p.propN = normalizeHref(p.prop);
            p.hrefN = normalizeHref(n.Attribute(QStringLiteral("xlink:href")));
            // The href key is lower case but the property key keeps its case, so looking up a
            // start's reference ignores case while the two property lookups do not.
            byHref[p.hrefN.toLower()].append(int(pos.size()));
            byProp[p.propN].append(int(pos.size()));
        }
        pos.push_back(p);
    }

    std::vector<bool> taken(pos.size(), false);
    std::vector<std::vector<TDocContentRec>> groups;
    for (int start = 0; start < int(pos.size()); ++start) {
        if (taken[size_t(start)] || !pos[size_t(start)].doc || pos[size_t(start)].prop.isEmpty())
            continue;
        // taken only keeps a member from starting a group of its own; it is not asked when a node
        // joins.
        taken[size_t(start)] = true;
        std::vector<TDocContentRec> group{{start, TXmlNode(pos[size_t(start)].node)}};
        QSet<int> inGroup{start};
        // One pass over the other children in order; a child joins when its
        // href is the start's reference, its own reference is the start's,
        // or its reference names a member that joined before it (or the
        // start). Candidates are taken from the indexes in position order.
        const QString r = pos[size_t(start)].propN;
        // The smallest position is popped first, which reproduces a single forward pass without
        // visiting unrelated children.
        std::priority_queue<int, std::vector<int>, std::greater<int>> pending;
        auto pushAll = [&](const QList<int>& list, int after) {
            for (int q : list)
                if (q > after)
                    pending.push(q);
        };
        pushAll(byHref.value(r.toLower()), -1);
        pushAll(byProp.value(r), -1);
        pushAll(byProp.value(pos[size_t(start)].hrefN), -1);
        int last = -1;
        while (!pending.empty()) {
            const int q = pending.top();
            pending.pop();
            // The same position can be queued through several indexes; repeats are dropped here.
            if (q == start || q <= last || inGroup.contains(q))
                continue;
            last = q;
            inGroup.insert(q);
            taken[size_t(q)] = true;
            group.push_back({q, TXmlNode(pos[size_t(q)].node)});
            // A new member brings in only later nodes that refer to it, as the pass does not go
            // back. If position 4 joins, a node at 2 that refers to it is not added through it.
            pushAll(byProp.value(pos[size_t(q)].hrefN), q);
        }
        groups.push_back(std::move(group));
    }

    for (auto& group : groups) {
        // Highest position first; it becomes the head.
        std::stable_sort(group.begin(), group.end(),
                         [](const TDocContentRec& a, const TDocContentRec& b) { return a.docIndex > b.docIndex; });
        TXmlNode head = group.front().docContNode;
        // Inserting each member in front of the previous one restores document order: positions 5,
        // 3, 1 make 5 the head, with 1 and then 3 before its own content.
        for (size_t i = 1; i < group.size(); ++i)
            head.InsertBefore(group[i].docContNode, head.FirstChild());
    }

    for (xmlNode* c = root.Raw()->children; c; c = c->next)
        if (rawNamed(c, "content-block") || rawNamed(c, "document"))
            restructureJPLevel(TXmlNode(c));
}

// ---------------------------------------------------------------- logical sections

struct TAttrText
{
    QString name;
    QString value;
};

QList<TAttrText> plainAttributes(const TXmlNode& n)
{
    QList<TAttrText> list;
    for (const TXmlNode& a : n.Attributes())
        list.append({a.NodeName(), a.Text()});
    return list;
}

// Name and value must both match to count as shared. For a node with a="1" b="2" and another with
// a="1" b="3", the result is b="2".
QList<TAttrText> GetDistinctAttributes(const TXmlNode& node, const TXmlNode& other)
{
    QList<TAttrText> distinct;
    const QList<TAttrText> mine = plainAttributes(node);
    const QList<TAttrText> theirs = plainAttributes(other);
    for (const TAttrText& a : mine) {
        const bool shared = std::any_of(theirs.begin(), theirs.end(), [&](const TAttrText& b) {
            return b.name == a.name && b.value == a.value;
        });
        if (!shared)
            distinct.append(a);
    }
    return distinct;
}

// Carries section attributes down to each leaf or study-leaf below, at any depth. The walk does
// not go into a leaf's own children.
void StampAttributesOnLeaves(const TXmlNode& node, const QList<TAttrText>& attrs)
{
    if (attrs.isEmpty())
        return;
    for (xmlNode* c = node.Raw()->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE)
            continue;
        TXmlNode child(c);
        if (rawIsLeaf(c)) {
            for (const TAttrText& a : attrs)
                child.SetAttribute(a.name, a.value);
        } else {
            StampAttributesOnLeaves(child, attrs);
        }
    }
}

void RemoveDistinctAttributes(TXmlNode node, const QList<TAttrText>& attrs)
{
    QSet<QString> names, texts;
    for (const TAttrText& a : attrs) {
        names.insert(a.name);
        texts.insert(a.value);
    }
    // plainAttributes returns a copy, so attributes can be removed while the list is walked.
    for (const TAttrText& a : plainAttributes(node))
        if (names.contains(a.name) && texts.contains(a.value))
            node.RemoveAttribute(a.name);
}

bool joinsNever(const QString& name)
{
    return name == QLatin1String("leaf") || name == QLatin1String("title") || name == QLatin1String("node-extension");
}

// Joins sibling sections of the same name at every depth, moving the content of the later one into
// the nearest earlier one. Attributes on which the two differ go down to the leaves, so each leaf
// still shows which section it came from.
void restructureLogical(TXmlNode node, TStringList& reorder)
{
    if (!node)
        return;
    const QString name = node.NodeName();
    if (name == QLatin1String("leaf") || name == QLatin1String("title"))
        return;
    std::vector<xmlNode*> children;
    for (xmlNode* c = node.Raw()->children; c; c = c->next)
        children.push_back(c);
    // An empty list must not get past this point, because size() - 1 below would wrap around.
    if (children.empty())
        return;
    // Nearest earlier sibling of the same name; siblings before a child
    // only gain children while the later ones are joined.
    std::vector<int> earlier(children.size(), -1);
    QHash<QString, int> lastSeen;
    for (size_t i = 0; i < children.size(); ++i) {
        if (children[i]->type != XML_ELEMENT_NODE)
            continue;
        const QString n = TXmlNode(children[i]).NodeName();
        if (joinsNever(n))
            continue;
        earlier[i] = lastSeen.value(n, -1);
        lastSeen.insert(n, int(i));
    }
    // Going from the last child down lets several equal sections fold together: with the same name
    // at 1, 3 and 5, 5 moves into 3 and then 3 into 1. A section is always removed after its last
    // use as an earlier sibling.
    for (size_t i = children.size() - 1; i >= 1; --i) {
        TXmlNode child(children[i]);
        restructureLogical(child, reorder);
        if (earlier[i] < 0)
            continue;
        TXmlNode sibling(children[size_t(earlier[i])]);
        // Both stampings must come before the move, since afterwards the leaves of the two
        // sections could not be told apart. With a="1" on the sibling and a="2" on the child, each
        // side's leaves get their own value, and the sibling then loses the attribute.
        StampAttributesOnLeaves(child, GetDistinctAttributes(child, sibling));
        const QList<TAttrText> own = GetDistinctAttributes(sibling, child);
        StampAttributesOnLeaves(sibling, own);
        RemoveDistinctAttributes(sibling, own);
        while (TXmlNode c = child.FirstChild())
            sibling.AppendChild(c);
        node.RemoveChild(child);
        const QString siblingName = sibling.NodeName();
        // Appending has broken the name order among the sibling's children, so its name is noted
        // once for ReorderLogicalSection.
        if (!reorder.Contains(siblingName))
            reorder.Add(siblingName);
    }
    // The first child has no earlier sibling to join. It is handled last, once it has received
    // whatever was moved into it.
    restructureLogical(TXmlNode(children[0]), reorder);
}

void ReorderSectionChildren(TXmlNode section)
{
    const TXmlNode first = section.FirstChild();
    // A section whose first child is a leaf keeps its order, as does an empty one.
    if (!first || first.NodeName() == QLatin1String("leaf"))
        return;
    std::vector<std::pair<QString, xmlNode*>> moving;
    for (xmlNode* c = section.Raw()->children; c; c = c->next)
        if (!rawNamed(c, "node-extension"))
            moving.emplace_back(TXmlNode(c).NodeName().toLower(), c);
    // A stable sort keeps children of the same name in their present order. Since all moving nodes
    // are appended again, the node-extension elements left out above end up in front.
    std::stable_sort(moving.begin(), moving.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& m : moving)
        section.AppendChild(TXmlNode(m.second));
}

void reorderLogical(TXmlNode node, const QSet<QString>& names)
{
    for (xmlNode* c = node.Raw()->children; c; c = c->next) {
        TXmlNode child(c);
        // Descendants are sorted before the child itself. Only the content of child moves, so the
        // loop over its siblings is not disturbed; the node passed in is not sorted.
        reorderLogical(child, names);
        if (c->type == XML_ELEMENT_NODE && names.contains(child.NodeName().toLower()))
            ReorderSectionChildren(child);
    }
}

// ---------------------------------------------------------------- kr

struct TKRSearch
{
    const TLeafInfo* leaf;
    QString prefix; // the reference up to "#"

    // Looks through the subtree for a section named like the leaf's own, holding a leaf with the
    // same href but another ID, and returns the prefix plus that ID. A direct match ends the loop
    // over that section.
    QString follow(const TXmlNode& node) const
    {
        QString result;
        const bool inSection = node.NodeName() == leaf->SectionNodeName;
        for (TXmlNode c = node.FirstChild(); c; c = c.NextSibling()) {
            if (c.NodeName() == QLatin1String("leaf") && inSection) {
                if (c.Attribute(QStringLiteral("xlink:href")) == leaf->xlink_href && RawAttribute(c, "ID") != leaf->ID) {
                    result = prefix + RawAttribute(c, "ID");
                    break;
                }
                continue;
            }
            const QString found = follow(c);
            // There is no break here, so a match in a later child replaces one from an earlier
            // child.
            if (!found.isEmpty())
                result = found;
        }
        return result;
    }
};

} // namespace

// Splits a reference in place: "../../0001/index.xml#id5" gives "0001/index.xml" and "id5".
// Without "#" both arguments stay untouched, and the cleaned copy is discarded.
void GetSeqAndModiLeafID(QString& seqStr, QString& modiLeafID)
{
    QString ref = seqStr;
    ref.replace(QLatin1Char('\\'), QLatin1Char('/'));
    ref.remove(QStringLiteral("../"));
    ref.remove(QStringLiteral("./"));
    const int hash = ref.indexOf(QLatin1Char('#'));
    if (hash < 0)
        return;
    modiLeafID = ref.mid(hash + 1);
    seqStr = ref.left(hash);
}

// Compares by level first. Within a level, texts beginning with "/" come after all others, and the
// rest is compared without regard to case.
int CompareModifiedNodes(const TXMLModifiedNode* a, const TXMLModifiedNode* b)
{
    if (a->nodeLevel != b->nodeLevel)
        return a->nodeLevel < b->nodeLevel ? -1 : 1;
    const bool absA = a->seqNum.startsWith(QLatin1Char('/'));
    const bool absB = b->seqNum.startsWith(QLatin1Char('/'));
    if (absA != absB)
        return absA ? 1 : -1;
    return a->seqNum.compare(b->seqNum, Qt::CaseInsensitive);
}

void NestChain(TXMLModifiedNodeList& chain) { nestChain(chain, false); }

void NestChainJP(TXMLModifiedNodeList& chain) { nestChain(chain, true); }

void RestructureMergedXML(TXmlNode rootNode, const TMergeContext& ctx)
{
    if (rootNode)
        restructureLevelParallel(rootNode, ctx);
}

void RestructureMergedJPRegionXML(TXmlNode rootNode, const TMergeContext&)
{
    if (rootNode)
        restructureJPLevel(rootNode);
}

void RestructureSectionLogical(TXmlNode rootNode, TStringList& needReorderList)
{
    restructureLogical(rootNode, needReorderList);
}

void ReorderLogicalSection(TXmlNode rootNode, const TStringList& needReorderList)
{
    if (!rootNode)
        return;
    // The names are lower-cased to match reorderLogical, which compares lower-case node names.
    QSet<QString> names;
    for (int i = 0; i < needReorderList.Count(); ++i)
        names.insert(needReorderList[i].toLower());
    reorderLogical(rootNode, names);
}

// Searches the submissions that follow the leaf's own in sequence order and returns a relative
// reference to the first match. The result is empty for null arguments, for a submission that is
// not in the list, or when nothing matches.
QString GetKRLeafModifyFile(const TLeafInfo* leafInfo, TApplicationInfo* app, const TMergeContext& ctx)
{
    if (!leafInfo || !app)
        return QString();
    // Sorting must come before the index lookup, because the loop counts on from that index. It
    // also changes the order of the list inside app.
    app->SortSubmissions(stSequence);
    const int own = app->GetIndexBySubmission(leafInfo->SubmInfo);
    if (own < 0)
        return QString();
    const QString ownNumber = leafInfo->SubmInfo->SequenceNumber;
    const bool backbone = leafInfo->OwnerFileName.contains(QLatin1String("index.xml"));
    for (int i = own + 1; i < app->GetSubmissionCount(); ++i) {
        const TSubmissionInfo* older = app->GetSubmissionByIndex(i);
        if (!older || older->SequenceNumber == ownNumber)
            continue;
        ctx.Yield();
        const QString backboneUrl = older->BackboneInfo ? older->BackboneInfo->BackboneUrl : QString();
        const QString file = backbone ? backboneUrl : older->RegionXmlFileName;
        TXmlDocument doc;
        // A missing or unreadable file ends the whole search with an empty result; later
        // submissions are not tried.
        if (file.isEmpty() || !doc.LoadFromFile(file))
            return QString();
        TXmlNode root = doc.DocumentElement();
        RemoveXMLComments(root);
        TKRSearch search{leafInfo, QString()};
        if (backbone) {
            // For sequence 0001 and a file named index.xml the prefix is "../0001/index.xml#", to
            // which follow() adds the leaf's ID.
            search.prefix = QStringLiteral("../") + older->SequenceNumber + QLatin1Char('/')
                + QFileInfo(file).fileName() + QLatin1Char('#');
        } else {
            // The regional file's path inside its sequence folder.
            const QString seqFolder = older->BackboneInfo ? older->BackboneInfo->BackboneRootUrl
                                                          : QFileInfo(backboneUrl).path();
            QString inSeq = seqFolder.isEmpty() ? QFileInfo(file).fileName() : QDir(seqFolder).relativeFilePath(file);
            // A file outside the sequence folder would give a path that climbs out of it, so only
            // its name is used.
            if (inSeq.startsWith(QLatin1String("..")))
                inSeq = QFileInfo(file).fileName();
            search.prefix = QStringLiteral("../../../") + older->SequenceNumber + QLatin1Char('/') + inSeq
                + QLatin1Char('#');
        }
        for (TXmlNode c = root.FirstChild(); c; c = c.NextSibling()) {
            // Admin elements directly below the root are not searched.
            if (c.NodeName() == QLatin1String("admin"))
                continue;
            const QString found = search.follow(c);
            if (!found.isEmpty())
                return found;
        }
    }
    return QString();
}
