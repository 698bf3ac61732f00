/*
 * String rules for links: they cut a page suffix from link data, resolve relative targets against
 * the source document, test web addresses, fill a URL template and build a reader's command line.
 * LinkTargetPath joins the first two, cutting before it resolves. Questions to the user and the
 * search for a newer document come in as function arguments.
 */
#include "mainwindow/documents/linktargets.h"

#include "parsing/dmparse.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

QString GetJumpToFilePath(const QString& linkData)
{
    // "C:/a/b.pdf:12" becomes "C:/a/b.pdf"; the "$" spares the drive's colon, and a lone final ":"
    // is cut too.
    static const QRegularExpression page(QStringLiteral(":\\d*$"));
    QString t = linkData;
    t.remove(page);
    return t;
}

QString ResolveLaunchTarget(const QString& sourceFile, const QString& target)
{
    QString folder = sourceFile;
    folder.replace(u'\\', u'/');
    // "/d/0001/a.pdf" gives "/d/0001/"; without a slash lastIndexOf is -1 and the folder is empty.
    folder = folder.left(folder.lastIndexOf(u'/') + 1);
    QString t = target;
    t.replace(u'\\', u'/');
    if (t.startsWith(QLatin1String("../")) || t.startsWith(QLatin1String("./")))
        return TDmParse::GetAbsolutePathEx(folder, t);
    // ":/" matches both a drive ("C:/") and a web address, neither of which may get the folder in
    // front.
    if (t.startsWith(u'/') || t.contains(QLatin1String(":/")))
        return t;
    return folder + t;
}

QString LinkTargetPath(const QString& linkType, const QString& linkData, const QString& sourceFile)
{
    const QString type = linkType.toLower();
    if (type == QLatin1String("gotoe"))
        return linkData;
    const QString cut = GetJumpToFilePath(linkData);
    // An empty target stays empty; resolving it would give the source's folder.
    if (type == QLatin1String("launch") || type == QLatin1String("gotor"))
        return cut.isEmpty() ? cut : ResolveLaunchTarget(sourceFile, cut);
    return cut;
}

QStringList LinkRootsOfDocument(const QString& sourceFile)
{
    QString p = sourceFile;
    p.replace(u'\\', u'/');
    if (p.isEmpty() || !p.contains(u'/'))
        return {};
    static const QRegularExpression seq(QStringLiteral("^\\d{4}$"));
    QStringList parts = p.split(u'/');
    parts.removeLast();
    // Goes from the innermost folder outwards: "/d/app/0002/m1/a.pdf" gives "/d/app", the parent
    // of the sequence folder. Without a four-digit folder the document's own folder is the root.
    for (int i = parts.size() - 1; i > 0; --i)
        if (seq.match(parts[i]).hasMatch())
            return {QStringList(parts.mid(0, i)).join(u'/')};
    return {parts.join(u'/')};
}

bool IsWebLinkAllowed(const QString& address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    // A mailto address has no host, so its path, the recipient, must be there; schemes other than
    // these three are refused.
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

QString FillDocumentTemplate(const QString& urlTemplate, const QString& firstParamName, const QString& value)
{
    if (firstParamName.isEmpty())
        return urlTemplate;
    QString url = urlTemplate;
    url.replace(firstParamName + QStringLiteral("={1}"), firstParamName + u'=' + value, Qt::CaseInsensitive);
    return url;
}

TReplaceOrDeleteResult DecideReplacedOrDeleted(const QString& key, int status,
                                               const std::function<TLinkAnswer(const QString& questionKey)>& ask,
                                               const std::function<QString()>& newest)
{
    TReplaceOrDeleteResult r;
    r.Path = key;
    // For status 16, Yes takes the newest path if there is one, otherwise the key. Closing the
    // question cancels but keeps Path, while for status 6 it clears Path as well. Other statuses
    // keep the key without asking.
    if (status == 16) {
        switch (ask(QStringLiteral("str.open.replaced.document.directly"))) {
        case TLinkAnswer::Yes: {
            const QString n = newest ? newest() : QString();
            if (!n.isEmpty())
                r.Path = n;
            break;
        }
        case TLinkAnswer::No:
            break;
        case TLinkAnswer::Closed:
            r.Cancel = true;
            break;
        }
    } else if (status == 6) {
        switch (ask(QStringLiteral("str.open.deleted.document"))) {
        case TLinkAnswer::Yes:
            break;
        case TLinkAnswer::No:
            r.Path.clear();
            break;
        case TLinkAnswer::Closed:
            r.Path.clear();
            r.Cancel = true;
            break;
        }
    }
    return r;
}

TReaderCommand PdfReaderPageCommand(const QStringList& exec, int page, const QString& path)
{
    TReaderCommand c;
    if (exec.isEmpty() || page < 1 || path.isEmpty())
        return c;
    // Only the program's file name counts, so "/usr/bin/okular" matches, and its own arguments
    // stay in front. An unknown reader gets the untouched default command, as Program is set only
    // after a match.
    const QString name = QFileInfo(exec.first()).fileName().toLower();
    QStringList args = exec.mid(1);
    const QString n = QString::number(page);
    if (name == QLatin1String("okular"))
        args << QStringLiteral("--page") << n << path;
    else if (name == QLatin1String("evince"))
        args << QStringLiteral("--page-index=") + n << path;
    else if (name == QLatin1String("qpdfview"))
        args << path + u'#' + n;
    else if (name == QLatin1String("zathura"))
        args << QStringLiteral("--page=") + n << path;
    else
        return c;
    c.Program = exec.first();
    c.Arguments = args;
    return c;
}
