// The cache configuration file, archive extraction and the cache path checks.
#include "testsupport.h"

#include "core/folders/folders.h"
#include "core/online/cacheconfig.h"
#include "core/xml/xmldom.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <sys/stat.h>
#include <zip.h>

namespace {

// Returns a marker text for a file that cannot be opened, so that a missing file is not mistaken
// for an empty one and the failure message says what happened.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Creates the parent folders first and overwrites an existing file. A failed ASSERT leaves this
// helper but not the calling test, and it compiles only because the function returns void.
void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// One entry for makeZip. A name that ends in a slash makes a folder and its data is ignored; for a
// symbolic link the data holds the path it points to.
struct TEntry
{
    QString name;
    QByteArray data;
    mode_t mode = 0; // Unix mode (type and permissions); 0: none given
};

// Writes a zip archive with libzip.
bool makeZip(const QString& path, const QList<TEntry>& entries)
{
    int err = 0;
    // ZIP_TRUNCATE discards an archive already present at this path, so tests can write the same
    // file name several times without keeping entries from the earlier one.
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za)
        return false;
    for (const TEntry& e : entries) {
        zip_int64_t index = -1;
        if (e.name.endsWith('/')) {
            index = zip_dir_add(za, e.name.toUtf8().constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // libzip reads the buffer when the archive is closed, not when the entry is added, so
            // it needs a copy that lives that long. The last argument of zip_source_buffer passes
            // the copy to libzip, which releases it with free, hence malloc and not new. The extra
            // byte avoids a request of size zero for empty data.
            auto* copy = static_cast<char*>(malloc(static_cast<size_t>(e.data.size()) + 1));
            memcpy(copy, e.data.constData(), static_cast<size_t>(e.data.size()));
            zip_source_t* src = zip_source_buffer(za, copy, static_cast<zip_uint64_t>(e.data.size()), 1);
            index = zip_file_add(za, e.name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        }
        if (index < 0)
            return false;
        // Zip keeps a Unix mode in the upper 16 bits of the external attributes, and the Unix
        // system code tells readers to look there. For S_IFREG | 04755 the mode is 0x89ED and the
        // stored value 0x89ED0000.
        if (e.mode != 0)
            zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                              static_cast<zip_uint32_t>(e.mode) << 16);
    }
    // The archive is written at this point, so errors with the data or the path appear in this
    // result and not in the calls above.
    return zip_close(za) == 0;
}

class CacheConfigTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The path is set but no file is created. A test that needs one writes it, and the others
        // use the missing file as their starting point.
        file = dir.path() + "/CacheConfig.xml";
        // Records the message instead of showing it, as caption, bar and text, which lets a test
        // check the caption by the start and the file name by the end. The lambda holds this, so
        // it must not be called after the fixture is gone.
        OnlineContext().ShowUnzipError = [this](const QString& text, const QString& caption) {
            shown << caption + "|" + text;
        };
    }
    TContextReset reset;
    QTemporaryDir dir;
    QString file;
    QStringList shown;
};

} // namespace

