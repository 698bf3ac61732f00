/*
 * Builds document URLs from the templates in the handshake data, takes paths out of URLs again,
 * and words the messages and fills the user boxes that go with them. GetLeafDocumentURL and
 * GetDocumentURLForActiveTab lead to GetDocumentURL or FillCallbackURL, which pick a template and
 * fill its numbered placeholders through FillPlaceholders. Where a value already starts with a
 * sequence folder, the path parameter can be decoded, shortened and encoded again, so that the
 * folder does not appear twice. Backbone, application and portal state is read from CommonContext
 * and OnlineContext at the time of the call, so the same arguments can give another URL once that
 * state changes.
 */
#include "core/online/documenturl.h"

#include "core/base/childlookup.h"
#include "core/common/commoncontext.h"
#include "core/common/commontext.h"
#include "core/model/applicationinfo.h"
#include "core/online/handshake.h"
#include "core/online/onlinecontext.h"
#include "core/online/portalhttp.h"

#include <QComboBox>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <stdexcept>

namespace {

// Line breaks of the messages.
const QString CR = QStringLiteral("\n");

// The search goes on after the inserted text, so a replacement that contains the needle is not
// replaced again. An empty needle is found at every position and the loop would not end, hence the
// early return.
QString ciReplaceAll(QString text, const QString& needle, const QString& replacement)
{
    if (needle.isEmpty())
        return text;
    qsizetype pos = 0;
    while ((pos = text.indexOf(needle, pos, Qt::CaseInsensitive)) >= 0) {
        text.replace(pos, needle.length(), replacement);
        pos += replacement.length();
    }
    return text;
}

bool isDigits(const QString& s, int count)
{
    if (s.length() != count)
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// The text of a value before its first "\" (empty without one).
QString sequenceFolderForm(const QString& value)
{
    // "0003\m1\a.pdf" gives "0003", while "0003" alone and "0003/m1/a.pdf" give nothing. The value
    // therefore has to be tested before withSlashes changes its separators.
    const qsizetype p = value.indexOf(u'\\');
    return p < 0 ? QString() : value.left(p);
}

// Called with 5 it cuts off a "/" and a four-digit folder: "path=/app/0003" becomes "path=/app". A
// text shorter than n gives an empty string.
QString dropLast(const QString& s, int n)
{
    return s.length() >= n ? s.left(s.length() - n) : QString();
}

QStringList withSlashes(const QStringList& values)
{
    QStringList out;
    out.reserve(values.size());
    for (const QString& v : values)
        out << QString(v).replace(u'\\', u'/');
    return out;
}

TBackboneType backboneType()
{
    const TBackboneInfoManager* m = CommonContext().BackboneInfoManager;
    return m ? m->BackboneType : btApplication;
}

QString ectdNum()
{
    const TBackboneInfoManager* m = CommonContext().BackboneInfoManager;
    return m ? m->EctdNum : QString();
}

// "%s" replaced by the arguments in order; "%%" is a percent sign.
QString formatText(const QString& format, const QStringList& args)
{
    // One pass over the format, so a "%s" inside an argument is not expanded: "%s, 100%%" with
    // "a%s" gives "a%s, 100%". Missing arguments give empty text, and a "%" before another
    // character stays as it is.
    QString out;
    int next = 0;
    for (qsizetype i = 0; i < format.length(); ++i) {
        if (format[i] == u'%' && i + 1 < format.length()) {
            if (format[i + 1] == u's') {
                out += next < args.size() ? args[next] : QString();
                ++next;
                ++i;
                continue;
            }
            if (format[i + 1] == u'%') {
                out += u'%';
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

int hexValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - '0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - 'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - 'A' + 10;
    return -1;
}

// Null when there is no handshake or no such callback; the callers then use the leaf's own URL or
// leave the result alone.
const TFnCallback* getDocumentFn()
{
    const THandshakeMsg* hs = OnlineContext().HandshakeMsg;
    return hs ? hs->FnGetDocument : nullptr;
}

} // namespace

// ---------------------------------------------------------------- encoding

QString EncodeURLPart(const QString& text)
{
    // Works on UTF-8 bytes, so "é" becomes "%C3%A9"; a blank becomes "+" and "/" becomes "%2F".
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QString out;
    out.reserve(utf8.size() * 3);
    for (char ch : utf8) {
        // char may be signed, and a negative value shifted right would index before the start of
        // hex.
        const auto b = static_cast<unsigned char>(ch);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
            b == '_' || b == '*' || b == '\'')
            out += QChar(b);
        else if (b == ' ')
            out += u'+';
        else {
            out += u'%';
            out += QChar(hex[b >> 4]);
            out += QChar(hex[b & 0xF]);
        }
    }
    return out;
}

// Keeps a leading "path=" readable, because encoding would turn its "=" into "%3D": "path=/a b"
// gives "path=%2Fa+b". Callers search a template for the result, so a template encoded by other
// rules stays unchanged.
QString EncodePathParam(const QString& text)
{
    if (text.startsWith(QStringLiteral("path="), Qt::CaseInsensitive))
        return QStringLiteral("path=") + EncodeURLPart(text.mid(5));
    return EncodeURLPart(text);
}

// A value "a\b c" becomes "a/b+c", while blanks elsewhere become "%20". The value must not be
// encoded yet, since its "%" would turn into "%25". It runs to the end of the URL, so relativepath
// has to be the last parameter.
QString EncodeDocumentURL(const QString& url)
{
    QString result = url;
    if (url.contains(QStringLiteral("relativepath="), Qt::CaseInsensitive)) {
        const QString value = GetRelativePathFromURL(url);
        if (!value.isEmpty()) {
            const QString encoded = ciReplaceAll(EncodeURLPart(value), QStringLiteral("%5C"), QStringLiteral("/"));
            result = ciReplaceAll(result, value, encoded);
        }
    }
    return result.replace(u' ', QStringLiteral("%20"));
}

// "%41+b" gives "A b". An escape that is cut short or not hexadecimal keeps its "%" as text and
// sets ok to false, so the caller can choose between the readable rest and an error.
QString DecodeURLText(const QString& text, bool* ok)
{
    bool good = true;
    // The bytes are gathered first and decoded at the end, because one character can take several
    // escapes, as "%C3%A9" does for "é".
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.length(); ++i) {
        const QChar c = text[i];
        if (c == u'+') {
            bytes += ' ';
        } else if (c == u'%') {
            const int hi = i + 2 < text.length() ? hexValue(text[i + 1]) : -1;
            const int lo = i + 2 < text.length() ? hexValue(text[i + 2]) : -1;
            if (hi < 0 || lo < 0) {
                good = false;
                bytes += '%';
            } else {
                bytes += static_cast<char>(hi * 16 + lo);
                i += 2;
            }
        } else {
            bytes += QString(c).toUtf8();
        }
    }
    if (ok)
        *ok = good;
    return QString::fromUtf8(bytes);
}

// "?sessionid=ab&x=1" becomes "?sessionid=***&x=1", and a name and password before the "@" of the
// server part become "***". A parameter name matches when it contains one of the words, but "sid"
// and "key" only as the whole name.
QString RedactURLForLog(const QString& url)
{
    static const QRegularExpression userInfo(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*://)[^/@?#]*@"));
    static const QRegularExpression param(QStringLiteral("([?&;])([^=&;#?]+)=([^&;#?]*)"));
    static const QRegularExpression secretName(
        QStringLiteral("session|token|passw|pwd|secret|auth|apikey|api_key|ticket|credential|^sid$|^key$"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = url;
    out.replace(userInfo, QStringLiteral("\\1***@"));
    QString result;
    qsizetype last = 0;
    auto it = param.globalMatch(out);
    while (it.hasNext()) {
        const auto m = it.next();
        result += out.mid(last, m.capturedStart() - last);
        if (secretName.match(m.captured(2)).hasMatch())
            result += m.captured(1) + m.captured(2) + QStringLiteral("=***");
        else
            result += m.captured(0);
        last = m.capturedEnd();
    }
    result += out.mid(last);
    return result;
}

QString EscapeForLog(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"': out += QStringLiteral("\\\""); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f || !c.isPrint())
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out + u'"';
}

// ---------------------------------------------------------------- paths from URLs

QString GetRelativePathFromURL(const QString& url)
{
    // Tries the forms in turn: the text after "relativepath=", a whole http or https URL
    // unchanged, the part from a four-digit folder on, the part after EctdNum, and at last the
    // whole text with "\" separators.
    static const QString key = QStringLiteral("relativepath=");
    const qsizetype rp = url.indexOf(key, 0, Qt::CaseInsensitive);
    if (rp >= 0) {
        QString value = url.mid(rp + key.length());
        if (value.endsWith(u'}'))
            value.chop(1);
        return value;
    }
    if (url.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) ||
        url.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive))
        return url;

    const QString path = QString(url).replace(u'/', u'\\');
    // Four-digit folders between separators, each at its first occurrence;
    // the lowest number whose remainder holds a module folder wins.
    QList<QPair<int, qsizetype>> folders;
    // Steps by one character, so in "\0001\0002\" the shared separator closes one folder and opens
    // the next.
    for (qsizetype i = 0; i + 5 < path.length(); ++i) {
        if (path[i] != u'\\' || path[i + 5] != u'\\')
            continue;
        const QString name = path.mid(i + 1, 4);
        if (!isDigits(name, 4))
            continue;
        const int number = name.toInt();
        bool seen = false;
        for (const auto& f : folders)
            if (f.first == number)
                seen = true;
        if (!seen)
            folders.append({number, i});
    }
    std::sort(folders.begin(), folders.end());
    // For "x\0007\0003\m1\a.pdf" the sorted numbers are 3 and 7, so "0003\m1\a.pdf" is tried
    // before "0007\0003\m1\a.pdf".
    for (const auto& f : folders) {
        const QString candidate = path.mid(f.second + 1);
        if (PathContainsModuleFolder(candidate))
            return candidate;
    }
    const QString num = ectdNum();
    if (!num.isEmpty()) {
        const qsizetype p = path.indexOf(num + u'\\');
        if (p >= 0)
            return path.mid(p + num.length() + 1);
    }
    return path;
}

// Returns the parameter with its name: "get?path=%2Fapp||relativepath={1}" gives "path=%2Fapp".
// The first "path=" counts, even inside "relativepath=", so the path parameter has to stand before
// that one. Without an end mark the result is empty.
QString GetPathParam(const QString& url)
{
    const qsizetype start = url.indexOf(QStringLiteral("path="));
    qsizetype end = url.indexOf(QStringLiteral("||"));
    if (end < 0)
        end = url.indexOf(QStringLiteral("%7C%7C"));
    if (start < 0 || end <= start)
        return QString();
    return url.mid(start, end - start);
}

// "path=%2Fapp%2F0003%2F" gives "path=/app/0003" with removeTrailingSlash. With the slash left on,
// a dropLast of 5 would cut "0003/" and leave "path=/app/".
QString DecodedPathParam(const QString& url, bool removeTrailingSlash)
{
    const QString param = GetPathParam(url);
    QString decoded = DecodeURLText(QString::fromUtf8(param.toLatin1()));
    if (removeTrailingSlash && decoded.endsWith(u'/'))
        decoded.chop(1);
    return decoded;
}

// "path=/app/a.pdf" gives "a.pdf". The "path=" is removed first so that a name without a folder
// comes back without it.
QString GetFileNameFromPathParam(const QString& url)
{
    QString s = DecodedPathParam(url, false);
    s.remove(QStringLiteral("path="));
    s.replace(u'/', u'\\');
    const qsizetype p = std::max(s.lastIndexOf(u'\\'), s.lastIndexOf(u':'));
    return s.mid(p + 1);
}

// ---------------------------------------------------------------- document URLs

QString FillPlaceholders(const QString& url, const QStringList& names, const QStringList& values)
{
    // Names and values pair up by position, numbered from 1: "?a={1}&b={2}" with names a, b and
    // values x, y gives "?a=x&b=y". Placeholders without a value stay, and values are inserted
    // without encoding.
    QString result = url;
    const qsizetype n = std::min(names.size(), values.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QString placeholder = names[i] + QStringLiteral("={") + QString::number(i + 1) + u'}';
        result = ciReplaceAll(result, placeholder, names[i] + u'=' + values[i]);
    }
    return result;
}

// Leaves result as it is without a document callback, so GetDocumentURLForActiveTab then returns
// the plain reference. For a protocol other than ptWWW the template is returned unfilled.
void FillCallbackURL(const QStringList& values, QString& result)
{
    const TFnCallback* fn = getDocumentFn();
    if (!fn)
        return;
    result = fn->CallbackFnURL;
    if (fn->ProtocolType != ptWWW)
        return;
    const QStringList names = fn->CallbackParamList.ToStringList();
    const TBackboneType bt = backboneType();
    if ((bt == btSubmission || bt == btNeeSSubm) && !values.isEmpty() && isDigits(sequenceFolderForm(values[0]), 4)) {
        // With the path "path=/app/0003" and the value "0003\m1\a.pdf" the path is cut to
        // "path=/app", since the value brings the sequence folder itself. The value keeps its "\"
        // separators here, unlike in getDocumentURL.
        const QString decoded = DecodedPathParam(result);
        const QString encodedParam = EncodePathParam(decoded);
        const QString encodedShort = EncodePathParam(dropLast(decoded, 5));
        result = FillPlaceholders(result, names.mid(0, 1), values.mid(0, 1));
        if (!decoded.isEmpty())
            result = ciReplaceAll(result, encodedParam, encodedShort);
        return;
    }
    result = FillPlaceholders(result, names, values);
}

namespace {

// Step of the sequence-folder case: placeholder 1 and the path parameter without its sequence folder.
QString fillSequenceFolderCase(const QString& url, const QStringList& names, const QStringList& values,
                               const QString& decoded)
{
    // If the cut leaves nothing of the path, the path parameter stays as it is and only the
    // placeholder is filled.
    const QString base = dropLast(decoded, 5);
    QString result = FillPlaceholders(url, names.mid(0, 1), withSlashes(values.mid(0, 1)));
    if (!base.trimmed().isEmpty())
        result = ciReplaceAll(result, EncodePathParam(decoded), EncodePathParam(base));
    return result;
}

// Tries in this order: the leaf's own URL, the bare template for other protocols, the
// ContainsUS33Sequence rules, the region rules. A null leaf without a callback leaves result
// untouched.
void getDocumentURL(const TLeafInfo* leaf, const QStringList& values, QString& result)
{
    const THandshakeMsg* hs = OnlineContext().HandshakeMsg;
    const TFnCallback* fn = hs ? hs->FnGetDocument : nullptr;
    const TBackboneType bt = backboneType();
    if (!fn) {
        if (leaf)
            result = leaf->url;
        return;
    }
    if (leaf && bt != btNeeSApp && bt != btNeeSSubm) {
        if (const TStringList* added = CommonContext().AddSequenceNumberList) {
            for (int i = 0; i < added->Count(); ++i) {
                // A leaf whose URL contains an entry of the list keeps that URL. Empty entries are
                // skipped, since contains is true for an empty text and every leaf would match.
                if (!(*added)[i].isEmpty() && leaf->url.contains((*added)[i])) {
                    result = leaf->url;
                    return;
                }
            }
        }
    }
    result = fn->CallbackFnURL;
    if (fn->ProtocolType != ptWWW)
        return;

    const QStringList names = fn->CallbackParamList.ToStringList();
    const QString first = values.isEmpty() ? QString() : values[0];
    const QString folderForm = sequenceFolderForm(first);
    const TApplicationInfo* app = CommonContext().ApplicationInfo;

    if (app && app->ContainsUS33Sequence) {
        TUS33ContainingApp us;
        const TOnlineContext& oc = OnlineContext();
        // Reset after a failed search, so that values it may have left in us are not used below.
        if (leaf && leaf->SubmInfo && oc.FindUS33ContainingApp && !oc.FindUS33ContainingApp(leaf->SubmInfo, us))
            us = TUS33ContainingApp();
        const QString number = us.AppNumber;
        const QString submission = us.SubmissionID;
        QString type;
        // The type is the text in parentheses: "New (NDA)" gives "NDA", and a text without
        // parentheses gives an empty type.
        if (!us.AppType.isEmpty())
            type = GetParenthesizedText(oc.GetUSApplicationTypeDisplay ? oc.GetUSApplicationTypeDisplay(us.AppType)
                                                                       : us.AppType);
        QString decoded = DecodedPathParam(result);

        if (app->GetSubmissionBySequenceNum(first.left(4))) {
            result = FillPlaceholders(result, names, withSlashes(values));
            return;
        }
        if (!number.isEmpty() && !submission.isEmpty()) {
            if (bt != btApplication && bt != btSubmission)
                return;
            // The last folder is told by its length alone: six characters are replaced by the
            // number, nine by type and number. With type "NDA" and number "654321",
            // "path=/x/nda123456" becomes "path=/x/NDA654321". For a submission the sequence
            // folder is cut off first.
            const QString from = bt == btApplication ? decoded : dropLast(decoded, 5);
            const QString last = from.mid(from.lastIndexOf(u'/') + 1);
            QString base;
            if (last.length() == 6)
                base = dropLast(from, 6) + number;
            else if (last.length() == 9)
                base = dropLast(from, 9) + type + number;
            else if (bt == btSubmission)
                base = from;
            QString relative;
            if (isDigits(folderForm, 4)) {
                relative = first;
            } else if (isDigits(folderForm, 6)) {
                if (bt == btApplication)
                    decoded.replace(decoded.right(6), folderForm);
                else
                    base.replace(base.right(6), folderForm);
                relative = first.mid(6);
            } else {
                relative = bt == btSubmission ? submission + u'\\' + first : folderForm;
            }
            const QString encodedParam = EncodePathParam(decoded);
            const QString encodedBase = EncodePathParam(base);
            // Only the first placeholder is filled here, and the parameter comes out as
            // "relativepath" whatever names[0] is.
            if (!names.isEmpty())
                result = ciReplaceAll(result, names[0] + QStringLiteral("={1}"),
                                      QStringLiteral("relativepath=") + QString(relative).replace(u'\\', u'/'));
            if (!base.trimmed().isEmpty() && !decoded.isEmpty())
                result = ciReplaceAll(result, encodedParam, encodedBase);
            return;
        }
        if (isDigits(folderForm, 4))
            result = fillSequenceFolderCase(result, names, values, decoded);
        return;
    }

    const QString region = app ? app->Region : QString();
    if (region != QStringLiteral("eaeu")) {
        if ((bt == btSubmission || bt == btNeeSSubm) && isDigits(folderForm, 4))
            result = fillSequenceFolderCase(result, names, values, DecodedPathParam(result));
        else
            result = FillPlaceholders(result, names, withSlashes(values));
        return;
    }
    // hs is not null here, since fn came from it. For "eaeu" the template of FnGetDocById replaces
    // the one set above; without that callback result stays the unfilled template.
    if (const TFnCallback* byId = hs->FnGetDocById) {
        result = FillPlaceholders(byId->CallbackFnURL, byId->CallbackParamList.ToStringList(), withSlashes(values));
    }
}

} // namespace

// Exceptions do not get out. After one, result can be a template with its placeholders still in
// it, so a result that is not empty is no proof of success.
void GetDocumentURL(const TLeafInfo* leaf, const QStringList& values, QString& result)
{
    try {
        getDocumentURL(leaf, values, result);
    } catch (...) {
        // the result is what was built
    }
}

// A null leaf leaves result unchanged, so the overload that returns a QString gives an empty
// string for it.
void GetLeafDocumentURL(const TLeafInfo* leaf, QString& result)
{
    if (!leaf)
        return;
    if (!getDocumentFn()) {
        result = leaf->url;
        return;
    }
    GetDocumentURL(leaf, QStringList{leaf->relativePath}, result);
}

QString GetLeafDocumentURL(const TLeafInfo* leaf)
{
    QString result;
    GetLeafDocumentURL(leaf, result);
    return result;
}

// A reference that starts with "http" is returned as it is. A record with a leaf and an empty
// NotLeafInfo goes through GetDocumentURL, other records and the state without a tab through
// FillCallbackURL. Otherwise result stays docRef.
void GetDocumentURLForActiveTab(const QString& docRef, QString& result)
{
    result = docRef;
    if (docRef.startsWith(QStringLiteral("http"), Qt::CaseInsensitive))
        return;
    const QStringList values{docRef};
    PItemNodeInfo record = nullptr;
    const TOnlineContext& oc = OnlineContext();
    const TActiveTabState state = oc.ActiveTabNodeInfo ? oc.ActiveTabNodeInfo(record) : TActiveTabState::NoActiveTab;
    if (state == TActiveTabState::NoActiveTab) {
        FillCallbackURL(values, result);
    } else if (state == TActiveTabState::Record && record) {
        if (!record->NotLeafInfo.isEmpty() || !record->LeafInfo)
            FillCallbackURL(values, result);
        else
            GetDocumentURL(record->LeafInfo, values, result);
    }
}

QString GetDocumentURLForActiveTab(const QString& docRef)
{
    QString result;
    GetDocumentURLForActiveTab(docRef, result);
    return result;
}

// Takes the first "(" and the first ")", so "a(b(c))" gives "b(c". A ")" before the "(" gives an
// empty string.
QString GetParenthesizedText(const QString& text)
{
    const qsizetype open = text.indexOf(u'(');
    const qsizetype close = text.indexOf(u')');
    if (open < 0 || close < 0 || close < open)
        return QString();
    return text.mid(open + 1, close - open - 1);
}

// ---------------------------------------------------------------- service texts

QString EscapeServiceText(const QString& text)
{
    // The tokens hold only letters and digits, so no replacement creates a character that a later
    // one looks for. "a&b" gives "a2percent6b".
    static const std::pair<const char*, const char*> tokens[] = {
        {"%", "2percent5"}, {"+", "2percentB"}, {"#", "2percent3"}, {"&", "2percent6"},
        {";", "3percentB"}, {"'", "2percent7"}, {"=", "3percentD"},
    };
    QString s = text;
    for (const auto& [c, token] : tokens)
        s.replace(QLatin1String(c), QLatin1String(token));
    return s;
}

TServiceFormatSettings GetServiceFormatSettings()
{
    return TServiceFormatSettings();
}

// Reads the month before the day. The time "9:05" becomes "09:05:00", and a date alone gets
// "00:00:00". A text that does not parse comes back as it was, blanks included.
QString FormatServiceDateTime(const QString& text)
{
    // date and time read apart: no local-time look-up per text
    const QString t = text.trimmed();
    const int blank = t.indexOf(QLatin1Char(' '));
    const QDate date = QDate::fromString(blank < 0 ? t : t.left(blank), QStringLiteral("M-d-yyyy"));
    if (!date.isValid())
        return text;
    QTime time(0, 0, 0);
    if (blank >= 0) {
        const QString rest = t.mid(blank + 1);
        time = QTime::fromString(rest, QStringLiteral("H:m:s"));
        if (!time.isValid())
            time = QTime::fromString(rest, QStringLiteral("H:m"));
        if (!time.isValid())
            return text;
    }
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
}

namespace {

const char* const AllUsersHolderName = "corvaneAllUsersItem";

// Keeps the "str.all" item of a user box for as long as the box.
class TAllUsersHolder : public QObject
{
    Q_OBJECT
public:
    explicit TAllUsersHolder(QObject* parent) : QObject(parent)
    {
        setObjectName(QLatin1String(AllUsersHolderName));
    }
    TUserNameItem Item;
};

} // namespace

// The entries hold the pointers from users, not copies, so the items must outlive them. Null users
// are skipped and addAll takes index 0, so a box index is not an index into users.
void FillUserCombo(QComboBox* combo, const QList<TUserNameItem*>& users, bool addAll)
{
    if (!combo)
        return;
    combo->clear();
    // Deleted after clear(), when no entry points at its item any more; without this, each fill
    // with addAll would leave another holder in the box.
    delete FindChildOf<TAllUsersHolder>(combo, QLatin1String(AllUsersHolderName), Qt::FindDirectChildrenOnly);
    if (addAll) {
        auto* holder = new TAllUsersHolder(combo);
        holder->Item.userName = ContextCommonStr(QStringLiteral("str.all"));
        holder->Item.displayname = holder->Item.userName;
        combo->addItem(holder->Item.displayname, QVariant::fromValue(static_cast<void*>(&holder->Item)));
    }
    for (TUserNameItem* u : users)
        if (u)
            combo->addItem(u->displayname, QVariant::fromValue(static_cast<void*>(u)));
}

TUserNameItem* UserItemOfCombo(const QComboBox* combo, int index)
{
    if (!combo || index < 0 || index >= combo->count())
        return nullptr;
    return static_cast<TUserNameItem*>(combo->itemData(index).value<void*>());
}

// The match is exact and case-sensitive, and the first one wins. The "str.all" item takes part
// too, with its display text as userName.
int IndexOfUserInCombo(const QComboBox* combo, const QString& userName)
{
    if (!combo)
        return -1;
    for (int i = 0; i < combo->count(); ++i) {
        const TUserNameItem* u = UserItemOfCombo(combo, i);
        if (u && u->userName == userName)
            return i;
    }
    return -1;
}

QString GetCannotOpenMessage(const QString& text)
{
    return GetCannotOpenMessage(text, QString());
}

// The empty result for None makes GetCannotOpenMessage fall back to the timed-out text. The other
// cases use the language text or, if that is empty, the English one given here.
QString GetCannotOpenReason(const THttpResult& outcome)
{
    const auto text = [](const char* key, const char* fallback, const QString& arg = QString()) {
        QString format = ContextCommonStr(QString::fromLatin1(key));
        if (format.isEmpty())
            format = QString::fromLatin1(fallback);
        return formatText(format, {arg});
    };
    switch (outcome.Failure) {
    case THttpFailure::None:
        return QString();
    case THttpFailure::ConnectionRefused:
        return text("msg.mainunit.file.cannot.open.refused",
                    "The document cannot be opened: the portal refused the connection.");
    case THttpFailure::CouldNotConnect:
        return text("msg.mainunit.file.cannot.open.no.connection",
                    "The document cannot be opened: there is no connection to the portal (%s).", outcome.Error);
    case THttpFailure::TimedOut:
        return text("msg.mainunit.file.cannot.open.timed.out",
                    "The document cannot be opened: the request timed out.");
    case THttpFailure::HttpStatus:
        return text("msg.mainunit.file.cannot.open.status",
                    "The document cannot be opened: the portal answered with HTTP status %s.",
                    QString::number(outcome.Status));
    case THttpFailure::EmptyAnswer:
        return text("msg.mainunit.file.cannot.open.empty", "The document cannot be opened: the portal sent no content.");
    case THttpFailure::PathRefused:
        return text("msg.mainunit.file.cannot.open.path.refused",
                    "The document cannot be opened: its path leads outside the documents cache, so it was not "
                    "requested.");
    case THttpFailure::Other:
        break;
    }
    return text("msg.mainunit.file.cannot.open.failed", "The document cannot be opened: %s", outcome.Error);
}

// "msg.mainunit.file.cannot.open", or its English text when no language is loaded.
static QString cannotOpenFileFormat()
{
    const QString format = ContextCommonStr(QStringLiteral("msg.mainunit.file.cannot.open"));
    return format.isEmpty() ? QStringLiteral("The file %s cannot be opened.") : format;
}

// A text without a leading "http" is taken for a file name. A malformed escape in a URL throws
// std::runtime_error, so callers need a handler. A decoded text without "http:" or "https:" in
// front is returned without the layout below.
QString GetCannotOpenMessage(const QString& text, const QString& reason)
{
    if (!text.startsWith(QStringLiteral("http")))
        return formatText(cannotOpenFileFormat(), {text});
    bool ok = true;
    QString decoded = DecodeURLText(text, &ok);
    if (!ok)
        throw std::runtime_error("malformed escape in URL");
    if (!decoded.startsWith(QStringLiteral("http:")) && !decoded.startsWith(QStringLiteral("https:")))
        return decoded;
    decoded.replace(QStringLiteral("kolt2percent7"), QStringLiteral("'"));
    decoded.replace(QStringLiteral("kolt3percentD"), QStringLiteral("="));
    // Qt widgets that read "&" as a shortcut mark show "&&" as one "&". Doubled before the parts
    // are cut out, so that they carry it too.
    decoded.replace(QStringLiteral("&"), QStringLiteral("&&"));
    // Without a path parameter the application's number is the root of the relative path.
    QString root = GetPathParamValue(decoded);
    if (root.isEmpty()) {
        const TBackboneInfoManager* bim = CommonContext().BackboneInfoManager;
        if (bim)
            root = bim->EctdNum.trimmed();
    }
    const QString two = QStringLiteral("  ");
    const QString first =
        reason.isEmpty() ? ContextCommonStr(QStringLiteral("msg.mainunit.file.cannot.open.timed.out")) : reason;
    // WrapTextAt ends its text with two line breaks itself, so none are added before the time
    // stamp.
    return first + CR + CR + ContextCommonStr(QStringLiteral("msg.error.serverurl")) + two +
           GetServerPartOfURL(decoded) + CR + CR + ContextCommonStr(QStringLiteral("msg.error.rootpath")) + two +
           root + CR + CR + ContextCommonStr(QStringLiteral("msg.error.relativepath")) + two +
           WrapTextAt(GetRelativePathFromURL(decoded), 80) + ContextCommonStr(QStringLiteral("msg.error.timestamp")) +
           two + QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
}

QString GetCannotOpenFileMessage(const QString& fileName)
{
    return formatText(cannotOpenFileFormat(), {WrapTextAt(fileName, 80)});
}

// A width of 0 would cut nothing off and loop forever, hence the first test. With width 5,
// "ab/cdefg" gives the lines "ab/" and "cdefg". No character is dropped at a break.
QString WrapTextAt(const QString& text, int width)
{
    if (width <= 0 || text.length() <= width)
        return text + CR + CR;
    QStringList lines;
    QString rest = text;
    while (rest.length() > width) {
        // a line ends after the last "/" or blank that fits, else at the width
        qsizetype cut = width;
        for (qsizetype i = width - 1; i > 0; --i) {
            if (rest[i] == u'/' || rest[i] == u' ') {
                cut = i + 1;
                break;
            }
        }
        lines << rest.left(cut);
        rest = rest.mid(cut);
    }
    lines << rest;
    return lines.join(CR) + CR + CR;
}

// Positions count from 1 and 0 means not found: "b" in "abcb" gives 4.
int LastPos(const QString& sub, const QString& text)
{
    if (sub.isEmpty())
        return 0;
    return static_cast<int>(text.lastIndexOf(sub)) + 1;
}

// "h/app/get?f=a/b" gives "h/app/": the search goes backwards from the "?", so slashes in the
// parameters do not count.
QString GetServerPartOfURL(const QString& url)
{
    const qsizetype q = url.indexOf(u'?');
    if (q < 0)
        return QString();
    const qsizetype slash = url.lastIndexOf(u'/', q);
    return slash < 0 ? QString() : url.left(slash + 1);
}

// Meant for a decoded URL, as only a literal "||" ends the value, where GetPathParam also accepts
// "%7C%7C". "get?path=/app||x" gives "/app".
QString GetPathParamValue(const QString& url)
{
    const qsizetype start = url.indexOf(QStringLiteral("path="));
    const qsizetype end = url.indexOf(QStringLiteral("||"));
    if (start < 0 || end < 0 || end < start + 5)
        return QString();
    return url.mid(start + 5, end - start - 5);
}

#include "documenturl.moc"
