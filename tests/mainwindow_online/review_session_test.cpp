// The review session in the main window: an online open with the test review
// service logs in, applies the privileges, runs TimerOVRIX once and marks the
// sequence tree; expanding a sequence refreshes the marks below it.
#include "treeviews/treeimages.h"
#include "reviewservice.h"
#include "sampleportal.h"
#include "testsupport.h"
#include "../mainwindow/mainwindow_fixture.h"

#include "core/model/applicationinfo.h"
#include "core/model/defineunit.h"
#include "mainwindow/documents/contentpagecontrol.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/stubs_review.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "review/windows/frmedittask.h"
#include "review/windows/frmflownotestasks.h"
#include "treeviews/toctree.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

namespace {

template <class F>
bool WaitFor(F done, int ms = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class ReviewWindowTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(m_home.isValid());
        m_oldHome = qgetenv("HOME");
        qputenv("HOME", m_home.path().toUtf8());
        TReviewUser u;
        u.userName = "tester";
        Service.AddUser(u);
    }
    void TearDown() override
    {
        frm.reset();
        qputenv("HOME", m_oldHome);
        MainWindowTest::TearDown();
    }
    void Open(TSamplePortal& sample)
    {
        frm = std::make_unique<TFrmMain>(QStringList{sample.HandshakeLink()});
        frm->resize(1200, 800);
        frm->show();
        TVirtualStringTree* tree = frm->VSTeCTDTOC->Tree();
        ASSERT_TRUE(WaitFor([&] { return tree->GetFirst() != nullptr && frm->Parser()->DownloadSTFFinished; }));
        ASSERT_TRUE(WaitFor([&] { return frm->OvrixTimerRuns > 0 && TThreadUpdateOVRIX::Pending() == 0; }));
    }
    static bool Shown(QToolButton* b)
    {
        auto* bar = qobject_cast<QToolBar*>(b->parentWidget());
        for (QAction* a : bar->actions())
            if (bar->widgetForAction(a) == b)
                return a->isVisible() && !bar->isHidden();
        return false;
    }

    TContextReset m_reset;
    QTemporaryDir m_home;
    QByteArray m_oldHome;
    TTestReviewService Service;
    std::unique_ptr<TFrmMain> frm;
};

PItemNodeInfo LeafRecord(TVirtualStringTree* tree, const QString& id)
{
    for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNext(n)) {
        PItemNodeInfo r = tree->GetNodeData<TItemNodeInfo>(n);
        if (r && r->NodeType == ntLeaf && r->LeafInfo && r->LeafInfo->ID == id)
            return r;
    }
    return nullptr;
}

PVirtualNode SequenceNode(TVirtualStringTree* tree, const QString& seq)
{
    for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNext(n)) {
        PItemNodeInfo r = tree->GetNodeData<TItemNodeInfo>(n);
        if (r && r->NodeType == ntSubmission && r->SubmInfo && r->SubmInfo->SequenceNumber == seq)
            return n;
    }
    return nullptr;
}

