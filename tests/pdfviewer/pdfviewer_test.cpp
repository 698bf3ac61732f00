// The PDF viewer: its hand-off file, its window and the close message over
// the window-message sockets.
#include "../pdfcontrol/testpdf.h"

#include "testsupport.h"

#include "pdfviewer/pdfviewerlauncher.h"
#include "pdfviewer/corvanepdfviewer.h"
#include "pdfviewer/handofffile.h"
#include "platform/pdfcontrol/pdfcontrol.h"
#include "platform/windowmessages/windowmessages.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

namespace {

// CORVANE_SAMPLES has to be a string literal, since the compiler joins it with the path that
// follows. The tests that start the real program show this file; the window tests inside this
// process use a small generated one.
const QString SamplePdf = QStringLiteral(CORVANE_SAMPLES "/eu-app/0000/m2/25-clin-over/clinical-overview.pdf");
const QString Class = QString::fromLatin1(PdfViewerWindowClass);

// The program is looked for beside the test executable, so the working directory does not matter.
// applicationDirPath() needs the application object, so call this from a running test and not from
// a static initializer.
QString ViewerProgram()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("CorvanePDFViewer"));
}

// A viewer started while the machine is busy may take long to show its window.
std::optional<TWindowAddress> WaitForWindow(qint64 pid, int ms = 30000)
{
    // Tries every 50 ms and gives nullopt once the time is up. A viewer answers message 2041 with
    // 0, so has_value() is what counts here: testing the reply's value would reject a living
    // window.
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        // The window answers: a socket file left by an ended viewer whose
        // process id came round again is not it.
        if (auto w = FindWindow(Class, pid); w && SendWindowMessage(*w, 2041, 0, 0, 1000).has_value())
            return w;
        // qWait() keeps the event loop of the test running between tries, so timers and sockets of
        // this process go on working. A plain sleep would stop them.
        QTest::qWait(50);
    }
    return std::nullopt;
}

// For viewers started by the launcher, for which the test has no QProcess to wait on. Two states
// count as gone: no such process id, or a zombie. False means the process was still there when the
// time ran out.
bool ProcessGone(qint64 pid, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        // Signal 0 delivers nothing and only asks whether the process id exists. Other errors,
        // such as EPERM, come from a process that does exist, so ESRCH alone means gone.
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            return true;
        // A detached child that has ended but was not reaped yet.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // The state letter follows the bracketed program name, as in "1234 (name) Z 1". A zombie
        // still answers signal 0, so without this check the loop would run to its deadline.
        if (stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z "))
            return true;
        QTest::qWait(50);
    }
    return false;
}

// Hidden files are listed too, so a leftover temporary with a leading dot would show up in the
// comparisons. A folder that does not exist gives an empty list.
QStringList FilesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

// Closes every message box the window shows, as a user would, keeping its text.
class TMessageCloser
{
public:
    // The timer also fires inside the nested event loop of a modal dialog, which is how a box gets
    // closed while the code that opened it is still waiting. Create the closer before the step
    // that may show a message. The lambda holds this, and its connection ends with the member
    // timer.
    TMessageCloser()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!box)
                return;
            // The label is found by its object name. A dialog without one adds an empty text, so
            // the size of Texts is still the number of dialogs closed.
            const auto* text = box->findChild<QLabel*>(QStringLiteral("Message"));
            Texts << (text ? text->text() : QString());
            // Taken before reject(), while the dialog is still up. One entry is added for each
            // entry of Texts, so the same index in both lists means the same dialog.
            bool behind = false;
            for (QWidget* w : QApplication::topLevelWidgets())
                behind = behind || (qobject_cast<TCorvanePDFViewer*>(w) && w->isVisible());
            ViewerBehind << behind;
            box->reject();
        });
        m_timer.start(30);
    }
    QStringList Texts;
    QList<bool> ViewerBehind; // a viewer window showed while the message was up

private:
    QTimer m_timer;
};

} // namespace

