// The main window's side of the review status report and My Document List:
// the Collaboration commands that open them and "Add To My Document List" of
// the tree popups.

#include "mainwindow/mainwindow.h"

#include "core/base/log.h"
#include "core/model/defineunit.h"
#include "core/ovrix/ovrixconst.h"
#include "mainwindow/mainmessages.h"
#include "mainwindow/stubs_review.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "review/windows/notestaskshost.h"
#include "review/windows/notestree.h"
#include "treeviews/nodetests.h"

#include <QAction>
#include <QMenu>
#include <QSet>
#include <QTabWidget>

namespace {

const char kAddError[] = "Add nodes to My Document List error, message: ";

// The childless nodes below the node (or the node itself), with the children
// of collapsed nodes built first; the nodes opened for it are closed again.
QList<PVirtualNode> DocumentNodesBelow(TVirtualStringTree* tree, PVirtualNode node)
{
    // The end mark is the first node after the subtree in GetNext order, found by climbing until
    // some ancestor has a next sibling. If B is the last child of A and C follows A, the end for B
    // is C. It stays null when the subtree is the last in the tree.
    PVirtualNode end = nullptr;
    for (PVirtualNode n = node; n && !end; n = tree->GetParent(n))
        end = tree->GetNextSibling(n);
    QList<PVirtualNode> opened;
    // Nodes are opened during the walk, so GetNext goes on into the children just built and opens
    // collapsed ones among them too. A node is noted only if SetExpanded reports success, so nodes
    // that were already open stay open afterwards.
    for (PVirtualNode n = node; n && n != end; n = tree->GetNext(n))
        if (tree->HasChildren(n) && !tree->Expanded(n) && tree->SetExpanded(n, true))
            opened << n;
    QList<PVirtualNode> leaves;
    CollectLeafNodes(tree, node, leaves);
    // Closed in reverse order, so that inner nodes are closed before the nodes that contain them.
    for (auto it = opened.crbegin(); it != opened.crend(); ++it)
        tree->SetExpanded(*it, false);
    return leaves;
}

} // namespace

// Has a side effect: for application and submission backbones it brings the sequence page to the
// front. In all other cases, also without a backbone manager, it returns the NeeS tree, or null if
// there is none.
TVirtualStringTree* TFrmMain::ReviewListsTree()
{
    TBackboneInfoManager* bm = m_dmParse ? m_dmParse->BackboneInfoManager.get() : nullptr;
    const bool ectd = bm && (bm->BackboneType == btApplication || bm->BackboneType == btSubmission);
    if (!ectd)
        return vstNeESCumulativeView ? vstNeESCumulativeView->Tree() : nullptr;
    if (pcLeft && tsSequenceView && pcLeft->currentWidget() != tsSequenceView)
        pcLeft->setCurrentWidget(tsSequenceView); // runs the page change's first-visit work
    return VSTeCTDSV ? VSTeCTDSV->Tree() : nullptr;
}

void TFrmMain::miMyDocumentListClick()
{
    if (!m_ovrixGlobal)
        return;
    // Fetched before the dialog is built, so the page change is finished by the time the dialog
    // opens.
    TVirtualStringTree* tree = ReviewListsTree();
    TFrmDocumentList frm(this, NotesTasksHost(), m_ovrixGlobal->MyReviewStatusList);
    frm.TreeView = tree;
    NotesTasksHost()->RunDialog(&frm);
}

void TFrmMain::miReviewStatusReportClick()
{
    if (!FrmReviewStatusReport)
        return;
    // Set on each call, even if the report is already on screen, since the tree to use may have
    // changed since it was opened.
    FrmReviewStatusReport->TreeView = ReviewListsTree();
    if (FrmReviewStatusReport->isVisible()) {
        FrmReviewStatusReport->raise();
        FrmReviewStatusReport->activateWindow();
        return;
    }
    FrmReviewStatusReport->show();
}

