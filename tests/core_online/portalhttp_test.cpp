// The download protocol and the post request against a test portal on 127.0.0.1.
#include "testsupport.h"

#include "core/model/applicationinfo.h"
#include "core/online/portalhttp.h"

#include <gtest/gtest.h>

#include <atomic>

#include <QElapsedTimer>
#include <QFileInfo>

namespace {

// Milliseconds since 1970, kept as text because the portal sends it and expects it back byte for
// byte. The value does not fit in 32 bits and ends in 123 ms, so a truncated or whole-second file
// time would fail the comparisons.
const QByteArray Stamp = "1500000000123";

// A file that cannot be opened reads as "<missing>", so a failed comparison tells an absent file
// from an empty one.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Makes the parent folders first and replaces any earlier content. ASSERT_TRUE leaves only this
// helper on failure; the calling test runs on. The file is closed on return, so a caller may set
// its modified time afterwards.
void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

TTestCA& testCA()
{
    // Built on first use and shared by the whole test process. The plain HTTP runs build it too,
    // since SetUp passes certificate paths to the portal either way; only the HTTPS runs insist on
    // Ok.
    static TTestCA ca;
    return ca;
}

TPortalReply reply(int status, const QByteArray& body = {}, QList<QPair<QByteArray, QByteArray>> headers = {})
{
    TPortalReply r;
    r.Status = status;
    r.Reason = status == 200 ? "OK" : status == 304 ? "Not Modified" : status == 404 ? "Not Found" : "Error";
    r.Body = body;
    r.Headers = std::move(headers);
    return r;
}

// Over HTTP (false) and HTTPS (true).
class DownloadProtocolTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        if (GetParam()) {
            ASSERT_TRUE(testCA().Ok) << "the openssl tool could not make the test certificates";
        }
        THttpSettings s;
        s.CAInfoFile = GetParam() ? testCA().CAFile() : QString();
        s.ConnectTimeoutSeconds = 5;
        // Ends a transfer that has stalled. The failure test relies on this small value to finish
        // its stalled cases within its 8000 ms bound.
        s.LowSpeedTimeSeconds = 2;
        SetHttpSettings(s);
        portal = std::make_unique<TTestPortal>(GetParam(), testCA().Cert("server"), testCA().Key("server"));
        // The folders below the temporary directory do not exist yet, so a first download has to
        // create them itself.
        local = dir.path() + "/cache/APP1/m1/a.pdf";
    }
    // The settings are shared by the process, so the defaults go back for the tests that follow.
    // GoogleTest calls this even when SetUp failed.
    void TearDown() override { SetHttpSettings(THttpSettings()); }

    // Lists hidden and system files as well, so a partial or temporary file left beside the
    // document shows up. A folder that does not exist gives an empty list.
    QStringList leftovers() const
    {
        return QDir(QFileInfo(local).absolutePath()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    QTemporaryDir dir;
    std::unique_ptr<TTestPortal> portal;
    QString local;
};

} // namespace

