/*
 * Writes seed files of XML records and runs the test review service on them as a child process. A
 * ReviewSeed is opened, filled and closed; Start then launches the service, learns its port from
 * the log it writes, and the URLs and control requests use that port. A service started without
 * records gets them later through LoadSeed. The process id and folder of the running service are
 * also kept in two globals, so that StopReviewServiceProcesses can end it without the object; they
 * hold one service at a time.
 */
#include "reviewprocess.h"

#include "load.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <csignal>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

namespace {

// Zero means there is no service to end. Start sets it, and Stop and StopReviewServiceProcesses
// clear it.
std::atomic<qint64> g_servicePid{0};
QString g_serviceFolder; // the running service's seed folder

} // namespace

// Defined here because deleting through the unique_ptr members needs the full QFile and
// QTemporaryDir types, which the header only declares.
ReviewSeed::ReviewSeed() = default;
ReviewSeed::~ReviewSeed() = default;

bool ReviewSeed::Open(QString* error)
{
    // The folder is removed together with this object, so the seed has to outlive the service that
    // works in it. AddUser, Add and Close use m_file without a check and need a successful Open
    // first.
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/ectd-bench-review-XXXXXX");
    if (!m_dir->isValid()) {
        *error = "no temporary folder for the review service: " + m_dir->errorString();
        return false;
    }
    m_file = std::make_unique<QFile>(m_dir->filePath("seed.xml"));
    if (!m_file->open(QIODevice::WriteOnly)) {
        *error = "cannot write " + m_file->fileName();
        return false;
    }
    m_file->write("<seed>");
    return true;
}

void ReviewSeed::AddUser(const QString& attributes)
{
    m_file->write("<user " + attributes.toUtf8() + "/>\n");
}

void ReviewSeed::Add(const QString& xml)
{
    m_file->write(xml.toUtf8());
    m_file->write("\n");
}

bool ReviewSeed::Close(QString* error)
{
    m_file->write("</seed>\n");
    // flush() comes before close() because close() returns nothing, and a failure to write the
    // last buffered text would go unnoticed.
    const bool ok = m_file->error() == QFileDevice::NoError && m_file->flush();
    m_file->close();
    if (!ok)
        *error = "cannot write " + m_file->fileName();
    return ok;
}

QString ReviewSeed::Path() const { return m_file ? m_file->fileName() : QString(); }
QString ReviewSeed::Folder() const { return m_dir ? m_dir->path() : QString(); }

ReviewServiceProcess::ReviewServiceProcess() = default;

ReviewServiceProcess::~ReviewServiceProcess() { Stop(); }

bool ReviewServiceProcess::Start(const ReviewSeed& seed, QString* error, bool withSeed, int timeoutMs)
{
    const QString program = QCoreApplication::applicationDirPath() + "/review-test-service";
    if (!QFileInfo(program).isExecutable()) {
        *error = "the review service is not beside the bench: " + program;
        return false;
    }
    // The service serves an empty folder beside the seed: the bench reads no document from it.
    m_folder = seed.Folder();
    const QString portal = m_folder + "/portal";
    QDir().mkpath(portal);
    const QString log = m_folder + "/service.log";
    m_process = std::make_unique<QProcess>();
    m_process->setProgram(program);
    m_process->setArguments(withSeed ? QStringList{"--seed", seed.Path(), portal} : QStringList{portal});
    m_process->setStandardOutputFile(log);
    m_process->setStandardErrorFile(m_folder + "/service.err");
    // The service ends with the bench, however the bench ends, and keeps none of
    // the bench's files open (the database engine's lock files among them).
    m_process->setChildProcessModifier([] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Descriptors from 3 up are marked close-on-exec, not closed, as QProcess still needs its
        // own pipe to report a failed exec. Where the kernel refuses the call, the loop marks them
        // one by one, up to 65,536 at most.
        if (::syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */) != 0) {
            const long last = std::min(::sysconf(_SC_OPEN_MAX), 65536L);
            for (int fd = 3; fd < last; ++fd)
                ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    });
    // Linux sends the parent-death signal when the thread that started the child ends, so Start
    // belongs on a thread that lives as long as the service.
    m_process->start();
    if (!m_process->waitForStarted(30000)) {
        *error = "the review service did not start: " + m_process->errorString();
        return false;
    }
    g_servicePid = m_process->processId();
    g_serviceFolder = m_folder;
    QElapsedTimer deadline;
    deadline.start();
    QFile out(log);
    while (deadline.elapsed() < timeoutMs) {
        // The log may not exist on the first turns, so opening is tried again; once open, it is
        // read from the start each time as it grows.
        if (out.isOpen() || out.open(QIODevice::ReadOnly)) {
            out.seek(0);
            const QByteArray text = out.readAll();
            // The marker is 7 characters with its leading newline, hence at + 7. In "ready\nport:
            // 8123\n" at is 5 and end is 16, so 4 characters from 12 give 8123. Without the
            // closing newline end stays -1, and a half-written number is not taken.
            const qsizetype at = text.indexOf("\nport: ");
            const qsizetype end = at >= 0 ? text.indexOf('\n', at + 1) : -1;
            if (end > at) {
                m_port = text.mid(at + 7, end - at - 7).trimmed().toUShort();
                if (m_port != 0)
                    return true;
            }
        }
        // waitForFinished(20) is also the pause between two looks at the log.
        if (m_process->state() == QProcess::NotRunning || m_process->waitForFinished(20)) {
            QFile err(m_folder + "/service.err");
            err.open(QIODevice::ReadOnly);
            *error = "the review service ended before it listened: " + QString::fromUtf8(err.readAll()).trimmed();
            g_servicePid = 0;
            return false;
        }
        QCoreApplication::processEvents(); // the quit signals' notifier
        if (StopSignal())
            break;
    }
    *error = StopSignal() ? QStringLiteral("stopped") : QStringLiteral("the review service did not listen in time");
    Stop();
    return false;
}

