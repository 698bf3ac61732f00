/*
 * Checks the libxml2-based XML classes on sample documents: names and XPath, loading, editing,
 * saving, use from threads and the strict parser. A test loads or creates a TXmlDocument, reaches
 * its nodes as TXmlNode handles through DocumentElement, child access or SelectNodes, and compares
 * texts or serialised bytes. Two ways of parsing are kept apart: TXmlDocument accepts broken input
 * and keeps what could be read, while the ParseStrictXml functions refuse it and give a reason.
 * Saved output is compared with what libxml2 itself writes, and the parallel writer with the
 * serial one.
 */
#include "core/xml/xmldom.h"

#include "core/base/parallel.h"
#include "core/xml/xmlparsepolicy.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <memory>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <atomic>
#include <thread>
#include <vector>

// Placed in the global namespace, where argument-dependent lookup for QString searches; static
// keeps the definition local to this translation unit.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// An index.xml as eCTD tools write it: prefixes "xlink" and "xml" rely on the DTD.
const char* const kIndex = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE ectd:ectd SYSTEM "util/dtd/ich-ectd-3-2.dtd">
<ectd:ectd xmlns:ectd="http://www.ich.org/ectd" dtd-version="3.2">
  <m1-administrative-information-and-prescribing-information>
    <leaf ID="a1" operation="new" checksum-type="md5" checksum="0cc175b9c0f1b6a831c399e269772661"
          xlink:href="m1/us/cover.pdf" xml:lang="en">
      <title>  Cover Letter  </title>
    </leaf>
    <leaf ID="a2" operation="replace" modified-file="../0000/index.xml#a0" checksum-type="md5"
          checksum="92eb5ffee6ae2fec3ad71c777531578f" xlink:href="m1/us/form-356h.pdf">
      <title>Form 356h</title>
    </leaf>
  </m1-administrative-information-and-prescribing-information>
  <m2-common-technical-document-summaries>
    <m2-2-introduction>
      <leaf ID="a3" operation="new" checksum-type="md5" checksum="4a8a08f09d37b73795649038408b5f33"
            xlink:href="m2/22-intro/introduction.pdf">
        <title>Introduction</title>
      </leaf>
    </m2-2-introduction>
  </m2-common-technical-document-summaries>
</ectd:ectd>
)";

// Works by exact text replacement. If the root tag of kIndex is reworded, nothing is replaced and
// both variants become the same text; the check for xmlns:xlink in the first XmlIndexNames test
// would then fail for the true parameter.
QString indexWithXlinkDeclared()
{
    QString text = QString::fromUtf8(kIndex);
    text.replace(QStringLiteral("xmlns:ectd=\"http://www.ich.org/ectd\""),
                 QStringLiteral("xmlns:ectd=\"http://www.ich.org/ectd\" xmlns:xlink=\"http://www.w3c.org/1999/xlink\""));
    return text;
}

const QString kM1 = QStringLiteral("m1-administrative-information-and-prescribing-information");

// Copies the bytes up to the terminating null without decoding them, so an escape such as \xE9
// stays the single byte that the declared encoding has to interpret.
QByteArray latin1Bytes(const char* s) { return QByteArray(s); }

} // namespace

// ------------------------------------------------------------------ names

class XmlIndexNames : public ::testing::TestWithParam<bool>
{
protected:
    // The parameter chooses between the index with xlink declared and the one without. A fatal
    // failure in SetUp keeps the test body from running, so the tests need not check the load
    // again.
    void SetUp() override
    {
        ASSERT_TRUE(GetParam() ? doc.LoadFromText(indexWithXlinkDeclared()) : doc.LoadFromText(QString::fromUtf8(kIndex)));
    }
    TXmlDocument doc;
};

TEST_P(XmlIndexNames, ElementsAndAttributesKeepTheirWrittenNames)
{
    const TXmlNode root = doc.DocumentElement();
    EXPECT_EQ(root.NodeName(), "ectd:ectd");
    EXPECT_EQ(root.LocalName(), "ectd");
    EXPECT_EQ(root.Attribute("xmlns:ectd"), "http://www.ich.org/ectd");
    // The declaration shows up only where the text has it: loading must not add one to make the
    // undeclared prefix work.
    EXPECT_EQ(root.HasAttribute("xmlns:xlink"), GetParam());

    const TXmlNode leaf = root.FirstChildElement(kM1).FirstChildElement("leaf");
    ASSERT_FALSE(leaf.IsNull());
    EXPECT_TRUE(leaf.HasAttribute("xlink:href"));
    EXPECT_EQ(leaf.Attribute("xlink:href"), "m1/us/cover.pdf");
    EXPECT_EQ(leaf.Attribute("xml:lang"), "en");
    // The prefix is part of the name, so a bare href finds nothing even though xlink:href exists.
    EXPECT_FALSE(leaf.HasAttribute("href"));

    QStringList names;
    for (const TXmlNode& a : leaf.Attributes())
        names << a.NodeName();
    // Attributes come back in the order they were written, with their prefixes, whether or not
    // xlink is declared.
    EXPECT_EQ(names, QStringList({"ID", "operation", "checksum-type", "checksum", "xlink:href", "xml:lang"}));
}

TEST_P(XmlIndexNames, XPathMatchesPrefixedNamesAsWritten)
{
    struct Case
    {
        const char* xpath;
        int count;
        const char* firstText;
    };
    // The counts follow from kIndex, which has three leaves: two under m1 and one under m2. The
    // case with 'm1:' has a colon inside a string literal, which must be compared as text and not
    // taken for a prefix; no href contains it, so the count is 0. A null firstText means that only
    // the count is checked.
    const Case cases[] = {
        {"ectd:ectd", 1, nullptr},
        {"/ectd:ectd/m1-administrative-information-and-prescribing-information/leaf", 2, nullptr},
        {"ectd:ectd/m1-administrative-information-and-prescribing-information/leaf[1]/@xlink:href", 1, "m1/us/cover.pdf"},
        {"ectd:ectd/m1-administrative-information-and-prescribing-information/leaf[2]/title", 1, "Form 356h"},
        {"//leaf[@xlink:href='m2/22-intro/introduction.pdf']/title", 1, "Introduction"},
        {"//@xlink:href", 3, "m1/us/cover.pdf"},
        {"//leaf[@operation='new' and @xml:lang='en']/@ID", 1, "a1"},
        {"child::ectd:ectd/descendant::leaf", 3, nullptr},
        {"ectd:*", 1, nullptr},
        {"//leaf[contains(@xlink:href, 'm1:')]", 0, nullptr},
        {"//leaf[@xlink:href = \"m1/us/form-356h.pdf\"]/@modified-file", 1, "../0000/index.xml#a0"},
        {"//ectd:missing", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xpath);
        const QList<TXmlNode> found = doc.SelectNodes(c.xpath);
        EXPECT_EQ(found.size(), c.count);
        if (c.firstText && !found.isEmpty()) {
            EXPECT_EQ(found.first().Text(), c.firstText);
        }
        // The single-node query must agree with the list query: it gives a null node exactly when
        // the list is empty.
        EXPECT_EQ(doc.SelectSingleNode(c.xpath).IsNull(), c.count == 0);
    }
}

