// Online mode of the main window: the open from the portal's archives with
// their cache, the study archive worker's end and the keep-alive request.

#include "mainwindow/mainwindow.h"

#include "core/base/log.h"
#include "core/folders/folders.h"
#include "core/model/applicationinfo.h"
#include "core/model/envelopes_us.h"
#include "core/online/cacheconfig.h"
#include "core/online/documenturl.h"
#include "core/online/handshake.h"
#include "core/online/onlinecontext.h"
#include "core/online/portalhttp.h"
#include "core/online/repeatedfailure.h"
#include "core/xml/xmldom.h"
#include "mainwindow/documents/contentpagecontrol.h"
#include "mainwindow/downloadstf.h"
#include "mainwindow/mainmessages.h"
#include "parsing/displayformat.h"
#include "parsing/dmparse.h"
#include "review/annotationws.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QThread>

#include <curl/curl.h>

#include <memory>
#include <stdexcept>

namespace {

// The division is by 1000.0 to keep the fraction: 1500 gives "1.500", where an integer division
// would lose the half second.
QString secondsText(qint64 ms)
{
    return QString::number(ms / 1000.0, 'f', 3);
}

// Set while UnzipToFolder runs, so its error box names the cached archive.
thread_local bool t_unzippingCacheArchive = false;

void showUnzipError(const QString& text, const QString& caption)
{
    // The text is put together here, on the thread that failed, because the flag is per thread.
    // Read later on the UI thread it would tell nothing about the failing archive. The box below
    // captures copies for the same delay.
    QString msg = text;
    if (t_unzippingCacheArchive)
        msg = QStringLiteral("Failed to open eCTD Application or Submission.\r\nDetail message: Unzip caching ZIP "
                             "file error. ") +
              text;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    // Dropped once the main window's close has begun (or it is gone).
    auto show = [msg, caption] {
        if (FrmMain && !FrmMain->IsClosing())
            MainMessageDlg(msg, caption, mtError, TMsgDlgButtons{mbOK});
    };
    // A worker hands the message over and goes on: the UI thread may be
    // waiting for it to end.
    if (QThread::currentThread() == app->thread())
        show();
    else
        QMetaObject::invokeMethod(app, show, Qt::QueuedConnection);
}

// The ok flag tells an empty path apart from a file that could not be read or has no CachePath
// element; both give an empty string.
QString readCachePathText(const QString& fileName, bool& ok)
{
    ok = false;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    TXmlDocument doc;
    if (!doc.LoadFromBytes(f.readAll(), fileName))
        return QString();
    const TXmlNode root = doc.DocumentElement();
    if (root.IsNull())
        return QString();
    const TXmlNode n = root.SelectSingleNode(QStringLiteral("./CachePath"));
    if (n.IsNull())
        return QString();
    ok = true;
    return n.Text();
}

// True for four ASCII digits and the extension, in either case: "0001.toc" and "0001.TOC" pass,
// while "12345.toc" fails on its length and "abcd.toc" on its letters.
bool isSequenceArchiveName(const QString& name)
{
    if (name.size() != 8 || !name.endsWith(QStringLiteral(".toc"), Qt::CaseInsensitive))
        return false;
    for (int i = 0; i < 4; ++i)
        if (name[i] < u'0' || name[i] > u'9')
            return false;
    return true;
}

// libcurl takes any count other than the one it delivered as a write error and ends the transfer.
// Without a write function it would print the body to standard output.
size_t discardBody(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// One GET; throws on a transport failure. The answer is not looked at.
void httpGet(const QString& url)
{
    CURL* curl = curl_easy_init();
    if (!curl)
        throw std::runtime_error("cannot create an HTTP client");
    // The guard frees the handle on each way out, including the throw at the end.
    const std::unique_ptr<CURL, void (*)(CURL*)> guard(curl, curl_easy_cleanup);
    const THttpSettings settings = GetHttpSettings();
    const QByteArray u = url.toUtf8();
    const QByteArray ca = QFile::encodeName(settings.CAInfoFile);
    // libcurl keeps the address of this buffer, so it has to outlive the transfer. It starts
    // empty, which lets the throw below fall back to the general text of the code when libcurl
    // wrote no details.
    char error[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_URL, u.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // Keeps libcurl from using signals for its timeouts, which a program with several threads
    // can't have.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A redirect is left unfollowed and counts as an answer. So does an error status such as 404
    // or 500, since libcurl reports these as success unless told otherwise.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
#if LIBCURL_VERSION_NUM >= 0x075500
    // The string form came with libcurl 7.85.0, which is 0x075500 in the version number; older
    // headers know just the bit mask in the other branch.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
#else
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, settings.ConnectTimeoutSeconds);
    // There is no limit on the total time. A transfer ends when it stays below this many bytes per
    // second for the number of seconds in the next option.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, settings.LowSpeedLimitBytes);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, settings.LowSpeedTimeSeconds);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discardBody);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    if (url.startsWith(QStringLiteral("https"), Qt::CaseInsensitive)) {
        // This sets the lowest TLS version accepted, so newer ones can still be agreed on. The
        // value 2 for the host check asks that the certificate match the host name.
        curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!ca.isEmpty())
            curl_easy_setopt(curl, CURLOPT_CAINFO, ca.constData());
    }
    const CURLcode rc = curl_easy_perform(curl);
    if (rc != CURLE_OK)
        throw std::runtime_error(error[0] ? error : curl_easy_strerror(rc));
}

} // namespace

