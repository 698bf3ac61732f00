// Commands of the main window driven through their menus, buttons and lists:
// the application list after an open, Add Sequence, the activity-view group
// menu, the content-tab menu and the category tree's Collapse All.
#include "mainwindow_fixture.h"
#include "copyfolder.h"

#include "core/appentry/applist.h"
#include "core/model/applicationinfo.h"
#include "mainwindow/documents/contentpagecontrol.h"
#include "mainwindow/mainwindow.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtreeview.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QDirIterator>
#include <QEnterEvent>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

namespace {

// Drives the main window through actions, menus and list signals and checks the widget state that
// results. CommandRoadsTest gives each test a new window and its own copy of a sample application.
// The tests that need content open that copy first, then trigger an action or emit the signal a
// user's gesture would cause. Hooks on the window take the place of the real open or the folder
// question, so the calls can be counted.
const QString kSamples = QStringLiteral(CORVANE_SAMPLES);

// Compares the text in column 5, where these lists keep the path, and looks at top-level rows
// only. Without a match it returns null, which the tests also use to show that an entry is gone.
QTreeWidgetItem* RowOf(const QTreeWidget* list, const QString& path)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(5) == path)
            return list->topLevelItem(i);
    return nullptr;
}

class CommandRoadsTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The tests work on a copy because one of them deletes the folder from disk.
        App = Dir.path() + "/eu-app";
        CopyFolder(kSamples + "/eu-app", App);
        Frm = std::make_unique<TFrmMain>(QStringList{});
        Frm->resize(1200, 800);
    }
    void TearDown() override
    {
        // The window has to go before the base fixture is torn down. Left to the member's
        // destructor, it would outlive that step, since members are destroyed only after TearDown.
        Frm.reset();
        MainWindowTest::TearDown();
    }
    // Finds an action by its object name. A null menu or an unknown name gives null, so a caller
    // that uses the result directly relies on the item being there.
    QAction* Item(QMenu* m, const char* name) const
    {
        return m ? m->findChild<QAction*>(QString::fromLatin1(name)) : nullptr;
    }
    QTemporaryDir Dir;
    QString App;
    std::unique_ptr<TFrmMain> Frm;
};

} // namespace

TEST_F(CommandRoadsTest, AnOpenedApplicationShowsOnTheActiveListPage)
{
    // The list page is made current while still empty, so a row found later can only come from the
    // open.
    Frm->ApplicationList1->trigger();
    ASSERT_EQ(Frm->pcApplist->currentWidget(), Frm->tsApplist);
    ASSERT_EQ(Frm->lvAppList->topLevelItemCount(), 0);
    Frm->OpenApp(App);
    EXPECT_NE(RowOf(Frm->lvAppList, App), nullptr) << "the page's list is filled after the open";
    EXPECT_NE(RowOf(Frm->lvViewinghistory, App), nullptr);
    // Opened again: still one row.
    Frm->OpenApp(App);
    EXPECT_EQ(Frm->lvAppList->topLevelItemCount(), 1);
}

TEST_F(CommandRoadsTest, DoubleClickOnAFavouriteOpensItOrDropsItsMissingFolder)
{
    Frm->OpenApp(App);
    Frm->ViewingHistory1->trigger();
    QTreeWidgetItem* recent = RowOf(Frm->lvViewinghistory, App);
    ASSERT_NE(recent, nullptr);
    // The row is made current first, because the triggered action carries no row of its own.
    Frm->lvViewinghistory->setCurrentItem(recent);
    Frm->mniAddAppToFavorites->trigger();
    Frm->Favorites1->trigger();
    QTreeWidgetItem* row = RowOf(Frm->lvFavorites, App);
    ASSERT_NE(row, nullptr);

    // An existing folder is opened again.
    QStringList opened;
    // Set only after the real open above; from here on an open is recorded instead of carried out.
    Frm->OpenAppHook = [&opened](const QString& folder, const QString&) { opened << folder; };
    Frm->lvFavorites->setCurrentItem(row);
    emit Frm->lvFavorites->itemDoubleClicked(row, 2);
    EXPECT_EQ(opened, QStringList{App});
    // In the first column the press has opened it: the double-click adds nothing.
    emit Frm->lvFavorites->itemDoubleClicked(row, 0);
    EXPECT_EQ(opened.size(), 1);

    // A folder deleted on disk is dropped from the file and every list.
    ASSERT_TRUE(QDir(App).removeRecursively());
    Messages.clear();
    // The row must not be used after this signal, because its entry is dropped. The checks below
    // search the lists by path again.
    emit Frm->lvFavorites->itemDoubleClicked(row, 3);
    EXPECT_EQ(Messages, QStringList{Frm->Parser()->LangText("str.application.path.not.exist")});
    EXPECT_EQ(RowOf(Frm->lvFavorites, App), nullptr);
    EXPECT_EQ(RowOf(Frm->lvAppList, App), nullptr);
    for (const auto& e : ReadAppListFile(GetAppListFile()))
        EXPECT_NE(e->PathOrURL, App);
}

