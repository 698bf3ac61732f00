// Start-up: required data files, release numbers, removal of an older installation.
#include "mainwindow_fixture.h"

#include "core/base/version.h"

#include "core/model/configitem.h"
#include "mainwindow/configfile.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/startup.h"

#include <QTemporaryDir>

namespace {

// The order matters: it is the order in which CheckRequiredDataFiles looks for the files, and
// MissingCase refers to the entries by position. A new file needs an entry here, one in kMissing
// and a higher kRequiredCount.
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
    // Position in kRequired of the file that is missing.
    int index;
    const char* message; // "%1" stands for the program folder
};

// One entry for each position in kRequired. The folder is put directly in front of "system/", so
// it has to end with a slash. The first message names no folder and has no placeholder.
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

// The fixture serves plain and parameterized tests alike. GetParam may be called only in the
// parameterized ones, since a plain test has no parameter.
class RequiredFilesTest : public MainWindowTest, public ::testing::WithParamInterface<MissingCase>
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        program = dir.path() + QLatin1Char('/');
        // From here on the required files are looked up in an empty temporary folder, and each
        // test writes the ones it wants to be present.
        SetAppDirOverride(program);
    }
    QTemporaryDir dir;
    QString program;
};

} // namespace

TEST_F(RequiredFilesTest, AllPresentShowsNothing)
{
    // The content is a bare element in every file, since the check is about the files being there.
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
    // For index 3 the files 0 to 2 are written and the message must name the fourth. For index 0
    // nothing is written at all.
    for (int i = 0; i < c.index; ++i)
        WriteText(program + QLatin1String(kRequired[i]), QStringLiteral("<x/>"));
    EXPECT_FALSE(CheckRequiredDataFiles());
    // One message, although for most cases several files are missing: the check stops at the
    // first.
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_EQ(Messages[0], QString::fromLatin1(c.message).arg(program));
    EXPECT_EQ(Titles[0], QStringLiteral("TESSARA Fyldo Viewer"));
    EXPECT_EQ(Types[0], mtError);
}

// Only the case's file is missing.
TEST_P(RequiredFilesTest, OnlyThatFileMissing)
{
    const MissingCase c = GetParam();
    // With all other files present, the message can come only from this one. A file that the check
    // forgot would make it return true here.
    for (int i = 0; i < kRequiredCount; ++i)
        if (i != c.index)
            WriteText(program + QLatin1String(kRequired[i]), QStringLiteral("<x/>"));
    EXPECT_FALSE(CheckRequiredDataFiles());
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_EQ(Messages[0], QString::fromLatin1(c.message).arg(program));
}

// Each of the ten entries runs through both parameterized tests, which makes twenty runs.
INSTANTIATE_TEST_SUITE_P(EachFile, RequiredFilesTest, ::testing::ValuesIn(kMissing));

struct ReleaseCase
{
    const char* a;
    const char* b;
    // Expected order of a against b: 1 when a is newer, -1 when it is older, 0 when they are
    // equal.
    int sign;
};

class ReleaseNumberTest : public ::testing::TestWithParam<ReleaseCase>
{
};

TEST_P(ReleaseNumberTest, ComparedAsNumbers)
{
    const ReleaseCase c = GetParam();
    const int r = CompareReleaseNumbers(QString::fromLatin1(c.a), QString::fromLatin1(c.b));
    // Reduces the result to its sign, so the function may return any number: 7 becomes 1 - 0 = 1,
    // and -3 becomes 0 - 1 = -1.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    // Swapping the two must turn the sign round, and equal numbers must stay equal.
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
        ASSERT_TRUE(root.isValid());
        // Read before they are changed, so that TearDown can put them back for later tests in the
        // same process.
        oldHome = qgetenv("HOME");
        oldXdg = qgetenv("XDG_DATA_HOME");
        home = root.path() + QStringLiteral("/home/");
        xdg = root.path() + QStringLiteral("/xdg/");
        QDir().mkpath(home);
        QDir().mkpath(xdg);
        // The trash and the home folder stay inside the test's own folder.
        qputenv("HOME", home.toUtf8());
        // The trash lies under this folder, so a test can look for removed files in "Trash/files".
        qputenv("XDG_DATA_HOME", xdg.toUtf8());
        // The folder that contains the data folder. cleanPath drops the closing slash first:
        // "/t/data/" becomes "/t/data", whose absolutePath is "/t". With the slash left in place
        // the result would be the data folder itself.
        parent = QFileInfo(QDir::cleanPath(GetDataFolder())).absolutePath() + QLatin1Char('/');
    }
    void TearDown() override
    {
        qputenv("HOME", oldHome);
        qputenv("XDG_DATA_HOME", oldXdg);
        MainWindowTest::TearDown();
    }
    // An old installation folder with its data folders and program file.
    QString MakeOldInstallation(const QString& folder)
    {
        // Four data folders with a file in each, the splash image and the program file make up a
        // complete installation. Its parts can then be taken away one by one. The program's full
        // path is returned because the configuration records the old installation by it.
        for (const char* sub : {"system/a.xml", "docs/b.html", "languages/language_en.xml", "positions/p.xml"})
            WriteText(folder + QLatin1String(sub), QStringLiteral("x"));
        WriteText(folder + QStringLiteral("splash.bmp"), QStringLiteral("x"));
        const QString program = folder + QStringLiteral("TESSARA_Corvane");
        WriteText(program, QStringLiteral("x"));
        return program;
    }
    // Only the two fields that describe the old installation are set; the others keep the defaults
    // of TConfigItem.
    void WriteConfig(const QString& appFile, const QString& release)
    {
        TConfigItem c;
        c.AppFileName = appFile;
        c.ReleaseNumber = release;
        WriteConfigItemToXml(c, nullptr, GetConfigXmlFile());
    }
    QTemporaryDir root;
    QByteArray oldHome, oldXdg;
    QString home, xdg, parent;
};

