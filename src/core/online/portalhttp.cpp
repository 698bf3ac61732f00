/*
 * Posts requests to the portal through libcurl and delivers the answer to memory or to a local
 * file. The text, XML and download functions each fill a TTransfer and hand it to perform(), which
 * runs the request on a fresh handle and condenses the outcome into a THttpResult; writeBody() and
 * readHeader() fill the transfer meanwhile. A cached document passes through DocCacheFileOf(),
 * DownloadFile() and HttpDownloadToFile() in that order. The file time of a local copy carries the
 * portal's stamp from one download to the next, so it must not be changed in between. The settings
 * are shared under a mutex.
 */
#include "core/online/portalhttp.h"

#include "core/base/log.h"
#include "core/folders/folders.h"
#include "core/common/commoncontext.h"
#include "core/model/applicationinfo.h"
#include "core/online/cacheconfig.h"
#include "core/online/documenturl.h"
#include "core/online/onlinecontext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <curl/curl.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace {

// Held just long enough to copy g_settings in or out. perform() works on its own copy, so a change
// made during a transfer takes effect with the next request.
std::mutex g_settingsMutex;
THttpSettings g_settings;

void initCurlOnce()
{
    // Concurrent first callers wait here until the global initialisation has finished, so no
    // handle is created by perform() before it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Where one answer goes: memory or a file being written.
struct TTransfer
{
    // Valid only while perform() runs; the callbacks ask it for the status and the announced
    // length.
    CURL* curl = nullptr;
    QByteArray* memory = nullptr;
    QSaveFile* file = nullptr;
    QByteArray lastModifiedTime;
    // Counts only the bytes that were stored. Zero after a 2xx status is how HttpDownloadToFile()
    // recognises an empty answer.
    qint64 bodyBytes = 0;
    bool keepAnyStatus = false; // keep the body of a failure too
    qint64 maxBytes = -1;       // a longer body aborts the transfer (-1: no limit)
    // Set by writeBody() before it aborts, because curl reports the size limit and a failed disk
    // write with the same error code.
    bool overflow = false;
    const std::atomic<bool>* stop = nullptr; // set: the transfer is aborted
};

// Called by the client at least once a second, with or without data.
int checkStop(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* t = static_cast<const TTransfer*>(user);
    // A nonzero return makes curl end the transfer with an error, which failureOf() maps to Other.
    return t->stop && t->stop->load() ? 1 : 0;
}

bool isSuccessStatus(long status)
{
    // 304 is outside this range, so perform() reports it as a failure and HttpDownloadToFile() has
    // to treat it separately.
    return status >= 200 && status < 300;
}

// Takes one block of the body. Any return value other than the block's length makes curl abort; a
// discarded block therefore still returns its full length, so that the request ends with its HTTP
// status and not with a write error.
size_t writeBody(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<TTransfer*>(user);
    const size_t len = size * count;
    long status = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    if (!isSuccessStatus(status) && !t->keepAnyStatus)
        return len; // the body of a failure is never kept
    // Tested before storing, so a body of exactly maxBytes passes: with a limit of 100 and 60
    // bytes held, a block of 40 is taken and one of 41 aborts. Blocks stored earlier stay in the
    // buffer until the caller clears it.
    if (t->maxBytes >= 0 && t->bodyBytes + static_cast<qint64>(len) > t->maxBytes) {
        t->overflow = true;
        return 0; // aborts the transfer
    }
    if (t->memory) {
        // a large answer of announced length is given its room at once
        if (t->bodyBytes == 0 && t->memory->isEmpty()) {
            // Stays negative when the answer announces no length, and then nothing is reserved.
            // The room is also not reserved when the first block is already the whole body, or
            // when the announced length exceeds maxBytes or 2^40 bytes.
            curl_off_t announced = -1;
            if (curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
                announced > static_cast<curl_off_t>(len) && (t->maxBytes < 0 || announced <= t->maxBytes) &&
                announced <= (curl_off_t(1) << 40))
                t->memory->reserve(static_cast<qsizetype>(announced));
        }
        t->memory->append(data, static_cast<qsizetype>(len));
    }
    if (t->file && t->file->write(data, static_cast<qint64>(len)) != static_cast<qint64>(len))
        return 0; // aborts the transfer
    t->bodyBytes += static_cast<qint64>(len);
    return len;
}

// Called by curl for one complete header line at a time, status lines included. Only the stamp is
// picked out; the returned length tells curl to go on.
size_t readHeader(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<TTransfer*>(user);
    const size_t len = size * count;
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(len)).trimmed();
    if (line.startsWith("HTTP/")) {
        t->lastModifiedTime.clear(); // a new answer (after an interim one)
    } else {
        // Only the first colon separates name and value, so later colons stay in the value. A line
        // without a colon, such as the blank one ending the headers, is passed over.
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare("Last-Modified-Time", Qt::CaseInsensitive) == 0)
            t->lastModifiedTime = line.mid(colon + 1).trimmed();
    }
    return len;
}