TEST(HandOffFile, RoundTripReadsOnceAndLeavesNothing)
{
    QTemporaryDir dir;
    // Neither "a" nor "b" exists yet, so writing must create the whole folder path. The values
    // below carry "=", "&", "?" and blanks, which have to survive a file of key=value lines.
    const QString folder = dir.filePath(QStringLiteral("a/b"));
    TOpenInNewWindowInfo in;
    in.IsHandshake = true;
    in.CallbackUrl = QStringLiteral("https://portal/doc?ectdNum=123&x=1");
    in.ParamList = {QStringLiteral("ectdNum"), QStringLiteral("relativepath")};
    in.LocalFileName = QStringLiteral("/cache/0001/m1/a b.pdf");
    in.CachedPath = QStringLiteral("/cache/0001");
    in.RelativePath = QStringLiteral("https://portal/doc?relativepath=0001/m1/a b.pdf");
    in.EctdNum = QStringLiteral("EU-42");
    in.JumpToPdfPageIndex = -1;

    const QString path = WriteHandOffFile(folder, in);
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(IsHandOffFileArgument(path));
    // Exactly one file may be in the folder, and it must be the one whose path was returned.
    EXPECT_EQ(FilesIn(folder), QStringList{QFileInfo(path).fileName()}); // no temporary left

    TOpenInNewWindowInfo out;
    ASSERT_TRUE(ReadHandOffFile(path, out));
    EXPECT_TRUE(out.IsHandshake);
    EXPECT_EQ(out.CallbackUrl, in.CallbackUrl);
    EXPECT_EQ(out.ParamList, in.ParamList);
    EXPECT_EQ(out.LocalFileName, in.LocalFileName);
    EXPECT_EQ(out.CachedPath, in.CachedPath);
    EXPECT_EQ(out.RelativePath, in.RelativePath);
    EXPECT_EQ(out.EctdNum, in.EctdNum);
    EXPECT_EQ(out.JumpToPdfPageIndex, -1);

    // Gone after the one reading.
    EXPECT_FALSE(QFileInfo::exists(path));
    // out still holds the values of the first reading here. The empty RelativePath afterwards
    // shows that a failed reading also clears the structure and does not leave old data in it.
    EXPECT_FALSE(ReadHandOffFile(path, out));
    EXPECT_TRUE(out.RelativePath.isEmpty());
}

TEST(HandOffFile, QuickStartsGetFilesOfTheirOwn)
{
    QTemporaryDir dir;
    TOpenInNewWindowInfo a, b;
    a.RelativePath = QStringLiteral("/docs/a.pdf");
    b.RelativePath = QStringLiteral("/docs/b.pdf");
    const QString pa = WriteHandOffFile(dir.path(), a);
    const QString pb = WriteHandOffFile(dir.path(), b);
    ASSERT_FALSE(pa.isEmpty());
    ASSERT_NE(pa, pb);
    TOpenInNewWindowInfo ra, rb;
    // Read in the reverse order of writing, so a shared or overwritten file would give the wrong
    // path for at least one of them.
    ASSERT_TRUE(ReadHandOffFile(pb, rb));
    ASSERT_TRUE(ReadHandOffFile(pa, ra));
    EXPECT_EQ(ra.RelativePath, a.RelativePath);
    EXPECT_EQ(rb.RelativePath, b.RelativePath);
}

TEST(HandOffFile, MissingKeysTakeDefaultsAndOnlyLowerCaseOnwCounts)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.onw"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // One key only, with CRLF line ends. The keys left out must come back as no handshake, page
    // index 0 and empty texts and lists.
    f.write("[OINW]\r\nrelativepath=/d/x.pdf\r\n");
    f.close();
    TOpenInNewWindowInfo info;
    ASSERT_TRUE(ReadHandOffFile(path, info));
    EXPECT_FALSE(info.IsHandshake);
    EXPECT_EQ(info.JumpToPdfPageIndex, 0);
    EXPECT_TRUE(info.CallbackUrl.isEmpty());
    EXPECT_TRUE(info.ParamList.isEmpty());
    EXPECT_FALSE(IsHandOffFileArgument(QStringLiteral("/d/x.ONW")));
    EXPECT_FALSE(IsHandOffFileArgument(QStringLiteral("/d/x.pdf")));
}

