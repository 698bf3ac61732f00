// A sequence's index.xml (and its module-1 regional file) read through the
// parser: the folder scan, the build of the application, the sequence view
// and the current view, every lazy node expanded.
//
// Input parts, split at "\n@@@@\n": 0000/index.xml, 0000/m1/eu/eu-regional.xml,
// 0001/index.xml, 0001/m1/eu/eu-regional.xml (missing parts are not written).
//
// One parser and one folder serve every input; each input starts from the
// state of a new parser, so that a finding repeats when its input runs alone.
#include "fuzz_common.h"

#include "core/appentry/providerapp.h"
#include "core/folders/folders.h"
#include "core/lang/dmlang.h"
#include "core/lang/mainwindowservices.h"
#include "parsing/dmparse.h"
#include "parsing/treeservices.h"
#include "platform/virtualtree/virtualstringtree.h"

#include <cstdlib>
#include <memory>

namespace {

std::unique_ptr<THeadlessMainWindowServices> services;
std::unique_ptr<TDmLang> lang;

// What every input reuses: the parser with what it loaded when made, and
// the folder the input is written to.
struct TIndexRun
{
    QTemporaryDir dir;
    QString app = dir.path() + QStringLiteral("/app");
    TDmParse parser;
};
std::unique_ptr<TIndexRun> run;

int ExpandAll(TDmParse& parser, TVirtualStringTree& tree, PVirtualNode node, int budget)
{
    FillLazyNode(parser, &tree, node);
    for (PVirtualNode c = tree.GetFirstChild(node); c && budget > 0; c = tree.GetNextSibling(c))
        budget = ExpandAll(parser, tree, c, budget - 1);
    return budget;
}

// What the main window's open resets before it reads a folder.
void ResetForOpen(TIndexRun& r)
{
    TDmParse& parser = r.parser;
    parser.isLoadType = false;
    parser.AddSequenceNumberList.Clear();
    parser.ApplicationInfo->Region.clear();
    parser.ApplicationInfo->ContainSTF = false;
    parser.BackboneInfoManager->BackboneType = btApplication;
    services->BrokenSubmissionsInfoList().clear();
    services->STFFileNameList().clear();
}

// Frees within the input what it read: what outlives it would make libFuzzer
// run it again and search the whole heap for leaks.
void ForgetInput(TIndexRun& r)
{
    TDmParse& parser = r.parser;
    TApplicationInfo& app = *parser.ApplicationInfo;
    app.SettleMergedStreams();
    app.BackBoneStream.clear();
    app.RegionalStream.clear();
    // Loaded again by the next build for its region.
    for (TStringList* list : {&app.AllSubmissionTypes, &app.AllProcedureTypes, &app.AllApplicationTypes,
                              &app.AllRegulatoryActivityTypes, &app.AllSubmissionUnitTypes})
        list->Clear();
    // The title lists the build read for its region (the parser's title
    // regions): a new parser has none.
    for (const char* code : {"us", "cn", "eu", "ca", "jp", "au", "th", "ch", "tw", "za", "gc", "jo", "kr", "eaeu"}) {
        const QString region = QLatin1String(code);
        for (TStringList* list : {parser.TitleListOf(region), parser.DisplayNameListOf(region)})
            if (list)
                list->Clear();
    }
    parser.STFFileTagTitleList.Clear();
    parser.StopSequenceFillsAhead();
    parser.ForgetSTFHeaders();
    parser.ClearApplicationInfo();
    parser.BackboneInfoManager->ClearBackboneInfoList();
    parser.BackboneInfoManager->FreeRetiredBackbones();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::InitProcess(argc, argv);
    SetAppDirOverride(QStringLiteral(CORVANE_PROGRAM_DATA "/"));
    FolderContext().InterfaceLanguage = QStringLiteral("en");
    services = std::make_unique<THeadlessMainWindowServices>();
    SetMainWindowServices(services.get());
    lang = std::make_unique<TDmLang>();
    lang->LoadLangFile(QStringLiteral(CORVANE_PROGRAM_DATA "/languages/language_en.xml"));
    // The quiet log of the set-up: the language module's log file would write
    // and flush a line for every routine error an input provokes.
    log4cplus::Logger::getRoot().removeAppender(LOG4CPLUS_TEXT("QuindaloreLog"));
    run = std::make_unique<TIndexRun>();
    // Before the statics of the process set-up go.
    std::atexit([] { run.reset(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TIndexRun& r = *run;
    const QList<QByteArray> parts = fuzz::SplitParts(fuzz::Bytes(data, size), 4);
    QDir(r.app).removeRecursively();
    static const char* files[] = {"0000/index.xml", "0000/m1/eu/eu-regional.xml", "0001/index.xml",
                                  "0001/m1/eu/eu-regional.xml"};
    for (int i = 0; i < parts.size(); ++i)
        fuzz::WriteFile(r.app + QLatin1Char('/') + QLatin1String(files[i]), parts[i]);

    TDmParse& parser = r.parser;
    ResetForOpen(r);
    {
        TVirtualStringTree toc;
        TVirtualStringTree sequences;
        toc.setObjectName(QStringLiteral("VSTeCTDTOC"));
        sequences.setObjectName(QStringLiteral("VSTeCTDSV"));
        TreeServices().VSTeCTDTOC = &toc;
        TreeServices().VSTeCTDSV = &sequences;
        parser.TreeView = &toc;
        services->ShowLoading(true);
        parser.FillBackboneInfoList(r.app);

        parser.AddApplicationToTreeView(&toc, nullptr);
        ExpandAll(parser, toc, nullptr, 20000);
        parser.AddSubmissionsToSequenceView(&sequences, nullptr);
        ExpandAll(parser, sequences, nullptr, 20000);
        toc.Clear();
        sequences.Clear();
        TreeServices() = TTreeServices();
        parser.TreeView = nullptr;
        ForgetInput(r);
    }
    (void)ReadApplicationFolder(r.app);
    return 0;
}
