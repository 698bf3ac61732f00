/*
 * Pins down the parser's text operations that need no title files: name=value lists,
 * version-dependent renaming of m1 sections, caption and attribute texts, string replacement and
 * category comparison. Most tests fill the members of a TTestParse or parse a small XML string,
 * call an operation and compare the result; static helpers are called without a parser. The last
 * test uses a parser whose accessors return null and expects echoed input, empty results or logged
 * errors.
 */
#include "texts_fixture.h"

#include "core/model/stfmodel.h"

#include <gtest/gtest.h>

#include <memory>

// ------------------------------------------------------------ name=value lists

TEST(NameValueList, LookupIgnoresCaseAndEmptyValueRemoves)
{
    TStringList list;
    SetNameValue(list, "m1-a", "First");
    SetNameValue(list, "M1-A", "Second"); // same name, other case: overwritten
    // The value itself holds an equals sign. It must come back whole as x=y, so the name ends at
    // the first one.
    SetNameValue(list, "m1-b", "x=y");
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(GetNameValue(list, "m1-a"), "Second");
    EXPECT_EQ(GetNameValue(list, "m1-b"), "x=y");
    EXPECT_EQ(NameOfEntry(list, 1), "m1-b");
    // An empty value deletes the entry, so Count() drops to 1 and an empty lookup result stands
    // for a missing name.
    SetNameValue(list, "m1-a", "");
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(GetNameValue(list, "m1-a"), "");
}

// ------------------------------------------------------------ section change history

namespace {

class SpecHistory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The arguments are old name, new name, from-version and to-version. The two ch entries
        // share one old name with touching ranges, 1.0 to 1.3 and 1.3 to 1.5, so that both can
        // apply to the same application.
        parse.settings.USeCTDSpecUniqueList.Emplace("m1-old", "m1-new", "2.0", "2.3");
        parse.settings.CHeCTDSpecUniqueList.Emplace("m1-a", "m1-a-first", "1.0", "1.3");
        parse.settings.CHeCTDSpecUniqueList.Emplace("m1-a", "m1-a-second", "1.3", "1.5");
    }
    QString Latest(const char* region, const char* version, const char* name)
    {
        // The lookup takes region and version from the application object, so both have to be set
        // before the call.
        parse.app.Region = region;
        parse.app.RegionDtdVersion = version;
        return parse.GetLatestSpecSectionName(name);
    }
    TTestParse parse;
};

} // namespace

