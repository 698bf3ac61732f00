/*
 * Parses XML into libxml2 trees and gives access to them through light node handles and a document
 * object that owns the tree. Loading runs parseBytes and then adopt, which joins prefixes into
 * plain names and cuts the namespace links; XPath text is rewritten to fit names in that form. The
 * document stores its own address in the tree's _private, so that a handle can find it, and keeps
 * a list of nodes that are created but not yet linked. Writing goes into a byte array, in one run
 * or in pieces shared among threads. The strict functions at the end return a bare tree, not
 * normalised, and refuse document types, too much nesting and malformed input.
 */
#include "core/xml/xmldom.h"

#include "core/base/log.h"
#include "core/xml/xmlparsepolicy.h"
#include "core/xml/xmlquieterrors.h"

#include "core/base/parallel.h"
#include "core/base/savefile.h"

#include <QFile>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

using namespace xmlquiet;

namespace {

constexpr int kParseOptions = kDocumentParseOptions;

// Runs from the constructor, both loaders and the strict parser, so it is called many times in one
// process.
void initLibxml() { InitXmlParsePolicy(); }

// Borrows the array's buffer, so the array has to outlive the use of the pointer. An empty array
// gives a pointer to a zero byte, not null.
const xmlChar* X(const QByteArray& b) { return reinterpret_cast<const xmlChar*>(b.constData()); }

QString Q(const xmlChar* s) { return s ? QString::fromUtf8(reinterpret_cast<const char*>(s)) : QString(); }

// Takes over a string that libxml2 allocated: the text is copied out and the original freed.
QString takeString(xmlChar* s)
{
    QString r = Q(s);
    xmlFree(s);
    return r;
}

// One parse: the tree builder's start-element callback behind the depth limit.
struct TParseRun
{
    // The tree builder's own handler, saved before the limiting one takes its place.
    startElementNsSAX2Func Start = nullptr;
    bool TooDeep = false;
    std::vector<const xmlChar*> Attributes; // scratch for one element's attributes
};

// Stands in for libxml2's start-element handler and passes accepted elements on through
// run->Start. Attributes come as five pointers each: local name, prefix, namespace URI, start of
// the value and its end.
void startElementWithinLimit(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* URI,
                             int nbNamespaces, const xmlChar** namespaces, int nbAttributes, int nbDefaulted,
                             const xmlChar** attributes)
{
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    auto* run = static_cast<TParseRun*>(ctxt->_private);
    if (XmlStartTooDeep(ctxt)) {
        run->TooDeep = true;
        xmlStopParser(ctxt);
        return;
    }
    // Prefixed attributes are handed on under their names as written and
    // without a prefix: they end so anyway (normaliseTree), and the tree
    // builder then does not search the ancestors for each one's namespace.
    bool prefixed = false;
    // Slot i * 5 + 1 holds the prefix of attribute i. The search ends at the first prefix, and
    // when there is none the array is passed on without copying.
    for (int i = 0; i < nbAttributes && !prefixed; ++i)
        prefixed = attributes[i * 5 + 1] != nullptr;
    // The joined names are kept in the parser's dictionary, which owns them. Without a dictionary
    // the attributes pass unchanged and normaliseTree joins the names later.
    if (!prefixed || !ctxt->dict) {
        run->Start(ctx, localname, prefix, URI, nbNamespaces, namespaces, nbAttributes, nbDefaulted, attributes);
        return;
    }
    const size_t n = size_t(nbAttributes) * 5;
    // The scratch array only grows, so later elements reuse its storage.
    if (run->Attributes.size() < n)
        run->Attributes.resize(n);
    const xmlChar** written = run->Attributes.data();
    for (size_t i = 0; i < n; i += 5) {
        written[i] = attributes[i];
        written[i + 1] = attributes[i + 1];
        for (size_t k = 2; k < 5; ++k)
            written[i + k] = attributes[i + k];
        if (attributes[i + 1]) {
            // Prefix "a" and local name "b" give the interned string "a:b". Prefix and URI are
            // then cleared, so the builder sees an attribute without a namespace. If the lookup
            // fails, the attribute stays as it was parsed.
            const xmlChar* q = xmlDictQLookup(ctxt->dict, attributes[i + 1], attributes[i]);
            if (q) {
                written[i] = q;
                written[i + 1] = nullptr;
                written[i + 2] = nullptr;
            }
        }
    }
    run->Start(ctx, localname, prefix, URI, nbNamespaces, namespaces, nbAttributes, nbDefaulted, written);
}

// `wellFormed`, when given, tells whether the recovering parse met no error.
// A document beyond the depth limit gives nothing, with `tooDeep` set.
xmlDoc* parseBytes(const QByteArray& bytes, const QString& url, const char* encoding, int extraOptions,
                   bool* wellFormed = nullptr, bool* tooDeep = nullptr)
{
    if (wellFormed)
        *wellFormed = false;
    if (tooDeep)
        *tooDeep = false;
    // xmlCtxtReadMemory takes the size as an int, so a larger array could not be passed in full.
    if (bytes.size() > std::numeric_limits<int>::max())
        return nullptr;
    QuietErrors quiet;
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt)
        return nullptr;
    // The callback reaches this object through ctxt->_private, so it has to live until the parse
    // has ended.
    TParseRun run;
    if (!ctxt->sax || !ctxt->sax->startElementNs) {
        xmlFreeParserCtxt(ctxt);
        return nullptr;
    }
    ctxt->sax->serror = ignoreStructured;
    ctxt->sax->entityDecl = ignoreEntityDecl;
    // The original handler must be saved before it is overwritten; in the other order the callback
    // would call itself without end.
    run.Start = ctxt->sax->startElementNs;
    ctxt->sax->startElementNs = startElementWithinLimit;
    ctxt->_private = &run;
    const QByteArray u = url.toUtf8();
    xmlDoc* doc = xmlCtxtReadMemory(ctxt, bytes.constData(), int(bytes.size()), u.isEmpty() ? nullptr : u.constData(),
                                    encoding, XmlPolicyOptions(kParseOptions | extraOptions));
    // The limit shows up in two ways: the callback stops the parser, or the parser itself reports
    // an error that counts as too deep. lastError belongs to the context and is read before that
    // is freed.
    run.TooDeep = run.TooDeep || XmlErrorIsTooDeep(&ctxt->lastError);
    // A stopped parse can still hand back the part built so far. It is freed, so a caller does not
    // take a cut-off tree for the whole document.
    if (run.TooDeep && doc) {
        xmlFreeDoc(doc);
        doc = nullptr;
    }
    if (wellFormed)
        *wellFormed = doc && ctxt->wellFormed;
    if (tooDeep)
        *tooDeep = run.TooDeep;
    xmlFreeParserCtxt(ctxt);
    return doc;
}