TEST_F(ReviewWindowTest, FullPrivilegesShowTheReviewControlsAndMarks)
{
    QString error;
    ASSERT_TRUE(Service.LoadSeed(QStringLiteral(CORVANE_TEST_DATA) + "/review/eu-app-seed.xml", &error))
        << error.toStdString();
    TSamplePortal sample(QStringLiteral(CORVANE_SAMPLES) + "/eu-app", "EU-APP", false, {}, {}, &Service);
    Open(sample);
    EXPECT_EQ(frm->OvrixTimerRuns, 1);
    EXPECT_TRUE(frm->Collaboration1->menuAction()->isVisible());
    for (QToolButton* b : {frm->tbtnFNotReviewed, frm->tbtnHasNote, frm->tbtnHasTask, frm->tbtnMyAll,
                           frm->tbtnHasNote2})
        EXPECT_TRUE(Shown(b)) << b->objectName().toStdString();
    EXPECT_FALSE(Shown(frm->tbtnApprovedView));
    EXPECT_TRUE(frm->isUserHasPrivilege);
    EXPECT_EQ(frm->TocHandlers->Review.QCPass, "Q.C. Pass");
    EXPECT_TRUE(frm->TocHandlers->Review.UserLoggedIn);
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join("\n").toStdString();

    // the sequence tree: built with its tab, then marked by the service
    frm->pcLeft->setCurrentWidget(frm->tsSequenceView);
    TVirtualStringTree* sv = frm->VSTeCTDSV->Tree();
    ASSERT_TRUE(WaitFor([&] { return sv->GetFirst() != nullptr; }));
    ASSERT_TRUE(WaitFor([] { return TUpdateTreeOvrixThd::Pending() == 0; }));
    PVirtualNode first = SequenceNode(sv, "0000");
    ASSERT_NE(first, nullptr);
    sv->SetExpanded(first, true);
    ASSERT_TRUE(WaitFor([] { return TUpdateTreeOvrixThd::Pending() == 0; }));
    sv->FullExpand(first);
    ASSERT_TRUE(WaitFor([] { return TUpdateTreeOvrixThd::Pending() == 0; }));
    PItemNodeInfo clin = LeafRecord(sv, "vlz0000-m25-clin-over");
    PItemNodeInfo cover = LeafRecord(sv, "vlz0000-m1-cover");
    PItemNodeInfo qos = LeafRecord(sv, "vlz0000-m23-qos");
    PItemNodeInfo form = LeafRecord(sv, "vlz0000-m1-form");
    ASSERT_TRUE(clin && cover && qos && form);
    EXPECT_EQ(clin->ReviewStatus, "Q.C. Pass");
    EXPECT_EQ(form->ReviewStatus, "Need Attention");
    EXPECT_TRUE(cover->HasNotes);
    EXPECT_EQ(cover->UserName, "reviewer");
    EXPECT_TRUE(qos->HasTasks);
    EXPECT_EQ(qos->MyOpenTaskCount, "1");
    EXPECT_EQ(qos->UserName, "reviewer,tester");

    // expanding another sequence shows the status text and refreshes the marks below it
    PVirtualNode second = SequenceNode(sv, "0001");
    ASSERT_NE(second, nullptr);
    const int before = Service.Requests("getReviewStatusIndicationWS").size();
    sv->FullExpand(second);
    EXPECT_EQ(frm->RzStatusPane1->text(), QString()); // queued: not yet run
    ASSERT_TRUE(WaitFor([] { return TUpdateTreeOvrixThd::Pending() == 0; }));
    const QList<TReviewRequest> asked = Service.Requests("getReviewStatusIndicationWS");
    ASSERT_GT(asked.size(), before);
    EXPECT_TRUE(asked.last().Param("strAnnoObjectXml").contains("0001"));
    PItemNodeInfo added = LeafRecord(sv, "vlz0001-m25-clin-over-add");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->ReviewStatus, "Approved");
    EXPECT_TRUE(frm->RzStatusPane1->text().isEmpty());
}