TEST_F(SpecHistory, EntryAppliesAboveItsFromVersionOrFromItsToVersion)
{
    // For ch 1.2 just the first entry applies, as 1.2 is above 1.0 but not above 1.3. For 1.4 both
    // apply, but only the first has a to-version (1.3) that is not above 1.4, so m1-a-first wins.
    // For 1.6 both to-versions, 1.3 and 1.5, qualify and the later entry gives m1-a-second.
    struct Case
    {
        const char* region;
        const char* version;
        const char* name;
        const char* expected;
    } cases[] = {
        {"us", "2.0", "m1-old", "m1-old"},  // equal to the from-version: old name stays
        {"us", "1.0", "m1-old", "m1-old"},  // below the range
        {"us", "2.01", "m1-old", "m1-new"}, // above the from-version
        {"us", "3.3", "m1-old", "m1-new"},  // above the to-version
        {"us", "3.3", "M1-OLD", "M1-OLD"},  // names compare exactly
        {"us", "3.3", "m1-other", "m1-other"},
        {"jp", "3.3", "m1-old", "m1-old"},  // no history for the region
        {"eu", "3.3", "m1-old", "m1-old"},  // the region's list is empty
        // ch: one applicable entry gives its name; several: the last whose
        // to-version is not above the application's version.
        {"ch", "1.2", "m1-a", "m1-a-first"},
        {"ch", "1.4", "m1-a", "m1-a-first"},
        {"ch", "1.6", "m1-a", "m1-a-second"},
        {"ch", "1.0", "m1-a", "m1-a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Latest(c.region, c.version, c.name), c.expected) << c.region << " " << c.version << " " << c.name;
}

TEST_F(SpecHistory, UpdateRenamesM1ElementsRecursively)
{
    // Version 3.3 lies above the 1.0 limits of these entries, so they all apply. A name that stays
    // unchanged below does so because of its place in the tree, not because of the version.
    parse.settings.USeCTDSpecUniqueList.Emplace("m1-child-old", "m1-child-new", "1.0", "1.0");
    parse.settings.USeCTDSpecUniqueList.Emplace("m1-empty-old", "m1-empty-new", "1.0", "1.0");
    parse.settings.USeCTDSpecUniqueList.Emplace("m1-inside-old", "m1-inside-new", "1.0", "1.0");
    parse.app.Region = "us";
    parse.app.RegionDtdVersion = "3.3";
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromText("<root>"
                                 "<m1-old><m1-child-old><leaf ID='a'/></m1-child-old></m1-old>"
                                 "<m1-empty-old/>"
                                 "<m2-x><m1-inside-old><leaf ID='b'/></m1-inside-old></m2-x>"
                                 "<leaf ID='c'/>"
                                 "</root>"));
    TXmlNode root = doc.DocumentElement();
    parse.UpdateLatestSpecSectionName(root);
    QStringList names;
    for (const TXmlNode& n : root.ChildElements())
        names << n.NodeName();
    // The childless m1-empty-old keeps its name although an entry applies to it. m2-x is no m1
    // element, so it is neither renamed nor entered.
    EXPECT_EQ(names, (QStringList{"m1-new", "m1-empty-old", "m2-x", "leaf"}));
    EXPECT_EQ(root.ChildElements()[0].FirstChildElement().NodeName(), "m1-child-new");
    EXPECT_EQ(root.ChildElements()[2].FirstChildElement().NodeName(), "m1-inside-old"); // not descended
    TXmlNode none;
    parse.UpdateLatestSpecSectionName(none); // nothing happens
}

// ------------------------------------------------------------ caption functions

TEST(CaptionTexts, UniqueTextsJoinedIgnoringCase)
{
    // The first spelling wins: b is dropped because B is already there, and the order of first
    // appearance is kept.
    EXPECT_EQ(TDmParseTexts::JoinUniqueTexts({"A", "B", "b", "C"}), "A, B, C");
    EXPECT_EQ(TDmParseTexts::JoinUniqueTexts({}), "");
}

TEST(CaptionTexts, EUCaptionLeavesTheCaptionWithoutINNs)
{
    TTestParse parse;
    parse.app.Caption = "Before";
    TSubmissionInfo sub;
    sub.Region = "eu";
    // The submission carries just a region and a DTD version. Whichever version is set, the empty
    // one included, the caption has to stay as it was.
    for (const char* v : {"", "2.0", "3.0.1", "3.1"}) {
        sub.M1DTDVersion = v;
        parse.SpecialBuildForEUApplicationRootCaption(&sub);
        EXPECT_EQ(parse.app.Caption, "Before") << v;
    }
    parse.SpecialBuildForEUApplicationRootCaption(nullptr);
    EXPECT_EQ(parse.GetEUEnvelopSeqNumber(nullptr), "");
    EXPECT_EQ(parse.GetEUEnvelopECTDNumbers(nullptr), "");
}

TEST(CaptionTexts, AllSequencesOldestFirst)
{
    TTestParse parse;
    // Added newest first, so a result that merely followed the order of insertion would fail.
    for (const char* n : {"0002", "0001", "0000"}) {
        auto s = std::make_unique<TSubmissionInfo>();
        s->SequenceNumber = n;
        ASSERT_TRUE(parse.app.AddToSubmissionList(s));
    }
    EXPECT_EQ(parse.GetAllSequences(), (QStringList{"0000", "0001", "0002"}));
}

TEST(CaptionTexts, NodePropertiesLastAttributeFirstWithoutLeafAttributes)
{
    TTestParse parse;
    // LeafAttrList names the attributes to leave out. The other lists work in pairs, code and
    // display text: de is shown as Germany and fr as French, while a value found in no list, such
    // as it, is shown as it stands.
    parse.settings.LeafAttrList.Add("id");
    parse.settings.DestinationCodeNames.Add("de");
    parse.settings.DestinationCodeValues.Add("Germany");
    parse.settings.LangCodeList.Add("fr");
    parse.settings.LangNameList.Add("French");
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromText("<r><a ID='x' country='de' status='current'/>"
                                 "<b xml:lang='fr' Country='it'/><c/></r>"));
    const QList<TXmlNode> e = doc.DocumentElement().ChildElements();
    // ID is missing from the text although the list holds id, so the exclusion ignores case.
    EXPECT_EQ(parse.GetNodePropertiesText(e[0]), " [status: current] [country: Germany]");
    EXPECT_EQ(parse.GetNodePropertiesText(e[1]), " [Country: it] [xml:lang: French]");
    EXPECT_EQ(parse.GetNodePropertiesText(e[2]), "");
    EXPECT_EQ(parse.GetNodePropertiesText(TXmlNode()), "");

    // Prefixed and non-ASCII names; a change of the list is seen at once.
    ASSERT_TRUE(doc.LoadFromText(QString::fromUtf8("<r xmlns:x='urn:x'><a x:Role='r' \xC3\x9C" "ber='u' ID='i'/></r>")));
    const TXmlNode a = doc.DocumentElement().FirstChildElement();
    EXPECT_EQ(parse.GetNodePropertiesText(a), QString::fromUtf8(" [\xC3\x9C" "ber: u] [x:Role: r]"));
    // X:ROLE has to match x:Role with its prefix, and üBER has to match Über, so the case folding
    // must reach beyond ASCII.
    parse.settings.LeafAttrList.Add("X:ROLE");
    parse.settings.LeafAttrList.Add(QString::fromUtf8("\xC3\xBC" "BER"));
    EXPECT_EQ(parse.GetNodePropertiesText(a), "");
    parse.settings.LeafAttrList.Clear();
    EXPECT_EQ(parse.GetNodePropertiesText(a), QString::fromUtf8(" [ID: i] [\xC3\x9C" "ber: u] [x:Role: r]"));
}