// ------------------------------------------------------------------ cache

void TFrmMain::SyncCachePathWithDefault()
{
    // Carries the CachePath text of the installed template over to the user's file and leaves that
    // file's other content, such as the cached versions, in place. If either file is missing or
    // unreadable, nothing changes.
    const QString templateFile = GetSystemDir() + QStringLiteral("CacheConfig.xml");
    const QString userFile = GetCacheConfigFileName();
    if (!QFileInfo(templateFile).isFile() || !QFileInfo(userFile).isFile())
        return;
    bool ok = false;
    const QString wanted = readCachePathText(templateFile, ok);
    if (!ok)
        return;
    QFile f(userFile);
    if (!f.open(QIODevice::ReadOnly))
        return;
    TXmlDocument doc;
    if (!doc.LoadFromBytes(f.readAll(), userFile))
        return;
    // The file is closed before it is written again below, since an open handle can block
    // replacing it on Windows.
    f.close();
    const TXmlNode root = doc.DocumentElement();
    if (root.IsNull())
        return;
    TXmlNode n = root.SelectSingleNode(QStringLiteral("./CachePath"));
    // The file is rewritten only when the path differs. A user file without the element is left
    // alone, not given one.
    if (n.IsNull() || n.Text() == wanted)
        return;
    n.SetText(wanted);
    doc.SaveToFile(userFile, true);
}

bool TFrmMain::IsToCDownloadNeeded(const QString& ZipFileName, const QString& Version, QString& CachedPath,
                                   TCacheConfig* Config)
{
    // True means the archive has to be fetched, and without a configuration nothing is known to be
    // cached. CachedPath is filled in when an entry matches, so a caller can't rely on it
    // otherwise.
    if (!Config)
        return true;
    const TBackboneInfoManager* bm = m_dmParse->BackboneInfoManager.get();
    const TBackboneType kind = bm ? bm->BackboneType : btApplication;
    if (kind == btApplication || kind == btSubmission) {
        for (const auto& app : Config->CachedAppList) {
            // A matching entry is not enough: the archive must still lie beside its folder. For a
            // folder "/cache/123456" that is "/cache/123456.toc"; if it was deleted by hand, the
            // answer is to download again.
            if (app->ApplicationNum == ZipFileName && app->ToCVersion == Version) {
                CachedPath = Config->CachedPath;
                const QString folder = CacheFolderPath(CachedPath, ZipFileName);
                return folder.isEmpty() || !QFileInfo(folder + QStringLiteral(".toc")).isFile();
            }
        }
        return true;
    }
    // NeeS and plain folders: fetched every time, with the documents fetched again too
    for (const auto& app : Config->CachedAppList) {
        // This uses the parser's CachedDocsPath, so the caller has to set that for the current
        // application before asking. A failed deletion is logged and the download goes ahead.
        if (app->ApplicationNum != ZipFileName)
            continue;
        const QString docs = LocalPathOf(m_dmParse->CachedDocsPath);
        if (!docs.isEmpty() && QFileInfo(docs).isDir() && !DeleteCacheFolder(Config->CachedPath, docs))
            LogError(QStringLiteral("Deleting path of \"") + m_dmParse->CachedDocsPath + QStringLiteral("\" failed!"));
        break;
    }
    return true;
}

bool TFrmMain::IsSTFDownloadNeeded(const QString& ZipFileName, const QString& Version, QString& CachedPath,
                                   TCacheConfig* Config)
{
    // Works as the check for the table of contents does, with the study version and the ".stf"
    // file. It has no rule for NeeS; the open asks it just for applications and submissions.
    if (!Config)
        return true;
    for (const auto& app : Config->CachedAppList) {
        if (app->ApplicationNum == ZipFileName && app->STFVersiong == Version) {
            CachedPath = Config->CachedPath;
            // the same path the archive is downloaded to
            const QString folder = CacheFolderPath(CachedPath, ZipFileName);
            return folder.isEmpty() || !QFileInfo(folder + QStringLiteral(".stf")).isFile();
        }
    }
    return true;
}

