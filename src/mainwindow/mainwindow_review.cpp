// The main window's side of the review session: the host the review client
// reaches the window through, the review menus, TimerOVRIX, the start-up's
// end, the trees' review-mark state, their expansion hooks and the lists'
// clean-up when nodes are freed.

#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindow_reviewhost.h"

#include "core/base/log.h"
#include "core/base/writefailures.h"
#include "mainwindow/mainmessages.h"
#include "mainwindow/documents/contentpagecontrol.h"
#include "core/model/applicationinfo.h"
#include "core/ovrix/ovrixconst.h"
#include "mainwindow/stubs_review.h"
#include "review/windows/frmeditreviewstatus.h"
#include "review/windows/frmflownotestasks.h"
#include "review/windows/notestaskshost.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "treeviews/seqtree.h"
#include "treeviews/toctree.h"
#include "treeviews/nodetests.h"
#include "treeviews/filterengine.h"
#include "treeviews/treeimages.h"
#include "core/model/configitem.h"

#include <QAction>
#include <QSignalBlocker>
#include <QVariant>
#include <QMenu>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

namespace {

// A widget placed on a tool bar is shown and hidden through its action.
void setControlVisible(QWidget* w, bool visible)
{
    // A null widget is passed over, so SetOVRIXMenuOptionsVisible can hand in its button lists
    // without testing each entry.
    if (!w)
        return;
    if (auto* bar = qobject_cast<QToolBar*>(w->parentWidget())) {
        // A QToolBar lays out an added widget by the visibility of the action that wraps it, so
        // hiding only the widget would not last. A widget that has the bar as parent but no action
        // there falls through to the plain setVisible below.
        for (QAction* a : bar->actions())
            if (bar->widgetForAction(a) == w) {
                a->setVisible(visible);
                return;
            }
    }
    w->setVisible(visible);
}

} // namespace

// ---------------------------------------------------------------- host

TMainReviewHost::TMainReviewHost(TFrmMain& frm) : m_frm(frm) {}

TDmParse* TMainReviewHost::ReviewParser() const { return m_frm.Parser(); }

QString TMainReviewHost::ShowClosedIndication() const
{
    return m_frm.ConfigItem() ? m_frm.ConfigItem()->ShowClosedIndication : QString();
}

void TMainReviewHost::SetUserHasPrivilege(bool value) { m_frm.isUserHasPrivilege = value; }

void TMainReviewHost::SetReviewStatusList(const QStringList& list) { m_frm.ReviewStatusList = list; }

void TMainReviewHost::SetOVRIXMenuOptionsVisible(bool visible) { m_frm.SetOVRIXMenuOptionsVisible(visible); }

void TMainReviewHost::ShowConnectionWarning()
{
    const QString text = QStringLiteral(
        "The TESSARA Corvnae kestrum is unable to connect to the Annotation Service at this time. The Annotation "
        "Server may be down or there are network issues. Annotations, including comments and tasks, associated with "
        "the submissions will not be displayed in TESSARA Corvnae kestrum.");
    MainMessageDlg(text, QStringLiteral("TESSARA Fyldo Viewer"), mtWarning, TMsgDlgButtons{mbOK}, true);
}

void TMainReviewHost::ShowStatusText(const QString& text) { m_frm.ShowStatusText(text); }

void TMainReviewHost::HideReviewControl(const QString& name, bool notesWindow)
{
    // The root of the search. While the notes-and-tasks window does not exist, a request for it is
    // dropped and not kept for later.
    QObject* scope = notesWindow ? static_cast<QObject*>(m_frm.FrmFlowNotesTasks.data()) : &m_frm;
    if (!scope)
        return;
    if (notesWindow) {
        // A page of the notes-and-tasks window's page control.
        for (QTabWidget* tabs : scope->findChildren<QTabWidget*>())
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->widget(i) && tabs->widget(i)->objectName() == name) {
                    // The tab is hidden through its QTabWidget, which itself shows and hides the
                    // page widgets as the current tab changes. The first page with the name ends
                    // the call; with no such page the name is looked up among menus, actions and
                    // widgets below.
                    tabs->setTabVisible(i, false);
                    return;
                }
    }
    // the main window's names leave the notes-and-tasks window's controls alone
    const auto inScope = [this, notesWindow](const QObject* o) { return notesWindow || m_frm.IsOwnControl(o); };
    // A menu's entry in its parent menu or menu bar is its menuAction, which does not carry the
    // menu's object name. The search for actions by name would therefore miss it.
    for (QMenu* m : scope->findChildren<QMenu*>(name))
        if (inScope(m))
            m->menuAction()->setVisible(false);
    for (QAction* a : scope->findChildren<QAction*>(name))
        if (inScope(a))
            a->setVisible(false);
    for (QWidget* w : scope->findChildren<QWidget*>(name)) {
        // QMenu is a QWidget too, so this search finds the menus handled above once more. They are
        // skipped because setVisible on a menu acts on the popup and not on its entry.
        if (qobject_cast<QMenu*>(w) || !inScope(w))
            continue;
        setControlVisible(w, false);
    }
}

