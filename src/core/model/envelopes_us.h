/*
 * Holds the US administrative data of one sequence as a tree of plain records with public members
 * and a Fields() override each. Fields() hands out a static table that pairs a member with its
 * name, so generic code can walk a record through the TEnvelopeRecord base without knowing its
 * class. TUSAdmin roots two separate branches, US20Admin and US33Admin, and no code here copies
 * values between them. Single children are unique_ptr members created with their owner, repeated
 * children are lists, and values stay as text with no validation or conversion. A member missing
 * from its table stays invisible to whatever walks the tables.
 */
#pragma once

// The US administrative records: the 2.x element reader's records and the
// 3.3 records filled by the XPath mapper ("XPATH_US.ini"), under the
// sequence's holder TUSAdmin. Every nested record and list is made by the
// owner's constructor; a list owns its entries.

#include "core/base/objectlist.h"
#include "core/model/envelopes.h"

#include <QString>
#include <QStringList>

#include <memory>

// ---------------------------------------------------------------- US 2.x

class TUSSubmissionDate : public TEnvelopeRecord
{
public:
    // Format and value are two independent texts. Nothing here parses DateValue or checks it
    // against DateFormat, so code that needs a real date must handle empty or mismatched text
    // itself.
    QString DateFormat;
    QString DateValue;
    // The virtual call picks the table of the object's real class, so a caller holding a base
    // reference still gets the derived members.
    const TRecordFields& Fields() const override
    {
        // Built once, on the first call, and then shared by all instances. That works because the
        // entries are made from member pointers, which describe the class and hold no object's
        // values. The names repeat the C++ identifiers exactly, so renaming a member means
        // changing both the pointer and the string.
        static const TRecordFields f{"TUSSubmissionDate",
                                     {Field<&TUSSubmissionDate::DateFormat>("DateFormat"),
                                      Field<&TUSSubmissionDate::DateValue>("DateValue")}};
        // A reference to a function-local static stays valid until program exit, so callers may
        // keep it beyond the life of the record they asked.
        return f;
    }
};

class TUSApplicantInfo : public TEnvelopeRecord
{
public:
    QString CompanyName;
    // The initializer runs for each new record, so two records never share a date. Holding a
    // unique_ptr also removes the implicit copy constructor: passing this record by value does not
    // compile.
    std::unique_ptr<TUSSubmissionDate> SubmissionDate = std::make_unique<TUSSubmissionDate>();
    const TRecordFields& Fields() const override
    {
        static const TRecordFields f{"TUSApplicantInfo",
                                     {Field<&TUSApplicantInfo::CompanyName>("CompanyName"),
                                      Field<&TUSApplicantInfo::SubmissionDate>("SubmissionDate")}};
        return f;
    }
};

class TUSProd : public TEnvelopeRecord
{
public:
    QString ProdType;
    QString ProdName;
    const TRecordFields& Fields() const override
    {
        static const TRecordFields f{"TUSProd",
                                     {Field<&TUSProd::ProdType>("ProdType"), Field<&TUSProd::ProdName>("ProdName")}};
        return f;
    }
};

class TUSProductDescription : public TEnvelopeRecord
{
public:
    QString ApplicationNumber;
    // Zero, one or many products can sit under one ApplicationNumber, so readers of the record
    // must loop rather than expect a first entry.
    TObjectList<TUSProd> ProdNames;
    const TRecordFields& Fields() const override
    {
        // The same Field template registers a text and an object list here. The pointer given as
        // its argument carries the member's type, which is why no kind is stated beside the name.
        static const TRecordFields f{"TUSProductDescription",
                                     {Field<&TUSProductDescription::ApplicationNumber>("ApplicationNumber"),
                                      Field<&TUSProductDescription::ProdNames>("ProdNames")}};
        return f;
    }
};

class TUSSubmission : public TEnvelopeRecord
{
public:
    QString SubmissionType;
    // Kept as text so that leading zeros survive: "0001" stays "0001", whereas a number would turn
    // it into 1 and no longer match the written form.
    QString SequenceNumber;
    // A string list keeps insertion order and does not drop duplicates, so a number added twice
    // appears twice.
    QStringList RelatedSequenceNumbers;
    const TRecordFields& Fields() const override
    {
        static const TRecordFields f{"TUSSubmission",
                                     {Field<&TUSSubmission::SubmissionType>("SubmissionType"),
                                      Field<&TUSSubmission::SequenceNumber>("SequenceNumber"),
                                      Field<&TUSSubmission::RelatedSequenceNumbers>("RelatedSequenceNumbers")}};
        return f;
    }
};