// These four are the characters XML counts as white space. Others, such as the no-break space, are
// text and are kept.
bool isXmlBlank(xmlChar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Trims a text node in place; true when nothing is left.
bool trimTextNode(xmlNode* node)
{
    // A node without content counts as empty, so the caller drops it.
    xmlChar* s = node->content;
    if (!s)
        return true;
    // b and e enclose what is kept: for two blanks, "ab" and one blank, b ends at offset 2 and e
    // at offset 4, which gives a length of 2.
    const xmlChar* b = s;
    while (*b && isXmlBlank(*b))
        ++b;
    if (!*b)
        return true;
    const xmlChar* e = b + xmlStrlen(b);
    while (e > b && isXmlBlank(e[-1]))
        --e;
    if (b == s && *e == 0)
        return false;
    const int len = int(e - b);
    xmlDict* dict = node->doc ? node->doc->dict : nullptr;
    // libxml2 may keep a text in a block of its own, inside the node in the place of `properties`,
    // or in the shared dictionary. Only a block of its own may be changed in place; a dictionary
    // string can be in use by other nodes.
    const bool owned = s != reinterpret_cast<xmlChar*>(&node->properties) && !(dict && xmlDictOwns(dict, s));
    if (owned) {
        // The two ranges overlap when leading blanks are cut, which memmove allows and memcpy does
        // not.
        memmove(s, b, size_t(len));
        s[len] = 0;
    } else {
        // b points into the content that xmlNodeSetContent replaces, so the kept part is copied
        // out first.
        xmlChar* copy = xmlStrndup(b, len);
        xmlNodeSetContent(node, copy);
        xmlFree(copy);
    }
    return false;
}

// Gives an element or attribute its name as written and detaches its namespace.
template <typename Node>
void useWrittenName(Node* node, xmlDict* dict)
{
    xmlNs* ns = node->ns;
    if (!ns)
        return;
    // A default namespace has no prefix, so the name stays and only the link goes. With prefix "a"
    // the name "b" becomes "a:b".
    if (ns->prefix) {
        const xmlChar* old = node->name;
        if (dict) {
            const xmlChar* q = xmlDictQLookup(dict, ns->prefix, old);
            // On failure both name and link stay, so the node still reads as "a:b" through
            // writtenName.
            if (!q)
                return;
            node->name = q;
            // A dictionary string is shared and must not be freed; any other name belongs to this
            // node alone.
            if (!xmlDictOwns(dict, old))
                xmlFree(const_cast<xmlChar*>(old));
        } else {
            // With no buffer passed in, the joined name is newly allocated and the node becomes
            // its owner.
            xmlChar* q = xmlBuildQName(old, ns->prefix, nullptr, 0);
            if (!q)
                return;
            node->name = q;
            if (q != old)
                xmlFree(const_cast<xmlChar*>(old));
        }
    }
    // Only the link is dropped. The declaration stays in the nsDef list of its element and is
    // still written out.
    node->ns = nullptr;
}

// One pass over the tree: names as written, texts trimmed, blank texts dropped.
void normaliseTree(xmlDoc* doc)
{
    xmlDict* dict = doc->dict;
    // The document serves as the end mark for the climb below; its leading fields are laid out
    // like those of a node.
    xmlNode* const top = reinterpret_cast<xmlNode*>(doc);
    xmlNode* cur = doc->children;
    // The walk follows links instead of recursing, so deep nesting costs no call stack. Only
    // elements are entered.
    while (cur) {
        if (cur->type == XML_ELEMENT_NODE) {
            useWrittenName(cur, dict);
            for (xmlAttr* a = cur->properties; a; a = a->next)
                useWrittenName(a, dict);
            if (cur->children) {
                cur = cur->children;
                continue;
            }
        }
        // The successor is found before the current node may be freed: its own next sibling, or
        // that of the nearest ancestor that has one.
        xmlNode* next = nullptr;
        for (xmlNode* n = cur; n && n != top; n = n->parent) {
            if (n->next) {
                next = n->next;
                break;
            }
        }
        // CDATA sections have another type and keep their blanks. An element that held nothing but
        // blanks ends up without children.
        if (cur->type == XML_TEXT_NODE && trimTextNode(cur)) {
            xmlUnlinkNode(cur);
            xmlFreeNode(cur);
        }
        cur = next;
    }
}

// Bytes from 0x80 on belong to multi-byte UTF-8 characters and all count as name characters, so
// nothing has to be decoded.
bool isNameStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; }
// The colon is left out, so writtenNameXPath sees the prefix and the local part as two names.
bool isNameChar(unsigned char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// Prefixed name tests match names as written: "a:b" -> *[name()='a:b'],
// "a:*" -> *[starts-with(name(),'a:')]. Axes, literals, functions, variables
// and unprefixed names are left alone.
QByteArray writtenNameXPath(const QByteArray& in)
{
    QByteArray out;
    out.reserve(in.size() + 32);
    const int n = int(in.size());
    int i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        if (c == '"' || c == '\'') {
            int j = i + 1;
            while (j < n && in[j] != char(c))
                ++j;
            // j + 1 takes in the closing quote. When that is absent, j is already n and the rest
            // of the input is copied.
            j = qMin(j + 1, n);
            out.append(in.constData() + i, j - i);
            i = j;
            continue;
        }
        // A token that starts with a digit, such as 1.5, is copied whole, so no name is taken to
        // start in the middle of it.
        if (c >= '0' && c <= '9') {
            int j = i;
            while (j < n && (isNameChar(static_cast<unsigned char>(in[j]))))
                ++j;
            out.append(in.constData() + i, j - i);
            i = j;
            continue;
        }
        if (!isNameStart(c)) {
            out.append(char(c));
            ++i;
            continue;
        }
        int j = i;
        while (j < n && isNameChar(static_cast<unsigned char>(in[j])))
            ++j;
        // For "$a:b" the '$' has just been copied, so the last byte of the output tells that a
        // variable follows.
        const bool variable = !out.isEmpty() && out.back() == '$';
        // A second colon marks an axis. In "child::a:b" the word "child" is copied as it is, then
        // the two colons one by one, and "a:b" is rewritten after that.
        if (!variable && j + 1 < n && in[j] == ':' && in[j + 1] != ':'
            && (isNameStart(static_cast<unsigned char>(in[j + 1])) || in[j + 1] == '*')) {
            if (in[j + 1] == '*') {
                out += "*[starts-with(name(),'";
                // The length j + 1 - i takes in the colon, so "a:*" tests for 'a:' and does not
                // match a name such as "ab".
                out.append(in.constData() + i, j + 1 - i);
                out += "')]";
                i = j + 2;
                continue;
            }
            int k = j + 1;
            while (k < n && isNameChar(static_cast<unsigned char>(in[k])))
                ++k;
            // XPath allows blanks between a function's name and its bracket. They are only looked
            // past here; scanning goes on at k, so they are copied later.
            int p = k;
            while (p < n && (in[p] == ' ' || in[p] == '\t' || in[p] == '\r' || in[p] == '\n'))
                ++p;
            if (p < n && in[p] == '(') {
                out.append(in.constData() + i, k - i); // a prefixed function
            } else {
                out += "*[name()='";
                out.append(in.constData() + i, k - i);
                out += "']";
            }
            i = k;
            continue;
        }
        out.append(in.constData() + i, j - i);
        i = j;
    }
    return out;
}

// Evaluates the expression from the given node and returns handles to the nodes found. The list is
// empty when the expression is blank, cannot be evaluated, or gives a number, string or boolean.
// firstOnly shortens what is collected, not what is evaluated.
QList<TXmlNode> evaluate(xmlNode* context, const QString& xpath, bool firstOnly)
{
    QList<TXmlNode> result;
    if (!context || xpath.trimmed().isEmpty())
        return result;
    // A document node is the xmlDoc itself; other nodes point to theirs.
    xmlDoc* doc = context->type == XML_DOCUMENT_NODE ? reinterpret_cast<xmlDoc*>(context) : context->doc;
    if (!doc)
        return result;
    const QByteArray expr = writtenNameXPath(xpath.toUtf8());
    QuietErrors quiet;
    // One context per thread, reused: a new one registers every XPath function again.
    struct TThreadContext
    {
        xmlXPathContextPtr ctx = xmlXPathNewContext(nullptr);
        ~TThreadContext() { xmlXPathFreeContext(ctx); }
    };
    thread_local TThreadContext cached;
    xmlXPathContextPtr ctx = cached.ctx;
    if (!ctx)
        return result;
    // The context still carries the state of the last evaluation on this thread, so each field is
    // set again. For size and position -1 is what a new context holds.
    ctx->doc = doc;
    ctx->node = context;
    ctx->error = ignoreStructured;
    ctx->userData = nullptr;
    ctx->contextSize = -1;
    ctx->proximityPosition = -1;
    ctx->namespaces = nullptr;
    ctx->nsNr = 0;
    xmlXPathObjectPtr obj = xmlXPathEvalExpression(X(expr), ctx);
    if (obj && obj->type == XPATH_NODESET && obj->nodesetval) {
        const xmlNodeSet* set = obj->nodesetval;
        for (int i = 0; i < set->nodeNr; ++i) {
            xmlNode* node = set->nodeTab[i];
            if (!node || node->type == XML_NAMESPACE_DECL)
                continue; // namespace nodes are copies owned by the result
            // The result set refers to the tree's own nodes, so the handles stay usable after the
            // set is freed below.
            result.append(TXmlNode(node));
            if (firstOnly)
                break;
        }
    }
    xmlXPathFreeObject(obj);
    // The cached context outlives this call, and the tree may be freed before the next one, so no
    // pointer to it is left behind.
    ctx->doc = nullptr;
    ctx->node = nullptr;
    return result;
}

