/*
 * Writes a report list to an HTML file or a workbook and opens the result. ExportReportListByName
 * picks the format from the file ending. Each export does its writing inside a TExportScope, which
 * marks the main window as exporting and ends before a failed write is reported or the file is
 * opened. Cell texts are read straight from the widget, so the output follows the order on screen.
 */
#include "properties/studyexports.h"

#include "core/base/log.h"
#include "core/exports/exportfile.h"
#include "core/exports/workbook.h"
#include "core/lang/mainwindowservices.h"
#include "core/lang/messagedlg.h"
#include "core/lang/savefiledialog.h"

#include <QFileDialog>
#include <QTreeWidget>

namespace {

QString Title()
{
    return QString::fromLatin1(MainProgramMessageTitle);
}

void Warn(const QString& text)
{
    ExportPrompts().MessageDlg(text, Title(), mtWarning, TMsgDlgButtons{mbOK}, true);
}

QString Formatted(const QString& key, const QString& arg)
{
    QString text = ExportCommonStr(key);
    const int at = text.indexOf(QStringLiteral("%s"));
    return at >= 0 ? text.replace(at, 2, arg) : text + QLatin1Char(' ') + arg;
}

QList<const QTreeWidgetItem*> RowsOf(const QTreeWidget* list, bool selectedOnly)
{
    QList<const QTreeWidgetItem*> rows;
    for (int i = 0; list && i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* it = list->topLevelItem(i);
        if (!selectedOnly || it->isSelected())
            rows << it;
    }
    // Of several selected rows only the topmost is exported.
    if (selectedOnly && rows.size() > 1)
        rows = rows.mid(0, 1);
    return rows;
}

// Loading window and ExportingContent around an export.
struct TExportScope
{
    // Fetched once, so constructor and destructor address the same object; when it is null both do
    // nothing.
    IMainWindowServices* s = MainWindowServices();
    TExportScope()
    {
        if (s) {
            s->SetExportingContent(true);
            s->ShowLoading(false);
        }
    }
    // Runs on each way out of the block, early returns included, so the exporting state is not
    // left on.
    ~TExportScope()
    {
        if (s) {
            s->SetExportingContent(false);
            s->SetLoadingClose();
        }
    }
};

} // namespace

bool ExportReportListToHtml(const QString& fileName, const QTreeWidget* list, const QString& title,
                            const TStudyExportOptions& options)
{
    if (!list)
        return false;
    bool written = false;
    {
        // The inner block ends this scope before the warning or the opening of the file below.
        TExportScope scope;
        const int columns = list->columnCount();
        QStringList lines{QStringLiteral("<html>"), QStringLiteral("<head>"), QStringLiteral("<title>"),
                          HtmlEscape(title), QStringLiteral("</title>"), QStringLiteral("</head>"),
                          QStringLiteral("<body>"),
                          QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"1\">")};
        // The title spans the rest of the table: with 8 columns the label takes one cell and the
        // title gets colspan 7.
        lines << QStringLiteral("<tr>")
              << QStringLiteral("<td><b>") + HtmlEscape(ExportCommonStr(QStringLiteral("ectd.application.number")))
                     + QStringLiteral(": </b></td>")
              << QStringLiteral("<td colspan=\"") + QString::number(columns - 1) + QStringLiteral("\">")
                     + HtmlEscape(title) + QStringLiteral("</td>")
              << QStringLiteral("</tr>");
        lines << QStringLiteral("<tr>");
        const QTreeWidgetItem* header = list->headerItem();
        for (int c = 0; c < columns; ++c) {
            const QString h = header ? header->text(c) : QString();
            // A blank heading gets no cell, while the data rows write a cell for each column from
            // 1 on. With headings on those columns, the two line up if column 0 has a heading and
            // CaptionCell is set, or has none and it is not set.
            if (!h.trimmed().isEmpty())
                lines << QStringLiteral("<td><b>") + HtmlEscape(h) + QStringLiteral("</b></td>");
        }
        lines << QStringLiteral("</tr>");
        for (const QTreeWidgetItem* it : RowsOf(list, options.SelectedOnly)) {
            lines << QStringLiteral("<tr>");
            if (options.CaptionCell)
                lines << QStringLiteral("<td>") + HtmlEscape(it->text(0)) + QStringLiteral("</td>");
            for (int c = 1; c < columns; ++c) {
                const QString v = HtmlEscape(it->text(c));
                lines << QStringLiteral("<td>") + (v.trimmed().isEmpty() ? QStringLiteral("&nbsp;") : v)
                             + QStringLiteral("</td>");
            }
            lines << QStringLiteral("</tr>");
        }
        lines << QStringLiteral("</table>") << QStringLiteral("</body>") << QStringLiteral("</html>");
        written = SaveExportLines(fileName, lines);
    }
    if (!written) {
        Warn(Formatted(QStringLiteral("msg.export.file.not.written"), fileName));
        return false;
    }
    OpenExportedFile(fileName);
    return true;
}