class TUSApplicationInformation : public TEnvelopeRecord
{
public:
    QString ApplicationType;
    // This branch allows exactly one submission per application information, unlike the 3.3
    // branch, where ApplicationSet can hold several applications with a submission each.
    std::unique_ptr<TUSSubmission> Submission = std::make_unique<TUSSubmission>();
    const TRecordFields& Fields() const override
    {
        static const TRecordFields f{"TUSApplicationInformation",
                                     {Field<&TUSApplicationInformation::ApplicationType>("ApplicationType"),
                                      Field<&TUSApplicationInformation::Submission>("Submission")}};
        return f;
    }
};

class TUS20Admin : public TEnvelopeRecord
{
public:
    // Creating a TUS20Admin creates its whole fixed part: these three children plus SubmissionDate
    // and Submission below them. A path such as ApplicantInfo->SubmissionDate->DateValue can
    // therefore be followed right after construction and yields an empty string.
    std::unique_ptr<TUSApplicantInfo> ApplicantInfo = std::make_unique<TUSApplicantInfo>();
    std::unique_ptr<TUSProductDescription> ProductDescription = std::make_unique<TUSProductDescription>();
    std::unique_ptr<TUSApplicationInformation> ApplicationInformation = std::make_unique<TUSApplicationInformation>();
    const TRecordFields& Fields() const override
    {
        static const TRecordFields f{"TUS20Admin",
                                     {Field<&TUS20Admin::ApplicantInfo>("ApplicantInfo"),
                                      Field<&TUS20Admin::ProductDescription>("ProductDescription"),
                                      Field<&TUS20Admin::ApplicationInformation>("ApplicationInformation")}};
        return f;
    }
};

// ---------------------------------------------------------------- US 3.3

class TAppContactName : public TEnvelopeRecord
{
public:
    QString ContactType;
    QString ContactName;
    const TRecordFields& Fields() const override
    {
        static const TRecordFields f{"TAppContactName",
                                     {Field<&TAppContactName::ContactType>("ContactType"),
                                      Field<&TAppContactName::ContactName>("ContactName")}};
        return f;
    }
};

class TTelephone : public TEnvelopeRecord
{
public:
    // The type belongs to this one number; keeping both in one record prevents them from drifting
    // apart, as two parallel lists could.
    QString TelephoneNumberType;
    QString TelephoneNumber;
    const TRecordFields& Fields() const override
    {
        static const TRecordFields f{"TTelephone",
                                     {Field<&TTelephone::TelephoneNumberType>("TelephoneNumberType"),
                                      Field<&TTelephone::TelephoneNumber>("TelephoneNumber")}};
        return f;
    }
};

class TUS33ApplicantContact : public TEnvelopeRecord
{
public:
    // A contact has a single name record but any number of telephones and emails. For a second
    // person, add another contact to US33ApplicantContacts.
    std::unique_ptr<TAppContactName> AppContactName = std::make_unique<TAppContactName>();
    TObjectList<TTelephone> Telephones;
    // Plain strings suffice because an email carries no type here, unlike the entries of
    // Telephones.
    QStringList Emails;
    const TRecordFields& Fields() const override
    {
        static const TRecordFields f{"TUS33ApplicantContact",
                                     {Field<&TUS33ApplicantContact::AppContactName>("AppContactName"),
                                      Field<&TUS33ApplicantContact::Telephones>("Telephones"),
                                      Field<&TUS33ApplicantContact::Emails>("Emails")}};
        return f;
    }
};

class TUS33ApplicantInfo : public TEnvelopeRecord
{
public:
    QString ID;
    QString CompanyName;
    QString SubmissionDesc;
    // Empty after construction, so the applicant record itself exists before any contact does.
    TObjectList<TUS33ApplicantContact> US33ApplicantContacts;
    const TRecordFields& Fields() const override
    {
        static const TRecordFields f{"TUS33ApplicantInfo",
                                     {Field<&TUS33ApplicantInfo::ID>("ID"),
                                      Field<&TUS33ApplicantInfo::CompanyName>("CompanyName"),
                                      Field<&TUS33ApplicantInfo::SubmissionDesc>("SubmissionDesc"),
                                      Field<&TUS33ApplicantInfo::US33ApplicantContacts>("US33ApplicantContacts")}};
        return f;
    }
};

// Repeats the type and number pair of TUS33ApplicationInfo but has no list of its own, so cross
// references go one level deep and cannot form a cycle.
class TUS33CrossRefApps : public TEnvelopeRecord
{
public:
    QString AppType;
    QString AppNumber;
    const TRecordFields& Fields() const override
    {
        static const TRecordFields f{"TUS33CrossRefApps",
                                     {Field<&TUS33CrossRefApps::AppType>("AppType"),
                                      Field<&TUS33CrossRefApps::AppNumber>("AppNumber")}};
        return f;
    }
};

