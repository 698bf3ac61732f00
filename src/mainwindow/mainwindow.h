#pragma once

// The main window `TFrmMain` (one instance, `FrmMain`): panes around the
// content tabs, the menus and tool bars, the loading and status services the
// other subsystems call, the user configuration and the start-up and
// shutdown handlers.

#include "core/base/stepclock.h"
#include "core/folders/folders.h"
#include "core/lang/mainwindowservices.h"
#include "core/model/configitem.h"
#include "core/base/seams.h"
#include "core/model/defineunit.h"
#include "properties/propertieshost.h"
#include "properties/verifychecksums.h"

#include <QColor>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QNetworkAccessManager;
class QNetworkReply;
class QPlainTextEdit;
class QProgressBar;
class QSplitter;
class QTabWidget;
class QTextBrowser;
class QToolBar;
class QToolBox;
class QToolButton;
class QTreeWidget;
class TBackboneInfo;
class TDMDB;
class TDmParse;
class TFlyPanel;
class TFrmFlowNotesTasks;
class TFrmLoading;
class TStallMonitor;
class TFrmPDFLinks;
class TFrmReferrencedSF;
class TFrmReviewStatusReport;
class TFrmSubmissionHistory;
class TFrmSubmissionMatrix;
class THandshakeMsg;
struct THttpResult;
class TKOLTPageControl;
class TBrowserView;
class TOpenFile;
class TFrameStudy;
class TSTFLeafInfo;
class TSTFDocContent;
class TPdfControl;
class TOvrixGlobal;
class TMainReviewHost;
class TReviewStatusItemList;
class TAnnotatedObject;
class INotesTasksHost;
class QDialog;
class TNote;
template <class T> class TObjectList;
struct TEAEUXmlFile;
class TVirtualStringTreeView;
class TAnnotatedObject;
class TVirtualStringTree;
class TTocTreeHandlers;
class TTocTreeExportServices;
class TCacheConfig;
class TFilterEngine;
struct TFilterInputs;
struct TReviewToggles;
class TFrmFiltersSetting;
class TFrmConfig;
struct TVTCanvas;
class QEvent;
class TDownloadSTF;
class TTopLineInfo;
class TFrmOpenSubmErrorInfo;
class TDiscoverSubmissionsThd;
class TOfflineNodeInfo;
class TProviderApp;
class TThreadReferencedTheSameFile;
class TThreadFVReferencedSameFile;
class TSearchThread;
class TfrmSearch;
class TFrmVerifyResult;
class TVerifyRunner;
class TFrmPrintList;
class QTreeWidgetItem;
class TFrmReguActivityList;
class TFolderTreeHandlers;
class TStudyViewHandlers;
class TFrmStudyList;
class TFrmPromotionalMaterailRpt;

// The properties host as the main window provides it. The window keeps its
// checksum list in a field named like the host's query, so the query is
// answered here through VerifyLeafList.
class TMainPropertiesHost : public IPropertiesHost
{
public:
    const QList<TLeafInfo*>* VerifyLeafInfoList() const final { return VerifyLeafList(); }

protected:
    virtual const QList<TLeafInfo*>* VerifyLeafList() const = 0;
};

class TRepeatedFailure;
class QThread;

class TFrmMain : public QMainWindow, public IMainWindowServices, public TMainPropertiesHost
{
    Q_OBJECT
public:
    // Runs FormCreate. args: the command line without the program name.
    explicit TFrmMain(const QStringList& args, QWidget* parent = nullptr);
    // Runs FormDestroy.
    ~TFrmMain() override;

    // ---- rows that point into the trees or the model (mainwindow_treerows.cpp) ----
    // What goes: the model (an open, a reopen, Add Sequence, the close; every
    // row into it is dropped), or the nodes of one tree while the model stays
    // (a view switch, a view built anew; null: of every tree).
    enum class TTreeRowsScope { Model, Nodes };
    // Sends TreeRowsExpiring; called before anything is cleared or freed.
    void ExpireTreeRows(TTreeRowsScope scope, TVirtualStringTree* tree = nullptr);
    // Sends TreeRowsExpiring(Nodes, tree) before each clear and the end of the tree.
    void WatchTreeRows(TVirtualStringTree* tree);
    // A window or list joins when it is made: forget(scope, tree) drops its rows.
    void JoinTreeRows(QObject* holder, std::function<void(TTreeRowsScope, TVirtualStringTree*)> forget);
signals:
    void TreeRowsExpiring(TFrmMain::TTreeRowsScope scope, TVirtualStringTree* tree);

public:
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
    bool LoadingWindowVisible() const;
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

    // ---- IPropertiesHost ----
    QPixmap TreeImage(int index) const override;
    int ContentPageWidth() const override;
    int ThinLeftPanelWidth() const override;
    int LeftPaneWidth() const override;
    int MainToolBarWidth() const override;
    void ShowRevisions(TVirtualStringTree* tree, const TLifecycleRows& rows) override;
    bool RevisionsShowing() const override;
    void BringRevisionsToFront() override;
    // Every notice of TreeRowsExpiring reaches forget.
    void JoinRowsExpiry(QObject* window, std::function<void()> forget) override;

    // ---- revisions window (mainwindow_revisions.cpp) ----
    // The revisions window's host and the list commands' bindings.
    void SetupListWindows();
    // Fill the revisions list for a leaf record or a study document; nothing without a list.
    void ShowLifecycleListToLV(const QList<TLeafInfo*>* ALeafList, PItemNodeInfo ItemNodeInfo);
    void ShowLifecycleListSTFToLV(const QList<TLeafInfo*>* ALeafList, TSTFDocContent* STFDocContent);
    // View > Tracking Table and the tree menu's item: EU and Swiss applications only.
    void SubmissionMatrix1Click();
    // Report > Chronology: the chronology report of the open application.
    void Chronology1Click();

    // ---- top line and properties ----
    // The information line above the content tabs; built with the top bar.
    std::unique_ptr<TTopLineInfo> TopLine;
    // Fills the top line for the record of a document (null: nothing).
    void SetTopLineInfo(PItemNodeInfo rec);
    void SetTopLineFileInfo(const QString& path, bool orphaned);
    // Properties of the focused node of the active tree (tree popup).
    void miPropertiesClick();
    // Export Baseline Sequence of the tree popup: the current view of the whole
    // application into a chosen folder as one sequence "0000".
    void mniExportCurrentViewClick();
    // Properties of the active content tab ("&Properties" of the tabs' popup).
    void MenuItem15Click();
    // Double-click and "Open" of the table-of-contents and sequence trees.
    // ---- application form and cover letter (mainwindow_forms.cpp) ----
    void OpenApplicationForm1Click();
    void OpenCoverLetter1Click();
    // The region's section tag of the application form or the cover letter; empty when none.
    static QString FormSectionTag(const QString& region, bool coverLetter);
    // Opens (or activates) every leaf below the node, each child's subtree before the child.
    void OpenLeavesUnderNode(TVirtualStringTree* tree, PVirtualNode node);
    void miOpenNewTabClick(bool fromMenu = false);
    // Activates the tab that shows the record or opens it in a new tab.
    void OpenOrActivateDocument(PItemNodeInfo rec);
    // Instead of the modal warning window (tests): called with the filled window.
    std::function<void(TFrmOpenSubmErrorInfo&)> WarningInfoShowHook;

