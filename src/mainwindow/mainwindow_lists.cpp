// The revisions window with its fillers, and the tracking table.

#include "mainwindow/mainwindow.h"

#include "core/lang/dmlang.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "core/model/stfmodel.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "mainwindow/mainmessages.h"
#include "properties/frmsubmissionhistory.h"
#include "properties/frmsubmissionmatrix.h"
#include "properties/lifecyclerows.h"
#include "treeviews/treeroutines.h"

#include <QAction>
#include <QCoreApplication>
#include <QFrame>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

// Connects the revisions window to the main window and runs the tracking table and chronology
// commands. Setup hands the window a set of callbacks and installs the hook that a tree click uses
// to list a leaf's lifecycle; the hook collects the related leaves and passes them to one of two
// fillers, for plain leaves or for study documents. Each filler empties the window before building
// new rows. The revisions window is optional, and the methods that use it do nothing when it is
// missing. The region is read at the moment of use, so it follows the application now loaded.
QString RegionOf(const TDmParse* p)
{
    return p && p->ApplicationInfo ? p->ApplicationInfo->Region : QString();
}

} // namespace

void TFrmMain::SetupListWindows()
{
    if (SubmissionMatrix2)
        connect(SubmissionMatrix2, &QAction::triggered, this, [this] { SubmissionMatrix1Click(); });
    if (Chronology1)
        connect(Chronology1, &QAction::triggered, this, [this] { Chronology1Click(); });
    // Stands after the two menu connections, so the tracking table and the chronology work without
    // the revisions window.
    if (!FrmSubmissionHistory)
        return;
    TFrmSubmissionHistory::THost& host = FrmSubmissionHistory->Host;
    host.LeftPaneHidden = [this] { return !pnlAllLeft->isVisible(); };
    host.RestoreLeftPane = [this] { sbtnRecoverPCLeftClick(); };
    // Gives back the record of the node that was focused, or null when the tree or leaf is missing
    // or no node was found for the leaf.
    host.FocusLeaf = [this](TVirtualStringTree* tree, TLeafInfo* leaf) -> PItemNodeInfo {
        const PVirtualNode node = tree && leaf ? FocusLeafNode(tree, leaf, RegionOf(m_dmParse.get())) : nullptr;
        return node ? tree->GetNodeData<TItemNodeInfo>(node) : nullptr;
    };
    host.OpenDocument = [this](PItemNodeInfo rec) { OpenDocFile(rec, true); };
    host.Placement = [this]() -> QList<int> {
        const QPoint pages = pcLeft->mapToGlobal(QPoint(0, 0));
        const QPoint pane = pnlAllLeft->mapToGlobal(QPoint(0, 0));
        // The reader depends on this order: main window width, screen x of the pages, width of the
        // pages, screen y of the left pane. A 1600 wide window with 400 wide pages at x 10 and a
        // pane at y 90 gives {1600, 10, 400, 90}.
        return {width(), pages.x(), pcLeft->width(), pane.y()};
    };
    ViewBuilders.ShowLifecycleList = [this](PItemNodeInfo rec, TLeafInfo* leaf) {
        // Without a record or leaf the window keeps the rows it has, as the fillers that clear it
        // are not reached.
        if (!rec || !leaf)
            return;
        if (rec->NodeType == ntSTFLeaf) {
            // An index of -1 or one past the end gives no document; the filler then builds its
            // rows without an own leaf.
            TSTFDocContent* doc = rec->STFLeafInfo && rec->STFDocContentIndex >= 0
                                          && rec->STFDocContentIndex < rec->STFLeafInfo->STFDocContentList.size()
                                      ? rec->STFLeafInfo->STFDocContentList.at(rec->STFDocContentIndex)
                                      : nullptr;
            const QList<TLeafInfo*> list = GetLifecycleLeafList(leaf);
            // The list is local to this call, so the filler may read it through the pointer but
            // must not keep it.
            ShowLifecycleListSTFToLV(&list, doc);
        } else {
            const QList<TLeafInfo*> list = GetLifecycleLeafList(leaf);
            ShowLifecycleListToLV(&list, rec);
        }
    };
}

