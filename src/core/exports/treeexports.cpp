/*
 * Exports a branch of the virtual tree as HTML, as text or as a workbook with one row per node.
 * The HTML and text exports share exportTree, which writes the ancestors and the start node itself
 * and leaves the nodes below to the tree export services. The workbook export gathers its rows
 * first: GatherExcelTocRows lists the path down to the start node, and gatherBranch walks the
 * visible nodes below it. Both mark the main window as exporting while they work and reset it
 * before asking the user anything. Documents may be placed beside the export on the way, and those
 * that fail are reported at the end.
 */
#include "core/exports/treeexports.h"

#include "core/base/log.h"
#include "core/common/commoncontext.h"
#include "core/exports/exportfile.h"
#include "core/exports/treeexportservices.h"
#include "core/exports/workbook.h"
#include "core/lang/mainwindowservices.h"
#include "core/lang/messagedlg.h"
#include "core/model/applicationinfo.h"
#include "core/model/envelopes_asia.h"
#include "core/model/stfmodel.h"
#include "platform/virtualtree/virtualstringtree.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <exception>
#include <optional>
#include <stdexcept>

namespace {

// ---------------------------------------------------------------- text helpers

// First blank-separated word after trimming.
QString firstWord(const QString& s)
{
    return s.trimmed().section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
}

QString fileNamePart(const QString& url)
{
    static const QRegularExpression sep(QStringLiteral("[/\\\\]"));
    // Both slashes separate, so web addresses and Windows paths work alike: "m3\a/b.pdf" gives
    // "b.pdf". A text without a separator is returned whole.
    return url.section(sep, -1);
}

// Climbs the given number of parent records; 0 returns the record itself. The result is null when
// the chain ends early, which sectionFriendlyName and sectionSource accept.
const TItemNodeInfo* recordsUp(const TItemNodeInfo* r, int levels)
{
    while (r && levels-- > 0)
        r = r->ParentItemNodeInfo;
    return r;
}

QString sectionFriendlyName(const TItemNodeInfo* r)
{
    return r && r->SectionInfo ? r->SectionInfo->FriendlyName : QString();
}

// The section's FriendlyName, or for a "node-extension" section that of the
// parent record's section.
QString sectionSource(const TItemNodeInfo* r)
{
    if (!r || !r->SectionInfo)
        return QString();
    if (r->SectionInfo->TagName == QLatin1String("node-extension"))
        return sectionFriendlyName(r->ParentItemNodeInfo);
    return r->SectionInfo->FriendlyName;
}

// Looks for the region in the section's submission, then the record's own, then the application.
// The first of these that exists decides, even when its region is empty. The record itself must
// not be null.
QString regionOf(const TItemNodeInfo* r)
{
    if (r->SectionInfo && r->SectionInfo->SubmInfo)
        return r->SectionInfo->SubmInfo->Region;
    if (r->SubmInfo)
        return r->SubmInfo->Region;
    if (CommonContext().ApplicationInfo)
        return CommonContext().ApplicationInfo->Region;
    return QString();
}

// Kinds of node whose branch gatherBranch initialises when they are still collapsed, before it
// lists what is below them.
bool expandedOnce(TNodeType t)
{
    return t == ntSubmission || t == ntSTFCompositeSection || t == ntSTFSection;
}

// ---------------------------------------------------------------- workbook rows

struct RowContext
{
    // Passed down unchanged through one gathering run. The pointers are borrowed, so the folder
    // text and the problem list must outlive the run.
    TVirtualStringTree* tree = nullptr;
    ITreeExportServices* services = nullptr;
    const QString* exportFolder = nullptr; // documents placed when set
    QStringList* problems = nullptr;
};

// Splits a section's text into number and name. A text of fewer than two words has no number of
// its own, and one starting with "specific" is a placeholder; both take the number from the parent
// section, the placeholder also its name from CompositeName.
void sectionRow(TExcelToc& row, const TItemNodeInfo* info, const QString& source)
{
    const TSectionInfo* sec = info->SectionInfo;
    const QString parentNumber = firstWord(sectionFriendlyName(info->ParentItemNodeInfo));
    const QStringList words = source.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 2) {
        row.SectionName = (sec && source.trimmed() == QLatin1String("specific")) ? sec->CompositeName : source;
        if (info->ParentItemNodeInfo)
            row.SectionNumber = parentNumber;
        // Japanese module 1 sections replace the parent's number: the tag "m1" gives "1.", and a
        // longer tag such as "m1-2" gives "[m1-2] ".
        if (sec && regionOf(info) == QLatin1String("jp")) {
            if (sec->TagName == QLatin1String("m1"))
                row.SectionNumber = QStringLiteral("1.");
            else if (sec->TagName.startsWith(QLatin1String("m1")))
                row.SectionNumber = QLatin1Char('[') + sec->TagName + QStringLiteral("] ");
        }
    } else if (words.first().toLower() != QLatin1String("specific")) {
        // "3.2.S Drug Substance" gives the number "3.2.S" and the name " Drug Substance"; the name
        // starts at the blank, which it keeps.
        const QString s = source.trimmed();
        row.SectionNumber = words.first();
        row.SectionName = s.mid(s.indexOf(QLatin1Char(' ')));
    } else {
        row.SectionName = sec ? sec->CompositeName : QString();
        row.SectionNumber = parentNumber;
    }
    // Comes last because it overrides the cases above: an extension's friendly name is taken
    // whole, even when its first word would have passed for a number.
    if (sec && sec->TagName == QLatin1String("node-extension")) {
        row.SectionName = sec->FriendlyName;
        row.SectionNumber = parentNumber;
    }
}

