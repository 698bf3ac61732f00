/*
 * Checks how title files are found, chosen, read and searched for each region. A scan of the title
 * folder fills the manager's list of regions and languages, LoadNodeTitleFile() copies the
 * configuration's chosen paths into the manager, and ParseTitleList() reads those paths into the
 * lists the lookups search. A new choice therefore shows only after the last two steps have run
 * again, in that order. The NodeTitles fixture points the process-wide application folder at test
 * data and resets it afterwards. Further tests cover failed readings, the language prompt and the
 * shipped files.
 */
#include "texts_fixture.h"

#include "core/common/commoncontext.h"
#include "core/folders/folders.h"
#include "parsing/displayformat.h"
#include "core/lang/mainwindowservices.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// The macro has to expand to a string literal, because it is joined to the rest of the path by
// literal concatenation.
const QString kProgram = QStringLiteral(CORVANE_TEST_DATA "/parsing_texts/program/");

// A parser over the fixture program folder, with the configuration's choices
// being the scanned entries themselves (as the main window sets them up).
class NodeTitles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order matters: the scan looks below the overridden folder, the configuration takes
        // its list from the scan, and LoadNodeTitleFile() copies the chosen paths from that list.
        SetAppDirOverride(kProgram);
        parse.ScanNodeTitleLanguages(&parse.manager);
        // Both lists hold the same entry pointers, so a file set through the manager's entry in
        // Choose() is what LoadNodeTitleFile() finds in the configuration.
        parse.config.TocLangSettingList = parse.manager.NodeTitleLangList;
        // ParseTitleList() reads the study file-tag titles from this path, whatever the region.
        parse.manager.STFFileTagTitleURL = GetSystemDir() + QStringLiteral("STF-Valid-Values-Latest.xml");
        parse.LoadNodeTitleFile();
    }
    // The override outlives the fixture unless it is reset, and would then redirect the tests that
    // follow.
    void TearDown() override { SetAppDirOverride(QString()); }

    TNodeTitleLanguage* Entry(const QString& region) { return parse.manager.GetNodeTitleLang(region); }
    // Changes the path of the region's entry and passes it on to the manager, but reads no titles;
    // a test has to call ParseTitleList() for that. If the region has no entry, the assertion
    // leaves just this helper and the calling test runs on.
    void Choose(const QString& region, const QString& file)
    {
        TNodeTitleLanguage* e = Entry(region);
        ASSERT_NE(e, nullptr);
        e->SelectLangFile = GetNodeTitleDir() + region + QLatin1Char('/') + file;
        parse.LoadNodeTitleFile();
    }

    TTestParse parse;
};

} // namespace

// ------------------------------------------------------------ scan and choice

TEST_F(NodeTitles, ScanFindsOneEntryPerRegionFolderInNameOrder)
{
    QStringList regions;
    for (const TNodeTitleLanguage* e : parse.manager.NodeTitleLangList)
        regions << e->Region;
    EXPECT_EQ(regions, (QStringList{"AU", "CH", "EU", "US"}));

    // The scanned entry carries the folder name US, so finding it with us shows that the region
    // lookup ignores case.
    const TNodeTitleLanguage* us = Entry("us");
    ASSERT_NE(us, nullptr);
    EXPECT_EQ(us->LangListCount, 2);
    // The scan preselects the first file in name order, here en.xml before zh.xml.
    EXPECT_EQ(us->SelectLangIndex, 0);
    EXPECT_EQ(us->LanguageCode, "en");
    EXPECT_EQ(us->SelectLangFile, GetNodeTitleDir() + "US/en.xml");
    EXPECT_EQ(us->LangList[1]->LangCode, "zh");

    // "en.v2.xml" sorts before "en.xml"; its code keeps everything before the last dot.
    const TNodeTitleLanguage* eu = Entry("eu");
    ASSERT_NE(eu, nullptr);
    EXPECT_EQ(eu->LanguageCode, "en.v2");
    EXPECT_EQ(eu->LangList[1]->LangCode, "en");
}

