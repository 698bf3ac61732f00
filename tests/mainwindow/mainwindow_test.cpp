// The main window offscreen: controls, titles, start-up state, services and panes.
#include "mainwindow_fixture.h"

#include "core/base/inifile.h"
#include "core/model/configitem.h"
#include "core/online/handshake.h"
#include "mainwindow/dialogs/aboutsplash.h"
#include "mainwindow/configfile.h"
#include "mainwindow/dialogs/loading.h"
#include "mainwindow/mainwindow.h"
#include "platform/virtualtree/virtualstringtreeview.h"

#include <QCoreApplication>
#include <QTextBrowser>
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QTcpServer>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>

namespace {

// Drives the main window without a user: the tests call its click handlers, actions and service
// methods directly and read the outcome from its widgets, its configuration or the written XML
// file. Settings get in by one of two ways, through the file before creation or through
// ConfigItem() afterwards, followed by the method that applies them. Many tests call show() first,
// because children of a hidden window never count as visible and part of the start-up work runs
// only then. OpenAppHook catches the folder to be opened, so command line and menu tests need no
// real application.
class FrmMainTest : public MainWindowTest
{
protected:
    // The window is returned unshown, so that a test can check its creation state or set hooks
    // before the show handler runs. The caller owns it, and it is destroyed at the end of the test
    // or inner block, before TearDown removes the message hook and the folder override.
    std::unique_ptr<TFrmMain> Create(const QStringList& args = {})
    {
        auto frm = std::make_unique<TFrmMain>(args);
        return frm;
    }
};

template <class T = QObject>
T* child(QObject* owner, const char* name)
{
    return FindChildOf<T>(owner, QString::fromLatin1(name));
}

} // namespace

TEST_F(FrmMainTest, NamedControlsExist)
{
    auto frm = Create();
    EXPECT_EQ(frm->objectName(), QStringLiteral("FrmMain"));
    // Menus such as "File1" belong in this list because a QMenu is a widget; their entries are
    // QAction objects and are looked up in the second list.
    const char* const widgets[] = {
        "Panel2", "ToolBar1", "btnOpen", "btnOpenEAEU", "btnOpenNode", "btnCloseNode", "btnPrintJobs", "BtnOW",
        "btnSearch", "PnlTopBar", "LblTop01", "LblTop02", "LblTop03", "LblTop04", "imgStatus", "CbCountryList",
        "rzmbTools", "pnlAllLeft", "pcTopNavigation", "btnHidePanel", "pcLeft", "tsTOC", "tsSequenceView",
        "tsActivityView", "tsNeesCV", "tsFolderView", "tsStudyView", "pcStudyView", "tsCategoryView", "tsOutlineView",
        "VSTeCTDTOC", "VSTeCTDSV", "vstNeESCumulativeView", "VSTFolder", "VSTSTF", "VSTSTFCategoryView", "ToolBar8",
        "tbnCumulativeView", "tbM1", "tbM5", "tbMReverse", "BtnFiltersSetting", "tlbTOCAnnotation", "STLOM",
        "STViewMode", "lbGoto", "cbSequencesList", "ToolBar4", "tlbSVAnnotation", "STViewModesv", "RzGroupBarAV",
        "MMDefaultAV", "ToolBar2", "tbnAVCV", "RzPnlRAVSubMat", "pnlThinLeft", "FlyPanelTOC", "rzlbTOC",
        "sbtnRecoverPCLeft", "Splitter1", "pnlBK", "pccpcp", "pcContent", "PnlAbout", "WebBrowserMain", "pnlApplistSR",
        "pnlApplist", "pcApplist", "tsApplist", "lvAppList", "pnlApplistHint", "WebBrowserApplist", "tsViewinghistory",
        "lvViewinghistory", "tsFavorites", "lvFavorites", "pnlToolApplist", "sbHideApplist", "sbCloseApplist",
        "FlyPanelThinApplist", "FlyPanelShowApplistPane", "sbShowApplistPane", "Splitter2", "pnlSR", "pcBottom",
        "tsSearchResults", "lvSearchResult", "lvSearchResultSTF", "lvSearchResultAnno", "dlbHidden", "flbHidden",
        "tsMyBriefcase", "lvOfflineList", "pnlSearchingPane", "sbtnCloseSR", "sbtnClearAllResults", "btnStopSearchEx",
        "lbSearching", "sbtnExportSR", "sbCloseSearchPane", "pnlThinBottom", "fpShowSearchPane", "sbtnShowSearchPane",
        "pnDockNotesTasks", "tbarFlowingTool", "tbarDocPreNext", "tbtnDocPre", "tbtnDocNext", "tbtnAddNotePLV",
        "tbtnAddTaskPLV", "StatusBar1", "RzGlyphStatus1", "RzStatusPane2", "RzStatusPane1", "ProgressBar1",
        "MainMenu1", "File1", "View1", "Report1", "SearchS1", "DocumentD1", "NeeS1", "Tools1", "Collaboration1",
        "Help1", "pmPageContent", "pmTOCPopup"};
    // EXPECT with the name appended, not ASSERT, so that one run reports all absent controls.
    for (const char* name : widgets)
        EXPECT_NE(child<QWidget>(frm.get(), name), nullptr) << name;
    const char* const actions[] = {
        "actOpen", "actOpenEAEU", "OpenO1", "mniOpenEAEU1", "mniDiscoverSubmissions1", "AddInprogressSequence1",
        "MyBriefcase1", "ExitX1", "TOC1", "FolderView1", "SequenceView", "SearchResult1", "CurrentView1",
        "CumulativeView1", "ApplicationList1", "ViewingHistory1", "Favorites1", "OfflineWorkspace1", "Filters1",
        "Options1", "SubmissionMatrix2", "DisplayStudyList1", "mmPromotionalMaterial",
        "DisplayRegulatoryActivityList1", "Chronology1", "ListofSectionAttributes1", "LeafListreferrencedsamefile1",
        "ValidationReport1", "miSearch", "StudySearch1", "OC1", "M11", "M21", "M31", "M41", "M51", "PrintJob1",
        "mniClearTocCache", "OnlineHelp1", "Updates1", "AboutA1", "GroupByRelatedSequence2", "miBack", "miForward",
        "miCopyLinkTab"};
    for (const char* name : actions)
        EXPECT_NE(child<QAction>(frm.get(), name), nullptr) << name;
    // A property that was never set reads as 0, so this also fails when the tag is missing.
    EXPECT_EQ(frm->btnSearch->property("Tag").toInt(), 1000);
}

