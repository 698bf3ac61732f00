/*
 * Builds one application list entry from what is on disk at a path. ReadApplicationFolder first
 * tries the path as an EAEU dossier with a streaming header reader; failing that, it sets the
 * format and, for eCTD, visits the sequences' backbones to find their regional files. US files are
 * read during that visit and may build up the entry over several sequences, while another region's
 * file ends the visit and is then read through a table of XPath rules. The steps share the entry
 * being filled, so their order decides which value wins. The folder name serves as ID when no step
 * found one.
 */
#include "core/appentry/providerapp.h"

#include "core/base/log.h"
#include "core/common/commontext.h"
#include "core/common/textrules.h"
#include "core/folders/folders.h"
#include "core/settings/settings.h"
#include "core/xml/xmldom.h"
#include "core/xml/xmlparsepolicy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <libxml/xmlreader.h>

#include <exception>

int CompareAppsByOpenedTime(const TProviderApp* a, const TProviderApp* b)
{
    // A null entry counts as one with empty text, so it sorts first. Plain text order is also time
    // order for the "yyyy-mm-dd hh:nn:ss" form, and a cleared time of "0" comes before "2024-01-05
    // 10:00:00".
    return QString::compare(a ? a->OpenedDatetime : QString(), b ? b->OpenedDatetime : QString(), Qt::CaseInsensitive);
}

namespace {

// Compared with the whole node name, so the prefix is part of the match.
const QString kUsRoot = QStringLiteral("fda-regional:fda-regional");

// ---------------------------------------------------------------- paths

// Joins a reference to its base folder and removes "." and ".." lexically
// ("a/b/../c" is "a/c"); ".." never climbs above the root of an absolute path.
QString absolutePath(const QString& baseFolder, const QString& relative)
{
    QString base = baseFolder;
    // Backslashes become slashes first, so that the split below sees each folder as a part of its
    // own.
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!base.isEmpty() && !base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    QString rel = relative;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The reference is appended even when it starts with "/"; the doubled slash vanishes in the
    // split. "/d/0000" with "m1/us/../eu/x.xml" gives "/d/0000/m1/eu/x.xml".
    QString body = base + rel;

    QString prefix;
    // The leading slashes are set aside because the split drops empty parts; without this a
    // network path "//server/share" would come back as "server/share".
    if (body.startsWith(QLatin1String("//"))) {
        prefix = QStringLiteral("//");
        body = body.mid(2);
    } else if (body.startsWith(QLatin1Char('/'))) {
        prefix = QStringLiteral("/");
        body = body.mid(1);
    }
    const bool absolute = !prefix.isEmpty();
    QStringList out;
    for (const QString& part : body.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // A relative path keeps the ".." that it cannot resolve: "a/../../b" gives "../b". A
            // ".." already kept must not be removed by the next one, hence the test of the last
            // part.
            if (!out.isEmpty() && out.last() != QLatin1String(".."))
                out.removeLast();
            else if (!absolute)
                out.append(part);
            continue;
        }
        out.append(part);
    }
    return prefix + out.join(QLatin1Char('/'));
}

// The path as it is on disk: where the exact name is missing, a name that
// differs only in letter case is taken, folder by folder.
QString resolveExistingPath(const QString& path)
{
    // An exact match wins before any folder is listed, which keeps the usual case cheap.
    if (path.isEmpty() || QFileInfo::exists(path))
        return path;
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    // Ends the recursion: a name right below the root, or one without a slash, has no parent
    // folder to search.
    if (slash <= 0)
        return path;
    QString folder = path.left(slash);
    // Only a missing parent is resolved in turn, so with "/d/m1/us" on disk "/d/M1/US/x.xml"
    // climbs to "/d" and corrects "M1", then "US", then the file name.
    if (!QFileInfo(folder).isDir()) {
        folder = resolveExistingPath(folder);
        if (!QFileInfo(folder).isDir())
            return path;
    }
    const QString name = path.mid(slash + 1);
    // Name order makes the choice repeatable when several entries differ only in letter case.
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return folder + QLatin1Char('/') + entry;
    // Nothing matched: the path comes back unchanged, so the caller still has to test that the
    // file exists.
    return path;
}

