// The Taiwanese regional reader: the mapped tw-envelope element becomes the
// sequence's TWEnvelope.

#include "parsing/regionalreaders_more.h"

#include "parsing/xpathmapping.h"

// Maps the tw-envelope element to a record the submission owns and copies its fields there.
// ReadTWRegional admits only version "1.0" and passes on to ReadTWEnvelope. TWSequenceFixups then
// keeps record and submission in step, in a direction set by afterReader.
std::unique_ptr<TTWEnvelope> ReadTWEnvelopeXPath(TDmParse& P, const TXmlNode& E, const QString& version)
{
    Q_UNUSED(P);
    return MapRecordXPath<TTWEnvelope>(E, XPathMappingFile(QStringLiteral("tw"), version));
}

void ReadTWRegional(TDmParse& P, const TXmlNode& E, TSubmissionInfo* S)
{
    if (S && S->M1DTDVersion == QLatin1String("1.0"))
        ReadTWEnvelope(P, E, S);
}

void ReadTWEnvelope(TDmParse& P, const TXmlNode& E, TSubmissionInfo* S)
{
    if (!S)
        return;
    ClearEnvelopes(S);
    if (E.NodeName().toLower() != QLatin1String("tw-envelope"))
        return;
    std::unique_ptr<TTWEnvelope> env = ReadTWEnvelopeXPath(P, E, S->M1DTDVersion);
    if (!env)
        return;
    // The joined text is set while the record is still held here, before the submission takes it
    // over.
    env->InnsStr = TDmParseTexts::JoinUniqueTexts(env->Inns);
    S->TWEnvelope = std::move(env);
    const TTWEnvelope& T = *S->TWEnvelope;
    // A record without an applicant empties the company name.
    S->CompanyName = T.Applicant ? T.Applicant->Name : QString();
    S->SequenceNumber = T.SeqNumber;
    if (!T.SubmissionUnitType.isEmpty())
        S->SubmissionType = T.SubmissionUnitType;
    S->SequenceDescription = T.SubmissionDesc;
    S->RelatedSeqNumberList = T.RelatedSeqNumbers;
}

void TWSequenceFixups(TDmParse& P, TSubmissionInfo* S, bool afterReader)
{
    Q_UNUSED(P);
    if (!S || !S->TWEnvelope)
        return;
    TTWEnvelope& T = *S->TWEnvelope;
    // After the reader the record's values go to the submission; on the other call the
    // submission's sequence number goes into the record.
    if (afterReader) {
        // Only the first invented name counts, and its number is copied even when empty.
        if (!T.InventedNames.IsEmpty())
            S->ApplicationNumber = T.InventedNames.First()->PreAssignedApplicationNumber;
        if (!T.SeqNumber.isEmpty())
            S->SequenceNumber = T.SeqNumber;
    } else {
        T.SeqNumber = S->SequenceNumber;
    }
}
