/*
 * Builds a list of files to verify, compares each file's MD5 with the checksum stated for it and
 * hands the outcomes on in list order. TVerifyList gathers leaves and the backbone files of their
 * sequences without repeats. MakeVerifyTasks then copies what a check reads, so TValidateThread
 * can run VerifyEntry on several threads without touching the model. The outcomes go to the sink,
 * and ApplyVerifyOutcome writes them back into the entries. The list and the entries belong to the
 * UI thread; the threads of a run share the stop flag and the commit state.
 */
#include "properties/verifychecksums.h"

#include "core/base/log.h"
#include "core/base/parallel.h"
#include "core/common/checksum.h"
#include "core/online/documenturl.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <mutex>
#include <optional>

namespace {

QString SequenceOf(const TLeafInfo* leaf)
{
    return leaf && leaf->SubmInfo ? leaf->SubmInfo->SequenceNumber : QString();
}

// The newline keeps the fields apart: ID "a1" with sequence "2" and ID "a" with sequence "12"
// would otherwise give the same key.
QString LeafKey(const QString& id, const QString& sequence, const QString& url)
{
    return id + QChar(u'\n') + sequence + QChar(u'\n') + url;
}

// The first line of the checksum file, trimmed; false when it is not a readable file.
bool ReadStatedIndexChecksum(const QString& fileName, QString& checksum)
{
    // Cleared first, so a failed read cannot leave an older checksum behind.
    checksum.clear();
    if (!QFileInfo(fileName).isFile())
        return false;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        LogError(QStringLiteral("Cannot read checksum file: ") + fileName);
        return false;
    }
    // A byte order mark still at the front would make the comparison fail, so it is dropped and
    // the rest trimmed again. An empty first line still returns true; VerifyEntry later fails the
    // empty checksum.
    checksum = QString::fromUtf8(f.readLine()).trimmed();
    if (checksum.startsWith(QChar(0xfeff)))
        checksum = checksum.mid(1).trimmed();
    return true;
}

} // namespace

// ---------------------------------------------------------------- the list

TVerifyList::TVerifyList(QList<TLeafInfo*>& items) : Items(items) {}

TVerifyList::~TVerifyList() = default;

void TVerifyList::Clear()
{
    // The pointers leave the list before the backbone entries they may point to are freed. Leaves
    // are merely forgotten, since the model owns them.
    Items.clear();
    m_backbones.clear();
    m_urls.clear();
    m_sequences.clear();
    m_containers.clear();
}

QString TVerifyList::UrlOf(const TLeafInfo* leaf) const
{
    return DocumentUrl ? DocumentUrl(leaf) : GetLeafDocumentURL(leaf);
}

// Keeps the lookup sets in step with Items, so entries must be added through here. Entries without
// an ID are known by address alone.
void TVerifyList::Append(TLeafInfo* entry)
{
    Items.append(entry);
    m_urls.insert(entry->url);
    if (!entry->ID.isEmpty())
        m_containers[LeafKey(entry->ID, SequenceOf(entry), entry->url)].insert(entry->containerFile);
}

// Takes ownership; an entry whose address is already listed is freed on return. An empty address
// counts like any other, so of several entries without one the first alone is listed.
void TVerifyList::AppendBackbone(std::unique_ptr<TLeafInfo> entry)
{
    if (m_urls.contains(entry->url))
        return;
    // The raw pointer is taken before the move, which leaves `entry` null.
    Append(entry.get());
    m_backbones.push_back(std::move(entry));
}

