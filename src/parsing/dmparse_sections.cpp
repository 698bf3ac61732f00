// Section and leaf readers, and the item list of a sequence.

#include "parsing/dmparse.h"

#include "core/base/log.h"
#include "core/common/commontext.h"
#include "core/model/stfmodel.h"
#include "core/settings/settings.h"
#include "parsing/displayformat.h"
#include "parsing/leafdrafts.h"
#include "parsing/rawattributes.h"
#include "parsing/treeservices.h"

#include <QFileInfo>

#include <libxml/tree.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>

namespace {

// Turns XML elements into leaf and section records and links them into a sequence's item list.
// BuildSectionItemList walks the children depth first, sends leaves to ReadLeafInfo and sections
// to ReadSectionInfo, and calls itself for what lies below a section. ReadLeafInfo settles the
// container file and the sequence, takes a draft read ahead or has ReadLeafElement fill one, and
// then adds what depends on the parser's state. Small memos save repeated look-ups of titles,
// element names and containers, and m_readTexts lets equal texts share one buffer.
const QString kContainerFile = QStringLiteral("container_file");

// The attribute of that name on an element ("p:name" matching a prefixed one);
// null when none. Not for namespace declarations.
const xmlAttr* FindOwnAttribute(const xmlNode* raw, const char* name)
{
    const char* colon = std::strchr(name, ':');
    for (const xmlAttr* a = raw->properties; a; a = a->next) {
        if (!a->name)
            continue;
        const char* local = name;
        // A namespaced attribute matches only if the text before the colon equals its prefix: for
        // "xlink:href" the colon is at 5, the length of "xlink", and "href" is left to compare. An
        // attribute without a namespace is compared with the whole name, colon included.
        if (a->ns && a->ns->prefix) {
            const size_t pl = std::strlen(reinterpret_cast<const char*>(a->ns->prefix));
            if (!colon || static_cast<size_t>(colon - name) != pl
                || std::strncmp(reinterpret_cast<const char*>(a->ns->prefix), name, pl) != 0)
                continue;
            local = colon + 1;
        }
        if (std::strcmp(reinterpret_cast<const char*>(a->name), local) == 0)
            return a;
    }
    return nullptr;
}

// The value of a namespace declaration "xmlns:<prefix>" on the element itself.
QString OwnNamespaceDeclaration(const TXmlNode& node, const char* prefix)
{
    const xmlNode* raw = node.Raw();
    if (!raw || raw->type != XML_ELEMENT_NODE)
        return QString();
    // libxml2 keeps namespace declarations in nsDef, apart from the attributes, so an attribute
    // search cannot find them. Declarations inherited from an ancestor are not in this list and
    // give a null string.
    for (const xmlNs* ns = raw->nsDef; ns; ns = ns->next)
        if (ns->prefix && qstrcmp(reinterpret_cast<const char*>(ns->prefix), prefix) == 0)
            return QString::fromUtf8(reinterpret_cast<const char*>(ns->href));
    return QString();
}

// An attribute's value as the DOM gives it (a lone text child read in place).
QString AttributeValue(const xmlAttr* a)
{
    if (!a)
        return QString();
    const xmlNode* text = a->children;
    if (text && text->type == XML_TEXT_NODE && !text->next && text->content)
        return QString::fromUtf8(reinterpret_cast<const char*>(text->content));
    // Reached when the value is empty or split over several nodes, for example by an entity
    // reference. The returned text is a copy that belongs to this function, hence the xmlFree.
    xmlChar* value = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(a));
    QString result = value ? QString::fromUtf8(reinterpret_cast<const char*>(value)) : QString();
    xmlFree(value);
    return result;
}

// The attributes a leaf is read from, found in one pass over the element's
// own attributes; the first of a name counts, as in a look-up by name.
struct TLeafAttributes
{
    // The slots point into the XML tree and own nothing, so they hold good only while the element
    // keeps its attributes. A slot left null means that the attribute is absent, which
    // AttributeValue turns into a null string.
    const xmlAttr* ID = nullptr;
    const xmlAttr* Checksum = nullptr;
    const xmlAttr* ChecksumType = nullptr;
    const xmlAttr* Operation = nullptr;
    const xmlAttr* Href = nullptr;
    const xmlAttr* Type = nullptr;
    const xmlAttr* Lang = nullptr;
    const xmlAttr* ModifiedFile = nullptr;
    const xmlAttr* ModifiedLeaf = nullptr;
    const xmlAttr* AbsUrl = nullptr;
    const xmlAttr* ApplicationVersion = nullptr;
    const xmlAttr* Version = nullptr;
    const xmlAttr* FontLibrary = nullptr;
    const xmlAttr* Keywords = nullptr;
    const xmlAttr* Xlink = nullptr;
    const xmlAttr* Role = nullptr;
    const xmlAttr* Show = nullptr;
    const xmlAttr* Actuate = nullptr;