// Sequence, status, file name, path and checksum of a leaf; in a branch with
// an export folder the document is placed there and linked relatively.
void leafFields(TExcelToc& row, const TLeafInfo* leaf, bool branch, const RowContext& ctx)
{
    row.Sequence = leaf->SubmInfo ? leaf->SubmInfo->SequenceNumber : QString();
    row.Status = leaf->operation;
    row.FileName = fileNamePart(leaf->url);
    row.MD5 = leaf->checksum;
    // Rows of the path down to the start node show the stored location. They neither place a
    // document nor ask for its address.
    if (!branch) {
        row.FilePath = leaf->url;
    } else if (ctx.exportFolder) {
        row.FilePath = leaf->relativePath;
        // Decides between download and copy. The address is requested in the online mode alone, as
        // a copy has no use for it.
        const bool online = MainWindowServices()->IsHandShakeProtocol();
        ITreeExportServices* svc = ctx.services;
        // The result is not needed here: the row is listed either way, and a refused path or a
        // failure is added to the problems for the report at the end.
        PlaceExportedDocument(*ctx.exportFolder, leaf->relativePath, leaf->url, online,
                              online ? svc->GetLeafDocumentURL(leaf) : QString(),
                              [svc](const QString& a, const QString& t) { return svc->DownloadDocument(a, t); },
                              ctx.problems);
    } else {
        row.FilePath = ctx.services->GetLeafDocumentURL(leaf);
    }
}

// The document content a study node refers to by index. Null when there is no study record or the
// index lies outside the list, so callers must test the result.
const TSTFDocContent* docContentOf(const TItemNodeInfo* info)
{
    const TSTFLeafInfo* stf = info->STFLeafInfo;
    if (!stf || info->STFDocContentIndex < 0 || info->STFDocContentIndex >= stf->STFDocContentList.size())
        return nullptr;
    return stf->STFDocContentList.at(info->STFDocContentIndex);
}

// The row of one node, or none for kinds the sheet does not list.
using TaggedRow = QPair<QString, std::shared_ptr<TExcelToc>>;

