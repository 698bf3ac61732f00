// The main window's side of the notes-and-tasks window: tab ids, the modes
// of the notes commands by document kind, the notes pane and page requests.
#include "testsupport.h"
#include "../mainwindow/mainwindow_fixture.h"

#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "mainwindow/documents/contentpagecontrol.h"
#include "mainwindow/mainwindow.h"
#include "parsing/dmparse.h"
#include "review/ovrixglobal.h"
#include "review/windows/frmflownotestasks.h"
#include "platform/virtualtree/virtualstringtreeview.h"

#include <QAction>
#include <QDialog>
#include <QFrame>
#include <QMenu>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include <memory>

namespace {

// Drives a real TFrmMain and checks how its notes commands, notes pane and page requests follow
// the document in the active tab. The fixture builds a new window for each test and keeps alive
// the node records handed to OpenDocFile. Tests open sample files, wait with WaitForPdfTabs until
// the tabs are ready, call the window's handlers directly and then read the state of
// FrmFlowNotesTasks. The order matters: the commands look at the active tab, so the document
// opened or selected last decides the mode a click produces.
const QString kSeq0 = QStringLiteral(CORVANE_SAMPLES "/eu-app/0000/");
const QString kReportBody =
    kSeq0 + QStringLiteral("m5/53-clin-stud-rep/535-rep-effic-safety-stud/hypertension/5351-stud-rep-contr/vlz-301/"
                           "vlz-301-report-body.pdf");
const QString kClinOver = kSeq0 + QStringLiteral("m2/25-clin-over/clinical-overview.pdf");
const QString kRegional = kSeq0 + QStringLiteral("m1/eu/eu-regional.xml");

// Records point at their file info by raw pointer, so both are held through unique_ptr: when a
// vector grows, the owners move but the objects keep their addresses, and pointers returned
// earlier by File stay valid.
class NotesDockTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        frm = std::make_unique<TFrmMain>(QStringList{});
        frm->resize(1200, 800);
    }
    void TearDown() override
    {
        // The window goes first, while the records passed to OpenDocFile still exist and the base
        // fixture is still set up.
        frm.reset();
        MainWindowTest::TearDown();
    }
    // Builds a minimal physical-file record with just the path and the name filled in. The fixture
    // keeps ownership; callers must not delete the result.
    PItemNodeInfo File(const QString& path)
    {
        auto info = std::make_unique<TPhysicsFileInfo>();
        info->LongFileName = path;
        info->FileName = QFileInfo(path).fileName();
        auto rec = std::make_unique<TItemNodeInfo>();
        rec->NodeType = ntPhysicsFile;
        // The raw pointer has to be taken before the move below empties info; the object itself
        // does not move.
        rec->PhysicsFileInfo = info.get();
        infos.push_back(std::move(info));
        records.push_back(std::move(rec));
        return records.back().get();
    }
    // Both vectors stand before frm, so that by reverse destruction order the window is destroyed
    // before the records even if TearDown did not reset it.
    std::vector<std::unique_ptr<TPhysicsFileInfo>> infos;
    std::vector<std::unique_ptr<TItemNodeInfo>> records;
    std::unique_ptr<TFrmMain> frm;
};

// Without a tab the id is 0, and real ids begin at 2. The final switch back to page 0 must give
// the first id again, which shows that the id belongs to the tab and not to the activation.
TEST_F(NotesDockTest, TabIdsStartAtTwoAndStayWithTheirTab)
{
    EXPECT_EQ(frm->ActiveContentTabId(), 0u);
    frm->OpenDocFile(File(kReportBody), true);
    ASSERT_TRUE(WaitForPdfTabs(frm.get()));
    frm->OpenDocFile(File(kClinOver), true);
    ASSERT_TRUE(WaitForPdfTabs(frm.get()));
    ASSERT_EQ(frm->pcContent->count(), 2);
    frm->pcContent->SetActivePageIndex(0);
    const quintptr first = frm->ActiveContentTabId();
    frm->pcContent->SetActivePageIndex(1);
    const quintptr second = frm->ActiveContentTabId();
    EXPECT_GE(first, 2u);
    EXPECT_GE(second, 2u);
    EXPECT_NE(first, second);
    frm->pcContent->SetActivePageIndex(0);
    EXPECT_EQ(frm->ActiveContentTabId(), first);
}

