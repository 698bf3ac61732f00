/*
 * Folds one XML tree of sections and leaves into another, in place. The document-level merges
 * first mark leaves with the file they came from and drop or rename regional sections; the
 * backbone and regional ones then hand the source root's children one by one to a TMergeRun. Its
 * recursion descends where a section has a counterpart in the destination, and otherwise brings
 * the whole subtree over, by moving or importing it, and chooses a position for it. Marking must
 * come before placing, because leaf order and the identity of jp leaves are read from
 * "container_file". The jp merge joins content blocks by "param" instead.
 */
#include "parsing/xmlmerge.h"

#include "core/base/stringlist.h"
#include "parsing/rawattributes.h"

#include <libxml/dict.h>
#include <libxml/tree.h>

#include <QPair>

#include <vector>

namespace {

const QString kContainerFile = QStringLiteral("container_file");
const QString kLeaf = QStringLiteral("leaf");
const QString kStudyLeaf = QStringLiteral("study-leaf");
const QString kDocContent = QStringLiteral("doc-content");
const QString kM1AdminPI = QStringLiteral("m1-administrative-information-and-prescribing-information");
const QString kM1AdminProduct = QStringLiteral("m1-administrative-and-product-information");

// Unmatched nodes with these names go in front of their new parent.
bool isFrontSection(const QString& name)
{
    return name == kM1AdminPI || name == kM1AdminProduct || name == QLatin1String("admin")
        || name == QLatin1String("eu-envelope") || name == QLatin1String("introduction");
}

bool isLeafName(const QString& name) { return name == kLeaf || name == kStudyLeaf; }

bool rawNamed(const xmlNode* n, const char* name)
{
    return n && n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, reinterpret_cast<const xmlChar*>(name));
}

bool rawIsLeaf(const xmlNode* n) { return rawNamed(n, "leaf") || rawNamed(n, "study-leaf"); }

// Empty for a node without an owner document. The answer follows the node, so once a node has been
// moved to another document it no longer tells where the node came from.
QString documentFileName(const TXmlNode& node)
{
    const TXmlDocument* doc = node.OwnerDocument();
    return doc ? doc->FileName() : QString();
}

bool hasChildren(const TXmlNode& node) { return node && node.FirstChild(); }

// Attributes as the DOM of the original reader listed them: namespace
// declarations count as attributes too.
struct TAttr
{
    QString name;
    QString value;
};

QList<TAttr> attributesOf(const TXmlNode& node)
{
    QList<TAttr> list;
    xmlNode* raw = node.Raw();
    if (!raw || raw->type != XML_ELEMENT_NODE)
        return list;
    // libxml2 keeps namespace declarations in nsDef, apart from the attribute list, so they are
    // collected separately here. The default declaration is listed as "xmlns", a prefixed one as
    // "xmlns:" plus its prefix.
    for (xmlNs* ns = raw->nsDef; ns; ns = ns->next) {
        const QString prefix = ns->prefix ? QString::fromUtf8(reinterpret_cast<const char*>(ns->prefix)) : QString();
        list.append({prefix.isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + prefix,
                     QString::fromUtf8(reinterpret_cast<const char*>(ns->href))});
    }
    for (const TXmlNode& a : node.Attributes())
        list.append({a.NodeName(), a.Text()});
    return list;
}

// State of one top-level merge: insertion points that stay valid while only
// this merge inserts into the destination tree.
xmlNode* takeSubtree(xmlDoc* doc, xmlNode* node);

// Use one object per destination tree. Both hashes hold raw node pointers as keys and values, so a
// removal made behind its back would leave them pointing at freed or detached nodes.
class TMergeRun
{
public:
    // The two leaf names are resolved once here because firstMatch compares against them on each
    // call. The context is held by reference and must outlive the run.
    explicit TMergeRun(const TMergeContext& ctx) : ctx(ctx), leafLatest(ctx.LatestName(kLeaf)),
                                                   studyLeafLatest(ctx.LatestName(kStudyLeaf)) {}

    void mergeNode(TXmlNode destParent, TXmlNode source);
    bool removeChildByLatestName(TXmlNode parent, const QString& name);

private:
    TXmlNode findMatchingNode(TXmlNode destParent, const TXmlNode& source);
    TXmlNode firstMatch(TXmlNode destParent, const TXmlNode& source, const QString& sourceLatest);
    bool nodesMatch(const TXmlNode& destChild, const QString& destLatest, const TXmlNode& source);
    bool attributesMatch(const TXmlNode& dest, const TXmlNode& source);
    void placeCopy(TXmlNode destParent, TXmlNode copy);
    void placeLeafByContainer(TXmlNode destParent, TXmlNode copy);
    void placeJPLeaf(TXmlNode destParent, TXmlNode copy);
    int titleOrderPosition(const TXmlNode& destParent, const TXmlNode& copy) const;
    // Drops the cached positions of all parents, not just the one being changed, since a removed
    // subtree may itself contain parents that serve as keys.
    void forget()
    {
        lastLeafInsert.clear();
        jpLeafIndex.clear();
    }