// Folders named by "config.xml" as the old installation: only a folder that
// looks like an installation and holds none of the user's or the program's
// own folders is offered, and removed on Yes.
enum class GuardFolder { Elsewhere, Home, DataFolder, DataAncestor, ProgramFolder, ProgramAncestor };
// What is taken away from an otherwise complete installation. Each value but None removes one sign
// by which the folder is recognized.
enum class GuardDefect { None, NoSystem, NoDocs, NoProgram, ProgramIsFolder };

struct GuardCase
{
    // Becomes part of the test's name, so it has to be unique and may not contain blanks or
    // punctuation.
    const char* name;
    GuardFolder folder;
    GuardDefect defect;
    bool removed;
};

class OldInstallationGuardTest : public OldInstallationTest, public ::testing::WithParamInterface<GuardCase>
{
};

TEST_P(OldInstallationGuardTest, OfferedAndRemovedOnlyForAnInstallation)
{
    const GuardCase c = GetParam();
    const QString programFolder = root.path() + QStringLiteral("/run/bin/");
    QString folder;
    switch (c.folder) {
    case GuardFolder::Elsewhere: folder = root.path() + QStringLiteral("/opt/Corvane/"); break;
    case GuardFolder::Home: folder = home; break;
    case GuardFolder::DataFolder: folder = GetDataFolder(); break;
    case GuardFolder::DataAncestor: folder = parent; break;
    case GuardFolder::ProgramFolder: folder = programFolder; break;
    case GuardFolder::ProgramAncestor: folder = root.path() + QStringLiteral("/run/"); break;
    }
    // A complete installation is built in every case, so a refusal comes from the place of the
    // folder or from the one defect made below.
    const QString program = MakeOldInstallation(folder);
    switch (c.defect) {
    case GuardDefect::None: break;
    case GuardDefect::NoSystem: QDir(folder + QStringLiteral("system")).removeRecursively(); break;
    case GuardDefect::NoDocs: QDir(folder + QStringLiteral("docs")).removeRecursively(); break;
    case GuardDefect::NoProgram: QFile::remove(program); break;
    // The name still exists but is a folder, so a test for mere existence would accept it.
    case GuardDefect::ProgramIsFolder:
        QFile::remove(program);
        QDir().mkpath(program);
        break;
    }
    QDir().mkpath(programFolder);
    WriteConfig(program, QStringLiteral("0.9.9.0"));
    // The window is built while the program folder is still the regular one; the change below is
    // meant for UpdateOldInstallation.
    TFrmMain frm({});
    SetAppDirOverride(programFolder); // the running program's folder from here on
    // Yes is given even where nothing may be removed, so files that stay were kept by the rule and
    // not by the answer.
    Answer = mrYes;
    UpdateOldInstallation(frm, QStringLiteral("/opt/new/TESSARA_Corvane"));
    // Set back before the checks, so that what follows finds the program's data again.
    SetAppDirOverride(QStringLiteral(CORVANE_PROGRAM_DATA));

    if (c.removed) {
        ASSERT_EQ(Messages.size(), 1);
        EXPECT_EQ(Types[0], mtConfirmation);
        for (const char* gone : {"system", "docs", "languages", "positions", "splash.bmp", "TESSARA_Corvane"})
            EXPECT_FALSE(QFileInfo::exists(folder + QLatin1String(gone))) << gone;
        // The folders are moved to the trash and not erased; the trash is the one under the test's
        // own data home.
        EXPECT_TRUE(QFileInfo(xdg + QStringLiteral("Trash/files/system")).isDir());
    } else {
        EXPECT_TRUE(Messages.isEmpty()) << Messages.value(0).toStdString();
        // Only parts that no defect takes away are looked for. "system", "docs" and the program
        // file may already have been removed by the case itself.
        for (const char* kept : {"languages/language_en.xml", "positions/p.xml", "splash.bmp"})
            EXPECT_TRUE(QFileInfo::exists(folder + QLatin1String(kept))) << kept;
        EXPECT_FALSE(QFileInfo::exists(xdg + QStringLiteral("Trash/files")));
    }
    // The new program path is recorded in both outcomes, whether or not the old folder was offered
    // for removal.
    TConfigItem back;
    LoadConfigItemFromXml(back, nullptr, GetConfigXmlFile());
    EXPECT_EQ(back.AppFileName, QStringLiteral("/opt/new/TESSARA_Corvane"));

    // Some cases build the installation in the data folder or its parent, which the temporary
    // folder of this fixture does not cover. Whatever is left there would otherwise reach the next
    // case.
    for (const char* sub : {"system", "docs", "languages", "positions", "TESSARA_Corvane"})
        QDir(folder + QLatin1String(sub)).removeRecursively();
    QFile::remove(folder + QStringLiteral("splash.bmp"));
    QFile::remove(program);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, OldInstallationGuardTest,
    ::testing::Values(GuardCase{"Installation", GuardFolder::Elsewhere, GuardDefect::None, true},
                      GuardCase{"Home", GuardFolder::Home, GuardDefect::None, false},
                      GuardCase{"DataFolder", GuardFolder::DataFolder, GuardDefect::None, false},
                      GuardCase{"DataAncestor", GuardFolder::DataAncestor, GuardDefect::None, false},
                      GuardCase{"ProgramFolder", GuardFolder::ProgramFolder, GuardDefect::None, false},
                      GuardCase{"ProgramAncestor", GuardFolder::ProgramAncestor, GuardDefect::None, false},
                      GuardCase{"NoSystem", GuardFolder::Elsewhere, GuardDefect::NoSystem, false},
                      GuardCase{"NoDocs", GuardFolder::Elsewhere, GuardDefect::NoDocs, false},
                      GuardCase{"NoProgram", GuardFolder::Elsewhere, GuardDefect::NoProgram, false},
                      GuardCase{"ProgramIsFolder", GuardFolder::Elsewhere, GuardDefect::ProgramIsFolder, false}),
    [](const ::testing::TestParamInfo<GuardCase>& i) { return std::string(i.param.name); });

