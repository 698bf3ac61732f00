/*
 * Checks how the seven display words held in a TOvrixConst react to XML text. valuesOf flattens
 * the public fields into an array of fixed order, so one comparison covers all seven and also
 * catches a change to a field that should have stayed as it was. The table cases each start from a
 * fresh object, feed it one text and compare with kBuiltIn or an altered copy. The last test keeps
 * one object through several calls instead, because values carry over from call to call.
 */
#include "core/ovrix/ovrixconst.h"

#include <gtest/gtest.h>

#include <QString>

#include <array>
#include <ostream>

// GoogleTest finds this printer by argument-dependent lookup, and QString lives in the global
// namespace, so the function has to stay outside the unnamed namespace below to be used in failure
// messages.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

using Values = std::array<QString, 7>;

// The order here sets the indexes that with and the expected arrays rely on: 1 is NoteOpenValue, 2
// is TaskCloseValue, 6 is RegulatoryApproved.
Values valuesOf(const TOvrixConst& c)
{
    return {c.NoteCloseValue,          c.NoteOpenValue,      c.TaskCloseValue,    c.ReviewRtatusNotReviewed,
            c.ReviewRtatusNeedAttention, c.ReviewRtatusQCPass, c.RegulatoryApproved};
}

const Values kBuiltIn = {"Closed", "Open", "Closed", "Not Reviewed", "Need Attention", "Q.C. Pass", "Approved"};

// The index must be 0 to 6, since operator[] does no range check. For example, with(1, "Offen")
// gives Closed, Offen, Closed and then the other four built-in words.
Values with(int index, const QString& value)
{
    Values v = kBuiltIn;
    v[index] = value;
    return v;
}

} // namespace

TEST(OvrixConst, StartsWithBuiltInTexts)
{
    TOvrixConst c;
    EXPECT_EQ(valuesOf(c), kBuiltIn);
}

struct OvrixCase
{
    const char* name;
    const char* xml;
    Values expected;
};

class OvrixDocument : public ::testing::TestWithParam<OvrixCase>
{
};

TEST_P(OvrixDocument, ReplacesNamedValues)
{
    TOvrixConst c;
    c.SetAllValueFromOvrix(QString::fromUtf8(GetParam().xml));
    // The generated test names are just case0, case1 and so on, so the readable name is added to
    // the message here.
    EXPECT_EQ(valuesOf(c), GetParam().expected) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OvrixDocument,
    ::testing::Values(
        OvrixCase{"one value", "<ovrix_const><note_open>Offen</note_open></ovrix_const>", with(1, "Offen")},
        OvrixCase{"empty element keeps the built-in word", "<ovrix_const><note_open/></ovrix_const>", kBuiltIn},
        OvrixCase{"empty element with end tag keeps it", "<ovrix_const><note_open></note_open></ovrix_const>", kBuiltIn},
        OvrixCase{"empty not-reviewed word keeps it",
                  "<ovrix_const><review_status_not_reviewed></review_status_not_reviewed></ovrix_const>", kBuiltIn},
        OvrixCase{"other letter case ignored", "<ovrix_const><Note_Open>X</Note_Open></ovrix_const>", kBuiltIn},
        OvrixCase{"empty text", "", kBuiltIn},
        OvrixCase{"not XML", "this is not xml", kBuiltIn},
        OvrixCase{"later entry wins",
                  "<ovrix_const><task_close>First</task_close><task_close>Second</task_close></ovrix_const>",
                  with(2, "Second")},
        OvrixCase{"root name not examined", "<anything><review_status_approved>OK</review_status_approved></anything>",
                  with(6, "OK")},
        OvrixCase{"unknown children ignored", "<ovrix_const><note_opened>X</note_opened><x/></ovrix_const>", kBuiltIn},
        OvrixCase{"only children of the root",
                  "<ovrix_const><group><note_open>Deep</note_open></group></ovrix_const>", kBuiltIn},
        OvrixCase{"broken document keeps what was read",
                  "<ovrix_const><note_close>Zu</note_close><task_close>",
                  Values{"Zu", "Open", "Closed", "Not Reviewed", "Need Attention", "Q.C. Pass", "Approved"}},
        OvrixCase{"all seven in any order",
                  "<ovrix_const>"
                  "<review_status_approved>a7</review_status_approved>"
                  "<review_status_qc_pass>a6</review_status_qc_pass>"
                  "<review_status_need_attention>a5</review_status_need_attention>"
                  "<review_status_not_reviewed>a4</review_status_not_reviewed>"
                  "<task_close>a3</task_close>"
                  "<note_open>a2</note_open>"
                  "<note_close>a1</note_close>"
                  "</ovrix_const>",
                  Values{"a1", "a2", "a3", "a4", "a5", "a6", "a7"}}),
    [](const ::testing::TestParamInfo<OvrixCase>& info) { return "case" + std::to_string(info.index); });

TEST(OvrixConst, ValuesStayTheServicesAfterAnEmptyFetch)
{
    TOvrixConst c;
    c.SetAllValueFromOvrix("<ovrix_const><note_close>Erledigt</note_close></ovrix_const>");
    // A null text changes nothing: the word from the first call stays and does not fall back to
    // the built-in Closed.
    c.SetAllValueFromOvrix(QString());
    EXPECT_EQ(c.NoteCloseValue, "Erledigt");
    c.SetAllValueFromOvrix("<ovrix_const><note_open>Offen</note_open></ovrix_const>");
    EXPECT_EQ(c.NoteCloseValue, "Erledigt");
    EXPECT_EQ(c.NoteOpenValue, "Offen");
}