TEST(PdfViewerLauncher, WritesTheKeysOfEachMode)
{
    QTemporaryDir dir;
    TPdfViewerLauncher launcher;
    launcher.SetDesktopHandOffFolder(dir.filePath(QStringLiteral("data")));

    // Path alone picks the mode. This request has a callback address as well, but its local path
    // makes the launcher write into the desktop folder, with no handshake and without the
    // callback.
    TPdfViewerRequest desktop;
    desktop.Path = QStringLiteral("/apps/eu/0000/m2/x.pdf");
    desktop.CallbackUrl = QStringLiteral("https://portal/get"); // a local path stays desktop
    desktop.CachedDocsPath = dir.filePath(QStringLiteral("cache"));
    desktop.JumpToPdfPageIndex = 3;
    const QString d = launcher.WriteOpenInNewWindowInfo(desktop);
    ASSERT_TRUE(d.startsWith(dir.filePath(QStringLiteral("data/"))));
    TOpenInNewWindowInfo di;
    ASSERT_TRUE(ReadHandOffFile(d, di));
    EXPECT_FALSE(di.IsHandshake);
    EXPECT_TRUE(di.CallbackUrl.isEmpty());
    EXPECT_EQ(di.RelativePath, desktop.Path);
    EXPECT_EQ(di.JumpToPdfPageIndex, 3);

    // Starts as a copy of the desktop request, so the callback address is the same and the new
    // Path switches the mode. The upper-case "HTTPS" shows that the scheme is recognised in either
    // case. The file now goes into the cache folder.
    TPdfViewerRequest server = desktop;
    server.Path = QStringLiteral("HTTPS://portal/get?relativepath=0000\\m2\\x.pdf");
    server.ParamList = {QStringLiteral("relativepath")};
    server.LocalFileName = QStringLiteral("/cache/x.pdf");
    const QString s = launcher.WriteOpenInNewWindowInfo(server);
    ASSERT_TRUE(s.startsWith(server.CachedDocsPath + QLatin1Char('/')));
    TOpenInNewWindowInfo si;
    ASSERT_TRUE(ReadHandOffFile(s, si));
    EXPECT_TRUE(si.IsHandshake);
    EXPECT_EQ(si.CallbackUrl, server.CallbackUrl);
    EXPECT_EQ(si.ParamList, server.ParamList);
    EXPECT_EQ(si.LocalFileName, server.LocalFileName);
    // Backslashes become slashes, and the case of the scheme is kept as given.
    EXPECT_EQ(si.RelativePath, QStringLiteral("HTTPS://portal/get?relativepath=0000/m2/x.pdf"));
}

// googletest builds a new fixture for each test, so every test has its own temporary folder and
// its own three-page document, with page indexes 0 to 2.
class ViewerWindow : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString pdf;
    void SetUp() override
    {
        pdf = dir.filePath(QStringLiteral("three.pdf"));
        // f is local, so the document is flushed and closed when SetUp() returns, before a test
        // body opens it.
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(MakeTestPdf({{QStringLiteral("one")}, {QStringLiteral("two")}, {QStringLiteral("three")}}));
    }
    // Shows a viewer for the argument and waits for its opening.
    std::unique_ptr<TCorvanePDFViewer> Open(const QString& argument)
    {
        auto v = std::make_unique<TCorvanePDFViewer>(QStringList{argument});
        // The spy must exist before show(). wait() counts only signals that arrive after it is
        // called, so this relies on OpeningDone coming from the event loop and not from inside
        // show(). An ASSERT cannot be used here, because the method returns a value.
        QSignalSpy done(v.get(), &TCorvanePDFViewer::OpeningDone);
        v->show();
        EXPECT_TRUE(done.wait(5000));
        return v;
    }
    QString HandOff(int page)
    {
        // page is a zero-based index: HandOff(2) asks for the third page. The file is written to a
        // subfolder, apart from the document.
        TOpenInNewWindowInfo info;
        info.RelativePath = pdf;
        info.CachedPath = dir.path();
        info.JumpToPdfPageIndex = page;
        return WriteHandOffFile(dir.filePath(QStringLiteral("handoff")), info);
    }
};

TEST_F(ViewerWindow, HandOffFileOpensOnItsPageAndIsGone)
{
    const QString h = HandOff(2);
    auto v = Open(h);
    EXPECT_EQ(v->windowTitle(), QStringLiteral("TESSARA Corvane PDF Viewer - ") + pdf);
    EXPECT_EQ(v->PdfControl()->PageCount(), 3);
    EXPECT_EQ(v->PdfControl()->CurPage(), 2);
    EXPECT_FALSE(QFileInfo::exists(h));
    // The name is the last part of the hand-off file's CachedPath, so a cache folder "/tmp/abc"
    // gives "abc".
    EXPECT_EQ(v->ApplicationNumOrSeqNum, QFileInfo(dir.path()).fileName());
    // Entries are their own index padded to four digits. value() gives an empty string when the
    // list is too short, so a short list fails the check without a crash.
    EXPECT_EQ(v->arrSequences.value(42), QStringLiteral("0042"));
}

TEST_F(ViewerWindow, PageOutsideTheDocumentStaysOnTheFirst)
{
    // With three pages, 3 is the first index past the end and -1 lies before the start.
    for (int page : {3, -1}) {
        auto v = Open(HandOff(page));
        EXPECT_EQ(v->PdfControl()->CurPage(), 0) << page;
    }
}

