// The main window's side of the trees' popup menu: the state for the focused
// node, the commands behind the items, current and cumulative view
// switching, expand and collapse, and open in a new window.

#include "mainwindow/tocpopup.h"

#include "core/base/log.h"
#include "core/base/writefailures.h"
#include "core/exports/exportfile.h"
#include "core/exports/treeexports.h"
#include "core/lang/savefiledialog.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "core/model/configitem.h"
#include "core/model/stfmodel.h"
#include "core/online/documenturl.h"
#include "core/online/handshake.h"
#include "core/online/portalhttp.h"
#include "core/online/cacheconfig.h"
#include "core/ovrix/ovrixconst.h"
#include "core/folders/folders.h"
#include "parsing/displayformat.h"
#include "platform/browser/browserview.h"
#include "mainwindow/dialogs/openwith.h"
#include "mainwindow/downloadstf.h"
#include "mainwindow/documents/contentpagecontrol.h"
#include "mainwindow/documents/framelocalcopy.h"
#include "mainwindow/mainmessages.h"
#include "mainwindow/mainwindow.h"
#include "core/common/waitcursor.h"
#include "mainwindow/dialogs/pdflinks.h"
#include "mainwindow/documents/linktargets.h"
#include "mainwindow/stubs_properties.h"
#include "mainwindow/stubs_review.h"
#include "properties/frmsubmissionhistory.h"
#include "core/common/commontext.h"
#include "pdfviewer/pdfviewerlauncher.h"
#include "parsing/dmparse.h"
#include "parsing/eaeu.h"
#include "platform/olecontainer/olecontainer.h"
#include "platform/registry/registry.h"
#include "platform/shell/shell.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "treeviews/nodetests.h"
#include "treeviews/seqtree.h"
#include "mainwindow/dialogs/browsefolder.h"
#include "treeviews/baselineexport.h"
#include "treeviews/tocexports.h"
#include "treeviews/toctree.h"

#include <QAction>
#include <QToolBox>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDateTime>
#include <QEventLoop>
#include <QTimer>
#include <QDir>
#include <QFileDialog>
#include <optional>
#include <QStandardPaths>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QStandardPaths>
#include <QTabWidget>

#include <vector>
#include <QToolButton>

namespace {

// Keys are Latin-1 literals; the shown text comes from TocPopupText, so captions and messages in
// this file go through one lookup.
QString T(const char* key)
{
    return TocPopupText(QString::fromLatin1(key));
}

// Takes the string by value, so the removal works on a copy. Menu captions mark their shortcut
// letter with an ampersand, which a tooltip or dialog title would show as it stands: "&Export"
// becomes "Export".
QString WithoutAmpersands(QString s)
{
    return s.remove(QLatin1Char('&'));
}


// The tree of the active left page among the table of contents and sequences.
TVirtualStringTree* PageTree(TFrmMain& frm)
{
    QWidget* page = frm.pcLeft->currentWidget();
    if (page == frm.tsTOC)
        return frm.VSTeCTDTOC->Tree();
    if (page == frm.tsSequenceView)
        return frm.VSTeCTDSV->Tree();
    // The study, folder and activity pages have no tree here. Callers must accept null or pick
    // those trees themselves, as btnOpenNodeClick and btnCloseNodeClick do.
    return nullptr;
}

// Accepts a null tree, so the result of PageTree can be passed straight in. Null comes back when
// there is no tree or no focused node, and callers test the record alone. The record belongs to
// the tree's node, not to the caller.
TItemNodeInfo* FocusedRecord(TVirtualStringTree* tree)
{
    const PVirtualNode node = tree ? tree->FocusedNode() : nullptr;
    return node ? tree->GetNodeData<TItemNodeInfo>(node) : nullptr;
}

// Guards the view switch: it needs a parsed application backbone and at least one node in the
// table of contents. Each pointer is tested before it is followed, so this can be called before
// anything is open.
bool IsApplicationWithNodes(TFrmMain& frm)
{
    const TDmParse* p = frm.Parser();
    return p && p->BackboneInfoManager && p->BackboneInfoManager->BackboneType == btApplication
        && frm.VSTeCTDTOC->Tree()->GetFirst();
}

void Warn(const QString& text)
{
    MainMessageDlg(text, mtWarning, TMsgDlgButtons{mbOK});
}

// The file a locate command shows: the record's own path, a leaf's or study
// leaf's document, or a physical file; empty for anything else.
QString LocateTarget(const TItemNodeInfo* rec)
{
    if (!rec)
        return QString();
    // A path held by the record itself wins over its node type, so the switch below is reached
    // only by records without one.
    if (!rec->NotLeafInfo.isEmpty())
        return rec->NotLeafInfo;
    // A leaf whose operation is "delete", in any letter case, gives an empty path just as a
    // missing leaf does, so the locate and open commands have nothing to act on.
    const auto live = [](const TLeafInfo* leaf) {
        return leaf && leaf->operation.toLower() != QLatin1String("delete") ? leaf->url : QString();
    };
    switch (rec->NodeType) {
    case ntLeaf:
        return live(rec->LeafInfo);
    case ntSTFLeaf:
        // An index of -1 means the node has no document entry, so the leaf is not looked up at
        // all.
        return rec->STFDocContentIndex == -1 ? QString() : live(GetNodeDataLeaf(rec));
    case ntPhysicsFile:
        return rec->PhysicsFileInfo ? rec->PhysicsFileInfo->LongFileName : QString();
    default:
        return QString();
    }
}

// The href a record's document is named by, for messages.
QString HrefOf(const TItemNodeInfo* rec)
{
    if (!rec)
        return QString();
    // The record's own leaf comes first; otherwise the lookup that also serves study leaves is
    // used. That lookup takes a non-const record, hence the cast.
    const TLeafInfo* leaf = rec->LeafInfo ? rec->LeafInfo : GetNodeDataLeaf(const_cast<TItemNodeInfo*>(rec));
    return leaf ? leaf->xlink_href : QString();
}

void LocateInFileManager(TFrmMain& frm)
{
    frm.LocateNodeFileInExplorer(FocusedRecord(PageTree(frm)));
}

void OpenInDefaultPdfReader(TFrmMain& frm)
{
    OpenRecordInDefaultPdfReader(frm, FocusedRecord(PageTree(frm)));
}

void CopyLink(TFrmMain& frm)
{
    TItemNodeInfo* rec = FocusedRecord(PageTree(frm));
    if (!rec)
        return;
    // A null leaf may be passed on, since CopyLeafLink returns at once for it.
    CopyLeafLink(frm, rec->LeafInfo ? rec->LeafInfo : GetNodeDataLeaf(rec));
}

// Runs in three stages: ask whether documents go along, ask for a file name, then let the file
// ending pick the exporter. Nothing is written before the name and its ending have been accepted.
void ExportTableOfContents(TFrmMain& frm)
{
    QWidget* page = frm.pcLeft->currentWidget();
    // Chooses the tree itself rather than through PageTree, because the study outline can be
    // exported too and PageTree gives null for that page.
    TVirtualStringTree* tree = page == frm.tsTOC            ? frm.VSTeCTDTOC->Tree()
                               : page == frm.tsSequenceView ? frm.VSTeCTDSV->Tree()
                               : page == frm.tsStudyView    ? frm.VSTSTF->Tree()
                                                            : nullptr;
    if (!tree || !tree->GetFirst() || !tree->FocusedNode())
        return;
    const PVirtualNode node = tree->FocusedNode();
    // Yes exports the documents as well, No exports the tree alone, and any other answer leaves
    // without exporting.
    const int answer = MainMessageDlg(T("msg.mainunit.export.toc.with.contents"), mtConfirmation,
                                      TMsgDlgButtons{mbYes, mbNo, mbCancel});
    if (answer != mrYes && answer != mrNo)
        return;
    const bool withDocuments = answer == mrYes;
    const TDmParse* p = frm.Parser();
    QString base;
    // The base name is the caption for an application and the application number for a submission.
    // With no parser, or any other backbone type, it stays empty and the proposed name begins with
    // the underscore of the time stamp.
    if (p && p->BackboneInfoManager && p->ApplicationInfo) {
        if (p->BackboneInfoManager->BackboneType == btApplication)
            base = p->ApplicationInfo->Caption;
        else if (p->BackboneInfoManager->BackboneType == btSubmission && p->SubmissionInfo)
            base = p->SubmissionInfo->ApplicationNumber;
    }
    // Must come before the name is used: the base goes into the proposed file name and, further
    // down, becomes a folder name, where a slash in a caption would split it into two levels.
    base = ExportBaseName(base);
    const QString proposed = ExportTocProposedName(base, QDateTime::currentDateTime());
    // The folder of the last export this run, else the home folder.
    const QString start = ExportStartFolder();
    // A hook, when set, answers in place of the save dialog and receives the same start folder and
    // proposed name. An empty answer from either one means cancelled.
    QString fileName = ExportTocSaveHook()
                           ? ExportTocSaveHook()(start, proposed)
                           : GetSaveFileNameIn(&frm, start, T("msg.mainunit.mi.save.title"), proposed,
                                               QStringLiteral("HTML File (*.html);;Txt File (*.txt);;Excel File (*.xls)"),
                                               QStringLiteral("Excel File (*.xls)"));
    if (fileName.isEmpty())
        return;
    // Remembered before the ending is checked, so the next export starts in this folder even when
    // the name is refused below.
    LastExportFolder() = QFileInfo(fileName).absolutePath();
    const QString lower = fileName.toLower();
    // The ending decides the format, so a name with none of the three is refused instead of being
    // given a default one. The test uses the lower-case copy, so ".HTML" passes.
    if (!lower.endsWith(QLatin1String(".html")) && !lower.endsWith(QLatin1String(".txt")) &&
        !lower.endsWith(QLatin1String(".xls"))) {
        Warn(UnknownFileEndingText(fileName, {QStringLiteral(".html"), QStringLiteral(".txt"), QStringLiteral(".xls")}));
        return;
    }
    if (withDocuments) {
        // The folder of the base name, inside the chosen one.
        const QFileInfo chosen(fileName);
        // With documents the export gets a folder of its own: "/home/u/toc.html" with the base
        // "A_1" becomes "/home/u/A_1/toc.html". The file's last part stays the same, so the ending
        // tests on the earlier lower-case copy still hold.
        const QString folder = chosen.absolutePath() + QLatin1Char('/') + base;
        QDir().mkpath(folder);
        fileName = folder + QLatin1Char('/') + chosen.fileName();
    }
    if (lower.endsWith(QLatin1String(".html"))) {
        withDocuments ? ExportTreeToHtml(fileName, node, tree) : ExportTocViewToHtml(fileName, node, tree);
    } else if (lower.endsWith(QLatin1String(".txt"))) {
        withDocuments ? ExportTreeToText(fileName, node, tree) : ExportTocViewToText(fileName, node, tree);
    } else {
        QDir().mkpath(QFileInfo(fileName).absolutePath());
        // One Excel exporter serves both answers and takes the choice as a flag, where HTML and
        // text each have two functions.
        ExportTocViewToExcel(fileName, node, tree, withDocuments);
    }
}

// Works on the table of contents whichever left page is active. The focused node is the section,
// and the folder question comes only after the node and the application data are known to exist.
void ExportSection(TFrmMain& frm)
{
    TVirtualStringTree* toc = frm.VSTeCTDTOC->Tree();
    const PVirtualNode node = toc->FocusedNode();
    if (!node || !frm.Parser() || !frm.Parser()->ApplicationInfo)
        return;
    QString folder = QFileDialog::getExistingDirectory(&frm, T("str.export.section.to.folder"));
    if (folder.isEmpty())
        return;
    // The folder is handed on with a closing slash, added here when the dialog did not give one.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    frm.ShowLoading(false);
    QStringList problems;
    // The download function is passed in as a callback, so the export code can fetch documents
    // without knowing the window. Failures gather in the problems list instead of ending the
    // export at the first one.
    SaveSectionFiles(folder, toc, node, frm.Parser()->ApplicationInfo->AppFolderName, frm.IsHandShakeProtocol(),
                     [&frm](const QString& address, const QString& target) { return frm.DownloadToFile(address, target); },
                     problems);
    frm.SetLoadingClose();
    // Here the problems go to the log without a message box, unlike the baseline export at the end
    // of this file.
    for (const QString& p : std::as_const(problems))
        LogWarn(QStringLiteral("Export Section: ") + p);
}

// The mouse press has focused the node under the pointer already; from the
// keyboard the menu opens below the focused node.
void ShowPopupAt(TFrmMain& frm, TVirtualStringTreeView* view, QPoint pos)
{
    // Mouse or keyboard is judged by whether the pointer is inside the tree's viewport now, not by
    // the event, which carries just a position.
    const bool fromMouse = view->viewport()->rect().contains(view->viewport()->mapFromGlobal(QCursor::pos()));
    if (!fromMouse)
        if (const PVirtualNode focused = view->Tree()->FocusedNode()) {
            const QRect r = view->visualRect(view->Tree()->IndexOf(focused));
            // An invalid rectangle means the focused node has no place on screen, so the requested
            // position is kept. The position is in viewport coordinates in both cases and is
            // mapped to the screen once, below.
            if (r.isValid())
                pos = r.bottomLeft();
        }
    frm.pmTOCPopup->popup(view->viewport()->mapToGlobal(pos));
}

// The active tab's document on the top line; nothing while the tab list and
// the record list are out of step (a tab being added or removed).
void TopLineFollowsActiveTab(TFrmMain& frm)
{
    const int count = frm.pcContent->count();
    if (count == 0) {
        frm.HideTopLine();
        return;
    }
    // Record and tab are matched by index alone, so with unequal counts an index could point at
    // another document's record. The change that brings the lists back in step is expected to
    // refresh the line.
    if (frm.OpenedItemNodeInfoList.size() != count)
        return;
    PItemNodeInfo rec = frm.OpenedItemNodeInfoList.value(frm.pcContent->ActivePageIndex(), nullptr);
    // Reading with a null default covers an index outside the list. A record of any other node
    // type leaves the top line as it was.
    if (rec
        && (rec->NodeType == ntLeaf || rec->NodeType == ntPhysicsFile || rec->NodeType == ntSTFLeaf
            || rec->NodeType == ntSTFCompositeSection))
        frm.SetTopLineInfo(rec);
}

} // namespace