// The rule itself, for folders the road above cannot build.
TEST_F(OldInstallationTest, RemovableFolderRule)
{
    // The rule is called directly here, with no window, configuration or question involved.
    const QString old = root.path() + QStringLiteral("/opt/Corvane/");
    const QString program = MakeOldInstallation(old);
    EXPECT_TRUE(IsRemovableOldInstallationFolder(old, program));
    // The same folder without its closing slash gives the same answer.
    EXPECT_TRUE(IsRemovableOldInstallationFolder(root.path() + QStringLiteral("/opt/Corvane"), program));
    EXPECT_FALSE(IsRemovableOldInstallationFolder(root.path() + QStringLiteral("/opt/"), program)) << "not its folder";
    // The program must lie directly in the folder. Here it is one level above, while in the check
    // before it is one level below.
    EXPECT_FALSE(IsRemovableOldInstallationFolder(old + QStringLiteral("system/"), program));
    // The program path would fit this folder, so the refusal concerns the root folder itself.
    EXPECT_FALSE(IsRemovableOldInstallationFolder(QStringLiteral("/"), QStringLiteral("/TESSARA_Corvane")));
    EXPECT_FALSE(IsRemovableOldInstallationFolder(QString(), program));
    EXPECT_FALSE(IsRemovableOldInstallationFolder(old, QString()));
}

