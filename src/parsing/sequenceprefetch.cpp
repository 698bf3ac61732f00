/*
 * Parses the XML files of a list of sources on worker threads while a consumer asks for the
 * results by backbone path. A worker claims the next index, reads with the mutex released, then
 * fills that index's slot and marks it Ready; Take waits for the mark, moves the files out and
 * raises m_consumed, which lets the workers read further. Dispose queues documents for the same
 * workers. One mutex guards the slots, counters, queue and stop flag, and one condition variable
 * announces their changes. Finish or the destructor raises m_stop, after which the workers empty
 * the queue and leave.
 */
#include "parsing/sequenceprefetch.h"

#include "parsing/dmparse.h"

#include <QFileInfo>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>

#include <chrono>

namespace {

constexpr std::chrono::milliseconds kIdleStep(5);

} // namespace

// m_slots takes its size from m_sources, which is declared before it and so already filled; the
// parameter is moved from by then. The vector is not resized later, so Take can hold a reference
// to a slot while it waits.
TSequencePrefetch::TSequencePrefetch(std::vector<TSource> sources, int threads, int ahead, TPrepare prepare)
    : m_sources(std::move(sources)), m_prepare(std::move(prepare)), m_slots(m_sources.size()),
      m_ahead(ahead > 0 ? size_t(ahead) : 1)
{
    for (size_t i = 0; i < m_sources.size(); ++i)
        if (!m_bySource.contains(m_sources[i].BackboneUrl))
            m_bySource.insert(m_sources[i].BackboneUrl, int(i));
    if (m_sources.empty() || threads < 1)
        return;
    // libxml2's global state is set up once, here, before any worker parses.
    xmlInitParser();
    // Set before the first thread starts, so a worker that ends at once counts down from the full
    // number.
    m_running = threads;
    for (int t = 0; t < threads; ++t)
        m_threads.emplace_back([this] { Work(); });
}

TSequencePrefetch::~TSequencePrefetch()
{
    {
        // Set under the mutex, or a worker that has just found nothing to do could miss the
        // wake-up and sleep on, and the join would hang.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    for (std::thread& t : m_threads)
        if (t.joinable())
            t.join();
}

void TSequencePrefetch::Finish(const std::function<void()>& idle)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_stop = true;
    m_changed.notify_all();
    while (m_running > 0) {
        m_changed.wait_for(lock, kIdleStep);
        if (m_running > 0 && idle) {
            // The workers need the mutex to store their results and count m_running down, so it is
            // free while idle runs.
            lock.unlock();
            idle();
            lock.lock();
        }
    }
    lock.unlock();
    for (std::thread& t : m_threads)
        if (t.joinable())
            t.join(); // each has left its loop
}

TSequencePrefetch::TFiles TSequencePrefetch::Take(const QString& backboneUrl, const std::function<void()>& idle)
{
    const auto it = m_bySource.constFind(backboneUrl);
    if (it == m_bySource.constEnd())
        return TFiles();
    const size_t i = size_t(*it);
    std::unique_lock<std::mutex> lock(m_mutex);
    TSlot& slot = m_slots[i];
    if (slot.Taken)
        return TFiles();
    slot.Taken = true;
    // The window only grows. With m_ahead 2, taking index 3 first raises m_consumed from 0 to 4,
    // so m_next may reach indices up to 5; taking index 1 afterwards leaves it at 4.
    if (i + 1 > m_consumed) {
        m_consumed = i + 1;
        m_changed.notify_all();
    }
    while (!slot.Ready) {
        // Nothing comes when the workers are gone (or never started).
        if (m_running == 0)
            return TFiles();
        m_changed.wait_for(lock, kIdleStep);
        if (!slot.Ready && idle) {
            lock.unlock();
            idle();
            lock.lock();
        }
    }
    return std::move(slot.Files);
}

void TSequencePrefetch::Dispose(std::unique_ptr<TXmlDocument> doc)
{
    if (!doc)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_running > 0 && !m_stop) {
            m_disposals.push_back(std::move(doc));
            m_changed.notify_all();
            return;
        }
    }
    // Freed after the lock is released, so the workers are not held up meanwhile.
    doc.reset();
}