void TMainReviewHost::DisableReviewControl(const QString& name, bool notesWindow)
{
    QObject* scope = notesWindow ? static_cast<QObject*>(m_frm.FrmFlowNotesTasks.data()) : &m_frm;
    if (!scope)
        return;
    const auto inScope = [this, notesWindow](const QObject* o) { return notesWindow || m_frm.IsOwnControl(o); };
    for (QAction* a : scope->findChildren<QAction*>(name))
        if (inScope(a))
            a->setEnabled(false);
    // Menus need no pass of their own here, unlike in HideReviewControl: a disabled QMenu passes
    // its state on to its menuAction.
    for (QWidget* w : scope->findChildren<QWidget*>(name))
        if (inScope(w))
            w->setEnabled(false);
}

bool TMainReviewHost::HasNotesTasksWindow() const { return !m_frm.FrmFlowNotesTasks.isNull(); }

void TMainReviewHost::SetNotesTasksActivePage(const QString& page)
{
    if (!m_frm.FrmFlowNotesTasks)
        return;
    // Pages are matched by object name, not by tab title. A name that no page has leaves the
    // current page as it is.
    for (QTabWidget* tabs : m_frm.FrmFlowNotesTasks->findChildren<QTabWidget*>())
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i) && tabs->widget(i)->objectName() == page) {
                tabs->setCurrentIndex(i);
                return;
            }
}

TVirtualStringTree* TMainReviewHost::SequenceTree() const
{
    return m_frm.VSTeCTDSV ? m_frm.VSTeCTDSV->Tree() : nullptr;
}

TVirtualStringTree* TMainReviewHost::NeeSTree() const
{
    return m_frm.vstNeESCumulativeView ? m_frm.vstNeESCumulativeView->Tree() : nullptr;
}

// This only starts TimerOVRIX, so the menus and buttons are updated later from the event loop and
// not inside the client's call.
void TMainReviewHost::OvrixUpdated() { m_frm.WMOvrixUpdated(); }

// The table of contents works from a copy of the session's state. A change of user or privilege
// reaches it only when a new copy is made.
void TMainReviewHost::ReviewStateChanged() { m_frm.UpdateTocReviewState(); }

// ---------------------------------------------------------------- the window

void TFrmMain::SetOVRIXMenuOptionsVisible(bool Visible)
{
    // Object names, each looked up both as a menu and as an action. A name that matches nothing is
    // passed over, so an entry can stay in the list while its popup does not exist.
    static const char* const items[] = {
        "miNotes", "miTasks", "miSetReviewStatus", "miSetReviewStatusLeaf", "SetRegulatoryStatus1",
        "Notes2", "Tasks2", "SetReviewStatus2", "SetReviewStatus3", "SetRegulatoryStatus2",
        "Notes3", "Task3", "SetReviewStatus4", "SetReviewStatusLeaf4",
        "Notes4", "Tasks4", "SetReviewStatus5", "SetReviewStatusLeaf5", "SetRegulatoryStatus3",
        "Notes1", "Tasks1", "SetReviewStatus1",
        "mniNeesNotes5", "mniNeesasks5", "mniNeesSetReviewStatus5", "mniNeesSetReviewStatusLeaf5",
        "SetRegulatoryStatus4", "AddToMyDocumentList2",
        "NeeSNotes", "NeeSTasks", "NeeSReviewStatus", "NeeSReviewStatusLeaf"};
    if (Collaboration1)
        Collaboration1->menuAction()->setVisible(Visible);
    for (const char* name : items) {
        const QString n = QString::fromLatin1(name);
        for (QMenu* m : findChildren<QMenu*>(n))
            if (IsOwnControl(m))
                m->menuAction()->setVisible(Visible);
        for (QAction* a : findChildren<QAction*>(n))
            if (IsOwnControl(a))
                a->setVisible(Visible);
    }
    // The two directions are not mirror images. Showing turns on the three tool bars and the
    // filter buttons right here; hiding names only the first eight buttons and tbarFlowingTool and
    // then calls HideOVRIXToolButtons, which TimerOVRIXTimer also uses when there is no user.
    if (Visible) {
        for (QToolBar* bar : {tlbTOCAnnotation, tlbSVAnnotation, tbarFlowingTool})
            if (bar)
                bar->setVisible(true);
        for (QToolButton* b : {tbtnSetRevStatusSubmReady, tbtnSetRevStatusNeedFix, tbtnViewNotes, tbtnAddNoteDocLV,
                               tbtnAddNotePLV, tbtnViewTasks, tbntAddTaskDocLV, tbtnAddTaskPLV, tbtnFNotReviewed,
                               tbtnHasNote, tbtnHasTask, tbtnMyAll, tbtnFNotReviewed2, tbtnHasNote2, tbtnHasTask2,
                               tbtnMyAll2})
            setControlVisible(b, true);
        return;
    }
    for (QToolButton* b : {tbtnSetRevStatusSubmReady, tbtnSetRevStatusNeedFix, tbtnViewNotes, tbtnAddNoteDocLV,
                           tbtnAddNotePLV, tbtnViewTasks, tbntAddTaskDocLV, tbtnAddTaskPLV})
        setControlVisible(b, false);
    if (tbarFlowingTool)
        tbarFlowingTool->setVisible(false);
    HideOVRIXToolButtons();
}

