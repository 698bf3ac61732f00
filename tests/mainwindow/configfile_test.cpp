// "config.xml" and "InstallHistory.ini".
#include "mainwindow_fixture.h"

#include "core/base/inifile.h"
#include "core/model/configitem.h"
#include "core/xml/xmldom.h"
#include "mainwindow/configfile.h"

#include <QTemporaryDir>

#include <functional>

namespace {

// Gives each test a temporary directory and the path of a settings file in it. Tests either write
// XML by hand and read it with LoadConfigItemFromXml, or let WriteConfigItemToXml make the file
// and then inspect its elements. GoogleTest builds a new fixture object per test, so no file
// carries over from another one.
class ConfigFileTest : public ::testing::Test
{
protected:
    // A failed ASSERT here keeps the test body from running. The file is just named, not created;
    // a test that needs one writes it first.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        file = dir.path() + QStringLiteral("/config.xml");
    }
    // A file whose "general" holds the given elements.
    void WriteGeneral(const QString& inner)
    {
        WriteText(file, QStringLiteral("<?xml version=\"1.0\"?><config><general>") + inner +
                            QStringLiteral("</general></config>"));
    }
    // Lists the children of "general" in document order with duplicates kept, which lets
    // WriterLayout check first, last and repeated names. A load failure is reported with EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    QStringList ElementNames()
    {
        TXmlDocument doc;
        EXPECT_TRUE(doc.LoadFromFile(file));
        QStringList names;
        for (const TXmlNode& e : doc.DocumentElement().FirstChildElement(QStringLiteral("general")).ChildElements())
            names.append(e.NodeName());
        return names;
    }
    // Takes the root's first child element without looking at its name, so it suits files as the
    // writer leaves them, with "general" in front.
    QString ElementText(const QString& name)
    {
        TXmlDocument doc;
        doc.LoadFromFile(file);
        return doc.DocumentElement().FirstChildElement().FirstChildElement(name).Text();
    }
    QTemporaryDir dir;
    QString file;
};

// One reading rule: the XML placed inside "general" and a predicate on the settings read from it.
// The label identifies the row when the predicate fails.
struct ReadCase
{
    const char* label;
    const char* xml;
    std::function<bool(const TConfigItem&)> check;
};

} // namespace

