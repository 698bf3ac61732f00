/*
 * Carries the header data of six regions in records whose tables let generic code fill and walk
 * them without knowing the class. Regions with several layouts have a common base and one class
 * per layout. The Australian coded values and the Thai envelopes link their tables to the base's,
 * so a walk continues into the shared fields. The GC, South African and Jordanian bases have empty
 * tables that the derived ones do not link to, so each of those envelopes lists its fields in
 * full. A new field needs a member and a Field entry in the same class.
 */
#pragma once

// The GC, South African, Australian, Thai, Jordanian and EAEU envelope
// records. Constructors make every nested record; lists own their entries.

#include "core/base/objectlist.h"
#include "core/model/envelopes.h"

#include <QString>
#include <QStringList>

#include <memory>

// ---------------------------------------------------------------- gc

// Common base of the GC envelopes.
class TGCEnvelope : public TEnvelopeRecord
{
public:
    const TRecordFields& Fields() const override
    {
        // The derived envelopes override Fields() and leave their Base null, so walking one of
        // them does not pass through this table. An entry added here would not appear among their
        // fields unless their tables also named this one as Base.
        static const TRecordFields f{"TGCEnvelope", {}};
        return f;
    }
};

// DTD 1.0, "XPATH_GC.ini".
class TGC10Envelope : public TGCEnvelope
{
public:
    // Members shared in name with TGC15Envelope are declared again in each class. They are
    // therefore separate members, and code holding a TGCEnvelope pointer reaches them through
    // Fields() or a cast, not directly.
    QString Country;
    QStringList ApplicationNumbers;
    QString Applicant;
    QString AgencyCode;
    QString SubmissionType;
    QString ProcedureType;
    QStringList InventedNames;
    QString SequenceNumber;
    QString SubmissionDesc;
    QStringList Atcs;
    QStringList Inns;
    QStringList RelatedSequences;
    // One text here, while the EU 2.0 and Jordanian envelopes keep a list called TrackingNumbers;
    // neither name finds the other's field.
    QString TrackingNumber;

    const TRecordFields& Fields() const override
    {
        // Thirteen entries. The accessors cast the record to TGC10Envelope with static_cast and no
        // check, so they must be used only on objects of this class, never on a TGC15Envelope with
        // a like-named field.
        static const TRecordFields f{"TGC10Envelope",
                                     {Field<&TGC10Envelope::Country>("Country"),
                                      Field<&TGC10Envelope::ApplicationNumbers>("ApplicationNumbers"),
                                      Field<&TGC10Envelope::Applicant>("Applicant"),
                                      Field<&TGC10Envelope::AgencyCode>("AgencyCode"),
                                      Field<&TGC10Envelope::SubmissionType>("SubmissionType"),
                                      Field<&TGC10Envelope::ProcedureType>("ProcedureType"),
                                      Field<&TGC10Envelope::InventedNames>("InventedNames"),
                                      Field<&TGC10Envelope::SequenceNumber>("SequenceNumber"),
                                      Field<&TGC10Envelope::SubmissionDesc>("SubmissionDesc"),
                                      Field<&TGC10Envelope::Atcs>("Atcs"),
                                      Field<&TGC10Envelope::Inns>("Inns"),
                                      Field<&TGC10Envelope::RelatedSequences>("RelatedSequences"),
                                      Field<&TGC10Envelope::TrackingNumber>("TrackingNumber")}};
        return f;
    }
};

// DTD 1.1, "XPATH_GC_1.1.ini".
class TGC15Envelope : public TGCEnvelope
{
public:
    QString Country;
    QStringList ApplicationNumbers;
    QString Applicant;
    QString AgencyCode;
    QString SubmissionType;
    // The one member that TGC10Envelope does not have. Find gives null for this name on a 1.0
    // envelope, so shared code must test the result.
    QString SubmissionUnitType;
    QString ProcedureType;
    QStringList InventedNames;
    QString SequenceNumber;
    QString SubmissionDesc;
    QStringList Atcs;
    QStringList Inns;
    QStringList RelatedSequences;
    QString TrackingNumber;

