/*
 * Holds the add-unless-present rules of the model's tree and activity entries, and pins the size
 * and aggregate form that the node record relies on. The adders that take a unique_ptr by
 * reference move from it only after the duplicate test has passed, so a refused object still
 * belongs to the caller. Both activity variants share one test, IsListedIn.
 */
#include "core/model/defineunit.h"

#include "core/model/applicationinfo.h"

#include <type_traits>

static_assert(sizeof(TNodeType) == 1 && sizeof(TDocType) == 1);
static_assert(std::is_aggregate_v<TItemNodeInfo>);

const TItemNodeStudyInfo& TItemNodeInfo::EmptyStudy()
{
    // One instance, built on the first call, serves every record without a study part, so reading
    // such a record allocates nothing and the returned reference stays valid.
    static const TItemNodeStudyInfo empty;
    return empty;
}

TNeESCumulative::~TNeESCumulative()
{
    // The entries of ChildList, last first, then the list.
    ChildList.Clear();
}

bool TNeESCumulative::AddToChildList(std::unique_ptr<TNeESCumulative>& NewLevelObj)
{
    if (!NewLevelObj)
        return false;
    if (NewLevelObj->LevelType == ltFolder) {
        for (const TNeESCumulative* e : ChildList) {
            if (e->DisplayString == NewLevelObj->DisplayString
                && e->LevelDepth == NewLevelObj->LevelDepth
                && e->LevelType == NewLevelObj->LevelType
                && e->ParentLevelDisplayStr == NewLevelObj->ParentLevelDisplayStr
                && e->RelativePath == NewLevelObj->RelativePath)
                return false;
        }
    }
    ChildList.Add(std::move(NewLevelObj));
    return true;
}

bool TReguActListItem::IsListedIn(const QList<TReguActListItem*>& list) const
{
    for (const TReguActListItem* e : list) {
        if (!e)
            continue;
        // An empty title names no activity (eu or ch without envelope): only the members count.
        if (!actTitle.isEmpty() && e->actTitle == actTitle)
            return true;
        // With actSubmInfo at sequence "0003", an entry listing "0003" refuses the item even if
        // the titles differ. An item with neither title nor actSubmInfo matches nothing.
        if (actSubmInfo && e->actSequenceList.contains(actSubmInfo->SequenceNumber, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool TReguActListItem::AddToReguList(QList<TReguActListItem*>& AReguActList)
{
    if (IsListedIn(AReguActList))
        return false;
    AReguActList.append(this);
    return true;
}

bool TReguActListItem::AddToReguList(TObjectList<TReguActListItem>& AReguActList,
                                     std::unique_ptr<TReguActListItem>& item)
{
    if (!item)
        return false;
    // IsListedIn reads plain pointers, so the owning list is mirrored in a temporary one;
    // ownership is untouched until the final Add.
    QList<TReguActListItem*> refs;
    refs.reserve(AReguActList.Count());
    for (TReguActListItem* e : AReguActList)
        refs.append(e);
    if (item->IsListedIn(refs))
        return false;
    AReguActList.Add(std::move(item));
    return true;
}