    // ---- configuration ----
    void LoadConfigItemFromXml(TConfigItem* config);
    // Writes "config.xml"; a refused write is noted in the command's
    // write-failure scope (core/base/writefailures.h), never thrown.
    void WriteConfigItemToXml(TConfigItem* config);
    // One message for the files a command could not write (the notifier of
    // the write-failure scopes). Files inside a data folder found refusing
    // writes at start are only logged: the start said so already.
    void ReportWriteFailures(const QStringList& files);
    // Whether the data folder refused a write at start (the program then
    // runs without the cache database).
    bool DataFolderRefused() const { return m_dataFolderRefused; }
    // At start: the message that the data folder refuses writes, or that
    // the cache database could not be opened there.
    void ReportDataFolderAtStart();
    // Qt's own per-user settings (the file dialogs' history) go to the data
    // folder, not to the user's configuration folder.
    static void PointQtSettingsAtDataFolder();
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
    // ---- review session (mainwindow_review.cpp) ----
    void TimerOVRIXTimer();
    // The review start-up's end (message 2041): switches TimerOVRIX on.
    void WMOvrixUpdated();
    // The trees' review-mark state from the logged-in user and the status words.
    void UpdateTocReviewState();
    // After an online open: privileges off, then the review start-up.
    void StartReviewSession();
    // After Add In-progress Sequence: the four lists emptied, the start-up again with a user.
    void RestartReviewSession();
    // The item list of a tree, and its tree type (0 table of contents, 1 sequences, 2 activities).
    TReviewStatusItemList* ReviewItemsOfTree(TVirtualStringTree* tree, int* treeType = nullptr);
    // A review filter button clicked: its twin follows, both trees and the activity views are filtered.
    void tbtnFNotReviewedClick(QToolButton* Sender);
    // The tree of the active left page; null on the other pages.
    TVirtualStringTree* ReviewActiveTree() const;
    // A status item of a tree popup: the clicked status on the focused node of
    // the active tree, sent with a user and marked only when the service took it.
    // False when nothing was stored.
    bool ReviewStatusMenuItemClick(const QString& Caption);
    // The same for the focused node of the given tree (the other trees' popups).
    bool SetReviewStatusOfFocusedNode(TVirtualStringTree* tree, const QString& Caption);
    // Reads the object's status (a new one when the service has none), sets the
    // caption's word and sends it; a failure is said in a message. True when stored.
    bool StoreReviewStatus(const TAnnotatedObject* Object, const QString& Caption, const char* Routine);
    // The status of the active tab's document (tab items and the notes pane's
    // "Mark as" buttons); sent with a user only. False when nothing was stored.
    bool NotReviewed1Click(const QString& Caption);
    void BuildTabReviewStatusItems(QAction* setReviewStatus);
    void tbtnSetRevStatusNeedFixClick();
    void tbtnSetRevStatusSubmReadyClick();
    // "Set Review Status..." of the tree popups: the status editor on the
    // focused node of the active tree, then the marks refreshed.
    void miSetReviewStatusClick();
    // Binds miSetReviewStatusClick by name to the editor items of every menu
    // that exists now (also to items their popups add when they open); call it
    // again after a new menu was made. Binds each item once.
    void BindReviewStatusEditorItems();
    // The refresh after a status change (every tree of the backbone, with time stamps).
    void RefreshReviewMarksAfterChange();
    // Runs of TimerOVRIXTimer (tests).
    int OvrixTimerRuns = 0;
    // The review status words of the service (GetAllReviewStatus).
    QStringList ReviewStatusList;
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
    void pcBottomChange();
    void SearchResult1Click();

    // ---- commands built here ----
    void ExitX1Click();
    // SIGTERM or SIGINT arrived: open dialogs close, then the window as Exit closes it.
    void CloseOnSignal(int signal);
    void AboutA1Click();
    void mniClearTocCacheClick();
    void ReopenItemClick(const QString& path);

    // ---- menu and tool-bar commands (mainwindow_commands.cpp) ----
    void BindMainCommands();
    // View > Options...: the Options dialog, then the lifecycle-model label and the view-type status.
    void Options1Click();
    // Instead of the modal Options dialog (tests): called with the shown dialog.
    std::function<void(TFrmConfig&)> OptionsDialogHook;
    void ValidationReport1Click();
    void OC1Click();
    void M11Click();
    void M21Click();
    void M31Click();
    void M41Click();
    void M51Click();
    void OnlineHelp1Click();
    // The program's help: the online help when the configuration asks for
    // it, else the local help file when it exists.
    void ProgramHelp1Click();
    void Updates1Click();
    // A web address (http, https) in the web browser; other texts are refused.
    // When no browser starts, a message says so.
    void OpenWebPage(const QString& url);
    // Instead of the desktop's browser (tests); the result tells whether it started.
    std::function<bool(const QString& url)> OpenWebPageHook;
    void tbnToolsMouseEnter();
    void tbnToolsMouseLeave();
    // Drops the content-tab menu below tbnTools when the pointer is over it.
    void tbnToolsClick();
    // The content-tab menu pops up by itself only while the pointer is over tbnTools.
    bool PageContentAutoPopup = false;
    void LblTop01MouseMove(QLabel* label);
    void LblTop01MouseLeave(QLabel* label);
    void WebBrowserMainBeforeNavigate2();
    void WebBrowserMainProgressChange(int progress, int maximum);
    void WebBrowserMainNavigateComplete2();
    // command 2 back, 1 forward; enable: the browser can go that way.
    void WebBrowserMainCommandStateChange(int command, bool enable);
    void WebBrowserApplistDocumentComplete();
    // The text colours of the table-of-contents and sequence trees and of the two study trees.
    static QColor TocPaintTextColour(const TItemNodeInfo* r, bool focusedWithInput, const QColor& treeColour);
    static QColor STFPaintTextColour(const TItemNodeInfo* r, bool focusedWithInput, const QColor& treeColour);
    void VSTeCTDTOCPaintText(TVirtualStringTree* tree, TVTCanvas& canvas, PVirtualNode node);
    void VSTSTFPaintText(TVirtualStringTree* tree, TVTCanvas& canvas, PVirtualNode node);
    // Builds the activity view again for every shown activity (after Options).
    void ReBuildActivityView();
    // Frees the bookmark entries of lvOfflineList, last first.
    void FreeBookmarkListItems();

    // Heights and widths the pane rules keep (pixels at 96 dpi).
    int ApplistSRHeight() const { return m_applistSRHeight; }
    void SetApplistSRHeight(int height);
    int ApplistHeight() const;
    int AllLeftWidth() const { return m_allLeftWidth; }
    void SetAllLeftWidth(int width);
    // What the main browser shows (file path or address).
    QString HomePageShown() const { return m_homePageShown; }

