/*
 * Shows one PDF document in a window and decides what its links may open. On first show the
 * argument, a path or a hand-off file, becomes a local RelativePath, after a download for portal
 * documents; a timer then starts the asynchronous read and DocumentRead completes the opening. The
 * flag isHandshakeMsg, taken from the hand-off file, splits the work: server documents turn links
 * into portal addresses, desktop ones into files inside the application folder. Links to further
 * PDF documents start another viewer, which inherits this one's cache folder, number and target
 * page.
 */
#include "pdfviewer/corvanepdfviewer.h"

#include "core/base/log.h"
#include "core/folders/folders.h"
#include "core/lang/messagedlg.h"
#include "core/online/documenturl.h"
#include "core/online/portalhttp.h"
#include "pdfviewer/handofffile.h"
#include "platform/displaytext/displaytext.h"
#include "platform/olecontainer/olecontainer.h"
#include "platform/pdfcontrol/pdfcontrol.h"
#include "platform/shell/shell.h"
#include "platform/windowmessages/windowmessages.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const char* const FormCaption = "TESSARA Corvane PDF Viewer";
const char* const NotFoundText = "File not found or access denied when tried to open ";
// Searched for in the text of the first page, not shown to the user.
const char* const UndisplayableText = "viewer may not be able to display this type of document";
const char* const OutsideText = "The link leads outside the application and is not followed:";
const char* const LaunchText = "The link would launch a file that is not a PDF document of the application; "
                               "it is not followed:";
const char* const ProgramText = "The link names a program or a file the desktop may not open; it is not followed:";
const char* const ForeignText = "The link leads to an address that is not the portal's; it is not followed:";

// A static inside a function is built on first use, so a hook can be set at any point of program
// start. The reference lets the setter, the seam list and the download share one object, which
// stays empty until somebody sets it.
TCorvanePDFViewer::TDownloadFileByUrl& DownloadHook()
{
    static TCorvanePDFViewer::TDownloadFileByUrl hook;
    return hook;
}

TCorvanePDFViewer::TOpenOnDesktop& DesktopHook()
{
    static TCorvanePDFViewer::TOpenOnDesktop hook;
    return hook;
}

bool OpenOnDesktop(const QString& fileOrUrl)
{
    // An installed hook replaces the shell completely. ShowOpenedDocument uses the result to
    // decide whether the local copy must outlive the window.
    return DesktopHook() ? DesktopHook()(fileOrUrl) : ShellOpen(fileOrUrl);
}

