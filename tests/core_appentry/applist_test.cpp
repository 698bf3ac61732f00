/*
 * Pins down how the XML list of applications is read, written and edited, and how a folder walk
 * fills it. The tests work on a list file in a temporary folder of their own and mostly check by
 * reading the file back, so reader and writer are tested together; a few compare raw bytes where
 * the layout itself matters. The first group starts from hand-written files or entries built in
 * code. The discovery group copies a sample tree, walks it, and checks which folders count as
 * applications and which user marks survive a second walk.
 */
#include "core/appentry/applist.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <ostream>

namespace {

// CORVANE_TEST_DATA has to be a string literal set by the build, since it is joined to the next
// literal at compile time. The trailing slash lets file names be appended directly.
const QString kData = QStringLiteral(CORVANE_TEST_DATA "/applist/");

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Pass both paths without a trailing slash: the part cut from each source path brings its own.
// With from "/d/tree", the source "/d/tree/us/x" gives "/us/x", which is added to the target.
void copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString dst = to + src.mid(from.size());
        if (it.fileInfo().isDir())
            QDir().mkpath(dst);
        else {
            QDir().mkpath(QFileInfo(dst).absolutePath());
            QFile::copy(src, dst);
        }
    }
}

// The pointer belongs to the list and dies with it, so a caller may use the result on a temporary
// list only within the same expression. An unlisted path gives null.
const TProviderApp* byPath(const std::vector<std::unique_ptr<TProviderApp>>& list, const QString& path)
{
    for (const auto& a : list)
        if (a->PathOrURL == path)
            return a.get();
    return nullptr;
}

class AppListFile : public ::testing::Test
{
protected:
    QTemporaryDir Dir;
    // The applist folder does not exist at first, so tests that write without making it also check
    // that the writer creates it.
    QString File() const { return Dir.filePath(QStringLiteral("applist/applist.xml")); }
};

} // namespace

TEST_F(AppListFile, HandWrittenFileReadsByName)
{
    // Starts as Missing so that the check below proves the reader set it.
    TAppListFileState state = TAppListFileState::Missing;
    const auto list = ReadAppListFile(kData + "applist-handwritten.xml", &state);
    EXPECT_EQ(state, TAppListFileState::Read);
    ASSERT_EQ(list.size(), 2u);
    const TProviderApp& us = *list[0];
    EXPECT_EQ(us.Format, "eCTD");
    EXPECT_EQ(us.ID, "111111");
    EXPECT_EQ(us.Region, "US");
    EXPECT_EQ(us.PathOrURL, "/nowhere/us-a/");
    EXPECT_TRUE(us.IsInFavorites) << "\"yes\" counts as a favourite";
    EXPECT_EQ(us.OpenedDatetime, "2025-03-05 08:00:00");
    EXPECT_EQ(us.LastModifyDateTime, QDateTime(QDate(2025, 3, 4), QTime(13, 5, 9)));
    ASSERT_EQ(us.MyOtherSequencesList.Count(), 1);
    // The number comes from the list entry, not from the folder name: sequence 0005 lies in a
    // folder called 0000.
    EXPECT_EQ(us.MyOtherSequencesList[0]->SequenceNum, "0005");
    EXPECT_EQ(us.MyOtherSequencesList[0]->SequencePath, "/nowhere/us-b/0000");
    EXPECT_EQ(us.MyOtherSequencesList[0]->ApplicationNum, "111111");
    EXPECT_FALSE(list[1]->IsInFavorites);
    EXPECT_EQ(list[1]->LastModifyDateTime, QDateTime(QDate(2024, 12, 31), QTime(0, 0)));
}

