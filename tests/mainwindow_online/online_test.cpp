// The online open against a portal on 127.0.0.1: archive cache, study
// archive worker and keep-alive.
#include "../core_online/testsupport.h"
#include "../mainwindow/mainwindow_fixture.h"

#include "core/online/cacheconfig.h"
#include "core/online/handshake.h"
#include "mainwindow/mainwindow.h"
#include "parsing/dmparse.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>

#include <zip.h>

namespace {

QByteArray MakeZip(const QList<QPair<QString, QByteArray>>& entries)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/a.zip";
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    for (const auto& e : entries) {
        // the source must stay valid until zip_close
        void* copy = malloc(static_cast<size_t>(e.second.size()) + 1);
        memcpy(copy, e.second.constData(), static_cast<size_t>(e.second.size()));
        zip_source_t* src = zip_source_buffer(za, copy, static_cast<zip_uint64_t>(e.second.size()), 1);
        zip_file_add(za, e.first.toUtf8().constData(), src, ZIP_FL_OVERWRITE);
    }
    zip_close(za);
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

TPortalReply ZipReply(const QByteArray& body)
{
    TPortalReply r;
    r.Body = body;
    r.Headers << qMakePair(QByteArray("Last-Modified-Time"), QByteArray("1700000000000"));
    return r;
}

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
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

int CountPath(const QList<TPortalRequest>& requests, const QByteArray& part)
{
    int n = 0;
    for (const auto& r : requests)
        n += r.Path.contains(part) ? 1 : 0;
    return n;
}

class OnlineTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(m_home.isValid());
        m_oldHome = qgetenv("HOME");
        // the template's cache root lies below HOME
        qputenv("HOME", m_home.path().toUtf8());
        CacheRoot = m_home.path() + "/.cache/eCTDCache";
        frm = std::make_unique<TFrmMain>(QStringList());
        frm->OpenAppHook = [this](const QString& folder, const QString& dossier) {
            Opened << folder;
            Dossiers << dossier;
        };
    }
    void TearDown() override
    {
        frm.reset();
        qputenv("HOME", m_oldHome);
        MainWindowTest::TearDown();
    }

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
    QString CacheConfigText() const { return ReadText(frm->GetCacheConfigFileName()); }

    TContextReset m_reset;
    QTemporaryDir m_home;
    QByteArray m_oldHome;
    QString CacheRoot;
    TTestPortal Portal;
    std::unique_ptr<TFrmMain> frm;
    QStringList Opened, Dossiers;
};

TEST_F(OnlineTest, OpenDownloadsUnpacksAndRecordsThenUsesTheCache)
{
    const QByteArray zip = MakeZip({{"0000/index.xml", "<ectd/>"}, {"0001.toc", "seq"}});
    Portal.SetHandler([zip](const TPortalRequest& r) {
        return r.Path.startsWith("/get-toc") ? ZipReply(zip) : ErrorReply();
    });
    SetToC("5");
    frm->TimerOpenAppTimer();

    const QString folder = CacheRoot + "/APP1/0003";
    ASSERT_EQ(Opened, QStringList{folder + "/"});
    EXPECT_TRUE(QFileInfo(folder + "/0000/index.xml").isFile());
    EXPECT_TRUE(QFileInfo(folder + ".toc").isFile());
    // sequence archives stay; the compiled files take the folder's name
    EXPECT_TRUE(QFileInfo(folder + "/0001.toc").isFile());
    EXPECT_EQ(frm->Parser()->CompiledToCRegionalFileName, folder + "/0003.regional");
    EXPECT_EQ(frm->Parser()->CachedDocsPath, folder + "/");
    EXPECT_TRUE(CacheConfigText().contains("<latest-toc-ver>5</latest-toc-ver>")) << CacheConfigText().toStdString();
    EXPECT_EQ(CountPath(Portal.Requests(), "/get-toc"), 1);

    // The same version again: nothing is requested, the cached folder opens.
    frm->TimerOpenAppTimer();
    EXPECT_EQ(CountPath(Portal.Requests(), "/get-toc"), 1);
    ASSERT_EQ(Opened.size(), 2);
    EXPECT_EQ(Opened[1], folder + "/");

    // A new version is fetched again and recorded.
    SetToC("6");
    frm->TimerOpenAppTimer();
    EXPECT_EQ(CountPath(Portal.Requests(), "/get-toc"), 2);
    EXPECT_EQ(Opened.size(), 3);
    EXPECT_TRUE(CacheConfigText().contains("<latest-toc-ver>6</latest-toc-ver>"));
    EXPECT_FALSE(CacheConfigText().contains("<latest-toc-ver>5</latest-toc-ver>"));
}