struct TCurlDeleter
{
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct TSlistDeleter
{
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Reduces curl's codes to the kinds that HttpFailureText() words differently. osError counts only
// for a failed connection, where it separates a refusal from other causes; aborts by a callback
// end up in Other.
THttpFailure failureOf(CURLcode rc, long osError)
{
    switch (rc) {
    case CURLE_OK: return THttpFailure::None;
    case CURLE_COULDNT_CONNECT:
        return osError == ECONNREFUSED ? THttpFailure::ConnectionRefused : THttpFailure::CouldNotConnect;
    case CURLE_OPERATION_TIMEDOUT: return THttpFailure::TimedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return THttpFailure::CouldNotConnect;
    default: return THttpFailure::Other;
    }
}

// `body`: the request body; without one the POST is empty and has no content type.
THttpResult perform(const QString& url, const QList<QByteArray>& extraHeaders, TTransfer& transfer,
                    const QByteArray* body = nullptr)
{
    initCurlOnce();
    // One snapshot for the whole request, so that the timeouts and the CA file belong together.
    const THttpSettings settings = GetHttpSettings();
    THttpResult result;
    std::unique_ptr<CURL, TCurlDeleter> curl(curl_easy_init());
    if (!curl) {
        result.Error = QStringLiteral("The HTTP client could not be created.");
        return result;
    }
    CURL* c = curl.get();
    transfer.curl = c;

    // The byte arrays are named variables because curl is given raw pointers into them.
    const QByteArray target = EncodeDocumentURL(url).toUtf8();
    const QByteArray caInfo = settings.CAInfoFile.toLocal8Bit();
    char errorText[CURL_ERROR_SIZE] = {0};

    curl_slist* headers = nullptr;
    if (!body)
        headers = curl_slist_append(headers, "Content-Type:"); // no content type
    // Without this empty header curl may announce a larger body with "Expect: 100-continue" and
    // wait for the server before sending it.
    headers = curl_slist_append(headers, "Expect:");
    for (const QByteArray& h : extraHeaders)
        headers = curl_slist_append(headers, h.constData());
    // curl keeps the pointer and does not copy the list, so the list has to outlive
    // curl_easy_perform().
    std::unique_ptr<curl_slist, TSlistDeleter> headerList(headers);

    curl_easy_setopt(c, CURLOPT_URL, target.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is not followed; a 302, for example, comes back as the failure HttpStatus.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // curl does not copy the body either: the caller's array must stay unchanged until the request
    // is over.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body ? body->constData() : "");
    // The explicit size keeps curl from measuring the body as a C string, which would end at the
    // first zero byte.
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, body ? static_cast<long>(body->size()) : 0L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(c, CURLOPT_USERAGENT, "TESSARA Fyldo Viewer");
    curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to match the host name, in addition to the chain check
    // above.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caInfo.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caInfo.constData());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, settings.ConnectTimeoutSeconds);
    // No limit is set on the total time, so a long download may go on while data flows. One that
    // stays below this rate for LowSpeedTimeSeconds ends as TimedOut.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, settings.LowSpeedLimitBytes);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, settings.LowSpeedTimeSeconds);
    // Keeps curl from using signals for its timeouts, which would disturb a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // answers run to tens of megabytes: read in large blocks
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 512L * 1024L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &writeBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &readHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    if (transfer.stop) {
        // curl calls the progress function only when progress is switched on; it is off by
        // default.
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &checkStop);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    }

    const CURLcode rc = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.Status);
    // Says that the exchange was completed, whatever the status: a 404 is Transferred and still
    // gets the failure HttpStatus below.
    result.Transferred = rc == CURLE_OK;
    if (rc != CURLE_OK) {
        // curl does not fill the buffer for every error; the general text of the code stands in
        // then.
        result.Error = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(rc));
        long osError = 0;
        curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &osError);
        result.Failure = failureOf(rc, osError);
        if (transfer.overflow)
            result.Error = QStringLiteral("The answer is larger than %1 bytes.").arg(transfer.maxBytes);
    } else if (!isSuccessStatus(result.Status)) {
        result.Error = QStringLiteral("HTTP status %1").arg(result.Status);
        result.Failure = THttpFailure::HttpStatus;
    }
    // The handle is freed on return, while the transfer belongs to the caller and lives on.
    transfer.curl = nullptr;
    return result;
}

