#pragma once

// The worker that fetches the study archive of an online application and
// extracts it into the application's cache folder.

#include <QString>
#include <QThread>

#include <atomic>

class TDownloadSTF : public QThread
{
    Q_OBJECT
public:
    explicit TDownloadSTF(QObject* parent = nullptr);
    // Stops a running download and waits for it to end.
    ~TDownloadSTF() override;

    // Aborts the download (within a second) and leaves the extraction out;
    // the worker ends without waiting for the UI thread.
    void Stop() { m_stop = true; }

    // Set before start().
    QString ZipURL;        // the study function's callback URL
    QString ZipFileName;   // the local archive
    QString UnzipedFolder; // the application's cache folder, filled by the extraction
    QString CacheRoot;     // ZipFileName and UnzipedFolder must lie inside it
    // What the owner records once the archive is in place.
    QString STFZipFileName;
    QString STFVersion;

    // True when the archive was downloaded and every entry extracted.
    bool Succeeded() const { return m_succeeded.load(); }

protected:
    void run() override;

private:
    std::atomic<bool> m_succeeded{false};
    std::atomic<bool> m_stop{false};
};
