#pragma once

// One checksum verification at a time for the main window: fills the
// verification list, starts the worker, commits its ordered batches in the
// UI thread into the entries and the report window, and stops and awaits it
// before the model goes.

#include "properties/verifychecksums.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>

class TFrmVerifyResult;

class TVerifyRunner : public QObject, public TVerifySink
{
public:
    TVerifyRunner(TVerifyList& list, std::atomic<bool>& stop, bool& verifying, QObject* parent = nullptr);
    ~TVerifyRunner() override;

    // Starts a run over what `fill` adds; false (nothing started) while a run
    // is active or when `fill` adds nothing. `caption` (when not null) becomes
    // the report window's application text.
    bool Start(const std::function<void(TVerifyList&)>& fill, const QString* caption = nullptr);
    // Stops a running verification and waits for its end; its batches still
    // queued are dropped.
    void StopAndWait();
    bool Running() const { return m_thread != nullptr; }

    QPointer<TFrmVerifyResult> Window;
    std::function<void()> RepaintTrees;
    std::function<void(const QString&)> ShowStatusText;
    int Threads = VerifyThreadCount();
    TVerifyHash Hash; // the file hash; GetFileMD5 unless set

    void VerifyBatch(quint64 run, int count, int position, const QString& url,
                     QList<TVerifyOutcome> outcomes) override;
    void VerifyDone(quint64 run, bool canceled, const QDateTime& start, const QDateTime& end) override;

private:
    void Commit(quint64 run, int count, int position, const QString& url, const QList<TVerifyOutcome>& outcomes);
    void Finish(quint64 run, bool canceled, const QDateTime& start, const QDateTime& end);

    TVerifyList& m_list;
    std::atomic<bool>& m_stop;
    bool& m_verifying;
    std::unique_ptr<TValidateThread> m_thread;
    quint64 m_run = 0;
};
