#pragma once

// The load benchmark: one function per step, each timed on its own. The first steps
// read the application with libxml2 alone (the floor that a real load can not beat);
// the others open it headless the way the viewer's main window does: the parser with
// the program folder, the TOC cache database with the application registered, the
// backbone scan and the build of every sequence, the application tree, the current
// (and cumulative) view under the current-view node and the lifecycle status of every
// leaf it shows.

#include "generator.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QProcess;
class QTemporaryDir;
class TVirtualStringTree;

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
    QString error; // why it failed, or why it was skipped (NotAvailable)
};

// The program's handling of SIGTERM and SIGINT for the benchmark: once one
// has come (its number, else 0), the benchmark runs no further step and ends.
// onSignal (optional) is called as well, on the UI thread.
void InstallStopSignals(std::function<void(int signal)> onSignal = {});
int StopSignal();
// Waits for a started child run to end; a stop signal is passed on to it
// (SIGTERM) and ends the wait. True when the child ended by itself with 0.
bool WaitForChild(QProcess& child);

class LoadBench
{
public:
    explicit LoadBench(LoadOptions options);
    ~LoadBench();
    LoadBench(const LoadBench&) = delete;
    LoadBench& operator=(const LoadBench&) = delete;

    // Runs every step in order and stops at the first that fails, or once a
    // stop signal has come. A step whose input has nothing for it (no study
    // tagging file, no regulatory activity) is skipped (NotAvailable).
    std::vector<StepReport> Run();

    // The steps, in order; each does its work and nothing else, so that its time is its own.
    StepStatus Scan();           // the sequence folders, their index.xml and regional files
    StepStatus Parse();          // libxml2 alone (xmlReadFile, XML_PARSE_NONET) over every file Scan found
    StepStatus Setup();          // parser, language texts and TOC cache database; the application registered
    StepStatus ReadSequences();  // FillBackboneInfoList with its BuildInternalAppInfo: every sequence into the model
    StepStatus Tree();           // AddApplicationToTreeView into a headless tree
    StepStatus Views();          // the current-view node filled (merge, nesting, nodes; cached or not)
    StepStatus Lifecycle();      // GetLeafLifecycleStatus of every leaf node of the view
    StepStatus Filter(bool reset); // the full filter pass over the view (module 3, every tenth sequence), then after the reset
    StepStatus Discover();       // the application list rewritten from a walk of the folder holding DIR
    StepStatus Bookmarks();      // every visible leaf of the current-view node bookmarked, then read back
    void PrepareSubjectFilter();   // untimed: the sequence tree built with every sequence filled, the "CMC.xml" names
    StepStatus SubjectFilter();    // the quality subject's passes over both trees
    void PrepareReviewFilter();    // untimed: every tenth leaf of the view noted
    StepStatus ReviewFilter();     // the has-notes hide list and its pass
    StepStatus FillSequences(); // every sequence node of the tree filled, as the search walk meets them
    StepStatus Search();        // the search worker over the tree: titles, file references and sections
    StepStatus CrossRefIndex(); // the same-file list of the whole application through its address index
    StepStatus CrossRefLeaf();  // the same-file list of every leaf record in turn, one index
    void PrepareLinkTargets();  // untimed: 10,000 go-to targets over 100 documents of the application
    StepStatus LinkTarget();    // each resolved as the link handler does: record, status, newest version
    StepStatus Activity();       // the activities list, then the newest sequence's activity with its tree filled
    StepStatus FolderView();     // the folder view of the application into a headless tree, sorted
    StepStatus StudyOutline();   // the study outline built from the current-view node
    StepStatus LifecycleList();  // the revisions rows of every leaf of the current view in turn
    StepStatus TrackingTable();  // the tracking table's columns and rows, one envelope shown
    StepStatus ActivitiesList(); // the activities list and its window's row texts
    StepStatus SubjectMatterCommand(); // "Clinical" with a 100-name file: reset, both passes, module switches
    StepStatus SectionOnly(); // a module-3 section alone, with its pass
    StepStatus StudyView();      // both study trees (outline and categories) from the view
    void PrepareStudyList();     // the outline the study list reads
    StepStatus StudyList();      // the Studies list's rows and one search
    StepStatus Chronology();     // the chronology report's rows of every sequence
    StepStatus SectionAttributesList(); // the section records with attributes, newest sequence first
    StepStatus SectionAttributesTree(); // that list and the list window's tree grouped by sequence
    StepStatus ExportToc();      // the table of contents from the application node to HTML
    void PrepareExportBaseline(); // untimed: the documents the baseline export places, copied by one cp
    StepStatus ExportBaseline(); // the current view written as one sequence (documents copied, both XML files)
    void PrepareVerify();        // untimed: the files of the current-view node read once (warm cache)
    StepStatus Verify();         // the current-view node's checksums verified as the subtree command does
    StepStatus Md5sum();         // md5sum once over the same files (xargs -0, one process after another)