bool IsWebAddress(const QString& text)
{
    return text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// Both slash forms count: "../m2/b.pdf" and ".\b.pdf" are dot-relative, "m2/b.pdf" is not.
bool IsDotRelative(const QString& t)
{
    return t.startsWith(QLatin1String("../")) || t.startsWith(QLatin1String("..\\")) ||
           t.startsWith(QLatin1String("./")) || t.startsWith(QLatin1String(".\\"));
}

QString Slashed(QString text)
{
    return text.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// Scheme, host and port as the template's.
bool SameOrigin(const QString& url, const QString& templateUrl)
{
    const QUrl a(url);
    const QUrl b(templateUrl);
    const auto port = [](const QUrl& u) {
        return u.port(u.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
    };
    // The host must not be empty, so an address never matches a template that has no host, such as
    // an empty callback address.
    return a.isValid() && b.isValid() && !a.host().isEmpty() &&
           a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && port(a) == port(b);
}

QString PercentDecoded(const QString& text)
{
    // Serves the texts shown in messages; addresses that are requested do not pass through here.
    return QUrl::fromPercentEncoding(text.toUtf8());
}

QString WithTrailingSeparator(QString path)
{
    // An empty folder stays empty. A lone "/" would name the root of the file system and hide the
    // fact that no cache folder is set.
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('/');
    return path;
}

// The last folder name of a folder path that ends in a separator.
QString LastFolderName(const QString& folder)
{
    if (folder.isEmpty())
        return QString();
    QString f = folder;
    // The final separator goes first, otherwise the search below would find it and return nothing:
    // "D:/cache/1234/" gives "1234".
    f.chop(1);
    const int sep = std::max(f.lastIndexOf(QLatin1Char('/')), f.lastIndexOf(QLatin1Char('\\')));
    return sep < 0 ? f : f.mid(sep + 1);
}

// A URL for the log: the values of parameters whose names suggest a secret as "***".
QString RedactedForLog(const QString& url)
{
    // The first group keeps the separator, the name and the "=", and the value up to the next "&",
    // ";" or "#" is replaced: "?sessionId=ab12&doc=5" becomes "?sessionId=***&doc=5".
    static const QRegularExpression secret(
        QStringLiteral("([?&;](?:[^=&;#?]*(?:session|token|passw|pwd|secret|auth|key|ticket|credential)[^=&;#?]*)=)"
                       "[^&;#?]*"),
        QRegularExpression::CaseInsensitiveOption);
    return QString(url).replace(secret, QStringLiteral("\\1***"));
}

} // namespace

// An empty function restores the normal opening through the shell. The hook is shared by all
// viewer windows of the process.
void TCorvanePDFViewer::SetOpenOnDesktop(TOpenOnDesktop open)
{
    DesktopHook() = std::move(open);
}

void TCorvanePDFViewer::SetDownloadFileByUrl(TDownloadFileByUrl download)
{
    DownloadHook() = std::move(download);
}

void TCorvanePDFViewer::InstallProgramServices()
{
    // A document the portal no longer finds stays shown from its copy; any other failure deletes the copy.
    SetDownloadFileByUrl([](const QString& url, const QString& localFile) {
        return DownloadFile(url, localFile, nullptr, TNotFoundPolicy::KeepCopy);
    });
}

TSeamList TCorvanePDFViewer::Seams()
{
    return {SeamOf(QStringLiteral("TCorvanePDFViewer.DownloadFileByUrl"), DownloadHook())};
}

TCorvanePDFViewer::TCorvanePDFViewer(const QStringList& arguments, QWidget* parent)
    : QWidget(parent)
    , m_arguments(arguments)
{
    setObjectName(QString::fromLatin1(PdfViewerWindowClass));
    setWindowTitle(QString::fromLatin1(FormCaption));
    resize(1037, 562);

    // The control, action, timer and message server get this window as parent, so Qt deletes them
    // with it.
    FoxitPDFSDK1 = new TPdfControl(this);
    FoxitPDFSDK1->setObjectName(QStringLiteral("FoxitPDFSDK1"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FoxitPDFSDK1);
    connect(FoxitPDFSDK1, &TPdfControl::PageChange, this, &TCorvanePDFViewer::FoxitPDFSDK1PageChange);
    connect(FoxitPDFSDK1, &TPdfControl::ShowSavePrompt, this, &TCorvanePDFViewer::FoxitPDFSDK1ShowSavePrompt);
    connect(FoxitPDFSDK1, &TPdfControl::ErrorOccured, this, &TCorvanePDFViewer::FoxitPDFSDK1ErrorOccured);
    connect(FoxitPDFSDK1, &TPdfControl::HyperLink, this, &TCorvanePDFViewer::FoxitPDFSDK1HyperLink);
    connect(FoxitPDFSDK1, &TPdfControl::DoGoToRAction, this, &TCorvanePDFViewer::FoxitPDFSDK1DoGoToRAction);
    connect(FoxitPDFSDK1, &TPdfControl::DoGoToEAction, this, &TCorvanePDFViewer::FoxitPDFSDK1DoGoToEAction);
    connect(FoxitPDFSDK1, &TPdfControl::OpenFinished, this, &TCorvanePDFViewer::DocumentRead);

    // Ctrl+W and Esc close the window.
    actCloseWindow = new QAction(QStringLiteral("Close"), this);
    actCloseWindow->setObjectName(QStringLiteral("actCloseWindow"));
    actCloseWindow->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::Key_Escape)});
    actCloseWindow->setShortcutContext(Qt::WindowShortcut);
    connect(actCloseWindow, &QAction::triggered, this, &QWidget::close);
    addAction(actCloseWindow);

    Timer1 = new QTimer(this);
    // FormShow starts the timer, and the opening then begins once from the event loop, after the
    // show event has returned.
    Timer1->setInterval(200);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &TCorvanePDFViewer::Timer1Timer);

    m_messages = new TWindowMessageServer(this);
    // The handler is set before Listen, so the first message to arrive already finds it.
    m_messages->SetHandler(
        [this](int message, qint64 wParam, qint64 lParam) { return ReceivedWinMsg(message, wParam, lParam); });
    m_messages->Listen(QString::fromLatin1(PdfViewerWindowClass));

    FormCreate();
}

TCorvanePDFViewer::~TCorvanePDFViewer() = default;

void TCorvanePDFViewer::FormCreate()
{
    // Each index holds its own number padded to four digits, from "0000" to "9999"; 7 gives
    // "0007".
    arrSequences.resize(10000);
    for (int i = 0; i < 10000; ++i)
        arrSequences[i] = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
    // Taken before a document name is appended, so later titles are built from the bare caption.
    // The constructor must have set the title by now.
    OriginalCap = windowTitle();
}

void TCorvanePDFViewer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt sends a show event each time the window is shown again; the flag lets centring and
    // FormShow run once.
    if (m_shown)
        return;
    m_shown = true;
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    FormShow();
}

