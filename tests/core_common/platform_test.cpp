/*
 * Checks how desktop entries and MIME defaults are looked up, how print, locate and open commands
 * are built, and how folder trees are copied, moved and deleted. The lookup tests read a throwaway
 * set of XDG folders that the DesktopFolders fixture writes and then points the environment at, so
 * the user's own settings don't decide the result. Commands are compared as a program and its
 * argument list and are not launched. The file operation tests work on real files in a temporary
 * folder, where later steps build on the tree that earlier steps left.
 */
#include "core/common/commonfile.h"
#include "platform/registry/registry.h"
#include "platform/shell/shell.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Missing parent folders are made first, so a test can name a deep path at once. The file closes
// when the helper returns, before the code under test reads it. A failed ASSERT here leaves only
// the helper, not the calling test.
void writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// ---------------------------------------------------------------- default programs

TEST(DesktopExec, SplitsByQuotingAndDropsFieldCodes)
{
    // Without the C++ escapes the fourth case reads sh -c "echo \"hi\"": a backslash inside quotes
    // keeps the next quote as text, so three arguments come out. A doubled percent sign shrinks to
    // one, a quoted empty argument survives, and field codes such as %i vanish without leaving an
    // empty argument behind.
    const struct
    {
        const char* exec;
        QStringList args;
    } cases[] = {
        {"evince %U", {"evince"}},
        {"/opt/viewer/bin/view --page=1 %f", {"/opt/viewer/bin/view", "--page=1"}},
        {"\"/opt/My Viewer/view\" -n %F", {"/opt/My Viewer/view", "-n"}},
        {"sh -c \"echo \\\"hi\\\"\"", {"sh", "-c", "echo \"hi\""}},
        {"app 100%%", {"app", "100%"}},
        {"app \"\" x", {"app", "", "x"}},
        {"  app   %i  %c %k  ", {"app"}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitDesktopExec(QString::fromUtf8(c.exec)), c.args) << c.exec;
}

// A private set of desktop folders: mimeapps.list and one installed viewer.
class DesktopFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The saved values follow the order of kVars, because TearDown pairs the two lists by
        // index.
        for (const char* v : kVars)
            saved.append(qgetenv(v));
        qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
        qputenv("XDG_CONFIG_DIRS", dir.filePath("etc").toUtf8());
        qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
        // The private folder comes first and so takes precedence; /usr/share stays reachable
        // because the shared MIME database is normally installed there.
        qputenv("XDG_DATA_DIRS", (dir.filePath("share") + QStringLiteral(":/usr/share")).toUtf8());
        qputenv("XDG_CURRENT_DESKTOP", "");
        // The first default names an entry that SetUp does not create, so the lookup has to pass
        // over it and take the second.
        writeText(dir.filePath("config/mimeapps.list"),
                  "[Default Applications]\n"
                  "application/pdf=missing.desktop;test-viewer.desktop;\n");
        // A desktop ID is the path below applications with slashes turned into dashes, so
        // test/viewer.desktop is found as test-viewer.desktop. The Exec of the action group must
        // not replace the one in the main group.
        writeText(dir.filePath("data/applications/test/viewer.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Viewer\n"
                  "Exec=\"/opt/test viewer/bin/view\" --open %f\n"
                  "[Desktop Action New]\nExec=other\n");
    }
    void TearDown() override
    {
        for (int i = 0; i < 5; ++i) {
            // qgetenv returns a null array for an unset variable and an empty one for a variable
            // set to nothing; testing for null restores both states exactly.
            if (saved[i].isNull())
                qunsetenv(kVars[i]);
            else
                qputenv(kVars[i], saved[i]);
        }
    }

    static constexpr const char* kVars[5] = {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS",
                                             "XDG_CURRENT_DESKTOP"};
    QTemporaryDir dir;
    QList<QByteArray> saved;
};

