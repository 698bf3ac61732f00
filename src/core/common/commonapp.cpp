// The common functions that read the open application.
#include "core/common/commoncontext.h"
#include "core/common/commontext.h"

#include "core/folders/folders.h"
#include "core/model/applicationinfo.h"
#include "core/model/defineunit.h"
#include "core/model/stfmodel.h"

namespace {

// Without a backbone manager the type is btNone, which openSequences treats like a single open
// sequence.
TBackboneType openBackboneType()
{
    const TBackboneInfoManager* m = CommonContext().BackboneInfoManager;
    return m ? m->BackboneType : btNone;
}

// The sequences of the open application (whole application) or the single
// open sequence, in list order.
QList<const TSubmissionInfo*> openSequences()
{
    QList<const TSubmissionInfo*> result;
    const TCommonContext& c = CommonContext();
    if (openBackboneType() != btApplication) {
        if (c.SubmissionInfo)
            result.append(c.SubmissionInfo);
    } else if (c.ApplicationInfo) {
        for (const TSubmissionInfo* s : c.ApplicationInfo->GetSubmissionList())
            result.append(s);
    }
    return result;
}

} // namespace

// Orders two tags by the place GetTagTitleOrder gives their names in the title list. A missing
// list counts as empty and a null tag as an empty name, so both can still be compared. The list is
// copied to a QStringList on every call, which a sort over many tags repeats for each comparison.
int CompareFileTagsByTitleOrder(const TSTFFileTag* tag1, const TSTFFileTag* tag2)
{
    const TStringList* titles = CommonContext().STFFileTagTitleList;
    const QStringList list = titles ? titles->ToStringList() : QStringList();
    const int a = GetTagTitleOrder(list, tag1 ? tag1->Name : QString());
    const int b = GetTagTitleOrder(list, tag2 ? tag2->Name : QString());
    return a < b ? -1 : (a > b ? 1 : 0);
}

void GetSequenceNumberList(TStringList& list)
{
    list.Clear();
    for (const TSubmissionInfo* s : openSequences())
        list.Add(s->SequenceNumber);
}

void GetSubmissionTypeList(TStringList& list)
{
    list.Clear();
    const bool whole = openBackboneType() == btApplication;
    for (const TSubmissionInfo* s : openSequences()) {
        bool seen = false;
        // Repeats are looked for only in a whole application; the loop is skipped for a single
        // sequence, which has one type to add. The first spelling met is the one kept.
        for (int i = 0; whole && i < list.Count() && !seen; ++i)
            seen = SameText(list[i], s->SubmissionType);
        if (!seen)
            list.Add(s->SubmissionType);
    }
}

// False only when one of the added sequence numbers occurs in the text. The two NeeS types answer
// true before the list is consulted, and so does a missing or empty list.
bool IsOutsideAddedSequences(const QString& text)
{
    const TBackboneType type = openBackboneType();
    if (type == btNeeSApp || type == btNeeSSubm)
        return true;
    const TStringList* added = CommonContext().AddSequenceNumberList;
    if (!added)
        return true;
    for (int i = 0; i < added->Count(); ++i)
        if (Pos((*added)[i], text) > 0)
            return false;
    return true;
}

QString GetLeafRelativePath(const TLeafInfo* leaf)
{
    if (!leaf || !leaf->SubmInfo || !leaf->SubmInfo->BackboneInfo)
        return QString();
    // The root needs its closing slash before it is measured: "D:\work" becomes "D:/work/", 8
    // characters, and "D:/work/0001/a.pdf" then yields "0001/a.pdf" with no leading slash.
    QString root = GetParentFolderPath(leaf->SubmInfo->BackboneInfo->BackboneRootUrl);
    root.replace(u'\\', u'/');
    if (!root.endsWith(u'/'))
        root += u'/';
    // The prefix is cut by its length, as the leaf's url starts with its application folder.
    return leaf->url.mid(root.size());
}
