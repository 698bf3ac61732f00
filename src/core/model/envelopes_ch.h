/*
 * Models the Swiss header as a tree of three record levels: the envelope owns a list of galenic
 * forms, and each form owns one galenic name record. Generic code starts at the envelope's table,
 * goes through the Count and Item accessors to a form, and from there through Nested to the name.
 */
#pragma once

// The Swiss envelope and its galenic forms.

#include "core/base/objectlist.h"
#include "core/model/envelopes.h"

#include <QString>
#include <QStringList>

#include <memory>

class TGalenicName : public TEnvelopeRecord
{
public:
    QString Language;
    QString Name;

    const TRecordFields& Fields() const override
    {
        static const TRecordFields f{"TGalenicName",
                                     {Field<&TGalenicName::Language>("Language"),
                                      Field<&TGalenicName::Name>("Name")}};
        return f;
    }
};

// List entry of TCHEnvelope::GalenicForms. It is defined after TGalenicName, since make_unique
// below needs that type to be complete.
class TGalenicForm : public TEnvelopeRecord
{
public:
    QString Name;
    QString SwissmedicNumber;
    // Separate from GalenicName below: this is a list of plain texts, the other a record with a
    // language. Nothing here keeps the two in agreement, and Find tells them apart because it
    // matches whole names.
    QStringList GalenicNames;
    // Present from construction on, but null once Release has been called on the field.
    std::unique_ptr<TGalenicName> GalenicName = std::make_unique<TGalenicName>();

    const TRecordFields& Fields() const override
    {
        static const TRecordFields f{"TGalenicForm",
                                     {Field<&TGalenicForm::Name>("Name"),
                                      Field<&TGalenicForm::SwissmedicNumber>("SwissmedicNumber"),
                                      Field<&TGalenicForm::GalenicNames>("GalenicNames"),
                                      Field<&TGalenicForm::GalenicName>("GalenicName")}};
        return f;
    }
};

class TCHEnvelope : public TEnvelopeRecord
{
public:
    QString Country;
    QStringList ApplicationNumbers;
    QString SubmissionDesc;
    QStringList InventedNames;
    QString DmfNumber;
    QString PmfNumber;
    QStringList Inns;
    QString Applicant;
    QString DmfHolder;
    QString PmfHolder;
    QString Agency;
    // A list here, whereas the EU, GC and Taiwanese envelopes hold one text under this name.
    // Generic code must therefore look at Kind before it takes an accessor, as Text is null for
    // this field.
    QStringList SubmissionType; // the types of the envelope's applications
    QString Paragraph13Ltp;
    QString Paragraph13Tpa;
    QString Article13Tpa;
    QString ECTDSequence;
    QStringList RelatedECTDSequences;
    // Owns its forms. The Item accessor returns a borrowed pointer that the caller must not
    // delete.
    TObjectList<TGalenicForm> GalenicForms;

    const TRecordFields& Fields() const override
    {
        // Eighteen entries: twelve Text, five TextList and one RecordList, the last of which leads
        // down to the forms.
        static const TRecordFields f{"TCHEnvelope",
                                     {Field<&TCHEnvelope::Country>("Country"),
                                      Field<&TCHEnvelope::ApplicationNumbers>("ApplicationNumbers"),
                                      Field<&TCHEnvelope::SubmissionDesc>("SubmissionDesc"),
                                      Field<&TCHEnvelope::InventedNames>("InventedNames"),
                                      Field<&TCHEnvelope::DmfNumber>("DmfNumber"),
                                      Field<&TCHEnvelope::PmfNumber>("PmfNumber"),
                                      Field<&TCHEnvelope::Inns>("Inns"),
                                      Field<&TCHEnvelope::Applicant>("Applicant"),
                                      Field<&TCHEnvelope::DmfHolder>("DmfHolder"),
                                      Field<&TCHEnvelope::PmfHolder>("PmfHolder"),
                                      Field<&TCHEnvelope::Agency>("Agency"),
                                      Field<&TCHEnvelope::SubmissionType>("SubmissionType"),
                                      Field<&TCHEnvelope::Paragraph13Ltp>("Paragraph13Ltp"),
                                      Field<&TCHEnvelope::Paragraph13Tpa>("Paragraph13Tpa"),
                                      Field<&TCHEnvelope::Article13Tpa>("Article13Tpa"),
                                      Field<&TCHEnvelope::ECTDSequence>("ECTDSequence"),
                                      Field<&TCHEnvelope::RelatedECTDSequences>("RelatedECTDSequences"),
                                      Field<&TCHEnvelope::GalenicForms>("GalenicForms")}};
        return f;
    }
};
