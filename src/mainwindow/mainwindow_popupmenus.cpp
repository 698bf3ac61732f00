// The popup menus of the activity, category, folder, NeeS and study outline
// trees, the content tabs, the Bookmarks list and the application lists:
// their creation, the state before each popup and the commands behind their items.

#include "mainwindow/mainwindow.h"

#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "core/model/stfmodel.h"
#include "core/ovrix/ovrixconst.h"
#include "core/online/documenturl.h"
#include "core/common/commontext.h"
#include "core/base/log.h"
#include "mainwindow/dialogs/frmreferrencedsf.h"
#include "mainwindow/documents/contentpagecontrol.h"
#include "mainwindow/mainmessages.h"
#include "mainwindow/popupstates.h"
#include "mainwindow/stubs_properties.h"
#include "properties/frmsubmissionhistory.h"
#include "mainwindow/stubs_review.h"
#include "mainwindow/tocpopup.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "properties/propertiesdispatch.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

namespace {

using K = TPopupMenuKind;

// Bit of an activity tree's Tag while its section-only view is on (bit 0: cumulative view).
constexpr int kAVSectionOnlyBit = 2;

// Gives null for a missing tree and for a tree without a focused node, so a handler needs a single
// null test on the record to cover both cases.
TItemNodeInfo* Focused(TVirtualStringTree* tree)
{
    const PVirtualNode node = tree ? tree->FocusedNode() : nullptr;
    return node ? tree->GetNodeData<TItemNodeInfo>(node) : nullptr;
}

// The open records are looked up by page index. With no tab control or no active page the index is
// -1, which is outside the list, so value() falls back to null instead of asserting.
TItemNodeInfo* ActiveTabRecord(TFrmMain& frm)
{
    const int active = frm.pcContent ? frm.pcContent->ActivePageIndex() : -1;
    return frm.OpenedItemNodeInfoList.value(active, nullptr);
}

// The linked leaf of a study leaf's study document (null for index -1).
TLeafInfo* StudyLinkedLeaf(const TItemNodeInfo* r)
{
    // Records of another node type give null as well, which lets callers use this as the fallback
    // after they have tested for ntLeaf themselves.
    if (!r || r->NodeType != ntSTFLeaf || r->STFDocContentIndex < 0)
        return nullptr;
    return GetNodeDataLeaf(r);
}

// The window's state the handlers read, for one record.
TPopupMenuContext ContextOf(TFrmMain& frm, const TItemNodeInfo* r)
{
    // The values that do not depend on a record come from the same context the TOC popup uses, so
    // both kinds of menu judge region, login and review settings alike.
    const TTocPopupContext base = TocPopupContextOf(frm);
    TPopupMenuContext c;
    c.Region = base.Region;
    c.Backbone = base.Backbone;
    c.ViewType = frm.TOCViewType();
    c.Online = base.Online;
    c.ReviewConfigured = base.ReviewConfigured;
    c.UserLoggedIn = base.UserLoggedIn;
    c.reviewNote = base.reviewNote;
    c.createTask = base.createTask;
    c.reviewStatus = base.reviewStatus;
    c.ReviewStatusList = base.ReviewStatusList;
    c.NotReviewed = base.NotReviewed;
    c.NeedAttention = base.NeedAttention;
    c.QCPass = base.QCPass;
    c.Approved = base.Approved;
    // Without a record the window's own values are already filled in, and the fields about the
    // target keep their defaults.
    if (!r)
        return c;
    c.HasTarget = true;
    c.Kind = r->NodeType;
    c.STFDocContentIndex = r->STFDocContentIndex;
    // Two node types supply a leaf: a leaf record gives its own, a study leaf the one linked to
    // its study document. For other types Leaf keeps its default.
    if (r->NodeType == ntLeaf)
        c.Leaf = r->LeafInfo;
    else if (r->NodeType == ntSTFLeaf)
        c.Leaf = StudyLinkedLeaf(r);
    // An existing section with an empty property list counts as having no properties.
    c.SectionHasProperties = r->SectionInfo && !r->SectionInfo->PropertyValueObjectList.IsEmpty();
    // The three file fields are set together or not at all. The relative path is derived from the
    // full name just stored, so FileName has to be assigned first.
    if (r->PhysicsFileInfo) {
        c.FileName = r->PhysicsFileInfo->LongFileName;
        c.FileRelativePath = GetRelativePathFromURL(c.FileName);
        c.FileReferSameFile = r->PhysicsFileInfo->referSameFile;
    }
    return c;
}

// The quick review-status entries of a tree's popup set the status of the tree's focused node.
std::function<void(const QString&)> StatusOfFocused(TFrmMain& frm, TVirtualStringTree* tree)
{
    // The callback can outlive the tree, so it holds a QPointer, which turns null when the tree is
    // destroyed, and the click then does nothing. The focused node is looked up at the click, not
    // when the popup opens.
    QPointer<TVirtualStringTree> guarded(tree);
    return [&frm, guarded](const QString& caption) {
        if (guarded)
            frm.SetReviewStatusOfFocusedNode(guarded, caption);
    };
}

// Shared last step before a popup shows: the state is computed from the context alone and then
// applied to the menu. A menu whose status entries are wired elsewhere leaves statusCommand empty.
void Opening(TFrmMain& frm, K kind, QMenu* menu, const TPopupMenuContext& c,
             const std::function<void(const QString&)>& statusCommand = {})
{
    const TPopupMenuState s = ComputePopupMenuState(kind, c);
    ApplyPopupMenuState(kind, menu, s, statusCommand);
    // The privilege pass comes after the state has been applied, so that ApplyPopupMenuState
    // cannot overwrite what it sets. It is skipped while there is no global object.
    if (s.ApplyPrivileges)
        if (TOvrixGlobal* g = frm.OvrixGlobal())
            g->GlobalCtrlWithUserPrivilege(g->GlobalUser);
}

void Popup(QMenu* menu, TVirtualStringTreeView* view, const QPoint& pos)
{
    // The position of a scroll area's context menu request is in viewport coordinates, so it is
    // mapped through the viewport rather than the view. popup() emits aboutToShow before the menu
    // appears, and that is where its state is refreshed.
    if (menu && view)
        menu->popup(view->viewport()->mapToGlobal(pos));
}

void BindTreeMenu(TFrmMain& frm, TVirtualStringTreeView* view, QMenu* menu)
{
    if (!view || !menu)
        return;
    // Qt emits customContextMenuRequested only under this policy. The window is the context object
    // of the connection, so the lambda is dropped when the window goes.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(view, &QWidget::customContextMenuRequested, &frm,
                     [menu, view](const QPoint& pos) { Popup(menu, view, pos); });
}

