/*
 * Builds, fills and shows two small read-only dialogs whose two-column grids are reordered by
 * pressing a column title. An opener creates the dialog on the stack, a fill function writes its
 * texts and rows, and RunModal shows it or hands it to the hook. Showing the dialog runs FormShow,
 * which applies the language texts. Mouse presses come in through an event filter, are turned into
 * a row and column by GridPress and go on to TitleClick, which picks the direction and starts the
 * exchange sort with that dialog's own way of swapping rows.
 */
#include "properties/frmnodedetail.h"

#include "core/lang/dmlang.h"
#include "core/lang/positions.h"
#include "core/model/applicationinfo.h"
#include "core/model/modelentries.h"
#include "core/model/stfmodel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Gives an empty string while DmLang is null, so titles and captions taken from it are then blank.
QString Str(const char* key) { return DmLang ? DmLang->GetCommonStr(QString::fromLatin1(key)) : QString(); }

// Makes an empty grid without a parent; the caller must add it to a layout of the dialog, which
// then owns it. The sort indicator stays hidden because ExchangeSort moves the rows, not the
// widget's own sorting.
QTableWidget* Grid(const QString& name, int w0, int w1)
{
    auto* g = new QTableWidget(0, 2);
    g->setObjectName(name);
    g->verticalHeader()->hide();
    g->verticalHeader()->setDefaultSectionSize(18);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setColumnWidth(0, w0);
    g->setColumnWidth(1, w1);
    g->horizontalHeader()->setSortIndicatorShown(false);
    return g;
}

void AddRow(QTableWidget* g, const QString& a, const QString& b)
{
    // The row count before the insertion is the index of the new last row: a grid with 3 rows gets
    // its new one at index 3.
    const int r = g->rowCount();
    g->insertRow(r);
    g->setItem(r, 0, new QTableWidgetItem(a));
    g->setItem(r, 1, new QTableWidgetItem(b));
}

QString CellText(const QTableWidget* g, int row, int column)
{
    // A cell that was never set has no item. It reads as empty text and so comes before non-empty
    // text in ascending order.
    const QTableWidgetItem* it = g->item(row, column);
    return it ? it->text() : QString();
}

bool RowsInGrid(const QTableWidget* g, int a, int b)
{
    // The grid is tested before its row count is read, so the swap functions can pass a null grid
    // and simply get false.
    return g && a >= 0 && b >= 0 && a < g->rowCount() && b < g->rowCount();
}

using SwapFn = bool (*)(QTableWidget*, int, int);

// Brings the smallest remaining text, or the largest when descending, into row a before going on
// to the next row. Ascending C, A, B: a = 0 swaps C with A and gives A, C, B, then a = 1 swaps C
// with B and gives A, B, C. The texts are compared as strings, so 10 comes before 9. A swap across
// a distance can carry a row past an equal one, so the order of equal texts is not kept.
bool ExchangeSort(QTableWidget* grid, int column, bool descending, SwapFn swap)
{
    if (!grid || column < 0 || column >= grid->columnCount())
        return false;
    const int n = grid->rowCount();
    for (int a = 0; a < n - 1; ++a)
        for (int b = a + 1; b < n; ++b) {
            // Both cells are read again for each pair, because the previous step may have put
            // another row at a.
            const int c = CellText(grid, a, column).compare(CellText(grid, b, column), Qt::CaseSensitive);
            if (descending ? c < 0 : c > 0)
                swap(grid, a, b);
        }
    // True says that the column was valid, not that rows moved; a grid with one row or none also
    // ends here.
    return true;
}

// The title-click rule of both dialogs.
void TitleClick(TGridSortState& state, QTableWidget* grid, Qt::MouseButton button, int row, int column,
                bool (*sort)(QTableWidget*, int, bool))
{
    // A press on the header beyond its last section arrives as column -1 and is dropped here.
    if (button == Qt::RightButton || column < 0)
        return;
    // The direction flips when the column repeats and otherwise carries over. From a fresh state a
    // press on title 0 sorts ascending, a second one descending, and a press on title 1 after that
    // sorts descending too.
    if (column == state.LastColumn)
        state.Descending = !state.Descending;
    if (row < 0) {
        sort(grid, column, state.Descending);
        state.LastColumn = column;
    }
}