TEST_F(FrmMainTest, CreationState)
{
    auto frm = Create();
    // Creating the window registers it as the provider of the main window services.
    EXPECT_EQ(MainWindowServices(), frm.get());
    const TConfigItem& c = *frm->ConfigItem();
    EXPECT_TRUE(c.ShowSequence);
    EXPECT_TRUE(c.ShowSubmissionDate);
    EXPECT_TRUE(c.ShowSubmissionType);
    EXPECT_TRUE(c.SubmissionArchiveOpenInNewWindow);
    EXPECT_TRUE(c.ShowWarningInfo);
    // The stored models per region start without cascading, while the window's own LifecycleModel,
    // checked below, starts as lmCascade. They are separate values and must not be mixed up.
    for (TLifecycleModel m : {c.USLifecycleModel, c.AULifecycleModel, c.TWLifecycleModel, c.EULifecycleModel,
                              c.CALifecycleModel, c.JPLifecycleModel, c.CHLifecycleModel})
        EXPECT_EQ(m, lmDoNotCascade);
    EXPECT_EQ(c.ApplicationLang, QStringLiteral("en"));
    EXPECT_FALSE(c.TocLangSettingList.isEmpty()) << "filled from the parser's title languages";
    EXPECT_EQ(frm->LifecycleModel, lmCascade);
    EXPECT_EQ(frm->TOCViewType(), vtCurrentView);
    EXPECT_TRUE(frm->LoadSTFView);
    EXPECT_EQ(frm->nSortDescOrAsc, 1);
    EXPECT_TRUE(frm->threadRSEnd);
    EXPECT_TRUE(frm->threadFVRSEnd);
    EXPECT_FALSE(frm->pcLeft->isTabVisible(frm->pcLeft->indexOf(frm->tsNeesCV)));
    EXPECT_FALSE(frm->IsHandShakeProtocol());
    EXPECT_EQ(frm->GetCacheConfigFileName(), GetDataFolder() + QStringLiteral("CacheConfig.xml"));
    frm.reset();
    // The accessor must still return an object once the window is gone. Only non-null is checked,
    // as the old address no longer means anything.
    EXPECT_NE(MainWindowServices(), nullptr);
}

