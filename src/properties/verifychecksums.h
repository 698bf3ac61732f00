#pragma once

// Checksum verification without windows: the verification list (documents
// and the backbone files of their sequences), the check of one entry, and the
// worker that hashes the list on a few threads and hands its outcomes, in
// list order, to a sink.

#include "core/model/applicationinfo.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// The verification list over the main window's list of entries. Document
// entries are the model's leaves (borrowed); backbone entries are made here
// and owned until the list is cleared.
class TVerifyList
{
public:
    explicit TVerifyList(QList<TLeafInfo*>& items);
    ~TVerifyList();
    TVerifyList(const TVerifyList&) = delete;
    TVerifyList& operator=(const TVerifyList&) = delete;

    // Empties the list and frees its backbone entries.
    void Clear();
    // The two backbone entries of the leaf's sequence, then the leaf unless
    // an entry with its ID, sequence and address but another container file
    // is listed.
    void AddToVerifyList(TLeafInfo* leaf);
    // The index and the regional backbone entry of a sequence, each unless an
    // entry with its address is listed.
    void AddBackboneChecksumItems(TSubmissionInfo* subm);

    QList<TLeafInfo*>& Items;
    // The document address of a leaf (GetLeafDocumentURL unless set).
    std::function<QString(const TLeafInfo*)> DocumentUrl;

private:
    QString UrlOf(const TLeafInfo* leaf) const;
    void Append(TLeafInfo* entry);
    void AppendBackbone(std::unique_ptr<TLeafInfo> entry);

    std::vector<std::unique_ptr<TLeafInfo>> m_backbones;
    QSet<QString> m_urls;                                  // addresses of every entry
    QSet<const TSubmissionInfo*> m_sequences;              // sequences whose backbone entries were offered
    QHash<QString, QSet<QString>> m_containers;            // ID, sequence, address -> container files
};

// What the worker reads of one entry, copied in the UI thread before the start.
struct TVerifyTask
{
    TLeafInfo* Entry = nullptr; // never read by the worker
    QString Url;
    QString Checksum;
    QString ChecksumType;
    TChecksumVerifyStatus Status = cvsUnverified;
    TChecksumVerifyItem Item = cviLeafFile;
    bool Deleted = false; // operation "delete": checked, no row
};

// The outcome of one entry; the UI thread writes it into the entry.
struct TVerifyOutcome
{
    TLeafInfo* Entry = nullptr;
    bool Changed = false; // Status and Actual replace the entry's
    TChecksumVerifyStatus Status = cvsUnverified;
    QString Actual;
    bool Row = true;
};

QList<TVerifyTask> MakeVerifyTasks(const QList<TLeafInfo*>& entries);
// The file's MD5, or empty when it cannot be read.
using TVerifyHash = std::function<QString(const QString& fileName)>;
// The check of one entry. A missing, unreadable or directory file is
// cvsFileNotFound (logged); empty checksums never match; hex digits match in
// any case; another checksum type than "md5" leaves the entry as it is.
TVerifyOutcome VerifyEntry(const TVerifyTask& task, const TVerifyHash& hash);
// Writes an outcome into its entry (UI thread).
void ApplyVerifyOutcome(const TVerifyOutcome& outcome);

// Receives the worker's outcomes; called on the worker's thread.
class TVerifySink
{
public:
    virtual ~TVerifySink() = default;
    // Outcomes in list order; `position` is the index of the entry after the
    // last one, `url` its address for the progress text.
    virtual void VerifyBatch(quint64 run, int count, int position, const QString& url,
                             QList<TVerifyOutcome> outcomes) = 0;
    // The run's end; `canceled` when a stop ended it.
    virtual void VerifyDone(quint64 run, bool canceled, const QDateTime& start, const QDateTime& end) = 0;
};

// The worker. `StopVerify` is read before each entry is taken; outcomes of
// entries after the first one left untaken are dropped.
class TValidateThread : public QThread
{
public:
    TValidateThread(QList<TVerifyTask> tasks, TVerifySink* sink, std::atomic<bool>& stop, quint64 run,
                    int threads);
    ~TValidateThread() override;

    void DoVerifyChecksums();

    std::atomic<bool>& StopVerify;
    QDateTime StartTime, EndTime;
    TVerifyHash Hash;
    bool Canceled = false;

protected:
    void run() override; // Execute

private:
    QList<TVerifyTask> m_tasks;
    TVerifySink* m_sink;
    quint64 m_run;
    int m_threads;
};

// The threads a verification hashes on.
int VerifyThreadCount();