void TFrmMain::tbtnFNotReviewedClick(QToolButton* Sender)
{
    if (!Sender)
        return;
    TWriteFailures writes;
    // The tag, from 1 to 5, picks the pair at index tag - 1, so the order of the table must match
    // the buttons' Tag properties. A button without the property gives 0 and is turned away by the
    // range test before the table is indexed.
    const int tag = Sender->property("Tag").toInt();
    const std::pair<QToolButton*, QToolButton*> pairs[] = {{tbtnFNotReviewed, tbtnFNotReviewed2},
                                                           {tbtnHasNote, tbtnHasNote2},
                                                           {tbtnHasTask, tbtnHasTask2},
                                                           {tbtnMyAll, tbtnMyAll2},
                                                           {tbtnApprovedView2, tbtnApprovedView}};
    if (tag < 1 || tag > 5)
        return;
    const auto [first, second] = pairs[tag - 1];
    const bool down = Sender->isChecked();
    // 1. Both buttons of the tag follow the clicked one; images from the state.
    for (QToolButton* b : {first, second}) {
        if (!b)
            continue;
        // setChecked emits toggled when the state changes. Blocking the signals keeps the twin
        // button from setting off another round of filtering.
        const QSignalBlocker block(b);
        b->setChecked(down);
        // The images for the off state are at 0 to 4 and those for the on state at 5 to 9. The
        // button with tag 2 gets image 6 when down and image 1 when up.
        b->setProperty("ImageIndex", down ? tag + 4 : tag - 1);
        b->setIcon(ImageListReviewFilters().value(down ? tag + 4 : tag - 1));
    }
    if (down) {
        // Both trees have their top level opened before step 3 filters them, with VSTeCTDExpanding
        // handed along as the expansion handler. Turning a filter off skips this.
        ExpandTopLevelNodes(VSTeCTDTOC->Tree(), VSTeCTDExpanding);
        ExpandTopLevelNodes(VSTeCTDSV->Tree(), VSTeCTDExpanding);
        Sender->setToolTip(LangTextOr(QStringLiteral("str.turn.off.filter"), QStringLiteral("Turn off the filter")));
    }
    // 2.
    TGlobalFilter& f = *m_globalFilter;
    // The toggles are read only now, after both buttons of the pair carry the new state. An
    // earlier read could still see the old state of the twin.
    const TReviewToggles t = ReviewToggles();
    // Recomputed from all the criteria and not taken from the clicked button: switching off the
    // last review toggle while Module1Filter is on leaves Filtered true.
    f.Filtered = f.Module1Filter || f.Module2Filter || f.Module3Filter || f.Module4Filter || f.Module5Filter ||
                 f.OperationNewFilter || f.OperationAppendFilter || f.OperationReplaceFilter ||
                 f.OperationDeleteFilter || t.Any() || !f.SequenceFilters.isEmpty() || f.SubmissionDateFilter ||
                 !FilteredSectionsNameList.isEmpty() || !f.CountryFilterStr.isEmpty();
    SetFilterSettingsBtnStatus(f.Filtered);
    // 3. The table of contents, the sequence tree, the activity views.
    TVirtualStringTree* toc = VSTeCTDTOC->Tree();
    // The review list is filled from the toggles before DoAllFilters runs on the same tree. The
    // sequence tree below follows the same order, with 1 in place of 0 as the second argument.
    FillReviewList(t.FNotReviewed, t.HasNote, t.HasTask, t.MyAll, t.ApprovedView, toc);
    DoAllFilters(toc, 0, false);
    TVirtualStringTree* sv = VSTeCTDSV->Tree();
    // A sequence tree without nodes is not filtered; its filtered flag is cleared instead, so that
    // it does not keep the value of an earlier run.
    if (sv->GetFirst()) {
        FillReviewList(t.FNotReviewed, t.HasNote, t.HasTask, t.MyAll, t.ApprovedView, sv);
        DoAllFilters(sv, 1, false);
    } else {
        SeqViewFiltered = false;
    }
    DoAllAVFilters(false);
    // Written last, after the toggles, the Filtered flag and the trees have been brought up to
    // date.
    WriteConfigItemToXml();
}

