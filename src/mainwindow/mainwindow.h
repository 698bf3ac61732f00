#pragma once

// The main window `TFrmMain` (one instance, `FrmMain`): panes around the
// content tabs, the menus and tool bars, the loading and status services the
// other subsystems call, the user configuration and the start-up and
// shutdown handlers.

#include "core/lang/mainwindowservices.h"
#include "core/model/configitem.h"
#include "core/model/defineunit.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QSplitter;
class QTabWidget;
class QTextBrowser;
class QToolBar;
class QToolBox;
class QToolButton;
class QTreeWidget;
class TDMDB;
class TDmParse;
class TFlyPanel;
class TFrmFlowNotesTasks;
class TFrmLoading;
class TFrmPDFLinks;
class TFrmReferrencedSF;
class TFrmReviewStatusReport;
class TFrmSubmissionHistory;
class THandshakeMsg;
class TKOLTPageControl;
class TOvrixGlobal;
class TEAEUXmlFile;
class TVirtualStringTreeView;

class TFrmMain : public QMainWindow, public IMainWindowServices
{
    Q_OBJECT
public:
    // Runs FormCreate. args: the command line without the program name.
    explicit TFrmMain(const QStringList& args, QWidget* parent = nullptr);
    // Runs FormDestroy.
    ~TFrmMain() override;

    // ---- life cycle ----
    void FormCreate();
    // Runs once, on the first show.
    void FormShow();
    // Never refuses.
    bool FormCloseQuery();
    void FormDestroy();

    // ---- IMainWindowServices ----
    bool IsHandShakeProtocol() const override;
    void ShowLoading(bool ShowProgressBar) override;
    void SetLoadingProgressMax(int Max) override;
    void SetLoadingProgress(int Position) override;
    void SetLoadingClose(QObject* Sender = nullptr) override;
    void WriteConfigItemToXml() override;
    void SetStatusText(const QString& text) override { ShowStatusText(text); }
    QString StatusText() const override;
    TConfigItem* ConfigItem() override { return m_configItem.get(); }
    TGlobalFilter* GlobalFilter() override { return m_globalFilter.get(); }
    QStringList& BrokenSubmissionsInfoList() override { return m_brokenSubmissionsInfoList; }
    QStringList& STFFileNameList() override { return m_stfFileNameList; }
    bool ExportingContent() const override { return m_exportingContent; }
    void SetExportingContent(bool value) override { m_exportingContent = value; }
    QString AppDisplayInfo() const override { return m_appDisplayInfo; }
    void SetAppDisplayInfo(const QString& value) override { m_appDisplayInfo = value; }
    bool Is33() const override { return m_is33; }
    void SetIs33(bool value) override { m_is33 = value; }
    TTOCViewType TOCViewType() const override { return m_tocViewType; }
    void SetTOCViewType(TTOCViewType value) override { m_tocViewType = value; }

    // ---- configuration ----
    void LoadConfigItemFromXml(TConfigItem* config);
    void WriteConfigItemToXml(TConfigItem* config);
    QString GetCacheConfigFileName() const;
    TOperationFilter* OperationFilter() { return m_operationFilter.get(); }
    THandshakeMsg* HandshakeMsg() { return m_handshakeMsg.get(); }
    TOvrixGlobal* OvrixGlobal() { return m_ovrixGlobal.get(); }

    // ---- shell services ----
    void ShowStatusText(const QString& Text);
    void LoadHomePages();
    void HideTopLine();
    void SetDocNavigationEnabled(bool Value);
    void SetOpenCommandsVisible(bool Value);
    void SetContentNavigationHints();
    void SetPCLeftWidth();
    void SetApplistPaneVisible(bool Value);
    void HideBrowserInApplist();
    void SetPageNoteTaskButtonsVisible(bool Value);
    void SetOVRIXMenuOptionsVisible(bool Visible);
    void UpdateMenusForBackboneType();
    void BuildReopenMenu();
    void ResetNeeSTocFlags();

    // ---- pane handlers ----
    void btnHidePanelClick();
    void FlyPanelTOCClick();
    void sbtnRecoverPCLeftClick();
    void pnlAllLeftResize();
    void sbHideApplistClick();
    void sbCloseApplistClick();
    void sbShowApplistPaneClick();
    void sbCloseSearchPaneClick();
    void SearchResult1Click();

    // ---- commands built here ----
    void ExitX1Click();
    void AboutA1Click();
    void mniClearTocCacheClick();
    void ReopenItemClick(const QString& path);