// A review filter button puts its twin down with it and filters both trees;
// the approved filter alone makes the filter state "filtered".
TEST_F(ReviewWindowTest, FilterButtonsWorkInPairs)
{
    QString error;
    ASSERT_TRUE(Service.LoadSeed(QStringLiteral(CORVANE_TEST_DATA) + "/review/eu-app-seed.xml", &error));
    TSamplePortal sample(QStringLiteral(CORVANE_SAMPLES) + "/eu-app", "EU-APP", false, {}, {}, &Service);
    Open(sample);
    frm->pcLeft->setCurrentWidget(frm->tsSequenceView);
    TVirtualStringTree* sv = frm->VSTeCTDSV->Tree();
    ASSERT_TRUE(WaitFor([&] { return sv->GetFirst() != nullptr; }));
    sv->FullExpand();
    ASSERT_TRUE(WaitFor([] { return TUpdateTreeOvrixThd::Pending() == 0; }));

    frm->tbtnHasNote2->click(); // on the table of contents' tool bar
    EXPECT_TRUE(frm->tbtnHasNote2->isChecked());
    EXPECT_TRUE(frm->tbtnHasNote->isChecked());
    EXPECT_EQ(frm->tbtnHasNote2->property("ImageIndex").toInt(), 6);
    EXPECT_EQ(frm->tbtnHasNote->property("ImageIndex").toInt(), 6);
    EXPECT_EQ(frm->tbtnHasNote->icon().cacheKey(), ImageListReviewFilters()[6].cacheKey());
    EXPECT_EQ(frm->tbtnHasNote2->toolTip(), "Turn off the filter");
    EXPECT_TRUE(frm->GlobalFilter()->Filtered);
    // the sequence tree keeps the noted document and hides one without notes
    PVirtualNode cover = nullptr, form = nullptr;
    for (PVirtualNode n = sv->GetFirst(); n; n = sv->GetNext(n)) {
        const PItemNodeInfo r = sv->GetNodeData<TItemNodeInfo>(n);
        if (r && r->NodeType == ntLeaf && r->LeafInfo && r->LeafInfo->ID == "vlz0000-m1-cover")
            cover = n;
        if (r && r->NodeType == ntLeaf && r->LeafInfo && r->LeafInfo->ID == "vlz0000-m1-form")
            form = n;
    }
    ASSERT_TRUE(cover && form);
    EXPECT_TRUE(sv->IsVisible(cover));
    EXPECT_FALSE(sv->IsVisible(form));

    frm->tbtnHasNote->click(); // released from the other tool bar: both up
    EXPECT_FALSE(frm->tbtnHasNote2->isChecked());
    EXPECT_FALSE(frm->tbtnHasNote->isChecked());
    EXPECT_EQ(frm->tbtnHasNote2->property("ImageIndex").toInt(), 1);
    EXPECT_EQ(frm->tbtnHasNote2->icon().cacheKey(), ImageListReviewFilters()[1].cacheKey());
    EXPECT_FALSE(frm->GlobalFilter()->Filtered);
    EXPECT_TRUE(sv->IsVisible(form));

    // hidden, but the approved filter alone filters
    frm->tbtnApprovedView->setChecked(true);
    frm->tbtnFNotReviewedClick(frm->tbtnApprovedView);
    EXPECT_TRUE(frm->tbtnApprovedView2->isChecked());
    EXPECT_TRUE(frm->GlobalFilter()->Filtered);
}

