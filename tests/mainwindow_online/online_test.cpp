// The online open against a portal on 127.0.0.1: archive cache, study
// archive worker and keep-alive.
#include "testsupport.h"
#include "testzip.h"
#include "../mainwindow/mainwindow_fixture.h"

#include "core/online/cacheconfig.h"
#include "core/online/handshake.h"
#include "mainwindow/mainwindow.h"
#include "parsing/dmparse.h"

#include <QCoreApplication>
#include <QLabel>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>

namespace {

// Sets only the body and one header and leaves the status at the default of TPortalReply. The body
// need not be an archive: tests pass "not a zip" here to get a download that succeeds and an
// unpacking that fails.
TPortalReply ZipReply(const QByteArray& body)
{
    TPortalReply r;
    r.Body = body;
    r.Headers << qMakePair(QByteArray("Last-Modified-Time"), QByteArray("1700000000000"));
    return r;
}

// Several tests expect the words "HTTP status 500" in a message or in the log, so this status and
// those texts have to change together.
TPortalReply ErrorReply()
{
    TPortalReply r;
    r.Status = 500;
    r.Reason = "Internal Server Error";
    r.Body = "no";
    return r;
}

// Processes events until done() or the limit.
template <class F>
bool WaitFor(F done, int ms = 15000)
{
    // done() is tested before the first round of events, so a condition that already holds returns
    // at once. It is called again after the loop, which means that a change made by the last round
    // still counts, and that done() must give the same answer when asked twice.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Matches a part of the path, so "/get-toc" also finds "/get-toc?app=1". A request counts whatever
// reply it was given, failed ones included.
int CountPath(const QList<TPortalRequest>& requests, const QByteArray& part)
{
    int n = 0;
    for (const auto& r : requests)
        n += r.Path.contains(part) ? 1 : 0;
    return n;
}

// Each test gets a temporary HOME, a portal and a main window. The short tests skip the handshake:
// SetToC and SetSTF fill the window's handshake message by hand and TimerOpenAppTimer is then
// called directly. The tests with a sample portal drop this window and start their own from a
// link.
class OnlineTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on without
        // its temporary folder.
        ASSERT_TRUE(m_home.isValid());
        m_oldHome = qgetenv("HOME");
        // the template's cache root lies below HOME
        qputenv("HOME", m_home.path().toUtf8());
        CacheRoot = m_home.path() + "/.cache/eCTDCache";
        // Created only after HOME has been changed, so that what the window derives from HOME lies
        // in the temporary folder and not in the user's own cache.
        frm = std::make_unique<TFrmMain>(QStringList());
        // Records what is handed over for opening. Both lists grow together, so the same index in
        // Opened and Dossiers belongs to the same open, and an empty Opened means that the open
        // was given up before this point.
        frm->OpenAppHook = [this](const QString& folder, const QString& dossier) {
            Opened << folder;
            Dossiers << dossier;
        };
    }
    void TearDown() override
    {
        // The window goes while HOME still names the temporary folder and before the base class
        // takes its own set-up down. For a test that has already released it, this does nothing.
        frm.reset();
        qputenv("HOME", m_oldHome);
        MainWindowTest::TearDown();
    }

    // Plays the part of a received handshake that offers a table of contents. A second call
    // changes the existing record instead of adding one, which is how a test announces a new
    // version. The default name APP1\0003 is expected to become the folder APP1/0003 below the
    // cache root.
    void SetToC(const QString& version, const QString& name = "APP1\\0003")
    {
        THandshakeMsg* msg = frm->HandshakeMsg();
        msg->HasHandshakeMsg = true;
        if (!msg->FnGetToC)
            msg->FnGetToC = new TFnGetToC();
        msg->FnGetToC->ProtocolType = ptWWW;
        msg->FnGetToC->CallbackFnURL = Portal.Url("/get-toc?app=1");
        msg->FnGetToC->ToCVersion = version;
        msg->FnGetToC->ToCZipFileName = name;
        msg->FnGetToC->ToCType = "APPLICATION";
    }
    // Adds the study archive to the handshake. HasHandshakeMsg is not set here, so SetToC has to
    // be called as well. The file name ends in a backslash, and the study files are still expected
    // in the same folder APP1/0003 as the table of contents.
    void SetSTF(const QString& version)
    {
        THandshakeMsg* msg = frm->HandshakeMsg();
        if (!msg->FnGetSTF)
            msg->FnGetSTF = new TFnGetSTF();
        msg->FnGetSTF->ProtocolType = ptWWW;
        msg->FnGetSTF->CallbackFnURL = Portal.Url("/get-stf?app=1");
        msg->FnGetSTF->STFVersion = version;
        msg->FnGetSTF->STFZipFileName = "APP1\\0003\\";
    }
    // Reads the file from disk at each call, so it can be polled inside WaitFor until a version
    // has been written.
    QString CacheConfigText() const { return ReadText(frm->GetCacheConfigFileName()); }

    // Members are destroyed in reverse order, so this one, declared first, outlives the window,
    // the portal and the temporary folder.
    TContextReset m_reset;
    // Qt removes the folder with its contents when this object is destroyed, and the cache of the
    // test goes with it.
    QTemporaryDir m_home;
    QByteArray m_oldHome;
    QString CacheRoot;
    TTestPortal Portal;
    // A pointer and not a plain member, so that a test can release the window early and create
    // another one with arguments of its own.
    std::unique_ptr<TFrmMain> frm;
    QStringList Opened, Dossiers;
};