    // ---- opening (mainwindow_open.cpp) ----
    // Replaces the open when set (the request goes to it instead).
    std::function<void(const QString& folder, const QString& dossierFile)> OpenAppHook;
    // Opens an application, sequence, EAEU dossier, NeeS folder or plain folder.
    // Refused while another open runs (events are processed during an open).
    void OpenApp(const QString& folder, const QString& dossierFile = QString());
    // True from the start to the end of OpenApp; user input to the window is dropped then.
    bool IsOpeningApp() const { return m_openingApp; }
    // Starts the UI stall log when CORVANE_STALL_LOG asks for it.
    void StartStallMonitor();
    TStallMonitor* StallMonitor() const { return m_stallMonitor; }
    // The steps of the last open and their times (also logged at its end).
    QList<TStepClock::Step> LastOpenSteps;
    void actOpenExecute();
    void actOpenEAEUExecute();
    // 5: nothing to ask; else the answer (6 Yes, 7 No, 2 Cancel).
    int AskCloseOpenedDocs();
    // ---- adding a sequence (mainwindow_addsequence.cpp) ----
    // File > Add Sequence...: a sequence folder outside the application joins it, shown in progress.
    void AddInprogressSequence1Click();
    // Checks the backbone's index and regional files into BrokenSubmissionsInfoList.
    bool CheckBackboneFile(TBackboneInfo* ABackbone);
    // Replaces the folder browser of Add Sequence when set (empty: Cancel).
    std::function<QString(const QString& start)> AddSequenceFolderHook;
    // The steps of the last Add Sequence after the folder was taken, and their times.
    QList<TStepClock::Step> LastAddSequenceSteps;
    void ApplyRegionLayout(const QString& region);
    // The title font of the trees and lists for the region.
    void ApplyRegionFont(const QString& region);
    // The loading-result list of duplicate EAEU dossier files, when asked for.
    void ShowEAEUXmlListIfDuplicates();
private:
    TVirtualStringTree* FocusedDocumentTree() const;
    void OpenTreeLeaf(TVirtualStringTree* tree, PVirtualNode node);
    bool OpenCoverLetters(TVirtualStringTree* tree, PVirtualNode node, const QString& tag, const QString& region);

public:
    void LoadSectionFilterNames();
    void AddToReopenList(const QString& path);
    // Steps of the open that other parts of the window provide; unset ones are skipped.
    struct TOpenAppSteps
    {
        std::function<void()> CloseAllTabs;
        std::function<void(PItemNodeInfo)> AddToOfflineWorkspace;
        std::function<void(const QString& path)> RecordOpenedApplication;
        std::function<void()> LoadOfflineNodeInfoListFromXml;
        std::function<void(const QString& path)> BuildFolderViewTree;
        std::function<void(const QString& path)> BuildNeESCumulativeView;
        std::function<void()> DoAllFilters;    // table of contents, tree kind 0
        std::function<void()> FilterTreeNodes; // the EAEU post-pass
        std::function<void(const QString& text)> ShowWarningInfo; // broken sequences
        TSeamList Seams() const
        {
            return {SeamOf(QStringLiteral("OpenAppSteps.CloseAllTabs"), CloseAllTabs),
                    SeamOf(QStringLiteral("OpenAppSteps.AddToOfflineWorkspace"), AddToOfflineWorkspace),
                    SeamOf(QStringLiteral("OpenAppSteps.RecordOpenedApplication"), RecordOpenedApplication),
                    SeamOf(QStringLiteral("OpenAppSteps.LoadOfflineNodeInfoListFromXml"), LoadOfflineNodeInfoListFromXml),
                    SeamOf(QStringLiteral("OpenAppSteps.BuildFolderViewTree"), BuildFolderViewTree),
                    SeamOf(QStringLiteral("OpenAppSteps.BuildNeESCumulativeView"), BuildNeESCumulativeView),
                    SeamOf(QStringLiteral("OpenAppSteps.DoAllFilters"), DoAllFilters),
                    SeamOf(QStringLiteral("OpenAppSteps.FilterTreeNodes"), FilterTreeNodes),
                    SeamOf(QStringLiteral("OpenAppSteps.ShowWarningInfo"), ShowWarningInfo)};
        }
    } OpenAppSteps;
    // The handlers of the table of contents (also shared by the other trees).
    std::unique_ptr<TTocTreeHandlers> TocHandlers;
    TDmParse* Parser() const { return m_dmParse.get(); }
    bool isEAEU = false;
    bool TriedToBuildStudy = false, TriedToOpenSTF = false, IsPreviousSearched = false;
    bool TocViewFiltered = false, SeqViewFiltered = false, ActViewFiltered = false;
    bool isEmptyNodeAtXY = false;
    // The folder Timer2 opens (an existing folder given on the command line).
    QString PendingOpenFolder;
    void Timer2Timer();

    // ---- filters (mainwindow_filters.cpp) ----
    // The passes over the trees, fed from this window.
    std::unique_ptr<TFilterEngine> FilterEngine;
    // What the passes read now (lists, switches, toggles, view types).
    TFilterInputs FilterInputs() const;
    // The review toggles of the tree tool bars; none is built yet (all up).
    TReviewToggles ReviewToggles() const;
    // treeType 0 table of contents, 1 sequences, 2 activity tree.
    void DoAllFilters(TVirtualStringTree* vstTree, int treeType, bool isNeedFullExpand);
    void DoAllFilters(TVirtualStringTree* vstTree, PVirtualNode exNode, int treeType);
    void DoAllAVFilters(bool isNeedToFullExpand);
    void FilterTreeNodes(TVirtualStringTree* tree, PVirtualNode node, bool showEmptySections);
    // Module buttons (Tag 1-5) and the reverse buttons (Tag 6).
    void tbM1Click(QObject* Sender);
    // "Filters..." and the three filter buttons: the Filter Settings dialog.
    void Filters1Click();
    // Instead of the modal dialog (tests): returns the dialog's result.
    std::function<int(TFrmFiltersSetting&)> FiltersDialogHook;
    void SetFilterSettingsBtnStatus(bool on);
    void UpdateModuleButtons();
    void RemoveFilteredSectionsByPrefix(const QString& Prefix);
    bool IsFilterSectionListContainsMoudle(const QString& MoudleNameStr) const;
    // Distinct submission-type codes of the open application or sequence.
    QStringList GetAllSubmissionTypes() const;
    // Envelope country codes of the "eu" and "gc" sequences; empty otherwise.
    QStringList GetAllCountries() const;
    QStringList GetAllEUCountries() const;
    QStringList GetAllGCCountries() const;
    // Rebuilds FilteredReviewNameList for vstTree from the five review toggles' states.
    void FillReviewList(bool NotReview, bool HasNote, bool HasTask, bool MyAll, bool Approved,
                        TVirtualStringTree* vstTree);
    void SetParentCanBeFiltered(PVirtualNode ParentNode, bool CanBeFiltered, TVirtualStringTree* vstTree);
    // Clears list and fills it from a subject-matter filter file.
    void LoadSubjectMatterFilterFile(QStringList& list, const QString& fileName);
    // The nodes to hide for "View this section only" on node.
    void BuildSectionOnlyList(PVirtualNode node, TVirtualStringTree* vstTree, QList<PVirtualNode>& list);
    void BuildSectionOnlyListSV(PVirtualNode node, TVirtualStringTree* vstTree);
    // Drops the section names of every shown module.
    void RemoveSectionFiltersOfShownModules();
    // Puts the global filter and its buttons back to no filter.
    void ResetGlobalFilter();
    // The current view again and no section-only state.
    void ResetViewTypeAndSectionOnly();
    // "Go to:" of the sequence tree.
    void cbSequencesListChange(QObject* Sender);
    bool TocSectionOnly = false, SeqSectionOnly = false;

    // ---- subject matter and section only (mainwindow_subjectmatter.cpp) ----
    // Subject-matter commands of PMFilters (kind 0-4 of the subject-matter files).
    void SubjectMatterClick(int kind);
    void mniAdministrativeClick() { SubjectMatterClick(0); }
    void mniCMCClick() { SubjectMatterClick(1); }
    void mniNonClinicalClick() { SubjectMatterClick(2); }
    void mniClinicalClick() { SubjectMatterClick(3); }
    void PromotionalMaterial1Click() { SubjectMatterClick(4); }
    void mniSubjectMatterAllClick();
    // "View this section only" of pmTOC: on the active page's tree, again switches back.
    void Viewthissectiononly1Click();