// Builds the tagged row of one node. With branch set the node lies below the start node, and
// section texts come from the tree as displayed; without it they come from the record. An empty
// result means that the node gets no row, though gatherBranch still visits its children.
std::optional<TaggedRow> rowFor(PVirtualNode node, const TItemNodeInfo* info, bool branch, const RowContext& ctx)
{
    auto shared = std::make_shared<TExcelToc>();
    TExcelToc& row = *shared;
    QString tag;
    switch (info->NodeType) {
    case ntCurrent:
        row.SectionNumber = ExportCommonStr(MainWindowServices()->TOCViewType() == vtCumulativeView
                                                ? QStringLiteral("ectd.cumulative.view")
                                                : QStringLiteral("ectd.current.view"));
        tag = row.SectionNumber;
        break;
    case ntSubmission:
        tag = QStringLiteral("submission");
        // A Taiwan sequence is numbered by its envelope.
        if (const TSubmissionInfo* s = info->SubmInfo)
            row.SectionNumber = s->Region == QLatin1String("tw") && s->TWEnvelope ? s->TWEnvelope->SeqNumber
                                                                                : s->SequenceNumber;
        break;
    case ntSection: {
        tag = QStringLiteral("section");
        // The displayed text and the record's friendly name may differ, so the same section can
        // read differently in the path and in the branch.
        const QString source = branch ? ctx.services->GetNodeText(ctx.tree, node)
                                      : (info->SectionInfo ? info->SectionInfo->FriendlyName : QString());
        sectionRow(row, info, source);
        break;
    }
    case ntLeaf: {
        const TLeafInfo* leaf = info->LeafInfo;
        if (!leaf)
            return std::nullopt;
        tag = QStringLiteral("leaf");
        QString v = leaf->SectionValue;
        // These three values are markers and carry no section number, so the text is taken from
        // the record two levels up instead.
        const QString lower = v.toLower();
        if (lower == QLatin1String("node-extension") || lower == QLatin1String("specific") ||
            lower == QLatin1String("form"))
            v = sectionFriendlyName(recordsUp(info, 2));
        row.SectionNumber = firstWord(v);
        row.SectionName = leaf->title;
        leafFields(row, leaf, branch, ctx);
        break;
    }
    case ntSTFCompositeSection:
        tag = QStringLiteral("STFCompositeSection");
        // A study has no number of its own and shows that of the section holding it; sectionSource
        // goes one level further up when that section is a node extension.
        row.SectionNumber = firstWord(sectionSource(info->ParentItemNodeInfo));
        if (info->STFLeafInfo) {
            row.SectionName = info->STFLeafInfo->STFStudyID;
            row.StudyTitle = info->STFLeafInfo->STFTitle;
        }
        break;
    case ntSTFSection: {
        tag = QStringLiteral("STFSection");
        row.SectionNumber = firstWord(sectionSource(info->ParentItemNodeInfo));
        if (const TSTFDocContent* content = docContentOf(info)) {
            // A content block without file tags of its own uses those of its parent block. The
            // index must be checked against the list finally chosen, hence after this step.
            const QList<TSTFFileTag*>* tags = &content->STFFileTagList;
            if (tags->isEmpty() && content->ParentContentBlock)
                tags = &content->ParentContentBlock->STFFileTagList;
            if (info->STFFileTagIndex >= 0 && info->STFFileTagIndex < tags->size()) {
                const TSTFFileTag* ft = tags->at(info->STFFileTagIndex);
                // Tags of other kinds are marked with their type, as in "[type] name"; those of
                // "Study Documents" show the bare name.
                row.SectionName = ft->InfoType == QLatin1String("Study Documents")
                                      ? ft->Name
                                      : QLatin1Char('[') + ft->InfoType + QStringLiteral("] ") + ft->Name;
            }
        }
        break;
    }
    case ntSTFLeaf: {
        tag = QStringLiteral("STFLeaf");
        // Content and linked leaf may each be missing. Without a leaf the row still shows the
        // content's title, but no number, file or checksum.
        const TSTFDocContent* content = docContentOf(info);
        const TLeafInfo* leaf = content ? content->LinkLeafInfo : nullptr;
        if (info->STFLeafInfo)
            row.SectionName = info->STFLeafInfo->STFStudyID;
        if (leaf) {
            // The marker is replaced by the section three records up, one level more than for a
            // plain leaf, and its first word becomes the number.
            row.SectionNumber = leaf->SectionValue == QLatin1String("node-extension")
                                    ? firstWord(sectionSource(recordsUp(info, 3)))
                                    : firstWord(leaf->SectionValue);
            row.StudyTitle = content->title.trimmed().isEmpty() ? leaf->title : content->title;
            leafFields(row, leaf, branch, ctx);
        } else if (content) {
            row.StudyTitle = content->title;
        }
        break;
    }
    case ntMetaData:
    case ntMetadataRoot: {
        // Metadata nodes are listed below the start node only and get no row in the path leading
        // to it.
        if (!branch)
            return std::nullopt;
        // The displayed text "Country: US" gives the number cell "Country" and the name " US".
        // Anything after a second colon is not used.
        const QStringList parts = ctx.services->GetNodeText(ctx.tree, node).split(QLatin1Char(':'));
        row.SectionNumber = parts.value(0);
        if (parts.size() > 1)
            row.SectionName = parts.at(1);
        tag = row.SectionNumber;
        break;
    }
    default:
        return std::nullopt;
    }
    return TaggedRow(tag, shared);
}