TEST(NodeTitleScan, MissingFolderEmptyRegionFolderAndStrayFiles)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    SetAppDirOverride(tmp.path() + "/");
    TTestParse parse;
    parse.ScanNodeTitleLanguages(&parse.manager); // no NodeTitle folder at all
    EXPECT_TRUE(parse.manager.NodeTitleLangList.isEmpty());
    EXPECT_TRUE(TDmParseTexts::ListNodeTitleFiles(tmp.path() + "/missing").empty());

    // Of the three things below NodeTitle, which are KR, JP and readme.txt, just JP is a folder
    // with a file in it. The folder sub lies beside that file to show that it is not counted as a
    // language.
    QDir(tmp.path()).mkpath("system/NodeTitle/KR");
    QDir(tmp.path()).mkpath("system/NodeTitle/JP/sub");
    QFile f(tmp.path() + "/system/NodeTitle/readme.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    QFile jp(tmp.path() + "/system/NodeTitle/JP/jp.xml");
    ASSERT_TRUE(jp.open(QIODevice::WriteOnly));
    jp.close();

    parse.ScanNodeTitleLanguages(&parse.manager);
    ASSERT_EQ(parse.manager.NodeTitleLangList.size(), 1); // KR has no file, readme is no folder
    EXPECT_EQ(parse.manager.NodeTitleLangList[0]->Region, "JP");
    EXPECT_EQ(parse.manager.NodeTitleLangList[0]->LangListCount, 1); // the subfolder is no file
    SetAppDirOverride(QString());
}

TEST(NodeTitleChoice, LoadNodeTitleFileMapsCapitalisedRegionsLaterEntriesWin)
{
    TTestParse parse;
    // NewTocLangSetting() creates the entry and also puts it into the configuration's list, so the
    // calls below fix the order in which LoadNodeTitleFile() meets the entries.
    auto add = [&](const char* region, const char* file) {
        TNodeTitleLanguage* e = parse.config.NewTocLangSetting();
        e->Region = region;
        e->SelectLangFile = file;
    };
    add("US", "/t/us.xml");
    add("eu", "/t/eu-lower.xml"); // not a capitalised code: ignored
    add("CA", "/t/ca-1.xml");
    add("CA", "/t/ca-2.xml");
    add("EAEU", "/t/eaeu.xml");
    add("KR", "/t/kr.xml");
    parse.LoadNodeTitleFile();
    // The paths are copied as plain text, so none of these files has to exist. The second CA entry
    // overwrites the first, leaving ca-2.xml.
    EXPECT_EQ(parse.manager.USBackboneTitleUrl, "/t/us.xml");
    EXPECT_EQ(parse.manager.EUBackboneTitleUrl, "");
    EXPECT_EQ(parse.manager.CABackboneTitleUrl, "/t/ca-2.xml");
    EXPECT_EQ(parse.manager.EAEUBackboneTitleURL, "/t/eaeu.xml");
    EXPECT_EQ(parse.manager.KRBackboneTitleURL, "/t/kr.xml");
}

TEST_F(NodeTitles, ConfigLanguageOfRegionAndItsDisplay)
{
    // The result is the scanned entry itself, not an equal copy, because the fixture shares the
    // list between manager and configuration.
    EXPECT_EQ(parse.GetConfigNodeTitleLang("us"), Entry("US"));
    EXPECT_EQ(parse.GetConfigNodeTitleLangCode("us"), "en");
    EXPECT_EQ(parse.GetConfigNodeTitleLang("jp"), nullptr);
    EXPECT_EQ(parse.GetConfigNodeTitleLangCode("jp"), "");

    parse.settings.TocLanguagesList.Emplace("en", "English");
    parse.settings.TocLanguagesList.Emplace("zh", "Chinese");
    // ZH finds the entry stored as zh, so the code is compared without regard to case; an unlisted
    // code gives an empty text.
    EXPECT_EQ(parse.GetTocLangDisplay("ZH"), "Chinese");
    EXPECT_EQ(parse.GetTocLangDisplay("fr"), "");

    // The folder functions ask the parser for the title language.
    ASSERT_TRUE(FolderContext().NodeTitleLangCode);
    // Answered from the parser's configuration, where the EU choice is still the first scanned
    // file, en.v2.xml.
    EXPECT_EQ(FolderContext().NodeTitleLangCode("eu"), "en.v2");
}