TEST_F(FrmMainTest, ConfigurationIsReadAtCreation)
{
    TConfigItem stored;
    stored.Homepage = QStringLiteral("https://127.0.0.1:9/home");
    stored.ShowSequence = false;
    stored.LogLevel = 3;
    // The switch is set in both objects handed to the writer, so the test does not depend on which
    // of them it reads.
    stored.Module2Filter = true;
    TGlobalFilter f;
    f.Module2Filter = true;
    WriteConfigItemToXml(stored, &f, GetConfigXmlFile());
    // The file has to be complete by now, because the configuration is read during construction.
    auto frm = Create();
    EXPECT_EQ(frm->ConfigItem()->Homepage, QStringLiteral("https://127.0.0.1:9/home"));
    EXPECT_FALSE(frm->ConfigItem()->ShowSequence);
    EXPECT_EQ(frm->ConfigItem()->LogLevelStr, QStringLiteral("DEBUG"));
    EXPECT_TRUE(frm->GlobalFilter()->Module2Filter);
    frm->show();
    // One module switch is enough to check the general filter button as well as the button of that
    // module.
    EXPECT_TRUE(frm->tbM2->isChecked());
    EXPECT_TRUE(frm->BtnFiltersSetting->isChecked());
    EXPECT_EQ(frm->HomePageShown(), QStringLiteral("https://127.0.0.1:9/home"));
}

// First run with an installer language "cs": interface language zh-CN,
// "config.xml" written and the user copy recorded; a second start changes nothing.
TEST_F(FrmMainTest, InstallerLanguageOnFirstRun)
{
    QTemporaryDir program;
    // The shipped folders are linked, not copied, into a temporary program folder, because the
    // test needs its own InstallHistory.ini beside them. The temporary folder is declared before
    // the windows and therefore outlives them.
    for (const char* sub : {"languages", "system", "docs", "positions"})
        QFile::link(QStringLiteral(CORVANE_PROGRAM_DATA "/") + QLatin1String(sub),
                    program.path() + QLatin1Char('/') + QLatin1String(sub));
    WriteText(program.path() + QStringLiteral("/InstallHistory.ini"),
              QStringLiteral("[InstallSettings]\r\nInstallLanguage=cs\r\n"));
    // Replaces the override made by SetUp and must precede Create, which already takes the
    // language from this folder. TearDown clears it again.
    SetAppDirOverride(program.path());
    {
        // The inner block ends the first run: this window is destroyed before the file is read
        // back and before the second start.
        auto frm = Create();
        EXPECT_EQ(frm->ConfigItem()->ApplicationLang, QStringLiteral("zh-CN"));
    }
    TConfigItem back;
    LoadConfigItemFromXml(back, nullptr, GetConfigXmlFile());
    EXPECT_EQ(back.ApplicationLang, QStringLiteral("zh-CN"));
    EXPECT_EQ(ReadInstallLanguage(GetDataFolder() + QStringLiteral("InstallHistory.ini")), QStringLiteral("zh-CN"));

    // "fr" differs from both the installer's "cs" and the derived "zh-CN", so a second import of
    // the installer language would show up.
    back.ApplicationLang = QStringLiteral("fr");
    WriteConfigItemToXml(back, nullptr, GetConfigXmlFile());
    auto again = Create();
    EXPECT_EQ(again->ConfigItem()->ApplicationLang, QStringLiteral("fr")) << "the user's later choice stays";
}

TEST_F(FrmMainTest, TitlesAndShowInDesktopMode)
{
    auto frm = Create();
    // The caption is set before show() to prove that showing the window does not replace it.
    frm->setWindowTitle(EditionCaption(false));
    frm->show();
    EXPECT_EQ(frm->windowTitle(), QStringLiteral("TESSARA Fyldo Viewer Desktop Edition R") + GetAppVersion());
    EXPECT_EQ(EditionCaption(true), QStringLiteral("TESSARA Fyldo Kestrum R") + GetAppVersion());
    EXPECT_TRUE(frm->Updates1->isVisible());
    EXPECT_FALSE(frm->GroupByRelatedSequence2->isVisible());
    EXPECT_TRUE(frm->pnlApplistSR->isVisible());
    EXPECT_EQ(frm->pcApplist->currentWidget(), frm->tsApplist);
    EXPECT_EQ(frm->pcLeft->currentWidget(), frm->tsTOC);
    // The menu's own isVisible() would only tell whether it is popped up; its menuAction() tells
    // whether the menu bar offers it.
    EXPECT_FALSE(frm->Collaboration1->menuAction()->isVisible());
    // show() starts this timer, which opens a folder given on the command line.
    EXPECT_TRUE(frm->Timer2->isActive());
    // Nothing was configured, so the help page of the interface language serves as home page.
    EXPECT_EQ(frm->HomePageShown(), GetHelpDir(QStringLiteral("en")) + QStringLiteral("index.html"));
}