    // Heights and widths the pane rules keep (pixels at 96 dpi).
    int ApplistSRHeight() const { return m_applistSRHeight; }
    void SetApplistSRHeight(int height);
    int ApplistHeight() const;
    int AllLeftWidth() const { return m_allLeftWidth; }
    void SetAllLeftWidth(int width);
    // What the main browser shows (file path or address).
    QString HomePageShown() const { return m_homePageShown; }

    // ---- opening (the open routines come later; these are their entry points) ----
    // Called with the folder (and dossier file) to open; unset: the request is logged.
    std::function<void(const QString& folder, const QString& dossierFile)> OpenAppHook;
    void OpenApp(const QString& folder, const QString& dossierFile = QString());
    // The folder Timer2 opens (an existing folder given on the command line).
    QString PendingOpenFolder;
    void Timer2Timer();

    // ---- run-long state ----
    QStringList CommandLineArgs;
    TLifecycleModel LifecycleModel = lmCascade;
    TTOCViewType AVViewType = vtCurrentView;
    bool LoadSTFView = false;
    int nSortDescOrAsc = 0;
    int nOriginalIndex = 0;
    bool threadRSEnd = false;
    bool threadFVRSEnd = false;
    bool IsReopen = false;
    QString ReopenPath;
    bool VSTeCTDExpanding = false;
    bool isRemovingNonChildNodes = false;
    bool isDblClickOnSTFComposite = false;
    bool isManualCallStudyList = false;
    bool isBuildingSM = false;
    bool needToRefreshSTF = false;
    bool NavigateFromButton = false;
    bool isBuildingTOC = false;
    bool BuildingStudyView = false;
    bool isVerifing = false;
    bool isSearching = false;
    bool isUserHasPrivilege = false;
    int currentGroupIndex = 0;
    qint64 timeBegin = 0;
    bool hasTOCPDF = false, hasM1PDF = false, hasM2PDF = false, hasM3PDF = false, hasM4PDF = false,
         hasM5PDF = false;
    bool StopVerify = false;
    bool StopSearch = false;

    QList<TObject*> FolderStructList;
    QList<PItemNodeInfo> OpenedItemNodeInfoList;
    QList<QObject*> OpenedDocObjList;
    QList<PVirtualNode> GotoNodeList;
    QList<TLeafInfo*> VerifyLeafInfoList;
    QList<TObject*> aOnlySectionList;
    QList<TObject*> ValidationResultItems;
    QList<TLeafInfo*> GloLeafList;
    QList<PVirtualNode> GlobleFilterdList, GlobleFilterdListSV, GlobleFilterdListAV;
    QList<QObject*> threadList;
    QList<TSubmissionInfo*> OpenedSubmissionList;
    QList<TObject*> AllNotesList, CurrentNotesList;
    QList<TObject*> eCTDAppList;
    QList<PVirtualNode> aSequenceLvlFilteredNodesList;
    QList<TEAEUXmlFile*> xmlfileList;
    QStringList FilteredSectionsNameList, FilteredReviewNameList, HistoryList, SequenceInAVList;
    // Captions of the PDF viewer windows this process started.
    QStringList PDFViewerHandleList;

    // ---- run-long windows ----
    QPointer<TFrmReviewStatusReport> FrmReviewStatusReport;
    QPointer<TFrmPDFLinks> FrmPDFLinks;
    QPointer<TFrmReferrencedSF> FrmReferrencedSF;
    QPointer<TFrmSubmissionHistory> FrmSubmissionHistory;
    QPointer<TFrmFlowNotesTasks> FrmFlowNotesTasks;
    QPointer<TFrmLoading> frmLoading;