TEST_F(OnlineTest, OpenDownloadsUnpacksAndRecordsThenUsesTheCache)
{
    // The content "seq" is no archive, so 0001.toc can only end up as a plain file in the folder.
    // In the next test app.toc holds a real archive and is unpacked.
    const QByteArray zip = MakeZipArchive({{"0000/index.xml", "<ectd/>"}, {"0001.toc", "seq"}});
    Portal.SetHandler([zip](const TPortalRequest& r) {
        return r.Path.startsWith("/get-toc") ? ZipReply(zip) : ErrorReply();
    });
    SetToC("5");
    // Calls the timer's handler directly. The checks follow without processing events, so
    // download, unpacking and recording have to be finished when it returns.
    frm->TimerOpenAppTimer();

    const QString folder = CacheRoot + "/APP1/0003";
    // The assertion stops the test here, so the later access to Opened[1] starts from a list that
    // is known to hold exactly one folder. The path is handed over with a trailing slash.
    ASSERT_EQ(Opened, QStringList{folder + "/"});
    EXPECT_TRUE(QFileInfo(folder + "/0000/index.xml").isFile());
    // The downloaded archive is kept beside its folder under the same name: APP1/0003.toc next to
    // APP1/0003.
    EXPECT_TRUE(QFileInfo(folder + ".toc").isFile());
    // sequence archives stay; the compiled files take the folder's name
    EXPECT_TRUE(QFileInfo(folder + "/0001.toc").isFile());
    // Without an inner archive the base name is the last part of the folder, so 0003 gives
    // 0003.regional. With app.toc inside, as in the next test, the base name is app.
    EXPECT_EQ(frm->Parser()->CompiledToCRegionalFileName, folder + "/0003.regional");
    EXPECT_EQ(frm->Parser()->CachedDocsPath, folder + "/");
    EXPECT_TRUE(CacheConfigText().contains("<latest-toc-ver>5</latest-toc-ver>")) << CacheConfigText().toStdString();
    EXPECT_EQ(CountPath(Portal.Requests(), "/get-toc"), 1);

    // The same version again: nothing is requested, the cached folder opens.
    frm->TimerOpenAppTimer();
    // The count stays at 1 because the handshake still says version 5, which is the version
    // recorded in the cache configuration.
    EXPECT_EQ(CountPath(Portal.Requests(), "/get-toc"), 1);
    ASSERT_EQ(Opened.size(), 2);
    EXPECT_EQ(Opened[1], folder + "/");

    // A new version is fetched again and recorded.
    SetToC("6");
    frm->TimerOpenAppTimer();
    EXPECT_EQ(CountPath(Portal.Requests(), "/get-toc"), 2);
    EXPECT_EQ(Opened.size(), 3);
    EXPECT_TRUE(CacheConfigText().contains("<latest-toc-ver>6</latest-toc-ver>"));
    // The new version has to replace the old entry. If both stood in the file, a later comparison
    // could find the outdated one.
    EXPECT_FALSE(CacheConfigText().contains("<latest-toc-ver>5</latest-toc-ver>"));
}

TEST_F(OnlineTest, InnerArchiveNamesTheCompiledFiles)
{
    // One archive inside another: the outer one holds app.toc, which is itself an archive with
    // index.xml. It is expected to be unpacked into a folder named after it, app/, and then to be
    // gone.
    const QByteArray inner = MakeZipArchive({{"index.xml", "<ectd/>"}});
    const QByteArray zip = MakeZipArchive({{"app.toc", inner}});
    Portal.SetHandler([zip](const TPortalRequest&) { return ZipReply(zip); });
    SetToC("1");
    frm->TimerOpenAppTimer();
    const QString folder = CacheRoot + "/APP1/0003";
    EXPECT_TRUE(QFileInfo(folder + "/app/index.xml").isFile());
    EXPECT_FALSE(QFileInfo::exists(folder + "/app.toc"));
    EXPECT_EQ(frm->Parser()->CompiledToCIndexFileName, folder + "/app.index");
}

TEST_F(OnlineTest, FailedDownloadShowsTheMessageAndOpensNothing)
{
    Portal.SetHandler([](const TPortalRequest&) { return ErrorReply(); });
    SetToC("1");
    // Set up before the open, because the log text is read after it.
    TLogCapture log;
    frm->TimerOpenAppTimer();
    EXPECT_TRUE(Opened.isEmpty());
    EXPECT_TRUE(Messages.contains("Downloading backbone zip file failed: HTTP status 500."));
    // No version may be recorded for a failed download. Otherwise the next open would take the
    // cache as current and request nothing.
    EXPECT_FALSE(CacheConfigText().contains("latest-toc-ver"));
    // the log has the status and the URL
    EXPECT_TRUE(log.Text().contains("Downloading backbone zip file failed (HTTP status 500): " +
                                    Portal.Url("/get-toc?app=1")))
        << log.Text().toStdString();
}

// An archive that was fetched but cannot be unpacked goes again with the
// folders made for it, so the next start fetches it anew.
TEST_F(OnlineTest, ArchiveThatCannotBeUnpackedIsRemovedWithItsFolder)
{
    // Counted from the folder APP1/0003, two steps up lead to the cache root, so the file would
    // appear as escape.txt there. The checks below also look one level lower, in APP1.
    const QByteArray escaping = MakeZipArchive({{"../../escape.txt", "x"}});
    const QByteArray study = MakeZipArchive({{"0000/m5/stf-1.xml", "<stf/>"}});
    // Two ways to fail after a successful download: a well-formed archive with an entry that
    // leaves the folder, and a body that is no archive. Both have to end in the same state.
    for (const QByteArray& body : {escaping, QByteArray("<html>not a zip</html>")}) {
        Messages.clear();
        // Both bodies are captured by value because the portal keeps this handler after the loop.
        // The open at the end of the test is still answered by it, with the last body of the list.
        Portal.SetHandler([body, study](const TPortalRequest& r) {
            return ZipReply(r.Path.startsWith("/get-stf") ? study : body);
        });
        SetToC("1");
        SetSTF("1");
        frm->TimerOpenAppTimer();
        EXPECT_TRUE(Opened.isEmpty());
        // one message for the failed open; no study archive is fetched for it
        QCoreApplication::processEvents();
        // The events processed just before give a queued second message or a study download the
        // chance to show itself, so the count of one is meaningful.
        EXPECT_EQ(Messages.size(), 1) << Messages.join('\n').toStdString();
        // The flag has to be true although no study archive was requested, since code that waits
        // for it would otherwise wait for a download that never starts.
        EXPECT_TRUE(frm->Parser()->DownloadSTFFinished);
        EXPECT_FALSE(QFileInfo::exists(CacheRoot + "/APP1/0003.stf"));
        EXPECT_EQ(CountPath(Portal.Requests(), "/get-stf"), 0);
        EXPECT_FALSE(QFileInfo::exists(CacheRoot + "/escape.txt"));
        EXPECT_FALSE(QFileInfo::exists(CacheRoot + "/APP1/escape.txt"));
        ASSERT_FALSE(Messages.isEmpty());
        EXPECT_TRUE(Messages.last().startsWith("Failed to open eCTD Application or Submission.\r\nDetail message: "
                                               "Unzip caching ZIP file error. "));
        EXPECT_FALSE(CacheConfigText().contains("latest-toc-ver"));
        EXPECT_FALSE(QFileInfo::exists(CacheRoot + "/APP1/0003.toc"));
        EXPECT_FALSE(QFileInfo::exists(CacheRoot + "/APP1/0003"));
        // The application folder was made for this open and holds nothing else, so it goes as
        // well, while the cache root stays.
        EXPECT_FALSE(QFileInfo::exists(CacheRoot + "/APP1"));
        EXPECT_TRUE(QFileInfo(CacheRoot).isDir());
    }
    // One request for each body. The second pass used the same version "1" and fetched again,
    // which shows that the first failure left nothing behind that counts as cached.
    EXPECT_EQ(CountPath(Portal.Requests(), "/get-toc"), 2);
    // a folder of another application beside it stays
    QDir().mkpath(CacheRoot + "/APP1/0002");
    // Fails once more, now with 0002 in place: only 0003 may be removed, because APP1 is no longer
    // empty.
    frm->TimerOpenAppTimer();
    EXPECT_FALSE(QFileInfo::exists(CacheRoot + "/APP1/0003"));
    EXPECT_TRUE(QFileInfo(CacheRoot + "/APP1/0002").isDir());
}