TEST(NodeTitleChoice, ContextHooksGoAwayWithTheParser)
{
    {
        // The inner scope ends the parser's life before the last three checks. The hooks lead into
        // the parser and its members, so its destructor has to withdraw them, or the folder and
        // display functions would use a dead object.
        TTestParse parse;
        EXPECT_TRUE(FolderContext().NodeTitleLangCode);
        EXPECT_EQ(CommonContext().STFFileTagTitleList, &parse.STFFileTagTitleList);
        ASSERT_TRUE(DisplayFormatContext().ApplicationInfo);
        EXPECT_EQ(DisplayFormatContext().ApplicationInfo(), &parse.app);
    }
    EXPECT_FALSE(FolderContext().NodeTitleLangCode);
    EXPECT_EQ(CommonContext().STFFileTagTitleList, nullptr);
    EXPECT_FALSE(DisplayFormatContext().Settings);
}

// ------------------------------------------------------------ reading and lookups

TEST_F(NodeTitles, TitleLookupByTag)
{
    // The scan preselects en.v2.xml for the EU because it sorts first, and that file lacks titles
    // expected below.
    Choose("EU", "en.xml");
    parse.ParseTitleList("us");
    parse.ParseTitleList("eu");
    const QString m1 = "Module 1 Administrative Information and Prescribing Information";
    // With curr set, an old EU tag is first swapped for its current name. m1-2-foapplvar becomes
    // m1-2-applvar, which has no title, so the new tag is returned, while without curr the old tag
    // finds its own title. For the plasma master file it is the other way round: just the new name
    // has a title. A tag without a title, or a region without titles, gives the tag back.
    struct Case
    {
        const char* tag;
        const char* region;
        bool curr;
        QString expected;
    } cases[] = {
        {"m1-regional", "us", false, m1}, // replaced before the lookup, never its own text
        {"m1-administrative-information-and-prescribing-information", "us", false, m1},
        {"M2-COMMON-TECHNICAL-DOCUMENT-SUMMARIES", "us", false, "Module 2 Common Technical Document Summaries"},
        {"m9-unknown", "us", false, "m9-unknown"},
        {"m2-common-technical-document-summaries", "xx", false, "m2-common-technical-document-summaries"},
        {"m2-common-technical-document-summaries", "eaeu", false, "m2-common-technical-document-summaries"},
        {"m1-2-foapplvar", "eu", false, "1.2 Application Form (old name)"},
        {"m1-2-foapplvar", "eu", true, "m1-2-applvar"}, // renamed, and no title for the new name
        {"m1-2-3-4-emea-certificate-for-plasma-master-file-pmf", "eu", true,
         "1.2.3.4 EMA Certificate for a Plasma Master File"},
        {"m1-2-3-4-emea-certificate-for-plasma-master-file-pmf", "eu", false,
         "m1-2-3-4-emea-certificate-for-plasma-master-file-pmf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse.GetTitleFromTitleList(QString(c.tag), c.region, c.curr), c.expected) << c.tag << " " << c.region;
    // the comment between sections did not become an entry
    EXPECT_EQ(parse.USTitleList.Count(), 4);
}

TEST_F(NodeTitles, TitleLookupForASection)
{
    Choose("EU", "en.xml");
    parse.ParseTitleList("eu");
    TSectionInfo s;
    s.TagName = "m1-2-foapplvar";
    s.CompositeName = "composite";
    EXPECT_EQ(parse.GetTitleFromTitleList(&s, "eu", false), "1.2 Application Form (old name)");
    EXPECT_EQ(s.TagName, "m1-2-foapplvar");
    // The rename is written into the section, so the lookup under the old tag has to come first.
    // The new tag has no title and is returned itself, not CompositeName.
    EXPECT_EQ(parse.GetTitleFromTitleList(&s, "eu", true), "m1-2-applvar");
    EXPECT_EQ(s.TagName, "m1-2-applvar"); // the section keeps the new tag

    TSectionInfo other;
    other.TagName = "m1-eu"; // has a title, but is not one of the renamed EU names
    other.CompositeName = "Composite 1 EU";
    // For a tag outside the renamed names, curr makes the lookup return CompositeName instead of
    // the title from the list.
    EXPECT_EQ(parse.GetTitleFromTitleList(&other, "eu", true), "Composite 1 EU");
    EXPECT_EQ(parse.GetTitleFromTitleList(static_cast<TSectionInfo*>(nullptr), "eu", true), "");
}

TEST_F(NodeTitles, AustralianSectionTitlesPreferThe31KeyFor31Applications)
{
    parse.ParseTitleList("au");
    TSectionInfo form;
    form.TagName = "m1-2-applvar";
    TSectionInfo pmf;
    pmf.TagName = "m1-2-3-4-ema-certificate-for-plasma-master-file-pmf";

    // A 3.1 application tries a key made for 3.1 first and falls back to the plain tag.
    // m1-2-applvar has both titles and gives the special one; the plasma master file has just the
    // plain one. The version is read at each lookup, so the switch to 3.0 below needs no new
    // reading.
    parse.app.MaxRegionalDTDVersion = "3.1";
    EXPECT_EQ(parse.GetTitleFromTitleList(&form, "au", false), "1.2 Application form (AU 3.1)");
    EXPECT_EQ(parse.GetTitleFromTitleList(&pmf, "au", false), "Plasma master file"); // plain fallback
    parse.app.MaxRegionalDTDVersion = "3.0";
    EXPECT_EQ(parse.GetTitleFromTitleList(&form, "au", false), "1.2 Application form");
    // Regions without a section rule give the tag.
    EXPECT_EQ(parse.GetTitleFromTitleList(&form, "za", false), "m1-2-applvar");
}

TEST_F(NodeTitles, DisplayNamesWithThePiDocDoubleEntry)
{
    Choose("EU", "en.xml");
    parse.ParseTitleList("eu");
    parse.ParseTitleList("us");
    // The language attribute of pi-doc can be asked for as lang or as xml:lang, and both must lead
    // to the same display name.
    EXPECT_EQ(parse.GetPropertyDisplayName("pi-doc", "lang", "eu"), "Language");
    EXPECT_EQ(parse.GetPropertyDisplayName("pi-doc", "xml:lang", "eu"), "Language");
    EXPECT_EQ(parse.GetPropertyDisplayName("pi-doc", "type", "eu"), "Type");
    EXPECT_EQ(parse.GetPropertyDisplayName("m1-eu", "country", "eu"), "Country");
    // Display names are kept for each region. The one read for us is not found under kr, and the
    // attribute name is returned instead, as it is for an unknown attribute or region.
    EXPECT_EQ(parse.GetPropertyDisplayName("m3-2-s-drug-substance", "substance", "us"), "Drug Substance");
    EXPECT_EQ(parse.GetPropertyDisplayName("m3-2-s-drug-substance", "substance", "kr"), "substance");
    EXPECT_EQ(parse.GetPropertyDisplayName("m1-eu", "unknown", "eu"), "unknown");
    EXPECT_EQ(parse.GetPropertyDisplayName("m1-eu", "country", "xx"), "country");
}

TEST_F(NodeTitles, RereadingReplacesTitlesButKeepsDisplayNamesTheNewFileLacks)
{
    Choose("EU", "en.xml");
    parse.ParseTitleList("eu");
    Choose("EU", "en.v2.xml");
    parse.ParseTitleList("eu");

    // The title list is emptied before the new file is read: m1-2-foapplvar, known to the first
    // file alone, falls back to its tag.
    EXPECT_EQ(parse.GetTitleFromTitleList(QString("m1-eu"), "eu", false), "Modul 1 EU");
    EXPECT_EQ(parse.GetTitleFromTitleList(QString("m1-2-foapplvar"), "eu", false), "m1-2-foapplvar");
    EXPECT_EQ(parse.EUTitleList.Count(), 2);
    // Display names are overwritten singly and not cleared, so after a change of language the
    // texts of both files can stand side by side.
    EXPECT_EQ(parse.GetPropertyDisplayName("pi-doc", "lang", "eu"), "Sprache");
    EXPECT_EQ(parse.GetPropertyDisplayName("pi-doc", "xml:lang", "eu"), "Sprache");
    EXPECT_EQ(parse.GetPropertyDisplayName("pi-doc", "type", "eu"), "Type");      // from the earlier file
    EXPECT_EQ(parse.GetPropertyDisplayName("m1-eu", "country", "eu"), "Country"); // from the earlier file
}

TEST_F(NodeTitles, ChosenLanguageTakesEffectAtTheNextReading)
{
    parse.ParseTitleList("us");
    Choose("US", "zh.xml");
    // The manager already holds the path of zh.xml, but the list still holds the English titles
    // from the first reading.
    EXPECT_EQ(parse.GetTitleFromTitleList(QString("m2-common-technical-document-summaries"), "us", false),
              "Module 2 Common Technical Document Summaries");
    parse.ParseTitleList("us");
    EXPECT_EQ(parse.GetTitleFromTitleList(QString("m2-common-technical-document-summaries"), "us", false),
              QString::fromUtf8("模块 2 通用技术文件摘要"));
}

TEST_F(NodeTitles, StudyFileTagTitlesInFileOrder)
{
    // Reading a region fills the study file-tag list too. The expected order is not alphabetical,
    // so a sorted list would fail.
    parse.ParseTitleList("us");
    EXPECT_EQ(parse.STFFileTagTitleList.ToStringList(),
              (QStringList{"synopsis", "study-report-body", "protocol-or-amendment"}));
}

TEST_F(NodeTitles, EmptyRegionReadsEveryRegion)
{
    LogCapture log;
    parse.ParseTitleList("");
    EXPECT_GT(parse.USTitleList.Count(), 0);
    EXPECT_GT(parse.EUTitleList.Count(), 0);
    EXPECT_GT(parse.AUTitleList.Count(), 0);
    // The CH file breaks off in the middle, and the one title read before that point stays in the
    // list.
    EXPECT_EQ(parse.CHTitleList.Count(), 1);
    EXPECT_EQ(parse.STFFileTagTitleList.Count(), 3);
    // Regions without a choice fail like a missing file, each logged once.
    const QStringList errors = log.Errors();
    // tw has no path at all and ch has a file that cannot be read to its end, yet both are
    // reported with the same text behind the region's name.
    EXPECT_EQ(errors.filter("tw Error occured in ParseTitleList(): ").size(), 1);
    EXPECT_EQ(errors.filter("ch Error occured in ParseTitleList(): ").size(), 1);
    // Of the 13 regions, AU, CH, EU and US have a file. That leaves nine errors for missing files
    // and one for CH, ten in all, with none from the study titles.
    EXPECT_EQ(errors.size(), 13 - 4 + 1); // nine regions without a file, the broken CH file
}

// ------------------------------------------------------------ failures

TEST_F(NodeTitles, ElementWithoutContentStopsTheReadingAndKeepsWhatWasRead)
{
    LogCapture log;
    parse.ParseTitleList("ch");
    // Exactly one error also means that the study titles, read in the same call, caused none. The
    // assertion guards the access to the first line below.
    ASSERT_EQ(log.Errors().size(), 1);
    EXPECT_TRUE(log.Errors()[0].startsWith("ch Error occured in ParseTitleList(): ")) << log.Errors()[0].toStdString();
    // Entries are stored as the file is read: m1-ch stands before the faulty element and is kept,
    // while m1-ch-after is never reached, so its lookup gives the tag back.
    EXPECT_EQ(parse.GetTitleFromTitleList(QString("m1-ch"), "ch", false), "Module 1 CH");
    EXPECT_EQ(parse.GetTitleFromTitleList(QString("m1-ch-after"), "ch", false), "m1-ch-after");
}

TEST_F(NodeTitles, MissingFileLeavesTheListAsItWas)
{
    parse.ParseTitleList("us");
    const int before = parse.USTitleList.Count();
    // Two kinds of failure are set up: a path to a file that does not exist for TW, and an empty
    // path for US. Both have to be noticed before the list is cleared, so that the planted m1-tw
    // entry and the US titles survive.
    parse.manager.TWBackboneTitleURL = GetNodeTitleDir() + "TW/none.xml";
    SetNameValue(parse.TWTitleList, "m1-tw", "Kept");
    parse.manager.USBackboneTitleUrl.clear();

    LogCapture log;
    parse.ParseTitleList("tw");
    parse.ParseTitleList("us");
    const QStringList errors = log.Errors();
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[0].startsWith("tw Error occured in ParseTitleList(): "));
    // For us the message carries no region name in front, unlike the one for tw.
    EXPECT_TRUE(errors[1].startsWith("Error occured in ParseTitleList(): "));
    EXPECT_EQ(GetNameValue(parse.TWTitleList, "m1-tw"), "Kept");
    EXPECT_EQ(parse.USTitleList.Count(), before);
}

TEST_F(NodeTitles, MissingStudyValidValueFileKeepsTheList)
{
    parse.ParseTitleList("us");
    // Set straight on the manager, this path takes effect at the next ParseTitleList() call. The
    // three titles from the reading above must outlast the failed one.
    parse.manager.STFFileTagTitleURL = GetSystemDir() + "missing.xml";
    LogCapture log;
    parse.ParseTitleList("xx"); // reads no region file, only the study titles
    ASSERT_EQ(log.Errors().size(), 1);
    EXPECT_TRUE(log.Errors()[0].startsWith("Error occured in ParseTitleList(): "));
    EXPECT_EQ(parse.STFFileTagTitleList.Count(), 3);
}

// ------------------------------------------------------------ title-language prompt

class TocPrompt : public NodeTitles
{
protected:
    void SetUp() override
    {
        NodeTitles::SetUp();
        SetMainWindowServices(&services);
        // The saved choice is the configuration's own copy.
        saved = parse.config.NewTocLangSetting();
        // Replacing the list drops the scanned entries from the configuration. The prompt then
        // changes saved alone, while the manager's entries stay as the languages on offer.
        parse.config.TocLangSettingList = {saved};
        saved->Region = "US";
        saved->SelectLangFile = GetNodeTitleDir() + "US/en.xml";
        saved->LanguageCode = "en";
        parse.TocLanguagePrompt = [this](TNodeTitleLanguage* s, const TNodeTitleLanguage* available) {
            // Counted before the answer, so that a cancelled question counts as well.
            ++asked;
            if (!answerOk)
                return false;
            // The saved entry is changed only on acceptance; a refusal returns before this point
            // and leaves it untouched.
            s->SelectLangIndex = 1;
            s->SelectLangFile = available->LangList[1]->LangFilePath;
            s->LanguageCode = available->LangList[1]->LangCode;
            s->LangListCount = available->LangListCount;
            // Stops further questions for this region; the second call in the first test below
            // relies on it.
            s->Reminder = "0";
            return true;
        };
    }
    void TearDown() override
    {
        // The services object is a member of this fixture, so the global pointer to it has to go
        // before the fixture is destroyed.
        SetMainWindowServices(nullptr);
        NodeTitles::TearDown();
    }

    THeadlessMainWindowServices services;
    TNodeTitleLanguage* saved = nullptr;
    int asked = 0;
    bool answerOk = true;
};

TEST_F(TocPrompt, AsksWhenRemindedAndSeveralFilesExist)
{
    parse.PromptTocLanguage("us");
    EXPECT_EQ(asked, 1);
    // An accepted answer has to be saved exactly once and its path passed on to the manager,
    // without this test calling LoadNodeTitleFile().
    EXPECT_EQ(services.WriteConfigCount, 1);
    EXPECT_EQ(parse.manager.USBackboneTitleUrl, GetNodeTitleDir() + "US/zh.xml");
    parse.PromptTocLanguage("us"); // Reminder is "0" now
    EXPECT_EQ(asked, 1);
}

TEST_F(TocPrompt, CancelKeepsTheSavedChoice)
{
    answerOk = false;
    parse.PromptTocLanguage("us");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(services.WriteConfigCount, 0);
    EXPECT_EQ(saved->LanguageCode, "en");
}

TEST_F(TocPrompt, NeverAsksForOneFileNoEntryOrWithoutADialog)
{
    // With this entry in the configuration, the number of files is what keeps AU from being asked
    // about; jp has no entry at all.
    TNodeTitleLanguage* au = parse.config.NewTocLangSetting();
    au->Region = "AU";
    parse.PromptTocLanguage("au"); // one file
    parse.PromptTocLanguage("jp"); // no entry
    EXPECT_EQ(asked, 0);
    // US would otherwise qualify for the question, with two files and its reminder still on. A
    // missing callback has to be noticed before it is called, and must lead to no write.
    parse.TocLanguagePrompt = nullptr;
    parse.PromptTocLanguage("us");
    EXPECT_EQ(services.WriteConfigCount, 0);
    EXPECT_EQ(saved->LanguageCode, "en");
}

// ------------------------------------------------------------ shipped files

TEST(ShippedNodeTitles, EveryShippedFileReadsWithoutError)
{
    const QString program = QStringLiteral(CORVANE_PROGRAM_DATA "/");
    if (!QDir(program + "system/NodeTitle").exists())
        GTEST_SKIP() << "no NodeTitle folder is shipped yet";
    SetAppDirOverride(program);
    TTestParse parse;
    parse.ScanNodeTitleLanguages(&parse.manager);
    LogCapture log;
    for (const TNodeTitleLanguage* e : parse.manager.NodeTitleLangList) {
        if (e->Region == "EAEU")
            continue; // a section tree, read elsewhere
        for (const TNodeTitleLangPath* file : e->LangList) {
            // Each file gets a further entry for its region. Later entries win in
            // LoadNodeTitleFile(), so the newest file is the one read and the earlier entries can
            // stay.
            TNodeTitleLanguage* choice = parse.config.NewTocLangSetting();
            choice->Region = e->Region;
            choice->SelectLangFile = file->LangFilePath;
            parse.LoadNodeTitleFile();
            // ParseTitleList() takes the region in lower case, while LoadNodeTitleFile() accepts
            // just the capitalised code kept in the entry above.
            parse.ParseTitleList(e->Region.toLower());
            EXPECT_GT(parse.TitleListOf(e->Region.toLower())->Count(), 0) << file->LangFilePath.toStdString();
        }
    }
    // A file that cannot be opened leaves the titles of the previous one in place, so the count
    // alone would not reveal it; the logged errors do.
    for (const QString& line : log.Errors()) // the study valid-value file is not the subject here
        if (!line.contains("valid-value") && !line.contains("STF-Valid-Values"))
            ADD_FAILURE() << line.toStdString();
    SetAppDirOverride(QString());
}