// The captions and hints of the View menu's first item, the document arrows
// and the page tab's properties item.
TEST_F(FrmMainTest, CommandCaptionsAndHints)
{
    auto frm = Create();
    EXPECT_EQ(frm->TOC1->text(), QStringLiteral("Table of &Content"));
    EXPECT_EQ(frm->tbtnDocPre->toolTip(), QStringLiteral("Jump to previous document"));
    EXPECT_EQ(frm->tbtnDocNext->toolTip(), QStringLiteral("Jump to next document"));
    const QAction* properties = frm->pmPageContent->findChild<QAction*>(QStringLiteral("MenuItem15"));
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(properties->text(), QStringLiteral("&Properties"));
    // Starts from another tab, so the command really has to switch back to the contents.
    frm->pcLeft->setCurrentWidget(frm->tsFolderView);
    frm->TOC1->trigger();
    EXPECT_EQ(frm->pcLeft->currentWidget(), frm->tsTOC);
}

TEST_F(FrmMainTest, CommandLineForms)
{
    QTemporaryDir app;
    QString opened;
    // The blocks below share this variable, so it is cleared after the first one; otherwise the
    // second could pass or fail on an old value.
    const auto hook = [&opened](const QString& folder, const QString&) { opened = folder; };

    {   // an existing folder: opened by Timer2
        auto frm = Create({app.path()});
        frm->OpenAppHook = hook;
        frm->show();
        EXPECT_TRUE(opened.isEmpty());
        // Until the timer fires, the folder waits in the handshake message under this name,
        // although it is no XML file.
        EXPECT_EQ(frm->HandshakeMsg()->HandshakeMsgXMLFileName, app.path());
        // The handler is called directly, so the test need not wait for the interval.
        frm->Timer2Timer();
        EXPECT_EQ(opened, app.path());
    }
    opened.clear();
    {   // a path that does not exist: nothing
        auto frm = Create({app.path() + QStringLiteral("/none")});
        frm->OpenAppHook = hook;
        frm->show();
        frm->Timer2Timer();
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_TRUE(Messages.isEmpty());
    }
    {   // "1" and a percent-encoded UTF-8 folder: opened by the show handler
        // A space, umlauts and a Chinese character show that the argument is decoded as UTF-8: "ä"
        // arrives as %C3%A4, and even the slashes arrive as %2F.
        const QString folder = app.path() + QStringLiteral("/Anwendung \u00e4\u00f6\u00fc \u4e2d");
        QDir().mkpath(folder);
        auto frm = Create({QStringLiteral("1"), QString::fromLatin1(QUrl::toPercentEncoding(folder))});
        frm->OpenAppHook = hook;
        frm->show();
        // No timer call is needed in this form: the folder is already opened when show() returns.
        EXPECT_EQ(opened, folder);
    }
    {   // a ".fyldo" file that does not exist: the window closes once events run
        // The upper-case ending shows that the extension is matched without regard to case.
        // Closing is deferred, so the window is still visible right after show() and disappears
        // only when events are processed.
        auto frm = Create({app.path() + QStringLiteral("/missing.FYLDO")});
        frm->show();
        EXPECT_TRUE(frm->isVisible());
        QCoreApplication::processEvents();
        EXPECT_FALSE(frm->isVisible());
    }
}

