/*
 * Sends requests to the review service and turns its XML answers into objects. Most calls go
 * through the port that SetServiceURL makes, and without one port() throws; the two logins and the
 * servlet user lists take an address of their own. Malformed XML raises EReviewServiceError, while
 * a well-formed answer with an unexpected root gives an empty result. The three indication queries
 * share readIndications, which tries fast readings of the raw bytes first and falls back to the
 * XML parser. They keep one time stamp per kind, taken from the last answer and sent back when the
 * caller asks for changes.
 */
#include "review/ovrixinterface.h"

#include "core/base/log.h"
#include "core/online/portalhttp.h"
#include "core/xml/xmldom.h"
#include "review/reviewsettings.h"

#include <QThread>

#include <libxml/tree.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

// The interface constructed last, not owned. ReviewLoggedInUserName and Current read it without
// needing an object at hand, so both must cope with null.
TOvrixInterface* g_current = nullptr;

// The service's way of saying "no object". It is compared as exact text, so a spelling such as
// "<null />" is not recognised here and goes on to the parser.
const QString kNull = QStringLiteral("<null/>");

bool isNothing(const QString& answer)
{
    const QString t = answer.trimmed();
    return t.isEmpty() || t == kNull;
}

// Parses an answer strictly; on failure logs `logLine` + the reason and throws.
TXmlDocPtr parseAnswer(const QString& answer, const QString& logLine)
{
    QString message;
    // The configured size limit goes to the parser together with the text, so callers of this
    // helper make no size check of their own.
    TXmlDocPtr doc = ParseStrictXmlText(answer, GetReviewSettings().MaxAnswerBytes, nullptr, &message);
    if (!doc) {
        LogDebug(logLine + message);
        throw EReviewServiceError(message);
    }
    return doc;
}

// The root element when it has the expected name, else null.
const xmlNode* rootNamed(const TXmlDocPtr& doc, const char* name)
{
    // A null document and a wrong root both come back as null, and forChildren accepts null, so
    // callers can chain the two without testing in between.
    const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    return root && ReviewNodeName(root) == QLatin1String(name) ? root : nullptr;
}

// Calls f for the element children in document order, skipping text and comments; a null name
// takes elements of any name. The next sibling is read after f returns, so f must not unlink or
// free the node it is given.
template <class F>
void forChildren(const xmlNode* parent, const char* name, F f)
{
    for (const xmlNode* c = parent ? parent->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && (!name || ReviewNodeName(c) == QLatin1String(name)))
            f(c);
}

// Runs a service call; on failure logs `logLine` (when given) and passes the error on.
template <class F>
auto call(const QString& logLine, F f) -> decltype(f())
{
    try {
        return f();
    } catch (const EReviewServiceError& e) {
        if (!logLine.isEmpty())
            LogDebug(logLine + e.Message());
        // A bare throw passes on the same exception object, so whatever it carries besides the
        // message, such as a transport cause, reaches the caller unchanged.
        throw;
    }
}

// Null entries are left out, and an empty list still gives "<list></list>", so the callers below
// send a request even when there is nothing in it.
template <class T>
QString listDocument(const QList<T*>& items)
{
    QString x = QStringLiteral("<list>");
    for (const T* item : items)
        if (item)
            x += item->ToXML();
    return x + QStringLiteral("</list>");
}

// Reads a flat list of name elements below the given root. A blank answer gives an empty list
// without parsing; "<null/>" does parse, but its root is not the expected one, so it gives an
// empty list as well.
QStringList names(const QString& answer, const char* root, const QString& logLine)
{
    QStringList out;
    if (answer.trimmed().isEmpty())
        return out;
    const TXmlDocPtr doc = parseAnswer(answer, logLine);
    forChildren(rootNamed(doc, root), "name", [&](const xmlNode* c) { out << ReviewNodeText(c); });
    return out;
}

bool hasControlCharacter(const QString& text)
{
    // The Other_Control category covers U+0000 to U+001F and U+007F to U+009F, so tabs and line
    // breaks count too.
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

} // namespace

// The name that the note and task queries send along. It is empty both when no interface exists
// and when nobody is logged in, so callers cannot tell the two apart.
QString ReviewLoggedInUserName()
{
    const TUser* user = g_current ? g_current->GlobalUser() : nullptr;
    return user ? user->userName : QString();
}

TOvrixInterface::TOvrixInterface() { g_current = this; }

TOvrixInterface::~TOvrixInterface()
{
    // A newer interface may have registered itself since this one was made; clearing the pointer
    // without this test would unregister that newer one.
    if (g_current == this)
        g_current = nullptr;
}

TOvrixInterface* TOvrixInterface::Current() { return g_current; }

// Service calls fetch the port here rather than using InterAnno directly, so a missing address
// shows up as an EReviewServiceError that the existing handlers catch, not as a null access.
IAnnotationWS& TOvrixInterface::port()
{
    if (!InterAnno)
        throw EReviewServiceError(QStringLiteral("No review service address is set."));
    return *InterAnno;
}

// ---------------------------------------------------------------- set-up and login

bool TOvrixInterface::SetServiceURL(const QString& StrUrl)
{
    // The address is stored even when no port can be made for it. In that case the previous port
    // is gone as well and port() throws until a later call succeeds.
    ServiceUrl = StrUrl;
    InterAnno = GetAnnotationWS(false, StrUrl);
    return InterAnno != nullptr;
}

QString TOvrixInterface::DoTest() { return port().test(); }

QString TOvrixInterface::GetAnnoFlagConst() { return port().getAnnoFlagWS(); }

namespace {

// The user of a login answer; none for nothing or another root.
std::unique_ptr<TUser> loginUser(const QString& answer)
{
    if (isNothing(answer))
        return nullptr;
    const TXmlDocPtr doc = parseAnswer(answer, QStringLiteral("VerifyLogin error: "));
    const xmlNode* root = rootNamed(doc, "user");
    if (!root)
        return nullptr;
    auto user = std::make_unique<TUser>();
    user->ReadElement(root);
    return user;
}

} // namespace

// Makes a port just for this login and drops it at the end, so trying another address leaves
// InterAnno and the later calls on it untouched. The user is handed to the caller and not stored
// here.
std::unique_ptr<TUser> TOvrixInterface::VerfiyLogin(const QString& OvrixServiceURL, const QString& userName,
                                                    const QString& password)
{
    const std::unique_ptr<IAnnotationWS> proxy = GetAnnotationWS(false, OvrixServiceURL);
    const QString answer = call(QStringLiteral("VerifyLogin error: "),
                                [&] { return proxy->loginWS(EscapeServiceText(userName), password); });
    return loginUser(answer);
}

