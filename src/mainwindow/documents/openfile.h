#pragma once

// The document openers: each makes one tab sheet on the content page control,
// the frame that renders its kind of document inside it, and asks the frame
// to show the file. The page control owns the sheet, the sheet owns the
// frame; the opener (owned by the main window's list of open documents)
// refers to both.

#include <QObject>
#include <QString>

class TFramePDF;
class TFrameImage;
class TFrameText;
class TFrameWebBrowser;
class TKOLTPageControl;
class TOleContainerFrame;
class TSettings;
class TTabSheet;

// The opener a document's extension (with its dot) chooses, first match
// wins: ".pdf" in any letter case; the Office or SAS transport lists; the
// picture list; the text list; anything else the browser.
enum class TOpenerKind { PDF, Ole, Image, Text, Browser };
TOpenerKind ChooseOpenerKind(const QString& extension, const TSettings* settings);

class TOpenFile : public QObject
{
    Q_OBJECT
public:
    // Adds a new tab sheet (image -1) as the last page of Owner.
    explicit TOpenFile(TKOLTPageControl* Owner);
    ~TOpenFile() override;

    TTabSheet* TabSheet = nullptr;
    QString TabTitle;
    int TabImageIndex = -1;
    int TabTag = 0;

    // Copies the tab settings onto the sheet; true.
    virtual bool OpenFile(const QString& aFileName, const QString& aRelativePath);
    // With toClear: empties the frame and deletes the copy it downloaded.
    virtual void ClearCachedFiles(bool toClear) {}
};

class TOpenPDFFile : public TOpenFile
{
    Q_OBJECT
public:
    explicit TOpenPDFFile(TKOLTPageControl* Owner);
    TFramePDF* AFramePDF = nullptr;
    bool OpenFile(const QString& aFileName, const QString& aRelativePath) override;
    // The frame's result: -1 not shown, 0 while the document is read (TFramePDF::OpenPDFFinished follows).
    int OpenFileR(const QString& aFileName, const QString& aRelativePath);
    void ClearCachedFiles(bool toClear) override;
};

class TOpenDocXPT : public TOpenFile
{
    Q_OBJECT
public:
    explicit TOpenDocXPT(TKOLTPageControl* Owner);
    TOleContainerFrame* AOleFrame = nullptr;
    bool OpenFile(const QString& aFileName, const QString& aRelativePath) override;
    void ClearCachedFiles(bool toClear) override;
};

class TOpenImage : public TOpenFile
{
    Q_OBJECT
public:
    explicit TOpenImage(TKOLTPageControl* Owner);
    TFrameImage* AFrameImage = nullptr;
    bool OpenFile(const QString& aFileName, const QString& aRelativePath) override;
    void ClearCachedFiles(bool toClear) override;
};

class TOpenIEBrowser : public TOpenFile
{
    Q_OBJECT
public:
    explicit TOpenIEBrowser(TKOLTPageControl* Owner);
    TFrameWebBrowser* AFrameIEBrowser = nullptr;
    // The folder an archive was extracted into for this tab; removed with it.
    QString PackageFolder;
    bool OpenFile(const QString& aFileName, const QString& aRelativePath) override;
    void ClearCachedFiles(bool toClear) override;
};

class TOpenText : public TOpenFile
{
    Q_OBJECT
public:
    explicit TOpenText(TKOLTPageControl* Owner);
    TFrameText* AFrameText = nullptr;
    bool OpenFile(const QString& aFileName, const QString& aRelativePath) override;
    void ClearCachedFiles(bool toClear) override;
};
