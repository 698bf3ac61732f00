// Merging two documents and nesting the lifecycle of the result.
// Input: "<older document>\n@@@@\n<newer document>", the first byte choosing the region.
#include "fuzz_common.h"

#include "core/base/stringlist.h"
#include "core/xml/xmldom.h"
#include "parsing/restructure.h"
#include "parsing/xmlmerge.h"

// Merges two documents built from one input and runs the restructuring that follows a merge. The
// first byte selects region and mode, and the rest is split into the older and the newer document.
// The merged root is restructured, serialised and then passed to the leaf removal, each step
// working on what the previous one left.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::InitProcess(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const char* regions[] = {"eu", "us", "jp", "ca", "kr", "ch", "au", "cn"};
    // The low three bits select the region: 0xC2 gives index 2, "jp", with both the backbone and
    // the logical flag set.
    const QString region = QString::fromLatin1(regions[data[0] % 8]);
    const bool backbone = (data[0] & 0x80) != 0;
    const bool logical = (data[0] & 0x40) != 0;
    const QList<QByteArray> parts = fuzz::SplitParts(fuzz::Bytes(data + 1, size - 1), 2);

    TXmlDocument dest;
    TXmlDocument source;
    dest.LoadFromBytes(parts[0], QStringLiteral("/app/0000/index.xml"));
    // Input without a separator still runs, with an empty newer document. The path given here is
    // the one the leaf removal names at the end.
    source.LoadFromBytes(parts.size() > 1 ? parts[1] : QByteArray(), QStringLiteral("/app/0001/index.xml"));

    TMergeContext ctx;
    ctx.Region = region;
    ctx.AppFolderName = QStringLiteral("app");
    ctx.TitleNames = QStringList{QStringLiteral("m1-administrative-information-and-prescribing-information"),
                                 QStringLiteral("m2-common-technical-document-summaries"),
                                 QStringLiteral("m3-quality")};
    // This bit is also part of the region index, so the count is 1 just for us, ca, ch and cn.
    ctx.CurrentViewCount = data[0] & 1;

    TXmlDocument* merged = nullptr;
    if (backbone)
        merged = MergeRootChildren(&dest, &source, ctx);
    else if (region == QLatin1String("jp"))
        merged = MergeAdminXml(&dest, &source, ctx);
    else
        merged = MergeRegionalXml(&dest, &source, ctx);
    if (!merged)
        return 0;
    TXmlNode root = merged->DocumentElement();
    if (root.IsNull())
        return 0;
    if (logical) {
        TStringList reorder;
        RestructureSectionLogical(root, reorder);
        ReorderLogicalSection(root, reorder);
    }
    if (region == QLatin1String("jp") && !backbone)
        RestructureMergedJPRegionXML(root, ctx);
    else
        RestructureMergedXML(root, ctx);
    (void)merged->Xml(false);
    RemoveLeafsByContainerFile(root, QStringLiteral("/app/0001/index.xml"));
    return 0;
}