// Keeps the test for nodes without a row in one place, so callers can pass on the result of rowFor
// directly.
void appendRow(TExcelTocRows& rows, const std::optional<TaggedRow>& row)
{
    if (row)
        rows.append(*row);
}

// Adds the rows below a node, each parent before its children, in the order of the tree. The node
// itself is not added; GatherExcelTocRows has dealt with it.
void gatherBranch(PVirtualNode node, const RowContext& ctx, TExcelTocRows& rows)
{
    TVirtualStringTree* tree = ctx.tree;
    for (PVirtualNode child = tree->GetFirstChild(node); child; child = tree->GetNextSibling(child)) {
        // Must come before the visibility test, so that a change this call makes to the node
        // already counts.
        ctx.services->InvisibleNotCurrentNode(tree, child);
        // Skipping a hidden node skips its whole branch, as the recursion is not reached.
        if (!tree->IsVisible(child))
            continue;
        const TItemNodeInfo* info = tree->GetNodeData<TItemNodeInfo>(child);
        if (!info || info->NodeType == ntTempLoading)
            continue;
        // Has to happen before the recursion below, which would otherwise see only the children
        // that exist so far.
        if (expandedOnce(info->NodeType) && !tree->Expanded(child))
            InitialiseExportBranch(tree, child);
        appendRow(rows, rowFor(child, info, true, ctx));
        gatherBranch(child, ctx, rows);
    }
}

// ---------------------------------------------------------------- text and HTML frame

enum class TreeFormat { Html, Text };

// Settings in which the four HTML and text exports differ; exportTree does the rest alike for all
// of them.
struct TreeExportKind
{
    TreeFormat format;
    // When set, the services get the export folder and a problem list along with the lines.
    bool withDocuments;
    // When not set, a collapsed study composite above the start node is left untouched; other
    // collapsed ancestors are opened and closed again in any case.
    bool expandCompositeAncestors;
};

