/*
 * Plays a review web service from memory, so that a client can be tested against it over SOAP, a
 * plain query interface and a control address. Handle() picks the branch by path; soap() checks
 * the envelope, then lets dispatch() read or change the users and records, while servlet() answers
 * bare XML. Refusals travel as TRefusal exceptions and become SOAP faults. Users, records, the
 * lookup index and the prepared indication items share one recursive mutex; methods ending in
 * Locked expect it to be held. A change to the records must also move the clock and keep the index
 * and prepared items in step.
 */
#include "reviewservice.h"

#include "core/xml/xmldom.h"

#include <QElapsedTimer>
#include <vector>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include <libxml/tree.h>

#include <cstring>

namespace {

const char kEnvelopeNS[] = "http://schemas.xmlsoap.org/soap/envelope/";
// 67,108,864, handed as the limit to each strict parse here, seed files included.
constexpr qint64 kRequestLimit = 64LL * 1024 * 1024;

// Thrown from the parsing, privilege and dispatch code. soap() turns it into a fault, AddRecord()
// into an empty id and LoadSeed() into its error text, so a new caller of the throwing helpers
// needs its own catch.
struct TRefusal
{
    QString message;
};

// Escapes text for element content. Quotes are left alone, so a value meant for an attribute needs
// them replaced as well, as soap() does for the namespace.
QString esc(const QString& text)
{
    qsizetype special = 0;
    for (const QChar c : text)
        special += c == u'&' || c == u'<' || c == u'>';
    // Plain text goes back as the same shared string, with no allocation.
    if (!special)
        return text;
    QString s;
    // An ampersand grows from 1 to 5 characters and an angle bracket from 1 to 4, so 4 extra per
    // special character is enough.
    s.reserve(text.size() + special * 4);
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'&' && c != u'<' && c != u'>')
            continue;
        // The run since the last special character is copied in one piece; for "ab<c" that is
        // "ab", then the entity, and "c" after the loop.
        s.append(QStringView(text).mid(from, i - from));
        s.append(c == u'&' ? QLatin1String("&amp;") : c == u'<' ? QLatin1String("&lt;") : QLatin1String("&gt;"));
        from = i + 1;
    }
    s.append(QStringView(text).mid(from));
    return s;
}

// Only the value is escaped, so the name must already be a valid element name.
QString el(const QString& name, const QString& value) { return "<" + name + ">" + esc(value) + "</" + name + ">"; }

// libxml2 keeps the prefix apart from the name, so soap:Body compares equal to "Body". A null node
// gives an empty name, which lets callers compare without a null check.
QString name(const xmlNode* n) { return n ? QString::fromUtf8(reinterpret_cast<const char*>(n->name)) : QString(); }

QString text(const xmlNode* n)
{
    if (!n)
        return QString();
    // Joins the text of all descendants into a buffer that belongs to the caller, hence the
    // xmlFree below.
    xmlChar* c = xmlNodeGetContent(n);
    const QString t = c ? QString::fromUtf8(reinterpret_cast<const char*>(c)) : QString();
    xmlFree(c);
    return t;
}

// Skips text and comment nodes. The pointers belong to the document and are valid only while it
// lives; a null node gives an empty list.
QList<const xmlNode*> children(const xmlNode* n)
{
    QList<const xmlNode*> out;
    for (const xmlNode* c = n ? n->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            out << c;
    return out;
}

// Finds the first match by local name, whatever its namespace. Null goes in and comes out, so
// calls can be nested without checks between them.
const xmlNode* child(const xmlNode* n, const char* wanted)
{
    for (const xmlNode* c : children(n))
        if (name(c) == QLatin1String(wanted))
            return c;
    return nullptr;
}

// Does not return null: a document that fails to parse is thrown as a refusal, so callers use the
// result directly.
TXmlDocPtr parse(const QString& xml)
{
    QString message;
    TXmlDocPtr doc = ParseStrictXmlText(xml, kRequestLimit, nullptr, &message);
    if (!doc)
        throw TRefusal{"The request's document does not parse: " + message};
    return doc;
}

// Sets the order in which objectXml() writes the fields. A field not listed here stays in the map
// but is not written out.
const QStringList kObjectFields = {"objectType", "ectdNum", "ectdSeqNum", "sectionName", "leafId",
                                   "relativePath", "pageNum", "eCTDPath", "region"};

// A field given twice keeps its last value, since insert replaces the earlier one.
QMap<QString, QString> objectOf(const xmlNode* ao)
{
    QMap<QString, QString> m;
    for (const xmlNode* c : children(ao))
        m.insert(name(c), text(c));
    return m;
}

// Identifies an object for grouping and lookup. pageNum and eCTDPath are left out, so notes on
// pages 3 and 9 of one file share a key. The separator U+001F is not allowed in XML 1.0 text, so
// parsed neighbouring fields cannot run together into the key of another object.
QString objectKey(const QMap<QString, QString>& o)
{
    return QStringList{o.value("objectType"), o.value("ectdNum"), o.value("ectdSeqNum"), o.value("sectionName"),
                       o.value("leafId"), o.value("relativePath"), o.value("region")}
        .join(QChar(0x1f));
}

// A field that was sent empty is written as an empty element, while one that was not sent is left
// out.
QString objectXml(const QMap<QString, QString>& o)
{
    QString x = "<annotatedObject>";
    for (const QString& f : kObjectFields)
        if (o.contains(f))
            x += el(f, o.value(f));
    return x + "</annotatedObject>";
}

// Each token is the character's two hex digits with the word "percent" between them: "a2percent6b"
// becomes "a&b", as 26 is the ampersand. The match is case-sensitive.
QString unescapeService(QString s)
{
    s.replace("3percentD", "=").replace("2percent7", "'").replace("3percentB", ";").replace("2percent6", "&");
    return s.replace("2percent3", "#").replace("2percentB", "+").replace("2percent5", "%");
}

// The value pattern stops at the next tag, so two password elements in one body are replaced
// separately and the text between them stays.
QByteArray maskPasswords(QByteArray body)
{
    static const QRegularExpression re("<strPassword>[^<]*</strPassword>");
    return QString::fromUtf8(body).replace(re, "<strPassword>***</strPassword>").toUtf8();
}

// Matches the name in any case and keeps it as written: "login&Password=abc" becomes
// "login&Password=***". The 9 is the length of "password=".
QByteArray maskQuery(const QByteArray& query)
{
    QList<QByteArray> parts = query.split('&');
    for (QByteArray& p : parts)
        if (p.toLower().startsWith("password="))
            p = p.left(9) + "***";
    return parts.join('&');
}

QByteArray envelopeHead()
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap:Envelope xmlns:soap=\"") + kEnvelopeNS +
           "\"><soap:Body>";
}

QByteArray envelopeTail() { return QByteArrayLiteral("</soap:Body></soap:Envelope>"); }

QByteArray envelope(const QString& inner) { return envelopeHead() + inner.toUtf8() + envelopeTail(); }

// esc() on UTF-8 bytes (the three characters are single bytes there).
void appendEscaped(QByteArray& out, const char* data, qsizetype size)
{
    // Counting first allows one resize to the upper bound, after which the bytes are written
    // through a raw pointer without further checks.
    qsizetype special = 0;
    for (qsizetype i = 0; i < size; ++i)
        special += data[i] == '&' || data[i] == '<' || data[i] == '>';
    const qsizetype at = out.size();
    out.resize(at + size + special * 4);
    char* w = out.data() + at;
    for (qsizetype i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == '&') {
            std::memcpy(w, "&amp;", 5);
            w += 5;
        } else if (c == '<' || c == '>') {
            std::memcpy(w, c == '<' ? "&lt;" : "&gt;", 4);
            w += 4;
        } else {
            *w++ = c;
        }
    }
    // Cuts off what the bound left over. For "a<b" the buffer grows by 3 + 4 = 7 bytes, 6 are
    // written and the last one goes.
    out.resize(w - out.constData());
}

