/*
 * Checks the containers of TSettings: that they start empty, how their lookups treat letter case,
 * and who frees the entries stored in them. Lists are named through pointers to members, so one
 * loop can run the same check over whole groups of fields. Ownership is observed from outside by
 * filling tables with Tracked entries, which report to a Tracker when they are built and
 * destroyed. The lifetime tests therefore create the Tracker before the TSettings, fill, clear or
 * destroy, and then read the records.
 */
#include "core/settings/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ListMember = TStringList TSettings::*;

// The list is a pointer to member, applied to a concrete object as s.*l.list. The name goes into
// the failure message, which could otherwise not tell which field of the loop was at fault.
struct NamedList
{
    const char* name;
    ListMember list;
};

// Takes the label and the pointer from the same token, so L(JPSubmTypes) becomes
// NamedList{"JPSubmTypes", &TSettings::JPSubmTypes} and the two cannot drift apart. It is
// undefined after the tables because such a short macro name would clash easily.
#define L(field) NamedList{#field, &TSettings::field}

// The code and display lists that compare case-sensitively.
const std::vector<NamedList> kExactLists = {
    L(JPSubmTypes),          L(JPSubmTypesDisp),       L(AUSubmTypes),          L(AUSubmTypesDisp),
    L(EUSubmTypes),          L(EUSubmTpesDisp),        L(CHSubmTypes),          L(CHSubmTypesDisp),
    L(USSubmTypes),          L(USSubmTpesDisp),        L(CASubmTypes),          L(CASubmTpesDisp),
    L(AUSubmTypesNames),     L(AUSubmTypesNamesEX),    L(EUSubmModeNames),      L(EUSubmModeValue),
    L(EUSubmTypeNames),      L(EUSubmTypeValueEX),     L(EUSubmTypeValue),      L(CHSubmTypeNames),
    L(CHSubmTypeValueEX),    L(CHSubmTypeValue),       L(ProcedureTypeNames),   L(ProcedureTypeValues),
    L(DestinationCodeNames), L(DestinationCodeValues), L(SubmissionTypeNames),  L(SubmissionTypeValues),
    L(CASubmissionTypeNames), L(CASubmissionTypeValues),
};

// Every other text list compares without regard to case.
const std::vector<NamedList> kCaseInsensitiveLists = {
    L(ApplicationTypes),    L(ApplicationTypesDisp), L(USModulesName),       L(EUModulesName),
    L(CAModulesName),       L(JPModulesName),        L(AUModulesName),       L(THModulesName),
    L(CHModulesName),       L(TWModulesName),        L(ZAModulesName),       L(ZASubmTypes),
    L(ZASubmTypesDisp),     L(GCModulesName),        L(GCSubmTypes),         L(GCSubmTypesDisp),
    L(JOModulesName),       L(IgnoredErrsList),      L(LangCodeList),        L(LangNameList),
    L(LeafAttrList),        L(UISettingNames),       L(EUSubmUnitTypeNames), L(EUSubmUnitTypeValues),
    L(EUAgencyCodes),       L(EUAgencyNames),        L(GCAgencyCodes),       L(GCAgencyNames),
    L(JOAgencyCodes),       L(JOAgencyNames),        L(JOSubmissionUnitTypeCodes), L(JOSubmissionUnitTypeDisps),
    L(PicDocTypesList),     L(CanBeOpenedFileExt),   L(MSOfficeExtList),     L(ImagesExtList),
    L(MediaExtList),        L(WebBrowserExtList),    L(TextExtList),         L(SASExtlist),
    L(EfficacyDataType),    L(EfficacyDTDisp),
};

#undef L

// Returns a copy with the exact lists first, for checks where letter case plays no part. A list
// named in neither table escapes these checks, so a new TSettings list has to be entered in one of
// them.
std::vector<NamedList> AllLists()
{
    std::vector<NamedList> all = kExactLists;
    all.insert(all.end(), kCaseInsensitiveLists.begin(), kCaseInsensitiveLists.end());
    return all;
}

using SpecMember = TObjectList<TeCTDSpec> TSettings::*;
// The order of the elements carries no meaning here; the order of freeing is spelled out in the
// ClearSpecList test.
const std::vector<SpecMember> kSpecLists = {
    &TSettings::CAeCTDSpecUniqueList, &TSettings::AUeCTDSpecUniqueList, &TSettings::GCeCTDSpecUniqueList,
    &TSettings::ZAeCTDSpecUniqueList, &TSettings::THeCTDSpecUniqueList, &TSettings::EUeCTDSpecUniqueList,
    &TSettings::USeCTDSpecUniqueList, &TSettings::CHeCTDSpecUniqueList, &TSettings::JOeCTDSpecUniqueList,
};