// Common body of the HTML and text exports: header, ancestors, start node, branch, footer, then
// saving. A return of false without any message means that there was nothing to export.
bool exportTree(const QString& fileName, PVirtualNode node, TVirtualStringTree* tree, const TreeExportKind& kind,
                QStringList* problemsOut)
{
    // These tests come before the main window is touched, so returning here leaves nothing to
    // reset.
    if (!node || !tree || tree->TotalCount() == 0)
        return false;
    TItemNodeInfo* info = tree->GetNodeData<TItemNodeInfo>(node);
    if (!info)
        return false;

    ITreeExportServices* svc = TreeExportServices();
    IMainWindowServices* mw = MainWindowServices();
    const bool html = kind.format == TreeFormat::Html;
    const QString exportFolder = QFileInfo(fileName).absolutePath();
    if (kind.withDocuments)
        QDir().mkpath(exportFolder);

    // Stays set until the file is saved. A return added in between would have to undo this and the
    // loading display first.
    mw->SetExportingContent(true);
    mw->ShowLoading(false);

    QStringList lines;
    const QString appInfo = mw->AppDisplayInfo();
    if (html)
        lines << TreeHtmlHeaderLines(appInfo);
    else
        lines << QString() << appInfo << QString();

    // Everything the export lists, also below nodes not opened yet.
    InitialiseExportBranch(tree, node);

    // Relies on the order of the node types: sections and the kinds after them get their ancestors
    // listed, the kinds before them do not.
    if (info->NodeType >= ntSection) {
        QStringList path;
        // Climbs from the parent towards the root and stops below the application. Prepending
        // turns the order round, so the outermost ancestor comes first in the file.
        for (PVirtualNode a = tree->GetParent(node); a; a = tree->GetParent(a)) {
            const TItemNodeInfo* ai = tree->GetNodeData<TItemNodeInfo>(a);
            if (!ai)
                continue;
            if (ai->NodeType == ntApplication)
                break;
            const bool leaveAlone = ai->NodeType == ntSTFCompositeSection && !kind.expandCompositeAncestors;
            if (!tree->Expanded(a) && !leaveAlone) {
                // Ends collapsed as it began, but whatever the tree does on expanding is done
                // before the display text is read.
                tree->SetExpanded(a, true);
                tree->SetExpanded(a, false);
            }
            QString display, link;
            svc->GetDisplayText(ai, display, link);
            // Three lines per ancestor, prepended last to first, so that they read as opening
            // tags, text and closing tags.
            if (html)
                path.prepend(QStringLiteral("</h1></div>")), path.prepend(HtmlEscape(display)),
                    path.prepend(QStringLiteral("<div><h1>"));
            else
                path.prepend(display);
        }
        lines << path;
    }

    // The start node's own line. A node without a parent is left out here, and only its branch
    // follows.
    if (tree->GetParent(node)) {
        const QString text = svc->GetNodeText(tree, node);
        if (html)
            lines << QStringLiteral("<div>") << QStringLiteral("<h1>") + HtmlEscape(text) + QStringLiteral("</h1>")
                  << QStringLiteral("</div>");
        else
            lines << text;
    }

    const QString type = html ? QStringLiteral("html") : QStringLiteral("txt");
    QStringList problems;
    // The services append the branch to the same lines, so this has to stay between the header and
    // the footer.
    if (kind.withDocuments)
        svc->GetAllChildNodes(node, tree, type, exportFolder, 2, lines, problems);
    else
        svc->GetAllChildNodes(node, tree, type, 2, lines);

    if (html)
        lines << QStringLiteral("</body>") << QStringLiteral("</html>");
    else
        lines << QString();
    // The result is kept and acted on below, because the main window must be reset whether or not
    // saving worked.
    const bool saved = SaveExportLines(fileName, lines);

    // Reset before the dialogs below, so the main window no longer counts as exporting while the
    // user answers them.
    mw->SetExportingContent(false);
    mw->SetLoadingClose(nullptr);
    // Handed over before the test for a failed save: documents may have been placed or missed even
    // when the export file itself was not written.
    if (problemsOut)
        *problemsOut = problems;
    ReportExportProblems(problems);
    if (!saved) {
        // Nothing to open: say so instead.
        ExportPrompts().MessageDlg(QStringLiteral("The export file cannot be written: ") + fileName,
                                   QString::fromLatin1(MainProgramMessageTitle), mtWarning, TMsgDlgButtons{mbOK}, true);
        return false;
    }
    OpenExportedFile(fileName);
    return true;
}

} // namespace