void TCorvanePDFViewer::FormShow()
{
    // Without arguments this is an empty string. RelativePath then stays empty and Timer1Timer
    // reports the end of the opening without reading anything.
    const QString argument = m_arguments.value(0);
    if (IsHandOffFileArgument(argument)) {
        TOpenInNewWindowInfo info;
        ReadHandOffFile(argument, info);
        isHandshakeMsg = info.IsHandshake;
        CallbackFnURL = info.CallbackUrl;
        // The final separator is a precondition of LastFolderName below and of the cutting in
        // CacheFileFor.
        CachedDocPath = WithTrailingSeparator(info.CachedPath);
        CallbackParamList = info.ParamList;
        RelativePath = info.RelativePath;
        eCTDNum = info.EctdNum;
        jumpToPageIndex = info.JumpToPdfPageIndex;
        ApplicationNumOrSeqNum = LastFolderName(CachedDocPath);

        setWindowTitle(OriginalCap + QStringLiteral(" - ") + ShownText(RelativePath));
        RelativePathVariable = RelativePath;

        const QString marker = QStringLiteral("relativepath=");
        if (RelativePath.contains(marker, Qt::CaseInsensitive)) {
            const int at = RelativePath.indexOf(marker, 0, Qt::CaseSensitive);
            if (at >= 0) {
                // Everything behind the marker is taken, to the end of the text:
                // "relativepath=0001\m1\a.pdf}" ends up as "0001/m1/a.pdf".
                QString variable = RelativePath.mid(at + marker.size());
                if (variable.endsWith(QLatin1Char('}')))
                    variable.chop(1);
                variable.replace(QLatin1Char('\\'), QLatin1Char('/'));
                RelativePathVariable = variable;

                const QString localFile = CacheFileFor(variable);
                // The address goes out as it is: the portal's HTTP client writes the
                // "relativepath=" value in its path encoding (encoding it here too would
                // send "%" as "%25").
                if (!DownloadAtStart(localFile))
                    return;
                // Replaced only after the download, because DownloadAtStart reads the remote
                // address from RelativePath. From here on the field names the local copy.
                RelativePath = localFile;
            }
        } else if (RelativePath.contains(QStringLiteral("uuid="), Qt::CaseInsensitive)) {
            // An address with a uuid carries no path to derive a cache file from, so the hand-off
            // file supplies the local name.
            const QString localFile = info.LocalFileName;
            if (!DownloadAtStart(localFile))
                return;
            RelativePath = localFile;
        }

        const QString numberKey = QStringLiteral("ectdNum=");
        // A number in the hand-off file wins; the callback address is read when that is blank.
        // "?ectdNum=1234&lang=en" gives "1234".
        if (eCTDNum.trimmed().isEmpty() && CallbackFnURL.contains(numberKey, Qt::CaseInsensitive)) {
            const int at = CallbackFnURL.indexOf(numberKey, 0, Qt::CaseInsensitive) + numberKey.size();
            const int amp = CallbackFnURL.indexOf(QLatin1Char('&'), at);
            if (amp >= 0)
                eCTDNum = CallbackFnURL.mid(at, amp - at);
        }
    } else {
        setWindowTitle(OriginalCap + QStringLiteral(" - ") + ShownText(argument));
        RelativePath = argument;
    }
    // Must follow the settling of eCTDNum and RelativePath, since GetRelativePath works from those
    // fields. A relative path "0001\m1\a.pdf" gives "0001".
    RelativeSequence = GetRelativePath(RelativePath).left(4);
    Timer1->start();
}

// RelativePath must still hold the remote address here. An empty local path, a hook that is not
// set and a failed download all end the same way: log entry, message, window closed. FormShow then
// returns without starting the timer, so OpeningDone has to be emitted from here.
bool TCorvanePDFViewer::DownloadAtStart(const QString& localFile)
{
    const TDownloadFileByUrl& download = DownloadHook();
    const bool ok = !localFile.isEmpty() && download && download(RelativePath, localFile);
    if (ok)
        return true;
    LogWarn(QStringLiteral("The PDF viewer could not fetch the document") +
            (localFile.isEmpty() ? QStringLiteral(" (its path leaves the documents cache)") : QString()) +
            QStringLiteral(": ") + RedactedForLog(RelativePath));
    ShowNotFound(PercentDecoded(RelativePath));
    // The program ends: the document is not opened.
    m_ended = true;
    // Both calls wait for the event loop, because this code still runs inside the show event of
    // the window it closes.
    QTimer::singleShot(0, this, &QWidget::close);
    QTimer::singleShot(0, this, [this] { emit OpeningDone(); });
    return false;
}

QString TCorvanePDFViewer::GetRelativePath(const QString& path) const
{
    // The leading "::" picks the free function; the plain name would find this method and not the
    // free one.
    return ::GetRelativePath(PathFields(), path);
}

