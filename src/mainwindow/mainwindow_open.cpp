// Opening an application, a sequence, an EAEU dossier, a NeeS folder or a
// plain folder in the main window.

#include "mainwindow/mainwindow.h"

#include "properties/frmverifyresult.h"

#include "core/base/log.h"
#include "core/base/writefailures.h"
#include "core/base/stepclock.h"
#include "core/common/commonfile.h"
#include "core/common/commontext.h"
#include "core/db/dmdb.h"
#include "core/folders/folders.h"
#include "core/lang/messagedlg.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "core/xml/xmldom.h"
#include "mainwindow/documents/contentpagecontrol.h"
#include "mainwindow/dialogs/filterssetting.h"
#include "core/lang/dmlang.h"
#include "mainwindow/dialogs/eaeudialogs.h"
#include "mainwindow/dialogs/loading.h"
#include "mainwindow/mainmessages.h"
#include "mainwindow/dialogs/opensubmerrorinfo.h"
#include "mainwindow/tocpopup.h"
#include "parsing/dmparse.h"
#include "parsing/eaeu.h"
#include "parsing/removexmlcomments.h"
#include "parsing/treeservices.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "review/ovrixglobal.h"
#include "treeviews/nodetests.h"
#include "treeviews/tocexports.h"
#include "treeviews/toctree.h"
#include "treeviews/treeimages.h"

#include <QApplication>
#include <QUrl>
#include <QProcess>
#include <QComboBox>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QToolButton>
#include <QTreeWidget>

#include <optional>

namespace {

// Passes key to the parser's language lookup as Latin-1, so a key has to stay within that
// character set.
QString T(const char* key)
{
    return TDmParse::LangText(QString::fromLatin1(key));
}

const QString kTitle = QStringLiteral("TESSARA Fyldo Viewer");

// Hides or shows a tab without removing it, so the page keeps its place and its index in the tab
// widget. A null tab widget or page is passed over.
void SetTabShown(QTabWidget* pages, QWidget* page, bool shown)
{
    if (pages && page)
        pages->setTabVisible(pages->indexOf(page), shown);
}

// Element names below element whose "filtered" attribute reads "0", depth first.
void AddUnfilteredSectionNames(const TXmlNode& element, QStringList& names)
{
    // A parent's name goes into the list before those of its descendants, and a match does not
    // stop the descent. The element passed in is not tested itself, and a name that occurs twice
    // is listed twice.
    for (TXmlNode c = element.FirstChild(); c; c = c.NextSibling()) {
        if (!c.IsElement())
            continue;
        // The try sits inside the loop and in each level of the recursion, so a failing element
        // costs its own branch at most: its name is shown and the loop goes on with the next
        // sibling.
        try {
            if (c.HasAttribute(QStringLiteral("filtered")) && c.Attribute(QStringLiteral("filtered")) == QLatin1String("0"))
                names.append(c.NodeName());
            AddUnfilteredSectionNames(c, names);
        } catch (const std::exception&) {
            QMessageBox::information(nullptr, kTitle, c.NodeName());
        }
    }
}

} // namespace

// ------------------------------------------------------------------ commands

void TFrmMain::actOpenExecute()
{
    // OpenApp refuses a second open as well, but testing here keeps the folder dialog from
    // appearing while events are being processed inside a running open.
    if (m_openingApp)
        return;
    // IsReopen is a one-time request that takes the path from ReopenPath instead of the dialog. It
    // is cleared before the path is tested, so a folder that no longer exists gives one warning
    // and the next use of the command asks for a folder again.
    if (IsReopen) {
        IsReopen = false;
        if (!QFileInfo(ReopenPath).isDir()) {
            MainMessageDlg(FormatPercentS(T("str.path.not.found"), {ReopenPath}), kTitle, mtWarning, {mbOK}, true);
            return;
        }
        OpenApp(ReopenPath);
        return;
    }
    const QString folder = QFileDialog::getExistingDirectory(this, T("msg.mainunit.select.app.or.subm.folder"),
                                                             m_configItem->LastOpenedPath);
    if (!folder.isEmpty())
        OpenApp(folder);
}

void TFrmMain::actOpenEAEUExecute()
{
    if (m_openingApp)
        return;
    TfrmSelFolderOrFile dlg(this);
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(&dlg);
    if (QFileInfo(m_configItem->LastOpenedPath).isDir())
        dlg.SetCurrentFolder(m_configItem->LastOpenedPath);
    ExecModalDialog(dlg);
    // The text left in edtPath decides whether something is opened, not the return value of the
    // dialog. Blanks around the path are cut off, and an empty text ends the command.
    const QString path = QDir::fromNativeSeparators(dlg.edtPath->text().trimmed());
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    // A file is opened as a dossier together with its folder: for D:/a/b.xml the call is
    // OpenApp("D:/a", "D:/a/b.xml"). Anything else goes on as a folder with no dossier file, and
    // OpenAppRun finds out its kind.
    if (info.isFile())
        OpenApp(info.absolutePath(), info.absoluteFilePath());
    else
        OpenApp(path);
}

