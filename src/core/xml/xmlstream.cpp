/*
 * Streams XML through libxml2's SAX callbacks to a TXmlStreamHandler without building a tree of
 * the content. Both entry points end in StreamInto, which installs the callbacks on a fresh parser
 * context and hangs one TXmlStreamRun on it as the shared state. Start is called as an element
 * opens and its answer decides whether text is gathered for that element; End delivers that text
 * as the element closes. Along the way the run counts the root's child nodes, merging and dropping
 * texts as a loaded document would.
 */
#include "core/xml/xmlstream.h"

#include "core/base/log.h"
#include "core/xml/xmlparsepolicy.h"
#include "core/xml/xmlquieterrors.h"

#include <QFile>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <limits>
#include <string>

using namespace xmlquiet;

namespace {

// Testing single bytes works on UTF-8, since the bytes of a multi-byte character never equal these
// four. A no-break space is therefore kept.
bool isXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Prefix "xlink" and local name "href" give "xlink:href"; no namespace lookup takes part.
void writtenName(std::string& out, const xmlChar* localname, const xmlChar* prefix)
{
    out.clear();
    if (prefix) {
        out += reinterpret_cast<const char*>(prefix);
        out += ':';
    }
    if (localname)
        out += reinterpret_cast<const char*>(localname);
}

// The kind of the node last added to the open element, for the loaded
// document's merging: adjacent texts are one text, adjacent CDATA one CDATA.
enum class TLast { Other, Text, CData };

} // namespace

// One read: the open elements and the text being gathered.
struct TXmlStreamRun
{
    // One open element. Text stays empty unless the handler asked for it in Start.
    struct TFrame
    {
        std::string Name;
        bool Collect = false;
        QByteArray Text;
    };

    TXmlStreamHandler* Handler = nullptr;
    TXmlStreamResult Result;
    std::vector<TFrame> Open;
    int Collecting = 0;    // open frames that gather their text
    QByteArray Run;        // the text node being read
    bool InRun = false;
    TLast RootLast = TLast::Other; // the last node added under the root
    std::string Scratch;

    // A text node ends: trimmed, it goes to every gathering element.
    void EndRun()
    {
        if (!InRun)
            return;
        InRun = false;
        const char* b = Run.constData();
        const char* e = b + Run.size();
        while (b < e && isXmlBlank(*b))
            ++b;
        while (e > b && isXmlBlank(e[-1]))
            --e;
        // A blank piece is neither counted nor gathered. In <r>a<b/>c</r> the root gets three
        // children: the text, the element and the second text.
        if (b != e) {
            if (Open.size() == 1 && RootLast != TLast::Text)
                ++Result.RootChildCount;
            // Ancestors gather too: when both elements of <a>x<b> y </b></a> collect, b gets "y"
            // and a gets "xy".
            if (Collecting > 0)
                for (TFrame& f : Open)
                    if (f.Collect)
                        f.Text.append(b, e - b);
        }
        if (Open.size() == 1)
            RootLast = TLast::Text; // a blank one too: it parts two CDATA sections
        Run.clear();
    }

    // Any node but a text under the open element.
    void OtherNode(TLast kind)
    {
        // The pending text comes before this node, so it must be counted and stored first.
        EndRun();
        if (Open.size() == 1) {
            // Two CDATA sections side by side under the root count once; with a comment between
            // them the count is three.
            if (kind != TLast::CData || RootLast != TLast::CData)
                ++Result.RootChildCount;
            RootLast = kind;
        }
    }

    void StartElement(const xmlChar* localname, const xmlChar* prefix, int nbAttributes, const xmlChar** attributes)
    {
        // Must run before the new frame is pushed: the pending text belongs to the parent, and a
        // size of 1 here means the new element is a child of the root.
        OtherNode(TLast::Other);
        if (Open.empty())
            Result.HasRoot = true;
        Open.emplace_back();
        TFrame& f = Open.back();
        writtenName(f.Name, localname, prefix);
        TXmlStreamAttributes a;
        a.m_attributes = attributes;
        a.m_count = nbAttributes;
        // The root has depth 1. The attributes point into the parser's memory, so the handler must
        // read them during this call.
        f.Collect = Handler->Start(int(Open.size()), f.Name.c_str(), a);
        if (f.Collect)
            ++Collecting;
        RootLast = TLast::Other;
    }

