/*
 * Vets a sequence from outside the open application and gathers what a question to the user about
 * it needs. CheckBackboneFile tests the XML files on disk and reports problems as text, while
 * CompareAddedSequence tests number and region against the sequences already held. The identity
 * functions rest on one recursive walk over the envelope records, which picks out fields by name.
 * OfAnotherApplication and SequenceApplicationName both build on ApplicationIdentity, so a change
 * to its region rules alters the comparison and the displayed text together.
 */
#include "mainwindow/addsequence.h"

#include "core/model/applicationinfo.h"
#include "core/model/envelopefields.h"
#include "core/xml/xmldom.h"
#include "parsing/dmparse.h"

#include <QFileInfo>

namespace {

void AddEntry(QStringList& broken, const QString& text)
{
    broken.append(text);
    // The list grows by two per problem, so two problems give a size of 4, not 2.
    broken.append(QString());
}

QString LoadFailure(const TXmlDocument& doc)
{
    // Depth is asked first because it has its own message; whatever else failed gets the general
    // one. Call this on the very document whose load or check just failed.
    if (doc.TooDeep())
        return TDmParse::LangText(QStringLiteral("msg.open.xml.too.deep"));
    return QStringLiteral("The file is not well-formed XML.");
}

} // namespace

bool CheckBackboneFile(TDmParse& parser, TBackboneInfo* backbone, QStringList& broken)
{
    if (!backbone)
        return false;
    const QString index = backbone->BackboneUrl;
    if (!QFileInfo(index).isFile()) {
        AddEntry(broken, TDmParse::LangText(QStringLiteral("log.index.xml.not.exist")) + QLatin1Char('\r') + index);
        return false;
    }
    bool result = true;
    TXmlDocument doc;
    // The parse recovers from errors, so a load can succeed on damaged XML; WellFormed has to be
    // asked as well.
    if (!doc.LoadFromFile(index) || !doc.WellFormed()) {
        AddEntry(broken, TDmParse::LangText(QStringLiteral("msg.open.index.xml.failed")) + QLatin1Char('\r') + index
                             + QStringLiteral(". ") + LoadFailure(doc));
        // No return here: the regional file is still looked at, so one call can report both files.
        result = false;
    }
    QString regional;
    try {
        // The parser wants a submission to work from, so a temporary one carries just the
        // backbone. It ends with the try block, which is why the file name is declared outside.
        TSubmissionInfo probe;
        probe.BackboneInfo = backbone;
        regional = parser.getModule1FileName(doc.DocumentElement(), &probe);
    } catch (const std::exception&) {
        regional.clear();
    }
    // Without a regional file name no entry is added, and the verdict on the index stands.
    if (regional.isEmpty())
        return result;
    if (QFileInfo(regional).isFile()) {
        TXmlDocument rdoc;
        if (!rdoc.LoadFromFile(regional) || !rdoc.WellFormed()) {
            AddEntry(broken, TDmParse::LangText(QStringLiteral("msg.open.regional.xml.failed")) + QLatin1Char('\r')
                                 + regional + QStringLiteral(". ") + LoadFailure(rdoc));
            return false;
        }
        // Returns the stored result, not true, so that a good regional file doesn't hide a bad
        // index.
        return result;
    }
    AddEntry(broken, TDmParse::LangText(QStringLiteral("log.regional.xml.not.exist")) + QLatin1Char('\r') + regional);
    return false;
}

TAddedSequenceFit CompareAddedSequence(const TApplicationInfo& app, const TSubmissionInfo& added)
{
    for (int i = 0; i < app.GetSubmissionCount(); ++i) {
        const TSubmissionInfo* s = app.GetSubmissionByIndex(i);
        if (!s)
            continue;
        // Numbers are compared as text, so "1" and "0001" differ. The number is tested before the
        // region within one sequence, but an earlier sequence of another region ends the loop
        // before a later duplicate is reached.
        if (s->SequenceNumber == added.SequenceNumber)
            return asfDuplicate;
        if (s->Region.compare(added.Region, Qt::CaseInsensitive) != 0)
            return asfOtherRegion;
    }
    // Also the answer for an application without sequences.
    return asfFits;
}