bool TFrmMain::DownloadToFile(const QString& URL, const QString& LocalFile, THttpResult* outcome)
{
    // Pending events run before the blocking download, so the status text gets painted. Other
    // handlers can run here too, among them a close of the window.
    QCoreApplication::processEvents();
    return DownloadFile(URL, LocalFile, outcome);
}

void TFrmMain::RemoveFailedArchive(const QString& cacheRoot, const QString& archive, const QString& folder)
{
    if (QFileInfo::exists(archive) && !QFile::remove(archive))
        LogWarn(QStringLiteral("Deleting file of \"") + archive + QStringLiteral("\" failed!"));
    if (!folder.isEmpty() && QFileInfo(folder).isDir() && !DeleteCacheFolder(cacheRoot, folder))
        LogWarn(QStringLiteral("Deleting path of \"") + folder + QStringLiteral("\" failed!"));
    // the parents made for the folder go too while they are empty (rmdir keeps a folder with content)
    const QString root = QDir::cleanPath(cacheRoot);
    // The climb ends at the first parent that holds something or is not inside the cache root. For
    // "/cache/a/b" under "/cache" it tries "/cache/a", and rmdir refuses that while a second
    // folder is still in it.
    QString parent = QFileInfo(QDir::cleanPath(folder)).absolutePath();
    while (IsPathInsideFolder(parent, root) && QDir().rmdir(parent))
        parent = QFileInfo(parent).absolutePath();
}

bool TFrmMain::UnzipToFolder(const QString& ZipFile, const QString& Folder)
{
    if (!QFileInfo(ZipFile).isFile())
        return false;
    // The flag is raised just around this call, so errors from archives unpacked directly with
    // UnzipFileToLocalDir keep their plain text. A missing archive returns false above without an
    // error box.
    t_unzippingCacheArchive = true;
    const bool ok = UnzipFileToLocalDir(ZipFile, Folder);
    t_unzippingCacheArchive = false;
    return ok;
}

QString TFrmMain::GetLastFolderName(const QString& folder)
{
    // The slash is part of the result because callers append it directly to a folder:
    // "C:\cache\123456" gives "/123456". A path ending in a separator would give a bare "/", so
    // pass it without one.
    QString f = folder;
    f.replace(u'\\', u'/');
    const qsizetype p = f.lastIndexOf(u'/');
    return p < 0 ? QString() : u'/' + f.mid(p + 1);
}

void TFrmMain::ExtractInnerArchives(const QString& folder, QString& innerName)
{
    const QDir dir(folder);
    const QDir::Filters files = QDir::Files | QDir::NoSymLinks | QDir::Hidden;
    bool afterSequences = false;
    // Sorting by name brings archives such as "0001.toc" ahead of names that begin with a letter,
    // and the loop relies on that to know whether sequence archives came first. Sequence archives
    // stay packed.
    for (const QString& name : dir.entryList({QStringLiteral("*.toc")}, files, QDir::Name)) {
        if (isSequenceArchiveName(name)) {
            afterSequences = true;
            continue;
        }
        const QString base = name.left(name.size() - 4);
        // A base of "." or ".." would make the target below the folder itself or its parent, so
        // such names are passed over.
        if (base.isEmpty() || base == QStringLiteral(".") || base == QStringLiteral(".."))
            continue;
        // For "/c/app" holding "abc.toc" this gives "/abc" and the files go to "/c/app/abc"; with
        // "0001.toc" beside it they go to "/c/app" itself. The name is kept in both cases for the
        // compiled file names. The first such archive ends the loop.
        innerName = u'/' + base;
        const QString archive = folder + u'/' + name;
        UnzipFileToLocalDir(archive, afterSequences ? folder : folder + innerName);
        QFile::remove(archive);
        break;
    }
    // The folder is read again after the step above, so a ZIP that came out of the inner archive
    // directly into it is found as well. The first one by name is unpacked.
    const QStringList zips = dir.entryList({QStringLiteral("*.zip")}, files, QDir::Name);
    if (!zips.isEmpty()) {
        const QString archive = folder + u'/' + zips.first();
        UnzipFileToLocalDir(archive, folder);
        QFile::remove(archive);
    }
}

// ------------------------------------------------------------------ online open

