// The review status editor in the main window against the test review
// service: the subtree of a never-expanded sequence in one list, the
// editor's rules, and refusals set on the running service.
#include "reviewservice.h"
#include "sampleportal.h"
#include "testsupport.h"
#include "../mainwindow/mainwindow_fixture.h"

#include "core/model/defineunit.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/stubs_review.h"
#include "review/ovrixglobal.h"
#include "review/servicexml.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "review/windows/frmeditreviewstatus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QRegularExpression>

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

class ReviewEditorTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(m_home.isValid());
        m_oldHome = qgetenv("HOME");
        qputenv("HOME", m_home.path().toUtf8());
        QString error;
        ASSERT_TRUE(Service.LoadSeed(QStringLiteral(CORVANE_TEST_DATA) + "/review/eu-app-seed.xml", &error))
            << error.toStdString();
    }
    void TearDown() override
    {
        frm.reset();
        qputenv("HOME", m_oldHome);
        MainWindowTest::TearDown();
    }
    void Open(const QString& user = QStringLiteral("tester"))
    {
        sample = std::make_unique<TSamplePortal>(QStringLiteral(CORVANE_SAMPLES) + "/eu-app", "EU-APP", false,
                                                 QString(), QString(), &Service);
        sample->CurrentUser = user;
        frm = std::make_unique<TFrmMain>(QStringList{sample->HandshakeLink()});
        frm->resize(1200, 800);
        frm->show();
        TVirtualStringTree* toc = frm->VSTeCTDTOC->Tree();
        ASSERT_TRUE(WaitFor([&] { return toc->GetFirst() != nullptr && frm->Parser()->DownloadSTFFinished; }));
        ASSERT_TRUE(WaitFor([&] { return frm->OvrixTimerRuns > 0 && TThreadUpdateOVRIX::Pending() == 0; }));
        frm->pcLeft->setCurrentWidget(frm->tsSequenceView);
        sv = frm->VSTeCTDSV->Tree();
        ASSERT_TRUE(WaitFor([&] { return sv->GetFirst() != nullptr; }));
        ASSERT_TRUE(WaitFor([] { return TUpdateTreeOvrixThd::Pending() == 0; }));
    }
    PVirtualNode Find(const std::function<bool(const TItemNodeInfo&)>& match)
    {
        for (PVirtualNode n = sv->GetFirst(); n; n = sv->GetNext(n))
            if (const TItemNodeInfo* r = sv->GetNodeData<TItemNodeInfo>(n); r && match(*r))
                return n;
        return nullptr;
    }
    PVirtualNode Sequence(const QString& seq)
    {
        return Find([&](const TItemNodeInfo& r) {
            return r.NodeType == ntSubmission && r.SubmInfo && r.SubmInfo->SequenceNumber == seq;
        });
    }
    PVirtualNode Leaf(const QString& id)
    {
        return Find([&](const TItemNodeInfo& r) { return r.NodeType == ntLeaf && r.LeafInfo && r.LeafInfo->ID == id; });
    }
    // Opens the editor on the focused node, through the popup item `item` when
    // given; `act` works the shown editor (nullptr: cancel). The editor's result.
    int RunEditor(const std::function<void(TFrmEditReviewStatus&)>& act, const char* item = nullptr)
    {
        int result = -1;
        frm->RunReviewDialog = [&](QDialog* d) {
            auto* e = qobject_cast<TFrmEditReviewStatus*>(d);
            if (!e)
                return int(QDialog::Rejected);
            e->show();
            if (act)
                act(*e);
            else
                e->BtnCancel->click();
            result = e->isVisible() ? -2 : e->result(); // -2: still open
            e->hide();
            return result;
        };
        if (item) {
            const QList<QAction*> items = frm->findChildren<QAction*>(QString::fromLatin1(item));
            EXPECT_EQ(items.size(), 1) << item;
            if (!items.isEmpty()) {
                EXPECT_TRUE(items[0]->isEnabled()) << item;
                items[0]->trigger();
            }
        } else {
            frm->miSetReviewStatusClick();
        }
        return result;
    }
    static void Choose(TFrmEditReviewStatus& e, const QString& word)
    {
        e.CBReviewStatus->setCurrentIndex(e.CBReviewStatus->findText(word));
    }
    // The annotated objects of a sent status list, in order, as sent.
    static QStringList SentObjects(const TReviewRequest& r)
    {
        QStringList out;
        static const QRegularExpression object("<annotatedObject>.*?</annotatedObject>");
        const QString xml = r.Param("strReviewStatusXml");
        for (auto it = object.globalMatch(xml); it.hasNext();)
            out << it.next().captured(0);
        return out;
    }

    TContextReset m_reset;
    QTemporaryDir m_home;
    QByteArray m_oldHome;
    TTestReviewService Service;
    std::unique_ptr<TSamplePortal> sample;
    std::unique_ptr<TFrmMain> frm;
    TVirtualStringTree* sv = nullptr;
};

