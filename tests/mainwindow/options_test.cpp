// The Options dialog: the preview line, the zoom, the values OK keeps that the
// dialog does not show, the start page rules and check, the settings that act
// at once, and what OK rebuilds or only sorts in the main window.
#include "mainwindow_fixture.h"

#include "core/lang/dmlang.h"
#include "core/lang/programlog.h"
#include "core/model/configitem.h"
#include "mainwindow/dialogs/frmconfig.h"
#include "mainwindow/documents/contentpagecontrol.h"
#include "mainwindow/documents/framepdf.h"
#include "mainwindow/documents/openfile.h"
#include "platform/pdfcontrol/pdfcontrol.h"
#include "mainwindow/mainwindow.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtreeview.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <log4cplus/logger.h>

#include <atomic>
#include <thread>

namespace {

const QString kEuApp = QStringLiteral(CORVANE_SAMPLES "/eu-app");

// ---------------------------------------------------------------- preview line

TEST(OptionsPreview, EveryCombinationOfTheThreeParts)
{
    // These left edges are the positions for a line with all three parts shown. When a part is
    // left out, the labels after it are placed from the edges and widths of the labels still
    // shown.
    TExamplePosition pos;
    pos.epLeft = 0;
    pos.epSequenceLeft = 10;
    pos.epSlash1Left = 40;
    pos.epSDateLeft = 50;
    pos.epSlash2Left = 120;
    pos.epSTypeLeft = 130;
    pos.epRightLeft = 200;
    // The widths are in the order of the label enumeration: the sequence is 30 wide, the date 70,
    // the type 60, the slashes 5 and the outer labels 8.
    const std::array<int, exCount> w{8, 30, 5, 70, 5, 60, 8};
    struct Case
    {
        bool seq, date, type;
        std::vector<std::pair<TExampleLabel, int>> shown; // label and its left
    };
    // A moved label starts one pixel after the label before it. With date and type, the date takes
    // the sequence's place at 10, slash 1 follows at 10 + 70 + 1 = 81, the type at 81 + 5 + 1 = 87
    // and the right label at 87 + 60 + 1 = 148. With sequence and date, the right label takes the
    // stored place of slash 2, 120, and not 50 + 70 + 1 = 121.
    const std::vector<Case> cases = {
        {true, true, true, {{exLeft, 0}, {exSequence, 10}, {exSlash1, 40}, {exSDate, 50}, {exSlash2, 120}, {exSType, 130}, {exRight, 200}}},
        {false, false, false, {}},
        {false, false, true, {{exLeft, 0}, {exSType, 10}, {exRight, 10 + 60 + 1}}},
        {false, true, false, {{exLeft, 0}, {exSDate, 10}, {exRight, 10 + 70 + 1}}},
        {true, false, false, {{exLeft, 0}, {exSequence, 10}, {exRight, 10 + 30 + 1}}},
        {false, true, true, {{exLeft, 0}, {exSDate, 10}, {exSlash1, 81}, {exSType, 87}, {exRight, 148}}},
        {true, false, true, {{exLeft, 0}, {exSequence, 10}, {exSlash1, 40}, {exSType, 50}, {exRight, 111}}},
        {true, true, false, {{exLeft, 0}, {exSequence, 10}, {exSlash1, 40}, {exSDate, 50}, {exRight, 120}}},
    };
    for (const Case& c : cases) {
        const TExampleLayout l = LayoutExampleLabels(pos, w, c.seq, c.date, c.type);
        std::array<bool, exCount> expected{};
        // The array starts as all false, so a label not listed in the case is expected to be
        // hidden. Left edges are compared just for the listed labels, since the position of a
        // hidden one does not matter.
        for (const auto& [label, left] : c.shown) {
            expected[label] = true;
            EXPECT_EQ(l.Left[label], left) << c.seq << c.date << c.type << " label " << label;
        }
        for (int i = 0; i < exCount; ++i)
            EXPECT_EQ(l.Visible[i], expected[i]) << c.seq << c.date << c.type << " label " << i;
    }
}

TEST(OptionsZoom, TypedPercentages)
{
    // Whole numbers from 11 to 1599 are taken, with or without a percent sign and with blanks
    // around either part. Both neighbours of that range, 10 and 1600, give 0, as do text and empty
    // input.
    const std::vector<std::pair<const char*, int>> cases = {
        {"150%", 150}, {"150", 150}, {" 200 % ", 200}, {"5", 0}, {"10", 0}, {"11", 11},
        {"1599", 1599}, {"1600", 0}, {"abc", 0}, {"", 0},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ParseTypedZoom(QString::fromLatin1(text)), value) << text;
}

TEST(OptionsStartPage, WwwGetsTheWebPrefixAsWritten)
{
    EXPECT_EQ(NormalizeStartPage(QStringLiteral("www.example.org")), QStringLiteral("http://www.example.org"));
    EXPECT_EQ(NormalizeStartPage(QStringLiteral("WWW.example.org")), QStringLiteral("WWW.example.org"));
    EXPECT_TRUE(IsWebStartPage(QStringLiteral("https://x")));
    EXPECT_FALSE(IsWebStartPage(QStringLiteral("HTTP://x")));
    EXPECT_FALSE(IsWebStartPage(QStringLiteral("/tmp/index.html")));
}

// A server on 127.0.0.1 that answers every request with 200 and an empty body.
class TinyHttpServer
{
public:
    // The socket is already listening and Port is filled in before the thread starts, so a client
    // can connect as soon as the constructor returns, even if the thread has not yet reached
    // accept.
    TinyHttpServer()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves the port at 0, which makes bind pick a free one. That is why
        // getsockname has to read the chosen number back before Port can be set.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        Port = ntohs(a.sin_port);
        ::listen(m_fd, 4);
        m_thread = std::thread([this] {
            while (!m_stop) {
                // The thread blocks here between clients. The destructor's shutdown makes the call
                // fail, and the negative result ends the loop.
                const int c = ::accept(m_fd, nullptr, nullptr);
                if (c < 0)
                    break;
                // The request is read but not examined, so every path gets the same answer.
                char buf[2048];
                (void)::recv(c, buf, sizeof buf, 0);
                // Counted before the answer: the client may return as soon as it reads it.
                ++Requests;
                // A zero Content-Length together with "Connection: close" lets the client finish
                // at once instead of waiting for a body. The size sent is one less than the array,
                // which leaves off the terminating null character.
                const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                (void)::send(c, answer, sizeof answer - 1, 0);
                ::close(c);
            }
        });
    }
    ~TinyHttpServer()
    {
        // The flag is set before the socket is shut down, so the thread finds it set if it was
        // busy answering a client rather than waiting in accept.
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        // The join has to come before the members are destroyed: the thread uses them, and
        // destroying a std::thread that is still joinable ends the program.
        m_thread.join();
    }
    int Port = 0;
    // Raised on the server thread and read on the test's thread, hence atomic.
    std::atomic<int> Requests{0};

private:
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Gets a port number that nothing listens on: the socket is bound to a port picked by the system,
// the number is read back, and the socket is closed without a call to listen. A connection to that
// port is then refused.
int ClosedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

TEST(OptionsStartPage, ReachabilityIsAskedOfTheServer)
{
    TinyHttpServer server;
    EXPECT_TRUE(IsWebPageReachable(QStringLiteral("http://127.0.0.1:%1/start.html").arg(server.Port), 3));
    // At least one request rather than exactly one, because the check may ask the server more than
    // once before it decides.
    EXPECT_GE(server.Requests.load(), 1);
    EXPECT_FALSE(IsWebPageReachable(QStringLiteral("http://127.0.0.1:%1/").arg(ClosedPort()), 3));
    // Only web addresses are requested.
    EXPECT_FALSE(IsWebPageReachable(QStringLiteral("file:///etc/hostname"), 3));
}

// ---------------------------------------------------------------- the dialog on the main window

class OptionsTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The window is made after the base fixture is set up and destroyed before that is torn
        // down, so it lives entirely within the fixture's environment.
        Frm = std::make_unique<TFrmMain>(QStringList{});
        Frm->resize(1000, 700);
        Frm->show();
    }
    void TearDown() override
    {
        Frm.reset();
        MainWindowTest::TearDown();
    }
    TConfigItem& C() { return *Frm->ConfigItem(); }
    // A dialog shown for region and backbone kind, the start page accepted.
    std::unique_ptr<TFrmConfig> Dialog(const QString& region, TBackboneType backbone, bool online = false)
    {
        // Region, backbone kind and the online flag are set before FormShow, which fills the
        // controls from them and from the stored settings. Tests that change a setting must do so
        // before they call this method.
        auto d = std::make_unique<TFrmConfig>(Frm.get());
        d->Region = region;
        d->Backbone = backbone;
        d->Online = online;
        // Replaces the network request for a web start page: the address is recorded in Asked and
        // the answer comes from Reachable. The lambda reads Reachable when it is called, so a test
        // may also change it after the dialog is made. It captures the fixture, which must outlive
        // the dialog.
        d->WebPageReachable = [this](const QString& url) {
            Asked << url;
            return Reachable;
        };
        d->FormShow();
        return d;
    }
    std::unique_ptr<TFrmMain> Frm;
    QStringList Asked;
    bool Reachable = true;
};

