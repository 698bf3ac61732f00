/*
 * Shows which sequence went to which country as a table of marks, with the envelope of the
 * selected sequence above it, and exports both. FormShow builds the table and selects the first
 * row; from there the signals lead on: a new row makes LVMatrixChange fill the country box, and a
 * country makes CbCountryListChange fill the envelope fields. Items and box entries carry plain
 * pointers into the model, so the application must outlive the window's use of them. The export
 * reads the widgets, not the model, and so takes the current order, country and title. A small
 * second dialog reports the written file and offers to open it.
 */
#include "properties/frmsubmissionmatrix.h"

#include "core/common/commontext.h"
#include "core/common/textrules.h"
#include "core/exports/exportfile.h"
#include "core/lang/dmlang.h"
#include "core/lang/messagedlg.h"
#include "core/lang/positions.h"
#include "core/lang/savefiledialog.h"
#include "core/model/applicationinfo.h"
#include "platform/shell/shell.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Column 0 of each row keeps its submission under this role, which lets a row be sorted without
// losing its sequence.
constexpr int kRowRole = Qt::UserRole + 1;

QString Text(const char* key)
{
    return DmLang ? DmLang->GetCommonStr(QString::fromLatin1(key)) : QString();
}

} // namespace

// ---------------------------------------------------------------- result dialog