TEST_P(DownloadProtocolTest, FirstDownloadThenNotModified)
{
    // The 304 comes only if the client returns the exact stamp. The first request carries an empty
    // header and gets the body with the stamp, which becomes the file's modified time; the second
    // request sends that time back, gets 304 and still counts as success with the copy untouched.
    portal->SetHandler([](const TPortalRequest& r) {
        if (r.Header("If-Modified-Since-Time") == Stamp)
            return reply(304);
        return reply(200, "%PDF-1.4 body", {{"Last-Modified-Time", Stamp}});
    });
    ASSERT_TRUE(HttpDownloadToFile(portal->Url("/doc?relativepath=m1/a.pdf"), local));
    EXPECT_EQ(readFile(local), "%PDF-1.4 body");
    EXPECT_EQ(GetFileModifiedTime(local), Stamp.toLongLong());

    ASSERT_TRUE(HttpDownloadToFile(portal->Url("/doc?relativepath=m1/a.pdf"), local));
    EXPECT_EQ(readFile(local), "%PDF-1.4 body");
    EXPECT_EQ(GetFileModifiedTime(local), Stamp.toLongLong());
    EXPECT_EQ(leftovers(), QStringList{"a.pdf"});

    const auto requests = portal->Requests();
    ASSERT_EQ(requests.size(), 2);
    // Without a local copy the header is sent empty.
    EXPECT_TRUE(requests[0].HasHeader("If-Modified-Since-Time"));
    EXPECT_EQ(requests[0].Header("If-Modified-Since-Time"), QByteArray());
    EXPECT_EQ(requests[1].Header("If-Modified-Since-Time"), Stamp);
    for (const auto& r : requests) {
        EXPECT_EQ(r.Method, "POST");
        EXPECT_FALSE(r.HasHeader("Content-Type"));
        // A request without a body may leave out Content-Length or send 0; both are accepted by
        // reading a missing header as "0".
        EXPECT_EQ(r.Header("Content-Length").isEmpty() ? QByteArray("0") : r.Header("Content-Length"), "0");
        EXPECT_TRUE(r.Body.isEmpty());
    }
}

// A failed download leaves no earlier copy behind, so the next open fetches
// the document again; only a 404 under the keep policy keeps it.
TEST_P(DownloadProtocolTest, FailuresDeleteTheEarlierCopyBut404CanKeepIt)
{
    struct Case
    {
        TPortalReply answer;
        const char* name;
        THttpFailure failure;
        // The HTTP status seen before the failure: a body that stalls after the headers still
        // reports 200, while a portal that never answers leaves 0.
        long status;
        bool keptUnderKeepPolicy;
    };
    TPortalReply stallAfter = reply(200, "par");
    stallAfter.StallAfterHeaders = true;
    TPortalReply stallBefore;
    stallBefore.StallBeforeAnswer = true;
    const Case cases[] = {
        {reply(404, "gone"), "404", THttpFailure::HttpStatus, 404, true},
        {reply(500, "<html>server error</html>"), "500", THttpFailure::HttpStatus, 500, false},
        {reply(200), "empty 200", THttpFailure::EmptyAnswer, 200, false},
        {reply(403, "no"), "403", THttpFailure::HttpStatus, 403, false},
        {stallAfter, "stalled body", THttpFailure::TimedOut, 200, false},
        {stallBefore, "no answer", THttpFailure::TimedOut, 0, false},
    };
    // Six cases run under DeleteCopy and the four answered ones again under KeepCopy, ten runs in
    // all. Under KeepCopy a 500, a 403 or an empty 200 must still delete the copy.
    for (const TNotFoundPolicy policy : {TNotFoundPolicy::DeleteCopy, TNotFoundPolicy::KeepCopy}) {
        for (const Case& c : cases) {
            // (the policy speaks only of answers: the stalled transfers run once)
            if (policy == TNotFoundPolicy::KeepCopy && (c.answer.StallAfterHeaders || c.answer.StallBeforeAnswer))
                continue;
            SCOPED_TRACE(std::string(c.name) + (policy == TNotFoundPolicy::KeepCopy ? " (keep on 404)" : ""));
            // Written anew for each run, because most runs delete it.
            writeFile(local, "earlier copy");
            // Must follow the write, which would set the current time. The value 1000 lets the
            // kept 404 case prove that the file's time is left alone as well as its content.
            SetFileModifiedTime(local, "1000");
            portal->SetHandler([&](const TPortalRequest&) { return c.answer; });
            QElapsedTimer t;
            t.start();
            THttpResult outcome;
            EXPECT_FALSE(HttpDownloadToFile(portal->Url("/doc"), local, &outcome, nullptr, policy));
            EXPECT_EQ(outcome.Failure, c.failure) << outcome.Error.toStdString();
            EXPECT_EQ(outcome.Status, c.status);
            EXPECT_LT(t.elapsed(), 8000);
            if (policy == TNotFoundPolicy::KeepCopy && c.keptUnderKeepPolicy) {
                EXPECT_EQ(readFile(local), "earlier copy");
                EXPECT_EQ(GetFileModifiedTime(local), 1000);
                EXPECT_EQ(leftovers(), QStringList{"a.pdf"});
            } else {
                EXPECT_FALSE(QFileInfo::exists(local));
                EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(',').toStdString();
            }
        }
    }
    // The guarded form takes the policy on.
    for (const TNotFoundPolicy policy : {TNotFoundPolicy::DeleteCopy, TNotFoundPolicy::KeepCopy}) {
        writeFile(local, "earlier copy");
        portal->SetHandler([](const TPortalRequest&) { return reply(404, "gone"); });
        EXPECT_FALSE(DownloadFile(portal->Url("/doc"), local, nullptr, policy));
        EXPECT_EQ(QFileInfo::exists(local), policy == TNotFoundPolicy::KeepCopy);
    }
}