TEST_F(ViewerWindow, PlainPathMissingFileAndNoArgument)
{
    auto a = Open(pdf);
    EXPECT_EQ(a->windowTitle(), QStringLiteral("TESSARA Corvane PDF Viewer - ") + pdf);
    EXPECT_TRUE(a->PdfControl()->IsOpen());

    // Must be in place before the missing file is opened, as its message would otherwise hold up
    // the opening. It stays active for the viewer opened after that one too.
    TMessageCloser closer;
    auto b = Open(dir.filePath(QStringLiteral("missing.pdf")));
    EXPECT_EQ(b->windowTitle(), QStringLiteral("TESSARA Corvane PDF Viewer (File not found or access denied!)"));
    EXPECT_FALSE(b->PdfControl()->IsOpen());
    EXPECT_EQ(closer.Texts.size(), 1);

    // The viewer still receives a list of one entry, an empty string. The title then ends after
    // the dash, with no path.
    auto c = Open(QString());
    EXPECT_EQ(c->windowTitle(), QStringLiteral("TESSARA Corvane PDF Viewer - "));
    EXPECT_FALSE(c->PdfControl()->IsOpen());
}

// A file that cannot be shown is said and logged with the reason, and the window closes.
TEST_F(ViewerWindow, FilesThatCannotBeShownAreSaidLoggedAndCloseTheWindow)
{
    struct TCase
    {
        const char* name;
        QByteArray bytes; // not written when null
        const char* said;
        const char* logged;
    };
    // A null QByteArray means that no file is made, while QByteArray("") makes a file of zero
    // bytes; the two lead to different messages. left(60) keeps the header and the catalog object
    // (58 bytes) and loses the pages and the cross-reference table. The logged texts ending in "("
    // stop before the detail, so its wording is not checked.
    const TCase cases[] = {
        {"missing.pdf", QByteArray(), "File not found or access denied", "does not exist"},
        {"empty.pdf", QByteArray(""), "cannot be shown as a PDF document", "the file is empty"},
        {"corrupt.pdf", MakeTestPdf({{QStringLiteral("one")}}).left(60), "cannot be shown as a PDF document",
         "cannot be read as a PDF document ("},
        {"text.pdf", QByteArray("<html>Internal Server Error</html>"), "cannot be shown as a PDF document",
         "cannot be read as a PDF document ("},
    };
    for (const TCase& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        if (!c.bytes.isNull()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        // Made anew for each case, so log lines and messages of an earlier file cannot satisfy the
        // checks of this one.
        TLogCapture log;
        TMessageCloser closer;
        auto v = Open(path);
        // Gives the closer, which ticks every 30 ms, time to meet a second message. One that came
        // late would then break the count of 1 below.
        QTest::qWait(50);
        ASSERT_EQ(closer.Texts.size(), 1) << c.name;
        EXPECT_TRUE(closer.Texts[0].contains(QString::fromLatin1(c.said))) << closer.Texts[0].toStdString();
        EXPECT_TRUE(closer.Texts[0].contains(path)) << closer.Texts[0].toStdString();
        EXPECT_TRUE(log.Text().contains(QStringLiteral("The PDF viewer cannot show ") + path)) << c.name;
        EXPECT_TRUE(log.Text().contains(QString::fromLatin1(c.logged))) << log.Text().toStdString();
        EXPECT_FALSE(v->isVisible()) << c.name;
        EXPECT_EQ(v->PdfControl()->PageCount(), 0) << c.name;
        // the message alone, no empty window behind it
        EXPECT_FALSE(closer.ViewerBehind.value(0, true)) << c.name;
    }
}

// Ctrl+W and Esc close the window.
TEST_F(ViewerWindow, CtrlWAndEscCloseTheWindow)
{
    auto v = Open(pdf);
    auto* close = v->findChild<QAction*>(QStringLiteral("actCloseWindow"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->shortcuts(),
              (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::Key_Escape)}));
    EXPECT_TRUE(v->actions().contains(close));
    ASSERT_TRUE(v->isVisible());
    // Triggers the action directly, which covers its effect but not the delivery of the keys. The
    // loop below covers that.
    close->trigger();
    EXPECT_FALSE(v->isVisible());

    // the keys themselves, on the active window
    for (const QKeySequence key : {QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::Key_Escape)}) {
        // Each key closes its window, so each gets a fresh one. Shortcuts reach only the active
        // window; a key sent before activation could be lost, hence the wait.
        auto w = Open(pdf);
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        QTest::keySequence(w.get(), key);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, 2000)) << key.toString().toStdString();
    }
}

