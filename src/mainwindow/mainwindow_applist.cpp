// The application list, viewing history and favourites of the main window,
// and the discovery of submissions that rewrites the list.

#include "mainwindow/mainwindow.h"

#include "core/appentry/applist.h"
#include "core/base/log.h"
#include "core/base/writefailures.h"
#include "core/common/commontext.h"
#include "core/folders/folders.h"
#include "mainwindow/discoversubmissions.h"
#include "mainwindow/mainmessages.h"
#include "mainwindow/tocpopup.h"
#include "parsing/dmparse.h"
#include "treeviews/treeimages.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QCoreApplication>
#include <QUrl>
#include <QProcess>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Turns a Latin-1 key into the wording that TDmParse holds for it, so the message boxes here pass
// keys and not finished text.
QString T(const char* key)
{
    return TDmParse::LangText(QString::fromLatin1(key));
}

const QString kTitle = QStringLiteral("TESSARA Fyldo Viewer");
// Rows are opened from the text of this column, so its number must agree with the header labels in
// setupAppListView and with what appRow writes.
constexpr int kPathColumn = 5;
// An entry whose folder is there shows a submission folder; a red cross marks
// an entry whose folder is gone.
constexpr int kAppImage = TreeImage::SequenceClosed;
constexpr int kMissingAppImage = TreeImage::LcDeleted;

// The hourglass for the life of the object.
struct TBusyCursor
{
    // Qt keeps override cursors on a stack. The destructor takes off exactly the one put on here,
    // also on an early return, and nested objects work.
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
};

// Hands the same pointer back, so that a control can be created, named and stored in one
// expression.
template <typename W>
W* named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The column under x, found by adding the column widths from the row's left edge.
int columnAtX(const QTreeWidget* list, int x)
{
    // The header offset is the horizontal scroll distance, so the first column starts left of zero
    // once the list is scrolled. With an offset of 40 and widths 32 and 60, column 0 spans -40 to
    // -8 and column 1 spans -8 to 52, so x = 10 gives column 1.
    int left = -list->header()->offset();
    for (int c = 0; c < list->columnCount(); ++c) {
        // The loop counts positions on screen. logicalIndex turns a position into the column
        // number, which differs once the user has dragged a header section elsewhere.
        const int w = list->header()->sectionSize(list->header()->logicalIndex(c));
        if (x >= left && x < left + w)
            return list->header()->logicalIndex(c);
        left += w;
    }
    // Reached when x lies beyond the last column. Callers compare the result with 0, so -1 counts
    // as outside the first column.
    return -1;
}

// Gives the three application lists the same six columns; only the heading of the path column
// differs. The widths array and the loop bound have to match the number of labels.
void setupAppListView(QTreeWidget* list, const QString& lastColumn)
{
    list->setHeaderLabels({QString(), QStringLiteral("Region"), QStringLiteral("ID"), QStringLiteral("Format"),
                           QStringLiteral("Description"), lastColumn});
    const int widths[] = {32, 60, 120, 60, 150, 600};
    for (int c = 0; c < 6; ++c)
        list->setColumnWidth(c, widths[c]);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setAllColumnsShowFocus(true);
    // The order of rows is set by hand, in lvRecentColumnClick and by inserting at the top.
    // Built-in sorting would move rows as they are added.
    list->setSortingEnabled(false);
    // Without tracking, Qt reports mouse moves only while a button is held, and lvRecentMouseMove
    // would not see plain hovering.
    list->setMouseTracking(true);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    list->header()->setSectionsClickable(true);
}

// Mouse moves and presses on a list's viewport.
class TViewportEvents : public QObject
{
public:
    // The viewport is the parent, so the filter is destroyed together with the widget it watches
    // and needs no owner of its own.
    explicit TViewportEvents(QWidget* viewport) : QObject(viewport) { viewport->installEventFilter(this); }
    std::function<void(const QPoint&)> MouseMove;
    std::function<void(Qt::MouseButton, const QPoint&)> MousePress;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Both callbacks are optional. An event whose callback is not set just passes through.
        if (event->type() == QEvent::MouseMove && MouseMove)
            MouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
        else if (event->type() == QEvent::MouseButtonPress && MousePress) {
            auto* e = static_cast<QMouseEvent*>(event);
            // Delivered after the press has selected the row.
            const Qt::MouseButton button = e->button();
            const QPoint pos = e->position().toPoint();
            // The callback, the button and the position are copied, because the event object no
            // longer exists when the queued call runs.
            auto handler = MousePress;
            QMetaObject::invokeMethod(this, [handler, button, pos] { handler(button, pos); }, Qt::QueuedConnection);
        }
        // The base filter returns false, so the list still handles the event itself and selection
        // and double clicks keep working.
        return QObject::eventFilter(watched, event);
    }
};

