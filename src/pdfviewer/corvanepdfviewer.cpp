#include "pdfviewer/corvanepdfviewer.h"

#include "core/base/log.h"
#include "core/lang/messagedlg.h"
#include "core/online/portalhttp.h"
#include "pdfviewer/handofffile.h"
#include "platform/pdfcontrol/pdfcontrol.h"
#include "platform/shell/shell.h"
#include "platform/windowmessages/windowmessages.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const char* const FormCaption = "TESSARA Corvane PDF Viewer";
const char* const NotFoundText = "File not found or access denied when tried to open ";
const char* const UndisplayableText = "viewer may not be able to display this type of document";

TCorvanePDFViewer::TDownloadFileByUrl& DownloadHook()
{
    static TCorvanePDFViewer::TDownloadFileByUrl hook;
    return hook;
}

QString PercentDecoded(const QString& text)
{
    return QUrl::fromPercentEncoding(text.toUtf8());
}

bool HasModuleFolder(const QString& path)
{
    for (const char* m : {"/m1/", "/m2/", "/m3/", "/m4/", "/m5/"})
        if (path.contains(QLatin1String(m), Qt::CaseInsensitive))
            return true;
    return false;
}

QString WithTrailingSeparator(QString path)
{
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
    f.chop(1);
    const int sep = std::max(f.lastIndexOf(QLatin1Char('/')), f.lastIndexOf(QLatin1Char('\\')));
    return sep < 0 ? f : f.mid(sep + 1);
}

// A URL for the log: the values of parameters whose names suggest a secret as "***".
QString RedactedForLog(const QString& url)
{
    static const QRegularExpression secret(
        QStringLiteral("([?&;](?:[^=&;#?]*(?:session|token|passw|pwd|secret|auth|key|ticket|credential)[^=&;#?]*)=)"
                       "[^&;#?]*"),
        QRegularExpression::CaseInsensitiveOption);
    return QString(url).replace(secret, QStringLiteral("\\1***"));
}

// A relative path that stays inside the folder it is put under.
bool StaysInside(const QString& relative)
{
    if (relative.isEmpty() || relative.startsWith(QLatin1Char('/')) || QDir::isAbsolutePath(relative))
        return false;
    for (const QString& part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return false;
    }
    return true;
}

// Programs and scripts are never handed to the desktop.
bool SafeForShell(const QString& file)
{
    const QFileInfo info(file);
    if (info.isExecutable())
        return false;
    static const QStringList programs = {
        QStringLiteral("exe"), QStringLiteral("com"), QStringLiteral("bat"), QStringLiteral("cmd"),
        QStringLiteral("sh"), QStringLiteral("desktop"), QStringLiteral("js"), QStringLiteral("vbs"),
        QStringLiteral("ps1"), QStringLiteral("jar"), QStringLiteral("msi"), QStringLiteral("scr"),
        QStringLiteral("py"), QStringLiteral("pl"), QStringLiteral("appimage"), QStringLiteral("run")};
    return !programs.contains(info.suffix().toLower());
}

} // namespace

void TCorvanePDFViewer::SetDownloadFileByUrl(TDownloadFileByUrl download)
{
    DownloadHook() = std::move(download);
}

void TCorvanePDFViewer::InstallProgramServices()
{
    SetDownloadFileByUrl([](const QString& url, const QString& localFile) { return DownloadFile(url, localFile); });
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

    FoxitPDFSDK1 = new TPdfControl(this);
    FoxitPDFSDK1->setObjectName(QStringLiteral("FoxitPDFSDK1"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FoxitPDFSDK1);
    connect(FoxitPDFSDK1, &TPdfControl::PageChange, this, &TCorvanePDFViewer::FoxitPDFSDK1PageChange);
    connect(FoxitPDFSDK1, &TPdfControl::ShowSavePrompt, this, &TCorvanePDFViewer::FoxitPDFSDK1ShowSavePrompt);
    connect(FoxitPDFSDK1, &TPdfControl::ErrorOccured, this, &TCorvanePDFViewer::FoxitPDFSDK1ErrorOccured);

    Timer1 = new QTimer(this);
    Timer1->setInterval(200);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &TCorvanePDFViewer::Timer1Timer);

    m_messages = new TWindowMessageServer(this);
    m_messages->SetHandler(
        [this](int message, qint64 wParam, qint64 lParam) { return ReceivedWinMsg(message, wParam, lParam); });
    m_messages->Listen(QString::fromLatin1(PdfViewerWindowClass));

    FormCreate();
}

TCorvanePDFViewer::~TCorvanePDFViewer() = default;

void TCorvanePDFViewer::FormCreate()
{
    arrSequences.resize(10000);
    for (int i = 0; i < 10000; ++i)
        arrSequences[i] = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
    OriginalCap = windowTitle();
}

