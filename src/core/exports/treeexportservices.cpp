/*
 * Turns the branch below a tree node into export lines, HTML or plain text, and can place the
 * branch's documents in a folder on the way. Both GetAllChildNodes overloads feed one walk, which
 * asks the object's own virtual methods for each node's text, link, document address and download,
 * so a subclass can change one of these and keep the traversal. Before descending into certain
 * node kinds the walk has InitialiseExportBranch fill their lazy children. Callers reach the
 * active implementation through TreeExportServices, which falls back to a shared default object
 * while nothing is installed.
 */
#include "core/exports/treeexportservices.h"

#include <vector>

#include "core/exports/exportfile.h"
#include "core/lang/mainwindowservices.h"
#include "core/model/applicationinfo.h"
#include "core/model/stfmodel.h"
#include "platform/virtualtree/virtualstringtree.h"

#include <QCoreApplication>

#include <vector>

namespace {

// Not owned: whoever installs an object keeps it alive until another one or nullptr is installed.
ITreeExportServices* g_installed = nullptr;

// The kinds whose whole branch the walk fills before it reads their children.
bool expandedOnce(TNodeType t)
{
    return t == ntSubmission || t == ntSTFCompositeSection || t == ntSTFSection;
}

} // namespace

ITreeExportServices* TreeExportServices()
{
    // Built on the first call and kept for the whole process, so callers never get a null pointer.
    static TDefaultTreeExportServices standing;
    return g_installed ? g_installed : &standing;
}

void SetTreeExportServices(ITreeExportServices* services)
{
    g_installed = services;
}

// Callers must expect null even for a document kind, since the record's leaf pointer or the linked
// leaf may be unset.
TLeafInfo* DocumentLeafOf(const TItemNodeInfo* info)
{
    if (!info)
        return nullptr;
    switch (info->NodeType) {
    case ntLeaf:
    case ntStudyLeaf:
        return info->LeafInfo;
    case ntSTFLeaf: {
        if (info->LeafInfo)
            return info->LeafInfo;
        const TSTFLeafInfo* stf = info->STFLeafInfo;
        // The index comes from the record and the list from the study leaf, so both ends of the
        // range are checked before at(), which must not be given an index outside the list.
        if (stf && info->STFDocContentIndex >= 0 && info->STFDocContentIndex < stf->STFDocContentList.size())
            return stf->STFDocContentList.at(info->STFDocContentIndex)->LinkLeafInfo;
        return nullptr;
    }
    default:
        return nullptr;
    }
}

QString RemoveSessionId(const QString& address)
{
    const int start = address.indexOf(QLatin1String(";jsessionid="), 0, Qt::CaseInsensitive);
    if (start < 0)
        return address;
    // Up to "?paramString=" when both parts around the session id hold text.
    const int param = address.indexOf(QLatin1String("?paramString="), start);
    // For example "a/b;jsessionid=1?paramString=x" becomes "a/b?paramString=x". The search for the
    // parameter begins at the session id, so an earlier occurrence does not count.
    if (param >= 0 && !address.left(start).trimmed().isEmpty() && !address.mid(param).trimmed().isEmpty())
        return address.left(start) + address.mid(param);
    // Otherwise the session id alone: it never goes into an export.
    int end = address.size();
    // The nearer of the two marks wins, whichever is tried first. In "doc;jsessionid=AB?x=1#p" the
    // "?" is at 17 and the "#" at 21, so end stays 17 and the result is "doc?x=1#p".
    for (QChar stop : {QLatin1Char('?'), QLatin1Char('#')}) {
        const int at = address.indexOf(stop, start);
        if (at >= 0 && at < end)
            end = at;
    }
    return address.left(start) + address.mid(end);
}

QString TDefaultTreeExportServices::GetNodeText(TVirtualStringTree* tree, PVirtualNode node)
{
    if (NodeText)
        return NodeText(tree, node);
    return tree ? tree->GetText(node, 0) : QString();
}

