/*
 * Drives the window that lists checksum verification results, shows the details of the selected
 * one, and exports the list as HTML or a workbook. Each list row keeps a pointer to its leaf
 * entry, so the detail fields and the report read checksums and status from the entry rather than
 * from the row texts. Closing only hides the window, so its rows and sort direction are still
 * there at the next show. Every show runs FormShow, which renews the texts in the current language
 * and rebuilds the status line from the text the label held. An export collects headings and rows
 * from the list as it is sorted at that moment, and the file name's ending picks the writer.
 */
#include "properties/frmverifyresult.h"

#include "core/common/commontext.h"
#include "core/common/offlineworkspace.h"
#include "core/exports/exportfile.h"
#include "core/exports/workbook.h"
#include "core/lang/dmlang.h"
#include "core/lang/positions.h"
#include "core/lang/savefiledialog.h"
#include "core/online/documenturl.h"
#include "parsing/displayformat.h"
#include "parsing/dmparse.h"
#include "properties/frmdetail.h"
#include "properties/propertieshost.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kTitle = QStringLiteral("TESSARA Fyldo Viewer");
// Stands in at construction, and again in FormShow when the language data gives no text for the
// status label.
const QString kDesignStatus =
    QStringLiteral("You can minimize this window and continue your work while the verification is in progress.");

// Gives an empty string when no language object is set, so callers that build on the text check it
// for being empty or accept a blank.
QString Str(const char* key)
{
    return DmLang ? DmLang->GetCommonStr(QString::fromLatin1(key)) : QString();
}

QString FormStr(const char* component)
{
    return DmLang ? DmLang->GetFormStr(QStringLiteral("FrmVerifyResult"), QString::fromLatin1(component),
                                       QStringLiteral("Caption"))
                  : QString();
}

// Shows a box with a single OK button through the replaceable export prompts. With no MessageDlg
// set it shows nothing and returns 0.
int Message(const QString& text, TMsgDlgType type)
{
    auto& p = ExportPrompts();
    return p.MessageDlg ? p.MessageDlg(text, kTitle, type, TMsgDlgButtons{mbOK}, true) : 0;
}

// The text after the first ":" and the two characters that follow it.
QString AfterColon(const QString& piece)
{
    // Only the first colon counts, so a time keeps its own: "Start: [10:00]" gives "10:00]".
    // Without a colon, or with too little text after it, the result is empty.
    const int colon = piece.indexOf(QChar(u':'));
    return colon < 0 ? QString() : piece.mid(colon + 3);
}

QString LessLast(const QString& text, int n)
{
    // The lower bound of 0 matters because QString::left returns the whole string for a negative
    // length. A text shorter than n must come out empty instead.
    return text.left(qMax(0, int(text.size()) - n));
}

QString Blank(const QString& v)
{
    // The space entity is added outside HtmlEscape, which would otherwise turn its ampersand into
    // visible text. It keeps a blank cell from being written empty.
    return v.trimmed().isEmpty() ? QStringLiteral("&nbsp;") : HtmlEscape(v);
}

// Turns a form label into a column heading: the accelerator mark goes wherever it stands, the
// colon only at the end. "&Title:" becomes "Title".
QString LessColon(QString caption)
{
    caption.remove(QChar(u'&'));
    if (caption.endsWith(QChar(u':')))
        caption.chop(1);
    return caption;
}

// A list row that remembers its entry. The row does not delete the entry, so the entry has to
// outlive the row or the list must be cleared first.
class TVerifyRow : public QTreeWidgetItem
{
public:
    explicit TVerifyRow(TLeafInfo* entry) : Entry(entry) {}
    TLeafInfo* Entry;
};

} // namespace

// ---------------------------------------------------------------- texts