TEST_F(FrmMainTest, LoadingWindowServices)
{
    auto frm = Create();
    frm->SetLoadingProgress(5); // without a window: only events
    // frmLoading is a guarded pointer that turns null when the window is deleted, which the checks
    // for closing rely on.
    EXPECT_TRUE(frm->frmLoading.isNull());

    frm->ShowLoading(false);
    ASSERT_FALSE(frm->frmLoading.isNull());
    EXPECT_TRUE(frm->frmLoading->isVisible());
    EXPECT_EQ(frm->frmLoading->windowTitle(), QStringLiteral("TESSARA Corvane - Loading..."));
    frm->SetLoadingProgress(42);
    // Without the progress display the label stays hidden, but its text is still kept up to date.
    EXPECT_FALSE(frm->frmLoading->LblStatus->isVisible());
    EXPECT_EQ(frm->frmLoading->LblStatus->text(), QStringLiteral("42%"));

    // A plain copy of the address, used only to tell a reused window from a new one.
    TFrmLoading* first = frm->frmLoading;
    frm->ShowLoading(true);
    EXPECT_EQ(frm->frmLoading.data(), first) << "reused";
    EXPECT_TRUE(frm->frmLoading->LblStatus->isVisible());
    EXPECT_TRUE(frm->frmLoading->pb1->isVisible());
    // Reusing the window with progress display starts again at 0%, so the earlier 42% must not
    // remain.
    EXPECT_EQ(frm->frmLoading->LblStatus->text(), QStringLiteral("0%"));
    frm->SetLoadingProgressMax(200);
    frm->SetLoadingProgress(150);
    EXPECT_EQ(frm->frmLoading->pb1->maximum(), 200);
    // The bar takes the value as given, on the scale set before: 150 of 200, not converted to 75
    // percent.
    EXPECT_EQ(frm->frmLoading->pb1->value(), 150);

    // While an export runs, a request to close is ignored and not remembered: the window goes only
    // with the next request after the flag is cleared.
    frm->SetExportingContent(true);
    frm->SetLoadingClose();
    EXPECT_FALSE(frm->frmLoading.isNull()) << "kept while an export runs";
    frm->SetExportingContent(false);
    MainWindowServices()->SetLoadingClose(nullptr);
    EXPECT_TRUE(frm->frmLoading.isNull());
    frm->SetLoadingClose(); // nothing left to close

    frm->SetStatusText(QStringLiteral("Ready"));
    EXPECT_EQ(frm->RzStatusPane1->text(), QStringLiteral("Ready"));
    frm->ShowStatusText(QString());
    EXPECT_TRUE(MainWindowServices()->StatusText().isEmpty());
}

TEST_F(FrmMainTest, WriteConfigCopiesModuleSwitches)
{
    auto frm = Create();
    // Set only in the window's filter, not in ConfigItem(). The value can reach the file's
    // configuration only if writing copies it over, and reading back with a null filter shows that
    // the item itself carries it.
    frm->GlobalFilter()->Module3Filter = true;
    MainWindowServices()->WriteConfigItemToXml();
    TConfigItem back;
    LoadConfigItemFromXml(back, nullptr, GetConfigXmlFile());
    EXPECT_TRUE(back.Module3Filter);
    // Only opening tags match this text, so the count is that of the elements, not twice as many.
    EXPECT_EQ(ReadText(GetConfigXmlFile()).count(QStringLiteral("<need-log>")), 2);
}

TEST_F(FrmMainTest, ReopenMenu)
{
    auto frm = Create();
    // The entry that is opened must exist: a missing folder is refused with a message.
    QTemporaryDir existing;
    const QString b = existing.path() + QStringLiteral("/b");
    ASSERT_TRUE(QDir().mkpath(b));
    // Only the middle entry exists on disk, and it is the one triggered below. The first holds an
    // ampersand for the caption check.
    frm->ConfigItem()->ReopenList = {QStringLiteral("/a/R&D"), b, QStringLiteral("/c")};
    // The second pass shows that a rebuild replaces the old entries: appending would give more
    // than 11 items. These are six fixed commands at 0 to 5, the three folders at 6 to 8, a
    // separator and Exit.
    for (int build = 0; build < 2; ++build) {
        frm->BuildReopenMenu();
        const QList<QAction*> items = frm->File1->actions();
        ASSERT_EQ(items.size(), 11);
        // A single ampersand would mark a shortcut letter, so the caption doubles it. The item's
        // data keeps the plain path, which is what gets opened.
        EXPECT_EQ(items[6]->text(), QStringLiteral("1. /a/R&&D"));
        EXPECT_EQ(items[6]->data().toString(), QStringLiteral("/a/R&D"));
        EXPECT_EQ(items[8]->text(), QStringLiteral("3. /c"));
        EXPECT_TRUE(items[9]->isSeparator());
        EXPECT_EQ(items[10], frm->ExitX1);
    }
    QString opened;
    frm->OpenAppHook = [&opened](const QString& f, const QString&) { opened = f; };
    frm->File1->actions()[7]->trigger();
    EXPECT_EQ(opened, b);
    frm->ConfigItem()->ReopenList.clear();
    frm->BuildReopenMenu();
    // 11 less the three folders leaves 8, so the separator before Exit stays even with an empty
    // list.
    EXPECT_EQ(frm->File1->actions().size(), 8);
}

