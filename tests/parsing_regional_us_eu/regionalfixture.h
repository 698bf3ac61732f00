#pragma once

#include "../parsing_load/parsefixture.h"

#include "core/model/envelopes.h"
#include "parsing/regionalreaders.h"
#include "parsing/xpathmapping.h"

#include <QDir>

inline QString RegionalData(const QString& rel = QString())
{
    return QStringLiteral(CORVANE_TEST_DATA "/regional/") + rel;
}

// An element of its own document, kept alive with it.
struct TParsedElement
{
    TXmlDocument doc;
    TXmlNode root;
    explicit TParsedElement(const QString& xml)
    {
        doc.LoadFromText(xml);
        root = doc.DocumentElement();
    }
};

class RegionalFixture : public ParseFixture
{
protected:
    // The only sequence of a fixture application.
    TSubmissionInfo* OpenFixture(const QString& name)
    {
        OpenApplication(RegionalData(name));
        EXPECT_EQ(parser->ApplicationInfo->SubmissionList.Count(), 1) << name.toStdString();
        return parser->ApplicationInfo->SubmissionList.First();
    }
    // The first child element of a regional file's root.
    TXmlNode FirstChildOf(TXmlDocument& doc, const QString& path)
    {
        EXPECT_TRUE(doc.LoadFromFile(path)) << path.toStdString();
        return doc.DocumentElement().FirstChildElement();
    }
    QString WriteIni(const QString& name, const QString& text)
    {
        const QString path = tmp.path() + QLatin1Char('/') + name;
        WriteTextFile(path, text);
        return path;
    }
};