// Entry objects that count how many of them are alive and record the order
// in which they are freed.
struct Tracker
{
    // Raised by the Tracked constructor and lowered by its destructor, so 0 after a fill means
    // that the tracked entries are gone.
    int alive = 0;
    std::vector<std::string> freed;
};

// Derives from the real entry type so that it fits where a table expects a Base. The override on
// the destructor stops compilation if Base has no virtual destructor, without which deleting
// through a Base pointer would not reach the counting.
template <class Base>
class Tracked : public Base
{
public:
    Tracked(Tracker& t, std::string tag) : m_tracker(t), m_tag(std::move(tag)) { ++m_tracker.alive; }
    ~Tracked() override
    {
        --m_tracker.alive;
        // The tag can still be read here, because members are destroyed after the destructor body
        // has run.
        m_tracker.freed.push_back(m_tag);
    }

private:
    // Held by reference, so the Tracker has to outlive the entries. The tests declare it before
    // the TSettings, and locals are destroyed in reverse order.
    Tracker& m_tracker;
    std::string m_tag;
};

// Puts tracked entries into every table that owns its entries.
void FillOwnedTables(TSettings& s, Tracker& t)
{
    s.LanguagesList.Add(std::make_unique<Tracked<TLanguageType>>(t, "lang"));
    s.TocLanguagesList.Add(std::make_unique<Tracked<TLanguageType>>(t, "toclang"));
    // AddObject gets a bare pointer, so the entry is freed only if the list owns its objects; a
    // separate test checks OwnsObjects for this list and the next.
    s.UISettingNames.AddObject("ui", new Tracked<TUISetting>(t, "ui"));
    s.PicDocTypesList.AddObject("spc", new Tracked<TPicDocType>(t, "pic"));
    for (SpecMember m : kSpecLists)
        (s.*m).Add(std::make_unique<Tracked<TeCTDSpec>>(t, "renaming"));
    TUS33Features& us = *s.US33Feature;
    us.ApplicantContactTypes.Add(std::make_unique<Tracked<TUS33ApplicantContactType>>(t, "us"));
    us.ApplicationTypes.Add(std::make_unique<Tracked<TUS33ApplicationType>>(t, "us"));
    us.FormTypes.Add(std::make_unique<Tracked<TUS33FormType>>(t, "us"));
    us.PromotionalMaterialAudienceTypes.Add(std::make_unique<Tracked<TUS33PromotionalMaterialAudienceType>>(t, "us"));
    us.PromotionalMaterialDocTypes.Add(std::make_unique<Tracked<TUS33PromotionalMaterialDocType>>(t, "us"));
    us.PromotionalMaterialTypes.Add(std::make_unique<Tracked<TUS33PromotionalMaterialType>>(t, "us"));
    us.SubmissionSubTypes.Add(std::make_unique<Tracked<TUS33SubmissionSubType>>(t, "us"));
    us.SubmissionTypes.Add(std::make_unique<Tracked<TUS33SubmissionType>>(t, "us"));
    us.SupplementEffectiveDateTypes.Add(std::make_unique<Tracked<TUS33SupplementEffectiveDateType>>(t, "us"));
    us.TelephoneNumberTypes.Add(std::make_unique<Tracked<TUS33TelephoneNumberType>>(t, "us"));
    // Both pointers are cast to TAU30Features* because a braced list in a range-for needs a single
    // element type. The loop then adds two entries to each of the two tables.
    for (TAU30Features* au : {static_cast<TAU30Features*>(s.AU30Feature.get()),
                              static_cast<TAU30Features*>(s.AU31Feature.get())}) {
        au->RegActivityLeads.Add(std::make_unique<Tracked<TAURegActivityLead>>(t, "au"));
        au->SequenceDescriptions.Add(std::make_unique<Tracked<TAUSequenceDescription>>(t, "au"));
    }
    s.THFeature->TH092Features.RegActivityLeads.Add(std::make_unique<Tracked<TTHRegActivityLead>>(t, "th"));
    s.THFeature->TH10Features.RegActivityLeads.Add(std::make_unique<Tracked<TTHRegActivityLead>>(t, "th"));
}

