/*
 * Groups the sequences of an application into regulatory activities and produces their captions
 * and list rows. For one chosen sequence, CollectActivityMembers picks a rule by region and DTD,
 * gathers the directly related sequences and repeats the collectors until the record stops
 * growing. GetActivityCaption relies on the region and head stored in that record, so it has to
 * run afterwards. BuildReguActivityList instead makes a row from each sequence by following
 * referrers through a shared index. Records borrow their submissions from the open application,
 * which must outlive them.
 */
#include "treeviews/activityview.h"

#include "parsing/displayformat.h"
#include "parsing/dmparsetexts.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <vector>

namespace {

bool IsReg(const QString& region, const char* code)
{
    return region == QLatin1String(code);
}

// The sequence's own region wins, and the application's is used when it is empty or s is null.
QString RegionOf(const TSubmissionInfo* s, const TApplicationInfo& app)
{
    return s && !s->Region.isEmpty() ? s->Region : app.Region;
}

// The returned list belongs to the envelope, so it is valid just as long as the envelope is. For
// an envelope of neither type the result is null and own is left unchanged.
const QStringList* EURelated(const TEnvelopeRecord* e, QString* own)
{
    if (const auto* e20 = dynamic_cast<const TEu20Envelope*>(e)) {
        if (own)
            *own = e20->SeqNumber;
        return &e20->RelatedSeqNumbers;
    }
    if (const auto* e30 = dynamic_cast<const TEU30Envelope*>(e)) {
        if (own)
            *own = e30->SeqNumber;
        return &e30->RelatedSeqNumbers;
    }
    return nullptr;
}

// S's EU envelopes name number as related (an entry equal to the envelope's own number does not count).
bool EUNames(const TSubmissionInfo* S, const QString& number, bool skipOwn)
{
    for (const TEnvelopeRecord* e : S->EuEnvelopeList) {
        QString own;
        const QStringList* rel = EURelated(e, &own);
        // The own number is that of the envelope being looked at, not S's sequence number. With
        // own number 0003 and related 0001 and 0003, asking for 0003 gives false if skipOwn is set
        // and true otherwise.
        if (rel && rel->contains(number) && (!skipOwn || number != own))
            return true;
    }
    return false;
}

// The Swiss counterpart of EUNames, with the same meaning of skipOwn; entries that are not
// TCHEnvelope are passed over.
bool CHNames(const TSubmissionInfo* S, const QString& number, bool skipOwn)
{
    for (const TEnvelopeRecord* e : S->CHEnvelopeList)
        if (const auto* ch = dynamic_cast<const TCHEnvelope*>(e))
            if (ch->RelatedECTDSequences.contains(number) && (!skipOwn || number != ch->ECTDSequence))
                return true;
    return false;
}

// This compares text, not numbers, so an empty version sorts below "3.3" and the sequence is
// handled by the older rules.
bool IsUS33(const TSubmissionInfo* S)
{
    return S->M1DTDVersion >= QLatin1String("3.3");
}

// The 3.3 application entry of S for the application number of X.
const TUS33Application* US33EntryFor(const TSubmissionInfo* S, const QString& appNumber)
{
    if (!S->USAdmin || !S->USAdmin->US33Admin)
        return nullptr;
    // A 3.3 sequence can list several applications, each with its own submission id and sequence
    // number, so these values mean something only for a given application number. The first entry
    // with that number is taken.
    for (const TUS33Application* a : S->USAdmin->US33Admin->ApplicationSet)
        if (a && a->ApplicationInfo && a->ApplicationInfo->AppNumber == appNumber)
            return a;
    return nullptr;
}

// An empty result covers both a missing entry and an entry without submission data. Callers
// compare it through Same, which does not match empty strings.
QString SubmissionIdFor(const TSubmissionInfo* S, const TSubmissionInfo* X)
{
    const TUS33Application* a = US33EntryFor(S, X->ApplicationNumber);
    return a && a->SubmissionInfo ? a->SubmissionInfo->SubmissionID : QString();
}

QString AppSequenceFor(const TSubmissionInfo* S, const TSubmissionInfo* X)
{
    const TUS33Application* a = US33EntryFor(S, X->ApplicationNumber);
    return a && a->SubmissionInfo ? a->SubmissionInfo->SequenceNumber : QString();
}

// Two empty strings do not count as equal. Otherwise any two sequences lacking a submission id
// would be joined into one activity.
bool Same(const QString& a, const QString& b)
{
    return !a.isEmpty() && a == b;
}

// The collectors as one machine over an explicit stack of frames.
enum TCollector { cRefd, cRefg, cEURefd, cEURefg, cCHRefd, cCHRefg, cMixed };

struct TFrame
{
    // index is the next submission to test against X. Keeping it in the frame lets the scan resume
    // where it stopped once the frames pushed above it are finished.
    TCollector kind;
    TSubmissionInfo* X;
    int index;
};

// Does S join X's activity under the collector's rule?
bool Joins(TCollector kind, TSubmissionInfo* X, TSubmissionInfo* S)
{
    switch (kind) {
    // X names S. The second comparison refuses an S that carries the same number as X, so a
    // sequence that lists itself adds nothing.
    case cRefd:
        if (S == X)
            return false;
        for (const QString& r : X->RelatedSeqNumberList)
            if (r == S->SequenceNumber && r != X->SequenceNumber)
                return true;
        return false;
    // The reverse direction: S names X, again ignoring a number that is S's own.
    case cRefg:
        for (const QString& r : S->RelatedSeqNumberList)
            if (r == X->SequenceNumber && r != S->SequenceNumber)
                return true;
        return false;
    case cEURefd:
        return EUNames(X, S->SequenceNumber, true);
    case cEURefg:
        return EUNames(S, X->SequenceNumber, true);
    case cCHRefd:
        return S->SequenceNumber != X->SequenceNumber && CHNames(X, S->SequenceNumber, true);
    case cCHRefg:
        return S->SequenceNumber != X->SequenceNumber && CHNames(S, X->SequenceNumber, true);
    case cMixed:
        if (!IsUS33(X)) {
            if (IsUS33(S)) {
                // S is looked up under X's application number, since X's older-style references
                // may mean either value. If X lists 0005, an S whose entry has sequence number
                // 0005 or submission id 0005 joins.
                const QString q = AppSequenceFor(S, X), id = SubmissionIdFor(S, X);
                for (const QString& r : X->RelatedSeqNumberList)
                    if (Same(r, q) || Same(r, id))
                        return true;
                return false;
            }
            if (S->SequenceNumber == X->SequenceNumber)
                return false;
            // Between two older sequences a reference in either direction is enough, so this one
            // collector covers what the generic rule splits into two.
            return X->RelatedSeqNumberList.contains(S->SequenceNumber)
                || S->RelatedSeqNumberList.contains(X->SequenceNumber);
        } else {
            const QString I = SubmissionIdFor(X, X), Q = AppSequenceFor(X, X);
            if (IsUS33(S)) {
                const QString q = AppSequenceFor(S, X);
                // Two 3.3 sequences belong together if they share the submission id, or if S is
                // the sequence which that id names. For X numbered 0007 with id 0005, S with id
                // 0005 joins by the first test and S numbered 0005 by the second. The leading
                // comparison keeps X itself out.
                return q != X->SequenceNumber && (Same(SubmissionIdFor(S, X), I) || Same(q, I));
            }
            // An older S has no submission id, so it joins if its number is the id X carries, or,
            // in the loop below, if it refers to that id or to X's own sequence number.
            if (Same(S->SequenceNumber, I))
                return true;
            for (const QString& r : S->RelatedSeqNumberList)
                if (Same(r, I) || Same(r, Q))
                    return true;
            return false;
        }
    }
    return false;
}

// What follows a new member S found by a collector (pushed in reverse).
void PushFollowUps(std::vector<TFrame>& stack, TCollector kind, TSubmissionInfo* S)
{
    // The stack runs the last frame pushed first, so a referenced sequence has its references
    // followed before its referrers. Referrers are followed just to further referrers here; their
    // own references are picked up by the closure loop in CollectActivityMembers.
    switch (kind) {
    case cRefd:
        stack.push_back({cRefg, S, 0});
        stack.push_back({cRefd, S, 0});
        break;
    case cRefg:
        stack.push_back({cRefg, S, 0});
        break;
    case cEURefd:
        stack.push_back({cEURefg, S, 0});
        stack.push_back({cEURefd, S, 0});
        break;
    case cEURefg:
        stack.push_back({cEURefg, S, 0});
        break;
    case cCHRefd:
        stack.push_back({cCHRefg, S, 0});
        stack.push_back({cCHRefd, S, 0});
        break;
    case cCHRefg:
        stack.push_back({cCHRefg, S, 0});
        break;
    case cMixed:
        stack.push_back({cMixed, S, 0});
        break;
    }
}

// The collector run after a "referenced" collector's loop for the same X.
bool TailOf(TCollector kind, TCollector& tail)
{
    // The referring collectors and the mixed one have no tail, which ends the chain after one
    // step.
    switch (kind) {
    case cRefd:
        tail = cRefg;
        return true;
    case cEURefd:
        tail = cEURefg;
        return true;
    case cCHRefd:
        tail = cCHRefg;
        return true;
    default:
        return false;
    }
}

// Works depth first, as a recursive search would, but a long chain of sequences grows the vector
// and not the call stack. Frames are added just for a submission that the record newly accepted,
// and that is what makes circular references end.
void RunCollector(const TApplicationInfo& app, TActivityRecord& act, TCollector kind, TSubmissionInfo* X)
{
    if (!X)
        return;
    const int n = app.GetSubmissionCount();
    std::vector<TFrame> stack;
    stack.push_back({kind, X, 0});
    while (!stack.empty()) {
        // Every sequence is a member: nothing more can join.
        if (act.Count() >= n)
            return;
        TFrame& f = stack.back();
        if (f.index >= n) {
            // The frame is copied because pop_back destroys the element f refers to, and its kind
            // and X are still needed for the tail.
            const TFrame done = f;
            stack.pop_back();
            TCollector tail;
            if (TailOf(done.kind, tail))
                stack.push_back({tail, done.X, 0});
            continue;
        }
        // The index moves on before anything is pushed, so the frame continues with the next
        // submission when control returns to it.
        TSubmissionInfo* S = app.GetSubmissionByIndex(f.index++);
        if (!S || !Joins(f.kind, f.X, S))
            continue;
        const TCollector k = f.kind;
        if (act.Add(S))
            PushFollowUps(stack, k, S); // f may dangle from here on
    }
}

const TEnvelopeRecord* FirstEU(const TSubmissionInfo* s)
{
    return s && !s->EuEnvelopeList.isEmpty() ? s->EuEnvelopeList.first() : nullptr;
}

// Unlike FirstEU, which takes the first entry of whatever type, this skips entries until one is a
// TCHEnvelope.
const TCHEnvelope* FirstCH(const TSubmissionInfo* s)
{
    if (!s)
        return nullptr;
    for (const TEnvelopeRecord* e : s->CHEnvelopeList)
        if (const auto* ch = dynamic_cast<const TCHEnvelope*>(e))
            return ch;
    return nullptr;
}

QString CHNumbers(const TCHEnvelope* ch)
{
    QString t;
    // Each number is followed by a space, including the last. That is why the Swiss titles use "-
    // " as separator: "123 " plus "- " plus "0001" gives "123 - 0001".
    for (const QString& a : ch->ApplicationNumbers)
        t += a + QLatin1Char(' ');
    return t;
}

// Head and its sequence number for s by the activity's region; false when
// an eu or ch sequence has no envelope.
bool HeadOf(const TSubmissionInfo* s, const QString& region, const TDmParseTexts& texts, QString& numbers,
            QString& seq, const char* separator)
{
    // The first two tests use the activity's region, but the Canadian one below uses the
    // sequence's own. Past these two branches s is dereferenced without a check, so it must not be
    // null.
    if (IsReg(region, "eu")) {
        const TEnvelopeRecord* e = FirstEU(s);
        if (!e)
            return false;
        numbers = texts.GetEUEnvelopECTDNumbers(e);
        seq = texts.GetEUEnvelopSeqNumber(e);
        return true;
    }
    if (IsReg(region, "ch")) {
        const TCHEnvelope* ch = FirstCH(s);
        if (!ch)
            return false;
        numbers = CHNumbers(ch);
        seq = ch->ECTDSequence;
        return true;
    }
    Q_UNUSED(separator);
    if (IsReg(s->Region, "ca")) {
        numbers = s->SubmissionIdentifier;
        seq = s->SequenceNumber;
        return true;
    }
    numbers = s->ApplicationNumber;
    seq = s->SequenceNumber;
    return true;
}

QString TypeTextOf(const TSubmissionInfo* F, const TApplicationInfo& app)
{
    const QString region = F->Region;
    // A 3.3 sequence may belong to several applications, so the types of all entries with
    // submission data are listed, separated by commas. Without US 3.3 data the text is empty.
    if (IsReg(region, "us") && VersionNumber(F->M1DTDVersion) >= 3.3) {
        QStringList parts;
        if (F->USAdmin && F->USAdmin->US33Admin)
            for (const TUS33Application* a : F->USAdmin->US33Admin->ApplicationSet)
                if (a && a->SubmissionInfo)
                    parts << getFormatedSubmissionType(a->SubmissionInfo->SubmissionType, region);
        return parts.join(QStringLiteral(", "));
    }
    if (IsReg(region, "eu"))
        return GetFormatEUSubmissionType(F);
    if (IsReg(region, "tw"))
        return F->TWEnvelope ? app.GetSubmissionUnitTypeDisplay(F->TWEnvelope->SubmissionUnitType) : QString();
    if (IsReg(region, "gc"))
        return GetGCSubmissionTypesDisplay(F->SubmissionType);
    if (IsReg(region, "cn")) {
        // The first Chinese envelope decides; any further ones are ignored.
        for (const TEnvelopeRecord* e : F->EnvelopeList)
            if (const auto* cn = dynamic_cast<const TCNEnvelope*>(e))
                return app.GetRegActivityTypeDisplay(cn->RegulatoryActivityType);
        return QString();
    }
    return getFormatedSubmissionType(F->SubmissionType, F->Region);
}

} // namespace

