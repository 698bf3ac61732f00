/*
 * Writes the newest state of an application as one sequence, first the documents and then two XML
 * files that point at them. ExportCurrentView indexes the model's leaves, copies the shown
 * documents and hands WriteBaselineXmlFiles a status callback built on the same index. That
 * function loads each tree, flattens nested leaves, runs the matching rewrite and saves, the
 * regional file after the backbone because its checksum goes back into the backbone. Link and file
 * agree only because the rewrites and the copy loop build the same path, module folder plus
 * sequence-relative path, so a change to one needs the same change in the other.
 */
#include "treeviews/baselineexport.h"

#include "core/common/commonfile.h"
#include "core/exports/exportfile.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/base/log.h"
#include "core/model/applicationinfo.h"
#include "core/online/documenturl.h"
#include "parsing/dmparse.h"
#include "parsing/removexmlcomments.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <libxml/tree.h>

namespace {

const QString kLeaf = QStringLiteral("leaf");
const QString kHref = QStringLiteral("xlink:href");
const QString kOperation = QStringLiteral("operation");
const QString kModifiedFile = QStringLiteral("modified-file");
const QString kContainerFile = QStringLiteral("container_file");
const QString kNew = QStringLiteral("new");
const QString kDelete = QStringLiteral("delete");

// A "delete" leaf is gone whatever its status, so the callback is not asked about it. For the
// others the status decides, and only deleted and replaced count as gone.
bool IsGone(const TXmlNode& leaf, const TBaselineLeafStatus& statusOf)
{
    if (leaf.Attribute(kOperation) == kDelete)
        return true;
    // Calling an empty std::function throws, so without a callback each remaining leaf counts as
    // current and is kept.
    const quint8 status = statusOf ? statusOf(leaf) : lcsCurrent;
    return status == lcsDeleted || status == lcsReplaced;
}

// The path is taken by value because replace() changes the string in place; the caller's string
// keeps its backslashes.
QString Slashed(QString path) { return path.replace(QLatin1Char('\\'), QLatin1Char('/')); }

// Every child element, last first; a handler may remove the child it is given.
template <class F>
void EachChildFromLast(TXmlNode element, F&& handle)
{
    for (TXmlNode c = element.LastChild(); c;) {
        // The previous sibling is read before the handler runs: once the handler has removed c,
        // its sibling links no longer lead through the tree.
        const TXmlNode previous = c.PreviousSibling();
        if (c.IsElement())
            handle(c);
        c = previous;
    }
}

// The sequence folder of the file that held a leaf: the start of its relative
// path; for a backbone, whose path holds no module folder, the folder it lies in.
QString SequenceFolderOf(const QString& containerFile)
{
    // A container with the relative path "0003/m1/eu/eu-regional.xml" gives "0003". If the
    // relative path does not start with four digits and a slash, the name of the containing folder
    // is used, so ".../0003/index.xml" gives "0003" too.
    const QString rel = Slashed(GetRelativePathFromURL(containerFile));
    static const QRegularExpression sequence(QStringLiteral("^\\d{4}/"));
    if (sequence.match(rel).hasMatch())
        return rel.left(4);
    return QFileInfo(Slashed(containerFile)).dir().dirName();
}

// Accepts null. Only the local name is compared, because libxml2 keeps the namespace prefix apart
// from it.
bool IsLeafElement(const xmlNode* n)
{
    return n && n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, reinterpret_cast<const xmlChar*>("leaf"));
}

// Collects in document order, since a leaf is appended before its own children are searched. Only
// leaves directly inside leaves are followed; a leaf below some other child element is not found.
void CollectNestedLeaves(xmlNode* leaf, QList<xmlNode*>& found)
{
    for (xmlNode* c = leaf->children; c; c = c->next)
        if (IsLeafElement(c)) {
            found.append(c);
            CollectNestedLeaves(c, found);
        }
}