// Presses on the header (the title row) and on the data rows, by button.
bool GridPress(QTableWidget* grid, QObject* watched, QEvent* event, int* row, int* column, Qt::MouseButton* button)
{
    // The type is tested before the cast below, which is valid only for a mouse event. For other
    // events the outputs keep the caller's values.
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    auto* me = static_cast<QMouseEvent*>(event);
    *button = me->button();
    const QPoint pos = me->position().toPoint();
    // Qt delivers the mouse events of a scroll area to its viewport, so the watched object is
    // compared with the two viewports and not with the grid or the header.
    if (watched == grid->horizontalHeader()->viewport()) {
        *row = -1;
        *column = grid->horizontalHeader()->logicalIndexAt(pos);
        return true;
    }
    if (watched == grid->viewport()) {
        const QModelIndex index = grid->indexAt(pos);
        // A press on the empty area below the last row hits no cell and is not reported.
        if (!index.isValid())
            return false;
        *row = index.row();
        *column = index.column();
        return true;
    }
    return false;
}

void RunModal(QDialog& dialog)
{
    // With a hook set, exec is not called, so showEvent and FormShow do not run unless the hook
    // shows the dialog itself.
    if (AttributeDialogShowHook())
        AttributeDialogShowHook()(dialog);
    else
        dialog.exec();
}

// The language texts, keeping the caption an opener set.
void ApplyLanguage(QDialog* dialog, const QString& designCaption)
{
    // The caption is read before ChangeFormDisplayStrings, which may replace it. The title from
    // FillStudyProperties differs from the design caption and is put back; a dialog that still has
    // the design caption takes the language's one.
    const QString caption = dialog->windowTitle();
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(dialog);
    if (caption != designCaption)
        dialog->setWindowTitle(caption);
}

} // namespace

std::function<void(QDialog&)>& AttributeDialogShowHook()
{
    // One hook serves both dialogs. It is empty until a caller assigns to the returned reference,
    // and it then stays set until it is assigned again.
    static std::function<void(QDialog&)> hook;
    return hook;
}

bool SwapGridRows(QTableWidget* grid, int a, int b)
{
    // Equal indexes also give false, although the row exists, as there is nothing to exchange.
    if (!RowsInGrid(grid, a, b) || a == b)
        return false;
    for (int c = 0; c < grid->columnCount(); ++c) {
        // Both items are taken out before either is set: setItem deletes an item still in the cell
        // and refuses one that a table still owns. The item objects themselves move, so everything
        // they carry moves with the text.
        QTableWidgetItem* x = grid->takeItem(a, c);
        QTableWidgetItem* y = grid->takeItem(b, c);
        grid->setItem(a, c, y);
        grid->setItem(b, c, x);
    }
    return true;
}

bool SortGridByColumn(QTableWidget* grid, int column, bool descending)
{
    return ExchangeSort(grid, column, descending, SwapGridRows);
}

bool SwapValueListRows(QTableWidget* grid, int a, int b)
{
    if (!RowsInGrid(grid, a, b) || a == b)
        return false;
    for (int c = 0; c < grid->columnCount(); ++c) {
        // Both texts are read before either is written, otherwise one of them would be lost. The
        // item objects stay in their cells and only the texts change places.
        const QString x = CellText(grid, a, c);
        const QString y = CellText(grid, b, c);
        // A cell without an item gets an empty one first, since setText below needs an object in
        // both rows.
        if (!grid->item(a, c))
            grid->setItem(a, c, new QTableWidgetItem);
        if (!grid->item(b, c))
            grid->setItem(b, c, new QTableWidgetItem);
        grid->item(a, c)->setText(y);
        grid->item(b, c)->setText(x);
    }
    return true;
}

