#pragma once

// Leaves read ahead on worker threads: what the leaf reader takes from a leaf
// element alone, without the model and without looking on disk for the
// document, for the reader to finish on its own thread (ReadLeafInfo).

#include "core/common/commontext.h"
#include "core/model/applicationinfo.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <libxml/tree.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class TDmParse;

// a == b, without reading the texts when they share one buffer (texts taken
// from one pool mostly do).
inline bool EqualTexts(const QString& a, const QString& b)
{
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

struct TLeafDraft
{
    std::unique_ptr<TLeafInfo> Leaf;
    QString Container;    // the container file the leaf was read with
    QString CountryEu;    // the section-specific country when the region is "eu"
    QString CountryOther; // and when it is any other region
    QString EctdNum;      // the number the relative path was read with
    // With a reference (an xlink:href that is not blank) the leaf's url, OriginalURL
    // and relativePath are the document's path as joined, as when it is found.
    bool HasReference = false;
    const QSet<QString>* FoundIn = nullptr; // the set of existing documents that holds the path
    bool OnDisk = false;                    // else the worker found the path on disk
    std::optional<TFileNameKey> NameKey;    // the file-name order's key of the path, when asked for
    bool ContainerOwn = false;              // Container is the element's own container_file attribute
    bool Stf = false;                       // IsSTFLeafInfo of the leaf as read
};

class TLeafDrafts
{
public:
    TLeafDrafts();
    ~TLeafDrafts();
    TLeafDrafts(const TLeafDrafts&) = delete;
    TLeafDrafts& operator=(const TLeafDrafts&) = delete;

    // The "leaf" elements under root (root included), depth first in document order.
    static std::vector<const xmlNode*> LeavesUnder(const xmlNode* root);

    // Reads the leaves on `threads` threads (here when none) and returns when
    // all are read. The documents must not change meanwhile; the parser's
    // element reader is the only part of it used.
    // Paths are looked up in `existing` (when given), which must not change meanwhile.
    void Read(const TDmParse& parser, std::vector<const xmlNode*> leaves, int threads, const QString& ectdNum,
              const std::function<void()>& events = nullptr, const QSet<QString>* existing = nullptr);
    // The same, started on threads of their own; Wait (or the destructor) ends it.
    // With `stampedOnly` a leaf without its container file attribute is left
    // to the reader (nothing of its document is looked at); without
    // `lookOnDisk` the document is not looked for (the reader looks for it).
    void Start(const TDmParse& parser, std::vector<const xmlNode*> leaves, int threads, const QString& ectdNum,
               const QSet<QString>* existing = nullptr, bool stampedOnly = false, bool lookOnDisk = true);
    // Looks the documents of the drafts that have a reference and were not found
    // up in `existing`, on threads of their own (ThreadsFor the leaves, at most
    // `maxThreads`) once the reading is done; Wait ends it. Those found there are
    // handed out as found in it; none are when no thread is started. `existing`
    // must not change until Wait returns.
    void LookUp(const QSet<QString>* existing, int maxThreads);
    // The leaves not yet begun are left unread (or not looked up); Wait still ends the work.
    void Cancel();
    // Returns once Start's reading is done, calling `events` every few
    // milliseconds while it runs. Take is only called after it.
    void Wait(const std::function<void()>& events);

    // Hands out the draft of that element when it was read with the same
    // container file and number, in place: the caller moves out what it keeps.
    // Null otherwise (the caller reads it itself). Each draft is handed out once.
    TLeafDraft* Take(const xmlNode* element, const QString& container, const QString& ectdNum);
    bool IsEmpty() const { return m_readCount == 0; }
    // On: the drafts read from now on carry the file-name order's key of their path.
    void SetNameKeys(bool on) { m_nameKeys = on; }
    // On: the caller keeps the elements' container_file attributes as the workers read
    // them until their drafts are taken, so OwnContainer may stand for the attribute.
    void SetContainersHold(bool on) { m_containersHold = on; }
    // The container_file attribute the element's draft was read with, when the
    // containers hold and the element had its own; null otherwise.
    const QString* OwnContainer(const xmlNode* element) const;

    // Threads worth starting for `leaves` leaves, besides the caller's: one
    // per so many leaves (SetLeavesPerThread; 0 restores the default).
    static int ThreadsFor(size_t leaves);
    static void SetLeavesPerThread(size_t leaves);

private:
    // m_read's states of a leaf.
    enum : char { kUnread = 0, kRead = 1, kTaken = 2 };
    static constexpr size_t kNone = size_t(-1);
    // `isFile`: the container files this thread has found to be files or not.
    void ReadRange(const TDmParse& parser, size_t begin, size_t end, const QString& ectdNum,
                   QHash<QString, bool>& isFile);
    void LookUpRange(size_t begin, size_t end);
    void Index() const;
    // The position of the element's draft not yet handed out, or kNone: the
    // leaves are mostly asked for in the order they were read.
    size_t Find(const xmlNode* element) const;

    std::vector<const xmlNode*> m_leaves;
    const QSet<QString>* m_existing = nullptr;
    bool m_stampedOnly = false;
    bool m_lookOnDisk = true;
    bool m_nameKeys = false;
    bool m_containersHold = false;
    std::vector<TLeafDraft> m_drafts;
    std::vector<char> m_read;
    size_t m_readCount = 0;
    // Built at the first leaf asked for out of order.
    mutable QHash<const xmlNode*, size_t> m_index;
    mutable bool m_indexed = false;
    mutable size_t m_cursor = 0; // where the next leaf asked for is looked for first
    std::vector<std::thread> m_threads;
    std::atomic<size_t> m_next{0};
    const QSet<QString>* m_lookUpIn = nullptr;
    std::atomic<size_t> m_nextLookUp{0};
    std::mutex m_mutex;
    std::condition_variable m_done;
    int m_running = 0; // threads reading or looking up
    int m_reading = 0; // of them, reading
};