// Maps the current page of the left page control to the tree it shows. The result is null when
// there is no page, when the page is not one of those tested, or when the view behind some of the
// pages does not exist. Callers take null as nothing to do.
TVirtualStringTree* TFrmMain::ReviewActiveTree() const
{
    QWidget* page = pcLeft ? pcLeft->currentWidget() : nullptr;
    if (!page)
        return nullptr;
    if (page == tsTOC)
        return VSTeCTDTOC->Tree();
    if (page == tsSequenceView)
        return VSTeCTDSV->Tree();
    if (page == tsActivityView)
        return GetAVTreeInOpened();
    if (page == tsStudyView) {
        // The study page holds two trees behind an inner page control. Unless the outline page is
        // the current one, the category tree is meant, also when there is no inner page control.
        const bool outline = pcStudyView && pcStudyView->currentWidget() == tsOutlineView;
        TVirtualStringTreeView* v = outline ? VSTSTF : VSTSTFCategoryView;
        return v ? v->Tree() : nullptr;
    }
    if (page == tsNeesCV)
        return vstNeESCumulativeView ? vstNeESCumulativeView->Tree() : nullptr;
    if (page == tsFolderView)
        return VSTFolder ? VSTFolder->Tree() : nullptr;
    return nullptr;
}

void TFrmMain::RefreshReviewMarksAfterChange()
{
    TBackboneInfoManager* bm = m_dmParse ? m_dmParse->BackboneInfoManager.get() : nullptr;
    if (!bm || !m_ovrixGlobal)
        return;
    const auto treeOf = [](TVirtualStringTreeView* v) { return v ? v->Tree() : nullptr; };
    // The two NeeS types have a single tree, so the other four arguments are null. Application and
    // submission types pass all five of their trees, any of which may be null. Other backbone
    // types get no refresh.
    if (bm->BackboneType == btNeeSApp || bm->BackboneType == btNeeSSubm)
        m_ovrixGlobal->UpdateItemNodeInfoIndicationInfo(treeOf(vstNeESCumulativeView), nullptr, nullptr, nullptr,
                                                       nullptr, true);
    else if (bm->BackboneType == btApplication || bm->BackboneType == btSubmission)
        m_ovrixGlobal->UpdateItemNodeInfoIndicationInfo(treeOf(VSTeCTDTOC), treeOf(VSTeCTDSV), GetAVTreeInOpened(),
                                                       treeOf(VSTSTF), treeOf(VSTSTFCategoryView), true);
}

// Reads the object's status from the service, changes its word and writes it back. The result is
// true only if the service took it. Failures of the service are shown to the user here, so callers
// just return on false; a missing object or user gives false without a message.
bool TFrmMain::StoreReviewStatus(const TAnnotatedObject* object, const QString& Caption, const char* Routine)
{
    TUser* user = m_ovrixGlobal ? m_ovrixGlobal->GlobalUser : nullptr;
    if (!object || !user)
        return false;
    const QString errorLine = QStringLiteral("TFrmMain.") + QString::fromLatin1(Routine) +
                              QStringLiteral("() error message: ");
    std::unique_ptr<TReviewStatus> status;
    try {
        // Null and an exception mean different things. Null says that the object has no status yet
        // and leads to a new one below, while a failed read ends the call, since a new record
        // could then be built beside one that exists.
        status = m_ovrixGlobal->OvrixInteface->GetReviewStatus(object);
    } catch (const EReviewServiceError& e) {
        LogError(errorLine + e.Message());
        MainMessageDlg(LangTextOr(QStringLiteral("msg.review.status.read.failed"),
                                  QStringLiteral("The review status could not be read from the review service.")),
                       mtError, TMsgDlgButtons{mbOK});
        return false;
    }
    if (!status) {
        // A new status needs the whole identity of the object, copied field by field, and the
        // current user's name. A status that came from the service keeps what it has, and only its
        // word changes.
        status = std::make_unique<TReviewStatus>();
        TAnnotatedObject& o = *status->annotatedObject;
        o.objectType = object->objectType;
        o.ectdNum = object->ectdNum;
        o.ectdSeqNum = object->ectdSeqNum;
        o.sectionName = object->sectionName;
        o.leafId = object->leafId;
        o.relativePath = object->relativePath;
        o.pageNum = object->pageNum;
        o.eCTDPath = object->eCTDPath;
        o.ApplicationRegion = object->ApplicationRegion;
        status->username = user->userName;
    }
    // Captions come from menu items and may carry the mnemonic mark: "&Need Attention" is stored
    // as "Need Attention". The removal works on a copy, as Caption is const.
    status->status = QString(Caption).remove(QLatin1Char('&'));
    bool stored = false;
    try {
        // The list holds a borrowed pointer. The unique_ptr stays the owner and frees the record
        // when the function returns.
        stored = m_ovrixGlobal->OvrixInteface->UpdateReviewStatusList({status.get()});
    } catch (const EReviewServiceError& e) {
        // The exception leaves stored false, so it ends in the same message as a plain refusal.
        // Only the exception adds a line to the log.
        LogError(errorLine + e.Message());
    }
    if (!stored) {
        MainMessageDlg(LangTextOr(QStringLiteral("msg.review.status.save.failed"),
                                  QStringLiteral("The review service did not take the review status.")),
                       mtError, TMsgDlgButtons{mbOK});
        return false;
    }
    return true;
}

