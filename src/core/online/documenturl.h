#pragma once

// Document URLs of the online mode and the small texts of the review service.
//
// Relative paths inside the model use "\" between their parts
// ("0001\m1\eu\cover.pdf"); URLs use "/". Templates are the handshake's
// get-document / get-doc-by-id URLs (see handshake.h); a placeholder i is the
// i-th parameter name, "={", i and "}". These functions keep no state; they
// read the handshake and the open application through OnlineContext() and
// CommonContext().

#include "core/base/tobject.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QComboBox;
class TLeafInfo;
struct THttpResult;

// ---------------------------------------------------------------- encoding

// UTF-8 percent encoding: letters, digits and - . _ * ' stay, a blank becomes
// "+", everything else "%XX" (upper-case hex) per byte.
QString EncodeURLPart(const QString& text);
// As EncodeURLPart, but a leading "path=" (any case) is written as "path=" unencoded.
QString EncodePathParam(const QString& text);
// Prepares a URL for sending: the relativepath= value encoded (its "\" as "/"),
// then every blank left as "%20".
QString EncodeDocumentURL(const QString& url);

// "+" becomes a blank, "%XX" escapes are UTF-8 bytes. A malformed escape
// sets *ok to false and is kept as written.
QString DecodeURLText(const QString& text, bool* ok = nullptr);

// A URL fit for the log: user information, and the values of query and path
// parameters whose names suggest a secret (session, token, password, key ...),
// replaced by "***".
QString RedactURLForLog(const QString& url);
// A text from outside fit for one log line: in double quotes, with quotes,
// line breaks and other control characters escaped ("\"", "\n", "\u001b").
QString EscapeForLog(const QString& text);

// ---------------------------------------------------------------- paths from URLs

// The relativepath= value of a URL (undecoded, without a final "}"); an
// http(s) URL without one unchanged; a local path (as "\" text) from its first
// sequence folder that holds a module folder, else after the open
// application's number, else whole.
QString GetRelativePathFromURL(const QString& url);
// From the first "path=" up to the first "||" (or "%7C%7C"); empty when either is missing.
QString GetPathParam(const QString& url);
// The decoded path parameter ("path=..." decoded; one final "/" removed when asked).
QString DecodedPathParam(const QString& url, bool removeTrailingSlash = true);
// The file name at the end of the URL's path parameter.
QString GetFileNameFromPathParam(const QString& url);

// ---------------------------------------------------------------- document URLs

// The request URL of a leaf's document for the given values (the first is the
// relative path). Without a get-document function (or for a sequence added
// from disk) the leaf's url.
void GetDocumentURL(const TLeafInfo* leaf, const QStringList& values, QString& result);
// GetDocumentURL with the leaf's relativePath; the leaf's url in desktop mode.
void GetLeafDocumentURL(const TLeafInfo* leaf, QString& result);
QString GetLeafDocumentURL(const TLeafInfo* leaf);
// The get-document URL without a leaf; result stays as given without a get-document function.
void FillCallbackURL(const QStringList& values, QString& result);
// The URL of a link inside the active document tab.
void GetDocumentURLForActiveTab(const QString& docRef, QString& result);
QString GetDocumentURLForActiveTab(const QString& docRef);
// The text between the first "(" and the first ")"; empty when either is missing.
QString GetParenthesizedText(const QString& text);

// Replaces placeholder i (any case) by name i, "=" and value i, for as many
// placeholders as there are values (and names).
QString FillPlaceholders(const QString& url, const QStringList& names, const QStringList& values);

// ---------------------------------------------------------------- service texts

// One user of the review service as the user combo boxes list it.
class TUserNameItem : public TObject
{
public:
    QString userName;
    QString displayname;
};

// "%" "+" "#" "&" ";" "'" "=" replaced by the service's tokens, in that order.
QString EscapeServiceText(const QString& text);

// The review service's date-time format.
struct TServiceFormatSettings
{
    QChar DateSeparator = u'-';
    QChar TimeSeparator = u':';
    QString ShortDateFormat = QStringLiteral("mm-dd-yyyy");
    QString ShortTimeFormat = QStringLiteral("hh:nn:ss");
};
TServiceFormatSettings GetServiceFormatSettings();
// "mm-dd-yyyy hh:nn:ss" to "yyyy-MM-dd hh:nn:ss"; any other text unchanged.
QString FormatServiceDateTime(const QString& text);

// Empties the box; with addAll first an entry "str.all" (kept by the box),
// then one entry per item (display name shown, the item as its data; not owned).
void FillUserCombo(QComboBox* combo, const QList<TUserNameItem*>& users, bool addAll);
// The item kept by an entry of a box filled by FillUserCombo; null when none.
TUserNameItem* UserItemOfCombo(const QComboBox* combo, int index);
// The first entry whose item's userName equals the name exactly, or -1.
int IndexOfUserInCombo(const QComboBox* combo, const QString& userName);

// The message for a document that cannot be opened. Throws std::runtime_error
// when a text beginning with "http" holds a malformed "%" escape. A server
// document's message starts with the reason (the time-out text when it is
// empty); its "Root path:" is the path parameter, else the application's number.
QString GetCannotOpenMessage(const QString& text);
QString GetCannotOpenMessage(const QString& text, const QString& reason);
// The first line of a server document's message for a failed download; empty after a success.
QString GetCannotOpenReason(const THttpResult& outcome);
// "msg.mainunit.file.cannot.open" with the file name wrapped at 80 characters.
QString GetCannotOpenFileMessage(const QString& fileName);
// Lines of at most width characters joined by line breaks, then two line breaks; a line ends
// after the last "/" or blank within the width, else at the width.
QString WrapTextAt(const QString& text, int width);
// 1-based position of the last occurrence; 0 when none.
int LastPos(const QString& sub, const QString& text);
// The URL up to and including the last "/" before the first "?"; empty without "?".
QString GetServerPartOfURL(const QString& url);
// The text between the first "path=" and the first "||"; empty when either is missing.
QString GetPathParamValue(const QString& url);