// Returns the rows in sheet order: the path from below the application down to the node, then its
// branch. A null node or tree, or a node without data, gives no rows. With a folder given,
// documents of the branch are placed while the rows are gathered, so the call is more than a
// query.
TExcelTocRows GatherExcelTocRows(PVirtualNode node, TVirtualStringTree* tree, const QString* exportFolder,
                                 QStringList* problems)
{
    TExcelTocRows rows;
    if (!node || !tree)
        return rows;
    const TItemNodeInfo* info = tree->GetNodeData<TItemNodeInfo>(node);
    if (!info)
        return rows;
    RowContext ctx{tree, TreeExportServices(), exportFolder, problems};
    // Done first, so that the walk below finds the nodes of branches that were not opened yet.
    InitialiseExportBranch(tree, node);

    if (info->NodeType >= ntSection) {
        QList<PVirtualNode> chain;
        // Starts at the node itself, so the chain ends with it. Submissions above it are left out:
        // for application, submission, "m3", "3.2" with "3.2" as the start node, the rows are "m3"
        // and "3.2".
        for (PVirtualNode n = node; n; n = tree->GetParent(n)) {
            const TItemNodeInfo* ni = tree->GetNodeData<TItemNodeInfo>(n);
            if (!ni)
                continue;
            if (ni->NodeType == ntApplication)
                break;
            if (n != node && ni->NodeType == ntSubmission)
                continue;
            chain.prepend(n);
        }
        for (PVirtualNode n : chain)
            appendRow(rows, rowFor(n, tree->GetNodeData<TItemNodeInfo>(n), false, ctx));
    } else if (info->NodeType == ntCurrent || info->NodeType == ntSubmission) {
        appendRow(rows, rowFor(node, info, false, ctx));
    }
    gatherBranch(node, ctx, rows);
    return rows;
}

QString ExcelSectionNumberCell(const QString& sectionNumber)
{
    // A two-character number is a module: "3." is written as "M3", and the "1." that sectionRow
    // sets for Japan as "M1". Longer numbers such as "3.2" stay as they are.
    if (sectionNumber.size() == 2)
        return QLatin1Char('M') + sectionNumber.left(1);
    return sectionNumber;
}

QStringList TreeHtmlHeaderLines(const QString& appDisplayInfo)
{
    QStringList lines;
    lines << QStringLiteral("<html>") << QStringLiteral("<head>") << QStringLiteral("<title>")
          << HtmlEscape(appDisplayInfo) << QStringLiteral("</title>") << QStringLiteral("<style type=\"text/css\">")
          << QStringLiteral("h1 {font-size: 100%;font-style:normal;}");
    // Each level is indented 5 mm more than the one above: h2 gets 5 mm, h3 10 mm and h9 40 mm,
    // while h1 has no indent.
    for (int n = 2; n <= 9; ++n)
        lines << QStringLiteral("h%1 {text-indent: %2mm;font-size: 100%;font-style:normal;}").arg(n).arg(5 * (n - 1));
    lines << QStringLiteral("body {font-family: sans-serif;font-size: 100%;font-style:normal;}")
          << QStringLiteral("</style>") << QStringLiteral("</head>") << QStringLiteral("<body>")
          << QStringLiteral("<h1>") + HtmlEscape(appDisplayInfo) + QStringLiteral("</h1>");
    return lines;
}

bool ExportTreeToHtml(const QString& FileName, PVirtualNode Node, TVirtualStringTree* Tree,
                      QStringList* documentProblems)
{
    return exportTree(FileName, Node, Tree, {TreeFormat::Html, true, false}, documentProblems);
}

bool ExportTreeToText(const QString& FileName, PVirtualNode Node, TVirtualStringTree* Tree,
                      QStringList* documentProblems)
{
    return exportTree(FileName, Node, Tree, {TreeFormat::Text, true, false}, documentProblems);
}

bool ExportTocViewToHtml(const QString& FileName, PVirtualNode Node, TVirtualStringTree* Tree)
{
    // The one export that also opens collapsed study composites above the start node. It places no
    // documents, so there is no problem list to return.
    return exportTree(FileName, Node, Tree, {TreeFormat::Html, false, true}, nullptr);
}

bool ExportTocViewToText(const QString& FileName, PVirtualNode Node, TVirtualStringTree* Tree)
{
    return exportTree(FileName, Node, Tree, {TreeFormat::Text, false, false}, nullptr);
}