TViewerPathFields TCorvanePDFViewer::PathFields() const
{
    // A copy of the fields as they are at this moment. A caller that changes one of them
    // afterwards needs a new copy.
    TViewerPathFields f;
    f.eCTDNum = eCTDNum;
    f.RelativeSequence = RelativeSequence;
    f.RelativePath = RelativePath;
    f.CallbackFnURL = CallbackFnURL;
    f.CallbackParamList = CallbackParamList;
    return f;
}

// Maps a path inside the submission to its file in the documents cache, or to an empty string when
// it would leave the cache. DownloadAtStart and OpenServerDocument both treat empty as a refusal.
QString TCorvanePDFViewer::CacheFileFor(const QString& relative) const
{
    if (CachedDocPath.isEmpty() || relative.isEmpty())
        return QString();
    const QString r = Slashed(relative);
    QString folder = CachedDocPath;
    // The relative path may repeat the cache's last folder. With "D:/cache/1234/", both
    // "1234/0001/a.pdf" and "0001/a.pdf" give "D:/cache/1234/0001/a.pdf"; without the cut the
    // first would contain "1234" twice.
    if (!ApplicationNumOrSeqNum.isEmpty() && r.startsWith(ApplicationNumOrSeqNum + QLatin1Char('/'), Qt::CaseInsensitive))
        folder.chop(ApplicationNumOrSeqNum.size() + 1);
    folder = Slashed(folder);
    if (r.startsWith(QLatin1Char('/')) || QDir::isAbsolutePath(r))
        return QString();
    // Cleaning resolves ".." before the folder test, so the test judges the place the path really
    // leads to.
    const QString file = QDir::cleanPath(folder + r);
    return IsPathInsideFolder(file, folder) ? file : QString();
}

void TCorvanePDFViewer::ShowNotFound(const QString& what)
{
    TESSARAMessageDlg(QLatin1String(NotFoundText) + QStringLiteral("\r\n") + what, QString::fromLatin1(FormCaption),
                      mtWarning, {mbOK}, true);
}

// Returns before the document is read; the outcome arrives through OpenFinished in DocumentRead.
void TCorvanePDFViewer::OpenDocument()
{
    ShowMenuBar();
    FoxitPDFSDK1->CloseFile();
    // A file that does not open is said once by the caller, not by the control's error message.
    m_quietErrors = true;
    FoxitPDFSDK1->OpenFileAsync(RelativePath, QString());
}

// False means only that the document did not open. A file passed to the desktop, or one that could
// not be passed on, returns true and queues the close itself, so DocumentRead adds no message.
bool TCorvanePDFViewer::ShowOpenedDocument(bool opened)
{
    if (!opened) {
        LogWarn(QStringLiteral("The PDF viewer cannot show ") + RelativePath + QStringLiteral(": ") +
                FoxitPDFSDK1->LastError());
        return false;
    }
    // Such a file opens without an error, but its first page carries a notice in place of the
    // document, so the page text has to be searched.
    if (FoxitPDFSDK1->GetPageText(0).contains(QLatin1String(UndisplayableText), Qt::CaseInsensitive)) {
        // Another program may be able to show it; the file stays for it.
        if (IsDocumentForDesktop(RelativePath) && OpenOnDesktop(RelativePath))
            m_handedToDesktop = true;
        else
            LogWarn(QStringLiteral("The PDF viewer did not hand ") + RelativePath + QStringLiteral(" to the desktop"));
        QTimer::singleShot(0, this, &QWidget::close);
        return true;
    }
    // The first page is marked here; later ones are marked when the control reports a page change.
    ShowBlueBoxByPage(0);
    // The range test also covers -1, the value for a link without a page, and a page number beyond
    // the end of the document. In both cases the first page stays.
    if (jumpToPageIndex >= 0 && jumpToPageIndex < FoxitPDFSDK1->PageCount())
        FoxitPDFSDK1->GoToPage(jumpToPageIndex);
    return true;
}

// OpeningDone is emitted on the way out of each branch but one: once a read has started,
// DocumentRead emits it.
void TCorvanePDFViewer::Timer1Timer()
{
    Timer1->stop();
    if (m_ended || RelativePath.isEmpty()) {
        emit OpeningDone();
        return;
    }
    // A document that cannot be shown is said, logged, and the window closes (no empty window stays).
    try {
        // A server document is read without testing for its file. If the copy is missing,
        // DocumentRead reports it by its name in the submission instead of its cache path.
        if (isHandshakeMsg || QFileInfo(RelativePath).isFile()) {
            // Read on a worker; DocumentRead goes on.
            m_reading = true;
            // m_reading is set before this call because DocumentRead ignores a finish signal while
            // the flag is false.
            OpenDocument();
            return;
        }
        setWindowTitle(OriginalCap + QStringLiteral(" (File not found or access denied!)"));
        LogWarn(QStringLiteral("The PDF viewer cannot show ") + RelativePath +
                QStringLiteral(": the file does not exist or cannot be read"));
        // the message alone: no empty viewer behind it
        hide();
        ShowNotFound(RelativePath);
        m_ended = true;
        QTimer::singleShot(0, this, &QWidget::close);
    } catch (...) {
        // The window stays as it is.
    }
    emit OpeningDone();
}