    // ---- popup menus of the other trees, the tabs and the lists (mainwindow_popupmenus.cpp) ----
    void BindPopupMenus();
    // "View this section only" of PMActivityView on its tree: again switches back.
    void Viewthissectiononly2Click(TVirtualStringTree* tree);
    // True when some object of list equals object (the first match ends the visit).
    static bool ListContainsAnnotatedObject(const QList<const TAnnotatedObject*>& list, const TAnnotatedObject* object);
    // Binds PMActivityView to an activity tree made at run time.
    void BindActivityTreePopup(TVirtualStringTreeView* view);
    // Hides the review tool buttons, tool bars and reports the logged-in user may not use.
    void ApplyReviewPrivilegesToToolbar();
    QMenu *PMActivityView = nullptr, *PMCategoryView = nullptr, *pmFV = nullptr, *pmNeESCV = nullptr;
    // The activity tree PMActivityView was last shown for.
    TVirtualStringTree* AVPopupTree = nullptr;
    // ---- the study outline's popup PMSTF (mainwindow_popupmenus.cpp); each command acts on
    // the focused node of VSTSTF and does nothing without one.
    QMenu* PMSTF = nullptr;
    // The state for the focused node, applied to PMSTF (its review entries run ReviewStatusMenuItemClick).
    void PMSTFPopup();
    // Open: the document in a tab or a study's page; a document then rebuilds the Document menu.
    void miSTFOpenClick();
    // View Revisions of a leaf or a study document in the revisions window.
    void miSTFSLifecycleClick();
    void miSTFAddToPrintClick();
    // Add To Bookmarks, then the Bookmarks page of the bottom pane.
    void miSTFAddToOWClick();
    void miStfPropertiesClick();
    // The study outline's view switch: as SwitchViewTypeClick, repainting the outline.
    void mniSwitchtoViewSTFClick();
    // The cross-reference window for the focused document (the study tree's same-file list).
    void ViewCrossreferences1Click();
    // Copy Link of the focused record's document (GetNodeDataLeaf).
    void CopyLink1Click();
    void mniSTFLocateinWindowsExplorerClick();
    void miSTFValidateClick();
    // Checksum verification and the print job, as the popup commands reach
    // them: see mainwindow_verify.cpp below.

    // ---- navigation pages (mainwindow_navigation.cpp) ----
    // The page change's first-visit work; skipped while PageSetByCode is raised.
    void pcLeftChange();
    // False while the study view is built (the user stays on its page).
    bool pcLeftChanging();
    void pcStudyViewChange();
    // The study trees built again from the table of contents (the category
    // tree when its page is on top) under the wait window, then the study
    // tagging files this build could not read.
    void BuildCategoryTreeView();
    void TOC1Click();
    void FolderView1Click();
    void SequenceViewClick();
    void btnSearchClick(QObject* Sender);
    void SortAVTreeAscending();
    // The "Go to" entries of a tree: the application caption, then each sequence's.
    QStringList FillSequenceCaptionList(TVirtualStringTree* tree);
    // The selected-node handler of the trees and the click handler of the two main ones.
    void VSTeCTDTOCChange(TVirtualStringTree* tree, PVirtualNode node);
    void VSTeCTDTOCClick(TVirtualStringTree* tree);
    void btnCloseSRClick();
    void CollapseCurClick();
    // Raised while code selects a page; pcLeftChange then does nothing.
    bool PageSetByCode = false;
    TWhoIsOnTop whoIsOnTop = wiOutline;
    // Builders of other parts (unset ones are skipped).
    struct TViewBuilders
    {
        std::function<void(TVirtualStringTree*)> BuildSTFViewTree;
        std::function<void(TVirtualStringTree* outline, TVirtualStringTree* category)> BuildSTFTreeCategoryView;
        std::function<void()> StartFolderSameFileWorker; // returns at once; the worker reports its end
        std::function<bool()> FolderSameFileWorkerRunning;
        std::function<void(int page, bool* isTocView, const QString& region, const QStringList* sequences)> ShowSearch;
        std::function<void(TVirtualStringTree*)> UpdateSequenceReviewMarks;
        std::function<void()> ShowSTFFileNameList;
        // The revisions window's list for a leaf record (the leaf: its own or a study leaf's).
        std::function<void(PItemNodeInfo, TLeafInfo*)> ShowLifecycleList;
        // The cross-reference window's list for a leaf record and its relative path.
        std::function<void(PItemNodeInfo, const QString& fromTag)> ShowCrossReferences;
    } ViewBuilders;
    // Times the navigation handlers did their first-visit work (tests).
    int SequenceViewBuilds = 0, FolderWorkerStarts = 0;

    // ---- folder, NeeS and activity views (mainwindow_views.cpp) ----
    // Adds the folder tree of RootPath to VSTFolder.
    void BuildFolderViewTree(const QString& RootPath);
    // Rebuilds vstNeESCumulativeView for a NeeS folder.
    void BuildNeESCumulativeView(const QString& folder);
    // Frees the NeeS structure (FolderStructList).
    void ClearFolderStructList();
    // "Open" of the NeeS view: the focused file (a folder opens nothing).
    void miOpenNeESClick();
    // Shows the activity of SelectedSubm, building its group when no shown activity holds it.
    void BuildActivityView(TSubmissionInfo* SelectedSubm, bool ManualBuild);
    void ActivityView1Click();
    // Double click of an activity tree: opens the focused node's document.
    void miAVOpenClick(TVirtualStringTree* tree);
    // Fills the placeholder under an activity tree's root from its activity.
    void AVTreeExpanded(TVirtualStringTree* tree, PVirtualNode node);
    // Makes a group the open one: the view button and items by its tree's tag,
    // its section-only list, its root expanded.
    void AVGroupOpen(int index);
    // A press on a group's caption: with the right button the group the
    // Remove command acts on (its tag).
    void AVGroupMouseDown(int index, Qt::MouseButton button);
    // The activity view's rules again over tree, expansion and focus kept.
    void ReapplyActivityView(TVirtualStringTree* tree);
    // The activity view's switch (tbnAVCV, miAVSwitchTo) and its two directions:
    // the open group's tree shows the other view, keeping expansion and focus.
    void miAVSwitchToClick();
    void SwitchAVToCumulativeView();
    void SwitchAVToCurrentView();
    void RemovefromActivityView1Click();
    void DisplayRegulatoryActivityList1Click();
    void BuildReguActivityList(TObjectList<TReguActListItem>& AReguActList);
    // Report > Section Attributes...: the list window over the sequence tree.
    void ListofSectionAttributes1Click();
    void BuildSectionAttributeList(QList<PItemNodeInfo>& list);
    // The list window's jump: the left pane shown on the sequence page, the section focused there.
    void ShowSectionInSequenceView(TVirtualStringTree* tree, const TItemNodeInfo* record) override;
    // The tree of the open group; null when none.
    TVirtualStringTree* GetAVTreeInOpened() const;
    // The section-only node list of the activity group that shows tree (null: none).
    QList<PVirtualNode>* AVSectionOnlyList(TVirtualStringTree* tree) const;
    QList<TVirtualStringTree*> GetAllAVTrees() const;
    // Shows the group bar or, without groups, the hint.
    void UpdateActivityViewPanels();
    // Instead of the modal list window (tests): called with the filled window.
    std::function<void(TFrmReguActivityList&)> ReguActivityListHook;
    std::unique_ptr<TFolderTreeHandlers> FolderHandlers;

    // ---- study view (mainwindow_study.cpp) ----
    // Binds the two study trees' handlers and the study commands.
    void BindStudyViews();
    // The outline study tree into ADestVstTree (VSTSTF, cleared by the caller).
    void BuildSTFViewTree(TVirtualStringTree* ADestVstTree);
    // The category tree from the study nodes of ASrcVstTree.
    void BuildSTFTreeCategoryView(TVirtualStringTree* ASrcVstTree, TVirtualStringTree* ADestVstTree);
    // End of the study archive download (online mode).
    void OnDownloadSTFTerminate(QObject* sender);
    // One row per study of the outline tree; the caller owns the rows.
    void FillStudyListItems(TObjectList<TStudyListItem>& AList);
    // The records of vstTree whose documents refer to the same file as aItemNodeInfo's (null: as any).
    void BuildStudyViewCRList(TVirtualStringTree* vstTree, QList<PItemNodeInfo>& ALeafList,
                              PItemNodeInfo aItemNodeInfo);
    void TimerBuildStudyListTimer();
    void DisplayStudyList1Click();
    void mmPromotionalMaterialClick();
    // The promotional-material sections of module 1, in tree order (the caller owns the records).
    void BuildPromotionalMaterialList(QList<TPromotionalMaterialRecord*>& AList);
    std::unique_ptr<TStudyViewHandlers> StudyHandlers;
    // Instead of the modal windows (tests): called with the filled window.
    std::function<void(TFrmStudyList&)> StudyListHook;
    std::function<void(TFrmPromotionalMaterailRpt&)> PromotionalMaterialHook;
    QMenu* PMRemoveAVItem = nullptr;
    QAction* RemovefromActivityView1 = nullptr;