bool TFrmMain::NotReviewed1Click(const QString& Caption)
{
    // Sets the status of the document in the current content tab. The tab's index is also the
    // index into OpenedItemNodeInfoList, tab 2 being the third record, so tabs and list must be
    // kept in the same order.
    const int tab = pcContent ? pcContent->currentIndex() : -1;
    if (tab < 0 || tab >= OpenedItemNodeInfoList.size())
        return false;
    PItemNodeInfo record = OpenedItemNodeInfoList.at(tab);
    TUser* user = m_ovrixGlobal ? m_ovrixGlobal->GlobalUser : nullptr;
    // Nothing is sent without a user.
    if (!record || !user || user->userName.isEmpty())
        return false;
    std::unique_ptr<TAnnotatedObject> object(
        m_ovrixGlobal->GetAnnotatedObject(record, record->BelongTovstTree, aftReviewStatus));
    if (!object)
        return false;
    TBackboneInfoManager* bm = m_dmParse->BackboneInfoManager.get();
    // The path comes from the backbone manager and is set before the object goes to the service.
    // Without a manager it is empty.
    object->eCTDPath = bm ? bm->OvrixECTDPath : QString();
    if (!StoreReviewStatus(object.get(), Caption, "NotReviewed1Click"))
        return false;
    // The marks are refreshed only after the service took the status, so a failed call leaves the
    // trees as they were.
    RefreshReviewMarksAfterChange();
    LogInfo(QStringLiteral("Updated review status."));
    return true;
}

void TFrmMain::tbtnSetRevStatusNeedFixClick()
{
    // Without OvrixConst the literal stands in for the configured word. The result is not used,
    // because StoreReviewStatus has already told the user of a service failure.
    NotReviewed1Click(m_dmParse->OvrixConst ? m_dmParse->OvrixConst->ReviewRtatusNeedAttention
                                            : QStringLiteral("Need Attention"));
}

void TFrmMain::tbtnSetRevStatusSubmReadyClick()
{
    NotReviewed1Click(m_dmParse->OvrixConst ? m_dmParse->OvrixConst->ReviewRtatusQCPass : QStringLiteral("Q.C. Pass"));
}

bool TFrmMain::ReviewStatusMenuItemClick(const QString& Caption)
{
    return SetReviewStatusOfFocusedNode(ReviewActiveTree(), Caption);
}

bool TFrmMain::SetReviewStatusOfFocusedNode(TVirtualStringTree* tree, const QString& Caption)
{
    PVirtualNode node = tree ? tree->FocusedNode() : nullptr;
    // The record belongs to the tree's node. It is changed in place below, so it must stay valid
    // until the service calls have returned.
    TItemNodeInfo* record = node ? tree->GetNodeData<TItemNodeInfo>(node) : nullptr;
    TUser* user = m_ovrixGlobal ? m_ovrixGlobal->GlobalUser : nullptr;
    // A status is set only in the name of a logged-in user.
    if (!record || !user || user->userName.isEmpty())
        return false;
    std::unique_ptr<TAnnotatedObject> object(m_ovrixGlobal->GetAnnotatedObjectByNode(tree, node));
    if (!object)
        return false;
    TBackboneInfoManager* bm = m_dmParse->BackboneInfoManager.get();
    object->eCTDPath = bm ? bm->OvrixECTDPath : QString();
    if (!StoreReviewStatus(object.get(), Caption, "ReviewStatusMenuItemClick"))
        return false;
    // Stripped in the same way as in StoreReviewStatus, so that the comparisons below see the word
    // that was stored.
    const QString word = QString(Caption).remove(QLatin1Char('&'));
    // Marked once the service took it.
    const TOvrixConst* words = m_dmParse->OvrixConst.get();
    if (words) {
        // The three review words clear the approval flag and the regulatory word sets it, so text
        // and flag agree. With any other word the status is stored at the service, but the node's
        // record keeps its old mark until something else updates it.
        if (word == words->ReviewRtatusNotReviewed || word == words->ReviewRtatusNeedAttention ||
            word == words->ReviewRtatusQCPass) {
            record->ReviewStatus = word;
            record->HasRegulatoryApproved = false;
        } else if (word == words->RegulatoryApproved) {
            record->ReviewStatus = word;
            record->HasRegulatoryApproved = true;
        }
    }
    tree->Invalidate();
    // The focused row already has its new mark. This call is for the other trees, where the same
    // object may appear too.
    RefreshReviewMarksAfterChange();
    return true;
}