// Numbers are compared by value, so "0010" comes after "9". Text that is not a number counts as 0
// and therefore equals "0000", which means a result of 0 does not prove the strings are the same.
int CompareSequenceNumbers(const QString& a, const QString& b)
{
    bool okA = false, okB = false;
    const qlonglong x = a.trimmed().toLongLong(&okA), y = b.trimmed().toLongLong(&okB);
    const qlonglong vx = okA ? x : 0, vy = okB ? y : 0;
    return vx < vy ? -1 : (vx > vy ? 1 : 0);
}

// ---------------------------------------------------------------- TActivityRecord

TActivityRecord::TActivityRecord() : m_app(std::make_unique<TApplicationInfo>()) {}

// The record's application holds the submissions through owning pointers although they belong to
// the open application. Each one is released here, because otherwise destroying m_app would delete
// objects still in use.
TActivityRecord::~TActivityRecord()
{
    while (m_app->GetSubmissionCount() > 0)
        m_app->ExtractSubmissionByIndex(m_app->GetSubmissionCount() - 1).release();
}

bool TActivityRecord::Add(TSubmissionInfo* s)
{
    if (!s)
        return false;
    // AddToSubmissionList takes an owning pointer, so the borrowed one is wrapped for the length
    // of the call. The result tells the collectors whether the member is new and its relations
    // still need following.
    std::unique_ptr<TSubmissionInfo> ref(s);
    if (m_app->AddToSubmissionList(ref))
        return true;
    ref.release(); // refused: it stays the open application's
    return false;
}

