// The Swiss regional reader: one mapped envelope per child of the
// ch-envelope container.

#include "parsing/regionalreaders_more.h"

#include "parsing/xpathmapping.h"

// The version plays no part: one mapping file serves all Swiss envelopes.
std::unique_ptr<TCHEnvelope> ReadCHEnvelopeXPath(TDmParse& P, const TXmlNode& E, const QString& version)
{
    Q_UNUSED(version);
    Q_UNUSED(P);
    return MapRecordXPath<TCHEnvelope>(E, XPathMappingFile(QStringLiteral("ch")));
}

void ReadCHRegional(TDmParse& P, const TXmlNode& E, TSubmissionInfo* S)
{
    if (!S || E.IsNull())
        return;
    // Each child that maps adds an envelope. The sequence's single fields are set anew each time,
    // so the last one wins, while related sequences accumulate.
    for (const TXmlNode& C : E.ChildElements()) {
        std::unique_ptr<TCHEnvelope> owned = ReadCHEnvelopeXPath(P, C, S->M1DTDVersion);
        if (!owned)
            continue;
        TCHEnvelope* env = static_cast<TCHEnvelope*>(S->EnvelopeList.Add(std::move(owned)));
        S->CHEnvelopeList.append(env);
        // An envelope without application numbers leaves the earlier number in place.
        if (!env->ApplicationNumbers.isEmpty())
            S->ApplicationNumber = env->ApplicationNumbers.first();
        S->SequenceNumber = env->ECTDSequence;
        QString types;
        // Joins the non-empty types: "A", "" and "B" give "A, B".
        for (const QString& t : env->SubmissionType)
            if (!t.isEmpty())
                types += (types.isEmpty() ? QString() : QStringLiteral(", ")) + t;
        S->SubmissionType = types;
        S->ApplicationType.clear();
        S->Applicant = env->Applicant;
        // Adds a related sequence only if it isn't listed yet, ignoring case.
        for (const QString& related : env->RelatedECTDSequences)
            if (!S->RelatedSeqNumberList.contains(related, Qt::CaseInsensitive))
                S->RelatedSeqNumberList.append(related);
    }
}
