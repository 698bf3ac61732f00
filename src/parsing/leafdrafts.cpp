/*
 * Reads leaf elements into drafts on worker threads, so that the model's thread only has to take
 * and finish them. Leaves, drafts and read states are parallel arrays; workers claim blocks of
 * positions from an atomic counter, so no two write the same slot. The mutex guards the counts of
 * running and reading threads, on which Wait and the lookup threads wait. The order is Start,
 * LookUp if wanted, Wait, then Take.
 */
#include "parsing/leafdrafts.h"

#include "core/xml/xmldom.h"
#include "parsing/dmparse.h"

#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <system_error>

namespace {

constexpr size_t kBlock = 256;         // leaves a thread takes at a time
constexpr size_t kLeavesPerThread = 4096;
std::atomic<size_t> g_leavesPerThread{kLeavesPerThread};
constexpr std::chrono::milliseconds kWaitStep(5);

bool IsLeafElement(const xmlNode* n)
{
    return n->type == XML_ELEMENT_NODE && n->name && std::strcmp(reinterpret_cast<const char*>(n->name), "leaf") == 0;
}

} // namespace

// Joins without cancelling, so it blocks until the claimed and unclaimed blocks are done, unless
// Cancel was called before.
TLeafDrafts::~TLeafDrafts()
{
    for (std::thread& t : m_threads)
        if (t.joinable())
            t.join();
}

TLeafDrafts::TLeafDrafts() = default;

std::vector<const xmlNode*> TLeafDrafts::LeavesUnder(const xmlNode* root)
{
    std::vector<const xmlNode*> leaves;
    const xmlNode* node = root;
    while (node) {
        if (IsLeafElement(node))
            leaves.push_back(node);
        // Only elements are entered: in libxml2 the children of an entity reference lead to the
        // entity's declaration, outside this subtree.
        if (node->children && node->type == XML_ELEMENT_NODE) {
            node = node->children;
            continue;
        }
        // Climbs to the nearest ancestor with a next sibling and stops at root, so root's own
        // siblings are not visited.
        while (node && node != root && !node->next)
            node = node->parent;
        node = (node && node != root) ? node->next : nullptr;
    }
    return leaves;
}

// With the default of 4096, 20000 leaves on 8 cores want 4 threads, below the limit of 7, and get
// 4. Fewer than 4096 leaves give 0, so the caller reads them itself. An unknown core count,
// reported as 0, still allows one thread.
int TLeafDrafts::ThreadsFor(size_t leaves)
{
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    const size_t wanted = leaves / std::max<size_t>(g_leavesPerThread.load(), 1);
    return std::clamp(static_cast<int>(std::min<size_t>(wanted, size_t(std::max(cores - 1, 1)))), 0, 6);
}

void TLeafDrafts::SetLeavesPerThread(size_t leaves)
{
    // The setting is shared by all TLeafDrafts objects.
    g_leavesPerThread = leaves ? leaves : kLeavesPerThread;
}

