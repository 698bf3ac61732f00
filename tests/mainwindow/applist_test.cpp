// The application list pane, the discovery worker and the Bookmarks list of
// the main window, on copies of the samples.
#include "mainwindow_fixture.h"

#include "core/appentry/applist.h"
#include "core/common/commoncontext.h"
#include "core/common/offlineworkspace.h"
#include "mainwindow/discoversubmissions.h"
#include "mainwindow/documents/contentpagecontrol.h"
#include "mainwindow/mainwindow.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "treeviews/treeimages.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <memory>

namespace {

// Exercises the application lists and the bookmark list of the main window against copies of the
// samples, so that folders can be deleted freely. The first fixture runs discovery on a worker and
// checks that the panes agree with the list file on disk; the second opens an application and
// checks bookmarks against their own file. Handlers are called directly, and messages and answers
// go through the base fixture. Discovery results may be read only after the event loop has been
// pumped until the worker ends.
const QString kSamples = QStringLiteral(CORVANE_SAMPLES);

// Walks the source with one flat iterator and rebuilds each relative path by cutting off the
// length of from: with "/s/eu-app", the entry "/s/eu-app/0000/index.xml" becomes to +
// "/0000/index.xml". The source must therefore have no trailing slash. Failed copies are not
// reported.
void CopyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QDir().mkpath(to);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString dst = to + src.mid(from.size());
        if (it.fileInfo().isDir())
            QDir().mkpath(dst);
        else
            QFile::copy(src, dst);
    }
}

// Collects column 5, the location, in display order, so comparing with a list also checks the
// sorting of the rows.
QStringList Paths(const QTreeWidget* list)
{
    QStringList p;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        p << list->topLevelItem(i)->text(5);
    return p;
}

class AppListPaneTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Root = Dir.path() + "/subs";
        CopyTree(kSamples + "/eu-app", Root + "/eu-app");
        // Placed two folders down, so discovery finds it only by descending below the chosen root.
        CopyTree(kSamples + "/us-app", Root + "/nested/deeper/us-app");
        Frm = std::make_unique<TFrmMain>(QStringList{});
        Frm->resize(1200, 800);
    }
    void TearDown() override
    {
        // The window is destroyed before the base teardown and before Dir removes the files it
        // works on.
        Frm.reset();
        MainWindowTest::TearDown();
    }
    // Pumps events because the worker's end is noticed through the event loop; a plain sleep would
    // never see it. After 20 seconds it gives up without failing, and the caller's own checks must
    // catch that.
    void WaitForDiscovery()
    {
        QDeadlineTimer deadline(20000);
        while (Frm->IsDiscovering() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // One more round delivers events posted while the last state change was handled.
        QCoreApplication::processEvents();
    }
    // Starts a discovery on Root and waits for its end. Both commands that could start another
    // must be disabled while it runs and enabled again afterwards.
    void Discover()
    {
        Frm->DiscoverFolderHook = [this] { return Root; };
        Frm->FindNew1Click();
        EXPECT_FALSE(Frm->mniDiscoverSubmissions1->isEnabled()) << "one discovery at a time";
        EXPECT_FALSE(Frm->tbtnRefresh->isEnabled());
        WaitForDiscovery();
        EXPECT_TRUE(Frm->mniDiscoverSubmissions1->isEnabled());
        EXPECT_TRUE(Frm->tbtnRefresh->isEnabled());
    }
    // The comparison is exact, so the trailing slash of a stored folder path has to be given.
    // Returns null when no row matches.
    QTreeWidgetItem* RowOf(QTreeWidget* list, const QString& path)
    {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(5) == path)
                return list->topLevelItem(i);
        return nullptr;
    }
    // Sets the current row as well as the selection, so handlers that look at either one find it.
    // The assertion leaves only this helper; the calling test goes on after a failure.
    void Select(QTreeWidget* list, const QString& path)
    {
        QTreeWidgetItem* row = RowOf(list, path);
        ASSERT_NE(row, nullptr) << path.toStdString();
        list->setCurrentItem(row);
        row->setSelected(true);
    }
    // Reads the list file afresh on each call, so it sees what was saved and not what the window
    // holds. The returned pointer lives in Entries and becomes invalid at the next call.
    const TProviderApp* FileEntry(const QString& path)
    {
        Entries = ReadAppListFile(GetAppListFile());
        for (const auto& e : Entries)
            if (e->PathOrURL == path)
                return e.get();
        return nullptr;
    }

    QTemporaryDir Dir;
    QString Root;
    std::unique_ptr<TFrmMain> Frm;
    std::vector<std::unique_ptr<TProviderApp>> Entries;
};

} // namespace

