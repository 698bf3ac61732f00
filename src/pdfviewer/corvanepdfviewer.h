#pragma once

// TCorvanePDFViewer: the one window of the PDF viewer program. It shows one
// document in the PDF control, which fills the whole window; its argument is
// a hand-off file (".onw") or the path of a PDF file. Other programs close it
// with the window message WM_OPEN_PDF, lParam 99, over its message socket.

#include "core/base/seams.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <functional>

class QTimer;
class TPdfControl;
class TWindowMessageServer;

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
    // The sequence-relative path of a local path or server address.
    QString GetRelativePath(const QString& path) const;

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

    // The warning of a document that cannot be fetched or opened.
    void ShowNotFound(const QString& what);
    // Fetches a server document at start; false (after the warning) when it fails.
    bool DownloadAtStart(const QString& localFile);
    // Opens RelativePath in the control and shows its first page or the page asked for.
    bool OpenDocument();

    QStringList m_arguments;
    TPdfControl* FoxitPDFSDK1 = nullptr;
    QTimer* Timer1 = nullptr;
    TWindowMessageServer* m_messages = nullptr;
    bool m_shown = false;
    bool m_ended = false;
    bool m_quietErrors = false;
};