// Removes a list's rows that show the entry.
void deleteRowsOf(QTreeWidget* list, const TProviderApp* app)
{
    // Runs from the last row to the first, because taking a row out shifts the ones after it. Rows
    // are matched by entry pointer, so this has to run before the entry is deleted. A taken row
    // belongs to the caller and is therefore deleted here.
    for (int i = list->topLevelItemCount() - 1; i >= 0; --i)
        if (TFrmMain::AppOfRow(list->topLevelItem(i)) == app)
            delete list->takeTopLevelItem(i);
}

} // namespace

// ---------------------------------------------------------------- controls

void TFrmMain::CreateAppListControls()
{
    setupAppListView(lvAppList, QStringLiteral("File Location"));
    setupAppListView(lvViewinghistory, QStringLiteral("eCTD Application Path"));
    setupAppListView(lvFavorites, QStringLiteral("eCTD Application Path"));

    // Puts a toolbar above whatever the page already holds by inserting it at layout position 0.
    // The cast requires the page's layout to be a QVBoxLayout.
    const auto pageBar = [this](QWidget* page, const char* barName) {
        auto* bar = named(new QToolBar(page), barName);
        bar->setIconSize(QSize(16, 16));
        bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        static_cast<QVBoxLayout*>(page->layout())->insertWidget(0, bar);
        return bar;
    };
    const auto button = [](QToolBar* bar, const char* name, const QString& text, const QString& hint) {
        auto* b = named(new QToolButton(bar), name);
        b->setText(text);
        b->setToolTip(hint);
        bar->addWidget(b);
        return b;
    };
    QToolBar* appBar = pageBar(tsApplist, "tlbApplist");
    tbtnRefresh = button(appBar, "tbtnRefresh", QStringLiteral("Refresh"),
                         QStringLiteral("Refresh eCTD application list from the last discovering location"));
    tbtnRemoveAll = button(appBar, "tbtnRemoveAll", QStringLiteral("Remove All"), QStringLiteral("Remove all from list"));
    tbtnRemoveAllVH = button(pageBar(tsViewinghistory, "tlbViewinghistory"), "tbtnRemoveAllVH",
                             QStringLiteral("Remove All"), QStringLiteral("Remove all from list"));
    tbtnRemoveAllFav = button(pageBar(tsFavorites, "tlbFavorites"), "tbtnRemoveAllFav", QStringLiteral("Remove All"),
                              QStringLiteral("Remove all from list"));
    connect(tbtnRefresh, &QToolButton::clicked, this, [this] { mniRefreshAppListClick(); });
    connect(tbtnRemoveAll, &QToolButton::clicked, this, [this] { tbtnRemoveAllClick(); });
    connect(tbtnRemoveAllVH, &QToolButton::clicked, this, [this] { tbtnRemoveAllVHClick(); });
    connect(tbtnRemoveAllFav, &QToolButton::clicked, this, [this] { tbtnRemoveAllFavClick(); });

    pmAppList = named(new QMenu(this), "pmAppList");
    mniOpenAppList = named(pmAppList->addAction(QStringLiteral("Open")), "mniOpenAppList");
    mniOpenInNewWindow = named(pmAppList->addAction(QStringLiteral("Open In New Window")), "mniOpenInNewWindow");
    mniAddAppToFavorites = named(pmAppList->addAction(QStringLiteral("Add To Favorites")), "mniAddAppToFavorites");
    Removefromlist1 = named(pmAppList->addAction(QStringLiteral("Remove from this list")), "Removefromlist1");
    connect(mniOpenAppList, &QAction::triggered, this, [this] { mniOpenAppListClick(); });
    connect(mniOpenInNewWindow, &QAction::triggered, this, [this] { mniOpenInNewWindowClick(); });
    connect(mniAddAppToFavorites, &QAction::triggered, this, [this] { mniAddAppToFavoritesClick(); });
    connect(Removefromlist1, &QAction::triggered, this, [this] { Removefromlist1Click(); });

    for (QTreeWidget* list : {lvAppList, lvViewinghistory, lvFavorites}) {
        connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint& pos) {
            // One menu serves all three lists, so the favourites command is shown or hidden at
            // each popup, according to the list that was clicked.
            mniAddAppToFavorites->setVisible(list != lvFavorites);
            pmAppList->popup(list->viewport()->mapToGlobal(pos));
        });
        connect(list->header(), &QHeaderView::sectionClicked, this,
                [this, list](int column) { lvRecentColumnClick(list, column); });
        // Not stored anywhere, because the viewport owns it.
        auto* events = new TViewportEvents(list->viewport());
        events->MouseMove = [this, list](const QPoint& pos) { lvRecentMouseMove(list, pos); };
        // Favourites open on a single left press in the first column as well as on a double click
        // elsewhere in the row. The other two lists open on a double click in whichever column.
        if (list == lvFavorites) {
            events->MousePress = [this](Qt::MouseButton b, const QPoint& pos) { lvFavoritesMouseDown(b, pos); };
            // A press in the first column has opened the row already.
            connect(list, &QTreeWidget::itemDoubleClicked, this, [this, list](QTreeWidgetItem*, int column) {
                if (column != 0)
                    lvRecentDblClick(list);
            });
        } else {
            connect(list, &QTreeWidget::itemDoubleClicked, this, [this, list] { lvRecentDblClick(list); });
        }
    }
    connect(pcApplist, &QTabWidget::currentChanged, this, [this] { pcApplistChange(); });

    // Drops the connections this action already has to the window, so that one trigger runs
    // FindNew1Click and no earlier handler besides it.
    mniDiscoverSubmissions1->disconnect(this);
    connect(mniDiscoverSubmissions1, &QAction::triggered, this, [this] { FindNew1Click(); });
    // Lets the steps that open an application report its path here, which is how the viewing
    // history gets its entries.
    OpenAppSteps.RecordOpenedApplication = [this](const QString& path) { RecordOpenedApplication(path); };
}

