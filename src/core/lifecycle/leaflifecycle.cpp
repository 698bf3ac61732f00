#include "core/lifecycle/leaflifecycle.h"

#include "core/common/commoncontext.h"
#include "core/common/textrules.h"
#include "core/model/stfmodel.h"

#include <QHash>
#include <QPair>
#include <QSet>
#include <QVector>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <future>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

const QString kNew = QStringLiteral("new");
const QString kAppend = QStringLiteral("append");
const QString kReplace = QStringLiteral("replace");
const QString kDelete = QStringLiteral("delete");
const QString kRegionJp = QStringLiteral("jp");
const QString kRegionEaeu = QStringLiteral("eaeu");

// ---------------------------------------------------------------- text helpers

// An empty text is never contained (as the platform's Pos).
bool Has(const QString& text, const QString& sub, Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    return !sub.isEmpty() && text.contains(sub, cs);
}

QString Slashed(const QString& s)
{
    if (!s.contains(QLatin1Char('\\')))
        return s;
    QString t = s;
    return t.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// Empty once blanks and control characters are trimmed.
bool IsBlank(QStringView s)
{
    for (QChar c : s)
        if (c.unicode() > ' ')
            return false;
    return true;
}

bool AllAsciiDigits(const QString& s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

bool CallIsSequenceNum(const QString& text)
{
    const auto& f = LifecycleHooks().IsSequenceNum;
    if (f)
        return f(text);
    return text.size() == 4 && AllAsciiDigits(text);
}

// True when some position holding a digit starts a text (up to four
// characters) that is a sequence number.
bool NamesSequenceNumber(const QString& mf)
{
    auto digit = [&](int i) { return i < mf.size() && mf[i] >= QLatin1Char('0') && mf[i] <= QLatin1Char('9'); };
    const bool hooked = static_cast<bool>(LifecycleHooks().IsSequenceNum);
    for (int p = 0; p < mf.size(); ++p) {
        if (!digit(p))
            continue;
        if (hooked ? CallIsSequenceNum(mf.mid(p, 4)) : digit(p + 1) && digit(p + 2) && digit(p + 3))
            return true;
    }
    return false;
}

// Digits-only numbers by value, everything else without regard to case.
int CompareSequenceNumbers(const QString& a, const QString& b)
{
    if (AllAsciiDigits(a) && AllAsciiDigits(b)) {
        auto strip = [](const QString& s) {
            int i = 0;
            while (i < s.size() - 1 && s[i] == QLatin1Char('0'))
                ++i;
            return s.mid(i);
        };
        const QString x = strip(a), y = strip(b);
        if (x.size() != y.size())
            return x.size() < y.size() ? -1 : 1;
        const int c = x.compare(y);
        if (c != 0)
            return c;
    }
    return CompareText(a, b);
}

QString SequenceNumberOf(const TLeafInfo* L)
{
    return L && L->SubmInfo ? L->SubmInfo->SequenceNumber : QString();
}

// What the matching rules read of one leaf, worked out once.
struct LeafKeys
{
    QString seqNo;
    QString id;
    bool idBlank = true;
    QString mf;       // as written
    QString mfNorm;   // "\" read as "/"
    bool mfBlank = true;
    QStringView idPart; // after the last "#"; a view into mf
    bool idPartBlank = true;
    bool mfNamesSeq = false;
    QString mfJp;     // "../" removed, "\" read as "/"; only worked out for jp
    QString urlNorm;
    QString containerName;
    bool containerBlank = true;
    QString docId;
    QString drugAttr;
    // Filled by the index: positions of the sequences the reference names
    // (exactly), and the case-folded numbers it names (as number ids).
    QVector<int> refsExact;
    QVector<int> refIds;
    // Filled by the index: the text ids of id and idPart; -1 when the text is
    // no indexed leaf's ID or ID part (so it equals none of them).
    int idKey = -1;
    int idPartKey = -1;
    // Their TextHash, worked out with the keys of an indexed record.
    size_t idHash = 0;
    size_t idPartHash = 0;
};

// askHook false leaves mfNamesSeq for the caller when the IsSequenceNum hook
// is set (the hook is only called on the calling thread).
LeafKeys MakeKeys(const TLeafInfo* L, bool jp, bool askHook = true)
{
    LeafKeys k;
    k.seqNo = SequenceNumberOf(L);
    k.id = L->ID;
    k.idBlank = IsBlank(L->ID);
    k.mf = L->modified_file;
    k.mfNorm = Slashed(L->modified_file);
    k.mfBlank = IsBlank(L->modified_file);
    const int hash = k.mf.lastIndexOf(QLatin1Char('#'));
    k.idPart = hash < 0 ? QStringView(k.mf) : QStringView(k.mf).mid(hash + 1);
    k.idPartBlank = IsBlank(k.idPart);
    if (askHook || !LifecycleHooks().IsSequenceNum)
        k.mfNamesSeq = !k.mfBlank && NamesSequenceNumber(L->modified_file);
    if (jp) {
        QString mf = L->modified_file;
        mf.remove(QStringLiteral("../"));
        k.mfJp = Slashed(mf);
    }
    k.urlNorm = Slashed(L->url);
    const QString container = Slashed(L->containerFile);
    k.containerName = container.mid(container.lastIndexOf(QLatin1Char('/')) + 1);
    k.containerBlank = IsBlank(L->containerFile);
    k.docId = L->EAEU().DocId;
    k.drugAttr = L->EAEU().DrugAttributeEnumText;
    return k;
}

bool ContainersAgree(const LeafKeys& a, const LeafKeys& b)
{
    return a.containerBlank || b.containerBlank || a.containerName == b.containerName;
}

// text holds the folder name followed by "/" (case-sensitive).
bool HasFolder(const QString& text, const QString& name)
{
    const qsizetype n = name.size();
    for (qsizetype i = text.indexOf(name); i >= 0; i = text.indexOf(name, i + 1))
        if (i + n < text.size() && text[i + n] == QLatin1Char('/'))
            return true;
    return false;
}

bool SameLeafTarget(const LeafKeys& L, const LeafKeys& C)
{
    if (C.mfBlank)
        return false;
    if (HasFolder(C.mf, L.seqNo))
        return true;
    return !C.mfNamesSeq;
}

// The rules below read keys filled by the index; C is an indexed record, so
// its text ids are set, and a query text without id equals none of its texts.
bool SameId(const LeafKeys& L, const LeafKeys& C)
{
    return L.idKey >= 0 && L.idKey == C.idKey;
}

bool NotSelf(const LeafKeys& L, const LeafKeys& C)
{
    return !SameId(L, C) || C.seqNo != L.seqNo;
}

// The general modifier test less its sequence-folder step (the bucket the
// candidate comes from already holds L.ID == C's ID part).
bool GeneralMatch(const LeafKeys& L, const LeafKeys& C)
{
    return !C.idPartBlank && SameLeafTarget(L, C) && L.idKey >= 0 && L.idKey == C.idPartKey && ContainersAgree(C, L)
           && NotSelf(L, C);
}

bool JpMatch(const LeafKeys& L, const LeafKeys& C)
{
    return Has(L.urlNorm, C.mfJp) && ContainersAgree(C, L);
}

bool IsJpM1(const QString& region, const TLeafInfo* L)
{
    return region == kRegionJp && IsM1Leaf(L);
}

// ---------------------------------------------------------------- the index

// Thrown when a pointer held by the index no longer matches the live model.
struct StaleIndex
{
};

// A leaf found through the index: a candidate record (>= 0), an EAEU list
// entry (<= -2, as -2 - index) or none (-1).
using Ref = int;
constexpr Ref kNone = -1;
inline Ref EaeuRef(int i) { return -2 - i; }
inline int EaeuIndex(Ref r) { return -2 - r; }

struct Cand
{
    int pos = 0; // sequence position in the index's order
    int rec = 0; // record index in that sequence's ItemNodeInfoList
    PItemNodeInfo record = nullptr;
    TLeafInfo* leaf = nullptr;
    LeafKeys keys;
};

using IdKey = QPair<QString, QString>; // (text, ID)

// The candidates in one block, whose parts are built in place on several
// threads: Allocate, then Construct every range once, then Built.
class CandStore
{
public:
    CandStore() = default;
    CandStore(const CandStore&) = delete;
    CandStore& operator=(const CandStore&) = delete;
    ~CandStore()
    {
        std::destroy_n(m_data, m_size);
        if (m_data)
            std::allocator<Cand>().deallocate(m_data, m_capacity);
    }
    void Allocate(size_t n)
    {
        m_data = std::allocator<Cand>().allocate(n);
        m_capacity = n;
    }
    void Construct(size_t from, size_t to) noexcept
    {
        for (size_t i = from; i < to; ++i)
            new (m_data + i) Cand();
    }
    void Built() { m_size = m_capacity; }
    size_t size() const { return m_size; }
    Cand& operator[](size_t i) { return m_data[i]; }
    const Cand& operator[](size_t i) const { return m_data[i]; }
    Cand* begin() { return m_data; }
    Cand* end() { return m_data + m_size; }
    const Cand* begin() const { return m_data; }
    const Cand* end() const { return m_data + m_size; }

private:
    Cand* m_data = nullptr;
    size_t m_capacity = 0;
    size_t m_size = 0;
};

// Two small numbers (positions, number ids, text ids) as one hash key.
inline quint64 PairKey(int a, int b)
{
    return (quint64(quint32(a)) << 32) | quint32(b);
}

// A run of candidate numbers; empty when a bucket is missing.
struct Span
{
    const int* first = nullptr;
    const int* last = nullptr;
    const int* begin() const { return first; }
    const int* end() const { return last; }
};

// Candidate numbers grouped by key, each group in the order added, stored
// flat once Finish has run.
class Buckets
{
public:
    void Add(quint64 key, int cand)
    {
        int& g = m_group[key]; // group + 1; 0 for a new key
        if (g == 0) {
            m_count.push_back(0);
            g = static_cast<int>(m_count.size());
        }
        ++m_count[static_cast<size_t>(g - 1)];
        m_entries.push_back({g - 1, cand});
    }
    void Finish()
    {
        m_start.assign(m_count.size() + 1, 0);
        for (size_t g = 0; g < m_count.size(); ++g)
            m_start[g + 1] = m_start[g] + m_count[g];
        m_flat.resize(m_entries.size());
        std::vector<int> fill(m_start.begin(), m_start.end() - 1);
        for (const auto& [g, cand] : m_entries)
            m_flat[static_cast<size_t>(fill[static_cast<size_t>(g)]++)] = cand;
        m_entries = {};
        m_count = {};
    }
    Span Find(quint64 key) const
    {
        const auto it = m_group.constFind(key);
        if (it == m_group.constEnd())
            return {};
        const int* base = m_flat.data();
        return {base + m_start[static_cast<size_t>(*it - 1)], base + m_start[static_cast<size_t>(*it)]};
    }

private:
    QHash<quint64, int> m_group;
    std::vector<int> m_count;
    std::vector<std::pair<int, int>> m_entries; // (group, candidate)
    std::vector<int> m_start;
    std::vector<int> m_flat;
};

// Starts loading a line that is read soon.
inline void Prefetch(const void* p)
{
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    Q_UNUSED(p);
#endif
}

// Hash of a text for TextTable (the process's hash seed mixed in).
size_t TextHash(QStringView t)
{
    static const quint64 seed = quint64(QHashSeed::globalSeed()) | 1;
    quint64 h = seed ^ (quint64(t.size()) * 0x9E3779B97F4A7C15ull);
    const char16_t* p = t.utf16();
    qsizetype n = t.size();
    auto mix = [&h](quint64 v) {
        h ^= v;
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    };
    for (; n >= 4; n -= 4, p += 4) {
        quint64 v;
        std::memcpy(&v, p, sizeof v);
        mix(v);
    }
    quint64 tail = 0;
    for (qsizetype i = 0; i < n; ++i)
        tail |= quint64(p[i]) << (16 * i);
    mix(tail ^ 0xFF51AFD7ED558CCDull);
    h ^= h >> 29;
    return static_cast<size_t>(h);
}

// Texts to small ids (0, 1, ...), by open addressing on a hash worked out
// beforehand. The views must outlive the table.
class TextTable
{
public:
    void Reserve(size_t n)
    {
        size_t cap = 16;
        while (cap < 2 * n)
            cap <<= 1;
        Rehash(cap);
    }
    // The text's id, a new one when the text is new.
    int Insert(QStringView text, size_t hash)
    {
        if (2 * (m_count + 1) > m_slots.size())
            Rehash(std::max<size_t>(16, 2 * m_slots.size()));
        for (size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            Slot& s = m_slots[i];
            if (s.id < 0) {
                s = Slot{hash, text, static_cast<int>(m_count++)};
                return s.id;
            }
            if (s.hash == hash && s.text == text)
                return s.id;
        }
    }
    // The text's id; -1 when it is not in the table.
    int Find(QStringView text) const
    {
        if (m_slots.empty())
            return -1;
        const size_t hash = TextHash(text);
        for (size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            const Slot& s = m_slots[i];
            if (s.id < 0)
                return -1;
            if (s.hash == hash && s.text == text)
                return s.id;
        }
    }
    size_t Count() const { return m_count; }
    void Prefetch(size_t hash) const
    {
        if (!m_slots.empty())
            ::Prefetch(&m_slots[hash & m_mask]);
    }

private:
    struct Slot
    {
        size_t hash = 0;
        QStringView text;
        int id = -1;
    };
    void Rehash(size_t cap)
    {
        std::vector<Slot> old;
        old.swap(m_slots);
        m_slots.assign(cap, Slot{});
        m_mask = cap - 1;
        for (const Slot& s : old)
            if (s.id >= 0)
                for (size_t i = s.hash & m_mask;; i = (i + 1) & m_mask)
                    if (m_slots[i].id < 0) {
                        m_slots[i] = s;
                        break;
                    }
    }
    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    size_t m_count = 0;
};

// Leaf pointers to their first candidate, by open addressing.
class LeafTable
{
public:
    void Reserve(size_t n)
    {
        size_t cap = 16;
        while (cap < 2 * n)
            cap <<= 1;
        m_slots.assign(cap, Slot{});
        m_mask = cap - 1;
    }
    // Keeps the first candidate of a leaf.
    void InsertFirst(const TLeafInfo* leaf, int cand)
    {
        for (size_t i = Hash(leaf) & m_mask;; i = (i + 1) & m_mask) {
            Slot& s = m_slots[i];
            if (!s.leaf) {
                s = Slot{leaf, cand};
                return;
            }
            if (s.leaf == leaf)
                return;
        }
    }
    int Find(const TLeafInfo* leaf) const
    {
        if (m_slots.empty() || !leaf)
            return -1;
        for (size_t i = Hash(leaf) & m_mask;; i = (i + 1) & m_mask) {
            const Slot& s = m_slots[i];
            if (s.leaf == leaf)
                return s.cand;
            if (!s.leaf)
                return -1;
        }
    }

private:
    static size_t Hash(const TLeafInfo* leaf)
    {
        quint64 h = quint64(reinterpret_cast<quintptr>(leaf)) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h ^ (h >> 29));
    }
    struct Slot
    {
        const TLeafInfo* leaf = nullptr;
        int cand = -1;
    };
    std::vector<Slot> m_slots;
    size_t m_mask = 0;
};

// A sequence number text: the exact number it is (its positions) and the
// case-folded number it is, each -1 when it is not one.
struct NumberEntry
{
    int exact = -1;
    int folded = -1;
};

class LifecycleIndex
{
public:
    TApplicationInfo* app = nullptr;
    QString region;
    const QList<TLeafInfo*>* eaeuList = nullptr;
    QVector<TLeafInfo*> eaeu;                  // the EAEU list as indexed
    QVector<TSubmissionInfo*> order;           // newest first
    QVector<TSubmissionInfo*> appOrder;        // the application's list after sorting
    std::uint64_t listRevision = 0;            // its revision then
    QVector<int> recordCounts;                 // per position
    QHash<const TSubmissionInfo*, int> posOf;
    QVector<int> numberLengths;
    std::vector<QString> numbers;              // exact, one per distinct number
    std::vector<QString> foldedNumbers;        // case folded, one per distinct folded number
    std::vector<QVector<int>> positionsOfNumber; // per exact number
    QHash<QStringView, NumberEntry> numberOf;  // views into numbers and foldedNumbers
    QVector<int> foldedIdOfPos;
    CandStore cands;
    std::vector<int> seqFirst;                 // per position (and one past): its first candidate
    LeafTable candOfLeaf;                      // first record of a leaf
    // (position, non-blank ID) to its candidates: the first through the
    // table, the others through twinNext, in record order.
    struct TwinSlot
    {
        size_t hash = 0;
        int first = -1;
        int last = -1;
    };
    std::vector<TwinSlot> twinSlots;
    size_t twinMask = 0;
    std::vector<int> twinNext;                 // per candidate
    TextTable textIds;                         // IDs and ID parts; views into the candidates' keys
    Buckets byRefAndIdPart;                    // (folded number id, ID part)
    Buckets byOwnAndIdPart;                    // (position, ID part); non-blank ID parts
    std::vector<int> idFirst;                  // per text id (and one past): its first entry in idCands
    std::vector<int> idCands;                  // candidates with a non-blank ID, by ID, each in record order
    Buckets jpByRef;                           // folded number id; non-empty jp paths
    QVector<QVector<int>> jpOwn;
    QHash<QString, int> eaeuFirstByDocId;
    QHash<QString, QVector<int>> eaeuByAttr;   // non-empty attributes
    QHash<const TLeafInfo*, Ref> chainEndMemo;
    QHash<const TLeafInfo*, Ref> appendBaseMemo;
    static constexpr Ref kUnknown = -0x40000000;
    // The answers remembered per candidate, side by side.
    struct Memo
    {
        Ref modified = kUnknown;
        Ref latest = kUnknown;
        bool modifiersKnown = false;
        quint8 modifiersPhase = 0; // as ModifyingLeaves found them
        QVector<Ref> modifiers;
    };
    std::vector<Memo> memos;
    bool hookedKeys = false;                   // the IsSequenceNum hook reads the references
    std::vector<int> hookLater;                // candidates whose reference the hook reads

    void Build(TApplicationInfo* a, const QList<TLeafInfo*>* eaeuLeaves);
    // Build in three steps: Start reads the application on the UI thread (and
    // sorts its list), Fill reads the sequences' records and leaves on any
    // thread, Finish asks the hook and reads the EAEU list on the UI thread.
    void Start(TApplicationInfo* a);
    // threads: at most that many at once (the calling one included).
    void Fill(size_t threads = 4);
    void Finish(const QList<TLeafInfo*>* eaeuLeaves);
    // True when still valid; re-sorts the application's list when only its
    // order changed.
    bool Refresh(TApplicationInfo* a, const QList<TLeafInfo*>* eaeuLeaves, const TLeafInfo* L);

    TLeafInfo* Leaf(Ref r) const;
    const LeafKeys& Keys(int cand) const { return cands[static_cast<size_t>(cand)].keys; }

    // The sequences a reference names: positions (exact) and folded number ids.
    void FillRefs(LeafKeys& k) const;
    int TextId(QStringView text) const { return textIds.Find(text); }
    // The candidates of a position whose ID has the text id, in record order.
    Span WithId(int pos, int id) const
    {
        if (id < 0)
            return {};
        const int* first = idCands.data() + idFirst[static_cast<size_t>(id)];
        const int* last = idCands.data() + idFirst[static_cast<size_t>(id) + 1];
        first = std::lower_bound(first, last, pos, [this](int c, int p) { return cands[static_cast<size_t>(c)].pos < p; });
        const int* end = first;
        while (end != last && cands[static_cast<size_t>(*end)].pos == pos)
            ++end;
        return {first, end};
    }
    // The keys of a leaf that is not indexed.
    LeafKeys Keys(const TLeafInfo* L) const
    {
        LeafKeys k = MakeKeys(L, region == kRegionJp);
        FillRefs(k);
        k.idKey = TextId(k.id);
        k.idPartKey = TextId(k.idPart);
        return k;
    }
    // An indexed record of L's sequence whose leaf reads exactly as L does
    // (the same texts the keys come from): its answers are L's. -1 when none.
    int TwinOf(const TLeafInfo* L) const;

private:
    void CheckCand(int c) const;
    // The candidates (every ntLeaf record, by position and record) with
    // their keys but the text ids; seqFirst.
    void FillCandidates(size_t threads);
    void BuildTwinTable();
    static size_t TwinHash(size_t idHash, int pos)
    {
        quint64 h = quint64(idHash) ^ (quint64(quint32(pos) + 1) * 0x9E3779B97F4A7C15ull);
        h *= 0xBF58476D1CE4E5B9ull;
        return static_cast<size_t>(h ^ (h >> 31));
    }
};

std::unique_ptr<LifecycleIndex>& IndexHolder()
{
    static std::unique_ptr<LifecycleIndex> index;
    return index;
}

void LifecycleIndex::CheckCand(int c) const
{
    const Cand& x = cands[static_cast<size_t>(c)];
    const TSubmissionInfo* s = x.pos < order.size() ? order.at(x.pos) : nullptr;
    if (!s || x.rec >= s->ItemNodeInfoList.size() || s->ItemNodeInfoList[x.rec] != x.record
        || x.record->LeafInfo != x.leaf)
        throw StaleIndex{};
}

TLeafInfo* LifecycleIndex::Leaf(Ref r) const
{
    if (r == kNone)
        return nullptr;
    if (r >= 0) {
        CheckCand(r);
        return cands[static_cast<size_t>(r)].leaf;
    }
    const int i = EaeuIndex(r);
    if (!eaeuList || i >= eaeuList->size() || eaeuList->at(i) != eaeu.value(i))
        throw StaleIndex{};
    return eaeu[i];
}

// Starts loading the texts a comparison reads, so that their loads overlap.
void PrefetchTexts(const TLeafInfo* L)
{
    Prefetch(L->modified_file.constData());
    Prefetch(L->url.constData());
    Prefetch(L->containerFile.constData());
    Prefetch(L->EAEU().DocId.constData());
    Prefetch(L->EAEU().DrugAttributeEnumText.constData());
}

int LifecycleIndex::TwinOf(const TLeafInfo* L) const
{
    if (!L->SubmInfo || IsBlank(L->ID))
        return -1;
    PrefetchTexts(L);
    const int pos = posOf.value(L->SubmInfo, -1);
    if (pos < 0)
        return -1;
    // The candidates of the position with L's ID.
    int first = -1;
    const size_t hash = TwinHash(TextHash(L->ID), pos);
    for (size_t i = hash & twinMask;; i = (i + 1) & twinMask) {
        const TwinSlot& s = twinSlots[i];
        if (s.first < 0)
            return -1;
        if (s.hash != hash)
            continue;
        const Cand& f = cands[static_cast<size_t>(s.first)];
        if (f.pos == pos && f.keys.id == L->ID) {
            first = s.first;
            break;
        }
    }
    PrefetchTexts(cands[static_cast<size_t>(first)].leaf);
    // Copies share their texts with the original: equal data is equal text.
    auto same = [](const QString& a, const QString& b) {
        return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
    };
    for (int c = first; c >= 0; c = twinNext[static_cast<size_t>(c)]) {
        const Cand& x = cands[static_cast<size_t>(c)];
        const TLeafInfo* T = x.leaf;
        // x.keys.id is L's ID: the group is its own.
        if (T->SubmInfo == L->SubmInfo && same(T->ID, x.keys.id) && same(T->modified_file, L->modified_file)
            && same(x.keys.mf, T->modified_file) && same(T->url, L->url)
            && same(T->containerFile, L->containerFile) && same(T->EAEU().DocId, L->EAEU().DocId)
            && same(T->EAEU().DrugAttributeEnumText, L->EAEU().DrugAttributeEnumText))
            return c;
    }
    return -1;
}

void LifecycleIndex::FillRefs(LeafKeys& k) const
{
    k.refsExact.clear();
    k.refIds.clear();
    if (k.mfNorm.isEmpty())
        return;
    // Folding changes only capitals and non-ASCII text; a text without them
    // is its own folded form.
    bool plain = true;
    for (QChar c : k.mfNorm)
        if (c.unicode() >= 0x80 || (c.unicode() >= 'A' && c.unicode() <= 'Z')) {
            plain = false;
            break;
        }
    QString folded;
    if (!plain)
        folded = k.mfNorm.toCaseFolded();
    const QStringView exact(k.mfNorm), fold = plain ? exact : QStringView(folded);
    const auto none = numberOf.constEnd();
    for (int p = 0; p < exact.size(); ++p) {
        if (exact[p] != QLatin1Char('/'))
            continue;
        for (int len : numberLengths) {
            if (p - len < 0)
                continue;
            const auto e = numberOf.constFind(exact.mid(p - len, len));
            if (e != none && e->exact >= 0)
                k.refsExact += positionsOfNumber[static_cast<size_t>(e->exact)];
            const auto f = plain ? e : numberOf.constFind(fold.mid(p - len, len));
            if (f != none && f->folded >= 0 && !k.refIds.contains(f->folded))
                k.refIds.append(f->folded);
        }
    }
    std::sort(k.refsExact.begin(), k.refsExact.end());
    k.refsExact.erase(std::unique(k.refsExact.begin(), k.refsExact.end()), k.refsExact.end());
}

// Records from which the index is built on several threads.
constexpr size_t kParallelRecords = 8192;

// Runs part(0) .. part(parts - 1), all but the first on threads of their
// own, and joins them; an exception of a part is thrown once all are done.
template <class F>
void RunParts(size_t parts, F part)
{
    std::vector<std::exception_ptr> errors(parts);
    auto run = [&](size_t p) {
        try {
            part(p);
        } catch (...) {
            errors[p] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    size_t started = 1;
    try {
        threads.reserve(parts);
        for (; started < parts; ++started)
            threads.emplace_back(run, started);
    } catch (...) {
        // No more threads: the rest is done here.
    }
    run(0);
    for (size_t p = started; p < parts; ++p)
        run(p);
    for (std::thread& t : threads)
        t.join();
    for (const std::exception_ptr& e : errors)
        if (e)
            std::rethrow_exception(e);
}

void LifecycleIndex::FillCandidates(size_t threads)
{
    // The records and keys read only the model and the number tables, which
    // nothing changes meanwhile, so a large application is split by sequence
    // over a few threads, every one joined before this returns. The
    // IsSequenceNum hook is only called here.
    const bool jp = region == kRegionJp;
    const bool hooked = hookedKeys;
    const QVector<TSubmissionInfo*>& seqs = std::as_const(order); // read only, on every thread
    const int positions = seqs.size();
    size_t records = 0;
    for (const TSubmissionInfo* s : seqs)
        records += static_cast<size_t>(s->ItemNodeInfoList.size());
    constexpr size_t kPerThread = kParallelRecords;
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t parts = std::max<size_t>(1, std::min({threads, cores, records / kPerThread}));
    // Position ranges of about the same number of records.
    std::vector<int> from(parts + 1, positions);
    from[0] = 0;
    {
        size_t seen = 0, p = 1;
        for (int pos = 0; pos < positions && p < parts; ++pos) {
            seen += static_cast<size_t>(seqs[pos]->ItemNodeInfoList.size());
            while (p < parts && seen >= records * p / parts)
                from[p++] = pos + 1;
        }
    }
    auto isLeaf = [](const TItemNodeInfo* r) { return r && r->NodeType == ntLeaf && r->LeafInfo; };
    std::vector<int> counts(static_cast<size_t>(positions), 0);
    auto count = [&](size_t p) {
        for (int pos = from[p]; pos < from[p + 1]; ++pos)
            for (const TItemNodeInfo* r : std::as_const(seqs[pos]->ItemNodeInfoList)) // no detach
                counts[static_cast<size_t>(pos)] += isLeaf(r) ? 1 : 0;
    };
    std::vector<std::vector<int>> hookParts(parts); // per part: candidates whose reference the hook reads
    auto fill = [&](size_t p) {
        cands.Construct(static_cast<size_t>(seqFirst[static_cast<size_t>(from[p])]),
                        static_cast<size_t>(seqFirst[static_cast<size_t>(from[p + 1])]));
        for (int pos = from[p]; pos < from[p + 1]; ++pos) {
            const QList<PItemNodeInfo>& list = seqs[pos]->ItemNodeInfoList;
            size_t c = static_cast<size_t>(seqFirst[static_cast<size_t>(pos)]);
            for (int rec = 0; rec < list.size(); ++rec) {
                if (rec + 4 < list.size())
                    Prefetch(list[rec + 4]);
                if (rec + 2 < list.size() && list[rec + 2])
                    Prefetch(list[rec + 2]->LeafInfo);
                PItemNodeInfo r = list[rec];
                if (!isLeaf(r))
                    continue;
                Cand& x = cands[c++];
                x.pos = pos;
                x.rec = rec;
                x.record = r;
                x.leaf = r->LeafInfo;
                x.keys = MakeKeys(x.leaf, jp, false);
                FillRefs(x.keys);
                x.keys.idHash = TextHash(x.keys.id);
                x.keys.idPartHash = TextHash(x.keys.idPart);
                if (hooked && !x.keys.mfBlank)
                    hookParts[p].push_back(static_cast<int>(c - 1));
            }
        }
    };
    if (parts <= 1)
        count(0);
    else
        RunParts(parts, count);
    seqFirst.assign(static_cast<size_t>(positions) + 1, 0);
    for (int pos = 0; pos < positions; ++pos)
        seqFirst[static_cast<size_t>(pos) + 1] = seqFirst[static_cast<size_t>(pos)] + counts[static_cast<size_t>(pos)];
    cands.Allocate(static_cast<size_t>(seqFirst.back()));
    // Every part constructs its range before anything there can throw.
    try {
        if (parts <= 1)
            fill(0);
        else
            RunParts(parts, fill);
    } catch (...) {
        cands.Built();
        throw;
    }
    cands.Built();
    for (const std::vector<int>& later : hookParts)
        hookLater.insert(hookLater.end(), later.begin(), later.end());
}

void LifecycleIndex::BuildTwinTable()
{
    const size_t n = cands.size();
    size_t cap = 16;
    while (cap < 2 * n)
        cap <<= 1;
    twinSlots.assign(cap, TwinSlot{});
    twinMask = cap - 1;
    twinNext.assign(n, -1);
    constexpr size_t kAhead = 8;
    for (size_t c = 0; c < n; ++c) {
        if (c + kAhead < n) {
            const Cand& ahead = cands[c + kAhead];
            Prefetch(&twinSlots[TwinHash(ahead.keys.idHash, ahead.pos) & twinMask]);
        }
        const Cand& x = cands[c];
        if (x.keys.idBlank)
            continue;
        const size_t hash = TwinHash(x.keys.idHash, x.pos);
        for (size_t i = hash & twinMask;; i = (i + 1) & twinMask) {
            TwinSlot& s = twinSlots[i];
            if (s.first < 0) {
                s = TwinSlot{hash, static_cast<int>(c), static_cast<int>(c)};
                break;
            }
            const Cand& f = cands[static_cast<size_t>(s.first)];
            if (s.hash == hash && f.pos == x.pos && f.keys.id == x.keys.id) {
                twinNext[static_cast<size_t>(s.last)] = static_cast<int>(c);
                s.last = static_cast<int>(c);
                break;
            }
        }
    }
}

void LifecycleIndex::Build(TApplicationInfo* a, const QList<TLeafInfo*>* eaeuLeaves)
{
    Start(a);
    Fill();
    Finish(eaeuLeaves);
}

void LifecycleIndex::Start(TApplicationInfo* a)
{
    app = a;
    region = a->Region;
    hookedKeys = static_cast<bool>(LifecycleHooks().IsSequenceNum);

    a->SortSubmissions(stSequence);
    listRevision = a->SubmissionList.Revision();
    for (TSubmissionInfo* s : a->SubmissionList)
        appOrder.append(s);
    order = appOrder;
    std::stable_sort(order.begin(), order.end(), [](const TSubmissionInfo* x, const TSubmissionInfo* y) {
        return CompareSequenceNumbers(x->SequenceNumber, y->SequenceNumber) > 0;
    });

    jpOwn.resize(order.size());
    QHash<QString, int> numberIds, foldedIds;
    QVector<int> numberIdOfPos;
    for (int pos = 0; pos < order.size(); ++pos) {
        const TSubmissionInfo* s = order[pos];
        posOf.insert(s, pos);
        recordCounts.append(s->ItemNodeInfoList.size());
        const QString folded = s->SequenceNumber.toCaseFolded();
        if (!numberIds.contains(s->SequenceNumber)) {
            numberIds.insert(s->SequenceNumber, static_cast<int>(numbers.size()));
            numbers.push_back(s->SequenceNumber);
        }
        if (!foldedIds.contains(folded)) {
            foldedIds.insert(folded, static_cast<int>(foldedNumbers.size()));
            foldedNumbers.push_back(folded);
        }
        numberIdOfPos.append(numberIds.value(s->SequenceNumber));
        foldedIdOfPos.append(foldedIds.value(folded));
        if (!numberLengths.contains(s->SequenceNumber.size()))
            numberLengths.append(s->SequenceNumber.size());
    }
    // The views point into the two vectors, which no longer change.
    positionsOfNumber.resize(numbers.size());
    for (int pos = 0; pos < order.size(); ++pos)
        positionsOfNumber[static_cast<size_t>(numberIdOfPos[pos])].append(pos);
    for (size_t i = 0; i < numbers.size(); ++i)
        numberOf[QStringView(numbers[i])].exact = static_cast<int>(i);
    for (size_t i = 0; i < foldedNumbers.size(); ++i)
        numberOf[QStringView(foldedNumbers[i])].folded = static_cast<int>(i);
}

void LifecycleIndex::Fill(size_t threads)
{
    FillCandidates(std::max<size_t>(1, threads));

    const int n = static_cast<int>(cands.size());
    candOfLeaf.Reserve(static_cast<size_t>(n));
    textIds.Reserve(static_cast<size_t>(n) + 16);
    // Every ID and ID part gets a text id; the views point into the keys,
    // which no longer change.
    const bool jp = region == kRegionJp;
    auto texts = [&] {
        constexpr int kAhead = 8;
        for (int c = 0; c < n; ++c) {
            if (c + kAhead < n)
                textIds.Prefetch(cands[static_cast<size_t>(c + kAhead)].keys.idHash);
            Cand& x = cands[static_cast<size_t>(c)];
            LeafKeys& k = x.keys;
            const int pos = x.pos;
            k.idKey = textIds.Insert(k.id, k.idHash);
            k.idPartKey = textIds.Insert(k.idPart, k.idPartHash);
            if (!k.idPartBlank)
                byOwnAndIdPart.Add(PairKey(pos, k.idPartKey), c);
            for (int ref : k.refIds)
                byRefAndIdPart.Add(PairKey(ref, k.idPartKey), c);
            if (jp && !k.mfJp.isEmpty()) {
                jpOwn[pos].append(c);
                for (int ref : k.refIds)
                    jpByRef.Add(quint64(quint32(ref)), c);
            }
        }
        idFirst.assign(textIds.Count() + 1, 0);
        for (const Cand& x : cands)
            if (!x.keys.idBlank)
                ++idFirst[static_cast<size_t>(x.keys.idKey) + 1];
        for (size_t i = 1; i < idFirst.size(); ++i)
            idFirst[i] += idFirst[i - 1];
        idCands.resize(static_cast<size_t>(idFirst.back()));
        {
            std::vector<int> fill(idFirst.begin(), idFirst.end() - 1);
            for (int c = 0; c < n; ++c) {
                const LeafKeys& k = cands[static_cast<size_t>(c)].keys;
                if (!k.idBlank)
                    idCands[static_cast<size_t>(fill[static_cast<size_t>(k.idKey)]++)] = c;
            }
        }
        byOwnAndIdPart.Finish();
        byRefAndIdPart.Finish();
        jpByRef.Finish();
    };
    // The first record of a leaf wins.
    auto leaves = [&] {
        for (int c = 0; c < n; ++c)
            candOfLeaf.InsertFirst(cands[static_cast<size_t>(c)].leaf, c);
    };
    // Three tables of their own, each from the candidates alone; the text ids
    // the first writes are read by none of the others.
    auto table = [&](size_t p) {
        if (p == 0)
            texts();
        else if (p == 1)
            BuildTwinTable();
        else
            leaves();
    };
    if (static_cast<size_t>(n) < kParallelRecords || threads < 3) {
        for (size_t p = 0; p < 3; ++p)
            table(p);
    } else {
        RunParts(3, table);
    }

    memos.resize(cands.size());
}

void LifecycleIndex::Finish(const QList<TLeafInfo*>* eaeuLeaves)
{
    for (int c : hookLater) {
        LeafKeys& k = cands[static_cast<size_t>(c)].keys;
        k.mfNamesSeq = NamesSequenceNumber(k.mf);
    }
    hookLater.clear();
    hookLater.shrink_to_fit();

    eaeuList = eaeuLeaves;
    if (eaeuLeaves) {
        for (int i = 0; i < eaeuLeaves->size(); ++i) {
            TLeafInfo* e = eaeuLeaves->at(i);
            eaeu.append(e);
            if (!e)
                continue;
            if (!eaeuFirstByDocId.contains(e->EAEU().DocId))
                eaeuFirstByDocId.insert(e->EAEU().DocId, i);
            if (!e->EAEU().DrugAttributeEnumText.isEmpty())
                eaeuByAttr[e->EAEU().DrugAttributeEnumText].append(i);
        }
    }
}

bool LifecycleIndex::Refresh(TApplicationInfo* a, const QList<TLeafInfo*>* eaeuLeaves, const TLeafInfo* L)
{
    if (a != app || a->Region != region || eaeuLeaves != eaeuList)
        return false;
    if (eaeuLeaves && eaeuLeaves->size() != eaeu.size())
        return false;
    const int n = a->SubmissionList.Count();
    if (n != appOrder.size())
        return false;
    // The queried leaf's own sequence is checked for new records.
    if (L && L->SubmInfo) {
        const int at = posOf.value(L->SubmInfo, -1);
        if (at >= 0 && L->SubmInfo->ItemNodeInfoList.size() != recordCounts[at])
            return false;
    }
    // An unchanged revision is the same list in the same order.
    if (a->SubmissionList.Revision() == listRevision)
        return true;
    bool sameOrder = true;
    const TSubmissionInfo* const* mine = appOrder.constData();
    for (int i = 0; i < n && sameOrder; ++i)
        sameOrder = a->SubmissionList[i] == mine[i];
    if (sameOrder) {
        listRevision = a->SubmissionList.Revision();
        return true;
    }
    // Another order: the same sequences with the same records, sorted again
    // (as every call would), or else a new index.
    for (int i = 0; i < n; ++i) {
        TSubmissionInfo* s = a->SubmissionList[i];
        const int at = posOf.value(s, -1);
        if (at < 0 || s->ItemNodeInfoList.size() != recordCounts[at])
            return false;
    }
    a->SortSubmissions(stSequence);
    listRevision = a->SubmissionList.Revision();
    for (int i = 0; i < n; ++i)
        appOrder[i] = a->SubmissionList[i];
    return true;
}

// A build started ahead of its first use: its Fill runs on a worker.
struct AheadBuild
{
    std::unique_ptr<LifecycleIndex> index;
    std::future<void> fill;
};

std::unique_ptr<AheadBuild>& AheadHolder()
{
    static std::unique_ptr<AheadBuild> ahead;
    return ahead;
}

// Joins the build ahead, if any, and makes its index the one in use unless
// drop says otherwise (a failed fill leaves none).
void JoinAhead(bool drop)
{
    std::unique_ptr<AheadBuild> ahead = std::move(AheadHolder());
    if (!ahead)
        return;
    bool filled = true;
    try {
        ahead->fill.get();
    } catch (...) {
        filled = false;
    }
    if (drop || !filled)
        return;
    ahead->index->Finish(LifecycleHooks().EAEUAllLeafList);
    IndexHolder() = std::move(ahead->index);
}

// The index of the open application, ready; null without an application.
LifecycleIndex* Index(const TLeafInfo* L)
{
    JoinAhead(false);
    TApplicationInfo* app = CommonContext().ApplicationInfo;
    auto& holder = IndexHolder();
    if (!app) {
        holder.reset();
        return nullptr;
    }
    const QList<TLeafInfo*>* eaeuLeaves = LifecycleHooks().EAEUAllLeafList;
    if (!holder || !holder->Refresh(app, eaeuLeaves, L)) {
        holder = std::make_unique<LifecycleIndex>();
        holder->Build(app, eaeuLeaves);
    }
    return holder.get();
}

// Runs f on a ready index; a stale one is rebuilt and f run again. Without an
// application, or when the index cannot be trusted, the fallback.
template <class R, class F>
R WithIndex(const TLeafInfo* L, R fallback, F f)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        LifecycleIndex* ix = Index(L);
        if (!ix)
            return fallback;
        try {
            return f(*ix);
        } catch (const StaleIndex&) {
            IndexHolder().reset();
        }
    }
    return fallback;
}

// ---------------------------------------------------------------- walks on the index

// A query leaf with its keys and sequence position (-1 when not in the application).
struct Query
{
    TLeafInfo* leaf = nullptr;
    int cand = -1;                     // L's own record, when it is indexed
    const LeafKeys* candKeys = nullptr;
    std::optional<LeafKeys> own;       // otherwise
    int pos = -1;
    bool jpM1 = false;
    const LeafKeys& keys() const { return candKeys ? *candKeys : *own; }
};

Query MakeQuery(const LifecycleIndex& ix, TLeafInfo* L)
{
    Query q;
    q.leaf = L;
    const int c = ix.candOfLeaf.Find(L);
    if (c >= 0 && ix.Leaf(c) == L) {
        q.cand = c;
        q.candKeys = &ix.Keys(c);
    } else if (const int t = ix.TwinOf(L); t >= 0 && ix.Leaf(t)) {
        // A copy of an indexed leaf (the views read their own) shares its answers.
        q.cand = t;
        q.candKeys = &ix.Keys(t);
    } else {
        q.own = ix.Keys(L);
    }
    q.pos = L->SubmInfo ? ix.posOf.value(L->SubmInfo, -1) : -1;
    q.jpM1 = IsJpM1(ix.region, L);
    return q;
}

bool IsOp(const TLeafInfo* L, const QString& op)
{
    return L && L->operation == op;
}

Ref ModifiedLeaf(const LifecycleIndex& ix, const Query& q)
{
    const LeafKeys& k = q.keys();
    if (ix.region == kRegionEaeu) {
        // An empty reference names no document.
        if (k.drugAttr.isEmpty())
            return kNone;
        const int i = ix.eaeuFirstByDocId.value(k.drugAttr, -1);
        if (i < 0)
            return kNone;
        const Ref r = EaeuRef(i);
        ix.Leaf(r);
        return r;
    }
    const QVector<int>& refs = k.refsExact;
    if (refs.isEmpty())
        return kNone;
    int target = -1;
    for (int p : refs)
        if (p > q.pos) {
            target = p; // the nearest older sequence
            break;
        }
    if (target < 0)
        for (int j = refs.size() - 1; j >= 0; --j)
            if (refs[j] <= q.pos) {
                target = refs[j];
                break;
            }
    if (target < 0)
        return kNone;

    if (q.jpM1) {
        for (int c = ix.seqFirst[static_cast<size_t>(target)]; c < ix.seqFirst[static_cast<size_t>(target) + 1]; ++c) {
            const LeafKeys& ck = ix.Keys(c);
            if (Has(ck.urlNorm, k.mfJp) && ContainersAgree(ck, k)) {
                ix.Leaf(c);
                return c;
            }
        }
        return kNone;
    }
    for (int c : ix.WithId(target, k.idPartKey)) {
        const LeafKeys& ck = ix.Keys(c);
        if (ContainersAgree(ck, k) && NotSelf(k, ck)) {
            ix.Leaf(c);
            return c;
        }
    }
    return kNone;
}

Span Bucket(const LifecycleIndex& ix, const Query& q)
{
    const int ref = ix.foldedIdOfPos[q.pos];
    if (q.jpM1)
        return ix.jpByRef.Find(quint64(quint32(ref)));
    const int id = q.keys().idKey;
    return id < 0 ? Span{} : ix.byRefAndIdPart.Find(PairKey(ref, id));
}

Span OwnBucket(const LifecycleIndex& ix, const Query& q)
{
    if (q.jpM1) {
        const QVector<int>& own = ix.jpOwn[q.pos];
        return {own.constData(), own.constData() + own.size()};
    }
    const int id = q.keys().idKey;
    return id < 0 ? Span{} : ix.byOwnAndIdPart.Find(PairKey(q.pos, id));
}

bool Matches(const LifecycleIndex& ix, const Query& q, int c)
{
    return q.jpM1 ? JpMatch(q.keys(), ix.Keys(c)) : GeneralMatch(q.keys(), ix.Keys(c));
}

// False when L's sequence is not in the application. phase: the phase that
// found the leaves (1 to 3), 0 when none did. check false leaves the found
// leaves unchecked against the model.
bool ModifyingLeaves(const LifecycleIndex& ix, const Query& q, QVector<Ref>& out, quint8* phase = nullptr,
                     bool check = true)
{
    out.clear();
    if (q.pos < 0)
        return false;
    const Span bucket = Bucket(ix, q);
    // Phase 1: the newer sequences, nearest first.
    if (ix.region == kRegionEaeu) {
        if (!q.keys().docId.isEmpty())
            for (int i : ix.eaeuByAttr.value(q.keys().docId))
                out.append(EaeuRef(i));
    } else {
        for (int c : bucket)
            if (ix.cands[static_cast<size_t>(c)].pos < q.pos && Matches(ix, q, c))
                out.append(c);
        if (out.size() > 1)
            std::stable_sort(out.begin(), out.end(), [&](int a, int b) {
                return ix.cands[static_cast<size_t>(a)].pos > ix.cands[static_cast<size_t>(b)].pos;
            });
    }
    quint8 found = out.isEmpty() ? 0 : 1;
    // Phase 2: its own sequence, then the older ones.
    if (out.isEmpty()) {
        for (int c : bucket)
            if (ix.cands[static_cast<size_t>(c)].pos >= q.pos && Matches(ix, q, c))
                out.append(c);
        found = out.isEmpty() ? 0 : 2;
    }
    // Phase 3: its own sequence, references without a sequence folder too.
    if (out.isEmpty()) {
        for (int c : OwnBucket(ix, q))
            if (Matches(ix, q, c))
                out.append(c);
        found = out.isEmpty() ? 0 : 3;
    }
    if (phase)
        *phase = found;
    if (check)
        for (Ref r : out)
            ix.Leaf(r);
    return true;
}

// LatestModifyingLeaf from ModifyingLeaves' answer outside the EAEU region:
// both walk the same buckets with the same test. Phases 1 and 2 take the
// first match of the sequence nearest the end of the list (the newest newer
// one, or else the oldest one); phase 3 its first match (none for jp).
Ref LatestFromModifiers(const LifecycleIndex& ix, const QVector<Ref>& list, quint8 phase)
{
    if (list.isEmpty() || phase == 0)
        return kNone;
    if (phase == 3)
        return ix.region == kRegionJp ? kNone : list.first();
    const int pos = ix.cands[static_cast<size_t>(list.last())].pos;
    for (Ref r : list)
        if (ix.cands[static_cast<size_t>(r)].pos == pos)
            return r;
    return kNone;
}

Ref LatestModifyingLeaf(const LifecycleIndex& ix, const Query& q)
{
    if (q.pos < 0)
        return kNone;
    const Span bucket = Bucket(ix, q);
    Ref result = kNone;
    if (ix.region == kRegionEaeu) {
        if (!q.keys().docId.isEmpty()) {
            const QVector<int> list = ix.eaeuByAttr.value(q.keys().docId);
            if (!list.isEmpty())
                result = EaeuRef(list.last());
        }
    } else {
        // The newest sequence with a match, its first match.
        for (int c : bucket)
            if (ix.cands[static_cast<size_t>(c)].pos < q.pos && Matches(ix, q, c)) {
                result = c;
                break;
            }
    }
    if (result == kNone) {
        // The oldest sequence with a match, its first match.
        int lastPos = -1;
        for (int c : bucket) {
            const int p = ix.cands[static_cast<size_t>(c)].pos;
            if (p >= q.pos && p != lastPos && Matches(ix, q, c)) {
                result = c;
                lastPos = p;
            }
        }
    }
    if (result == kNone && ix.region != kRegionJp)
        for (int c : OwnBucket(ix, q))
            if (Matches(ix, q, c)) {
                result = c;
                break;
            }
    ix.Leaf(result);
    return result;
}

// The modifiers of an indexed record, remembered; false as ModifyingLeaves.
bool CachedModifiers(LifecycleIndex& ix, const Query& q, QVector<Ref>& out)
{
    if (q.cand < 0)
        return ModifyingLeaves(ix, q, out);
    const size_t c = static_cast<size_t>(q.cand);
    LifecycleIndex::Memo& m = ix.memos[c];
    if (!m.modifiersKnown) {
        if (!ModifyingLeaves(ix, q, out, &m.modifiersPhase))
            return false;
        m.modifiers = out;
        m.modifiersKnown = true;
        return true;
    }
    out = m.modifiers;
    for (Ref r : out)
        ix.Leaf(r);
    return true;
}

// The two single-leaf answers, remembered per indexed record.
Ref CachedLatest(LifecycleIndex& ix, const Query& q)
{
    if (q.cand < 0)
        return LatestModifyingLeaf(ix, q);
    const size_t c = static_cast<size_t>(q.cand);
    LifecycleIndex::Memo& m = ix.memos[c];
    Ref& memo = m.latest;
    if (memo == LifecycleIndex::kUnknown) {
        if (ix.region != kRegionEaeu && q.pos >= 0) {
            // Through the modifiers, which the record's own status asks for too.
            if (!m.modifiersKnown) {
                ModifyingLeaves(ix, q, m.modifiers, &m.modifiersPhase, false);
                m.modifiersKnown = true;
            }
            memo = LatestFromModifiers(ix, m.modifiers, m.modifiersPhase);
        } else {
            memo = LatestModifyingLeaf(ix, q);
        }
    }
    ix.Leaf(memo);
    return memo;
}

Ref CachedModified(LifecycleIndex& ix, const Query& q)
{
    if (q.cand < 0)
        return ModifiedLeaf(ix, q);
    Ref& memo = ix.memos[static_cast<size_t>(q.cand)].modified;
    if (memo == LifecycleIndex::kUnknown)
        memo = ModifiedLeaf(ix, q);
    ix.Leaf(memo);
    return memo;
}

Ref LatestOf(LifecycleIndex& ix, Ref r)
{
    TLeafInfo* L = ix.Leaf(r);
    return L ? CachedLatest(ix, MakeQuery(ix, L)) : kNone;
}

Ref ModifiedOf(LifecycleIndex& ix, Ref r)
{
    TLeafInfo* L = ix.Leaf(r);
    return L ? CachedModified(ix, MakeQuery(ix, L)) : kNone;
}

// Follows the newest modifiers from `start` until none is left (keeps the
// last leaf) or a replace or delete is reached (keeps that one). A leaf met
// again ends the walk at the leaf before it. Walks that end without a cycle
// are remembered for every leaf on the way.
Ref ChainEnd(LifecycleIndex& ix, Ref start)
{
    const auto known = ix.chainEndMemo.constFind(ix.Leaf(start));
    if (known != ix.chainEndMemo.constEnd()) {
        ix.Leaf(*known);
        return *known;
    }
    QVector<Ref> path{start};
    QSet<const TLeafInfo*> seen{ix.Leaf(start)};
    Ref cur = start;
    Ref result = kNone;
    bool settled = true;
    for (;;) {
        const auto memo = ix.chainEndMemo.constFind(ix.Leaf(cur));
        if (memo != ix.chainEndMemo.constEnd()) {
            result = *memo;
            ix.Leaf(result);
            break;
        }
        const Ref next = LatestOf(ix, cur);
        TLeafInfo* n = ix.Leaf(next);
        if (!n) {
            result = cur;
            break;
        }
        if (IsOp(n, kReplace) || IsOp(n, kDelete)) {
            result = next;
            break;
        }
        if (seen.contains(n)) {
            result = cur;
            settled = false;
            break;
        }
        seen.insert(n);
        path.append(next);
        cur = next;
    }
    if (settled)
        for (Ref p : path)
            ix.chainEndMemo.insert(ix.Leaf(p), result);
    return result;
}

// From an append P: back through its predecessors while they are appends;
// the earliest append reached.
Ref AppendChainStart(LifecycleIndex& ix, Ref start)
{
    const auto known = ix.appendBaseMemo.constFind(ix.Leaf(start));
    if (known != ix.appendBaseMemo.constEnd()) {
        ix.Leaf(*known);
        return *known;
    }
    QVector<Ref> path{start};
    QSet<const TLeafInfo*> seen{ix.Leaf(start)};
    Ref cur = start;
    Ref result = kNone;
    bool settled = true;
    for (;;) {
        const auto memo = ix.appendBaseMemo.constFind(ix.Leaf(cur));
        if (memo != ix.appendBaseMemo.constEnd()) {
            result = *memo;
            ix.Leaf(result);
            break;
        }
        const Ref prev = ModifiedOf(ix, cur);
        TLeafInfo* p = ix.Leaf(prev);
        if (!p || !IsOp(p, kAppend)) {
            result = cur;
            break;
        }
        if (seen.contains(p)) {
            result = cur;
            settled = false;
            break;
        }
        seen.insert(p);
        path.append(prev);
        cur = prev;
    }
    if (settled)
        for (Ref r : path)
            ix.appendBaseMemo.insert(ix.Leaf(r), result);
    return result;
}

Ref FirstAppendBase(LifecycleIndex& ix, const Query& q)
{
    const Ref p = CachedModified(ix, q);
    TLeafInfo* P = ix.Leaf(p);
    if (!P)
        return kNone;
    if (!IsOp(P, kAppend))
        return p;
    return AppendChainStart(ix, p);
}

quint8 SuccessorChainStatus(LifecycleIndex& ix, const Query& q)
{
    const TLeafInfo* L = q.leaf;
    const Ref s1 = CachedLatest(ix, q);
    const TLeafInfo* S1 = ix.Leaf(s1);
    if (!S1) {
        if (IsOp(L, kDelete))
            return lcsDeleteLeaf;
        if (IsOp(L, kReplace))
            return lcsReplaceLeaf;
        if (IsOp(L, kAppend))
            return lcsAppendLeaf;
        return lcsCurrent;
    }
    const Ref s2 = LatestOf(ix, s1);
    const TLeafInfo* S2 = ix.Leaf(s2);
    if (!S2) {
        if (IsOp(S1, kDelete))
            return lcsDeleted;
        if (IsOp(S1, kReplace))
            return lcsReplaced;
        if (IsOp(S1, kAppend))
            return IsOp(L, kAppend) ? lcsAppendAppended : lcsAppended;
        return lcsCurrent;
    }
    S2 = ix.Leaf(ChainEnd(ix, s2));
    if (IsOp(S2, kAppend) || IsOp(S2, kReplace)) {
        if (IsOp(S1, kAppend))
            return IsOp(L, kAppend) ? lcsAppendAppended : lcsAppended;
        if (IsOp(S1, kReplace))
            return lcsReplaced;
    } else if (IsOp(S2, kDelete)) {
        if (IsOp(S1, kAppend))
            return IsOp(L, kAppend) ? lcsAppendLeaf : lcsCurrent;
        if (IsOp(S1, kReplace))
            return lcsReplaced;
    }
    return lcsCurrent;
}

quint8 LeafLifecycleStatus(LifecycleIndex& ix, TLeafInfo* L)
{
    const quint8 stored = L->Status == lcsNotComputed ? lcsCurrent : L->Status;
    const Query q = MakeQuery(ix, L);
    const bool append = IsOp(L, kAppend);
    QVector<Ref> list;
    if (append || IsOp(L, kReplace)) {
        if (TLeafInfo* B = ix.Leaf(FirstAppendBase(ix, q))) {
            CachedModifiers(ix, MakeQuery(ix, B), list);
            for (int j = list.size() - 1; j >= 0; --j) {
                const TLeafInfo* m = ix.Leaf(list[j]);
                if (IsOp(m, kDelete))
                    return lcsDeleted;
                if (append && IsOp(m, kReplace))
                    return lcsReplaced;
            }
        }
    }
    if (!CachedModifiers(ix, q, list))
        return stored;
    if (list.size() <= 1)
        return SuccessorChainStatus(ix, q);
    for (int j = list.size() - 1; j >= 0; --j) {
        const TLeafInfo* m = ix.Leaf(list[j]);
        if (IsOp(m, kDelete))
            return lcsDeleted;
        if (IsOp(m, kReplace))
            return lcsReplaced;
        if (IsOp(m, kAppend)) {
            if (IsOp(L, kNew))
                return lcsAppended;
            if (append)
                return lcsAppendAppended;
        }
    }
    return stored;
}

TBackboneType CurrentBackboneType()
{
    const TBackboneInfoManager* m = CommonContext().BackboneInfoManager;
    return m ? m->BackboneType : btApplication;
}

QList<TLeafInfo*> ToLeaves(const LifecycleIndex& ix, const QVector<Ref>& refs)
{
    QList<TLeafInfo*> out;
    out.reserve(refs.size());
    for (Ref r : refs)
        out.append(ix.Leaf(r));
    return out;
}

// AddLifecycleLeafUnique's rule, with a set beside the list.
class UniqueLeafList
{
public:
    void Add(TLeafInfo* L)
    {
        if (!L || !L->SubmInfo)
            return;
        const IdKey key(L->SubmInfo->SequenceNumber, L->ID);
        if (m_keys.contains(key))
            return;
        m_keys.insert(key);
        list.append(L);
    }
    QList<TLeafInfo*> list;

private:
    QSet<IdKey> m_keys;
};

QList<TLeafInfo*> LifecycleLeafList(LifecycleIndex& ix, TLeafInfo* L)
{
    UniqueLeafList out;
    QSet<const TLeafInfo*> expanded;
    QSet<const TLeafInfo*> walkedBack;
    QVector<Ref> mods;
    struct Frame
    {
        QList<TLeafInfo*> leaves;
        int next = 0;
    };
    auto modifiersOf = [&](TLeafInfo* X) {
        CachedModifiers(ix, MakeQuery(ix, X), mods);
        return ToLeaves(ix, mods);
    };
    for (TLeafInfo* X = L; X && !walkedBack.contains(X);) {
        walkedBack.insert(X);
        out.Add(X);
        // Depth first through the modifiers, each leaf expanded once.
        if (!expanded.contains(X)) {
            expanded.insert(X);
            QVector<Frame> stack{Frame{modifiersOf(X), 0}};
            while (!stack.isEmpty()) {
                Frame& top = stack.last();
                if (top.next >= top.leaves.size()) {
                    stack.removeLast();
                    continue;
                }
                TLeafInfo* m = top.leaves[top.next++];
                out.Add(m);
                if (m && !expanded.contains(m)) {
                    expanded.insert(m);
                    stack.append(Frame{modifiersOf(m), 0});
                }
            }
        }
        X = ix.Leaf(CachedModified(ix, MakeQuery(ix, X)));
    }
    std::stable_sort(out.list.begin(), out.list.end(), [](const TLeafInfo* a, const TLeafInfo* b) {
        return CompareLeavesBySequence(a, b) < 0;
    });
    return out.list;
}

// ---------------------------------------------------------------- finding a record by path

QString PathKey(const QString& s)
{
    return TrimText(Slashed(s)).toUpper();
}

struct PathProbe
{
    bool online = false;
    QString pathKey;    // slashes alike, trimmed, upper case
    QString addressKey; // trimmed, upper case; slashes alike outside the online mode
    QString relKey;     // online only
    bool hasRel = false;
};

QString AddressKey(const PathProbe& probe, const QString& s)
{
    return (probe.online ? TrimText(s) : TrimText(Slashed(s))).toUpper();
}

bool LeafMatches(const PathProbe& probe, const TLeafInfo* L)
{
    if (PathKey(L->url) == probe.pathKey)
        return true;
    const auto& docUrl = LifecycleHooks().GetLeafDocumentURL;
    const QString address = docUrl ? docUrl(L) : L->url;
    if (probe.addressKey == AddressKey(probe, address))
        return true;
    if (probe.addressKey == AddressKey(probe, L->OriginalURL))
        return true;
    if (probe.hasRel)
        return TrimText(LifecycleHooks().GetRelativePathFromURL(address)).toUpper() == probe.relKey;
    return false;
}

bool FileMatches(const PathProbe& probe, const TPhysicsFileInfo* F)
{
    if (PathKey(F->LongFileName) == probe.pathKey)
        return true;
    if (probe.hasRel)
        return TrimText(LifecycleHooks().GetRelativePathFromURL(F->LongFileName)).toUpper() == probe.relKey;
    return false;
}

bool RecordMatches(const PathProbe& probe, const TItemNodeInfo* r)
{
    switch (r->NodeType) {
    case ntLeaf:
        return r->LeafInfo && LeafMatches(probe, r->LeafInfo);
    case ntSTFLeaf:
    case ntStudyLeaf: {
        const TSTFLeafInfo* stf = r->STFLeafInfo;
        const int i = r->STFDocContentIndex;
        if (!stf || i < 0 || i >= stf->STFDocContentList.size() || !stf->STFDocContentList[i])
            return false;
        const TLeafInfo* L = stf->STFDocContentList[i]->LinkLeafInfo;
        return L && !IsOp(L, kDelete) && LeafMatches(probe, L);
    }
    case ntPhysicsFile:
        return r->PhysicsFileInfo && FileMatches(probe, r->PhysicsFileInfo);
    default:
        return false;
    }
}

PItemNodeInfo FindInSequence(const PathProbe& probe, const TSubmissionInfo* s)
{
    for (PItemNodeInfo r : s->ItemNodeInfoList)
        if (r && RecordMatches(probe, r))
            return r;
    return nullptr;
}

// Desktop mode: the records by the path keys a lookup matches (each key to its
// first record in walk order), checked against the sequences' record lists
// before every use and built again when they changed.
class RecordPathIndex
{
public:
    PItemNodeInfo Find(const PathProbe& probe, const QVector<const TSubmissionInfo*>& seqs)
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!Valid(seqs))
                Build(seqs);
            const auto it = m_byKey.constFind(probe.pathKey);
            if (it == m_byKey.constEnd())
                return nullptr;
            const Hit& h = it.value();
            const TSubmissionInfo* s = m_seqs.value(h.seq);
            if (s && h.rec < s->ItemNodeInfoList.size() && s->ItemNodeInfoList[h.rec] == h.record &&
                RecordMatches(probe, h.record))
                return h.record;
            m_seqs.clear(); // changed in place: built again
        }
        return nullptr;
    }

