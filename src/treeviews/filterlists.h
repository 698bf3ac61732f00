#pragma once

// The lists the filter pass reads, built without a window: the review-status
// hide list, the subject-matter section names, the section-only node list,
// the section names of shown modules, the module buttons' state, and the
// submission types and countries of the open application.

#include "core/base/objectlist.h"
#include "core/model/configitem.h"
#include "core/model/defineunit.h"

#include <QList>
#include <QString>
#include <QStringList>

class TApplicationInfo;
class TEnvelopeRecord;
class TSubmissionInfo;
class TVirtualStringTree;

// The review toggles' down states and what the review rules compare with.
struct TReviewListInputs
{
    bool NotReview = false, HasNote = false, HasTask = false, MyAll = false, Approved = false;
    QString UserName;             // the logged-in user
    QString NotReviewedWord;      // the service's "not reviewed" status text
    QString ShowClosedIndication; // "0": closed notes and tasks are not indicated
};

// Rebuilds list (keys: sequence number, section tag, leaf ID; each once) for
// tree and marks CanBeFiltered. Empty when every toggle is up.
void FillReviewList(const TReviewListInputs& in, TVirtualStringTree* tree, QStringList& list);
// Sets CanBeFiltered on node and on each ancestor.
void SetParentCanBeFiltered(PVirtualNode node, bool canBeFiltered, TVirtualStringTree* tree);

// Clears list and fills it with the element names below the document
// element's children, in document order. Missing file: empty; a broken file
// is logged and the names read before the fault stay. False on either.
bool LoadSubjectMatterFilterFile(QStringList& list, const QString& fileName);

// Clears the section-only marks of every node of tree.
void ClearSectionOnlyMarks(TVirtualStringTree* tree);
// For a section or sequence node: marks it, its subtree and its ancestors,
// clears sectionNames and list, and lists every unmarked node.
void BuildSectionOnlyList(PVirtualNode node, TVirtualStringTree* tree, QStringList& sectionNames,
                          QList<PVirtualNode>& list);

// Case-sensitive prefix tests over the filtered section names.
bool IsFilterSectionListContainsMoudle(const QStringList& names, const QString& moduleName);
void RemoveFilteredSectionsByPrefix(QStringList& names, const QString& prefix);
// Drops the names of every module whose filter is off.
void RemoveSectionFiltersOfShownModules(const TGlobalFilter& filter, QStringList& names);

// One module button: image of ilFiltersEx, pressed state, and whether the hint says "Show".
struct TModuleButtonState
{
    int ImageIndex = 0;
    bool Down = false;
};
// module 1..5.
TModuleButtonState ModuleButtonState(int module, const TGlobalFilter& filter, const QStringList& sectionNames,
                                     const QString& region, bool isBuildingSM);

// The distinct submission types of the open application (single: the sequence
// of a single-sequence backbone, else null: every sequence, last to first).
QStringList GetAllSubmissionTypes(const TApplicationInfo& app, const TSubmissionInfo* single);
// Country lists, distinct ignoring case (first spelling kept); empty for no list.
QStringList GetAllEUCountries(const TApplicationInfo& app, const TSubmissionInfo* single);
QStringList GetAllGCCountries(const TApplicationInfo& app, const TSubmissionInfo* single);
QStringList GetAllCountries(const TApplicationInfo& app, const TSubmissionInfo* single, TBackboneType kind);
