/*
 * Runs the splitting, comparing, size-text, lookup and folder-scan functions against small tables
 * of inputs and expected results. The comparers are judged mainly by sign, often with the
 * arguments swapped as well, since sorting depends on both directions agreeing. Some functions
 * read process-wide state, namely the default QLocale and the objects behind CommonContext() and
 * FolderContext(); a test that changes it puts the old value back, or later tests in the process
 * would see it. OpenApplication points the context at its own manager, application and lists,
 * while NeesFolder builds real files in a temporary directory.
 */
#include "core/common/commoncontext.h"
#include "core/common/commontext.h"

#include "core/folders/folders.h"
#include "core/model/applicationinfo.h"
#include "core/model/defineunit.h"
#include "core/model/stfmodel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// Decodes UTF-8, which lets the const char* tables hold characters outside ASCII, such as an
// a-umlaut or Arabic-Indic digits.
QString q(const char* s)
{
    return QString::fromUtf8(s);
}

// Reduces a comparer result to -1, 0 or 1, so the tables depend on the direction of a result and
// not on its size.
int sign(int v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// Pins the locale the size texts are read and written with.
class EnUsLocale
{
public:
    // The old default is copied in the initializer list, before the body replaces it; the
    // destructor needs it to restore.
    EnUsLocale() : m_saved(QLocale()) { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~EnUsLocale() { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

// ---------------------------------------------------------------- splitting

TEST(Splitting, SplitStringSkipsDelimiterRunsButKeepsOneEmptyTail)
{
    // The rows fit one rule: a token takes one delimiter with it, and while text remains, leading
    // delimiters are skipped before the next token is read. After "a" nothing is left of "a|", but
    // "a||" still has one delimiter, which yields one empty token, just as "|" alone does.
    const struct
    {
        const char* text;
        QStringList tokens;
    } cases[] = {
        {"a||b", {"a", "b"}},
        {"a|", {"a"}},
        {"a||", {"a", ""}},
        {"", {}},
        {"|a", {"a"}},
        {"a|b|c", {"a", "b", "c"}},
        {"|", {""}},
    };
    for (const auto& c : cases) {
        QStringList out;
        SplitString(q(c.text), u'|', out);
        EXPECT_EQ(out, c.tokens) << c.text;

        TStringList list;
        // The TStringList overload appends, so an entry already in the list has to survive in
        // front of the tokens.
        list.Add(QStringLiteral("kept"));
        SplitString(q(c.text), u'|', list);
        EXPECT_EQ(list.ToStringList(), QStringList{"kept"} + c.tokens) << c.text;
    }
}

TEST(Splitting, NextTokenMovesThePosition)
{
    const QString s = QStringLiteral("ab,,cd");
    // Positions count from 1. "ab" ends before the comma at 3, so p becomes 4, the second comma,
    // which the next call skips before reading "cd". 7 is one past the six characters, and p stays
    // there once the text is used up.
    int p = 1;
    EXPECT_EQ(NextToken(s, u',', p), QStringLiteral("ab"));
    EXPECT_EQ(p, 4);
    EXPECT_EQ(NextToken(s, u',', p), QStringLiteral("cd"));
    EXPECT_EQ(p, 7);
    EXPECT_EQ(NextToken(s, u',', p), QString());
    EXPECT_EQ(p, 7);
}

TEST(Splitting, JoinAndCapitalize)
{
    // An empty last element still gets its separator, hence the trailing comma. QString() equals
    // any empty string here, so the checks against it do not tell null from empty.
    EXPECT_EQ(JoinStrings(QStringList{"a", "b c", ""}), QStringLiteral("a,b c,"));
    EXPECT_EQ(JoinStrings(QStringList{}), QString());

    // Hyphens become spaces, and the remaining letters of a word go to lower case. A letter is
    // raised at the start and after a space, bracket, quote, apostrophe or full stop, but not
    // after a digit ("1st"). A first letter outside ASCII stays small, and the letter after it is
    // not raised in its place.
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"drug-substance (api)", "Drug Substance (Api)"},
        {"", ""},
        {"SAFETY-PHARMACOLOGY", "Safety Pharmacology"},
        {"o'neil \"quoted\" v.2.x", "O'Neil \"Quoted\" V.2.X"},
        {"1st-report", "1st Report"},
        {"\u00e4rzte-bericht", "\u00e4rzte Bericht"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CapitalizeWords(q(c.in)), q(c.out)) << c.in;
}

// ---------------------------------------------------------------- comparers

struct CompareCase
{
    const char* a;
    const char* b;
    int expected; // sign
};

TEST(Comparers, DelimitedParts)
{
    // Parts are trimmed, empty parts are skipped, case is ignored, and a name that runs out of
    // parts first sorts first. "$10" is hexadecimal 16 and so beats 15. 99999999999 is below
    // 100000000000 by value though its text sorts after it, so numbers beyond 32 bits must still
    // compare as numbers.
    const CompareCase cases[] = {
        {"10", "9", 1},
        {"m1-a", "m1-A", 0},
        {"1-2", "1-2-1", -1},
        {"1-10", "1-9", 1},
        {" a - b ", "a-b", 0},
        {"a--b", "a-b", 0},
        {"$10", "15", 1},
        {"99999999999", "100000000000", -1},
        {"2147483648", "2147483647", 1},
        {"x-99999999999999999999", "x-5", 1},
        {"abc", "abd", -1},
    };
    for (const CompareCase& c : cases) {
        EXPECT_EQ(sign(CompareDelimitedParts(q(c.a), q(c.b), QStringLiteral("-"))), c.expected) << c.a << " / " << c.b;
        // Swapping the arguments must flip the sign; std::sort may misbehave with a comparer that
        // breaks this.
        EXPECT_EQ(sign(CompareDelimitedParts(q(c.b), q(c.a), QStringLiteral("-"))), -c.expected) << c.b << " / " << c.a;
    }
}

TEST(Comparers, NaturalSectionTitles)
{
    // The section number decides first and the text behind it breaks ties: "2 Quality" follows "2
    // Overview". Unlike in the delimited comparison, a missing component counts as equal, so "1.2"
    // ties with "1.2.1". "Module 2" has no leading number and compares as text, where "2" follows
    // "1" of "10".
    const CompareCase cases[] = {
        {"3.2 Drug", "3.10 Drug", -1},
        {"2 Quality", "2 Overview", 1},
        {"1.2", "1.2.1", 0},
        {"3.2.S", "3.2.P", 1},
        {"3.2 drug", "3.2 DRUG", 0},
        {"m1.10 x", "m1.9 x", 1},
        {"3.99999999999 a", "3.100000000000 a", -1},
        {"Module 2", "Module 10", 1},
    };
    for (const CompareCase& c : cases) {
        EXPECT_EQ(sign(CompareNatural(q(c.a), q(c.b), QStringLiteral("."))), c.expected) << c.a << " / " << c.b;
        EXPECT_EQ(sign(CompareNatural(q(c.b), q(c.a), QStringLiteral("."))), -c.expected) << c.b << " / " << c.a;
    }
}

TEST(Comparers, FileNamesDropASharedExtension)
{
    // With the common ".pdf" gone, the last parts 2 and 10 compare as numbers. With ".xml" against
    // ".pdf" the extensions stay on, and "9.xml" follows "10.pdf" as text.
    const CompareCase cases[] = {
        {"a-2.pdf", "a-10.pdf", -1},
        {"a-10.pdf", "a-9.PDF", -1}, // extensions differ: "10.pdf" and "9.PDF" compare as text
        {"m1-1.pdf", "m1-1-1.pdf", -1},
        {"report", "report", 0},
        {"x-9.xml", "x-10.pdf", 1},
    };
    for (const CompareCase& c : cases)
        EXPECT_EQ(sign(CompareFileNames(q(c.a), q(c.b), QStringLiteral("-"))), c.expected) << c.a << " / " << c.b;
}

TEST(Comparers, FileNameKeysOrderAsTheFileNames)
{
    // Collects the awkward forms: spaces around parts, empty parts, a hexadecimal number, values
    // on both sides of the 32-bit limit, a 20-digit number, signs, zero with one and two digits,
    // an empty name and a bare extension.
    const char* names[] = {"a-2.pdf", "a-10.pdf", "a-9.PDF", "m1-1.pdf", "m1-1-1.pdf", "report", "x-9.xml",
                           "x-10.pdf", " a - b .pdf", "a--b.pdf", "$10-x.pdf", "15-x.pdf", "2147483648.pdf",
                           "2147483647.pdf", "x-99999999999999999999.pdf", "x--5.pdf", "x-+5.pdf", "x-0.pdf",
                           "x-00.pdf", "", ".pdf", "a.b-2.pdf"};
    const QString sep = QStringLiteral("-");
    // The 22 names are paired with one another and with themselves, 484 pairs, so a precomputed
    // key may not order any of them differently from the direct comparison. The key comparer is
    // not wrapped in sign() and therefore has to return exactly -1, 0 or 1.
    for (const char* a : names)
        for (const char* b : names)
            EXPECT_EQ(CompareFileNameKeys(FileNameKey(q(a), sep), FileNameKey(q(b), sep)),
                      sign(CompareFileNames(q(a), q(b), sep)))
                << a << " / " << b;
}

TEST(Comparers, LogicalOrderComparesDigitRunsOfAnyLength)
{
    // Leading zeros do not count, so "a01" equals "a1" and the long zero-padded 9 is below 10.
    // 18446744073709551616 is 2^64, one more than an unsigned 64-bit integer can hold, so
    // converting the runs to integers could not separate it from the next number. A digit sorts
    // before a letter, and the shorter text before its own extension.
    const CompareCase cases[] = {
        {"m2-3", "m2-10", -1},
        {"file2", "File10", -1},
        {"abc", "ABC", 0},
        {"a01", "a1", 0},
        {"a", "a1", -1},
        {"x18446744073709551616y", "x18446744073709551617y", -1},
        {"x99999999999999999999999999", "x100000000000000000000000000", -1},
        {"x000000000000000000000000009", "x10", -1},
        {"1a", "a", -1},
        {"", "", 0},
        {"", "0", -1},
    };
    for (const CompareCase& c : cases) {
        EXPECT_EQ(sign(StrCmpLogical(q(c.a), q(c.b))), c.expected) << c.a << " / " << c.b;
        EXPECT_EQ(sign(StrCmpLogical(q(c.b), q(c.a))), -c.expected) << c.b << " / " << c.a;
    }
}

TEST(Comparers, SortingWithLongDigitRunsDoesNotThrow)
{
    QStringList titles{"3.2 b", "3.10 a", "3.99999999999999999999 c", "3.2147483648 d", "3.1 e"};
    // The whole sort is wrapped because an exception from the comparer, say from converting the
    // 20-digit component, would leave through std::sort.
    EXPECT_NO_THROW(std::sort(titles.begin(), titles.end(), [](const QString& a, const QString& b) {
        return CompareNatural(a, b, QStringLiteral(".")) < 0;
    }));
    // 2147483648 is one above the largest signed 32-bit value; if it wrapped to a negative number,
    // its title would move to the front.
    EXPECT_EQ(titles, (QStringList{"3.1 e", "3.2 b", "3.10 a", "3.2147483648 d", "3.99999999999999999999 c"}));
}

class SizeTexts : public ::testing::Test
{
protected:
    // A member, because gtest builds a new fixture object for each test and destroys it
    // afterwards: the locale is set before the test body runs and restored after it.
    EnUsLocale locale;
};

TEST_F(SizeTexts, RecognisedForms)
{
    // A size needs both a number and a unit; the space between them is optional. Case matters for
    // "Bytes" but not for "kb". "1,024" passes because the comma separates groups in the pinned
    // locale.
    const struct
    {
        const char* text;
        bool size;
    } cases[] = {
        {"2 MB", true},       {"900 KB", true},  {"12 Bytes", true}, {"1,024 Bytes", true}, {"1.5KB", true},
        {"0.0 kb", true},     {"5 GB", true},    {"KB", false},      {"x KB", false},       {"12 bytes", false},
        {"12 BYTES", false},  {"", false},       {"12", false},      {"B", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSizeText(q(c.text)), c.size) << c.text;
}

TEST_F(SizeTexts, DescendingOrderOfColumns)
{
    // Column 0 holds the caption and column 1 the size. A negative result puts the first row
    // first, so the checks below want the larger size on top.
    const QStringList big{"b", "2 MB"};
    const QStringList mid{"a", "900 KB"};
    const QStringList small{"c", "12 Bytes"};
    EXPECT_LT(CompareSizeTexts(big, mid, 1), 0);
    EXPECT_LT(CompareSizeTexts(mid, small, 1), 0);
    EXPECT_GT(CompareSizeTexts(small, big, 1), 0);
    // Both sides are brought to one unit first: 1024 Bytes equals 1.0 KB. The differing captions
    // do not break the tie.
    EXPECT_EQ(CompareSizeTexts(QStringList{"x", "1024 Bytes"}, QStringList{"y", "1.0 KB"}, 1), 0);
    // Read with its group separator, 1,000 exceeds 999; compared as text it would not, because "1"
    // sorts below "9".
    EXPECT_LT(CompareSizeTexts(QStringList{"x", "1,000 Bytes"}, QStringList{"y", "999 Bytes"}, 1), 0);

    // Column 0 is the caption, reversed without regard to case.
    EXPECT_GT(CompareSizeTexts(mid, big, 0), 0);
    EXPECT_EQ(CompareSizeTexts(QStringList{"ABC"}, QStringList{"abc"}, 0), 0);

    // Numbers: the larger first, also beyond 32 bits.
    EXPECT_LT(CompareSizeTexts(QStringList{"", "10"}, QStringList{"", "9"}, 1), 0);
    EXPECT_LT(CompareSizeTexts(QStringList{"", "99999999999"}, QStringList{"", "5"}, 1), 0);
    // Text otherwise, reversed; a missing column reads as empty.
    EXPECT_GT(CompareSizeTexts(QStringList{"", "apple"}, QStringList{"", "Banana"}, 1), 0);
    // In reversed order the non-empty text comes before the empty one.
    EXPECT_LT(CompareSizeTexts(QStringList{"", "x"}, QStringList{""}, 1), 0);
}

TEST_F(SizeTexts, KilobyteValues)
{
    // The factor is 1024: 2 MB is 2 * 1024 = 2048, 512 Bytes is 512 / 1024 = 0.5 and 1 GB is 1024
    // * 1024 = 1048576. A plain "B" is also taken as a unit.
    const struct
    {
        const char* text;
        double kb;
    } cases[] = {{"2 MB", 2048}, {"900 KB", 900}, {"512 Bytes", 0.5}, {"1 GB", 1048576}, {"2048 B", 2}};
    for (const auto& c : cases) {
        // No row expects -1, so a call that returns true without setting v still fails the
        // comparison.
        double v = -1;
        ASSERT_TRUE(SizeTextToKB(q(c.text), v)) << c.text;
        EXPECT_DOUBLE_EQ(v, c.kb) << c.text;
    }
}

TEST(SizeTextsLocale, GermanDecimalComma)
{
    // Restored by hand at the end. The checks in between are EXPECT rather than ASSERT, because a
    // fatal one would return early and leave the German locale in force.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_TRUE(IsSizeText(QStringLiteral("1,5 KB")));
    double v = 0;
    EXPECT_TRUE(SizeTextToKB(QStringLiteral("1,5 MB"), v));
    // 1.5 * 1024 = 1536, so the comma was taken as the decimal sign.
    EXPECT_DOUBLE_EQ(v, 1536);
    QLocale::setDefault(saved);
}

TEST(Comparers, TagTitleOrderAndNumericTexts)
{
    // Places count from 0 and weigh 100: "synopsis" is at 3 and gives 300, "a" at 0 gives 0.
    // "report-body" is not an entry itself, but "body" is at 4 and "report" at 1, and the result
    // is 401. A title without a match gets 9999 and so sorts behind these.
    const QStringList titles{"a", "report", "x", "synopsis", "body"};
    EXPECT_EQ(GetTagTitleOrder(titles, QStringLiteral("synopsis")), 300);
    EXPECT_EQ(GetTagTitleOrder(titles, QStringLiteral("report-body")), 401);
    EXPECT_EQ(GetTagTitleOrder(titles, QStringLiteral("nothing")), 9999);
    EXPECT_EQ(GetTagTitleOrder(titles, QStringLiteral("a")), 0);
    // An empty entry may not pass as a match for other titles.
    EXPECT_EQ(GetTagTitleOrder(QStringList{"", "zz"}, QStringLiteral("q")), 9999);

    const QStringList nums{"10", "9", "abc", "$A", "99999999999"};
    // The numbers passed are indexes into nums; this compares 10 with 9.
    EXPECT_GT(CompareNumericTexts(nums, 0, 1), 0);
    EXPECT_EQ(CompareNumericTexts(nums, 2, 4), 0); // neither converts: both 0
    // "$A" is hexadecimal 10 and therefore equal to "10".
    EXPECT_EQ(CompareNumericTexts(nums, 0, 3), 0);
    EXPECT_EQ(CompareNumericTexts(nums, 1, 9), 1); // out of range reads as 0
}

TEST(Comparers, IntegerTexts)
{
    // A leading space, a sign and the "$" of a hexadecimal number are accepted; $1f is 31.
    // 99999999999 does not fit 32 bits and 1e3 is floating-point notation, so both are refused.
    EXPECT_TRUE(IsIntegerText(QStringLiteral(" -12")));
    EXPECT_TRUE(IsIntegerText(QStringLiteral("$1f")));
    EXPECT_FALSE(IsIntegerText(QStringLiteral("99999999999")));
    EXPECT_FALSE(IsIntegerText(QStringLiteral("1e3")));
}

// ---------------------------------------------------------------- lookups

struct Pair
{
    // The lookup templates read these members by name, so an element type needs both Code and
    // Display.
    QString Code;
    QString Display;
};

TEST(Lookups, ListValues)
{
    // a2 repeats the code of a to show that the first match wins. The code of b has spaces around
    // it, so the plain lookup misses it and the trimmed one finds it.
    Pair a{"A", "Alpha"}, b{" b ", "Beta"}, a2{"A", "Second"};
    const QList<const Pair*> list{&a, &b, &a2};
    EXPECT_EQ(LookupListValue(QStringLiteral("A"), list), QStringLiteral("Alpha"));
    // Case counts here, unlike in the comparers, and a key that is not found comes back as the
    // result.
    EXPECT_EQ(LookupListValue(QStringLiteral("a"), list), QStringLiteral("a"));
    EXPECT_EQ(LookupListValue(QStringLiteral("b"), list), QStringLiteral("b"));
    EXPECT_EQ(LookupTrimmedListValue(list, QStringLiteral("b  ")), QStringLiteral("Beta"));
    // A miss returns the argument as it was passed, with its spaces, and not the trimmed form.
    EXPECT_EQ(LookupTrimmedListValue(list, QStringLiteral(" zz ")), QStringLiteral(" zz "));

    TStringList codes(true);
    codes.AddObject(QStringLiteral("x"), new TCodeDisplay(QStringLiteral("c1"), QStringLiteral("Code one")));
    // The code is read from the attached TCodeDisplay and not from the string it is filed under,
    // so "c1" is found and "x" is not.
    EXPECT_EQ(LookupListValue<TCodeDisplay>(QStringLiteral("c1"), codes), QStringLiteral("Code one"));
    EXPECT_EQ(LookupListValue<TCodeDisplay>(QStringLiteral("x"), codes), QStringLiteral("x"));
}

TEST(Lookups, SequenceNumbersAndModuleFolders)
{
    for (const char* s : {"0000", "0001", "9999"})
        EXPECT_TRUE(IsKnownSequenceNumber(q(s))) << s;
    // Exactly four digits from 0 to 9 are required. The last row has four Arabic-Indic digits,
    // which QChar::isDigit() would accept.
    for (const char* s : {"", "000", "00000", " 001", "00a1", "\u0661\u0662\u0663\u0664"})
        EXPECT_FALSE(IsKnownSequenceNumber(q(s))) << s;

    // Both kinds of slash and both cases of the "m" have to work.
    for (const char* p : {"/app/0000/m1/eu/a.pdf", "/app/0000/M5/x", "C:\\app\\0001\\m2\\x.pdf"})
        EXPECT_TRUE(PathContainsModuleFolder(q(p))) << p;
    // "m10" may not pass as "m1" followed by something, and "/app/m1" names the folder without
    // anything beneath it.
    for (const char* p : {"/app/0000/m6/a.pdf", "/app/m1", "/app/0000/m10/a.pdf", ""})
        EXPECT_FALSE(PathContainsModuleFolder(q(p))) << p;
}

TEST(Lookups, ApplicationLanguageIsTheConfiguredOne)
{
    const QString saved = FolderContext().InterfaceLanguage;
    // FolderContext() is shared, so the value is changed only for the one check, which is
    // non-fatal and lets the restoring line run even when it fails.
    FolderContext().InterfaceLanguage = QStringLiteral("de");
    EXPECT_EQ(GetApplicationLang(), QStringLiteral("de"));
    FolderContext().InterfaceLanguage = saved;
}

// The open application the lookups read, set up in the common context.
class OpenApplication : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The context is copied before it is changed. TearDown writes the copy back, so no pointer
        // to a member of this fixture stays behind when the fixture is destroyed.
        saved = CommonContext();
        CommonContext().BackboneInfoManager = &manager;
        CommonContext().ApplicationInfo = &app;
        CommonContext().SubmissionInfo = nullptr;
        CommonContext().AddSequenceNumberList = &added;
        CommonContext().STFFileTagTitleList = &tagTitles;
    }
    void TearDown() override { CommonContext() = saved; }

    // Creates a sequence with a backbone of its own, hands both over to the manager and the
    // application, and returns the sequence for further use by the test.
    TSubmissionInfo* addSequence(const QString& number, const QString& type, const QString& root)
    {
        auto backbone = std::make_unique<TBackboneInfo>();
        backbone->BackboneRootUrl = root;
        TBackboneInfo* b = manager.AddToBackboneInfoList(std::move(backbone));
        auto s = std::make_unique<TSubmissionInfo>();
        s->SequenceNumber = number;
        s->SubmissionType = type;
        s->BackboneInfo = b;
        // Taken before the add, because s goes in by reference and may be empty afterwards.
        TSubmissionInfo* raw = s.get();
        // EXPECT rather than ASSERT, since a fatal assertion can be used only in a function that
        // returns void.
        EXPECT_TRUE(app.AddToSubmissionList(s));
        return raw;
    }

    TCommonContext saved;
    TBackboneInfoManager manager;
    TApplicationInfo app;
    TStringList added;
    TStringList tagTitles;
};

TEST_F(OpenApplication, SequenceAndTypeLists)
{
    manager.BackboneType = btApplication;
    addSequence("0002", "variation", "/apps/A/0002/");
    addSequence("0001", "Variation", "/apps/A/0001/");
    addSequence("0000", "initial", "/apps/A/0000/");

    TStringList list;
    // A leftover entry shows that the getter replaces the contents of the list, where SplitString
    // would append.
    list.Add(QStringLiteral("old"));
    GetSequenceNumberList(list);
    EXPECT_EQ(list.ToStringList(), (QStringList{"0002", "0001", "0000"}));
    GetSubmissionTypeList(list);
    // "variation" and "Variation" are one type, and the spelling met first is kept.
    EXPECT_EQ(list.ToStringList(), (QStringList{"variation", "initial"}));

    // One open sequence: just its values.
    manager.BackboneType = btSubmission;
    TSubmissionInfo single;
    single.SequenceNumber = QStringLiteral("0007");
    single.SubmissionType = QStringLiteral("renewal");
    CommonContext().SubmissionInfo = &single;
    GetSequenceNumberList(list);
    EXPECT_EQ(list.ToStringList(), QStringList{"0007"});
    GetSubmissionTypeList(list);
    EXPECT_EQ(list.ToStringList(), QStringList{"renewal"});
}

TEST_F(OpenApplication, AddedSequences)
{
    manager.BackboneType = btApplication;
    // With no added sequences even this path counts as outside; once "0003" is listed, the folder
    // of that name in the path puts it inside.
    EXPECT_TRUE(IsOutsideAddedSequences(QStringLiteral("/apps/A/0003/m1/a.pdf")));
    added.Add(QStringLiteral("0003"));
    EXPECT_FALSE(IsOutsideAddedSequences(QStringLiteral("/apps/A/0003/m1/a.pdf")));
    EXPECT_TRUE(IsOutsideAddedSequences(QStringLiteral("/apps/A/0002/m1/a.pdf")));
    // Path and list are unchanged, so the backbone type alone turns the answer back to outside.
    manager.BackboneType = btNeeSApp;
    EXPECT_TRUE(IsOutsideAddedSequences(QStringLiteral("/apps/A/0003/m1/a.pdf")));
}

TEST_F(OpenApplication, LeafRelativePath)
{
    manager.BackboneType = btApplication;
    TSubmissionInfo* s = addSequence("0001", "", "/apps/A/0001/");
    TLeafInfo leaf;
    // The root comes from the backbone of this sequence. The result keeps the sequence folder:
    // "/apps/A/" is cut off and "0001/m1/eu/cover.pdf" remains.
    leaf.SubmInfo = s;
    leaf.url = QStringLiteral("/apps/A/0001/m1/eu/cover.pdf");
    EXPECT_EQ(GetLeafRelativePath(&leaf), QStringLiteral("0001/m1/eu/cover.pdf"));
    EXPECT_EQ(GetLeafRelativePath(nullptr), QString());

    // Without a sequence there is no root to measure from, so the result is empty, as it is for a
    // null leaf.
    TLeafInfo orphan;
    orphan.url = QStringLiteral("/x/y.pdf");
    EXPECT_EQ(GetLeafRelativePath(&orphan), QString());
}

TEST_F(OpenApplication, FileTagsByTitleOrder)
{
    // The place in this list decides, not the alphabet: "synopsis" goes before "report-body", and
    // "audit-certificate", which is not listed, goes last.
    tagTitles.AddStrings({"synopsis", "report-body", "report"});
    TSTFFileTag synopsis, body, other;
    synopsis.Name = QStringLiteral("synopsis");
    body.Name = QStringLiteral("report-body");
    other.Name = QStringLiteral("audit-certificate");
    EXPECT_LT(CompareFileTagsByTitleOrder(&synopsis, &body), 0);
    EXPECT_LT(CompareFileTagsByTitleOrder(&body, &other), 0);
    EXPECT_EQ(CompareFileTagsByTitleOrder(&other, &other), 0);
}

// ---------------------------------------------------------------- NeeS folders

class NeesFolder : public ::testing::Test
{
protected:
    void touch(const QString& rel)
    {
        const QString path = dir.filePath(rel);
        // QFile does not create missing folders, so they have to exist before open().
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    void mkdir(const QString& rel) { ASSERT_TRUE(QDir().mkpath(dir.filePath(rel))); }
    // Deleted with its contents when the fixture goes, so a test starts with an empty tree.
    QTemporaryDir dir;
};

TEST_F(NeesFolder, CompleteTree)
{
    // A sequence folder needs its ctd-toc.pdf, and a module folder inside it needs a toc named
    // after the module. Upper case is accepted, and a loose file beside the sequence folders does
    // no harm.
    touch("0000/ctd-toc.pdf");
    touch("0000/m1/m1-toc.pdf");
    touch("0000/m2/m2-toc.pdf");
    touch("0001/CTD-TOC.PDF");
    touch("notes.txt");
    EXPECT_TRUE(FindTocPdf(dir.path()));
}

TEST_F(NeesFolder, IncompleteTrees)
{
    EXPECT_FALSE(FindTocPdf(dir.path())); // no subfolders
    EXPECT_FALSE(FindTocPdf(dir.filePath("missing")));
    EXPECT_FALSE(FindTocPdf(QString()));

    // 0001 is complete but 0000 has an m2 without its toc, and one incomplete folder is enough to
    // fail the whole tree. Adding that file below turns the result.
    touch("0000/ctd-toc.pdf");
    mkdir("0000/m2");
    touch("0001/ctd-toc.pdf");
    touch("0001/m2/m2-toc.pdf");
    EXPECT_FALSE(FindTocPdf(dir.path()));

    touch("0000/m2/m2-toc.pdf");
    EXPECT_TRUE(FindTocPdf(dir.path()));
    // A subfolder that is not named like a sequence is held to the same rule, so an empty one
    // spoils a complete tree.
    mkdir("extra");
    EXPECT_FALSE(FindTocPdf(dir.path()));
}

TEST_F(NeesFolder, TocNamedFolderDoesNotCount)
{
    // Here the expected name belongs to a directory, which a bare existence check would take for
    // the file.
    mkdir("0000/ctd-toc.pdf");
    EXPECT_FALSE(FindTocPdf(dir.path()));
}

} // namespace
