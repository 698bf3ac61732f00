/*
 * Checks how the language module reads its XML files into a table and how lookups search that
 * table. Each test starts from the fixture's fresh module with an empty table and loads the file
 * it needs. The lookups answer with an empty string when nothing matches, so an expected "" below
 * means not found or found empty. Tests that attach settings also detach them before they end.
 */
#include "langtestsupport.h"

#include "core/settings/settings.h"

#include <QSet>

namespace {

// One row of the lookup table. The lookup is a plain function pointer, so the lambdas in the rows
// cannot capture anything and get the module as their argument.
struct LookupCase
{
    const char* what;
    QString (*lookup)(const TDmLang&);
    // UTF-8, converted when compared.
    const char* expected;
};

// Common keys match by exact case, while form, component and attribute names ignore the case of A
// to Z: "FRMTEST", "LBLNAME", "caption" finds "Name:". Letters outside that range are not folded,
// so "FRMä" finds the caption and "FrmÄ" does not. With equal keys the first entry decides, even
// if its text is empty and a later one is not.
const LookupCase kLookups[] = {
    {"common key in exact case", [](const TDmLang& l) { return l.GetCommonStr("msg.Case.Key"); }, "exact case"},
    {"common key in other case", [](const TDmLang& l) { return l.GetCommonStr("msg.case.key"); }, ""},
    {"first of two equal keys", [](const TDmLang& l) { return l.GetCommonStr("msg.first"); }, "first"},
    {"first is empty, later is not", [](const TDmLang& l) { return l.GetCommonStr("msg.empty"); }, ""},
    {"any element name", [](const TDmLang& l) { return l.GetCommonStr("msg.other.element"); }, "any element name"},
    {"root child not named category", [](const TDmLang& l) { return l.GetCommonStr("msg.outside"); }, ""},
    {"element \"Category\"", [](const TDmLang& l) { return l.GetCommonStr("msg.wrong.case.element"); }, ""},
    {"category without name", [](const TDmLang& l) { return l.GetCommonStr("msg.no.name"); }, ""},
    {"form text, exact case", [](const TDmLang& l) { return l.GetFormStr("FrmTest", "lblName", "Caption"); }, "Name:"},
    {"form text, other case, first wins",
     [](const TDmLang& l) { return l.GetFormStr("FRMTEST", "LBLNAME", "caption"); }, "Name:"},
    {"form text of a missing control", [](const TDmLang& l) { return l.GetFormStr("FrmTest", "nothing", "Caption"); }, ""},
    {"form item without attrname", [](const TDmLang& l) { return l.GetFormStr("FrmTest", "lblNoAttr", ""); }, ""},
    {"form item without componentname", [](const TDmLang& l) { return l.GetFormStr("FrmTest", "", "Caption"); }, ""},
    {"caption, other case", [](const TDmLang& l) { return l.GetFormCaption("frmtest"); }, "Test Window"},
    {"caption of a category without items", [](const TDmLang& l) { return l.GetFormCaption("FrmEmpty"); }, ""},
    {"caption folds A-Z only (a-z query)", [](const TDmLang& l) { return l.GetFormCaption("FRMä"); }, "Umlaut"},
    {"caption folds A-Z only (umlaut differs)", [](const TDmLang& l) { return l.GetFormCaption("FrmÄ"); }, ""},
};

} // namespace

TEST_F(LangFixture, StartsEmptyInEnglish)
{
    // The code comes from FolderContext, which the fixture sets before it creates the module.
    EXPECT_EQ(lang->ApplicationLanguage, "en");
    EXPECT_TRUE(lang->LangStringItems()->IsEmpty());
    EXPECT_EQ(lang->GetCommonStr("str.Yes"), "");
    // The name is worked out from folder and language alone; no file has been loaded at this
    // point.
    EXPECT_EQ(lang->GetLangFileName(), TestAppDir() + "languages/language_en.xml");
}

TEST_F(LangFixture, LookupRules)
{
    lang->LoadLangFile(TestAppDir() + "languages/language_en.xml");
    // A failing row does not stop the loop, and its description is printed with the failure.
    for (const LookupCase& c : kLookups)
        EXPECT_EQ(c.lookup(*lang), QString::fromUtf8(c.expected)) << c.what;
}