// The tree popup's status items: "Approved" then "Q.C. Pass" are stored and
// marked; a refused write gives the message and no mark; without a user nothing is sent.
TEST_F(ReviewWindowTest, StatusItemsOfTheTreePopup)
{
    TSamplePortal sample(QStringLiteral(CORVANE_SAMPLES) + "/eu-app", "EU-APP", false, {}, {}, &Service);
    Open(sample);
    frm->pcLeft->setCurrentWidget(frm->tsSequenceView);
    TVirtualStringTree* sv = frm->VSTeCTDSV->Tree();
    ASSERT_TRUE(WaitFor([&] { return sv->GetFirst() != nullptr; }));
    sv->FullExpand();
    ASSERT_TRUE(WaitFor([] { return TUpdateTreeOvrixThd::Pending() == 0; }));
    PVirtualNode leaf = nullptr;
    for (PVirtualNode n = sv->GetFirst(); n && !leaf; n = sv->GetNext(n)) {
        const PItemNodeInfo r = sv->GetNodeData<TItemNodeInfo>(n);
        if (r && r->NodeType == ntLeaf && r->LeafInfo && r->LeafInfo->ID == "vlz0000-m1-form")
            leaf = n;
    }
    ASSERT_NE(leaf, nullptr);
    sv->SetFocusedNode(leaf);
    PItemNodeInfo rec = sv->GetNodeData<TItemNodeInfo>(leaf);

    ASSERT_TRUE(frm->ReviewStatusMenuItemClick("&Approved"));
    EXPECT_EQ(rec->ReviewStatus, "Approved");
    EXPECT_TRUE(rec->HasRegulatoryApproved);
    ASSERT_TRUE(frm->ReviewStatusMenuItemClick("Q.C. Pass"));
    EXPECT_EQ(rec->ReviewStatus, "Q.C. Pass");
    EXPECT_FALSE(rec->HasRegulatoryApproved);
    const QList<TReviewRequest> sent = Service.Requests("updateReviewStatusListWS");
    ASSERT_EQ(sent.size(), 2);
    EXPECT_TRUE(sent.last().Body.contains("Q.C. Pass"));
    EXPECT_TRUE(Messages.isEmpty());

    // refused by the service: the message, no mark
    Service.SetHostile(TReviewHostile::Fault, "updateReviewStatusListWS");
    EXPECT_FALSE(frm->ReviewStatusMenuItemClick("Need Attention"));
    Service.ClearHostile();
    EXPECT_EQ(rec->ReviewStatus, "Q.C. Pass");
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_EQ(Messages[0], "The review service did not take the review status.");

    // nobody logged in: nothing is sent
    frm->OvrixGlobal()->SetNoUser();
    const int before = Service.Requests().size();
    EXPECT_FALSE(frm->ReviewStatusMenuItemClick("Need Attention"));
    EXPECT_EQ(Service.Requests().size(), before);
    EXPECT_EQ(rec->ReviewStatus, "Q.C. Pass");
}

// The quick "Set Review Status" and "Set Regulatory Status" submenus of the
// trees' popup, opened through its handler: the statuses without the approval
// word, each stored and marked when clicked; Approved marks the approval.
TEST_F(ReviewWindowTest, TreePopupSubmenusSetTheLeafsStatus)
{
    TSamplePortal sample(QStringLiteral(CORVANE_SAMPLES) + "/eu-app", "EU-APP", false, {}, {}, &Service);
    Open(sample);
    QMenu* menu = frm->pmTOCPopup;
    const auto item = [menu](const char* name) { return menu->findChild<QAction*>(QString::fromLatin1(name)); };
    const struct
    {
        QWidget* page;
        TVirtualStringTreeView* view;
    } pages[] = {{frm->tsSequenceView, frm->VSTeCTDSV}, {frm->tsTOC, frm->VSTeCTDTOC}};
    int sent = 0;
    for (const auto& p : pages) {
        SCOPED_TRACE(p.page->objectName().toStdString());
        frm->pcLeft->setCurrentWidget(p.page);
        TVirtualStringTree* tree = p.view->Tree();
        ASSERT_TRUE(WaitFor([&] { return tree->GetFirst() != nullptr; }));
        tree->FullExpand();
        ASSERT_TRUE(WaitFor([] { return TUpdateTreeOvrixThd::Pending() == 0; }));
        PVirtualNode leaf = nullptr;
        for (PVirtualNode n = tree->GetFirst(); n && !leaf; n = tree->GetNext(n)) {
            const PItemNodeInfo r = tree->GetNodeData<TItemNodeInfo>(n);
            if (r && r->NodeType == ntLeaf && r->LeafInfo && r->LeafInfo->ID == "vlz0000-m1-form")
                leaf = n;
        }
        ASSERT_NE(leaf, nullptr);
        tree->SetFocusedNode(leaf);
        PItemNodeInfo rec = tree->GetNodeData<TItemNodeInfo>(leaf);

        emit menu->aboutToShow();
        QAction* quick = item("miSetReviewStatusLeaf");
        QAction* regulatory = item("SetRegulatoryStatus1");
        ASSERT_TRUE(quick && regulatory);
        EXPECT_TRUE(quick->isVisible() && quick->isEnabled());
        EXPECT_TRUE(regulatory->isVisible() && regulatory->isEnabled());
        EXPECT_FALSE(item("miSetReviewStatus")->isVisible());
        EXPECT_TRUE(item("miAddToMyDocumentList")->isVisible());
        QStringList captions;
        QAction* qcPass = nullptr;
        for (QAction* a : quick->menu()->actions()) {
            captions << a->text();
            if (a->text() == "Q.C. Pass")
                qcPass = a;
        }
        EXPECT_FALSE(captions.contains("Approved")) << captions.join(",").toStdString();
        ASSERT_NE(qcPass, nullptr) << captions.join(",").toStdString();
        QAction* approved = item("mniRegulatoryApproved1");
        ASSERT_NE(approved, nullptr);
        EXPECT_TRUE(approved->isEnabled());

        approved->trigger();
        EXPECT_EQ(rec->ReviewStatus, "Approved");
        EXPECT_TRUE(rec->HasRegulatoryApproved);
        qcPass->trigger();
        EXPECT_EQ(rec->ReviewStatus, "Q.C. Pass");
        EXPECT_FALSE(rec->HasRegulatoryApproved);
        const QList<TReviewRequest> requests = Service.Requests("updateReviewStatusListWS");
        ASSERT_EQ(requests.size(), sent + 2);
        EXPECT_TRUE(requests[sent].Body.contains("Approved"));
        EXPECT_TRUE(requests[sent + 1].Body.contains("Q.C. Pass"));
        EXPECT_TRUE(requests[sent + 1].Body.contains("vlz0000-m1-form"));
        sent += 2;
    }
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join("\n").toStdString();
}