    explicit TLeafAttributes(const xmlNode* raw)
    {
        if (!raw || raw->type != XML_ELEMENT_NODE)
            return;
        // Pairs a written name with the member that receives it, so one loop can fill the slots. A
        // further attribute needs both a member and a row in the table.
        struct TName
        {
            const char* name;
            const xmlAttr* TLeafAttributes::*slot;
        };
        static constexpr TName kNames[] = {
            {"ID", &TLeafAttributes::ID},
            {"checksum", &TLeafAttributes::Checksum},
            {"checksum-type", &TLeafAttributes::ChecksumType},
            {"operation", &TLeafAttributes::Operation},
            {"xlink:href", &TLeafAttributes::Href},
            {"xlink:type", &TLeafAttributes::Type},
            {"xml:lang", &TLeafAttributes::Lang},
            {"modified-file", &TLeafAttributes::ModifiedFile},
            {"modified-leaf", &TLeafAttributes::ModifiedLeaf},
            {"abs_url", &TLeafAttributes::AbsUrl},
            {"application-version", &TLeafAttributes::ApplicationVersion},
            {"version", &TLeafAttributes::Version},
            {"font-library", &TLeafAttributes::FontLibrary},
            {"keywords", &TLeafAttributes::Keywords},
            {"xlink", &TLeafAttributes::Xlink},
            {"xlink:role", &TLeafAttributes::Role},
            {"xlink:show", &TLeafAttributes::Show},
            {"xlink:actuate", &TLeafAttributes::Actuate},
        };
        char buffer[64];
        for (const xmlAttr* a = raw->properties; a; a = a->next) {
            if (!a->name)
                continue;
            // The name as written: "prefix:name" for an attribute still in a namespace.
            const char* name = reinterpret_cast<const char*>(a->name);
            if (a->ns && a->ns->prefix) {
                const size_t pl = std::strlen(reinterpret_cast<const char*>(a->ns->prefix));
                const size_t nl = std::strlen(name);
                // The 2 stands for the colon and the closing zero: "xlink" and "actuate" need 5 +
                // 7 + 2 = 14 bytes. The test must come before the copies, which have no limit of
                // their own.
                if (pl + nl + 2 > sizeof buffer)
                    continue; // longer than any name looked for
                std::memcpy(buffer, a->ns->prefix, pl);
                buffer[pl] = ':';
                std::memcpy(buffer + pl + 1, name, nl + 1);
                name = buffer;
            }
            for (const TName& n : kNames) {
                if (std::strcmp(n.name, name) == 0) {
                    if (!(this->*n.slot))
                        this->*n.slot = a;
                    break;
                }
            }
        }
    }
};

// name.toLower() == lower, without a string for names of ASCII.
bool LowerEquals(const QString& name, QLatin1String lower)
{
    bool ascii = true;
    for (const QChar c : name)
        ascii = ascii && c.unicode() < 0x80;
    // Beyond ASCII, lowering can change more than A to Z: the Kelvin sign U+212A becomes a plain
    // k. Such names therefore go through Qt before sizes or characters are compared.
    if (!ascii)
        return name.toLower() == lower;
    // Only name is folded below, so lower has to be passed in lower case already. With ASCII on
    // both sides folding keeps the length, which makes a different size a sure mismatch.
    if (name.size() != lower.size())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        char c = char(name.at(i).unicode());
        if (c >= 'A' && c <= 'Z')
            c = char(c + ('a' - 'A'));
        if (c != lower.at(i))
            return false;
    }
    return true;
}

// Empty once trimmed, without making the trimmed text.
bool IsBlank(const QString& text)
{
    // A null or empty text has no character to fail the test and so counts as blank.
    for (const QChar c : text)
        if (!c.isSpace())
            return false;
    return true;
}

QString DocumentFileOf(const TXmlNode& node)
{
    const TXmlDocument* doc = node.OwnerDocument();
    return doc ? doc->FileName() : QString();
}

} // namespace

// A given sequence decides first. Without one, a backbone that is not an application uses the
// current submission, and an application or a missing BackboneInfoManager uses ApplicationInfo. If
// the chosen object is null the region is a null string.
QString TDmParse::ReaderRegion(const TSubmissionInfo* Q) const
{
    if (Q)
        return Q->Region;
    if (BackboneInfoManager && BackboneInfoManager->BackboneType != btApplication)
        return SubmissionInfo ? SubmissionInfo->Region : QString();
    return ApplicationInfo ? ApplicationInfo->Region : QString();
}