QString RebuildVerifyStatusLine(const QString& remembered, const QString& designText, const QString& completedLong,
                                const QString& canceled)
{
    // No colon means the label held no values, so the plain design text is used.
    if (!remembered.contains(QChar(u':')))
        return designText;
    // The words before the first colon tell whether the line already matches the completed text of
    // the current language. If they do, the line is kept unchanged; otherwise its values are
    // pulled out and set into the current template.
    const QString head = remembered.section(QChar(u':'), 0, 0);
    if (!completedLong.isEmpty() && completedLong.startsWith(head, Qt::CaseInsensitive))
        return remembered;
    // Pieces that are blank after trimming are dropped, so a closing ";" does not change the
    // count. That count decides which template is used: two pieces mean canceled, three mean
    // completed.
    QStringList pieces;
    for (const QString& p : remembered.trimmed().split(QChar(u';')))
        if (!p.trimmed().isEmpty())
            pieces << p.trimmed();
    if (pieces.size() == 2) {
        const QString start = LessLast(AfterColon(pieces[0]), 1);
        const QString tail = AfterColon(pieces[1]);
        // The end value may be followed by a parenthesis. "End: [11:30] (12)" leaves the tail
        // "11:30] (12)" with the parenthesis at 7, and cutting at 5 also removes the bracket and
        // the space, giving "11:30". Without a parenthesis only the last character goes.
        const int paren = tail.indexOf(QChar(u'('));
        const QString end = paren < 0 ? LessLast(tail, 1) : tail.left(qMax(0, paren - 2));
        return FormatPercentS(canceled, {start, end});
    }
    if (pieces.size() == 3) {
        // The last piece loses two characters, its closing mark and the end of the sentence:
        // "Errors: [3]." becomes "3]." and then "3". The first two pieces lose one each.
        return FormatPercentS(completedLong, {LessLast(AfterColon(pieces[0]), 1), LessLast(AfterColon(pieces[1]), 1),
                                                LessLast(AfterColon(pieces[2]), 2)});
    }
    return designText;
}

// ---------------------------------------------------------------- exports

QStringList VerifyReportHtmlLines(const QString& application, const QStringList& headings,
                                  const QList<TVerifyReportRow>& rows)
{
    QStringList l{QStringLiteral("<html>"), QStringLiteral("<head>"), QStringLiteral("<title>"),
                  HtmlEscape(application), QStringLiteral("</title>"), QStringLiteral("</head>"),
                  QStringLiteral("<body>"),
                  QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"1\">")};
    // The label cell plus a cell spanning six columns makes seven, the number of cells ReportRows
    // puts in a row.
    l << QStringLiteral("<tr>")
      << QStringLiteral("<td><b>") + HtmlEscape(Str("ectd.application.number")) + QStringLiteral(": </b></td>")
      << QStringLiteral("<td colspan=\"6\">") + HtmlEscape(application) + QStringLiteral("</td>")
      << QStringLiteral("</tr>");
    l << QStringLiteral("<tr>");
    for (const QString& h : headings)
        l << QStringLiteral("<td><b>") + HtmlEscape(h) + QStringLiteral("</b></td>");
    l << QStringLiteral("</tr>");
    for (const TVerifyReportRow& r : rows) {
        l << QStringLiteral("<tr>");
        for (int c = 0; c < r.size(); ++c) {
            // The checksums are written as they are, also when empty.
            const QString v = c >= 5 ? HtmlEscape(r[c]) : Blank(r[c]);
            l << QStringLiteral("<td>") + v + QStringLiteral("</td>");
        }
        l << QStringLiteral("</tr>");
    }
    l << QStringLiteral("</table>") << QStringLiteral("</body>") << QStringLiteral("</html>");
    return l;
}