private:
    struct Hit
    {
        int seq = -1;
        int rec = -1;
        PItemNodeInfo record = nullptr;
    };
    bool Valid(const QVector<const TSubmissionInfo*>& seqs) const
    {
        if (seqs != m_seqs)
            return false;
        for (int i = 0; i < seqs.size(); ++i)
            if (seqs[i]->ItemNodeInfoList.size() != m_counts[i])
                return false;
        return true;
    }
    void Build(const QVector<const TSubmissionInfo*>& seqs)
    {
        m_seqs = seqs;
        m_counts.clear();
        m_byKey.clear();
        int records = 0;
        for (const TSubmissionInfo* s : seqs)
            records += static_cast<int>(s->ItemNodeInfoList.size());
        m_byKey.reserve(records);
        const auto& docUrl = LifecycleHooks().GetLeafDocumentURL;
        for (int i = 0; i < seqs.size(); ++i) {
            const auto& list = seqs[i]->ItemNodeInfoList;
            m_counts.append(list.size());
            for (int j = 0; j < list.size(); ++j) {
                PItemNodeInfo r = list[j];
                if (!r)
                    continue;
                const Hit hit{i, j, r};
                const auto add = [&](const QString& path) {
                    if (path.isEmpty())
                        return;
                    const QString key = PathKey(path);
                    if (!key.isEmpty())
                        if (!m_byKey.contains(key))
                            m_byKey.insert(key, hit);
                };
                const auto addLeaf = [&](const TLeafInfo* L) {
                    add(L->url);
                    if (docUrl) {
                        const QString address = docUrl(L);
                        if (address != L->url)
                            add(address);
                    }
                    if (L->OriginalURL != L->url)
                        add(L->OriginalURL);
                };
                switch (r->NodeType) {
                case ntLeaf:
                    if (r->LeafInfo)
                        addLeaf(r->LeafInfo);
                    break;
                case ntSTFLeaf:
                case ntStudyLeaf: {
                    const TSTFLeafInfo* stf = r->STFLeafInfo;
                    const int k = r->STFDocContentIndex;
                    if (stf && k >= 0 && k < stf->STFDocContentList.size() && stf->STFDocContentList[k]) {
                        const TLeafInfo* L = stf->STFDocContentList[k]->LinkLeafInfo;
                        if (L && !IsOp(L, kDelete))
                            addLeaf(L);
                    }
                    break;
                }
                case ntPhysicsFile:
                    if (r->PhysicsFileInfo)
                        add(r->PhysicsFileInfo->LongFileName);
                    break;
                default:
                    break;
                }
            }
        }
    }

    QVector<const TSubmissionInfo*> m_seqs;
    QVector<int> m_counts;
    QHash<QString, Hit> m_byKey;
};