void TCorvanePDFViewer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    FormShow();
}

void TCorvanePDFViewer::FormShow()
{
    const QString argument = m_arguments.value(0);
    if (IsHandOffFileArgument(argument)) {
        TOpenInNewWindowInfo info;
        ReadHandOffFile(argument, info);
        isHandshakeMsg = info.IsHandshake;
        CallbackFnURL = info.CallbackUrl;
        CachedDocPath = WithTrailingSeparator(info.CachedPath);
        CallbackParamList = info.ParamList;
        RelativePath = info.RelativePath;
        eCTDNum = info.EctdNum;
        jumpToPageIndex = info.JumpToPdfPageIndex;
        ApplicationNumOrSeqNum = LastFolderName(CachedDocPath);

        setWindowTitle(OriginalCap + QStringLiteral(" - ") + RelativePath);
        RelativePathVariable = RelativePath;

        const QString marker = QStringLiteral("relativepath=");
        if (RelativePath.contains(marker, Qt::CaseInsensitive)) {
            const int at = RelativePath.indexOf(marker, 0, Qt::CaseSensitive);
            if (at >= 0) {
                QString variable = RelativePath.mid(at + marker.size());
                if (variable.endsWith(QLatin1Char('}')))
                    variable.chop(1);
                variable.replace(QLatin1Char('\\'), QLatin1Char('/'));
                RelativePathVariable = variable;

                QString localFile;
                if (StaysInside(variable)) {
                    if (!ApplicationNumOrSeqNum.isEmpty() &&
                        variable.startsWith(ApplicationNumOrSeqNum + QLatin1Char('/'), Qt::CaseInsensitive)) {
                        QString parent = CachedDocPath;
                        parent.chop(ApplicationNumOrSeqNum.size() + 1);
                        localFile = parent + variable;
                    } else {
                        localFile = CachedDocPath + variable;
                    }
                }
                // The address goes out as it is: the portal's HTTP client writes the
                // "relativepath=" value in its path encoding (encoding it here too would
                // send "%" as "%25").
                if (!DownloadAtStart(localFile))
                    return;
                RelativePath = localFile;
            }
        } else if (RelativePath.contains(QStringLiteral("uuid="), Qt::CaseInsensitive)) {
            const QString localFile = info.LocalFileName;
            if (!DownloadAtStart(localFile))
                return;
            RelativePath = localFile;
        }

        const QString numberKey = QStringLiteral("ectdNum=");
        if (eCTDNum.trimmed().isEmpty() && CallbackFnURL.contains(numberKey, Qt::CaseInsensitive)) {
            const int at = CallbackFnURL.indexOf(numberKey, 0, Qt::CaseInsensitive) + numberKey.size();
            const int amp = CallbackFnURL.indexOf(QLatin1Char('&'), at);
            if (amp >= 0)
                eCTDNum = CallbackFnURL.mid(at, amp - at);
        }
    } else {
        setWindowTitle(OriginalCap + QStringLiteral(" - ") + argument);
        RelativePath = argument;
    }
    Timer1->start();
}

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
    QTimer::singleShot(0, this, &QWidget::close);
    return false;
}

QString TCorvanePDFViewer::GetRelativePath(const QString& path) const
{
    if (path.startsWith(QLatin1String("http"), Qt::CaseInsensitive)) {
        const QString marker = QStringLiteral("relativepath=");
        const int at = path.indexOf(marker);
        if (at >= 0) {
            QString v = path.mid(at + marker.size());
            if (v.endsWith(QLatin1Char('}')))
                v.chop(1);
            return v;
        }
    }
    QString r = path;
    r.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The lowest sequence folder whose rest holds a module folder.
    int best = -1;
    QString bestRest;
    for (int i = 0; i + 5 < r.size(); ++i) {
        if (r[i] != QLatin1Char('/') || r[i + 5] != QLatin1Char('/'))
            continue;
        bool digits = true;
        for (int k = 1; k <= 4 && digits; ++k)
            digits = r[i + k].isDigit() && r[i + k].unicode() < 128;
        if (!digits)
            continue;
        const int n = r.mid(i + 1, 4).toInt();
        const QString rest = r.mid(i + 1);
        if (HasModuleFolder(rest.mid(4)) && (best < 0 || n < best)) {
            best = n;
            bestRest = rest;
        }
    }
    if (best >= 0)
        return bestRest;
    if (!eCTDNum.isEmpty()) {
        const int at = r.indexOf(eCTDNum + QLatin1Char('/'));
        if (at >= 0)
            return r.mid(at + eCTDNum.size() + 1);
    }
    if (!RelativeSequence.isEmpty() && !r.contains(RelativeSequence + QLatin1Char('/'), Qt::CaseInsensitive))
        for (const char* m : {"/m1/", "/m2/", "/m3/", "/m4/", "/m5/"}) {
            const int at = r.indexOf(QLatin1String(m), 0, Qt::CaseInsensitive);
            if (at >= 0)
                return RelativeSequence + r.mid(at);
        }
    return r;
}