    void EndElement()
    {
        // Text just before the end tag is still pending and has to reach the frame before End
        // delivers it.
        EndRun();
        if (Open.empty())
            return;
        TFrame& f = Open.back();
        // Called before the frame is popped, so depth and name match those given to Start; the
        // name pointer dies with the frame.
        Handler->End(int(Open.size()), f.Name.c_str(), f.Collect ? QString::fromUtf8(f.Text) : QString());
        if (f.Collect)
            --Collecting;
        Open.pop_back();
        if (Open.size() == 1)
            RootLast = TLast::Other;
    }

    // Relies on StreamInto having stored the run in _private before the parse begins.
    static TXmlStreamRun* Of(void* ctx)
    {
        return static_cast<TXmlStreamRun*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
    }
};

namespace {

void onStart(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar*, int, const xmlChar**,
             int nbAttributes, int, const xmlChar** attributes)
{
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    TXmlStreamRun* run = TXmlStreamRun::Of(ctx);
    // The names open here are the ancestors alone, so an element at level 1024 passes and one at
    // level 1025 stops the parse before the handler sees it.
    if (XmlStartTooDeep(ctxt)) {
        run->Result.TooDeep = true;
        xmlStopParser(ctxt);
        return;
    }
    run->StartElement(localname, prefix, nbAttributes, attributes);
}

void onEnd(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) { TXmlStreamRun::Of(ctx)->EndElement(); }

// The parser may deliver one text in several pieces. They are joined here and trimmed in EndRun,
// as trimming each piece would lose blanks inside the text.
void onCharacters(void* ctx, const xmlChar* ch, int len)
{
    TXmlStreamRun* run = TXmlStreamRun::Of(ctx);
    if (run->Open.empty())
        return;
    run->InRun = true;
    run->Run.append(reinterpret_cast<const char*>(ch), len);
}

// CDATA goes in untrimmed, after the text before it: " x " followed by a section holding " y "
// gathers as "x y ".
void onCData(void* ctx, const xmlChar* value, int len)
{
    TXmlStreamRun* run = TXmlStreamRun::Of(ctx);
    if (run->Open.empty())
        return;
    run->OtherNode(TLast::CData);
    if (run->Collecting > 0 && len > 0)
        for (TXmlStreamRun::TFrame& f : run->Open)
            if (f.Collect)
                f.Text.append(reinterpret_cast<const char*>(value), len);
}

// Adds no text but splits it: "a", a comment and "b" are two texts, each trimmed by itself. Nodes
// outside the root are ignored.
void onOther(void* ctx)
{
    TXmlStreamRun* run = TXmlStreamRun::Of(ctx);
    if (!run->Open.empty())
        run->OtherNode(TLast::Other);
}

void onReference(void* ctx, const xmlChar*) { onOther(ctx); }
void onComment(void* ctx, const xmlChar*) { onOther(ctx); }
void onProcessingInstruction(void* ctx, const xmlChar*, const xmlChar*) { onOther(ctx); }

} // namespace

// Each attribute takes five pointers: local name, prefix, namespace URI, start of value and end of
// value. `present` tells an absent attribute from an empty one.
QString TXmlStreamAttributes::Value(const char* name, bool* present) const
{
    if (present)
        *present = false;
    const size_t n = std::strlen(name);
    for (int i = 0; i < m_count; ++i) {
        const char* local = reinterpret_cast<const char*>(m_attributes[i * 5]);
        const char* prefix = reinterpret_cast<const char*>(m_attributes[i * 5 + 1]);
        bool same = false;
        if (prefix) {
            const size_t pl = std::strlen(prefix);
            // For "xlink:href" the prefix length is 5, name[5] is the colon and "href" is compared
            // with the local name. The length test comes first so that name[pl] stays inside the
            // string.
            same = n > pl && name[pl] == ':' && std::strncmp(name, prefix, pl) == 0 && std::strcmp(name + pl + 1, local) == 0;
        } else {
            same = std::strcmp(name, local) == 0;
        }
        if (!same)
            continue;
        if (present)
            *present = true;
        // The value is not null-terminated; its length comes from the end pointer.
        const char* b = reinterpret_cast<const char*>(m_attributes[i * 5 + 3]);
        const char* e = reinterpret_cast<const char*>(m_attributes[i * 5 + 4]);
        QByteArray v(b, e - b);
        // The parser marks an ampersand of the value as "&#38;"; the document decodes it.
        if (v.contains('&'))
            v.replace("&#38;", "&");
        return QString::fromUtf8(v);
    }
    return QString();
}