// Write callback for libxml2; context is the byte array that the caller handed to xmlSaveToIO.
// Returning len reports that everything was taken.
int appendBytes(void* context, const char* buffer, int len)
{
    if (len > 0)
        static_cast<QByteArray*>(context)->append(buffer, len);
    return len;
}

// The byte array belongs to the caller, so there is nothing to close.
int closeNothing(void*)
{
    return 0;
}

// Written straight into a byte array that grows geometrically (an xmlBuffer
// reallocates on every write).
QByteArray serialise(xmlDoc* doc, xmlNode* node, int options)
{
    QByteArray out;
    QuietErrors quiet;
    xmlSaveCtxtPtr save = xmlSaveToIO(appendBytes, closeNothing, &out, "UTF-8", options);
    if (!save)
        return out;
    // A null node means the whole document.
    if (node)
        xmlSaveTree(save, node);
    else
        xmlSaveDoc(save, doc);
    // Closing flushes what the save context still holds, so `out` is complete only after this.
    xmlSaveClose(save);
    return out;
}

// "p:name" against a name with an optional namespace prefix, without building strings.
bool hasName(const xmlChar* name, const xmlNs* ns, const QByteArray& qn)
{
    if (!name)
        return false;
    // With prefix "a" and "a:b" asked for, pl is 1, the byte at 1 is the colon and "b" is compared
    // with the name. The size test comes first and keeps that index in range.
    if (ns && ns->prefix) {
        const int pl = xmlStrlen(ns->prefix);
        return qn.size() > pl && qn[pl] == ':' && xmlStrncmp(ns->prefix, X(qn), pl) == 0
            && xmlStrEqual(name, X(qn) + pl + 1);
    }
    // After normalising, the prefix is part of the name, so the whole strings are compared.
    return xmlStrEqual(name, X(qn));
}

// A node that still has its namespace link reads the same as a normalised one, "a:b".
QString writtenName(const xmlChar* name, const xmlNs* ns)
{
    if (ns && ns->prefix)
        return Q(ns->prefix) + QLatin1Char(':') + Q(name);
    return Q(name);
}

xmlAttr* findAttribute(const xmlNode* el, const QByteArray& qn)
{
    for (xmlAttr* a = el->properties; a; a = a->next)
        if (hasName(a->name, a->ns, qn))
            return a;
    return nullptr;
}

// "xmlns" / "xmlns:p": the declaration of that prefix on the element.
bool isNamespaceDeclName(const QByteArray& qn) { return qn == "xmlns" || qn.startsWith("xmlns:"); }

// Position 6 is just past "xmlns:". Plain "xmlns" is shorter, leaves the prefix empty and finds
// the default declaration, whose prefix is null. The callers have checked the name with
// isNamespaceDeclName.
xmlNs* findNamespaceDecl(const xmlNode* el, const QByteArray& qn)
{
    const QByteArray prefix = qn.size() > 6 ? qn.mid(6) : QByteArray();
    for (xmlNs* ns = el->nsDef; ns; ns = ns->next) {
        if (prefix.isEmpty() ? ns->prefix == nullptr : (ns->prefix && xmlStrEqual(ns->prefix, X(prefix))))
            return ns;
    }
    return nullptr;
}

// Replaces the value with one plain text node, so characters such as '&' stay text and are escaped
// when written.
void setAttributeValue(xmlAttr* attr, const QByteArray& value)
{
    xmlDoc* doc = attr->doc;
    const bool isId = attr->atype == XML_ATTRIBUTE_ID && doc;
    // The document lists ID attributes by value. The entry has to go while the old value is still
    // there, and a new one is added at the end. isId is worked out beforehand because xmlRemoveID
    // clears the attribute's ID type.
    if (isId)
        xmlRemoveID(doc, attr);
    xmlFreeNodeList(attr->children);
    attr->children = attr->last = nullptr;
    xmlNode* text = xmlNewDocText(doc, X(value));
    if (text) {
        text->parent = reinterpret_cast<xmlNode*>(attr);
        attr->children = attr->last = text;
    }
    if (isId)
        xmlAddID(nullptr, doc, X(value), attr);
}

// Stores the name whole, colon included, and drops the namespace link, which is the form
// normaliseTree leaves behind. The new string is made first, so a failed allocation leaves the
// node unchanged.
void assignName(xmlNode* node, const QByteArray& qn)
{
    xmlDict* dict = node->doc ? node->doc->dict : nullptr;
    const xmlChar* old = node->name;
    const xmlChar* fresh = dict ? xmlDictLookup(dict, X(qn), int(qn.size())) : xmlStrndup(X(qn), int(qn.size()));
    if (!fresh)
        return;
    node->name = fresh;
    node->ns = nullptr;
    if (old && !(dict && xmlDictOwns(dict, old)))
        xmlFree(const_cast<xmlChar*>(old));
}

// Attributes, documents and namespace declarations are among the types refused here.
bool canBeChild(const xmlNode* n)
{
    switch (n->type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
    case XML_ENTITY_REF_NODE:
        return true;
    default:
        return false;
    }
}

bool canHaveChildren(const xmlNode* n) { return n->type == XML_ELEMENT_NODE || n->type == XML_DOCUMENT_NODE; }

// A node must not be linked below itself, as that would close the tree into a ring; takeForLink
// asks this before it moves anything.
bool isAncestorOrSelf(const xmlNode* candidate, const xmlNode* node)
{
    for (const xmlNode* p = node; p; p = p->parent)
        if (p == candidate)
            return true;
    return false;
}

// Comments and processing instructions beside the root do not count.
bool hasRootElement(const xmlNode* docNode)
{
    for (const xmlNode* c = docNode->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            return true;
    return false;
}

// Links child under parent before ref (appends when ref is null). Unlike
// xmlAddChild it never merges adjacent texts, so the node handed in stays valid.
void linkBefore(xmlNode* parent, xmlNode* child, xmlNode* ref)
{
    // The child must already be out of its old place, because its former neighbours are not
    // updated here, and it must belong to the parent's document. takeForLink sees to both.
    child->parent = parent;
    child->next = ref;
    child->prev = ref ? ref->prev : parent->last;
    if (child->prev)
        child->prev->next = child;
    else
        parent->children = child;
    if (ref)
        ref->prev = child;
    else
        parent->last = child;
}

// The node to link under parent: a copy when it comes from another document,
// else the node itself, taken out of where it was. Null when it cannot go there.
xmlNode* takeForLink(xmlNode* parent, xmlNode* child)
{
    if (!child || !canHaveChildren(parent) || !canBeChild(child))
        return nullptr;
    // A document holds one root element, so a second is refused; the root it already has may still
    // be moved among its siblings.
    if (parent->type == XML_DOCUMENT_NODE && child->type == XML_ELEMENT_NODE && hasRootElement(parent)
        && child->parent != parent)
        return nullptr;
    // The copy takes in the whole subtree, and the original stays where it is.
    if (child->doc != parent->doc)
        return xmlDocCopyNode(child, parent->doc, 1);
    if (isAncestorOrSelf(child, parent))
        return nullptr;
    xmlUnlinkNode(child);
    return child;
}

} // namespace

// With a node given, just its subtree is written; without one, the whole document is.
QByteArray SerialiseXmlBytes(_xmlDoc* doc, _xmlNode* node, int options)
{
    if (!doc && !node)
        return QByteArray();
    return serialise(doc, node, options);
}

