/*
 * Gives the values of three regional headers a typed home and, beside them, descriptor tables
 * through which generic code can reach the members. A caller that holds just a TEnvelopeRecord
 * calls Fields(), walks the descriptors and picks the accessor that matches each Kind. A nested
 * record or a record list leads on to further records with tables of their own, so a walk can
 * descend. Members and tables are kept in step by hand: a member without a Field entry compiles
 * but stays out of reach of that generic code.
 */
#pragma once

// The Taiwanese, Korean and Chinese envelope records.

#include "core/base/objectlist.h"
#include "core/model/envelopes.h"

#include <QString>
#include <QStringList>

#include <memory>

// ---------------------------------------------------------------- tw

class TTwApplicant : public TEnvelopeRecord
{
public:
    QString Name;
    QString CorporateCertificationAuthority;
    // Being QStringList members, this and EmailAddress get the kind TextList. EmailAddress holds a
    // list despite its singular name, so its Text accessor is null and TextList must be used.
    QStringList PhoneNumbers;
    QStringList EmailAddress;

    const TRecordFields& Fields() const override
    {
        // Built on the first call and kept until the program ends. The descriptor pointers that
        // Find and AllFields return point into this table, so they stay valid after the record
        // itself is gone.
        static const TRecordFields f{"TTwApplicant",
                                     {Field<&TTwApplicant::Name>("Name"),
                                      Field<&TTwApplicant::CorporateCertificationAuthority>("CorporateCertificationAuthority"),
                                      Field<&TTwApplicant::PhoneNumbers>("PhoneNumbers"),
                                      Field<&TTwApplicant::EmailAddress>("EmailAddress")}};
        return f;
    }
};

// Entry type of TTWEnvelope::InventedNames. It derives from TEnvelopeRecord because the list's
// Item accessor hands entries out as TEnvelopeRecord*, and it is defined ahead of the envelope,
// which needs the complete type.
class TTwInventedName : public TEnvelopeRecord
{
public:
    QString Name;
    QStringList DrugPermitLicenses;
    QString PreAssignedApplicationNumber;
    QStringList Codes;

    const TRecordFields& Fields() const override
    {
        static const TRecordFields f{"TTwInventedName",
                                     {Field<&TTwInventedName::Name>("Name"),
                                      Field<&TTwInventedName::DrugPermitLicenses>("DrugPermitLicenses"),
                                      Field<&TTwInventedName::PreAssignedApplicationNumber>("PreAssignedApplicationNumber"),
                                      Field<&TTwInventedName::Codes>("Codes")}};
        return f;
    }
};

class TTWEnvelope : public TEnvelopeRecord
{
public:
    QString Identifier;
    QString SubmissionObjective;
    // The tiers are five separate text fields, not one list. In the table they stand third to
    // seventh, in ascending order.
    QString SubmissionTypeTier1;
    QString SubmissionTypeTier2;
    QString SubmissionTypeTier3;
    QString SubmissionTypeTier4;
    QString SubmissionTypeTier5;
    QString SubmissionType;
    QString SubmissionUnitType;
    // Made with the envelope, so Nested yields an object before anything has been read. Release
    // resets the pointer and Nested then returns null, so code that reads Applicant has to allow
    // for its absence.
    std::unique_ptr<TTwApplicant> Applicant = std::make_unique<TTwApplicant>();
    QString ProcedureType;
    // Append accepts an entry only if dynamic_cast finds a TTwInventedName. Given a TTwApplicant
    // it returns false and leaves the object with the caller.
    TObjectList<TTwInventedName> InventedNames;
    QStringList Inns;
    // Nothing in this class ties it to Inns: after a change to Inns it keeps its former text until
    // it is set again.
    QString InnsStr; // Inns without repeats, joined; set by the reader
    QStringList RelatedSeqNumbers;
    QString SeqNumber;
    QString SubmissionDesc;