TEST_F(OnlineTest, UnsafeApplicationNumberTouchesNothingAndIsSaid)
{
    Portal.SetHandler([](const TPortalRequest&) { return ErrorReply(); });
    // In memory the name holds single backslashes and ends in a real line feed. Four steps up
    // would leave the two-level folder below the cache root.
    SetToC("1", "..\\..\\..\\..\\tmp\\x\n");
    TLogCapture log;
    frm->TimerOpenAppTimer();
    EXPECT_TRUE(Opened.isEmpty());
    // The name is judged before anything is fetched, so the portal does not see a request at all.
    EXPECT_TRUE(Portal.Requests().isEmpty());
    ASSERT_EQ(Messages.size(), 1);
    // The line feed is expected as the two characters \n between quotes, so an odd name stays
    // readable and cannot split a line of the message or the log.
    EXPECT_TRUE(Messages[0].contains("\"..\\..\\..\\..\\tmp\\x\\n\"")) << Messages[0].toStdString();
    EXPECT_TRUE(log.Text().contains("The application number gives no folder inside the cache: "
                                    "\"..\\..\\..\\..\\tmp\\x\\n\""))
        << log.Text().toStdString();
}

TEST_F(OnlineTest, StudyArchiveWorkerRecordsOnlyAfterSuccessAndKeepsTheToC)
{
    QByteArray toc = MakeZipArchive({{"0000/index.xml", "<ectd/>"}});
    QByteArray stf = MakeZipArchive({{"0000/m5/stf-1.xml", "<stf/>"}});
    // Captured by reference on purpose: the test assigns new archives to toc and stf later, and
    // the same handler then serves them.
    Portal.SetHandler([&toc, &stf](const TPortalRequest& r) {
        if (r.Path.startsWith("/get-toc"))
            return ZipReply(toc);
        // The address given by SetSTF ends in "?app=1", so "&STFOnly=true" is there only if the
        // program appends it. A request without it gets status 500 and the test fails.
        if (r.Path.startsWith("/get-stf") && r.Path.contains("&STFOnly=true"))
            return ZipReply(stf);
        return ErrorReply();
    });
    SetToC("1");
    SetSTF("1");
    frm->TimerOpenAppTimer();
    // The study archive is still being fetched when the timer handler returns, unlike the table of
    // contents, so its end has to be waited for.
    ASSERT_TRUE(WaitFor([&] { return frm->Parser()->DownloadSTFFinished; }));
    const QString folder = CacheRoot + "/APP1/0003";
    // the study files lie where the leaves of the table of contents point
    EXPECT_EQ(frm->CachedSTFPath, folder + "/");
    EXPECT_TRUE(QFileInfo(folder + "/0000/m5/stf-1.xml").isFile());
    EXPECT_TRUE(QFileInfo(folder + "/0000/index.xml").isFile());
    // Polled and not checked once, because the version may reach the file a little after the
    // finished flag is seen.
    EXPECT_TRUE(WaitFor([&] { return CacheConfigText().contains("<latest-stf-ver>1</latest-stf-ver>"); }, 2000));

    // A new study version: fetched again, the old study files go, the extracted table of contents stays.
    stf = MakeZipArchive({{"0000/m5/stf-2.xml", "<stf/>"}});
    SetSTF("2");
    frm->TimerOpenAppTimer();
    // Checked before this test processes further events. The new open has to clear the flag left
    // by the first one, or the wait below would end at once on the old value.
    EXPECT_FALSE(frm->Parser()->DownloadSTFFinished);
    ASSERT_TRUE(WaitFor([&] { return frm->Parser()->DownloadSTFFinished; }));
    EXPECT_TRUE(QFileInfo(folder + "/0000/index.xml").isFile());
    EXPECT_TRUE(QFileInfo(folder + "/0000/m5/stf-2.xml").isFile());
    // stf-1.xml goes while 0000/index.xml in the same tree stays. The clean-up therefore has to go
    // by the files of the old study archive and cannot delete whole folders.
    EXPECT_FALSE(QFileInfo::exists(folder + "/0000/m5/stf-1.xml"));
    // The table of contents still has version "1", so only the study archive is requested again.
    EXPECT_EQ(CountPath(Portal.Requests(), "/get-toc"), 1);
    EXPECT_EQ(CountPath(Portal.Requests(), "/get-stf"), 2);
    EXPECT_TRUE(WaitFor([&] { return CacheConfigText().contains("<latest-stf-ver>2</latest-stf-ver>"); }, 2000));

    // A new table of contents with the study archive cached: the fresh folder gets the study files back.
    toc = MakeZipArchive({{"0000/index.xml", "<ectd/>"}, {"0001/index.xml", "<ectd/>"}});
    SetToC("2");
    frm->TimerOpenAppTimer();
    // No wait here: study version "2" is already cached, so there is nothing to download and the
    // flag must hold on return.
    EXPECT_TRUE(frm->Parser()->DownloadSTFFinished);
    EXPECT_EQ(CountPath(Portal.Requests(), "/get-toc"), 2);
    EXPECT_EQ(CountPath(Portal.Requests(), "/get-stf"), 2);
    EXPECT_TRUE(QFileInfo(folder + "/0001/index.xml").isFile());
    // The count of study requests is still 2, so this file can only come from the study archive
    // kept in the cache.
    EXPECT_TRUE(QFileInfo(folder + "/0000/m5/stf-2.xml").isFile());
}

