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

const QByteArray kOp = "getReviewStatusIndicationWS";

QByteArray envelope(const QByteArray& body, const QByteArray& decl = R"(<?xml version="1.0" encoding="UTF-8"?>)")
{
    return decl + R"(<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body>)" + body +
           "</soap:Body></soap:Envelope>";
}

QByteArray response(const QByteArray& inner)
{
    return "<ns2:" + kOp + R"(Response xmlns:ns2="http://ws.ovrix.test/">)" + inner + "</ns2:" + kOp + "Response>";
}

// Escaped text of a large document, as the service writes it.
QByteArray bigEscaped(const QByteArray& extra = QByteArray())
{
    QByteArray x = "&lt;status-indication&gt;";
    for (int i = 0; i < 3000; ++i)
        x += "&lt;item&gt;&lt;leafId&gt;leaf-" + QByteArray::number(i) +
             "&lt;/leafId&gt;&lt;status&gt;Q.C. Pass&lt;/status&gt;&lt;/item&gt;";
    return x + extra + "&lt;/status-indication&gt;";
}

// The result text as the parser alone reads it (nullopt: not an answer).
std::optional<QByteArray> parserReading(const QByteArray& answer)
{
    const TXmlDocPtr doc = ParseStrictXml(answer, -1);
    if (!doc)
        return std::nullopt;
    const auto firstElement = [](const xmlNode* n) -> const xmlNode* {
        for (const xmlNode* c = n ? n->children : nullptr; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE)
                return c;
        return nullptr;
    };
    const xmlNode* result = firstElement(firstElement(firstElement(xmlDocGetRootElement(doc.get()))));
    if (!result)
        return QByteArray();
    xmlChar* text = xmlNodeGetContent(result);
    const QByteArray bytes(reinterpret_cast<const char*>(text));
    xmlFree(text);
    return bytes;
}

} // namespace

TEST(ReviewSoapAnswerTest, LargeResultsReadAsTheParserReadsThem)
{
    struct Case
    {
        const char* name;
        QByteArray answer;
    };
    const QByteArray big = bigEscaped();
    const QByteArray latin1 = QByteArray("&lt;t&gt;caf\xE9&lt;/t&gt;") + big;
    const QList<Case> cases = {
        {"plain", envelope(response("<return>" + big + "</return>"))},
        {"every entity and non-ASCII", envelope(response("<return>" + bigEscaped("&quot;&apos;&amp;amp; \xC3\xA9\xE2\x82\xAC>") +
                                                         "</return>"))},
        {"character reference", envelope(response("<return>" + bigEscaped("&#233;&#x20AC;") + "</return>"))},
        {"carriage returns", envelope(response("<return>" + bigEscaped("a\r\nb\rc") + "</return>"))},
        {"CDATA in the result", envelope(response("<return>" + big + "<![CDATA[<x>&]]></return>"))},
        {"declared Latin-1", envelope(response("<return>" + latin1 + "</return>"),
                                      R"(<?xml version="1.0" encoding="ISO-8859-1"?>)")},
        {"marker place in a comment", envelope("<!-- <return>" + big + "</return> -->" + response("<return/>"))},
        {"result in a comment", envelope(response("<return>x</return><!-- <return>" + big + "</return> -->"))},
        {"raw ampersand", envelope(response("<return>" + bigEscaped("a & b") + "</return>"))},
        {"end of CDATA marker", envelope(response("<return>" + bigEscaped("]]>") + "</return>"))},
        {"invalid UTF-8", envelope(response("<return>" + bigEscaped("\xC3\x28") + "</return>"))},
        {"non-character", envelope(response("<return>" + bigEscaped("\xEF\xBF\xBE") + "</return>"))},
        {"control character", envelope(response("<return>" + bigEscaped("\x01") + "</return>"))},
        {"undeclared entity", envelope(response("<return>" + bigEscaped("&nbsp;") + "</return>"))},
        {"other operation", envelope(R"(<ns2:otherResponse xmlns:ns2="http://ws.ovrix.test/"><return>)" + big +
                                     "</return></ns2:otherResponse>")},
        {"not closed", envelope(response("<return>" + big + "</return>")).chopped(10)},
    };
    QByteArray body;
    TTestPortal portal;
    portal.SetHandler([&body](const TPortalRequest&) {
        TPortalReply reply;
        reply.Headers << qMakePair(QByteArray("Content-Type"), QByteArray("text/xml; charset=utf-8"));
        reply.Body = body;
        return reply;
    });
    const auto port = GetAnnotationWS(false, portal.Url("/ovrix"));
    for (const Case& c : cases) {
        body = c.answer;
        const std::optional<QByteArray> expected = parserReading(c.answer);
        std::optional<QByteArray> got;
        try {
            got = port->InvokeUtf8(QString::fromLatin1(kOp), {});
        } catch (const EReviewServiceError&) {
        }
        const bool operationMatches = !c.answer.contains("otherResponse");
        if (!expected || !operationMatches) {
            EXPECT_FALSE(got.has_value()) << c.name;
            continue;
        }
        ASSERT_TRUE(got.has_value()) << c.name;
        EXPECT_EQ(*got, *expected) << c.name;
    }
}

namespace {

QByteArray escaped(const QByteArray& text)
{
    QByteArray x = text;
    return x.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;");
}

// A status indication document of `count` items, each with `extra` inside.
QByteArray statusDocument(int count, const QByteArray& extra = QByteArray(),
                          const QByteArray& rootTag = R"(<status-indication lastModifiedTime="1700000000123">)")
{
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
        int items; // -1: refused
    };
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
            ASSERT_EQ(got.Count(), c.items) << c.name;
            for (int i : {0, 1, n / 3, n / 2, n - 2, n - 1}) {
                if (i >= got.Count())
                    continue;
                EXPECT_EQ(got[i]->status, "S" + QString::number(i)) << c.name << " " << i;
                EXPECT_EQ(got[i]->AnnotatedObject->leafId, "leaf-" + QString::number(i)) << c.name;
                EXPECT_EQ(got[i]->AnnotatedObject->ectdSeqNum, QString::number(i / 300).rightJustified(4, '0'))
                    << c.name;
            }
        } catch (const EReviewServiceError& e) {
            EXPECT_EQ(c.items, -1) << c.name << ": " << qPrintable(e.Message());
        }
    }
    // the stamp of the pieces' reading goes with the next query
    document = statusDocument(n);
    facade.GetReviewStatusIndications("eu", "APP", "APP", QString(), false);
    facade.GetReviewStatusIndications("eu", "APP", "APP", QString(), true);
    EXPECT_TRUE(lastRequest.contains("<lastModifiedTime>1700000000123</lastModifiedTime>")) << lastRequest.constData();
}