// The merged tree nests the later versions of a document inside the leaf they
// modify; a sequence holds its leaves side by side. Every nested leaf is moved
// out behind the leaf that held it, in document order.
void LiftNestedLeaves(xmlNode* element)
{
    // A leaf A holding B, which holds C, and then D becomes the four siblings A, B, C, D. A null
    // element has no children to walk and the call does nothing.
    for (xmlNode* c = element ? element->children : nullptr; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE)
            continue;
        if (!IsLeafElement(c)) {
            LiftNestedLeaves(c);
            continue;
        }
        // The nested leaves are gathered before one is moved, because unlinking a node during the
        // search would cut the sibling chain the search follows.
        QList<xmlNode*> nested;
        CollectNestedLeaves(c, nested);
        xmlNode* after = c;
        for (xmlNode* n : std::as_const(nested)) {
            // When B is moved it still carries C; C then leaves B in its own turn and lands behind
            // it. Advancing "after" each time keeps the document order, where inserting behind c
            // each time would reverse it.
            xmlUnlinkNode(n);
            xmlAddNextSibling(after, n);
            after = n;
        }
        // Continues behind the last leaf moved out. Those leaves have no nested leaves left, so
        // they need no visit.
        c = after;
    }
}

void MakeNew(TXmlNode leaf)
{
    // The operation is changed only where the element has one; a leaf without it does not gain it.
    // Callers must have finished with "container_file" before this call, as the new reference is
    // worked out from it.
    if (leaf.HasAttribute(kOperation))
        leaf.SetAttribute(kOperation, kNew);
    leaf.RemoveAttribute(kModifiedFile);
    leaf.RemoveAttribute(kContainerFile);
}

// The DOCTYPE of `from` on `to`, its system identifier led from the folder
// `fromFolder` to `toFolder` (both relative to the sequence folder) when it
// names a file inside the sequence; one that leaves it is kept as written.
void CopyDocType(const TXmlDocument& from, TXmlDocument& to, const QString& fromFolder, const QString& toFolder)
{
    // Without both documents, or without a named DOCTYPE in the source, the target keeps the
    // DOCTYPE it has.
    xmlDoc* src = from.Raw();
    xmlDoc* dst = to.Raw();
    if (!src || !dst)
        return;
    const xmlDtd* dtd = xmlGetIntSubset(src);
    if (!dtd || !dtd->name)
        return;
    QString system = dtd->SystemID ? QString::fromUtf8(reinterpret_cast<const char*>(dtd->SystemID)) : QString();
    // "/seq/" is a made-up root for the path arithmetic and is never looked up on disk. From
    // "m1/eu" to "m1", "../../util/dtd/a.dtd" resolves to "/seq/util/dtd/a.dtd" and becomes
    // "../util/dtd/a.dtd". One ".." more would resolve outside "/seq/", and the identifier stays
    // as written. Addresses with a scheme and absolute paths skip the step.
    if (!system.isEmpty() && !system.contains(QLatin1String("://")) && !QDir::isAbsolutePath(system)) {
        const QString base = QStringLiteral("/seq/");
        const QString target = QDir::cleanPath(base + fromFolder + QLatin1Char('/') + Slashed(system));
        if (target.startsWith(base))
            system = QDir(QDir::cleanPath(base + toFolder)).relativeFilePath(target);
    }
    // xmlCreateIntSubset refuses a document that already has an internal subset, so the old one is
    // unlinked and freed first. Unlinking also clears the document's pointer to it.
    if (xmlDtd* old = xmlGetIntSubset(dst)) {
        xmlUnlinkNode(reinterpret_cast<xmlNode*>(old));
        xmlFreeDtd(old);
    }
    const QByteArray systemBytes = system.toUtf8();
    xmlCreateIntSubset(dst, dtd->name, dtd->ExternalID,
                       system.isEmpty() ? nullptr : reinterpret_cast<const xmlChar*>(systemBytes.constData()));
}

// The folder of a file below its sequence folder ("m1/eu" for
// ".../0003/m1/eu/eu-regional.xml" in ".../0003/").
QString FolderBelow(const QString& sequenceRoot, const QString& file)
{
    const QString folder = QFileInfo(file).absolutePath();
    const QString rel = QDir(sequenceRoot).relativeFilePath(folder);
    // relativeFilePath gives "." for the sequence folder itself; an empty string lets CopyDocType
    // join it without a folder part.
    return rel == QLatin1String(".") ? QString() : rel;
}

// The merged tree the application keeps; online, where it keeps none, the
// compiled file of the online table of contents holds the same merge.
bool LoadMerged(TXmlDocument& doc, const QString& stream, const QString& compiledFile)
{
    // A stream that is present decides the result alone: if it does not parse, the compiled file
    // is not tried.
    if (!stream.isEmpty())
        return doc.LoadFromText(stream);
    return !compiledFile.trimmed().isEmpty() && QFileInfo(compiledFile).isFile() && doc.LoadFromFile(compiledFile);
}

