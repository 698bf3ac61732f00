/*
 * Calls the annotation service by SOAP over HTTP and returns the text of each answer's result
 * element. The named operations are thin wrappers that pass their parameters to Invoke, InvokeUtf8
 * or invokeInteger, which all end in InvokeUtf8. That method builds the request, posts it, reports
 * whether the service answered, and then reads the answer. A large plain answer is decoded in
 * place by readPlainResult, and others go through the XML parser and resultElement. Failures are
 * thrown as EReviewServiceError. The reachability hook is shared by all proxies and guarded by a
 * mutex.
 */
#include "review/annotationws.h"

#include "core/online/portalhttp.h"
#include "core/online/documenturl.h"
#include "core/xml/xmldom.h"
#include "review/reviewsettings.h"
#include "review/servicexml.h"

#include <QRandomGenerator>
#include <QThread>

#include <libxml/tree.h>

#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The SOAP 1.1 namespace. Elements are recognised by it and not by their prefix, so an envelope in
// the SOAP 1.2 namespace is not accepted.
const char kSoapEnvelopeNS[] = "http://schemas.xmlsoap.org/soap/envelope/";

bool isSoapElement(const xmlNode* n, const char* local)
{
    return n && n->type == XML_ELEMENT_NODE && n->ns && n->ns->href &&
           xmlStrEqual(n->ns->href, reinterpret_cast<const xmlChar*>(kSoapEnvelopeNS)) &&
           xmlStrEqual(n->name, reinterpret_cast<const xmlChar*>(local));
}

// Steps over the white space and comments between elements. A null parent gives null, so lookups
// can be chained without tests in between.
const xmlNode* firstElement(const xmlNode* parent)
{
    for (const xmlNode* c = parent ? parent->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            return c;
    return nullptr;
}

// Compares the local name and ignores the namespace, as SOAP 1.1 leaves the children of a fault
// unqualified.
const xmlNode* childNamed(const xmlNode* parent, const char* local)
{
    for (const xmlNode* c = parent ? parent->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, reinterpret_cast<const xmlChar*>(local)))
            return c;
    return nullptr;
}

// Falls back from faultstring to faultcode to a fixed sentence, so the reason shown to the user is
// not blank.
QString faultText(const xmlNode* fault)
{
    QString text = ReviewNodeText(childNamed(fault, "faultstring")).trimmed();
    if (text.isEmpty())
        text = ReviewNodeText(childNamed(fault, "faultcode")).trimmed();
    return text.isEmpty() ? QStringLiteral("The service answered with a fault.") : text;
}

} // namespace

IAnnotationWS::IAnnotationWS(const QString& endpointURL) : URL(endpointURL) {}

namespace {
// The hook may be replaced on one thread while a request on another reports its outcome.
std::mutex g_reachabilityMutex;
TReviewReachabilityHook g_reachabilityHook;
} // namespace

TReviewFailureCause ReviewTransportCause(const THttpResult& outcome)
{
    // An answer that was too large did come from the service, so it must not count as unreachable.
    if (outcome.Transferred || outcome.TooLarge)
        return TReviewFailureCause::Other;
    switch (outcome.Failure) {
    case THttpFailure::TimedOut: return TReviewFailureCause::TimedOut;
    case THttpFailure::ConnectionRefused:
    case THttpFailure::CouldNotConnect:
    case THttpFailure::Other: return TReviewFailureCause::Unreachable;
    default: return TReviewFailureCause::Other;
    }
}

void SetReviewReachabilityHook(TReviewReachabilityHook hook)
{
    std::lock_guard<std::mutex> lock(g_reachabilityMutex);
    g_reachabilityHook = std::move(hook);
}

void ReportReviewReachability(const THttpResult& outcome)
{
    TReviewReachabilityHook hook;
    {
        // The hook is copied under the lock and called after its release; a hook that itself calls
        // SetReviewReachabilityHook would otherwise deadlock.
        std::lock_guard<std::mutex> lock(g_reachabilityMutex);
        hook = g_reachabilityHook;
    }
    // an answer of any status is an answer; a local failure says nothing of the service
    if (!hook || (!outcome.Transferred && outcome.Failure == THttpFailure::PathRefused))
        return;
    // An answer cut off for its size still proves that the service is there, so no failure text is
    // passed for it.
    const bool answered = outcome.Transferred || outcome.TooLarge;
    hook(answered, answered ? QString() : HttpFailureText(outcome));
}