TEST_F(OnlineTest, StudyArchiveWorkerFailureStillFinishes)
{
    const QByteArray toc = MakeZipArchive({{"0000/index.xml", "<ectd/>"}});
    Portal.SetHandler([toc](const TPortalRequest& r) {
        return r.Path.startsWith("/get-toc") ? ZipReply(toc) : ErrorReply();
    });
    SetToC("1");
    SetSTF("1");
    bool hookRan = false;
    // Tells the test that the end of the worker was handled. Both a failed download and a broken
    // archive have to come this far.
    frm->DownloadSTFTerminateHook = [&] { hookRan = true; };
    frm->TimerOpenAppTimer();
    ASSERT_TRUE(WaitFor([&] { return frm->Parser()->DownloadSTFFinished; }));
    EXPECT_TRUE(hookRan);
    // With no version recorded, the next open asks for the study archive again, and the second
    // half of this test depends on that.
    EXPECT_FALSE(CacheConfigText().contains("latest-stf-ver"));
    EXPECT_EQ(Opened.size(), 1);

    // A broken archive: finished as well, nothing recorded.
    Portal.SetHandler([toc](const TPortalRequest& r) {
        return r.Path.startsWith("/get-toc") ? ZipReply(toc) : ZipReply("not a zip");
    });
    // Cleared before the open, because the wait below uses the hook: a value left from the first
    // run would end it at once.
    hookRan = false;
    frm->TimerOpenAppTimer();
    ASSERT_TRUE(WaitFor([&] { return hookRan; }));
    EXPECT_TRUE(frm->Parser()->DownloadSTFFinished);
    EXPECT_FALSE(CacheConfigText().contains("latest-stf-ver"));
    // the broken archive does not stay in the cache; the table of contents does
    EXPECT_FALSE(QFileInfo::exists(CacheRoot + "/APP1/0003.stf"));
    EXPECT_TRUE(QFileInfo(CacheRoot + "/APP1/0003/0000/index.xml").isFile());
}

TEST_F(OnlineTest, KeepAliveSendsGetsAtItsIntervalAndSurvivesFailures)
{
    Portal.SetHandler([](const TPortalRequest&) { return ErrorReply(); });
    THandshakeMsg* msg = frm->HandshakeMsg();
    msg->HasHandshakeMsg = true;
    // No handshake was received in this test, so the record is made by hand.
    msg->FnKeepAlive = new TFnKeepAlive();
    // Spaces in both the path and the query, to see that each is sent as %20.
    msg->FnKeepAlive->CallbackFnURL = Portal.Url("/keep alive?user=a b");
    msg->FnKeepAlive->Timeout = 100;
    // The timer gets the same 100 milliseconds as Timeout. The interval is checked again after the
    // failures, so a change of it would be noticed.
    frm->TimerKeepAlive->setInterval(100);
    frm->TimerKeepAlive->start();
    // Each of these requests is answered with status 500, so reaching three shows that an error
    // status does not stop the timer.
    ASSERT_TRUE(WaitFor([&] { return Portal.Requests().size() >= 3; }, 10000));
    for (const auto& r : Portal.Requests()) {
        EXPECT_EQ(r.Method, "GET");
        EXPECT_EQ(r.Path, "/keep%20alive?user=a%20b");
    }
    // The stored address itself has been encoded, not just the one sent.
    EXPECT_FALSE(msg->FnKeepAlive->CallbackFnURL.contains(' '));

    // A portal that is gone: logged, and the timer keeps running.
    QTcpServer closed;
    // Port 0 lets the system choose a free port. Once the server is closed nobody listens there,
    // so a connection is refused at once. The number has to be read before close().
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    TLogCapture log;
    // Still hidden after several answers with status 500: a portal that answers with an error
    // counts as reachable. Only a failed connection brings the line up.
    EXPECT_TRUE(frm->lblReachability->isHidden());
    msg->FnKeepAlive->CallbackFnURL = QString("http://127.0.0.1:%1/keep").arg(port);
    ASSERT_TRUE(WaitFor([&] { return log.Text().contains("Error occurred when sending heart beat. Error msg: "); },
                        10000));
    // The timer may be inactive at the very moment of the check, so it gets up to a second to be
    // running again.
    EXPECT_TRUE(frm->TimerKeepAlive->isActive() || WaitFor([&] { return frm->TimerKeepAlive->isActive(); }, 1000));
    EXPECT_EQ(frm->TimerKeepAlive->interval(), 100);
    // said in the status line; repeated failures are logged once (then once a minute)
    EXPECT_FALSE(frm->lblReachability->isHidden());
    EXPECT_EQ(frm->lblReachability->text(), "The portal is not reachable.");
    QElapsedTimer more;
    more.start();
    // 600 milliseconds leave room for about six more beats at an interval of 100, yet the log must
    // still hold a single line.
    while (more.elapsed() < 600)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(log.Text().count("Error occurred when sending heart beat. Error msg: "), 1) << log.Text().toStdString();
    EXPECT_TRUE(log.Text().contains("connect", Qt::CaseInsensitive)) << log.Text().toStdString();

    // Recovered portal: requests arrive again and the line clears.
    const qsizetype before = Portal.Requests().size();
    msg->FnKeepAlive->CallbackFnURL = Portal.Url("/keep");
    EXPECT_TRUE(WaitFor([&] { return Portal.Requests().size() > before; }, 10000));
    // The portal notes a request before the window has handled its reply, so the label gets some
    // more time to disappear.
    EXPECT_TRUE(WaitFor([&] { return frm->lblReachability->isHidden(); }, 2000));
    frm->TimerKeepAlive->stop();
}

} // namespace

#include "sampleportal.h"
#include "mainwindow/documents/contentpagecontrol.h"
#include "mainwindow/tocpopup.h"
#include "core/xml/xmldom.h"
#include "treeviews/baselineexport.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "platform/virtualtree/virtualstringtreeview.h"

#include <QApplication>
#include <QDirIterator>
#include <QProcess>
#include <QTest>
#include <QTimer>