// Privileges "2,2,0": the trees' popup keeps notes and tasks but offers
// neither the status items nor "Add To My Document List".
TEST_F(ReviewWindowTest, TreePopupFollowsThePrivileges)
{
    TReviewUser u;
    u.userName = "no-status";
    u.reviewStatus = "0";
    Service.AddUser(u);
    TSamplePortal sample(QStringLiteral(CORVANE_SAMPLES) + "/eu-app", "EU-APP", false, {}, {}, &Service);
    sample.CurrentUser = "no-status";
    Open(sample);
    frm->pcLeft->setCurrentWidget(frm->tsTOC);
    TVirtualStringTree* toc = frm->VSTeCTDTOC->Tree();
    toc->FullExpand();
    ASSERT_TRUE(WaitFor([] { return TUpdateTreeOvrixThd::Pending() == 0; }));
    PVirtualNode leaf = nullptr, section = nullptr;
    for (PVirtualNode n = toc->GetFirst(); n && !(leaf && section); n = toc->GetNext(n)) {
        const PItemNodeInfo r = toc->GetNodeData<TItemNodeInfo>(n);
        if (!leaf && r && r->NodeType == ntLeaf && r->LeafInfo && r->LeafInfo->operation != "delete")
            leaf = n;
        if (!section && r && r->NodeType == ntSection && toc->GetNodeLevel(n) > 3)
            section = n;
    }
    ASSERT_TRUE(leaf && section);
    QMenu* menu = frm->pmTOCPopup;
    const auto visible = [menu](const char* name) {
        return menu->findChild<QAction*>(QString::fromLatin1(name))->isVisible();
    };
    for (PVirtualNode n : {leaf, section}) {
        toc->SetFocusedNode(n);
        emit menu->aboutToShow();
        if (n == leaf) {
            EXPECT_TRUE(visible("miNotes"));
            EXPECT_TRUE(visible("miTasks"));
        }
        for (const char* name :
             {"miAddToMyDocumentList", "miSetReviewStatus", "miSetReviewStatusLeaf", "SetRegulatoryStatus1"})
            EXPECT_FALSE(visible(name)) << name;
    }
}

