#pragma once

// A small DOM with XPath over libxml2.
//
// Names are compared as written: an element written "ectd:ectd" is named
// "ectd:ectd" and matches the XPath step "ectd:ectd", whether or not the
// document declares the prefix (a file that relies on a DTD default for
// "xmlns:xlink" still yields its "xlink:href"). Documents are parsed without
// network access, DTD loading or entity expansion, under the parse policy of
// xmlparsepolicy.h. A document that is not well formed keeps the nodes read
// before the error; one that nests its elements beyond the policy's limit is
// not read at all (logged at WARN). Text pieces are stored trimmed and blank
// ones are dropped.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

struct _xmlNode;
struct _xmlDoc;

class TXmlDocument;

enum class TXmlNodeType { Null, Element, Attribute, Text, CData, Comment, ProcessingInstruction, Document, Other };

// A handle to a node inside a TXmlDocument (valid while the document lives and
// the node is part of it or was created by it). Copying copies the handle.
class TXmlNode
{
public:
    TXmlNode() = default;
    explicit TXmlNode(_xmlNode* n) : m_node(n) {}

    bool IsNull() const { return m_node == nullptr; }
    explicit operator bool() const { return m_node != nullptr; }
    bool operator==(const TXmlNode& o) const { return m_node == o.m_node; }
    bool operator!=(const TXmlNode& o) const { return m_node != o.m_node; }
    _xmlNode* Raw() const { return m_node; }

    TXmlNodeType NodeType() const;
    bool IsElement() const { return NodeType() == TXmlNodeType::Element; }
    // Qualified name as written ("eu:eu-backbone", "leaf"); "#text" for text.
    QString NodeName() const;
    // Part after the prefix.
    QString LocalName() const;
    void Rename(const QString& qualifiedName);

    // Concatenated text of the node and its descendants (an element's text, an attribute's value).
    QString Text() const;
    // Replaces the children of an element by one text node (or sets a text/attribute value).
    void SetText(const QString& text);

    // Attributes by qualified name as written ("xlink:href", "operation").
    bool HasAttribute(const QString& name) const;
    QString Attribute(const QString& name) const; // empty when absent
    void SetAttribute(const QString& name, const QString& value);
    void RemoveAttribute(const QString& name);
    QList<TXmlNode> Attributes() const; // attribute nodes in document order

    TXmlNode Parent() const;
    TXmlNode FirstChild() const;
    TXmlNode LastChild() const;
    TXmlNode NextSibling() const;
    TXmlNode PreviousSibling() const;
    // All child nodes (elements, texts, comments ...) in order.
    QList<TXmlNode> ChildNodes() const;
    int ChildCount() const;
    TXmlNode Child(int index) const;
    // Child elements only, optionally only those with a given name.
    QList<TXmlNode> ChildElements(const QString& name = QString()) const;
    TXmlNode FirstChildElement(const QString& name = QString()) const;

    // XPath 1.0 relative to this node; prefixed names match as written.
    TXmlNode SelectSingleNode(const QString& xpath) const;
    QList<TXmlNode> SelectNodes(const QString& xpath) const;

    // Tree edits. A node from another document is copied in first.
    TXmlNode AppendChild(const TXmlNode& child);
    TXmlNode InsertBefore(const TXmlNode& newChild, const TXmlNode& refChild);
    // Unlinks and frees the child.
    void RemoveChild(const TXmlNode& child);
    // Puts newChild where oldChild was; oldChild is freed.
    TXmlNode ReplaceChild(const TXmlNode& newChild, const TXmlNode& oldChild);
    // A copy owned by this node's document, not yet linked.
    TXmlNode CloneNode(bool deep) const;

    // The XML text of this node (an element with its content).
    QString Xml() const;

    TXmlDocument* OwnerDocument() const;

private:
    _xmlNode* m_node = nullptr;
};

class TXmlDocument
{
public:
    TXmlDocument();
    ~TXmlDocument();
    TXmlDocument(const TXmlDocument&) = delete;
    TXmlDocument& operator=(const TXmlDocument&) = delete;

    // False when nothing could be read (missing file, no element at all).
    bool LoadFromFile(const QString& path);
    bool LoadFromText(const QString& text);
    // `wellFormed`, when given, is set to whether the bytes parsed without any
    // error (the parse itself recovers what it can either way).
    bool LoadFromBytes(const QByteArray& bytes, const QString& fileName = QString(), bool* wellFormed = nullptr);
    // Whether the last load refused the file for nesting its elements beyond
    // the limit (the document is then empty).
    bool TooDeep() const { return m_tooDeep; }

