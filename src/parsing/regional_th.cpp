// The Thai regional reader: the mapped envelope element.

#include "parsing/regionalreaders_more.h"

#include "parsing/xpathmapping.h"

// Maps a single envelope element to a record and copies its fields to the submission.
// ReadTHRegional clears the old lists, checks the element it is given and lets
// ReadTHEnvelopeByVersion choose the record type. The element is itself the envelope, not a
// container of envelopes.
std::unique_ptr<TTH092Envelope> ReadTH092EnvelopeXPath(TDmParse& P, const TXmlNode& E, const QString& version)
{
    Q_UNUSED(P);
    return MapRecordXPath<TTH092Envelope>(E, XPathMappingFile(QStringLiteral("th"), version));
}

std::unique_ptr<TTH10Envelope> ReadTH10EnvelopeXPath(TDmParse& P, const TXmlNode& E, const QString& version)
{
    Q_UNUSED(P);
    return MapRecordXPath<TTH10Envelope>(E, XPathMappingFile(QStringLiteral("th"), version));
}

std::unique_ptr<TTHEnvelope> ReadTHEnvelopeByVersion(TDmParse& P, const TXmlNode& E, const QString& version)
{
    // Both versions share a record type, but each is passed on to select its own mapping.
    if (version == QLatin1String("0.91") || version == QLatin1String("0.92"))
        return ReadTH092EnvelopeXPath(P, E, version);
    if (version == QLatin1String("1.0"))
        return ReadTH10EnvelopeXPath(P, E, version);
    return nullptr;
}

void ReadTHRegional(TDmParse& P, const TXmlNode& E, TSubmissionInfo* S)
{
    if (!S)
        return;
    ClearEnvelopes(S);
    if (E.NodeName().toLower() != QLatin1String("envelope"))
        return;
    std::unique_ptr<TTHEnvelope> owned = ReadTHEnvelopeByVersion(P, E, S->M1DTDVersion);
    if (!owned)
        return;
    // The plain pointer is kept because owned is null after the move; EnvelopeList then keeps the
    // record alive.
    TTHEnvelope* env = owned.get();
    S->THEnvelopeList.append(S->EnvelopeList.Add(std::move(owned)));
    S->SequenceNumber = env->SequenceNumber;
    S->ApplicationNumber = env->ESubmissionID;
    // An empty type leaves the earlier SubmissionType, unlike the fields around it.
    if (!env->SequenceType.isEmpty())
        S->SubmissionType = env->SequenceType;
    S->SequenceDescription = env->SeqDescription;
    // Also when empty: the record always names one related sequence.
    S->RelatedSeqNumberList.append(env->RelatedSequence);
}