bool SortValueListByColumn(QTableWidget* grid, int column, bool descending)
{
    return ExchangeSort(grid, column, descending, SwapValueListRows);
}

// ---------------------------------------------------------------- TFrmNodeDetail

TFrmNodeDetail::TFrmNodeDetail(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmNodeDetail"));
    setWindowTitle(QStringLiteral("Section Heading"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(423, 248);
    auto* v = new QVBoxLayout(this);
    lblTitle = new QLabel;
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setWordWrap(true);
    lblTitle->setFixedHeight(34);
    v->addWidget(lblTitle);
    GridPropList = Grid(QStringLiteral("GridPropList"), 153, 266);
    GridPropList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    GridPropList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    GridPropList->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The header's viewport yields the title presses (row -1), the grid's viewport those on the
    // data rows. The filter dereferences GridPropList, so the pointer must be set before the
    // filters are installed.
    GridPropList->horizontalHeader()->viewport()->installEventFilter(this);
    GridPropList->viewport()->installEventFilter(this);
    v->addWidget(GridPropList);
    auto* h = new QHBoxLayout;
    btnOK = new QPushButton(QStringLiteral("OK"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    h->addStretch();
    h->addWidget(btnOK);
    v->addLayout(h);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
}

TGridSortState& TFrmNodeDetail::SortState()
{
    // Static because the dialog is freed after its showing. If one showing ended with column 0
    // ascending, the first press on that title in the next showing sorts descending.
    static TGridSortState state;
    return state;
}

void TFrmNodeDetail::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

// This text must equal the title set in the constructor. If the two differed, ApplyLanguage would
// take the design title for an opener's caption and keep it instead of the translated one.
void TFrmNodeDetail::FormShow() { ApplyLanguage(this, QStringLiteral("Section Heading")); }

void TFrmNodeDetail::GridPropListMouseDown(Qt::MouseButton button, int row, int column)
{
    TitleClick(SortState(), GridPropList, button, row, column, SortGridByColumn);
}

bool TFrmNodeDetail::eventFilter(QObject* watched, QEvent* event)
{
    int row = 0, column = 0;
    Qt::MouseButton button = Qt::NoButton;
    if (GridPress(GridPropList, watched, event, &row, &column, &button))
        GridPropListMouseDown(button, row, column);
    // The event goes on to the base filter even after it was handled, so the grid still selects
    // the pressed row.
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- TFrmSTFLeafInfoDetail

TFrmSTFLeafInfoDetail::TFrmSTFLeafInfoDetail(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmSTFLeafInfoDetail"));
    setWindowTitle(QStringLiteral("Section Heading"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(505, 352);
    auto* v = new QVBoxLayout(this);
    // No pointer to these labels is kept; later code can reach them through their object names.
    const auto label = [&](const char* name, const char* text) {
        auto* l = new QLabel(QString::fromLatin1(text));
        l->setObjectName(QString::fromLatin1(name));
        v->addWidget(l);
    };
    label("lbStudyID", "Study ID: ");
    LblStudyNumber = new QPlainTextEdit;
    LblStudyNumber->setObjectName(QStringLiteral("LblStudyNumber"));
    LblStudyNumber->setReadOnly(true);
    LblStudyNumber->setFixedHeight(28);
    v->addWidget(LblStudyNumber);
    label("lbStudyTitle", "Study Title: ");
    lblTitle = new QPlainTextEdit;
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setReadOnly(true);
    lblTitle->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lblTitle->setFixedHeight(48);
    v->addWidget(lblTitle);
    label("lbCategories", "Categories:");
    vleDetail = Grid(QStringLiteral("vleDetail"), 156, 319);
    // These titles last until FillStudyProperties sets its own.
    vleDetail->setHorizontalHeaderLabels({QStringLiteral("Attribute"), QStringLiteral("Value")});
    vleDetail->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    vleDetail->horizontalHeader()->viewport()->installEventFilter(this);
    vleDetail->viewport()->installEventFilter(this);
    v->addWidget(vleDetail);
    auto* h = new QHBoxLayout;
    btnOK = new QPushButton(QStringLiteral("OK"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    h->addStretch();
    h->addWidget(btnOK);
    v->addLayout(h);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
}

TGridSortState& TFrmSTFLeafInfoDetail::SortState()
{
    // Separate from the state of TFrmNodeDetail, so sorting one kind of dialog leaves the column
    // and direction of the other alone.
    static TGridSortState state;
    return state;
}

void TFrmSTFLeafInfoDetail::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFrmSTFLeafInfoDetail::FormShow()
{
    ApplyLanguage(this, QStringLiteral("Section Heading"));
    ApplyPositionItems(this);
}

void TFrmSTFLeafInfoDetail::vleDetailMouseDown(Qt::MouseButton button, int row, int column)
{
    TitleClick(SortState(), vleDetail, button, row, column, SortValueListByColumn);
}

bool TFrmSTFLeafInfoDetail::eventFilter(QObject* watched, QEvent* event)
{
    int row = 0, column = 0;
    Qt::MouseButton button = Qt::NoButton;
    if (GridPress(vleDetail, watched, event, &row, &column, &button))
        vleDetailMouseDown(button, row, column);
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- openers

void FillSectionAttributes(TFrmNodeDetail& frm, const TSectionInfo* section)
{
    // Old rows are removed and titles set before the null test, so a null section gives an empty
    // grid under its titles and leaves lblTitle as it was.
    frm.GridPropList->setRowCount(0);
    frm.GridPropList->setHorizontalHeaderLabels({Str("str.attribute"), Str("str.value")});
    if (!section)
        return;
    frm.lblTitle->setText(section->FriendlyName);
    // Null entries are skipped, so the grid can have fewer rows than the list has entries.
    for (const TPropertyValueObject* p : section->PropertyValueObjectList)
        if (p)
            AddRow(frm.GridPropList, p->DisplayName, p->Value);
}

void FillStudyProperties(TFrmSTFLeafInfoDetail& frm, const QString& studyId, const QString& title,
                         const QList<TSTFCategory*>& categories)
{
    frm.setWindowTitle(Str("msg.mainunit.study.properties"));
    frm.vleDetail->setHorizontalHeaderLabels({Str("str.property"), Str("str.value")});
    frm.LblStudyNumber->clear();
    frm.LblStudyNumber->setPlainText(studyId);
    frm.lblTitle->setPlainText(title);
    frm.vleDetail->setRowCount(0);
    // InfoType goes in brackets before the value: species and rat give "[species] rat". Sorting by
    // the second column therefore groups the rows by InfoType first.
    for (const TSTFCategory* c : categories)
        if (c)
            AddRow(frm.vleDetail, c->Name, QLatin1Char('[') + c->InfoType + QStringLiteral("] ") + c->Value);
}

void ShowSectionAttributes(TSectionInfo* section)
{
    TFrmNodeDetail frm;
    // A null section is not refused here, unlike in the two study openers; the dialog then opens
    // with an empty grid.
    FillSectionAttributes(frm, section);
    RunModal(frm);
}

void ShowStudyProperties(TStudySection* section)
{
    if (!section)
        return;
    TFrmSTFLeafInfoDetail frm;
    FillStudyProperties(frm, section->StudyID, section->StudyTitle, section->STFCategoryList);
    RunModal(frm);
}

void ShowCompositeStudyProperties(TSTFLeafInfo* study)
{
    if (!study)
        return;
    TFrmSTFLeafInfoDetail frm;
    // The fill copies the texts into the widgets, so the dialog keeps no pointer into study once
    // it is filled.
    FillStudyProperties(frm, study->STFStudyID, study->STFTitle, study->STFCategoryList);
    RunModal(frm);
}