std::unique_ptr<RecordPathIndex>& PathIndexHolder()
{
    static std::unique_ptr<RecordPathIndex> index;
    return index;
}

} // namespace

// ---------------------------------------------------------------- public functions

TLifecycleHooks& LifecycleHooks()
{
    static TLifecycleHooks hooks;
    return hooks;
}

void ResetLifecycleIndex()
{
    JoinAhead(true);
    IndexHolder().reset();
    PathIndexHolder().reset();
}

TLifecycleIndexAhead::TLifecycleIndexAhead()
{
    TApplicationInfo* app = CommonContext().ApplicationInfo;
    if (!app || IndexHolder() || AheadHolder())
        return;
    auto ahead = std::make_unique<AheadBuild>();
    ahead->index = std::make_unique<LifecycleIndex>();
    ahead->index->Start(app);
    LifecycleIndex* ix = ahead->index.get();
    try {
        // A core is left to the UI thread.
        ahead->fill = std::async(std::launch::async, [ix] { ix->Fill(3); });
    } catch (const std::system_error&) {
        return; // no worker: the first call builds it
    }
    AheadHolder() = std::move(ahead);
}

TLifecycleIndexAhead::~TLifecycleIndexAhead()
{
    try {
        JoinAhead(false);
    } catch (...) {
        IndexHolder().reset();
    }
}