void appendEscaped(QByteArray& out, const QByteArray& utf8) { appendEscaped(out, utf8.constData(), utf8.size()); }

// The message is escaped here, so callers pass it as plain text.
TPortalReply faultReply(const QString& message)
{
    TPortalReply r;
    r.Status = 500;
    r.Reason = "Internal Server Error";
    r.Headers << qMakePair(QByteArray("Content-Type"), QByteArray("text/xml; charset=utf-8"));
    r.Body = envelope("<soap:Fault><faultcode>soap:Server</faultcode><faultstring>" + esc(message) +
                      "</faultstring></soap:Fault>");
    return r;
}

// Privileges are compared as strings: "0" and "1" bar changes, and any other value, the empty one
// included, allows them.
bool mayChange(const QString& privilege) { return privilege != "0" && privilege != "1"; }

// A user keeps a document list unless the review-status privilege is "0".
bool mayKeepDocumentList(const QString& privilege) { return privilege != "0"; }

} // namespace

// Starts with one user under id "1", so the first user added without an id gets "2".
TTestReviewService::TTestReviewService() : Namespace("http://ws.ovrix.test/")
{
    TReviewUser tester;
    tester.id = "1";
    tester.userName = "tester";
    tester.password = "tester-secret-1";
    tester.firstName = "Test";
    tester.lastName = "Reviewer";
    m_users << tester;
}

// The user name is the key. A known name has its whole entry replaced, privileges included, rather
// than gaining a second one.
void TTestReviewService::AddUser(const TReviewUser& user)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (TReviewUser& u : m_users)
        if (u.userName == user.userName) {
            // Saved before the assignment overwrites it, so a replacement that brings no id keeps
            // the old one.
            const QString id = u.id;
            u = user;
            if (u.id.isEmpty())
                u.id = id;
            return;
        }
    // Appended before the id is made, so the number is the new list size: the third user gets "3".
    m_users << user;
    if (m_users.last().id.isEmpty())
        m_users.last().id = QString::number(m_users.size());
}

// Returns a copy, so the caller can walk it without holding the lock.
QList<TReviewUser> TTestReviewService::Users() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_users;
}

int TTestReviewService::Count(const QString& kind) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    int n = 0;
    for (const TRecord& r : m_records)
        n += r.kind == kind ? 1 : 0;
    return n;
}

// Goes up by one for each record stored, updated or removed. Indications carry it as
// lastModifiedTime, and a client can send it back to ask for later changes.
qint64 TTestReviewService::Clock() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_clock;
}

// An empty operation name sets the fallback for operations with no entry of their own. Setting
// None for one operation therefore exempts it from a general mode.
void TTestReviewService::SetHostile(TReviewHostile mode, const QString& operation)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_hostile.insert(operation, mode);
}

void TTestReviewService::ClearHostile()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_hostile.clear();
}

// Compares the path without its query and in full: "/ovrix?x" matches, "/ovrix/" does not.
bool TTestReviewService::Handles(const QByteArray& path)
{
    const QByteArray p = path.left(path.indexOf('?') < 0 ? path.size() : path.indexOf('?'));
    return p == "/ovrix" || p == "/user-servlet" || p == "/review-control";
}

QList<TReviewRequest> TTestReviewService::Requests() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_requests;
}

// Filters the copy that the other overload returns, so the lock is held only while copying.
QList<TReviewRequest> TTestReviewService::Requests(const QString& operation) const
{
    QList<TReviewRequest> out;
    for (const TReviewRequest& r : Requests())
        if (r.Operation == operation)
            out << r;
    return out;
}

QStringList TTestReviewService::LogLines() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_logLines;
}

void TTestReviewService::log(const TReviewRequest& req)
{
    QString line = "POST " + QString::fromUtf8(req.Path);
    if (!req.Query.isEmpty())
        line += "?" + QString::fromUtf8(req.Query);
    if (!req.Operation.isEmpty()) {
        line += " " + req.Operation;
        // The line shows at most 200 characters of each value; the stored request keeps it whole.
        for (const auto& p : req.Params)
            line += " " + p.first + "=" + p.second.left(200);
    }
    // Copied under the lock but called after its release, so the callback does not hold up
    // requests on other threads and can be replaced while one runs.
    std::function<void(const QString&)> onLog;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_requests << req;
        m_logLines << line;
        onLog = OnLog;
    }
    if (onLog)
        onLog(line);
}

// Sums the time of the finished Handle() calls, the OnLog callback included, since the timer is
// read after logging. A control request asking for the figure does not yet count itself.
double TTestReviewService::AnsweringMs() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return static_cast<double>(m_answeringNs) / 1e6;
}

// Routes by path, and anything that is neither the control nor the servlet address is taken as
// SOAP, so a caller should ask Handles() first.
TPortalReply TTestReviewService::Handle(const TPortalRequest& r)
{
    QElapsedTimer timer;
    timer.start();
    TReviewRequest logged;
    const qsizetype q = r.Path.indexOf('?');
    logged.Path = q < 0 ? r.Path : r.Path.left(q);
    logged.Query = q < 0 ? QByteArray() : maskQuery(r.Path.mid(q + 1));
    logged.ContentType = r.Header("Content-Type");
    logged.HasSoapAction = r.HasHeader("SOAPAction");
    logged.SoapAction = r.Header("SOAPAction");
    logged.Body = maskPasswords(r.Body);
    TPortalReply reply;
    // Control() gets the masked query, which leaves the arguments it knows unchanged.
    if (logged.Path == "/review-control")
        reply = Control(logged.Query);
    else if (logged.Path == "/user-servlet")
        reply = servlet(r, logged);
    else
        reply = soap(r, logged);
    // Comes after the answer because soap() and servlet() fill in the operation and its parameters
    // as they read the request.
    log(logged);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_answeringNs += timer.nsecsElapsed();
    return reply;
}

// Either returns the document to send, perhaps replaced, or sets `handled` when the reply is
// already complete and must go out as it is.
QString TTestReviewService::applyHostile(const QString& key, const QString& document, bool& handled,
                                         TPortalReply& reply)
{
    handled = false;
    TReviewHostile mode = TReviewHostile::None;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // The operation's own entry wins; without one the entry under the empty name applies, and
        // without that None.
        mode = m_hostile.value(key, m_hostile.value(QString(), TReviewHostile::None));
    }
    switch (mode) {
    case TReviewHostile::None:
        return document;
    case TReviewHostile::Fault:
        handled = true;
        reply = faultReply("The service failed on purpose.");
        return {};
    case TReviewHostile::Http500:
        handled = true;
        reply.Status = 500;
        reply.Reason = "Internal Server Error";
        reply.Body = "Internal error";
        return {};
    case TReviewHostile::Stall:
        handled = true;
        // Only marks the reply; the waiting is left to whoever sends it.
        reply.StallBeforeAnswer = true;
        return {};
    case TReviewHostile::Empty:
        return QString();
    case TReviewHostile::Null:
        return "\n  <null/>  \n";
    case TReviewHostile::ForeignRoot:
        return "<foreign><note><id>1</id></note><item><status>x</status></item><name>x</name></foreign>";
    case TReviewHostile::Malformed:
        // The last note and the root stay open, so the client's parse of the result fails although
        // the envelope around it is well formed.
        return "<notes><note><id>1</id></note><note>";
    case TReviewHostile::EntityDecl:
        // The note's id exists only through an entity declared in the document itself, which tests
        // a client's handling of declarations.
        return "<!DOCTYPE notes [<!ENTITY boom \"boom\">]><notes><note><id>&boom;</id></note></notes>";
    case TReviewHostile::Oversized:
        return "<notes><note><comment>" + QString(OversizedBytes, u'x') + "</comment></note></notes>";
    case TReviewHostile::RawAmp:
        // "A &amp; B" becomes "A & B" inside the document. soap() still escapes the result once,
        // so the envelope parses and only the inner document is broken. A document without that
        // entity goes out unchanged.
        return QString(document).replace("&amp;", "&");
    }
    return document;
}

