/*
 * Checks the paths the program builds for its own files, the rules for recognising sequence and
 * submission folders, and the decision whether a document path lies inside what is open. The
 * fixture tests lay out a small tree in a temporary directory, point the program folder at it and
 * compare results with that tree. Input reaches the tested functions through arguments, files on
 * disk and the global FolderContext(), which the fixture resets before and after a test. Tests
 * that need the data folder set APPDATA themselves before asking for it.
 */
#include "core/folders/folders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

namespace {

// QFile::open creates no directories, so the parents are made first. The ASSERT leaves only this
// helper, not the calling test. The file is closed when f goes out of scope, so the content is on
// disk before the tested code reads it.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// The ectd:ectd root element is what HasIndexXml looks for; a file with another root, such as
// <other/>, is refused.
const QByteArray kIndex =
    "<?xml version=\"1.0\"?>\n<!DOCTYPE ectd:ectd SYSTEM \"util/dtd/ich-ectd-3-2.dtd\">\n"
    "<ectd:ectd xmlns:ectd=\"http://www.ich.org/ectd\" dtd-version=\"3.2\"/>\n";

class FoldersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs against
        // an unusable root.
        ASSERT_TRUE(tmp.isValid());
        // The trailing slash lets expected paths be built by plain concatenation. The override
        // below is given without one, yet GetAppDir() returns "prog/" with it.
        root = tmp.path() + "/";
        SetAppDirOverride(root + "prog");
        FolderContext() = TFolderContext();
    }
    void TearDown() override
    {
        SetAppDirOverride(QString());
        FolderContext() = TFolderContext();
    }
    // Removes its directory when the fixture object is destroyed, after TearDown. Since a new
    // object is built for each test, files written by one are never seen by another.
    QTemporaryDir tmp;
    QString root;
};

} // namespace

TEST_F(FoldersTest, ProgramFolderLayout)
{
    EXPECT_EQ(GetAppDir(), root + "prog/");
    EXPECT_EQ(GetSystemDir(), root + "prog/system/");
    EXPECT_EQ(GetNodeTitleDir(), root + "prog/system/NodeTitle/");
    EXPECT_EQ(GetSubjectMatterFilterFile("eu", 1), root + "prog/system/SubjectMatterFilterFiles/eu/CMC.xml");
    // A number without a filter file gives an empty string rather than a guessed path.
    EXPECT_EQ(GetSubjectMatterFilterFile("eu", 5), QString());

    // Language folders fall back to "en" whether or not that one exists.
    EXPECT_EQ(GetDocsLangDir("zh-CN"), root + "prog/docs/en/");
    EXPECT_EQ(GetHelpDir("zh-CN"), root + "prog/docs/en/help/");
    // Only docs/zh-CN is created, not its help subfolder. The docs folder therefore switches to
    // zh-CN while help stays on en: the two are looked up separately.
    QDir().mkpath(root + "prog/docs/zh-CN");
    EXPECT_EQ(GetDocsLangDir("zh-CN"), root + "prog/docs/zh-CN/");
    EXPECT_EQ(GetHelpDir("zh-CN"), root + "prog/docs/en/help/");
}

TEST_F(FoldersTest, LayoutFileUsesInterfaceLanguageOrEnglish)
{
    QWidget window;
    window.setObjectName("FrmMain");
    QWidget child(&window);
    child.setObjectName("pnlTop");

    // An interface language of spaces only counts as unset and gives en. Unlike the docs folders,
    // positions/zh-CN is returned below although it was never created.
    FolderContext().InterfaceLanguage = "   ";
    EXPECT_EQ(GetFormPositionFileName(&window), root + "prog/positions/en/FrmMain.xml");
    FolderContext().InterfaceLanguage = "zh-CN";
    EXPECT_EQ(GetFormPositionFileName(&window), root + "prog/positions/zh-CN/FrmMain.xml");
    EXPECT_EQ(GetFormPositionFileName(&child), QString());
    // A child widget has no layout file of its own until this property marks it as a frame; then
    // its object name becomes the file name.
    child.setProperty("isFrame", true);
    EXPECT_EQ(GetFormPositionFileName(&child), root + "prog/positions/zh-CN/pnlTop.xml");
}

