/*
 * Turns a handshake XML message, fetched by HTTP POST or read from a local file, into callback
 * objects and copies their values into settings shared through OnlineContext() and
 * CommonContext(). ParseHandshakeMsg loads the document and keeps it, readDocument creates an
 * object for a known function name and lets it read its own element, and applySettings runs last
 * because its steps compare several functions. Each callback reads the common fields first, then
 * the parameters its subclass knows. FormatCallbackFnURL later fills the URL templates. A failed
 * load is reported through ReadError and the log. TFullTextSearchResult separately turns a search
 * answer into file names.
 */
#include "core/online/handshake.h"

#include "core/base/log.h"
#include "core/common/commoncontext.h"
#include "core/model/applicationinfo.h"
#include "core/online/cacheconfig.h"
#include "core/online/documenturl.h"
#include "core/online/onlinecontext.h"
#include "core/online/portalhttp.h"

#include <QFileInfo>

#include <limits>
#include <stdexcept>

namespace {

// The "param" children of a function ("./parameters/param").
QList<TXmlNode> parameterNodes(const TXmlNode& fn)
{
    return fn.SelectNodes(QStringLiteral("./parameters/param"));
}

// "application-number" with every ";" as "\"; empty (and logged) when the
// result is not a safe cache folder name.
QString cacheNameOf(const QString& applicationNumber, bool dropTrailingSeparator)
{
    // With dropTrailingSeparator, "0001;0002;" becomes "0001\0002"; without it the final "\" is
    // still there when the name is checked.
    QString name = applicationNumber;
    // This test has to precede the replacement: afterwards a "\" sent in the number could not be
    // told from one made out of ";".
    if (name.contains(u'\\') || name.contains(u'/')) {
        LogWarn(QStringLiteral("Refused application-number with a path separator: ") + applicationNumber);
        return QString();
    }
    name.replace(u';', u'\\');
    // Only one separator is cut, so "0001;;" still ends in "\" afterwards.
    if (dropTrailingSeparator && name.endsWith(u'\\'))
        name.chop(1);
    if (!IsSafeCacheName(name)) {
        LogWarn(QStringLiteral("Refused application-number that is not a relative folder name: ") + applicationNumber);
        return QString();
    }
    return name;
}

bool startsWithHttp(const QString& url)
{
    return url.startsWith(QStringLiteral("http:"), Qt::CaseInsensitive) ||
           url.startsWith(QStringLiteral("https:"), Qt::CaseInsensitive);
}

} // namespace

// ---------------------------------------------------------------- TFnCallback

TFnCallback::TFnCallback()
{
    CallbackParamList.SetCaseSensitive(true);
}

TFnCallback::~TFnCallback() = default;

// A null node leaves every field as it was. The element is kept because subclasses read their
// parameters from it after this call, so its document must outlive the object.
void TFnCallback::ReadXMLNode(const TXmlNode& aXMLNode)
{
    if (aXMLNode.IsNull())
        return;
    _aXMLNode = aXMLNode;
    ReadCallbackEncoding();
    ReadProtocolType();
    ReadCallbackFnURL();
    ReadCallbackParams();
}

void TFnCallback::ReadCallbackEncoding()
{
    if (_aXMLNode.HasAttribute(QStringLiteral("callback-encoding")))
        CallbackEncoding = _aXMLNode.Attribute(QStringLiteral("callback-encoding"));
}

// A missing or unknown protocol leaves ProtocolType as it was; applySettings acts on several
// functions only when it is ptWWW.
void TFnCallback::ReadProtocolType()
{
    if (!_aXMLNode.HasAttribute(QStringLiteral("protocoltype")))
        return;
    const QString p = _aXMLNode.Attribute(QStringLiteral("protocoltype"));
    if (p.compare(QStringLiteral("www"), Qt::CaseInsensitive) == 0)
        ProtocolType = ptWWW;
    else if (p.compare(QStringLiteral("database"), Qt::CaseInsensitive) == 0)
        ProtocolType = ptDatabase;
    else if (p.compare(QStringLiteral("excel"), Qt::CaseInsensitive) == 0)
        ProtocolType = ptExcel;
}

void TFnCallback::ReadCallbackFnURL()
{
    const TXmlNode n = _aXMLNode.SelectSingleNode(QStringLiteral("./callback-fn"));
    if (n)
        CallbackFnURL = n.Text();
}

// The order of the param-order elements matters: the first name belongs to placeholder "={1}", the
// second to "={2}". Names are appended, so a second read of the same object would add to the
// earlier ones.
void TFnCallback::ReadCallbackParams()
{
    for (const TXmlNode& n : _aXMLNode.SelectNodes(QStringLiteral("./callback-parameters/param-order")))
        CallbackParamList.Add(n.Text());
}