// The name speaks of Word, but the formats offered are HTML, text and Excel.
void ExporttoWordDocument1Click(TFrmMain& frm)
{
    ExportTableOfContents(frm);
}

QString& LastExportFolder()
{
    // Lives as long as the process and is not stored here. The reference is writable:
    // ExportTableOfContents assigns through it and ExportStartFolder reads it.
    static QString folder;
    return folder;
}

QString ExportStartFolder()
{
    const QString& last = LastExportFolder();
    // The remembered folder may have been removed or unmounted since the last export, so it is
    // checked again on each use before the home folder is taken.
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    return QDir::homePath();
}


// ---------------------------------------------------------------- popup

TTocPopupContext TocPopupContextOf(TFrmMain& frm)
{
    // Collects a snapshot of the window's state so that ComputeTocPopupState can decide on the
    // items without touching the window. Where the parser, the application data or the handlers
    // are absent, the matching fields keep the defaults of TTocPopupContext.
    TTocPopupContext c;
    QWidget* page = frm.pcLeft->currentWidget();
    c.Page = page == frm.tsTOC            ? TTocPopupContext::pgTOC
             : page == frm.tsSequenceView ? TTocPopupContext::pgSequences
                                          : TTocPopupContext::pgOther;
    c.Tree = PageTree(frm);
    c.Node = c.Tree ? c.Tree->FocusedNode() : nullptr;
    if (const TDmParse* p = frm.Parser()) {
        if (p->ApplicationInfo)
            c.Region = p->ApplicationInfo->Region;
        if (p->BackboneInfoManager) {
            c.Backbone = p->BackboneInfoManager->BackboneType;
            // Review counts as configured as soon as a service address is present; TocPopupOpening
            // uses this to decide whether privileges are applied.
            c.ReviewConfigured = !p->BackboneInfoManager->OvrixWebServiceURL.isEmpty();
        }
    }
    c.ViewType = frm.TOCViewType();
    c.TocSectionOnly = frm.TocSectionOnly;
    c.SeqSectionOnly = frm.SeqSectionOnly;
    c.Online = frm.IsHandShakeProtocol();
    c.Verifying = frm.isVerifing;
    if (frm.TocHandlers) {
        const TTocReviewState& r = frm.TocHandlers->Review;
        c.UserLoggedIn = r.UserLoggedIn;
        c.reviewNote = r.reviewNote;
        c.createTask = r.createTask;
        c.reviewStatus = r.reviewStatus;
        c.NeedAttention = r.NeedAttention;
        c.QCPass = r.QCPass;
        c.Approved = r.Approved;
    }
    c.ReviewStatusList = frm.ReviewStatusList;
    return c;
}

// Order matters: the state computed from the context is applied first and the privileges after it.
// The other way round, the computed state could switch an item back on that the user's privileges
// had just disabled.
void TocPopupOpening(TFrmMain& frm)
{
    const TTocPopupContext c = TocPopupContextOf(frm);
    ApplyTocPopupState(frm.pmTOCPopup, ComputeTocPopupState(c));
    // The user's privileges hide and disable what they do not allow.
    if (c.ReviewConfigured)
        if (TOvrixGlobal* g = frm.OvrixGlobal())
            g->GlobalCtrlWithUserPrivilege(g->GlobalUser);
}