TEST_F(LangFixture, ItemsKeepFileOrderAndFields)
{
    lang->LoadLangFile(TestAppDir() + "languages/language_en.xml");
    const auto table = lang->LangStringItems();
    // Stops the test here if the table is too short, because the next line reads its first
    // element.
    ASSERT_GE(table->Count(), 3);
    const TLangStringItem& first = table->Items()[0];
    EXPECT_EQ(first.Category, "common");
    EXPECT_EQ(first.AttrName, "str.Yes");
    EXPECT_EQ(first.Value, "&Sure");
    // Items of the common category have neither a form caption nor a component name.
    EXPECT_TRUE(first.FormCaption.isEmpty());
    EXPECT_TRUE(first.ComponentName.isEmpty());

    const auto it = std::find_if(table->Items().begin(), table->Items().end(),
                                 [](const TLangStringItem& i) { return i.ComponentName == "edtName"; });
    ASSERT_NE(it, table->Items().end());
    EXPECT_EQ(it->Category, "FrmTest");
    // The caption belongs to the category but is stored with the item, so it can be read from this
    // one directly.
    EXPECT_EQ(it->FormCaption, "Test Window");
    EXPECT_EQ(it->AttrName, "Text");
    EXPECT_EQ(it->Value, "typed");
}

TEST_F(LangFixture, MissingAndBrokenFiles)
{
    lang->LoadLangFile(TestAppDir() + "languages/language_en.xml");
    // A file that cannot be read still clears the table; the English texts from the line before
    // are gone.
    lang->LoadLangFile(TestAppDir() + "languages/nothing.xml");
    EXPECT_TRUE(lang->LangStringItems()->IsEmpty());

    // What was read before the error stays; nothing after it.
    lang->LoadLangFile(TestAppDir() + "languages/language_broken.xml");
    EXPECT_EQ(lang->GetCommonStr("msg.before"), "read before the error");
    EXPECT_EQ(lang->GetCommonStr("msg.after"), "");

    lang->ClearLangStringItems();
    EXPECT_TRUE(lang->LangStringItems()->IsEmpty());
}

TEST_F(LangFixture, ChangeApplicationLanguage)
{
    lang->ChangeApplicationLanguage("de");
    EXPECT_EQ(lang->ApplicationLanguage, "de");
    EXPECT_EQ(lang->GetCommonStr("str.Yes"), "&Ja");

    // An empty argument reloads the current language.
    lang->LoadLangFile(TestAppDir() + "languages/language_en.xml");
    // LoadLangFile exchanged the texts but left ApplicationLanguage at "de", so the empty argument
    // brings the German texts back.
    lang->ChangeApplicationLanguage("");
    EXPECT_EQ(lang->ApplicationLanguage, "de");
    EXPECT_EQ(lang->GetCommonStr("msg.first"), "erste");

    lang->ChangeApplicationLanguage("xx");
    // No file exists for this code, so the table ends up empty instead of keeping the German
    // texts.
    EXPECT_TRUE(lang->LangStringItems()->IsEmpty());
}

TEST_F(LangFixture, SettingsNameFolderPatternAndCommonCategory)
{
    TSettings settings;
    // A trailing backslash is accepted; the resulting path has a forward slash in its place.
    settings.LanguageFolderName = "languages\\";
    // %s takes the language code: "en" gives language_en.xml.
    settings.LanguageFileName = "language_%s.xml";
    settings.LanguageCategoryCommon = "common";
    // The module keeps the pointer, so the later changes to settings take effect without another
    // call.
    lang->SetSettings(&settings);
    EXPECT_EQ(lang->GetLangFileName(), TestAppDir() + "languages/language_en.xml");
    lang->ChangeApplicationLanguage("en");
    EXPECT_EQ(lang->GetCommonStr("str.Yes"), "&Sure");

    // The common texts are those of the configured category.
    settings.LanguageCategoryCommon = "Common";
    // The category name is compared by exact case, so "Common" does not find "common".
    EXPECT_EQ(lang->GetCommonStr("str.Yes"), "");
    settings.LanguageCategoryCommon = "FrmTest";
    // Only the attribute name is searched within the category, so the first "Caption" answers,
    // which is that of lblName.
    EXPECT_EQ(lang->GetCommonStr("Caption"), "Name:");
    // settings lives only in this test, while the module lives until TearDown, so the pointer has
    // to be withdrawn first.
    lang->SetSettings(nullptr);
}