// Two entries cover both date forms: midnight is written as a date alone, any other time in full.
// The ampersand in the description checks that text is escaped on writing and restored on reading.
TEST_F(AppListFile, DiscoveredListRoundTrip)
{
    std::vector<std::unique_ptr<TProviderApp>> found;
    auto a = std::make_unique<TProviderApp>();
    a->Format = "eCTD";
    a->ID = "111111";
    a->Description = "A & B";
    a->Region = "US";
    a->PathOrURL = "/apps/us-a/";
    a->LastModifyDateTime = QDateTime(QDate(2025, 1, 2), QTime(0, 0));
    auto* s = a->MyOtherSequencesList.Emplace();
    s->ApplicationNum = "111111";
    s->SequenceNum = "0007";
    s->SequencePath = "/apps/us-b/0000";
    found.push_back(std::move(a));
    auto b = std::make_unique<TProviderApp>();
    b->Format = "NeeS";
    b->ID = "nees";
    b->PathOrURL = "/apps/nees/";
    b->LastModifyDateTime = QDateTime(QDate(2025, 11, 30), QTime(17, 4, 3));
    found.push_back(std::move(b));
    ASSERT_TRUE(WriteDiscoveredAppList(File(), found));

    const QByteArray bytes = readBytes(File());
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ectdapplist>\n  <ectdapp>\n"));
    const char* order[] = {"\"format\"", "\"ID\"", "\"description\"", "\"region\"", "\"get-app-fyldo-msg-url\"",
                           "\"last-modify-datetime\"", "\"openedtime\"", "\"isfavorites\"", "\"other-sequences\""};
    qsizetype at = 0;
    for (const char* name : order) {
        // Each search starts at the previous hit, so a name that is missing gives -1 and fails the
        // check.
        const qsizetype next = bytes.indexOf(name, at);
        EXPECT_GT(next, at) << name;
        at = next;
    }
    EXPECT_TRUE(bytes.contains("<app name=\"last-modify-datetime\">01-02-2025</app>")) << "no time at midnight";
    EXPECT_TRUE(bytes.contains("<app name=\"last-modify-datetime\">11-30-2025 17:04:03</app>"));
    EXPECT_TRUE(bytes.contains("<sequence seq-num=\"0007\">/apps/us-b/0000</sequence>"));

    const auto back = ReadAppListFile(File());
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0]->Description, "A & B");
    // The opened time was never set above, yet it reads back as "0", the mark for an application
    // that has not been opened.
    EXPECT_EQ(back[0]->OpenedDatetime, "0");
    EXPECT_FALSE(back[0]->IsInFavorites);
    EXPECT_EQ(back[0]->LastModifyDateTime, QDateTime(QDate(2025, 1, 2), QTime(0, 0)));
    EXPECT_EQ(back[1]->LastModifyDateTime, QDateTime(QDate(2025, 11, 30), QTime(17, 4, 3)));
    ASSERT_EQ(back[0]->MyOtherSequencesList.Count(), 1);
    EXPECT_EQ(back[0]->MyOtherSequencesList[0]->SequenceNum, "0007");
}

// The folder path identifies an entry: the second call moves the opened time from 1 to 2 January
// instead of adding a line.
TEST_F(AppListFile, OpeningOneFolderTwiceKeepsOneEntry)
{
    TProviderApp described;
    described.Format = "eCTD";
    described.ID = "EU-1";
    described.Region = "EU";
    bool added = false;
    ASSERT_TRUE(RecordOpenedAppInFile(File(), "/apps/eu/", described, "2025-01-01 10:00:00", &added));
    EXPECT_TRUE(added);
    EXPECT_TRUE(readBytes(File()).startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    ASSERT_TRUE(RecordOpenedAppInFile(File(), "/apps/eu/", described, "2025-01-02 11:00:00", &added));
    // The flag was still true from the first call, so false shows that it is written on every
    // success.
    EXPECT_FALSE(added);
    const auto list = ReadAppListFile(File());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->OpenedDatetime, "2025-01-02 11:00:00");
    EXPECT_EQ(list[0]->ID, "EU-1");
    EXPECT_FALSE(list[0]->IsInFavorites);
}

// The entry starts out as a favourite opened on 2025-03-05. Leaving the history resets only the
// time to "0", leaving the favourites clears only the flag, and optRemove alone takes the count
// from 2 to 1.
TEST_F(AppListFile, RemovalTable)
{
    struct TCase
    {
        const char* Name;
        TOperationType Op;
        int Entries;
        // Null means that the entry itself must be gone.
        const char* Opened;
        bool Favourite;
    };
    const TCase cases[] = {{"remove", optRemove, 1, nullptr, false},
                           {"out of the history", optUpdateTime, 2, "0", true},
                           {"out of the favourites", optUpdateFavorites, 2, "2025-03-05 08:00:00", false}};
    for (const TCase& c : cases) {
        // QFile::copy() does not overwrite, so the previous case's file has to go first.
        QFile::remove(File());
        QDir().mkpath(QFileInfo(File()).absolutePath());
        ASSERT_TRUE(QFile::copy(kData + "applist-handwritten.xml", File()));
        ASSERT_TRUE(UpdateAppListEntries(File(), {"/nowhere/us-a/"}, c.Op)) << c.Name;
        const auto list = ReadAppListFile(File());
        ASSERT_EQ(static_cast<int>(list.size()), c.Entries) << c.Name;
        const TProviderApp* us = byPath(list, "/nowhere/us-a/");
        if (!c.Opened) {
            EXPECT_EQ(us, nullptr) << c.Name;
            continue;
        }
        ASSERT_NE(us, nullptr) << c.Name;
        EXPECT_EQ(us->OpenedDatetime, c.Opened) << c.Name;
        EXPECT_EQ(us->IsInFavorites, c.Favourite) << c.Name;
    }
    // Works on the file left by the last case, which changed only the us-a entry.
    ASSERT_TRUE(MarkAppListFavorite(File(), "/nowhere/nees-app/"));
    EXPECT_TRUE(byPath(ReadAppListFile(File()), "/nowhere/nees-app/")->IsInFavorites);
    // A path that is not in the list is refused, not added.
    EXPECT_FALSE(MarkAppListFavorite(File(), "/not/listed/"));
    ASSERT_TRUE(DeleteAppListFile(File()));
    EXPECT_FALSE(QFileInfo::exists(File()));
    EXPECT_FALSE(MarkAppListFavorite(File(), "/nowhere/nees-app/")) << "a missing file: nothing happens";
    EXPECT_FALSE(QFileInfo::exists(File()));
}