TEST_F(OnlineTest, InnerArchiveNamesTheCompiledFiles)
{
    const QByteArray inner = MakeZip({{"index.xml", "<ectd/>"}});
    const QByteArray zip = MakeZip({{"app.toc", inner}});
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
    frm->TimerOpenAppTimer();
    EXPECT_TRUE(Opened.isEmpty());
    EXPECT_TRUE(Messages.contains("Downloading backbone zip file failed."));
    EXPECT_FALSE(CacheConfigText().contains("latest-toc-ver"));
}

TEST_F(OnlineTest, ArchiveEntryLeavingTheFolderIsRefused)
{
    const QByteArray zip = MakeZip({{"../../escape.txt", "x"}});
    Portal.SetHandler([zip](const TPortalRequest&) { return ZipReply(zip); });
    SetToC("1");
    frm->TimerOpenAppTimer();
    EXPECT_TRUE(Opened.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(CacheRoot + "/escape.txt"));
    EXPECT_FALSE(QFileInfo::exists(CacheRoot + "/APP1/escape.txt"));
    ASSERT_FALSE(Messages.isEmpty());
    EXPECT_TRUE(Messages.last().startsWith("Failed to open eCTD Application or Submission.\r\nDetail message: Unzip "
                                           "caching ZIP file error. "));
    EXPECT_FALSE(CacheConfigText().contains("latest-toc-ver"));
}

TEST_F(OnlineTest, UnsafeApplicationNumberTouchesNothing)
{
    Portal.SetHandler([](const TPortalRequest&) { return ErrorReply(); });
    SetToC("1", "..\\..\\etc");
    frm->TimerOpenAppTimer();
    EXPECT_TRUE(Opened.isEmpty());
    EXPECT_TRUE(Portal.Requests().isEmpty());
}

TEST_F(OnlineTest, StudyArchiveWorkerRecordsOnlyAfterSuccessAndKeepsTheToC)
{
    QByteArray toc = MakeZip({{"0000/index.xml", "<ectd/>"}});
    QByteArray stf = MakeZip({{"0000/m5/stf-1.xml", "<stf/>"}});
    Portal.SetHandler([&toc, &stf](const TPortalRequest& r) {
        if (r.Path.startsWith("/get-toc"))
            return ZipReply(toc);
        if (r.Path.startsWith("/get-stf") && r.Path.contains("&STFOnly=true"))
            return ZipReply(stf);
        return ErrorReply();
    });
    SetToC("1");
    SetSTF("1");
    frm->TimerOpenAppTimer();
    ASSERT_TRUE(WaitFor([&] { return frm->Parser()->DownloadSTFFinished; }));
    const QString folder = CacheRoot + "/APP1/0003";
    // the study files lie where the leaves of the table of contents point
    EXPECT_EQ(frm->CachedSTFPath, folder + "/");
    EXPECT_TRUE(QFileInfo(folder + "/0000/m5/stf-1.xml").isFile());
    EXPECT_TRUE(QFileInfo(folder + "/0000/index.xml").isFile());
    EXPECT_TRUE(WaitFor([&] { return CacheConfigText().contains("<latest-stf-ver>1</latest-stf-ver>"); }, 2000));

    // A new study version: fetched again, the old study files go, the extracted table of contents stays.
    stf = MakeZip({{"0000/m5/stf-2.xml", "<stf/>"}});
    SetSTF("2");
    frm->TimerOpenAppTimer();
    EXPECT_FALSE(frm->Parser()->DownloadSTFFinished);
    ASSERT_TRUE(WaitFor([&] { return frm->Parser()->DownloadSTFFinished; }));
    EXPECT_TRUE(QFileInfo(folder + "/0000/index.xml").isFile());
    EXPECT_TRUE(QFileInfo(folder + "/0000/m5/stf-2.xml").isFile());
    EXPECT_FALSE(QFileInfo::exists(folder + "/0000/m5/stf-1.xml"));
    EXPECT_EQ(CountPath(Portal.Requests(), "/get-toc"), 1);
    EXPECT_EQ(CountPath(Portal.Requests(), "/get-stf"), 2);
    EXPECT_TRUE(WaitFor([&] { return CacheConfigText().contains("<latest-stf-ver>2</latest-stf-ver>"); }, 2000));

    // A new table of contents with the study archive cached: the fresh folder gets the study files back.
    toc = MakeZip({{"0000/index.xml", "<ectd/>"}, {"0001/index.xml", "<ectd/>"}});
    SetToC("2");
    frm->TimerOpenAppTimer();
    EXPECT_TRUE(frm->Parser()->DownloadSTFFinished);
    EXPECT_EQ(CountPath(Portal.Requests(), "/get-toc"), 2);
    EXPECT_EQ(CountPath(Portal.Requests(), "/get-stf"), 2);
    EXPECT_TRUE(QFileInfo(folder + "/0001/index.xml").isFile());
    EXPECT_TRUE(QFileInfo(folder + "/0000/m5/stf-2.xml").isFile());
}