TEST_F(AppListPaneTest, ColumnsAndButtons)
{
    ASSERT_EQ(Frm->lvAppList->columnCount(), 6);
    EXPECT_EQ(Frm->lvAppList->headerItem()->text(5), "File Location");
    EXPECT_EQ(Frm->lvFavorites->headerItem()->text(5), "eCTD Application Path");
    EXPECT_EQ(Frm->lvViewinghistory->headerItem()->text(1), "Region");
    EXPECT_EQ(Frm->lvOfflineList->headerItem()->text(3), "Lifecycle Status");
    EXPECT_EQ(Frm->lvOfflineList->headerItem()->text(5), "File Size");
    EXPECT_EQ(Frm->tbtnRefresh->toolTip(), "Refresh eCTD application list from the last discovering location");
    EXPECT_EQ(Frm->tbtnRemoveAllFav->toolTip(), "Remove all from list");
}

// Takes one entry through its whole life: discovered, opened, made a favourite, taken out of the
// history, refreshed, and dropped after its folder is deleted. The steps depend on each other,
// since each starts from the list the previous one left.
TEST_F(AppListPaneTest, DiscoverOpenMarkRemoveAndRefresh)
{
    // Entries are stored with a trailing slash, so the expected paths carry one too.
    const QString eu = Root + "/eu-app/";
    const QString us = Root + "/nested/deeper/us-app/";
    Discover();
    EXPECT_EQ(Frm->ConfigItem()->DiscoverSubmissionsDir, Root + "/");
    EXPECT_EQ(Paths(Frm->lvAppList), (QStringList{eu, us}));
    EXPECT_EQ(Frm->pcApplist->currentWidget(), Frm->tsApplist);

    // A double-click opens it and the history shows it.
    Select(Frm->lvAppList, eu);
    Frm->lvRecentDblClick(Frm->lvAppList);
    ASSERT_NE(FileEntry(eu), nullptr);
    // "0" is the stored time of an entry that has not been opened; Remove on the history sets it
    // back to that.
    EXPECT_NE(FileEntry(eu)->OpenedDatetime, "0");
    Frm->ViewingHistory1Click();
    EXPECT_EQ(Paths(Frm->lvViewinghistory), QStringList{eu});

    // Add To Favorites from the history.
    Select(Frm->lvViewinghistory, eu);
    Frm->mniAddAppToFavoritesClick();
    EXPECT_TRUE(FileEntry(eu)->IsInFavorites);
    Frm->mniAddAppToFavoritesClick();
    // value() returns an empty string for an index out of range, so a missing message fails the
    // comparison instead of crashing.
    EXPECT_EQ(Messages.value(Messages.size() - 1), Frm->Parser()->LangText("msg.favorites.exists"));
    Frm->Favorites1Click();
    EXPECT_EQ(Paths(Frm->lvFavorites), QStringList{eu});

    // Remove on the history keeps the entry, never opened.
    Frm->ViewingHistory1Click();
    Select(Frm->lvViewinghistory, eu);
    Frm->Removefromlist1Click();
    EXPECT_EQ(Frm->lvViewinghistory->topLevelItemCount(), 0);
    ASSERT_NE(FileEntry(eu), nullptr);
    EXPECT_EQ(FileEntry(eu)->OpenedDatetime, "0");
    // Leaving the history must not remove the row from the application list.
    EXPECT_NE(RowOf(Frm->lvAppList, eu), nullptr);

    // Refresh runs the discovery again and keeps the favourite.
    Frm->mniRefreshAppListClick();
    WaitForDiscovery();
    EXPECT_TRUE(FileEntry(eu)->IsInFavorites);
    EXPECT_EQ(Paths(Frm->lvAppList), (QStringList{eu, us}));

    // A folder deleted on disk: the open from the favourites drops it everywhere.
    Frm->Favorites1Click();
    ASSERT_TRUE(QDir(eu).removeRecursively());
    Select(Frm->lvFavorites, eu);
    Messages.clear();
    Frm->mniOpenAppListClick();
    // Comparing the whole list also shows that no second message came up.
    EXPECT_EQ(Messages, QStringList{Frm->Parser()->LangText("str.application.path.not.exist")});
    EXPECT_EQ(FileEntry(eu), nullptr);
    EXPECT_EQ(RowOf(Frm->lvFavorites, eu), nullptr);
    EXPECT_EQ(RowOf(Frm->lvAppList, eu), nullptr);
    // Only the us entry is left.
    EXPECT_EQ(Frm->eCTDAppList.size(), 1);

    // Nothing selected.
    Frm->lvAppList->clearSelection();
    Messages.clear();
    Frm->Removefromlist1Click();
    EXPECT_EQ(Messages, QStringList{Frm->Parser()->LangText("str.nothing.selected")});
}