// Percent-encodes the UTF-8 bytes, not the characters, keeping letters, digits and "-._~". A space
// becomes "%20"; "é" is the two bytes C3 and A9 and becomes "%C3%A9", where C3 gives hex[12] = 'C'
// and hex[3] = '3'.
QString TOvrixInterface::EncodeServletText(const QString& text)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    for (const unsigned char b : text.toUtf8()) {
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
            b == '_' || b == '~') {
            out += QChar(b);
        } else {
            out += u'%';
            out += QChar(hex[b >> 4]);
            out += QChar(hex[b & 15]);
        }
    }
    return out;
}

// The service escaping runs first and the percent-encoding second, so characters added by the
// escaping are encoded too and cannot end the parameter. The servlet text is put in front
// unchanged, so it must end in a form that "login" can follow directly. An empty result means the
// name was refused.
QString TOvrixInterface::ServletLoginURL(const QString& servlet, const QString& userName)
{
    if (hasControlCharacter(userName))
        return QString();
    return servlet + QStringLiteral("login&username=") + EncodeServletText(EscapeServiceText(userName)) +
           QStringLiteral("&password=null");
}

// Replaces the percent signs in the joined text, whereas ServletLoginURL encodes just the user
// name: "x%20y" becomes "x%2520y" here.
QString TOvrixInterface::ServletListURL(const QString& servlet, const QString& request)
{
    return QString(servlet + request).replace(u'%', QStringLiteral("%25"));
}

namespace {

// The servlet's answer; a transport failure or an error status throws.
QString servletAnswer(const QString& url, const QString& logLine)
{
    THttpResult outcome;
    const QByteArray body = HttpPostText(url, outcome);
    // The outcome is reported before the success test, so that failed calls count for reachability
    // as well as successful ones.
    ReportReviewReachability(outcome);
    if (!outcome.IsSuccess()) {
        const QString why = HttpFailureText(outcome);
        LogDebug(logLine + why);
        // The transport cause travels with the error, so a caller can tell an unreachable service
        // from an answer that could not be read.
        throw EReviewServiceError(why, ReviewTransportCause(outcome));
    }
    if (body.size() > GetReviewSettings().MaxAnswerBytes) {
        const QString message = QStringLiteral("The answer is larger than %1 bytes.").arg(GetReviewSettings().MaxAnswerBytes);
        LogDebug(logLine + message);
        throw EReviewServiceError(message);
    }
    return QString::fromUtf8(body);
}

} // namespace

std::unique_ptr<TUser> TOvrixInterface::VerfiyLogin(const QString& OvrixServiceURL, const QString& userName)
{
    const QString url = ServletLoginURL(OvrixServiceURL, userName);
    // A refused name ends like an unsuccessful login, with null and no exception. The log line
    // leaves the name out.
    if (url.isEmpty()) {
        LogDebug(QStringLiteral("VerifyLogin error: the user name holds a control character; nothing was sent."));
        return nullptr;
    }
    return loginUser(servletAnswer(url, QStringLiteral("VerifyLogin error: ")));
}

// ---------------------------------------------------------------- users

TObjectList<TUserNameItem> TOvrixInterface::GetCommonUserNames(const QString& XML)
{
    TObjectList<TUserNameItem> items;
    if (XML.trimmed().isEmpty())
        return items;
    const TXmlDocPtr doc = parseAnswer(XML, QStringLiteral("Error message: "));
    // Any element below the root counts as a user, whatever its name, and gets an item even if it
    // holds neither of the two known fields. Unknown fields are ignored, and a repeated field
    // keeps its last value.
    forChildren(rootNamed(doc, "usernames"), nullptr, [&](const xmlNode* user) {
        auto* item = items.Emplace();
        forChildren(user, nullptr, [&](const xmlNode* c) {
            const QString n = ReviewNodeName(c);
            if (n == QLatin1String("username"))
                item->userName = ReviewNodeText(c);
            else if (n == QLatin1String("displayname"))
                item->displayname = ReviewNodeText(c);
        });
    });
    return items;
}

TObjectList<TUserNameItem> TOvrixInterface::GetAllUserNames() { return GetCommonUserNames(port().getAllUsersWS()); }

TObjectList<TUserNameItem> TOvrixInterface::GetAllReviewTaskUserNames()
{
    return GetCommonUserNames(port().getAllReviewTaskUsersWS());
}

// Shared by both servlet user lists; the request word is joined straight onto the servlet address.
// The answer is parsed twice: the first parse logs a failure under this method's prefix and its
// document is dropped, then GetCommonUserNames parses the trimmed text for the items.
TObjectList<TUserNameItem> TOvrixInterface::servletUserNames(const QString& servlet, const QString& request)
{
    const QString logLine = QStringLiteral("GetAllUserNames()-error: ");
    const QString answer = servletAnswer(ServletListURL(servlet, request), logLine);
    if (answer.trimmed().isEmpty())
        return {};
    parseAnswer(answer, logLine); // a malformed answer is refused before conversion
    return GetCommonUserNames(answer.trimmed());
}

TObjectList<TUserNameItem> TOvrixInterface::GetAllUserNames(const QString& UserServiceServlet)
{
    return servletUserNames(UserServiceServlet, QStringLiteral("get_all_users"));
}

TObjectList<TUserNameItem> TOvrixInterface::GetAllReviewTaskUserNames(const QString& UserServiceServlet)
{
    return servletUserNames(UserServiceServlet, QStringLiteral("get_all_review_task_users"));
}

// ---------------------------------------------------------------- notes and tasks

TObjectList<TNote> TOvrixInterface::GetAllNotes(const TAnnotatedObject* AnnotatedObject)
{
    const QString logLine = QStringLiteral(" TOvrixInterface.GetAllNotes() error message: ");
    const QString object = AnnotatedObject ? AnnotatedObject->ToXML() : TAnnotatedObject().ToXML();
    // port() is called inside the lambda, so a missing address is logged under this method's line
    // just like a failed request. The error still reaches the caller in both cases.
    const QString answer = call(logLine, [&] { return port().getNotesByQueryWS(object, ReviewLoggedInUserName()); });
    TObjectList<TNote> notes;
    if (answer.trimmed().isEmpty())
        return notes;
    const TXmlDocPtr doc = parseAnswer(answer, logLine);
    forChildren(rootNamed(doc, "notes"), "note", [&](const xmlNode* c) { notes.Emplace()->ReadElement(c); });
    return notes;
}

// Gives back the number the service answers, as decimal text. A null note is sent as an empty
// TNote, as the delete and task methods below do with theirs.
QString TOvrixInterface::SaveNote(const TNote* ANote)
{
    return QString::number(port().saveNoteWS(ANote ? ANote->ToXML() : TNote().ToXML()));
}

// The note's full XML is sent, not just an identifier, so the caller needs the note as it was
// read.
void TOvrixInterface::DeleteNote(const TNote* ANote) { port().deleteNoteWS(ANote ? ANote->ToXML() : TNote().ToXML()); }