TEST_F(ConfigFileTest, ReadingRules)
{
    // Some rows tell apart cases that are easily taken for the same. A log-term of "abc" gives 7
    // while a missing one gives 30, so unreadable text and absence have separate fallbacks; an
    // empty lifecycle model gives lmDoNotCascade while 0 gives lmCascade.
    const ReadCase cases[] = {
        {"B only 1 is true", "<show-sequence>true</show-sequence>", [](const TConfigItem& c) { return !c.ShowSequence; }},
        {"B 1", "<show-emptysection>1</show-emptysection>", [](const TConfigItem& c) { return c.ShowEmptySections; }},
        {"L empty", "<us-lifecycle-model></us-lifecycle-model>",
         [](const TConfigItem& c) { return c.USLifecycleModel == lmDoNotCascade; }},
        {"L 0", "<eu-lifecycle-model>0</eu-lifecycle-model>",
         [](const TConfigItem& c) { return c.EULifecycleModel == lmCascade; }},
        {"log-level 3", "<log-level>3</log-level>",
         [](const TConfigItem& c) { return c.LogLevel == 3 && c.LogLevelStr == QLatin1String("DEBUG"); }},
        {"log-level 9", "<log-level>9</log-level>",
         [](const TConfigItem& c) { return c.LogLevel == 9 && c.LogLevelStr == QLatin1String("ALL"); }},
        {"log-term text", "<log-term>abc</log-term>", [](const TConfigItem& c) { return c.LogTerm == 7; }},
        {"log-term missing", "", [](const TConfigItem& c) { return c.LogTerm == 30; }},
        {"open-doc blanks", "<open-doc-in-which-tab>   </open-doc-in-which-tab>",
         [](const TConfigItem& c) { return c.OpenDocInWhichTab == QLatin1String("0"); }},
        {"open-doc 2", "<open-doc-in-which-tab>2</open-doc-in-which-tab>",
         [](const TConfigItem& c) { return c.OpenDocInWhichTab == QLatin1String("2"); }},
        {"order-of-leaf-type other", "<order-of-leaf-type>7</order-of-leaf-type>",
         [](const TConfigItem& c) { return c.OrderOfLeafType == oltDefault; }},
        {"order-of-leaf-type 2", "<order-of-leaf-type>2</order-of-leaf-type>",
         [](const TConfigItem& c) { return c.OrderOfLeafType == oltLeafTitle; }},
        {"T word", "<show-section-in-logical>TRUE</show-section-in-logical>",
         [](const TConfigItem& c) { return c.ShowSectionInLogical; }},
        {"T zero", "<show-section-in-logical>0</show-section-in-logical>",
         [](const TConfigItem& c) { return !c.ShowSectionInLogical; }},
        {"T default", "<show-section-in-logical>yes</show-section-in-logical>",
         [](const TConfigItem& c) { return c.ShowSectionInLogical; }},
        {"I default", "<color-sequence>red</color-sequence>", [](const TConfigItem& c) { return c.ColorSequence == 0; }},
        {"I negative", "<color-sdate>-16777216</color-sdate>",
         [](const TConfigItem& c) { return c.ColorSDate == -16777216; }},
        {"EAEU load type default", "<EAEU-Xml-Load-Type>x</EAEU-Xml-Load-Type>",
         [](const TConfigItem& c) { return c.EAEUXmlLoadType == 1; }},
        {"discover trimmed", "<discover-submissions-dir>  /a/b  </discover-submissions-dir>",
         [](const TConfigItem& c) { return c.DiscoverSubmissionsDir == QLatin1String("/a/b"); }},
        {"show-warninginfo as written", "<show-warninginfo>1</show-warninginfo>",
         [](const TConfigItem& c) { return c.ShowWarningInfo; }},
        {"use-online-help as written", "<use-online-help>0</use-online-help>",
         [](const TConfigItem& c) { return !c.UseOnlineHelp; }},
        {"later duplicate wins", "<home-page>a</home-page><home-page>b</home-page>",
         [](const TConfigItem& c) { return c.Homepage == QLatin1String("b"); }},
        {"names are case-sensitive", "<Home-Page>a</Home-Page>", [](const TConfigItem& c) { return c.Homepage.isEmpty(); }},
        {"unknown ignored", "<no-such-setting>1</no-such-setting><last-opened-path>/x</last-opened-path>",
         [](const TConfigItem& c) { return c.LastOpenedPath == QLatin1String("/x"); }},
        {"reopen list", "<reopen-applications><reopen>/a</reopen><reopen>/b</reopen></reopen-applications>",
         [](const TConfigItem& c) { return c.ReopenList == QStringList{QStringLiteral("/a"), QStringLiteral("/b")}; }},
    };
    for (const ReadCase& rc : cases) {
        WriteGeneral(QString::fromUtf8(rc.xml));
        // A fresh item per row brings back the defaults, so a value read for one row cannot
        // satisfy the next.
        TConfigItem c;
        LoadConfigItemFromXml(c, nullptr, file);
        EXPECT_TRUE(rc.check(c)) << rc.label;
    }
}

TEST_F(ConfigFileTest, FilesThatAreIgnored)
{
    // Reading changes nothing in three situations: "general" is not the root's first child, the
    // root has no children, or the text does not parse. The first matters for files edited by
    // hand, where an element put before "general" makes its settings ignored.
    const char* const files[] = {
        "<config><other/><general><home-page>x</home-page></general></config>",
        "<config/>",
        "not xml at all",
    };
    for (const char* text : files) {
        WriteText(file, QString::fromUtf8(text));
        TConfigItem c;
        // A preset value tells an untouched item from one that was reset to its defaults.
        c.Homepage = QStringLiteral("kept");
        LoadConfigItemFromXml(c, nullptr, file);
        EXPECT_EQ(c.Homepage, QStringLiteral("kept")) << text;
    }
    TConfigItem c;
    LoadConfigItemFromXml(c, nullptr, dir.path() + QStringLiteral("/missing.xml"));
    EXPECT_EQ(c.LogTerm, 30);
}

TEST_F(ConfigFileTest, ModuleSwitchesGoToTheFilter)
{
    WriteGeneral(QStringLiteral("<module-2-filter>1</module-2-filter><module-4-filter>0</module-4-filter>"));
    TConfigItem c;
    TGlobalFilter f;
    // The filter starts opposite to the file's 0, so the last check proves that a switched-off
    // module is written to it and not merely left alone.
    f.Module4Filter = true;
    LoadConfigItemFromXml(c, &f, file);
    EXPECT_TRUE(c.Module2Filter);
    EXPECT_TRUE(f.Module2Filter);
    EXPECT_FALSE(f.Module4Filter);
}