// "All subsections and documents" on a sequence never expanded: the sequence
// is built and everything below it that names a review object goes to the
// service in one list, each node before its children.
TEST_F(ReviewEditorTest, NeverExpandedSequenceSendsEverythingBelowItInOneList)
{
    Open();
    PVirtualNode seq = Sequence("0000");
    ASSERT_NE(seq, nullptr);
    sv->SetFocusedNode(seq);
    EXPECT_FALSE(IsFocusedNodeLoaded(sv));
    const int reads = Service.Requests("getSingleReviewStatus").size();

    const int result = RunEditor([](TFrmEditReviewStatus& e) {
        EXPECT_EQ(e.windowTitle(), "Review Status");
        EXPECT_EQ(e.CBReviewStatus->currentIndex(), -1); // no status yet
        EXPECT_TRUE(e.CBUpdateChildren->isChecked());
        EXPECT_FALSE(e.cbOnlySection->isEnabled());
        EXPECT_TRUE(e.BtnOK->isEnabled());
        Choose(e, "Q.C. Pass");
        e.BtnOK->click();
    }, "miSetReviewStatus");
    ASSERT_EQ(result, QDialog::Accepted) << Messages.join("\n").toStdString();
    EXPECT_TRUE(IsFocusedNodeLoaded(sv));

    ASSERT_EQ(Service.Requests("updateReviewStatusWS").size(), 1);
    EXPECT_TRUE(Service.Requests("updateReviewStatusWS")[0].Body.contains("Submission"));
    const QList<TReviewRequest> lists = Service.Requests("updateReviewStatusListWS");
    ASSERT_EQ(lists.size(), 1);
    const QStringList sent = SentObjects(lists[0]);

    // what the tree holds below the sequence now, in pre-order, skipping nodes without a kind
    QStringList expected;
    for (PVirtualNode n = sv->GetNext(seq); n && sv->GetParent(n) != sv->GetParent(seq); n = sv->GetNext(n)) {
        std::unique_ptr<TAnnotatedObject> o(frm->OvrixGlobal()->GetAnnotatedObjectByNode(sv, n));
        const TItemNodeInfo* r = sv->GetNodeData<TItemNodeInfo>(n);
        ASSERT_NE(r->NodeType, ntTempLoading) << "a placeholder is left below the sequence";
        if (!o || o->objectType.isEmpty())
            continue;
        o->eCTDPath = frm->Parser()->BackboneInfoManager->OvrixECTDPath;
        expected << o->ToXML();
    }
    EXPECT_GT(expected.size(), 10);
    EXPECT_EQ(sent.join("\n").toStdString(), expected.join("\n").toStdString());
    EXPECT_FALSE(sent.join("").contains("<objectType></objectType>"));
    // one read for the sequence, one per object below it
    EXPECT_EQ(Service.Requests("getSingleReviewStatus").size() - reads, 1 + expected.size());
    // stored: the sequence and every object below it
    EXPECT_EQ(Service.Count("reviewStatus"), 3 /* seeded, one outside 0000 */ + 1 + expected.size() - 2);
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join("\n").toStdString();
}