bool TActivityRecord::Contains(const QString& sequenceNumber) const
{
    return m_app->GetSubmissionBySequenceNum(sequenceNumber) != nullptr;
}

QStringList TActivityRecord::SequenceNumbers() const
{
    QStringList out;
    for (int i = 0; i < Count(); ++i)
        out << Member(i)->SequenceNumber;
    return out;
}

// ---------------------------------------------------------------- collectors

void CollectReferencedSequences(const TApplicationInfo& app, TActivityRecord& act, TSubmissionInfo* X)
{
    RunCollector(app, act, cRefd, X);
}
void CollectReferringSequences(const TApplicationInfo& app, TActivityRecord& act, TSubmissionInfo* X)
{
    RunCollector(app, act, cRefg, X);
}
void CollectEUReferencedSequences(const TApplicationInfo& app, TActivityRecord& act, TSubmissionInfo* X)
{
    RunCollector(app, act, cEURefd, X);
}
void CollectEUReferringSequences(const TApplicationInfo& app, TActivityRecord& act, TSubmissionInfo* X)
{
    RunCollector(app, act, cEURefg, X);
}
void CollectCHReferencedSequences(const TApplicationInfo& app, TActivityRecord& act, TSubmissionInfo* X)
{
    RunCollector(app, act, cCHRefd, X);
}
void CollectCHReferringSequences(const TApplicationInfo& app, TActivityRecord& act, TSubmissionInfo* X)
{
    RunCollector(app, act, cCHRefg, X);
}
void CollectUSMixedActivitySequences(const TApplicationInfo& app, TActivityRecord& act, TSubmissionInfo* X)
{
    RunCollector(app, act, cMixed, X);
}