// One term per group in FillOwnedTables: two language lists with UISettingNames and
// PicDocTypesList, nine spec lists, ten US tables, two entries in each of two AU tables, and two
// TH tables, 29 in total. An entry added to the fill has to be counted here too.
constexpr int kOwnedEntries = 4 + 9 + 10 + 4 + 2;

} // namespace

TEST(SettingsCreate, EveryListAndTextStartsEmpty)
{
    TSettings s;
    for (const NamedList& l : AllLists())
        EXPECT_TRUE((s.*l.list).IsEmpty()) << l.name;
    EXPECT_TRUE(s.LanguagesList.IsEmpty());
    EXPECT_TRUE(s.TocLanguagesList.IsEmpty());
    for (SpecMember m : kSpecLists)
        EXPECT_TRUE((s.*m).IsEmpty());
    for (const QString* text : {&s.OnlineHelpURL, &s.SubmArchiveDefaultAddress, &s.LanguageFolderName,
                                &s.LanguageFileName, &s.LanguageCategoryCommon, &s.CompanyWebsite})
        EXPECT_TRUE(text->isEmpty());
}

TEST(SettingsCreate, FeatureTablesExistEmpty)
{
    TSettings s;
    // These checks are fatal because the calls below would dereference a null pointer.
    ASSERT_NE(s.US33Feature, nullptr);
    ASSERT_NE(s.AU30Feature, nullptr);
    ASSERT_NE(s.AU31Feature, nullptr);
    ASSERT_NE(s.THFeature, nullptr);
    EXPECT_TRUE(s.US33Feature->IsEmpty());
    EXPECT_TRUE(s.AU30Feature->IsEmpty());
    EXPECT_TRUE(s.AU31Feature->IsEmpty());
    EXPECT_TRUE(s.THFeature->IsEmpty());
}

TEST(SettingsCreate, OnlyTheTablesWithObjectsOwnThem)
{
    TSettings s;
    EXPECT_TRUE(s.UISettingNames.OwnsObjects());
    EXPECT_TRUE(s.PicDocTypesList.OwnsObjects());
    EXPECT_FALSE(s.EUAgencyCodes.OwnsObjects());
}

TEST(SettingsLookup, ExactListsDoNotMatchOtherLetterCase)
{
    TSettings s;
    for (const NamedList& l : kExactLists) {
        TStringList& list = s.*l.list;
        list.Add("var-type1a");
        EXPECT_EQ(list.IndexOf("var-type1a"), 0) << l.name;
        EXPECT_EQ(list.IndexOf("VAR-TYPE1A"), -1) << l.name;
    }
}

TEST(SettingsLookup, OtherListsIgnoreLetterCase)
{
    TSettings s;
    for (const NamedList& l : kCaseInsensitiveLists) {
        TStringList& list = s.*l.list;
        list.Add("EU-EMA");
        EXPECT_EQ(list.IndexOf("eu-ema"), 0) << l.name;
    }
}

TEST(SettingsLookup, CaseSensitivityCanBeSwitchedOffAndOnAgain)
{
    TSettings s;
    s.SetCodeListsCaseSensitive(false);
    for (const NamedList& l : kExactLists) {
        (s.*l.list).Add("maa");
        EXPECT_EQ((s.*l.list).IndexOf("MAA"), 0) << l.name;
    }
    // The entries added above stay in place, so the same lookup turns from 0 to -1: the switch
    // also takes effect on lists that are already filled.
    s.SetCodeListsCaseSensitive(true);
    for (const NamedList& l : kExactLists)
        EXPECT_EQ((s.*l.list).IndexOf("MAA"), -1) << l.name;
    // The switch leaves the other lists alone.
    s.EUAgencyCodes.Add("DE-BFARM");
    EXPECT_EQ(s.EUAgencyCodes.IndexOf("de-bfarm"), 0);
}

TEST(SettingsLifetime, DestroyFreesEveryOwnedEntry)
{
    // Declared outside the inner block so that it can still be read after the settings are gone.
    Tracker t;
    {
        TSettings s;
        FillOwnedTables(s, t);
        // Without this check the final count of 0 would also be reached if nothing had been added.
        ASSERT_EQ(t.alive, kOwnedEntries);
    }
    EXPECT_EQ(t.alive, 0);
}