// Reads back the pointer that appRow stored in column 0. The row only refers to the entry, which
// eCTDAppList owns, so rows have to go before their entry is freed. A null row, or one without
// stored data, gives null.
TProviderApp* TFrmMain::AppOfRow(const QTreeWidgetItem* row)
{
    return row ? reinterpret_cast<TProviderApp*>(row->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

namespace {

// Builds a row that is not yet in a list; the caller takes it over by adding it to one.
QTreeWidgetItem* appRow(const TProviderApp* app, const QIcon& icon, const QIcon& missing)
{
    auto* row = new QTreeWidgetItem;
    const QString& path = app->PathOrURL;
    const bool web = path.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                     path.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    // A web address cannot be tested as a folder, so it gets the normal icon without a check. For
    // other paths the disk is asked once, when the row is built, and the icon is not updated
    // afterwards.
    row->setIcon(0, web || QFileInfo(path).isDir() ? icon : missing);
    row->setText(1, app->Region);
    row->setText(2, app->ID);
    row->setText(3, app->Format);
    row->setText(4, app->Description);
    row->setText(kPathColumn, app->PathOrURL);
    // Stored as an integer, since QVariant then needs no knowledge of the entry type. AppOfRow
    // does the reverse and must use the same column and role.
    row->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(app)));
    return row;
}

// eCTDAppList is typed by the base class. The cast is unchecked and relies on the list being
// filled with TProviderApp objects, as the code here does.
TProviderApp* entryOf(TObject* o) { return static_cast<TProviderApp*>(o); }

} // namespace

// ---------------------------------------------------------------- reading and filling

void TFrmMain::LoadAppListToTab(const QString& AXmlFile)
{
    // Only a missing file keeps the present lists. In the other states they are emptied and
    // refilled from what was read, even if that is nothing.
    TAppListFileState state = TAppListFileState::Missing;
    auto entries = ReadAppListFile(AXmlFile, &state);
    if (state == TAppListFileState::Missing)
        return;
    // The rows carry plain pointers to the entries, so the three views are cleared before
    // ClearAppList frees what they point to.
    ClearAppListView(lvAppList);
    ClearAppListView(lvViewinghistory);
    ClearAppListView(lvFavorites);
    ClearAppList();
    const QIcon icon(TreeImage(kAppImage)), missing(TreeImage(kMissingAppImage));
    for (auto& e : entries) {
        // Ownership passes from the read result to eCTDAppList. ClearAppList or one of the removal
        // methods frees the entry later.
        TProviderApp* app = e.release();
        lvAppList->addTopLevelItem(appRow(app, icon, missing));
        eCTDAppList.append(app);
    }
    // The rows above were added in file order, and this sort changes only eCTDAppList. It puts the
    // smallest opening time, compared as text, first. FillRecentAppList inserts each entry at the
    // top, so times T1 < T2 < T3 come out as T3, T2, T1. Equal times keep their file order.
    std::stable_sort(eCTDAppList.begin(), eCTDAppList.end(), [](TObject* a, TObject* b) {
        return entryOf(a)->OpenedDatetime.compare(entryOf(b)->OpenedDatetime, Qt::CaseInsensitive) < 0;
    });
}