// Fills `logged` as it reads, so a request refused halfway still shows in the log with what was
// read up to then.
TPortalReply TTestReviewService::soap(const TPortalRequest& r, TReviewRequest& logged)
{
    TPortalReply reply;
    try {
        QString message;
        const TXmlDocPtr doc = ParseStrictXml(r.Body, kRequestLimit, nullptr, &message);
        if (!doc)
            throw TRefusal{"The request does not parse: " + message};
        const xmlNode* env = xmlDocGetRootElement(doc.get());
        // Compares the namespace address and not the prefix, so the client may choose any prefix
        // for the envelope.
        const auto inEnvelopeNS = [](const xmlNode* n) {
            return n && n->ns && n->ns->href && QByteArray(reinterpret_cast<const char*>(n->ns->href)) == kEnvelopeNS;
        };
        if (name(env) != "Envelope" || !inEnvelopeNS(env))
            throw TRefusal{"The request is not a SOAP envelope."};
        const xmlNode* body = child(env, "Body");
        if (!body || !inEnvelopeNS(body) || children(body).isEmpty())
            throw TRefusal{"The request has no SOAP body."};
        // The first element in the body names the operation; further ones are ignored.
        const xmlNode* op = children(body).first();
        logged.Operation = name(op);
        logged.Namespace = op->ns && op->ns->href ? QString::fromUtf8(reinterpret_cast<const char*>(op->ns->href)) : QString();
        for (const xmlNode* p : children(op)) {
            // A default namespace on the operation element would be inherited by its parameters
            // and end here. The client has to give the operation a prefix or reset the namespace
            // on the parameters.
            if (p->ns)
                throw TRefusal{"The parameter " + name(p) + " is qualified."};
            logged.Params << qMakePair(name(p), text(p));
        }
        // Checked after the parameters are read, so the log shows what was asked of a port that is
        // switched off. The answer is plain text and not a SOAP fault.
        if (!SoapEnabled) {
            reply.Status = 503;
            reply.Reason = "Service Unavailable";
            reply.Body = "The SOAP port is switched off.";
            return reply;
        }
        if (logged.Namespace != Namespace)
            throw TRefusal{"Unknown namespace " + logged.Namespace};
        // the log keeps no password; the operation sees it
        const TReviewRequest live = logged;
        for (auto& p : logged.Params)
            if (p.first.contains("password", Qt::CaseInsensitive))
                p.second = "***";
        // Runs before the dispatch, so a write refused on purpose leaves the records and the clock
        // as they were.
        refuseWriteIfDue(live.Operation);
        bool isVoid = false;
        // The namespace goes into an attribute in double quotes, and esc() does not replace those.
        const QString ns = esc(Namespace).replace("\"", "&quot;");
        const QByteArray head = envelopeHead() + "<ns2:" + logged.Operation.toUtf8() + "Response xmlns:ns2=\"" +
                                ns.toUtf8() + "\">";
        const QByteArray tail = "</ns2:" + logged.Operation.toUtf8() + "Response>" + envelopeTail();
        // the indications, tens of megabytes, are written escaped straight into the body
        if (escapedIndications(live, head + "<return>", "</return>" + tail, reply.Body)) {
            reply.Headers << qMakePair(QByteArray("Content-Type"), QByteArray("text/xml; charset=utf-8"));
            return reply;
        }
        // Returns the document not yet escaped for the envelope; a refusal thrown inside lands in
        // the catch below.
        const QString result = dispatch(live, isVoid);
        bool handled = false;
        // Applied after the dispatch, so a write is already stored when the client is shown a
        // failure or a broken answer.
        const QString document = applyHostile(logged.Operation, result, handled, reply);
        if (handled)
            return reply;
        reply.Headers << qMakePair(QByteArray("Content-Type"), QByteArray("text/xml; charset=utf-8"));
        // A void operation answers with an empty response element and no return. Modes that merely
        // swap the document thus have no effect on it.
        if (isVoid) {
            reply.Body = head + tail;
            return reply;
        }
        // the answers run to tens of megabytes: escaped once, straight into the body
        QByteArray escaped;
        appendEscaped(escaped, document.toUtf8());
        // The two return tags take 8 + 9 = 17 bytes, which fit in the 32 spare ones, so the
        // appends below need no reallocation.
        reply.Body.reserve(head.size() + tail.size() + escaped.size() + 32);
        reply.Body += head;
        reply.Body += "<return>";
        reply.Body += escaped;
        reply.Body += "</return>";
        reply.Body += tail;
        return reply;
    } catch (const TRefusal& refusal) {
        return faultReply(refusal.message);
    }
}

// Takes its whole input from the query string and answers with the document itself, without an
// envelope.
TPortalReply TTestReviewService::servlet(const TPortalRequest& r, TReviewRequest& logged)
{
    TPortalReply reply;
    const qsizetype q = r.Path.indexOf('?');
    const QByteArray query = q < 0 ? QByteArray() : r.Path.mid(q + 1);
    QString key, document;
    // The login query must start with this word, while the two list queries must match in full.
    if (query.startsWith("login&")) {
        key = "login";
        QString userName;
        bool nullPassword = false;
        for (const QByteArray& part : query.split('&')) {
            // Percent-decoding comes first, then the service's own tokens: "j%20k2percent6m"
            // becomes "j k2percent6m" and then "j k&m".
            if (part.startsWith("username="))
                userName = unescapeService(QUrl::fromPercentEncoding(part.mid(9)));
            else if (part == "password=null")
                nullPassword = true;
        }
        // Held until the document is built, because the pointer from userLocked() refers into the
        // user list.
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        const TReviewUser* u = nullPassword ? userLocked(userName) : nullptr;
        document = u ? userDocument(*u) : QString("<null/>");
    } else if (query == "get_all_users") {
        key = "get_all_users";
        document = userNames(false);
    } else if (query == "get_all_review_task_users") {
        key = "get_all_review_task_users";
        document = userNames(true);
    } else {
        // Leaves before the operation is set, so the log line of an unknown query shows only path
        // and query.
        reply.Status = 404;
        reply.Reason = "Not Found";
        return reply;
    }
    logged.Operation = key;
    bool handled = false;
    document = applyHostile(key, document, handled, reply);
    if (handled)
        return reply;
    reply.Headers << qMakePair(QByteArray("Content-Type"), QByteArray("text/xml; charset=utf-8"));
    reply.Body = document.toUtf8();
    return reply;
}

// The pointer refers into m_users and holds only while the caller keeps the lock and the list is
// unchanged. The name must match exactly, case included.
const TReviewUser* TTestReviewService::userLocked(const QString& userName) const
{
    for (const TReviewUser& u : m_users)
        if (u.userName == userName)
            return &u;
    return nullptr;
}

// Throws out of the whole operation, so checks have to come before the change they guard.
void TTestReviewService::refuseUnless(bool allowed, const QString& why) const
{
    if (!allowed)
        throw TRefusal{why};
}

// Group, active, inline and domain values are fixed; ids, names and privileges come from the user.
// The caller holds the lock when u points into the user list.
QString TTestReviewService::userDocument(const TReviewUser& u) const
{
    return "<user>" + el("id", u.id) + el("groupId", "1") + el("groupName", "Reviewers") +
           el("isAdminUser", u.isAdminUser) + el("isActive", "1") + el("isInlineUser", "0") +
           el("password", u.password) + "<privilege>" + el("reviewNote", u.reviewNote) +
           el("createTask", u.createTask) + el("reviewStatus", u.reviewStatus) + "</privilege><displayName>" +
           el("firstName", u.firstName) + el("middleName", u.middleName) + el("lastName", u.lastName) +
           "</displayName>" + el("domain__username", u.userName) + el("domainName", "LOCAL") +
           el("using__agent", "0") + "</user>";
}