// Connects a menu item by its object name. A null menu or an unknown name is passed over silently,
// so optional menus need no test at the call, but a renamed item loses its command without any
// message. The items must exist before this is called.
void On(QMenu* menu, const char* name, QObject* owner, std::function<void()> handler)
{
    if (QAction* a = menu ? menu->findChild<QAction*>(QString::fromLatin1(name)) : nullptr)
        QObject::connect(a, &QAction::triggered, owner, std::move(handler));
}

// View Revisions of a tree's record: leaves (unless studyOnly) and study leaves.
void ShowTreeRevisions(TFrmMain& frm, TVirtualStringTree* tree, bool studyOnly)
{
    TItemNodeInfo* rec = Focused(tree);
    if (!rec || !frm.FrmSubmissionHistory)
        return;
    // The record is told which tree it was reached from before the list builder receives it. The
    // same stamping precedes the property, open and cross-reference commands.
    rec->BelongTovstTree = tree;
    TLeafInfo* leaf = nullptr;
    // With studyOnly a plain leaf leaves the pointer null and the command ends below. The category
    // tree passes true, the activity trees pass false.
    if (rec->NodeType == ntLeaf && !studyOnly)
        leaf = rec->LeafInfo;
    else if (rec->NodeType == ntSTFLeaf)
        leaf = StudyLinkedLeaf(rec);
    if (!leaf)
        return;
    QApplication::processEvents();
    // The history form gets its tree before the list is built and before it is shown, so it does
    // not work with the tree of an earlier call.
    frm.FrmSubmissionHistory->myVSTTree = tree;
    if (frm.ViewBuilders.ShowLifecycleList)
        frm.ViewBuilders.ShowLifecycleList(rec, leaf);
    frm.FrmSubmissionHistory->show();
    frm.ShowStatusText(QString());
}

void ShowProperties(TFrmMain& frm, TVirtualStringTree* tree)
{
    TItemNodeInfo* rec = Focused(tree);
    if (!rec)
        return;
    // ShowNodeProperties receives just the record and the display text, so the tree travels inside
    // the record.
    rec->BelongTovstTree = tree;
    ShowNodeProperties(rec, frm.AppDisplayInfo());
}

void LocateRecord(TFrmMain& frm, const TItemNodeInfo* rec)
{
    frm.LocateNodeFileInExplorer(rec);
}

