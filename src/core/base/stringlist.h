#pragma once

#include "core/base/tobject.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <vector>

// An ordered list of texts, each with an optional object. Looking a text up
// compares without regard to case unless CaseSensitive is set. With
// OwnsObjects the list frees the objects it drops and holds at the end.
class TStringList
{
public:
    explicit TStringList(bool ownsObjects = false) : m_ownsObjects(ownsObjects) {}
    TStringList(const TStringList&) = delete;
    TStringList& operator=(const TStringList&) = delete;
    ~TStringList() { Clear(); }

    bool OwnsObjects() const { return m_ownsObjects; }
    void SetOwnsObjects(bool owns) { m_ownsObjects = owns; }
    bool CaseSensitive() const { return m_caseSensitive; }
    void SetCaseSensitive(bool cs) { m_caseSensitive = cs; }

    int Count() const { return static_cast<int>(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    const QString& operator[](int i) const { return m_items[static_cast<size_t>(i)].text; }
    const QString& Strings(int i) const { return m_items[static_cast<size_t>(i)].text; }
    void SetString(int i, const QString& s)
    {
        ForgetNames();
        m_items[static_cast<size_t>(i)].text = s;
    }
    TObject* Objects(int i) const { return m_items[static_cast<size_t>(i)].object; }
    template <class T>
    T* ObjectAs(int i) const
    {
        return static_cast<T*>(m_items[static_cast<size_t>(i)].object);
    }
    // Replaces the object of an entry (an owned old object is freed).
    void SetObject(int i, TObject* obj);

    int Add(const QString& s) { return AddObject(s, nullptr); }
    int AddObject(const QString& s, TObject* obj);
    void AddStrings(const QStringList& list);
    void Insert(int i, const QString& s, TObject* obj = nullptr);
    // Removes one entry (frees its object when the list owns objects).
    void Delete(int i);
    // Removes every entry (frees the objects when the list owns objects), last first.
    void Clear();

    // First position of an equal text, or -1.
    int IndexOf(const QString& s) const;
    int IndexOfObject(const TObject* obj) const;
    // First position of an entry "name=value" (or "name") whose name equals name without
    // regard to case, or -1. The first look-up indexes the names; a list that does not
    // change may be looked up from several threads.
    int IndexOfName(const QString& name) const;
    bool Contains(const QString& s) const { return IndexOf(s) >= 0; }
    // Changes with every change of the texts (not with the objects'): an answer
    // read from the list holds while this stays the same.
    quint64 Revision() const { return m_revision.load(std::memory_order_relaxed); }
    // The text compare this list uses for lookups (<0, 0, >0).
    int CompareStrings(const QString& a, const QString& b) const;

    // Sorts in ascending order of the list's compare (stable).
    void Sort();
    // Sorts with a "less than" predicate over positions (stable).
    void CustomSort(const std::function<bool(const QString&, TObject*, const QString&, TObject*)>& less);

    QStringList ToStringList() const;
    // The texts joined by delim.
    QString Join(const QString& delim) const { return ToStringList().join(delim); }

private:
    struct NameIndex;
    void ForgetNames();

    struct Entry
    {
        QString text;
        TObject* object = nullptr;
    };
    std::vector<Entry> m_items;
    bool m_ownsObjects = false;
    bool m_caseSensitive = false;
    mutable std::atomic<const NameIndex*> m_names{nullptr};
    std::atomic<quint64> m_revision{0};
};