// An unreadable list must survive edits byte for byte: each edit reports failure and writes
// nothing, so what the user had can still be rescued by hand.
TEST_F(AppListFile, BrokenFileIsReadEmptyAndLeftUntouched)
{
    QDir().mkpath(QFileInfo(File()).absolutePath());
    ASSERT_TRUE(QFile::copy(kData + "broken.xml", File()));
    const QByteArray before = readBytes(File());
    TAppListFileState state = TAppListFileState::Missing;
    EXPECT_TRUE(ReadAppListFile(File(), &state).empty());
    EXPECT_EQ(state, TAppListFileState::Broken);
    TProviderApp described;
    EXPECT_FALSE(RecordOpenedAppInFile(File(), "/apps/x/", described, "2025-01-01 10:00:00"));
    EXPECT_FALSE(UpdateAppListEntries(File(), {"/apps/x/"}, optRemove));
    EXPECT_FALSE(MarkAppListFavorite(File(), "/apps/x/"));
    EXPECT_EQ(readBytes(File()), before);
    // A discovery replaces it.
    EXPECT_TRUE(WriteDiscoveredAppList(File(), {}));
    // An empty but valid list also has no entries; only the state tells it from a broken one.
    EXPECT_EQ(ReadAppListFile(File(), &state).size(), 0u);
    EXPECT_EQ(state, TAppListFileState::Read);
}

// Modify times put the month first, so 07-09-2025 is 9 July, while opened times put the year
// first. One second past midnight is enough for the time to be written.
TEST(AppListTimes, ModifyTimeForms)
{
    EXPECT_EQ(FormatAppListModifyTime(QDateTime(QDate(2025, 7, 9), QTime(0, 0, 1))), "07-09-2025 00:00:01");
    EXPECT_EQ(FormatAppListModifyTime(QDateTime(QDate(2025, 7, 9), QTime(0, 0))), "07-09-2025");
    EXPECT_EQ(ParseAppListModifyTime("07-09-2025 23:59:58"), QDateTime(QDate(2025, 7, 9), QTime(23, 59, 58)));
    EXPECT_FALSE(ParseAppListModifyTime("not a date").isValid());
    EXPECT_EQ(FormatAppListOpenedTime(QDateTime(QDate(2025, 7, 9), QTime(8, 5, 1))), "2025-07-09 08:05:01");
}

// ---------------------------------------------------------------- discovery

class Discovery : public ::testing::Test
{
protected:
    // The sample data is copied because the test adds a link to the tree. Root has no trailing
    // slash, as copyTree() and the expected paths need.
    void SetUp() override
    {
        Root = Dir.path() + "/tree";
        copyTree(kData + "tree", Root);
        // A link back up the tree: the walk must not follow it.
        ASSERT_TRUE(QFile::link(Root, Root + "/us/deeper/loop"));
    }
    // Lies beside the tree, not in it, so the walk does not meet the list it writes.
    QString File() const { return Dir.filePath(QStringLiteral("applist/applist.xml")); }
    QTemporaryDir Dir;
    QString Root;
};

TEST_F(Discovery, FindsEachApplicationOnceAtAnyDepth)
{
    int found = 0;
    const QStringList folders = FindApplicationFolders(Root, nullptr, [&found] { ++found; });
    // The order is part of the check: a folder's children are taken by name and followed down
    // before the next one, so us/deeper/still/us-b comes before us/us-a. Each path ends in a
    // slash.
    QStringList expected{Root + "/four/", Root + "/nees-app/", Root + "/us/deeper/still/us-b/", Root + "/us/us-a/"};
    EXPECT_EQ(folders, expected) << folders.join(u'\n').toStdString();
    EXPECT_EQ(found, 4);
    // Five digits, a letter among the digits and a leading space: a sequence folder has exactly
    // four digits and nothing else.
    for (const char* name : {"12345", "00a1", " 0001"}) {
        EXPECT_FALSE(IsSequenceFolderName(QString::fromLatin1(name))) << name;
        EXPECT_FALSE(folders.contains(Root + "/notseq/")) << name;
    }
    EXPECT_TRUE(IsSequenceFolderName("0001"));
    // A pattern ending in '$' could accept a final line break, and a Unicode digit test would
    // accept the Arabic-Indic digits below.
    EXPECT_FALSE(IsSequenceFolderName("0001\n"));
    EXPECT_FALSE(IsSequenceFolderName(QStringLiteral("\u0661\u0662\u0663\u0664")));
}