TEST(ExpandEnvPrefix, Table)
{
    qputenv("CORVANE_TEST_LOCAL", "/home/u/.local");
    // Makes sure the variable does not exist in the environment of the run. An unset variable
    // expands to nothing, so the second case keeps just "/Cache".
    qunsetenv("CORVANE_TEST_UNSET");
    // Expansion applies to a variable at the very start of the text. One that follows "D:/" stays
    // as written, and so does a percent sign that has no closing partner.
    const std::pair<QString, QString> cases[] = {
        {"%CORVANE_TEST_LOCAL%/Cache", "/home/u/.local/Cache"},
        {"%CORVANE_TEST_UNSET%/Cache", "/Cache"},
        {"D:/%CORVANE_TEST_LOCAL%/Cache", "D:/%CORVANE_TEST_LOCAL%/Cache"},
        {"%unterminated", "%unterminated"},
        {"/plain", "/plain"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(ExpandEnvPrefix(in), out) << in.toStdString();
}

TEST_F(CacheConfigTest, ReadsRecordsAndExpandsThePath)
{
    qputenv("CORVANE_TEST_CACHE", "/var/tmp/c");
    // The root element has an arbitrary name, which the reader accepts. The first number has
    // spaces around it and is trimmed, the two records for APP1 are not merged, and the empty
    // application element still gives a record with empty fields.
    writeFile(file, "<?xml version=\"1.0\"?><Anything><CachePath>%CORVANE_TEST_CACHE%/eCTD</CachePath><LatestToCVer>"
                    "<application><application-num> APP1 </application-num><latest-toc-ver>3</latest-toc-ver></application>"
                    "<application><application-num>APP1</application-num><latest-stf-ver>9</latest-stf-ver></application>"
                    "<application/></LatestToCVer></Anything>");
    TCacheConfig c;
    c.CacheConfigFileName = file;
    c.ReadCachedConfig();
    EXPECT_EQ(c.CachedPath, "/var/tmp/c/eCTD");
    ASSERT_EQ(c.CachedAppList.size(), 3u);
    EXPECT_EQ(c.CachedAppList[0]->ApplicationNum, "APP1");
    EXPECT_EQ(c.CachedAppList[0]->ToCVersion, "3");
    EXPECT_TRUE(c.CachedAppList[0]->STFVersiong.isEmpty());
    EXPECT_EQ(c.CachedAppList[1]->STFVersiong, "9");
    EXPECT_TRUE(c.CachedAppList[2]->ApplicationNum.isEmpty());
    // A second read appends to the list rather than replacing it, so three records become six. A
    // caller that wants a fresh list has to empty it before reading again.
    c.ReadCachedConfig();
    EXPECT_EQ(c.CachedAppList.size(), 6u);
}

TEST_F(CacheConfigTest, MissingOrBrokenFileKeepsTheDefaults)
{
    TCacheConfig c;
    // Remembered before any read, so that the later checks compare with the value set by the
    // constructor. A missing file and one that does not parse must both leave it alone.
    const QString defaultPath = c.CachedPath;
    EXPECT_EQ(defaultPath, ExpandEnvPrefix(DefaultCachePathText));
    c.CacheConfigFileName = file;
    c.ReadCachedConfig();
    EXPECT_EQ(c.CachedPath, defaultPath);
    EXPECT_TRUE(c.CachedAppList.empty());
    writeFile(file, "not xml");
    c.ReadCachedConfig();
    EXPECT_EQ(c.CachedPath, defaultPath);
    EXPECT_TRUE(c.CachedAppList.empty());
}

TEST_F(CacheConfigTest, UpdateCreatesTheFileAndAppendsRecords)
{
    TCacheConfig c;
    c.CacheConfigFileName = file;
    // Set to a value that must not reach the file. The new file gets the default path text with
    // its variable unexpanded, and the object keeps its own path.
    c.CachedPath = "/somewhere/else";
    c.UpdateCachedConfig("APP1\\0003", "12", cvtToC);
    c.UpdateCachedConfig("APP2", "4", cvtSTF);
    // The second update for this number adds an element to the existing record, and the next one
    // changes 12 to 13 in place. Four calls therefore leave two application elements.
    c.UpdateCachedConfig("APP1\\0003", "5", cvtSTF);
    c.UpdateCachedConfig("APP1\\0003", "13", cvtToC);
    EXPECT_EQ(c.CachedPath, "/somewhere/else");
    // UpdateCachedConfig works on the file and leaves the list in memory as it was. The new
    // versions appear in an object after ReadCachedConfig, as done with back below.
    EXPECT_TRUE(c.CachedAppList.empty());

    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(file));
    const TXmlNode root = doc.DocumentElement();
    EXPECT_EQ(root.NodeName(), "CacheConfig");
    EXPECT_EQ(root.SelectSingleNode("./CachePath").Text(), DefaultCachePathText);
    const auto apps = root.SelectNodes("./LatestToCVer/application");
    ASSERT_EQ(apps.size(), 2);
    const auto first = apps[0].ChildElements();
    ASSERT_EQ(first.size(), 3);
    EXPECT_EQ(first[0].NodeName(), "application-num");
    EXPECT_EQ(first[0].Text(), "APP1\\0003");
    EXPECT_EQ(first[1].NodeName(), "latest-toc-ver");
    EXPECT_EQ(first[1].Text(), "13");
    EXPECT_EQ(first[2].NodeName(), "latest-stf-ver");
    EXPECT_EQ(first[2].Text(), "5");
    EXPECT_EQ(apps[1].SelectSingleNode("latest-stf-ver").Text(), "4");
    EXPECT_TRUE(apps[1].SelectSingleNode("latest-toc-ver").IsNull());
    EXPECT_TRUE(readFile(file).contains("\n  <CachePath>")) << readFile(file).toStdString();

    TCacheConfig back;
    back.CacheConfigFileName = file;
    back.ReadCachedConfig();
    ASSERT_EQ(back.CachedAppList.size(), 2u);
    EXPECT_EQ(back.CachedAppList[0]->ToCVersion, "13");
    EXPECT_EQ(back.CachedAppList[0]->STFVersiong, "5");
}

TEST_F(CacheConfigTest, UpdateChangesOnlyTheFirstOfTwoAndMatchesTrimmed)
{
    // Both records match APP1 once the spaces are trimmed. The update stops at the first, so that
    // one becomes 2 and the second stays at 1.
    writeFile(file, "<CacheConfig><CachePath>/c</CachePath><LatestToCVer>"
                    "<application><application-num> APP1 </application-num><latest-toc-ver>1</latest-toc-ver></application>"
                    "<application><application-num>APP1</application-num><latest-toc-ver>1</latest-toc-ver></application>"
                    "</LatestToCVer></CacheConfig>");
    TCacheConfig c;
    c.CacheConfigFileName = file;
    c.UpdateCachedConfig("APP1", "2", cvtToC);
    c.ReadCachedConfig();
    ASSERT_EQ(c.CachedAppList.size(), 2u);
    EXPECT_EQ(c.CachedPath, "/c");
    EXPECT_EQ(c.CachedAppList[0]->ToCVersion, "2");
    EXPECT_EQ(c.CachedAppList[1]->ToCVersion, "1");
}

TEST_F(CacheConfigTest, RootWithoutLatestToCVerRecordsNothing)
{
    // A missing file is created with its full structure, but an existing one is not completed:
    // without a LatestToCVer element the update has no place for the record, and the path is kept
    // as it was.
    writeFile(file, "<CacheConfig><CachePath>/c</CachePath></CacheConfig>");
    TCacheConfig c;
    c.CacheConfigFileName = file;
    c.UpdateCachedConfig("APP1", "2", cvtToC);
    c.ReadCachedConfig();
    EXPECT_TRUE(c.CachedAppList.empty());
    EXPECT_EQ(c.CachedPath, "/c");
}

TEST_F(CacheConfigTest, TemplateOfTheProgram)
{
    TCacheConfig c;
    // Reads the configuration file delivered with the program data. Its path must expand to the
    // same folder as the built-in default, and its record list must be empty.
    c.CacheConfigFileName = QString(CORVANE_PROGRAM_DATA) + "/system/CacheConfig.xml";
    ASSERT_TRUE(QFileInfo::exists(c.CacheConfigFileName));
    c.ReadCachedConfig();
    EXPECT_EQ(c.CachedPath, ExpandEnvPrefix(DefaultCachePathText));
    EXPECT_TRUE(c.CachedAppList.empty());
}

TEST(CacheNames, Table)
{
    // A name is split at backslashes, and one at the end is allowed. Empty parts, "." and ".." are
    // refused, as is a forward slash. "a..b" passes because its dots are inside a longer part. In
    // these literals two backslashes stand for one.
    const std::pair<QString, bool> cases[] = {
        {"APP1", true},     {"APP1\\0003", true}, {"APP1\\0003\\", true}, {"", false},      {"\\", false},
        {"..", false},      {"APP1\\..", false},  {".\\x", false},        {"a/b", false},   {"a\\\\b", false},
        {"\\abs", false},   {"a..b", true},
    };
    for (const auto& [name, safe] : cases)
        EXPECT_EQ(IsSafeCacheName(name), safe) << name.toStdString();
    EXPECT_EQ(CacheFolderPath("/c/root", "APP1\\0003\\"), "/c/root/APP1/0003");
    // A refused name and an empty root both give an empty path. Callers must treat that as a
    // refusal and not append to it, as the result would then start at the file system root.
    EXPECT_TRUE(CacheFolderPath("/c/root", "..\\x").isEmpty());
    EXPECT_TRUE(CacheFolderPath("", "APP1").isEmpty());
}

TEST(CacheFolders, DeletedOnlyInsideTheCache)
{
    QTemporaryDir dir;
    const QString root = dir.path() + "/cache";
    writeFile(root + "/APP1/m1/a.pdf", "x");
    writeFile(dir.path() + "/outside/keep.txt", "keep");
    // Puts a link inside the cache that leads out of it. The following checks need it to tell a
    // test on the path text from one on the resolved location.
    ASSERT_TRUE(QFile::link(dir.path() + "/outside", root + "/link"));

    EXPECT_FALSE(DeleteCacheFolder(root, dir.path() + "/outside"));
    EXPECT_FALSE(DeleteCacheFolder(root, root));
    // As text this path begins with the cache folder, but its two steps up lead to the parent of
    // the cache, so a comparison of prefixes alone would accept it.
    EXPECT_FALSE(DeleteCacheFolder(root, root + "/APP1/../.."));
    EXPECT_FALSE(IsPathInsideFolder(root + "/link/keep.txt", root));
    EXPECT_TRUE(DeleteCacheFolder(root, root + "/link")); // the link only
    EXPECT_EQ(readFile(dir.path() + "/outside/keep.txt"), "keep");
    EXPECT_TRUE(DeleteCacheFolder(root, root + "/APP1"));
    EXPECT_FALSE(QFileInfo::exists(root + "/APP1"));
    EXPECT_TRUE(QFileInfo::exists(root));
}

TEST_F(CacheConfigTest, UnzipExtractsAndReplaces)
{
    const QString zip = dir.path() + "/toc.zip";
    // There is no entry for the folder m1/eu, so extraction has to create missing parent folders.
    // The mode of run.sh includes the set-user-id bit, which must not reach the disk.
    ASSERT_TRUE(makeZip(zip, {{"m1/", {}}, {"m1/eu/a.pdf", "new a"}, {"index.xml", "<ectd/>"},
                              {"m2/run.sh", "#!", S_IFREG | 04755}}));
    const QString target = dir.path() + "/cache/APP1";
    writeFile(target + "/m1/eu/a.pdf", "old a");
    // The old file is made read-only, so replacing it must work even where opening it for writing
    // would fail.
    QFile::setPermissions(target + "/m1/eu/a.pdf", QFileDevice::ReadOwner);
    TLogCapture log;
    ASSERT_TRUE(UnzipFileToLocalDir(zip, target));
    EXPECT_EQ(readFile(target + "/m1/eu/a.pdf"), "new a");
    EXPECT_EQ(readFile(target + "/index.xml"), "<ectd/>");
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(target + "/m2/run.sh").constData(), &st), 0);
    // The mask 07777 keeps the special bits in the comparison. The archive says 04755 and the file
    // must show 0755, with the execute permission still there.
    EXPECT_EQ(st.st_mode & 07777, 0755u); // no set-user-id bit
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(log.Text().contains("unzip file to " + target + " result is True")) << log.Text().toStdString();
}

