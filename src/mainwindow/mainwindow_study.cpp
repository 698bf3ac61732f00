// The Study View: binding of the two study trees, their builders, the end of
// the study archive download, the Studies list and the Promotional
// Materials report.
#include "mainwindow/mainwindow.h"
#include "core/common/waitcursor.h"

#include "mainwindow/dialogs/opensubmerrorinfo.h"
#include "mainwindow/mainmessages.h"
#include "properties/frmpromotionalmaterialrpt.h"
#include "properties/frmstudylist.h"
#include "treeviews/nodetests.h"
#include "treeviews/studyview.h"
#include "treeviews/toctree.h"
#include "core/base/log.h"
#include "core/model/applicationinfo.h"
#include "core/model/modelentries.h"
#include "core/online/documenturl.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "platform/virtualtree/virtualstringtreeview.h"

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QToolButton>
#include <QFrame>

namespace {

QString T(const char* key)
{
    return TDmParse::LangText(QString::fromLatin1(key));
}

// Raises a flag for the length of a scope and then puts back the value it had before, not plain
// false. With nested guards on one flag, the inner one therefore leaves it true for the outer one.
// It keeps a reference, so the flag must outlive the guard.
struct TFlag
{
    bool& flag;
    bool old;
    explicit TFlag(bool& f) : flag(f), old(f) { flag = true; }
    ~TFlag() { flag = old; }
};


} // namespace

// The handlers take raw pointers to the parser, the table-of-contents handlers and several of the
// window's own flags. The parser and TocHandlers must therefore exist before this runs and stay in
// place afterwards. The flags are shared, not copied: a change on either side is seen by the
// other.
void TFrmMain::BindStudyViews()
{
    StudyHandlers = std::make_unique<TStudyViewHandlers>();
    TStudyViewHandlers& h = *StudyHandlers;
    h.Parser = m_dmParse.get();
    h.Services = this;
    h.Toc = TocHandlers.get();
    h.BuildingStudyView = &BuildingStudyView;
    h.isRemovingNonChildNodes = &isRemovingNonChildNodes;
    h.isDblClickOnSTFComposite = &isDblClickOnSTFComposite;
    h.JumpToNode = &JumpToNode;
    // The menu item's check mark decides when the item exists; otherwise the view type of the
    // table of contents does.
    h.IsCurrentViewChecked = [this] { return CurrentView1 ? CurrentView1->isChecked() : TOCViewType() == vtCurrentView; };
    h.OpenDocFile = [this](PItemNodeInfo r) { OpenDocFile(r, true); };
    h.SetExpandButtonsEnabled = [this](bool on) {
        btnOpenNode->setEnabled(on);
        btnCloseNode->setEnabled(on);
    };
    h.StartFlashTimer = [this] {
        if (Timer4)
            Timer4->start();
    };
    h.MarkCrossReferences = [this](TVirtualStringTree* t) { MarkCrossReferences(t, nullptr); };
    // Both pointers are tested at call time, so a callback that TocHandlers receives after this
    // binding is still used.
    h.UpdateReviewIndications = [this](TVirtualStringTree* t, PVirtualNode n) {
        if (TocHandlers && TocHandlers->UpdateReviewIndications)
            TocHandlers->UpdateReviewIndications(t, n);
    };
    // The address is computed under the handshake protocol; otherwise the one stored in the leaf
    // is used. The leaf is dereferenced, so it must not be null.
    h.OnlineAddressOf = [this](const TLeafInfo* leaf) {
        return IsHandShakeProtocol() ? GetLeafDocumentURL(leaf) : leaf->url;
    };
    h.Bind(VSTSTF->Tree(), true);
    h.Bind(VSTSTFCategoryView->Tree(), false);
    // The NeES cumulative tree shares the study trees' mouse-down handler.
    vstNeESCumulativeView->Tree()->OnMouseDown = [this](TVirtualStringTree* t, Qt::MouseButton b,
                                                        Qt::KeyboardModifiers m, int x, int y) {
        StudyHandlers->VSTSTFMouseDown(t, b, m, x, y);
    };

    ViewBuilders.BuildSTFViewTree = [this](TVirtualStringTree* outline) { BuildSTFViewTree(outline); };
    ViewBuilders.BuildSTFTreeCategoryView = [this](TVirtualStringTree* src, TVirtualStringTree* dest) {
        BuildSTFTreeCategoryView(src, dest);
    };
    ViewBuilders.ShowSTFFileNameList = [this] {
        TFrmSTFFileNameList frm(this);
        frm.mmSTFError->setPlainText(m_stfFileNameList.join(QLatin1Char('\n')));
        frm.exec();
    };
    DownloadSTFTerminateHook = [this] { OnDownloadSTFTerminate(this); };
    connect(TimerBuildStudyList, &QTimer::timeout, this, [this] { TimerBuildStudyListTimer(); });
    connect(DisplayStudyList1, &QAction::triggered, this, [this] { DisplayStudyList1Click(); });
    connect(mmPromotionalMaterial, &QAction::triggered, this, [this] { mmPromotionalMaterialClick(); });
}

