// A server-mode viewer fetches its document through the portal's HTTP client:
// the program against the sample portal, and what each failure does with the copy.
#include "../pdfcontrol/testpdf.h"

#include "sampleportal.h"
#include "testsupport.h"

#include "core/online/portalhttp.h"
#include "pdfviewer/corvanepdfviewer.h"
#include "pdfviewer/handofffile.h"
#include "platform/pdfcontrol/pdfcontrol.h"
#include "platform/windowmessages/windowmessages.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Polls done about every 50 ms until it holds or ms have passed. The pause is QTest::qWait, which
// runs the event loop, so timers and sockets living in this process are still served between two
// checks.
template <typename F>
bool WaitUntil(F done, int ms = 15000)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (done())
            return true;
        QTest::qWait(50);
    }
    // One more check after the deadline, so a condition that came true during the last 50 ms pause
    // still counts.
    return done();
}

// Serves twice: as the relativepath value of the URL and as the path of the copy below the cache
// folder. The tests thus rely on the cache keeping the folders of that value.
const QString Document = QStringLiteral("0000/m2/25-clin-over/clinical-overview.pdf");

} // namespace

// The program started with a server hand-off fetches the document into the
// cache; a second viewer while the first is open sends the copy's time and
// shows the copy after a 304; closing deletes the copy.
TEST(ServerViewerProcess, FetchesOnceThenShowsTheCurrentCopy)
{
    TSamplePortal sample(QStringLiteral(CORVANE_SAMPLES) + "/eu-app", "EUAPP-29");
    QTemporaryDir dir;
    const QString cache = dir.filePath(QStringLiteral("cache/EUAPP-29"));
    // The viewer program is looked for beside the test executable, so both must be built into the
    // same folder.
    const QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("CorvanePDFViewer"));
    ASSERT_TRUE(QFileInfo(program).isExecutable());
    TOpenInNewWindowInfo info;
    info.IsHandshake = true;
    // {1} is the slot for the first name in ParamList. The document to open now is not filled in
    // through it; RelativePath carries its finished URL.
    info.CallbackUrl = sample.Url(QStringLiteral("/get-document?ectdNum=EUAPP-29&relativepath={1}"));
    info.ParamList = {QStringLiteral("relativepath")};
    info.CachedPath = cache;
    info.RelativePath = sample.Url(QStringLiteral("/get-document?ectdNum=EUAPP-29&relativepath=") + Document);
    // Page indexes are zero-based, so -1 means that no page is asked for.
    info.JumpToPdfPageIndex = -1;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("APPDATA"), dir.filePath(QStringLiteral("appdata")));
    // Declared after dir and sample and so destroyed before them: when an ASSERT leaves the test
    // early, QProcess's destructor kills the viewers before the folder holding their cache is
    // removed. The pointers are needed because a QProcess can be neither copied nor moved.
    std::vector<std::unique_ptr<QProcess>> viewers;
    const auto start = [&] {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->start(program, {WriteHandOffFile(cache, info)});
        EXPECT_TRUE(p->waitForStarted(5000));
        viewers.push_back(std::move(p));
    };
    const QString copy = cache + QLatin1Char('/') + Document;

    start();
    // The request can be counted before the viewer has written the file, so both are awaited.
    ASSERT_TRUE(WaitUntil([&] { return sample.Of("get-document").size() == 1 && QFileInfo(copy).isFile(); }));
    EXPECT_EQ(sample.Of("get-document")[0].Status, 200);
    EXPECT_FALSE(sample.Of("get-document")[0].HadIfModifiedSince);
    // The file can exist before it carries the portal's time. The second viewer must not start
    // earlier, since this time is what it sends to get the 304.
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo(copy).lastModified().toMSecsSinceEpoch() == TSamplePortal::DocumentTime; }));

    start();
    ASSERT_TRUE(WaitUntil([&] { return sample.Of("get-document").size() == 2; }));
    EXPECT_TRUE(sample.Of("get-document")[1].HadIfModifiedSince);
    EXPECT_EQ(sample.Of("get-document")[1].Status, 304);
    // both have opened the copy (the opening follows the window's first showing)
    QTest::qWait(1500);
    for (const auto& p : viewers) {
        std::optional<TWindowAddress> w;
        // Both viewers have the same window class, so the process id picks the right one. It is
        // valid only while the process runs.
        ASSERT_TRUE(WaitUntil([&] { return (w = FindWindow(QString::fromLatin1(PdfViewerWindowClass), p->processId())).has_value(); }));
        // still running: the document was shown, not refused
        EXPECT_EQ(p->state(), QProcess::Running);
        // The reply must be there and be 1; an empty optional compares unequal and fails here too.
        EXPECT_EQ(SendWindowMessage(*w, WM_OPEN_PDF, 0, PdfViewerCloseLParam), std::optional<qint64>(1));
        EXPECT_TRUE(p->waitForFinished(10000));
        EXPECT_EQ(p->exitCode(), 0);
    }
    // Checked only after the last viewer has exited; whether the copy outlives the first closing
    // is left open.
    EXPECT_FALSE(QFileInfo::exists(copy));
}

namespace {

// Runs the viewer inside the test process. A failed opening raises a modal box that nobody would
// answer, so a timer dismisses each one and keeps its text for the test to compare.
class ServerDownload : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QByteArray pdf = MakeTestPdf({{QStringLiteral("one")}, {QStringLiteral("two")}});
    QStringList messages;
    // Declared after messages and so destroyed first; no tick can reach a list that is already
    // gone.
    QTimer closer;

