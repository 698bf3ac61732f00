/*
 * Prepares what a filter pass over a submission tree works from: keys of nodes the review toggles
 * reject, nodes outside a chosen section, element names from an XML file, module button states,
 * and the type and country choices of one sequence or a whole application. Node visibility is not
 * touched here; results go into lists and into two flags on the node records, CanBeFiltered and
 * tempNotFiltered. The review walk relies on pre-order, a parent coming before its descendants.
 * Section-only marks add up across calls, so ClearSectionOnlyMarks has to run before
 * BuildSectionOnlyList when just one branch is wanted.
 */
#include "treeviews/filterlists.h"

#include "core/base/log.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "core/model/envelopefields.h"
#include "core/model/envelopes_eu.h"
#include "core/model/envelopes_other.h"
#include "core/xml/xmldom.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "treeviews/filterengine.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <exception>

namespace {

TItemNodeInfo* Rec(TVirtualStringTree* tree, PVirtualNode node)
{
    return tree->GetNodeData<TItemNodeInfo>(node);
}

} // namespace

// ---------------------------------------------------------------- review list

void SetParentCanBeFiltered(PVirtualNode node, bool canBeFiltered, TVirtualStringTree* tree)
{
    if (!tree)
        return;
    try {
        // The walk starts at the node itself, so its own flag is set along with those of its
        // ancestors. Nodes without a record are stepped over and do not end the climb.
        for (PVirtualNode n = node; n; n = tree->GetParent(n))
            if (TItemNodeInfo* r = Rec(tree, n))
                r->CanBeFiltered = canBeFiltered;
    } catch (const std::exception& e) {
        LogError(QStringLiteral("FillReviewList procedure SetParentCanBeFiltered ") + QString::fromUtf8(e.what()));
    }
}

// Sequence numbers, section tags and leaf IDs share one list, so a tag used in several sequences
// gives a single entry. CanBeFiltered carries the per-node part that such a shared key cannot: it
// ends false on a kept leaf and on the ancestors above it.
void FillReviewList(const TReviewListInputs& in, TVirtualStringTree* tree, QStringList& list)
{
    list.clear();
    // With no toggle down the list comes back empty, and the CanBeFiltered flags keep the values
    // of the previous run.
    if (!(in.NotReview || in.HasNote || in.HasTask || in.MyAll || in.Approved) || !tree || !tree->GetFirst())
        return;
    QSet<QString> listed;
    listed.reserve(tree->TotalCount());
    const auto add = [&](const QString& key) {
        // The set grows only for a new key, so comparing sizes detects duplicates with one hash
        // operation while the list keeps tree order.
        const qsizetype before = listed.size();
        listed.insert(key);
        if (listed.size() != before)
            list.append(key);
    };
    // A node without any status counts as not reviewed, the same as one carrying the service's own
    // word.
    const auto notReviewed = [&](const QString& status) { return status.isEmpty() || status == in.NotReviewedWord; };
    const bool closedHidden = in.ShowClosedIndication == QLatin1String("0");
    for (PVirtualNode node = tree->GetFirst(); node; node = tree->GetNext(node)) {
        TItemNodeInfo* r = Rec(tree, node);
        if (!r)
            continue;
        // The reset has to happen on the way down: a parent is set to true here before a kept leaf
        // below it clears it again.
        r->CanBeFiltered = true;
        QString key;
        bool isLeaf = false;
        if (r->NodeType == ntSubmission && r->SubmInfo) {
            key = r->SubmInfo->SequenceNumber;
        } else if (r->NodeType == ntSection && r->SectionInfo) {
            key = r->SectionInfo->TagName;
        } else if (r->NodeType == ntLeaf || r->NodeType == ntSTFLeaf) {
            const TLeafInfo* leaf = GetNodeDataLeaf(r);
            if (!leaf)
                continue;
            key = leaf->ID;
            isLeaf = true;
        } else {
            continue;
        }
        // "Mine" compares whole comma-separated names.
        const bool mine = in.MyAll && HasWholeUserName(r->UserName, in.UserName);
        // Pressed toggles combine as "and": missing one of them is enough to be listed. With
        // HasNote and HasTask down, a node with notes but no tasks fails. NotReview works the
        // other way round from the rest, as it lists the nodes that are not reviewed.
        const bool fails = (in.NotReview && notReviewed(r->ReviewStatus)) || (in.HasNote && !r->HasNotes)
            || (in.HasTask && !r->HasTasks) || (in.MyAll && !mine) || (in.Approved && !r->HasRegulatoryApproved);
        if (fails) {
            add(key);
            continue;
        }
        bool added = false;
        if (in.MyAll) {
            // The counts are texts, so only a literal "0" means nothing open; an empty count does
            // not qualify.
            const bool noOpen = r->MyOpenNoteCount == QLatin1String("0") && r->MyOpenTaskCount == QLatin1String("0");
            if (!isLeaf) {
                // Reached by containers that passed the toggles. One without notes, tasks or a
                // review status is listed; one with review data is listed only if it is
                // unreviewed, has nothing open and closed items are hidden.
                if (r->HasNotes || r->HasTasks || !notReviewed(r->ReviewStatus))
                    added = noOpen && closedHidden && notReviewed(r->ReviewStatus);
                else
                    added = true;
            } else {
                // A leaf the user is named on is still listed when it is unreviewed and either has
                // no notes or tasks at all, or has only closed ones while closed items are hidden.
                added = notReviewed(r->ReviewStatus) && ((!r->HasNotes && !r->HasTasks) || (noOpen && closedHidden));
            }
            if (added)
                add(key);
        }
        if (isLeaf && !added) {
            // Ancestors come first in this walk: above a node already cleared all are cleared.
            for (PVirtualNode n = node; n; n = tree->GetParent(n))
                if (TItemNodeInfo* a = Rec(tree, n)) {
                    // Stopping here keeps many kept leaves under one section from climbing to the
                    // root each time. The leaf itself is exempt from the test because its own flag
                    // still has to be cleared.
                    if (n != node && !a->CanBeFiltered)
                        break;
                    a->CanBeFiltered = false;
                }
        }
    }
}

