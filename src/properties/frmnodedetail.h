#pragma once

// The attribute dialogs: a section's attributes (TFrmNodeDetail) and a
// study's categories (TFrmSTFLeafInfoDetail), each a two-column grid that
// sorts by a clicked title. Each is created for one modal showing; the sort
// state of each dialog kind lasts for the run.

#include <QDialog>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class TSectionInfo;
class TStudySection;
class TSTFLeafInfo;
class TSTFCategory;

// The title-click sort state of one dialog kind.
struct TGridSortState
{
    int LastColumn = -1; // none yet
    bool Descending = false;
};

// Grid rows are the data rows (the title is the grid's header).
// Exchange two rows as wholes; false when a row is outside the grid.
bool SwapGridRows(QTableWidget* grid, int a, int b);
// Exchange sort of the data rows by ordinal, case-sensitive comparison of the
// column's texts; false for a column outside the grid.
bool SortGridByColumn(QTableWidget* grid, int column, bool descending);
// The same for the value list: the rows exchanged cell by cell.
bool SwapValueListRows(QTableWidget* grid, int a, int b);
bool SortValueListByColumn(QTableWidget* grid, int column, bool descending);

class TFrmNodeDetail : public QDialog
{
public:
    explicit TFrmNodeDetail(QWidget* parent = nullptr);

    QLabel* lblTitle = nullptr;
    QTableWidget* GridPropList = nullptr;
    QPushButton* btnOK = nullptr;

    void FormShow();
    // A press on the grid: row -1 is the title row.
    void GridPropListMouseDown(Qt::MouseButton button, int row, int column);

    static TGridSortState& SortState();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class TFrmSTFLeafInfoDetail : public QDialog
{
public:
    explicit TFrmSTFLeafInfoDetail(QWidget* parent = nullptr);

    QPlainTextEdit* LblStudyNumber = nullptr;
    QPlainTextEdit* lblTitle = nullptr;
    QTableWidget* vleDetail = nullptr;
    QPushButton* btnOK = nullptr;

    void FormShow();
    // A press on the value list: row -1 is the title row.
    void vleDetailMouseDown(Qt::MouseButton button, int row, int column);

    static TGridSortState& SortState();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Fill the dialogs (the openers show them).
void FillSectionAttributes(TFrmNodeDetail& frm, const TSectionInfo* section);
void FillStudyProperties(TFrmSTFLeafInfoDetail& frm, const QString& studyId, const QString& title,
                         const QList<TSTFCategory*>& categories);

// The openers: fill, show modally, free.
void ShowSectionAttributes(TSectionInfo* section);
void ShowStudyProperties(TStudySection* section);
void ShowCompositeStudyProperties(TSTFLeafInfo* study);

// Instead of the modal showing (tests): called with the filled dialog.
std::function<void(QDialog&)>& AttributeDialogShowHook();
