// The parser's regional hooks: the envelope reader of a region, its fix-ups,
// and the EU country envelopes of the section reader.

#include "parsing/dmparse.h"

#include "core/model/envelopes_eu.h"
#include "parsing/regionalreaders.h"

#include <memory>

// Routes region-dependent envelope work through the RegionalReaders table and adds EU envelopes
// for countries that sections name. Reading an envelope and adjusting a sequence both look up the
// region and call its hook if it has one; an unknown region or a null sequence does nothing. An
// envelope prepared ahead is handed over once, matched by element and version.
void TDmParse::ReadRegionalEnvelope(const QString& region, const TXmlNode& firstChild, const TXmlNode& regionalRoot,
                                    TSubmissionInfo* S)
{
    if (!S)
        return;
    const auto it = RegionalReaders().constFind(region);
    if (it != RegionalReaders().constEnd() && it->Read)
        it->Read(*this, firstChild, regionalRoot, S);
}

bool TDmParse::TakeEnvelopeAhead(const TXmlNode& element, const QString& version, std::unique_ptr<TEuEnvelope>& out)
{
    if (!m_envelopesAhead || element.IsNull())
        return false;
    for (TEnvelopeAhead& ahead : *m_envelopesAhead) {
        if (!ahead.Element || ahead.Element != element.Raw() || ahead.Version != version)
            continue;
        ahead.Element = nullptr; // taken
        // An entry without a record is still an answer: true with an empty out. False means that
        // no usable entry was found and out is untouched.
        if (!ahead.Record) {
            out.reset();
            return true;
        }
        auto* eu = dynamic_cast<TEuEnvelope*>(ahead.Record.get());
        if (!eu)
            return false;
        // Released after the cast has succeeded, so the envelope has one owner throughout: the
        // entry up to here, then out.
        ahead.Record.release();
        out.reset(eu);
        return true;
    }
    return false;
}

void TDmParse::RegionalSequenceFixups(TSubmissionInfo* S, bool afterReader)
{
    if (!S)
        return;
    const auto it = RegionalReaders().constFind(S->Region);
    if (it != RegionalReaders().constEnd() && it->Fixup)
        it->Fixup(*this, S, afterReader);
}

void TDmParse::AddEUCountryEnvelope(TSubmissionInfo* S, const QString& country)
{
    if (!S)
        return;
    const QString& V = S->M1DTDVersion;
    // Compared as text: "2.0" gives true, and so does an empty version, which therefore gets a
    // TEu20Envelope.
    const bool before30 = V.compare(QLatin1String("3.0")) < 0;
    if (!before30 && !IsEU30Version(V))
        return;
    for (const TEnvelopeRecord* E : S->EuEnvelopeList) {
        if (const auto* e20 = dynamic_cast<const TEu20Envelope*>(E); e20 && e20->Country == country)
            return;
        if (const auto* e30 = dynamic_cast<const TEU30Envelope*>(E); e30 && e30->Country == country)
            return;
    }
    TEuEnvelope* added = nullptr;
    if (before30) {
        auto env = std::make_unique<TEu20Envelope>();
        env->Country = country;
        env->SeqNumber = S->SequenceNumber;
        env->SubmissionDesc = S->SequenceDescription;
        env->Applicant = S->Applicant;
        env->SubmissionType = S->SubmissionType;
        added = static_cast<TEuEnvelope*>(S->EnvelopeList.Add(std::move(env)));
    } else {
        auto env = std::make_unique<TEU30Envelope>();
        env->Country = country;
        env->SeqNumber = S->SequenceNumber;
        env->SubmissionDesc = S->SequenceDescription;
        env->Applicant = S->Applicant;
        env->Submission = std::make_unique<TEU30Submission>();
        env->Submission->SubType = S->SubmissionType;
        added = static_cast<TEuEnvelope*>(S->EnvelopeList.Add(std::move(env)));
    }
    // EnvelopeList owns the envelope; EuEnvelopeList gets the same pointer, which lets the
    // duplicate test above find it on the next call.
    added->FromSectionCountry = true;
    S->EuEnvelopeList.append(added);
}
