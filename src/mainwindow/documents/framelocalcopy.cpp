/*
 * Decides which file on disk stands for a document and, for one on a server, downloads it there.
 * Names that are not web addresses pass through unchanged; the others get a path built from the
 * documents cache and the relative path, and InsideFolder rejects a result outside the chosen
 * folder. FetchLocalCopy applies this rule, then downloads, and the TLocalCopy it returns carries
 * the outcome from which the message functions make their text.
 */
#include "mainwindow/documents/framelocalcopy.h"

#include "core/base/log.h"
#include "core/folders/folders.h"
#include "core/common/commontext.h"
#include "core/model/applicationinfo.h"
#include "core/online/documenturl.h"
#include "core/online/portalhttp.h"
#include "parsing/dmparse.h"

#include <QDir>

#include <exception>

bool IsServerDocumentName(const QString& fileName)
{
    return fileName.startsWith(QLatin1String("http://")) || fileName.startsWith(QLatin1String("https://"));
}

namespace {

// An empty path stays empty rather than becoming "/", so a missing cache folder can still be
// recognised.
QString WithSlash(QString path)
{
    path.replace(u'\\', u'/');
    if (!path.isEmpty() && !path.endsWith(u'/'))
        path += u'/';
    return path;
}

// folder + relative, refused (empty) when the result is not inside folder.
QString InsideFolder(const QString& folder, const QString& relative)
{
    if (relative.isEmpty() || relative.startsWith(u'/') || QDir::isAbsolutePath(relative))
        return QString();
    const QString base = QDir::cleanPath(folder);
    // No cache folder (or only the root left of it): nowhere safe to write.
    if (base.isEmpty() || base == QLatin1String("/") || !QDir::isAbsolutePath(base))
        return QString();
    // cleanPath resolves ".." before the comparison, and the added slash keeps out a sibling with
    // the same beginning: with base "/c/docs", "../docs2/a.pdf" becomes "/c/docs2/a.pdf" and is
    // refused.
    const QString full = QDir::cleanPath(base + u'/' + relative);
    if (!full.startsWith(base + u'/'))
        return QString();
    return full;
}

} // namespace

TLocalCopy GetLocalCopyPath(const QString& aFileName, const QString& aRelativePath, const TLocalCopyContext& ctx)
{
    TLocalCopy result;
    if (!IsServerDocumentName(aFileName)) {
        result.LocalPath = aFileName;
        return result;
    }
    result.IsServerDocument = true;
    QString rel = aRelativePath;
    rel.replace(u'\\', u'/');
    const bool singleSequence = ctx.BackboneType == btSubmission || ctx.BackboneType == btNeeSSubm;
    QString folder = WithSlash(ctx.CachedDocsPath);
    QString part = rel;
    if (ctx.ForPdf) {
        if (singleSequence && ctx.Region != QLatin1String("eaeu")) {
            // With the cache "/c/app/0001/" and "0003/m1/a.pdf", the last five characters "0001/"
            // are cut and the file lands in "/c/app/0003/m1/a.pdf", beside the cache's own
            // sequence folder.
            if (IsKnownSequenceNumber(rel.left(4))) {
                // The cache folder ends with its own sequence folder and separator.
                folder = folder.left(folder.length() - 5);
                folder = WithSlash(folder);
            } else {
                // Only the first part goes: "x/m1/a.pdf" becomes "m1/a.pdf". Without a slash
                // indexOf gives -1, and mid(0) keeps the whole name.
                const int slash = rel.indexOf(u'/');
                part = rel.mid(slash + 1);
            }
        }
    } else if (singleSequence) {
        const int slash = rel.indexOf(u'/');
        part = rel.mid(slash + 1);
    }
    result.LocalPath = InsideFolder(folder, part);
    result.Refused = result.LocalPath.isEmpty();
    return result;
}