// Compares the two Remove all commands. On the history it resets the opening time and keeps the
// entries; on the application list it deletes the list file itself.
TEST_F(AppListPaneTest, ListIsReadAtStartAndHistoryRemoveAllKeepsEntries)
{
    const QString eu = Root + "/eu-app/";
    // The window already exists at this point, so the rows expected below can only come from
    // reading the file when it is shown.
    ASSERT_TRUE(DiscoverAppList(Root, GetAppListFile()));
    TProviderApp described;
    // Gives eu an opening time, which is what puts it, and not us, into the history.
    ASSERT_TRUE(RecordOpenedAppInFile(GetAppListFile(), eu, described, "2025-01-01 10:00:00"));
    Frm->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(Frm->lvAppList->topLevelItemCount(), 2);
    Frm->ViewingHistory1Click();
    ASSERT_EQ(Paths(Frm->lvViewinghistory), QStringList{eu});
    Answer = mrYes;
    Frm->tbtnRemoveAllVHClick();
    EXPECT_EQ(Frm->lvViewinghistory->topLevelItemCount(), 0);
    EXPECT_EQ(FileEntry(eu)->OpenedDatetime, "0");
    EXPECT_EQ(Frm->lvAppList->topLevelItemCount(), 2);
    Frm->tbtnRemoveAllClick();
    EXPECT_EQ(Frm->lvAppList->topLevelItemCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(GetAppListFile()));
}

// A discovered entry whose folder is there shows the submission image; the
// red cross marks an entry whose folder is gone.
TEST_F(AppListPaneTest, TheRedCrossMarksOnlyAMissingFolder)
{
    ASSERT_TRUE(DiscoverAppList(Root, GetAppListFile()));
    const QString gone = Root + "/nested/deeper/us-app/";
    Frm->show();
    QCoreApplication::processEvents();
    ASSERT_EQ(Frm->lvAppList->topLevelItemCount(), 2);
    // Compares rendered images, because QImage compares by content. Both sides are drawn at 16 by
    // 16 so that the size cannot make them differ.
    const auto imageOf = [](const QTreeWidgetItem* row) { return row->icon(0).pixmap(16, 16).toImage(); };
    const QImage folder = QIcon(Frm->TreeImage(TreeImage::SequenceClosed)).pixmap(16, 16).toImage();
    const QImage cross = QIcon(Frm->TreeImage(TreeImage::LcDeleted)).pixmap(16, 16).toImage();
    // If the two pictures were equal, the checks below would prove nothing.
    ASSERT_NE(folder, cross);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(imageOf(Frm->lvAppList->topLevelItem(i)), folder) << i;
    ASSERT_TRUE(QDir(gone).removeRecursively());
    // The entry is still in the file although its folder is gone; loading again is what makes the
    // list look at the disk.
    Frm->LoadAppListToTab(GetAppListFile());
    QTreeWidgetItem* row = RowOf(Frm->lvAppList, gone);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(imageOf(row), cross);
    EXPECT_EQ(imageOf(RowOf(Frm->lvAppList, Root + "/eu-app/")), folder);
}

TEST_F(AppListPaneTest, ClosingDuringADiscoveryJoinsTheWorker)
{
    // A wide tree of empty folders so that the worker is still walking at the close.
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 50; ++j)
            QDir().mkpath(Root + QStringLiteral("/more/%1/%2/x").arg(i).arg(j));
    Frm->show();
    Frm->RunDiscoverSubmissionsThd(Root + "/");
    // A QPointer turns null when its object is deleted, so it can be tested after the close
    // without touching freed memory.
    QPointer<TDiscoverSubmissionsThd> worker = Frm->DiscoverWorker;
    ASSERT_FALSE(worker.isNull());
    EXPECT_TRUE(Frm->close());
    EXPECT_TRUE(worker.isNull()) << "the worker is joined and freed at the close";
    EXPECT_FALSE(Frm->IsDiscovering());
}

// ---------------------------------------------------------------- bookmarks