// Copies a folder whole, replacing files that are there, without a flush per
// file. Empty, or the first failure's message.
QString CopyFolderDeferred(const QString& from, const QString& to)
{
    // mkpath also succeeds for a folder that exists, so copying into an earlier export's folder
    // works.
    if (!QDir().mkpath(to))
        return QStringLiteral("Cannot create folder ") + to;
    const QDir base(from);
    for (QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
         it.hasNext();) {
        const QString entry = it.next();
        // The path relative to the source folder is repeated below the target, so "dtd/a.dtd" in
        // the source lands at "dtd/a.dtd" in the target.
        const QString target = QDir(to).filePath(base.relativeFilePath(entry));
        if (it.fileInfo().isDir()) {
            if (!QDir().mkpath(target))
                return QStringLiteral("Cannot create folder ") + target;
        } else if (it.fileInfo().isFile()) {
            try {
                CopyFileTo(entry, target, TCopySync::Deferred);
            } catch (const EFileError& e) {
                // The first failure ends the copy, and what was copied before it stays in place.
                return e.Message();
            }
        }
    }
    return QString();
}

// A failed save goes both to the caller's problem list and to the log, so callers need only pass
// the false on.
bool SaveXml(const TXmlDocument& doc, const QString& file, QStringList& problems)
{
    if (doc.SaveToFile(file, true))
        return true;
    problems.append(QStringLiteral("Cannot write ") + file);
    LogError(QStringLiteral("ExportCurrentView() error message: cannot write ") + file);
    return false;
}

} // namespace

void RewriteBaselineBackbone(TXmlNode element, const TBaselineLeafStatus& statusOf)
{
    // Elements other than leaves are descended into, leaves are not. A leaf still nested in
    // another would therefore be missed, or removed along with its parent, which is why
    // LiftNestedLeaves has to run first.
    EachChildFromLast(element, [&](TXmlNode c) {
        if (c.NodeName() != kLeaf) {
            RewriteBaselineBackbone(c, statusOf);
            return;
        }
        if (IsGone(c, statusOf)) {
            element.RemoveChild(c);
            return;
        }
        if (c.HasAttribute(kHref)) {
            const QString h = c.Attribute(kHref);
            // Read here because MakeNew below removes "container_file".
            const QString s = SequenceFolderOf(c.Attribute(kContainerFile));
            QString m;
            // Modules are tried in the order m1 to m5, not by their position in the reference, and
            // the first hit wins. A reference that holds none of them keeps its text.
            for (const char* module : {"m1", "m2", "m3", "m4", "m5"})
                if (h.contains(QLatin1String(module) + QLatin1Char('/'))) {
                    m = QLatin1String(module);
                    break;
                }
            if (m == QLatin1String("m1") && h.contains(QLatin1String("-regional"))
                && h.endsWith(QLatin1String(".xml"))) {
                // "../0003/m1/eu/eu-regional.xml" becomes "m1/eu-regional.xml": the export has one
                // regional file, directly in "m1".
                c.SetAttribute(kHref, QStringLiteral("m1/") + h.section(QLatin1Char('/'), -1));
            } else if (!m.isEmpty()) {
                // "m3/32-body/a.pdf" held by sequence 0002 becomes "m3/0002/m3/32-body/a.pdf", the
                // place ExportCurrentView copies the document to. Starting at the module name also
                // drops a leading "../0002/".
                c.SetAttribute(kHref, m + QLatin1Char('/') + s + QLatin1Char('/') + h.mid(h.indexOf(m)));
            }
        }
        MakeNew(c);
    });
}