TEST_F(DesktopFolders, DefaultProgramOfAnExtension)
{
    // Stops here if the extension has no MIME type, since the checks below would then fail for a
    // reason that has nothing to do with desktop entries.
    ASSERT_EQ(MimeTypeForExtension(QStringLiteral(".pdf")), QStringLiteral("application/pdf"));
    EXPECT_EQ(DefaultDesktopEntry(QStringLiteral("application/pdf")), QStringLiteral("test-viewer.desktop"));
    // Only the program is returned: the quotes, --open and %f of the Exec line are gone.
    EXPECT_EQ(GetShellOpenCommand(QStringLiteral(".pdf")), QStringLiteral("/opt/test viewer/bin/view"));
    EXPECT_EQ(GetShellOpenCommand(QStringLiteral(".PDF")), QStringLiteral("/opt/test viewer/bin/view"));
    EXPECT_TRUE(ClassesRootKeyExists(QStringLiteral(".pdf")));

    EXPECT_EQ(GetShellOpenCommand(QStringLiteral(".qqzzx")), QString());
    EXPECT_FALSE(ClassesRootKeyExists(QStringLiteral(".qqzzx")));
    EXPECT_FALSE(ClassesRootKeyExists(QString()));
    EXPECT_TRUE(ClassesRootKeyExists(QStringLiteral("application/pdf")));
    EXPECT_FALSE(ClassesRootKeyExists(QStringLiteral("AcroExch.Document")));
}

TEST_F(DesktopFolders, ApplicationsOfAType)
{
    // Opening for writing truncates, so this replaces the list from SetUp. The viewer now appears
    // both as default and as added association, and test-gone is both added and removed.
    writeText(dir.filePath("config/mimeapps.list"),
              "[Default Applications]\n"
              "application/pdf=missing.desktop;test-viewer.desktop;\n"
              "[Added Associations]\n"
              "application/pdf=test-other.desktop;test-gone.desktop;test-viewer.desktop;test-hidden.desktop;\n"
              "[Removed Associations]\n"
              "application/pdf=test-gone.desktop;\n");
    writeText(dir.filePath("data/applications/test-other.desktop"),
              "[Desktop Entry]\nType=Application\nName=Other Reader\nExec=other %F\n");
    writeText(dir.filePath("data/applications/test-gone.desktop"),
              "[Desktop Entry]\nType=Application\nName=Gone\nExec=gone %f\n");
    writeText(dir.filePath("data/applications/test-hidden.desktop"),
              "[Desktop Entry]\nType=Application\nName=Hidden\nHidden=true\nExec=hidden %f\n");
    const QStringList entries = DesktopEntriesForMimeType(QStringLiteral("application/pdf"));
    // A lower bound, because programs installed under /usr/share may add entries of their own.
    ASSERT_GE(entries.size(), 2);
    EXPECT_EQ(entries[0], QStringLiteral("test-viewer.desktop")); // the default first
    EXPECT_EQ(entries.count(QStringLiteral("test-viewer.desktop")), 1);
    EXPECT_TRUE(entries.contains(QStringLiteral("test-other.desktop")));
    EXPECT_FALSE(entries.contains(QStringLiteral("test-gone.desktop")));
    EXPECT_FALSE(entries.contains(QStringLiteral("test-hidden.desktop")));
    EXPECT_FALSE(entries.contains(QStringLiteral("missing.desktop")));
    EXPECT_EQ(DesktopEntryName(FindDesktopEntryFile(QStringLiteral("test-other.desktop"))), QStringLiteral("Other Reader"));
    EXPECT_TRUE(DesktopEntriesForMimeType(QString()).isEmpty());
}

TEST_F(DesktopFolders, EntryNamesStayInsideTheApplicationsFolders)
{
    // The file really exists one level above applications, so an empty result below means the name
    // was refused and not merely that nothing was there.
    writeText(dir.filePath("data/secret.desktop"), "[Desktop Entry]\nExec=x\n");
    EXPECT_EQ(FindDesktopEntryFile(QStringLiteral("../secret.desktop")), QString());
    EXPECT_EQ(FindDesktopEntryFile(QStringLiteral("/etc/passwd")), QString());
    EXPECT_FALSE(FindDesktopEntryFile(QStringLiteral("test-viewer.desktop")).isEmpty());
}

// ---------------------------------------------------------------- shell commands (built, not run)

