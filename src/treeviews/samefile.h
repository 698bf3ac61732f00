#pragma once

// Leaves that point to the same document file: the list builder, the marks on
// the trees and the two background workers.
//
// The builder works on a snapshot of the leaf records made in the UI thread
// (IDs, sequence numbers, document addresses, the cross-reference text), so a
// worker never reads the live model; it returns the hits, and the UI thread
// writes `referSameFile`, `displayText` and the tree marks.

#include "core/model/defineunit.h"

#include <QEvent>
#include <QHash>
#include <QList>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <vector>

class TApplicationInfo;
class TLeafInfo;
class TSubmissionInfo;
class TVirtualStringTree;

// The leaf object of a record: its LeafInfo (ntLeaf) or the leaf linked to its
// study document (ntSTFLeaf); null otherwise or when the document index is
// negative or out of range.
TLeafInfo* SameFileLeafOf(const TItemNodeInfo* record);

// " <" + "str.cross.reference" + ": " + the leaf's path relative to the application + ">".
QString CrossReferenceSuffix(const TLeafInfo* leaf);

// One leaf record as the builder sees it.
struct TSameFileEntry
{
    PItemNodeInfo Record = nullptr; // identity; only the UI thread reads it
    TLeafInfo* Leaf = nullptr;      // identity; only the UI thread reads it
    QString ID;
    QString SequenceNumber;
    QString Address;    // url, or the remote document URL in online mode
    bool HasHref = false;
};

struct TSameFileSnapshot
{
    std::vector<TSameFileEntry> Entries; // every leaf record, sequences in the application's order
    std::vector<TSameFileEntry> Starts;  // the records to match; all Entries when WholeApplication
    bool WholeApplication = false;
};

// Copies the leaf records (UI thread). app: the open application or single
// sequence's application; singleSequence: the open sequence for a single-sequence
// backbone (null for an application); otherBackbone: neither (no records).
// start: null for every leaf, an ntLeaf/ntSTFLeaf record, an ntSubmission
// record (its sequence's leaves), anything else gives no start.
// addressOf: the document address of a leaf (unset: its url).
TSameFileSnapshot TakeSameFileSnapshot(const TApplicationInfo* app, const TSubmissionInfo* singleSequence,
                                       bool otherBackbone, const TItemNodeInfo* start,
                                       const std::function<QString(const TLeafInfo*)>& addressOf = {});

// One record of the result.
struct TSameFileHit
{
    PItemNodeInfo Record = nullptr;
    TLeafInfo* Leaf = nullptr;
    QString Suffix; // empty: made by ApplySameFileHits
};

// The records that share a file with a start record, each once, in the order of
// the pairwise rule (for each start, the candidates in model order), through
// an index by address. Any thread; stop (when given) is polled between records,
// and a stopped build returns what it has.
QList<TSameFileHit> FindSameFileHits(const TSameFileSnapshot& snapshot, const std::atomic_bool* stop = nullptr);

// The index by address of a snapshot's candidates, built once and asked for
// many start records (a worker, or every leaf in turn).
class TSameFileIndex
{
public:
    explicit TSameFileIndex(const std::vector<TSameFileEntry>& entries);
    // The records sharing a file with any of starts, each once, in the pairwise rule's order.
    QList<TSameFileHit> Find(const std::vector<TSameFileEntry>& starts, const std::atomic_bool* stop = nullptr) const;
    // The records sharing a file with one start record.
    QList<TSameFileHit> Find(const TSameFileEntry& start) const;
    int Groups() const { return static_cast<int>(m_groups.size()); }

private:
    struct Slot
    {
        QString Key;
        int Entry;
    };
    const std::vector<TSameFileEntry>& m_entries;
    QHash<QString, int> m_groupOf;
    std::vector<std::vector<Slot>> m_groups;
};

// The pairwise rule itself (quadratic): for tests and comparisons.
QList<TSameFileHit> FindSameFileHitsPairwise(const TSameFileSnapshot& snapshot);

// UI thread: sets referSameFile and displayText of each hit and fills list.
void ApplySameFileHits(const QList<TSameFileHit>& hits, QList<PItemNodeInfo>& list);

// The whole build in the UI thread (the cross-reference commands).
void BuildReferrencedFileList(QList<PItemNodeInfo>& ALeafList, const TItemNodeInfo* aItemNodeInfo,
                              const TApplicationInfo* app, const TSubmissionInfo* singleSequence,
                              bool otherBackbone,
                              const std::function<QString(const TLeafInfo*)>& addressOf = {});

// Marks the tree nodes of the listed leaves: for each record, the first
// matching node after the previous match (wrapping around); region "jp" finds
// module-1 leaves by sequence and href. Only the subtree of below when given.
// Returns the number of nodes marked.
int MarkSameFileNodes(TVirtualStringTree* tree, const QList<PItemNodeInfo>& list, const QString& region,
                      PVirtualNode below = nullptr);

// Folder view: every ntPhysicsFile node is unmarked, then marked when a listed
// leaf's url equals its LongFileName.
void MarkReferencedFiles(TVirtualStringTree* folderTree, const QList<PItemNodeInfo>& list);

// ---------------------------------------------------------------- workers

// Custom events of the main window: 2025 a table-of-contents worker ended, 2026
// the folder-view worker ended. Serial names the worker.
class TSameFileDoneEvent : public QEvent
{
public:
    static constexpr QEvent::Type TocDone = static_cast<QEvent::Type>(2025);
    static constexpr QEvent::Type FolderDone = static_cast<QEvent::Type>(2026);
    TSameFileDoneEvent(QEvent::Type type, int serial) : QEvent(type), Serial(serial) {}
    int Serial;
};

// Builds the list off the UI thread from a snapshot; posts its end event to
// MainHandle as the last thing it does. The UI thread then applies Hits (when
// not stopped) and frees the worker.
class TSameFileWorkerBase : public QThread
{
public:
    TSameFileSnapshot Snapshot;
    QObject* MainHandle = nullptr;
    int Serial = 0;
    std::atomic_bool Stop{false};
    QList<TSameFileHit> Hits; // read by the UI thread after the end event

protected:
    explicit TSameFileWorkerBase(QEvent::Type doneType) : m_doneType(doneType) {}
    void run() override;

private:
    QEvent::Type m_doneType;
};

// The table of contents' or sequence tree's worker.
class TThreadReferencedTheSameFile : public TSameFileWorkerBase
{
public:
    TThreadReferencedTheSameFile() : TSameFileWorkerBase(TSameFileDoneEvent::TocDone) {}
    TVirtualStringTree* vstTree = nullptr;
    QList<PItemNodeInfo>* aGloLeafList = nullptr;
    // UI thread, at the end event: copies into aGloLeafList and marks vstTree.
    void Finish(const QString& region);
};

// The folder view's worker.
class TThreadFVReferencedSameFile : public TSameFileWorkerBase
{
public:
    TThreadFVReferencedSameFile() : TSameFileWorkerBase(TSameFileDoneEvent::FolderDone) {}
    TVirtualStringTree* vstFVTree = nullptr;
    // UI thread, at the end event: marks vstFVTree.
    void Finish();
};