TEST_P(XmlIndexNames, XPathIsRelativeToTheNode)
{
    // A relative path starts at this node and sees its two leaves, while a path with a leading
    // slash starts at the document and finds all three, although it is asked of the same node.
    const TXmlNode m1 = doc.DocumentElement().FirstChildElement(kM1);
    EXPECT_EQ(m1.SelectNodes("leaf").size(), 2);
    EXPECT_EQ(m1.SelectSingleNode("leaf[2]/@xlink:href").Text(), "m1/us/form-356h.pdf");
    EXPECT_EQ(m1.SelectSingleNode("..").NodeName(), "ectd:ectd");
    EXPECT_EQ(m1.SelectNodes("/ectd:ectd//leaf").size(), 3);
}

INSTANTIATE_TEST_SUITE_P(XlinkDeclaredOrNot, XmlIndexNames, ::testing::Bool());

TEST(XmlNames, DefaultNamespaceDoesNotHideNames)
{
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromText(R"(<eu:eu-backbone xmlns:eu="http://europa.eu.int" xmlns:xlink="http://www.w3c.org/1999/xlink">
        <eu-envelope><envelope xmlns="urn:example:default" country="de"><leaf xlink:href="a.pdf"/></envelope></eu-envelope>
        </eu:eu-backbone>)"));
    // In plain XPath 1.0 an unprefixed name matches only elements in no namespace, so envelope and
    // leaf, which inherit urn:example:default, would be missed. The path has to find them by the
    // name as written.
    const TXmlNode leaf = doc.SelectSingleNode("/eu:eu-backbone/eu-envelope/envelope/leaf");
    ASSERT_FALSE(leaf.IsNull());
    EXPECT_EQ(leaf.NodeName(), "leaf");
    EXPECT_EQ(leaf.Attribute("xlink:href"), "a.pdf");
    EXPECT_EQ(doc.SelectSingleNode("//envelope/@country").Text(), "de");
    EXPECT_EQ(doc.DocumentElement().ChildElements("eu-envelope").size(), 1);
}

TEST(XmlXPath, InvalidExpressionsGiveNothingAndStaySilent)
{
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromText(QString::fromUtf8(kIndex)));
    // The list mixes syntax errors, an undeclared prefix, an unknown function, an unbound variable
    // and an empty text. The last expression, count(//leaf), is valid but yields a number and not
    // nodes, and must also give an empty result.
    for (const char* xpath : {"//leaf[", "@@", "undeclared:function(1)", "//leaf[unknown-fn()]", "$v:x", "", "count(//leaf)"}) {
        SCOPED_TRACE(xpath);
        // libxml2 reports errors on stderr unless told otherwise, so the stream is captured around
        // both queries to prove that none gets through.
        testing::internal::CaptureStderr();
        EXPECT_TRUE(doc.SelectSingleNode(xpath).IsNull());
        EXPECT_TRUE(doc.SelectNodes(xpath).isEmpty());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

TEST(XmlXPath, QueriesOfOneDocumentKnowNothingOfAnEarlierOne)
{
    // Each query sees only its own document and node, whatever ran before it.
    auto first = std::make_unique<TXmlDocument>();
    ASSERT_TRUE(first->LoadFromText("<r><a n=\"1\"/><a n=\"2\"/><a n=\"3\"/></r>"));
    EXPECT_EQ(first->SelectSingleNode("//a[position()=last()]/@n").Text(), "3");
    EXPECT_TRUE(first->SelectSingleNode("//a[").IsNull());
    // The first document is destroyed before the second is made, right after a failing query, so
    // that anything remembered from it would point to freed memory or show up in the results
    // below.
    first.reset();
    TXmlDocument second;
    ASSERT_TRUE(second.LoadFromText("<r><b><a n=\"x\"/></b><a n=\"y\"/></r>"));
    EXPECT_EQ(second.SelectNodes("//a").size(), 2);
    // The two matches are in document order, x inside b and then y, so last() picks y. Without the
    // parentheses last() would be counted within each parent.
    EXPECT_EQ(second.SelectSingleNode("(//a)[last()]/@n").Text(), "y");
    const TXmlNode b = second.SelectSingleNode("/r/b");
    ASSERT_FALSE(b.IsNull());
    EXPECT_EQ(b.SelectNodes("a").size(), 1);
    EXPECT_EQ(b.SelectSingleNode("a/@n").Text(), "x");
    EXPECT_EQ(b.SelectSingleNode("/r/a/@n").Text(), "y");
}

// ------------------------------------------------------------------ parsing

TEST(XmlParse, ExternalDtdAndEntitiesAreNeitherFetchedNorExpanded)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString secret = dir.filePath("secret.txt");
    const QString dtd = dir.filePath("ext.dtd");
    {
        // The inner block matters: both files are flushed and closed when the QFile objects go out
        // of scope, before the parser could open them.
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("TOPSECRET");
        QFile d(dtd);
        ASSERT_TRUE(d.open(QIODevice::WriteOnly));
        // The DTD leaves two traces if it is read: a default operation attribute on each leaf and
        // the entity fromdtd. Both are looked for after loading.
        d.write("<!ATTLIST leaf operation CDATA \"from-dtd\">\n<!ENTITY fromdtd SYSTEM \"secret.txt\">\n");
    }
    const QString url = QUrl::fromLocalFile(secret).toString();
    // The entity ext is declared in the internal subset and fromdtd only in the external one, so
    // the two references cover both places where an external entity can come from.
    const QString text = QStringLiteral(R"(<?xml version="1.0"?>
<!DOCTYPE root SYSTEM "ext.dtd" [ <!ENTITY ext SYSTEM "%1"> ]>
<root><leaf>&ext;</leaf><leaf>&fromdtd;</leaf><leaf>plain</leaf></root>)").arg(url);
    const QString path = dir.filePath("index.xml");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }

    testing::internal::CaptureStderr();
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(path));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(doc.FileName(), path);
    // libxml2 hangs a loaded external DTD on extSubset, so a null pointer shows that it was not
    // read.
    EXPECT_EQ(doc.Raw()->extSubset, nullptr);
    EXPECT_FALSE(doc.DocumentElement().Text().contains("TOPSECRET"));
    EXPECT_FALSE(doc.Xml().contains("TOPSECRET"));
    EXPECT_EQ(doc.SelectNodes("//leaf").size(), 3);
    EXPECT_FALSE(doc.SelectSingleNode("//leaf").HasAttribute("operation"));
    EXPECT_EQ(doc.SelectSingleNode("//leaf[3]").Text(), "plain");
}

