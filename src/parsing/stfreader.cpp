// Study tagging files, study elements of backbone sections and study valid values.

#include "parsing/stfreader.h"

#include "core/base/log.h"
#include "core/common/commontext.h"
#include "core/folders/folders.h"
#include "core/lang/mainwindowservices.h"
#include "core/model/applicationinfo.h"
#include "core/model/stfmodel.h"
#include "core/online/documenturl.h"
#include "core/base/parallel.h"
#include "core/xml/xmlstream.h"
#include "parsing/dmparse.h"
#include "parsing/validvalues.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <stdexcept>

namespace {

// Stands in for blank parts of a header category, and for the info type of a file tag that has no
// such attribute.
const QString kStudyDocuments = QStringLiteral("Study Documents");

// The element names that differ between the two formats.
struct TSTFFormat
{
    QString header;   // "study-identifier" / "document-identifier"
    QString id;       // "study-id" / "doc-id"
    QString document; // "study-document" / "document"
    // Whether header categories pass through MapSTFInfoType. File tags are mapped in both formats,
    // by ParseSTFFileTagNode.
    bool mapInfoTypes;
};

const TSTFFormat kFormat22{QStringLiteral("study-identifier"), QStringLiteral("study-id"),
                           QStringLiteral("study-document"), true};
const TSTFFormat kFormat10{QStringLiteral("document-identifier"), QStringLiteral("doc-id"),
                           QStringLiteral("document"), false};

QString DocumentFileOf(const TXmlNode& node)
{
    const TXmlDocument* doc = node.OwnerDocument();
    return doc ? doc->FileName() : QString();
}

// Attribute text, or the fallback when the attribute is absent.
QString AttributeOr(const TXmlNode& node, const QString& name, const QString& absent)
{
    // An attribute that is present but empty stays empty; only a missing one gets the fallback.
    return node.HasAttribute(name) ? node.Attribute(name) : absent;
}

// Replaces empty text as well, unlike AttributeOr. AddHeaderCategory trims first, so a text of
// blanks counts as empty too.
QString OrStudyDocuments(const QString& text) { return text.isEmpty() ? kStudyDocuments : text; }

// A "category" of the header, unless an equal one is listed.
void AddHeaderCategory(TApplicationInfo& app, TSTFLeafInfo& R, const QString& name, const QString& infoType,
                       const QString& text, const TSTFFormat& format)
{
    // Held by the unique_ptr until it proves to be new: a duplicate is destroyed on return, a new
    // one passes to the application, and the list keeps a plain pointer to it.
    auto c = std::make_unique<TSTFCategory>();
    c->Name = OrStudyDocuments(name.trimmed());
    c->InfoType = OrStudyDocuments(infoType.trimmed());
    c->Value = OrStudyDocuments(text.trimmed());
    // Mapped before the list is searched, so the search uses the info type as it would be stored:
    // "fda" is looked up as "us".
    if (format.mapInfoTypes)
        c->InfoType = MapSTFInfoType(c->InfoType);
    if (!TDmParse::isCategoryExitsInCategoryList(R.STFCategoryList, c.get()))
        R.STFCategoryList.append(app.Adopt(std::move(c)));
}

// A study without categories gets the one "Study Documents" category.
void AddDefaultCategory(TApplicationInfo& app, TSTFLeafInfo& R)
{
    // Tests only whether the list is empty, so it has to run after the last header category has
    // been added.
    if (!R.STFCategoryList.isEmpty())
        return;
    TSTFCategory* c = app.Own<TSTFCategory>();
    c->Name = kStudyDocuments;
    c->InfoType = kStudyDocuments;
    c->Value = kStudyDocuments;
    R.STFCategoryList.append(c);
}

// Walks the root's children once and picks out the header and the document elements by the names
// in format. The result belongs to the application from the start. When a title or identifier
// occurs twice, the later one wins. With headerOnly the document elements are skipped, and the two
// content lists stay as they were created.
TSTFLeafInfo* ReadStudyFile(TDmParse& parser, const TXmlNode& root, bool headerOnly, const TSTFFormat& format)
{
    TApplicationInfo& app = *parser.ApplicationInfo;
    TSTFLeafInfo* R = app.Own<TSTFLeafInfo>();
    for (const TXmlNode& child : root.ChildElements()) {
        const QString name = child.NodeName();
        if (name == format.header) {
            for (const TXmlNode& h : child.ChildElements()) {
                const QString hn = h.NodeName();
                if (hn == QLatin1String("title")) {
                    R->STFTitle = h.Text();
                } else if (hn == format.id) {
                    R->STFStudyID = h.Text();
                } else if (hn == QLatin1String("category")) {
                    AddHeaderCategory(app, *R, h.Attribute(QStringLiteral("name")),
                                      h.Attribute(QStringLiteral("info-type")), h.Text(), format);
                }
            }
        } else if (name == format.document && !headerOnly) {
            // Direct doc-contents have no parent block. Those inside content-blocks land in the
            // same STFDocContentList, with their block as parent, so that list covers the whole
            // file.
            for (const TXmlNode& d : child.ChildElements()) {
                const QString dn = d.NodeName();
                if (dn == QLatin1String("doc-content"))
                    parser.ParseDocContentNode(d, R->STFDocContentList, nullptr);
                else if (dn == QLatin1String("content-block"))
                    parser.ParseContentBlockNode(d, R->STFContentBlockList, R->STFDocContentList);
            }
        }
    }
    AddDefaultCategory(app, *R);
    return R;
}

// The header of a study tagging file, read without a document: what the
// document read takes from it (root attribute, header titles, identifiers,
// categories as written).
struct TSTFHeader
{
    bool Loaded = false;  // the file opened and holds an element
    bool TooDeep = false; // beyond the depth limit (not loaded)
    // Together with HasVersion it lets ParseSTFLeafInfo make the same early exit as the document
    // read, which tests ChildCount and HasAttribute.
    bool RootHasChildren = false;
    bool HasVersion = false;
    QString Version;
    QString Title;
    QString StudyID;
    struct TCategory
    {
        QString Name, InfoType, Text;
    };
    // In file order. Trimming, defaults, mapping and the search for duplicates are left to
    // AddHeaderCategory, because that creates objects in the application, while a header may be
    // read on another thread.
    std::vector<TCategory> Categories;
};

// Compares as text, not as numbers: "1.0" and also "2.10" sort before "2.2" and give kFormat10,
// while "2.2.1" and "3.0" sort after it and give null. The document branch of ParseSTFLeafInfo
// uses the same comparison, so the two must change together.
const TSTFFormat* FormatOfVersion(const QString& version)
{
    const int order = QString::compare(version, QLatin1String("2.2"));
    return order == 0 ? &kFormat22 : (order < 0 ? &kFormat10 : nullptr);
}

// Collects the header while the file streams past, tracking its place by depth: 1 is the root, 2
// the header element, 3 the header's fields. Start returns true for just those elements whose text
// End stores, so a new field needs a change in both methods.
class TSTFHeaderHandler : public TXmlStreamHandler
{
public:
    explicit TSTFHeaderHandler(TSTFHeader& header) : m_h(header) {}