void ReviewServiceProcess::Stop()
{
    if (!m_process)
        return;
    // Cleared before the process is ended: once it is reaped, its number may pass to another
    // process, which must not be signalled.
    g_servicePid = 0;
    g_serviceFolder.clear();
    // A polite end first, then a kill after 10 s, with up to 10 s more for the process to go.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(10000)) {
            m_process->kill();
            m_process->waitForFinished(10000);
        }
    }
    m_process.reset();
}

QString ReviewServiceProcess::SoapURL() const
{
    return QString("http://127.0.0.1:%1/ovrix").arg(m_port);
}

QString ReviewServiceProcess::ServletURL() const
{
    return QString("http://127.0.0.1:%1/user-servlet?").arg(m_port);
}

// A plain GET written by hand. "Connection: close" has the service end the connection, which ends
// the read loop. Since body is filled before the status is checked, a caller can quote the
// service's answer even when the result is false.
bool ReviewServiceProcess::control(const QByteArray& query, QByteArray& body, int timeoutMs) const
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), m_port);
    if (!socket.waitForConnected(10000))
        return false;
    socket.write("GET /review-control?" + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray reply;
    QElapsedTimer deadline;
    deadline.start();
    while (deadline.elapsed() < timeoutMs && socket.state() == QAbstractSocket::ConnectedState) {
        if (socket.waitForReadyRead(1000))
            reply += socket.readAll();
    }
    // Takes what arrived together with the closing of the connection, after the loop's last read.
    reply += socket.readAll();
    const qsizetype at = reply.indexOf("\r\n\r\n");
    if (at < 0)
        return false;
    body = reply.mid(at + 4).trimmed();
    return reply.startsWith("HTTP/1.1 200");
}

bool ReviewServiceProcess::LoadSeed(const ReviewSeed& seed, QString* error)
{
    QByteArray body;
    // The path is percent-encoded so that a space or an ampersand in it can't break the query. The
    // seed must be closed by now; without any reply the message below ends at its colon.
    if (control("seed=" + QUrl::toPercentEncoding(seed.Path()), body, 300000))
        return true;
    *error = "the review service did not read its seed: " + QString::fromUtf8(body);
    return false;
}

double ReviewServiceProcess::AnsweringMs() const
{
    QByteArray body;
    bool ok = false;
    // A failed request and an answer that is not a number both end as -1, so a reading of 0 is a
    // real one.
    const double ms = control("answering-ms", body, 10000) ? body.toDouble(&ok) : -1;
    return ok ? ms : -1;
}

// exchange(0) makes a second call do nothing. The wait polls 1,000 times at 10 ms and also ends
// when waitpid() returns -1, as it does for a child that was already reaped.
void StopReviewServiceProcesses()
{
    const qint64 pid = g_servicePid.exchange(0);
    if (!pid)
        return;
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    // Reaped before the bench ends (at most 10 s).
    for (int i = 0; i < 1000 && ::waitpid(static_cast<pid_t>(pid), nullptr, WNOHANG) == 0; ++i)
        ::usleep(10000);
    // the bench ends without its destructors: the seed's folder goes here
    if (!g_serviceFolder.isEmpty())
        QDir(g_serviceFolder).removeRecursively();
    g_serviceFolder.clear();
}

} // namespace bench
