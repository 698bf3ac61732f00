/*
 * The constructor walks the sample folder once and packs its files into two archives held in
 * memory, while documents are opened from disk on each request. After that, control enters through
 * handle(), which m_portal calls for a request: it first settles the up and down switches, then
 * passes review paths to Review, and otherwise picks an answer by the first path segment.
 * Handshake() writes the URLs that a client is expected to call back, so its function paths and
 * the branches of handle() must stay in step. Tests steer the answers through the public fields
 * and read the outcome through Served(), Of() and Count(), which share a log guarded by m_mutex.
 */
#pragma once

// A portal on 127.0.0.1 that serves one application built from a sample
// folder: the handshake message naming every portal function, the zipped
// table of contents (everything but the documents and the study files), the
// zipped study files and the documents with their time stamps. It keeps a log
// of every request with the status it was answered with.

#include "reviewservice.h"
#include "testsupport.h"
#include "testzip.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <atomic>


struct TServedRequest
{
    QByteArray Method;
    QByteArray Function; // the path without the leading "/" and the query
    QByteArray Target;   // path and query as sent
    // Stays 0 for a request whose connection was closed unanswered, so 0 is a real value in the
    // log and not a missing one.
    int Status = 0;
    // Filled in only for requests that handle() answers itself; entries for the review service,
    // the up and down switches and dropped connections hold false even if the header was sent.
    bool HadIfModifiedSince = false; // a time stamp in "If-Modified-Since-Time"
};

class TSamplePortal
{
public:
    // The documents' time stamp, milliseconds since 1970.
    static constexpr qint64 DocumentTime = 1700000000000;

    // `review`: the review service answering "/ovrix" and "/user-servlet" (none: 404).
    TSamplePortal(const QString& sampleFolder, QString applicationNumber, bool tls = false,
                  const QString& certFile = QString(), const QString& keyFile = QString(),
                  TTestReviewService* review = nullptr, quint16 port = 0)
        : AppNumber(std::move(applicationNumber)), Review(review), m_folder(sampleFolder),
          m_portal(tls, certFile, keyFile, port)
    {
        // The "stf-" test comes first and is case-sensitive, so "m5/stf-1.xml" goes to the study
        // archive, and so would "stf-1.pdf". Of the rest, files ending in ".pdf" in any case are
        // left out, and everything else goes to the table of contents. Both lists keep paths
        // relative to the sample folder as entry names.
        QList<QPair<QString, QByteArray>> toc, stf;
        QDirIterator it(sampleFolder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString rel = QDir(sampleFolder).relativeFilePath(file);
            QFile f(file);
            f.open(QIODevice::ReadOnly);
            if (QFileInfo(file).fileName().startsWith("stf-"))
                stf << qMakePair(rel, f.readAll());
            else if (!rel.endsWith(".pdf", Qt::CaseInsensitive))
                toc << qMakePair(rel, f.readAll());
        }
        TocZip = MakeZipArchive(toc);
        StfZip = MakeZipArchive(stf);
        for (const auto& e : stf)
            StudyPaths << e.first;
        // Installed last, when both archives and StudyPaths are filled, so handle() never works on
        // half-built ones. The lambda keeps `this`, so the object has to stay at its address while
        // the portal runs.
        m_portal.SetHandler([this](const TPortalRequest& r) { return handle(r); });
    }

    QString Url(const QString& path) const { return m_portal.Url(path); }
    quint16 Port() const { return m_portal.Port(); }
    QString HandshakeLink() const { return "fyldo://" + Url("/handshake"); }