TEST_F(OnlineTest, StudyArchiveWorkerFailureStillFinishes)
{
    const QByteArray toc = MakeZip({{"0000/index.xml", "<ectd/>"}});
    Portal.SetHandler([toc](const TPortalRequest& r) {
        return r.Path.startsWith("/get-toc") ? ZipReply(toc) : ErrorReply();
    });
    SetToC("1");
    SetSTF("1");
    bool hookRan = false;
    frm->DownloadSTFTerminateHook = [&] { hookRan = true; };
    frm->TimerOpenAppTimer();
    ASSERT_TRUE(WaitFor([&] { return frm->Parser()->DownloadSTFFinished; }));
    EXPECT_TRUE(hookRan);
    EXPECT_FALSE(CacheConfigText().contains("latest-stf-ver"));
    EXPECT_EQ(Opened.size(), 1);

    // A broken archive: finished as well, nothing recorded.
    Portal.SetHandler([toc](const TPortalRequest& r) {
        return r.Path.startsWith("/get-toc") ? ZipReply(toc) : ZipReply("not a zip");
    });
    hookRan = false;
    frm->TimerOpenAppTimer();
    ASSERT_TRUE(WaitFor([&] { return hookRan; }));
    EXPECT_TRUE(frm->Parser()->DownloadSTFFinished);
    EXPECT_FALSE(CacheConfigText().contains("latest-stf-ver"));
}

TEST_F(OnlineTest, KeepAliveSendsGetsAtItsIntervalAndSurvivesFailures)
{
    Portal.SetHandler([](const TPortalRequest&) { return ErrorReply(); });
    THandshakeMsg* msg = frm->HandshakeMsg();
    msg->HasHandshakeMsg = true;
    msg->FnKeepAlive = new TFnKeepAlive();
    msg->FnKeepAlive->CallbackFnURL = Portal.Url("/keep alive?user=a b");
    msg->FnKeepAlive->Timeout = 100;
    frm->TimerKeepAlive->setInterval(100);
    frm->TimerKeepAlive->start();
    ASSERT_TRUE(WaitFor([&] { return Portal.Requests().size() >= 3; }, 10000));
    for (const auto& r : Portal.Requests()) {
        EXPECT_EQ(r.Method, "GET");
        EXPECT_EQ(r.Path, "/keep%20alive?user=a%20b");
    }
    EXPECT_FALSE(msg->FnKeepAlive->CallbackFnURL.contains(' '));

    // A portal that is gone: logged, and the timer keeps running.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    TLogCapture log;
    msg->FnKeepAlive->CallbackFnURL = QString("http://127.0.0.1:%1/keep").arg(port);
    ASSERT_TRUE(WaitFor([&] { return log.Text().contains("Error occurred when sending heart beat. Error msg: "); },
                        10000));
    EXPECT_TRUE(frm->TimerKeepAlive->isActive() || WaitFor([&] { return frm->TimerKeepAlive->isActive(); }, 1000));
    EXPECT_EQ(frm->TimerKeepAlive->interval(), 100);

    // Recovered portal: requests arrive again.
    const qsizetype before = Portal.Requests().size();
    msg->FnKeepAlive->CallbackFnURL = Portal.Url("/keep");
    EXPECT_TRUE(WaitFor([&] { return Portal.Requests().size() > before; }, 10000));
    frm->TimerKeepAlive->stop();
}

} // namespace