    // ---- online mode (mainwindow_online.cpp) ----
    // The online open (one-shot, after the first show) and one keep-alive request.
    void TimerOpenAppTimer();
    void TimerKeepAliveTimer();
    // True when the archive must be fetched; CachedPath receives the cache root.
    bool IsToCDownloadNeeded(const QString& ZipFileName, const QString& Version, QString& CachedPath,
                             TCacheConfig* Config);
    bool IsSTFDownloadNeeded(const QString& ZipFileName, const QString& Version, QString& CachedPath,
                             TCacheConfig* Config);
    bool DownloadToFile(const QString& URL, const QString& LocalFile, THttpResult* outcome = nullptr);
    // Removes an archive that could not be unpacked, its folder and the empty parents made for it.
    void RemoveFailedArchive(const QString& cacheRoot, const QString& archive, const QString& folder);
    bool UnzipToFolder(const QString& ZipFile, const QString& Folder);
    // Aligns the user's cache root with the program's template.
    void SyncCachePathWithDefault();
    // "/" and the last component of folder; empty without a separator.
    static QString GetLastFolderName(const QString& folder);
    // Extracts the inner table-of-contents archive and the first ".zip" of folder.
    static void ExtractInnerArchives(const QString& folder, QString& innerName);
    // Points the online functions at this window's handshake message, parser
    // fields and document tabs (true), or clears what points at them (false).
    void BindOnlineContext(bool bind);
    // Fills the shared layers' hooks for the run of the program (true), or
    // clears those it filled (false).
    void BindProgramSeams(bool bind);
    // Every hook the program fills, with whether it is set now.
    TSeamList ProgramSeams();
    // Runs in the UI thread when a study archive worker has ended.
    void DownloadSTFEnded(TDownloadSTF* worker);
    // Called after DownloadSTFEnded (the study views' end handler).
    std::function<void()> DownloadSTFTerminateHook;
    // Lives only during the online open.
    TCacheConfig* CachedConfig = nullptr;
    // The online documents cache of the last online open (its cache root).
    QString OnlineCacheRoot;
    // Where the study archive of the online application is extracted.
    QString CachedSTFPath;
    QPointer<TDownloadSTF> DownloadSTFWorker;
    // Stops the study archive worker; join: waits for it (it never waits for
    // this thread) and deletes it without its end handler.
    void StopDownloadSTF(bool join);
    // The window's close has begun: workers' messages that arrive are dropped.
    bool IsClosing() const { return m_closing; }

    // ---- documents in tabs (mainwindow_docs.cpp) ----
    // Zero-based page the next PDF opened in a tab goes to; -1 none.
    int jumpToPDFPageIndex = -1;
    int LastMouseMoveTabIndex = -1;
    int StandardHintHidePause = 0;
    PVirtualNode JumpToNode = nullptr;
    QAction *CloseThisTab1 = nullptr, *Closeothertabs1 = nullptr, *CloseAllTabs1 = nullptr, *miBack = nullptr,
            *miForward = nullptr;
    // Binds the content tabs' events and adds their commands.
    void SetupDocumentTabs();
    // Resolves a document and, with DoOpen, shows it in a new tab.
    void OpenDocFile(PItemNodeInfo ItemNodeInfo, bool DoOpen);
    // The folders the documents of what is open may come from.
    TDocumentRoots DocumentRoots() const;
    // True when the local document fileName lies inside them (a web address
    // is not looked at); otherwise the user is told, naming href, the log
    // says where the path leads, and false.
    bool IsDocumentOpenable(const QString& fileName, const QString& href);
    void OpenInPDFFrame(const QString& relativePath, PItemNodeInfo ItemNodeInfo, bool flag, bool HookLinks);
    void OpenInOleFrame(const QString& relativePath, PItemNodeInfo ItemNodeInfo, bool flag);
    void OpenInImageFrame(const QString& relativePath, PItemNodeInfo ItemNodeInfo, bool flag);
    void OpenInTextFrame(const QString& relativePath, PItemNodeInfo ItemNodeInfo, bool flag);
    void OpenInBrowserFrame(const QString& relativePath, PItemNodeInfo ItemNodeInfo, bool flag, bool HookEvents);
    void OpenInStudyFrame(PItemNodeInfo ItemNodeInfo, bool flag = true);
    void FillStudyFrameDetails(TFrameStudy* frame, const TSTFLeafInfo* study);
    // The versions of the study's tagging file, one row each.
    void FillStudyFrameList(TFrameStudy* frame, const TSTFLeafInfo* study);
    // One-based current page of the PDF in the active tab; 0 when none.
    int GetCurrentPageNum();
    void CloseContentTab(int index);
    void CloseThisTab1Click();
    void Closeothertabs1Click();
    void CloseAllTabs1Click();
    void pcContentChange();
    void pcContentBackButtonClick(TKOLTPageControl* Sender, int TabIndex);
    void pcContentForwardButtonClick(TKOLTPageControl* Sender, int TabIndex);
    void miBackClick();
    void miForwardClick();
    void pcContentTabImageClick(int TabIndex);
    void pcContentMouseDown(Qt::MouseButton button, const QPoint& pos);
    void pcContentMouseEnter();
    void pcContentMouseLeave();
    void pcContentMouseMove(const QPoint& pos);
    void UpdateDocumentItems();
    // The hint of a content tab (title, path, status and size lines).
    QString ContentTabHint(int tab) const;
    // The Document menu's text of a file: prefixed with its folder when it lies outside the application.
    QString WithOwnFolderPrefix(const QString& longFileName, const QString& relative) const;
    // How long hints stay up (ms; -1: the toolkit's own time).
    int HintHidePause = -1;
    void DocumentItemClick(int Tag);
    void BrowserTabBeforeNavigate(TBrowserView* browser, const QString& target, bool* cancel);
    // The tab that already shows a document (by record or by path); -1 none.
    int GetOpenedPageIndex(PItemNodeInfo ItemNodeInfo);
    int GetOpenedPageIndex(const QString& fileName);
    // The PDF control's hyperlink event: go-to links to other files and launch links.
    void onFoxitHyperLink(TPdfControl* ASender, const QString& linktype, const QString& linkdata, int destPage,
                          bool& cancel);
    TVirtualStringTree* GetActiveNavigationTree();
    // The server address of a document in the online mode; the path itself otherwise.
    QString GetMappedUrl(const QString& path);
    // A link target's replaced or deleted leaf: the path to open (blank for
    // none); cancel when the user closed the question.
    QString GetReplaceOrDeleteLinkURL(const QString& target, bool& cancel);
    // True when a link target stays inside the open application; otherwise
    // the refusal is shown and logged.
    bool IsLinkTargetAllowed(const QString& target, const QString& sourceFile);
    // Online, a link target fetched from the portal: a local path that names
    // none of the in-progress sequences added from a local folder.
    bool IsServerLinkTarget(const QString& target) const;
    // Points the notes-and-tasks pane at a linked document (its commands come later).
    void UpdateNotesDockForPath(const QString& path);
    // "PDF Links...": the links of the active tab's PDF in the links window.
    void PDFLinks1Click();
    // The next document of a tree after a node (visible nodes only); null for none.
    PItemNodeInfo GetNextItemNodeInfo(PVirtualNode start, TVirtualStringTree* tree);
    // The start node and tree of the active tab for Prev and Next; false without.
    bool GetActiveDocStart(PVirtualNode& start, TVirtualStringTree*& tree);
    PItemNodeInfo GetNextDocNodeInfo();
    PItemNodeInfo GetActiveDocNodeInfo();
    void tbtnDocNextClick();
    // The application list's "Open In New Window": a second copy of the program
    // with "1" and the selected folder, UTF-8 percent-encoded.
    void mniOpenInNewWindowClick();
    void tbtnDocPreClick();
    // The opener of a tab (null for a study tab or an index outside the list).
    TOpenFile* OpenerOfTab(int index) const;