// ---------------------------------------------------------------- EAEU

struct TDossierHeader
{
    QString ApplicationId;
    QString UnifiedCountryCode;
};

QString readerName(xmlTextReaderPtr reader)
{
    // The qualified name, prefix included. The string belongs to the reader and must not be freed,
    // unlike the one in readerText.
    const xmlChar* name = xmlTextReaderConstName(reader);
    return name ? QString::fromUtf8(reinterpret_cast<const char*>(name)) : QString();
}

QString readerText(xmlTextReaderPtr reader)
{
    // Returns a copy that the caller must free. The reader does not move on, so the main loop
    // meets the text nodes next and skips them as non-elements.
    xmlChar* text = xmlTextReaderReadString(reader);
    const QString result = text ? QString::fromUtf8(reinterpret_cast<const char*>(text)).trimmed() : QString();
    xmlFree(text);
    return result;
}

// True when the file is an EAEU dossier: a ".xml" file whose root is
// "doc:DrugRegistrationDocDossierContentDetails" with the child "csdo:EDocCode"
// "R.022". Only the header is read: reading stops at the first document entry.
bool readDossierHeader(const QString& path, TDossierHeader& header)
{
    // The caller's name filter also lets through names such as "a.xml.bak"; they are turned away
    // here before the file is opened.
    if (!path.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive))
        return false;
    {
        TXmlDocument initialises; // sets libxml2 up once for every thread
    }
    const QByteArray local = QFile::encodeName(path);
    // The two options keep libxml2 from printing messages, since a search may try many files that
    // are no dossiers.
    xmlTextReaderPtr reader = XmlPolicyReaderForFile(local.constData(), XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!reader)
        return false;
    bool rootSeen = false;
    bool complete = false;
    QString code;
    TDossierHeader read;
    int ret = 0;
    // The result is 1 for a node, 0 at the end of the document and negative for a parse error; the
    // value left after the loop is tested below.
    while ((ret = xmlTextReaderRead(reader)) == 1) {
        if (xmlTextReaderNodeType(reader) != XML_READER_TYPE_ELEMENT)
            continue;
        if (XmlReaderTooDeep(reader, ret))
            break; // broken: no dossier
        const int depth = xmlTextReaderDepth(reader);
        const QString name = readerName(reader);
        // A different root settles the matter at once, so a large foreign file is not read
        // further. It counts as complete but is refused by the rootSeen test.
        if (depth == 0) {
            rootSeen = name == QLatin1String("doc:DrugRegistrationDocDossierContentDetails");
            if (!rootSeen) {
                complete = true;
                break;
            }
            continue;
        }
        // Only direct children of the root belong to the header; the same names deeper down are
        // ignored.
        if (depth != 1)
            continue;
        // Whatever follows the first document entry is never seen, so the code and the ID count
        // only when they stand before it.
        if (name == QLatin1String("hccdo:RegistrationDossierDocDetails")) {
            complete = true;
            break;
        }
        if (name == QLatin1String("csdo:EDocCode"))
            code = readerText(reader);
        else if (name == QLatin1String("hcsdo:ApplicationId"))
            read.ApplicationId = readerText(reader);
        else if (name == QLatin1String("csdo:UnifiedCountryCode"))
            read.UnifiedCountryCode = readerText(reader);
    }
    // A dossier without any document entry is accepted if it parsed to its end.
    if (ret == 0)
        complete = true;
    xmlFreeTextReader(reader);
    // A file that breaks off before the first document entry is not a dossier.
    if (!complete || !rootSeen || code != QLatin1String("R.022"))
        return false;
    // Written on success only, so a search through many files never hands back values from a file
    // it refused.
    header = read;
    return true;
}

