#pragma once

// The XPath mapper of the regional envelope records.
//
// A mapping file (system folder "XPath/") holds one section per record class,
// named with the class name, and one key per field, named with the field
// name. By the field's kind (see core/model/envelopefields.h) the value is:
// - text: an XPath; the text of the first selected node;
// - text list: an XPath; one entry per selected node with a non-blank text;
// - record list: "Class(XPath)"; one new item of that class per selected
//   node, mapped with that node as its root (Class must be an item class);
// - nested record: an XPath; when it selects nothing the nested record is
//   released, else it is mapped with the owner's root.
// The element is copied into a document of its own: relative paths start at
// the element, absolute paths name the element itself in their first step.
// Names match as written, prefix included. Integer and flag fields are not
// mapped.

#include "core/model/envelopes.h"
#include "core/xml/xmldom.h"

#include <QString>

#include <memory>

// True for a version text of digits separated by single dots ("3.0.1").
bool IsPlainVersionText(const QString& version);

// Full path of a mapping file: "XPath/XPATH_" + region in capitals
// (+ "_" + version when one is given) + ".ini" in the system folder. Empty
// when the version is given but is not a plain version text, so that text
// from a submission never names a file outside the folder.
QString XPathMappingFile(const QString& region, const QString& version = QString());

// A new empty record of an item class a record-list value may name
// (compared exactly); null for any other name.
std::unique_ptr<TEnvelopeRecord> NewXPathItem(const QString& className);

// Fills the record from the element with the mapping file. Returns the
// record, or null (the record untouched) when the file does not exist or
// the path is empty. The parsed file is kept per path and parsed again
// once its content changes; safe to call from several threads.
TEnvelopeRecord* FillObjectFromXPathIni(TEnvelopeRecord* record, const QString& iniFile, const TXmlNode& element);

// A new T filled from the element; null when there is no mapping file.
template <class T>
std::unique_ptr<T> MapRecordXPath(const TXmlNode& element, const QString& iniFile)
{
    auto record = std::make_unique<T>();
    if (!FillObjectFromXPathIni(record.get(), iniFile, element))
        return nullptr;
    return record;
}
