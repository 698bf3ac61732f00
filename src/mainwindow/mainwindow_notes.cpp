// The main window's side of the notes-and-tasks window: its menu and notes
// pane commands, the refresh timer, the notes pane for an opened document,
// the page routines the window calls, and what the review windows need of
// the main window (INotesTasksHost).

#include "mainwindow/mainwindow.h"

#include "core/base/childlookup.h"
#include "core/base/log.h"
#include "core/lang/dmlang.h"
#include "core/lang/savefiledialog.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "core/model/configitem.h"
#include "core/model/stfmodel.h"
#include "core/common/commontext.h"
#include "mainwindow/documents/contentpagecontrol.h"
#include "mainwindow/documents/framepdf.h"
#include "mainwindow/mainmessages.h"
#include "mainwindow/stubs_review.h"
#include "parsing/dmparse.h"
#include "platform/pdfcontrol/pdfcontrol.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "review/windows/frmflownotestasks.h"
#include "review/windows/notestaskshost.h"
#include "review/windows/reviewreports.h"
#include "treeviews/displaytext.h"
#include "treeviews/nodetests.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QToolBar>
#include <QFileDialog>
#include <QMenu>
#include <QTabBar>
#include <QToolButton>


// The review windows' host: the main window.
class TMainNotesHost : public INotesTasksHost
{
public:
    // The host keeps a bare pointer to the window that creates and owns it (see NotesTasksHost),
    // so it must not be handed to code that can outlive that window.
    explicit TMainNotesHost(TFrmMain* frm) : m(frm) {}

    // The result is borrowed from OvrixGlobal and must not be deleted. It is null while there is
    // no OvrixGlobal or no interface in it, so a caller has to test it.
    TOvrixInterface* Facade() override
    {
        return m->OvrixGlobal() ? m->OvrixGlobal()->OvrixInteface.get() : nullptr;
    }
    TUser* User() override { return m->OvrixGlobal() ? m->OvrixGlobal()->GlobalUser : nullptr; }
    void SetRefreshTimer(bool on) override
    {
        // QTimer::start on a running timer begins its interval again, so repeated calls put the
        // refresh off and leave a single tick pending.
        if (on)
            m->TimerRefreshNotes->start();
        else
            m->TimerRefreshNotes->stop();
    }
    quintptr ActiveTabId() override { return m->ActiveContentTabId(); }
    int CurrentPageNum() override { return m->GetCurrentPageNum(); }
    void GoToPage(int page) override { m->GoToCurrentPdfPage(page); }
    // The caller owns the returned object. Null comes back without an OvrixGlobal or a record, and
    // whatever the global's own lookup yields is passed on, null included.
    std::unique_ptr<TAnnotatedObject> GetAnnotatedObject(TItemNodeInfo* rec) override
    {
        TOvrixGlobal* g = m->OvrixGlobal();
        if (!g || !rec)
            return nullptr;
        // the sequence tree names documents of eCTD backbones, the NeeS tree those of NeeS ones
        const TBackboneInfoManager* bm = DmParse ? DmParse->BackboneInfoManager.get() : nullptr;
        // With no parser or no backbone this stays false, so the sequence tree is the default
        // here; ReviewTasksReport1Click falls to the NeeS tree in that case.
        const bool nees = bm && (bm->BackboneType == btNeeSApp || bm->BackboneType == btNeeSSubm);
        TVirtualStringTree* tree = nees ? m->vstNeESCumulativeView->Tree() : m->VSTeCTDSV->Tree();
        return std::unique_ptr<TAnnotatedObject>(g->GetAnnotatedObject(rec, tree, aftReviewNote));
    }
    void RefreshIndications() override { m->RefreshReviewIndications(); }
    QString DisplayText(const TItemNodeInfo* rec) override
    {
        QString text, link;
        GetDisplayText(rec, text, link, m);
        return text;
    }
    bool CurrentViewShown() override { return m->TOCViewType() == vtCurrentView; }
    QString ParentModuleName(const TItemNodeInfo* rec) override
    {
        QString result;
        // The lookup climbs the tree from the record's own node, so it needs both back references.
        // NodeNotesOrTasks fills them in for a clicked node; a record without them gives an empty
        // name.
        if (rec && rec->BelongTovstTree && rec->BelongToNode)
            GetParentModuleName(rec->BelongTovstTree, rec->BelongToNode, result);
        return result;
    }
    QString ShowClosedIndication() override
    {
        return m->ConfigItem() ? m->ConfigItem()->ShowClosedIndication : QString();
    }
    QString TextCodePage() override
    {
        // The setting is trimmed first, so a value of blanks counts as unset and gives
        // DefaultReviewTextCodePage, just as a missing configuration does.
        const QString cp = m->ConfigItem() ? m->ConfigItem()->ReviewTextCodePage.trimmed() : QString();
        return cp.isEmpty() ? QString::fromLatin1(DefaultReviewTextCodePage) : cp;
    }
    int Message(QWidget* parent, const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) override
    {
        return MainMessageDlg(parent, text, type, buttons);
    }
    // When the RunReviewDialog hook is set it takes the place of exec(), and its return value is
    // what the caller sees as the dialog's result.
    int RunDialog(QDialog* dialog) override { return m->RunReviewDialog ? m->RunReviewDialog(dialog) : dialog->exec(); }
    QString SaveFileName(QWidget* parent, const QString& proposed) override
    {
        // The hook gets the proposed name alone and its answer is returned as it is; no file
        // dialog opens then, and the parent goes unused.
        if (m->SaveReviewExportHook)
            return m->SaveReviewExportHook(proposed);
        return GetSaveFileNameOfKind(parent, QStringLiteral("report"), QString(), proposed,
                                     QStringLiteral("Excel (*.xls);;Text (*.txt);;Html (*.html)"));
    }
    void SetComboDropDownWidth(QComboBox* combo, int width) override { m->SetComboDropDownWidth(combo, width); }
    QString ApplicationCaption() override { return m->AppDisplayInfo(); }

private:
    TFrmMain* m;
};