    bool Start(int depth, const char* name, const TXmlStreamAttributes& attributes) override
    {
        // The root decides the format. Without a version, or with one that has no format, m_format
        // stays null and everything deeper is ignored; the version is still recorded for the
        // caller to judge.
        if (depth == 1) {
            m_h.Version = attributes.Value("dtd-version", &m_h.HasVersion);
            m_format = m_h.HasVersion ? FormatOfVersion(m_h.Version) : nullptr;
            return false;
        }
        if (!m_format)
            return false;
        if (depth == 2) {
            // Set anew for each child of the root and cleared at its end, so a title at depth 3
            // under some other element is not taken for the study's title.
            m_inHeader = QLatin1String(name) == m_format->header;
            return false;
        }
        if (depth != 3 || !m_inHeader)
            return false;
        const QLatin1String n(name);
        if (n == QLatin1String("category")) {
            // The attributes are known only here and the text only in End, so the category waits
            // in a member. One member is enough: elements at depth 3 cannot overlap, and a
            // category nested deeper fails the depth test.
            m_category = {attributes.Value("name"), attributes.Value("info-type"), QString()};
            return true;
        }
        return n == QLatin1String("title") || n == m_format->id;
    }

    void End(int depth, const char* name, const QString& text) override
    {
        if (depth == 2) {
            m_inHeader = false;
            return;
        }
        if (depth != 3 || !m_inHeader || !m_format)
            return;
        const QLatin1String n(name);
        if (n == QLatin1String("title")) {
            m_h.Title = text;
        } else if (n == m_format->id) {
            m_h.StudyID = text;
        } else if (n == QLatin1String("category")) {
            m_category.Text = text;
            // The moved-from member needs no reset, since Start assigns all of its fields for the
            // next category.
            m_h.Categories.push_back(std::move(m_category));
        }
    }

private:
    TSTFHeader& m_h;
    const TSTFFormat* m_format = nullptr;
    bool m_inHeader = false;
    TSTFHeader::TCategory m_category;
};

// Any thread: reads only the file.
TSTFHeader ReadSTFHeaderFile(const QString& path)
{
    // Returned with its defaults when the file cannot be opened. Loaded is then false, which
    // ParseSTFLeafInfo turns into an error and a listed file name.
    TSTFHeader h;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return h;
    TSTFHeaderHandler handler(h);
    const TXmlStreamResult r = ReadXmlStream(file.readAll(), path, handler);
    h.Loaded = r.Loaded();
    h.TooDeep = r.TooDeep;
    h.RootHasChildren = r.RootChildCount > 0;
    return h;
}

// Throws instead of returning null, so that callers can catch the failure and turn to another
// file. A missing file and an unreadable one get different messages.
std::unique_ptr<TXmlDocument> LoadValidValueFile(const QString& fileName)
{
    auto doc = std::make_unique<TXmlDocument>();
    if (!QFileInfo(fileName).isFile())
        throw std::runtime_error(QStringLiteral("The file \"%1\" does not exist").arg(fileName).toStdString());
    if (!doc->LoadFromFile(fileName))
        throw std::runtime_error(QStringLiteral("The file \"%1\" cannot be read").arg(fileName).toStdString());
    return doc;
}

// The messages made in this file come from toStdString, which writes UTF-8, so they are read back
// as UTF-8.
QString ErrorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

} // namespace