void CollectUS33ActivitySequences(const TApplicationInfo& app, TActivityRecord& act, TSubmissionInfo* X)
{
    if (!X)
        return;
    // With no submission id of its own X matches nothing, not even itself, and the record is left
    // as it was. CollectActivityMembers still adds the chosen sequence at the end.
    const QString own = SubmissionIdFor(X, X);
    for (int i = 0; i < app.GetSubmissionCount(); ++i)
        if (TSubmissionInfo* S = app.GetSubmissionByIndex(i))
            if (Same(SubmissionIdFor(S, X), own))
                act.Add(S);
}

// Takes just the sequences S names directly. Passing false for skipOwn means that S itself is
// added if one of its envelopes lists its own number.
void AddEURelatedSubmissions(const TApplicationInfo& app, TActivityRecord& act, const TSubmissionInfo* S)
{
    if (!S)
        return;
    for (int i = 0; i < app.GetSubmissionCount(); ++i) {
        TSubmissionInfo* T = app.GetSubmissionByIndex(i);
        if (T && EUNames(S, T->SequenceNumber, false))
            act.Add(T);
    }
}

TActivityRule ActivityRuleOf(const TApplicationInfo& app, const TSubmissionInfo* selected)
{
    const QString region = RegionOf(selected, app);
    if (IsReg(region, "eu"))
        return arEU;
    if (IsReg(region, "ch"))
        return arCH;
    // Both flags belong to the application and not to the chosen sequence, so an older sequence
    // also gets a US rule once the application contains a 3.3 one. The eu and ch tests come first
    // and take precedence.
    if (app.ContainsUS33Sequence)
        return app.IsMixedDtd ? arUSMixed : arUS33;
    return arGeneric;
}