namespace {

// A failed handshake is said until the user closes the message, then the
// program ends: a window closed while the start-up still processes events,
// before the message loop runs, must end that loop once it runs.
TEST_F(OnlineTest, FailedHandshakeIsSaidThenEndsTheMessageLoopStartedAfterTheClose)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    // The port number is read while the server still listens; after close() it would be 0.
    const QString unreachable = QString("http://127.0.0.1:%1/handshake").arg(closed.serverPort());
    closed.close();
    Portal.SetHandler([](const TPortalRequest& r) {
        if (r.Path.startsWith("/garbage")) {
            TPortalReply g;
            g.Body = "this is no handshake <<<";
            return g;
        }
        return r.Path.startsWith("/error") ? ErrorReply() : TPortalReply{404, "Not Found", {}, {}, false, false};
    });
    struct TCase
    {
        QString url;
        const char* reason;
    };
    const TCase cases[] = {
        {Portal.Url("/no-handshake"), "HTTP status 404"},
        {Portal.Url("/error?session=s3cr3t"), "HTTP status 500"},
        {Portal.Url("/garbage"), "not an XML document"},
        {unreachable, "connection refused"},
    };
    // Four causes with the same course: the window is shown, the message names the cause, the
    // window closes, and the message loop started afterwards ends with 0.
    for (const TCase& c : cases) {
        Messages.clear();
        QStringList seenWhileShown;
        bool visibleDuringMessage = false;
        std::unique_ptr<TFrmMain> bad;
        SetMainMessageDlgHook([&](const QString& msg, const QString&, TMsgDlgType, TMsgDlgButtons, bool) {
            Messages.append(msg);
            // The pointer stays null until the constructor has returned. A message shown from
            // within the constructor would thus be recorded as "not visible" and fail the check
            // below.
            visibleDuringMessage = bad && bad->isVisible();
            return mrOk;
        });
        TLogCapture log;
        bad = std::make_unique<TFrmMain>(QStringList{"fyldo://" + c.url});
        bad->show();
        // Stands for the start-up: message and close both happen here, before exec() is running,
        // so a quit request made now has no loop to end yet.
        QCoreApplication::processEvents();
        EXPECT_FALSE(bad->isVisible()) << c.reason;
        ASSERT_EQ(Messages.size(), 1) << c.reason;
        EXPECT_TRUE(visibleDuringMessage) << "the window ends only once the message is closed";
        EXPECT_TRUE(Messages[0].startsWith("Could not retrieve handshake message from the request URL: ")) << c.reason;
        EXPECT_TRUE(Messages[0].contains(QString::fromLatin1(c.reason))) << Messages[0].toStdString();
        // The session value is part of the requested address, which the message quotes, so it has
        // to be masked there and in the log.
        EXPECT_FALSE(Messages[0].contains("s3cr3t")) << Messages[0].toStdString();
        EXPECT_FALSE(log.Text().contains("s3cr3t"));
        QTimer guard;
        guard.setSingleShot(true);
        // If the loop does not end by itself, this ends it after 15 seconds with code 7, so the
        // test fails instead of hanging. The timer belongs to one pass and cannot fire in the
        // next.
        QObject::connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(7); });
        guard.start(15000);
        EXPECT_EQ(QApplication::exec(), 0) << c.reason;
    }
}