TEST_F(OptionsTest, ZoomIsStoredAndShownAgain)
{
    // Without the custom view the zoom box is disabled and shows "Default" whatever is stored, so
    // the round trip could not be seen.
    C().IsCostomPdfView = true;
    struct Case
    {
        QString typed;
        int item; // -1: typed
        int stored;
        QString shownAgain;
    };
    // One stored number has two meanings: a small value is the index of a list item, and a value
    // from 11 up is a typed percentage. So item 3 is stored as 3 and comes back as "Fit Width",
    // while a typed "11" is stored as 11 and comes back as "11%". A typed "5" is out of range and
    // becomes 0, the "Default" item, instead of being taken for item 5.
    const std::vector<Case> cases = {
        {QStringLiteral("150%"), -1, 150, QStringLiteral("150%")}, {QStringLiteral("5"), -1, 0, QStringLiteral("Default")},
        {QStringLiteral("11"), -1, 11, QStringLiteral("11%")},     {QStringLiteral("1599"), -1, 1599, QStringLiteral("1599%")},
        {QString(), 0, 0, QStringLiteral("Default")},               {QString(), 3, 3, QStringLiteral("Fit Width")},
        {QString(), 8, 8, QStringLiteral("200% ")},
    };
    for (const Case& c : cases) {
        auto d = Dialog(QStringLiteral("us"), btApplication);
        if (c.item >= 0)
            d->cbbZommLevel->setCurrentIndex(c.item);
        else
            d->cbbZommLevel->setEditText(c.typed);
        ASSERT_TRUE(d->btnOKClick());
        EXPECT_EQ(C().PdfZoomLevel, c.stored) << c.typed.toStdString() << c.item;
        // A second dialog is filled from the stored value alone, which shows that what OK wrote
        // can be turned back into the right text.
        auto again = Dialog(QStringLiteral("us"), btApplication);
        EXPECT_EQ(again->cbbZommLevel->currentText(), c.shownAgain) << c.typed.toStdString() << c.item;
    }
    EXPECT_TRUE(ReadText(GetDataFolder() + QStringLiteral("config.xml")).contains(QStringLiteral("8")));
    // A stored value no item shows (9) has no selection, and OK keeps it.
    C().PdfZoomLevel = 9;
    auto d = Dialog(QStringLiteral("us"), btApplication);
    EXPECT_EQ(d->cbbZommLevel->currentIndex(), -1);
    ASSERT_TRUE(d->btnOKClick());
    EXPECT_EQ(C().PdfZoomLevel, 9);
}