// With the names a and b and the values 5 and 7, "x?a={1}&b={2}" becomes "x?a=5&b=7". Without
// names, or when the numbers of names and values differ, the template is returned with its
// placeholders. Values are inserted as given, so any URL encoding has to happen before the call.
QString TFnCallback::FormatCallbackFnURL(const QStringList& ParamValueList) const
{
    QString result = CallbackFnURL;
    if (CallbackParamList.Count() == 0 || CallbackParamList.Count() != ParamValueList.size())
        return result;
    for (int i = 0; i < CallbackParamList.Count(); ++i) {
        const QString name = CallbackParamList[i];
        // Placeholders count from 1 while the lists count from 0. Each occurrence of the pair is
        // replaced, and the name must match in case.
        result.replace(name + QStringLiteral("={") + QString::number(i + 1) + u'}',
                       name + u'=' + ParamValueList[i], Qt::CaseSensitive);
    }
    return result;
}

QString TFnCallback::FormatCallbackFnURL(const TStringList& ParamValueList) const
{
    return FormatCallbackFnURL(ParamValueList.ToStringList());
}

// ---------------------------------------------------------------- subclasses

void TFnGetToC::ReadXMLNode(const TXmlNode& aXMLNode)
{
    TFnCallback::ReadXMLNode(aXMLNode);
    if (!aXMLNode.IsNull())
        ReadParameters();
}

// Parameters may come in any order and unknown names are skipped; when a name occurs twice, the
// later one wins. A refused application-number leaves ToCZipFileName empty, which applySettings
// then sees as an empty number.
void TFnGetToC::ReadParameters()
{
    for (const TXmlNode& p : parameterNodes(_aXMLNode)) {
        if (!p.HasAttribute(QStringLiteral("name")))
            continue;
        const QString name = p.Attribute(QStringLiteral("name"));
        if (name == QStringLiteral("toc-version"))
            ToCVersion = p.Text();
        else if (name == QStringLiteral("application-number"))
            ToCZipFileName = cacheNameOf(p.Text(), true);
        else if (name == QStringLiteral("asType"))
            ToCType = p.Text();
    }
}

void TFnGetSTF::ReadXMLNode(const TXmlNode& aXMLNode)
{
    TFnCallback::ReadXMLNode(aXMLNode);
    if (!aXMLNode.IsNull())
        ReadParameters();
}

// Works as for the table of contents, except that a final separator in the application number is
// not cut off before the check.
void TFnGetSTF::ReadParameters()
{
    for (const TXmlNode& p : parameterNodes(_aXMLNode)) {
        if (!p.HasAttribute(QStringLiteral("name")))
            continue;
        const QString name = p.Attribute(QStringLiteral("name"));
        if (name == QStringLiteral("stf-version"))
            STFVersion = p.Text();
        else if (name == QStringLiteral("application-number"))
            STFZipFileName = cacheNameOf(p.Text(), false);
        else if (name == QStringLiteral("asType"))
            STFType = p.Text();
    }
}

void TFnKeepAlive::ReadXMLNode(const TXmlNode& aXMLNode)
{
    TFnCallback::ReadXMLNode(aXMLNode);
    if (!aXMLNode.IsNull())
        ReadParameters();
}

// Only the first parameter is looked at; unless it is "timeout", Timeout keeps its value. The
// message gives seconds and the field holds milliseconds: "60" becomes 60000.
void TFnKeepAlive::ReadParameters()
{
    const QList<TXmlNode> params = parameterNodes(_aXMLNode);
    if (params.isEmpty() || params.first().Attribute(QStringLiteral("name")) != QStringLiteral("timeout"))
        return;
    bool ok = false;
    // Text that is not a whole number, such as "60s" or an empty one, clears ok and leads to the
    // default. The largest value accepted is 2147483, giving 2147483000; 2147484 would overflow an
    // int once multiplied and also gets the default.
    const qint64 seconds = params.first().Text().trimmed().toLongLong(&ok);
    // An interval beyond an int is no interval.
    if (!ok || seconds > std::numeric_limits<int>::max() / 1000 || seconds < std::numeric_limits<int>::min() / 1000)
        Timeout = DefaultKeepAliveTimeout;
    else
        Timeout = static_cast<int>(seconds * 1000);
}

