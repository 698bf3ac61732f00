#pragma once

// TPdfControl: the PDF control of the document tabs. A scrolling, zooming
// page view rendered on demand (only the pages in sight are rendered, so a
// document of any length opens at once), single and continuous layouts,
// optionally facing, the navigation panels (bookmarks, pages, layers,
// attachments), page text, link annotations with their kinds, its own
// navigation history, and the events the frames bind.

#include <QFrame>
#include <QList>
#include <QPoint>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QTabWidget;
class QToolBar;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class TPdfDocumentHolder;
class TPdfPageView;
struct TPdfLoad;
class TPdfThumbnailModel;

// The 0-based page a named destination of a PDF file leads to; -1 when the
// file cannot be read or has no such destination.
int NamedDestinationPageOf(const QString& pdfFile, const QString& name);

// One link annotation of a page.
struct TPdfLinkInfo
{
    enum TKind { lkGoTo, lkGoToR, lkUri, lkLaunch, lkOther };
    TKind Kind = lkOther;
    int PageIndex = -1;     // page that carries the link (0-based)
    int Index = -1;         // position among the page's links
    QRectF Area;            // on the page, 0..1, top-left origin
    int DestPageIndex = -1; // target page (0-based); -1 unknown
    QString DestName;       // named destination, when the link uses one
    QString FileName;       // GoToR: the other document; launch: the file
    QString Parameters;     // launch: its parameters
    QString Uri;            // URI links

    // "goto", "gotor", "uri", "launch" or "other".
    QString KindText() const;
    // The link's data as the hyperlink event gives it: a GoToR link's file
    // and ":" + its 1-based page; a launch link's file; a URI link's address;
    // a go-to link's ":" + its 1-based page.
    QString LinkData() const;
};

// One annotation of a page (any subtype).
struct TPdfAnnot
{
    QString Subtype; // "Link", "Text", "Highlight" ...
    QRectF Area;     // as TPdfLinkInfo::Area
    int LinkIndex = -1; // for a link: its position in GetPageLinks
};

class TPdfControl : public QFrame
{
    Q_OBJECT
public:
    explicit TPdfControl(QWidget* parent = nullptr);
    ~TPdfControl() override;

    // ---- document ----
    // Opens a file; false (and ErrorOccured) when it is missing, empty, not a
    // PDF document Poppler can read, locked, or without pages.
    bool OpenFile(const QString& path, const QString& password = QString());
    // Opens a file as OpenFile does, with the reading on a worker thread: the
    // window keeps answering. OpenFinished, then done, follow on this thread
    // (never from inside the call), after ErrorOccured when the file does not
    // open. CloseFile, another open or the end of the control gives up the
    // load; neither follows then, and the worker stops reading soon after.
    void OpenFileAsync(const QString& path, const QString& password = QString(),
                       std::function<void(bool opened)> done = {});
    // Whether an OpenFileAsync is still reading.
    bool IsLoading() const { return m_load != nullptr; }
    // Loads still reading on workers (those given up included), in the whole program.
    static int RunningLoads();
    // Gives up every load and waits at most msecs for the workers to stop;
    // false when some still read. Done at the end of the application.
    static bool StopRunningLoads(int msecs);
    // Why the last OpenFile failed ("the file is empty", Poppler's messages ...); empty after a success.
    QString LastError() const { return m_lastError; }
    void CloseFile();
    bool IsOpen() const;
    // The full path of the open file; empty when none.
    QString FilePath() const { return m_filePath; }
    int PageCount() const;
    // Zero-based current page; -1 without a document.
    int CurPage() const;
    void GoToPage(int pageIndex);
    // Size of a page in points.
    QSizeF PageSize(int pageIndex) const;
    // The text of a page in reading order; empty for a page outside the document.
    QString GetPageText(int pageIndex) const;

    // ---- view ----
    // mode 0 one page (or spread) at a time, 1 continuous; facingCount 1 one
    // page per row, 2 or more two pages per row.
    void SetLayoutShowMode(int showMode, int facingCount);
    int LayoutShowMode() const;
    int LayoutFacingCount() const;
    // 0 actual size, 1 fit page, 2 fit width, otherwise a percentage (5..6400).
    int ZoomLevel() const { return m_zoomLevel; }
    void SetZoomLevel(int zoom);
    // The scale in use: device pixels per point.
    double EffectiveScale() const;
    // The zoom in use in percent (what the zoom label shows).
    int ZoomPercent() const;
    // Zooms in (steps > 0) or out by a quarter per step, keeping the page
    // point under anchor (viewport coordinates) where it is. The "-" and "+"
    // buttons anchor at the centre, Ctrl+wheel at the mouse.
    void ZoomBy(int steps, const QPoint& anchor);