TEST_F(OptionsTest, ATypedZoomOpensTheNextPdfAtThatZoom)
{
    // Starts from the original view, so that the click on the custom view button is what turns the
    // setting on and enables the zoom box.
    C().IsCostomPdfView = false;
    auto d = Dialog(QStringLiteral("us"), btApplication);
    d->rbPDFCustomView->click();
    d->cbbZommLevel->setEditText(QStringLiteral("150%"));
    ASSERT_TRUE(d->btnOKClick());
    ASSERT_TRUE(C().IsCostomPdfView);
    ASSERT_EQ(C().PdfZoomLevel, 150);
    // A file node is built by hand instead of being looked up in a tree. Both records are locals
    // passed by pointer, so the tab is closed at the end of the test while they still exist.
    TPhysicsFileInfo info;
    info.LongFileName = kEuApp + QStringLiteral("/0000/m2/25-clin-over/clinical-overview.pdf");
    info.FileName = QFileInfo(info.LongFileName).fileName();
    TItemNodeInfo rec;
    rec.NodeType = ntPhysicsFile;
    rec.PhysicsFileInfo = &info;
    Frm->OpenDocFile(&rec, true);
    ASSERT_TRUE(WaitForPdfTabs(Frm.get()));
    ASSERT_EQ(Frm->pcContent->count(), 1);
    auto* pdf = qobject_cast<TOpenPDFFile*>(Frm->OpenerOfTab(0));
    ASSERT_NE(pdf, nullptr);
    // The percentage is read from the PDF control itself, which shows that the stored value
    // reaches the document and not just the configuration.
    EXPECT_EQ(pdf->AFramePDF->FoxitPDFSDK1->ZoomLevel(), 150);
    Frm->CloseAllTabs1Click();
}