void TCorvanePDFViewer::DocumentRead(bool opened)
{
    // Drops finish signals for which no read is pending, so the outcome of one opening is handled
    // once.
    if (!m_reading)
        return;
    m_reading = false;
    // From here on the control's own error messages are shown again.
    m_quietErrors = false;
    // Stays true when an exception interrupts the work below, which leaves the window open.
    bool shown = true;
    try {
        if (!ShowOpenedDocument(opened)) {
            hide();
            if (isHandshakeMsg) {
                // The document named inside the submission, not by its cache path.
                ShowNotFound(PercentDecoded(Slashed(GetRelativePath(RelativePath))));
                QFile::remove(RelativePath);
            } else {
                // the reason without Poppler's details, which the log has
                TESSARAMessageDlg(QStringLiteral("The file cannot be shown as a PDF document (") +
                                      FoxitPDFSDK1->LastError().section(QStringLiteral(" ("), 0, 0) +
                                      QStringLiteral("):\r\n") + RelativePath,
                                  QString::fromLatin1(FormCaption), mtWarning, {mbOK}, true);
            }
            shown = false;
        }
    } catch (...) {
        // The window stays as it is.
    }
    if (!shown) {
        m_ended = true;
        // The close waits for the event loop, so OpeningDone below goes out first.
        QTimer::singleShot(0, this, &QWidget::close);
    }
    emit OpeningDone();
}

void TCorvanePDFViewer::ShowMenuBar(bool /*flag*/)
{
    FoxitPDFSDK1->ShowTitleBar(false);
    for (int i : {0, 1, 2, 32})
        FoxitPDFSDK1->ShowToolbarButton(i, false);
}

void TCorvanePDFViewer::ShowBlueBoxByPage(int pageIndex)
{
    const QList<TPdfAnnot> annots = FoxitPDFSDK1->GetPageAnnots(pageIndex);
    // An annotation is addressed by its position in the list just fetched for this page.
    for (int i = 0; i < annots.size(); ++i)
        FoxitPDFSDK1->SetAnnotMarked(pageIndex, i, true);
}

void TCorvanePDFViewer::FoxitPDFSDK1PageChange()
{
    ShowBlueBoxByPage(FoxitPDFSDK1->CurPage());
}

// Switches off the control's question about saving. Either pointer may be null.
void TCorvanePDFViewer::FoxitPDFSDK1ShowSavePrompt(bool* show, int* result)
{
    if (show)
        *show = false;
    if (result)
        *result = 0;
}

void TCorvanePDFViewer::FoxitPDFSDK1ErrorOccured(int errorCode, const QString& message)
{
    // While a document is being opened, its failure is reported by DocumentRead; a message here
    // would say it twice.
    if (m_quietErrors)
        return;
    TESSARAMessageDlg(QStringLiteral("Error code=") + QString::number(errorCode) + QStringLiteral(". Error: ") + message,
                      QString::fromLatin1(FormCaption), mtError, {mbOK}, true);
}

// WM_OPEN_PDF is answered with 1 whatever its lParam, other messages with 0. Only the close value
// leads to an action.
qint64 TCorvanePDFViewer::ReceivedWinMsg(int message, qint64 /*wParam*/, qint64 lParam)
{
    if (message != WM_OPEN_PDF)
        return 0;
    if (lParam == PdfViewerCloseLParam) {
        // After the answer has gone back to the sender; an open message or
        // dialog would keep the program running behind the closed window.
        QTimer::singleShot(0, this, [this] {
            // Closing one dialog can bring up another below it, hence the loop. The limit of 20
            // ends it when a dialog refuses to close.
            for (int i = 0; i < 20 && QApplication::activeModalWidget(); ++i)
                QApplication::activeModalWidget()->close();
            close();
        });
    }
    return 1;
}

void TCorvanePDFViewer::closeEvent(QCloseEvent* event)
{
    FormClose();
    QWidget::closeEvent(event);
}

void TCorvanePDFViewer::FormClose()
{
    // Stops listening first, so no further message reaches a window that is going away.
    m_messages->Close();
    if (!isHandshakeMsg)
        return;
    // The downloaded copy of a server document goes with the window.
    const QString file = FoxitPDFSDK1->FilePath();
    // The path is read before the file is closed and the file is closed before it is removed,
    // since Windows does not delete a file that is held open without delete sharing.
    FoxitPDFSDK1->CloseFile();
    // A copy passed to the desktop stays, because the other program may still be reading it.
    if (!file.isEmpty() && !m_handedToDesktop)
        QFile::remove(file);
}

