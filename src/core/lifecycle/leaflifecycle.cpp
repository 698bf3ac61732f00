#include "core/lifecycle/leaflifecycle.h"

#include "core/common/commoncontext.h"
#include "core/common/textrules.h"
#include "core/model/stfmodel.h"

#include <QHash>
#include <QPair>
#include <QSet>
#include <QVector>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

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
bool IsBlank(const QString& s)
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
    QString idPart;   // after the last "#"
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
};

LeafKeys MakeKeys(const TLeafInfo* L, bool jp)
{
    LeafKeys k;
    k.seqNo = SequenceNumberOf(L);
    k.id = L->ID;
    k.idBlank = IsBlank(L->ID);
    k.mf = L->modified_file;
    k.mfNorm = Slashed(L->modified_file);
    k.mfBlank = IsBlank(L->modified_file);
    const int hash = L->modified_file.lastIndexOf(QLatin1Char('#'));
    k.idPart = hash < 0 ? L->modified_file : L->modified_file.mid(hash + 1);
    k.idPartBlank = IsBlank(k.idPart);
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
    k.docId = L->DocId;
    k.drugAttr = L->DrugAttributeEnumText;
    return k;
}

bool ContainersAgree(const LeafKeys& a, const LeafKeys& b)
{
    return a.containerBlank || b.containerBlank || a.containerName == b.containerName;
}

bool SameLeafTarget(const LeafKeys& L, const LeafKeys& C)
{
    if (C.mfBlank)
        return false;
    if (Has(C.mf, L.seqNo + QLatin1Char('/')))
        return true;
    return !C.mfNamesSeq;
}

bool NotSelf(const LeafKeys& L, const LeafKeys& C)
{
    return C.seqNo != L.seqNo || C.id != L.id;
}

