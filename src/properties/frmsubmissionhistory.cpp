/*
 * Shows the revisions of one document as rows and leads from a row to its leaf's node and document
 * in the main window. The main window reaches it through the tree pointer and the Host callbacks,
 * and Fill turns the lifecycle rows into list items that carry their leaf. The clicks look that
 * leaf up again by row position and hand it to Host.FocusLeaf, whose record then goes to
 * Host.OpenDocument. The tree can vanish while the window is up, so the handlers test TreeUsable
 * first. The constructor sets only Warn and ProcessEvents, which is why each callback is tested
 * before it is called.
 */
#include "properties/frmsubmissionhistory.h"
#include "properties/listsort.h"

#include "core/common/commontext.h"
#include "core/lang/dmlang.h"
#include "core/lang/messagedlg.h"
#include "core/lang/positions.h"
#include "core/model/applicationinfo.h"
#include "parsing/displayformat.h"
#include "platform/virtualtree/virtualstringtree.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Qt::UserRole of the same column holds the row's image index, so the leaf needs a role of its
// own.
constexpr int kLeafRole = Qt::UserRole + 1;

// A negative index means no image and never reaches the host; a null pixmap also ends as an empty
// icon, so callers need no check.
QIcon TreeIcon(int index)
{
    const QPixmap pixmap = index >= 0 ? PropertiesHost()->TreeImage(index) : QPixmap();
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

// One width per column, in heading order. Fill uses the same numbers as lower limits, so the array
// must keep seven entries.
const int kColumnWidths[] = {20, 20, 93, 320, 65, 93, 80};

} // namespace

QPoint RevisionsWindowPosition(int mainWidth, int leftPagesLeft, int leftPagesWidth, int leftPaneTop, int windowWidth)
{
    // With a main width of 1200, pages at 0 that are 300 wide and a window of 720, 850 remain, so
    // x is 0 + 300 + 10 = 310. With a main width of 1000 only 650 remain and x is 400.
    const int left = mainWidth - leftPagesWidth - 50 < windowWidth ? 400 : leftPagesLeft + leftPagesWidth + 10;
    return QPoint(left, leftPaneTop + 150);
}

