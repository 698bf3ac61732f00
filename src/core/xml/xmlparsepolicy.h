#pragma once

// The one parse policy of every reader of outside input (backbones, regional
// and study tagging files, the merged cache files, EAEU dossiers, handshake
// and service answers, documents shown as XML).
//
// Elements may nest at most kXmlMaxElementDepth levels (the root is level 1);
// a file that goes deeper is broken as a whole. The limit stands for
// libxml2's own depth limit, which is set to it once for the process; the
// readers check it themselves so that they refuse exactly the files beyond
// it. Every other bound is libxml2's default one: XML_PARSE_HUGE, network
// access, DTD loading and entity substitution are never asked for.
//
// Header only (libxml2 and Qt Core), so that every layer can use it.

#include <QString>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlreader.h>

#include <cstring>
#include <mutex>

// Real tables of contents nest a few dozen levels, the program's own cache
// files add a few wrappers: a wide margin over both.
inline constexpr int kXmlMaxElementDepth = 1024;

// The parse options a reader passes, with the policy's: no network, and never
// the options that lift libxml2's bounds or reach outside the file.
constexpr int XmlPolicyOptions(int options)
{
    return (options | XML_PARSE_NONET)
        & ~(XML_PARSE_HUGE | XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR | XML_PARSE_DTDVALID
            | XML_PARSE_XINCLUDE);
}

// Sets libxml2 up once for the process (before any parse on any thread),
// with its own depth limit at the policy's: libxml2 refuses an element whose
// open ancestors are more than xmlParserMaxDepth.
inline void InitXmlParsePolicy()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlParserMaxDepth = kXmlMaxElementDepth - 1;
    });
}

// For a SAX start-element callback: true when the element starting now lies
// beyond the limit (its ancestors are the names the parser has open).
inline bool XmlStartTooDeep(const xmlParserCtxt* ctxt) { return ctxt && ctxt->nameNr >= kXmlMaxElementDepth; }

// True when the error is libxml2's own depth limit.
inline bool XmlErrorIsTooDeep(const xmlError* e)
{
    return e && e->code == XML_ERR_INTERNAL_ERROR && e->message && std::strstr(e->message, "Excessive depth");
}

// A text reader over a file under the policy; null when the file can not be opened.
inline xmlTextReaderPtr XmlPolicyReaderForFile(const char* localPath, int options)
{
    InitXmlParsePolicy();
    return xmlReaderForFile(localPath, nullptr, XmlPolicyOptions(options));
}

// For a text reader after xmlTextReaderRead returned rc: true when its node
// lies beyond the limit, or the read failed at libxml2's depth limit.
inline bool XmlReaderTooDeep(xmlTextReaderPtr reader, int rc)
{
    if (rc == 1)
        return xmlTextReaderNodeType(reader) == XML_READER_TYPE_ELEMENT
            && xmlTextReaderDepth(reader) >= kXmlMaxElementDepth;
    return rc < 0 && XmlErrorIsTooDeep(xmlGetLastError());
}

// The text a reader logs (at WARN) and reports for such a file.
inline QString XmlTooDeepText()
{
    return QStringLiteral("elements nested deeper than %1 levels").arg(kXmlMaxElementDepth);
}