void TFnOVRIXWebService::ReadXMLNode(const TXmlNode& aXMLNode)
{
    TFnCallback::ReadXMLNode(aXMLNode);
    // The copy must follow the base call, which is what fills CallbackFnURL.
    WebServiceURL = CallbackFnURL;
    if (!aXMLNode.IsNull())
        ReadParameters();
}

void TFnOVRIXWebService::ReadParameters()
{
    const QList<TXmlNode> params = parameterNodes(_aXMLNode);
    if (params.isEmpty() || params.first().Attribute(QStringLiteral("name")) != QStringLiteral("ectd-path"))
        return;
    bool ok = true;
    // The path arrives URL-encoded: "a%5Cb+c" is decoded to "a\b c".
    const QString decoded = DecodeURLText(params.first().Text(), &ok);
    if (ok) {
        eCTDPath = decoded;
    } else {
        // A partly decoded path is not kept; the rest of the function, including its URL, remains
        // usable.
        eCTDPath.clear();
        LogDebug(QStringLiteral("Malformed escape in the ectd-path parameter"));
    }
}

void TFnUserServlet::ReadXMLNode(const TXmlNode& aXMLNode)
{
    TFnCallback::ReadXMLNode(aXMLNode);
    UserServletURL = CallbackFnURL;
    if (!aXMLNode.IsNull())
        ReadParameters();
}

// The name counts only as the first parameter and is taken as written, without the URL decoding
// that ectd-path gets.
void TFnUserServlet::ReadParameters()
{
    const QList<TXmlNode> params = parameterNodes(_aXMLNode);
    if (params.isEmpty() || params.first().Attribute(QStringLiteral("name")) != QStringLiteral("current-user"))
        return;
    CurrentUserName = params.first().Text();
}

// The list holds exactly one value afterwards, so FormatCallbackFnURL fills the template from it
// only when the function declares exactly one parameter name.
void TFnGetFullTextSearch::SetParamsValue(const QString& aParamValue)
{
    ParamValueList->Clear();
    ParamValueList->Add(aParamValue);
}

// ---------------------------------------------------------------- THandshakeMsg

THandshakeMsg::THandshakeMsg() = default;

// The callbacks hold elements of the documents in m_docs. They are deleted here in the body, while
// that member still exists.
THandshakeMsg::~THandshakeMsg()
{
    freeFunctions();
}

// The pointers are reset after deletion, so a repeated call deletes nothing twice and null keeps
// meaning that the function is absent.
void THandshakeMsg::freeFunctions()
{
    delete FnGetToC;
    delete FnGetSTF;
    delete FnGetAppList;
    delete FnGetDocument;
    delete FnGetDocById;
    delete FnGetChoronology;
    delete FnGetFullTextSearch;
    delete FnKeepAlive;
    delete FnOvrixWebService;
    delete FnUserServlet;
    FnGetToC = nullptr;
    FnGetSTF = nullptr;
    FnGetAppList = nullptr;
    FnGetDocument = nullptr;
    FnGetDocById = nullptr;
    FnGetChoronology = nullptr;
    FnGetFullTextSearch = nullptr;
    FnKeepAlive = nullptr;
    FnOvrixWebService = nullptr;
    FnUserServlet = nullptr;
}

namespace {

// Creates the object of a function name in its field (a later one replaces
// an earlier one); null for an unknown name.
template <class T>
TFnCallback* place(T*& field)
{
    delete field;
    field = new T();
    // The base pointer lets readDocument treat all kinds alike, while the typed field keeps the
    // object and its ownership.
    return field;
}

} // namespace

