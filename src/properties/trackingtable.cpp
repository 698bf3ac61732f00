/*
 * Gathers the EU envelopes of an application's sequences into a table of sequences against
 * countries, and writes a finished table as plain text, HTML or a workbook. TrackingEnvelopes
 * decides which envelopes count, and BuildTrackingTable turns their countries into marks. The
 * three writers work from a TTrackingExport alone, so its captions, pairs and cells must be filled
 * before they are called. No state is kept between calls.
 */
#include "properties/trackingtable.h"

#include "core/common/commontext.h"
#include "core/exports/exportfile.h"
#include "core/exports/workbook.h"
#include "core/model/applicationinfo.h"
#include "core/model/envelopes_eu.h"
#include "parsing/displayformat.h"

#include <algorithm>

namespace {

// Compares as text, not as numbers: "2.0" sorts before "3.0" and is accepted. "3.0.1" and "3.0.2"
// sort after it, so they must be named, while "3.1" is refused.
bool IsListedVersion(const QString& v)
{
    return v < QLatin1String("3.0") || v == QLatin1String("3.0") || v == QLatin1String("3.0.1")
        || v == QLatin1String("3.0.2");
}

// An envelope of another type, or a null pointer, fails both casts and gives an empty country.
QString CountryOf(const TEnvelopeRecord* e)
{
    if (const auto* a = dynamic_cast<const TEu20Envelope*>(e))
        return a->Country;
    if (const auto* b = dynamic_cast<const TEU30Envelope*>(e))
        return b->Country;
    return {};
}

// Puts the second list in brackets only when both have text: "A" and "b" give "A (b)", while "b"
// alone stays "b". Blank text counts as missing.
QString Product(const QStringList& names, const QStringList& inns)
{
    const QString n = JoinStrings(names);
    const QString i = JoinStrings(inns);
    if (n.trimmed().isEmpty())
        return i.trimmed().isEmpty() ? QString() : i;
    return i.trimmed().isEmpty() ? n : n + QStringLiteral(" (") + i + QLatin1Char(')');
}

// Text already at or over the width is returned whole, never cut, so a long cell pushes the later
// columns right.
QString PadRight(const QString& s, int width)
{
    return s.size() >= width ? s : s + QString(width - s.size(), QLatin1Char(' '));
}

} // namespace

// The result holds borrowed pointers to envelopes in the submission's own list, so it must not
// outlive them. A null submission or an unlisted version gives an empty list.
QList<const TEnvelopeRecord*> TrackingEnvelopes(const TSubmissionInfo* s)
{
    QList<const TEnvelopeRecord*> out;
    if (!s || !IsListedVersion(s->M1DTDVersion))
        return out;
    for (const TEnvelopeRecord* e : s->EuEnvelopeList)
        if (dynamic_cast<const TEu20Envelope*>(e) || dynamic_cast<const TEU30Envelope*>(e))
            out << e;
    return out;
}

TTrackingTable BuildTrackingTable(const TApplicationInfo& app, bool isApplication, const QStringList& countries)
{
    TTrackingTable t;
    t.Countries = countries;
    std::sort(t.Countries.begin(), t.Countries.end());
    // The sorted countries are still returned here, so the caller gets columns without rows.
    if (!isApplication)
        return t;
    for (int i = 0; i < app.SubmissionList.Count(); ++i) {
        TSubmissionInfo* s = app.SubmissionList[i];
        TTrackingRow row;
        row.Submission = s;
        row.SequenceNumber = s->SequenceNumber;
        QStringList countries;
        // A sequence without usable envelopes still gets a row, with every mark blank.
        for (const TEnvelopeRecord* e : TrackingEnvelopes(s))
            countries << CountryOf(e);
        // Marks follow the sorted order of t.Countries, so mark i belongs to country i. Letter
        // case is ignored in the match.
        for (const QString& c : t.Countries)
            row.Marks << (countries.contains(c, Qt::CaseInsensitive) ? QStringLiteral("X") : QStringLiteral(" "));
        t.Rows << row;
    }
    return t;
}

QString TrackingCountryText(const TEnvelopeRecord* envelope)
{
    const QString c = CountryOf(envelope);
    return c + QStringLiteral(" - ") + GetDestinationCodeValue(c);
}

