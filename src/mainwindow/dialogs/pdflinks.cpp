/*
 * Collects the hyperlinks of a PDF control into owned records, lists them as tree rows and acts on
 * a double-clicked one. GatherLinks and the public fields have to be filled before the window is
 * shown, because showEvent runs FormShow, which builds the rows from them and starts a timer for
 * the title or the notice of no links. Rows hold plain pointers into LinksList, so records and
 * rows are cleared together. Closing frees the records, so a shown window needs a new GatherLinks
 * after each close.
 */
#include "mainwindow/dialogs/pdflinks.h"

#include "core/lang/dmlang.h"
#include "mainwindow/documents/linktargets.h"
#include "mainwindow/mainmessages.h"
#include "platform/pdfcontrol/pdfcontrol.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// LinkType is compared in lower case throughout, so the spelling KindText() returns may vary in
// case.
bool IsFileLink(const TPDFLink* link)
{
    const QString t = link->LinkType.toLower();
    return t == QLatin1String("gotor") || t == QLatin1String("launch");
}

QString StatusValidText()
{
    return LangTextOr(QStringLiteral("str.pdflinks.status.valid"), QStringLiteral("Valid"));
}

} // namespace

TFrmPDFLinks::TFrmPDFLinks(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmPDFLinks"));
    setWindowTitle(QStringLiteral("PDF Links"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resize(1062, 494);
    auto* layout = new QVBoxLayout(this);
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* header = new QVBoxLayout(Panel1);
    auto* first = new QHBoxLayout();
    first->setSpacing(16);
    lbApplicationNum = new QLabel(Panel1);
    lbApplicationNum->setObjectName(QStringLiteral("lbApplicationNum"));
    lbSequenceNum = new QLabel(Panel1);
    lbSequenceNum->setObjectName(QStringLiteral("lbSequenceNum"));
    lbLeafTitle = new QLabel(Panel1);
    lbLeafTitle->setObjectName(QStringLiteral("lbLeafTitle"));
    first->addWidget(lbApplicationNum);
    first->addWidget(lbSequenceNum);
    first->addWidget(lbLeafTitle);
    first->addStretch();
    lbLeafURL = new QLabel(Panel1);
    lbLeafURL->setObjectName(QStringLiteral("lbLeafURL"));
    header->addLayout(first);
    header->addWidget(lbLeafURL);
    layout->addWidget(Panel1);

    lvPDFLinks = new QTreeWidget(this);
    lvPDFLinks->setObjectName(QStringLiteral("lvPDFLinks"));
    lvPDFLinks->setRootIsDecorated(false);
    lvPDFLinks->setAllColumnsShowFocus(true);
    lvPDFLinks->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvPDFLinks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvPDFLinks->setHeaderLabels({QStringLiteral("Source Page Number"), QStringLiteral("Hyperlink Index"),
                                 QStringLiteral("Hyperlink Type"), QStringLiteral("Target File")});
    lvPDFLinks->setColumnWidth(0, 120);
    lvPDFLinks->setColumnWidth(1, 100);
    lvPDFLinks->setColumnWidth(2, 100);
    lvPDFLinks->setColumnWidth(3, 620);
    lvPDFLinks->header()->setSectionsClickable(true);
    connect(lvPDFLinks->header(), &QHeaderView::sectionClicked, this, [this](int c) { lvPDFLinksColumnClick(c); });
    connect(lvPDFLinks, &QTreeWidget::itemDoubleClicked, this, [this] { lvPDFLinksDblClick(); });
    layout->addWidget(lvPDFLinks, 1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    // Single shot: each ShowPDFLinks starts it once, and the title or the message follows 200 ms
    // later, when the rows are already filled.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(200);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

TFrmPDFLinks::~TFrmPDFLinks()
{
    // The child widgets are destroyed only after this body, so the tree can still be cleared here.
    ClearLinks();
}

// Deletes the records and then the rows, which keep raw pointers to them. No row may be used
// between the two steps.
void TFrmPDFLinks::ClearLinks()
{
    for (int i = LinksList.size() - 1; i >= 0; --i)
        delete LinksList[i];
    LinksList.clear();
    if (lvPDFLinks)
        lvPDFLinks->clear();
}

void TFrmPDFLinks::GatherLinks(TPdfControl* control)
{
    ClearLinks();
    if (!control)
        return;
    for (int page = 0; page < control->PageCount(); ++page) {
        for (const TPdfLinkInfo& info : control->GetPageLinks(page)) {
            auto* link = new TPDFLink();
            link->SourceFile = control->FilePath();
            link->PDFPageIndex = page;
            link->LinkType = info.KindText();
            link->LinkData = info.LinkData();
            // Kept as a plain pointer for "goto" links, which move this control to a page. The
            // control must therefore still exist when such a row is double-clicked.
            link->sender = control;
            link->DestPageIndex = info.DestPageIndex;
            link->DestName = info.DestName;
            LinksList.append(link);
        }
    }
}

QString TFrmPDFLinks::Display(const QString& path) const
{
    return DisplayPath ? DisplayPath(path) : path;
}

// A "uri" shows its address unchanged; other types show the path cut from the link data. An empty
// path is returned as it is, without calling DisplayPath.
QString TFrmPDFLinks::TargetText(const TPDFLink* link) const
{
    if (link->LinkType.toLower() == QLatin1String("uri"))
        return link->LinkData;
    const QString cut = GetJumpToFilePath(link->LinkData);
    return cut.isEmpty() ? cut : Display(cut);
}

// Marks a file link whose status is not the valid text in red italics. It reads the text of column
// 4, so ShowPDFLinks has to set that first.
void TFrmPDFLinks::CustomDrawSubItem(QTreeWidgetItem* item, const TPDFLink* link)
{
    if (Online || !IsFileLink(link) || item->text(4).compare(StatusValidText(), Qt::CaseInsensitive) == 0)
        return;
    item->setForeground(4, QColor(Qt::red));
    QFont f = item->font(4);
    f.setItalic(true);
    item->setFont(4, f);
}

void TFrmPDFLinks::ShowPDFLinks()
{
    lvPDFLinks->clear();
    for (int i = 0; i < LinksList.size(); ++i) {
        TPDFLink* link = LinksList[i];
        auto* item = new QTreeWidgetItem(lvPDFLinks);
        // Page indexes count from 0, the column from 1: index 0 shows as page 1.
        item->setText(0, QString::number(link->PDFPageIndex + 1));
        // The number follows the order in LinksList, so sorting by this column brings back the
        // gathered order.
        item->setText(1, QString::number(i + 1));
        item->setText(2, link->LinkType);
        item->setText(3, TargetText(link));
        if (!Online && IsFileLink(link)) {
            const QString target = LinkTargetPath(link->LinkType, link->LinkData, link->SourceFile);
            item->setText(4, QFileInfo(target).isFile()
                                 ? StatusValidText()
                                 : LangTextOr(QStringLiteral("str.pdflinks.status.not.exist"),
                                              QStringLiteral("Not exist")));
        }
        // Ties the row to its record, so LinkOf finds the right link even after the rows are
        // sorted; a row position would not do.
        item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(link)));
        CustomDrawSubItem(item, link);
    }
    Timer1->start();
}

void TFrmPDFLinks::FormShow()
{
    // Comes before the labels are filled, so the application and document texts set below are not
    // overwritten by it.
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(this);
    CanClose = true;
    nOriginalIndex = 0;
    nSortColIndex = 0;
    // Column 0 ascending matches the order in which GatherLinks adds the pages, so the first click
    // on that header turns it to descending.
    nSortDescOrAsc = 1;
    lbApplicationNum->setText(ApplicationInfo);
    lbSequenceNum->setText(SubmissionDate);
    lbLeafTitle->setText(LeafTitle);
    lbLeafURL->setText(Display(LeafUrl));
    // The window can be shown again with another Online value, so the fifth column is removed or
    // added to fit. This must precede ShowPDFLinks, which fills column 4 outside the online mode.
    if (Online && lvPDFLinks->columnCount() >= 5) {
        lvPDFLinks->setColumnCount(4);
    } else if (!Online && lvPDFLinks->columnCount() < 5) {
        lvPDFLinks->setColumnCount(5);
        lvPDFLinks->headerItem()->setText(4, LangTextOr(QStringLiteral("msg.mainunit.upper.status"),
                                                        QStringLiteral("Status")));
        lvPDFLinks->setColumnWidth(4, 115);
    }
    ShowPDFLinks();
}

void TFrmPDFLinks::FormClose()
{
    ClearLinks();
    hide();
}

void TFrmPDFLinks::btnCloseClick()
{
    close();
}

int TFrmPDFLinks::lvPDFLinksCompare(QTreeWidgetItem* a, QTreeWidgetItem* b, int column) const
{
    int r = 0;
    // Page and link numbers compare as integers; as text, "10" would come before "9".
    if (column == 0 || column == 1) {
        const int x = a->text(column).toInt();
        const int y = b->text(column).toInt();
        r = x < y ? -1 : x > y ? 1 : 0;
    } else {
        r = QString::compare(a->text(column), b->text(column), Qt::CaseInsensitive);
    }
    return r * nSortDescOrAsc;
}

// A click on the current sort column flips the direction, and another column starts ascending.
// Clicking column 3 twice after opening gives 1, then -1.
void TFrmPDFLinks::lvPDFLinksColumnClick(int column)
{
    if (column == nSortColIndex)
        nSortDescOrAsc = -nSortDescOrAsc;
    else
        nSortDescOrAsc = 1;
    nSortColIndex = column;
    QList<QTreeWidgetItem*> items;
    // Taking the rows out hands them over to the list, and addTopLevelItems gives them back. Their
    // status colours and link pointers stay with them.
    while (lvPDFLinks->topLevelItemCount() > 0)
        items.append(lvPDFLinks->takeTopLevelItem(0));
    // The stable sort keeps rows with equal texts in their previous order, so sorting by page and
    // then by type leaves each type ordered by page.
    std::stable_sort(items.begin(), items.end(), [this, column](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        return lvPDFLinksCompare(a, b, column) < 0;
    });
    lvPDFLinks->addTopLevelItems(items);
}

TPDFLink* TFrmPDFLinks::LinkOf(QTreeWidgetItem* item) const
{
    return item ? static_cast<TPDFLink*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
}

// Follows the link of the current row according to its type. close() frees the records through
// closeEvent, so link must not be used after it; each branch therefore acts first and closes last.
void TFrmPDFLinks::lvPDFLinksDblClick()
{
    QTreeWidgetItem* item = lvPDFLinks->currentItem();
    if (!item || !item->isSelected())
        return;
    TPDFLink* link = LinkOf(item);
    if (!link || !link->sender)
        return;
    const QString type = link->LinkType.toLower();
    if (type == QLatin1String("gotor") || type == QLatin1String("launch")) {
        // Set before the handler runs, so that FollowLink can clear it to keep the window open.
        CanClose = true;
        if (FollowLink)
            FollowLink(link);
        if (CanClose)
            close();
    } else if (type == QLatin1String("uri")) {
        // Only web and mail addresses, never as command text.
        if (IsWebLinkAllowed(link->LinkData) && OpenWebAddress)
            OpenWebAddress(link->LinkData.trimmed());
        CanClose = true;
        close();
    } else if (type == QLatin1String("goto")) {
        static_cast<TPdfControl*>(link->sender)->GoToPage(link->DestPageIndex);
        CanClose = true;
        close();
    } else if (CanClose) {
        close();
    }
}

void TFrmPDFLinks::Timer1Timer()
{
    Timer1->stop();
    QString caption = LangTextOr(QStringLiteral("str.pdf.links"), QStringLiteral("PDF Links"));
    if (LinksList.isEmpty()) {
        setWindowTitle(caption + QStringLiteral(" - ") + Display(LeafUrl));
        const QString text = LangTextOr(QStringLiteral("str.no.hyperlink.in.pdf"),
                                        QStringLiteral("There is no hyperlink in this document."));
        // The callback replaces the message dialog, so only one of the two appears.
        if (ShowInformation)
            ShowInformation(text);
        else
            MainMessageDlg(text, mtInformation, TMsgDlgButtons{mbOK});
    } else {
        setWindowTitle(caption + QStringLiteral(" - ") + Display(LinksList.first()->SourceFile));
    }
}

void TFrmPDFLinks::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFrmPDFLinks::closeEvent(QCloseEvent* event)
{
    QDialog::closeEvent(event);
    // A timeout after the close would find LinksList empty and report that the document has no
    // hyperlinks.
    Timer1->stop();
    ClearLinks();
}