TEST_F(CacheConfigTest, UnzipRefusesUnsafeEntries)
{
    struct Case
    {
        QList<TEntry> entries;
        const char* name;
    };
    // The harmless entry comes first in each archive. If entries were checked one at a time during
    // extraction, ok.txt would already be on disk when the bad one is met, so its absence shows
    // that the whole archive is checked beforehand.
    const Case cases[] = {
        {{{"ok.txt", "x"}, {"../x", "evil"}}, "../x"},
        {{{"ok.txt", "x"}, {"/abs", "evil"}}, "/abs"},
        {{{"ok.txt", "x"}, {"m1\\..\\..\\x", "evil"}}, "backslash dots"},
        {{{"ok.txt", "x"}, {"C:/x", "evil"}}, "drive"},
        {{{"ok.txt", "x"}, {"link", "/etc", S_IFLNK | 0777}}, "symlink"},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that the size check below proves one message per refused
        // archive and not a running total.
        shown.clear();
        const QString zip = dir.path() + "/bad.zip";
        ASSERT_TRUE(makeZip(zip, c.entries)) << c.name;
        // The extra folder level gives escaping entries a known place to land: from t/inner, both
        // "../x" and the backslash form would end up at t/x, which is checked below.
        const QString target = dir.path() + "/t/inner";
        TLogCapture log;
        EXPECT_FALSE(UnzipFileToLocalDir(zip, target)) << c.name;
        EXPECT_FALSE(QFileInfo::exists(target + "/ok.txt")) << c.name; // nothing of a refused archive
        EXPECT_FALSE(QFileInfo::exists(dir.path() + "/t/x")) << c.name;
        EXPECT_FALSE(QFileInfo::exists("/abs"));
        EXPECT_FALSE(QFileInfo(target + "/link").isSymLink()) << c.name;
        ASSERT_EQ(shown.size(), 1) << c.name;
        EXPECT_TRUE(shown[0].startsWith("TESSARA Fyldo Viewer|")) << shown[0].toStdString();
        EXPECT_TRUE(shown[0].endsWith(" [bad.zip].")) << shown[0].toStdString();
        EXPECT_TRUE(log.Text().contains("unzip file error. [" + zip + "] ")) << log.Text().toStdString();
        EXPECT_TRUE(log.Text().contains("result is False"));
    }
}

