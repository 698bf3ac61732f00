/*
 * Decides which tree nodes a search lists, and walks a tree in slices to find them. In a contents
 * walk, a node must pass the sequence, module and submission type filters that are on before its
 * text is compared; a study walk leaves the whole decision to StudyNodeMatches. The filters work
 * out a node's sequence or module from its record or its ancestors. Text is lowered with
 * SearchLower on both sides first, as ContainsText is case-sensitive. TSearchWalk keeps its
 * position between calls, so Step is repeated until it returns false.
 */
#include "treeviews/searchengine.h"

#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "core/model/envelopes_asia.h"
#include "core/model/envelopes_ch.h"
#include "core/model/envelopes_eu.h"
#include "core/model/envelopes_other.h"
#include "core/model/envelopes_us.h"
#include "core/model/stfmodel.h"
#include "core/settings/settings.h"
#include "parsing/treeservices.h"
#include "treeviews/handlerhelpers.h"
#include "treeviews/nodetests.h"

#include <QLocale>

#include <utility>

using namespace treehandlers;

// Lowers only A to Z, by adding 32 ("A" is 65, "a" is 97). Other letters keep their case, so an
// accented capital does not match its small form.
QString SearchLower(const QString& text)
{
    QString out = text;
    for (QChar& ch : out) {
        const char16_t u = ch.unicode();
        if (u >= u'A' && u <= u'Z')
            ch = QChar(static_cast<char16_t>(u + 32));
    }
    return out;
}

// An empty part is found in every text, so an empty criterion lists each node that gets as far as
// the text test.
bool ContainsText(const QString& text, const QString& part)
{
    return text.contains(part, Qt::CaseSensitive);
}

// Climbs from the node itself to the section that stands directly under a current-view or sequence
// node. Sections nested in other sections are passed over, so a deep leaf still yields its top
// module.
QString GetNodeBelongingModule(TVirtualStringTree* tree, PVirtualNode node)
{
    for (PVirtualNode n = node; n; n = tree->GetParent(n)) {
        const TItemNodeInfo* r = Rec(tree, n);
        if (!r || r->NodeType != ntSection)
            continue;
        const TItemNodeInfo* pr = Rec(tree, tree->GetParent(n));
        if (pr && (pr->NodeType == ntCurrent || pr->NodeType == ntSubmission)) {
            const QString tag = r->SectionInfo ? r->SectionInfo->TagName : QString();
            // A tag such as "m3-quality" gives "m3"; a tag shorter than two characters gives an
            // empty name, which the module filter refuses.
            return tag.size() < 2 ? QString() : tag.left(2);
        }
    }
    return QString();
}

// Sections, leaves and study leaves with a linked leaf lead to a sequence. For other kinds the
// result is null, which callers treat as no match.
TSubmissionInfo* SearchNodeSequence(TVirtualStringTree* tree, PVirtualNode node)
{
    const TItemNodeInfo* r = Rec(tree, node);
    if (!r)
        return nullptr;
    if (r->NodeType == ntSection)
        return r->SectionInfo ? r->SectionInfo->SubmInfo : nullptr;
    if (r->NodeType == ntLeaf)
        return r->LeafInfo ? r->LeafInfo->SubmInfo : nullptr;
    if (r->NodeType == ntSTFLeaf && r->STFDocContentIndex >= 0) {
        const TSTFDocContent* doc = StudyDoc(r);
        return doc && doc->LinkLeafInfo ? doc->LinkLeafInfo->SubmInfo : nullptr;
    }
    return nullptr;
}

bool SearchNodeInSubmissions(TVirtualStringTree* tree, PVirtualNode node, const TSearchCriteria& c)
{
    const TItemNodeInfo* r = Rec(tree, node);
    // Study leaves are refused here, although SearchNodeSequence could find a sequence for them.
    if (!r || (r->NodeType != ntSection && r->NodeType != ntLeaf))
        return false;
    const TSubmissionInfo* s = SearchNodeSequence(tree, node);
    return s && c.CheckedSequences.contains(s->SequenceNumber);
}