// The stop flag, set once the request has arrived, aborts a stalled answer long
// before the low-speed limit would; the earlier copy stays.
TEST_P(DownloadProtocolTest, StopFlagAbortsAStalledDownload)
{
    // Starts from the current settings so the HTTPS run keeps its CA file; a default object could
    // lose it and fail for another reason.
    THttpSettings s = GetHttpSettings();
    // Far above the 10000 ms bound below, so a run that ends in time was ended by the flag and not
    // by the low-speed limit.
    s.LowSpeedTimeSeconds = 60;
    SetHttpSettings(s);
    TPortalReply stallAfter = reply(200, "par");
    stallAfter.StallAfterHeaders = true;
    TPortalReply stallBefore;
    stallBefore.StallBeforeAnswer = true;
    for (const TPortalReply& answer : {stallAfter, stallBefore}) {
        writeFile(local, "earlier copy");
        std::atomic<bool> stop{false};
        portal->SetHandler([&](const TPortalRequest&) {
            // Set in the handler while the test is blocked inside the download, hence the atomic.
            // Both stalls are covered: one before any answer, one after the headers.
            stop = true;
            return answer;
        });
        QElapsedTimer t;
        t.start();
        THttpResult outcome;
        EXPECT_FALSE(HttpDownloadToFile(portal->Url("/doc"), local, &outcome, &stop));
        EXPECT_LT(t.elapsed(), 10000);
        EXPECT_FALSE(outcome.Transferred);
        EXPECT_EQ(readFile(local), "earlier copy");
        EXPECT_EQ(leftovers(), QStringList{"a.pdf"});
    }
}

TEST_P(DownloadProtocolTest, NoLocalCopyAfterFailureOrNotModified)
{
    // A 304 succeeds when a local copy exists, as in the first test, but here there is none to
    // reuse, so it counts as a failure like 404 and 500 and must not create an empty file.
    for (int status : {304, 404, 500}) {
        portal->SetHandler([status](const TPortalRequest&) { return reply(status, status == 304 ? "" : "body"); });
        EXPECT_FALSE(HttpDownloadToFile(portal->Url("/doc"), local)) << status;
        EXPECT_FALSE(QFileInfo::exists(local)) << status;
        EXPECT_TRUE(leftovers().isEmpty()) << status;
    }
}

TEST_P(DownloadProtocolTest, PostText)
{
    portal->SetHandler([](const TPortalRequest& r) {
        return r.Path.startsWith("/ok") ? reply(200, "<r>answer</r>") : reply(500, "<html>error page</html>");
    });
    EXPECT_EQ(HttpPostText(portal->Url("/ok?a=1")), "<r>answer</r>");
    // Starts after the successful post, so the captured line can only come from the failing one.
    // The 500 page itself is not handed back as an answer; the caller gets an empty result.
    TLogCapture log;
    EXPECT_TRUE(HttpPostText(portal->Url("/bad")).isEmpty());
    EXPECT_TRUE(log.Text().contains("Post: ")) << log.Text().toStdString();
    const auto requests = portal->Requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].Method, "POST");
    EXPECT_EQ(requests[0].Path, "/ok?a=1");
    EXPECT_FALSE(requests[0].HasHeader("Content-Type"));
}

