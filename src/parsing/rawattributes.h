#pragma once

// Attribute lookups by a plain (unprefixed) name straight on a libxml2
// element: what TXmlNode::HasAttribute and TXmlNode::Attribute answer for such
// a name, without building the name for every call; and the element's own name.

#include "core/xml/xmldom.h"

#include <libxml/tree.h>

#include <QString>

#include <cstring>

// The element's name as written (NodeName) is `name`, told without making the text:
// a prefixed name ("p:leaf") is never a plain one.
inline bool WrittenNameIs(const xmlNode* element, const char* name)
{
    return element && element->name && !(element->ns && element->ns->prefix)
        && std::strcmp(reinterpret_cast<const char*>(element->name), name) == 0;
}

inline const xmlAttr* FindRawAttribute(const TXmlNode& node, const char* name)
{
    const xmlNode* n = node.Raw();
    if (!n || n->type != XML_ELEMENT_NODE)
        return nullptr;
    for (const xmlAttr* a = n->properties; a; a = a->next)
        if (!(a->ns && a->ns->prefix) && xmlStrEqual(a->name, reinterpret_cast<const xmlChar*>(name)))
            return a;
    return nullptr;
}

inline bool HasRawAttribute(const TXmlNode& node, const char* name) { return FindRawAttribute(node, name) != nullptr; }

// Empty when absent.
inline QString RawAttribute(const TXmlNode& node, const char* name)
{
    const xmlAttr* a = FindRawAttribute(node, name);
    if (!a)
        return QString();
    const xmlNode* text = a->children;
    if (text && !text->next && text->type == XML_TEXT_NODE)
        return QString::fromUtf8(reinterpret_cast<const char*>(text->content));
    xmlChar* value = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(a));
    const QString result = value ? QString::fromUtf8(reinterpret_cast<const char*>(value)) : QString();
    xmlFree(value);
    return result;
}
