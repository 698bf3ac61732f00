/*
 * Turns the objects of the review service into XML text and back. Writers join small element
 * strings, escaping each value on the way in, and nest an inner object by appending its own ToXML.
 * FromXML parses a text through readWhole and hands the root to ReadElement, which lets walk
 * dispatch on the child names; an inner object reads its own child element in place. Readers
 * assign only the fields whose elements are present, so an object that is read again keeps its
 * earlier value for a missing element. The two directions are not mirror images: a task's isValid,
 * for one, is read but not written.
 */
#include "review/servicexml.h"

#include "core/base/log.h"
#include "core/xml/xmldom.h"
#include "review/reviewsettings.h"

#include <libxml/tree.h>

#include <cstring>

namespace {

// Opens tasks and notes, which are written as whole documents. Annotated objects and review
// statuses go out without it, because an XML declaration may stand only at the very start of a
// document and these are nested in others.
const QString kDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
const QString kCDataOpen = QStringLiteral("<![CDATA[");
const QString kCDataClose = QStringLiteral("]]>");

// The content goes in as it stands, so it must be escaped or wrapped before the call; plain and
// cdata do that. Empty content still gives an open and a close tag.
QString element(const QString& name, const QString& escapedContent)
{
    return u'<' + name + u'>' + escapedContent + QStringLiteral("</") + name + u'>';
}
// A field outside CDATA.
QString plain(const QString& name, const QString& value) { return element(name, EscapeXmlText(value)); }
// A free-text field inside CDATA.
QString cdata(const QString& name, const QString& value) { return element(name, WrapCData(value)); }
// "id" and "pid" are written only when not blank; the value untrimmed.
QString optionalId(const QString& name, const QString& value)
{
    // Trimming serves the test only: "  " writes nothing, while " 7 " gives "<id> 7 </id>".
    return value.trimmed().isEmpty() ? QString() : plain(name, value);
}

// Parses a whole object document; the root element or null (logged).
TXmlDocPtr parseObject(const QString& xml, bool* parsed)
{
    QString message;
    // The size limit is fetched at each parse, so a limit changed through SetReviewSettings holds
    // from the next document on.
    TXmlDocPtr doc = ParseStrictXmlText(xml, GetReviewSettings().MaxAnswerBytes, nullptr, &message);
    *parsed = doc != nullptr;
    if (!doc)
        LogDebug(QStringLiteral("Error message: ") + message);
    return doc;
}

// Reads the document's root with the object's in-place reader.
template <class T>
bool readWhole(T& object, const QString& xml)
{
    bool parsed = false;
    // The root element belongs to the document, so doc has to live until ReadElement returns.
    // Nothing in the object points into the tree afterwards, since the readers keep QString
    // copies.
    const TXmlDocPtr doc = parseObject(xml, &parsed);
    if (doc)
        object.ReadElement(xmlDocGetRootElement(doc.get()));
    return parsed;
}

// Calls f(name, child) for each child element of an element named `name`.
template <class F>
void walk(const _xmlNode* element, const char* name, F f)
{
    // A null element ends here too, so ReadElement can be handed a missing root. Only direct
    // children are visited; text, comments and line breaks between them are skipped. The name
    // given to f is a view into the parser's memory and must not be kept beyond the document.
    if (!ReviewNodeIs(element, name))
        return;
    // a prefixed child matches none of the readers' names
    for (const xmlNode* c = element->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            f(c->ns && c->ns->prefix ? QLatin1String("") : QLatin1String(reinterpret_cast<const char*>(c->name)), c);
}

// An exact comparison: "true", "01" or " 1" count as false, and so does an empty element.
bool isOne(const _xmlNode* node) { return ReviewNodeText(node) == QLatin1String("1"); }

} // namespace

// ---------------------------------------------------------------- texts

QString WrapCData(const QString& text)
{
    // The text passes unchanged only if no "]]>" stands between its opening and closing marks.
    // "<![CDATA[a]]>" is kept, but "<![CDATA[a]]>b<![CDATA[c]]>" is not one section and gets
    // wrapped. The shortest text that qualifies is the empty section, 9 + 3 = 12 characters.
    if (text.startsWith(kCDataOpen) && text.endsWith(kCDataClose) && text.size() >= kCDataOpen.size() + kCDataClose.size() &&
        !text.mid(kCDataOpen.size(), text.size() - kCDataOpen.size() - kCDataClose.size()).contains(kCDataClose))
        return text;
    QString inner = text;
    // Ends the section after "]]" and opens a new one before ">", so the closing mark never
    // appears whole inside the content. "a]]>b" becomes "<![CDATA[a]]]]><![CDATA[>b]]>", which a
    // parser joins to "a]]>b" again.
    inner.replace(kCDataClose, QStringLiteral("]]]]><![CDATA[>"));
    return kCDataOpen + inner + kCDataClose;
}

QString UnescapeXmlEntities(const QString& text)
{
    // Each of the five entities starts with an ampersand, so without one there is nothing to
    // replace and the copy and five scans are saved.
    if (!text.contains(u'&'))
        return text;
    QString s = text;
    s.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    s.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    s.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    s.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    s.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    return s;
}

// Works in a single pass over the source, so an ampersand it writes is not escaped a second time:
// "a<b&c" becomes "a&lt;b&amp;c". Quotes are left alone, which is enough for element content but
// not for an attribute value.
QString EscapeXmlText(const QString& text)
{
    QString s;
    // Only a lower bound, since entities are longer than the characters they replace; the string
    // grows if it has to.
    s.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            s += QStringLiteral("&amp;");
        else if (c == u'<')
            s += QStringLiteral("&lt;");
        else if (c == u'>')
            s += QStringLiteral("&gt;");
        else
            s += c;
    }
    return s;
}

