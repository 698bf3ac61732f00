// Large results of the SOAP port: the text read without the parser for plain
// escaped text must be exactly what the parser gives, and any other answer
// must be read (or refused) as the parser reads it.
#include "review/annotationws.h"
#include "review/ovrixinterface.h"
#include "review/reviewerror.h"

#include "core/xml/xmldom.h"

#include "testsupport.h"

#include <libxml/tree.h>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Used both to build the response element name and as the operation passed to InvokeUtf8, so the
// two agree except where a case spells out another name.
const QByteArray kOp = "getReviewStatusIndicationWS";

// `decl` can be replaced so that a case may declare another encoding. The portal's Content-Type
// header says utf-8 for all answers, so the Latin-1 case also sets the header against the XML
// declaration.
QByteArray envelope(const QByteArray& body, const QByteArray& decl = R"(<?xml version="1.0" encoding="UTF-8"?>)")
{
    return decl + R"(<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body>)" + body +
           "</soap:Body></soap:Envelope>";
}

// `inner` is inserted as it stands: a caller must already have escaped whatever should arrive as
// text instead of markup.
QByteArray response(const QByteArray& inner)
{
    return "<ns2:" + kOp + R"(Response xmlns:ns2="http://ws.ovrix.test/">)" + inner + "</ns2:" + kOp + "Response>";
}

// Escaped text of a large document, as the service writes it, with `extra`
// at the end (and, for more than 3,000 items, also in the middle: inside one
// of the parts a text of several megabytes is decoded in).
QByteArray bigEscaped(const QByteArray& extra = QByteArray(), int count = 3000)
{
    // An item takes about 100 bytes, so 3,000 items give roughly 300 KB and 60,000 roughly 6 MB.
    QByteArray x = "&lt;status-indication&gt;";
    for (int i = 0; i < count; ++i) {
        // With 60,000 items the extra text goes in before item 37500 as well as at the end. At
        // exactly 3,000 it is added only once, by the return statement.
        if (count > 3000 && i == count * 5 / 8)
            x += extra;
        x += "&lt;item&gt;&lt;leafId&gt;leaf-" + QByteArray::number(i) +
             "&lt;/leafId&gt;&lt;status&gt;Q.C. Pass&lt;/status&gt;&lt;/item&gt;";
    }
    return x + extra + "&lt;/status-indication&gt;";
}

// The result text as the parser alone reads it (nullopt: not an answer).
std::optional<QByteArray> parserReading(const QByteArray& answer)
{
    // Only the bytes of the answer are given to the parser, without the HTTP header, so the
    // encoding comes from the XML declaration.
    const TXmlDocPtr doc = ParseStrictXml(answer, -1);
    if (!doc)
        return std::nullopt;
    // Accepts null and returns null for it, so the calls below can be nested without a check at
    // each level. Comments and white space between elements are passed over because only element
    // nodes count.
    const auto firstElement = [](const xmlNode* n) -> const xmlNode* {
        for (const xmlNode* c = n ? n->children : nullptr; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE)
                return c;
        return nullptr;
    };
    // From the root Envelope the three steps lead to Body, then the response element, then
    // `return`. Names are not compared, so an answer to a different operation also gives a text
    // here; the test has to treat that case itself.
    const xmlNode* result = firstElement(firstElement(firstElement(xmlDocGetRootElement(doc.get()))));
    // A well-formed answer without a result element reads as empty text, which is distinct from
    // the nullopt of a malformed one.
    if (!result)
        return QByteArray();
    // libxml2 joins text and CDATA children and resolves references. The buffer belongs to the
    // caller, so it is copied into the QByteArray before xmlFree releases it.
    xmlChar* text = xmlNodeGetContent(result);
    const QByteArray bytes(reinterpret_cast<const char*>(text));
    xmlFree(text);
    return bytes;
}

} // namespace

