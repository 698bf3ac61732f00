/*
 * Builds the review windows that list tasks and notes, together with the list, sorting, export and
 * date-range helpers they share. When first shown, a window reads its records from the review
 * service into its own list, and later filter changes work on that copy without another read. Each
 * change empties the tree and rebuilds it from the records that pass the privacy test and the
 * filters. A failed read is logged, kept in ServiceReadFailure and announced in a red label, while
 * the window still opens. Header clicks go through one sort function, and export hands over the
 * tree widget itself, so it works from the filtered and sorted rows.
 */
#include "review/windows/reviewreports.h"

#include "core/base/log.h"
#include "core/exports/listexports.h"
#include "core/lang/dmlang.h"
#include "core/lang/positions.h"
#include "core/lang/savefiledialog.h"
#include "core/model/applicationinfo.h"
#include "core/online/documenturl.h"
#include "parsing/dmparse.h"
#include "review/ovrixinterface.h"
#include "review/windows/notestaskshost.h"
#include "review/windows/notestree.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeZone>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Hands back the pointer it was given, typed as before, so a widget can be created, named and
// assigned in one expression.
template <class W>
W* Named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QString AllText()
{
    return ReviewText("str.all", "All");
}

// Fills `copy` with the window's own copies of the user items and returns pointers into it. The
// pointers last only until `copy` is cleared or filled again, so the combos built from them must
// be refilled after each call. Without a host or facade the result is empty, and the former copies
// are already gone.
QList<TUserNameItem*> UserItems(TObjectList<TUserNameItem>& copy, INotesTasksHost* host)
{
    copy.Clear();
    TOvrixInterface* facade = host ? host->Facade() : nullptr;
    const TObjectList<TUserNameItem>* items = facade ? facade->UserNameItems() : nullptr;
    QList<TUserNameItem*> list;
    if (!items)
        return list;
    for (int i = 0; i < items->Count(); ++i) {
        auto u = std::make_unique<TUserNameItem>();
        u->userName = (*items)[i]->userName;
        u->displayname = (*items)[i]->displayname;
        list.append(copy.Add(std::move(u)));
    }
    return list;
}

// Describes the open application for a service request, taking number and path from the parser.
// The task window asks with the current sequence, the note windows without one.
std::unique_ptr<TAnnotatedObject> ApplicationObject(bool withSequence)
{
    auto o = std::make_unique<TAnnotatedObject>();
    o->ectdNum = OvrixECTDNumOfParser();
    o->eCTDPath = OvrixECTDPathOfParser();
    // The parser can deliver the word "null" as text, which counts as no sequence, just like a
    // blank. " 0003 " is stored as "0003"; in the other cases ectdSeqNum keeps its initial value.
    const QString seq = OvrixEctdSeqNumOfParser().trimmed();
    if (withSequence && !seq.isEmpty() && seq != QLatin1String("null"))
        o->ectdSeqNum = seq;
    return o;
}

} // namespace

// Sorts a list by a column with the compare (by default case-insensitive text
// times the direction); rows that compare equal keep their order, selected
// rows stay selected. Each row's text is read once.
static void SortRows(QTreeWidget* list, int column, int direction, const TReviewRowCompare& compare)
{
    QTreeWidgetItem* root = list->invisibleRootItem();
    // Selection and current row are noted before takeChildren, because rows taken out of the tree
    // lose both.
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    QTreeWidgetItem* current = list->currentItem();
    struct TKeyed
    {
        QString Text;
        QTreeWidgetItem* Row;
    };
    std::vector<TKeyed> rows;
    rows.reserve(static_cast<size_t>(root->childCount()));
    for (QTreeWidgetItem* row : root->takeChildren())
        rows.push_back({row->text(column), row});
    // The direction is applied here alone, so a caller's own compare has to multiply by it itself.
    // With direction -1, "apple" against "Pear" turns from negative to positive, and "Pear" comes
    // first.
    const auto byText = [direction](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) * direction;
    };
    // Testing for less than zero keeps equal texts unordered against each other, as the sort
    // requires. Stability then leaves them in their former order in both directions; a descending
    // sort does not reverse them.
    std::stable_sort(rows.begin(), rows.end(), [&](const TKeyed& a, const TKeyed& b) {
        return (compare ? compare(a.Text, b.Text) : byText(a.Text, b.Text)) < 0;
    });
    QList<QTreeWidgetItem*> ordered;
    ordered.reserve(static_cast<qsizetype>(rows.size()));
    for (const TKeyed& r : rows)
        ordered.append(r.Row);
    root->addChildren(ordered);
    // NoUpdate moves the current row without touching the selection, which is restored separately
    // below.
    if (current)
        list->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    for (QTreeWidgetItem* row : selected)
        row->setSelected(true);
}

// A click on the column sorted last flips the direction, and another column starts ascending. From
// original 0 and direction 1, clicks on 2, 2 and 0 give 1, -1 and 1. The three references belong
// to the window and carry this state from click to click.
void ReviewListColumnClick(QTreeWidget* list, int column, int& sortCol, int& original, int& direction,
                           const TReviewRowCompare& compare)
{
    sortCol = column;
    // This must be worked out before `original` takes the new column, or each click would look
    // like a repeated one. Column and direction are also set before sorting, so a compare that
    // reads the window's fields sees the new values.
    direction = column == original ? -direction : 1;
    SortRows(list, column, direction, compare);
    original = column;
}