namespace {

// A part of an element's text: bytes as they stand, or `Count` sibling nodes
// from `Node` on to write.
struct TPiece
{
    // Set at once for a tag; for a run of nodes it is filled by the thread that takes the piece.
    QByteArray Bytes;
    xmlNode* Node = nullptr;
    int Count = 0;
    // Number of nodes covered, which decides whether the piece is opened further. Tags weigh 0.
    size_t Weight = 0;
};

QByteArray serialiseSiblings(xmlDoc* doc, xmlNode* first, int count, int options)
{
    QByteArray out;
    QuietErrors quiet;
    xmlSaveCtxtPtr save = xmlSaveToIO(appendBytes, closeNothing, &out, "UTF-8", options);
    if (!save)
        return out;
    // The siblings go through one save context, so their texts follow each other with no step in
    // between.
    xmlNode* n = first;
    for (int i = 0; i < count && n; ++i, n = n->next)
        xmlSaveTree(save, n);
    xmlSaveClose(save);
    return out;
}

// Nodes in a subtree, to share the writing out.
size_t SubtreeWeight(const xmlNode* top)
{
    // Counts nodes, not bytes, and leaves attributes out: an element with one empty child element
    // and one text weighs 3.
    size_t n = 0;
    const xmlNode* node = top;
    while (node) {
        ++n;
        if (node->children && node->type == XML_ELEMENT_NODE) {
            node = node->children;
            continue;
        }
        // The climb stops at `top`, so the siblings of the subtree itself are not counted.
        while (node && node != top && !node->next)
            node = node->parent;
        node = (node && node != top) ? node->next : nullptr;
    }
    return n;
}

// Both uses of this limit fit together: round d of the splitting opens nodes at depth d at most,
// and their children, at depth 8 at most, still have a recorded weight.
constexpr int kOpenDepth = 8;

// Nodes in each subtree down to kOpenDepth, found in one walk.
size_t WeighSubtrees(const xmlNode* n, int depth, std::unordered_map<const xmlNode*, size_t>& weights)
{
    // Nodes without children are not recorded; weightOf answers 1 for them.
    if (n->type != XML_ELEMENT_NODE || !n->children)
        return 1;
    size_t total = 1;
    // From here down the nodes are counted in a loop, which keeps the recursion to a few levels.
    if (depth >= kOpenDepth) {
        total = SubtreeWeight(n);
    } else {
        for (const xmlNode* c = n->children; c; c = c->next)
            total += WeighSubtrees(c, depth + 1, weights);
    }
    weights.emplace(n, total);
    return total;
}

// The element's own start and end tags, as the element is written: it is
// written with one marker text in place of its children.
bool ElementTags(xmlDoc* doc, xmlNode* element, int options, QByteArray& start, QByteArray& end)
{
    static const char kMarker[] = "corvane-children-go-here";
    xmlNode* first = element->children;
    xmlNode* last = element->last;
    xmlNode* marker = xmlNewDocText(doc, BAD_CAST kMarker);
    if (!marker)
        return false;
    // Only the element's two child pointers are changed, and they are put back right after
    // writing; the children keep their own links. The tree is altered for that moment, so no other
    // thread may read it then.
    element->children = element->last = marker;
    marker->parent = element;
    const QByteArray shell = serialise(doc, element, options);
    element->children = first;
    element->last = last;
    marker->parent = nullptr;
    xmlFreeNode(marker);
    // Searching from the end passes over an equal text in an attribute value of the start tag.
    const qsizetype at = shell.lastIndexOf(kMarker);
    if (at < 0)
        return false;
    start = shell.left(at);
    // sizeof counts the closing zero of the marker, hence the -1.
    end = shell.mid(at + qsizetype(sizeof kMarker - 1));
    return !start.isEmpty() && !end.isEmpty();
}

} // namespace

// Cuts the element's text into pieces in document order, has threads write them and joins them in
// that same order, so it does not matter which thread finishes first. ElementTags changes the tree
// briefly during the cutting, so nothing else may use the document during the call.
QByteArray SerialiseXmlBytesParallel(_xmlDoc* doc, _xmlNode* element, int options, int threads)
{
    if (!element || element->type != XML_ELEMENT_NODE || threads < 2 || !doc || element->doc != doc)
        return SerialiseXmlBytes(doc, element, options);
    std::unordered_map<const xmlNode*, size_t> weights;
    const size_t total = WeighSubtrees(element, 0, weights);
    CallParallelIdle();
    const auto weightOf = [&weights](const xmlNode* n) {
        const auto it = weights.find(n);
        return it == weights.end() ? size_t(1) : it->second;
    };
    // Four threads want 32 pieces, so a tree of fewer than 2048 nodes is written the plain way.
    // With 3200 nodes a share is 100.
    const size_t wanted = size_t(threads) * 8;
    if (total < wanted * 64)
        return SerialiseXmlBytes(doc, element, options);
    // Subtrees heavier than a share are opened into their tags and children.
    const size_t share = total / wanted;
    // Starts with one piece for the whole element. Each round replaces a heavy piece by its start
    // tag, its children in runs and its end tag, in place, so the order is kept.
    std::vector<TPiece> pieces{TPiece{QByteArray(), element, 1, total}};
    for (int depth = 0; depth < kOpenDepth; ++depth) {
        std::vector<TPiece> next;
        bool opened = false;
        for (TPiece& p : pieces) {
            xmlNode* n = p.Node;
            if (!n || p.Count != 1 || n->type != XML_ELEMENT_NODE || !n->children || p.Weight <= share) {
                next.push_back(std::move(p));
                continue;
            }
            QByteArray start, end;
            // The tags could not be told apart. The pieces are dropped and the whole element is
            // written in one go; the tree is already as it was.
            if (!ElementTags(doc, n, options, start, end))
                return SerialiseXmlBytes(doc, element, options);
            next.push_back(TPiece{start, nullptr, 0, 0});
            // Heavy children alone, light neighbours together up to a share.
            TPiece run;
            for (xmlNode* c = n->children; c; c = c->next) {
                const size_t weight = weightOf(c);
                // With a share of 100, children weighing 30, 50, 40, 300 and 10 give the runs 80,
                // 40, 300 and 10. The next round can open the heavy one.
                if (run.Node && (run.Weight + weight > share || weight > share)) {
                    next.push_back(std::move(run));
                    // Moving a piece copies its pointer and counts, so the run is set back before
                    // it is used again.
                    run = TPiece();
                }
                if (!run.Node)
                    run.Node = c;
                ++run.Count;
                run.Weight += weight;
            }
            if (run.Node)
                next.push_back(std::move(run));
            next.push_back(TPiece{end, nullptr, 0, 0});
            opened = true;
        }
        pieces = std::move(next);
        // When a round opens nothing, the next would find the same pieces, so the loop can end
        // early.
        if (!opened)
            break;
    }
    // The nodes written on the threads; the document is only read now.
    std::atomic<size_t> nextPiece{0};
    // The counter gives each index to one thread only, so the pieces are filled without a lock.
    // The vector must not change size during this.
    auto work = [&] {
        for (size_t i = nextPiece++; i < pieces.size(); i = nextPiece++)
            if (pieces[i].Node)
                pieces[i].Bytes = serialiseSiblings(doc, pieces[i].Node, pieces[i].Count, options);
    };
    // The loops below read the bytes of all pieces, so the work has to be finished when this call
    // returns.
    RunOnThreads(threads - 1, work);
    qsizetype size = 0;
    for (const TPiece& p : pieces)
        size += p.Bytes.size();
    QByteArray out;
    out.reserve(size);
    for (const TPiece& p : pieces)
        out += p.Bytes;
    CallParallelIdle();
    return out;
}

// ---------------------------------------------------------------- TXmlNode

TXmlNodeType TXmlNode::NodeType() const
{
    if (!m_node)
        return TXmlNodeType::Null;
    switch (m_node->type) {
    case XML_ELEMENT_NODE:
        return TXmlNodeType::Element;
    case XML_ATTRIBUTE_NODE:
        return TXmlNodeType::Attribute;
    case XML_TEXT_NODE:
        return TXmlNodeType::Text;
    case XML_CDATA_SECTION_NODE:
        return TXmlNodeType::CData;
    case XML_COMMENT_NODE:
        return TXmlNodeType::Comment;
    case XML_PI_NODE:
        return TXmlNodeType::ProcessingInstruction;
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
        return TXmlNodeType::Document;
    // Entity references and document types, among others, end up here.
    default:
        return TXmlNodeType::Other;
    }
}

