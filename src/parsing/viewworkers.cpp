/*
 * Moves the loading, checking and serialising of XML trees off the calling thread. Caller and
 * threads meet at a mutex and a condition variable, and a waiting caller wakes at short intervals
 * to run its events callback with the mutex released. The cached-file reader builds on the
 * background task: Start records file stamps and launches the load, the load starts the leaf
 * drafts, and Take or Drop waits for it before using the results. The prefetcher instead lets
 * workers claim numbered requests inside a window that moves on with each TakeNext.
 */
#include "parsing/viewworkers.h"

#include "parsing/leafdrafts.h"

#include "core/base/parallel.h"
#include "core/base/savefile.h"

#include "parsing/removexmlcomments.h"
#include "parsing/xmlmerge.h"

#include <QFile>
#include <QFileInfo>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <vector>
#include <system_error>

namespace {

// Upper bound of one sleep in a wait that has events to run; a notification ends the sleep sooner.
constexpr auto kEventsInterval = std::chrono::milliseconds(15);

// libxml2 writes documents with an XHTML doctype by rules of their own, so a prolog and a root
// written apart might not add up to the whole file.
bool isXhtmlDoc(const xmlDoc* doc)
{
    const xmlDtd* dtd = doc->intSubset;
    return dtd && xmlIsXHTML(dtd->SystemID, dtd->ExternalID) == 1;
}

} // namespace

// ---------------------------------------------------------------- TBackgroundTask

TBackgroundTask::~TBackgroundTask() { Wait({}); }

void TBackgroundTask::Start(std::function<void()> work)
{
    // Assigning to a thread object that is still joinable would end the program, so the previous
    // thread is joined first.
    Wait({});
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set before the thread exists: otherwise an early Wait could skip its events loop and
        // block in the join.
        m_running = true;
    }
    // Shared, so that starting the thread copies no captured data.
    auto shared = std::make_shared<std::function<void()>>(std::move(work));
    auto run = [this, shared] {
        try {
            (*shared)();
        } catch (...) {
            // The work reports its own failures; nothing may leave the thread.
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = false;
        m_done.notify_all();
    };
    try {
        m_thread = std::thread(run);
    } catch (const std::system_error&) {
        // The same lambda runs on the caller, so m_running is cleared as usual and a later Wait
        // returns at once.
        run();
    }
}

void TBackgroundTask::Wait(const std::function<void()>& events)
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (m_running) {
            if (events) {
                m_done.wait_for(lock, kEventsInterval);
                if (!m_running)
                    break;
                // The finishing thread needs the mutex to clear m_running, so it is not held
                // during events, which may take long.
                lock.unlock();
                events();
                lock.lock();
            } else {
                m_done.wait(lock);
            }
        }
    }
    // Also reached when the work ended long ago. A task that never started, or ran on the caller,
    // has nothing to join.
    if (m_thread.joinable())
        m_thread.join();
}

// ---------------------------------------------------------------- TDocumentPrefetch

TDocumentPrefetch::TDocumentPrefetch(std::vector<TRequest> requests, int threads, int ahead)
    : m_requests(std::move(requests)), m_results(m_requests.size()), m_ready(m_requests.size(), 0),
      m_ahead(std::max(1, ahead))
{
    // libxml2 sets itself up once, before any thread parses.
    xmlInitParser();
    // No more threads than requests; zero or less starts no worker, and TakeNext then loads each
    // file itself.
    threads = std::min(threads, int(m_requests.size()));
    for (int i = 0; i < threads; ++i) {
        try {
            m_threads.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            break; // the rest is loaded by the consumer
        }
    }
}

// A worker in the middle of a file finishes it before it sees the stop flag, so this blocks until
// running loads end. Requests not yet claimed are never loaded, and documents still queued for
// disposal are freed here.
TDocumentPrefetch::~TDocumentPrefetch()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    for (std::thread& t : m_threads)
        t.join();
    m_dispose.clear();
}

void TDocumentPrefetch::Dispose(std::unique_ptr<TXmlDocument> doc)
{
    if (!doc)
        return;
    if (m_threads.empty())
        return; // freed here as it goes
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_dispose.push_back(std::move(doc));
    }
    m_changed.notify_one();
}

