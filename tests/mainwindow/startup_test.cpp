// Start-up: required data files, release numbers, removal of an older installation.
#include "mainwindow_fixture.h"

#include "core/base/version.h"

#include "core/model/configitem.h"
#include "mainwindow/configfile.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/startup.h"

#include <QTemporaryDir>

namespace {

const char* const kRequired[] = {
    "languages/language_en.xml",
    "system/NodeTitle/US/en.xml",
    "system/NodeTitle/EU/en.xml",
    "system/NodeTitle/CA/en.xml",
    "system/NodeTitle/JP/jp.xml",
    "system/STF-Valid-Values.xml",
    "system/SectionFilterSettingsFile/US_FiltersSettings.xml",
    "system/SectionFilterSettingsFile/EU_FiltersSettings.xml",
    "system/SectionFilterSettingsFile/CA_FiltersSettings.xml",
    "system/SectionFilterSettingsFile/JP_FiltersSettings.xml",
};
constexpr int kRequiredCount = 10;

struct MissingCase
{
    int index;
    const char* message; // "%1" stands for the program folder
};

const MissingCase kMissing[] = {
    {0, "The default language file (language_en.xml) does not exist. The program will be terminated."},
    {1, "'NodeTitle/US/en.xml' does not exist in '%1system/' . The program will be terminated."},
    {2, "'NodeTitle/EU/en.xml' does not exist in '%1system/' . The program will be terminated."},
    {3, "'NodeTitle/CA/en.xml' does not exist in '%1system/' . The program will be terminated."},
    {4, "'NodeTitle/JP/jp.xml' does not exist in '%1system/' . The program will be terminated."},
    {5, "'STF-Valid-Values.xml' does not exist in '%1system/' . The program will be terminated."},
    {6, "'US_FiltersSettings.xml' does not exist in '%1system/SectionFilterSettingsFile/' . The program will be terminated."},
    {7, "'EU_FiltersSettings.xml' does not exist in '%1system/SectionFilterSettingsFile/' . The program will be terminated."},
    {8, "'CA_FiltersSettings.xml' does not exist in '%1system/SectionFilterSettingsFile/' . The program will be terminated."},
    {9, "'JP_FiltersSettings.xml' does not exist in '%1system/SectionFilterSettingsFile/' . The program will be terminated."},
};

class RequiredFilesTest : public MainWindowTest, public ::testing::WithParamInterface<MissingCase>
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        program = dir.path() + QLatin1Char('/');
        SetAppDirOverride(program);
    }
    QTemporaryDir dir;
    QString program;
};

} // namespace

TEST_F(RequiredFilesTest, AllPresentShowsNothing)
{
    for (const char* f : kRequired)
        WriteText(program + QLatin1String(f), QStringLiteral("<x/>"));
    EXPECT_TRUE(CheckRequiredDataFiles());
    EXPECT_TRUE(Messages.isEmpty());
}

// The file at the case's position and every later one are missing: the
// message names the case's file, so the files are tested in order.
TEST_P(RequiredFilesTest, FirstMissingFileEndsWithItsMessage)
{
    const MissingCase c = GetParam();
    for (int i = 0; i < c.index; ++i)
        WriteText(program + QLatin1String(kRequired[i]), QStringLiteral("<x/>"));
    EXPECT_FALSE(CheckRequiredDataFiles());
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_EQ(Messages[0], QString::fromLatin1(c.message).arg(program));
    EXPECT_EQ(Titles[0], QStringLiteral("TESSARA Fyldo Viewer"));
    EXPECT_EQ(Types[0], mtError);
}

// Only the case's file is missing.
TEST_P(RequiredFilesTest, OnlyThatFileMissing)
{
    const MissingCase c = GetParam();
    for (int i = 0; i < kRequiredCount; ++i)
        if (i != c.index)
            WriteText(program + QLatin1String(kRequired[i]), QStringLiteral("<x/>"));
    EXPECT_FALSE(CheckRequiredDataFiles());
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_EQ(Messages[0], QString::fromLatin1(c.message).arg(program));
}

INSTANTIATE_TEST_SUITE_P(EachFile, RequiredFilesTest, ::testing::ValuesIn(kMissing));

struct ReleaseCase
{
    const char* a;
    const char* b;
    int sign;
};

class ReleaseNumberTest : public ::testing::TestWithParam<ReleaseCase>
{
};

TEST_P(ReleaseNumberTest, ComparedAsNumbers)
{
    const ReleaseCase c = GetParam();
    const int r = CompareReleaseNumbers(QString::fromLatin1(c.a), QString::fromLatin1(c.b));
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    const int back = CompareReleaseNumbers(QString::fromLatin1(c.b), QString::fromLatin1(c.a));
    EXPECT_EQ((back > 0) - (back < 0), -c.sign);
}