bool TDefaultTreeExportServices::GetDisplayText(const TItemNodeInfo* info, QString& displayText, QString& linkText)
{
    displayText.clear();
    linkText.clear();
    if (!info)
        return false;
    bool document = false;
    // Leaf data is filled in first; leaf kinds then reach the default case below, which leaves the
    // title alone once document is set.
    if (const TLeafInfo* leaf = DocumentLeafOf(info)) {
        displayText = leaf->title;
        linkText = MainWindowServices()->IsHandShakeProtocol() ? GetLeafDocumentURL(leaf) : leaf->url;
        document = true;
    }
    switch (info->NodeType) {
    case ntApplication:
        if (info->AppInfo)
            displayText = info->AppInfo->Caption;
        break;
    case ntCurrent:
        displayText = ExportCommonStr(MainWindowServices()->TOCViewType() == vtCumulativeView
                                          ? QStringLiteral("ectd.cumulative.view")
                                          : QStringLiteral("ectd.current.view"));
        break;
    case ntSubmission:
        if (info->SubmInfo)
            displayText = info->SubmInfo->SequenceNumber;
        break;
    case ntSection:
        if (info->SectionInfo)
            displayText = info->SectionInfo->CompositeName.isEmpty() ? info->SectionInfo->FriendlyName
                                                                     : info->SectionInfo->CompositeName;
        break;
    case ntSTFCompositeSection:
        // Trimming drops the joining space when the study id or the title is empty.
        if (info->STFLeafInfo)
            displayText = (info->STFLeafInfo->STFStudyID + QLatin1Char(' ') + info->STFLeafInfo->STFTitle).trimmed();
        break;
    case ntPhysicsFolder:
        if (info->PhysicsFolderInfo)
            displayText = info->PhysicsFolderInfo->FolderName;
        break;
    case ntPhysicsFile:
        if (info->PhysicsFileInfo) {
            displayText = info->PhysicsFileInfo->FileName;
            linkText = info->PhysicsFileInfo->LongFileName;
            document = true;
        }
        break;
    default:
        if (!document)
            displayText = info->displayText.isEmpty() ? info->nodeDisplayStr : info->displayText;
        break;
    }
    // Replaces the text of any kind of node, but leaves the link and the result as they are, so a
    // document stays a document.
    if (!info->NotLeafInfo.isEmpty())
        displayText = info->NotLeafInfo;
    return document;
}

void TDefaultTreeExportServices::InvisibleNotCurrentNode(TVirtualStringTree*, PVirtualNode)
{
}

void TDefaultTreeExportServices::GetAllChildNodes(PVirtualNode node, TVirtualStringTree* tree,
                                                  const QString& exportType, int childLevel, QStringList& report)
{
    // Without a folder and a problem list the walk places no documents and keeps the links from
    // GetDisplayText. Only the exact lower-case "html" selects HTML.
    walk(node, tree, exportType == QLatin1String("html"), nullptr, childLevel, report, nullptr);
}

void TDefaultTreeExportServices::GetAllChildNodes(PVirtualNode node, TVirtualStringTree* tree,
                                                  const QString& exportType, const QString& exportFolder,
                                                  int childLevel, QStringList& report, QStringList& documentProblems)
{
    walk(node, tree, exportType == QLatin1String("html"), &exportFolder, childLevel, report, &documentProblems);
}

QString TDefaultTreeExportServices::GetLeafDocumentURL(const TLeafInfo* leaf)
{
    return leaf ? leaf->url : QString();
}

bool TDefaultTreeExportServices::DownloadDocument(const QString& address, const QString& targetFile)
{
    return Download && Download(address, targetFile);
}

void InitialiseExportBranch(TVirtualStringTree* tree, PVirtualNode node)
{
    if (!tree || !node)
        return;
    std::vector<PVirtualNode> stack{node};
    while (!stack.empty()) {
        const PVirtualNode n = stack.back();
        stack.pop_back();
        // The starting node is exempt: its branch is filled even when it is itself hidden.
        if (n != node && !tree->IsVisible(n))
            continue; // hidden nodes are left out of every export
        const TItemNodeInfo* info = tree->GetNodeData<TItemNodeInfo>(n);
        if (info && info->NodeType == ntTempLoading)
            continue;
        // Expanding fills a lazy node; collapsing again puts its state back.
        if (!tree->Expanded(n) && tree->HasChildren(n) && tree->SetExpanded(n, true))
            tree->SetExpanded(n, false);
        // Children are read only after the expansion above, so newly filled ones are included.
        // Pushing them last to first makes the first child come off the stack first.
        for (PVirtualNode c = tree->GetLastChild(n); c; c = tree->GetPreviousSibling(c))
            stack.push_back(c);
    }
}