// Unlike HttpPostText, this call returns the body for a 500 too and logs nothing, leaving the
// caller to judge by outcome. Transferred means the whole answer arrived; IsSuccess also needs a
// good status, so the 500 has the first without the second.
TEST_P(DownloadProtocolTest, PostXmlCarriesTheBodyAndGivesEveryStatus)
{
    portal->SetHandler([](const TPortalRequest& r) {
        if (r.Path == "/big")
            return reply(200, QByteArray(5000, 'x'));
        return r.Path == "/ok" ? reply(200, "<r>" + r.Body + "</r>") : reply(500, "<fault/>");
    });
    THttpResult outcome;
    TLogCapture log;
    EXPECT_EQ(HttpPostXml(portal->Url("/ok"), "<q>1</q>", 1000, outcome), "<r><q>1</q></r>");
    EXPECT_TRUE(outcome.IsSuccess());
    EXPECT_EQ(HttpPostXml(portal->Url("/fail"), "<q/>", 1000, outcome), "<fault/>");
    EXPECT_TRUE(outcome.Transferred);
    EXPECT_EQ(outcome.Status, 500);
    EXPECT_FALSE(outcome.IsSuccess());
    // the size limit stops the transfer
    EXPECT_TRUE(HttpPostXml(portal->Url("/big"), "<q/>", 4096, outcome).isEmpty());
    EXPECT_TRUE(outcome.TooLarge);
    EXPECT_FALSE(outcome.Transferred);
    EXPECT_TRUE(outcome.Error.contains("4096"));
    // The limit is inclusive: 5000 bytes pass a limit of 5000 but were stopped at 4096. The same
    // outcome object is reused for all four calls.
    EXPECT_EQ(HttpPostXml(portal->Url("/big"), "<q/>", 5000, outcome).size(), 5000);
    EXPECT_TRUE(log.Text().isEmpty());
    const auto requests = portal->Requests();
    ASSERT_EQ(requests.size(), 4);
    EXPECT_EQ(requests[0].Method, "POST");
    EXPECT_EQ(requests[0].Body, "<q>1</q>");
    EXPECT_EQ(requests[0].Header("Content-Type"), "text/xml; charset=utf-8");
    // The header value is two quote characters, an empty quoted string, and not an empty header.
    EXPECT_EQ(requests[0].Header("SOAPAction"), "\"\"");
}

TEST_P(DownloadProtocolTest, UrlIsEncodedBeforeSending)
{
    portal->SetHandler([](const TPortalRequest&) { return reply(200, "x"); });
    // The two spaces are encoded differently: "a b" becomes a%20b, while the one in relativepath
    // becomes a plus sign. The backslash there turns into a slash.
    ASSERT_TRUE(HttpDownloadToFile(portal->Url("/doc?x=a b&relativepath=m1\\cover letter.pdf"), local));
    // value(0) gives a default request if none arrived, so the comparison fails instead of
    // indexing an empty list.
    EXPECT_EQ(portal->Requests().value(0).Path, "/doc?x=a%20b&relativepath=m1/cover+letter.pdf");
}

TEST_P(DownloadProtocolTest, BackslashLocalPathAndBadStamp)
{
    portal->SetHandler([](const TPortalRequest&) { return reply(200, "doc", {{"Last-Modified-Time", "soon"}}); });
    const QString windowsStyle = dir.path() + "\\docs\\sub\\b.pdf";
    // "soon" is not a number, so applying the stamp throws, but only after the document has been
    // saved, under the path with its backslashes turned into slashes. DownloadFile meets the same
    // error and returns false instead of throwing.
    EXPECT_THROW(HttpDownloadToFile(portal->Url("/doc"), windowsStyle), std::runtime_error);
    EXPECT_EQ(readFile(dir.path() + "/docs/sub/b.pdf"), "doc");
    EXPECT_FALSE(DownloadFile(portal->Url("/doc"), windowsStyle));
}

