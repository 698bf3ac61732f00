// Configuration start values, the interface-language choice and
// the filter state.
#include "core/folders/folders.h"
#include "core/model/configitem.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

namespace {

// Checks the values a configuration and the filters start with, how the interface language is
// chosen, and which title-language settings a configuration frees. The system locale is passed to
// the constructor, so the language tests do not depend on the machine they run on. The constructor
// makes the language choice, so setup.ini and the language file must be in the temporary program
// folder before a TConfigItem is created. If setup.ini exists, it decides alone; otherwise a
// Simplified Chinese locale gives Chinese, provided the language file is there.
const QLocale kChineseSimplified(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
const QLocale kChineseTraditional(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan);
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

// Creates missing folders first, since QFile does not. Truncate lets a test call this again to
// replace the content, and the file is closed on return, before a configuration reads it. A failed
// ASSERT leaves this helper but not the test.
void WriteFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// A temporary program folder for the ApplicationLang rules.
class ApplicationLangTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its
        // folder.
        ASSERT_TRUE(m_dir.isValid());
        SetAppDirOverride(m_dir.path());
    }
    void TearDown() override { SetAppDirOverride(QString()); }

    void SetupIni(const QByteArray& text) { WriteFile(m_dir.path() + "/setup.ini", text); }
    // The tests need the file to exist; a bare root element is enough for that.
    void ChineseLanguageFile() { WriteFile(m_dir.path() + "/languages/language_zh-CN.xml", "<language/>"); }

    QTemporaryDir m_dir;
};

} // namespace

TEST(ConfigItem, ConstructorStartValues)
{
    TConfigItem c(kEnglish);
    EXPECT_TRUE(c.Homepage.isEmpty());
    EXPECT_TRUE(c.LastOpenedPath.isEmpty());
    EXPECT_TRUE(c.LastInProcessPath.isEmpty());
    EXPECT_TRUE(c.SubmissionArchiveAddress.isEmpty());
    EXPECT_TRUE(c.SubmissionRegisterAddress.isEmpty());
    EXPECT_FALSE(c.UseOnlineHelp);
    EXPECT_FALSE(c.UseLocalHelp);
    EXPECT_TRUE(c.LocalHelpFileName.isEmpty());
    EXPECT_TRUE(c.ReleaseNumber.isEmpty());
    EXPECT_TRUE(c.AppFileName.isEmpty());
    EXPECT_FALSE(c.NeedLog);
    EXPECT_EQ(c.LogLevel, 0);
    EXPECT_EQ(c.LogLevelStr, "ERROR");
    EXPECT_EQ(c.LogTerm, 30);
    EXPECT_TRUE(c.MyBriefcaseLocaltion.isEmpty());
    EXPECT_FALSE(c.MoveMyBriefcaseToNew);
    // One true member is enough to fail the line, but the message does not say which one it was.
    EXPECT_FALSE(c.Module1Filter || c.Module2Filter || c.Module3Filter || c.Module4Filter || c.Module5Filter);
    EXPECT_EQ(c.CachedInfoList.Count(), 0);
    // One of four switches expected to start on, with ShowGroupedLeaf, ShowEAEUDupXML and
    // ShowEAEUXmlList. The other booleans in this test start off.
    EXPECT_TRUE(c.MergingStudyViewWithOperation);
    EXPECT_FALSE(c.MergingStudyViewWithOperAndID);
    EXPECT_TRUE(c.CachingFilesLocation.isEmpty());
    EXPECT_FALSE(c.OverrideLocal);
    EXPECT_FALSE(c.FNotReviewed || c.FReviewNotes || c.FReviewTasks || c.FMine);
    // A digit kept as text, so code that reads it has to compare with "0" and not with the number
    // 0.
    EXPECT_EQ(c.OpenDocInWhichTab, "0");
    EXPECT_TRUE(c.ShowClosedIndication.isEmpty());
    EXPECT_TRUE(c.ReopenList.isEmpty());
    EXPECT_TRUE(c.InstallPath.isEmpty());
    EXPECT_FALSE(c.ShowWarningInfo);
    EXPECT_EQ(c.OrderOfLeafType, oltDefault);
    EXPECT_EQ(c.OrderOfSTFFileTag, olsDefault);
    EXPECT_TRUE(c.ShowGroupedLeaf);
    EXPECT_FALSE(c.ShowSectionInLogical);
    EXPECT_EQ(c.ColorSequence, 0);
    EXPECT_EQ(c.ColorSDate, 0);
    EXPECT_EQ(c.ColorSType, 0);
    EXPECT_EQ(c.ColorRepeatSections, 0);
    EXPECT_EQ(c.OrderItemOfStudies, 0);
    EXPECT_EQ(c.OrderForStudies, 0);
    EXPECT_FALSE(c.ShowEmptySections);
    EXPECT_TRUE(c.DiscoverSubmissionsDir.isEmpty());
    EXPECT_TRUE(c.CachedDocsPath.isEmpty());
    EXPECT_TRUE(c.DocMainLangStr.isEmpty());
    EXPECT_EQ(c.ColorDocMainLang, 0);
    EXPECT_EQ(c.ColorDocOtherLang, 0);
    EXPECT_FALSE(c.IsCostomPdfView);
    EXPECT_EQ(c.PdfPageLayout, 0);
    EXPECT_EQ(c.PdfZoomLevel, 0);
    EXPECT_EQ(c.PdfNavigationTab, 0);
    EXPECT_FALSE(c.IsShowAttachments);
    EXPECT_FALSE(c.ShowWorkingDocuments);
    EXPECT_TRUE(c.ShowEAEUDupXML);
    EXPECT_TRUE(c.ShowEAEUXmlList);
    EXPECT_EQ(c.EAEUXmlLoadType, 1);
    EXPECT_TRUE(c.TocLangSettingList.isEmpty());
    // The value is left open because this test sets no program folder of its own; the rules for it
    // are checked in ApplicationLangTest.
    EXPECT_FALSE(c.ApplicationLang.isEmpty());
}

