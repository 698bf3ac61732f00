// Merge rules on small inline documents.

#include "merge_fixture.h"

#include <QMap>

#include <memory>

namespace {

const char* const kHead = "<ectd:ectd xmlns:ectd=\"http://www.ich.org/ectd\" "
                          "xmlns:xlink=\"http://www.w3c.org/1999/xlink\">";

QString Backbone(const QString& body) { return QString::fromLatin1(kHead) + body + QStringLiteral("</ectd:ectd>"); }

struct TRefCase
{
    const char* attrs;
    const char* expected;
};

TEST(GetNodeModifiedRef, Cases)
{
    const TRefCase cases[] = {
        {"", ""},
        {"operation=\" New \" modified-file=\"../0000/index.xml#a\"", ""},
        {"operation=\"replace\" modified-file=\"f#a\" modified-leaf=\"l#b\"", "l#b"},
        {"operation=\"append\" modified-file=\"f#a\"", "f#a"},
        {"operation=\"delete\"", ""},
        {"modified-file=\"f#a\"", ""},
    };
    for (const TRefCase& c : cases) {
        TXmlDocument doc;
        ASSERT_TRUE(LoadXml(doc, QStringLiteral("<leaf %1/>").arg(QString::fromLatin1(c.attrs))));
        EXPECT_EQ(GetNodeModifiedRef(doc.DocumentElement()), QString::fromLatin1(c.expected)) << c.attrs;
    }
    EXPECT_EQ(GetNodeModifiedRef(TXmlNode()), QString());
}

TEST(RemoveLeafsByContainerFile, ExactNameAtAnyDepth)
{
    TXmlDocument doc;
    ASSERT_TRUE(LoadXml(doc, Backbone(QStringLiteral(
                                 "<m2><leaf ID='a' container_file='/app/0001/index.xml'/>"
                                 "<m2-1><leaf ID='b' container_file='/app/0001/index.xml'/>"
                                 "<study-leaf ID='c' container_file='/app/0001/index.xml'/>"
                                 "<leaf ID='d' container_file='/app/0000/index.xml'/><leaf ID='e'/></m2-1></m2>"))));
    TXmlNode root = doc.DocumentElement();
    RemoveLeafsByContainerFile(root, QStringLiteral("/APP/0001/index.xml"));
    EXPECT_EQ(root.SelectNodes(QStringLiteral("//leaf|//study-leaf")).size(), 5);
    RemoveLeafsByContainerFile(root, QStringLiteral("/app/0001/index.xml"));
    QStringList left;
    for (const TXmlNode& n : root.SelectNodes(QStringLiteral("//leaf|//study-leaf")))
        left.append(n.Attribute(QStringLiteral("ID")));
    EXPECT_EQ(left, QStringList({QStringLiteral("d"), QStringLiteral("e")}));
}

TEST(StampContainerFile, KeepsExistingAndStampsJpDocContentOnlyForJp)
{
    const QString xml = QStringLiteral("<r><s><leaf ID='a'/><leaf ID='b' container_file='old'/>"
                                       "<doc-content><leaf ID='inner'/></doc-content></s></r>");
    for (const char* region : {"eu", "jp"}) {
        TXmlDocument doc;
        ASSERT_TRUE(LoadXml(doc, xml));
        TMergeContext ctx;
        ctx.Region = QString::fromLatin1(region);
        StampContainerFile(doc.DocumentElement(), QStringLiteral("new"), ctx);
        const TXmlNode s = doc.DocumentElement().FirstChildElement();
        EXPECT_EQ(s.Child(0).Attribute(QStringLiteral("container_file")), QStringLiteral("new"));
        EXPECT_EQ(s.Child(1).Attribute(QStringLiteral("container_file")), QStringLiteral("old"));
        const TXmlNode dc = s.Child(2);
        const bool jp = ctx.Region == QLatin1String("jp");
        EXPECT_EQ(dc.HasAttribute(QStringLiteral("container_file")), jp) << region;
        // A stamped doc-content is not descended into.
        EXPECT_EQ(dc.FirstChildElement().HasAttribute(QStringLiteral("container_file")), !jp) << region;
    }
}

TEST(MergeRootChildren, EmptyDestinationStaysEmpty)
{
    TXmlDocument dest;
    ASSERT_TRUE(LoadXml(dest, Backbone(QString())));
    TXmlDocument source;
    ASSERT_TRUE(LoadXml(source, Backbone(QStringLiteral("<m2><leaf ID='a'/></m2>")), QStringLiteral("/app/0001/index.xml")));
    MergeRootChildren(&dest, &source, TMergeContext());
    EXPECT_FALSE(dest.DocumentElement().FirstChild());
    // The source was stamped all the same.
    EXPECT_EQ(source.SelectSingleNode(QStringLiteral("//leaf")).Attribute(QStringLiteral("container_file")),
              QStringLiteral("/app/0001/index.xml"));
}

TEST(MergeRegionalXml, EmptyDestinationTakesSourceRootAndFileName)
{
    TXmlDocument dest;
    ASSERT_TRUE(LoadXml(dest, QStringLiteral("<eu:eu-backbone xmlns:eu='x'/>"), QStringLiteral("/app/0000/m1/eu/eu-regional.xml")));
    TXmlDocument source;
    ASSERT_TRUE(LoadXml(source, QStringLiteral("<eu:eu-backbone xmlns:eu='x'><admin/><m1-eu><leaf ID='a'/></m1-eu></eu:eu-backbone>"),
                        QStringLiteral("/app/0001/m1/eu/eu-regional.xml")));
    MergeRegionalXml(&dest, &source, TMergeContext());
    EXPECT_EQ(dest.FileName(), QStringLiteral("/app/0001/m1/eu/eu-regional.xml"));
    EXPECT_EQ(ChildIds(dest.DocumentElement()), QStringList({QStringLiteral("m1-eu")}));
    EXPECT_EQ(dest.SelectSingleNode(QStringLiteral("//leaf")).Attribute(QStringLiteral("container_file")),
              QStringLiteral("/app/0001/m1/eu/eu-regional.xml"));
}

TEST(MergeRegionalXml, SingleSequenceLosesAdminParts)
{
    TXmlDocument dest;
    ASSERT_TRUE(LoadXml(dest, QStringLiteral("<r><admin/><introduction/><ectd-regulatory-transaction-information/>"
                                             "<m1><leaf ID='a'/></m1></r>"),
                        QStringLiteral("/app/0000/m1/r.xml")));
    MergeRegionalXml(&dest, nullptr, TMergeContext());
    EXPECT_EQ(ChildIds(dest.DocumentElement()), QStringList({QStringLiteral("m1")}));
}

const char* const kCAOld = "m1-administrative-information-and-prescribing-information";
const char* const kCANew = "m1-administrative-and-product-information";

TEST(MergeRegionalXml, CanadianMixedVersionsJoinModuleOneUnderNewName)
{
    TXmlDocument dest;
    ASSERT_TRUE(LoadXml(dest, QStringLiteral("<hcsc:ectd xmlns:hcsc='x'><%1><leaf ID='a'/></%1></hcsc:ectd>").arg(QLatin1String(kCAOld)),
                        QStringLiteral("/app/0000/m1/ca/ca-regional.xml")));
    TXmlDocument source;
    ASSERT_TRUE(LoadXml(source, QStringLiteral("<hcsc:ectd xmlns:hcsc='x'><%1><leaf ID='b'/></%1></hcsc:ectd>").arg(QLatin1String(kCANew)),
                        QStringLiteral("/app/0001/m1/ca/ca-regional.xml")));
    TMergeContext ctx;
    ctx.Region = QStringLiteral("ca");
    ctx.IsMixedDtd = true;
    ctx.RegionDtdVersion = QStringLiteral("2.2");
    MergeRegionalXml(&dest, &source, ctx);
    const TXmlNode root = dest.DocumentElement();
    EXPECT_EQ(ChildIds(root), QStringList({QString::fromLatin1(kCANew)}));
    EXPECT_EQ(ChildIds(root.FirstChildElement()), QStringList({QStringLiteral("b"), QStringLiteral("a")}));
}

TEST(MergeRegionalXml, CanadianRegionalBelowTwoPointTwoKeepsOldName)
{
    TXmlDocument dest;
    ASSERT_TRUE(LoadXml(dest, QStringLiteral("<hcsc:ectd xmlns:hcsc='x'><%1><leaf ID='a'/></%1></hcsc:ectd>").arg(QLatin1String(kCAOld)),
                        QStringLiteral("/app/0000/m1/ca/ca-regional.xml")));
    TXmlDocument source;
    ASSERT_TRUE(LoadXml(source, QStringLiteral("<hcsc:ectd xmlns:hcsc='x'><%1><leaf ID='b'/></%1></hcsc:ectd>").arg(QLatin1String(kCAOld)),
                        QStringLiteral("/app/0001/m1/ca/ca-regional.xml")));
    TMergeContext ctx;
    ctx.Region = QStringLiteral("ca");
    ctx.IsMixedDtd = true;
    ctx.RegionDtdVersion = QStringLiteral("2.1");
    MergeRegionalXml(&dest, &source, ctx);
    // In a ca-regional.xml the module-1 element merges like any section.
    const TXmlNode root = dest.DocumentElement();
    EXPECT_EQ(ChildIds(root), QStringList({QString::fromLatin1(kCAOld)}));
    EXPECT_EQ(ChildIds(root.FirstChildElement()), QStringList({QStringLiteral("b"), QStringLiteral("a")}));
}

// Leaves of a sequence merged into a cached tree that already holds newer
// ones go between them, by container file.
TEST(MergeNode, LeavesOrderedByContainerWhenTheCacheHasRows)
{
    TXmlDocument dest;
    ASSERT_TRUE(LoadXml(dest, Backbone(QStringLiteral("<m2><m2-1/><leaf ID='c' container_file='/app/0002/index.xml'/>"
                                                      "<leaf ID='a' container_file='/app/0000/index.xml'/></m2>"))));
    TXmlDocument source;
    ASSERT_TRUE(LoadXml(source, Backbone(QStringLiteral("<m2><leaf ID='b1'/><leaf ID='b2'/></m2>")),
                        QStringLiteral("/app/0001/index.xml")));
    TMergeContext ctx;
    ctx.CurrentViewCount = 3;
    MergeRootChildren(&dest, &source, ctx);
    EXPECT_EQ(ChildIds(dest.DocumentElement().FirstChildElement()),
              QStringList({QStringLiteral("m2-1"), QStringLiteral("c"), QStringLiteral("b2"), QStringLiteral("b1"),
                           QStringLiteral("a")}));

    // Without rows every new leaf goes in front.
    TXmlDocument dest2;
    ASSERT_TRUE(LoadXml(dest2, Backbone(QStringLiteral("<m2><m2-1/><leaf ID='a' container_file='/app/0000/index.xml'/></m2>"))));
    TXmlDocument source2;
    ASSERT_TRUE(LoadXml(source2, Backbone(QStringLiteral("<m2><leaf ID='b1'/></m2>")), QStringLiteral("/app/0001/index.xml")));
    MergeRootChildren(&dest2, &source2, TMergeContext());
    EXPECT_EQ(ChildIds(dest2.DocumentElement().FirstChildElement()),
              QStringList({QStringLiteral("b1"), QStringLiteral("m2-1"), QStringLiteral("a")}));
}

// Moving the source's nodes gives the text copying gives: namespaces declared
// above the moved node are declared on it, default and redeclared prefixes keep
// their bindings, and the merge outlives the source document.
TEST(MergeRootChildren, MovedSourceNodesGiveTheCopiedText)
{
    const char* const bodies[] = {
        "<m2><leaf ID='b' xlink:href='b.pdf'><title>B</title></leaf><m2-2 x='1'><leaf ID='c'/></m2-2></m2>"
        "<m3><leaf ID='d' xlink:href='d.pdf'/></m3>",
        "<m2 xmlns:p='urn:p'><p:extra p:a='1'><leaf ID='e' xlink:href='e.pdf'/></p:extra></m2>"
        "<m4 xmlns='urn:d'><inner xmlns:xlink='urn:other'><leaf xlink:href='f'/></inner><!-- c --><?pi x?></m4>",
        "<m5><ectd:x><![CDATA[raw]]> t <leaf ID='g'/></ectd:x></m5>",
    };
    for (const char* body : bodies) {
        QString texts[2];
        for (int move = 0; move < 2; ++move) {
            TXmlDocument dest;
            ASSERT_TRUE(LoadXml(dest, Backbone(QStringLiteral("<m2><leaf ID='a' xlink:href='a.pdf'/></m2>"))));
            {
                auto source = std::make_unique<TXmlDocument>();
                ASSERT_TRUE(LoadXml(*source, Backbone(QString::fromLatin1(body)), QStringLiteral("/app/0001/index.xml")));
                TMergeContext ctx;
                ctx.MoveSourceNodes = move == 1;
                const int leaves = source->SelectNodes(QStringLiteral("//leaf")).size();
                MergeRootChildren(&dest, source.get(), ctx);
                EXPECT_EQ(source->SelectNodes(QStringLiteral("//leaf")).size(), move ? 0 : leaves) << body;
            }
            texts[move] = dest.Xml(false);
        }
        EXPECT_EQ(texts[1], texts[0]) << body;
        EXPECT_TRUE(texts[1].contains(QStringLiteral("container_file=\"/app/0001/index.xml\""))) << body;
    }
}

// The quality sections of the format keep their element names and official
// headings in every title file, and a later sequence's sections join the
// sample's tree in the title order.
TEST(MergeNode, QualitySpecificationSectionsByTheirElementNames)
{
    const QMap<QString, QString> headings = {
        {QStringLiteral("m3-2-s-4-1-specification"), QStringLiteral("3.2.S.4.1 Specification")},
        {QStringLiteral("m3-2-s-4-5-justification-of-specification"),
         QStringLiteral("3.2.S.4.5 Justification of Specification")},
        {QStringLiteral("m3-2-p-4-1-specifications"), QStringLiteral("3.2.P.4.1 Specifications")},
        {QStringLiteral("m3-2-p-4-4-justification-of-specifications"),
         QStringLiteral("3.2.P.4.4 Justification of Specifications")},
        {QStringLiteral("m3-2-p-5-1-specifications"), QStringLiteral("3.2.P.5.1 Specification(s)")},
        {QStringLiteral("m3-2-p-5-6-justification-of-specifications"),
         QStringLiteral("3.2.P.5.6 Justification of Specification(s)")},
    };
    // Every title file of the element-named regions, every language.
    const QString titleDir = QStringLiteral(CORVANE_PROGRAM_DATA "/system/NodeTitle/");
    int files = 0;
    for (const QString& region : QDir(titleDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (region == QLatin1String("EAEU"))
            continue; // the EAEU dossier names its sections by number
        for (const QString& file : QDir(titleDir + region).entryList({QStringLiteral("*.xml")})) {
            SCOPED_TRACE((region + QLatin1Char('/') + file).toStdString());
            TXmlDocument doc;
            ASSERT_TRUE(doc.LoadFromFile(titleDir + region + QLatin1Char('/') + file));
            QHash<QString, QString> titles;
            for (const TXmlNode& e : doc.DocumentElement().ChildElements())
                titles.insert(e.NodeName(), e.Text().trimmed());
            for (auto it = headings.cbegin(); it != headings.cend(); ++it) {
                ASSERT_TRUE(titles.contains(it.key())) << it.key().toStdString();
                const QString number = it.value().section(QLatin1Char(' '), 0, 0) + QLatin1Char(' ');
                EXPECT_TRUE(titles[it.key()].startsWith(number)) << titles[it.key()].toStdString();
                if (file == QLatin1String("en.xml")) {
                    EXPECT_EQ(titles[it.key()], it.value());
                }
            }
            ++files;
        }
    }
    EXPECT_GT(files, 10);

    // The sample's first sequence, then two later ones of real shape: the first
    // adds the justifications, the second the specifications before them.
    TXmlDocument dest;
    ASSERT_TRUE(dest.LoadFromFile(QStringLiteral(CORVANE_SAMPLES "/eu-app/0000/index.xml")));
    const auto later = [](const char* substance, const char* product) {
        return Backbone(QStringLiteral("<m3-quality><m3-2-body-of-data>"
                                       "<m3-2-s-drug-substance substance='veltrazolide' "
                                       "manufacturer='Kestrel Fine Chemicals Ltd'>"
                                       "<m3-2-s-4-control-of-drug-substance>%1</m3-2-s-4-control-of-drug-substance>"
                                       "</m3-2-s-drug-substance>"
                                       "<m3-2-p-drug-product product-name='Veltrazol 50 mg film-coated tablets' "
                                       "dosageform='film-coated tablet' manufacturer='Marrowind Pharma B.V.'>%2"
                                       "</m3-2-p-drug-product></m3-2-body-of-data></m3-quality>")
                            .arg(QString::fromLatin1(substance), QString::fromLatin1(product)));
    };
    TXmlDocument first;
    ASSERT_TRUE(LoadXml(
        first,
        later("<m3-2-s-4-5-justification-of-specification><leaf ID='s45'/></m3-2-s-4-5-justification-of-specification>",
              "<m3-2-p-5-control-of-drug-product><m3-2-p-5-6-justification-of-specifications><leaf ID='p56'/>"
              "</m3-2-p-5-6-justification-of-specifications></m3-2-p-5-control-of-drug-product>"
              "<m3-2-p-4-control-of-excipients excipient='lactose'><m3-2-p-4-4-justification-of-specifications>"
              "<leaf ID='p44'/></m3-2-p-4-4-justification-of-specifications></m3-2-p-4-control-of-excipients>"),
        QStringLiteral("/app/0001/index.xml")));
    TXmlDocument source;
    ASSERT_TRUE(LoadXml(
        source,
        later("<m3-2-s-4-1-specification><leaf ID='s41'/></m3-2-s-4-1-specification>",
              "<m3-2-p-5-control-of-drug-product><m3-2-p-5-1-specifications><leaf ID='p51'/>"
              "</m3-2-p-5-1-specifications></m3-2-p-5-control-of-drug-product>"
              "<m3-2-p-4-control-of-excipients excipient='lactose'><m3-2-p-4-1-specifications>"
              "<leaf ID='p41'/></m3-2-p-4-1-specifications></m3-2-p-4-control-of-excipients>"),
        QStringLiteral("/app/0002/index.xml")));
    MergeRootChildren(&dest, &first, MakeContext(QStringLiteral("eu")));
    MergeRootChildren(&dest, &source, MakeContext(QStringLiteral("eu")));
    const TXmlNode body = dest.DocumentElement().SelectNodes(QStringLiteral("//m3-2-body-of-data")).value(0);
    ASSERT_TRUE(body);
    const auto children = [&](const char* path) {
        return ChildIds(body.SelectNodes(QString::fromLatin1(path)).value(0));
    };
    EXPECT_EQ(children("m3-2-s-drug-substance/m3-2-s-4-control-of-drug-substance"),
              QStringList({"m3-2-s-4-1-specification", "m3-2-s-4-4-batch-analyses",
                           "m3-2-s-4-5-justification-of-specification"}));
    const QStringList product = children("m3-2-p-drug-product");
    EXPECT_LT(product.indexOf("m3-2-p-4-control-of-excipients"), product.indexOf("m3-2-p-5-control-of-drug-product"));
    EXPECT_LT(product.indexOf("m3-2-p-5-control-of-drug-product"), product.indexOf("m3-2-p-8-stability"));
    EXPECT_EQ(children("m3-2-p-drug-product/m3-2-p-5-control-of-drug-product"),
              QStringList({"m3-2-p-5-1-specifications", "m3-2-p-5-6-justification-of-specifications"}));
    EXPECT_EQ(children("m3-2-p-drug-product/m3-2-p-4-control-of-excipients"),
              QStringList({"m3-2-p-4-1-specifications", "m3-2-p-4-4-justification-of-specifications"}));
}

TEST(MergeNode, JpSameLeafTakesThePlaceOfTheOlderCopy)
{
    TXmlDocument dest;
    ASSERT_TRUE(LoadXml(dest, Backbone(QStringLiteral(
                                  "<m2><leaf ID='x' container_file='/app/0000/index.xml' xlink:href='x.pdf' operation='new'/>"
                                  "<leaf ID='a' container_file='/app/0001/index.xml' xlink:href='a.pdf' operation='new'>"
                                  "<title>old</title></leaf><leaf ID='z'/></m2>"))));
    TXmlDocument source;
    ASSERT_TRUE(LoadXml(source, Backbone(QStringLiteral("<m2><leaf ID='a' xlink:href='a.pdf' operation='new'><title>again</title></leaf>"
                                                        "<leaf ID='n' xlink:href='n.pdf' operation='new'/></m2>")),
                        QStringLiteral("/app/0001/index.xml")));
    TMergeContext ctx;
    ctx.Region = QStringLiteral("jp");
    MergeRootChildren(&dest, &source, ctx);
    const TXmlNode m2 = dest.DocumentElement().FirstChildElement();
    EXPECT_EQ(ChildIds(m2), QStringList({QStringLiteral("n"), QStringLiteral("x"), QStringLiteral("a"), QStringLiteral("z")}));
    EXPECT_EQ(m2.Child(2).FirstChildElement().Text(), QStringLiteral("again"));
}

struct TMatchCase
{
    const char* name;
    const char* dest;
    const char* source;
    bool match;
};

class SectionMatch : public ::testing::TestWithParam<TMatchCase>
{
};

TEST_P(SectionMatch, MergesIntoOneSectionOrTwo)
{
    const TMatchCase& c = GetParam();
    TXmlDocument dest;
    ASSERT_TRUE(LoadXml(dest, Backbone(QString::fromLatin1(c.dest))));
    TXmlDocument source;
    ASSERT_TRUE(LoadXml(source, Backbone(QString::fromLatin1(c.source)), QStringLiteral("/app/0001/index.xml")));
    MergeRootChildren(&dest, &source, TMergeContext());
    EXPECT_EQ(dest.DocumentElement().ChildElements().size(), c.match ? 1 : 2);
}

const TMatchCase kMatchCases[] = {
    {"SameAttributes", "<s a='1' b='2'/>", "<s b='2' a='1'/>", true},
    {"OtherValue", "<s a='1'/>", "<s a='2'/>", false},
    {"SourceHasMore", "<s a='1'/>", "<s a='1' b='2'/>", false},
    {"DestinationHasMore", "<s a='1' b='2'/>", "<s a='1'/>", false},
    {"XmlAndXlinkIgnored", "<s a='1' xml:lang='en'/>", "<s a='1' xlink:type='simple'/>", true},
    {"PiDocCountsXmlLang", "<pi-doc xml:lang='en' type='spc'/>", "<pi-doc xml:lang='de' type='spc'/>", false},
    {"PiDocSameXmlLang", "<pi-doc xml:lang='en' type='spc'/>", "<pi-doc xml:lang='en' type='spc'/>", true},
    {"OtherName", "<s/>", "<t/>", false},
    {"NodeExtensionByTitle", "<node-extension><title>A</title></node-extension>",
     "<node-extension><title>A</title></node-extension>", true},
    {"NodeExtensionOtherTitle", "<node-extension><title>A</title></node-extension>",
     "<node-extension><title>B</title></node-extension>", false},
    {"StudyByTitleAndId", "<study><title>A</title><study-id>1</study-id></study>",
     "<study><title>A</title><study-id>1</study-id></study>", true},
    {"StudyOtherId", "<study><title>A</title><study-id>1</study-id></study>",
     "<study><title>A</title><study-id>2</study-id></study>", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, SectionMatch, ::testing::ValuesIn(kMatchCases),
                         [](const ::testing::TestParamInfo<TMatchCase>& info) { return info.param.name; });

TEST(MergeNode, NewerModuleOneAdminElementReplacesTheOlderAndGoesFirst)
{
    TXmlDocument dest;
    ASSERT_TRUE(LoadXml(dest, Backbone(QStringLiteral("<m2/><%1><leaf ID='old'/></%1>").arg(QLatin1String(kCAOld)))));
    TXmlDocument source;
    ASSERT_TRUE(LoadXml(source, Backbone(QStringLiteral("<%1><leaf ID='new'/></%1>").arg(QLatin1String(kCAOld))),
                        QStringLiteral("/app/0001/index.xml")));
    MergeRootChildren(&dest, &source, TMergeContext());
    const TXmlNode root = dest.DocumentElement();
    EXPECT_EQ(ChildIds(root), QStringList({QString::fromLatin1(kCAOld), QStringLiteral("m2")}));
    EXPECT_EQ(ChildIds(root.FirstChildElement()), QStringList({QStringLiteral("new")}));
}

TEST(MergeAdminXml, BlocksWithBlankOrMissingParamStaySeparate)
{
    TXmlDocument dest;
    ASSERT_TRUE(LoadXml(dest, QStringLiteral("<r><document><content-block param='m1'>"
                                             "<content-block param=' '><doc-content xlink:href='a'/></content-block>"
                                             "<content-block><doc-content xlink:href='b'/></content-block>"
                                             "</content-block></document></r>"),
                        QStringLiteral("/app/0000/m1/jp/jp-regional.xml")));
    TXmlDocument source;
    ASSERT_TRUE(LoadXml(source, QStringLiteral("<r><document><content-block param='m1'>"
                                               "<content-block param=' '><doc-content xlink:href='c'/></content-block>"
                                               "<content-block><doc-content xlink:href='d'/></content-block>"
                                               "</content-block></document></r>"),
                        QStringLiteral("/app/0001/m1/jp/jp-regional.xml")));
    TMergeContext ctx;
    ctx.Region = QStringLiteral("jp");
    MergeAdminXml(&dest, &source, ctx);
    EXPECT_EQ(dest.SelectNodes(QStringLiteral("/r/document/content-block/content-block")).size(), 4);
}

} // namespace
