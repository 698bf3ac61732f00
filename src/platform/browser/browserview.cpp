/*
 * Shows local pages in a text browser and keeps their back and forward history. Navigate and the
 * two history moves go through Load, which reads the file and picks HTML, transformed XML or plain
 * text, and then Shown, which tells the host. A clicked link enters at OnAnchor and returns to
 * Navigate if it leads to a local file. For XML, the stylesheet reference is taken from the text,
 * checked to be local and passed with the document to TransformXmlFile. m_location ties these
 * together: relative links, pictures and history entries depend on it.
 */
#include "platform/browser/browserview.h"

#include "core/xml/xmlparsepolicy.h"

#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxslt/documents.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextDocument>

#include <mutex>

namespace {

// For the document and the top stylesheet; what the stylesheet itself pulls in is parsed by
// LocalOnlyLoader.
constexpr int kParseOptions = XmlPolicyOptions(XML_PARSE_NOWARNING | XML_PARSE_NOERROR);

bool IsLocalReference(const QString& uri)
{
    const QUrl u(uri);
    const QString scheme = u.scheme().toLower();
    return scheme.isEmpty() || scheme == QLatin1String("file") || (scheme.size() == 1); // "c:" style
}

// Stylesheets, their imports and document() calls: local files only, never the network.
xmlDocPtr LocalOnlyLoader(const xmlChar* URI, xmlDictPtr dict, int options, void* ctxt, xsltLoadType type)
{
    const QString uri = QString::fromUtf8(reinterpret_cast<const char*>(URI));
    // With a null document libxslt treats the import or document() call as failed to load.
    if (!IsLocalReference(uri))
        return nullptr;
    QString path = uri;
    if (QUrl(uri).scheme().toLower() == QLatin1String("file"))
        path = QUrl(uri).toLocalFile();
    const int opts = XmlPolicyOptions(options);
    xmlParserCtxtPtr pctxt = xmlNewParserCtxt();
    if (!pctxt)
        return nullptr;
    // libxslt compares names by their dictionary pointers, so the new document must share the
    // caller's dictionary. The extra reference balances the one that xmlFreeParserCtxt drops
    // below.
    if (dict) {
        if (pctxt->dict)
            xmlDictFree(pctxt->dict);
        pctxt->dict = dict;
        xmlDictReference(dict);
    }
    xmlDocPtr doc = xmlCtxtReadFile(pctxt, QFile::encodeName(path).constData(), nullptr, opts);
    xmlFreeParserCtxt(pctxt);
    return doc;
}

// Must run before a stylesheet is parsed, because imports are loaded during parsing. The loader is
// set for the whole process, and call_once keeps two threads from setting it up together.
void InitXslt()
{
    static std::once_flag once;
    std::call_once(once, [] {
        InitXmlParsePolicy();
        xsltSetLoaderFunc(LocalOnlyLoader);
    });
}

// Silences libxslt's messages to stderr; the caller collects them.
void CollectError(void* ctx, const char* msg, ...)
{
    // The length is tested before appending, so the message that crosses 2000 characters is still
    // kept whole and later ones are dropped.
    if (auto* s = static_cast<QString*>(ctx))
        if (s->size() < 2000)
            *s += QString::fromUtf8(msg);
}

} // namespace

QString XmlStylesheetHref(const QByteArray& xml)
{
    // The first group holds the attributes. In the two patterns below, \1 demands the same quote
    // at both ends and group 2 is the value: href="a.xsl" gives a.xsl.
    static const QRegularExpression pi(QStringLiteral("<\\?xml-stylesheet\\s+([^?]*)\\?>"));
    static const QRegularExpression href(QStringLiteral("href\\s*=\\s*([\"'])([^\"']*)\\1"));
    static const QRegularExpression type(QStringLiteral("type\\s*=\\s*([\"'])([^\"']*)\\1"));
    // Only the prolog can hold the instruction that applies.
    const QString head = QString::fromUtf8(xml.left(64 * 1024));
    auto it = pi.globalMatch(head);
    while (it.hasNext()) {
        const QString attrs = it.next().captured(1);
        const QString t = type.match(attrs).captured(2).toLower();
        // "text/xsl" and "application/xslt+xml" both contain "xsl" and pass, "text/css" is
        // skipped, and an instruction without a type is accepted.
        if (!t.isEmpty() && !t.contains(QLatin1String("xsl")))
            continue;
        const QString h = href.match(attrs).captured(2);
        if (!h.isEmpty())
            return h;
    }
    return QString();
}