// Copy Link of the content tab: the record's own path, a leaf's or study
// leaf's document address, a physical file's full path.
void miCopyLinkTabClick(TFrmMain& frm)
{
    TItemNodeInfo* rec = ActiveTabRecord(frm);
    if (!rec)
        return;
    QString text;
    // The order of the tests matters: a non-empty NotLeafInfo wins over the node type, so even a
    // leaf record that carries one copies that text and not its document address.
    if (!rec->NotLeafInfo.isEmpty()) {
        text = rec->NotLeafInfo;
    } else if (rec->NodeType == ntLeaf && rec->LeafInfo) {
        text = GetLeafDocumentURL(rec->LeafInfo);
    } else if (rec->NodeType == ntPhysicsFile && rec->PhysicsFileInfo) {
        text = rec->PhysicsFileInfo->LongFileName;
    } else if (TLeafInfo* leaf = StudyLinkedLeaf(rec)) {
        text = GetLeafDocumentURL(leaf);
    }
    // When nothing could be derived, the clipboard keeps its previous content instead of being
    // emptied.
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void miCVOpenFileClick(TFrmMain& frm)
{
    TVirtualStringTree* tree = frm.VSTSTFCategoryView->Tree();
    const PVirtualNode node = tree->FocusedNode();
    TItemNodeInfo* rec = Focused(tree);
    if (!rec)
        return;
    // The record is the tree's own node data, not a copy made for the tab. Its node and tree are
    // filled in, and JumpToNode is set, before OpenDocFile runs, so that the open starts from this
    // place in the category tree.
    rec->BelongToNode = node;
    rec->BelongTovstTree = tree;
    frm.JumpToNode = node;
    rec->NeedFreeManually = false;
    frm.OpenDocFile(rec, true); // always a new tab
    frm.UpdateDocumentItems();
}

void mniCVSwitchtoViewClick(TFrmMain& frm)
{
    // Works as a toggle: from the current view it goes to the cumulative one, and from any other
    // view type to the current one. The tree is repainted and the view controls updated after the
    // switch, so both reflect the new type.
    if (frm.TOCViewType() != vtCurrentView)
        CurrentView1Click(frm);
    else
        CumulativeView1Click(frm);
    frm.VSTSTFCategoryView->Tree()->Invalidate();
    UpdateViewTypeControls(frm);
}

void TabCrossReferences(TFrmMain& frm)
{
    TItemNodeInfo* rec = ActiveTabRecord(frm);
    if (!rec)
        return;
    const TLeafInfo* leaf = rec->NodeType == ntLeaf ? rec->LeafInfo : StudyLinkedLeaf(rec);
    // A study leaf without a linked document stops here. Records of other types that have no leaf
    // go on and pass an empty relative path.
    if (rec->NodeType == ntSTFLeaf && !leaf)
        return;
    frm.ShowCrossReferences(rec, leaf ? GetLeafRelativePath(leaf) : QString(), rec->BelongTovstTree);
}

// Leafs reference the same file of the folder view: the leaves of the
// folder view's same-file list that name the focused file.
void LeafListreferencedthesamefile2Click(TFrmMain& frm)
{
    TItemNodeInfo* rec = Focused(frm.VSTFolder->Tree());
    if (!rec || rec->NodeType != ntPhysicsFile || !rec->PhysicsFileInfo || !frm.FrmReferrencedSF)
        return;
    TFrmReferrencedSF& w = *frm.FrmReferrencedSF;
    const QString file = rec->PhysicsFileInfo->LongFileName;
    w.DisplayInfo = file;
    w.vstTree = frm.VSTeCTDSV->Tree();
    // The form is kept between calls, so its list is emptied first; otherwise the matches of the
    // previous file would stay in it.
    w.ALeafList.clear();
    for (PItemNodeInfo r : std::as_const(frm.GloLeafList)) {
        // Prefers the leaf stored in the record and falls back to the one derived from its node
        // data. Null entries in the global list give no leaf and are skipped.
        const TLeafInfo* leaf = r ? (r->LeafInfo ? r->LeafInfo : GetNodeDataLeaf(r)) : nullptr;
        // The address is compared with the full file name as it stands, with no normalising, so a
        // different spelling of the same path is not a match.
        if (leaf && leaf->url == file)
            w.ALeafList.append(r);
    }
    if (w.ALeafList.isEmpty()) {
        MainMessageDlg(TocPopupText(QStringLiteral("msg.no.reference.same.file")), mtInformation,
                       TMsgDlgButtons{mbOK});
        return;
    }
    // Calling show() on a window that is already visible changes nothing, so an open window is
    // refilled directly.
    if (w.isVisible())
        w.AddLeafInfoToLV();
    else
        w.show();
}

// The study outline's focused record; none while the study view is built.
TItemNodeInfo* OutlineRecord(TFrmMain& frm)
{
    // Outline commands that take their record from here do nothing while nodes are being built or
    // removed, since the focused node may be about to change or disappear.
    if (frm.BuildingStudyView || frm.isRemovingNonChildNodes || !frm.VSTSTF)
        return nullptr;
    return Focused(frm.VSTSTF->Tree());
}

} // namespace

// ---------------------------------------------------------------- the study outline's popup

void TFrmMain::PMSTFPopup()
{
    if (!PMSTF)
        return;
    // While the study view is being built the menu is computed without a target, the same rule
    // OutlineRecord applies to the commands. The state is applied directly rather than through
    // Opening, so no privilege pass follows, and the status entries go to the window's own
    // handler.
    const TPopupMenuContext c = ContextOf(*this, BuildingStudyView ? nullptr : Focused(VSTSTF->Tree()));
    ApplyPopupMenuState(K::StudyOutline, PMSTF, ComputePopupMenuState(K::StudyOutline, c),
                        [this](const QString& caption) { ReviewStatusMenuItemClick(caption); });
}

void TFrmMain::miSTFOpenClick()
{
    TItemNodeInfo* rec = OutlineRecord(*this);
    if (!rec)
        return;
    // Cleared first so that a value left by an earlier double click cannot affect the opening of a
    // leaf. It is set again below only for a composite section.
    isDblClickOnSTFComposite = false;
    // As the double click: previous and next document start from this node.
    rec->BelongToNode = VSTSTF->Tree()->FocusedNode();
    JumpToNode = rec->BelongToNode;
    rec->BelongTovstTree = VSTSTF->Tree();
    // A study's page opens without toggling the study.
    if (rec->NodeType == ntSTFCompositeSection)
        isDblClickOnSTFComposite = true;
    rec->NeedFreeManually = false;
    OpenDocFile(rec, true);
    // Nothing toggles after the open: left set, the flag would refuse the next real expansion.
    isDblClickOnSTFComposite = false;
    // The document items are refreshed for the two leaf types only; opening a study's page leaves
    // them as they are.
    if (rec->NodeType == ntLeaf || rec->NodeType == ntSTFLeaf)
        UpdateDocumentItems();
}

