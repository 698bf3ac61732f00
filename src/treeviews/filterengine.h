#pragma once

// The filter engine of the submission trees: which nodes of a tree stay
// visible under the global filter, the section and review lists and the
// review toggles. It never removes nodes, it only switches their visibility.
//
// Tree kinds: 0 the table of contents, 1 the sequence view, 2 an activity
// tree. The owner (the main window, a test, the benchmark) sets Inputs before
// a pass; the passes need no window.
//
// Filter-list look-ups ignore case (hashed over case-folded texts, built once
// per pass); the other comparisons are exact. No events are processed inside
// a pass. UI thread only.

#include "core/model/configitem.h"
#include "core/model/defineunit.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class TApplicationInfo;
class TEnvelopeRecord;
class TLeafInfo;
class TSubmissionInfo;
class TUS33Admin;
class TVirtualStringTree;

// The review toggle buttons of the tree tool bars (down = true).
struct TReviewToggles
{
    bool HasNote = false;      // tbtnHasNote
    bool HasTask = false;      // tbtnHasTask
    bool FNotReviewed = false; // tbtnFNotReviewed
    bool ApprovedView = false; // tbtnApprovedView
    bool MyAll = false;        // tbtnMyAll
    bool Any() const { return HasNote || HasTask || FNotReviewed || ApprovedView || MyAll; }
};

// What a pass reads. The lists are the owner's; null lists count as empty.
struct TFilterInputs
{
    const TGlobalFilter* Filter = nullptr;
    const QStringList* FilteredSectionsNameList = nullptr;
    const QStringList* FilteredReviewNameList = nullptr;
    const QList<PVirtualNode>* aOnlySectionList = nullptr;
    bool TocSectionOnly = false, SeqSectionOnly = false;
    bool isBuildingSM = false;
    TTOCViewType TOCViewType = vtCurrentView;
    TTOCViewType AVViewType = vtCurrentView;
    bool ShowEmptySections = true;
    TReviewToggles Toggles;
    // The review service's "not reviewed" status text.
    QString NotReviewedWord = QStringLiteral("review_status_not_reviewed");
    // The review keep rule of the post-pass needs the service in use and a user.
    bool ReviewServiceInUse = false;
    QString LoggedInUser; // empty: nobody logged in
    const TApplicationInfo* App = nullptr;
    TBackboneType Backbone = btApplication;
};

// A set of texts compared without regard to case.
class TFoldedSet
{
public:
    TFoldedSet() = default;
    explicit TFoldedSet(const QStringList* list) { Assign(list); }
    void Assign(const QStringList* list);
    bool Contains(const QString& text) const
    {
        return !m_set.isEmpty() && m_set.contains(IsFolded(text) ? text : text.toCaseFolded());
    }
    // True when folding leaves the text as it is: ASCII without capitals.
    static bool IsFolded(const QString& text);
    bool IsEmpty() const { return m_set.isEmpty(); }

private:
    QSet<QString> m_set;
};

// ---- submission-type matchers: true when some type found is in the list ----
// ch: any entry of the SubmissionType list of each TCHEnvelope.
bool MatchCHSubmissionTypes(const QList<TEnvelopeRecord*>& envelopes, const QStringList& types);
// cn: RegulatoryActivityType of each TCNEnvelope.
bool MatchCNSubmissionTypes(const QList<TEnvelopeRecord*>& envelopes, const QStringList& types);
// eu: SubmissionType of a TEu20Envelope, SubType of the Submission of a TEU30Envelope.
bool MatchEUSubmissionTypes(const QList<TEnvelopeRecord*>& envelopes, const QStringList& types);
// gc: SubmissionType of TGC10Envelope and TGC15Envelope.
bool MatchGCSubmissionTypes(const QList<TEnvelopeRecord*>& envelopes, const QStringList& types);
// jo: SubmissionType of TJO10Envelope.
bool MatchJOSubmissionTypes(const QList<TEnvelopeRecord*>& envelopes, const QStringList& types);
// za: only the first envelope; TZA10Envelope by its submission, TZA21Envelope by any of its submissions.
bool MatchZASubmissionTypes(const QList<TEnvelopeRecord*>& envelopes, const QStringList& types);
// us 3.3: each SubmissionType of the SubmissionInfo of each TUS33Application of the set.
bool MatchUS33SubmissionTypes(const TUS33Admin* admin, const QStringList& types);

