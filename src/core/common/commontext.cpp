/*
 * Splits, orders and classifies short texts such as file names, numbers and size texts, and checks
 * folder trees for their contents files. The part-wise comparisons cut both texts with
 * delimitedParts and take the first differing pair, by value when both are integers and by
 * CompareText otherwise. For sorting, FileNameKey does the splitting once per name, and
 * CompareFileNameKeys then applies the rules of CompareFileNames to the stored parts.
 * StrCmpLogical needs no separator and walks both texts character by character. Size texts pass
 * through IsSizeText and SizeTextToKB before CompareSizeTexts puts the larger one first.
 */
#include "core/common/commontext.h"

#include "core/folders/folders.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

int signOf(int v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isLowerAZ(QChar c)
{
    return c >= u'a' && c <= u'z';
}

// The text trimmed and split at separator; parts trimmed, parts empty before
// trimming left out.
QStringList delimitedParts(const QString& text, const QString& separator)
{
    QStringList parts;
    const QString t = TrimText(text);
    // An empty separator makes the whole text one part. With "-", the text "1--2" gives "1" and
    // "2", but "1 - - 2" gives "1", an empty part and "2", because the blank between the
    // separators is dropped only after the emptiness test.
    const QStringList raw = separator.isEmpty() ? QStringList{t} : t.split(separator, Qt::KeepEmptyParts);
    for (const QString& p : raw)
        if (!p.isEmpty())
            parts.append(TrimText(p));
    return parts;
}

bool bothNumeric(const QString& a, const QString& b)
{
    return IsLongIntegerText(a) && IsLongIntegerText(b);
}

// The head of a part: up to and including its first blank, or the whole part.
QString headOf(const QString& part)
{
    const qsizetype blank = part.indexOf(u' ');
    // The blank stays in the head so that a caller can skip both by the head's length: "12 intro"
    // gives "12 " and leaves "intro".
    return blank < 0 ? part : part.left(blank + 1);
}

// The text without its last n characters.
QString dropRight(const QString& text, qsizetype n)
{
    return text.left(std::max<qsizetype>(0, text.size() - n));
}

QString textAt(const QStringList& item, int column)
{
    // A missing column reads as empty text, so rows of different lengths can be compared.
    return (column >= 0 && column < item.size()) ? item[column] : QString();
}

// The extension with its point, from the last point after the last separator.
QString fileExt(const QString& name)
{
    for (qsizetype i = name.size() - 1; i >= 0; --i) {
        const QChar c = name[i];
        if (c == u'.')
            return name.mid(i);
        // A separator ends the search, so a point in a folder name is not taken for an extension:
        // "v1.2/readme" has none. "a.tar.gz" gives ".gz", and ".profile" is an extension as a
        // whole.
        if (c == u'/' || c == u'\\' || c == u':')
            break;
    }
    return QString();
}

// A file named name in dir: the exact name, else one that differs only in case.
bool folderHoldsFile(const QString& dir, const QString& name)
{
    if (QFileInfo(dir + u'/' + name).isFile())
        return true;
    // The folder is listed only when the exact name is missing, since on a case-sensitive file
    // system the lookup above misses "CTD-TOC.PDF".
    const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& fi : files)
        if (fi.fileName().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QFileInfoList subfolders(const QString& dir)
{
    return QDir(dir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

// Returns the next token and moves p, a position counted from 1, past the delimiter behind it.
// Runs of delimiters count as one: in "a,,b" the first call gives "a" and sets p to 3, the second
// gives "b" and sets p to 5, one past the end, which stops the callers' loops.
QString NextToken(const QString& s, QChar delimiter, int& p)
{
    const int n = static_cast<int>(s.size());
    if (p < 1)
        p = 1;
    while (p <= n && s[p - 1] == delimiter)
        ++p;
    if (p > n) {
        p = n + 1;
        return QString();
    }
    const int start = p;
    while (p <= n && s[p - 1] != delimiter)
        ++p;
    const QString token = s.mid(start - 1, p - start);
    p = p <= n ? p + 1 : n + 1;
    return token;
}

// Tokens are added to what list already holds. "a," gives only "a", while "a,," gives "a" and an
// empty item, because the position is still inside the text when only delimiters are left.
void SplitString(const QString& s, QChar delimiter, TStringList& list)
{
    int p = 1;
    while (p <= s.size())
        list.Add(NextToken(s, delimiter, p));
}

void SplitString(const QString& s, QChar delimiter, QStringList& list)
{
    int p = 1;
    while (p <= s.size())
        list.append(NextToken(s, delimiter, p));
}

QString JoinStrings(const TStringList& list)
{
    return list.Join(QStringLiteral(","));
}

QString JoinStrings(const QStringList& list)
{
    return list.join(u',');
}

QString CapitalizeWords(const QString& text)
{
    // Hyphens turn into blanks before the loop, so the word after one gets its capital too:
    // "DRAFT-two (new)" becomes "Draft Two (New)". Only the letters a to z are raised.
    QString r = LowerCaseAZ(QString(text).replace(u'-', u' '));
    if (r.isEmpty())
        return r;
    if (isLowerAZ(r[0]))
        r[0] = r[0].toUpper();
    for (qsizetype i = 1; i < r.size(); ++i) {
        const QChar prev = r[i - 1];
        if ((prev == u' ' || prev == u'"' || prev == u'\'' || prev == u'(' || prev == u'.') && isLowerAZ(r[i]))
            r[i] = r[i].toUpper();
    }
    return r;
}

// "9-5" comes before "10-2" because 9 and 10 are compared as numbers. When the shared parts are
// equal, the text with fewer parts comes first, so "1-2" precedes "1-2-3".
int CompareDelimitedParts(const QString& a, const QString& b, const QString& separator)
{
    const QStringList pa = delimitedParts(a, separator);
    const QStringList pb = delimitedParts(b, separator);
    const qsizetype n = std::min(pa.size(), pb.size());
    for (qsizetype i = 0; i < n; ++i) {
        const int r = bothNumeric(pa[i], pb[i]) ? CompareLongIntegerTexts(pa[i], pb[i])
                                                : signOf(CompareText(pa[i], pb[i]));
        if (r != 0)
            return r;
    }
    return signOf(static_cast<int>(pa.size() - pb.size()));
}

// Unlike CompareDelimitedParts, this also sees a number at the start of a part, so "2 intro" comes
// before "10 intro". A result of 0 means only that the shared parts are equal: "1" and "1-2" tie.
int CompareNatural(const QString& a, const QString& b, const QString& separator)
{
    const QStringList pa = delimitedParts(a, separator);
    const QStringList pb = delimitedParts(b, separator);
    const qsizetype n = std::min(pa.size(), pb.size());
    for (qsizetype i = 0; i < n; ++i) {
        int r = 0;
        if (bothNumeric(pa[i], pb[i])) {
            r = CompareLongIntegerTexts(pa[i], pb[i]);
        } else {
            const QString ha = headOf(pa[i]);
            const QString hb = headOf(pb[i]);
            const QString na = TrimText(ha);
            const QString nb = TrimText(hb);
            if (bothNumeric(na, nb)) {
                r = CompareLongIntegerTexts(na, nb);
                // With equal numbers the text after them decides. The untrimmed heads give the cut
                // position, because the trimmed ones are shorter by the blank.
                if (r == 0)
                    r = signOf(CompareText(TrimText(pa[i].mid(ha.size())), TrimText(pb[i].mid(hb.size()))));
            } else {
                r = signOf(CompareText(pa[i], pb[i]));
            }
        }
        if (r != 0)
            return r;
    }
    return 0;
}

int CompareFileNames(const QString& a, const QString& b, const QString& separator)
{
    const QString ea = fileExt(a);
    // Cutting a common extension lets the last part count as a number: "file-2.pdf" and
    // "file-10.pdf" compare 2 with 10, where "2.pdf" and "10.pdf" would be compared as text. The
    // extensions must match in case as well.
    if (ea == fileExt(b) && !ea.isEmpty())
        return CompareDelimitedParts(a.left(a.size() - ea.size()), b.left(b.size() - ea.size()), separator);
    return CompareDelimitedParts(a, b, separator);
}

namespace {

QList<TFileNameKey::TPart> keyParts(const QString& text, const QString& separator)
{
    QList<TFileNameKey::TPart> parts;
    for (const QString& p : delimitedParts(text, separator)) {
        TFileNameKey::TPart part;
        part.Text = p;
        // The sign and digits are kept beside the text, so a sort does not have to parse the same
        // part at each comparison.
        part.Numeric = LongIntegerKey(p, part.Negative, part.Digits);
        parts.append(part);
    }
    return parts;
}

// CompareDelimitedParts over parts worked out before.
int compareKeyParts(const QList<TFileNameKey::TPart>& pa, const QList<TFileNameKey::TPart>& pb)
{
    const qsizetype n = std::min(pa.size(), pb.size());
    for (qsizetype i = 0; i < n; ++i) {
        const TFileNameKey::TPart& a = pa[i];
        const TFileNameKey::TPart& b = pb[i];
        const int r = a.Numeric && b.Numeric ? CompareLongIntegerKeys(a.Negative, a.Digits, b.Negative, b.Digits)
                                             : signOf(CompareText(a.Text, b.Text));
        if (r != 0)
            return r;
    }
    return signOf(static_cast<int>(pa.size() - pb.size()));
}

} // namespace

// Both splits are stored because it depends on the other name which one is needed. Stem stays
// empty for a name without an extension. Keys that are compared with each other must be made with
// the same separator.
TFileNameKey FileNameKey(const QString& name, const QString& separator)
{
    TFileNameKey key;
    key.Ext = fileExt(name);
    key.Whole = keyParts(name, separator);
    if (!key.Ext.isEmpty())
        key.Stem = keyParts(name.left(name.size() - key.Ext.size()), separator);
    return key;
}

int CompareFileNameKeys(const TFileNameKey& a, const TFileNameKey& b)
{
    // Stem is used under the same condition as in CompareFileNames: equal extensions that are not
    // empty. Otherwise the extension is part of the comparison.
    if (a.Ext == b.Ext && !a.Ext.isEmpty())
        return compareKeyParts(a.Stem, b.Stem);
    return compareKeyParts(a.Whole, b.Whole);
}

TFileNameKey LeafFileNameKey(const QString& url)
{
    return FileNameKey(GetLastPathName(url), QStringLiteral("-"));
}

// Compares runs of digits by value and other characters without regard to case. "file007" comes
// before "file12", as 7 has fewer digits than 12 once the zeros are skipped, and "a01" equals
// "a1". Runs are never converted to a number, so their length cannot cause an overflow.
int StrCmpLogical(const QString& a, const QString& b)
{
    const qsizetype na = a.size();
    const qsizetype nb = b.size();
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < na && j < nb) {
        if (isAsciiDigit(a[i]) && isAsciiDigit(b[j])) {
            qsizetype ei = i;
            while (ei < na && isAsciiDigit(a[ei]))
                ++ei;
            qsizetype ej = j;
            while (ej < nb && isAsciiDigit(b[ej]))
                ++ej;
            // Leading zeros do not count; then the longer run is the larger number.
            qsizetype si = i;
            // The last digit is never skipped, so "000" still counts as the single digit 0.
            while (si < ei - 1 && a[si] == u'0')
                ++si;
            qsizetype sj = j;
            while (sj < ej - 1 && b[sj] == u'0')
                ++sj;
            if (ei - si != ej - sj)
                return ei - si < ej - sj ? -1 : 1;
            // Both runs now have the same length, so the first differing digit decides.
            for (qsizetype k = 0; k < ei - si; ++k)
                if (a[si + k] != b[sj + k])
                    return a[si + k] < b[sj + k] ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        const char16_t ca = a[i].toCaseFolded().unicode();
        const char16_t cb = b[j].toCaseFolded().unicode();
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // One text is used up and all before it was equal, so the one with characters left is the
    // greater.
    if (i < na)
        return 1;
    if (j < nb)
        return -1;
    return 0;
}

// Converts to units of 1024 bytes: "512Bytes" gives 0.5, "1.5MB" gives 1536 and "2GB" gives
// 2097152. When the result is false, kilobytes keeps its former value.
bool SizeTextToKB(const QString& text, double& kilobytes)
{
    if (!IsSizeText(text))
        return false;
    double v = 0;
    // "Bytes" is tested first because it is five characters long, while the units below are cut
    // off as two.
    if (text.endsWith(QLatin1String("Bytes"))) {
        if (!TryStrToFloat(dropRight(text, 5), v))
            return false;
        kilobytes = v / 1024.0;
        return true;
    }
    if (!TryStrToFloat(dropRight(text, 2), v))
        return false;
    const QString upper = UpperCaseAZ(text);
    if (upper.endsWith(QLatin1String("KB")))
        kilobytes = v;
    else if (upper.endsWith(QLatin1String("MB")))
        kilobytes = v * 1024.0;
    else if (upper.endsWith(QLatin1String("GB")))
        kilobytes = v * 1048576.0;
    else
        kilobytes = v / 1024.0;
    return true;
}

bool IsSizeText(const QString& text)
{
    // The two-letter units are accepted in either case, but "Bytes" only in this spelling.
    double v = 0;
    if (UpperCaseAZ(text).endsWith(u'B') && TryStrToFloat(dropRight(text, 2), v))
        return true;
    return text.endsWith(QLatin1String("Bytes")) && TryStrToFloat(dropRight(text, 5), v);
}

bool IsIntegerText(const QString& text)
{
    int v = 0;
    return TryStrToInt(text, v);
}

// The results are reversed for a descending order: "2MB" against "900KB" compares 2048 with 900
// and gives -1, so the larger stands first. Column 0 is compared as plain text, also descending.
int CompareSizeTexts(const QStringList& item1, const QStringList& item2, int column)
{
    if (column == 0)
        return -signOf(CompareText(textAt(item1, 0), textAt(item2, 0)));
    const QString a = textAt(item1, column);
    const QString b = textAt(item2, column);
    double ka = 0;
    double kb = 0;
    // Both texts must be sizes for this comparison. If one is not, the pair is tried as integers
    // and finally compared as text.
    if (SizeTextToKB(a, ka) && SizeTextToKB(b, kb)) {
        if (ka == kb)
            return 0;
        return ka > kb ? -1 : 1;
    }
    if (bothNumeric(a, b))
        return -CompareLongIntegerTexts(a, b);
    return -signOf(CompareText(a, b));
}

// Gives a sort rank with room between the titles: for the third title an exact match gives 200 and
// a partial one 201. Exact matches are looked for in the whole list first. Partial ones are
// searched from the end, so the later title wins.
int GetTagTitleOrder(const QStringList& titles, const QString& x)
{
    for (qsizetype i = 0; i < titles.size(); ++i)
        if (titles[i] == x)
            return static_cast<int>(100 * i);
    for (qsizetype i = titles.size() - 1; i >= 0; --i)
        if (Pos(titles[i], x) > 0)
            return static_cast<int>(100 * i + 1);
    // This rank lies behind those of the first hundred titles, the highest of which is 9901.
    return 9999;
}

int GetTagTitleOrder(const TStringList& titles, const QString& x)
{
    return GetTagTitleOrder(titles.ToStringList(), x);
}

// An index outside the list or a text that is no integer counts as 0. The values are compared
// rather than subtracted, since a difference could overflow.
int CompareNumericTexts(const QStringList& list, int index1, int index2)
{
    const int a = StrToIntDef(list.value(index1), 0);
    const int b = StrToIntDef(list.value(index2), 0);
    return a < b ? -1 : (a > b ? 1 : 0);
}

int CompareNumericTexts(const TStringList& list, int index1, int index2)
{
    const auto at = [&](int i) { return (i >= 0 && i < list.Count()) ? list[i] : QString(); };
    const int a = StrToIntDef(at(index1), 0);
    const int b = StrToIntDef(at(index2), 0);
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Checks the form alone: "0000" passes, "12" and "00012" do not, and no list of sequences is
// consulted.
bool IsKnownSequenceNumber(const QString& text)
{
    if (text.size() != 4)
        return false;
    for (QChar c : text)
        if (!isAsciiDigit(c))
            return false;
    return true;
}

QString GetApplicationLang()
{
    return FolderContext().InterfaceLanguage;
}

bool PathContainsModuleFolder(const QString& path)
{
    // Backslashes and case are evened out first, so "x\M3\a.pdf" is found as "/m3/". The slashes
    // on both sides keep "m10" from matching "m1", and a path that merely ends in "/m3" does not
    // count.
    const QString p = LowerCaseAZ(QString(path).replace(u'\\', u'/'));
    for (char m = '1'; m <= '5'; ++m)
        if (p.contains(QStringLiteral("/m%1/").arg(QChar(m))))
            return true;
    return false;
}

// True only when the whole tree fits: each subfolder has a four-digit name and holds ctd-toc.pdf,
// and each folder inside it holds a file named after itself, such as "0000/m1/m1-toc.pdf". A
// single stray subfolder, hidden ones included, gives false, as does a folder without subfolders.
bool FindTocPdf(const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    const QFileInfoList sequences = subfolders(folder);
    if (sequences.isEmpty())
        return false;
    for (const QFileInfo& seq : sequences) {
        const QString seqPath = seq.absoluteFilePath();
        if (!IsFourDigitText(seq.fileName()) || !folderHoldsFile(seqPath, QStringLiteral("ctd-toc.pdf")))
            return false;
        // A sequence folder without subfolders passes, since there is nothing here to check.
        for (const QFileInfo& module : subfolders(seqPath))
            if (!folderHoldsFile(module.absoluteFilePath(), module.fileName() + QStringLiteral("-toc.pdf")))
                return false;
    }
    return true;
}

// Replaces each "%s" by the next argument in one pass, so a "%s" inside an argument is not
// expanded again. Missing arguments leave nothing behind: "%s of %s" with only "3" gives "3 of ".
// Surplus arguments are ignored and other percent signs are copied.
QString FormatPercentS(const QString& format, const QStringList& args)
{
    QString out;
    int next = 0;
    for (int i = 0; i < format.size(); ++i) {
        if (format[i] == QLatin1Char('%') && i + 1 < format.size() && format[i + 1] == QLatin1Char('s')) {
            if (next < args.size())
                out += args[next];
            ++next;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}