void TLifecycleIndexAhead::Wait(const std::function<void()>& whileWaiting)
{
    for (;;) {
        AheadBuild* ahead = AheadHolder().get();
        if (!ahead || ahead->fill.wait_for(std::chrono::milliseconds(5)) == std::future_status::ready)
            break;
        // Whatever runs here may ask for the index, which joins the build.
        if (whileWaiting)
            whileWaiting();
    }
    JoinAhead(false);
}

TLeafInfo* GetModifiedLeaf(TLeafInfo* L)
{
    if (!L)
        return nullptr;
    return WithIndex<TLeafInfo*>(L, nullptr, [&](LifecycleIndex& ix) { return ix.Leaf(CachedModified(ix, MakeQuery(ix, L))); });
}

QList<QList<TLeafInfo*>> FindLifecycleCircles(const TApplicationInfo& app)
{
    // The references as written: "../<sequence>/index.xml#<ID>"; a path that
    // names no sequence of the application refers into the leaf's own.
    QHash<QString, const TSubmissionInfo*> sequences;
    QHash<QPair<const TSubmissionInfo*, QString>, TLeafInfo*> byId;
    for (int i = 0; i < app.GetSubmissionCount(); ++i)
        if (const TSubmissionInfo* s = app.GetSubmissionByIndex(i)) {
            sequences.insert(s->SequenceNumber, s);
            // A leaf that modifies none ends every path it is on: only the others can close a circle.
            for (TLeafInfo* L : s->OwnedLeaves)
                if (L && !IsBlank(L->ID) && !IsBlank(L->modified_file))
                    byId.insert({s, L->ID}, L);
        }
    const auto target = [&](const TLeafInfo* L) -> TLeafInfo* {
        const QString mf = Slashed(L->modified_file.trimmed());
        const qsizetype hash = mf.lastIndexOf(QLatin1Char('#'));
        if (IsBlank(L->modified_file) || hash < 0)
            return nullptr;
        const TSubmissionInfo* in = L->SubmInfo;
        for (const QString& part : mf.left(hash).split(QLatin1Char('/'), Qt::SkipEmptyParts))
            if (const TSubmissionInfo* s = sequences.value(part)) {
                in = s;
                break;
            }
        return byId.value({in, mf.mid(hash + 1)});
    };
    QList<QList<TLeafInfo*>> circles;
    // 1: on the path being followed; 2: followed to its end already.
    QHash<const TLeafInfo*, int> state;
    // The sequence list holds the newest first.
    for (int i = app.GetSubmissionCount() - 1; i >= 0; --i) {
        const TSubmissionInfo* s = app.GetSubmissionByIndex(i);
        if (!s)
            continue;
        for (TLeafInfo* L : s->OwnedLeaves) {
            if (!L || state.contains(L) || IsBlank(L->modified_file))
                continue;
            QList<TLeafInfo*> path;
            TLeafInfo* cur = L;
            while (cur && !state.contains(cur)) {
                state.insert(cur, 1);
                path.append(cur);
                cur = target(cur);
            }
            if (cur && state.value(cur) == 1)
                circles.append(path.mid(path.indexOf(cur)));
            for (TLeafInfo* p : std::as_const(path))
                state.insert(p, 2);
        }
    }
    return circles;
}

