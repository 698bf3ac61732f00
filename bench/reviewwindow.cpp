/*
 * Times the review marks of a tree in the real main window against a local review service. The
 * service process starts first, the window then opens the application, and the expanded Sequences
 * tree supplies the objects that the seeded records name. Once those records are loaded, the
 * window is given the service's addresses and logged in. The fill, the refresh, two sets of
 * repaints and the filter button are timed in that order, each on the state the step before left.
 * Figures and error text gather in one ReviewWindowReport.
 */
#include "reviewwindow.h"

#include "load.h"
#include "reviewprocess.h"

#include "core/db/dmdb.h"
#include "core/folders/folders.h"
#include "core/lang/dmlang.h"
#include "core/model/applicationinfo.h"
#include "core/ovrix/ovrixconst.h"
#include "mainwindow/mainmessages.h"
#include "mainwindow/mainwindow.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "review/ovrixglobal.h"
#include "treeviews/toctree.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QToolButton>

#include <algorithm>
#include <vector>

namespace bench {

namespace {

// Works from nanoseconds to keep the fraction that elapsed() drops: 1500000 ns gives 1.5.
double Ms(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

// Returns after three turns in a row of under 1 ms each, or when ten minutes have passed. A slow
// turn sets the count back to zero: turns of 0.2, 0.3, 5, 0.1, 0.1 and 0.1 ms end after the sixth.
// The limit is tested between turns, so it does not cut a long one short.
void WaitIdle()
{
    QElapsedTimer limit;
    limit.start();
    int quiet = 0;
    while (quiet < 3 && limit.elapsed() < 600000) {
        QElapsedTimer turn;
        turn.start();
        // processEvents() leaves deferred deletes alone outside a running event loop, so they are
        // sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        quiet = turn.nsecsElapsed() < 1000000 ? quiet + 1 : 0;
    }
}

// Median of `runs` synchronous repaints of the view's viewport.
double PaintMs(QWidget* viewport, int runs)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        // repaint() paints before it returns, where update() would only queue the paint and leave
        // nothing to time.
        viewport->repaint();
        ms.push_back(Ms(t));
    }
    std::sort(ms.begin(), ms.end());
    // The middle of the sorted times, index 10 of 21; an even count takes the upper of the two
    // middle ones. runs must be at least 1.
    return ms[ms.size() / 2];
}

// The has-notes filter button pressed and released, each timed; false when
// the pressed filter does not narrow the Sequences tree to the noted leaves.
bool RunFilterButton(TFrmMain& frm, ReviewWindowReport& r)
{
    TVirtualStringTree* sv = frm.VSTeCTDSV->Tree();
    QToolButton* button = frm.tbtnHasNote2;
    button->setChecked(true);
    QElapsedTimer press;
    press.start();
    // setChecked() does not emit clicked, so the handler is called directly, which also keeps its
    // whole work between start and reading.
    frm.tbtnFNotReviewedClick(button);
    r.filterPressMs = Ms(press);
    bool plainShown = false, notedShown = false;
    for (PVirtualNode n = sv->GetFirst(); n; n = sv->GetNext(n)) {
        const TItemNodeInfo* rec = sv->GetNodeData<TItemNodeInfo>(n);
        if (!rec || rec->NodeType != ntLeaf || !sv->IsVisible(n))
            continue;
        ++r.filterShownLeaves;
        notedShown = notedShown || rec->HasNotes;
        plainShown = plainShown || !rec->HasNotes;
    }
    button->setChecked(false);
    QElapsedTimer release;
    release.start();
    frm.tbtnFNotReviewedClick(button);
    r.filterReleaseMs = Ms(release);
    // A filter that hides every leaf fails too, as at least one noted leaf must have been seen.
    // The last term checks that the other has-notes button is up after the release.
    return notedShown && !plainShown && !frm.tbtnHasNote->isChecked();
}

} // namespace

