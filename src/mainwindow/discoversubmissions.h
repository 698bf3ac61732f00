#pragma once

// The worker of "Discover Submissions...": walks a folder tree for
// application folders and describes each by its own files, off the UI
// thread. It touches no window: the status text goes out through a queued
// signal, and the entries found are taken by the UI thread after the end,
// which merges them into the list file and reloads the lists.

#include "core/appentry/providerapp.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

class TSettings;

class TDiscoverSubmissionsThd : public QThread
{
    Q_OBJECT
public:
    // settings: read only while the worker runs (may be null).
    TDiscoverSubmissionsThd(const QString& SubmissionsDir, const TSettings* settings, QObject* parent = nullptr);
    ~TDiscoverSubmissionsThd() override;

    const QString FSubmissionsDir;
    // Tested between folders.
    std::atomic<bool> Stopped{false};
    // True when the folder existed and the walk ran to its end.
    bool Completed() const { return m_completed; }
    // The entries found, for the UI thread after the end.
    std::vector<std::unique_ptr<TProviderApp>> TakeEntries() { return std::move(m_entries); }

signals:
    // FStatus for the status pane ("Discovering Submissions..." while folders are found).
    void StatusChanged(const QString& FStatus);

protected:
    void run() override;

private:
    const TSettings* m_settings;
    bool m_completed = false;
    std::vector<std::unique_ptr<TProviderApp>> m_entries;
};