// The match is exact, including letter case: "fda" becomes "us", while "FDA" passes through
// unchanged.
QString MapSTFInfoType(const QString& infoType)
{
    if (infoType == QLatin1String("ich-e3"))
        return QStringLiteral("ich");
    if (infoType == QLatin1String("fda"))
        return QStringLiteral("us");
    return infoType;
}

// Reads the leading number and ignores what follows: " 2.2b" gives 2.2 and "1.0.3" gives 1.0. A
// text that starts with anything else, such as "v2" or "-1", gives 0.0, which ParseSTFLeafInfo
// takes as no usable version.
double STFVersionNumber(const QString& version)
{
    const QString text = version.trimmed();
    int end = 0;
    bool point = false;
    bool digits = false;
    for (; end < text.size(); ++end) {
        const QChar c = text.at(end);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits = true;
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
        } else {
            break;
        }
    }
    // Catches an empty text and a lone ".", which pass the loop without a digit.
    if (!digits)
        return 0.0;
    bool ok = false;
    const double value = text.left(end).toDouble(&ok);
    return ok ? value : 0.0;
}

// ---------------------------------------------------------------- study tagging files

struct TSTFHeadersAhead
{
    QHash<QString, TSTFHeader> Read; // by the name as asked for; only files found as named
};

// Reads headers for later header-only calls of ParseSTFLeafInfo. Names without the ".xml" ending,
// repeated names and names that are not found exactly as written get no entry; ParseSTFLeafInfo
// then does its own lookup for them.
void TDmParse::ReadSTFHeadersAhead(const QStringList& urls)
{
    auto ahead = std::make_shared<TSTFHeadersAhead>();
    std::vector<QString> names;
    QSet<QString> seen;
    for (const QString& url : urls)
        if (url.toLower().trimmed().endsWith(QLatin1String(".xml")) && !seen.contains(url)) {
            seen.insert(url);
            names.push_back(url);
        }
    // One place per name, sized before the threads start. Each index is written by a single
    // thread, so no lock is needed; the hash, which could not be filled that way, is built
    // afterwards on the calling thread.
    std::vector<std::optional<TSTFHeader>> read(names.size());
    std::atomic<size_t> next{0};
    constexpr size_t kChunk = 16;
    // Five is passed only above 64 names. The work is the same for any number of threads, because
    // each call claims chunks until none are left: 70 names give the starts 0, 16, 32, 48 and 64,
    // and the last chunk stops at 70.
    RunOnThreads(names.size() > 4 * kChunk ? 5 : 0, [&] {
        for (size_t start = next.fetch_add(kChunk); start < names.size(); start = next.fetch_add(kChunk))
            for (size_t i = start; i < std::min(names.size(), start + kChunk); ++i)
                if (QFileInfo(names[i]).isFile())
                    read[i] = ReadSTFHeaderFile(names[i]);
    });
    for (size_t i = 0; i < names.size(); ++i)
        if (read[i])
            ahead->Read.insert(names[i], std::move(*read[i]));
    // Replaces the headers of an earlier call; the two sets are not merged.
    m_stfHeaders = std::move(ahead);
}