// Creates the plain, read-only table the windows use. `widths` may be shorter than `columns`: the
// task list passes seven widths for eight columns, and the last one keeps its default width.
QTreeWidget* MakeReviewList(QWidget* parent, const char* name, const QStringList& columns, const QList<int>& widths)
{
    auto* list = Named(new QTreeWidget(parent), name);
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setHeaderLabels(columns);
    for (int i = 0; i < widths.size(); ++i)
        list->setColumnWidth(i, widths[i]);
    // The windows sort on the header's sectionClicked signal, which is sent only for clickable
    // sections. The tree's own sorting stays off, so added rows remain in the order they were
    // given.
    list->header()->setSectionsClickable(true);
    return list;
}

QLabel* ReviewServiceStateLabel(QWidget* parent)
{
    auto* l = Named(new QLabel(parent), "lbServiceState");
    l->setWordWrap(true);
    // Plain text keeps angle brackets in a message from being taken as rich text.
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QStringLiteral("color: #b71c1c"));
    l->setVisible(false);
    return l;
}

// `failure` only decides whether the label shows; its wording is not displayed. The label carries
// `text`, or the general sentence when that is empty. An empty failure hides the label even if a
// text was passed.
void ShowReviewServiceState(QLabel* label, const QString& failure, const QString& text)
{
    label->setText(!text.isEmpty() ? text
                                   : ReviewText("msg.review.service.not.read",
                                                "The review service could not be read. Refresh to try again."));
    label->setVisible(!failure.isEmpty());
}

// ---------------------------------------------------------------- shared rules

bool TReviewListItem::operator<(const QTreeWidgetItem& other) const
{
    // An item outside a tree has no sort column to ask for, so column 0 is compared.
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    return QString::compare(text(column), other.text(column), Qt::CaseInsensitive) < 0;
}

// Serves the cell texts from m_texts and the object of column 0 from m_object, so neither goes
// through the base item's storage. Other roles, and the user role once m_object is null, come from
// the base class. A column beyond the stored texts yields an invalid value, not an error.
QVariant TReviewTextRow::data(int column, int role) const
{
    if (role == Qt::UserRole && column == 0 && m_object)
        return QVariant::fromValue(m_object);
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return TReviewListItem::data(column, role);
    return column >= 0 && column < m_texts.size() ? QVariant(m_texts.at(column)) : QVariant();
}

void TReviewTextRow::setData(int column, int role, const QVariant& value)
{
    if ((role != Qt::DisplayRole && role != Qt::EditRole) || column < 0) {
        // A value set from outside replaces the built-in object: with m_object cleared, data()
        // falls through to the base class and returns what is stored there next.
        if (role == Qt::UserRole && column == 0)
            m_object = nullptr;
        TReviewListItem::setData(column, role, value);
        return;
    }
    const QString text = value.toString();
    // An unchanged text ends here, so the view gets no change signal for it.
    if (column < m_texts.size() && m_texts.at(column) == text)
        return;
    // Fills the gap up to the column with empty texts. With two texts stored and column 4 written,
    // indexes 2, 3 and 4 are appended before the last one is set.
    while (m_texts.size() <= column)
        m_texts.append(QString());
    m_texts[column] = text;
    // The base setData is bypassed for texts, so the view has to be told of the change here.
    emitDataChanged();
}

// Picks the format from the ending of the chosen name, ignoring case: "Report.XLS" is Excel. The
// whole ending must match, so "report.xlsx" and "report.htm" both give rekNone.
TReviewExportKind ReviewExportKind(const QString& fileName)
{
    const QString lower = fileName.toLower();
    if (lower.endsWith(QLatin1String(".xls")))
        return rekExcel;
    if (lower.endsWith(QLatin1String(".txt")))
        return rekText;
    if (lower.endsWith(QLatin1String(".html")))
        return rekHtml;
    return rekNone;
}

// Capital MM is the month and small mm the minute; hh runs to 23 because the pattern has no AM/PM
// part. 14:07 therefore ends the name in "1407". Two exports within the same minute propose the
// same name.
QString ReviewExportName(const QString& prefix, const QDateTime& now)
{
    return prefix + now.toString(QStringLiteral("yyyyMMddhhmm"));
}

// Returns false when there is no host, no row, no chosen file name or no known ending, and
// otherwise the result of the export function. The proposed name ends in .html, but the name that
// comes back from the dialog decides the format.
bool ExportReviewList(QWidget* parent, INotesTasksHost* host, QTreeWidget* list, const QString& prefix)
{
    if (!host || list->topLevelItemCount() == 0)
        return false;
    const QString fileName = host->SaveFileName(parent, ReviewExportName(prefix, QDateTime::currentDateTime()) +
                                                            QStringLiteral(".html"));
    if (fileName.isEmpty())
        return false;
    const QString caption = host->ApplicationCaption();
    switch (ReviewExportKind(fileName)) {
    case rekExcel: return ExportListViewToExcel(fileName, list, caption);
    case rekText: return ExportListViewToText(fileName, list, caption);
    case rekHtml: return ExportListViewToHtml(fileName, list, caption);
    case rekNone: break;
    }
    // The endings named in this message are the ones ReviewExportKind knows; a format added there
    // has to be added here and in the switch as well.
    host->Message(parent,
                  UnknownFileEndingText(fileName, {QStringLiteral(".xls"), QStringLiteral(".txt"), QStringLiteral(".html")}),
                  mtWarning, TMsgDlgButtons{mbOK});
    return false;
}

