// Every named action and button of the main window and of its popup menus
// reaches a handler; a table of commands driven through their controls shows
// their effect; and the popup menus, opened on the sample's nodes, give their
// items the visibility and enabled state of their node.
#include "mainwindow_fixture.h"
#include "copyfolder.h"

#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "core/ovrix/ovrixconst.h"
#include "mainwindow/dialogs/cleartoccache.h"
#include "mainwindow/dialogs/frmsearch.h"
#include "mainwindow/documents/contentpagecontrol.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/stubs_properties.h"
#include "properties/frmsubmissionhistory.h"
#include "mainwindow/tocpopup.h"
#include "parsing/dmparse.h"
#include "platform/browser/browserview.h"
#include "platform/olecontainer/olecontainer.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "review/ovrixglobal.h"
#include "review/servicexml.h"
#include "treeviews/nodetests.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSet>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

// QObject::receivers is protected; a pointer to it taken through a derived
// class may be called on any object.
struct TReceivers : QObject
{
    // Returns how many connections the object has on the signal, or 0 for a null object. The
    // signal must be written with the SIGNAL macro, whose coded signature is what receivers looks
    // up; connections made with function pointers are counted too.
    static int Of(const QObject* o, const char* signal)
    {
        using F = int (QObject::*)(const char*) const;
        // Access is checked where the member is named, not where it is called. Named through
        // TReceivers it is allowed, and the resulting pointer has the type of a QObject member, so
        // it fits objects that are not TReceivers.
        const F f = &TReceivers::receivers;
        return o ? (o->*f)(signal) : 0;
    }
};

// The controls that reach no handler, by "menu/name" (popup or menu bar menu)
// or by name (buttons), with the reason.
const std::map<QString, const char*>& WithoutHandler()
{
    // The keys must equal the Id that NamedControls builds, including the menu's object name. The
    // first test checks the table both ways: a listed control that gains a handler fails, and so
    // does an entry whose control no longer exists.
    static const std::map<QString, const char*> table = {
        {QStringLiteral("View1/HierarchicView"), "no command of its own: Sequential Display takes its check mark"},
        {QStringLiteral("pmTOCPopup/miHierarchicalDisplay1"), "no command; the popup always hides it"},
        {QStringLiteral("pmTOCPopup/GroupByRelatedSequence2"), "no command; hidden from the start"},
        {QStringLiteral("PMActivityView/SetRegulatoryStatus2"), "no command; the popup only hides it"},
        {QStringLiteral("PMCategoryView/SetRegulatoryStatus3"), "no command; the popup only hides it"},
        {QStringLiteral("pmNeESCV/SetRegulatoryStatus4"), "no command; the popup only hides it"},
        {QStringLiteral("pmTask/NewN2"), "hidden and never shown; the Tasks page's New button adds a task"},
        {QStringLiteral("rbPublic"), "the note's visibility, read when the note is saved"},
        {QStringLiteral("rbPrivate"), "the note's visibility, read when the note is saved"},
    };
    return table;
}

// The QMenu an action sits in (its parent, else the first menu it was added to).
const QMenu* MenuOf(const QAction* a)
{
    // The parent is asked first because an action can be shown in several menus, and its Id should
    // not depend on which of them it joined first. An action that sits in no menu gives null and
    // is then known by its name alone.
    if (auto* m = qobject_cast<const QMenu*>(a->parent()))
        return m;
    for (QObject* o : a->associatedObjects())
        if (auto* m = qobject_cast<const QMenu*>(o))
            return m;
    return nullptr;
}

// True when o belongs to window w: no window other than w (a popup menu aside) lies between.
bool BelongsTo(const QObject* o, const QWidget* w)
{
    // The comparison with w has to come before the window test, since w is a window itself. Popup
    // menus are windows to Qt as well, so without their exception the items of the main window's
    // own popups would be dropped. A button in the search window, which is a child of the main
    // window, meets the search window first and is left out.
    for (const QObject* p = o; p; p = p->parent()) {
        if (p == w)
            return true;
        const auto* pw = qobject_cast<const QWidget*>(p);
        if (pw && pw->isWindow() && !qobject_cast<const QMenu*>(pw))
            return false;
    }
    return false;
}

// Connections made to an action's triggered signal by the widgets that show
// it: each menu and menu bar connects once, an action group once.
int OwnConnections(const QAction* a)
{
    // Qt makes these connections when an action is added to a menu or group, whether or not a
    // handler exists. Unless they are subtracted, an item without a command would look handled.
    int n = 0;
    for (QObject* o : a->associatedObjects())
        if (qobject_cast<QMenu*>(o) || qobject_cast<QMenuBar*>(o))
            ++n;
    return n + (a->actionGroup() ? 1 : 0);
}

// Counts the handlers that could run when the action is triggered: those on the action, on its
// group and on the menus that show it. An action in one menu and one group with no handler has 2
// connections, both of them Qt's, which leaves 0; connecting one function makes it 3 - 2 = 1.
bool ActionReaches(const QAction* a)
{
    // An action with a submenu does its work by opening it, so it counts as reached whatever the
    // submenu's entries do. Those have to be checked on their own.
    if (a->menu())
        return true;
    int n = TReceivers::Of(a, SIGNAL(triggered(bool))) + TReceivers::Of(a, SIGNAL(toggled(bool))) - OwnConnections(a);
    if (a->actionGroup())
        n += TReceivers::Of(a->actionGroup(), SIGNAL(triggered(QAction*)));
    // One handler on a menu's own triggered signal can serve its items by looking at the action it
    // receives. The reverse also holds: such a handler makes each plain item of that menu count as
    // reached.
    for (QObject* o : a->associatedObjects())
        if (qobject_cast<QMenu*>(o) || qobject_cast<QMenuBar*>(o))
            n += TReceivers::Of(o, SIGNAL(triggered(QAction*)));
    return n > 0;
}

// A button can be served by its own signals, by its group or, for a tool button, by a menu or a
// default action. One such route is enough; the function does not tell which one was found.
bool ButtonReaches(const QAbstractButton* b)
{
    // A menu counts by its presence alone, while a default action must itself reach a handler. The
    // triggered signal covers tool buttons whose actions are handled in one place.
    if (auto* tb = qobject_cast<const QToolButton*>(b)) {
        if (tb->menu() || (tb->defaultAction() && ActionReaches(tb->defaultAction())))
            return true;
        if (TReceivers::Of(tb, SIGNAL(triggered(QAction*))) > 0)
            return true;
    }
    int n = TReceivers::Of(b, SIGNAL(clicked(bool))) + TReceivers::Of(b, SIGNAL(toggled(bool)));
    // stateChanged belongs to QCheckBox and not to the general button class, so it is asked for
    // after the cast succeeds.
    if (qobject_cast<const QCheckBox*>(b))
        n += TReceivers::Of(b, SIGNAL(stateChanged(int)));
    // Buttons in a group often have no connection of their own, because the group reports which of
    // them was clicked. The four signals cover reporting by button and by number, for clicks and
    // for toggles.
    if (const QButtonGroup* g = b->group())
        n += TReceivers::Of(g, SIGNAL(buttonClicked(QAbstractButton*))) + TReceivers::Of(g, SIGNAL(idClicked(int)))
           + TReceivers::Of(g, SIGNAL(buttonToggled(QAbstractButton*, bool)))
           + TReceivers::Of(g, SIGNAL(idToggled(int, bool)));
    return n > 0;
}