void TVerifyList::AddBackboneChecksumItems(TSubmissionInfo* subm)
{
    // A sequence offered before has both its addresses listed already.
    if (!subm || m_sequences.contains(subm))
        return;
    m_sequences.insert(subm);
    auto index = std::make_unique<TLeafInfo>();
    index->ChecksumVerifyItem = cviBackboneFile;
    // The plain address is stored first because UrlOf is given the whole entry; its result then
    // replaces that address.
    index->url = subm->BackboneInfo ? subm->BackboneInfo->BackboneUrl : QString();
    index->url = UrlOf(index.get());
    index->checksum_type = QStringLiteral("md5");
    index->title = QStringLiteral("Index Backbone file");
    index->SubmInfo = subm;
    if (index->url.trimmed().isEmpty()) {
        index->ChecksumVerifyStatus = cvsEmptyUrl;
    } else {
        // The checksum file stands beside the backbone.
        const QString md5File = QFileInfo(index->url).dir().filePath(QStringLiteral("index-md5.txt"));
        // A missing or unreadable checksum file presets a failure, but VerifyEntry still checks
        // the backbone itself and may turn this into cvsFileNotFound.
        if (!ReadStatedIndexChecksum(md5File, index->checksum))
            index->ChecksumVerifyStatus = cvsVerifiedFailed;
    }
    AppendBackbone(std::move(index));

    auto regional = std::make_unique<TLeafInfo>();
    regional->ChecksumVerifyItem = cviBackboneFile;
    regional->url = subm->RegionXmlFileName;
    regional->url = UrlOf(regional.get());
    regional->checksum_type = QStringLiteral("md5");
    regional->title = QStringLiteral("Regional Backbone file");
    regional->SubmInfo = subm;
    // The statuses preset here make VerifyEntry return at once. Unlike the index, the stated
    // checksum comes from the submission and not from a file beside it.
    if (regional->url.trimmed().isEmpty())
        regional->ChecksumVerifyStatus = cvsEmptyUrl;
    else if (QFileInfo(regional->url).isFile())
        regional->checksum = subm->RegionXmlCheckSum;
    else
        regional->ChecksumVerifyStatus = cvsFileNotFound;
    AppendBackbone(std::move(regional));
}

void TVerifyList::AddToVerifyList(TLeafInfo* leaf)
{
    if (!leaf)
        return;
    // Done before the leaf's own duplicate test, so the backbone entries precede the leaf and are
    // offered even when the leaf is then skipped.
    AddBackboneChecksumItems(leaf->SubmInfo);
    if (!leaf->ID.isEmpty()) {
        // One entry per file: the same document reached again (the current view
        // and its sequence show one leaf twice) is verified once.
        if (m_containers.contains(LeafKey(leaf->ID, SequenceOf(leaf), UrlOf(leaf))))
            return;
    } else if (Items.contains(leaf)) {
        // Without an ID the same object is recognised by its pointer alone.
        return;
    }
    leaf->ChecksumVerifyItem = cviLeafFile;
    Append(leaf);
}

// ---------------------------------------------------------------- one entry

QList<TVerifyTask> MakeVerifyTasks(const QList<TLeafInfo*>& entries)
{
    QList<TVerifyTask> tasks;
    tasks.reserve(entries.size());
    // A null entry still gets a task, so that task positions and list positions agree.
    for (TLeafInfo* e : entries) {
        TVerifyTask t;
        t.Entry = e;
        if (e) {
            t.Url = e->url;
            t.Checksum = e->checksum;
            t.ChecksumType = e->checksum_type;
            t.Status = e->ChecksumVerifyStatus;
            t.Item = e->ChecksumVerifyItem;
            t.Deleted = e->operation == QLatin1String("delete");
        }
        tasks.append(t);
    }
    return tasks;
}

// The tests run from cheap to costly, and the file is hashed last. Changed stays false where the
// entry must keep its present status.
TVerifyOutcome VerifyEntry(const TVerifyTask& task, const TVerifyHash& hash)
{
    TVerifyOutcome o;
    o.Entry = task.Entry;
    o.Row = !task.Deleted;
    o.Status = task.Status;
    // These statuses were settled when the backbone entry was made.
    if (task.Item == cviBackboneFile && (task.Status == cvsEmptyUrl || task.Status == cvsFileNotFound))
        return o;
    if (task.Url.trimmed().isEmpty()) {
        o.Changed = true;
        o.Status = cvsEmptyUrl;
        return o;
    }
    const QFileInfo info(task.Url);
    if (!info.isFile()) {
        LogWarn(QStringLiteral("Checksum verification: file not found: ") + task.Url);
        o.Changed = true;
        o.Status = cvsFileNotFound;
        return o;
    }
    // Tested after the file's existence, so a missing file is reported whatever its checksum type.
    if (task.ChecksumType.trimmed().toLower() != QLatin1String("md5"))
        return o;
    o.Changed = true;
    o.Actual = hash ? hash(task.Url) : GetFileMD5(task.Url);
    if (o.Actual.isEmpty()) {
        LogWarn(QStringLiteral("Checksum verification: file cannot be read: ") + task.Url);
        o.Status = cvsFileNotFound;
        return o;
    }
    const QString actual = o.Actual.trimmed();
    const QString stated = task.Checksum.trimmed();
    // "AB12" matches "ab12", while an empty stated checksum fails even though the file could be
    // read.
    o.Status = !stated.isEmpty() && actual.compare(stated, Qt::CaseInsensitive) == 0 ? cvsVerifiedSucc
                                                                                      : cvsVerifiedFailed;
    return o;
}