INSTANTIATE_TEST_SUITE_P(HttpAndHttps, DownloadProtocolTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Https" : "Http"; });

TEST(Https, CertificateIsVerified)
{
    ASSERT_TRUE(testCA().Ok);
    QTemporaryDir dir;
    TTestPortal good(true, testCA().Cert("server"), testCA().Key("server"));
    TTestPortal wrongName(true, testCA().Cert("wrong"), testCA().Key("wrong"));
    good.SetHandler([](const TPortalRequest&) { return reply(200, "secret doc"); });
    wrongName.SetHandler([](const TPortalRequest&) { return reply(200, "secret doc"); });
    // The constructor takes CAInfoFile from SSL_CERT_FILE, so the field is cleared explicitly
    // before the first check; otherwise the environment could supply an authority.
    THttpSettings s;
    s.ConnectTimeoutSeconds = 5;
    s.LowSpeedTimeSeconds = 3;

    // the system's roots do not know the test authority
    s.CAInfoFile.clear();
    SetHttpSettings(s);
    EXPECT_FALSE(HttpDownloadToFile(good.Url("/d"), dir.path() + "/a"));
    // a certificate for another host name
    s.CAInfoFile = testCA().CAFile();
    SetHttpSettings(s);
    EXPECT_FALSE(HttpDownloadToFile(wrongName.Url("/d"), dir.path() + "/b"));
    // The name mismatch ends the TLS handshake, so the request never reaches the portal.
    EXPECT_TRUE(wrongName.Requests().isEmpty());
    // a scheme in capitals still uses TLS
    QString upper = good.Url("/d");
    upper.replace("https://", "HTTPS://");
    EXPECT_TRUE(HttpDownloadToFile(upper, dir.path() + "/c"));
    EXPECT_EQ(readFile(dir.path() + "/c"), "secret doc");
    // plain HTTP to the TLS port gets no document
    QString plain = good.Url("/d");
    plain.replace("https://", "http://");
    EXPECT_FALSE(HttpDownloadToFile(plain, dir.path() + "/d"));

    // the standard SSL_CERT_FILE of the environment names the authorities to trust
    const QByteArray saved = qgetenv("SSL_CERT_FILE");
    // Has to be set before the next settings object is constructed, as the variable is read at
    // that point.
    qputenv("SSL_CERT_FILE", QFile::encodeName(testCA().CAFile()));
    THttpSettings fromEnvironment;
    EXPECT_EQ(fromEnvironment.CAInfoFile, testCA().CAFile());
    fromEnvironment.ConnectTimeoutSeconds = 5;
    SetHttpSettings(fromEnvironment);
    EXPECT_TRUE(HttpDownloadToFile(good.Url("/d"), dir.path() + "/e"));
    EXPECT_FALSE(HttpDownloadToFile(wrongName.Url("/d"), dir.path() + "/f")); // still verified
    qunsetenv("SSL_CERT_FILE");
    EXPECT_TRUE(THttpSettings().CAInfoFile.isEmpty());
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing, so isNull restores the former state in both cases.
    if (!saved.isNull())
        qputenv("SSL_CERT_FILE", saved);
    SetHttpSettings(THttpSettings());
}

TEST(Http, NoConnection)
{
    QTemporaryDir dir;
    quint16 port = 0;
    {
        // Lives only for this block, to obtain a port that was just in use and is closed again
        // when the request is made.
        TTestPortal closed;
        port = closed.Port();
    }
    writeFile(dir.path() + "/a", "old");
    THttpResult outcome;
    EXPECT_FALSE(DownloadFile(QString("http://127.0.0.1:%1/d").arg(port), dir.path() + "/a", &outcome));
    // a refused connection leaves no copy: the next open asks again
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/a"));
    EXPECT_EQ(outcome.Failure, THttpFailure::ConnectionRefused) << outcome.Error.toStdString();
    EXPECT_EQ(HttpFailureText(outcome), "connection refused");
    // a success leaves no failure behind
    TTestPortal open;
    open.SetHandler([](const TPortalRequest&) { return reply(200, "doc"); });
    // Reuses the outcome of the refused attempt, so the old failure must be reset by the call.
    EXPECT_TRUE(DownloadFile(open.Url("/d"), dir.path() + "/a", &outcome));
    EXPECT_EQ(outcome.Failure, THttpFailure::None);
}

TEST(FileTimes, RoundTrip)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/f";
    writeFile(path, "x");
    SetFileModifiedTime(path, "1500");
    EXPECT_EQ(GetFileModifiedTime(path), 1500);
    EXPECT_EQ(MsSince1970ToDateTime(1500).toString(Qt::ISODateWithMs), "1970-01-01T00:00:01.500Z");
    // The whole text has to be a number; the leading 15 is not accepted on its own.
    EXPECT_THROW(SetFileModifiedTime(path, "15x"), std::runtime_error);
    EXPECT_THROW(SetFileModifiedTime(dir.path() + "/missing/f", "1"), std::runtime_error);
}