// Heights of the bottom pane for what it shows.
TEST_F(FrmMainTest, BottomPaneHeights)
{
    auto frm = Create();
    frm->show();
    frm->SearchResult1Click();
    EXPECT_TRUE(frm->pnlSR->isVisible());
    // Only an upper limit holds here, since the height has not been set by one of the pane buttons
    // yet.
    EXPECT_LE(frm->ApplistSRHeight(), 500);
    frm->sbShowApplistPaneClick();
    EXPECT_EQ(frm->ApplistSRHeight(), 500);
    frm->sbHideApplistClick();
    // The application list shrinks to a strip of 24 above the search results at 160, which makes
    // 184. Closing the list then removes the strip too and leaves 160.
    EXPECT_EQ(frm->ApplistSRHeight(), 24 + 160);
    EXPECT_TRUE(frm->FlyPanelThinApplist->isVisible());
    frm->sbCloseApplistClick();
    EXPECT_EQ(frm->ApplistSRHeight(), 160);
    frm->sbCloseSearchPaneClick();
    EXPECT_FALSE(frm->pnlApplistSR->isVisible()) << "nothing left to show";
    frm->SearchResult1Click();
    EXPECT_TRUE(frm->pnlApplistSR->isVisible());
    EXPECT_EQ(frm->ApplistSRHeight(), 160);
    frm->sbShowApplistPaneClick();
    EXPECT_EQ(frm->ApplistSRHeight(), 500);
    frm->sbCloseSearchPaneClick();
    // The application list alone takes 300. Both panes together take a fixed 500, not the sum of
    // 300 and 160, so the height depends on the combination shown.
    EXPECT_EQ(frm->ApplistSRHeight(), 300);
}

TEST_F(FrmMainTest, NavigationPaneCollapseAndWidths)
{
    auto frm = Create();
    frm->show();
    // A tab other than the contents tells the two ways back apart: the recover button keeps the
    // tab, while a click on the contents label switches to tsTOC.
    frm->pcLeft->setCurrentWidget(frm->tsFolderView);
    frm->btnHidePanelClick();
    EXPECT_FALSE(frm->pnlAllLeft->isVisible());
    EXPECT_TRUE(frm->pnlThinLeft->isVisible());
    frm->sbtnRecoverPCLeftClick();
    EXPECT_TRUE(frm->pnlAllLeft->isVisible());
    EXPECT_FALSE(frm->pnlThinLeft->isVisible());
    EXPECT_EQ(frm->pcLeft->currentWidget(), frm->tsFolderView);
    frm->btnHidePanelClick();
    frm->FlyPanelTOCClick();
    EXPECT_EQ(frm->pcLeft->currentWidget(), frm->tsTOC);

    const std::pair<const char*, int> widths[] = {{"fr", 406}, {"de", 466}, {"ja", 466}, {"zh-CN", 336}, {"ko", 336}, {"en", 386}};
    for (const auto& [lang, width] : widths) {
        frm->ConfigItem()->ApplicationLang = QString::fromLatin1(lang);
        // Changing the language in the configuration moves nothing by itself; this call derives
        // the width from it, for instance 386 for "en" and 466 for "de".
        frm->SetPCLeftWidth();
        EXPECT_EQ(frm->AllLeftWidth(), width) << lang;
    }
}