// The notes pane's "Mark as" buttons set the status of the active tab's
// document: sent with a user, nothing without one.
TEST_F(ReviewWindowTest, MarkButtonsSetTheActiveDocumentsStatus)
{
    TSamplePortal sample(QStringLiteral(CORVANE_SAMPLES) + "/eu-app", "EU-APP", false, {}, {}, &Service);
    Open(sample);
    TVirtualStringTree* toc = frm->VSTeCTDTOC->Tree();
    toc->FullExpand();
    ASSERT_TRUE(WaitFor([] { return TUpdateTreeOvrixThd::Pending() == 0; }));
    PItemNodeInfo rec = nullptr;
    for (PVirtualNode n = toc->GetFirst(); n && !rec; n = toc->GetNext(n)) {
        const PItemNodeInfo r = toc->GetNodeData<TItemNodeInfo>(n);
        if (r && r->NodeType == ntLeaf && r->LeafInfo && r->LeafInfo->ID == "vlz0000-m23-qos")
            rec = r;
    }
    ASSERT_NE(rec, nullptr);
    // without a tab the buttons are disabled and send nothing
    for (QToolButton* b : {frm->tbtnSetRevStatusSubmReady, frm->tbtnSetRevStatusNeedFix, frm->tbtnAddNotePLV,
                           frm->tbntAddTaskDocLV})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    frm->tbtnSetRevStatusSubmReady->click();
    EXPECT_TRUE(Service.Requests("updateReviewStatusListWS").isEmpty());
    frm->OpenDocFile(rec, true);
    ASSERT_TRUE(WaitFor([&] { return !frm->OpenedItemNodeInfoList.isEmpty(); }));
    EXPECT_TRUE(frm->tbtnSetRevStatusSubmReady->isEnabled());

    frm->tbtnSetRevStatusSubmReady->click();
    const QList<TReviewRequest> sent = Service.Requests("updateReviewStatusListWS");
    ASSERT_EQ(sent.size(), 1) << Messages.join("\n").toStdString();
    EXPECT_TRUE(sent[0].Body.contains("Q.C. Pass"));
    EXPECT_TRUE(sent[0].Body.contains("vlz0000-m23-qos"));
    // the tab popup's status items do the same
    QAction* needAttention = frm->pmPageContent->findChild<QAction*>("NeedAttention1");
    ASSERT_NE(needAttention, nullptr);
    needAttention->trigger();
    const QList<TReviewRequest> again = Service.Requests("updateReviewStatusListWS");
    ASSERT_EQ(again.size(), 2);
    EXPECT_TRUE(again[1].Body.contains("Need Attention"));
    EXPECT_TRUE(again[1].Body.contains("vlz0000-m23-qos"));

    frm->OvrixGlobal()->SetNoUser();
    const int before = Service.Requests().size();
    frm->tbtnSetRevStatusNeedFix->click();
    EXPECT_EQ(Service.Requests().size(), before);
    // the last tab closed: disabled again
    frm->CloseThisTab1Click();
    EXPECT_EQ(frm->pcContent->count(), 0);
    EXPECT_FALSE(frm->tbtnSetRevStatusSubmReady->isEnabled());
}