    // What the steps found.
    QStringList sequences;       // sequence folders, sorted
    QStringList xmlFiles;        // index.xml and regional files
    int parseErrors = 0;
    int subjectHidden = 0;  // sections the quality subject hides in both trees
    int reviewListed = 0;   // keys of the has-notes hide list
    int leaves = 0;
    std::array<int, 4> operationCounts{}; // by Operation, counted from the parsed files
    double floorMs = 0;          // the time of Parse
    double openMs = 0;           // Setup to Lifecycle: the open with both views built
    QString error;

    // What the open through the parser found.
    int modelSequences = 0;      // sequences of the application model
    int viewSections = 0;        // section nodes under the current-view node
    int viewLeaves = 0;          // leaf nodes under it: the cumulative view
    int filterHidden = 0;
    QString searchCriterion = QStringLiteral("777"); // a few titles in a thousand
    int searchVisited = 0, searchHits = 0;
    QStringList linkTargets;
    int linkTargetsFound = 0, linkTargetsReplaced = 0;
    int crossRefRecords = 0, crossRefListed = 0, crossRefLeafHits = 0;        // nodes the last filter pass hid itself
    int viewCurrent = 0;         // the leaves the current view shows (not 6 or 16, not "delete")
    std::array<int, 256> statusCounts{}; // leaf nodes by lifecycle status code
    int bookmarksWritten = 0;    // bookmarks added to the empty file
    int bookmarksRead = 0;       // bookmarks read back from it
    bool cacheFilesFound = false; // the merged files of an earlier open were there before the views
    int activityRows = 0;        // rows of the activities list
    int activityMembers = 0;     // sequences of the newest sequence's activity
    int activityNodes = 0;       // nodes of its filled tree
    int folderNodes = 0;         // nodes of the folder view
    int outlineStudies = 0;      // study nodes of the outline
    int outlineNodes = 0;        // nodes of the outline
    int lifecycleLeaves = 0;     // leaves whose revisions rows were built
    int lifecycleRowsMax = 0;    // rows of the longest list
    double lifecycleSlowestMs = 0; // the slowest leaf's rows
    int trackingRows = 0, trackingCountries = 0;
    int chronologyRows = 0;          // rows of the chronology report
    int sectionAttributeRecords = 0; // section records with attributes
    int sectionAttributeNodes = 0;   // nodes of the section attributes tree
    int sectionAttributeGroups = 0;  // its sequence groups
    int studyViewNodes = 0;      // nodes of the study view's outline
    int studyCategoryNodes = 0;  // nodes of its category tree
    int studyCategoryStudies = 0; // study nodes of the category tree
    int studyListRows = 0;       // rows of the Studies list
    int studyListCells = 0;      // their texts
    int studyListHits = 0;       // rows of the search
    qint64 exportTocBytes = 0;   // size of the HTML file
    double baselineCpMs = 0;     // one cp of the baseline's documents to the same places, and sync -f
    int baselineCopied = 0;      // documents of that copy
    int baselineMatched = 0;     // of them, placed by the export as well, with the same size
    double baselineDocumentsMs = 0; // the export's documents, to its write-back
    double baselineXmlMs = 0;    // its two XML files
    int baselineDocuments = 0;   // documents the export placed
    int baselineProblems = 0;    // documents it could not place
    bool baselineWritten = false;
    int verifyEntries = 0;       // entries of the verification list
    int verifyMatched = 0;       // entries whose checksum matched
    int verifyDeletes = 0;       // delete entries (checked, no row)
    double verifyMb = 0;         // megabytes hashed
    double verifyMs = 0;         // the verify step's time
    double md5sumMs = 0;         // the md5sum run's time; 0 when it could not run

private:
    struct Step
    {
        const char* name;
        std::function<StepStatus()> run;
        std::function<void()> prepare = {}; // run before the step's time starts
    };
    void CountAndFreeParsed();
    // Study tagging files among the current view's leaves.
    int StudyTaggingFiles() const;

    struct Viewer;

    LoadOptions m_options;
    std::vector<void*> m_docs; // xmlDocPtr held from Parse until they are counted
    std::unique_ptr<Viewer> m_viewer;
    // The plain copy and the export of the baseline step, removed only at the end
    // so that no step pays for the removal of their files.
    std::unique_ptr<QTemporaryDir> m_baselineCopy, m_baselineOut;
    QStringList m_baselineTargets; // the documents' places below the export root
    std::unique_ptr<TVirtualStringTree> m_studyOutline; // the study list step's outline
};

// Compares the operation counts found by a load with what was generated.
bool OperationsMatch(const LoadBench& load, const Expected& expected);
// Compares the leaves of the view with the outcomes generated: every leaf but the
// backbone's regional-file leaf and the US form leaf in the cumulative view, the
// current and appended ones in the current view.
bool OutcomesMatch(const LoadBench& load, const Expected& expected);

} // namespace bench
