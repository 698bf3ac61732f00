#pragma once

// Regulatory activities: which sequences of the open application belong to
// the activity of a chosen sequence, the caption of its group, and the rows of
// the activities list. Pure logic over the model; UI thread only.

#include "core/model/applicationinfo.h"
#include "core/model/defineunit.h"

#include <QString>
#include <QStringList>

#include <memory>

class TDmParseTexts;

// Sequence numbers by integer value (a number that is not an integer counts as 0).
int CompareSequenceNumbers(const QString& a, const QString& b);

// The members of one activity as an application record. It refers to the
// open application's sequences without owning them: every entry is released
// before the record is destroyed, so freeing it frees no sequence.
class TActivityRecord
{
public:
    TActivityRecord();
    ~TActivityRecord();
    TActivityRecord(const TActivityRecord&) = delete;
    TActivityRecord& operator=(const TActivityRecord&) = delete;

    // AddToSubmissionList: true when the sequence was not yet a member.
    bool Add(TSubmissionInfo* s);
    bool Contains(const QString& sequenceNumber) const;
    int Count() const { return m_app->GetSubmissionCount(); }
    TSubmissionInfo* Member(int i) const { return m_app->GetSubmissionByIndex(i); }
    QStringList SequenceNumbers() const;
    // The record the activity tree's root refers to (AppInfo).
    TApplicationInfo* App() const { return m_app.get(); }

private:
    std::unique_ptr<TApplicationInfo> m_app;
};

// The kind of closure: by the sequence's region and the application.
enum TActivityRule { arGeneric, arEU, arCH, arUS33, arUSMixed };
TActivityRule ActivityRuleOf(const TApplicationInfo& app, const TSubmissionInfo* selected);

// The activity view's collectors. Each adds to the record every sequence of
// the application the rule finds for X, depth first in the application's
// order, through a work list (no call level per member).
void CollectReferencedSequences(const TApplicationInfo& app, TActivityRecord& act, TSubmissionInfo* X);
void CollectReferringSequences(const TApplicationInfo& app, TActivityRecord& act, TSubmissionInfo* X);
void CollectEUReferencedSequences(const TApplicationInfo& app, TActivityRecord& act, TSubmissionInfo* X);
void CollectEUReferringSequences(const TApplicationInfo& app, TActivityRecord& act, TSubmissionInfo* X);
void CollectCHReferencedSequences(const TApplicationInfo& app, TActivityRecord& act, TSubmissionInfo* X);
void CollectCHReferringSequences(const TApplicationInfo& app, TActivityRecord& act, TSubmissionInfo* X);
void CollectUSMixedActivitySequences(const TApplicationInfo& app, TActivityRecord& act, TSubmissionInfo* X);
void CollectUS33ActivitySequences(const TApplicationInfo& app, TActivityRecord& act, TSubmissionInfo* X);

// Every sequence one of S's EU envelopes names as related.
void AddEURelatedSubmissions(const TApplicationInfo& app, TActivityRecord& act, const TSubmissionInfo* S);

// The members of the activity of selected: first members, the closure passes,
// then selected itself. Also sets the record's Region, AUECTDNumber and
// AUSubmissionNumber.
void CollectActivityMembers(const TApplicationInfo& app, const TDmParseTexts& texts, TActivityRecord& act,
                            TSubmissionInfo* selected);

// The member with the smallest sequence number (null when none).
TSubmissionInfo* FirstActivitySequence(const TActivityRecord& act);

// Caption and hint of an activity's group.
struct TActivityCaption
{
    QString Caption;
    QString Hint;
};
TActivityCaption GetActivityCaption(const TActivityRecord& act, const TSubmissionInfo* selected,
                                    const TApplicationInfo& app, const TDmParseTexts& texts);

// ---- the activities list ----
void AddReguRelatedReferrers(const TApplicationInfo& app, TActivityRecord& act, const TSubmissionInfo* X);
void AddReguEUReferrers(const TApplicationInfo& app, TActivityRecord& act, const TSubmissionInfo* X);
void AddReguCHReferrers(const TApplicationInfo& app, TActivityRecord& act, const TSubmissionInfo* X);
void AddReguUS33Members(const TApplicationInfo& app, TActivityRecord& act, const TSubmissionInfo* X);
// One row for the activity of S, offered to the list (freed when refused).
void AddReguActivityItem(const TApplicationInfo& app, const TDmParseTexts& texts,
                         TObjectList<TReguActListItem>& list, TSubmissionInfo* S);
// Every sequence, from the last of the application's list to the first.
void BuildReguActivityList(const TApplicationInfo& app, const TDmParseTexts& texts,
                           TObjectList<TReguActListItem>& list);
// The title cell of a row: its title, or its sequence numbers joined by ", " when empty.
QString ReguActivityDisplayTitle(const TReguActListItem& item);