TEST_F(CommandRoadsTest, AddSequenceIsOfferedForAnOpenApplicationOnly)
{
    int asked = 0;
    // Counts how often the command gets as far as asking for a folder.
    Frm->AddSequenceFolderHook = [&asked](const QString&) {
        ++asked;
        return QString();
    };
    struct Case
    {
        QString open; // empty: nothing open
        bool enabled;
    };
    // One window serves all three cases, so the case with nothing open must come first. Opening
    // the single sequence folder 0000 leaves the command disabled; opening the application folder
    // above it enables the command.
    const Case cases[] = {{QString(), false}, {App + "/0000", false}, {App, true}};
    for (const Case& c : cases) {
        if (!c.open.isEmpty())
            Frm->OpenApp(c.open);
        EXPECT_EQ(Frm->AddInprogressSequence1->isEnabled(), c.enabled) << c.open.toStdString();
        asked = 0;
        Frm->AddInprogressSequence1->setEnabled(true); // the command refuses on its own as well
        Frm->AddInprogressSequence1->trigger();
        EXPECT_EQ(asked, c.enabled ? 1 : 0) << c.open.toStdString();
        // Undoes the forced enabling. Otherwise the next case would read the value set here
        // instead of the one the window sets on opening.
        Frm->AddInprogressSequence1->setEnabled(c.enabled);
    }
}

