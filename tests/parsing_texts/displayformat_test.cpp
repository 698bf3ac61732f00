/*
 * Checks how codes from a submission become display texts, from single list lookups through
 * submission types per region up to whole sequence and leaf captions, and also how dates are
 * normalised and image numbers chosen. The fixture fills the settings tables of a parser; the free
 * functions take no settings argument and reach these tables through a shared context, so they
 * depend on a live parser. Submission types loaded into the application are asked before the
 * settings. Captions are built from the lower lookups, so one changed display text can fail tests
 * at several levels.
 */
#include "texts_fixture.h"

#include "core/common/commoncontext.h"
#include "parsing/displayformat.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A parser with settings tables filled for the lookups.
class DisplayFormat : public ::testing::Test
{
protected:
    // Codes and displays mostly sit in two parallel lists, where the same index joins a code to
    // its text. A lookup finds the index in the first list and reads the second.
    void SetUp() override
    {
        TSettings& s = parse.settings;
        // Takes the items alternately as code and display, so they must come in pairs. An odd
        // count would leave the last code without a display.
        auto pair = [](TStringList& codes, TStringList& displays, std::initializer_list<const char*> items) {
            bool code = true;
            for (const char* i : items) {
                (code ? codes : displays).Add(i);
                code = !code;
            }
        };
        pair(s.CASubmTypes, s.CASubmTpesDisp, {"presub", "Pre-submission", "nds", "New Drug Submission"});
        pair(s.EUSubmTypeNames, s.EUSubmTypeValueEX, {"initial-maa", "Initial MAA", "var-type2", "Variation Type II"});
        pair(s.EUAgencyCodes, s.EUAgencyNames, {"EU-EMA", "European Medicines Agency"});
        pair(s.GCSubmTypes, s.GCSubmTypesDisp, {"gc-a", "GC A", "gc-b", "GC B"});
        pair(s.ZASubmTypes, s.ZASubmTypesDisp, {"za-new", "ZA New"});
        pair(s.CHSubmTypes, s.CHSubmTypesDisp, {"ch-new", "CH New", "ch-var", "CH Variation"});
        // "de" is entered twice on purpose, so that DisplayByCode can show that the first entry
        // wins.
        pair(s.DestinationCodeNames, s.DestinationCodeValues, {"de", "Germany", "fr", "France", "de", "Duplicate"});
        pair(s.LangCodeList, s.LangNameList, {"en", "English"});
        pair(s.ProcedureTypeNames, s.ProcedureTypeValues, {"centralised", "Centralised Procedure"});
        pair(s.EfficacyDataType, s.EfficacyDTDisp, {"eff", "Efficacy"});
        pair(s.JOAgencyCodes, s.JOAgencyNames, {"jfda", "JFDA"});
        pair(s.GCAgencyCodes, s.GCAgencyNames, {"gcc", "GCC"});
        pair(s.JOSubmissionUnitTypeCodes, s.JOSubmissionUnitTypeDisps, {"initial", "Initial"});
        pair(s.EUSubmUnitTypeNames, s.EUSubmUnitTypeValues, {"reformat", "Reformat"});
        // Here the display comes from the object attached to the entry, not from a parallel list.
        s.PicDocTypesList.AddObject("pil", new TPicDocType("pil", "Patient Leaflet"));
        // The 3.3 tables hold objects with both texts. The "(3.3)" in the display lets tests tell
        // this table from the capitalised code, which would read "Original Application".
        auto* us33type = s.US33Feature->SubmissionTypes.Emplace();
        us33type->Code = "original-application";
        us33type->Display = "Original Application (3.3)";
        auto* us33app = s.US33Feature->ApplicationTypes.Emplace();
        us33app->Code = "nda";
        us33app->Display = "New Drug Application";
    }
    // The code may be a comma-separated list that shares one display. Loading even one type
    // changes where other codes are looked up, so tests call this only after checking what the
    // settings give, or when they want the loaded table.
    void LoadSubmissionType(const char* code, const char* display)
    {
        parse.app.AllSubmissionTypes.AddObject(code, new TSubmissionType(code, display));
    }