TCheckedDateTime::TCheckedDateTime(QWidget* parent, const char* name) : QWidget(parent)
{
    // The name comes first because both children derive theirs from it: "DTPDueDateTo" gives
    // "DTPDueDateToCheck" and "DTPDueDateToEdit".
    setObjectName(QString::fromLatin1(name));
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    Check = new QCheckBox(this);
    Check->setObjectName(objectName() + QStringLiteral("Check"));
    Edit = new QDateTimeEdit(this);
    Edit->setObjectName(objectName() + QStringLiteral("Edit"));
    // Only the date is displayed, but DateTime() also returns the time set through SetDateTime.
    // The windows rely on this when they set an end to 23:59:59 so that it covers its whole day.
    Edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    Edit->setCalendarPopup(true);
    lay->addWidget(Check);
    lay->addWidget(Edit, 1);
    // Toggled also fires when code sets the box, clicked only when the user does. SetChecked can
    // therefore raise Changed but not CloseUp, and range warnings tied to CloseUp do not appear
    // while a window fills its fields.
    connect(Check, &QCheckBox::toggled, this, &TCheckedDateTime::Changed);
    connect(Check, &QCheckBox::clicked, this, &TCheckedDateTime::CloseUp);
    connect(Edit, &QDateTimeEdit::dateTimeChanged, this, &TCheckedDateTime::Changed);
    connect(Edit, &QDateTimeEdit::editingFinished, this, &TCheckedDateTime::CloseUp);
}

bool TCheckedDateTime::Checked() const { return Check->isChecked(); }
void TCheckedDateTime::SetChecked(bool on) { Check->setChecked(on); }
QDateTime TCheckedDateTime::DateTime() const { return Edit->dateTime(); }
void TCheckedDateTime::SetDateTime(const QDateTime& value) { Edit->setDateTime(value); }

// Both ends are inclusive and each counts only when its flag is on. With an end of 23:59:59, a
// time of 23:59:59 passes and midnight after it fails. When neither flag is on, even an unreadable
// time passes.
bool PassesDateRange(const QString& serviceTime, bool fromOn, const QDateTime& from, bool toOn, const QDateTime& to,
                     bool dateOnly)
{
    if (!fromOn && !toOn)
        return true;
    QDateTime t;
    if (!ReadServiceDateTime(serviceTime, t))
        return false; // only a checked date condition drops a time that does not read
    // Dropping the time makes the whole day count as its midnight. Something due at 15:30 becomes
    // 00:00 and still passes a range that starts at, say, 12:00 on the day before.
    if (dateOnly)
        t = QDateTime(t.date(), QTime(0, 0), Qt::UTC);
    // the pickers' values compared as written, like the service's times
    if (fromOn && t < QDateTime(from.date(), from.time(), Qt::UTC))
        return false;
    if (toOn && t > QDateTime(to.date(), to.time(), Qt::UTC))
        return false;
    return true;
}

// ---------------------------------------------------------------- tasks report

void TTaskFilter::Reset()
{
    StrObjects.clear();
    StrTaskCategory.clear();
    StrStatus.clear();
    StrRequester.clear();
    StrAssignTo.clear();
    // Invalid dates alone would not switch a condition off, since PassesDateRange looks at the
    // flags; these are what make a reset filter let all dates through.
    CreateTimeFrom = CreateTimeTo = DueDateFrom = DueDateTo = QDateTime();
    CreateFromOn = CreateToOn = DueFromOn = DueToOn = false;
}

// Conditions are joined with "and", and the first that fails drops the task. `allText` must be the
// same text the combos were filled with, because a choice equal to it means no condition.
bool TaskPassesReportFilter(const TTask* t, const TTaskFilter& f, const QString& userName, const QString& allText)
{
    const auto on = [&allText](const QString& v) { return !v.isEmpty() && v != allText; };
    // Tested ahead of the filters, so no choice in the window can bring another user's private
    // task into the list.
    if (IsOthersPrivateTask(t, userName))
        return false;
    const QString type = t->AnnotatedObject ? t->AnnotatedObject->objectType : QString();
    // The choice is a label and the type its beginning: a type "Leaf" matches "Leafs Only" but not
    // "STFLeafs Only". A task without an object has an empty type, which any label starts with, so
    // it stays listed.
    if (on(f.StrObjects) && !f.StrObjects.startsWith(type))
        return false;
    if (on(f.StrTaskCategory) && f.StrTaskCategory != t->taskCategory)
        return false;
    if (on(f.StrStatus) && f.StrStatus != t->status)
        return false;
    if (on(f.StrRequester) && f.StrRequester != t->createdBy)
        return false;
    if (on(f.StrAssignTo) && f.StrAssignTo != t->assignedTo)
        return false;
    if (!PassesDateRange(t->createTime, f.CreateFromOn, f.CreateTimeFrom, f.CreateToOn, f.CreateTimeTo))
        return false;
    // The last argument compares due dates by day, whereas create times above keep their time of
    // day.
    if (!PassesDateRange(t->dueDate, f.DueFromOn, f.DueDateFrom, f.DueToOn, f.DueDateTo, true))
        return false;
    return true;
}