TEST_F(Discovery, StopEndsTheWalk)
{
    // Set before the walk starts, so the result does not depend on timing. A stopped discovery
    // returns false and writes no file, not a partial list.
    std::atomic<bool> stop{true};
    EXPECT_TRUE(FindApplicationFolders(Root, &stop).isEmpty());
    EXPECT_FALSE(DiscoverAppList(Root, File(), nullptr, &stop));
    EXPECT_FALSE(QFileInfo::exists(File()));
}

// A sequence stored in one application's folder can belong to another. Folder us-b/0000 holds
// sequence 0005 of application 111111, so it is listed under us-a with a path into us-b;
// application 222222 gets 0007 in the same way.
TEST_F(Discovery, UsOtherSequencesGoToTheApplicationTheyName)
{
    ASSERT_TRUE(DiscoverAppList(Root, File()));
    const auto list = ReadAppListFile(File());
    // One entry for each folder found; the sequences passed between applications add none.
    ASSERT_EQ(list.size(), 4u);
    const TProviderApp* a = byPath(list, Root + "/us/us-a/");
    const TProviderApp* b = byPath(list, Root + "/us/deeper/still/us-b/");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->ID, "111111");
    EXPECT_EQ(b->ID, "222222");
    ASSERT_EQ(a->MyOtherSequencesList.Count(), 1);
    EXPECT_EQ(a->MyOtherSequencesList[0]->SequenceNum, "0005");
    EXPECT_EQ(a->MyOtherSequencesList[0]->SequencePath, Root + "/us/deeper/still/us-b/0000");
    ASSERT_EQ(b->MyOtherSequencesList.Count(), 1);
    EXPECT_EQ(b->MyOtherSequencesList[0]->SequenceNum, "0007");
    const TProviderApp* nees = byPath(list, Root + "/nees-app/");
    ASSERT_TRUE(nees);
    EXPECT_EQ(nees->Format, "NeeS");
    EXPECT_TRUE(byPath(list, Root + "/four/")->LastModifyDateTime.isValid());
}

// The file holds six entries before the second walk: four found and two whose folders do not
// exist. The walk finds the four again and keeps the missing favourite but drops the plain entry,
// which leaves five.
TEST_F(Discovery, SecondRunKeepsTheMarks)
{
    ASSERT_TRUE(DiscoverAppList(Root, File()));
    const QString four = Root + "/four/";
    TProviderApp described;
    ASSERT_TRUE(RecordOpenedAppInFile(File(), four, described, "2025-05-05 05:05:05"));
    ASSERT_TRUE(MarkAppListFavorite(File(), Root + "/nees-app/"));
    // A favourite and a plain entry whose folders are gone.
    ASSERT_TRUE(RecordOpenedAppInFile(File(), "/gone/fav/", described, "2025-01-01 00:00:01"));
    ASSERT_TRUE(MarkAppListFavorite(File(), "/gone/fav/"));
    ASSERT_TRUE(RecordOpenedAppInFile(File(), "/gone/plain/", described, "2025-01-01 00:00:02"));

    ASSERT_TRUE(DiscoverAppList(Root, File()));
    const auto list = ReadAppListFile(File());
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(byPath(list, four)->OpenedDatetime, "2025-05-05 05:05:05");
    EXPECT_TRUE(byPath(list, Root + "/nees-app/")->IsInFavorites);
    // An application that was neither opened nor marked keeps "0", so marks are carried over by
    // path and do not spread to neighbours.
    EXPECT_EQ(byPath(list, Root + "/us/us-a/")->OpenedDatetime, "0");
    const TProviderApp* fav = byPath(list, "/gone/fav/");
    ASSERT_TRUE(fav) << "a favourite the walk did not see stays";
    EXPECT_TRUE(fav->IsInFavorites);
    EXPECT_EQ(fav->OpenedDatetime, "2025-01-01 00:00:01");
    // Having been opened is not enough to keep an entry whose folder is gone.
    EXPECT_EQ(byPath(list, "/gone/plain/"), nullptr);
    // The entries of the walk come first, in walk order.
    EXPECT_EQ(list[0]->PathOrURL, four);
    EXPECT_EQ(list[4]->PathOrURL, "/gone/fav/");
}

// A missing folder is a failure, not an empty discovery.
TEST_F(Discovery, MissingFolderWritesNothing)
{
    EXPECT_FALSE(DiscoverAppList(Root + "/absent/", File()));
    EXPECT_FALSE(QFileInfo::exists(File()));
    EXPECT_TRUE(FindApplicationFolders(Root + "/absent/").isEmpty());
}