TTrackingEnvelope TrackingEnvelopeOf(const TEnvelopeRecord* envelope)
{
    TTrackingEnvelope v;
    if (const auto* a = dynamic_cast<const TEu20Envelope*>(envelope)) {
        v.Agency = JoinStrings(a->AgencyNames);
        // The agency names come first; the name looked up from the code is used only when they are
        // blank.
        if (v.Agency.trimmed().isEmpty())
            v.Agency = GetEUAgencyName(a->AgencyCode);
        v.Applicant = a->Applicant;
        v.Product = Product(a->InventedNames, a->Inns);
        v.SequenceNumber = a->SeqNumber;
        v.ApplicationNumber = JoinStrings(a->ApplicationNumbers);
        v.ProcedureType = GetProcedureTypeValue(a->ProcedureType);
        v.SubmissionType = GetEUSubmissionTypeDisplay(a->SubmissionType);
        v.ATC = JoinStrings(a->Atcs);
        // value(0) gives an empty string when there are no tracking numbers, where indexing would
        // be out of range.
        v.Tracking = a->TrackingNumbers.value(0);
    } else if (const auto* b = dynamic_cast<const TEU30Envelope*>(envelope)) {
        v.Agency = GetEUAgencyName(b->AgencyCode);
        v.Applicant = b->Applicant;
        v.Product = Product(b->InventedNames, b->Inns);
        v.SequenceNumber = b->SeqNumber;
        v.ApplicationNumber = JoinStrings(b->ApplicationNumbers);
        v.ProcedureType = GetProcedureTypeValue(b->ProcedureType);
        // Submission and its ProcedureTracking may each be null; the fields that depend on them
        // then keep their defaults.
        if (b->Submission) {
            v.SubmissionType = GetEUSubmissionTypeDisplay(b->Submission->SubType);
            if (b->Submission->ProcedureTracking)
                v.Tracking = b->Submission->ProcedureTracking->TrackNumbers.value(0);
        }
    }
    return v;
}

QStringList TrackingTableTextLines(const TTrackingExport& e)
{
    QStringList lines{QString(), e.Caption, QString(), e.CountryText};
    for (const auto& p : e.Pairs)
        lines << p.first + p.second;
    lines << QString();
    const auto line = [](const QStringList& cells) {
        QString s;
        // The first column is 12 wide and the others 4, so "X" becomes "X" and three spaces.
        // Headings and rows share this helper, which keeps them aligned.
        for (int i = 0; i < cells.size(); ++i)
            s += PadRight(cells[i], i == 0 ? 12 : 4);
        return s;
    };
    lines << line(e.Headings);
    for (const QStringList& r : e.Rows)
        lines << line(r);
    lines << QString();
    return lines;
}

QStringList TrackingTableHtmlLines(const TTrackingExport& e)
{
    const QString caption = HtmlEscape(e.Caption);
    const QString table = QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"1\">");
    QStringList l{QStringLiteral("<html>"), QStringLiteral("<head>"), QStringLiteral("<title>"), caption,
                  QStringLiteral("</title>"), QStringLiteral("</head>"), QStringLiteral("<body>"), caption,
                  QStringLiteral("<br>"), table};
    l << QStringLiteral("<tr><th colspan=\"2\">") + HtmlEscape(e.CountryText) + QStringLiteral("</th></tr>");
    // Two pairs share one table row, so i steps by 2 and the bound keeps i + 1 a valid index.
    for (int i = 0; i + 1 < e.Pairs.size(); i += 2) {
        l << QStringLiteral("<tr><td>") + HtmlEscape(e.Pairs[i].first + e.Pairs[i].second) + QStringLiteral("</td>");
        l << QStringLiteral("<td>") + HtmlEscape(e.Pairs[i + 1].first + e.Pairs[i + 1].second)
                 + QStringLiteral("</td></tr>");
    }
    l << QStringLiteral("</table>") << QStringLiteral("<br>") << table << QStringLiteral("<tr>");
    for (const QString& h : e.Headings)
        l << QStringLiteral("<td>") + HtmlEscape(h) + QStringLiteral("</td>");
    l << QStringLiteral("</tr>");
    for (const QStringList& r : e.Rows) {
        l << QStringLiteral("<tr>");
        for (int i = 0; i < r.size(); ++i) {
            // A blank mark is a single space, so it is trimmed before the test. The entity must
            // bypass HtmlEscape, or its ampersand would be escaped and shown as text.
            const bool blank = i > 0 && r[i].trimmed().isEmpty();
            l << QStringLiteral("<td>") + (blank ? QStringLiteral("&nbsp;") : HtmlEscape(r[i])) + QStringLiteral("</td>");
        }
        l << QStringLiteral("</tr>");
    }
    l << QStringLiteral("</table>") << QStringLiteral("</body>") << QStringLiteral("</html>");
    return l;
}

bool WriteTrackingTableWorkbook(const QString& fileName, const TTrackingExport& e, QString* error)
{
    TTextWorkbook book(fileName);
    // The error text is copied only if the caller passed a pointer for it; the result is false
    // either way.
    const auto fail = [&] {
        if (error)
            *error = book.Error();
        return false;
    };
    if (!book.IsOpen())
        return fail();
    bool ok = book.Write(0, 0, e.Caption) && book.Write(2, 0, e.CountryText);
    // Pairs fill two columns from row 3: pair 5 goes to row 5, column 1. Headings are fixed at row
    // 8, so rows 3 to 7 hold at most ten pairs.
    for (int i = 0; ok && i < e.Pairs.size(); ++i)
        ok = book.Write(3 + i / 2, i % 2, e.Pairs[i].first + e.Pairs[i].second);
    for (int c = 0; ok && c < e.Headings.size(); ++c)
        ok = book.Write(8, c, e.Headings[c]);
    for (int r = 0; ok && r < e.Rows.size(); ++r)
        for (int c = 0; ok && c < e.Rows[r].size(); ++c)
            ok = book.Write(9 + r, c, e.Rows[r][c]);
    // The first failed write stops the later loops through ok, and Save is then not called.
    if (!ok || !book.Save())
        return fail();
    return true;
}
