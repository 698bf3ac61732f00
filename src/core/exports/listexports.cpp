/*
 * Turns the contents of a list view into an HTML table, fixed-width text or a workbook. Tree
 * widgets and item models are first copied into a TExportList, so the writers do not depend on the
 * kind of view. ListViewHtmlLines and ListViewTextLines build lines without writing anything;
 * exportLines saves them and offers to open the file. exportExcel first tries the target, then
 * lets WriteListViewWorkbook fill it cell by cell, and makes the same offer. The builders report
 * failure to their caller, and the dialogs belong to the export helpers.
 */
#include "core/exports/listexports.h"

#include "core/base/log.h"
#include "core/exports/exportfile.h"
#include "core/exports/workbook.h"
#include "core/lang/messagedlg.h"

#include <QAbstractItemModel>
#include <QFileInfo>
#include <QTreeWidget>

namespace {

bool isBlank(const QString& s)
{
    return s.trimmed().isEmpty();
}

// Columns whose caption is not blank, in order.
QList<int> shownColumns(const TExportList& list)
{
    // Holds positions in the full column list, not captions, so cells can still be looked up: the
    // captions "Name", "", "Date" give 0 and 2.
    QList<int> cols;
    for (int c = 0; c < list.Columns.size(); ++c)
        if (!isBlank(list.Columns.at(c)))
            cols.append(c);
    return cols;
}

// A web address is recognised by its prefix in any letter case. Any other value counts as a link
// when it names an existing file, so this may query the disk for each cell, and a relative name is
// resolved against the current directory.
bool isLinkValue(const QString& value)
{
    if (isBlank(value))
        return false;
    const QString lower = value.toLower();
    if (lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://")))
        return true;
    return QFileInfo(value).isFile();
}

// Left-aligned in at least `width` characters; never cut.
QString padded(const QString& s, int width)
{
    return s.size() >= width ? s : s + QString(width - s.size(), QLatin1Char(' '));
}

// Builds one line of the text table. A row with fewer cells than columns is filled up with blanks,
// because value() returns an empty text past the end.
QString textLine(const QStringList& cells, int columnCount)
{
    QString line;
    for (int c = 0; c < columnCount; ++c) {
        // The last column but one is the wide one: four columns get the widths 20, 20, 40 and 20.
        // With a single column the index compared is -1, so that column gets 20.
        const int width = c == columnCount - 2 ? 40 : 20;
        const QString cell = cells.value(c);
        line += padded(cell, width);
        // A value that fills its column is still kept apart from the next one.
        if (c < columnCount - 1 && cell.size() >= width)
            line += QLatin1Char(' ');
    }
    return line;
}

} // namespace

// Copies the display texts of the model. A null model gives an empty list, which the exports write
// as a table without items.
TExportList ExportListFromModel(const QAbstractItemModel* model)
{
    TExportList list;
    if (!model)
        return list;
    // Called without a parent index, both counts describe the top level, so child rows of a tree
    // model are not exported.
    const int columns = model->columnCount();
    for (int c = 0; c < columns; ++c)
        list.Columns.append(model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
    const int rows = model->rowCount();
    for (int r = 0; r < rows; ++r) {
        QStringList item;
        for (int c = 0; c < columns; ++c)
            item.append(model->data(model->index(r, c), Qt::DisplayRole).toString());
        list.Items.append(item);
    }
    return list;
}

// The tree widget's counterpart of ExportListFromModel, also limited to top-level items and giving
// an empty list for null.
TExportList ExportListFromTreeWidget(const QTreeWidget* listView)
{
    TExportList list;
    if (!listView)
        return list;
    const int columns = listView->columnCount();
    const QTreeWidgetItem* header = listView->headerItem();
    for (int c = 0; c < columns; ++c)
        list.Columns.append(header ? header->text(c) : QString());
    for (int r = 0; r < listView->topLevelItemCount(); ++r) {
        const QTreeWidgetItem* it = listView->topLevelItem(r);
        QStringList item;
        for (int c = 0; c < columns; ++c)
            item.append(it->text(c));
        list.Items.append(item);
    }
    return list;
}

// Chooses the columns for the HTML and workbook exports as positions in list.Columns. The text
// export does not use it and prints all columns.
static QList<int> exportedColumns(const TExportList& list, const TListExportOptions& options)
{
    if (!options.EveryColumn)
        return shownColumns(list);
    QList<int> cols;
    for (int c = 0; c < list.Columns.size(); ++c)
        cols.append(c);
    return cols;
}

// Builds the page as a title, a heading row with the caption, a row of column captions and one row
// per item. Texts from the list or the caller pass through HtmlEscape; the tags around them are
// added afterwards.
QStringList ListViewHtmlLines(const TExportList& list, const QString& caption, const TListExportOptions& options)
{
    const QList<int> cols = exportedColumns(list, options);
    QStringList lines;
    // options.Title replaces the page title alone; the heading row of the table still shows the
    // caption.
    lines << QStringLiteral("<html>") << QStringLiteral("<head>") << QStringLiteral("<title>")
          << HtmlEscape(options.Title.isEmpty() ? caption : options.Title)
          << QStringLiteral("</title>") << QStringLiteral("</head>") << QStringLiteral("<body>")
          << QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"1\">");

    lines << QStringLiteral("<tr>")
          << QStringLiteral("<td><b>") + HtmlEscape(ExportCommonStr(QStringLiteral("ectd.application.number"))) +
                 QStringLiteral(": </b></td>")
          << QStringLiteral("<td colspan=\"%1\">").arg(list.Columns.size() - 1) + HtmlEscape(caption) +
                 QStringLiteral("</td>")
          << QStringLiteral("</tr>");

    lines << QStringLiteral("<tr>");
    for (int c : cols)
        lines << QStringLiteral("<td><b>") + HtmlEscape(list.Columns.at(c)) + QStringLiteral("</b></td>");
    lines << QStringLiteral("</tr>");

    for (int i = 0; i < list.Items.size(); ++i) {
        lines << QStringLiteral("<tr>");
        for (int c : cols) {
            const QString value = list.Value(i, c);
            QString cell;
            // A blank value gets a non-breaking space so that the cell has content. It bypasses
            // HtmlEscape, which would make the entity appear as literal text.
            if (isBlank(value))
                cell = QStringLiteral("&nbsp;");
            else if (options.Links && c > 0 && isLinkValue(value))
                cell = QStringLiteral("<a href=\"") + HtmlEscape(value) + QStringLiteral("\">") + HtmlEscape(value) +
                       QStringLiteral("</a>");
            else
                cell = HtmlEscape(value);
            lines << QStringLiteral("<td>") + cell + QStringLiteral("</td>");
        }
        lines << QStringLiteral("</tr>");
    }
    lines << QStringLiteral("</table>") << QStringLiteral("</body>") << QStringLiteral("</html>");
    return lines;
}

QStringList ListViewTextLines(const TExportList& list, const QString& caption)
{
    // Columns with a blank caption are included and keep their width, so captions and values stay
    // aligned.
    const int columns = list.Columns.size();
    QStringList lines;
    lines << QString() << ExportCommonStr(QStringLiteral("ectd.application.number")) + QStringLiteral(": ") + caption
          << QString() << textLine(list.Columns, columns);
    for (const QStringList& item : list.Items)
        lines << textLine(item, columns);
    lines << QString();
    return lines;
}

// Fills sheet row 0 with the heading, row 1 with the column captions and the rows from 2 on with
// the items. It stops at the first cell that fails, before Save is reached.
bool WriteListViewWorkbook(const QString& fileName, const TExportList& list, const QString& caption, QString* error,
                           const TListExportOptions& options)
{
    TTextWorkbook book(fileName);
    // Reads the message from the workbook at the moment of failure, while the workbook still
    // exists; callers may pass no error pointer.
    auto fail = [&]() {
        if (error)
            *error = book.Error();
        return false;
    };
    if (!book.IsOpen())
        return fail();
    const QList<int> cols = exportedColumns(list, options);
    const QString heading = ExportCommonStr(QStringLiteral("ectd.application.number"));
    // One cell holds "heading: caption" here; otherwise the two go into the first two cells of the
    // row.
    if (options.HeadingInOneCell) {
        if (!book.Write(0, 0, heading + QStringLiteral(": ") + caption))
            return fail();
    } else if (!book.Write(0, 0, heading) || !book.Write(0, 1, caption)) {
        return fail();
    }
    // k counts sheet columns and cols.at(k) list columns, so skipped columns leave no gap: with
    // columns 0 and 2 chosen, list column 2 lands in sheet column 1.
    for (int k = 0; k < cols.size(); ++k)
        if (!book.Write(1, k, list.Columns.at(cols.at(k))))
            return fail();
    for (int i = 0; i < list.Items.size(); ++i)
        for (int k = 0; k < cols.size(); ++k)
            if (!book.Write(2 + i, k, list.Value(i, cols.at(k))))
                return fail();
    if (!book.Save())
        return fail();
    return true;
}

namespace {

// Writes the lines and offers to open the file; a file that cannot be written
// is reported and nothing is offered.
bool exportLines(const QString& fileName, const QStringList& lines)
{
    if (!SaveExportLines(fileName, lines)) {
        ExportPrompts().MessageDlg(QStringLiteral("The export file cannot be written: ") + fileName,
                                   QString::fromLatin1(MainProgramMessageTitle), mtWarning, TMsgDlgButtons{mbOK}, false);
        return false;
    }
    // The answer to the question does not matter to the result: the file is written, so the export
    // has succeeded.
    OpenExportedFile(fileName);
    return true;
}

bool exportHtml(const QString& fileName, const TExportList& list, const QString& caption)
{
    return exportLines(fileName, ListViewHtmlLines(list, caption));
}

bool exportText(const QString& fileName, const TExportList& list, const QString& caption)
{
    return exportLines(fileName, ListViewTextLines(list, caption));
}

// Common path of both workbook exports. The final name is handed out before anything can fail, so
// the caller knows it after a failure too.
bool exportExcel(const QString& fileName, const TExportList& list, const QString& caption, QString* writtenFileName)
{
    const QString target = WorkbookFileName(fileName);
    if (writtenFileName)
        *writtenFileName = target;
    if (target != fileName)
        LogInfo(QStringLiteral("The workbook is written in the .xlsx format as ") + target);
    const QString title = QString::fromLatin1(MainProgramMessageTitle);
    {
        // A trial opening, so that a workbook that cannot be opened gets its own message. The
        // block ends the probe's life before WriteListViewWorkbook opens the same name; without it
        // two workbook objects would exist for one file.
        TTextWorkbook probe(target);
        if (!probe.IsOpen()) {
            ExportPrompts().MessageDlg(ExportCommonStr(QStringLiteral("msg.chronology.report.missexcel")), title,
                                       mtWarning, TMsgDlgButtons{mbOK}, true);
            return false;
        }
    }
    QString error;
    // The workbook's own message goes to the log, while the user sees a text from the language
    // module.
    if (!WriteListViewWorkbook(target, list, caption, &error)) {
        LogError(QStringLiteral("ExportListViewToExcel: ") + error);
        ExportPrompts().MessageDlg(ExportCommonStr(QStringLiteral("msg.chronology.report.export.excel.error")), title,
                                   mtWarning, TMsgDlgButtons{mbOK}, false);
        return false;
    }
    OpenExportedFile(target);
    return true;
}

} // namespace

bool ExportListViewToHtml(const QString& FileName, const QTreeWidget* ListView, const QString& Caption)
{
    return exportHtml(FileName, ExportListFromTreeWidget(ListView), Caption);
}

bool ExportListViewToText(const QString& FileName, const QTreeWidget* ListView, const QString& Caption)
{
    return exportText(FileName, ExportListFromTreeWidget(ListView), Caption);
}

bool ExportListViewToExcel(const QString& FileName, const QTreeWidget* ListView, const QString& Caption,
                           QString* writtenFileName)
{
    return exportExcel(FileName, ExportListFromTreeWidget(ListView), Caption, writtenFileName);
}

bool ExportListViewToHtml(const QString& FileName, const QAbstractItemModel* ListView, const QString& Caption)
{
    return exportHtml(FileName, ExportListFromModel(ListView), Caption);
}

bool ExportListViewToText(const QString& FileName, const QAbstractItemModel* ListView, const QString& Caption)
{
    return exportText(FileName, ExportListFromModel(ListView), Caption);
}

bool ExportListViewToExcel(const QString& FileName, const QAbstractItemModel* ListView, const QString& Caption,
                           QString* writtenFileName)
{
    return exportExcel(FileName, ExportListFromModel(ListView), Caption, writtenFileName);
}