    TTestParse parse;
};

} // namespace

// ------------------------------------------------------------ building blocks

TEST_F(DisplayFormat, DisplayByCode)
{
    // Whether case matters is decided by the code list and not by the function: this list is
    // exact, while the local one below ignores case.
    const TSettings& s = parse.settings;
    EXPECT_EQ(GetDisplayByCode(s.DestinationCodeNames, s.DestinationCodeValues, "de"), "Germany"); // first wins
    EXPECT_EQ(GetDisplayByCode(s.DestinationCodeNames, s.DestinationCodeValues, "xx"), "xx");
    EXPECT_EQ(GetDisplayByCode(s.DestinationCodeNames, s.DestinationCodeValues, "DE"), "DE"); // exact list
    TStringList codes, shortDisplays;
    codes.Add("a");
    codes.Add("b");
    shortDisplays.Add("A");
    EXPECT_EQ(GetDisplayByCode(codes, shortDisplays, "b"), "b"); // display list too short
    // This list ignores case: "B" finds "b", whose display is missing.
    EXPECT_EQ(GetDisplayByCode(codes, shortDisplays, "B"), "B");
    EXPECT_EQ(GetDisplayByCode(codes, shortDisplays, "A"), "A");
    // So far "A" was both the display and the code, so a hit looked like a miss. A different
    // display proves that "A" really finds "a".
    shortDisplays.SetString(0, "Display a");
    EXPECT_EQ(GetDisplayByCode(codes, shortDisplays, "A"), "Display a");
}

TEST_F(DisplayFormat, LoadedSubmissionTypesListingSeveralCodes)
{
    // The list is split at commas and its entries are trimmed, but the code asked for is not:
    // "gc-b" is found and "gc-b " comes back with its blank. The empty entry after the last comma
    // must not give an empty code the shared display.
    LoadSubmissionType(" gc-a , gc-b,", "Shared display");
    struct Case
    {
        const char* code;
        const char* expected;
    } cases[] = {{"gc-a", "Shared display"}, {"gc-b", "Shared display"}, {"gc-b ", "gc-b "},
                 {"GC-B", "GC-B"},           {"", ""},                   {"other", "other"}};
    for (const Case& c : cases)
        EXPECT_EQ(GetLoadedSubmissionTypeDisplay(c.code), c.expected) << c.code;
}

// ------------------------------------------------------------ code lookups

TEST_F(DisplayFormat, LookupsReturnTheCodeWhenMissing)
{
    // The lookups share one signature, so a table of function pointers can run them all. A code
    // that isn't found comes back in the spelling it was given.
    struct Case
    {
        QString (*fn)(const QString&);
        const char* code;
        const char* expected;
    } cases[] = {
        {GetPicDocTypeDisplay, "pil", "Patient Leaflet"},
        {GetPicDocTypeDisplay, "PIL", "PIL"}, // exact
        {GetCASubmissionTypeDisplay, "nds", "New Drug Submission"},
        {GetCASubmissionTypeDisplay, "NDS", "NDS"}, // the ca lists are exact
        {GetEUAgencyName, "eu-ema", "European Medicines Agency"}, // agency lists ignore case
        {GetEUAgencyName, "EU-XX", "EU-XX"},
        {GetGCAgencyName, "gcc", "GCC"},
        {GetJOAgencyName, "jfda", "JFDA"},
        {GetJOSubmissionUnitTypeDisplay, "initial", "Initial"},
        {GetEUSubmissionUnitTypeValue, "reformat", "Reformat"},
        {GetDestinationCodeValue, "fr", "France"},
        {GetDestinationCodeValue, "zz", "zz"},
        {GetLanguageName, "en", "English"},
        {GetLanguageName, "xx", "xx"},
        {GetEUSubmissionTypeDisplay, "var-type2", "Variation Type II"},
        {GetEUSubmissionTypeDisplay, "unknown", "unknown"},
        {GetProcedureTypeValue, "centralised", "Centralised Procedure"},
        {GetProcedureTypeValue, "national", "national"},
        {GetEfficacyDataTypeDisplay, "eff", "Efficacy"},
        {GetJOSubmissionTypeDisplay, "jo-new", "jo-new"}, // no loaded table: the code itself
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.fn(c.code), c.expected) << c.code;
}

