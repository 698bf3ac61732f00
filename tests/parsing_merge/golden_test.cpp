// Golden tests: every sequence of a fixture application merged from the
// oldest to the newest, then restructured, compared with reviewed files.

#include "merge_fixture.h"

#include "core/base/stringlist.h"
#include "parsing/removexmlcomments.h"
#include "parsing/restructure.h"

#include <memory>
#include <vector>

namespace {

enum class TMergeKind { Backbone, Regional, JP };

struct TGoldenCase
{
    const char* name;      // test name
    QString folder;        // application folder
    QString file;          // the file inside each sequence folder
    QString region;
    TMergeKind kind;
    bool logical;          // join repeated sections first
    int currentViewCount;  // current-view rows of the cache database
    QString appFolderName;
    QString expected;      // "<expected>-merged.xml" and "<expected>-restructured.xml"
};

void PrintTo(const TGoldenCase& c, std::ostream* os) { *os << c.name; }

std::vector<TGoldenCase> Cases()
{
    const QString eu = QStringLiteral("eu");
    const QString idx = QStringLiteral("index.xml");
    return {
        {"Lifecycle", MergeData("lifecycle"), idx, eu, TMergeKind::Backbone, false, 0, QString(),
         MergeData("lifecycle/expected")},
        {"RepeatedSections", MergeData("sections"), idx, eu, TMergeKind::Backbone, false, 0, QString(),
         MergeData("sections/expected")},
        {"RepeatedSectionsLogical", MergeData("sections"), idx, eu, TMergeKind::Backbone, true, 0, QString(),
         MergeData("sections/expected-logical")},
        {"EuRegional", MergeData("eu-regional"), QStringLiteral("m1/eu/eu-regional.xml"), eu, TMergeKind::Regional,
         false, 0, QString(), MergeData("eu-regional/expected")},
        {"UsRegional33Forms", MergeData("us-regional"), QStringLiteral("m1/us/us-regional.xml"),
         QStringLiteral("us"), TMergeKind::Regional, false, 0, QStringLiteral("NDA123456-sample"),
         MergeData("us-regional/expected")},
        {"JpRegional", MergeData("jp-regional"), QStringLiteral("m1/jp/jp-regional.xml"), QStringLiteral("jp"),
         TMergeKind::JP, false, 0, QString(), MergeData("jp-regional/expected")},
        {"SampleEuAppBackbone", QDir::cleanPath(QStringLiteral(CORVANE_SAMPLES "/eu-app")), idx, eu,
         TMergeKind::Backbone, true, 0, QString(), MergeData("eu-app/index")},
        {"SampleEuAppRegional", QDir::cleanPath(QStringLiteral(CORVANE_SAMPLES "/eu-app")),
         QStringLiteral("m1/eu/eu-regional.xml"), eu, TMergeKind::Regional, true, 0, QString(),
         MergeData("eu-app/regional")},
    };
}

class GoldenMerge : public ::testing::TestWithParam<TGoldenCase>
{
};

TEST_P(GoldenMerge, MergedAndRestructured)
{
    const TGoldenCase& c = GetParam();
    TMergeContext ctx = MakeContext(c.region);
    ctx.CurrentViewCount = c.currentViewCount;
    ctx.AppFolderName = c.appFolderName;

    const QStringList seqs = QDir(c.folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    ASSERT_FALSE(seqs.isEmpty());
    auto load = [&](const QString& seq) {
        auto doc = std::make_unique<TXmlDocument>();
        EXPECT_TRUE(doc->LoadFromFile(c.folder + QLatin1Char('/') + seq + QLatin1Char('/') + c.file));
        RemoveXMLComments(doc->DocumentElement());
        return doc;
    };
    auto merge = [&](TXmlDocument* dest, TXmlDocument* source) {
        switch (c.kind) {
        case TMergeKind::Backbone:
            MergeRootChildren(dest, source, ctx);
            break;
        case TMergeKind::Regional:
            MergeRegionalXml(dest, source, ctx);
            break;
        case TMergeKind::JP:
            MergeAdminXml(dest, source, ctx);
            break;
        }
    };
    std::unique_ptr<TXmlDocument> merged = load(seqs.first());
    if (seqs.size() == 1)
        merge(merged.get(), nullptr);
    for (int i = 1; i < seqs.size(); ++i) {
        std::unique_ptr<TXmlDocument> source = load(seqs[i]);
        merge(merged.get(), source.get());
    }
    ExpectGolden(Normalised(*merged, c.folder), c.expected + QStringLiteral("-merged.xml"));

    TXmlNode root = merged->DocumentElement();
    if (c.logical) {
        TStringList reorder;
        RestructureSectionLogical(root, reorder);
        ReorderLogicalSection(root, reorder);
    }
    if (c.kind == TMergeKind::JP)
        RestructureMergedJPRegionXML(root, ctx);
    else
        RestructureMergedXML(root, ctx);
    ExpectGolden(Normalised(*merged, c.folder), c.expected + QStringLiteral("-restructured.xml"));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GoldenMerge, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<TGoldenCase>& info) { return info.param.name; });

} // namespace
