#pragma once

// The envelope pages of the Properties window as row tables: per page the
// rows {control, label, field, presentation} and the report lists with
// their columns. Fields are paths into the page's envelope record (see
// core/model/envelopefieldpath.h); a path beginning with "@" names a field
// of the sequence itself. Pages that share a table (EU 2.0/3.0, GC 1.0/1.1,
// ZA 1.0/2.1, TH 0.9x/1.0, the ca versions) give each row one path per
// variant. EnvelopePageValues fills a page headless; the window shows it.

#include "properties/propertiesdispatch.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

class TEnvelopeRecord;
class TProductName;

// What a row reads: the page's record, the sequence, or a product of the sequence.
struct TRowSource
{
    TEnvelopeRecord* Record = nullptr;
    const TSubmissionInfo* Subm = nullptr;
    const TProductName* Product = nullptr;
};

enum class TRowControl { Edit, Memo, ListBox };

struct TEnvelopeRow
{
    const char* Control = "";
    const char* Label = "";
    TRowControl Kind = TRowControl::Edit;
    // Per variant: the path ("" an empty row, "-" the row hidden and
    // emptied); a second entry of nullptr reads as the first.
    const char* Field[2] = {"", nullptr};
    bool Listed = false;            // one line per value; else the values joined
    const char* Separator = ", ";
    QString (*Lookup)(const QString&) = nullptr; // applied to each value
    QStringList (*Compute)(const TRowSource&, int variant) = nullptr; // instead of the field
};

struct TEnvelopeColumn
{
    const char* Caption[2] = {"", nullptr}; // nullptr: as variant 0
    const char* Field[2] = {"", nullptr};
    QString (*Lookup)(const QString&) = nullptr;
    bool CommaText = false; // a text list as comma text; else joined ", "
};

struct TEnvelopeList
{
    const char* Control = "";
    const char* Label = "";
    const char* Items[2] = {"", nullptr}; // path of the rows' records ("" the record itself)
    std::vector<TEnvelopeColumn> Columns;
    QList<QStringList> (*Compute)(const TRowSource&) = nullptr; // instead of Items
};

struct TEnvelopePageDesc
{
    int PageIndex = -1;
    const char* Group = nullptr; // the group box that holds the rows (nullptr: none)
    const char* GroupCaption = "";
    std::vector<TEnvelopeRow> Rows;
    std::vector<TEnvelopeList> Lists;
    // Filled with the sequence's number when the page has no envelope
    // (nullptr: the page stays empty).
    const char* SequenceOnly = nullptr;
    const char* CountryList = nullptr; // the country switch's combo box
};

// The table of a page (EU20 and EU30 give the same table, and so on); null for None.
const TEnvelopePageDesc* EnvelopePageDesc(TEnvelopePage page);
// Every table once, in page order (the window builds its controls from them).
QList<const TEnvelopePageDesc*> EnvelopePageDescs();

struct TEnvelopeRowValue
{
    QString Control;
    QStringList Lines; // one line for an edit
    bool Visible = true;
};

struct TEnvelopeListValue
{
    QString Control;
    QStringList Columns;
    QList<QStringList> Rows;
};

struct TEnvelopePageValues
{
    TEnvelopePage Page = TEnvelopePage::None;
    int PageIndex = -1;
    QString Caption;
    QStringList Countries;  // items of the country switch; empty without one
    bool HasEnvelope = false;
    QList<TEnvelopeRowValue> Rows;
    QList<TEnvelopeListValue> Lists;

    // The row's lines joined by "\n"; empty for a row not listed.
    QString Text(const QString& control) const;
    const TEnvelopeRowValue* Row(const QString& control) const;
    const TEnvelopeListValue* List(const QString& control) const;
};

// The page's values for the sequence, from its envelope at `envelope` (the
// country switch's index; other pages read their first envelope). Missing
// records and empty lists give empty rows, never a failure.
TEnvelopePageValues EnvelopePageValues(const TSubmissionInfo* subm, TEnvelopePage page, int envelope = 0);

// The EU and GC envelopes the country switch offers, in order, read by
// their own class; null entries for records of another class.
QList<TEnvelopeRecord*> CountryEnvelopes(const TSubmissionInfo* subm, TEnvelopePage page);
// The page of the envelope's own class: EU20/EU30 for EU records, GC10/GC11
// for GC records; `page` otherwise.
TEnvelopePage PageOfEnvelope(const TEnvelopeRecord* record, TEnvelopePage page);

// Text-list helpers of the pages.
QString CommaText(const QStringList& items);
// Brand names in order, each left out when it equals one already kept (ignoring case).
QString JoinBrandNames(const QStringList& names);