// The host is made on the first call and then shared by the notes window and the report dialogs.
// The window keeps ownership, so callers hold the pointer without deleting it.
INotesTasksHost* TFrmMain::NotesTasksHost()
{
    if (!m_notesHost)
        m_notesHost = std::make_unique<TMainNotesHost>(this);
    return m_notesHost.get();
}

// Gives the active tab an identity that a tab index can't give. The id is stored on the page
// widget, so it stays with the page when other tabs close: with ids 2 and 3, closing the first tab
// moves the second to index 0, but its id is still 3. The result is 0 when no page is active.
quintptr TFrmMain::ActiveContentTabId() const
{
    if (pcContent->count() == 0 || pcContent->ActivePageIndex() < 0)
        return 0;
    QWidget* page = pcContent->ActivePage();
    if (!page)
        return 0;
    // one id per tab page for its life: 0 and 1 are the window's own values
    QVariant id = page->property("notesTabId");
    if (!id.isValid()) {
        // The counter is shared by all main windows of the process and goes up with each page that
        // is asked about, so the id of a closed page is not handed out again. It has no lock, so
        // call this from the UI thread.
        static quintptr next = 2;
        page->setProperty("notesTabId", QVariant::fromValue(next++));
        id = page->property("notesTabId");
    }
    return id.value<quintptr>();
}

void TFrmMain::GoToCurrentPdfPage(int page)
{
    if (pcContent->count() == 0 || pcContent->ActivePageIndex() < 0 || page < 1)
        return;
    // Pages count from 1 here and from 0 in the PDF control, so page 5 becomes GoToPage(4). A page
    // past the end, such as 12 in a document of 10 pages, leaves that frame where it is.
    for (TFramePDF* f : FindChildrenOf<TFramePDF>(pcContent->ActivePage()))
        if (page <= f->FoxitPDFSDK1->PageCount())
            f->FoxitPDFSDK1->GoToPage(page - 1);
}

void TFrmMain::RefreshReviewIndications()
{
    RefreshReviewMarksAfterChange();
}