// The general modifier test less its sequence-folder step (the bucket the
// candidate comes from already holds L.ID == C's ID part).
bool GeneralMatch(const LeafKeys& L, const LeafKeys& C)
{
    return !C.idPartBlank && SameLeafTarget(L, C) && L.id == C.idPart && ContainersAgree(C, L) && NotSelf(L, C);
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
using PosKey = QPair<int, QString>;    // (sequence position, ID)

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
    QHash<QStringView, QVector<int>> posByNumber; // views into numbers
    QHash<QStringView, int> foldedIdOf;        // views into foldedNumbers
    QVector<int> foldedIdOfPos;
    std::vector<Cand> cands;
    QVector<QVector<int>> seqCands;            // per position, in record order
    QHash<const TLeafInfo*, int> candOfLeaf;   // first record of a leaf
    QHash<QPair<int, QString>, QVector<int>> byRefAndIdPart; // (folded number id, ID part)
    QHash<PosKey, QVector<int>> byOwnAndIdPart; // non-blank ID parts
    QHash<PosKey, QVector<int>> byPosAndId;    // non-blank IDs
    QHash<int, QVector<int>> jpByRef;          // folded number id; non-empty jp paths
    QVector<QVector<int>> jpOwn;
    QHash<QString, int> eaeuFirstByDocId;
    QHash<QString, QVector<int>> eaeuByAttr;   // non-empty attributes
    QHash<const TLeafInfo*, Ref> chainEndMemo;
    QHash<const TLeafInfo*, Ref> appendBaseMemo;
    static constexpr Ref kUnknown = -0x40000000;
    std::vector<Ref> modifiedMemo;             // per candidate
    std::vector<Ref> latestMemo;               // per candidate
    std::vector<QVector<Ref>> modifiersMemo;   // per candidate
    std::vector<char> modifiersKnown;

    void Build(TApplicationInfo* a, const QList<TLeafInfo*>* eaeuLeaves);
    // True when still valid; re-sorts the application's list when only its
    // order changed.
    bool Refresh(TApplicationInfo* a, const QList<TLeafInfo*>* eaeuLeaves, const TLeafInfo* L);

    TLeafInfo* Leaf(Ref r) const;
    const LeafKeys& Keys(int cand) const { return cands[static_cast<size_t>(cand)].keys; }

    // The sequences a reference names: positions (exact) and folded number ids.
    void FillRefs(LeafKeys& k) const;
    LeafKeys Keys(const TLeafInfo* L) const
    {
        LeafKeys k = MakeKeys(L, region == kRegionJp);
        FillRefs(k);
        return k;
    }
    // An indexed record of L's sequence whose leaf reads exactly as L does
    // (the same texts the keys come from): its answers are L's. -1 when none.
    int TwinOf(const TLeafInfo* L) const;

private:
    void CheckCand(int c) const;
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

int LifecycleIndex::TwinOf(const TLeafInfo* L) const
{
    if (!L->SubmInfo || IsBlank(L->ID))
        return -1;
    const int pos = posOf.value(L->SubmInfo, -1);
    if (pos < 0)
        return -1;
    const auto it = byPosAndId.constFind(PosKey(pos, L->ID));
    if (it == byPosAndId.constEnd())
        return -1;
    for (int c : *it) {
        const Cand& x = cands[static_cast<size_t>(c)];
        const TLeafInfo* T = x.leaf;
        if (T->SubmInfo == L->SubmInfo && T->ID == L->ID && T->modified_file == L->modified_file
            && x.keys.mf == L->modified_file && x.keys.id == L->ID && T->url == L->url
            && T->containerFile == L->containerFile && T->DocId == L->DocId
            && T->DrugAttributeEnumText == L->DrugAttributeEnumText)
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
    const QString folded = k.mfNorm.toCaseFolded();
    const QStringView exact(k.mfNorm), fold(folded);
    for (int p = 0; p < exact.size(); ++p) {
        if (exact[p] != QLatin1Char('/'))
            continue;
        for (int len : numberLengths) {
            if (p - len < 0)
                continue;
            const auto e = posByNumber.constFind(exact.mid(p - len, len));
            if (e != posByNumber.constEnd())
                k.refsExact += *e;
            const auto f = foldedIdOf.constFind(fold.mid(p - len, len));
            if (f != foldedIdOf.constEnd() && !k.refIds.contains(*f))
                k.refIds.append(*f);
        }
    }
    std::sort(k.refsExact.begin(), k.refsExact.end());
    k.refsExact.erase(std::unique(k.refsExact.begin(), k.refsExact.end()), k.refsExact.end());
}

void LifecycleIndex::Build(TApplicationInfo* a, const QList<TLeafInfo*>* eaeuLeaves)
{
    app = a;
    region = a->Region;
    eaeuList = eaeuLeaves;

    a->SortSubmissions(stSequence);
    listRevision = a->SubmissionList.Revision();
    for (TSubmissionInfo* s : a->SubmissionList)
        appOrder.append(s);
    order = appOrder;
    std::stable_sort(order.begin(), order.end(), [](const TSubmissionInfo* x, const TSubmissionInfo* y) {
        return CompareSequenceNumbers(x->SequenceNumber, y->SequenceNumber) > 0;
    });

    seqCands.resize(order.size());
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
    for (int pos = 0; pos < order.size(); ++pos)
        posByNumber[QStringView(numbers[static_cast<size_t>(numberIdOfPos[pos])])].append(pos);
    for (size_t i = 0; i < foldedNumbers.size(); ++i)
        foldedIdOf.insert(QStringView(foldedNumbers[i]), static_cast<int>(i));

    int records = 0;
    for (const TSubmissionInfo* s : order)
        records += s->ItemNodeInfoList.size();
    cands.reserve(static_cast<size_t>(records));
    byPosAndId.reserve(records);
    byRefAndIdPart.reserve(records);

    const bool jp = region == kRegionJp;
    for (int pos = 0; pos < order.size(); ++pos) {
        const TSubmissionInfo* s = order[pos];
        for (int rec = 0; rec < s->ItemNodeInfoList.size(); ++rec) {
            PItemNodeInfo r = s->ItemNodeInfoList[rec];
            if (!r || r->NodeType != ntLeaf || !r->LeafInfo)
                continue;
            const int c = static_cast<int>(cands.size());
            cands.push_back(Cand{pos, rec, r, r->LeafInfo, Keys(r->LeafInfo)});
            const LeafKeys& k = cands.back().keys;
            seqCands[pos].append(c);
            if (!candOfLeaf.contains(r->LeafInfo))
                candOfLeaf.insert(r->LeafInfo, c);
            if (!k.idPartBlank)
                byOwnAndIdPart[PosKey(pos, k.idPart)].append(c);
            if (!k.idBlank)
                byPosAndId[PosKey(pos, k.id)].append(c);
            for (int ref : k.refIds)
                byRefAndIdPart[QPair<int, QString>(ref, k.idPart)].append(c);
            if (jp && !k.mfJp.isEmpty()) {
                jpOwn[pos].append(c);
                for (int ref : k.refIds)
                    jpByRef[ref].append(c);
            }
        }
    }

    modifiedMemo.assign(cands.size(), kUnknown);
    latestMemo.assign(cands.size(), kUnknown);
    modifiersMemo.resize(cands.size());
    modifiersKnown.assign(cands.size(), 0);

    if (eaeuLeaves) {
        for (int i = 0; i < eaeuLeaves->size(); ++i) {
            TLeafInfo* e = eaeuLeaves->at(i);
            eaeu.append(e);
            if (!e)
                continue;
            if (!eaeuFirstByDocId.contains(e->DocId))
                eaeuFirstByDocId.insert(e->DocId, i);
            if (!e->DrugAttributeEnumText.isEmpty())
                eaeuByAttr[e->DrugAttributeEnumText].append(i);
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

// The index of the open application, ready; null without an application.
LifecycleIndex* Index(const TLeafInfo* L)
{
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
    LeafKeys own;                      // otherwise
    int pos = -1;
    bool jpM1 = false;
    const LeafKeys& keys() const { return candKeys ? *candKeys : own; }
};

Query MakeQuery(const LifecycleIndex& ix, TLeafInfo* L)
{
    Query q;
    q.leaf = L;
    const int c = ix.candOfLeaf.value(L, -1);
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
        for (int c : ix.seqCands[target]) {
            const LeafKeys& ck = ix.Keys(c);
            if (Has(ck.urlNorm, k.mfJp) && ContainersAgree(ck, k)) {
                ix.Leaf(c);
                return c;
            }
        }
        return kNone;
    }
    const auto it = ix.byPosAndId.constFind(PosKey(target, k.idPart));
    if (it == ix.byPosAndId.constEnd())
        return kNone;
    for (int c : *it) {
        const LeafKeys& ck = ix.Keys(c);
        if (ContainersAgree(ck, k) && NotSelf(k, ck)) {
            ix.Leaf(c);
            return c;
        }
    }
    return kNone;
}

const QVector<int>* Bucket(const LifecycleIndex& ix, const Query& q)
{
    const int ref = ix.foldedIdOfPos[q.pos];
    if (q.jpM1) {
        const auto it = ix.jpByRef.constFind(ref);
        return it == ix.jpByRef.constEnd() ? nullptr : &*it;
    }
    const auto it = ix.byRefAndIdPart.constFind(QPair<int, QString>(ref, q.keys().id));
    return it == ix.byRefAndIdPart.constEnd() ? nullptr : &*it;
}

const QVector<int>* OwnBucket(const LifecycleIndex& ix, const Query& q)
{
    if (q.jpM1)
        return &ix.jpOwn[q.pos];
    const auto it = ix.byOwnAndIdPart.constFind(PosKey(q.pos, q.keys().id));
    return it == ix.byOwnAndIdPart.constEnd() ? nullptr : &*it;
}

bool Matches(const LifecycleIndex& ix, const Query& q, int c)
{
    return q.jpM1 ? JpMatch(q.keys(), ix.Keys(c)) : GeneralMatch(q.keys(), ix.Keys(c));
}

// False when L's sequence is not in the application.
bool ModifyingLeaves(const LifecycleIndex& ix, const Query& q, QVector<Ref>& out)
{
    out.clear();
    if (q.pos < 0)
        return false;
    const QVector<int>* bucket = Bucket(ix, q);
    // Phase 1: the newer sequences, nearest first.
    if (ix.region == kRegionEaeu) {
        if (!q.keys().docId.isEmpty())
            for (int i : ix.eaeuByAttr.value(q.keys().docId))
                out.append(EaeuRef(i));
    } else if (bucket) {
        for (int c : *bucket)
            if (ix.cands[static_cast<size_t>(c)].pos < q.pos && Matches(ix, q, c))
                out.append(c);
        std::stable_sort(out.begin(), out.end(),
                         [&](int a, int b) { return ix.cands[static_cast<size_t>(a)].pos > ix.cands[static_cast<size_t>(b)].pos; });
    }
    // Phase 2: its own sequence, then the older ones.
    if (out.isEmpty() && bucket)
        for (int c : *bucket)
            if (ix.cands[static_cast<size_t>(c)].pos >= q.pos && Matches(ix, q, c))
                out.append(c);
    // Phase 3: its own sequence, references without a sequence folder too.
    if (out.isEmpty())
        if (const QVector<int>* own = OwnBucket(ix, q))
            for (int c : *own)
                if (Matches(ix, q, c))
                    out.append(c);
    for (Ref r : out)
        ix.Leaf(r);
    return true;
}

Ref LatestModifyingLeaf(const LifecycleIndex& ix, const Query& q)
{
    if (q.pos < 0)
        return kNone;
    const QVector<int>* bucket = Bucket(ix, q);
    Ref result = kNone;
    if (ix.region == kRegionEaeu) {
        if (!q.keys().docId.isEmpty()) {
            const QVector<int> list = ix.eaeuByAttr.value(q.keys().docId);
            if (!list.isEmpty())
                result = EaeuRef(list.last());
        }
    } else if (bucket) {
        // The newest sequence with a match, its first match.
        for (int c : *bucket)
            if (ix.cands[static_cast<size_t>(c)].pos < q.pos && Matches(ix, q, c)) {
                result = c;
                break;
            }
    }
    if (result == kNone && bucket) {
        // The oldest sequence with a match, its first match.
        int lastPos = -1;
        for (int c : *bucket) {
            const int p = ix.cands[static_cast<size_t>(c)].pos;
            if (p >= q.pos && p != lastPos && Matches(ix, q, c)) {
                result = c;
                lastPos = p;
            }
        }
    }
    if (result == kNone && ix.region != kRegionJp)
        if (const QVector<int>* own = OwnBucket(ix, q))
            for (int c : *own)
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
    if (!ix.modifiersKnown[c]) {
        if (!ModifyingLeaves(ix, q, out))
            return false;
        ix.modifiersMemo[c] = out;
        ix.modifiersKnown[c] = 1;
        return true;
    }
    out = ix.modifiersMemo[c];
    for (Ref r : out)
        ix.Leaf(r);
    return true;
}

// The two single-leaf answers, remembered per indexed record.
Ref CachedLatest(LifecycleIndex& ix, const Query& q)
{
    if (q.cand < 0)
        return LatestModifyingLeaf(ix, q);
    Ref& memo = ix.latestMemo[static_cast<size_t>(q.cand)];
    if (memo == LifecycleIndex::kUnknown)
        memo = LatestModifyingLeaf(ix, q);
    ix.Leaf(memo);
    return memo;
}

Ref CachedModified(LifecycleIndex& ix, const Query& q)
{
    if (q.cand < 0)
        return ModifiedLeaf(ix, q);
    Ref& memo = ix.modifiedMemo[static_cast<size_t>(q.cand)];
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
        return CompareSequenceNumbers(a->SubmInfo->SequenceNumber, b->SubmInfo->SequenceNumber) < 0;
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

} // namespace

// ---------------------------------------------------------------- public functions

TLifecycleHooks& LifecycleHooks()
{
    static TLifecycleHooks hooks;
    return hooks;
}

void ResetLifecycleIndex()
{
    IndexHolder().reset();
}

TLeafInfo* GetModifiedLeaf(TLeafInfo* L)
{
    if (!L)
        return nullptr;
    return WithIndex<TLeafInfo*>(L, nullptr, [&](LifecycleIndex& ix) { return ix.Leaf(CachedModified(ix, MakeQuery(ix, L))); });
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
