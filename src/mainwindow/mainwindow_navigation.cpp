// The navigation pages on the left: the first-visit work of each page, the
// guard that keeps the user on the study page while it is built, the View
// menu's page and display commands, the search entry, and the handlers of the
// selected and clicked node.

#include "mainwindow/mainwindow.h"

#include "core/base/childlookup.h"
#include "core/base/log.h"
#include "core/common/commontext.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "mainwindow/dialogs/loading.h"
#include "mainwindow/downloadstf.h"
#include "mainwindow/mainmessages.h"
#include "mainwindow/stubs_properties.h"
#include "properties/frmsubmissionhistory.h"
#include "mainwindow/stubs_review.h"
#include "review/windows/frmflownotestasks.h"
#include "mainwindow/dialogs/frmreferrencedsf.h"
#include "mainwindow/tocpopup.h"
#include "parsing/displayformat.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "treeviews/filterengine.h"
#include "treeviews/nodetests.h"
#include "treeviews/treeroutines.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBox>
#include <QToolButton>

namespace {

// Drives the navigation pages on the left and reacts to the nodes chosen in their trees. Once the
// signals are bound, a page change by the user runs the page's first-visit work: building its
// tree, filtering it, focusing its first node. State flags carry this from visit to visit, and
// work skipped because data was not ready is tried again next time. Study trees are built under a
// flag that the tab bar's event filter reads, so the user cannot leave meanwhile. Focus changes
// feed the buttons and the notes window; clicks feed the revisions and cross-reference windows.
QString T(const char* key)
{
    return TDmParse::LangText(QString::fromLatin1(key));
}

const QString kTitle = QStringLiteral("TESSARA Fyldo Viewer");

// Holds a flag true for the length of a scope, even when an exception leaves it. It keeps a
// reference, so the flag must outlive it.
struct TFlag
{
    bool& flag;
    bool old;
    explicit TFlag(bool& f) : flag(f), old(f) { flag = true; }
    // Puts back the earlier value instead of false, so guards can nest: an inner one that found
    // true leaves true behind, and the outer one restores false.
    ~TFlag() { flag = old; }
};

TItemNodeInfo* Rec(TVirtualStringTree* tree, PVirtualNode node)
{
    return tree && node ? tree->GetNodeData<TItemNodeInfo>(node) : nullptr;
}

} // namespace

// Meant to run once: the handlers are lambdas, so a second call would connect them again and run
// each of them twice per signal.
void TFrmMain::BindNavigation()
{
    connect(pcLeft, &QTabWidget::currentChanged, this, [this](int) {
        // Page switches made under PageSetByCode or while an application opens skip the
        // first-visit work.
        if (!PageSetByCode && !m_openingApp)
            pcLeftChange();
    });
    // QTabWidget reports a change only after it has happened, so refusing one means catching the
    // input at the tab bar.
    pcLeft->tabBar()->installEventFilter(this);
    connect(pcStudyView, &QTabWidget::currentChanged, this, [this](int) { pcStudyViewChange(); });
    connect(TOC1, &QAction::triggered, this, [this] { TOC1Click(); });
    for (QAction* a : {MyBriefcase1, OfflineWorkspace1})
        if (a)
            connect(a, &QAction::triggered, this, [this] { OfflineWorkspace1Click(); });
    if (BtnOW)
        connect(BtnOW, &QToolButton::clicked, this, [this] { OfflineWorkspace1Click(); });
    connect(FolderView1, &QAction::triggered, this, [this] { FolderView1Click(); });
    connect(SequenceView, &QAction::triggered, this, [this] { SequenceViewClick(); });
    // btnSearchClick reads these numbers to tell the two menu items apart. btnSearch gets none
    // here, which reads as 0 and lets the current page decide.
    miSearch->setProperty("Tag", 1001);
    StudySearch1->setProperty("Tag", 1002);
    connect(btnSearch, &QToolButton::clicked, this, [this] { btnSearchClick(btnSearch); });
    connect(miSearch, &QAction::triggered, this, [this] { btnSearchClick(miSearch); });
    connect(StudySearch1, &QAction::triggered, this, [this] { btnSearchClick(StudySearch1); });
    for (TVirtualStringTreeView* view : {VSTeCTDTOC, VSTeCTDSV, VSTSTFCategoryView}) {
        view->Tree()->OnFocusChanged = [this](TVirtualStringTree* t, PVirtualNode node, TColumnIndex) {
            VSTeCTDTOCChange(t, node);
        };
    }
    // The category tree is left out, since the click handler knows just these two pages.
    for (TVirtualStringTreeView* view : {VSTeCTDTOC, VSTeCTDSV})
        view->Tree()->OnClick = [this](TVirtualStringTree* t) { VSTeCTDTOCClick(t); };
    connect(TimerRefreshNotes, &QTimer::timeout, this, [this] { TimerRefreshNotes->stop(); });
}