bool SearchNodeInModules(TVirtualStringTree* tree, PVirtualNode node, const TSearchCriteria& c)
{
    const QString module = GetNodeBelongingModule(tree, node);
    // An empty module means that the node lies outside any top module section; such a node fails
    // whenever this filter is applied.
    return !module.isEmpty() && c.CheckedModuleCodes.contains(module, Qt::CaseSensitive);
}

namespace {

QStringList ToList(const TStringList& l)
{
    QStringList out;
    out.reserve(l.Count());
    for (int i = 0; i < l.Count(); ++i)
        out << l[i];
    return out;
}

// Blank parts are dropped, so "a, b,,c" gives the three codes a, b and c, and an empty text gives
// no code at all.
QStringList SplitCodes(const QString& text)
{
    QStringList out;
    for (const QString& part : text.split(QLatin1Char(','))) {
        const QString t = part.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

// The C locale reads "3.3" the same way whatever the system's decimal sign is. Text that is no
// number counts as 0, that is, as older than any version compared with it.
double VersionNumber(const QString& text)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok ? v : 0.0;
}

// Compares one checked row with a sequence. Where the type is stored depends on the region, and so
// does whether it is compared through a code table, with the row's code or with its text. An
// unknown region matches nothing.
bool RowMatchesSequence(const TSearchTypeRow& row, const TSubmissionInfo* s, const TSearchCriteria& c)
{
    // Rows of this kind ignore the region: one shared code is enough, so "a,b" matches "b,c".
    if (row.Kind == TSearchTypeRow::SubmissionTypeEntry) {
        const QStringList mine = SplitCodes(s->SubmissionType);
        const QStringList codes = SplitCodes(row.Code);
        for (const QString& a : mine)
            if (codes.contains(a))
                return true;
        return false;
    }
    const TSettings* st = c.Settings;
    // Turns the row's display text into a code through the region's pair of parallel lists from
    // the settings. The branches test st before calling it.
    const auto lookup = [&](const QString& value, const TStringList& codes, const TStringList& disp) {
        return MatchCodeByDisplay(value, row.Text, ToList(codes), ToList(disp));
    };
    const QString& region = c.Region;
    if (region == QLatin1String("eu")) {
        if (!st)
            return false;
        // One matching envelope is enough. The two envelope classes keep the type in different
        // places, and in the second the submission object can be null.
        for (const TEnvelopeRecord* e : s->EnvelopeList) {
            if (const auto* e20 = dynamic_cast<const TEu20Envelope*>(e)) {
                if (lookup(e20->SubmissionType, st->EUSubmTypes, st->EUSubmTpesDisp))
                    return true;
            } else if (const auto* e30 = dynamic_cast<const TEU30Envelope*>(e)) {
                if (e30->Submission && lookup(e30->Submission->SubType, st->EUSubmTypes, st->EUSubmTpesDisp))
                    return true;
            }
        }
        return false;
    }
    if (region == QLatin1String("za"))
        return st && lookup(s->SubmissionType, st->ZASubmTypes, st->ZASubmTypesDisp);
    if (region == QLatin1String("gc")) {
        if (!st)
            return false;
        for (const TEnvelopeRecord* e : s->EnvelopeList) {
            if (const auto* g10 = dynamic_cast<const TGC10Envelope*>(e)) {
                if (lookup(g10->SubmissionType, st->GCSubmTypes, st->GCSubmTypesDisp))
                    return true;
            } else if (const auto* g15 = dynamic_cast<const TGC15Envelope*>(e)) {
                if (lookup(g15->SubmissionType, st->GCSubmTypes, st->GCSubmTypesDisp))
                    return true;
            }
        }
        return false;
    }
    if (region == QLatin1String("ch")) {
        if (!st)
            return false;
        // This region has its own envelope list, and each envelope can carry several types, of
        // which one has to match.
        for (const TEnvelopeRecord* e : s->CHEnvelopeList)
            if (const auto* ch = dynamic_cast<const TCHEnvelope*>(e))
                for (const QString& t : ch->SubmissionType)
                    if (lookup(t, st->CHSubmTypes, st->CHSubmTypesDisp))
                        return true;
        return false;
    }
    // No code table is used here: the stored type must equal the row's display text.
    if (region == QLatin1String("jp"))
        return s->SubmissionType == row.Text;
    if (region == QLatin1String("us")) {
        // Below 3.3 the sequence itself holds one type, which is looked up in the table. From 3.3
        // on the types belong to the applications and are compared with the row's code. A missing
        // version counts as 0 and takes the first way.
        if (VersionNumber(s->M1DTDVersion) < 3.3)
            return st && lookup(s->SubmissionType, st->USSubmTypes, st->USSubmTpesDisp);
        if (!s->USAdmin || !s->USAdmin->US33Admin)
            return false;
        for (const TUS33Application* a : s->USAdmin->US33Admin->ApplicationSet)
            if (a && a->SubmissionInfo && a->SubmissionInfo->SubmissionType == row.Code)
                return true;
        return false;
    }
    if (region == QLatin1String("cn")) {
        // Only the first envelope is examined: the loop returns from it or breaks off after it.
        for (const TEnvelopeRecord* e : s->EnvelopeList) {
            if (const auto* cn = dynamic_cast<const TCNEnvelope*>(e))
                return cn->RegulatoryActivityType == row.Code;
            break;
        }
        return false;
    }
    if (region == QLatin1String("ca"))
        return st && lookup(s->SubmissionType, st->CASubmTypes, st->CASubmTpesDisp);
    return false;
}

} // namespace

bool MatchCodeByDisplay(const QString& value, const QString& rowText, const QStringList& codes,
                        const QStringList& displays)
{
    // The lists are parallel: the position of the text in displays picks the code. The size test
    // covers a code list that is shorter than the display list.
    const qsizetype pos = displays.indexOf(rowText);
    if (pos < 0 || pos >= codes.size())
        return false;
    const QString code = codes.at(pos);
    const QString v = value.trimmed();
    // A code can hold alternatives split by a bar: with "a|b", the value "a" is found as "a|" and
    // "b" as "|b". Case is ignored here, but not in the comparison of the whole code below.
    if (code.contains(v + QLatin1Char('|'), Qt::CaseInsensitive) ||
        code.contains(QLatin1Char('|') + v, Qt::CaseInsensitive))
        return true;
    return code.trimmed() == v;
}

bool SearchNodeInSubmissionTypes(TVirtualStringTree* tree, PVirtualNode node, const TSearchCriteria& c)
{
    const TSubmissionInfo* s = SearchNodeSequence(tree, node);
    if (!s)
        return false;
    // One matching row is enough; with no row checked, nothing matches.
    for (const TSearchTypeRow& row : c.CheckedTypes)
        if (RowMatchesSequence(row, s, c))
            return true;
    return false;
}

// Nodes outside m4 and m5 fail whatever the two flags say.
bool SearchNodeInM4AndM5(TVirtualStringTree* tree, PVirtualNode node, const TSearchCriteria& c)
{
    QString module;
    GetNodeModuleName(tree, node, module);
    return (module == QLatin1String("m4") && c.NonClinical) || (module == QLatin1String("m5") && c.Clinical);
}

bool SearchNodeInSTFCategories(TVirtualStringTree* tree, PVirtualNode node, const TSearchCriteria& c)
{
    // None checked and all checked both mean no restriction. This is decided before the node is
    // looked at, so nodes of every kind pass then; otherwise only study composites can.
    if (c.checkedAttr == 0 || c.checkedAttr == c.allAttr)
        return true;
    const TItemNodeInfo* r = Rec(tree, node);
    if (!r || r->NodeType != ntSTFCompositeSection || !r->STFLeafInfo || r->STFLeafInfo->STFCategoryList.isEmpty())
        return false;
    for (const TSTFCategory* cat : r->STFLeafInfo->STFCategoryList)
        for (const TSearchCategoryValue& v : c.CheckedValues)
            if (cat && cat->Name == v.Category && cat->Value == v.Value)
                return true;
    return false;
}

// Follows the same rule as the category filter: none or all checked lets every node pass.
// Otherwise one checked tag on one of the study's documents is enough.
bool SearchNodeInSTFFileTags(TVirtualStringTree* tree, PVirtualNode node, const TSearchCriteria& c)
{
    if (c.checkedFT == 0 || c.checkedFT == c.allFT)
        return true;
    const TItemNodeInfo* r = Rec(tree, node);
    if (!r || r->NodeType != ntSTFCompositeSection || !r->STFLeafInfo || r->STFLeafInfo->STFDocContentList.isEmpty())
        return false;
    for (const TSTFDocContent* doc : r->STFLeafInfo->STFDocContentList) {
        if (!doc)
            continue;
        for (const TSTFFileTag* tag : doc->STFFileTagList)
            if (tag && c.CheckedFileTags.contains(tag->Name))
                return true;
    }
    return false;
}

namespace {

// Brings both sides of a path comparison to forward slashes, so names written with backslashes
// still match.
QString Slashed(const QString& s)
{
    QString out = s;
    out.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return out;
}

} // namespace

bool TocNodeMatches(TVirtualStringTree* tree, PVirtualNode node, const TSearchCriteria& c)
{
    TItemNodeInfo* r = Rec(tree, node);
    if (!r)
        return false;
    const QString crit = SearchLower(c.searchCriteria);
    if (r->NodeType == ntSection) {
        return c.IncludeSections && r->SectionInfo &&
               ContainsText(SearchLower(r->SectionInfo->CompositeName), crit);
    }
    if (r->NodeType != ntLeaf || !r->LeafInfo)
        return false;
    TLeafInfo* L = r->LeafInfo;
    // A full-text hit is accepted at once, before the lifecycle test and without looking at title
    // or href. When no name fits, the ordinary tests below still apply.
    if (c.isFullTextSearch && !c.FullTextNames.isEmpty()) {
        const QString path = Slashed(SearchLower(L->relativePath));
        for (const QString& name : c.FullTextNames) {
            const QString n = Slashed(SearchLower(name.trimmed()));
            // A blank name must be skipped, because an empty part would be found in every path.
            if (!n.isEmpty() && ContainsText(path, n))
                return true;
        }
    }
    if (!c.SearcheRepOrDel) {
        // The status is worked out anew and stored in the leaf, so a search also updates the
        // leaf's Status, but only when replaced and deleted leaves are to be left out.
        const quint8 status = GetLeafLifecycleStatus(L);
        L->Status = status;
        if (status == lcsReplaced || status == lcsDeleted)
            return false;
    }
    return ContainsText(SearchLower(L->title), crit) || ContainsText(SearchLower(L->xlink_href), crit);
}

bool StudyNodeMatches(TVirtualStringTree* tree, PVirtualNode node, const TSearchCriteria& c)
{
    const TItemNodeInfo* r = Rec(tree, node);
    if (!r)
        return false;
    const QString crit = SearchLower(c.StudyCriteria);
    if (r->NodeType == ntSection) {
        // A section counts only as a study grouping: it must lie in a chosen module, carry the
        // "node-extension" tag and have a grouping node in its subtree.
        if (!SearchNodeInM4AndM5(tree, node, c) || !HasStudyGroupingNode(tree, node, c.AppRegion) || !r->SectionInfo ||
            r->SectionInfo->TagName != QLatin1String("node-extension"))
            return false;
        return ContainsText(SearchLower(r->SectionInfo->CompositeName), crit);
    }
    if (r->NodeType == ntStudySection) {
        if (!SearchNodeInM4AndM5(tree, node, c) || !r->StudySection)
            return false;
        return ContainsText(SearchLower(r->StudySection->StudyID), crit) ||
               ContainsText(SearchLower(r->StudySection->StudyTitle), crit);
    }
    // Sections and study sections have returned by now, so the category and file tag filters do
    // not touch them. Kinds other than composites may pass here but are turned down by the last
    // test.
    if (!SearchNodeInSTFCategories(tree, node, c) || !SearchNodeInSTFFileTags(tree, node, c))
        return false;
    if (r->NodeType == ntSTFCompositeSection && r->STFLeafInfo && SearchNodeInM4AndM5(tree, node, c))
        return ContainsText(SearchLower(r->STFLeafInfo->STFStudyID), crit) ||
               ContainsText(SearchLower(r->STFLeafInfo->STFTitle), crit);
    return false;
}

// ---------------------------------------------------------------- the walk

TSearchWalk::TSearchWalk(TVirtualStringTree* tree, TSearchCriteria criteria, bool study)
    : m_tree(tree), m_criteria(std::move(criteria)), m_study(study)
{
}

// Visits at most maxNodes nodes and returns true while some remain, so the caller can do other
// work between slices. Once it has returned false, further calls do nothing.
bool TSearchWalk::Step(int maxNodes, const std::function<void(PVirtualNode)>& onHit, const std::atomic_bool* stop)
{
    if (m_ended || !m_tree)
        return false;
    // The first node is fetched on the first call, not in the constructor, so the walk begins with
    // the tree as it stands then.
    if (!m_started) {
        m_started = true;
        m_next = m_tree->GetFirst();
    }
    for (int i = 0; i < maxNodes && m_next; ++i) {
        if (stop && stop->load()) {
            // A stop is final: the walk counts as ended and cannot be resumed. m_stopped tells
            // this apart from reaching the last node.
            m_stopped = true;
            m_ended = true;
            return false;
        }
        const PVirtualNode node = m_next;
        ++m_visited;
        const TItemNodeInfo* r = Rec(m_tree, node);
        if (!m_study && r && r->NodeType == ntSubmission && !m_tree->Expanded(node)) {
            // Its expansion fills it; its content is visited after it.
            m_tree->BeginUpdate();
            // Expanding and collapsing again creates the children but leaves the node closed. It
            // has to happen before GetNext below, or the walk would step past the new children.
            m_tree->SetExpanded(node, true);
            m_tree->SetExpanded(node, false);
            m_tree->EndUpdate();
            m_tree->SetFocusedNode(node);
        }
        bool listed = false;
        if (r) {
            if (m_study) {
                listed = StudyNodeMatches(m_tree, node, m_criteria);
            } else {
                // A filter that is off counts as passed. The module flag works the other way
                // round: when it is true, no module test is made.
                const bool pass = (!m_criteria.SequenceFilterOn || SearchNodeInSubmissions(m_tree, node, m_criteria)) &&
                                  (m_criteria.CheckAllMoudles || SearchNodeInModules(m_tree, node, m_criteria)) &&
                                  (!m_criteria.TypeFilterOn || SearchNodeInSubmissionTypes(m_tree, node, m_criteria));
                listed = pass && TocNodeMatches(m_tree, node, m_criteria);
            }
        }
        // Taken after the expansion above, so new children are included, and before onHit runs.
        // The callback must therefore leave the following node in the tree, as its pointer is
        // already held.
        m_next = m_tree->GetNext(node);
        if (listed && onHit)
            onHit(node);
    }
    // The end is noticed in the call that visits the last node: ten nodes in slices of five make
    // the second call return false, with its hits already reported.
    if (!m_next)
        m_ended = true;
    return !m_ended;
}
