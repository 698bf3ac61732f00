// ectd-bench: generates large synthetic eCTD applications and times loading them.
//
//   ectd-bench generate --sequences N --leaves M [--seed S] [--region eu|us] [--chain] [--member-states N] DIR
//   ectd-bench load DIR [--no-cache]
//   ectd-bench deep-nesting [--sections N] [--runs R] [DIR]
//   ectd-bench review DIR
//   ectd-bench review-notes DIR
//   ectd-bench review-lists DIR
//   ectd-bench window DIR [--no-cache]
//   ectd-bench compare DIR

#include "deepnesting.h"
#include "generator.h"
#include "load.h"
#ifdef CORVANE_BENCH_REVIEW
#include "review.h"
#include "reviewprocess.h"
#include "reviewlists.h"
#include "reviewnotes.h"
#include "reviewwindow.h"
#endif
#include "window.h"

#include "core/appentry/applist.h"
#include "core/base/quitsignals.h"
#include "core/folders/folders.h"

#include <algorithm>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>
#include <log4cplus/nullappender.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Returns the exit code for a bad command line, so a caller can write "return Usage();". The text
// goes to stderr, which keeps stdout free for the result lines that Compare reads from its child
// runs.
int Usage()
{
    std::fprintf(stderr,
                 "usage: ectd-bench generate --sequences N --leaves M [--seed S] [--region eu|us] [--chain] [--member-states N] DIR\n"
                 "       ectd-bench load DIR [--no-cache]\n"
                 "       ectd-bench deep-nesting [--sections N] [--runs R] [DIR]\n"
                 "       ectd-bench review DIR\n"
                 "       ectd-bench review-window DIR\n"
                 "       ectd-bench review-notes DIR\n"
                 "       ectd-bench review-lists DIR\n"
                 "       ectd-bench window DIR [--no-cache]\n"
                 "       ectd-bench compare DIR\n");
    return 2;
}

// A skipped step's reason as one word of the output line ("no-study-tagging-file").
QString SkipReason(const QString& why)
{
    // Trimmed first, so that no hyphen appears at either end; then each run of whitespace becomes
    // one hyphen, and " No  activity " gives "no-activity".
    QString word = why.trimmed().toLower();
    word.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral("-"));
    // An empty reason still yields a word, so the output keeps its key=value form.
    return word.isEmpty() ? QStringLiteral("not-available") : word;
}

// Reads a whole argument as an unsigned decimal number. A null pointer, which callers pass when
// the option was the last argument, and an empty string both give false. On false the value may
// already have been overwritten.
bool ToNumber(const char* text, unsigned long long& value)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    // strtoull reports overflow through errno and leaves errno alone on success, so an old error
    // must be cleared or it would look like a failure here.
    errno = 0;
    value = std::strtoull(text, &end, 10);
    // The end pointer must have reached the terminator, which refuses "12x". strtoull itself
    // accepts a minus sign and wraps the result, turning "-1" into 18446744073709551615, hence the
    // test of the first character.
    return errno == 0 && end && *end == '\0' && text[0] != '-';
}