TEST_F(DisplayFormat, LoadedTableComesBeforeTheSettings)
{
    // Makes the loaded table non-empty. From now on the Canadian lookup relies on it alone, which
    // is why "presub" loses its display below.
    LoadSubmissionType("nds", "Loaded NDS");
    EXPECT_EQ(GetCASubmissionTypeDisplay("nds"), "Loaded NDS");
    EXPECT_EQ(GetCASubmissionTypeDisplay("presub"), "presub"); // settings are not asked any more
    // EU: a code the loaded table of one version lacks is looked up in the
    // settings' table of every version.
    LoadSubmissionType("maa", "Loaded MAA");
    EXPECT_EQ(GetEUSubmissionTypeDisplay("maa"), "Loaded MAA");
    EXPECT_EQ(GetEUSubmissionTypeDisplay("initial-maa"), "Initial MAA");
    EXPECT_EQ(GetEUSubmissionTypeDisplay("unknown"), "unknown");
    // The loaded table isn't divided by region, so a type loaded for the Canadian check answers
    // here too.
    EXPECT_EQ(GetJOSubmissionTypeDisplay("nds"), "Loaded NDS");
    EXPECT_EQ(GetJOSubmissionTypeDisplay("jo-new"), "jo-new");
}

TEST_F(DisplayFormat, ListsOfCodes)
{
    // A comma, a comma with a blank and a blank alone all separate codes, and the displays are
    // joined with ", " in the order given. Quotes keep "ch-var,ch-new" together as one item; no
    // such code exists, so its text comes back without the quotes.
    struct Case
    {
        QString (*fn)(const QString&);
        const char* codes;
        const char* expected;
    } cases[] = {
        {GetGCSubmissionTypesDisplay, "gc-a,gc-b", "GC A, GC B"},
        {GetGCSubmissionTypesDisplay, "gc-a, gc-b", "GC A, GC B"},
        {GetGCSubmissionTypesDisplay, "gc-a gc-b", "GC A, GC B"},
        {GetGCSubmissionTypesDisplay, "gc-x", "gc-x"},
        {GetGCSubmissionTypesDisplay, "", ""},
        {GetZASubmissionTypesDisplay, "za-new", "ZA New"},
        {GetCHSubmissionTypesDisplay, "ch-var,ch-new", "CH Variation, CH New"},
        {GetCHSubmissionTypesDisplay, "\"ch-var,ch-new\"", "ch-var,ch-new"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.fn(c.codes), c.expected) << c.codes;
}

TEST_F(DisplayFormat, USApplicationTypeIsUpperCased)
{
    // The 3.3 table is used only when region and version both fit. Here the region doesn't, so the
    // code itself is upper-cased; with "us" below it is the display that is upper-cased.
    parse.app.Region = "ca";
    parse.app.RegionDtdVersion = "3.3";
    EXPECT_EQ(GetUSApplicationTypeDisplay("nda"), "NDA");
    parse.app.Region = "us";
    EXPECT_EQ(GetUSApplicationTypeDisplay("nda"), "NEW DRUG APPLICATION");
    parse.app.RegionDtdVersion = "2.01";
    EXPECT_EQ(GetUSApplicationTypeDisplay("nda"), "NDA");
    // A version that can't be read as a number must not fail the call; the code is still
    // upper-cased.
    parse.app.RegionDtdVersion = "not a number";
    EXPECT_EQ(GetUSApplicationTypeDisplay("bla"), "BLA");
}

TEST(DisplayFormatWithoutParser, LookupsWithoutSettingsGiveTheCode)
{
    // Guards the premise: a parser still registered in the context would supply settings and
    // change the results below.
    ASSERT_FALSE(DisplayFormatContext().Settings);
    EXPECT_EQ(GetEUAgencyName("EU-EMA"), "EU-EMA");
    // Splitting and joining need no settings, so the missing blank after the comma is added even
    // though neither code is known.
    EXPECT_EQ(GetGCSubmissionTypesDisplay("a,b"), "a, b");
    EXPECT_EQ(GetPicDocTypeDisplay("pil"), "pil");
    // Without tables the US type falls back to capitalising the words of the code.
    EXPECT_EQ(getFormatedSubmissionType("initial-application", "us"), "Initial Application");
}

// ------------------------------------------------------------ submission types

TEST(CapitalisedCode, DashSeparatedWords)
{
    // Dashes and blanks both separate words, and empty pieces vanish, so "--annual--report" leaves
    // two words. The first letter of a word is raised, but a leading "é" stays as it is.
    struct Case
    {
        const char* in;
        const char* out;
    } cases[] = {{"initial-application", "Initial Application"},
                 {"--annual--report", "Annual Report"},
                 {"already Upper-case", "Already Upper Case"},
                 {"ébauche-x", "ébauche X"},
                 {"", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(getFormatedSubmissionType(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST_F(DisplayFormat, SubmissionTypeForARegion)
{
    // Needed for the "us" row, which otherwise wouldn't reach the 3.3 table.
    parse.app.RegionDtdVersion = "3.3";
    // No type is loaded here, so the region alone decides. Korea gets the capitalised code, the
    // regions with tables get the display, and the rest return the code unchanged.
    struct Case
    {
        const char* type;
        const char* region;
        const char* expected;
    } cases[] = {
        {"new-application", "kr", "New Application"},
        {"new-application", "jp", "new-application"},
        {"original-application", "us", "Original Application (3.3)"},
        {"initial-maa", "eu", "Initial MAA"},
        {"nds", "ca", "New Drug Submission"},
        {"gc-a,gc-b", "gc", "GC A, GC B"},
        {"jo-new", "jo", "jo-new"},
        {"xx", "tw", "xx"},
        {"xx", "cn", "xx"},
        {"xx", "au", "xx"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse.getFormatedSubmissionType(c.type, c.region), c.expected) << c.type << " " << c.region;
    // With the older version the 3.3 table is passed over and the capitalised code appears,
    // without "(3.3)".
    parse.app.RegionDtdVersion = "2.01";
    EXPECT_EQ(parse.getFormatedSubmissionType("original-application", "us"), "Original Application");
}

TEST_F(DisplayFormat, SubmissionTypeFromTheLoadedTableIsReturnedAsItStands)
{
    // The blanks around the display are kept in the result, whereas those around codes, as in "a ,
    // b" below, are trimmed before matching.
    LoadSubmissionType("new-application", " Loaded display ");
    LoadSubmissionType("a , b", "Pair");
    EXPECT_EQ(parse.getFormatedSubmissionType("new-application", "kr"), " Loaded display ");
    EXPECT_EQ(parse.getFormatedSubmissionType("b", "kr"), "Pair");
    // A display of blanks alone counts as none, so the Korean rule applies and "blank" becomes
    // "Blank".
    LoadSubmissionType("blank", "  ");
    EXPECT_EQ(parse.getFormatedSubmissionType("blank", "kr"), "Blank"); // a blank display goes by region
}

TEST_F(DisplayFormat, EUTypesAndDescriptionsJoined)
{
    // A display appears once even if its code is repeated, and "INITIAL-MAA" counts as the same
    // code in another case.
    EXPECT_EQ(JoinSubmissionTypeDisplays({"initial-maa", "var-type2", "INITIAL-MAA"}), "Initial MAA, Variation Type II");
    EXPECT_EQ(JoinSubmissionTypeDisplays({"initial-maa", "initial-maa"}), "Initial MAA");
    // Blank entries are skipped. "initial" is dropped as well, since the first description already
    // contains it when case is ignored. The separator is a bar followed by a blank.
    EXPECT_EQ(JoinSubmissionDescriptions({"Initial application for X", " ", "initial", "Second"}),
              "Initial application for X| Second");
    EXPECT_EQ(JoinSubmissionDescriptions({}), "");

    TSubmissionInfo sub;
    sub.Region = "eu";
    sub.M1DTDVersion = "3.1";
    // Region and version alone give nothing to join, so both results are empty and not an error.
    EXPECT_EQ(parse.GetFormatEUSubmissionType(&sub), "");
    EXPECT_EQ(parse.GetFormatEUSubmissionDesc(&sub), "");
}

// ------------------------------------------------------------ sequence captions

TEST_F(DisplayFormat, SequenceCaptionPerRegion)
{
    // Gives the Australian 3.1 row a code to translate; the other rows show the description as it
    // is written.
    parse.settings.AU31Feature->SequenceDescriptions.Emplace();
    parse.settings.AU31Feature->SequenceDescriptions[0]->Code = "au-desc";
    parse.settings.AU31Feature->SequenceDescriptions[0]->Display = "AU description";
    // The region decides what follows the number. Most show the description in angle brackets,
    // "kr" and "eaeu" show the date in round ones and ignore the description, and "jp" puts the
    // application number in front. Empty parts take their brackets with them.
    struct Case
    {
        const char* region;
        const char* m1;
        const char* desc;
        const char* date;
        const char* expected;
    } cases[] = {
        {"us", "2.01", "Original", "20190307", "0003 <Original>"},
        {"us", "3.3", "Original", "20190307", "0003"}, // no applications in the set
        {"ca", "", "", "20190307", "0003"},
        {"ca", "", "Response", "", "0003 <Response>"},
        {"gc", "", "Initial", "", "0003 <Initial>"},
        {"au", "3.1", "au-desc", "", "0003 <AU description>"},
        {"au", "3.0", "other", "", "0003 <other>"},
        {"kr", "", "ignored", "07-Mar-19", "0003 (2019-03-07)"},
        {"eaeu", "", "", "20190307", "0003 (2019-03-07)"},
        {"kr", "", "", "", "0003"},
        {"jp", "", "", "20190307", "APP1-0003"},
    };
    for (const Case& c : cases) {
        // A new object for each row keeps values of one region out of the next.
        TSubmissionInfo s;
        s.Region = c.region;
        s.M1DTDVersion = c.m1;
        s.SequenceNumber = "0003";
        s.ApplicationNumber = "APP1";
        s.SequenceDescription = c.desc;
        s.SubmissionDate = c.date;
        EXPECT_EQ(parse.GetFormatSubmissionCaption(&s), c.expected) << c.region << " " << c.desc;
    }
    // A null submission is allowed and gives an empty caption.
    EXPECT_EQ(parse.GetFormatSubmissionCaption(nullptr), "");
}

// ------------------------------------------------------------ leaf captions

namespace {

// Links a node to a leaf and the leaf to a submission, all members of the fixture. A test changes
// one of them and calls Caption, which always formats the same node.
class LeafCaption : public DisplayFormat
{
protected:
    void SetUp() override
    {
        // Must run as well, because it fills the table from which "nds" gets its display.
        DisplayFormat::SetUp();
        // Supplies the one text that captions of deleted leaves need; any other key gives an empty
        // string.
        CommonContext().GetCommonStr = [](const QString& key) {
            return key == "str.delete.Upper" ? QStringLiteral("DELETED") : QString();
        };
        sub.Region = "ca";
        sub.SequenceNumber = "0003";
        sub.SubmissionDate = "20190307";
        sub.SubmissionType = "nds";
        leaf.title = "Cover letter";
        leaf.containerFile = "/app/0003/index.xml";
        // Plain pointers to fixture members, valid as long as the test object lives. Later changes
        // to sub therefore show up in the next caption without linking again.
        leaf.SubmInfo = &sub;
        node.NodeType = ntLeaf;
        node.LeafInfo = &leaf;
    }
    // The common context outlives the fixture, so the function is removed here to keep it from
    // reaching later tests.
    void TearDown() override { CommonContext().GetCommonStr = nullptr; }
    // Besides returning the caption, the call updates the colour texts in the node, which some
    // tests read afterwards.
    QString Caption(bool seq, bool date, bool type)
    {
        config.ShowSequence = seq;
        config.ShowSubmissionDate = date;
        config.ShowSubmissionType = type;
        return parse.GetFormattedLeafTitle(&node, &config);
    }

    TSubmissionInfo sub;
    TLeafInfo leaf;
    TItemNodeInfo node;
    // The C locale keeps the configuration independent of the machine's regional settings.
    TConfigItem config{QLocale::c()};
};

} // namespace

TEST_F(LeafCaption, SwitchCombinations)
{
    // The parts always come in the order sequence, date, type, joined by slashes. A part switched
    // off takes its slash along, and with all three off the brackets disappear too.
    struct Case
    {
        bool seq, date, type;
        const char* expected;
    } cases[] = {
        {true, true, true, "Cover letter <0003/2019-03-07/New Drug Submission>"},
        {false, true, true, "Cover letter <2019-03-07/New Drug Submission>"},
        {true, false, false, "Cover letter <0003>"},
        {false, false, true, "Cover letter <New Drug Submission>"},
        {false, false, false, "Cover letter"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Caption(c.seq, c.date, c.type), c.expected) << c.seq << c.date << c.type;
    // Read after the last row, which has all switches off, so such a call must not clear these
    // texts. They hold the formatted date and the display, without brackets.
    EXPECT_EQ(node.colorSDateText, "2019-03-07");
    EXPECT_EQ(node.colorSTypeText, "New Drug Submission");
}

TEST_F(LeafCaption, SequenceTextIsStoredOnlyWhenShown)
{
    // A made-up value shows whether the call writes the field: it survives while the sequence is
    // hidden and is replaced once it is shown.
    node.colorSequenceText = "earlier";
    Caption(false, true, true);
    EXPECT_EQ(node.colorSequenceText, "earlier");
    Caption(true, true, true);
    EXPECT_EQ(node.colorSequenceText, "0003");
}

TEST_F(LeafCaption, DeletedLeaves)
{
    // The marker normally takes the place of the title. In the "eaeu" region below the title stays
    // and the marker follows it.
    leaf.operation = "delete";
    EXPECT_EQ(Caption(true, false, false), "[DELETED] <0003>");
    sub.Region = "eaeu";
    sub.SubmissionType = "";
    EXPECT_EQ(Caption(true, false, false), "Cover letter [DELETED] <0003>");
}

TEST_F(LeafCaption, KoreanTitlesLoseTheSectionValueAndBrackets)
{
    sub.Region = "kr";
    sub.SubmissionType = "new-application";
    leaf.title = "[1.1] Cover letter 1.1";
    leaf.SectionValue = "1.1";
    // Taking "1.1" out of "[1.1] Cover letter 1.1" leaves "[] Cover letter ", and without the
    // brackets " Cover letter ". Nothing is trimmed, so the blank before the type makes two in a
    // row.
    EXPECT_EQ(Caption(false, false, true), " Cover letter  <New Application>");
}

TEST_F(LeafCaption, RegionTypeTexts)
{
    // The date is switched on but empty in every row, so no slash may appear before the type.
    // Where the region yields no type text either, just the title is left.
    struct Case
    {
        const char* region;
        const char* m1;
        const char* type;
        const char* expected;
    } cases[] = {
        {"us", "2.01", "original-application", "Cover letter <Original Application>"},
        {"us", "3.3", "original-application", "Cover letter"}, // empty application set
        {"jp", "", "jp-type", "Cover letter <jp-type>"},
        {"ch", "", "ch-new, ch-var", "Cover letter <CH New, CH Variation>"},
        {"gc", "", "gc-a", "Cover letter <GC A>"},
        {"za", "", "za-new", "Cover letter <ZA New>"},
        {"au", "", "au-type", "Cover letter <au-type>"},
        {"cn", "", "cn-type", "Cover letter"},
        {"tw", "", "tw-type", "Cover letter"}, // no date and no type for tw
    };
    for (const Case& c : cases) {
        sub.Region = c.region;
        sub.M1DTDVersion = c.m1;
        sub.SubmissionType = c.type;
        sub.SubmissionDate = "";
        EXPECT_EQ(Caption(false, true, true), c.expected) << c.region;
    }
}

TEST_F(LeafCaption, NotALeafGivesAnEmptyCaption)
{
    // Each step breaks one condition and restores it before the next, so every empty caption has a
    // single cause. A file name of blanks counts as missing.
    leaf.containerFile = "  ";
    EXPECT_EQ(Caption(true, true, true), "");
    leaf.containerFile = "/app/0003/index.xml";
    leaf.SubmInfo = nullptr;
    EXPECT_EQ(Caption(true, true, true), "");
    leaf.SubmInfo = &sub;
    node.NodeType = ntSection;
    EXPECT_EQ(Caption(true, true, true), "");
    EXPECT_EQ(parse.GetFormattedLeafTitle(nullptr, &config), "");
}

// ------------------------------------------------------------ dates and images

TEST(SubmissionDate, Normalised)
{
    // "07-Mar-19" is split at the dashes, the month becomes a number, "20" is put before the year,
    // and day and year change places. Eight digits are cut after the fourth and sixth; "2019" has
    // nothing for month and day, so only the dashes follow. Other dashed forms stay as they are.
    struct Case
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"07-Mar-19", "2019-03-07"},
        {"07-MAR-19", "2019-03-07"},
        {"07-Xyz-19", "2019-Xyz-07"}, // unknown month stays, in the middle
        {"2019-03-07", "2019-03-07"},
        {"7-3-2019", "7-3-2019"},
        {"20190307", "2019-03-07"},
        {"2019", "2019--"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(getFormattedSubmissionDate(c.in), c.out) << c.in;
}

TEST(SubmissionDate, MonthNumbers)
{
    EXPECT_EQ(GetMonthNumber("jan"), "01");
    EXPECT_EQ(GetMonthNumber("Sep"), "09");
    EXPECT_EQ(GetMonthNumber("DEC"), "12");
    // Just the three-letter names are known. A longer one is not shortened to fit but returned
    // unchanged.
    EXPECT_EQ(GetMonthNumber("sept"), "sept");
}

TEST(ImageIndex, Tree)
{
    // The extension is compared without case, and a closing brace after it is tolerated. A dot in
    // a folder name doesn't count, so "folder.pdf/file" gets 12, the number for names without a
    // known extension.
    struct Case
    {
        const char* url;
        int index;
    } cases[] = {
        {"m1/cover.PDF", 2},   {"m1/cover.pdf}", 2},  {"a.doc", 3},           {"a.DOCX", 3},
        {"a.xml", 4},          {"a.xpt", 5},          {"a.sas", 5},           {"a.zip", 11},
        {"a.rar", 11},         {"a.txt", 15},         {"a.rtf", 3},           {"a.htm", 22},
        {"a.html", 22},        {"a.xls", 23},         {"a.xlsx", 23},         {"a.jpg", 24},
        {"a.jpeg", 24},        {"a.gif", 25},         {"a.png", 26},          {"m1/noextension", 12},
        {"folder.pdf/file", 12}, {"C:pdf", 12},       {"", 12},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetImageIndex(c.url), c.index) << c.url;
}

TEST(ImageIndex, Notes)
{
    // Notes have their own numbering, which must not be mixed with that of the tree. Here "a.rtf"
    // shares 15 with text files instead of going with the Word types, a bare "pdf" counts as an
    // extension, and 21 is the number for everything unknown.
    struct Case
    {
        const char* url;
        int index;
    } cases[] = {
        {"a.pdf", 10}, {"a.docx", 11}, {"a.xml", 12}, {"a.xpt", 13}, {"a.zip", 14}, {"a.txt", 15},
        {"a.rtf", 15}, {"a.html", 16}, {"a.htm", 16}, {"a.xls", 17}, {"a.jpeg", 18}, {"a.JPG", 18},
        {"a.gif", 19}, {"a.png", 20}, {"a.bin", 21},  {"pdf", 10},   {"", 21},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetImageIndexForNotes(c.url), c.index) << c.url;
}