QString TXmlNode::NodeName() const
{
    if (!m_node)
        return QString();
    switch (m_node->type) {
    case XML_ELEMENT_NODE:
        return writtenName(m_node->name, m_node->ns);
    case XML_ATTRIBUTE_NODE: {
        auto* a = reinterpret_cast<xmlAttr*>(m_node);
        return writtenName(a->name, a->ns);
    }
    // These are the DOM's names; libxml2's own for such nodes are plain words like "text".
    case XML_TEXT_NODE:
        return QStringLiteral("#text");
    case XML_CDATA_SECTION_NODE:
        return QStringLiteral("#cdata-section");
    case XML_COMMENT_NODE:
        return QStringLiteral("#comment");
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
        return QStringLiteral("#document");
    default:
        // A processing instruction is named by its target.
        return Q(m_node->name);
    }
}

// Cuts at the first colon, so "a:b" gives "b" and a name without a colon comes back whole.
QString TXmlNode::LocalName() const
{
    const QString name = NodeName();
    const int colon = name.indexOf(QLatin1Char(':'));
    return colon < 0 ? name : name.mid(colon + 1);
}

void TXmlNode::Rename(const QString& qualifiedName)
{
    if (!m_node || qualifiedName.isEmpty())
        return;
    // Text and comment nodes are kept out because libxml2 gives them shared constant names, which
    // assignName would try to free.
    if (m_node->type != XML_ELEMENT_NODE && m_node->type != XML_ATTRIBUTE_NODE && m_node->type != XML_PI_NODE)
        return;
    assignName(m_node, qualifiedName.toUtf8());
}

QString TXmlNode::Text() const
{
    if (!m_node)
        return QString();
    switch (m_node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        return Q(m_node->content);
    default:
        // For an element this joins the texts of all its descendants, and for an attribute it
        // gives the value.
        return takeString(xmlNodeGetContent(m_node));
    }
}

void TXmlNode::SetText(const QString& text)
{
    if (!m_node)
        return;
    const QByteArray v = text.toUtf8();
    switch (m_node->type) {
    // The old children are freed, so handles to them or below them are no longer valid. The text
    // is added as a plain text node, because xmlNodeSetContent would read an '&' on an element as
    // an entity reference. An empty text leaves no child.
    case XML_ELEMENT_NODE: {
        xmlFreeNodeList(m_node->children);
        m_node->children = m_node->last = nullptr;
        if (!v.isEmpty())
            if (xmlNode* t = xmlNewDocText(m_node->doc, X(v)))
                linkBefore(m_node, t, nullptr);
        break;
    }
    case XML_ATTRIBUTE_NODE:
        setAttributeValue(reinterpret_cast<xmlAttr*>(m_node), v);
        break;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        xmlNodeSetContent(m_node, X(v));
        break;
    default:
        break;
    }
}

bool TXmlNode::HasAttribute(const QString& name) const
{
    if (!m_node || m_node->type != XML_ELEMENT_NODE)
        return false;
    const QByteArray qn = name.toUtf8();
    // libxml2 keeps namespace declarations in a list of their own, apart from the attributes, so
    // both places are searched.
    if (isNamespaceDeclName(qn) && findNamespaceDecl(m_node, qn))
        return true;
    return findAttribute(m_node, qn) != nullptr;
}

QString TXmlNode::Attribute(const QString& name) const
{
    if (!m_node || m_node->type != XML_ELEMENT_NODE)
        return QString();
    const QByteArray qn = name.toUtf8();
    if (isNamespaceDeclName(qn))
        if (xmlNs* ns = findNamespaceDecl(m_node, qn))
            return Q(ns->href);
    xmlAttr* a = findAttribute(m_node, qn);
    // A missing attribute gives a null string, while an attribute with an empty value gives one
    // that is empty but not null.
    return a ? takeString(xmlNodeGetContent(reinterpret_cast<xmlNode*>(a))) : QString();
}

void TXmlNode::SetAttribute(const QString& name, const QString& value)
{
    if (!m_node || m_node->type != XML_ELEMENT_NODE || name.isEmpty())
        return;
    const QByteArray qn = name.toUtf8();
    const QByteArray v = value.toUtf8();
    // An "xmlns" name becomes a real declaration, unless the element already has a plain attribute
    // of that name; that one is then updated below.
    if (isNamespaceDeclName(qn) && !findAttribute(m_node, qn)) {
        if (xmlNs* ns = findNamespaceDecl(m_node, qn)) {
            xmlFree(const_cast<xmlChar*>(ns->href));
            ns->href = xmlStrdup(X(v));
        } else {
            const QByteArray prefix = qn.mid(6);
            xmlNewNs(m_node, X(v), prefix.isEmpty() ? nullptr : X(prefix));
        }
        return;
    }
    // xmlNewProp adds an attribute without looking for one of the same name, so the search has to
    // come first or duplicates would arise.
    if (xmlAttr* a = findAttribute(m_node, qn))
        setAttributeValue(a, v);
    else
        xmlNewProp(m_node, X(qn), X(v));
}

void TXmlNode::RemoveAttribute(const QString& name)
{
    if (!m_node || m_node->type != XML_ELEMENT_NODE)
        return;
    const QByteArray qn = name.toUtf8();
    if (xmlAttr* a = findAttribute(m_node, qn)) {
        // The attribute is freed here, so handles to it are no longer valid.
        xmlRemoveProp(a);
        return;
    }
    if (isNamespaceDeclName(qn)) {
        // Names carry no namespace links, so a declaration can go on its own.
        for (xmlNs** link = &m_node->nsDef; *link; link = &(*link)->next) {
            // The loop holds the address of the link that leads to each entry, so the first one is
            // cut out the same way as a later one.
            xmlNs* ns = *link;
            const QByteArray prefix = qn.mid(6);
            if (prefix.isEmpty() ? ns->prefix == nullptr : (ns->prefix && xmlStrEqual(ns->prefix, X(prefix)))) {
                *link = ns->next;
                ns->next = nullptr;
                xmlFreeNs(ns);
                return;
            }
        }
    }
}

// Namespace declarations are not in this list, although HasAttribute and Attribute find them by
// name.
QList<TXmlNode> TXmlNode::Attributes() const
{
    QList<TXmlNode> list;
    if (!m_node || m_node->type != XML_ELEMENT_NODE)
        return list;
    for (xmlAttr* a = m_node->properties; a; a = a->next)
        list.append(TXmlNode(reinterpret_cast<xmlNode*>(a)));
    return list;
}

// The root element's parent is the document node. A node not linked anywhere gives a null handle.
TXmlNode TXmlNode::Parent() const
{
    if (!m_node || m_node->type == XML_DOCUMENT_NODE)
        return TXmlNode();
    return TXmlNode(m_node->parent);
}

// On an attribute these two lead to the text nodes that hold its value.
TXmlNode TXmlNode::FirstChild() const { return m_node ? TXmlNode(m_node->children) : TXmlNode(); }
TXmlNode TXmlNode::LastChild() const { return m_node ? TXmlNode(m_node->last) : TXmlNode(); }

// On an attribute this steps to the next attribute of the same element.
TXmlNode TXmlNode::NextSibling() const
{
    if (!m_node || m_node->type == XML_DOCUMENT_NODE)
        return TXmlNode();
    return TXmlNode(m_node->next);
}

TXmlNode TXmlNode::PreviousSibling() const
{
    if (!m_node || m_node->type == XML_DOCUMENT_NODE)
        return TXmlNode();
    return TXmlNode(m_node->prev);
}

QList<TXmlNode> TXmlNode::ChildNodes() const
{
    QList<TXmlNode> list;
    if (m_node)
        for (xmlNode* c = m_node->children; c; c = c->next)
            list.append(TXmlNode(c));
    return list;
}