// Returns the paths with the given folder in front. A folder that does not exist gives an empty
// list, so "nothing was fetched" can be checked before the cache has been created.
QStringList FilesBelow(const QString& folder, const QString& pattern)
{
    QStringList out;
    QDirIterator it(folder, {pattern}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

// A handshake without a keep-alive "timeout": the requests follow the default
// interval from the start, none is sent while the application opens.
TEST_F(OnlineTest, KeepAliveWithoutTimeoutWaitsTheDefaultInterval)
{
    // The second argument is the application number, which also names the folder below the cache
    // root. The sample tests each use a different one.
    TSamplePortal sample(QStringLiteral(CORVANE_SAMPLES) + "/eu-app", "EUAPP-003");
    sample.KeepAliveSeconds = -1;
    frm.reset();
    auto online = std::make_unique<TFrmMain>(QStringList{sample.HandshakeLink()});
    online->show();
    // Checked right after show(), before this test processes any events: the timer has to run with
    // its default from the beginning and not only once the application is open.
    EXPECT_TRUE(online->TimerKeepAlive->isActive());
    EXPECT_EQ(online->TimerKeepAlive->interval(), DefaultKeepAliveTimeout);
    TVirtualStringTree* tree = online->VSTeCTDTOC->Tree();
    // Two things have to be complete: the tree is filled and the study archive has ended, whether
    // or not it succeeded.
    ASSERT_TRUE(WaitFor([&] { return tree->GetFirst() != nullptr && online->Parser()->DownloadSTFFinished; }, 60000));
    EXPECT_EQ(sample.Count("get-toc"), 1);
    EXPECT_EQ(sample.Count("keep-alive"), 0);
}

// The online open from a portal link and a document opened from the tree: it
// is fetched into the cache when opened, and kept when the portal answers 304.
TEST_F(OnlineTest, DocumentIsFetchedWhenOpenedAndKeptWhenUnchanged)
{
    TSamplePortal sample(QStringLiteral(CORVANE_SAMPLES) + "/eu-app", "EUAPP-002");
    frm.reset(); // the program's one window and parser
    auto online = std::make_unique<TFrmMain>(QStringList{sample.HandshakeLink()});
    online->resize(1200, 800);
    online->show();
    TVirtualStringTree* tree = online->VSTeCTDTOC->Tree();
    ASSERT_TRUE(WaitFor([&] { return tree->GetFirst() != nullptr && online->Parser()->DownloadSTFFinished; }, 60000));
    EXPECT_EQ(sample.Count("get-toc", 200), 1);
    // Opening the application brings the table of contents and the study files, but no PDF. Those
    // are fetched when a leaf is opened.
    EXPECT_TRUE(FilesBelow(CacheRoot, "*.pdf").isEmpty());

    tree->FullExpand();
    PItemNodeInfo rec = nullptr;
    QString studyFile;
    for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNext(n)) {
        PItemNodeInfo r = tree->GetNodeData<TItemNodeInfo>(n);
        // Leaves with the operation "delete" are passed over, since they withdraw a document and
        // have none to open.
        if (!r || r->NodeType != ntLeaf || !r->LeafInfo || r->LeafInfo->operation == "delete")
            continue;
        // Takes the first PDF leaf but does not leave the loop, because the same walk also looks
        // for a study file.
        if (!rec && r->LeafInfo->relativePath.endsWith(".pdf", Qt::CaseInsensitive))
            rec = r;
        if (QFileInfo(r->LeafInfo->relativePath).fileName().startsWith("stf-"))
            studyFile = r->LeafInfo->url;
    }
    ASSERT_NE(rec, nullptr);
    // the study archive's files are where the study leaves point
    ASSERT_FALSE(studyFile.isEmpty());
    EXPECT_TRUE(QFileInfo(studyFile).isFile()) << studyFile.toStdString();
    const QString relativePath = rec->LeafInfo->relativePath;

    online->OpenDocFile(rec, true);
    const auto fetched = sample.Of("get-document");
    // There is no wait before this check, so the document has to be fetched by the time
    // OpenDocFile returns.
    ASSERT_EQ(fetched.size(), 1) << relativePath.toStdString() << "\n" << Messages.join("\n").toStdString();
    EXPECT_EQ(fetched[0].Status, 200);
    // No copy was in the cache, so there was no time stamp to ask with.
    EXPECT_FALSE(fetched[0].HadIfModifiedSince);
    // The target is percent-encoded and either side may use backslashes, so both are brought to
    // forward slashes before they are compared.
    EXPECT_TRUE(QUrl::fromPercentEncoding(fetched[0].Target).replace('\\', '/').contains(
        QString(relativePath).replace('\\', '/')))
        << fetched[0].Target.constData();
    const QStringList copies = FilesBelow(CacheRoot, QFileInfo(relativePath).fileName());
    ASSERT_EQ(copies.size(), 1);
    // The copy carries the portal's time and not the time of the download. This stamp is what a
    // later request compares with.
    EXPECT_EQ(QFileInfo(copies[0]).lastModified().toMSecsSinceEpoch(), TSamplePortal::DocumentTime);
    const qint64 size = QFileInfo(copies[0]).size();
    EXPECT_GT(size, 0);
    EXPECT_EQ(online->pcContent->count(), 1);
    // documents may be opened from the documents cache only
    EXPECT_TRUE(IsPathInsideFolder(copies[0], online->DocumentRoots()));
    // This file does not exist: the check goes by the path alone. The next line has a path that
    // starts with the cache root but leaves it through "..", so comparing the beginning of the
    // text would not be enough.
    EXPECT_TRUE(IsPathInsideFolder(CacheRoot + "/EUAPP-002/0001/m2/x.pdf", online->DocumentRoots()));
    EXPECT_FALSE(IsPathInsideFolder(CacheRoot + "/../outside.pdf", online->DocumentRoots()));
    EXPECT_FALSE(IsPathInsideFolder(QStringLiteral(CORVANE_SAMPLES) + "/eu-app/0000/index.xml", online->DocumentRoots()));

    // Closed: the fetched copy goes with its tab.
    online->CloseAllTabs1Click();
    EXPECT_EQ(online->pcContent->count(), 0);
    EXPECT_FALSE(QFileInfo::exists(copies[0]));

    // A copy in the cache with the portal's time stamp: asked with it, the portal answers 304, the copy is shown.
    ASSERT_TRUE(QFile::copy(QStringLiteral(CORVANE_SAMPLES) + "/eu-app/" + QString(relativePath).replace('\\', '/'),
                            copies[0]));
    // Set after copying, because the new file would otherwise carry a time that does not match the
    // portal's, and a 304 could not be expected.
    SetFileModifiedTime(copies[0], QString::number(TSamplePortal::DocumentTime));
    online->OpenDocFile(rec, true);
    const auto again = sample.Of("get-document");
    ASSERT_EQ(again.size(), 2);
    EXPECT_TRUE(again[1].HadIfModifiedSince);
    EXPECT_EQ(again[1].Status, 304);
    // The size is that of the first download, so the copy in the cache was kept and not
    // overwritten by the reply without a document.
    EXPECT_EQ(QFileInfo(copies[0]).size(), size);
    EXPECT_EQ(online->pcContent->count(), 1);
    // links inside the tab resolve against its leaf
    PItemNodeInfo active = nullptr;
    ASSERT_TRUE(OnlineContext().ActiveTabNodeInfo);
    EXPECT_EQ(OnlineContext().ActiveTabNodeInfo(active), TActiveTabState::Record);
    // Compares the leaf objects and not the tree records, so the tab may hold a record of its own
    // as long as it refers to the same leaf.
    EXPECT_EQ(active ? active->LeafInfo : nullptr, rec->LeafInfo);

    // nothing points at the window's state once it is gone
    online.reset();
    // The context is reached through a function and outlives the window, so pointers into the
    // window have to be cleared when it is destroyed.
    EXPECT_EQ(OnlineContext().HandshakeMsg, nullptr);
    EXPECT_EQ(OnlineContext().CachedDocsPath, nullptr);
    EXPECT_FALSE(OnlineContext().ActiveTabNodeInfo);
}

} // namespace