// Parameters are written in the given order as elements without a namespace. Values are escaped,
// but the operation and parameter names go in as they are and must be valid XML names.
QByteArray BuildSoapRequest(const QString& serviceNamespace, const QString& operation,
                            const IAnnotationWS::TParams& params)
{
    QString x = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                               "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                               "<soap:Body><ns:");
    // Quotes are replaced after the escaping; the other way round, the "&" of "&quot;" would be
    // escaped a second time.
    x += operation + QStringLiteral(" xmlns:ns=\"") + EscapeXmlText(serviceNamespace).replace(u'"', QStringLiteral("&quot;")) +
         QStringLiteral("\">");
    for (const auto& p : params)
        x += u'<' + p.first + u'>' + EscapeXmlText(p.second) + QStringLiteral("</") + p.first + u'>';
    x += QStringLiteral("</ns:") + operation + QStringLiteral("></soap:Body></soap:Envelope>");
    return x.toUtf8();
}

QString IAnnotationWS::Invoke(const QString& operation, const TParams& params)
{
    return QString::fromUtf8(InvokeUtf8(operation, params));
}

namespace {

// Results shorter than 64 KiB of raw text go straight to the parser.
constexpr qsizetype kPlainResultMinBytes = 64 * 1024;

// Decodes [p, end) into out (which may be p itself: the text never grows);
// the count written, or -1 when the text is not character data the parser
// would read as is: no markup, only the five predefined entities, no carriage
// return or other control character, no "]]>", no U+FFFE/U+FFFF. Without
// Write only checks.
template <bool Write>
qsizetype decodePlainRange(const char* p, const char* const end, char* const out)
{
    // When only checking, a decoded entity still needs a place to be written to; this one byte
    // serves for that.
    char sink = 0;
    char* w = Write ? out : &sink;
    qsizetype count = 0;
    const auto starts = [&](const char* word, qsizetype n) {
        return end - p >= n && std::memcmp(p, word, size_t(n)) == 0;
    };
    while (p < end) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // The common bytes are taken here without further tests. A carriage return is left out
        // because an XML parser turns it into a newline, so copying it would give a different
        // text. 0xEF is left out because it begins the UTF-8 form of U+FFFE and U+FFFF.
        if ((c >= 0x20 && c != '&' && c != '<' && c != ']' && c != 0xEF) || c == '\t' || c == '\n') {
            if constexpr (Write)
                *w++ = *p;
            ++p;
            ++count;
            continue;
        }
        if (c == ']' || c == 0xEF) {
            // Just the start of a forbidden sequence is refused. In "]]]>" the first bracket
            // passes and the second is refused, as "]]>" begins there.
            if (starts("]]>", 3) || starts("\xEF\xBF\xBE", 3) || starts("\xEF\xBF\xBF", 3))
                return -1;
            if constexpr (Write)
                *w++ = *p;
            ++p;
            ++count;
            continue;
        }
        // What arrives here is "&", "<" or a control character. A numeric reference such as
        // "&#65;" is also left to the parser.
        if (c != '&' || !DecodePredefinedEntity(p, end, w))
            return -1;
        // An entity counts as one character: the 6 bytes of "a&lt;b" give 3. As the text shrinks,
        // writing in place cannot overtake reading.
        ++count;
        // Put back after each entity, so the next one does not write beyond the single byte.
        if constexpr (!Write)
            w = &sink;
    }
    return count;
}

constexpr qsizetype kParallelDecodeMinBytes = 4 * 1024 * 1024;