TEST_F(FoldersTest, MetaDataAndFilterFileChoice)
{
    const QString md = root + "prog/system/MetaData/";
    // The most specific existing file wins: region, version and language, then region and version,
    // then region alone. That last name is returned even though no file exists yet.
    EXPECT_EQ(GetMetaDataIniFile("eu", "3.0.1", "en"), md + "MD_eu.ini");
    writeFile(md + "MD_eu_3.0.1.ini", "");
    EXPECT_EQ(GetMetaDataIniFile("eu", "3.0.1", "en"), md + "MD_eu_3.0.1.ini");
    writeFile(md + "MD_eu_3.0.1_en.ini", "");
    EXPECT_EQ(GetMetaDataIniFile("eu", "3.0.1", "en"), md + "MD_eu_3.0.1_en.ini");
    EXPECT_EQ(GetMetaDataIniFileEx("eu", ""), md + "MD_eu.ini");
    // This variant builds the name without looking at the disk: MD_us_3.3.ini was never written,
    // and an empty version merely drops the suffix.
    EXPECT_EQ(GetMetaDataIniFileEx("us", "3.3"), md + "MD_us_3.3.ini");

    FolderContext().NodeTitleLangCode = [](const QString&) { return QStringLiteral("de"); };
    EXPECT_EQ(GetSectionFilterSettingsFile("EU"), "EU_FiltersSettings.xml");
    writeFile(root + "prog/system/SectionFilterSettingsFile/EU_FiltersSettings_de.xml", "");
    EXPECT_EQ(GetSectionFilterSettingsFile("EU"), "EU_FiltersSettings_de.xml");
    // The returned name takes its case from the file on disk, so "eu" finds the EU file.
    EXPECT_EQ(GetSectionFilterSettingsFile("eu"), "EU_FiltersSettings_de.xml");
    FolderContext().NodeTitleLangCode = nullptr;
    // Without the callback the _de file is no longer considered. No plain file exists yet, so the
    // name keeps the caller's lower case until the next write supplies one.
    EXPECT_EQ(GetSectionFilterSettingsFile("eu"), "eu_FiltersSettings.xml");
    writeFile(root + "prog/system/SectionFilterSettingsFile/EU_FiltersSettings.xml", "");
    EXPECT_EQ(GetSectionFilterSettingsFile("eu"), "EU_FiltersSettings.xml");
}

TEST_F(FoldersTest, DataFolderFollowsAppDataAndVersion)
{
    qputenv("APPDATA", (root + "appdata").toUtf8());
    const QString data = GetDataFolder();
    EXPECT_EQ(data, root + "appdata/Quarnelworks/TessaraCorvaneR" + GetAppVersionCompact() + "/");
    // Nothing in the test creates this directory; the GetDataFolder() call does.
    EXPECT_TRUE(QFileInfo(data).isDir());
    EXPECT_EQ(GetTocCacheFolder(), data + "TocCache/");
    EXPECT_EQ(GetAppListFile(), data + "applist/applist.xml");
    EXPECT_EQ(GetAppVersion().count('.'), 3);

    EXPECT_EQ(DataFolderNameForVersion(5, 9, 0), "TessaraCorvaneR590");
    // The parts are joined without separators or padding, so 5, 10, 1 becomes 5101.
    EXPECT_EQ(DataFolderNameForVersion(5, 10, 1), "TessaraCorvaneR5101");
}

TEST_F(FoldersTest, OfflineInfoFileRefusesUnsafeNames)
{
    qputenv("APPDATA", (root + "appdata").toUtf8());
    const QString bookmarks = GetDataFolder() + "bookmarks/";

    FolderContext().AppFolderName = "veltrazol";
    EXPECT_EQ(GetOfflineInfoFile(), bookmarks + "veltrazol/offline-info.xml");
    EXPECT_TRUE(QFileInfo(bookmarks + "veltrazol").isDir());

    FolderContext().IsWholeApplication = false;
    FolderContext().SequenceNumber = "0003";
    EXPECT_EQ(GetOfflineInfoFile(), bookmarks + "veltrazol/0003/offline-info.xml");

    // The sequence number becomes a folder name, so an empty one, a parent step or either kind of
    // separator yields no path at all.
    for (const char* bad : {"..", "../x", "a/b", "a\\b", ""}) {
        FolderContext().SequenceNumber = bad;
        EXPECT_EQ(GetOfflineInfoFile(), QString()) << bad;
    }
    // Back to whole-application mode, because the empty sequence number left by the loop would by
    // itself give an empty result and hide whether AppFolderName is checked.
    FolderContext().IsWholeApplication = true;
    FolderContext().AppFolderName = "..";
    EXPECT_EQ(GetOfflineInfoFile(), QString());
}