// On the study outline, the study composites below the node are built (and
// left collapsed), so their study documents take part.
TEST_F(ReviewEditorTest, StudyCompositesBelowTheNodeAreBuilt)
{
    Open();
    frm->pcLeft->setCurrentWidget(frm->tsStudyView);
    frm->pcStudyView->setCurrentWidget(frm->tsOutlineView);
    TVirtualStringTree* stf = frm->VSTSTF->Tree();
    ASSERT_TRUE(WaitFor([&] { return stf->GetFirst() != nullptr; }));
    const auto waiting = [stf](PVirtualNode n) {
        const TItemNodeInfo* first = stf->GetNodeData<TItemNodeInfo>(stf->GetFirstChild(n));
        return first && first->NodeType == ntTempLoading;
    };
    PVirtualNode composite = nullptr;
    for (PVirtualNode n = stf->GetFirst(); n && !composite; n = stf->GetNext(n))
        if (const TItemNodeInfo* r = stf->GetNodeData<TItemNodeInfo>(n);
            r && r->NodeType == ntSTFCompositeSection && waiting(n))
            composite = n;
    ASSERT_NE(composite, nullptr);
    PVirtualNode top = stf->GetParent(composite);
    ASSERT_NE(top, nullptr);
    stf->SetFocusedNode(top);

    ASSERT_EQ(RunEditor([](TFrmEditReviewStatus& e) {
                  Choose(e, "Need Attention");
                  e.BtnOK->click();
              }, "SetReviewStatus4"),
              QDialog::Accepted)
        << Messages.join("\n").toStdString();
    EXPECT_FALSE(waiting(composite));
    EXPECT_FALSE(stf->Expanded(composite));
    const QList<TReviewRequest> lists = Service.Requests("updateReviewStatusListWS");
    ASSERT_EQ(lists.size(), 1);
    const QString sent = SentObjects(lists[0]).join("\n");
    EXPECT_TRUE(sent.contains("<objectType>STFComposite</objectType>"));
    EXPECT_TRUE(sent.contains("<objectType>STFLeaf</objectType>")) << sent.toStdString();
    EXPECT_FALSE(sent.contains("<objectType></objectType>"));
}

// The editor's rules: no status chosen sends nothing; unticked only the node;
// a refused save or list keeps it open with its choice; "1" cannot apply.
TEST_F(ReviewEditorTest, EditorRules)
{
    Open();
    PVirtualNode seq = Sequence("0001");
    ASSERT_NE(seq, nullptr);
    sv->SetFocusedNode(seq);
    const auto writes = [this] {
        return Service.Requests("updateReviewStatusWS").size() + Service.Requests("updateReviewStatusListWS").size();
    };

    // Apply without a chosen status: nothing sent, the editor stays open
    EXPECT_EQ(RunEditor([](TFrmEditReviewStatus& e) { e.BtnOK->click(); }), -2);
    EXPECT_EQ(writes(), 0);

    // a refused save: the message, still open with the choice, Apply again works
    Service.SetHostile(TReviewHostile::Fault, "updateReviewStatusWS");
    EXPECT_EQ(RunEditor([&](TFrmEditReviewStatus& e) {
                  Choose(e, "Need Attention");
                  e.BtnOK->click();
                  EXPECT_TRUE(e.isVisible());
                  EXPECT_EQ(e.CBReviewStatus->currentText(), "Need Attention");
                  EXPECT_TRUE(e.BtnOK->isEnabled());
                  EXPECT_TRUE(e.BtnCancel->isEnabled());
                  EXPECT_TRUE(Service.Requests("updateReviewStatusListWS").isEmpty());
                  Service.ClearHostile();
                  e.BtnOK->click();
              }),
              QDialog::Accepted);
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_EQ(Messages[0], "The review service did not take the review status.");
    EXPECT_EQ(Service.Requests("updateReviewStatusListWS").size(), 1);

    // the list refused: the message, still open
    Messages.clear();
    Service.SetHostile(TReviewHostile::Fault, "updateReviewStatusListWS");
    EXPECT_EQ(RunEditor([&](TFrmEditReviewStatus& e) {
                  EXPECT_EQ(e.CBReviewStatus->currentText(), "Need Attention"); // the stored status
                  Choose(e, "Q.C. Pass");
                  e.BtnOK->click();
              }),
              -2);
    Service.ClearHostile();
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_EQ(Messages[0], "The review service did not take the review status.");

    // unticked: only the node's own status
    const int lists = Service.Requests("updateReviewStatusListWS").size();
    const int saves = Service.Requests("updateReviewStatusWS").size();
    EXPECT_EQ(RunEditor([](TFrmEditReviewStatus& e) {
                  Choose(e, "Q.C. Pass");
                  e.CBUpdateChildren->setChecked(false);
                  e.BtnOK->click();
              }),
              QDialog::Accepted);
    EXPECT_EQ(Service.Requests("updateReviewStatusWS").size(), saves + 1);
    EXPECT_EQ(Service.Requests("updateReviewStatusListWS").size(), lists);

    // a user with "1" sees the editor but cannot apply, with and without a status
    TUser* user = frm->OvrixGlobal()->GlobalUser;
    ASSERT_TRUE(user && user->privilege);
    user->privilege->reviewStatus = "1";
    for (PVirtualNode node : {seq, Sequence("0002")}) {
        sv->SetFocusedNode(node);
        const int before = writes();
        RunEditor([](TFrmEditReviewStatus& e) {
            EXPECT_FALSE(e.CBReviewStatus->isEnabled());
            EXPECT_FALSE(e.BtnOK->isEnabled());
            e.BtnOK->click();
            e.BtnCancel->click();
        });
        EXPECT_EQ(writes(), before);
    }
}

