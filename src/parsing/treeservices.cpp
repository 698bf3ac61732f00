/*
 * Helpers around the submission trees: a shared record of the tree views, a test for study files,
 * the module lookup for a node, and the filling of a node on demand. A node not yet filled is
 * recognised by a placeholder as its first child. FillLazyNode hands it to the parser method for
 * its type and region, then deletes the placeholder, so a later call finds nothing to do.
 */
#include "parsing/treeservices.h"

#include "core/lang/mainwindowservices.h"
#include "core/model/applicationinfo.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtree.h"

TTreeServices& TreeServices()
{
    static TTreeServices services;
    return services;
}

bool IsSTFLeafInfo(const TLeafInfo* leaf)
{
    // The null test comes first, so a null leaf simply gives false.
    if (!leaf || !leaf->url.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
        return false;
    return leaf->application_version.startsWith(QLatin1String("STF")) || leaf->version.startsWith(QLatin1String("STF"))
        || leaf->xlink_href.contains(QLatin1String("stf"));
}

void GetNodeModuleName(TVirtualStringTree* tree, PVirtualNode node, QString& result)
{
    result.clear();
    if (!tree)
        return;
    // Walks up to the node whose parent is an application, current-view or sequence node.
    for (int guard = 0; node && guard < 10000; ++guard) {
        const PVirtualNode parent = tree->GetParent(node);
        if (!parent)
            return;
        const TItemNodeInfo* parentRecord = tree->GetNodeData<TItemNodeInfo>(parent);
        if (!parentRecord)
            return;
        // Not at the top level yet, so climb one step and test again.
        if (parentRecord->NodeType != ntApplication && parentRecord->NodeType != ntCurrent
            && parentRecord->NodeType != ntSubmission) {
            node = parent;
            continue;
        }
        // Only a section node with section info gives a name, cut to two characters: "m2-3-qos"
        // gives "m2".
        const TItemNodeInfo* record = tree->GetNodeData<TItemNodeInfo>(node);
        if (record && record->NodeType == ntSection && record->SectionInfo)
            result = record->SectionInfo->TagName.left(2);
        return;
    }
}

bool FillLazyNode(TDmParse& parser, TVirtualStringTree* tree, PVirtualNode node)
{
    if (!tree || !node)
        return false;
    // Taken before the fill, so it still names the placeholder once real children exist.
    const PVirtualNode first = tree->GetFirstChild(node);
    const TItemNodeInfo* firstRecord = first ? tree->GetNodeData<TItemNodeInfo>(first) : nullptr;
    if (!firstRecord || firstRecord->NodeType != ntTempLoading)
        return false;
    const TItemNodeInfo* record = tree->GetNodeData<TItemNodeInfo>(node);
    if (!record)
        return false;
    IMainWindowServices* services = MainWindowServices();
    if (record->NodeType == ntSubmission) {
        services->SetStatusText(TDmParse::LangText(QStringLiteral("msg.mainunit.processing.data")));
        const QString region = parser.ApplicationInfo->Region;
        if (region == QLatin1String("jp"))
            parser.AddSubNodesToSubmissionNode(tree, node);
        else if (region == QLatin1String("eaeu"))
            parser.AddSubNodesToNodeEAEU(tree, node);
        else
            parser.AddSubNodesToNode(tree, node);
    } else if (record->NodeType == ntCurrent) {
        services->SetStatusText(TDmParse::LangText(QStringLiteral("msg.mainunit.processing.data")));
        parser.AddSubNodesToCurrentNode(tree, node);
    } else {
        // Other node types keep their placeholder, and the status text is untouched.
        return false;
    }
    tree->DeleteNode(first);
    services->SetStatusText(QString());
    return true;
}