TLeafInfo* GetFirstAppendBase(TLeafInfo* L)
{
    if (!L)
        return nullptr;
    return WithIndex<TLeafInfo*>(L, nullptr,
                                 [&](LifecycleIndex& ix) { return ix.Leaf(FirstAppendBase(ix, MakeQuery(ix, L))); });
}

std::optional<QList<TLeafInfo*>> GetModifyingLeafList(TLeafInfo* L)
{
    if (!L)
        return std::nullopt;
    using Result = std::optional<QList<TLeafInfo*>>;
    return WithIndex<Result>(L, std::nullopt, [&](LifecycleIndex& ix) -> Result {
        QVector<Ref> refs;
        if (!ModifyingLeaves(ix, MakeQuery(ix, L), refs))
            return std::nullopt;
        return ToLeaves(ix, refs);
    });
}

TLeafInfo* GetLatestModifyingLeaf(TLeafInfo* L)
{
    if (!L)
        return nullptr;
    return WithIndex<TLeafInfo*>(L, nullptr,
                                 [&](LifecycleIndex& ix) { return ix.Leaf(CachedLatest(ix, MakeQuery(ix, L))); });
}

quint8 GetSuccessorChainStatus(TLeafInfo* L)
{
    if (!L)
        return lcsCurrent;
    // Without an application nothing modifies the leaf.
    const quint8 alone = IsOp(L, kDelete) ? lcsDeleteLeaf
                         : IsOp(L, kReplace) ? lcsReplaceLeaf
                         : IsOp(L, kAppend) ? lcsAppendLeaf
                                            : lcsCurrent;
    return WithIndex<quint8>(L, alone, [&](LifecycleIndex& ix) { return SuccessorChainStatus(ix, MakeQuery(ix, L)); });
}

