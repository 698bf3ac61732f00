// The real program started with a portal link or a handshake file against a
// portal on 127.0.0.1, watched from outside: the portal's request log, the
// cache folder with "CacheConfig.xml" and the program log.
#include "sampleportal.h"

#include "core/folders/folders.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

const QString AppNumber = "EUAPP-001";

QString ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void WriteAll(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(data);
}

// Waits (without blocking the portal, which has its own thread) until done() or the limit.
template <class F>
bool WaitUntil(F done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(100);
    }
    return done();
}

class OnlineProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_oldAppData = qgetenv("APPDATA");
        qputenv("APPDATA", (m_root.path() + "/appdata").toUtf8());
        DataFolder = GetDataFolder();
        Home = m_root.path() + "/home";
        WorkDir = m_root.path() + "/work";
        QDir().mkpath(Home);
        QDir().mkpath(WorkDir);
        // everything the program logs goes to its log file in the data folder
        WriteAll(DataFolder + "config.xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config><general><log-level>3</log-level>"
                 "</general></config>\n");
        CacheRoot = Home + "/.cache/eCTDCache";
        AppFolder = CacheRoot + "/" + AppNumber;
    }
    void TearDown() override
    {
        Stop();
        qputenv("APPDATA", m_oldAppData);
    }

    // extra: environment variables for the program (SSL_CERT_FILE only when given here).
    void Start(const QString& argument, const QMap<QString, QString>& extra = {})
    {
        m_logsBefore = QDir(DataFolder + "logs").entryList(QDir::Files);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("APPDATA", m_root.path() + "/appdata");
        env.insert("HOME", Home);
        env.insert("XDG_RUNTIME_DIR", m_root.path() + "/run");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            env.remove(v);
        env.insert("NO_PROXY", "127.0.0.1");
        env.remove("SSL_CERT_FILE");
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            env.insert(it.key(), it.value());
        QDir().mkpath(m_root.path() + "/run");
        QFile::setPermissions(m_root.path() + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                          QFileDevice::ExeOwner);
        m_process = std::make_unique<QProcess>();
        m_process->setProcessEnvironment(env);
        m_process->setWorkingDirectory(WorkDir);
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        m_process->start(QStringLiteral(CORVANE_PROGRAM), {argument});
        ASSERT_TRUE(m_process->waitForStarted(10000)) << m_process->errorString().toStdString();
    }
    // The main window takes no messages from other processes, so the test ends
    // the program with SIGTERM, which closes it (an open message box too); it
    // is killed only when that fails.
    void Stop()
    {
        if (!m_process)
            return;
        if (m_process->state() != QProcess::NotRunning) {
            m_process->terminate();
            if (!m_process->waitForFinished(10000)) {
                m_process->kill();
                m_process->waitForFinished(5000);
            }
        }
        Output += QString::fromLocal8Bit(m_process->readAll());
        m_process.reset();
    }
    bool Running() const { return m_process && m_process->state() != QProcess::NotRunning; }

    // The program log of the current start.
    QString Log() const
    {
        QString text;
        const QDir logs(DataFolder + "logs");
        for (const QString& name : logs.entryList(QDir::Files, QDir::Name))
            if (!m_logsBefore.contains(name))
                text += ReadAll(logs.filePath(name));
        return text;
    }
    QString CacheConfig() const { return ReadAll(DataFolder + "CacheConfig.xml"); }
    std::string Diagnostics() const
    {
        return ("log:\n" + Log() + "\ncache config:\n" + CacheConfig() + "\noutput:\n" + Output).toStdString();
    }

    QTemporaryDir m_root;
    QByteArray m_oldAppData;
    QStringList m_logsBefore;
    std::unique_ptr<QProcess> m_process;
    QString DataFolder, Home, WorkDir, CacheRoot, AppFolder, Output;
    TTestReviewService Review;
    TSamplePortal Portal{QStringLiteral(CORVANE_SAMPLES) + "/eu-app", AppNumber, false, {}, {}, &Review};
};