TEST(ShellCommands, PrintAndLocateTakeThePathAsOneArgument)
{
    // A shell would split or expand this name. It has to arrive unchanged as one argument, after
    // the "--" that ends the options.
    const QString file = QStringLiteral("/tmp/-x; rm -rf ~ $(id).pdf");
    const TShellCommand print = PrintCommand(file);
    EXPECT_EQ(print.Program, QStringLiteral("lp"));
    EXPECT_EQ(print.Arguments, (QStringList{"--", file}));
    EXPECT_EQ(PrintCommand(file, QStringLiteral("Office")).Arguments, (QStringList{"-d", "Office", "--", file}));

    const TShellCommand locate = LocateCommand(QStringLiteral("/data/a,b c.pdf"));
    EXPECT_EQ(locate.Program, QStringLiteral("dbus-send"));
    ASSERT_GE(locate.Arguments.size(), 2);
    // dbus-send separates array items by commas, so a bare comma would turn one file into two
    // items; it has to be written as %2C.
    EXPECT_EQ(locate.Arguments.at(locate.Arguments.size() - 2), QStringLiteral("array:string:file:///data/a%2Cb%20c.pdf"));
}

TEST(ShellCommands, OpenTargets)
{
    // A colon further down an absolute path does not make a scheme, so /data/javascript:alert(1)
    // becomes a file URL.
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"https://example.org/a b", "https://example.org/a%20b"},
        {"HTTP://example.org/", "http://example.org/"},
        {"mailto:x@example.org", "mailto:x@example.org"},
        {"/data/app/0000/m1/a b.pdf", "file:///data/app/0000/m1/a%20b.pdf"},
        {"/data/javascript:alert(1)", "file:///data/javascript:alert(1)"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShellOpenTarget(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    // Other schemes are local names, never handed to a scheme handler.
    EXPECT_TRUE(ShellOpenTarget(QStringLiteral("javascript:alert(1)")).startsWith(QStringLiteral("file:///")));
}

// ---------------------------------------------------------------- file operations

class FileOperations : public ::testing::Test
{
protected:
    QString path(const QString& rel) const { return dir.filePath(rel); }
    QTemporaryDir dir;
};

TEST_F(FileOperations, CopyMoveAndDeleteFolders)
{
    writeText(path("src/tree/a.txt"), "a");
    writeText(path("src/tree/sub/b.txt"), "bb");
    writeText(path("src/one.txt"), "1");

    // The folder "copy" does not exist yet and has to be created. Each source lands in it under
    // its own last name, so src/tree becomes copy/tree.
    ASSERT_TRUE(ShellCopyFiles({path("src/tree"), path("src/one.txt")}, path("copy")));
    EXPECT_TRUE(QFileInfo(path("copy/tree/sub/b.txt")).isFile());
    EXPECT_TRUE(QFileInfo(path("copy/one.txt")).isFile());
    EXPECT_TRUE(QFileInfo(path("src/tree/a.txt")).isFile());

    ASSERT_TRUE(ShellMoveFiles({path("copy/tree")}, path("moved")));
    EXPECT_FALSE(QFileInfo::exists(path("copy/tree")));
    EXPECT_TRUE(QFileInfo(path("moved/tree/sub/b.txt")).isFile());

    ASSERT_TRUE(ShellDeleteFiles({path("moved"), path("copy/one.txt")}));
    EXPECT_FALSE(QFileInfo::exists(path("moved")));
    EXPECT_FALSE(QFileInfo::exists(path("copy/one.txt")));
    // Deleting something already gone counts as failure.
    EXPECT_FALSE(ShellDeleteFiles({path("moved")}));
}

TEST_F(FileOperations, RefusesToCopyOrMoveAFolderIntoItself)
{
    writeText(path("src/a.txt"), "a");
    // A recursive copy into its own source would keep meeting the files it has just written.
    EXPECT_FALSE(ShellCopyFiles({path("src")}, path("src/inner")));
    EXPECT_FALSE(ShellMoveFiles({path("src")}, path("src/inner")));
    EXPECT_TRUE(QFileInfo(path("src/a.txt")).isFile());
    EXPECT_FALSE(QFileInfo::exists(path("src/inner/src")));
}

TEST_F(FileOperations, DeletingAFolderLinkKeepsItsTarget)
{
    writeText(path("real/keep.txt"), "k");
    ASSERT_TRUE(QFile::link(path("real"), path("link")));
    // A recursive delete that followed the link would empty the real folder, so the link has to be
    // treated as an entry of its own.
    ASSERT_TRUE(ShellDeleteFiles({path("link")}));
    EXPECT_TRUE(QFileInfo(path("real/keep.txt")).isFile());
}

} // namespace
