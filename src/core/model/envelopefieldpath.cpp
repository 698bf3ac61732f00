/*
 * Resolves dotted field paths against envelope records by way of their field descriptions. Walk
 * follows every part but the last, level by level, and hands the last name back; RecordsAtPath and
 * TextsAtPath then look that name up in each record reached and gather results through Children or
 * TextsOf. IsFieldPath follows a single chain instead, because it asks about fields and not about
 * values.
 */
#include "core/model/envelopefieldpath.h"

namespace {

void TextsOf(TEnvelopeRecord& r, const TFieldDesc& f, QStringList& out)
{
    switch (f.Kind) {
    case TFieldKind::Text: out << *f.Text(r); break;
    // A text list adds as many texts as it has items, possibly none, so positions in the result do
    // not map to records.
    case TFieldKind::TextList: out << *f.TextList(r); break;
    case TFieldKind::Integer: out << QString::number(*f.Integer(r)); break;
    case TFieldKind::Boolean: out << (*f.Boolean(r) ? QStringLiteral("true") : QStringLiteral("false")); break;
    case TFieldKind::Record:
    case TFieldKind::RecordList: break;
    }
}

void Children(TEnvelopeRecord& r, const TFieldDesc& f, QList<TEnvelopeRecord*>& out)
{
    // Null records are dropped here, which lets the callers dereference every gathered pointer
    // without a check.
    if (f.Kind == TFieldKind::Record) {
        if (TEnvelopeRecord* n = f.Nested(r))
            out << n;
    } else if (f.Kind == TFieldKind::RecordList) {
        for (int i = 0; i < f.Count(r); ++i)
            if (TEnvelopeRecord* n = f.Item(r, i))
                out << n;
    }
}

// The records named by every part of the path but the last; the last part in `last`.
QList<TEnvelopeRecord*> Walk(TEnvelopeRecord& record, const QString& path, QString* last)
{
    // Splitting gives at least one part, so there is always a last one to take. Without a dot no
    // parts remain, and the starting record itself is the result.
    QStringList parts = path.split(QLatin1Char('.'));
    *last = parts.takeLast();
    // For "ZASubmissions.Efficacies" with two submissions, the level grows from the one record to
    // both submissions, and "Efficacies" is left in last.
    QList<TEnvelopeRecord*> level{&record};
    for (const QString& part : parts) {
        QList<TEnvelopeRecord*> next;
        // A record without the named field simply drops out; once a level is empty, so are all
        // later ones.
        for (TEnvelopeRecord* r : level)
            if (const TFieldDesc* f = FindRecordField(*r, part))
                Children(*r, *f, next);
        level = next;
    }
    return level;
}

} // namespace

const TFieldDesc* FindRecordField(const TEnvelopeRecord& record, const QString& name)
{
    // The bytes need a named variable, since constData points into them during the lookup.
    const QByteArray n = name.toLatin1();
    return record.Fields().Find(n.constData());
}

QList<TEnvelopeRecord*> RecordsAtPath(TEnvelopeRecord& record, const QString& path)
{
    if (path.isEmpty())
        return {&record};
    QString last;
    QList<TEnvelopeRecord*> out;
    for (TEnvelopeRecord* r : Walk(record, path, &last))
        if (const TFieldDesc* f = FindRecordField(*r, last))
            Children(*r, *f, out);
    return out;
}

QStringList TextsAtPath(TEnvelopeRecord& record, const QString& path)
{
    QString last;
    QStringList out;
    if (path.isEmpty())
        return out;
    for (TEnvelopeRecord* r : Walk(record, path, &last))
        if (const TFieldDesc* f = FindRecordField(*r, last))
            TextsOf(*r, *f, out);
    return out;
}

bool IsFieldPath(const TEnvelopeRecord& record, const QString& path)
{
    const TRecordFields* fields = &record.Fields();
    const QStringList parts = path.split(QLatin1Char('.'));
    // Nested classes are found through a record of the field (the default
    // objects of nested members, or a list entry when there is one).
    const TEnvelopeRecord* current = &record;
    for (int i = 0; i < parts.size(); ++i) {
        const QByteArray n = parts[i].toLatin1();
        const TFieldDesc* f = fields->Find(n.constData());
        if (!f)
            return false;
        // The last part may be a field of any kind; only the earlier parts have to lead into a
        // record.
        if (i + 1 == parts.size())
            return true;
        const TEnvelopeRecord* next = nullptr;
        if (f->Kind == TFieldKind::Record)
            next = f->Nested(*current);
        else if (f->Kind == TFieldKind::RecordList && f->Count(*current) > 0)
            next = f->Item(*current, 0);
        else if (f->Kind == TFieldKind::RecordList)
            return true; // an empty list: its entries' fields cannot be checked
        if (!next)
            return false;
        current = next;
        fields = &next->Fields();
    }
    return false;
}