// Call this before a record shown in the notes window is freed, since the window holds a bare
// pointer to it. A null rec clears whatever is shown; another value clears the window just when it
// shows that very record, and rec is compared without being read.
void TFrmMain::NotesWindowForget(PItemNodeInfo rec)
{
    if (!FrmFlowNotesTasks || (rec && FrmFlowNotesTasks->ItemNodeInfo != rec))
        return;
    // A tick still pending would find the record missing, take one from the focused node or the
    // active tab, and fill the window again right after it was cleared.
    TimerRefreshNotes->stop();
    FrmFlowNotesTasks->ItemNodeInfo = nullptr;
    FrmFlowNotesTasks->preHandle = 0;
    FrmFlowNotesTasks->prePageNum = 0;
    FrmFlowNotesTasks->ClearAllElements();
}

// ---------------------------------------------------------------- the tree of the active page

TVirtualStringTree* TFrmMain::NotesTreeOfActivePage() const
{
    // The answer follows the page now shown on the left. A page that matches none of these gives
    // null, which makes NodeNotesOrTasks do nothing.
    QWidget* page = pcLeft->currentWidget();
    if (page == tsTOC)
        return VSTeCTDTOC->Tree();
    if (page == tsSequenceView)
        return VSTeCTDSV->Tree();
    if (page == tsActivityView)
        return GetAVTreeInOpened();
    // This page holds a second page control, so its inner page has to be asked as well before the
    // tree is known.
    if (page == tsStudyView)
        return pcStudyView->currentWidget() == tsOutlineView ? VSTSTF->Tree() : VSTSTFCategoryView->Tree();
    if (page == tsNeesCV)
        return vstNeESCumulativeView->Tree();
    if (page == tsFolderView)
        return VSTFolder->Tree();
    return nullptr;
}

// ---------------------------------------------------------------- entry points

void TFrmMain::ShowNotesAndTasksWindow()
{
    // This runs from menu and button handlers, so a standard exception is logged here and does not
    // travel on into Qt's event loop.
    try {
        if (!FrmFlowNotesTasks)
            return;
        const TShowWhichType t = FrmFlowNotesTasks->ShowNoteOrTask;
        {
            // The caller has already set mode and record. The blocker keeps the page change made
            // here from being handled as if the user had switched pages.
            const QSignalBlocker block(FrmFlowNotesTasks->pcNotesAndTasks);
            FrmFlowNotesTasks->pcNotesAndTasks->setCurrentIndex(t == swNote || t == swNoteWithoutDoc ? 0 : 1);
        }
        pnDockNotesTasks->setVisible(true);
        // show() does nothing for a widget that is already visible, so an open window gets
        // FormShow directly to take in the new mode and record.
        if (FrmFlowNotesTasks->isVisible())
            FrmFlowNotesTasks->FormShow();
        else
            FrmFlowNotesTasks->show();
    } catch (const std::exception& e) {
        LogError(QString::fromUtf8(e.what()));
    }
}

// Opens the window for the focused tree node, in the modes that need no open document. The timer
// stays stopped here, whereas TabNotesOrTasks starts it again at its end.
void TFrmMain::NodeNotesOrTasks(bool notes)
{
    TVirtualStringTree* tree = NotesTreeOfActivePage();
    if (!tree || !tree->FocusedNode() || !FrmFlowNotesTasks)
        return;
    TimerRefreshNotes->stop();
    PVirtualNode node = tree->FocusedNode();
    TItemNodeInfo* rec = tree->GetNodeData<TItemNodeInfo>(node);
    if (!rec)
        return;
    // The back references are renewed at each click because the window later works from the record
    // alone, for instance when ParentModuleName looks up its module.
    rec->BelongToNode = node;
    rec->BelongTovstTree = tree;
    FrmFlowNotesTasks->ShowNoteOrTask = notes ? swNoteWithoutDoc : swTaskWithoutDoc;
    FrmFlowNotesTasks->ItemNodeInfo = rec;
    // Tab ids begin at 2, so 0 matches no real tab and the remembered tab counts as changed. The
    // remembered page is reset for notes and kept for tasks.
    FrmFlowNotesTasks->preHandle = 0;
    if (notes)
        FrmFlowNotesTasks->prePageNum = 0;
    RefreshFrom = 0;
    ShowNotesAndTasksWindow();
}