    // The handshake message; the keep-alive "timeout" in seconds (none when negative).
    QByteArray Handshake(int keepAliveSeconds = 1) const
    {
        // Only the URL is escaped here, turning the "&" before "relativepath={1}" into "&amp;";
        // `order` and `params` go in as ready markup, so callers must escape values themselves, as
        // is done for CurrentUser. An empty one leaves its element out altogether.
        const auto fn = [this](const char* name, const QString& url, const QString& order = QString(),
                               const QString& params = QString()) {
            QString s = QString("  <fn name=\"%1\" protocoltype=\"www\" callback-encoding=\"UTF-8\">\n"
                                "   <callback-fn>%2</callback-fn>\n")
                            .arg(name, url.toHtmlEscaped());
            if (!order.isEmpty())
                s += "   <callback-parameters>" + order + "</callback-parameters>\n";
            if (!params.isEmpty())
                s += "   <parameters>" + params + "</parameters>\n";
            return s + "  </fn>\n";
        };
        const QString number = AppNumber;
        QString x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<handshake>\n <callbackfunctions>\n";
        x += fn("get-toc", Url("/get-toc?app=" + number), {},
                "<param name=\"toc-version\">" + TocVersion + "</param><param name=\"application-number\">" + number +
                    "</param><param name=\"asType\">APPLICATION</param>");
        x += fn("get-stf", Url("/get-stf?app=" + number), {},
                "<param name=\"stf-version\">" + StfVersion + "</param><param name=\"application-number\">" + number +
                    ";</param><param name=\"asType\">APPLICATION</param>");
        x += fn("get-app-list", Url("/get-app-list"));
        x += fn("get-document", Url("/get-document?ectdNum=" + number + "&relativepath={1}"),
                "<param-order>relativepath</param-order>");
        x += fn("get-chronology-by-app", Url("/get-chronology-by-app?app=" + number));
        x += fn("getfulltextsearch", Url("/getfulltextsearch?keyword={1}&max={2}"),
                "<param-order>keyword</param-order><param-order>max</param-order>");
        // A negative number passes an empty string, so the function is announced without any
        // parameters element rather than with an empty timeout.
        x += fn("keep-alive", Url("/keep-alive?user=test user"), {},
                keepAliveSeconds < 0 ? QString()
                                     : "<param name=\"timeout\">" + QString::number(keepAliveSeconds) + "</param>");
        x += fn("get-ovrix-webservice", Url("/ovrix"), {}, "<param name=\"ectd-path\">" + number + "</param>");
        x += fn("get-user-servlet", Url("/user-servlet?"), {}, "<param name=\"current-user\">" + CurrentUser.toHtmlEscaped() + "</param>");
        x += fn("get-doc-by-id", Url("/get-doc-by-id?id={1}"), "<param-order>id</param-order>");
        x += " </callbackfunctions>\n</handshake>\n";
        return x.toUtf8();
    }

    // Returns a copy taken under the lock, so a test can go through it while further requests are
    // being logged.
    QList<TServedRequest> Served() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_served;
    }
    // A negative status matches any, while 0 counts the dropped connections. The sum reads as n +=
    // ((function matches && status matches) ? 1 : 0), so Count("get-document", 304) counts just
    // the "not modified" answers.
    int Count(const QByteArray& function, int status = -1) const
    {
        int n = 0;
        for (const auto& r : Served())
            n += r.Function == function && (status < 0 || r.Status == status) ? 1 : 0;
        return n;
    }
    QList<TServedRequest> Of(const QByteArray& function) const
    {
        QList<TServedRequest> out;
        for (const auto& r : Served())
            if (r.Function == function)
                out << r;
        return out;
    }

    QString AppNumber;
    QString TocVersion = "7";
    QString StfVersion = "3";
    // Used only when handle() serves the handshake; a direct call of Handshake() without an
    // argument takes its own default of 1 instead.
    int KeepAliveSeconds = 1; // what the served handshake announces
    QByteArray TocZip;
    QByteArray StfZip;
    QStringList StudyPaths; // relative to the application folder
    bool StallStudyArchive = false; // the study archive's answer stops after its headers
    // When set, answers the document requests instead of the sample folder (relative path given).
    std::function<TPortalReply(const QString& relativePath)> DocumentAnswer;
    // Other than 0, every document request is answered with this status and
    // no body (200: an empty answer); GET /portal-control?document-status=N
    // sets it while the portal runs.
    std::atomic<int> DocumentStatus{0};
    // Not owned: the service must outlive the requests served here.
    TTestReviewService* Review = nullptr;
    QString CurrentUser = "tester"; // the handshake's user
    // While set, the review service's or the portal's requests have their connection closed unanswered
    // (also at "/review-control?down=review|portal" and "?up=review|portal").
    std::atomic<bool> ReviewDown{false};
    std::atomic<bool> PortalDown{false};
    // When set, answers the full-text search (the keyword given); otherwise the
    // answer lists the sample's documents whose file name contains the keyword.
    std::function<TPortalReply(const QString& keyword)> FullTextAnswer;