// Headers read ahead are not compared with the disk again, so a file changed since then shows its
// new content to header-only calls only after this.
void TDmParse::ForgetSTFHeaders() { m_stfHeaders.reset(); }


// Returns null for anything it cannot use. A missing file, a failed read and an unsupported
// version also put the name on STFFileNameList; a wrong ending, a root without children or
// version, and a version number of 0 do not.
TSTFLeafInfo* TDmParse::ParseSTFLeafInfo(const QString& url, bool headerOnly)
{
    // A leaf made up for listFile, which needs one to work out the document URL. It is not the
    // result and ends with the call.
    TLeafInfo temp;
    temp.url = url;
    temp.relativePath = GetRelativePathFromURL(url);
    auto listFile = [&temp]() { MainWindowServices()->STFFileNameList().append(GetLeafDocumentURL(&temp)); };

    // A header read ahead is of a file found as named.
    const TSTFHeader* ahead = nullptr;
    // Full reads skip this, as the headers read ahead hold no documents. The pointer leads into
    // the hash, so m_stfHeaders must not be replaced while it is in use.
    if (headerOnly && m_stfHeaders) {
        const auto it = m_stfHeaders->Read.constFind(url);
        if (it != m_stfHeaders->Read.constEnd())
            ahead = &*it;
    }
    QString path = url;
    if (!ahead) {
        // Blanks at the end of a name do not count, and a name whose exact
        // spelling is missing is looked up without regard to case.
        path = ResolveExistingPath(url);
        if (!QFileInfo(path).isFile())
            path = ResolveExistingPath(url.trimmed());
        if (url.trimmed().isEmpty() || !QFileInfo(path).isFile()) {
            listFile();
            return nullptr;
        }
    }
    // Tested after the search for the file, so a missing file is listed whatever its ending.
    if (!url.toLower().trimmed().endsWith(QLatin1String(".xml"))) {
        LogDebug(QStringLiteral("Invalid STF name: ") + url);
        return nullptr;
    }

    try {
        if (headerOnly) {
            // The header alone, read without a document; the same results as the document read.
            std::optional<TSTFHeader> own;
            // The optional keeps the header alive for as long as h refers to it.
            if (!ahead)
                ahead = &own.emplace(ReadSTFHeaderFile(path));
            const TSTFHeader& h = *ahead;
            // Only logs. A header that is too deep is also not loaded, so the next test throws and
            // the name is listed.
            if (h.TooDeep)
                LogXmlTooDeep(path);
            if (!h.Loaded)
                throw std::runtime_error("the file holds no XML element");
            if (!h.RootHasChildren || !h.HasVersion)
                return nullptr;
            // Stays set after the call, even when the version is then refused, and
            // ParseValidValueObject picks its file by it. The last study file that got this far
            // therefore decides.
            STFFileVersion = h.Version;
            if (STFVersionNumber(STFFileVersion) == 0.0)
                return nullptr;
            const TSTFFormat* format = FormatOfVersion(STFFileVersion);
            if (!format)
                throw std::runtime_error(
                    QStringLiteral("unsupported dtd-version \"%1\" of %2").arg(STFFileVersion, url).toStdString());
            TApplicationInfo& app = *ApplicationInfo;
            // Created after the last check that can refuse the file, so a refused header leaves no
            // object behind in the application.
            TSTFLeafInfo* R = app.Own<TSTFLeafInfo>();
            R->STFTitle = h.Title;
            R->STFStudyID = h.StudyID;
            for (const TSTFHeader::TCategory& c : h.Categories)
                AddHeaderCategory(app, *R, c.Name, c.InfoType, c.Text, *format);
            AddDefaultCategory(app, *R);
            // The name as asked for, not the path it was resolved to.
            R->STFFileName = url;
            return R;
        }
        TXmlDocument doc;
        if (!doc.LoadFromFile(path))
            throw std::runtime_error("the file holds no XML element");
        const TXmlNode root = doc.DocumentElement();
        if (root.IsNull())
            throw std::runtime_error("the file holds no XML element");
        if (root.ChildCount() == 0 || !root.HasAttribute(QStringLiteral("dtd-version")))
            return nullptr;
        STFFileVersion = root.Attribute(QStringLiteral("dtd-version"));
        if (STFVersionNumber(STFFileVersion) == 0.0)
            return nullptr;
        TSTFLeafInfo* R = nullptr;
        const int order = QString::compare(STFFileVersion, QLatin1String("2.2"));
        if (order == 0)
            R = ParseSTFLeafInfo22(root, headerOnly);
        else if (order < 0)
            R = ParseSTFLeafInfo10(root, headerOnly);
        else
            throw std::runtime_error(
                QStringLiteral("unsupported dtd-version \"%1\" of %2").arg(STFFileVersion, url).toStdString());
        R->STFFileName = url;
        return R;
    } catch (const std::exception& e) {
        listFile();
        LogError(QStringLiteral("ParseSTFLeafInfo raise errors: ") + ErrorText(e));
    } catch (...) {
        listFile();
        LogError(QStringLiteral("ParseSTFLeafInfo raise errors: unknown error"));
    }
    return nullptr;
}