void TFrmMain::TimerOpenAppTimer()
{
    // The timer serves as a one-time start of the open. The code below uses the message and its
    // FnGetToC without null tests and relies on IsOnlineHandshake for that.
    TimerOpenApp->stop();
    THandshakeMsg* msg = m_handshakeMsg.get();
    if (!IsOnlineHandshake(msg))
        return;
    TFnGetToC* toc = msg->FnGetToC;
    TDmParse* parser = m_dmParse.get();
    // A handler that is already installed is kept, so opening again or setting one beforehand does
    // not replace it.
    if (!OnlineContext().ShowUnzipError)
        OnlineContext().ShowUnzipError = showUnzipError;
    LogInfo(QStringLiteral("Online open of \"") + toc->ToCZipFileName + QStringLiteral("\" in \"") + windowTitle() +
            QStringLiteral("\""));

    // Without an announced version there is nothing to compare with the cache, so the open is
    // skipped; the review start-up at the end still runs.
    if (!toc->ToCVersion.isEmpty()) {
        const std::unique_ptr<TCacheConfig> config = std::make_unique<TCacheConfig>();
        // Other code reaches the configuration through this bare pointer while the open runs. The
        // object dies with this block, so each way out of it has to set the pointer back to null.
        CachedConfig = config.get();
        TCacheConfig& cfg = *config;

        // 1. The configuration.
        cfg.CacheConfigFileName = GetCacheConfigFileName();
        if (QFileInfo(cfg.CacheConfigFileName).isFile()) {
            // The path is brought in line before the file is read; the other way round this open
            // would still use the old cache folder.
            SyncCachePathWithDefault();
            cfg.ReadCachedConfig();
        } else {
            QDir().mkpath(QFileInfo(cfg.CacheConfigFileName).absolutePath());
            if (QFile::copy(GetSystemDir() + QStringLiteral("CacheConfig.xml"), cfg.CacheConfigFileName)) {
                // QFile::copy takes the permissions of the source along, and an installed template
                // may be read-only. The owner needs write access for the versions recorded later.
                QFile(cfg.CacheConfigFileName)
                    .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                    QFileDevice::ReadOther);
                cfg.ReadCachedConfig();
            } else {
                cfg.CachedPath = ExpandEnvPrefix(QString::fromLatin1(DefaultCachePathText));
            }
        }

        // 2. The cache folders.
        QString cacheRoot = cfg.CachedPath;
        if (cacheRoot.isEmpty())
            cacheRoot = ExpandEnvPrefix(QString::fromLatin1(DefaultCachePathText));
        cacheRoot = QDir::cleanPath(cacheRoot);
        // The cleaned path goes back into the configuration because the two download checks build
        // their folders from it. They would otherwise look for the archives in a different place
        // than this method writes them.
        cfg.CachedPath = cacheRoot;
        OnlineCacheRoot = cacheRoot;
        if (!QFileInfo(cacheRoot).isDir())
            QDir().mkpath(cacheRoot);
        const QString appFolder = CacheFolderPath(cacheRoot, toc->ToCZipFileName);
        // The open has to end here. With an empty folder name the paths below would begin at the
        // file system's root, and the later steps delete and create folders there.
        if (appFolder.isEmpty()) {
            LogError(QStringLiteral("The application number gives no folder inside the cache: ") +
                     EscapeForLog(toc->ToCZipFileName));
            MainMessageDlg(FormatPercentS(LangTextOr(QStringLiteral("msg.mainunit.online.bad.application.number"),
                                                     QStringLiteral("The portal's application number %s names no "
                                                                    "folder inside the documents cache. The "
                                                                    "application cannot be opened.")),
                                          {EscapeForLog(toc->ToCZipFileName)}),
                           mtError, TMsgDlgButtons{mbOK});
            CachedConfig = nullptr;
            return;
        }
        // The parser gets the folder with a slash at its end, while appFolder stays without one so
        // that adding ".toc" names a file beside the folder and not one inside it.
        parser->CachedDocsPath = appFolder + u'/';
        parser->CachedBackbonePath = appFolder + u'/';
        QString innerName;

        // 3. The study archive: its files go into the application folder beside the table of contents.
        const TBackboneInfoManager* bm = parser->BackboneInfoManager.get();
        const TBackboneType kind = bm ? bm->BackboneType : btApplication;
        const TFnGetSTF* stf = msg->FnGetSTF;
        const QString region = parser->ApplicationInfo ? parser->ApplicationInfo->Region : QString();
        QString stfArchive;
        bool stfNeeded = false;
        // A study archive is considered for applications and submissions outside the eaeu region
        // when the handshake announces a study version. Otherwise the archive name stays empty and
        // stfNeeded false, which the later steps rely on.
        if ((kind == btApplication || kind == btSubmission) && stf &&
            region.compare(QStringLiteral("eaeu"), Qt::CaseInsensitive) != 0 && !stf->STFVersion.isEmpty()) {
            const QString stfBase = CacheFolderPath(cacheRoot, stf->STFZipFileName);
            // A bad study archive name is logged and no more: the application still opens, without
            // its studies.
            if (stfBase.isEmpty()) {
                LogError(QStringLiteral("The study archive name gives no folder inside the cache: ") +
                         EscapeForLog(stf->STFZipFileName));
            } else {
                CachedSTFPath = appFolder + u'/';
                stfArchive = stfBase + QStringLiteral(".stf");
                QString stfRoot;
                stfNeeded = IsSTFDownloadNeeded(stf->STFZipFileName, stf->STFVersion, stfRoot, &cfg);
                if (stfNeeded) {
                    // the files of the old version go with its archive; the table of contents stays
                    if (QFileInfo::exists(stfArchive)) {
                        // The old archive serves as the list of files to take out of the folder,
                        // so it must be read before it is deleted.
                        RemoveArchiveFilesFromFolder(stfArchive, appFolder);
                        if (!QFile::remove(stfArchive))
                            LogWarn(QStringLiteral("Deleting file of \"") + stfArchive + QStringLiteral("\" failed!"));
                    }
                    // False says that study files are still to come. DownloadSTFEnded, or the end
                    // of the download branch when nothing was opened, sets it back to true.
                    parser->DownloadSTFFinished = false;
                } else {
                    parser->DownloadSTFFinished = true;
                }
            }
        }
        // Started once the table of contents is in place (its extraction starts from an empty folder).
        bool stfStarted = false;
        const auto startStudyWorker = [&] {
            // The flag makes a second call do nothing. The worker gets its own copies of all
            // values before it starts, because this method's locals are gone long before the
            // download ends.
            if (!stfNeeded || stfStarted || m_closing)
                return;
            stfStarted = true;
            auto* worker = new TDownloadSTF(this);
            worker->ZipURL = stf->CallbackFnURL;
            worker->ZipFileName = stfArchive;
            worker->UnzipedFolder = appFolder;
            worker->CacheRoot = cacheRoot;
            worker->STFZipFileName = stf->STFZipFileName;
            worker->STFVersion = stf->STFVersion;
            // The signal comes from the worker's thread and is handled later on the UI thread. The
            // QPointer turns null if StopDownloadSTF has deleted the worker in between. Deletion
            // is left to the event loop, since the worker is the sender of this signal.
            connect(worker, &QThread::finished, this, [this, worker = QPointer<TDownloadSTF>(worker)] {
                if (!worker) // deleted by the close
                    return;
                DownloadSTFEnded(worker);
                worker->deleteLater();
            });
            // The pointer is set before the start, so a close that begins at once can already find
            // the worker and stop it.
            DownloadSTFWorker = worker;
            worker->start();
        };

        const auto setCompiledNames = [&] {
            // innerName is read when the lambda is called, so it must be final by then. With
            // "/c/app" and "/abc" the names become "/c/app/abc.regional" and "/c/app/abc.index".
            parser->CompiledToCRegionalFileName = appFolder + innerName + QStringLiteral(".regional");
            parser->CompiledToCIndexFileName = appFolder + innerName + QStringLiteral(".index");
        };
        const auto openFolder = [&] {
            if (m_closing) // the close began while an archive error was shown
                return;
            startStudyWorker();
            if (toc->ToCType.toUpper() == QStringLiteral("EAEUSUBMISSION")) {
                // Taking fileName() drops any folders in the portal's path, so the dossier is
                // looked for directly in the application folder. If the address names no file,
                // OpenApp gets an empty name.
                const QString dossier = QFileInfo(GetFileNameFromPathParam(toc->CallbackFnURL)).fileName();
                OpenApp(appFolder + u'/', dossier.isEmpty() ? QString() : appFolder + u'/' + dossier);
            } else {
                OpenApp(appFolder + u'/');
            }
        };

        // 4. The table-of-contents archive.
        QString tocRoot;
        if (IsToCDownloadNeeded(toc->ToCZipFileName, toc->ToCVersion, tocRoot, &cfg)) {
            const QString archive = appFolder + QStringLiteral(".toc");
            if (QFileInfo::exists(archive) && !QFile::remove(archive))
                LogWarn(QStringLiteral("Deleting file of \"") + archive + QStringLiteral("\" failed!"));
            ShowStatusText(LangTextOr(QStringLiteral("str.downloading.toc"), QStringLiteral("Downloading ...")));
            QCoreApplication::processEvents();
            QElapsedTimer clock;
            clock.start();
            THttpResult outcome;
            // The existing folder is still untouched at this point. A failed download costs the
            // old archive, and without it the next check asks for a new download even if the
            // version matches.
            if (!DownloadToFile(toc->CallbackFnURL, archive, &outcome)) {
                LogError(QStringLiteral("Downloading backbone zip file failed (") + HttpFailureText(outcome) +
                         QStringLiteral("): ") + RedactURLForLog(EncodeDocumentURL(toc->CallbackFnURL)));
                MainMessageDlg(QStringLiteral("Downloading backbone zip file failed: ") + HttpFailureText(outcome) +
                                   u'.',
                               mtError, TMsgDlgButtons{mbOK});
            } else {
                LogInfo(QStringLiteral("Downloading ToC zip cost seconds: ") + secondsText(clock.elapsed()));
                if (!QFileInfo(archive).isFile()) {
                    LogError(QStringLiteral("The backbone zip file is missing after its download: ") + archive);
                } else {
                    clock.restart();
                    // a fresh folder: nothing of an older table of contents stays behind
                    const bool fresh = DeleteCacheFolder(cacheRoot, appFolder) && QDir().mkpath(appFolder);
                    // The unpacking is tried only when the folder was emptied and made again; the
                    // short-circuit keeps new files from being mixed with old ones.
                    if (!fresh || !UnzipToFolder(archive, appFolder)) {
                        LogInfo(QStringLiteral("Unzipping backbone zip file to local dir failed."));
                        // fetched anew next time: neither the archive nor its folder stays
                        RemoveFailedArchive(cacheRoot, archive, appFolder);
                    } else {
                        ExtractInnerArchives(appFolder, innerName);
                        // a cached study archive goes back into the fresh folder (fetched again next time when broken)
                        if (!stfNeeded && !stfArchive.isEmpty() && QFileInfo(stfArchive).isFile() &&
                            !UnzipFileToLocalDir(stfArchive, appFolder))
                            QFile::remove(stfArchive);
                        // With no inner archive the compiled files carry the folder's own name:
                        // "/c/123456" gives "/c/123456/123456.regional".
                        if (innerName.isEmpty())
                            innerName = GetLastFolderName(appFolder);
                        // The version is recorded only now, after the unpacking worked. Recorded
                        // earlier, a broken archive would pass as cached at the next open.
                        cfg.UpdateCachedConfig(toc->ToCZipFileName, toc->ToCVersion, cvtToC);
                        ShowStatusText(QString());
                        setCompiledNames();
                        const QFileInfo regional(parser->CompiledToCRegionalFileName);
                        // An empty file under the inner name counts as no file, and the name falls
                        // back to the folder's own. A missing file keeps the first name. The index
                        // is tested separately, so the two names may end up different.
                        if (regional.isFile() && regional.size() == 0) {
                            innerName = GetLastFolderName(appFolder);
                            parser->CompiledToCRegionalFileName = appFolder + innerName + QStringLiteral(".regional");
                        }
                        const QFileInfo index(parser->CompiledToCIndexFileName);
                        if (index.isFile() && index.size() == 0) {
                            innerName = GetLastFolderName(appFolder);
                            parser->CompiledToCIndexFileName = appFolder + innerName + QStringLiteral(".index");
                        }
                        LogInfo(QStringLiteral("Unzipping ToC zip cost seconds: ") + secondsText(clock.elapsed()));
                        openFolder();
                        LogInfo(QStringLiteral("Open the ectd application totally cost seconds: ") +
                                secondsText(QDateTime::currentMSecsSinceEpoch() - timeBegin));
                    }
                }
            }
            ShowStatusText(QString());
            // nothing was opened: no study archive is fetched for it
            if (!stfStarted && stfNeeded)
                parser->DownloadSTFFinished = true;
        } else {
            // 5. Cached in the announced version.
            innerName = GetLastFolderName(appFolder);
            setCompiledNames();
            openFolder();
            LogDebug(QStringLiteral("Open the ectd application as cached totally cost seconds: ") +
                     secondsText(QDateTime::currentMSecsSinceEpoch() - timeBegin));
        }
        CachedConfig = nullptr;
    }

    // The review start-up, queued behind this open.
    StartReviewSession();
}