TEST_F(FoldersTest, SequenceAndSubmissionFolderTests)
{
    const QString app = root + "app";
    writeFile(app + "/0000/index.xml", kIndex);
    writeFile(app + "/0001/index.xml", kIndex);
    writeFile(app + "/000a/index.xml", kIndex);
    QDir().mkpath(app + "/0002");
    writeFile(app + "/0003/index.xml", "<other/>");

    // 000a is left out for not being four digits and 0002 for having no index.xml. 0003 is listed
    // because only the file's presence counts here, not its root element.
    EXPECT_EQ(ListSequenceFolders(app),
              QStringList({app + "/0000/index.xml", app + "/0001/index.xml", app + "/0003/index.xml"}));

    EXPECT_TRUE(HasIndexXml(app + "/0000"));
    EXPECT_FALSE(HasIndexXml(app + "/0003")); // root is not ectd:ectd
    EXPECT_FALSE(HasIndexXml(""));
    EXPECT_FALSE(HasIndexXml("."));
    EXPECT_FALSE(HasIndexXml(".."));

    const QString cwd = QDir::currentPath();
    EXPECT_TRUE(IsSubmissionFolder(app));
    EXPECT_FALSE(IsSubmissionFolder(app + "/0000"));
    EXPECT_FALSE(IsSubmissionFolder(root + "missing"));
    // The working directory belongs to the whole process, so the checks above must leave it
    // unchanged.
    EXPECT_EQ(QDir::currentPath(), cwd);

    // A trailing slash on the input is kept on the parent, and its absence likewise; a name
    // without a separator comes back unchanged.
    EXPECT_EQ(GetParentFolderPath(app + "/0000/"), app + "/");
    EXPECT_EQ(GetParentFolderPath(app), root.left(root.size() - 1));
    EXPECT_EQ(GetParentFolderPath("plain"), "plain");
}

TEST(PathPieces, Table)
{
    EXPECT_EQ(GetLastPathName("a/b/c.pdf"), "c.pdf");
    EXPECT_EQ(GetLastPathName("a\\b"), "b");
    // GetLastPathName needs a separator and gives nothing without one. GetLastPathPart, below,
    // ignores a trailing separator and trims spaces.
    EXPECT_EQ(GetLastPathName("c.pdf"), "");
    EXPECT_EQ(GetLastPathPart("a/ b /"), "b");
    EXPECT_EQ(GetLastPathPart("x\\0003\\"), "0003");

    struct Case { const char* text; bool four; };
    // Surrounding spaces are tolerated, but the length must be exactly four. The last entry holds
    // non-ASCII characters, which must not pass as digits.
    for (const Case& c : {Case{"0001", true}, Case{" 0001 ", true}, Case{"001", false}, Case{"00a1", false},
                          Case{"00001", false}, Case{"\xd9\xa1\xd9\xa2\xd9\xa3\xd9\xa4", false}}) {
        EXPECT_EQ(IsFourDigitText(QString::fromUtf8(c.text)), c.four) << c.text;
    }
}