TSTFLeafInfo* TDmParse::ParseSTFLeafInfo22(const TXmlNode& rootNode, bool HeaderOnly)
{
    return ReadStudyFile(*this, rootNode, HeaderOnly, kFormat22);
}

TSTFLeafInfo* TDmParse::ParseSTFLeafInfo10(const TXmlNode& rootNode, bool HeaderOnly)
{
    return ReadStudyFile(*this, rootNode, HeaderOnly, kFormat10);
}

// Appends one entry per doc-content, even without a reference or title. ParentContentBlock is null
// when the element stands directly below the document element.
void TDmParse::ParseDocContentNode(const TXmlNode& Node, QList<TSTFDocContent*>& DocContentList,
                                   TSTFContentBlock* ParentContentBlock)
{
    if (Node.IsNull() || Node.NodeName() != QLatin1String("doc-content"))
        return;
    TSTFDocContent* D = ApplicationInfo->Own<TSTFDocContent>();
    if (Node.HasAttribute(QStringLiteral("xlink:href"))) {
        D->LinkHref = Node.Attribute(QStringLiteral("xlink:href"));
        D->RelativeLinkHref = D->LinkHref;
        // The name of the tagging file goes along because the reference alone does not say which
        // folder it starts from.
        D->LinkLeafInfo = GetLeafInfoByHref(DocumentFileOf(Node), D->LinkHref);
    }
    for (const TXmlNode& c : Node.ChildElements()) {
        const QString name = c.NodeName();
        if (name == QLatin1String("title")) {
            D->title = c.Text();
        } else if (name == QLatin1String("property")) {
            if (TSTFProperty* P = ParseSTFPropertyNode(c))
                D->STFPropertyList.append(P);
        } else if (name == QLatin1String("file-tag")) {
            if (TSTFFileTag* T = ParseSTFFileTagNode(c))
                D->STFFileTagList.append(T);
        }
    }
    D->ParentContentBlock = ParentContentBlock;
    DocContentList.append(D);
}

