/*
 * Keeps texts and their objects in one vector, with a name index built lazily beside it. Whatever
 * changes the texts or their order first calls ForgetNames, which drops the index and raises the
 * revision; the next IndexOfName builds it anew. Look-ups on an unchanged list may race to build
 * the index, and an atomic pointer decides whose copy stays. Objects are freed here only while the
 * list owns them.
 */
#include "core/base/stringlist.h"

#include <QHash>

#include <algorithm>

struct TStringList::NameIndex
{
    QHash<QString, int> Exact; // name as written -> first position of a name equal to it without regard to case
    QHash<QString, int> First; // case-folded name -> first position
};

// Must not run while another thread is inside IndexOfName, which could still be reading the index
// deleted here.
void TStringList::ForgetNames()
{
    m_revision.fetch_add(1, std::memory_order_relaxed);
    delete m_names.exchange(nullptr, std::memory_order_acq_rel);
}

int TStringList::IndexOfName(const QString& name) const
{
    const NameIndex* index = m_names.load(std::memory_order_acquire);
    if (!index) {
        auto* built = new NameIndex;
        built->First.reserve(static_cast<qsizetype>(m_items.size()));
        // Back to front, so that the first entry of a name is the one kept.
        for (size_t i = m_items.size(); i-- > 0;) {
            const QString& s = m_items[i].text;
            const qsizetype eq = s.indexOf(QLatin1Char('='));
            built->First.insert((eq < 0 ? s : s.left(eq)).toCaseFolded(), static_cast<int>(i));
        }
        // Names as written find their entry without folding the name looked up.
        built->Exact.reserve(static_cast<qsizetype>(m_items.size()));
        for (const Entry& e : m_items) {
            const qsizetype eq = e.text.indexOf(QLatin1Char('='));
            const QString name = eq < 0 ? e.text : e.text.left(eq);
            // Both spellings lead to the first position: with "Color=1" at 0 and "color=2" at 1,
            // Exact maps "Color" and "color" to 0, the position First holds for the folded name.
            if (!built->Exact.contains(name))
                built->Exact.insert(name, built->First.value(name.toCaseFolded(), -1));
        }
        // Publishes the index only if none is there yet. On failure the exchange puts the winner's
        // pointer into expected, so the losing thread uses that one and frees its own.
        const NameIndex* expected = nullptr;
        if (m_names.compare_exchange_strong(expected, built, std::memory_order_acq_rel)) {
            index = built;
        } else {
            delete built; // another thread was first
            index = expected;
        }
    }
    const auto exact = index->Exact.constFind(name);
    if (exact != index->Exact.constEnd())
        return *exact;
    // A spelling that no entry uses, such as "COLOR", is found only by folding it.
    return index->First.value(name.toCaseFolded(), -1);
}

void TStringList::SetObject(int i, TObject* obj)
{
    // The index and the revision stay, as they depend on the texts alone. Setting the same object
    // again must not free it.
    Entry& e = m_items[static_cast<size_t>(i)];
    if (m_ownsObjects && e.object != obj)
        delete e.object;
    e.object = obj;
}

int TStringList::AddObject(const QString& s, TObject* obj)
{
    ForgetNames();
    m_items.push_back({s, obj});
    return Count() - 1;
}

void TStringList::AddStrings(const QStringList& list)
{
    for (const QString& s : list)
        Add(s);
}

void TStringList::Insert(int i, const QString& s, TObject* obj)
{
    ForgetNames();
    m_items.insert(m_items.begin() + i, Entry{s, obj});
}

void TStringList::Delete(int i)
{
    ForgetNames();
    // The entry leaves the list before its object is freed, so a destructor that looks into the
    // list no longer meets the dying object. Clear keeps the same order for each entry.
    TObject* obj = m_items[static_cast<size_t>(i)].object;
    m_items.erase(m_items.begin() + i);
    if (m_ownsObjects)
        delete obj;
}

void TStringList::Clear()
{
    ForgetNames();
    while (!m_items.empty()) {
        TObject* obj = m_items.back().object;
        m_items.pop_back();
        if (m_ownsObjects)
            delete obj;
    }
}

int TStringList::CompareStrings(const QString& a, const QString& b) const
{
    // Sort takes its order from here. Case-sensitive order goes by character code, so "B" comes
    // before "a"; otherwise the lower-cased texts are compared by the rules of the user's locale.
    return m_caseSensitive ? a.compare(b, Qt::CaseSensitive)
                           : QString::localeAwareCompare(a.toLower(), b.toLower());
}

int TStringList::IndexOf(const QString& s) const
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        const QString& t = m_items[i].text;
        if (m_caseSensitive ? t == s : t.compare(s, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

int TStringList::IndexOfObject(const TObject* obj) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].object == obj)
            return static_cast<int>(i);
    return -1;
}

void TStringList::Sort()
{
    ForgetNames();
    std::stable_sort(m_items.begin(), m_items.end(), [this](const Entry& a, const Entry& b) {
        return CompareStrings(a.text, b.text) < 0;
    });
}

void TStringList::CustomSort(
    const std::function<bool(const QString&, TObject*, const QString&, TObject*)>& less)
{
    ForgetNames();
    std::stable_sort(m_items.begin(), m_items.end(), [&](const Entry& a, const Entry& b) {
        return less(a.text, a.object, b.text, b.object);
    });
}

QStringList TStringList::ToStringList() const
{
    QStringList out;
    out.reserve(Count());
    for (const Entry& e : m_items)
        out << e.text;
    return out;
}