// Walks the whole child list on each call, so it is better kept out of a loop condition.
int TXmlNode::ChildCount() const
{
    int count = 0;
    if (m_node)
        for (xmlNode* c = m_node->children; c; c = c->next)
            ++count;
    return count;
}

TXmlNode TXmlNode::Child(int index) const
{
    if (!m_node || index < 0)
        return TXmlNode();
    xmlNode* c = m_node->children;
    // Index 2 follows two links from the first child; running past the end leaves a null handle.
    // Each call starts at the front, so ChildNodes is cheaper for visiting every child.
    while (c && index-- > 0)
        c = c->next;
    return TXmlNode(c);
}

// Looks at direct children only. An empty name matches every element.
QList<TXmlNode> TXmlNode::ChildElements(const QString& name) const
{
    QList<TXmlNode> list;
    if (!m_node)
        return list;
    const QByteArray qn = name.toUtf8();
    for (xmlNode* c = m_node->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && (qn.isEmpty() || hasName(c->name, c->ns, qn)))
            list.append(TXmlNode(c));
    return list;
}

TXmlNode TXmlNode::FirstChildElement(const QString& name) const
{
    if (!m_node)
        return TXmlNode();
    const QByteArray qn = name.toUtf8();
    for (xmlNode* c = m_node->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && (qn.isEmpty() || hasName(c->name, c->ns, qn)))
            return TXmlNode(c);
    return TXmlNode();
}

TXmlNode TXmlNode::SelectSingleNode(const QString& xpath) const
{
    const QList<TXmlNode> found = evaluate(m_node, xpath, true);
    return found.isEmpty() ? TXmlNode() : found.first();
}

QList<TXmlNode> TXmlNode::SelectNodes(const QString& xpath) const { return evaluate(m_node, xpath, false); }

// An empty reference handle makes InsertBefore add at the end.
TXmlNode TXmlNode::AppendChild(const TXmlNode& child) { return InsertBefore(child, TXmlNode()); }

// Returns the node that now stands in the tree. That is a copy when newChild came from another
// document, so the caller must go on with the result. A null handle means that nothing was
// changed.
TXmlNode TXmlNode::InsertBefore(const TXmlNode& newChild, const TXmlNode& refChild)
{
    if (!m_node || !newChild)
        return TXmlNode();
    xmlNode* ref = refChild.m_node;
    // An attribute's parent is the element too, though it is not in the child list, so the type
    // has to be checked as well.
    if (ref && (ref->parent != m_node || ref->type == XML_ATTRIBUTE_NODE))
        return TXmlNode();
    // The node already stands where it is wanted; taking it out first would leave the reference
    // without a place.
    if (ref == newChild.m_node)
        return newChild;
    xmlNode* node = takeForLink(m_node, newChild.m_node);
    if (!node)
        return TXmlNode();
    // Once linked, the node is freed with the tree, so it leaves the floating list. A copy just
    // made was not tracked, and the call passes over it.
    if (TXmlDocument* owner = TXmlDocument::FromRaw(m_node->doc))
        owner->untrackFloating(node);
    linkBefore(m_node, node, ref);
    return TXmlNode(node);
}

// Frees the child and all below it, so handles into that subtree are no longer valid. A node that
// is to be kept can be moved with InsertBefore instead.
void TXmlNode::RemoveChild(const TXmlNode& child)
{
    xmlNode* c = child.m_node;
    if (!m_node || !c || c->parent != m_node)
        return;
    if (c->type == XML_ATTRIBUTE_NODE) {
        xmlRemoveProp(reinterpret_cast<xmlAttr*>(c));
        return;
    }
    xmlUnlinkNode(c);
    xmlFreeNode(c);
}

TXmlNode TXmlNode::ReplaceChild(const TXmlNode& newChild, const TXmlNode& oldChild)
{
    xmlNode* old = oldChild.m_node;
    if (!m_node || !newChild || !old || old->parent != m_node || old->type == XML_ATTRIBUTE_NODE)
        return TXmlNode();
    if (newChild.m_node == old)
        return oldChild;
    // takeForLink would refuse a second root while the old one is still linked, so this case goes
    // through SetDocumentElement, which also frees the old root.
    if (m_node->type == XML_DOCUMENT_NODE && old->type == XML_ELEMENT_NODE && newChild.m_node->type == XML_ELEMENT_NODE) {
        // The document's root is swapped in place.
        xmlNode* node = newChild.m_node->doc == m_node->doc ? newChild.m_node
                                                            : xmlDocCopyNode(newChild.m_node, m_node->doc, 1);
        if (!node)
            return TXmlNode();
        if (TXmlDocument* owner = TXmlDocument::FromRaw(m_node->doc)) {
            owner->SetDocumentElement(TXmlNode(node));
            return TXmlNode(node);
        }
        return TXmlNode();
    }
    xmlNode* node = takeForLink(m_node, newChild.m_node);
    if (!node)
        return TXmlNode();
    if (TXmlDocument* owner = TXmlDocument::FromRaw(m_node->doc))
        owner->untrackFloating(node);
    // The new node goes in front of the old one, which marks the place. newChild may even come
    // from inside the old node: it has been taken out by now, so freeing the old one does not
    // reach it.
    linkBefore(m_node, node, old);
    xmlUnlinkNode(old);
    xmlFreeNode(old);
    return TXmlNode(node);
}

TXmlNode TXmlNode::CloneNode(bool deep) const
{
    if (!m_node || m_node->type == XML_DOCUMENT_NODE || m_node->type == XML_NAMESPACE_DECL)
        return TXmlNode();
    // For libxml2, 1 copies the whole subtree and 2 copies the node with its attributes and
    // declarations but without children.
    xmlNode* copy = xmlDocCopyNode(m_node, m_node->doc, deep ? 1 : 2);
    // The copy has no parent, so the document keeps track of it and frees it if it is never
    // linked.
    if (copy)
        if (TXmlDocument* owner = TXmlDocument::FromRaw(m_node->doc))
            owner->trackFloating(copy);
    return TXmlNode(copy);
}

QString TXmlNode::Xml() const
{
    if (!m_node)
        return QString();
    if (m_node->type == XML_DOCUMENT_NODE) {
        auto* doc = reinterpret_cast<xmlDoc*>(m_node);
        return QString::fromUtf8(serialise(doc, nullptr, XML_SAVE_NO_DECL));
    }
    return QString::fromUtf8(serialise(m_node->doc, m_node, XML_SAVE_NO_DECL));
}

TXmlDocument* TXmlNode::OwnerDocument() const
{
    if (!m_node)
        return nullptr;
    if (m_node->type == XML_DOCUMENT_NODE)
        return TXmlDocument::FromRaw(reinterpret_cast<xmlDoc*>(m_node));
    return TXmlDocument::FromRaw(m_node->doc);
}

// ---------------------------------------------------------------- TXmlDocument

TXmlDocument::TXmlDocument() { initLibxml(); }

TXmlDocument::~TXmlDocument() { clear(); }

void TXmlDocument::clear()
{
    // Floating nodes hang in no tree, so xmlFreeDoc would not reach them. They go first because
    // their names may lie in the document's dictionary, which has to exist while they are freed.
    for (xmlNode* n : m_floating)
        if (n && !n->parent)
            xmlFreeNode(n);
    m_floating.clear();
    if (m_doc) {
        m_doc->_private = nullptr;
        xmlFreeDoc(m_doc);
        m_doc = nullptr;
    }
}

// Takes ownership of the tree and frees the one held before. The pointer must not be null; both
// loaders check that first.
void TXmlDocument::adopt(xmlDoc* doc)
{
    clear();
    m_doc = doc;
    m_doc->_private = this;
    normaliseTree(m_doc);
}

// Lets nodes be created in a document that nothing was loaded into. A tree made here has no
// dictionary, so its names are separate allocations.
xmlDoc* TXmlDocument::ensureDoc()
{
    if (!m_doc) {
        m_doc = xmlNewDoc(BAD_CAST "1.0");
        m_doc->_private = this;
    }
    return m_doc;
}