// Each answer is read twice, once by parserReading and once through the port, and the two are
// compared. The expected values are thus not written out by hand: a new case needs only a name and
// an answer.
TEST(ReviewSoapAnswerTest, LargeResultsReadAsTheParserReadsThem)
{
    struct Case
    {
        const char* name;
        QByteArray answer;
    };
    QList<Case> cases;
    // the text decoded whole, and in parts on several threads
    for (const int count : {3000, 60000}) {
        const QByteArray big = bigEscaped(QByteArray(), count);
        // The byte E9 is a whole character in Latin-1 but an incomplete sequence in UTF-8. A
        // reading that ignores the declaration would fail on it or give different bytes from the
        // parser's C3 A9.
        const QByteArray latin1 = QByteArray("&lt;t&gt;caf\xE9&lt;/t&gt;") + big;
        // Some cases pin down exact decoding: `&amp;amp;` must lose one level only and become
        // `&amp;`, and `a\r\nb\rc` must become `a\nb\nc` by XML line end rules. Others must be
        // refused: C3 28 lacks a continuation byte, EF BF BE is U+FFFE, which XML forbids, and the
        // chopped answer stops at `</soap`. The comment cases put a large `<return>` where it is
        // not the result, so the expected texts there are empty and `x`.
        cases += QList<Case>{
            {"plain", envelope(response("<return>" + big + "</return>"))},
            {"every entity and non-ASCII", envelope(response("<return>" + bigEscaped("&quot;&apos;&amp;amp; \xC3\xA9\xE2\x82\xAC>", count) +
                                                             "</return>"))},
            {"character reference", envelope(response("<return>" + bigEscaped("&#233;&#x20AC;", count) + "</return>"))},
            {"carriage returns", envelope(response("<return>" + bigEscaped("a\r\nb\rc", count) + "</return>"))},
            {"CDATA in the result", envelope(response("<return>" + big + "<![CDATA[<x>&]]></return>"))},
            {"declared Latin-1", envelope(response("<return>" + latin1 + "</return>"),
                                          R"(<?xml version="1.0" encoding="ISO-8859-1"?>)")},
            {"marker place in a comment", envelope("<!-- <return>" + big + "</return> -->" + response("<return/>"))},
            {"result in a comment", envelope(response("<return>x</return><!-- <return>" + big + "</return> -->"))},
            {"raw ampersand", envelope(response("<return>" + bigEscaped("a & b", count) + "</return>"))},
            {"end of CDATA marker", envelope(response("<return>" + bigEscaped("]]>", count) + "</return>"))},
            {"invalid UTF-8", envelope(response("<return>" + bigEscaped("\xC3\x28", count) + "</return>"))},
            {"non-character", envelope(response("<return>" + bigEscaped("\xEF\xBF\xBE", count) + "</return>"))},
            {"control character", envelope(response("<return>" + bigEscaped("\x01", count) + "</return>"))},
            {"undeclared entity", envelope(response("<return>" + bigEscaped("&nbsp;", count) + "</return>"))},
            {"other operation", envelope(R"(<ns2:otherResponse xmlns:ns2="http://ws.ovrix.test/"><return>)" + big +
                                         "</return></ns2:otherResponse>")},
            {"not closed", envelope(response("<return>" + big + "</return>")).chopped(10)},
        };
    }
    // Declared before the portal because the handler keeps a reference to it: it must outlive the
    // portal. The handler reads it at each request, so assigning it in the loop is enough to
    // change the answer.
    QByteArray body;
    TTestPortal portal;
    portal.SetHandler([&body](const TPortalRequest&) {
        TPortalReply reply;
        reply.Headers << qMakePair(QByteArray("Content-Type"), QByteArray("text/xml; charset=utf-8"));
        reply.Body = body;
        return reply;
    });
    // One port serves all the cases, so a refused answer must not spoil the reading of the one
    // after it.
    const auto port = GetAnnotationWS(false, portal.Url("/ovrix"));
    for (const Case& c : cases) {
        body = c.answer;
        const std::optional<QByteArray> expected = parserReading(c.answer);
        std::optional<QByteArray> got;
        // A refusal shows as `got` staying empty. Only EReviewServiceError counts as one; any
        // other exception escapes and fails the test.
        try {
            got = port->InvokeUtf8(QString::fromLatin1(kOp), {});
        } catch (const EReviewServiceError&) {
        }
        // parserReading does not look at the response's name, so it returns a text for
        // `otherResponse`. The port is expected to refuse it all the same.
        const bool operationMatches = !c.answer.contains("otherResponse");
        if (!expected || !operationMatches) {
            EXPECT_FALSE(got.has_value()) << c.name;
            continue;
        }
        // Must be an ASSERT, since the next line dereferences `got`.
        ASSERT_TRUE(got.has_value()) << c.name;
        EXPECT_EQ(*got, *expected) << c.name;
    }
}