TEST(CaptionTexts, AttributeAndElementTexts)
{
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromText("<r><title lang='en'>Cover letter</title></r>"));
    const TXmlNode t = doc.DocumentElement().FirstChildElement();
    EXPECT_EQ(TDmParseTexts::GetAttributeText(t, "lang"), "en");
    EXPECT_EQ(TDmParseTexts::GetAttributeText(t, "missing"), "");
    EXPECT_EQ(TDmParseTexts::GetAttributeText(TXmlNode(), "lang"), "");

    // The name is compared without regard to case. An empty or blank name sets no condition on the
    // node, while a different name gives an empty text instead of the content.
    struct Case
    {
        const char* name;
        const char* expected;
    } cases[] = {{"TITLE", "Cover letter"}, {"title", "Cover letter"}, {"  ", "Cover letter"},
                 {"", "Cover letter"},      {"name", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(TDmParseTexts::GetNodeTextIfNamed(t, c.name), c.expected) << c.name;
    EXPECT_EQ(TDmParseTexts::GetNodeTextIfNamed(TXmlNode(), ""), "");
}

TEST(CaptionTexts, VariantTexts)
{
    // An invalid variant and one holding a null string both give an empty text; a number gives its
    // decimal digits.
    EXPECT_EQ(TDmParseTexts::GetStrFromOleVariant(QVariant()), "");
    EXPECT_EQ(TDmParseTexts::GetStrFromOleVariant(QVariant(QString())), "");
    EXPECT_EQ(TDmParseTexts::GetStrFromOleVariant(QVariant(42)), "42");
    EXPECT_EQ(TDmParseTexts::GetStringFromOleVariant(QVariant(QStringLiteral("text"))), "text");
}

TEST(CaptionTexts, WideStrReplace)
{
    // Replacing all starts over after a hit where that can end: "X <A, , >" becomes "X <A, >" and
    // then "X <A>". When the new text contains the old one, as "--" contains "-", a single pass
    // has to do. An empty search text gives the input back unchanged.
    struct Case
    {
        const char* str;
        const char* oldP;
        const char* newP;
        TReplaceFlags flags;
        const char* expected;
    } cases[] = {
        {"no line break", "\r", "", rfReplaceAll, "no line break"},
        {"a\rb\rc", "\r", "", rfReplaceAll, "abc"},
        {"a\rb\rc", "\r", "", 0, "ab\rc"},                 // first only
        {"X <A, , >", ", >", ">", rfReplaceAll, "X <A>"},  // pieces joined by a replacement go too
        {"Ab ab", "ab", "x", rfReplaceAll | rfIgnoreCase, "Ab x"}, // ignore-case has no effect
        {"a-b", "-", "--", rfReplaceAll, "a--b"},          // would never end when restarted
        {"abc", "", "x", rfReplaceAll, "abc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TDmParseTexts::WideStrReplace(c.str, c.oldP, c.newP, c.flags), c.expected) << c.str;
}

TEST(CaptionTexts, CategoryInListComparesAllThreeExactly)
{
    TSTFCategory a, b, probe;
    a.Name = "species";
    a.InfoType = "ich";
    a.Value = "rat";
    b.Name = "route";
    b.InfoType = "ich";
    b.Value = "oral";
    const QList<TSTFCategory*> list{&a, &b};
    // probe is a separate object with the same contents as a, so a match shows that the fields are
    // compared and not the pointers. Changing rat to Rat is then enough to lose the match.
    probe.Name = "species";
    probe.InfoType = "ich";
    probe.Value = "rat";
    EXPECT_TRUE(TDmParseTexts::isCategoryExitsInCategoryList(list, &probe));
    probe.Value = "Rat";
    EXPECT_FALSE(TDmParseTexts::isCategoryExitsInCategoryList(list, &probe));
    EXPECT_FALSE(TDmParseTexts::isCategoryExitsInCategoryList(list, nullptr));
    EXPECT_FALSE(TDmParseTexts::isCategoryExitsInCategoryList({}, &a));
}

// ------------------------------------------------------------ before the parser's objects exist

namespace {

// An inherited operation that used one of these pointers without a null check would crash in the
// test below.
class TEmptyParse : public TDmParseTexts
{
public:
    TApplicationInfo* App() const override { return nullptr; }
    TBackboneInfoManager* Backbones() const override { return nullptr; }
    TSettings* Settings() const override { return nullptr; }
    TConfigItem* Config() const override { return nullptr; }
};

} // namespace

TEST(EmptyParser, EveryOperationDoesTheHarmlessThing)
{
    TEmptyParse parse;
    LogCapture log;
    parse.LoadNodeTitleFile();
    parse.ParseTitleList("us"); // no file chosen: logged, nothing read
    // One error is for the region's title file, the other for the study file-tag titles, which
    // ParseTitleList() reads in the same call.
    EXPECT_EQ(log.Errors().size(), 2);
    parse.PromptTocLanguage("us");
    // Lookups of an object or a display text give null or an empty string, while those that
    // translate a name give the name back.
    EXPECT_EQ(parse.GetConfigNodeTitleLang("us"), nullptr);
    EXPECT_EQ(parse.GetTocLangDisplay("en"), "");
    EXPECT_EQ(parse.GetLatestSpecSectionName("m1-x"), "m1-x");
    EXPECT_EQ(parse.GetTitleFromTitleList(QString("m1-x"), "us", true), "m1-x");
    EXPECT_EQ(parse.GetAllSequences(), QStringList());
    EXPECT_EQ(parse.getFormatedSubmissionType("nds", "ca"), "nds");
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromText("<a ID='1'/>"));
    // Without settings there is no exclusion list, so ID is shown here, unlike in the tests with a
    // filled LeafAttrList.
    EXPECT_EQ(parse.GetNodePropertiesText(doc.DocumentElement()), " [ID: 1]");
}