quint8 GetLeafLifecycleStatus(TLeafInfo* L)
{
    if (!L)
        return lcsCurrent;
    const quint8 stored = L->Status == lcsNotComputed ? lcsCurrent : L->Status;
    return WithIndex<quint8>(L, stored, [&](LifecycleIndex& ix) { return LeafLifecycleStatus(ix, L); });
}

QString GetLifecycleStatusStr(quint8 status)
{
    switch (status) {
    case lcsCurrent:
    case lcsAppendLeaf:
    case lcsReplaceLeaf:
    case lcsAppendAppended:
    case lcsAppended:
        return ContextCommonStr(QStringLiteral("ectd.lifecycle.status.current"));
    case lcsReplaced:
        return ContextCommonStr(QStringLiteral("ectd.lifecycle.status.replaced"));
    case lcsDeleted:
        return ContextCommonStr(QStringLiteral("ectd.lifecycle.status.deleted"));
    default:
        return QString();
    }
}

int LifecycleStatusToInt(quint8 status)
{
    return static_cast<int>(static_cast<qint8>(status));
}

int CompareLeavesBySequence(const TLeafInfo* a, const TLeafInfo* b)
{
    const bool hasA = a && a->SubmInfo, hasB = b && b->SubmInfo;
    if (!hasA || !hasB)
        return hasA == hasB ? 0 : (hasA ? 1 : -1);
    return CompareSequenceNumbers(a->SubmInfo->SequenceNumber, b->SubmInfo->SequenceNumber);
}