// Meant to run once for a window. The connections below use lambdas, which Qt does not recognise
// as duplicates, so a second call would make one click run its command twice.
void BindTocPopup(TFrmMain& frm)
{
    const QHash<QString, QAction*> items = BuildTocPopupMenu(frm.pmTOCPopup);
    // A name the built menu does not contain is skipped without a word, so a misspelt name here
    // shows up as an item that does nothing. The reference to the items is fine because this
    // helper is used only while the function runs.
    const auto on = [&frm, &items](const char* name, auto&& handler) {
        if (QAction* a = items.value(QString::fromLatin1(name)))
            QObject::connect(a, &QAction::triggered, &frm, handler);
    };
    // The handlers outlive this function, so they capture this pointer by value. The window is
    // also the context object of each connection, so Qt drops the handlers when the window is
    // destroyed.
    TFrmMain* m = &frm;
    on("miOpenNewTab", [m] { m->miOpenNewTabClick(true); });
    on("miOpenFile", [m] { miOpenFileClick(*m); });
    on("mniOpenInDefaultPDFReader1", [m] { OpenInDefaultPdfReader(*m); });
    on("mniOpenInIEBrowser1", [m] { OpenNodeExternally(*m, FocusedRecord(PageTree(*m)), true); });
    on("mniLocateInWindowsExploreToc", [m] { LocateInFileManager(*m); });
    on("miExpandAll", [m] { btnOpenNodeClick(*m); });
    on("miCollapseAll", [m] { btnCloseNodeClick(*m); });
    on("SwitchViewType", [m] { SwitchViewTypeClick(*m); });
    on("miCopyLink", [m] { CopyLink(*m); });
    on("OpenApplicationForm1", [m] { m->OpenApplicationForm1Click(); });
    on("OpenCoverLetter1", [m] { m->OpenCoverLetter1Click(); });
    on("ExporttoWordDocument1", [m] { ExporttoWordDocument1Click(*m); });
    on("mniSaveSection", [m] { ExportSection(*m); });
    on("mniExportCurrentView", [m] { m->mniExportCurrentViewClick(); });
    on("miProperties", [m] { m->miPropertiesClick(); });
    on("SubmissionMatrix1", [m] { m->SubmissionMatrix1Click(); });
    on("miSequentialDisplay1", [m] { m->SequenceViewClick(); });
    on("AddToOfflineWorkspace1", [m] { m->AddToOfflineWorkspace1Click(); });
    on("Viewthissectiononly1", [m] { m->Viewthissectiononly1Click(); });
    on("SubmissionHistory1", [m] { SubmissionHistory1Click(*m); });
    on("LeafListreferrencedthesamefile1", [m] { LeafListreferrencedthesamefile1Click(*m); });
    on("ValidateV1", [m] { ValidateV1Click(*m); });
    on("miAddToPrint", [m] { miAddToPrintClick(*m); });
    // This item is found among the menu's children rather than in the returned table. Its handler
    // also needs the action itself, for the caption used as a fallback.
    if (QAction* approved = frm.pmTOCPopup->findChild<QAction*>(QStringLiteral("mniRegulatoryApproved1")))
        QObject::connect(approved, &QAction::triggered, &frm, [m, approved] {
            const TDmParse* p = m->Parser();
            // The status is passed as text: the constant when the parser supplies one, else the
            // item's own caption.
            m->ReviewStatusMenuItemClick(p && p->OvrixConst ? p->OvrixConst->RegulatoryApproved : approved->text());
        });
    // The state is worked out anew each time the menu is about to show, so code that changes the
    // focus or the view need not update the items.
    QObject::connect(frm.pmTOCPopup, &QMenu::aboutToShow, &frm, [m] { TocPopupOpening(*m); });

    for (TVirtualStringTreeView* view : {frm.VSTeCTDTOC, frm.VSTeCTDSV}) {
        // With this policy the view emits a signal for a context menu request instead of handling
        // it itself, which lets both trees share one menu.
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(view, &QWidget::customContextMenuRequested, &frm,
                         [m, view](const QPoint& pos) { ShowPopupAt(*m, view, pos); });
    }

    QObject::connect(frm.CurrentView1, &QAction::triggered, &frm, [m] { CurrentView1Click(*m); });
    QObject::connect(frm.CumulativeView1, &QAction::triggered, &frm, [m] { CumulativeView1Click(*m); });
    QObject::connect(frm.tbnCumulativeView, &QToolButton::clicked, &frm, [m] { SwitchViewTypeClick(*m); });
    QObject::connect(frm.btnOpenNode, &QToolButton::clicked, &frm, [m] { btnOpenNodeClick(*m); });
    // The two buttons follow the focused node: not for the application, the
    // views, sequences and documents.
    for (TVirtualStringTreeView* view : {frm.VSTeCTDTOC, frm.VSTeCTDSV}) {
        TVirtualStringTree* tree = view->Tree();
        // A tree whose focus handler is already set keeps it, as the slot holds a single function
        // and assigning would replace the earlier one. Such a tree does not drive the two buttons
        // from here.
        if (tree->OnFocusChanged)
            continue;
        tree->OnFocusChanged = [m](TVirtualStringTree* t, PVirtualNode node, TColumnIndex) {
            const TItemNodeInfo* r = node ? t->GetNodeData<TItemNodeInfo>(node) : nullptr;
            // While nodes are being removed the focus can pass over nodes in transit, so the
            // buttons keep their last state. They also keep it when there is no record.
            if (m->isRemovingNonChildNodes || !r)
                return;
            const bool on = r->NodeType != ntApplication && r->NodeType != ntCurrent && r->NodeType != ntSubmission
                         && r->NodeType != ntLeaf && r->NodeType != ntSTFLeaf;
            m->btnOpenNode->setEnabled(on);
            m->btnCloseNode->setEnabled(on);
        };
    }
    QObject::connect(frm.btnCloseNode, &QToolButton::clicked, &frm, [m] { btnCloseNodeClick(*m); });

    // Every change of the active tab (keyboard, Document menu, closing a
    // neighbour) shows that tab's document on the top line.
    QObject::connect(frm.pcContent, &QTabWidget::currentChanged, &frm, [m](int) { TopLineFollowsActiveTab(*m); });
}

// ---------------------------------------------------------------- view switching

void UpdateViewTypeControls(TFrmMain& frm)
{
    // Reads the menu check mark, not the stored view type. SetViewChecks therefore has to run
    // first, or the button, label and icons would show the previous view.
    const bool current = frm.CurrentView1->isChecked();
    frm.STViewMode->setText(T(current ? "ectd.current" : "ectd.cumulative"));
    // The label above names the view that is on, while the tooltip names the one a click leads to.
    // In the current view the tooltip therefore speaks of the cumulative view.
    frm.tbnCumulativeView->setToolTip(
        WithoutAmpersands(T(current ? "msg.mainunit.mi.to.cumulative.view" : "msg.mainunit.mi.to.current.view")));
    frm.tbnCumulativeView->setChecked(!current);
    frm.tbnCumulativeView->setProperty("ImageIndex", current ? 18 : 19);
    // Each menu is searched for all three names and a miss is skipped, so there is no need to
    // record which name belongs to which menu. A menu that does not exist yet is skipped as well.
    for (QMenu* menu : {frm.pmTOCPopup, frm.PMSTF, frm.PMCategoryView})
        for (const char* name : {"SwitchViewType", "mniSwitchtoViewSTF", "mniCVSwitchtoView"})
            if (QAction* a = menu ? menu->findChild<QAction*>(QString::fromLatin1(name)) : nullptr)
                a->setProperty("ImageIndex", current ? 41 : 42);
}

void ShowViewTypeStatus(TFrmMain& frm)
{
    QWidget* page = frm.pcLeft->currentWidget();
    TTOCViewType type = frm.TOCViewType();
    bool known = page == frm.tsTOC || page == frm.tsStudyView;
    // The activity page keeps a view type of its own, so switching the main tree does not change
    // what is shown for it.
    if (page == frm.tsActivityView) {
        type = frm.AVViewType;
        known = true;
    }
    // Starts empty so that a page without a view type clears the pane instead of leaving the text
    // of the page before.
    QString text;
    if (known && type == vtCurrentView)
        text = T("ectd.current.view");
    else if (known && type == vtCumulativeView)
        text = T("ectd.cumulative.view");
    frm.RzStatusPane2->setText(text);
}

