// The table of regional envelope readers.

#include "parsing/regionalreaders.h"

#include "parsing/dmparse.h"

// ---- other regions: their declarations ----
// (add the include of the other regions' reader header here)
#include "parsing/regionalreaders_more.h"
// ---- end of other regions' declarations ----

const QHash<QString, TRegionalReader>& RegionalReaders()
{
    static const QHash<QString, TRegionalReader> table{
        {QStringLiteral("us"),
         {[](TDmParse& P, const TXmlNode& F, const TXmlNode&, TSubmissionInfo* S) { ReadUSRegional(P, F, S); },
          nullptr}},
        {QStringLiteral("eu"),
         {[](TDmParse& P, const TXmlNode& F, const TXmlNode&, TSubmissionInfo* S) { ReadEURegional(P, F, S); },
          nullptr}},
        // ---- other regions: one line per region ----
        {QStringLiteral("ca"), {[](TDmParse& P, const TXmlNode& F, const TXmlNode&, TSubmissionInfo* S) { ReadCARegional(P, F, S); }, nullptr}},
        {QStringLiteral("jp"), {[](TDmParse& P, const TXmlNode&, const TXmlNode& R, TSubmissionInfo* S) { ReadJPRegional(P, R, S); }, &JPSequenceFixups}},
        {QStringLiteral("ch"), {[](TDmParse& P, const TXmlNode& F, const TXmlNode&, TSubmissionInfo* S) { ReadCHRegional(P, F, S); }, nullptr}},
        {QStringLiteral("gc"), {[](TDmParse& P, const TXmlNode& F, const TXmlNode&, TSubmissionInfo* S) { ReadGCRegional(P, F, S); }, nullptr}},
        {QStringLiteral("za"), {[](TDmParse& P, const TXmlNode& F, const TXmlNode&, TSubmissionInfo* S) { ReadZARegional(P, F, S); }, nullptr}},
        {QStringLiteral("au"), {[](TDmParse& P, const TXmlNode& F, const TXmlNode&, TSubmissionInfo* S) { ReadAURegional(P, F, S); }, nullptr}},
        {QStringLiteral("th"), {[](TDmParse& P, const TXmlNode& F, const TXmlNode&, TSubmissionInfo* S) { ReadTHRegional(P, F, S); }, nullptr}},
        {QStringLiteral("jo"), {[](TDmParse& P, const TXmlNode& F, const TXmlNode&, TSubmissionInfo* S) { ReadJORegional(P, F, S); }, nullptr}},
        {QStringLiteral("cn"), {[](TDmParse& P, const TXmlNode& F, const TXmlNode&, TSubmissionInfo* S) { ReadCNRegional(P, F, S); }, nullptr}},
        {QStringLiteral("tw"), {[](TDmParse& P, const TXmlNode& F, const TXmlNode&, TSubmissionInfo* S) { ReadTWRegional(P, F, S); }, &TWSequenceFixups}},
        {QStringLiteral("kr"), {[](TDmParse& P, const TXmlNode& F, const TXmlNode&, TSubmissionInfo* S) { ReadKRRegional(P, F, S); }, nullptr}},
        // {QStringLiteral("ca"), {[](TDmParse& P, const TXmlNode& F, const TXmlNode& R, TSubmissionInfo* S) {...}, nullptr}},
        // ---- end of other regions ----
    };
    return table;
}
