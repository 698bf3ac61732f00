// Rows that point into the trees or the model: one signal before those go,
// which every window and list that keeps such rows joins when it is made.

#include "mainwindow/dialogs/frmreferrencedsf.h"
#include "mainwindow/documents/contentpagecontrol.h"
#include "mainwindow/mainwindow.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "properties/frmprintlist.h"
#include "properties/frmsubmissionhistory.h"
#include "properties/frmverifyresult.h"
#include "treeviews/samefile.h"

#include <QSet>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

// The records of every node of the tree, hidden ones included.
QSet<const TItemNodeInfo*> RecordsOf(TVirtualStringTree* tree)
{
    QSet<const TItemNodeInfo*> out;
    if (!tree)
        return out;
    for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNext(n))
        if (const TItemNodeInfo* r = tree->GetNodeData<TItemNodeInfo>(n))
            out.insert(r);
    return out;
}

} // namespace

void TFrmMain::ExpireTreeRows(TTreeRowsScope scope, TVirtualStringTree* tree)
{
    emit TreeRowsExpiring(scope, tree);
}

void TFrmMain::WatchTreeRows(TVirtualStringTree* tree)
{
    if (!tree)
        return;
    m_treeRowWatches.append(connect(tree, &TVirtualStringTree::NodesAboutToGo, this,
                                    [this, tree] { ExpireTreeRows(TTreeRowsScope::Nodes, tree); }));
}

void TFrmMain::JoinTreeRows(QObject* holder, std::function<void(TTreeRowsScope, TVirtualStringTree*)> forget)
{
    if (holder && forget)
        connect(this, &TFrmMain::TreeRowsExpiring, holder, std::move(forget));
}

void TFrmMain::JoinRowsExpiry(QObject* window, std::function<void()> forget)
{
    if (forget)
        JoinTreeRows(window, [forget = std::move(forget)](TTreeRowsScope, TVirtualStringTree*) { forget(); });
}

void TFrmMain::JoinListWindowsToTreeRows()
{
    for (TVirtualStringTreeView* t : {VSTeCTDTOC, vstNeESCumulativeView, VSTeCTDSV, VSTFolder, VSTSTF, VSTSTFCategoryView})
        WatchTreeRows(t->Tree());
    JoinTreeRows(this, [this](TTreeRowsScope scope, TVirtualStringTree* tree) { DropTreeRows(scope, tree); });

    // The revisions window keeps leaves: they live as long as the model; a
    // version whose node is gone is skipped by its commands.
    if (FrmSubmissionHistory)
        JoinTreeRows(FrmSubmissionHistory, [w = FrmSubmissionHistory.data()](TTreeRowsScope scope, TVirtualStringTree*) {
            if (scope != TTreeRowsScope::Model)
                return;
            w->Fill({});
            w->myVSTTree = nullptr;
        });
    // The cross-references window keeps the records of one tree.
    if (FrmReferrencedSF)
        JoinTreeRows(FrmReferrencedSF, [w = FrmReferrencedSF.data()](TTreeRowsScope scope, TVirtualStringTree* tree) {
            if (scope == TTreeRowsScope::Model || !tree || tree == w->vstTree)
                w->ForgetRows();
        });
}