// ---------------------------------------------------------------- builders

void TFrmMain::BuildSTFViewTree(TVirtualStringTree* ADestVstTree)
{
    {
        // The flag marks both page switches as made by code. The inner scope ends before the
        // build, so the flag has its old value again while the trees are filled.
        TFlag byCode(PageSetByCode);
        pcLeft->setCurrentWidget(tsStudyView);
        pcStudyView->setCurrentWidget(tsOutlineView);
    }
    // The outline is built from both the table of contents and the sequence tree. The category
    // tree is only repainted afterwards; its rows come from BuildSTFTreeCategoryView.
    StudyHandlers->BuildSTFViewTree(VSTeCTDTOC->Tree(), VSTeCTDSV->Tree(), ADestVstTree);
    VSTSTFCategoryView->Tree()->Invalidate();
}

void TFrmMain::BuildSTFTreeCategoryView(TVirtualStringTree* ASrcVstTree, TVirtualStringTree* ADestVstTree)
{
    StudyHandlers->BuildSTFTreeCategoryView(ASrcVstTree, ADestVstTree);
}

// The items are read from the study outline tree, so the list reflects what that tree holds at the
// moment of the call.
void TFrmMain::FillStudyListItems(TObjectList<TStudyListItem>& AList)
{
    StudyHandlers->FillStudyListItems(VSTSTF->Tree(), AList);
}

void TFrmMain::BuildStudyViewCRList(TVirtualStringTree* vstTree, QList<PItemNodeInfo>& ALeafList,
                                    PItemNodeInfo aItemNodeInfo)
{
    StudyHandlers->BuildStudyViewCRList(vstTree, ALeafList, aItemNodeInfo);
}

// Handles the end of the study archive download in three steps: nothing without a finished table
// of contents, a plain refresh when the Study View is already in front, and otherwise a question,
// asked only if a study build or an STF opening was tried before.
void TFrmMain::OnDownloadSTFTerminate(QObject*)
{
    // 1.
    if (isBuildingTOC || !VSTeCTDTOC->Tree()->GetFirst())
        return;
    // 2.
    if (pcLeft->currentWidget() == tsStudyView) {
        pcStudyView->setCurrentWidget(tsOutlineView);
        pcLeftChange();
        return;
    }
    // 3.
    if (!TriedToBuildStudy && !TriedToOpenSTF)
        return;
    // Any answer but Yes leaves both Tried flags set, so the question comes again at the next
    // call.
    if (MainMessageDlg(T("msg.mainunit.stf.download.finished"), QStringLiteral("TESSARA Fyldo Viewer"),
                       mtConfirmation, TMsgDlgButtons{mbYes, mbNo})
        != mrYes)
        return;
    {
        TFlag byCode(PageSetByCode);
        pcLeft->setCurrentWidget(tsStudyView);
        pcStudyView->setCurrentWidget(tsOutlineView);
    }
    // Runs the page change explicitly, once, after both pages are in place and the flag is back at
    // its old value. The Tried flags are cleared only after it returns.
    pcLeftChange();
    TriedToBuildStudy = false;
    TriedToOpenSTF = false;
}