// ---------------------------------------------------------------- further viewers

QString TCorvanePDFViewer::WriteOpenInNewWindowInfo(const QString& path)
{
    TPdfViewerRequest request;
    request.Path = path;
    // The callback address and its parameters go along only from a server document, so a request
    // from a desktop viewer carries no portal data.
    if (isHandshakeMsg) {
        request.CallbackUrl = CallbackFnURL;
        request.ParamList = CallbackParamList;
    }
    request.CachedDocsPath = CachedDocPath;
    request.EctdNum = eCTDNum;
    request.JumpToPdfPageIndex = jumpToPageIndex;
    return m_launcher.WriteOpenInNewWindowInfo(request);
}

bool TCorvanePDFViewer::OpenPDFInNewWindow(const QString& path)
{
    TPdfViewerRequest request;
    request.Path = path;
    if (isHandshakeMsg) {
        request.CallbackUrl = CallbackFnURL;
        request.ParamList = CallbackParamList;
    }
    request.CachedDocsPath = CachedDocPath;
    request.EctdNum = eCTDNum;
    // Go-to links store their page in this field before they come here, which is how the new
    // viewer learns where to jump.
    request.JumpToPdfPageIndex = jumpToPageIndex;
    // A server viewer starts another one only for a portal address; anything else is logged and
    // dropped before a process is started.
    if (isHandshakeMsg && !TPdfViewerLauncher::IsServerRequest(request)) {
        LogWarn(QStringLiteral("The PDF viewer has no portal address for ") + EscapeForLog(path));
        return false;
    }
    const bool started = m_launcher.OpenPDFInNewWindow(request);
    if (!started)
        LogWarn(QStringLiteral("The PDF viewer could not start a viewer for ") + RedactedForLog(path));
    return started;
}

// ---------------------------------------------------------------- links

QString TCorvanePDFViewer::OpenFolder() const
{
    QString file = FoxitPDFSDK1->FilePath();
    // A cached file name may carry encoded separators. "D:/c/0001%2Fm1%2Fa.pdf" gives the folder
    // "D:/c/0001/m1/"; without the replacement it would be "D:/c/". The result keeps its final
    // slash, so callers can append a name directly.
    file.replace(QStringLiteral("%2F"), QStringLiteral("/"), Qt::CaseInsensitive);
    file = Slashed(file);
    const int sep = file.lastIndexOf(QLatin1Char('/'));
    return sep < 0 ? QString() : file.left(sep + 1);
}

QString TCorvanePDFViewer::ApplicationFolder() const
{
    const QString file = Slashed(FoxitPDFSDK1->FilePath());
    const QString relative = Slashed(GetRelativePath(file));
    // Cuts the relative part off the end: "D:/app/0001/m1/a.pdf" with "0001/m1/a.pdf" leaves
    // "D:/app/". When no relative part can be told apart, the limit for links shrinks to the
    // folder of the open document.
    if (!relative.isEmpty() && relative != file && file.endsWith(QLatin1Char('/') + relative))
        return file.left(file.size() - relative.size());
    return OpenFolder();
}

// Common end of every refused link: the user reads why with the target, the log gets the target
// with secret values masked and the technical logReason.
void TCorvanePDFViewer::RefuseTarget(const QString& target, const QString& why, const QString& logReason)
{
    LogWarn(QStringLiteral("The PDF viewer refused the link target ") + EscapeForLog(RedactedForLog(target)) +
            QStringLiteral(": ") + logReason);
    TESSARAMessageDlg(why + QStringLiteral("\r\n") + target, QString::fromLatin1(FormCaption), mtWarning, {mbOK},
                      true);
}

void TCorvanePDFViewer::FoxitPDFSDK1HyperLink(TPdfControl* /*sender*/, const QString& linkType,
                                              const QString& linkData, const TPdfLinkInfo& link, bool* cancel)
{
    const QString type = linkType.toLower();
    const QString target = GetLinkTarget(type, linkData);
    // The destination's page, else the data's ":n" (one-based).
    const int page = link.DestPageIndex >= 0 ? link.DestPageIndex : GetLinkDataPageIndex(linkData);
    // The cancel flag tells the control not to follow the link itself. Without it, a link handled
    // or refused here would be followed a second time.
    bool handled = true;
    if (type == QLatin1String("gotor"))
        GoToRemote(target, page);
    else if (type == QLatin1String("gotoe"))
        GoToTarget(target, page);
    else if (type == QLatin1String("launch"))
        LaunchTarget(target);
    else
        handled = false; // in-document go-to and web links stay the control's
    if (handled && cancel)
        *cancel = true;
}

void TCorvanePDFViewer::FoxitPDFSDK1DoGoToRAction(const QString& filePath, const QString& destination)
{
    bool ok = false;
    const int page = destination.toInt(&ok);
    // A destination that is not a number, or is negative, becomes -1, meaning no particular page:
    // "4" stays 4, "Chapter1" gives -1.
    GoToRemote(filePath, ok && page >= 0 ? page : -1);
}

