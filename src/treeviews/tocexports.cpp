/*
 * Gives the tree exports their node texts, hides leaves that are no longer current, and copies the
 * documents below one section to disk. The hiding rule works on the tree itself by switching rows
 * invisible, and the section copy asks that same visibility, so a leaf hidden beforehand is not
 * copied. The copy walks the tree recursively, adding up the documents placed while one shared
 * problem list passes through every level.
 */
#include "treeviews/tocexports.h"

#include "core/common/commoncontext.h"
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
    // The listed tree's own text: the sequences and study trees have texts of their own.
    if (tree && tree->OnGetText)
        return tree->GetText(node, 0);
    return m_handlers ? m_handlers->NodeText(tree, node) : TDefaultTreeExportServices::GetNodeText(tree, node);
}

void TTocTreeExportServices::InvisibleNotCurrentNode(TVirtualStringTree* tree, PVirtualNode child)
{
    // Nodes already hidden are left alone, and nothing here makes a node visible again.
    if (!tree || !child || !tree->IsVisible(child) || MainWindowServices()->TOCViewType() != vtCurrentView
        || !IsUnderCurrentView(tree, child))
        return;
    const TItemNodeInfo* r = tree->GetNodeData<TItemNodeInfo>(child);
    TLeafInfo* leaf = r && (r->NodeType == ntLeaf || r->NodeType == ntSTFLeaf) ? GetNodeDataLeaf(r) : nullptr;
    if (!leaf)
        return;
    // Worked out afresh and stored on the leaf, so code that reads Status afterwards agrees with
    // what is decided here.
    const quint8 status = GetLeafLifecycleStatus(leaf);
    leaf->Status = status;
    bool hide = status == lcsDeleted || status == lcsReplaced || leaf->operation == QLatin1String("delete");
    // jp: a new document of an earlier sequence is not shown as current.
    const TApplicationInfo* app = CommonContext().ApplicationInfo;
    // With MaxSeqNum "0005" a current "new" leaf of sequence "0003" is hidden, while one of "0005"
    // stays.
    if (!hide && app && app->Region == QLatin1String("jp") && leaf->SubmInfo && leaf->operation == QLatin1String("new")
        && status == lcsCurrent && IsLowerSequence(leaf->SubmInfo->SequenceNumber, app->MaxSeqNum))
        hide = true;
    if (hide)
        tree->SetVisible(child, false);
}

bool IsLowerSequence(const QString& sequence, const QString& maxSequence)
{
    if (maxSequence.isEmpty())
        return false;
    bool okA = false, okB = false;
    // By value "9" is below "0010", which a text comparison would reverse. Text is compared as
    // soon as either side is not a whole number.
    const qlonglong a = sequence.toLongLong(&okA), b = maxSequence.toLongLong(&okB);
    if (okA && okB)
        return a < b;
    return QString::compare(sequence, maxSequence, Qt::CaseInsensitive) < 0;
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
        // Visibility is not asked of these nodes: the walk goes through them to the leaves below.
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
            // A target outside the root still goes to PlaceExportedDocument, which receives the
            // problem list. An existing file inside it is skipped and not counted.
            if (!inside || !QFileInfo::exists(target)) {
                // Lets the window repaint during a long copy. User input waits, so a click cannot
                // alter the tree under the walk.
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