// The mode depends on two things, the command and the document kind: a PDF gives swNote or swTask,
// the regional XML gives the WithoutDoc counterparts.
TEST_F(NotesDockTest, NotesOfAPdfHavePagesOtherDocumentsNot)
{
    frm->OpenDocFile(File(kReportBody), true);
    ASSERT_TRUE(WaitForPdfTabs(frm.get()));
    frm->Notes1Click();
    ASSERT_TRUE(frm->FrmFlowNotesTasks);
    EXPECT_EQ(frm->FrmFlowNotesTasks->ShowNoteOrTask, swNote);
    EXPECT_EQ(frm->RefreshFrom, 1);
    EXPECT_EQ(frm->FrmFlowNotesTasks->preHandle, 0u);
    frm->Tasks1Click();
    EXPECT_EQ(frm->FrmFlowNotesTasks->ShowNoteOrTask, swTask);
    EXPECT_EQ(frm->FrmFlowNotesTasks->pcNotesAndTasks->currentWidget(), frm->FrmFlowNotesTasks->tsReviewTasks);

    // The XML takes a second tab and becomes the active document, so the same two clicks now give
    // other modes.
    frm->OpenDocFile(File(kRegional), true);
    ASSERT_TRUE(WaitForPdfTabs(frm.get()));
    ASSERT_EQ(frm->pcContent->count(), 2);
    frm->Notes1Click();
    EXPECT_EQ(frm->FrmFlowNotesTasks->ShowNoteOrTask, swNoteWithoutDoc);
    frm->Tasks1Click();
    EXPECT_EQ(frm->FrmFlowNotesTasks->ShowNoteOrTask, swTaskWithoutDoc);
}

TEST_F(NotesDockTest, ClosingTheTabLetsTheWindowForgetItsRecord)
{
    frm->OpenDocFile(File(kReportBody), true);
    ASSERT_TRUE(WaitForPdfTabs(frm.get()));
    frm->Notes1Click();
    // Without this check the null pointer expected after closing would prove nothing, since the
    // window might not have held the record at all.
    ASSERT_EQ(frm->FrmFlowNotesTasks->ItemNodeInfo, frm->OpenedItemNodeInfoList[0]);
    frm->CloseThisTab1Click();
    EXPECT_EQ(frm->FrmFlowNotesTasks->ItemNodeInfo, nullptr);
    EXPECT_EQ(frm->FrmFlowNotesTasks->VSTNotes->Tree()->TotalCount(), 0);
}

// Controls looked up by name: the notes pane's and the popups' are the main
// window's own; the notes-and-tasks window's and a dialog's are not.
TEST_F(NotesDockTest, OwnControlsLeaveTheNotesWindowAndDialogsOut)
{
    ASSERT_TRUE(frm->FrmFlowNotesTasks);
    QDialog dialog(frm.get());
    // The dialog is a child of the main window, so the button has frm among its ancestors and must
    // still not count as own. Plain ancestry is therefore not enough for IsOwnControl.
    auto* inDialog = new QToolButton(&dialog);
    QAction* popupItem = frm->findChild<QAction*>(QStringLiteral("miNotes"));
    ASSERT_NE(popupItem, nullptr);
    const std::pair<const QObject*, bool> cases[] = {
        {frm->tbntAddTaskDocLV, true},
        {frm->tbtnHasTask, true},
        {popupItem, true},
        {frm->FrmFlowNotesTasks->tbtnAddTask, false},
        {frm->FrmFlowNotesTasks->pmTask, false},
        {inDialog, false},
    };
    for (const auto& [control, own] : cases)
        EXPECT_EQ(frm->IsOwnControl(control), own) << control->objectName().toStdString();
}

// With no tab there is no page to attach to: both handlers must return before an operation starts
// or the mode leaves swNone.
TEST_F(NotesDockTest, AddToThePageWithoutTabsDoesNothing)
{
    frm->tbtnAddNotePLVClick();
    frm->tbtnAddTaskPLVClick();
    EXPECT_FALSE(frm->FrmFlowNotesTasks->isOperating);
    EXPECT_EQ(frm->FrmFlowNotesTasks->ShowNoteOrTask, swNone);
}