void TCorvanePDFViewer::FoxitPDFSDK1DoGoToEAction(const QString& filePath, const QString& destination)
{
    bool ok = false;
    const int page = destination.toInt(&ok);
    GoToTarget(filePath, ok && page >= 0 ? page : -1);
}

// A dot-relative link of a server document is resolved inside the submission and goes straight to
// OpenServerDocument. Other links are first joined to the open document's folder and then take the
// common way through GoToTarget.
void TCorvanePDFViewer::GoToRemote(const QString& target, int pageIndex)
{
    if (isHandshakeMsg && IsDotRelative(target)) {
        jumpToPageIndex = pageIndex;
        // The base is the open folder as seen from the application root, with a leading slash.
        // From "/0001/m1/" the target "../m2/b.pdf" gives "0001/m2/b.pdf" once the slash is cut,
        // while "../../../b.pdf" climbs above the root and is refused.
        const QString base = QLatin1Char('/') + Slashed(GetRelativePath(OpenFolder()));
        bool climbed = false;
        const QString r = GetAbsolutePathEx(base, target, &climbed).mid(1);
        if (climbed) {
            RefuseTarget(target, QString::fromLatin1(OutsideText), QStringLiteral("it climbs above the application"));
            return;
        }
        OpenServerDocument(QString(r).replace(QLatin1Char('/'), QLatin1Char('\\')), target);
        return;
    }
    QString t;
    if (IsDotRelative(target))
        t = GetAbsolutePathEx(OpenFolder(), target);
    else
        t = OpenFolder() + target; // also an absolute path: joined to the open folder
    GoToTarget(Slashed(t), pageIndex);
}

void TCorvanePDFViewer::GoToTarget(const QString& target, int pageIndex)
{
    // Set before the branch, since OpenPDFInNewWindow copies the field into its request.
    jumpToPageIndex = pageIndex;
    if (isHandshakeMsg)
        GoToServerTarget(target);
    else
        GoToDesktopTarget(target);
}

void TCorvanePDFViewer::GoToDesktopTarget(const QString& target)
{
    if (IsWebAddress(target)) {
        ShowNotFound(PercentDecoded(target));
        return;
    }
    // The cleaned path is the one tested and the one opened, so ".." steps cannot make the two
    // differ.
    const QString file = QDir::cleanPath(Slashed(target));
    const QString folder = ApplicationFolder();
    // Comes before the existence test, so a target outside gets the same refusal whether or not it
    // exists. With no application folder known, every target is refused.
    if (folder.isEmpty() || !IsPathInsideFolder(file, folder)) {
        RefuseTarget(target, QString::fromLatin1(OutsideText), QStringLiteral("outside the application folder"));
        return;
    }
    if (!QFileInfo(file).isFile()) {
        TESSARAMessageDlg(QLatin1String(NotFoundText) + target + QStringLiteral(" !"), QString::fromLatin1(FormCaption),
                          mtWarning, {mbOK}, true);
        return;
    }
    if (file.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        OpenPDFInNewWindow(file);
        return;
    }
    // PDF documents have left by now; what remains goes to the desktop only if its type is
    // accepted.
    if (!IsDocumentForDesktop(file)) {
        RefuseTarget(target, QString::fromLatin1(ProgramText), QStringLiteral("not a document for the desktop"));
        return;
    }
    OpenOnDesktop(file);
}

