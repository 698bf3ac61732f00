/*
 * Shows studies in a table, filters them by a search text and two study type boxes, selects the
 * clicked study's node in a tree, and passes the table on for export. The free functions hold the
 * rules for columns and matching and work without a window; the dialog turns their results into
 * rows. FormShow fills the table from StudyList, and each search empties and refills it. Every row
 * keeps a plain pointer to its list item, so the items have to outlive the rows. The caller sets
 * the list, the caption and the tree before showing the window.
 */
#include "properties/frmstudylist.h"
#include "properties/listsort.h"

#include "properties/studyexports.h"
#include "treeviews/treeimages.h"
#include "core/common/commontext.h"
#include "core/lang/dmlang.h"
#include "core/lang/messagedlg.h"
#include "core/lang/positions.h"
#include "core/exports/exportfile.h"
#include "core/model/applicationinfo.h"
#include "core/model/stfmodel.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtree.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Changes only a to z, by taking 32 from the code: "a" (97) becomes "A" (65). Other letters such
// as "é" stay as they are, so the search ignores case for plain Latin letters only.
QString AsciiUpper(const QString& s)
{
    QString out = s;
    for (QChar& c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return out;
}

// The second argument must already have gone through AsciiUpper, since only the first is converted
// here; a lower-case letter in it would never match. An empty text is found in everything.
bool Contains(const QString& where, const QString& upperText)
{
    return AsciiUpper(where).contains(upperText);
}

// A StudyID equal to this text marks an item that has no ID of its own to show; the comparison is
// exact, case included.
const QString kNodeExtension = QStringLiteral("node-extension");

} // namespace

// A single item with an ordinary ID is enough to keep the column. An empty list also gives true.
bool StudyListHidesStudyID(const TObjectList<TStudyListItem>& list)
{
    for (int i = 0; i < list.Count(); ++i)
        if (list[i]->StudyID != kNodeExtension)
            return false;
    return true;
}

// The number of texts must fit the columns ShowStudies sets up: two when the ID is hidden,
// otherwise three. In the three-column form an extension item titled "T" gives its type, "T" and
// an empty text, so its title stands in the ID column. The item must not be null.
QStringList StudyRowTexts(const TStudyListItem* item, bool hideStudyID)
{
    const bool extension = item->StudyID == kNodeExtension;
    if (hideStudyID)
        return {item->StudyType, item->StudyTitle};
    return {item->StudyType, extension ? item->StudyTitle : item->StudyID, extension ? QString() : item->StudyTitle};
}

// A study without node information or without STF data has no categories and never matches. The
// text is upper-cased here but not trimmed, so the caller passes it trimmed.
bool StudyCategoriesMatch(const TStudyListItem* study, const QString& text)
{
    const TSTFLeafInfo* stf = study && study->itemNodeInfo ? study->itemNodeInfo->STFLeafInfo : nullptr;
    if (!stf)
        return false;
    const QString t = AsciiUpper(text);
    return std::any_of(stf->STFCategoryList.cbegin(), stf->STFCategoryList.cend(), [&](const TSTFCategory* c) {
        return Contains(c->Name, t) || Contains(c->InfoType, t) || Contains(c->Value, t);
    });
}

QList<TStudyListItem*> SearchStudyList(const TObjectList<TStudyListItem>& list, const QString& text,
                                       bool nonclinical, bool clinical)
{
    QList<TStudyListItem*> rows;
    // With both types off the result is empty, even when there is no search text.
    if (!nonclinical && !clinical)
        return rows;
    // The edit box holds the hint as real text, so the hint has to count as no search. In that
    // case the whole list is returned and the type boxes are not consulted.
    const bool all = text == TFrmStudyList::SearchHint() || text.trimmed().isEmpty();
    const QString t = text.trimmed();
    const QString upper = AsciiUpper(t);
    for (int i = 0; i < list.Count(); ++i) {
        TStudyListItem* item = list[i];
        if (all) {
            rows << item;
            continue;
        }
        // The types are compared exactly. An item with any other type passes neither test and
        // appears only when there is no search text.
        const bool type = (item->StudyType == QLatin1String("Nonclinical") && nonclinical)
            || (item->StudyType == QLatin1String("Clinical") && clinical);
        // The categories get t rather than upper because StudyCategoriesMatch does its own
        // conversion.
        if (type && (Contains(item->StudyID, upper) || Contains(item->StudyTitle, upper) || StudyCategoriesMatch(item, t)))
            rows << item;
    }
    return rows;
}

// Both the grey text in the empty edit box and the mark by which the other methods recognise that
// nothing was entered.
QString TFrmStudyList::SearchHint()
{
    return QStringLiteral("Study ID, Study Title or Categories...");
}

