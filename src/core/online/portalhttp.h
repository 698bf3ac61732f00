#pragma once

// The portal's HTTP requests (libcurl): an empty POST returning the answer,
// and the conditional download of one file with the headers
// "If-Modified-Since-Time" / "Last-Modified-Time" (decimal milliseconds since
// 1970-01-01 00:00:00 UTC).
//
// Every request: HTTP/1.1, POST (without body or content type but for HttpPostXml), the URL passed
// through EncodeDocumentURL, no redirects, a connect time-out and a low-speed
// abort (THttpSettings). "https" (any case) uses TLS 1.2 or later with the
// peer's certificate and host name verified. No state survives a call, so the
// functions may run on several threads at once.
//
// Only a 2xx answer is ever taken as a document: it is written to a temporary
// file beside the local copy and renamed over it when it is complete and not
// empty. A 304 keeps the earlier local copy; any other answer or a lost
// connection deletes it (a 404 as the caller's TNotFoundPolicy says), so a
// later download fetches the document again rather than show a stale copy.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <atomic>

// The certificate authorities the environment names for TLS peers: the
// standard SSL_CERT_FILE (a PEM file); empty when it is not set.
QString TrustedCAFileFromEnvironment();

struct THttpSettings
{
    // Certificate authorities to trust (a PEM file), SSL_CERT_FILE unless
    // set otherwise; empty: the system's roots. Peers are verified either way.
    QString CAInfoFile = TrustedCAFileFromEnvironment();
    long ConnectTimeoutSeconds = 15;
    // A transfer slower than LowSpeedLimitBytes per second for LowSpeedTimeSeconds is aborted.
    long LowSpeedLimitBytes = 1;
    long LowSpeedTimeSeconds = 30;
};
THttpSettings GetHttpSettings();
void SetHttpSettings(const THttpSettings& settings);

// Why a request gave no document.
enum class THttpFailure
{
    None,              // a 2xx answer (or 304 for a download with a copy)
    ConnectionRefused, // nothing listens at the address
    CouldNotConnect,   // no connection for another reason (host unknown, unreachable, TLS)
    TimedOut,          // no connection in time, or the answer stalled
    HttpStatus,        // the portal answered with a status other than 2xx
    EmptyAnswer,       // a 2xx answer without a body
    PathRefused,       // the local path was refused: nothing was requested
    Other              // anything else (the local file could not be written ...)
};

// The outcome of one request.
struct THttpResult
{
    bool Transferred = false; // a complete answer arrived
    long Status = 0;          // HTTP status, 0 without an answer
    QString Error;            // why it failed; empty on success
    THttpFailure Failure = THttpFailure::None;
    bool TooLarge = false;    // the answer passed the size limit
    bool IsSuccess() const { return Transferred && Status >= 200 && Status < 300; }
};
// "connection refused", "HTTP status 500", "timed out" ... with the client's detail.
QString HttpFailureText(const THttpResult& outcome);

// Posts the URL with an empty body and returns the answer of a 2xx reply;
// otherwise empty, with "Post: " and the error written with LogDebug.
QByteArray HttpPostText(const QString& url);
// The same with the outcome.
QByteArray HttpPostText(const QString& url, THttpResult& outcome);

// Posts an XML body (Content-Type "text/xml; charset=utf-8", SOAPAction "")
// with the transfer settings of HttpPostText and returns the answer's body
// whatever its status. An answer longer than maxBytes (-1: no limit) stops
// the transfer (outcome.TooLarge) and gives nothing, as any failed transfer.
// Logs nothing.
QByteArray HttpPostXml(const QString& url, const QByteArray& body, qint64 maxBytes, THttpResult& outcome);

// What a failed download does with the earlier local copy when the portal
// answers 404: the main program deletes it (the document was withdrawn), the
// PDF viewer keeps it.
enum class TNotFoundPolicy
{
    DeleteCopy,
    KeepCopy
};

// True when the local file is current afterwards: kept after a 304 (which
// needs an existing copy), or newly written from a non-empty 2xx answer and
// stamped with its "Last-Modified-Time". Any other outcome of the request
// (another status, an empty answer, no or a lost connection) gives false and
// deletes the earlier copy, a 404 only with TNotFoundPolicy::DeleteCopy. A
// copy stays when nothing was requested (its folder or file cannot be made)
// or *stop (when given) was set: the transfer is then aborted within a
// second and gives false. Throws std::runtime_error only when the stamp
// cannot be set (after the file was written).
bool HttpDownloadToFile(const QString& url, const QString& localFile, THttpResult* outcome = nullptr,
                        const std::atomic<bool>* stop = nullptr,
                        TNotFoundPolicy notFound = TNotFoundPolicy::DeleteCopy);
// The guarded form: false when the local folder cannot be made (nothing is
// requested) or the download throws (logged with "msg.mainunit.dl.file.error").
// *outcome (when given) says why a download failed.
bool DownloadFile(const QString& url, const QString& localFile, THttpResult* outcome = nullptr,
                  TNotFoundPolicy notFound = TNotFoundPolicy::DeleteCopy);
// Downloads into the online documents cache and returns the local path. A
// submission backbone drops the relative path's first part. A path that
// would leave the cache gives an empty result and no request. *ok (when
// given) receives DownloadFile's result.
QString DownloadToDocCache(const QString& url, const QString& relativePath, bool* ok = nullptr);
// The documents cache file DownloadToDocCache writes for the relative path;
// empty when it would leave the cache (logged) or no cache is set.
QString DocCacheFileOf(const QString& relativePath);

// The file's last-write time in milliseconds since 1970 (UTC); the file must exist.
qint64 GetFileModifiedTime(const QString& path);
// Sets the last-write time from a protocol stamp; throws std::runtime_error
// when the stamp is not a whole number or the file cannot be opened.
void SetFileModifiedTime(const QString& path, const QString& stamp);
// 1970-01-01 00:00:00 UTC plus the milliseconds.
QDateTime MsSince1970ToDateTime(qint64 ms);

// The model's "\" path text as a file-system path.
QString LocalPathOf(const QString& path);