namespace {

// Makes both actions checkable before checking them, since Qt lets only checkable actions be
// checked. Checking from code does not emit triggered, so this does not start the view commands
// again.
void SetViewChecks(TFrmMain& frm, bool current)
{
    frm.CurrentView1->setCheckable(true);
    frm.CumulativeView1->setCheckable(true);
    frm.CurrentView1->setChecked(current);
    frm.CumulativeView1->setChecked(!current);
}

// The view's rules over the shown nodes of the current view (what the tree's
// painting decides), the focused node kept in sight, and a repaint.
void ApplyViewToTree(TFrmMain& frm)
{
    TVirtualStringTree* toc = frm.VSTeCTDTOC->Tree();
    const TConfigItem* config = frm.ConfigItem();
    bool localRemoving = false;
    // Binds to the shared flag when the handlers provide one, so code watching it can tell that
    // nodes are being hidden by this pass. Without one a local flag stands in, and the call below
    // always has something to refer to.
    bool& removing = frm.TocHandlers && frm.TocHandlers->isRemovingNonChildNodes
        ? *frm.TocHandlers->isRemovingNonChildNodes
        : localRemoving;
    // Batches the visibility changes so the tree updates once. The scrolling has to wait until the
    // batch is closed, when the layout is settled again.
    toc->BeginUpdate();
    ReapplyTocLifecycleVisibility(toc, frm.TOCViewType() == vtCurrentView,
                                  frm.Parser() ? frm.Parser()->ApplicationInfo.get() : nullptr,
                                  config && config->ShowEmptySections, removing);
    toc->EndUpdate();
    if (const PVirtualNode focused = toc->FocusedNode())
        if (toc->FullyVisible(focused))
            toc->ScrollIntoView(focused, true);
    toc->Invalidate();
}

} // namespace

// Sets the check marks, then the view type, then the controls, and only then works on the tree,
// because the later steps read the earlier ones. Filters run before ApplyViewToTree so that the
// view's rules are laid over their result.
void CumulativeView1Click(TFrmMain& frm)
{
    if (!IsApplicationWithNodes(frm)) {
        // A click on a checkable action has already flipped its mark. As the view does not change
        // here, the marks are set back to the type still in force.
        SetViewChecks(frm, frm.TOCViewType() == vtCurrentView);
        return;
    }
    SetViewChecks(frm, false);
    frm.SetTOCViewType(vtCumulativeView);
    UpdateViewTypeControls(frm);
    TVirtualStringTree* toc = frm.VSTeCTDTOC->Tree();
    if (const PVirtualNode current = GetCurrentViewNode(toc)) {
        // The node and all its ancestors are made visible, since a node under a hidden parent
        // would stay out of sight.
        for (PVirtualNode n = current; n; n = toc->GetParent(n))
            toc->SetVisible(n, true);
        // Collapsed and expanded again: the expansion handler re-applies a filter that is on.
        toc->BeginUpdate();
        toc->SetExpanded(current, false);
        toc->SetExpanded(current, true);
        toc->EndUpdate();
        toc->InvalidateNode(current);
    }
    frm.STViewMode->setText(T("ectd.cumulative"));
    ShowViewTypeStatus(frm);
    // The full pass shows again what the current view hid.
    frm.DoAllFilters(toc, 0, false);
    ApplyViewToTree(frm);
    // Set before the page change handler is called, which also runs when the user moves to another
    // left page, so that it finds the request to load the study view again.
    frm.LoadSTFView = true;
    frm.pcLeftChange();
}

// The counterpart of CumulativeView1Click, with the same guard and the same order of marks, type
// and controls. It leaves out making the current node visible and expanding it again.
void CurrentView1Click(TFrmMain& frm)
{
    if (!IsApplicationWithNodes(frm)) {
        SetViewChecks(frm, frm.TOCViewType() == vtCurrentView);
        return;
    }
    SetViewChecks(frm, true);
    frm.SetTOCViewType(vtCurrentView);
    UpdateViewTypeControls(frm);
    // No filter pass: the current view hides replaced and deleted leaves, and what that empties.
    ApplyViewToTree(frm);
    frm.STViewMode->setText(T("ectd.current"));
    ShowViewTypeStatus(frm);
    frm.LoadSTFView = true;
    frm.pcLeftChange();
}

// Any type other than the current view leads to the current view, so a first click always ends in
// a defined state.
void SwitchViewTypeClick(TFrmMain& frm)
{
    if (frm.TOCViewType() != vtCurrentView)
        CurrentView1Click(frm);
    else
        CumulativeView1Click(frm);
    frm.VSTeCTDTOC->Tree()->Invalidate();
    if (IsApplicationWithNodes(frm))
        UpdateViewTypeControls(frm);
    else
        frm.tbnCumulativeView->setChecked(frm.TOCViewType() == vtCumulativeView);
}

// ---------------------------------------------------------------- expand and collapse

void ExpandSubtree(TVirtualStringTree* tree, PVirtualNode node)
{
    // Depth-first walk, parent before children. Composite sections end the walk, so neither they
    // nor anything below them is opened.
    const TItemNodeInfo* r = node ? tree->GetNodeData<TItemNodeInfo>(node) : nullptr;
    if (!node || (r && r->NodeType == ntSTFCompositeSection))
        return;
    // The node is expanded before its children are read, because a lazy node has none until its
    // expansion handler has filled it.
    if (!tree->Expanded(node))
        tree->SetExpanded(node, true);
    // The children are collected first and expanded afterwards, so the walk along the siblings is
    // finished before any expansion handler adds nodes below them.
    QList<PVirtualNode> children;
    for (PVirtualNode c = tree->GetFirstChild(node); c; c = tree->GetNextSibling(c))
        children.append(c);
    for (PVirtualNode c : std::as_const(children))
        ExpandSubtree(tree, c);
}

void ExpandCategoryViewNode(TVirtualStringTree* tree, PVirtualNode node)
{
    if (!tree || !node)
        return;
    const TItemNodeInfo* r = tree->GetNodeData<TItemNodeInfo>(node);
    // A node without a record is treated like the application, so it takes the walk below rather
    // than the full expansion.
    const TNodeType kind = r ? r->NodeType : ntApplication;
    if (kind != ntApplication && kind != ntSubmission && kind != ntCategory && kind != ntCategoryDetail) {
        tree->FullExpand(node);
        tree->Invalidate();
        return;
    }
    tree->BeginUpdate();
    // An explicit stack replaces recursion. For application, category and detail, all three are
    // opened, but the children of the detail are not pushed and so keep the state they had.
    std::vector<PVirtualNode> stack{node};
    while (!stack.empty()) {
        const PVirtualNode n = stack.back();
        stack.pop_back();
        // Comes before the detail test, so a detail node is itself opened even though the walk
        // goes no deeper.
        if (!tree->Expanded(n))
            tree->SetExpanded(n, true);
        const TItemNodeInfo* nr = tree->GetNodeData<TItemNodeInfo>(n);
        if (nr && nr->NodeType == ntCategoryDetail)
            continue; // a detail's studies stay as they are
        for (PVirtualNode c = tree->GetFirstChild(n); c; c = tree->GetNextSibling(c))
            stack.push_back(c);
    }
    tree->EndUpdate();
    tree->Invalidate();
}

void ExpandCurClick(TFrmMain& frm)
{
    TVirtualStringTree* tree = frm.VSTSTFCategoryView ? frm.VSTSTFCategoryView->Tree() : nullptr;
    if (tree && tree->FocusedNode()) {
        // The cursor object restores the pointer when it leaves this block, so there is no call to
        // undo it.
        TWaitCursor wait;
        ExpandCategoryViewNode(tree, tree->FocusedNode());
    }
}

// Null-tolerant, so callers can pass a focused node unchecked. Sections take the tree's own full
// expansion, because ExpandSubtree would stop at a composite one. A study leaf has nothing to open
// and is just repainted.
void ExpandAllOn(TVirtualStringTree* tree, PVirtualNode node)
{
    if (!tree || !node)
        return;
    TWaitCursor wait;
    const TItemNodeInfo* r = tree->GetNodeData<TItemNodeInfo>(node);
    const TNodeType kind = r ? r->NodeType : ntApplication;
    if (kind == ntSTFCompositeSection || kind == ntSTFSection) {
        tree->FullExpand(node);
    } else if (kind != ntSTFLeaf) {
        // Lazy nodes fill themselves through their expansion handler, which
        // must see each new level, so the walk is not batched.
        ExpandSubtree(tree, node);
    }
    tree->Invalidate();
}

void btnOpenNodeClick(TFrmMain& frm)
{
    QWidget* page = frm.pcLeft->currentWidget();
    if (TVirtualStringTree* tree = PageTree(frm)) {
        ExpandAllOn(tree, tree->FocusedNode());
    } else if (page == frm.tsActivityView) {
        TVirtualStringTree* av = frm.GetAVTreeInOpened();
        // There may be no open activity tree, so the pointer is tested before its focused node is
        // read; ExpandAllOn accepts null for both.
        ExpandAllOn(av, av ? av->FocusedNode() : nullptr);
    } else if (page == frm.tsNeesCV || page == frm.tsFolderView) {
        TVirtualStringTree* tree = (page == frm.tsNeesCV ? frm.vstNeESCumulativeView : frm.VSTFolder)->Tree();
        if (const PVirtualNode node = tree->FocusedNode()) {
            TWaitCursor wait;
            tree->FullExpand(node);
            tree->Invalidate();
        }
    } else if (page == frm.tsStudyView) {
        // The study page holds two trees in one place, and whoIsOnTop tells which of them the user
        // sees and the buttons act on.
        const bool category = frm.whoIsOnTop == wiCategory;
        TVirtualStringTree* outline = frm.VSTSTF->Tree();
        TVirtualStringTree* cv = frm.VSTSTFCategoryView->Tree();
        TVirtualStringTree* tree = category ? cv : outline;
        const PVirtualNode node = tree->FocusedNode();
        const TItemNodeInfo* r = node ? tree->GetNodeData<TItemNodeInfo>(node) : nullptr;
        if (!r)
            return;
        ExpandAllOn(tree, node);
        // True for the kinds that ExpandAllOn opens with ExpandSubtree. After a section or a leaf
        // the placeholders are left alone, and so they are when the category tree is on top.
        const bool other = r->NodeType != ntSTFCompositeSection && r->NodeType != ntSTFSection && r->NodeType != ntSTFLeaf;
        if (!category && other && frm.Parser()) {
            // The outline's placeholders again after the walk.
            RemoveLoadingNodes(outline, cv, category);
            AddLoadingNodes(outline, cv, category, *frm.Parser());
        }
    }
}