    const TRecordFields& Fields() const override
    {
        // Fourteen entries. SubmissionUnitType takes the sixth place, which moves ProcedureType
        // from sixth in the 1.0 table to seventh here; fields should be matched by name, not by
        // index, across the two.
        static const TRecordFields f{"TGC15Envelope",
                                     {Field<&TGC15Envelope::Country>("Country"),
                                      Field<&TGC15Envelope::ApplicationNumbers>("ApplicationNumbers"),
                                      Field<&TGC15Envelope::Applicant>("Applicant"),
                                      Field<&TGC15Envelope::AgencyCode>("AgencyCode"),
                                      Field<&TGC15Envelope::SubmissionType>("SubmissionType"),
                                      Field<&TGC15Envelope::SubmissionUnitType>("SubmissionUnitType"),
                                      Field<&TGC15Envelope::ProcedureType>("ProcedureType"),
                                      Field<&TGC15Envelope::InventedNames>("InventedNames"),
                                      Field<&TGC15Envelope::SequenceNumber>("SequenceNumber"),
                                      Field<&TGC15Envelope::SubmissionDesc>("SubmissionDesc"),
                                      Field<&TGC15Envelope::Atcs>("Atcs"),
                                      Field<&TGC15Envelope::Inns>("Inns"),
                                      Field<&TGC15Envelope::RelatedSequences>("RelatedSequences"),
                                      Field<&TGC15Envelope::TrackingNumber>("TrackingNumber")}};
        return f;
    }
};

// ---------------------------------------------------------------- za

class TEfficacy : public TEnvelopeRecord
{
public:
    // Both members are single texts; several descriptions are held as several TEfficacy entries in
    // the owning submission.
    QString Desc;
    QString DataType;

    const TRecordFields& Fields() const override
    {
        static const TRecordFields f{"TEfficacy",
                                     {Field<&TEfficacy::Desc>("Desc"),
                                      Field<&TEfficacy::DataType>("DataType")}};
        return f;
    }
};

// Used by both South African layouts: TZA10Envelope owns exactly one as a nested record,
// TZA21Envelope a list of them. A change here affects both.
class TZASubmission : public TEnvelopeRecord
{
public:
    QString SubmissionType;
    // Owned by the submission, so the entries are destroyed with it. From a 2.1 envelope they are
    // two lists down: ZASubmissions, then Efficacies.
    TObjectList<TEfficacy> Efficacies;

    const TRecordFields& Fields() const override
    {
        static const TRecordFields f{"TZASubmission",
                                     {Field<&TZASubmission::SubmissionType>("SubmissionType"),
                                      Field<&TZASubmission::Efficacies>("Efficacies")}};
        return f;
    }
};

// List entry for the 1.0 layout. Both names are plural but both members are single QString values,
// so their kind is Text and nothing here splits them.
class TMultipleApplication : public TEnvelopeRecord
{
public:
    QString ProprietaryNames;
    QString DateOfApplications;

    const TRecordFields& Fields() const override
    {
        static const TRecordFields f{"TMultipleApplication",
                                     {Field<&TMultipleApplication::ProprietaryNames>("ProprietaryNames"),
                                      Field<&TMultipleApplication::DateOfApplications>("DateOfApplications")}};
        return f;
    }
};

// List entry for the 2.1 layout, with application numbers where the 1.0 entry has dates. It does
// not derive from TMultipleApplication, so neither class is accepted by the other's list.
class TZA21MultipleApplication : public TEnvelopeRecord
{
public:
    QString ProprietaryNames;
    // One text, although TZA21Envelope has a member of the same name that is a list. The kind
    // depends on which record's table the name is looked up in.
    QString ApplicationNumbers;

    const TRecordFields& Fields() const override
    {
        static const TRecordFields f{"TZA21MultipleApplication",
                                     {Field<&TZA21MultipleApplication::ProprietaryNames>("ProprietaryNames"),
                                      Field<&TZA21MultipleApplication::ApplicationNumbers>("ApplicationNumbers")}};
        return f;
    }
};

// Common base of the South African envelopes.
class TZAEnvelope : public TEnvelopeRecord
{
public:
    const TRecordFields& Fields() const override
    {
        // Empty, and the tables of the two derived envelopes do not refer to it. It supplies the
        // class name for a plain TZAEnvelope.
        static const TRecordFields f{"TZAEnvelope", {}};
        return f;
    }
};