TEST(SettingsLifetime, ClearAllValuesFreesEveryOwnedEntryAndEmptiesEveryTable)
{
    Tracker t;
    TSettings s;
    FillOwnedTables(s, t);
    // This also puts plain texts without an object next to the owned entries in UISettingNames and
    // PicDocTypesList.
    for (const NamedList& l : AllLists())
        (s.*l.list).Add("x");
    s.LanguageFolderName = "languages/";

    s.ClearAllValues();

    EXPECT_EQ(t.alive, 0);
    for (const NamedList& l : AllLists())
        EXPECT_TRUE((s.*l.list).IsEmpty()) << l.name;
    EXPECT_TRUE(s.US33Feature->IsEmpty());
    EXPECT_TRUE(s.AU30Feature->IsEmpty());
    EXPECT_TRUE(s.AU31Feature->IsEmpty());
    EXPECT_TRUE(s.THFeature->IsEmpty());
    // Text fields are not tables.
    EXPECT_EQ(s.LanguageFolderName, "languages/");
    // The case rules survive the clearing.
    s.EUSubmTypes.Add("maa");
    EXPECT_EQ(s.EUSubmTypes.IndexOf("MAA"), -1);
}

TEST(SettingsLifetime, ClearLangListFreesTheInterfaceLanguagesLastFirst)
{
    Tracker t;
    TSettings s;
    s.LanguagesList.Add(std::make_unique<Tracked<TLanguageType>>(t, "en"));
    s.LanguagesList.Add(std::make_unique<Tracked<TLanguageType>>(t, "zh-CN"));
    s.TocLanguagesList.Add(std::make_unique<Tracked<TLanguageType>>(t, "toc"));

    s.ClearLangList();

    EXPECT_TRUE(s.LanguagesList.IsEmpty());
    // Clearing runs from the back: zh-CN was added last and goes first. The toc entry is missing
    // here because its table still holds it.
    EXPECT_EQ(t.freed, (std::vector<std::string>{"zh-CN", "en"}));
    EXPECT_EQ(s.TocLanguagesList.Count(), 1);
}

TEST(SettingsLifetime, ClearSpecListFreesTheNineListsInRegionOrder)
{
    Tracker t;
    TSettings s;
    // Filled in another order than the one expected below, with jo first here and last there, so
    // the freed sequence cannot merely echo the filling. Two entries per list show the order
    // inside a list as well: ca2 goes before ca1.
    const std::vector<std::pair<SpecMember, std::string>> regions = {
        {&TSettings::JOeCTDSpecUniqueList, "jo"}, {&TSettings::CAeCTDSpecUniqueList, "ca"},
        {&TSettings::EUeCTDSpecUniqueList, "eu"}, {&TSettings::AUeCTDSpecUniqueList, "au"},
        {&TSettings::ZAeCTDSpecUniqueList, "za"}, {&TSettings::GCeCTDSpecUniqueList, "gc"},
        {&TSettings::THeCTDSpecUniqueList, "th"}, {&TSettings::USeCTDSpecUniqueList, "us"},
        {&TSettings::CHeCTDSpecUniqueList, "ch"},
    };
    for (const auto& [list, region] : regions) {
        (s.*list).Add(std::make_unique<Tracked<TeCTDSpec>>(t, region + "1"));
        (s.*list).Add(std::make_unique<Tracked<TeCTDSpec>>(t, region + "2"));
    }

    s.ClearSpecList();

    EXPECT_EQ(t.alive, 0);
    EXPECT_EQ(t.freed, (std::vector<std::string>{"ca2", "ca1", "au2", "au1", "za2", "za1", "gc2", "gc1", "th2",
                                                 "th1", "eu2", "eu1", "us2", "us1", "ch2", "ch1", "jo2", "jo1"}));
}

TEST(SettingsEntries, StartWithEmptyTexts)
{
    TUISetting ui;
    TSubmissionType st;
    TPicDocType pic;
    TLanguageType lang;
    TeCTDSpec renaming;
    TNodeTitleLangPath path;
    for (const QString* text : {&ui.NodeName, &ui.FileName, &st.Code, &st.Display, &pic.Code, &pic.Display,
                                &lang.LanguageName, &lang.LanguageDisplay, &renaming.preVerSpecName,
                                &renaming.currVerSpecName, &renaming.FromVersion, &renaming.ToVersion, &path.LangCode,
                                &path.LangFilePath})
        EXPECT_TRUE(text->isEmpty());
}