// The same under the names the filter command's matchers carry.
inline bool IsCHSubmissionTypeInFilter(const QList<TEnvelopeRecord*>& e, const QStringList& t) { return MatchCHSubmissionTypes(e, t); }
inline bool IsEUSubmissionTypeInFilter(const QList<TEnvelopeRecord*>& e, const QStringList& t) { return MatchEUSubmissionTypes(e, t); }
inline bool IsGCSubmissionTypeInFilter(const QList<TEnvelopeRecord*>& e, const QStringList& t) { return MatchGCSubmissionTypes(e, t); }

// Adds the distinct submission-type codes of a sequence as its region's type rule reads them.
void AddSubmissionTypesOf(const TSubmissionInfo* s, QStringList& types);
// True when some whole comma-separated name of names (trimmed) equals name, case-sensitive.
bool HasWholeUserName(const QString& names, const QString& name);
// The comma-separated country names of a filter text, trimmed, case-folded, without empties.
QSet<QString> SplitCountryNames(const QString& text);

// Some child of node is a section whose tag is not in the (case-folded) set.
bool HasUnfilteredSectionChild(PVirtualNode node, TVirtualStringTree* tree, const TFoldedSet& filteredSections);

class TFilterEngine
{
public:
    TFilterInputs Inputs;
    // The nodes hidden by the last full pass per tree kind (GlobleFilterdList,
    // GlobleFilterdListSV, GlobleFilterdListAV); a null entry keeps no list.
    QList<PVirtualNode>* HiddenLists[3] = {nullptr, nullptr, nullptr};
    // Shows the filter state on the filter buttons (unset: nothing).
    std::function<void(bool filtered)> SetFilterSettingsBtnStatus;
    // Status text and wait cursor around the subtree pass's expansion (unset: nothing).
    std::function<void(const QString&)> ShowStatusText;
    // True while a pass runs; handlers that would re-enter check it.
    bool Running() const { return m_running; }

    // The full pass over a whole tree. isNeedFullExpand has no effect.
    void DoAllFilters(TVirtualStringTree* tree, int treeType, bool isNeedFullExpand = false);
    // The subtree pass for a just expanded node and its descendants.
    void DoAllFilters(TVirtualStringTree* tree, PVirtualNode exNode, int treeType);
    // The post-pass: hides containers left without visible content.
    void FilterTreeNodes(TVirtualStringTree* tree, PVirtualNode node, bool showEmptySections);

    bool IsInSubmissionDateRange(const QString& submissionDate) const;
    // The date, type and sequence rules of a sequence (the submission-node verdict before review rule A).
    bool SequenceShown(const TSubmissionInfo* s);
    bool SequenceListed(const TSubmissionInfo* s);
    // The region's submission-type rule alone.
    bool SubmissionTypeShown(const TSubmissionInfo* s) const;

private:
    struct TVerdict
    {
        bool show = true;
        bool filterable = false;
    };
    void Prepare();
    bool JudgeSequence(const TSubmissionInfo* s) const;
    bool HasReviewData(const TItemNodeInfo* r) const;
    bool ReviewHit(const TItemNodeInfo* r) const;
    QString SequenceText(const TSubmissionInfo* s) const;
    bool CountryHidden(const QString& country) const;
    bool ModuleShown(const QString& tag, bool& decided) const;
    void JudgeSubmission(TItemNodeInfo* r, TVerdict& v);
    void JudgeSection(TVirtualStringTree* tree, PVirtualNode node, TItemNodeInfo* r, int treeType, TVerdict& v);
    void JudgeLeaf(TVirtualStringTree* tree, PVirtualNode node, TItemNodeInfo* r, int treeType, TVerdict& v);
    bool CurrentViewHides(TVirtualStringTree* tree, PVirtualNode node, TLeafInfo* leaf) const;
    void JudgeMetaData(const TItemNodeInfo* r, TVerdict& v) const;
    bool HiddenByKey(const TItemNodeInfo* r, const TVerdict& v) const;
    bool ReviewKeep(TVirtualStringTree* tree, PVirtualNode node, TItemNodeInfo* r, bool flag);
    void EmptyResultFallback(TVirtualStringTree* tree, int treeType);
    bool FilterNodes(TVirtualStringTree* tree, PVirtualNode node, bool flag); // true: ends hidden
    const TGlobalFilter& F() const;

    TFoldedSet m_types, m_sequences, m_sections, m_review;
    QSet<QString> m_countries;
    QHash<const TSubmissionInfo*, bool> m_sequenceShown, m_sequenceListed;
    bool m_running = false;
};
