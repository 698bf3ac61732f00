// The EU regional readers: the envelope container, the element reader of
// the module-1 versions before 3.0 and the mapper wrapper of 3.0.x.

#include "parsing/regionalreaders.h"

#include "core/model/applicationinfo.h"
#include "parsing/dmparse.h"
#include "parsing/xpathmapping.h"

// Turns an envelope container into EU envelope records and copies key fields of the first one to
// the submission. ReadEURegional walks the container, takes for each envelope a record read ahead
// or one from ReadEUEnvelopeByVersion, and hands it to EnvelopeList, while EuEnvelopeList refers
// to the same record. Versions that sort below "3.0" are read element by element; those
// IsEU30Version accepts go through an XPath mapping file. ReadEUEnvelopesAhead builds the mapped
// records without a submission, and TakeEnvelopeAhead can supply them to ReadEURegional later.
bool IsEU30Version(const QString& version)
{
    return version == QLatin1String("3.0") || version == QLatin1String("3.0.1") || version == QLatin1String("3.0.2");
}

std::unique_ptr<TEU30Envelope> ReadEU30EnvelopeXPath(TDmParse&, const TXmlNode& E, const QString& version)
{
    const QString file = XPathMappingFile(QStringLiteral("eu"), version);
    // An empty name means no mapping file for this version; the null result makes ReadEURegional
    // skip the envelope.
    if (file.isEmpty())
        return nullptr;
    return MapRecordXPath<TEU30Envelope>(E, file);
}

std::unique_ptr<TEu20Envelope> ReadEU20Envelope(TDmParse&, const TXmlNode& C, const QString& version)
{
    auto env = std::make_unique<TEu20Envelope>();
    if (C.HasAttribute(QStringLiteral("country"))) {
        env->Country = C.Attribute(QStringLiteral("country"));
        // Only versions 1.4 and 2.0 drop the "common" envelope, in any letter case. In other
        // versions it becomes a record like the rest, and an envelope without a country attribute
        // is read too.
        if ((version == QLatin1String("1.4") || version == QLatin1String("2.0"))
            && env->Country.toLower() == QLatin1String("common"))
            return nullptr;
    }
    // Takes the text of each child element whatever its name, and not the parent's own text: an
    // application element with two children adds two numbers.
    auto texts = [](const TXmlNode& parent, QStringList& list) {
        for (const TXmlNode& n : parent.ChildElements())
            list.append(n.Text());
    };
    // Names are matched with case and unknown elements are passed over. When an element repeats,
    // the list fields grow while the single fields keep the last value.
    for (const TXmlNode& X : C.ChildElements()) {
        const QString name = X.NodeName();
        if (name == QLatin1String("application")) {
            texts(X, env->ApplicationNumbers);
        } else if (name == QLatin1String("sequence")) {
            env->SeqNumber = X.Text();
        } else if (name == QLatin1String("applicant")) {
            env->Applicant = X.Text();
        } else if (name == QLatin1String("related-sequence")) {
            env->RelatedSeqNumbers.append(X.Text());
        } else if (name == QLatin1String("submission")) {
            if (X.HasAttribute(QStringLiteral("type")))
                env->SubmissionType = X.Attribute(QStringLiteral("type"));
            if (X.HasAttribute(QStringLiteral("mode")))
                env->SubmissionMode = X.Attribute(QStringLiteral("mode"));
            for (const TXmlNode& N : X.ChildElements()) {
                if (N.NodeName() == QLatin1String("number"))
                    env->SubmissionNumber = N.Text();
                else if (N.NodeName() == QLatin1String("tracking"))
                    texts(N, env->TrackingNumbers);
            }
        } else if (name == QLatin1String("inn")) {
            env->Inns.append(X.Text());
        } else if (name == QLatin1String("procedure")) {
            if (X.HasAttribute(QStringLiteral("type")))
                env->ProcedureType = X.Attribute(QStringLiteral("type"));
        } else if (name == QLatin1String("agency-name")) {
            env->AgencyNames.append(X.Text());
        } else if (name == QLatin1String("agency")) {
            if (X.HasAttribute(QStringLiteral("code")))
                env->AgencyCode = X.Attribute(QStringLiteral("code"));
        } else if (name == QLatin1String("atc")) {
            env->Atcs.append(X.Text());
        } else if (name == QLatin1String("invented-name")) {
            env->InventedNames.append(X.Text());
        } else if (name == QLatin1String("submission-description")) {
            env->SubmissionDesc = X.Text();
        }
    }
    return env;
}