QString TDmParse::SectionTitleOf(const QString& name, const QString& region)
{
    // The slot comes from the address of the name's buffer, not from its text. Names that share a
    // buffer meet in the same slot; an equal text in another buffer may miss and is looked up
    // again. The text comparison below is still needed, because different names can fall into one
    // slot and an address can be reused.
    TTitleMemo& memo = m_titleMemo[(quintptr(name.constData()) >> 4) % m_titleMemo.size()];
    // Null and empty strings compare equal as text, hence the extra isNull test. The revision
    // check drops a title once its list has changed; where the region had no list there is nothing
    // to check, and the title stays until it is displaced or ForgetReaderMemos runs.
    if (memo.Valid && EqualTexts(memo.Name, name) && memo.Name.isNull() == name.isNull()
        && EqualTexts(memo.Region, region) && (!memo.List || memo.List->Revision() == memo.Revision))
        return memo.Title;
    // Cleared before the refill and set again at its end, so an exception from the look-up leaves
    // an invalid slot rather than a mix of the old and new entries.
    memo.Valid = false;
    const TStringList* list = TitleListOf(region);
    memo.Revision = list ? list->Revision() : 0;
    memo.Title = GetTitleFromTitleList(name, region, false);
    m_readTexts.Share(memo.Title);
    memo.Name = name;
    memo.Region = region;
    memo.List = list;
    memo.Valid = true;
    return memo.Title;
}

QString TDmParse::SharedElementName(const _xmlNode* element)
{
    const char* local = reinterpret_cast<const char*>(element->name);
    const char* prefix = element->ns && element->ns->prefix ? reinterpret_cast<const char*>(element->ns->prefix) : nullptr;
    // The hash only chooses the slot; the comparisons of local name and prefix decide whether it
    // is a hit. Two names with the same slot just displace each other. The element must have a
    // name, which ReadSectionInfo checks before it calls.
    quint32 hash = 2166136261u;
    for (const char* c = local; *c; ++c)
        hash = (hash ^ quint8(*c)) * 16777619u;
    if (prefix)
        for (const char* c = prefix; *c; ++c)
            hash = (hash ^ quint8(*c)) * 16777619u ^ 0x9e37u;
    TNameMemo& memo = m_nameMemo[hash % m_nameMemo.size()];
    if (memo.Valid && memo.HasPrefix == bool(prefix) && std::strcmp(memo.Local.constData(), local) == 0
        && (!prefix || std::strcmp(memo.Prefix.constData(), prefix) == 0))
        return memo.Name;
    memo.Valid = false;
    memo.Name = TXmlNode(const_cast<xmlNode*>(element)).NodeName();
    m_readTexts.Share(memo.Name);
    memo.Local = QByteArray(local);
    // Kept apart from the prefix text, so that an element without a prefix is told from one with a
    // prefix without comparing texts.
    memo.HasPrefix = prefix != nullptr;
    memo.Prefix = prefix ? QByteArray(prefix) : QByteArray();
    memo.Valid = true;
    return memo.Name;
}

void TDmParse::ForgetReaderMemos()
{
    // Besides the texts this drops the raw list pointers in the title slots. Those are followed on
    // the next look-up, so the memos have to be emptied before a title list is destroyed.
    for (TTitleMemo& memo : m_titleMemo)
        memo = TTitleMemo();
    for (TNameMemo& memo : m_nameMemo)
        memo = TNameMemo();
}

void TDmParse::ForgetContainerNames()
{
    m_containerNames.clear();
    // The last container holds a name and a sequence derived from the same look-ups, so it has to
    // go together with the map.
    m_lastContainer = TLastContainer();
}

QString TDmParse::ContainerFileOf(const QString& K)
{
    auto it = m_containerNames.constFind(K);
    if (it != m_containerNames.constEnd())
        return *it;
    QString result = K;
    // A name that is a file already is used as it is; a relative one is tested against the working
    // directory. Otherwise its relative part is joined to the backbone path with exactly one
    // slash: "/a/b" and "/a/b/" give the same result. The answer depends on the disk and on
    // BackbonePath, neither of which is part of the map's key.
    if (!QFileInfo(K).isFile()) {
        QString path = BackboneInfoManager->BackbonePath;
        if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        result = path + GetRelativePathFromURL(K);
    }
    // A simple bound: the map is emptied as a whole, not entry by entry. The test precedes the
    // insert, so it can reach 4097 entries before the next new name clears it. The call also
    // resets m_lastContainer, which ReadLeafInfo has to allow for.
    if (m_containerNames.size() > 4096)
        ForgetContainerNames();
    m_containerNames.insert(K, result);
    return result;
}