namespace {

QByteArray escaped(const QByteArray& text)
{
    // The ampersand goes first. Replaced later, it would also hit the ampersands just written,
    // turning `<` into `&amp;lt;` instead of `&lt;`.
    QByteArray x = text;
    return x.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;");
}

// A status indication document of `count` items, each with `extra` inside.
QByteArray statusDocument(int count, const QByteArray& extra = QByteArray(),
                          const QByteArray& rootTag = R"(<status-indication lastModifiedTime="1700000000123">)")
{
    // A replacement `rootTag` must still open a `status-indication` element, as the end tag is
    // fixed. The sequence number rises every 300 items, padded to four digits: item 6000 has
    // `0020`, and 12,000 items run from `0000` to `0039`.
    QByteArray x = rootTag;
    for (int i = 0; i < count; ++i)
        x += "<item><annotatedObject><objectType>Leaf</objectType><ectdNum>APP</ectdNum><ectdSeqNum>" +
             QByteArray::number(i / 300).rightJustified(4, '0') + "</ectdSeqNum><leafId>leaf-" +
             QByteArray::number(i) + "</leafId><relativePath>0000/m1/doc-" + QByteArray::number(i) +
             ".pdf</relativePath></annotatedObject>" + extra + "<status>S" + QByteArray::number(i) +
             "</status><userName>tester</userName></item>\n";
    return x + "</status-indication>";
}

} // namespace

// Large indication answers are read in pieces on several threads: the items,
// their order and the stamp are those of the whole document, and whatever
// the pieces cannot read is read (or refused) whole.
TEST(ReviewSoapAnswerTest, LargeIndicationAnswersGiveTheWholeDocumentsItems)
{
    const int n = 12000; // about 3 MB
    struct Case
    {
        const char* name;
        QByteArray document;
        // Zero differs from -1: a document with another root is read without error and simply has
        // no items.
        int items; // -1: refused
    };
    // The comment, CDATA and nested cases hold an `</item>` that does not end a top-level item, so
    // cutting at the text alone would split an item. `p:status` must not replace the plain status.
    // The chopped document ends in the last item at `</i`. The broken item replaces every match,
    // which is the 300 items with sequence `0020`, 6000 to 6299, in the middle of the document.
    const QList<Case> cases = {
        {"plain", statusDocument(n), n},
        {"end tags inside comments", statusDocument(n, "<!-- </item> -->"), n},
        {"end tags inside CDATA", statusDocument(n, "<note><![CDATA[</item>]]></note>"), n},
        {"nested items", statusDocument(n, "<x><item></item></x>"), n},
        {"namespace on the root", statusDocument(n, "<p:status>no</p:status>",
                                                 R"(<status-indication xmlns:p="urn:p" lastModifiedTime="1700000000123">)"),
         n},
        {"another root", statusDocument(n).replace("status-indication", "note-indication"), 0},
        {"not closed", statusDocument(n).chopped(25), -1},
        {"broken item in the middle", statusDocument(n).replace("<item><annotatedObject><objectType>Leaf</objectType>"
                                                                "<ectdNum>APP</ectdNum><ectdSeqNum>0020",
                                                                "<item><annotatedObject><objectType>Leaf</objectType>"
                                                                "<ectdNum>APP<ectdSeqNum>0020"),
         -1},
        {"document type", "<!DOCTYPE status-indication>" + statusDocument(n), -1},
    };
    // Both are shared with the handler by reference: `document` goes out with the next answer, and
    // `lastRequest` keeps the body of the latest request for the check of the stamp at the end.
    QByteArray document, lastRequest;
    TTestPortal portal;
    portal.SetHandler([&document, &lastRequest](const TPortalRequest& r) {
        lastRequest = r.Body;
        TPortalReply reply;
        reply.Headers << qMakePair(QByteArray("Content-Type"), QByteArray("text/xml; charset=utf-8"));
        reply.Body = envelope(response("<return>" + escaped(document) + "</return>"));
        return reply;
    });
    TOvrixInterface facade;
    facade.SetServiceURL(portal.Url("/ovrix"));
    for (const Case& c : cases) {
        document = c.document;
        try {
            const TObjectList<TReviewStatusIndication> got =
                facade.GetReviewStatusIndications("eu", "APP", "APP", QString(), false);
            // This also catches a case that should be refused but is read, because no count equals
            // -1.
            ASSERT_EQ(got.Count(), c.items) << c.name;
            // For 12,000 items these are 0, 1, 4000, 6000, 11998 and 11999: both ends and places
            // in the middle, where a lost, doubled or swapped piece would shift the numbers.
            for (int i : {0, 1, n / 3, n / 2, n - 2, n - 1}) {
                // Needed for the case with another root, whose list is empty and must not be
                // indexed.
                if (i >= got.Count())
                    continue;
                EXPECT_EQ(got[i]->status, "S" + QString::number(i)) << c.name << " " << i;
                EXPECT_EQ(got[i]->AnnotatedObject->leafId, "leaf-" + QString::number(i)) << c.name;
                EXPECT_EQ(got[i]->AnnotatedObject->ectdSeqNum, QString::number(i / 300).rightJustified(4, '0'))
                    << c.name;
            }
        } catch (const EReviewServiceError& e) {
            // Reaching this point is right only for a case marked -1; the message is printed to
            // show why a good document was refused.
            EXPECT_EQ(c.items, -1) << c.name << ": " << qPrintable(e.Message());
        }
    }
    // the stamp of the pieces' reading goes with the next query
    document = statusDocument(n);
    facade.GetReviewStatusIndications("eu", "APP", "APP", QString(), false);
    facade.GetReviewStatusIndications("eu", "APP", "APP", QString(), true);
    EXPECT_TRUE(lastRequest.contains("<lastModifiedTime>1700000000123</lastModifiedTime>")) << lastRequest.constData();
}

