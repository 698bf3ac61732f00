/*
 * Decides which nodes of a virtual tree are visible under the current filter inputs. A pass first
 * calls Prepare, which turns the filter lists into lookup sets and empties the per-sequence
 * caches. It then makes each node visible, judges it by its type, and hides the rejected ones
 * after the walk. FilterNodes afterwards settles parents from the bottom up, and
 * EmptyResultFallback can bring back the root when nothing is left. One DoAllFilters overload
 * judges the whole tree, the other a single subtree, and m_running stops either from starting
 * inside a running pass.
 */
#include "treeviews/filterengine.h"

#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "core/model/envelopes_asia.h"
#include "core/model/envelopes_ch.h"
#include "core/model/envelopes_eu.h"
#include "core/model/envelopes_other.h"
#include "core/model/envelopes_us.h"
#include "core/model/modelentries.h"
#include "parsing/displayformat.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "treeviews/nodetests.h"
#include "treeviews/seqtree.h"


namespace {

// Gives null for a null tree or node, so callers can pass the result of GetParent straight in and
// test only the record.
TItemNodeInfo* Rec(TVirtualStringTree* tree, PVirtualNode node)
{
    return tree && node ? tree->GetNodeData<TItemNodeInfo>(node) : nullptr;
}

bool Is(const QString& s, const char* v)
{
    return s == QLatin1String(v);
}

bool InList(const QString& text, const QStringList& list)
{
    return list.contains(text, Qt::CaseInsensitive);
}

// True for a node directly below a submission or the current-view node, which is where the module
// filters apply. The tree is used before Rec can test it, so it must not be null.
bool IsModuleParent(TVirtualStringTree* tree, PVirtualNode node)
{
    const TItemNodeInfo* p = Rec(tree, tree->GetParent(node));
    return p && (p->NodeType == ntSubmission || p->NodeType == ntCurrent);
}

// Ties the running flag and the tree's update lock to a scope, so that every exit from a pass
// releases both. The flag is cleared last: a DoAllFilters call made while EndUpdate or Invalidate
// runs still returns at once.
struct TUpdateScope
{
    TVirtualStringTree* tree;
    bool& running;
    explicit TUpdateScope(TVirtualStringTree* t, bool& r) : tree(t), running(r)
    {
        running = true;
        tree->BeginUpdate();
    }
    ~TUpdateScope()
    {
        tree->EndUpdate();
        tree->Invalidate();
        running = false;
    }
};

} // namespace

// ---------------------------------------------------------------- helpers

void TFoldedSet::Assign(const QStringList* list)
{
    // Clearing comes before the null test, so a missing list leaves an empty set and not the
    // entries of the previous pass.
    m_set.clear();
    if (!list)
        return;
    m_set.reserve(list->size());
    for (const QString& s : *list)
        m_set.insert(IsFolded(s) ? s : s.toCaseFolded());
}

// A quick test that may say no too often but never wrongly says yes. "m2-3" needs no folding and
// gives true; "M2" gives false, and so does any text with a non-ASCII character, even a lower-case
// one, which then just takes the toCaseFolded path.
bool TFoldedSet::IsFolded(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80 || (u >= u'A' && u <= u'Z'))
            return false;
    }
    return true;
}

// Compares whole entries, case-sensitively, and not substrings: in "abc, ab" the name "ab" matches
// the second entry while "a" matches none. The early return keeps an empty name from matching the
// empty entry that "x,,y" splits into.
bool HasWholeUserName(const QString& names, const QString& name)
{
    if (name.isEmpty())
        return false;
    for (const QString& n : names.split(QLatin1Char(',')))
        if (n.trimmed() == name)
            return true;
    return false;
}

// "DE, fr,," becomes the set of "de" and "fr". CountryHidden must trim and fold its value in the
// same way, or the lookups would miss.
QSet<QString> SplitCountryNames(const QString& text)
{
    QSet<QString> set;
    for (const QString& n : text.split(QLatin1Char(','))) {
        const QString t = n.trimmed();
        if (!t.isEmpty())
            set.insert(t.toCaseFolded());
    }
    return set;
}