TEST_F(CommandRoadsTest, RemovingTheLastActivityGroupResetsTheSwitchItemAndButton)
{
    Frm->show();
    Frm->OpenApp(App);
    Frm->pcLeft->setCurrentWidget(Frm->tsActivityView);
    TApplicationInfo& info = *Frm->Parser()->ApplicationInfo;
    Frm->BuildActivityView(info.GetSubmissionBySequenceNum(QStringLiteral("0000")), true);
    QCoreApplication::processEvents();
    ASSERT_GE(Frm->RzGroupBarAV->count(), 1);
    QAction* switchTo = Item(Frm->PMActivityView, "miAVSwitchTo");
    ASSERT_NE(switchTo, nullptr);
    // Moves away from the defaults first: the icons become 42 and 19 here, so finding 41 and 18 at
    // the end proves a reset.
    Frm->tbnAVCV->click();
    ASSERT_EQ(Frm->AVViewType, vtCumulativeView);
    ASSERT_EQ(switchTo->property("ImageIndex").toInt(), 42);
    ASSERT_EQ(Frm->tbnAVCV->property("ImageIndex").toInt(), 19);

    // The group menu on each caption button, until none is left.
    for (int guard = 0; Frm->RzGroupBarAV->count() > 0 && guard < 50; ++guard) {
        // These are the caption buttons QToolBox creates under that object name. They are fetched
        // again on each pass because a removed group takes its button along. If a removal had no
        // effect, the guard would end the loop after 50 passes and the count check behind it would
        // fail.
        const QList<QAbstractButton*> buttons = Frm->RzGroupBarAV->findChildren<QAbstractButton*>(
            QStringLiteral("qt_toolbox_toolboxbutton"), Qt::FindDirectChildrenOnly);
        ASSERT_FALSE(buttons.isEmpty());
        QAbstractButton* caption = buttons.first();
        // The signal carries a position in the tool box's own coordinates, so the button's centre
        // is mapped to them.
        const QPoint at = caption->mapTo(Frm->RzGroupBarAV, caption->rect().center());
        emit Frm->RzGroupBarAV->customContextMenuRequested(at);
        ASSERT_TRUE(Frm->PMRemoveAVItem->isVisible());
        Frm->RemovefromActivityView1->trigger();
        // Triggering the action from code does not close the menu. It is hidden here so that the
        // visibility check of the next pass proves a new popup.
        Frm->PMRemoveAVItem->hide();
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(Frm->RzGroupBarAV->count(), 0);
    const QString text = Frm->Parser()->LangText("msg.mainunit.mi.to.cumulative.view");
    EXPECT_EQ(Frm->AVViewType, vtCurrentView);
    EXPECT_EQ(switchTo->text(), text);
    EXPECT_EQ(switchTo->property("ImageIndex").toInt(), 41);
    EXPECT_EQ(Frm->tbnAVCV->property("ImageIndex").toInt(), 18);
    // The hint is the menu text without its ampersands, which mark the shortcut letter in Qt
    // menus.
    EXPECT_EQ(Frm->tbnAVCV->toolTip(), QString(text).remove(QLatin1Char('&')));
    EXPECT_FALSE(Frm->tbnAVCV->isChecked());
    EXPECT_FALSE(Frm->tbnAVCV->isEnabled());
}

TEST_F(CommandRoadsTest, TabMenuShowsBackAndForwardEachByItsButton)
{
    Frm->OpenApp(App);
    TVirtualStringTree* toc = Frm->VSTeCTDTOC->Tree();
    ASSERT_NE(toc->GetFirst(), nullptr);
    Frm->OpenedItemNodeInfoList.clear();
    // One record goes with the one tab added by hand below, so index 0 exists in both. It is
    // borrowed from the tree, and which node it describes does not matter here.
    Frm->OpenedItemNodeInfoList.append(toc->GetNodeData<TItemNodeInfo>(toc->GetFirst()));
    Frm->pcContent->addTab(new QWidget, QStringLiteral("doc"));
    Frm->pcContent->setCurrentIndex(0);
    struct Case
    {
        bool back, forward;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        Frm->pcContent->SetBackButtonVisible(c.back);
        Frm->pcContent->SetForwardButtonVisible(c.forward);
        // Unlike exec, popup returns at once, so the items can be read while the menu is open.
        Frm->pmPageContent->popup(QPoint(0, 0));
        EXPECT_EQ(Item(Frm->pmPageContent, "miBack")->isVisible(), c.back) << c.back << c.forward;
        EXPECT_EQ(Item(Frm->pmPageContent, "miForward")->isVisible(), c.forward) << c.back << c.forward;
        Frm->pmPageContent->hide();
    }
    // The borrowed record is taken out again before the window is destroyed, as no opened document
    // stands behind it.
    Frm->OpenedItemNodeInfoList.clear();
}

TEST_F(CommandRoadsTest, ToolsButtonDropsTheTabMenuOnlyUnderThePointer)
{
    Frm->show();
    Frm->rzmbTools->show();
    QCoreApplication::processEvents();
    QToolButton* tools = Frm->tbnTools;
    ASSERT_TRUE(tools->isVisible());

    // Not under the pointer: nothing drops.
    tools->click();
    EXPECT_FALSE(Frm->pmPageContent->isVisible());

    const QPointF centre = QRectF(tools->rect()).center();
    // The event is sent straight to the button, so the result does not depend on where the real
    // pointer is. Its three positions are relative to the button, the window and the screen.
    QEnterEvent enter(centre, tools->mapTo(Frm.get(), centre), tools->mapToGlobal(centre));
    QCoreApplication::sendEvent(tools, &enter);
    tools->click();
    EXPECT_TRUE(Frm->pmPageContent->isVisible());
    // Without this the last check would see the menu left open from here.
    Frm->pmPageContent->hide();

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(tools, &leave);
    tools->click();
    EXPECT_FALSE(Frm->pmPageContent->isVisible());
}

TEST_F(CommandRoadsTest, CategoryCollapseAllCollapsesTheFocusedNodeAndItsSubtree)
{
    Frm->show();
    Frm->OpenApp(App);
    Frm->pcLeft->setCurrentWidget(Frm->tsStudyView);
    Frm->pcStudyView->setCurrentWidget(Frm->tsCategoryView);
    QCoreApplication::processEvents();
    TVirtualStringTree* category = Frm->VSTSTFCategoryView->Tree();
    // Everything expanded, twice for the lazy levels.
    for (int pass = 0; pass < 2; ++pass)
        for (PVirtualNode n = category->GetFirst(); n; n = category->GetNext(n))
            if (category->HasChildren(n) && !category->Expanded(n))
                category->SetExpanded(n, true);
    PVirtualNode top = nullptr;
    // Takes the first category or detail node that is really open, since collapsing a closed one
    // would prove nothing.
    for (PVirtualNode n = category->GetFirst(); n && !top; n = category->GetNext(n)) {
        const TItemNodeInfo* r = category->GetNodeData<TItemNodeInfo>(n);
        if (r && (r->NodeType == ntCategory || r->NodeType == ntCategoryDetail) && category->Expanded(n))
            top = n;
    }
    ASSERT_NE(top, nullptr) << category->TotalCount();
    category->SetFocusedNode(top);
    QAction* collapse = Item(Frm->PMCategoryView, "miCVCollapse");
    ASSERT_NE(collapse, nullptr);
    collapse->trigger();
    EXPECT_FALSE(category->Expanded(top));
    // GetNext runs on past the end of the subtree, so each node's parents are climbed to see
    // whether top is among them. A subtree is contiguous in this order, so the first node outside
    // it ends the walk.
    for (PVirtualNode n = category->GetFirstChild(top); n; n = category->GetNext(n)) {
        bool under = false;
        for (PVirtualNode p = n; p; p = category->GetParent(p))
            under = under || p == top;
        if (!under)
            break;
        EXPECT_FALSE(category->Expanded(n));
    }
}