namespace {

// An indication document's records as the parser reads them (the reading
// that the service's plain documents are read without): one line per item.
struct TIndicationReading
{
    // When set, the stamp and records stay empty, so a refusal that still leaves data behind shows
    // up as a difference.
    bool refused = false;
    QString stamp;
    QStringList records;
};

// Builds the expected result for the test below, walking the whole tree in document order. Its
// rules are the ones the faster reading has to match: direct children only, prefixed elements
// ignored, and the last of repeated fields kept.
TIndicationReading parserIndications(const QByteArray& document)
{
    TIndicationReading reading;
    const TXmlDocPtr doc = ParseStrictXmlUtf8(document, -1);
    if (!doc) {
        reading.refused = true;
        return reading;
    }
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    // Another root is not a refusal: the reading comes back empty, with neither stamp nor records.
    if (!ReviewNodeIs(root, "status-indication"))
        return reading;
    // xmlGetProp gives null when the attribute is absent and otherwise a copy the caller frees.
    // The value is already normalized by the parser, so a tab in the stamp `17\t01` arrives as a
    // space.
    if (xmlChar* value = xmlGetProp(root, reinterpret_cast<const xmlChar*>("lastModifiedTime"))) {
        reading.stamp = QString::fromUtf8(reinterpret_cast<const char*>(value));
        xmlFree(value);
    }
    for (const xmlNode* item = root->children; item; item = item->next) {
        if (item->type != XML_ELEMENT_NODE || !ReviewNodeIs(item, "item"))
            continue;
        TAnnotatedObject o;
        QString status, userName;
        for (const xmlNode* c = item->children; c; c = c->next) {
            // A default namespace has no prefix and is let through; only elements written with a
            // prefix are skipped.
            if (c->type != XML_ELEMENT_NODE || (c->ns && c->ns->prefix))
                continue;
            // Repeated elements go into the same variables: `S1` followed by
            // `<status>again</status>` gives `again`, and a later `<status/>` clears the status. A
            // second annotatedObject is read into the same `o`.
            if (ReviewNodeIs(c, "annotatedObject"))
                o.ReadElement(c);
            else if (ReviewNodeIs(c, "status"))
                status = ReviewNodeText(c);
            else if (ReviewNodeIs(c, "userName"))
                userName = ReviewNodeText(c);
        }
        // The positions matter: the check of the parts takes leafId from field 4 and status from
        // field 9. Empty fields keep their place, and no test value may contain the separator.
        reading.records << QStringList{o.objectType, o.ectdNum, o.ectdSeqNum, o.sectionName, o.leafId,
                                       o.relativePath, o.pageNum, o.eCTDPath, o.ApplicationRegion, status, userName}
                               .join(u'|');
    }
    return reading;
}

} // namespace