// Looks at direct children only. One section whose tag is not in the set is enough for true; a
// node without section children gives false.
bool HasUnfilteredSectionChild(PVirtualNode node, TVirtualStringTree* tree, const TFoldedSet& filteredSections)
{
    if (!tree || !node)
        return false;
    for (PVirtualNode c = tree->GetFirstChild(node); c; c = tree->GetNextSibling(c)) {
        const TItemNodeInfo* r = Rec(tree, c);
        if (r && r->NodeType == ntSection && r->SectionInfo && !filteredSections.Contains(r->SectionInfo->TagName))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- matchers

bool MatchCHSubmissionTypes(const QList<TEnvelopeRecord*>& envelopes, const QStringList& types)
{
    // The cast skips records of other envelope classes. An envelope here can carry several types,
    // and one that is in the list decides for the whole sequence.
    for (const TEnvelopeRecord* e : envelopes)
        if (const auto* ch = dynamic_cast<const TCHEnvelope*>(e))
            for (const QString& t : ch->SubmissionType)
                if (InList(t, types))
                    return true;
    return false;
}

bool MatchCNSubmissionTypes(const QList<TEnvelopeRecord*>& envelopes, const QStringList& types)
{
    for (const TEnvelopeRecord* e : envelopes)
        if (const auto* cn = dynamic_cast<const TCNEnvelope*>(e))
            if (InList(cn->RegulatoryActivityType, types))
                return true;
    return false;
}

// The two envelope classes keep the type in different places; the later one holds it in a nested
// Submission that may be null and then cannot match.
bool MatchEUSubmissionTypes(const QList<TEnvelopeRecord*>& envelopes, const QStringList& types)
{
    for (const TEnvelopeRecord* e : envelopes) {
        if (const auto* eu20 = dynamic_cast<const TEu20Envelope*>(e)) {
            if (InList(eu20->SubmissionType, types))
                return true;
        } else if (const auto* eu30 = dynamic_cast<const TEU30Envelope*>(e)) {
            if (eu30->Submission && InList(eu30->Submission->SubType, types))
                return true;
        }
    }
    return false;
}

bool MatchGCSubmissionTypes(const QList<TEnvelopeRecord*>& envelopes, const QStringList& types)
{
    for (const TEnvelopeRecord* e : envelopes) {
        if (const auto* g10 = dynamic_cast<const TGC10Envelope*>(e)) {
            if (InList(g10->SubmissionType, types))
                return true;
        } else if (const auto* g15 = dynamic_cast<const TGC15Envelope*>(e)) {
            if (InList(g15->SubmissionType, types))
                return true;
        }
    }
    return false;
}

bool MatchJOSubmissionTypes(const QList<TEnvelopeRecord*>& envelopes, const QStringList& types)
{
    for (const TEnvelopeRecord* e : envelopes)
        if (const auto* jo = dynamic_cast<const TJO10Envelope*>(e))
            if (InList(jo->SubmissionType, types))
                return true;
    return false;
}

// Only the first envelope counts, whatever the later ones say, and AddSubmissionTypesOf reads the
// same one. Within a TZA21Envelope any one of its submissions may supply the match.
bool MatchZASubmissionTypes(const QList<TEnvelopeRecord*>& envelopes, const QStringList& types)
{
    if (envelopes.isEmpty())
        return false;
    const TEnvelopeRecord* first = envelopes.first();
    if (const auto* za10 = dynamic_cast<const TZA10Envelope*>(first))
        return za10->ZASubmission && InList(za10->ZASubmission->SubmissionType, types);
    if (const auto* za21 = dynamic_cast<const TZA21Envelope*>(first)) {
        for (int i = 0; i < za21->ZASubmissions.Count(); ++i)
            if (const TZASubmission* s = za21->ZASubmissions[i]; s && InList(s->SubmissionType, types))
                return true;
    }
    return false;
}

// One matching application is enough. A null admin matches nothing, so SubmissionTypeShown then
// reports the sequence as not shown.
bool MatchUS33SubmissionTypes(const TUS33Admin* admin, const QStringList& types)
{
    if (!admin)
        return false;
    for (int i = 0; i < admin->ApplicationSet.Count(); ++i) {
        const TUS33Application* a = admin->ApplicationSet[i];
        if (a && a->SubmissionInfo && InList(a->SubmissionInfo->SubmissionType, types))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- types of a sequence

namespace {

// Keeps the order of first appearance. The comparison is case-sensitive, so "A" and "a" both stay
// in the list.
void AddDistinct(QStringList& list, const QString& value)
{
    if (!value.isEmpty() && !list.contains(value))
        list.append(value);
}

} // namespace

// Appends to the list without clearing it, so the types of several sequences can be gathered in
// one list. The region decides where the type is stored, along the same lines as
// SubmissionTypeShown and JudgeSequence; a new region or version rule has to be added in step. The
// sequence must not be null.
void AddSubmissionTypesOf(const TSubmissionInfo* s, QStringList& types)
{
    const QString& region = s->Region;
    if (region == QLatin1String("ch")) {
        for (const TEnvelopeRecord* e : s->CHEnvelopeList)
            if (const auto* ch = dynamic_cast<const TCHEnvelope*>(e))
                for (const QString& t : ch->SubmissionType)
                    AddDistinct(types, t);
    } else if (region == QLatin1String("eu")) {
        for (const TEnvelopeRecord* e : s->EuEnvelopeList) {
            if (const auto* a = dynamic_cast<const TEu20Envelope*>(e))
                AddDistinct(types, a->SubmissionType);
            else if (const auto* b = dynamic_cast<const TEU30Envelope*>(e); b && b->Submission)
                AddDistinct(types, b->Submission->SubType);
        }
    } else if (region == QLatin1String("gc")) {
        for (const TEnvelopeRecord* e : s->GCEnvelopeList) {
            if (const auto* a = dynamic_cast<const TGC10Envelope*>(e))
                AddDistinct(types, a->SubmissionType);
            else if (const auto* b = dynamic_cast<const TGC15Envelope*>(e))
                AddDistinct(types, b->SubmissionType);
        }
    } else if (region == QLatin1String("jo")) {
        for (const TEnvelopeRecord* e : s->JOEnvelopeList)
            if (const auto* a = dynamic_cast<const TJO10Envelope*>(e))
                AddDistinct(types, a->SubmissionType);
    } else if (region == QLatin1String("za")) {
        if (!s->ZAEnvelopeList.isEmpty()) {
            if (const auto* a = dynamic_cast<const TZA10Envelope*>(s->ZAEnvelopeList.first()); a && a->ZASubmission)
                AddDistinct(types, a->ZASubmission->SubmissionType);
            else if (const auto* b = dynamic_cast<const TZA21Envelope*>(s->ZAEnvelopeList.first()))
                for (int i = 0; i < b->ZASubmissions.Count(); ++i)
                    AddDistinct(types, b->ZASubmissions[i]->SubmissionType);
        }
    } else if (region == QLatin1String("us") && VersionNumber(s->M1DTDVersion) >= 3.3) {
        // From version 3.3 on a "us" sequence can hold several applications, each with its own
        // type. Older ones fall through to the last branch and its single SubmissionType.
        if (s->USAdmin && s->USAdmin->US33Admin)
            for (int i = 0; i < s->USAdmin->US33Admin->ApplicationSet.Count(); ++i)
                if (const TUS33Application* a = s->USAdmin->US33Admin->ApplicationSet[i]; a && a->SubmissionInfo)
                    AddDistinct(types, a->SubmissionInfo->SubmissionType);
    } else if (region == QLatin1String("cn")) {
        // Before version 1.0 a Chinese sequence names no type (and passes every type filter).
        for (int i = 0; s->M1DTDVersion >= QLatin1String("1.0") && i < s->EnvelopeList.Count(); ++i)
            if (const auto* cn = dynamic_cast<const TCNEnvelope*>(s->EnvelopeList[i]))
                AddDistinct(types, cn->RegulatoryActivityType);
    } else if (region == QLatin1String("tw")) {
        if (s->TWEnvelope)
            AddDistinct(types, s->TWEnvelope->SubmissionUnitType);
    } else {
        AddDistinct(types, s->SubmissionType);
    }
}


// ---------------------------------------------------------------- rules

const TGlobalFilter& TFilterEngine::F() const
{
    // One default-constructed filter stands in when no filter is set, so the rules can read its
    // fields without a null test.
    static const TGlobalFilter none;
    return Inputs.Filter ? *Inputs.Filter : none;
}

// Has to run before any rule of a pass. The two caches are keyed by sequence pointer and hold
// verdicts made under the filter of their time, so an entry kept from an earlier pass could answer
// for changed settings or for a different sequence at the same address.
void TFilterEngine::Prepare()
{
    const TGlobalFilter& f = F();
    m_types.Assign(&f.SubmissionTypeFilters);
    m_sequences.Assign(&f.SequenceFilters);
    m_sections.Assign(Inputs.FilteredSectionsNameList);
    m_review.Assign(Inputs.FilteredReviewNameList);
    m_countries = SplitCountryNames(f.CountryFilterStr);
    m_sequenceShown.clear();
    m_sequenceListed.clear();
}

// Passes everything while the date filter is off, and also a date that cannot be parsed. Both
// bounds are inclusive and an invalid bound is open: with only a lower bound set, a date equal to
// it passes and an earlier one fails.
bool TFilterEngine::IsInSubmissionDateRange(const QString& submissionDate) const
{
    const TGlobalFilter& f = F();
    if (!f.SubmissionDateFilter)
        return true;
    const QDateTime date = TDmParse::GetSubmissionDate(getFormattedSubmissionDate(submissionDate));
    if (!date.isValid())
        return true;
    const bool fromOk = !f.SubmDateFrom.isValid() || date >= f.SubmDateFrom;
    const bool toOk = !f.SubmDateTo.isValid() || date <= f.SubmDateTo;
    return fromOk && toOk;
}

// SubmissionTypeFilters names the types to show, while SequenceFilters names the sequences to
// hide, so a hit means the opposite in the two lists.
bool TFilterEngine::SubmissionTypeShown(const TSubmissionInfo* s) const
{
    const QStringList& types = F().SubmissionTypeFilters;
    const QString& region = s->Region;
    if (Is(region, "ch"))
        return MatchCHSubmissionTypes(s->CHEnvelopeList, types);
    if (Is(region, "za"))
        return MatchZASubmissionTypes(s->ZAEnvelopeList, types);
    if (Is(region, "gc"))
        return MatchGCSubmissionTypes(s->GCEnvelopeList, types);
    if (Is(region, "jo"))
        return MatchJOSubmissionTypes(s->JOEnvelopeList, types);
    if (Is(region, "eu"))
        return MatchEUSubmissionTypes(s->EuEnvelopeList, types);
    if (Is(region, "us") && VersionNumber(s->M1DTDVersion) >= 3.3)
        return MatchUS33SubmissionTypes(s->USAdmin ? s->USAdmin->US33Admin.get() : nullptr, types);
    if (Is(region, "cn")) {
        // The version is compared as text: "0.9" sorts before "1.0" and skips the type test, while
        // "1.0" and "2.0" go through it.
        if (s->M1DTDVersion >= QLatin1String("1.0")) {
            QList<TEnvelopeRecord*> list;
            // The matcher wants a QList, so the pointers are copied into a temporary one; the
            // envelopes themselves are not copied.
            for (int i = 0; i < s->EnvelopeList.Count(); ++i)
                list.append(s->EnvelopeList[i]);
            return MatchCNSubmissionTypes(list, types);
        }
        return true;
    }
    // A sequence without a type passes here, unlike in the region matchers above, where finding no
    // listed type means hidden.
    return s->SubmissionType.isEmpty() || m_types.Contains(s->SubmissionType);
}

bool TFilterEngine::SequenceShown(const TSubmissionInfo* s)
{
    // One verdict per sequence and pass: every leaf of the sequence asks again.
    const auto it = m_sequenceShown.constFind(s);
    // The pointer is the key, so the answer holds only while the filter and the model stay as they
    // were at Prepare.
    if (it != m_sequenceShown.constEnd())
        return *it;
    const bool shown = JudgeSequence(s);
    m_sequenceShown.insert(s, shown);
    return shown;
}

// True when the sequence is named in the list of sequences to hide. The empty list and the null
// sequence are answered before the cache, so neither adds entries to it.
bool TFilterEngine::SequenceListed(const TSubmissionInfo* s)
{
    if (m_sequences.IsEmpty() || !s)
        return false;
    const auto it = m_sequenceListed.constFind(s);
    if (it != m_sequenceListed.constEnd())
        return *it;
    const bool listed = m_sequences.Contains(SequenceText(s));
    m_sequenceListed.insert(s, listed);
    return listed;
}

// Region "tw" takes its type and number from the envelope and is not tested by date; without an
// envelope it passes. For the other regions the date range, the type and the number must all let
// the sequence through. The method uses the sets that Prepare builds.
bool TFilterEngine::JudgeSequence(const TSubmissionInfo* s) const
{
    if (Is(s->Region, "tw")) {
        if (!s->TWEnvelope)
            return true;
        const TTWEnvelope& tw = *s->TWEnvelope;
        if (!tw.SubmissionUnitType.isEmpty() && !m_types.Contains(tw.SubmissionUnitType))
            return false;
        return !m_sequences.Contains(tw.SeqNumber);
    }
    if (!IsInSubmissionDateRange(s->SubmissionDate))
        return false;
    if (!SubmissionTypeShown(s))
        return false;
    return !m_sequences.Contains(s->SequenceNumber);
}

// Gives the number under which the user's list knows a sequence. For "tw" that is the envelope's
// number, or an empty text when there is no envelope.
QString TFilterEngine::SequenceText(const TSubmissionInfo* s) const
{
    if (!s)
        return QString();
    if (Is(s->Region, "tw"))
        return s->TWEnvelope ? s->TWEnvelope->SeqNumber : QString();
    return s->SequenceNumber;
}

// Asks whether the record carries any review information at all, whatever the toggles say. A
// status equal to NotReviewedWord counts as none.
bool TFilterEngine::HasReviewData(const TItemNodeInfo* r) const
{
    return r->HasNotes || r->HasTasks || (!r->ReviewStatus.isEmpty() && r->ReviewStatus != Inputs.NotReviewedWord);
}

// Counts each kind of review information only when its own toggle is on. A record with notes
// alone, while only the task toggle is on, has review data but is no hit.
bool TFilterEngine::ReviewHit(const TItemNodeInfo* r) const
{
    const TReviewToggles& t = Inputs.Toggles;
    return (r->HasNotes && t.HasNote) || (r->HasTasks && t.HasTask)
        || (!r->ReviewStatus.isEmpty() && r->ReviewStatus != Inputs.NotReviewedWord && t.FNotReviewed);
}

// The country list names countries to hide. An empty list hides nothing, and a leaf without a
// country is never hidden by it.
bool TFilterEngine::CountryHidden(const QString& country) const
{
    return !m_countries.isEmpty() && !country.isEmpty() && m_countries.contains(country.trimmed().toCaseFolded());
}

void TFilterEngine::JudgeSubmission(TItemNodeInfo* r, TVerdict& v)
{
    const TSubmissionInfo* s = r->SubmInfo;
    if (Is(s->Region, "tw")) {
        v.show = SequenceShown(s);
        return; // final: no review rule
    }
    v.show = SequenceShown(s);
    // Review rule A.
    const TReviewToggles& t = Inputs.Toggles;
    // A hit overrides the sequence verdict and, by clearing filterable, also keeps HiddenByKey
    // from hiding the node. With a toggle on but no hit, the sequence verdict stands. With these
    // three toggles off, any review data works like a hit. ShouldBeVisible is read later by
    // ReviewKeep.
    if (ReviewHit(r)) {
        r->ShouldBeVisible = true;
        v.show = true;
        v.filterable = false;
    } else if (t.HasTask || t.HasNote || t.FNotReviewed) {
        r->ShouldBeVisible = false;
    } else if (HasReviewData(r)) {
        r->ShouldBeVisible = true;
        v.show = true;
        v.filterable = false;
    } else {
        r->ShouldBeVisible = false;
    }
}

// The steps run in order and later ones overwrite v.show. A section whose tag is in the filter
// list is settled by its review data and returns early; for the others the module filter comes
// last and applies only to sections directly below a submission or the current view. SectionInfo
// must not be null.
void TFilterEngine::JudgeSection(TVirtualStringTree* tree, PVirtualNode node, TItemNodeInfo* r, int treeType,
                                 TVerdict& v)
{
    const TSectionInfo* sec = r->SectionInfo;
    const TGlobalFilter& f = F();
    const QString seqText = SequenceText(sec->SubmInfo);
    if (Inputs.TocSectionOnly || Inputs.SeqSectionOnly) {
        // The key joins the tag and the property values, so one of several sections with the same
        // tag can be filtered alone: tag "m3-2-s" with the values "A" and "B" gives "m3-2-s_A_B".
        QString key = sec->TagName;
        for (int i = 0; i < sec->PropertyValueObjectList.Count(); ++i)
            if (const TPropertyValueObject* p = sec->PropertyValueObjectList[i])
                key += QLatin1Char('_') + p->Value;
        if (m_sections.Contains(key))
            v.show = false;
    }
    // Tree type 1 is the one that hides a section for its sequence; in the other trees that is
    // left to the submission and leaf rules.
    if (treeType == 1 && sec->SubmInfo && m_sequences.Contains(seqText))
        v.show = false;
    const TReviewToggles& t = Inputs.Toggles;
    if (m_sections.Contains(sec->TagName)) {
        // Either an enabled toggle hits, or no toggle is on and there is some review data. Both
        // keep a section that the list would otherwise hide.
        if (ReviewHit(r) || (!(t.HasNote || t.HasTask || t.FNotReviewed) && HasReviewData(r))) {
            r->ShouldBeVisible = true;
            v.show = true;
            v.filterable = false;
        } else {
            v.show = false;
            r->ShouldBeVisible = false;
        }
        return;
    }
    if (HasReviewData(r)) {
        r->ShouldBeVisible = true;
        v.show = true;
    } else {
        r->ShouldBeVisible = false;
    }
    if (!IsModuleParent(tree, node))
        return;
    const QString tag = sec->TagName;
    // The second character of the tag is the module digit: "m2-3" gives "2". A tag of one
    // character gives an empty text and so matches no digit.
    const QString c = tag.mid(1, 1).trimmed();
    if (c == QLatin1String("1") || tag.startsWith(QLatin1String("cn-"), Qt::CaseInsensitive)) {
        v.show = !f.Module1Filter;
    } else if (c == QLatin1String("2")) {
        v.show = !f.Module2Filter;
        // One listed name that starts with "m2" keeps module 2 shown even when Module2Filter is
        // set, so its remaining sections can still be reached. The tag "m2" itself does not get
        // this far when it is listed.
        if (Inputs.FilteredSectionsNameList)
            for (const QString& n : *Inputs.FilteredSectionsNameList)
                if (n.startsWith(QLatin1String("m2"))) {
                    v.show = true;
                    break;
                }
    } else if (c == QLatin1String("3")) {
        v.show = !f.Module3Filter;
    } else if (c == QLatin1String("4")) {
        v.show = !f.Module4Filter;
    } else if (c == QLatin1String("5")) {
        v.show = !f.Module5Filter;
    } else if (Inputs.App && Is(Inputs.App->Region, "jp")) {
        // In region "jp" a top section without a known module digit follows the filter of module
        // 1. In other regions such a section keeps the verdict it already has.
        v.show = !f.Module1Filter;
    }
}

// Tells whether a leaf is out of date for the current view: its lifecycle code is deleted or
// replaced, or it is itself a "delete" operation. Region "jp" adds a rule of its own.
bool TFilterEngine::CurrentViewHides(TVirtualStringTree* tree, PVirtualNode node, TLeafInfo* leaf) const
{
    // Region "jp": an older "new" leaf, unless it is nested under another leaf.
    if (Inputs.App && Is(Inputs.App->Region, "jp") && leaf->operation == QLatin1String("new") && leaf->SubmInfo
        && leaf->SubmInfo->SequenceNumber < Inputs.App->MaxSeqNum) {
        // With "0010" as the highest sequence, a "new" leaf of "0002" is hidden here unless its
        // parent is a leaf. Sequence numbers compare as text, so the order relies on numbers of
        // equal width.
        const TItemNodeInfo* parent = Rec(tree, tree->GetParent(node));
        if (parent && parent->NodeType != ntLeaf)
            return true;
    }
    quint8 code = StoreLeafLifecycleCode(leaf);
    return code == lcsDeleted || code == lcsReplaced || leaf->operation == QLatin1String("delete");
}

// Each test runs only while the leaf is still shown, so the first rejection stands. Review data
// does not bring a rejected leaf back in this pass; it only sets ShouldBeVisible on leaves that
// passed.
void TFilterEngine::JudgeLeaf(TVirtualStringTree* tree, PVirtualNode node, TItemNodeInfo* r, int treeType,
                              TVerdict& v)
{
    TLeafInfo* leaf = GetNodeDataLeaf(r);
    if (!leaf)
        return;
    // The tree of type 0 holds the current view next to other branches, so the leaf's position is
    // tested too; for type 2 the view type alone decides.
    if ((treeType == 0 && Inputs.TOCViewType == vtCurrentView && IsUnderCurrentView(tree, node))
        || (treeType == 2 && Inputs.AVViewType == vtCurrentView))
        v.show = !CurrentViewHides(tree, node, leaf);
    const TSubmissionInfo* s = leaf->SubmInfo;
    if (v.show && SequenceListed(s))
        v.show = false;
    if (v.show && CountryHidden(leaf->SectionSpecificCountry))
        v.show = false;
    if (v.show && s)
        v.show = SequenceShown(s);
    // Applies to leaves that sit directly in a top-level section: when all child sections of that
    // parent are filtered, or it has none, the leaf goes as well.
    if (v.show && Inputs.isBuildingSM) {
        const PVirtualNode parent = tree->GetParent(node);
        if (parent && IsModuleParent(tree, parent) && !HasUnfilteredSectionChild(parent, tree, m_sections))
            v.show = false;
    }
    // Review rule B.
    const TReviewToggles& t = Inputs.Toggles;
    // ApprovedView counts as an active toggle here, though it never makes a hit. With it alone
    // switched on, no leaf gets ShouldBeVisible; with all four off, any review data is enough.
    if (!v.show)
        r->ShouldBeVisible = false;
    else if (ReviewHit(r))
        r->ShouldBeVisible = true;
    else if (t.HasTask || t.HasNote || t.FNotReviewed || t.ApprovedView)
        r->ShouldBeVisible = false;
    else
        r->ShouldBeVisible = HasReviewData(r);
}

// Concerns envelope entries only, and only while a country filter is set. The value is first
// turned into its destination code, which is then looked up among the countries to hide; other
// metadata stays as it is.
void TFilterEngine::JudgeMetaData(const TItemNodeInfo* r, TVerdict& v) const
{
    const TMetaDataInfo* m = r->MetaDataInfo;
    if (!m || m->Element != QLatin1String("Envelope") || m->Value.isEmpty() || m_countries.isEmpty())
        return;
    if (CountryHidden(GetDestinationCodeValue(m->Value)))
        v.show = false;
}

// A second way to be hidden, through the review name list. The key depends on the node: sequence
// number, section tag or leaf ID. Nodes with filterable cleared, by their record's CanBeFiltered
// or by a review rule, are exempt.
bool TFilterEngine::HiddenByKey(const TItemNodeInfo* r, const TVerdict& v) const
{
    if (!v.filterable || m_review.IsEmpty())
        return false;
    switch (r->NodeType) {
    case ntSubmission:
        return r->SubmInfo && m_review.Contains(r->SubmInfo->SequenceNumber);
    case ntSection:
        return r->SectionInfo && m_review.Contains(r->SectionInfo->TagName);
    case ntLeaf:
    case ntSTFLeaf:
        if (const TLeafInfo* leaf = GetNodeDataLeaf(r))
            return m_review.Contains(leaf->ID);
        return false;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- full pass

void TFilterEngine::DoAllFilters(TVirtualStringTree* tree, int treeType, bool /*isNeedFullExpand*/)
{
    // A call that arrives during a running pass is dropped, not queued, because the sets and
    // caches belong to that pass.
    if (!tree || !tree->GetFirst() || m_running)
        return;
    TUpdateScope scope(tree, m_running);
    Prepare();
    // Remembers which nodes this pass hides, so that the subtree pass can hide them again later. A
    // tree type outside 0 to 2 has no such list, and the entry itself may be null.
    QList<PVirtualNode>* kept = treeType >= 0 && treeType <= 2 ? HiddenLists[treeType] : nullptr;
    if (kept)
        kept->clear();
    QList<PVirtualNode> hide;
    // The section-only list is shared by the trees: only this tree's own nodes count.
    QSet<PVirtualNode> sectionOnly;
    if (Inputs.aOnlySectionList)
        sectionOnly = QSet<PVirtualNode>(Inputs.aOnlySectionList->begin(), Inputs.aOnlySectionList->end());
    QList<PVirtualNode> sectionOnlyHidden;
    for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNext(n)) {
        // Every node starts out visible, so nothing hidden by an earlier pass stays hidden by
        // accident.
        tree->SetVisible(n, true);
        if (!sectionOnly.isEmpty() && sectionOnly.contains(n))
            sectionOnlyHidden.append(n);
        TItemNodeInfo* r = Rec(tree, n);
        if (!r)
            continue;
        TVerdict v;
        v.filterable = r->CanBeFiltered;
        switch (r->NodeType) {
        case ntSubmission:
            if (r->SubmInfo)
                JudgeSubmission(r, v);
            break;
        case ntSection:
            if (r->SectionInfo)
                JudgeSection(tree, n, r, treeType, v);
            break;
        case ntLeaf:
        case ntSTFLeaf:
            JudgeLeaf(tree, n, r, treeType, v);
            break;
        case ntMetaData:
            JudgeMetaData(r, v);
            break;
        default:
            break;
        }
        if (!v.show || HiddenByKey(r, v)) {
            hide.append(n);
            if (kept)
                kept->append(n);
        }
    }
    // These nodes are hidden whatever their verdict was, even after a review hit. One may then
    // stand in the list twice, which does no harm because the second hide changes nothing.
    for (PVirtualNode n : std::as_const(sectionOnlyHidden)) {
        hide.append(n);
        if (kept)
            kept->append(n);
    }
    for (PVirtualNode n : std::as_const(hide))
        tree->SetVisible(n, false);
    // Has to follow the hiding above, since it counts hidden children to decide about their
    // parents.
    FilterNodes(tree, tree->GetFirst(), Inputs.ShowEmptySections);
    if (SetFilterSettingsBtnStatus)
        SetFilterSettingsBtnStatus(F().Filtered);
    EmptyResultFallback(tree, treeType);
}

void TFilterEngine::EmptyResultFallback(TVirtualStringTree* tree, int treeType)
{
    // Something shows when a node is visible with all its ancestors.
    for (PVirtualNode top = tree->GetFirst(); top; top = tree->GetNextSibling(top))
        if (tree->IsVisible(top))
            return;
    const PVirtualNode root = tree->GetFirst();
    // An application backbone gets its root back and, except in tree type 1, the root's first
    // child; a submission backbone gets the root alone. With any other backbone the tree stays
    // empty.
    if (Inputs.Backbone == btApplication) {
        tree->SetVisible(root, true);
        if (treeType != 1)
            if (const PVirtualNode first = tree->GetFirstChild(root))
                tree->SetVisible(first, true);
    } else if (Inputs.Backbone == btSubmission) {
        tree->SetVisible(root, true);
    }
}

// ---------------------------------------------------------------- post-pass

void TFilterEngine::FilterTreeNodes(TVirtualStringTree* tree, PVirtualNode node, bool showEmptySections)
{
    if (!tree || !node)
        return;
    // The method can be called by itself or while a pass is running. Only the outermost call
    // prepares the sets and takes the update lock; an inner one must leave them alone, or it would
    // empty the caches and release the lock too early.
    const bool outer = !m_running;
    if (outer) {
        Prepare();
        m_running = true;
        tree->BeginUpdate();
    }
    FilterNodes(tree, node, showEmptySections);
    if (outer) {
        tree->EndUpdate();
        m_running = false;
    }
}

// Shows a node again when a review service is in use, a user is logged in and the judging step has
// set ShouldBeVisible. With flag set, the user must also be named on the record. The ancestors are
// shown too, since a node below a hidden parent could not be seen.
bool TFilterEngine::ReviewKeep(TVirtualStringTree* tree, PVirtualNode node, TItemNodeInfo* r, bool flag)
{
    if (!Inputs.ReviewServiceInUse || Inputs.LoggedInUser.isEmpty() || !r->ShouldBeVisible)
        return false;
    if (flag && !HasWholeUserName(r->UserName, Inputs.LoggedInUser))
        return false;
    tree->SetVisible(node, true);
    ShowNodeAncestors(tree->GetParent(node), tree, r->NodeType);
    return true;
}

// Returns true when the node ends up hidden. Children are handled first because the parent's fate
// depends on how many of them report hidden. Flag says whether sections and submissions without
// visible content are shown.
bool TFilterEngine::FilterNodes(TVirtualStringTree* tree, PVirtualNode node, bool flag)
{
    int children = 0, hidden = 0;
    for (PVirtualNode c = tree->GetFirstChild(node); c; c = tree->GetNextSibling(c)) {
        ++children;
        if (FilterNodes(tree, c, flag))
            ++hidden;
    }
    TItemNodeInfo* r = Rec(tree, node);
    if (r) {
        // A node without children counts as all hidden, since 0 equals 0. With three children it
        // takes three hidden ones; with two hidden, the node keeps its state.
        const bool allHidden = hidden == children;
        switch (r->NodeType) {
        case ntSection:
            if ((r->SectionInfo && r->SectionInfo->EmptySection) || allHidden)
                tree->SetVisible(node, flag);
            // Must come after the empty-section step, which with flag set makes the node visible
            // again and would undo the section filter. ReviewKeep follows as the last word, so
            // review data outranks both.
            if (r->SectionInfo && m_sections.Contains(r->SectionInfo->TagName))
                tree->SetVisible(node, false);
            ReviewKeep(tree, node, r, flag);
            break;
        case ntSubmission:
        case ntSTFCompositeSection:
        case ntSTFSection:
            if (allHidden)
                tree->SetVisible(node, flag);
            ReviewKeep(tree, node, r, flag);
            break;
        default:
            break;
        }
    }
    // Reads the state only now, so a node that ReviewKeep has brought back counts as visible for
    // its parent.
    return !tree->IsVisible(node);
}

// ---------------------------------------------------------------- subtree pass

void TFilterEngine::DoAllFilters(TVirtualStringTree* tree, PVirtualNode exNode, int treeType)
{
    if (!tree || !exNode || !tree->GetFirst() || m_running)
        return;
    TUpdateScope scope(tree, m_running);
    Prepare();
    const TGlobalFilter& f = F();
    if (f.Filtered) {
        const TItemNodeInfo* er = Rec(tree, exNode);
        // A collapsed submission is opened before the subtree is walked, so that any child nodes
        // added by the expansion are judged as well. The status text is cleared once that is done.
        if (er && er->NodeType == ntSubmission && !tree->Expanded(exNode)) {
            if (ShowStatusText)
                ShowStatusText(TDmParse::LangText(QStringLiteral("msg.mainunit.preparing.for.filter")));
            tree->SetExpanded(exNode, true);
            if (ShowStatusText)
                ShowStatusText(QString());
        }
    }
    const bool jp = Inputs.App && Is(Inputs.App->Region, "jp");
    const bool currentView = (treeType == 0 && Inputs.TOCViewType == vtCurrentView)
        || (treeType == 2 && Inputs.AVViewType == vtCurrentView);
    QList<PVirtualNode> hide;
    QSet<PVirtualNode> listed;
    // Keeps each node once, in the order found, because the second walk over the sections can meet
    // nodes that the first has already rejected.
    const auto add = [&](PVirtualNode n) {
        if (!listed.contains(n)) {
            listed.insert(n);
            hide.append(n);
        }
    };
    tree->IterateSubtree(exNode, [&](TVirtualStringTree*, PVirtualNode n, bool&) {
        tree->SetVisible(n, true);
        TItemNodeInfo* r = Rec(tree, n);
        if (!r)
            return;
        TVerdict v;
        v.filterable = r->CanBeFiltered;
        if (r->NodeType == ntSection && r->SectionInfo) {
            const QString& tag = r->SectionInfo->TagName;
            if (m_sections.Contains(tag)) {
                // Review data alone decides here; the toggles that JudgeSection looks at play no
                // part in the subtree pass.
                if (HasReviewData(r)) {
                    r->ShouldBeVisible = true;
                    v.filterable = false;
                } else {
                    v.show = false;
                    r->ShouldBeVisible = false;
                }
            } else {
                if (HasReviewData(r)) {
                    r->ShouldBeVisible = true;
                    v.filterable = false;
                }
                if (IsModuleParent(tree, n)) {
                    const QString c = tag.mid(1, 1).trimmed();
                    if (c == QLatin1String("1"))
                        v.show = !f.Module1Filter;
                    else if (c == QLatin1String("2"))
                        v.show = !f.Module2Filter;
                    else if (c == QLatin1String("3"))
                        v.show = !f.Module3Filter;
                    else if (c == QLatin1String("4"))
                        v.show = !f.Module4Filter;
                    else if (c == QLatin1String("5"))
                        v.show = !f.Module5Filter;
                    else if (jp)
                        v.show = !f.Module1Filter;
                }
            }
        } else if ((r->NodeType == ntLeaf || r->NodeType == ntSTFLeaf) && GetNodeDataLeaf(r)) {
            TLeafInfo* leaf = GetNodeDataLeaf(r);
            const TSubmissionInfo* s = leaf->SubmInfo;
            if (currentView && (treeType == 2 || IsUnderCurrentView(tree, n)) && CurrentViewHides(tree, n, leaf))
                v.show = false;
            if (v.show && SequenceListed(s))
                v.show = false;
            if (v.show && CountryHidden(leaf->SectionSpecificCountry))
                v.show = false;
            // Outside the current view the operation filters decide, and a leaf with an operation
            // not named here stays shown. Under the current view the date, type and sequence rules
            // apply instead.
            if (v.show && !IsUnderCurrentView(tree, n)) {
                const QString& op = leaf->operation;
                if (op == QLatin1String("new"))
                    v.show = !f.OperationNewFilter;
                else if (op == QLatin1String("append"))
                    v.show = !f.OperationAppendFilter;
                else if (op == QLatin1String("replace"))
                    v.show = !f.OperationReplaceFilter;
                else if (op == QLatin1String("delete"))
                    v.show = !f.OperationDeleteFilter;
            } else if (v.show && s) {
                if (Is(s->Region, "tw")) {
                    v.show = SequenceShown(s);
                } else {
                    v.show = IsInSubmissionDateRange(s->SubmissionDate);
                    if (v.show) {
                        if (Is(s->Region, "ch"))
                            v.show = MatchCHSubmissionTypes(s->CHEnvelopeList, f.SubmissionTypeFilters);
                        else if (Is(s->Region, "us") && VersionNumber(s->M1DTDVersion) >= 3.3)
                            v.show = MatchUS33SubmissionTypes(s->USAdmin ? s->USAdmin->US33Admin.get() : nullptr,
                                                              f.SubmissionTypeFilters);
                        else
                            v.show = s->SubmissionType.isEmpty() || m_types.Contains(s->SubmissionType);
                    }
                    if (v.show && m_sequences.Contains(s->SequenceNumber))
                        v.show = false;
                }
            }
            // Comes last so that it overrides every rejection above, including those of the
            // current view and the country filter, and also exempts the leaf from HiddenByKey.
            // JudgeLeaf in the full pass does not do this.
            if (HasReviewData(r)) {
                r->ShouldBeVisible = true;
                v.show = true;
                v.filterable = false;
            } else {
                r->ShouldBeVisible = false;
            }
        }
        if (!v.show || HiddenByKey(r, v))
            add(n);
    });
    // Collects all listed sections, including those that review data kept in the first walk;
    // ReviewKeep can still bring those back afterwards. Showing the others here does not undo a
    // rejection, because the hide list is applied only after this walk.
    if (!m_sections.IsEmpty())
        tree->IterateSubtree(exNode, [&](TVirtualStringTree*, PVirtualNode n, bool&) {
            const TItemNodeInfo* r = Rec(tree, n);
            if (r && r->NodeType == ntSection && r->SectionInfo) {
                tree->SetVisible(n, true);
                if (m_sections.Contains(r->SectionInfo->TagName))
                    add(n);
            }
        });
    for (PVirtualNode n : std::as_const(hide))
        tree->SetVisible(n, false);
    if (SetFilterSettingsBtnStatus)
        SetFilterSettingsBtnStatus(f.Filtered);
    // The nodes the last full pass hid, where they still belong to the tree.
    if (QList<PVirtualNode>* kept = treeType >= 0 && treeType <= 2 ? HiddenLists[treeType] : nullptr;
        kept && !kept->isEmpty()) {
        // The remembered pointers may belong to nodes that have since been deleted. They are only
        // compared with the nodes now in the tree, and one that is not found is never passed to
        // the tree.
        QSet<PVirtualNode> present;
        present.reserve(tree->TotalCount());
        for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNext(n))
            present.insert(n);
        // Covers the whole tree, so a node that the last full pass hid stays hidden at this point
        // even if this pass accepted it.
        for (PVirtualNode n : std::as_const(*kept))
            if (present.contains(n))
                tree->SetVisible(n, false);
    }
    // Runs from the first top node and not from exNode, because ancestors outside the subtree may
    // have gained or lost their last visible child.
    FilterNodes(tree, tree->GetFirst(), Inputs.ShowEmptySections);
    EmptyResultFallback(tree, treeType);
}
