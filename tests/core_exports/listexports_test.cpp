/*
 * Checks the export of a flat list to HTML, fixed-width text and a workbook, each compared with
 * the finished file or its lines. A test fills a QTreeWidget or an item model, runs the export and
 * then reads the result and the recorded messages. The formats treat a column with a blank caption
 * differently: HTML and workbook leave it out with its cells, while text keeps it. Failed writes
 * must give a warning and no offer to open the file.
 */
#include "exporttestsupport.h"

#include "core/exports/listexports.h"

#include <QFileInfo>
#include <QStandardItemModel>
#include <QTreeWidget>

namespace {

// A list view: columns with captions, items with caption and sub-items.
void fill(QTreeWidget& w, const QStringList& columns, const QList<QStringList>& items)
{
    w.setColumnCount(columns.size());
    w.setHeaderLabels(columns);
    for (const QStringList& item : items)
        w.addTopLevelItem(new QTreeWidgetItem(item));
}

// Text longer than the width comes back whole, as leftJustified does not cut by default.
QString pad(const QString& s, int width)
{
    return s.leftJustified(width, ' ');
}

} // namespace

TEST_F(ExportFixture, ListHtmlDropsBlankColumnsEscapesAndLinks)
{
    // The ampersand in the name shows that a link to a local file is escaped in both its address
    // and its text.
    const QString existing = path("doc & more.pdf");
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QTreeWidget list;
    // The blank second caption removes "hidden" from the output. The web address in upper case
    // must still become a link, the one in the first column must not, and the cell of two blanks
    // becomes a non-breaking space.
    fill(list, {"Title", " ", "Address"},
         {{"A & B", "hidden", "HTTPS://host/x?a=1&b=2"},
          {"<script>", "", "say \"no\""},
          {"https://first.column/never", "", "  "},
          {"file", "", existing}});
    const QString f = path("list.html");
    EXPECT_TRUE(ExportListViewToHtml(f, &list, "Caption <1> & 'x'"));

    const QStringList expected = {
        "<html>", "<head>", "<title>", "Caption &lt;1&gt; &amp; &#39;x&#39;", "</title>", "</head>", "<body>",
        "<table border=\"1\" cellspacing=\"0\" cellpadding=\"1\">",
        "<tr>", "<td><b>Application Number: </b></td>",
        "<td colspan=\"2\">Caption &lt;1&gt; &amp; &#39;x&#39;</td>", "</tr>",
        "<tr>", "<td><b>Title</b></td>", "<td><b>Address</b></td>", "</tr>",
        "<tr>", "<td>A &amp; B</td>",
        "<td><a href=\"HTTPS://host/x?a=1&amp;b=2\">HTTPS://host/x?a=1&amp;b=2</a></td>", "</tr>",
        "<tr>", "<td>&lt;script&gt;</td>", "<td>say &quot;no&quot;</td>", "</tr>",
        "<tr>", "<td>https://first.column/never</td>", "<td>&nbsp;</td>", "</tr>",
        "<tr>", "<td>file</td>",
        "<td><a href=\"" + HtmlEscape(existing) + "\">" + HtmlEscape(existing) + "</a></td>", "</tr>",
        "</table>", "</body>", "</html>"};
    EXPECT_EQ(exportedLines(f), expected);
    EXPECT_EQ(messageTexts(mtConfirmation), QStringList{"Open the exported file?"});
}

TEST_F(ExportFixture, ListTextIsExactBytes)
{
    QTreeWidget list;
    fill(list, {"Seq", "Title"},
         {{"0000", "Cover letter"}, {"0001", "A title longer than twenty characters"}});
    const QString f = path("list.txt");
    EXPECT_TRUE(ExportListViewToText(f, &list, "EU-123"));

    // Two columns: the first (second-to-last) is 40 wide, the last 20; nothing is cut.
    const QStringList lines = {"",
                               "Application Number: EU-123",
                               "",
                               pad("Seq", 40) + pad("Title", 20),
                               pad("0000", 40) + pad("Cover letter", 20),
                               pad("0001", 40) + "A title longer than twenty characters",
                               ""};
    EXPECT_EQ(fileBytes(f), ExportLinesBytes(lines));
    // After the two bytes of mark comes the CR LF of the empty first line, four more bytes.
    const QByteArray head = fileBytes(f).left(6);
    EXPECT_EQ(head, QByteArray("\xFF\xFE\r\0\n\0", 6));
}

