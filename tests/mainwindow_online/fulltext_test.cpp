// The search worker's full-text request against the sample portal on
// 127.0.0.1: the portal's list, an empty element, a body that is not XML, a
// status 500 and a stalled reply; the walk goes on in every case.
#include "sampleportal.h"
#include "testsupport.h"

#include "core/model/applicationinfo.h"
#include "core/online/handshake.h"
#include "core/online/portalhttp.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "treeviews/searchthread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

// Stands in for the window that shows the results. Being a QObject as well, one instance can serve
// the worker both as its Sink and as its UiContext. Hits holds bare node pointers into the tree
// that was searched, so they are of use only while that Fixture lives.
class RecordingSink : public QObject, public ISearchSink
{
public:
    QList<PVirtualNode> Hits;
    bool Completed = false, Stopped = false, Finished = false;
    void SearchStarted(bool) override {}
    void AddHit(TVirtualStringTree*, PVirtualNode n, bool) override { Hits << n; }
    void SearchCompleted(bool) override { Completed = true; }
    void SearchCompletedEnd(bool) override {}
    void SearchStopped(bool) override { Stopped = true; }
    void SearchStoppedEnd(bool) override {}
    void SearchFinished() override { Finished = true; }
};

// Two leaf rows under one sequence. Members are destroyed in reverse order, so Tree goes before
// Seq, to which the node records point through SubmInfo.
struct Fixture
{
    TSubmissionInfo Seq;
    TVirtualStringTree Tree;
    PVirtualNode A = nullptr, B = nullptr;
    Fixture()
    {
        Seq.SequenceNumber = "0000";
        // Comes before the first Leaf call, which reads each new node's data as a TItemNodeInfo
        // and fills it in.
        Tree.SetNodeDataType<TItemNodeInfo>();
        // Paths are stored with backslashes while the portal's names use "/". The "list only" case
        // gets its row only if the comparison bridges the two.
        A = Leaf("Clinical overview", "0000\\m2\\25-clin-over\\clinical-overview.pdf");
        B = Leaf("Quality overall summary", "0000\\m2\\23-qos\\quality-overall-summary.pdf");
    }
    PVirtualNode Leaf(const QString& title, const QString& rel)
    {
        TLeafInfo* L = Seq.NewLeafInfo();
        L->title = title;
        L->relativePath = rel;
        L->xlink_href = rel;
        L->SubmInfo = &Seq;
        PVirtualNode n = Tree.AddChild(nullptr);
        TItemNodeInfo* r = Tree.GetNodeData<TItemNodeInfo>(n);
        r->NodeType = ntLeaf;
        r->LeafInfo = L;
        return n;
    }
};

// Runs one full-text search for the criterion over the fixture.
QList<PVirtualNode> Search(Fixture& f, const QString& url, const QString& criterion, TFullTextSearchResult& result)
{
    // Declared before the worker, so it outlives the worker, which holds pointers to it.
    RecordingSink sink;
    TSearchThread w;
    w.IsTocView = true;
    w.myVSTeCTD = &f.Tree;
    w.searchCriteria = criterion;
    w.isFullTextSearch = true;
    w.fullTextSearchCallbackURL = url;
    w.FullTextSearchResult = &result;
    w.Sink = &sink;
    w.UiContext = &sink;
    w.CompletionWaitMs = 0;
    w.start();
    QElapsedTimer t;
    t.start();
    // Events of this thread must keep running while the worker works. The 20 s limit turns a hang
    // into a failed check below.
    while (!w.isFinished() && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(w.isFinished());
    // No events are processed after the loop, so both flags must have been set by the time the
    // worker has ended.
    EXPECT_TRUE(sink.Completed);
    EXPECT_TRUE(sink.Finished);
    return sink.Hits;
}

TEST(FullTextSearch, PortalAnswers)
{
    TSamplePortal portal(QStringLiteral(CORVANE_SAMPLES "/eu-app"), "EU-1");
    THttpSettings quick = GetHttpSettings();
    // Lets the stalled case give up after about a second, far inside the 20 s that Search waits.
    quick.LowSpeedTimeSeconds = 1;
    SetHttpSettings(quick);
    struct Case
    {
        const char* name;
        std::function<TPortalReply(const QString&)> answer; // unset: the portal's own list
        QString criterion;
        int hits;               // rows listed
        bool logged;            // the failure line
        // Counts blank names too: "empty element" expects 2 names but 0 rows, so blanks are passed
        // over when matching, not when the reply is read.
        int names;              // file names the result holds
    };
    const auto body = [](const QByteArray& b) {
        // Captures the bytes by value, since the portal calls this long after the argument of body
        // is gone.
        return [b](const QString&) {
            TPortalReply r;
            r.Body = b;
            return r;
        };
    };
    // In the three failing cases "summary" still finds one row through the title "Quality overall
    // summary", with no names from the portal.
    const std::vector<Case> cases = {
        // "overview" names clinical-overview.pdf; its title matches as well: one row.
        {"list", {}, "overview", 1, false, 3},
        // A name found only by the portal, the criterion matches no title.
        {"list only", body("<r><f>0000/m2/23-qos/quality-overall-summary.pdf</f></r>"), "zzz", 1, false, 1},
        // An empty element would be contained in every path: skipped.
        {"empty element", body("<r><f></f><f>  </f></r>"), "zzz", 0, false, 2},
        {"not xml", body("this is <<< no xml"), "summary", 1, true, 0},
        {"status 500",
         [](const QString&) {
             TPortalReply r;
             r.Status = 500;
             r.Reason = "Internal Server Error";
             return r;
         },
         "summary", 1, true, 0},
        {"stalled",
         [](const QString&) {
             TPortalReply r;
             r.Body = "<r><f>x</f></r>";
             // The body is well-formed, yet its name "x" must not reach the result: 0 names are
             // expected.
             r.StallAfterHeaders = true;
             return r;
         },
         "summary", 1, true, 0},
    };
    for (const Case& c : cases) {
        // Assigned on each pass, so an unset answer also clears the one before it.
        portal.FullTextAnswer = c.answer;
        Fixture f;
        TFullTextSearchResult result;
        TLogCapture log;
        const QString url = portal.Url("/getfulltextsearch?keyword=") + QUrl::toPercentEncoding(c.criterion);
        const QList<PVirtualNode> hits = Search(f, url, c.criterion, result);
        EXPECT_EQ(hits.size(), c.hits) << c.name;
        EXPECT_EQ(result.FileNameList->Count(), c.names) << c.name;
        // Checked both ways: replies that can be read, blank elements included, must not log the
        // failure.
        EXPECT_EQ(log.Text().contains("Error occured when Getting FullText-Search Result: "), c.logged)
            << c.name << " " << log.Text().toStdString();
        EXPECT_TRUE(log.Text().contains("The fulltext search request url is ")) << c.name;
    }
    // At least one request for each of the six cases, the failing ones included.
    EXPECT_GE(portal.Count("getfulltextsearch"), 6);
    // The checks above do not leave the test when they fail, so the short time limit is still
    // replaced by the defaults.
    SetHttpSettings(THttpSettings());
}

} // namespace