QString TransformXmlFile(const QString& xmlFile, const QString& xslFile, QString* error)
{
    InitXslt();
    QString messages;
    // Both handlers keep the address of the local messages, so they must be reset before this
    // function returns; an early return in between would leave them pointing at a dead string.
    xsltSetGenericErrorFunc(&messages, CollectError);
    xmlSetGenericErrorFunc(&messages, CollectError);
    QString result;
    xmlDocPtr doc = xmlReadFile(QFile::encodeName(xmlFile).constData(), nullptr, kParseOptions);
    xmlDocPtr sdoc = doc ? xmlReadFile(QFile::encodeName(xslFile).constData(), nullptr, kParseOptions) : nullptr;
    xsltStylesheetPtr style = sdoc ? xsltParseStylesheetDoc(sdoc) : nullptr;
    // A parsed stylesheet owns sdoc and frees it in xsltFreeStylesheet. Only when parsing fails
    // does sdoc still belong to this function.
    if (sdoc && !style)
        xmlFreeDoc(sdoc);
    if (style) {
        // Reading local files is left unrestricted, since imports and document() need it. The
        // preferences must be attached to the context before the stylesheet is applied.
        xsltSecurityPrefsPtr prefs = xsltNewSecurityPrefs();
        xsltSetSecurityPrefs(prefs, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
        xsltSetSecurityPrefs(prefs, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
        xsltSetSecurityPrefs(prefs, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
        xsltSetSecurityPrefs(prefs, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
        xsltTransformContextPtr ctxt = xsltNewTransformContext(style, doc);
        if (ctxt) {
            xsltSetCtxtSecurityPrefs(prefs, ctxt);
            xmlDocPtr res = xsltApplyStylesheetUser(style, doc, nullptr, nullptr, nullptr, ctxt);
            if (res) {
                xmlChar* buf = nullptr;
                int len = 0;
                if (xsltSaveResultToString(&buf, &len, res, style) == 0 && buf)
                    result = QString::fromUtf8(reinterpret_cast<const char*>(buf), len);
                xmlFree(buf);
                xmlFreeDoc(res);
            }
            // The context refers to the preferences, the stylesheet and the source document, so it
            // is released before them.
            xsltFreeTransformContext(ctxt);
        }
        xsltFreeSecurityPrefs(prefs);
        xsltFreeStylesheet(style);
    }
    if (doc)
        xmlFreeDoc(doc);
    xsltSetGenericErrorFunc(nullptr, nullptr);
    xmlSetGenericErrorFunc(nullptr, nullptr);
    // An empty result counts as failure even if libxslt reported nothing, in which case the fixed
    // text is used. On success the collected messages are dropped and the error is cleared.
    if (error)
        *error = result.isEmpty() ? (messages.isEmpty() ? QStringLiteral("The transformation failed.") : messages)
                                  : QString();
    return result;
}

// One hook shared by all views, returned by reference so that it can be assigned; while it is
// empty, OnAnchor uses QDesktopServices.
std::function<bool(const QUrl&)>& TBrowserView::OpenUrlHook()
{
    static std::function<bool(const QUrl&)> hook;
    return hook;
}

TBrowserView::TBrowserView(QWidget* parent) : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("BrowserView"));
    // Keeps QTextBrowser from following links itself; it then only emits anchorClicked, and
    // OnAnchor decides.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { OnAnchor(url); });
}

namespace {

QString XmlPageOf(const QString& xmlFile, const QByteArray& bytes)
{
    const QString href = XmlStylesheetHref(bytes);
    if (href.isEmpty() || !IsLocalReference(href))
        return QString();
    // A relative href counts from the folder of the XML file: "style.xsl" named in
    // "/docs/0001/index.xml" becomes "/docs/0001/style.xsl".
    const QString xsl = QUrl(href).scheme().toLower() == QLatin1String("file")
                            ? QUrl(href).toLocalFile()
                            : QDir(QFileInfo(xmlFile).absolutePath()).absoluteFilePath(href);
    return QFileInfo(xsl).isFile() ? TransformXmlFile(xmlFile, xsl) : QString();
}

} // namespace

QString XmlPageHtml(const QString& xmlFile)
{
    QFile f(xmlFile);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return XmlPageOf(QFileInfo(xmlFile).absoluteFilePath(), f.readAll());
}

bool TBrowserView::Navigate(const QString& target)
{
    // Emptying the view keeps the history lists and raises no callbacks. As the location is now
    // empty, the next page shown adds no back entry.
    if (target == QLatin1String("about:blank")) {
        clear();
        m_location.clear();
        return true;
    }
    const QString previous = m_location;
    if (!Load(target))
        return false;
    // Going from A to B puts A on the back list and drops the forward list. Showing the same file
    // again changes neither list.
    if (!previous.isEmpty() && previous != m_location) {
        m_back.append(previous);
        m_forward.clear();
    }
    Shown();
    return true;
}

// Call it after the history lists are updated, because it reports their state to the host.
void TBrowserView::Shown()
{
    if (OnNavigateComplete)
        OnNavigateComplete(this);
    if (OnCommandStateChange) {
        OnCommandStateChange(this, 2, CanGoBack());
        OnCommandStateChange(this, 1, CanGoForward());
    }
}

bool TBrowserView::Load(const QString& path)
{
    const QFileInfo fi(path);
    if (!fi.isFile())
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    // Set only once the file has been read, so a failed load keeps the old location, and before
    // the text is set, because loadResource resolves the page's pictures and style sheets against
    // it.
    m_location = fi.absoluteFilePath();
    document()->setMetaInformation(QTextDocument::DocumentUrl, QUrl::fromLocalFile(m_location).toString());
    setSearchPaths({fi.absolutePath()});
    const QString ext = fi.suffix().toLower();
    if (ext == QLatin1String("htm") || ext == QLatin1String("html") || ext == QLatin1String("xhtml")) {
        setHtml(QString::fromUtf8(bytes));
    } else if (ext == QLatin1String("xml") || ext == QLatin1String("xsl")) {
        // A stylesheet opened directly is shown as source, and so is an XML file that yields no
        // page.
        const QString html = ext == QLatin1String("xml") ? XmlPageOf(m_location, bytes) : QString();
        if (!html.isEmpty())
            setHtml(html);
        else
            setPlainText(QString::fromUtf8(bytes));
    } else {
        setPlainText(QString::fromUtf8(bytes));
    }
    return true;
}

QVariant TBrowserView::loadResource(int type, const QUrl& name)
{
    // Pictures and style sheets of the page: local files only.
    QUrl url = name;
    // On "/docs/0001/index.html", "img/a.png" becomes "/docs/0001/img/a.png".
    if (url.isRelative())
        url = QUrl::fromLocalFile(m_location).resolved(name);
    // An empty value leaves the picture or style sheet out; nothing is fetched.
    if (!url.isLocalFile())
        return QVariant();
    return QTextBrowser::loadResource(type, url);
}

// The host is asked first, whatever the scheme, and can cancel. Schemes that no branch below
// handles are ignored.
void TBrowserView::OnAnchor(const QUrl& url)
{
    const QString text = url.toString();
    bool cancel = false;
    if (OnBeforeNavigate)
        OnBeforeNavigate(this, text, &cancel);
    if (cancel)
        return;
    // A jump within the page only scrolls: no history entry and no callbacks.
    if (text.startsWith(u'#')) {
        scrollToAnchor(url.fragment());
        return;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")) {
        OpenUrlHook() ? OpenUrlHook()(url) : QDesktopServices::openUrl(url);
        return;
    }
    if (scheme == QLatin1String("javascript"))
        return; // scripts never run
    QUrl target = url;
    // Resolved before Navigate runs, since that changes m_location.
    if (target.isRelative())
        target = QUrl::fromLocalFile(m_location).resolved(url);
    if (target.isLocalFile()) {
        Navigate(target.toLocalFile());
        // The anchor belongs to the new page, so scrolling has to follow the load.
        if (target.hasFragment())
            scrollToAnchor(target.fragment());
    }
}

// With A and B on the back list and C shown, B is shown, A stays and C goes to the forward list.
// Load is called directly because Navigate would record a new entry and clear the forward list.
void TBrowserView::GoBack()
{
    if (m_back.isEmpty())
        return;
    const QString target = m_back.takeLast();
    if (!m_location.isEmpty())
        m_forward.append(m_location);
    Load(target);
    Shown();
}

// The mirror of GoBack: the page being left goes to the end of the back list, so a following
// GoBack returns to it.
void TBrowserView::GoForward()
{
    if (m_forward.isEmpty())
        return;
    const QString target = m_forward.takeLast();
    if (!m_location.isEmpty())
        m_back.append(m_location);
    Load(target);
    Shown();
}