TEST_F(CacheConfigTest, UnzipDoesNotFollowLinksInTheTarget)
{
    const QString target = dir.path() + "/cache/APP1";
    QDir().mkpath(target);
    QDir().mkpath(dir.path() + "/outside");
    ASSERT_TRUE(QFile::link(dir.path() + "/outside", target + "/m1"));
    // The link is made before its destination exists, which is allowed. The file written next is
    // then what the link leads to.
    ASSERT_TRUE(QFile::link(dir.path() + "/outside/victim.txt", target + "/top.txt"));
    writeFile(dir.path() + "/outside/victim.txt", "keep");
    const QString zip = dir.path() + "/toc.zip";

    ASSERT_TRUE(makeZip(zip, {{"top.txt", "replaced"}}));
    EXPECT_TRUE(UnzipFileToLocalDir(zip, target));
    // A link at the final name is replaced by a regular file. Opening it for writing instead would
    // have followed it and overwritten victim.txt.
    EXPECT_FALSE(QFileInfo(target + "/top.txt").isSymLink());
    EXPECT_EQ(readFile(target + "/top.txt"), "replaced");
    EXPECT_EQ(readFile(dir.path() + "/outside/victim.txt"), "keep");

    // Here the link is a folder on the way to the file, not the file itself. It is neither
    // followed nor replaced, and the extraction fails.
    ASSERT_TRUE(makeZip(zip, {{"m1/a.pdf", "evil"}}));
    EXPECT_FALSE(UnzipFileToLocalDir(zip, target));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/outside/a.pdf"));
}

