#include "pdfviewer/pdfviewerlauncher.h"

#include "core/base/log.h"
#include "core/folders/folders.h"
#include "pdfviewer/handofffile.h"
#include "platform/olecontainer/olecontainer.h"
#include "platform/shell/shell.h"
#include "platform/windowmessages/windowmessages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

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
    if (!started || pid <= 0) {
        QFile::remove(handOff);
        return false;
    }
    m_started.append(pid);
    return true;
}

int TPdfViewerLauncher::CloseStartedViewers(int timeoutMs)
{
    int closed = 0;
    const QString windowClass = QString::fromLatin1(PdfViewerWindowClass);
    for (qint64 pid : std::as_const(m_started)) {
        const std::optional<TWindowAddress> window = FindWindow(windowClass, pid);
        if (!window)
            continue; // ended already
        if (SendWindowMessage(*window, WM_OPEN_PDF, 0, PdfViewerCloseLParam, timeoutMs))
            ++closed;
    }
    m_started.clear();
    return closed;
}

TPdfViewerLauncher& PdfViewerLauncher()
{
    static TPdfViewerLauncher launcher;
    return launcher;
}