TEST_F(OnlineProgramTest, PortalLinkOpensFromTheCacheAndTheHandshakeFileStartFetchesNothingNew)
{
    ASSERT_FALSE(Portal.StudyPaths.isEmpty());
    // First start: the portal link.
    Start(Portal.HandshakeLink());
    const bool opened = WaitUntil(
        [&] {
            return !Running() ||
                   (Log().contains("Open the ectd application totally cost seconds: ") &&
                    CacheConfig().contains("<latest-stf-ver>3</latest-stf-ver>") && Portal.Count("keep-alive") >= 2);
        },
        120000);
    ASSERT_TRUE(Running()) << Diagnostics();
    ASSERT_TRUE(opened) << Diagnostics();
    const QString log1 = Log();

    // Window title of the online mode.
    EXPECT_TRUE(log1.contains("\"TESSARA Fyldo Kestrum R" + GetAppVersion() + "\"")) << Diagnostics();
    // The review service: the servlet login of the handshake's user, then the list of all users.
    EXPECT_FALSE(log1.contains("An error occured in SetServiceURL()")) << Diagnostics();
    EXPECT_FALSE(log1.contains("An error occured in LoginServiceServlet()")) << Diagnostics();
    const QStringList reviewLog = Review.LogLines();
    EXPECT_TRUE(reviewLog.contains("POST /user-servlet?login&username=tester&password=*** login"))
        << reviewLog.join('\n').toStdString();
    EXPECT_TRUE(reviewLog.contains("POST /user-servlet?get_all_users get_all_users"))
        << reviewLog.join('\n').toStdString();
    // the user document carries a password: it is in no log and no file
    const QString password = Review.Users().first().password;
    ASSERT_FALSE(password.isEmpty());
    EXPECT_FALSE(log1.contains(password));
    EXPECT_FALSE(Output.contains(password));
    for (const QString& root : {m_root.path() + "/appdata", Home}) {
        QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile f(files.next());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
            EXPECT_FALSE(f.readAll().contains(password.toUtf8())) << f.fileName().toStdString();
        }
    }
    EXPECT_TRUE(log1.contains(QRegularExpression("Initializing OVRIX user and privilege info cost seconds: \\d+ms")))
        << Diagnostics();
    EXPECT_FALSE(log1.contains("Downloading backbone zip file failed"));

    // The portal: handshake and both archives once each, by POST; keep-alive by GET with blanks encoded.
    EXPECT_EQ(Portal.Count("handshake", 200), 1);
    ASSERT_EQ(Portal.Count("get-toc", 200), 1) << Diagnostics();
    ASSERT_EQ(Portal.Count("get-stf", 200), 1) << Diagnostics();
    for (const QByteArray f : {"handshake", "get-toc", "get-stf"})
        for (const auto& r : Portal.Of(f))
            EXPECT_EQ(r.Method, "POST") << f.constData();
    EXPECT_TRUE(Portal.Of("get-stf").first().Target.contains("STFOnly=true"));
    for (const auto& r : Portal.Of("keep-alive")) {
        EXPECT_EQ(r.Method, "GET");
        EXPECT_EQ(r.Target, "/keep-alive?user=test%20user");
    }

    // The cache: the archives beside the folder, the table of contents and the study files extracted.
    EXPECT_TRUE(QFileInfo(AppFolder + ".toc").isFile());
    EXPECT_TRUE(QFileInfo(AppFolder + ".stf").isFile());
    EXPECT_TRUE(QFileInfo(AppFolder + "/0000/index.xml").isFile());
    EXPECT_TRUE(QFileInfo(AppFolder + "/0003/m1/eu/eu-regional.xml").isFile());
    // the study files lie where the table of contents points at them
    for (const QString& rel : Portal.StudyPaths)
        EXPECT_TRUE(QFileInfo(AppFolder + "/" + rel).isFile()) << rel.toStdString();
    // documents are fetched only when opened
    QDirIterator pdfs(CacheRoot, {"*.pdf"}, QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(pdfs.hasNext());

    const QString config = CacheConfig();
    EXPECT_TRUE(config.contains("<application-num>" + AppNumber + "</application-num>")) << config.toStdString();
    EXPECT_TRUE(config.contains("<latest-toc-ver>7</latest-toc-ver>")) << config.toStdString();
    EXPECT_TRUE(config.contains("<latest-stf-ver>3</latest-stf-ver>")) << config.toStdString();
    Stop();

    // Second start: a handshake file with the same versions.
    const int keepAlivesBefore = Portal.Count("keep-alive");
    const qsizetype servedBefore = Portal.Served().size();
    const QString file = WorkDir + "/portal.fyldo";
    WriteAll(file, Portal.Handshake());
    Start(file);
    const bool reopened = WaitUntil(
        [&] {
            return !Running() || (Log().contains("Open the ectd application as cached totally cost seconds: ") &&
                                  Portal.Count("keep-alive") >= keepAlivesBefore + 2);
        },
        120000);
    ASSERT_TRUE(Running()) << Diagnostics();
    ASSERT_TRUE(reopened) << Diagnostics();
    EXPECT_TRUE(Log().contains("\"TESSARA Fyldo Kestrum R")) << Diagnostics();
    // nothing but keep-alives from the portal (the review service logs the user in again)
    for (const auto& r : Portal.Served().mid(servedBefore))
        if (!TTestReviewService::Handles("/" + r.Function)) {
            EXPECT_EQ(r.Function, "keep-alive") << r.Target.constData();
        }
    EXPECT_EQ(CacheConfig(), config);
    Stop();
}