// Returns 5 when there is nothing to ask, otherwise the button's code. OpenAppRun gives up on a
// result below 5, so mrCancel has to lie below 5 and mrYes and mrNo must not. It asks before the
// workers stop and the trees are cleared, so after Cancel the shown trees are still there.
int TFrmMain::AskCloseOpenedDocs()
{
    // BackboneType still describes the application that is about to be closed. The two NeeS kinds
    // pass without a question; their tabs are closed later, in step 6 of OpenAppRun.
    const TBackboneType kind = m_dmParse->BackboneInfoManager->BackboneType;
    if (!pcContent || pcContent->count() == 0 || OpenedItemNodeInfoList.isEmpty() || kind == btNeeSApp
        || kind == btNeeSSubm)
        return 5;
    const int answer = MainMessageDlg(T("msg.mainunit.close.opended.docs"), kTitle, mtConfirmation,
                                         {mbYes, mbNo, mbCancel}, true);
    // The documents go to the offline workspace while their tabs and OpenedItemNodeInfoList are
    // still in place. Closing the tabs first could leave nothing to iterate over.
    if (answer == mrYes) {
        if (OpenAppSteps.AddToOfflineWorkspace)
            for (PItemNodeInfo r : OpenedItemNodeInfoList)
                OpenAppSteps.AddToOfflineWorkspace(r);
    }
    // Yes and No both close the tabs and differ just in the offline copy. Cancel leaves every tab
    // open.
    if ((answer == mrYes || answer == mrNo) && OpenAppSteps.CloseAllTabs)
        OpenAppSteps.CloseAllTabs();
    return answer;
}

// ------------------------------------------------------------------ the open

void TFrmMain::OpenApp(const QString& folder, const QString& dossierFile)
{
    // One message for the settings writes of the whole open, after it.
    TWriteFailures writes;
    // Events are processed all through an open: a second open or a close
    // would pull the model and the trees away from under the running one.
    if (m_openingApp) {
        LogWarn(QStringLiteral("Open refused while another open runs: ") + folder);
        return;
    }
    m_openingApp = true;
    // Lowers the flag on each way out, including the return after OpenAppHook. Locals are
    // destroyed in reverse order: the input blocker goes first, then this flag, and writes last,
    // so its message comes when the window can open something again.
    struct TOpening
    {
        bool& flag;
        ~TOpening() { flag = false; }
    } opening{m_openingApp};
    TUserInputBlocker blocker(this);
    QElapsedTimer elapsed;
    elapsed.start();
    // The statistics start from zero here so that the stall figures written at the end cover this
    // open alone.
    if (m_stallMonitor)
        m_stallMonitor->ResetStatistics();
    TStepClock steps;
    // A hook that is set takes the place of the whole open. It runs with the flag raised and input
    // blocked, but no costs are logged after it.
    if (OpenAppHook) {
        OpenAppHook(folder, dossierFile);
        return;
    }
    // An exception from OpenAppRun ends here and does not reach the caller. The run may have
    // stopped between any two steps, so the building flag, the cursor and the loading window are
    // put back by hand; the timings below are written even then.
    try {
        OpenAppRun(folder, dossierFile);
    } catch (const std::exception& e) {
        isBuildingTOC = false;
        QApplication::restoreOverrideCursor();
        LogRoutineError("TFrmMain", "OpenApp", e);
        SetLoadingClose();
    }
    LastOpenSteps = steps.Steps();
    const QString cost = QStringLiteral("OpenApp cost ms: %1").arg(elapsed.elapsed());
    if (!LastOpenSteps.isEmpty())
        LogInfo(QStringLiteral("OpenApp steps ms: ") + steps.Text());
    if (m_stallMonitor) {
        m_stallMonitor->Beat();
        TStallMonitor::Write(cost);
        TStallMonitor::Write(QStringLiteral("OpenApp longest UI stall ms: %1, stalls over %2 ms: %3")
                                 .arg(m_stallMonitor->LongestMs())
                                 .arg(m_stallMonitor->ThresholdMs())
                                 .arg(m_stallMonitor->StallCount()));
    } else {
        LogInfo(cost);
    }
}

void TFrmMain::StartStallMonitor()
{
    if (m_stallMonitor)
        return;
    // The result may be null, in which case the window runs without a monitor. That is why OpenApp
    // tests m_stallMonitor before each use.
    m_stallMonitor = TStallMonitor::FromEnvironment(this);
    if (!m_stallMonitor)
        return;
    // The text is put together when the monitor asks for it, from the state at that moment. With
    // an open running, the bar at 21 and the status "Reading" it gives: opening, progress 21,
    // status "Reading".
    m_stallMonitor->Context = [this] {
        QString text = m_openingApp ? QStringLiteral("opening") : QStringLiteral("idle");
        if (frmLoading)
            text += QStringLiteral(", progress %1").arg(frmLoading->pb1->value());
        const QString status = StatusText();
        if (!status.isEmpty())
            text += QStringLiteral(", status \"") + status + QLatin1Char('"');
        return text;
    };
}

