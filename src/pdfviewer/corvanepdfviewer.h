#pragma once

// TCorvanePDFViewer: the one window of the PDF viewer program. It shows one
// document in the PDF control, which fills the whole window; its argument is
// a hand-off file (".onw") or the path of a PDF file. Other programs close it
// with the window message WM_OPEN_PDF, lParam 99, over its message socket.
// Links of its PDF to other PDF documents open further viewers; other
// documents go to the desktop (server documents through the portal's
// address); a target leaving the application or the documents cache, a
// program and a launch action that names no PDF of the application are
// refused with a warning.

#include "core/base/seams.h"
#include "pdfviewer/pdfviewerlauncher.h"
#include "pdfviewer/viewerpaths.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <functional>

class QAction;
class QTimer;
class TPdfControl;
class TWindowMessageServer;
struct TPdfLinkInfo;

class TCorvanePDFViewer : public QWidget
{
    Q_OBJECT
public:
    // arguments: the program's arguments without the program name.
    explicit TCorvanePDFViewer(const QStringList& arguments, QWidget* parent = nullptr);
    ~TCorvanePDFViewer() override;

    // Fetches a server document into a local file; true when the local file
    // is there afterwards. Without one, server documents cannot be fetched.
    using TDownloadFileByUrl = std::function<bool(const QString& url, const QString& localFile)>;
    static void SetDownloadFileByUrl(TDownloadFileByUrl download);
    // What the program sets before its first window: downloads over the portal's HTTP client.
    static void InstallProgramServices();
    static TSeamList Seams();
    // Hands a file or web address to the desktop; ShellOpen unless set otherwise.
    using TOpenOnDesktop = std::function<bool(const QString& fileOrUrl)>;
    static void SetOpenOnDesktop(TOpenOnDesktop open);

    // The sequence-relative path of a local path or server address.
    QString GetRelativePath(const QString& path) const;
    // The fields the path rules read.
    TViewerPathFields PathFields() const;
    // Writes the hand-off file of a further viewer for path (a local PDF in
    // desktop mode, a server address in server mode) with this viewer's mode,
    // template, cache folder, number and jumpToPageIndex; its path, empty on failure.
    QString WriteOpenInNewWindowInfo(const QString& path);
    // Starts a further viewer for path; true when one was started.
    bool OpenPDFInNewWindow(const QString& path);
    TPdfViewerLauncher& Launcher() { return m_launcher; }

    // The window message handler: WM_OPEN_PDF with lParam 99 closes the
    // window; wParam is not looked at; anything else is ignored. Returns 1
    // when the message was WM_OPEN_PDF, else 0.
    qint64 ReceivedWinMsg(int message, qint64 wParam, qint64 lParam);
    // Marks the annotations of one page.
    void ShowBlueBoxByPage(int pageIndex);
    // Hides the control's title bar and tool-bar buttons 0, 1, 2 and 32.
    void ShowMenuBar(bool flag = true);

    TPdfControl* PdfControl() const { return FoxitPDFSDK1; }
    TWindowMessageServer* MessageServer() const { return m_messages; }

    bool isHandshakeMsg = false;
    QString CallbackFnURL;
    QString CachedDocPath;
    QStringList CallbackParamList;
    QVector<QString> arrSequences;
    QString RelativePath;
    QString RelativePathVariable;
    QString ApplicationNumOrSeqNum;
    QString eCTDNum;
    int jumpToPageIndex = 0;
    QString OriginalCap;
    QString RelativeSequence;

signals:
    // The opening after the window was first shown has run (opened or not).
    void OpeningDone();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FormClose();
    void Timer1Timer();
    void FoxitPDFSDK1PageChange();
    void FoxitPDFSDK1ShowSavePrompt(bool* show, int* result);
    void FoxitPDFSDK1ErrorOccured(int errorCode, const QString& message);
    void FoxitPDFSDK1HyperLink(TPdfControl* sender, const QString& linkType, const QString& linkData,
                               const TPdfLinkInfo& link, bool* cancel);
    void FoxitPDFSDK1DoGoToRAction(const QString& filePath, const QString& destination);
    void FoxitPDFSDK1DoGoToEAction(const QString& filePath, const QString& destination);

    // The go-to to another file: joined to the open file's folder, then followed.
    void GoToRemote(const QString& target, int pageIndex);
    // The go-to steps for a target already joined.
    void GoToTarget(const QString& target, int pageIndex);
    void GoToDesktopTarget(const QString& target);
    void GoToServerTarget(const QString& target);
    void LaunchTarget(const QString& target);
    // Follows a server document's sequence-relative path r (with "").
    void OpenServerDocument(QString r, const QString& target);
    // The warning and log line of a refused link target.
    void RefuseTarget(const QString& target, const QString& why, const QString& logReason);

    // The open document's folder with a trailing "/" ("%2F" read as a separator).
    QString OpenFolder() const;
    // The folder a desktop link may reach: the open document's path before
    // its sequence-relative part, else its folder.
    QString ApplicationFolder() const;
    // The cache file of a sequence-relative path; empty when it would leave the cache.
    QString CacheFileFor(const QString& relative) const;

    // The warning of a document that cannot be fetched or opened.
    void ShowNotFound(const QString& what);
    // Fetches a server document at start; false (after the warning) when it fails.
    bool DownloadAtStart(const QString& localFile);
    // Opens RelativePath in the control and shows its first page or the page asked for.
    // Starts reading RelativePath; DocumentRead follows.
    void OpenDocument();
    // The rest of opening once the control has read the document; false when it is not shown.
    bool ShowOpenedDocument(bool opened);
    void DocumentRead(bool opened);

    QStringList m_arguments;
    TPdfControl* FoxitPDFSDK1 = nullptr;
    QTimer* Timer1 = nullptr;
    QAction* actCloseWindow = nullptr; // Ctrl+W, Esc
    TWindowMessageServer* m_messages = nullptr;
    bool m_shown = false;
    bool m_ended = false;
    bool m_quietErrors = false;
    bool m_reading = false; // an OpenDocument waits for the control
    // The document was handed to the desktop's program: it stays at close.
    bool m_handedToDesktop = false;
    TPdfViewerLauncher m_launcher;
};
