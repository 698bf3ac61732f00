#pragma once

// The exports of the Studies list and the Promotional Materials report: a
// report list (QTreeWidget) as an HTML table or a workbook, headed by the
// application number line. Both return whether the file was written; a file
// that cannot be written is named in a warning.

#include <QString>

#include <functional>

class QTreeWidget;
class QWidget;

struct TStudyExportOptions
{
    bool SelectedOnly = false;
    // Each HTML row starts with the item's caption cell (the report's form).
    bool CaptionCell = false;
};

bool ExportReportListToHtml(const QString& fileName, const QTreeWidget* list, const QString& title,
                            const TStudyExportOptions& options);
// Columns with a blank heading are left out; the data start in row 3.
bool ExportReportListToExcel(const QString& fileName, const QTreeWidget* list, const QString& title,
                             const TStudyExportOptions& options);

// The export the lower-cased name asks for: ".html" or ".xls"; any other
// name warns and writes nothing (false).
bool ExportReportListByName(const QString& fileName, const QTreeWidget* list, const QString& title,
                            const TStudyExportOptions& options);

// The save dialog (tests replace it): the chosen name, empty when cancelled.
std::function<QString(QWidget* parent, const QString& title, const QString& proposed)>& ReportSaveFileName();
