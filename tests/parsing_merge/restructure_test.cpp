// Lifecycle nesting and logical sections on small inline trees.

#include "merge_fixture.h"

#include "core/base/stringlist.h"
#include "core/model/applicationinfo.h"
#include "parsing/restructure.h"

#include <QTemporaryDir>

namespace {

struct TSplitCase
{
    const char* ref;
    const char* seq;
    const char* id;
};

TEST(GetSeqAndModiLeafID, Cases)
{
    const TSplitCase cases[] = {
        {"../0000/index.xml#a1", "0000/index.xml", "a1"},
        {"..\\0000\\index.xml#a1", "0000/index.xml", "a1"},
        {"../../../0001/m1/eu/eu-regional.xml#x#y", "0001/m1/eu/eu-regional.xml", "x#y"},
        {"./../0002/./index.xml#b", "0002/index.xml", "b"},
        {"..\\0000\\index.xml", "..\\0000\\index.xml", "keep"},
    };
    for (const TSplitCase& c : cases) {
        QString seq = QString::fromLatin1(c.ref);
        QString id = QStringLiteral("keep");
        GetSeqAndModiLeafID(seq, id);
        EXPECT_EQ(seq, QString::fromLatin1(c.seq)) << c.ref;
        EXPECT_EQ(id, QString::fromLatin1(c.id)) << c.ref;
    }
}

// A leaf in sequence `seq` of a merged section.
QString Leaf(const char* id, const char* seq, const char* op = "new", const char* target = nullptr)
{
    QString ref;
    if (target)
        ref = QStringLiteral(" modified-file='%1'").arg(QString::fromLatin1(target));
    return QStringLiteral("<leaf ID='%1' operation='%2' container_file='/app/%3/index.xml'%4/>")
        .arg(QString::fromLatin1(id), QString::fromLatin1(op), QString::fromLatin1(seq), ref);
}

// The tree below a node as "id(children)" text.
QString Shape(const TXmlNode& node)
{
    QStringList parts;
    for (const TXmlNode& c : node.ChildElements(QStringLiteral("leaf"))) {
        QString s = c.Attribute(QStringLiteral("ID"));
        const QString inner = Shape(c);
        if (!inner.isEmpty())
            s += QLatin1Char('(') + inner + QLatin1Char(')');
        parts.append(s);
    }
    return parts.join(QLatin1Char(' '));
}

QString Restructured(const QString& leaves, const QString& region = QStringLiteral("eu"))
{
    TXmlDocument doc;
    EXPECT_TRUE(LoadXml(doc, QStringLiteral("<r><s>") + leaves + QStringLiteral("</s></r>")));
    TMergeContext ctx;
    ctx.Region = region;
    RestructureMergedXML(doc.DocumentElement(), ctx);
    return Shape(doc.DocumentElement().FirstChildElement());
}

TEST(RestructureMergedXML, AppendAndReplaceOfTheSameLeafOlderFirst)
{
    // b appends to a, c replaces a: both end one level below c; a (named by
    // its reference's path) sorts before b.
    EXPECT_EQ(Restructured(Leaf("c", "0002", "replace", "../0000/index.xml#a")
                           + Leaf("b", "0001", "append", "../0000/index.xml#a") + Leaf("a", "0000")),
              QStringLiteral("c(a b)"));
}

TEST(RestructureMergedXML, DeepChainSortsLevelsAsNumbers)
{
    // Twelve appends, each to the one before: one branch twelve levels deep.
    QString leaves = Leaf("v0", "0000");
    for (int i = 1; i <= 12; ++i) {
        const QByteArray id = QByteArray("v") + QByteArray::number(i);
        const QByteArray seq = QByteArray::number(i).rightJustified(4, '0');
        const QByteArray target = "../" + QByteArray::number(i - 1).rightJustified(4, '0') + "/index.xml#v"
            + QByteArray::number(i - 1);
        leaves.prepend(Leaf(id.constData(), seq.constData(), "append", target.constData()));
    }
    EXPECT_EQ(Restructured(leaves), QStringLiteral("v0(v1(v2(v3(v4(v5(v6(v7(v8(v9(v10(v11(v12))))))))))))"));
}

TEST(RestructureMergedXML, RepeatedLeafEndsAndStays)
{
    // The same sequence merged twice: the second copy of b stays in place.
    EXPECT_EQ(Restructured(Leaf("b", "0001", "replace", "../0000/index.xml#a")
                           + Leaf("b", "0001", "replace", "../0000/index.xml#a") + Leaf("a", "0000")),
              QStringLiteral("b b(a)"));
}

TEST(RestructureMergedXML, SelfReferenceAndCycleEnd)
{
    EXPECT_EQ(Restructured(Leaf("a", "0000", "replace", "../0000/index.xml#a") + Leaf("x", "0000")),
              QStringLiteral("x a"));
    EXPECT_EQ(Restructured(Leaf("a", "0000", "append", "../0002/index.xml#c")
                           + Leaf("b", "0001", "append", "../0000/index.xml#a")
                           + Leaf("c", "0002", "append", "../0001/index.xml#b")),
              QStringLiteral("c(a b)"));
}

TEST(RestructureMergedXML, TargetInAnotherSectionFormsItsOwnChain)
{
    TXmlDocument doc;
    ASSERT_TRUE(LoadXml(doc, QStringLiteral("<r><s1>%1%2</s1><s2>%3</s2></r>")
                                 .arg(Leaf("b", "0001", "replace", "../0000/index.xml#a"), Leaf("y", "0000"),
                                      Leaf("a", "0000"))));
    RestructureMergedXML(doc.DocumentElement(), TMergeContext());
    EXPECT_EQ(Shape(doc.DocumentElement().FirstChildElement()), QStringLiteral("y b"));
    EXPECT_EQ(Shape(doc.DocumentElement().LastChild()), QStringLiteral("a"));
}

TEST(RestructureMergedXML, JpReplaceKeepsTheNewestReplacingLeafOnTop)
{
    // c and b both replace a: in jp the later file takes a.
    const QString leaves = Leaf("c", "0002", "replace", "../0000/index.xml#a")
        + Leaf("b", "0001", "replace", "../0000/index.xml#a") + Leaf("a", "0000");
    EXPECT_EQ(Restructured(leaves, QStringLiteral("jp")), QStringLiteral("c(a b)"));
    // Elsewhere the last replacing leaf nested wins and c ends below b.
    EXPECT_EQ(Restructured(leaves), QStringLiteral("b(c a)"));
}

TEST(CompareModifiedNodes, LevelThenSeqNumRelativeFirst)
{
    TXMLModifiedNode a, b;
    a.nodeLevel = 10;
    b.nodeLevel = 2;
    EXPECT_GT(CompareModifiedNodes(&a, &b), 0);
    b.nodeLevel = 10;
    a.seqNum = QStringLiteral("/app/0000/index.xml");
    b.seqNum = QStringLiteral("0001/index.xml");
    EXPECT_GT(CompareModifiedNodes(&a, &b), 0);
    a.seqNum = QStringLiteral("0001/INDEX.xml");
    EXPECT_EQ(CompareModifiedNodes(&a, &b), 0);
}

TEST(RestructureMergedJPRegionXML, PositionsBeyond255SortAsNumbers)
{
    QString xml = QStringLiteral("<document><content-block>");
    for (int i = 0; i < 255; ++i)
        xml += QStringLiteral("<block-title>t%1</block-title>").arg(i);
    // Positions 255, 256 and 257.
    xml += QStringLiteral("<doc-content xlink:href='0000/a.pdf'/>"
                          "<doc-content xlink:href='0001/a.pdf'><property name='Modified'>../0000/a.pdf</property></doc-content>"
                          "<doc-content xlink:href='0002/a.pdf'><property name='modified'>../0001/a.pdf</property></doc-content>");
    xml += QStringLiteral("</content-block></document>");
    TXmlDocument doc;
    ASSERT_TRUE(LoadXml(doc, xml));
    RestructureMergedJPRegionXML(doc.DocumentElement(), TMergeContext());
    const QList<TXmlNode> docs = doc.DocumentElement().FirstChildElement().ChildElements(QStringLiteral("doc-content"));
    ASSERT_EQ(docs.size(), 1);
    EXPECT_EQ(docs[0].Attribute(QStringLiteral("xlink:href")), QStringLiteral("0002/a.pdf"));
    const QList<TXmlNode> inner = docs[0].ChildElements(QStringLiteral("doc-content"));
    ASSERT_EQ(inner.size(), 2);
    EXPECT_EQ(inner[0].Attribute(QStringLiteral("xlink:href")), QStringLiteral("0000/a.pdf"));
    EXPECT_EQ(inner[1].Attribute(QStringLiteral("xlink:href")), QStringLiteral("0001/a.pdf"));
}

TEST(RestructureSectionLogical, DifferingAttributeMovesOntoLeaves)
{
    TXmlDocument doc;
    ASSERT_TRUE(LoadXml(doc, QStringLiteral("<r><m3 a='1' k='x'><m3-b><leaf ID='1'/></m3-b><m3-a><leaf ID='2'/></m3-a></m3>"
                                            "<leaf ID='top'/><m3 a='2' k='x'><m3-a><leaf ID='3'/></m3-a></m3></r>")));
    TStringList reorder;
    RestructureSectionLogical(doc.DocumentElement(), reorder);
    ReorderLogicalSection(doc.DocumentElement(), reorder);
    EXPECT_EQ(reorder.Count(), 2);
    EXPECT_EQ(doc.DocumentElement().Xml(),
              QStringLiteral("<r><m3 k=\"x\"><m3-a><leaf ID=\"2\" a=\"1\"/><leaf ID=\"3\" a=\"2\"/></m3-a>"
                             "<m3-b><leaf ID=\"1\" a=\"1\"/></m3-b></m3><leaf ID=\"top\"/></r>"));
}

TEST(GetKRLeafModifyFile, FindsTheOlderLeafWithTheSameHref)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = dir.path();
    auto write = [&](const QString& seq, const QString& body) {
        QDir().mkpath(base + QLatin1Char('/') + seq);
        QFile f(base + QLatin1Char('/') + seq + QStringLiteral("/index.xml"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body.toUtf8());
    };
    write(QStringLiteral("0000"), QStringLiteral("<r><admin><m2><leaf ID='adm' xlink:href='a.pdf'/></m2></admin>"
                                                 "<m1><m2><leaf ID='old' xlink:href='a.pdf'/><!-- c --></m2></m1></r>"));
    write(QStringLiteral("0001"), QStringLiteral("<r><m2><leaf ID='other' xlink:href='b.pdf'/></m2></r>"));

    TBackboneInfo bb[3];
    TApplicationInfo app;
    TSubmissionInfo* subs[3];
    for (int i = 0; i < 3; ++i) {
        auto s = std::make_unique<TSubmissionInfo>();
        s->SequenceNumber = QStringLiteral("000%1").arg(i);
        bb[i].BackboneRootUrl = base + QStringLiteral("/000%1/").arg(i);
        bb[i].BackboneUrl = bb[i].BackboneRootUrl + QStringLiteral("index.xml");
        s->BackboneInfo = &bb[i];
        subs[i] = s.get();
        app.AddToSubmissionList(s);
    }
    TLeafInfo leaf;
    leaf.SubmInfo = subs[2];
    leaf.OwnerFileName = bb[2].BackboneUrl;
    leaf.SectionNodeName = QStringLiteral("m2");
    leaf.xlink_href = QStringLiteral("a.pdf");
    leaf.ID = QStringLiteral("new");
    leaf.operation = QStringLiteral("replace");
    EXPECT_EQ(GetKRLeafModifyFile(&leaf, &app, TMergeContext()), QStringLiteral("../0000/index.xml#old"));
    EXPECT_EQ(app.GetSubmissionByIndex(0)->SequenceNumber, QStringLiteral("0002"));

    // The oldest sequence has nothing older.
    leaf.SubmInfo = subs[0];
    EXPECT_EQ(GetKRLeafModifyFile(&leaf, &app, TMergeContext()), QString());
}

} // namespace
