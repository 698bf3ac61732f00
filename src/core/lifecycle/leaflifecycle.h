#pragma once

// Leaf lifecycle: which leaf a leaf modifies, which later leaves modify it,
// all versions of a document, and the leaf's lifecycle status code with its
// text. Also the leaf behind a tree-node record and the record of the open
// application that shows a given document.
//
// The functions read the open application through CommonContext()
// (ApplicationInfo with its sequences and Region, BackboneInfoManager's
// BackboneType, SubmissionInfo, IsHandShakeProtocol, GetCommonStr) and the
// parser's answers through LifecycleHooks(). A missing BackboneInfoManager
// reads as a whole application (btApplication).
//
// Paths: "\" and "/" are taken alike wherever a path or reference is matched
// ("\m1\" is "/m1/", and so on); texts are never changed in the model.
//
// Sequence order: newest first by sequence number; numbers made only of
// digits compare by value ("10" is newer than "9"), other texts without
// regard to case. The first call that needs the order sorts the application's
// sequence list with SortSubmissions(stSequence), and so does the first call
// after someone else re-sorted it (say by date); the order stays in force.
//
// Index. The functions answer from an index of the open application's leaf
// records (the ntLeaf records of every sequence's ItemNodeInfoList), built at
// the first call and kept while the application object, its region, its list
// of sequences, the queried leaf's own record count and the EAEU leaf list stay
// the same. The loader calls ResetLifecycleIndex() whenever it clears or
// reloads the application or adds records to a listed sequence, and whoever
// changes a listed leaf's ID, operation, modified_file, url or containerFile
// (or the IsSequenceNum hook) calls it too. Leaf pointers held by the index
// are checked against the live records before use, so a stale index is
// rebuilt rather than followed.
//
// Walks over modified-file chains keep a visited set, so cyclic or dangling
// references in a broken submission end.
//
// UI thread only (the index is not guarded); TLifecycleIndexAhead fills an
// index on a worker of its own.

#include "core/base/seams.h"
#include "core/model/applicationinfo.h"
#include "core/model/defineunit.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// ---------------------------------------------------------------- status codes

inline constexpr quint8 lcsDeleted = 6;          // a later leaf deletes it
inline constexpr quint8 lcsAppended = 8;         // not an append; a later append changes it
inline constexpr quint8 lcsAppendAppended = 9;   // an append; a later append changes it
inline constexpr quint8 lcsAppendLeaf = 10;      // an append that nothing later modifies
inline constexpr quint8 lcsReplaced = 16;        // a later leaf replaces it
inline constexpr quint8 lcsReplaceLeaf = 17;     // a replace that nothing later modifies
inline constexpr quint8 lcsDeleteLeaf = 18;      // a delete that nothing later modifies
inline constexpr quint8 lcsCurrent = 21;         // nothing later changes it
inline constexpr quint8 lcsNotComputed = 254;    // stored value only; never returned

// ---------------------------------------------------------------- hooks

// What the functions need of the parser. Unset members read as stated.
struct TLifecycleHooks
{
    // The parser's EAEU leaf list (region "eaeu"); null reads as empty.
    const QList<TLeafInfo*>* EAEUAllLeafList = nullptr;
    // TDmParse.IsSequenceNum; unset: exactly four ASCII digits.
    std::function<bool(const QString& text)> IsSequenceNum;
    // The leaf's document address (GetLeafDocumentURL); unset: the leaf's url,
    // which is the desktop answer.
    std::function<QString(const TLeafInfo* leaf)> GetLeafDocumentURL;
    // The local relative path of a document address (GetRelativePathFromURL);
    // unset: the online relative-path match is not tried.
    std::function<QString(const QString& url)> GetRelativePathFromURL;

    TSeamList Seams() const
    {
        return {SeamOf(QStringLiteral("LifecycleHooks.EAEUAllLeafList"), EAEUAllLeafList),
                SeamOf(QStringLiteral("LifecycleHooks.IsSequenceNum"), IsSequenceNum),
                SeamOf(QStringLiteral("LifecycleHooks.GetLeafDocumentURL"), GetLeafDocumentURL),
                SeamOf(QStringLiteral("LifecycleHooks.GetRelativePathFromURL"), GetRelativePathFromURL)};
    }
};
TLifecycleHooks& LifecycleHooks();

// Drops the index (and its memos); the next call rebuilds it.
void ResetLifecycleIndex();