QString TTestReviewService::userNames(bool reviewTaskOnly) const
{
    // dispatch() arrives with the mutex held and servlet() without it; the recursive mutex serves
    // both.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    QString x = "<usernames>";
    for (const TReviewUser& u : m_users) {
        // Only "0" takes a user off the task list; "1" stays on it although mayChange() bars that
        // user from saving tasks.
        if (reviewTaskOnly && u.createTask == "0")
            continue;
        // Trimming removes the joining space when one name is missing: "Test" with no last name
        // gives "Test", not "Test ". With both missing the user name is shown.
        const QString display = QStringList{u.firstName, u.lastName}.join(' ').trimmed();
        x += "<user>" + el("username", u.userName) + el("displayname", display.isEmpty() ? u.userName : display) +
             "</user>";
    }
    return x + "</usernames>";
}

QString TTestReviewService::recordXml(const TRecord& r) const
{
    QString x = "<" + r.kind + ">" + el("id", r.id);
    // Rebuilds the nested status element from the fields that addRecordLocked() stored with the
    // "rs." prefix.
    if (r.kind == "myReviewStatus") {
        x += el("userName", r.fields.value("userName"));
        x += "<reviewStatus>" + el("id", r.fields.value("rs.id")) + el("username", r.fields.value("rs.username")) +
             el("status", r.fields.value("rs.status")) + objectXml(r.object) + "</reviewStatus>";
        return x + "</myReviewStatus>";
    }
    x += objectXml(r.object);
    // a note that answers nothing comes back with the parent id "0", as the service writes it
    if (r.kind == "note" && r.fields.value("pid").trimmed().isEmpty())
        x += el("pid", "0");
    // A blank parent id was already written as "0" above; without this test the note would carry
    // two pid elements.
    for (auto it = r.fields.begin(); it != r.fields.end(); ++it)
        if (!(r.kind == "note" && it.key() == "pid" && it.value().trimmed().isEmpty()))
            x += el(it.key(), it.value());
    return x + "</" + r.kind + ">";
}

// Stores without an acting user, so no privileges are checked. Returns the record's id, or an
// empty string when the record is refused.
QString TTestReviewService::AddRecord(const QString& xml)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    try {
        return addRecordLocked(xml, QString());
    } catch (const TRefusal&) {
        return QString();
    }
}

// Stores (or updates) one record; `actor` empty: no privilege checks (seeding).
QString TTestReviewService::addRecordLocked(const QString& xml, const QString& actorField)
{
    // The sections below read the record, look for a stored one, check the actor and only then
    // change anything, so a refusal leaves the records as they were.
    const TXmlDocPtr doc = parse(xml);
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    TRecord rec;
    rec.kind = name(root);
    if (rec.kind != "note" && rec.kind != "task" && rec.kind != "reviewStatus" && rec.kind != "myReviewStatus")
        throw TRefusal{"Unknown record " + rec.kind};
    for (const xmlNode* c : children(root)) {
        const QString n = name(c);
        if (n == "annotatedObject")
            rec.object = objectOf(c);
        else if (n == "id")
            rec.id = text(c).trimmed();
        else if (n == "reviewStatus" && rec.kind == "myReviewStatus") {
            // The nested status is flattened into the entry's own fields. The prefix keeps its id
            // apart from the entry's id: an inner status of "Approved" is stored as "rs.status".
            for (const xmlNode* s : children(c)) {
                if (name(s) == "annotatedObject")
                    rec.object = objectOf(s);
                else
                    rec.fields.insert("rs." + name(s), text(s));
            }
        } else
            rec.fields.insert(n, text(c));
    }
    // These values are derived once from the object because indications read them for each record.
    // Code that changes rec.object later has to derive them again.
    rec.key = objectKey(rec.object);
    rec.objectXml = objectXml(rec.object);
    rec.objectXmlUtf8 = rec.objectXml.toUtf8();
    rec.ectdNum = rec.object.value("ectdNum");
    rec.ectdSeqNum = rec.object.value("ectdSeqNum");
    // the stored record this one changes
    const int existing = findLocked(rec);
    // actorField names the field of the record that holds the acting user, such as "author" for a
    // note or "modifiedBy" for a task.
    if (!actorField.isEmpty()) {
        const QString actor = rec.fields.value(actorField);
        const TReviewUser* u = userLocked(actor);
        refuseUnless(u != nullptr, "Unknown user " + actor);
        const QString privilege =
            rec.kind == "note" ? u->reviewNote : rec.kind == "task" ? u->createTask : u->reviewStatus;
        // A user's own document list needs less than the other kinds: status privilege "1" is
        // enough for it but not for changing a review status.
        refuseUnless(rec.kind == "myReviewStatus" ? mayKeepDocumentList(privilege) : mayChange(privilege),
                     "The user " + actor + " may not change " + rec.kind + " records.");
        // The author is the actor here, so this compares the stored author with the new one, and a
        // note cannot change hands through an update.
        if (existing >= 0 && rec.kind == "note")
            refuseUnless(m_records[existing].fields.value("author") == actor,
                         "The user " + actor + " may not change another user's note.");
        // Both the creator and the assignee may update a task, whereas removeById() lets only the
        // creator delete it.
        if (existing >= 0 && rec.kind == "task")
            refuseUnless(m_records[existing].fields.value("createdBy") == actor ||
                             m_records[existing].fields.value("assignedTo") == actor,
                         "The user " + actor + " may not change this task.");
    }
    // Moved only after the checks have passed, so each stored change has its own number and a
    // refused one uses none.
    rec.modified = ++m_clock;
    if (existing >= 0) {
        // The match may have been made by object, so the sent record can have another id or none;
        // the stored id stays. The rest is replaced whole, and a field that was not sent is gone.
        rec.id = m_records[existing].id;
        m_records[existing] = rec;
        // The update may have moved the record to another object or user, which makes its old
        // index entries wrong.
        m_indexDirty = true;
        readyInvalidateLocked();
    } else {
        // An id sent by the client is kept even when no record has it; a number is drawn only for
        // a record without one.
        if (rec.id.isEmpty())
            rec.id = QString::number(m_nextId++);
        m_records << rec;
        // Needs the record to be in m_records already, since it is read back by its index.
        readyAppendedLocked(int(m_records.size()) - 1);
        if (!m_indexDirty) {
            const int i = m_records.size() - 1;
            // Extending the index in place spares a rebuild for each record of a long seed. The
            // keys must be formed just as findLocked() forms them, and their first word keeps the
            // three sorts of key apart.
            m_index.insert("id\x1f" + rec.kind + "\x1f" + rec.id, i);
            if (rec.kind == "reviewStatus")
                m_index.insert("object\x1f" + rec.key, i);
            else if (rec.kind == "myReviewStatus")
                m_index.insert("entry\x1f" + rec.fields.value("userName") + "\x1f" + rec.key, i);
        }
    }
    return rec.id;
}

// Returns the index of the stored record that rec would change, or -1 when it is a new one.
int TTestReviewService::findLocked(const TRecord& rec)
{
    // The index is rebuilt only when a lookup needs it, so a run of removals costs one rebuild and
    // not one each.
    if (m_indexDirty) {
        m_index.clear();
        for (int i = 0; i < m_records.size(); ++i) {
            const TRecord& r = m_records[i];
            m_index.insert("id\x1f" + r.kind + "\x1f" + r.id, i);
            if (r.kind == "reviewStatus")
                m_index.insert("object\x1f" + r.key, i);
            else if (r.kind == "myReviewStatus")
                m_index.insert("entry\x1f" + r.fields.value("userName") + "\x1f" + r.key, i);
        }
        m_indexDirty = false;
    }
    // The kind is part of the key, so note "5" and task "5" are different records.
    if (!rec.id.isEmpty()) {
        const int i = m_index.value("id\x1f" + rec.kind + "\x1f" + rec.id, -1);
        if (i >= 0)
            return i;
    }
    // A status is also matched by its object, even when it came with an unknown id, so saving
    // again for the same object updates it.
    if (rec.kind == "reviewStatus")
        return m_index.value("object\x1f" + rec.key, -1);
    // An entry is matched by user and object only if it came without an id; one with an unknown id
    // counts as new. Notes and tasks are matched by id alone.
    if (rec.kind == "myReviewStatus" && rec.id.isEmpty())
        return m_index.value("entry\x1f" + rec.fields.value("userName") + "\x1f" + rec.key, -1);
    return -1;
}