// The start asks each whole-application query once; a service that goes away is said in
// the status line and logged once, and the line clears when it answers again.
TEST_F(ReviewWindowTest, StartAsksOnceAndAnAbsentServiceIsSaidUntilItAnswers)
{
    TSamplePortal sample(QStringLiteral(CORVANE_SAMPLES) + "/eu-app", "EU-APP", false, {}, {}, &Service);
    Open(sample);
    ASSERT_TRUE(WaitFor([] { return TUpdateTreeOvrixThd::Pending() == 0 && TThreadUpdateOVRIX::Pending() == 0; }));
    for (const char* op : {"getNoteIndicationWS", "getTaskIndicationWS", "getReviewStatusIndicationWS"})
        EXPECT_EQ(Service.Requests(op).size(), 1) << op << "\n" << Service.LogLines().join('\n').toStdString();
    EXPECT_EQ(Service.Requests("login").size(), 2); // the show handler's and the review start-up's
    EXPECT_TRUE(frm->lblReachability->isHidden());

    // away: a command fails, the line says so, the probes that fail too add no log line
    PItemNodeInfo rec = LeafRecord(frm->VSTeCTDTOC->Tree(), "vlz0000-m23-qos");
    ASSERT_NE(rec, nullptr);
    frm->OpenDocFile(rec, true);
    ASSERT_TRUE(WaitFor([&] { return !frm->OpenedItemNodeInfoList.isEmpty(); }));
    frm->TimerReviewProbe->setInterval(50);
    TLogCapture log;
    sample.ReviewDown = true;
    const qsizetype servedBefore = sample.Served().size();
    frm->tbtnSetRevStatusSubmReady->click();
    ASSERT_TRUE(WaitFor([&] { return !frm->lblReachability->isHidden(); }, 10000));
    EXPECT_EQ(frm->lblReachability->text(), "The review service is not reachable.");
    ASSERT_TRUE(WaitFor([&] { return sample.Served().size() >= servedBefore + 4; }, 10000)); // the probes
    EXPECT_EQ(log.Text().count("The review service is not reachable: "), 1) << log.Text().toStdString();

    // back: the next probe clears the line
    sample.ReviewDown = false;
    ASSERT_TRUE(WaitFor([&] { return frm->lblReachability->isHidden(); }, 10000));
    EXPECT_FALSE(frm->TimerReviewProbe->isActive());
}

TEST_F(ReviewWindowTest, ThreeZerosHideTheReviewControls)
{
    TReviewUser u;
    u.userName = "nobody-rights";
    u.reviewNote = u.createTask = u.reviewStatus = "0";
    Service.AddUser(u);
    TSamplePortal sample(QStringLiteral(CORVANE_SAMPLES) + "/eu-app", "EU-APP", false, {}, {}, &Service);
    sample.CurrentUser = "nobody-rights";
    Open(sample);
    EXPECT_EQ(frm->OvrixTimerRuns, 1);
    EXPECT_FALSE(frm->Collaboration1->menuAction()->isVisible());
    for (QToolButton* b : {frm->tbtnFNotReviewed, frm->tbtnHasNote, frm->tbtnHasTask, frm->tbtnMyAll,
                           frm->tbtnHasNote2, frm->tbtnMyAll2})
        EXPECT_FALSE(Shown(b)) << b->objectName().toStdString();
    EXPECT_TRUE(frm->tbarFlowingTool->isHidden());
    EXPECT_TRUE(frm->tlbSVAnnotation->isHidden());
    EXPECT_FALSE(frm->isUserHasPrivilege);
    ASSERT_NE(frm->OvrixGlobal()->GlobalUser, nullptr);
}

// Each task button opens one task editor: the notes window's "New" is not
// also bound to the notes pane's "Add Task to Document".
TEST_F(ReviewWindowTest, EachTaskButtonOpensOneEditor)
{
    TSamplePortal sample(QStringLiteral(CORVANE_SAMPLES) + "/eu-app", "EU-APP", false, {}, {}, &Service);
    Open(sample);
    TVirtualStringTree* toc = frm->VSTeCTDTOC->Tree();
    toc->FullExpand();
    ASSERT_TRUE(WaitFor([] { return TUpdateTreeOvrixThd::Pending() == 0; }));
    PItemNodeInfo rec = LeafRecord(toc, "vlz0000-m23-qos");
    ASSERT_NE(rec, nullptr);
    frm->OpenDocFile(rec, true);
    ASSERT_TRUE(WaitFor([&] { return !frm->OpenedItemNodeInfoList.isEmpty(); }));
    int editors = 0;
    frm->RunReviewDialog = [&](QDialog* d) {
        if (qobject_cast<TFrmEditTask*>(d))
            ++editors;
        return int(QDialog::Rejected);
    };
    frm->tbntAddTaskDocLV->click();
    EXPECT_EQ(editors, 1);
    ASSERT_TRUE(frm->FrmFlowNotesTasks);
    QToolButton* newTask = frm->FrmFlowNotesTasks->tbtnAddTask;
    ASSERT_TRUE(newTask->isEnabled());
    newTask->click();
    EXPECT_EQ(editors, 2);
    EXPECT_TRUE(Service.Requests("saveTaskWS").isEmpty());
}