// Builds the index of the open application ahead of its first use: the
// application's list is read (and sorted) here, the sequences' records and
// leaves on a worker while the caller goes on. Until Wait() returns, the
// object is destroyed or a function of this file is called (each of which
// joins the worker), nothing may change the sequences' record lists or the
// leaves' texts. Nothing is started without an application or while an
// index is held.
class TLifecycleIndexAhead
{
public:
    TLifecycleIndexAhead();
    ~TLifecycleIndexAhead();
    TLifecycleIndexAhead(const TLifecycleIndexAhead&) = delete;
    TLifecycleIndexAhead& operator=(const TLifecycleIndexAhead&) = delete;
    // Joins the worker, calling whileWaiting every few milliseconds until it is done.
    void Wait(const std::function<void()>& whileWaiting);
};

// ---------------------------------------------------------------- predecessor and successors

// The leaf that L's modified_file refers to, or null. Region "eaeu": the first
// EAEU leaf whose DocId equals L's (non-empty) DrugAttributeEnumText.
TLeafInfo* GetModifiedLeaf(TLeafInfo* L);
// The predecessor when it is not an append; when it is, the earliest leaf of
// the unbroken chain of appends behind it; null without predecessor.
TLeafInfo* GetFirstAppendBase(TLeafInfo* L);
// Every leaf that modifies L: the newer sequences' modifiers from the nearest
// to the newest; when none, those of L's own and older sequences; when none,
// references inside L's own sequence that name no sequence folder.
// nullopt when L's sequence is not in the application.
std::optional<QList<TLeafInfo*>> GetModifyingLeafList(TLeafInfo* L);
// The newest leaf that modifies L, or null.
TLeafInfo* GetLatestModifyingLeaf(TLeafInfo* L);
// The later leaf whose modified_file points to L (the name the trees and the
// study views use): GetLatestModifyingLeaf.
inline TLeafInfo* GetPrecedingLeafVersion(TLeafInfo* L) { return GetLatestModifyingLeaf(L); }

// ---------------------------------------------------------------- status

// The code from L's operation and its chain of newest modifying leaves.
quint8 GetSuccessorChainStatus(TLeafInfo* L);
// L's lifecycle status code: 21 for null; never 254. A stored Status other
// than 254 is the fallback when the modifiers decide nothing.
quint8 GetLeafLifecycleStatus(TLeafInfo* L);
// The display text of a code through the common language texts; empty for
// 18 and every code not in the table.
QString GetLifecycleStatusStr(quint8 status);
// The code read as a signed 8-bit number (254 gives -2).
int LifecycleStatusToInt(quint8 status);

// ---------------------------------------------------------------- versions

// All versions of L's document, sorted by sequence number ascending (the
// caller owns the list, not the leaves). For a backbone other than a whole
// application: L alone. Empty for null or a leaf without sequence.
QList<TLeafInfo*> GetLifecycleLeafList(TLeafInfo* L);
// The order of lifecycle leaf lists: the leaves' sequence numbers, digits by
// value, other texts without regard to case (null sequences first).
int CompareLeavesBySequence(const TLeafInfo* a, const TLeafInfo* b);
// Appends L unless it is null, has no sequence, or the list holds a leaf with
// the same ID and sequence number (both exact).
void AddLifecycleLeafUnique(TLeafInfo* L, QList<TLeafInfo*>& list);

// The circles of modified-file references among the sequences' leaves (a
// leaf that refers to itself is a circle of one): each circle once, its
// leaves in reference order from the first one met in sequence order.
QList<QList<TLeafInfo*>> FindLifecycleCircles(const TApplicationInfo& app);

// ---------------------------------------------------------------- predicates

// url is not empty and holds the folder "m1" ("/m1/" or "\m1\", case-sensitive).
bool IsM1Leaf(const TLeafInfo* L);
// C's modified_file is not blank and either holds L's sequence number followed
// by "/" (case-sensitive) or names no sequence number at all (no position
// where a digit starts a text of up to four characters that IsSequenceNum accepts).
bool IsSameLeafTarget(const TLeafInfo* L, const TLeafInfo* C);
// The path, "\" read as "/", holds the sequence number followed by "/",
// without regard to case.
bool RefersToSequenceFolder(const QString& path, const QString& sequenceNumber);

// ---------------------------------------------------------------- node records

// The leaf behind a record: LeafInfo of ntLeaf; for ntSTFLeaf the LinkLeafInfo
// of the STFDocContentList entry at STFDocContentIndex (null for -1 or an
// index outside the list); null for null and every other node type.
TLeafInfo* GetNodeDataLeaf(const TItemNodeInfo* record);
// The first record of the open application (every sequence in list order for
// btApplication, the parser's SubmissionInfo for btSubmission, nothing
// otherwise) whose document matches the path or address; null when none.
// Matching ignores case, blanks at both ends and, outside the online mode,
// the kind of slash.
PItemNodeInfo FindItemNodeInfoByPath(const QString& path);