    const TRecordFields& Fields() const override
    {
        // AllFields returns these seventeen entries in the order given here. Inns and InnsStr are
        // both listed, so a walk meets the same names twice, first as a list and then as one text.
        static const TRecordFields f{"TTWEnvelope",
                                     {Field<&TTWEnvelope::Identifier>("Identifier"),
                                      Field<&TTWEnvelope::SubmissionObjective>("SubmissionObjective"),
                                      Field<&TTWEnvelope::SubmissionTypeTier1>("SubmissionTypeTier1"),
                                      Field<&TTWEnvelope::SubmissionTypeTier2>("SubmissionTypeTier2"),
                                      Field<&TTWEnvelope::SubmissionTypeTier3>("SubmissionTypeTier3"),
                                      Field<&TTWEnvelope::SubmissionTypeTier4>("SubmissionTypeTier4"),
                                      Field<&TTWEnvelope::SubmissionTypeTier5>("SubmissionTypeTier5"),
                                      Field<&TTWEnvelope::SubmissionType>("SubmissionType"),
                                      Field<&TTWEnvelope::SubmissionUnitType>("SubmissionUnitType"),
                                      Field<&TTWEnvelope::Applicant>("Applicant"),
                                      Field<&TTWEnvelope::ProcedureType>("ProcedureType"),
                                      Field<&TTWEnvelope::InventedNames>("InventedNames"),
                                      Field<&TTWEnvelope::Inns>("Inns"),
                                      Field<&TTWEnvelope::InnsStr>("InnsStr"),
                                      Field<&TTWEnvelope::RelatedSeqNumbers>("RelatedSeqNumbers"),
                                      Field<&TTWEnvelope::SeqNumber>("SeqNumber"),
                                      Field<&TTWEnvelope::SubmissionDesc>("SubmissionDesc")}};
        return f;
    }
};

// ---------------------------------------------------------------- kr

class TKRAdmin : public TEnvelopeRecord
{
public:
    QString DtdVersion;
    QString Lang;
    QString CompanyName;
    // Plain text: the record neither parses the date nor checks its format.
    QString SubmissionDate;
    QString ProdType;
    QString ProdName;
    QString SequenceNumber;

    const TRecordFields& Fields() const override
    {
        // Leaving out the third initializer keeps Base null, so AllFields ends after these seven
        // own fields.
        static const TRecordFields f{"TKRAdmin",
                                     {Field<&TKRAdmin::DtdVersion>("DtdVersion"),
                                      Field<&TKRAdmin::Lang>("Lang"),
                                      Field<&TKRAdmin::CompanyName>("CompanyName"),
                                      Field<&TKRAdmin::SubmissionDate>("SubmissionDate"),
                                      Field<&TKRAdmin::ProdType>("ProdType"),
                                      Field<&TKRAdmin::ProdName>("ProdName"),
                                      Field<&TKRAdmin::SequenceNumber>("SequenceNumber")}};
        return f;
    }
};

// ---------------------------------------------------------------- cn

class TSequenceContact : public TEnvelopeRecord
{
public:
    // The lower-case names are repeated exactly in the table. Find compares with strcmp, so "name"
    // is found here while "Name" gives null.
    QString name;
    QString phone;
    QString email;

    const TRecordFields& Fields() const override
    {
        static const TRecordFields f{"TSequenceContact",
                                     {Field<&TSequenceContact::name>("name"),
                                      Field<&TSequenceContact::phone>("phone"),
                                      Field<&TSequenceContact::email>("email")}};
        return f;
    }
};

class TCNEnvelope : public TEnvelopeRecord
{
public:
    QString ApplicationID;
    QString ApplicationType;
    QString ProductType;
    QString ProductNumber;
    // One text, unlike TTWEnvelope::RelatedSeqNumbers, which is a list. Changing the type would
    // also change the field's Kind, and with it the accessor that callers must use.
    QString RelatedSequence;
    QString RegulatoryActivityType;
    QString SequenceNumber;
    QString SequenceType;
    QString SequenceDescription;
    // Owned by the envelope; the unique_ptr also means that a TCNEnvelope cannot be copied.
    std::unique_ptr<TSequenceContact> SequenceContact = std::make_unique<TSequenceContact>();

    const TRecordFields& Fields() const override
    {
        // Nine Text fields and one Record. SequenceContact contributes a single entry, and its
        // name, phone and email are reached by calling Fields() on the nested object.
        static const TRecordFields f{"TCNEnvelope",
                                     {Field<&TCNEnvelope::ApplicationID>("ApplicationID"),
                                      Field<&TCNEnvelope::ApplicationType>("ApplicationType"),
                                      Field<&TCNEnvelope::ProductType>("ProductType"),
                                      Field<&TCNEnvelope::ProductNumber>("ProductNumber"),
                                      Field<&TCNEnvelope::RelatedSequence>("RelatedSequence"),
                                      Field<&TCNEnvelope::RegulatoryActivityType>("RegulatoryActivityType"),
                                      Field<&TCNEnvelope::SequenceNumber>("SequenceNumber"),
                                      Field<&TCNEnvelope::SequenceType>("SequenceType"),
                                      Field<&TCNEnvelope::SequenceDescription>("SequenceDescription"),
                                      Field<&TCNEnvelope::SequenceContact>("SequenceContact")}};
        return f;
    }
};
