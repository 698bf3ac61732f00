#pragma once

// Exports of a list view (a widget with columns and a header: QTreeWidget,
// QTableWidget, or any item model whose top-level rows are the items) to an
// HTML table, fixed-width text, or a workbook.

#include <QList>
#include <QString>
#include <QStringList>

class QAbstractItemModel;
class QTreeWidget;

// What the exports read of a list view: the column captions and, per item,
// the caption (column 0) followed by its sub-items.
struct TExportList
{
    QStringList Columns;
    QList<QStringList> Items;

    // The cell of an item in a column; empty past the item's end.
    QString Value(int item, int column) const { return Items.value(item).value(column); }
};

// Horizontal header captions and the top-level rows of the model.
TExportList ExportListFromModel(const QAbstractItemModel* model);
TExportList ExportListFromTreeWidget(const QTreeWidget* listView);

// Where a report's export differs from the list export: its own HTML
// title, every column (also those with a blank caption), values never
// written as links, and the workbook's first cell holding the heading and
// the caption together.
struct TListExportOptions
{
    QString Title;            // HTML title; empty: the caption
    bool EveryColumn = false; // else only the columns with a caption
    bool Links = true;        // values naming a file or a web address as links
    bool HeadingInOneCell = false;
};

// The lines of the exports.
QStringList ListViewHtmlLines(const TExportList& list, const QString& caption,
                              const TListExportOptions& options = {});
QStringList ListViewTextLines(const TExportList& list, const QString& caption);
// Writes the workbook; false with a message in `error` when it cannot be written.
bool WriteListViewWorkbook(const QString& fileName, const TExportList& list, const QString& caption,
                           QString* error = nullptr, const TListExportOptions& options = {});

// Each writes the file and then offers to open it. The HTML and text exports
// return false, after telling the user, when the file cannot be written. The workbook export writes an ".xlsx" file (see
// WorkbookFileName; the name used is given in writtenFileName) and returns
// false, after telling the user, when the workbook cannot be written.
bool ExportListViewToHtml(const QString& FileName, const QTreeWidget* ListView, const QString& Caption);
bool ExportListViewToText(const QString& FileName, const QTreeWidget* ListView, const QString& Caption);
bool ExportListViewToExcel(const QString& FileName, const QTreeWidget* ListView, const QString& Caption,
                           QString* writtenFileName = nullptr);
bool ExportListViewToHtml(const QString& FileName, const QAbstractItemModel* ListView, const QString& Caption);
bool ExportListViewToText(const QString& FileName, const QAbstractItemModel* ListView, const QString& Caption);
bool ExportListViewToExcel(const QString& FileName, const QAbstractItemModel* ListView, const QString& Caption,
                           QString* writtenFileName = nullptr);