// The result for one control. Id doubles as the key into WithoutHandler, so changing how it is put
// together means changing that table as well.
struct TControl
{
    QString Id; // "menu/name" for a menu's action, the name otherwise
    bool Reaches = false;
};

// Every action and button with an object name of the window and of the popup
// menus it owns; Qt's own parts (qt_ names, a tab bar's scroll buttons) and
// separators aside.
std::vector<TControl> NamedControls(const QWidget* frm)
{
    std::vector<TControl> out;
    // Actions are gathered in two ways, as descendants of the window and as entries of its menus,
    // because a menu can show an action that has another parent. The set keeps one found both ways
    // from being reported twice. Its order is arbitrary, so callers have to go by Id.
    QSet<const QAction*> actions;
    for (QAction* a : frm->findChildren<QAction*>())
        actions.insert(a);
    for (QMenu* m : frm->findChildren<QMenu*>())
        for (QAction* a : m->actions())
            actions.insert(a);
    for (const QAction* a : actions) {
        // Unnamed actions cannot be identified in a report and are skipped. BelongsTo drops the
        // actions of helper windows that are children of the main window, which findChildren also
        // returns.
        if (a->objectName().isEmpty() || a->objectName().startsWith(QLatin1String("qt_")) || a->isSeparator()
            || !BelongsTo(a, frm))
            continue;
        const QMenu* m = MenuOf(a);
        out.push_back({m ? m->objectName() + QLatin1Char('/') + a->objectName() : a->objectName(), ActionReaches(a)});
    }
    for (const QAbstractButton* b : frm->findChildren<QAbstractButton*>()) {
        // The scroll buttons of a tab bar are made by Qt as its direct children, so the parent's
        // type is enough to recognize them.
        if (b->objectName().isEmpty() || b->objectName().startsWith(QLatin1String("qt_"))
            || qobject_cast<const QTabBar*>(b->parent()) || !BelongsTo(b, frm))
            continue;
        out.push_back({b->objectName(), ButtonReaches(b)});
    }
    return out;
}

// Closes each modal window and popup a command opens (the modal's exec
// returns), recording "class:objectName"; a modal that stays is hidden.
class TModalCloser
{
public:
    // A modal command blocks inside its exec call, but that call runs an event loop of its own in
    // which this timer still fires. The closer therefore has to exist before the command is
    // triggered, and it stops with its destruction.
    TModalCloser()
    {
        Timer.setInterval(5);
        QObject::connect(&Timer, &QTimer::timeout, [this] { Tick(); });
        Timer.start();
    }
    // The entries in the order the windows were met. Tests compare the part after the colon, so
    // the class name is there for failure messages.
    QStringList Closed;

private:
    // Runs every 5 ms and deals with at most one popup and one modal window. If closing one window
    // brings up another, the next tick takes care of it.
    void Tick()
    {
        if (QWidget* p = QApplication::activePopupWidget())
            p->close();
        QWidget* w = QApplication::activeModalWidget();
        if (!w)
            return;
        const QString id = QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(':') + w->objectName();
        // A window that survives a tick is seen again and must not be recorded twice. The pointer
        // comparison still lets a second window with the same class and name through as a new
        // entry.
        if (Closed.isEmpty() || Closed.last() != id || w != Last)
            Closed << id;
        Last = w;
        // Rejecting makes exec return as if the user had cancelled, so the command does not go on
        // with accepted input. The check after it handles modal windows that are no dialogs or
        // that stay visible despite the rejection.
        if (auto* d = qobject_cast<QDialog*>(w))
            d->reject();
        if (w->isVisible())
            w->hide();
    }
    QTimer Timer;
    // A QPointer turns null when its window is deleted, so a later window that happens to get the
    // same address is not mistaken for the old one.
    QPointer<QWidget> Last;
};

// Builds a main window with a copy of the sample application open and offers helpers to find
// controls and nodes and to switch a review user on and off. The members are public because the
// setup functions reach them through a plain ControlReach reference, which protected access from
// the derived test classes would not allow.
class ControlReach : public MainWindowTest
{
public:
    void SetUp() override
    {
        // The recording hooks are put in place before the window exists, so nothing that happens
        // while it is built or opens the application can start a real program.
        MainWindowTest::SetUp();
        // Nothing leaves the test: external programs, file managers and browsers are recorded.
        DesktopStartHook() = [this](const QString& program, const QStringList&) {
            // The hooks answer true, which tells the caller that the start succeeded, so commands
            // carry on as they would after a real start.
            Started << program;
            return true;
        };
        TBrowserView::OpenUrlHook() = [this](const QUrl& url) {
            Started << url.toString();
            return true;
        };
        TOleContainer::ShellOpenHook() = [this](const QString& file) {
            Started << file;
            return true;
        };
        TFramePDF::ShellOpenHook() = [this](const QString& file) {
            Started << file;
            return true;
        };
        // The application is copied into the temporary directory, so whatever the program writes
        // beside it does not touch the shared sample.
        App = Dir.path() + "/eu-app";
        ASSERT_TRUE(CopyFolder(QStringLiteral(CORVANE_SAMPLES "/eu-app"), App));

        // As the program's entry makes it: the window and its hidden run-long windows.
        Frm = std::make_unique<TFrmMain>(QStringList{});
        Frm->resize(1200, 800);
        // The helper windows are children of the main window and are destroyed with it; the
        // pointers stored in its fields own nothing. Commands such as PrintJob1 and btnSearch are
        // expected to bring these windows up, so they are set before a test triggers anything.
        auto* printList = new TFrmPrintList(Frm.get());
        printList->hide();
        Frm->FrmPrintList = printList;
        (new TfrmClearTocCache(Frm.get()))->hide();
        auto* search = new TfrmSearch(Frm.get(), Frm.get());
        // The search window works on the main window's own trees, not on copies, so it must not
        // outlive them.
        search->myVSTeCTD = Frm->VSTeCTDTOC->Tree();
        search->myVSTSequence = Frm->VSTeCTDSV->Tree();
        search->hide();
        Frm->FrmSearch = search;
        auto* verify = new TFrmVerifyResult(Frm.get());
        verify->hide();
        Frm->FrmVerifyResult = verify;

        Frm->OpenApp(App);
        Toc = Frm->VSTeCTDTOC->Tree();
        // The remaining steps and the tests need at least one node. Stopping here reports a failed
        // opening once, not as a null node in each later step.
        ASSERT_NE(Toc->GetFirst(), nullptr);
        Frm->pcLeft->setCurrentWidget(Frm->tsTOC);
        // Opens the sections below the first node, so that the commands which collapse have
        // something to close.
        ExpandSubtree(Toc, Toc->GetFirst());
    }
    // GoogleTest calls this even when SetUp stopped at an ASSERT, hence the check that the window
    // exists. The order matters: the user pointer is cleared first, then the window goes while the
    // hooks still catch what it might start, and the hooks are emptied last.
    void TearDown() override
    {
        // GlobalUser points to the fixture's own User member, which the window does not own.
        if (Frm && Frm->OvrixGlobal())
            Frm->OvrixGlobal()->GlobalUser = nullptr;
        Frm.reset();
        // The hooks outlive the fixture and hold its this pointer. Left in place, they would write
        // into a destroyed object the next time a program is started.
        DesktopStartHook() = {};
        TBrowserView::OpenUrlHook() = {};
        TOleContainer::ShellOpenHook() = {};
        TFramePDF::ShellOpenHook() = {};
        MainWindowTest::TearDown();
    }