TEST_F(LangFixture, LanguageCodesAndDisplayNames)
{
    // Without settings there is no list to search, and the answers fall back to "en" and
    // "English".
    EXPECT_EQ(lang->GetLangCodeFromDisplayStr("Deutsch"), "en");
    EXPECT_EQ(lang->GetLangDisplayStrFromCode("de"), "English");

    TSettings settings;
    settings.LanguagesList.Emplace("en", "English");
    settings.LanguagesList.Emplace("de", "Deutsch");
    // A second entry for the same code: looking up "de" gives the first, "Deutsch".
    settings.LanguagesList.Emplace("de", "Deutsch (zweiter)");
    lang->SetSettings(&settings);
    EXPECT_EQ(lang->GetLangCodeFromDisplayStr("Deutsch"), "de");
    // Display names and codes match by exact case; anything not found gives the same fallback as
    // having no list.
    EXPECT_EQ(lang->GetLangCodeFromDisplayStr("deutsch"), "en");
    EXPECT_EQ(lang->GetLangCodeFromDisplayStr("Français"), "en");
    EXPECT_EQ(lang->GetLangDisplayStrFromCode("de"), "Deutsch");
    EXPECT_EQ(lang->GetLangDisplayStrFromCode("DE"), "English");
    lang->SetSettings(nullptr);
}

// The shipped English file: it loads, has every key the core and the parser
// look up, and no key twice.
TEST_F(LangFixture, ShippedEnglishFile)
{
    lang->LoadLangFile(ShippedLanguageFile());
    const auto table = lang->LangStringItems();
    ASSERT_FALSE(table->IsEmpty());

    const char* const keys[] = {
        "str.Yes", "str.No", "str.OK", "str.Cancel", "str.Abort", "str.Retry", "str.Ignore", "str.All",
        "str.NoToAll", "str.YesToAll", "str.Help", "str.Close",
        "str.admin.info", "str.all", "str.back", "str.forward", "str.delete.Upper", "str.envelope", "str.loading",
        "str.loading.please", "str.metadata", "str.select.xml.file",
        "ectd.application.number", "ectd.current.view", "ectd.cumulative.view", "ectd.lifecycle.status.current",
        "ectd.lifecycle.status.replaced", "ectd.lifecycle.status.deleted",
        "log.error.raised", "log.index.xml.not.exist", "log.open.main.bb.error", "log.pvovalue.raise.exception",
        "msg.project.warning.filenotexist", "msg.mainunit.processing.data", "msg.mainunit.select.sequence.exists",
        "msg.mainunit.select.sequence.incorrect.region", "msg.mainunit.file.not.found",
        "msg.mainunit.file.cannot.open", "msg.mainunit.file.cannot.open.timed.out", "msg.mainunit.dl.file.error",
        "msg.mainunit.export.toc.with.contents", "msg.mainunit.jpheader.caption", "msg.error.serverurl",
        "msg.error.rootpath", "msg.error.relativepath", "msg.error.timestamp", "msg.open.exported.file",
        "msg.open.index.xml.failed", "msg.duplicate.xml", "msg.chronology.report.missexcel",
        "msg.chronology.report.export.excel.error",
    };
    // A missing key and a text of blanks only both fail here, since the lookup answers a missing
    // key with an empty string.
    for (const char* key : keys)
        EXPECT_FALSE(lang->GetCommonStr(key).trimmed().isEmpty()) << key;

    // Texts formatted by the program carry their placeholders.
    EXPECT_EQ(lang->GetCommonStr("msg.project.warning.filenotexist").count("%s"), 2);
    EXPECT_EQ(lang->GetCommonStr("msg.mainunit.dl.file.error").count("%s"), 2);
    EXPECT_EQ(lang->GetCommonStr("msg.mainunit.file.cannot.open").count("%s"), 1);

    QSet<QString> seen;
    for (const TLangStringItem& item : table->Items()) {
        // Category, component and attribute together identify a text, for example
        // "FrmTest/lblName/Caption". The component part is empty for common texts, as in
        // "common//str.Yes".
        const QString key = item.Category + '/' + item.ComponentName + '/' + item.AttrName;
        EXPECT_FALSE(seen.contains(key)) << qPrintable(key);
        seen.insert(key);
    }
}