TEST(DownloadFile, FolderThatCannotBeMadeSendsNothing)
{
    QTemporaryDir dir;
    TTestPortal portal;
    portal.SetHandler([](const TPortalRequest&) { return reply(200, "x"); });
    // A plain file stands where the folder "file/sub" would be needed, so the folder cannot be
    // made and the download gives up before contacting the portal.
    writeFile(dir.path() + "/file", "a file in the way");
    EXPECT_FALSE(DownloadFile(portal.Url("/d"), dir.path() + "/file/sub/a.pdf"));
    EXPECT_TRUE(portal.Requests().isEmpty());
}

TEST(DownloadToDocCache, PathsStayInTheCache)
{
    TContextReset reset;
    QTemporaryDir dir;
    TTestPortal portal;
    portal.SetHandler([](const TPortalRequest&) { return reply(200, "doc"); });
    TBackboneInfoManager bim;
    CommonContext().BackboneInfoManager = &bim;
    const QString cache = dir.path() + "/docs/";
    // The contexts hold pointers to these locals, so bim and cache must outlive the calls below.
    OnlineContext().CachedDocsPath = &cache;

    struct Case
    {
        TBackboneType bt;
        QString relative;
        QString expected; // empty: refused
    };
    // For btSubmission the first folder is dropped: 0001\m1\eu\a.pdf is stored as m1/eu/a.pdf,
    // while btApplication keeps 0001. A bare file name has no folder to lose. Paths that climb out
    // with ".." or start at the root are refused.
    const Case cases[] = {
        {btSubmission, "0001\\m1\\eu\\a.pdf", cache + "m1/eu/a.pdf"},
        {btNeeSSubm, "a.pdf", cache + "a.pdf"},
        {btApplication, "0001\\m1\\eu\\a.pdf", cache + "0001/m1/eu/a.pdf"},
        {btApplication, "..\\..\\etc\\x", ""},
        {btSubmission, "0001\\..\\..\\x", ""},
        {btApplication, "/etc/x", ""},
    };
    for (const Case& c : cases) {
        bim.BackboneType = c.bt;
        bool ok = false;
        // The portal's request list grows over all cases, so each one is measured by the
        // difference: one request for an accepted path, none for a refused one.
        const int before = portal.Requests().size();
        const QString got = DownloadToDocCache(portal.Url("/d"), c.relative, &ok);
        EXPECT_EQ(got, c.expected) << c.relative.toStdString();
        EXPECT_EQ(ok, !c.expected.isEmpty());
        EXPECT_EQ(portal.Requests().size(), before + (c.expected.isEmpty() ? 0 : 1));
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(readFile(c.expected), "doc");
        }
    }
    // This is where 0001/../../x would land if resolved from the cache folder with its first
    // folder kept.
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/x"));
}