// Decodes the character data [from, to) of `buf` in place and leaves `buf`
// holding the decoded text alone (its copy is never held beside it); false,
// with `buf` unchanged, when it is not of the form decodePlainRange reads (the
// parser then reads the answer itself). A large text is checked, then decoded,
// in parts on several threads, each part cut before an "&" (so no entity,
// "]]>" or UTF-8 sequence spans two parts).
bool decodePlainTextInPlace(QByteArray& buf, qsizetype from, qsizetype to)
{
    const QByteArrayView raw = QByteArrayView(buf).sliced(from, to - from);
    // At least one thread and at most eight, even when the ideal count is unknown.
    const int threads = std::min(8, std::max(1, QThread::idealThreadCount()));
    std::vector<qsizetype> cuts{0};
    if (threads > 1 && raw.size() >= kParallelDecodeMinBytes) {
        for (int i = 1; i < threads; ++i) {
            // With 8 MiB and 4 threads the cuts are the first "&" at or after 2, 4 and 6 MiB. The
            // search starts no earlier than the previous cut.
            const qsizetype at = raw.indexOf('&', std::max(cuts.back(), raw.size() * i / threads));
            // Either no "&" follows (-1) or the previous cut was found again, which would make an
            // empty part. The rest of the text then becomes the last part.
            if (at <= cuts.back())
                break;
            cuts.push_back(at);
        }
    }
    cuts.push_back(raw.size());
    const size_t parts = cuts.size() - 1;
    // The -1 stays for a part that is not valid UTF-8, so it is refused like one with markup.
    std::vector<qsizetype> written(parts, -1);
    // Part 0 runs on the calling thread, so a single part starts no thread. Each part writes its
    // own element of `written` and needs no lock.
    const auto inParallel = [&](const auto& work) {
        std::vector<std::thread> running;
        for (size_t i = 1; i < parts; ++i)
            running.emplace_back(work, i);
        work(0);
        for (std::thread& t : running)
            t.join();
    };
    // The first pass writes nothing into the buffer. If any part is refused, the parser can still
    // read the answer as it came.
    inParallel([&](size_t i) {
        const QByteArrayView part = raw.sliced(cuts[i], cuts[i + 1] - cuts[i]);
        if (part.isValidUtf8())
            written[i] = decodePlainRange<false>(part.constData(), part.constData() + part.size(), nullptr);
    });
    for (size_t i = 0; i < parts; ++i)
        if (written[i] < 0)
            return false;
    // data() may detach a shared buffer, so it is called once here before the threads start; they
    // then work through the plain pointer.
    char* const data = buf.data() + from;
    // Each part is decoded to the start of its own range, so the threads do not write into each
    // other's text. The same bytes passed the check above, so no refusal is expected here.
    inParallel([&](size_t i) {
        char* const part = data + cuts[i];
        written[i] = decodePlainRange<true>(part, part + (cuts[i + 1] - cuts[i]), part);
    });
    qsizetype size = 0;
    for (size_t i = 0; i < parts; ++i) {
        // Closes the gaps from left to right, over the envelope's head too. Parts of 100 and 80
        // bytes decoded to 90 and 70 end up at 0 and 90, 160 bytes in all. Source and target can
        // overlap, hence memmove.
        std::memmove(buf.data() + size, data + cuts[i], size_t(written[i]));
        size += written[i];
    }
    buf.truncate(size);
    // Gives back the memory that the envelope and the longer encoded text took up.
    buf.squeeze();
    return true;
}

// Checks a parsed answer and gives its result element (null for a void answer).
const xmlNode* resultElement(const TXmlDocPtr& doc, const QString& message, const THttpResult& outcome,
                             const QString& operation, const QString& where)
{
    // A null document is allowed: body and content then become null as well, and the checks below
    // choose the message.
    const xmlNode* envelope = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    const xmlNode* body = isSoapElement(envelope, "Envelope") ? firstElement(envelope) : nullptr;
    // Passes over a Header or other elements that stand before the Body.
    while (body && !isSoapElement(body, "Body")) {
        body = body->next;
        while (body && body->type != XML_ELEMENT_NODE)
            body = body->next;
    }
    const xmlNode* content = firstElement(body);
    // Tested before the HTTP status, because SOAP faults usually come with status 500 and the
    // service's own reason says more than the number.
    if (isSoapElement(content, "Fault")) {
        const QString reason = faultText(content);
        throw EReviewServiceError(where + reason, TReviewFailureCause::Refused, reason);
    }
    // Tested before the parse error, so an HTML error page is reported by its status and not as
    // malformed XML.
    if (!outcome.IsSuccess())
        throw EReviewServiceError(where + QStringLiteral("HTTP status %1").arg(outcome.Status));
    if (!doc)
        throw EReviewServiceError(where + message);
    if (!body || !content)
        throw EReviewServiceError(where + QStringLiteral("The answer is not a SOAP response."));
    const QString expected = operation + QStringLiteral("Response");
    // The local name is compared and the namespace is not: a call of "test" must be answered by
    // "testResponse".
    if (QString::fromUtf8(reinterpret_cast<const char*>(content->name)) != expected)
        throw EReviewServiceError(where + QStringLiteral("The answer is not the response of the operation."));
    return firstElement(content);
}