// Exit codes: 0 when the application was generated, 1 when the generator reports an error, 2 for a
// bad command line. Options and DIR may come in any order.
int Generate(int argc, char** argv)
{
    bench::GenerateOptions options;
    QString dir;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        unsigned long long n = 0;
        // A look ahead at the next argument, null at the end of the list. The index moves past it
        // only in the branches that take a value, so "--chain DIR" leaves DIR for the next turn of
        // the loop.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--sequences" || a == "--leaves" || a == "--seed") {
            // The cap keeps the later casts to int in range. The seed is exempt, as it is passed
            // on without that cast.
            if (!ToNumber(value, n) || (a != "--seed" && n > 1000000))
                return Usage();
            if (a == "--sequences")
                options.sequences = static_cast<int>(n);
            else if (a == "--leaves")
                options.leaves = static_cast<int>(n);
            else
                options.seed = n;
            ++i;
        } else if (a == "--chain") {
            options.chain = true;
        } else if (a == "--member-states") {
            if (!ToNumber(value, n) || n > 30)
                return Usage();
            options.memberStates = static_cast<int>(n);
            ++i;
        } else if (a == "--region") {
            if (!value)
                return Usage();
            options.region = QString::fromLocal8Bit(value);
            ++i;
        } else if (!a.empty() && a[0] != '-' && dir.isEmpty()) {
            // The first word without a leading dash is DIR. A second one finds dir already filled
            // and falls through to the usage text.
            dir = QString::fromLocal8Bit(argv[i]);
        } else {
            return Usage();
        }
    }
    if (dir.isEmpty())
        return Usage();

    // Started after the arguments are parsed and read in the first result line, so the printed
    // time covers the generator call.
    QElapsedTimer timer;
    timer.start();
    const bench::GenerateResult r = bench::Generate(options, dir);
    if (!r.ok) {
        std::fprintf(stderr, "ectd-bench: %s\n", qPrintable(r.error));
        return 1;
    }
    const bench::Expected& e = r.expected;
    std::printf("generated sequences=%d leaves=%zu files=%d mb=%.1f ms=%lld\n", e.sequences, e.leaves.size(), r.files,
                static_cast<double>(r.bytes) / (1024.0 * 1024.0), static_cast<long long>(timer.elapsed()));
    // The array positions carry the meaning: 0 new, 1 append, 2 replace, 3 delete. The outcome
    // counts below have an order of their own: current, appended, replaced, deleted.
    std::printf("operations new=%d append=%d replace=%d delete=%d\n", e.operationCounts[0], e.operationCounts[1],
                e.operationCounts[2], e.operationCounts[3]);
    std::printf("outcomes current=%d appended=%d replaced=%d deleted=%d\n", e.outcomeCounts[0], e.outcomeCounts[1],
                e.outcomeCounts[2], e.outcomeCounts[3]);
    std::printf("expected=%s\n", qPrintable(QDir(dir).filePath(bench::kExpectedFileName)));
    return 0;
}

// The viewer's surroundings without a visible screen and the program log.
struct Surroundings
{
    // Must be constructed before the application object, because Qt picks its platform plugin
    // while that object is being built. Declared first, it is also destroyed last, so logging
    // outlives the application object.
    Surroundings()
    {
        // A platform already set in the environment wins, so a run can still be made on a real
        // display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // A root logger without an appender makes log4cplus print a warning at the first message;
        // the null appender prevents that and discards the output.
        log4cplus::Logger::getRoot().addAppender(log4cplus::SharedAppenderPtr(new log4cplus::NullAppender()));
    }
    // As a member it is initialised before the constructor's body runs, so log4cplus is ready when
    // the root logger is asked for there.
    log4cplus::Initializer logInit;
};