// Which documents of an open submission may be opened: each path as a leaf,
// bookmark or link would give it, against the roots of what is open.
TEST_F(FoldersTest, DocumentsOnlyInsideTheOpenSubmissionsFolders)
{
    const QString top = root + "work";
    const QString app = top + "/app";
    writeFile(app + "/0000/index.xml", kIndex);
    writeFile(app + "/0000/m1/EU/Cover.PDF", "%PDF");
    writeFile(app + "/0001/index.xml", kIndex);
    writeFile(app + "/0001/m2/a.pdf", "%PDF");
    writeFile(top + "/other-app/0000/index.xml", kIndex);
    writeFile(top + "/other-app/0000/m3/b.pdf", "%PDF");
    writeFile(top + "/downloads/private.txt", "x"); // no sequence folder
    writeFile(root + "elsewhere/us-more/0007/index.xml", kIndex); // another backbone's folder
    writeFile(root + "elsewhere/us-more/0007/m1/c.pdf", "%PDF");
    writeFile(root + "elsewhere/us-more/notes.txt", "x");
    writeFile(root + "secret.txt", "x");
    writeFile(root + "data/cache/APP1/0003/d.pdf", "%PDF");
    // The links must really exist: a missing file inside the application is allowed, so a link
    // that failed to be created would turn the expected refusal into a pass.
    ASSERT_TRUE(QFile::link(root + "secret.txt", app + "/0001/m2/link.pdf"));
    ASSERT_TRUE(QFile::link(top + "/downloads", app + "/0001/m2/dl"));
    ASSERT_TRUE(QFile::link(app + "/0000/m1/EU/Cover.PDF", app + "/0001/m2/inside.pdf"));

    // Folders admits what lies below the listed folders, ApplicationParents admits sibling folders
    // that hold sequences, and SequenceParents admits sibling sequences but not loose files beside
    // them.
    TDocumentRoots whole;
    whole.Folders = {app, root + "elsewhere/us-more/0007"};
    whole.ApplicationParents = {top};
    TDocumentRoots single; // sequence 0001 opened alone
    single.Folders = {app + "/0001"};
    single.SequenceParents = {app};
    TDocumentRoots online;
    online.Folders = {root + "data/cache"};

    const struct
    {
        const char* what;
        // Held by reference without copying. The temporary in the "nothing open" row stays valid
        // because brace initialisation of an aggregate extends its lifetime to that of the array.
        const TDocumentRoots& roots;
        QString path;
        bool allowed;
    } cases[] = {
        {"a leaf of the application", whole, app + "/0001/m2/a.pdf", true},
        {"a file missing in the application", whole, app + "/0001/m2/none.pdf", true},
        {"upward out of the application", whole, app + "/0001/../../../secret.txt", false},
        {"far upward, to a system file", whole, app + "/0003/../../../../../../../../etc/passwd", false},
        {"upward and back inside", whole, app + "/0001/../0000/m1/EU/Cover.PDF", true},
        {"a symbolic link out", whole, app + "/0001/m2/link.pdf", false},
        {"a file below a linked folder out", whole, app + "/0001/m2/dl/private.txt", false},
        {"a symbolic link staying inside", whole, app + "/0001/m2/inside.pdf", true},
        {"an absolute path", whole, "/etc/passwd", false},
        {"\\ separators upward", whole, app + "\\0001\\..\\..\\..\\secret.txt", false},
        {"\\ separators inside", whole, app + "\\0001\\m2\\a.pdf", true},
        {"upper-case names on disk", whole, app + "/0000/m1/eu/cover.pdf", true},
        {"a sibling eCTD application", whole, top + "/other-app/0000/m3/b.pdf", true},
        {"a sibling folder that is no application", whole, top + "/downloads/private.txt", false},
        {"the parent folder itself", whole, top + "/x.pdf", false},
        {"another backbone's folder", whole, root + "elsewhere/us-more/0007/m1/c.pdf", true},
        {"beside another backbone's folder", whole, root + "elsewhere/us-more/notes.txt", false},
        {"a single sequence's own leaf", single, app + "/0001/m2/a.pdf", true},
        {"a single sequence's sibling sequence", single, app + "/0000/m1/EU/Cover.PDF", true},
        {"a single sequence's application folder", single, app + "/notes.txt", false},
        {"a single sequence: a sibling application", single, top + "/other-app/0000/m3/b.pdf", false},
        {"the online cache", online, root + "data/cache/APP1/0003/d.pdf", true},
        {"out of the online cache", online, root + "data/cache/../../secret.txt", false},
        {"nothing open", TDocumentRoots(), app + "/0001/m2/a.pdf", false},
        {"an empty path", whole, QString(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPathInsideFolder(c.path, c.roots), c.allowed) << c.what << ": " << c.path.toStdString();

    // One root as the cache's callers use it.
    EXPECT_TRUE(IsPathInsideFolder(app + "/0001/m2/a.pdf", app));
    // The folder does not count as being inside itself.
    EXPECT_FALSE(IsPathInsideFolder(app, app));
    // A shared text prefix is not enough: "appx" starts with "app" but is a different folder.
    EXPECT_FALSE(IsPathInsideFolder(app + "x/0001", app));
    // The expected side is canonical too, since the temporary directory may itself be reached
    // through a link.
    EXPECT_EQ(ResolvedPath(app + "/0001/m2/link.pdf"), QFileInfo(root + "secret.txt").canonicalFilePath());
}