// Writes the gathered rows to a workbook. Failures inside the try block end in one handler, which
// resets the main window and returns false.
bool ExportTocViewToExcel(const QString& FileName, PVirtualNode Node, TVirtualStringTree* Tree, bool WithDocuments,
                          QStringList* documentProblems, QString* writtenFileName)
{
    if (!Node || !Tree || !Tree->GetNodeData<TItemNodeInfo>(Node))
        return false;
    // The name may change here, so folder, workbook and the final question all use target and not
    // FileName.
    const QString target = WorkbookFileName(FileName);
    if (writtenFileName)
        *writtenFileName = target;
    if (target != FileName)
        LogInfo(QStringLiteral("The workbook is written in the .xlsx format as ") + target);

    // Opened before the main window is marked as exporting, so the return below has nothing to
    // undo.
    TTextWorkbook book(target);
    if (!book.IsOpen()) {
        ExportPrompts().MessageDlg(ExportCommonStr(QStringLiteral("msg.chronology.report.missexcel")),
                                   QString::fromLatin1(MainProgramMessageTitle), mtWarning, TMsgDlgButtons{mbOK},
                                   true);
        return false;
    }

    IMainWindowServices* mw = MainWindowServices();
    QStringList problems;
    try {
        const QString exportFolder = QFileInfo(target).absolutePath();
        if (!QDir().mkpath(exportFolder))
            throw std::runtime_error(("Cannot create folder " + exportFolder).toStdString());
        mw->SetExportingContent(true);
        mw->ShowLoading(false);

        // Turns a failed cell into an exception, so the many writes below need no checks of their
        // own and still reach the common reset.
        auto write = [&book](int row, int col, const QString& text) {
            if (!book.Write(row, col, text))
                throw std::runtime_error(book.Error().toStdString());
        };
        const char* headers[] = {"Module/Section Number", "Section/Item Name", "Study Title", "Sequence",
                                 "Status",                "FileName",          "File Path",   "MD5"};
        // The count must match the headers above and the columns written for each row.
        for (int c = 0; c < 8; ++c)
            write(0, c, QString::fromLatin1(headers[c]));
        // The application's text takes sheet row 1, which is why the gathered rows start at 2.
        write(1, 0, mw->AppDisplayInfo());

        // The problem list lives outside the try block, so entries made before a later failure can
        // still be handed to the caller.
        const TExcelTocRows rows =
            GatherExcelTocRows(Node, Tree, WithDocuments ? &exportFolder : nullptr, &problems);
        for (int i = 0; i < rows.size(); ++i) {
            // Only the row itself is written; its tag, the first of the pair, does not appear in
            // the sheet.
            const TExcelToc& r = *rows.at(i).second;
            const int sheetRow = i + 2;
            write(sheetRow, 0, ExcelSectionNumberCell(r.SectionNumber));
            write(sheetRow, 1, r.SectionName);
            write(sheetRow, 2, r.StudyTitle);
            write(sheetRow, 3, r.Sequence);
            write(sheetRow, 4, r.Status);
            write(sheetRow, 5, r.FileName);
            write(sheetRow, 6, r.FilePath);
            write(sheetRow, 7, r.MD5);
        }
        if (!book.Save())
            throw std::runtime_error(book.Error().toStdString());
    } catch (const std::exception& e) {
        // The failure is logged without a dialog here, so it is the return value that tells the
        // caller. Documents placed so far stay in the folder.
        LogDebug(QStringLiteral("Export Excel file exception:") + QString::fromUtf8(e.what()));
        mw->SetExportingContent(false);
        mw->SetLoadingClose(nullptr);
        if (documentProblems)
            *documentProblems = problems;
        return false;
    }

    mw->SetExportingContent(false);
    mw->SetLoadingClose(nullptr);
    if (documentProblems)
        *documentProblems = problems;
    ReportExportProblems(problems);
    // The workbook is already saved, so trouble with opening it is logged and does not change the
    // result.
    try {
        OpenExportedFile(target);
    } catch (const std::exception& e) {
        LogDebug(QStringLiteral("Open Excel file exception:") + QString::fromUtf8(e.what()));
    }
    return true;
}