// The first EAEU dossier below the folder, entries in name order and each
// subfolder searched where it stands. Folders met twice (links) are skipped.
bool findFirstDossier(const QString& folder, TDossierHeader& header, QSet<QString>& visited)
{
    // The canonical path resolves links, so a link back to a parent folder cannot make the
    // recursion endless. It is empty for a path that does not exist.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty() || visited.contains(canonical))
        return false;
    visited.insert(canonical);
    // Files and folders are mixed in one order: with "a.xml", "b/" and "c.xml", everything below
    // "b" is tried before "c.xml".
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir()) {
            if (findFirstDossier(entry.filePath(), header, visited))
                return true;
        } else if (entry.fileName().toUpper().contains(QStringLiteral(".XML"))
                   && readDossierHeader(entry.filePath(), header)) {
            return true;
        }
    }
    return false;
}

// An EAEU application is one dossier file, or a folder that is not an eCTD
// sequence or application and holds a dossier file somewhere below it.
bool readEAEUApplication(const QString& path, TDossierHeader& header)
{
    const QFileInfo info(path);
    if (info.isFile())
        return readDossierHeader(path, header);
    // These tests come before the search because the search may walk the whole tree, and because
    // an XML file deep inside an eCTD must not turn it into an EAEU entry.
    if (!info.isDir() || HasIndexXml(path) || IsSubmissionFolder(path))
        return false;
    QSet<QString> visited;
    return findFirstDossier(path, header, visited);
}

// ---------------------------------------------------------------- US

QString textOf(const TXmlNode& context, const QString& xpath)
{
    // A missing node and an empty one both give empty text; callers that must tell them apart
    // select the node themselves.
    const TXmlNode node = context.SelectSingleNode(xpath);
    return node ? node.Text() : QString();
}

// "true" in any letter case, or a whole number other than 0.
bool isTrueText(const QString& text)
{
    if (SameText(text, QStringLiteral("true")))
        return true;
    int value = 0;
    return TryStrToInt(text, value) && value != 0;
}

bool holdsDocuments(const TXmlNode& application)
{
    // An application without the attribute counts as holding no documents.
    const TXmlNode attr = application.SelectSingleNode(QStringLiteral("./@application-containing-files"));
    return attr && isTrueText(attr.Text());
}

// The first of the two places that exists wins, even when its text is empty. With neither, an
// earlier description stays.
void takeUsDescription(const TXmlDocument& regional, TProviderApp& app)
{
    TXmlNode node = regional.SelectSingleNode(
        QStringLiteral("/fda-regional:fda-regional/admin/application-information/submission-description"));
    if (!node)
        node = regional.SelectSingleNode(
            QStringLiteral("/fda-regional:fda-regional/admin/applicant-info/submission-description"));
    if (node)
        app.Description = node.Text();
}

// Tells visitSequences whether later sequences can still add to the entry.
enum class TVisit { Next, Stop };

