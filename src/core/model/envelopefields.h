#pragma once

// Field descriptor tables of the envelope records: class name and, per field,
// its name, kind and access. The XPath mapper fills records through them and
// the metadata nodes walk them.
//
// A record class lists its own fields in declaration order and names its
// base class's table; AllFields() gives the own fields first, then those of
// the bases upwards. A table is declared with Field<&Class::Member>("Name"):
// the kind follows from the member's type (QString text, QStringList text
// list, TObjectList<X> record list, std::unique_ptr<X> nested record, int,
// bool).

#include "core/base/objectlist.h"

#include <QString>
#include <QStringList>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <vector>

class TEnvelopeRecord;

enum class TFieldKind { Text, TextList, RecordList, Record, Integer, Boolean };

struct TFieldDesc
{
    const char* Name = "";
    TFieldKind Kind = TFieldKind::Text;
    QString* (*Text)(TEnvelopeRecord&) = nullptr;
    QStringList* (*TextList)(TEnvelopeRecord&) = nullptr;
    int* (*Integer)(TEnvelopeRecord&) = nullptr;
    bool* (*Boolean)(TEnvelopeRecord&) = nullptr;
    // Record lists: entry count, entry i, append (false when the item's class does not fit the list).
    int (*Count)(const TEnvelopeRecord&) = nullptr;
    TEnvelopeRecord* (*Item)(const TEnvelopeRecord&, int) = nullptr;
    bool (*Append)(TEnvelopeRecord&, std::unique_ptr<TEnvelopeRecord>&) = nullptr;
    // Nested records: the object (null when absent), and its release.
    TEnvelopeRecord* (*Nested)(const TEnvelopeRecord&) = nullptr;
    void (*Release)(TEnvelopeRecord&) = nullptr;
};

struct TRecordFields
{
    const char* ClassName = "";
    std::vector<TFieldDesc> Own;
    const TRecordFields* Base = nullptr;

    // Own fields, then the bases' fields upwards.
    std::vector<const TFieldDesc*> AllFields() const
    {
        std::vector<const TFieldDesc*> all;
        for (const TRecordFields* t = this; t; t = t->Base)
            for (const TFieldDesc& f : t->Own)
                all.push_back(&f);
        return all;
    }
    const TFieldDesc* Find(const char* name) const
    {
        for (const TFieldDesc* f : AllFields())
            if (std::strcmp(f->Name, name) == 0)
                return f;
        return nullptr;
    }
};

namespace envelopefields_detail {

template <class M>
struct MemberTraits;
template <class C, class V>
struct MemberTraits<V C::*>
{
    using Class = C;
    using Value = V;
};

template <class T>
struct IsObjectList : std::false_type {};
template <class T>
struct IsObjectList<TObjectList<T>> : std::true_type { using Item = T; };

template <class T>
struct IsUniquePtr : std::false_type {};
template <class T>
struct IsUniquePtr<std::unique_ptr<T>> : std::true_type { using Item = T; };

template <auto M>
auto& Member(TEnvelopeRecord& r)
{
    using C = typename MemberTraits<decltype(M)>::Class;
    return static_cast<C&>(r).*M;
}
template <auto M>
const auto& Member(const TEnvelopeRecord& r)
{
    using C = typename MemberTraits<decltype(M)>::Class;
    return static_cast<const C&>(r).*M;
}

} // namespace envelopefields_detail

template <auto M>
TFieldDesc Field(const char* name)
{
    namespace d = envelopefields_detail;
    using V = typename d::MemberTraits<decltype(M)>::Value;
    TFieldDesc f;
    f.Name = name;
    if constexpr (std::is_same_v<V, QString>) {
        f.Kind = TFieldKind::Text;
        f.Text = [](TEnvelopeRecord& r) { return &d::Member<M>(r); };
    } else if constexpr (std::is_same_v<V, QStringList>) {
        f.Kind = TFieldKind::TextList;
        f.TextList = [](TEnvelopeRecord& r) { return &d::Member<M>(r); };
    } else if constexpr (std::is_same_v<V, int>) {
        f.Kind = TFieldKind::Integer;
        f.Integer = [](TEnvelopeRecord& r) { return &d::Member<M>(r); };
    } else if constexpr (std::is_same_v<V, bool>) {
        f.Kind = TFieldKind::Boolean;
        f.Boolean = [](TEnvelopeRecord& r) { return &d::Member<M>(r); };
    } else if constexpr (d::IsObjectList<V>::value) {
        using Item = typename d::IsObjectList<V>::Item;
        f.Kind = TFieldKind::RecordList;
        f.Count = [](const TEnvelopeRecord& r) { return d::Member<M>(r).Count(); };
        f.Item = [](const TEnvelopeRecord& r, int i) -> TEnvelopeRecord* { return d::Member<M>(r).Items(i); };
        f.Append = [](TEnvelopeRecord& r, std::unique_ptr<TEnvelopeRecord>& item) {
            Item* typed = dynamic_cast<Item*>(item.get());
            if (!typed)
                return false;
            item.release();
            d::Member<M>(r).Add(std::unique_ptr<Item>(typed));
            return true;
        };
    } else if constexpr (d::IsUniquePtr<V>::value) {
        f.Kind = TFieldKind::Record;
        f.Nested = [](const TEnvelopeRecord& r) -> TEnvelopeRecord* { return d::Member<M>(r).get(); };
        f.Release = [](TEnvelopeRecord& r) { d::Member<M>(r).reset(); };
    } else {
        static_assert(sizeof(V) == 0, "no field kind for this member type");
    }
    return f;
}