// Takes the same path as GetAllNotes, except that a failed request passes through without being
// logged here; parse failures are the ones this method logs.
TObjectList<TTask> TOvrixInterface::GetAllTasks(const TAnnotatedObject* AnnotatedObject)
{
    const QString object = AnnotatedObject ? AnnotatedObject->ToXML() : TAnnotatedObject().ToXML();
    const QString answer = port().getTaskByQueryWS(object, ReviewLoggedInUserName());
    TObjectList<TTask> tasks;
    if (answer.trimmed().isEmpty())
        return tasks;
    const TXmlDocPtr doc = parseAnswer(answer, QStringLiteral("TOvrixInterface.GetAllTasks() error message: "));
    forChildren(rootNamed(doc, "tasks"), "task", [&](const xmlNode* c) { tasks.Emplace()->ReadElement(c); });
    return tasks;
}

void TOvrixInterface::SaveTask(const TTask* ATask) { port().saveTaskWS(ATask ? ATask->ToXML() : TTask().ToXML()); }

void TOvrixInterface::DeleteTask(const TTask* ATask) { port().deleteTaskWS(ATask ? ATask->ToXML() : TTask().ToXML()); }

QStringList TOvrixInterface::GetAllTaskCategories()
{
    return names(port().getAllTaskCategoryWS(), "taskCategory", QStringLiteral("Error message: "));
}

QStringList TOvrixInterface::GetAllTaskStatuses()
{
    return names(port().getAllTaskStatusesWS(), "taskStatus", QStringLiteral("Error message: "));
}

// ---------------------------------------------------------------- review statuses

QStringList TOvrixInterface::GetAllReviewStatus()
{
    // The three names are fixed here and no request is made, so this works before SetServiceURL.
    // They still pass through names(), which can throw, and the handler turns that into an empty
    // list so callers need not expect an exception.
    try {
        return names(QStringLiteral("<reviewStatus><name>Not Reviewed</name><name>Need Attention</name>"
                                    "<name>Q.C. Pass</name></reviewStatus>"),
                     "reviewStatus", QStringLiteral("TOvrixInterface.GetAllReviewStatus: "));
    } catch (const EReviewServiceError&) {
        return {};
    }
}

// Null means the service has no status for the object: an empty answer, "<null/>" or a different
// root. A malformed answer throws instead, so the two cases stay distinct.
std::unique_ptr<TReviewStatus> TOvrixInterface::GetReviewStatus(const TAnnotatedObject* AnnotatedObject)
{
    const QString object = AnnotatedObject ? AnnotatedObject->ToXML() : TAnnotatedObject().ToXML();
    const QString answer = port().getSingleReviewStatus(object);
    if (isNothing(answer))
        return nullptr;
    const TXmlDocPtr doc = parseAnswer(answer, QStringLiteral("Error message: "));
    const xmlNode* root = rootNamed(doc, "reviewStatus");
    if (!root)
        return nullptr;
    auto status = std::make_unique<TReviewStatus>();
    status->ReadElement(root);
    return status;
}

void TOvrixInterface::SaveReviewStatus(const TReviewStatus* ReviewStatus)
{
    port().updateReviewStatusWS(ReviewStatus ? ReviewStatus->ToXML() : TReviewStatus().ToXML());
}

// The whole list goes out in one request. A failure, including a missing address, is logged and
// returned as false instead of thrown; true means just that the request did not fail, since no
// answer is looked at. The two list methods for TMyReviewStatus further down work the same way.
bool TOvrixInterface::UpdateReviewStatusList(const QList<TReviewStatus*>& ReviewStatusList)
{
    try {
        port().updateReviewStatusListWS(listDocument(ReviewStatusList));
        return true;
    } catch (const EReviewServiceError& e) {
        LogDebug(QStringLiteral("UpdateReviewStatusList error: ") + e.Message());
        return false;
    }
}

// ---------------------------------------------------------------- document list

void TOvrixInterface::GetMyReviewStatusList(TObjectList<TMyReviewStatus>& List, const QString& userName)
{
    // Read as UTF-8 (no text copy beside the answer); an answer that is not
    // valid UTF-8, or may end in other than ASCII spacing, is read as text.
    QByteArray answer = port().getMyReviewStatusListUtf8(userName);
    // Entries are gathered here and moved into List at the very end, so a failed request or parse
    // leaves the caller's list as it was.
    TObjectList<TMyReviewStatus> entries;
    const QByteArrayView trimmed = QByteArrayView(answer).trimmed();
    // The byte view trims ASCII spacing only, while the text reading trims Unicode spacing such as
    // U+00A0, which is C2 A0 in UTF-8. A first or last byte of 0x80 or more might belong to such a
    // space, so those answers take the text path.
    const bool asBytes = answer.isValidUtf8() &&
                         (trimmed.isEmpty() || (static_cast<unsigned char>(trimmed.front()) < 0x80 &&
                                                static_cast<unsigned char>(trimmed.back()) < 0x80));
    TXmlDocPtr doc;
    if (asBytes) {
        if (!trimmed.isEmpty() && trimmed != "<null/>") {
            // Ampersands are escaped before parsing, so a bare one does not make the answer
            // malformed, and an entity comes out as its literal characters: "A&amp;B" in the
            // answer is read as the text "A&amp;B". The replacement can move the buffer, so the
            // trimmed view must not be used after this line, and the size limit applies to the
            // lengthened bytes.
            answer.replace('&', "&amp;");
            QString message;
            // The entries are read as their elements end (the document never holds them all);
            // they count only when the whole answer parses.
            const TXmlDocPtr rest = ParseStrictXmlUtf8Children(
                answer, GetReviewSettings().MaxAnswerBytes,
                [&](const xmlNode* root, const xmlNode* c) {
                    // The root's name is tested for each child because the entries are taken while
                    // parsing is still under way. With any other root nothing is collected and the
                    // answer counts as empty.
                    if (ReviewNodeName(root) == QLatin1String("list") &&
                        ReviewNodeName(c) == QLatin1String("myReviewStatus"))
                        entries.Emplace()->ReadElement(c);
                },
                nullptr, &message);
            if (!rest) {
                LogDebug(QStringLiteral("Error message: ") + message);
                throw EReviewServiceError(message);
            }
        }
    } else {
        QString text = QString::fromUtf8(answer);
        // Releases the bytes before the text is changed and parsed, so that a large answer is not
        // held in both forms.
        answer = QByteArray();
        text.replace(u'&', QStringLiteral("&amp;"));
        if (!isNothing(text))
            doc = parseAnswer(text, QStringLiteral("Error message: "));
    }
    answer = QByteArray();
    if (doc)
        forChildren(rootNamed(doc, "list"), "myReviewStatus",
                    [&](const xmlNode* c) { entries.Emplace()->ReadElement(c); });
    doc.reset();
    List = std::move(entries);
}

bool TOvrixInterface::SaveOrUpdateMyReviewStatusList(const QList<TMyReviewStatus*>& MyReviewStatusList)
{
    try {
        port().saveOrUpdateMyReviewStatusListWS(listDocument(MyReviewStatusList));
        return true;
    } catch (const EReviewServiceError& e) {
        LogDebug(QStringLiteral("SaveOrUpdateMyReviewStatusList error: ") + e.Message());
        return false;
    }
}