// Runs the load steps, prints one line per step and then the figures and checks. The exit code is
// 0 when no step failed and every check made agrees, 1 otherwise, 2 for a bad command line, and
// 128 plus the signal number after a stop signal.
int Load(int argc, char** argv)
{
    bench::LoadOptions options;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--no-cache")
            options.noCache = true;
        else if (!a.empty() && a[0] != '-' && options.dir.isEmpty())
            options.dir = QString::fromLocal8Bit(argv[i]);
        else
            return Usage();
    }
    if (options.dir.isEmpty())
        return Usage();

    // The viewer's surroundings without a window: an application object whose events the
    // parser processes while it loads, and the program log.
    Surroundings surroundings;
    QApplication app(argc, argv);

    // Installed before Run, which looks for a stop signal between its steps; the reports of the
    // steps finished by then are still printed below.
    bench::InstallStopSignals();
    bench::LoadBench load(options);
    const std::vector<bench::StepReport> reports = load.Run();
    bool failed = false;
    for (const bench::StepReport& r : reports) {
        // The verify step gets a line of its own with throughput: 500 MB in 2000 ms prints
        // mb_per_s=250.0. A time of zero prints 0.0 instead of dividing.
        if (r.status == bench::StepStatus::Done && r.name == QLatin1String("verify"))
            std::printf("step=verify ms=%.1f rss_mb=%.1f mb_per_s=%.1f md5sum_ms=%.1f\n", r.ms, r.rssMb,
                        r.ms > 0 ? load.verifyMb * 1000.0 / r.ms : 0.0, load.md5sumMs);
        else if (r.status == bench::StepStatus::Done)
            std::printf("step=%s ms=%.1f rss_mb=%.1f\n", qPrintable(r.name), r.ms, r.rssMb);
        else if (r.status == bench::StepStatus::NotAvailable)
            std::printf("step=%s skipped=%s\n", qPrintable(r.name), qPrintable(SkipReason(r.error)));
        else {
            // Failures go to stderr and are remembered in a flag. The figures below are printed
            // all the same, with fields at their initial values for steps that did not run.
            std::fprintf(stderr, "ectd-bench: step %s failed: %s\n", qPrintable(r.name), qPrintable(r.error));
            failed = true;
        }
    }
    std::printf("floor_ms=%.1f\n", load.floorMs);
    // The ratio sets the real open against the plain libxml2 parse: 3000 ms over a floor of 1000
    // ms prints 3.00. It prints 0.00 when there is no floor time. Compare finds open_ms in this
    // line by its key, so the name must stay.
    std::printf("open_ms=%.1f floor_ratio=%.2f cache=%s cache_files=%s\n", load.openMs,
                load.floorMs > 0 ? load.openMs / load.floorMs : 0.0, options.noCache ? "off" : "on",
                load.cacheFilesFound ? "found" : "none");
    std::printf("files=%lld parse_errors=%d file_leaves=%d new=%d append=%d replace=%d delete=%d\n",
                static_cast<long long>(load.xmlFiles.size()), load.parseErrors, load.leaves, load.operationCounts[0],
                load.operationCounts[1], load.operationCounts[2], load.operationCounts[3]);
    // Collects the verdict of the checks, apart from the flag for failed steps; both must be good
    // for exit code 0.
    bool ok = load.parseErrors == 0;
    bench::Expected expected;
    // When no expected results can be read from the folder, these two checks are neither printed
    // nor counted, so their absence does not fail the run.
    if (bench::ReadExpected(options.dir, expected)) {
        const bool operations = bench::OperationsMatch(load, expected);
        const bool outcomes = bench::OutcomesMatch(load, expected);
        std::printf("check=operations result=%s\n", operations ? "ok" : "mismatch");
        std::printf("check=outcomes result=%s\n", outcomes ? "ok" : "mismatch");
        ok = ok && operations && outcomes;
    }
    // Left out when both counts are zero. If just one is zero the check is made and reports a
    // mismatch.
    if (load.bookmarksWritten > 0 || load.bookmarksRead > 0) {
        const bool same = load.bookmarksWritten == load.bookmarksRead;
        std::printf("check=bookmarks result=%s written=%d read=%d\n", same ? "ok" : "mismatch", load.bookmarksWritten,
                    load.bookmarksRead);
        ok = ok && same;
    }
    {
        // The application listed once by the discovery (outside its time).
        QString dir = QDir(options.dir).absolutePath();
        // Paths are compared as plain strings with the entries of the list, so the slash matters:
        // "/data/app" becomes "/data/app/". The root folder already ends in one and is not given a
        // second.
        if (!dir.endsWith(u'/'))
            dir += u'/';
        const auto entries = ReadAppListFile(GetAppListFile());
        // Counted, not merely searched for: an application listed twice is as much a mismatch as
        // one that is absent.
        const auto listed = std::count_if(entries.begin(), entries.end(), [&](const auto& e) { return e->PathOrURL == dir; });
        std::printf("check=discover result=%s apps=%zu\n", listed == 1 ? "ok" : "mismatch", entries.size());
        ok = ok && listed == 1;
    }
    if (load.exportTocBytes > 0)
        std::printf("export-toc bytes=%lld\n", static_cast<long long>(load.exportTocBytes));
    // over_cp divides the export's document time by the time of the plain copy: 1200 ms over 1000
    // ms prints 1.20. The bound is printed for the reader; the code does not compare against it,
    // and this line has no effect on the exit code.
    if (load.baselineWritten)
        std::printf("export-baseline documents_ms=%.1f xml_ms=%.1f cp_ms=%.1f over_cp=%.2f bound=1.50 copied=%d "
                    "matched=%d documents=%d problems=%d\n",
                    load.baselineDocumentsMs, load.baselineXmlMs, load.baselineCpMs,
                    load.baselineCpMs > 0 ? load.baselineDocumentsMs / load.baselineCpMs : 0.0, load.baselineCopied,
                    load.baselineMatched, load.baselineDocuments, load.baselineProblems);
    if (load.verifyEntries > 0) {
        // Every entry but the deletes matches.
        const bool matched = load.verifyMatched + load.verifyDeletes == load.verifyEntries;
        std::printf("verify entries=%d matched=%d deletes=%d mb=%.1f\n", load.verifyEntries, load.verifyMatched,
                    load.verifyDeletes, load.verifyMb);
        std::printf("check=verify result=%s\n", matched ? "ok" : "mismatch");
        ok = ok && matched;
    }
    std::printf("views activity_rows=%d activity_members=%d activity_nodes=%d folder_nodes=%d outline_studies=%d "
                "outline_nodes=%d\n",
                load.activityRows, load.activityMembers, load.activityNodes, load.folderNodes, load.outlineStudies,
                load.outlineNodes);
    std::printf("lists lifecycle_leaves=%d lifecycle_rows_max=%d lifecycle_slowest_ms=%.2f tracking_rows=%d "
                "tracking_countries=%d\n",
                load.lifecycleLeaves, load.lifecycleRowsMax, load.lifecycleSlowestMs, load.trackingRows,
                load.trackingCountries);
    std::printf("reports chronology_rows=%d section_attribute_records=%d section_attribute_groups=%d "
                "section_attribute_nodes=%d\n",
                load.chronologyRows, load.sectionAttributeRecords, load.sectionAttributeGroups,
                load.sectionAttributeNodes);
    std::printf("studies view_nodes=%d category_nodes=%d category_studies=%d list_rows=%d list_cells=%d "
                "list_hits=%d\n",
                load.studyViewNodes, load.studyCategoryNodes, load.studyCategoryStudies, load.studyListRows,
                load.studyListCells, load.studyListHits);
    // Indexed directly by lifecycle status code; the array has 256 entries, so the fixed codes
    // below are within its range.
    const auto& st = load.statusCounts;
    std::printf("counts sequences=%d sections=%d leaves=%d current=%d status21=%d status16=%d status6=%d status8=%d "
                "status9=%d status10=%d status17=%d status18=%d\n",
                load.modelSequences, load.viewSections, load.viewLeaves, load.viewCurrent, st[21], st[16], st[6], st[8],
                st[9], st[10], st[17], st[18]);
    // Tested after all the output, and ahead of the verdict, so an interrupted run reports the
    // signal and not a mismatch caused by steps that did not run. SIGTERM (15) gives 143, SIGINT
    // (2) gives 130.
    if (const int signal = bench::StopSignal()) {
        std::fprintf(stderr, "ectd-bench: stopped by %s\n", qPrintable(QuitSignalName(signal)));
        return 128 + signal;
    }
    return ok && !failed ? 0 : 1;
}