bool ExportReportListToExcel(const QString& fileName, const QTreeWidget* list, const QString& title,
                             const TStudyExportOptions& options)
{
    if (!list)
        return false;
    // From here on target is used, so the warning and the opened file name the workbook that was
    // written.
    const QString target = WorkbookFileName(fileName);
    bool ok = true;
    {
        TExportScope scope;
        TTextWorkbook book(target);
        if (!book.IsOpen()) {
            Warn(ExportCommonStr(QStringLiteral("msg.chronology.report.missexcel")));
            // The scope's destructor still runs on this return.
            return false;
        }
        const int columns = list->columnCount();
        const QTreeWidgetItem* header = list->headerItem();
        ok = book.Write(0, 0, ExportCommonStr(QStringLiteral("ectd.application.number"))) && book.Write(0, 1, title);
        // k counts the blank headings and c is the next heading column. Headings "", "ID", "Title"
        // give k = 1, with ID in column 0 and Title in column 1; the data then start at list
        // column 1. The shift relies on blank headings being the leftmost ones.
        int k = 0, c = 0;
        for (int i = 0; i < columns; ++i) {
            const QString h = header ? header->text(i) : QString();
            if (h.trimmed().isEmpty())
                ++k;
            else
                ok = ok && book.Write(1, c++, h);
        }
        int row = 2;
        for (const QTreeWidgetItem* it : RowsOf(list, options.SelectedOnly)) {
            // Column c holds list column k + c: the caption first only when every column has a heading.
            for (int col = 0; col < columns - k; ++col)
                ok = ok && book.Write(row, col, it->text(k + col));
            ++row;
        }
        // After a failed cell neither further cells nor Save are tried, because ok stays false.
        ok = ok && book.Save();
        // Logged inside the block because book, which holds the error text, ends with it.
        if (!ok)
            LogError(QStringLiteral("Export to workbook failed: ") + book.Error());
    }
    if (!ok) {
        Warn(ExportCommonStr(QStringLiteral("msg.chronology.report.export.excel.error")) + QStringLiteral("\n")
             + target);
        return false;
    }
    OpenExportedFile(target);
    return true;
}

bool ExportReportListByName(const QString& fileName, const QTreeWidget* list, const QString& title,
                            const TStudyExportOptions& options)
{
    // Lower case serves the comparison only; the export receives the name as typed.
    const QString lower = fileName.toLower();
    if (lower.endsWith(QLatin1String(".html")))
        return ExportReportListToHtml(fileName, list, title, options);
    if (lower.endsWith(QLatin1String(".xls")))
        return ExportReportListToExcel(fileName, list, title, options);
    Warn(Formatted(QStringLiteral("msg.export.file.type.unknown"), fileName));
    return false;
}

// Gives out a reference to one static function object, so assigning through it changes what later
// callers get.
std::function<QString(QWidget*, const QString&, const QString&)>& ReportSaveFileName()
{
    static std::function<QString(QWidget*, const QString&, const QString&)> fn =
        [](QWidget* parent, const QString& title, const QString& proposed) {
            return GetSaveFileNameOfKind(parent, QStringLiteral("report"), title, proposed,
                                         QStringLiteral("Html Files (*.html);;Excel File (*.xls)"));
        };
    return fn;
}