TFrmExportedResultDialog::TFrmExportedResultDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmExportedResultDialog"));
    setWindowTitle(QStringLiteral("Export Result"));
    auto* lay = new QVBoxLayout(this);
    LblInfo = new QLabel(QStringLiteral("Export sucessfully!"), this);
    LblInfo->setObjectName(QStringLiteral("LblInfo"));
    LblInfo->setWordWrap(true);
    lay->addWidget(LblInfo);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOpen = new QPushButton(QStringLiteral("&Open"), this);
    btnOpen->setObjectName(QStringLiteral("btnOpen"));
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnOpen);
    buttons->addWidget(btnClose);
    lay->addLayout(buttons);
    connect(btnOpen, &QPushButton::clicked, this, [this] { btnOpenClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
    // A replaceable default: the button calls whatever is set here, and an empty function only
    // closes the dialog.
    OpenFile = [](const QString& f) { return ShellOpen(f); };
}

void TFrmExportedResultDialog::FormShow()
{
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(this);
    ApplyPositionItems(this);
    // Comes after the language step, so the caller's message replaces the design text.
    // DisplayingInfo must therefore be set before the dialog is shown.
    LblInfo->setText(DisplayingInfo);
}

void TFrmExportedResultDialog::showEvent(QShowEvent* event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TFrmExportedResultDialog::btnOpenClick()
{
    if (OpenFile)
        OpenFile(FileName);
    // The dialog closes as accepted whatever the opening returned.
    accept();
}

void TFrmExportedResultDialog::btnCloseClick()
{
    reject();
}

// ---------------------------------------------------------------- tracking table

TFrmSubmissionMatrix::TFrmSubmissionMatrix(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmSubmissionMatrix"));
    setWindowTitle(QStringLiteral("Tracking Table"));
    resize(820, 560);
    auto* lay = new QVBoxLayout(this);
    gbEnvelope = new QGroupBox(QStringLiteral("Envelope:"), this);
    gbEnvelope->setObjectName(QStringLiteral("gbEnvelope"));
    auto* grid = new QGridLayout(gbEnvelope);
    CbCountryList = new QComboBox(gbEnvelope);
    CbCountryList->setObjectName(QStringLiteral("CbCountryList"));
    // Stays hidden until LVMatrixChange meets a sequence whose envelopes can be listed by country.
    CbCountryList->hide();
    grid->addWidget(CbCountryList, 0, 0, 1, 4);
    // Creates a label and its read-only field and stores them in the members passed by reference.
    // The field goes one column right of the label, so the columns 0 and 2 used below fill a grid
    // four wide, which the country box spans.
    const auto pair = [&](QLabel*& label, const char* lname, const char* caption, QLineEdit*& edit, const char* ename,
                          int row, int col) {
        label = new QLabel(QString::fromLatin1(caption), gbEnvelope);
        label->setObjectName(QString::fromLatin1(lname));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        edit = new QLineEdit(gbEnvelope);
        edit->setObjectName(QString::fromLatin1(ename));
        edit->setReadOnly(true);
        grid->addWidget(label, row, col);
        grid->addWidget(edit, row, col + 1);
    };
    pair(LblAgencyLable, "LblAgencyLable", "Agency:", EdtAgency, "EdtAgency", 1, 0);
    pair(lbApplicant, "lbApplicant", "Applicant:", EdtApplicant, "EdtApplicant", 1, 2);
    pair(lbProduct, "lbProduct", "Product:", EdtProduct, "EdtProduct", 2, 0);
    pair(lbProType, "lbProType", "Procedure Type:", EdtProcType, "EdtProcType", 2, 2);
    pair(lbApp, "lbApp", "Application#:", EdtAppNum, "EdtAppNum", 3, 0);
    pair(lbSubmType, "lbSubmType", "Submission Type:", EdtSubmType, "EdtSubmType", 3, 2);
    pair(lbSequence, "lbSequence", "Sequence#:", EdtSequNum, "EdtSequNum", 4, 0);
    pair(lbTracking, "lbTracking", "Tracking Number:", edtTracking, "edtTracking", 4, 2);
    pair(lbATC, "lbATC", "ATC:", EdtATC, "EdtATC", 5, 0);
    lbATC->hide();
    EdtATC->hide();
    lay->addWidget(gbEnvelope);
    LVMatrix = new QTreeWidget(this);
    LVMatrix->setObjectName(QStringLiteral("LVMatrix"));
    LVMatrix->setRootIsDecorated(false);
    LVMatrix->setSelectionBehavior(QAbstractItemView::SelectRows);
    LVMatrix->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LVMatrix->header()->setSectionsClickable(true);
    lay->addWidget(LVMatrix, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnExport = new QPushButton(QStringLiteral("&Export"), this);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnExport);
    buttons->addWidget(btnClose);
    lay->addLayout(buttons);

    // Connected to the current item rather than to clicks, so keyboard moves and the selection
    // made by FormShow update the envelope too.
    connect(LVMatrix, &QTreeWidget::currentItemChanged, this, [this] { LVMatrixChange(); });
    connect(CbCountryList, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { CbCountryListChange(); });
    connect(LVMatrix->header(), &QHeaderView::sectionClicked, this, [this](int c) { LVMatrixColumnClick(c); });
    connect(btnExport, &QPushButton::clicked, this, [this] { btnExportClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });

    // The three callbacks below keep dialogs out of the export logic; each can be replaced, and
    // btnExportClick tests them before use.
    AskFileName = [this](const QString& title, const QString& proposed) {
        return GetSaveFileNameOfKind(this, QStringLiteral("report"), title, proposed,
                                     QStringLiteral("TXT File (*.txt);;HTML File (*.htm);;Excel File (*.xls)"));
    };
    ShowExported = [this](const QString& info, const QString& file) {
        TFrmExportedResultDialog dlg(this);
        dlg.DisplayingInfo = info;
        dlg.FileName = file;
        dlg.exec();
    };
    Warn = [this](const QString& error) { TESSARAMessageDlg(error, windowTitle(), mtWarning, {mbOK}, false); };
}

void TFrmSubmissionMatrix::showEvent(QShowEvent* event)
{
    // Only the first show builds the table. Hiding and showing the window again keeps the rows,
    // their order and the selection, which FormShow would reset.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
    QDialog::showEvent(event);
}

// Colours rows by position, even ones grey and odd ones in the tooltip colour. The colours stick
// to the items, so this has to run again whenever the order changes.
static void PaintRows(QTreeWidget* list)
{
    const QColor tip = QToolTip::palette().color(QPalette::ToolTipBase);
    const QColor grey(239, 239, 239);
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        for (int c = 0; c < list->columnCount(); ++c)
            item->setBackground(c, i % 2 ? tip : grey);
    }
}

void TFrmSubmissionMatrix::FormShow()
{
    // The table counts as sorted upwards by column 0 from the start, so a first click on that
    // heading turns the order round.
    nOriginalIndex = 0;
    nSortDescOrAsc = 1;
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(this);
    ApplyPositionItems(this);
    // Read after the language step and before any row is selected, since selecting one can add a
    // product name to the title.
    m_baseCaption = windowTitle();
    LVMatrix->clear();
    // Without an application the table is empty, and the window shows just the sequence heading.
    const TTrackingTable table =
        Application ? BuildTrackingTable(*Application, IsApplication, EUCountries) : TTrackingTable{};
    QStringList headings{Text("ectd.sequence")};
    headings << table.Countries;
    LVMatrix->setColumnCount(headings.size());
    LVMatrix->setHeaderLabels(headings);
    LVMatrix->setColumnWidth(0, 70);
    // A country text of two letters gets 30, a longer one 45. Column 0 is the sequence, hence the
    // shift by one.
    for (int c = 0; c < table.Countries.size(); ++c)
        LVMatrix->setColumnWidth(c + 1, table.Countries[c].size() > 2 ? 45 : 30);
    for (const TTrackingRow& r : table.Rows) {
        // The marks follow the sequence number in the order of the countries, which keeps them
        // under their headings.
        QStringList cells{r.SequenceNumber};
        cells << r.Marks;
        auto* item = new QTreeWidgetItem(cells);
        item->setData(0, kRowRole, QVariant::fromValue(static_cast<void*>(r.Submission)));
        LVMatrix->addTopLevelItem(item);
    }
    PaintRows(LVMatrix);
    // Has to come after the rows have their submission stored, because it sets off LVMatrixChange
    // at once.
    if (LVMatrix->topLevelItemCount() > 0)
        LVMatrix->setCurrentItem(LVMatrix->topLevelItem(0));
    // Hidden again because the language and position steps have run over the form since the
    // constructor hid them.
    lbATC->hide();
    EdtATC->hide();
}

// Fills the country box from the envelopes of the current sequence and shows the first one. It
// also runs when no row is current, so a null item is an expected case.
void TFrmSubmissionMatrix::LVMatrixChange()
{
    const QTreeWidgetItem* item = LVMatrix->currentItem();
    if (!item)
        return;
    const auto* s = static_cast<const TSubmissionInfo*>(item->data(0, kRowRole).value<void*>());
    if (!s)
        return;
    const QString v = s->M1DTDVersion;
    // Versions are compared as text. "2.0" sorts before "3.0", and so does an empty version, while
    // "3.0.1" and "3.0.2" sort after it and have to be named one by one. "3.1" matches nothing and
    // leaves here.
    if (!(v < QLatin1String("3.0") || v == QLatin1String("3.0") || v == QLatin1String("3.0.1")
          || v == QLatin1String("3.0.2")))
        return;
    CbCountryList->show();
    {
        // Clearing the box and adding the first entry both change its index. Without the blocker,
        // CbCountryListChange would run while the box is only partly filled.
        const QSignalBlocker block(CbCountryList);
        CbCountryList->clear();
        QList<QPair<QString, const TEnvelopeRecord*>> items;
        for (const TEnvelopeRecord* e : TrackingEnvelopes(s))
            items << qMakePair(TrackingCountryText(e), e);
        // Sorted by country text regardless of case; envelopes with the same text keep the order
        // in which TrackingEnvelopes gave them.
        std::stable_sort(items.begin(), items.end(),
                         [](const auto& a, const auto& b) { return a.first.compare(b.first, Qt::CaseInsensitive) < 0; });
        // The constness is cast away only to fit the pointer into a void* variant;
        // CbCountryListChange reads it back as const.
        for (const auto& it : items)
            CbCountryList->addItem(it.first, QVariant::fromValue(const_cast<void*>(static_cast<const void*>(it.second))));
    }
    if (CbCountryList->count() > 0) {
        CbCountryList->setCurrentIndex(0);
        // Called directly because the index is normally 0 already after filling, and setting it to
        // the same value emits no signal.
        CbCountryListChange();
    } else {
        // Nothing of the previous sequence's envelope stays.
        for (QLineEdit* e : {EdtAgency, EdtApplicant, EdtProduct, EdtProcType, EdtAppNum, EdtSubmType, EdtSequNum,
                             edtTracking, EdtATC})
            e->clear();
        setWindowTitle(m_baseCaption);
    }
}

void TFrmSubmissionMatrix::CbCountryListChange()
{
    const int i = CbCountryList->currentIndex();
    // An empty box has index -1 and no envelope to show.
    if (i < 0)
        return;
    const auto* e = static_cast<const TEnvelopeRecord*>(CbCountryList->itemData(i).value<void*>());
    const TTrackingEnvelope v = TrackingEnvelopeOf(e);
    EdtAgency->setText(v.Agency);
    EdtApplicant->setText(v.Applicant);
    EdtProduct->setText(v.Product);
    EdtProcType->setText(v.ProcedureType);
    EdtAppNum->setText(v.ApplicationNumber);
    EdtSubmType->setText(v.SubmissionType);
    EdtSequNum->setText(v.SequenceNumber);
    edtTracking->setText(v.Tracking);
    EdtATC->setText(v.ATC);
    // The title is more than decoration: the export uses it as the caption and proposes it as the
    // file name.
    if (!v.Product.isEmpty())
        setWindowTitle(Text("msg.submission.matrix.caption") + QStringLiteral(" - ") + v.Product);
}

int TFrmSubmissionMatrix::LVMatrixCompare(int row1, int row2) const
{
    const QTreeWidgetItem* a = LVMatrix->topLevelItem(row1);
    const QTreeWidgetItem* b = LVMatrix->topLevelItem(row2);
    if (!a || !b)
        return 0;
    // The factor of 1 or -1 turns the order round: "0001" against "0002" is negative upwards and
    // positive downwards. A missing row counts as equal.
    return CompareText(a->text(nSortColIndex), b->text(nSortColIndex)) * nSortDescOrAsc;
}

void TFrmSubmissionMatrix::LVMatrixColumnClick(int column)
{
    nSortColIndex = column;
    // Must be worked out before nOriginalIndex takes the new column at the end. Clicking column 2
    // twice after column 0 gives 1, then -1; moving on to column 3 gives 1 again.
    nSortDescOrAsc = column == nOriginalIndex ? -nSortDescOrAsc : 1;
    // Remembered now, as taking the rows out of the list loses the current one.
    QTreeWidgetItem* current = LVMatrix->currentItem();
    QList<QTreeWidgetItem*> items;
    // Taking an item out hands it to this function without deleting it; addTopLevelItems gives it
    // back to the list.
    while (LVMatrix->topLevelItemCount() > 0)
        items << LVMatrix->takeTopLevelItem(0);
    std::stable_sort(items.begin(), items.end(), [this](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        // Equal texts are never "less" in either direction, so the stable sort leaves them in
        // their former order. Sorting by sequence and then by a country keeps the sequences in
        // order within each mark.
        return CompareText(a->text(nSortColIndex), b->text(nSortColIndex)) * nSortDescOrAsc < 0;
    });
    {
        const QSignalBlocker block(LVMatrix);
        LVMatrix->addTopLevelItems(items);
        if (current)
            LVMatrix->setCurrentItem(current);
    }
    PaintRows(LVMatrix);
    nOriginalIndex = column;
}

// Gathers what the window shows at this moment. Labels are read from the widgets, so the export
// has the captions on screen, and the rows come in their sorted order. The hidden ATC pair is not
// among the pairs.
TTrackingExport TFrmSubmissionMatrix::ExportContent() const
{
    TTrackingExport e;
    e.Caption = windowTitle();
    e.CountryText = CbCountryList->currentText();
    e.Pairs = {{LblAgencyLable->text(), EdtAgency->text()}, {lbApplicant->text(), EdtApplicant->text()},
               {lbProduct->text(), EdtProduct->text()},     {lbProType->text(), EdtProcType->text()},
               {lbApp->text(), EdtAppNum->text()},          {lbSubmType->text(), EdtSubmType->text()},
               {lbSequence->text(), EdtSequNum->text()},    {lbTracking->text(), edtTracking->text()}};
    const QTreeWidgetItem* header = LVMatrix->headerItem();
    for (int c = 0; c < LVMatrix->columnCount(); ++c)
        e.Headings << header->text(c);
    for (int i = 0; i < LVMatrix->topLevelItemCount(); ++i) {
        QStringList row;
        for (int c = 0; c < LVMatrix->columnCount(); ++c)
            row << LVMatrix->topLevelItem(i)->text(c);
        e.Rows << row;
    }
    return e;
}

// Writes the file and reports the outcome in the result, without showing anything itself;
// btnExportClick does the talking. The ending decides, regardless of case, so "Table.HTM" is
// written as HTML.
TExportResult TFrmSubmissionMatrix::ExportTo(const QString& fileName)
{
    TExportResult r;
    const QString lower = fileName.toLower();
    const TTrackingExport content = ExportContent();
    if (lower.endsWith(QLatin1String(".txt")) || lower.endsWith(QLatin1String(".htm"))
        || lower.endsWith(QLatin1String(".html"))) {
        const QStringList lines =
            lower.endsWith(QLatin1String(".txt")) ? TrackingTableTextLines(content) : TrackingTableHtmlLines(content);
        r.Successful = SaveExportLines(fileName, lines);
        if (!r.Successful)
            r.ErrorStr = QStringLiteral("The export file cannot be written: ") + fileName;
    } else if (lower.endsWith(QLatin1String(".xls")) || lower.endsWith(QLatin1String(".xlsx"))) {
        QString error;
        // The workbook goes to the name WorkbookFileName returns, which need not be the one passed
        // in.
        r.Successful = WriteTrackingTableWorkbook(WorkbookFileName(fileName), content, &error);
        if (!r.Successful)
            r.ErrorStr = Text("msg.chronology.report.export.excel.error");
    } else {
        // An unknown ending writes nothing and only yields the text naming the three expected
        // ones.
        r.ErrorStr = UnknownFileEndingText(fileName, {QStringLiteral(".txt"), QStringLiteral(".htm"), QStringLiteral(".xls")});
    }
    return r;
}

void TFrmSubmissionMatrix::btnExportClick()
{
    const QString file = AskFileName ? AskFileName(Text("str.export.tracking.table"), windowTitle()) : QString();
    // A cancelled dialog and an unset AskFileName both arrive as an empty name, and neither brings
    // a message.
    if (file.isEmpty())
        return;
    const TExportResult r = ExportTo(file);
    // For an .xls name this repeats the step in ExportTo, so the result dialog names and opens the
    // file that was really written.
    const QString written = file.toLower().endsWith(QLatin1String(".xls")) ? WorkbookFileName(file) : file;
    if (r.Successful) {
        if (ShowExported)
            ShowExported(Text("msg.submission.matrix.export.succ") + QStringLiteral(" ") + QChar(13) + written, written);
    } else if (Warn) {
        Warn(r.ErrorStr);
    }
}

void TFrmSubmissionMatrix::btnCloseClick()
{
    reject();
}