TEST_F(ConfigFileTest, WriterLayout)
{
    // Item and filter disagree on module 3, which shows whose value counts: the filter's true goes
    // to the file as 1 and is copied back into the item, so writing also changes the item passed
    // in.
    TConfigItem c;
    TGlobalFilter f;
    f.Module3Filter = true;
    c.Module3Filter = false;
    c.ReopenList = {QStringLiteral("/new"), QStringLiteral("/old")};
    WriteConfigItemToXml(c, &f, file);

    const QStringList names = ElementNames();
    EXPECT_EQ(names.first(), QStringLiteral("home-page"));
    EXPECT_EQ(names.last(), QStringLiteral("TocLangSetting"));
    // need-log is written twice, and both count towards the 59 elements. A setting added to or
    // dropped from the writer changes that total.
    EXPECT_EQ(names.count(QStringLiteral("need-log")), 2);
    EXPECT_EQ(names.size(), 59);
    EXPECT_EQ(ElementText(QStringLiteral("review-text-code-page")), QStringLiteral("Windows-1252"));
    EXPECT_EQ(ElementText(QStringLiteral("module-3-filter")), QStringLiteral("1"));
    EXPECT_TRUE(c.Module3Filter);
    EXPECT_EQ(ElementText(QStringLiteral("us-lifecycle-model")), QStringLiteral("0"));
    EXPECT_EQ(ElementText(QStringLiteral("log-term")), QStringLiteral("30"));

    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(file));
    const QList<TXmlNode> reopen = doc.SelectNodes(QStringLiteral("/config/general/reopen-applications/reopen"));
    ASSERT_EQ(reopen.size(), 2);
    EXPECT_EQ(reopen[0].Text(), QStringLiteral("/new"));
}

TEST_F(ConfigFileTest, RoundTripKeepsEverySetting)
{
    // The settings cover text, flags, enumerations, positive and negative numbers and a title
    // language. Reading goes into a second item, so nothing matches merely because it was still in
    // memory.
    TConfigItem c;
    c.Homepage = QStringLiteral("https://example.org");
    c.ShowSequence = true;
    c.ShowWarningInfo = true;
    c.UseOnlineHelp = false;
    c.ApplicationLang = QStringLiteral("fr");
    c.CHLifecycleModel = lmDoNotCascade;
    c.OrderOfSTFFileTag = olsTagName;
    c.ColorRepeatSections = -5;
    c.IsCostomPdfView = true;
    c.PdfZoomLevel = 150;
    // Level 2 is checked below through LogLevelStr, which this test does not set: the number must
    // come back as INFO, just as ReadingRules turns 3 into DEBUG.
    c.LogLevel = 2;
    c.LogTerm = 12;
    c.DocMainLangStr = QStringLiteral("de");
    c.ReviewTextCodePage = QStringLiteral("Windows-1250");
    // The call both creates the entry and puts it into the item's list: it is filled in through
    // the pointer, and one entry comes back from the file.
    TNodeTitleLanguage* lang = c.NewTocLangSetting();
    lang->Region = QStringLiteral("CA");
    lang->SelectLangIndex = 1;
    lang->LanguageCode = QStringLiteral("fr");
    lang->Reminder = QStringLiteral("0");
    lang->SelectLangFile = QStringLiteral("/p/NodeTitle/CA/fr.xml");
    WriteConfigItemToXml(c, nullptr, file);

    TConfigItem r;
    LoadConfigItemFromXml(r, nullptr, file);
    EXPECT_EQ(r.Homepage, c.Homepage);
    EXPECT_TRUE(r.ShowSequence);
    EXPECT_TRUE(r.ShowWarningInfo);
    EXPECT_FALSE(r.UseOnlineHelp);
    EXPECT_EQ(r.ApplicationLang, QStringLiteral("fr"));
    EXPECT_EQ(r.CHLifecycleModel, lmDoNotCascade);
    EXPECT_EQ(r.OrderOfSTFFileTag, olsTagName);
    EXPECT_EQ(r.ColorRepeatSections, -5);
    EXPECT_TRUE(r.IsCostomPdfView);
    EXPECT_EQ(r.PdfZoomLevel, 150);
    EXPECT_EQ(r.LogLevelStr, QStringLiteral("INFO"));
    EXPECT_EQ(r.LogTerm, 12);
    EXPECT_EQ(r.DocMainLangStr, QStringLiteral("de"));
    EXPECT_EQ(r.ReviewTextCodePage, QStringLiteral("Windows-1250"));
    ASSERT_EQ(r.TocLangSettingList.size(), 1);
    const TNodeTitleLanguage* back = r.TocLangSettingList[0];
    EXPECT_EQ(back->Region, QStringLiteral("CA"));
    EXPECT_EQ(back->SelectLangIndex, 1);
    EXPECT_EQ(back->LanguageCode, QStringLiteral("fr"));
    EXPECT_EQ(back->Reminder, QStringLiteral("0"));
    EXPECT_EQ(back->SelectLangFile, QStringLiteral("/p/NodeTitle/CA/fr.xml"));
}