void TFrmMain::miSTFSLifecycleClick()
{
    TItemNodeInfo* rec = OutlineRecord(*this);
    if (!rec)
        return;
    TVirtualStringTree* tree = VSTSTF->Tree();
    rec->BelongTovstTree = tree;
    // A leaf record uses its own leaf, anything else goes through the study link. Without a leaf
    // the command ends before the status text is set, so no message is left standing.
    TLeafInfo* leaf = rec->NodeType == ntLeaf ? rec->LeafInfo : StudyLinkedLeaf(rec);
    if (!leaf || !FrmSubmissionHistory)
        return;
    // The text stays up while the list is built and is cleared once the form is shown.
    ShowStatusText(TocPopupText(QStringLiteral("msg.mainunit.processing.data")));
    FrmSubmissionHistory->myVSTTree = tree;
    if (ViewBuilders.ShowLifecycleList)
        ViewBuilders.ShowLifecycleList(rec, leaf);
    FrmSubmissionHistory->show();
    ShowStatusText(QString());
}

void TFrmMain::miSTFAddToPrintClick()
{
    if (TItemNodeInfo* rec = OutlineRecord(*this))
        AddRecordToPrintJob(rec);
}

void TFrmMain::miSTFAddToOWClick()
{
    TItemNodeInfo* rec = OutlineRecord(*this);
    if (!rec)
        return;
    AddToOfflineWorkspace(rec);
    ShowBookmarksPage();
}

void TFrmMain::miStfPropertiesClick()
{
    // The outline record serves purely as a guard here: ShowProperties reads the focused node
    // again, but is not reached while the outline is being rebuilt.
    if (OutlineRecord(*this))
        ShowProperties(*this, VSTSTF->Tree());
}

void TFrmMain::mniSwitchtoViewSTFClick()
{
    if (TOCViewType() != vtCurrentView)
        CurrentView1Click(*this);
    else
        CumulativeView1Click(*this);
    VSTSTF->Tree()->Invalidate();
    UpdateViewTypeControls(*this);
}

void TFrmMain::ViewCrossreferences1Click()
{
    TVirtualStringTree* tree = VSTSTF->Tree();
    // An empty outline or a missing form ends the command before any record is read.
    if (!tree->GetFirst() || !FrmReferrencedSF)
        return;
    TItemNodeInfo* rec = OutlineRecord(*this);
    if (!rec)
        return;
    rec->BelongTovstTree = tree;
    const TLeafInfo* leaf = rec->NodeType == ntLeaf ? rec->LeafInfo : StudyLinkedLeaf(rec);
    if (!leaf)
        return;
    TFrmReferrencedSF& w = *FrmReferrencedSF;
    // An exception from building the list is logged and ends the command, so the form is not shown
    // with a partly filled list.
    try {
        w.DisplayInfo = AppDisplayInfo();
        w.fromTag = GetLeafRelativePath(leaf);
        w.vstTree = tree;
        BuildStudyViewCRList(tree, w.ALeafList, rec);
    } catch (const std::exception& e) {
        LogDebug(QStringLiteral("Error occured in btnReferenceListClick(). Error msg: ") + QString::fromUtf8(e.what()));
        return;
    }
    // An empty result is reported in a message box, and the form stays as it is, shown or hidden.
    if (w.ALeafList.isEmpty()) {
        MainMessageDlg(TocPopupText(QStringLiteral("msg.no.reference.same.file")),
                       TocPopupText(QStringLiteral("str.cross.references")), mtInformation, TMsgDlgButtons{mbOK});
        return;
    }
    if (w.isVisible())
        w.AddLeafInfoToLV();
    else
        w.show();
}

void TFrmMain::CopyLink1Click()
{
    if (TItemNodeInfo* rec = OutlineRecord(*this))
        CopyLeafLink(*this, GetNodeDataLeaf(rec));
}

void TFrmMain::mniSTFLocateinWindowsExplorerClick()
{
    if (TItemNodeInfo* rec = OutlineRecord(*this))
        LocateRecord(*this, rec);
}

void TFrmMain::miSTFValidateClick()
{
    if (TItemNodeInfo* rec = OutlineRecord(*this))
        if (TLeafInfo* leaf = GetNodeDataLeaf(rec))
            VerifyLeafChecksums(leaf);
}