    const TMergeContext& ctx;
    const QString leafLatest;
    const QString studyLeafLatest;
    // Per parent: the container file of the leaf inserted last and that leaf.
    QHash<xmlNode*, QPair<QString, xmlNode*>> lastLeafInsert;
    // jp: per parent, the children by their same-leaf key, in child order.
    QHash<xmlNode*, QHash<QString, QList<xmlNode*>>> jpLeafIndex;
};

// Removes the first direct child whose latest name equals the given name; later ones stay. The
// given name is compared as it is, without being mapped itself.
bool TMergeRun::removeChildByLatestName(TXmlNode parent, const QString& name)
{
    for (TXmlNode c = parent.FirstChild(); c; c = c.NextSibling()) {
        if (ctx.LatestName(c.NodeName()) == name) {
            // The caches are cleared before the removal because they may point to the child or
            // into its subtree.
            forget();
            parent.RemoveChild(c);
            return true;
        }
    }
    return false;
}

// Walks the longer attribute list and looks for an equal name and value in the other; on equal
// length the source is walked. With dest {number=1, container_file=x} and source {number=1}, dest
// is longer, "container_file" is passed over, "number" is found, and the nodes match.
bool TMergeRun::attributesMatch(const TXmlNode& dest, const TXmlNode& source)
{
    const QList<TAttr> da = attributesOf(dest);
    const QList<TAttr> sa = attributesOf(source);
    if (da.size() == sa.size() && sa.isEmpty())
        return true;
    const bool destLeads = da.size() > sa.size();
    const QList<TAttr>& lead = destLeads ? da : sa;
    const QList<TAttr>& other = destLeads ? sa : da;
    // For a pi-doc the "xml:" and "xlink:" attributes count too, so two of them that differ in
    // xml:lang, for example, stay separate sections.
    const bool piDoc = dest.NodeName().trimmed().toLower() == QLatin1String("pi-doc");
    // "container_file" says where a node came from, not what it is, so it must not keep sections
    // of two sequences apart. The prefix tests include the colon: "xlink:href" is passed over, but
    // the declaration "xmlns:xlink" is still compared.
    auto skipped = [piDoc](const QString& name) {
        if (name == kContainerFile)
            return true;
        return !piDoc
            && (name.contains(QLatin1String("xml:"), Qt::CaseInsensitive)
                || name.contains(QLatin1String("xlink:"), Qt::CaseInsensitive));
    };
    for (const TAttr& a : lead) {
        if (skipped(a.name))
            continue;
        // Names are compared in their latest form, so an attribute renamed between DTD versions
        // still matches; values must be equal exactly.
        const QString latest = ctx.LatestName(a.name);
        bool found = false;
        for (const TAttr& b : other) {
            if (!skipped(b.name) && ctx.LatestName(b.name) == latest && b.value == a.value) {
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

// Decides whether two sections are the same one. The latest names must agree, then the identifying
// child texts for the element kinds that can repeat under one parent, then the attributes.
bool TMergeRun::nodesMatch(const TXmlNode& destChild, const QString& destLatest, const TXmlNode& source)
{
    const QString sourceName = source.NodeName().trimmed();
    if (destLatest != ctx.LatestName(sourceName))
        return false;
    // A child that is absent on either side counts as a difference, so two node-extensions without
    // a title do not match each other.
    auto sameChildText = [&](const QString& name) {
        const TXmlNode s = source.FirstChildElement(name);
        const TXmlNode d = destChild.FirstChildElement(name);
        return s && d && s.Text() == d.Text();
    };
    if (sourceName == QLatin1String("node-extension")) {
        if (!sameChildText(QStringLiteral("title")))
            return false;
    } else if (sourceName == QLatin1String("study")) {
        if (!sameChildText(QStringLiteral("title")) || !sameChildText(QStringLiteral("study-id")))
            return false;
    }
    return attributesMatch(destChild, source);
}

// Returns the first matching child in document order, or an empty node. It walks the raw list and
// resolves names before the costlier text and attribute comparison.
TXmlNode TMergeRun::firstMatch(TXmlNode destParent, const TXmlNode& source, const QString& sourceLatest)
{
    const bool sourceIsLeafNamed = sourceLatest == leafLatest || sourceLatest == studyLeafLatest;
    for (xmlNode* c = destParent.Raw()->children; c; c = c->next) {
        // Leaves are the bulk of a section and never match a section.
        if (!sourceIsLeafNamed && rawIsLeaf(c))
            continue;
        const TXmlNode child(c);
        const QString childLatest = ctx.LatestName(child.NodeName().trimmed());
        if (childLatest == sourceLatest && nodesMatch(child, childLatest, source))
            return child;
    }
    return TXmlNode();
}

// An empty result tells mergeNode to bring the source over as a new node; otherwise its children
// are merged into the node returned. The call can change the destination, because the module-1
// sections are removed here.
TXmlNode TMergeRun::findMatchingNode(TXmlNode destParent, const TXmlNode& source)
{
    const QString name = source.NodeName();
    // Leaves are not unified with existing ones here, so two leaves with equal attributes both
    // reach placeCopy, which decides what becomes of them.
    if (isLeafName(name))
        return TXmlNode();
    const QString latest = ctx.LatestName(name.trimmed());
    // This test must precede the module-1 case: for such a source file the existing module-1
    // section is matched and merged into, where other files replace it.
    if (documentFileName(source).contains(QLatin1String("ca-regional.xml")))
        return firstMatch(destParent, source, latest);
    if (name == kM1AdminPI || name == kM1AdminProduct) {
        // Replacement takes two steps: the old section goes here, and the empty result makes
        // mergeNode place the new one, which placeCopy puts at the front of the parent.
        removeChildByLatestName(destParent, name);
        return TXmlNode();
    }
    return firstMatch(destParent, source, latest);
}

// Finds the index of the child that the copy must precede to respect the title list, or -1 if no
// listed successor is present. With titles a, b, c and children a, c, a copy named b has own = 1;
// the search starts at c and returns 1.
int TMergeRun::titleOrderPosition(const TXmlNode& destParent, const TXmlNode& copy) const
{
    const QStringList& titles = ctx.TitleNames;
    if (titles.isEmpty())
        return -1;
    // First index of each latest child name, upper-cased.
    QHash<QString, int> firstIndex;
    // Counts each child that FirstChild and NextSibling deliver, whatever its name, because the
    // result is passed to Child() as a position.
    int index = 0;
    for (TXmlNode c = destParent.FirstChild(); c; c = c.NextSibling(), ++index) {
        const QString key = ctx.LatestName(c.NodeName()).toUpper();
        if (!firstIndex.contains(key))
            firstIndex.insert(key, index);
    }
    // A name that is not in the list gives -1, so the search below starts at the first title and
    // the copy lands in front of the first listed section found.
    const int own = titles.indexOf(ctx.LatestName(copy.NodeName()));
    for (int i = own + 1; i < titles.size(); ++i) {
        const auto it = firstIndex.constFind(titles[i].toUpper());
        if (it != firstIndex.constEnd())
            return it.value();
    }
    return -1;
}

// Keeps the leaves of a parent in descending order of "container_file". With leaves from "0003/x"
// and "0001/x", one from "0002/x" goes in front of "0001/x". Leaves of the same file go in front
// of one another, so they end up in the reverse of the order in which they were merged.
void TMergeRun::placeLeafByContainer(TXmlNode destParent, TXmlNode copy)
{
    const QString cf = RawAttribute(copy, "container_file");
    xmlNode* parent = destParent.Raw();
    xmlNode* before = nullptr;
    const auto cached = lastLeafInsert.constFind(parent);
    // The scan below would stop at this same leaf, as its file compares equal and everything
    // before it was already rejected. The shortcut avoids walking a long section again for each
    // leaf of one file.
    if (cached != lastLeafInsert.constEnd() && cached->first == cf && HasRawAttribute(copy, "container_file")) {
        // Everything in front of the last leaf of this file was passed over then.
        before = cached->second;
    } else {
        for (xmlNode* c = parent->children; c; c = c->next) {
            const TXmlNode child(c);
            // Children without the attribute, such as sections, are passed over and do not affect
            // the order.
            if (HasRawAttribute(child, "container_file") && RawAttribute(child, "container_file").compare(cf) <= 0) {
                before = c;
                break;
            }
        }
    }
    const TXmlNode placed = destParent.InsertBefore(copy, TXmlNode(before));
    // Only the latest file is remembered per parent; a leaf of another file overwrites the entry
    // and costs one new scan.
    if (placed && HasRawAttribute(copy, "container_file"))
        lastLeafInsert.insert(parent, qMakePair(cf, placed.Raw()));
}

// Children that are the same jp leaf share a key; a copy without a key
// matches nothing.
QString jpLeafKey(const TXmlNode& n)
{
    static const QString names[] = {QStringLiteral("ID"), QStringLiteral("xlink:href"), QStringLiteral("operation"),
                                    kContainerFile};
    // A separator unlikely to occur in attribute values keeps the fields apart; without it "ab" +
    // "c" and "a" + "bc" would give the same key.
    const QChar sep(0x1f);
    QString key;
    // The leading M or N keeps leaves with and without "modified-file" from sharing a key. With
    // it, all four further attributes must be present or there is no key; without it, missing ones
    // do not void the key.
    if (n.HasAttribute(QStringLiteral("modified-file"))) {
        key = QStringLiteral("M") + n.Attribute(QStringLiteral("modified-file"));
        for (const QString& a : names) {
            if (!n.HasAttribute(a))
                return QString();
            key += sep + n.Attribute(a);
        }
    } else {
        key = QStringLiteral("N");
        for (const QString& a : names)
            key += sep + n.Attribute(a);
    }
    return key;
}

// Replaces the first child with the same key, so a repeated leaf keeps its place instead of
// appearing twice; a leaf not seen before goes to the front. The index is built on the first leaf
// of a parent and then maintained by hand.
void TMergeRun::placeJPLeaf(TXmlNode destParent, TXmlNode copy)
{
    xmlNode* parent = destParent.Raw();
    auto it = jpLeafIndex.find(parent);
    if (it == jpLeafIndex.end()) {
        QHash<QString, QList<xmlNode*>> index;
        for (xmlNode* c = parent->children; c; c = c->next) {
            const QString key = jpLeafKey(TXmlNode(c));
            if (!key.isEmpty())
                index[key].append(c);
        }
        it = jpLeafIndex.insert(parent, index);
    }
    const QString key = jpLeafKey(copy);
    // Looking up with the index operator creates an empty list for a new key, which the insertion
    // at the end then fills. The pointer holds because the hash is not changed in between.
    QList<xmlNode*>* same = key.isEmpty() ? nullptr : &(*it)[key];
    if (same && !same->isEmpty()) {
        xmlNode* old = same->front();
        const TXmlNode placed = destParent.ReplaceChild(copy, TXmlNode(old));
        // The replaced node must not stay in the index, or the next leaf with this key would be
        // swapped against a node that has left the tree.
        same->front() = placed.Raw();
        return;
    }
    const TXmlNode placed = destParent.InsertBefore(copy, destParent.FirstChild());
    // Added in front because the node became the first child, which keeps the list in child order.
    if (same && placed)
        same->prepend(placed.Raw());
}

// Chooses the position by kind: front sections first, then leaves by region and view count, then
// all other nodes by the title list.
void TMergeRun::placeCopy(TXmlNode destParent, TXmlNode copy)
{
    const QString name = copy.NodeName();
    if (isFrontSection(name)) {
        destParent.InsertBefore(copy, destParent.FirstChild());
        // The new child is not in the jp index of this parent, so the index is dropped and rebuilt
        // when the next jp leaf arrives.
        jpLeafIndex.remove(destParent.Raw());
        return;
    }
    if (isLeafName(name)) {
        // For jp the view count plays no part. Elsewhere, leaves go to the front when the view has
        // no rows or the parent is still empty, and are ordered by file otherwise.
        if (ctx.Region == QLatin1String("jp"))
            placeJPLeaf(destParent, copy);
        else if (ctx.CurrentViewCount < 1 || !destParent.FirstChild())
            destParent.InsertBefore(copy, destParent.FirstChild());
        else
            placeLeafByContainer(destParent, copy);
        return;
    }
    const int pos = titleOrderPosition(destParent, copy);
    const TXmlNode at = pos < 0 ? TXmlNode() : destParent.Child(pos);
    destParent.InsertBefore(copy, at);
    jpLeafIndex.remove(destParent.Raw());
}

// Descends while source sections have counterparts in the destination and brings over the whole
// subtree at the first one that has none. Children of a new subtree are therefore not compared one
// by one.
void TMergeRun::mergeNode(TXmlNode destParent, TXmlNode source)
{
    if (!destParent || !source)
        return;
    const TXmlNode match = findMatchingNode(destParent, source);
    if (match) {
        for (TXmlNode c = source.FirstChild(), next; c; c = next) {
            next = c.NextSibling(); // before c may move
            mergeNode(match, c);
            ctx.Yield();
        }
        return;
    }
    TXmlDocument* destDoc = destParent.OwnerDocument();
    if (!destDoc)
        return;
    // Must be read before the move below: afterwards the source node belongs to the destination
    // document and would report that document's file name.
    const QString sourceFile = documentFileName(source);
    TXmlNode copy;
    if (ctx.MoveSourceNodes)
        copy = TXmlNode(takeSubtree(destDoc->Raw(), source.Raw()));
    // Also the fallback when takeSubtree declines; the source node is then still untouched in its
    // own document.
    if (!copy)
        copy = destDoc->ImportNode(source, true);
    if (!copy)
        return;
    // StampContainerFile marks only nodes below the one it is given, so a copy that is itself a
    // leaf has to be marked here. A value it already carries is kept.
    if (isLeafName(copy.NodeName())) {
        if (!HasRawAttribute(copy, "container_file"))
            copy.SetAttribute(kContainerFile, sourceFile);
    } else {
        StampContainerFile(copy, sourceFile, ctx);
    }
    placeCopy(destParent, copy);
    if (!copy.Raw()->parent)
        xmlFreeNode(copy.Raw()); // a moved node that found no place
}

bool movable(const xmlNode* n);

// Whether the nodes hold only what takeSubtree moves as a copy would be.
bool movableList(const xmlNode* n)
{
    for (; n; n = n->next)
        if (!movable(n))
            return false;
    return true;
}

// The nearest declaration of the prefix from `n` up.
const xmlNs* declaration(const xmlNode* n, const xmlChar* prefix)
{
    for (; n; n = n->parent) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        for (const xmlNs* d = n->nsDef; d; d = d->next)
            if (d->href && xmlStrEqual(d->prefix, prefix))
                return d;
    }
    return nullptr;
}

// Namespaces as a parser binds them: each the nearest declaration of its prefix.
bool boundAsParsed(const xmlNode* e, const xmlNs* ns)
{
    return !ns || declaration(e, ns->prefix) == ns;
}

// Checks the whole subtree before anything is changed, so a refusal leaves the source tree intact.
bool movable(const xmlNode* n)
{
    {
        switch (n->type) {
        case XML_ELEMENT_NODE:
            if (!boundAsParsed(n, n->ns))
                return false;
            for (const xmlAttr* a = n->properties; a; a = a->next) {
                // A nonzero atype marks attributes with a special type such as ID, which libxml2
                // tracks per document. The built-in "xml" namespace is held by the document, not
                // by an element, so a pointer to it would not survive the source document.
                if (a->atype != 0 || (a->ns && a->ns->prefix && xmlStrEqual(a->ns->prefix, BAD_CAST "xml"))
                    || !boundAsParsed(n, a->ns))
                    return false;
                for (const xmlNode* t = a->children; t; t = t->next)
                    if (t->type != XML_TEXT_NODE)
                        return false;
            }
            if (n->ns && n->ns->prefix && xmlStrEqual(n->ns->prefix, BAD_CAST "xml"))
                return false;
            if (!movableList(n->children))
                return false;
            break;
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_COMMENT_NODE:
        case XML_PI_NODE:
            break;
        default:
            return false;
        }
    }
    return true;
}

// A namespace in scope at `n` in its own tree, declarations and the
// elements' own namespaces counted from `n` up.
xmlNs* scopeNs(xmlNode* n, const xmlChar* prefix)
{
    for (; n; n = n->parent) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        for (xmlNs* d = n->nsDef; d; d = d->next)
            if (d->href && xmlStrEqual(d->prefix, prefix))
                return d;
        if (n->ns && n->ns->href && xmlStrEqual(n->ns->prefix, prefix))
            return n->ns;
    }
    return nullptr;
}

// Rewrites a detached subtree so that it no longer depends on the source document, which may be
// freed afterwards: document pointers, dictionary strings and namespaces are all redirected. It
// works top down, since children resolve prefixes through ancestors that are already done.
struct TTake
{
    // The destination document.
    xmlDoc* doc;
    // The source's dictionary, or null. Strings it owns disappear with it and have to be replaced;
    // others were allocated separately and can stay.
    xmlDict* from;
    // Root of the moved subtree; it receives the declarations that were in scope only outside it.
    xmlNode* top;
    // Where the subtree hung before it was unlinked, the starting point for finding those outer
    // declarations.
    xmlNode* oldParent;

    const xmlChar* name(const xmlChar* s) const
    {
        if (!s || !from || !xmlDictOwns(from, s))
            return s;
        // libxml2 frees a name unless the document's dictionary owns it, so the new string must
        // come either from that dictionary or from the heap.
        return doc->dict ? xmlDictLookup(doc->dict, s, -1) : xmlStrdup(s);
    }
    // Content is copied to the heap and not interned, as node text is rarely shared.
    xmlChar* content(xmlChar* s) const { return s && from && xmlDictOwns(from, s) ? xmlStrdup(s) : s; }
    void text(xmlNode* n) const
    {
        n->doc = doc;
        // Only processing instructions carry a name of their own; text and comment nodes point to
        // fixed library strings that must not be replaced.
        if (n->type == XML_PI_NODE)
            n->name = name(n->name);
        n->content = content(n->content);
    }
    // Namespaces not found inside the subtree are looked up where it was,
    // as the copy looks them up in the source tree.
    void element(xmlNode* e)
    {
        e->doc = doc;
        e->name = name(e->name);
        if (e->ns) {
            // The subtree is already detached, so this search cannot leave it. A prefix declared
            // outside is added to the top node once, and later elements using it find it there.
            xmlNs* found = xmlSearchNs(doc, e, e->ns->prefix);
            if (!found) {
                xmlNs* source = scopeNs(oldParent, e->ns->prefix);
                found = source ? xmlNewNs(top, source->href, source->prefix) : nullptr;
            }
            e->ns = found;
        }
        for (xmlAttr* a = e->properties; a; a = a->next) {
            a->doc = doc;
            a->name = name(a->name);
            if (a->ns) {
                xmlNs* found = xmlSearchNs(doc, e, a->ns->prefix);
                if (!found) {
                    xmlNs* source = scopeNs(oldParent, a->ns->prefix);
                    found = source ? xmlNewNs(top, source->href, source->prefix) : nullptr;
                }
                a->ns = found;
            }
            for (xmlNode* t = a->children; t; t = t->next)
                text(t);
        }
        for (xmlNode* c = e->children; c; c = c->next) {
            if (c->type == XML_ELEMENT_NODE)
                element(c);
            else
                text(c);
        }
    }
};

// The node taken out of its document into `doc`, as xmlDocCopyNode would
// copy it there: names in doc's dictionary, namespaces declared outside the
// node added to it. Null when the node holds something this does not move.
xmlNode* takeSubtree(xmlDoc* doc, xmlNode* node)
{
    xmlDoc* source = node->doc;
    // ID and reference tables hold pointers to attributes of the source; taking nodes out of such
    // a document would leave the tables dangling.
    if (!doc || !source || source == doc || node->type != XML_ELEMENT_NODE || source->ids || source->refs
        || !movable(node))
        return nullptr;
    // Saved first because unlinking clears the node's parent.
    xmlNode* oldParent = node->parent;
    xmlUnlinkNode(node);
    node->_private = nullptr;
    TTake take{doc, source->dict, node, oldParent};
    take.element(node);
    return node;
}

TXmlNode rootOf(TXmlDocument* doc) { return doc ? doc->DocumentElement() : TXmlNode(); }

// The destination takes the source's root and file name.
void takeSourceRoot(TXmlDocument* dest, TXmlDocument* source)
{
    if (dest && source && dest != source)
        dest->LoadFromBytes(source->Xml(false).toUtf8(), source->FileName());
}

// Moves the form of each application whose number occurs in the application folder name, for
// example 123456 in "nda123456", from the admin block to the forms section. Applies to US regional
// files with DTD version 3.3.
void moveUS33Forms(TXmlNode root, TXmlDocument* doc, const TMergeContext& ctx)
{
    if (root.NodeName() != QLatin1String("fda-regional:fda-regional"))
        return;
    const TXmlNode version = root.SelectSingleNode(QStringLiteral("./@dtd-version"));
    if (!version || version.Text() != QLatin1String("3.3"))
        return;
    TXmlNode forms = root.SelectSingleNode(QStringLiteral("./m1-regional/m1-1-forms"));
    // A missing forms section is created as the first child of m1-regional, even if no form turns
    // out to qualify. Without m1-regional there is no target and the forms stay where they are.
    if (!forms) {
        TXmlNode regional = root.SelectSingleNode(QStringLiteral("./m1-regional"));
        if (regional)
            forms = regional.InsertBefore(doc->CreateElement(QStringLiteral("m1-1-forms")), regional.FirstChild());
    }
    const QList<TXmlNode> apps = root.SelectNodes(QStringLiteral("./admin/application-set/application"));
    for (const TXmlNode& app : apps) {
        const TXmlNode number = app.SelectSingleNode(QStringLiteral("./application-information/application-number"));
        if (!number)
            continue;
        const QString text = number.Text();
        // An empty number has to be excluded explicitly, because every string contains the empty
        // string.
        if (text.isEmpty() || !ctx.AppFolderName.contains(text, Qt::CaseInsensitive))
            continue;
        const TXmlNode info = app.SelectSingleNode(QStringLiteral("./submission-information"));
        const TXmlNode form = info ? info.SelectSingleNode(QStringLiteral("./form")) : TXmlNode();
        if (info && form && forms)
            forms.AppendChild(form);
    }
}

void renameCAAdminSection(TXmlNode root, const TMergeContext& ctx)
{
    if (root.NodeName() != QLatin1String("hcsc:ectd") || !ctx.IsMixedDtd
        || ctx.RegionDtdVersion.compare(QLatin1String("2.2")) < 0)
        return;
    TXmlNode old = root.FirstChildElement(kM1AdminPI);
    if (old)
        old.Rename(kM1AdminProduct);
}

// Removes the document identifier and the first content block whose "param" is "admin" in any
// letter case.
void removeJPAdminBlock(TXmlNode root)
{
    const TXmlNode ident = root.SelectSingleNode(QStringLiteral("./document-identifier"));
    if (ident)
        root.RemoveChild(ident);
    for (const TXmlNode& block : root.SelectNodes(QStringLiteral("./document/content-block"))) {
        if (block.Attribute(QStringLiteral("param")).toLower() == QLatin1String("admin")) {
            block.Parent().RemoveChild(block);
            break;
        }
    }
}

void appendChildNodes(TXmlNode dest, const TXmlNode& source)
{
    // The next sibling is read from c after the append, so the loop relies on c keeping its place
    // in the source's child list.
    for (TXmlNode c = source.FirstChild(); c; c = c.NextSibling())
        dest.AppendChild(c);
}

void moveChildNodes(TXmlNode dest, TXmlNode source)
{
    // Ends because each append takes the first child out of the source; both nodes must therefore
    // belong to the same document.
    while (TXmlNode c = source.FirstChild())
        dest.AppendChild(c);
}

// Joins sibling content blocks with equal "param" into the earliest of them, then repeats this one
// level down. Blocks with a missing or blank "param" stay as they are.
void mergeSameParamBlocks(TXmlNode block)
{
    const QList<TXmlNode> blocks = block.ChildElements(QStringLiteral("content-block"));
    if (blocks.size() < 2)
        return;
    // Nearest earlier block with the same non-blank "param".
    std::vector<int> earlier(size_t(blocks.size()), -1);
    QHash<QString, int> lastSeen;
    for (int i = 0; i < blocks.size(); ++i) {
        if (!blocks[i].HasAttribute(QStringLiteral("param")))
            continue;
        const QString param = blocks[i].Attribute(QStringLiteral("param"));
        if (param.trimmed().isEmpty())
            continue;
        earlier[size_t(i)] = lastSeen.value(param, -1);
        lastSeen.insert(param, i);
    }
    // Working backwards lets chains collapse in document order. If blocks 0, 2 and 3 share a
    // value, the content of 3 is appended to 2, and then that of 2, now including 3's, to 0.
    for (int i = blocks.size() - 1; i >= 1; --i) {
        const int j = earlier[size_t(i)];
        if (j < 0)
            continue;
        moveChildNodes(blocks[j], blocks[i]);
        block.RemoveChild(blocks[i]);
    }
    // Listed again because blocks were removed, and handled only now because joining may have put
    // blocks with equal "param" side by side.
    const QList<TXmlNode> rest = block.ChildElements(QStringLiteral("content-block"));
    for (int i = rest.size() - 1; i >= 0; --i)
        mergeSameParamBlocks(rest[i]);
}

// Joined blocks bring their titles along, so this runs after mergeSameParamBlocks; the title of
// the earliest block is the one that stays.
void keepFirstBlockTitle(TXmlNode block)
{
    const QList<TXmlNode> titles = block.ChildElements(QStringLiteral("block-title"));
    for (int i = 1; i < titles.size(); ++i)
        block.RemoveChild(titles[i]);
    for (const TXmlNode& child : block.ChildElements(QStringLiteral("content-block")))
        keepFirstBlockTitle(child);
}

} // namespace

QString TMergeContext::LatestName(const QString& name) const
{
    if (!LatestSpecSectionName)
        return name;
    const auto it = m_latestNames.constFind(name);
    if (it != m_latestNames.constEnd())
        return it.value();
    const QString latest = LatestSpecSectionName(name);
    m_latestNames.insert(name, latest);
    return latest;
}

QStringList TMergeContext::NamesOfTitleList(const TStringList* list)
{
    QStringList names;
    if (!list)
        return names;
    for (int i = 0; i < list->Count(); ++i) {
        const QString& entry = list->Strings(i);
        // "a=Title" gives "a"; an entry without an equals sign is taken whole. The order of the
        // list is kept, as titleOrderPosition depends on it.
        const int eq = entry.indexOf(QLatin1Char('='));
        names.append(eq < 0 ? entry : entry.left(eq));
    }
    return names;
}

namespace {

void stampContainerFile(xmlNode* node, const QByteArray& fileName, bool jp)
{
    for (xmlNode* c = node->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE)
            continue;
        if (rawIsLeaf(c) || (jp && rawNamed(c, "doc-content"))) {
            // An existing value is kept, so marking twice does no harm and leaves merged earlier
            // keep the path of their own file when the destination is marked again.
            if (!xmlHasProp(c, reinterpret_cast<const xmlChar*>("container_file")))
                xmlNewProp(c, reinterpret_cast<const xmlChar*>("container_file"),
                           reinterpret_cast<const xmlChar*>(fileName.constData()));
        } else {
            stampContainerFile(c, fileName, jp);
        }
    }
}

} // namespace