void TLeafDrafts::ReadRange(const TDmParse& parser, size_t begin, size_t end, const QString& ectdNum,
                            QHash<QString, bool>& isFile)
{
    for (size_t i = begin; i < end; ++i) {
        const TXmlNode X(const_cast<xmlNode*>(m_leaves[i]));
        QString K;
        const bool own = X.HasAttribute(QStringLiteral("container_file"));
        if (own) {
            K = X.Attribute(QStringLiteral("container_file"));
        } else if (m_stampedOnly) {
            continue;
        } else {
            const TXmlDocument* doc = X.OwnerDocument();
            K = doc ? doc->FileName() : QString();
        }
        if (m_stampedOnly && K.trimmed().isEmpty())
            continue;
        if (!K.trimmed().isEmpty()) {
            // The disk is asked once per container file and thread; the table is the thread's own
            // and needs no lock.
            auto it = isFile.constFind(K);
            if (it == isFile.constEnd())
                it = isFile.insert(K, QFileInfo(K).isFile());
            if (!*it)
                continue; // resolved against the application's folder by the reader
        }
        try {
            TLeafDraft& draft = m_drafts[i];
            parser.ReadLeafElement(X, K, ectdNum, draft);
            const QString* path = draft.HasReference && !draft.Leaf->url.isEmpty() ? &draft.Leaf->url : nullptr;
            // The set is tried first, which spares a disk access for the paths it holds.
            if (path && m_existing && m_existing->contains(*path))
                draft.FoundIn = m_existing;
            else if (path && m_lookOnDisk)
                draft.OnDisk = QFileInfo::exists(*path);
            draft.ContainerOwn = own;
            if (m_nameKeys && path)
                draft.NameKey = LeafFileNameKey(*path);
            // Set last, so a draft counts as read only when it is complete.
            m_read[i] = kRead;
        } catch (...) {
            // An exception leaving a thread would end the program. The leaf stays unread, and Take
            // returns null for it.
            m_drafts[i] = TLeafDraft();
        }
    }
}

void TLeafDrafts::Index() const
{
    m_index.clear();
    m_index.reserve(qsizetype(m_readCount));
    // When an element is listed twice the first position is kept. Taken leaves are indexed as
    // well, and Find rejects them by their state.
    for (size_t i = 0; i < m_leaves.size(); ++i)
        if (m_read[i] && !m_index.contains(m_leaves[i]))
            m_index.insert(m_leaves[i], i);
    m_indexed = true;
}

size_t TLeafDrafts::Find(const xmlNode* element) const
{
    // An unread leaf here gives kNone and leaves the cursor where it is; the next read leaf is
    // then found through the index, which moves the cursor to it.
    if (m_cursor < m_leaves.size() && m_leaves[m_cursor] == element)
        return m_read[m_cursor] == kRead ? m_cursor : kNone;
    if (!m_indexed)
        Index();
    const auto it = m_index.constFind(element);
    if (it == m_index.constEnd() || m_read[*it] != kRead)
        return kNone;
    m_cursor = *it;
    return *it;
}

void TLeafDrafts::Read(const TDmParse& parser, std::vector<const xmlNode*> leaves, int threads,
                       const QString& ectdNum, const std::function<void()>& events, const QSet<QString>* existing)
{
    Start(parser, std::move(leaves), threads, ectdNum, existing);
    Wait(events);
    // Here rather than at the first leaf asked for out of order, on the taker's thread.
    Index();
}

void TLeafDrafts::Start(const TDmParse& parser, std::vector<const xmlNode*> leaves, int threads,
                        const QString& ectdNum, const QSet<QString>* existing, bool stampedOnly, bool lookOnDisk)
{
    // Earlier threads still use the arrays replaced below, so they must have ended.
    Wait(nullptr);
    m_leaves = std::move(leaves);
    m_existing = existing;
    m_stampedOnly = stampedOnly;
    m_lookOnDisk = lookOnDisk;
    m_drafts.clear();
    m_drafts.resize(m_leaves.size());
    m_read.assign(m_leaves.size(), kUnread);
    m_readCount = 0;
    m_index.clear();
    m_indexed = false;
    m_cursor = 0;
    const size_t count = m_leaves.size();
    m_next = 0;
    // The parser is held by reference and must live until Wait returns; the number is copied.
    auto work = [this, &parser, count, ectdNum] {
        // Container files found to be files, as the reader resolves them: a
        // merged document's blocks hold leaves of many sequences' files.
        QHash<QString, bool> isFile;
        // With 600 leaves the blocks begin at 0, 256 and 512, the last one cut at 600; a claim of
        // 768 ends the loop.
        for (size_t begin = m_next.fetch_add(kBlock); begin < count; begin = m_next.fetch_add(kBlock))
            ReadRange(parser, begin, std::min(count, begin + kBlock), ectdNum, isFile);
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_running;
        --m_reading;
        m_done.notify_all();
    };
    for (int t = 0; t < threads; ++t) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Counted before the thread exists, so its own decrement cannot come first.
            ++m_running;
            ++m_reading;
        }
        try {
            m_threads.emplace_back(work);
        } catch (const std::system_error&) {
            std::lock_guard<std::mutex> lock(m_mutex);
            --m_running;
            --m_reading;
            // The threads already started share out all the blocks between them.
            break;
        }
    }
    if (m_threads.empty()) {
        // No threads asked for, or none to be had: read here.
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_running;
            ++m_reading;
        }
        work();
    }
}