TFrmSubmissionHistory::TFrmSubmissionHistory(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmSubmissionHistory"));
    setWindowTitle(QStringLiteral("Revisions and Lifecycle Status"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(720, 300);
    auto* lay = new QVBoxLayout(this);
    lvHistory = new QTreeWidget(this);
    lvHistory->setObjectName(QStringLiteral("lvHistory"));
    lvHistory->setRootIsDecorated(false);
    lvHistory->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvHistory->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvHistory->setHeaderLabels({QString(), QString(), QStringLiteral("Sequence/ID"), QStringLiteral("Title"),
                                QStringLiteral("Operation"), QStringLiteral("Modified File"), QStringLiteral("Status")});
    for (int c = 0; c < 7; ++c)
        lvHistory->setColumnWidth(c, kColumnWidths[c]);
    lvHistory->header()->setSectionsClickable(true);
    lay->addWidget(lvHistory, 1);
    auto* buttons = new QHBoxLayout;
    btnOpen = new QPushButton(QStringLiteral("Open &All Documents"), this);
    btnOpen->setObjectName(QStringLiteral("btnOpen"));
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(btnOpen);
    buttons->addWidget(btnOK);
    lay->addLayout(buttons);
    connect(btnOpen, &QPushButton::clicked, this, [this] { btnOpenClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(lvHistory, &QTreeWidget::itemClicked, this, [this] { lvHistoryClick(); });
    connect(lvHistory, &QTreeWidget::itemDoubleClicked, this, [this] { lvHistoryDblClick(); });
    connect(lvHistory->header(), &QHeaderView::sectionClicked, this, [this](int c) { lvHistoryColumnClick(c); });
    // Warn and ProcessEvents get working defaults here; a caller can replace them, as Host is
    // public.
    Host.Warn = [this](const QString& msg) { TESSARAMessageDlg(msg, windowTitle(), mtWarning, {mbOK}, false); };
    Host.ProcessEvents = [] { QCoreApplication::processEvents(); };
    FormCreate();
}

void TFrmSubmissionHistory::FormCreate()
{
    m_sortFirstState = true;
}

// Rebuilds the list from scratch, so the window can be filled again for another document. Row i of
// the input becomes top-level item i, which the image lookup and the focus test below rely on.
void TFrmSubmissionHistory::Fill(const TLifecycleRows& rows)
{
    lvHistory->clear();
    if (QTreeWidgetItem* header = lvHistory->headerItem()) {
        // The heading is written on every fill, in both cases, because an earlier fill may have
        // left the other text there.
        const QString seq = rows.LinkCaption && DmLang
                                ? DmLang->GetCommonStr(QStringLiteral("ectd.sequence")) + QLatin1Char('/')
                                      + DmLang->GetCommonStr(QStringLiteral("ectd.link"))
                                : QStringLiteral("Sequence/ID");
        header->setText(2, seq);
    }
    QTreeWidgetItem* focused = nullptr;
    for (int i = 0; i < rows.Rows.size(); ++i) {
        const TRevisionRow& r = rows.Rows[i];
        auto* item = new QTreeWidgetItem({QStringLiteral(" "), QStringLiteral(" "), r.SequenceAndID, r.Title, r.Operation,
                                          r.ModifiedSequenceAndID, r.StatusText});
        // The leaf travels inside the item instead of in a parallel list, so no second order has
        // to be kept in step with the rows. Only the address is stored; nothing here deletes the
        // leaf.
        item->setData(0, kLeafRole, QVariant::fromValue(static_cast<void*>(r.Leaf)));
        item->setData(0, Qt::UserRole, r.ImageIndex);
        if (r.ImageIndex >= 0)
            item->setIcon(0, TreeIcon(r.ImageIndex));
        lvHistory->addTopLevelItem(item);
        // Must follow addTopLevelItem: the image is found through RowLeaf, which reads the item
        // from the list. Before that, row i would not exist and the icon would stay empty.
        item->setIcon(1, TreeIcon(lvHistoryGetSubItemImage(i)));
        // A Focused value outside the rows matches nothing, and then no row is made current.
        if (i == rows.Focused)
            focused = item;
    }
    // The sequence/ID, operation, modified-file and status columns show their texts whole.
    for (int c : {2, 4, 5, 6}) {
        lvHistory->resizeColumnToContents(c);
        // The design width is the minimum: for the operation column, contents of 50 still give 65,
        // while contents of 110 give 110.
        lvHistory->setColumnWidth(c, qMax(kColumnWidths[c], lvHistory->columnWidth(c)));
    }
    if (focused) {
        // Making a row current in code does not emit itemClicked, so filling the window does not
        // move the focus in the tree.
        lvHistory->setCurrentItem(focused);
        lvHistory->scrollToItem(focused);
    }
}

TLeafInfo* TFrmSubmissionHistory::RowLeaf(int row) const
{
    // The row is the present position in the list, not the index in the data given to Fill. An
    // out-of-range row gives a null item.
    const QTreeWidgetItem* item = lvHistory->topLevelItem(row);
    return item ? static_cast<TLeafInfo*>(item->data(0, kLeafRole).value<void*>()) : nullptr;
}

int TFrmSubmissionHistory::RowCount() const
{
    return lvHistory->topLevelItemCount();
}

int TFrmSubmissionHistory::lvHistoryGetSubItemImage(int row) const
{
    const TLeafInfo* leaf = RowLeaf(row);
    // A row without a leaf gives -1, which TreeIcon turns into an empty icon.
    return leaf ? GetImageIndex(leaf->url) : -1;
}

bool TFrmSubmissionHistory::TreeUsable() const
{
    if (!myVSTTree)
        return false;
    // The view must have a parent and a grandparent, so a tree object whose view has been taken
    // out of its surroundings counts as closed.
    const QAbstractItemView* view = myVSTTree->View();
    return view && view->parentWidget() && view->parentWidget()->parentWidget();
}

void TFrmSubmissionHistory::warnClosed()
{
    if (Host.Warn)
        Host.Warn(DmLang ? DmLang->GetCommonStr(QStringLiteral("msg.mainunit.av.window.closed")) : QString());
}

void TFrmSubmissionHistory::FormShow()
{
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(this);
    ApplyPositionItems(this);
    // The window moves only when at least four numbers arrive; otherwise it stays where it is.
    // This comes last so that width() is the one left by the language and position steps.
    if (Host.Placement) {
        const QList<int> g = Host.Placement();
        if (g.size() >= 4)
            move(RevisionsWindowPosition(g[0], g[1], g[2], g[3], width()));
    }
}

void TFrmSubmissionHistory::showEvent(QShowEvent* event)
{
    // Runs at every show event and before the base class handles it, so texts and place are
    // refreshed each time.
    FormShow();
    QDialog::showEvent(event);
}

void TFrmSubmissionHistory::FormClose()
{
    hide();
}

void TFrmSubmissionHistory::closeEvent(QCloseEvent* event)
{
    // Refusing the close and hiding instead keeps the window and its rows for the next showing.
    event->ignore();
    FormClose();
}

void TFrmSubmissionHistory::btnOKClick()
{
    FormClose();
}

void TFrmSubmissionHistory::lvHistoryClick()
{
    QTreeWidgetItem* item = lvHistory->currentItem();
    // A single click does nothing when the tree is gone; the warning is left to the double click
    // and the button.
    if (!item || !TreeUsable())
        return;
    // The pane comes back before the leaf is focused, so that the node is brought up in a visible
    // tree.
    if (Host.LeftPaneHidden && Host.LeftPaneHidden() && Host.RestoreLeftPane)
        Host.RestoreLeftPane();
    if (Host.FocusLeaf)
        Host.FocusLeaf(myVSTTree.data(), RowLeaf(lvHistory->indexOfTopLevelItem(item)));
}

void TFrmSubmissionHistory::lvHistoryDblClick()
{
    if (!TreeUsable()) {
        warnClosed();
        return;
    }
    QTreeWidgetItem* item = lvHistory->currentItem();
    if (!item || !Host.FocusLeaf)
        return;
    PItemNodeInfo rec = Host.FocusLeaf(myVSTTree.data(), RowLeaf(lvHistory->indexOfTopLevelItem(item)));
    // No record means there is nothing to open, and the window stays up for another choice.
    if (!rec)
        return;
    rec->NeedFreeManually = false;
    if (Host.OpenDocument)
        Host.OpenDocument(rec);
    FormClose();
}

void TFrmSubmissionHistory::btnOpenClick()
{
    if (!TreeUsable()) {
        warnClosed();
        return;
    }
    // Walks the rows in their present order, so the documents open in the order shown.
    for (int i = 0; i < RowCount(); ++i) {
        // Host.ProcessEvents at the end of each pass can let the tree be destroyed. The QPointer
        // is then null, and the loop stops before using it.
        if (!myVSTTree)
            break;
        PItemNodeInfo rec = Host.FocusLeaf ? Host.FocusLeaf(myVSTTree.data(), RowLeaf(i)) : nullptr;
        if (!rec)
            continue;
        // Both fields are set before OpenDocument, which receives the record with them in place.
        rec->BelongTovstTree = myVSTTree.data();
        rec->NeedFreeManually = false;
        try {
            if (Host.OpenDocument)
                Host.OpenDocument(rec);
        } catch (const std::exception&) {
            // one document that fails does not stop the others
        }
        if (Host.ProcessEvents)
            Host.ProcessEvents();
    }
    FormClose();
}

void TFrmSubmissionHistory::lvHistoryColumnClick(int column)
{
    // The first two columns hold images and a single space as text, so there is nothing to sort
    // by.
    if (column < 2)
        return;
    SortRowsBySizeTexts(lvHistory, column, m_sortFirstState);
}