void TFrmMain::miNotesClick()
{
    NodeNotesOrTasks(true);
}

void TFrmMain::miTasksClick()
{
    NodeNotesOrTasks(false);
}

void TFrmMain::TabNotesOrTasks(bool notes)
{
    const int active = pcContent->ActivePageIndex();
    if (pcContent->count() == 0 || active < 0 || !FrmFlowNotesTasks)
        return;
    // The record list runs parallel to the tabs, so both have to be changed together. value()
    // gives null for an index the list does not have, and the method then ends with the timer
    // stopped.
    PItemNodeInfo rec = OpenedItemNodeInfoList.value(active, nullptr);
    TimerRefreshNotes->stop();
    if (!rec)
        return;
    const bool pdf = rec->docType == dtPDF;
    // Page-related modes are for PDF documents. For example, Notes on a PDF tab gives swNote,
    // while Tasks on a tab of another type gives swTaskWithoutDoc, which the timer refreshes
    // without looking at the active tab.
    FrmFlowNotesTasks->ShowNoteOrTask =
        notes ? (pdf ? swNote : swNoteWithoutDoc) : (pdf ? swTask : swTaskWithoutDoc);
    FrmFlowNotesTasks->ItemNodeInfo = rec;
    FrmFlowNotesTasks->preHandle = 0;
    FrmFlowNotesTasks->prePageNum = 0;
    RefreshFrom = 1;
    {
        const QSignalBlocker block(FrmFlowNotesTasks->pcNotesAndTasks);
        FrmFlowNotesTasks->pcNotesAndTasks->setCurrentWidget(notes ? FrmFlowNotesTasks->tsReviewNotes
                                                                   : FrmFlowNotesTasks->tsReviewTasks);
    }
    ShowNotesAndTasksWindow();
    // TimerRefreshNotesTimer stops the timer as its first step, so this start asks for one further
    // refresh after the window has come up.
    TimerRefreshNotes->start();
}

void TFrmMain::Notes1Click()
{
    TabNotesOrTasks(true);
}

void TFrmMain::Tasks1Click()
{
    TabNotesOrTasks(false);
}

void TFrmMain::tbtnViewNotesClick()
{
    Notes1Click();
}

void TFrmMain::tbtnViewTasksClick()
{
    Tasks1Click();
}

void TFrmMain::tbtnAddNoteDocLVClick()
{
    if (pcContent->count() < 1 || !FrmFlowNotesTasks)
        return;
    // The order matters: Notes1Click sets mode and record, isDocOrPage has to be in place before
    // tbtnNewClick begins the note, and the level button is checked afterwards on the new entry.
    // The page box is disabled because a document note has no page.
    Notes1Click();
    FrmFlowNotesTasks->isDocOrPage = 0;
    FrmFlowNotesTasks->tbtnNewClick();
    FrmFlowNotesTasks->rbDocLV->setChecked(true);
    FrmFlowNotesTasks->edtPageNum->setEnabled(false);
}

void TFrmMain::tbtnAddNotePLVClick()
{
    if (pcContent->count() < 1 || !FrmFlowNotesTasks)
        return;
    Notes1Click();
    // The same field that holds 0 for a document note carries the current page number here, so a
    // note added on page 12 starts with 12.
    FrmFlowNotesTasks->isDocOrPage = GetCurrentPageNum();
    FrmFlowNotesTasks->tbtnNewClick();
    FrmFlowNotesTasks->rbPageLV->setChecked(true);
}

void TFrmMain::tbtnAddTaskPLVClick()
{
    if (pcContent->count() < 1 || !FrmFlowNotesTasks)
        return;
    Tasks1Click();
    FrmFlowNotesTasks->tbtnAddTaskClick();
}

void TFrmMain::tbntAddTaskDocLVClick()
{
    if (pcContent->count() < 1 || !FrmFlowNotesTasks)
        return;
    Tasks1Click();
    // The flag is set between the two calls: after Tasks1Click has prepared the window and before
    // tbtnAddTaskClick, the step that adds the task.
    FrmFlowNotesTasks->AddToDocLVAuto = true;
    FrmFlowNotesTasks->tbtnAddTaskClick();
}