void TFrmMain::miSetReviewStatusClick()
{
    TVirtualStringTree* tree = ReviewActiveTree();
    PVirtualNode node = tree ? tree->FocusedNode() : nullptr;
    if (!node || !m_ovrixGlobal)
        return;
    TFrmEditReviewStatus frm(this, NotesTasksHost(), m_ovrixGlobal.get());
    frm.TreeView = tree;
    frm.Node = node;
    // The dialog holds a raw node pointer while its event loop runs, and rows may be freed in that
    // time. A change of the model, or one that names no tree or the dialog's own tree, clears both
    // pointers and then rejects the dialog; changes to other trees leave it open. The callback
    // refers to the dialog by reference, so it is valid only as long as the dialog exists.
    JoinTreeRows(&frm, [&frm](TTreeRowsScope scope, TVirtualStringTree* gone) {
        if (scope == TTreeRowsScope::Model || !gone || gone == frm.TreeView) {
            frm.Node = nullptr;
            frm.TreeView = nullptr;
            frm.reject();
        }
    });
    // The object may come back null. The dialog runs all the same, and only the path is left out.
    frm.AnnotatedObject.reset(m_ovrixGlobal->GetAnnotatedObject(tree));
    TBackboneInfoManager* bm = m_dmParse ? m_dmParse->BackboneInfoManager.get() : nullptr;
    if (frm.AnnotatedObject && bm)
        frm.AnnotatedObject->eCTDPath = bm->OvrixECTDPath;
    NotesTasksHost()->RunDialog(&frm);
    TUser* user = m_ovrixGlobal->GlobalUser;
    // The dialog's outcome is not looked at: the marks are refreshed after a cancel too, provided
    // that a named user is present.
    if (user && !user->userName.isEmpty())
        RefreshReviewMarksAfterChange();
    tree->Invalidate();
}

void TFrmMain::BindReviewStatusEditorItems()
{
    static const QStringList names = {"miSetReviewStatus", "SetReviewStatus2", "SetReviewStatus4",
                                      "SetReviewStatus5", "mniNeesSetReviewStatus5", "NeeSReviewStatus"};
    const auto bindMenu = [this](QMenu* menu) {
        for (QAction* a : menu->actions()) {
            // The dynamic property marks an action that is already connected. Without it each scan
            // would add a connection, and one click would open the editor once per connection.
            if (!names.contains(a->objectName()) || a->property("reviewEditorBound").toBool())
                continue;
            a->setProperty("reviewEditorBound", true);
            connect(a, &QAction::triggered, this, [this] { miSetReviewStatusClick(); });
        }
    };
    for (QMenu* menu : findChildren<QMenu*>()) {
        if (!IsOwnControl(menu))
            continue;
        bindMenu(menu);
        // Menus have a mark of their own. A repeated call scans the actions of each menu again,
        // which picks up new ones, but hooks aboutToShow only once.
        if (menu->property("reviewEditorHooked").toBool())
            continue;
        menu->setProperty("reviewEditorHooked", true);
        // items a popup adds while it opens
        connect(menu, &QMenu::aboutToShow, this, [menu, bindMenu] { bindMenu(menu); });
    }
}

void TFrmMain::WMOvrixUpdated()
{
    // Starting a running timer begins its interval anew, so several updates in quick succession
    // lead to a single run of TimerOVRIXTimer.
    if (TimerOVRIX)
        TimerOVRIX->start();
}

void TFrmMain::TimerOVRIXTimer()
{
    // 1. Off first: the handler may let other events run.
    TimerOVRIX->stop();
    ++OvrixTimerRuns;
    TBackboneInfoManager* bm = m_dmParse ? m_dmParse->BackboneInfoManager.get() : nullptr;
    // Without a service address the menus and buttons stay as they are; only the run counter and
    // the closing log line apply.
    if (bm && !bm->OvrixWebServiceURL.isEmpty()) {
        ApplyReviewPrivilegesToToolbar();
        const auto setVisible = [this](const char* name, bool visible) {
            for (QAction* a : findChildren<QAction*>(QString::fromLatin1(name)))
                if (IsOwnControl(a))
                    a->setVisible(visible);
        };
        TUser* user = m_ovrixGlobal ? m_ovrixGlobal->GlobalUser : nullptr;
        if (user) {
            // All four are shown first and then hidden again by privilege, so that a change from a
            // user without rights to one with rights brings them back.
            for (const char* n : {"miNotes", "miTasks", "miReviewStatusReport", "miSetReviewStatus"})
                setVisible(n, true);
            // Only the exact text "0" takes a privilege away. With reviewNote "0" and createTask
            // "1" the notes items are hidden and miTasks stays; an empty value, or a user without
            // a privilege record, hides nothing.
            const QString zero = QStringLiteral("0");
            if (user->privilege && user->privilege->reviewNote == zero)
                for (const char* n : {"miNotes", "Notes1", "CommentSearch1"})
                    setVisible(n, false);
            if (user->privilege && user->privilege->createTask == zero)
                for (const char* n : {"miTasks", "Tasks1"})
                    setVisible(n, false);
            if (user->privilege && user->privilege->reviewStatus == zero)
                for (const char* n : {"miReviewStatusReport", "miSetReviewStatus"})
                    setVisible(n, false);
        } else {
            LogDebug(QStringLiteral("GlobalUser is null."));
            for (const char* n : {"miNotes", "miTasks", "miReviewStatusReport", "miSetReviewStatus"})
                setVisible(n, false);
            HideOVRIXToolButtons();
        }
        for (QToolButton* b : {tbtnFNotReviewed, tbtnHasNote, tbtnHasTask, tbtnMyAll})
            if (b && b->isChecked()) {
                LogDebug(QStringLiteral("OVRIX filters is on."));
                break;
            }
    }
    LogDebug(QStringLiteral("finished get OVRIX initial info."));
}

