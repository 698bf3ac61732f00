/*
 * Checks the code-to-display lookups of the regional feature tables and the text splitter
 * SplitCommaDelimitedText. AddRow fills the public lists directly, the lookups are then asked for
 * single codes or comma lists, and a code without a row is expected back unchanged. Clear is run
 * on the filled objects to show that they report themselves empty afterwards.
 */
#include "core/settings/featuretables.h"

#include <gtest/gtest.h>

namespace {

// Rows are added in the order of the calls, which the first-match case depends on. The row is
// built in a unique_ptr and moved into the list, so the list owns it from then on; Row needs
// assignable Code and Display members.
template <class Row>
void AddRow(TObjectList<Row>& list, const QString& code, const QString& display)
{
    auto row = std::make_unique<Row>();
    row->Code = code;
    row->Display = display;
    list.Add(std::move(row));
}

class US33FeaturesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Two rows share fdaat2 and one has an empty display on purpose: they separate the first
        // match from a later one, and a found empty text from a code that is not listed.
        AddRow(us.ApplicationTypes, "fdaat1", "NDA");
        AddRow(us.ApplicationTypes, "fdaat2", "ANDA");
        AddRow(us.ApplicationTypes, "fdaat2", "second ANDA");
        AddRow(us.ApplicationTypes, "blank", "");
        AddRow(us.SubmissionTypes, "fdast1", "Original Application");
        AddRow(us.SubmissionTypes, "fdast2", "Efficacy Supplement");
        AddRow(us.FormTypes, "fdaft1", "Form 356h");
    }
    TUS33Features us;
};

} // namespace

TEST_F(US33FeaturesTest, SimpleLookups)
{
    struct Case
    {
        const char* code;
        const char* expected;
    };
    const Case cases[] = {
        {"fdaat1", "NDA"},
        {"fdaat2", "ANDA"}, // the first entry wins
        {"FDAAT1", "FDAAT1"}, // codes compare exactly
        {"unknown", "unknown"},
        {"blank", ""}, // a listed code with an empty display shows empty
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(us.GetUS33ApplicationTypeDisp(c.code), c.expected) << c.code;
    EXPECT_EQ(us.GetUS33FormTypeDisp("fdaft1"), "Form 356h");
    EXPECT_EQ(us.GetUS33FormTypeDisp("fdaat1"), "fdaat1"); // each lookup searches its own list
}

TEST_F(US33FeaturesTest, CommaListsAreShownItemByItem)
{
    struct Case
    {
        const char* code;
        const char* expected;
    };
    // Blanks after the commas do not reach the result, repeated codes are not merged, and an
    // unlisted item passes through in its place.
    const Case cases[] = {
        {"fdast1, fdast2", "Original Application,Efficacy Supplement"},
        {"fdast1,fdast2", "Original Application,Efficacy Supplement"},
        {"fdast1, other", "Original Application,other"},
        {"fdast1, fdast1", "Original Application,Original Application"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(us.GetUS33SubmissionTypeDisp(c.code), c.expected) << c.code;
    EXPECT_EQ(us.GetUS33ApplicationTypeDisp("fdaat1, fdaat9"), "NDA,fdaat9");
    // Only the application-type and submission-type lookups split.
    AddRow(us.FormTypes, "a, b", "joined");
    EXPECT_EQ(us.GetUS33FormTypeDisp("a, b"), "joined");
}

TEST_F(US33FeaturesTest, ClearEmptiesEveryList)
{
    // SetUp leaves this list empty, so a row is added to give Clear something to remove there as
    // well.
    AddRow(us.TelephoneNumberTypes, "fdatnt1", "Business");
    us.Clear();
    EXPECT_TRUE(us.IsEmpty());
    EXPECT_EQ(us.GetUS33ApplicationTypeDisp("fdaat1"), "fdaat1");
}

TEST(AUTHFeatures, LookupsAndClear)
{
    TAU30Features au30;
    TAU31Features au31;
    AddRow(au30.RegActivityLeads, "pmab", "Prescription Medicines");
    AddRow(au30.SequenceDescriptions, "initial", "Initial Submission");
    AddRow(au31.SequenceDescriptions, "initial", "Initial (3.1)");
    EXPECT_EQ(au30.GetRegAcitvityLeadDisplay("pmab"), "Prescription Medicines");
    EXPECT_EQ(au30.GetRegAcitvityLeadDisplay("PMAB"), "PMAB");
    EXPECT_EQ(au30.GetSeqDescDisplay("initial"), "Initial Submission");
    // The code pmab sits in RegActivityLeads, so the sequence lookup must not find it.
    EXPECT_EQ(au30.GetSeqDescDisplay("pmab"), "pmab");
    EXPECT_EQ(au31.GetSeqDescDisplay("initial"), "Initial (3.1)");
    au30.Clear();
    EXPECT_TRUE(au30.IsEmpty());

    TTHFeatures th;
    // The same code gets a different display in each table, so a lookup reaching into the wrong
    // one would fail.
    AddRow(th.TH092Features.RegActivityLeads, "new-drug", "New Drug 0.92");
    AddRow(th.TH10Features.RegActivityLeads, "new-drug", "New Drug 1.0");
    EXPECT_EQ(th.TH092Features.GetRegAcitvityLeadDisplay("new-drug"), "New Drug 0.92");
    EXPECT_EQ(th.TH10Features.GetRegAcitvityLeadDisplay("new-drug"), "New Drug 1.0");
    EXPECT_EQ(th.TH10Features.GetRegAcitvityLeadDisplay("other"), "other");
    th.Clear();
    EXPECT_TRUE(th.IsEmpty());
}

TEST(SplitCommaDelimitedText, Table)
{
    struct Case
    {
        const char* text;
        QStringList expected;
    };
    // Empty text gives no items at all, while an empty place next to a comma gives an empty item:
    // "a,,b" becomes three items.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a,b", {"a", "b"}},
        {"a, b", {"a", "b"}},
        {"  a ,  b  ", {"a", "b"}},
        {"a b", {"a", "b"}},          // a blank also ends an item
        {"a,", {"a", ""}},            // a comma at the end adds an empty item
        {"a,,b", {"a", "", "b"}},
        {"\"a, b\",c", {"a, b", "c"}}, // quotes group
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitCommaDelimitedText(c.text), c.expected) << c.text;
}