void CollectActivityMembers(const TApplicationInfo& app, const TDmParseTexts& texts, TActivityRecord& act,
                            TSubmissionInfo* selected)
{
    if (!selected)
        return;
    const TActivityRule rule = ActivityRuleOf(app, selected);
    TApplicationInfo* rec = act.App();
    const QString region = RegionOf(selected, app);
    // Stored for GetActivityCaption, which reads the region from the record and not from the
    // application.
    rec->Region = rule == arEU ? QStringLiteral("eu") : rule == arCH ? QStringLiteral("ch") : region;
    {
        QString numbers, seq;
        // This head is the fallback for a caption whose first sequence has no envelope. If the
        // chosen sequence has none either, both fields keep their initial values.
        if (HeadOf(selected, rec->Region, texts, numbers, seq, " - ")) {
            rec->AUECTDNumber = numbers;
            rec->AUSubmissionNumber = seq;
        }
    }
    // First members.
    switch (rule) {
    case arEU:
        AddEURelatedSubmissions(app, act, selected);
        break;
    case arCH:
        for (int i = 0; i < app.GetSubmissionCount(); ++i)
            if (TSubmissionInfo* S = app.GetSubmissionByIndex(i))
                if (CHNames(selected, S->SequenceNumber, false))
                    act.Add(S);
        break;
    // Nothing to start from here: the collector compares submission ids with the chosen sequence
    // directly and needs no first members.
    case arUS33:
        break;
    default:
        for (int i = 0; i < app.GetSubmissionCount(); ++i)
            if (TSubmissionInfo* S = app.GetSubmissionByIndex(i))
                if (selected->RelatedSeqNumberList.contains(S->SequenceNumber))
                    act.Add(S);
        break;
    }
    // Closure.
    for (;;) {
        // Each pass handles the members present at its start. Those added meanwhile get their turn
        // in the next pass, which is certain to follow because the count has grown. If 0002 and
        // 0003 both name 0001 and 0003 is chosen, 0001 is the first member, its referrers bring in
        // 0002 and 0003, and the next pass finds nothing new.
        const int before = act.Count();
        switch (rule) {
        case arEU:
            for (int i = 0; i < before; ++i)
                CollectEUReferencedSequences(app, act, act.Member(i));
            CollectEUReferringSequences(app, act, selected);
            break;
        case arCH:
            for (int i = 0; i < before; ++i)
                CollectCHReferencedSequences(app, act, act.Member(i));
            CollectCHReferringSequences(app, act, selected);
            break;
        case arUSMixed:
            // Starting from the chosen sequence is enough, as the mixed collector applies itself
            // to each member it adds.
            CollectUSMixedActivitySequences(app, act, selected);
            break;
        case arUS33:
            CollectUS33ActivitySequences(app, act, selected);
            break;
        case arGeneric:
            for (int i = 0; i < before; ++i)
                CollectReferencedSequences(app, act, act.Member(i));
            CollectReferringSequences(app, act, selected);
            break;
        }
        if (act.Count() == before)
            break;
    }
    // Ensures that a sequence without any relations still forms an activity of its own.
    act.Add(selected);
}