// The first argument is a file path when isLocalFile is set, otherwise the request URL. A failed
// request returns before any function or setting is touched, so the results of an earlier message
// stay in place.
void THandshakeMsg::ParseHandshakeMsg(const QString& aHandshakeMsgXML, bool isLocalFile)
{
    auto doc = std::make_unique<TXmlDocument>();
    // Cleared at the start, so an empty ReadError after the call means that this message was read.
    ReadError.clear();
    if (!isLocalFile) {
        THttpResult outcome;
        const QByteArray answer = HttpPostText(aHandshakeMsgXML, outcome);
        QString error = outcome.IsSuccess() ? QString() : HttpFailureText(outcome);
        if (outcome.IsSuccess() && !doc->LoadFromBytes(answer))
            error = QStringLiteral("The answer is not an XML document.");
        // An answer can arrive successfully and still be useless; without a root element there is
        // nothing to read, and the caller gets a text even if no earlier step supplied one.
        if (!outcome.IsSuccess() || doc->IsEmpty() || doc->DocumentElement().IsNull()) {
            if (error.isEmpty())
                error = QStringLiteral("The answer holds no XML root element.");
            ReadError = error;
            LogDebug(QStringLiteral("Failed to retrieve handshake message. ") + error);
            return;
        }
        // The query may carry session or password values, so only the redacted form goes to the
        // log.
        LogDebug(QStringLiteral("Handshake message request URL: ") + RedactURLForLog(aHandshakeMsgXML));
    }
    try {
        if (isLocalFile) {
            // Checked before loading so that a missing file or a folder gets a different message
            // from a file with bad content.
            if (!QFileInfo(aHandshakeMsgXML).isFile())
                throw std::runtime_error("The file cannot be read.");
            if (!doc->LoadFromFile(aHandshakeMsgXML))
                throw std::runtime_error("The file holds no XML document.");
        }
        if (doc->DocumentElement().IsNull())
            throw std::runtime_error("The message has no root element.");
        // The callback objects keep their elements: the document lives with the message.
        TXmlDocument& kept = *doc;
        // The reference is taken first because the move empties doc; the document itself stays at
        // its address. Storing it before reading keeps the elements valid even if a later step
        // throws.
        m_docs.push_back(std::move(doc));
        readDocument(kept);
        applySettings();
    } catch (const std::exception& e) {
        // Nothing is rolled back: functions already created and settings already applied remain
        // after an exception.
        ReadError = QString::fromUtf8(e.what());
        LogDebug(QStringLiteral("Error occurred in ParseHandshakeMsg(). ") + ReadError);
    }
}

void THandshakeMsg::readDocument(TXmlDocument& doc)
{
    const TXmlNode root = doc.DocumentElement();
    const QList<TXmlNode> fns = root.SelectNodes(QStringLiteral("./callbackfunctions/fn"));
    // Set as soon as a root element exists, even if it lists no functions. Functions from an
    // earlier message that this one does not name also stay.
    HasHandshakeMsg = true;
    for (const TXmlNode& fn : fns) {
        if (!fn.HasAttribute(QStringLiteral("name")))
            continue;
        const QString name = fn.Attribute(QStringLiteral("name"));
        TFnCallback* obj = nullptr;
        if (name == QStringLiteral("get-toc"))
            obj = place(FnGetToC);
        else if (name == QStringLiteral("get-stf"))
            obj = place(FnGetSTF);
        else if (name == QStringLiteral("get-app-list"))
            obj = place(FnGetAppList);
        else if (name == QStringLiteral("get-document"))
            obj = place(FnGetDocument);
        else if (name == QStringLiteral("get-chronology-by-app"))
            obj = place(FnGetChoronology);
        else if (name == QStringLiteral("getfulltextsearch"))
            obj = place(FnGetFullTextSearch);
        else if (name == QStringLiteral("keep-alive"))
            obj = place(FnKeepAlive);
        else if (name == QStringLiteral("get-ovrix-webservice"))
            obj = place(FnOvrixWebService);
        else if (name == QStringLiteral("get-user-servlet"))
            obj = place(FnUserServlet);
        else if (name == QStringLiteral("get-doc-by-id"))
            obj = place(FnGetDocById);
        if (obj)
            obj->ReadXMLNode(fn);
    }
}