    // Looks for the action among the menu's descendants, so an action that is shown in the menu
    // but has its parent elsewhere is not found. A missing menu and a missing action both give
    // null.
    QAction* Item(const char* menu, const char* name) const
    {
        const QMenu* m = Frm->findChild<QMenu*>(QString::fromLatin1(menu));
        return m ? m->findChild<QAction*>(QString::fromLatin1(name)) : nullptr;
    }
    QAbstractButton* Button(const char* name) const
    {
        return Frm->findChild<QAbstractButton*>(QString::fromLatin1(name));
    }
    TItemNodeInfo* Rec(TVirtualStringTree* t, PVirtualNode n) const { return t->GetNodeData<TItemNodeInfo>(n); }
    // Walks the tree from its first node in GetNext order and returns the first match, or null.
    // Nodes without a record are passed over, so the test function can use the record without
    // checking it.
    PVirtualNode Find(TVirtualStringTree* t, const std::function<bool(PVirtualNode, const TItemNodeInfo*)>& test) const
    {
        for (PVirtualNode n = t->GetFirst(); n; n = t->GetNext(n))
            if (const TItemNodeInfo* r = Rec(t, n); r && test(n, r))
                return n;
        return nullptr;
    }
    // Finds a leaf by its operation, and by its lifecycle status unless that is negative. Leaves
    // below the current view are excluded, so the result comes from another part of the tree. The
    // url must end in .pdf, whatever its case, because the tests open the leaf in a tab and wait
    // for it with WaitForPdfTabs.
    PVirtualNode TocLeaf(const char* operation, int lifecycle = -1) const
    {
        return Find(Toc, [&](PVirtualNode n, const TItemNodeInfo* r) {
            return r->NodeType == ntLeaf && r->LeafInfo && !IsUnderCurrentView(Toc, n)
                && r->LeafInfo->operation == QLatin1String(operation)
                && r->LeafInfo->url.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)
                && (lifecycle < 0 || GetLeafLifecycleStatus(r->LeafInfo) == lifecycle);
        });
    }
    PVirtualNode TocKind(TNodeType kind) const
    {
        return Find(Toc, [kind](PVirtualNode, const TItemNodeInfo* r) { return r->NodeType == kind; });
    }
    // A logged-in review user with the privilege texts "note,task,status" and the service in use.
    void LogIn(const char* privileges)
    {
        // The texts are taken by position: "2,2,0" gives reviewNote 2, createTask 2 and
        // reviewStatus 0. A missing part becomes an empty string, because value does not fail on
        // an index out of range.
        const QStringList p = QString::fromLatin1(privileges).split(QLatin1Char(','));
        User.userName = QStringLiteral("reviewer");
        User.privilege = std::make_unique<TUserPrivilege>();
        User.privilege->reviewNote = p.value(0);
        User.privilege->createTask = p.value(1);
        User.privilege->reviewStatus = p.value(2);
        Frm->Parser()->BackboneInfoManager->OvrixWebServiceURL = QStringLiteral("http://127.0.0.1:9/service");
        Frm->OvrixGlobal()->GlobalUser = &User;
        // The last status is the approval word in lower case. The quick status test expects it to
        // be left out of the menu, so the list has four entries where that menu shows three.
        Frm->ReviewStatusList = {QStringLiteral("Not Reviewed"), QStringLiteral("Need Attention"),
                                 QStringLiteral("QC Pass"), Frm->Parser()->OvrixConst->RegulatoryApproved.toLower()};
        // Has to come last, when the user, the service and the status list are all in place for
        // the window to read.
        Frm->UpdateTocReviewState();
    }
    // Takes back what LogIn set in the window and refreshes it. The User object keeps its texts,
    // which LogIn overwrites. It can also be called when nobody is logged in, as the popup test
    // does before its first row.
    void LogOut()
    {
        Frm->Parser()->BackboneInfoManager->OvrixWebServiceURL.clear();
        Frm->OvrixGlobal()->GlobalUser = nullptr;
        Frm->ReviewStatusList.clear();
        Frm->UpdateTocReviewState();
    }

    QTemporaryDir Dir;
    QString App;
    // Collects the programs, files and addresses that the hooks received in place of the system.
    QStringList Started;
    std::unique_ptr<TFrmMain> Frm;
    // Belongs to the window and is valid until TearDown destroys it.
    TVirtualStringTree* Toc = nullptr;
    TUser User;
};

} // namespace

TEST_F(ControlReach, EveryNamedControlReachesAHandlerOrIsListedWithItsReason)
{
    // The connections of the menu and the group that show an action are not handlers.
    {
        // The counting is tried on a bare action first. With a menu and a group attached it must
        // give no handler, and after one connection it must give one; if Qt changed its own
        // connections, this would fail before the long list did.
        QMenu menu;
        QActionGroup group(&menu);
        QAction* a = menu.addAction(QStringLiteral("probe"));
        group.addAction(a);
        EXPECT_FALSE(ActionReaches(a));
        QObject::connect(a, &QAction::triggered, [] {});
        EXPECT_TRUE(ActionReaches(a));
    }
    // A named item and button without a handler are found out.
    {
        // The popup becomes the parent of the new item, so its Id is "pmTOCPopup/probeItem".
        // Together with the button it proves that the scan covers both kinds of control and
        // notices a missing handler.
        QAction* item = Frm->pmTOCPopup->addAction(QStringLiteral("probe"));
        item->setObjectName(QStringLiteral("probeItem"));
        auto* button = new QToolButton(Frm->pnlSR);
        button->setObjectName(QStringLiteral("probeButton"));
        int found = 0;
        for (const TControl& c : NamedControls(Frm.get()))
            if (c.Id == QLatin1String("pmTOCPopup/probeItem") || c.Id == QLatin1String("probeButton")) {
                ++found;
                EXPECT_FALSE(c.Reaches) << c.Id.toStdString();
            }
        // Without this count the loop would also pass when neither probe was met.
        EXPECT_EQ(found, 2);
        // The probes must be gone before the real scan, which would report them as controls
        // without a handler that are not listed.
        delete item;
        delete button;
    }
    const std::vector<TControl> controls = NamedControls(Frm.get());
    // A lower limit guards against a scan that finds next to nothing, for which the loop below
    // would pass without checking much.
    EXPECT_GT(controls.size(), 300u);
    // Remembers which table entries were met, so that entries for renamed or removed controls show
    // up at the end.
    QSet<QString> listedSeen;
    for (const TControl& c : controls) {
        const auto it = WithoutHandler().find(c.Id);
        if (it == WithoutHandler().end()) {
            EXPECT_TRUE(c.Reaches) << c.Id.toStdString() << " reaches no handler and is not listed";
        } else {
            listedSeen.insert(c.Id);
            EXPECT_FALSE(c.Reaches) << c.Id.toStdString() << " is listed without a handler but has one";
        }
    }
    for (const auto& [id, reason] : WithoutHandler())
        EXPECT_TRUE(listedSeen.contains(id)) << id.toStdString() << " is listed (" << reason << ") but not found";
}