bool WriteVerifyReportWorkbook(const QString& fileName, const QString& application, const QStringList& headings,
                               const QList<TVerifyReportRow>& rows, QString& error)
{
    // Writes the report with the application line in row 0, the headings in row 1 and the data
    // from row 2 on. Column 0 holds nothing but the start of the merged line, so cell c of a
    // report row lands in column c + 1. On failure the error text comes from the workbook and the
    // result is false.
    TTextWorkbook book(fileName);
    if (!book.IsOpen()) {
        error = book.Error();
        return false;
    }
    QList<int> widths(8, 0);
    // Keeps the longest text length per column. The callers stop at c < 7, so the index c + 1
    // stays within the eight entries.
    auto note = [&](int column, const QString& text) { widths[column] = qMax(widths[column], int(text.size())); };
    bool ok = book.Merge(0, 0, 0, 7, Str("ectd.application.number") + QStringLiteral(": ") + application);
    for (int c = 0; ok && c < headings.size() && c < 7; ++c) {
        ok = book.Write(1, c + 1, headings[c]);
        note(c + 1, headings[c]);
    }
    // The ok flag in each loop condition ends all writing at the first failed cell, so the error
    // read below belongs to that failure.
    for (int r = 0; ok && r < rows.size(); ++r) {
        for (int c = 0; ok && c < rows[r].size() && c < 7; ++c) {
            ok = book.Write(r + 2, c + 1, rows[r][c]);
            note(c + 1, rows[r][c]);
        }
    }
    // The width is the longest text plus 2, held between 4 and 120. Column 0 has no noted text, so
    // 0 + 2 is raised to 4; a title of 200 characters is cut back to 120.
    for (int c = 0; ok && c < 8; ++c)
        book.SetColumnWidth(c, qBound(4, widths[c] + 2, 120));
    // A failed write skips Save because the test stops at the first true part.
    if (!ok || !book.Save()) {
        error = book.Error();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- window

TFrmVerifyResult::TFrmVerifyResult(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmVerifyResult"));
    setWindowTitle(QStringLiteral("Checksum Verification Report"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(780, 560);
    auto* top = new QVBoxLayout(this);

    LblStatus = new QLabel(kDesignStatus, this);
    LblStatus->setObjectName(QStringLiteral("LblStatus"));
    LblStatus->setWordWrap(true);
    top->addWidget(LblStatus);

    lvHistory = new QTreeWidget(this);
    lvHistory->setObjectName(QStringLiteral("lvHistory"));
    lvHistory->setRootIsDecorated(false);
    lvHistory->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvHistory->setSelectionMode(QAbstractItemView::SingleSelection);
    lvHistory->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvHistory->setAllColumnsShowFocus(true);
    lvHistory->setUniformRowHeights(true);
    // The first two headers are empty because those columns carry icons only. ReportHeadings
    // relies on this to leave them out of the export.
    lvHistory->setHeaderLabels({QString(), QString(), QStringLiteral("Sequence"), QStringLiteral("Leaf ID"),
                                QStringLiteral("Operation"), QStringLiteral("Title")});
    const int widths[] = {20, 20, 80, 111, 93, 418};
    for (int c = 0; c < 6; ++c)
        lvHistory->setColumnWidth(c, widths[c]);
    lvHistory->header()->setSectionsClickable(true);
    connect(lvHistory->header(), &QHeaderView::sectionClicked, this, [this](int c) { lvHistoryColumnClick(c); });
    // Both signals are needed: clicking the row that is already current does not raise
    // currentItemChanged, and moving with the keyboard does not raise itemClicked.
    connect(lvHistory, &QTreeWidget::itemClicked, this, [this] { lvHistoryClick(); });
    connect(lvHistory, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* cur, QTreeWidgetItem*) { lvHistoryChange(cur); });
    top->addWidget(lvHistory, 1);

    gbDetail = new QGroupBox(QStringLiteral("Detail"), this);
    gbDetail->setObjectName(QStringLiteral("gbDetail"));
    auto* grid = new QGridLayout(gbDetail);
    // Creates a label and its read-only field and stores both through the member references. The
    // span counts grid columns from the field's own, so 3 stretches it over columns 1 to 3, while
    // the first row fits two pairs with a span of 1.
    auto pair = [&](QLabel*& label, const char* lname, const QString& text, QLineEdit*& edit, const char* ename,
                    int row, int col, int span) {
        label = new QLabel(text, gbDetail);
        label->setObjectName(QString::fromLatin1(lname));
        edit = new QLineEdit(gbDetail);
        edit->setObjectName(QString::fromLatin1(ename));
        edit->setReadOnly(true);
        grid->addWidget(label, row, col);
        grid->addWidget(edit, row, col + 1, 1, span);
    };
    pair(lbSequence, "lbSequence", QStringLiteral("Sequence:"), EdtSequence, "EdtSequence", 0, 0, 1);
    pair(lbID, "lbID", QStringLiteral("ID:"), EdtId, "EdtId", 0, 2, 1);
    pair(lbVResult, "lbVResult", QStringLiteral("Verification Result:"), EdtVS, "EdtVS", 1, 0, 3);
    pair(lbTitle, "lbTitle", QStringLiteral("Title:"), EdtTitle, "EdtTitle", 2, 0, 3);
    pair(lbLocation, "lbLocation", QStringLiteral("File Location:"), EdtFile, "EdtFile", 3, 0, 3);
    EdtFile->setReadOnly(false);
    pair(lbCS, "lbCS", QStringLiteral("Stated Checksum:"), EdtStatedChecksum, "EdtStatedChecksum", 4, 0, 3);
    pair(lbCCS, "lbCCS", QStringLiteral("Calculated Checksum:"), EdtActualChecksum, "EdtActualChecksum", 5, 0, 3);
    top->addWidget(gbDetail);

    auto* bottom = new QHBoxLayout;
    LblInfo = new QLabel(this);
    LblInfo->setObjectName(QStringLiteral("LblInfo"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    BtnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    btnExport = new QPushButton(QStringLiteral("Export"), this);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    auto* progress = new QVBoxLayout;
    progress->addWidget(LblInfo);
    progress->addWidget(ProgressBar1);
    bottom->addLayout(progress, 1);
    bottom->addWidget(BtnCancel);
    bottom->addWidget(btnExport);
    bottom->addWidget(btnOK);
    top->addLayout(bottom);
    // The progress controls stay hidden until ShowVerifyProgress is called with active set.
    LblInfo->setVisible(false);
    ProgressBar1->setVisible(false);
    BtnCancel->setVisible(false);
    connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { btnExportClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    FormCreate();
}

void TFrmVerifyResult::FormCreate()
{
    // 1 is the direction of the first sort; lvHistoryColumnClick reverses the sign after each one.
    // ShowCount at 0 makes the first FormShow use the design text.
    nSortDescOrAsc = 1;
    ShowCount = 0;
}

void TFrmVerifyResult::ClearAllEditValues()
{
    for (QLineEdit* e : {EdtSequence, EdtId, EdtVS, EdtStatedChecksum, EdtActualChecksum, EdtTitle, EdtFile})
        e->clear();
}

void TFrmVerifyResult::ClearRows()
{
    lvHistory->clear();
}

void TFrmVerifyResult::EmptyReport()
{
    // Removing the rows does not empty the detail fields, since lvHistoryChange returns early
    // without a row. They are cleared separately.
    ClearRows();
    ClearAllEditValues();
    QStringList pieces;
    for (const QString& p : LblStatus->text().trimmed().split(QChar(u';')))
        if (!p.trimmed().isEmpty())
            pieces << p.trimmed();
    const QString completedLong = Str("msg.checksum.verified.completed.long");
    // Only a completed line, which has three pieces, is rewritten: its first two values are kept
    // and the third becomes "0". Any other status stays, as it does when the language gives no
    // completed text.
    if (pieces.size() == 3 && !completedLong.isEmpty())
        LblStatus->setText(FormatPercentS(
            completedLong, {LessLast(AfterColon(pieces[0]), 1), LessLast(AfterColon(pieces[1]), 1), QStringLiteral("0")}));
}

void TFrmVerifyResult::ShowVerifyProgress(bool active, int maximum, int position, const QString& caption,
                                          const QString& info)
{
    if (active) {
        for (QWidget* w : {static_cast<QWidget*>(LblInfo), static_cast<QWidget*>(ProgressBar1),
                           static_cast<QWidget*>(BtnCancel)})
            if (w->isHidden())
                w->setVisible(true);
        // The maximum has to be set before the value, because QProgressBar ignores a value outside
        // its range. For the same reason the position is capped: 105 of 100 shows a full bar
        // rather than leaving the old value.
        if (ProgressBar1->maximum() != maximum)
            ProgressBar1->setMaximum(maximum);
        ProgressBar1->setValue(qMin(position, maximum));
        LblInfo->setText(info);
        if (windowTitle() != caption)
            setWindowTitle(caption);
    } else {
        LblInfo->setVisible(false);
        ProgressBar1->setVisible(false);
        BtnCancel->setVisible(false);
        LblInfo->clear();
        // The title outlasts the progress display and is also the base of the file name that
        // btnExportClick proposes.
        setWindowTitle(caption);
    }
}

void TFrmVerifyResult::ShowVerifyResultWindow()
{
    // Showing a hidden window runs FormShow through showEvent. One that is already shown is only
    // brought back from its minimized state, with its other state flags left alone.
    if (isHidden())
        show();
    setWindowState(windowState() & ~Qt::WindowMinimized);
}

void TFrmVerifyResult::AddVerifyResultItem(TLeafInfo* entry)
{
    // Entries with the operation "delete" get no row, and so do not appear in the exported report
    // either.
    if (!entry || entry->operation == QLatin1String("delete"))
        return;
    auto* row = new TVerifyRow(entry);
    row->setText(0, QStringLiteral(" "));
    row->setText(1, QStringLiteral(" "));
    row->setText(2, entry->SubmInfo ? entry->SubmInfo->SequenceNumber : QString());
    row->setText(3, entry->ID);
    row->setText(4, entry->operation);
    // A backbone file is listed by its url, other entries by their title. The tooltip repeats the
    // text for when the column is too narrow.
    row->setText(5, entry->ChecksumVerifyItem == cviBackboneFile ? entry->url : entry->title);
    row->setToolTip(5, row->text(5));
    IPropertiesHost* host = PropertiesHost();
    // Image 19 marks a successful check; every other status gets 20.
    row->setIcon(0, QIcon(host->TreeImage(entry->ChecksumVerifyStatus == cvsVerifiedSucc ? 19 : 20)));
    row->setIcon(1, QIcon(host->TreeImage(lvHistoryGetSubItemImage(entry))));
    // From here the list owns the row and deletes it when cleared.
    lvHistory->addTopLevelItem(row);
}

TLeafInfo* TFrmVerifyResult::EntryOfRow(const QTreeWidgetItem* row) const
{
    // The cast yields null for a null row as well as for an item of another class, so callers can
    // pass the current item without checking it.
    const auto* r = dynamic_cast<const TVerifyRow*>(row);
    return r ? r->Entry : nullptr;
}

int TFrmVerifyResult::lvHistoryGetSubItemImage(const TLeafInfo* entry) const
{
    return entry ? GetImageIndex(entry->url) : -1;
}

void TFrmVerifyResult::lvHistoryClick()
{
    lvHistoryChange(lvHistory->currentItem());
}

void TFrmVerifyResult::lvHistoryChange(QTreeWidgetItem* row)
{
    // Without an entry the fields keep what they last showed.
    TLeafInfo* e = EntryOfRow(row);
    if (!e)
        return;
    EdtSequence->setText(e->SubmInfo ? e->SubmInfo->SequenceNumber : QString());
    EdtId->setText(e->ID);
    // For the ptWWW protocol type the result field is left blank, though its colour is still set
    // from the status.
    const bool www = DmParse && DmParse->HandshakeMsgProtocolType == ptWWW;
    EdtVS->setText(www ? QString() : GetVerifyStatusText(e->ChecksumVerifyStatus));
    QPalette pal = EdtVS->palette();
    // Setting the colour without naming a group applies it to all of them, so red also shows while
    // the field is disabled, as FormShow leaves it.
    pal.setColor(QPalette::Text, e->ChecksumVerifyStatus == cvsVerifiedSucc ? Qt::black : Qt::red);
    EdtVS->setPalette(pal);
    EdtStatedChecksum->setText(e->checksum);
    EdtActualChecksum->setText(e->ActualChecksum);
    EdtTitle->setText(e->title);
    EdtFile->setText(e->ChecksumVerifyItem == cviBackboneFile ? e->url : GetLeafDocumentURL(e));
}

void TFrmVerifyResult::lvHistoryColumnClick(int column)
{
    // The two icon columns do not sort, and a click on them leaves the direction as it is.
    if (column < 2)
        return;
    // Taking an item out of the list hands its ownership to this method until addTopLevelItems
    // gives it back. Going from the top preserves the present order as input to the sort.
    QList<QTreeWidgetItem*> rows;
    while (lvHistory->topLevelItemCount() > 0)
        rows << lvHistory->takeTopLevelItem(0);
    nSortColIndex = column;
    auto texts = [](const QTreeWidgetItem* r) {
        QStringList t;
        for (int c = 0; c < r->columnCount(); ++c)
            t << r->text(c);
        return t;
    };
    const int dir = nSortDescOrAsc;
    // A stable sort keeps rows with equal texts in their previous order, so sorting by one column
    // and then another leaves the first as the order within ties.
    std::stable_sort(rows.begin(), rows.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        return CompareOfflineListTexts(texts(a), texts(b), column, dir) < 0;
    });
    // The direction is shared by all columns, not kept for each: after a first click sorts with 1,
    // the next sorts with -1, whichever column it hits.
    nSortDescOrAsc = -nSortDescOrAsc;
    lvHistory->addTopLevelItems(rows);
}

void TFrmVerifyResult::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Qt also sends a show event when a minimized window is restored, so FormShow has to bear
    // being run repeatedly.
    FormShow();
}

void TFrmVerifyResult::FormShow()
{
    // The label must be read before the language strings and the design text are applied, since
    // its text is the only record here of the last run's values.
    const QString remembered = LblStatus->text();
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(this);
    QString design = FormStr("LblStatus");
    if (design.isEmpty())
        design = kDesignStatus;
    LblStatus->setText(design);
    // On the first show the design text stands, whatever the label held before. From the second
    // show on, the remembered values are carried into the current language.
    if (ShowCount > 0)
        LblStatus->setText(RebuildVerifyStatusLine(remembered, design, Str("msg.checksum.verified.completed.long"),
                                                   Str("msg.checksum.verified.canceled")));
    ++ShowCount;
    ApplyPositionItems(this);
    if (lvHistory->topLevelItemCount() > 0) {
        lvHistory->setCurrentItem(lvHistory->topLevelItem(0));
        // Called directly because setCurrentItem raises no signal when the first row is already
        // current, and the fields must be refilled in the new language.
        lvHistoryChange(lvHistory->topLevelItem(0));
    }
    // Runs on each show and covers EdtFile too, which the constructor leaves writable.
    for (QLineEdit* e : gbDetail->findChildren<QLineEdit*>())
        e->setEnabled(false);
}

void TFrmVerifyResult::closeEvent(QCloseEvent* event)
{
    // Refusing the event keeps Qt from carrying out the close itself; the window is hidden instead
    // and keeps its contents.
    event->ignore();
    FormClose();
}

void TFrmVerifyResult::FormClose()
{
    hide();
}

void TFrmVerifyResult::btnOKClick()
{
    hide();
}

void TFrmVerifyResult::BtnCancelClick()
{
    // Only passes the request on. The progress controls stay visible until ShowVerifyProgress is
    // called with active false.
    if (OnCancel)
        OnCancel();
}

QStringList TFrmVerifyResult::ReportHeadings() const
{
    QStringList h;
    for (int c = 0; c < lvHistory->columnCount(); ++c) {
        const QString t = lvHistory->headerItem()->text(c);
        // Skipping blank headers drops the icon columns. The four text columns and the three label
        // captions then make seven headings, in the same order as the cells of ReportRows.
        if (!t.trimmed().isEmpty())
            h << t;
    }
    h << LessColon(lbVResult->text()) << LessColon(lbCS->text()) << LessColon(lbCCS->text());
    return h;
}

QList<TVerifyReportRow> TFrmVerifyResult::ReportRows() const
{
    QList<TVerifyReportRow> rows;
    for (int i = 0; i < lvHistory->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* r = lvHistory->topLevelItem(i);
        const TLeafInfo* e = EntryOfRow(r);
        // The order is fixed by its users: the headings follow it, and the HTML writer treats
        // cells from index 5 on as the checksums.
        rows << TVerifyReportRow{r->text(2),
                                 r->text(3),
                                 r->text(4),
                                 r->text(5),
                                 e ? GetVerifyStatusText(e->ChecksumVerifyStatus) : QString(),
                                 e ? e->checksum : QString(),
                                 e ? e->ActualChecksum : QString()};
    }
    return rows;
}

bool TFrmVerifyResult::ExportReport(const QString& fileName)
{
    // The ending is compared in lower case, so "Report.HTML" works too. A name with any other
    // ending, ".htm" included, gets a warning and writes nothing.
    const QString lower = fileName.toLower();
    if (lower.endsWith(QLatin1String(".html"))) {
        if (!SaveExportLines(fileName, VerifyReportHtmlLines(DisplayCaption, ReportHeadings(), ReportRows()))) {
            Message(FormatPercentS(Str("msg.verify.report.cannot.write"), {fileName}), mtWarning);
            return false;
        }
        OpenExportedFile(fileName);
        return true;
    }
    if (lower.endsWith(QLatin1String(".xls")) || lower.endsWith(QLatin1String(".xlsx"))) {
        // The workbook may be written under a different name than the one asked for, so the file
        // opened afterwards has to be the target.
        const QString target = WorkbookFileName(fileName);
        QString error;
        if (!WriteVerifyReportWorkbook(target, DisplayCaption, ReportHeadings(), ReportRows(), error)) {
            Message(Str("msg.chronology.report.export.excel.error") + QStringLiteral("\r\n") + error, mtWarning);
            return false;
        }
        OpenExportedFile(target);
        return true;
    }
    Message(FormatPercentS(Str("msg.verify.report.unknown.ending"), {fileName}), mtWarning);
    return false;
}

void TFrmVerifyResult::btnExportClick()
{
    // An empty list gives no report, and no file name is asked for.
    if (lvHistory->topLevelItemCount() == 0)
        return;
    QString title = FormStr("btnExport");
    if (title.isEmpty())
        title = btnExport->text();
    const QString proposed = windowTitle() + QStringLiteral(".html");
    QString name;
    // A callback, when set, replaces the save dialog. Either way an empty name means that nothing
    // is exported.
    if (AskExportFileName) {
        name = AskExportFileName(proposed);
    } else {
        name = GetSaveFileNameOfKind(this, QStringLiteral("report"), title, proposed,
                                     QStringLiteral("Html Files (*.html);;Excel File (*.xls)"));
    }
    if (!name.isEmpty())
        ExportReport(name);
}