private:
    TPortalReply handle(const TPortalRequest& r)
    {
        // QUrl needs a scheme and host to split path from query, so a dummy host is put in front.
        // "/get-document?relativepath=a.pdf" then gives the function "get-document".
        const QUrl url(QString::fromUtf8("http://x" + r.Path));
        const QByteArray function = url.path().mid(1).toUtf8();
        const QUrlQuery query(url);
        // Must come before the check for downed services, otherwise "?up=portal" could not bring
        // the portal back. Other review-control requests go on to the review service.
        if (function == "review-control" && (query.hasQueryItem("down") || query.hasQueryItem("up"))) {
            TPortalReply reply = upDown(query);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_served << TServedRequest{r.Method, function, r.Path, reply.Status, false};
            return reply;
        }
        // Control requests are not counted as review traffic, so they still reach the service
        // while ReviewDown is set.
        const bool review = Review && TTestReviewService::Handles(r.Path) && function != "review-control";
        // PortalDown also drops /portal-control; only /review-control, or the field itself, ends
        // that state. With Review null, the review paths count as portal requests here.
        if ((review && ReviewDown) || (!review && function != "review-control" && PortalDown)) {
            TPortalReply dropped;
            dropped.DropConnection = true;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_served << TServedRequest{r.Method, function, r.Path, 0, false};
            return dropped;
        }
        if (Review && TTestReviewService::Handles(r.Path)) {
            // Called without holding m_mutex, so the log stays readable while the service works;
            // the lock covers only the entry.
            const TPortalReply answer = Review->Handle(r);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_served << TServedRequest{r.Method, function, r.Path, answer.Status, false};
            return answer;
        }
        TPortalReply reply;
        // Writes into `reply` by reference and adds the stamp that a client can send back as
        // "If-Modified-Since-Time".
        const auto stamped = [&](const QByteArray& body) {
            reply.Body = body;
            reply.Headers << qMakePair(QByteArray("Last-Modified-Time"), QByteArray::number(DocumentTime));
        };
        if (function == "handshake") {
            reply.Body = Handshake(KeepAliveSeconds);
            reply.Headers << qMakePair(QByteArray("Content-Type"), QByteArray("text/xml"));
        } else if (function == "get-toc") {
            stamped(TocZip);
        } else if (function == "get-stf" && query.queryItemValue("STFOnly") == "true") {
            // The handshake's URL lacks "STFOnly=true", so the caller has to append it; without it
            // the request falls through to 404.
            stamped(StfZip);
            reply.StallAfterHeaders = StallStudyArchive;
        } else if (function == "portal-control") {
            bool ok = false;
            const int status = query.queryItemValue("document-status").toInt(&ok);
            // Accepts 0 and 200 to 599. A missing or non-numeric value leaves `ok` false, and the
            // current status then stays as it is.
            if (ok && (status == 0 || (status >= 200 && status < 600))) {
                DocumentStatus = status;
                reply.Body = "ok";
            } else {
                reply.Status = 400;
                reply.Reason = "Bad Request";
                reply.Body = "usage: /portal-control?document-status=N (0: documents as usual)";
            }
        } else if (function == "get-document" && DocumentStatus != 0) {
            // The order of the three document branches sets their priority: a forced status wins
            // over DocumentAnswer, which wins over the sample folder.
            reply.Status = DocumentStatus;
            reply.Reason = DocumentStatus == 404 ? "Not Found" : "Error";
        } else if (function == "get-document" && DocumentAnswer) {
            reply = DocumentAnswer(query.queryItemValue("relativepath", QUrl::FullyDecoded).replace('\\', '/'));
        } else if (function == "get-document") {
            // Percent-encoding is undone before backslashes become slashes, so "m1%5Cus%5Ca.pdf"
            // ends up as "m1/us/a.pdf".
            const QString rel = query.queryItemValue("relativepath", QUrl::FullyDecoded).replace('\\', '/');
            const QString file = QDir::cleanPath(m_folder + '/' + rel);
            QFile f(file);
            // Tested on `rel` because cleanPath() has already resolved ".." in `file`. A name such
            // as "a..b.pdf" is answered with 404 too.
            if (rel.contains("..") || !f.open(QIODevice::ReadOnly)) {
                reply.Status = 404;
                reply.Reason = "Not Found";
            } else if (!r.Header("If-Modified-Since-Time").isEmpty() &&
                       r.Header("If-Modified-Since-Time").toLongLong() >= DocumentTime) {
                // An equal stamp counts as current: 1700000000000 gives 304, 1699999999999 the
                // document. Text that is not a number converts to 0 and so gets the document.
                reply.Status = 304;
                reply.Reason = "Not Modified";
            } else {
                stamped(f.readAll());
            }
        } else if (function == "getfulltextsearch") {
            const QString keyword = query.queryItemValue("keyword", QUrl::FullyDecoded);
            if (FullTextAnswer) {
                reply = FullTextAnswer(keyword);
            } else {
                QByteArray body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fulltext-result>\n";
                QDirIterator docs(m_folder, {"*.pdf"}, QDir::Files, QDirIterator::Subdirectories);
                while (docs.hasNext()) {
                    const QString file = docs.next();
                    // The empty keyword is excluded explicitly because contains() is true for it,
                    // which would list every document. Folder names are not searched: "label"
                    // finds "m1/Label.pdf", "m1" does not.
                    if (!keyword.isEmpty() && QFileInfo(file).fileName().contains(keyword, Qt::CaseInsensitive))
                        body += " <file>" + QDir(m_folder).relativeFilePath(file).toHtmlEscaped().toUtf8() + "</file>\n";
                }
                reply.Body = body + "</fulltext-result>\n";
            }
        } else if (function == "keep-alive") {
            reply.Body = "ok";
        } else {
            reply.Status = 404;
            reply.Reason = "Not Found";
        }
        // Locked only now, after the answer is complete, so the callbacks DocumentAnswer and
        // FullTextAnswer may themselves call Served() or Count(); the mutex is not recursive.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_served << TServedRequest{r.Method, function, r.Path, reply.Status, !r.Header("If-Modified-Since-Time").isEmpty()};
        return reply;
    }

    TPortalReply upDown(const QUrlQuery& query)
    {
        TPortalReply reply;
        reply.Headers << qMakePair(QByteArray("Content-Type"), QByteArray("text/plain; charset=utf-8"));
        // When both are given, "down" wins and "up" is ignored. Only one flag changes per request.
        const bool down = query.hasQueryItem("down");
        const QString which = query.queryItemValue(down ? "down" : "up");
        if (which == "review")
            ReviewDown = down;
        else if (which == "portal")
            PortalDown = down;
        else {
            // Reached for any other name, with both flags left untouched.
            reply.Status = 400;
            reply.Reason = "Bad Request";
            reply.Body = "usage: /review-control?down=review|portal or ?up=review|portal\n";
            return reply;
        }
        reply.Body = "The " + which.toUtf8() + (down ? " is down.\n" : " is up.\n");
        return reply;
    }

    QString m_folder;
    mutable std::mutex m_mutex;
    QList<TServedRequest> m_served;
    // Declared last so that it is destroyed first, while the log, mutex and folder that handle()
    // uses still exist.
    TTestPortal m_portal;
};
