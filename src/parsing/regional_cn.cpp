// The Chinese regional reader: the mapped cn-envelope element.

#include "parsing/regionalreaders_more.h"

#include "parsing/xpathmapping.h"

// Maps the element with the mapping file of the given version; ReadCNEnvelope treats null as
// nothing to add.
std::unique_ptr<TCNEnvelope> ReadCNEnvelopeXPath(TDmParse& P, const TXmlNode& E, const QString& version)
{
    Q_UNUSED(P);
    return MapRecordXPath<TCNEnvelope>(E, XPathMappingFile(QStringLiteral("cn"), version));
}

void ReadCNRegional(TDmParse& P, const TXmlNode& E, TSubmissionInfo* S)
{
    // An exact text match: "1.0" is read, but "1" or "1.00" is not.
    if (S && S->M1DTDVersion == QLatin1String("1.0"))
        ReadCNEnvelope(P, E, S);
}

void ReadCNEnvelope(TDmParse& P, const TXmlNode& E, TSubmissionInfo* S)
{
    if (!S)
        return;
    // Done before the element is checked, so it takes effect even when no new envelope follows.
    ClearEnvelopes(S);
    if (E.NodeName().toLower() != QLatin1String("cn-envelope"))
        return;
    std::unique_ptr<TCNEnvelope> owned = ReadCNEnvelopeXPath(P, E, S->M1DTDVersion);
    if (!owned)
        return;
    // Held only in EnvelopeList, which owns it.
    const TCNEnvelope* env = static_cast<TCNEnvelope*>(S->EnvelopeList.Add(std::move(owned)));
    // Plain copies, so an empty envelope field also empties the sequence's field.
    S->ApplicationNumber = env->ApplicationID;
    S->ApplicationType = env->ApplicationType;
    S->SequenceNumber = env->SequenceNumber;
    S->SubmissionType = env->RegulatoryActivityType;
    S->SequenceDescription = env->SequenceDescription;
    // Also when empty: the record always names one related sequence.
    S->RelatedSeqNumberList.append(env->RelatedSequence);
}

// Fills the three texts from a Chinese envelope and returns true. For a null or other record it
// returns false and leaves the caller's texts untouched.
bool TDmParse::GetCNEnvelopeCaptionFields(const TEnvelopeRecord* E, QString& ApplicationType, QString& ProductType,
                                          QString& ProductNumber) const
{
    const auto* cn = dynamic_cast<const TCNEnvelope*>(E);
    if (!cn)
        return false;
    ApplicationType = cn->ApplicationType;
    ProductType = cn->ProductType;
    ProductNumber = cn->ProductNumber;
    return true;
}
