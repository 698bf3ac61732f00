/*
 * Appends items to three kinds of holder and looks categories up by name; AddItem stores a plain
 * pointer back to its holder, so the holder must stay at its address while its items are in use.
 */
#include "parsing/validvalues.h"

TValidValueItem* TValidValueCategory::AddItem(const QString& realm, const QString& value)
{
    TValidValueItem* item = ValidValueItemList.Emplace();
    item->Realm = realm;
    item->Value = value;
    item->ValidValueCategory = this;
    return item;
}

TValidValueItem* TValidValueProperty::AddItem(const QString& realm, const QString& value)
{
    TValidValueItem* item = ValidValueItemList.Emplace();
    item->Realm = realm;
    item->Value = value;
    item->ValidValueProperty = this;
    return item;
}

TValidValueItem* TValidValueFileTag::AddItem(const QString& realm, const QString& value)
{
    TValidValueItem* item = ValidValueItemList.Emplace();
    item->Realm = realm;
    item->Value = value;
    item->ValidValueFileTag = this;
    return item;
}

TValidValueCategory* TValidValueObject::FindCategory(const QString& name) const
{
    // Names are compared case-sensitively; a later category with the same name is never reached.
    for (int i = 0; i < ValidValueCategoryList.Count(); ++i)
        if (ValidValueCategoryList[i]->name == name)
            return ValidValueCategoryList[i];
    return nullptr;
}