// The library returns an allocated copy with entities already resolved. It is copied into the byte
// array before being freed.
QByteArray contentOf(const xmlNode* result)
{
    if (!result)
        return QByteArray();
    xmlChar* text = xmlNodeGetContent(result);
    const QByteArray bytes(text ? reinterpret_cast<const char*>(text) : "");
    xmlFree(text);
    return bytes;
}

// A large result of plain text is decoded here and the parser reads the
// envelope with a random marker in its place (the parser's reading of
// entity-dense text is slow): true with `answer` turned into the same text
// (decoded in place), or false, with `answer` unchanged, when the answer is not
// of that form or the marker is not what its result element holds.
bool readPlainResult(QByteArray& answer, qint64 maxBytes, const QString& operation, const QString& where,
                     const THttpResult& outcome)
{
    static const QByteArray open = "<return>", close = "</return>";
    // An answer over the limit is left to the parser, which is given the same limit. A negative
    // limit means none here.
    if (maxBytes >= 0 && answer.size() > maxBytes)
        return false;
    const qsizetype a = answer.indexOf(open);
    const qsizetype b = answer.lastIndexOf(close);
    // Also covers a missing end tag: b is then -1 and the difference negative. A result tag with a
    // prefix or attributes is not found and takes the parser's path.
    if (a < 0 || b - (a + open.size()) < kPlainResultMinBytes)
        return false;
    // Random, so that it does not coincide with text the answer already holds.
    const QByteArray marker = "m" + QByteArray::number(QRandomGenerator::system()->generate64(), 16) +
                              QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    {
        // Head, marker and tail make a small document with the same envelope, which lets the usual
        // checks run without parsing the large text.
        const QByteArray marked = answer.left(a + open.size()) + marker + answer.mid(b);
        QString message;
        const TXmlDocPtr doc = ParseStrictXml(marked, maxBytes, nullptr, &message);
        // The decoding works on UTF-8 bytes, so an answer that declares another encoding is left
        // to the parser.
        if (!doc || (doc->encoding &&
            QByteArray(reinterpret_cast<const char*>(doc->encoding)).compare("UTF-8", Qt::CaseInsensitive) != 0))
            return false;
        const xmlNode* result = nullptr;
        try {
            result = resultElement(doc, message, outcome, operation, where);
        } catch (const EReviewServiceError&) {
            return false; // the answer read as it is says why
        }
        const xmlNode* only = result ? result->children : nullptr;
        // Shows that the tags found by the byte search really enclose the result; inside a comment
        // or a CDATA section the marker would not be its one text node. Two result elements in a
        // row would pass here, but the "<" between them makes the decoding refuse.
        if (!ReviewNodeIs(result, "return") || !only || only->next || only->type != XML_TEXT_NODE ||
            contentOf(result) != marker)
            return false;
    }
    return decodePlainTextInPlace(answer, a + open.size(), b);
}

} // namespace

QByteArray IAnnotationWS::InvokeUtf8(const QString& operation, const TParams& params)
{
    // Read for each call, so changed settings apply from the next request on.
    const TReviewSettings settings = GetReviewSettings();
    const QByteArray request = BuildSoapRequest(settings.ServiceNamespace, operation, params);
    THttpResult outcome;
    QByteArray answer = HttpPostXml(URL, request, settings.MaxAnswerBytes, outcome);
    const QString where = operation + QStringLiteral(" (") + RedactURLForLog(URL) + QStringLiteral("): ");
    // Done before anything is thrown, so failed requests are reported as well.
    ReportReviewReachability(outcome);
    // Concerns failed transfers alone. An HTTP error status goes on to resultElement, since its
    // body may hold a fault with a reason.
    if (!outcome.Transferred)
        throw EReviewServiceError(where + HttpFailureText(outcome), ReviewTransportCause(outcome));

    if (readPlainResult(answer, settings.MaxAnswerBytes, operation, where, outcome))
        return answer;
    // Small answers and those readPlainResult declined arrive here unchanged, and errors in the
    // envelope are raised from this path.
    QString message;
    const TXmlDocPtr doc = ParseStrictXml(answer, settings.MaxAnswerBytes, nullptr, &message);
    return contentOf(resultElement(doc, message, outcome, operation, where));
}

