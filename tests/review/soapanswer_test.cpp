// Large results of the SOAP port: the text read without the parser for plain
// escaped text must be exactly what the parser gives, and any other answer
// must be read (or refused) as the parser reads it.
#include "review/annotationws.h"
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
