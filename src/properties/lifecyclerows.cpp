/*
 * Turns the versions of a document into display rows, in list order, and marks the last row whose
 * sequence equals the own leaf's. Region and study flag decide how a version is labelled: sequence
 * and ID, or sequence and link for module-1 leaves of jp. The result goes back by value, and its
 * rows point at the leaves without owning them.
 */
#include "properties/lifecyclerows.h"

#include "core/lang/dmlang.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"

namespace {

QString SequenceOf(const TLeafInfo* leaf)
{
    return leaf->SubmInfo ? leaf->SubmInfo->SequenceNumber : QString();
}

} // namespace

TLifecycleRows BuildLifecycleRows(const QList<TLeafInfo*>& versions, const TLeafInfo* ownLeaf, const QString& region,
                                  bool forStudy)
{
    TLifecycleRows result;
    const bool eaeu = region == QLatin1String("eaeu");
    const bool jp = region == QLatin1String("jp");
    const QString ownSequence = ownLeaf ? SequenceOf(ownLeaf) : QString();
    const auto seqId = [&](const TLeafInfo* v) {
        if (!forStudy && eaeu)
            return v->EAEU().SubmissionSequence + QLatin1Char('/') + v->ID;
        return SequenceOf(v) + QLatin1Char('/') + v->ID;
    };
    for (TLeafInfo* v : versions) {
        if (!v)
            continue;
        TRevisionRow row;
        row.Leaf = v;
        const bool jpModule1 = !forStudy && jp && IsM1Leaf(v);
        if (jpModule1) {
            row.SequenceAndID = SequenceOf(v) + QLatin1Char('-') + v->xlink_href;
            // Rows is still empty only for the first non-null version, so that version alone
            // decides the caption.
            if (result.Rows.isEmpty())
                result.LinkCaption = true;
        } else {
            row.SequenceAndID = seqId(v);
        }
        row.Title = v->title;
        row.Operation = v->operation;
        if (TLeafInfo* m = GetModifiedLeaf(v)) {
            // A modified leaf without submission data leaves the cell empty; modified_file is not
            // used as a substitute then.
            if (m->SubmInfo)
                row.ModifiedSequenceAndID = jpModule1 ? m->xlink_href : seqId(m);
        } else if (!forStudy) {
            row.ModifiedSequenceAndID = v->modified_file;
        }
        if (v->operation == QLatin1String("delete")) {
            row.StatusText = DmLang ? DmLang->GetCommonStr(QStringLiteral("str.na")) : QString();
            row.ImageIndex = lcsDeleteLeaf;
        } else {
            const quint8 status = GetLeafLifecycleStatus(v);
            row.StatusText = GetLifecycleStatusStr(status);
            row.ImageIndex = v->operation == QLatin1String("new") && status == lcsCurrent ? -1 : status;
        }
        // Later matches overwrite earlier ones. The size is read before the append, so it is the
        // index of this row.
        if (ownLeaf && SequenceOf(v) == ownSequence)
            result.Focused = result.Rows.size();
        result.Rows << row;
    }
    return result;
}
