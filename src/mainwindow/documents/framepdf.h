#pragma once

// The PDF frame of a document tab: the PDF control, the local copy it shows,
// the view settings of the options, the blue link boxes and the tab's
// history of documents (two stacks of file and page).

#include "platform/pdfcontrol/pdfcontrol.h"

#include <QFrame>
#include <QList>
#include <vector>
#include <QString>

#include <functional>
#include <memory>

class TConfigItem;

// One entry of the PDF history.
class TOpenedPDF
{
public:
    TOpenedPDF() = default;
    TOpenedPDF(const QString& fileName, int pageIndex) : FileName(fileName), PageIndex(pageIndex) {}
    QString FileName; // the full path as the control reports it
    int PageIndex = 0; // zero-based
    // Both fields equal; names compared exactly.
    bool Equals(const TOpenedPDF* AOpenedPDF) const
    {
        return AOpenedPDF && FileName == AOpenedPDF->FileName && PageIndex == AOpenedPDF->PageIndex;
    }
};

// The view settings of the options applied to a control (layout, navigation
// panel, zoom, attachments, in that order).
void ApplyInitialPdfView(TPdfControl* control, const TConfigItem& config);
// The zoom that PdfZoomLevel asks for; -1 leaves the control's zoom unchanged.
int PdfZoomForSetting(int pdfZoomLevel);

class TFramePDF : public QFrame
{
    Q_OBJECT
public:
    explicit TFramePDF(QWidget* parent = nullptr);
    ~TFramePDF() override;

    TPdfControl* FoxitPDFSDK1 = nullptr;
    QString strCachedLocalFileName;

    // -1 when the document cannot be shown; 0 while the control reads it on a
    // worker: OpenPDFFinished then gives 1 (shown) or -1.
    int OpenPDF(const QString& aFileName, const QString& aRelativePath);
    // Whether an OpenPDF is still waiting for its document (none comes once
    // the control has given the read up for another open).
    bool OpenPDFPending() const { return m_pending.Active && FoxitPDFSDK1->IsLoading(); }
    int GetPageCount() const;
    void CloseFoxitPDF();
    void ClearCachedPDFs();
    void ShowMenuBar(bool isShow);
    void ShowErrorMessage(long HResultInp) {}

    // History stacks; a push equal to the top entry is dropped (and freed).
    void PushSavedBackPDF(TOpenedPDF* AOpendPDF);
    // The caller owns the entry; the stack must not be empty.
    TOpenedPDF* PopSaveBackPDF();
    int SavedBackPDFCount() const { return int(SavedBackPDFs.size()); }
    void PushSavedForwardPDF(TOpenedPDF* AOpendPDF);
    TOpenedPDF* PopSaveForwardPDF();
    int SavedForwardPDFCount() const { return int(SavedForwardPDFs.size()); }

    void ShowBlueBoxByPage(int pageIndex);

    // The control's events.
    void FoxitPDFSDK1PageChange();
    void FoxitPDFSDK1ShowSavePrompt(bool* show, int* result);
    void FoxitPDFSDK1ErrorOccured(int errorCode, const QString& message);
    void FoxitPDFSDK1DoGoToEAction(const QString& filePath, const QString& destination);
    void FoxitPDFSDK1DoGoToRAction(const QString& targetPath, const QString& destination);

    // Hands a file the control cannot show to the desktop; tests replace it.
    static std::function<bool(const QString& file)>& ShellOpenHook();

signals:
    // The document of an OpenPDF that returned 0 is read: 1 shown, -1 not.
    void OpenPDFFinished(int result);

private:
    // The rest of OpenPDF once the control has read the document.
    int FinishOpenPDF(bool opened);

    struct TPendingOpen
    {
        bool Active = false;
        QString FileName, RelativePath, LocalPath;
        int JumpToPage = -1;
    } m_pending;

    std::vector<std::unique_ptr<TOpenedPDF>> SavedBackPDFs;
    std::vector<std::unique_ptr<TOpenedPDF>> SavedForwardPDFs;
};