QList<TLeafInfo*> GetLifecycleLeafList(TLeafInfo* L)
{
    QList<TLeafInfo*> single;
    AddLifecycleLeafUnique(L, single);
    if (!L || CurrentBackboneType() != btApplication)
        return single;
    return WithIndex<QList<TLeafInfo*>>(L, single, [&](LifecycleIndex& ix) { return LifecycleLeafList(ix, L); });
}

void AddLifecycleLeafUnique(TLeafInfo* L, QList<TLeafInfo*>& list)
{
    if (!L || !L->SubmInfo)
        return;
    const QString& seq = L->SubmInfo->SequenceNumber;
    for (const TLeafInfo* x : list)
        if (x && x->ID == L->ID && SequenceNumberOf(x) == seq)
            return;
    list.append(L);
}

bool IsM1Leaf(const TLeafInfo* L)
{
    return L && !L->url.isEmpty() && Slashed(L->url).contains(QStringLiteral("/m1/"));
}

bool IsSameLeafTarget(const TLeafInfo* L, const TLeafInfo* C)
{
    if (!L || !C)
        return false;
    return SameLeafTarget(MakeKeys(L, false), MakeKeys(C, false));
}

bool RefersToSequenceFolder(const QString& path, const QString& sequenceNumber)
{
    return Has(Slashed(path).toCaseFolded(), (sequenceNumber + QLatin1Char('/')).toCaseFolded());
}