    // ---- application list, viewing history, favourites (mainwindow_applist.cpp) ----
    // Reads the list file into eCTDAppList and lvAppList.
    void LoadAppListToTab(const QString& AXmlFile);
    // Stamps or adds the entry of an opened application.
    void RecordOpenedApplication(const QString& path);
    void FillAllAppList(QTreeWidget* AListView);
    void FillFavoriteAppList(QTreeWidget* AListView);
    void FillRecentAppList(QTreeWidget* AListView);
    bool IsAppInListView(const TProviderApp* app, QTreeWidget* AListView) const;
    void AddAppToFavorites(QTreeWidget* AListView);
    void RemoveApplicationFromList(QTreeWidget* aListView, TProviderApp* aProviderApp, TOperationType aOperationType);
    void RemoveAllFromList(QTreeWidget* aListView, TOperationType aOperationType);
    void ClearAppListView(QTreeWidget* AListView);
    void ClearAppList();
    void AlignAppPnlHeightBaseOnSRPnl();
    // The entry a row shows (null for none).
    static TProviderApp* AppOfRow(const QTreeWidgetItem* row);
    void ApplicationList1Click();
    void ViewingHistory1Click();
    void Favorites1Click();
    void pcApplistChange();
    void lvRecentDblClick(QTreeWidget* list);
    void lvFavoritesMouseDown(Qt::MouseButton button, const QPoint& pos);
    void lvRecentMouseMove(QTreeWidget* list, const QPoint& pos);
    void lvRecentColumnClick(QTreeWidget* list, int column);
    void mniOpenAppListClick();
    void mniAddAppToFavoritesClick();
    void Removefromlist1Click();
    void mniRefreshAppListClick();
    void tbtnRemoveAllClick();
    void tbtnRemoveAllVHClick();
    void tbtnRemoveAllFavClick();
    // Direction of the application lists' column sort (shared by the three lists).
    bool AppListSortAscending = true;

    // ---- discovering submissions ----
    void FindNew1Click();
    // Starts the worker on the folder; the caller does not wait. Refused while one runs.
    void RunDiscoverSubmissionsThd(const QString& SubmissionsDir);
    void ReloadAppListAfterDiscovery();
    void ShowDiscoveryStatus(const QString& status);
    bool IsDiscovering() const { return !DiscoverWorker.isNull(); }
    // Stops a running discovery and waits for its end, serving queued calls meanwhile.
    void StopDiscovery();
    // Instead of the folder dialog (tests): the chosen folder, empty for cancel.
    std::function<QString()> DiscoverFolderHook;
    QPointer<TDiscoverSubmissionsThd> DiscoverWorker;

    // ---- bookmarks (mainwindow_bookmarks.cpp) ----
    // Appends one bookmark to the open application's file.
    bool SaveOfflineWorkspace(const TOfflineNodeInfo* info);
    void LoadOfflineNodeInfoListFromXml();
    // Bookmarks the documents of the records (leaf and study-leaf records whose
    // leaf is not "delete"); duplicates of listed bookmarks or of each other are
    // refused with "msg.bookmark.exists"; the file is written once.
    void AddToOfflineWorkspace(const QList<PItemNodeInfo>& records);
    void AddToOfflineWorkspace(PItemNodeInfo record);
    // One row of lvOfflineList; the row owns the bookmark from then on.
    void AddOfflineListItem(TOfflineNodeInfo* info);
    // Empties the open application's bookmarks file and the list.
    void ClearOfflineWorkspace();
    static TOfflineNodeInfo* OfflineInfoOfRow(const QTreeWidgetItem* row);
    // Every visible leaf and study leaf below the node (or the node), collapsed nodes loaded.
    void AddSubtreeToBookmarks(TVirtualStringTree* tree, PVirtualNode node);
    void ShowBookmarksPage();
    void AddToOfflineWorkspace1Click();
    void AddtoBookmarks1Click(TVirtualStringTree* tree);
    void AddToOfflineWorkspace2Click();
    void lvOfflineListDblClick();
    void MenuItem5Click();
    void MenuItem7Click();
    void SortListByColumn(QTreeWidget* list, int column);
    void lvOfflineListColumnClick(QTreeWidget* list, int column);
    int lvOfflineListCompare(const QTreeWidgetItem* item1, const QTreeWidgetItem* item2) const;
    // ---- checksum verification and print job (mainwindow_verify.cpp) ----
    // Verifies the documents below the node (the node itself when it is a
    // document or study document); `setCaption` makes the report's application
    // text AppDisplayInfo. False when a run is active or nothing was listed.
    bool VerifyNodeChecksums(TVirtualStringTree* tree, PVirtualNode node, bool setCaption = false);
    // Verifies one leaf (the document of a content tab).
    bool VerifyLeafChecksums(TLeafInfo* leaf, bool setCaption = false);
    // The whole tree of the active page (table of contents or sequences);
    // Tools, "Verify All Checksums".
    void VerifyChecksum2Click();
    TFrmVerifyResult* VerifyResultWindow();
    TVerifyRunner* Verifier();
    // Stops a running verification and waits for its end.
    void StopVerification();
    // Adds the documents below the node (or the node) to the print job.
    void AddNodeToPrintJob(TVirtualStringTree* tree, PVirtualNode node);
    void AddRecordToPrintJob(PItemNodeInfo record);
    TFrmPrintList* PrintListWindow();
    void miPrintClick();
    // Empties the print job (its rows refer to the model's leaves).
    void ClearPrintJob();
    void CreateVerifyAndPrintControls();
    QPointer<TFrmVerifyResult> FrmVerifyResult;
    QPointer<TFrmPrintList> FrmPrintList;
    QPointer<TVerifyRunner> m_verifier;
    // ---- timers, same-file workers, search and its result pane (mainwindow_search.cpp) ----
    void Timer3Timer();
    void Timer4Timer();
    void tmrClearLogTimer();
    // The folder the log clean-up works on (empty: the data folder's "logs").
    QString LogFolderOverride;
    // Starts a same-file worker for the whole application; it marks tree when it ends.
    void StartSameFileWorker(TVirtualStringTree* tree);
    // Starts a waiting same-file worker unless another build of its tree runs.
    void BeginSameFileWorker(int serial);
    // Starts the folder view's same-file worker (application, not "jp").
    void StartFolderViewSameFileWorker();
    // The end events 2025 and 2026 (serial: the worker).
    void WMReferencedSameFileDone(int serial);
    void WMFVReferencedSameFileDone(int serial);
    // Stops the search and same-file workers and waits for their end, serving
    // their calls meanwhile (before the model goes).
    void StopBackgroundWorkers();
    // Marks the new leaves below node from GloLeafList.
    void MarkCrossReferences(TVirtualStringTree* tree, PVirtualNode node);
    // The same-file list for a record (null: the whole application), in the UI thread.
    void BuildReferrencedFileList(QList<PItemNodeInfo>& ALeafList, const TItemNodeInfo* aItemNodeInfo);
    // The address of a leaf's document as the same-file rule compares it.
    QString SameFileAddress(const TLeafInfo* leaf) const;
    void SetSearchingLabelVisible(bool isVisible);
    void EnableSearchRelatedControls(bool IsEnable);
    // Registers and starts a search worker (it runs the result pane through this window).
    void StartSearchWorker(TSearchThread* worker);
    TSearchThread* RunningSearch() const;
    // Lists one hit of the search (AddToListView).
    void AddSearchHit(TVirtualStringTree* tree, PVirtualNode node, bool study);
    bool MatchItemInfoToATreeV(PItemNodeInfo ItemNodeInfo, TVirtualStringTree* vstTree);
    PItemNodeInfo SearchRowRecord(const QTreeWidgetItem* item) const;
    // What makes two result leaves one document: sequence, ID, address, operation.
    static QString SearchLeafKey(const TLeafInfo* leaf);
    void lvSearchResultClick();
    // Double-click on lvSearchResult or lvSearchResultAnno: opens the list's selected result.
    void lvSearchResultDblClick(QTreeWidget* list);
    void lvSearchResultSTFClick();
    void mniOpenSRClick();
    void mniOpenSTFSRClick();
    void mniRemoveSRClick();
    void mniRemoveAllSRClick();
    void mniRemoveSTFSRClick();
    void mniRemoveAllSTFSRClick();
    void lvSearchResultSTFColumnClick(int column);
    void ToolButton10Click();
    void btnStopSearchExClick();
    void sbtnExportSRClick();
    void PMSearchResultPopup();
    void PMSTFSearchResultPopup();
    // The file-kind or section image of a result row's first sub-item (column 1).
    void lvSearchResultGetSubItemImage(QTreeWidgetItem* item);
    // Instead of the save dialog of the result export (tests): the chosen name, empty to cancel.
    std::function<QString(const QString& proposed)> SaveSearchResultsHook;
    // Shows the search window modally: page 0 table of contents, 1 study, -1
    // kept; isTocView (when given) the tree of a table-of-contents search; the
    // region; sequences (when given) its new sequence list.
    void ShowSearchWindow(int page, bool* isTocView, const QString& region, const QStringList* sequences);
    void BindSearchCommands();
    // The cross-reference window for a record (null: the whole application),
    // rebuilt when showing, else shown; an empty list is said instead.
    void ShowCrossReferences(PItemNodeInfo record, const QString& fromTag, TVirtualStringTree* tree = nullptr);
    // Report menu "Cross-references...": the whole application.
    void LeafListreferrencedsamefile1Click();
    // Small routines the menus, the Options dialog and the review client call.
    void LocateNodeFileInExplorer(const TItemNodeInfo* rec);
    void LocateFileInExplorer(const QString& file);
    void OpenNeeSTocPdf(int index);
    // "Bookmarks" / "My Briefcase": the bottom pane on its Bookmarks page, "My Briefcase" checked.
    void OfflineWorkspace1Click();
    void ClearGlobalFilteredNodes();
    void ClearViewSectionOnlyFilterStatus(TVirtualStringTree* vstTree);
    void ClearTempNotFilteredMarks(TVirtualStringTree* tree);
    void HideOVRIXToolButtons();
    void SetComboDropDownWidth(QComboBox* ComboBox, int Width);
    QPointer<TfrmSearch> FrmSearch;
    // Instead of the modal showing (tests): called with the prepared window.
    std::function<void(TfrmSearch&)> SearchWindowShowHook;
    QMenu *PMSearchResult = nullptr, *PMSTFSearchResult = nullptr;
    QAction *mniOpenSR = nullptr, *mniRemoveSR = nullptr, *mniRemoveAllSR = nullptr, *mniOpenSTFSR = nullptr,
            *mniRemoveSTFSR = nullptr, *mniRemoveAllSTFSR = nullptr;
    int nSortColIndex = 0;
    // Nodes per hand-off of the search walk to this thread.
    int SearchBatchSize = 256;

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
    std::atomic<bool> StopVerify{false};
    bool StopSearch = false;

