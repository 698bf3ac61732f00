#pragma once

// Regional envelope readers: the table that picks a region's reader, the US
// and EU readers with their mapping wrappers, and the envelope metadata
// nodes under a sequence node.
//
// Ownership: every envelope record a reader keeps is owned by the
// sequence's EnvelopeList; EuEnvelopeList and the other region lists refer
// to the same records. The holders USAdmin, CAAdmin, JPHeader, TWEnvelope
// and KRAdmin are owned by the sequence itself.

#include "core/model/envelopes.h"
#include "core/xml/xmldom.h"

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

class TDmParse;
class TSubmissionInfo;
class TVirtualStringTree;
struct TVirtualNode;

// ---------------------------------------------------------------- dispatch

struct TRegionalReader
{
    // The region's reader: firstChild is the regional root's first child
    // element (jp: the root itself).
    void (*Read)(TDmParse& P, const TXmlNode& firstChild, const TXmlNode& regionalRoot, TSubmissionInfo* S) = nullptr;
    // Fix-ups after the reader (afterReader) and after the whole sequence; may be null.
    void (*Fixup)(TDmParse& P, TSubmissionInfo* S, bool afterReader) = nullptr;
};

// Region code ("us", "eu", ...) -> its reader.
const QHash<QString, TRegionalReader>& RegionalReaders();

// ---------------------------------------------------------------- us

// Chooses the reader by the module-1 version read as a number ("." decimal
// point, not a number counts as 0): below 3.3 the 2.x reader, else 3.3.
void ReadUSRegional(TDmParse& P, const TXmlNode& E, TSubmissionInfo* S);
void ReadUS20Admin(TDmParse& P, const TXmlNode& E, TSubmissionInfo* S);
void ReadUS33Admin(TDmParse& P, const TXmlNode& E, TSubmissionInfo* S);
// "XPATH_US.ini"; the version is not used.
std::unique_ptr<TUS33Admin> ReadUS33AdminXPath(TDmParse& P, const TXmlNode& E, const QString& version);
// The module-1 version as the US readers read it.
double USVersionNumber(const QString& version);

// ---------------------------------------------------------------- eu

// E is the envelope container ("eu-envelope", "hr-envelope").
void ReadEURegional(TDmParse& P, const TXmlNode& E, TSubmissionInfo* S);
// Below "3.0" in code-unit order: the element reader; "3.0", "3.0.1",
// "3.0.2": the mapper with that version's file; else null.
std::unique_ptr<TEuEnvelope> ReadEUEnvelopeByVersion(TDmParse& P, const TXmlNode& E, const QString& version);
// Null for the "common" envelope of versions 1.4 and 2.0.
std::unique_ptr<TEu20Envelope> ReadEU20Envelope(TDmParse& P, const TXmlNode& E, const QString& version);
// "XPATH_EU_" + version + ".ini".
std::unique_ptr<TEU30Envelope> ReadEU30EnvelopeXPath(TDmParse& P, const TXmlNode& E, const QString& version);
// "3.0", "3.0.1" or "3.0.2".
bool IsEU30Version(const QString& version);

// An envelope read ahead of the reader: the element, the module-1 version it
// was read with and the record its reader made (null when none).
struct TEnvelopeAhead
{
    const _xmlNode* Element = nullptr;
    QString Version;
    std::unique_ptr<TEnvelopeRecord> Record;
};
// The envelopes of an EU regional file read as ReadEURegional reads them, for
// the versions the mapper reads ("3.0", "3.0.1", "3.0.2"); none for any other
// file. Reads the document only (safe on a worker that holds it).
std::vector<TEnvelopeAhead> ReadEUEnvelopesAhead(TDmParse& P, const TXmlNode& regionalRoot);

// ---------------------------------------------------------------- metadata nodes

// One node per captioned field of the record under the parent node,
// recursively (labels from the caption file: section = class name, key =
// field name). The nodes' TMetaDataInfo objects belong to the tree (freed
// with it); node records only refer to them.
void AddEnvelopeFieldsToTree(const TEnvelopeRecord* record, TVirtualStringTree* tree, const QString& captionFile,
                             TVirtualNode* parent);
// The metadata branch of an EAEU sequence node (its record's SubmInfo).
void AddEAEUAdminNodesToTree(TDmParse& P, TVirtualStringTree* tree, TVirtualNode* parent);
