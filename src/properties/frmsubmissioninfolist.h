#pragma once

// The chronology report: every sequence of the application with its date,
// number, description, submission type and company or applicant, exported
// as text, HTML or a workbook by the ending of the chosen file name.

#include "core/exports/listexports.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;
class TApplicationInfo;

// The report's headings and rows for the application; `region` is the open
// application's region (tw and ch have layouts of their own).
struct TChronologyReport
{
    TExportList List;
    bool FirstColumnHidden = false; // tw: the first column has no heading and no width
};
TChronologyReport ChronologyReportRows(const TApplicationInfo* app, const QString& region);

class TFrmSubmissionInfoList : public QDialog
{
public:
    explicit TFrmSubmissionInfoList(QWidget* parent = nullptr);

    TApplicationInfo* AppInfo = nullptr; // not owned
    QString AppDisplayText;

    QLabel* lblAN = nullptr;
    QTreeWidget* lbReport = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnOK = nullptr;

    // Instead of the save dialog (tests): the proposed name in, the chosen
    // file out (empty: cancelled).
    std::function<QString(const QString& proposed)> SaveFileHook;

    void FormCreate();
    void FormShow();
    void lbReportColumnClick(int column);
    void ShowInfoToLV();
    void btnExportClick();
    // The export of the list to the file, by its ending.
    void ExportTo(const QString& fileName);

    QString AppCaption() const { return m_appCaption; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString m_appCaption;
    bool m_sortFirstState = true;
};

// The report window for the application, modally (the properties host's default).
void ShowChronologyReportWindow(TApplicationInfo* app, const QString& displayText);
// Instead of the modal showing (tests): called with the window before it would show.
std::function<void(TFrmSubmissionInfoList&)>& ChronologyShowHook();
