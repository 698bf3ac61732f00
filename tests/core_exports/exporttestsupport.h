/*
 * Gives the export tests a controlled environment and the means to read results back.
 * ExportFixture replaces the global texts, prompts and main-window services before each test and
 * puts them back afterwards, so code under test runs without a user and its messages and open
 * calls can be checked. The readers work from the written bytes: exportedLines decodes a text or
 * HTML export, and ReadWorkbook unpacks a workbook and maps cell references to texts.
 */
#pragma once

#include "core/common/commoncontext.h"
#include "core/exports/exportfile.h"
#include "core/lang/mainwindowservices.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// One message the exports showed.
struct ShownMessage
{
    QString Text;
    TMsgDlgType Type;
};

// Language texts, message answers and "open" calls under test control;
// headless main-window services that count the loading-window calls.
class ExportFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        CommonContext().GetCommonStr = [](const QString& key) {
            // A key that is not in this table gives an empty text.
            static const QHash<QString, QString> texts = {
                {"ectd.application.number", "Application Number"},
                {"ectd.current.view", "Current View"},
                {"ectd.cumulative.view", "Cumulative View"},
                {"msg.open.exported.file", "Open the exported file?"},
                {"msg.chronology.report.missexcel", "No workbook"},
                {"msg.chronology.report.export.excel.error", "Workbook failed"},
            };
            return texts.value(key);
        };
        // A confirmation gets the test's chosen answer and other messages get OK. The function
        // keeps a pointer to this fixture, as the one below does, so both must be dropped before
        // it goes.
        ExportPrompts().MessageDlg = [this](const QString& msg, const QString&, TMsgDlgType type, TMsgDlgButtons,
                                            bool) {
            messages.append({msg, type});
            return type == mtConfirmation ? answer : mrOk;
        };
        ExportPrompts().OpenFile = [this](const QString& f) {
            opened.append(f);
            return true;
        };
        SetMainWindowServices(&mainWindow);
        mainWindow.SetAppDisplayInfo("App 123 & <Co>");
    }
    void TearDown() override
    {
        // The globals still point into this fixture here, and its members are destroyed after this
        // method.
        SetMainWindowServices(nullptr);
        ResetExportPrompts();
        CommonContext().GetCommonStr = nullptr;
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    QStringList messageTexts(TMsgDlgType type) const
    {
        QStringList out;
        for (const ShownMessage& m : messages)
            if (m.Type == type)
                out << m.Text;
        return out;
    }

    QTemporaryDir dir;
    THeadlessMainWindowServices mainWindow;
    QList<ShownMessage> messages;
    QStringList opened;
    // No is the default, so a test that expects an open call must set Yes first.
    int answer = mrNo;
};

// The bytes of a file.
inline QByteArray fileBytes(const QString& fileName)
{
    QFile f(fileName);
    // A file that cannot be opened looks the same as an empty one, so existence needs its own
    // check.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The lines of an exported file (UTF-16LE with BOM, CR LF), checking the format.
inline QStringList exportedLines(const QString& fileName)
{
    const QByteArray bytes = fileBytes(fileName);
    EXPECT_GE(bytes.size(), 2);
    EXPECT_EQ(bytes.left(2), QByteArray("\xFF\xFE", 2));
    EXPECT_EQ(bytes.size() % 2, 0);
    QString text;
    // The low byte comes first: AC 20 gives 0xAC | 0x20 << 8 = 0x20AC. The quint8 casts keep bytes
    // from 0x80 up from turning negative.
    for (int i = 2; i + 1 < bytes.size(); i += 2)
        text += QChar(char16_t(quint8(bytes[i]) | (quint8(bytes[i + 1]) << 8)));
    EXPECT_TRUE(text.endsWith("\r\n"));
    // Without this the split would add an empty line after the last one.
    text.chop(2);
    EXPECT_FALSE(text.contains(QRegularExpression("[^\r]\n|\r[^\n]")));
    return text.split("\r\n");
}

// A workbook read back: entry texts by unzip, cell texts by reference ("A1").
struct ReadWorkbook
{
    QHash<QString, QString> Cells;
    QHash<QString, QString> CellStyles; // "s" attribute of each cell
    QString Styles;
    QString Sheet;
    bool Ok = false;

    // Needs the unzip program, which prints one entry to its output. A failed start, a timeout of
    // 20 seconds or an error exit gives empty bytes.
    static QByteArray entry(const QString& file, const QString& name)
    {
        QProcess unzip;
        unzip.start("unzip", {"-p", file, name});
        if (!unzip.waitForFinished(20000) || unzip.exitCode() != 0)
            return QByteArray();
        return unzip.readAllStandardOutput();
    }

    explicit ReadWorkbook(const QString& file)
    {
        const QByteArray sheet = entry(file, "xl/worksheets/sheet1.xml");
        const QByteArray shared = entry(file, "xl/sharedStrings.xml");
        Styles = QString::fromUtf8(entry(file, "xl/styles.xml"));
        Sheet = QString::fromUtf8(sheet);
        if (sheet.isEmpty())
            return;
        QStringList strings;
        {
            QXmlStreamReader r(shared);
            QString current;
            bool inSi = false;
            while (!r.atEnd()) {
                r.readNext();
                if (r.isStartElement() && r.name() == u"si") {
                    inSi = true;
                    current.clear();
                } else if (r.isStartElement() && r.name() == u"t" && inSi) {
                    // One shared string can consist of several text runs, so they are joined
                    // before the string takes its index.
                    current += r.readElementText();
                } else if (r.isEndElement() && r.name() == u"si") {
                    strings << current;
                    inSi = false;
                }
            }
        }
        QXmlStreamReader r(sheet);
        QString ref, type, style;
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement() && r.name() == u"c") {
                ref = r.attributes().value("r").toString();
                type = r.attributes().value("t").toString();
                style = r.attributes().value("s").toString();
                CellStyles.insert(ref, style);
                // A cell without a value is kept as an empty text, so contains() tells it from a
                // cell that is absent.
                if (!Cells.contains(ref))
                    Cells.insert(ref, QString());
            } else if (r.isStartElement() && r.name() == u"v") {
                const QString v = r.readElementText();
                // With type "s" the value is an index into the shared strings: 2 means the third
                // one.
                Cells.insert(ref, type == "s" ? strings.value(v.toInt()) : v);
            }
        }
        Ok = !r.hasError();
    }
};