// Puts a and b in place of the first two "%s", in that order; an argument without a placeholder is
// dropped.
QString formatTwo(QString format, const QString& a, const QString& b)
{
    for (const QString& arg : {a, b}) {
        const qsizetype p = format.indexOf(QStringLiteral("%s"));
        if (p < 0)
            break;
        format.replace(p, 2, arg);
    }
    return format;
}

} // namespace

QString HttpFailureText(const THttpResult& outcome)
{
    switch (outcome.Failure) {
    case THttpFailure::None: return QString();
    case THttpFailure::ConnectionRefused: return QStringLiteral("connection refused");
    case THttpFailure::CouldNotConnect: return QStringLiteral("no connection: ") + outcome.Error;
    case THttpFailure::TimedOut: return QStringLiteral("timed out: ") + outcome.Error;
    case THttpFailure::HttpStatus: return QStringLiteral("HTTP status %1").arg(outcome.Status);
    case THttpFailure::EmptyAnswer: return QStringLiteral("empty answer (HTTP status %1)").arg(outcome.Status);
    case THttpFailure::PathRefused: return QStringLiteral("refused path");
    case THttpFailure::Other: break;
    }
    return outcome.Error.isEmpty() ? QStringLiteral("failed") : outcome.Error;
}

QString TrustedCAFileFromEnvironment()
{
    return qEnvironmentVariable("SSL_CERT_FILE").trimmed();
}

THttpSettings GetHttpSettings()
{
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    return g_settings;
}

void SetHttpSettings(const THttpSettings& settings)
{
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    g_settings = settings;
}

QString LocalPathOf(const QString& path)
{
    // Portal paths and cache folders may use "\", the Qt file classes expect "/": "APP1\0003"
    // becomes "APP1/0003".
    return QString(path).replace(u'\\', u'/');
}

QByteArray HttpPostText(const QString& url, THttpResult& outcome)
{
    QByteArray answer;
    TTransfer transfer;
    transfer.memory = &answer;
    outcome = perform(url, {}, transfer);
    if (!outcome.IsSuccess()) {
        LogDebug(QStringLiteral("Post: ") + outcome.Error);
        // Drops what arrived before a failure, so a caller never gets half an answer. An empty
        // result alone does not give the reason; outcome does.
        answer.clear();
    }
    return answer;
}

QByteArray HttpPostXml(const QString& url, const QByteArray& body, qint64 maxBytes, THttpResult& outcome)
{
    QByteArray answer;
    TTransfer transfer;
    transfer.memory = &answer;
    // A SOAP fault comes with status 500 and explains itself in the body, so the body is returned
    // for any status once the transfer is complete.
    transfer.keepAnyStatus = true;
    transfer.maxBytes = maxBytes;
    outcome = perform(url, {"Content-Type: text/xml; charset=utf-8", "SOAPAction: \"\""}, transfer, &body);
    outcome.TooLarge = transfer.overflow;
    if (!outcome.Transferred)
        answer.clear();
    return answer;
}

QByteArray HttpPostText(const QString& url)
{
    THttpResult outcome;
    return HttpPostText(url, outcome);
}

