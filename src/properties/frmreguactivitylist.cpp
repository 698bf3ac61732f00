/*
 * Turns a list of regulatory activities into table rows and lets the user sort, export or open
 * them. The owner sets Application, DisplayCaption, AReguActList and OpenActivity before showing
 * the window; the show event then fills the tree through ShowActivities, which gets its cell texts
 * from the free functions at the top. Each tree row carries a raw pointer to its list entry, and
 * opening an activity follows that pointer to the submission given to OpenActivity. After a change
 * to AReguActList, ShowActivities must therefore run again before a row is used.
 */
#include "properties/frmreguactivitylist.h"
#include "core/lang/savefiledialog.h"
#include "properties/listsort.h"

#include "core/common/commontext.h"
#include "core/exports/listexports.h"
#include "core/lang/dmlang.h"
#include "core/lang/positions.h"
#include "core/model/applicationinfo.h"
#include "core/model/envelopes_asia.h"
#include "core/model/envelopes_us.h"
#include "parsing/displayformat.h"
#include "properties/propertieshost.h"
#include "treeviews/treeimages.h"

#include <QAction>
#include <QDate>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Key under which ShowActivities stores the entry pointer in column 0 and btnOpenActivityClick
// reads it back; both must keep the same column and the void* type.
constexpr int kItemRole = Qt::UserRole + 1;

// The module-1 version as a number; unreadable counts as 0.
double VersionOf(const QString& text)
{
    // The C locale is tried first so that "3.3" reads the same on every system; the default locale
    // is the fallback, which reads "3,3" where the comma is the decimal sign.
    bool ok = false;
    double v = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok)
        v = QLocale().toDouble(text.trimmed(), &ok);
    return ok ? v : 0;
}

// Picks the source of the type text by region, compared in lower case. Missing region data or a
// null app in the cn and tw branches gives an empty text instead of falling through to the general
// case.
QString SubmissionTypeOf(const TSubmissionInfo* s, const TApplicationInfo* app)
{
    const QString region = s->Region;
    // The tolerance keeps 3.3 itself on this side despite binary rounding. Version 3.2, or an
    // unreadable one counted as 0, goes on to the single type at the end.
    if (region == QLatin1String("us") && VersionOf(s->M1DTDVersion) >= 3.3 - 1e-9) {
        QStringList types;
        if (s->USAdmin && s->USAdmin->US33Admin) {
            const auto& set = s->USAdmin->US33Admin->ApplicationSet;
            // One type per application in the set, in set order and with repeats kept; incomplete
            // entries are skipped.
            for (int i = 0; i < set.Count(); ++i)
                if (set[i] && set[i]->SubmissionInfo)
                    types << getFormatedSubmissionType(set[i]->SubmissionInfo->SubmissionType, region);
        }
        return types.join(QStringLiteral(", "));
    }
    if (region == QLatin1String("cn")) {
        const TCNEnvelope* cn = nullptr;
        // The loop stops at the first envelope that is a TCNEnvelope; later ones are not looked
        // at.
        for (int i = 0; !cn && i < s->EnvelopeList.Count(); ++i)
            cn = dynamic_cast<const TCNEnvelope*>(s->EnvelopeList[i]);
        return cn && app ? app->GetRegActivityTypeDisplay(cn->RegulatoryActivityType) : QString();
    }
    if (region == QLatin1String("tw")) {
        return s->TWEnvelope && app ? app->GetSubmissionUnitTypeDisplay(s->TWEnvelope->SubmissionUnitType) : QString();
    }
    return getFormatedSubmissionType(s->SubmissionType, region);
}

} // namespace