// Missing objects leave the defaults: without a parser the cache path is empty, and
// GetLocalCopyPath then refuses server documents.
TLocalCopyContext CurrentLocalCopyContext(bool forPdf)
{
    TLocalCopyContext ctx;
    ctx.ForPdf = forPdf;
    if (DmParse) {
        ctx.CachedDocsPath = DmParse->CachedDocsPath;
        if (DmParse->BackboneInfoManager)
            ctx.BackboneType = DmParse->BackboneInfoManager->BackboneType;
        if (DmParse->ApplicationInfo)
            ctx.Region = DmParse->ApplicationInfo->Region;
    }
    return ctx;
}

TLocalCopy GetLinkLocalCopyPath(const QString& aLinkPath, const QString& aAddress, const QString& aRelativePath,
                                const TLocalCopyContext& ctx)
{
    const QString cache = WithSlash(ctx.CachedDocsPath);
    const QString link = QString(aLinkPath).replace(u'\\', u'/');
    // The case-insensitive search alone would also accept the cache folder's name in the middle of
    // another path, so IsPathInsideFolder must agree.
    if (!cache.isEmpty() && link.contains(cache, Qt::CaseInsensitive) && IsPathInsideFolder(link, cache)) {
        TLocalCopy result;
        result.IsServerDocument = true;
        result.LocalPath = QDir::cleanPath(link);
        return result;
    }
    TLocalCopyContext pdf = ctx;
    pdf.ForPdf = true;
    TLocalCopy result = GetLocalCopyPath(aAddress, aRelativePath, pdf);
    result.IsServerDocument = true;
    // GetLocalCopyPath returns a local name as it is, without the folder check; for a link that
    // path is turned into a refusal.
    if (!IsServerDocumentName(aAddress)) {
        result.LocalPath.clear();
        result.Refused = true;
    }
    if (result.Refused)
        result.Outcome.Failure = THttpFailure::PathRefused;
    return result;
}

TLocalCopy FetchLocalCopy(const QString& aFileName, const QString& aRelativePath, bool forPdf)
{
    return FetchLocalCopy(aFileName, aRelativePath, CurrentLocalCopyContext(forPdf));
}

TLocalCopy FetchLocalCopy(const QString& aFileName, const QString& aRelativePath, const TLocalCopyContext& ctx)
{
    TLocalCopy copy = GetLocalCopyPath(aFileName, aRelativePath, ctx);
    if (copy.Refused) {
        copy.Outcome.Failure = THttpFailure::PathRefused;
        LogError(QStringLiteral("Refused to place a document outside the documents cache: ") +
                 EscapeForLog(aRelativePath));
        return copy;
    }
    // A failed download leaves LocalPath set, so callers have to test whether the file exists, as
    // TFramePDF::OpenPDF does.
    if (copy.IsServerDocument && !DownloadFile(aFileName, copy.LocalPath, &copy.Outcome))
        LogFailedDownload(aFileName, copy.Outcome);
    return copy;
}

void LogFailedDownload(const QString& url, const THttpResult& outcome)
{
    QString text = QStringLiteral("The document could not be fetched (") + HttpFailureText(outcome);
    if (outcome.Status != 0 && outcome.Failure != THttpFailure::HttpStatus)
        text += QStringLiteral(", HTTP status ") + QString::number(outcome.Status);
    LogError(text + QStringLiteral("): ") + RedactURLForLog(EncodeDocumentURL(url)));
}

QString CannotOpenDocumentMessage(const QString& aFileName, const TLocalCopy& copy)
{
    try {
        if (IsServerDocumentName(aFileName))
            return GetCannotOpenMessage(aFileName, GetCannotOpenReason(copy.Outcome));
        return GetCannotOpenFileMessage(aFileName);
    } catch (const std::exception&) {
        return aFileName;
    }
}

// A server document is named by its decoded relative path with "/" between the parts; without one
// the address itself is used.
QString UnreadableDocumentMessage(const QString& aFileName, const QString& aRelativePath)
{
    if (!IsServerDocumentName(aFileName) || aRelativePath.isEmpty())
        return GetCannotOpenFileMessage(aFileName);
    return GetCannotOpenFileMessage(DecodeURLText(QString(aRelativePath).replace(u'\\', u'/')));
}