void StampContainerFile(TXmlNode node, const QString& fileName, const TMergeContext& ctx)
{
    if (!node)
        return;
    stampContainerFile(node.Raw(), fileName.toUtf8(), ctx.Region == QLatin1String("jp"));
}

void MergeNode(TXmlNode destParent, TXmlNode sourceNode, const TMergeContext& ctx)
{
    TMergeRun run(ctx);
    run.mergeNode(destParent, sourceNode);
}

TXmlDocument* MergeRootChildren(TXmlDocument* dest, TXmlDocument* source, const TMergeContext& ctx)
{
    TXmlNode destRoot = rootOf(dest);
    const TXmlNode sourceRoot = rootOf(source);
    if (destRoot && !ctx.DestinationStamped)
        StampContainerFile(destRoot, dest->FileName(), ctx);
    if (sourceRoot)
        StampContainerFile(sourceRoot, source->FileName(), ctx);
    if (hasChildren(sourceRoot) && hasChildren(destRoot)) {
        TMergeRun run(ctx);
        // Going backwards keeps the source order for nodes that are placed at the front: of A and
        // B, B goes first and A then lands before it. The previous sibling is read ahead because
        // the merge may move c out of the source.
        for (TXmlNode c = sourceRoot.LastChild(), prev; c; c = prev) {
            prev = c.PreviousSibling();
            run.mergeNode(destRoot, c);
            ctx.Yield();
        }
    }
    return dest;
}

