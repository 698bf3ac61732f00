/*
 * Times three review windows, for tasks, notes and note searching, without the main window.
 * Generated notes and tasks go through a ReviewSeed to the service process; one facade logs in and
 * reaches the windows through TBenchHost, which answers their other calls with fixed values. Each
 * window is built, shown and filtered in its own block and adds one ReviewNotesTiming, so it is
 * gone before the next begins. The run passes when no error was kept and each report listed at
 * least one row.
 */
#include "reviewnotes.h"

#include "generator.h"
#include "load.h"
#include "reviewprocess.h"

#include "core/model/applicationinfo.h"
#include "parsing/dmparse.h"
#include "review/ovrixinterface.h"
#include "review/windows/notestaskshost.h"
#include "review/windows/reviewreports.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QTreeWidget>

namespace bench {

namespace {

const QString kApp = QStringLiteral("BENCH-APP");

// The main window's part for the reports: the facade, no dialogs.
class TBenchHost : public INotesTasksHost
{
public:
    TOvrixInterface* facade = nullptr;
    TOvrixInterface* Facade() override { return facade; }
    // The user comes from the facade, so SetGlobalUser has to be called before a window asks for
    // it; without a facade the answer is null.
    TUser* User() override { return facade ? facade->GlobalUser() : nullptr; }
    void SetRefreshTimer(bool) override {}
    quintptr ActiveTabId() override { return 0; }
    int CurrentPageNum() override { return 0; }
    void GoToPage(int) override {}
    std::unique_ptr<TAnnotatedObject> GetAnnotatedObject(TItemNodeInfo*) override { return nullptr; }
    void RefreshIndications() override {}
    QString DisplayText(const TItemNodeInfo*) override { return QString(); }
    bool CurrentViewShown() override { return true; }
    QString ParentModuleName(const TItemNodeInfo*) override { return QString(); }
    QString ShowClosedIndication() override { return QStringLiteral("1"); }
    QString TextCodePage() override { return QStringLiteral("Windows-1252"); }
    // Messages are answered with OK at once, so a window does not wait for a click while it is
    // timed.
    int Message(QWidget*, const QString&, TMsgDlgType, TMsgDlgButtons) override { return mrOk; }
    int RunDialog(QDialog*) override { return 0; }
    QString SaveFileName(QWidget*, const QString&) override { return QString(); }
    void SetComboDropDownWidth(QComboBox*, int) override {}
    QString ApplicationCaption() override { return kApp; }
};

// The relative path is built from the sequence and the leaf id: sequence 0001 and id a7 give
// 0001/a7.pdf. Both ectdNum and eCTDPath hold the name that the parser is given later.
QString ObjectXml(const ExpectedLeaf& leaf, int page)
{
    return "<annotatedObject><objectType>Leaf</objectType><ectdNum>" + kApp + "</ectdNum><ectdSeqNum>" +
           leaf.sequence + "</ectdSeqNum><sectionName>" + leaf.container + "</sectionName><leafId>" + leaf.id +
           "</leafId><relativePath>" + leaf.sequence + "/" + leaf.id + ".pdf</relativePath><pageNum>" +
           QString::number(page) + "</pageNum><eCTDPath>" + kApp + "</eCTDPath><region>eu</region></annotatedObject>";
}

double Ms(const QElapsedTimer& t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

} // namespace

ReviewNotesReport RunReviewNotes(const QString& dir, int count)
{
    ReviewNotesReport report;
    Expected expected;
    if (!ReadExpected(dir, expected, &report.error))
        return report;
    // The loop below takes an index modulo this size, so zero has to be turned away here.
    if (expected.leaves.empty()) {
        report.error = "the application has no leaves";
        return report;
    }
    // The service's records, in a seed file for the service's process.
    ReviewSeed seed;
    if (!seed.Open(&report.error))
        return report;
    seed.AddUser(QStringLiteral("userName=\"tester\" password=\"tester-secret-1\" firstName=\"Test\" lastName=\"Reviewer\""));
    seed.AddUser(QStringLiteral("userName=\"other\" firstName=\"Olga\""));
    // Add() writes its text as it stands, so the ampersand is already escaped for XML.
    const char* categories[] = {"Quality", "Clinical", "Regulatory &amp; Labelling"};
    for (int i = 0; i < count; ++i) {
        // Records go round the leaves until count is reached: with 7 leaves, record 9 goes to leaf
        // 2, so a small application still carries the full number.
        const ExpectedLeaf& leaf = expected.leaves[static_cast<size_t>(i) % expected.leaves.size()];
        // Pages run from 1 to 40 and start again: record 39 is on page 40, record 40 on page 1.
        const QString object = ObjectXml(leaf, 1 + i % 40);
        // Spreads the times over a year: record 400 falls 35 days after the first day, at 16:40.
        // The text begins with ten characters of date, which time.left(10) reuses as the due date.
        const QString time = QDateTime(QDate(2024, 1, 1).addDays(i % 365), QTime(i % 24, i % 60, 0))
                                 .toString(QStringLiteral("MM-dd-yyyy HH:mm:ss"));
        // The author and the task category both follow i % 3, so they are tied: records 0, 3, 6
        // and so on give "other" the Quality tasks, while "tester" is assigned those of the other
        // two categories.
        const QString author = i % 3 == 0 ? QStringLiteral("other") : QStringLiteral("tester");
        seed.Add("<note><pid>0</pid>" + object + "<comment>Checked page " + QString::number(i) + "</comment><author>" +
                 author + "</author><status>Open</status><createTime>" + time +
                 "</createTime><isPublic>1</isPublic></note>");
        seed.Add("<task>" + object + "<taskCategory>" + categories[i % 3] + "</taskCategory><jobDescription>Review " +
                 QString::number(i) + "</jobDescription><createdBy>tester</createdBy><assignedTo>" + author +
                 "</assignedTo><status>Open</status><createTime>" + time + "</createTime><dueDate>" + time.left(10) +
                 "</dueDate><isPublic>1</isPublic></task>");
        ++report.notes;
        ++report.tasks;
    }
    ReviewServiceProcess server;
    if (!seed.Close(&report.error) || !server.Start(seed, &report.error))
        return report;

    TOvrixInterface facade;
    facade.SetServiceURL(server.SoapURL());
    auto user = facade.VerfiyLogin(server.ServletURL(), "tester");
    if (!user) {
        report.error = "the test service did not log in its user";
        return report;
    }
    facade.SetGlobalUser(std::move(user));
    // The names are fetched before the first AnsweringMs() reading, so this request is in no
    // report's serviceMs.
    facade.SetUserNameItems(facade.GetAllUserNames(server.ServletURL()));
    TBenchHost host;
    host.facade = &facade;
    // the reports name the application by the parser's review number
    TDmParse parser;
    if (!parser.BackboneInfoManager)
        parser.BackboneInfoManager = std::make_unique<TBackboneInfoManager>();
    parser.BackboneInfoManager->OvrixECTDNum = kApp;
    parser.BackboneInfoManager->OvrixECTDPath = kApp;
    parser.BackboneInfoManager->BackboneType = btApplication;

    QElapsedTimer t;
    {
        ReviewNotesTiming r{QStringLiteral("tasks")};
        TFrmTaskReport w(nullptr, &host);
        const double before = server.AnsweringMs();
        t.start();
        w.FormShow();
        r.showMs = Ms(t);
        // A difference of two running totals: 850 ms before and 1,100 ms after give 250 ms for
        // this show.
        r.serviceMs = server.AnsweringMs() - before;
        t.start();
        w.CBTaskCategory->setCurrentIndex(1);
        r.filterMs = Ms(t);
        // Counted after the filter change, so rows tells what the filter left and not what the
        // show listed.
        r.rows = w.LVTasks->topLevelItemCount();
        // A peak does not fall, so the later figures for notes and search include what the windows
        // before them used.
        r.rssMb = PeakRssMb();
        // A failed read does not end the run: the message makes ok false at the end, and the other
        // two reports are still timed.
        if (!w.ServiceReadFailure.isEmpty())
            report.error = w.ServiceReadFailure;
        report.timings << r;
    }
    {
        ReviewNotesTiming r{QStringLiteral("notes")};
        TFrmCommentsDocReport w(nullptr, &host);
        const double before = server.AnsweringMs();
        t.start();
        w.FormShow();
        r.showMs = Ms(t);
        r.serviceMs = server.AnsweringMs() - before;
        t.start();
        w.cbAuthor->setCurrentIndex(w.cbAuthor->count() - 1);
        r.filterMs = Ms(t);
        r.rows = w.LVComments->topLevelItemCount();
        r.rssMb = PeakRssMb();
        report.timings << r;
    }
    {
        ReviewNotesTiming r{QStringLiteral("search")};
        TFrmNoteSearching w(nullptr, &host);
        const double before = server.AnsweringMs();
        t.start();
        w.FormShow();
        r.showMs = Ms(t);
        r.serviceMs = server.AnsweringMs() - before;
        t.start();
        // The text occurs in the comments of records 1, 10 to 19, 100 to 199 and 1,000 to 1,999,
        // which is 1,111 of the 9,000 default notes.
        w.SearchNotes(QStringLiteral("page 1"));
        r.filterMs = Ms(t);
        r.rows = w.LVComments->topLevelItemCount();
        r.rssMb = PeakRssMb();
        report.timings << r;
    }
    report.rssMb = PeakRssMb();
    report.ok = report.error.isEmpty() && report.timings.size() == 3;
    // A report without rows fails the run even when no error was kept; with several empty ones,
    // the last name stays in error.
    for (const ReviewNotesTiming& r : report.timings)
        if (r.rows == 0) {
            report.ok = false;
            report.error = r.report + " listed nothing";
        }
    return report;
}

} // namespace bench