// ---------------------------------------------------------------- Studies list

void TFrmMain::DisplayStudyList1Click()
{
    if (!VSTeCTDTOC->Tree()->GetFirst())
        return;
    // Set before either path reaches pcLeftChange, so that the page change already sees a manual
    // request. The list window itself is created in TimerBuildStudyListTimer, which clears this
    // mark.
    isManualCallStudyList = true;
    if (pcLeft->currentWidget() == tsStudyView) {
        // Selecting the page that is already current would emit no change signal, so the handler
        // is called directly.
        pcLeftChange();
        return;
    }
    {
        TFlag byCode(PageSetByCode);
        pcLeft->setCurrentWidget(tsStudyView);
    }
    pcLeftChange();
}

void TFrmMain::TimerBuildStudyListTimer()
{
    // Stopped first because exec below runs its own event loop, in which a timer still running
    // could fire again and open a second list.
    TimerBuildStudyList->stop();
    isManualCallStudyList = false;
    // Declared outside the block so that the window outlives the wait cursor, which ends before
    // the window is shown.
    std::unique_ptr<TFrmStudyList> frm;
    {
        TWaitCursor wait;
        frm = std::make_unique<TFrmStudyList>(this);
        frm->vstTree = VSTSTF->Tree();
        frm->DisplayCaption = m_appDisplayInfo;
        frm->NavigationPaneWidth = pcLeft->width();
        frm->MainWindowTop = y();
        frm->RestoreNavigationPane = [this] {
            if (pnlAllLeft && !pnlAllLeft->isVisible())
                sbtnRecoverPCLeftClick();
        };
        frm->ShowOutlineView = [this] {
            TFlag byCode(PageSetByCode);
            pcLeft->setCurrentWidget(tsStudyView);
            pcStudyView->setCurrentWidget(tsOutlineView);
        };
        try {
            // A failure is logged and the window still opens, with whatever items were gathered by
            // then.
            FillStudyListItems(frm->StudyList);
        } catch (const std::exception& e) {
            LogRoutineError("TFrmMain", "TimerBuildStudyListTimer", e);
        }
    }
    // The window reads rows of the outline tree and must not keep them once they go. On a
    // model-wide change, a null tree or its own tree, it empties the list, drops the tree pointer
    // and closes by reject. A narrower notice about another tree leaves it open.
    JoinTreeRows(frm.get(), [w = frm.get()](TTreeRowsScope scope, TVirtualStringTree* tree) {
        if (scope == TTreeRowsScope::Model || !tree || tree == w->vstTree) {
            w->lvStudyList->clear();
            w->vstTree = nullptr;
            w->reject();
        }
    });
    // With a hook set, no modal loop runs, so FormShow is called by hand. The window is destroyed
    // on return, so the hook must not keep the reference.
    if (StudyListHook) {
        frm->FormShow();
        StudyListHook(*frm);
        return;
    }
    frm->exec();
}

// ---------------------------------------------------------------- promotional materials