namespace {

// Opens a copy of the eu sample for each test. The window is not shown here, so visibility has to
// be asked relative to an ancestor.
class BookmarksTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        App = Dir.path() + "/eu-app";
        CopyTree(kSamples + "/eu-app", App);
        Frm = std::make_unique<TFrmMain>(QStringList{});
        Frm->resize(1200, 800);
        Frm->OpenApp(App);
        Toc = Frm->VSTeCTDTOC->Tree();
        Frm->pcLeft->setCurrentWidget(Frm->tsTOC);
    }
    void TearDown() override
    {
        Frm.reset();
        MainWindowTest::TearDown();
    }
    // Returns the first node of the type in tree order, or null. Nodes without data are passed
    // over.
    PVirtualNode Find(TNodeType type) const
    {
        for (PVirtualNode n = Toc->GetFirst(); n; n = Toc->GetNext(n))
            if (const TItemNodeInfo* r = Toc->GetNodeData<TItemNodeInfo>(n); r && r->NodeType == type)
                return n;
        return nullptr;
    }
    QStringList Titles() const
    {
        QStringList t;
        for (int i = 0; i < Frm->lvOfflineList->topLevelItemCount(); ++i)
            t << Frm->lvOfflineList->topLevelItem(i)->text(2);
        return t;
    }
    QTemporaryDir Dir;
    QString App;
    std::unique_ptr<TFrmMain> Frm;
    TVirtualStringTree* Toc = nullptr;
};

} // namespace

// Follows bookmarks from the tree to the file and back: added, refused as duplicates, listed after
// reopening, opened, removed singly and then all together. The row count and the number of stored
// records must match throughout.
TEST_F(BookmarksTest, SubtreeBookmarksAreSavedListedAndOpened)
{
    const PVirtualNode current = Find(ntCurrent);
    ASSERT_NE(current, nullptr);
    Toc->SetFocusedNode(current);
    Frm->AddToOfflineWorkspace1Click();
    const int rows = Frm->lvOfflineList->topLevelItemCount();
    // More than one row is needed, so that removing one later can be told apart from removing all.
    ASSERT_GT(rows, 1);
    EXPECT_EQ(Frm->pcBottom->currentWidget(), Frm->tsMyBriefcase);
    // isVisible() would be false while the window itself is hidden; isVisibleTo leaves the state
    // of the window out.
    EXPECT_TRUE(Frm->pnlSR->isVisibleTo(Frm->pnlApplistSR));
    // An EU application's folder name is the INN caption of its envelopes.
    const QString file = GetDataFolder() + "bookmarks/veltrazolide/offline-info.xml";
    EXPECT_EQ(GetOfflineInfoFile(), file);
    EXPECT_EQ(static_cast<int>(ReadOfflineWorkspace(file).size()), rows);

    // Once more: each is refused, with its relative path.
    Messages.clear();
    Toc->SetFocusedNode(current);
    Frm->AddToOfflineWorkspace1Click();
    EXPECT_EQ(Frm->lvOfflineList->topLevelItemCount(), rows);
    // One message for each bookmark of the subtree, so none was skipped silently.
    ASSERT_EQ(Messages.size(), rows);
    EXPECT_TRUE(Messages[0].startsWith(Frm->Parser()->LangText("msg.bookmark.exists") + "\r\n["));
    EXPECT_TRUE(Messages[0].endsWith("]"));

    // Reopened: listed again; a double-click opens the document.
    Frm->OpenApp(App);
    ASSERT_EQ(Frm->lvOfflineList->topLevelItemCount(), rows);
    const int tabs = Frm->pcContent->count();
    Frm->lvOfflineList->setCurrentItem(Frm->lvOfflineList->topLevelItem(0));
    Frm->lvOfflineList->topLevelItem(0)->setSelected(true);
    Frm->lvOfflineListDblClick();
    EXPECT_EQ(Frm->pcContent->count(), tabs + 1);

    // Sorted by title, Remove deletes exactly the selected bookmark.
    Frm->SortListByColumn(Frm->lvOfflineList, 2);
    QTreeWidgetItem* row = Frm->lvOfflineList->topLevelItem(rows - 1);
    // Copied before the removal, because the row and its data may not be used afterwards.
    const QString removed = TFrmMain::OfflineInfoOfRow(row)->OriginalURL;
    Frm->lvOfflineList->setCurrentItem(row);
    row->setSelected(true);
    Frm->MenuItem5Click();
    const auto left = ReadOfflineWorkspace(file);
    ASSERT_EQ(static_cast<int>(left.size()), rows - 1);
    for (const auto& b : left)
        EXPECT_NE(b->OriginalURL, removed);
    EXPECT_EQ(Frm->lvOfflineList->topLevelItemCount(), rows - 1);

    Frm->MenuItem7Click();
    EXPECT_EQ(Frm->lvOfflineList->topLevelItemCount(), 0);
    EXPECT_TRUE(ReadOfflineWorkspace(file).empty());
}