// Returning true swallows the event, so the tab bar never sees it. Painting and hovering still
// pass, and a page change made by code is not held back.
bool TFrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (pcLeft && watched == pcLeft->tabBar()) {
        const QEvent::Type t = event->type();
        if ((t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick || t == QEvent::KeyPress
             || t == QEvent::Wheel)
            && !pcLeftChanging())
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Tells whether the user may leave the page now.
bool TFrmMain::pcLeftChanging()
{
    return !BuildingStudyView;
}

// ---------------------------------------------------------------- page change

void TFrmMain::pcLeftChange()
{
    // Enabled first, because the focused lambda below switches them off again when the focus is on
    // the application node.
    btnOpenNode->setEnabled(true);
    btnCloseNode->setEnabled(true);
    TDmParse& p = *m_dmParse;
    const bool application = p.BackboneInfoManager->BackboneType == btApplication;
    const auto viewItems = [this](bool shown) {
        CurrentView1->setVisible(shown);
        CumulativeView1->setVisible(shown);
    };
    // Buttons and scrolling for the focused node of a page's tree.
    const auto focused = [this](TVirtualStringTree* tree) {
        const PVirtualNode node = tree->FocusedNode();
        if (!node)
            return;
        const TItemNodeInfo* r = Rec(tree, node);
        if (r && r->NodeType == ntApplication) {
            btnOpenNode->setEnabled(false);
            btnCloseNode->setEnabled(false);
        }
        tree->ScrollIntoView(node, true);
    };
    QWidget* page = pcLeft->currentWidget();
    TVirtualStringTree* toc = VSTeCTDTOC->Tree();

    if (page == tsTOC) {
        viewItems(application);
        tbnCumulativeView->setVisible(application);
        focused(toc);
        // The filters run on the first visit and again whenever the flag has been cleared. It is
        // set even for an empty tree.
        if (!TocViewFiltered) {
            if (toc->GetFirst())
                DoAllFilters(toc, 0, false);
            TocViewFiltered = true;
        }
    } else if (page == tsSequenceView) {
        viewItems(false);
        TVirtualStringTree* sv = VSTeCTDSV->Tree();
        if (!sv->GetFirst()) {
            // Leaves SeqViewFiltered untouched, so a visit that comes too early is made up for by
            // the next one. The status update at the end is skipped too.
            if (isBuildingTOC || !toc->GetFirst())
                return;
            // Must come before FillSequenceCaptionList, which reads its captions from the nodes of
            // this tree.
            p.AddSubmissionsToSequenceView(sv, nullptr);
            ++SequenceViewBuilds;
            cbSequencesList->clear();
            cbSequencesList->addItems(FillSequenceCaptionList(sv));
            if (cbSequencesList->count() > 0)
                cbSequencesList->setCurrentIndex(0);
            if (m_ovrixGlobal && m_ovrixGlobal->GlobalUser && ViewBuilders.UpdateSequenceReviewMarks) {
                try {
                    ViewBuilders.UpdateSequenceReviewMarks(sv);
                } catch (const std::exception& e) {
                    // Review marks are an extra: a failure is logged and the page is shown without
                    // them.
                    LogDebug(QString::fromUtf8(e.what()));
                }
            }
        }
        if (const PVirtualNode first = sv->GetFirst()) {
            // Happens on each visit that finds nodes, not just the first, so an earlier focus in
            // this tree is given up for the first node.
            sv->SetFocusedNode(first);
            sv->SetSelected(first, true);
            if (!sv->Expanded(first))
                sv->SetExpanded(first, true);
        }
        focused(sv);
        if (!SeqViewFiltered) {
            DoAllFilters(sv, 1, false);
            SeqViewFiltered = true;
        }
    } else if (page == tsActivityView) {
        viewItems(false);
        tbnAVCV->setVisible(application);
        RzGroupBarAV->raise();
        if (RzGroupBarAV->count() == 0) {
            // Without groups the default panel is raised over the group bar that was brought up
            // just before.
            MMDefaultAV->raise();
            tbnAVCV->setEnabled(true);
        }
        if (!ActViewFiltered) {
            if (RzGroupBarAV->count() > 0) {
                ShowLoading(false);
                try {
                    DoAllAVFilters(false);
                } catch (const std::exception& e) {
                    // Caught here so that SetLoadingClose is still reached. The page then counts
                    // as filtered even after a failure, and the next visit does not repeat the
                    // attempt.
                    LogRoutineError("TFrmMain", "pcLeftChange", e);
                }
                SetLoadingClose();
            }
            ActViewFiltered = true;
        }
    } else if (page == tsFolderView) {
        viewItems(false);
        TVirtualStringTree* folder = VSTFolder->Tree();
        // Built when the tree is still empty, from the last opened path, and only if the builder
        // hook is installed.
        if (!folder->GetFirst() && OpenAppSteps.BuildFolderViewTree)
            OpenAppSteps.BuildFolderViewTree(m_configItem->LastOpenedPath);
        if (const PVirtualNode first = folder->GetFirst()) {
            folder->SetFocusedNode(first);
            folder->SetSelected(first, true);
        }
        // One same-file worker at a time.
        const bool running = ViewBuilders.FolderSameFileWorkerRunning && ViewBuilders.FolderSameFileWorkerRunning();
        // Checked on each visit, so a worker that has ended is started again next time. Without
        // the hook that reports a running worker, none is assumed to run.
        if (application && p.ApplicationInfo->Region != QLatin1String("jp") && !running
            && ViewBuilders.StartFolderSameFileWorker) {
            // Cleared before the start, so that this reset cannot fall into the run of the new
            // worker.
            threadFVRSEnd = false;
            ViewBuilders.StartFolderSameFileWorker();
            ++FolderWorkerStarts;
        }
    } else if (page == tsStudyView) {
        viewItems(application);
        if (!toc->GetFirst())
            return;
        TVirtualStringTree* outline = VSTSTF->Tree();
        TVirtualStringTree* category = VSTSTFCategoryView->Tree();
        // An empty outline always needs a build. A filled one is thrown away, together with the
        // category tree made from it, when a refresh was asked for.
        if (!outline->GetFirst()) {
            LoadSTFView = true;
        } else if (needToRefreshSTF) {
            outline->Clear();
            category->Clear();
            LoadSTFView = true;
            needToRefreshSTF = false;
        }
        if (IsHandShakeProtocol() && DownloadSTFWorker && !p.DownloadSTFFinished) {
            // The build waits for the download. LoadSTFView is left as it is, so the work is still
            // due on a later visit, and the flag records that the user has already asked.
            TriedToBuildStudy = true;
            MainMessageDlg(T("str.stf.files.are.downloading"), kTitle, mtWarning, {mbOK}, true);
            return;
        }
        // A build that threw leaves LoadSTFView true, so the next visit tries again.
        if (LoadSTFView)
            BuildCategoryTreeView();
        if (isManualCallStudyList)
            TimerBuildStudyList->start();
    } else if (page == tsNeesCV) {
        viewItems(false);
    }
    ShowViewTypeStatus(*this);
}

// Builds the category tree on demand. The outline is its source, so nothing happens until that has
// nodes, and a category tree that is already filled is kept. whoIsOnTop is updated in any case.
void TFrmMain::pcStudyViewChange()
{
    whoIsOnTop = pcStudyView->currentWidget() == tsOutlineView ? wiOutline : wiCategory;
    TVirtualStringTree* outline = VSTSTF->Tree();
    TVirtualStringTree* category = VSTSTFCategoryView->Tree();
    if (whoIsOnTop != wiCategory || !outline->GetFirst() || category->GetFirst())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    {
        // The inner block ends the guard before the composite nodes are refreshed; until then the
        // tab bar refuses input.
        TFlag building(BuildingStudyView);
        if (ViewBuilders.BuildSTFTreeCategoryView)
            ViewBuilders.BuildSTFTreeCategoryView(outline, category);
        ResetSTFCompositeNodes(category, *m_dmParse);
        if (const PVirtualNode first = category->GetFirst()) {
            category->SetFocusedNode(first);
            category->SetSelected(first, true);
            category->SetExpanded(first, true);
        }
    }
    RefreshSTFCompositeNodes(category);
    QApplication::restoreOverrideCursor();
}

// Builds the study trees again from the table of contents under the wait
// window: the outline, then the category tree when its page is on top; lists
// the study tagging files this build could not read.
void TFrmMain::BuildCategoryTreeView()
{
    TVirtualStringTree* outline = VSTSTF->Tree();
    TVirtualStringTree* category = VSTSTFCategoryView->Tree();
    // Any page other than the outline counts as the category page here.
    const bool categoryShown = pcStudyView->currentWidget() != tsOutlineView;
    {
        TFlag building(BuildingStudyView);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Lives on the stack, so the wait window goes away at the end of this block, before the
        // category tree is handled.
        TFrmWait wait(this);
        wait.show();
        try {
            outline->Clear();
            category->Clear();
            // Emptied before the build, so that the names shown at the end come from this run
            // alone.
            m_stfFileNameList.clear();
            if (ViewBuilders.BuildSTFViewTree)
                ViewBuilders.BuildSTFViewTree(outline);
            // Reached only when nothing was thrown, which is how a failed build stays due.
            LoadSTFView = false;
        } catch (const std::exception& e) {
            LogRoutineError("TFrmMain", "BuildCategoryTreeView", e);
        }
        ShowStatusText(QString());
        if (const PVirtualNode first = outline->GetFirst()) {
            outline->SetFocusedNode(first);
            outline->SetSelected(first, true);
            outline->SetExpanded(first, true);
        }
        // Lowered by hand because the guard would hold it until the end of the block, which is
        // after the refresh.
        BuildingStudyView = false;
        RefreshSTFCompositeNodes(outline);
        QApplication::restoreOverrideCursor();
    }
    if (categoryShown) {
        // setCurrentWidget sends no signal when the page is already current, so the handler is
        // called directly in that case; otherwise the change of page triggers it.
        if (pcStudyView->currentWidget() == tsCategoryView)
            pcStudyViewChange();
        else
            pcStudyView->setCurrentWidget(tsCategoryView);
    }
    if (!IsHandShakeProtocol() && !m_stfFileNameList.isEmpty() && ViewBuilders.ShowSTFFileNameList)
        ViewBuilders.ShowSTFFileNameList();
}

// The signal is sent inside setCurrentWidget, while the guard is still up, so pcLeftChange does
// not run for this command.
void TFrmMain::TOC1Click()
{
    TFlag byCode(PageSetByCode);
    pcLeft->setCurrentWidget(tsTOC);
}

void TFrmMain::FolderView1Click()
{
    TFlag byCode(PageSetByCode);
    pcLeft->setCurrentWidget(tsFolderView);
}

// Changes the sequence tree from hierarchical to sequential display in place, without building it
// again, and keeps the marks of the main menu and the popup alike. The popup or its items may be
// absent.
void TFrmMain::SequenceViewClick()
{
    TVirtualStringTree* sv = VSTeCTDSV->Tree();
    const bool application = m_dmParse->BackboneInfoManager->BackboneType == btApplication;
    QAction* sequential = pmTOCPopup ? pmTOCPopup->findChild<QAction*>(QStringLiteral("miSequentialDisplay1")) : nullptr;
    QAction* hierarchical =
        pmTOCPopup ? pmTOCPopup->findChild<QAction*>(QStringLiteral("miHierarchicalDisplay1")) : nullptr;
    // The menu item's own click has set the mark already; the display was sequential when the other item was marked.
    const bool wasSequential = !(HierarchicView && HierarchicView->isChecked()) && !(hierarchical && hierarchical->isChecked());
    // Nothing to rearrange here, but the mark still needs care: clicking the ticked item unticks
    // it first, and as the display was already sequential, the tick is put back.
    if (!application || wasSequential || !sv->GetFirst()) {
        SequenceView->setChecked(wasSequential || SequenceView->isChecked());
        if (sequential) {
            sequential->setCheckable(true);
            sequential->setChecked(SequenceView->isChecked());
        }
        return;
    }
    for (QAction* a : {HierarchicView, hierarchical})
        if (a)
            a->setChecked(false);
    for (QAction* a : {SequenceView, sequential})
        if (a) {
            a->setCheckable(true);
            a->setChecked(true);
        }
    // Nested nodes are lifted first, so that they take part in the ordering and in the removal of
    // duplicates that follow.
    LiftNestedSequenceNodes(sv);
    OrderSequenceNodes(sv);
    RemoveDuplicateSequenceNodes(sv);
}

void TFrmMain::btnSearchClick(QObject* Sender)
{
    TDmParse& p = *m_dmParse;
    if (!VSTeCTDTOC->Tree()->GetFirst())
        return;
    ShowStatusText(QString());
    QWidget* page = pcLeft->currentWidget();
    // A missing sender or one without the property gives 0, so the current page chooses the search
    // page.
    const int tag = Sender ? Sender->property("Tag").toInt() : 0;
    int searchPage = -1; // keep the search window's page
    bool isTocView = false;
    bool setTocView = true;
    // A menu item overrides the page: 1001 asks for page 0 wherever the user is, and isTocView is
    // true only on the contents page. 1002 asks for page 1 and hands over no view setting at all.
    if (tag == 1001) {
        searchPage = 0;
        isTocView = page == tsTOC;
    } else if (tag == 1002) {
        searchPage = 1;
        setTocView = false;
    } else if (page == tsTOC) {
        searchPage = 0;
        isTocView = true;
    } else if (page == tsStudyView) {
        searchPage = 1;
    }
    // The submission's own region is used when something other than an application is loaded and
    // its SubmissionInfo exists; otherwise the application's.
    const QString region = p.BackboneInfoManager->BackboneType == btApplication || !p.SubmissionInfo
        ? p.ApplicationInfo->Region
        : p.SubmissionInfo->Region;
    QStringList sequences;
    const QStringList* list = nullptr;
    // The sequences are passed along until a search has been made; after that the window gets
    // null. The list is local and valid for the call alone.
    if (!IsPreviousSearched) {
        sequences = p.GetAllSequences();
        list = &sequences;
    }
    if (ViewBuilders.ShowSearch)
        ViewBuilders.ShowSearch(searchPage, setTocView ? &isTocView : nullptr, region, list);
}

void TFrmMain::SortAVTreeAscending()
{
    for (int i = 0; i < RzGroupBarAV->count(); ++i)
        if (QWidget* group = RzGroupBarAV->widget(i))
            for (TVirtualStringTreeView* view : FindChildrenOf<TVirtualStringTreeView>(group))
                view->Tree()->Sort(nullptr, 0, sdAscending, true);
}

// Entry 0 is the application's caption and the submissions follow, while OpenedSubmissionList
// holds submissions alone: caption 3 belongs to list entry 2. It is cleared first, so a tree
// without an application root leaves both empty.
QStringList TFrmMain::FillSequenceCaptionList(TVirtualStringTree* tree)
{
    QStringList list;
    OpenedSubmissionList.clear();
    const PVirtualNode root = tree ? tree->GetFirst() : nullptr;
    TItemNodeInfo* rr = Rec(tree, root);
    if (!rr || rr->NodeType != ntApplication || !rr->AppInfo)
        return list;
    const TApplicationInfo& app = *rr->AppInfo;
    const QString& region = app.Region;
    QString text;
    const auto withDrugs = [&app](const QString& base) {
        return app.DrugNames.trimmed().isEmpty() ? base : base + QLatin1Char(' ') + app.DrugNames;
    };
    // The region decides the source of the caption. Caption "A1" with drug names "B" gives "A1 B"
    // for "us"; folder name "P7" with country filter "DE" gives "P7 <DE>" for "eu".
    if (QStringList{"us", "tw", "za", "au", "th", "cn"}.contains(region)) {
        text = withDrugs(app.Caption);
    } else if (QStringList{"eu", "ch", "gc", "jo"}.contains(region)) {
        text = app.AppFolderName;
        if (!m_globalFilter->CountryFilterStr.isEmpty())
            text += QStringLiteral(" <") + m_globalFilter->CountryFilterStr + QLatin1Char('>');
    } else if (region == QLatin1String("ca")) {
        text = withDrugs(app.AppFolderName);
    } else {
        text = app.Caption;
    }
    // Also stored on the node, so that the tree and the sequence box use the same text.
    rr->nodeDisplayStr = text;
    list.append(text);
    for (PVirtualNode c = tree->GetFirstChild(root); c; c = tree->GetNextSibling(c)) {
        TItemNodeInfo* r = Rec(tree, c);
        // Skipped nodes enter neither list, which keeps their positions one apart.
        if (!r || r->NodeType != ntSubmission || !r->SubmInfo)
            continue;
        r->nodeDisplayStr = m_dmParse->GetFormatSubmissionCaption(r->SubmInfo);
        list.append(r->nodeDisplayStr);
        OpenedSubmissionList.append(r->SubmInfo);
    }
    return list;
}

// ---------------------------------------------------------------- node handlers

void TFrmMain::VSTeCTDTOCChange(TVirtualStringTree* tree, PVirtualNode node)
{
    TItemNodeInfo* r = Rec(tree, node);
    // Removing nodes moves the focus as well, and those changes must not reach the buttons or the
    // notes window.
    if (isRemovingNonChildNodes || !r)
        return;
    // 1.
    const bool on = r->NodeType != ntApplication && r->NodeType != ntCurrent && r->NodeType != ntSubmission
                 && r->NodeType != ntLeaf && r->NodeType != ntSTFLeaf;
    // Opening and closing a node is offered for grouping nodes such as sections, not for the upper
    // levels or for leaves.
    btnOpenNode->setEnabled(on);
    btnCloseNode->setEnabled(on);
    // 2.
    TimerRefreshNotes->stop();
    // 3. The notes-and-tasks window, when it is showing.
    if (!FrmFlowNotesTasks || !FrmFlowNotesTasks->isVisible())
        return;
    FrmFlowNotesTasks->preHandle = 0;
    FrmFlowNotesTasks->prePageNum = 0;
    // Stamped before the record goes to the notes window, so the tree and node can be found from
    // it.
    r->BelongTovstTree = tree;
    r->BelongToNode = node;
    FrmFlowNotesTasks->ItemNodeInfo = r;
    FrmFlowNotesTasks->ShowNoteOrTask =
        FrmFlowNotesTasks->pcNotesAndTasks->currentIndex() != 0 ? swTaskWithoutDoc : swNoteWithoutDoc;
    FrmFlowNotesTasks->ClearAllElements();
    const bool noNotes = r->NodeType == ntCurrent || r->NodeType == ntApplication
                      || (r->NodeType == ntSection && r->UnderCurrentView);
    // These nodes take no notes or tasks. The window is cleared and locked, and the timer stays
    // stopped.
    if (noNotes) {
        FrmFlowNotesTasks->SetNoteBtnsEnabled(false);
        FrmFlowNotesTasks->SetTaskBtnsEnabled(false);
        return;
    }
    // The buttons are enabled for this exact value; for any other user this method leaves them
    // untouched.
    if (m_ovrixGlobal && m_ovrixGlobal->GlobalUser && m_ovrixGlobal->GlobalUser->privilege
        && m_ovrixGlobal->GlobalUser->privilege->reviewNote == QLatin1String("2")) {
        FrmFlowNotesTasks->tbtnNew->setEnabled(true);
        FrmFlowNotesTasks->tbtnAddTask->setEnabled(true);
    }
    // Each focus change stops the timer above and starts it here, so a quick run through the tree
    // ends in one timeout.
    TimerRefreshNotes->start();
}

// Each visible window looks up the focused record for itself. An early return in the first step
// ends the whole handler, so the cross-reference window is not updated either. The tree passed in
// is ignored in favour of the active page's.
void TFrmMain::VSTeCTDTOCClick(TVirtualStringTree*)
{
    // The tree of the active page and its focused record; null ends the handler.
    const auto pageRecord = [this](TVirtualStringTree*& tree) -> TItemNodeInfo* {
        QWidget* page = pcLeft->currentWidget();
        tree = page == tsTOC ? VSTeCTDTOC->Tree() : page == tsSequenceView ? VSTeCTDSV->Tree() : nullptr;
        TItemNodeInfo* r = tree ? Rec(tree, tree->FocusedNode()) : nullptr;
        if (r)
            r->BelongTovstTree = tree;
        return r;
    };
    TVirtualStringTree* tree = nullptr;
    // 1. The revisions window.
    if (FrmSubmissionHistory && FrmSubmissionHistory->isVisible()) {
        TItemNodeInfo* r = pageRecord(tree);
        if (!r)
            return;
        // For "jp" a leaf whose operation is empty or "new" is passed over, and the revisions
        // window keeps its rows. Elsewhere every plain leaf is listed.
        const bool jp = m_dmParse->ApplicationInfo->Region == QLatin1String("jp");
        if (r->NodeType == ntLeaf && r->LeafInfo
            && (!jp || (!r->LeafInfo->operation.isEmpty() && r->LeafInfo->operation != QLatin1String("new")))) {
            // Set before the rows are built, so that they go with the tree that was clicked.
            FrmSubmissionHistory->myVSTTree = tree;
            if (ViewBuilders.ShowLifecycleList)
                ViewBuilders.ShowLifecycleList(r, r->LeafInfo);
        } else if (r->NodeType == ntSTFLeaf) {
            // An index of -1 means the node stands for no single document, so there is no leaf to
            // list.
            TLeafInfo* leaf = r->STFDocContentIndex == -1 ? nullptr : GetNodeDataLeaf(r);
            if (!leaf)
                return;
            FrmSubmissionHistory->myVSTTree = tree;
            if (ViewBuilders.ShowLifecycleList)
                ViewBuilders.ShowLifecycleList(r, leaf);
        }
    }
    // 2. The cross-reference window.
    if (FrmReferrencedSF && FrmReferrencedSF->isVisible()) {
        TItemNodeInfo* r = pageRecord(tree);
        if (!r)
            return;
        TLeafInfo* leaf = r->NodeType == ntLeaf                                        ? r->LeafInfo
                          : r->NodeType == ntSTFLeaf && r->STFDocContentIndex != -1 ? GetNodeDataLeaf(r)
                                                                                     : nullptr;
        if (!leaf)
            return;
        try {
            if (ViewBuilders.ShowCrossReferences)
                ViewBuilders.ShowCrossReferences(r, GetLeafRelativePath(leaf));
        } catch (const std::exception& e) {
            // Logged and not passed on, so the status line below is still cleared.
            LogError(QStringLiteral("Error occured in btnReferenceListClick(). Error msg: ") + QString::fromUtf8(e.what()));
        }
    }
    // 3.
    ShowStatusText(QString());
}

// Works on the category tree whatever page is showing, and does nothing when no node has the
// focus.
void TFrmMain::CollapseCurClick()
{
    TVirtualStringTree* category = VSTSTFCategoryView->Tree();
    if (const PVirtualNode node = category->FocusedNode())
        category->FullCollapse(node);
}