TEST_F(ReviewWindowTest, BlankUserNameHidesTheReviewControls)
{
    TSamplePortal sample(QStringLiteral(CORVANE_SAMPLES) + "/eu-app", "EU-APP", false, {}, {}, &Service);
    sample.CurrentUser = " ";
    Open(sample);
    EXPECT_EQ(frm->OvrixTimerRuns, 1);
    EXPECT_EQ(frm->OvrixGlobal()->GlobalUser, nullptr);
    EXPECT_FALSE(frm->isUserHasPrivilege);
    EXPECT_FALSE(frm->Parser()->BackboneInfoManager->OvrixWebServiceURL.isEmpty());
    EXPECT_TRUE(Service.Requests("login").isEmpty());
    EXPECT_TRUE(Service.Requests("test").isEmpty());
    EXPECT_FALSE(frm->Collaboration1->menuAction()->isVisible());
    for (QToolButton* b : {frm->tbtnFNotReviewed, frm->tbtnHasNote, frm->tbtnHasTask, frm->tbtnMyAll,
                           frm->tbtnFNotReviewed2, frm->tbtnHasNote2, frm->tbtnHasTask2, frm->tbtnMyAll2})
        EXPECT_FALSE(Shown(b)) << b->objectName().toStdString();
    EXPECT_TRUE(frm->tlbSVAnnotation->isHidden());
    EXPECT_TRUE(frm->tlbTOCAnnotation->isHidden());
    for (const char* name : {"miNotes", "miTasks", "miReviewStatusReport", "miSetReviewStatus"})
        for (QAction* a : frm->findChildren<QAction*>(name))
            EXPECT_FALSE(a->isVisible()) << name;
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join("\n").toStdString();
}

TEST_F(ReviewWindowTest, StoppedServiceWarnsOnceAndKeepsTheMenusHidden)
{
    Service.SoapEnabled = false;
    TSamplePortal sample(QStringLiteral(CORVANE_SAMPLES) + "/eu-app", "EU-APP", false, {}, {}, &Service);
    Open(sample);
    EXPECT_EQ(frm->OvrixTimerRuns, 1); // also after the failed start-up
    ASSERT_EQ(Messages.size(), 1) << Messages.join("\n").toStdString();
    EXPECT_TRUE(Messages[0].startsWith("The TESSARA Corvnae kestrum is unable to connect to the Annotation Service"));
    EXPECT_EQ(Titles[0], "TESSARA Fyldo Viewer");
    EXPECT_EQ(Types[0], mtWarning);
    EXPECT_FALSE(frm->Collaboration1->menuAction()->isVisible());
    EXPECT_FALSE(Shown(frm->tbtnHasNote));
    EXPECT_EQ(frm->OvrixGlobal()->GlobalUser, nullptr);
    EXPECT_TRUE(frm->Parser()->BackboneInfoManager->OvrixWebServiceURL.isEmpty());
    // no refresh reaches the service afterwards
    const int before = Service.Requests().size();
    frm->pcLeft->setCurrentWidget(frm->tsSequenceView);
    ASSERT_TRUE(WaitFor([&] { return frm->VSTeCTDSV->Tree()->GetFirst() != nullptr; }));
    ASSERT_TRUE(WaitFor([] { return TUpdateTreeOvrixThd::Pending() == 0; }));
    EXPECT_EQ(Service.Requests().size(), before);
}

} // namespace