#ifdef CORVANE_BENCH_REVIEW
// The review runs have no step to stop between: a quit signal stops the
// review service's process and ends the bench at once, through quick_exit
// (the database engine is shut down there; the statics stay, as workers may
// still use them).
void EndOnStopSignals()
{
    bench::InstallStopSignals([](int signal) {
        // Comes first because quick_exit runs no destructors of local or static objects, so no
        // cleanup there can be relied on to stop the service processes.
        bench::StopReviewServiceProcesses();
        std::fprintf(stderr, "ectd-bench: stopped by %s\n", qPrintable(QuitSignalName(signal)));
        // quick_exit need not write out buffered streams, and stdout is usually fully buffered
        // when it goes to a pipe or file; without the flush, lines already printed could be lost.
        std::fflush(stdout);
        std::fflush(stderr);
        std::quick_exit(128 + signal);
    });
}

// Takes exactly one argument, DIR, and no options. Unlike the other review runs it makes do with a
// QCoreApplication, which has no widget support.
int Review(int argc, char** argv)
{
    if (argc != 3)
        return Usage();
    Surroundings surroundings;
    QCoreApplication app(argc, argv);
    EndOnStopSignals();
    const bench::ReviewReport r = bench::RunReviewAnswers(QString::fromLocal8Bit(argv[2]));
    if (!r.ok) {
        std::fprintf(stderr, "ectd-bench: step review-answers failed: %s\n", qPrintable(r.error));
        return 1;
    }
    std::printf("step=review-answers ms=%.1f rss_mb=%.1f\n", r.ms, r.rssMb);
    // The client's share is what remains of the total after the service's time: 250 ms in all with
    // 180 ms in the service prints 70.0.
    std::printf("review service_ms=%.1f client_ms=%.1f\n", r.serviceMs, r.ms - r.serviceMs);
    std::printf("review leaves=%d statuses=%d notes=%d tasks=%d status_marks=%d note_marks=%d task_marks=%d\n",
                r.leaves, r.statuses, r.notes, r.tasks, r.statusMarks, r.noteMarks, r.taskMarks);
    return 0;
}

