/*
 * Times the review status report and the document list inside a real main window. The window opens
 * the application and expands its tree, the leaf nodes found there are turned into service
 * records, and the service, already running, loads them through LoadSeed. After the login the
 * report is shown, filtered, refilled and sorted, then the document list is shown, all under one
 * timer that is restarted for each step. Row counts are checked against the records seeded, so a
 * fast run that lists too little fails.
 */
#include "reviewlists.h"

#include "load.h"
#include "reviewprocess.h"

#include "core/folders/folders.h"
#include "core/lang/dmlang.h"
#include "mainwindow/mainmessages.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/stubs_review.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "review/ovrixglobal.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QTreeWidget>

namespace bench {

namespace {

double Ms(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

// Runs the event loop until three turns in a row each take under 1 ms, or 600,000 ms have passed.
// Turns of 5, 0.2, 0.3, 2, 0.1, 0.1 and 0.1 ms give quiet 0, 1, 2, 0, 1, 2, 3. The limit is looked
// at between turns, and reaching it is not reported.
void WaitIdle()
{
    QElapsedTimer limit;
    limit.start();
    int quiet = 0;
    while (quiet < 3 && limit.elapsed() < 600000) {
        QElapsedTimer turn;
        turn.start();
        // processEvents() outside a running event loop leaves deleteLater() objects waiting, so
        // their deletion is sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        quiet = turn.nsecsElapsed() < 1000000 ? quiet + 1 : 0;
    }
}

} // namespace

ReviewListsReport RunReviewLists(const QString& dir, int entries)
{
    ReviewListsReport r;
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
        // The seed has no records yet: Start needs its folder, and the false keeps the unfinished
        // file off the service's command line.
        if (!seed.Open(&r.error) || !server.Start(seed, &r.error, false))
            return r;
        auto lang = std::make_unique<TDmLang>();
        auto frm = std::make_unique<TFrmMain>(QStringList{});
        frm->resize(1400, 900);
        frm->show();
        WaitIdle();
        frm->OpenApp(app);
        WaitIdle();
        frm->pcLeft->setCurrentWidget(frm->tsSequenceView);
        WaitIdle();
        TVirtualStringTree* sv = frm->VSTeCTDSV->Tree();
        sv->FullExpand();
        WaitIdle();

        // The service's records name the tree's documents.
        seed.AddUser(QStringLiteral("userName=\"tester\""));
        TBackboneInfoManager* bm = frm->Parser()->BackboneInfoManager.get();
        bm->OvrixECTDNum = bm->OvrixECTDPath = QStringLiteral("BENCH-APP");
        TOvrixGlobal* g = frm->OvrixGlobal();
        for (PVirtualNode n = sv->GetFirst(); n; n = sv->GetNext(n)) {
            const TItemNodeInfo* rec = sv->GetNodeData<TItemNodeInfo>(n);
            if (!rec || rec->NodeType != ntLeaf)
                continue;
            // The returned object is owned here. A leaf without one is skipped and not counted in
            // r.leaves, which the report's rows are compared with later.
            std::unique_ptr<TAnnotatedObject> o(g->GetAnnotatedObjectByNode(sv, n));
            if (!o)
                continue;
            o->eCTDPath = bm->OvrixECTDPath;
            const QString object = o->ToXML();
            // Counted leaves 0, 3, 6 and so on need attention and the others pass, so two leaves
            // are enough to have both statuses.
            const QString status = r.leaves % 3 == 0 ? QStringLiteral("Need Attention") : QStringLiteral("Q.C. Pass");
            seed.Add("<reviewStatus><username>tester</username><status>" + status + "</status>" + object +
                     "</reviewStatus>");
            // Caps the document list: 20,000 leaves with entries at 9,000 give 20,000 statuses and
            // 9,000 entries, while 500 leaves give 500 of each.
            if (r.entries < entries) {
                seed.Add("<myReviewStatus><userName>tester</userName><reviewStatus><status>" + status + "</status>" +
                         object + "</reviewStatus></myReviewStatus>");
                ++r.entries;
            }
            ++r.leaves;
        }
        // Close writes the end tag and flushes the file, so it has to come before the service is
        // told to read it.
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

        // The report: shown (the marks refreshed, every submission open), then one filter.
        TFrmReviewStatusReport* report = frm->FrmReviewStatusReport;
        report->TreeView = sv;
        double before = server.AnsweringMs();
        QElapsedTimer t;
        t.start();
        report->FormShow();
        // Taken before the next AnsweringMs() call, whose own request would otherwise be part of
        // the show's time.
        r.reportShowMs = Ms(t);
        r.reportServiceMs = server.AnsweringMs() - before;
        r.reportRows = report->LVObjects->topLevelItemCount();
        t.start();
        report->CBShowObjects->setCurrentIndex(report->CBShowObjects->findText(QStringLiteral("Leafs Only")));
        r.reportFilterMs = Ms(t);
        r.reportFilteredRows = report->LVObjects->topLevelItemCount();
        // The show's own parts: the list filled with every row, and the first column's sort.
        t.start();
        // Called after reportFilteredRows is read, because filling again with empty filters
        // replaces the filtered rows that the final check relies on.
        report->FillStatusList(QString(), QString(), QString());
        r.reportFillMs = Ms(t);
        t.start();
        report->LVObjectsColumnClick(0);
        r.reportSortMs = Ms(t);
        r.reportRssMb = PeakRssMb();

        // My Document List: shown with the service's read.
        {
            // Lives in a block of its own, so it is gone before frm.reset() deletes the window it
            // was built on.
            TFrmDocumentList list(frm.get(), frm->NotesTasksHost(), g->MyReviewStatusList);
            list.TreeView = sv;
            before = server.AnsweringMs();
            t.start();
            list.FormShow();
            r.listShowMs = Ms(t);
            r.listServiceMs = server.AnsweringMs() - before;
            r.listRows = list.LVObjects->topLevelItemCount();
            if (!list.ServiceReadFailure.isEmpty())
                r.error = list.ServiceReadFailure;
        }
        // When both reads failed, this message replaces the list's; either one makes ok false
        // below.
        if (!report->ServiceReadFailure.isEmpty())
            r.error = report->ServiceReadFailure;
        r.listRssMb = r.rssMb = PeakRssMb();
        // With 1,200 leaves and 9,000 entries asked for, the filtered report and the list must
        // both show 1,200 rows.
        r.ok = r.error.isEmpty() && r.reportFilteredRows == r.leaves && r.listRows == r.entries;
        if (r.ok == false && r.error.isEmpty())
            r.error = QString("report %1 of %2 leaves, list %3 of %4 entries")
                          .arg(r.reportFilteredRows)
                          .arg(r.leaves)
                          .arg(r.listRows)
                          .arg(r.entries);
        // The window goes first, then the language object made before it, while the service runs
        // on until the block ends.
        frm.reset();
        lang.reset();
    }
    SetMainMessageDlgHook({});
    SetAppDirOverride(QString());
    return r;
}

} // namespace bench