bool TOvrixInterface::RemoveMyReviewSatusList(const QList<TMyReviewStatus*>& MyReviewStatusList)
{
    try {
        port().deleteMyReviewSatusListWS(listDocument(MyReviewStatusList));
        return true;
    } catch (const EReviewServiceError& e) {
        LogDebug(QStringLiteral("RemoveMyReviewSatusList error: ") + e.Message());
        return false;
    }
}

// ---------------------------------------------------------------- indications

QString TOvrixInterface::GetAppAnnoXMLString(const QString& eCTDRegion, const QString& eCTDPath,
                                             const QString& eCTDNum, const QString& eCTDSeqNum)
{
    // Describes an application rather than a single leaf: number, sequence, path and region are
    // filled, and the fields for type, section, leaf and page stay empty. The parameters come in a
    // different order from the elements and are all QString, so swapped arguments would still
    // compile.
    return QStringLiteral("<annotatedObject><objectType></objectType><ectdNum>") + WrapCData(eCTDNum) +
           QStringLiteral("</ectdNum><ectdSeqNum>") + EscapeXmlText(eCTDSeqNum) +
           QStringLiteral("</ectdSeqNum><sectionName></sectionName><leafId></leafId><relativePath></relativePath>"
                          "<pageNum></pageNum><eCTDPath>") +
           WrapCData(eCTDPath) + QStringLiteral("</eCTDPath><region>") + EscapeXmlText(eCTDRegion) +
           QStringLiteral("</region></annotatedObject>");
}

namespace {

// The records of the answer's items below its root element.
template <class T, class F>
void readItems(const xmlNode* root, std::vector<std::unique_ptr<T>>& out, F readField)
{
    for (const xmlNode* item = root ? root->children : nullptr; item; item = item->next) {
        if (item->type != XML_ELEMENT_NODE || !ReviewNodeIs(item, "item"))
            continue;
        // The record lives on the heap, so this pointer stays valid when the vector grows. T must
        // create its AnnotatedObject itself, because it is used below without being set here.
        T* record = out.emplace_back(std::make_unique<T>()).get();
        for (const xmlNode* c = item->children; c; c = c->next) {
            // Elements with a namespace prefix are passed over, while those in a default namespace
            // count. TIndicationScan refuses prefixed names altogether, so this rule is what
            // decides about them.
            if (c->type != XML_ELEMENT_NODE || (c->ns && c->ns->prefix))
                continue;
            // A view of the name inside the parsed document, which spares a string per field. It
            // must not be kept beyond the readField call.
            const QLatin1String n(reinterpret_cast<const char*>(c->name));
            if (n == QLatin1String("annotatedObject"))
                record->AnnotatedObject->ReadElement(c);
            else
                readField(*record, n, ReviewNodeText(c));
        }
    }
}

// Reads an indication document (or a piece of one cut after an item's end)
// without the parser when it is of the plain form the service writes: the
// root with at most a plain "lastModifiedTime", items of unprefixed elements
// holding text (the five predefined entities, no other markup) or nothing,
// the annotated object's fields likewise, white space between elements, valid
// UTF-8. The same records as the parser's reading; false for anything else
// (the parser then reads it). Without `build` it only checks the text (no records).
class TIndicationScan
{
public:
    // Keeps a view of the text, which must outlive the scan, and reads forward once, so each
    // reading needs a new object. The caller must already have checked that the text is valid
    // UTF-8.
    TIndicationScan(QByteArrayView text, bool build = true)
        : p(text.constData()), end(text.constData() + text.size()), m_build(build)
    {
    }

    // `first`: the piece opens the document (its root's start tag); `last`: it closes it.
    template <class T, class F>
    bool Read(QByteArrayView root, bool first, bool last, std::vector<std::unique_ptr<T>>& out, QString& stamp,
              F readField)
    {
        if (first && !readRootStart(root, stamp))
            return false;
        for (;;) {
            skipSpace();
            // Running out of text between items is right for a piece cut after "</item>", but the
            // last piece still has to bring the root's end tag.
            if (p == end)
                return !last;
            if (!at("<item>"))
                break;
            p += 6;
            // On a later failure this record stays in `out`, possibly half filled, so a caller
            // that gets false must throw the contents away.
            T* record = m_build ? out.emplace_back(std::make_unique<T>()).get() : nullptr;
            if (!readItem(record, readField))
                return false;
        }
        // The bound is tested before p[2 + size] is read, because the view has no terminating
        // zero. For "note-indication", 15 characters long, the '>' is expected at p[17] and the
        // position then moves on by 18.
        if (!last || !at("</") || !isName(p + 2, root) || p + 2 + root.size() >= end || p[2 + root.size()] != '>')
            return false;
        p += 3 + root.size();
        skipSpace();
        return p == end;
    }

private:
    // The next unread byte. The helpers below move it as they read, and a failed read leaves it
    // wherever it stopped; nothing steps back to try again.
    const char* p;
    const char* const end;
    const bool m_build;
    QByteArray m_buffer;

