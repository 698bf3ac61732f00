/*
 * Shows one PDF in a document tab: it gets a local file, lets the control read it in the
 * background and then finishes the view. OpenPDF stores the request in m_pending, and
 * FinishOpenPDF takes it out again when the control calls back. After that the control's events
 * mark the links of a page when it is reached and pass link clicks to the main window. The back
 * and forward stacks only store entries; moving between documents is left to their callers.
 */
#include "mainwindow/documents/framepdf.h"
#include "mainwindow/documents/linktargets.h"

#include "core/base/log.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "core/model/configitem.h"
#include "core/online/documenturl.h"
#include "mainwindow/documents/contentpagecontrol.h"
#include "mainwindow/documents/framelocalcopy.h"
#include "mainwindow/mainmessages.h"
#include "mainwindow/mainwindow.h"
#include "parsing/dmparse.h"
#include "platform/olecontainer/olecontainer.h"
#include "platform/shell/shell.h"

#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QVBoxLayout>

#include <exception>
#include <algorithm>

// ---------------------------------------------------------------- view settings

int PdfZoomForSetting(int pdfZoomLevel)
{
    // Results 0 to 2 are view modes and the larger ones percentages, so "leave it alone" has to be
    // -1: ApplyInitialPdfView applies everything from 0 up. A setting of 125 comes back as 125,
    // while 9 gives -1.
    switch (pdfZoomLevel) {
    case 1: return 0;   // Actual Size
    case 2: return 1;   // Fit Page
    case 3: return 2;   // Fit Width
    case 4: return 25;
    case 5: return 50;
    case 6: return 75;
    case 7: return 100;
    case 8: return 200;
    default:
        // 0 or less: default; 9: unchanged; 10 and more: a typed percentage.
        return pdfZoomLevel >= 10 ? pdfZoomLevel : -1;
    }
}

void ApplyInitialPdfView(TPdfControl* control, const TConfigItem& config)
{
    switch (config.PdfPageLayout) {
    case 1: control->SetLayoutShowMode(0, 1); break;
    case 2: control->SetLayoutShowMode(1, 1); break;
    case 3: control->SetLayoutShowMode(1, 4); break;
    case 4: control->SetLayoutShowMode(0, 2); break;
    default: break;
    }
    switch (config.PdfNavigationTab) {
    case 1: control->ShowNavigationPanels(false); break;
    case 2:
        control->ShowNavPanelByString(QStringLiteral("Pages"));
        control->ShowNavPanelByString(QStringLiteral("Bookmarks"));
        break;
    case 3: control->ShowNavPanelByString(QStringLiteral("Pages")); break;
    case 4: control->ShowNavPanelByString(QStringLiteral("Layer")); break;
    default: break;
    }
    const int zoom = PdfZoomForSetting(config.PdfZoomLevel);
    if (zoom >= 0)
        control->SetZoomLevel(zoom);
    if (config.IsShowAttachments)
        control->ShowNavPanelByString(QStringLiteral("Attachments"));
}

// ---------------------------------------------------------------- frame

std::function<bool(const QString&)>& TFramePDF::ShellOpenHook()
{
    static std::function<bool(const QString&)> hook;
    return hook;
}