void TFrmMain::BuildPromotionalMaterialList(QList<TPromotionalMaterialRecord*>& AList)
{
    // Walks three nested section levels under module 1 and appends a parent before its children.
    // One audience section with two document types of three materials each gives 1 + 2 + 6 = 9
    // records. Without a module 1 node the list stays as it was.
    TVirtualStringTree* toc = VSTeCTDTOC->Tree();
    const PVirtualNode top = toc->GetFirstChild(toc->GetFirst());
    if (!top)
        return;
    PVirtualNode m1 = nullptr;
    for (PVirtualNode c = toc->GetFirstChild(top); c && !m1; c = toc->GetNextSibling(c)) {
        const TItemNodeInfo* r = toc->GetNodeData<TItemNodeInfo>(c);
        if (r && r->NodeType == ntSection && IsM1ModuleNode(toc, c))
            m1 = c;
    }
    if (!m1)
        return;
    // Yields the section data only for a section node with exactly this tag, compared
    // case-sensitively; null tells the loops to skip the node.
    auto section = [&](PVirtualNode n, const char* tag) -> TSectionInfo* {
        const TItemNodeInfo* r = toc->GetNodeData<TItemNodeInfo>(n);
        return r && r->NodeType == ntSection && r->SectionInfo && r->SectionInfo->TagName == QLatin1String(tag)
            ? r->SectionInfo
            : nullptr;
    };
    // The record joins the list at once and the caller fills in its own field afterwards. Nothing
    // here deletes it, so that falls to the list's holder. Its node and tree pointers are borrowed
    // from the table of contents.
    auto record = [&](PVirtualNode n, const TSectionInfo* s) {
        auto* rec = new TPromotionalMaterialRecord;
        rec->PMSectionTagName = s->TagName;
        rec->PMSectionTitle = s->CompositeName;
        rec->PMSectionNode = n;
        rec->PMSectionTree = toc;
        AList.append(rec);
        return rec;
    };
    for (PVirtualNode a = toc->GetFirstChild(m1); a; a = toc->GetNextSibling(a)) {
        const TSectionInfo* sa = section(a, "m1-15-promotional-material");
        // A section without properties is skipped together with everything below it, so its
        // materials get no records either. The same holds one level down.
        if (!sa || sa->PropertyValueObjectList.Count() == 0)
            continue;
        // The first property is taken whatever its name, unlike the material level, which matches
        // by name.
        record(a, sa)->PMAudienceType = sa->PropertyValueObjectList[0]->Value;
        for (PVirtualNode b = toc->GetFirstChild(a); b; b = toc->GetNextSibling(b)) {
            const TSectionInfo* sb = section(b, "m1-15-2-materials");
            if (!sb || sb->PropertyValueObjectList.Count() == 0)
                continue;
            record(b, sb)->PMDocType = sb->PropertyValueObjectList[0]->Value;
            for (PVirtualNode c = toc->GetFirstChild(b); c; c = toc->GetNextSibling(c)) {
                const TSectionInfo* sc = section(c, "m1-15-2-1-material");
                if (!sc)
                    continue;
                TPromotionalMaterialRecord* rc = record(c, sc);
                // A material is listed even without properties; its fields then keep their
                // defaults. If a name occurs twice, the later value wins.
                for (int i = 0; i < sc->PropertyValueObjectList.Count(); ++i) {
                    const TPropertyValueObject* p = sc->PropertyValueObjectList[i];
                    if (p->PropertyName == QLatin1String("promotional-material-type"))
                        rc->PMType = p->Value;
                    else if (p->PropertyName == QLatin1String("material-id"))
                        rc->MaterialID = p->Value;
                    else if (p->PropertyName == QLatin1String("issue-date"))
                        rc->IssueDate = p->Value;
                }
            }
        }
    }
}

// The report is filled before it is shown. If the gathering fails, the error is logged and the
// report opens with the records appended so far.
void TFrmMain::mmPromotionalMaterialClick()
{
    if (!VSTeCTDTOC->Tree()->GetFirst())
        return;
    TFrmPromotionalMaterailRpt frm(this);
    frm.ApplicationInfo = m_appDisplayInfo;
    try {
        BuildPromotionalMaterialList(frm.PMSectionList);
    } catch (const std::exception& e) {
        LogRoutineError("TFrmMain", "mmPromotionalMaterialClick", e);
    }
    if (PromotionalMaterialHook) {
        frm.FormShow();
        PromotionalMaterialHook(frm);
        return;
    }
    frm.exec();
}