// One US regional file of the sequence whose backbone is IndexPath.
TVisit readUsRegional(const TXmlDocument& regional, const QString& indexPath, TProviderApp& app)
{
    const TXmlNode root = regional.DocumentElement();
    // Set before the version is looked at, so a file without "dtd-version" still marks the entry
    // as US.
    app.Region = QStringLiteral("US");
    const TXmlNode version = root.SelectSingleNode(QStringLiteral("./@dtd-version"));
    if (!version)
        return TVisit::Next;

    // Other versions name a single application, so one file is enough and the visit stops. An ID
    // already taken from an earlier 3.3 sequence is kept together with its description.
    if (version.Text() != QLatin1String("3.3")) {
        if (!app.ID.isEmpty())
            return TVisit::Stop;
        const TXmlNode number = regional.SelectSingleNode(
            QStringLiteral("/fda-regional:fda-regional/admin/product-description/application-number"));
        if (number)
            app.ID = number.Text();
        takeUsDescription(regional, app);
        return TVisit::Stop;
    }

    // Version 3.3 files never stop the visit, since each later sequence may name further
    // applications.
    const QString numberPath = QStringLiteral("./application-information/application-number");
    const QList<TXmlNode> applications = root.SelectNodes(QStringLiteral("./admin/application-set/application"));
    if (applications.size() == 1) {
        // The first sequence with a number that is not empty settles ID and description; until
        // then each one tries again.
        if (app.ID.isEmpty()) {
            app.ID = textOf(applications.first(), numberPath);
            takeUsDescription(regional, app);
        }
    } else if (applications.size() > 1) {
        // Of several applications, the first that holds documents is taken as the folder's own.
        if (app.ID.isEmpty()) {
            for (const TXmlNode& application : applications) {
                if (holdsDocuments(application)) {
                    app.ID = textOf(application, numberPath);
                    takeUsDescription(regional, app);
                    break;
                }
            }
        }
        // "/index.xml" has 10 characters: "/d/0000/index.xml" (17) becomes "/d/0000" (7). This
        // relies on the backbone path ending in exactly that name.
        const QString sequencePath = indexPath.left(indexPath.size() - 10); // without "/index.xml"
        for (const TXmlNode& application : applications) {
            // Applications with documents are not listed as others; the rest are recorded with
            // this sequence's folder, once for each sequence that names them.
            if (holdsDocuments(application))
                continue;
            auto* other = app.MyOtherSequencesList.Emplace();
            other->ApplicationNum = textOf(application, numberPath);
            other->SequenceNum = textOf(application, QStringLiteral("./submission-information/sequence-number"));
            other->SequencePath = sequencePath;
        }
    }
    return TVisit::Next;
}

// ---------------------------------------------------------------- regions

enum class TIdRule { Plain, DropLastFive, None };

// How one region's file is read, chosen by its root element. Supporting another region with the
// same layout of values takes a new row in regionalRules and no new code.
struct TRegionalRule
{
    // Several roots may share a rule, as for CA; its paths name their own root, so only those of
    // the file at hand can match.
    QStringList Roots;
    QString Region;
    QStringList IdPaths; // the first that exists gives the ID
    TIdRule IdRule = TIdRule::Plain;
    // Empty when the region's file gives no description, as for JP.
    QString DescriptionPath;
    // The text found is a code to be turned into its display through the settings.
    bool DescriptionIsAUCode = false;
};