// Reads what the element and its ancestors say and puts it into D. The sequence, the section
// title, the regional title rule and the search on disk are left to ReadLeafInfo, because this
// part may run ahead on a worker. K must be the resolved container name.
void TDmParse::ReadLeafElement(const TXmlNode& X, const QString& K, const QString& ectdNum, TLeafDraft& D) const
{
    // 3.
    const TLeafAttributes A(X.Raw());
    D.Leaf = std::make_unique<TLeafInfo>();
    TLeafInfo* L = D.Leaf.get();
    L->ID = AttributeValue(A.ID);
    L->containerFile = K;
    L->parentSecProperties = GetNodePropertiesText(X);
    // 4.
    L->checksum = AttributeValue(A.Checksum);
    L->checksum_type = AttributeValue(A.ChecksumType);
    L->operation = AttributeValue(A.Operation);
    L->xlink_href = AttributeValue(A.Href);
    L->xlink_type = AttributeValue(A.Type);
    L->xml_lang = AttributeValue(A.Lang);
    // The presence of modified-file decides, not its content: an empty modified-file still wins
    // over a filled modified-leaf.
    L->modified_file = A.ModifiedFile ? AttributeValue(A.ModifiedFile) : AttributeValue(A.ModifiedLeaf);
    L->url = AttributeValue(A.AbsUrl);
    // 5. title (the region's own rule is the reader's)
    const TXmlNode titleNode = X.FirstChildElement(QStringLiteral("title"));
    if (!titleNode.IsNull()) {
        QString title = titleNode.Text();
        title.remove(QLatin1Char('\r'));
        title.remove(QLatin1Char('\n'));
        L->title = title.trimmed();
    }
    // 6.
    L->elementName = X.NodeName();
    L->application_version = AttributeValue(A.ApplicationVersion);
    L->version = AttributeValue(A.Version);
    L->font_library = AttributeValue(A.FontLibrary);
    L->keywords = AttributeValue(A.Keywords);
    // A plain attribute named "xlink" goes first, then the element's own xmlns:xlink declaration.
    // One declared further up in the document is not picked up here.
    if (A.Xlink)
        L->xmlns_xlink = AttributeValue(A.Xlink);
    else
        L->xmlns_xlink = OwnNamespaceDeclaration(X, "xlink");
    L->xlink_role = AttributeValue(A.Role);
    L->xlink_show = AttributeValue(A.Show);
    L->xlink_actuate = AttributeValue(A.Actuate);
    // 7. the section element
    TXmlNode E = X.Parent();
    QString sectionName;
    // Leaves nested in leaves are passed over, so the section is the nearest ancestor that is not
    // a leaf. For section/leaf/leaf the inner leaf gets the outer section.
    while (!E.IsNull() && E.IsElement()) {
        sectionName = E.NodeName();
        if (!LowerEquals(sectionName, QLatin1String("leaf")))
            break;
        E = E.Parent();
    }
    // At the top of the document the parent is the document node, not an element. It is turned
    // into a null node because sectionName then still holds the name of the last leaf passed,
    // which must not be stored as a section.
    if (!E.IsNull() && !E.IsElement())
        E = TXmlNode();
    L->SectionNodeName = E.IsNull() ? QString() : sectionName;
    // 8. section-specific country, for the EU and for any other region
    try {
        // A country attribute that is not blank sets both results, translated by
        // GetDestinationCodeValue. Otherwise the properties text is searched and just CountryEu is
        // set, with the text as it stands. The marker has 10 characters, so "[country: de]" is cut
        // from 10 up to the bracket at 12 and gives "de"; without a closing bracket the rest of
        // the text is taken.
        auto countryRule = [&](const TXmlNode& Y) {
            const QString country = Y.Attribute(QStringLiteral("country")).trimmed();
            if (Y.HasAttribute(QStringLiteral("country")) && !country.isEmpty()) {
                D.CountryEu = GetDestinationCodeValue(Y.Attribute(QStringLiteral("country")));
                D.CountryOther = D.CountryEu;
            } else {
                const QString marker = QStringLiteral("[country: ");
                const int at = L->parentSecProperties.indexOf(marker);
                if (at >= 0) {
                    const int from = at + marker.size();
                    const int end = L->parentSecProperties.indexOf(QLatin1Char(']'), from);
                    D.CountryEu = end < 0 ? L->parentSecProperties.mid(from) : L->parentSecProperties.mid(from, end - from);
                }
            }
        };
        const QString& name = L->SectionNodeName;
        if (LowerEquals(name, QLatin1String("specific")) || LowerEquals(name, QLatin1String("pi-doc"))) {
            countryRule(E);
        } else if (L->SectionNodeName == QLatin1String("node-extension")) {
            // Only the EU reads a node extension's parent.
            const TXmlNode up = E.Parent();
            if (!up.IsNull() && up.IsElement()) {
                const QString upName = up.NodeName().toLower();
                if (upName == QLatin1String("specific") || upName == QLatin1String("pi-doc")) {
                    countryRule(up);
                    // The rule may have filled both countries, but ReadLeafInfo gives CountryOther
                    // to regions other than the EU, for which this parent must not count.
                    D.CountryOther.clear();
                }
            }
        }
    } catch (...) {
    }
    // 11. the document's path as joined, before it is looked for on disk: the
    // leaf gets it as when it is found there (the reader looks for it).
    D.HasReference = !IsBlank(L->xlink_href);
    if (D.HasReference) {
        // A relative href is resolved against the folder of the container, or of the XML document
        // itself when K is blank. The result replaces the abs_url value read above, which survives
        // only in a leaf without a reference.
        const QString base = !K.trimmed().isEmpty() ? GetFileFolder(K) : GetFileFolder(DocumentFileOf(X));
        L->url = GetAbsolutePathEx(base, L->xlink_href);
        L->relativePath = RelativePathFromURL(L->url, ectdNum);
    }
    D.EctdNum = ectdNum;
    // Equal texts share one buffer: values that repeat from leaf to leaf are tried against
    // this thread's last ones first; the values of one document's leaf come together.
    thread_local std::array<QString, 18> last;
    TStringPool& texts = m_readTexts;
    size_t slot = 0;
    // The position in this list is the index into last, so a field is compared with the same field
    // of the previous leaf. The list has 18 entries; adding one means enlarging the array as well,
    // or the index runs past its end.
    for (QString* text : {&L->containerFile, &L->parentSecProperties, &L->checksum_type, &L->operation,
                          &L->xlink_type, &L->xml_lang, &L->elementName, &L->application_version, &L->version,
                          &L->font_library, &L->keywords, &L->xmlns_xlink, &L->xlink_role, &L->xlink_show,
                          &L->xlink_actuate, &L->SectionNodeName, &D.CountryEu, &D.CountryOther})
        texts.Share(*text, last[slot++]);
    texts.ShareGroup({&L->ID, &L->checksum, &L->xlink_href, &L->title, &L->url, &L->modified_file,
                      &L->relativePath});
    // Assigned after the sharing so that both members use the one shared buffer.
    if (D.HasReference)
        L->OriginalURL = L->url;
    D.Stf = IsSTFLeafInfo(L);
    // The shared text: the reader compares it with the container it resolved from the same one.
    D.Container = L->containerFile;
}

