#include "treeviews/tocexports.h"

#include "core/exports/exportfile.h"
#include "core/lang/mainwindowservices.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "treeviews/nodetests.h"
#include "treeviews/toctree.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString TTocTreeExportServices::GetNodeText(TVirtualStringTree* tree, PVirtualNode node)
{
    return m_handlers ? m_handlers->NodeText(tree, node) : TDefaultTreeExportServices::GetNodeText(tree, node);
}

void TTocTreeExportServices::InvisibleNotCurrentNode(TVirtualStringTree* tree, PVirtualNode child)
{
    if (!tree || !child || MainWindowServices()->TOCViewType() != vtCurrentView || !IsUnderCurrentView(tree, child))
        return;
    const TItemNodeInfo* r = tree->GetNodeData<TItemNodeInfo>(child);
    TLeafInfo* leaf = r && (r->NodeType == ntLeaf || r->NodeType == ntSTFLeaf) ? GetNodeDataLeaf(r) : nullptr;
    if (!leaf)
        return;
    const quint8 status = GetLeafLifecycleStatus(leaf);
    if (status == lcsDeleted || status == lcsReplaced || leaf->operation == QLatin1String("delete"))
        tree->SetVisible(child, false);
}

int SaveSectionFiles(const QString& destination, TVirtualStringTree* tree, PVirtualNode node,
                     const QString& appFolderName, bool online,
                     const std::function<bool(const QString&, const QString&)>& download, QStringList& problems)
{
    if (!tree || !node)
        return 0;
    int placed = 0;
    const QString root = QDir(destination).filePath(appFolderName);
    for (PVirtualNode c = tree->GetFirstChild(node); c; c = tree->GetNextSibling(c)) {
        const TItemNodeInfo* r = tree->GetNodeData<TItemNodeInfo>(c);
        if (!r)
            continue;
        if (r->NodeType != ntLeaf) {
            placed += SaveSectionFiles(destination, tree, c, appFolderName, online, download, problems);
            continue;
        }
        if (!tree->IsVisible(c))
            continue; // hidden leaves and their nested versions
        const TLeafInfo* leaf = r->LeafInfo;
        if (leaf && leaf->operation != QLatin1String("delete") && !leaf->url.trimmed().isEmpty()) {
            QString target;
            const bool inside = ExportDocumentTarget(root, leaf->relativePath, target);
            if (!inside || !QFileInfo::exists(target)) {
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                const TPlaceDocumentResult result =
                    PlaceExportedDocument(root, leaf->relativePath, leaf->url, online,
                                          online ? TreeExportServices()->GetLeafDocumentURL(leaf) : QString(),
                                          download, &problems);
                if (result == TPlaceDocumentResult::Placed)
                    ++placed;
            }
        }
        if (tree->ChildCount(c) > 0)
            placed += SaveSectionFiles(destination, tree, c, appFolderName, online, download, problems);
    }
    return placed;
}