int ReviewNotes(int argc, char** argv)
{
    if (argc != 3)
        return Usage();
    Surroundings surroundings;
    QApplication app(argc, argv);
    EndOnStopSignals();
    const bench::ReviewNotesReport r = bench::RunReviewNotes(QString::fromLocal8Bit(argv[2]));
    if (!r.ok) {
        std::fprintf(stderr, "ectd-bench: step review-notes failed: %s\n", qPrintable(r.error));
        return 1;
    }
    // One line per report timed, all under the same step name and told apart by the report key.
    // The bounds are fixed text in the line and do not influence the exit code.
    for (const bench::ReviewNotesTiming& t : r.timings)
        std::printf("step=review-notes report=%s show_ms=%.1f filter_ms=%.1f rows=%d service_ms=%.1f bound_show=1000 "
                    "bound_filter=300 rss_mb=%.1f\n",
                    qPrintable(t.report), t.showMs, t.filterMs, t.rows, t.serviceMs, t.rssMb);
    std::printf("review-notes notes=%d tasks=%d rss_mb=%.1f\n", r.notes, r.tasks, r.rssMb);
    return 0;
}

int ReviewLists(int argc, char** argv)
{
    if (argc != 3)
        return Usage();
    Surroundings surroundings;
    QApplication app(argc, argv);
    EndOnStopSignals();
    const bench::ReviewListsReport r = bench::RunReviewLists(QString::fromLocal8Bit(argv[2]));
    if (!r.ok) {
        std::fprintf(stderr, "ectd-bench: step review-report failed: %s\n", qPrintable(r.error));
        return 1;
    }
    // One run yields two steps, the report and the document list, each with its own times and peak
    // memory. Both bounds are printed, not enforced.
    std::printf("step=review-report show_ms=%.1f filter_ms=%.1f rows=%d filtered_rows=%d service_ms=%.1f "
                "bound_show=3000 bound_filter=500 rss_mb=%.1f tree=full-expansion\n",
                r.reportShowMs, r.reportFilterMs, r.reportRows, r.reportFilteredRows, r.reportServiceMs, r.reportRssMb);
    std::printf("step=review-doclist show_ms=%.1f entries=%d rows=%d service_ms=%.1f bound=1000 rss_mb=%.1f "
                "tree=full-expansion\n",
                r.listShowMs, r.entries, r.listRows, r.listServiceMs, r.listRssMb);
    std::printf("review-report fill_ms=%.1f sort_ms=%.1f\n", r.reportFillMs, r.reportSortMs);
    std::printf("review-lists leaves=%d rss_mb=%.1f\n", r.leaves, r.rssMb);
    return 0;
}