TEST_F(ControlReach, CommandsTakeEffectThroughTheirControls)
{
    const PVirtualNode leaf = TocLeaf("new");
    ASSERT_NE(leaf, nullptr);
    // One command: what to prepare, the control to use, and what must then be true. A row has an
    // Effect or names a Modal window. The rows share one window and run in order, and some build
    // on others: sbtnShowSearchPane reopens the pane that sbtnCloseSR closed, and CloseAllTabs1
    // closes the tab that miOpenNewTab opened.
    struct TCase
    {
        const char* Control; // "menu/action" or a button's name
        std::function<void()> Before;
        std::function<bool()> Effect;
        const char* Modal = nullptr; // the object name of the modal window it opens
    };
    const auto page = [this](QWidget* p) { return [this, p] { return Frm->pcLeft->currentWidget() == p; }; };
    const auto toPage = [this](QWidget* p) { return [this, p] { Frm->pcLeft->setCurrentWidget(p); }; };
    // Opening the popup lets it set its items for the focused node, and it can be hidden at once
    // because popup, unlike exec, does not wait. Triggering without this step would meet the item
    // states of an earlier node. The node is passed as a function and looked up when the row runs.
    const auto focus = [this](std::function<PVirtualNode()> node) {
        return [this, node] {
            Frm->pcLeft->setCurrentWidget(Frm->tsTOC);
            Toc->SetFocusedNode(node());
            Frm->pmTOCPopup->popup(QPoint(10, 10));
            Frm->pmTOCPopup->hide();
        };
    };
    const auto onLeaf = [leaf] { return leaf; };
    // SubmissionHistory1 is enabled on a leaf that a later one replaced, but disabled on one that
    // nothing later changes, so any new leaf would not do for its row.
    const PVirtualNode replacedLeaf = TocLeaf("new", lcsReplaced);
    ASSERT_NE(replacedLeaf, nullptr);
    const auto replaced = [replacedLeaf] { return replacedLeaf; };
    // The section needs children, since expanding or collapsing an empty one would change nothing
    // that could be checked.
    const PVirtualNode section = Find(Toc, [this](PVirtualNode n, const TItemNodeInfo* r) {
        return r->NodeType == ntSection && Toc->ChildCount(n) > 0 && !IsUnderCurrentView(Toc, n);
    });
    ASSERT_NE(section, nullptr);
    const auto onSection = [section] { return section; };
    // isVisibleTo asks whether the widget would show inside the main window. Unlike isVisible, the
    // answer does not depend on the main window being on screen.
    const auto shown = [this](const QWidget* w) { return w->isVisibleTo(Frm.get()); };
    const auto expanded = [this, section] { return Toc->Expanded(section); };
    const auto focusSection = [this, section] { Toc->SetFocusedNode(section); };
    // Filled by a row's Before and compared in its Effect, so both capture them by reference. With
    // 2 tabs open before, for example, miOpenNewTab has to leave 3.
    int bookmarks = 0, tabs = 0;
    const std::vector<TCase> cases = {
        // View menu
        {"View1/FolderView1", toPage(Frm->tsTOC), page(Frm->tsFolderView)},
        {"View1/TOC1", toPage(Frm->tsFolderView), page(Frm->tsTOC)},
        {"View1/ViewingHistory1", {}, [this] { return Frm->pcApplist->currentWidget() == Frm->tsViewinghistory; }},
        {"View1/Favorites1", {}, [this] { return Frm->pcApplist->currentWidget() == Frm->tsFavorites; }},
        {"View1/ApplicationList1", {}, [this] { return Frm->pcApplist->currentWidget() == Frm->tsApplist; }},
        {"View1/SearchResult1", {},
         [this, shown] { return shown(Frm->pnlSR) && Frm->pcBottom->currentWidget() == Frm->tsSearchResults; }},
        {"View1/OfflineWorkspace1", {},
         [this, shown] { return shown(Frm->pnlSR) && Frm->pcBottom->currentWidget() == Frm->tsMyBriefcase; }},
        {"View1/Options1", {}, {}, "FrmConfig"},
        {"View1/CumulativeView1", {}, [this] { return Frm->TOCViewType() == vtCumulativeView; }},
        {"View1/CurrentView1", {}, [this] { return Frm->TOCViewType() == vtCurrentView; }},
        // Report
        {"Report1/ListofSectionAttributes1", {}, {}, "FrmSectionAttr"},
        // Tools, Help
        {"Tools1/PrintJob1", {}, {}, "FrmPrintList"},
        {"Tools1/mniClearTocCache", {}, {}, "frmClearTocCache"},
        {"Help1/AboutA1", {}, {}, "AboutBox"},
        // Tool bar and pane buttons
        {"sbtnCloseSR", {}, [this, shown] { return !shown(Frm->pnlSR) && shown(Frm->pnlThinBottom); }},
        {"sbtnShowSearchPane", {}, [this, shown] { return shown(Frm->pnlSR); }},
        {"BtnOW", {}, [this] { return Frm->pcBottom->currentWidget() == Frm->tsMyBriefcase; }},
        {"btnHidePanel", {}, [this, shown] { return !shown(Frm->pnlAllLeft) && shown(Frm->pnlThinLeft); }},
        {"sbtnRecoverPCLeft", {}, [this, shown] { return shown(Frm->pnlAllLeft) && !shown(Frm->pnlThinLeft); }},
        {"sbCloseApplist", {}, [this, shown] { return !shown(Frm->pnlApplist); }},
        {"btnPrintJobs", {}, {}, "FrmPrintList"},
        {"btnSearch", toPage(Frm->tsTOC), {}, "frmSearch"},
        {"SearchS1/miSearch", {}, {}, "frmSearch"},
        {"btnCloseNode", focusSection, [expanded] { return !expanded(); }},
        {"btnOpenNode", focusSection, expanded},
        // The table of contents' popup
        {"pmTOCPopup/miCollapseAll", focus(onSection), [expanded] { return !expanded(); }},
        {"pmTOCPopup/miExpandAll", focus(onSection), expanded},
        {"pmTOCPopup/AddToOfflineWorkspace1",
         [&, focus, onLeaf] {
             bookmarks = Frm->lvOfflineList->topLevelItemCount();
             focus(onLeaf)();
         },
         [&] { return Frm->lvOfflineList->topLevelItemCount() == bookmarks + 1; }},
        {"pmTOCPopup/miCopyLink",
         [focus, onLeaf] {
             // The check is just that the text changed, so the clipboard first gets a known text
             // that is no link.
             QGuiApplication::clipboard()->setText(QStringLiteral("before"));
             focus(onLeaf)();
         },
         [] { return QGuiApplication::clipboard()->text() != QLatin1String("before"); }},
        {"pmTOCPopup/miOpenNewTab",
         [&, focus, onLeaf] {
             tabs = Frm->pcContent->count();
             focus(onLeaf)();
         },
         [&] { return Frm->pcContent->count() == tabs + 1 && WaitForPdfTabs(Frm.get()); }},
        {"pmTOCPopup/SubmissionHistory1", focus(replaced), [this] {
             // The history window is not closed by TModalCloser's record of modal windows but read
             // here directly. It is hidden again so that it does not stay open during the rows
             // that follow.
             const bool shown = Frm->FrmSubmissionHistory->isVisible();
             Frm->FrmSubmissionHistory->hide();
             return shown;
         }},
        // The application list's popup
        {"pmAppList/mniAddAppToFavorites",
         [this] {
             // The command acts on the current row of the list on show. The viewing history has a
             // first row because SetUp opened the application.
             Frm->ViewingHistory1->trigger();
             Frm->lvViewinghistory->setCurrentItem(Frm->lvViewinghistory->topLevelItem(0));
         },
         [this] {
             // Switches to the Favorites page before counting its rows, so the effect is read from
             // the list a user would see.
             Frm->Favorites1->trigger();
             return Frm->lvFavorites->topLevelItemCount() == 1;
         }},
        // The content tabs' popup, on the tab opened above
        {"pmPageContent/CloseAllTabs1", {}, [this] { return Frm->pcContent->count() == 0; }},
    };
    for (const TCase& c : cases) {
        const QString id = QString::fromLatin1(c.Control);
        SCOPED_TRACE(c.Control);
        if (c.Before)
            c.Before();
        // Made after Before has run, so it records what the command opens and not what the
        // preparation did. It ends with the row, which gives the next one an empty record.
        TModalCloser closer;
        if (id.contains(QLatin1Char('/'))) {
            const QStringList part = id.split(QLatin1Char('/'));
            QAction* a = Item(part[0].toLatin1().constData(), part[1].toLatin1().constData());
            ASSERT_NE(a, nullptr);
            // Triggering a disabled action does nothing and reports nothing. Checking first tells
            // a disabled item apart from a command that ran without effect.
            ASSERT_TRUE(a->isEnabled());
            a->trigger();
        } else {
            QAbstractButton* b = Button(c.Control);
            ASSERT_NE(b, nullptr);
            ASSERT_TRUE(b->isEnabled());
            b->click();
        }
        // Lets work that the command queued run before its effect is read.
        QCoreApplication::processEvents();
        if (c.Effect)
            EXPECT_TRUE(c.Effect());
        if (c.Modal) {
            bool opened = false;
            // The colon is part of the comparison, so a window whose name merely ends in the
            // wanted text does not match. Other modal windows may open along with it.
            for (const QString& m : closer.Closed)
                opened = opened || m.endsWith(QLatin1Char(':') + QLatin1String(c.Modal));
            EXPECT_TRUE(opened) << "modal windows: " << closer.Closed.join(QLatin1Char(' ')).toStdString();
        }
    }
}