bool TFrmMain::miAddToMyDocumentListClick()
{
    // 1. The study page's item is in the category tree's popup only.
    TVirtualStringTree* tree = pcLeft && pcLeft->currentWidget() == tsStudyView
                                   ? (VSTSTFCategoryView ? VSTSTFCategoryView->Tree() : nullptr)
                                   : ReviewActiveTree();
    PVirtualNode node = tree ? tree->FocusedNode() : nullptr;
    TUser* user = m_ovrixGlobal ? m_ovrixGlobal->GlobalUser : nullptr;
    if (!node || !user || user->userName.isEmpty())
        return false;
    TOvrixInterface* facade = m_ovrixGlobal->OvrixInteface.get();
    TBackboneInfoManager* bm = m_dmParse->BackboneInfoManager.get();
    // Logs one text, shows another and returns false, so that each failure below can leave with a
    // single return.
    const auto fail = [](const QString& logged, const char* key, const char* text) {
        LogError(QString::fromLatin1(kAddError) + logged);
        MainMessageDlg(LangTextOr(QString::fromLatin1(key), QString::fromUtf8(text)), mtError, TMsgDlgButtons{mbOK});
        return false;
    };
    // 2. The user's list as the service has it.
    TObjectList<TMyReviewStatus>& listed = m_ovrixGlobal->MyReviewStatusList;
    // The list is read anew before comparing, so entries saved elsewhere count as present. If the
    // read fails, the command stops, because duplicates could not be told.
    try {
        facade->GetMyReviewStatusList(listed, user->userName);
    } catch (const EReviewServiceError& e) {
        return fail(e.Message(), "msg.review.doclist.read.failed",
                    "My Document List could not be read from the review service: the list shows what was read "
                    "before.");
    }
    // Objects already listed, and those taken in this batch.
    QSet<QString> known;
    for (int i = 0; i < listed.Count(); ++i)
        if (listed[i]->reviewStatus)
            known.insert(TReviewStatusItemList::IdentityKey(listed[i]->reviewStatus->annotatedObject.get()));
    // An empty key means that the object has no usable identity. Left in the set, it would make
    // every such object look already listed.
    known.remove(QString());
    // 3. and 4.
    const QString notReviewed = m_dmParse->OvrixConst ? m_dmParse->OvrixConst->ReviewRtatusNotReviewed
                                                      : QStringLiteral("Not Reviewed");
    TObjectList<TMyReviewStatus> added;
    QList<TMyReviewStatus*> send;
    for (PVirtualNode n : DocumentNodesBelow(tree, node)) {
        const TItemNodeInfo* r = tree->GetNodeData<TItemNodeInfo>(n);
        // Having no children does not make a node a document: an empty folder is childless too.
        // Only these three node types are added.
        if (!r || (r->NodeType != ntLeaf && r->NodeType != ntPhysicsFile && r->NodeType != ntSTFLeaf))
            continue;
        std::unique_ptr<TAnnotatedObject> object(m_ovrixGlobal->GetAnnotatedObjectByNode(tree, n));
        if (!object)
            continue;
        // The path is set before the key is built and the service is asked, since both are given
        // this object.
        object->eCTDPath = bm ? bm->OvrixECTDPath : QString();
        const QString key = TReviewStatusItemList::IdentityKey(object.get());
        if (!key.isEmpty()) {
            if (known.contains(key))
                continue;
            // Keys are noted as they are taken, so a document that occurs at two nodes is added
            // once: the first passes and the second is skipped. Objects with an empty key are not
            // compared at all.
            known.insert(key);
        }
        std::unique_ptr<TReviewStatus> status;
        try {
            status = facade->GetReviewStatus(object.get());
        } catch (const EReviewServiceError& e) {
            // Nothing has been sent at this point, so a failed read part-way through drops the
            // whole batch and leaves the service's list unchanged.
            return fail(e.Message(), "msg.review.status.read.failed",
                        "The review status could not be read from the review service.");
        }
        // A document that the service has no status for is listed as not reviewed, under the
        // current user's name.
        if (!status) {
            status = std::make_unique<TReviewStatus>();
            status->username = user->userName;
            status->status = notReviewed;
        }
        // The entry names the object as this application does.
        CopyAnnotatedObject(*status->annotatedObject, *object);
        // The added list owns the entries, and send only borrows pointers to them. It must
        // therefore live until the save call has returned.
        TMyReviewStatus* entry = added.Emplace();
        entry->userName = user->userName;
        entry->reviewStatus = std::move(status);
        send << entry;
    }
    // 5. Nothing new: nothing is sent.
    if (send.isEmpty())
        return true;
    bool stored = false;
    try {
        stored = facade->SaveOrUpdateMyReviewStatusList(send);
    } catch (const EReviewServiceError& e) {
        // An exception is logged here with its own text and then reaches the failure below, which
        // adds the general log line and shows the message.
        LogError(QString::fromLatin1(kAddError) + e.Message());
    }
    if (!stored)
        return fail(QStringLiteral("the review service did not take the entries."), "msg.review.doclist.add.failed",
                    "The documents were not added to My Document List: the review service did not take them.");
    return true;
}

void TFrmMain::BindReviewListCommands()
{
    // Once per item and menu: the binding may run again after more menus exist.
    const auto once = [](QObject* o) {
        // A null object counts as already bound, so a menu item that does not exist is simply
        // passed over.
        if (!o || o->property("reviewListsBound").toBool())
            return false;
        o->setProperty("reviewListsBound", true);
        return true;
    };
    if (once(miMyDocumentList)) {
        miMyDocumentList->setEnabled(true);
        connect(miMyDocumentList, &QAction::triggered, this, [this] { miMyDocumentListClick(); });
    }
    if (once(miReviewStatusReport)) {
        miReviewStatusReport->setEnabled(true);
        connect(miReviewStatusReport, &QAction::triggered, this, [this] { miReviewStatusReportClick(); });
    }
    // The helper is captured by value because copies of this lambda live on in the aboutToShow
    // connections after the function has returned.
    const auto bind = [this, once](QMenu* menu) {
        static const QStringList names = {QStringLiteral("miAddToMyDocumentList"),
                                          QStringLiteral("mniAddtoMyDocumentList2"),
                                          QStringLiteral("AddtoMyDocumentList1"),
                                          QStringLiteral("AddToMyDocumentList2")};
        for (QAction* a : menu->actions()) {
            // The name is tested before the mark is set, so actions with other names are not
            // marked as bound.
            if (names.contains(a->objectName()) && once(a))
                connect(a, &QAction::triggered, this, [this] { miAddToMyDocumentListClick(); });
        }
    };
    for (QMenu* menu : findChildren<QMenu*>()) {
        if (!IsOwnControl(menu))
            continue;
        // The items present now are bound at once, on every call. The hook below is set once per
        // menu and catches items that are added later, each time the menu opens.
        bind(menu);
        if (once(menu))
            connect(menu, &QMenu::aboutToShow, this, [menu, bind] { bind(menu); });
    }
}