int ReviewWindow(int argc, char** argv)
{
    if (argc != 3)
        return Usage();
    Surroundings surroundings;
    QApplication app(argc, argv);
    EndOnStopSignals();
    const bench::ReviewWindowReport r = bench::RunReviewWindow(QString::fromLocal8Bit(argv[2]));
    if (!r.ok) {
        std::fprintf(stderr, "ectd-bench: step review-states failed: %s\n", qPrintable(r.error));
        return 1;
    }
    // This step's time is the refresh; the line after it splits that time into service and client
    // and gives the fill time as a separate figure.
    std::printf("step=review-states ms=%.1f rss_mb=%.1f tree=full-expansion\n", r.refreshMs, r.rssMb);
    std::printf("review-states service_ms=%.1f client_ms=%.1f fill_ms=%.1f nodes=%d leaves=%d items=%d marked=%d\n",
                r.serviceMs, r.refreshMs - r.serviceMs, r.fillMs, r.nodes, r.leaves, r.items, r.marked);
    // over_plain compares painting with and without marks: 11 ms against 10 ms prints 1.10. It
    // falls back to 0.00 when the plain time is zero.
    std::printf("step=review-paint marked_ms=%.2f plain_ms=%.2f over_plain=%.2f rows=%d bound=1.10 rss_mb=%.1f "
                "tree=full-expansion\n",
                r.paintMarkedMs, r.paintPlainMs, r.paintPlainMs > 0 ? r.paintMarkedMs / r.paintPlainMs : 0.0, r.rows,
                r.paintRssMb);
    std::printf("step=review-filter press_ms=%.1f release_ms=%.1f shown_leaves=%d bound=1000 rss_mb=%.1f "
                "tree=full-expansion\n",
                r.filterPressMs, r.filterReleaseMs, r.filterShownLeaves, r.filterRssMb);
    return 0;
}
#endif

// Shared by Window and Compare. The results go into the caller's variables, and dir must arrive
// empty, since a filled one makes the first folder argument count as a second. False means the
// caller should show the usage text.
bool DirAndCacheOption(int argc, char** argv, QString& dir, bool& noCache)
{
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--no-cache")
            noCache = true;
        else if (!a.empty() && a[0] != '-' && dir.isEmpty())
            dir = QString::fromLocal8Bit(argv[i]);
        else
            return false;
    }
    return !dir.isEmpty();
}

int Window(int argc, char** argv)
{
    bench::WindowOptions options;
    if (!DirAndCacheOption(argc, argv, options.dir, options.noCache))
        return Usage();
    Surroundings surroundings;
    QApplication app(argc, argv);
    bench::InstallStopSignals();
    const bench::WindowResult r = bench::RunWindow(options);
    // A stop signal is not reported as an error here; it has its own message and exit code at the
    // end, after the steps that did finish have been printed.
    if (!r.ok && !r.stopSignal)
        std::fprintf(stderr, "ectd-bench: %s\n", qPrintable(r.error));
    for (const bench::WindowStep& s : r.steps)
        std::printf("step=%s ms=%.1f rss_mb=%.1f\n", qPrintable(s.name), s.ms, s.rssMb);
    std::printf("window_open_ms=%.1f openapp_ms=%.1f cache=%s cache_files=%s\n", r.openMs, r.openAppMs,
                options.noCache ? "off" : "on", r.cacheFilesFound ? "found" : "none");
    std::printf("longest_stall_ms=%lld stalls_over_%dms=%d\n", static_cast<long long>(r.longestStallMs),
                r.stallThresholdMs, r.stallsOverThreshold);
    std::printf("paints_during_open=%d paint_ms_during_open=%.1f\n", r.paintsDuringOpen, r.paintMsDuringOpen);
    std::printf("rss_mb=%.1f\n", r.rssMb);
    std::printf("counts sequences=%d toc_nodes=%d sections=%d leaves=%d current=%d sequence_view_nodes=%d rows=%d "
                "messages=%lld modal_windows=%d\n",
                r.sequences, r.tocNodes, r.viewSections, r.viewLeaves, r.viewCurrent, r.sequenceViewNodes, r.rows,
                static_cast<long long>(r.messages.size()), r.modalWindows);
    if (r.stopSignal) {
        std::fprintf(stderr, "ectd-bench: stopped by %s\n", qPrintable(QuitSignalName(r.stopSignal)));
        return 128 + r.stopSignal;
    }
    return r.ok ? 0 : 1;
}

// One figure of a child run's output: the number after the last "key=".
double Figure(const QString& output, const QString& key)
{
    // The key must stand at the start of the output or after whitespace; otherwise a search for
    // "open_ms" would also match inside "window_open_ms". The number pattern has no minus sign.
    const QRegularExpression re(QStringLiteral("(?:^|\\s)") + QRegularExpression::escape(key)
                                + QStringLiteral("=([0-9.]+)"));
    // Stays at -1 when the key does not occur, which sets an absent figure apart from a measured
    // zero.
    double value = -1; // the last one: the load's peak memory is its last step's
    for (QRegularExpressionMatchIterator it = re.globalMatch(output); it.hasNext();)
        value = it.next().captured(1).toDouble();
    return value;
}

