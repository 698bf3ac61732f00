/*
 * Stores the Canadian header values in one flat record and lists them in a table with no base, so
 * that generic code can reach them by name and kind without knowing the class.
 */
#pragma once

// The Canadian administrative holder.

#include "core/base/objectlist.h"
#include "core/model/envelopes.h"

#include <QString>
#include <QStringList>

class TCAAdmin : public TEnvelopeRecord
{
public:
    QString Applicant;
    QString ProductName;
    QString DossierIdentifier;
    QString DossierType;
    QString SubmissionType;
    QString RegulatoryActivityLead;
    QString SequenceNumber;
    QString SequenceDescription;
    // The one list in this record, although its name is singular: its Kind is TextList, while the
    // nine other fields are Text.
    QStringList RelatedSequenceNumber;
    QString SubmissionDate;

    const TRecordFields& Fields() const override
    {
        // The order here is the order in which a walk sees the fields. Each name is a string
        // literal because the descriptor keeps just the pointer, not a copy.
        static const TRecordFields f{"TCAAdmin",
                                     {Field<&TCAAdmin::Applicant>("Applicant"),
                                      Field<&TCAAdmin::ProductName>("ProductName"),
                                      Field<&TCAAdmin::DossierIdentifier>("DossierIdentifier"),
                                      Field<&TCAAdmin::DossierType>("DossierType"),
                                      Field<&TCAAdmin::SubmissionType>("SubmissionType"),
                                      Field<&TCAAdmin::RegulatoryActivityLead>("RegulatoryActivityLead"),
                                      Field<&TCAAdmin::SequenceNumber>("SequenceNumber"),
                                      Field<&TCAAdmin::SequenceDescription>("SequenceDescription"),
                                      Field<&TCAAdmin::RelatedSequenceNumber>("RelatedSequenceNumber"),
                                      Field<&TCAAdmin::SubmissionDate>("SubmissionDate")}};
        return f;
    }
};