// Looks for the tree in the same places as btnOpenNodeClick, then collapses the focused node with
// everything below it. A page without a tree or without a focused node ends quietly.
void btnCloseNodeClick(TFrmMain& frm)
{
    QWidget* page = frm.pcLeft->currentWidget();
    TVirtualStringTree* tree = PageTree(frm);
    if (!tree) {
        if (page == frm.tsNeesCV)
            tree = frm.vstNeESCumulativeView->Tree();
        else if (page == frm.tsFolderView)
            tree = frm.VSTFolder->Tree();
        else if (page == frm.tsStudyView)
            tree = (frm.whoIsOnTop == wiCategory ? frm.VSTSTFCategoryView : frm.VSTSTF)->Tree();
        else if (page == frm.tsActivityView)
            tree = frm.GetAVTreeInOpened();
    }
    const PVirtualNode node = tree ? tree->FocusedNode() : nullptr;
    if (!node)
        return;
    // The optional lets the wait cursor depend on the page and still last to the end of the
    // function; built inside the if, it would be gone before the collapse starts.
    std::optional<TWaitCursor> wait;
    if (page == frm.tsActivityView)
        wait.emplace();
    tree->FullCollapse(node);
}

// ---------------------------------------------------------------- open in a new window

std::function<bool(const QString& program, const QStringList& args)>& DesktopStartHook()
{
    // One slot for the whole process. When set, the calls that would open a file or start a
    // program go to it instead, and its result counts as whether the start worked.
    static std::function<bool(const QString&, const QStringList&)> hook;
    return hook;
}

namespace {

// The hook tells this case from a program start by the empty program name; the file is then the
// one argument.
bool DesktopOpen(const QString& file)
{
    if (DesktopStartHook())
        return DesktopStartHook()(QString(), {file});
    return ShellOpen(file);
}

// Program and arguments stay separate all the way, so a space in a file name does not split it
// into two arguments.
bool DesktopStart(const QString& program, const QStringList& args)
{
    if (DesktopStartHook())
        return DesktopStartHook()(program, args);
    return ShellStart(TShellCommand{program, args});
}

// A local file handed to the desktop only when it is a document; otherwise
// the cannot-open message and a log line.
bool OpenDocumentOnDesktop(const QString& file)
{
    if (!IsDocumentForDesktop(file)) {
        LogError(QStringLiteral("Not handed to the desktop, not a document: ") + file);
        Warn(GetCannotOpenMessage(file));
        return false;
    }
    return DesktopOpen(file);
}

// The desktop's web browser with a local document or web address.
bool OpenInWebBrowser(const QString& target)
{
    const QString entry = DefaultDesktopEntry(QStringLiteral("x-scheme-handler/http"));
    // The entry's command arrives as a list: with "browser" and "--private" in it, the program is
    // "browser" and the arguments are "--private" followed by the target. No entry, or no command
    // in it, falls back to the desktop's own choice for the target.
    const QStringList exec = entry.isEmpty() ? QStringList() : ReadDesktopEntryExec(FindDesktopEntryFile(entry));
    if (!exec.isEmpty())
        return DesktopStart(exec.first(), exec.mid(1) << target);
    return DesktopOpen(target);
}

// The extension is passed without its dot, as QFileInfo::suffix returns it.
bool DesktopHasProgramFor(const QString& extension)
{
    if (DesktopHasProgramHook())
        return DesktopHasProgramHook()(extension);
    return HasDefaultProgramFor(extension);
}

// An empty command stands for no choice made, and callers test IsEmpty before starting anything.
TShellCommand ChooseOpenWith(QWidget* parent, const QString& file)
{
    if (OpenWithChooserHook())
        return OpenWithChooserHook()(file);
    return ChooseOpenWithCommand(parent, file);
}

// A product-information package: extracted into a fresh folder below the
// package folder; its "Pim.xml", shown through its style sheet as the
// browser tab does, goes to the web browser.
void OpenPackageOutside(TFrmMain& frm, const QString& archive, bool downloaded)
{
    Q_UNUSED(frm);
    const QString folder = NewPimsPackageFolder(archive);
    if (folder.isEmpty())
        return;
    UnzipFileToLocalDir(archive, folder);
    // A downloaded archive is a throw-away copy and goes once it has been unpacked. A package of
    // the user's own is left in place.
    if (downloaded)
        QFile::remove(archive);
    const QString pim = folder + QStringLiteral("/Pim.xml");
    // This is also how a failed extraction is noticed, as the result of the unzip call is not
    // looked at. The new folder is cleared away before the message appears.
    if (!QFileInfo(pim).isFile()) {
        LogError(QStringLiteral("No Pim.xml in the package ") + archive);
        QDir(folder).removeRecursively();
        QDir().rmdir(GetPimsFolder()); // only when empty
        Warn(GetCannotOpenFileMessage(pim));
        return;
    }
    const QString xsl = GetAppDir() + QStringLiteral("/system/pim/eu-pim-2-6.xsl");
    // The style sheet is copied below the package so that it can be reached from there. A missing
    // sheet or a failed copy does not stop the opening.
    if (QFileInfo(xsl).isFile()) {
        QDir().mkpath(folder + QStringLiteral("/util/style"));
        QFile::copy(xsl, folder + QStringLiteral("/util/style/eu-pim-2-6.xsl"));
    }
    // The XML itself is the fallback. It is replaced by the HTML page only after that page has
    // been produced and its file could be opened for writing.
    QString page = pim;
    const QString html = XmlPageHtml(pim);
    if (!html.isEmpty()) {
        QFile out(folder + QStringLiteral("/Pim.html"));
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            out.write(html.toUtf8());
            // Closed before the browser starts, so that buffered content has reached the file when
            // it is read.
            out.close();
            page = out.fileName();
        }
    }
    OpenInWebBrowser(page);
}

} // namespace

std::function<bool(const QString& extension)>& DesktopHasProgramHook()
{
    // When set, answers for DesktopHasProgramFor whether an extension has a program, in place of
    // the desktop's settings.
    static std::function<bool(const QString&)> hook;
    return hook;
}

std::function<TShellCommand(const QString& file)>& OpenWithChooserHook()
{
    // When set, stands in for the open-with dialog; an empty command means cancelled.
    static std::function<TShellCommand(const QString&)> hook;
    return hook;
}

// Sorts by place first and by program second. A remote name is either given to the desktop as an
// address or fetched into a local copy; a local file must then exist and be a document before the
// browser or reader gets it.
void OpenFileExternally(TFrmMain& frm, const QString& name, bool toBrowser, const QString& relativePath)
{
    const int page = frm.jumpToPDFPageIndex;
    // The page request is taken and cleared before the first return, so a refused or failed
    // opening cannot leave its page behind for the next document.
    frm.jumpToPDFPageIndex = -1;
    if (name.isEmpty())
        return;
    const bool remote = name.startsWith(QLatin1String("http://")) || name.startsWith(QLatin1String("https://"));
    // The web browser takes a server address as it is; the reader reads the
    // document's copy in the documents cache.
    if (remote && (toBrowser || !frm.IsHandShakeProtocol())) {
        if (IsWebLinkAllowed(name))
            DesktopOpen(name);
        return;
    }
    QString local = name;
    if (remote) {
        TLocalCopyContext ctx = CurrentLocalCopyContext(true);
        ctx.Region.clear(); // the PDF frame's rule for every region
        const TLocalCopy copy = FetchLocalCopy(name, relativePath, ctx);
        // An empty path means there is no copy, and a path alone does not prove that a file was
        // written, so both are tested. The message is built from the copy because it can tell why
        // the fetch failed.
        if (copy.LocalPath.isEmpty() || !QFileInfo(copy.LocalPath).isFile()) {
            LogError(QStringLiteral("File not Exists :") + copy.LocalPath);
            Warn(CannotOpenDocumentMessage(name, copy));
            return;
        }
        local = copy.LocalPath;
    }
    if (!QFileInfo(local).isFile()) {
        LogError(QStringLiteral("File not Exists :") + local);
        Warn(GetCannotOpenMessage(local));
        return;
    }
    if (!IsDocumentForDesktop(local)) {
        LogError(QStringLiteral("Not handed to the desktop, not a document: ") + local);
        Warn(GetCannotOpenMessage(local));
        return;
    }
    // Placed before the file type check, which concerns the reader; the browser needs no
    // registered program for the suffix.
    if (toBrowser) {
        OpenInWebBrowser(local);
        return;
    }
    if (!FileTypeKeyExists(QStringLiteral(".") + QFileInfo(local).suffix())) {
        Warn(TocPopupText(QStringLiteral("msg.mainunit.file.open.pdf")));
        return;
    }
    if (page >= 0 && local.toLower().endsWith(QLatin1String(".pdf"))) {
        const QString entry = DefaultDesktopEntry(QStringLiteral("application/pdf"));
        const QStringList exec = entry.isEmpty() ? QStringList() : ReadDesktopEntryExec(FindDesktopEntryFile(entry));
        // The stored page index counts from 0 and the reader's pages from 1, so index 4 asks for
        // page 5. An empty command, or one that does not start, falls through to opening the
        // document without a page.
        const TReaderCommand cmd = PdfReaderPageCommand(exec, page + 1, local);
        if (!cmd.Program.isEmpty() && DesktopStart(cmd.Program, cmd.Arguments))
            return;
    }
    DesktopOpen(local);
}