TLeafInfo* GetNodeDataLeaf(const TItemNodeInfo* record)
{
    if (!record)
        return nullptr;
    if (record->NodeType == ntLeaf)
        return record->LeafInfo;
    if (record->NodeType != ntSTFLeaf || record->STFDocContentIndex == -1 || !record->STFLeafInfo)
        return nullptr;
    const QList<TSTFDocContent*>& docs = record->STFLeafInfo->STFDocContentList;
    const int i = record->STFDocContentIndex;
    if (i < 0 || i >= docs.size() || !docs[i])
        return nullptr;
    return docs[i]->LinkLeafInfo;
}

PItemNodeInfo FindItemNodeInfoByPath(const QString& path)
{
    PathProbe probe;
    probe.online = ContextIsHandShakeProtocol();
    probe.pathKey = PathKey(path);
    probe.addressKey = AddressKey(probe, path);
    const auto& rel = LifecycleHooks().GetRelativePathFromURL;
    probe.hasRel = probe.online && static_cast<bool>(rel);
    if (probe.hasRel)
        probe.relKey = TrimText(rel(path)).toUpper();

    const TCommonContext& ctx = CommonContext();
    // Desktop mode: through the path index; a miss walks the records, as online.
    if (!probe.online && !probe.pathKey.isEmpty()) {
        QVector<const TSubmissionInfo*> seqs;
        if (CurrentBackboneType() == btApplication && ctx.ApplicationInfo)
            for (const TSubmissionInfo* s : ctx.ApplicationInfo->SubmissionList)
                seqs.append(s);
        else if (CurrentBackboneType() == btSubmission && ctx.SubmissionInfo)
            seqs.append(ctx.SubmissionInfo);
        auto& index = PathIndexHolder();
        if (!index)
            index = std::make_unique<RecordPathIndex>();
        if (PItemNodeInfo r = index->Find(probe, seqs))
            return r;
    }
    switch (CurrentBackboneType()) {
    case btApplication:
        if (ctx.ApplicationInfo)
            for (const TSubmissionInfo* s : ctx.ApplicationInfo->SubmissionList)
                if (PItemNodeInfo r = FindInSequence(probe, s))
                    return r;
        return nullptr;
    case btSubmission:
        return ctx.SubmissionInfo ? FindInSequence(probe, ctx.SubmissionInfo) : nullptr;
    default:
        return nullptr;
    }
}