int TDocumentPrefetch::ThreadsFor(int files)
{
    if (files < 4)
        return 0;
    const int cores = int(std::thread::hardware_concurrency());
    // One core is left to the caller: 2 cores give 1 worker, 8 cores give 7, cut to 3. An unknown
    // core count is reported as 0 and gives no worker.
    return std::clamp(cores - 1, 0, 3);
}

TDocumentPrefetch::TResult TDocumentPrefetch::Load(const TRequest& request)
{
    TResult r;
    r.Doc = std::make_unique<TXmlDocument>();
    r.Exists = !request.Path.isEmpty() && QFileInfo(request.Path).isFile();
    // A missing file or an empty path yields an empty document with both flags false, not a null
    // one.
    if (!r.Exists)
        return r;
    r.Loaded = r.Doc->LoadFromFile(request.Path);
    if (request.RemoveComments)
        RemoveXMLComments(r.Doc->DocumentElement());
    if (request.Stamp && r.Loaded) {
        TMergeContext ctx;
        if (request.StampJp)
            ctx.Region = QStringLiteral("jp");
        StampContainerFile(r.Doc->DocumentElement(), r.Doc->FileName(), ctx);
    }
    return r;
}

void TDocumentPrefetch::Work()
{
    for (;;) {
        int i = 0;
        std::vector<std::unique_ptr<TXmlDocument>> done;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Sleeps until stopped, until a document waits to be freed, or until the next request
            // lies inside the window. With m_ahead 3 and m_taken 2, requests up to index 4 may be
            // claimed, and index 5 waits for another TakeNext. This bounds the number of loaded
            // trees held in memory.
            m_changed.wait(lock, [this] {
                return m_stop || !m_dispose.empty() || (m_next < Count() && m_next < m_taken + m_ahead);
            });
            if (m_stop)
                return;
            // Freeing comes before loading and happens outside the lock, since taking a large tree
            // apart would hold up the consumer and the other workers.
            done.swap(m_dispose);
            if (!done.empty()) {
                lock.unlock();
                done.clear();
                continue;
            }
            // Claimed under the lock, so no two workers load the same request.
            i = m_next++;
        }
        TResult r;
        try {
            r = Load(m_requests[size_t(i)]);
        } catch (...) {
            r = TResult(); // no document: the consumer loads it again
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_results[size_t(i)] = std::move(r);
            m_ready[size_t(i)] = 1;
        }
        // Consumer and workers sleep on the same condition variable; waking just one could pick a
        // worker and leave the consumer asleep until its timeout.
        m_changed.notify_all();
    }
}

TDocumentPrefetch::TResult TDocumentPrefetch::TakeNext(const std::function<void()>& events)
{
    // Read without the lock because only this method changes m_taken, which requires that a single
    // thread does the taking.
    const int i = m_taken;
    if (i >= Count())
        return TResult{std::make_unique<TXmlDocument>(), false, false};
    bool loadHere = false;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_threads.empty() && m_next <= i) {
            // No worker: the consumer loads it.
            m_next = i + 1;
            loadHere = true;
        }
        while (!loadHere && !m_ready[size_t(i)]) {
            m_changed.wait_for(lock, kEventsInterval);
            if (m_ready[size_t(i)])
                break;
            if (events) {
                lock.unlock();
                events();
                lock.lock();
            }
        }
    }
    TResult r;
    if (loadHere) {
        r = Load(m_requests[size_t(i)]);
    } else {
        std::lock_guard<std::mutex> lock(m_mutex);
        r = std::move(m_results[size_t(i)]);
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Moves the window on by one, whichever side did the load; the notification lets a worker
        // claim the request that came into reach.
        ++m_taken;
    }
    m_changed.notify_all();
    if (!r.Doc) {
        // The worker ran out of memory or the like: once more here.
        r = Load(m_requests[size_t(i)]);
    }
    return r;
}

// ---------------------------------------------------------------- serialising

