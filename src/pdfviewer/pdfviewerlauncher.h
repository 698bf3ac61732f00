#pragma once

// Starting PDF viewer processes: the main program's "Open in New Window"
// and a viewer's links to other PDF documents. Each start writes its own
// hand-off file and starts the viewer program from the running program's
// folder with that file as its one argument; the viewers started are
// remembered by process id, and the main program sends each of them still
// running WM_OPEN_PDF with lParam 99 over its message socket at exit.
// Viewers a program did not start are never touched.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

struct TPdfViewerRequest
{
    QString Path;              // local path, or the document's server URL
    QString LocalFileName;     // server mode: the local cache file for a "uuid=" URL
    QString CallbackUrl;       // the handshake's document function; empty without one
    QStringList ParamList;     // its parameter names
    QString CachedDocsPath;    // the parser's document cache folder
    QString EctdNum;           // the open application's submission number
    int JumpToPdfPageIndex = -1; // the pending page index
};

class TPdfViewerLauncher
{
public:
    // The viewer program next to the running program (or the one set).
    static QString ViewerProgram();
    // Another viewer program; empty: the one next to the running program.
    static void SetViewerProgram(const QString& program);
    // Server mode: a document function is known and the path is an http(s) address.
    static bool IsServerRequest(const TPdfViewerRequest& request);

    // Writes the hand-off file of one start and returns its path; empty on failure.
    // Server mode: into the cache folder, "relativepath" with "/" for "\";
    // desktop: into the per-user data folder.
    QString WriteOpenInNewWindowInfo(const TPdfViewerRequest& request) const;
    // Starts a viewer for the document; without the viewer program the
    // desktop opens a local document (a server address is never handed to
    // the desktop). True when something was started.
    bool OpenPDFInNewWindow(const TPdfViewerRequest& request);

    // How programs are started: detached, with an argument list; *pid gets
    // the process id. QProcess::startDetached unless set otherwise.
    using TStartProgram = std::function<bool(const QString& program, const QStringList& arguments, qint64* pid)>;
    static void SetStartProgram(TStartProgram start);

    // Sends the close message to every viewer started here that still runs,
    // waiting at most timeoutMs for each one to listen and to answer; a viewer
    // that runs but does not answer (still starting, or stuck) is ended with
    // SIGTERM. Returns how many were closed. The list is emptied.
    int CloseStartedViewers(int timeoutMs = 3000);

    QList<qint64> StartedViewers() const { return m_started; }
    // For tests and for folders other than the data folder.
    void SetDesktopHandOffFolder(const QString& folder) { m_desktopFolder = folder; }

private:
    QList<qint64> m_started;
    // When each started process began: a process id that came round again is another program.
    QHash<qint64, QByteArray> m_startStamps;
    QString m_desktopFolder;
};

// The main program's one launcher.
TPdfViewerLauncher& PdfViewerLauncher();
