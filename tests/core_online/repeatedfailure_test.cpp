// A failure that repeats is logged once, then at most once an interval with its count.
#include "core/online/repeatedfailure.h"

#include <gtest/gtest.h>

TEST(RepeatedFailure, FirstLineThenOneAnIntervalWithTheCount)
{
    TRepeatedFailure f(QStringLiteral("Heart beat failed: "), 60000);
    EXPECT_FALSE(f.Failing());
    const struct
    {
        qint64 at;
        const char* line; // empty: nothing due
    } steps[] = {
        {1000, "Heart beat failed: connection refused"},
        {2000, ""},
        {30000, ""},
        {60999, ""},
        {61000, "Heart beat failed: connection refused (4 more failures since the last line, 5 in all)"},
        {62000, ""},
        {121000, "Heart beat failed: connection refused (2 more failures since the last line, 7 in all)"},
    };
    for (const auto& s : steps)
        EXPECT_EQ(f.Failed(QStringLiteral("connection refused"), s.at), QString::fromLatin1(s.line)) << s.at;
    EXPECT_TRUE(f.Failing());
    EXPECT_EQ(f.Total(), 7);
    // an answer ends the run once; the next failure is a first one again
    EXPECT_TRUE(f.Answered());
    EXPECT_FALSE(f.Answered());
    EXPECT_FALSE(f.Failing());
    EXPECT_EQ(f.Failed(QStringLiteral("timed out"), 122000), QStringLiteral("Heart beat failed: timed out"));
}