bool SerialiseProlog(const TXmlDocument& document, QByteArray& prolog)
{
    prolog.clear();
    const TXmlNode rootNode = document.DocumentElement();
    xmlNode* root = rootNode.Raw();
    xmlDoc* doc = root ? root->doc : nullptr;
    // Prolog, root and line end make up the file only when the root sits directly under the
    // document and nothing follows it; a comment after the root, for instance, would be lost.
    if (!doc || root->parent != reinterpret_cast<xmlNode*>(doc) || root->next || isXhtmlDoc(doc))
        return false;
    // The document written without its root.
    xmlNode* before = root->prev;
    // The tree is changed for a moment although the document is const, so no other thread may read
    // it meanwhile. The remembered left neighbour puts the root back in place; without one the
    // document is empty by now, and adding a child is enough.
    xmlUnlinkNode(root);
    prolog = SerialiseXmlBytes(doc, nullptr, 0);
    if (before)
        xmlAddNextSibling(before, root);
    else
        xmlAddChild(reinterpret_cast<xmlNode*>(doc), root);
    return !prolog.isEmpty();
}

int SerialiseThreads()
{
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    // At least 1, even when the core count is unknown (0 - 1 = -1); 4 cores give 3 and 16 cores
    // give 6.
    return std::clamp(cores - 1, 1, 6);
}

TDocumentText SerialiseDocument(const TXmlDocument& document, bool withFile, int threads)
{
    TDocumentText text;
    const TXmlNode rootNode = document.DocumentElement();
    if (rootNode.IsNull())
        return text;
    xmlNode* root = rootNode.Raw();
    xmlDoc* doc = root->doc;
    text.Root = SerialiseXmlBytesParallel(doc, root, XML_SAVE_NO_DECL, threads);
    if (!withFile || !doc)
        return text;
    QByteArray prolog;
    if (SerialiseProlog(document, prolog)) {
        // One allocation for all three pieces; the extra byte is the closing line end.
        prolog.reserve(prolog.size() + text.Root.size() + 1);
        prolog += text.Root;
        prolog += '\n';
        text.File = std::move(prolog);
    } else {
        text.File = SerialiseXmlBytes(doc, nullptr, 0);
    }
    CallParallelIdle();
    return text;
}

bool WriteFileBytes(const QString& path, const QByteArray& bytes)
{
    // Empty bytes are refused before the write, so a failed serialisation does not replace an
    // existing file.
    return !bytes.isEmpty() && WriteWholeFile(path, bytes);
}

// ---------------------------------------------------------------- cached files read ahead

bool EveryLeafStamped(const xmlNode* node)
{
    // Checks what lies below the node at every depth, inside leaves too, but not the node itself.
    // The attribute only has to be present; its value is not looked at.
    for (const xmlNode* c = node->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE)
            continue;
        const bool leaf = xmlStrEqual(c->name, BAD_CAST "leaf") || xmlStrEqual(c->name, BAD_CAST "study-leaf");
        if (leaf && !xmlHasProp(c, BAD_CAST "container_file"))
            return false;
        if (!EveryLeafStamped(c))
            return false;
    }
    return true;
}

bool EveryLeafStampedOnThreads(const xmlNode* node, int helpers)
{
    const auto unstampedLeaf = [](const xmlNode* c) {
        return (xmlStrEqual(c->name, BAD_CAST "leaf") || xmlStrEqual(c->name, BAD_CAST "study-leaf"))
            && !xmlHasProp(c, BAD_CAST "container_file");
    };
    // The caller checks children and grandchildren here and keeps each grandchild as a part. The
    // threads must not be relied on for the part's own node, since EveryLeafStamped skips the node
    // it is given.
    std::vector<const xmlNode*> parts;
    for (const xmlNode* c = node->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE)
            continue;
        if (unstampedLeaf(c))
            return false;
        for (const xmlNode* g = c->children; g; g = g->next) {
            if (g->type != XML_ELEMENT_NODE)
                continue;
            if (unstampedLeaf(g))
                return false;
            parts.push_back(g);
        }
    }
    std::atomic<bool> stamped{true};
    std::atomic<size_t> next{0};
    // The caller works too, hence the minus one: 3 parts with 6 helpers allowed start 2. No parts
    // give -1, raised to 0, and the result stays true.
    RunOnThreads(std::max(0, std::min<int>(helpers, int(parts.size()) - 1)), [&] {
        // The shared counter hands out each part once; an unstamped leaf found by one thread stops
        // the others before their next part.
        for (size_t i = next++; i < parts.size() && stamped; i = next++)
            if (!EveryLeafStamped(parts[i]))
                stamped = false;
    });
    return stamped;
}