void RewriteBaselineRegional(TXmlNode element, const TBaselineLeafStatus& statusOf)
{
    EachChildFromLast(element, [&](TXmlNode c) {
        const QString name = c.NodeName();
        if (name == kLeaf) {
            if (IsGone(c, statusOf)) {
                // The return matters: the element is out of the tree, and neither MakeNew nor the
                // descent below may touch it.
                element.RemoveChild(c);
                return;
            }
            if (c.HasAttribute(kHref)) {
                // A leaf held by "0003/m1/eu/eu-regional.xml" with the reference "forms/a.pdf"
                // gets "0003/m1/eu/forms/a.pdf". Read from the exported file in "m1/", that leads
                // to "m1/0003/m1/eu/forms/a.pdf". A container path without a slash adds no folder.
                const QString rel = Slashed(GetRelativePathFromURL(c.Attribute(kContainerFile)));
                const qsizetype cut = rel.lastIndexOf(QLatin1Char('/'));
                const QString folder = cut >= 0 ? rel.left(cut + 1) : QString();
                c.SetAttribute(kHref, folder + c.Attribute(kHref));
            }
            MakeNew(c);
        } else if (name == QLatin1String("doc-content") && c.HasAttribute(kHref)) {
            c.SetAttribute(kHref, Slashed(GetRelativePathFromURL(c.Attribute(kHref))));
        } else if (name == QLatin1String("property") && c.HasAttribute(QStringLiteral("name"))) {
            const QString property = c.Attribute(QStringLiteral("name"));
            if (property == QLatin1String("modified")) {
                element.RemoveChild(c);
                return;
            }
            // Here the operation is the text of a property element rather than an attribute, so
            // MakeNew does not reach it.
            if (property == kOperation)
                c.SetText(kNew);
        }
        // The descent covers the leaves that were kept as well, unlike in the backbone rewrite, so
        // properties inside a leaf are handled too.
        RewriteBaselineRegional(c, statusOf);
    });
}

void SetBaselineSequenceNumbers(TXmlDocument& regional, const QString& region, const QString& dtdVersion)
{
    const auto setAll = [&regional](const QString& xpath) {
        for (TXmlNode n : regional.SelectNodes(xpath))
            n.SetText(QStringLiteral("0000"));
    };
    if (region == QLatin1String("us")) {
        // The DTD version selects the element layout and is compared as text: "2.01" sorts before
        // "3.3" and takes the first path, while "3.3" itself takes the second.
        setAll(dtdVersion < QLatin1String("3.3")
                   ? QStringLiteral("/fda-regional:fda-regional/admin/application-information/submission/sequence-number")
                   : QStringLiteral("/fda-regional:fda-regional/admin/application-set/application/"
                                    "submission-information/sequence-number"));
    } else if (region == QLatin1String("eu")) {
        setAll(QStringLiteral("/eu:eu-backbone/eu-envelope/envelope/sequence"));
    } else if (region == QLatin1String("ca")) {
        setAll(dtdVersion < QLatin1String("2.2")
                   ? QStringLiteral("/hcsc:ectd/introduction/ectd-submission-info/sequence-number")
                   : QStringLiteral("/hcsc_ectd/ectd-regulatory-transaction-information/sequence-number"));
    } else if (region == QLatin1String("jp")) {
        // Only the part after the first dash changes: "123-0005" becomes "123-0000". Text without
        // a dash is replaced whole.
        for (TXmlNode n : regional.SelectNodes(QStringLiteral("/universal/document-identifier/doc-id"))) {
            const QString text = n.Text();
            const qsizetype dash = text.indexOf(QLatin1Char('-'));
            n.SetText(dash >= 0 ? text.left(dash + 1) + QStringLiteral("0000") : QStringLiteral("0000"));
        }
    } else if (region == QLatin1String("au")) {
        setAll(QStringLiteral("/tga_ectd/au-envelope/sequence-number"));
    } else if (region == QLatin1String("ch")) {
        setAll(QStringLiteral("/ch:ch-backbone/ch-envelope/envelope/ectd-sequence"));
    } else if (region == QLatin1String("tw")) {
        setAll(QStringLiteral("/tw:tw-backbone/tw-envelope/envelope/sequence"));
    } else if (region == QLatin1String("gc")) {
        setAll(QStringLiteral("/gc:gc-backbone/gc-envelope/envelope/sequence"));
    } else if (region == QLatin1String("za")) {
        setAll(QStringLiteral("/mcc:za-backbone/za-envelope/ectd-sequence"));
    } else if (region == QLatin1String("th")) {
        setAll(QStringLiteral("/th_ectd/envelope/sequence"));
    }
}

// The fixed positions rely on a four-character sequence folder followed by a slash. A path of five
// characters or fewer gives an empty string.
QString BaselineModuleFolder(const QString& relativePath) { return Slashed(relativePath).mid(5, 2); }