// ------------------------------------------------------------------ context

void TFrmMain::BindOnlineContext(bool bind)
{
    TOnlineContext& oc = OnlineContext();
    TDmParse* parser = m_dmParse.get();
    if (!bind) {
        // Each part is cleared only if it still points to this window's data, so a window that
        // goes away leaves intact what another one has bound since.
        if (oc.HandshakeMsg == m_handshakeMsg.get())
            oc.HandshakeMsg = nullptr;
        // The address of CachedDocsPath stands for the whole group, as these fields are set
        // together below.
        if (parser && oc.CachedDocsPath == &parser->CachedDocsPath) {
            oc.HandshakeMsgProtocolType = nullptr;
            oc.SupportsFullTextSearch = nullptr;
            oc.FulltextSearchCallbackFnURL = nullptr;
            oc.CachedDocsPath = nullptr;
            oc.FindUS33ContainingApp = nullptr;
            oc.GetUSApplicationTypeDisplay = nullptr;
            oc.ActiveTabNodeInfo = nullptr;
        }
        return;
    }
    oc.HandshakeMsg = m_handshakeMsg.get();
    if (!parser)
        return;
    // The context gets addresses, not values, so it sees later changes in the parser. That also
    // means it must be unbound before the parser is destroyed.
    oc.HandshakeMsgProtocolType = &parser->HandshakeMsgProtocolType;
    oc.SupportsFullTextSearch = &parser->SupportsFullTextSearch;
    oc.FulltextSearchCallbackFnURL = &parser->FulltextSearchCallbackFnURL;
    oc.CachedDocsPath = &parser->CachedDocsPath;
    oc.FindUS33ContainingApp = [](const TSubmissionInfo* seq, TUS33ContainingApp& app) {
        if (!seq || !seq->USAdmin || !seq->USAdmin->US33Admin)
            return false;
        for (const TUS33Application* a : seq->USAdmin->US33Admin->ApplicationSet) {
            // The first application marked exactly "true" wins, and the comparison is
            // case-sensitive. Missing details give empty strings, and the result is still true.
            if (a && a->ContainingFiles == QLatin1String("true")) {
                app.AppNumber = a->ApplicationInfo ? a->ApplicationInfo->AppNumber : QString();
                app.AppType = a->ApplicationInfo ? a->ApplicationInfo->AppType : QString();
                app.SubmissionID = a->SubmissionInfo ? a->SubmissionInfo->SubmissionID : QString();
                return true;
            }
        }
        return false;
    };
    oc.GetUSApplicationTypeDisplay = [](const QString& code) { return ::GetUSApplicationTypeDisplay(code); };
    oc.ActiveTabNodeInfo = [this](PItemNodeInfo& record) {
        const int index = pcContent ? pcContent->ActivePageIndex() : -1;
        if (index < 0 || index >= pcContent->count())
            return TActiveTabState::NoActiveTab;
        // The caller's record is overwritten even when the list has nothing for this tab; it is
        // null then, and the state tells an open tab without a record apart from no tab at all.
        record = OpenedItemNodeInfoList.value(index);
        return record ? TActiveTabState::Record : TActiveTabState::NoRecord;
    };
}