// The start asks each whole-application review query once; a portal that goes away
// mid-session is logged once (not at every keep-alive) until it answers again.
TEST_F(OnlineProgramTest, StartAsksEachReviewQueryOnceAndAnAbsentPortalIsLoggedOnce)
{
    Start(Portal.HandshakeLink());
    const auto started = [&] {
        return Log().contains("Open the ectd application totally cost seconds: ") &&
               !Review.Requests("getAnnoFlagWS").isEmpty() && Portal.Count("keep-alive") >= 1;
    };
    ASSERT_TRUE(WaitUntil([&] { return !Running() || started(); }, 120000)) << Diagnostics();
    ASSERT_TRUE(Running()) << Diagnostics();
    QThread::msleep(1500); // anything still queued behind the start-up
    for (const char* op : {"getNoteIndicationWS", "getTaskIndicationWS", "getReviewStatusIndicationWS"})
        EXPECT_EQ(Review.Requests(op).size(), 1) << op << "\n" << Review.LogLines().join('\n').toStdString();

    // the portal away: the keep-alive (every second) fails, one log line
    Portal.PortalDown = true;
    const QString failed = "Error occurred when sending heart beat. Error msg: ";
    ASSERT_TRUE(WaitUntil([&] { return !Running() || Log().contains(failed); }, 30000)) << Diagnostics();
    const int keepAlives = Portal.Count("keep-alive");
    ASSERT_TRUE(WaitUntil([&] { return Portal.Count("keep-alive") >= keepAlives + 3; }, 30000)) << Diagnostics();
    EXPECT_EQ(Log().count(failed), 1) << Diagnostics();
    // back
    Portal.PortalDown = false;
    EXPECT_TRUE(WaitUntil([&] { return Log().contains("The portal answers the heart beat again."); }, 30000))
        << Diagnostics();
    EXPECT_TRUE(Running());
    Stop();
}

// The program says why and waits for the user to close the message (its
// ending once it is closed is the main window's test); the test ends it.
TEST_F(OnlineProgramTest, UnreachableHandshakeIsSaidAndOpensNothing)
{
    Start("fyldo://" + Portal.Url("/no-such-handshake"));
    const QString line = "Could not retrieve handshake message from the request URL: " + Portal.Url("/no-such-handshake");
    ASSERT_TRUE(WaitUntil([&] { return !Running() || Log().contains(line); }, 60000)) << Diagnostics();
    EXPECT_TRUE(Log().contains(line)) << Diagnostics();
    EXPECT_TRUE(Log().contains("HTTP status 404")) << Diagnostics();
    // the message stays up
    QThread::msleep(1500);
    EXPECT_TRUE(Running()) << Diagnostics();
    Stop();
    EXPECT_EQ(Portal.Count("get-toc"), 0);
    EXPECT_FALSE(QFileInfo::exists(DataFolder + "CacheConfig.xml"));
}