// The plain picker lists the service's words with none chosen; the caller
// reads the choice after OK.
TEST_F(ReviewEditorTest, PlainPickerOffersTheWords)
{
    Open();
    TFrmEditReviewStatusSimple picker(frm.get(), frm->NotesTasksHost());
    picker.show();
    EXPECT_EQ(picker.windowTitle(), "Review Status");
    EXPECT_EQ(picker.LblReviewStatus->text(), "Review Status:");
    QStringList words;
    for (int i = 0; i < picker.CBReviewStatus->count(); ++i)
        words << picker.CBReviewStatus->itemText(i);
    EXPECT_EQ(words, QStringList({"Not Reviewed", "Need Attention", "Q.C. Pass"}));
    EXPECT_EQ(picker.CBReviewStatus->currentIndex(), -1);
    picker.CBReviewStatus->setCurrentIndex(2);
    picker.BtnOK->click();
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(picker.CBReviewStatus->currentText(), "Q.C. Pass");
}

// The running service lowers a user's rights after the login and refuses the
// next writes (its control path): the quick status command gives the message
// and leaves no mark.
TEST_F(ReviewEditorTest, RefusalsSetOnTheRunningService)
{
    Open();
    PVirtualNode seq = Sequence("0000");
    ASSERT_NE(seq, nullptr);
    sv->SetExpanded(seq, true);
    ASSERT_TRUE(WaitFor([] { return TUpdateTreeOvrixThd::Pending() == 0; }));
    PVirtualNode leaf = Leaf("vlz0000-m23-qos");
    ASSERT_NE(leaf, nullptr);
    sv->SetFocusedNode(leaf);
    TItemNodeInfo* rec = sv->GetNodeData<TItemNodeInfo>(leaf);
    const QString before = rec->ReviewStatus;

    QNetworkAccessManager net;
    const auto control = [&](const QString& query) {
        QNetworkReply* reply = net.get(QNetworkRequest(QUrl(sample->Url("/review-control?" + query))));
        WaitFor([reply] { return reply->isFinished(); });
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return status;
    };
    ASSERT_EQ(control("user=tester&privileges=2,2,1"), 200);
    EXPECT_EQ(frm->OvrixGlobal()->GlobalUser->privilege->reviewStatus, "2"); // the viewer keeps what it read
    EXPECT_FALSE(frm->ReviewStatusMenuItemClick("Q.C. Pass"));
    EXPECT_EQ(rec->ReviewStatus, before);
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_EQ(Messages[0], "The review service did not take the review status.");

    ASSERT_EQ(control("user=tester&privileges=2,2,2"), 200);
    ASSERT_EQ(control("refuse-writes=1"), 200);
    EXPECT_FALSE(frm->ReviewStatusMenuItemClick("Q.C. Pass"));
    EXPECT_EQ(rec->ReviewStatus, before);
    EXPECT_EQ(Service.RefusalsLeft(), 0);
    EXPECT_TRUE(frm->ReviewStatusMenuItemClick("Q.C. Pass"));
    EXPECT_EQ(rec->ReviewStatus, "Q.C. Pass");

    // bad control requests change nothing
    EXPECT_EQ(control("user=nobody&privileges=2,2,2"), 400);
    EXPECT_EQ(control("user=tester&privileges=2,2,9"), 400);
    EXPECT_EQ(control("refuse-writes=-1"), 400);
    EXPECT_EQ(Service.RefusalsLeft(), 0);
}

} // namespace