QString ReguActivityUnitsText(QStringList sequences)
{
    // Sorts the by-value copy, so the caller's list keeps its order. The comparison is textual:
    // "0009" comes before "0010", but "10" before "9". Items differing only in case stay in their
    // given order.
    std::stable_sort(sequences.begin(), sequences.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QStringList out;
    for (const QString& s : sequences) {
        // Quoting keeps a comma inside an item apart from the separators, and inner quotes are
        // doubled. The items 0002 and 0001 a give "0001 a",0002.
        if (s.contains(QLatin1Char(' ')) || s.contains(QLatin1Char(',')) || s.contains(QLatin1Char('"')))
            out << QLatin1Char('"') + QString(s).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + QLatin1Char('"');
        else
            out << s;
    }
    return out.join(QLatin1Char(','));
}

// The cell order must match header columns 1 to 4. An activity without a submission still gets its
// title and sequences, with type and date empty.
QStringList ReguActivityRowTexts(const TReguActListItem& item, const TApplicationInfo* app, const QChar& dateSeparator)
{
    const TSubmissionInfo* s = item.actSubmInfo;
    QString type, date;
    if (s) {
        type = SubmissionTypeOf(s, app);
        date = getFormattedSubmissionDate(s->SubmissionDate);
        if (!date.trimmed().isEmpty()) {
            // Only the separator follows the locale; the order stays year, month, day. With a dot
            // as separator, 2020-03-05 becomes 2020.03.05.
            const QDate d = QDate::fromString(date.trimmed(), QStringLiteral("yyyy-MM-dd"));
            // A date that does not read stays as the parser gave it.
            if (d.isValid())
                date = d.toString(QStringLiteral("yyyy/MM/dd")).replace(QLatin1Char('/'), dateSeparator);
        }
    }
    return {item.actTitle, type, date, ReguActivityUnitsText(item.actSequenceList)};
}

TFrmReguActivityList::TFrmReguActivityList(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmReguActivityList"));
    setWindowTitle(QStringLiteral("Regulatory Activities"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    resize(760, 460);
    auto* lay = new QVBoxLayout(this);
    lbAppInfo = new QLabel(this);
    lbAppInfo->setObjectName(QStringLiteral("lbAppInfo"));
    lay->addWidget(lbAppInfo);
    lvReguActList = new QTreeWidget(this);
    lvReguActList->setObjectName(QStringLiteral("lvReguActList"));
    lvReguActList->setRootIsDecorated(false);
    lvReguActList->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvReguActList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvReguActList->setHeaderLabels({QString(), QStringLiteral("Submission ID"), QStringLiteral("Submission Type"),
                                    QStringLiteral("Submission Date"), QStringLiteral("Submission Unit(s)")});
    const int widths[] = {25, 120, 150, 100, 300};
    for (int c = 0; c < 5; ++c)
        lvReguActList->setColumnWidth(c, widths[c]);
    lvReguActList->header()->setSectionsClickable(true);
    lvReguActList->setContextMenuPolicy(Qt::CustomContextMenu);
    // Mouse presses go to the viewport of a scroll area, not to the tree widget itself, so the
    // filter has to sit there.
    lvReguActList->viewport()->installEventFilter(this);
    lay->addWidget(lvReguActList, 1);
    pmReguActList = new QMenu(this);
    pmReguActList->setObjectName(QStringLiteral("pmReguActList"));
    OpenRegulatoryActivityView1 = pmReguActList->addAction(QStringLiteral("Open Regulatory Activity View"));
    OpenRegulatoryActivityView1->setObjectName(QStringLiteral("OpenRegulatoryActivityView1"));
    OpenRegulatoryActivityView1->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    btnOpenActivity = new QPushButton(QStringLiteral("Open Regulatory Activity View"), this);
    btnOpenActivity->setObjectName(QStringLiteral("btnOpenActivity"));
    btnOpenActivity->setEnabled(false);
    btnExport = new QPushButton(QStringLiteral("Export"), this);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    buttons->addWidget(btnOpenActivity);
    buttons->addStretch(1);
    buttons->addWidget(btnExport);
    buttons->addWidget(btnOK);
    lay->addLayout(buttons);
    connect(btnOpenActivity, &QPushButton::clicked, this, [this] { btnOpenActivityClick(); });
    connect(OpenRegulatoryActivityView1, &QAction::triggered, this, [this] { btnOpenActivityClick(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { btnExportClick(); });
    connect(lvReguActList, &QTreeWidget::itemDoubleClicked, this, [this] { lvReguActListDblClick(); });
    connect(lvReguActList->header(), &QHeaderView::sectionClicked, this, [this](int c) { lvReguActListColumnClick(c); });
    connect(lvReguActList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { pmReguActList->popup(lvReguActList->viewport()->mapToGlobal(p)); });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    // Default file chooser; it captures this window as parent and can be replaced after
    // construction.
    AskFileName = [this](const QString& title, const QString& proposed) {
        return GetSaveFileNameOfKind(this, QStringLiteral("report"), title, proposed,
                                     QStringLiteral("Html File (*.html);;Excel File (*.xls)"));
    };
    FormCreate();
}

TFrmReguActivityList::~TFrmReguActivityList()
{
    FormDestroy();
}

void TFrmReguActivityList::FormCreate()
{
    m_sortFirstState = true;
}

void TFrmReguActivityList::FormDestroy()
{
    AReguActList.Clear();
}

bool TFrmReguActivityList::eventFilter(QObject* watched, QEvent* event)
{
    // Watches the press without consuming it, so the tree still selects the row. A right press
    // also passes here, which sets the menu action's state before the menu opens.
    if (watched == lvReguActList->viewport() && event->type() == QEvent::MouseButtonPress)
        lvReguActListMouseDown(static_cast<QMouseEvent*>(event)->position().toPoint());
    return QDialog::eventFilter(watched, event);
}

void TFrmReguActivityList::showEvent(QShowEvent* event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TFrmReguActivityList::FormShow()
{
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(this);
    ApplyPositionItems(this);
    lbAppInfo->setText(DisplayCaption);
    ShowActivities();
}

void TFrmReguActivityList::ShowActivities()
{
    lvReguActList->clear();
    // Takes the first non-letter of the short date format: dd.MM.yyyy gives a dot, and a format of
    // letters alone gives a slash.
    const QChar separator = [] {
        const QString f = QLocale().dateFormat(QLocale::ShortFormat);
        for (const QChar c : f)
            if (!c.isLetter())
                return c;
        return QChar(u'/');
    }();
    // value(0) yields a null icon when the image list is empty, so the rows then simply have no
    // icon.
    const QIcon image = ImageListReguAct().value(0);
    for (int i = 0; i < AReguActList.Count(); ++i) {
        const TReguActListItem* row = AReguActList[i];
        // The leading empty cell is the icon column; it shifts the four texts to columns 1 to 4.
        QStringList cells{QString()};
        cells << ReguActivityRowTexts(*row, Application, separator);
        auto* item = new QTreeWidgetItem(cells);
        if (!image.isNull())
            item->setIcon(0, image);
        item->setData(0, kItemRole, QVariant::fromValue(static_cast<void*>(const_cast<TReguActListItem*>(row))));
        lvReguActList->addTopLevelItem(item);
    }
}

void TFrmReguActivityList::lvReguActListMouseDown(const QPoint& pos)
{
    const bool onRow = lvReguActList->itemAt(pos) != nullptr;
    btnOpenActivity->setEnabled(onRow);
    OpenRegulatoryActivityView1->setEnabled(onRow);
}

void TFrmReguActivityList::lvReguActListDblClick()
{
    btnOpenActivityClick();
}

// Shared end point of the button, the menu action and the double click. The current item can stay
// current after its selection is cleared, so both are checked; an entry without a submission is
// ignored.
void TFrmReguActivityList::btnOpenActivityClick()
{
    const QTreeWidgetItem* item = lvReguActList->currentItem();
    if (!item || !item->isSelected() || !OpenActivity)
        return;
    const auto* row = static_cast<const TReguActListItem*>(item->data(0, kItemRole).value<void*>());
    if (row && row->actSubmInfo)
        OpenActivity(row->actSubmInfo);
}

void TFrmReguActivityList::lvReguActListColumnClick(int column)
{
    // Column 0 holds only the icon, so there is nothing to sort by. One sort flag serves all the
    // other columns.
    if (column == 0)
        return;
    SortRowsBySizeTexts(lvReguActList, column, m_sortFirstState);
}

void TFrmReguActivityList::btnExportClick()
{
    const QString title = DmLang ? DmLang->GetCommonStr(QStringLiteral("msg.mainunit.mi.save.title")) : QString();
    // An unset AskFileName counts as a cancelled choice.
    const QString file = AskFileName ? AskFileName(title, windowTitle()) : QString();
    if (file.isEmpty())
        return;
    // The ending alone selects the format, ignoring case: List.HTML is exported as HTML. The
    // lowered copy serves only this test, and the file keeps the name as chosen.
    const QString lower = file.toLower();
    if (lower.endsWith(QLatin1String(".html")))
        ExportListViewToHtml(file, lvReguActList, DisplayCaption);
    else if (lower.endsWith(QLatin1String(".xls")) || lower.endsWith(QLatin1String(".xlsx")))
        ExportListViewToExcel(file, lvReguActList, DisplayCaption);
}