// A portal with its own certificate authority: trusted through the standard
// SSL_CERT_FILE, the program opens the application over HTTPS; without it the
// handshake fails verification and the program ends.
TEST_F(OnlineProgramTest, HttpsPortalTrustedThroughSslCertFile)
{
    static const TTestCA ca; // made by the openssl tool
    ASSERT_TRUE(ca.Ok);
    TSamplePortal https(QStringLiteral(CORVANE_SAMPLES) + "/eu-app", AppNumber, true, ca.Cert("server"),
                        ca.Key("server"));
    ASSERT_TRUE(https.HandshakeLink().startsWith("fyldo://https://127.0.0.1:"));

    Start(https.HandshakeLink(), {{"SSL_CERT_FILE", ca.CAFile()}});
    const bool opened = WaitUntil(
        [&] { return !Running() || Log().contains("Open the ectd application totally cost seconds: "); }, 120000);
    ASSERT_TRUE(Running()) << Diagnostics();
    ASSERT_TRUE(opened) << Diagnostics();
    EXPECT_EQ(https.Count("handshake", 200), 1) << Diagnostics();
    EXPECT_EQ(https.Count("get-toc", 200), 1) << Diagnostics();
    EXPECT_TRUE(QFileInfo(AppFolder + "/0003/m1/eu/eu-regional.xml").isFile());
    Stop();

    // Without the variable the system's roots do not know the portal.
    QDir(DataFolder).remove("CacheConfig.xml");
    const qsizetype servedBefore = https.Served().size();
    Start(https.HandshakeLink());
    const auto failed = [&] {
        return Log().contains("Could not retrieve handshake message from the request URL: " + https.Url("/handshake"));
    };
    ASSERT_TRUE(WaitUntil([&] { return !Running() || failed(); }, 60000)) << Diagnostics();
    EXPECT_TRUE(failed()) << Diagnostics();
    EXPECT_TRUE(Log().contains("certificate", Qt::CaseInsensitive)) << Diagnostics();
    // The message about it stays up: SIGTERM closes it with the window.
    if (Running())
        m_process->terminate();
    ASSERT_TRUE(WaitUntil([&] { return !Running(); }, 10000)) << Diagnostics();
    EXPECT_EQ(m_process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_process->exitCode(), 0);
    EXPECT_EQ(https.Served().size(), servedBefore) << "no request passed the handshake";
}

// Told to end, the program ends within 5 s (measured from SIGTERM), while the
// archive error is shown and while the study archive still downloads; the next
// start opens the application from the same data folder.
TEST_F(OnlineProgramTest, SigtermEndsTheProgramDuringAnArchiveErrorAndAStudyDownload)
{
    struct Case
    {
        const char* name;
        bool garbage;    // both archives answered with garbage
        bool stallStudy; // the study archive's answer stalls after its headers
    };
    for (const Case c : {Case{"archive error shown", true, false}, Case{"study download runs", false, true}}) {
        SCOPED_TRACE(c.name);
        TSamplePortal portal(QStringLiteral(CORVANE_SAMPLES) + "/eu-app", AppNumber, false, {}, {}, &Review);
        if (c.garbage)
            portal.TocZip = portal.StfZip = "not a zip archive";
        portal.StallStudyArchive = c.stallStudy;
        if (c.stallStudy)
            portal.StfVersion = "4"; // newer than the one cached before
        static const QRegularExpression opened("Open the ectd application (as cached )?totally cost seconds: ");
        Start(portal.HandshakeLink());
        const auto ready = [&] {
            if (c.garbage)
                return Log().contains("unzip file error.") && Log().contains(AppNumber + ".toc");
            return portal.Count("get-stf") >= 1 && Log().contains(opened);
        };
        ASSERT_TRUE(WaitUntil([&] { return !Running() || ready(); }, 120000)) << Diagnostics();
        ASSERT_TRUE(Running()) << Diagnostics();
        if (c.stallStudy)
            EXPECT_FALSE(Log().contains("Finished unzipped zip file in thread TDownloadSTF.")) << Diagnostics();

        QElapsedTimer sinceSignal;
        sinceSignal.start();
        m_process->terminate();
        const bool ended = m_process->waitForFinished(5000);
        const qint64 ms = sinceSignal.elapsed();
        ASSERT_TRUE(ended) << "still running " << ms << " ms after SIGTERM\n" << Diagnostics();
        EXPECT_EQ(m_process->exitStatus(), QProcess::NormalExit) << Diagnostics();
        EXPECT_EQ(m_process->exitCode(), 0) << Diagnostics();
        EXPECT_TRUE(Log().contains("Received SIGTERM: the program closes.")) << Diagnostics();
        Stop();
        if (c.garbage) {
            // nothing of the refused archive stays in the cache, and no study archive was fetched for it
            EXPECT_EQ(portal.Count("get-stf"), 0) << Diagnostics();
            QDirIterator left(CacheRoot, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (left.hasNext()) {
                const QString f = left.next();
                EXPECT_TRUE(f.endsWith("/CacheConfig.xml")) << f.toStdString();
            }
        }

        // The next start, with a sound portal, opens the application.
        TSamplePortal sound(QStringLiteral(CORVANE_SAMPLES) + "/eu-app", AppNumber, false, {}, {}, &Review);
        Start(sound.HandshakeLink());
        ASSERT_TRUE(WaitUntil([&] { return !Running() || Log().contains(opened); }, 120000)) << Diagnostics();
        EXPECT_TRUE(Running()) << Diagnostics();
        Stop();
    }
}

} // namespace