    // ---- controls (objectName = field name) ----
    QMenuBar* MainMenu1 = nullptr;
    QMenu *File1 = nullptr, *View1 = nullptr, *Report1 = nullptr, *SearchS1 = nullptr, *DocumentD1 = nullptr,
          *NeeS1 = nullptr, *Tools1 = nullptr, *Collaboration1 = nullptr, *Help1 = nullptr;
    QAction *actOpen = nullptr, *actOpenEAEU = nullptr;
    QAction *OpenO1 = nullptr, *mniOpenEAEU1 = nullptr, *mniDiscoverSubmissions1 = nullptr,
            *AddInprogressSequence1 = nullptr, *MyBriefcase1 = nullptr, *ExitX1 = nullptr;
    QAction *TOC1 = nullptr, *FolderView1 = nullptr, *SequenceView = nullptr, *SearchResult1 = nullptr,
            *CurrentView1 = nullptr, *CumulativeView1 = nullptr, *ApplicationList1 = nullptr,
            *ViewingHistory1 = nullptr, *Favorites1 = nullptr, *OfflineWorkspace1 = nullptr, *Filters1 = nullptr,
            *Options1 = nullptr, *SubmissionMatrix2 = nullptr;
    QAction *DisplayStudyList1 = nullptr, *mmPromotionalMaterial = nullptr, *DisplayRegulatoryActivityList1 = nullptr,
            *Chronology1 = nullptr, *ListofSectionAttributes1 = nullptr, *LeafListreferrencedsamefile1 = nullptr,
            *ValidationReport1 = nullptr;
    QAction *miSearch = nullptr, *StudySearch1 = nullptr;
    QAction *OC1 = nullptr, *M11 = nullptr, *M21 = nullptr, *M31 = nullptr, *M41 = nullptr, *M51 = nullptr;
    QAction *PrintJob1 = nullptr, *mniClearTocCache = nullptr;
    QAction *OnlineHelp1 = nullptr, *Updates1 = nullptr, *AboutA1 = nullptr;
    QMenu* pmPageContent = nullptr;
    QMenu* pmTOCPopup = nullptr;
    QAction* GroupByRelatedSequence2 = nullptr;

    QFrame* Panel2 = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QToolButton *btnOpen = nullptr, *btnOpenEAEU = nullptr, *btnOpenNode = nullptr, *btnCloseNode = nullptr,
                *btnPrintJobs = nullptr, *BtnOW = nullptr, *btnSearch = nullptr;
    QFrame* PnlTopBar = nullptr;
    QLabel *LblTop01 = nullptr, *LblTop02 = nullptr, *LblTop03 = nullptr, *LblTop04 = nullptr, *imgStatus = nullptr;
    QComboBox* CbCountryList = nullptr;
    QToolBar* rzmbTools = nullptr;
    QToolButton* tbnTools = nullptr;

    QFrame* pnlAllLeft = nullptr;
    QFrame* pcTopNavigation = nullptr;
    QLabel* lblNavigationPane = nullptr;
    QToolButton* btnHidePanel = nullptr;
    QTabWidget* pcLeft = nullptr;
    QWidget *tsTOC = nullptr, *tsSequenceView = nullptr, *tsActivityView = nullptr, *tsNeesCV = nullptr,
            *tsFolderView = nullptr, *tsStudyView = nullptr;
    QToolBar *ToolBar8 = nullptr, *tlbTOCAnnotation = nullptr, *ToolBar4 = nullptr, *tlbSVAnnotation = nullptr,
             *ToolBar2 = nullptr;
    QToolButton *tbnCumulativeView = nullptr, *tbM1 = nullptr, *tbM2 = nullptr, *tbM3 = nullptr, *tbM4 = nullptr,
                *tbM5 = nullptr, *tbMReverse = nullptr, *BtnFiltersSetting = nullptr, *tbnAVCV = nullptr;
    QLabel *STLOM = nullptr, *STViewMode = nullptr, *lbGoto = nullptr, *STViewModesv = nullptr,
           *RzPnlRAVSubMat = nullptr;
    QComboBox* cbSequencesList = nullptr;
    QToolBox* RzGroupBarAV = nullptr;
    QPlainTextEdit* MMDefaultAV = nullptr;
    QTabWidget* pcStudyView = nullptr;
    QWidget *tsCategoryView = nullptr, *tsOutlineView = nullptr;
    TVirtualStringTreeView *VSTeCTDTOC = nullptr, *VSTeCTDSV = nullptr, *vstNeESCumulativeView = nullptr,
                           *VSTFolder = nullptr, *VSTSTF = nullptr, *VSTSTFCategoryView = nullptr;
    QFrame* pnlThinLeft = nullptr;
    TFlyPanel* FlyPanelTOC = nullptr;
    QLabel* rzlbTOC = nullptr;
    QToolButton* sbtnRecoverPCLeft = nullptr;
    QWidget* Splitter1 = nullptr;

    QFrame* pnlBK = nullptr;
    QFrame* pccpcp = nullptr;
    TKOLTPageControl* pcContent = nullptr;
    QFrame* PnlAbout = nullptr;
    QTextBrowser* WebBrowserMain = nullptr;

