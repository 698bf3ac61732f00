#pragma once

// Shared text functions: splitting and joining, title capitals, the sort
// orders of tree nodes, list views and study file tags, and small lookups in
// the open application. They keep no state.
//
// "Without regard to case" folds the letters A to Z only (CompareText).
// "Numeric" is the integer conversion of TryStrToInt; the comparers also take
// decimal digit runs beyond 32 bits as numbers and compare them by value, and
// report only the sign of a difference, so no text can make a sort throw or
// overflow.

#include "core/base/stringlist.h"
#include "core/common/textrules.h"

#include <QString>
#include <QStringList>

class TLeafInfo;
class TSTFFileTag;

// --- splitting and joining ---

// The next token of s from position p (1-based; updated): delimiters at p are
// skipped; past the end the token is empty and p is left after the end;
// otherwise the token runs to the next delimiter or the end, and p is set
// after that delimiter.
QString NextToken(const QString& s, QChar delimiter, int& p);
// Appends the tokens of s to list (not cleared first).
void SplitString(const QString& s, QChar delimiter, TStringList& list);
void SplitString(const QString& s, QChar delimiter, QStringList& list);
// The entries joined with ",".
QString JoinStrings(const TStringList& list);
QString JoinStrings(const QStringList& list);
// "drug-substance (api)" -> "Drug Substance (Api)".
QString CapitalizeWords(const QString& text);

// Replaces the "%s" of a format text one after another by the arguments (an
// argument missing gives nothing).
QString FormatPercentS(const QString& format, const QStringList& args);

// --- comparers (<0: a first, 0: equal, >0: b first) ---

// Part-wise: numeric parts by value, others without regard to case; equal
// leading parts sort the text with fewer parts first.
int CompareDelimitedParts(const QString& a, const QString& b, const QString& separator);
// Section titles: as CompareDelimitedParts, but a part that starts with a
// number and a blank ("10 Drug") compares by that number first; the number of
// parts does not count.
int CompareNatural(const QString& a, const QString& b, const QString& separator);
// File names: a shared extension is dropped, then CompareDelimitedParts.
int CompareFileNames(const QString& a, const QString& b, const QString& separator);
// A file name's parts as CompareFileNames compares them, worked out once for
// many comparisons: CompareFileNameKeys of two keys is CompareFileNames of the names.
struct TFileNameKey
{
    struct TPart
    {
        QString Text;
        bool Numeric = false;
        bool Negative = false;
        QString Digits;
    };
    QString Ext;
    QList<TPart> Whole; // the name's parts
    QList<TPart> Stem;  // the parts without the extension
};
TFileNameKey FileNameKey(const QString& name, const QString& separator);
int CompareFileNameKeys(const TFileNameKey& a, const TFileNameKey& b);
// The key by which the trees order leaves by file name: their path's last name, parts at "-".
TFileNameKey LeafFileNameKey(const QString& url);
// Natural order of texts: digit runs compare as numbers (of any length),
// everything else without regard to case.
int StrCmpLogical(const QString& a, const QString& b);

// List-view order of size and number columns, descending throughout. An item
// is its caption followed by its sub-item texts; column 0 is the caption and
// column k the sub-item k - 1 (a missing one reads as empty).
int CompareSizeTexts(const QStringList& item1, const QStringList& item2, int column);
// The value of a size text in kilobytes ("KB" as is, "MB" x 1024, "Bytes"
// and any other unit ending in "B" / 1024, "GB" x 1048576); false when
// IsSizeText does not hold.
bool SizeTextToKB(const QString& text, double& kilobytes);
// "2 MB", "1.5 KB", "1,024 Bytes" with the locale's decimal point.
bool IsSizeText(const QString& text);
bool IsIntegerText(const QString& text);

// Sort key of x in titles: 100 * i for the first entry equal to x, else
// 100 * i + 1 for the last entry that x contains, else 9999.
int GetTagTitleOrder(const TStringList& titles, const QString& x);
int GetTagTitleOrder(const QStringList& titles, const QString& x);
// By GetTagTitleOrder of the tags' Name in the parser's file-tag title list.
int CompareFileTagsByTitleOrder(const TSTFFileTag* tag1, const TSTFFileTag* tag2);
// Entries by integer value, ascending (an entry that is no integer counts as 0).
int CompareNumericTexts(const TStringList& list, int index1, int index2);
int CompareNumericTexts(const QStringList& list, int index1, int index2);

// --- lookups ---

// The Display of the first entry whose Code equals code exactly; code when none.
// List: any range of pointers to objects with Code and Display texts.
template <class List>
QString LookupListValue(const QString& code, const List& list)
{
    for (const auto* e : list)
        if (e && e->Code == code)
            return e->Display;
    return code;
}

// The same over a text list whose objects are entries of type T (a code list
// of the application): LookupListValue<TCodeDisplay>(code, list).
template <class T>
QString LookupListValue(const QString& code, const TStringList& list)
{
    for (int i = 0; i < list.Count(); ++i) {
        const T* e = list.ObjectAs<T>(i);
        if (e && e->Code == code)
            return e->Display;
    }
    return code;
}

// The display of the first entry whose key, trimmed, equals code trimmed;
// code (untrimmed) when none.
template <class List, class Key, class Display>
QString LookupTrimmedListValue(const List& list, const QString& code, Key keyOf, Display displayOf)
{
    const QString wanted = TrimText(code);
    for (const auto* e : list)
        if (e && TrimText(keyOf(*e)) == wanted)
            return displayOf(*e);
    return code;
}
template <class List>
QString LookupTrimmedListValue(const List& list, const QString& code)
{
    return LookupTrimmedListValue(
        list, code, [](const auto& e) { return e.Code; }, [](const auto& e) { return e.Display; });
}

// True for the texts "0000" to "9999".
bool IsKnownSequenceNumber(const QString& text);
// The configured interface language code.
QString GetApplicationLang();
// The sequence numbers (or submission types, each once) of the open
// application, or of the single open sequence. The list is cleared first.
void GetSequenceNumberList(TStringList& list);
void GetSubmissionTypeList(TStringList& list);
// False when text names one of the sequences the user added to the open
// application; always true for a NeeS backbone.
bool IsOutsideAddedSequences(const QString& text);
// True when the path holds a module folder "/m1/" to "/m5/" (either separator,
// any case).
bool PathContainsModuleFolder(const QString& path);
// The leaf's url relative to its application folder; empty for null.
QString GetLeafRelativePath(const TLeafInfo* leaf);
// True when folder is a NeeS submission tree: every subfolder is a four-digit
// sequence folder with "ctd-toc.pdf", and each of its module folders M holds
// "M-toc.pdf". A folder without subfolders gives false.
bool FindTocPdf(const QString& folder);