std::unique_ptr<TEuEnvelope> ReadEUEnvelopeByVersion(TDmParse& P, const TXmlNode& E, const QString& version)
{
    // This compares strings by code unit, not numbers. "1.4" and "2.0" sort before "3.0", and so
    // does an empty version, which therefore goes to the element reader. "3.0.1" sorts after it,
    // and a later version such as "3.1" fits neither test and gives null.
    if (version.compare(QLatin1String("3.0")) < 0)
        return ReadEU20Envelope(P, E, version);
    if (IsEU30Version(version))
        return ReadEU30EnvelopeXPath(P, E, version);
    return nullptr;
}

namespace {

QString EnvelopeType(const TEuEnvelope* env)
{
    if (const auto* e20 = dynamic_cast<const TEu20Envelope*>(env))
        return e20->SubmissionType;
    // In the 3.0.x record the type sits in a nested Submission that may be absent; the type is
    // then empty.
    if (const auto* e30 = dynamic_cast<const TEU30Envelope*>(env))
        return e30->Submission ? e30->Submission->SubType : QString();
    return QString();
}

} // namespace

void ReadEURegional(TDmParse& P, const TXmlNode& E, TSubmissionInfo* S)
{
    if (!S)
        return;
    // Written on each read, so a container with another name sets the flag back to false.
    if (P.BackboneInfoManager)
        P.BackboneInfoManager->isCroatia = E.NodeName() == QLatin1String("hr-envelope");
    // The region lists refer to the records EnvelopeList owns: drop them together.
    S->EuEnvelopeList.clear();
    S->EnvelopeList.Clear();
    S->SubmissionType.clear();

    QStringList types;
    for (const TXmlNode& C : E.ChildElements()) {
        if (C.NodeName().toLower() != QLatin1String("envelope"))
            continue;
        std::unique_ptr<TEuEnvelope> env;
        // A true return settles the envelope, even with a null record, which is then skipped
        // below. Only a false return leads to reading the element here.
        if (!P.TakeEnvelopeAhead(C, S->M1DTDVersion, env))
            env = ReadEUEnvelopeByVersion(P, C, S->M1DTDVersion);
        if (!env)
            continue;
        // The type has to be taken before the move, because env is null afterwards.
        const QString type = EnvelopeType(env.get());
        TEnvelopeRecord* kept = S->EnvelopeList.Add(std::move(env));
        S->EuEnvelopeList.append(kept);
        // An empty type is never already listed: it adds an empty item.
        if (type.isEmpty() || !types.contains(type, Qt::CaseInsensitive))
            types << type;
    }
    if (const auto* first = dynamic_cast<const TEuEnvelope*>(S->EnvelopeList.First())) {
        if (const auto* e20 = dynamic_cast<const TEu20Envelope*>(first)) {
            // Without application numbers the submission keeps its earlier ApplicationNumber,
            // whereas SequenceNumber is overwritten even by an empty text.
            if (!e20->ApplicationNumbers.isEmpty())
                S->ApplicationNumber = e20->ApplicationNumbers.first();
            S->SequenceNumber = e20->SeqNumber;
        } else if (const auto* e30 = dynamic_cast<const TEU30Envelope*>(first)) {
            if (!e30->ApplicationNumbers.isEmpty())
                S->ApplicationNumber = e30->ApplicationNumbers.first();
            S->SequenceNumber = e30->SeqNumber;
        }
    }
    // The first spelling of a type is kept: "a", "A", "b" give "a, b". Empty types keep their
    // places, so "", "", "b" give ", , b".
    S->SubmissionType = types.join(QStringLiteral(", "));
}

std::vector<TEnvelopeAhead> ReadEUEnvelopesAhead(TDmParse& P, const TXmlNode& regionalRoot)
{
    std::vector<TEnvelopeAhead> read;
    if (regionalRoot.IsNull() || TDmParse::RegionOfRootName(regionalRoot.NodeName()) != QLatin1String("eu"))
        return read;
    // The module-1 version as the sequence's reader takes it.
    const QString version = regionalRoot.HasAttribute(QStringLiteral("dtd-version"))
                                ? regionalRoot.Attribute(QStringLiteral("dtd-version"))
                                : regionalRoot.Attribute(QStringLiteral("schema-version"));
    // Only the mapped versions are read ahead; for others the result is empty and ReadEURegional
    // reads the elements itself.
    if (!IsEU30Version(version))
        return read;
    // The first child element is taken as the envelope container; its later siblings are not
    // looked at.
    const TXmlNode E = regionalRoot.FirstChildElement();
    if (E.IsNull())
        return read;
    for (const TXmlNode& C : E.ChildElements()) {
        if (C.NodeName().toLower() != QLatin1String("envelope"))
            continue;
        TEnvelopeAhead ahead;
        // Element and version stand beside the record because ReadEURegional passes that same pair
        // to TakeEnvelopeAhead.
        ahead.Element = C.Raw();
        ahead.Version = version;
        // The entry is added even when the mapping gives a null record.
        ahead.Record = ReadEU30EnvelopeXPath(P, C, version);
        read.push_back(std::move(ahead));
    }
    return read;
}