TEST_F(OptionsTest, ValuesTheDialogDoesNotShowAreKept)
{
    struct Case
    {
        QString region;
        bool online;
        bool dateShown; // the box can be changed
    };
    const std::vector<Case> cases = {
        {QStringLiteral("eu"), false, false}, {QStringLiteral("ch"), false, false}, {QStringLiteral("tw"), false, false},
        {QStringLiteral("us"), false, true},  {QStringLiteral("jp"), true, true},
    };
    for (const Case& c : cases) {
        // Every setting is put back for each case, because the cases share one configuration and
        // the OK of the case before has written to it.
        C().ShowSubmissionDate = true;
        C().ShowWarningInfo = true;
        C().ShowEAEUDupXML = false;
        C().ShowEAEUXmlList = false;
        C().EAEUXmlLoadType = 0;
        C().SubmissionArchiveAddress.clear();
        // With the original view the PDF boxes are disabled and show defaults. The values 150, 2,
        // 3 and true differ from those defaults on purpose: if OK copied the disabled boxes into
        // the configuration, they would be lost.
        C().IsCostomPdfView = false;
        C().PdfZoomLevel = 150;
        C().PdfPageLayout = 2;
        C().PdfNavigationTab = 3;
        C().IsShowAttachments = true;
        auto d = Dialog(c.region, btApplication, c.online);
        EXPECT_EQ(d->CBShowSubmissionDate->isEnabled(), c.dateShown) << c.region.toStdString();
        // What the user could change but did not.
        if (c.online) {
            // For an online dialog these two controls are changed, and OK must still leave the
            // stored values at false and 0.
            d->cbShowEAEUDup->setChecked(true);
            d->rbEAEULargest->setChecked(true);
        }
        ASSERT_TRUE(d->btnOKClick());
        const std::string r = c.region.toStdString();
        EXPECT_TRUE(C().ShowSubmissionDate) << r;
        EXPECT_TRUE(C().ShowWarningInfo) << r;
        EXPECT_TRUE(C().SubmissionArchiveAddress.isEmpty()) << r;
        EXPECT_FALSE(C().IsCostomPdfView) << r;
        EXPECT_EQ(C().PdfZoomLevel, 150) << r;
        EXPECT_EQ(C().PdfPageLayout, 2) << r;
        EXPECT_EQ(C().PdfNavigationTab, 3) << r;
        EXPECT_TRUE(C().IsShowAttachments) << r;
        if (c.online) {
            EXPECT_FALSE(C().ShowEAEUDupXML) << r;
            EXPECT_EQ(C().EAEUXmlLoadType, 0) << r;
        }
    }
    // Where the box is shown, unchecking it is stored.
    auto d = Dialog(QStringLiteral("us"), btApplication);
    d->CBShowSubmissionDate->setChecked(false);
    ASSERT_TRUE(d->btnOKClick());
    EXPECT_FALSE(C().ShowSubmissionDate);
    // A NeeS folder has no Display page, and OK still stores its settings.
    C().ShowSequence = true;
    // An empty region with the NeeS kind hides the Display page. The sequence box on that page is
    // then changed from code, to show that OK reads it whether or not its page is visible.
    auto nees = Dialog(QString(), btNeeSApp);
    EXPECT_FALSE(nees->pcConfig->isTabVisible(nees->pcConfig->indexOf(nees->tsDisplay)));
    nees->CBShowSequence->setChecked(false);
    ASSERT_TRUE(nees->btnOKClick());
    EXPECT_FALSE(C().ShowSequence);
}