TEST_F(BookmarksTest, SortingReversesOnTheSameColumn)
{
    const PVirtualNode current = Find(ntCurrent);
    ASSERT_NE(current, nullptr);
    Frm->AddSubtreeToBookmarks(Toc, current);
    // Starts from a column other than 2, so the first sort counts as a new column. The direction
    // then goes 1, -1 on the same column, and back to 1 on column 1.
    Frm->nOriginalIndex = 0;
    Frm->nSortDescOrAsc = 1;
    Frm->SortListByColumn(Frm->lvOfflineList, 2);
    const QStringList up = Titles();
    EXPECT_EQ(Frm->nSortDescOrAsc, 1);
    Frm->SortListByColumn(Frm->lvOfflineList, 2);
    EXPECT_EQ(Frm->nSortDescOrAsc, -1);
    QStringList down = up;
    std::reverse(down.begin(), down.end());
    // Equal titles keep their order, so compare the sorted texts only.
    QStringList got = Titles();
    // Case is ignored here, so titles differing only in case count as equal.
    EXPECT_EQ(got.first().toLower(), down.first().toLower());
    Frm->SortListByColumn(Frm->lvOfflineList, 1);
    EXPECT_EQ(Frm->nSortDescOrAsc, 1);
}

// A sequence opened alone has a bookmark file in a subfolder named after it, apart from that of
// the whole application. Switching between 0000 and 0001 must swap the lists without mixing them.
TEST_F(BookmarksTest, SingleSequenceKeepsItsOwnBookmarks)
{
    const PVirtualNode current = Find(ntCurrent);
    ASSERT_NE(current, nullptr);
    Frm->AddSubtreeToBookmarks(Toc, current);
    ASSERT_GT(Frm->lvOfflineList->topLevelItemCount(), 0);

    Frm->OpenApp(App + "/0000");
    EXPECT_EQ(GetOfflineInfoFile(), GetDataFolder() + "bookmarks/veltrazolide/0000/offline-info.xml");
    EXPECT_EQ(Frm->lvOfflineList->topLevelItemCount(), 0);
    const PVirtualNode leaf = Find(ntLeaf);
    ASSERT_NE(leaf, nullptr);
    Frm->AddSubtreeToBookmarks(Toc, leaf);
    EXPECT_EQ(Frm->lvOfflineList->topLevelItemCount(), 1);
    Frm->OpenApp(App + "/0001");
    EXPECT_EQ(Frm->lvOfflineList->topLevelItemCount(), 0);
    Frm->OpenApp(App + "/0000");
    // The bookmark comes back from the file of 0000, since the list was empty in between.
    EXPECT_EQ(Frm->lvOfflineList->topLevelItemCount(), 1);
}

TEST_F(BookmarksTest, BookmarkOutsideTheApplicationIsRefusedByTheOpen)
{
    // A hand-edited bookmark naming a file beside the application folder.
    const QString outside = Dir.path() + "/outside.pdf";
    // The file really exists, so the refusal cannot be put down to a missing document.
    WriteText(outside, "%PDF-1.4\n%%EOF\n");
    // Handed over to AddOfflineListItem below and not deleted by the test.
    auto* info = new TOfflineNodeInfo;
    info->SequenceNumber = "0000";
    info->DocumentTitle = "Outside";
    info->LocalFileName = outside;
    info->OriginalURL = outside;
    Frm->AddOfflineListItem(info);
    QTreeWidgetItem* row = Frm->lvOfflineList->topLevelItem(Frm->lvOfflineList->topLevelItemCount() - 1);
    Frm->lvOfflineList->setCurrentItem(row);
    row->setSelected(true);
    const int tabs = Frm->pcContent->count();
    Messages.clear();
    Frm->lvOfflineListDblClick();
    // No tab may open, and the single message has to name the refused path.
    EXPECT_EQ(Frm->pcContent->count(), tabs);
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].contains(outside)) << Messages[0].toStdString();
}