// Both modes on one application in one run: each open in a process of its own,
// the first (no cache) before the cached one.
int Compare(int argc, char** argv)
{
    QString dir;
    bool noCache = false;
    // The option is parsed but then refused, because this command sets the cache mode of each
    // child run itself.
    if (!DirAndCacheOption(argc, argv, dir, noCache) || noCache)
        return Usage();
    // Needed for the path of the running program, which is started again for each child.
    QCoreApplication app(argc, argv);
    bench::InstallStopSignals();
    struct Run
    {
        const char* name;
        QStringList args;
        QString output;
    };
    // The order is relied on below: entries 0 and 1 are the load runs, 2 and 3 the window runs in
    // the same cache modes, so entry i is compared with entry i + 2.
    std::vector<Run> runs = {
        {"load-first", {"load", dir, "--no-cache"}, {}},
        {"load-cached", {"load", dir}, {}},
        {"window-first", {"window", dir, "--no-cache"}, {}},
        {"window-cached", {"window", dir}, {}},
    };
    for (Run& run : runs) {
        QProcess p;
        // The child's stderr goes straight to this process's stderr, while its stdout is kept back
        // to be searched for figures.
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QCoreApplication::applicationFilePath(), run.args);
        // False covers both a stop signal and a child that failed, so the signal is asked for
        // first. A load child whose checks mismatch exits with 1 and therefore ends the comparison
        // too.
        if (!bench::WaitForChild(p)) {
            if (const int signal = bench::StopSignal())
                return 128 + signal;
            std::fprintf(stderr, "ectd-bench: the %s run failed\n", run.name);
            return 1;
        }
        run.output = QString::fromLocal8Bit(p.readAllStandardOutput());
        // Each line is repeated with the run's name in front, while the stored output stays
        // unprefixed for the key search below.
        for (const QString& line : run.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            std::printf("%s %s\n", run.name, qPrintable(line));
        // Makes each run's lines appear when it ends, even through a pipe, and not after all four.
        std::fflush(stdout);
    }
    for (int i = 0; i < 2; ++i) {
        const double load = Figure(runs[static_cast<size_t>(i)].output, QStringLiteral("open_ms"));
        const QString& w = runs[static_cast<size_t>(i) + 2].output;
        const double window = Figure(w, QStringLiteral("window_open_ms"));
        // A load of 2000 ms and a window open of 2500 ms print window_over_load=1.25. If the load
        // figure is absent (-1) or zero, the ratio prints 0.00.
        std::printf("compare=%s load_open_ms=%.1f window_open_ms=%.1f window_over_load=%.2f longest_stall_ms=%.0f "
                    "load_rss_mb=%.1f window_rss_mb=%.1f\n",
                    i == 0 ? "first" : "cached", load, window, load > 0 ? window / load : 0.0,
                    Figure(w, QStringLiteral("longest_stall_ms")),
                    Figure(runs[static_cast<size_t>(i)].output, QStringLiteral("rss_mb")),
                    Figure(w, QStringLiteral("rss_mb")));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    if (command == "generate")
        return Generate(argc, argv);
    if (command == "load")
        return Load(argc, argv);
    if (command == "deep-nesting") {
        // The child form is tested first and its exit code is passed on unchanged, without the
        // usage handling applied to the parent run.
        if (argc > 2 && std::string(argv[2]) == "--child")
            return bench::RunDeepNestingChild(argc, argv);
        const int rc = bench::RunDeepNesting(argc, argv);
        // A return of 2 from the run means a bad command line, so the usage text is printed here;
        // other codes go out as they are.
        return rc == 2 ? Usage() : rc;
    }
#ifdef CORVANE_BENCH_REVIEW
    // In a build without the review option these four commands are not compiled in, and their
    // names end at the usage text like any unknown command.
    if (command == "review")
        return Review(argc, argv);
    if (command == "review-window")
        return ReviewWindow(argc, argv);
    if (command == "review-notes")
        return ReviewNotes(argc, argv);
    if (command == "review-lists")
        return ReviewLists(argc, argv);
#endif
    if (command == "window")
        return Window(argc, argv);
    if (command == "compare")
        return Compare(argc, argv);
    return Usage();
}