    // A new empty document with one root element.
    void CreateNew(const QString& rootName);

    bool IsEmpty() const;
    // Whether the last load met no error; a load that recovered may have lost
    // what followed the first error.
    bool WellFormed() const { return m_wellFormed; }
    TXmlNode DocumentElement() const;
    void SetDocumentElement(const TXmlNode& root);
    QString FileName() const { return m_fileName; }
    // Names the document as if it had been read from that file.
    void SetFileName(const QString& fileName);
    // Encoding named by the XML declaration ("UTF-8" when none).
    QString Encoding() const;

    TXmlNode CreateElement(const QString& qualifiedName);
    TXmlNode CreateTextNode(const QString& text);
    // A deep copy of a node of any document, owned by this one, not yet linked.
    TXmlNode ImportNode(const TXmlNode& node, bool deep = true);

    TXmlNode SelectSingleNode(const QString& xpath) const;
    QList<TXmlNode> SelectNodes(const QString& xpath) const;

    // Writes UTF-8 with an XML declaration; indented when asked.
    bool SaveToFile(const QString& path, bool indent = true) const;
    QString Xml(bool indent = false) const;

    _xmlDoc* Raw() const { return m_doc; }
    static TXmlDocument* FromRaw(_xmlDoc* doc);

private:
    friend class TXmlNode;
    void adopt(_xmlDoc* doc);
    void clear();
    _xmlDoc* ensureDoc();
    // Created or copied nodes not yet linked into a tree; freed with the document.
    void trackFloating(_xmlNode* node);
    void untrackFloating(_xmlNode* node);

    _xmlDoc* m_doc = nullptr;
    QString m_fileName;
    bool m_wellFormed = false;
    std::vector<_xmlNode*> m_floating;
    bool m_tooDeep = false;
};

// The UTF-8 text libxml2 writes for a document (`node` null) or for one node,
// as TXmlDocument::Xml and TXmlNode::Xml write it (same save options), into a
// buffer that grows geometrically.
QByteArray SerialiseXmlBytes(_xmlDoc* doc, _xmlNode* node, int options);
// The same bytes for one element, its larger subtrees written on up to
// `threads` threads. The tree is changed for a moment while the work is
// shared out: nothing else may read or change the document meanwhile.
QByteArray SerialiseXmlBytesParallel(_xmlDoc* doc, _xmlNode* element, int options, int threads);

// ---------------------------------------------------------------- strict parsing

// Frees a libxml2 document.
struct TXmlDocFree
{
    void operator()(_xmlDoc* doc) const;
};
using TXmlDocPtr = std::unique_ptr<_xmlDoc, TXmlDocFree>;

// Why a strict parse gave no document.
enum class TStrictXmlError { None, Empty, TooLarge, DocType, TooDeep, Malformed };

// Parses an answer of a service strictly: no recovery, no network, no entity
// of any kind beyond the five predefined ones, large text nodes allowed. A
// text longer than maxBytes, one with a DOCTYPE, one nested deeper than
// kXmlMaxElementDepth (xmlparsepolicy.h) or one that is not well formed gives no document, with
// the reason and a message. Blank text nodes and texts are kept as written.
TXmlDocPtr ParseStrictXml(const QByteArray& bytes, qint64 maxBytes, TStrictXmlError* error = nullptr,
                          QString* message = nullptr);
// The same for a text held in memory: read as UTF-8 whatever its declaration says.
TXmlDocPtr ParseStrictXmlText(const QString& text, qint64 maxBytes, TStrictXmlError* error = nullptr,
                              QString* message = nullptr);
// The same for a text already in UTF-8 (as ParseStrictXmlText reads its text's UTF-8 form).
TXmlDocPtr ParseStrictXmlUtf8(const QByteArray& utf8, qint64 maxBytes, TStrictXmlError* error = nullptr,
                              QString* message = nullptr);
// The same, handing each child element of the root to `child` as soon as it is complete, after
// which its content is freed: the document never holds them all, and the one given back holds
// the root's children empty. The children given out before a failure belong to a text that did
// not parse.
TXmlDocPtr ParseStrictXmlUtf8Children(const QByteArray& utf8, qint64 maxBytes,
                                      const std::function<void(const _xmlNode* root, const _xmlNode* child)>& child,
                                      TStrictXmlError* error = nullptr, QString* message = nullptr);