// Fetches url into localFile, or confirms the copy already there. True means that a usable file is
// in place, either new or unchanged (304); false may also mean that the earlier copy was deleted.
bool HttpDownloadToFile(const QString& url, const QString& localFile, THttpResult* result,
                        const std::atomic<bool>* stop, TNotFoundPolicy notFound)
{
    THttpResult ignored;
    THttpResult& outcomeOut = result ? *result : ignored;
    outcomeOut = THttpResult();
    const QString local = LocalPathOf(localFile);
    const QFileInfo info(local);
    // Noted before the request, since it decides three things: the time stamp sent, whether a 304
    // is acceptable, and whether there is a copy to delete after a failure.
    const bool hadCopy = info.isFile();
    QList<QByteArray> headers;
    // Empty without a local copy ("Name;" is how curl sends a header without a value).
    headers << (hadCopy ? "If-Modified-Since-Time: " + QByteArray::number(GetFileModifiedTime(local))
                        : QByteArray("If-Modified-Since-Time;"));
    const auto localFailure = [&outcomeOut](const QString& text) {
        outcomeOut.Failure = THttpFailure::Other;
        outcomeOut.Error = text;
        LogDebug(QStringLiteral("Download: ") + text);
        return false;
    };
    if (!QDir().mkpath(info.absolutePath()))
        return localFailure(QStringLiteral("the folder cannot be created: ") + info.absolutePath());
    // Writes to a temporary file that replaces the target only at commit(), so the earlier copy
    // stays intact during the transfer.
    QSaveFile file(local);
    // With the fallback, Qt would write straight into the target where no temporary file can be
    // created, and an aborted transfer would ruin the earlier copy.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return localFailure(QStringLiteral("the file cannot be written: ") + local);
    TTransfer transfer;
    transfer.file = &file;
    transfer.stop = stop;
    THttpResult outcome = perform(url, headers, transfer);

    // Has to come before the success test, because perform() has already marked the 304 as a
    // failure; with a local copy that mark is taken back.
    if (outcome.Transferred && outcome.Status == 304) {
        file.cancelWriting();
        if (!hadCopy) {
            LogDebug(QStringLiteral("Download: not modified, but there is no local copy: ") + local);
            outcome.Failure = THttpFailure::HttpStatus;
            outcome.Error = QStringLiteral("HTTP status 304 without a local copy");
        } else {
            outcome.Failure = THttpFailure::None;
            outcome.Error.clear();
        }
        outcomeOut = outcome;
        return hadCopy;
    }
    // A 2xx status without a body counts as a failure, so an empty file never replaces a copy.
    if (outcome.IsSuccess() && transfer.bodyBytes == 0) {
        outcome.Failure = THttpFailure::EmptyAnswer;
        outcome.Error = QStringLiteral("empty answer");
    }
    outcomeOut = outcome;
    if (!outcome.IsSuccess() || transfer.bodyBytes == 0) {
        file.cancelWriting();
        LogDebug(QStringLiteral("Download failed (") + RedactURLForLog(url) + QStringLiteral("): ") + outcome.Error);
        // The earlier copy is stale or withdrawn; a stop by the caller says nothing of it.
        const bool stopped = stop && stop->load();
        // After a status 500 or a timeout, for example, the copy is deleted; after a 404 it stays
        // only under KeepCopy.
        const bool keep = stopped || (outcome.Transferred && outcome.Status == 404 &&
                                      notFound == TNotFoundPolicy::KeepCopy);
        if (hadCopy && !keep && !QFile::remove(local))
            LogWarn(QStringLiteral("Download: the earlier copy cannot be deleted: ") + local);
        return false;
    }
    if (!file.commit())
        return localFailure(QStringLiteral("the file cannot be written: ") + local);
    // Set after commit(), which puts a new file with its own time in place. The next request sends
    // this stamp back as If-Modified-Since-Time. A stamp that is not a number throws.
    if (!transfer.lastModifiedTime.isEmpty())
        SetFileModifiedTime(local, QString::fromLatin1(transfer.lastModifiedTime));
    return true;
}

