// Merge rules on small inline documents.

#include "merge_fixture.h"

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

// A new section goes in front of the first later section in the region's title
// order, also when titles are keyed by section number for the element names
// that start with it.
TEST(MergeNode, NewSectionsFollowTheTitleOrderAlsoByNumber)
{
    const struct
    {
        const char* dest;
        const char* added;
        QStringList expected;
    } cases[] = {
        {"<m3-2-s-4-2-analytical-procedures/>", "m3-2-s-4-5-justified-limits",
         {"m3-2-s-4-2-analytical-procedures", "m3-2-s-4-5-justified-limits"}},
        {"<m3-2-s-4-5-justified-limits/>", "m3-2-s-4-2-analytical-procedures",
         {"m3-2-s-4-2-analytical-procedures", "m3-2-s-4-5-justified-limits"}},
        {"<m3-2-s-4-2-analytical-procedures/>", "m3-2-s-4-1-release-limits",
         {"m3-2-s-4-1-release-limits", "m3-2-s-4-2-analytical-procedures"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.added);
        TXmlDocument dest;
        ASSERT_TRUE(LoadXml(dest, Backbone(QStringLiteral("<m3><m3-2-s-4>") + QString::fromLatin1(c.dest)
                                           + QStringLiteral("</m3-2-s-4></m3>"))));
        TXmlDocument source;
        ASSERT_TRUE(LoadXml(source,
                            Backbone(QStringLiteral("<m3><m3-2-s-4><") + QString::fromLatin1(c.added)
                                     + QStringLiteral("/></m3-2-s-4></m3>")),
                            QStringLiteral("/app/0001/index.xml")));
        TMergeContext ctx;
        ctx.TitleNames = {QStringLiteral("m3-2-s-4"), QStringLiteral("m3-2-s-4-1"),
                          QStringLiteral("m3-2-s-4-2-analytical-procedures"), QStringLiteral("m3-2-s-4-5")};
        MergeRootChildren(&dest, &source, ctx);
        EXPECT_EQ(ChildIds(dest.DocumentElement().FirstChildElement().FirstChildElement()), c.expected);
    }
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
