/*
 * Fixes the rules for turning text into numbers, comparing it, folding its case, trimming it and
 * searching it. The two integer tests run tables of inputs with expected results through the
 * functions, while the others check single calls. Refused input matters as much as accepted input,
 * since most rules differ from what Qt's own functions would do at the edges.
 */
#include "core/common/textrules.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace {

struct IntCase
{
    const char* text;
    std::optional<int> value;
};

TEST(TextRules, IntegerConversionFollowsDelphiRules)
{
    // Eight hex digits fill all 32 bits, so $FFFFFFFF is -1, while a ninth digit overflows.
    // Decimal text has no such wrap: 2147483648 is one above the largest int and is refused.
    // Blanks may lead but not trail, and a tab does not count as a blank.
    const IntCase cases[] = {
        {"0", 0},
        {"42", 42},
        {"  42", 42},
        {"+7", 7},
        {"-7", -7},
        {"0010", 10},
        {"$10", 16},
        {"$ff", 255},
        {"0x1F", 31},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<int>::min()},
        {"2147483648", std::nullopt},
        {"99999999999", std::nullopt},
        {"$100000000", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"-", std::nullopt},
        {"$", std::nullopt},
        {"42 ", std::nullopt},
        {"4 2", std::nullopt},
        {"1.0", std::nullopt},
        {"abc", std::nullopt},
        {"\t42", std::nullopt},
        {"\xd9\xa3", std::nullopt}, // Arabic-Indic digit three
    };
    for (const IntCase& c : cases) {
        // No case expects 12345, so a success that forgets to set v is noticed.
        int v = 12345;
        const bool ok = TryStrToInt(QString::fromUtf8(c.text), v);
        EXPECT_EQ(ok, c.value.has_value()) << c.text;
        if (c.value) {
            EXPECT_EQ(v, *c.value) << c.text;
        }
        EXPECT_EQ(StrToIntDef(QString::fromUtf8(c.text), -99), c.value.value_or(-99)) << c.text;
    }
}

TEST(TextRules, LongIntegerTextsCompareByValue)
{
    // The last pair is 2^64 + 1 against 2^64, beyond any 64-bit integer, so the comparison can't
    // go through a machine number. Leading zeros, a hex prefix and the sign of zero must not
    // affect the order.
    struct Case
    {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"9", "10", -1},
        {"99999999999", "100000000000", -1},
        {"100000000000", "99999999999", 1},
        {"00000000000000000001", "1", 0},
        {"-99999999999", "5", -1},
        {"-99999999999", "-100000000000", 1},
        {"$10", "16", 0},
        {"-0", "0", 0},
        {"18446744073709551617", "18446744073709551616", 1},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(IsLongIntegerText(QString::fromLatin1(c.a))) << c.a;
        EXPECT_EQ(CompareLongIntegerTexts(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.sign)
            << c.a << " vs " << c.b;
    }
    EXPECT_FALSE(IsLongIntegerText(QStringLiteral("12a")));
    EXPECT_FALSE(IsLongIntegerText(QStringLiteral("")));
}

TEST(TextRules, FloatConversionUsesTheLocalesDecimalPoint)
{
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    double v = 0;
    EXPECT_TRUE(TryStrToFloat(QStringLiteral(" 1.5 "), v, en));
    EXPECT_DOUBLE_EQ(v, 1.5);
    EXPECT_TRUE(TryStrToFloat(QStringLiteral("1,5"), v, de));
    EXPECT_DOUBLE_EQ(v, 1.5);
    // The comma groups thousands here, giving 1024, whereas the German locale above reads it as
    // the decimal point.
    EXPECT_TRUE(TryStrToFloat(QStringLiteral("1,024"), v, en));
    EXPECT_DOUBLE_EQ(v, 1024);
    EXPECT_FALSE(TryStrToFloat(QStringLiteral(""), v, en));
    EXPECT_FALSE(TryStrToFloat(QStringLiteral("abc"), v, en));
    // C's strtod accepts these two words as numbers; this conversion must not.
    EXPECT_FALSE(TryStrToFloat(QStringLiteral("inf"), v, en));
    EXPECT_FALSE(TryStrToFloat(QStringLiteral("nan"), v, en));
}

TEST(TextRules, CaseFoldingTouchesOnlyAToZ)
{
    EXPECT_EQ(CompareText(QStringLiteral("m1-a"), QStringLiteral("M1-A")), 0);
    // By raw character code "a" (97) comes after "B" (66); it sorts first only once case is
    // folded.
    EXPECT_LT(CompareText(QStringLiteral("a"), QStringLiteral("B")), 0);
    EXPECT_LT(CompareText(QStringLiteral("ab"), QStringLiteral("abc")), 0);
    EXPECT_NE(CompareText(QStringLiteral("\u00e4"), QStringLiteral("\u00c4")), 0);
    EXPECT_EQ(UpperCaseAZ(QStringLiteral("ab\u00e4")), QStringLiteral("AB\u00e4"));
    EXPECT_EQ(LowerCaseAZ(QStringLiteral("AB\u00c4")), QStringLiteral("ab\u00c4"));
}

TEST(TextRules, TrimRemovesBlanksAndControlCharacters)
{
    EXPECT_EQ(TrimText(QStringLiteral(" \t a b \r\n")), QStringLiteral("a b"));
    // A no-break space lies outside the trimmed range, although QString::trimmed would remove it.
    EXPECT_EQ(TrimText(QStringLiteral("\u00a0a\u00a0")), QStringLiteral("\u00a0a\u00a0"));
    EXPECT_EQ(TrimLeftText(QStringLiteral("  a ")), QStringLiteral("a "));
    EXPECT_EQ(TrimRightText(QStringLiteral("  a ")), QStringLiteral("  a"));
}

TEST(TextRules, EmptyTextIsNeverFound)
{
    // Positions count from 1 and 0 means not found, unlike QString::indexOf, which reports an
    // empty text as found at index 0.
    EXPECT_EQ(Pos(QString(), QStringLiteral("abc")), 0);
    EXPECT_EQ(Pos(QStringLiteral("b"), QStringLiteral("abc")), 2);
    EXPECT_EQ(Pos(QStringLiteral("B"), QStringLiteral("abc")), 0);
}

} // namespace