void TFrmMain::RecordOpenedApplication(const QString& path)
{
    // Covers both the reading of the application folder and the update of the list file.
    TBusyCursor busy;
    const QString file = GetAppListFile();
    const std::unique_ptr<TProviderApp> described =
        ReadApplicationFolder(path, m_dmParse ? m_dmParse->UserSettings.get() : nullptr);
    // The key identifies the entry in the file and in memory. For the eaeu region trailing
    // separators are cut, so "/data/app//" becomes "/data/app", while a lone "/" survives because
    // the loop stops at one character. Other regions keep the path as it was passed.
    QString key = path;
    if (described->Region.compare(QLatin1String("eaeu"), Qt::CaseInsensitive) == 0)
        while (key.size() > 1 && (key.endsWith(u'/') || key.endsWith(u'\\')))
            key.chop(1);
    // Taken once, so that the file and the entry in memory hold the same time.
    const QString now = FormatAppListOpenedTime(QDateTime::currentDateTime());
    bool added = false;
    // The file comes first. If it cannot be updated, the lists in memory stay as they were and
    // still agree with it.
    if (!RecordOpenedAppInFile(file, key, *described, now, &added))
        return;
    TProviderApp* entry = nullptr;
    // Looks for an exact match of the path and takes the first one. A known application only gets
    // a new time; its description is not refreshed here.
    for (TObject* o : eCTDAppList)
        if (entryOf(o)->PathOrURL == key) {
            entry = entryOf(o);
            break;
        }
    if (entry) {
        entry->OpenedDatetime = now;
    } else {
        // A separate object is needed because the description read above is freed when the method
        // ends, while this one is owned by eCTDAppList.
        auto* app = new TProviderApp;
        app->Format = described->Format;
        app->ID = described->ID;
        app->Description = described->Description;
        app->Region = described->Region;
        app->PathOrURL = key;
        app->OpenedDatetime = now;
        eCTDAppList.prepend(app);
    }
    FillRecentAppList(lvViewinghistory);
}

// Compares paths and not pointers, so two entries with the same path count as one row. The fill
// methods rely on this to be called repeatedly without doubling rows.
bool TFrmMain::IsAppInListView(const TProviderApp* app, QTreeWidget* AListView) const
{
    if (!app || !AListView)
        return false;
    for (int i = 0; i < AListView->topLevelItemCount(); ++i) {
        const TProviderApp* shown = AppOfRow(AListView->topLevelItem(i));
        if (shown && shown->PathOrURL == app->PathOrURL)
            return true;
    }
    return false;
}

// Adds the entries that have no row yet, in the order of eCTDAppList, and leaves existing rows
// alone. A second call in a row therefore adds nothing.
void TFrmMain::FillAllAppList(QTreeWidget* AListView)
{
    const QIcon icon(TreeImage(kAppImage)), missing(TreeImage(kMissingAppImage));
    for (TObject* o : eCTDAppList)
        if (!IsAppInListView(entryOf(o), AListView))
            AListView->addTopLevelItem(appRow(entryOf(o), icon, missing));
}

void TFrmMain::FillFavoriteAppList(QTreeWidget* AListView)
{
    const QIcon icon(TreeImage(kAppImage)), missing(TreeImage(kMissingAppImage));
    // Each new row goes to the top, so entries A, B, C appear as C, B, A.
    for (TObject* o : eCTDAppList)
        if (entryOf(o)->IsInFavorites && !IsAppInListView(entryOf(o), AListView))
            AListView->insertTopLevelItem(0, appRow(entryOf(o), icon, missing));
}

void TFrmMain::FillRecentAppList(QTreeWidget* AListView)
{
    const QIcon icon(TreeImage(kAppImage)), missing(TreeImage(kMissingAppImage));
    // A time of "0" is what removal from the history leaves behind, and an empty one means none
    // was recorded. Both keep the entry out of the history while it stays in the application list.
    for (TObject* o : eCTDAppList)
        if (entryOf(o)->OpenedDatetime != QLatin1String("0") && !entryOf(o)->OpenedDatetime.isEmpty()
            && !IsAppInListView(entryOf(o), AListView))
            AListView->insertTopLevelItem(0, appRow(entryOf(o), icon, missing));
}

// Deletes the rows but not the entries they refer to.
void TFrmMain::ClearAppListView(QTreeWidget* AListView)
{
    if (AListView)
        AListView->clear();
}

// Frees the entries themselves. Rows still showing them would be left with dangling pointers, so
// callers clear the views first.
void TFrmMain::ClearAppList()
{
    qDeleteAll(eCTDAppList);
    eCTDAppList.clear();
}

// ---------------------------------------------------------------- favourites and removal

void TFrmMain::AddAppToFavorites(QTreeWidget* AListView)
{
    TProviderApp* app = AppOfRow(AListView->currentItem());
    if (!app)
        return;
    // A favourite is not marked twice; the user is told and the file is not touched.
    if (app->IsInFavorites) {
        MainMessageDlg(T("msg.favorites.exists"), kTitle, mtWarning, {mbOK}, true);
        return;
    }
    // The flag in memory is set only after the file has taken the mark, so a failed write leaves
    // both unmarked.
    if (!MarkAppListFavorite(GetAppListFile(), app->PathOrURL))
        return;
    app->IsInFavorites = true;
    // Other entries with the same path get the flag too, so that duplicates agree. The row in the
    // favourites list appears when that page is next filled.
    for (TObject* o : eCTDAppList)
        if (entryOf(o)->PathOrURL == app->PathOrURL)
            entryOf(o)->IsInFavorites = true;
}