const QList<TRegionalRule>& regionalRules()
{
    // Built on the first call. C++ makes that initialisation thread-safe, which matters because
    // any thread may read folders.
    static const QList<TRegionalRule> rules = {
        {{QStringLiteral("eu:eu-backbone")},
         QStringLiteral("EU"),
         {QStringLiteral("/eu:eu-backbone/eu-envelope/envelope[1]/application/number"),
          QStringLiteral("/eu:eu-backbone/eu-envelope/envelope[1]/submission/tracking/number")},
         TIdRule::Plain,
         QStringLiteral("/eu:eu-backbone/eu-envelope/envelope[1]/submission-description")},
        {{QStringLiteral("hcsc:ectd"), QStringLiteral("hcsc_ectd")},
         QStringLiteral("CA"),
         {QStringLiteral("/hcsc:ectd/introduction/ectd-submission-info/submission-identifier"),
          QStringLiteral("/hcsc_ectd/ectd-regulatory-transaction-information/dossier-identifier")},
         TIdRule::Plain,
         QStringLiteral("/hcsc_ectd/ectd-regulatory-transaction-information/sequence-description")},
        {{QStringLiteral("universal")},
         QStringLiteral("JP"),
         {QStringLiteral("/universal/document-identifier/doc-id")},
         TIdRule::DropLastFive,
         QString()},
        {{QStringLiteral("ch:ch-backbone")},
         QStringLiteral("CH"),
         {QStringLiteral("/ch:ch-backbone/ch-envelope/envelope/application-number[1]")},
         TIdRule::Plain,
         QStringLiteral("/ch:ch-backbone/ch-envelope/envelope/submission-description")},
        {{QStringLiteral("th_ectd")}, QStringLiteral("TH"), {}, TIdRule::None, QStringLiteral("/th_ectd/envelope/seq-description")},
        {{QStringLiteral("tga_ectd")},
         QStringLiteral("AU"),
         {QStringLiteral("/tga_ectd/au-envelope/esub-id")},
         TIdRule::Plain,
         QStringLiteral("/tga_ectd/au-envelope/sequence-description/@code"),
         true},
        {{QStringLiteral("mcc:za-backbone")},
         QStringLiteral("ZA"),
         {QStringLiteral("/mcc:za-backbone/za-envelope/application-number[1]")},
         TIdRule::Plain,
         QStringLiteral("/mcc:za-backbone/za-envelope/submission/efficacy[1]/@description")},
        {{QStringLiteral("gc:gc-backbone")},
         QStringLiteral("GC"),
         {QStringLiteral("/gc:gc-backbone/gc-envelope/envelope[1]/application/number[1]")},
         TIdRule::Plain,
         QStringLiteral("/gc:gc-backbone/gc-envelope/envelope[1]/submission-description")},
        {{QStringLiteral("tw:tw-backbone")},
         QStringLiteral("TW"),
         {QStringLiteral("/tw:tw-backbone/tw-envelope/envelope/invented-name[1]/pre-assigned-application-number")},
         TIdRule::Plain,
         QStringLiteral("/tw:tw-backbone/tw-envelope/envelope/submission-description")},
        {{QStringLiteral("cn_ectd")},
         QStringLiteral("CN"),
         {QStringLiteral("/cn_ectd/cn-envelope/application-id")},
         TIdRule::Plain,
         QStringLiteral("/cn_ectd/cn-envelope/sequence-description")},
        {{QStringLiteral("jo:jo-backbone")},
         QStringLiteral("JO"),
         {QStringLiteral("/jo:jo-backbone/jo-envelope/envelope/number")},
         TIdRule::Plain,
         QStringLiteral("/jo:jo-backbone/jo-envelope/envelope/submission-description")},
        {{QStringLiteral("kr:kr-backbone")},
         QStringLiteral("KR"),
         {QStringLiteral("/kr:kr-backbone/admin/application-information/submission/sequence-number")},
         TIdRule::Plain,
         QStringLiteral("/kr:kr-backbone/admin/product-description/prod-name")},
    };
    return rules;
}

// Region, ID and description from the regional file by its root element.
// A US file and unknown roots change nothing.
void applyRegionalFile(const QString& path, const TSettings* settings, TProviderApp& app)
{
    TXmlDocument regional;
    if (!regional.LoadFromFile(path))
        return;
    const QString rootName = regional.DocumentElement().NodeName();
    for (const TRegionalRule& rule : regionalRules()) {
        if (!rule.Roots.contains(rootName))
            continue;
        app.Region = rule.Region;
        // With the rule None the ID stays empty here and the folder name takes its place at the
        // end, as for TH.
        if (rule.IdRule != TIdRule::None) {
            for (const QString& idPath : rule.IdPaths) {
                const TXmlNode node = regional.SelectSingleNode(idPath);
                if (!node)
                    continue;
                QString id = node.Text();
                // An 11-character text keeps its first 6. The lower bound matters: left() with a
                // negative count returns the whole string, so a 3-character text would otherwise
                // be kept instead of becoming empty.
                if (rule.IdRule == TIdRule::DropLastFive)
                    id = id.left(std::max<qsizetype>(0, id.size() - 5));
                app.ID = id;
                // The first path that exists ends the search even if its text is empty; later
                // paths are not tried then.
                break;
            }
        }
        if (!rule.DescriptionPath.isEmpty()) {
            const TXmlNode node = regional.SelectSingleNode(rule.DescriptionPath);
            if (node) {
                const QString text = node.Text();
                // Without settings, or without their AU30Feature, the code is shown as it stands.
                if (rule.DescriptionIsAUCode && settings && settings->AU30Feature)
                    app.Description = settings->AU30Feature->GetSeqDescDisplay(text);
                else
                    app.Description = text;
            }
        }
        return;
    }
}