TFrmStudyList::TFrmStudyList(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmStudyList"));
    setWindowTitle(QStringLiteral("Studies"));
    setFont(QFont(QStringLiteral("Segoe UI Symbol")));
    resize(760, 520);
    auto* top = new QVBoxLayout(this);
    pgcStudyView = new QTabWidget(this);
    pgcStudyView->setObjectName(QStringLiteral("pgcStudyView"));
    auto* page = new QWidget(pgcStudyView);
    page->setObjectName(QStringLiteral("tsStudyList"));
    pgcStudyView->addTab(page, QStringLiteral("Study List"));
    top->addWidget(pgcStudyView);
    auto* v = new QVBoxLayout(page);
    lbAppInfo = new QLabel(page);
    lbAppInfo->setObjectName(QStringLiteral("lbAppInfo"));
    v->addWidget(lbAppInfo);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Search String:"), page);
    label->setObjectName(QStringLiteral("lbSearch"));
    row->addWidget(label);
    edtSearch = new QLineEdit(SearchHint(), page);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    edtSearch->setStyleSheet(QStringLiteral("color: silver"));
    // Focus changes and the Enter key of the box are handled in eventFilter.
    edtSearch->installEventFilter(this);
    row->addWidget(edtSearch, 1);
    btnSearch = new QPushButton(QStringLiteral("Search"), page);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    row->addWidget(btnSearch);
    cbNonC = new QCheckBox(QStringLiteral("Nonclinical"), page);
    cbNonC->setObjectName(QStringLiteral("cbNonC"));
    cbNonC->setChecked(true);
    row->addWidget(cbNonC);
    cbClinical = new QCheckBox(QStringLiteral("Clinical"), page);
    cbClinical->setObjectName(QStringLiteral("cbClinical"));
    cbClinical->setChecked(true);
    row->addWidget(cbClinical);
    v->addLayout(row);
    lvStudyList = new QTreeWidget(page);
    lvStudyList->setObjectName(QStringLiteral("lvStudyList"));
    lvStudyList->setRootIsDecorated(false);
    lvStudyList->setSelectionMode(QAbstractItemView::SingleSelection);
    lvStudyList->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvStudyList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvStudyList->setContextMenuPolicy(Qt::CustomContextMenu);
    lvStudyList->header()->setSectionsClickable(true);
    // Mouse presses on the rows go to the viewport, so a filter on the tree widget itself would
    // not see them.
    lvStudyList->viewport()->installEventFilter(this);
    v->addWidget(lvStudyList, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnExportStudy = new QPushButton(QStringLiteral("Export"), this);
    btnExportStudy->setObjectName(QStringLiteral("btnExportStudy"));
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    buttons->addWidget(btnExportStudy);
    buttons->addWidget(btnOK);
    top->addLayout(buttons);
    pmStudyList = new QMenu(this);
    pmStudyList->setObjectName(QStringLiteral("pmStudyList"));
    ExportStudyList1 = pmStudyList->addAction(QStringLiteral("  &Export"));
    ExportStudyList1->setObjectName(QStringLiteral("ExportStudyList1"));

    connect(btnSearch, &QPushButton::clicked, this, [this] { btnSearchClick(); });
    // The clicked signal is sent for user actions but not for setChecked, so setting a box from
    // code starts no search.
    connect(cbNonC, &QCheckBox::clicked, this, [this] { cbNonCClick(); });
    connect(cbClinical, &QCheckBox::clicked, this, [this] { cbNonCClick(); });
    connect(lvStudyList, &QTreeWidget::itemClicked, this, [this] { lvStudyListClick(); });
    connect(lvStudyList->header(), &QHeaderView::sectionClicked, this, [this](int c) { lvStudyListColumnClick(c); });
    connect(lvStudyList, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // Run before the menu opens, so that the Export entry is already shown or hidden to suit
        // the selection.
        pmStudyListPopup();
        pmStudyList->popup(lvStudyList->viewport()->mapToGlobal(pos));
    });
    connect(btnExportStudy, &QPushButton::clicked, this, [this] { btnExportStudyClick(); });
    connect(ExportStudyList1, &QAction::triggered, this, [this] { ExportStudyList1Click(); });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    // Shared sort direction: ascending for every new window.
    m_ascending = true;
}

TFrmStudyList::~TFrmStudyList() = default;

