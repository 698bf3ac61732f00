#pragma once

// Error silencing and the dropped entity declarations, shared by the XML
// layer's own readers.

#include "core/xml/xmlparsepolicy.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

namespace xmlquiet {

// The options of every document read (a loaded document and a streaming read alike).
inline constexpr int kDocumentParseOptions =
    XmlPolicyOptions(XML_PARSE_RECOVER | XML_PARSE_NOBLANKS | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);


inline void ignoreStructured(void*, xmlErrorPtr) {}
inline void ignoreGeneric(void*, const char*, ...) {}
// Entity declarations of a DOCTYPE are dropped: a reference to one reads as
// nothing, so no entity is ever expanded (xmlNodeGetContent would expand
// references).
inline void ignoreEntityDecl(void*, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {}

// Silences libxml2's error output for this thread while in scope; the
// handlers are thread-local in libxml2, so other threads are not affected.
class QuietErrors
{
public:
    QuietErrors()
        : m_structured(xmlStructuredError), m_structuredCtx(xmlStructuredErrorContext), m_generic(xmlGenericError),
          m_genericCtx(xmlGenericErrorContext)
    {
        xmlSetStructuredErrorFunc(nullptr, ignoreStructured);
        xmlSetGenericErrorFunc(nullptr, ignoreGeneric);
    }
    ~QuietErrors()
    {
        xmlSetStructuredErrorFunc(m_structuredCtx, m_structured);
        xmlSetGenericErrorFunc(m_genericCtx, m_generic);
    }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

private:
    xmlStructuredErrorFunc m_structured;
    void* m_structuredCtx;
    xmlGenericErrorFunc m_generic;
    void* m_genericCtx;
};

} // namespace xmlquiet
