// The Jordanian regional reader: one mapped envelope per "envelope" child of
// the envelope container.

#include "parsing/regionalreaders_more.h"

#include "parsing/xpathmapping.h"

// Maps the envelope children to owned records and fills the submission from the first one.
// ReadJORegional clears the old lists, then passes each envelope and the submission's module-1
// version to ReadJOEnvelopeByVersion, which refuses versions below "1.0". The version also selects
// the mapping file.
std::unique_ptr<TJO10Envelope> ReadJO10EnvelopeXPath(TDmParse& P, const TXmlNode& E, const QString& version)
{
    Q_UNUSED(P);
    return MapRecordXPath<TJO10Envelope>(E, XPathMappingFile(QStringLiteral("jo"), version));
}

std::unique_ptr<TJOEnvelope> ReadJOEnvelopeByVersion(TDmParse& P, const TXmlNode& E, const QString& version)
{
    // Code-unit order: every version from "1.0" on, each with its own file.
    if (version.compare(QLatin1String("1.0")) < 0)
        return nullptr;
    return ReadJO10EnvelopeXPath(P, E, version);
}

void ReadJORegional(TDmParse& P, const TXmlNode& E, TSubmissionInfo* S)
{
    if (!S)
        return;
    ClearEnvelopes(S);
    for (const TXmlNode& C : E.ChildElements()) {
        if (C.NodeName().toLower() != QLatin1String("envelope"))
            continue;
        // A null record, from a refused version or a failed mapping, is left out of both lists.
        if (std::unique_ptr<TJOEnvelope> env = ReadJOEnvelopeByVersion(P, C, S->M1DTDVersion))
            S->JOEnvelopeList.append(S->EnvelopeList.Add(std::move(env)));
    }
    const auto* first = dynamic_cast<const TJO10Envelope*>(S->EnvelopeList.First());
    if (!first)
        return;
    // An empty list keeps the earlier ApplicationNumber; the fields below are overwritten even by
    // empty values.
    if (!first->Applications.isEmpty())
        S->ApplicationNumber = first->Applications.first();
    S->SequenceNumber = first->SequenceNumber;
    S->SubmissionType = first->SubmissionType;
    S->SequenceDescription = first->SubmissionDescription;
    S->RelatedSeqNumberList = first->RelatedSequences;
}