TEST(ConfigItem, MainWindowValuesAreNotSetByTheConstructor)
{
    TConfigItem c(kEnglish);
    // A fresh object must hold defined values here as well: false for the switches and lmCascade
    // for the lifecycle models.
    EXPECT_FALSE(c.ShowSequence);
    EXPECT_FALSE(c.ShowSubmissionDate);
    EXPECT_FALSE(c.ShowSubmissionType);
    EXPECT_FALSE(c.SubmissionArchiveOpenInNewWindow);
    // The seven models are listed by hand, so the model of a further region is checked only once
    // it is added here.
    for (TLifecycleModel m : {c.USLifecycleModel, c.AULifecycleModel, c.EULifecycleModel, c.CALifecycleModel,
                              c.JPLifecycleModel, c.CHLifecycleModel, c.TWLifecycleModel})
        EXPECT_EQ(m, lmCascade);
}

TEST(ConfigItem, ChineseSimplifiedLocales)
{
    // A locale built from its parts and one built from a name must give the same answer. The
    // language alone does not decide: zh_TW is Chinese too and is still refused.
    EXPECT_TRUE(TConfigItem::IsChineseSimplified(kChineseSimplified));
    EXPECT_TRUE(TConfigItem::IsChineseSimplified(QLocale("zh_CN")));
    EXPECT_FALSE(TConfigItem::IsChineseSimplified(kChineseTraditional));
    EXPECT_FALSE(TConfigItem::IsChineseSimplified(QLocale("zh_TW")));
    EXPECT_FALSE(TConfigItem::IsChineseSimplified(kEnglish));
    EXPECT_FALSE(TConfigItem::IsChineseSimplified(QLocale::c()));
}

TEST_F(ApplicationLangTest, NoSetupIniOtherLocale)
{
    // With the language file in place, "en" can only come from the locale, not from a missing
    // file.
    ChineseLanguageFile();
    EXPECT_EQ(TConfigItem(kEnglish).ApplicationLang, "en");
    EXPECT_EQ(TConfigItem(kChineseTraditional).ApplicationLang, "en");
}

TEST_F(ApplicationLangTest, NoSetupIniChineseNeedsTheLanguageFile)
{
    EXPECT_EQ(TConfigItem(kChineseSimplified).ApplicationLang, "en");
    // The file is the one thing that changes between the two checks. The second object finds it,
    // so the folder is looked at anew for each configuration.
    ChineseLanguageFile();
    EXPECT_EQ(TConfigItem(kChineseSimplified).ApplicationLang, "zh-CN");
}

