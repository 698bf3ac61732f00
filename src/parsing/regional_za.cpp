// The South African regional reader: the mapped za-envelope element.

#include "parsing/regionalreaders_more.h"

#include "parsing/xpathmapping.h"

// The mapping file is picked by region alone, and the version text has no influence on it.
// ReadZA21EnvelopeXPath does pass its version on, so the two records can be mapped from different
// files.
std::unique_ptr<TZA10Envelope> ReadZA10EnvelopeXPath(TDmParse& P, const TXmlNode& E, const QString& version)
{
    Q_UNUSED(version);
    Q_UNUSED(P);
    return MapRecordXPath<TZA10Envelope>(E, XPathMappingFile(QStringLiteral("za")));
}

std::unique_ptr<TZA21Envelope> ReadZA21EnvelopeXPath(TDmParse& P, const TXmlNode& E, const QString& version)
{
    Q_UNUSED(P);
    return MapRecordXPath<TZA21Envelope>(E, XPathMappingFile(QStringLiteral("za"), version));
}

// The version is compared as exact text, so "2.10" or "1" gives null just as an unknown version
// does.
std::unique_ptr<TZAEnvelope> ReadZAEnvelopeByVersion(TDmParse& P, const TXmlNode& E, const QString& version)
{
    if (version == QLatin1String("1.0"))
        return ReadZA10EnvelopeXPath(P, E, version);
    if (version == QLatin1String("2.1"))
        return ReadZA21EnvelopeXPath(P, E, version);
    return nullptr;
}

void ReadZARegional(TDmParse& P, const TXmlNode& E, TSubmissionInfo* S)
{
    if (!S)
        return;
    // Clearing comes before the element check: a root child other than za-envelope leaves the
    // envelope lists empty, while the other fields of S keep their values.
    ClearEnvelopes(S);
    if (E.NodeName().toLower() != QLatin1String("za-envelope"))
        return;
    std::unique_ptr<TZAEnvelope> owned = ReadZAEnvelopeByVersion(P, E, S->M1DTDVersion);
    if (!owned)
        return;
    // Ownership moves into EnvelopeList here, so owned is empty afterwards and only env may be
    // used.
    TEnvelopeRecord* env = S->EnvelopeList.Add(std::move(owned));
    S->ZAEnvelopeList.append(env);
    if (const auto* e10 = dynamic_cast<const TZA10Envelope*>(env)) {
        // An envelope without application numbers leaves S->ApplicationNumber as it was; the
        // sequence number is overwritten in either case.
        if (!e10->ApplicationNumbers.isEmpty())
            S->ApplicationNumber = e10->ApplicationNumbers.first();
        S->SequenceNumber = e10->SequenceNumber;
        S->RelatedSeqNumberList = e10->RelatedSequences;
        if (e10->ZASubmission)
            S->SubmissionType = e10->ZASubmission->SubmissionType;
    } else if (const auto* e21 = dynamic_cast<const TZA21Envelope*>(env)) {
        if (!e21->ApplicationNumbers.isEmpty())
            S->ApplicationNumber = e21->ApplicationNumbers.first();
        S->SequenceNumber = e21->SequenceNumber;
        S->RelatedSeqNumberList = e21->RelatedSequences;
        QStringList types;
        for (const TZASubmission* sub : e21->ZASubmissions)
            types << sub->SubmissionType;
        // The types "new", "renewal", "new" become "new, renewal".
        S->SubmissionType = JoinDistinct(types, QStringLiteral(", "));
    }
}