// An empty answer, other text and a number outside the range of int all throw, so a returned value
// did come from the service.
int IAnnotationWS::invokeInteger(const QString& operation, const TParams& params)
{
    const QString text = Invoke(operation, params).trimmed();
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        throw EReviewServiceError(operation + QStringLiteral(": the answer is not a whole number."));
    return value;
}

int IAnnotationWS::deleteMyReviewSatusListWS(const QString& strReviewStatusList)
{
    // The name is sent as spelt here, and resultElement expects the same spelling followed by
    // "Response"; changing it on this side alone breaks the call.
    return invokeInteger(QStringLiteral("deleteMyReviewSatusListWS"),
                         {{QStringLiteral("strReviewStatusList"), strReviewStatusList}});
}
QString IAnnotationWS::getMyReviewStatusListWS(const QString& strUserName)
{
    return QString::fromUtf8(getMyReviewStatusListUtf8(strUserName));
}
// Returns the decoded bytes as they are, which spares a large list the conversion to UTF-16 that
// the QString form makes.
QByteArray IAnnotationWS::getMyReviewStatusListUtf8(const QString& strUserName)
{
    return InvokeUtf8(QStringLiteral("getMyReviewStatusListWS"), {{QStringLiteral("strUserName"), strUserName}});
}
// Without parameters the request holds an empty operation element.
QString IAnnotationWS::getAllTaskStatusesWS() { return Invoke(QStringLiteral("getAllTaskStatusesWS"), {}); }
QString IAnnotationWS::getAllReviewTaskUsersWS() { return Invoke(QStringLiteral("getAllReviewTaskUsersWS"), {}); }
int IAnnotationWS::saveOrUpdateMyReviewStatusListWS(const QString& strReviewStatusList)
{
    return invokeInteger(QStringLiteral("saveOrUpdateMyReviewStatusListWS"),
                         {{QStringLiteral("strReviewStatusList"), strReviewStatusList}});
}
// The result is dropped, but a fault, a bad status or a failed transfer still throws.
void IAnnotationWS::deleteTaskWS(const QString& strTaskXML)
{
    Invoke(QStringLiteral("deleteTaskWS"), {{QStringLiteral("strTaskXML"), strTaskXML}});
}
QString IAnnotationWS::getNoteIndicationWS(const QString& strAnnoObjectXml, const QString& lastModifiedTime,
                                           const QString& userName)
{
    return QString::fromUtf8(getNoteIndicationUtf8(strAnnoObjectXml, lastModifiedTime, userName));
}
QByteArray IAnnotationWS::getNoteIndicationUtf8(const QString& strAnnoObjectXml, const QString& lastModifiedTime,
                                                const QString& userName)
{
    return InvokeUtf8(QStringLiteral("getNoteIndicationWS"), {{QStringLiteral("strAnnoObjectXml"), strAnnoObjectXml},
                                                              {QStringLiteral("lastModifiedTime"), lastModifiedTime},
                                                              {QStringLiteral("userName"), userName}});
}
int IAnnotationWS::saveNoteWS(const QString& strNoteXML)
{
    return invokeInteger(QStringLiteral("saveNoteWS"), {{QStringLiteral("strNoteXML"), strNoteXML}});
}
void IAnnotationWS::deleteNoteWS(const QString& strNoteXML)
{
    Invoke(QStringLiteral("deleteNoteWS"), {{QStringLiteral("strNoteXML"), strNoteXML}});
}
QString IAnnotationWS::getAllTaskCategoryWS() { return Invoke(QStringLiteral("getAllTaskCategoryWS"), {}); }
// Both values travel as elements of the request body, not in the address.
QString IAnnotationWS::loginWS(const QString& strUserName, const QString& strPassword)
{
    return Invoke(QStringLiteral("loginWS"),
                  {{QStringLiteral("strUserName"), strUserName}, {QStringLiteral("strPassword"), strPassword}});
}
QString IAnnotationWS::getAllUsersWS() { return Invoke(QStringLiteral("getAllUsersWS"), {}); }
void IAnnotationWS::updateReviewStatusWS(const QString& strReviewStatusXml)
{
    Invoke(QStringLiteral("updateReviewStatusWS"), {{QStringLiteral("strReviewStatusXml"), strReviewStatusXml}});
}
void IAnnotationWS::saveTaskWS(const QString& strTaskXML)
{
    Invoke(QStringLiteral("saveTaskWS"), {{QStringLiteral("strTaskXML"), strTaskXML}});
}
QString IAnnotationWS::getTaskByQueryWS(const QString& strObjAnnOnXML, const QString& userName)
{
    return Invoke(QStringLiteral("getTaskByQueryWS"),
                  {{QStringLiteral("strObjAnnOnXML"), strObjAnnOnXML}, {QStringLiteral("userName"), userName}});
}
QString IAnnotationWS::test() { return Invoke(QStringLiteral("test"), {}); }
void IAnnotationWS::updateReviewStatusListWS(const QString& strReviewStatusXml)
{
    // The parameter is named strReviewStatusXml here, as in updateReviewStatusWS, and not
    // strReviewStatusList as in the save and delete calls.
    Invoke(QStringLiteral("updateReviewStatusListWS"), {{QStringLiteral("strReviewStatusXml"), strReviewStatusXml}});
}
QString IAnnotationWS::getTaskIndicationWS(const QString& strAnnoObjectXml, const QString& lastModifiedTime,
                                           const QString& userName)
{
    return QString::fromUtf8(getTaskIndicationUtf8(strAnnoObjectXml, lastModifiedTime, userName));
}
QByteArray IAnnotationWS::getTaskIndicationUtf8(const QString& strAnnoObjectXml, const QString& lastModifiedTime,
                                                const QString& userName)
{
    return InvokeUtf8(QStringLiteral("getTaskIndicationWS"), {{QStringLiteral("strAnnoObjectXml"), strAnnoObjectXml},
                                                              {QStringLiteral("lastModifiedTime"), lastModifiedTime},
                                                              {QStringLiteral("userName"), userName}});
}
QString IAnnotationWS::getAnnoFlagWS() { return Invoke(QStringLiteral("getAnnoFlagWS"), {}); }
QString IAnnotationWS::getNotesByQueryWS(const QString& strObjAnnOnXML, const QString& userName)
{
    return Invoke(QStringLiteral("getNotesByQueryWS"),
                  {{QStringLiteral("strObjAnnOnXML"), strObjAnnOnXML}, {QStringLiteral("userName"), userName}});
}
QString IAnnotationWS::getSingleReviewStatus(const QString& strObjAnnOnXML)
{
    return Invoke(QStringLiteral("getSingleReviewStatus"), {{QStringLiteral("strObjAnnOnXML"), strObjAnnOnXML}});
}
QString IAnnotationWS::getReviewStatusIndicationWS(const QString& strAnnoObjectXml, const QString& lastModifiedTime)
{
    return QString::fromUtf8(getReviewStatusIndicationUtf8(strAnnoObjectXml, lastModifiedTime));
}
QByteArray IAnnotationWS::getReviewStatusIndicationUtf8(const QString& strAnnoObjectXml,
                                                        const QString& lastModifiedTime)
{
    return InvokeUtf8(QStringLiteral("getReviewStatusIndicationWS"),
                      {{QStringLiteral("strAnnoObjectXml"), strAnnoObjectXml},
                       {QStringLiteral("lastModifiedTime"), lastModifiedTime}});
}

// Makes a proxy that the caller owns. No request is sent here, so a wrong address shows at the
// first call.
std::unique_ptr<IAnnotationWS> GetAnnotationWS(bool useWSDL, const QString& addr)
{
    QString address = addr;
    if (address.isEmpty())
        address = QString::fromLatin1(kDefaultAnnotationWSURL) + (useWSDL ? QStringLiteral("?wsdl") : QString());
    // Without WSDL the address is used exactly as given, even if it ends in "?wsdl".
    if (!useWSDL)
        return std::make_unique<IAnnotationWS>(address);
    QString endpoint = address;
    // Requests go to the address without the five characters of "?wsdl", while WSDLLocation keeps
    // the full one. An address without that ending serves as both.
    if (endpoint.endsWith(QStringLiteral("?wsdl"), Qt::CaseInsensitive))
        endpoint.chop(5);
    auto proxy = std::make_unique<IAnnotationWS>(endpoint);
    proxy->WSDLLocation = address;
    proxy->Service = QStringLiteral("AnnotationWSImplService");
    proxy->Port = QStringLiteral("AnnotationWSImplPort");
    return proxy;
}