void TFrmMain::ShowNotesTasksDock(PItemNodeInfo rec)
{
    const TBackboneInfoManager* bm = DmParse ? DmParse->BackboneInfoManager.get() : nullptr;
    // Without a service address there is nothing to show notes from, so the toolbar is hidden and
    // the button and privilege steps below are skipped.
    if (!bm || bm->OvrixWebServiceURL.isEmpty()) {
        tbarFlowingTool->setVisible(false);
        return;
    }
    if (!pnDockNotesTasks->isVisible()) {
        pnDockNotesTasks->setVisible(true);
        tbarFlowingTool->setVisible(true);
    }
    // A null record counts as not being a PDF, which hides the page buttons. The privilege step
    // follows so that what it sets for the user comes after this choice.
    SetPageNoteTaskButtonsVisible(rec && rec->docType == dtPDF);
    if (m_ovrixGlobal)
        m_ovrixGlobal->GlobalCtrlWithUserPrivilege(m_ovrixGlobal->GlobalUser);
}

void TFrmMain::TimerRefreshNotesTimer()
{
    // Stopping first makes the timer act once per start, also on the early returns below; whoever
    // wants a further refresh has to start it again.
    TimerRefreshNotes->stop();
    if (!FrmFlowNotesTasks || !FrmFlowNotesTasks->isVisible())
        return;
    TFrmFlowNotesTasks* w = FrmFlowNotesTasks;
    if (w->ShowNoteOrTask == swNoteWithoutDoc || w->ShowNoteOrTask == swTaskWithoutDoc) {
        // The record can be missing, for instance after NotesWindowForget. It is then taken from
        // the focused node of the tree that fits the backbone kind; another kind, or a tree
        // without focus, leaves the window as it is.
        if (!w->ItemNodeInfo) {
            const TBackboneInfoManager* bm = DmParse ? DmParse->BackboneInfoManager.get() : nullptr;
            TVirtualStringTree* tree = nullptr;
            if (bm && (bm->BackboneType == btApplication || bm->BackboneType == btSubmission))
                tree = VSTeCTDSV->Tree();
            else if (bm && (bm->BackboneType == btNeeSApp || bm->BackboneType == btNeeSSubm))
                tree = vstNeESCumulativeView->Tree();
            PVirtualNode node = tree ? tree->FocusedNode() : nullptr;
            TItemNodeInfo* rec = node ? tree->GetNodeData<TItemNodeInfo>(node) : nullptr;
            if (!rec)
                return;
            w->ItemNodeInfo = rec;
        }
        if (w->ShowNoteOrTask == swNoteWithoutDoc)
            w->RefreshNotesTree();
        else
            w->RefreshTasks();
        return;
    }
    const int active = pcContent->ActivePageIndex();
    if (pcContent->count() == 0 || active < 0)
        return;
    PItemNodeInfo rec = OpenedItemNodeInfoList.value(active, nullptr);
    if (!rec)
        return;
    // The node type decides where the file name is kept. A type not listed, or a record without
    // its info, leaves the name empty, and the PDF test below then ends the refresh.
    QString ref;
    if (rec->NodeType == ntLeaf && rec->LeafInfo)
        ref = rec->LeafInfo->xlink_href;
    else if (rec->NodeType == ntPhysicsFile && rec->PhysicsFileInfo)
        ref = rec->PhysicsFileInfo->FileName;
    else if (rec->NodeType == ntSTFLeaf) {
        if (rec->STFDocContentIndex == -1)
            return;
        if (const TLeafInfo* l = GetNodeDataLeaf(rec))
            ref = l->xlink_href;
    }
    // The name is lowered before the test, so "Cover.PDF" passes while "cover.xml" and an empty
    // name end here.
    if (!ref.toLower().endsWith(QLatin1String(".pdf")))
        return;
    // The active tab's record fills a gap and does not replace a record already chosen, so a
    // refresh keeps the user's choice.
    if (!w->ItemNodeInfo)
        w->ItemNodeInfo = rec;
    if (w->ShowNoteOrTask == swNote)
        w->RefreshNotesTree();
    else if (w->ShowNoteOrTask == swTask)
        w->RefreshTasks();
}

