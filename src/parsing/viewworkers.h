#pragma once

// Work of the current-view build that runs beside the calling thread: the
// sequences' files read ahead of the merge, the merged text compressed and
// the cache files written. The calling thread keeps processing window events
// while it waits (the `events` callbacks); every task is waited for before
// the objects it uses go away.

#include "core/xml/xmldom.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct _xmlDoc;
struct _xmlNode;
class TDmParse;
class TLeafDrafts;

// One piece of work on its own thread. The work must not touch what the
// calling thread changes meanwhile.
class TBackgroundTask
{
public:
    TBackgroundTask() = default;
    ~TBackgroundTask();
    TBackgroundTask(const TBackgroundTask&) = delete;
    TBackgroundTask& operator=(const TBackgroundTask&) = delete;

    // Runs the work on a new thread; a task still running is waited for first
    // (without events). Runs it here when no thread can be started.
    void Start(std::function<void()> work);
    // Returns once the work is done, calling `events` (when set) while it runs.
    void Wait(const std::function<void()>& events);

private:
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_running = false;
};

// Loads a file that must be a whole, well-formed document: the DOM's
// recovering parser would turn a cut-off file into a partial tree, so a
// document that met any error is dropped. The document is named `fileName`.
bool LoadWholeDocument(TXmlDocument& doc, const QString& path, const QString& fileName);

// Every leaf under `node` carries its container file: reading the leaves into
// the model then changes nothing in the tree.
bool EveryLeafStamped(const _xmlNode* node);
// The same, the subtrees two levels below `node` walked on up to `helpers`
// threads besides the caller's.
bool EveryLeafStampedOnThreads(const _xmlNode* node, int helpers);

// The restructured files of the cache read on a thread of their own while the
// sequences are read, for the view build that follows. They are handed out
// for the same paths only, and only while both files are the ones that were
// there when reading began.
class TCachedFilesPreload
{
public:
    TCachedFilesPreload();
    ~TCachedFilesPreload();
    TCachedFilesPreload(const TCachedFilesPreload&) = delete;
    TCachedFilesPreload& operator=(const TCachedFilesPreload&) = delete;

    // Starts reading when the backbone file is there; false when it is not.
    // With `parser` the leaves of each document are read ahead as soon as it
    // is read (stamped leaves only, see TLeafDrafts; the backbone's from its
    // second module on), for the view build to take with the documents.
    bool Start(const QString& indexPath, const QString& regionalPath, const TDmParse* parser = nullptr,
               const QString& ectdNum = QString());
    // Waits for the reading (calling `events` meanwhile) and hands out what
    // was read: `index` whole; `regional` whole, or `regionalLoaded` false;
    // `indexStamped` (when given): EveryLeafStamped of `index` as read.
    // False, with nothing handed out, for other paths or changed files.
    bool Take(const QString& indexPath, const QString& regionalPath, std::unique_ptr<TXmlDocument>& index,
              std::unique_ptr<TXmlDocument>& regional, bool& regionalLoaded, const std::function<void()>& events,
              bool* indexStamped = nullptr);

    // Waits for the reading (calling `events` meanwhile) and frees what was read.
    void Drop(const std::function<void()>& events);
    // After a Take that handed the documents out: the leaves read ahead in
    // the backbone or the regional document (null when none are). They must
    // be waited for before that document changes or goes.
    std::unique_ptr<TLeafDrafts> TakeDrafts(bool regional);

private:
    struct TStamp
    {
        bool Exists = false;
        quint64 Device = 0;
        quint64 Inode = 0;
        qint64 Size = 0;
        qint64 ModifiedNs = 0;
        bool operator==(const TStamp& o) const
        {
            return Exists == o.Exists && Device == o.Device && Inode == o.Inode && Size == o.Size
                && ModifiedNs == o.ModifiedNs;
        }
    };
    static TStamp StampOf(const QString& path);

    QString m_indexPath;
    QString m_regionalPath;
    TStamp m_indexStamp;
    TStamp m_regionalStamp;
    std::unique_ptr<TXmlDocument> m_index;
    std::unique_ptr<TXmlDocument> m_regional;
    bool m_indexLoaded = false;
    bool m_indexStamped = false;
    bool m_regionalLoaded = false;
    bool m_started = false;
    const TDmParse* m_parser = nullptr;
    QString m_ectdNum;
    // The backbone's and the regional document's: ended before those go.
    std::unique_ptr<TLeafDrafts> m_drafts[2];
    std::unique_ptr<TLeafDrafts> m_handedDrafts[2];
    TBackgroundTask m_task;
    void StartDrafts(bool regional);
    void EndDrafts(const std::function<void()>& events);
};

// Reads a list of XML files on a few threads, in list order and a bounded
// number ahead of the consumer, which takes them in list order. A file is
// loaded with TXmlDocument::LoadFromFile when it exists, its comments removed
// when asked, and its leaves stamped with their container file (as the merge
// would) when asked.
class TDocumentPrefetch
{
public:
    struct TRequest
    {
        QString Path;
        bool RemoveComments = true;
        bool Stamp = false;
        bool StampJp = false; // stamping rule of the jp region
    };
    struct TResult
    {
        std::unique_ptr<TXmlDocument> Doc; // always set
        bool Exists = false;               // the path names a file
        bool Loaded = false;               // and it parsed
    };

    TDocumentPrefetch(std::vector<TRequest> requests, int threads, int ahead);
    ~TDocumentPrefetch();
    TDocumentPrefetch(const TDocumentPrefetch&) = delete;
    TDocumentPrefetch& operator=(const TDocumentPrefetch&) = delete;

    int Count() const { return int(m_requests.size()); }
    // The next request's result (in list order); waits for it, calling
    // `events` while it waits.
    TResult TakeNext(const std::function<void()>& events);
    // A document done with, freed on a worker (here when there is none).
    void Dispose(std::unique_ptr<TXmlDocument> doc);

    // Threads worth using on this machine for `files` files (0: load on the
    // calling thread).
    static int ThreadsFor(int files);
    // One request loaded on the calling thread, as a worker loads it.
    static TResult Load(const TRequest& request);

private:
    void Work();

    std::vector<TRequest> m_requests;
    std::vector<TResult> m_results;
    std::vector<char> m_ready;
    std::vector<std::unique_ptr<TXmlDocument>> m_dispose;
    int m_ahead = 1;
    int m_next = 0;     // next request a worker claims
    int m_taken = 0;    // requests taken by the consumer
    bool m_stop = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::thread> m_threads;
};

// The text of a document's root element (as TXmlNode::Xml) and, from the same
// serialisation, the whole document (as TXmlDocument::SaveToFile without
// indenting). Empty when the document has no root element.
struct TDocumentText
{
    QByteArray Root;
    QByteArray File;
};
// With `threads` above 1 the root's subtrees are written on that many threads:
// nothing else may read the document meanwhile.
TDocumentText SerialiseDocument(const TXmlDocument& doc, bool withFile, int threads = 1);
// Threads worth using to write a large document here.
int SerialiseThreads();
// What TXmlDocument::SaveToFile writes in front of the root element (the
// declaration and every top-level node before the root, each on its own
// line) when the root is the document's last node; false when the file has
// to be written whole. The file is then the prolog, the root's text and a
// line end.
bool SerialiseProlog(const TXmlDocument& doc, QByteArray& prolog);

// The bytes written to `path` through a temporary file and renamed into place.
bool WriteFileBytes(const QString& path, const QByteArray& bytes);