void TLeafDrafts::LookUpRange(size_t begin, size_t end)
{
    for (size_t i = begin; i < end; ++i) {
        // Reads the states without a lock, which works only because reading has ended by then.
        if (m_read[i] != kRead)
            continue;
        TLeafDraft& draft = m_drafts[i];
        if (draft.Leaf && draft.HasReference && !draft.FoundIn && !draft.OnDisk && !draft.Leaf->url.isEmpty()
            && m_lookUpIn->contains(draft.Leaf->url))
            draft.FoundIn = m_lookUpIn;
    }
}

void TLeafDrafts::LookUp(const QSet<QString>* existing, int maxThreads)
{
    const int threads = std::min(ThreadsFor(m_leaves.size()), maxThreads);
    if (!existing || threads < 1)
        return;
    m_lookUpIn = existing;
    m_nextLookUp = 0;
    const size_t count = m_leaves.size();
    auto work = [this, count] {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Waits for m_reading and not m_running: the lookup threads are part of m_running and
            // would wait for themselves.
            m_done.wait(lock, [this] { return m_reading == 0; });
        }
        for (size_t begin = m_nextLookUp.fetch_add(kBlock); begin < count; begin = m_nextLookUp.fetch_add(kBlock))
            LookUpRange(begin, std::min(count, begin + kBlock));
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_running;
        m_done.notify_all();
    };
    for (int t = 0; t < threads; ++t) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_running;
        }
        try {
            m_threads.emplace_back(work);
        } catch (const std::system_error&) {
            std::lock_guard<std::mutex> lock(m_mutex);
            --m_running;
            break;
        }
    }
}

void TLeafDrafts::Cancel()
{
    // Later claims begin at or past the end and stop the loops; blocks already claimed are
    // finished.
    m_next = m_leaves.size();
    m_nextLookUp = m_leaves.size();
}

void TLeafDrafts::Wait(const std::function<void()>& events)
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (m_running > 0) {
            m_done.wait_for(lock, kWaitStep);
            if (m_running > 0 && events) {
                // Unlocked while events run, as the workers need the mutex to report that they are
                // done.
                lock.unlock();
                events();
                lock.lock();
            }
        }
    }
    for (std::thread& t : m_threads)
        t.join();
    m_threads.clear();
    // Counted after the joins, when no worker writes the states any more.
    m_readCount = size_t(std::count(m_read.begin(), m_read.end(), kRead));
}

const QString* TLeafDrafts::OwnContainer(const xmlNode* element) const
{
    if (!m_containersHold)
        return nullptr;
    const size_t i = Find(element);
    if (i == kNone)
        return nullptr;
    const TLeafDraft& draft = m_drafts[i];
    // Points into the draft, so it holds only until the drafts are replaced or the caller moves
    // the text out.
    return draft.Leaf && draft.ContainerOwn ? &draft.Container : nullptr;
}

TLeafDraft* TLeafDrafts::Take(const xmlNode* element, const QString& container, const QString& ectdNum)
{
    const size_t i = Find(element);
    if (i == kNone)
        return nullptr;
    // Marked before the texts are compared, so a draft read with another container or number is
    // not offered again.
    m_read[i] = kTaken;
    m_cursor = i + 1;
    TLeafDraft& draft = m_drafts[i];
    if (!draft.Leaf || !EqualTexts(draft.Container, container) || !EqualTexts(draft.EctdNum, ectdNum))
        return nullptr;
    return &draft;
}