// ---------------------------------------------------------------- subject matter

namespace {

void AddElementNames(const TXmlNode& node, QStringList& list)
{
    for (TXmlNode c = node.FirstChild(); c; c = c.NextSibling()) {
        if (!c.IsElement())
            continue;
        list.append(c.NodeName());
        AddElementNames(c, list);
    }
}

} // namespace

// The names of the root and of its direct children are left out; only elements below those groups
// are added, in document order and with repeats. A root holding group G with A inside, and B
// inside A, yields A, B. A false result can come with a partly filled list, so callers must look
// at the return value.
bool LoadSubjectMatterFilterFile(QStringList& list, const QString& fileName)
{
    list.clear();
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return false;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        LogError(QStringLiteral("An error occured when parsing Subject Matter Filter file. Error msg: ") + f.errorString());
        return false;
    }
    TXmlDocument doc;
    bool wellFormed = true;
    doc.LoadFromBytes(f.readAll(), fileName, &wellFormed);
    // What the parse recovered before a fault is kept.
    if (const TXmlNode root = doc.DocumentElement())
        for (TXmlNode group = root.FirstChild(); group; group = group.NextSibling())
            if (group.IsElement())
                AddElementNames(group, list);
    if (!wellFormed || doc.TooDeep()) {
        LogError(QStringLiteral("An error occured when parsing Subject Matter Filter file. Error msg: ")
                 + QStringLiteral("not well-formed XML: ") + fileName);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- section only

void ClearSectionOnlyMarks(TVirtualStringTree* tree)
{
    if (!tree)
        return;
    // BuildSectionOnlyList only ever sets these marks, so without this reset an earlier selection
    // would stay in the next result.
    for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNext(n))
        if (TItemNodeInfo* r = Rec(tree, n))
            r->tempNotFiltered = false;
}