// Flattens nested blocks into one list. A block is appended after its children have been read, so
// an inner block comes before the one around it: A containing B gives B, A. Doc-contents of every
// level go to the shared list and point to their innermost block.
void TDmParse::ParseContentBlockNode(const TXmlNode& Node, QList<TSTFContentBlock*>& ContentBlockList,
                                     QList<TSTFDocContent*>& DocContentList)
{
    if (Node.IsNull() || Node.NodeName() != QLatin1String("content-block"))
        return;
    TSTFContentBlock* B = ApplicationInfo->Own<TSTFContentBlock>();
    for (const TXmlNode& c : Node.ChildElements()) {
        const QString name = c.NodeName();
        if (name == QLatin1String("block-title")) {
            B->BlockTitle = c.Text();
        } else if (name == QLatin1String("property")) {
            if (TSTFProperty* P = ParseSTFPropertyNode(c))
                B->STFPropertyList.append(P);
        } else if (name == QLatin1String("file-tag")) {
            if (TSTFFileTag* T = ParseSTFFileTagNode(c))
                B->STFFileTagList.append(T);
        } else if (name == QLatin1String("doc-content")) {
            ParseDocContentNode(c, DocContentList, B);
        } else if (name == QLatin1String("content-block")) {
            ParseContentBlockNode(c, ContentBlockList, DocContentList);
        }
    }
    ContentBlockList.append(B);
}

// Serves both the "file-tag" of tagging files and the "leaf-tag" of study leaves. Any other
// element gives null, which is why the callers test the result before they append it.
TSTFFileTag* TDmParse::ParseSTFFileTagNode(const TXmlNode& Node)
{
    if (Node.IsNull())
        return nullptr;
    const QString name = Node.NodeName();
    if (name != QLatin1String("file-tag") && name != QLatin1String("leaf-tag"))
        return nullptr;
    TSTFFileTag* T = ApplicationInfo->Own<TSTFFileTag>();
    T->Name = Node.Attribute(QStringLiteral("name"));
    T->InfoType = MapSTFInfoType(AttributeOr(Node, QStringLiteral("info-type"), kStudyDocuments));
    T->Value = Node.Text();
    for (const TXmlNode& c : Node.ChildElements(QStringLiteral("property")))
        if (TSTFProperty* P = ParseSTFPropertyNode(c))
            T->STFPropertyList.append(P);
    T->STFFileTagTitle = CapitalizeWords(T->Name);
    // Looked up by the name as written, not by the capitalized title, and fixed at this moment: a
    // later change to STFFileTagTitleList does not reach tags already read.
    T->STFFileTagIndexInAll = GetTagTitleOrder(STFFileTagTitleList, T->Name);
    return T;
}

TSTFProperty* TDmParse::ParseSTFPropertyNode(const TXmlNode& Node)
{
    if (Node.IsNull() || Node.NodeName() != QLatin1String("property"))
        return nullptr;
    TSTFProperty* P = ApplicationInfo->Own<TSTFProperty>();
    P->Name = Node.Attribute(QStringLiteral("name"));
    P->InfoType = Node.Attribute(QStringLiteral("info-type"));
    P->Value = Node.Text();
    return P;
}

// Looser than AddHeaderCategory: nothing is trimmed, mapped or compared with earlier categories,
// and only a missing attribute gets the default. A name of "" therefore stays empty here, but
// becomes "Study Documents" in a tagging file's header.
TSTFCategory* TDmParse::ParseSTFCategoryNode(const TXmlNode& Node)
{
    if (Node.IsNull() || Node.NodeName() != QLatin1String("category"))
        return nullptr;
    TSTFCategory* C = ApplicationInfo->Own<TSTFCategory>();
    C->Name = AttributeOr(Node, QStringLiteral("name"), kStudyDocuments);
    C->InfoType = AttributeOr(Node, QStringLiteral("info-type"), kStudyDocuments);
    C->Value = Node.Text();
    return C;
}

// ---------------------------------------------------------------- study elements of sections