TXmlDocument* MergeRegionalXml(TXmlDocument* dest, TXmlDocument* source, const TMergeContext& ctx)
{
    TXmlNode destRoot = rootOf(dest);
    TXmlNode sourceRoot = rootOf(source);
    const std::pair<TXmlNode, TXmlDocument*> roots[] = {{destRoot, dest}, {sourceRoot, source}};
    for (const auto& [root, doc] : roots) {
        // Also protects the uses of doc below, since a null document yields an empty root.
        if (!hasChildren(root))
            continue;
        if (doc != dest || !ctx.DestinationStamped)
            StampContainerFile(root, doc->FileName(), ctx);
        // Must run before "admin" is removed, because the forms are taken from inside that block.
        moveUS33Forms(root, doc, ctx);
        TMergeRun run(ctx);
        for (const char* name : {"admin", "introduction", "ectd-regulatory-transaction-information"})
            run.removeChildByLatestName(root, QString::fromLatin1(name));
        // Both roots are renamed before the merge, so the section has the same name on either side
        // when findMatchingNode looks for it.
        renameCAAdminSection(root, ctx);
    }
    if (hasChildren(destRoot) && hasChildren(sourceRoot)) {
        TMergeRun run(ctx);
        for (TXmlNode c = sourceRoot.FirstChild(), next; c; c = next) {
            next = c.NextSibling();
            run.mergeNode(destRoot, c);
        }
    }
    // Tested again because the removals above may have emptied a destination root that had
    // children at the start.
    if (!hasChildren(destRoot) && hasChildren(sourceRoot))
        takeSourceRoot(dest, source);
    return dest;
}

