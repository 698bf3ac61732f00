/*
 * Runs on its own thread and works in three stages: check the paths, download the archive, extract
 * it. Each failing stage logs or returns and leaves m_succeeded false, so the owner reads
 * Succeeded() after the thread ends. The fields are plain strings shared with the creating thread,
 * so they must be set before start(). m_stop and m_succeeded are atomic and may be used while the
 * worker runs.
 */
#include "mainwindow/downloadstf.h"

#include "core/base/log.h"
#include "core/folders/folders.h"
#include "core/online/cacheconfig.h"
#include "core/online/documenturl.h"
#include "core/online/portalhttp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <exception>

TDownloadSTF::TDownloadSTF(QObject* parent) : QThread(parent) {}

TDownloadSTF::~TDownloadSTF()
{
    // The flag comes first so that wait() is short; the wait keeps the members alive until run()
    // has returned.
    Stop();
    wait();
}

void TDownloadSTF::run()
{
    // A worker started again must not report the result of its earlier run.
    m_succeeded = false;
    const QString url = ZipURL + QStringLiteral("&STFOnly=true");
    // Checked before a folder is made or a byte written, so a path outside CacheRoot leaves the
    // disk untouched.
    if (!IsPathInsideFolder(ZipFileName, CacheRoot) || !IsPathInsideFolder(UnzipedFolder, CacheRoot)) {
        LogError(QStringLiteral("TDownloadSTF: the study archive does not lie inside the cache: ") + ZipFileName);
        return;
    }
    const QString zipFolder = QFileInfo(ZipFileName).absolutePath();
    if (!QFileInfo(zipFolder).isDir() && !QDir().mkpath(zipFolder))
        return;

    bool downloaded = false;
    QElapsedTimer clock;
    clock.start();
    THttpResult outcome;
    try {
        // The address of m_stop goes along, which lets Stop() end the transfer from another
        // thread.
        downloaded = HttpDownloadToFile(url, ZipFileName, &outcome, &m_stop);
        LogDebug(QStringLiteral("Downloading STF zip cost seconds: ") +
                 QString::number(clock.elapsed() / 1000.0, 'f', 3));
    } catch (const std::exception& e) {
        LogDebug(QStringLiteral("TDownloadSTF-URLDownloadToFile() error msg:  ") +
                 RedactURLForLog(EncodeDocumentURL(url)) + QStringLiteral(". ") + QString::fromUtf8(e.what()));
        return;
    }
    // Tested before the download result, so a stopped transfer is not logged as a failure.
    if (m_stop) {
        LogDebug(QStringLiteral("TDownloadSTF: stopped."));
        return;
    }
    if (!downloaded) {
        LogError(QStringLiteral("Downloading STF zip file failed (") + HttpFailureText(outcome) +
                 QStringLiteral("): ") + RedactURLForLog(EncodeDocumentURL(url)));
        return;
    }
    if (!QFileInfo(ZipFileName).isFile())
        return;

    try {
        LogDebug(QStringLiteral("Zip file [") + ZipFileName + QStringLiteral("] exists and preparing to be unzipped."));
        // the owner removed the files of an older version; the table of contents shares the folder
        if (!QDir().mkpath(UnzipedFolder)) {
            LogError(QStringLiteral("TDownloadSTF-UnzipFileToLocalDir error msg: cannot prepare folder ") +
                     UnzipedFolder);
            return;
        }
        const bool extracted = UnzipFileToLocalDir(ZipFileName, UnzipedFolder);
        LogDebug(QStringLiteral("Finished unzipped zip file in thread TDownloadSTF."));
        m_succeeded = extracted;
        if (!extracted) {
            // fetched anew next time: the archive and what came of it go
            RemoveArchiveFilesFromFolder(ZipFileName, UnzipedFolder);
            if (!QFile::remove(ZipFileName))
                LogWarn(QStringLiteral("Deleting file of \"") + ZipFileName + QStringLiteral("\" failed!"));
        }
    } catch (const std::exception& e) {
        LogDebug(QStringLiteral("TDownloadSTF-UnzipFileToLocalDir error msg: ") + QString::fromUtf8(e.what()));
    }
}