namespace {

bool IsContainer(TNodeType t)
{
    return t == ntSubmission || t == ntSection || t == ntSTFCompositeSection || t == ntSTFSection || t == ntMetaData
        || t == ntMetadataRoot;
}

// Marks the descendants but not the starting node, which the caller marks itself. Children of a
// non-container are not visited.
void MarkSubtree(PVirtualNode node, TVirtualStringTree* tree)
{
    // An own stack: deep section chains do not reach the call stack's limit.
    QList<PVirtualNode> stack{node};
    while (!stack.isEmpty()) {
        const PVirtualNode n = stack.takeLast();
        for (PVirtualNode c = tree->GetFirstChild(n); c; c = tree->GetNextSibling(c)) {
            TItemNodeInfo* r = Rec(tree, c);
            if (!r)
                continue;
            r->tempNotFiltered = true;
            if (IsContainer(r->NodeType))
                stack.append(c);
        }
    }
}

} // namespace

// Fills the list with the nodes to hide when only one section or submission is to stay. With
// sections A and B under a submission, choosing B lists A and everything below it, while the
// submission, B and B's contents stay out. A node of another type is refused before anything
// changes, so both lists keep their contents.
void BuildSectionOnlyList(PVirtualNode node, TVirtualStringTree* tree, QStringList& sectionNames,
                          QList<PVirtualNode>& list)
{
    if (!tree || !node)
        return;
    TItemNodeInfo* r = Rec(tree, node);
    if (!r || (r->NodeType != ntSection && r->NodeType != ntSubmission))
        return;
    r->tempNotFiltered = true;
    MarkSubtree(node, tree);
    // Ancestors need the mark too, or the chosen branch would sit below a node listed for hiding.
    // Their other children stay unmarked.
    for (PVirtualNode p = tree->GetParent(node); p; p = tree->GetParent(p))
        if (TItemNodeInfo* pr = Rec(tree, p))
            pr->tempNotFiltered = true;
    sectionNames.clear();
    list.clear();
    for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNext(n)) {
        const TItemNodeInfo* nr = Rec(tree, n);
        if (nr && !nr->tempNotFiltered)
            list.append(n);
    }
}

// ---------------------------------------------------------------- section names

bool IsFilterSectionListContainsMoudle(const QStringList& names, const QString& moduleName)
{
    for (const QString& n : names)
        if (n.startsWith(moduleName, Qt::CaseSensitive))
            return true;
    return false;
}

void RemoveFilteredSectionsByPrefix(QStringList& names, const QString& prefix)
{
    // Going backwards keeps the remaining indexes valid after a removal.
    for (qsizetype i = names.size() - 1; i >= 0; --i)
        if (names.at(i).startsWith(prefix, Qt::CaseSensitive))
            names.removeAt(i);
}

// A true module filter means the module is hidden. For a module that is shown, its individual
// section names are dropped: with Module3Filter false, names starting with "m3-" go. Module 1 also
// owns the "form" and "pi-doc" names.
void RemoveSectionFiltersOfShownModules(const TGlobalFilter& f, QStringList& names)
{
    if (!f.Module1Filter)
        for (const char* p : {"m1-", "form", "pi-doc"})
            RemoveFilteredSectionsByPrefix(names, QString::fromLatin1(p));
    const bool hidden[] = {f.Module2Filter, f.Module3Filter, f.Module4Filter, f.Module5Filter};
    for (int m = 2; m <= 5; ++m)
        if (!hidden[m - 2])
            RemoveFilteredSectionsByPrefix(names, QStringLiteral("m%1-").arg(m));
}

// ---------------------------------------------------------------- module buttons

TModuleButtonState ModuleButtonState(int module, const TGlobalFilter& f, const QStringList& names,
                                     const QString& region, bool isBuildingSM)
{
    TModuleButtonState s;
    const bool on[] = {f.Module1Filter, f.Module2Filter, f.Module3Filter, f.Module4Filter, f.Module5Filter};
    if (module < 1 || module > 5)
        return s;
    // Each module has three consecutive images: plain, down, and partly filtered. Module 3 starts
    // at 6, so down is 7 and partly filtered is 8. While isBuildingSM is set, a pressed module 2
    // shows 5, its partly filtered image, in place of 4.
    const int base = (module - 1) * 3;
    s.Down = on[module - 1];
    if (s.Down) {
        s.ImageIndex = module == 2 && isBuildingSM ? 5 : base + 1;
        return s;
    }
    bool partly = IsFilterSectionListContainsMoudle(names, QStringLiteral("m%1").arg(module));
    if (module == 1 && region == QLatin1String("cn"))
        partly = partly || IsFilterSectionListContainsMoudle(names, QStringLiteral("cn-1"));
    s.ImageIndex = partly ? base + 2 : base;
    return s;
}

