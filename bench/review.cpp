/*
 * Measures how long the client facade takes to fetch an application's note, task and review status
 * indications from a local test service. The expected leaves become XML records in a ReviewSeed,
 * which is closed before ReviewServiceProcess starts with it; the facade then logs in and asks its
 * three queries. A step that fails fills report.error and returns with ok still false, so a caller
 * looks at ok before the figures.
 */
#include "review.h"

#include "generator.h"
#include "load.h"

#include "reviewprocess.h"

#include "review/ovrixinterface.h"

#include <QElapsedTimer>

namespace bench {

namespace {

const QString kApp = QStringLiteral("BENCH-APP");

// The application name stands in both ectdNum and eCTDPath, the same value the three queries pass,
// so the records belong to the application asked about.
QString objectXml(const ExpectedLeaf& leaf)
{
    return "<annotatedObject><objectType>Leaf</objectType><ectdNum>" + kApp + "</ectdNum><ectdSeqNum>" +
           leaf.sequence + "</ectdSeqNum><sectionName>" + leaf.container + "</sectionName><leafId>" + leaf.id +
           "</leafId><relativePath>" + leaf.sequence + "/" + leaf.id + ".pdf</relativePath><eCTDPath>" + kApp +
           "</eCTDPath><region>eu</region></annotatedObject>";
}

} // namespace

ReviewReport RunReviewAnswers(const QString& dir)
{
    ReviewReport report;
    Expected expected;
    if (!ReadExpected(dir, expected, &report.error))
        return report;
    report.leaves = static_cast<int>(expected.leaves.size());

    // The service's records, in a seed file for the service's process.
    ReviewSeed seed;
    if (!seed.Open(&report.error))
        return report;
    seed.AddUser(QStringLiteral("userName=\"tester\" password=\"tester-secret-1\" firstName=\"Test\" lastName=\"Reviewer\""));
    for (size_t i = 0; i < expected.leaves.size(); ++i) {
        const ExpectedLeaf& leaf = expected.leaves[i];
        const QString object = objectXml(leaf);
        seed.Add("<reviewStatus><username>tester</username><status>Q.C. Pass</status>" + object + "</reviewStatus>");
        ++report.statuses;
        // Indexes 0, 10, 20 and so on get a note and a task: 25 leaves give 3 of each beside 25
        // statuses.
        if (i % 10 == 0) {
            seed.Add("<note>" + object + "<comment>Checked</comment><author>tester</author><status>Open</status></note>");
            seed.Add("<task>" + object +
                     "<jobDescription>Review</jobDescription><createdBy>tester</createdBy>"
                     "<assignedTo>tester</assignedTo><status>Open</status></task>");
            ++report.notes;
            ++report.tasks;
        }
    }
    // Declared after seed, so it is destroyed first: the service stops before the seed's temporary
    // folder is removed.
    ReviewServiceProcess server;
    if (!seed.Close(&report.error) || !server.Start(seed, &report.error))
        return report;

    TOvrixInterface facade;
    facade.SetServiceURL(server.SoapURL());
    try {
        auto user = facade.VerfiyLogin(server.ServletURL(), "tester");
        if (!user) {
            report.error = "the test service did not log in its user";
            return report;
        }
        facade.SetGlobalUser(std::move(user));
        // Read before the timer starts, and again after ms is taken, so neither control request
        // counts as query time.
        const double before = server.AnsweringMs();
        QElapsedTimer timer;
        timer.start();
        report.noteMarks = facade.GetNoteIndications("eu", kApp, kApp, QString(), false).Count();
        report.taskMarks = facade.GetTaskIndications("eu", kApp, kApp, QString(), false).Count();
        report.statusMarks = facade.GetReviewStatusIndications("eu", kApp, kApp, QString(), false).Count();
        report.ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        report.serviceMs = server.AnsweringMs() - before;
    } catch (const EReviewServiceError& e) {
        report.error = e.Message();
        return report;
    }
    report.rssMb = PeakRssMb();
    // One empty answer is enough to fail the run, since its time would measure no records.
    report.ok = report.noteMarks > 0 && report.taskMarks > 0 && report.statusMarks > 0;
    if (!report.ok)
        report.error = "an indication answer was empty";
    return report;
}

} // namespace bench
