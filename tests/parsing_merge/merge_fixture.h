#pragma once

// Helpers of the merge tests: fixture paths, a merge context like the
// parser's, and golden-file comparison.

#include "core/xml/xmldom.h"
#include "parsing/xmlmerge.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

inline QString MergeData(const QString& rel = QString())
{
    return QDir::cleanPath(QStringLiteral(CORVANE_TEST_DATA "/merge/") + rel);
}

// Element names of a node-title file, in file order.
inline QStringList TitleNamesOfFile(const QString& path)
{
    QStringList names;
    TXmlDocument doc;
    if (doc.LoadFromFile(path))
        for (const TXmlNode& e : doc.DocumentElement().ChildElements())
            names.append(e.NodeName());
    return names;
}

inline QStringList TitleNames(const QString& region)
{
    return TitleNamesOfFile(QStringLiteral(CORVANE_PROGRAM_DATA "/system/NodeTitle/") + region.toUpper()
                            + QStringLiteral("/en.xml"));
}

// Older element names used by the fixtures.
inline void UseTestLatestNames(TMergeContext& ctx)
{
    static const QHash<QString, QString> map{{QStringLiteral("m2-2-intro"), QStringLiteral("m2-2-introduction")}};
    ctx.LatestSpecSectionName = [](const QString& n) { return map.value(n, n); };
}

inline TMergeContext MakeContext(const QString& region)
{
    TMergeContext ctx;
    ctx.Region = region;
    ctx.TitleNames = TitleNames(region);
    UseTestLatestNames(ctx);
    return ctx;
}

inline QString ReadText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// The document indented, with the folder of the fixture written as "@DIR@".
inline QString Normalised(const TXmlDocument& doc, const QString& base)
{
    QString text = doc.Xml(true);
    text.replace(base, QStringLiteral("@DIR@"));
    return text;
}

// Compares with the expected file; CORVANE_UPDATE_GOLDEN=1 writes it instead.
inline void ExpectGolden(const QString& actual, const QString& expectedPath)
{
    if (qEnvironmentVariableIsSet("CORVANE_UPDATE_GOLDEN")) {
        QFile f(expectedPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << expectedPath.toStdString();
        f.write(actual.toUtf8());
        return;
    }
    const QString expected = ReadText(expectedPath);
    ASSERT_FALSE(expected.isEmpty()) << "missing " << expectedPath.toStdString();
    EXPECT_EQ(actual, expected) << expectedPath.toStdString();
}

inline bool LoadXml(TXmlDocument& doc, const QString& text, const QString& fileName = QStringLiteral("/app/0000/index.xml"))
{
    return doc.LoadFromBytes(text.toUtf8(), fileName);
}

// The element's child elements as "name" or "name#ID" texts.
inline QStringList ChildIds(const TXmlNode& node)
{
    QStringList out;
    for (const TXmlNode& c : node.ChildElements()) {
        if (c.HasAttribute(QStringLiteral("ID")))
            out.append(c.Attribute(QStringLiteral("ID")));
        else
            out.append(c.NodeName());
    }
    return out;
}