TFrmTaskReport::TFrmTaskReport(QWidget* parent, INotesTasksHost* host) : QDialog(parent), m_host(host)
{
    setObjectName(QStringLiteral("FrmTaskReport"));
    setWindowTitle(QStringLiteral("Review Tasks Report"));
    resize(980, 560);
    auto* lay = new QVBoxLayout(this);
    auto* group = Named(new QGroupBox(QStringLiteral("Filters"), this), "gbFilters");
    auto* grid = new QGridLayout(group);
    CBShowObjects = Named(new QComboBox(group), "CBShowObjects");
    CBTaskCategory = Named(new QComboBox(group), "CBTaskCategory");
    CBStatus = Named(new QComboBox(group), "CBStatus");
    CBRequester = Named(new QComboBox(group), "CBRequester");
    CBAssignTo = Named(new QComboBox(group), "CBAssignTo");
    DTPCreateTimeFrom = new TCheckedDateTime(group, "DTPCreateTimeFrom");
    DTPCreateTimeTo = new TCheckedDateTime(group, "DTPCreateTimeTo");
    DTPDueDateFrom = new TCheckedDateTime(group, "DTPDueDateFrom");
    DTPDueDateTo = new TCheckedDateTime(group, "DTPDueDateTo");
    BtnClearAll = Named(new QPushButton(QStringLiteral("Clear All"), group), "BtnClearAll");
    const QList<QPair<QString, QWidget*>> rows = {
        {QStringLiteral("Objects:"), CBShowObjects},
        {QStringLiteral("Task Category:"), CBTaskCategory},
        {QStringLiteral("Status:"), CBStatus},
        {QStringLiteral("Requester:"), CBRequester},
        {QStringLiteral("Assign To:"), CBAssignTo},
        {QStringLiteral("Create Time (From):"), DTPCreateTimeFrom},
        {QStringLiteral("Create Time (To):"), DTPCreateTimeTo},
        {QStringLiteral("Due Date (From):"), DTPDueDateFrom},
        {QStringLiteral("Due Date (To):"), DTPDueDateTo}};
    for (int i = 0; i < rows.size(); ++i) {
        grid->addWidget(new QLabel(rows[i].first, group), i % 5, (i / 5) * 2);
        grid->addWidget(rows[i].second, i % 5, (i / 5) * 2 + 1);
    }
    grid->addWidget(BtnClearAll, 4, 3);
    lay->addWidget(group);
    lbServiceState = ReviewServiceStateLabel(this);
    lay->addWidget(lbServiceState);
    LVTasks = MakeReviewList(this, "LVTasks",
                       {QStringLiteral("Task Category"), QStringLiteral("Job Description"), QStringLiteral("Requestor"),
                        QStringLiteral("Assign To"), QStringLiteral("Due Date"), QStringLiteral("Create Time"),
                        QStringLiteral("Status"), QStringLiteral("Page")},
                       {100, 225, 75, 75, 90, 90, 100});
    lay->addWidget(LVTasks, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnExport = Named(new QPushButton(QStringLiteral("&Export..."), this), "BtnExport");
    BtnClose = Named(new QPushButton(QStringLiteral("&Close"), this), "BtnClose");
    buttons->addWidget(BtnExport);
    buttons->addWidget(BtnClose);
    lay->addLayout(buttons);
    for (QComboBox* c : {CBShowObjects, CBTaskCategory, CBStatus, CBRequester, CBAssignTo})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { CBShowObjectsChange(); });
    for (TCheckedDateTime* d : {DTPCreateTimeFrom, DTPCreateTimeTo, DTPDueDateFrom, DTPDueDateTo}) {
        // Changed has to reach the filter before CloseUp is handled, because CheckDateRanges reads
        // the dates from TaskFilter. Qt keeps that order: toggled comes before clicked, and a date
        // change before editingFinished.
        connect(d, &TCheckedDateTime::Changed, this, [this] { CBShowObjectsChange(); });
        connect(d, &TCheckedDateTime::CloseUp, this, [this, d] { CheckDateRanges(d); });
    }
    connect(BtnClearAll, &QPushButton::clicked, this, [this] { BtnClearAllClick(); });
    connect(BtnExport, &QPushButton::clicked, this, [this] { BtnExportClick(); });
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(LVTasks->header(), &QHeaderView::sectionClicked, this, [this](int c) { LVTasksColumnClick(c); });
    // Runs last, when all labels, buttons and columns of the form exist.
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(this);
}

TFrmTaskReport::~TFrmTaskReport() = default;

void TFrmTaskReport::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        // Set before FormShow so that a show event arriving during the fill does not start it
        // again. Later shows keep the tasks and filters as they are.
        m_shown = true;
        FormShow();
    }
}