INSTANTIATE_TEST_SUITE_P(Table, ReleaseNumberTest,
                         ::testing::Values(ReleaseCase{"2.10.0.0", "2.9.0.0", 1}, ReleaseCase{"2.9.0.0", "2.10.0.0", -1},
                                           ReleaseCase{"1.0.0.1", "1.0.0.1", 0}, ReleaseCase{"1.0", "1.0.0.0", 0},
                                           ReleaseCase{"1.0.0.2", "1.0.0.10", -1}, ReleaseCase{"", "0.0.0.1", -1},
                                           ReleaseCase{"", "", 0}, ReleaseCase{"3", "2.99.99.99", 1},
                                           ReleaseCase{"1.x.0.0", "1.0.0.0", 0}));

// ---------------------------------------------------------------- old installation

class OldInstallationTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        qputenv("XDG_DATA_HOME", (QFileInfo(GetDataFolder()).absolutePath() + QStringLiteral("/xdg")).toUtf8());
        parent = QFileInfo(QDir::cleanPath(GetDataFolder())).absolutePath() + QLatin1Char('/');
    }
    // An old installation folder with its data folders and program file.
    QString MakeOldInstallation(const QString& folder)
    {
        for (const char* sub : {"system/a.xml", "docs/b.html", "languages/language_en.xml", "positions/p.xml"})
            WriteText(folder + QLatin1String(sub), QStringLiteral("x"));
        WriteText(folder + QStringLiteral("splash.bmp"), QStringLiteral("x"));
        const QString program = folder + QStringLiteral("TESSARA_Corvane");
        WriteText(program, QStringLiteral("x"));
        return program;
    }
    void WriteConfig(const QString& appFile, const QString& release)
    {
        TConfigItem c;
        c.AppFileName = appFile;
        c.ReleaseNumber = release;
        WriteConfigItemToXml(c, nullptr, GetConfigXmlFile());
    }
    QString parent;
};

TEST_F(OldInstallationTest, RemovableFolderRule)
{
    QDir().mkpath(parent + QStringLiteral("TessaraCorvaneR099"));
    QDir().mkpath(parent + QStringLiteral("TessaraCorvaneRx"));
    QDir().mkpath(parent + QStringLiteral("Other"));
    QTemporaryDir elsewhere;
    QDir().mkpath(elsewhere.path() + QStringLiteral("/TessaraCorvaneR099"));

    EXPECT_TRUE(IsRemovableOldInstallationFolder(parent + QStringLiteral("TessaraCorvaneR099/")));
    EXPECT_TRUE(IsRemovableOldInstallationFolder(parent + QStringLiteral("TessaraCorvaneR099")));
    EXPECT_FALSE(IsRemovableOldInstallationFolder(GetDataFolder())) << "own data folder";
    EXPECT_FALSE(IsRemovableOldInstallationFolder(parent + QStringLiteral("TessaraCorvaneRx/")));
    EXPECT_FALSE(IsRemovableOldInstallationFolder(parent + QStringLiteral("Other/")));
    EXPECT_FALSE(IsRemovableOldInstallationFolder(parent + QStringLiteral("TessaraCorvaneR098/"))) << "missing";
    EXPECT_FALSE(IsRemovableOldInstallationFolder(elsewhere.path() + QStringLiteral("/TessaraCorvaneR099/")))
        << "another parent";
    EXPECT_FALSE(IsRemovableOldInstallationFolder(parent + QStringLiteral("TessaraCorvaneR099/../Other/")));
    EXPECT_FALSE(IsRemovableOldInstallationFolder(QStringLiteral("/")));
    EXPECT_FALSE(IsRemovableOldInstallationFolder(QString()));
}

