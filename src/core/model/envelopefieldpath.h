#pragma once

// Values of an envelope record by field path: names separated by "."
// ("Submission.SubType"), each a field of the record reached so far. A nested
// record or a record list on the way gives its records (every entry of a
// list, in order), so "ZASubmissions.Efficacies" names the efficacies of
// every submission.

#include "core/model/envelopes.h"

#include <QList>
#include <QString>
#include <QStringList>

// The field of that name among the record's fields (own, then the bases'); null when none.
const TFieldDesc* FindRecordField(const TEnvelopeRecord& record, const QString& name);
// The records the path names; an empty path: the record itself. A missing
// field, a field that is no record, or an absent nested record gives none.
QList<TEnvelopeRecord*> RecordsAtPath(TEnvelopeRecord& record, const QString& path);
// The texts the path names: a text field's text, a text list's items, a
// number as decimal text, a flag as "true"/"false", one per record reached;
// nothing for a missing field or one that holds records.
QStringList TextsAtPath(TEnvelopeRecord& record, const QString& path);
// True when the path names a field the record's class declares (through
// nested record and record list fields).
bool IsFieldPath(const TEnvelopeRecord& record, const QString& path);