void TFrmMain::StopDownloadSTF(bool join)
{
    TDownloadSTF* worker = DownloadSTFWorker.data();
    if (!worker)
        return;
    // Stop() asks the worker to end. Without join the method returns at once, and the finished
    // handler does the rest when the thread is done.
    worker->Stop();
    if (!join)
        return;
    // Disconnecting first keeps the finished handler from running for a worker that is deleted
    // here. The wait has to come before the delete, as destroying a running QThread ends the
    // program. DownloadSTFFinished is set by hand because that handler no longer does it.
    disconnect(worker, nullptr, this, nullptr);
    worker->wait();
    delete worker;
    if (m_dmParse)
        m_dmParse->DownloadSTFFinished = true;
}

void TFrmMain::DownloadSTFEnded(TDownloadSTF* worker)
{
    // The configuration of the open is gone by now, so a new object is used. A failed or stopped
    // download records no version and is fetched again next time.
    if (worker && worker->Succeeded()) {
        TCacheConfig cfg;
        cfg.CacheConfigFileName = GetCacheConfigFileName();
        cfg.UpdateCachedConfig(worker->STFZipFileName, worker->STFVersion, cvtSTF);
    }
    // Set after a failure too, so that code waiting for the studies goes on. The hook runs last
    // and finds the flag already set.
    m_dmParse->DownloadSTFFinished = true;
    if (DownloadSTFTerminateHook)
        DownloadSTFTerminateHook();
}