TEST_F(ViewerWindow, ListensUnderItsClassAndProcess)
{
    auto v = Open(pdf);
    ASSERT_TRUE(v->MessageServer()->IsListening());
    // The viewer lives in the test process, so it is found under the test's own process id.
    const auto w = FindWindow(Class, QCoreApplication::applicationPid());
    ASSERT_TRUE(w.has_value());
    EXPECT_TRUE(FindWindows(Class).contains(*w));
    EXPECT_FALSE(FindWindow(QStringLiteral("TOtherWindow"), QCoreApplication::applicationPid()));
    // The result 1 means that the message was recognised, not that the window will close: with
    // lParam 7 it stays open. Message 2041 gives 0.
    EXPECT_EQ(v->ReceivedWinMsg(WM_OPEN_PDF, 0, 7), 1);
    EXPECT_EQ(v->ReceivedWinMsg(2041, 0, 99), 0);
    // Lets a close that was only queued take effect before the window is checked.
    QTest::qWait(50);
    EXPECT_TRUE(v->isVisible());
    // Destroying the viewer must also take its address away, or later searches for this process
    // would still find it.
    v.reset();
    EXPECT_FALSE(FindWindow(Class, QCoreApplication::applicationPid()));
}

TEST(ViewerProcess, ClosedByTheCloseMessageOnly)
{
    ASSERT_TRUE(QFileInfo(ViewerProgram()).isExecutable());
    QProcess viewer;
    // A copy of the full environment with one change. The offscreen platform lets the viewer run
    // without a display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    viewer.setProcessEnvironment(env);
    viewer.start(ViewerProgram(), {SamplePdf});
    ASSERT_TRUE(viewer.waitForStarted(5000));
    const auto window = WaitForWindow(viewer.processId());
    ASSERT_TRUE(window.has_value());

    // Another lParam, or another message, leaves it open.
    EXPECT_EQ(SendWindowMessage(*window, WM_OPEN_PDF, 0, 5), std::optional<qint64>(1));
    EXPECT_EQ(SendWindowMessage(*window, 2041, 0, PdfViewerCloseLParam), std::optional<qint64>(0));
    // waitForFinished() has to time out here: the viewer must still be running 300 ms after the
    // two messages.
    EXPECT_FALSE(viewer.waitForFinished(300));

    // The reply is 1, the same as for the lParam that left the window open, so only the end of the
    // process proves the close.
    EXPECT_EQ(SendWindowMessage(*window, WM_OPEN_PDF, 0, PdfViewerCloseLParam), std::optional<qint64>(1));
    ASSERT_TRUE(viewer.waitForFinished(5000));
    EXPECT_EQ(viewer.exitCode(), 0);
    EXPECT_FALSE(FindWindow(Class, viewer.processId()));
    // ServerName is the path of the socket file, which must not be left behind after a normal end.
    EXPECT_FALSE(QFileInfo::exists(window->ServerName));
}