// Takes one of four routes: a PDF goes to the viewer program, a package is unpacked for the
// browser, XML and HTML get the desktop's program or a choice of one, and anything else gets the
// desktop's program or a message. The access check comes before all of them.
void OpenFileInNewWindow(TFrmMain& frm, const QString& name, const QString& relativePath, const QString& href)
{
    if (name.isEmpty() || !frm.IsDocumentOpenable(name, href))
        return;
    const bool online = frm.IsHandShakeProtocol();
    const bool remote = name.startsWith(QLatin1String("http://")) || name.startsWith(QLatin1String("https://"));
    if (!online && !QFileInfo::exists(name)) {
        Warn(GetCannotOpenFileMessage(name));
        if (frm.FrmPDFLinks && frm.FrmPDFLinks->isVisible())
            frm.FrmPDFLinks->CanClose = false;
        return;
    }
    // Searches for ".pdf" anywhere, because an address may go on after the name, as in
    // "a.pdf?id=1". The relative path is searched too, since a server address need not contain the
    // file's name.
    const bool pdf = name.trimmed().toLower().contains(QLatin1String(".pdf"))
                  || relativePath.trimmed().toLower().contains(QLatin1String(".pdf"));
    if (pdf && (!remote || online)) {
        TPdfViewerRequest request;
        request.Path = name;
        request.JumpToPdfPageIndex = frm.jumpToPDFPageIndex;
        if (const TDmParse* p = frm.Parser()) {
            request.CachedDocsPath = p->CachedDocsPath;
            if (p->BackboneInfoManager)
                request.EctdNum = p->BackboneInfoManager->EctdNum;
        }
        // Cleared once the request holds its copy, so the page applies to this document alone.
        frm.jumpToPDFPageIndex = -1;
        if (remote) {
            // A server document: the viewer fetches it into the documents cache itself.
            const THandshakeMsg* hs = frm.HandshakeMsg();
            // The viewer fetches the document through this function's address, so without one
            // there is nothing it could show. This ends in the log without a message to the user.
            if (!hs || !hs->FnGetDocument || hs->FnGetDocument->CallbackFnURL.isEmpty()) {
                LogWarn(QStringLiteral("No document function to show ") + RedactURLForLog(name) +
                        QStringLiteral(" in a viewer"));
                return;
            }
            request.CallbackUrl = hs->FnGetDocument->CallbackFnURL;
            request.ParamList = hs->FnGetDocument->CallbackParamList.ToStringList();
            // An address that identifies the document by "uuid=" gives no usable file name, so the
            // cache file is named from the relative path. If that yields nothing, the viewer would
            // not know where to put the document, and the opening stops.
            if (name.contains(QLatin1String("uuid="), Qt::CaseInsensitive)) {
                request.LocalFileName = DocCacheFileOf(relativePath);
                if (request.LocalFileName.isEmpty())
                    return;
            }
        }
        // Checked before anything is handed over. A local document still opens through the
        // desktop, and a server document by its address if web links allow it.
        if (!QFileInfo(TPdfViewerLauncher::ViewerProgram()).isExecutable()) {
            if (!remote) {
                OpenDocumentOnDesktop(name);
            } else {
                // Without the viewer program the desktop opens the server address.
                LogWarn(QStringLiteral("No PDF viewer program to show ") + RedactURLForLog(name) +
                        QStringLiteral("; the desktop opens its address"));
                if (IsWebLinkAllowed(name))
                    DesktopOpen(name);
            }
            return;
        }
        if (DesktopStartHook()) {
            // The request is written to a hand-off file, and that file's path is the viewer's
            // single argument.
            const QString handOff = PdfViewerLauncher().WriteOpenInNewWindowInfo(request);
            if (DesktopStartHook()(TPdfViewerLauncher::ViewerProgram(), {handOff}))
                frm.PDFViewerHandleList.append(QStringLiteral("TESSARA Corvane PDF Viewer - ") + name);
            return;
        }
        // The window title is recorded only after a successful start, so the list holds no viewer
        // that did not come up.
        if (PdfViewerLauncher().OpenPDFInNewWindow(request))
            frm.PDFViewerHandleList.append(QStringLiteral("TESSARA Corvane PDF Viewer - ") + name);
        return;
    }
    QString local = name;
    bool cached = false;
    if (remote) {
        if (!online) {
            if (IsWebLinkAllowed(name))
                DesktopOpen(name);
            return;
        }
        // A server document: its copy in the documents cache.
        const TLocalCopy copy = FetchLocalCopy(name, relativePath, false);
        if (copy.LocalPath.isEmpty() || !QFileInfo(copy.LocalPath).isFile()) {
            LogError(QStringLiteral("File not Exists :") + copy.LocalPath);
            Warn(CannotOpenDocumentMessage(name, copy));
            return;
        }
        local = copy.LocalPath;
        // Remembers whether the file is a server copy, which decides at the end whether it may be
        // deleted. A file of the dossier itself must not be marked this way.
        cached = copy.IsServerDocument;
    }
    const int image = GetImageIndex(local);
    // The image index doubles as the file's kind here. Packages are taken out first, because they
    // must be unpacked rather than opened.
    if (image == 11) {
        OpenPackageOutside(frm, local, cached);
        return;
    }
    if (image == 4 || image == 22) {
        // XML and HTML: the desktop's program; without one, or when it does not
        // start, the choice of one.
        if (!IsDocumentForDesktop(local)) {
            OpenDocumentOnDesktop(local); // refused with its message
            return;
        }
        // The order of the two tests matters: the open call is made only when a program is known,
        // and its failure leads on to the choice below.
        if (DesktopHasProgramFor(QFileInfo(local).suffix()) && DesktopOpen(local))
            return;
        const TShellCommand cmd = ChooseOpenWith(&frm, local);
        if (!cmd.IsEmpty())
            DesktopStart(cmd.Program, cmd.Arguments);
        return;
    }
    // Any other kind: the desktop's program; without one, what is missing.
    const QString suffix = QFileInfo(local).suffix();
    if (!IsDocumentForDesktop(local)) {
        OpenDocumentOnDesktop(local); // refused with its message
        return;
    }
    if (DesktopHasProgramFor(suffix) && DesktopOpen(local))
        return;
    const QString lower = name.toLower();
    if (lower.endsWith(QLatin1String(".doc")) || lower.endsWith(QLatin1String(".docx"))) {
        Warn(TocPopupText(QStringLiteral("msg.mainunit.file.open.docx")));
    } else if (lower.endsWith(QLatin1String(".xls")) || lower.endsWith(QLatin1String(".xlsx"))) {
        Warn(TocPopupText(QStringLiteral("msg.mainunit.file.open.xlsx")));
    } else if (lower.endsWith(QLatin1String(".xpt"))) {
        // The message says that a program is missing, so it is left out when one exists and merely
        // did not start.
        if (!DesktopHasProgramFor(suffix))
            Warn(TocPopupText(QStringLiteral("msg.mainunit.file.open.xpt")));
    } else {
        OpenInWebBrowser(local); // the browser reads the copy: it stays
        return;
    }
    // Reached when no program took the file, so the server copy has no further use. The routes
    // that did hand it to a program have returned earlier, because that program may still be
    // reading it.
    if (cached && QFileInfo::exists(local))
        QFile::remove(local);
}