    QFrame* pnlApplistSR = nullptr;
    QFrame* pnlApplist = nullptr;
    QTabWidget* pcApplist = nullptr;
    QWidget *tsApplist = nullptr, *tsViewinghistory = nullptr, *tsFavorites = nullptr;
    QTreeWidget *lvAppList = nullptr, *lvViewinghistory = nullptr, *lvFavorites = nullptr;
    QFrame* pnlApplistHint = nullptr;
    QTextBrowser* WebBrowserApplist = nullptr;
    QFrame* pnlToolApplist = nullptr;
    QToolButton *sbHideApplist = nullptr, *sbCloseApplist = nullptr;
    QFrame* FlyPanelThinApplist = nullptr;
    TFlyPanel* FlyPanelShowApplistPane = nullptr;
    QToolButton* sbShowApplistPane = nullptr;
    QFrame* Splitter2 = nullptr;
    QFrame* pnlSR = nullptr;
    QTabWidget* pcBottom = nullptr;
    QWidget *tsSearchResults = nullptr, *tsMyBriefcase = nullptr;
    QTreeWidget *lvSearchResult = nullptr, *lvSearchResultSTF = nullptr, *lvSearchResultAnno = nullptr,
                *lvOfflineList = nullptr;
    QFrame* pnlHiddenLists = nullptr;
    QListWidget *dlbHidden = nullptr, *flbHidden = nullptr;
    QFrame* pnlSearchingPane = nullptr;
    QToolButton *sbtnCloseSR = nullptr, *sbtnClearAllResults = nullptr, *btnStopSearchEx = nullptr,
                *sbtnExportSR = nullptr, *sbCloseSearchPane = nullptr;
    QLabel* lbSearching = nullptr;
    QFrame* pnlThinBottom = nullptr;
    TFlyPanel* fpShowSearchPane = nullptr;
    QToolButton* sbtnShowSearchPane = nullptr;

    QFrame* pnDockNotesTasks = nullptr;
    QToolBar *tbarFlowingTool = nullptr, *tbarDocPreNext = nullptr;
    QToolButton *tbtnQCPass = nullptr, *tbtnNeedAttention = nullptr, *tbtnNotes = nullptr, *tbtnAddNote = nullptr,
                *tbtnAddNotePLV = nullptr, *tbtnTasks = nullptr, *tbtnAddTask = nullptr, *tbtnAddTaskPLV = nullptr,
                *tbtnDocPre = nullptr, *tbtnDocNext = nullptr;

    QStatusBar* StatusBar1 = nullptr;
    QLabel *RzGlyphStatus1 = nullptr, *RzStatusPane2 = nullptr, *RzStatusPane1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;

    QTimer *Timer2 = nullptr, *Timer3 = nullptr, *Timer4 = nullptr, *TimerBuildStudyList = nullptr,
           *TimerOpenApp = nullptr, *TimerKeepAlive = nullptr, *TimerRefreshNotes = nullptr, *TimerOVRIX = nullptr,
           *tmrClearLog = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateMenus();
    void CreateControls();
    QWidget* CreateNavigationPane();
    QWidget* CreateCentre();
    QWidget* CreateBottomPane();
    QWidget* CreateNotesDock();
    void CreateTimers();
    void ReadCommandLine();
    void ApplyStripLayout();

    std::unique_ptr<TConfigItem> m_configItem;
    std::unique_ptr<TGlobalFilter> m_globalFilter;
    std::unique_ptr<TOperationFilter> m_operationFilter;
    std::unique_ptr<THandshakeMsg> m_handshakeMsg;
    std::unique_ptr<TOvrixGlobal> m_ovrixGlobal;
    std::unique_ptr<TDmParse> m_dmParse;
    std::unique_ptr<TDMDB> m_dmdb;
    QStringList m_brokenSubmissionsInfoList;
    QStringList m_stfFileNameList;
    QString m_appDisplayInfo;
    QString m_homePageShown;
    bool m_exportingContent = false;
    bool m_is33 = false;
    TTOCViewType m_tocViewType = vtCurrentView;
    bool m_shown = false;
    bool m_destroyed = false;
    int m_applistSRHeight = 285;
    int m_allLeftWidth = 386;
    QSplitter* m_leftSplitter = nullptr;
    QSplitter* m_centreSplitter = nullptr;
    QList<QAction*> m_reopenItems;
};

// Online mode: the handshake message names a table-of-contents function of protocol ptWWW.
bool IsOnlineHandshake(const THandshakeMsg* msg);

// The program's one main window; null before it is created.
extern TFrmMain* FrmMain;