// For callers with no use for the STF flag, which is dropped here.
std::unique_ptr<TLeafInfo> TDmParse::ReadLeafInfo(TXmlNode X, TSubmissionInfo* Q0)
{
    bool stf = false;
    return ReadLeafInfo(X, Q0, stf);
}

std::unique_ptr<TLeafInfo> TDmParse::ReadLeafInfo(TXmlNode X, TSubmissionInfo* Q0, bool& stf)
{
    // 1. container file
    QString K;
    const xmlNode* raw = X.Raw();
    TLeafDrafts* drafts = m_leafDrafts;
    // The container is sought in three places: the draft store, the element's own attribute, and
    // last the name of the document that holds the element.
    if (const QString* own = drafts ? drafts->OwnContainer(raw) : nullptr) {
        K = *own; // the element's own attribute, as read ahead
    } else if (const xmlAttr* stamped = raw && raw->type == XML_ELEMENT_NODE ? FindOwnAttribute(raw, "container_file") : nullptr) {
        K = AttributeValue(stamped);
    } else {
        K = DocumentFileOf(X);
        // Stamps the element itself, so a later read finds the attribute in the branch above and
        // no longer depends on the document it sits in.
        X.SetAttribute(kContainerFile, K);
    }
    // 2. the leaf's sequence
    TSubmissionInfo* Q = Q0;
    if (!IsBlank(K)) {
        TLastContainer& last = m_lastContainer;
        const TObjectList<TSubmissionInfo>* list = ApplicationInfo ? &ApplicationInfo->SubmissionList : nullptr;
        const quint64 revision = list ? list->Revision() : 0;
        const qsizetype count = list ? list->Count() : 0;
        // Neighbouring leaves mostly come from one file, so the last answer is tried first. It
        // holds a raw pointer to a sequence, hence the check that the submission list has kept its
        // revision and count.
        if (!(last.Valid && last.Revision == revision && last.Count == count && EqualTexts(last.Key, K))) {
            last.Valid = false;
            // This call can empty the container memos and with them the very record that last
            // refers to. The name is therefore held in a local and the fields are filled after
            // both look-ups.
            QString name = ContainerFileOf(K);
            TSubmissionInfo* sequence = GetSubmissionByContainerFile(name);
            last.Key = K;
            last.Name = std::move(name);
            last.Sequence = sequence;
            last.Revision = revision;
            last.Count = count;
            last.Valid = true;
        }
        // From here on K is the resolved file name, the form by which a draft is looked up and
        // which is stored in the leaf. If no sequence belongs to the file, the caller's Q0 stays
        // in place.
        K = last.Name;
        if (last.Sequence)
            Q = last.Sequence;
    }
    // 3. - 8. from the element: read ahead on a worker (taken in place), or now
    static const QString kNoNumber;
    const QString& ectdNum = BackboneInfoManager ? BackboneInfoManager->EctdNum : kNoNumber;
    TLeafDraft read;
    // A draft is asked for by element, container and number, so one made under other conditions
    // need not be used. The pointer may lead into the store or to the local read; the rest of the
    // method treats both alike.
    TLeafDraft* D = drafts ? drafts->Take(raw, K, ectdNum) : nullptr;
    if (!D) {
        ReadLeafElement(X, K, ectdNum, read);
        D = &read;
    }
    // Moves the leaf out of the draft, which from here on serves for its other fields only.
    std::unique_ptr<TLeafInfo> L = std::move(D->Leaf);
    const QString& region = ApplicationInfo->Region;
    // Korean titles are reduced to the text in the first brackets: in "Report [abc] x" the
    // brackets are at 7 and 11, so 3 characters from 8 give "abc". If the first closing bracket is
    // missing or stands before the opening one, the title becomes empty.
    if (region == QLatin1String("kr") && L->title.contains(QLatin1Char('['))) {
        const int open = L->title.indexOf(QLatin1Char('['));
        const int close = L->title.indexOf(QLatin1Char(']'));
        L->title = close > open ? L->title.mid(open + 1, close - open - 1) : QString();
    }
    L->SectionSpecificCountry = std::move(region == QLatin1String("eu") ? D->CountryEu : D->CountryOther);
    // 9. - 10.
    L->SectionValue = SectionTitleOf(L->SectionNodeName, ReaderRegion(Q0));
    L->OwnerFileName = K;
    // The sequence that the container file belongs to, which can differ from the Q0 passed in. The
    // section title above goes by the region of Q0 all the same.
    L->SubmInfo = Q;
    L->Status = 254;
    // 11. document path: found by the worker in the set this reading trusts, or
    // on disk, it is a file on disk (the leaf holds it as read); else looked for.
    stf = D->Stf;
    if (D->HasReference && !((D->FoundIn && D->FoundIn == m_existingFiles) || D->OnDisk)) {
        const QString path = L->url;
        L->url = ResolveExistingPath(path);
        // A different path makes everything derived from the old one stale. The original URL, the
        // relative path and the STF flag are worked out again, and the prepared name key is
        // dropped so that it is not handed on below.
        if (L->url != path) {
            m_readTexts.Share(L->url);
            L->OriginalURL = L->url;
            L->relativePath = GetRelativePathFromURL(L->url);
            m_readTexts.Share(L->relativePath);
            D->NameKey.reset();
            stf = IsSTFLeafInfo(L.get());
        }
    }
    // The receiver gets a bare pointer while the leaf is still owned here. Returning the
    // unique_ptr moves the ownership but not the object, so the address remains the same.
    if (D->HasReference && D->NameKey && LeafNameKeysAhead)
        LeafNameKeysAhead(L.get(), std::move(*D->NameKey));
    thread_local std::array<QString, 2> last;
    m_readTexts.Share(L->SectionValue, last[0]);
    m_readTexts.Share(L->OwnerFileName, last[1]);
    return L;
}