// Removing a record shifts the index of each one after it, so both the lookup index and the
// prepared items, which store such numbers, have to be dropped.
void TTestReviewService::removeLocked(int index)
{
    m_records.removeAt(index);
    m_indexDirty = true;
    readyInvalidateLocked();
    ++m_clock;
}

// Reads users and records from the children of the root, whose own name is not checked. It stops
// at the first refused record and keeps what was loaded before it.
bool TTestReviewService::LoadSeed(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = "cannot read " + path;
        return false;
    }
    QString message;
    const TXmlDocPtr doc = ParseStrictXml(f.readAll(), kRequestLimit, nullptr, &message);
    if (!doc) {
        if (error)
            *error = message;
        return false;
    }
    // Taken after reading and parsing, and held to the end, so no request sees a half-loaded seed.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const xmlNode* c : children(xmlDocGetRootElement(doc.get()))) {
        if (name(c) == "user") {
            TReviewUser u;
            // The fallback stands in only for a missing attribute; one that is present but empty
            // gives an empty string. xmlGetProp returns a copy that has to be freed.
            const auto attr = [c](const char* a, const QString& fallback) {
                xmlChar* v = xmlGetProp(c, reinterpret_cast<const xmlChar*>(a));
                const QString s = v ? QString::fromUtf8(reinterpret_cast<const char*>(v)) : fallback;
                xmlFree(v);
                return s;
            };
            u.userName = attr("userName", "");
            u.password = attr("password", "");
            u.firstName = attr("firstName", "");
            u.middleName = attr("middleName", "");
            u.lastName = attr("lastName", "");
            // A seed user without privilege attributes gets "2", which allows changes of each
            // kind.
            u.reviewNote = attr("reviewNote", "2");
            u.createTask = attr("createTask", "2");
            u.reviewStatus = attr("reviewStatus", "2");
            // Locks the mutex a second time on this thread, which works only because it is
            // recursive.
            AddUser(u);
            continue;
        }
        // addRecordLocked() takes text, so the element is written out again. Format 0 adds no
        // indentation that could end up in a value.
        xmlBuffer* buffer = xmlBufferCreate();
        xmlNodeDump(buffer, doc.get(), const_cast<xmlNode*>(c), 0, 0);
        const QString xml = QString::fromUtf8(reinterpret_cast<const char*>(xmlBufferContent(buffer)));
        xmlBufferFree(buffer);
        try {
            addRecordLocked(xml, QString());
        } catch (const TRefusal& r) {
            if (error)
                *error = r.message;
            return false;
        }
    }
    return true;
}

namespace {

// The indication document written as text.
struct TTextOut
{
    // The writers below are templates that call the same members on this type and on TEscapedOut,
    // so a change to one has to be made in both.
    QString x;
    void reserve(qsizetype n) { x.reserve(n); }
    void markup(QLatin1String m) { x += m; }
    void markup(const QString& m) { x += m; }
    void value(const QString& v) { x += esc(v); }
    void object(const QString& xml, const QByteArray&) { x += xml; }
};

// The same document escaped as the text of the answer's result, in UTF-8.
struct TEscapedOut
{
    QByteArray x;
    // Escaping lengthens the markup, so half as much again is set aside; it is a hint and not a
    // limit.
    void reserve(qsizetype n) { x.reserve(n + n / 2); }
    void markup(QLatin1String m) { appendEscaped(x, m.data(), m.size()); }
    void markup(const QString& m) { appendEscaped(x, m.toUtf8()); }
    // A value is escaped twice, once for the document and once as text of the envelope: "a&b"
    // becomes "a&amp;b" and then "a&amp;amp;b".
    void value(const QString& v) { appendEscaped(x, esc(v).toUtf8()); }
    // Uses the UTF-8 copy kept with the record, which saves a conversion for each item. It is XML
    // already, so it is escaped only once.
    void object(const QString&, const QByteArray& utf8) { appendEscaped(x, utf8); }
};

} // namespace

namespace {

// Any kind other than note and task gets the status root.
const char* indicationRoot(const QString& kind)
{
    return kind == "note" ? "note-indication" : kind == "task" ? "task-indication" : "status-indication";
}

template <class Out>
void addField(Out& out, const char* name, const QString& value)
{
    const QLatin1String n(name);
    out.markup(QLatin1String("<"));
    out.markup(n);
    out.markup(QLatin1String(">"));
    out.value(value);
    out.markup(QLatin1String("</"));
    out.markup(n);
    out.markup(QLatin1String(">"));
}

// An item up to the value of the requester's own open count (a status item whole).
template <class Out, class Record>
void writeItemHead(const QString& kind, const std::vector<const Record*>& list, Out& out)
{
    // The requester's own open count is the only part that differs between users. Cutting the item
    // there lets head and tail be stored once and used for everyone. The list must hold at least
    // one record.
    out.markup(QLatin1String("<item>"));
    out.object(list.front()->objectXml, list.front()->objectXmlUtf8);
    const Record& last = *list.back();
    if (kind == "note" || kind == "task") {
        const bool note = kind == "note";
        int open = 0;
        // A record without a status counts as open. With Open, Closed and In Progress the item
        // reports 3 notes, 2 of them open.
        for (const Record* r : list)
            open += r->fields.value("status") != "Closed";
        addField(out, note ? "noteCount" : "taskCount", QString::number(list.size()));
        addField(out, note ? "openNoteCount" : "openTaskCount", QString::number(open));
        out.markup(note ? QLatin1String("<myOpenNoteCount>") : QLatin1String("<myOpenTaskCount>"));
    } else {
        // The status shown is that of the last record in the list, and the item is closed here
        // because it has no count to wait for.
        addField(out, "status", last.fields.value("status"));
        addField(out, "userName", last.fields.value("username"));
        out.markup(QLatin1String("</item>"));
    }
}

// The rest of a note or task item after the requester's own open count.
template <class Out, class Record>
void writeItemTail(const QString& kind, const std::vector<const Record*>& list, Out& out)
{
    if (kind != "note" && kind != "task")
        return;
    // Author, creator and assignee come from the last record in storage order, which after an
    // update need not be the one changed last.
    const Record& last = *list.back();
    const bool note = kind == "note";
    out.markup(note ? QLatin1String("</myOpenNoteCount>") : QLatin1String("</myOpenTaskCount>"));
    if (note) {
        addField(out, "author", last.fields.value("author"));
    } else {
        addField(out, "createdBy", last.fields.value("createdBy"));
        addField(out, "assignedTo", last.fields.value("assignedTo"));
    }
    out.markup(QLatin1String("</item>"));
}

// A note belongs to its author and a task to the person it is assigned to, not to its creator.
// This decides whose open count a record adds to.
template <class Record>
QString ownerOf(const QString& kind, const Record& r)
{
    return r.fields.value(kind == "note" ? "author" : "assignedTo");
}

} // namespace