TEST(XmlParse, BrokenDocumentsKeepWhatWasRead)
{
    struct Case
    {
        const char* text;
        bool loads;
        int elements; // elements read, root included
    };
    // The element counts show where reading ends. The mismatched end tag stops it, leaving root, a
    // and b and losing d, whereas the undefined entity is stepped over and c still counts, which
    // makes 4. Text without a root element does not load at all.
    const Case cases[] = {
        {"<root><a>one</a><b>two</b><c>thr", true, 4},
        {"<root><a>one</a><b x='1'>two</b></wrong><d/></root>", true, 3},
        {"<root><a>one</a><b>two</b>&undefined;<c/></root>", true, 4},
        {"<root/>trailing garbage <<", true, 1},
        {"not xml at all", false, 0},
        {"", false, 0},
        {"<?xml version=\"1.0\"?><!-- only a comment -->", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        testing::internal::CaptureStderr();
        TXmlDocument doc;
        EXPECT_EQ(doc.LoadFromText(QString::fromUtf8(c.text)), c.loads);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(doc.IsEmpty(), !c.loads);
        EXPECT_EQ(doc.SelectNodes("//*").size(), c.elements);
        if (c.loads) {
            // With a count of 1 the document is a bare root, so there is no a element and the null
            // node's text is empty.
            EXPECT_EQ(doc.SelectSingleNode("/root/a").Text(), c.elements > 1 ? "one" : "");
        }
    }
}

// Loading tells a whole document from one the parser had to recover.
TEST(XmlParse, WellFormedFlagSeesEveryRecoveredError)
{
    const struct
    {
        const char* text;
        bool loads;
        bool wellFormed;
    } cases[] = {
        {"<?xml version=\"1.0\"?>\n<r a='1'><x>t</x><!-- c --></r>\n", true, true},
        {"<!DOCTYPE r SYSTEM \"r.dtd\"><r><x/></r>", true, true},
        {"<r><x/>", true, false},
        {"<r><x></r>", true, false},
        {"<r/>trailing", true, false},
        {"<r a='1' a='2'/>", true, false},
        {"", false, false},
        {"<?xml version=\"1.0\"?>", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TXmlDocument doc;
        // Preset to the opposite of what is expected, so the case fails if the call leaves the
        // flag untouched.
        bool wellFormed = !c.wellFormed;
        EXPECT_EQ(doc.LoadFromBytes(QByteArray(c.text), QString(), &wellFormed), c.loads);
        EXPECT_EQ(wellFormed, c.wellFormed);
    }
}

TEST(XmlParse, LoadingFailureLeavesAnEmptyDocument)
{
    TXmlDocument doc;
    // A good document is loaded first to show that a failed load drops the earlier content and
    // does not keep it.
    ASSERT_TRUE(doc.LoadFromText("<root/>"));
    EXPECT_FALSE(doc.LoadFromFile("/nonexistent/index.xml"));
    EXPECT_TRUE(doc.IsEmpty());
    EXPECT_TRUE(doc.DocumentElement().IsNull());
    EXPECT_TRUE(doc.SelectNodes("//*").isEmpty());
}

TEST(XmlParse, TextsAreTrimmedAndBlankOnesDropped)
{
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromText("<r>\n  <t>\n\t hello world \r\n</t>  <m>  a <b> x </b> c </m>"
                                 "<e>   </e><v a=\"  keep  \"/><c><![CDATA[  raw  ]]></c></r>"));
    const TXmlNode r = doc.DocumentElement();
    // The five children are t, m, e, v and c. The blank text between the tags would otherwise
    // count as further children and shift the indexes.
    EXPECT_EQ(r.ChildCount(), 5);
    EXPECT_EQ(r.FirstChildElement("t").Text(), "hello world");
    EXPECT_EQ(r.FirstChildElement("t").FirstChild().NodeType(), TXmlNodeType::Text);
    EXPECT_EQ(r.FirstChildElement("t").FirstChild().NodeName(), "#text");

    const TXmlNode m = r.FirstChildElement("m");
    ASSERT_EQ(m.ChildCount(), 3);
    EXPECT_EQ(m.Child(0).Text(), "a");
    EXPECT_EQ(m.Child(1).Text(), "x");
    EXPECT_EQ(m.Child(2).Text(), "c");
    EXPECT_TRUE(m.Child(3).IsNull());
    // The parts were trimmed one by one on loading, so "  a ", " x " and " c " join to axc with no
    // blanks between them.
    EXPECT_EQ(m.Text(), "axc");

    EXPECT_EQ(r.FirstChildElement("e").ChildCount(), 0);
    EXPECT_EQ(r.FirstChildElement("v").Attribute("a"), "  keep  ");
    EXPECT_EQ(r.FirstChildElement("c").FirstChild().NodeType(), TXmlNodeType::CData);
    // Trimming applies to ordinary text; CDATA content and attribute values keep their blanks.
    EXPECT_EQ(r.FirstChildElement("c").Text(), "  raw  ");
}

TEST(XmlParse, DeclaredEncodingsAreHonoured)
{
    // The two bytes are the little-endian byte order mark. utf16() gives code units in the byte
    // order of the machine, so this input is right on a little-endian host; each unit takes two
    // bytes, hence size() * 2.
    QByteArray utf16("\xFF\xFE", 2);
    const QString u16 = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><t>caf\u00e9 \u20ac</t>");
    utf16.append(reinterpret_cast<const char*>(u16.utf16()), u16.size() * 2);

    struct Case
    {
        QByteArray bytes;
        QString text;
        QString encoding;
    };
    // The second case has no declaration, only a UTF-8 byte order mark. In the last one the byte
    // 0x80 is the euro sign in windows-1252 but a control character in ISO-8859-1, so it shows
    // that the two encodings are not mixed up.
    const Case cases[] = {
        {QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><t>caf\u00e9 \u20ac</t>").toUtf8(), "caf\u00e9 \u20ac", "UTF-8"},
        {QByteArray("\xEF\xBB\xBF<t>caf\xC3\xA9</t>"), "caf\u00e9", "UTF-8"},
        {utf16, "caf\u00e9 \u20ac", "UTF-16"},
        {latin1Bytes("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><t>caf\xE9</t>"), "caf\u00e9", "ISO-8859-1"},
        {latin1Bytes("<?xml version=\"1.0\" encoding=\"windows-1252\"?><t>\x80 caf\xE9</t>"), "\u20ac caf\u00e9",
         "windows-1252"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding.toStdString());
        TXmlDocument doc;
        ASSERT_TRUE(doc.LoadFromBytes(c.bytes));
        EXPECT_EQ(doc.DocumentElement().Text(), c.text);
        EXPECT_EQ(doc.Encoding().toUpper(), c.encoding.toUpper());
        // The encoding read from the input is remembered by Encoding() but not used for output,
        // which is declared as UTF-8 in each case.
        EXPECT_TRUE(doc.Xml().startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    }

    // Text is already decoded: a declared encoding does not apply again.
    TXmlDocument doc;
    // The euro sign does not exist in ISO-8859-1, so the text could not survive if the declaration
    // were obeyed.
    ASSERT_TRUE(doc.LoadFromText(QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><t>caf\u00e9 \u20ac</t>")));
    EXPECT_EQ(doc.DocumentElement().Text(), QStringLiteral("caf\u00e9 \u20ac"));
}

// ------------------------------------------------------------------ editing

class XmlEdit : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(doc.LoadFromText("<r><a/><b/><c/></r>")); }
    // Shows the children of the root as one short text, such as "a,b,c", so a single comparison
    // after an edit checks order, count and names together. Text nodes appear as #text.
    QString names() const
    {
        QStringList list;
        for (const TXmlNode& n : doc.DocumentElement().ChildNodes())
            list << n.NodeName();
        return list.join(',');
    }
    TXmlNode child(const char* name) const { return doc.DocumentElement().FirstChildElement(name); }
    TXmlDocument doc;
    TXmlNode root() const { return doc.DocumentElement(); }
};

TEST_F(XmlEdit, AppendInsertReplaceRemove)
{
    TXmlNode r = root();
    EXPECT_EQ(r.AppendChild(doc.CreateElement("d")).NodeName(), "d");
    EXPECT_EQ(names(), "a,b,c,d");
    r.InsertBefore(doc.CreateElement("x:first"), child("a"));
    EXPECT_EQ(names(), "x:first,a,b,c,d");
    // d is already in the tree, so it must be unlinked from the end before it goes in front of b;
    // otherwise it would be listed twice.
    r.InsertBefore(child("d"), child("b")); // moves within the tree
    EXPECT_EQ(names(), "x:first,a,d,b,c");
    const TXmlNode y = r.ReplaceChild(doc.CreateElement("y"), child("b"));
    EXPECT_EQ(y.NodeName(), "y");
    EXPECT_EQ(names(), "x:first,a,d,y,c");
    r.RemoveChild(child("a"));
    EXPECT_EQ(names(), "x:first,d,y,c");
    // Two text nodes in a row have to stay two nodes. Plain xmlAddChild in libxml2 merges an added
    // text into a neighbouring one and frees it, which would leave the caller with a dead node.
    r.AppendChild(doc.CreateTextNode("tail"));
    r.AppendChild(doc.CreateTextNode("more"));
    EXPECT_EQ(names(), "x:first,d,y,c,#text,#text");
    EXPECT_EQ(root().Xml(), "<r><x:first/><d/><y/><c/>tailmore</r>");
    // There is nothing before the first child, and the answer is a null node, equal to a
    // default-built TXmlNode.
    EXPECT_EQ(root().FirstChild().PreviousSibling(), TXmlNode());
    EXPECT_EQ(root().LastChild().PreviousSibling().Text(), "tail");
}

TEST_F(XmlEdit, RefusesEditsThatWouldBreakTheTree)
{
    TXmlNode a = child("a");
    // Gives a one child, so that a can be offered to its own descendant and a.FirstChild() can
    // serve as a node that is not a child of r. A refused edit returns a null node and leaves both
    // levels as they were.
    a.AppendChild(doc.CreateElement("inner"));
    EXPECT_TRUE(a.FirstChild().AppendChild(a).IsNull()); // an ancestor into its descendant
    EXPECT_TRUE(a.AppendChild(a).IsNull());
    EXPECT_TRUE(root().InsertBefore(doc.CreateElement("z"), a.FirstChild()).IsNull()); // not a child of r
    EXPECT_TRUE(root().ReplaceChild(doc.CreateElement("z"), a.FirstChild()).IsNull());
    root().RemoveChild(a.FirstChild()); // not a child: ignored
    EXPECT_EQ(a.ChildCount(), 1);
    EXPECT_EQ(names(), "a,b,c");
}

TEST_F(XmlEdit, NodesFromAnotherDocumentAreCopied)
{
    TXmlDocument other;
    ASSERT_TRUE(other.LoadFromText(QString::fromUtf8(kIndex)));
    const TXmlNode leaf = other.SelectSingleNode("//leaf[2]");

    const TXmlNode appended = root().AppendChild(leaf);
    ASSERT_FALSE(appended.IsNull());
    // The node handed back is the copy in this document, so further edits must go through it and
    // not through leaf. The source keeps its three leaves.
    EXPECT_NE(appended, leaf);
    EXPECT_EQ(appended.OwnerDocument(), &doc);
    EXPECT_EQ(other.SelectNodes("//leaf").size(), 3);
    EXPECT_EQ(doc.SelectSingleNode("/r/leaf/@xlink:href").Text(), "m1/us/form-356h.pdf");
    EXPECT_EQ(doc.SelectSingleNode("/r/leaf/title").Text(), "Form 356h");

    const TXmlNode imported = doc.ImportNode(other.DocumentElement().FirstChildElement(kM1));
    EXPECT_EQ(imported.OwnerDocument(), &doc);
    // An imported node belongs to this document but has no place in the tree until it is inserted.
    EXPECT_TRUE(imported.Parent().IsNull());
    root().InsertBefore(imported, child("a"));
    EXPECT_EQ(doc.SelectNodes("/r/*[1]/leaf").size(), 2);

    // Without depth the children are left out, but the attributes come along.
    const TXmlNode shallow = doc.ImportNode(leaf, false);
    EXPECT_EQ(shallow.ChildCount(), 0);
    EXPECT_EQ(shallow.Attribute("xlink:href"), "m1/us/form-356h.pdf");
}

TEST_F(XmlEdit, CloneRenameAndAttributes)
{
    TXmlNode a = child("a");
    a.SetAttribute("xlink:href", "one.pdf");
    // Setting an attribute again replaces its value. Values go in unescaped and are read back the
    // same way; escaping appears only in the serialised text checked further down.
    a.SetAttribute("xlink:href", "two & <three>.pdf");
    a.SetAttribute("operation", "new");
    a.SetText("a < b & c");
    EXPECT_EQ(a.Attribute("xlink:href"), "two & <three>.pdf");
    EXPECT_EQ(a.Text(), "a < b & c");

    // The clone starts without a parent, and renaming it or removing its attribute must not touch
    // the original a, which still has operation afterwards.
    TXmlNode copy = a.CloneNode(true);
    EXPECT_TRUE(copy.Parent().IsNull());
    EXPECT_EQ(copy.OwnerDocument(), &doc);
    copy.Rename("ectd:leaf");
    copy.RemoveAttribute("operation");
    root().AppendChild(copy);
    EXPECT_EQ(doc.SelectSingleNode("/r/ectd:leaf/@xlink:href").Text(), "two & <three>.pdf");
    EXPECT_EQ(doc.SelectSingleNode("/r/ectd:leaf").Text(), "a < b & c");
    EXPECT_FALSE(copy.HasAttribute("operation"));
    EXPECT_TRUE(a.HasAttribute("operation"));
    EXPECT_EQ(copy.Xml(), "<ectd:leaf xlink:href=\"two &amp; &lt;three&gt;.pdf\">a &lt; b &amp; c</ectd:leaf>");

    // Renaming an attribute keeps the handle usable: the same attr then takes a new text and still
    // reports a as its parent.
    TXmlNode attr = a.SelectSingleNode("@operation");
    attr.Rename("xml:lang");
    attr.SetText("fr");
    EXPECT_EQ(a.Attribute("xml:lang"), "fr");
    EXPECT_EQ(attr.Parent(), a);

    EXPECT_EQ(a.CloneNode(false).ChildCount(), 0);
    EXPECT_EQ(a.CloneNode(false).Attribute("xml:lang"), "fr");
}

TEST_F(XmlEdit, UnlinkedNodesAreOwnedByTheDocument)
{
    // Never linked: freed with the document (checked under LeakSanitizer).
    doc.CreateElement("loose").AppendChild(doc.CreateTextNode("text"));
    doc.CreateTextNode("loose text");
    child("a").CloneNode(true);
    TXmlDocument other;
    other.CreateNew("o");
    // Imports in both directions without linking the results, so each document has a loose copy to
    // free and neither may free nodes of the other.
    other.ImportNode(root());
    doc.ImportNode(other.DocumentElement());
    EXPECT_EQ(names(), "a,b,c");
}

TEST_F(XmlEdit, DocumentElementCanBeReplaced)
{
    TXmlNode b = child("b");
    b.AppendChild(doc.CreateElement("kept"));
    // b is below the element it replaces, so it has to be unlinked before the old root is freed,
    // or it would be freed along with it. Two elements remain: b and kept.
    doc.SetDocumentElement(b); // a descendant becomes the root; the old root is freed
    EXPECT_EQ(doc.DocumentElement().NodeName(), "b");
    EXPECT_EQ(doc.SelectNodes("//*").size(), 2);

    TXmlDocument other;
    other.CreateNew("ectd:ectd");
    EXPECT_EQ(other.DocumentElement().NodeName(), "ectd:ectd");
    EXPECT_EQ(other.DocumentElement().OwnerDocument(), &other);
    // FromRaw leads from the libxml2 document back to the TXmlDocument that holds it.
    EXPECT_EQ(TXmlDocument::FromRaw(other.Raw()), &other);
    other.SetDocumentElement(doc.DocumentElement()); // copied from another document
    EXPECT_EQ(other.Xml(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<b><kept/></b>\n");
    EXPECT_EQ(doc.DocumentElement().NodeName(), "b");
}

// ------------------------------------------------------------------ saving

TEST(XmlSave, RoundTripKeepsTheDocumentAsWritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromText(QString::fromUtf8(kIndex)));
    // Changes the loaded tree, so that the file written below can be told from the original text
    // when it is read back.
    doc.SelectSingleNode("//leaf[@ID='a3']").SetAttribute("container_file", "0001/index.xml");

    const QString path = dir.filePath("index.xml");
    ASSERT_TRUE(doc.SaveToFile(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(written.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<!DOCTYPE ectd:ectd SYSTEM \"util/dtd/ich-ectd-3-2.dtd\">\n"
                                   "<ectd:ectd xmlns:ectd=\"http://www.ich.org/ectd\" dtd-version=\"3.2\">\n  <m1-"))
        << written.toStdString();
    EXPECT_TRUE(written.contains("xlink:href=\"m1/us/cover.pdf\" xml:lang=\"en\""));
    // The undeclared prefix is written as it was read, with no declaration added, even though the
    // attribute name carries xlink.
    EXPECT_FALSE(written.contains("xmlns:xlink"));
    // Titles are trimmed on loading, so the blanks around Cover Letter in kIndex do not return in
    // the file.
    EXPECT_TRUE(written.contains("<title>Cover Letter</title>"));

    TXmlDocument again;
    ASSERT_TRUE(again.LoadFromFile(path));
    // Saving and loading once more gives the same text, which shows that the trimming and the
    // indentation settle after one pass.
    EXPECT_EQ(again.Xml(), doc.Xml());
    EXPECT_EQ(again.SelectSingleNode("//leaf[@container_file='0001/index.xml']/@xlink:href").Text(),
              "m2/22-intro/introduction.pdf");

    // Not indented: one line for the tree; a node alone has no declaration.
    EXPECT_EQ(doc.Xml(false).count('\n'), 3);
    EXPECT_EQ(doc.SelectSingleNode("//leaf[@ID='a1']/title").Xml(), "<title>Cover Letter</title>");
}

// What an xmlBuffer-backed save context writes: the output the streamed
// writer must match byte for byte.
QByteArray bufferedBytes(xmlDoc* doc, xmlNode* node, int options)
{
    // A null node asks for the whole document with its declaration and DOCTYPE; otherwise just
    // that node's subtree is written.
    xmlBufferPtr buf = xmlBufferCreate();
    xmlSaveCtxtPtr save = xmlSaveToBuffer(buf, "UTF-8", options);
    if (node)
        xmlSaveTree(save, node);
    else
        xmlSaveDoc(save, doc);
    // Closing the context flushes what is still pending, so it has to come before the buffer is
    // read. The bytes are then copied with their length before the buffer is freed.
    xmlSaveClose(save);
    QByteArray out(reinterpret_cast<const char*>(xmlBufferContent(buf)), xmlBufferLength(buf));
    xmlBufferFree(buf);
    return out;
}

TEST(XmlSave, OutputMatchesABufferedSaveByteForByte)
{
    // At more than 80 bytes for each of the 3000 leaves this text exceeds 240000 bytes, so the
    // output cannot fit into a small buffer, and its multi-byte characters fall at many different
    // offsets.
    QString big = QStringLiteral("<?xml version=\"1.0\"?>\n<ectd:ectd xmlns:ectd=\"http://www.ich.org/ectd\">");
    for (int i = 0; i < 3000; ++i)
        big += QStringLiteral("<leaf ID=\"n%1\" xlink:href=\"m1/d%1.pdf\"><title>Dossier %1 é—申请 &amp; &lt;x&gt;</title></leaf>").arg(i);
    big += QStringLiteral("</ectd:ectd>");
    // Besides the index texts this covers nodes outside the root, a namespace prefix in use, CDATA
    // and a declared encoding that differs from the UTF-8 output, as well as a root with no
    // content.
    const QString docs[] = {
        QString::fromUtf8(kIndex),
        indexWithXlinkDeclared(),
        QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\n"
                       "<?xml-stylesheet type=\"text/xsl\" href=\"util/style/ectd-2-0.xsl\"?>\n"
                       "<!-- before the root -->\n<a xmlns=\"urn:d\" xmlns:p=\"urn:p\"><p:b p:c=\"Zürich\">Größe</p:b>"
                       "<![CDATA[a < b]]><e/></a>\n<!-- after the root -->\n"),
        QStringLiteral("<r/>"),
        big,
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const QString& text : docs) {
        TXmlDocument doc;
        ASSERT_TRUE(doc.LoadFromText(text)) << text.left(80).toStdString();
        xmlDoc* raw = doc.Raw();
        for (const bool indent : {false, true}) {
            // The same flag is used for the text and the file, so Xml and SaveToFile are held to
            // one expected result.
            const QByteArray expected = bufferedBytes(raw, nullptr, indent ? XML_SAVE_FORMAT : 0);
            EXPECT_EQ(doc.Xml(indent).toUtf8(), expected) << text.left(80).toStdString();
            const QString path = dir.filePath(QStringLiteral("out.xml"));
            ASSERT_TRUE(doc.SaveToFile(path, indent));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), expected) << text.left(80).toStdString();
        }
        const TXmlNode root = doc.DocumentElement();
        EXPECT_EQ(root.Xml().toUtf8(), bufferedBytes(raw, root.Raw(), XML_SAVE_NO_DECL));
        const TXmlNode inner = root.FirstChildElement();
        // The document <r/> has no child element, so there is no inner node to compare.
        if (!inner.IsNull()) {
            EXPECT_EQ(inner.Xml().toUtf8(), bufferedBytes(raw, inner.Raw(), XML_SAVE_NO_DECL));
        }
    }
    // Nothing loaded: no text and no file.
    TXmlDocument empty;
    EXPECT_TRUE(empty.Xml().isEmpty());
    EXPECT_FALSE(empty.SaveToFile(dir.filePath(QStringLiteral("empty.xml"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("empty.xml"))));
}

// Written on several threads, an element gives the bytes it gives written on
// one, and the document is as it was.
TEST(XmlSave, ParallelWriteMatchesTheSerialWrite)
{
    // Sections nested a few deep, one of them much larger, mixed content,
    // escapes, comments, processing instructions, CDATA and empty elements.
    QString text = QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE ectd:ectd SYSTEM \"util/dtd/ich-ectd-3-2.dtd\">\n"
                                  "<ectd:ectd xmlns:ectd=\"http://www.ich.org/ectd\" "
                                  "xmlns:xlink=\"http://www.w3c.org/1999/xlink\" dtd-version=\"3.2\">");
    for (int m = 1; m <= 5; ++m) {
        text += QStringLiteral("<m%1-x a=\"&quot;q&quot; &amp; &lt;\">").arg(m);
        // The sizes are uneven on purpose: m3 has 40 sections against 6 elsewhere, and its section
        // 7 has 900 leaves against 12. An even split by number of children would give very unequal
        // shares, and the pieces must still be joined in document order.
        const int sections = m == 3 ? 40 : 6;
        for (int s = 0; s < sections; ++s) {
            text += QStringLiteral("<sec n=\"%1\">mixed %1 <!-- c%1 --><?pi %1?>").arg(s);
            const int leaves = (m == 3 && s == 7) ? 900 : 12;
            for (int l = 0; l < leaves; ++l)
                text += QStringLiteral("<leaf ID=\"m%1s%2l%3\" xlink:href=\"m%1/d%3.pdf\"><title>Größe &amp; "
                                       "申请 %3</title><empty/></leaf>")
                            .arg(m)
                            .arg(s)
                            .arg(l);
            text += QStringLiteral("<![CDATA[a < b]]></sec>");
        }
        text += QStringLiteral("</m%1-x>").arg(m);
    }
    text += QStringLiteral("</ectd:ectd>");
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromText(text));
    xmlDoc* raw = doc.Raw();
    xmlNode* root = doc.DocumentElement().Raw();
    // The references are taken before the parallel writer first runs, so a change it made to the
    // tree would show against them.
    const QByteArray serial = SerialiseXmlBytes(raw, root, XML_SAVE_NO_DECL);
    const QByteArray wholeDocument = SerialiseXmlBytes(raw, nullptr, 0);
    // Small trees are written on one thread, so a text that shrank too far would turn the
    // comparisons below into serial against serial.
    ASSERT_GT(serial.size(), 100000);
    // Also with an idle callback (a window kept alive between the steps and while the threads write).
    for (const int threads : {0, 1, 2, 3, 7, 16, -2, -16}) {
        // The sign is only a switch: a negative number means the same count of threads with an
        // idle callback installed, so -16 runs with 16 threads. Zero is passed on as it is.
        SCOPED_TRACE(threads);
        int idles = 0;
        if (threads < 0)
            SetParallelIdle([&idles] { ++idles; });
        // Removes the callback at the end of each pass, also when a fatal check returns early. It
        // must be declared after idles, which the callback captures by reference: being destroyed
        // first, it takes the callback away while the counter still exists.
        struct TIdleOff
        {
            ~TIdleOff() { SetParallelIdle({}); }
        } idleOff;
        EXPECT_EQ(SerialiseXmlBytesParallel(raw, root, XML_SAVE_NO_DECL, std::abs(threads)), serial);
        if (threads < 0)
            EXPECT_GE(idles, 1);
        // An inner element, and the document untouched afterwards.
        xmlNode* m3 = doc.SelectSingleNode(QStringLiteral("/ectd:ectd/m3-x")).Raw();
        // The raw pointer goes straight into the writer, so a failed query has to end the test
        // here.
        ASSERT_TRUE(m3);
        EXPECT_EQ(SerialiseXmlBytesParallel(raw, m3, XML_SAVE_NO_DECL, std::abs(threads)),
                  SerialiseXmlBytes(raw, m3, XML_SAVE_NO_DECL));
        EXPECT_EQ(SerialiseXmlBytes(raw, nullptr, 0), wholeDocument);
        // Four sections of the root have 6 * 12 leaves each, 288 together; m3 adds 39 * 12 = 468
        // and the 900 of its large section, which makes 1656. A leaf lost or left doubled by the
        // writer would change the count.
        EXPECT_EQ(doc.SelectNodes(QStringLiteral("//leaf")).size(), 5 * 0 + 4 * 6 * 12 + 39 * 12 + 900);
    }
    // Small trees and nodes that are no elements are written on one thread.
    TXmlDocument small;
    ASSERT_TRUE(small.LoadFromText(QStringLiteral("<r><a/>t</r>")));
    EXPECT_EQ(SerialiseXmlBytesParallel(small.Raw(), small.DocumentElement().Raw(), XML_SAVE_NO_DECL, 4), "<r><a/>t</r>");
    // The last child of r is the text t, so this covers a node that is not an element.
    EXPECT_EQ(SerialiseXmlBytesParallel(small.Raw(), small.DocumentElement().Raw()->last, XML_SAVE_NO_DECL, 4), "t");
}

TEST(XmlSave, FailedSaveLeavesNoFile)
{
    QTemporaryDir dir;
    TXmlDocument doc;
    doc.CreateNew("r");
    // The folders are not created for the caller: a path below a missing folder fails.
    EXPECT_FALSE(doc.SaveToFile(dir.filePath("missing/folder/out.xml")));
    EXPECT_FALSE(QFile::exists(dir.filePath("missing/folder/out.xml")));
    TXmlDocument empty;
    EXPECT_FALSE(empty.SaveToFile(dir.filePath("empty.xml")));
    EXPECT_FALSE(QFile::exists(dir.filePath("empty.xml")));
    // Hidden files are listed too, so a temporary file left behind by a failed save would be
    // noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// ------------------------------------------------------------------ threads

TEST(XmlThreads, DocumentsParseAndQueryInParallel)
{
    // The threads count their failures here and the main thread checks the sum, which keeps the
    // test macros out of the workers. It is atomic because four threads may raise it at once.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&failures] {
            for (int i = 0; i < 50; ++i) {
                TXmlDocument doc;
                // Each pass mixes a good parse, a query, an invalid expression and a recovered
                // broken text, 200 passes in all, so error handling in one thread overlaps with
                // normal work in another. The conditions stop at the first failure, so a pass adds
                // at most one.
                if (!doc.LoadFromText(QString::fromUtf8(kIndex))
                    || doc.SelectNodes("//leaf/@xlink:href").size() != 3
                    || !doc.SelectSingleNode("//leaf[").IsNull() || !doc.LoadFromText("<broken><a>"))
                    ++failures;
            }
        });
    }
    // Joining comes before the counter is read, and also before it goes out of scope while threads
    // still refer to it.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
}