// Stores the position plus one in the node, so 0 means not tracked. With that, untrackFloating
// finds the entry without a search.
void TXmlDocument::trackFloating(xmlNode* node)
{
    node->_private = reinterpret_cast<void*>(static_cast<uintptr_t>(m_floating.size() + 1));
    m_floating.push_back(node);
}

void TXmlDocument::untrackFloating(xmlNode* node)
{
    const uintptr_t slot = reinterpret_cast<uintptr_t>(node->_private);
    // The slot counts only if its entry names this very node, which guards against a number that
    // is no longer current.
    if (slot == 0 || slot > m_floating.size() || m_floating[slot - 1] != node)
        return;
    // The entry is emptied and not erased, since erasing would shift the later ones away from the
    // slots stored in their nodes.
    m_floating[slot - 1] = nullptr;
    node->_private = nullptr;
    // Only empty entries at the end are removed. With three tracked nodes, untracking the second
    // leaves a gap, and untracking the third then removes both.
    while (!m_floating.empty() && !m_floating.back())
        m_floating.pop_back();
}

bool TXmlDocument::LoadFromFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened still empties the document and records the path, as a failed
    // parse does in LoadFromBytes.
    if (!file.open(QIODevice::ReadOnly)) {
        clear();
        m_tooDeep = false;
        m_fileName = path;
        m_wellFormed = false;
        return false;
    }
    return LoadFromBytes(file.readAll(), path);
}

bool TXmlDocument::LoadFromText(const QString& text)
{
    initLibxml();
    bool tooDeep = false;
    bool wellFormed = false;
    // The text has just been turned into UTF-8, so an encoding named in its declaration no longer
    // applies and is ignored.
    xmlDoc* doc = parseBytes(text.toUtf8(), QString(), "UTF-8", XML_PARSE_IGNORE_ENC, &wellFormed, &tooDeep);
    // The old tree goes even if parsing failed, so after a false result the document is empty.
    clear();
    m_fileName.clear();
    m_tooDeep = tooDeep;
    m_wellFormed = wellFormed;
    if (tooDeep)
        LogWarn(QStringLiteral("An XML text was not read: ") + XmlTooDeepText());
    if (!doc)
        return false;
    // The parser can return a document that has no root element, which counts as a failed load.
    if (!xmlDocGetRootElement(doc)) {
        xmlFreeDoc(doc);
        return false;
    }
    adopt(doc);
    return true;
}

// Without a given encoding the parser works it out from the bytes. The load can succeed with
// wellFormed false, when the parser recovered from errors; wellFormed is filled in on failure too.
bool TXmlDocument::LoadFromBytes(const QByteArray& bytes, const QString& fileName, bool* wellFormed)
{
    initLibxml();
    bool tooDeep = false;
    bool parsedWell = false;
    xmlDoc* doc = parseBytes(bytes, fileName, nullptr, 0, &parsedWell, &tooDeep);
    if (wellFormed)
        *wellFormed = parsedWell;
    clear();
    m_fileName = fileName;
    m_tooDeep = tooDeep;
    m_wellFormed = parsedWell;
    if (tooDeep)
        LogWarn(QStringLiteral("The XML file was not read: ") + XmlTooDeepText() + QStringLiteral(": ") + fileName);
    if (!doc)
        return false;
    if (!xmlDocGetRootElement(doc)) {
        xmlFreeDoc(doc);
        return false;
    }
    adopt(doc);
    return true;
}

void TXmlDocument::SetFileName(const QString& fileName)
{
    m_fileName = fileName;
    if (!m_doc)
        return;
    // The tree owns its URL string, so the old one is freed before a copy of the new name is
    // stored. libxml2 uses the URL as the base for relative references.
    if (m_doc->URL)
        xmlFree(const_cast<xmlChar*>(m_doc->URL));
    const QByteArray url = fileName.toUtf8();
    m_doc->URL = url.isEmpty() ? nullptr : xmlStrdup(X(url));
}

void TXmlDocument::CreateNew(const QString& rootName)
{
    clear();
    m_fileName.clear();
    m_wellFormed = true;
    ensureDoc();
    const QByteArray name = rootName.toUtf8();
    // The root is linked on the next line, so it is not tracked as floating.
    xmlNode* root = xmlNewDocNode(m_doc, nullptr, X(name), nullptr);
    xmlDocSetRootElement(m_doc, root);
}

bool TXmlDocument::IsEmpty() const { return !m_doc || !xmlDocGetRootElement(m_doc); }

TXmlNode TXmlDocument::DocumentElement() const
{
    return m_doc ? TXmlNode(xmlDocGetRootElement(m_doc)) : TXmlNode();
}

// An element of another document is copied, while one of this document is moved. The old root is
// freed, so handles into it are no longer valid.
void TXmlDocument::SetDocumentElement(const TXmlNode& root)
{
    xmlNode* node = root.Raw();
    if (!node || node->type != XML_ELEMENT_NODE)
        return;
    ensureDoc();
    if (node->doc != m_doc) {
        node = xmlDocCopyNode(node, m_doc, 1);
        if (!node)
            return;
    } else {
        untrackFloating(node);
    }
    // Setting the present root again changes nothing; without this check it would be unlinked and
    // linked anew.
    xmlNode* old = xmlDocGetRootElement(m_doc);
    if (old == node)
        return;
    // xmlDocSetRootElement takes the node out of its old place and hands back the former root
    // without freeing it, so that is done here.
    old = xmlDocSetRootElement(m_doc, node);
    if (old && old != node)
        xmlFreeNode(old);
}

// This is what the loaded document declared; writing uses UTF-8 whatever it says.
QString TXmlDocument::Encoding() const
{
    if (m_doc && m_doc->encoding)
        return Q(m_doc->encoding);
    return QStringLiteral("UTF-8");
}

// The element belongs to the document but hangs nowhere until it is inserted. A prefix simply
// stays part of its name.
TXmlNode TXmlDocument::CreateElement(const QString& qualifiedName)
{
    if (qualifiedName.isEmpty())
        return TXmlNode();
    const QByteArray name = qualifiedName.toUtf8();
    xmlNode* node = xmlNewDocNode(ensureDoc(), nullptr, X(name), nullptr);
    if (node)
        trackFloating(node);
    return TXmlNode(node);
}

TXmlNode TXmlDocument::CreateTextNode(const QString& text)
{
    const QByteArray v = text.toUtf8();
    xmlNode* node = xmlNewDocText(ensureDoc(), X(v));
    if (node)
        trackFloating(node);
    return TXmlNode(node);
}

TXmlNode TXmlDocument::ImportNode(const TXmlNode& node, bool deep)
{
    xmlNode* src = node.Raw();
    if (!src)
        return TXmlNode();
    // A document stands for its root element here, so a whole tree can be imported in one call.
    if (src->type == XML_DOCUMENT_NODE)
        src = xmlDocGetRootElement(reinterpret_cast<xmlDoc*>(src));
    if (!src || src->type == XML_NAMESPACE_DECL)
        return TXmlNode();
    xmlNode* copy = xmlDocCopyNode(src, ensureDoc(), deep ? 1 : 2);
    if (copy)
        trackFloating(copy);
    return TXmlNode(copy);
}

// The search starts at the document node, so a relative path such as "a" tests the root element
// itself.
TXmlNode TXmlDocument::SelectSingleNode(const QString& xpath) const
{
    return m_doc ? TXmlNode(reinterpret_cast<xmlNode*>(m_doc)).SelectSingleNode(xpath) : TXmlNode();
}

QList<TXmlNode> TXmlDocument::SelectNodes(const QString& xpath) const
{
    return m_doc ? TXmlNode(reinterpret_cast<xmlNode*>(m_doc)).SelectNodes(xpath) : QList<TXmlNode>();
}

bool TXmlDocument::SaveToFile(const QString& path, bool indent) const
{
    if (!m_doc)
        return false;
    // Indenting relies on blank texts having been dropped on loading, because libxml2 does not
    // indent inside an element that has text among its children.
    const QByteArray bytes = serialise(m_doc, nullptr, indent ? XML_SAVE_FORMAT : 0);
    // An empty result means that writing out failed. The file is then not touched, so an older one
    // at that path stays.
    return !bytes.isEmpty() && WriteWholeFile(path, bytes);
}