void TSequencePrefetch::Work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        const auto canRead = [this] { return !m_stop && m_next < m_sources.size() && m_next < m_consumed + m_ahead; };
        m_changed.wait(lock, [&] { return m_stop || canRead() || !m_disposals.empty(); });
        // Once a few documents wait to be freed they go before more are read: the
        // build can take the files as fast as they are read, and they must not pile up.
        const bool disposeFirst = m_disposals.size() >= 2;
        if (!disposeFirst && canRead()) {
            const size_t i = m_next++;
            const TSource source = m_sources[i];
            lock.unlock();
            TFiles files;
            // An exception leaving a thread function ends the program. The slot is marked Ready
            // after a failure too, so Take gets empty files instead of waiting.
            try {
                files = Read(source);
            } catch (...) {
                files = TFiles(); // the build reads the files itself
            }
            lock.lock();
            m_slots[i].Files = std::move(files);
            m_slots[i].Ready = true;
            m_changed.notify_all();
            continue;
        }
        // Tested before m_stop, so queued documents are freed before the last worker leaves.
        if (!m_disposals.empty()) {
            std::unique_ptr<TXmlDocument> doc = std::move(m_disposals.front());
            m_disposals.pop_front();
            lock.unlock();
            doc.reset();
            lock.lock();
            continue;
        }
        if (m_stop)
            break;
    }
    --m_running;
    m_changed.notify_all();
}

TSequencePrefetch::TFiles TSequencePrefetch::Read(const TSource& source) const
{
    TFiles files;
    if (!QFileInfo(source.BackboneUrl).isFile())
        return files;
    auto index = std::make_unique<TXmlDocument>();
    if (!index->LoadFromFile(source.BackboneUrl)) {
        // The build reads it again and reports it; a file refused for its
        // depth it reports without reading it again.
        if (index->TooDeep())
            files.TooDeepFile = source.BackboneUrl;
        return files;
    }
    const QString regionalPath = NamedRegionalFile(index->DocumentElement(), source.BackboneRootUrl);
    if (!regionalPath.isEmpty() && QFileInfo(regionalPath).isFile()) {
        auto regional = std::make_unique<TXmlDocument>();
        if (regional->LoadFromFile(regionalPath)) {
            files.RegionalPath = regionalPath;
            files.Regional = std::move(regional);
        } else if (regional->TooDeep()) {
            files.TooDeepFile = regionalPath;
        }
    }
    files.ExistingFiles = std::make_shared<QSet<QString>>();
    AddExistingFiles(*index, *files.ExistingFiles);
    if (files.Regional)
        AddExistingFiles(*files.Regional, *files.ExistingFiles);
    files.Index = std::move(index);
    // Runs on several workers at once when there are several, so the callable must allow
    // concurrent calls. It sees the finished documents and path set; if it throws, Work drops them
    // all.
    if (m_prepare)
        m_prepare(files);
    return files;
}

void TSequencePrefetch::AddExistingFiles(const TXmlDocument& doc, QSet<QString>& existing)
{
    // The leaf reader joins a leaf's reference to the folder of its file.
    const QString base = TDmParse::GetFileFolder(doc.FileName());
    const xmlNode* root = doc.Raw() ? xmlDocGetRootElement(doc.Raw()) : nullptr;
    for (const xmlNode* node : TLeafDrafts::LeavesUnder(root)) {
        const QString href = TXmlNode(const_cast<xmlNode*>(node)).Attribute(QStringLiteral("xlink:href"));
        if (!href.trimmed().isEmpty()) {
            const QString path = TDmParse::GetAbsolutePathEx(base, href);
            if (QFileInfo::exists(path))
                existing.insert(path);
        }
    }
}

QString TSequencePrefetch::NamedRegionalFile(const TXmlNode& backboneRoot, const QString& backboneRootUrl)
{
    if (backboneRoot.IsNull())
        return QString();
    const TXmlNode first = backboneRoot.FirstChildElement();
    if (first.IsNull() || !first.NodeName().startsWith(QLatin1String("m1")))
        return QString();
    const TXmlNode leaf = first.FirstChildElement();
    if (leaf.IsNull())
        return QString();
    QString href = leaf.Attribute(QStringLiteral("xlink:href"));
    href.replace(QLatin1Char('\\'), QLatin1Char('/'));
    href.remove(QStringLiteral("../"));
    QString base = backboneRootUrl;
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Joins a reference that repeats the folder name: "D:/app/0001/" and "0001/m1/us.xml" share
    // the five characters "0001/", giving "D:/app/0001/m1/us.xml".
    if (base.size() >= 5 && href.size() >= 5 && base.right(5) == href.left(5))
        return base + href.mid(5);
    return base + href;
}