TEST_F(OptionsTest, StartPageIsCheckedBeforeAnythingIsStored)
{
    C().Homepage.clear();
    // The colour is a witness for the order of steps in OK. Another colour is chosen in the
    // dialog, and it must still be 0 after the start page has been refused.
    C().ColorSequence = 0;
    {
        Reachable = false;
        auto d = Dialog(QStringLiteral("us"), btApplication);
        d->EdtHome->setText(QStringLiteral("www.example.invalid"));
        d->colorSequence->SetSelected(0x0000FF);
        EXPECT_FALSE(d->btnOKClick());
        ASSERT_EQ(Asked, QStringList{QStringLiteral("http://www.example.invalid")});
        ASSERT_EQ(Messages.size(), 1);
        EXPECT_EQ(Messages[0], TDmParse::LangText(QStringLiteral("msg.home.page.not.exists")));
        EXPECT_EQ(C().ColorSequence, 0);
        EXPECT_TRUE(C().Homepage.isEmpty());
    }
    {
        Reachable = true;
        auto d = Dialog(QStringLiteral("us"), btApplication);
        d->EdtHome->setText(QStringLiteral("www.example.invalid"));
        EXPECT_TRUE(d->btnOKClick());
        EXPECT_EQ(C().Homepage, QStringLiteral("http://www.example.invalid"));
    }
    {
        // A local page must exist; it is never requested.
        Asked.clear();
        // Reachable is still true here, so the refusal can come just from the check that the file
        // exists.
        auto d = Dialog(QStringLiteral("us"), btApplication);
        d->EdtHome->setText(QStringLiteral("/no/such/start.html"));
        EXPECT_FALSE(d->btnOKClick());
        EXPECT_TRUE(Asked.isEmpty());
        // The same dialog goes on after a refusal. Restoring the default replaces the bad path,
        // and the next OK then passes and stores it.
        d->BtnRestoreDefaultClick();
        EXPECT_TRUE(d->btnOKClick());
        EXPECT_EQ(C().Homepage, DefaultStartPage(QStringLiteral("en")));
    }
}