TXmlDocument* MergeAdminXml(TXmlDocument* dest, TXmlDocument* source, const TMergeContext& ctx)
{
    TXmlNode destRoot = rootOf(dest);
    TXmlNode sourceRoot = rootOf(source);
    const std::pair<TXmlNode, TXmlDocument*> roots[] = {{destRoot, dest}, {sourceRoot, source}};
    for (const auto& [root, doc] : roots) {
        if (!hasChildren(root))
            continue;
        if (doc != dest || !ctx.DestinationStamped)
            StampContainerFile(root, doc->FileName(), ctx);
        // Has to precede the block selection below; otherwise the admin block could be picked as
        // the first content block.
        removeJPAdminBlock(root);
    }
    if (hasChildren(destRoot) && hasChildren(sourceRoot)) {
        TXmlNode destBlock = destRoot.SelectSingleNode(QStringLiteral("./document/content-block"));
        const TXmlNode sourceBlock = sourceRoot.SelectSingleNode(QStringLiteral("./document/content-block"));
        if (destBlock && sourceBlock)
            appendChildNodes(destBlock, sourceBlock);
        // The destination is tidied even when the source has no content block, so repeated "param"
        // values within the destination itself are joined too.
        if (destBlock) {
            mergeSameParamBlocks(destBlock);
            keepFirstBlockTitle(destBlock);
        }
    }
    if (!hasChildren(destRoot) && hasChildren(sourceRoot))
        takeSourceRoot(dest, source);
    return dest;
}