// Removes an entry outright or only from the history or the favourites, depending on the
// operation. After optRemove the entry and its rows are deleted and must not be used again. The
// other two operations only reset a field, and taking the row out is left to the caller.
void TFrmMain::RemoveApplicationFromList(QTreeWidget* aListView, TProviderApp* aProviderApp,
                                         TOperationType aOperationType)
{
    Q_UNUSED(aListView);
    if (!aProviderApp)
        return;
    // A missing or broken file is left as it is; the lists follow the command.
    UpdateAppListEntries(GetAppListFile(), {aProviderApp->PathOrURL}, aOperationType);
    switch (aOperationType) {
    case optRemove:
        // The rows of all three lists go first, since they are found by comparing the pointer that
        // is freed below.
        for (QTreeWidget* list : {lvAppList, lvViewinghistory, lvFavorites})
            deleteRowsOf(list, aProviderApp);
        eCTDAppList.removeAll(aProviderApp);
        delete aProviderApp;
        break;
    case optUpdateTime:
        // FillRecentAppList skips this value, so the entry does not come back into the history
        // until it is opened again.
        aProviderApp->OpenedDatetime = QStringLiteral("0");
        break;
    case optUpdateFavorites:
        aProviderApp->IsInFavorites = false;
        break;
    }
}

void TFrmMain::RemoveAllFromList(QTreeWidget* aListView, TOperationType aOperationType)
{
    if (!aListView || aListView->topLevelItemCount() == 0)
        return;
    // Paths and entries are collected before anything changes, because the removal below deletes
    // rows of the very list being read.
    QStringList paths;
    QList<TProviderApp*> apps;
    for (int i = 0; i < aListView->topLevelItemCount(); ++i)
        if (TProviderApp* app = AppOfRow(aListView->topLevelItem(i))) {
            paths << app->PathOrURL;
            apps << app;
        }
    // All paths go to the file in one call. If that fails, no entry is changed.
    if (!UpdateAppListEntries(GetAppListFile(), paths, aOperationType))
        return;
    for (TProviderApp* app : apps) {
        if (aOperationType == optUpdateTime)
            app->OpenedDatetime = QStringLiteral("0");
        else if (aOperationType == optUpdateFavorites)
            app->IsInFavorites = false;
    }
    // The two other operations leave the rows to the caller, which clears the whole view. Here an
    // entry may have rows in several lists, and they go before it is freed.
    if (aOperationType == optRemove)
        for (TProviderApp* app : apps) {
            for (QTreeWidget* list : {lvAppList, lvViewinghistory, lvFavorites})
                deleteRowsOf(list, app);
            eCTDAppList.removeAll(app);
            delete app;
        }
}

// ---------------------------------------------------------------- pane

void TFrmMain::AlignAppPnlHeightBaseOnSRPnl()
{
    Splitter2->setVisible(true);
    // The result pane counts with at least 150 pixels, also when it has no height yet. The
    // application pane, or its collapsed strip, is added and the sum is capped at 500: 200 + 380 =
    // 580 gives 500.
    int h = pnlSR->height() > 0 ? qMax(pnlSR->height(), 150) : 150;
    // isVisibleTo tells whether the pane would show if its parent did. This matters because
    // pnlApplistSR may still be hidden here and is shown only at the end.
    if (pnlApplist->isVisibleTo(pnlApplistSR))
        h += pnlApplist->height();
    else if (FlyPanelThinApplist->isVisibleTo(pnlApplistSR))
        h += FlyPanelThinApplist->height();
    SetApplistSRHeight(qMin(h, 500));
    pnlApplistSR->setVisible(true);
}

void TFrmMain::ApplicationList1Click()
{
    if (!pnlApplistSR->isVisible())
        pnlApplistSR->setVisible(true);
    sbShowApplistPaneClick();
    pcApplist->setCurrentWidget(tsApplist);
    // Switching to a page that is already current sends no change signal, so the fill is called
    // directly. When the signal does come, the duplicate check makes the second fill harmless.
    FillAllAppList(lvAppList);
}

void TFrmMain::ViewingHistory1Click()
{
    if (!pnlApplistSR->isVisible())
        pnlApplistSR->setVisible(true);
    sbShowApplistPaneClick();
    pcApplist->setCurrentWidget(tsViewinghistory);
    // Called directly for the same reason as in ApplicationList1Click; it picks up applications
    // opened since the last fill.
    FillRecentAppList(lvViewinghistory);
}

void TFrmMain::Favorites1Click()
{
    if (!pnlApplistSR->isVisible())
        pnlApplistSR->setVisible(true);
    sbShowApplistPaneClick();
    pcApplist->setCurrentWidget(tsFavorites);
    FillFavoriteAppList(lvFavorites);
}

// Fills a page when it becomes current. Changes made from another page, such as a new favourite,
// become visible this way.
void TFrmMain::pcApplistChange()
{
    QWidget* page = pcApplist->currentWidget();
    if (page == tsApplist)
        FillAllAppList(lvAppList);
    else if (page == tsViewinghistory)
        FillRecentAppList(lvViewinghistory);
    else if (page == tsFavorites)
        FillFavoriteAppList(lvFavorites);
}