TEST_F(ExportFixture, ListTextKeepsBlankColumnsAndWidths)
{
    QStandardItemModel model(1, 4);
    model.setHorizontalHeaderLabels({"", "B", "C", "D"});
    model.setItem(0, 0, new QStandardItem("a"));
    model.setItem(0, 1, new QStandardItem("b"));
    model.setItem(0, 2, new QStandardItem("c"));
    model.setItem(0, 3, new QStandardItem("d"));
    const TExportList data = ExportListFromModel(&model);
    const QStringList lines = ListViewTextLines(data, "X");
    // Blank, application, blank, captions, one row and a closing blank make six, so captions are
    // at index 3 and the first row at index 4.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[3], pad("", 20) + pad("B", 20) + pad("C", 40) + pad("D", 20));
    EXPECT_EQ(lines[4], pad("a", 20) + pad("b", 20) + pad("c", 40) + pad("d", 20));

    // A value as long as its column or longer keeps one blank before the next.
    QStandardItemModel wide(1, 4);
    wide.setHorizontalHeaderLabels({"", "B", "C", "D"});
    // The first value fills its 20 places exactly and the title is 5 over its 40, so each gets one
    // added blank. The path in the last column is 22 long and gets none, as nothing follows it.
    const QString twenty(20, QLatin1Char('t')), title(45, QLatin1Char('x'));
    wide.setItem(0, 0, new QStandardItem(twenty));
    wide.setItem(0, 1, new QStandardItem("b"));
    wide.setItem(0, 2, new QStandardItem(title));
    wide.setItem(0, 3, new QStandardItem("/app/0000/m1/cover.pdf"));
    EXPECT_EQ(ListViewTextLines(ExportListFromModel(&wide), "X")[4],
              twenty + " " + pad("b", 20) + title + " " + "/app/0000/m1/cover.pdf");

    // A single column is the last one and has no second-to-last before it, so it is 20 wide and
    // not 40.
    QStandardItemModel one(1, 1);
    one.setHorizontalHeaderLabels({"Only"});
    one.setItem(0, 0, new QStandardItem("v"));
    EXPECT_EQ(ListViewTextLines(ExportListFromModel(&one), "X")[3], pad("Only", 20));
}

TEST_F(ExportFixture, ListWorkbookCellsAreText)
{
    QTreeWidget list;
    // The first column has no caption and is left out, which moves Seq to column A. The leading
    // zeros of 0000 and 00012 survive only if the cells are stored as text.
    fill(list, {"", "Seq", "Title", "Date"},
         {{"skip me", "0000", "Cover & <letter>", "2024-01-02"}, {"skip", "0001", "", "00012"}});
    QString written;
    ASSERT_TRUE(ExportListViewToExcel(path("list.xlsx"), &list, "EU-123", &written));
    EXPECT_EQ(written, path("list.xlsx"));
    EXPECT_EQ(opened.size(), 0); // answered No

    ReadWorkbook wb(written);
    ASSERT_TRUE(wb.Ok);
    EXPECT_EQ(wb.Cells.value("A1"), "Application Number");
    EXPECT_EQ(wb.Cells.value("B1"), "EU-123");
    EXPECT_EQ(wb.Cells.value("A2"), "Seq");
    EXPECT_EQ(wb.Cells.value("B2"), "Title");
    EXPECT_EQ(wb.Cells.value("C2"), "Date");
    // Three of the four columns are left, so the row ends at C.
    EXPECT_FALSE(wb.Cells.contains("D2"));
    EXPECT_EQ(wb.Cells.value("A3"), "0000");
    EXPECT_EQ(wb.Cells.value("B3"), "Cover & <letter>");
    EXPECT_EQ(wb.Cells.value("C3"), "2024-01-02");
    EXPECT_EQ(wb.Cells.value("A4"), "0001");
    EXPECT_EQ(wb.Cells.value("C4"), "00012");
    EXPECT_FALSE(wb.Sheet.contains("skip"));
    // Every column and every cell in the text number format (built-in 49, "@").
    EXPECT_TRUE(wb.Styles.contains("numFmtId=\"49\"")) << wb.Styles.toStdString();
    EXPECT_TRUE(wb.Sheet.contains("min=\"1\" max=\"16384\"")) << wb.Sheet.toStdString();
    EXPECT_FALSE(wb.CellStyles.value("A3").isEmpty());
}

TEST_F(ExportFixture, ListWorkbookAsXlsIsWrittenAsXlsx)
{
    QTreeWidget list;
    fill(list, {"Seq"}, {{"0000"}});
    // Yes makes the open call visible, and it must name the file really written and not the .xls
    // name that was asked for.
    answer = mrYes;
    QString written;
    ASSERT_TRUE(ExportListViewToExcel(path("list.xls"), &list, "C", &written));
    EXPECT_EQ(written, path("list.xlsx"));
    EXPECT_FALSE(QFileInfo::exists(path("list.xls")));
    EXPECT_EQ(ReadWorkbook(written).Cells.value("A3"), "0000");
    EXPECT_EQ(opened, QStringList{path("list.xlsx")});
}

TEST_F(ExportFixture, ListWorkbookThatCannotBeWrittenReturnsFalse)
{
    QTreeWidget list;
    fill(list, {"Seq"}, {{"0000"}});
    // With Yes set, an offer to open the file would leave a trace in opened, so the empty list
    // below means that none was made.
    answer = mrYes;
    EXPECT_FALSE(ExportListViewToExcel(path("missing/folder/list.xlsx"), &list, "C"));
    EXPECT_EQ(messageTexts(mtWarning), QStringList{"Workbook failed"});
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(ExportFixture, ListExportToAnUnwritableTargetWarnsAndOffersNothing)
{
    QTreeWidget list;
    fill(list, {"Seq"}, {{"0000"}});
    const QString f = path("no/such/folder/list.html");
    EXPECT_FALSE(ExportListViewToHtml(f, &list, "EU-123"));
    EXPECT_FALSE(ExportListViewToText(path("no/such/folder/list.txt"), &list, "EU-123"));
    EXPECT_TRUE(messageTexts(mtConfirmation).isEmpty());
    // The messages of both exports are in the same list, one warning for each.
    EXPECT_EQ(messageTexts(mtWarning).size(), 2);
}