TStudySection* TDmParse::ParseStudySection(const TXmlNode& study, TSubmissionInfo* S)
{
    if (study.IsNull())
        return nullptr;
    // Returned even if the study has no usable children. No default category is added, so
    // STFCategoryList may be empty, unlike that of a tagging file.
    TStudySection* section = ApplicationInfo->Own<TStudySection>();
    for (const TXmlNode& c : study.ChildElements()) {
        const QString name = c.NodeName();
        if (name == QLatin1String("title")) {
            section->StudyTitle = c.Text();
        } else if (name == QLatin1String("study-id")) {
            section->StudyID = c.Text();
        } else if (name == QLatin1String("category")) {
            if (TSTFCategory* C = ParseSTFCategoryNode(c))
                section->STFCategoryList.append(C);
        } else if (name == QLatin1String("related-study")) {
            section->RelatedStudyList.append(c.Text());
        } else if (name == QLatin1String("study-leaf")) {
            if (TLeafInfo* L = ParseStudyLeaf(c, S)) {
                // Links both ways: the leaf knows its section and the section lists the leaf.
                // Neither list nor link owns the leaf, which ParseStudyLeaf has already handed to
                // its owner.
                L->StudySection = section;
                section->StudyLeafList.append(L);
            }
        }
    }
    return section;
}

TLeafInfo* TDmParse::ParseStudyLeaf(const TXmlNode& Node, TSubmissionInfo* SubmInfo)
{
    if (Node.IsNull())
        return nullptr;
    std::unique_ptr<TLeafInfo> owned = ReadLeafInfo(Node, SubmInfo);
    // The submission owns the leaf when there is one, otherwise the application does. L is a plain
    // pointer from here on.
    TLeafInfo* L = SubmInfo ? SubmInfo->AdoptLeafInfo(std::move(owned)) : ApplicationInfo->Adopt(std::move(owned));
    for (const TXmlNode& c : Node.ChildElements()) {
        const QString name = c.NodeName();
        if (name == QLatin1String("title")) {
            L->title = c.Text();
        } else if (name == QLatin1String("property")) {
            if (TSTFProperty* P = ParseSTFPropertyNode(c))
                L->STFPropertyList.append(P);
        } else if (name == QLatin1String("leaf-tag")) {
            if (TSTFFileTag* T = ParseSTFFileTagNode(c))
                L->STFFileTagList.append(T);
        }
    }
    // A leaf without a reference is still returned, with its paths as ReadLeafInfo left them.
    if (L->xlink_href.trimmed().isEmpty())
        return L;
    // The document path, resolved like every other reference ("." and ".."
    // folded, letter case as found on disk).
    const QString base =
        !L->containerFile.trimmed().isEmpty() ? GetFileFolder(L->containerFile) : GetFileFolder(DocumentFileOf(Node));
    // The base is the folder of the leaf's containerFile, if it has one, and only otherwise that
    // of the document holding the node. OriginalURL and relativePath are taken from the resolved
    // path, so they have to follow this line.
    L->url = ResolveExistingPath(GetAbsolutePathEx(base, L->xlink_href));
    L->OriginalURL = L->url;
    L->relativePath = GetRelativePathFromURL(L->url);
    return L;
}

// ---------------------------------------------------------------- study valid values

std::unique_ptr<TValidValueObject> TDmParse::ParseValidValueObject()
{
    // Chooses the file by STFFileVersion, so it belongs after the study file has been parsed.
    // Version "1.0" takes the older file and "2.2" the latest one, each only if it exists;
    // otherwise, and for a version such as "3.0", the fallback is used.
    const QString folder = GetSystemDir();
    const QString fallback = folder + QLatin1String(kSTFValidValuesFile);
    QString file = fallback;
    const QString older = folder + QLatin1String(kSTFValidValues10aFile);
    const QString latest = folder + QLatin1String(kSTFValidValuesLatestFile);
    if (QString::compare(STFFileVersion, QLatin1String("2.2")) < 0 && QFileInfo(older).isFile())
        file = older;
    else if (STFFileVersion == QLatin1String("2.2") && QFileInfo(latest).isFile())
        file = latest;
    try {
        return ParseValidValueObjectExt(file);
    } catch (const std::exception& e) {
        LogError(QStringLiteral("ParseValidValueObject raise exception: ") + ErrorText(e));
    }
    // Reached only after an exception; a null result for a file without content is returned as it
    // is. This call stands outside the try block, so a failure of the fallback itself reaches the
    // caller.
    return ParseValidValueObjectExt(fallback);
}