// ---------------------------------------------------------------- opening from a list

namespace {

// Opens the row's application, or drops the entry when its folder is gone.
void openRow(TFrmMain& frm, QTreeWidget* list, QTreeWidgetItem* row)
{
    if (!row)
        return;
    // Copied out of the row, because the row may be deleted before the method ends.
    const QString path = row->text(kPathColumn);
    if (QFileInfo(path).isDir()) {
        frm.OpenApp(path);
        return;
    }
    MainMessageDlg(T("str.application.path.not.exist"), kTitle, mtWarning, {mbOK}, true);
    // The favourite whose folder is gone is dropped as well (the rows of every list go with it).
    frm.RemoveApplicationFromList(list, TFrmMain::AppOfRow(row), optRemove);
}

} // namespace

void TFrmMain::lvRecentDblClick(QTreeWidget* list)
{
    openRow(*this, list, list->currentItem());
}

void TFrmMain::lvFavoritesMouseDown(Qt::MouseButton button, const QPoint& pos)
{
    if (button != Qt::LeftButton)
        return;
    QTreeWidgetItem* row = lvFavorites->itemAt(pos);
    if (row && columnAtX(lvFavorites, pos.x()) == 0) {
        // The press arrives through the queued callback of TViewportEvents. A double click in this
        // column is ignored by the favourites handler, so the row is not opened a second time.
        lvFavorites->setCurrentItem(row);
        openRow(*this, lvFavorites, row);
    }
}

void TFrmMain::lvRecentMouseMove(QTreeWidget* list, const QPoint& pos)
{
    if (list->itemAt(pos) && columnAtX(list, pos.x()) == 0) {
        list->viewport()->setCursor(Qt::PointingHandCursor);
        list->setToolTip(QStringLiteral("Open this application"));
    } else {
        list->viewport()->unsetCursor();
        list->setToolTip(QString());
        // Clearing the tooltip text affects later tips only; one that is already on screen has to
        // be hidden explicitly.
        QToolTip::hideText();
    }
}

void TFrmMain::lvRecentColumnClick(QTreeWidget* list, int column)
{
    // Column 0 holds just the icon and has no text to sort by.
    if (column <= 0)
        return;
    QList<QTreeWidgetItem*> rows;
    // Taking the rows out keeps their icons and entry pointers, which deleting and rebuilding them
    // would not. Until addTopLevelItems they belong to nobody but this method, so it must not
    // return in between.
    while (list->topLevelItemCount() > 0)
        rows << list->takeTopLevelItem(0);
    const auto texts = [list](const QTreeWidgetItem* it) {
        QStringList t;
        for (int c = 0; c < list->columnCount(); ++c)
            t << it->text(c);
        return t;
    };
    // With the flag set, the row that compares greater goes first; otherwise the smaller one does.
    // The flag flips after each sort and is shared by all three lists and all columns, so the
    // direction depends on the previous click, wherever it was.
    const bool first = AppListSortAscending;
    std::stable_sort(rows.begin(), rows.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        const int r = CompareSizeTexts(texts(a), texts(b), column);
        // Strict comparisons in both directions give false for equal rows, as stable_sort
        // requires, and those rows keep their order.
        return first ? r > 0 : r < 0;
    });
    list->addTopLevelItems(rows);
    AppListSortAscending = !AppListSortAscending;
}

namespace {

// A page other than the history or the favourites falls back to the application list, so the
// result is not null as long as the lists exist.
QTreeWidget* activeAppList(TFrmMain& frm)
{
    QWidget* page = frm.pcApplist->currentWidget();
    return page == frm.tsViewinghistory ? frm.lvViewinghistory
           : page == frm.tsFavorites    ? frm.lvFavorites
                                        : frm.lvAppList;
}

} // namespace

void TFrmMain::mniOpenAppListClick()
{
    QTreeWidget* list = activeAppList(*this);
    // Qt can keep a current row that is not selected, so both are checked before the command acts.
    if (!list->currentItem() || !list->currentItem()->isSelected()) {
        MainMessageDlg(T("str.nothing.selected"), kTitle, mtWarning, {mbOK}, true);
        return;
    }
    openRow(*this, list, list->currentItem());
}