// Wraps HttpDownloadToFile() so that an exception, such as one from setting the file time, becomes
// a false result with its text in outcome.
bool DownloadFile(const QString& url, const QString& localFile, THttpResult* outcome, TNotFoundPolicy notFound)
{
    THttpResult ignored;
    THttpResult& out = outcome ? *outcome : ignored;
    out = THttpResult();
    const QString folder = QFileInfo(LocalPathOf(localFile)).absolutePath();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        out.Failure = THttpFailure::Other;
        out.Error = QStringLiteral("the folder cannot be created: ") + folder;
        return false;
    }
    try {
        return HttpDownloadToFile(url, localFile, &out, nullptr, notFound);
    } catch (const std::exception& e) {
        LogDebug(formatTwo(ContextCommonStr(QStringLiteral("msg.mainunit.dl.file.error")),
                           RedactURLForLog(EncodeDocumentURL(url)), QString::fromUtf8(e.what())));
        out.Failure = THttpFailure::Other;
        out.Error = QString::fromUtf8(e.what());
        return false;
    }
}

// Maps a document path to its file in the cache, or to an empty string when no cache is set or the
// path is refused. Nothing is created on disk.
QString DocCacheFileOf(const QString& relativePath)
{
    QString path = relativePath;
    const TBackboneInfoManager* bim = CommonContext().BackboneInfoManager;
    if (bim && (bim->BackboneType == btSubmission || bim->BackboneType == btNeeSSubm)) {
        // For these two backbone types the first folder is left out: "APP1\0003\a.pdf" becomes
        // "0003\a.pdf". Only "\" is looked for, so this has to happen before LocalPathOf()
        // converts the path.
        const qsizetype p = path.indexOf(u'\\');
        if (p >= 0)
            path = path.mid(p + 1);
    }
    const QString* root = OnlineContext().CachedDocsPath;
    if (!root || root->isEmpty()) {
        LogDebug(QStringLiteral("Download: no documents cache is set."));
        return QString();
    }
    const QString cacheRoot = LocalPathOf(*root);
    const QString relative = LocalPathOf(path);
    QString local = cacheRoot;
    if (!local.endsWith(u'/'))
        local += u'/';
    local += relative;
    // Whole parts are compared, so "a..b" is accepted while "x/../y" is refused even though it
    // would stay inside the cache.
    const QStringList parts = relative.split(u'/');
    if (relative.isEmpty() || relative.startsWith(u'/') || parts.contains(QStringLiteral("..")) ||
        !IsPathInsideFolder(local, cacheRoot)) {
        LogWarn(QStringLiteral("Refused a document path outside the documents cache: ") + relativePath);
        return QString();
    }
    return local;
}

// Returns the local path even when the download fails, so the caller needs ok to know the result;
// an empty string means that no path could be formed.
QString DownloadToDocCache(const QString& url, const QString& relativePath, bool* ok)
{
    if (ok)
        *ok = false;
    const QString local = DocCacheFileOf(relativePath);
    if (local.isEmpty())
        return QString();
    const bool done = DownloadFile(url, local);
    if (ok)
        *ok = done;
    return local;
}

qint64 GetFileModifiedTime(const QString& path)
{
    return QFileInfo(LocalPathOf(path)).lastModified().toMSecsSinceEpoch();
}

// Takes the stamp as milliseconds since 1970 in decimal text, the unit GetFileModifiedTime()
// returns. Each failure throws std::runtime_error.
void SetFileModifiedTime(const QString& path, const QString& stamp)
{
    bool ok = false;
    const qint64 ms = stamp.trimmed().toLongLong(&ok);
    if (!ok)
        throw std::runtime_error("\"" + stamp.toStdString() + "\" is not a valid time stamp");
    QFile file(LocalPathOf(path));
    // Setting the time needs an open file; ReadWrite keeps the content, whereas WriteOnly alone
    // would truncate it.
    if (!file.open(QIODevice::ReadWrite))
        throw std::runtime_error("Cannot open file \"" + path.toStdString() + "\": " + file.errorString().toStdString());
    if (!file.setFileTime(MsSince1970ToDateTime(ms), QFileDevice::FileModificationTime))
        throw std::runtime_error("Cannot set the time of \"" + path.toStdString() + "\"");
}

QDateTime MsSince1970ToDateTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}