// DTD 1.0, "XPATH_ZA.ini".
class TZA10Envelope : public TZAEnvelope
{
public:
    QStringList ApplicationNumbers;
    QString Applicant;
    QStringList ProprietaryNames;
    QStringList DosageForms;
    QStringList Inns;
    QString SequenceNumber;
    // Exists as soon as the envelope does, so a submission type can be written without making the
    // record first. After Release it is null and has to be made again before use.
    std::unique_ptr<TZASubmission> ZASubmission = std::make_unique<TZASubmission>();
    QStringList RelatedSequences;
    // Takes TMultipleApplication entries, the kind with dates. The 2.1 envelope uses the same
    // field name for a different entry class, so code that creates entries must choose the class
    // by envelope.
    TObjectList<TMultipleApplication> MultipleApplications;

    const TRecordFields& Fields() const override
    {
        // Nine entries. ZASubmission has the kind Record, so it is read through Nested, and Count
        // and Item are null for it.
        static const TRecordFields f{"TZA10Envelope",
                                     {Field<&TZA10Envelope::ApplicationNumbers>("ApplicationNumbers"),
                                      Field<&TZA10Envelope::Applicant>("Applicant"),
                                      Field<&TZA10Envelope::ProprietaryNames>("ProprietaryNames"),
                                      Field<&TZA10Envelope::DosageForms>("DosageForms"),
                                      Field<&TZA10Envelope::Inns>("Inns"),
                                      Field<&TZA10Envelope::SequenceNumber>("SequenceNumber"),
                                      Field<&TZA10Envelope::ZASubmission>("ZASubmission"),
                                      Field<&TZA10Envelope::RelatedSequences>("RelatedSequences"),
                                      Field<&TZA10Envelope::MultipleApplications>("MultipleApplications")}};
        return f;
    }
};

// DTD 2.1, "XPATH_ZA_2.1.ini".
class TZA21Envelope : public TZAEnvelope
{
public:
    QStringList ApplicationNumbers;
    QString Applicant;
    QStringList ProprietaryNames;
    QStringList DosageForms;
    QStringList Inns;
    QString SequenceNumber;
    // The plural name goes with a different kind: a RecordList, read with Count and Item. The
    // constructor adds no submission, unlike the 1.0 envelope, which makes its single one at once.
    TObjectList<TZASubmission> ZASubmissions;
    QStringList RelatedSequences;
    TObjectList<TZA21MultipleApplication> MultipleApplications;

    const TRecordFields& Fields() const override
    {
        // Also nine entries and in the same order as the 1.0 table, but the seventh is
        // ZASubmissions here, so looking up "ZASubmission" gives null.
        static const TRecordFields f{"TZA21Envelope",
                                     {Field<&TZA21Envelope::ApplicationNumbers>("ApplicationNumbers"),
                                      Field<&TZA21Envelope::Applicant>("Applicant"),
                                      Field<&TZA21Envelope::ProprietaryNames>("ProprietaryNames"),
                                      Field<&TZA21Envelope::DosageForms>("DosageForms"),
                                      Field<&TZA21Envelope::Inns>("Inns"),
                                      Field<&TZA21Envelope::SequenceNumber>("SequenceNumber"),
                                      Field<&TZA21Envelope::ZASubmissions>("ZASubmissions"),
                                      Field<&TZA21Envelope::RelatedSequences>("RelatedSequences"),
                                      Field<&TZA21Envelope::MultipleApplications>("MultipleApplications")}};
        return f;
    }
};

// ---------------------------------------------------------------- au

class TAU30Data : public TEnvelopeRecord
{
public:
    // Text that qualifies DataValue. The record stores the two side by side and does not interpret
    // either.
    QString UseAttribute;
    QString DataValue;

    const TRecordFields& Fields() const override
    {
        static const TRecordFields f{"TAU30Data",
                                     {Field<&TAU30Data::UseAttribute>("UseAttribute"),
                                      Field<&TAU30Data::DataValue>("DataValue")}};
        return f;
    }
};

// A coded value with its code version and further data; each concrete
// class has its own section in the mapping file.
class TAU30CodedValue : public TEnvelopeRecord
{
public:
    QString CodeVersion;
    QString Code;
    // Owned further data of the value. It makes each coded value a small tree: walking it means
    // going through Datas with Count and Item and calling Fields() on the entries.
    TObjectList<TAU30Data> Datas;