void TFrmMain::mniOpenInNewWindowClick()
{
    QTreeWidget* list = activeAppList(*this);
    QTreeWidgetItem* row = list->currentItem();
    if (!row || !row->isSelected()) {
        MainMessageDlg(T("str.nothing.selected"), kTitle, mtWarning, {mbOK}, true);
        return;
    }
    const QString folder = row->text(kPathColumn);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        MainMessageDlg(T("str.application.path.not.exist"), kTitle, mtWarning, {mbOK}, true);
        // Deletes the row as well, so the method ends right after it.
        RemoveApplicationFromList(list, TFrmMain::AppOfRow(row), optRemove);
        return;
    }
    // Encoding makes the folder one plain ASCII argument without spaces or separators: "/data/my
    // app" becomes "%2Fdata%2Fmy%20app".
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(folder));
    const QString line = QStringLiteral("ShellExecute TESSARA Corvane.exe : 1 ") + encoded;
    LogDebug(line);
    // The running executable starts itself again. The program name in the log line is only text
    // and does not decide what is started.
    const QString program = QCoreApplication::applicationFilePath();
    const QStringList args{QStringLiteral("1"), encoded};
    // A hook, when set, receives the same program and arguments in place of the real start. A
    // detached process keeps running after this window closes.
    const bool started = DesktopStartHook() ? DesktopStartHook()(program, args) : QProcess::startDetached(program, args);
    if (!started)
        LogDebug(line + QStringLiteral(" ShellExecute TESSARA Corvane.exe resultcode:0"));
}

void TFrmMain::mniAddAppToFavoritesClick()
{
    QTreeWidget* list = activeAppList(*this);
    // The popup menu hides the command for this list, but the slot checks again for itself.
    if (list == lvFavorites)
        return;
    if (!list->currentItem() || !list->currentItem()->isSelected()) {
        MainMessageDlg(T("str.nothing.selected"), kTitle, mtWarning, {mbOK}, true);
        return;
    }
    AddAppToFavorites(list);
}

void TFrmMain::Removefromlist1Click()
{
    QTreeWidget* list = activeAppList(*this);
    QTreeWidgetItem* row = list->currentItem();
    if (!row || !row->isSelected()) {
        MainMessageDlg(T("str.nothing.selected"), kTitle, mtWarning, {mbOK}, true);
        return;
    }
    // The list decides what removal means: the history forgets the opening time, the favourites
    // lose the mark, and the application list drops the entry altogether.
    const TOperationType op = list == lvViewinghistory ? optUpdateTime
                              : list == lvFavorites    ? optUpdateFavorites
                                                       : optRemove;
    TProviderApp* app = AppOfRow(row);
    RemoveApplicationFromList(list, app, op);
    // With optRemove the row has already been deleted together with the entry, and touching it
    // again would be an error. In the other two cases it is still in the list and goes here.
    if (op != optRemove)
        delete list->takeTopLevelItem(list->indexOfTopLevelItem(row));
}

void TFrmMain::mniRefreshAppListClick()
{
    const QString dir = m_configItem->DiscoverSubmissionsDir.trimmed();
    // With a remembered folder, refreshing means a new discovery that rewrites the whole list in
    // the background. Without one, only entries whose folder is gone are dropped, by the code
    // below.
    if (!dir.isEmpty()) {
        RunDiscoverSubmissionsThd(dir);
        return;
    }
    QStringList gone;
    QList<TProviderApp*> apps;
    for (int i = lvAppList->topLevelItemCount() - 1; i >= 0; --i) {
        TProviderApp* app = AppOfRow(lvAppList->topLevelItem(i));
        // Favourites stay even if their folder cannot be found, for example while a drive is not
        // connected.
        if (app && !app->IsInFavorites && !QFileInfo(app->PathOrURL).isDir()) {
            gone << app->PathOrURL;
            apps << app;
        }
    }
    // The file is updated in one call before any entry is deleted, so a failed write leaves the
    // lists complete.
    if (apps.isEmpty() || !UpdateAppListEntries(GetAppListFile(), gone, optRemove))
        return;
    for (TProviderApp* app : apps) {
        for (QTreeWidget* list : {lvAppList, lvViewinghistory, lvFavorites})
            deleteRowsOf(list, app);
        eCTDAppList.removeAll(app);
        delete app;
    }
}

void TFrmMain::tbtnRemoveAllClick()
{
    if (MainMessageDlg(T("msg.mainunit.remove.applications.hint"), kTitle, mtConfirmation, {mbYes, mbNo}, true)
        != mrYes)
        return;
    // Views first, then the entries they point to, and the file last.
    ClearAppListView(lvAppList);
    ClearAppListView(lvViewinghistory);
    ClearAppListView(lvFavorites);
    ClearAppList();
    DeleteAppListFile(GetAppListFile());
}

void TFrmMain::tbtnRemoveAllVHClick()
{
    if (lvViewinghistory->topLevelItemCount() == 0)
        return;
    if (MainMessageDlg(T("msg.mainunit.remove.applications"), kTitle, mtConfirmation, {mbYes, mbNo}, true) != mrYes)
        return;
    RemoveAllFromList(lvViewinghistory, optUpdateTime);
    // RemoveAllFromList has only reset the times, so the rows are cleared here. The applications
    // stay in the application list.
    ClearAppListView(lvViewinghistory);
}