TEST_F(NotesDockTest, ThePaneFollowsTheServiceAndTheDocumentKind)
{
    ASSERT_TRUE(DmParse && DmParse->BackboneInfoManager);
    frm->show();
    frm->OpenDocFile(File(kReportBody), true);
    ASSERT_TRUE(WaitForPdfTabs(frm.get()));
    PItemNodeInfo pdf = frm->OpenedItemNodeInfoList[0];
    // With an empty service URL the toolbar stays hidden whatever the document is.
    DmParse->BackboneInfoManager->OvrixWebServiceURL.clear();
    frm->ShowNotesTasksDock(pdf);
    EXPECT_TRUE(frm->tbarFlowingTool->isHidden());
    DmParse->BackboneInfoManager->OvrixWebServiceURL = QStringLiteral("http://127.0.0.1:1/ovrix");
    // a user of full privileges (without one the privileges hide every review control)
    TUser user;
    user.userName = QStringLiteral("tester");
    user.privilege = std::make_unique<TUserPrivilege>();
    user.privilege->reviewNote = user.privilege->createTask = user.privilege->reviewStatus = QStringLiteral("2");
    ASSERT_TRUE(frm->OvrixGlobal());
    // GlobalUser is a raw pointer to a local object, so it must be null again before the test
    // returns. The checks in between are EXPECTs, which do not leave the test early and so do not
    // skip that reset.
    frm->OvrixGlobal()->GlobalUser = &user;
    // Hidden on purpose, so that a shown pane below can be put down to the call. isHidden reads
    // the widget's own flag and not the visibility of its parents.
    frm->pnDockNotesTasks->setVisible(false);
    frm->ShowNotesTasksDock(pdf);
    EXPECT_FALSE(frm->pnDockNotesTasks->isHidden());
    EXPECT_FALSE(frm->tbarFlowingTool->isHidden());
    EXPECT_FALSE(frm->tbtnAddNotePLV->isHidden());
    TItemNodeInfo other;
    other.docType = dtOTHER;
    frm->ShowNotesTasksDock(&other);
    EXPECT_TRUE(frm->tbtnAddNotePLV->isHidden());
    EXPECT_TRUE(frm->tbtnAddTaskPLV->isHidden());
    frm->OvrixGlobal()->GlobalUser = nullptr;
    // DmParse outlives this window, so the URL is emptied again for the tests that follow.
    DmParse->BackboneInfoManager->OvrixWebServiceURL.clear();
}

// Page numbers here count from one: a freshly opened document reports 1, and a request for 2
// reports 2.
TEST_F(NotesDockTest, APageRequestTurnsTheActivePdf)
{
    frm->OpenDocFile(File(kReportBody), true);
    ASSERT_TRUE(WaitForPdfTabs(frm.get()));
    EXPECT_EQ(frm->GetCurrentPageNum(), 1);
    frm->GoToCurrentPdfPage(2);
    EXPECT_EQ(frm->GetCurrentPageNum(), 2);
    frm->GoToCurrentPdfPage(9); // beyond the document: stays
    EXPECT_EQ(frm->GetCurrentPageNum(), 2);
}

TEST_F(NotesDockTest, AFollowedLinkPointsTheNotesWindowAtItsDocument)
{
    frm->show();
    // The application must be open, because the linked documents are later found by path among its
    // nodes and not among the records made by File.
    frm->OpenApp(QStringLiteral(CORVANE_SAMPLES "/eu-app"));
    frm->OpenDocFile(File(kReportBody), true);
    ASSERT_TRUE(WaitForPdfTabs(frm.get()));
    frm->Notes1Click();
    ASSERT_TRUE(frm->FrmFlowNotesTasks && frm->FrmFlowNotesTasks->isVisible());
    const QString stf = QFileInfo(kReportBody).absolutePath() + QStringLiteral("/stf-vlz-301.xml");
    struct Case
    {
        QString Path;
        bool TasksPage;
        TShowWhichType Expected;
    };
    // Two documents on two pages of the notes window give four modes: the page picks note or task,
    // the kind picks with or without document. The STF file on the tasks page, for example, gives
    // swTaskWithoutDoc.
    for (const Case& c : {Case{kClinOver, false, swNote}, Case{kClinOver, true, swTask},
                          Case{stf, false, swNoteWithoutDoc}, Case{stf, true, swTaskWithoutDoc}}) {
        TFrmFlowNotesTasks* w = frm->FrmFlowNotesTasks;
        w->pcNotesAndTasks->setCurrentIndex(c.TasksPage ? 1 : 0);
        // Values other than zero are planted here so that the zeros expected below must come from
        // UpdateNotesDockForPath.
        w->preHandle = 7;
        w->prePageNum = 3;
        // Stopped first, so that an active timer afterwards shows that this update started it.
        frm->TimerRefreshNotes->stop();
        frm->UpdateNotesDockForPath(c.Path);
        const PItemNodeInfo rec = FindItemNodeInfoByPath(c.Path);
        ASSERT_TRUE(rec) << c.Path.toStdString();
        EXPECT_EQ(w->ItemNodeInfo, rec);
        EXPECT_EQ(w->ShowNoteOrTask, c.Expected) << c.Path.toStdString() << " " << c.TasksPage;
        EXPECT_EQ(w->preHandle, 0u);
        EXPECT_EQ(w->prePageNum, 0);
        EXPECT_TRUE(frm->TimerRefreshNotes->isActive());
    }
}

} // namespace