namespace {

// Nested(2) gives <e><e></e></e>, so depth is both the number of elements and the level of the
// innermost one.
QByteArray Nested(int depth)
{
    QByteArray x;
    for (int i = 0; i < depth; ++i)
        x += "<e>";
    for (int i = 0; i < depth; ++i)
        x += "</e>";
    return x;
}

} // namespace

TEST(XmlStrictParse, RefusesWhatARecoveringParseWouldTake)
{
    // Each text is wrong in one way, so the reason can be checked and not just the refusal. The
    // too large case has 17 bytes against a limit of 10, and the two depth cases sit on either
    // side of kXmlMaxElementDepth. They pass -1 as the limit, so that their size cannot be the
    // reason for a refusal.
    const struct {
        const char* name;
        QByteArray text;
        qint64 limit;
        TStrictXmlError error;
    } cases[] = {
        {"well formed", "<a> <b>x &amp; y</b><![CDATA[<c>]]></a>", 1000, TStrictXmlError::None},
        {"empty", "  \n", 1000, TStrictXmlError::Empty},
        {"not closed", "<a><b></a>", 1000, TStrictXmlError::Malformed},
        {"two roots", "<a/><b/>", 1000, TStrictXmlError::Malformed},
        {"not xml", "Internal error", 1000, TStrictXmlError::Malformed},
        {"raw ampersand", "<a>R&D</a>", 1000, TStrictXmlError::Malformed},
        {"undeclared entity", "<a>&x;</a>", 1000, TStrictXmlError::Malformed},
        {"doctype", "<!DOCTYPE a><a/>", 1000, TStrictXmlError::DocType},
        {"entity declaration", "<!DOCTYPE a [<!ENTITY x \"boom\">]><a>&x;</a>", 1000, TStrictXmlError::DocType},
        {"external dtd", "<!DOCTYPE a SYSTEM \"http://127.0.0.1:1/a.dtd\"><a/>", 1000, TStrictXmlError::DocType},
        {"too large", "<a>0123456789</a>", 10, TStrictXmlError::TooLarge},
        {"at the depth limit", Nested(kXmlMaxElementDepth), -1, TStrictXmlError::None},
        {"beyond the depth limit", Nested(kXmlMaxElementDepth + 1), -1, TStrictXmlError::TooDeep},
    };
    for (const auto& c : cases) {
        // Starts as an error, so that the well-formed cases pass only if the call really writes
        // None.
        TStrictXmlError error = TStrictXmlError::Malformed;
        QString message;
        const TXmlDocPtr doc = ParseStrictXml(c.text, c.limit, &error, &message);
        EXPECT_EQ(error, c.error) << c.name << ": " << message.toStdString();
        // Result, error code and message must agree: a document comes back only with None, and a
        // message only with a refusal.
        EXPECT_EQ(doc != nullptr, c.error == TStrictXmlError::None) << c.name;
        EXPECT_EQ(message.isEmpty(), c.error == TStrictXmlError::None) << c.name;
    }
}