ReviewWindowReport RunReviewWindow(const QString& dir)
{
    ReviewWindowReport r;
    const QString app = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    if (!QFileInfo(app).isDir()) {
        r.error = "no such folder: " + dir;
        return r;
    }
    SetAppDirOverride(QCoreApplication::applicationDirPath());
    SetMainMessageDlgHook([](const QString&, const QString&, TMsgDlgType, TMsgDlgButtons, bool) { return mrOk; });
    {
        // The service is started before the window opens the application (and its database):
        // its records are read once the tree names them.
        ReviewSeed seed;
        ReviewServiceProcess server;
        // The server is started only when the seed has opened; whichever fails puts its reason in
        // r.error.
        if (!seed.Open(&r.error) || !server.Start(seed, &r.error, false))
            return r;
        // Made before the window and released after it, so it exists for the window's whole life.
        auto lang = std::make_unique<TDmLang>();
        auto frm = std::make_unique<TFrmMain>(QStringList{});
        frm->resize(1400, 900);
        frm->show();
        WaitIdle();
        frm->OpenApp(app);
        WaitIdle();
        // The first visit to the tab builds its tree, so the tab is shown and the events drained
        // before the tree is expanded and counted.
        frm->pcLeft->setCurrentWidget(frm->tsSequenceView);
        WaitIdle();
        TVirtualStringTree* sv = frm->VSTeCTDSV->Tree();
        sv->FullExpand();
        WaitIdle();
        r.nodes = sv->TotalCount();

        // The service's records name the tree's documents.
        seed.AddUser(QStringLiteral("userName=\"tester\""));
        TDmParse* parser = frm->Parser();
        TBackboneInfoManager* bm = parser->BackboneInfoManager.get();
        // Set before any object is built from a node, so that seeding and the later refresh run
        // under the same application number.
        bm->OvrixECTDNum = bm->OvrixECTDPath = QStringLiteral("BENCH-APP");
        TOvrixGlobal* g = frm->OvrixGlobal();
        for (PVirtualNode n = sv->GetFirst(); n; n = sv->GetNext(n)) {
            const TItemNodeInfo* rec = sv->GetNodeData<TItemNodeInfo>(n);
            if (!rec || rec->NodeType != ntLeaf)
                continue;
            // The returned object is owned here. A leaf that yields none gets no record and is
            // left out of r.leaves, which the final check compares with.
            std::unique_ptr<TAnnotatedObject> o(g->GetAnnotatedObjectByNode(sv, n));
            if (!o)
                continue;
            const QString object = o->ToXML();
            seed.Add("<reviewStatus><username>tester</username><status>Q.C. Pass</status>" + object + "</reviewStatus>");
            // Tested before the count goes up, so leaves 0, 10, 20 and so on get a note and a
            // task; 25 leaves give three of each.
            if (r.leaves % 10 == 0) {
                seed.Add("<note>" + object + "<comment>Checked</comment><author>tester</author><status>Open</status></note>");
                seed.Add("<task>" + object +
                         "<jobDescription>Review</jobDescription><createdBy>tester</createdBy>"
                         "<assignedTo>tester</assignedTo><status>Open</status></task>");
            }
            ++r.leaves;
        }
        if (!seed.Close(&r.error) || !server.LoadSeed(seed, &r.error))
            return r;
        bm->OvrixWebServiceURL = server.SoapURL();
        bm->UserServiceServlet = server.ServletURL();
        g->OvrixInteface->SetServiceURL(server.SoapURL());
        try {
            if (!g->LoginServiceServlet(server.ServletURL(), QStringLiteral("tester"))) {
                r.error = QStringLiteral("the test service did not log in its user");
                return r;
            }
        } catch (const EReviewServiceError& e) {
            r.error = e.Message();
            return r;
        }
        frm->isUserHasPrivilege = true;
        frm->UpdateTocReviewState();

        {
            // The fill alone, on a list of its own.
            TReviewStatusItemList probe;
            QElapsedTimer fill;
            fill.start();
            g->FillInReviewStatusItemList(sv, probe);
            r.fillMs = Ms(fill);
        }
        // Emptied so that r.items counts what this refresh put in.
        g->ReviewStatusItemsSeqV.Clear();
        // AnsweringMs() is a running total, so the refresh's share is a difference: 40 before and
        // 65 after give 25.
        const double before = server.AnsweringMs();
        QElapsedTimer refresh;
        refresh.start();
        g->UpdateItemNodeInfoIndicationInfo(sv, g->ReviewStatusItemsSeqV);
        r.refreshMs = Ms(refresh);
        r.serviceMs = server.AnsweringMs() - before;
        r.items = g->ReviewStatusItemsSeqV.Count();
        r.rssMb = PeakRssMb();
        // Without the constants this is an empty string, and any leaf with a non-empty status
        // counts as marked.
        const QString notReviewed = parser->OvrixConst ? parser->OvrixConst->ReviewRtatusNotReviewed : QString();
        for (PVirtualNode n = sv->GetFirst(); n; n = sv->GetNext(n)) {
            const TItemNodeInfo* rec = sv->GetNodeData<TItemNodeInfo>(n);
            if (rec && rec->NodeType == ntLeaf && rec->ReviewStatus != notReviewed)
                ++r.marked;
        }

        // The visible rows, with their marks and then without.
        QTreeView* view = frm->VSTeCTDSV;
        view->scrollToTop();
        // Stops at the first row whose top lies at or below the viewport's bottom, so a row cut
        // off there still counts: rows of 30 in a height of 100 have tops 0, 30, 60 and 90, which
        // makes four.
        for (QModelIndex i = view->indexAt(QPoint(1, 1)); i.isValid() && view->visualRect(i).top() < view->viewport()->height();
             i = view->indexBelow(i))
            ++r.rows;
        WaitIdle();
        r.paintMarkedMs = PaintMs(view->viewport(), 21);
        // Same rows, same scroll position: only this flag of the tree's handlers differs between
        // the two medians. It is set again before the filter is timed.
        frm->TocHandlers->Review.isUserHasPrivilege = false;
        r.paintPlainMs = PaintMs(view->viewport(), 21);
        frm->TocHandlers->Review.isUserHasPrivilege = true;
        r.paintRssMb = PeakRssMb();
        const bool filtered = RunFilterButton(*frm, r);
        r.filterRssMb = PeakRssMb();
        // The leaf count is tested as well because with no leaves 0 == 0 would pass for all
        // marked.
        r.ok = r.leaves > 0 && r.marked == r.leaves && filtered;
        if (r.marked != r.leaves)
            r.error = QString("%1 of %2 leaves marked").arg(r.marked).arg(r.leaves);
        else if (!filtered)
            r.error = QString("the has-notes button left %1 leaves, not only the noted ones").arg(r.filterShownLeaves);
        frm.reset();
        lang.reset();
    }
    SetMainMessageDlgHook({});
    SetAppDirOverride(QString());
    return r;
}

} // namespace bench