// Reads the tasks and choices, fills the controls, then shows the unfiltered list sorted by column
// 0. Calling it again repeats the read and resets all filters.
void TFrmTaskReport::FormShow()
{
    ApplyPositionItems(this);
    // While this is set, CBShowObjectsChange returns at once. Otherwise each combo and date change
    // below would rebuild the list from half-filled controls.
    m_filling = true;
    const QString all = AllText();
    CBShowObjects->clear();
    const int bt = BackboneTypeOfParser();
    if (bt == btApplication || bt == btSubmission) {
        CBShowObjects->addItems({all, QStringLiteral("Leafs Only"), QStringLiteral("Sections Only"),
                                 QStringLiteral("Moduless Only"), QStringLiteral("Submissions Only")});
        if (DmParse && DmParse->ApplicationInfo && DmParse->ApplicationInfo->ContainSTF)
            CBShowObjects->addItems({QStringLiteral("STFLeafs Only"), QStringLiteral("STFSections Only"),
                                     QStringLiteral("STFComposites Only")});
    } else {
        CBShowObjects->addItems({all, QStringLiteral("NeeSLeafs Only"), QStringLiteral("NeeSSections Only")});
    }
    if (m_host) {
        m_host->SetComboDropDownWidth(CBRequester, 200);
        m_host->SetComboDropDownWidth(CBAssignTo, 200);
    }
    TOvrixInterface* facade = m_host ? m_host->Facade() : nullptr;
    QStringList categories, statuses;
    QString failure;
    if (facade) {
        // The calls share one try, so a failure leaves what was read before it. If the statuses
        // fail, the categories are still offered, the status combo holds only the "All" entry, and
        // Tasks keeps its former content.
        try {
            categories = facade->GetAllTaskCategories();
            statuses = facade->GetAllTaskStatuses();
            const auto object = ApplicationObject(true);
            Tasks = facade->GetAllTasks(object.get());
        } catch (const EReviewServiceError& e) {
            LogError(QStringLiteral("TFrmTaskReport.FormShow() error message: ") + e.Message());
            failure = e.Message();
        }
    }
    ServiceReadFailure = failure;
    ShowReviewServiceState(lbServiceState, failure);
    CBTaskCategory->clear();
    CBTaskCategory->addItem(all);
    CBTaskCategory->addItems(categories);
    CBStatus->clear();
    CBStatus->addItem(all);
    CBStatus->addItems(statuses);
    // m_users owns the copies behind both combos, so they are refilled together right after it.
    const QList<TUserNameItem*> users = UserItems(m_users, m_host);
    FillUserCombo(CBRequester, users, true);
    FillUserCombo(CBAssignTo, users, true);
    for (QComboBox* c : {CBShowObjects, CBTaskCategory, CBStatus, CBRequester, CBAssignTo})
        c->setCurrentIndex(c->count() > 0 ? 0 : -1);
    // The ends get the last second of today and the starts the midnight one month back. They are
    // only proposals: the boxes are cleared afterwards, so no date restricts the list until the
    // user ticks one.
    const QDate today = QDate::currentDate();
    for (TCheckedDateTime* d : {DTPCreateTimeTo, DTPDueDateTo})
        d->SetDateTime(QDateTime(today, QTime(23, 59, 59)));
    for (TCheckedDateTime* d : {DTPCreateTimeFrom, DTPDueDateFrom})
        d->SetDateTime(QDateTime(today.addMonths(-1), QTime(0, 0, 0)));
    for (TCheckedDateTime* d : {DTPCreateTimeFrom, DTPCreateTimeTo, DTPDueDateFrom, DTPDueDateTo})
        d->SetChecked(false);
    m_filling = false;
    // An empty filter equals what ReadFilter would give now, with each combo on its first entry
    // and no date ticked.
    TaskFilter.Reset();
    ShowTasks();
    // Presetting column 0 as the one sorted last makes the call below count as a repeated click,
    // which turns direction 1 into -1.
    nOriginalIndex = 0;
    nSortDescOrAsc = 1;
    LVTasksColumnClick(0); // column 0 descending
}

// Copies the controls into TaskFilter. Objects, category and status are taken as the displayed
// text, "All" included.
void TFrmTaskReport::ReadFilter()
{
    TaskFilter.Reset();
    TaskFilter.StrObjects = CBShowObjects->currentText();
    TaskFilter.StrTaskCategory = CBTaskCategory->currentText();
    TaskFilter.StrStatus = CBStatus->currentText();
    // Tasks store user names while the combos show display names, so the user is fetched from the
    // combo's item. Entry 0 stands for all users and becomes an empty name, which the filter
    // treats as no condition.
    const auto user = [](QComboBox* c) {
        const TUserNameItem* u = c->currentIndex() > 0 ? UserItemOfCombo(c, c->currentIndex()) : nullptr;
        return u ? u->userName : QString();
    };
    TaskFilter.StrRequester = user(CBRequester);
    TaskFilter.StrAssignTo = user(CBAssignTo);
    TaskFilter.CreateTimeFrom = DTPCreateTimeFrom->DateTime();
    TaskFilter.CreateTimeTo = DTPCreateTimeTo->DateTime();
    TaskFilter.DueDateFrom = DTPDueDateFrom->DateTime();
    TaskFilter.DueDateTo = DTPDueDateTo->DateTime();
    TaskFilter.CreateFromOn = DTPCreateTimeFrom->Checked();
    TaskFilter.CreateToOn = DTPCreateTimeTo->Checked();
    TaskFilter.DueFromOn = DTPDueDateFrom->Checked();
    TaskFilter.DueToOn = DTPDueDateTo->Checked();
}

void TFrmTaskReport::CBShowObjectsChange()
{
    if (m_filling)
        return;
    ReadFilter();
    ShowTasks();
}