// Builds the answer straight from the records in one call: group by object, drop what is too old,
// write the rest. The caller holds the lock, as the groups keep pointers into m_records.
template <class Out>
void TTestReviewService::writeIndications(const QString& kind, const QString& appXml, const QString& stamp,
                                          const QString& user, Out& out)
{
    const TXmlDocPtr doc = parse(appXml);
    const QMap<QString, QString> app = objectOf(xmlDocGetRootElement(doc.get()));
    bool stampOk = false;
    // An empty or non-numeric stamp leaves stampOk false, and then all items are sent.
    const qint64 since = stamp.trimmed().toLongLong(&stampOk);
    const QString appNum = app.value("ectdNum"), appSeq = app.value("ectdSeqNum");
    // A request without a sequence number covers all sequences of the application.
    const auto inApp = [&](const TRecord& r) {
        return r.ectdNum == appNum && (appSeq.isEmpty() || r.ectdSeqNum == appSeq);
    };
    const QString root = QLatin1String(indicationRoot(kind));
    // one item per object, in the order first stored; with a stamp only the objects changed since
    QHash<QString, int> groupOf;
    std::vector<std::vector<const TRecord*>> groups;
    qsizetype estimate = 0;
    for (const TRecord& r : m_records) {
        if (r.kind != kind || !inApp(r))
            continue;
        auto it = groupOf.constFind(r.key);
        if (it == groupOf.constEnd()) {
            it = groupOf.insert(r.key, int(groups.size()));
            groups.emplace_back();
        }
        groups[size_t(*it)].push_back(&r);
        // The 120 allows for the tags around the object; a wrong guess costs a reallocation, not
        // output.
        estimate += r.objectXml.size() + 120;
    }
    out.reserve(estimate + 100);
    out.markup("<" + root + (IndicationStamp ? " lastModifiedTime=\"" + QString::number(m_clock) + "\"" : QString()) +
               ">");
    for (const std::vector<const TRecord*>& list : groups) {
        qint64 newest = 0;
        for (const TRecord* r : list)
            newest = std::max(newest, r->modified);
        // One newer record brings the whole item, with its counts over all records of the object.
        // A stamp of 7 skips an item last changed at 7 and sends one changed at 8.
        if (stampOk && newest <= since)
            continue;
        writeItemHead(kind, list, out);
        if (kind == "note" || kind == "task") {
            // Must be written between head and tail, as the head has just opened the count
            // element.
            int mine = 0;
            for (const TRecord* r : list)
                mine += r->fields.value("status") != "Closed" && ownerOf(kind, *r) == user;
            out.value(QString::number(mine));
            writeItemTail(kind, list, out);
        }
    }
    out.markup("</" + root + ">");
}

// The number is an index into m_ready, so callers test for -1, which myReviewStatus gets.
int TTestReviewService::indicationKind(const QString& kind)
{
    return kind == "note" ? 0 : kind == "task" ? 1 : kind == "reviewStatus" ? 2 : -1;
}

// Works out an item afresh from its record numbers, so it can be called again after each added
// record. The item must have at least one.
void TTestReviewService::buildItemLocked(const QString& kind, TIndicationItem& item)
{
    std::vector<const TRecord*> list;
    list.reserve(item.records.size());
    item.newest = 0;
    item.openOwners.clear();
    for (const int i : item.records) {
        const TRecord& r = m_records[i];
        list.push_back(&r);
        item.newest = std::max(item.newest, r.modified);
        // An owner is listed once per open record, so counting a name gives that user's open
        // count: owners a, a, b give 2 for a.
        if ((kind == "note" || kind == "task") && r.fields.value("status") != "Closed")
            item.openOwners << ownerOf(kind, r);
    }
    TEscapedOut head, tail;
    writeItemHead(kind, list, head);
    writeItemTail(kind, list, tail);
    item.head = std::move(head.x);
    item.tail = std::move(tail.x);
}

// A record added at the end joins its object's item (or starts one) and that item is written again.
void TTestReviewService::readyAppendedLocked(int index, bool write)
{
    const TRecord& r = m_records[index];
    const int k = indicationKind(r.kind);
    // Nothing to do for a kind whose items are not made yet; readyLocked() will pick the record up
    // from m_records.
    if (k < 0 || !m_ready[k].valid)
        return;
    TReadyIndications& ready = m_ready[k];
    auto it = ready.itemOf.constFind(r.key);
    if (it == ready.itemOf.constEnd()) {
        // The application and sequence numbers are part of the key, so the first record can set
        // them for the whole item.
        it = ready.itemOf.insert(r.key, int(ready.items.size()));
        TIndicationItem& item = ready.items.emplace_back();
        item.ectdNum = r.ectdNum;
        item.ectdSeqNum = r.ectdSeqNum;
    }
    TIndicationItem& item = ready.items[size_t(*it)];
    item.records.push_back(index);
    // Left out while readyLocked() gathers all records, so that each item is written once at the
    // end and not once per record.
    if (write)
        buildItemLocked(r.kind, item);
}

// Any other change (a record replaced or removed): the items are made again when next asked for.
void TTestReviewService::readyInvalidateLocked()
{
    // All kinds are dropped even if one record changed, because a removal also shifts the record
    // numbers held by the others.
    for (TReadyIndications& ready : m_ready) {
        ready.valid = false;
        ready.items.clear();
        ready.itemOf.clear();
    }
}

// The reference stays good only until the next change to the records, so it is used under the same
// lock.
TTestReviewService::TReadyIndications& TTestReviewService::readyLocked(int kind)
{
    TReadyIndications& ready = m_ready[kind];
    if (ready.valid)
        return ready;
    // Set before the loop because readyAppendedLocked() ignores a kind that is not valid.
    ready.valid = true;
    QString name;
    for (int i = 0; i < m_records.size(); ++i)
        if (indicationKind(m_records[i].kind) == kind) {
            // The name is needed for writing the items below; if no record sets it, there are no
            // items either.
            name = m_records[i].kind;
            readyAppendedLocked(i, false);
        }
    for (TIndicationItem& item : ready.items)
        buildItemLocked(name, item);
    return ready;
}

// Gives the plain document. soap() tries escapedIndications() first, so this serves the case where
// a hostile mode needs a document to work on.
QString TTestReviewService::indications(const QString& kind, const QString& appXml, const QString& stamp,
                                        const QString& user)
{
    TTextOut out;
    writeIndications(kind, appXml, stamp, user, out);
    return out.x;
}

// Writes the whole answer into `body` and returns true, or returns false with `body` untouched so
// that soap() goes on to dispatch().
bool TTestReviewService::escapedIndications(const TReviewRequest& req, const QByteArray& before,
                                            const QByteArray& after, QByteArray& body)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const QString& op = req.Operation;
    const QString kind = op == "getNoteIndicationWS"           ? "note"
                         : op == "getTaskIndicationWS"         ? "task"
                         : op == "getReviewStatusIndicationWS" ? "reviewStatus"
                                                               : QString();
    // Looks the mode up in the same way as applyHostile(), so that a hostile mode is not bypassed
    // here.
    if (kind.isEmpty() || m_hostile.value(op, m_hostile.value(QString(), TReviewHostile::None)) != TReviewHostile::None)
        return false;
    const QString user = kind == "reviewStatus" ? QString() : req.Param("userName");
    // Without prepared items the answer is worked out from the records on each call. Both ways
    // must give the same document, so a change to writeIndications() belongs below too.
    if (!KeepIndicationsReady) {
        TEscapedOut out;
        writeIndications(kind, req.Param("strAnnoObjectXml"), req.Param("lastModifiedTime"), user, out);
        body.reserve(before.size() + out.x.size() + after.size());
        body += before;
        body += out.x;
        body += after;
        return true;
    }
    const TXmlDocPtr doc = parse(req.Param("strAnnoObjectXml"));
    const QMap<QString, QString> app = objectOf(xmlDocGetRootElement(doc.get()));
    bool stampOk = false;
    const qint64 since = req.Param("lastModifiedTime").trimmed().toLongLong(&stampOk);
    const QString appNum = app.value("ectdNum"), appSeq = app.value("ectdSeqNum");
    const TReadyIndications& ready = readyLocked(indicationKind(kind));
    const bool counted = kind != "reviewStatus";
    // Choosing first gives the size of the answer, so the body is allocated once before the
    // copying starts.
    std::vector<const TIndicationItem*> chosen;
    chosen.reserve(ready.items.size());
    qsizetype size = before.size() + after.size() + 200;
    for (const TIndicationItem& item : ready.items) {
        // The same test as in writeIndications(), made on the item's stored numbers instead of on
        // each record.
        if (item.ectdNum != appNum || (!appSeq.isEmpty() && item.ectdSeqNum != appSeq) ||
            (stampOk && item.newest <= since))
            continue;
        chosen.push_back(&item);
        // The 12 leaves room for the digits of the open count.
        size += item.head.size() + item.tail.size() + 12;
    }
    const QString root = QLatin1String(indicationRoot(kind));
    TEscapedOut open, close;
    open.markup("<" + root + (IndicationStamp ? " lastModifiedTime=\"" + QString::number(m_clock) + "\"" : QString()) +
                ">");
    close.markup("</" + root + ">");
    body.reserve(size);
    body += before;
    body += open.x;
    for (const TIndicationItem* item : chosen) {
        body += item->head;
        if (counted) {
            // Digits need no escaping and can go between the two stored parts, which are escaped
            // already.
            body += QByteArray::number(item->openOwners.count(user));
            body += item->tail;
        }
    }
    body += close.x;
    body += after;
    return true;
}