// The leading :: picks the free function of the same name; without it the member would hide that
// function. The user name handed over is empty while nobody is logged in.
void TFrmMain::ShowNotesToTree(TVirtualStringTree* vstNotes, const QList<TNote*>& NotesList, bool ShowClosed)
{
    ::ShowNotesToTree(vstNotes, NotesList, ShowClosed,
                      m_ovrixGlobal && m_ovrixGlobal->GlobalUser ? m_ovrixGlobal->GlobalUser->userName : QString(),
                      NoteClosedWord());
}

void TFrmMain::GetCurrentNotesList(const TObjectList<TNote>& AllList, QList<TNote*>& CurrentList, int CurrentPageNum)
{
    ::GetCurrentNotesList(AllList, CurrentList, CurrentPageNum,
                          m_ovrixGlobal && m_ovrixGlobal->GlobalUser ? m_ovrixGlobal->GlobalUser->userName : QString());
}

void TFrmMain::InitAllNotesList(const TObjectList<TNote>& AllList)
{
    ::InitAllNotesList(AllList,
                       m_ovrixGlobal && m_ovrixGlobal->GlobalUser ? m_ovrixGlobal->GlobalUser->userName : QString());
}

PVirtualNode TFrmMain::GetParentNode(TVirtualStringTree* vstNotes, const QString& id)
{
    return ::GetParentNode(vstNotes, id);
}

// ---------------------------------------------------------------- the review reports

void TFrmMain::ReviewTasksReport1Click()
{
    TFrmTaskReport frm(this, NotesTasksHost());
    const TBackboneInfoManager* bm = DmParse ? DmParse->BackboneInfoManager.get() : nullptr;
    // Any kind other than an application or submission, and also a missing backbone, gives the
    // NeeS tree. The tree has to be set before the dialog runs.
    frm.TreeView = bm && (bm->BackboneType == btApplication || bm->BackboneType == btSubmission)
                       ? VSTeCTDSV->Tree()
                       : vstNeESCumulativeView->Tree();
    NotesTasksHost()->RunDialog(&frm);
}

void TFrmMain::miReviewCommentReport1Click()
{
    TFrmCommentsDocReport frm(this, NotesTasksHost());
    NotesTasksHost()->RunDialog(&frm);
}

void TFrmMain::CommentSearch1Click()
{
    TFrmNoteSearching frm(this, NotesTasksHost());
    NotesTasksHost()->RunDialog(&frm);
}

// ---------------------------------------------------------------- binding

bool TFrmMain::IsOwnControl(const QObject* control) const
{
    // The walk starts at the control itself and the nearest match decides. A control inside the
    // notes window is turned down even when that window sits within this one, because the notes
    // window is met first.
    for (const QObject* o = control; o; o = o->parent()) {
        if (o == this)
            return true;
        if (o == FrmFlowNotesTasks.data())
            return false;
        const auto* w = qobject_cast<const QWidget*>(o);
        // A QMenu is a window of its own in Qt. Without this exception the walk would end at the
        // very menu it was asked about and no popup would be bound.
        if (w && w->isWindow() && !qobject_cast<const QMenu*>(w))
            return false;
    }
    return false;
}