QString BaselineExportRoot(const QString& destination, const QString& folderName)
{
    QString name;
    // With both separators replaced, the name stays a single folder level: "a/b" gives "a_b".
    for (QChar ch : folderName)
        name += (ch == QLatin1Char('/') || ch == QLatin1Char('\\') || ch.unicode() < 0x20 || ch.unicode() == 0x7f)
                    ? QLatin1Char('_')
                    : ch;
    // Names of dots need their own test because "." would mean the destination itself and ".." its
    // parent. The flag starts as true, so an empty name ends up as "_" as well.
    bool dotsOnly = true;
    for (QChar ch : name)
        dotsOnly = dotsOnly && ch == QLatin1Char('.');
    if (dotsOnly)
        name = QStringLiteral("_");
    return QDir(destination).absoluteFilePath(name);
}

bool WriteBaselineXmlFiles(const QString& root, TDmParse& parser, TSubmissionInfo* templ,
                           const TBaselineLeafStatus& statusOf, QStringList& problems)
{
    TApplicationInfo* app = parser.ApplicationInfo.get();
    if (!app || !templ || !templ->BackboneInfo)
        return false;
    // For jp both files are built from the template sequence's own XML; the other regions use the
    // merged trees.
    const bool jp = app->Region == QLatin1String("jp");
    const QString sequenceRoot = QFileInfo(templ->BackboneInfo->BackboneUrl).absolutePath();

    // The backbone.
    TXmlDocument own;
    // Loaded only to supply the DOCTYPE for the merged tree. Its result is not tested, as
    // CopyDocType leaves the target alone when it finds nothing to copy.
    own.LoadFromFile(templ->BackboneInfo->BackboneUrl);
    TXmlDocument backbone;
    const bool loaded = jp ? backbone.LoadFromFile(templ->BackboneInfo->BackboneUrl)
                           : LoadMerged(backbone, app->GetUnzippedBackboneStream(), parser.CompiledToCIndexFileName);
    if (!loaded || backbone.DocumentElement().IsNull()) {
        problems.append(QStringLiteral("The application has no table of contents to write."));
        return false;
    }
    if (!jp)
        CopyDocType(own, backbone, QString(), QString());
    // Must precede the rewrite: removing a replaced leaf would otherwise take along the later
    // version nested inside it.
    LiftNestedLeaves(backbone.DocumentElement().Raw());
    RewriteBaselineBackbone(backbone.DocumentElement(), statusOf);
    // A failure here is only noted; the save that follows decides whether the export goes on.
    if (!QDir().mkpath(root))
        problems.append(QStringLiteral("Cannot create folder ") + root);
    const QString backboneFile = QDir(root).filePath(QFileInfo(templ->BackboneInfo->BackboneUrl).fileName());
    if (!SaveXml(backbone, backboneFile, problems))
        return false;

    // The regional file.
    const QString m1 = QDir(root).filePath(QStringLiteral("m1"));
    if (!QDir().mkpath(m1))
        problems.append(QStringLiteral("Cannot create folder ") + m1);
    TXmlDocument templateRegional;
    templateRegional.LoadFromFile(templ->RegionXmlFileName);
    RemoveXMLComments(templateRegional.DocumentElement());
    TXmlDocument regional;
    const bool regionalLoaded =
        jp ? regional.LoadFromFile(templ->RegionXmlFileName)
           : LoadMerged(regional, app->GetUnzippedRegionalStream(), parser.CompiledToCRegionalFileName);
    if (!regionalLoaded || regional.DocumentElement().IsNull()) {
        problems.append(QStringLiteral("The application has no regional file to write."));
        return false;
    }
    // Done for jp too, unlike the backbone's, because the file moves: a regional file from
    // "m1/eu", for example, is written directly to "m1", one level higher, and its relative DTD
    // path must follow.
    CopyDocType(templateRegional, regional, FolderBelow(sequenceRoot, templ->RegionXmlFileName),
                QStringLiteral("m1"));
    TXmlNode regionalRoot = regional.DocumentElement();
    LiftNestedLeaves(regionalRoot.Raw());
    RewriteBaselineRegional(regionalRoot, statusOf);
    // The jp file is already the template's own and keeps its envelope. Elsewhere the first
    // element below the template's root is brought into the merged tree.
    if (!jp) {
        TXmlNode envelope = templateRegional.DocumentElement().FirstChildElement();
        if (envelope) {
            // Its own leaves (forms) are led from "m1/" to their copies as well.
            for (TXmlNode leaf : envelope.SelectNodes(QStringLiteral(".//leaf")))
                leaf.SetAttribute(kContainerFile, templ->RegionXmlFileName);
            // The envelope is rewritten while still in its own document, because the merged tree
            // has already been through the pass when the envelope is imported.
            RewriteBaselineRegional(envelope, statusOf);
            // If the merged tree starts with an element of another name, nothing is replaced and
            // the envelope goes in front of all children. ImportNode is needed in both cases,
            // since the node belongs to another document.
            const TXmlNode first = regionalRoot.FirstChildElement();
            // The merged file keeps the envelope part of its first sequence: the
            // template's takes its place.
            if (first && first.NodeName() == envelope.NodeName())
                regionalRoot.ReplaceChild(regional.ImportNode(envelope), first);
            else
                regionalRoot.InsertBefore(regional.ImportNode(envelope), regionalRoot.FirstChild());
        }
    }
    // Has to come after the envelope is put in, which would otherwise bring back the template's
    // own sequence number.
    SetBaselineSequenceNumbers(regional, app->Region, app->RegionDtdVersion);
    const QString regionalName = QFileInfo(templ->RegionXmlFileName).fileName();
    const QString regionalFile = QDir(m1).filePath(regionalName);
    if (!SaveXml(regional, regionalFile, problems))
        return false;

    // The backbone's leaf of the regional file carries the checksum of the file written.
    QFile written(regionalFile);
    // Both XML files exist by now, so a file that cannot be read back still counts as success and
    // the backbone keeps its old checksum.
    if (!written.open(QIODevice::ReadOnly))
        return true;
    QCryptographicHash md5(QCryptographicHash::Md5);
    md5.addData(&written);
    const QString sum = QString::fromLatin1(md5.result().toHex());
    bool changed = false;
    // The leaf is found by the "m1/" reference that RewriteBaselineBackbone gave it. Leaves
    // without a checksum, with a type other than md5, or with the right sum already are left
    // alone.
    for (TXmlNode leaf : backbone.SelectNodes(QStringLiteral("//leaf")))
        if (leaf.Attribute(kHref) == QStringLiteral("m1/") + regionalName && leaf.HasAttribute(QStringLiteral("checksum"))
            && leaf.Attribute(QStringLiteral("checksum-type")).compare(QLatin1String("md5"), Qt::CaseInsensitive) == 0
            && leaf.Attribute(QStringLiteral("checksum")) != sum) {
            leaf.SetAttribute(QStringLiteral("checksum"), sum);
            changed = true;
        }
    // The backbone is saved a second time only when a checksum changed, and then that save decides
    // the result.
    return !changed || SaveXml(backbone, backboneFile, problems);
}