class TUS33ApplicationInfo : public TEnvelopeRecord
{
public:
    QString AppType;
    QString AppNumber;
    TObjectList<TUS33CrossRefApps> CrossRefApps;
    const TRecordFields& Fields() const override
    {
        static const TRecordFields f{"TUS33ApplicationInfo",
                                     {Field<&TUS33ApplicationInfo::AppType>("AppType"),
                                      Field<&TUS33ApplicationInfo::AppNumber>("AppNumber"),
                                      Field<&TUS33ApplicationInfo::CrossRefApps>("CrossRefApps")}};
        return f;
    }
};

class TUS33Title : public TEnvelopeRecord
{
public:
    // Named TitleID, where the leaf, link text and xref records use ID; code that looks up "ID" by
    // name has to treat this record separately.
    QString TitleID;
    QString Title;
    const TRecordFields& Fields() const override
    {
        static const TRecordFields f{"TUS33Title",
                                     {Field<&TUS33Title::TitleID>("TitleID"), Field<&TUS33Title::Title>("Title")}};
        return f;
    }
};

class TUS33Xref : public TEnvelopeRecord
{
public:
    QString ID;
    QString XlinkType;
    QString XlinkRole;
    QString XlinkTitle;
    QString XlinkHref;
    QString XlinkShow;
    QString XlinkActuate;
    const TRecordFields& Fields() const override
    {
        static const TRecordFields f{"TUS33Xref",
                                     {Field<&TUS33Xref::ID>("ID"), Field<&TUS33Xref::XlinkType>("XlinkType"),
                                      Field<&TUS33Xref::XlinkRole>("XlinkRole"),
                                      Field<&TUS33Xref::XlinkTitle>("XlinkTitle"),
                                      Field<&TUS33Xref::XlinkHref>("XlinkHref"),
                                      Field<&TUS33Xref::XlinkShow>("XlinkShow"),
                                      Field<&TUS33Xref::XlinkActuate>("XlinkActuate")}};
        return f;
    }
};

class TUS33LinkText : public TEnvelopeRecord
{
public:
    QString ID;
    QString LinkTextValue;
    // Each entry carries its own set of Xlink values, separate from those held directly by the
    // leaf above.
    TObjectList<TUS33Xref> Xrefs;
    const TRecordFields& Fields() const override
    {
        static const TRecordFields f{"TUS33LinkText",
                                     {Field<&TUS33LinkText::ID>("ID"),
                                      Field<&TUS33LinkText::LinkTextValue>("LinkTextValue"),
                                      Field<&TUS33LinkText::Xrefs>("Xrefs")}};
        return f;
    }
};

// Constructing one leaf allocates three records: the leaf, its Title and its LinkText. Both
// children exist even when the source had no such element, so test their texts for emptiness, not
// the pointers for null.
class TUS33Leaf : public TEnvelopeRecord
{
public:
    QString ID;
    QString AppVersion;
    QString Version;
    QString FontLibrary;
    QString Operation;
    QString ModifiedFile;
    QString Checksum;
    QString ChecksumType;
    QString Keywords;
    QString XlinkType;
    QString XlinkRole;
    QString XlinkHref;
    QString XlinkShow;
    QString XlinkActuate;
    QString XmlLang;
    // The title text sits one step further down, at Title->Title, because the member and the text
    // inside it share a name.
    std::unique_ptr<TUS33Title> Title = std::make_unique<TUS33Title>();
    std::unique_ptr<TUS33LinkText> LinkText = std::make_unique<TUS33LinkText>();
    const TRecordFields& Fields() const override
    {
        // Seventeen entries in declaration order: fifteen texts, then the two nested records.
        // Keeping that order makes a forgotten member easy to spot when the list changes.
        static const TRecordFields f{
            "TUS33Leaf",
            {Field<&TUS33Leaf::ID>("ID"), Field<&TUS33Leaf::AppVersion>("AppVersion"),
             Field<&TUS33Leaf::Version>("Version"), Field<&TUS33Leaf::FontLibrary>("FontLibrary"),
             Field<&TUS33Leaf::Operation>("Operation"), Field<&TUS33Leaf::ModifiedFile>("ModifiedFile"),
             Field<&TUS33Leaf::Checksum>("Checksum"), Field<&TUS33Leaf::ChecksumType>("ChecksumType"),
             Field<&TUS33Leaf::Keywords>("Keywords"), Field<&TUS33Leaf::XlinkType>("XlinkType"),
             Field<&TUS33Leaf::XlinkRole>("XlinkRole"), Field<&TUS33Leaf::XlinkHref>("XlinkHref"),
             Field<&TUS33Leaf::XlinkShow>("XlinkShow"), Field<&TUS33Leaf::XlinkActuate>("XlinkActuate"),
             Field<&TUS33Leaf::XmlLang>("XmlLang"), Field<&TUS33Leaf::Title>("Title"),
             Field<&TUS33Leaf::LinkText>("LinkText")}};
        return f;
    }
};

