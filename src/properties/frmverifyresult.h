#pragma once

// The checksum verification report window: one row per verified file, the
// detail of the selected row, the progress of a running verification with
// its Cancel button, the status line of the last run and the report export.

#include "core/model/applicationinfo.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The status line in the current language, rebuilt from the text of the last
// run (`remembered`); the design text when it cannot be rebuilt.
QString RebuildVerifyStatusLine(const QString& remembered, const QString& designText,
                                const QString& completedLong, const QString& canceled);

// One exported row: sequence, ID, operation, title, status, stated and calculated checksum.
using TVerifyReportRow = QStringList;
// The HTML report lines; values escaped, blank ones "&nbsp;".
QStringList VerifyReportHtmlLines(const QString& application, const QStringList& headings,
                                  const QList<TVerifyReportRow>& rows);
// Writes the workbook report; false with `error` set when it cannot be written.
bool WriteVerifyReportWorkbook(const QString& fileName, const QString& application, const QStringList& headings,
                               const QList<TVerifyReportRow>& rows, QString& error);

class TFrmVerifyResult : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmVerifyResult(QWidget* parent = nullptr);

    QString DisplayCaption;
    int ShowCount = 0;
    int nSortColIndex = -1;
    int nSortDescOrAsc = 1; // 1 ascending, -1 descending; flipped by each sort
    // The Cancel button's request (the main window stops its worker).
    std::function<void()> OnCancel;
    // The save dialog's answer; a test sets it.
    std::function<QString(const QString& proposed)> AskExportFileName;

    QLabel* LblStatus = nullptr;
    QTreeWidget* lvHistory = nullptr;
    QGroupBox* gbDetail = nullptr;
    QLabel *lbSequence = nullptr, *lbID = nullptr, *lbVResult = nullptr, *lbTitle = nullptr, *lbLocation = nullptr,
           *lbCS = nullptr, *lbCCS = nullptr;
    QLineEdit *EdtSequence = nullptr, *EdtId = nullptr, *EdtVS = nullptr, *EdtTitle = nullptr, *EdtFile = nullptr,
              *EdtStatedChecksum = nullptr, *EdtActualChecksum = nullptr;
    QLabel* LblInfo = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton *BtnCancel = nullptr, *btnExport = nullptr, *btnOK = nullptr;

    void ClearAllEditValues();
    void ShowVerifyProgress(bool active, int maximum, int position, const QString& caption, const QString& info);
    void ShowVerifyResultWindow();
    void AddVerifyResultItem(TLeafInfo* entry);
    // Empties the rows (before a run).
    void ClearRows();
    // The report of a model that is gone: no rows, no details, and a
    // completion line that counts no rows.
    void EmptyReport();
    TLeafInfo* EntryOfRow(const QTreeWidgetItem* row) const;

    void lvHistoryClick();
    void lvHistoryChange(QTreeWidgetItem* row);
    void lvHistoryColumnClick(int column);
    int lvHistoryGetSubItemImage(const TLeafInfo* entry) const;
    void FormCreate();
    void FormShow();
    void FormClose();
    void btnOKClick();
    void BtnCancelClick();
    void btnExportClick();
    // The export of the rows to a file ending in ".html" or ".xls"; false with
    // a message when it cannot be written or the ending is another.
    bool ExportReport(const QString& fileName);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QStringList ReportHeadings() const;
    QList<TVerifyReportRow> ReportRows() const;
};