// A web home page is fetched and shown in the main browser; until then, and
// after a failed request, the address shows as a link.
TEST_F(FrmMainTest, WebHomePageIsShown)
{
    QTcpServer server;
    // With no port given the system picks a free one, which is why the address is built from
    // serverPort().
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
        QTcpSocket* s = server.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
            // The reply waits for the blank line that ends the request header; data read before
            // that is dropped, as the answer does not depend on it.
            if (!s->readAll().contains("\r\n\r\n"))
                return;
            const QByteArray body = "<html><body><h1>Portal news</h1><p>Welcome</p></body></html>";
            s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
                     + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            // Closes only after the pending bytes are written, so the reply is not cut off.
            s->disconnectFromHost();
        });
    });
    auto frm = Create();
    const QString home = QStringLiteral("http://127.0.0.1:%1/home").arg(server.serverPort());
    frm->ConfigItem()->Homepage = home;
    frm->LoadHomePages();
    // No events have run yet, so no reply can have arrived: this is the state before loading, with
    // the address shown as a link.
    EXPECT_EQ(frm->HomePageShown(), home);
    EXPECT_TRUE(frm->WebBrowserMain->toPlainText().contains(home));
    // Server and window share this thread, so both advance only while events are processed here.
    // The loop ends with the expected text or after ten seconds.
    QDeadlineTimer deadline(10000);
    while (!frm->WebBrowserMain->toPlainText().contains(QLatin1String("Portal news")) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(frm->WebBrowserMain->toPlainText().contains(QLatin1String("Welcome")));
    // A refused address keeps its link.
    frm->ConfigItem()->Homepage = QStringLiteral("http://127.0.0.1:9/none");
    frm->LoadHomePages();
    // No new text marks a failed request, so the loop runs the full second to give a late change
    // time to appear.
    QDeadlineTimer refused(1000);
    while (!refused.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(frm->WebBrowserMain->toPlainText().contains(QLatin1String("http://127.0.0.1:9/none")));
}

TEST_F(FrmMainTest, OpenCommandsAndHomePages)
{
    auto frm = Create();
    frm->show();
    frm->SetOpenCommandsVisible(false);
    EXPECT_FALSE(frm->btnOpen->isVisible());
    EXPECT_FALSE(frm->OpenO1->isVisible());
    EXPECT_FALSE(frm->actOpenEAEU->isEnabled());
    frm->SetOpenCommandsVisible(true);
    EXPECT_TRUE(frm->btnOpen->isVisible());

    const std::pair<QString, bool> homes[] = {{QStringLiteral("http://127.0.0.1:9"), true},
                                              {QStringLiteral("HTTP://127.0.0.1:9"), false},
                                              {QStringLiteral("/no/such/page.html"), false},
                                              {QString(), false}};
    for (const auto& [home, kept] : homes) {
        frm->ConfigItem()->Homepage = home;
        frm->LoadHomePages();
        EXPECT_EQ(frm->HomePageShown(), kept ? home : GetHelpDir(QStringLiteral("en")) + QStringLiteral("index.html"))
            << home.toStdString();
    }

    // Online, the start page says what online mode does (a page the user chose stays).
    const QString online = GetHelpDir(QStringLiteral("en")) + QStringLiteral("online.html");
    ASSERT_TRUE(QFileInfo(online).isFile()) << online.toStdString();
    THandshakeMsg* msg = frm->HandshakeMsg();
    msg->FnGetToC = new TFnGetToC();
    // The protocol type in the handshake message is enough to switch an existing window to online
    // mode; LoadHomePages looks at it again on each call.
    msg->FnGetToC->ProtocolType = ptWWW;
    for (const auto& [home, kept] : homes) {
        frm->ConfigItem()->Homepage = home;
        frm->LoadHomePages();
        EXPECT_EQ(frm->HomePageShown(), kept ? home : online) << home.toStdString();
    }
    // The last entry of the loop falls back, so the browser now holds the online page. The second
    // check makes sure that it does not offer the desktop command.
    EXPECT_TRUE(frm->WebBrowserMain->toPlainText().contains("online mode")) << frm->WebBrowserMain->toPlainText().toStdString();
    EXPECT_FALSE(frm->WebBrowserMain->toPlainText().contains("File > Open"));
}

TEST_F(FrmMainTest, CloseNeverRefuses)
{
    auto frm = Create();
    frm->show();
    // Pretends that a verification is running. Closing must not wait for it or refuse, but ask it
    // to stop through StopVerify.
    frm->isVerifing = true;
    EXPECT_TRUE(frm->close());
    // Still readable after close(), because the window is hidden, not deleted; the unique_ptr owns
    // it.
    EXPECT_TRUE(frm->StopVerify);
}