// ------------------------------------------------------------------ keep-alive

void TFrmMain::TimerKeepAliveTimer()
{
    // The timer rests during the request, which blocks this thread, and is started again at the
    // end. The interval thus counts from the end of one request to the start of the next.
    TimerKeepAlive->stop();
    TFnKeepAlive* fn = m_handshakeMsg ? m_handshakeMsg->FnKeepAlive : nullptr;
    if (!fn)
        return;
    // The stored address is changed in place. This does no harm on the next round, when there are
    // no spaces left to replace.
    fn->CallbackFnURL.replace(u' ', QStringLiteral("%20"));
    try {
        httpGet(fn->CallbackFnURL);
        PortalReachability(true, QString());
    } catch (const std::exception& e) {
        // A failed request is reported and the timer still starts again, so the keep-alive goes on
        // and notices when the portal is back.
        PortalReachability(false, QString::fromUtf8(e.what()));
    }
    // A timeout of zero or less from the handshake gives the default; an interval of 0 would fire
    // without pause.
    TimerKeepAlive->setInterval(fn->Timeout > 0 ? fn->Timeout : DefaultKeepAliveTimeout);
    TimerKeepAlive->start();
}

// ------------------------------------------------------------------ reachability

namespace {

qint64 MonotonicMs()
{
    // The clock starts with the first call, which returns about 0, and is shared from then on. The
    // values serve for measuring intervals and do not jump when the system time is changed.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

} // namespace

void TFrmMain::PortalReachability(bool answered, const QString& why)
{
    if (!m_portalFailure)
        m_portalFailure =
            std::make_unique<TRepeatedFailure>(QStringLiteral("Error occurred when sending heart beat. Error msg: "));
    // Answered() decides whether the return is worth a line, so a run of good answers does not
    // fill the log.
    if (answered) {
        if (m_portalFailure->Answered())
            LogInfo(QStringLiteral("The portal answers the heart beat again."));
    } else {
        // An empty line means that this failure needs no entry of its own. The status label below
        // is updated in any case.
        const QString line = m_portalFailure->Failed(why, MonotonicMs());
        if (!line.isEmpty())
            LogError(line);
    }
    ShowReachability();
}

void TFrmMain::ReviewReachability(bool answered, const QString& why)
{
    if (m_destroyed)
        return;
    if (!m_reviewFailure)
        m_reviewFailure =
            std::make_unique<TRepeatedFailure>(QStringLiteral("The review service is not reachable: "));
    if (answered) {
        if (m_reviewFailure->Answered())
            LogInfo(QStringLiteral("The review service answers again."));
        TimerReviewProbe->stop();
    } else {
        const QString line = m_reviewFailure->Failed(why, MonotonicMs());
        if (!line.isEmpty())
            LogError(line);
        // A start is needed only when nothing is under way: starting a running timer would push
        // its tick back with every new failure, and a running probe starts the timer itself when
        // it ends without success.
        if (!m_reviewProbeURL.isEmpty() && !TimerReviewProbe->isActive() && !m_reviewProbe)
            TimerReviewProbe->start();
    }
    ShowReachability();
}

void TFrmMain::ShowReachability()
{
    QStringList parts;
    if (m_portalFailure && m_portalFailure->Failing())
        parts << LangTextOr(QStringLiteral("msg.status.portal.unreachable"), QStringLiteral("The portal is not reachable."));
    if (m_reviewFailure && m_reviewFailure->Failing())
        parts << LangTextOr(QStringLiteral("msg.status.review.unreachable"),
                            QStringLiteral("The review service is not reachable."));
    // Both services can fail at once, and their texts are then joined by a space. With neither
    // failing the label is emptied and hidden.
    lblReachability->setText(parts.join(u' '));
    lblReachability->setVisible(!parts.isEmpty());
}

// One request to the review service off the UI thread: any answer says it is back.
void TFrmMain::TimerReviewProbeTimer()
{
    TimerReviewProbe->stop();
    // The state may have changed while the timer ran: the window may be closing, or another
    // request may have got an answer and made this probe needless.
    if (m_closing || m_reviewProbe || m_reviewProbeURL.isEmpty() || !m_reviewFailure || !m_reviewFailure->Failing())
        return;
    // The thread gets its own copy of the address, so it does not read the window's member while
    // the UI thread may change it.
    const QString url = m_reviewProbeURL;
    QThread* probe = QThread::create([url] {
        THttpResult outcome;
        HttpPostText(url, outcome);
        ReportReviewReachability(outcome);
    });
    probe->setParent(this);
    // With the window as context this runs on the UI thread, where the timer may be started, and
    // it is dropped if the window is gone.
    connect(probe, &QThread::finished, this, [this, probe] {
        probe->deleteLater();
        // still failing: ask again after the interval
        if (!m_closing && m_reviewFailure && m_reviewFailure->Failing())
            TimerReviewProbe->start();
    });
    m_reviewProbe = probe;
    probe->start();
}