// Each show event goes through FormShow and so lists all studies again.
void TFrmStudyList::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Handles focus and Enter for the search box and mouse presses for the table. All events but Enter
// are still passed on, so the widgets keep their normal behaviour.
bool TFrmStudyList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edtSearch) {
        if (event->type() == QEvent::FocusIn)
            edtSearchEnter();
        else if (event->type() == QEvent::FocusOut)
            edtSearchExit();
        else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Return is the main key and Enter the one on the number pad. If the event went on,
            // the dialog could use it to press its default button, which would close or export
            // instead of searching.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                btnSearchClick();
                return true; // swallowed
            }
        }
    } else if (lvStudyList && watched == lvStudyList->viewport() && event->type() == QEvent::MouseButtonPress) {
        // The event comes from the viewport, so its position is already in the coordinates that
        // itemAt expects.
        lvStudyListMouseDown(static_cast<QMouseEvent*>(event)->position().toPoint());
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmStudyList::FormShow()
{
    // Moves the window when at least one of the two values is set: a pane width of 200 and a top
    // of 50 put it at 220, 150. With neither set, the default placement stays.
    if (NavigationPaneWidth > 0 || MainWindowTop > 0)
        move(NavigationPaneWidth + 20, MainWindowTop + 100);
    lbAppInfo->setText(DisplayCaption);
    pgcStudyView->setCurrentIndex(0);
    // Has to come before the export button is set, which depends on the row count, and before the
    // language calls below, which work on the headings made here.
    ShowStudies();
    lvStudyList->setFocus();
    btnExportStudy->setEnabled(lvStudyList->topLevelItemCount() > 0);
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(this);
    ApplyPositionItems(this);
    const QString region = DmParse && DmParse->ApplicationInfo ? DmParse->ApplicationInfo->Region : QString();
    // In these regions the third heading takes its text from another form's caption. It is set
    // last, since both ShowStudies and the general language pass could overwrite it.
    if ((region == QLatin1String("eu") || region == QLatin1String("ca") || region == QLatin1String("za")
         || region == QLatin1String("gc"))
        && DmLang && lvStudyList->columnCount() > 2)
        lvStudyList->headerItem()->setText(2, DmLang->GetFormCaption(QStringLiteral("FrmNodeDetail")));
}

void TFrmStudyList::AddRow(TStudyListItem* item)
{
    auto* row = new QTreeWidgetItem(lvStudyList);
    const bool nonclinical = item->StudyType == QLatin1String("Nonclinical");
    row->setIcon(0, ImageListStudy().value(nonclinical ? 1 : 0));
    const QStringList texts = StudyRowTexts(item, InvisibleStudyID);
    // Column 0 holds only the icon, so the texts start one column further: the study type,
    // texts[0], goes to column 1.
    for (int i = 0; i < texts.size(); ++i)
        row->setText(i + 1, texts[i]);
    // Stored as void*, which ItemOf casts back; the two must stay in step. The row does not own
    // the item.
    row->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(item)));
}

// A null row, as when nothing is current or the click missed the rows, gives null, and the callers
// test for that.
TStudyListItem* TFrmStudyList::ItemOf(const QTreeWidgetItem* row) const
{
    return row ? static_cast<TStudyListItem*>(row->data(0, Qt::UserRole).value<void*>()) : nullptr;
}

// Lists every study, whatever the search text and the boxes say, and sets up the columns anew.
void TFrmStudyList::ShowStudies()
{
    lvStudyList->clear();
    // Decided before the headings and rows because both depend on it. Later searches only add rows
    // and use the same value, so their texts fit the columns made here.
    InvisibleStudyID = StudyListHidesStudyID(StudyList);
    QStringList headings{QString(), QStringLiteral("Study Type"), QStringLiteral("Study ID")};
    if (!InvisibleStudyID)
        headings << QStringLiteral("Title");
    lvStudyList->setColumnCount(headings.size());
    lvStudyList->setHeaderLabels(headings);
    lvStudyList->setColumnWidth(0, 25);
    lvStudyList->setColumnWidth(1, 100);
    lvStudyList->setColumnWidth(2, InvisibleStudyID ? 380 : 180);
    if (!InvisibleStudyID)
        lvStudyList->setColumnWidth(3, 380);
    for (int i = 0; i < StudyList.Count(); ++i)
        AddRow(StudyList[i]);
}

// The leading :: selects the free function; without it the method would call itself without end.
bool TFrmStudyList::StudyCategoriesMatch(const TStudyListItem* study, const QString& text) const
{
    return ::StudyCategoriesMatch(study, text);
}