bool TXmlStreamAttributes::Has(const char* name) const
{
    bool present = false;
    Value(name, &present);
    return present;
}

namespace {

// One parse into the handler; `read` runs the parser's read on the context.
template <class Read>
TXmlStreamResult StreamInto(TXmlStreamHandler& handler, Read read)
{
    // Has to precede the context, so that libxml2's depth limit is in place for this parse.
    InitXmlParsePolicy();
    TXmlStreamRun run;
    run.Handler = &handler;
    QuietErrors quiet;
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt)
        return run.Result;
    if (!ctxt->sax) {
        xmlFreeParserCtxt(ctxt);
        return run.Result;
    }
    // The document-level handlers stay (the DOCTYPE and its entity lookups
    // as a loaded document has them); the content goes to the run.
    xmlSAXHandler* sax = ctxt->sax;
    sax->serror = ignoreStructured;
    sax->entityDecl = ignoreEntityDecl;
    sax->startElementNs = onStart;
    sax->endElementNs = onEnd;
    sax->startElement = nullptr;
    sax->endElement = nullptr;
    sax->characters = onCharacters;
    sax->cdataBlock = onCData;
    sax->reference = onReference;
    sax->comment = onComment;
    sax->processingInstruction = onProcessingInstruction;
    ctxt->_private = &run;
    // All parser callbacks run inside this call, while the run and the handler are alive.
    xmlDoc* doc = read(ctxt);
    // Depth can be caught by onStart or by libxml2's own limit. The context is read here because
    // it is freed below.
    run.Result.TooDeep = run.Result.TooDeep || XmlErrorIsTooDeep(&ctxt->lastError);
    // A recovering parse can return a document despite errors, so the context's flag is needed as
    // well.
    run.Result.WellFormed = doc && ctxt->wellFormed && !run.Result.TooDeep;
    if (doc)
        xmlFreeDoc(doc);
    xmlFreeParserCtxt(ctxt);
    // Elements still open get no End call in this case, so a handler can have seen Start without
    // its End.
    if (run.Result.TooDeep)
        return run.Result;
    // Elements left open by a cut file end as the loaded document keeps them.
    while (!run.Open.empty())
        run.EndElement();
    return run.Result;
}

} // namespace

TXmlStreamResult ReadXmlStream(const QByteArray& bytes, const QString& fileName, TXmlStreamHandler& handler)
{
    // libxml2 takes the length as an int; a larger array is turned away before any handler call.
    if (bytes.size() > std::numeric_limits<int>::max())
        return TXmlStreamResult();
    const QByteArray u = fileName.toUtf8();
    return StreamInto(handler, [&](xmlParserCtxtPtr ctxt) {
        return xmlCtxtReadMemory(ctxt, bytes.constData(), int(bytes.size()), u.isEmpty() ? nullptr : u.constData(),
                                 nullptr, kDocumentParseOptions);
    });
}

TXmlStreamResult ReadXmlStreamFile(const QString& fileName, TXmlStreamHandler& handler, bool* opened)
{
    // Must stay open until StreamInto returns, as the parser reads straight from its descriptor.
    QFile file(fileName);
    const bool open = file.open(QIODevice::ReadOnly);
    if (opened)
        *opened = open;
    if (!open)
        return TXmlStreamResult();
    const QByteArray u = fileName.toUtf8();
    // Read from the file in the parser's own pieces, not as one copy of it.
    return StreamInto(handler, [&](xmlParserCtxtPtr ctxt) {
        return xmlCtxtReadFd(ctxt, file.handle(), u.constData(), nullptr, kDocumentParseOptions);
    });
}

// The readers above just set TooDeep in the result; the log entry is made by calling this.
void LogXmlTooDeep(const QString& fileName)
{
    LogWarn(QStringLiteral("The XML file was not read: ") + XmlTooDeepText() + QStringLiteral(": ") + fileName);
}