    QList<TObject*> FolderStructList;
    QList<PItemNodeInfo> OpenedItemNodeInfoList;
    QList<QObject*> OpenedDocObjList;
    QList<PVirtualNode> GotoNodeList;
    QList<TLeafInfo*> VerifyLeafInfoList;
    TVerifyList VerifyList{VerifyLeafInfoList}; // owns the backbone entries of VerifyLeafInfoList
    QList<PVirtualNode> aOnlySectionList;
    QList<TObject*> ValidationResultItems;
    QList<PItemNodeInfo> GloLeafList;
    QList<PVirtualNode> GlobleFilterdList, GlobleFilterdListSV, GlobleFilterdListAV;
    QList<TThreadReferencedTheSameFile*> threadList;
    TThreadFVReferencedSameFile* aThreadFVReferencedSame = nullptr;
    int SameFileSerial = 0;
    QList<TSubmissionInfo*> OpenedSubmissionList;
    QList<TObject*> eCTDAppList;
    QList<PVirtualNode> aSequenceLvlFilteredNodesList;
    QList<TEAEUXmlFile*> xmlfileList;
    QStringList FilteredSectionsNameList, FilteredReviewNameList, HistoryList, SequenceInAVList;
    // Captions of the PDF viewer windows this process started.
    QStringList PDFViewerHandleList;

    // ---- notes and tasks ----
    void miNotesClick();
    void miTasksClick();
    void Notes1Click();
    void Tasks1Click();
    void tbtnViewNotesClick();
    void tbtnViewTasksClick();
    void tbtnAddNoteDocLVClick();
    void tbtnAddNotePLVClick();
    void tbtnAddTaskPLVClick();
    void tbntAddTaskDocLVClick();
    void ShowNotesAndTasksWindow();
    void ShowNotesTasksDock(PItemNodeInfo rec);
    void TimerRefreshNotesTimer();
    void ShowNotesToTree(TVirtualStringTree* vstNotes, const QList<TNote*>& NotesList, bool ShowClosed);
    void GetCurrentNotesList(const TObjectList<TNote>& AllList, QList<TNote*>& CurrentList, int CurrentPageNum);
    void InitAllNotesList(const TObjectList<TNote>& AllList);
    PVirtualNode GetParentNode(TVirtualStringTree* vstNotes, const QString& id);
    void ReviewTasksReport1Click();
    void miReviewCommentReport1Click();
    void CommentSearch1Click();
    // ---- review status report and My Document List (mainwindow_reviewlists.cpp) ----
    // The tree the two windows report on: the NeeS tree for NeeS backbones,
    // else the sequence tree, whose page becomes the active left page.
    TVirtualStringTree* ReviewListsTree();
    void miMyDocumentListClick();
    void miReviewStatusReportClick();
    // Adds the documents below the focused node to the user's list; false when
    // nothing could be stored (a message said why). Nothing new: no request.
    bool miAddToMyDocumentListClick();
    // The Collaboration items of the two windows and the popups' "Add To My
    // Document List" items, found by name (popups made later too).
    void BindReviewListCommands();
    // The tree of the active left page (null for a page without one).
    TVirtualStringTree* NotesTreeOfActivePage() const;
    // The active content tab as an id for the notes window (0 without a tab; from 2).
    quintptr ActiveContentTabId() const;
    // Turns the PDF of the active tab to a page (from 1).
    void GoToCurrentPdfPage(int page);
    // The review marks of the trees after a change of notes or tasks.
    void RefreshReviewIndications();
    // Modal review dialogs and the review exports' save dialog; tests answer here.
    std::function<int(QDialog*)> RunReviewDialog;
    std::function<QString(const QString& proposed)> SaveReviewExportHook;
    INotesTasksHost* NotesTasksHost();
    // 0: the notes window was opened for a tree node, 1: for a document tab.
    int RefreshFrom = 0;