TBaselineExportResult ExportCurrentView(const QString& destination, TDmParse& parser, bool online,
                                        const std::function<bool(const QString&, const QString&)>& download)
{
    TBaselineExportResult result;
    TApplicationInfo* app = parser.ApplicationInfo.get();
    if (!app || app->GetSubmissionCount() == 0) {
        result.Problems.append(QStringLiteral("No application is open."));
        return result;
    }
    const QString root = BaselineExportRoot(destination, app->PhysicalFolderName);
    result.Root = root;
    TSubmissionInfo* templ = app->GetSubmissionByIndex(0);

    // The leaves of the model by their file and ID, for the status of the elements.
    QHash<QPair<QString, QString>, TLeafInfo*> leaves;
    // If two leaves share owner file and ID, the one inserted last, from further down the sequence
    // list, is the one found.
    for (int i = 0; i < app->GetSubmissionCount(); ++i)
        for (const PItemNodeInfo rec : app->GetSubmissionByIndex(i)->ItemNodeInfoList)
            if (rec && rec->NodeType == ntLeaf && rec->LeafInfo)
                leaves.insert(qMakePair(rec->LeafInfo->OwnerFileName, rec->LeafInfo->ID), rec->LeafInfo);
    // The lambda holds references to the parser and the local index, so it must not outlive this
    // call.
    const TBaselineLeafStatus statusOf = [&parser, &leaves](const TXmlNode& element) -> quint8 {
        const std::unique_ptr<TLeafInfo> read = parser.GetLeafInfoByLeafNode(element);
        if (!read)
            return lcsCurrent;
        // An element the index does not know is judged by the record just read from it, which
        // lives until the lambda returns. A found leaf belongs to the model, and its Status is
        // updated there as a side effect.
        TLeafInfo* leaf = leaves.value(qMakePair(read->OwnerFileName, read->ID), read.get());
        leaf->Status = GetLeafLifecycleStatus(leaf);
        return leaf->Status;
    };

    try {
        // 1. the template's "util" folder, then the documents of every sequence.
        if (!QDir().mkpath(root)) {
            result.Problems.append(QStringLiteral("Cannot create folder ") + root);
            LogError(QStringLiteral("ExportCurrentView() error message: cannot create folder ") + root);
            return result;
        }
        QElapsedTimer clock;
        clock.start();
        if (templ->BackboneInfo) {
            const QString util = QFileInfo(templ->BackboneInfo->BackboneUrl).absoluteDir().filePath(QStringLiteral("util"));
            if (QFileInfo(util).isDir()) {
                const QString problem = CopyFolderDeferred(util, QDir(root).filePath(QStringLiteral("util")));
                // A failed "util" copy is reported but does not stop the export.
                if (!problem.isEmpty())
                    result.Problems.append(QStringLiteral("Cannot copy ") + util + QStringLiteral(": ") + problem);
            }
        }
        const bool jp = app->Region == QLatin1String("jp");
        for (int i = 0; i < app->GetSubmissionCount(); ++i) {
            for (const PItemNodeInfo rec : app->GetSubmissionByIndex(i)->ItemNodeInfoList) {
                if (!rec || rec->NodeType != ntLeaf || !rec->LeafInfo)
                    continue;
                TLeafInfo* leaf = rec->LeafInfo;
                leaf->Status = GetLeafLifecycleStatus(leaf);
                // The same three cases as in IsGone, so a document is left out exactly when its
                // status or operation would also remove its element.
                if (leaf->Status == lcsDeleted || leaf->Status == lcsReplaced || leaf->operation == kDelete)
                    continue;
                // For jp, a current "new" leaf of a sequence below MaxSeqNum is passed over, in
                // keeping with XML files taken from the template alone. Leaves with another
                // operation are still copied.
                if (jp && leaf->operation == kNew && leaf->Status == lcsCurrent && leaf->SubmInfo
                    && leaf->SubmInfo->SequenceNumber < app->MaxSeqNum)
                    continue;
                if (leaf->url.trimmed().isEmpty())
                    continue;
                const QString module = BaselineModuleFolder(leaf->relativePath);
                // "0002/m3/32-body/a.pdf" gives "m3/0002/m3/32-body/a.pdf", the form the rewritten
                // references resolve to.
                const QString relative = module + QLatin1Char('/') + leaf->relativePath;
                QString target;
                // Several leaves may share one file; it is placed and counted once. When no target
                // can be formed, PlaceExportedDocument still runs and gets the problem list.
                if (ExportDocumentTarget(root, relative, target) && QFileInfo::exists(target))
                    continue;
                // Keeps the window repainting during a long export. User input is held back so
                // that no click or key press acts on the application while its lists are being
                // walked.
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                const TPlaceDocumentResult placed = PlaceExportedDocument(
                    root, relative, leaf->url, online, online ? GetLeafDocumentURL(leaf) : QString(), download,
                    &result.Problems, TCopySync::Deferred);
                if (placed == TPlaceDocumentResult::Placed)
                    ++result.Documents;
            }
        }
        // The copies were not flushed one by one: the target's file system is, once.
        if (!SyncFileSystemOf(root)) {
            result.Problems.append(QStringLiteral("Cannot write the documents back to the disk below ") + root);
            LogError(QStringLiteral("ExportCurrentView() error message: cannot write back the documents below ") + root);
        }
        result.DocumentsMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        // 2. the two XML files.
        clock.restart();
        result.Written = WriteBaselineXmlFiles(root, parser, templ, statusOf, result.Problems);
        result.XmlMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    } catch (const std::exception& e) {
        // An exception from either step ends the export as a listed problem. Files placed so far
        // stay on disk, and the document count keeps its value.
        result.Problems.append(QString::fromUtf8(e.what()));
        LogError(QStringLiteral("ExportCurrentView() error message: ") + QString::fromUtf8(e.what()));
        result.Written = false;
    }
    return result;
}