    bool at(const char* word) const
    {
        const size_t n = std::strlen(word);
        return size_t(end - p) >= n && std::memcmp(p, word, n) == 0;
    }
    // Compares a prefix only: "note" also matches the start of "notes". Callers therefore check
    // the byte that follows the name.
    bool isName(const char* q, QByteArrayView name) const
    {
        return end - q >= name.size() && std::memcmp(q, name.data(), size_t(name.size())) == 0;
    }
    // A carriage return is deliberately not skipped here. XML requires line endings to be
    // normalised, which this scan does not do, so a text containing one fails and goes to the
    // parser.
    void skipSpace()
    {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n'))
            ++p;
    }
    // ASCII names without a colon. A prefixed or non-ASCII name stops the scan, which leaves
    // namespaces to the parser.
    static bool nameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
    static bool nameChar(char c) { return nameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

    // "<name" + (" lastModifiedTime=\"digits and such\"")? + ">"
    bool readRootStart(QByteArrayView root, QString& stamp)
    {
        // The root must be the very first thing in the text, so an answer that opens with an XML
        // declaration or spacing is refused here and read by the parser.
        if (p == end || *p != '<' || !isName(p + 1, root))
            return false;
        p += 1 + root.size();
        if (at(" lastModifiedTime=\"")) {
            p += 19;
            const char* v = p;
            while (p < end && *p != '"') {
                const unsigned char c = static_cast<unsigned char>(*p);
                // Attribute values need normalising for control characters and decoding for
                // entities; refusing both, and anything outside ASCII, lets the value be taken
                // over byte for byte as Latin-1 below.
                if (c < 0x20 || c >= 0x80 || c == '<' || c == '&')
                    return false;
                ++p;
            }
            if (p == end)
                return false;
            stamp = QString::fromLatin1(v, p - v);
            ++p;
        }
        if (p == end || *p != '>')
            return false;
        ++p;
        return true;
    }
    // A start tag "<name>" or "<name/>" of a plain name.
    bool readStart(QLatin1String& name, bool& empty)
    {
        // An end tag fails here because '/' cannot start a name, as do comments and CDATA sections
        // because of '!'. The returned name points into the scanned text.
        if (p == end || *p != '<' || end - p < 2 || !nameStart(p[1]))
            return false;
        const char* n = ++p;
        while (p < end && nameChar(*p))
            ++p;
        name = QLatin1String(n, p - n);
        empty = p < end && *p == '/';
        if (empty)
            ++p;
        if (p == end || *p != '>')
            return false;
        ++p;
        return true;
    }
    bool readEnd(QLatin1String name)
    {
        // The byte after the name must be '>', so "</statusX>" does not close "status".
        if (!at("</") || !isName(p + 2, QByteArrayView(name.data(), name.size())))
            return false;
        p += 2 + name.size();
        if (p == end || *p != '>')
            return false;
        ++p;
        return true;
    }
    // The character content up to the next "<", then the element's end tag.
    bool readText(QLatin1String name, QString& text)
    {
        const char* from = p;
        bool entities = false;
        while (p < end && *p != '<') {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c < 0x20 && c != '\t' && c != '\n')
                return false;
            // The other branches refuse what a strict parser rejects in character data: the
            // sequence "]]>" and the bytes EF BF BE and EF BF BF, which are U+FFFE and U+FFFF.
            // Without them the scan would accept answers that the parser does not.
            if (c == '&')
                entities = true;
            else if (c == ']' && end - p >= 3 && p[1] == ']' && p[2] == '>')
                return false;
            else if (c == 0xEF && end - p >= 3 && static_cast<unsigned char>(p[1]) == 0xBF &&
                     (static_cast<unsigned char>(p[2]) == 0xBE || static_cast<unsigned char>(p[2]) == 0xBF))
                return false;
            ++p;
        }
        if (!entities) {
            if (m_build)
                text = shared(name, QByteArrayView(from, p - from));
        } else {
            // The raw length is enough room, since a predefined entity is longer than the
            // character it stands for: "a &lt; b" takes 8 bytes and decodes to the 5 bytes of "a <
            // b".
            m_buffer.resize(p - from);
            char* w = m_buffer.data();
            for (const char* q = from; q < p;) {
                if (*q != '&') {
                    *w++ = *q++;
                    continue;
                }
                // Decoding also happens when no records are built, so an unknown entity is refused
                // in the checking run and not first in the building run.
                if (!DecodePredefinedEntity(q, p, w))
                    return false;
            }
            if (m_build)
                text = shared(name, QByteArrayView(m_buffer.constData(), w - m_buffer.constData()));
        }
        return readEnd(name);
    }
    // The items repeat most values of their neighbours (type, numbers, section, status, user):
    // a field's text equal to that field's previous one shares its string.
    struct TLastText
    {
        QByteArray name, bytes;
        QString text;
    };
    // One slot per field name, searched in order. Item fields and annotated-object fields of the
    // same name share a slot, which affects how often a string is reused but not its value.
    std::vector<TLastText> m_last;
    QString shared(QLatin1String name, QByteArrayView bytes)
    {
        TLastText* slot = nullptr;
        for (TLastText& t : m_last)
            if (QByteArrayView(t.name) == QByteArrayView(name.data(), name.size())) {
                slot = &t;
                break;
            }
        if (!slot) {
            // After 24 different names, text for further names is converted afresh. That keeps the
            // linear search short whatever the answer contains.
            if (m_last.size() >= 24)
                return QString::fromUtf8(bytes);
            slot = &m_last.emplace_back();
            slot->name = QByteArray(name.data(), name.size());
        } else if (QByteArrayView(slot->bytes) == bytes) {
            return slot->text;
        }
        // The bytes are copied because they may lie in m_buffer, which the next decoded field
        // overwrites. If three neighbouring items all have the status "Q.C. Pass", the first
        // converts it and the other two return the same implicitly shared string.
        slot->bytes.resize(bytes.size());
        if (!bytes.isEmpty())
            std::memcpy(slot->bytes.data(), bytes.data(), size_t(bytes.size()));
        slot->text = QString::fromUtf8(bytes);
        return slot->text;
    }
    // One text-only child: its content (an empty element reads as empty text).
    bool readField(QLatin1String& name, QString& text)
    {
        bool empty = false;
        if (!readStart(name, empty))
            return false;
        if (empty) {
            if (m_build)
                text = QString::fromUtf8("");
            return true;
        }
        return readText(name, text);
    }
    template <class T, class F>
    bool readItem(T* record, F readFieldOf)
    {
        QLatin1String name;
        QString text;
        // Reads fields in any order until the item's end tag. The annotated object is the one
        // child allowed to have children; markup inside any other field fails in readText. Names
        // that the field readers do not know are still consumed, so they do not stop the scan.
        for (;;) {
            skipSpace();
            if (at("</item>")) {
                p += 7;
                return true;
            }
            if (at("<annotatedObject>")) {
                p += 17;
                for (;;) {
                    skipSpace();
                    if (at("</annotatedObject>")) {
                        p += 18;
                        break;
                    }
                    if (!readField(name, text))
                        return false;
                    if (record)
                        record->AnnotatedObject->ReadField(name, text);
                }
                continue;
            }
            if (at("<annotatedObject/>")) {
                p += 18;
                continue;
            }
            if (!readField(name, text))
                return false;
            if (record)
                readFieldOf(*record, name, text);
        }
    }
};

QString stampOf(const xmlNode* root)
{
    QString text;
    // xmlGetProp returns a copy that must be released with xmlFree. A missing attribute gives null
    // and so an empty text, which readers take as "keep the old stamp".
    if (xmlChar* value = xmlGetProp(root, reinterpret_cast<const xmlChar*>("lastModifiedTime"))) {
        text = QString::fromUtf8(reinterpret_cast<const char*>(value));
        xmlFree(value);
    }
    return text;
}

// 2 MiB, or 2097152 bytes. Below this neither of the two threaded readings starts and the answer
// is read on the calling thread.
constexpr qsizetype kChunkedAnswerMinBytes = 2 * 1024 * 1024;

// A large answer read in pieces on several threads: cut after "</item>"
// ends, each piece parsed strictly as a document of its own (the first with
// the prolog and the root's start tag, the others inside a bare root of the
// same name). Every piece well formed means the whole is, with the same
// items in the same order. False when it cannot be read so (a piece that is
// not well formed, namespace declarations on the root): the answer is then
// read whole.
template <class T, class F>
bool readItemsInPieces(const QByteArray& answer, const char* root, std::vector<std::unique_ptr<T>>& out,
                       QString& rootStamp, bool& rootMatches, F readField)
{
    // idealThreadCount can return a value below 1 when the number is unknown, so the result is
    // held between 1 and 8. With a single thread, splitting gains nothing and the answer is left
    // to the other readings.
    const int threads = std::min(8, std::max(1, QThread::idealThreadCount()));
    if (threads < 2 || answer.size() < kChunkedAnswerMinBytes)
        return false;
    const QByteArray end = "</item>";
    std::vector<qsizetype> cuts{0};
    for (int i = 1; i < threads; ++i) {
        // For 4000000 bytes and 4 threads the searches start at 1000000, 2000000 and 3000000. If
        // one long item ends at 2500000, that becomes the first cut, and the next search starts
        // there and not at 2000000, so cuts keep increasing and no piece is empty.
        const qsizetype at = answer.indexOf(end, std::max(cuts.back(), answer.size() * i / threads));
        if (at < 0)
            break;
        cuts.push_back(at + end.size());
    }
    cuts.push_back(answer.size());
    const size_t pieces = cuts.size() - 1;
    if (pieces < 2)
        return false;
    const QByteArray open = QByteArray("<") + root + ">", close = QByteArray("</") + root + ">";
    struct TPiece
    {
        bool ok = false;
        bool rootMatches = false;
        QString stamp;
        std::vector<std::unique_ptr<T>> items;
    };
    // Sized before any thread starts, and each piece writes to its own entry, so the threads need
    // no lock.
    std::vector<TPiece> results(pieces);
    const QByteArrayView rootName(root);
    const auto work = [&](size_t i) {
        const QByteArrayView piece = QByteArrayView(answer).sliced(cuts[i], cuts[i + 1] - cuts[i]);
        if (piece.isValidUtf8()) {
            QString stamp;
            std::vector<std::unique_ptr<T>> items;
            // Scanned into local variables first. If the scan fails midway its records vanish with
            // them, and the parser below starts with an empty result.
            if (TIndicationScan(piece).Read<T>(rootName, i == 0, i + 1 == pieces, items, stamp, readField)) {
                results[i].rootMatches = true;
                results[i].stamp = stamp;
                results[i].items = std::move(items);
                results[i].ok = true;
                return;
            }
        }
        QByteArray bytes;
        bytes.reserve(cuts[i + 1] - cuts[i] + open.size() + close.size());
        // Makes the piece a complete document. Of three pieces, the first lacks the root's end
        // tag, the last lacks its start tag and the middle one lacks both.
        if (i > 0)
            bytes += open;
        bytes += QByteArrayView(answer).sliced(cuts[i], cuts[i + 1] - cuts[i]);
        if (i + 1 < pieces)
            bytes += close;
        const TXmlDocPtr doc = ParseStrictXmlUtf8(bytes, -1);
        const xmlNode* r = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
        // Namespaces declared on the root apply to the whole answer, but the other pieces get a
        // bare root without them. Refusing the piece here sends the answer to a reading that keeps
        // it in one document.
        if (!r || (i == 0 && r->nsDef))
            return;
        if (i == 0) {
            results[i].rootMatches = ReviewNodeIs(r, root);
            results[i].stamp = stampOf(r);
        }
        readItems<T>(r, results[i].items, readField);
        results[i].ok = true;
    };
    std::vector<std::thread> running;
    for (size_t i = 1; i < pieces; ++i)
        running.emplace_back(work, i);
    // The calling thread takes the first piece itself. The others refer to local variables here,
    // so they must be joined before the results are looked at or the function returns.
    work(0);
    for (std::thread& t : running)
        t.join();
    for (const TPiece& p : results)
        if (!p.ok)
            return false;
    rootMatches = results[0].rootMatches;
    rootStamp = results[0].stamp;
    if (rootMatches)
        for (TPiece& p : results)
            for (auto& item : p.items)
                out.push_back(std::move(item));
    return true;
}

// Limits how much is held at once: with 8 threads a wave covers about 4 MiB of answer text, and
// two waves about 8 MiB, however large the answer is.
constexpr qsizetype kWavePieceBytes = 512 * 1024;

// A large answer of the plain form read without its records all held at once:
// cut after "</item>" ends into pieces of about kWavePieceBytes, every piece
// checked first (on several threads, no records made), then read a few pieces
// at a time (one per thread), each wave's records handed to `batch` in order
// and freed before the next. The same records in the same order as a reading
// of the whole; false, with nothing handed out, when the answer is small or a
// piece is not of the plain form (it is then read as before).
template <class T, class F, class B>
bool readPlainInWaves(const QByteArray& answer, const char* root, QString& stamp, F readField, B batch)
{
    const int threads = std::min(8, std::max(1, QThread::idealThreadCount()));
    // UTF-8 is checked once for the whole answer. The cuts follow the ASCII text "</item>", so no
    // character is split and the pieces are valid too.
    if (threads < 2 || answer.size() < kChunkedAnswerMinBytes || !answer.isValidUtf8())
        return false;
    const QByteArray end = "</item>";
    std::vector<qsizetype> cuts{0};
    for (;;) {
        // The first search starts at 524288. If "</item>" is found at 524300 the cut is at 524307,
        // and the next search starts at 1048595. What remains after the last cut becomes the final
        // piece, with the root's end tag.
        const qsizetype from = cuts.back() + kWavePieceBytes;
        if (from >= answer.size())
            break;
        const qsizetype at = answer.indexOf(end, from);
        if (at < 0)
            break;
        cuts.push_back(at + end.size());
    }
    cuts.push_back(answer.size());
    const size_t pieces = cuts.size() - 1;
    if (pieces < 2)
        return false;
    const QByteArrayView rootName(root);
    const auto piece = [&](size_t i) { return QByteArrayView(answer).sliced(cuts[i], cuts[i + 1] - cuts[i]); };
    // Deals the indexes out in turn and returns when the work is finished. With 10 pieces and 4
    // threads the calling thread takes 0, 4 and 8, and the others take 1, 5, 9, then 2, 6, then 3,
    // 7. `work` must therefore stand being called from several threads at once.
    const auto inParallel = [&](size_t from, size_t to, const auto& work) {
        const size_t n = std::min(to - from, size_t(threads));
        std::vector<std::thread> running;
        for (size_t t = 1; t < n; ++t)
            running.emplace_back([&, t] {
                for (size_t i = from + t; i < to; i += n)
                    work(i);
            });
        for (size_t i = from; i < to; i += n)
            work(i);
        for (std::thread& t : running)
            t.join();
    };
    // 1. Every piece checked, as it is read below (the same pieces and steps, without records).
    std::vector<char> plain(pieces, 0);
    // Written by the one thread that has piece 0 and read after the join, so it needs no lock.
    QString firstStamp;
    inParallel(0, pieces, [&](size_t i) {
        QString pieceStamp;
        std::vector<std::unique_ptr<T>> none;
        plain[i] = TIndicationScan(piece(i), false).Read<T>(rootName, i == 0, i + 1 == pieces, none, pieceStamp,
                                                           readField);
        if (i == 0)
            firstStamp = pieceStamp;
    });
    // Nothing has been handed out and `stamp` is unchanged up to here, so the caller can start
    // again with another reading after false.
    for (char ok : plain)
        if (!ok)
            return false;
    if (!firstStamp.isEmpty())
        stamp = firstStamp;
    // 2. The records, a wave of pieces at a time, read on threads of their own while the
    // wave before is handed out (at most two waves' records are held).
    const size_t perWave = size_t(threads);
    using TWave = std::vector<std::vector<std::unique_ptr<T>>>;
    // Two buffers used in turn, chosen by wave number: with 4 pieces per wave, pieces 0 to 3 use
    // buffer 0, 4 to 7 use buffer 1, and 8 to 11 use buffer 0 again.
    TWave waves[2] = {TWave(perWave), TWave(perWave)};
    // Bytes and not vector<bool>, whose packed bits share storage: threads writing neighbouring
    // flags at the same time would then race.
    std::vector<char> read[2] = {std::vector<char>(perWave, 0), std::vector<char>(perWave, 0)};
    std::vector<std::thread> running;
    // Starts a thread per piece and returns without waiting. `into`, `ok`, `i` and `first` are
    // captured by value because they end before the threads do; what is captured by reference
    // lives until the join.
    const auto start = [&](size_t first) {
        TWave* into = &waves[(first / perWave) % 2];
        std::vector<char>* ok = &read[(first / perWave) % 2];
        for (size_t i = first; i < std::min(pieces, first + perWave); ++i)
            running.emplace_back([&, into, ok, i, first] {
                QString pieceStamp;
                (*ok)[i - first] = TIndicationScan(piece(i)).Read<T>(rootName, i == 0, i + 1 == pieces,
                                                                    (*into)[i - first], pieceStamp, readField);
            });
    };
    const auto join = [&] {
        for (std::thread& t : running)
            t.join();
        running.clear();
    };
    start(0);
    for (size_t first = 0; first < pieces; first += perWave) {
        // Waits for the wave about to be handed out, then starts the following one into the other
        // buffer. That buffer was emptied in the round before, so the order join, start, hand out
        // must stay. `batch` itself runs on the calling thread only.
        join();
        if (first + perWave < pieces)
            start(first + perWave);
        TWave& done = waves[(first / perWave) % 2];
        std::vector<char>& ok = read[(first / perWave) % 2];
        try {
            for (size_t i = first; i < std::min(pieces, first + perWave); ++i) {
                // (each piece reads as it was checked)
                if (!ok[i - first])
                    throw EReviewServiceError(QStringLiteral("The answer could not be read."));
                batch(done[i - first]);
                // `batch` may have moved the records out and left null pointers behind. The next
                // wave in this buffer appends to these vectors, so they have to be empty by then.
                done[i - first].clear();
            }
        } catch (...) {
            // The following wave may still be running. Destroying a joinable std::thread ends the
            // program, and these threads also write into local buffers, so they are joined before
            // the error goes on.
            join();
            throw;
        }
    }
    return true;
}

// Steps 3 to 5 of an indication query: the records of the answer handed to
// `batch` (a vector of them, in answer order, possibly in several parts), the
// stamp updated. The answers hold an item per marked object (tens of
// thousands): read as UTF-8, names compared in place. On a failure nothing is
// handed out.
template <class T, class F, class B>
void readIndications(const QByteArray& answer, const char* root, QString& stamp, const QString& logLine,
                     F readField, B batch)
{
    // A small plain answer is declined by both threaded readings because of its size and read by
    // scanWhole; if it opens with an XML declaration, the parser reads it. A 3 MiB answer with a
    // declaration fails in the waves at piece 0, after which readItemsInPieces parses that piece
    // and can scan the others.
    const QByteArrayView trimmed = QByteArrayView(answer).trimmed();
    if (trimmed.isEmpty() || trimmed == "<null/>")
        return;
    const qint64 maxBytes = GetReviewSettings().MaxAnswerBytes;
    std::vector<std::unique_ptr<T>> items;
    QString rootStamp;
    bool rootMatches = false;
    // A negative limit counts as no limit. An answer over the limit skips the fast readings and
    // goes to the parser with the limit, where a refusal is logged and thrown.
    const bool withinLimit = maxBytes < 0 || answer.size() <= maxBytes;
    // True means the records are already handed out and the stamp is set, so nothing more may be
    // done here, or `batch` would receive them twice.
    if (withinLimit && readPlainInWaves<T>(answer, root, stamp, readField, batch))
        return;
    const auto scanWhole = [&] {
        if (!answer.isValidUtf8() ||
            !TIndicationScan(answer).Read<T>(QByteArrayView(root), true, true, items, rootStamp, readField)) {
            // The failed scan may have left records and a stamp behind; the parser appends to the
            // same list, so they would show up twice.
            items.clear();
            rootStamp.clear();
            return false;
        }
        rootMatches = true;
        return true;
    };
    if (!withinLimit || (!readItemsInPieces<T>(answer, root, items, rootStamp, rootMatches, readField) && !scanWhole())) {
        QString message;
        const TXmlDocPtr doc = ParseStrictXmlUtf8(answer, maxBytes, nullptr, &message);
        if (!doc) {
            LogDebug(logLine + message);
            throw EReviewServiceError(message);
        }
        const xmlNode* r = xmlDocGetRootElement(doc.get());
        rootMatches = ReviewNodeIs(r, root);
        if (rootMatches) {
            rootStamp = stampOf(r);
            readItems<T>(r, items, readField);
        }
    }
    // An answer with another root is ignored: no records, no error, and the old stamp stays for
    // the next query.
    if (!rootMatches)
        return;
    if (!rootStamp.isEmpty())
        stamp = rootStamp;
    if (!items.empty())
        batch(items);
}

// The records collected into one list.
template <class T>
auto intoList(TObjectList<T>& records)
{
    // Holds a reference to the list, which must outlive the reading. Being called several times
    // simply appends, so waves end up in answer order.
    return [&records](std::vector<std::unique_ptr<T>>& items) {
        for (auto& item : items)
            records.Add(std::move(item));
    };
}

// The records handed on as a list of their own.
template <class T>
auto asBatch(const std::function<void(const TObjectList<T>&)>& batch)
{
    return [&batch](std::vector<std::unique_ptr<T>>& items) {
        TObjectList<T> part;
        for (auto& item : items)
            part.Add(std::move(item));
        items.clear();
        // An empty function is accepted: the records are read and dropped, yet the stamp still
        // moves on. The list is destroyed when this returns, so a receiver must copy what it wants
        // to keep.
        if (batch)
            batch(part);
    };
}

// Keeps counts as the text received and ignores unknown names. The field readers run on several
// threads at once, so they may touch nothing but the record they are given.
void readNoteField(TNoteIndication& r, QLatin1String n, const QString& v)
{
    if (n == QLatin1String("noteCount"))
        r.count = v;
    else if (n == QLatin1String("openNoteCount"))
        r.openNoteCount = v;
    else if (n == QLatin1String("myOpenNoteCount"))
        r.myOpenNoteCount = v;
    else if (n == QLatin1String("author"))
        r.author = v;
}

// As with notes, the total goes to `count`, whose element name differs by kind, while the other
// elements go to members of the same name.
void readTaskField(TTaskIndication& r, QLatin1String n, const QString& v)
{
    if (n == QLatin1String("taskCount"))
        r.count = v;
    else if (n == QLatin1String("openTaskCount"))
        r.openTaskCount = v;
    else if (n == QLatin1String("myOpenTaskCount"))
        r.myOpenTaskCount = v;
    else if (n == QLatin1String("createdBy"))
        r.createdBy = v;
    else if (n == QLatin1String("assignedTo"))
        r.assignedTo = v;
}

void readStatusField(TReviewStatusIndication& r, QLatin1String n, const QString& v)
{
    if (n == QLatin1String("status"))
        r.status = v;
    else if (n == QLatin1String("userName"))
        r.userName = v;
}

} // namespace