QString ReviewNodeName(const _xmlNode* node)
{
    if (!node || !node->name)
        return QString();
    const QString local = QString::fromUtf8(reinterpret_cast<const char*>(node->name));
    // The prefix is the one written in the document, not the namespace address behind it, so two
    // prefixes for the same namespace give two different names. An element in a default namespace
    // has no prefix and keeps its bare name.
    if (node->type == XML_ELEMENT_NODE && node->ns && node->ns->prefix)
        return QString::fromUtf8(reinterpret_cast<const char*>(node->ns->prefix)) + u':' + local;
    return local;
}

// A prefixed element matches no name at all, not even one spelled with its prefix. An element in a
// default namespace does match, because only the prefix is looked at. The comparison is
// case-sensitive.
bool ReviewNodeIs(const _xmlNode* node, const char* name)
{
    if (!node || !node->name || (node->type == XML_ELEMENT_NODE && node->ns && node->ns->prefix))
        return false;
    return std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// A null node gives a null string, an element without children an empty one that is not null.
// Callers that only test isEmpty see no difference between them.
QString ReviewNodeText(const _xmlNode* node)
{
    if (!node)
        return QString();
    // most elements hold one text: read it in place
    if (node->type == XML_ELEMENT_NODE) {
        const xmlNode* only = node->children;
        if (!only)
            return QString::fromUtf8("");
        // One text or CDATA child holds the whole content and is decoded straight from the node.
        // As soon as there is a second child, such as text next to a CDATA section or two sections
        // from a split "]]>", the general way below has to join the pieces.
        if (!only->next && (only->type == XML_TEXT_NODE || only->type == XML_CDATA_SECTION_NODE))
            return QString::fromUtf8(only->content ? reinterpret_cast<const char*>(only->content) : "");
    }
    // libxml2 returns a newly allocated buffer with the text of all descendants joined; it belongs
    // to this function and has to be released with xmlFree once the QString copy is made.
    xmlChar* content = xmlNodeGetContent(node);
    const QString text = content ? QString::fromUtf8(reinterpret_cast<const char*>(content)) : QString();
    xmlFree(content);
    return text;
}

bool IsReviewElement(const _xmlNode* node) { return node && node->type == XML_ELEMENT_NODE; }

// ---------------------------------------------------------------- TAnnotatedObject

QString TAnnotatedObject::ToXML() const
{
    // Written without a declaration, since it is embedded in tasks, notes and review statuses.
    // Apart from pageNum, a field is written even when empty, so the element sequence stays the
    // same. The region element carries ApplicationRegion, the one field whose name differs from
    // its element.
    QString x = QStringLiteral("<annotatedObject>");
    x += plain(QStringLiteral("objectType"), objectType);
    x += cdata(QStringLiteral("ectdNum"), ectdNum);
    x += plain(QStringLiteral("ectdSeqNum"), ectdSeqNum);
    x += cdata(QStringLiteral("sectionName"), sectionName);
    x += plain(QStringLiteral("leafId"), leafId);
    x += cdata(QStringLiteral("relativePath"), relativePath);
    // A blank page number leaves the element out altogether instead of sending an empty one; a
    // value with blanks around it is sent untrimmed.
    if (!pageNum.trimmed().isEmpty())
        x += plain(QStringLiteral("pageNum"), pageNum);
    x += cdata(QStringLiteral("eCTDPath"), eCTDPath);
    x += plain(QStringLiteral("region"), ApplicationRegion);
    return x + QStringLiteral("</annotatedObject>");
}

bool TAnnotatedObject::FromXML(const QString& xml) { return readWhole(*this, xml); }

void TAnnotatedObject::ReadElement(const _xmlNode* e)
{
    // Each child's text is fetched before its name is looked at, and ReadField then decides
    // whether it has a field for it.
    walk(e, "annotatedObject", [this](QLatin1String n, const xmlNode* c) { ReadField(n, ReviewNodeText(c)); });
}

// Works on a name and a text alone, so it does not depend on a node tree. A name that is not in
// the chain is passed over without a log line; a repeated one overwrites the earlier value.
void TAnnotatedObject::ReadField(QLatin1String n, const QString& text)
{
    if (n == QLatin1String("objectType"))
        objectType = text;
    else if (n == QLatin1String("eCTDPath"))
        eCTDPath = UnescapeXmlEntities(text);
    else if (n == QLatin1String("region"))
        ApplicationRegion = text;
    else if (n == QLatin1String("ectdNum"))
        ectdNum = UnescapeXmlEntities(text);
    else if (n == QLatin1String("ectdSeqNum"))
        ectdSeqNum = text;
    else if (n == QLatin1String("sectionName"))
        sectionName = text;
    else if (n == QLatin1String("leafId"))
        leafId = text;
    else if (n == QLatin1String("relativePath"))
        relativePath = UnescapeXmlEntities(text);
    else if (n == QLatin1String("pageNum"))
        pageNum = text;
}

bool TAnnotatedObject::EqualTo(const TAnnotatedObject* other) const
{
    if (!other) {
        LogDebug(QStringLiteral("OtherAnnotatedObject is null."));
        return false;
    }
    // The type picks the fields compared below, so both objects must have the same one before the
    // choice makes sense.
    if (objectType != other->objectType)
        return false;
    // One bit for each field that can take part, so that a type's identity is a sum of bits: a
    // Submission uses 1 + 2 + 32 = 35, a Leaf all six, 63. pageNum and eCTDPath have no bit and
    // never influence the result.
    enum : unsigned { Num = 1, Seq = 2, Section = 4, Leaf = 8, Path = 16, Region = 32 };
    unsigned fields = 0;
    // A type missing from this chain makes the method return false, even when an object is
    // compared with itself. A new object type therefore needs a branch here before two of its
    // objects can be equal.
    const QString& t = objectType;
    if (t == QLatin1String("Leaf") || t == QLatin1String("NeeSLeaf") || t == QLatin1String("STFLeaf") ||
        t == QLatin1String("STFSection") || t == QLatin1String("STFComposite"))
        fields = Num | Seq | Section | Leaf | Path | Region;
    else if (t == QLatin1String("NeeSSection") || t == QLatin1String("Section"))
        fields = Num | Seq | Section | Path | Region;
    else if (t == QLatin1String("Document"))
        fields = Num | Seq | Path | Region;
    else if (t == QLatin1String("Module"))
        fields = Num | Seq | Section | Region;
    else if (t == QLatin1String("Submission"))
        fields = Num | Seq | Region;
    else
        return false;
    // A field whose bit is not set counts as equal. Two Modules with the same number, sequence,
    // section and region are equal even if their relativePath or leafId differ, while two Leaf
    // objects with different leafId are not.
    return (!(fields & Num) || ectdNum == other->ectdNum) && (!(fields & Seq) || ectdSeqNum == other->ectdSeqNum) &&
           (!(fields & Section) || sectionName == other->sectionName) &&
           (!(fields & Leaf) || leafId == other->leafId) && (!(fields & Path) || relativePath == other->relativePath) &&
           (!(fields & Region) || ApplicationRegion == other->ApplicationRegion);
}

// ---------------------------------------------------------------- users

bool TUserPrivilege::FromXML(const QString& xml) { return readWhole(*this, xml); }

// The three values stay texts as the service sends them; their meaning is left to the code that
// tests them, as the status editor does with reviewStatus.
void TUserPrivilege::ReadElement(const _xmlNode* e)
{
    walk(e, "privilege", [this](QLatin1String n, const xmlNode* c) {
        if (n == QLatin1String("reviewNote"))
            reviewNote = ReviewNodeText(c);
        else if (n == QLatin1String("createTask"))
            createTask = ReviewNodeText(c);
        else if (n == QLatin1String("reviewStatus"))
            reviewStatus = ReviewNodeText(c);
    });
}

bool TUserDisplay::FromXML(const QString& xml) { return readWhole(*this, xml); }

void TUserDisplay::ReadElement(const _xmlNode* e)
{
    // The object is called displayName in the XML, not after its class, and middleName lands in
    // midName.
    walk(e, "displayName", [this](QLatin1String n, const xmlNode* c) {
        if (n == QLatin1String("firstName"))
            firstName = UnescapeXmlEntities(ReviewNodeText(c));
        else if (n == QLatin1String("middleName"))
            midName = UnescapeXmlEntities(ReviewNodeText(c));
        else if (n == QLatin1String("lastName"))
            lastName = UnescapeXmlEntities(ReviewNodeText(c));
    });
}

// Both parts exist from the start, because ReadElement calls into them without a null check.
// Whoever resets one of them must put another in its place before the next read.
TUser::TUser() : privilege(std::make_unique<TUserPrivilege>()), displayName(std::make_unique<TUserDisplay>()) {}
TUser::~TUser() = default;

bool TUser::FromXML(const QString& xml) { return readWhole(*this, xml); }

void TUser::ReadElement(const _xmlNode* e)
{
    // The flags go through isOne and become booleans, while the other simple fields keep their
    // text. The inner objects get the child node itself, and their readers check its name once
    // more.
    walk(e, "user", [this](QLatin1String n, const xmlNode* c) {
        if (n == QLatin1String("id"))
            id = ReviewNodeText(c);
        else if (n == QLatin1String("groupId"))
            groupId = ReviewNodeText(c);
        else if (n == QLatin1String("groupName"))
            groupName = ReviewNodeText(c);
        else if (n == QLatin1String("isAdminUser"))
            isAdminUser = isOne(c);
        else if (n == QLatin1String("isActive"))
            isActive = isOne(c);
        else if (n == QLatin1String("isInlineUser"))
            isInlineUser = isOne(c);
        else if (n == QLatin1String("password"))
            password = ReviewNodeText(c);
        else if (n == QLatin1String("privilege"))
            privilege->ReadElement(c);
        else if (n == QLatin1String("displayName"))
            displayName->ReadElement(c);
        else if (n == QLatin1String("domain__username")) {
            // One element fills two fields, decoded once. userName has no element of its own here,
            // so it stays empty for a user whose XML lacks this one.
            domainUserName = UnescapeXmlEntities(ReviewNodeText(c));
            userName = domainUserName;
        } else if (n == QLatin1String("domainName"))
            domainName = ReviewNodeText(c);
        else if (n == QLatin1String("using__agent"))
            usingAgent = isOne(c);
    });
}

// ---------------------------------------------------------------- TTask

TTask::TTask() : AnnotatedObject(std::make_unique<TAnnotatedObject>()) {}
TTask::~TTask() = default;

// The id is left out when blank, as for a task that has none yet. isValid is not sent, though the
// reader accepts it. Free texts and user names travel in CDATA, the coded fields as escaped text.
QString TTask::ToXML() const
{
    QString x = kDeclaration + QStringLiteral("<task>");
    x += optionalId(QStringLiteral("id"), id);
    x += AnnotatedObject->ToXML();
    x += cdata(QStringLiteral("jobDescription"), jobDescription);
    x += plain(QStringLiteral("status"), status);
    x += plain(QStringLiteral("taskCategory"), taskCategory);
    x += plain(QStringLiteral("dueDate"), dueDate);
    x += cdata(QStringLiteral("createdBy"), createdBy);
    x += plain(QStringLiteral("createTime"), createTime);
    x += cdata(QStringLiteral("modifiedBy"), modifiedBy);
    x += cdata(QStringLiteral("assignedTo"), assignedTo);
    x += plain(QStringLiteral("notification"), notification);
    x += plain(QStringLiteral("isPublic"), isPublic);
    return x + QStringLiteral("</task>");
}

bool TTask::FromXML(const QString& xml) { return readWhole(*this, xml); }

// Reads into the existing AnnotatedObject, which the constructor made, so pointers to it stay
// valid across reads. The free texts and user names that ToXML wraps in CDATA have their entities
// decoded again after the parser; the other simple fields are taken as they come.
void TTask::ReadElement(const _xmlNode* e)
{
    walk(e, "task", [this](QLatin1String n, const xmlNode* c) {
        if (n == QLatin1String("id"))
            id = ReviewNodeText(c);
        else if (n == QLatin1String("annotatedObject"))
            AnnotatedObject->ReadElement(c);
        else if (n == QLatin1String("jobDescription"))
            jobDescription = UnescapeXmlEntities(ReviewNodeText(c));
        else if (n == QLatin1String("status"))
            status = ReviewNodeText(c);
        else if (n == QLatin1String("taskCategory"))
            taskCategory = ReviewNodeText(c);
        else if (n == QLatin1String("dueDate"))
            dueDate = ReviewNodeText(c);
        else if (n == QLatin1String("createdBy"))
            createdBy = UnescapeXmlEntities(ReviewNodeText(c));
        else if (n == QLatin1String("modifiedBy"))
            modifiedBy = UnescapeXmlEntities(ReviewNodeText(c));
        else if (n == QLatin1String("assignedTo"))
            assignedTo = UnescapeXmlEntities(ReviewNodeText(c));
        else if (n == QLatin1String("createTime"))
            createTime = ReviewNodeText(c);
        else if (n == QLatin1String("notification"))
            notification = ReviewNodeText(c);
        else if (n == QLatin1String("isValid"))
            isValid = ReviewNodeText(c);
        else if (n == QLatin1String("isPublic"))
            isPublic = ReviewNodeText(c);
    });
}

// ---------------------------------------------------------------- TReviewStatus

TReviewStatus::TReviewStatus() : annotatedObject(std::make_unique<TAnnotatedObject>()) {}
TReviewStatus::~TReviewStatus() = default;

// Has no declaration, so that TMyReviewStatus can embed it. The name comes from
// ReviewLoggedInUserName at the moment of writing; the username that ReadElement stored is kept
// for display or comparison and does not go out.
QString TReviewStatus::ToXML() const
{
    QString x = QStringLiteral("<reviewStatus>");
    x += optionalId(QStringLiteral("id"), id);
    x += cdata(QStringLiteral("username"), ReviewLoggedInUserName());
    x += plain(QStringLiteral("status"), status);
    x += annotatedObject->ToXML();
    return x + QStringLiteral("</reviewStatus>");
}

bool TReviewStatus::FromXML(const QString& xml) { return readWhole(*this, xml); }

// Replaces values in place and keeps the annotatedObject instance. Since absent elements change
// nothing, a fresh object should be used where leftovers of an earlier read would matter.
void TReviewStatus::ReadElement(const _xmlNode* e)
{
    walk(e, "reviewStatus", [this](QLatin1String n, const xmlNode* c) {
        if (n == QLatin1String("id"))
            id = ReviewNodeText(c);
        else if (n == QLatin1String("username"))
            username = UnescapeXmlEntities(ReviewNodeText(c));
        else if (n == QLatin1String("status"))
            status = ReviewNodeText(c);
        else if (n == QLatin1String("annotatedObject"))
            annotatedObject->ReadElement(c);
    });
}

// ---------------------------------------------------------------- content files

bool TBaseContentFile::FromXML(const QString& xml) { return readWhole(*this, xml); }

// Fills only the name and the index; actionType and longFileName have no element and keep what the
// program put there.
void TBaseContentFile::ReadElement(const _xmlNode* e)
{
    walk(e, "baseContent", [this](QLatin1String n, const xmlNode* c) {
        if (n == QLatin1String("fileName"))
            filename = ReviewNodeText(c);
        else if (n == QLatin1String("itemIndex"))
            itemIndex = ReviewNodeText(c);
    });
}

TContentFile::TContentFile() : baseContent(std::make_unique<TBaseContentFile>()) {}
TContentFile::~TContentFile() = default;

bool TContentFile::FromXML(const QString& xml) { return readWhole(*this, xml); }

// Brings in the description of an attachment only. AttachedFile is not touched, so its bytes have
// to come from somewhere else.
void TContentFile::ReadElement(const _xmlNode* e)
{
    walk(e, "contentFile", [this](QLatin1String n, const xmlNode* c) {
        if (n == QLatin1String("id"))
            id = ReviewNodeText(c);
        else if (n == QLatin1String("baseContent"))
            baseContent->ReadElement(c);
    });
}

// ---------------------------------------------------------------- TNote

TNote::TNote() : annotatedObject(std::make_unique<TAnnotatedObject>()) {}
TNote::~TNote() = default;

// Both ids are optional: a note without a pid simply has no pid element. hasContent, isValid and
// the contentFiles list are read from the service but not sent back, so attachments do not travel
// with this text.
QString TNote::ToXML() const
{
    QString x = kDeclaration + QStringLiteral("<note>");
    x += optionalId(QStringLiteral("id"), id);
    x += optionalId(QStringLiteral("pid"), pid);
    x += annotatedObject->ToXML();
    x += cdata(QStringLiteral("comment"), comment);
    x += cdata(QStringLiteral("author"), author);
    x += plain(QStringLiteral("status"), Status);
    x += plain(QStringLiteral("createTime"), createTime);
    x += plain(QStringLiteral("isPublic"), isPublic);
    return x + QStringLiteral("</note>");
}

bool TNote::FromXML(const QString& xml) { return readWhole(*this, xml); }

void TNote::ReadElement(const _xmlNode* e)
{
    walk(e, "note", [this](QLatin1String n, const xmlNode* c) {
        if (n == QLatin1String("id"))
            id = ReviewNodeText(c);
        else if (n == QLatin1String("pid"))
            pid = ReviewNodeText(c);
        else if (n == QLatin1String("annotatedObject"))
            annotatedObject->ReadElement(c);
        else if (n == QLatin1String("comment"))
            comment = UnescapeXmlEntities(ReviewNodeText(c));
        else if (n == QLatin1String("author"))
            author = UnescapeXmlEntities(ReviewNodeText(c));
        else if (n == QLatin1String("status"))
            Status = ReviewNodeText(c);
        else if (n == QLatin1String("hasContent"))
            hasContent = ReviewNodeText(c);
        else if (n == QLatin1String("createTime"))
            createTime = ReviewNodeText(c);
        else if (n == QLatin1String("isValid"))
            isValid = ReviewNodeText(c);
        else if (n == QLatin1String("isPublic"))
            isPublic = ReviewNodeText(c);
        else if (n == QLatin1String("contentFiles")) {
            // The list is replaced, not extended, so reading a note twice does not double its
            // attachments; a note without this element keeps its list. Each element child makes
            // one entry, which its own reader fills only if the child is an unprefixed
            // contentFile.
            contentFiles.Clear();
            for (const xmlNode* f = c->children; f; f = f->next)
                if (f->type == XML_ELEMENT_NODE)
                    contentFiles.Emplace()->ReadElement(f);
        }
    });
}

// ---------------------------------------------------------------- TMyReviewStatus

TMyReviewStatus::TMyReviewStatus() : reviewStatus(std::make_unique<TReviewStatus>()) {}
TMyReviewStatus::~TMyReviewStatus() = default;

// Nests three levels: this element holds a reviewStatus, which in turn holds an annotatedObject.
// The userName written here is the object's own, unlike the username inside the nested status,
// which is the logged-in user's.
QString TMyReviewStatus::ToXML() const
{
    QString x = QStringLiteral("<myReviewStatus>");
    x += optionalId(QStringLiteral("id"), id);
    x += cdata(QStringLiteral("userName"), userName);
    x += reviewStatus->ToXML();
    return x + QStringLiteral("</myReviewStatus>");
}

bool TMyReviewStatus::FromXML(const QString& xml) { return readWhole(*this, xml); }

// The nested status is read by TReviewStatus from the same tree, so one parse serves the whole
// entry. The element name userName is matched with its capital N; the nested object uses username.
void TMyReviewStatus::ReadElement(const _xmlNode* e)
{
    walk(e, "myReviewStatus", [this](QLatin1String n, const xmlNode* c) {
        if (n == QLatin1String("id"))
            id = ReviewNodeText(c);
        else if (n == QLatin1String("userName"))
            userName = UnescapeXmlEntities(ReviewNodeText(c));
        else if (n == QLatin1String("reviewStatus"))
            reviewStatus->ReadElement(c);
    });
}