void TCorvanePDFViewer::ShowNotFound(const QString& what)
{
    TESSARAMessageDlg(QLatin1String(NotFoundText) + QStringLiteral("\r\n") + what, QString::fromLatin1(FormCaption),
                      mtWarning, {mbOK}, true);
}

bool TCorvanePDFViewer::OpenDocument()
{
    ShowMenuBar();
    FoxitPDFSDK1->CloseFile();
    // A file that does not open is said once by the caller, not by the control's error message.
    m_quietErrors = true;
    const bool opened = FoxitPDFSDK1->OpenFile(RelativePath, QString());
    m_quietErrors = false;
    if (!opened) {
        LogWarn(QStringLiteral("The PDF viewer cannot show ") + RelativePath + QStringLiteral(": ") +
                FoxitPDFSDK1->LastError());
        return false;
    }
    if (FoxitPDFSDK1->GetPageText(0).contains(QLatin1String(UndisplayableText), Qt::CaseInsensitive)) {
        // Another program may be able to show it.
        if (SafeForShell(RelativePath))
            ShellOpen(RelativePath);
        QTimer::singleShot(0, this, &QWidget::close);
        return true;
    }
    ShowBlueBoxByPage(0);
    if (jumpToPageIndex >= 0 && jumpToPageIndex < FoxitPDFSDK1->PageCount())
        FoxitPDFSDK1->GoToPage(jumpToPageIndex);
    return true;
}

void TCorvanePDFViewer::Timer1Timer()
{
    Timer1->stop();
    if (m_ended || RelativePath.isEmpty()) {
        emit OpeningDone();
        return;
    }
    // A document that cannot be shown is said, logged, and the window closes (no empty window stays).
    bool shown = true;
    try {
        if (isHandshakeMsg) {
            if (!OpenDocument()) {
                // The document named inside the submission, not by its cache path.
                ShowNotFound(PercentDecoded(GetRelativePath(RelativePath)));
                QFile::remove(RelativePath);
                shown = false;
            }
        } else if (QFileInfo(RelativePath).isFile()) {
            if (!OpenDocument()) {
                // the reason without Poppler's details, which the log has
                TESSARAMessageDlg(QStringLiteral("The file cannot be shown as a PDF document (") +
                                      FoxitPDFSDK1->LastError().section(QStringLiteral(" ("), 0, 0) +
                                      QStringLiteral("):\r\n") + RelativePath,
                                  QString::fromLatin1(FormCaption), mtWarning, {mbOK}, true);
                shown = false;
            }
        } else {
            setWindowTitle(OriginalCap + QStringLiteral(" (File not found or access denied!)"));
            LogWarn(QStringLiteral("The PDF viewer cannot show ") + RelativePath +
                    QStringLiteral(": the file does not exist or cannot be read"));
            ShowNotFound(RelativePath);
            shown = false;
        }
    } catch (...) {
        // The window stays as it is.
    }
    if (!shown) {
        m_ended = true;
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
    for (int i = 0; i < annots.size(); ++i)
        FoxitPDFSDK1->SetAnnotMarked(pageIndex, i, true);
}

void TCorvanePDFViewer::FoxitPDFSDK1PageChange()
{
    ShowBlueBoxByPage(FoxitPDFSDK1->CurPage());
}

void TCorvanePDFViewer::FoxitPDFSDK1ShowSavePrompt(bool* show, int* result)
{
    if (show)
        *show = false;
    if (result)
        *result = 0;
}

void TCorvanePDFViewer::FoxitPDFSDK1ErrorOccured(int errorCode, const QString& message)
{
    if (m_quietErrors)
        return;
    TESSARAMessageDlg(QStringLiteral("Error code=") + QString::number(errorCode) + QStringLiteral(". Error: ") + message,
                      QString::fromLatin1(FormCaption), mtError, {mbOK}, true);
}

qint64 TCorvanePDFViewer::ReceivedWinMsg(int message, qint64 /*wParam*/, qint64 lParam)
{
    if (message != WM_OPEN_PDF)
        return 0;
    if (lParam == PdfViewerCloseLParam) {
        // After the answer has gone back to the sender.
        QTimer::singleShot(0, this, &QWidget::close);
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
    m_messages->Close();
    if (!isHandshakeMsg)
        return;
    // The downloaded copy of a server document goes with the window.
    const QString file = FoxitPDFSDK1->FilePath();
    FoxitPDFSDK1->CloseFile();
    if (!file.isEmpty())
        QFile::remove(file);
}