// ---------------------------------------------------------------- types and countries

QStringList GetAllSubmissionTypes(const TApplicationInfo& app, const TSubmissionInfo* single)
{
    QStringList types;
    if (single) {
        AddSubmissionTypesOf(single, types);
        return types;
    }
    // The walk runs from the last sequence to the first, so the codes of the last one lead the
    // list.
    for (int i = app.GetSubmissionCount() - 1; i >= 0; --i)
        if (const TSubmissionInfo* s = app.GetSubmissionByIndex(i))
            AddSubmissionTypesOf(s, types);
    return types;
}

namespace {

void AddCountry(QStringList& list, const QString& code)
{
    if (code.isEmpty())
        return;
    // Codes differing only in case count as one country, and the spelling met first is kept.
    for (const QString& c : list)
        if (c.compare(code, Qt::CaseInsensitive) == 0)
            return;
    list.append(code);
}

bool IsListedEUVersion(const QString& v)
{
    // This is a text comparison, not a numeric one: "1.4" sorts before "3.0" and passes, while
    // "3.0.1" sorts after it and has to be named. "3.1" is refused.
    return v < QLatin1String("3.0") || v == QLatin1String("3.0") || v == QLatin1String("3.0.1")
        || v == QLatin1String("3.0.2");
}

template <class F>
void ForSequencesOf(const TApplicationInfo& app, const TSubmissionInfo* single, const char* region, F each)
{
    const QLatin1String r(region);
    // A given sequence replaces the walk over the application; if its region differs, nothing is
    // called and the caller's list stays empty.
    if (single) {
        if (single->Region == r)
            each(single);
        return;
    }
    for (int i = 0; i < app.GetSubmissionCount(); ++i)
        if (const TSubmissionInfo* s = app.GetSubmissionByIndex(i); s && s->Region == r)
            each(s);
}

} // namespace

QStringList GetAllEUCountries(const TApplicationInfo& app, const TSubmissionInfo* single)
{
    QStringList list;
    if (!IsListedEUVersion(app.RegionDtdVersion))
        return list;
    ForSequencesOf(app, single, "eu", [&list](const TSubmissionInfo* s) {
        for (const TEnvelopeRecord* e : s->EuEnvelopeList) {
            if (const auto* a = dynamic_cast<const TEu20Envelope*>(e))
                AddCountry(list, a->Country);
            else if (const auto* b = dynamic_cast<const TEU30Envelope*>(e))
                AddCountry(list, b->Country);
        }
    });
    return list;
}

QStringList GetAllGCCountries(const TApplicationInfo& app, const TSubmissionInfo* single)
{
    QStringList list;
    ForSequencesOf(app, single, "gc", [&list](const TSubmissionInfo* s) {
        for (const TEnvelopeRecord* e : s->GCEnvelopeList) {
            if (const auto* a = dynamic_cast<const TGC10Envelope*>(e))
                AddCountry(list, a->Country);
            else if (const auto* b = dynamic_cast<const TGC15Envelope*>(e))
                AddCountry(list, b->Country);
        }
    });
    return list;
}

QStringList GetAllCountries(const TApplicationInfo& app, const TSubmissionInfo* single, TBackboneType kind)
{
    QString region;
    if (kind == btSubmission) {
        if (single)
            region = single->Region;
    } else if (kind == btApplication) {
        // The last sequence that is eu or gc decides the region. With us, eu, us the search skips
        // the final us and settles on eu; in a mix of eu and gc only the countries of the deciding
        // region are collected.
        for (int i = app.GetSubmissionCount() - 1; i >= 0 && region.isEmpty(); --i)
            if (const TSubmissionInfo* s = app.GetSubmissionByIndex(i);
                s && (s->Region == QLatin1String("eu") || s->Region == QLatin1String("gc")))
                region = s->Region;
        // Dropping the single sequence makes the region's collector go through the whole
        // application.
        single = nullptr;
    } else {
        return {};
    }
    if (region == QLatin1String("eu"))
        return GetAllEUCountries(app, single);
    if (region == QLatin1String("gc"))
        return GetAllGCCountries(app, single);
    return {};
}