// Rebuilds the rows from Tasks and TaskFilter without contacting the service. Rows come in the
// order of Tasks; sorting is a separate step, which FormShow does after its call.
void TFrmTaskReport::ShowTasks()
{
    LVTasks->clear();
    const QString user = m_host && m_host->User() ? m_host->User()->userName : QString();
    const QString all = AllText();
    TOvrixInterface* facade = m_host ? m_host->Facade() : nullptr;
    QList<QTreeWidgetItem*> rows;
    for (int i = 0; i < Tasks.Count(); ++i) {
        TTask* t = Tasks[i];
        if (!TaskPassesReportFilter(t, TaskFilter, user, all))
            continue;
        auto* item = new TReviewListItem(
            QStringList{t->taskCategory, t->jobDescription, UserDisplayName(facade, t->createdBy),
                        UserDisplayName(facade, t->assignedTo), FormatServiceDateTime(t->dueDate),
                        FormatServiceDateTime(t->createTime), t->status,
                        t->AnnotatedObject ? t->AnnotatedObject->pageNum : QString()});
        // The row only borrows the task, which stays owned by Tasks. The pointer must not be used
        // after Tasks has been replaced.
        item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(t)));
        rows.append(item);
    }
    LVTasks->addTopLevelItems(rows);
}

// Checks the create pair, then the due pair, and unticks one end of a pair whose end lies before
// its start. It reads the dates last copied by ReadFilter. A pair on the same day passes with the
// preset times, since 23:59:59 is not before 00:00:00.
void TFrmTaskReport::CheckDateRanges(TCheckedDateTime* sender)
{
    const auto check = [this, sender](TCheckedDateTime* from, TCheckedDateTime* to, const QDateTime& f,
                                      const QDateTime& t, const char* key, const char* fallback) {
        if (!(from->Checked() && to->Checked() && t < f))
            return;
        if (m_host)
            m_host->Message(this, ReviewText(key, fallback), mtWarning, TMsgDlgButtons{mbOK});
        // The control the user just changed is the one given up. If the sender belongs to the
        // other pair, the "to" end is unticked instead.
        TCheckedDateTime* used = sender == from || sender == to ? sender : to;
        used->SetChecked(false);
        used->setFocus();
        CBShowObjectsChange();
    };
    check(DTPCreateTimeFrom, DTPCreateTimeTo, TaskFilter.CreateTimeFrom, TaskFilter.CreateTimeTo,
          "msg.createtodate.before.createfromdate", "The create time (to) is before the create time (from).");
    check(DTPDueDateFrom, DTPDueDateTo, TaskFilter.DueDateFrom, TaskFilter.DueDateTo,
          "msg.duetodate.before.duefromdate", "The due date (to) is before the due date (from).");
}

void TFrmTaskReport::BtnClearAllClick()
{
    // Holds back the refresh for the single controls, so clearing them rebuilds the list once at
    // the end. The dates keep their values; only their boxes are cleared.
    m_filling = true;
    for (QComboBox* c : {CBShowObjects, CBTaskCategory, CBStatus, CBRequester, CBAssignTo})
        if (c->count() > 0)
            c->setCurrentIndex(0);
    for (TCheckedDateTime* d : {DTPCreateTimeFrom, DTPCreateTimeTo, DTPDueDateFrom, DTPDueDateTo})
        d->SetChecked(false);
    m_filling = false;
    CBShowObjectsChange();
}

void TFrmTaskReport::BtnExportClick()
{
    ExportReviewList(this, m_host, LVTasks, QStringLiteral("Task_Report_"));
}

void TFrmTaskReport::LVTasksColumnClick(int column)
{
    // Without a compare of its own, the list sorts dates by their displayed text too, not as
    // points in time.
    ReviewListColumnClick(LVTasks, column, nSortColIndex, nOriginalIndex, nSortDescOrAsc);
}

// ---------------------------------------------------------------- notes windows

bool NoteMatchesSearch(const TNote* note, const QString& text)
{
    // A blank search matches all notes. A search with other characters is used untrimmed, so a
    // leading space must occur in the note as well.
    if (text.trimmed().isEmpty())
        return true;
    const QString seq = note->annotatedObject ? note->annotatedObject->ectdSeqNum : QString();
    // The search respects case: "Dose" does not find "dose". The author is matched by the stored
    // user name, which can differ from the display name in the Author column.
    return note->comment.contains(text, Qt::CaseSensitive) || note->author.contains(text, Qt::CaseSensitive) ||
           seq.contains(text, Qt::CaseSensitive);
}