TEST_F(OptionsTest, ChangesWhileOpenMarkWhatOkRefreshes)
{
    // All three parts start as shown, so unchecking two of them is a real change and leaves the
    // type alone on the preview line.
    C().ShowSequence = C().ShowSubmissionDate = C().ShowSubmissionType = true;
    C().ColorSDate = 0;
    auto d = Dialog(QStringLiteral("us"), btApplication);
    // Filling the controls in FormShow must not count as a change. Otherwise each OK would refresh
    // the colours, the tree and the language without need.
    EXPECT_FALSE(d->needToRefreshColor);
    EXPECT_FALSE(d->needToRefreshTree);
    EXPECT_FALSE(d->needToChangeLanguage);
    d->colorDate->SetSelected(0x008000);
    EXPECT_TRUE(d->needToRefreshColor);
    EXPECT_EQ(d->lblExample[exSDate]->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    d->CBShowSequence->setChecked(false);
    d->CBShowSubmissionDate->setChecked(false);
    EXPECT_TRUE(d->needToRefreshTree);
    // isHidden tells the label's own state, while isVisible would also depend on whether the
    // dialog is on the screen.
    EXPECT_FALSE(d->lblExample[exSType]->isHidden());
    EXPECT_TRUE(d->lblExample[exSequence]->isHidden());
    // With the sequence and date gone, the type moves to the place of the sequence, as in the
    // layout case that shows the type alone.
    EXPECT_EQ(d->lblExample[exSType]->x(), d->aExample->epSequenceLeft);
    // "Honor original settings" shows "Default" in disabled boxes.
    d->rbPDFCustomView->click();
    EXPECT_TRUE(d->cbbZommLevel->isEnabled());
    d->rbPDFDefView->click();
    EXPECT_FALSE(d->cbbZommLevel->isEnabled());
    EXPECT_EQ(d->cbbZommLevel->currentText(), QStringLiteral("Default"));
    EXPECT_FALSE(d->chkShowAttachments->isChecked());
}

TEST_F(OptionsTest, LogLevelAndTermActAtOnce)
{
    auto d = Dialog(QStringLiteral("us"), btApplication);
    // OK is not pressed in this test: changing the control is enough to update the configuration,
    // its text form and the root logger.
    d->cbbLogLevel->setCurrentIndex(3);
    EXPECT_EQ(C().LogLevel, 3);
    EXPECT_EQ(C().LogLevelStr, QStringLiteral("DEBUG"));
    EXPECT_EQ(log4cplus::Logger::getRoot().getLogLevel(), log4cplus::DEBUG_LOG_LEVEL);
    d->seLogTerm->setValue(12);
    EXPECT_EQ(C().LogTerm, 12);
    // Cancel does not undo them.
    d->reject();
    EXPECT_EQ(C().LogLevel, 3);
    EXPECT_EQ(C().LogTerm, 12);
    // Index 0 is checked against the error level, and this also leaves the root logger quieter for
    // the tests that follow, since the logger is shared by the whole process.
    d->cbbLogLevel->setCurrentIndex(0);
    EXPECT_EQ(log4cplus::Logger::getRoot().getLogLevel(), log4cplus::ERROR_LOG_LEVEL);
    // "Open Log Folder" opens the folder's address, made when missing.
    QString opened;
    d->OpenFolderHook = [&](const QString& url) { opened = url; };
    d->btnOpenLogFolederClick();
    EXPECT_TRUE(opened.startsWith(QStringLiteral("file://")));
    EXPECT_TRUE(QFileInfo(GetDataFolder() + QStringLiteral("logs")).isDir());
}

TEST_F(OptionsTest, LeafOrderOnlySortsLogicalOrderRebuilds)
{
    Frm->OpenApp(kEuApp);
    TVirtualStringTree* toc = Frm->VSTeCTDTOC->Tree();
    // The first child of the root node is the view, and the sections lie below it. The pointer to
    // the first section is kept to tell sorting from rebuilding: a sort moves existing nodes, a
    // rebuild makes new ones.
    const PVirtualNode view = toc->GetFirstChild(toc->GetFirst());
    ASSERT_NE(view, nullptr);
    const PVirtualNode firstSection = toc->GetFirstChild(view);
    ASSERT_NE(firstSection, nullptr);
    // The dialog gets the region of the opened application, so that it offers the settings that
    // apply to it.
    const QString tag = Frm->Parser()->ApplicationInfo->Region;
    // Leaf order: the same nodes, sorted again.
    C().OrderOfLeafType = oltDefault;
    {
        auto d = Dialog(tag, btApplication);
        d->rbOrderbyFileName->setChecked(true);
        ASSERT_TRUE(d->btnOKClick());
    }
    EXPECT_EQ(C().OrderOfLeafType, oltFileName);
    EXPECT_EQ(toc->GetFirstChild(view), firstSection);
    EXPECT_FALSE(Frm->Parser()->NeedRebuildToc);
    // Logical order: every tab closed and the current view built anew.
    PVirtualNode leaf = nullptr;
    // Finds the first leaf that has leaf data; the loop condition stops the walk as soon as one is
    // set.
    for (PVirtualNode n = toc->GetFirst(); n && !leaf; n = toc->GetNext(n))
        if (const auto* r = toc->GetNodeData<TItemNodeInfo>(n); r && r->NodeType == ntLeaf && r->LeafInfo)
            leaf = n;
    ASSERT_NE(leaf, nullptr);
    Frm->OpenOrActivateDocument(toc->GetNodeData<TItemNodeInfo>(leaf));
    // A document must be open beforehand, or the empty list checked after OK would prove nothing.
    ASSERT_GT(Frm->OpenedItemNodeInfoList.size(), 0);
    // The box is set to the opposite of the stored value, whichever that is, because an unchanged
    // setting would cause no rebuild.
    const bool logical = C().ShowSectionInLogical;
    {
        auto d = Dialog(tag, btApplication);
        d->cbSectionLogicalOrder->setChecked(!logical);
        ASSERT_TRUE(d->btnOKClick());
    }
    EXPECT_EQ(C().ShowSectionInLogical, !logical);
    EXPECT_TRUE(Frm->Parser()->NeedRebuildToc);
    EXPECT_EQ(Frm->OpenedItemNodeInfoList.size(), 0);
    // The view is looked up again because the node pointers taken before the rebuild may no longer
    // be valid.
    const PVirtualNode viewAgain = toc->GetFirstChild(toc->GetFirst());
    ASSERT_NE(viewAgain, nullptr);
    const PVirtualNode filled = toc->GetFirstChild(viewAgain);
    ASSERT_NE(filled, nullptr);
    const auto* r = toc->GetNodeData<TItemNodeInfo>(filled);
    ASSERT_NE(r, nullptr);
    // A loading placeholder would also count as a child, so the node type is checked to make sure
    // the view has real content.
    EXPECT_NE(r->NodeType, ntTempLoading);
    EXPECT_NE(Frm->VSTeCTDSV->Tree()->GetFirst(), nullptr);
}

TEST_F(OptionsTest, OptionsCommandSetsTheLifecycleLabel)
{
    int shown = 0;
    // The hook works on the dialog from inside the command and presses OK itself, so no user is
    // needed. The counter proves that the hook ran, and with it the checks inside.
    Frm->OptionsDialogHook = [&](TFrmConfig& d) {
        ++shown;
        EXPECT_EQ(d.myVSTeCTD, Frm->VSTeCTDTOC->Tree());
        EXPECT_EQ(d.pcConfig->currentIndex(), 0);
        d.btnOKClick();
    };
    Frm->Options1Click();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(Frm->LifecycleModel, lmDoNotCascade);
    EXPECT_EQ(Frm->STLOM->text(), TDmParse::LangText(QStringLiteral("ectd.explicit.mode")));
}

// A program folder with a second interface language ("zh-CN", as the system settings list it).
class OptionsLanguageTest : public MainWindowTest
{
protected:
    static bool Copy(const QString& from, const QString& to)
    {
        QDir().mkpath(to);
        // Leaving out "." and ".." is what keeps the recursion from running forever.
        for (const QFileInfo& fi : QDir(from).entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries)) {
            const QString target = to + QLatin1Char('/') + fi.fileName();
            // Folders are copied by recursion and files by QFile::copy, which fails if the target
            // already exists. The first failure ends the copy and is passed up through every
            // level.
            if (fi.isDir() ? !Copy(fi.absoluteFilePath(), target) : !QFile::copy(fi.absoluteFilePath(), target))
                return false;
        }
        return true;
    }
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(Copy(QStringLiteral(CORVANE_PROGRAM_DATA), Program.path()));
        // The second language file is the English one with a single text changed, so the Options
        // command alone shows which language is active. In the XML "&amp;" stands for "&", so the
        // menu text becomes "(&O)".
        QString zh = ReadText(Program.filePath(QStringLiteral("languages/language_en.xml")));
        zh.replace(QStringLiteral("&amp;Options..."), QStringLiteral("\u9009\u9879(&amp;O)..."));
        WriteText(Program.filePath(QStringLiteral("languages/language_zh-CN.xml")), zh);
        WriteText(Program.filePath(QStringLiteral("docs/zh-CN/help/index.html")), QStringLiteral("<html></html>"));
        // The program folder must be complete and in place before the language module and the
        // window are made, since they look up their files there.
        SetAppDirOverride(Program.path());
        if (!DmLang)
            Lang = std::make_unique<TDmLang>();
        // Lang is filled just when no language module exists yet. TearDown relies on this: an
        // empty Lang means the module belongs to someone else and must be switched back to
        // English, not destroyed.
        Frm = std::make_unique<TFrmMain>(QStringList{});
        Frm->show();
    }
    void TearDown() override
    {
        // The language module and the folder context outlive the test: back to English.
        if (DmLang && !Lang)
            DmLang->ChangeApplicationLanguage(QStringLiteral("en"));
        FolderContext().InterfaceLanguage = QStringLiteral("en");
        // The window goes before the language module, so it does not outlive the texts it uses.
        Frm.reset();
        Lang.reset();
        MainWindowTest::TearDown();
    }
    void ApplyChinese()
    {
        TFrmConfig d(Frm.get());
        d.FormShow();
        // findText gives -1 when the language is not offered, which would mean that the second
        // language file was not picked up.
        const int zh = d.CBLanguages->findText(DmLang->GetLangDisplayStrFromCode(QStringLiteral("zh-CN")));
        ASSERT_GE(zh, 0);
        d.CBLanguages->setCurrentIndex(zh);
        EXPECT_TRUE(d.BtnApplyLang->isEnabled());
        // Apply works without OK. The button is enabled by choosing another language and disabled
        // again once that language is active.
        d.BtnApplyLangClick();
        EXPECT_FALSE(d.BtnApplyLang->isEnabled());
    }
    QTemporaryDir Program;
    std::unique_ptr<TDmLang> Lang;
    std::unique_ptr<TFrmMain> Frm;
};