void TFrmMain::OpenAppRun(const QString& path, const QString& dossierFile)
{
    // These references are used across several event rounds below. They stay good because
    // m_openingApp keeps a second open from starting in one of those rounds.
    TDmParse& parser = *m_dmParse;
    TBackboneInfoManager& backbones = *parser.BackboneInfoManager;
    TApplicationInfo& app = *parser.ApplicationInfo;
    TVirtualStringTree* toc = VSTeCTDTOC->Tree();
    TConfigItem& config = *m_configItem;
    // In handshake mode the run leaves the reopen list and LastOpenedPath alone, hides several
    // commands and keeps a region that was set beforehand.
    const bool online = IsHandShakeProtocol();

    // 1.-2.
    LogDebug(QStringLiteral("Open path:") + path);
    LogDebug(QStringLiteral("Open File Name:") + dossierFile);
    jumpToPDFPageIndex = -1;
    isEAEU = false;
    parser.isLoadType = false;

    // 3.
    if (AskCloseOpenedDocs() < 5)
        return;
    // The workers read the model that this open replaces.
    StopBackgroundWorkers();
    // Every window and list lets go of the trees and the model that this open replaces.
    ExpireTreeRows(TTreeRowsScope::Model);

    // 4.
    ToolBar8->setEnabled(true);
    ResetNeeSTocFlags();
    AddInprogressSequence1->setEnabled(false); // enabled again below for an application
    // Collects texts during this open: ReportLifecycleCircles adds to it in step 11, and step 26
    // shows or logs it and empties it again.
    m_brokenSubmissionsInfoList.clear();
    parser.AddSequenceNumberList.Clear(); // added sequences belong to the application they joined
    // Without this the previous application's region could steer the layout and the filters of
    // this one.
    if (!online)
        app.Region.clear();
    ResetGlobalFilter();
    LoadConfigItemFromXml(m_configItem.get());
    LeafListreferrencedsamefile1->setVisible(true);
    TriedToBuildStudy = TriedToOpenSTF = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct TCursor
    {
        ~TCursor()
        {
            // Pops the whole stack of override cursors, not just the one pushed above, so a cursor
            // left behind by a called step cannot outlast the open. As a destructor it also covers
            // the early returns and exceptions.
            while (QApplication::overrideCursor())
                QApplication::restoreOverrideCursor();
        }
    } cursor;
    // The last open may have hidden some of these tabs. All five are shown first, and the branches
    // below and ApplyRegionLayout then hide what does not fit.
    for (QWidget* page : {tsTOC, tsSequenceView, tsStudyView, tsActivityView, tsFolderView})
        SetTabShown(pcLeft, page, true);
    app.ContainSTF = false;
    // Kept because step 8 overwrites BackboneType, while step 6 needs to know what was open
    // before.
    const TBackboneType previousKind = backbones.BackboneType;
    GlobleFilterdList.clear();
    GlobleFilterdListSV.clear();
    GlobleFilterdListAV.clear();
    NotesWindowForget(nullptr);
    toc->Clear();
    VSTeCTDSV->Tree()->Clear();
    cbSequencesList->clear();
    VSTFolder->Tree()->Clear();

    // 5.
    if (online) {
        SetTabShown(pcLeft, tsFolderView, false);
        for (QAction* a : {mniDiscoverSubmissions1, ValidationReport1, ApplicationList1, ViewingHistory1, Favorites1})
            a->setVisible(false);
        Tools1->menuAction()->setVisible(false);
        pnlApplist->setVisible(false);
    } else {
        AddToReopenList(path);
        WriteConfigItemToXml();
        BuildReopenMenu();
        sbHideApplistClick();
    }

    // 6.
    if ((previousKind == btNeeSApp || previousKind == btNeeSSubm) && pcContent->count() > 0 && OpenAppSteps.CloseAllTabs)
        OpenAppSteps.CloseAllTabs();

    // 7.
    ResetViewTypeAndSectionOnly();
    if (m_dmdb)
        m_dmdb->ApplicationId.clear();

    // 8. The kind of folder (after an event round: the resets above take a while).
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QList<TEAEUXmlFile> dossiers;
    // Finishes the open for the kinds that have no backbone to read: both NeeS kinds and the plain
    // folder. It stores kind and path, leaves one tab visible and builds that view. Its callers
    // return straight afterwards, so steps 9 to 30 do not run for them. An empty region leaves
    // app.Region as it is.
    auto otherView = [&](TBackboneType kind, const QString& region, QWidget* page) {
        toc->Clear();
        VSTeCTDSV->Tree()->Clear();
        backbones.BackboneType = kind;
        backbones.BackbonePath = path;
        if (!region.isEmpty())
            app.Region = region;
        if (!online) {
            config.LastOpenedPath = path;
            WriteConfigItemToXml();
        }
        for (QWidget* p : {tsTOC, tsSequenceView, tsStudyView, tsActivityView, tsFolderView})
            SetTabShown(pcLeft, p, false);
        isBuildingTOC = true;
        // Has to follow the loop above, because page can be one of the five tabs just hidden, as
        // tsFolderView is for a plain folder.
        SetTabShown(pcLeft, page, true);
        pcLeft->setCurrentWidget(page);
        // btNone selects the folder view and the NeeS kinds the cumulative view. When the matching
        // step is not set, the tab is shown without being filled here.
        if (kind == btNone && OpenAppSteps.BuildFolderViewTree)
            OpenAppSteps.BuildFolderViewTree(path);
        else if (kind != btNone && OpenAppSteps.BuildNeESCumulativeView)
            OpenAppSteps.BuildNeESCumulativeView(path);
        isBuildingTOC = false;
        UpdateMenusForBackboneType();
    };
    // The first test that holds decides, so the order is the ranking: a given dossier file, an
    // index XML, a submission folder, EAEU dossiers found in the folder, a TOC PDF in the folder,
    // one in its parent, and last the plain folder. A folder with both an index XML and a TOC PDF
    // is therefore opened through its backbone.
    if (!dossierFile.isEmpty()) {
        isEAEU = true;
        if (!IsEAEUDossierXml(dossierFile)) {
            MainMessageDlg(T("str.select.xml.file"), kTitle, mtWarning, {mbOK}, true);
            return;
        }
        backbones.BackboneType = btSubmission;
        parser.EAEUAllLeafList.clear();
        // xmlfileList owns its entries through raw pointers, so they are deleted before the list
        // is cleared; clearing alone would leak them.
        qDeleteAll(xmlfileList);
        xmlfileList.clear();
        SetSingleBackbone(parser, dossierFile);
        app.Region = QStringLiteral("eaeu");
    } else if (HasIndexXml(path)) {
        backbones.BackboneType = btSubmission;
        // The activity tab is kept for whole applications; a single sequence does not show it.
        SetTabShown(pcLeft, tsActivityView, false);
    } else if (IsSubmissionFolder(path)) {
        backbones.BackboneType = btApplication;
        SetTabShown(pcLeft, tsActivityView, true);
        if (!online) {
            // Without the cache database the application still opens (merged afresh).
            try {
                if (m_dmdb)
                    m_dmdb->AddApplication(path);
            } catch (const std::exception& e) {
                LogRoutineError("TFrmMain", "OpenApp", e);
            }
            // An event round between the database's write and the application list's.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            if (OpenAppSteps.RecordOpenedApplication)
                OpenAppSteps.RecordOpenedApplication(path);
            pcApplistChange();
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    } else if (DiscoverEAEUBackbones(parser, path, dossiers) >= 1) {
        qDeleteAll(xmlfileList);
        xmlfileList.clear();
        // Each entry is copied to the heap, because dossiers is local to this run while
        // xmlfileList is still read later, for instance by ShowEAEUXmlListIfDuplicates.
        for (const TEAEUXmlFile& f : dossiers)
            xmlfileList.append(new TEAEUXmlFile(f));
        isEAEU = true;
        app.Region = QStringLiteral("eaeu");
        parser.EAEUAllLeafList.clear();
    } else if (FindTocPdf(path)) {
        if (!online) {
            if (OpenAppSteps.RecordOpenedApplication)
                OpenAppSteps.RecordOpenedApplication(path);
            pcApplistChange();
        }
        SetTabShown(pcLeft, tsNeesCV, true);
        otherView(btNeeSApp, QStringLiteral("Nees"), tsNeesCV);
        return;
    } else if (FindTocPdf(QDir(path).filePath(QStringLiteral("..")))) {
        // The TOC PDF lies one level up: when /x/0001 is opened and the PDF is in /x, the folder
        // counts as a single submission. Unlike the application above, it is not recorded in the
        // application list.
        otherView(btNeeSSubm, QStringLiteral("Nees"), tsNeesCV);
        return;
    } else {
        // IsEctd4Folder changes the wording of the message and nothing else; both cases end in the
        // folder view.
        MainMessageDlg(T(IsEctd4Folder(path) ? "msg.mainunit.file.open.ectd4.folder.view"
                                             : "msg.mainunit.file.open.folder.view"),
                       kTitle, mtWarning, {mbOK}, true);
        otherView(btNone, QString(), tsFolderView);
        return;
    }

    // 9.-10.
    ShowStatusText(T("msg.mainunit.processing.data"));
    backbones.BackbonePath = path;
    m_globalFilter->SubmissionTypeFilters.clear();
    SetFilterSettingsBtnStatus(false);
    SubmissionMatrix2->setVisible(false);
    ShowLoading(backbones.BackboneType == btApplication);
    // The bar moves to fixed marks set by this method: 2 before the read, 21 after it, 22 before
    // the expansion, then 95, 97 and 100. A new step should keep to this rising order.
    SetLoadingProgress(2);
    mmPromotionalMaterial->setVisible(false);

    // 11.
    if (isEAEU) {
        parser.FillBackboneInfoListEAEU(path);
        if (OpenAppSteps.RecordOpenedApplication)
            OpenAppSteps.RecordOpenedApplication(path);
        if (!online)
            pcApplistChange();
    } else {
        MarkStep(QStringLiteral("start"));
        parser.FillBackboneInfoList(path);
    }
    // The old index belongs to the model just replaced. It is dropped after the new model has been
    // read and before a worker starts to fill the index again.
    ResetLifecycleIndex();
    MarkStep(QStringLiteral("read"));
    // The lifecycle index is filled on a worker while the first levels are
    // built; the model stays as read until it is joined below.
    std::optional<TLifecycleIndexAhead> indexAhead;
    // For other kinds indexAhead stays empty, and the wait in step 21 is skipped.
    if (backbones.BackboneType == btApplication) {
        // The read's last stretch and the circle search in turns of their own.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // Runs before the worker is started, so the search for circles and the filling of the
        // index do not overlap.
        ReportLifecycleCircles();
        // Declared outside this block because the worker has to live on past it: step 21 waits for
        // it, with event rounds in between, before the tree is expanded.
        indexAhead.emplace();
    }

    // 12.-14.
    if (app.ContainsUS33Sequence)
        mmPromotionalMaterial->setVisible(true);
    // Read after the model has been filled, since the region is set on the way there. The later
    // steps use this copy and so agree on one region, even if app.Region changes during an event
    // round.
    const QString region = app.Region;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    ShowStatusText(T("msg.mainunit.init.data"));
    SetLoadingProgress(21);
    // Saved after the read, so a folder whose read throws does not become the start folder of the
    // next dialog. The reopen list, in contrast, was already written in step 5.
    if (!online) {
        config.LastOpenedPath = path;
        WriteConfigItemToXml();
    }

    // 15. First levels of the table of contents.
    isBuildingTOC = true;
    // the review marks of the whole tree are asked once, when its first levels are built
    struct TRefreshHold
    {
        // The hold lasts until OpenAppRun returns, not just until the first levels exist. Tying
        // the release to the destructor keeps an exception from leaving the refresh held for good.
        TRefreshHold() { TUpdateTreeOvrixThd::Hold(); }
        ~TRefreshHold() { TUpdateTreeOvrixThd::Release(); }
    } refreshHold;
    if (backbones.BackboneType == btSubmission) {
        parser.AddSingleSubmissionToTreeView(toc, nullptr);
    } else {
        if (region == QLatin1String("eu"))
            SubmissionMatrix2->setVisible(true);
        parser.AddApplicationToTreeView(toc, nullptr);
        // A fallback: it adds the sequence nodes when the parser's call above has made none, and
        // otherwise leaves the tree alone.
        AddSubmissionNodes(toc);
        MarkStep(QStringLiteral("tree"));
        // The Sequences tab is built on its first visit.
    }
    TocHandlers->Bind(toc);

    // 16.-17. (the lifecycle model comes from the parser's completed build)
    pcLeft->setCurrentWidget(tsTOC);
    lvSearchResult->clear();
    lvSearchResultSTF->clear();
    lvOfflineList->clear();
    if (online && lvOfflineList->columnCount() > 5)
        lvOfflineList->setColumnHidden(5, true);
    pcBottom->setTabText(0, T("msg.searchthread.searchresult.caption"));
    if (OpenAppSteps.LoadOfflineNodeInfoListFromXml)
        OpenAppSteps.LoadOfflineNodeInfoListFromXml();

    // 18.
    if (const PVirtualNode first = toc->GetFirst()) {
        toc->SetFocusedNode(first);
        toc->SetSelected(first, true);
        if (!toc->Expanded(first))
            toc->SetExpanded(first, true);
    }

    // 19.-20.
    // The types as the filter's region rule reads them (envelopes where the region keeps them).
    const QStringList types = GetAllSubmissionTypes();
    // With no types found the filter stays empty, as cleared in step 9, and so carries nothing
    // over from the previous application.
    if (!types.isEmpty())
        m_globalFilter->SubmissionTypeFilters = types;
    LoadSTFView = true;
    IsPreviousSearched = false;
    HideTopLine();
    ShowStatusText(QString());
    SetLoadingProgress(22);
    MarkStep(QStringLiteral("prepare"));

    // 21.
    if (indexAhead)
        indexAhead->Wait([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    LogInfo(QStringLiteral("Expanding ToC tree begin "));
    const qint64 expandStart = GetTickCount();
    ExpandTopLevelNodes(toc, VSTeCTDExpanding);
    LogInfo(QStringLiteral("Expanding ToC tree cost seconds: ") + ElapsedMsText(expandStart));
    MarkStep(QStringLiteral("toc_expansion"));

    // 22.-25.
    isBuildingTOC = false;
    SetLoadingProgress(95);
    // The names are loaded, then reduced for the shown modules, and tested right below. In another
    // order Filtered could count section names that no longer apply.
    LoadSectionFilterNames();
    RemoveSectionFiltersOfShownModules();
    TGlobalFilter& f = *m_globalFilter;
    // True as soon as one filter is in force. SubmissionTypeFilters is left out on purpose of the
    // result: step 20 fills it with the types present, so counting it would mark nearly any open
    // as filtered.
    f.Filtered = f.Module1Filter || f.Module2Filter || f.Module3Filter || f.Module4Filter || f.Module5Filter
        || f.OperationNewFilter || f.OperationAppendFilter || f.OperationReplaceFilter || f.OperationDeleteFilter
        || !FilteredSectionsNameList.isEmpty() || f.SubmissionDateFilter || !f.SequenceFilters.isEmpty();
    SetFilterSettingsBtnStatus(f.Filtered);
    UpdateModuleButtons();
    if (f.Filtered && OpenAppSteps.DoAllFilters) {
        OpenAppSteps.DoAllFilters();
        // A false flag marks a view to which the filters have not been applied yet. DoAllFilters
        // has just handled the table of contents, so the other two remain open. In the else branch
        // there is nothing to apply, and all three count as done.
        TocViewFiltered = true;
        SeqViewFiltered = ActViewFiltered = false;
        MainMessageDlg(T("msg.mainunit.change.filter.setting"), kTitle, mtInformation, {mbOK}, true);
    } else {
        TocViewFiltered = SeqViewFiltered = ActViewFiltered = true;
    }

    // 26. The broken sequences: shown when the setting asks for it, else logged.
    if (!online && !m_brokenSubmissionsInfoList.isEmpty())
        ShowBrokenSubmissions(m_configItem->ShowWarningInfo);
    m_brokenSubmissionsInfoList.clear();

    // 27.-30.
    if (region == QLatin1String("eaeu") && OpenAppSteps.FilterTreeNodes)
        OpenAppSteps.FilterTreeNodes();
    SetLoadingProgress(97);
    ApplyRegionLayout(region);
    OpenedSubmissionList.clear();
    for (int i = 0; i < app.GetSubmissionCount(); ++i)
        OpenedSubmissionList.append(app.GetSubmissionByIndex(i));
    SetLoadingProgress(100);
    LogDebug(QStringLiteral("OpenApp 10078 loading close"));
    SetLoadingClose();
    if (frmLoading) {
        LogDebug(QStringLiteral("frmLoading still exists"));
        // A loading window that outlives SetLoadingClose is deleted here, so that it cannot stay
        // on screen after the open.
        delete frmLoading.data();
    }
    MarkStep(QStringLiteral("finish"));
}

// ------------------------------------------------------------------ helpers

void TFrmMain::AddToReopenList(const QString& path)
{
    QStringList& list = m_configItem->ReopenList;
    // Removing first turns a repeated open into a move to the front. Paths are compared exactly,
    // so two spellings of one folder make two entries.
    list.removeAll(path);
    list.insert(0, path);
    while (list.size() > 9)
        list.removeLast();
}

void TFrmMain::AddSubmissionNodes(TVirtualStringTree* tree)
{
    // The sequences hang below the first top-level node, so an empty tree gets none.
    const PVirtualNode root = tree->GetFirst();
    if (!root)
        return;
    // A single sequence node among the children is enough to leave, which keeps a second call from
    // adding duplicates.
    for (PVirtualNode c = tree->GetFirstChild(root); c; c = tree->GetNextSibling(c)) {
        const TItemNodeInfo* r = tree->GetNodeData<TItemNodeInfo>(c);
        if (r && r->NodeType == ntSubmission)
            return; // the parser made them
    }
    TApplicationInfo& app = *m_dmParse->ApplicationInfo;
    tree->BeginUpdate();
    // The list is sorted newest first: the oldest comes first in the tree.
    for (int i = app.GetSubmissionCount() - 1; i >= 0; --i) {
        const PVirtualNode node = tree->AddChild(root);
        TItemNodeInfo* r = tree->GetNodeData<TItemNodeInfo>(node);
        r->NodeType = ntSubmission;
        // The node points into the model and holds no copy of the sequence. The trees therefore
        // have to let go of their nodes before the model is replaced, as OpenAppRun does in steps
        // 3 and 4.
        r->SubmInfo = app.GetSubmissionByIndex(i);
        r->BelongToNode = node;
        r->BelongTovstTree = tree;
        m_dmParse->AddTempLoadingNode(tree, node);
    }
    tree->EndUpdate();
}

void TFrmMain::ReportLifecycleCircles()
{
    if (!m_dmParse || !m_dmParse->ApplicationInfo)
        return;
    for (const QList<TLeafInfo*>& circle : FindLifecycleCircles(*m_dmParse->ApplicationInfo)) {
        // A circle of one leaf is a document that names itself; a longer one runs over several
        // documents, such as A to B and back to A. Each case has its own message.
        QString entry = circle.size() == 1
                            ? LangTextOr(QStringLiteral("msg.lifecycle.refers.to.itself"),
                                         QStringLiteral("A document refers to itself as the document it modifies; "
                                                        "the reference is not followed:"))
                            : LangTextOr(QStringLiteral("msg.lifecycle.refers.in.circle"),
                                         QStringLiteral("Documents refer to one another in a circle as the documents "
                                                        "they modify; the circle is not followed:"));
        // Each leaf adds one row, for example: 0001  id7  replace  "Title"  followed by its
        // modified_file. Rows are parted by a carriage return and not a newline, so the splitting
        // in ShowWarningInfoWindow keeps a circle together as one entry. A leaf without SubmInfo
        // gets an empty sequence number.
        for (const TLeafInfo* L : circle)
            entry += QLatin1Char('\r') + (L->SubmInfo ? L->SubmInfo->SequenceNumber : QString()) +
                     QStringLiteral("  ") + L->ID + QStringLiteral("  ") + L->operation + QStringLiteral("  \"") +
                     L->title + QStringLiteral("\"  ") + L->modified_file;
        // The empty second string becomes a blank line between entries in ShowBrokenSubmissions
        // and takes no number.
        m_brokenSubmissionsInfoList << entry << QString();
    }
}

void TFrmMain::ShowBrokenSubmissions(bool show)
{
    QString text;
    int number = 0;
    // Blank entries pass through as empty lines and the others are numbered from 1. The list "A",
    // "", "B", "" becomes [1], A, a blank line, [2], B and a blank line.
    for (const QString& entry : m_brokenSubmissionsInfoList) {
        if (entry.trimmed().isEmpty()) {
            text += entry + QLatin1Char('\n');
            continue;
        }
        // The number is filled in before the entry is appended, so a percent sign inside the entry
        // is not taken for a placeholder.
        text += QStringLiteral("[%1]\n").arg(++number) + entry + QLatin1Char('\n');
    }
    // The text is not lost when the window is switched off or its step is not set: it goes to the
    // log as a warning.
    if (show && OpenAppSteps.ShowWarningInfo)
        OpenAppSteps.ShowWarningInfo(text);
    else
        LogWarn(text);
}

void TFrmMain::LoadSectionFilterNames()
{
    // Cleared before the first return, so a region without filters, a missing file or one that
    // does not parse leaves no section names from the previous open.
    FilteredSectionsNameList.clear();
    const QString region = m_dmParse->ApplicationInfo->Region;
    // EAEU dossiers have no section filters: nothing to load, nothing to say.
    if (region.isEmpty() || region == QLatin1String("eaeu"))
        return;
    const QString userCopy = UserSectionFilterCopy(region, m_dmParse->GetSectionFilterSettingsFileFullName());
    if (userCopy.isEmpty()) {
        ShowStatusText(T("msg.mainunit.no.filter.settings.file"));
        return;
    }
    TXmlDocument doc;
    if (!doc.LoadFromFile(userCopy) || !doc.DocumentElement()) {
        LogWarn(QStringLiteral("The section filter file does not parse: ") + userCopy);
        return;
    }
    TXmlNode root = doc.DocumentElement();
    RemoveXMLComments(root);
    // The root's own attribute is not looked at; the names come from the elements below it.
    AddUnfilteredSectionNames(root, FilteredSectionsNameList);
}

void TFrmMain::ApplyRegionLayout(const QString& region)
{
    // 1.
    while (RzGroupBarAV->count() > 0) {
        // Taking an item out of a QToolBox does not delete its widget. The pointer is fetched
        // first, because after the removal index 0 stands for the next page.
        QWidget* w = RzGroupBarAV->widget(0);
        RzGroupBarAV->removeItem(0);
        delete w;
    }
    MMDefaultAV->raise();
    UpdateActivityViewPanels();
    SequenceInAVList.clear();
    UpdateMenusForBackboneType();
    // 2.
    if (VSTeCTDTOC->Tree()->GetFirst()) {
        tbnCumulativeView->setEnabled(true);
        STViewMode->setText(T("ectd.current"));
        // The text is shared with a menu item, and its mnemonic ampersand would show up in a
        // tooltip.
        tbnCumulativeView->setToolTip(T("msg.mainunit.mi.to.cumulative.view").remove(QLatin1Char('&')));
        tbnCumulativeView->setProperty("ImageIndex", 18);
        if (QAction* sw = pmTOCPopup->findChild<QAction*>(QStringLiteral("SwitchViewType")))
            sw->setProperty("ImageIndex", 41);
        tbnCumulativeView->setChecked(false);
        CurrentView1->setCheckable(true);
        CurrentView1->setChecked(true);
        CumulativeView1->setCheckable(true);
        CumulativeView1->setChecked(false);
    }
    // Every open starts in the current view: its texts, whatever the last application showed.
    CurrentView1->setCheckable(true);
    CurrentView1->setChecked(true);
    CumulativeView1->setCheckable(true);
    CumulativeView1->setChecked(false);
    UpdateViewTypeControls(*this);
    ShowViewTypeStatus(*this);
    // 3.
    DisplayStudyList1->setVisible(true);
    DisplayRegulatoryActivityList1->setVisible(true);
    // The current and cumulative views and the activity list are offered for a whole application
    // and hidden for a single sequence. The region rules in part 4 come later and can hide more,
    // so the two parts must keep this order.
    const bool whole = m_dmParse->BackboneInfoManager->BackboneType == btApplication;
    for (QAction* a : {CurrentView1, CumulativeView1, DisplayRegulatoryActivityList1})
        a->setVisible(whole);
    tbnCumulativeView->setVisible(whole);
    if (whole) {
        AddInprogressSequence1->setEnabled(true);
        AddInprogressSequence1->setProperty("ImageIndex", 30);
    }
    // Items some regions hide (those of other windows when they exist).
    const auto shown = [this](const char* name, bool visible) {
        // Looks the actions up by object name, so several of the same name are all switched, and a
        // name that matches nothing is passed over.
        for (QAction* a : findChildren<QAction*>(QString::fromLatin1(name)))
            a->setVisible(visible);
    };
    const bool jp = region == QLatin1String("jp");
    for (const char* name : {"N1", "N18", "HierarchicView", "miHierarchicalDisplay1", "miSequentialDisplay1"})
        shown(name, !jp);
    // Undoes what an earlier Japanese application left behind: part 4 hides SequenceView for jp.
    if (!jp)
        SequenceView->setVisible(true);
    shown("ActivityView1", region != QLatin1String("kr") && region != QLatin1String("eaeu"));
    ApplyRegionFont(region);
    // 4.
    auto study = [&](bool shown) {
        SetTabShown(pcLeft, tsStudyView, shown);
        StudySearch1->setVisible(shown);
    };
    // The regions fall into three groups: study view with the category tab, study view without it,
    // and no study view. A region in none of them, an empty one included, keeps the tabs as
    // OpenAppRun set them.
    if (region == QLatin1String("us") || region == QLatin1String("ca") || region == QLatin1String("tw")
        || region == QLatin1String("ch")) {
        study(true);
        pcStudyView->setCurrentWidget(tsOutlineView);
        pcStudyView->setTabVisible(pcStudyView->indexOf(tsCategoryView), true);
        if (region == QLatin1String("ch"))
            DisplayStudyList1->setVisible(true);
    } else if (QStringList{QStringLiteral("eu"), QStringLiteral("gc"), QStringLiteral("za"), QStringLiteral("au"),
                           QStringLiteral("th"), QStringLiteral("jo")}
                   .contains(region)) {
        study(true);
        pcStudyView->setCurrentWidget(tsOutlineView);
        pcStudyView->setTabVisible(pcStudyView->indexOf(tsCategoryView), false);
    } else if (region == QLatin1String("jp") || region == QLatin1String("kr") || region == QLatin1String("eaeu")) {
        study(false);
        DisplayStudyList1->setVisible(false);
        DisplayRegulatoryActivityList1->setVisible(false);
        SetTabShown(pcLeft, tsActivityView, false);
        if (region == QLatin1String("jp"))
            for (QAction* a : {LeafListreferrencedsamefile1, SequenceView})
                a->setVisible(false);
        if (region == QLatin1String("eaeu")) {
            SetTabShown(pcLeft, tsFolderView, false);
            AddInprogressSequence1->setVisible(false);
            ValidationReport1->setVisible(false);
            LeafListreferrencedsamefile1->setVisible(false);
            ShowEAEUXmlListIfDuplicates();
        }
    }
    // 5.-6.
    Chronology1->setVisible(region != QLatin1String("eu"));
    if (IsHandShakeProtocol())
        ValidationReport1->setVisible(false);
    lvSearchResult->clear();
    lvSearchResultSTF->clear();
    lvSearchResult->setVisible(true);
    lvSearchResultSTF->setVisible(false);
    VerifyList.Clear();
}

// ------------------------------------------------------------------ tree events

void TFrmMain::BindTreeHandlers()
{
    TocHandlers = std::make_unique<TTocTreeHandlers>();
    TTocTreeHandlers& h = *TocHandlers;
    h.Parser = m_dmParse.get();
    h.Services = this;
    // The handlers get the addresses of the window's own flags, so both sides read and write the
    // same values. The window's members have to outlive TocHandlers, which also holds for the
    // lambdas that capture this.
    h.isRemovingNonChildNodes = &isRemovingNonChildNodes;
    h.VSTeCTDExpanding = &VSTeCTDExpanding;
    h.isEmptyNodeAtXY = &isEmptyNodeAtXY;
    h.isDblClickOnSTFComposite = &isDblClickOnSTFComposite;
    h.TocViewFiltered = &TocViewFiltered;
    h.threadRSEnd = &threadRSEnd;
    h.IsCurrentViewChecked = [this] { return TOCViewType() == vtCurrentView; };
    h.AVViewType = &AVViewType;
    h.SetExpandButtonsEnabled = [this](bool on) {
        btnOpenNode->setEnabled(on);
        btnCloseNode->setEnabled(on);
    };
    h.StartFlashTimer = [this] { Timer3->start(); };
    h.StartSameFileWorker = [this](TVirtualStringTree* t) { StartSameFileWorker(t); };
    h.MarkSameFileNodes = [this](TVirtualStringTree* t) { MarkCrossReferences(t, nullptr); };
    h.DoAllFilters = [this](TVirtualStringTree*, PVirtualNode) {
        // Tested at each call rather than now, so the step may be set after the handlers are
        // bound. The tree and node passed in are ignored.
        if (OpenAppSteps.DoAllFilters)
            OpenAppSteps.DoAllFilters();
    };

    h.GetOpenedPageIndex = [this](PItemNodeInfo r) { return GetOpenedPageIndex(r); };
    h.ActivateContentTab = [this](int index) {
        pcContent->SetActivePageIndex(index);
        pcContentChange();
    };
    h.OpenDocFile = [this](PItemNodeInfo r) { OpenDocFile(r, true); };

    TVirtualStringTree* toc = VSTeCTDTOC->Tree();
    h.Bind(toc);
    toc->OnDblClick = [this](TVirtualStringTree*) { miOpenNewTabClick(); };
    // A document with child nodes opens and keeps its expansion.
    toc->OnDblClickKeepsExpansion = [](TVirtualStringTree* tree, PVirtualNode node) {
        const TItemNodeInfo* r = tree->GetNodeData<TItemNodeInfo>(node);
        return r && (r->NodeType == ntLeaf || r->NodeType == ntPhysicsFile || r->NodeType == ntSTFLeaf);
    };
    VSTeCTDTOC->setIndentation(12);
    TreeServices().VSTeCTDTOC = toc;

    // The sequence tree shares the icon, order, Enter-key and mouse-down handlers.
    TVirtualStringTree* sv = VSTeCTDSV->Tree();
    TreeServices().VSTeCTDSV = sv;
    sv->SetImages(ImageListTree());
    // Takes over what toc has at this moment, so Bind and the two double-click assignments above
    // have to come first.
    sv->OnGetImageIndex = toc->OnGetImageIndex;
    sv->OnCompareNodes = toc->OnCompareNodes;
    sv->OnGetSortKey = toc->OnGetSortKey;
    sv->OnKeyPress = toc->OnKeyPress;
    sv->OnMouseDown = toc->OnMouseDown;
    VSTFolder->Tree()->OnKeyPress = toc->OnKeyPress;
    sv->OnDblClick = toc->OnDblClick;
    sv->OnDblClickKeepsExpansion = toc->OnDblClickKeepsExpansion;

    // Holds a plain pointer to TocHandlers, and SetTreeExportServices in turn gets a plain pointer
    // to this object. If TocHandlers is ever made anew, both calls have to be repeated, as they
    // are here.
    m_tocExportServices = std::make_unique<TTocTreeExportServices>(TocHandlers.get());
    SetTreeExportServices(m_tocExportServices.get());
    { void BindSequenceViewTree(TFrmMain&); BindSequenceViewTree(*this); } // mainwindow_seqview.cpp
    BindDocumentSteps();
    BindSearchCommands();
}

void TFrmMain::BindDocumentSteps()
{
    // Fills two of the steps; the code that runs a step tests it first, because a step may be
    // unset.
    OpenAppSteps.CloseAllTabs = [this] { CloseAllTabs1Click(); };
    OpenAppSteps.ShowWarningInfo = [this](const QString& text) { ShowWarningInfoWindow(text); };
}

void TFrmMain::ShowWarningInfoWindow(const QString& text)
{
    // The box shows ShowWarningInfo: whether the next open shows this window.
    TFrmOpenSubmErrorInfo frm(this, m_configItem.get(), [this] { WriteConfigItemToXml(); });
    frm.setWindowTitle(QStringLiteral("Warning Information"));
    frm.mmWarningInfo->clear();
    // A text that ends in a newline splits into one empty piece too many, which is dropped.
    // "[1]\nA\n\n" gives four pieces and leaves three lines: [1], A and a blank one.
    QStringList lines = text.split(QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')))
        lines.removeLast();
    for (const QString& entry : lines) {
        frm.mmWarningInfo->appendPlainText(entry);
        // Handling events after each line keeps the program responding while a long list is added.
        QCoreApplication::processEvents();
    }
    TQuestionScope asking;
    if (WarningInfoShowHook)
        WarningInfoShowHook(frm);
    else
        frm.exec();
}

void TFrmMain::ShowEAEUXmlListIfDuplicates()
{
    // Desktop mode only: several dossier files of one sequence were found.
    if (IsHandShakeProtocol() || !m_configItem->ShowEAEUXmlList)
        return;
    // The duplicate test works on values, so the entries are copied and null pointers left out.
    // The dialog below gets the member list itself, not this copy.
    QList<TEAEUXmlFile> files;
    for (const TEAEUXmlFile* f : xmlfileList)
        if (f)
            files.append(*f);
    if (!HasDuplicateSequence(files))
        return;
    TfrmEAEUXmlFileList dlg(this, &xmlfileList);
    ExecModalDialog(dlg);
    // A checked box turns the setting off, and the test at the top of this method then returns
    // before it searches for duplicates.
    m_configItem->ShowEAEUXmlList = !dlg.cbNoPro->isChecked();
    // A failed write is logged here. Passed on, it would end in OpenApp's catch and cut off the
    // rest of the layout and the open.
    try {
        WriteConfigItemToXml();
    } catch (const std::exception& e) {
        LogRoutineError("TFrmMain", "ApplyRegionLayout", e);
    }
}

void TFrmMain::ApplyRegionFont(const QString& region)
{
    // Taiwanese titles in a CJK face (the program's stand-in for Microsoft YaHei).
    const bool tw = region == QLatin1String("tw");
    for (QWidget* w : std::initializer_list<QWidget*>{VSTeCTDTOC, VSTeCTDSV, MMDefaultAV, VSTSTF, lvSearchResult}) {
        if (!w)
            continue;
        QFont f = w->font();
        // Other regions get the application's default font, which also takes back the face set for
        // an earlier Taiwanese application.
        if (tw)
            f.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Microsoft YaHei")});
        else
            f = QFont();
        w->setFont(f);
    }
}