    void SetUp() override
    {
        TCorvanePDFViewer::InstallProgramServices();
        // The timer keeps firing inside the event loop of a modal dialog, which lets a box raised
        // in the middle of an opening be closed from here.
        QObject::connect(&closer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                const auto* text = box->findChild<QLabel*>(QStringLiteral("Message"));
                // A dialog without a "Message" label adds an empty text, so it still counts in
                // messages.size().
                messages << (text ? text->text() : QString());
                box->reject();
            }
        });
        closer.start(30);
    }
    void TearDown() override
    {
        // The downloader and the HTTP settings belong to the process, not to the fixture, and
        // would carry over into the next test.
        TCorvanePDFViewer::SetDownloadFileByUrl(nullptr);
        SetHttpSettings(THttpSettings());
    }
    // Opens a server viewer for the portal URL; the page count it shows.
    int Show(const QString& url, const QString& cache)
    {
        TOpenInNewWindowInfo info;
        info.IsHandshake = true;
        info.RelativePath = url;
        info.CachedPath = cache;
        TCorvanePDFViewer v({WriteHandOffFile(dir.filePath(QStringLiteral("handoff")), info)});
        // Attached before show(), because the opening follows the first showing and an earlier
        // signal would be lost.
        QSignalSpy done(&v, &TCorvanePDFViewer::OpeningDone);
        v.show();
        EXPECT_TRUE(done.wait(15000));
        // The viewer is destroyed on return, so what a test then finds in the cache is the state
        // after closing.
        return v.PdfControl()->PageCount();
    }
};

} // namespace

// Every failure opens nothing; a 404 keeps the earlier copy, any other
// failure deletes it.
TEST_F(ServerDownload, FailuresOpenNothingAndOnlyA404KeepsTheCopy)
{
    TTestPortal portal;
    // The reply is chosen by the file name, which sits in the query, so Path is taken to include
    // the query.
    portal.SetHandler([](const TPortalRequest& r) {
        TPortalReply reply;
        if (r.Path.contains("404")) {
            reply.Status = 404;
        } else if (r.Path.contains("500")) {
            reply.Status = 500;
            reply.Body = "<!DOCTYPE html><p>error</p>";
        } else if (r.Path.contains("empty")) {
            reply.Body.clear();
        } else if (r.Path.contains("304")) {
            reply.Status = 304;
        }
        return reply;
    });
    // Port 0 lets the system pick a free port. Once the server is closed nothing listens there,
    // and connecting fails without any HTTP status.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString unreachable =
        QStringLiteral("http://127.0.0.1:%1/doc?relativepath=0001/m1/gone.pdf").arg(closed.serverPort());
    closed.close();

    struct
    {
        QString url;
        bool withCopy;
        bool kept;
    } cases[] = {
        {portal.Url(QStringLiteral("/doc?relativepath=0001/m1/404.pdf")), true, true},
        {portal.Url(QStringLiteral("/doc?relativepath=0001/m1/500.pdf")), true, false},
        {portal.Url(QStringLiteral("/doc?relativepath=0001/m1/empty.pdf")), true, false},
        {unreachable, true, false},
        // a 304 without a copy is no document
        {portal.Url(QStringLiteral("/doc?relativepath=0001/m1/304.pdf")), false, false},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        // A cache folder for each case, so no copy is left over from the one before.
        const QString cache = dir.filePath(QStringLiteral("cache%1/APP").arg(i++));
        // The last part of the URL is the file name: for the first case "404.pdf", giving
        // cache0/APP/0001/m1/404.pdf.
        const QString local = cache + QStringLiteral("/0001/m1/") + c.url.section(QLatin1Char('/'), -1);
        const QByteArray earlier("an earlier copy");
        if (c.withCopy) {
            QDir().mkpath(QFileInfo(local).absolutePath());
            // f closes at the end of this block, so the bytes are on disk before the viewer
            // starts.
            QFile f(local);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(earlier);
        }
        messages.clear();
        EXPECT_EQ(Show(c.url, cache), 0);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith(QStringLiteral("File not found or access denied when tried to open ")));
        if (c.kept) {
            QFile f(local);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            // Comparing the bytes also catches a copy that was overwritten with the reply.
            EXPECT_EQ(f.readAll(), earlier);
        } else {
            EXPECT_FALSE(QFileInfo::exists(local));
        }
    }
}

// HTTPS: the portal's certificate is verified against the trusted authorities.
TEST_F(ServerDownload, HttpsTrustsOnlyTheConfiguredAuthority)
{
    TTestCA ca;
    // Never signs anything for the portal; it is the authority trusted in the first run.
    TTestCA other;
    ASSERT_TRUE(ca.Ok && other.Ok);
    TTestPortal portal(true, ca.Cert(QStringLiteral("server")), ca.Key(QStringLiteral("server")));
    const QByteArray bytes = pdf;
    portal.SetHandler([bytes](const TPortalRequest&) {
        TPortalReply reply;
        reply.Body = bytes;
        return reply;
    });
    const QString url = portal.Url(QStringLiteral("/doc?relativepath=0001/m1/signed.pdf"));
    THttpSettings settings;
    settings.CAInfoFile = other.CAFile();
    SetHttpSettings(settings);
    messages.clear();
    EXPECT_EQ(Show(url, dir.filePath(QStringLiteral("tls1/APP"))), 0);
    EXPECT_EQ(messages.size(), 1);
    // The connection fails while the certificate is verified, before any request is sent.
    EXPECT_TRUE(portal.Requests().isEmpty());

    // Only the trusted authority changes; portal and certificate stay. The new folder tls2 rules
    // out a copy from the first run, and 2 is the page count of pdf.
    settings.CAInfoFile = ca.CAFile();
    SetHttpSettings(settings);
    messages.clear();
    EXPECT_EQ(Show(url, dir.filePath(QStringLiteral("tls2/APP"))), 2);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}
