/*
 * Starts viewer processes and closes them again. OpenPDFInNewWindow writes a hand-off file, starts
 * the program with it and records the process id with its start time; CloseStartedViewers walks
 * these records, checks that each id still means the same process, asks its window to close and
 * falls back on SIGTERM. The start function and the program path are shared by the whole process,
 * while the records belong to one launcher.
 */
#include "pdfviewer/pdfviewerlauncher.h"

#include "core/base/log.h"
#include "core/folders/folders.h"
#include "pdfviewer/handofffile.h"
#include "platform/olecontainer/olecontainer.h"
#include "platform/shell/shell.h"
#include "platform/windowmessages/windowmessages.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <csignal>

namespace {

// The static is built on first use, so a call made during the start-up of other statics finds it
// ready. An empty function stands for QProcess::startDetached.
TPdfViewerLauncher::TStartProgram& StartProgram()
{
    static TPdfViewerLauncher::TStartProgram start;
    return start;
}

QString& ViewerProgramSet()
{
    static QString program;
    return program;
}

// The start time of a process (field 22 of /proc/<pid>/stat); empty when unknown.
QByteArray ProcessStartStamp(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray text = stat.readAll();
    // The process name stands in parentheses and may itself hold spaces or ")", so the last ")" is
    // looked for: in "12 (a (b) c) S 1" the fields begin at "S".
    const qsizetype end = text.lastIndexOf(')');
    if (end < 0)
        return QByteArray();
    // Skips the ")" and the space after it. A process in state "Z" has ended and only waits for
    // its parent to collect it; it counts as gone.
    const QList<QByteArray> fields = text.mid(end + 2).split(' ');
    // After the name: state is field 3, so field 22 is index 19.
    if (fields.size() <= 19 || fields.at(0) == "Z")
        return QByteArray();
    return fields.at(19);
}

} // namespace

void TPdfViewerLauncher::SetStartProgram(TStartProgram start)
{
    StartProgram() = std::move(start);
}

void TPdfViewerLauncher::SetViewerProgram(const QString& program)
{
    ViewerProgramSet() = program;
}

QString TPdfViewerLauncher::ViewerProgram()
{
    if (!ViewerProgramSet().isEmpty())
        return ViewerProgramSet();
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("CorvanePDFViewer"));
}

bool TPdfViewerLauncher::IsServerRequest(const TPdfViewerRequest& request)
{
    return !request.CallbackUrl.isEmpty() &&
           (request.Path.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
            request.Path.startsWith(QLatin1String("https://"), Qt::CaseInsensitive));
}

QString TPdfViewerLauncher::WriteOpenInNewWindowInfo(const TPdfViewerRequest& request) const
{
    // The mode follows from the request alone. In desktop mode the callback address, parameter
    // names and local file name stay empty in the file, even when the request carries them.
    const bool server = IsServerRequest(request);
    TOpenInNewWindowInfo info;
    info.IsHandshake = server;
    info.CachedPath = request.CachedDocsPath;
    info.EctdNum = request.EctdNum;
    info.JumpToPdfPageIndex = request.JumpToPdfPageIndex;
    QString folder;
    if (server) {
        info.CallbackUrl = request.CallbackUrl;
        info.ParamList = request.ParamList;
        info.LocalFileName = request.LocalFileName;
        info.RelativePath = QString(request.Path).replace(QLatin1Char('\\'), QLatin1Char('/'));
        // With an empty cache folder WriteHandOffFile returns an empty path, so such a server
        // request starts nothing.
        folder = request.CachedDocsPath;
    } else {
        info.RelativePath = request.Path;
        folder = m_desktopFolder.isEmpty() ? GetDataFolder() : m_desktopFolder;
    }
    return WriteHandOffFile(folder, info);
}

bool TPdfViewerLauncher::OpenPDFInNewWindow(const TPdfViewerRequest& request)
{
    const QString program = ViewerProgram();
    // Tested before the hand-off file is written, so that a missing program leaves no file behind
    // that nobody reads.
    if (!QFileInfo(program).isExecutable()) {
        if (IsServerRequest(request) || !IsDocumentForDesktop(request.Path)) {
            LogWarn(QStringLiteral("No PDF viewer program to show ") + request.Path);
            return false;
        }
        return ShellOpen(request.Path);
    }
    const QString handOff = WriteOpenInNewWindowInfo(request);
    if (handOff.isEmpty())
        return false;
    qint64 pid = 0;
    // The argument goes as it is, without a command interpreter or quoting.
    const bool started = StartProgram() ? StartProgram()(program, {handOff}, &pid)
                                        : QProcess::startDetached(program, {handOff}, QString(), &pid);
    // No viewer will read the file now, so it is removed here. An id of 0 or below is refused
    // because CloseStartedViewers passes recorded ids to kill, which takes such values as groups
    // of processes.
    if (!started || pid <= 0) {
        QFile::remove(handOff);
        return false;
    }
    m_started.append(pid);
    // The stamp is empty when the process has already ended; CloseStartedViewers then leaves that
    // id alone.
    m_startStamps.insert(pid, ProcessStartStamp(pid));
    return true;
}

int TPdfViewerLauncher::CloseStartedViewers(int timeoutMs)
{
    int closed = 0;
    const QString windowClass = QString::fromLatin1(PdfViewerWindowClass);
    for (qint64 pid : std::as_const(m_started)) {
        // Still the process started here (its id may have come round again).
        const QByteArray stamp = m_startStamps.value(pid);
        // Reads the start time afresh on each call, since the process may end at any moment during
        // the waiting below.
        const auto ours = [&] { return !stamp.isEmpty() && ProcessStartStamp(pid) == stamp; };
        if (!ours())
            continue; // ended already
        // A viewer still starting listens soon.
        QDeadlineTimer deadline(timeoutMs);
        std::optional<TWindowAddress> window = FindWindow(windowClass, pid);
        while (!window && ours() && !deadline.hasExpired()) {
            QThread::msleep(20);
            window = FindWindow(windowClass, pid);
        }
        // The answer gets at least 500 ms, even when waiting for the window used up the time: with
        // a timeout of 3000 ms, a window found after 2900 ms has 500 ms to answer, not 100.
        if (window && SendWindowMessage(*window, WM_OPEN_PDF, 0, PdfViewerCloseLParam,
                                        int(qMax<qint64>(deadline.remainingTime(), 500)))) {
            ++closed;
            continue;
        }
        // Only the viewer program itself is ended.
        const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
        // The process is checked once more right before the signal. The exe link gives the
        // resolved path, so the program path is made canonical too; otherwise a viewer reached
        // through a symbolic link would never match.
        if (ours() && !exe.isEmpty() && exe == QFileInfo(ViewerProgram()).canonicalFilePath()) {
            LogWarn(QStringLiteral("A PDF viewer did not answer the close message; it is ended (process %1).").arg(pid));
            ::kill(static_cast<pid_t>(pid), SIGTERM);
            // Counted once the signal is sent; the end of the process is not waited for.
            ++closed;
        }
    }
    m_started.clear();
    m_startStamps.clear();
    return closed;
}

TPdfViewerLauncher& PdfViewerLauncher()
{
    static TPdfViewerLauncher launcher;
    return launcher;
}