TObjectList<TNoteIndication> TOvrixInterface::GetNoteIndications(const QString& eCTDRegion, const QString& eCTDPath,
                                                                 const QString& eCTDNum, const QString& eCTDSeqNum,
                                                                 bool withTimeStamp)
{
    TObjectList<TNoteIndication> records;
    readNoteIndications(eCTDRegion, eCTDPath, eCTDNum, eCTDSeqNum, withTimeStamp, intoList(records));
    return records;
}

void TOvrixInterface::GetNoteIndications(const QString& eCTDRegion, const QString& eCTDPath, const QString& eCTDNum,
                                         const QString& eCTDSeqNum, bool withTimeStamp,
                                         const std::function<void(const TObjectList<TNoteIndication>&)>& batch)
{
    readNoteIndications(eCTDRegion, eCTDPath, eCTDNum, eCTDSeqNum, withTimeStamp, asBatch(batch));
}

template <class B>
void TOvrixInterface::readNoteIndications(const QString& eCTDRegion, const QString& eCTDPath, const QString& eCTDNum,
                                          const QString& eCTDSeqNum, bool withTimeStamp, B batch)
{
    const QString object = GetAppAnnoXMLString(eCTDRegion, eCTDPath, eCTDNum, eCTDSeqNum);
    QByteArray answer;
    // A failed query is logged and gives no records: the task and status queries still run.
    try {
        answer = call(QStringLiteral("InterAnno.getNoteIndicationWS exception in GetNoteIndications():"), [&] {
            // Without withTimeStamp an empty stamp is sent, which leaves m_noteTimeStamp itself
            // alone. A stamp in the answer is stored either way, so a full query also sets the
            // starting point for the next one with a stamp.
            return port().getNoteIndicationUtf8(object, withTimeStamp ? m_noteTimeStamp : QString(),
                                              ReviewLoggedInUserName());
        });
    } catch (const EReviewServiceError&) {
        return;
    }
    // Outside the try block on purpose: a failed query gives no records, but an answer that
    // arrives and cannot be read still throws to the caller.
    readIndications<TNoteIndication>(answer, "note-indication", m_noteTimeStamp,
                                     QStringLiteral("TOvrixInterface.GetNoteIndications() error message: "),
                                     readNoteField, batch);
}