void TFrmMain::DropTreeRows(TTreeRowsScope scope, TVirtualStringTree* tree)
{
    const bool model = scope == TTreeRowsScope::Model;
    // Whether the rows of tree t go now.
    auto goes = [&](const TVirtualStringTree* t) { return model || !tree || tree == t; };

    const bool mainTree = tree == VSTeCTDTOC->Tree() || tree == VSTeCTDSV->Tree() || tree == VSTSTF->Tree() ||
                          tree == VSTSTFCategoryView->Tree() || tree == VSTFolder->Tree() ||
                          tree == vstNeESCumulativeView->Tree();

    // Lists of nodes and the jump target.
    const bool tocOrSequences = goes(VSTeCTDTOC->Tree()) || goes(VSTeCTDSV->Tree());
    if (goes(VSTeCTDTOC->Tree()))
        GlobleFilterdList.clear();
    if (goes(VSTeCTDSV->Tree()))
        GlobleFilterdListSV.clear();
    if (model || !tree || !mainTree)
        GlobleFilterdListAV.clear();
    if (tocOrSequences) {
        aOnlySectionList.clear();
        aSequenceLvlFilteredNodesList.clear();
        GloLeafList.clear();
    }
    // The same-file workers read records of their tree and hand them back:
    // stopped (their end then changes nothing) before the tree goes.
    for (TThreadReferencedTheSameFile* w : std::as_const(threadList))
        if (goes(w->vstTree)) {
            w->Stop = true;
            w->wait();
        }
    if (aThreadFVReferencedSame && goes(VSTFolder->Tree())) {
        aThreadFVReferencedSame->Stop = true;
        aThreadFVReferencedSame->wait();
    }
    GotoNodeList.clear();
    JumpToNode = nullptr;
    NotesWindowForget(nullptr);

    // The result lists: every row when the model goes, else the rows of the tree.
    bool anyRows = pcContent->count() > 0;
    for (QTreeWidget* list : {lvSearchResult, lvSearchResultSTF, lvSearchResultAnno})
        anyRows = anyRows || (list && list->topLevelItemCount() > 0);
    const QSet<const TItemNodeInfo*> dying = model || !tree || !anyRows ? QSet<const TItemNodeInfo*>() : RecordsOf(tree);
    bool removed = false;
    for (QTreeWidget* list : {lvSearchResult, lvSearchResultSTF, lvSearchResultAnno}) {
        if (!list)
            continue;
        for (int i = list->topLevelItemCount() - 1; i >= 0; --i) {
            const PItemNodeInfo r = SearchRowRecord(list->topLevelItem(i));
            if (!r || !(model || !tree || dying.contains(r)))
                continue;
            delete list->takeTopLevelItem(i);
            removed = true;
        }
    }
    if (removed) {
        QTreeWidget* shown = lvSearchResult->isVisibleTo(this) ? lvSearchResult : lvSearchResultSTF;
        const QString caption = TDmParse::LangText(QStringLiteral("msg.searchthread.searchresult.caption"));
        pcBottom->setTabText(0, shown->topLevelItemCount() > 0
                                    ? caption + QStringLiteral(" [%1]").arg(shown->topLevelItemCount())
                                    : caption);
    }
    // A bookmark names the tree it came from; an activity tree may go for good.
    if (lvOfflineList && tree && !model) {
        for (int i = 0; !mainTree && i < lvOfflineList->topLevelItemCount(); ++i)
            if (TOfflineNodeInfo* info = OfflineInfoOfRow(lvOfflineList->topLevelItem(i)); info && info->BelongTovstTree == tree)
                info->BelongTovstTree = nullptr;
    }

    // The tabs: a record of a node that goes becomes the tab's own copy; when
    // the model goes no tab is left (an open has closed them already).
    if (model) {
        if (pcContent->count() > 0 && !m_destroyed) // the close closes them in its own order
            CloseAllTabs1Click();
    } else {
        const QSet<const TItemNodeInfo*> inTree = tree ? dying : QSet<const TItemNodeInfo*>();
        for (PItemNodeInfo& rec : OpenedItemNodeInfoList) {
            if (!rec || rec->NeedFreeManually || (tree && !inTree.contains(rec)))
                continue;
            auto* own = new TItemNodeInfo(*rec);
            own->NeedFreeManually = true;
            own->BelongToNode = nullptr;
            own->ParentItemNodeInfo = nullptr;
            // FreeRecordIfOwned frees the file entry with the record.
            if (const TPhysicsFileInfo* file = rec->PhysicsFileInfo) {
                own->PhysicsFileInfo = new TPhysicsFileInfo();
                own->PhysicsFileInfo->LongFileName = file->LongFileName;
                own->PhysicsFileInfo->FileName = file->FileName;
                own->PhysicsFileInfo->FileSize = file->FileSize;
                own->PhysicsFileInfo->referSameFile = file->referSameFile;
            }
            rec = own;
        }
    }

    // The checksum report and the print job keep leaves of the model.
    if (model) {
        VerifyList.Clear();
        VerifyLeafInfoList.clear();
        if (FrmVerifyResult)
            FrmVerifyResult->EmptyReport();
        ClearPrintJob();
        // The study trees' records refer to the model too; their next visit builds them again.
        VSTSTF->Tree()->Clear();
        VSTSTFCategoryView->Tree()->Clear();
        LoadSTFView = true;
    }
}