void TDefaultTreeExportServices::walk(PVirtualNode node, TVirtualStringTree* tree, bool html,
                                      const QString* exportFolder, int level, QStringList& report,
                                      QStringList* problems)
{
    if (!tree || !node)
        return;
    // Depth first with a stack of its own (a branch may be a thousand levels
    // deep): per level the child being written and the level of its heading.
    struct TLevel
    {
        PVirtualNode child;
        int level;
    };
    // The starting node itself is not written; its children get the level passed in.
    std::vector<TLevel> stack{{tree->GetFirstChild(node), level}};
    bool descended = false; // the child on top has just been written, its children come next
    while (!stack.empty()) {
        // Example with children A (holding A1) and B at level 2: A is written, then A1 at level 3.
        // The empty level under A1 is popped, then A1's own level ends, and the stack moves from A
        // to B.
        if (descended) {
            descended = false;
            stack.push_back({tree->GetFirstChild(stack.back().child), stack.back().level + 1});
        }
        PVirtualNode child = stack.back().child;
        const int level = stack.back().level;
        if (!child) {
            // A level done: on to the next sibling of its parent.
            stack.pop_back();
            // Keeps the application responsive during a long export. The stack holds plain node
            // pointers across this call, so nodes of the branch must survive whatever the handled
            // events do.
            QCoreApplication::processEvents();
            if (!stack.empty())
                stack.back().child = tree->GetNextSibling(stack.back().child);
            continue;
        }
        // Must come before the visibility test, because an implementation may hide the child here.
        InvisibleNotCurrentNode(tree, child);
        const TItemNodeInfo* info = tree->IsVisible(child) ? tree->GetNodeData<TItemNodeInfo>(child) : nullptr;
        // Skipping without setting descended leaves out the child's whole subtree as well.
        if (!info || info->NodeType == ntTempLoading) {
            stack.back().child = tree->GetNextSibling(child);
            continue;
        }
        // Has to happen before the next pass asks for the first child, or a branch not yet opened
        // would look empty.
        if (expandedOnce(info->NodeType) && !tree->Expanded(child))
            InitialiseExportBranch(tree, child);

        const QString text = GetNodeText(tree, child);
        QString display, link;
        const bool document = GetDisplayText(info, display, link);
        if (document && exportFolder) {
            const bool online = MainWindowServices()->IsHandShakeProtocol();
            // A physical file is a document without a leaf, so it keeps its long file name as link
            // and is not placed. For a leaf the relative path replaces the link, so that the
            // export points to the placed copy.
            if (const TLeafInfo* leaf = DocumentLeafOf(info)) {
                link = leaf->relativePath;
                PlaceExportedDocument(*exportFolder, leaf->relativePath, leaf->url, online,
                                      online ? GetLeafDocumentURL(leaf) : QString(),
                                      [this](const QString& a, const QString& t) { return DownloadDocument(a, t); },
                                      problems);
            }
        }

        // Plain text drops the link, but documents have already been placed by this point.
        if (!html) {
            report << text;
        } else if (document) {
            const QString h = QString::number(level);
            // The session id is removed before escaping, while the address still has its raw
            // characters.
            report << QStringLiteral("<div><h") + h + QStringLiteral("><a href=\"") +
                          HtmlEscape(RemoveSessionId(link)) + QStringLiteral("\">") + HtmlEscape(text) +
                          QStringLiteral("</a></h") + h + QStringLiteral("></div>");
        } else {
            // HTML headings end at h6, so a level 7 node becomes a bold paragraph, still indented
            // by 7em. Such a node adds five entries to the report, a document just one.
            const bool heading = level <= 6;
            const QString h = QString::number(level);
            report << QStringLiteral("<div style=\"text-indent:%1em;\">").arg(level)
                   << (heading ? QStringLiteral("<h") + h + QLatin1Char('>') : QStringLiteral("<p><strong>"))
                   << HtmlEscape(text)
                   << (heading ? QStringLiteral("</h") + h + QLatin1Char('>') : QStringLiteral("</strong></p>"))
                   << QStringLiteral("</div>");
        }
        // Set for childless nodes too: their level starts with a null child and is popped on the
        // next pass.
        descended = true;
    }
}