// Holds the lock for the whole operation, so user pointers stay valid and a list is stored without
// other requests in between. isVoid is set for operations that answer without a result.
QString TTestReviewService::dispatch(const TReviewRequest& req, bool& isVoid)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const QString& op = req.Operation;
    isVoid = false;
    // Saves or removes the elements of one kind in a list and returns how many it read, including
    // those that matched nothing. A refusal ends the list there, with the earlier elements already
    // stored or removed.
    const auto listed = [&](const QString& listXml, const char* kind, const QString& actorField, bool remove) {
        const TXmlDocPtr doc = parse(listXml);
        int n = 0;
        for (const xmlNode* c : children(xmlDocGetRootElement(doc.get()))) {
            if (name(c) != QLatin1String(kind))
                continue;
            xmlBuffer* buffer = xmlBufferCreate();
            xmlNodeDump(buffer, doc.get(), const_cast<xmlNode*>(c), 0, 0);
            const QString xml = QString::fromUtf8(reinterpret_cast<const char*>(xmlBufferContent(buffer)));
            xmlBufferFree(buffer);
            if (!remove) {
                addRecordLocked(xml, actorField);
            } else {
                const TXmlDocPtr one = parse(xml);
                const xmlNode* r = xmlDocGetRootElement(one.get());
                const QString id = text(child(r, "id")).trimmed();
                const QString userName = text(child(r, "userName"));
                const TReviewUser* u = userLocked(userName);
                // Checked before the search, so an unknown user is refused even if there is
                // nothing to remove.
                refuseUnless(u && mayKeepDocumentList(u->reviewStatus),
                             "The user " + userName + " may not change the document list.");
                // A missing element passes through as null and gives the key of an object with
                // empty fields.
                const QString key = objectKey(objectOf(child(child(r, "reviewStatus"), "annotatedObject")));
                // Runs backwards, so a removal shifts only records that were already looked at.
                for (int i = m_records.size() - 1; i >= 0; --i) {
                    const TRecord& s = m_records[i];
                    // With an id only that entry goes; without one, the user's entries for the
                    // object do.
                    if (s.kind == kind && s.fields.value("userName") == userName &&
                        ((!id.isEmpty() && s.id == id) || (id.isEmpty() && s.key == key))) {
                        removeLocked(i);
                    }
                }
            }
            ++n;
        }
        return QString::number(n);
    };
    const auto query = [&](const char* kind, const QString& objectXmlText) {
        const TXmlDocPtr doc = parse(objectXmlText);
        const QMap<QString, QString> asked = objectOf(xmlDocGetRootElement(doc.get()));
        const QString key = objectKey(asked);
        // an object without type names the whole application (or one of its sequences)
        const bool application = asked.value("objectType").isEmpty() && asked.value("leafId").isEmpty() &&
                                 asked.value("sectionName").isEmpty();
        // The root is the kind with an "s", so "note" gives "notes", also when nothing matches.
        QString x = QString("<") + kind + "s>";
        for (const TRecord& r : m_records) {
            if (r.kind != QLatin1String(kind))
                continue;
            // An application query compares only the numbers, and an empty sequence takes in all
            // sequences; any other query needs the full object key.
            const bool match = application ? r.object.value("ectdNum") == asked.value("ectdNum") &&
                                                 (asked.value("ectdSeqNum").isEmpty() ||
                                                  r.object.value("ectdSeqNum") == asked.value("ectdSeqNum"))
                                           : r.key == key;
            if (match)
                x += recordXml(r);
        }
        return x + "</" + kind + "s>";
    };
    const auto removeById = [&](const QString& xml, const char* kind, bool creatorOnly) {
        const TXmlDocPtr doc = parse(xml);
        const xmlNode* root = xmlDocGetRootElement(doc.get());
        const QString id = text(child(root, "id")).trimmed();
        const QString actor = text(child(root, "modifiedBy"));
        // Stops after the first match, which also avoids using an index after the removal. An id
        // that is not found changes nothing and still gets the void answer.
        for (int i = 0; i < m_records.size(); ++i) {
            if (m_records[i].kind != QLatin1String(kind) || m_records[i].id != id)
                continue;
            if (creatorOnly) {
                const TReviewUser* u = userLocked(actor);
                refuseUnless(u && mayChange(u->createTask) && m_records[i].fields.value("createdBy") == actor,
                             "The user " + actor + " may not delete this task.");
            }
            removeLocked(i);
            break;
        }
        isVoid = true;
        return QString();
    };

    // The spelling "Satus" is part of the name compared here and is repeated in
    // IsWriteOperation(); the two must stay alike.
    if (op == "deleteMyReviewSatusListWS")
        return listed(req.Param("strReviewStatusList"), "myReviewStatus", "userName", true);
    if (op == "getMyReviewStatusListWS")
        return documentListLocked(req.Param("strUserName"));
    if (op == "getAllTaskStatusesWS")
        return "<taskStatus><name>Open</name><name>In Progress</name><name>Closed</name></taskStatus>";
    if (op == "getAllReviewTaskUsersWS")
        return userNames(true);
    if (op == "saveOrUpdateMyReviewStatusListWS")
        return listed(req.Param("strReviewStatusList"), "myReviewStatus", "userName", false);
    if (op == "deleteTaskWS")
        return removeById(req.Param("strTaskXML"), "task", true);
    if (op == "getNoteIndicationWS")
        return indications("note", req.Param("strAnnoObjectXml"), req.Param("lastModifiedTime"), req.Param("userName"));
    if (op == "saveNoteWS")
        return addRecordLocked(req.Param("strNoteXML"), "author");
    if (op == "deleteNoteWS")
        return removeById(req.Param("strNoteXML"), "note", false);
    if (op == "getAllTaskCategoryWS")
        return "<taskCategory><name>Quality</name><name>Regulatory &amp; Labelling</name><name>Clinical</name>"
               "</taskCategory>";
    // A failed login is answered with the null document and not with a fault, so the client has to
    // look at the result.
    if (op == "loginWS") {
        const TReviewUser* u = userLocked(unescapeService(req.Param("strUserName")));
        return u && u->password == req.Param("strPassword") ? userDocument(*u) : QString("<null/>");
    }
    if (op == "getAllUsersWS")
        return userNames(false);
    if (op == "updateReviewStatusWS") {
        // The name of the field with the acting user differs by kind: "username" here, "userName"
        // for list entries.
        addRecordLocked(req.Param("strReviewStatusXml"), "username");
        isVoid = true;
        return QString();
    }
    if (op == "saveTaskWS") {
        // The rights checked are those of the user in modifiedBy, who need not be the creator.
        addRecordLocked(req.Param("strTaskXML"), "modifiedBy");
        isVoid = true;
        return QString();
    }
    if (op == "getTaskByQueryWS")
        return query("task", req.Param("strObjAnnOnXML"));
    if (op == "test")
        return "The review service is running.";
    if (op == "updateReviewStatusListWS") {
        // The count is dropped, as this operation answers without a result.
        listed(req.Param("strReviewStatusXml"), "reviewStatus", "username", false);
        isVoid = true;
        return QString();
    }
    if (op == "getTaskIndicationWS")
        return indications("task", req.Param("strAnnoObjectXml"), req.Param("lastModifiedTime"), req.Param("userName"));
    if (op == "getAnnoFlagWS")
        return "<annoFlag><note_close>Closed</note_close><note_open>Open</note_open><task_close>Closed</task_close>"
               "<review_status_not_reviewed>Not Reviewed</review_status_not_reviewed>"
               "<review_status_need_attention>Need Attention</review_status_need_attention>"
               "<review_status_qc_pass>Q.C. Pass</review_status_qc_pass>"
               "<review_status_approved>Approved</review_status_approved></annoFlag>";
    if (op == "getNotesByQueryWS")
        return query("note", req.Param("strObjAnnOnXML"));
    if (op == "getSingleReviewStatus") {
        const TXmlDocPtr doc = parse(req.Param("strObjAnnOnXML"));
        const QString key = objectKey(objectOf(xmlDocGetRootElement(doc.get())));
        for (const TRecord& r : m_records)
            if (r.kind == "reviewStatus" && r.key == key) {
                QString x = "<reviewStatus>" + el("id", r.id) + el("username", r.fields.value("username")) +
                            el("status", r.fields.value("status")) + objectXml(r.object) + "</reviewStatus>";
                return x;
            }
        // An object without a stored status is a normal case and gets the null document.
        return "<null/>";
    }
    if (op == "getReviewStatusIndicationWS")
        return indications("reviewStatus", req.Param("strAnnoObjectXml"), req.Param("lastModifiedTime"), QString());
    throw TRefusal{"Unknown operation " + op};
}