    static const TRecordFields& BaseFields()
    {
        // Shared by the three derived classes. The accessors cast to TAU30CodedValue, the class
        // that declares the members, which is why the same descriptors work on objects of the
        // derived classes.
        static const TRecordFields f{"TAU30CodedValue",
                                     {Field<&TAU30CodedValue::CodeVersion>("CodeVersion"),
                                      Field<&TAU30CodedValue::Code>("Code"),
                                      Field<&TAU30CodedValue::Datas>("Datas")}};
        return f;
    }
    const TRecordFields& Fields() const override { return BaseFields(); }
};

// Adds no members; it exists to give the value a class name of its own. Without the override,
// Fields() would report "TAU30CodedValue" and the three roles could not be told apart by name.
class TAU30SequenceType : public TAU30CodedValue
{
public:
    const TRecordFields& Fields() const override
    {
        // The own list is empty and Base points to the shared table, so AllFields returns
        // CodeVersion, Code and Datas, while ClassName stays that of this class.
        static const TRecordFields f{"TAU30SequenceType", {}, &TAU30CodedValue::BaseFields()};
        return f;
    }
};

class TAU30RegActivityLead : public TAU30CodedValue
{
public:
    const TRecordFields& Fields() const override
    {
        // Calling BaseFields() while this table is being built completes the shared table first.
        // As function-local statics are destroyed in reverse order of completion, the pointer
        // stays good for as long as this table exists.
        static const TRecordFields f{"TAU30RegActivityLead", {}, &TAU30CodedValue::BaseFields()};
        return f;
    }
};

class TAU30SequenceDescription : public TAU30CodedValue
{
public:
    const TRecordFields& Fields() const override
    {
        // The empty braces cannot be dropped: they fill Own, and the address after them then lands
        // in Base.
        static const TRecordFields f{"TAU30SequenceDescription", {}, &TAU30CodedValue::BaseFields()};
        return f;
    }
};

// "XPATH_AU_" + version + ".ini".
class TAU30Envelope : public TEnvelopeRecord
{
public:
    // Begins with a lower-case letter in the table too; since lookup is case-sensitive, "ESubID"
    // would not find it.
    QString eSubID;
    QString Applicant;
    QStringList Aans;
    QStringList ProductNames;
    QStringList ArtgNumbers;
    // A coded value instead of a text: the code itself is one level down, in the nested record's
    // Code field. RegActivityLead and SequenceDescription work the same way, whereas
    // SequenceNumber is a direct text.
    std::unique_ptr<TAU30SequenceType> SequenceType = std::make_unique<TAU30SequenceType>();
    std::unique_ptr<TAU30RegActivityLead> RegActivityLead = std::make_unique<TAU30RegActivityLead>();
    QString SequenceNumber;
    std::unique_ptr<TAU30SequenceDescription> SequenceDescription = std::make_unique<TAU30SequenceDescription>();
    // A single text here, where the Canadian record has a list under the same name.
    QString RelatedSequenceNumber;

    const TRecordFields& Fields() const override
    {
        // Ten entries: four Text, three TextList and three Record. The fields of the coded values
        // are not repeated here, so finding "Code" takes a lookup in the nested record's table.
        static const TRecordFields f{"TAU30Envelope",
                                     {Field<&TAU30Envelope::eSubID>("eSubID"),
                                      Field<&TAU30Envelope::Applicant>("Applicant"),
                                      Field<&TAU30Envelope::Aans>("Aans"),
                                      Field<&TAU30Envelope::ProductNames>("ProductNames"),
                                      Field<&TAU30Envelope::ArtgNumbers>("ArtgNumbers"),
                                      Field<&TAU30Envelope::SequenceType>("SequenceType"),
                                      Field<&TAU30Envelope::RegActivityLead>("RegActivityLead"),
                                      Field<&TAU30Envelope::SequenceNumber>("SequenceNumber"),
                                      Field<&TAU30Envelope::SequenceDescription>("SequenceDescription"),
                                      Field<&TAU30Envelope::RelatedSequenceNumber>("RelatedSequenceNumber")}};
        return f;
    }
};

// ---------------------------------------------------------------- th

// Common base of the Thai envelopes; its fields are mapped from the
// section of the concrete class.
class TTHEnvelope : public TEnvelopeRecord
{
public:
    // These five members are inherited as they are by both Thai layouts, so code holding a
    // TTHEnvelope pointer can use them directly, without a table lookup or a cast.
    QString ESubmissionID;
    QString SequenceType;
    QString SequenceNumber;
    QString SeqDescription;
    QString RelatedSequence;