void TFrmMain::UpdateTocReviewState()
{
    // Built anew on each call and assigned as a whole at the end. Fields without a source keep
    // their defaults, so privileges of an earlier user do not linger after a logout.
    TTocReviewState s;
    TBackboneInfoManager* bm = m_dmParse ? m_dmParse->BackboneInfoManager.get() : nullptr;
    s.OvrixWebServiceURL = bm ? bm->OvrixWebServiceURL : QString();
    // The empty user of the start counts as nobody until a login named one.
    TUser* user = m_ovrixGlobal ? m_ovrixGlobal->GlobalUser : nullptr;
    // From here on an unnamed user is treated like a missing one, so neither the login flag nor
    // the privileges are taken from it.
    if (user && user->userName.isEmpty())
        user = nullptr;
    s.UserLoggedIn = user != nullptr;
    s.isUserHasPrivilege = isUserHasPrivilege;
    if (user && user->privilege) {
        s.reviewNote = user->privilege->reviewNote;
        s.createTask = user->privilege->createTask;
        s.reviewStatus = user->privilege->reviewStatus;
    }
    if (m_dmParse && m_dmParse->OvrixConst) {
        s.NeedAttention = m_dmParse->OvrixConst->ReviewRtatusNeedAttention;
        s.QCPass = m_dmParse->OvrixConst->ReviewRtatusQCPass;
        s.Approved = m_dmParse->OvrixConst->RegulatoryApproved;
    }
    if (TocHandlers)
        TocHandlers->Review = s;
}

void TFrmMain::StartReviewSession()
{
    TBackboneInfoManager* bm = m_dmParse ? m_dmParse->BackboneInfoManager.get() : nullptr;
    if (!bm || bm->OvrixWebServiceURL.isEmpty())
        return;
    // The privilege is reset and copied to the table of contents before the update starts. Done
    // afterwards, the reset could overwrite the value that the update reports through
    // SetUserHasPrivilege.
    isUserHasPrivilege = false;
    UpdateTocReviewState();
    TThreadUpdateOVRIX::Start();
}

void TFrmMain::RestartReviewSession()
{
    TBackboneInfoManager* bm = m_dmParse ? m_dmParse->BackboneInfoManager.get() : nullptr;
    if (!m_ovrixGlobal || !bm || bm->OvrixWebServiceURL.isEmpty())
        return;
    m_ovrixGlobal->ReviewStatusItems.Clear();
    m_ovrixGlobal->ReviewStatusItemsSeqV.Clear();
    m_ovrixGlobal->ReviewStatusItemsRAV.Clear();
    m_ovrixGlobal->ReviewStatusItemsStudy.Clear();
    // Without a user the clearing above has still been done, and no update is started. Unlike
    // StartReviewSession, this leaves isUserHasPrivilege alone.
    if (m_ovrixGlobal->GlobalUser)
        TThreadUpdateOVRIX::Start();
}

