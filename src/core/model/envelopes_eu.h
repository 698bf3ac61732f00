/*
 * Keeps EU header data in two unrelated layouts under one base class, so that a list can hold
 * either and a caller can tell them apart through Fields(). The older layout is flat, while the
 * newer one moves the submission details into a nested record, which in turn owns the tracking
 * numbers. Both envelope tables link to the base's table, so AllFields goes on from the own fields
 * to the base's, of which there are none at present. Building a derived table calls BaseFields()
 * first, so the base table exists before anything points to it.
 */
#pragma once

// The EU envelope records: TEu20Envelope (module-1 versions before 3.0, read
// element by element) and TEU30Envelope (3.0, 3.0.1, 3.0.2, filled by the
// XPath mapper). Both are owned by the sequence's EnvelopeList; the
// sequence's EuEnvelopeList refers to them.

#include "core/model/envelopes.h"

#include <QString>
#include <QStringList>

#include <memory>

// Common type for the EU envelopes. The static BaseFields() lets a derived table take the address
// of this class's table without an object and without going through the virtual Fields().
class TEuEnvelope : public TEnvelopeRecord
{
public:
    // Made for a section's "country" attribute rather than read from the
    // regional envelope; the metadata branch does not show it.
    bool FromSectionCountry = false;

    // No fields of its own.
    static const TRecordFields& BaseFields()
    {
        // FromSectionCountry is left out of this table, and that is what hides it from code that
        // walks the fields; it has to be read and set directly on the object.
        static const TRecordFields f{"TEuEnvelope", {}};
        return f;
    }
    const TRecordFields& Fields() const override { return BaseFields(); }
};

// Flat layout: submission type, number and mode and the tracking numbers are direct members, so
// one pass over the table reaches every value without descending into another record.
class TEu20Envelope : public TEuEnvelope
{
public:
    QString Country;
    QStringList ApplicationNumbers;
    QString Applicant;
    QString AgencyCode;
    QStringList AgencyNames;
    QStringList Atcs;
    QString SubmissionType;
    QString ProcedureType;
    QStringList InventedNames;
    QStringList Inns;
    QString SeqNumber;
    QStringList RelatedSeqNumbers;
    QString SubmissionDesc;
    QStringList TrackingNumbers;
    QString SubmissionNumber;
    QString SubmissionMode;

    const TRecordFields& Fields() const override
    {
        // Sixteen own entries, and the base adds none, so AllFields returns sixteen. A field added
        // to the base's table would come after these.
        static const TRecordFields f{"TEu20Envelope",
                                     {Field<&TEu20Envelope::Country>("Country"),
                                      Field<&TEu20Envelope::ApplicationNumbers>("ApplicationNumbers"),
                                      Field<&TEu20Envelope::Applicant>("Applicant"),
                                      Field<&TEu20Envelope::AgencyCode>("AgencyCode"),
                                      Field<&TEu20Envelope::AgencyNames>("AgencyNames"),
                                      Field<&TEu20Envelope::Atcs>("Atcs"),
                                      Field<&TEu20Envelope::SubmissionType>("SubmissionType"),
                                      Field<&TEu20Envelope::ProcedureType>("ProcedureType"),
                                      Field<&TEu20Envelope::InventedNames>("InventedNames"),
                                      Field<&TEu20Envelope::Inns>("Inns"),
                                      Field<&TEu20Envelope::SeqNumber>("SeqNumber"),
                                      Field<&TEu20Envelope::RelatedSeqNumbers>("RelatedSeqNumbers"),
                                      Field<&TEu20Envelope::SubmissionDesc>("SubmissionDesc"),
                                      Field<&TEu20Envelope::TrackingNumbers>("TrackingNumbers"),
                                      Field<&TEu20Envelope::SubmissionNumber>("SubmissionNumber"),
                                      Field<&TEu20Envelope::SubmissionMode>("SubmissionMode")},
                                     &TEuEnvelope::BaseFields()};
        return f;
    }
};

// Innermost record of the 3.x layout, reached from the envelope through Submission and then
// ProcedureTracking. Either step can give null after a Release.
class TProcedureTracking : public TEnvelopeRecord
{
public:
    QStringList TrackNumbers;
    const TRecordFields& Fields() const override
    {
        static const TRecordFields f{"TProcedureTracking", {Field<&TProcedureTracking::TrackNumbers>("TrackNumbers")}};
        return f;
    }
};

// Groups what TEu20Envelope keeps in its own members: SubType, SubMode and SubNumber are fields of
// this record, so looking them up in the envelope's table gives null.
class TEU30Submission : public TEnvelopeRecord
{
public:
    QString SubType;
    QString SubMode;
    QString SubNumber;
    // Making a TEU30Submission makes this record too, so a new envelope starts with the whole
    // chain in place.
    std::unique_ptr<TProcedureTracking> ProcedureTracking = std::make_unique<TProcedureTracking>();
    const TRecordFields& Fields() const override
    {
        static const TRecordFields f{"TEU30Submission",
                                     {Field<&TEU30Submission::SubType>("SubType"),
                                      Field<&TEU30Submission::SubMode>("SubMode"),
                                      Field<&TEU30Submission::SubNumber>("SubNumber"),
                                      Field<&TEU30Submission::ProcedureTracking>("ProcedureTracking")}};
        return f;
    }
};

class TEU30Envelope : public TEuEnvelope
{
public:
    QString Country;
    QString Identifier;
    // A caller looking for a tracking number starts here: Nested gives the submission, whose own
    // table has ProcedureTracking, whose table has TrackNumbers. Resetting this pointer destroys
    // both lower records.
    std::unique_ptr<TEU30Submission> Submission = std::make_unique<TEU30Submission>();
    QString SubmissionUnitType;
    QString SeqNumber;
    QString Applicant;
    QString AgencyCode;
    QString ProcedureType;
    QStringList InventedNames;
    QStringList Inns;
    QStringList RelatedSeqNumbers;
    QString SubmissionDesc;
    QStringList ApplicationNumbers;

    const TRecordFields& Fields() const override
    {
        // Thirteen own entries. Submission counts as one of them, of kind Record; its four fields
        // are not merged into this table.
        static const TRecordFields f{"TEU30Envelope",
                                     {Field<&TEU30Envelope::Country>("Country"),
                                      Field<&TEU30Envelope::Identifier>("Identifier"),
                                      Field<&TEU30Envelope::Submission>("Submission"),
                                      Field<&TEU30Envelope::SubmissionUnitType>("SubmissionUnitType"),
                                      Field<&TEU30Envelope::SeqNumber>("SeqNumber"),
                                      Field<&TEU30Envelope::Applicant>("Applicant"),
                                      Field<&TEU30Envelope::AgencyCode>("AgencyCode"),
                                      Field<&TEU30Envelope::ProcedureType>("ProcedureType"),
                                      Field<&TEU30Envelope::InventedNames>("InventedNames"),
                                      Field<&TEU30Envelope::Inns>("Inns"),
                                      Field<&TEU30Envelope::RelatedSeqNumbers>("RelatedSeqNumbers"),
                                      Field<&TEU30Envelope::SubmissionDesc>("SubmissionDesc"),
                                      Field<&TEU30Envelope::ApplicationNumbers>("ApplicationNumbers")},
                                     &TEuEnvelope::BaseFields()};
        return f;
    }
};