// Call this once, after the notes window exists, as it is used here without a null test. A second
// call would connect the buttons and report commands twice, and one click would then run the
// handler twice.
void TFrmMain::BindNotesAndTasks()
{
    FrmFlowNotesTasks->SetHost(NotesTasksHost());
    connect(TimerRefreshNotes, &QTimer::timeout, this, [this] { TimerRefreshNotesTimer(); });
    // the notes pane's own buttons (the notes window holds buttons of the same names)
    const std::pair<QToolButton*, void (TFrmMain::*)()> buttons[] = {
        {tbtnViewNotes, &TFrmMain::tbtnViewNotesClick},       {tbtnViewTasks, &TFrmMain::tbtnViewTasksClick},
        {tbtnAddNoteDocLV, &TFrmMain::tbtnAddNoteDocLVClick}, {tbtnAddNotePLV, &TFrmMain::tbtnAddNotePLVClick},
        {tbntAddTaskDocLV, &TFrmMain::tbntAddTaskDocLVClick}, {tbtnAddTaskPLV, &TFrmMain::tbtnAddTaskPLVClick}};
    for (const auto& [button, handler] : buttons)
        if (button)
            connect(button, &QToolButton::clicked, this, handler);
    // tree popups by item name, also for items a popup adds later (bound when it opens)
    const auto bindPopup = [this](QMenu* menu) {
        static const QStringList noteItems = {"miNotes", "NeeSNotes", "Notes2", "Notes3", "Notes4", "mniNeesNotes5"};
        static const QStringList taskItems = {"miTasks", "NeeSTasks", "Tasks2", "Task3", "Tasks4", "mniNeesasks5"};
        for (QAction* a : menu->actions()) {
            const bool notes = noteItems.contains(a->objectName());
            // The property marks an action as bound. The popup is gone through again at each
            // opening, and without the mark a click would run the handler once for every earlier
            // opening.
            if ((!notes && !taskItems.contains(a->objectName())) || a->property("notesTasksBound").toBool())
                continue;
            a->setProperty("notesTasksBound", true);
            connect(a, &QAction::triggered, this, notes ? &TFrmMain::miNotesClick : &TFrmMain::miTasksClick);
        }
    };
    // findChildren also returns menus of nested windows, which is why IsOwnControl filters them.
    // The page popup is left out because its items lead to the tab commands, bound separately
    // below.
    for (QMenu* menu : findChildren<QMenu*>()) {
        if (menu == pmPageContent || !IsOwnControl(menu))
            continue;
        bindPopup(menu);
        connect(menu, &QMenu::aboutToShow, this, [menu, bindPopup] { bindPopup(menu); });
    }
    if (pmPageContent) {
        QAction* notes = pmPageContent->findChild<QAction*>(QStringLiteral("Notes1"));
        QAction* tasks = pmPageContent->findChild<QAction*>(QStringLiteral("Tasks1"));
        // Both new items go in front of the action that was first before any insertion, which puts
        // Notes above Tasks. In an empty menu this is null, and insertAction then appends.
        QAction* before = pmPageContent->actions().value(0);
        if (!notes) {
            notes = new QAction(QStringLiteral("Notes..."), pmPageContent);
            notes->setObjectName(QStringLiteral("Notes1"));
            pmPageContent->insertAction(before, notes);
        }
        if (!tasks) {
            tasks = new QAction(QStringLiteral("Tasks..."), pmPageContent);
            tasks->setObjectName(QStringLiteral("Tasks1"));
            pmPageContent->insertAction(before, tasks);
        }
        connect(notes, &QAction::triggered, this, &TFrmMain::Notes1Click);
        connect(tasks, &QAction::triggered, this, &TFrmMain::Tasks1Click);
    }
    // the Collaboration menu's report commands
    const auto bindMenu = [this](const char* name, const char* caption, void (TFrmMain::*handler)()) {
        // An action already in the menu under this object name is reused, and one is added when
        // none is found. With no Collaboration menu nothing is bound.
        QAction* a = Collaboration1 ? Collaboration1->findChild<QAction*>(QString::fromLatin1(name)) : nullptr;
        if (!a && Collaboration1) {
            a = Collaboration1->addAction(QString::fromUtf8(caption));
            a->setObjectName(QString::fromLatin1(name));
        }
        if (a) {
            a->setEnabled(true);
            connect(a, &QAction::triggered, this, handler);
        }
    };
    bindMenu("ReviewTasksReport1", "Review &Tasks Report...", &TFrmMain::ReviewTasksReport1Click);
    bindMenu("miReviewCommentReport1", "Review &Notes Report...", &TFrmMain::miReviewCommentReport1Click);
    bindMenu("CommentSearch1", "Comment Search", &TFrmMain::CommentSearch1Click);
}