// Keeps the caller waiting without freezing the window. True means there is nothing left to wait
// for, which includes a download that has ended without finishing; it does not promise that the
// archive arrived. False means another wait is already running and the caller should give up.
bool WaitForStudyArchive(TFrmMain& frm)
{
    static bool waiting = false;
    const auto done = [&frm] {
        const TDmParse* p = frm.Parser();
        // Any one of these ends the wait: no parser, download finished, no worker left, or no
        // longer online. The parser is read anew on each check because it can change while events
        // are handled.
        return !p || p->DownloadSTFFinished || !frm.DownloadSTFWorker || !frm.IsHandShakeProtocol();
    };
    if (done())
        return true;
    // The loop below lets the user click on, so a second study file can be asked for during the
    // first wait. Without this test the waits would nest, and the outer one could not return
    // before the inner one.
    if (waiting)
        return false; // one wait at a time
    waiting = true;
    frm.ShowStatusText(TocPopupText(QStringLiteral("str.stf.files.are.downloading")));
    // The window goes on handling its events; the loop sleeps between checks.
    QEventLoop loop;
    QTimer check;
    check.setInterval(100);
    // Loop and timer are locals captured by reference, which works because exec does not return
    // until the loop has quit and both live to the end of the function.
    QObject::connect(&check, &QTimer::timeout, &loop, [&loop, &done] {
        if (done())
            loop.quit();
    });
    check.start();
    loop.exec();
    frm.ShowStatusText(QString());
    waiting = false;
    return true;
}

namespace {

// True only offline and with the region "eaeu"; missing parser or application data counts as
// false.
bool IsDesktopEAEU(const TFrmMain& frm)
{
    const TDmParse* p = frm.Parser();
    return !frm.IsHandShakeProtocol() && p && p->ApplicationInfo && p->ApplicationInfo->Region == QLatin1String("eaeu");
}

// An EAEU document of a desktop dossier is written out of its split file
// first; false (after the cannot-open message) when that fails.
bool WriteEAEUDocument(TFrmMain& frm, TLeafInfo* leaf)
{
    // Everything outside that case passes as true, so callers can ask for any leaf. The leaf must
    // not be null, as its title goes into the message; both callers test it beforehand.
    if (!IsDesktopEAEU(frm))
        return true;
    if (ExtractEAEULeafFile(leaf))
        return true;
    Warn(GetCannotOpenFileMessage(leaf->title));
    return false;
}

} // namespace

void OpenNodeInNewWindow(TFrmMain& frm, PItemNodeInfo rec)
{
    if (!rec)
        return;
    // A path on the record itself takes precedence over its type and is opened without relative
    // path or href.
    if (!rec->NotLeafInfo.isEmpty()) {
        OpenFileInNewWindow(frm, rec->NotLeafInfo, QString(), QString());
        return;
    }
    const auto viaLeaf = [&frm](TLeafInfo* leaf) {
        if (!leaf || leaf->operation.toLower() == QLatin1String("delete"))
            return;
        // A study tagging file online waits for the study archive.
        const QString lower = leaf->url.toLower();
        // The wait comes before the address is worked out, so the leaf is read only after the
        // archive has settled. A false result drops this request, and the one already waiting goes
        // on.
        if ((lower.endsWith(QLatin1String(".xml")) || lower.endsWith(QLatin1String(".xml}")))
            && !WaitForStudyArchive(frm))
            return;
        if (!WriteEAEUDocument(frm, leaf))
            return;
        // Online, the document's server address: the viewer fetches it.
        OpenFileInNewWindow(frm, frm.IsHandShakeProtocol() ? GetLeafDocumentURL(leaf) : leaf->url, leaf->relativePath,
                            leaf->xlink_href);
        // Puts the leaf back to its original address after the opening has read the one in use.
        // Doing it earlier would open the wrong file for a leaf whose address was changed on the
        // way.
        if (!leaf->OriginalURL.isEmpty())
            leaf->url = leaf->OriginalURL;
    };
    switch (rec->NodeType) {
    case ntLeaf:
        viaLeaf(rec->LeafInfo);
        break;
    case ntSTFLeaf:
        if (rec->STFDocContentIndex != -1)
            viaLeaf(GetNodeDataLeaf(rec));
        break;
    case ntPhysicsFile:
        if (rec->PhysicsFileInfo)
            OpenFileInNewWindow(frm, rec->PhysicsFileInfo->LongFileName, QString(), QString());
        break;
    default:
        break;
    }
}

// Sorts records like OpenNodeInNewWindow, but the document goes to a program outside, either the
// web browser or the reader. It does not wait for the study archive.
void OpenNodeExternally(TFrmMain& frm, PItemNodeInfo rec, bool toBrowser)
{
    if (!rec)
        return;
    const bool online = frm.IsHandShakeProtocol();
    if (!rec->NotLeafInfo.isEmpty()) {
        // Offline the path is used as it is. Online only a physical file can be opened from here,
        // as its relative path is needed to find the server document; other records with a path of
        // their own end without action.
        if (!online)
            OpenFileExternally(frm, rec->NotLeafInfo, toBrowser, QString());
        else if (rec->NodeType == ntPhysicsFile && rec->PhysicsFileInfo)
            OpenFileExternally(frm, rec->NotLeafInfo, toBrowser,
                               GetRelativePathFromURL(rec->PhysicsFileInfo->LongFileName));
        return;
    }
    const auto viaLeaf = [&frm, online, toBrowser](TLeafInfo* leaf) {
        if (!leaf || leaf->operation.toLower() == QLatin1String("delete"))
            return;
        if (!WriteEAEUDocument(frm, leaf))
            return;
        const QString name = online ? GetLeafDocumentURL(leaf) : leaf->url;
        // Only documents inside the open submission's folders (the href names a refused one).
        if (frm.IsDocumentOpenable(name, leaf->xlink_href))
            OpenFileExternally(frm, name, toBrowser, leaf->relativePath);
        if (!leaf->OriginalURL.isEmpty())
            leaf->url = leaf->OriginalURL;
    };
    switch (rec->NodeType) {
    case ntLeaf:
        viaLeaf(rec->LeafInfo);
        break;
    case ntSTFLeaf:
        if (rec->STFDocContentIndex != -1)
            viaLeaf(GetNodeDataLeaf(rec));
        break;
    case ntPhysicsFile:
        if (rec->PhysicsFileInfo) {
            const QString file = rec->PhysicsFileInfo->LongFileName;
            const QString relative = GetRelativePathFromURL(file);
            // Online the physical name is turned into a server address through its relative path,
            // and the access check below then sees the name that will really be opened.
            const QString name = online ? frm.GetMappedUrl(relative) : file;
            if (frm.IsDocumentOpenable(name, QString()))
                OpenFileExternally(frm, name, toBrowser, relative);
        }
        break;
    default:
        break;
    }
}

void miOpenFileClick(TFrmMain& frm)
{
    TVirtualStringTree* tree = PageTree(frm);
    TItemNodeInfo* rec = FocusedRecord(tree);
    if (!rec)
        return;
    // The record is told which tree it was opened from before the opening starts, so code further
    // on can find its way back to that tree.
    rec->BelongTovstTree = tree;
    OpenNodeInNewWindow(frm, rec);
}

namespace {

// The focused file of the folder view when it may go to the desktop: inside
// the application, present, a document. Empty otherwise (told and logged).
QString FolderViewFile(TFrmMain& frm)
{
    const TItemNodeInfo* rec = FocusedRecord(frm.VSTFolder->Tree());
    if (!rec || rec->NodeType != ntPhysicsFile || !rec->PhysicsFileInfo)
        return QString();
    const QString file = rec->PhysicsFileInfo->LongFileName;
    // The file name serves as the href as well, because a physical file has no leaf to take one
    // from. A refused file ends here without a further message from this function.
    if (file.isEmpty() || !frm.IsDocumentOpenable(file, file))
        return QString();
    if (!QFileInfo(file).isFile()) {
        Warn(GetCannotOpenFileMessage(file));
        return QString();
    }
    if (!IsDocumentForDesktop(file)) {
        LogError(QStringLiteral("Not handed to the desktop, not a document: ") + file);
        Warn(GetCannotOpenMessage(file));
        return QString();
    }
    return file;
}

// An empty command means the user cancelled and gets no message; a message appears only when the
// chosen program did not start.
void OpenWithChosen(TFrmMain& frm, const QString& file)
{
    const TShellCommand cmd = ChooseOpenWith(&frm, file);
    if (!cmd.IsEmpty() && !DesktopStart(cmd.Program, cmd.Arguments))
        Warn(GetCannotOpenMessage(file));
}

} // namespace

void miFVOpenClick(TFrmMain& frm)
{
    const QString file = FolderViewFile(frm);
    if (file.isEmpty())
        return;
    // The desktop's program for the file; without one, or when it does not
    // start, the choice of one.
    if (DesktopHasProgramFor(QFileInfo(file).suffix()) && DesktopOpen(file))
        return;
    OpenWithChosen(frm, file);
}

// Skips the desktop's program and goes straight to the choice. An empty name has already been
// reported where a report was due.
void miFVOpenWithClick(TFrmMain& frm)
{
    const QString file = FolderViewFile(frm);
    if (!file.isEmpty())
        OpenWithChosen(frm, file);
}