    // ---- run-long windows ----
    QPointer<TFrmReviewStatusReport> FrmReviewStatusReport;
    QPointer<TFrmPDFLinks> FrmPDFLinks;
    QPointer<TFrmReferrencedSF> FrmReferrencedSF;
    QPointer<TFrmSubmissionHistory> FrmSubmissionHistory;
    QPointer<TFrmFlowNotesTasks> FrmFlowNotesTasks;
    QPointer<TFrmLoading> frmLoading;
    bool m_openingApp = false;
    TStallMonitor* m_stallMonitor = nullptr;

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
    QAction *PrintJob1 = nullptr, *VerifyChecksum2 = nullptr, *mniClearTocCache = nullptr;
    QAction *ProgramHelp1 = nullptr, *OnlineHelp1 = nullptr, *Updates1 = nullptr, *AboutA1 = nullptr;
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
    QToolButton *tbM1sv = nullptr, *tbM2sv = nullptr, *tbM3sv = nullptr, *tbM4sv = nullptr, *tbM5sv = nullptr,
                *tnMReversesv = nullptr, *tbFilterSettingssv = nullptr;
    QToolButton *tbAVM1 = nullptr, *tbAVM2 = nullptr, *tbAVM3 = nullptr, *tbAVM4 = nullptr, *tbAVM5 = nullptr,
                *tbAVReverse = nullptr, *tbAVFilterSettings = nullptr;
    QMenu* PMFilters = nullptr;
    QAction* HierarchicView = nullptr;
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
    QToolButton *tbtnRefresh = nullptr, *tbtnRemoveAll = nullptr, *tbtnRemoveAllVH = nullptr,
                *tbtnRemoveAllFav = nullptr;
    QMenu* pmAppList = nullptr;
    QAction *mniOpenAppList = nullptr, *mniOpenInNewWindow = nullptr, *mniAddAppToFavorites = nullptr, *Removefromlist1 = nullptr;
    QMenu* PMOffline = nullptr;
    QAction *MenuItem3 = nullptr, *MenuItem5 = nullptr, *MenuItem7 = nullptr;
    QAction* AddToOfflineWorkspace2 = nullptr;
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
    QToolButton *tbtnSetRevStatusSubmReady = nullptr, *tbtnSetRevStatusNeedFix = nullptr, *tbtnViewNotes = nullptr,
                *tbtnAddNoteDocLV = nullptr, *tbtnAddNotePLV = nullptr, *tbtnViewTasks = nullptr,
                *tbntAddTaskDocLV = nullptr, *tbtnAddTaskPLV = nullptr, *tbtnDocPre = nullptr, *tbtnDocNext = nullptr;
    // Review filter buttons: sequence tree tool bar, then table-of-contents tool bar (tags 1-5).
    QToolButton *tbtnFNotReviewed = nullptr, *tbtnHasNote = nullptr, *tbtnHasTask = nullptr, *tbtnMyAll = nullptr,
                *tbtnApprovedView2 = nullptr;
    QToolButton *tbtnFNotReviewed2 = nullptr, *tbtnHasNote2 = nullptr, *tbtnHasTask2 = nullptr, *tbtnMyAll2 = nullptr,
                *tbtnApprovedView = nullptr;
    QAction *miReviewStatusReport = nullptr, *ReviewTasksReport1 = nullptr, *miReviewCommentReport1 = nullptr,
            *miMyDocumentList = nullptr, *CommentSearch1 = nullptr;

    QStatusBar* StatusBar1 = nullptr;
    QLabel *RzGlyphStatus1 = nullptr, *RzStatusPane2 = nullptr, *RzStatusPane1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;

    QTimer *Timer2 = nullptr, *Timer3 = nullptr, *Timer4 = nullptr, *TimerBuildStudyList = nullptr,
           *TimerOpenApp = nullptr, *TimerKeepAlive = nullptr, *TimerRefreshNotes = nullptr, *TimerOVRIX = nullptr,
           *tmrClearLog = nullptr;
    // "... not reachable" in the status line while the portal or the review service does not answer.
    QLabel* lblReachability = nullptr;
    // Asks the review service again while it does not answer.
    QTimer* TimerReviewProbe = nullptr;
    // An answer (or none, with why) of the portal's keep-alive or of the review service.
    void PortalReachability(bool answered, const QString& why);
    void ReviewReachability(bool answered, const QString& why);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTimer* m_signalCloseTimer = nullptr; // retries a close asked for by a signal
    void CreateMenus();
    void CreateControls();
    QWidget* CreateNavigationPane();
    QWidget* CreateCentre();
    QWidget* CreateBottomPane();
    QWidget* CreateNotesDock();
    void BindNotesAndTasks();
    void NodeNotesOrTasks(bool notes);
    void TabNotesOrTasks(bool notes);
    // Points the showing notes-and-tasks window at a document's record.
    void PointNotesWindowAt(PItemNodeInfo rec);
public:
    // Whether a control found by name is one of this window's own: not inside the
    // notes-and-tasks window nor in another window (its popup menus count as its own).
    bool IsOwnControl(const QObject* control) const;
    // The notes-and-tasks window lets go of a record about to be freed (null: of every record).
    void NotesWindowForget(PItemNodeInfo rec);
private:
    std::unique_ptr<INotesTasksHost> m_notesHost;
    std::unique_ptr<TRepeatedFailure> m_portalFailure, m_reviewFailure;
    QPointer<QThread> m_reviewProbe;
    QString m_reviewProbeURL;
    void ShowReachability();
    void TimerReviewProbeTimer();
    void CreateTimers();
    void ReadCommandLine();
    void ApplyStripLayout();
    void BindTreeHandlers();
    void OpenAppRun(const QString& path, const QString& dossierFile);
    void BindFilterEngine();
    void BindNavigation();
    void BindViews();
    void BindSubjectMatter();
    void BindSectionAttributeList();
    void AddSubmissionNodes(TVirtualStringTree* tree);
    // Adds an opening warning for every circle of lifecycle references.
    void ReportLifecycleCircles();
    // The broken-sequence warnings: in the warning window when show, else in the log.
    void ShowBrokenSubmissions(bool show = true);
    void BindDocumentSteps();
    void ShowWarningInfoWindow(const QString& text);
    void CreateAppListControls();
    void CreateBookmarkControls();
    void DiscoveryEnded(TDiscoverSubmissionsThd* worker);
    const QList<TLeafInfo*>* VerifyLeafList() const override { return &VerifyLeafInfoList; }
    std::unique_ptr<TTocTreeExportServices> m_tocExportServices;

    std::unique_ptr<TConfigItem> m_configItem;
    std::unique_ptr<TGlobalFilter> m_globalFilter;
    std::unique_ptr<TOperationFilter> m_operationFilter;
    std::unique_ptr<THandshakeMsg> m_handshakeMsg;
    bool m_seamsBound = false;
    std::unique_ptr<TOvrixGlobal> m_ovrixGlobal;
    std::unique_ptr<TMainReviewHost> m_reviewHost;
    std::unique_ptr<TDmParse> m_dmParse;
    std::unique_ptr<TDMDB> m_dmdb;
    QStringList m_brokenSubmissionsInfoList;
    QStringList m_stfFileNameList;
    QString m_appDisplayInfo;
    QString m_homePageShown;
    // The request of a web home page; a newer load drops an older answer.
    QNetworkAccessManager* m_homePageAccess = nullptr;
    QNetworkReply* m_homePageReply = nullptr;
    bool m_exportingContent = false;
    bool m_is33 = false;
    TTOCViewType m_tocViewType = vtCurrentView;
    bool m_shown = false;
    bool m_destroyed = false;
    // The main window's own rows (search results, tabs, node lists) before their tree goes.
    void DropTreeRows(TTreeRowsScope scope, TVirtualStringTree* tree);
    void JoinListWindowsToTreeRows();
    QList<QMetaObject::Connection> m_treeRowWatches;
    bool m_dataFolderRefused = false;
    bool m_closing = false;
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