namespace {

// -1: not checked; 0 / 1: hidden or disabled / shown or enabled.
struct TItemState
{
    const char* Item;
    int Visible;
    int Enabled = -1;
};

// One situation of one popup menu. Setup brings the window into it, and Items lists the states
// expected after the menu has opened.
struct TMenuState
{
    const char* Name;
    const char* Menu;
    std::function<void(ControlReach&)> Setup;
    std::vector<TItemState> Items;
};

} // namespace

TEST_F(ControlReach, PopupsGiveTheirItemsTheStateOfTheirNode)
{
    // Turns a function that finds a node into a setup that focuses it. Nodes are looked up when
    // the row runs, so the table can be built before they are needed. A failing ASSERT leaves just
    // this function, which is why the loop asks HasFatalFailure afterwards.
    const auto tocNode = [](std::function<PVirtualNode(ControlReach&)> node) {
        return [node](ControlReach& t) {
            t.Frm->pcLeft->setCurrentWidget(t.Frm->tsTOC);
            t.Toc->SetFocusedNode(node(t));
            ASSERT_NE(t.Toc->FocusedNode(), nullptr);
        };
    };
    const auto kind = [](TNodeType k) { return [k](ControlReach& t) { return t.TocKind(k); }; };
    const auto leafOf = [](const char* operation, int lifecycle) {
        return [operation, lifecycle](ControlReach& t) { return t.TocLeaf(operation, lifecycle); };
    };
    const auto section = [](ControlReach& t) {
        return t.Find(t.Toc, [&t](PVirtualNode n, const TItemNodeInfo* r) {
            return r->NodeType == ntSection && !IsModuleNode(n, t.Toc) && !IsUnderCurrentView(t.Toc, n)
                && t.Toc->ChildCount(n) > 0;
        });
    };
    // Logs in before the node is focused and the popup opened, so the menu is set up with the user
    // known.
    const auto withUser = [](const char* privileges, std::function<void(ControlReach&)> then) {
        return [privileges, then](ControlReach& t) {
            t.LogIn(privileges);
            then(t);
        };
    };
    // The Sequences page with its first sequence focused.
    const auto sequencesPage = [](ControlReach& t) {
        t.Frm->pcLeft->setCurrentWidget(t.Frm->tsSequenceView);
        TVirtualStringTree* sv = t.Frm->VSTeCTDSV->Tree();
        sv->SetFocusedNode(
            t.Find(sv, [](PVirtualNode, const TItemNodeInfo* r) { return r->NodeType == ntSubmission; }));
        ASSERT_NE(sv->FocusedNode(), nullptr);
    };
    const auto folderNode = [](TNodeType k) {
        return [k](ControlReach& t) {
            t.Frm->pcLeft->setCurrentWidget(t.Frm->tsFolderView);
            TVirtualStringTree* folder = t.Frm->VSTFolder->Tree();
            // Several rows use the folder tree of the same window, so it is built once and then
            // reused.
            if (!folder->GetFirst())
                t.Frm->BuildFolderViewTree(t.App);
            folder->FullExpand(folder->GetFirst());
            folder->SetFocusedNode(
                t.Find(folder, [k](PVirtualNode, const TItemNodeInfo* r) { return r->NodeType == k; }));
            ASSERT_NE(folder->FocusedNode(), nullptr);
        };
    };
    // The activity view of the first sequence, focused on a node of kind k.
    const auto activityNode = [](TNodeType k, std::function<void(ControlReach&)> before = {}) {
        // The before step, when given, runs first and serves to log in. An activity view that an
        // earlier row opened is used again; otherwise the first sequence is focused, because
        // ActivityView1Click works on the focused one.
        return [k, before](ControlReach& t) {
            if (before)
                before(t);
            t.Frm->pcLeft->setCurrentWidget(t.Frm->tsSequenceView);
            TVirtualStringTree* sv = t.Frm->VSTeCTDSV->Tree();
            if (!t.Frm->GetAVTreeInOpened()) {
                sv->SetFocusedNode(
                    t.Find(sv, [](PVirtualNode, const TItemNodeInfo* r) { return r->NodeType == ntSubmission; }));
                t.Frm->ActivityView1Click();
            }
            TVirtualStringTree* av = t.Frm->GetAVTreeInOpened();
            ASSERT_NE(av, nullptr);
            av->FullExpand(nullptr);
            // Deleted leaves are passed over: the rows for this popup expect the file commands to
            // be enabled, and on a deleted leaf such commands are disabled, as the row for the
            // table of contents shows.
            av->SetFocusedNode(t.Find(av, [k](PVirtualNode, const TItemNodeInfo* r) {
                return r->NodeType == k
                    && (k != ntLeaf || (r->LeafInfo && r->LeafInfo->operation != QLatin1String("delete")));
            }));
            ASSERT_NE(av->FocusedNode(), nullptr);
        };
    };
    // The study category tree, all levels expanded, focused on a node of kind k.
    const auto categoryNode = [](TNodeType k) {
        return [k](ControlReach& t) {
            t.Frm->pcLeft->setCurrentWidget(t.Frm->tsStudyView);
            t.Frm->pcStudyView->setCurrentWidget(t.Frm->tsCategoryView);
            QCoreApplication::processEvents();
            TVirtualStringTree* category = t.Frm->VSTSTFCategoryView->Tree();
            // Opening a node can bring in children that have children themselves, so the walk is
            // repeated. The test on Expanded limits later passes to nodes that are still closed.
            for (int pass = 0; pass < 3; ++pass)
                for (PVirtualNode n = category->GetFirst(); n; n = category->GetNext(n))
                    if (category->HasChildren(n) && !category->Expanded(n))
                        category->SetExpanded(n, true);
            category->SetFocusedNode(
                t.Find(category, [k](PVirtualNode, const TItemNodeInfo* r) { return r->NodeType == k; }));
            ASSERT_NE(category->FocusedNode(), nullptr) << category->TotalCount();
        };
    };
    // The item is triggered without opening its popup, so it runs with the enabled state the menu
    // was last given. The last table of contents row before this one focuses the same leaf, which
    // matters if rows are moved.
    const auto openLeafTab = [](ControlReach& t) {
        t.Frm->pcLeft->setCurrentWidget(t.Frm->tsTOC);
        t.Toc->SetFocusedNode(t.TocLeaf("new", lcsReplaced));
        t.Item("pmTOCPopup", "miOpenNewTab")->trigger();
        ASSERT_TRUE(WaitForPdfTabs(t.Frm.get()));
        ASSERT_GT(t.Frm->pcContent->count(), 0);
    };
    const auto bookmarkOfLeaf = [](ControlReach& t) {
        t.Frm->pcLeft->setCurrentWidget(t.Frm->tsTOC);
        t.Toc->SetFocusedNode(t.TocLeaf("new", lcsReplaced));
        t.Item("pmTOCPopup", "AddToOfflineWorkspace1")->trigger();
        QTreeWidgetItem* row = t.Frm->lvOfflineList->topLevelItem(0);
        ASSERT_NE(row, nullptr);
        // The row is made both current and selected, so the popup finds it whichever of the two it
        // goes by.
        t.Frm->lvOfflineList->setCurrentItem(row);
        row->setSelected(true);
    };

    // Each item gives its name, its visibility and, where it matters, its enabled state. The rows
    // with a user show how the privileges act: with "2,2,0" notes stay and the status items
    // vanish, with "0,1,2" notes vanish and the leaf's status item stays. SetRegulatoryStatus1
    // shows for a user with "2,2,2", while its counterpart in the activity popup stays hidden even
    // then.
    const std::vector<TMenuState> states = {
        // ---- the table of contents' and sequences' popup, by the focused node
        {"eu application", "pmTOCPopup", tocNode(kind(ntApplication)),
         {{"miOpenNewTab", 0}, {"SubmissionHistory1", 0}, {"miProperties", 0}, {"SubmissionMatrix1", 1, 1},
          {"miExpandAll", 0}, {"miCollapseAll", 0}, {"miAddToPrint", 1, 0}, {"AddToOfflineWorkspace1", 1, 0},
          {"ExporttoWordDocument1", 1, 1}, {"ValidateV1", 1, 1}, {"miNotes", 0}, {"N13", 0}}},
        {"current view", "pmTOCPopup", tocNode(kind(ntCurrent)),
         {{"miOpenNewTab", 0}, {"SwitchViewType", 1, 1}, {"mniExportCurrentView", 1, 1}, {"miProperties", 1, 0},
          {"miExpandAll", 0}, {"ValidateV1", 1, 1}, {"miHierarchicalDisplay1", 0}, {"miSequentialDisplay1", 0}}},
        {"sequence", "pmTOCPopup", tocNode(kind(ntSubmission)),
         {{"miOpenNewTab", 0}, {"Viewthissectiononly1", 1, 1}, {"ActivityView1", 1, 1}, {"OpenCoverLetter1", 1},
          {"OpenApplicationForm1", 1, 1}, {"mniExportCurrentView", 1, 1}, {"miExpandAll", 0},
          {"miSetReviewStatus", 0}, {"miProperties", 1, 1}}},
        {"sequence on the Sequences page", "pmTOCPopup", sequencesPage,
         {{"ActivityView1", 1, 1}, {"mniExportCurrentView", 0}, {"mniSaveSection", 0}}},
        {"section", "pmTOCPopup", tocNode(section),
         {{"miOpenNewTab", 0}, {"Viewthissectiononly1", 1, 1}, {"mniSaveSection", 1, 1}, {"miExpandAll", 1, 1},
          {"miCollapseAll", 1, 1}, {"miAddToMyDocumentList", 0}, {"miCopyLink", 0}}},
        {"replaced leaf", "pmTOCPopup", tocNode(leafOf("new", lcsReplaced)),
         {{"miOpenNewTab", 1, 1}, {"miOpenFile", 1, 1}, {"SubmissionHistory1", 1, 1}, {"miCopyLink", 1, 1},
          {"mniLocateInWindowsExploreToc", 1, 1}, {"mniOpenInDefaultPDFReader1", 1, 1},
          {"LeafListreferrencedthesamefile1", 1}, {"ExporttoWordDocument1", 0}, {"miExpandAll", 0},
          {"ValidateV1", 1, 1}, {"miAddToPrint", 1, 1}, {"AddToOfflineWorkspace1", 1, 1}, {"miNotes", 0},
          {"miSetReviewStatusLeaf", 0}, {"SetRegulatoryStatus1", 0}, {"miAddToMyDocumentList", 0}}},
        {"leaf nothing later changes", "pmTOCPopup", tocNode(leafOf("new", lcsCurrent)),
         {{"miOpenNewTab", 1, 1}, {"SubmissionHistory1", 1, 0}}},
        {"deleted leaf", "pmTOCPopup",
         tocNode([](ControlReach& t) {
             // TocLeaf is not used here because it demands a url ending in .pdf, a condition that
             // this search leaves out.
             return t.Find(t.Toc, [&t](PVirtualNode n, const TItemNodeInfo* r) {
                 return r->NodeType == ntLeaf && r->LeafInfo && !IsUnderCurrentView(t.Toc, n)
                     && r->LeafInfo->operation == QLatin1String("delete");
             });
         }),
         {{"miOpenNewTab", -1, 0}, {"miOpenFile", -1, 0}, {"SubmissionHistory1", -1, 1}, {"ValidateV1", -1, 0},
          {"miAddToPrint", -1, 0}, {"AddToOfflineWorkspace1", -1, 0}, {"mniLocateInWindowsExploreToc", -1, 0},
          {"miCopyLink", 0}, {"miProperties", 1, 1}}},
        // ---- with a logged-in review user
        {"leaf, user 2,2,2", "pmTOCPopup", withUser("2,2,2", tocNode(leafOf("new", lcsReplaced))),
         {{"miNotes", 1, 1}, {"miTasks", 1, 1}, {"miSetReviewStatus", 0}, {"miSetReviewStatusLeaf", 1, 1},
          {"SetRegulatoryStatus1", 1, 1}, {"miAddToMyDocumentList", 1, 1}, {"N13", 1}}},
        {"sequence, user 2,2,2", "pmTOCPopup", withUser("2,2,2", tocNode(kind(ntSubmission))),
         {{"miNotes", 1, 1}, {"miTasks", 1, 1}, {"miSetReviewStatus", 1, 1}, {"miSetReviewStatusLeaf", 0}}},
        {"leaf, user 2,2,0", "pmTOCPopup", withUser("2,2,0", tocNode(leafOf("new", lcsReplaced))),
         {{"miNotes", 1, 1}, {"miTasks", 1, 1}, {"miSetReviewStatusLeaf", 0}, {"SetRegulatoryStatus1", 0},
          {"miAddToMyDocumentList", 0}}},
        {"leaf, user 0,1,2", "pmTOCPopup", withUser("0,1,2", tocNode(leafOf("new", lcsReplaced))),
         {{"miNotes", 0}, {"miTasks", 1}, {"miSetReviewStatusLeaf", 1, 1}}},
        // ---- the activity view's popup
        {"activity section", "PMActivityView", activityNode(ntSection),
         {{"miAVExpandAll", 1}, {"miAVCollapseAll", 1}, {"Viewthissectiononly2", 1}, {"miAVOpen", 0},
          {"miAVProperties", 0}, {"Notes2", 0}, {"SetRegulatoryStatus2", 0}, {"N25", 0}}},
        {"activity leaf", "PMActivityView", activityNode(ntLeaf),
         {{"miAVOpen", 1, 1}, {"miAVOpenInNewWindow", 1, 1}, {"miAVCopyLink", 1, 1}, {"VerifyCheckSum1", 1, 1},
          {"AddtoPrintJob1", 1, 1}, {"AddtoBookmarks1", 1, 1}, {"mniAVLocateInWindowsExplore", 1, 1},
          {"miAVProperties", 1, 1}, {"miAVExpandAll", 0}, {"Notes2", 0}, {"SetReviewStatus2", 0},
          {"SetReviewStatus3", 0}, {"SetRegulatoryStatus2", 0}, {"AddtoMyDocumentList1", 0}}},
        {"activity leaf, user 2,2,2", "PMActivityView", activityNode(ntLeaf, [](ControlReach& t) { t.LogIn("2,2,2"); }),
         {{"miAVOpen", 1, 1}, {"Notes2", 1}, {"Tasks2", 1}, {"SetReviewStatus2", 0}, {"SetReviewStatus3", 1},
          {"SetRegulatoryStatus2", 0}}},
        // ---- the study category tree's popup
        {"category", "PMCategoryView", categoryNode(ntCategory),
         {{"miCVProperties", -1, 0}, {"miCVExpand", 1, 1}, {"miCVCollapse", 1}, {"miCVOpenFile", 0},
          {"miCVLifecycle", 0}, {"miCVPrint", 0}, {"miCVBriefcase", 0}, {"miCVChecksum", 0},
          {"mniCVOpeninNewWindow", 0}, {"mniCVCopyLink", 0}, {"SetRegulatoryStatus3", 0}}},
        {"study document", "PMCategoryView", categoryNode(ntSTFLeaf),
         {{"miCVExpand", 0}, {"miCVCollapse", 0}, {"miCVOpenFile", 1, 1}, {"miCVPrint", 1, 1},
          {"miCVBriefcase", 1, 1}, {"miCVChecksum", 1, 1}, {"mniCVOpeninNewWindow", 1, 1},
          {"mniCVLocateInWindowsExplore", 1, 1}, {"miCVLifecycle", 1}, {"mniCVCopyLink", 1},
          {"mniAddtoMyDocumentList2", 0}, {"Notes4", 0}, {"SetRegulatoryStatus3", 0}}},
        // ---- the folder page's popup
        {"folder", "pmFV", folderNode(ntPhysicsFolder),
         {{"miFVOpen", 0}, {"miFVOpenWith", 0}, {"mniFVLocateInWindowsExplore", 0}, {"ExpandAll1", 1},
          {"Collapse1", 1}, {"NeeSNotes", 0}}},
        {"folder file", "pmFV", folderNode(ntPhysicsFile),
         {{"miFVOpen", 1}, {"miFVOpenWith", 1}, {"mniFVLocateInWindowsExplore", 1}, {"ExpandAll1", 0},
          {"Collapse1", 0}, {"NeeSNotes", 0}, {"NeeSReviewStatusLeaf", 0}}},
        // ---- the content tab's popup, on a PDF leaf's tab
        {"PDF leaf tab", "pmPageContent", openLeafTab,
         {{"miOpenInNewWindow", 1}, {"miCopyLinkTab", 1}, {"mniLocateInWindowsExplore1", 1, 1}, {"PDFLinks1", 1},
          {"mniOpenInDefaultPDFReader5", 1}, {"AddToOfflineWorkspace2", 1, 1}, {"MenuItem15", 1, 1},
          {"Notes1", 0}, {"Tasks1", 0}, {"SetReviewStatus1", 0}, {"miBack", 0}, {"miForward", 0}}},
        // ---- the Bookmarks list's popup
        {"no bookmark selected", "PMOffline", [](ControlReach& t) { t.Frm->lvOfflineList->setCurrentItem(nullptr); },
         {{"MenuItem3", 0}, {"MenuItem5", 0}, {"MenuItem7", 0}}},
        {"bookmark of a leaf", "PMOffline", bookmarkOfLeaf, {{"MenuItem3", 1, 1}, {"MenuItem5", 1, 1}}},
        // ---- the application lists' popup
        {"Application List page", "pmAppList", [](ControlReach& t) { t.Frm->ApplicationList1->trigger(); },
         {{"mniAddAppToFavorites", 1}, {"mniOpenAppList", 1}, {"Removefromlist1", 1}}},
        {"Favorites page", "pmAppList", [](ControlReach& t) { t.Frm->Favorites1->trigger(); },
         {{"mniAddAppToFavorites", 0}, {"mniOpenAppList", 1}}},
    };
    for (const TMenuState& s : states) {
        SCOPED_TRACE(s.Name);
        // Starts each row without a user, so that rights given by the row before do not leak into
        // this one.
        LogOut();
        s.Setup(*this);
        // A fatal failure inside a setup function ends that function but not this loop. Going on
        // would check the menu against the wrong node.
        if (HasFatalFailure())
            return;
        QMenu* menu = Frm->findChild<QMenu*>(QString::fromLatin1(s.Menu));
        ASSERT_NE(menu, nullptr);
        // Showing the menu is what makes it set its items; the states stay readable after it is
        // hidden.
        menu->popup(QPoint(10, 10));
        menu->hide();
        for (const TItemState& i : s.Items) {
            const QAction* a = menu->findChild<QAction*>(QString::fromLatin1(i.Item));
            ASSERT_NE(a, nullptr) << i.Item;
            if (i.Visible >= 0)
                EXPECT_EQ(a->isVisible(), i.Visible == 1) << i.Item << " visible";
            if (i.Enabled >= 0)
                EXPECT_EQ(a->isEnabled(), i.Enabled == 1) << i.Item << " enabled";
        }
        // A submenu on offer has entries, and each reaches its command.
        for (const QAction* a : menu->actions())
            if (a->isVisible() && a->menu()) {
                // An empty submenu would pass ActionReaches, which accepts an action merely for
                // having one, so its contents are checked here. This covers entries that are built
                // when the menu opens and that the scan of named controls cannot see.
                EXPECT_FALSE(a->menu()->actions().isEmpty()) << a->objectName().toStdString();
                for (const QAction* entry : a->menu()->actions())
                    EXPECT_TRUE(entry->isSeparator() || ActionReaches(entry))
                        << a->objectName().toStdString() << " / " << entry->text().toStdString();
            }
    }
}