// Empties the table first, so each way out leaves only rows that belong to the current search. The
// export button is set on every path to match whether there are rows.
void TFrmStudyList::btnSearchClick()
{
    lvStudyList->clear();
    // 2.
    if (!cbNonC->isChecked() && !cbClinical->isChecked()) {
        btnExportStudy->setEnabled(false);
        return;
    }
    // 3.
    const QString raw = edtSearch->text();
    // The text is compared before trimming because the hint is recognised only as a whole. Blanks
    // alone count as no search.
    if (raw == SearchHint() || raw.trimmed().isEmpty()) {
        ShowStudies();
        btnExportStudy->setEnabled(lvStudyList->topLevelItemCount() > 0);
        return;
    }
    // 4.
    for (TStudyListItem* item : SearchStudyList(StudyList, raw, cbNonC->isChecked(), cbClinical->isChecked()))
        AddRow(item);
    const bool any = lvStudyList->topLevelItemCount() > 0;
    btnExportStudy->setEnabled(any);
    // The message appears only after a real search; an empty StudyList or two cleared boxes give
    // an empty table without one.
    if (!any)
        ExportPrompts().MessageDlg(ExportCommonStr(QStringLiteral("msg.no.search.results")),
                                   QString::fromLatin1(MainProgramMessageTitle), mtInformation, TMsgDlgButtons{mbOK},
                                   true);
}

void TFrmStudyList::cbNonCClick()
{
    btnSearchClick();
}

void TFrmStudyList::edtSearchEnter()
{
    // Only the hint is removed; a text the user typed earlier stays when the box is entered again.
    if (edtSearch->text() == SearchHint()) {
        edtSearch->clear();
        edtSearch->setStyleSheet(QStringLiteral("color: black"));
    }
}

void TFrmStudyList::edtSearchExit()
{
    // Blanks alone are replaced by the hint as well, so an unfocused box never looks empty.
    if (edtSearch->text().trimmed().isEmpty()) {
        edtSearch->setStyleSheet(QStringLiteral("color: silver"));
        edtSearch->setText(SearchHint());
    }
}

// Runs after lvStudyListMouseDown has handled the press. Unlike that method it also marks the node
// for flashing and scrolls it into view.
void TFrmStudyList::lvStudyListClick()
{
    TStudyListItem* item = ItemOf(lvStudyList->currentItem());
    if (!item || !vstTree || !item->studyNode)
        return;
    if (RestoreNavigationPane)
        RestoreNavigationPane();
    // Set before the selection changes, so that anything the selection sets off already finds the
    // mark.
    if (item->itemNodeInfo)
        item->itemNodeInfo->NeedFlash = true;
    vstTree->SetSelected(item->studyNode, true);
    vstTree->SetFocusedNode(item->studyNode);
    vstTree->ScrollIntoView(item->studyNode, true);
}

// Runs on the press of any mouse button, so opening the context menu over a row also moves the
// tree to that study. A press below the last row finds no item and does nothing.
void TFrmStudyList::lvStudyListMouseDown(const QPoint& pos)
{
    TStudyListItem* item = ItemOf(lvStudyList->itemAt(pos));
    if (!item)
        return;
    if (ShowOutlineView)
        ShowOutlineView();
    if (vstTree && item->studyNode) {
        vstTree->SetFocusedNode(item->studyNode);
        vstTree->SetSelected(item->studyNode, true);
    }
}

void TFrmStudyList::lvStudyListColumnClick(int column)
{
    // Column 0 has only icons and no text to sort by.
    if (column <= 0)
        return;
    SortRowsBySizeTexts(lvStudyList, column, m_ascending);
}

void TFrmStudyList::pmStudyListPopup()
{
    // Without a selected row the menu's only entry is hidden.
    ExportStudyList1->setVisible(!lvStudyList->selectedItems().isEmpty());
}

// Uses the application's caption as the report title and proposes the window title as the file
// name. An empty name means that no file was chosen, and nothing is exported.
void TFrmStudyList::btnExportStudyClick()
{
    const QString title = DmParse && DmParse->ApplicationInfo ? DmParse->ApplicationInfo->Caption : QString();
    const QString name =
        ReportSaveFileName()(this, ExportCommonStr(QStringLiteral("str.export.study.list")), windowTitle());
    if (name.isEmpty())
        return;
    ExportReportListByName(name, lvStudyList, title, TStudyExportOptions{false, false});
}

// Differs from the button in three ways: the proposed name is fixed, the title is DisplayCaption,
// and the first export option is true.
void TFrmStudyList::ExportStudyList1Click()
{
    const QString name = ReportSaveFileName()(this, QStringLiteral("Export Study List"), QStringLiteral("Studies"));
    if (name.isEmpty())
        return;
    ExportReportListByName(name, lvStudyList, DisplayCaption, TStudyExportOptions{true, false});
}