void RemoveLeafsByContainerFile(TXmlNode node, const QString& fileName)
{
    if (!node)
        return;
    for (xmlNode* c = node.Raw()->last; c;) {
        // Read before the removal, after which c can no longer lead to its sibling.
        xmlNode* prev = c->prev;
        if (c->type == XML_ELEMENT_NODE) {
            TXmlNode child(c);
            if (rawIsLeaf(c)) {
                if (HasRawAttribute(child, "container_file") && RawAttribute(child, "container_file") == fileName)
                    node.RemoveChild(child);
            } else {
                RemoveLeafsByContainerFile(child, fileName);
            }
        }
        c = prev;
    }
}

QString GetNodeModifiedRef(const TXmlNode& leaf)
{
    if (!leaf || !HasRawAttribute(leaf, "operation"))
        return QString();
    if (RawAttribute(leaf, "operation").trimmed().toLower() == QLatin1String("new"))
        return QString();
    // Presence decides, not content: an empty "modified-leaf" is returned as it is and
    // "modified-file" is not consulted.
    if (HasRawAttribute(leaf, "modified-leaf"))
        return RawAttribute(leaf, "modified-leaf");
    if (HasRawAttribute(leaf, "modified-file"))
        return RawAttribute(leaf, "modified-file");
    return QString();
}