TObjectList<TTaskIndication> TOvrixInterface::GetTaskIndications(const QString& eCTDRegion, const QString& eCTDPath,
                                                                 const QString& eCTDNum, const QString& eCTDSeqNum,
                                                                 bool withTimeStamp)
{
    TObjectList<TTaskIndication> records;
    readTaskIndications(eCTDRegion, eCTDPath, eCTDNum, eCTDSeqNum, withTimeStamp, intoList(records));
    return records;
}

void TOvrixInterface::GetTaskIndications(const QString& eCTDRegion, const QString& eCTDPath, const QString& eCTDNum,
                                         const QString& eCTDSeqNum, bool withTimeStamp,
                                         const std::function<void(const TObjectList<TTaskIndication>&)>& batch)
{
    readTaskIndications(eCTDRegion, eCTDPath, eCTDNum, eCTDSeqNum, withTimeStamp, asBatch(batch));
}

template <class B>
void TOvrixInterface::readTaskIndications(const QString& eCTDRegion, const QString& eCTDPath, const QString& eCTDNum,
                                          const QString& eCTDSeqNum, bool withTimeStamp, B batch)
{
    const QString object = GetAppAnnoXMLString(eCTDRegion, eCTDPath, eCTDNum, eCTDSeqNum);
    // Unlike the note query, a failure here is neither logged nor swallowed; it goes to the
    // caller, and m_taskTimeStamp keeps its value.
    const QByteArray answer = port().getTaskIndicationUtf8(object, withTimeStamp ? m_taskTimeStamp : QString(),
                                                      ReviewLoggedInUserName());
    readIndications<TTaskIndication>(answer, "task-indication", m_taskTimeStamp,
                                     QStringLiteral("TOvrixInterface.GetTaskIndications() error message: "),
                                     readTaskField, batch);
}