// Makes a text usable as one file or folder name. Slashes, backslashes and control characters
// become underscores one for one, so "A/12" turns into "A_12" and the length stays the same.
QString ExportBaseName(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text)
        out += ch == QLatin1Char('/') || ch == QLatin1Char('\\') || ch.category() == QChar::Other_Control ? QChar(u'_') : ch;
    bool dotsOnly = !out.isEmpty();
    for (const QChar ch : out)
        dotsOnly = dotsOnly && ch == QLatin1Char('.');
    // A name of dots alone would mean this folder or the one above it once it is used as a path,
    // so ".." becomes "__". An empty text is not counted as dots and stays empty.
    if (dotsOnly)
        out.fill(QLatin1Char('_'));
    return out;
}

// Upper-case MM is the month and lower-case mm the minutes; hours run from 00 to 23, so an export
// at 14:07 gets a name ending in "_1407". No file ending is added here.
QString ExportTocProposedName(const QString& base, const QDateTime& when)
{
    return base + QLatin1Char('_') + when.toString(QStringLiteral("yyyyMMdd_hhmm"));
}

std::function<QString(const QString& title)>& ExportBaselineFolderHook()
{
    // When set, replaces the folder dialog of the baseline export and receives its title; an empty
    // answer cancels.
    static std::function<QString(const QString&)> hook;
    return hook;
}

std::function<QString(const QString& folder, const QString& proposed)>& ExportTocSaveHook()
{
    // Receives the start folder and the proposed name and returns the full file name, or an empty
    // string to cancel.
    static std::function<QString(const QString&, const QString&)> hook;
    return hook;
}

// ------------------------------------------------------------------ small routines of the main window

void TFrmMain::LocateNodeFileInExplorer(const TItemNodeInfo* rec)
{
    const QString file = LocateTarget(rec);
    // The access check comes before the existence check in LocateFileInExplorer, so a file outside
    // the open submission is not even looked up on disk from here.
    if (file.isEmpty() || !IsDocumentOpenable(file, HrefOf(rec)))
        return;
    LocateFileInExplorer(file);
}

void TFrmMain::LocateFileInExplorer(const QString& file)
{
    if (!QFileInfo::exists(file)) {
        Warn(GetCannotOpenFileMessage(file));
        return;
    }
    ShellLocate(file); // the path is one argument of the file manager's call
}

// ---------------------------------------------------------------- record commands

void OpenRecordExternally(TFrmMain& frm, TItemNodeInfo* rec, bool toBrowser)
{
    // An EAEU document exists once it is written out, on the way.
    if (rec && rec->NodeType == ntLeaf && rec->NotLeafInfo.isEmpty() && IsDesktopEAEU(frm)) {
        OpenNodeExternally(frm, rec, toBrowser);
        return;
    }
    // Filters the record before anything opens: a deleted leaf or an unsupported node type gives
    // an empty path and ends here.
    const QString file = LocateTarget(rec);
    if (file.isEmpty() || !frm.IsDocumentOpenable(file, HrefOf(rec)))
        return;
    // Applied offline only. Online the record's path need not exist on this machine, and a missing
    // document is noticed when it is fetched.
    if (!frm.IsHandShakeProtocol() && !QFileInfo::exists(file)) {
        Warn(GetCannotOpenFileMessage(file));
        return;
    }
    // The pending page request goes with it (and is reset there).
    OpenNodeExternally(frm, rec, toBrowser);
}

void OpenRecordInDefaultPdfReader(TFrmMain& frm, TItemNodeInfo* rec)
{
    OpenRecordExternally(frm, rec, false);
}

void CopyLeafLink(TFrmMain& frm, TLeafInfo* leaf)
{
    if (!leaf)
        return;
    // Online the clipboard gets the document's server address, offline its file path. The text is
    // taken before the leaf's address is set back below.
    const QString text = frm.IsHandShakeProtocol() ? GetLeafDocumentURL(leaf) : leaf->url;
    QGuiApplication::clipboard()->setText(text);
    if (!leaf->OriginalURL.isEmpty())
        leaf->url = leaf->OriginalURL;
}

// The table of contents must be filled even when the sequence page is active, because it shows
// that something is open at all. The node checked is then the focused one of the active page.
void ValidateV1Click(TFrmMain& frm)
{
    if (!frm.VSTeCTDTOC->Tree()->GetFirst())
        return;
    TVirtualStringTree* tree = PageTree(frm);
    if (!tree)
        return;
    frm.VerifyNodeChecksums(tree, tree->FocusedNode(), true);
}

// Does nothing on a page without one of the two trees or when no node has the focus.
void miAddToPrintClick(TFrmMain& frm)
{
    TVirtualStringTree* tree = PageTree(frm);
    if (const PVirtualNode node = tree ? tree->FocusedNode() : nullptr)
        frm.AddNodeToPrintJob(tree, node);
}

// ---------------------------------------------------------------- revisions and cross-references

void SubmissionHistory1Click(TFrmMain& frm)
{
    TVirtualStringTree* tree = PageTree(frm);
    TItemNodeInfo* rec = FocusedRecord(tree);
    if (!rec || !frm.FrmSubmissionHistory)
        return;
    // Record and window are both told the tree before the list is built, so the revisions shown
    // can be led back to the tree they were asked from.
    rec->BelongTovstTree = tree;
    TLeafInfo* leaf = nullptr;
    if (rec->NodeType == ntLeaf)
        leaf = rec->LeafInfo;
    else if (rec->NodeType == ntSTFLeaf && rec->STFDocContentIndex != -1)
        leaf = GetNodeDataLeaf(rec);
    // Revisions belong to a document, so a section, or a study leaf without a document entry, does
    // not bring up the window.
    if (!leaf)
        return;
    frm.FrmSubmissionHistory->myVSTTree = tree;
    // The list builder is an optional callback. The window is shown even without one, with
    // whatever it held before.
    if (frm.ViewBuilders.ShowLifecycleList)
        frm.ViewBuilders.ShowLifecycleList(rec, leaf);
    frm.FrmSubmissionHistory->show();
    frm.ShowStatusText(QString());
}

void LeafListreferrencedthesamefile1Click(TFrmMain& frm)
{
    // Records may be about to go away while nodes are being removed, so the command does not pick
    // one up then.
    if (frm.isRemovingNonChildNodes)
        return;
    TVirtualStringTree* tree = PageTree(frm);
    TItemNodeInfo* rec = FocusedRecord(tree);
    if (!rec)
        return;
    rec->BelongTovstTree = tree;
    const TLeafInfo* leaf = rec->NodeType == ntLeaf                                         ? rec->LeafInfo
                            : rec->NodeType == ntSTFLeaf && rec->STFDocContentIndex != -1 ? GetNodeDataLeaf(rec)
                                                                                           : nullptr;
    // Unlike the revisions command, this goes on without a leaf and passes an empty path, leaving
    // it to ShowCrossReferences to deal with a section.
    frm.ShowCrossReferences(rec, leaf ? GetLeafRelativePath(leaf) : QString(), tree);
}

// ---------------------------------------------------------------- baseline export

void TFrmMain::mniExportCurrentViewClick()
{
    TVirtualStringTree* toc = VSTeCTDTOC->Tree();
    if (!toc->FocusedNode() || !Parser() || !Parser()->ApplicationInfo)
        return;
    QString title;
    // The dialog takes its title from the menu item, so the two texts stay the same in every
    // language.
    if (const QAction* item = pmTOCPopup->findChild<QAction*>(QStringLiteral("mniExportCurrentView")))
        title = WithoutAmpersands(item->text());
    QString folder;
    if (ExportBaselineFolderHook()) {
        folder = ExportBaselineFolderHook()(title);
        if (folder.isEmpty())
            return;
    } else if (!BrowseForFolder(title, QString(), folder, this, true) || folder.isEmpty()) {
        return;
    }
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    ShowLoading(false);
    TBaselineExportResult result;
    // The loading display must be closed on both ways out. The handler closes it and passes the
    // exception on unchanged.
    try {
        TWriteFailures own; // the export names its files in its own message
        result = ExportCurrentView(folder, *Parser(), IsHandShakeProtocol(),
                                   [this](const QString& address, const QString& target) {
                                       return DownloadToFile(address, target);
                                   });
        // The collected write failures are dropped here, so the same files are not reported a
        // second time beside the message built from the result.
        own.Clear();
    } catch (...) {
        SetLoadingClose();
        throw;
    }
    SetLoadingClose();
    // Logged before the outcome is looked at, so the log has the details of a failed export as
    // well as of one that was only partly complete.
    for (const QString& p : std::as_const(result.Problems))
        LogWarn(QStringLiteral("Export Baseline Sequence: ") + p);
    // Nothing usable was written, so a single message names the target and lists the problems
    // below it. The return keeps the general report from showing the same list again.
    if (!result.Written) {
        Warn(FormatPercentS(LangTextOr(QStringLiteral("msg.export.file.not.written"),
                                       QStringLiteral("The file %s could not be written.")),
                            {result.Root}) + QStringLiteral("\n\n")
             + result.Problems.join(QLatin1Char('\n')));
        return;
    }
    ReportExportProblems(result.Problems);
}