// The order of the blocks matters: numbers are taken from the web service and table of contents
// first, the document URL is only a fallback, and the removals come last. The targets are
// optional, hence the null tests before each write.
void THandshakeMsg::applySettings()
{
    TOnlineContext& oc = OnlineContext();
    TBackboneInfoManager* bim = CommonContext().BackboneInfoManager;
    TApplicationInfo* app = CommonContext().ApplicationInfo;

    if (FnGetToC) {
        if (FnGetToC->ProtocolType == ptWWW && oc.HandshakeMsgProtocolType)
            *oc.HandshakeMsgProtocolType = ptWWW;
        // Upper case makes the comparison independent of case. An unlisted type leaves the
        // backbone type and region as they were.
        const QString type = FnGetToC->ToCType.toUpper();
        // The region is written only for the eaeu types; the others do not reset it.
        auto set = [&](TBackboneType bt, bool eaeu) {
            if (bim)
                bim->BackboneType = bt;
            if (eaeu && app)
                app->Region = QStringLiteral("eaeu");
        };
        if (type == QStringLiteral("APPLICATION"))
            set(btApplication, false);
        else if (type == QStringLiteral("SUBMISSION"))
            set(btSubmission, false);
        else if (type == QStringLiteral("NEESAPPLICATION"))
            set(btNeeSApp, false);
        else if (type == QStringLiteral("NEESSUBMISSION"))
            set(btNeeSSubm, false);
        else if (type == QStringLiteral("EAEUSUBMISSION") || type == QStringLiteral("EAEUSUBMISSIONFOLDER"))
            set(btSubmission, true);
        else if (type == QStringLiteral("EAEUAPPLICATION"))
            set(btApplication, true);
    }

    // This only switches the search on; a message without the function leaves an earlier setting
    // unchanged.
    if (FnGetFullTextSearch && FnGetFullTextSearch->ProtocolType == ptWWW) {
        if (oc.SupportsFullTextSearch)
            *oc.SupportsFullTextSearch = true;
        if (oc.FulltextSearchCallbackFnURL)
            *oc.FulltextSearchCallbackFnURL = FnGetFullTextSearch->CallbackFnURL;
    }

    if (FnOvrixWebService && bim) {
        if (FnOvrixWebService->ProtocolType == ptWWW) {
            bim->OvrixWebServiceURL = FnOvrixWebService->WebServiceURL;
            bim->OvrixECTDPath = FnOvrixWebService->eCTDPath;
        }
        if (FnGetToC && FnGetToC->ProtocolType == ptWWW) {
            const QString& zip = FnGetToC->ToCZipFileName;
            const qsizetype p = zip.indexOf(u'\\');
            // "0001\0002" is split at the first separator into number "0001" and sequence "0002".
            // Without a separator the whole name is the number, and both sequence fields keep
            // their earlier values.
            if (p >= 0) {
                bim->OvrixECTDNum = zip.left(p);
                bim->OvrixEctdSeqNum = zip.mid(p + 1);
                bim->EctdSeqNum = bim->OvrixEctdSeqNum;
            } else {
                bim->OvrixECTDNum = zip;
            }
            bim->EctdNum = bim->OvrixECTDNum;
        }
    }

    // Fallback for when no number is known so far, for instance because the application-number was
    // refused. From "doc?ectdNum=0001&path={1}" it takes "0001"; without a following "&" it takes
    // the rest of the URL.
    if (bim && bim->EctdNum.trimmed().isEmpty() && FnGetDocument) {
        static const QString key = QStringLiteral("ectdNum=");
        const QString& t = FnGetDocument->CallbackFnURL;
        const qsizetype p = t.indexOf(key, 0, Qt::CaseInsensitive);
        if (p >= 0) {
            const qsizetype start = p + key.length();
            const qsizetype amp = t.indexOf(u'&', start);
            bim->EctdNum = amp < 0 ? t.mid(start) : t.mid(start, amp - start);
        }
    }

    // A service whose URL is not http or https is dropped only now, after the block above has used
    // the function's presence to set the numbers. Those numbers remain; just the URL is cleared.
    if (FnOvrixWebService && !startsWithHttp(FnOvrixWebService->WebServiceURL)) {
        delete FnOvrixWebService;
        FnOvrixWebService = nullptr;
        if (bim)
            bim->OvrixWebServiceURL.clear();
    }

    // The user servlet is kept only together with the web service, so this test must follow the
    // removal above.
    if (FnUserServlet) {
        if (!FnOvrixWebService) {
            delete FnUserServlet;
            FnUserServlet = nullptr;
        } else if (FnUserServlet->ProtocolType == ptWWW && bim) {
            bim->UserServiceServlet = FnUserServlet->UserServletURL;
            bim->CurrentUserName = FnUserServlet->CurrentUserName;
        }
    }
}

// ---------------------------------------------------------------- TFullTextSearchResult

TFullTextSearchResult::TFullTextSearchResult() : FileNameList(new TStringList()) {}

TFullTextSearchResult::~TFullTextSearchResult()
{
    delete FileNameList;
}

void TFullTextSearchResult::ClearFileNameList()
{
    FileNameList->Clear();
}

// The list is cleared first, so empty or unreadable XML leaves it empty instead of showing the
// previous search.
void TFullTextSearchResult::FromXML()
{
    ClearFileNameList();
    TXmlDocument doc;
    if (ResultXML.isEmpty() || !doc.LoadFromText(ResultXML))
        return;
    const TXmlNode root = doc.DocumentElement();
    if (root.IsNull())
        return;
    // Only direct children of the root count, in document order. "m1/eu/cover.pdf" is stored as
    // "m1\eu\cover.pdf", the separator used for relative paths inside the model.
    for (const TXmlNode& child : root.ChildElements())
        FileNameList->Add(GetRelativeFileName(child.Text()).replace(u'/', u'\\'));
}

// The name passes through unchanged; the separators are converted by FromXML.
QString TFullTextSearchResult::GetRelativeFileName(const QString& OriginFileName) const
{
    return OriginFileName;
}
