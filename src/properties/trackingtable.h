#pragma once

// The tracking table of an EU application: which member-state envelopes each
// sequence carries, the fields of one envelope, and the table's exports.

#include <QList>
#include <QString>
#include <QStringList>

class TApplicationInfo;
class TEnvelopeRecord;
class TSubmissionInfo;

struct TTrackingRow
{
    TSubmissionInfo* Submission = nullptr; // not owned
    QString SequenceNumber;
    QStringList Marks; // per country column: "X" or " "
};

struct TTrackingTable
{
    QStringList Countries; // sorted
    QList<TTrackingRow> Rows;
};

// Columns from the application's EU countries (sorted here); rows, in the
// application's order, only for a whole application.
TTrackingTable BuildTrackingTable(const TApplicationInfo& app, bool isApplication, const QStringList& countries);
// The EU envelopes of a sequence in a listed module-1 version (else none).
QList<const TEnvelopeRecord*> TrackingEnvelopes(const TSubmissionInfo* s);
// The country list's text of an envelope: code " - " name.
QString TrackingCountryText(const TEnvelopeRecord* envelope);

// What the envelope box shows.
struct TTrackingEnvelope
{
    QString Agency, Applicant, Product, ProcedureType, ApplicationNumber, SubmissionType, SequenceNumber, Tracking, ATC;
};
TTrackingEnvelope TrackingEnvelopeOf(const TEnvelopeRecord* envelope);

// What the exports write: caption, the chosen country's text, the label and
// value pairs in the order Agency, Applicant, Product, Procedure Type,
// Application#, Submission Type, Sequence#, Tracking Number, the headings
// and the rows (first cell the sequence).
struct TTrackingExport
{
    QString Caption;
    QString CountryText;
    QList<QPair<QString, QString>> Pairs; // eight label, value
    QStringList Headings;
    QList<QStringList> Rows;
};
QStringList TrackingTableTextLines(const TTrackingExport& e);
QStringList TrackingTableHtmlLines(const TTrackingExport& e);
// False with the message in error when the workbook cannot be written.
bool WriteTrackingTableWorkbook(const QString& fileName, const TTrackingExport& e, QString* error);