// Toggles the section-only view of one activity tree. The state lives in the tree's Tag property,
// so different trees can be in different modes; the window-wide list and the shared menu item are
// brought in line with the tree just clicked.
void TFrmMain::Viewthissectiononly2Click(TVirtualStringTree* tree)
{
    if (!tree || !tree->FocusedNode() || isBuildingTOC || isRemovingNonChildNodes)
        return;
    QList<PVirtualNode>* own = AVSectionOnlyList(tree);
    // Bound by reference, so the changes below go straight into the tree's own list, or into the
    // window-wide one when the tree has none.
    QList<PVirtualNode>& list = own ? *own : aOnlySectionList;
    const int tag = tree->property("Tag").toInt();
    // Tag holds two independent bits. A cumulative tree in section-only view has 3: switching off
    // gives 3 & ~2 = 1, switching on again gives 1 | 2 = 3, and bit 0 is kept both times.
    const bool on = (tag & kAVSectionOnlyBit) != 0;
    QAction* item = PMActivityView ? PMActivityView->findChild<QAction*>(QStringLiteral("Viewthissectiononly2")) : nullptr;
    if (on) {
        FilteredSectionsNameList.clear();
        list.clear();
        ClearTempNotFilteredMarks(tree);
        tree->setProperty("Tag", tag & ~kAVSectionOnlyBit);
    } else {
        const TItemNodeInfo* r = Focused(tree);
        // Only a section or a submission can be isolated. The return comes before any list, mark
        // or Tag is touched, so a refused click leaves the view unchanged.
        if (!r || (r->NodeType != ntSection && r->NodeType != ntSubmission))
            return;
        // Marks of an earlier section are removed before the new list is built, so they do not mix
        // with the new selection.
        ClearTempNotFilteredMarks(tree);
        BuildSectionOnlyList(tree->FocusedNode(), tree, list);
        tree->setProperty("Tag", tag | kAVSectionOnlyBit);
    }
    if (item) {
        // Here on is still the state before the click. If it was false the view has just been
        // narrowed, so the item gets Tag 1 and offers to view all sections; if it was true it gets
        // 0 and the opposite text.
        item->setProperty("Tag", on ? 0 : 1);
        item->setText(TocPopupText(on ? QStringLiteral("str.view.this.section.only")
                                      : QStringLiteral("str.view.all.sections")));
    }
    // The window-wide list has to match this tree before the filters run. Where list already
    // refers to it, this is a harmless self-assignment.
    aOnlySectionList = list;
    DoAllFilters(tree, 2, false);
}

void TFrmMain::BindActivityTreePopup(TVirtualStringTreeView* view)
{
    if (!view || !PMActivityView)
        return;
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& pos) {
        // One menu serves several activity trees, so the clicked tree is recorded before the
        // popup. Both the aboutToShow handler and the menu's commands read it from here.
        AVPopupTree = view->Tree();
        Popup(PMActivityView, view, pos);
    });
}

// Looks for an equal object by EqualTo rather than by pointer, so two separate instances
// describing the same thing match. Null entries are skipped, and an empty list gives false.
bool TFrmMain::ListContainsAnnotatedObject(const QList<const TAnnotatedObject*>& list, const TAnnotatedObject* object)
{
    for (const TAnnotatedObject* o : list)
        if (o && o->EqualTo(object))
            return true;
    return false;
}

void TFrmMain::ApplyReviewPrivilegesToToolbar()
{
    const TUser* user = m_ovrixGlobal ? m_ovrixGlobal->GlobalUser : nullptr;
    const TUserPrivilege* p = user ? user->privilege.get() : nullptr;
    // Without a user or a privilege record the three rights count as "0". Whether someone is
    // logged in is passed separately, so the toolbar can tell no user from a user without rights.
    const QString zero = QStringLiteral("0");
    ApplyReviewToolbarState(this, ComputeReviewToolbarState(user != nullptr, p ? p->reviewNote : zero,
                                                            p ? p->createTask : zero, p ? p->reviewStatus : zero));
}

// The document tab's status submenu: Not Reviewed, Need Attention, Q.C. Pass on the open document.
void TFrmMain::BuildTabReviewStatusItems(QAction* setReviewStatus)
{
    // QAction::setMenu does not take ownership, so the submenu is parented to the tab menu and is
    // destroyed with it.
    auto* sub = new QMenu(pmPageContent);
    sub->setObjectName(QStringLiteral("SetReviewStatus1Menu"));
    setReviewStatus->setMenu(sub);
    struct TEntry
    {
        const char* name;
        const char* caption;
        // A pointer to member, not the text itself, so the configured word can be read when the
        // item is clicked rather than when the menu is built.
        QString TOvrixConst::*word;
    };
    static const TEntry entries[] = {{"NotReviewed1", "Not Reviewed", &TOvrixConst::ReviewRtatusNotReviewed},
                                     {"NeedAttention1", "Need Attention", &TOvrixConst::ReviewRtatusNeedAttention},
                                     {"QCPass1", "Q.C. Pass", &TOvrixConst::ReviewRtatusQCPass}};
    for (const TEntry& e : entries) {
        QAction* a = sub->addAction(QString::fromLatin1(e.caption));
        a->setObjectName(QString::fromLatin1(e.name));
        const QString caption = QString::fromLatin1(e.caption);
        const auto word = e.word;
        connect(a, &QAction::triggered, this, [this, caption, word] {
            // The word is looked up at each click because the parser object may be absent or
            // replaced later. If there is none, or the word is empty, the caption is used: the
            // second item then sends "Need Attention".
            const TOvrixConst* words = m_dmParse ? m_dmParse->OvrixConst.get() : nullptr;
            NotReviewed1Click(words && !(words->*word).isEmpty() ? words->*word : caption);
        });
    }
}