TEST_F(OptionsLanguageTest, ApplySwitchesTheLanguageAndKeepsAChosenStartPage)
{
    const QString mine = Program.filePath(QStringLiteral("mine.html"));
    WriteText(mine, QStringLiteral("<html></html>"));
    Frm->ConfigItem()->Homepage = mine;
    // The number in brackets is part of the tab text at run time and not of the language file, so
    // translating the caption has to carry it over.
    Frm->pcBottom->setTabText(0, QStringLiteral("Search Results [3]"));
    ApplyChinese();
    EXPECT_EQ(Frm->ConfigItem()->ApplicationLang, QStringLiteral("zh-CN"));
    EXPECT_EQ(Frm->ConfigItem()->Homepage, mine);
    EXPECT_EQ(Frm->Options1->text(), QStringLiteral("\u9009\u9879(&O)..."));
    EXPECT_TRUE(Frm->pcBottom->tabText(0).endsWith(QStringLiteral("[3]"))) << Frm->pcBottom->tabText(0).toStdString();
    EXPECT_TRUE(ReadText(GetDataFolder() + QStringLiteral("config.xml")).contains(QStringLiteral("zh-CN")));
}

TEST_F(OptionsLanguageTest, ApplyReplacesTheDefaultStartPage)
{
    // The page equals the default of the current language, so it counts as not chosen by the user
    // and follows the switch.
    Frm->ConfigItem()->Homepage = DefaultStartPage(QStringLiteral("en"));
    ApplyChinese();
    EXPECT_EQ(Frm->ConfigItem()->Homepage, DefaultStartPage(QStringLiteral("zh-CN")));
    EXPECT_TRUE(Frm->ConfigItem()->Homepage.contains(QStringLiteral("/zh-CN/")));
}