TEST_F(OldInstallationTest, NoConfigFileDoesNothing)
{
    TFrmMain frm({});
    QFile::remove(GetConfigXmlFile());
    UpdateOldInstallation(frm, QStringLiteral("/opt/new/TESSARA_Corvane"));
    EXPECT_FALSE(QFileInfo::exists(GetConfigXmlFile()));
    EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(OldInstallationTest, MatchingOlderInstallationIsRemovedOnYes)
{
    const QString old = parent + QStringLiteral("TessaraCorvaneR099/");
    const QString oldProgram = MakeOldInstallation(old);
    WriteConfig(oldProgram, QStringLiteral("0.9.9.0"));
    TFrmMain frm({});
    Answer = mrYes;
    UpdateOldInstallation(frm, QStringLiteral("/opt/new/TESSARA_Corvane"));

    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].contains(QStringLiteral("<") + old + QStringLiteral(">"))) << Messages[0].toStdString();
    EXPECT_EQ(Types[0], mtConfirmation);
    for (const char* gone : {"system", "docs", "languages", "positions", "splash.bmp", "TESSARA_Corvane"})
        EXPECT_FALSE(QFileInfo::exists(old + QLatin1String(gone))) << gone;

    TConfigItem back;
    LoadConfigItemFromXml(back, nullptr, GetConfigXmlFile());
    EXPECT_EQ(back.ReleaseNumber, GetAppVersion());
    EXPECT_EQ(back.AppFileName, QStringLiteral("/opt/new/TESSARA_Corvane"));
    EXPECT_TRUE(back.Homepage.endsWith(QStringLiteral("help/index.html")));
    EXPECT_TRUE(back.LocalHelpFileName.endsWith(QStringLiteral("help/TESSARA_Corvane.chm")));
}

TEST_F(OldInstallationTest, NoKeepsFilesAndTheQuestionDoesNotReturn)
{
    const QString old = parent + QStringLiteral("TessaraCorvaneR099/");
    const QString oldProgram = MakeOldInstallation(old);
    WriteConfig(oldProgram, QStringLiteral("0.9.9.0"));
    {
        TFrmMain frm({});
        Answer = mrNo;
        UpdateOldInstallation(frm, QStringLiteral("/opt/new/TESSARA_Corvane"));
    }
    EXPECT_EQ(Messages.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(oldProgram));
    EXPECT_TRUE(QFileInfo::exists(old + QStringLiteral("system/a.xml")));
    TFrmMain again({});
    UpdateOldInstallation(again, QStringLiteral("/opt/new/TESSARA_Corvane"));
    EXPECT_EQ(Messages.size(), 1);
}

// A program folder named in "config.xml" that is not one of the program's
// data folders is never offered for removal.
TEST_F(OldInstallationTest, PathThatDoesNotMatchIsLeftAlone)
{
    QTemporaryDir elsewhere;
    const QString old = elsewhere.path() + QStringLiteral("/");
    const QString oldProgram = MakeOldInstallation(old);
    WriteConfig(oldProgram, QStringLiteral("0.9.9.0"));
    TFrmMain frm({});
    Answer = mrYes;
    UpdateOldInstallation(frm, QStringLiteral("/opt/new/TESSARA_Corvane"));
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(oldProgram));
    EXPECT_TRUE(QFileInfo::exists(old + QStringLiteral("system/a.xml")));
    TConfigItem back;
    LoadConfigItemFromXml(back, nullptr, GetConfigXmlFile());
    EXPECT_EQ(back.AppFileName, QStringLiteral("/opt/new/TESSARA_Corvane"));
}

// "2.10" is newer than "2.9": a recorded newer release is not offered for removal.
TEST_F(OldInstallationTest, NewerRecordedReleaseIsNotOffered)
{
    const QString old = parent + QStringLiteral("TessaraCorvaneR099/");
    const QString oldProgram = MakeOldInstallation(old);
    WriteConfig(oldProgram, QStringLiteral("%1.10.0.0").arg(CORVANE_VERSION_MAJOR));
    TFrmMain frm({});
    Answer = mrYes;
    UpdateOldInstallation(frm, QStringLiteral("/opt/new/TESSARA_Corvane"));
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(oldProgram));
}

TEST_F(OldInstallationTest, HomePageRules)
{
    struct Case
    {
        QString home;
        bool replaced;
    };
    const QString oldProgram = parent + QStringLiteral("gone/TESSARA_Corvane");
    const Case cases[] = {{QString(), true},
                          {parent + QStringLiteral("gone/docs/help/index.html"), true},
                          {QStringLiteral("https://example.org/start"), false},
                          {QStringLiteral("/some/page.html"), false}};
    for (const Case& c : cases) {
        TConfigItem cfg;
        cfg.AppFileName = oldProgram;
        cfg.Homepage = c.home;
        WriteConfigItemToXml(cfg, nullptr, GetConfigXmlFile());
        TFrmMain frm({});
        UpdateOldInstallation(frm, QStringLiteral("/opt/new/TESSARA_Corvane"));
        TConfigItem back;
        LoadConfigItemFromXml(back, nullptr, GetConfigXmlFile());
        if (c.replaced)
            EXPECT_EQ(back.Homepage, GetHelpDir(QStringLiteral("en")) + QStringLiteral("index.html")) << c.home.toStdString();
        else
            EXPECT_EQ(back.Homepage, c.home);
    }
}