bool LoadWholeDocument(TXmlDocument& doc, const QString& path, const QString& fileName)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    file.close();
    if (bytes.isEmpty() || bytes.size() > std::numeric_limits<int>::max())
        return false;
    bool whole = false;
    const bool loaded = doc.LoadFromBytes(bytes, fileName, &whole);
    // Recovery left a partial tree; loading empty bytes over it keeps the caller from using it by
    // mistake.
    if (loaded && !whole)
        doc.LoadFromBytes(QByteArray(), fileName);
    return whole && loaded;
}

TCachedFilesPreload::TCachedFilesPreload() = default;

TCachedFilesPreload::~TCachedFilesPreload()
{
    // The task goes first because it may still be creating drafts.
    m_task.Wait(nullptr);
    EndDrafts(nullptr);
}

// Uses m_drafts without a lock, so m_task must have been waited for. Handed drafts that nobody
// took are ended as well. Cancelling is not enough: the tree may still be read until the wait
// returns.
void TCachedFilesPreload::EndDrafts(const std::function<void()>& events)
{
    for (std::unique_ptr<TLeafDrafts>* drafts : {&m_drafts[0], &m_drafts[1], &m_handedDrafts[0], &m_handedDrafts[1]}) {
        if (!*drafts)
            continue;
        (*drafts)->Cancel();
        (*drafts)->Wait(events);
        drafts->reset();
    }
}

std::unique_ptr<TLeafDrafts> TCachedFilesPreload::TakeDrafts(bool regional)
{
    // The slot is left null, so a second call for the same document returns nothing.
    return std::move(m_handedDrafts[regional ? 1 : 0]);
}

// Runs on the task's thread once the document is loaded. Slot 0 belongs to the backbone and slot 1
// to the regional document; a slot stays null when no thread is worth starting.
void TCachedFilesPreload::StartDrafts(bool regional)
{
    const TXmlDocument& doc = regional ? *m_regional : *m_index;
    const xmlNode* root = xmlDocGetRootElement(doc.Raw());
    std::vector<const xmlNode*> leaves;
    if (regional) {
        leaves = TLeafDrafts::LeavesUnder(root);
    } else {
        // The view builds the first backbone module apart: the leaves from the second on.
        bool first = true;
        // With element children m1, m2 and m3 under the root, the leaves of m2 and m3 are
        // collected; text or comments before m1 do not count as the first.
        for (const xmlNode* c = root ? root->children : nullptr; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE)
                continue;
            if (first) {
                first = false;
                continue;
            }
            const std::vector<const xmlNode*> under = TLeafDrafts::LeavesUnder(c);
            leaves.insert(leaves.end(), under.begin(), under.end());
        }
    }
    // Beside the sequences' reading, which keeps the machine busy: a few threads,
    // and the documents looked for by the view build in what the reading found.
    const int threads = std::min(TLeafDrafts::ThreadsFor(leaves.size()), regional ? 1 : 4);
    if (threads < 1)
        return;
    auto drafts = std::make_unique<TLeafDrafts>();
    // The view takes the drafts only while the documents stay as loaded: their
    // container_file attributes with them.
    drafts->SetContainersHold(true);
    drafts->Start(*m_parser, std::move(leaves), threads, m_ectdNum, nullptr, true, false);
    m_drafts[regional ? 1 : 0] = std::move(drafts);
}