// An unreadable archive and a missing one take the same way out: the result is false and one
// message each names the file without its folder.
TEST_F(CacheConfigTest, UnzipOfAMissingOrCorruptArchiveFails)
{
    writeFile(dir.path() + "/corrupt.zip", "PK not really");
    EXPECT_FALSE(UnzipFileToLocalDir(dir.path() + "/corrupt.zip", dir.path() + "/t"));
    EXPECT_FALSE(UnzipFileToLocalDir(dir.path() + "/none.zip", dir.path() + "/t"));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].endsWith(" [corrupt.zip].")) << shown[0].toStdString();
    EXPECT_TRUE(shown[1].endsWith(" [none.zip].")) << shown[1].toStdString();
}

TEST_F(CacheConfigTest, RemovingAnArchivesFilesKeepsEverythingElse)
{
    const QString target = dir.path() + "/cache/APP1";
    writeFile(target + "/0000/index.xml", "toc");
    writeFile(target + "/0000/m5/stf-1.xml", "old study");
    writeFile(dir.path() + "/cache/victim.txt", "keep");
    writeFile(dir.path() + "/outside/m9/a.xml", "keep");
    ASSERT_TRUE(QFile::link(dir.path() + "/outside/m9", target + "/m9"));
    const QString zip = dir.path() + "/old.stf";
    // Only the names matter for the removal; the stored "x" differs from the file on disk, and
    // that file is still deleted. The other entries cover a folder, a file that is not there, a
    // path leading out of the target and one that passes through a link.
    ASSERT_TRUE(makeZip(zip, {{"0000/m5/", {}},
                              {"0000/m5/stf-1.xml", "x"},
                              {"0000/m5/missing.xml", "x"},
                              {"../victim.txt", "x"},
                              {"m9/a.xml", "x"}}));

    // The result is true although several entries had nothing to remove or were skipped. False is
    // returned when the archive itself is missing, as the last check shows.
    EXPECT_TRUE(RemoveArchiveFilesFromFolder(zip, target));
    EXPECT_FALSE(QFileInfo::exists(target + "/0000/m5/stf-1.xml"));
    EXPECT_EQ(readFile(target + "/0000/index.xml"), "toc");
    EXPECT_EQ(readFile(dir.path() + "/cache/victim.txt"), "keep");
    EXPECT_EQ(readFile(dir.path() + "/outside/m9/a.xml"), "keep");
    EXPECT_FALSE(RemoveArchiveFilesFromFolder(dir.path() + "/none.stf", target));
}