// Creates the menus and wires them up in a fixed order: items first, then the state before each
// popup, then the commands. The order matters because On finds items by name and skips those that
// do not exist yet.
void TFrmMain::BindPopupMenus()
{
    const auto make = [this](const char* name) {
        auto* m = new QMenu(this);
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };
    PMActivityView = make("PMActivityView");
    PMCategoryView = make("PMCategoryView");
    pmFV = make("pmFV");
    pmNeESCV = make("pmNeESCV");
    BuildPopupMenu(K::ActivityView, PMActivityView);
    BuildPopupMenu(K::CategoryView, PMCategoryView);
    BuildPopupMenu(K::FolderView, pmFV);
    BuildPopupMenu(K::NeesView, pmNeESCV);
    // The content-tab menu's review, print and checksum items go before Properties.
    if (pmPageContent) {
        // If this item is not found the pointer is null, and insertAction then appends to the end
        // of the menu.
        QAction* before = pmPageContent->findChild<QAction*>(QStringLiteral("MenuItem15"));
        for (const TPopupMenuItem& i : PopupMenuItems(K::PageContent)) {
            const QString name = QString::fromLatin1(i.Name);
            // An item that already exists under this name is kept and not added twice. New ones go
            // before the same anchor one after another, so they keep the order of the item table.
            if (pmPageContent->findChild<QAction*>(name))
                continue;
            auto* a = new QAction(QString::fromUtf8(i.Caption), pmPageContent);
            a->setObjectName(name);
            pmPageContent->insertAction(before, a);
            if (name == QLatin1String("SetReviewStatus1"))
                BuildTabReviewStatusItems(a);
        }
    }

    TVirtualStringTree* category = VSTSTFCategoryView->Tree();
    TVirtualStringTree* folder = VSTFolder->Tree();
    TVirtualStringTree* nees = vstNeESCumulativeView->Tree();
    BindTreeMenu(*this, VSTSTFCategoryView, PMCategoryView);
    BindTreeMenu(*this, VSTFolder, pmFV);
    BindTreeMenu(*this, vstNeESCumulativeView, pmNeESCV);

    // ---- state before each popup
    connect(PMActivityView, &QMenu::aboutToShow, this, [this] {
        // Falls back to the tree of the opened page when no activity tree has recorded a right
        // click yet. The commands below choose their tree by the same rule.
        TVirtualStringTree* t = AVPopupTree ? AVPopupTree : GetAVTreeInOpened();
        TPopupMenuContext c = ContextOf(*this, Focused(t));
        // Tests just the section-only bit: Tag 3 gives true, while Tag 1, cumulative view alone,
        // gives false.
        c.SectionOnly = t && (t->property("Tag").toInt() & kAVSectionOnlyBit) != 0;
        Opening(*this, K::ActivityView, PMActivityView, c, StatusOfFocused(*this, t));
    });
    connect(PMCategoryView, &QMenu::aboutToShow, this, [this, category] {
        Opening(*this, K::CategoryView, PMCategoryView, ContextOf(*this, Focused(category)),
                StatusOfFocused(*this, category));
    });
    connect(pmFV, &QMenu::aboutToShow, this,
            [this, folder] {
                Opening(*this, K::FolderView, pmFV, ContextOf(*this, Focused(folder)), StatusOfFocused(*this, folder));
            });
    connect(pmNeESCV, &QMenu::aboutToShow, this,
            [this, nees] {
                Opening(*this, K::NeesView, pmNeESCV, ContextOf(*this, Focused(nees)), StatusOfFocused(*this, nees));
            });
    if (pmPageContent)
        connect(pmPageContent, &QMenu::aboutToShow, this, [this] {
            TPopupMenuContext c = ContextOf(*this, ActiveTabRecord(*this));
            c.BackButton = pcContent->BackButtonVisible();
            c.ForwardButton = pcContent->ForwardButtonVisible();
            // No status command is passed, because the entries of this menu's status submenu are
            // connected when they are created.
            Opening(*this, K::PageContent, pmPageContent, c);
        });
    if (PMOffline)
        connect(PMOffline, &QMenu::aboutToShow, this, [this] {
            TPopupMenuContext c;
            QTreeWidgetItem* item = lvOfflineList ? lvOfflineList->currentItem() : nullptr;
            // A list can keep a current item that is no longer selected, so both are required
            // before a bookmark counts as the target.
            const TOfflineNodeInfo* info = item && item->isSelected() ? OfflineInfoOfRow(item) : nullptr;
            c.HasTarget = info != nullptr;
            if (info) {
                // The bookmark is matched to a loaded record by its original address. Without a
                // match it counts as neither in the application nor deleted.
                const PItemNodeInfo found = FindItemNodeInfoByPath(info->OriginalURL);
                c.BookmarkInApplication = found != nullptr;
                // Letter case is ignored, so an operation stored as "Delete" counts too. A record
                // without its own leaf is not treated as deleted.
                c.BookmarkLeafDeleted = found && found->LeafInfo
                                     && found->LeafInfo->operation.toLower() == QLatin1String("delete");
            }
            Opening(*this, K::Offline, PMOffline, c);
        });
    if (pmAppList)
        connect(pmAppList, &QMenu::aboutToShow, this, [this] {
            TPopupMenuContext c;
            c.FavoritesPage = pcApplist && pcApplist->currentWidget() == tsFavorites;
            Opening(*this, K::AppList, pmAppList, c);
        });

    // ---- commands
    TFrmMain* m = this;
    // Evaluated when a command runs, not here, so each click works on the tree recorded by the
    // latest right click.
    const auto av = [m] { return m->AVPopupTree ? m->AVPopupTree : m->GetAVTreeInOpened(); };
    On(PMActivityView, "miAVOpen", this, [m, av] { m->miAVOpenClick(av()); });
    On(PMActivityView, "miAVOpenInNewWindow", this, [m, av] { OpenNodeInNewWindow(*m, Focused(av())); });
    On(PMActivityView, "mniOpeninDefaultPDFReader2", this,
       [m, av] { OpenRecordInDefaultPdfReader(*m, Focused(av())); });
    On(PMActivityView, "mniOpeninIEBrowser2", this, [m, av] { OpenRecordExternally(*m, Focused(av()), true); });
    On(PMActivityView, "mniAVLocateInWindowsExplore", this, [m, av] { LocateRecord(*m, Focused(av())); });
    On(PMActivityView, "miAVLifecycle", this, [m, av] { ShowTreeRevisions(*m, av(), false); });
    On(PMActivityView, "miAVSwitchTo", this, [m] { m->miAVSwitchToClick(); });
    On(PMActivityView, "miAVExpandAll", this, [av] {
        TVirtualStringTree* t = av();
        ExpandAllOn(t, t ? t->FocusedNode() : nullptr);
    });
    On(PMActivityView, "miAVCollapseAll", this, [av] {
        TVirtualStringTree* t = av();
        if (const PVirtualNode n = t ? t->FocusedNode() : nullptr) {
            // Override cursors are stacked, so this call needs its matching restore after the
            // collapse. Without a focused node neither is reached.
            QApplication::setOverrideCursor(Qt::WaitCursor);
            t->FullCollapse(n);
            QApplication::restoreOverrideCursor();
        }
    });
    On(PMActivityView, "miAVCopyLink", this, [m, av] {
        // The record's own leaf is preferred, with the one from its node data as the fallback.
        if (TItemNodeInfo* r = Focused(av()))
            CopyLeafLink(*m, r->LeafInfo ? r->LeafInfo : GetNodeDataLeaf(r));
    });
    On(PMActivityView, "AddtoPrintJob1", this, [m, av] {
        TVirtualStringTree* t = av();
        if (t && t->FocusedNode())
            m->AddNodeToPrintJob(t, t->FocusedNode());
    });
    On(PMActivityView, "VerifyCheckSum1", this, [m, av] {
        TVirtualStringTree* t = av();
        if (t && t->GetFirst() && t->FocusedNode())
            m->VerifyNodeChecksums(t, t->FocusedNode());
    });
    On(PMActivityView, "AddtoBookmarks1", this, [m, av] { m->AddtoBookmarks1Click(av()); });
    On(PMActivityView, "miAVProperties", this, [m, av] { ShowProperties(*m, av()); });
    On(PMActivityView, "Viewthissectiononly2", this, [m, av] { m->Viewthissectiononly2Click(av()); });

    On(PMCategoryView, "miCVOpenFile", this, [m] { miCVOpenFileClick(*m); });
    On(PMCategoryView, "mniCVOpeninNewWindow", this, [m, category] { OpenNodeInNewWindow(*m, Focused(category)); });
    On(PMCategoryView, "mniOpeninDefaultPDFReader4", this,
       [m, category] { OpenRecordInDefaultPdfReader(*m, Focused(category)); });
    On(PMCategoryView, "mniOpeninIEBrowser4", this,
       [m, category] { OpenRecordExternally(*m, Focused(category), true); });
    On(PMCategoryView, "mniCVLocateInWindowsExplore", this, [m, category] { LocateRecord(*m, Focused(category)); });
    // The last argument restricts the category tree to study leaves: a plain leaf shows no
    // revisions from here.
    On(PMCategoryView, "miCVLifecycle", this, [m, category] { ShowTreeRevisions(*m, category, true); });
    On(PMCategoryView, "mniCVSwitchtoView", this, [m] { mniCVSwitchtoViewClick(*m); });
    On(PMCategoryView, "miCVExpand", this, [m] { ExpandCurClick(*m); });
    On(PMCategoryView, "miCVCollapse", this, [m] { m->CollapseCurClick(); });
    On(PMCategoryView, "mniCVCopyLink", this, [m, category] {
        if (TItemNodeInfo* r = Focused(category))
            CopyLeafLink(*m, GetNodeDataLeaf(r));
    });
    On(PMCategoryView, "miCVPrint", this, [m, category] {
        if (TItemNodeInfo* r = Focused(category))
            m->AddRecordToPrintJob(r);
    });
    On(PMCategoryView, "miCVBriefcase", this, [m, category] {
        if (TItemNodeInfo* r = Focused(category))
            m->AddToOfflineWorkspace(r);
    });
    On(PMCategoryView, "miCVChecksum", this, [m, category] {
        if (TItemNodeInfo* r = Focused(category))
            if (TLeafInfo* leaf = r->LeafInfo ? r->LeafInfo : GetNodeDataLeaf(r))
                m->VerifyLeafChecksums(leaf);
    });
    On(PMCategoryView, "miCVProperties", this, [m, category] { ShowProperties(*m, category); });

    On(pmFV, "miFVOpen", this, [m] { miFVOpenClick(*m); });
    On(pmFV, "miFVOpenWith", this, [m] { miFVOpenWithClick(*m); });
    // Double click and the Open item share one handler, so the two ways of opening a file cannot
    // drift apart.
    folder->OnDblClick = [m](TVirtualStringTree*) { miFVOpenClick(*m); };
    // True for physical files only, so a double click that opens a file leaves its node's
    // expansion alone, while other nodes may still toggle.
    folder->OnDblClickKeepsExpansion = [](TVirtualStringTree* t, PVirtualNode n) {
        const TItemNodeInfo* r = t->GetNodeData<TItemNodeInfo>(n);
        return r && r->NodeType == ntPhysicsFile;
    };
    On(pmFV, "mniFVLocateInWindowsExplore", this, [m, folder] { LocateRecord(*m, Focused(folder)); });
    On(pmFV, "LeafListreferencedthesamefile2", this, [m] { LeafListreferencedthesamefile2Click(*m); });
    On(pmFV, "ExpandAll1", this, [m] { btnOpenNodeClick(*m); });
    On(pmFV, "Collapse1", this, [m] { btnCloseNodeClick(*m); });

    On(pmNeESCV, "miOpenNeES", this, [m] { m->miOpenNeESClick(); });
    On(pmNeESCV, "mniNeEsOpeninNewWindow", this, [m, nees] { OpenNodeInNewWindow(*m, Focused(nees)); });
    On(pmNeESCV, "mniOpeninDefaultPDFReader6", this,
       [m, nees] { OpenRecordInDefaultPdfReader(*m, Focused(nees)); });
    On(pmNeESCV, "mniOpeninIEBrowser6", this, [m, nees] { OpenRecordExternally(*m, Focused(nees), true); });
    On(pmNeESCV, "mniNeESLocateInWindowsExplore", this, [m, nees] { LocateRecord(*m, Focused(nees)); });
    On(pmNeESCV, "miExpandNeES", this, [m] { btnOpenNodeClick(*m); });
    On(pmNeESCV, "miCollapseNeES", this, [m] { btnCloseNodeClick(*m); });

    // ---- the study outline
    PMSTF = make("PMSTF");
    BuildPopupMenu(K::StudyOutline, PMSTF);
    BindTreeMenu(*this, VSTSTF, PMSTF);
    connect(PMSTF, &QMenu::aboutToShow, this, [this] { PMSTFPopup(); });
    // Asks for the record at each click and gives null while the outline is rebuilt, so the
    // commands that use it follow the same guard as the window's own outline handlers.
    const auto outlineRecord = [m] { return OutlineRecord(*m); };
    On(PMSTF, "miSTFOpen", this, [m] { m->miSTFOpenClick(); });
    On(PMSTF, "OpeninNewWindow1", this, [m, outlineRecord] { OpenNodeInNewWindow(*m, outlineRecord()); });
    On(PMSTF, "mniOpeninDefaultPDFReader3", this,
       [m, outlineRecord] { OpenRecordInDefaultPdfReader(*m, outlineRecord()); });
    On(PMSTF, "mniOpeninIEBrowser3", this, [m, outlineRecord] { OpenRecordExternally(*m, outlineRecord(), true); });
    On(PMSTF, "mniSTFLocateinWindowsExplorer", this, [m] { m->mniSTFLocateinWindowsExplorerClick(); });
    On(PMSTF, "miSTFSLifecycle", this, [m] { m->miSTFSLifecycleClick(); });
    On(PMSTF, "ViewCrossreferences1", this, [m] { m->ViewCrossreferences1Click(); });
    On(PMSTF, "mniSwitchtoViewSTF", this, [m] { m->mniSwitchtoViewSTFClick(); });
    On(PMSTF, "miStfSubmissionMatrix", this, [m] { m->SubmissionMatrix1Click(); });
    On(PMSTF, "miStfExpandAll", this, [m] { btnOpenNodeClick(*m); });
    On(PMSTF, "miStfCollapseAll", this, [m] { btnCloseNodeClick(*m); });
    On(PMSTF, "CopyLink1", this, [m] { m->CopyLink1Click(); });
    On(PMSTF, "miSTFAddToPrint", this, [m] { m->miSTFAddToPrintClick(); });
    On(PMSTF, "miSTFAddToOW", this, [m] { m->miSTFAddToOWClick(); });
    On(PMSTF, "miSTFValidate", this, [m] { m->miSTFValidateClick(); });
    On(PMSTF, "mniExportStudyReport1", this, [m] { m->DisplayStudyList1Click(); });
    On(PMSTF, "mniExportSTF", this, [m] { ExporttoWordDocument1Click(*m); });
    On(PMSTF, "miStfProperties", this, [m] { m->miStfPropertiesClick(); });

    // The tab menu is optional, and On accepts a null menu, so these lines need no test. Their
    // handlers look up the active tab at the click, so they follow the page shown then.
    On(pmPageContent, "miOpenInNewWindow", this, [m] { OpenNodeInNewWindow(*m, ActiveTabRecord(*m)); });
    On(pmPageContent, "mniOpenInDefaultPDFReader5", this,
       [m] { OpenRecordInDefaultPdfReader(*m, ActiveTabRecord(*m)); });
    On(pmPageContent, "mniOpenInIEBrowser5", this, [m] { OpenRecordExternally(*m, ActiveTabRecord(*m), true); });
    On(pmPageContent, "mniLocateInWindowsExplore1", this, [m] { LocateRecord(*m, ActiveTabRecord(*m)); });
    On(pmPageContent, "LeafListreferencedthesamefile1", this, [m] { TabCrossReferences(*m); });
    On(pmPageContent, "miCopyLinkTab", this, [m] { miCopyLinkTabClick(*m); });
    On(pmPageContent, "MenuItem11", this, [m] {
        if (TItemNodeInfo* r = ActiveTabRecord(*m))
            m->AddRecordToPrintJob(r);
    });
    On(pmPageContent, "MenuItem6", this, [m] {
        if (TItemNodeInfo* r = ActiveTabRecord(*m))
            if (TLeafInfo* leaf = r->LeafInfo ? r->LeafInfo : GetNodeDataLeaf(r))
                m->VerifyLeafChecksums(leaf, true);
    });
}
