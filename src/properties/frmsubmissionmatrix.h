#pragma once

// The tracking table window: one row per sequence, one column per EU country,
// "X" where the sequence has an envelope for that country; the selected
// sequence's envelope for a chosen country; exports as text, HTML or
// workbook. The export result dialog offers to open the file.

#include "properties/trackingtable.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

struct TExportResult
{
    bool Successful = false;
    QString ErrorStr;
};

class TFrmExportedResultDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmExportedResultDialog(QWidget* parent = nullptr);
    QString DisplayingInfo;
    QString FileName;
    void FormShow();
    void btnOpenClick();
    void btnCloseClick();
    QLabel* LblInfo = nullptr;
    QPushButton *btnOpen = nullptr, *btnClose = nullptr;
    // Opens a file with the desktop's program (tests replace it).
    std::function<bool(const QString&)> OpenFile;

protected:
    void showEvent(QShowEvent* event) override;
};

class TFrmSubmissionMatrix : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmSubmissionMatrix(QWidget* parent = nullptr);

    // Set by the opener before showing.
    const TApplicationInfo* Application = nullptr;
    bool IsApplication = true;
    QStringList EUCountries;

    int nSortColIndex = 0;
    int nOriginalIndex = 0;
    int nSortDescOrAsc = 1;

    void FormShow();
    void LVMatrixChange();
    void CbCountryListChange();
    void LVMatrixColumnClick(int column);
    int LVMatrixCompare(int row1, int row2) const;
    // Export by the name's ending (".txt", ".htm", ".xls"); others give nothing.
    TExportResult ExportTo(const QString& fileName);
    void btnExportClick();
    void btnCloseClick();

    // What the exports write, from the window as it stands.
    TTrackingExport ExportContent() const;

    // The file chosen for an export (empty: cancelled); tests replace it.
    std::function<QString(const QString& title, const QString& proposed)> AskFileName;
    // Shows a finished export (the result dialog) or its error.
    std::function<void(const QString& info, const QString& file)> ShowExported;
    std::function<void(const QString& error)> Warn;

    QGroupBox* gbEnvelope = nullptr;
    QLabel *LblAgencyLable = nullptr, *lbApplicant = nullptr, *lbProduct = nullptr, *lbProType = nullptr,
           *lbApp = nullptr, *lbSubmType = nullptr, *lbSequence = nullptr, *lbTracking = nullptr, *lbATC = nullptr;
    QLineEdit *EdtAgency = nullptr, *EdtApplicant = nullptr, *EdtProduct = nullptr, *EdtProcType = nullptr,
              *EdtAppNum = nullptr, *EdtSubmType = nullptr, *EdtSequNum = nullptr, *edtTracking = nullptr,
              *EdtATC = nullptr;
    QComboBox* CbCountryList = nullptr;
    QTreeWidget* LVMatrix = nullptr;
    QPushButton *btnExport = nullptr, *btnClose = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString m_baseCaption;
    bool m_shown = false;
};