// Fills the window for a plain leaf. The record supplies the leaf the user stands on and may be
// null.
void TFrmMain::ShowLifecycleListToLV(const QList<TLeafInfo*>* ALeafList, PItemNodeInfo ItemNodeInfo)
{
    if (!FrmSubmissionHistory)
        return;
    // Cleared before the null check, so a missing list leaves an empty window rather than the rows
    // of the previous leaf.
    FrmSubmissionHistory->Fill({});
    if (!ALeafList)
        return;
    // This text is not taken back here; the tree's click handler clears the status line once it
    // has run to its end.
    ShowStatusText(DmLang ? DmLang->GetCommonStr(QStringLiteral("msg.mainunit.processing.data")) : QString());
    const TLeafInfo* own = ItemNodeInfo ? ItemNodeInfo->LeafInfo : nullptr;
    FrmSubmissionHistory->Fill(BuildLifecycleRows(*ALeafList, own, RegionOf(m_dmParse.get()), false));
}

// Works like the plain filler, but takes the own leaf from the document's LinkLeafInfo and passes
// true as the last argument of BuildLifecycleRows.
void TFrmMain::ShowLifecycleListSTFToLV(const QList<TLeafInfo*>* ALeafList, TSTFDocContent* STFDocContent)
{
    if (!FrmSubmissionHistory)
        return;
    FrmSubmissionHistory->Fill({});
    if (!ALeafList)
        return;
    ShowStatusText(DmLang ? DmLang->GetCommonStr(QStringLiteral("msg.mainunit.processing.data")) : QString());
    const TLeafInfo* own = STFDocContent ? STFDocContent->LinkLeafInfo : nullptr;
    FrmSubmissionHistory->Fill(BuildLifecycleRows(*ALeafList, own, RegionOf(m_dmParse.get()), true));
}

// Takes rows that are already built and, unlike the two fillers, also shows the window. The tree
// is set first so that the window belongs to the right one by the time its rows appear.
void TFrmMain::ShowRevisions(TVirtualStringTree* tree, const TLifecycleRows& rows)
{
    if (!FrmSubmissionHistory)
        return;
    FrmSubmissionHistory->myVSTTree = tree;
    FrmSubmissionHistory->Fill(rows);
    FrmSubmissionHistory->show();
    FrmSubmissionHistory->raise();
    ShowStatusText(QString());
}

bool TFrmMain::RevisionsShowing() const
{
    return FrmSubmissionHistory && FrmSubmissionHistory->isVisible();
}

void TFrmMain::BringRevisionsToFront()
{
    if (FrmSubmissionHistory) {
        // raise() changes the stacking order and activateWindow() asks for keyboard focus, so both
        // are needed. Neither shows a hidden window.
        FrmSubmissionHistory->raise();
        FrmSubmissionHistory->activateWindow();
    }
}

// ---------------------------------------------------------------- tracking table

void TFrmMain::SubmissionMatrix1Click()
{
    TDmParse* p = m_dmParse.get();
    if (!p || !p->ApplicationInfo || !p->BackboneInfoManager)
        return;
    const QString region = p->ApplicationInfo->Region;
    // The type is tested before the region, so a single submission from another region gets the
    // message about applications, not the one about regions.
    if (p->BackboneInfoManager->BackboneType != btApplication) {
        MainMessageDlg(DmLang ? DmLang->GetCommonStr(QStringLiteral("msg.mainunit.subm.matrix.only.in.app")) : QString(),
                       mtWarning, {mbOK});
        return;
    }
    if (region != QLatin1String("eu") && region != QLatin1String("ch")) {
        MainMessageDlg(DmLang ? DmLang->GetCommonStr(QStringLiteral("msg.mainunit.subm.matrix.only.in.eu")) : QString(),
                       mtWarning, {mbOK});
        return;
    }
    TFrmSubmissionMatrix frm(this);
    frm.setWindowTitle(p->ApplicationInfo->DrugNames);
    // Borrowed from the parser, which keeps ownership; the callback below drops the pointer when
    // the model goes.
    frm.Application = p->ApplicationInfo.get();
    frm.IsApplication = true;
    frm.EUCountries = GetAllEUCountries();
    // Just the Model scope matters here. The list is emptied before the pointer is cleared, and
    // reject() then ends the exec() below, so the dialog does not stay open on data that is gone.
    JoinTreeRows(&frm, [&frm](TTreeRowsScope scope, TVirtualStringTree*) {
        if (scope == TTreeRowsScope::Model) {
            frm.LVMatrix->clear();
            frm.Application = nullptr;
            frm.reject();
        }
    });
    frm.exec();
}

// ---------------------------------------------------------------- chronology

void TFrmMain::Chronology1Click()
{
    // Returns silently when the table of contents is empty or no application is loaded.
    if (!VSTeCTDTOC->Tree()->GetFirst() || !m_dmParse->ApplicationInfo)
        return;
    PropertiesHost()->ShowChronologyReport(m_dmParse->ApplicationInfo.get(), m_appDisplayInfo);
}