TSubmissionInfo* FirstActivitySequence(const TActivityRecord& act)
{
    TSubmissionInfo* F = nullptr;
    for (int i = 0; i < act.Count(); ++i) {
        TSubmissionInfo* s = act.Member(i);
        // The strict comparison keeps the earlier member when two numbers are equal. An empty
        // record gives null.
        if (!F || CompareSequenceNumbers(s->SequenceNumber, F->SequenceNumber) < 0)
            F = s;
    }
    return F;
}

TActivityCaption GetActivityCaption(const TActivityRecord& act, const TSubmissionInfo* selected,
                                    const TApplicationInfo& app, const TDmParseTexts& texts)
{
    TActivityCaption out;
    // The caption describes the member with the lowest number, whichever sequence was chosen, so
    // the choice within an activity does not change it. The chosen sequence is used just for an
    // empty record.
    const TSubmissionInfo* F = FirstActivitySequence(act);
    if (!F)
        F = selected;
    if (!F)
        return out;
    const QString region = act.App()->Region;
    QString numbers, seq;
    const char* sep = IsReg(region, "eu") || IsReg(region, "ch") ? "- " : " - ";
    if (!HeadOf(F, region, texts, numbers, seq, sep)) {
        // No envelope: the head as made from the chosen sequence.
        numbers = act.App()->AUECTDNumber;
        seq = act.App()->AUSubmissionNumber;
    }
    const QString head = numbers + QLatin1String(sep) + seq;
    // The result has the form "123456 - 0001 <date type>", and the hint carries the sequence
    // number alone.
    out.Caption = head + QStringLiteral(" <") + F->SubmissionDate + QLatin1Char(' ') + TypeTextOf(F, app)
        + QLatin1Char('>');
    out.Hint = seq;
    return out;
}

// ---------------------------------------------------------------- activities list

void AddReguRelatedReferrers(const TApplicationInfo& app, TActivityRecord& act, const TSubmissionInfo* X)
{
    // One step: direct referrers of X are added, without following them further. Unlike the
    // collectors above, a sequence that names its own number is accepted. The EU and Swiss
    // versions below work the same way.
    for (int i = 0; i < app.GetSubmissionCount(); ++i)
        if (TSubmissionInfo* U = app.GetSubmissionByIndex(i))
            if (U->RelatedSeqNumberList.contains(X->SequenceNumber))
                act.Add(U);
}

void AddReguEUReferrers(const TApplicationInfo& app, TActivityRecord& act, const TSubmissionInfo* X)
{
    for (int i = 0; i < app.GetSubmissionCount(); ++i)
        if (TSubmissionInfo* U = app.GetSubmissionByIndex(i))
            if (EUNames(U, X->SequenceNumber, false))
                act.Add(U);
}

void AddReguCHReferrers(const TApplicationInfo& app, TActivityRecord& act, const TSubmissionInfo* X)
{
    for (int i = 0; i < app.GetSubmissionCount(); ++i)
        if (TSubmissionInfo* U = app.GetSubmissionByIndex(i))
            if (CHNames(U, X->SequenceNumber, false))
                act.Add(U);
}

void AddReguUS33Members(const TApplicationInfo& app, TActivityRecord& act, const TSubmissionInfo* X)
{
    for (int i = 0; i < app.GetSubmissionCount(); ++i)
        if (TSubmissionInfo* U = app.GetSubmissionByIndex(i)) {
            // U is looked up under its own application number. A U whose submission id is 0005 is
            // added when X is sequence 0005, the one its id points to.
            const TUS33Application* a = US33EntryFor(U, U->ApplicationNumber);
            if (a && a->SubmissionInfo && Same(a->SubmissionInfo->SubmissionID, X->SequenceNumber))
                act.Add(U);
        }
}