TCachedFilesPreload::TStamp TCachedFilesPreload::StampOf(const QString& path)
{
    TStamp stamp;
    struct stat st;
    const QByteArray native = QFile::encodeName(path);
    // A missing file, an empty path and a directory all give the default stamp, and two such
    // stamps compare equal.
    if (native.isEmpty() || ::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return stamp;
    stamp.Exists = true;
    stamp.Device = quint64(st.st_dev);
    stamp.Inode = quint64(st.st_ino);
    stamp.Size = qint64(st.st_size);
    // Seconds and nanoseconds in one number: 1 s and 5 ns become 1000000005, so rewrites within
    // one second can still differ.
    stamp.ModifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + qint64(st.st_mtim.tv_nsec);
    return stamp;
}

bool TCachedFilesPreload::Start(const QString& indexPath, const QString& regionalPath, const TDmParse* parser,
                                const QString& ectdNum)
{
    // An earlier run is ended first, because its task and drafts use the members reset below.
    m_task.Wait(nullptr);
    EndDrafts(nullptr);
    m_parser = parser;
    m_ectdNum = ectdNum;
    m_started = false;
    m_index.reset();
    m_regional.reset();
    m_indexPath = indexPath;
    m_regionalPath = regionalPath;
    // Taken before reading begins, so a file changed during the reading no longer matches when
    // Take compares.
    m_indexStamp = StampOf(indexPath);
    m_regionalStamp = StampOf(regionalPath);
    if (!m_indexStamp.Exists)
        return false;
    m_index = std::make_unique<TXmlDocument>();
    m_regional = std::make_unique<TXmlDocument>();
    m_indexLoaded = m_regionalLoaded = m_indexStamped = false;
    m_started = true;
    m_task.Start([this] {
        m_indexLoaded = LoadWholeDocument(*m_index, m_indexPath, m_indexPath);
        if (m_indexLoaded && m_parser)
            StartDrafts(false);
        if (m_indexLoaded) {
            const xmlNode* root = xmlDocGetRootElement(m_index->Raw());
            m_indexStamped = root && EveryLeafStamped(root);
        }
        m_regionalLoaded = m_regionalStamp.Exists && LoadWholeDocument(*m_regional, m_regionalPath, m_regionalPath);
        // Take hands out nothing without the backbone, so regional drafts would be wasted if that
        // had failed.
        if (m_indexLoaded && m_regionalLoaded && m_parser)
            StartDrafts(true);
    });
    return true;
}

void TCachedFilesPreload::Drop(const std::function<void()>& events)
{
    m_task.Wait(events);
    // Drafts point into the trees and must end before these are freed.
    EndDrafts(events);
    m_started = false;
    m_index.reset();
    m_regional.reset();
}

bool TCachedFilesPreload::Take(const QString& indexPath, const QString& regionalPath,
                               std::unique_ptr<TXmlDocument>& index, std::unique_ptr<TXmlDocument>& regional,
                               bool& regionalLoaded, const std::function<void()>& events, bool* indexStamped)
{
    if (!m_started)
        return false;
    m_task.Wait(events);
    // One Start serves one Take: whatever the outcome, the next call returns false until Start
    // runs again.
    m_started = false;
    // A regional file absent both times has equal stamps and does not spoil the result; it only
    // leaves regionalLoaded false. A file replaced by a rename is noticed by its inode even at the
    // same size.
    if (indexPath != m_indexPath || regionalPath != m_regionalPath || !m_indexLoaded
        || !(StampOf(indexPath) == m_indexStamp) || !(StampOf(regionalPath) == m_regionalStamp)) {
        EndDrafts(events);
        m_index.reset();
        m_regional.reset();
        return false;
    }
    // Moving the pointers leaves the trees at their addresses, so the nodes that the handed drafts
    // refer to stay valid.
    std::unique_ptr<TXmlDocument> readIndex = std::move(m_index);
    std::unique_ptr<TXmlDocument> readRegional = std::move(m_regional);
    m_handedDrafts[0] = std::move(m_drafts[0]);
    m_handedDrafts[1] = std::move(m_drafts[1]);
    index = std::move(readIndex);
    regional = std::move(readRegional);
    regionalLoaded = m_regionalLoaded;
    if (indexStamped)
        *indexStamped = m_indexStamped;
    return true;
}