class TUS33Form : public TEnvelopeRecord
{
public:
    QString FormType;
    // One form can carry several leaves, and each is owned by this list, so a pointer to a leaf
    // must not outlive the form.
    TObjectList<TUS33Leaf> LeafList;
    // No item class of the mapper is meant for it: it stays empty.
    TObjectList<TEnvelopeRecord> NodeExtensionList;
    const TRecordFields& Fields() const override
    {
        // NodeExtensionList is registered like the others, so a walk over the table meets it and
        // must cope with a list of zero entries.
        static const TRecordFields f{"TUS33Form",
                                     {Field<&TUS33Form::FormType>("FormType"),
                                      Field<&TUS33Form::LeafList>("LeafList"),
                                      Field<&TUS33Form::NodeExtensionList>("NodeExtensionList")}};
        return f;
    }
};

class TUS33SubmissionInfo : public TEnvelopeRecord
{
public:
    QString SubmissionID;
    QString SubmissionType;
    QString SupplementEffectiveDateType;
    QString SequenceNumber;
    QString SubmissionSubType;
    // A single form per submission, made up front: SubmissionInfo->US33Form->LeafList is reachable
    // on a new application and simply empty.
    std::unique_ptr<TUS33Form> US33Form = std::make_unique<TUS33Form>();
    const TRecordFields& Fields() const override
    {
        static const TRecordFields f{
            "TUS33SubmissionInfo",
            {Field<&TUS33SubmissionInfo::SubmissionID>("SubmissionID"),
             Field<&TUS33SubmissionInfo::SubmissionType>("SubmissionType"),
             Field<&TUS33SubmissionInfo::SupplementEffectiveDateType>("SupplementEffectiveDateType"),
             Field<&TUS33SubmissionInfo::SequenceNumber>("SequenceNumber"),
             Field<&TUS33SubmissionInfo::SubmissionSubType>("SubmissionSubType"),
             Field<&TUS33SubmissionInfo::US33Form>("US33Form")}};
        return f;
    }
};

class TUS33Application : public TEnvelopeRecord
{
public:
    // A text, not a bool, so compare it with "true"; the initial empty string does not match and
    // leaves a new application unmarked.
    QString ContainingFiles; // "true": the application whose folder holds the documents
    // Adding one application to the set brings four records: the application, this one,
    // SubmissionInfo and the form inside it.
    std::unique_ptr<TUS33ApplicationInfo> ApplicationInfo = std::make_unique<TUS33ApplicationInfo>();
    std::unique_ptr<TUS33SubmissionInfo> SubmissionInfo = std::make_unique<TUS33SubmissionInfo>();
    const TRecordFields& Fields() const override
    {
        static const TRecordFields f{"TUS33Application",
                                     {Field<&TUS33Application::ContainingFiles>("ContainingFiles"),
                                      Field<&TUS33Application::ApplicationInfo>("ApplicationInfo"),
                                      Field<&TUS33Application::SubmissionInfo>("SubmissionInfo")}};
        return f;
    }
};

class TUS33Admin : public TEnvelopeRecord
{
public:
    std::unique_ptr<TUS33ApplicantInfo> ApplicantInfo = std::make_unique<TUS33ApplicantInfo>();
    // Starts empty while ApplicantInfo already exists, so a non-null TUS33Admin does not show that
    // any 3.3 data was read.
    TObjectList<TUS33Application> ApplicationSet;
    const TRecordFields& Fields() const override
    {
        static const TRecordFields f{"TUS33Admin",
                                     {Field<&TUS33Admin::ApplicantInfo>("ApplicantInfo"),
                                      Field<&TUS33Admin::ApplicationSet>("ApplicationSet")}};
        return f;
    }
};

// ---------------------------------------------------------------- holder

// Owned by its sequence (TSubmissionInfo::USAdmin).
class TUSAdmin : public TEnvelopeRecord
{
public:
    QString DtdVersion; // no reader fills it
    // Both branches exist from the start, whichever version the sequence uses, so the pointers
    // cannot tell 2.x from 3.3. Replacing a branch by assigning to its unique_ptr destroys the
    // former record, and raw pointers taken into it beforehand dangle.
    std::unique_ptr<TUS20Admin> US20Admin = std::make_unique<TUS20Admin>();
    // Replaced by the record the 3.3 reader maps.
    std::unique_ptr<TUS33Admin> US33Admin = std::make_unique<TUS33Admin>();
    const TRecordFields& Fields() const override
    {
        // Lists both branches, so a walk from this record reaches the unfilled one too and finds
        // its default, empty values there.
        static const TRecordFields f{"TUSAdmin",
                                     {Field<&TUSAdmin::DtdVersion>("DtdVersion"),
                                      Field<&TUSAdmin::US20Admin>("US20Admin"),
                                      Field<&TUSAdmin::US33Admin>("US33Admin")}};
        return f;
    }
};
