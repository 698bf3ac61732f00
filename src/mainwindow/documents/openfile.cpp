/*
 * Turns a document into a tab: ChooseOpenerKind picks a kind from the extension, and the opener of
 * that kind builds a tab sheet plus the frame that draws the document. An opening runs in two
 * steps: the base OpenFile copies caption, image and tag to the sheet, then the derived class
 * shows its frame and passes it the file name and relative path. The caller therefore sets
 * TabTitle, TabImageIndex and TabTag before OpenFile. Clearing goes straight to the frame.
 */
#include "mainwindow/documents/openfile.h"

#include "core/base/log.h"
#include "mainwindow/documents/contentpagecontrol.h"
#include "mainwindow/documents/framedocs.h"
#include "mainwindow/documents/framepdf.h"
#include "core/settings/settings.h"
#include "platform/olecontainer/olecontainer.h"

#include <QVBoxLayout>

#include <exception>

namespace {

// The frame fills the whole sheet.
template <class F>
F* CreateFrame(TTabSheet* sheet)
{
    // A widget holds one layout, so an existing one is reused. The cast needs that layout to be a
    // QVBoxLayout.
    auto* lay = sheet->layout() ? static_cast<QVBoxLayout*>(sheet->layout()) : new QVBoxLayout(sheet);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* frame = new F(sheet);
    lay->addWidget(frame);
    return frame;
}

} // namespace

TOpenerKind ChooseOpenerKind(const QString& extension, const TSettings* settings)
{
    if (extension.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        return TOpenerKind::PDF;
    // Without settings there are no lists to search. PDF is tested earlier, so ".pdf" still gets
    // its own opener while ".docx" goes to the browser.
    if (!settings)
        return TOpenerKind::Browser;
    // The order is the priority: an extension in both the Office list and the text list opens as
    // Ole.
    if (settings->MSOfficeExtList.Contains(extension) || settings->SASExtlist.Contains(extension))
        return TOpenerKind::Ole;
    if (settings->ImagesExtList.Contains(extension))
        return TOpenerKind::Image;
    if (settings->TextExtList.Contains(extension))
        return TOpenerKind::Text;
    return TOpenerKind::Browser;
}

TOpenFile::TOpenFile(TKOLTPageControl* Owner)
{
    TabSheet = new TTabSheet(Owner);
    TabSheet->SetImageIndex(-1);
    Owner->AttachPage(TabSheet);
}

TOpenFile::~TOpenFile() = default;

bool TOpenFile::OpenFile(const QString&, const QString&)
{
    TabSheet->SetCaption(TabTitle);
    TabSheet->SetImageIndex(TabImageIndex);
    TabSheet->SetTag(TabTag);
    return true;
}

// ---------------------------------------------------------------- PDF

TOpenPDFFile::TOpenPDFFile(TKOLTPageControl* Owner) : TOpenFile(Owner)
{
    // A failed frame is caught here, so the opener stays usable with a null AFramePDF, which
    // OpenFileR reports as -1.
    try {
        AFramePDF = CreateFrame<TFramePDF>(TabSheet);
    } catch (const std::exception& e) {
        LogDebug(QStringLiteral("Create TFramePDF exception: ") + QString::fromUtf8(e.what()));
        AFramePDF = nullptr;
    }
}

bool TOpenPDFFile::OpenFile(const QString& aFileName, const QString& aRelativePath)
{
    // Zero means the document is still being read, so it counts as success.
    return OpenFileR(aFileName, aRelativePath) >= 0;
}

int TOpenPDFFile::OpenFileR(const QString& aFileName, const QString& aRelativePath)
{
    // Done before the null check, so the tab has its caption even when no frame exists.
    TOpenFile::OpenFile(aFileName, aRelativePath);
    if (!AFramePDF)
        return -1;
    AFramePDF->show();
    return AFramePDF->OpenPDF(aFileName, aRelativePath);
}

void TOpenPDFFile::ClearCachedFiles(bool toClear)
{
    if (toClear && AFramePDF)
        AFramePDF->ClearCachedPDFs();
}

// ---------------------------------------------------------------- Office and SAS

TOpenDocXPT::TOpenDocXPT(TKOLTPageControl* Owner) : TOpenFile(Owner)
{
    AOleFrame = CreateFrame<TOleContainerFrame>(TabSheet);
}

bool TOpenDocXPT::OpenFile(const QString& aFileName, const QString& aRelativePath)
{
    TOpenFile::OpenFile(aFileName, aRelativePath);
    AOleFrame->show();
    // What the frame returns becomes the container's iconic state, and that state, read back, is
    // the result.
    AOleFrame->OleContainer1->SetIconic(AOleFrame->OpenFile(aFileName, aRelativePath));
    return AOleFrame->OleContainer1->Iconic();
}

void TOpenDocXPT::ClearCachedFiles(bool toClear)
{
    if (toClear)
        AOleFrame->ClearCachedFiles();
}

// ---------------------------------------------------------------- pictures

TOpenImage::TOpenImage(TKOLTPageControl* Owner) : TOpenFile(Owner)
{
    AFrameImage = CreateFrame<TFrameImage>(TabSheet);
}

bool TOpenImage::OpenFile(const QString& aFileName, const QString& aRelativePath)
{
    TOpenFile::OpenFile(aFileName, aRelativePath);
    AFrameImage->show();
    return AFrameImage->OpenImageFile(aFileName, aRelativePath);
}

void TOpenImage::ClearCachedFiles(bool toClear)
{
    if (toClear)
        AFrameImage->ClearCachedImageFiles();
}

// ---------------------------------------------------------------- browser

TOpenIEBrowser::TOpenIEBrowser(TKOLTPageControl* Owner) : TOpenFile(Owner)
{
    AFrameIEBrowser = CreateFrame<TFrameWebBrowser>(TabSheet);
}

bool TOpenIEBrowser::OpenFile(const QString& aFileName, const QString& aRelativePath)
{
    TOpenFile::OpenFile(aFileName, aRelativePath);
    AFrameIEBrowser->show();
    return AFrameIEBrowser->OpenFile(aFileName, aRelativePath);
}

void TOpenIEBrowser::ClearCachedFiles(bool toClear)
{
    if (toClear)
        AFrameIEBrowser->ClearCachedFiles();
}

// ---------------------------------------------------------------- text

TOpenText::TOpenText(TKOLTPageControl* Owner) : TOpenFile(Owner)
{
    AFrameText = CreateFrame<TFrameText>(TabSheet);
}

bool TOpenText::OpenFile(const QString& aFileName, const QString& aRelativePath)
{
    TOpenFile::OpenFile(aFileName, aRelativePath);
    AFrameText->show();
    return AFrameText->OpenFile(aFileName, aRelativePath);
}

void TOpenText::ClearCachedFiles(bool toClear)
{
    if (toClear)
        AFrameText->ClearCachedFiles();
}