void ApplyVerifyOutcome(const TVerifyOutcome& outcome)
{
    if (!outcome.Entry || !outcome.Changed)
        return;
    // Both fields are replaced together: a file now missing also loses the checksum of an earlier
    // run.
    outcome.Entry->ChecksumVerifyStatus = outcome.Status;
    outcome.Entry->ActualChecksum = outcome.Actual;
}

// ---------------------------------------------------------------- the worker

int VerifyThreadCount()
{
    // One core gives 1 thread, 16 cores give 4.
    return qBound(1, QThread::idealThreadCount(), 4);
}

TValidateThread::TValidateThread(QList<TVerifyTask> tasks, TVerifySink* sink, std::atomic<bool>& stop,
                                 quint64 run, int threads)
    : StopVerify(stop), m_tasks(std::move(tasks)), m_sink(sink), m_run(run), m_threads(qMax(1, threads))
{
}

// Waits without raising the stop flag, so an owner in a hurry must raise it first. The members the
// worker uses are destroyed after this wait.
TValidateThread::~TValidateThread()
{
    wait();
}

void TValidateThread::run()
{
    DoVerifyChecksums();
}

void TValidateThread::DoVerifyChecksums()
{
    StartTime = QDateTime::currentDateTime();
    Canceled = false;
    const int count = int(m_tasks.size());
    // The threads take entries in list order; whichever thread completes the
    // next entry in order hands on what is ready, in batches of at most 100 ms.
    std::vector<std::optional<TVerifyOutcome>> taken(static_cast<size_t>(count));
    // Claiming an index needs no lock; `taken`, `committed` and `pending` are guarded by
    // commitMutex while the threads run.
    std::atomic<int> next(0);
    std::mutex commitMutex;
    int committed = 0;
    QList<TVerifyOutcome> pending;
    QElapsedTimer sinceFlush;
    sinceFlush.start();
    // The threads call this holding commitMutex, so sink calls cannot overlap or change order.
    auto flush = [&] {
        if (pending.isEmpty())
            return;
        const QString url = committed < count ? m_tasks[committed].Url : QString();
        if (m_sink)
            m_sink->VerifyBatch(m_run, count, committed, url, std::move(pending));
        pending = {};
        sinceFlush.restart();
    };
    auto work = [&] {
        for (;;) {
            // Read before an index is claimed, so a stop lets the checks already begun finish.
            if (StopVerify.load())
                return;
            const int i = next.fetch_add(1);
            if (i >= count)
                return;
            // Hashing stays outside the lock; otherwise the threads would work one after another.
            TVerifyOutcome o = VerifyEntry(m_tasks[i], Hash);
            std::lock_guard<std::mutex> lock(commitMutex);
            taken[size_t(i)] = std::move(o);
            // If entries finish in the order 2, 0, 1, then 2 waits, 0 is committed alone, and 1
            // releases both 1 and 2.
            while (committed < count && taken[size_t(committed)]) {
                pending.append(std::move(*taken[size_t(committed)]));
                taken[size_t(committed)].reset();
                ++committed;
            }
            // Tested when an entry finishes, so a large file can stretch the interval.
            if (sinceFlush.elapsed() >= 100)
                flush();
        }
    };
    try {
        // The argument is one less than the threads wanted, with no more than one per entry: 4
        // threads and 2 entries give 1, an empty list gives 0.
        RunOnThreads(qMin(m_threads, qMax(1, count)) - 1, work);
    } catch (const std::exception& e) {
        LogRoutineError("TValidateThread", "DoVerifyChecksums", e);
    }
    // An entry left untaken after a stop ends the run; later ones are dropped.
    Canceled = committed < count;
    // The remainder goes out before VerifyDone, so the sink has every committed outcome when the
    // end is reported.
    flush();
    EndTime = QDateTime::currentDateTime();
    if (m_sink)
        m_sink->VerifyDone(m_run, Canceled, StartTime, EndTime);
}