// Brings the various forms of a target, such as portal address, drive path, path with a sequence
// number, path from the open folder or bare name, to one path relative to the application.
// OpenServerDocument then checks that path and opens it.
void TCorvanePDFViewer::GoToServerTarget(const QString& target)
{
    if (IsWebAddress(target) && !SameOrigin(target, CallbackFnURL)) {
        RefuseTarget(target, QString::fromLatin1(ForeignText), QStringLiteral("not the portal's scheme, host and port"));
        return;
    }
    // A URL's value keeps its "/" separators: read as "\" before the tests below.
    QString r = GetRelativePath(target);
    if (!IsWebAddress(r))
        r.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (r.contains(QLatin1String(":\\"))) {
        // Equality means that no relative part was found in the drive path. Only the file name is
        // kept and looked for beside the open document, so "C:\work\b.pdf" becomes "b.pdf" in the
        // open folder.
        if (r == QString(target).replace(QLatin1Char('/'), QLatin1Char('\\'))) {
            const QString name = Slashed(target).section(QLatin1Char('/'), -1);
            r = GetRelativePath(GetAbsolutePathEx(OpenFolder(), name));
        }
    } else if (r.contains(QLatin1Char('\\')) && !IsWebAddress(r)) {
        // A path that begins with a sequence number already starts at the application root and is
        // not joined to the open folder.
        if (IsSequenceNum(r.left(4))) {
            // If the sequence number directly follows the drive, the target's own path is taken:
            // "D:\0003\m1\b.pdf" has ":\" at 1, so the text from 3 on gives "0003\m1\b.pdf".
            const int drive = target.indexOf(QLatin1String(":\\"));
            if (drive >= 0 && IsSequenceNum(target.mid(drive + 2, 4)))
                r = target.mid(drive + 2);
        } else {
            bool climbed = false;
            // Any other path counts from the folder of the open document, and climbing above the
            // application root is refused.
            r = GetAbsolutePathEx(QLatin1Char('/') + Slashed(GetRelativePath(OpenFolder())), r, &climbed).mid(1);
            if (climbed) {
                RefuseTarget(target, QString::fromLatin1(OutsideText), QStringLiteral("it climbs above the application"));
                return;
            }
        }
    } else if (!IsWebAddress(r)) {
        bool climbed = false;
        // A bare name is a neighbour of the open document: "b.pdf" seen from "0001\m1\" gives
        // "0001/m1/b.pdf".
        r = GetAbsolutePathEx(QLatin1Char('/') + Slashed(GetRelativePath(OpenFolder())), r, &climbed).mid(1);
        if (climbed) {
            RefuseTarget(target, QString::fromLatin1(OutsideText), QStringLiteral("it climbs above the application"));
            return;
        }
    }
    OpenServerDocument(r.replace(QLatin1Char('/'), QLatin1Char('\\')), target);
}

void TCorvanePDFViewer::OpenServerDocument(QString r, const QString& target)
{
    if (!IsWebAddress(r)) {
        // Inside the application root and the documents cache.
        bool climbed = false;
        // Resolving from "/" removes "." and ".." steps and reports a climb above the root. The
        // cleaned path replaces r, so the address is built from what was tested.
        const QString clean = GetAbsolutePathEx(QStringLiteral("/"), r, &climbed).mid(1);
        // The cache path serves only as a test here; the viewer that is started works out its own
        // in FormShow.
        if (climbed || clean.isEmpty() || CacheFileFor(clean).isEmpty()) {
            RefuseTarget(target, QString::fromLatin1(OutsideText), QStringLiteral("it leaves the documents cache"));
            return;
        }
        r = QString(clean).replace(QLatin1Char('/'), QLatin1Char('\\'));
    }
    const TViewerPathFields fields = PathFields();
    QString url = GetJumpToURL(fields, CallbackFnURL, r);
    if (!IsWebAddress(r) && !url.contains(QLatin1String("relativepath="), Qt::CaseInsensitive)) {
        // The name next to the open document.
        const QString name = Slashed(url).section(QLatin1Char('/'), -1);
        const QString cur = GetRelativePath(RelativePath);
        const int sep = cur.lastIndexOf(QLatin1Char('\\'));
        // With "0001\m1\a.pdf" open and the name "b.pdf" this gives "0001\m1\b.pdf", and the
        // address is built a second time from it.
        r = (sep < 0 ? cur : cur.left(sep)) + QLatin1Char('\\') + name;
        url = GetJumpToURL(fields, CallbackFnURL, r);
    }
    // Tests the finished address, whichever way it was built, before it reaches a new viewer or
    // the browser.
    if (!SameOrigin(url, CallbackFnURL)) {
        RefuseTarget(target, QString::fromLatin1(ForeignText), QStringLiteral("not the portal's scheme, host and port"));
        return;
    }
    // The path is tested and not the address, because in an address further parameters may follow
    // the file name.
    if (r.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        OpenPDFInNewWindow(url);
        return;
    }
    // The browser gets the portal's address, encoded once.
    OpenOnDesktop(EncodeDocumentURL(url));
}

void TCorvanePDFViewer::LaunchTarget(const QString& target)
{
    // Only a PDF document of the application opens, as a go-to link; nothing is run.
    if (!isHandshakeMsg && !target.isEmpty()) {
        const QString t = Slashed(target);
        // A leading slash marks an absolute path; other targets count from the open folder.
        // Cleaning comes before the folder test, as for go-to links.
        const QString file =
            QDir::cleanPath(t.startsWith(QLatin1Char('/')) ? t : GetAbsolutePathEx(OpenFolder(), t));
        const QString folder = ApplicationFolder();
        if (!folder.isEmpty() && IsPathInsideFolder(file, folder) && QFileInfo(file).isFile() &&
            GetFileType(file) == QLatin1String(".pdf")) {
            OpenPDFInNewWindow(file);
            return;
        }
    }
    // Reached by every launch link of a server document and by each desktop target that fails one
    // of the tests above.
    RefuseTarget(target, QString::fromLatin1(LaunchText), QStringLiteral("a launch action"));
}