TEST_F(OldInstallationTest, NoConfigFileDoesNothing)
{
    TFrmMain frm({});
    // Removed after the window is built, so it is certainly absent when the update runs. The
    // update must not create it either.
    QFile::remove(GetConfigXmlFile());
    UpdateOldInstallation(frm, QStringLiteral("/opt/new/TESSARA_Corvane"));
    EXPECT_FALSE(QFileInfo::exists(GetConfigXmlFile()));
    EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(OldInstallationTest, MatchingOlderInstallationIsRemovedOnYes)
{
    // This installation lies beside the data folder, under the same parent. The parent itself is
    // refused in the guard cases, but a neighbour in it may go.
    const QString old = parent + QStringLiteral("TessaraCorvaneR099/");
    const QString oldProgram = MakeOldInstallation(old);
    WriteConfig(oldProgram, QStringLiteral("0.9.9.0"));
    TFrmMain frm({});
    Answer = mrYes;
    UpdateOldInstallation(frm, QStringLiteral("/opt/new/TESSARA_Corvane"));

    ASSERT_EQ(Messages.size(), 1);
    // The question names the folder in angle brackets with its closing slash, so the user sees
    // what would be removed.
    EXPECT_TRUE(Messages[0].contains(QStringLiteral("<") + old + QStringLiteral(">"))) << Messages[0].toStdString();
    EXPECT_EQ(Types[0], mtConfirmation);
    for (const char* gone : {"system", "docs", "languages", "positions", "splash.bmp", "TESSARA_Corvane"})
        EXPECT_FALSE(QFileInfo::exists(old + QLatin1String(gone))) << gone;

    TConfigItem back;
    LoadConfigItemFromXml(back, nullptr, GetConfigXmlFile());
    // The configuration now describes the running program: its release, its path and its help
    // pages.
    EXPECT_EQ(back.ReleaseNumber, GetAppVersion());
    EXPECT_EQ(back.AppFileName, QStringLiteral("/opt/new/TESSARA_Corvane"));
    EXPECT_TRUE(back.Homepage.endsWith(QStringLiteral("help/index.html")));
    EXPECT_TRUE(back.LocalHelpFileName.endsWith(QStringLiteral("docs/en/help/index.html")))
        << back.LocalHelpFileName.toStdString();
    // The help path must also lead to an existing file; a path with the right ending alone would
    // not be enough.
    EXPECT_TRUE(QFileInfo(back.LocalHelpFileName).isFile()) << back.LocalHelpFileName.toStdString();
}

TEST_F(OldInstallationTest, NoKeepsFilesAndTheQuestionDoesNotReturn)
{
    const QString old = parent + QStringLiteral("TessaraCorvaneR099/");
    const QString oldProgram = MakeOldInstallation(old);
    WriteConfig(oldProgram, QStringLiteral("0.9.9.0"));
    {
        TFrmMain frm({});
        Answer = mrNo;
        // The first start runs in its own block, so its window is gone before the second one is
        // made.
        UpdateOldInstallation(frm, QStringLiteral("/opt/new/TESSARA_Corvane"));
    }
    EXPECT_EQ(Messages.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(oldProgram));
    EXPECT_TRUE(QFileInfo::exists(old + QStringLiteral("system/a.xml")));
    TFrmMain again({});
    // The second start reads the configuration the first one left. The count stays at 1, so no
    // second question was asked.
    UpdateOldInstallation(again, QStringLiteral("/opt/new/TESSARA_Corvane"));
    EXPECT_EQ(Messages.size(), 1);
}

// "2.10" is newer than "2.9": a recorded newer release is not offered for removal.
TEST_F(OldInstallationTest, NewerRecordedReleaseIsNotOffered)
{
    const QString old = parent + QStringLiteral("TessaraCorvaneR099/");
    const QString oldProgram = MakeOldInstallation(old);
    WriteConfig(oldProgram, QStringLiteral("%1.10.0.0").arg(CORVANE_VERSION_MAJOR));
    TFrmMain frm({});
    // Yes is prepared, so the files are kept because no question comes and not because of the
    // answer.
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
    // This folder is not created, so there is nothing to remove and the loop tests the home page
    // alone.
    const QString oldProgram = parent + QStringLiteral("gone/TESSARA_Corvane");
    // An empty home page and one inside the old program's folder are replaced by the current help
    // page. A web address or a page elsewhere is the user's own choice and stays as it is.
    const Case cases[] = {{QString(), true},
                          {parent + QStringLiteral("gone/docs/help/index.html"), true},
                          {QStringLiteral("https://example.org/start"), false},
                          {QStringLiteral("/some/page.html"), false}};
    for (const Case& c : cases) {
        TConfigItem cfg;
        cfg.AppFileName = oldProgram;
        cfg.Homepage = c.home;
        // Written anew in each round, because the update before it has changed the file.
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
