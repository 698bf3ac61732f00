#pragma once

// The viewer's path and URL rules: sequence-relative paths of local paths and
// server addresses, joining a folder with a relative path, the document URL
// template fill and the encodings. Pure functions over the window fields
// they read (TViewerPathFields); "\" and "/" both separate path parts.

#include <QString>
#include <QStringList>

struct TViewerPathFields
{
    QString eCTDNum;            // the application's submission number
    QString RelativeSequence;   // first four characters of the open document's sequence-relative path
    QString RelativePath;       // the open document (local file or server address)
    QString CallbackFnURL;      // the portal's document URL template
    QStringList CallbackParamList; // its parameter names
};

// Exactly four decimal digits, "0000" to "9999".
bool IsSequenceNum(const QString& text);
// Holds "\m1\" .. "\m5\" (either separator, any case).
bool IsRelativePathContainMoudle(const QString& text);

// The sequence-relative path of a local path or server address: a URL's
// "relativepath=" value as written (without a final "}"); a URL under the
// template's root resolved against the open document; else by sequence number.
QString GetRelativePath(const TViewerPathFields& f, const QString& path);
// From the lowest sequence folder whose rest holds a module folder, with "\";
// else after the submission number's folder (the path unchanged when no
// sequence folder follows it); else by module folder.
QString GetRelativePathBySequenceNumber(const TViewerPathFields& f, const QString& path);
// RelativeSequence put before the first module folder, unless the path
// already holds RelativeSequence + "\"; without a module folder unchanged.
QString GetRelativePathByMoudle(const TViewerPathFields& f, const QString& path);

// base joined with rel, "/" between parts: "." parts dropped, ".." removes
// one folder and stops at the root (*climbedAboveRoot is then set).
QString GetAbsolutePathEx(const QString& base, const QString& rel, bool* climbedAboveRoot = nullptr);

// A path starting with "http" unchanged; else the template filled with the path.
QString GetJumpToURL(const TViewerPathFields& f, const QString& templateUrl, const QString& path);
// Fills "name={i}" (any case) with the values, unencoded; a "path=" value
// ending in a sequence folder is cut back to the application folder.
QString TransformURL(const TViewerPathFields& f, const QString& templateUrl, const QStringList& values);
// From the first "path=" up to the first "||" (else "%7C%7C"); empty when either is missing.
QString GetPathStr(const QString& url);

// UTF-8 percent encoding: letters, digits and - . _ * ' stay, a blank is "+".
QString EncodeRelativePath(const QString& text);
// As EncodeRelativePath, a leading "path=" kept as it is.
QString EncodePathStr(const QString& text);
// EncodeRelativePath with every "%5C" as "/".
QString EncodeDocumentPath(const QString& text);
// "%XX" and "+" decoded, "%%" gives "%".
QString DecodeViewerURLText(const QString& text);

// A link's target: the link data without a trailing ":" and digits; a
// "gotoe" link's data whole.
QString GetLinkTarget(const QString& linkType, const QString& linkData);
// The page of a trailing ":n" (one-based) as a zero-based index; -1 without one.
int GetLinkDataPageIndex(const QString& linkData);

// The kind of a file by its first two bytes after leading CR LF pairs:
// ".pdf", ".db404html", ".xml", ".docx/.xlsx/.zip" ... "unknown"; empty for
// an empty file; "IsOpening" when it cannot be read or has fewer bytes.
QString GetFileType(const QString& file);
