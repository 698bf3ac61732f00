/*
 * Turns local paths, server addresses and link data into the relative paths, absolute paths and
 * URLs the viewer works with. GetRelativePath takes a "relativepath=" value as it stands, resolves
 * other web addresses under the callback root against the open document's folder, and cuts the
 * rest at a sequence folder, the eCTDNum folder or a module folder, tried in that order. The
 * functions keep no state between calls; what they know of the open document comes in through
 * TViewerPathFields. Matching is done on "\", while GetAbsolutePathEx returns "/".
 */
#include "pdfviewer/viewerpaths.h"

#include "core/online/documenturl.h"

#include <QFile>

#include <map>

namespace {

const QString RelativePathKey = QStringLiteral("relativepath=");

QString Backslashed(QString text)
{
    return text.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

// Narrower than QChar::isDigit, which also accepts the digits of other scripts.
bool IsAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// A sequence folder name followed by "\" at the start or after a "\".
bool HoldsSequenceFolder(const QString& r)
{
    // The bound keeps r[i + 4] inside the text. "0001\a.pdf" matches at 0, but "x0001\a.pdf" does
    // not, because the folder name must begin right after a separator.
    for (int i = 0; i + 4 < r.size(); ++i) {
        if ((i == 0 || r[i - 1] == QLatin1Char('\\')) && r[i + 4] == QLatin1Char('\\') && IsSequenceNum(r.mid(i, 4)))
            return true;
    }
    return false;
}

QString RelativePathOf(const TViewerPathFields& f, const QString& path, int depth);

// Resolves an address under the part of CallbackFnURL before "getDocumentServlet". With
// "0001\m1\a.pdf" open and RelativeSequence "0001", "b.pdf" under that root is joined to
// "0001\m1\" and gives "0001\m1\b.pdf".
QString UnderTemplateRoot(const TViewerPathFields& f, const QString& path, int depth)
{
    const int servlet = f.CallbackFnURL.indexOf(QStringLiteral("getDocumentServlet"));
    const QString root = servlet < 0 ? QString() : f.CallbackFnURL.left(servlet);
    // RelativePath, resolved below, may itself be an address under the same root and would lead
    // back here without end; from depth 1 on only the sequence rule is applied.
    if (root.isEmpty() || !path.contains(root, Qt::CaseInsensitive) || depth > 0)
        return GetRelativePathBySequenceNumber(f, path);
    const QString cut = GetRelativePathBySequenceNumber(f, path.mid(root.size()));
    const QString open = RelativePathOf(f, f.RelativePath, depth + 1);
    const int sep = open.lastIndexOf(QLatin1Char('\\'));
    const QString folder = sep < 0 ? QString() : open.left(sep + 1);
    return RelativePathOf(f, GetAbsolutePathEx(folder, cut), depth + 1);
}

QString RelativePathOf(const TViewerPathFields& f, const QString& path, int depth)
{
    if (path.startsWith(QLatin1String("http"), Qt::CaseInsensitive)) {
        const int at = path.indexOf(RelativePathKey);
        if (at >= 0) {
            // Everything after the key is the value, less one closing "}". It is returned without
            // decoding and without the sequence rules.
            QString v = path.mid(at + RelativePathKey.size());
            if (v.endsWith(QLatin1Char('}')))
                v.chop(1);
            return v;
        }
        return UnderTemplateRoot(f, path, depth);
    }
    return GetRelativePathBySequenceNumber(f, path);
}

} // namespace

bool IsSequenceNum(const QString& text)
{
    return text.size() == 4 && IsAsciiDigit(text[0]) && IsAsciiDigit(text[1]) && IsAsciiDigit(text[2]) &&
           IsAsciiDigit(text[3]);
}

// The module folder needs a separator on both sides, so "m1\a.pdf" at the very start of a text
// does not count.
bool IsRelativePathContainMoudle(const QString& text)
{
    const QString r = Backslashed(text);
    for (const char* m : {"\\m1\\", "\\m2\\", "\\m3\\", "\\m4\\", "\\m5\\"})
        if (r.contains(QLatin1String(m), Qt::CaseInsensitive))
            return true;
    return false;
}

QString GetRelativePath(const TViewerPathFields& f, const QString& path)
{
    return RelativePathOf(f, path, 0);
}

QString GetRelativePathBySequenceNumber(const TViewerPathFields& f, const QString& path)
{
    QString r = Backslashed(path);
    // The first occurrence of each sequence folder; the lowest number that qualifies wins.
    std::map<int, int> first;
    for (int i = 0; i + 5 < r.size(); ++i) {
        // emplace keeps the position already stored, so a repeated number stays at its first
        // place.
        if (r[i] == QLatin1Char('\\') && r[i + 5] == QLatin1Char('\\') && IsSequenceNum(r.mid(i + 1, 4)))
            first.emplace(r.mid(i + 1, 4).toInt(), i + 1);
    }
    // The map runs in ascending order, and a folder qualifies only with a module folder after it.
    // "C:\0005\0002\m1\a.pdf" gives "0002\m1\a.pdf"; in "C:\0005\m1\0002\a.pdf" nothing qualifies
    // behind 0002, so the result starts at 0005.
    for (const auto& [number, at] : first) {
        const QString rest = r.mid(at);
        if (IsRelativePathContainMoudle(rest))
            return rest;
    }
    // Reached when no sequence folder has a module behind it. With eCTDNum "123456",
    // "D:\123456\0001\a.pdf" gives "0001\a.pdf". If no sequence folder follows the number, the
    // path goes back unchanged, with its own separators, and the module rule is not tried.
    if (!f.eCTDNum.isEmpty()) {
        const int at = r.indexOf(f.eCTDNum + QLatin1Char('\\'));
        if (at >= 0) {
            const QString rest = r.mid(at + f.eCTDNum.size() + 1);
            return HoldsSequenceFolder(rest) ? rest : path;
        }
    }
    return GetRelativePathByMoudle(f, r);
}

// Expects "\" as the separator. With RelativeSequence "0003", "D:\work\m2\a.pdf" becomes
// "0003\m2\a.pdf". The modules are tried from m1 to m5, whatever their order in the path, and a
// path that already holds the sequence is returned whole.
QString GetRelativePathByMoudle(const TViewerPathFields& f, const QString& path)
{
    if (path.contains(f.RelativeSequence + QLatin1Char('\\'), Qt::CaseInsensitive))
        return path;
    for (const char* m : {"\\m1\\", "\\m2\\", "\\m3\\", "\\m4\\", "\\m5\\"}) {
        const int at = path.indexOf(QLatin1String(m), 0, Qt::CaseInsensitive);
        if (at >= 0)
            return f.RelativeSequence + path.mid(at);
    }
    return path;
}

// The base must be a folder, as its last part is kept: "C:/a/b" with "..\c.pdf" gives
// "C:/a/c.pdf". A separator at the start of rel does not make it absolute; it is still joined
// below the base.
QString GetAbsolutePathEx(const QString& base, const QString& rel, bool* climbedAboveRoot)
{
    QString b = base;
    b.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString r = rel;
    r.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The root stays: "C:/", "/", "//host/" or nothing for a relative base.
    QString root;
    if (b.size() >= 2 && b[1] == QLatin1Char(':') && b[0].isLetter())
        root = b.left(2) + QLatin1Char('/');
    else if (b.startsWith(QLatin1String("//")))
        root = QStringLiteral("//");
    else if (b.startsWith(QLatin1Char('/')))
        root = QStringLiteral("/");
    bool climbed = false;
    QStringList parts;
    const auto add = [&](const QString& text) {
        for (const QString& part : text.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            if (part == QLatin1String("."))
                continue;
            // A ".." with nothing left to remove is dropped, but remembered for the caller even if
            // later parts lead back down: "C:/a" with "../../c.pdf" gives "C:/c.pdf" and climbed
            // is true.
            if (part == QLatin1String("..")) {
                if (parts.isEmpty())
                    climbed = true;
                else
                    parts.removeLast();
                continue;
            }
            parts.append(part);
        }
    };
    add(b.mid(root.size()));
    add(r);
    if (climbedAboveRoot)
        *climbedAboveRoot = climbed;
    QString result = root + parts.join(QLatin1Char('/'));
    // An empty rel or one ending in a separator names a folder, so the result keeps a "/" at its
    // end.
    if ((r.isEmpty() || r.endsWith(QLatin1Char('/'))) && !parts.isEmpty())
        result += QLatin1Char('/');
    return result;
}

QString GetJumpToURL(const TViewerPathFields& f, const QString& templateUrl, const QString& path)
{
    if (path.startsWith(QLatin1String("http"), Qt::CaseInsensitive))
        return path;
    return TransformURL(f, templateUrl, {path});
}

QString TransformURL(const TViewerPathFields& f, const QString& templateUrl, const QStringList& values)
{
    QString u = FillPlaceholders(templateUrl, f.CallbackParamList, values);
    QString s = DecodeViewerURLText(GetPathStr(u));
    if (s.endsWith(QLatin1Char('/')))
        s.chop(1);
    // Cuts a sequence folder off the end of the path parameter: "/x/0001/" has lost its last "/"
    // above and now becomes "/x". The URL holds the encoded form, so both texts are encoded for
    // the replacement; if the encoded text is not found, the URL stays as it is.
    if (s.size() >= 5 && s[s.size() - 5] == QLatin1Char('/') && IsSequenceNum(s.right(4))) {
        const QString s2 = s.left(s.size() - 5);
        u.replace(EncodePathStr(s), EncodePathStr(s2), Qt::CaseInsensitive);
    }
    return u;
}

QString GetPathStr(const QString& url)
{
    return GetPathParam(url);
}

QString EncodeRelativePath(const QString& text)
{
    return EncodeURLPart(text);
}

QString EncodePathStr(const QString& text)
{
    return EncodePathParam(text);
}

QString EncodeDocumentPath(const QString& text)
{
    // The exchange comes after the encoding because it looks for the encoded form of "\".
    return EncodeRelativePath(text).replace(QStringLiteral("%5C"), QStringLiteral("/"));
}

QString DecodeViewerURLText(const QString& text)
{
    // A doubled percent sign stands for a literal one: "100%%" becomes "100%25", which decodes to
    // "100%".
    return DecodeURLText(QString(text).replace(QStringLiteral("%%"), QStringLiteral("%25")));
}

// Takes a page number off the link: "a.pdf:12" and "a.pdf:" both give "a.pdf", while "C:\a.pdf"
// and "part2" stay whole, as no colon stands right before the end or its digits. The data of a
// "gotoe" link is never cut.
QString GetLinkTarget(const QString& linkType, const QString& linkData)
{
    if (linkType.compare(QLatin1String("gotoe"), Qt::CaseInsensitive) == 0)
        return linkData;
    int i = linkData.size();
    while (i > 0 && IsAsciiDigit(linkData[i - 1]))
        --i;
    if (i > 0 && i < linkData.size() && linkData[i - 1] == QLatin1Char(':'))
        return linkData.left(i - 1);
    if (linkData.endsWith(QLatin1Char(':')))
        return linkData.left(linkData.size() - 1);
    return linkData;
}

// Counterpart of GetLinkTarget that turns the page number, counted from 1, into an index from 0:
// "a.pdf:12" gives 11. No number, page 0 and a number too large for int give -1.
int GetLinkDataPageIndex(const QString& linkData)
{
    int i = linkData.size();
    while (i > 0 && IsAsciiDigit(linkData[i - 1]))
        --i;
    if (i == 0 || i == linkData.size() || linkData[i - 1] != QLatin1Char(':'))
        return -1;
    bool ok = false;
    const int page = linkData.mid(i).toInt(&ok);
    return ok && page >= 1 ? page - 1 : -1;
}

// Judges a file by its first two bytes, not by its name. An empty file gives an empty text; one
// that cannot be opened, or has fewer than two bytes left to read, gives "IsOpening".
QString GetFileType(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("IsOpening");
    if (in.size() == 0)
        return QString();
    QByteArray pair = in.read(2);
    // Blank lines before the content are skipped pair by pair. At the end of the file read returns
    // fewer bytes, which ends the loop.
    while (pair == QByteArray("\r\n"))
        pair = in.read(2);
    if (pair.size() < 2)
        return QStringLiteral("IsOpening");
    static const struct
    {
        const char* bytes;
        const char* type;
    } table[] = {{"<!", ".db404html"}, {"<?", ".xml"},  {"HE", ".xpt"},      {"GI", ".gif"},
                 {"II", ".tif"},       {"PK", ".docx/.xlsx/.zip"},          {"BM", ".bmp"},
                 {"%P", ".pdf"},       {"\x89P", ".png"}, {"IT", ".chm"},   {"Ra", ".rar"},
                 {"<h", ".html"},      {"\xD0\xCF", ".doc/.xls"},           {"\xFF\xD8", ".jpg/.jpeg"}};
    // The length 2 is passed explicitly so that exactly the two bytes read are compared; upper and
    // lower case differ.
    for (const auto& row : table)
        if (pair == QByteArray(row.bytes, 2))
            return QString::fromLatin1(row.type);
    return QStringLiteral("unknown");
}
