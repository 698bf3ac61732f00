// "Add To My Document List", My Document List and the review status report
// in the main window, with the test review service on 127.0.0.1.
#include "reviewservice.h"
#include "sampleportal.h"
#include "testsupport.h"
#include "../mainwindow/mainwindow_fixture.h"

#include "core/model/applicationinfo.h"
#include "core/model/defineunit.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/stubs_review.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "platform/virtualtree/virtualstringtreeview.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QTabWidget>
#include <QTreeWidget>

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

class ReviewListsTest : public MainWindowTest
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

    TContextReset m_reset;
    QTemporaryDir m_home;
    QByteArray m_oldHome;
    TTestReviewService Service;
    std::unique_ptr<TFrmMain> frm;
};

TEST_F(ReviewListsTest, AddASequenceOnceThenListAndReportIt)
{
    TSamplePortal sample(QStringLiteral(CORVANE_SAMPLES) + "/eu-app", "EU-APP", false, {}, {}, &Service);
    Open(sample);
    frm->pcLeft->setCurrentWidget(frm->tsSequenceView);
    TVirtualStringTree* sv = frm->VSTeCTDSV->Tree();
    ASSERT_TRUE(WaitFor([&] { return sv->GetFirst() != nullptr; }));
    PVirtualNode seq = nullptr;
    for (PVirtualNode n = sv->GetFirst(); n && !seq; n = sv->GetNext(n)) {
        const PItemNodeInfo r = sv->GetNodeData<TItemNodeInfo>(n);
        if (r && r->NodeType == ntSubmission && r->SubmInfo && r->SubmInfo->SequenceNumber == "0000")
            seq = n;
    }
    ASSERT_NE(seq, nullptr);
    ASSERT_FALSE(sv->Expanded(seq));
    sv->SetFocusedNode(seq);

    // a never-opened sequence: every document below it, in one request; the node stays closed
    ASSERT_TRUE(frm->miAddToMyDocumentListClick());
    EXPECT_FALSE(sv->Expanded(seq));
    ASSERT_EQ(Service.Requests("saveOrUpdateMyReviewStatusListWS").size(), 1);
    sv->FullExpand(seq);
    QSet<QString> leafIds;
    sv->IterateSubtree(seq, [&](TVirtualStringTree*, PVirtualNode n, bool&) {
        const PItemNodeInfo r = sv->GetNodeData<TItemNodeInfo>(n);
        if (r && r->NodeType == ntLeaf && r->LeafInfo)
            leafIds.insert(r->LeafInfo->ID);
    });
    ASSERT_GT(leafIds.size(), 2);
    EXPECT_EQ(Service.Count("myReviewStatus"), leafIds.size());

    // again: nothing new, nothing sent
    ASSERT_TRUE(frm->miAddToMyDocumentListClick());
    EXPECT_EQ(Service.Requests("saveOrUpdateMyReviewStatusListWS").size(), 1);
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join("\n").toStdString();

    // the list shows them with their titles
    int rows = -1;
    QStringList titles;
    frm->RunReviewDialog = [&](QDialog* d) {
        auto* list = qobject_cast<TFrmDocumentList*>(d);
        if (!list)
            return 0;
        list->FormShow();
        rows = list->LVObjects->topLevelItemCount();
        for (int i = 0; i < rows; ++i)
            titles << list->LVObjects->topLevelItem(i)->text(4);
        return 1;
    };
    frm->miMyDocumentListClick();
    EXPECT_EQ(rows, leafIds.size());
    EXPECT_FALSE(titles.contains(QString()));

    // the report on the sequence tree; "Moduless Only" keeps the modules
    frm->miReviewStatusReportClick();
    TFrmReviewStatusReport* report = frm->FrmReviewStatusReport;
    ASSERT_TRUE(report && report->isVisible());
    EXPECT_GT(report->LVObjects->topLevelItemCount(), leafIds.size());
    report->CBShowObjects->setCurrentIndex(report->CBShowObjects->findText("Moduless Only"));
    ASSERT_GT(report->LVObjects->topLevelItemCount(), 0);
    for (int i = 0; i < report->LVObjects->topLevelItemCount(); ++i)
        EXPECT_EQ(report->LVObjects->topLevelItem(i)->text(0), "Module");
    report->close();
}

TEST_F(ReviewListsTest, AnAddTheServiceRefusesSaysSo)
{
    TSamplePortal sample(QStringLiteral(CORVANE_SAMPLES) + "/eu-app", "EU-APP", false, {}, {}, &Service);
    Open(sample);
    TVirtualStringTree* toc = frm->VSTeCTDTOC->Tree();
    PVirtualNode leaf = nullptr;
    toc->FullExpand();
    for (PVirtualNode n = toc->GetFirst(); n && !leaf; n = toc->GetNext(n)) {
        const PItemNodeInfo r = toc->GetNodeData<TItemNodeInfo>(n);
        if (r && r->NodeType == ntLeaf)
            leaf = n;
    }
    ASSERT_NE(leaf, nullptr);
    frm->pcLeft->setCurrentWidget(frm->tsTOC);
    toc->SetFocusedNode(leaf);
    // the user's rights lowered at the service after the login: the service refuses
    TReviewUser lowered;
    lowered.userName = "tester";
    lowered.reviewStatus = "0";
    Service.AddUser(lowered);
    EXPECT_FALSE(frm->miAddToMyDocumentListClick());
    ASSERT_EQ(Service.Requests("saveOrUpdateMyReviewStatusListWS").size(), 1);
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_EQ(Messages[0], "The documents were not added to My Document List: the review service did not take them.");
    EXPECT_EQ(Service.Count("myReviewStatus"), 0);
}

} // namespace