TEST_F(ControlReach, NoFocusedNodeLeavesTheTreePopupsEmpty)
{
    struct TCase
    {
        const char* Menu;
        QWidget* Page;
        TVirtualStringTree* Tree;
    };
    // pmTOCPopup appears twice because it serves both the table of contents and the Sequences
    // page. The page must be current when it opens, so each row names its page along with its
    // tree.
    const std::vector<TCase> cases = {
        {"pmTOCPopup", Frm->tsTOC, Toc},
        {"pmTOCPopup", Frm->tsSequenceView, Frm->VSTeCTDSV->Tree()},
        {"pmFV", Frm->tsFolderView, Frm->VSTFolder->Tree()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Menu);
        Frm->pcLeft->setCurrentWidget(c.Page);
        c.Tree->SetFocusedNode(nullptr);
        QMenu* menu = Frm->findChild<QMenu*>(QString::fromLatin1(c.Menu));
        ASSERT_NE(menu, nullptr);
        menu->popup(QPoint(10, 10));
        menu->hide();
        // Separators may remain visible, since they offer no command.
        for (const QAction* a : menu->actions())
            EXPECT_TRUE(!a->isVisible() || a->isSeparator()) << a->objectName().toStdString();
    }
}

TEST_F(ControlReach, QuickReviewStatusesOfALeafEachReachTheStatusCommand)
{
    // Sets four statuses, the last of them the approval word, and grants the right to change
    // statuses, without which the submenu is hidden.
    LogIn("2,2,2");
    Frm->pcLeft->setCurrentWidget(Frm->tsTOC);
    Toc->SetFocusedNode(TocLeaf("new", lcsReplaced));
    Frm->pmTOCPopup->popup(QPoint(10, 10));
    Frm->pmTOCPopup->hide();
    const QAction* quick = Item("pmTOCPopup", "miSetReviewStatusLeaf");
    ASSERT_NE(quick, nullptr);
    ASSERT_NE(quick->menu(), nullptr);
    QStringList captions;
    for (const QAction* a : quick->menu()->actions()) {
        captions << a->text();
        EXPECT_TRUE(ActionReaches(a)) << a->text().toStdString();
    }
    EXPECT_EQ(captions, (QStringList{"Not Reviewed", "Need Attention", "QC Pass"})) << "without the approval word";
    // Approval has an item of its own, which is why the word is missing from the quick list. It
    // too must lead to a command.
    const QAction* approved = Frm->pmTOCPopup->findChild<QAction*>(QStringLiteral("mniRegulatoryApproved1"));
    ASSERT_NE(approved, nullptr);
    EXPECT_TRUE(ActionReaches(approved));
}