// The service's plain indication documents are read without the parser, whole
// or in pieces: the records, their order, the stamp and the refusals are the
// parser's, and every other form falls back to it (a small document and one
// read in pieces, the odd part in one item of the middle).
TEST(ReviewSoapAnswerTest, PlainIndicationDocumentsReadAsTheParserReadsThem)
{
    const QByteArray stampedRoot = R"(<status-indication lastModifiedTime="1700000000123">)";
    struct Case
    {
        const char* name;
        QByteArray extra;             // at the end of the odd item (or before it: `between`)
        QByteArray root = QByteArray(); // the root's start tag when not the stamped one
        QByteArray before = QByteArray();
        // When set, `extra` stands between two items, directly under the root, instead of inside
        // the odd item.
        bool between = false;
    };
    // The parser decides what each case should give, so the names only describe the input. Worked
    // values: the field escaped twice reads `x&amp;y&lt;`, the character references read `AB`, and
    // the stamp with an entity reads `17&03`.
    const QList<Case> cases = {
        {"plain", ""},
        {"entities in a field", "<userName>a &amp; b &lt;c&gt; &quot;d&quot; &apos;e&apos;</userName>"},
        {"escaped twice in the object", "<annotatedObject><eCTDPath>x&amp;amp;y&amp;lt;</eCTDPath></annotatedObject>"},
        {"non-ASCII", "<userName>Zo\xC3\xAB \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80</userName>"},
        {"empty elements", "<status/><userName></userName><annotatedObject/><annotatedObject></annotatedObject>"},
        {"repeated fields and objects", "<status>again</status><annotatedObject><pageNum>7</pageNum></annotatedObject>"},
        {"unknown elements", "<note>x</note><annotatedObjects>y</annotatedObjects>"},
        {"white space between elements", "\n\t <status>spaced</status>\n  "},
        {"white space inside a text", "<status> two\twords\n</status>"},
        {"character references", "<status>&#65;&#x42;</status>"},
        {"CDATA", "<status><![CDATA[a<b&c]]></status>"},
        {"comment inside an item", "<!-- </item> -->"},
        {"comment between items", "<!-- c -->", QByteArray(), QByteArray(), true},
        {"processing instruction", "<?pi x?>"},
        {"nested element in a field", "<status>a<b>x</b>c</status>"},
        {"attribute on a field", "<status kind=\"x\">attr</status>"},
        {"prefixed field", "<p:status xmlns:p=\"urn:p\">P</p:status>"},
        {"carriage return", "<status>a@CR@b</status>"},
        {"space in an end tag", "<status>x</status >"},
        {"text inside the root", "stray", QByteArray(), QByteArray(), true},
        {"empty item", "<item/>", QByteArray(), QByteArray(), true},
        {"other element between items", "<other>o</other>", QByteArray(), QByteArray(), true},
        {"root without stamp", "", "<status-indication>"},
        {"stamp with a tab", "", "<status-indication lastModifiedTime=\"17\t01\">"},
        {"stamp in single quotes", "", "<status-indication lastModifiedTime='1702'>"},
        {"stamp with an entity", "", "<status-indication lastModifiedTime=\"17&amp;03\">"},
        {"another attribute on the root", "", "<status-indication lastModifiedTime=\"1704\" x=\"y\">"},
        {"namespace on the root", "<p:status>no</p:status>", "<status-indication xmlns:p=\"urn:p\">"},
        {"XML declaration", "", QByteArray(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"},
        {"another root", "", "<status-indications>"},
        {"mismatched tags", "<status>x</userName>"},
        {"control character", "<status>a\x01</status>"},
        {"non-character", "<status>\xEF\xBF\xBE</status>"},
        {"end of CDATA marker", "<status>a]]>b</status>"},
        {"document type", "", QByteArray(), "<!DOCTYPE status-indication>"},
    };
    QByteArray document;
    TTestPortal portal;
    portal.SetHandler([&document](const TPortalRequest&) {
        TPortalReply reply;
        reply.Headers << qMakePair(QByteArray("Content-Type"), QByteArray("text/xml; charset=utf-8"));
        // "@CR@" stands for a carriage return the answer's text carries as a reference
        reply.Body = envelope(response("<return>" + escaped(document).replace("@CR@", "&#13;") + "</return>"));
        return reply;
    });
    for (const int count : {3, 12000}) {
        for (const Case& c : cases) {
            // Item 1 of 3, or item 7500 of 12,000, so ordinary items lie on both sides of the odd
            // one.
            const int odd = count == 3 ? 1 : count * 5 / 8;
            const QByteArray root = c.root.isEmpty() ? stampedRoot : c.root;
            document = c.before + root;
            for (int i = 0; i < count; ++i) {
                if (i == odd && c.between)
                    document += c.extra;
                // `extra` follows the regular fields, so a repeated status or userName in it comes
                // last and takes effect.
                document += "<item><annotatedObject><objectType>Leaf</objectType><ectdNum>APP</ectdNum><ectdSeqNum>"
                            "0001</ectdSeqNum><leafId>leaf-" +
                            QByteArray::number(i) + "</leafId><eCTDPath>APP</eCTDPath></annotatedObject><status>S" +
                            QByteArray::number(i) + "</status><userName>tester</userName>" +
                            QByteArray(i == odd && !c.between ? c.extra : QByteArray()) + "</item>\n";
            }
            // The end tag takes its name from the start tag, up to the first space or, without
            // attributes, the `>`. For `<status-indication>` the `>` is at 18, so 17 characters
            // are taken after the `<`. This keeps `<status-indications>` well formed.
            document += "</" + root.mid(1, root.indexOf(root.contains(' ') ? ' ' : '>') - 1) + ">";
            // Here the marker becomes the carriage return that the inner document holds once the
            // SOAP answer is decoded; the parser then reads `a\rb` as `a` and `b` with a line feed
            // between. The copy leaves `document` as it is for the handler.
            TIndicationReading expected = parserIndications(QByteArray(document).replace("@CR@", "\r"));
            // A new object for each case, so that a stamp left from an earlier case cannot pass
            // for this one's.
            TOvrixInterface facade;
            facade.SetServiceURL(portal.Url("/ovrix"));
            TIndicationReading got;
            try {
                const TObjectList<TReviewStatusIndication> read =
                    facade.GetReviewStatusIndications("eu", "APP", "APP", QString(), false);
                // Fields go in the same order as in parserIndications, since the joined lines are
                // compared as whole strings.
                for (int i = 0; i < read.Count(); ++i) {
                    const TAnnotatedObject& o = *read[i]->AnnotatedObject;
                    got.records << QStringList{o.objectType, o.ectdNum, o.ectdSeqNum, o.sectionName, o.leafId,
                                               o.relativePath, o.pageNum, o.eCTDPath, o.ApplicationRegion,
                                               read[i]->status, read[i]->userName}
                                       .join(u'|');
                }
                got.stamp = facade.ReviewStatusTimeStamp();
            } catch (const EReviewServiceError&) {
                got.refused = true;
            }
            const std::string name = std::string(c.name) + " (" + std::to_string(count) + " items)";
            ASSERT_EQ(got.refused, expected.refused) << name;
            EXPECT_EQ(got.stamp, expected.stamp) << name;
            // The sizes must agree before the loop indexes both lists.
            ASSERT_EQ(got.records.size(), expected.records.size()) << name;
            for (qsizetype i = 0; i < got.records.size(); ++i)
                ASSERT_EQ(got.records[i], expected.records[i]) << name << " item " << i;

            // Handed out in parts: the same records in the same order, none for a refused answer.
            TOvrixInterface parted;
            parted.SetServiceURL(portal.Url("/ovrix"));
            QStringList records;
            int parts = 0;
            bool refused = false;
            try {
                parted.GetReviewStatusIndications(
                    "eu", "APP", "APP", QString(), false, [&](const TObjectList<TReviewStatusIndication>& part) {
                        ++parts;
                        for (int i = 0; i < part.Count(); ++i)
                            records << part[i]->AnnotatedObject->leafId + u'|' + part[i]->status;
                    });
            } catch (const EReviewServiceError&) {
                refused = true;
            }
            ASSERT_EQ(refused, expected.refused) << name;
            // Holds for refusals too: the expected stamp is then empty, so a refused document must
            // not leave its stamp behind, even if the root tag was readable.
            EXPECT_EQ(parted.ReviewStatusTimeStamp(), expected.stamp) << name;
            // With the odd item at 7500, many good items come before the fault. None of them may
            // reach the callback, as a caller could not take them back.
            if (refused) {
                EXPECT_EQ(parts, 0) << name;
            }
            ASSERT_EQ(records.size(), expected.records.size()) << name;
            // The callback kept only leafId and status, so the same two fields are cut from the
            // expected line, giving for example `leaf-0|S0`.
            for (qsizetype i = 0; i < records.size(); ++i)
                ASSERT_EQ(records[i], expected.records[i].section(u'|', 4, 4) + u'|' +
                                          expected.records[i].section(u'|', 9, 9))
                    << name << " item " << i;
            // a large plain answer never as one part
            if (count > 3 && QByteArray(c.name) == "plain") {
                EXPECT_GT(parts, 1) << name;
            }
        }
    }
}