// Includes the XML declaration, which TXmlNode::Xml leaves out.
QString TXmlDocument::Xml(bool indent) const
{
    return m_doc ? QString::fromUtf8(serialise(m_doc, nullptr, indent ? XML_SAVE_FORMAT : 0)) : QString();
}

// Gives null for a tree that no TXmlDocument holds, such as one from the strict functions.
TXmlDocument* TXmlDocument::FromRaw(xmlDoc* doc) { return doc ? static_cast<TXmlDocument*>(doc->_private) : nullptr; }

// ---------------------------------------------------------------- strict parsing

void TXmlDocFree::operator()(_xmlDoc* doc) const
{
    if (doc)
        xmlFreeDoc(doc);
}

namespace {

// Carried in the parser context while a strict parse runs.
struct TStrictState
{
    startElementNsSAX2Func start = nullptr;
    endElementNsSAX2Func end = nullptr;
    // Number of elements open at the moment; inside the root it is 1.
    int depth = 0;
    bool tooDeep = false;
    bool docType = false;
    // Null when the whole tree is wanted. The function belongs to the caller and must exist until
    // the parse ends.
    const std::function<void(const xmlNode*, const xmlNode*)>* rootChild = nullptr;
};

TStrictState* strictState(void* ctx)
{
    return static_cast<TStrictState*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
}

void strictStart(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri, int nbNamespaces,
                 const xmlChar** namespaces, int nbAttributes, int nbDefaulted, const xmlChar** attributes)
{
    TStrictState* s = strictState(ctx);
    // The element is counted before the test, so exactly kXmlMaxElementDepth levels pass. The
    // first one beyond is not handed to the tree builder.
    if (++s->depth > kXmlMaxElementDepth) {
        s->tooDeep = true;
        xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
        return;
    }
    s->start(ctx, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes, nbDefaulted, attributes);
}

void strictEnd(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri)
{
    TStrictState* s = strictState(ctx);
    --s->depth;
    // The tree builder has to run first: it closes the element, and only then does the context's
    // current node point to the parent.
    s->end(ctx, localname, prefix, uri);
    // A child of the root just ended: it is its parent's last node. Its content is freed, the
    // element itself stays (the parser goes on appending texts to the root's last node).
    xmlNode* root = static_cast<xmlParserCtxtPtr>(ctx)->node;
    // A depth of 1 means that only the root is still open. The end of the root itself leaves 0,
    // and deeper elements leave 2 or more.
    if (s->rootChild && !s->tooDeep && s->depth == 1 && root && root->last && root->last->type == XML_ELEMENT_NODE) {
        xmlNode* child = root->last;
        (*s->rootChild)(root, child);
        // Memory use thus follows the largest child and not the whole document. The function must
        // not keep pointers into the content it was shown.
        xmlFreeNodeList(child->children);
        child->children = child->last = nullptr;
    }
}

// Takes the place of the handler for a document type declaration. The flag keeps the reason, since
// a stopped parse by itself looks just like a malformed one.
void strictDocType(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*)
{
    strictState(ctx)->docType = true;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
}

TXmlDocPtr strictParse(const QByteArray& bytes, qint64 maxBytes, const char* encoding, TStrictXmlError* error,
                       QString* message,
                       const std::function<void(const xmlNode*, const xmlNode*)>* rootChild = nullptr)
{
    // Fills in whichever results the caller asked for and returns a null pointer.
    const auto fail = [&](TStrictXmlError e, const QString& text) {
        if (error)
            *error = e;
        if (message)
            *message = text;
        return TXmlDocPtr();
    };
    if (error)
        *error = TStrictXmlError::None;
    if (message)
        message->clear();
    // White space alone counts as empty.
    if (bytes.trimmed().isEmpty())
        return fail(TStrictXmlError::Empty, QStringLiteral("The answer is empty."));
    // A negative limit means none; the int limit below still holds then.
    if (maxBytes >= 0 && bytes.size() > maxBytes)
        return fail(TStrictXmlError::TooLarge,
                    QStringLiteral("The answer is larger than %1 bytes.").arg(maxBytes));
    if (bytes.size() > std::numeric_limits<int>::max())
        return fail(TStrictXmlError::TooLarge, QStringLiteral("The answer is too large."));
    initLibxml();
    QuietErrors quiet;
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt || !ctxt->sax)
        return fail(TStrictXmlError::Malformed, QStringLiteral("The XML parser could not be created."));
    TStrictState state;
    state.rootChild = rootChild;
    state.start = ctxt->sax->startElementNs;
    state.end = ctxt->sax->endElementNs;
    ctxt->_private = &state;
    ctxt->sax->serror = ignoreStructured;
    ctxt->sax->startElementNs = strictStart;
    ctxt->sax->endElementNs = strictEnd;
    ctxt->sax->internalSubset = strictDocType;
    ctxt->sax->entityDecl = ignoreEntityDecl;
    // XML_PARSE_HUGE relaxes libxml2's built-in limits, so depth is held by strictStart and size
    // by maxBytes. Recovery is not switched on, so errors are not repaired. XML_PARSE_NONET
    // forbids network access.
    xmlDoc* raw = xmlCtxtReadMemory(ctxt, bytes.constData(), int(bytes.size()), nullptr, encoding,
                                    XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
    // Owned from here on, so each failing return below frees the tree.
    TXmlDocPtr doc(raw);
    const bool wellFormed = ctxt->wellFormed != 0;
    QString detail;
    // The message and the line number belong to the context, so they are copied out before it is
    // freed.
    if (const xmlError* e = xmlCtxtGetLastError(ctxt); e && e->message)
        detail = QString::fromUtf8(e->message).trimmed();
    const int line = ctxt->input ? ctxt->input->line : 0;
    xmlFreeParserCtxt(ctxt);
    // The two flags are tested before the general check, because stopping the parser also makes
    // the input look malformed and would hide the real reason.
    if (state.docType)
        return fail(TStrictXmlError::DocType, QStringLiteral("The answer declares a document type, which is refused."));
    if (state.tooDeep)
        return fail(TStrictXmlError::TooDeep,
                    QStringLiteral("The answer nests elements deeper than %1 levels.").arg(kXmlMaxElementDepth));
    if (!doc || !wellFormed || !xmlDocGetRootElement(doc.get()))
        return fail(TStrictXmlError::Malformed,
                    QStringLiteral("The answer is not well-formed XML") +
                        (detail.isEmpty() ? QString() : QStringLiteral(" (line %1: %2)").arg(line).arg(detail)) +
                        u'.');
    return doc;
}

} // namespace

// Leaves the encoding to the parser, which finds it from the bytes.
TXmlDocPtr ParseStrictXml(const QByteArray& bytes, qint64 maxBytes, TStrictXmlError* error, QString* message)
{
    return strictParse(bytes, maxBytes, nullptr, error, message);
}

// maxBytes is compared with the length in UTF-8, not with the number of characters.
TXmlDocPtr ParseStrictXmlText(const QString& text, qint64 maxBytes, TStrictXmlError* error, QString* message)
{
    return strictParse(text.toUtf8(), maxBytes, "UTF-8", error, message);
}

TXmlDocPtr ParseStrictXmlUtf8(const QByteArray& utf8, qint64 maxBytes, TStrictXmlError* error, QString* message)
{
    return strictParse(utf8, maxBytes, "UTF-8", error, message);
}

// Calls `child` with the root and each element directly under it as soon as that element has
// ended, then empties the element. The calls come before the rest is parsed, so a later error can
// still make the whole parse fail, and the caller must be ready to discard what it gathered. The
// tree returned holds the root with its emptied children.
TXmlDocPtr ParseStrictXmlUtf8Children(const QByteArray& utf8, qint64 maxBytes,
                                      const std::function<void(const xmlNode*, const xmlNode*)>& child,
                                      TStrictXmlError* error, QString* message)
{
    return strictParse(utf8, maxBytes, "UTF-8", error, message, &child);
}