TFramePDF::TFramePDF(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("FramePDF"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    FoxitPDFSDK1 = new TPdfControl(this);
    FoxitPDFSDK1->setObjectName(QStringLiteral("FoxitPDFSDK1"));
    lay->addWidget(FoxitPDFSDK1);
    connect(FoxitPDFSDK1, &TPdfControl::PageChange, this, [this] { FoxitPDFSDK1PageChange(); });
    connect(FoxitPDFSDK1, &TPdfControl::ShowSavePrompt, this,
            [this](bool* show, int* result) { FoxitPDFSDK1ShowSavePrompt(show, result); });
    connect(FoxitPDFSDK1, &TPdfControl::ErrorOccured, this,
            [this](int code, const QString& msg) { FoxitPDFSDK1ErrorOccured(code, msg); });
    connect(FoxitPDFSDK1, &TPdfControl::DoGoToEAction, this,
            [this](const QString& f, const QString& d) { FoxitPDFSDK1DoGoToEAction(f, d); });
    connect(FoxitPDFSDK1, &TPdfControl::DoGoToRAction, this,
            [this](const QString& f, const QString& d) { FoxitPDFSDK1DoGoToRAction(f, d); });
}

TFramePDF::~TFramePDF() = default;

int TFramePDF::OpenPDF(const QString& aFileName, const QString& aRelativePath)
{
    m_pending = TPendingOpen();
    // Set again below only for a server copy, so ClearCachedPDFs does not delete a document that
    // is shown from its own place.
    strCachedLocalFileName.clear();
    ShowMenuBar(false);
    const TLocalCopy copy = FetchLocalCopy(aFileName, aRelativePath, true);
    const QString local = copy.LocalPath;
    // One test covers both a refused path, which is empty, and a download that left no file.
    if (local.isEmpty() || !QFileInfo(local).isFile()) {
        LogError(QStringLiteral("File not Exists :") + local);
        MainMessageDlg(CannotOpenDocumentMessage(aFileName, copy), mtWarning, TMsgDlgButtons{mbOK});
        return -1;
    }
    if (copy.IsServerDocument)
        strCachedLocalFileName = local;
    m_pending.FileName = aFileName;
    m_pending.RelativePath = aRelativePath;
    m_pending.LocalPath = local;
    // The page asked for now belongs to this document; the request ends once it is shown.
    if (FrmMain)
        m_pending.JumpToPage = FrmMain->jumpToPDFPageIndex;
    try {
        FoxitPDFSDK1->CloseFile();
        // Set before the call: if the callback ran before OpenFileAsync returned, it would clear
        // the request, and setting the flag afterwards would mark a finished open as waiting.
        m_pending.Active = true;
        FoxitPDFSDK1->OpenFileAsync(local, QString(),
                                    [this](bool opened) { emit OpenPDFFinished(FinishOpenPDF(opened)); });
    } catch (const std::exception& e) {
        m_pending.Active = false;
        LogWarn(QStringLiteral("The PDF document cannot be shown: ") + local + QStringLiteral(": ") +
                QString::fromUtf8(e.what()));
        MainMessageDlg(UnreadableDocumentMessage(aFileName, aRelativePath), mtWarning, TMsgDlgButtons{mbOK});
        return -1;
    }
    return 0;
}

int TFramePDF::FinishOpenPDF(bool opened)
{
    // Copied and cleared before anything else: OpenPDFPending is false from here on, and a new
    // OpenPDF can fill m_pending without changing the values used below. The reference local
    // therefore points into this copy, not into the member.
    const TPendingOpen open = m_pending;
    m_pending = TPendingOpen();
    const QString& local = open.LocalPath;
    int result = -1;
    if (!opened) {
        // Said and logged; the caller closes the tab (and a server copy goes with it).
        LogWarn(QStringLiteral("The PDF document cannot be shown: ") + local + QStringLiteral(": ") +
                FoxitPDFSDK1->LastError());
        MainMessageDlg(UnreadableDocumentMessage(open.FileName, open.RelativePath), mtWarning,
                       TMsgDlgButtons{mbOK});
    } else {
        // Some forms carry this sentence as the text of a placeholder page. The result stays -1
        // even if another program takes the file, since this tab does not show the document
        // itself.
        const QString text = FoxitPDFSDK1->GetPageText(0);
        if (text.contains(QLatin1String("viewer may not be able to display this type of document"),
                          Qt::CaseInsensitive)) {
            // A form the control cannot show: the desktop's program gets it,
            // when it is a document.
            auto shellOpen = [](const QString& f) {
                if (!IsDocumentForDesktop(f))
                    return false;
                return ShellOpenHook() ? ShellOpenHook()(f) : ShellOpen(f);
            };
            if (!shellOpen(local) && IsServerDocumentName(open.FileName))
                ShellOpenHook() ? ShellOpenHook()(open.FileName) : ShellOpen(open.FileName);
        } else {
            if (FoxitPDFSDK1->PageCount() > 0)
                ShowBlueBoxByPage(0);
            result = 1;
            if (FrmMain) {
                // JumpToPage counts from 0: with 10 pages, 9 is the last one accepted and 10 is
                // ignored. The main window's request is cleared in either case, or the next
                // document would jump too.
                if (open.JumpToPage >= 0 && open.JumpToPage <= FoxitPDFSDK1->PageCount() - 1)
                    FoxitPDFSDK1->GoToPage(open.JumpToPage);
                FrmMain->jumpToPDFPageIndex = -1;
            }
        }
    }
    if (FrmMain && FrmMain->ConfigItem() && FrmMain->ConfigItem()->IsCostomPdfView)
        ApplyInitialPdfView(FoxitPDFSDK1, *FrmMain->ConfigItem());
    return result;
}

int TFramePDF::GetPageCount() const
{
    return FoxitPDFSDK1->PageCount();
}

// Whatever the control throws while closing is dropped, so the caller can carry on.
void TFramePDF::CloseFoxitPDF()
{
    try {
        FoxitPDFSDK1->CloseFile();
    } catch (...) {
    }
}

void TFramePDF::ClearCachedPDFs()
{
    if (!strCachedLocalFileName.isEmpty() && QFile::exists(strCachedLocalFileName))
        QFile::remove(strCachedLocalFileName);
}

// The argument is not read: the title bar and the listed buttons are hidden for true as for false.
void TFramePDF::ShowMenuBar(bool)
{
    FoxitPDFSDK1->ShowTitleBar(false);
    for (int n : {0, 1, 2, 3, 17, 18, 32})
        FoxitPDFSDK1->ShowToolbarButton(n, false);
}

void TFramePDF::PushSavedBackPDF(TOpenedPDF* AOpendPDF)
{
    // Takes ownership at once, so an entry dropped here is freed and the caller must not use the
    // pointer afterwards. Only the top is compared: "a.pdf" page 3 pushed twice is stored once,
    // but pushed again after page 4 it is stored anew.
    std::unique_ptr<TOpenedPDF> entry(AOpendPDF);
    if (!entry || (!SavedBackPDFs.empty() && SavedBackPDFs.back()->Equals(entry.get())))
        return;
    SavedBackPDFs.push_back(std::move(entry));
}

TOpenedPDF* TFramePDF::PopSaveBackPDF()
{
    // release() comes before pop_back(), which would otherwise destroy the entry being returned.
    // back() is undefined on an empty vector, so check SavedBackPDFCount first.
    TOpenedPDF* top = SavedBackPDFs.back().release();
    SavedBackPDFs.pop_back();
    return top;
}

// Same ownership and duplicate rule as for the back stack. Neither push touches the other stack;
// keeping the two in step is up to the caller.
void TFramePDF::PushSavedForwardPDF(TOpenedPDF* AOpendPDF)
{
    std::unique_ptr<TOpenedPDF> entry(AOpendPDF);
    if (!entry || (!SavedForwardPDFs.empty() && SavedForwardPDFs.back()->Equals(entry.get())))
        return;
    SavedForwardPDFs.push_back(std::move(entry));
}

TOpenedPDF* TFramePDF::PopSaveForwardPDF()
{
    TOpenedPDF* top = SavedForwardPDFs.back().release();
    SavedForwardPDFs.pop_back();
    return top;
}

void TFramePDF::ShowBlueBoxByPage(int pageIndex)
{
    // The position in this list is the number SetAnnotMarked gets, so the loop has to count all
    // annotations, not just the links.
    const QList<TPdfAnnot> annots = FoxitPDFSDK1->GetPageAnnots(pageIndex);
    for (int i = 0; i < annots.size(); ++i)
        if (annots[i].Subtype.toLower() == QLatin1String("link"))
            FoxitPDFSDK1->SetAnnotMarked(pageIndex, i, true);
}

// Links are marked page by page as they are reached; the first page is also done in FinishOpenPDF.
void TFramePDF::FoxitPDFSDK1PageChange()
{
    ShowBlueBoxByPage(FoxitPDFSDK1->CurPage());
}

// Answers the control's question by writing through the pointers, either of which may be null: no
// prompt, result 0.
void TFramePDF::FoxitPDFSDK1ShowSavePrompt(bool* show, int* result)
{
    if (show)
        *show = false;
    if (result)
        *result = 0;
}

void TFramePDF::FoxitPDFSDK1ErrorOccured(int errorCode, const QString& message)
{
    LogDebug(QStringLiteral("Error occurred when opening a PDF file: code=") + QString::number(errorCode) +
             QStringLiteral("; msg= ") + message);
}

// A destination that is not a number is passed as 0, toInt's result on failure. Standard
// exceptions end here instead of passing into the control's signal.
void TFramePDF::FoxitPDFSDK1DoGoToEAction(const QString& filePath, const QString& destination)
{
    try {
        if (FrmMain) {
            bool cancel = false;
            FrmMain->onFoxitHyperLink(FoxitPDFSDK1, QStringLiteral("GoToE"), filePath, destination.toInt(), cancel);
        }
    } catch (const std::exception& e) {
        LogDebug(QString::fromUtf8(e.what()));
    }
}

void TFramePDF::FoxitPDFSDK1DoGoToRAction(const QString& targetPath, const QString& destination)
{
    try {
        if (!FrmMain)
            return;
        // The base document: the one the active tab shows.
        QString base;
        const int active = FrmMain->pcContent->ActivePageIndex();
        // value() gives null for an index without an entry; base then stays empty, and a relative
        // target is resolved without a folder.
        PItemNodeInfo record = FrmMain->OpenedItemNodeInfoList.value(active, nullptr);
        if (record) {
            if (!record->NotLeafInfo.isEmpty()) {
                base = FoxitPDFSDK1->FilePath();
            } else if (record->NodeType == ntLeaf && record->LeafInfo) {
                base = record->LeafInfo->OriginalURL;
            } else if (record->NodeType == ntPhysicsFile && record->PhysicsFileInfo) {
                base = record->PhysicsFileInfo->LongFileName;
            } else if (record->NodeType == ntSTFLeaf) {
                if (TLeafInfo* leaf = GetNodeDataLeaf(record))
                    base = leaf->OriginalURL;
            }
        }
        // Relative to the base document's folder; a path starting with "/" stands as it is.
        QString path = ResolveLaunchTarget(base, targetPath);
        // A named destination is looked up in the target document.
        bool number = false;
        // "4" is used as page 4; a name is looked up in the target file, and a negative answer
        // becomes 0. The lookup needs the plain path, so it runs before ":1" is added.
        int page = destination.toInt(&number);
        if (!number)
            page = std::max(0, NamedDestinationPageOf(path, destination));
        // Gives the link data the "path:number" form whose ending GetJumpToFilePath removes; the
        // page wanted travels in its own argument.
        path += QStringLiteral(":1");
        bool cancel = false;
        FrmMain->onFoxitHyperLink(FoxitPDFSDK1, QStringLiteral("GoToR"), path, page, cancel);
    } catch (...) {
    }
}