// Without a sequence, the leaf's sequence comes from its container file alone and stays null if
// none is found.
std::unique_ptr<TLeafInfo> TDmParse::GetLeafInfoByLeafNode(TXmlNode leafNode)
{
    return ReadLeafInfo(leafNode, nullptr);
}

// Works out the names first, then gathers the attributes that the region lists for this tag, and
// finally appends their display texts to CompositeName. FriendlyName keeps the bare title. Q may
// be null, in which case the region comes from ReaderRegion.
std::unique_ptr<TSectionInfo> TDmParse::ReadSectionInfo(const TXmlNode& X, TSubmissionInfo* Q)
{
    auto S = std::make_unique<TSectionInfo>();
    S->SubmInfo = Q;
    const xmlNode* raw = X.Raw();
    // An element's name comes shared, and so does the title list's answer.
    bool tagShared = raw && raw->type == XML_ELEMENT_NODE && raw->name;
    bool titleShared = false;
    S->TagName = tagShared ? SharedElementName(raw) : X.NodeName();
    S->EmptySection = X.FirstChild().IsNull(); // no child node at all, without counting them
    const QString region = ReaderRegion(Q);

    thread_local std::array<QString, 2> last;
    if (S->TagName != QLatin1String("node-extension")) {
        if (Q && Q->Region == QLatin1String("au") && Q->M1DTDVersion >= QLatin1String("3.1")
            && S->TagName == QLatin1String("m1-3-1-3-pack-ins")) {
            // From version 3.1, compared as text, this Australian section goes by a tag of its
            // own. Title, display names and path segment are then taken from the new tag, which no
            // longer equals the element's name.
            S->TagName = QStringLiteral("m1-3-1-3-pack-ins-3.1");
            tagShared = false;
        }
        // Shared before the title is looked up, because SectionTitleOf picks its slot by the
        // buffer's address. A fresh buffer for the same tag would tend to miss the memo.
        if (!tagShared)
            m_readTexts.Share(S->TagName, last[0]);
        tagShared = true;
        S->FriendlyName = SectionTitleOf(S->TagName, region);
        S->CompositeName = S->FriendlyName;
        titleShared = true;
    } else {
        const TXmlNode title = X.FirstChildElement(QStringLiteral("title"));
        if (!title.IsNull()) {
            S->FriendlyName = title.Text();
            S->CompositeName = S->FriendlyName;
        }
    }
    // The capitalised form is what the attribute part below tests for. It goes by the title, not
    // the tag, so a node extension titled "specific" is handled the same way.
    if (S->FriendlyName == QLatin1String("specific")) {
        S->FriendlyName = QStringLiteral("Specific");
        S->CompositeName = S->FriendlyName;
        titleShared = false;
    }
    if (!tagShared)
        m_readTexts.Share(S->TagName, last[0]);
    if (!titleShared)
        m_readTexts.Share(S->FriendlyName, last[1]);
    // Looks idle but is not: the texts are equal, and the assignment makes both members use one
    // buffer.
    if (S->CompositeName == S->FriendlyName)
        S->CompositeName = S->FriendlyName;

    const QList<TXmlNode> attributes = X.Attributes();
    if (attributes.isEmpty())
        return S;

    const bool specific = S->FriendlyName == QLatin1String("Specific");
    QStringList wanted;
    if (specific) {
        wanted << QStringLiteral("country");
    } else if (const TStringList* names = DisplayNameListOf(region)) {
        S->SortingIndex = names->IndexOf(S->TagName);
        for (int i = 0; i < names->Count(); ++i) {
            // An entry has the form tag|attribute=display. In "m1|form-type=Form" the bar is at 2
            // and the equals sign at 12, so 9 characters from 3 give "form-type". Without an
            // equals sign the rest of the entry is the attribute. A tag may have several entries,
            // and their order becomes the order of the properties.
            const QString& entry = (*names)[i];
            const int bar = entry.indexOf(QLatin1Char('|'));
            if (bar < 0 || QStringView(entry).left(bar) != S->TagName)
                continue;
            const int eq = entry.indexOf(QLatin1Char('='), bar + 1);
            wanted << (eq < 0 ? entry.mid(bar + 1) : entry.mid(bar + 1, eq - bar - 1));
        }
    }

    // Stays null without user settings; the US codes below are then shown as they were read.
    const TUS33Features* us33 = UserSettings ? UserSettings->US33Feature.get() : nullptr;
    QString summary = QStringLiteral(" <");
    for (const QString& w : wanted) {
        const TXmlNode* attr = nullptr;
        for (const TXmlNode& a : attributes)
            if (a.NodeName() == w) {
                attr = &a;
                break;
            }
        if (!attr)
            continue;
        // Added before the value is looked at, so an attribute that is present but blank still
        // becomes a property. It is merely left out of the summary.
        TPropertyValueObject* P = S->PropertyValueObjectList.Emplace();
        P->PropertyName = attr->NodeName();
        if (!specific) {
            P->DisplayName = GetPropertyDisplayName(S->TagName, w, region);
            P->Value = attr->Text();
        } else {
            P->DisplayName = QStringLiteral("Country");
            P->Value = attr->Text();
            // Reading an EU section can thus add an envelope to the sequence. Repeats do no harm,
            // since AddEUCountryEnvelope returns early for a country it already has and for a null
            // sequence.
            if (region == QLatin1String("eu"))
                AddEUCountryEnvelope(Q, P->Value);
        }
        P->Value = P->Value.trimmed();
        if (P->Value.isEmpty())
            continue;
        // P->Value keeps the code as written in the XML; the branches below change just the text
        // shown in the summary.
        const QString& v = P->Value;
        QString display = v;
        if (w == QLatin1String("form-type")) {
            if (us33)
                display = LookupListValue(v, us33->FormTypes);
        } else if (w == QLatin1String("promotional-material-audience-type")) {
            if (us33)
                display = LookupListValue(v, us33->PromotionalMaterialAudienceTypes);
        } else if (w == QLatin1String("promotional-material-doc-type")) {
            if (us33)
                display = LookupListValue(v, us33->PromotionalMaterialDocTypes);
        } else if (w == QLatin1String("promotional-material-type")) {
            if (us33)
                display = LookupListValue(v, us33->PromotionalMaterialTypes);
        } else if (w == QLatin1String("issue-date")) {
            // Rearranges by position: YYYYMMDD becomes MM/DD/YYYY, with the month from index 4,
            // the day from the last two characters and the year from the first four. The value is
            // not checked for being a date.
            display = v.mid(4, 2) + QLatin1Char('/') + v.right(2) + QLatin1Char('/') + v.left(4);
        } else if (w == QLatin1String("xml:lang")) {
            display = GetLanguageName(v);
        } else if (w == QLatin1String("country")) {
            display = GetDestinationCodeValue(v);
        } else if (w == QLatin1String("type")) {
            display = GetPicDocTypeDisplay(v);
        }
        summary += display + QStringLiteral(", ");
    }
    summary += QLatin1Char('>');
    // Removes the separator after the last value: " <a, b, >" becomes " <a, b>". If no value was
    // added the text is " <>", and CompositeName stays as it was.
    summary.replace(QStringLiteral(", >"), QStringLiteral(">"));
    if (summary != QLatin1String(" <>"))
        S->CompositeName += summary;
    LogDebug(S->TagName + QStringLiteral(" : ") + QString::number(S->PropertyValueObjectList.Count()));
    return S;
}