// ---------------------------------------------------------------- run-time control

bool TTestReviewService::IsWriteOperation(const QString& operation)
{
    // An operation in dispatch() that changes records has to be listed here too, or planned
    // refusals will let it through.
    static const QStringList writes = {"saveNoteWS", "deleteNoteWS", "saveTaskWS", "deleteTaskWS",
                                       "updateReviewStatusWS", "updateReviewStatusListWS",
                                       "saveOrUpdateMyReviewStatusListWS", "deleteMyReviewSatusListWS"};
    return writes.contains(operation);
}

// Replaces the remaining count instead of adding to it, so 0 cancels planned refusals; a negative
// count becomes 0.
void TTestReviewService::RefuseNextWrites(int count)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_refuseWrites = std::max(0, count);
}

int TTestReviewService::RefusalsLeft() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_refuseWrites;
}

// Each refused write uses up one: after RefuseNextWrites(2) the third write goes through. Reads
// leave the count alone.
void TTestReviewService::refuseWriteIfDue(const QString& operation)
{
    if (!IsWriteOperation(operation))
        return;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_refuseWrites <= 0)
        return;
    --m_refuseWrites;
    throw TRefusal{"The service refused the change (" + operation + ")."};
}

// Works on a running service: the next write reads the new values from the user list. Returns
// false for an unknown name.
bool TTestReviewService::SetUserPrivileges(const QString& userName, const QString& reviewNote,
                                           const QString& createTask, const QString& reviewStatus)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (TReviewUser& u : m_users)
        if (u.userName == userName) {
            u.reviewNote = reviewNote;
            u.createTask = createTask;
            u.reviewStatus = reviewStatus;
            return true;
        }
    return false;
}

// Acts on the first command it recognises, in the order of the tests below, so a query with both
// seed and refuse-writes only loads the seed.
TPortalReply TTestReviewService::Control(const QByteArray& query)
{
    QMap<QString, QString> args;
    for (const QByteArray& part : query.split('&')) {
        // Parts without a name or an equals sign are skipped, which is why answering-ms is
        // compared with the whole query.
        const qsizetype eq = part.indexOf('=');
        if (eq > 0)
            args.insert(QString::fromUtf8(part.left(eq)), QUrl::fromPercentEncoding(part.mid(eq + 1)));
    }
    TPortalReply reply;
    reply.Headers << qMakePair(QByteArray("Content-Type"), QByteArray("text/plain; charset=utf-8"));
    // Fills the reply and returns it, so each failing test can end in one return statement.
    const auto bad = [&reply](const QString& why) {
        reply.Status = 400;
        reply.Reason = "Bad Request";
        reply.Body = why.toUtf8() + "\n";
        return reply;
    };
    static const QRegularExpression privilege("^[012]?$");
    if (query == "answering-ms") {
        reply.Body = QByteArray::number(AnsweringMs(), 'f', 3) + "\n";
        return reply;
    }
    if (args.contains("seed")) {
        QString error;
        if (!LoadSeed(args.value("seed"), &error))
            return bad("the seed file cannot be read: " + error);
        reply.Body = "Seeded.\n";
        return reply;
    }
    if (args.contains("refuse-writes")) {
        bool ok = false;
        const int n = args.value("refuse-writes").toInt(&ok);
        // The flag tells a real 0 from text that is not a number, for which toInt also returns 0.
        if (!ok || n < 0)
            return bad("refuse-writes wants a count of 0 or more");
        RefuseNextWrites(n);
        reply.Body = "The next " + QByteArray::number(n) + " writes are refused.\n";
        return reply;
    }
    if (args.contains("user") && args.contains("privileges")) {
        const QStringList p = args.value("privileges").split(',');
        // The size is tested first, so the three indexes are valid when the parts are matched.
        if (p.size() != 3 || !privilege.match(p[0]).hasMatch() || !privilege.match(p[1]).hasMatch() ||
            !privilege.match(p[2]).hasMatch())
            return bad("privileges wants NOTE,TASK,STATUS, each 0, 1 or 2");
        if (!SetUserPrivileges(args.value("user"), p[0], p[1], p[2]))
            return bad("no such user");
        reply.Body = "The privileges of " + args.value("user").toUtf8() + " are now " + p.join(',').toUtf8() + ".\n";
        return reply;
    }
    return bad("usage: /review-control?refuse-writes=N, ?user=NAME&privileges=NOTE,TASK,STATUS, ?seed=FILE or ?answering-ms");
}

// The user's entries, each with the object's stored review status when there
// is one (else the status the entry was saved with).
QString TTestReviewService::documentListLocked(const QString& userName)
{
    // Gathered first so that each entry finds its object's status by key without another walk
    // through the records. The pointers hold because nothing changes while the lock is kept.
    QHash<QString, const TRecord*> statuses;
    for (const TRecord& r : m_records)
        if (r.kind == "reviewStatus")
            statuses.insert(r.key, &r);
    QString x = "<list>";
    for (const TRecord& r : m_records) {
        if (r.kind != "myReviewStatus" || r.fields.value("userName") != userName)
            continue;
        const TRecord* current = statuses.value(r.key, nullptr);
        if (!current) {
            x += recordXml(r);
            continue;
        }
        // Changes a copy, so the stored entry keeps the status it was saved with and can show it
        // again should the object's own status be removed.
        TRecord entry = r;
        entry.fields.insert("rs.id", current->id);
        entry.fields.insert("rs.username", current->fields.value("username"));
        entry.fields.insert("rs.status", current->fields.value("status"));
        x += recordXml(entry);
    }
    return x + "</list>";
}