    static const TRecordFields& BaseFields()
    {
        // The single place where the shared fields are described. Derived tables link here and
        // should not list these names again: AllFields does not remove duplicates, and Find would
        // return the derived entry first.
        static const TRecordFields f{"TTHEnvelope",
                                     {Field<&TTHEnvelope::ESubmissionID>("ESubmissionID"),
                                      Field<&TTHEnvelope::SequenceType>("SequenceType"),
                                      Field<&TTHEnvelope::SequenceNumber>("SequenceNumber"),
                                      Field<&TTHEnvelope::SeqDescription>("SeqDescription"),
                                      Field<&TTHEnvelope::RelatedSequence>("RelatedSequence")}};
        return f;
    }
    // Applies to an object that is a plain TTHEnvelope; the two derived classes override it with
    // tables that add their own fields in front.
    const TRecordFields& Fields() const override { return BaseFields(); }
};

// DTD 0.91 and 0.92.
class TTH092Envelope : public TTHEnvelope
{
public:
    QString RegActivityLead;
    QStringList ProductNames;
    QString Licensee;
    QStringList Inns;

    const TRecordFields& Fields() const override
    {
        // Four own entries followed by the base's five make nine. Find("SequenceNumber") passes
        // the four own names, then ESubmissionID and SequenceType, and matches at the seventh
        // entry.
        static const TRecordFields f{"TTH092Envelope",
                                     {Field<&TTH092Envelope::RegActivityLead>("RegActivityLead"),
                                      Field<&TTH092Envelope::ProductNames>("ProductNames"),
                                      Field<&TTH092Envelope::Licensee>("Licensee"),
                                      Field<&TTH092Envelope::Inns>("Inns")}, &TTHEnvelope::BaseFields()};
        return f;
    }
};

// DTD 1.0.
class TTH10Envelope : public TTHEnvelope
{
public:
    QString RegActivityLead;
    QStringList ProductNames;
    // Licensee, LicenseeName and LicenseeType are three independent texts; TTH092Envelope has just
    // the first, so a lookup of the other two gives null there.
    QString Licensee;
    QString LicenseeName;
    QString LicenseeType;
    QStringList Inns;
    QString Email;

    const TRecordFields& Fields() const override
    {
        // Seven own entries plus the base's five make twelve. Own fields come first, so Email
        // stands seventh and ESubmissionID eighth in a walk.
        static const TRecordFields f{"TTH10Envelope",
                                     {Field<&TTH10Envelope::RegActivityLead>("RegActivityLead"),
                                      Field<&TTH10Envelope::ProductNames>("ProductNames"),
                                      Field<&TTH10Envelope::Licensee>("Licensee"),
                                      Field<&TTH10Envelope::LicenseeName>("LicenseeName"),
                                      Field<&TTH10Envelope::LicenseeType>("LicenseeType"),
                                      Field<&TTH10Envelope::Inns>("Inns"),
                                      Field<&TTH10Envelope::Email>("Email")}, &TTHEnvelope::BaseFields()};
        return f;
    }
};

// ---------------------------------------------------------------- jo

// Common base of the Jordanian envelopes.
class TJOEnvelope : public TEnvelopeRecord
{
public:
    const TRecordFields& Fields() const override
    {
        // Gives a plain TJOEnvelope its class name and no fields. TJO10Envelope does not link to
        // it, so a walk of that envelope ends with its own entries.
        static const TRecordFields f{"TJOEnvelope", {}};
        return f;
    }
};

class TJO10Envelope : public TJOEnvelope
{
public:
    QString Country;
    // A list of plain texts, not of records; the entries have no table of their own.
    QStringList Applications;
    QString Identifier;
    QString Applicant;
    QString Mah;
    QString Agency;
    QStringList Atcs;
    QString SubmissionType;
    QString SubmissionUnitType;
    QString ProcedureType;
    QStringList InventedNames;
    QStringList Inns;
    QString SequenceNumber;
    QStringList RelatedSequences;
    QString SubmissionDescription;
    QStringList TrackingNumbers;