void TFrmMain::tbtnRemoveAllFavClick()
{
    if (lvFavorites->topLevelItemCount() == 0)
        return;
    if (MainMessageDlg(T("msg.mainunit.remove.applications"), kTitle, mtConfirmation, {mbYes, mbNo}, true) != mrYes)
        return;
    // Resets the favourite marks in the file and in memory; the entries themselves stay.
    RemoveAllFromList(lvFavorites, optUpdateFavorites);
    ClearAppListView(lvFavorites);
}

// ---------------------------------------------------------------- discovery

void TFrmMain::FindNew1Click()
{
    if (IsDiscovering())
        return;
    TWriteFailures writes;
    QString folder;
    // The hook, when set, supplies the folder in place of the dialog. An empty result from either
    // one ends the command.
    if (DiscoverFolderHook)
        folder = DiscoverFolderHook();
    else
        folder = QFileDialog::getExistingDirectory(this, T("msg.mainunit.select.folder.contains.all.regu.app"),
                                                   m_configItem->DiscoverSubmissionsDir);
    if (folder.isEmpty())
        return;
    TBusyCursor busy;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    if (!QFileInfo(folder).isDir())
        return;
    // Saved before the search starts, so that the refresh command can repeat it later even if this
    // run is stopped.
    m_configItem->DiscoverSubmissionsDir = folder.trimmed();
    WriteConfigItemToXml();
    RunDiscoverSubmissionsThd(folder);
}

void TFrmMain::RunDiscoverSubmissionsThd(const QString& SubmissionsDir)
{
    // Only one discovery runs at a time, and none starts while the window is being destroyed.
    if (IsDiscovering() || m_destroyed)
        return;
    auto* worker = new TDiscoverSubmissionsThd(SubmissionsDir, m_dmParse ? m_dmParse->UserSettings.get() : nullptr);
    // Marks which run is current. DiscoveryEnded compares against it, and StopDiscovery takes the
    // worker from it.
    DiscoverWorker = worker;
    // Both commands that can start a discovery stay disabled until DiscoveryEnded or StopDiscovery
    // enables them again.
    mniDiscoverSubmissions1->setEnabled(false);
    tbtnRefresh->setEnabled(false);
    // Queued, so the status is shown in the window's thread and not in the worker's. Connecting
    // before start() makes sure no signal is missed.
    connect(worker, &TDiscoverSubmissionsThd::StatusChanged, this,
            [this](const QString& status) { ShowDiscoveryStatus(status); }, Qt::QueuedConnection);
    connect(worker, &QThread::finished, this, [this, worker] { DiscoveryEnded(worker); }, Qt::QueuedConnection);
    worker->start();
}

void TFrmMain::DiscoveryEnded(TDiscoverSubmissionsThd* worker)
{
    // A queued end signal from a worker that is no longer the current one is ignored.
    if (DiscoverWorker != worker)
        return;
    DiscoverWorker = nullptr;
    // A run that did not complete leaves both the file and the lists as they were. The lists are
    // reloaded only if the new file could be written.
    if (worker->Completed() && !m_destroyed) {
        TBusyCursor busy;
        const auto entries = worker->TakeEntries();
        if (WriteDiscoveredAppList(GetAppListFile(), entries))
            ReloadAppListAfterDiscovery();
    }
    // Deletion waits for the event loop, because this method runs in response to the worker's own
    // signal.
    worker->deleteLater();
    if (!m_destroyed) {
        mniDiscoverSubmissions1->setEnabled(true);
        tbtnRefresh->setEnabled(true);
    }
}

void TFrmMain::ReloadAppListAfterDiscovery()
{
    const QString file = GetAppListFile();
    if (!QFileInfo::exists(file))
        return;
    // The page is switched before loading, so a fill caused by the switch still works on valid old
    // entries. LoadAppListToTab then replaces rows and entries together.
    pcApplist->setCurrentWidget(tsApplist);
    LoadAppListToTab(file);
    // The other pages show the reloaded entries on their next fill.
    pcApplistChange();
    HideBrowserInApplist();
}

void TFrmMain::ShowDiscoveryStatus(const QString& status)
{
    // Status calls are queued and may still arrive while the window is being destroyed.
    if (!m_destroyed)
        ShowStatusText(status);
}

void TFrmMain::StopDiscovery()
{
    TDiscoverSubmissionsThd* worker = DiscoverWorker;
    if (!worker)
        return;
    // The thread is asked to end and not killed, so the loop below has to wait until it returns by
    // itself.
    worker->Stopped = true;
    // Waits in slices of 20 ms and handles events in between, so the window keeps repainting. User
    // input is excluded, so no click can start another command meanwhile.
    while (!worker->wait(20))
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    DiscoverWorker = nullptr;
    // The thread has ended by now; deleting a QThread that is still running would abort the
    // program. Disconnecting first keeps its signals from reaching the window any more.
    worker->disconnect(this);
    delete worker;
    if (!m_destroyed) {
        mniDiscoverSubmissions1->setEnabled(true);
        tbtnRefresh->setEnabled(true);
    }
}