namespace {

// For one collector of the list: the sequences that name each number, in the application's order.
class TReferrerIndex
{
public:
    // The values index both arrays below, so another kind needs larger arrays as well as a case in
    // Of.
    enum TKind { kRelated, kEU, kCH, kUS33 };
    const std::vector<TSubmissionInfo*>& Of(const TApplicationInfo& app, TKind kind, const QString& number)
    {
        QHash<QString, std::vector<TSubmissionInfo*>>& map = m_maps[kind];
        // Each kind is built on its first use from the application passed then, and later calls do
        // not look at app again. One index must therefore serve a single application whose
        // submissions stay unchanged.
        if (!m_built[kind]) {
            m_built[kind] = true;
            for (int i = 0; i < app.GetSubmissionCount(); ++i) {
                TSubmissionInfo* U = app.GetSubmissionByIndex(i);
                if (!U)
                    continue;
                QStringList named;
                switch (kind) {
                case kRelated:
                    named = U->RelatedSeqNumberList;
                    break;
                case kEU:
                    for (const TEnvelopeRecord* e : U->EuEnvelopeList)
                        if (const QStringList* rel = EURelated(e, nullptr))
                            named += *rel;
                    break;
                case kCH:
                    for (const TEnvelopeRecord* e : U->CHEnvelopeList)
                        if (const auto* ch = dynamic_cast<const TCHEnvelope*>(e))
                            named += ch->RelatedECTDSequences;
                    break;
                case kUS33:
                    if (const TUS33Application* a = US33EntryFor(U, U->ApplicationNumber))
                        if (a->SubmissionInfo && !a->SubmissionInfo->SubmissionID.isEmpty())
                            named << a->SubmissionInfo->SubmissionID;
                    break;
                }
                // Several envelopes may name the same number; without this U would be stored more
                // than once under it.
                named.removeDuplicates();
                for (const QString& n : named)
                    map[n].push_back(U);
            }
        }
        // The function returns a reference, so an unknown number needs an empty vector that
        // outlives the call.
        static const std::vector<TSubmissionInfo*> none;
        const auto it = map.constFind(number);
        return it == map.constEnd() ? none : *it;
    }

private:
    QHash<QString, std::vector<TSubmissionInfo*>> m_maps[4];
    bool m_built[4] = {false, false, false, false};
};

void AddReguActivityItemIndexed(const TApplicationInfo& app, const TDmParseTexts& texts,
                                TObjectList<TReguActListItem>& list, TSubmissionInfo* S, TReferrerIndex& index)
{
    if (!S)
        return;
    const QString region = RegionOf(S, app);
    // Mixed applications are not told apart here: one 3.3 sequence in the application is enough to
    // use the submission ids for the row.
    const bool eu = IsReg(region, "eu"), ch = IsReg(region, "ch"), us33 = !eu && !ch && app.ContainsUS33Sequence;
    const TReferrerIndex::TKind kind = eu     ? TReferrerIndex::kEU
                                       : ch   ? TReferrerIndex::kCH
                                       : us33 ? TReferrerIndex::kUS33
                                              : TReferrerIndex::kRelated;
    TActivityRecord act;
    // 1. First members.
    if (eu) {
        AddEURelatedSubmissions(app, act, S);
    } else if (ch) {
        for (int i = 0; i < app.GetSubmissionCount(); ++i)
            if (TSubmissionInfo* T = app.GetSubmissionByIndex(i))
                if (CHNames(S, T->SequenceNumber, false))
                    act.Add(T);
    } else if (us33) {
        // Finds the sequence that S's submission id points to, the opposite direction to the
        // index, which lists the sequences whose id names a given number.
        for (int i = 0; i < app.GetSubmissionCount(); ++i)
            if (TSubmissionInfo* T = app.GetSubmissionByIndex(i)) {
                const TUS33Application* a = US33EntryFor(S, T->ApplicationNumber);
                if (a && a->SubmissionInfo && Same(a->SubmissionInfo->SubmissionID, T->SequenceNumber))
                    act.Add(T);
            }
    } else {
        for (int i = 0; i < app.GetSubmissionCount(); ++i)
            if (TSubmissionInfo* T = app.GetSubmissionByIndex(i))
                if (S->RelatedSeqNumberList.contains(T->SequenceNumber))
                    act.Add(T);
    }
    // 2. Closure: the passes' fixed point, each member's referrers taken once (the row
    // depends on the set only).
    std::vector<const TSubmissionInfo*> work;
    for (int i = 0; i < act.Count(); ++i)
        work.push_back(act.Member(i));
    // S is searched from although it may not be in the record yet, so its referrers are found even
    // when it has no first members.
    work.push_back(S);
    QSet<const TSubmissionInfo*> done;
    while (!work.empty()) {
        const TSubmissionInfo* X = work.back();
        work.pop_back();
        // S can be queued twice, as a first member and by the line above, or again when a referrer
        // search adds it. The set makes sure its referrers are taken once.
        if (done.contains(X))
            continue;
        done.insert(X);
        for (TSubmissionInfo* U : index.Of(app, kind, X->SequenceNumber))
            if (act.Add(U))
                work.push_back(U);
    }
    // Besides completing the activity, this guarantees that members.front() below has an element
    // to return.
    act.Add(S);
    // 3. Row.
    std::vector<TSubmissionInfo*> members;
    for (int i = 0; i < act.Count(); ++i)
        members.push_back(act.Member(i));
    // Sorting by number makes rows built from different starting sequences of one activity list
    // their members alike, and puts the first sequence at the front. Equal numbers keep the
    // record's order.
    std::stable_sort(members.begin(), members.end(), [](const TSubmissionInfo* a, const TSubmissionInfo* b) {
        return CompareSequenceNumbers(a->SequenceNumber, b->SequenceNumber) < 0;
    });
    auto item = std::make_unique<TReguActListItem>();
    for (const TSubmissionInfo* m : members)
        item->actSequenceList << m->SequenceNumber;
    TSubmissionInfo* F = members.front();
    item->actSubmInfo = F;
    // The title follows the region of the first sequence, which need not be that of S. For eu and
    // ch it stays empty when that sequence has no envelope, and ReguActivityDisplayTitle then
    // falls back on the numbers.
    const QString fRegion = RegionOf(F, app);
    if (IsReg(fRegion, "eu")) {
        if (const TEnvelopeRecord* e = FirstEU(F))
            item->actTitle = texts.GetEUEnvelopECTDNumbers(e) + QStringLiteral("- ") + texts.GetEUEnvelopSeqNumber(e);
    } else if (IsReg(fRegion, "ch")) {
        if (const TCHEnvelope* c = FirstCH(F))
            item->actTitle = CHNumbers(c) + QStringLiteral("- ") + c->ECTDSequence;
    } else if (IsReg(fRegion, "ca")) {
        item->actTitle = F->SubmissionIdentifier + QStringLiteral(" - ") + F->SequenceNumber;
    } else {
        item->actTitle = F->ApplicationNumber + QStringLiteral(" - ") + F->SequenceNumber;
    }
    TReguActListItem::AddToReguList(list, item); // a refused row is freed with `item`
}

} // namespace

// The index lives for this one call, so using this in a loop would scan the application anew for
// each sequence; BuildReguActivityList shares one index instead.
void AddReguActivityItem(const TApplicationInfo& app, const TDmParseTexts& texts,
                         TObjectList<TReguActListItem>& list, TSubmissionInfo* S)
{
    TReferrerIndex index;
    AddReguActivityItemIndexed(app, texts, list, S, index);
}

void BuildReguActivityList(const TApplicationInfo& app, const TDmParseTexts& texts,
                           TObjectList<TReguActListItem>& list)
{
    TReferrerIndex index; // built once for the whole list
    // Runs from the last submission to the first, so activities found from later sequences are
    // offered to the list first. Null entries are skipped by the callee.
    for (int i = app.GetSubmissionCount() - 1; i >= 0; --i)
        AddReguActivityItemIndexed(app, texts, list, app.GetSubmissionByIndex(i), index);
}

QString ReguActivityDisplayTitle(const TReguActListItem& item)
{
    // Without a title the row shows its members, for example "0001, 0002".
    return item.actTitle.isEmpty() ? item.actSequenceList.join(QStringLiteral(", ")) : item.actTitle;
}