// The start page after a new interface language: a page the user chose stays.
TEST(OptionsLanguage, StartPageFollowsOnlyTheDefault)
{
    QTemporaryDir dir;
    for (const char* lang : {"en", "de"})
        QDir().mkpath(dir.filePath(QStringLiteral("docs/%1/help").arg(QString::fromLatin1(lang))));
    SetAppDirOverride(dir.path());
    const QString en = DefaultStartPage(QStringLiteral("en"));
    const QString de = DefaultStartPage(QStringLiteral("de"));
    // If both defaults were the same, the comparisons below could not tell a replaced page from a
    // kept one.
    ASSERT_NE(en, de);
    EXPECT_EQ(StartPageAfterLanguageChange(en, QStringLiteral("en"), QStringLiteral("de")), de);
    // An empty start page is treated like the default and also becomes the page of the new
    // language.
    EXPECT_EQ(StartPageAfterLanguageChange(QString(), QStringLiteral("en"), QStringLiteral("de")), de);
    EXPECT_EQ(StartPageAfterLanguageChange(QStringLiteral("https://intranet/start"), QStringLiteral("en"),
                                           QStringLiteral("de")),
              QStringLiteral("https://intranet/start"));
    // The override must not go on naming a folder that is deleted when the test ends.
    SetAppDirOverride(QString());
}

} // namespace
