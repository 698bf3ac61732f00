// The GC regional reader: one mapped envelope per "envelope" child of the
// envelope container.

#include "parsing/regionalreaders_more.h"

#include "parsing/xpathmapping.h"


// ---------------------------------------------------------------- shared by the regional readers

QString JoinDistinct(const QStringList& values, const QString& separator)
{
    // Each value is looked up, ignoring case, in the text joined so far: "New", "Other", "new"
    // give "New, Other". Empty values skip that test and keep their place.
    QString joined;
    for (const QString& v : values)
        if (v.isEmpty() || !joined.contains(v, Qt::CaseInsensitive))
            joined += v + separator;
    // The loop leaves a separator after the last value, so exactly one is cut off. The values "x"
    // and "" build "x, , " and end as "x, ".
    if (joined.endsWith(separator))
        joined.chop(separator.size());
    return joined;
}

// The regional readers that call this do so before adding records, so nothing from an earlier read
// stays in the lists. KRAdmin and TWEnvelope are left as they are.
void ClearEnvelopes(TSubmissionInfo* S)
{
    // The region lists refer to records of EnvelopeList.
    S->GCEnvelopeList.clear();
    S->ZAEnvelopeList.clear();
    S->EuEnvelopeList.clear();
    S->CHEnvelopeList.clear();
    S->AUEnvelopeList.clear();
    S->THEnvelopeList.clear();
    S->JOEnvelopeList.clear();
    // The owning list goes last, when the region lists above no longer point into it.
    S->EnvelopeList.Clear();
}

// ---------------------------------------------------------------- gc

std::unique_ptr<TGC10Envelope> ReadGC10EnvelopeXPath(TDmParse& P, const TXmlNode& E, const QString& version)
{
    // The mapping file is looked up by region alone here, unlike in the 1.1 reader, which passes
    // the version.
    Q_UNUSED(version);
    Q_UNUSED(P);
    return MapRecordXPath<TGC10Envelope>(E, XPathMappingFile(QStringLiteral("gc")));
}

std::unique_ptr<TGC15Envelope> ReadGC15EnvelopeXPath(TDmParse& P, const TXmlNode& E, const QString& version)
{
    Q_UNUSED(P);
    return MapRecordXPath<TGC15Envelope>(E, XPathMappingFile(QStringLiteral("gc"), version));
}

std::unique_ptr<TGCEnvelope> ReadGCEnvelopeByVersion(TDmParse& P, const TXmlNode& E, const QString& version)
{
    // The match is exact; another version gives null and ReadGCRegional adds nothing for that
    // envelope.
    if (version == QLatin1String("1.0"))
        return ReadGC10EnvelopeXPath(P, E, version);
    if (version == QLatin1String("1.1"))
        return ReadGC15EnvelopeXPath(P, E, version);
    return nullptr;
}

namespace {

// Copies of the fields both GC record types carry, so that ReadGCRegional need not tell the types
// apart.
struct TGCKeys
{
    QStringList ApplicationNumbers;
    QString SequenceNumber;
    QStringList RelatedSequences;
    QString SubmissionType;
    QString SubmissionDesc;
};

TGCKeys KeysOf(const TEnvelopeRecord* R)
{
    TGCKeys k;
    // The generic lambda is compiled once for each record type, so both must keep these field
    // names.
    auto take = [&k](const auto* e) {
        k.ApplicationNumbers = e->ApplicationNumbers;
        k.SequenceNumber = e->SequenceNumber;
        k.RelatedSequences = e->RelatedSequences;
        k.SubmissionType = e->SubmissionType;
        k.SubmissionDesc = e->SubmissionDesc;
    };
    if (const auto* e10 = dynamic_cast<const TGC10Envelope*>(R))
        take(e10);
    else if (const auto* e15 = dynamic_cast<const TGC15Envelope*>(R))
        take(e15);
    return k;
}

} // namespace

void ReadGCRegional(TDmParse& P, const TXmlNode& E, TSubmissionInfo* S)
{
    if (!S)
        return;
    ClearEnvelopes(S);
    for (const TXmlNode& C : E.ChildElements()) {
        if (C.NodeName().toLower() != QLatin1String("envelope"))
            continue;
        // Add takes over the record and returns the pointer that the region list keeps.
        if (std::unique_ptr<TGCEnvelope> env = ReadGCEnvelopeByVersion(P, C, S->M1DTDVersion))
            S->GCEnvelopeList.append(S->EnvelopeList.Add(std::move(env)));
    }
    // Without a record the submission's own fields keep their values, though the lists are already
    // emptied.
    if (S->EnvelopeList.IsEmpty())
        return;
    const TGCKeys first = KeysOf(S->EnvelopeList.First());
    if (!first.ApplicationNumbers.isEmpty())
        S->ApplicationNumber = first.ApplicationNumbers.first();
    S->SequenceNumber = first.SequenceNumber;
    S->RelatedSeqNumberList = first.RelatedSequences;
    QStringList types, descs;
    // Numbers come from the first envelope alone, types and descriptions from the whole list.
    for (const TEnvelopeRecord* R : S->EnvelopeList) {
        const TGCKeys k = KeysOf(R);
        types << k.SubmissionType;
        descs << k.SubmissionDesc;
    }
    S->SubmissionType = JoinDistinct(types, QStringLiteral(", "));
    S->SequenceDescription = JoinDistinct(descs, QStringLiteral("| "));
}