TEST_F(ControlReach, NeesPopupOnAFolderAndOnAFile)
{
    const QString root = Dir.filePath(QStringLiteral("nees-app"));
    const QString pdf = App + QStringLiteral("/0000/m2/25-clin-over/clinical-overview.pdf");
    // One PDF is copied to three places, because the tree needs the names and folders and not
    // different contents. The layout has ctd-toc.pdf and m3-toc.pdf and no XML file.
    for (const char* rel : {"0000/ctd-toc.pdf", "0000/m3/m3-toc.pdf", "0000/m3/32-body-data/report.pdf"}) {
        const QString to = root + QLatin1Char('/') + QString::fromLatin1(rel);
        // QFile::copy does not create folders, so the target's folder must exist first.
        QDir().mkpath(QFileInfo(to).absolutePath());
        ASSERT_TRUE(QFile::copy(pdf, to)) << rel;
    }
    // Takes the place of the application that SetUp opened. If it is not recognized, the tree
    // stays empty, and the ASSERT below prints the collected messages.
    Frm->OpenApp(root);
    TVirtualStringTree* nees = Frm->vstNeESCumulativeView->Tree();
    ASSERT_NE(nees->GetFirst(), nullptr) << Messages.join(QLatin1Char('|')).toStdString();
    Frm->pcLeft->setCurrentWidget(Frm->tsNeesCV);
    nees->FullExpand(nullptr);
    // Focuses the first node of the kind, opens the popup and compares its items. Unlike the loop
    // in the larger popup test it has no "not checked" value for visibility: a -1 there would be
    // taken as hidden.
    const auto state = [&](TNodeType kind, const std::vector<TItemState>& items) {
        SCOPED_TRACE(kind);
        const PVirtualNode node =
            Find(nees, [kind](PVirtualNode, const TItemNodeInfo* r) { return r->NodeType == kind; });
        ASSERT_NE(node, nullptr);
        nees->SetFocusedNode(node);
        Frm->pmNeESCV->popup(QPoint(10, 10));
        Frm->pmNeESCV->hide();
        for (const TItemState& i : items) {
            const QAction* a = Frm->pmNeESCV->findChild<QAction*>(QString::fromLatin1(i.Item));
            ASSERT_NE(a, nullptr) << i.Item;
            EXPECT_EQ(a->isVisible(), i.Visible == 1) << i.Item << " visible";
            if (i.Enabled >= 0)
                EXPECT_EQ(a->isEnabled(), i.Enabled == 1) << i.Item << " enabled";
        }
    };
    state(ntPhysicsFolder, {{"miOpenNeES", 0}, {"mniNeEsOpeninNewWindow", 0}, {"mniOpeninDefaultPDFReader6", 0},
                            {"miExpandNeES", 1, 1}, {"miCollapseNeES", 1, 1}, {"mniNeESLocateInWindowsExplore", 0},
                            {"SetRegulatoryStatus4", 0}, {"mniNeesNotes5", 0}});
    state(ntPhysicsFile, {{"miOpenNeES", 1, 1}, {"mniNeEsOpeninNewWindow", 1, 1}, {"mniOpeninDefaultPDFReader6", 1, 1},
                          {"mniOpeninIEBrowser6", 0}, {"miExpandNeES", 0}, {"miCollapseNeES", 0},
                          {"mniNeESLocateInWindowsExplore", 1, 1}, {"SetRegulatoryStatus4", 0},
                          {"mniNeesSetReviewStatusLeaf5", 0}, {"AddToMyDocumentList2", 0}});
}
