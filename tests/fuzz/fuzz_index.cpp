// A sequence's index.xml (and its module-1 regional file) read through the
// parser: the folder scan, the build of the application, the sequence view
// and the current view, every lazy node expanded.
//
// Input parts, split at "\n@@@@\n": 0000/index.xml, 0000/m1/eu/eu-regional.xml,
// 0001/index.xml, 0001/m1/eu/eu-regional.xml (missing parts are not written).
#include "fuzz_common.h"

#include "core/appentry/providerapp.h"
#include "core/folders/folders.h"
#include "core/lang/dmlang.h"
#include "core/lang/mainwindowservices.h"
#include "parsing/dmparse.h"
#include "parsing/treeservices.h"
#include "platform/virtualtree/virtualstringtree.h"

#include <memory>

namespace {

std::unique_ptr<THeadlessMainWindowServices> services;
std::unique_ptr<TDmLang> lang;

int ExpandAll(TDmParse& parser, TVirtualStringTree& tree, PVirtualNode node, int budget)
{
    FillLazyNode(parser, &tree, node);
    for (PVirtualNode c = tree.GetFirstChild(node); c && budget > 0; c = tree.GetNextSibling(c))
        budget = ExpandAll(parser, tree, c, budget - 1);
    return budget;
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
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> parts = fuzz::SplitParts(fuzz::Bytes(data, size), 4);
    QTemporaryDir dir;
    const QString app = dir.path() + QStringLiteral("/app");
    static const char* files[] = {"0000/index.xml", "0000/m1/eu/eu-regional.xml", "0001/index.xml",
                                  "0001/m1/eu/eu-regional.xml"};
    for (int i = 0; i < parts.size(); ++i)
        fuzz::WriteFile(app + QLatin1Char('/') + QLatin1String(files[i]), parts[i]);

    {
        auto parser = std::make_unique<TDmParse>();
        TVirtualStringTree toc;
        TVirtualStringTree sequences;
        toc.setObjectName(QStringLiteral("VSTeCTDTOC"));
        sequences.setObjectName(QStringLiteral("VSTeCTDSV"));
        TreeServices().VSTeCTDTOC = &toc;
        TreeServices().VSTeCTDSV = &sequences;
        parser->TreeView = &toc;
        parser->BackboneInfoManager->BackboneType = btApplication;
        parser->isLoadType = false;
        services->BrokenSubmissionsInfoList().clear();
        services->ShowLoading(true);
        parser->FillBackboneInfoList(app);

        parser->AddApplicationToTreeView(&toc, nullptr);
        ExpandAll(*parser, toc, nullptr, 20000);
        parser->AddSubmissionsToSequenceView(&sequences, nullptr);
        ExpandAll(*parser, sequences, nullptr, 20000);
        toc.Clear();
        sequences.Clear();
        TreeServices() = TTreeServices();
    }
    (void)ReadApplicationFolder(app);
    return 0;
}
