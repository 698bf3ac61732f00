/*
 * Checks the pieces that the exports share: turning lines into file bytes, saving them, escaping
 * HTML, naming a workbook and placing a document below the export folder. The pure functions run
 * over small tables of input and expected output, while the file tests use ExportFixture for a
 * temporary folder and recorded prompts. The placement test runs its cases in sequence against one
 * problems list, so its expected counts build up from step to step.
 */
#include "exporttestsupport.h"

#include "core/exports/exportfile.h"

#include <QDir>
#include <QFileInfo>

TEST(ExportLines, Utf16LittleEndianWithMarkAndCrLf)
{
    const QByteArray bytes = ExportLinesBytes({"A\u00e9", "", "\u20ac"});
    // The length is passed because the text holds zero bytes, at which a plain C string would end.
    // Two bytes of mark, two characters plus CR LF (8), an empty line (4) and one character plus
    // CR LF (6) make 20.
    const QByteArray expected("\xFF\xFE"
                              "A\0\xE9\0\r\0\n\0"
                              "\r\0\n\0"
                              "\xAC\x20\r\0\n\0",
                              2 + 8 + 4 + 6);
    EXPECT_EQ(bytes, expected);
}

TEST_F(ExportFixture, SaveReplacesAnExistingFile)
{
    const QString f = path("out.txt");
    ASSERT_TRUE(SaveExportLines(f, {"a long first version", "with two lines"}));
    ASSERT_TRUE(SaveExportLines(f, {"b"}));
    // The mark is a separate literal, since b is a hex digit and would be read into the escape
    // before it. Exactly eight bytes also show that nothing of the longer first version remains.
    EXPECT_EQ(fileBytes(f), QByteArray("\xFF\xFE" "b\0\r\0\n\0", 8));
}

TEST_F(ExportFixture, SaveIntoAMissingFolderFails)
{
    EXPECT_FALSE(SaveExportLines(path("no/such/folder/out.txt"), {"x"}));
}

TEST(HtmlEscape, EscapesMarkupCharacters)
{
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain", "plain"},
        {"A & B", "A &amp; B"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"say \"hi\"", "say &quot;hi&quot;"},
        {"it's", "it&#39;s"},
        {"&amp;", "&amp;amp;"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HtmlEscape(c.in), QString(c.out)) << c.in;
}

TEST(WorkbookFileName, XlsBecomesXlsx)
{
    // An ending of .xls in either case gets one x appended and the rest stays as typed, so .XLS
    // gives .XLSx.
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"/t/report.xls", "/t/report.xlsx"},
        {"/t/report.XLS", "/t/report.XLSx"},
        {"/t/report.xlsx", "/t/report.xlsx"},
        {"/t/report.XLSX", "/t/report.XLSX"},
        {"/t/report.xls.bak", "/t/report.xls.bak"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WorkbookFileName(c.in), QString(c.out)) << c.in;
}

TEST(ExportDocumentTarget, StaysInsideTheExportFolder)
{
    const QString folder = "/exp/App";
    // A part that is exactly two dots is refused even when the path would stay inside, as in
    // 0000/m1/.., while dots within a name such as m1..pdf pass. Backslashes count as separators
    // too.
    const struct
    {
        const char* rel;
        bool ok;
        const char* target;
    } cases[] = {
        {"0000/m1/cover.pdf", true, "/exp/App/0000/m1/cover.pdf"},
        {"0000\\m1\\cover.pdf", true, "/exp/App/0000/m1/cover.pdf"},
        {"./0000//m1/cover.pdf", true, "/exp/App/0000/m1/cover.pdf"},
        {"0000/m1..pdf", true, "/exp/App/0000/m1..pdf"},
        {"../outside.pdf", false, ""},
        {"0000/../../outside.pdf", false, ""},
        {"0000\\..\\..\\outside.pdf", false, ""},
        {"0000/m1/..", false, ""},
        {"/etc/passwd", false, ""},
        {"\\\\server\\share\\x.pdf", false, ""},
        {"C:\\docs\\x.pdf", false, ""},
        {"c:x.pdf", false, ""},
        {"", false, ""},
        {"   ", false, ""},
        {".", false, ""},
    };
    for (const auto& c : cases) {
        // Starting from a non-empty value shows that a refusal clears the target instead of
        // leaving it as it was.
        QString target = "stale";
        EXPECT_EQ(ExportDocumentTarget(folder, c.rel, target), c.ok) << c.rel;
        EXPECT_EQ(target, QString(c.target)) << c.rel;
    }
}

TEST_F(ExportFixture, PlaceCopiesRefusesAndReportsFailures)
{
    const QString source = path("src/doc.pdf");
    QDir().mkpath(path("src"));
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4 tiny");
    }
    const QString exportFolder = path("export/App");
    QStringList problems;
    auto noDownload = [](const QString&, const QString&) { return false; };

    EXPECT_EQ(PlaceExportedDocument(exportFolder, "0000/m1/doc.pdf", source, false, {}, noDownload, &problems),
              TPlaceDocumentResult::Placed);
    EXPECT_EQ(fileBytes(exportFolder + "/0000/m1/doc.pdf"), QByteArray("%PDF-1.4 tiny"));
    EXPECT_TRUE(problems.isEmpty());

    // A missing document is skipped without a report.
    EXPECT_EQ(PlaceExportedDocument(exportFolder, "0000/m1/gone.pdf", path("src/gone.pdf"), false, {}, noDownload,
                                    &problems),
              TPlaceDocumentResult::SourceMissing);
    EXPECT_TRUE(problems.isEmpty());

    // Two steps up from export/App is the temporary folder itself, so an escaped copy would be
    // found there.
    EXPECT_EQ(PlaceExportedDocument(exportFolder, "../../escaped.pdf", source, false, {}, noDownload, &problems),
              TPlaceDocumentResult::Refused);
    EXPECT_FALSE(QFileInfo::exists(path("escaped.pdf")));
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains("../../escaped.pdf"));

    // The target folder cannot be made: a file stands where it should be.
    {
        // The first placement made the export folder, so this file can be created in it.
        QFile blocker(exportFolder + "/blocked");
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(PlaceExportedDocument(exportFolder, "blocked/doc.pdf", source, false, {}, noDownload, &problems),
              TPlaceDocumentResult::Failed);
    EXPECT_EQ(problems.size(), 2);

    // Online: downloaded by the given function; a failed download is reported.
    QString askedAddress, askedTarget;
    auto download = [&](const QString& a, const QString& t) {
        askedAddress = a;
        askedTarget = t;
        return false;
    };
    EXPECT_EQ(PlaceExportedDocument(exportFolder, "0001/x.pdf", QString(), true, "https://h/doc?id=1", download,
                                    &problems),
              TPlaceDocumentResult::Failed);
    EXPECT_EQ(askedAddress, "https://h/doc?id=1");
    EXPECT_EQ(askedTarget, QDir::cleanPath(exportFolder + "/0001/x.pdf"));
    EXPECT_EQ(problems.size(), 3);
}

TEST_F(ExportFixture, OpenExportedFileOpensOnlyOnYes)
{
    answer = mrNo;
    OpenExportedFile("/t/a.html");
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].Text, "Open the exported file?");
    EXPECT_EQ(messages[0].Type, mtConfirmation);

    answer = mrYes;
    OpenExportedFile("/t/a.html");
    EXPECT_EQ(opened, QStringList{"/t/a.html"});
}
