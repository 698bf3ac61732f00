// The Australian regional reader: the mapped au-envelope element.

#include "parsing/regionalreaders_more.h"

#include "parsing/xpathmapping.h"

#include <QLocale>

// Maps the element through the mapping file for this version; a null result makes ReadAUEnvelope
// stop.
std::unique_ptr<TAU30Envelope> ReadAUEnvelopeXPath(TDmParse& P, const TXmlNode& E, const QString& version)
{
    Q_UNUSED(P);
    return MapRecordXPath<TAU30Envelope>(E, XPathMappingFile(QStringLiteral("au"), version));
}

void ReadAURegional(TDmParse& P, const TXmlNode& E, TSubmissionInfo* S)
{
    if (!S)
        return;
    // The version as a number with a point, whatever the user's locale; not a number: 0.
    bool ok = false;
    double number = QLocale::c().toDouble(S->M1DTDVersion.trimmed(), &ok);
    if (!ok)
        number = 0;
    // Versions "3.1" and "0.9" are read, "1.0" is not. An unreadable version counts as 0 and is
    // skipped as well.
    if (number >= 3 || number == 0.9)
        ReadAUEnvelope(P, E, S);
}

void ReadAUEnvelope(TDmParse& P, const TXmlNode& E, TSubmissionInfo* S)
{
    if (!S)
        return;
    // Comes before the name check, so it takes effect for an element of another name too.
    ClearEnvelopes(S);
    if (E.NodeName().toLower() != QLatin1String("au-envelope"))
        return;
    std::unique_ptr<TAU30Envelope> owned = ReadAUEnvelopeXPath(P, E, S->M1DTDVersion);
    if (!owned)
        return;
    // Taken before the move below, which leaves owned null. EnvelopeList becomes the owner and
    // AUEnvelopeList refers to the same object.
    TAU30Envelope* env = owned.get();
    S->AUEnvelopeList.append(S->EnvelopeList.Add(std::move(owned)));
    S->ApplicationNumber = env->eSubID;
    S->SequenceNumber = env->SequenceNumber;
    // Without a sequence type the earlier SubmissionType stays, whereas a missing description
    // empties the field.
    if (env->SequenceType)
        S->SubmissionType = env->SequenceType->Code;
    S->SequenceDescription = env->SequenceDescription ? env->SequenceDescription->Code : QString();
    // Also when empty: the record always names one related sequence.
    S->RelatedSeqNumberList.append(env->RelatedSequenceNumber);
}

// Tests the record's actual type; envelopes of other types give an empty list.
QStringList TDmParse::GetEnvelopeProductNames(const TEnvelopeRecord* E, const TSubmissionInfo* S) const
{
    Q_UNUSED(S);
    if (const auto* au = dynamic_cast<const TAU30Envelope*>(E))
        return au->ProductNames;
    if (const auto* th10 = dynamic_cast<const TTH10Envelope*>(E))
        return th10->ProductNames;
    if (const auto* th092 = dynamic_cast<const TTH092Envelope*>(E))
        return th092->ProductNames;
    return QStringList();
}