// Throws when the file is missing or unreadable and returns null when its root has no children, so
// callers have to handle both.
std::unique_ptr<TValidValueObject> TDmParse::ParseValidValueObjectExt(const QString& VVFileName)
{
    const std::unique_ptr<TXmlDocument> doc = LoadValidValueFile(VVFileName);
    const TXmlNode root = doc->DocumentElement();
    if (root.IsNull() || root.ChildCount() == 0)
        return nullptr;
    auto V = std::make_unique<TValidValueObject>();
    const QString valueTag = QStringLiteral("valid-value");
    const QString realm = QStringLiteral("realm");
    const QString value = QStringLiteral("value");
    for (const TXmlNode& child : root.ChildElements()) {
        const QString name = child.NodeName();
        if (name == QLatin1String("category")) {
            TValidValueCategory* C = V->ValidValueCategoryList.Emplace();
            C->name = child.Attribute(QStringLiteral("name"));
            for (const TXmlNode& vv : child.ChildElements(valueTag))
                C->AddItem(vv.Attribute(realm), vv.Attribute(value));
        } else if (name == QLatin1String("property")) {
            // A second "property" element replaces the values of the first, and "file-tag" works
            // the same way, whereas each "category" adds an entry of its own.
            V->ValidValueProperty = std::make_unique<TValidValueProperty>();
            for (const TXmlNode& vv : child.ChildElements(valueTag))
                V->ValidValueProperty->AddItem(vv.Attribute(realm), vv.Attribute(value));
        } else if (name == QLatin1String("file-tag")) {
            V->ValidValueFileTag = std::make_unique<TValidValueFileTag>();
            for (const TXmlNode& vv : child.ChildElements(valueTag))
                V->ValidValueFileTag->AddItem(vv.Attribute(realm), vv.Attribute(value));
        }
    }
    return V;
}

std::unique_ptr<TValidValueObject> TDmParse::ParseValidValueObject33()
{
    try {
        const std::unique_ptr<TXmlDocument> doc =
            LoadValidValueFile(GetSystemDir() + QLatin1String(kSTFValidValues33File));
        const TXmlNode root = doc->DocumentElement();
        if (root.IsNull() || root.ChildCount() == 0)
            return nullptr;
        auto V = std::make_unique<TValidValueObject>();
        const QString valueTag = QStringLiteral("valid-value");
        const QString infoType = QStringLiteral("info-type");
        const QString nameAttr = QStringLiteral("name");
        // In this layout everything is a "category", and its name tells the kind: "property" and
        // "leaf-tag" fill the two single objects, any other name becomes a category. The values
        // come from "info-type" and "name" in place of "realm" and "value".
        for (const TXmlNode& child : root.ChildElements(QStringLiteral("category"))) {
            const QString name = child.Attribute(nameAttr);
            if (name == QLatin1String("property")) {
                V->ValidValueProperty = std::make_unique<TValidValueProperty>();
                for (const TXmlNode& vv : child.ChildElements(valueTag))
                    V->ValidValueProperty->AddItem(vv.Attribute(infoType), vv.Attribute(nameAttr));
            } else if (name == QLatin1String("leaf-tag")) {
                V->ValidValueFileTag = std::make_unique<TValidValueFileTag>();
                for (const TXmlNode& vv : child.ChildElements(valueTag))
                    V->ValidValueFileTag->AddItem(vv.Attribute(infoType), vv.Attribute(nameAttr));
            } else {
                TValidValueCategory* C = V->ValidValueCategoryList.Emplace();
                C->name = name;
                for (const TXmlNode& vv : child.ChildElements(valueTag))
                    C->AddItem(vv.Attribute(infoType), vv.Attribute(nameAttr));
            }
        }
        return V;
    } catch (const std::exception& e) {
        LogError(LangText(QStringLiteral("log.pvovalue.raise.exception")) + ErrorText(e));
    }
    // Uses the other layout, hence the other parser. As in ParseValidValueObject, an exception
    // from this last attempt goes to the caller.
    return ParseValidValueObjectExt(GetSystemDir() + QLatin1String(kSTFValidValuesFile));
}