// Visits the sequences in order; returns the regional file named last.
QString visitSequences(const QString& folder, TProviderApp& app)
{
    // Declared outside the loop so that a sequence that cannot be used leaves the path of an
    // earlier one in place.
    QString regionalPath;
    for (const QString& indexPath : ListSequenceFolders(folder)) {
        try {
            TXmlDocument backbone;
            if (!backbone.LoadFromFile(indexPath))
                continue;
            // In a backbone: the module-1 element and its first leaf.
            const TXmlNode first = backbone.DocumentElement().FirstChild();
            const TXmlNode leaf = first ? first.FirstChild() : TXmlNode();
            if (!leaf || !leaf.HasAttribute(QStringLiteral("xlink:href")))
                continue;
            const QString base = indexPath.left(indexPath.lastIndexOf(QLatin1Char('/')));
            // The reference is relative to the sequence folder, and its letter case may differ
            // from the names on disk, which matters on case-sensitive file systems.
            regionalPath = resolveExistingPath(absolutePath(base, leaf.Attribute(QStringLiteral("xlink:href"))));
            if (!QFileInfo(regionalPath).isFile())
                continue;
            TXmlDocument regional;
            if (!regional.LoadFromFile(regionalPath))
                continue;
            // The first regional file that loads and is not a US one ends the visit; its path is
            // returned and applyRegionalFile reads the values from it.
            if (regional.DocumentElement().NodeName() != kUsRoot)
                break;
            if (readUsRegional(regional, indexPath, app) == TVisit::Stop)
                break;
        } catch (const std::exception& e) {
            // Caught inside the loop, so an exception costs only this sequence; what it had
            // already put into the entry stays.
            LogDebug(QStringLiteral("ReadApplicationFolder: %1: %2").arg(indexPath, QString::fromUtf8(e.what())));
        }
    }
    return regionalPath;
}

} // namespace

std::unique_ptr<TProviderApp> ReadApplicationFolder(const QString& Path, const TSettings* Settings)
{
    auto app = std::make_unique<TProviderApp>();

    TDossierHeader header;
    // Tested first, because a dossier may be a single file and needs none of the folder steps. Its
    // entry returns early, so LastModifyDateTime stays invalid.
    if (readEAEUApplication(Path, header)) {
        app->Format = QStringLiteral("EAEU");
        app->ID = header.ApplicationId + QLatin1Char(' ') + header.UnifiedCountryCode;
        app->Region = QStringLiteral("EAEU");
        app->PathOrURL = Path;
        return app;
    }

    app->Format = FindTocPdf(Path) ? QStringLiteral("NeeS") : QStringLiteral("eCTD");
    app->PathOrURL = Path;
    app->LastModifyDateTime = QFileInfo(Path).lastModified();

    // A NeeS folder skips the sequences, so its Region and Description stay empty and its ID is
    // the folder name.
    if (app->Format == QLatin1String("eCTD")) {
        const QString regionalPath = visitSequences(Path, *app);
        // Empty when no backbone led to a regional file. For a US application the path is set, but
        // no rule has the US root, so the call below leaves the entry as the visit filled it.
        if (!regionalPath.isEmpty()) {
            try {
                applyRegionalFile(regionalPath, Settings, *app);
            } catch (const std::exception& e) {
                LogDebug(QStringLiteral("ReadApplicationFolder: %1: %2")
                             .arg(regionalPath, QString::fromUtf8(e.what())));
            }
        }
    }

    // Comes last so that every source had its chance; it also covers a number element that exists
    // but is empty.
    if (app->ID.isEmpty())
        app->ID = GetLastPathPart(Path);
    return app;
}