TEST_F(ApplicationLangTest, SetupIni2052GivesChineseOnAnyLocale)
{
    // Uses CR LF line ends, while the other tests write LF; both must be read.
    SetupIni("[setup]\r\nlanguage=2052\r\n");
    EXPECT_EQ(TConfigItem(kEnglish).ApplicationLang, "zh-CN");
    // Not even the language file is asked for.
    EXPECT_EQ(TConfigItem(kChineseSimplified).ApplicationLang, "zh-CN");
}

TEST_F(ApplicationLangTest, SetupIniOtherValueGivesEnglishOnAChineseSystem)
{
    // Locale and language file would give Chinese, so the English result is due to setup.ini. Its
    // mere presence switches the locale rule off, even when it is empty as in the last case.
    ChineseLanguageFile();
    SetupIni("[setup]\nlanguage=1033\n");
    EXPECT_EQ(TConfigItem(kChineseSimplified).ApplicationLang, "en");
    // A value that is not a number ends in English too, just like a number other than 2052.
    SetupIni("[setup]\nlanguage=abc\n");
    EXPECT_EQ(TConfigItem(kChineseSimplified).ApplicationLang, "en");
    // No key: the default 1033.
    SetupIni("[other]\nlanguage=2052\n");
    EXPECT_EQ(TConfigItem(kChineseSimplified).ApplicationLang, "en");
    SetupIni("");
    EXPECT_EQ(TConfigItem(kChineseSimplified).ApplicationLang, "en");
}

TEST_F(ApplicationLangTest, SetupIniSectionAndKeyIgnoreCase)
{
    SetupIni("[SETUP]\nLANGUAGE=2052\n");
    // On an English locale "zh-CN" can come from setup.ini alone, so the capitals must have been
    // matched.
    EXPECT_EQ(TConfigItem(kEnglish).ApplicationLang, "zh-CN");
}

TEST(ConfigItem, TocLangSettingsOwnedOnlyWhenCreatedByTheConfiguration)
{
    // Lives on the stack, so a configuration that deleted it would corrupt memory. Its region is
    // read again after the block to show that it was left alone.
    TNodeTitleLanguage shared;
    shared.Region = "EU";
    {
        TConfigItem c(kEnglish);
        c.TocLangSettingList.append(&shared); // as the main window does with NodeTitleLangList
        // The new setting goes into two lists: TocLangSettingList for use and OwnedTocLangSettings
        // for freeing it later. The first also holds foreign pointers such as &shared, so being in
        // it says nothing about ownership.
        TNodeTitleLanguage* own = c.NewTocLangSetting();
        EXPECT_EQ(own->SelectLangIndex, -1);
        EXPECT_EQ(own->LangListCount, 0);
        EXPECT_EQ(own->Reminder, "1");
        ASSERT_EQ(c.TocLangSettingList.size(), 2);
        EXPECT_EQ(c.TocLangSettingList.at(1), own);
        EXPECT_EQ(c.OwnedTocLangSettings.Count(), 1);
        // Emptying the list, as reading config.xml does, frees nothing.
        c.TocLangSettingList.clear();
        // Now own is reachable through the owning list alone and stays valid until c is destroyed.
        EXPECT_EQ(c.OwnedTocLangSettings.Count(), 1);
    }
    EXPECT_EQ(shared.Region, "EU"); // untouched by the configuration's destruction
}

TEST(GlobalFilter, StartValues)
{
    TGlobalFilter g;
    EXPECT_TRUE(g.SubmissionTypeFilters.isEmpty());
    EXPECT_TRUE(g.SequenceFilters.isEmpty());
    EXPECT_TRUE(g.CountryFilterStr.isEmpty());
    EXPECT_FALSE(g.SubmissionTypeFilter || g.CountryFilter || g.Filtered || g.SequenceFilter || g.SubmissionDateFilter);
    EXPECT_FALSE(g.FNotReviewed || g.FReviewNotes || g.FReviewTasks || g.FMine);
    EXPECT_FALSE(g.Module1Filter || g.Module2Filter || g.Module3Filter || g.Module4Filter || g.Module5Filter);
    EXPECT_FALSE(g.OperationNewFilter || g.OperationAppendFilter || g.OperationReplaceFilter || g.OperationDeleteFilter);
    // A separate type with four switches of its own, next to the four Operation members of
    // TGlobalFilter, so its start values need their own check.
    TOperationFilter o;
    EXPECT_FALSE(o.NewFilter || o.AppendFilter || o.ReplaceFilter || o.DeleteFilter);
}