// Reading replaces the title-language list without freeing the entries it held.
TEST_F(ConfigFileTest, TitleLanguagesReplaceSharedEntries)
{
    // This entry stands on the stack, so a reader that freed old entries would corrupt memory. It
    // is declared before the item and thus outlives the list that points to it.
    TNodeTitleLanguage shared;
    shared.Region = QStringLiteral("US");
    // The element is named X, so the region EU has to come from the attribute. LangIndex "z" is no
    // number and reads as 0.
    WriteGeneral(QStringLiteral("<TocLangSetting><X region=\"EU\" LangIndex=\"z\" LangCode=\"en\" Reminder=\"1\">f</X>"
                                "</TocLangSetting>"));
    TConfigItem c;
    c.TocLangSettingList.append(&shared);
    LoadConfigItemFromXml(c, nullptr, file);
    ASSERT_EQ(c.TocLangSettingList.size(), 1);
    EXPECT_EQ(c.TocLangSettingList[0]->Region, QStringLiteral("EU"));
    EXPECT_EQ(c.TocLangSettingList[0]->SelectLangIndex, 0);
    EXPECT_EQ(shared.Region, QStringLiteral("US"));
}

// The next write replaces the root's first child; the new "general" comes
// first, and later changes always read back.
TEST_F(ConfigFileTest, RewriteReplacesFirstChild)
{
    WriteText(file, QStringLiteral("<config><old-first/><keep-me>1</keep-me><general><home-page>stale</home-page>"
                                   "</general></config>"));
    TConfigItem c;
    c.Homepage = QStringLiteral("one");
    WriteConfigItemToXml(c, nullptr, file);
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(file));
    QStringList roots;
    for (const TXmlNode& e : doc.DocumentElement().ChildElements())
        roots.append(e.NodeName());
    // Two of the three old children are gone: old-first, because it stood first, and the outdated
    // "general" at the end, which would otherwise sit beside the new one.
    EXPECT_EQ(roots, (QStringList{QStringLiteral("general"), QStringLiteral("keep-me")}));

    // Three further writes replace the "general" of the write before, so the file must still hold
    // a single one after the loop.
    const char* const values[] = {"one", "two", "three"};
    for (const char* v : values) {
        c.Homepage = QString::fromLatin1(v);
        WriteConfigItemToXml(c, nullptr, file);
        TConfigItem r;
        LoadConfigItemFromXml(r, nullptr, file);
        EXPECT_EQ(r.Homepage, c.Homepage);
    }
    EXPECT_EQ(ReadText(file).count(QStringLiteral("<general>")), 1);
    EXPECT_TRUE(ReadText(file).contains(QStringLiteral("<keep-me>1</keep-me>")));
}

TEST_F(ConfigFileTest, InstallLanguage)
{
    const QString prog = dir.path() + QStringLiteral("/prog.ini");
    const QString user = dir.path() + QStringLiteral("/user.ini");
    // Without a program file there is no language to read, and the comparison reports a change
    // even though the user file is missing too.
    EXPECT_TRUE(ReadInstallLanguage(prog).isEmpty());
    EXPECT_TRUE(IsInstallLanguageChanged(prog, user));
    // The stored cs is read as zh-CN. The user file does not exist yet, so a change is still
    // reported.
    WriteText(prog, QStringLiteral("[InstallSettings]\nInstallLanguage=cs\n"));
    EXPECT_EQ(ReadInstallLanguage(prog), QStringLiteral("zh-CN"));
    EXPECT_TRUE(IsInstallLanguageChanged(prog, user));
    WriteInstallLanguage(user, QStringLiteral("zh-CN"));
    // Reading the key directly shows that the value is stored as passed in, not turned back into
    // cs. Both files then stand for zh-CN and count as unchanged.
    EXPECT_EQ(TIniFile(user).ReadString(QStringLiteral("InstallSettings"), QStringLiteral("InstallLanguage")),
              QStringLiteral("zh-CN"));
    EXPECT_FALSE(IsInstallLanguageChanged(prog, user));
    // A file that has the section but no InstallLanguage key reads as en, unlike a missing file,
    // which reads as empty. Against the user's zh-CN that is a change.
    WriteText(prog, QStringLiteral("[InstallSettings]\n"));
    EXPECT_EQ(ReadInstallLanguage(prog), QStringLiteral("en"));
    EXPECT_TRUE(IsInstallLanguageChanged(prog, user));
}