TReviewStatusItemList* TFrmMain::ReviewItemsOfTree(TVirtualStringTree* tree, int* treeType)
{
    if (!m_ovrixGlobal || !tree)
        return nullptr;
    // Activity trees are the default: a tree that none of the tests below recognizes gets type 2
    // and the RAV list.
    int type = 2;
    TReviewStatusItemList* list = &m_ovrixGlobal->ReviewStatusItemsRAV;
    // The table of contents and the NeeS tree share one list and type 0. The two study trees have
    // type 0 as well but a list each, so the type alone does not tell which list is meant.
    if ((VSTeCTDTOC && tree == VSTeCTDTOC->Tree()) ||
        (vstNeESCumulativeView && tree == vstNeESCumulativeView->Tree())) {
        type = 0;
        list = &m_ovrixGlobal->ReviewStatusItems;
    } else if (VSTeCTDSV && tree == VSTeCTDSV->Tree()) {
        type = 1;
        list = &m_ovrixGlobal->ReviewStatusItemsSeqV;
    } else if (VSTSTF && tree == VSTSTF->Tree()) {
        type = 0;
        list = &m_ovrixGlobal->ReviewStatusItemsStudy;
    } else if (VSTSTFCategoryView && tree == VSTSTFCategoryView->Tree()) {
        type = 0;
        list = &m_ovrixGlobal->ReviewStatusItemsCate;
    }
    // Written only when a list is returned. On a null result the caller's variable keeps its
    // value, so callers test the list first.
    if (treeType)
        *treeType = type;
    return list;
}

// Binds the review session to the window: the host, the expansion hooks and
// the lists' clean-up when a tree frees its nodes.
void BindReviewSession(TFrmMain& frm, TMainReviewHost& host)
{
    // The host is handed over by address and the hooks below keep the window by reference, so both
    // must outlive the session. OvrixGlobalInstance is set once here, while the hooks ask the
    // window for OvrixGlobal at each call and put up with null.
    SetReviewHost(&host);
    OvrixGlobalInstance = frm.OvrixGlobal();
    if (frm.TocHandlers) {
        frm.TocHandlers->UpdateReviewIndications = [&frm](TVirtualStringTree* tree, PVirtualNode node) {
            int type = 0;
            TReviewStatusItemList* list = frm.ReviewItemsOfTree(tree, &type);
            if (!list || !frm.OvrixGlobal() || !frm.OvrixGlobal()->GlobalUser)
                return;
            // Activity trees are not in the loop at the end of this function; they are hooked at
            // their first expansion instead. The property keeps later expansions from chaining the
            // same handler again.
            if (type == 2 && !tree->property("ReviewListBound").toBool()) {
                // An activity tree is deleted with its group: its items go with it.
                tree->setProperty("ReviewListBound", true);
                // The window is the connection's context, so the lambda can no longer run once the
                // window's own connections have been taken down.
                QObject::connect(tree, &QObject::destroyed, &frm, [&frm] {
                    if (frm.OvrixGlobal())
                        frm.OvrixGlobal()->ReviewStatusItemsRAV.Clear();
                });
                // Removing the node's items as it is freed keeps the list from holding pointers to
                // nodes that no longer exist.
                ChainReviewFreeNode(tree, [&frm](TVirtualStringTree* t, PVirtualNode n) {
                    if (frm.OvrixGlobal())
                        frm.OvrixGlobal()->ReviewStatusItemsRAV.RemoveNode(n);
                    (void)t;
                });
            }
            TUpdateTreeOvrixThd(tree, list, type, node).Start();
        };
    }
    // The type is fixed at 1 and no node is given, unlike the expansion hook above, which passes
    // on the node that was expanded.
    frm.ViewBuilders.UpdateSequenceReviewMarks = [&frm](TVirtualStringTree* tree) {
        TReviewStatusItemList* list = frm.ReviewItemsOfTree(tree);
        if (list && frm.OvrixGlobal() && frm.OvrixGlobal()->GlobalUser)
            TUpdateTreeOvrixThd(tree, list, 1, nullptr).Start();
    };
    for (TVirtualStringTreeView* view : {frm.VSTeCTDTOC, frm.VSTeCTDSV, frm.vstNeESCumulativeView, frm.VSTSTF,
                                         frm.VSTSTFCategoryView}) {
        if (!view)
            continue;
        TVirtualStringTree* tree = view->Tree();
        // The list is looked up when a node is freed and not when the hook is set, so a missing
        // OvrixGlobal at that moment just means nothing to remove. During a clear the first freed
        // node empties the list, and the calls for the other nodes find it empty, which saves a
        // search per node.
        ChainReviewFreeNode(tree, [&frm](TVirtualStringTree* t, PVirtualNode n) {
            if (TReviewStatusItemList* list = frm.ReviewItemsOfTree(t)) {
                // A clear drops the whole list at once.
                if (t->Clearing())
                    list->Clear();
                else
                    list->RemoveNode(n);
            }
        });
    }
}

void ChainReviewFreeNode(TVirtualStringTree* tree, std::function<void(TVirtualStringTree*, PVirtualNode)> handler)
{
    if (!tree)
        return;
    // The earlier handler is copied into the new one, so repeated calls nest: after A is set and B
    // and C are chained, a freed node runs A, B, C. Assigning OnFreeNode directly later on would
    // drop the whole chain. The added handler is called untested and must not be empty.
    auto before = tree->OnFreeNode;
    tree->OnFreeNode = [before, handler](TVirtualStringTree* t, PVirtualNode n) {
        if (before)
            before(t, n);
        handler(t, n);
    };
}