TReviewNotesWindow::TReviewNotesWindow(QWidget* parent, INotesTasksHost* host, const char* name,
                                       const QString& caption)
    : QDialog(parent), m_host(host)
{
    setObjectName(QString::fromLatin1(name));
    setWindowTitle(caption);
    resize(900, 520);
    auto* lay = new QVBoxLayout(this);
    // Left empty here for the filter group of the derived window, which also places the two date
    // controls. They are created in this class because LoadNotes and Visible use them.
    FilterLayout = new QHBoxLayout;
    lay->addLayout(FilterLayout);
    dtpTimeFrom = new TCheckedDateTime(this, "dtpTimeFrom");
    dtpTimeTo = new TCheckedDateTime(this, "dtpTimeTo");
    lbServiceState = ReviewServiceStateLabel(this);
    lay->addWidget(lbServiceState);
    LVComments = MakeReviewList(this, "LVComments",
                          {QStringLiteral("Comment"), QStringLiteral("Type"), QStringLiteral("Author"),
                           QStringLiteral("Create Time")},
                          {450, 80, 120, 130});
    lay->addWidget(LVComments, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnExport = Named(new QPushButton(QStringLiteral("&Export..."), this), "BtnExport");
    BtnClose = Named(new QPushButton(QStringLiteral("&Close"), this), "BtnClose");
    // Auto-default would let Enter in a field press one of these buttons, and so export or close
    // the window by accident.
    BtnExport->setAutoDefault(false);
    BtnClose->setAutoDefault(false);
    buttons->addWidget(BtnExport);
    buttons->addWidget(BtnClose);
    lay->addLayout(buttons);
    connect(BtnExport, &QPushButton::clicked, this, [this] { BtnExportClick(); });
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(LVComments->header(), &QHeaderView::sectionClicked, this, [this](int c) { LVCommentsColumnClick(c); });
}

TReviewNotesWindow::~TReviewNotesWindow() = default;

// Reads the notes and presets the date range to span those the user may see. On failure NotesList
// keeps its former content, and the range is still worked out from that. Derived windows must call
// it before they fill their rows.
void TReviewNotesWindow::LoadNotes()
{
    TOvrixInterface* facade = m_host ? m_host->Facade() : nullptr;
    QString failure;
    if (facade) {
        try {
            const auto object = ApplicationObject(false);
            NotesList = facade->GetAllNotes(object.get());
        } catch (const EReviewServiceError& e) {
            LogError(objectName() + QStringLiteral(".FormShow() error message: ") + e.Message());
            failure = e.Message();
        }
    }
    ServiceReadFailure = failure;
    ShowReviewServiceState(lbServiceState, failure);
    QDateTime earliest, latest;
    const QString user = m_host && m_host->User() ? m_host->User()->userName : QString();
    for (int i = 0; i < NotesList.Count(); ++i) {
        // Other users' private notes are left out so that the proposed range does not reach to
        // dates of notes missing from the list.
        if (IsOthersPrivateNote(NotesList[i], user))
            continue;
        QDateTime t;
        if (!ReadServiceDateTime(NotesList[i]->createTime, t))
            continue;
        // An invalid value means no time was found yet, so the first readable one sets both ends.
        // Notes from 09:30 on the 3rd and 16:45 on the 8th give the 3rd at 00:00:00 to the 8th at
        // 23:59:59. If no time can be read, both ends fall on today.
        if (!earliest.isValid() || t < earliest)
            earliest = t;
        if (!latest.isValid() || t > latest)
            latest = t;
    }
    const QDate today = QDate::currentDate();
    dtpTimeFrom->SetDateTime(QDateTime(earliest.isValid() ? earliest.date() : today, QTime(0, 0, 0)));
    dtpTimeTo->SetDateTime(QDateTime(latest.isValid() ? latest.date() : today, QTime(23, 59, 59)));
    // With both boxes off, notes whose create time cannot be read are listed as well; ticking
    // either box drops them.
    dtpTimeFrom->SetChecked(false);
    dtpTimeTo->SetChecked(false);
}

// The test both note windows share, made before the author or the search text is looked at. It
// reads the date controls directly, so a change there counts from the next fill.
bool TReviewNotesWindow::Visible(const TNote* note) const
{
    const QString user = m_host && m_host->User() ? m_host->User()->userName : QString();
    if (IsOthersPrivateNote(note, user))
        return false;
    return PassesDateRange(note->createTime, dtpTimeFrom->Checked(), dtpTimeFrom->DateTime(), dtpTimeTo->Checked(),
                           dtpTimeTo->DateTime());
}

// Copies the texts into the row and keeps no pointer to the note, so the row stays valid if
// NotesList is replaced. A note without an object gets an empty type.
void TReviewNotesWindow::AddRow(const TNote* note)
{
    auto* item = new TReviewListItem(QStringList{
        note->comment, note->annotatedObject ? note->annotatedObject->objectType : QString(),
        UserDisplayName(m_host ? m_host->Facade() : nullptr, note->author), FormatServiceDateTime(note->createTime)});
    LVComments->addTopLevelItem(item);
}

void TReviewNotesWindow::LVCommentsColumnClick(int column)
{
    ReviewListColumnClick(LVComments, column, nSortColIndex, nOriginalIndex, nSortDescOrAsc);
}

void TReviewNotesWindow::BtnExportClick()
{
    ExportReviewList(this, m_host, LVComments, m_exportPrefix);
}

TFrmCommentsDocReport::TFrmCommentsDocReport(QWidget* parent, INotesTasksHost* host)
    : TReviewNotesWindow(parent, host, "FrmCommentsDocReport", QStringLiteral("Review Notes Report"))
{
    m_exportPrefix = QStringLiteral("Review_Notes_Report_");
    auto* group = Named(new QGroupBox(QStringLiteral("Filters"), this), "gbFilters");
    auto* gl = new QFormLayout(group);
    cbAuthor = Named(new QComboBox(group), "cbAuthor");
    gl->addRow(QStringLiteral("Author:"), cbAuthor);
    gl->addRow(QStringLiteral("Create Time (From):"), dtpTimeFrom);
    gl->addRow(QStringLiteral("Create Time (To):"), dtpTimeTo);
    FilterLayout->addWidget(group);
    connect(cbAuthor, &QComboBox::currentIndexChanged, this, [this] { cbAuthorChange(); });
    for (TCheckedDateTime* d : {dtpTimeFrom, dtpTimeTo}) {
        // Each date change filters the list at once, while the order of the two dates is checked
        // only when the user has finished with a control.
        connect(d, &TCheckedDateTime::Changed, this, [this] { cbAuthorChange(); });
        connect(d, &TCheckedDateTime::CloseUp, this, [this, d] { CheckDateRange(d); });
    }
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(this);
}

void TFrmCommentsDocReport::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFrmCommentsDocReport::FormShow()
{
    ApplyPositionItems(this);
    if (m_host)
        m_host->SetComboDropDownWidth(cbAuthor, 200);
    // Repeated here so that the filter handlers also work when FormShow is called directly and not
    // through showEvent.
    m_shown = true;
    {
        // m_shown is already true, so cbAuthorChange would refilter on each change in this block.
        // The blockers stop that, and the signals the date controls pass on from their inner box
        // and editor too. They end with the block, before the one ApplyFilters call.
        const QSignalBlocker b1(cbAuthor), b2(dtpTimeFrom), b3(dtpTimeTo);
        LoadNotes();
        FillUserCombo(cbAuthor, UserItems(m_users, m_host), true);
        cbAuthor->setCurrentIndex(0);
    }
    ApplyFilters();
}

void TFrmCommentsDocReport::cbAuthorChange()
{
    if (m_shown)
        ApplyFilters();
}

void TFrmCommentsDocReport::ApplyFilters()
{
    LVComments->clear();
    // Entry 0 stands for all authors and leaves this null, which skips the author test below.
    // Otherwise user names are compared, not display names.
    const TUserNameItem* author = cbAuthor->currentIndex() > 0 ? UserItemOfCombo(cbAuthor, cbAuthor->currentIndex())
                                                               : nullptr;
    for (int i = 0; i < NotesList.Count(); ++i) {
        const TNote* n = NotesList[i];
        if (!Visible(n))
            continue;
        if (author && author->userName != n->author)
            continue;
        AddRow(n);
    }
}

void TFrmCommentsDocReport::CheckDateRange(TCheckedDateTime* sender)
{
    // Only the dates are compared, so a start and end on the same day are accepted whatever their
    // times.
    if (!(dtpTimeFrom->Checked() && dtpTimeTo->Checked() && dtpTimeTo->DateTime().date() < dtpTimeFrom->DateTime().date()))
        return;
    if (m_host)
        m_host->Message(this,
                        ReviewText("msg.createtodate.before.createfromdate",
                                   "The create time (to) is before the create time (from)."),
                        mtWarning, TMsgDlgButtons{mbOK});
    // Gives up the end the user just changed and keeps the other, after which the list is filtered
    // with the remaining condition.
    sender->SetChecked(false);
    sender->setFocus();
    cbAuthorChange();
}

TFrmNoteSearching::TFrmNoteSearching(QWidget* parent, INotesTasksHost* host)
    : TReviewNotesWindow(parent, host, "FrmNoteSearching", QStringLiteral("Comment Search"))
{
    m_exportPrefix = QStringLiteral("Comment_Search_Result_");
    auto* group = Named(new QGroupBox(QStringLiteral("Search in all notes"), this), "gbSearch");
    auto* gl = new QFormLayout(group);
    edtSearchStr = Named(new QLineEdit(group), "edtSearchStr");
    btnSearch = Named(new QPushButton(QStringLiteral("Search"), group), "btnSearch");
    btnSearch->setDefault(true);
    gl->addRow(QStringLiteral("Search String:"), edtSearchStr);
    gl->addRow(QStringLiteral("Create Time (From):"), dtpTimeFrom);
    gl->addRow(QStringLiteral("Create Time (To):"), dtpTimeTo);
    gl->addRow(QString(), btnSearch);
    FilterLayout->addWidget(group);
    // The search runs on the button or on Enter in the search field. The date controls are not
    // connected to it, so a changed date has no effect until the next search.
    connect(btnSearch, &QPushButton::clicked, this, [this] { btnSearchClick(); });
    connect(edtSearchStr, &QLineEdit::returnPressed, this, [this] { btnSearchClick(); });
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(this);
}

void TFrmNoteSearching::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

// Lists all notes the user may see before any search is made. No signal blockers are needed around
// LoadNotes, as this window does not listen to its date controls.
void TFrmNoteSearching::FormShow()
{
    ApplyPositionItems(this);
    m_shown = true;
    LoadNotes();
    for (int i = 0; i < NotesList.Count(); ++i)
        if (Visible(NotesList[i]))
            AddRow(NotesList[i]);
}

void TFrmNoteSearching::btnSearchClick()
{
    // A reversed range stops the search and leaves the previous results on screen. Unlike in the
    // notes report, both boxes stay ticked and the user corrects the end date, which gets the
    // focus.
    if (dtpTimeFrom->Checked() && dtpTimeTo->Checked() && dtpTimeTo->DateTime().date() < dtpTimeFrom->DateTime().date()) {
        if (m_host)
            m_host->Message(this,
                            ReviewText("msg.createtodate.before.createfromdate",
                                       "The create time (to) is before the create time (from)."),
                            mtWarning, TMsgDlgButtons{mbOK});
        dtpTimeTo->setFocus();
        return;
    }
    SearchNotes(edtSearchStr->text());
}

// Starts again from the full NotesList each time, so a search does not narrow the one before it.
// Privacy and date range apply along with the text, and a blank text lists all that pass those
// two.
void TFrmNoteSearching::SearchNotes(const QString& text)
{
    LVComments->clear();
    for (int i = 0; i < NotesList.Count(); ++i) {
        const TNote* n = NotesList[i];
        if (Visible(n) && NoteMatchesSearch(n, text))
            AddRow(n);
    }
}