    // ---- panels and bars ----
    // Names: "Bookmarks", "Pages", "Layer", "Attachments".
    void ShowNavigationPanels(bool show);
    void ShowNavPanelByString(const QString& panelName);
    bool NavigationPanelsVisible() const;
    // The name of the panel shown; empty when the panels are hidden.
    QString CurrentNavPanel() const;
    void ShowTitleBar(bool show);
    bool TitleBarVisible() const;
    // Shows or hides a tool-bar button by its index (4 first page ... 15 panels,
    // 16 the zoom label); indexes without a button are ignored.
    void ShowToolbarButton(int index, bool show);
    bool ToolbarButtonVisible(int index) const;

    // ---- links and annotations ----
    QList<TPdfLinkInfo> GetPageLinks(int pageIndex) const;
    QList<TPdfAnnot> GetPageAnnots(int pageIndex) const;
    // Marks (blue box) or unmarks one annotation of a page.
    void SetAnnotMarked(int pageIndex, int annotIndex, bool marked);
    bool AnnotMarked(int pageIndex, int annotIndex) const;
    // Follows a link as a click does: HyperLink first; unless cancelled, the
    // control goes to a page of this document, hands a GoToR link to
    // DoGoToRAction and a web address (http, https, mailto) to the desktop.
    // Launch links are never run by the control.
    void ClickLink(const TPdfLinkInfo& link);
    // Outline titles with their depth, in order (for the bookmarks panel).
    QStringList OutlineTitles() const;
    QStringList AttachmentNames() const;

    // ---- own navigation history (internal go-to steps) ----
    bool ExistBackwardStack() const { return !m_backward.isEmpty(); }
    void GoBackwardStack();
    bool ExistForwardStack() const { return !m_forward.isEmpty(); }
    void GoForwardStack();

    // Pages rendered since the document was opened (for checks of on-demand rendering).
    int RenderedPageCount() const;
    TPdfPageView* PageView() const { return m_view; }

    // How web addresses reach the desktop browser (default QDesktopServices); tests replace it.
    static void SetOpenUrlHook(std::function<bool(const QString& url)> hook);

signals:
    // A link was clicked: linkType "goto", "gotor", "uri", "launch"; set
    // *cancel to keep the control from following it.
    void HyperLink(TPdfControl* sender, const QString& linkType, const QString& linkData,
                   const TPdfLinkInfo& link, bool* cancel);
    // A go-to to another file the control does not follow itself (path, destination text).
    void DoGoToRAction(const QString& targetPath, const QString& destination);
    // A go-to into an embedded file (never raised: Poppler does not expose these actions).
    void DoGoToEAction(const QString& filePath, const QString& destination);
    void PageChange();
    void ErrorOccured(int errorCode, const QString& message);
    // An OpenFileAsync ended: whether the document is shown.
    void OpenFinished(bool opened);
    // The control asks before saving; it never saves, so this is never raised.
    void ShowSavePrompt(bool* show, int* result);

private:
    // Shows a document read by ReadPdfDocument, or says why there is none.
    bool ShowDocument(const QString& path, std::shared_ptr<TPdfDocumentHolder> doc, int errorCode,
                      const QString& reason);
    void FinishLoad(const std::shared_ptr<TPdfLoad>& load);
    void AbandonLoad();
    void CreatePanels();
    void CreateToolBar();
    void FillOutline();
    void FillAttachments();
    void FillLayers();
    void UpdatePageBox();
    void UpdateZoomLabel();
    void OnOutlineActivated(QTreeWidgetItem* item);
    void PushHistory(int page, QList<int>& stack);

    std::shared_ptr<TPdfDocumentHolder> m_doc;
    std::shared_ptr<TPdfLoad> m_load;
    std::function<void(bool)> m_loadDone;
    QString m_filePath;
    QString m_lastError;
    int m_zoomLevel = 0;
    QList<int> m_backward, m_forward;
    bool m_outlineFilled = false, m_attachmentsFilled = false, m_layersFilled = false;

    QLabel* m_titleBar = nullptr;
    QToolBar* m_toolBar = nullptr;
    QLineEdit* m_pageBox = nullptr;
    QLabel* m_pageCountLabel = nullptr;
    QLabel* m_zoomLabel = nullptr;
    QList<QAction*> m_buttons; // by tool-bar index; null where there is no button
    QTabWidget* m_panels = nullptr;
    QTreeWidget* m_outline = nullptr;
    QListView* m_thumbnails = nullptr;
    TPdfThumbnailModel* m_thumbModel = nullptr;
    QTreeView* m_layers = nullptr;
    QListWidget* m_attachments = nullptr;
    TPdfPageView* m_view = nullptr;
};
