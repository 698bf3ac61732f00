#pragma once

// Reads the backbone files (index.xml) of the sequences of a build, and the
// regional file each names, on worker threads ahead of the build, which then
// takes them in its own order and builds the model from them on its thread.
// Only documents are made on the workers (each worker its own documents); a
// document taken is used and freed by the taker. The workers also check which
// documents the leaves name exist, so that the build need not. The workers stay a bounded
// number of sequences ahead of the taker, so only a few documents wait at a
// time. Documents handed back with Dispose are freed on a worker.

#include "core/xml/xmldom.h"
#include "parsing/leafdrafts.h"
#include "parsing/regionalreaders.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TSequencePrefetch
{
public:
    // One sequence to read: its backbone file and its folder (with a trailing "/").
    struct TSource
    {
        QString BackboneUrl;
        QString BackboneRootUrl;
    };
    // What was read for one sequence; a document is null when it was not read
    // (missing or unreadable file, or no regional file named).
    struct TFiles
    {
        std::unique_ptr<TXmlDocument> Index;
        QString RegionalPath; // the regional file read, as the backbone names it
        std::unique_ptr<TXmlDocument> Regional;
        // Documents the leaves of both files name that existed when read (paths
        // as the leaf reader joins them).
        std::shared_ptr<QSet<QString>> ExistingFiles; // null when nothing was read
        // What the caller's preparation made of the backbone (may be null).
        std::unique_ptr<TLeafDrafts> Drafts;
        // The regional file's envelopes read ahead (ReadEUEnvelopesAhead).
        std::vector<TEnvelopeAhead> Envelopes;
        // The file refused for nesting its elements beyond the parse policy's
        // limit (already logged): the backbone, else the regional file it names.
        QString TooDeepFile;
    };
    // Run on the worker for each backbone read, after the files are read.
    using TPrepare = std::function<void(TFiles&)>;

    // Starts the workers (none when threads < 1: Take then reads nothing).
    TSequencePrefetch(std::vector<TSource> sources, int threads, int ahead, TPrepare prepare = nullptr);
    // Stops the workers; waits for the document each may be reading.
    ~TSequencePrefetch();
    TSequencePrefetch(const TSequencePrefetch&) = delete;
    TSequencePrefetch& operator=(const TSequencePrefetch&) = delete;

    // The files read for the sequence of that backbone file, waiting for them
    // while calling idle every few milliseconds; empty for a file not in the
    // list or taken before. A source taken lets the workers move on past it.
    TFiles Take(const QString& backboneUrl, const std::function<void()>& idle);
    // Frees a document on a worker (at once when there is none).
    void Dispose(std::unique_ptr<TXmlDocument> doc);
    // Stops the workers, calling idle while they finish their current step.
    void Finish(const std::function<void()>& idle);

    // The regional file named by a backbone's root as the build reads it: the
    // first leaf of the root's first "m1..." element, its reference joined to
    // the sequence folder; empty when none. Used to guess before the build reads it.
    static QString NamedRegionalFile(const TXmlNode& backboneRoot, const QString& backboneRootUrl);

private:
    struct TSlot
    {
        bool Ready = false;
        bool Taken = false;
        TFiles Files;
    };
    void Work();
    TFiles Read(const TSource& source) const;
    static void AddExistingFiles(const TXmlDocument& doc, QSet<QString>& existing);

    std::vector<TSource> m_sources;
    TPrepare m_prepare;
    std::vector<TSlot> m_slots;
    QHash<QString, int> m_bySource;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<TXmlDocument>> m_disposals;
    size_t m_next = 0;     // next source a worker reads
    size_t m_consumed = 0; // sources before it are taken (or passed over)
    size_t m_ahead = 1;
    int m_running = 0;
    bool m_stop = false;
};
