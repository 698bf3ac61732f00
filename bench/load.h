#pragma once

// The load benchmark: one function per step, each timed on its own. The steps that
// exist now read the application with libxml2 alone (the floor that a real load can
// not beat); the steps of the real load through the parser (read every sequence,
// merge, lifecycle, views) are placeholders that report "not available" until they
// are filled.

#include "generator.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

namespace bench {

// Peak resident set of this process so far (getrusage), in MB.
double PeakRssMb();

struct LoadOptions
{
    QString dir;
    bool noCache = false; // the real load must not use (nor write) its table-of-contents cache
};

enum class StepStatus { Done, NotAvailable, Failed };

struct StepReport
{
    QString name;
    StepStatus status = StepStatus::NotAvailable;
    double ms = 0;
    double rssMb = 0;
    QString error;
};

class LoadBench
{
public:
    explicit LoadBench(LoadOptions options);
    ~LoadBench();
    LoadBench(const LoadBench&) = delete;
    LoadBench& operator=(const LoadBench&) = delete;

    // Runs every step in order and stops at the first that fails.
    std::vector<StepReport> Run();

    // The steps, in order; each does its work and nothing else, so that its time is its own.
    StepStatus Scan();           // the sequence folders, their index.xml and regional files
    StepStatus Parse();          // libxml2 alone (xmlReadFile, XML_PARSE_NONET) over every file Scan found
    StepStatus ReadSequences();  // the parser reads every sequence into the model
    StepStatus Merge();          // the cumulative table of contents
    StepStatus Lifecycle();      // the lifecycle state of every leaf
    StepStatus Views();          // the current and cumulative views

    // What the steps found.
    QStringList sequences;       // sequence folders, sorted
    QStringList xmlFiles;        // index.xml and regional files
    int parseErrors = 0;
    int leaves = 0;
    std::array<int, 4> operationCounts{}; // by Operation, counted from the parsed files
    double floorMs = 0;          // the time of Parse
    QString error;

private:
    struct Step
    {
        const char* name;
        std::function<StepStatus()> run;
    };
    void CountAndFreeParsed();

    LoadOptions m_options;
    std::vector<void*> m_docs; // xmlDocPtr held from Parse until they are counted
};

// Compares the operation counts found by a load with what was generated.
bool OperationsMatch(const LoadBench& load, const Expected& expected);

} // namespace bench