namespace {

// A document the portal does not deliver: the message names the cause and
// fills "Root path:", the log has the status and the masked URL, and no tab
// stays open.
TEST_F(OnlineTest, DocumentThatCannotBeFetchedSaysWhyAndClosesItsTab)
{
    TSamplePortal sample(QStringLiteral(CORVANE_SAMPLES) + "/eu-app", "EUAPP-004");
    frm.reset();
    auto online = std::make_unique<TFrmMain>(QStringList{sample.HandshakeLink()});
    online->resize(1200, 800);
    online->show();
    TVirtualStringTree* tree = online->VSTeCTDTOC->Tree();
    ASSERT_TRUE(WaitFor([&] { return tree->GetFirst() != nullptr && online->Parser()->DownloadSTFFinished; }, 60000));
    tree->FullExpand();
    PItemNodeInfo rec = nullptr;
    for (PVirtualNode n = tree->GetFirst(); n && !rec; n = tree->GetNext(n)) {
        PItemNodeInfo r = tree->GetNodeData<TItemNodeInfo>(n);
        if (r && r->NodeType == ntLeaf && r->LeafInfo && r->LeafInfo->operation != "delete" &&
            r->LeafInfo->relativePath.endsWith(".pdf", Qt::CaseInsensitive))
            rec = r;
    }
    ASSERT_NE(rec, nullptr);
    const QString relativePath = rec->LeafInfo->relativePath;
    // Points into the window's own handshake message, so a change to the address takes effect with
    // the next document that is opened.
    TFnGetDocument* fn = online->HandshakeMsg()->FnGetDocument;
    ASSERT_NE(fn, nullptr);
    const QString portalTemplate = fn->CallbackFnURL;
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    // Short limits let the time-out case end within seconds. They are set through a free function
    // and not on this window, so the defaults are put back at the end of the test.
    THttpSettings quick;
    quick.ConnectTimeoutSeconds = 5;
    quick.LowSpeedTimeSeconds = 1;
    SetHttpSettings(quick);

    struct TCase
    {
        const char* name;
        std::function<TPortalReply(const QString&)> answer;
        // With true, the port in the template is exchanged for one where nobody listens; the
        // answer function stays empty because no request arrives.
        bool portalGone;
        QString path;      // the leaf's relative path (empty: its own)
        const char* said;  // the message's first line
        const char* logged;
    };
    TPortalReply stall;
    // The portal accepts the request and then sends nothing, so only the limit of one second
    // without data ends it.
    stall.StallBeforeAnswer = true;
    const TCase cases[] = {
        {"500", [](const QString&) { return ErrorReply(); }, false, {},
         "The document cannot be opened: the portal answered with HTTP status 500.", "(HTTP status 500): http://127.0.0.1:"},
        {"refused", {}, true, {}, "The document cannot be opened: the portal refused the connection.",
         "(connection refused): http://127.0.0.1:"},
        {"time-out", [stall](const QString&) { return stall; }, false, {},
         "The document cannot be opened: the request timed out.", "(timed out: "},
        {"refused path", [](const QString&) { return ErrorReply(); }, false, "../../../../tmp/x.pdf",
         "The document cannot be opened: its path leads outside the documents cache, so it was not requested.",
         "Refused to place a document outside the documents cache: \"../../../../tmp/x.pdf\""},
    };
    for (const TCase& c : cases) {
        sample.DocumentAnswer = c.answer;
        // Set back on each pass, because the "refused" case has changed the port in it.
        fn->CallbackFnURL = portalTemplate;
        if (c.portalGone)
            fn->CallbackFnURL.replace(QString(":%1/").arg(QUrl(sample.Url("/")).port()), QString(":%1/").arg(closedPort));
        // Overwrites the path in the real leaf, so it is set on each pass and once more after the
        // loop.
        rec->LeafInfo->relativePath = c.path.isEmpty() ? relativePath : c.path;
        // The sample portal keeps its requests across the cases, so the "refused path" case
        // compares with the count taken before the open.
        const qsizetype served = sample.Of("get-document").size();
        Messages.clear();
        TLogCapture log;
        online->OpenDocFile(rec, true);
        ASSERT_EQ(Messages.size(), 1) << c.name;
        const QString m = Messages[0];
        // (the labels are language texts, not loaded here)
        EXPECT_TRUE(m.startsWith(QString::fromUtf8(c.said) + "\n\n  http://127.0.0.1:")) << m.toStdString();
        // Checks the order of the parts: the root path with its closing slash, then the
        // application number, then the document's path, each set off by an empty line.
        EXPECT_TRUE(m.contains("/\n\n  EUAPP-004\n\n  ")) << m.toStdString();
        EXPECT_FALSE(m.contains(u'\r')) << c.name;
        EXPECT_TRUE(log.Text().contains(QString::fromUtf8(c.logged))) << c.name << "\n" << log.Text().toStdString();
        EXPECT_EQ(online->pcContent->count(), 0) << c.name;
        if (c.path.isEmpty())
            EXPECT_TRUE(FilesBelow(CacheRoot, "*.pdf").isEmpty()) << c.name;
        else
            EXPECT_EQ(sample.Of("get-document").size(), served) << "a refused path is never requested";
    }

    // A portal answering 200 with a text for a PDF: the file is named, Poppler's reason logged, the copy gone.
    log4cplus::Logger root = log4cplus::Logger::getRoot();
    const log4cplus::LogLevel level = root.getLogLevel();
    // Loggers without a level of their own take it from the root, so the lines looked for below
    // have to be logged as warnings or higher. The old level is put back at the end.
    root.setLogLevel(log4cplus::WARN_LOG_LEVEL);
    rec->LeafInfo->relativePath = relativePath;
    fn->CallbackFnURL = portalTemplate;
    sample.DocumentAnswer = [](const QString&) {
        TPortalReply r;
        r.Body = "<html><body>Service temporarily unavailable</body></html>";
        return r;
    };
    Messages.clear();
    TLogCapture log;
    online->OpenDocFile(rec, true);
    // The download succeeds here; the fault shows only when the file is read as a PDF, which goes
    // on after OpenDocFile has returned.
    ASSERT_TRUE(WaitForPdfTabs(online.get()));
    // (while the document is read, the window also says that no annotation service answers)
    Messages.removeIf([](const QString& m) { return m.contains(QLatin1String("Annotation Service")); });
    ASSERT_EQ(Messages.size(), 1) << Messages.join(u'|').toStdString();
    EXPECT_TRUE(Messages[0].contains(QFileInfo(QString(relativePath).replace('\\', '/')).fileName())) << Messages[0].toStdString();
    EXPECT_TRUE(Messages[0].contains("cannot be opened")) << Messages[0].toStdString();
    EXPECT_TRUE(log.Text().contains("The PDF document cannot be shown: ")) << log.Text().toStdString();
    EXPECT_TRUE(log.Text().contains("cannot be read as a PDF document (")) << log.Text().toStdString();
    EXPECT_EQ(online->pcContent->count(), 0);
    EXPECT_TRUE(FilesBelow(CacheRoot, "*.pdf").isEmpty());
    root.setLogLevel(level);
    // Later tests would otherwise run with the limit of one second and could fail on a slow
    // answer.
    SetHttpSettings(THttpSettings());
}

} // namespace