// Joins the tag and the values that are not empty with underscores: tag "x" with the values "a",
// "" and "b" gives "x_a_b". The result follows the order of the property list.
QString TDmParse::GetSectionPathSegment(const TSectionInfo* section) const
{
    if (!section)
        return QString();
    QString segment = section->TagName;
    for (const TPropertyValueObject* p : section->PropertyValueObjectList)
        if (p && !p->Value.isEmpty())
            segment += QLatin1Char('_') + p->Value;
    return segment;
}

// A record is added before those of its children, so parents precede their descendants in the item
// list. S takes over the leaves and sections, while records and child lists refer to them by
// pointer. ParentRecord and ParentSection may be null at the top.
void TDmParse::BuildSectionItemList(const TXmlNode& X, PItemNodeInfo ParentRecord, TSectionInfo* ParentSection,
                                    TSubmissionInfo* S)
{
    if (X.IsNull() || !S)
        return;
    const bool nodeExtension = WrittenNameIs(X.Raw(), "node-extension");
    // The children are walked in place: nothing below changes the siblings.
    for (xmlNode* child = X.Raw()->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        const TXmlNode Y(child);
        // Events can run their handlers here, in the middle of the walk. The current child and the
        // parent records are still in use, so a handler must not remove them.
        ProcessPendingEvents();
        // ReadSectionInfo has already used this title as the name of the extension; without the
        // skip it would turn up as a section of its own.
        if (nodeExtension && WrittenNameIs(child, "title"))
            continue;
        if (WrittenNameIs(child, "study")) {
            // A study is read as a whole, so there is no recursion into it: its leaves come from
            // StudyLeafList. If the parser returns null, the element and what it contains are left
            // out of the list.
            TStudySection* study = ParseStudySection(Y, S);
            if (!study)
                continue;
            PItemNodeInfo record = S->AddItemNodeInfo();
            record->NodeType = ntStudySection;
            record->docType = dtOTHER;
            record->StudySection = study;
            record->ParentItemNodeInfo = ParentRecord;
            if (ParentSection)
                ParentSection->ChildECTDsList.Emplace(ntStudySection, study);
            for (TLeafInfo* leaf : study->StudyLeafList) {
                PItemNodeInfo leafRecord = S->AddItemNodeInfo();
                leafRecord->NodeType = ntLeaf;
                leafRecord->docType = dtOTHER;
                leafRecord->LeafInfo = leaf;
                leafRecord->ParentItemNodeInfo = record;
                // The leaves hang below the study, both by record and by child list, and not below
                // the section around it.
                study->ChildECTDsList.Emplace(ntLeaf, leaf);
            }
            continue;
        }
        if (WrittenNameIs(child, "leaf")) {
            bool stf = false;
            TLeafInfo* L = S->AdoptLeafInfo(ReadLeafInfo(Y, S, stf));
            // The region is that of the leaf's own sequence, which need not be S. A modified file
            // is looked up just for an operation that is given and is not "new", and one written
            // in the XML is kept.
            if (L->SubmInfo && L->SubmInfo->Region == QLatin1String("kr") && L->modified_file.isEmpty()
                && !L->operation.isEmpty() && L->operation != QLatin1String("new"))
                L->modified_file = GetKRLeafModifyFile(L);
            PItemNodeInfo record = S->AddItemNodeInfo();
            record->NodeType = ntLeaf;
            record->docType = dtOTHER;
            record->LeafInfo = L;
            record->ParentItemNodeInfo = ParentRecord;
            // Set for the whole application by a single STF leaf; nothing in this walk resets it.
            if (stf)
                ApplicationInfo->ContainSTF = true;
            if (ParentSection)
                ParentSection->ChildECTDsList.Emplace(ntLeaf, L);
            continue;
        }
        // a section
        TSectionInfo* section = S->AdoptSectionInfo(ReadSectionInfo(Y, S));
        // Taken from the record and not from ParentSection. It is null at the top and below a
        // record that is not a section.
        TSectionInfo* parentOfRecord = ParentRecord ? ParentRecord->SectionInfo : nullptr;
        section->parentSectionInfo = parentOfRecord;
        // Marks the direct parent only; sections further up are not told.
        if (section->EmptySection && parentOfRecord)
            parentOfRecord->HasEmptySection = true;
        PItemNodeInfo record = S->AddItemNodeInfo();
        record->NodeType = ntSection;
        record->docType = dtOTHER;
        record->SectionInfo = section;
        record->ParentItemNodeInfo = ParentRecord;
        if (ParentSection)
            ParentSection->ChildECTDsList.Emplace(ntSection, section);
        // The new record and section become the parents one level down. The depth of the calls
        // follows the nesting of the XML, and a section without children returns after an empty
        // loop.
        BuildSectionItemList(Y, record, section, S);
    }
}