#include "../online_e2e/sampleportal.h"
#include "mainwindow/documents/contentpagecontrol.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "platform/virtualtree/virtualstringtreeview.h"

#include <QApplication>
#include <QDirIterator>
#include <QTimer>

namespace {

// A window closed by a failed handshake while the start-up still processes
// events, before the message loop runs, must end that loop once it runs.
TEST_F(OnlineTest, FailedHandshakeEndsTheMessageLoopStartedAfterTheClose)
{
    auto bad = std::make_unique<TFrmMain>(QStringList{"fyldo://" + Portal.Url("/no-handshake")});
    bad->show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(bad->isVisible());
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(7); });
    guard.start(15000);
    EXPECT_EQ(QApplication::exec(), 0);
}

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
    TSamplePortal sample(QStringLiteral(CORVANE_SAMPLES) + "/eu-app", "EUAPP-003");
    sample.KeepAliveSeconds = -1;
    frm.reset();
    auto online = std::make_unique<TFrmMain>(QStringList{sample.HandshakeLink()});
    online->show();
    EXPECT_TRUE(online->TimerKeepAlive->isActive());
    EXPECT_EQ(online->TimerKeepAlive->interval(), DefaultKeepAliveTimeout);
    TVirtualStringTree* tree = online->VSTeCTDTOC->Tree();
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
    EXPECT_TRUE(FilesBelow(CacheRoot, "*.pdf").isEmpty());

    tree->FullExpand();
    PItemNodeInfo rec = nullptr;
    QString studyFile;
    for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNext(n)) {
        PItemNodeInfo r = tree->GetNodeData<TItemNodeInfo>(n);
        if (!r || r->NodeType != ntLeaf || !r->LeafInfo || r->LeafInfo->operation == "delete")
            continue;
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
    ASSERT_EQ(fetched.size(), 1) << relativePath.toStdString() << "\n" << Messages.join("\n").toStdString();
    EXPECT_EQ(fetched[0].Status, 200);
    EXPECT_FALSE(fetched[0].HadIfModifiedSince);
    EXPECT_TRUE(QUrl::fromPercentEncoding(fetched[0].Target).replace('\\', '/').contains(
        QString(relativePath).replace('\\', '/')))
        << fetched[0].Target.constData();
    const QStringList copies = FilesBelow(CacheRoot, QFileInfo(relativePath).fileName());
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(QFileInfo(copies[0]).lastModified().toMSecsSinceEpoch(), TSamplePortal::DocumentTime);
    const qint64 size = QFileInfo(copies[0]).size();
    EXPECT_GT(size, 0);
    EXPECT_EQ(online->pcContent->count(), 1);

    // Closed: the fetched copy goes with its tab.
    online->CloseAllTabs1Click();
    EXPECT_EQ(online->pcContent->count(), 0);
    EXPECT_FALSE(QFileInfo::exists(copies[0]));

    // A copy in the cache with the portal's time stamp: asked with it, the portal answers 304, the copy is shown.
    ASSERT_TRUE(QFile::copy(QStringLiteral(CORVANE_SAMPLES) + "/eu-app/" + QString(relativePath).replace('\\', '/'),
                            copies[0]));
    SetFileModifiedTime(copies[0], QString::number(TSamplePortal::DocumentTime));
    online->OpenDocFile(rec, true);
    const auto again = sample.Of("get-document");
    ASSERT_EQ(again.size(), 2);
    EXPECT_TRUE(again[1].HadIfModifiedSince);
    EXPECT_EQ(again[1].Status, 304);
    EXPECT_EQ(QFileInfo(copies[0]).size(), size);
    EXPECT_EQ(online->pcContent->count(), 1);
    // links inside the tab resolve against its leaf
    PItemNodeInfo active = nullptr;
    ASSERT_TRUE(OnlineContext().ActiveTabNodeInfo);
    EXPECT_EQ(OnlineContext().ActiveTabNodeInfo(active), TActiveTabState::Record);
    EXPECT_EQ(active ? active->LeafInfo : nullptr, rec->LeafInfo);

    // nothing points at the window's state once it is gone
    online.reset();
    EXPECT_EQ(OnlineContext().HandshakeMsg, nullptr);
    EXPECT_EQ(OnlineContext().CachedDocsPath, nullptr);
    EXPECT_FALSE(OnlineContext().ActiveTabNodeInfo);
}

} // namespace