namespace {

// "Open in New Window" on a server PDF starts the viewer in server mode: its
// hand-off lies in the documents cache with the portal's template, and the
// viewer started with it fetches the document into the cache.
TEST_F(OnlineTest, OpenInNewWindowStartsAServerViewer)
{
    TSamplePortal sample(QStringLiteral(CORVANE_SAMPLES) + "/eu-app", "EUAPP-005");
    frm.reset();
    auto online = std::make_unique<TFrmMain>(QStringList{sample.HandshakeLink()});
    online->resize(1200, 800);
    online->show();
    TVirtualStringTree* tree = online->VSTeCTDTOC->Tree();
    ASSERT_TRUE(WaitFor([&] { return tree->GetFirst() != nullptr && online->Parser()->DownloadSTFFinished; }, 60000));
    tree->FullExpand();
    PItemNodeInfo rec = nullptr;
    for (PVirtualNode n = tree->GetFirst(); n && !rec; n = tree->GetNext(n)) {
        PItemNodeInfo r = tree->GetNodeData<TItemNodeInfo>(n);
        if (r && r->NodeType == ntLeaf && r->LeafInfo && r->LeafInfo->operation != "delete" &&
            r->LeafInfo->relativePath.endsWith(".pdf", Qt::CaseInsensitive))
            rec = r;
    }
    ASSERT_NE(rec, nullptr);
    QStringList started;
    // Records the start instead of carrying it out and reports success. The program comes first in
    // the list and its arguments follow.
    DesktopStartHook() = [&](const QString& program, const QStringList& args) {
        started << program << args;
        return true;
    };
    OpenNodeInNewWindow(*online, rec);
    // The hook refers to the local list, so it is removed as soon as the call is over.
    DesktopStartHook() = {};
    // The program and exactly one argument, the path of the hand-off file.
    ASSERT_EQ(started.size(), 2);
    EXPECT_EQ(QFileInfo(started[0]).fileName(), QStringLiteral("CorvanePDFViewer"));
    EXPECT_TRUE(IsPathInsideFolder(started[1], online->Parser()->CachedDocsPath)) << started[1].toStdString();
    EXPECT_TRUE(sample.Of("get-document").isEmpty()); // the viewer fetches it, not the main program

    QProcess viewer;
    // The viewer inherits the environment of the test, including the changed HOME, so its cache
    // lies in the same temporary folder. The offscreen platform lets it run without a display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    viewer.setProcessEnvironment(env);
    viewer.start(started[0], {started[1]});
    ASSERT_TRUE(viewer.waitForStarted(5000));
    const QString name = QFileInfo(QString(rec->LeafInfo->relativePath).replace('\\', '/')).fileName();
    // Waits for both ends: the portal has answered with 200 and the copy is on disk. Events keep
    // being processed while the viewer, a separate process, does its work.
    ASSERT_TRUE(WaitFor([&] { return sample.Count("get-document", 200) == 1 && !FilesBelow(CacheRoot, name).isEmpty(); },
                        20000));
    EXPECT_TRUE(QUrl::fromPercentEncoding(sample.Of("get-document")[0].Target).contains(
        QString(rec->LeafInfo->relativePath).replace('\\', '/')));
    // One more second, to notice a viewer that ends by itself soon after fetching the document.
    QTest::qWait(1000);
    EXPECT_EQ(viewer.state(), QProcess::Running);
    // Asks the process to end and does not kill it, so the viewer can still close properly and
    // delete its copy.
    viewer.terminate();
    EXPECT_TRUE(viewer.waitForFinished(10000));
    // closing deletes the fetched copy
    EXPECT_TRUE(FilesBelow(CacheRoot, name).isEmpty());
}


// Online, the baseline export fetches every document it places from the portal;
// documents the portal does not deliver are listed, the sequence is still written.
TEST_F(OnlineTest, BaselineExportFetchesTheShownDocumentsAndListsTheOnesNotDelivered)
{
    TSamplePortal sample(QStringLiteral(CORVANE_SAMPLES) + "/eu-app", "EUAPP-006");
    frm.reset();
    auto online = std::make_unique<TFrmMain>(QStringList{sample.HandshakeLink()});
    online->resize(1200, 800);
    online->show();
    TVirtualStringTree* tree = online->VSTeCTDTOC->Tree();
    ASSERT_TRUE(WaitFor([&] { return tree->GetFirst() != nullptr && online->Parser()->DownloadSTFFinished; }, 60000));
    ASSERT_TRUE(online->IsHandShakeProtocol());
    // The export gets its way of fetching as a function, so it works with an address and a target
    // file and leaves the request to the window.
    const auto download = [&online](const QString& address, const QString& target) {
        return online->DownloadToFile(address, target);
    };

    QTemporaryDir out;
    const TBaselineExportResult r = ExportCurrentView(out.path() + "/", *online->Parser(), true, download);
    ASSERT_TRUE(r.Written) << r.Problems.join("\n").toStdString();
    EXPECT_TRUE(r.Problems.isEmpty()) << r.Problems.join("\n").toStdString();
    // A lower bound that keeps the comparisons below from passing on a nearly empty export.
    EXPECT_GT(r.Documents, 15);
    // One successful request for each document placed: none is fetched twice, and none is counted
    // without having been delivered.
    EXPECT_EQ(sample.Count("get-document", 200), r.Documents);
    int files = 0;
    for (QDirIterator it(r.Root, {"*.pdf"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next())
        ++files;
    EXPECT_GT(files, 0);
    // The references of both files lead to the fetched copies.
    for (const QString& xml : {r.Root + "/index.xml", r.Root + "/m1/eu-regional.xml"}) {
        TXmlDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(xml)) << xml.toStdString();
        const QList<TXmlNode> leaves = doc.SelectNodes("//leaf");
        // Without this check a file with no leaves would pass, since the loop below would have
        // nothing to test.
        EXPECT_FALSE(leaves.isEmpty());
        // The reference is resolved from the folder of the XML file that holds it, so one in
        // m1/eu-regional.xml starts from m1 and not from the root of the sequence.
        for (const TXmlNode& leaf : leaves)
            EXPECT_TRUE(QFileInfo(QFileInfo(xml).absoluteDir().filePath(leaf.Attribute("xlink:href"))).isFile())
                << leaf.Attribute("xlink:href").toStdString();
    }

    sample.DocumentAnswer = [](const QString&) { return ErrorReply(); };
    // A second, empty target, so that files of the first export cannot stand in for those now
    // refused.
    QTemporaryDir refused;
    const TBaselineExportResult none = ExportCurrentView(refused.path() + "/", *online->Parser(), true, download);
    EXPECT_TRUE(none.Written);
    EXPECT_EQ(none.Documents, 0);
    // The same view is exported again, so the number of problems must equal the number of
    // documents delivered before: one entry for each, none left out.
    EXPECT_EQ(none.Problems.size(), r.Documents);
}

} // namespace