// The program writes its warnings into the per-user data folder's logs.
TEST(ViewerProcess, FileThatCannotBeShownIsLoggedInTheDataFolder)
{
    ASSERT_TRUE(QFileInfo(ViewerProgram()).isExecutable());
    QTemporaryDir dir;
    const QString appData = dir.filePath(QStringLiteral("appdata"));
    const QString bad = dir.filePath(QStringLiteral("bad.pdf"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("HTTP/1.1 500 Internal Server Error");
    f.close();
    QProcess viewer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Sends the viewer's log into the temporary folder, where no log of another run can be
    // mistaken for this one.
    env.insert(QStringLiteral("APPDATA"), appData);
    viewer.setProcessEnvironment(env);
    viewer.setWorkingDirectory(dir.path());
    viewer.start(ViewerProgram(), {bad});
    ASSERT_TRUE(viewer.waitForStarted(5000));
    QString logged;
    QDeadlineTimer deadline(10000);
    // The moment of the log entry is not known, so the files are read again every 100 ms until one
    // names the document. If none does within 10 seconds, the loop ends and the last text read
    // goes into the failure output.
    while (!deadline.hasExpired() && !logged.contains(bad)) {
        QTest::qWait(100);
        QDirIterator it(appData, {QStringLiteral("CorvanePDFViewer_*.log")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile log(it.next());
            // Only files below a "logs" folder are taken, which checks the place of the log as
            // well as its content.
            if (log.open(QIODevice::ReadOnly) && it.filePath().contains(QStringLiteral("/logs/")))
                logged = QString::fromUtf8(log.readAll());
        }
    }
    // the message waits for the user: the test ends the program
    viewer.kill();
    // Waits for the killed process to end, so the QProcess is not destroyed while its program
    // runs.
    viewer.waitForFinished(5000);
    EXPECT_TRUE(logged.contains(QStringLiteral("[ WARN] ")) && logged.contains(QStringLiteral("cannot show ") + bad))
        << logged.toStdString();
}

TEST(ViewerProcess, LauncherClosesTheViewersItStarted)
{
    QTemporaryDir dir;
    TPdfViewerLauncher launcher;
    launcher.SetDesktopHandOffFolder(dir.path());
    TPdfViewerRequest request;
    request.Path = SamplePdf;
    ASSERT_TRUE(launcher.OpenPDFInNewWindow(request));
    ASSERT_EQ(launcher.StartedViewers().size(), 1);
    const qint64 pid = launcher.StartedViewers().first();
    ASSERT_TRUE(WaitForWindow(pid).has_value());
    // The viewer has read its hand-off file and removed it.
    QDeadlineTimer deadline(5000);
    // The window can answer before the hand-off file has been read, so its removal needs a wait of
    // its own. The folder holds nothing else, so empty means read.
    while (!FilesIn(dir.path()).isEmpty() && !deadline.hasExpired())
        QTest::qWait(50);
    EXPECT_TRUE(FilesIn(dir.path()).isEmpty());

    // A viewer this launcher did not start is left alone.
    QProcess other;
    other.start(ViewerProgram(), {SamplePdf});
    ASSERT_TRUE(other.waitForStarted(5000));
    ASSERT_TRUE(WaitForWindow(other.processId()).has_value());

    // Two viewers are running, but the result must be 1: the count covers those the launcher
    // started.
    EXPECT_EQ(launcher.CloseStartedViewers(), 1);
    EXPECT_TRUE(launcher.StartedViewers().isEmpty());
    EXPECT_TRUE(ProcessGone(pid, 5000));
    EXPECT_FALSE(other.waitForFinished(300));

    // The other viewer is still reachable after the launcher's close. The test ends it with the
    // same message.
    const auto w = FindWindow(Class, other.processId());
    ASSERT_TRUE(w.has_value());
    SendWindowMessage(*w, WM_OPEN_PDF, 0, PdfViewerCloseLParam);
    EXPECT_TRUE(other.waitForFinished(5000));
}

// File > Exit right after a start, and a viewer whose message waits for the
// user: both end with the main program.
TEST(ViewerProcess, LauncherClosesAViewerStillStartingOrAsking)
{
    QTemporaryDir dir;
    const QString appData = dir.filePath(QStringLiteral("appdata"));
    const QString bad = dir.filePath(QStringLiteral("bad.pdf"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("HTTP/1.1 500 Internal Server Error");
    f.close();
    // The launcher starts its viewers with the environment of this process, so APPDATA is changed
    // here for the whole test process. It has to be set before the first start, and put back at
    // the end for the tests that follow.
    const QByteArray savedAppData = qgetenv("APPDATA");
    qputenv("APPDATA", appData.toLocal8Bit());
    TPdfViewerLauncher launcher;
    launcher.SetDesktopHandOffFolder(dir.path());
    TPdfViewerRequest request;
    request.Path = SamplePdf;
    ASSERT_TRUE(launcher.OpenPDFInNewWindow(request));
    const qint64 starting = launcher.StartedViewers().last();
    // Called without waiting for the window, so the viewer may not be listening yet. It must still
    // be counted and end.
    EXPECT_EQ(launcher.CloseStartedViewers(), 1);
    EXPECT_TRUE(ProcessGone(starting, 10000));

    request.Path = bad;
    ASSERT_TRUE(launcher.OpenPDFInNewWindow(request));
    const qint64 asking = launcher.StartedViewers().last();
    ASSERT_TRUE(WaitForWindow(asking).has_value());
    // The warning is logged when it is shown.
    QString logged;
    QDeadlineTimer deadline(10000);
    // The log entry is the sign that the viewer has reached its message. Closing earlier would
    // only repeat the case of a viewer still starting.
    while (!deadline.hasExpired() && !logged.contains(bad)) {
        QTest::qWait(100);
        QDirIterator it(appData, {QStringLiteral("CorvanePDFViewer_*.log")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile log(it.next());
            if (log.open(QIODevice::ReadOnly))
                logged = QString::fromUtf8(log.readAll());
        }
    }
    EXPECT_TRUE(logged.contains(bad)) << logged.toStdString();
    // Again 1 and not 2, since the first viewer left the launcher's list when it was closed.
    EXPECT_EQ(launcher.CloseStartedViewers(), 1);
    EXPECT_TRUE(ProcessGone(asking, 10000));
    // A null value means that the variable was not set before, which differs from set but empty.
    // Each state is restored as it was.
    if (savedAppData.isNull())
        qunsetenv("APPDATA");
    else
        qputenv("APPDATA", savedAppData);
}

// A desktop logout or Ctrl+C: the viewer closes its window and ends with code 0.
TEST(ViewerProcess, EndsOnSigtermAndSigintEveryTime)
{
    ASSERT_TRUE(QFileInfo(ViewerProgram()).isExecutable());
    // Two signals with 20 runs each make 40 starts, so an end that fails only now and then has a
    // chance to show. The trace names the signal and the run.
    for (const int signal : {SIGTERM, SIGINT}) {
        for (int run = 1; run <= 20; ++run) {
            SCOPED_TRACE(testing::Message() << "signal " << signal << " run " << run);
            QProcess viewer;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            viewer.setProcessEnvironment(env);
            viewer.start(ViewerProgram(), {SamplePdf});
            ASSERT_TRUE(viewer.waitForStarted(5000));
            const auto window = WaitForWindow(viewer.processId());
            ASSERT_TRUE(window.has_value());
            ::kill(static_cast<pid_t>(viewer.processId()), signal);
            QDeadlineTimer deadline(10000);
            const bool ended = viewer.waitForFinished(10000);
            // A viewer that hangs is killed before the ASSERT below leaves the test, so no process
            // stays behind.
            if (!ended) {
                viewer.kill();
                viewer.waitForFinished(5000);
            }
            ASSERT_TRUE(ended);
            EXPECT_FALSE(deadline.hasExpired());
            // A process ended by the default action of a signal is reported as CrashExit.
            // NormalExit with code 0 therefore shows that the viewer handled the signal and left
            // by itself.
            EXPECT_EQ(viewer.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(viewer.exitCode(), 0);
            EXPECT_FALSE(FindWindow(Class, viewer.processId()));
        }
    }
}

// A document of 2 GB (the PDF header, then nothing: Poppler reads a minute or
// more): the window answers while it is read, and SIGTERM ends the program at once.
TEST(ViewerProcess, AnswersAndEndsOnSigtermWhileALargeDocumentIsRead)
{
    ASSERT_TRUE(QFileInfo(ViewerProgram()).isExecutable());
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big.pdf"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write("%PDF-1.4\n"), 9);
        // The shift is done in 64 bits: 2 << 30 is 2147483648, one more than a 32-bit int can
        // hold.
        ASSERT_TRUE(f.resize(qint64(2) << 30)); // sparse: no disk space
    }
    QProcess viewer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("APPDATA"), dir.filePath(QStringLiteral("appdata")));
    viewer.setProcessEnvironment(env);
    viewer.start(ViewerProgram(), {big});
    ASSERT_TRUE(viewer.waitForStarted(5000));
    const auto window = WaitForWindow(viewer.processId());
    ASSERT_TRUE(window.has_value());
    // The read has begun once the program holds the file open.
    const auto reading = [&] {
        // Each entry in this folder is a link to an open file of the viewer. The temporary path
        // may itself contain links, while these targets are resolved, so the canonical path is
        // compared.
        QDirIterator fds(QStringLiteral("/proc/%1/fd").arg(viewer.processId()), QDir::System | QDir::Files);
        while (fds.hasNext())
            if (QFileInfo(fds.next()).symLinkTarget() == QFileInfo(big).canonicalFilePath())
                return true;
        return false;
    };
    QDeadlineTimer begun(10000);
    while (!reading() && !begun.hasExpired())
        QTest::qWait(20);
    // Without this the checks below could pass on a viewer that had not yet started to read.
    ASSERT_TRUE(reading());
    QDeadlineTimer answered(2000);
    EXPECT_TRUE(SendWindowMessage(*window, 2041, 0, 0, 2000).has_value());
    EXPECT_FALSE(answered.hasExpired());
    // Asked again after the reply: a document still open shows that the answer came during the
    // reading and not after it.
    EXPECT_TRUE(reading()); // still reading
    ::kill(static_cast<pid_t>(viewer.processId()), SIGTERM);
    QDeadlineTimer deadline(5000);
    const bool ended = viewer.waitForFinished(5000);
    if (!ended) {
        viewer.kill();
        viewer.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "still running 5 s after SIGTERM";
    EXPECT_FALSE(deadline.hasExpired());
    EXPECT_EQ(viewer.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(viewer.exitCode(), 0);
}

// The program's downloads go over the portal's HTTP client: a server document
// of the hand-off file is fetched into the cache folder and shown.
TEST_F(ViewerWindow, ServerDocumentIsFetchedWithTheProgramsDownload)
{
    // The download function is static and shared by all viewers in this process. It is cleared
    // first, so the check that every seam is set tests InstallProgramServices() and not a
    // leftover, and cleared again at the end.
    TCorvanePDFViewer::SetDownloadFileByUrl(nullptr);
    ASSERT_FALSE(TCorvanePDFViewer::Seams().value(0).Set);
    TCorvanePDFViewer::InstallProgramServices();
    for (const TSeam& s : TCorvanePDFViewer::Seams())
        EXPECT_TRUE(s.Set) << s.Name.toStdString();

    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    TTestPortal portal;
    // bytes is captured by copy, so the handler does not depend on the local variable. Paths other
    // than the document's get 404, which would lead to a failure below.
    portal.SetHandler([bytes](const TPortalRequest& r) {
        TPortalReply reply;
        if (r.Path.contains("three.pdf"))
            reply.Body = bytes;
        else
            reply.Status = 404;
        return reply;
    });
    TOpenInNewWindowInfo info;
    info.IsHandshake = true;
    info.RelativePath = portal.Url(QStringLiteral("/doc?relativepath=0000/three.pdf"));
    // The cached copy lands under this folder at the relativepath of the address: "APP-1" and
    // "0000/three.pdf" give "APP-1/0000/three.pdf".
    info.CachedPath = dir.filePath(QStringLiteral("APP-1"));
    // A message box (the document not found) is closed and counts as a failure.
    QTimer closer;
    QString message;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            // A box without a label is recorded as "?", so it cannot pass for no message at all.
            message = w->findChild<QLabel*>() ? w->findChild<QLabel*>()->text() : QStringLiteral("?");
            w->close();
        }
    });
    closer.start(50);
    auto v = Open(WriteHandOffFile(dir.filePath(QStringLiteral("handoff")), info));
    EXPECT_TRUE(message.isEmpty()) << message.toStdString();
    for (const TPortalRequest& r : portal.Requests())
        EXPECT_TRUE(r.Path.contains("three.pdf")) << r.Path.toStdString();
    EXPECT_EQ(v->PdfControl()->PageCount(), 3);
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("APP-1/0000/three.pdf"))).isFile());
    TCorvanePDFViewer::SetDownloadFileByUrl(nullptr);
}

// A server path with blanks and brackets is sent once encoded (no "%25"),
// and a fetched file that cannot be shown is named by its path inside the
// submission, not by its place in the cache.
TEST_F(ViewerWindow, ServerPathsAreEncodedOnceAndNamedInsideTheSubmission)
{
    TCorvanePDFViewer::InstallProgramServices();
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    TTestPortal portal;
    portal.SetHandler([bytes](const TPortalRequest& r) {
        TPortalReply reply;
        reply.Body = r.Path.contains("broken") ? QByteArray("not a pdf") : bytes;
        return reply;
    });
    QString message;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            // The texts of all labels are joined, so the checks do not depend on which label shows
            // the path.
            for (QLabel* l : w->findChildren<QLabel*>())
                message += l->text();
            w->close();
        }
    });
    closer.start(50);
    for (const char* name : {"0000/m1/us/cover letter (1).pdf", "0000/m1/us/broken file.pdf"}) {
        SCOPED_TRACE(name);
        message.clear();
        TOpenInNewWindowInfo info;
        info.IsHandshake = true;
        info.RelativePath = portal.Url(QStringLiteral("/doc?relativepath=") + QString::fromUtf8(name));
        info.CachedPath = dir.filePath(QStringLiteral("APP-2"));
        auto v = Open(WriteHandOffFile(dir.filePath(QStringLiteral("handoff")), info));
        const QByteArray sent = portal.Requests().last().Path;
        // "%25" is an encoded percent sign and would come from encoding twice: "(" becomes "%28"
        // and then "%2528". Encoded once, blanks are "+" and the brackets are "%28" and "%29".
        EXPECT_FALSE(sent.contains("%25")) << sent.toStdString();
        EXPECT_TRUE(sent.contains("cover+letter+%281%29.pdf") || sent.contains("broken+file.pdf")) << sent.toStdString();
        if (QByteArray(name).contains("broken")) {
            EXPECT_TRUE(message.contains(QStringLiteral("0000/m1/us/broken file.pdf"))) << message.toStdString();
            // The cache folder lies inside dir, so any part of the message that showed the local
            // file would contain this path.
            EXPECT_FALSE(message.contains(dir.path())) << message.toStdString();
        } else {
            EXPECT_EQ(v->PdfControl()->PageCount(), 3);
        }
    }
    TCorvanePDFViewer::SetDownloadFileByUrl(nullptr);
}
