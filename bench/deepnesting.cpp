/*
 * Measures how the cost of building a view grows with section nesting, comparing a flat layout
 * with deep chains that hold the same sections. The parent generates one folder per layout, starts
 * this same executable as a child on it several times and keeps the least figures. The child runs
 * the loading steps in a fixed order, resets the memory peak just before the view build and prints
 * one line of figures. The parent reads that line with a regular expression, so the child's output
 * format and the parent's pattern have to change together.
 */
#include "deepnesting.h"

#include "generator.h"
#include "load.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>

#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>
#include <log4cplus/nullappender.h>

#include <QElapsedTimer>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

namespace {

// Creates missing parent folders, then writes through QSaveFile, which renames its temporary file
// into place on commit. A failure therefore leaves no half-written file under path. error may be
// null.
bool WriteFile(const QString& path, const std::string& data, QString* error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    // The order of the conditions matters: commit runs only after open succeeded and the full
    // length was accepted.
    if (!f.open(QIODevice::WriteOnly) || f.write(data.data(), static_cast<qint64>(data.size())) != static_cast<qint64>(data.size())
        || !f.commit()) {
        if (error)
            *error = "cannot write " + path;
        return false;
    }
    return true;
}

std::string Md5Of(const std::string& data)
{
    return QCryptographicHash::hash(QByteArrayView(data.data(), static_cast<qsizetype>(data.size())), QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

// Relative to the sequence folder. It names the file on disk and the href in index.xml, so the two
// cannot drift apart.
const char* const kRegionalPath = "m1/eu/eu-regional.xml";

// The text is constant and its m1-eu element is empty, so this file adds the same small load to
// every layout.
std::string Regional()
{
    std::string x;
    x += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    x += "<eu:eu-backbone xmlns:eu=\"http://europa.eu.int\" xmlns:xlink=\"http://www.w3c.org/1999/xlink\" xml:lang=\"en\" dtd-version=\"3.0.1\">\n";
    x += "  <eu-envelope>\n    <envelope country=\"ema\">\n      <identifier>0d5e8f1a-3c2b-4e6d-9a70-b1c2d3e4f5a6</identifier>\n";
    x += "      <submission type=\"maa\">\n        <procedure-tracking>\n          <number>EMEA/H/C/007731</number>\n";
    x += "        </procedure-tracking>\n      </submission>\n      <submission-unit type=\"initial\"/>\n";
    x += "      <applicant>Harrowgate Pharma B.V.</applicant>\n      <agency code=\"EU-EMA\"/>\n      <procedure type=\"centralised\"/>\n";
    x += "      <invented-name>Brenzopa</invented-name>\n      <inn>brenzoparin</inn>\n      <sequence>0000</sequence>\n";
    x += "      <related-sequence>0000</related-sequence>\n      <submission-description>Deeply nested regional information</submission-description>\n";
    x += "    </envelope>\n  </eu-envelope>\n  <m1-eu>\n  </m1-eu>\n</eu:eu-backbone>\n";
    return x;
}

// Current resident set and its peak since the last reset, in MB (/proc/self/status).
void ReadRss(double& current, double& peak)
{
    // Zero first, so that an unreadable file or an absent line yields 0 and not a stale value.
    current = peak = 0;
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        // The offset 6 skips the label; atof then skips blanks and stops at the unit. A line with
        // 204800 kB gives 200.0.
        if (line.rfind("VmRSS:", 0) == 0)
            current = std::atof(line.c_str() + 6) / 1024.0;
        else if (line.rfind("VmHWM:", 0) == 0)
            peak = std::atof(line.c_str() + 6) / 1024.0;
    }
}

// Starts the peak of the resident set again from the current one.
void ResetPeakRss()
{
    // The kernel takes the value 5 as the request to reset VmHWM. If the file cannot be opened
    // nothing is reported, and the peak still includes earlier work.
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
}

struct Layout
{
    const char* name;
    int depth;
};

// The order counts: the closing ratio takes the first entry as the baseline and the last as the
// deep case.
const Layout kLayouts[] = {{"flat", 1}, {"chains250", 250}, {"chains500", 500}};

} // namespace

// Documents and the regional file come before index.xml because its leaves carry their checksums.
// A failure part way leaves the files already written in dir.
bool GenerateDeepNesting(const DeepNestingOptions& options, const QString& dir, QString* error)
{
    const QDir root(dir);
    if (root.exists() && !root.isEmpty()) {
        if (error)
            *error = dir + " is not empty";
        return false;
    }
    const QString seq = root.filePath("0000");
    std::vector<std::string> checksums;
    for (int d = 0; d < options.documents; ++d) {
        const std::string pdf = MakeOnePagePdf("Regional document " + std::to_string(d + 1), {"Regional information"});
        checksums.push_back(Md5Of(pdf));
        if (!WriteFile(seq + QString::asprintf("/m3/32r/doc-%03d.pdf", d), pdf, error))
            return false;
    }
    const std::string regional = Regional();
    if (!WriteFile(seq + "/" + kRegionalPath, regional, error))
        return false;

    // The depth is a divisor below, so it is raised to at least 1.
    const int depth = std::max(1, options.chainDepth);
    std::string x;
    // Reserves roughly 300 bytes a section in one go, about 30 MB for 100000 sections, to avoid
    // repeated regrowth.
    x.reserve(static_cast<size_t>(options.sections) * 300 + 4096);
    x += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    x += "<ectd:ectd xmlns:ectd=\"http://www.ich.org/ectd\" xmlns:xlink=\"http://www.w3c.org/1999/xlink\" dtd-version=\"3.2\" xml:lang=\"en\">\n";
    x += "  <m1-administrative-information-and-prescribing-information>\n";
    x += "    <leaf ID=\"dn-m1-regional\" operation=\"new\" checksum-type=\"md5\" checksum=\"" + Md5Of(regional)
        + "\" xlink:type=\"simple\" xlink:href=\"" + kRegionalPath + "\">\n      <title>EU Module 1</title>\n    </leaf>\n";
    x += "  </m1-administrative-information-and-prescribing-information>\n";
    x += "  <m3-quality>\n    <m3-2-body-of-data>\n      <m3-2-r-regional-information>\n";
    // Section k is level k % depth of chain k / depth: its title, its leaf, then the next level.
    for (int k = 0; k < options.sections; ++k) {
        // With depth 250, section index 499 is level 249 of the second chain, its deepest one.
        const int level = k % depth;
        // Documents are shared in turn: with 100 of them, sections 0, 100 and 200 all point to
        // doc-000.pdf. The count must be at least 1.
        const int d = k % options.documents;
        const std::string n = std::to_string(k + 1);
        if (level == 0)
            x += "        ";
        x += "<node-extension><title>Section " + n + "</title><leaf ID=\"dn-" + n
            + "\" operation=\"new\" checksum-type=\"md5\" checksum=\"" + checksums[static_cast<size_t>(d)]
            + "\" xlink:type=\"simple\" xlink:href=\"m3/32r/" + QString::asprintf("doc-%03d.pdf", d).toStdString()
            + "\"><title>Document of section " + n + "</title></leaf>";
        // The last section also ends its chain, which may be incomplete: 600 sections at depth 250
        // stop at level 99, and 100 elements are closed.
        const bool chainEnds = level == depth - 1 || k == options.sections - 1;
        if (chainEnds) {
            for (int i = 0; i <= level; ++i)
                x += "</node-extension>";
            x += "\n";
        } else {
            x += "\n";
        }
    }
    x += "      </m3-2-r-regional-information>\n    </m3-2-body-of-data>\n  </m3-quality>\n</ectd:ectd>\n";
    if (!WriteFile(seq + "/index.xml", x, error))
        return false;
    const std::string md5 = Md5Of(x);
    return WriteFile(seq + "/index-md5.txt", md5, error);
}

// Takes the folder from argv[3]. Returns 2 for missing arguments and 1 when a step fails; success
// leaves through _Exit at the end.
int RunDeepNestingChild(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    // Lets the application start without a display. It has to be set before QApplication is
    // constructed, and a platform chosen by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    log4cplus::Initializer logInit;
    log4cplus::Logger::getRoot().addAppender(log4cplus::SharedAppenderPtr(new log4cplus::NullAppender()));
    QApplication app(argc, argv);

    LoadOptions options;
    options.dir = QString::fromLocal8Bit(argv[3]);
    options.noCache = true;
    LoadBench load(options);
    // These steps prepare the data and stay outside the measurement; Views is left out of the list
    // because it is the step measured.
    for (auto step : {&LoadBench::Scan, &LoadBench::Setup, &LoadBench::ReadSequences, &LoadBench::Tree}) {
        if ((load.*step)() != StepStatus::Done) {
            std::fprintf(stderr, "ectd-bench: %s\n", qPrintable(load.error));
            return 1;
        }
    }
    // Without this reset, a higher peak reached while loading would be taken for memory of the
    // view build.
    ResetPeakRss();
    double before = 0, peak = 0;
    ReadRss(before, peak);
    QElapsedTimer timer;
    timer.start();
    if (load.Views() != StepStatus::Done) {
        std::fprintf(stderr, "ectd-bench: %s\n", qPrintable(load.error));
        return 1;
    }
    // The clock is read before the memory figures and before Lifecycle, so neither adds to the
    // time.
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    double after = 0;
    ReadRss(after, peak);
    if (load.Lifecycle() != StepStatus::Done) {
        std::fprintf(stderr, "ectd-bench: %s\n", qPrintable(load.error));
        return 1;
    }
    // The memory figure is growth: a peak of 900 MB over 650 MB before the build prints 250.0. A
    // negative difference prints as 0.
    std::printf("views ms=%.1f mb=%.1f sections=%d leaves=%d\n", ms, std::max(0.0, peak - before), load.viewSections,
                load.viewLeaves);
    // _Exit does not flush stdio buffers, so without this the parent could receive nothing.
    std::fflush(stdout);
    // The parser's own teardown is no part of the figures.
    std::_Exit(0);
}

// Returns 0 on success, 1 on failure, 2 for bad arguments and 128 plus the signal number when
// stopped.
int RunDeepNesting(int argc, char** argv)
{
    DeepNestingOptions options;
    QString dir;
    int runs = 3;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--sections" || a == "--runs") && i + 1 < argc) {
            char* end = nullptr;
            errno = 0;
            const long n = std::strtol(argv[i + 1], &end, 10);
            // Rejects overflow, trailing text such as 12x, and values out of range; an empty value
            // parses as 0 and fails the lower bound.
            if (errno != 0 || !end || *end || n < 1 || n > 1000000 || (a == "--runs" && n > 20))
                return 2;
            if (a == "--runs")
                runs = static_cast<int>(n);
            else
                options.sections = static_cast<int>(n);
            ++i;
        } else if (!a.empty() && a[0] != '-' && dir.isEmpty()) {
            dir = QString::fromLocal8Bit(argv[i]);
        } else {
            return 2;
        }
    }
    QCoreApplication app(argc, argv);
    InstallStopSignals();
    // A folder given is kept with the three applications in it.
    const bool keep = !dir.isEmpty();
    // Its destructor removes the folder with its contents, on the early returns as well.
    QTemporaryDir temp;
    if (dir.isEmpty()) {
        if (!temp.isValid()) {
            std::fprintf(stderr, "ectd-bench: no temporary folder\n");
            return 1;
        }
        dir = temp.path();
    }
    struct Figures
    {
        double ms = 0;
        double mb = 0;
    };
    std::vector<Figures> figures;
    static const QRegularExpression line("views ms=([0-9.]+) mb=([0-9.]+) sections=(\\d+) leaves=(\\d+)");
    for (const Layout& layout : kLayouts) {
        const QString folder = QDir(dir).filePath(QString::fromLatin1(layout.name));
        DeepNestingOptions o = options;
        o.chainDepth = layout.depth;
        QString error;
        if (!GenerateDeepNesting(o, folder, &error)) {
            std::fprintf(stderr, "ectd-bench: %s\n", qPrintable(error));
            return 1;
        }
        // The least of a few runs: the machine's other work only ever adds to a figure.
        Figures f{-1, -1};
        // Lives outside the run loop because the section and leaf counts of the last run are
        // printed after it.
        QRegularExpressionMatch m;
        for (int run = 0; run < runs; ++run) {
            // A new process for each run keeps memory held from an earlier run out of the figures.
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(), {"deep-nesting", "--child", folder});
            if (!WaitForChild(child)) {
                // Asked first, so that a requested stop is not reported as a failed build.
                if (const int signal = StopSignal())
                    return 128 + signal;
                std::fprintf(stderr, "ectd-bench: the view build of %s failed\n", layout.name);
                return 1;
            }
            const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
            m = line.match(out);
            if (!m.hasMatch()) {
                std::fprintf(stderr, "ectd-bench: no figures from %s\n", layout.name);
                return 1;
            }
            const double ms = m.captured(1).toDouble();
            const double mb = m.captured(2).toDouble();
            // A negative value means no run yet. Time and memory are minimised separately and may
            // come from different runs.
            f.ms = f.ms < 0 ? ms : std::min(f.ms, ms);
            f.mb = f.mb < 0 ? mb : std::min(f.mb, mb);
        }
        figures.push_back(f);
        std::printf("step=deep-nesting layout=%s depth=%d sections=%d view_sections=%s view_leaves=%s runs=%d ms=%.1f "
                    "mb=%.1f\n",
                    layout.name, layout.depth, options.sections, qPrintable(m.captured(3)), qPrintable(m.captured(4)),
                    runs, f.ms, f.mb);
        std::fflush(stdout);
        // Removing each layout once measured keeps at most one on disk when the folder is
        // temporary.
        if (!keep)
            QDir(folder).removeRecursively();
    }
    const Figures& flat = figures.front();
    const Figures& deep = figures.back();
    // A baseline of zero prints the ratio 0.00 and avoids a division by zero. The bound is printed
    // beside the ratios and does not affect the return value.
    std::printf("step=deep-nesting depth500_over_flat ms=%.2f mb=%.2f bound=1.50\n", flat.ms > 0 ? deep.ms / flat.ms : 0.0,
                flat.mb > 0 ? deep.mb / flat.mb : 0.0);
    return 0;
}

} // namespace bench