TObjectList<TReviewStatusIndication> TOvrixInterface::GetReviewStatusIndications(const QString& eCTDRegion,
                                                                                 const QString& eCTDPath,
                                                                                 const QString& eCTDNum,
                                                                                 const QString& eCTDSeqNum,
                                                                                 bool withTimeStamp)
{
    TObjectList<TReviewStatusIndication> records;
    readReviewStatusIndications(eCTDRegion, eCTDPath, eCTDNum, eCTDSeqNum, withTimeStamp, intoList(records));
    return records;
}

void TOvrixInterface::GetReviewStatusIndications(
    const QString& eCTDRegion, const QString& eCTDPath, const QString& eCTDNum, const QString& eCTDSeqNum,
    bool withTimeStamp, const std::function<void(const TObjectList<TReviewStatusIndication>&)>& batch)
{
    readReviewStatusIndications(eCTDRegion, eCTDPath, eCTDNum, eCTDSeqNum, withTimeStamp, asBatch(batch));
}

template <class B>
void TOvrixInterface::readReviewStatusIndications(const QString& eCTDRegion, const QString& eCTDPath,
                                                  const QString& eCTDNum, const QString& eCTDSeqNum,
                                                  bool withTimeStamp, B batch)
{
    const QString object = GetAppAnnoXMLString(eCTDRegion, eCTDPath, eCTDNum, eCTDSeqNum);
    // This query sends no user name, unlike those for notes and tasks. Failures pass to the caller
    // as they do for tasks.
    const QByteArray answer =
        port().getReviewStatusIndicationUtf8(object, withTimeStamp ? m_reviewStatusTimeStamp : QString());
    readIndications<TReviewStatusIndication>(answer, "status-indication", m_reviewStatusTimeStamp,
                                             QStringLiteral("TOvrixInterface.GetReviewStatusIndications() error message: "),
                                             readStatusField, batch);
}
