/*
 * Holds the Japanese header as one record that owns two lists of small numbered name records.
 * Captions are stored as data next to the values they belong to. Generic code reads the flat texts
 * straight from the header's table and goes through the two list fields for the names.
 */
#pragma once

// The Japanese regional header: document identifier and the administrative
// content block.

#include "core/base/objectlist.h"
#include "core/model/envelopes.h"

#include <QString>
#include <QStringList>

// Pairs one brand name with its sequence number. The number is plain text in the entry, so the
// position in the list neither sets nor checks it.
class TJPBrandName : public TEnvelopeRecord
{
public:
    QString SequenceNumber;
    QString BrandName;

    const TRecordFields& Fields() const override
    {
        static const TRecordFields f{"TJPBrandName",
                                     {Field<&TJPBrandName::SequenceNumber>("SequenceNumber"),
                                      Field<&TJPBrandName::BrandName>("BrandName")}};
        return f;
    }
};

// Kept as a class of its own although it has the shape of TJPBrandName: the second field is called
// GenericName, and the separate type stops entries from landing in the wrong list.
class TJPCommonName : public TEnvelopeRecord
{
public:
    QString SequenceNumber;
    QString GenericName;

    const TRecordFields& Fields() const override
    {
        static const TRecordFields f{"TJPCommonName",
                                     {Field<&TJPCommonName::SequenceNumber>("SequenceNumber"),
                                      Field<&TJPCommonName::GenericName>("GenericName")}};
        return f;
    }
};

class TJPHeader : public TEnvelopeRecord
{
public:
    QString DocTitle;
    QString DocID;
    QString SubmissionNumber;
    // Append on this field takes TJPBrandName objects. A TJPCommonName fails the dynamic_cast, so
    // false is returned, the list is unchanged and the caller still owns the object.
    TObjectList<TJPBrandName> BrandNameList;
    TObjectList<TJPCommonName> CommonNameList;
    QString Applicant;
    QString SubmissionDate;
    QString SubmissionType;
    QString SubmTypeSequences;
    // This and the six members after it are caption texts. They are ordinary Text fields, so a
    // walk returns them just like values, and a caller that wants values alone has to leave them
    // out by name.
    QString AdminCaption;
    QString SubmissionNumberCaption;
    QString BrandNameCaption;
    QString ApplicantCaption;
    QString SubmissionDateCaption;
    QString SubmissionTypeCaption;
    QString CommonNameCaption;

    const TRecordFields& Fields() const override
    {
        // Sixteen entries: fourteen Text and two RecordList. Names must match in full, so
        // Find("BrandName") gives null here even though BrandNameList and BrandNameCaption begin
        // that way.
        static const TRecordFields f{"TJPHeader",
                                     {Field<&TJPHeader::DocTitle>("DocTitle"),
                                      Field<&TJPHeader::DocID>("DocID"),
                                      Field<&TJPHeader::SubmissionNumber>("SubmissionNumber"),
                                      Field<&TJPHeader::BrandNameList>("BrandNameList"),
                                      Field<&TJPHeader::CommonNameList>("CommonNameList"),
                                      Field<&TJPHeader::Applicant>("Applicant"),
                                      Field<&TJPHeader::SubmissionDate>("SubmissionDate"),
                                      Field<&TJPHeader::SubmissionType>("SubmissionType"),
                                      Field<&TJPHeader::SubmTypeSequences>("SubmTypeSequences"),
                                      Field<&TJPHeader::AdminCaption>("AdminCaption"),
                                      Field<&TJPHeader::SubmissionNumberCaption>("SubmissionNumberCaption"),
                                      Field<&TJPHeader::BrandNameCaption>("BrandNameCaption"),
                                      Field<&TJPHeader::ApplicantCaption>("ApplicantCaption"),
                                      Field<&TJPHeader::SubmissionDateCaption>("SubmissionDateCaption"),
                                      Field<&TJPHeader::SubmissionTypeCaption>("SubmissionTypeCaption"),
                                      Field<&TJPHeader::CommonNameCaption>("CommonNameCaption")}};
        return f;
    }
};
