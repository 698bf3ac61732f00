#pragma once

// The search over a submission tree: the criteria copied from the search
// window, the node filters, the text tests and the walk over the tree, one
// batch of nodes at a time. Headless; the walk runs in the UI thread (the
// worker TSearchThread hands it there batch by batch).

#include "core/model/defineunit.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class TSettings;
class TVirtualStringTree;

// One checked row of the submission-type list.
struct TSearchTypeRow
{
    enum TKind { PlainText, SubmissionTypeEntry, CodeEntry };
    QString Text;           // the row's text
    TKind Kind = PlainText; // SubmissionTypeEntry: a TSubmissionType; CodeEntry: another code entry
    QString Code;           // the entry's code
};

// One checked value node of the study category tree.
struct TSearchCategoryValue
{
    QString Category; // the category's name
    QString Value;
};

struct TSearchCriteria
{
    // ---- table-of-contents search
    QString searchCriteria; // as typed
    bool SearcheRepOrDel = true;
    bool IncludeSections = false; // chkSections
    bool IsTocView = true;
    bool SequenceFilterOn = false; // ckbAll grayed
    QStringList CheckedSequences;
    bool CheckAllMoudles = true;
    QString CheckedModuleCodes; // concatenated codes of the checked boxes ("m1m3", "cn" for m1 in "cn")
    bool TypeFilterOn = false;  // cbCheckAllST grayed
    QList<TSearchTypeRow> CheckedTypes;
    QString Region;    // the window's region (of the application, or of the single sequence)
    QString AppRegion; // the open application's region
    const TSettings* Settings = nullptr;
    // full text: the portal's file names (empty ones are skipped)
    bool isFullTextSearch = false;
    QStringList FullTextNames;

    // ---- study search
    QString StudyCriteria;
    bool NonClinical = true, Clinical = true;
    int checkedAttr = 0, allAttr = 0;
    QList<TSearchCategoryValue> CheckedValues;
    int checkedFT = 0, allFT = 0;
    QStringList CheckedFileTags; // the Value of each checked file-tag row
};

// Lower case of the letters A to Z only.
QString SearchLower(const QString& text);
// A plain, case-sensitive position test.
bool ContainsText(const QString& text, const QString& part);

// The module code of a node: from the node upwards, the first two characters
// of the tag of the first section whose parent is the current-view or a
// sequence node; empty when none or shorter.
QString GetNodeBelongingModule(TVirtualStringTree* tree, PVirtualNode node);
// The sequence of a section, leaf or study leaf (through its linked leaf); null otherwise.
TSubmissionInfo* SearchNodeSequence(TVirtualStringTree* tree, PVirtualNode node);

bool SearchNodeInSubmissions(TVirtualStringTree* tree, PVirtualNode node, const TSearchCriteria& c);
bool SearchNodeInModules(TVirtualStringTree* tree, PVirtualNode node, const TSearchCriteria& c);
bool SearchNodeInSubmissionTypes(TVirtualStringTree* tree, PVirtualNode node, const TSearchCriteria& c);
// The code at the position of rowText in displays matched against value
// ("|" + value or value + "|", ignoring case, or the trimmed code equal).
bool MatchCodeByDisplay(const QString& value, const QString& rowText, const QStringList& codes,
                        const QStringList& displays);
bool SearchNodeInM4AndM5(TVirtualStringTree* tree, PVirtualNode node, const TSearchCriteria& c);
bool SearchNodeInSTFCategories(TVirtualStringTree* tree, PVirtualNode node, const TSearchCriteria& c);
bool SearchNodeInSTFFileTags(TVirtualStringTree* tree, PVirtualNode node, const TSearchCriteria& c);

// The table-of-contents tests of one node (after the filters): true when it is
// listed. Stores the lifecycle code of a leaf it judges.
bool TocNodeMatches(TVirtualStringTree* tree, PVirtualNode node, const TSearchCriteria& c);
// The study tests of one node (filters included).
bool StudyNodeMatches(TVirtualStringTree* tree, PVirtualNode node, const TSearchCriteria& c);

// The walk over every node of a tree in tree order (visible or not); a
// collapsed sequence node is expanded and collapsed again so that its content
// exists. UI thread.
class TSearchWalk
{
public:
    TSearchWalk(TVirtualStringTree* tree, TSearchCriteria criteria, bool study);
    // Visits up to maxNodes nodes, calling onHit for each listed node; stop
    // (when given) is tested before each node and ends the walk. False when
    // the walk has ended.
    bool Step(int maxNodes, const std::function<void(PVirtualNode)>& onHit, const std::atomic_bool* stop = nullptr);
    bool Ended() const { return m_ended; }
    bool Stopped() const { return m_stopped; }
    int Visited() const { return m_visited; }
    const TSearchCriteria& Criteria() const { return m_criteria; }
    TSearchCriteria& Criteria() { return m_criteria; }

private:
    TVirtualStringTree* m_tree;
    TSearchCriteria m_criteria;
    bool m_study;
    bool m_started = false;
    bool m_ended = false;
    bool m_stopped = false;
    int m_visited = 0;
    PVirtualNode m_next = nullptr;
};
