#pragma once

// Regional readers of ca, jp, ch, gc, za, au, th, jo, cn, tw and kr, the
// mapping wrappers and version dispatchers of their envelope records, and
// the EAEU metadata record's wrapper.
//
// Each reader gets the parser, the envelope element (jp: the regional root)
// and the sequence. Every record a reader keeps is owned by the sequence's
// EnvelopeList (or its own holder: JPHeader, TWEnvelope, CAAdmin, KRAdmin);
// the region lists refer to the same records.
//
// The wrappers return a new record, or null when the mapping file is
// missing or the version text cannot name one (only digits and dots name a
// mapping file). Exceptions of the XML layer pass to the caller.

#include "core/model/envelopes.h"
#include "core/xml/xmldom.h"
#include "parsing/dmparse.h"

#include <QString>

#include <memory>

// ---- readers ----
void ReadCARegional(TDmParse& P, const TXmlNode& E, TSubmissionInfo* S);
void ReadJPRegional(TDmParse& P, const TXmlNode& R, TSubmissionInfo* S);
void ReadJPAdminBlock(TDmParse& P, const TXmlNode& C, TSubmissionInfo* S);
void ReadCHRegional(TDmParse& P, const TXmlNode& E, TSubmissionInfo* S);
void ReadGCRegional(TDmParse& P, const TXmlNode& E, TSubmissionInfo* S);
void ReadZARegional(TDmParse& P, const TXmlNode& E, TSubmissionInfo* S);
void ReadAURegional(TDmParse& P, const TXmlNode& E, TSubmissionInfo* S);
void ReadAUEnvelope(TDmParse& P, const TXmlNode& E, TSubmissionInfo* S);
void ReadTHRegional(TDmParse& P, const TXmlNode& E, TSubmissionInfo* S);
void ReadJORegional(TDmParse& P, const TXmlNode& E, TSubmissionInfo* S);
void ReadCNRegional(TDmParse& P, const TXmlNode& E, TSubmissionInfo* S);
void ReadCNEnvelope(TDmParse& P, const TXmlNode& E, TSubmissionInfo* S);
void ReadTWRegional(TDmParse& P, const TXmlNode& E, TSubmissionInfo* S);
void ReadTWEnvelope(TDmParse& P, const TXmlNode& E, TSubmissionInfo* S);
void ReadKRRegional(TDmParse& P, const TXmlNode& E, TSubmissionInfo* S);
void ReadKRAdmin(TDmParse& P, const TXmlNode& E, TSubmissionInfo* S);

// ---- mapping wrappers (element, module-1 version text) ----
std::unique_ptr<TCHEnvelope> ReadCHEnvelopeXPath(TDmParse& P, const TXmlNode& E, const QString& version);
std::unique_ptr<TGC10Envelope> ReadGC10EnvelopeXPath(TDmParse& P, const TXmlNode& E, const QString& version);
std::unique_ptr<TGC15Envelope> ReadGC15EnvelopeXPath(TDmParse& P, const TXmlNode& E, const QString& version);
std::unique_ptr<TZA10Envelope> ReadZA10EnvelopeXPath(TDmParse& P, const TXmlNode& E, const QString& version);
std::unique_ptr<TZA21Envelope> ReadZA21EnvelopeXPath(TDmParse& P, const TXmlNode& E, const QString& version);
std::unique_ptr<TAU30Envelope> ReadAUEnvelopeXPath(TDmParse& P, const TXmlNode& E, const QString& version);
std::unique_ptr<TTH092Envelope> ReadTH092EnvelopeXPath(TDmParse& P, const TXmlNode& E, const QString& version);
std::unique_ptr<TTH10Envelope> ReadTH10EnvelopeXPath(TDmParse& P, const TXmlNode& E, const QString& version);
std::unique_ptr<TJO10Envelope> ReadJO10EnvelopeXPath(TDmParse& P, const TXmlNode& E, const QString& version);
std::unique_ptr<TCNEnvelope> ReadCNEnvelopeXPath(TDmParse& P, const TXmlNode& E, const QString& version);
std::unique_ptr<TTWEnvelope> ReadTWEnvelopeXPath(TDmParse& P, const TXmlNode& E, const QString& version);
std::unique_ptr<TKRAdmin> ReadKRAdminXPath(TDmParse& P, const TXmlNode& E, const QString& version);
std::unique_ptr<TEAEUEnvelope> ReadEAEUEnvelopeXPath(TDmParse& P, const TXmlNode& E, const QString& version);

// ---- version dispatchers ----
// "1.0" -> TGC10Envelope, "1.1" -> TGC15Envelope, else null.
std::unique_ptr<TGCEnvelope> ReadGCEnvelopeByVersion(TDmParse& P, const TXmlNode& E, const QString& version);
// "1.0" -> TZA10Envelope, "2.1" -> TZA21Envelope, else null.
std::unique_ptr<TZAEnvelope> ReadZAEnvelopeByVersion(TDmParse& P, const TXmlNode& E, const QString& version);
// "0.91", "0.92" -> TTH092Envelope, "1.0" -> TTH10Envelope, else null.
std::unique_ptr<TTHEnvelope> ReadTHEnvelopeByVersion(TDmParse& P, const TXmlNode& E, const QString& version);
// Not below "1.0" in code-unit order -> TJO10Envelope with that version's file, else null.
std::unique_ptr<TJOEnvelope> ReadJOEnvelopeByVersion(TDmParse& P, const TXmlNode& E, const QString& version);

// Joins the values in order: each, with the separator after it, unless the
// text built so far holds it (ignoring case); an empty value is never held and
// adds an empty item. One final separator is removed.
QString JoinDistinct(const QStringList& values, const QString& separator);

// Empties EnvelopeList (freeing its records) and the region lists that refer to them.
void ClearEnvelopes(TSubmissionInfo* S);

// ---- fix-ups after the reader (afterReader) and after the whole sequence ----
// jp: DocID := ApplicationNumber + "-" + SequenceNumber when empty, at the end.
void JPSequenceFixups(TDmParse& P, TSubmissionInfo* S, bool afterReader);
// tw: after the reader the first invented name's pre-assigned number and the
// envelope's sequence number; at the end the envelope takes the sequence number.
void TWSequenceFixups(TDmParse& P, TSubmissionInfo* S, bool afterReader);