TEST(XmlStrictParse, KeepsTextsAsWrittenAndTakesHugeTextNodes)
{
    const TXmlDocPtr doc = ParseStrictXmlText(QStringLiteral("<a> x </a>"), -1);
    ASSERT_TRUE(doc);
    // The returned string is a copy that belongs to the caller and has to be released with
    // xmlFree. Unlike TXmlDocument, the strict parse keeps the blanks around x.
    xmlChar* content = xmlNodeGetContent(xmlDocGetRootElement(doc.get()));
    EXPECT_STREQ(reinterpret_cast<const char*>(content), " x ");
    xmlFree(content);
    // a text node beyond libxml2's own 10 MB limit
    const QByteArray big = "<a>" + QByteArray(12 * 1024 * 1024, 'x') + "</a>";
    // The text is 12582912 characters plus 7 bytes of tags, well under the limit of 268435456
    // bytes passed here, so it must be accepted.
    EXPECT_TRUE(ParseStrictXml(big, 256LL * 1024 * 1024));
    // a declaration naming another encoding does not change a text held in memory
    const TXmlDocPtr utf = ParseStrictXmlText(QString::fromUtf8("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>ü</a>"), -1);
    ASSERT_TRUE(utf);
}

// The root's children handed out one by one as they end, each whole (its own
// children and texts), then emptied in the document; the refusals are those of
// the strict parse of the same text.
TEST(XmlStrictParse, ChildrenOfTheRootAreHandedOutAsTheyEnd)
{
    // Texts directly under the root, such as tail, are not handed out, and "e=12" is the text 1
    // followed by the 2 inside f. In the broken case e=1 has already been handed out when the
    // error is found, so a callback may have seen children of a document that is refused in the
    // end. In the depth case list adds one level to the nesting and takes it over the limit.
    const struct {
        const char* name;
        QByteArray text;
        QStringList children; // name=content, in order
        TStrictXmlError error;
    } cases[] = {
        {"children", "<list> <e>1<f>2</f></e>\n<e/><p:g xmlns:p=\"u\">3</p:g>tail</list>",
         {"e=12", "e=", "p:g=3"}, TStrictXmlError::None},
        {"no children", "<list>text</list>", {}, TStrictXmlError::None},
        {"broken after a child", "<list><e>1</e><e>2</list>", {"e=1"}, TStrictXmlError::Malformed},
        {"doctype", "<!DOCTYPE list><list><e/></list>", {}, TStrictXmlError::DocType},
        {"beyond the depth limit", "<list>" + Nested(kXmlMaxElementDepth) + "</list>", {}, TStrictXmlError::TooDeep},
    };
    for (const auto& c : cases) {
        QStringList seen;
        TStrictXmlError error = TStrictXmlError::Malformed;
        const TXmlDocPtr doc = ParseStrictXmlUtf8Children(
            c.text, -1,
            [&](const xmlNode* root, const xmlNode* child) {
                EXPECT_STREQ(reinterpret_cast<const char*>(root->name), "list");
                EXPECT_EQ(child->parent, root);
                xmlChar* content = xmlNodeGetContent(child);
                // libxml2 stores the prefix apart from the local name, so the two are joined again
                // to get p:g. A namespace without a prefix has a null pointer there, which is why
                // both are tested.
                const QString name = child->ns && child->ns->prefix
                                         ? QString::fromUtf8(reinterpret_cast<const char*>(child->ns->prefix)) + u':'
                                         : QString();
                seen << name + QString::fromUtf8(reinterpret_cast<const char*>(child->name)) + u'=' +
                            QString::fromUtf8(reinterpret_cast<const char*>(content));
                // The content is a copy, so it outlives nothing here but still has to be freed for
                // each child.
                xmlFree(content);
            },
            &error);
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(doc != nullptr, c.error == TStrictXmlError::None) << c.name;
        EXPECT_EQ(seen, c.children) << c.name;
        // On refusal there is no tree to look at. Otherwise the children are still linked under
        // the root but empty, because their content is dropped once the callback has seen it, so
        // whatever a callback needs must be copied during the call.
        if (doc) {
            // the children stay empty
            for (const xmlNode* n = xmlDocGetRootElement(doc.get())->children; n; n = n->next)
                EXPECT_TRUE(n->type != XML_ELEMENT_NODE || !n->children) << c.name;
        }
    }
}