namespace {

// Every non-empty value of the named fields in the records, nested ones too.
void CollectFieldValues(const TEnvelopeRecord* record, const QStringList& names, QStringList& out, int depth = 0)
{
    // Records at depths 0 to 16 are read; anything nested deeper is silently left out. The null
    // test also covers absent nested records.
    if (!record || depth > 16)
        return;
    auto& r = const_cast<TEnvelopeRecord&>(*record);
    for (const TFieldDesc* f : record->Fields().AllFields()) {
        // The name decides for text and text lists only; nested records are entered whatever their
        // field is called.
        const bool wanted = names.contains(QLatin1String(f->Name));
        switch (f->Kind) {
        case TFieldKind::Text:
            if (wanted && !f->Text(r)->trimmed().isEmpty())
                out << f->Text(r)->trimmed();
            break;
        case TFieldKind::TextList:
            if (wanted)
                for (const QString& v : *f->TextList(r))
                    if (!v.trimmed().isEmpty())
                        out << v.trimmed();
            break;
        case TFieldKind::Record:
            CollectFieldValues(f->Nested(r), names, out, depth + 1);
            break;
        case TFieldKind::RecordList:
            for (int i = 0; i < f->Count(r); ++i)
                CollectFieldValues(f->Item(r, i), names, out, depth + 1);
            break;
        default:
            break;
        }
    }
}

QStringList CollectEnvelopeValues(const TSubmissionInfo& s, const QStringList& names)
{
    QStringList out;
    for (const TEnvelopeRecord* e : s.EnvelopeList)
        CollectFieldValues(e, names, out);
    // Envelopes often repeat a value; the first occurrence keeps its place, so A, B, A becomes A,
    // B.
    out.removeDuplicates();
    return out;
}

} // namespace

QStringList ApplicationIdentity(const TSubmissionInfo& sequence)
{
    const QString region = sequence.Region.toLower();
    QStringList ids;
    if (region == QLatin1String("eu")) {
        ids = CollectEnvelopeValues(sequence, {QStringLiteral("TrackingNumbers"), QStringLiteral("TrackNumbers")});
    } else if (region == QLatin1String("us")) {
        if (!sequence.ApplicationNumber.trimmed().isEmpty())
            ids << sequence.ApplicationNumber.trimmed();
    } else {
        ids = CollectEnvelopeValues(sequence, {QStringLiteral("ApplicationNumbers"), QStringLiteral("ApplicationNumber"),
                                               QStringLiteral("ProductNumber")});
        // The submission's own number serves only when the envelopes gave nothing; the eu branch
        // has no such fallback.
        if (ids.isEmpty() && !sequence.ApplicationNumber.trimmed().isEmpty())
            ids << sequence.ApplicationNumber.trimmed();
    }
    return ids;
}

bool OfAnotherApplication(const TSubmissionInfo& sequence, const TSubmissionInfo& other)
{
    const QStringList a = ApplicationIdentity(sequence);
    const QStringList b = ApplicationIdentity(other);
    // An unknown identity is no proof of a difference, so the answer is false.
    if (a.isEmpty() || b.isEmpty())
        return false;
    // One shared value is enough: {A, B} and {B, C} count as the same application. The match is
    // exact, including case.
    for (const QString& v : a)
        if (b.contains(v))
            return false;
    return true;
}

const TSubmissionInfo* LastSequence(const TApplicationInfo& app)
{
    const TSubmissionInfo* last = nullptr;
    for (int i = 0; i < app.GetSubmissionCount(); ++i) {
        const TSubmissionInfo* s = app.GetSubmissionByIndex(i);
        if (!s)
            continue;
        bool okA = false, okB = false;
        const qlonglong a = s->SequenceNumber.toLongLong(&okA);
        const qlonglong b = last ? last->SequenceNumber.toLongLong(&okB) : 0;
        // Numbers are compared by value when both parse, so "10" beats "9", which a text
        // comparison would reverse. Otherwise text order decides. The strict comparison keeps the
        // earlier sequence on a tie.
        if (!last || (okA && okB ? a > b : s->SequenceNumber > last->SequenceNumber))
            last = s;
    }
    return last;
}

QString SequenceApplicationName(const TSubmissionInfo& sequence)
{
    QStringList names;
    // The sequence's own product name wins; the envelopes are searched only when it is blank.
    if (!sequence.ProductNameString.trimmed().isEmpty())
        names << sequence.ProductNameString.trimmed();
    else
        names = CollectEnvelopeValues(sequence, {QStringLiteral("InventedNames"), QStringLiteral("InventedName"),
                                                 QStringLiteral("ProdName"), QStringLiteral("ProductName")});
    const QString ids = ApplicationIdentity(sequence).join(QStringLiteral(", "));
    const QString name = names.join(QStringLiteral(", "));
    if (name.isEmpty())
        return ids;
    // Name "Alpha" with identities 1 and 2 gives "Alpha (1, 2)"; with one part missing the other
    // stands alone, and with both missing the result is empty.
    return ids.isEmpty() ? name : name + QStringLiteral(" (") + ids + QLatin1Char(')');
}
