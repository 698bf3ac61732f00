#pragma once

// The study valid values of the search window: categories, the property set
// and the file-tag set, each with its valid values (realm and value).
//
// Ownership: a `TValidValueObject` owns its categories and its two sets; each
// category or set owns its items. An item refers back to the one holder it
// belongs to (the other two references stay null).

#include "core/base/objectlist.h"
#include "core/base/tobject.h"

#include <QString>

#include <memory>

class TValidValueCategory;
class TValidValueProperty;
class TValidValueFileTag;

class TValidValueItem : public TObject
{
public:
    QString Realm;
    QString Value;
    TValidValueCategory* ValidValueCategory = nullptr; // not owned
    TValidValueProperty* ValidValueProperty = nullptr; // not owned
    TValidValueFileTag* ValidValueFileTag = nullptr;   // not owned
};

class TValidValueCategory : public TObject
{
public:
    QString name;
    TObjectList<TValidValueItem> ValidValueItemList;

    // A new item of this category, appended.
    TValidValueItem* AddItem(const QString& realm, const QString& value);
};

class TValidValueProperty : public TObject
{
public:
    TObjectList<TValidValueItem> ValidValueItemList;

    TValidValueItem* AddItem(const QString& realm, const QString& value);
};

class TValidValueFileTag : public TObject
{
public:
    TObjectList<TValidValueItem> ValidValueItemList;

    TValidValueItem* AddItem(const QString& realm, const QString& value);
};

class TValidValueObject : public TObject
{
public:
    TObjectList<TValidValueCategory> ValidValueCategoryList;
    std::unique_ptr<TValidValueProperty> ValidValueProperty; // null until read
    std::unique_ptr<TValidValueFileTag> ValidValueFileTag;   // null until read

    // The first category with that name; null when none.
    TValidValueCategory* FindCategory(const QString& name) const;
};