    const TRecordFields& Fields() const override
    {
        // Sixteen entries, ten Text and six TextList. With no Record or RecordList among them, one
        // pass reaches all the data and Nested, Count and Item stay unused.
        static const TRecordFields f{"TJO10Envelope",
                                     {Field<&TJO10Envelope::Country>("Country"),
                                      Field<&TJO10Envelope::Applications>("Applications"),
                                      Field<&TJO10Envelope::Identifier>("Identifier"),
                                      Field<&TJO10Envelope::Applicant>("Applicant"),
                                      Field<&TJO10Envelope::Mah>("Mah"),
                                      Field<&TJO10Envelope::Agency>("Agency"),
                                      Field<&TJO10Envelope::Atcs>("Atcs"),
                                      Field<&TJO10Envelope::SubmissionType>("SubmissionType"),
                                      Field<&TJO10Envelope::SubmissionUnitType>("SubmissionUnitType"),
                                      Field<&TJO10Envelope::ProcedureType>("ProcedureType"),
                                      Field<&TJO10Envelope::InventedNames>("InventedNames"),
                                      Field<&TJO10Envelope::Inns>("Inns"),
                                      Field<&TJO10Envelope::SequenceNumber>("SequenceNumber"),
                                      Field<&TJO10Envelope::RelatedSequences>("RelatedSequences"),
                                      Field<&TJO10Envelope::SubmissionDescription>("SubmissionDescription"),
                                      Field<&TJO10Envelope::TrackingNumbers>("TrackingNumbers")}};
        return f;
    }
};

// ---------------------------------------------------------------- eaeu

// The header of an EAEU dossier (owned by the sequence's EAEUSubmInfo).
class TEAEUSubmission : public TEnvelopeRecord
{
public:
    QString EDocId;
    QString EDocRefId;
    QString EDocDateTime;
    QString UnifiedCountryCode;
    // The names here end in "Id", while TEAEUEnvelope has an ApplicationID with a capital "D".
    // Exact matching keeps them apart: "ApplicationID" finds nothing in this record.
    QString RegistrationNumberId;
    QString ApplicationId;
    QString RegistrationKindCode;

    const TRecordFields& Fields() const override
    {
        // Seven Text entries. Identifiers, codes and the date and time are all stored as text, so
        // any conversion or validation is left to the code that uses them.
        static const TRecordFields f{"TEAEUSubmission",
                                     {Field<&TEAEUSubmission::EDocId>("EDocId"),
                                      Field<&TEAEUSubmission::EDocRefId>("EDocRefId"),
                                      Field<&TEAEUSubmission::EDocDateTime>("EDocDateTime"),
                                      Field<&TEAEUSubmission::UnifiedCountryCode>("UnifiedCountryCode"),
                                      Field<&TEAEUSubmission::RegistrationNumberId>("RegistrationNumberId"),
                                      Field<&TEAEUSubmission::ApplicationId>("ApplicationId"),
                                      Field<&TEAEUSubmission::RegistrationKindCode>("RegistrationKindCode")}};
        return f;
    }
};

// The metadata record of an EAEU dossier, mapped with "XPATH_EAEU.ini"
// from the root element of its metadata file.
class TEAEUEnvelope : public TEnvelopeRecord
{
public:
    QString ApplicationID;
    QString DocCode;
    QString DocId;
    QString DocDateTime;
    // This and RegistrationKindCode also exist in TEAEUSubmission. The two records have no link to
    // each other, so setting a value in one leaves the other as it was.
    QString UnifiedCountryCode;
    QString RegistrationKindCode;

    const TRecordFields& Fields() const override
    {
        // Six Text entries. The document members have no leading "E" here, so DocId corresponds in
        // spelling to no field of TEAEUSubmission, and code that serves both records needs both
        // names.
        static const TRecordFields f{"TEAEUEnvelope",
                                     {Field<&TEAEUEnvelope::ApplicationID>("ApplicationID"),
                                      Field<&TEAEUEnvelope::DocCode>("DocCode"),
                                      Field<&TEAEUEnvelope::DocId>("DocId"),
                                      Field<&TEAEUEnvelope::DocDateTime>("DocDateTime"),
                                      Field<&TEAEUEnvelope::UnifiedCountryCode>("UnifiedCountryCode"),
                                      Field<&TEAEUEnvelope::RegistrationKindCode>("RegistrationKindCode")}};
        return f;
    }
};
