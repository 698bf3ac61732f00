/*
 * Shows the review notes and tasks of one tree node on two pages and sends changes to the review
 * service through the host's facade. ShowNoteOrTask selects the page and whether an open document
 * counts. RefreshNotesOrTasks follows it: preHandle decides whether the service is read again,
 * prePageNum whether loaded data is drawn again, so commands that change data set both to 0. The
 * refresh timer is stopped around commands, because a reload replaces the notes and tasks that
 * tree nodes, list rows and CurrentNote point at. Notes are edited in the panel pnNote, tasks in a
 * separate dialog.
 */
#include "review/windows/frmflownotestasks.h"

#include "core/base/log.h"
#include "core/common/commontext.h"
#include "core/lang/dmlang.h"
#include "core/lang/positions.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/model/applicationinfo.h"
#include "core/model/stfmodel.h"
#include "parsing/displayformat.h"
#include "core/online/documenturl.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "review/ovrixinterface.h"
#include "review/windows/frmedittask.h"
#include "review/windows/notestaskshost.h"
#include "review/windows/reviewreports.h"
#include "treeviews/treeimages.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

template <class W>
W* Named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QToolButton* ToolButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = Named(new QToolButton(parent), name);
    b->setText(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

QAction* Item(QMenu* menu, const char* name, const QString& caption)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

// Draws a note node with its text wrapped over as many lines as it needs:
// the row is the text's height plus 4 pixels, at least 26.
class TNotesDelegate : public QStyledItemDelegate
{
public:
    explicit TNotesDelegate(QTreeView* view) : QStyledItemDelegate(view), m_view(view) {}

    // Width left for the text: the viewport less 24 pixels, one indentation step per level
    // counting the root's own, and 22 pixels for the icon. With a viewport of 300, an indentation
    // of 12 and a note one level down this is 300 - 24 - 24 - 22 = 230. The floor of 60 keeps
    // wrapping usable in a very narrow window.
    int TextWidth(const QModelIndex& index) const
    {
        int level = 0;
        for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
            ++level;
        return qMax(60, m_view->viewport()->width() - 24 - m_view->indentation() * (level + 1) - 22);
    }
    // Measures the wrapped text in a box that is practically endless downwards (1 << 20 pixels),
    // so the width alone decides the number of lines. Text 40 pixels high gives a row of 44; a
    // single line of 15 gives 19 and is raised to 26, which leaves room for the icon.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QString text = index.data(Qt::DisplayRole).toString();
        const QFontMetrics fm(option.font);
        const int width = TextWidth(index);
        const int height = fm.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text).height() + 4;
        return QSize(width + 22, qMax(26, height));
    }
    // Lets the style draw the background and selection with text and icon taken out, then draws
    // both itself, so that the icon stays at the top of a tall row and the text wraps.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QString text = opt.text;
        const QIcon icon = opt.icon;
        opt.text.clear();
        opt.icon = QIcon();
        QStyle* style = m_view->style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, m_view);
        const QRect r = option.rect;
        if (!icon.isNull())
            icon.paint(painter, QRect(r.left() + 2, r.top() + 4, 16, 16));
        painter->save();
        painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                             : QPalette::Text));
        // The text starts 22 pixels in: 2 of margin, 16 of icon and 4 of gap. It wraps by words
        // just as sizeHint does; with different wrapping the measured height would not fit the
        // lines.
        painter->drawText(QRect(r.left() + 22, r.top() + 2, r.width() - 24, r.height() - 2),
                          Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
        painter->restore();
    }

private:
    QTreeView* m_view;
};

// Column 0 of the notes tree follows the tree's width (less 24 pixels).
class TNotesResize : public QObject
{
public:
    explicit TNotesResize(TVirtualStringTreeView* view) : QObject(view), m_view(view) {}
    // Wrapped rows change height with the width, so the layout runs again once column 0 has its
    // new size. A view 300 pixels wide gives a column of 276; below 64 the column stays at 40.
    // Returning false lets the view handle the resize as well.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Resize) {
            m_view->header()->resizeSection(0, qMax(40, m_view->width() - 24));
            m_view->doItemsLayout();
        }
        return false;
    }

private:
    TVirtualStringTreeView* m_view;
};

const char* const kClosedWordFallback = "Closed";

} // namespace

// ---------------------------------------------------------------- shared helpers

#include "parsing/dmparse.h"
#include "core/ovrix/ovrixconst.h"

// The word from the parser's constants, or the fallback while these are absent. It is both
// compared with a note's Status and written to it, so reading and writing have to go through this
// same function.
QString NoteClosedWord()
{
    return DmParse && DmParse->OvrixConst ? DmParse->OvrixConst->NoteCloseValue : QString::fromLatin1(kClosedWordFallback);
}

QString NoteOpenWord()
{
    return DmParse && DmParse->OvrixConst ? DmParse->OvrixConst->NoteOpenValue : QStringLiteral("Open");
}

QString TaskClosedWord()
{
    return DmParse && DmParse->OvrixConst ? DmParse->OvrixConst->TaskCloseValue : QString::fromLatin1(kClosedWordFallback);
}

// This getter and the next three give an empty text, or btNone for the type, while there is no
// parser or no backbone manager, so callers need no null checks.
QString OvrixECTDPathOfParser()
{
    return DmParse && DmParse->BackboneInfoManager ? DmParse->BackboneInfoManager->OvrixECTDPath : QString();
}

QString OvrixECTDNumOfParser()
{
    return DmParse && DmParse->BackboneInfoManager ? DmParse->BackboneInfoManager->OvrixECTDNum : QString();
}

QString OvrixEctdSeqNumOfParser()
{
    return DmParse && DmParse->BackboneInfoManager ? DmParse->BackboneInfoManager->OvrixEctdSeqNum : QString();
}

int BackboneTypeOfParser()
{
    return DmParse && DmParse->BackboneInfoManager ? DmParse->BackboneInfoManager->BackboneType : btNone;
}

// Without a facade or a user list the user name comes back unchanged, so the result can be
// displayed in either case.
QString UserDisplayName(TOvrixInterface* facade, const QString& userName)
{
    const TObjectList<TUserNameItem>* items = facade ? facade->UserNameItems() : nullptr;
    if (!items)
        return userName;
    QList<const TUserNameItem*> list;
    for (int i = 0; i < items->Count(); ++i)
        list.append((*items)[i]);
    return LookupTrimmedListValue(
        list, userName, [](const TUserNameItem& u) { return u.userName; },
        [](const TUserNameItem& u) { return u.displayname; });
}

QString ReviewText(const char* key, const char* fallback)
{
    const QString t = DmLang ? DmLang->GetCommonStr(QString::fromLatin1(key)) : QString();
    return t.isEmpty() ? QString::fromUtf8(fallback) : t;
}

// Returns a clause without a full stop, meant for the %s of a longer message. With the English
// fallbacks an unreachable service makes "The note could not be saved: the review service is not
// reachable. Your text is kept."
QString ReviewFailureText(const EReviewServiceError& e)
{
    switch (e.Cause()) {
    case TReviewFailureCause::Unreachable:
        return ReviewText("msg.review.cause.unreachable", "the review service is not reachable");
    case TReviewFailureCause::TimedOut:
        return ReviewText("msg.review.cause.timeout", "the review service did not answer in time");
    case TReviewFailureCause::Refused:
        return ReviewText("msg.review.cause.refused", "the review service refused it: %s")
            .replace(QStringLiteral("%s"), e.Reason());
    case TReviewFailureCause::Other: break;
    }
    return ReviewText("msg.review.cause.other", "the review service did not take it");
}

// ---------------------------------------------------------------- the window

TFrmFlowNotesTasks::TFrmFlowNotesTasks(QWidget* parent, INotesTasksHost* host) : QWidget(parent), m_host(host)
{
    setObjectName(QStringLiteral("FrmFlowNotesTasks"));
    setProperty("isFrame", true);
    setWindowTitle(QStringLiteral("Notes and Tasks"));
    CreateControls();
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(this);
}

// The nodes point at notes held by this object. Its members are destroyed before the child widgets
// are, so the tree has to be emptied here, while the notes still exist.
TFrmFlowNotesTasks::~TFrmFlowNotesTasks()
{
    VSTNotes->Tree()->Clear();
}

// Builds both pages first and connects the handlers at the end, so setting the initial states runs
// none of them. Code that adds a control with a starting value should keep to that order.
void TFrmFlowNotesTasks::CreateControls()
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);
    auto* head = new QHBoxLayout;
    auto* caption = Named(new QLabel(windowTitle(), this), "lbCaption");
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    head->addWidget(caption, 1);
    btnRefresh = ToolButton(this, "btnRefresh", QStringLiteral("Refresh"));
    btnRefresh->setToolTip(QStringLiteral("Refresh"));
    btnCloseWindow = ToolButton(this, "btnCloseWindow", QStringLiteral("x"));
    head->addWidget(btnRefresh);
    head->addWidget(btnCloseWindow);
    lay->addLayout(head);
    lbDocInfo = Named(new QLabel(this), "lbDocInfo");
    lbDocInfo->setWordWrap(true);
    // Node texts can contain angle brackets, as in "Report <0001:a1>". Plain text format keeps the
    // label from reading them as markup.
    lbDocInfo->setTextFormat(Qt::PlainText);
    lay->addWidget(lbDocInfo);
    lbServiceState = Named(new QLabel(this), "lbServiceState");
    lbServiceState->setWordWrap(true);
    lbServiceState->setTextFormat(Qt::PlainText);
    lbServiceState->setStyleSheet(QStringLiteral("color: #b71c1c"));
    lbServiceState->setVisible(false);
    lay->addWidget(lbServiceState);
    pcNotesAndTasks = Named(new QTabWidget(this), "pcNotesAndTasks");
    lay->addWidget(pcNotesAndTasks, 1);

    // Notes page.
    tsReviewNotes = Named(new QWidget, "tsReviewNotes");
    pcNotesAndTasks->addTab(tsReviewNotes, QStringLiteral("Notes"));
    auto* nl = new QVBoxLayout(tsReviewNotes);
    nl->setContentsMargins(2, 2, 2, 2);
    ToolBarNote = Named(new QToolBar(tsReviewNotes), "ToolBarNote");
    tbtnNew = ToolButton(ToolBarNote, "tbtnNew", QStringLiteral("New"));
    tbtnReply = ToolButton(ToolBarNote, "tbtnReply", QStringLiteral("Reply"));
    tbtnEdit = ToolButton(ToolBarNote, "tbtnEdit", QStringLiteral("Edit"));
    tbtnDelete = ToolButton(ToolBarNote, "tbtnDelete", QStringLiteral("Delete"));
    for (QToolButton* b : {tbtnNew, tbtnReply, tbtnEdit, tbtnDelete})
        ToolBarNote->addWidget(b);
    nl->addWidget(ToolBarNote);
    cbShowClosed = Named(new QCheckBox(QStringLiteral("Show Closed Notes"), tsReviewNotes), "cbShowClosed");
    nl->addWidget(cbShowClosed);
    // Radio buttons exclude one another among siblings of the same parent. A container of its own
    // keeps the scope pair separate from other buttons on the page.
    auto* scope = new QWidget(tsReviewNotes);
    auto* sl = new QHBoxLayout(scope);
    sl->setContentsMargins(0, 0, 0, 0);
    rbShowCurrent = Named(new QRadioButton(QStringLiteral("Show Current Page Notes"), scope), "rbShowCurrent");
    rbShowAll = Named(new QRadioButton(QStringLiteral("Show All Notes"), scope), "rbShowAll");
    rbShowAll->setChecked(true);
    sl->addWidget(rbShowCurrent);
    sl->addWidget(rbShowAll);
    sl->addStretch();
    nl->addWidget(scope);

    pnNote = Named(new QFrame(tsReviewNotes), "pnNote");
    auto* pl = new QVBoxLayout(pnNote);
    pl->setContentsMargins(0, 0, 0, 0);
    MMNote = Named(new QPlainTextEdit(pnNote), "MMNote");
    MMNote->setReadOnly(true);
    MMNote->setMinimumHeight(80);
    pl->addWidget(MMNote);
    auto* groups = new QHBoxLayout;
    gbPP = Named(new QGroupBox(pnNote), "gbPP");
    auto* ppl = new QVBoxLayout(gbPP);
    rbPublic = Named(new QRadioButton(QStringLiteral("Public"), gbPP), "rbPublic");
    rbPrivate = Named(new QRadioButton(QStringLiteral("Private"), gbPP), "rbPrivate");
    rbPublic->setChecked(true);
    ppl->addWidget(rbPublic);
    ppl->addWidget(rbPrivate);
    gbLevel = Named(new QGroupBox(pnNote), "gbLevel");
    auto* lvl = new QGridLayout(gbLevel);
    rbDocLV = Named(new QRadioButton(QStringLiteral("Entire Document"), gbLevel), "rbDocLV");
    rbPageLV = Named(new QRadioButton(QStringLiteral("Page"), gbLevel), "rbPageLV");
    rbDocLV->setChecked(true);
    edtPageNum = Named(new QLineEdit(gbLevel), "edtPageNum");
    edtPageNum->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), edtPageNum));
    edtPageNum->setMaximumWidth(60);
    lvl->addWidget(rbDocLV, 0, 0, 1, 2);
    lvl->addWidget(rbPageLV, 1, 0);
    lvl->addWidget(edtPageNum, 1, 1);
    groups->addWidget(gbPP);
    groups->addWidget(gbLevel);
    pl->addLayout(groups);
    auto* bl = new QHBoxLayout;
    bl->addStretch();
    btnSaveComment = Named(new QPushButton(QStringLiteral("&Save"), pnNote), "btnSaveComment");
    btnCancelComm = Named(new QPushButton(QStringLiteral("&Cancel"), pnNote), "btnCancelComm");
    bl->addWidget(btnSaveComment);
    bl->addWidget(btnCancelComm);
    pl->addLayout(bl);
    pnNote->setVisible(false);
    nl->addWidget(pnNote);

    VSTNotes = Named(new TVirtualStringTreeView(tsReviewNotes), "VSTNotes");
    VSTNotes->Tree()->SetNodeDataType<TNoteNodeInfo>();
    VSTNotes->Tree()->SetImages(ImageListNotes());
    // The delegate gives a row the height its wrapped text needs, so the view must not assume that
    // rows are equally high.
    VSTNotes->setUniformRowHeights(false);
    VSTNotes->setIndentation(12);
    // Column 0 follows the width of the view and long text wraps, so there is nothing to scroll to
    // sideways.
    VSTNotes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    VSTNotes->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    VSTNotes->setItemDelegate(new TNotesDelegate(VSTNotes));
    VSTNotes->installEventFilter(new TNotesResize(VSTNotes));
    VSTNotes->setExpandsOnDoubleClick(true);
    nl->addWidget(VSTNotes, 1);
    pmNotesTree = Named(new QMenu(VSTNotes), "pmNotesTree");
    ExpandAll1 = Item(pmNotesTree, "ExpandAll1", QStringLiteral("&Expand All"));
    CollapseALL1 = Item(pmNotesTree, "CollapseALL1", QStringLiteral("Co&llapse All"));
    pmNotesTree->addSeparator();
    NewN1 = Item(pmNotesTree, "NewN1", QStringLiteral("&New"));
    NewN1->setVisible(false);
    ReplyR1 = Item(pmNotesTree, "ReplyR1", QStringLiteral("&Reply"));
    EditE1 = Item(pmNotesTree, "EditE1", QStringLiteral("&Edit"));
    DeleteD1 = Item(pmNotesTree, "DeleteD1", QStringLiteral("&Delete"));
    N1 = pmNotesTree->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    Closethisnote1 = Item(pmNotesTree, "Closethisnote1", QStringLiteral("&Close this note"));
    Reopenthisnote1 = Item(pmNotesTree, "Reopenthisnote1", QStringLiteral("Re&open this note"));

    // Tasks page.
    tsReviewTasks = Named(new QWidget, "tsReviewTasks");
    pcNotesAndTasks->addTab(tsReviewTasks, QStringLiteral("Tasks"));
    auto* tl = new QVBoxLayout(tsReviewTasks);
    tl->setContentsMargins(2, 2, 2, 2);
    ToolBar1 = Named(new QToolBar(tsReviewTasks), "ToolBar1");
    tbtnAddTask = ToolButton(ToolBar1, "tbtnAddTask", QStringLiteral("New"));
    tbtnEditTask = ToolButton(ToolBar1, "tbtnEditTask", QStringLiteral("Edit"));
    tbtnDelTask = ToolButton(ToolBar1, "tbtnDelTask", QStringLiteral("Delete"));
    for (QToolButton* b : {tbtnAddTask, tbtnEditTask, tbtnDelTask})
        ToolBar1->addWidget(b);
    tbtnEditTask->setEnabled(false);
    tbtnDelTask->setEnabled(false);
    tl->addWidget(ToolBar1);
    cbShowClosedTask = Named(new QCheckBox(QStringLiteral("Show Closed Tasks"), tsReviewTasks), "cbShowClosedTask");
    tl->addWidget(cbShowClosedTask);
    auto* tscope = new QWidget(tsReviewTasks);
    auto* tsl = new QHBoxLayout(tscope);
    tsl->setContentsMargins(0, 0, 0, 0);
    rbShowCPTasks = Named(new QRadioButton(QStringLiteral("Show Current Page Tasks"), tscope), "rbShowCPTasks");
    rbShowAllTasks = Named(new QRadioButton(QStringLiteral("Show All Tasks"), tscope), "rbShowAllTasks");
    rbShowAllTasks->setChecked(true);
    tsl->addWidget(rbShowCPTasks);
    tsl->addWidget(rbShowAllTasks);
    tsl->addStretch();
    tl->addWidget(tscope);
    LVTasks = Named(new QTreeWidget(tsReviewTasks), "LVTasks");
    LVTasks->setRootIsDecorated(false);
    LVTasks->setSelectionBehavior(QAbstractItemView::SelectRows);
    LVTasks->setSelectionMode(QAbstractItemView::SingleSelection);
    LVTasks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LVTasks->setHeaderLabels({QStringLiteral("Task Category"), QStringLiteral("Job Description"),
                              QStringLiteral("Requestor"), QStringLiteral("Assign To"), QStringLiteral("Due Date"),
                              QStringLiteral("Create Time"), QStringLiteral("Status"), QStringLiteral("Page")});
    // Seven widths for eight columns: the last one, Page, keeps the default width.
    const int widths[] = {100, 225, 75, 75, 90, 90, 100};
    for (int i = 0; i < 7; ++i)
        LVTasks->setColumnWidth(i, widths[i]);
    LVTasks->header()->setSectionsClickable(true);
    // Mouse presses in an item view arrive at its viewport, so the filter is installed there and
    // not on LVTasks itself.
    LVTasks->viewport()->installEventFilter(this);
    tl->addWidget(LVTasks, 1);
    pmTask = Named(new QMenu(LVTasks), "pmTask");
    NewN2 = Item(pmTask, "NewN2", QStringLiteral("&New"));
    NewN2->setVisible(false);
    EditE2 = Item(pmTask, "EditE2", QStringLiteral("&Edit"));
    DeleteD2 = Item(pmTask, "DeleteD2", QStringLiteral("&Delete"));

    tbtnReply->setEnabled(false);
    tbtnEdit->setEnabled(false);
    tbtnDelete->setEnabled(false);
    rbDocLV->setEnabled(false);
    rbPageLV->setEnabled(false);
    edtPageNum->setEnabled(false);

    // Handlers.
    connect(btnRefresh, &QToolButton::clicked, this, [this] { btnRefreshClick(); });
    connect(btnCloseWindow, &QToolButton::clicked, this, [this] { FormClose(); });
    // Connected to clicked, which setChecked does not emit. FormShow and the scope methods can
    // therefore set these boxes and buttons from code without starting another refresh.
    connect(cbShowClosed, &QCheckBox::clicked, this, [this] { cbShowClosedClick(); });
    for (QRadioButton* rb : {rbShowCurrent, rbShowAll, rbShowCPTasks, rbShowAllTasks})
        connect(rb, &QRadioButton::clicked, this, [this] { ScopeClick(); });
    connect(pcNotesAndTasks, &QTabWidget::currentChanged, this, [this] { pcNotesAndTasksChange(); });
    // Choosing a level opens or closes the number field but leaves its text. SaveCurrentNote
    // ignores the number unless rbPageLV is checked.
    connect(rbDocLV, &QRadioButton::clicked, this, [this] { edtPageNum->setEnabled(false); });
    connect(rbPageLV, &QRadioButton::clicked, this, [this] { edtPageNum->setEnabled(true); });
    connect(edtPageNum, &QLineEdit::textChanged, this, [this] { edtPageNumChange(); });
    connect(tbtnNew, &QToolButton::clicked, this, [this] { tbtnNewClick(); });
    connect(NewN1, &QAction::triggered, this, [this] { tbtnNewClick(); });
    connect(tbtnReply, &QToolButton::clicked, this, [this] { tbtnReplyClick(); });
    connect(ReplyR1, &QAction::triggered, this, [this] { tbtnReplyClick(); });
    connect(tbtnEdit, &QToolButton::clicked, this, [this] { tbtnEditClick(); });
    connect(EditE1, &QAction::triggered, this, [this] { tbtnEditClick(); });
    connect(tbtnDelete, &QToolButton::clicked, this, [this] { tbtnDeleteClick(); });
    connect(DeleteD1, &QAction::triggered, this, [this] { tbtnDeleteClick(); });
    connect(btnSaveComment, &QPushButton::clicked, this, [this] { btnSaveCommentClick(); });
    connect(btnCancelComm, &QPushButton::clicked, this, [this] { btnCancelCommClick(); });
    connect(Closethisnote1, &QAction::triggered, this, [this] { Closethisnote1Click(); });
    connect(Reopenthisnote1, &QAction::triggered, this, [this] { Reopenthisnote1Click(); });
    connect(ExpandAll1, &QAction::triggered, this, [this] {
        VSTNotes->Tree()->FullExpand(VSTNotes->Tree()->FocusedNode());
    });
    connect(CollapseALL1, &QAction::triggered, this, [this] {
        VSTNotes->Tree()->FullCollapse(VSTNotes->Tree()->FocusedNode());
    });
    connect(pmNotesTree, &QMenu::aboutToShow, this, [this] { pmNotesTreePopup(); });

    TVirtualStringTree* tree = VSTNotes->Tree();
    // Text and image are worked out from the node's record whenever the tree asks, so they follow
    // the current state of the note and of rbShowAll.
    tree->OnGetText = [this](TVirtualStringTree*, PVirtualNode node, TColumnIndex, TVSTTextType, QString& text) {
        text = NoteNodeText(node);
    };
    tree->OnGetImageIndex = [this](TVirtualStringTree*, PVirtualNode node, TVTImageKind kind, TColumnIndex, bool&,
                                   int& index) {
        if (kind == ikNormal || kind == ikSelected)
            index = NoteNodeImage(node);
    };
    // The press stores in isEmptyNodeAtXY whether a node was hit and the click handler reads it,
    // so the press has to be handled before the click.
    tree->OnMouseDown = [this](TVirtualStringTree*, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
        VSTNotesMouseDown(button, QPoint(x, y));
    };
    tree->OnClick = [this](TVirtualStringTree*) { VSTNotesClick(); };

    connect(tbtnAddTask, &QToolButton::clicked, this, [this] { tbtnAddTaskClick(); });
    connect(tbtnEditTask, &QToolButton::clicked, this, [this] { tbtnEditTaskClick(); });
    connect(EditE2, &QAction::triggered, this, [this] { tbtnEditTaskClick(); });
    connect(tbtnDelTask, &QToolButton::clicked, this, [this] { tbtnDelTaskClick(); });
    connect(DeleteD2, &QAction::triggered, this, [this] { tbtnDelTaskClick(); });
    connect(LVTasks, &QTreeWidget::itemSelectionChanged, this, [this] { LVTasksChange(); });
    connect(LVTasks, &QTreeWidget::itemDoubleClicked, this, [this] { LVTasksDblClick(); });
    connect(LVTasks->header(), &QHeaderView::sectionClicked, this, [this](int c) { LVTasksColumnClick(c); });
    connect(pmTask, &QMenu::aboutToShow, this, [this] { pmTaskPopup(); });
    connect(cbShowClosedTask, &QCheckBox::clicked, this, [this] { cbShowClosedTaskClick(); });
}

// ---------------------------------------------------------------- small helpers

QString TFrmFlowNotesTasks::UserName() const
{
    const TUser* u = m_host ? m_host->User() : nullptr;
    return u ? u->userName : QString();
}

QString TFrmFlowNotesTasks::ReviewNotePrivilege() const
{
    const TUser* u = m_host ? m_host->User() : nullptr;
    return u && u->privilege ? u->privilege->reviewNote : QString();
}

// Switches the refresh timer, which belongs to the host. Commands stop it before they change or
// replace the lists and start it again when done.
void TFrmFlowNotesTasks::Timer(bool on)
{
    if (m_host)
        m_host->SetRefreshTimer(on);
}

// Without a host no question can be asked and 0 comes back. The delete commands go on only for
// mrYes, so they stop in that case.
int TFrmFlowNotesTasks::Msg(const QString& text, int type, bool yesNo)
{
    if (!m_host)
        return 0;
    return m_host->Message(this, text, static_cast<TMsgDlgType>(type),
                           yesNo ? TMsgDlgButtons{mbYes, mbNo} : TMsgDlgButtons{mbOK});
}

// Keeps the service's own message in ServiceReadFailure and shows the user a general line instead.
// An empty text means the read worked and hides the line, so a successful read has to report here
// too or an old failure would stay visible.
void TFrmFlowNotesTasks::SetServiceState(const QString& failure)
{
    ServiceReadFailure = failure;
    lbServiceState->setText(failure.isEmpty()
                                ? QString()
                                : ReviewText("msg.review.service.not.read",
                                             "The review service could not be read. Refresh to try again."));
    lbServiceState->setVisible(!failure.isEmpty());
}

// Null unless the focused node is a note or a reply, as the grouping nodes are nothing to reply
// to, edit or delete. The pointer leads into AllNotesList and is no longer valid after the next
// load, so do not keep it across a refresh.
TNote* TFrmFlowNotesTasks::FocusedNote() const
{
    TVirtualStringTree* tree = VSTNotes->Tree();
    const TNoteNodeInfo* r = tree->GetNodeData<TNoteNodeInfo>(tree->FocusedNode());
    return r && (r->NodeKind == nkNote || r->NodeKind == nkReply) ? r->Note : nullptr;
}

// Replies are found by comparing their pid with the note's id, both trimmed. A note without an id
// has to return early: top-level notes have an empty pid and would otherwise all count as its
// replies.
bool TFrmFlowNotesTasks::HasReplies(const TNote* note) const
{
    if (!note || note->id.trimmed().isEmpty())
        return false;
    for (int i = 0; i < AllNotesList.Count(); ++i)
        if (AllNotesList[i] != note && AllNotesList[i]->pid.trimmed() == note->id.trimmed())
            return true;
    return false;
}

// ---------------------------------------------------------------- buttons

void TFrmFlowNotesTasks::SetNoteBtnsEnabled(bool isEnabled)
{
    for (QToolButton* b : {tbtnNew, tbtnReply, tbtnEdit, tbtnDelete})
        b->setEnabled(isEnabled);
}

void TFrmFlowNotesTasks::ResetNoteBtns()
{
    tbtnNew->setEnabled(true);
    SetNoteItemBtnsEnabled(false);
}

void TFrmFlowNotesTasks::SetNoteItemBtnsEnabled(bool isEnabled)
{
    for (QToolButton* b : {tbtnReply, tbtnEdit, tbtnDelete})
        b->setEnabled(isEnabled);
}

// Locking the scope also selects Show All, because without an open document there is no current
// page to choose notes by.
void TFrmFlowNotesTasks::SetNotesScopeEnabled(bool isEnabled)
{
    rbShowCurrent->setEnabled(isEnabled);
    rbShowAll->setEnabled(isEnabled);
    if (!isEnabled)
        rbShowAll->setChecked(true);
}

// The scope buttons are touched in swNote only. In swNoteWithoutDoc SetNotesScopeEnabled has
// locked them, and unlocking them here when the note panel closes would undo that.
void TFrmFlowNotesTasks::SetNotesBrowsingEnabled(bool isEnabled)
{
    VSTNotes->setEnabled(isEnabled);
    cbShowClosed->setEnabled(isEnabled);
    if (ShowNoteOrTask == swNote) {
        rbShowCurrent->setEnabled(isEnabled);
        rbShowAll->setEnabled(isEnabled);
    }
}

void TFrmFlowNotesTasks::EnableNoteToolButtons(bool isEnabled)
{
    SetNoteBtnsEnabled(isEnabled);
}

void TFrmFlowNotesTasks::SetTaskBtnsEnabled(bool isEnabled)
{
    for (QToolButton* b : {tbtnAddTask, tbtnEditTask, tbtnDelTask})
        b->setEnabled(isEnabled);
}

void TFrmFlowNotesTasks::ResetTaskBtns()
{
    tbtnAddTask->setEnabled(true);
    tbtnEditTask->setEnabled(false);
    tbtnDelTask->setEnabled(false);
}

void TFrmFlowNotesTasks::DisableTaskBtns()
{
    SetTaskBtnsEnabled(false);
}

void TFrmFlowNotesTasks::SetTasksScopeEnabled(bool isEnabled)
{
    rbShowCPTasks->setEnabled(isEnabled);
    rbShowAllTasks->setEnabled(isEnabled);
    if (!isEnabled)
        rbShowAllTasks->setChecked(true);
}

// A button that does not apply is greyed out, while its menu item is hidden. pmNotesTreePopup sets
// the items once more from the buttons when the menu opens.
void TFrmFlowNotesTasks::ApplyButtons(const TNoteButtons& b)
{
    tbtnNew->setEnabled(b.New);
    tbtnReply->setEnabled(b.Reply);
    tbtnEdit->setEnabled(b.Edit);
    tbtnDelete->setEnabled(b.Delete);
    ReplyR1->setVisible(b.ReplyEditItemsVisible);
    EditE1->setVisible(b.ReplyEditItemsVisible);
    DeleteD1->setVisible(b.DeleteItemVisible);
}

// A reviewNote privilege of "2" allows changes; other values, and a missing user, lock the four
// buttons. Even with "2" just New is on afterwards, so a refresh also takes back the buttons
// offered for the note chosen before.
void TFrmFlowNotesTasks::ApplyNotePrivilege()
{
    if (ReviewNotePrivilege() == QLatin1String("2"))
        ResetNoteBtns();
    else
        SetNoteBtnsEnabled(false);
    if ((ShowNoteOrTask == swNote || ShowNoteOrTask == swNoteWithoutDoc) && VSTNotes->isEnabled() && isVisible())
        VSTNotes->setFocus();
}

// ---------------------------------------------------------------- window

void TFrmFlowNotesTasks::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. Running FormShow then would restart the timer and clear isOperating in the middle
    // of writing a note.
    if (!event->spontaneous())
        FormShow();
}

// Takes both closed filters from the host's setting, where "1" means shown, and fills the page
// with the timer off so that a tick cannot refresh in between. preHandle is left alone, so a tab
// that is already loaded is not read from the service again.
void TFrmFlowNotesTasks::FormShow()
{
    ApplyPositionItems(this);
    Timer(false);
    const bool closed = m_host && m_host->ShowClosedIndication() == QLatin1String("1");
    cbShowClosed->setChecked(closed);
    cbShowClosedTask->setChecked(closed);
    RefreshNotesOrTasks();
    Timer(true);
    isOperating = false;
    if (ShowNoteOrTask == swNote || ShowNoteOrTask == swNoteWithoutDoc)
        VSTNotes->setFocus();
    // Has to come after RefreshNotesOrTasks, which can switch the New buttons on again.
    if (IsRuleANode(ItemNodeInfo)) {
        tbtnNew->setEnabled(false);
        tbtnAddTask->setEnabled(false);
    }
}

// Closing also ends note entry without saving. The tree and the filters, locked while the panel
// was open, are unlocked so that the window is usable when it is shown next.
void TFrmFlowNotesTasks::FormClose()
{
    if (pcNotesAndTasks->currentWidget() == tsReviewNotes)
        SetNotesBrowsingEnabled(true);
    pnNote->setVisible(false);
    isOperating = false;
    hide();
    Timer(false);
}

// Empties what is displayed but not AllNotesList, AllTaskList or preHandle. Loading the same tab
// again needs preHandle set to 0 as well.
void TFrmFlowNotesTasks::ClearAllElements()
{
    VSTNotes->Tree()->Clear();
    LVTasks->clear();
    lbDocInfo->clear();
}

void TFrmFlowNotesTasks::btnRefreshClick()
{
    if (IsRuleANode(ItemNodeInfo)) {
        Timer(false);
        return;
    }
    btnRefresh->setEnabled(false);
    Timer(false);
    // Without these resets the refresh would find the same tab and page as before and return
    // without asking the service.
    preHandle = 0;
    prePageNum = 0;
    try {
        RefreshNotesOrTasks();
    } catch (const std::exception& e) {
        // The exception ends here so that the timer and the button come back below after a failure
        // too.
        LogError(QStringLiteral("TFrmFlowNotesTasks.btnRefreshClick() error message: ") + QString::fromUtf8(e.what()));
    }
    Timer(true);
    btnRefresh->setEnabled(true);
}

void TFrmFlowNotesTasks::cbShowClosedClick()
{
    Timer(false);
    if (IsRuleANode(ItemNodeInfo))
        return;
    preHandle = 0;
    prePageNum = 0;
    RefreshNotesOrTasks();
    Timer(true);
}

// Just prePageNum is reset: the loaded notes and tasks stay, and the next refresh draws them with
// the new scope without a read from the service.
void TFrmFlowNotesTasks::ScopeClick()
{
    Timer(false);
    prePageNum = 0;
    Timer(true);
}

// Keeps the document half of the mode and swaps the other: swNote becomes swTask, swNoteWithoutDoc
// becomes swTaskWithoutDoc, and back. swNone matches no branch and stays.
void TFrmFlowNotesTasks::pcNotesAndTasksChange()
{
    Timer(false);
    if (IsRuleANode(ItemNodeInfo))
        return;
    const bool notes = pcNotesAndTasks->currentWidget() == tsReviewNotes;
    if (notes && ShowNoteOrTask == swTask)
        ShowNoteOrTask = swNote;
    else if (notes && ShowNoteOrTask == swTaskWithoutDoc)
        ShowNoteOrTask = swNoteWithoutDoc;
    else if (!notes && ShowNoteOrTask == swNote)
        ShowNoteOrTask = swTask;
    else if (!notes && ShowNoteOrTask == swNoteWithoutDoc)
        ShowNoteOrTask = swTaskWithoutDoc;
    // Both pages share preHandle. Without the reset the task page would find the tab id left by
    // the notes page and take its own list as loaded.
    preHandle = 0;
    prePageNum = 0;
    RefreshNotesOrTasks();
    Timer(true);
}

// setText calls this again through textChanged; the comparison ends that once the text is in its
// normal form.
void TFrmFlowNotesTasks::edtPageNumChange()
{
    const QString t = edtPageNum->text();
    const QString n = NormalisePageText(t);
    if (n != t)
        edtPageNum->setText(n);
}

// ---------------------------------------------------------------- refresh

void TFrmFlowNotesTasks::RefreshNotesOrTasks()
{
    ApplyNotePrivilege();
    // setCurrentWidget below would emit currentChanged, and pcNotesAndTasksChange would then reset
    // preHandle and start a second refresh from inside this one.
    const QSignalBlocker block(pcNotesAndTasks);
    switch (ShowNoteOrTask) {
    case swNoteWithoutDoc:
    case swNote:
        pcNotesAndTasks->setCurrentWidget(tsReviewNotes);
        RefreshNotesTree();
        break;
    case swTaskWithoutDoc:
    case swTask: {
        pcNotesAndTasks->setCurrentWidget(tsReviewTasks);
        const TUser* u = m_host ? m_host->User() : nullptr;
        if (!u)
            break;
        const QString p = u->privilege ? u->privilege->createTask : QString();
        // Both values lock the three task buttons, but the tasks are still read and listed.
        if (p == QLatin1String("0") || p == QLatin1String("1"))
            SetTaskBtnsEnabled(false);
        else
            ResetTaskBtns();
        RefreshTasks();
        break;
    }
    case swNone: break;
    }
}

// Clears preHandle so that the refresh reads from the service. Pointers to notes or tasks taken
// before this call are not valid after it.
void TFrmFlowNotesTasks::ReloadAfterChange()
{
    Timer(false);
    if (IsRuleBNode(ItemNodeInfo))
        return;
    preHandle = 0;
    prePageNum = 0;
    RefreshNotesOrTasks();
    Timer(true);
}

// Makes the object that tells the service which item the notes and tasks belong to. False means
// that nothing should be loaded: no host, no node, no object from the host, or an STF leaf with
// content index -1 or without a linked leaf. The old object goes first, so it cannot be used for a
// new node.
bool TFrmFlowNotesTasks::PrepareAnnotatedObject()
{
    AnnotatedObject.reset();
    if (!m_host || !ItemNodeInfo)
        return false;
    TItemNodeInfo* rec = ItemNodeInfo;
    if (rec->NodeType == ntSTFLeaf && rec->STFDocContentIndex == -1)
        return false;
    AnnotatedObject = m_host->GetAnnotatedObject(rec);
    if (!AnnotatedObject)
        return false;
    AnnotatedObject->eCTDPath = OvrixECTDPathOfParser();
    // The path comes from a different record for each node type, and an STF leaf has to go through
    // the leaf it links to. Other types keep the path the host supplied.
    if (rec->NodeType == ntLeaf && rec->LeafInfo)
        AnnotatedObject->relativePath = GetLeafRelativePath(rec->LeafInfo);
    else if (rec->NodeType == ntPhysicsFile && rec->ANeESObj)
        AnnotatedObject->relativePath = rec->ANeESObj->RelativePath;
    else if (rec->NodeType == ntSTFLeaf) {
        TLeafInfo* linked = GetNodeDataLeaf(rec);
        if (!linked)
            return false;
        AnnotatedObject->relativePath = GetLeafRelativePath(linked);
    }
    return true;
}

// False when the annotated object cannot be prepared. A missing facade or a failed read still
// returns true with an empty list, and a failed read is also shown in lbServiceState, so the
// caller goes on and displays nothing instead of old entries.
bool TFrmFlowNotesTasks::LoadNode(bool tasks)
{
    if (!PrepareAnnotatedObject())
        return false;
    TOvrixInterface* facade = m_host ? m_host->Facade() : nullptr;
    if (tasks) {
        AllTaskList.Clear();
        CurrentTaskList.clear();
        LoadAllTasks();
        return true;
    }
    // The nodes point at notes in AllNotesList, so they are removed before the notes are.
    // CurrentList holds such pointers too and is emptied with them.
    VSTNotes->Tree()->Clear();
    AllNotesList.Clear();
    CurrentList.clear();
    if (!facade)
        return true;
    try {
        AllNotesList = facade->GetAllNotes(AnnotatedObject.get());
        SetServiceState(QString());
    } catch (const EReviewServiceError& e) {
        LogError(QStringLiteral(" TOvrixInterface.GetAllNotes() error message: ") + e.Message());
        SetServiceState(e.Message());
    }
    return true;
}

// Works in two steps: a changed tab id loads the notes, a changed page just draws the loaded ones
// again. With preHandle 0, tab 7 and page 3 the first call loads and draws. The next call finds 7
// and 3 unchanged and returns. On page 4 the tree is built anew without a read from the service.
void TFrmFlowNotesTasks::RefreshNotesTree()
{
    TItemNodeInfo* rec = ItemNodeInfo;
    lbDocInfo->setText(m_host && rec ? m_host->DisplayText(rec) : QString());
    if (rec && !rec->NotLeafInfo.isEmpty())
        return;
    const QString user = UserName();
    const QString closed = NoteClosedWord();
    if (ShowNoteOrTask == swNoteWithoutDoc) {
        // Without a document no tab id is used, and preHandle serves as a flag: 0 asks for a load,
        // 1 says it was done. It is set before the load, so a failed read is not repeated at each
        // refresh but waits until something resets it.
        if (preHandle != 0)
            return;
        preHandle = 1;
        if (!LoadNode(false))
            return;
        SetNotesScopeEnabled(false);
        BuildNotesTree(VSTNotes->Tree(), AllNotesList, cbShowClosed->isChecked(), rec, user, closed);
        return;
    }
    SetNotesScopeEnabled(true);
    const quintptr tab = m_host ? m_host->ActiveTabId() : 0;
    if (tab != preHandle) {
        // Taken over before the load, so that a failed read is not tried again at each refresh.
        // prePageNum goes to 0 because the page drawn last belonged to the other tab.
        preHandle = tab;
        prePageNum = 0;
        if (!LoadNode(false))
            return;
        VSTNotes->Tree()->Clear();
    }
    const int page = m_host ? m_host->CurrentPageNum() : 0;
    if (page == prePageNum)
        return;
    VSTNotes->Tree()->Clear();
    MMNote->clear();
    if (AllNotesList.IsEmpty())
        return;
    prePageNum = page;
    if (rbShowCurrent->isChecked()) {
        GetCurrentNotesList(AllNotesList, CurrentList, page, user);
        ShowNotesToTree(VSTNotes->Tree(), CurrentList, cbShowClosed->isChecked(), user, closed);
    } else {
        InitAllNotesList(AllNotesList, user);
        BuildNotesTree(VSTNotes->Tree(), AllNotesList, cbShowClosed->isChecked(), rec, user, closed);
    }
}

// ---------------------------------------------------------------- node display

QString TFrmFlowNotesTasks::NoteNodeText(PVirtualNode node)
{
    const TNoteNodeInfo* r = VSTNotes->Tree()->GetNodeData<TNoteNodeInfo>(node);
    if (!r)
        return QString();
    // Grouping nodes get their text in this switch. Notes and replies fall through to the end,
    // where the head line and the comment are put together.
    switch (r->NodeKind) {
    case nkSubject: {
        const TItemNodeInfo* rec = r->ItemNodeInfo;
        if (!rec)
            return ReviewText("str.reviewed.notes", "Reviewed Notes");
        switch (rec->NodeType) {
        case ntCurrent:
            return m_host && !m_host->CurrentViewShown() ? ReviewText("ectd.cumulative.view", "Cumulative View")
                                                         : ReviewText("ectd.current.view", "Current View");
        case ntSubmission: return rec->SubmInfo ? rec->SubmInfo->SequenceNumber : QString();
        case ntSection: return rec->SectionInfo ? rec->SectionInfo->CompositeName : QString();
        case ntLeaf: {
            if (!rec->LeafInfo)
                return QString();
            const TLeafInfo* l = rec->LeafInfo;
            // Title "Report", sequence "0001" and ID "a1" give "Report <0001:a1>". Without
            // submission data the sequence is left out: "Report <a1>".
            return l->SubmInfo ? l->title + QStringLiteral(" <") + l->SubmInfo->SequenceNumber + QStringLiteral(":") +
                                     l->ID + QStringLiteral(">")
                               : l->title + QStringLiteral(" <") + l->ID + QStringLiteral(">");
        }
        case ntPhysicsFolder: return rec->ANeESObj ? rec->ANeESObj->DisplayString : QString();
        case ntPhysicsFile:
            if (rec->ANeESObj)
                return rec->ANeESObj->DisplayString + QStringLiteral(" <") + rec->ANeESObj->SequenceNum +
                       QStringLiteral(">");
            return rec->PhysicsFileInfo ? rec->PhysicsFileInfo->FileName : QString();
        case ntSTFLeaf: {
            const TLeafInfo* l = GetNodeDataLeaf(rec);
            const QString study = rec->STFLeafInfo ? rec->STFLeafInfo->STFStudyID : QString();
            if (!l)
                return QString();
            // As for a plain leaf, but with the study between sequence and ID: "Report
            // <0001:ST1:a1>", or "Report <ST1:a1>" without submission data.
            return l->SubmInfo ? l->title + QStringLiteral(" <") + l->SubmInfo->SequenceNumber + QStringLiteral(":") +
                                     study + QStringLiteral(":") + l->ID + QStringLiteral(">")
                               : l->title + QStringLiteral(" <") + study + QStringLiteral(":") + l->ID +
                                     QStringLiteral(">");
        }
        default: return m_host ? m_host->DisplayText(rec) : QString();
        }
    }
    case nkPageGroup: return ReviewText("str.pages", "Page ") + r->PageNum;
    case nkDocumentLevel: return ReviewText("str.document.level", "Document Level");
    default: break;
    }
    const TNote* n = r->Note;
    if (!n)
        return QString();
    const QString head = FormatServiceDateTime(n->createTime) + QStringLiteral(" ") +
                         ReviewText("str.post.by", "posted by") + QStringLiteral(" ") +
                         UserDisplayName(m_host ? m_host->Facade() : nullptr, n->author);
    // The page is named while Show All is chosen, where notes of many pages can stand together:
    // the head line then ends with "in page 5". The comment follows on a line of its own in both
    // cases.
    const QString page = NotePage(n);
    if (rbShowAll->isChecked() && !page.isEmpty())
        return head + QStringLiteral(" ") + ReviewText("str.in.page", "in page") + QStringLiteral(" ") + page +
               QStringLiteral("\n") + n->comment;
    return head + QStringLiteral("\n") + n->comment;
}

// Returns an index for the images set on the tree, or -1 for none. Closed notes and replies use 26
// and 27 instead of 0 and 1, and submissions and sections change with the expanded state of the
// node.
int TFrmFlowNotesTasks::NoteNodeImage(PVirtualNode node)
{
    TVirtualStringTree* tree = VSTNotes->Tree();
    const TNoteNodeInfo* r = tree->GetNodeData<TNoteNodeInfo>(node);
    if (!r)
        return -1;
    const bool closed = r->Note && r->Note->Status == NoteClosedWord();
    switch (r->NodeKind) {
    case nkNote: return closed ? 26 : 0;
    case nkReply: return closed ? 27 : 1;
    case nkPageGroup: return 22;
    case nkDocumentLevel: return 23;
    default: break;
    }
    const TItemNodeInfo* rec = r->ItemNodeInfo;
    if (!rec)
        return -1;
    const bool expanded = tree->Expanded(node);
    switch (rec->NodeType) {
    case ntSubmission: return expanded ? 7 : 6;
    case ntSection:
    case ntPhysicsFolder:
    case ntSTFSection: return expanded ? 9 : NotesSectionClosedImage;
    case ntLeaf:
    case ntSTFLeaf: {
        const TLeafInfo* l = GetNodeDataLeaf(rec);
        if (!l || l->operation == QLatin1String("delete"))
            return -1;
        return GetImageIndexForNotes(l->url);
    }
    case ntPhysicsFile: return rec->PhysicsFileInfo ? GetImageIndexForNotes(rec->PhysicsFileInfo->FileName) : -1;
    case ntSTFCompositeSection: {
        // Composite sections under the module "m4-" get 28 and others 29. Without a host the
        // module name is empty, which gives 29 as well.
        const QString module = m_host ? m_host->ParentModuleName(rec) : QString();
        return module == QLatin1String("m4-") ? 28 : 29;
    }
    default: return -1;
    }
}

// ---------------------------------------------------------------- browsing

void TFrmFlowNotesTasks::AskPage(int page)
{
    if (page <= 0 || !m_host)
        return;
    Timer(false);
    m_host->GoToPage(page);
    // Marks the page as drawn already. Otherwise the next refresh would see a page change, build
    // the tree again and lose the focused note and the text in MMNote.
    prePageNum = page;
    Timer(true);
}

// A note with a page locks the document choice, and one without a page locks the page choice, so
// an existing note keeps its kind of level. The number of a page note stays open for editing.
void TFrmFlowNotesTasks::ApplyLevelFromNote(const TNote* note)
{
    const QString page = NotePage(note).trimmed();
    if (!page.isEmpty()) {
        rbPageLV->setChecked(true);
        rbPageLV->setEnabled(true);
        edtPageNum->setText(page);
        edtPageNum->setEnabled(true);
        rbDocLV->setEnabled(false);
    } else {
        rbDocLV->setEnabled(true);
        rbDocLV->setChecked(true);
        rbPageLV->setEnabled(false);
        edtPageNum->setEnabled(false);
    }
}

void TFrmFlowNotesTasks::VSTNotesClick()
{
    // isOperating is set while the note panel is open, and loading another note into MMNote would
    // then overwrite the typed text. After a press on empty space the focus can still be on an
    // earlier node, which must not be acted on.
    if (isOperating || isEmptyNodeAtXY)
        return;
    TVirtualStringTree* tree = VSTNotes->Tree();
    PVirtualNode node = tree->FocusedNode();
    const TNoteNodeInfo* r = tree->GetNodeData<TNoteNodeInfo>(node);
    if (!r)
        return;
    const QString privilege = ReviewNotePrivilege();
    if (privilege != QLatin1String("2")) {
        SetNoteBtnsEnabled(false);
        return;
    }
    ApplyButtons(NoteButtonsForNode(privilege, r->NodeKind, r->Note, UserName(), NoteClosedWord(),
                                    IsRuleBNode(ItemNodeInfo)));
    // The clicked group is remembered for New. After a click on the group of page 5 isDocOrPage is
    // 5 and tbtnNewClick starts with page 5; the document level gives 0, and a subject gives the
    // page shown at that moment.
    if (r->NodeKind == nkSubject || r->NodeKind == nkPageGroup || r->NodeKind == nkDocumentLevel) {
        if (r->NodeKind == nkPageGroup)
            isDocOrPage = r->PageNum.toInt();
        else if (r->NodeKind == nkDocumentLevel)
            isDocOrPage = 0;
        else
            isDocOrPage = m_host ? m_host->CurrentPageNum() : 0;
        if (r->NodeKind == nkPageGroup) {
            AskPage(r->PageNum.toInt());
            VSTNotes->setFocus();
        }
        return;
    }
    const TNote* n = r->Note;
    MMNote->setPlainText(n->comment);
    MMNote->moveCursor(QTextCursor::End);
    if (n->isPublic == QLatin1String("1"))
        rbPublic->setChecked(true);
    else
        rbPrivate->setChecked(true);
    ApplyLevelFromNote(n);
    // With an open document and Show All, the document follows the clicked note to its page. A
    // note without a page leaves the document where it is.
    if (ShowNoteOrTask == swNote && rbShowAll->isChecked() && !NotePage(n).trimmed().isEmpty())
        AskPage(NotePage(n).trimmed().toInt());
}

void TFrmFlowNotesTasks::VSTNotesMouseDown(Qt::MouseButton button, const QPoint& pos, bool noMenu)
{
    VSTNotes->setFocus();
    TVirtualStringTree* tree = VSTNotes->Tree();
    PVirtualNode node = tree->GetNodeAt(pos.x(), pos.y());
    // VSTNotesClick reads this flag, so it has to be set before the early return below as well as
    // for a hit.
    isEmptyNodeAtXY = node == nullptr;
    const QString privilege = ReviewNotePrivilege();
    if (!node) {
        tree->ClearSelection();
        ResetNoteBtns();
        // Has to follow ResetNoteBtns, which switches New on without looking at the privilege or
        // the node.
        if (IsRuleANode(ItemNodeInfo) || privilege != QLatin1String("2"))
            SetNoteBtnsEnabled(false);
        return;
    }
    // A right press selects too, so that the menu works on the note under the mouse and not on the
    // one focused earlier.
    tree->SetSelected(node, true);
    tree->SetFocusedNode(node);
    if (button != Qt::RightButton)
        return;
    const TNoteNodeInfo* r = tree->GetNodeData<TNoteNodeInfo>(node);
    if (privilege != QLatin1String("2"))
        SetNoteBtnsEnabled(false);
    else if (r)
        ApplyButtons(NoteButtonsForNode(privilege, r->NodeKind, r->Note, UserName(), NoteClosedWord(),
                                        IsRuleANode(ItemNodeInfo)));
    if (!noMenu)
        pmNotesTree->popup(VSTNotes->viewport()->mapToGlobal(pos));
}

// Runs as the menu opens and works from the current state of the buttons, so toolbar and menu
// start from the same decision. It replaces the visibility that ApplyButtons set.
void TFrmFlowNotesTasks::pmNotesTreePopup()
{
    TVirtualStringTree* tree = VSTNotes->Tree();
    PVirtualNode node = tree->FocusedNode();
    TNoteButtons b;
    b.New = tbtnNew->isEnabled();
    b.Reply = tbtnReply->isEnabled();
    b.Edit = tbtnEdit->isEnabled();
    b.Delete = tbtnDelete->isEnabled();
    const TNotesPopupItems p = NotesPopupItems(b, ReviewNotePrivilege(), node && tree->ChildCount(node) > 0,
                                               FocusedNote(), UserName(), NoteClosedWord());
    ExpandAll1->setVisible(p.ExpandCollapse);
    CollapseALL1->setVisible(p.ExpandCollapse);
    NewN1->setVisible(p.New);
    ReplyR1->setVisible(p.Reply);
    EditE1->setVisible(p.Edit);
    DeleteD1->setVisible(p.Delete);
    Closethisnote1->setVisible(p.Close);
    Reopenthisnote1->setVisible(p.Reopen);
    N1->setVisible(p.Separator);
}

// ---------------------------------------------------------------- note commands

void TFrmFlowNotesTasks::OpenNotePanel()
{
    isOperating = true;
    pnNote->setVisible(true);
    // A refresh during entry would clear MMNote and could replace the list that CurrentNote points
    // into, so the timer stays off until the entry ends.
    Timer(false);
    SetNotesBrowsingEnabled(false);
    SetNoteBtnsEnabled(false);
    MMNote->clear();
    MMNote->setReadOnly(false);
    MMNote->setFocus();
}

void TFrmFlowNotesTasks::CloseNotePanel()
{
    SetNotesBrowsingEnabled(true);
    MMNote->setReadOnly(true);
    pnNote->setVisible(false);
    isOperating = false;
}

void TFrmFlowNotesTasks::tbtnNewClick()
{
    OpenNotePanel();
    // The window owns a new note through m_newNote, and CurrentNote just points at it. During an
    // edit CurrentNote points into AllNotesList instead, so saving works the same way for both.
    m_newNote = std::make_unique<TNote>();
    CurrentNote = m_newNote.get();
    CurrentNote->Status = NoteOpenWord();
    CurrentNote->isPublic = QStringLiteral("1");
    CurrentNote->pid.clear();
    ASaveFromType = sftNew;
    gbLevel->setEnabled(true);
    rbDocLV->setEnabled(true);
    if (ShowNoteOrTask == swNoteWithoutDoc) {
        rbDocLV->setChecked(true);
        rbPageLV->setEnabled(false);
        edtPageNum->setEnabled(false);
        isDocOrPage = 0;
    } else if (ShowNoteOrTask == swNote) {
        rbPageLV->setChecked(true);
        rbPageLV->setEnabled(true);
        edtPageNum->setEnabled(true);
        edtPageNum->setText(QString::number(qMax(1, m_host ? m_host->CurrentPageNum() : 1)));
    }
    if (AddToDocLVAuto)
        rbDocLV->setChecked(true);
    // isDocOrPage has the last word over the defaults above. If the group of page 5 was clicked
    // and the document has since moved to page 8, the field first gets 8 and then 5. With 0 the
    // document level is chosen; a negative value leaves the defaults.
    if (isDocOrPage == 0) {
        rbDocLV->setChecked(true);
    } else if (isDocOrPage > 0) {
        rbPageLV->setChecked(true);
        rbPageLV->setEnabled(true);
        edtPageNum->setEnabled(true);
        edtPageNum->setText(QString::number(isDocOrPage));
    }
    if (rbDocLV->isChecked())
        edtPageNum->setEnabled(false);
    // Comes after the choices above, so that the level stays locked for a node that is not a
    // document, whatever was enabled before.
    if (!IsDocumentNode(ItemNodeInfo)) {
        rbDocLV->setEnabled(false);
        rbPageLV->setEnabled(false);
        edtPageNum->setEnabled(false);
    }
    gbPP->setEnabled(true);
    rbPublic->setEnabled(true);
    rbPrivate->setEnabled(true);
}

void TFrmFlowNotesTasks::tbtnReplyClick()
{
    TNote* parent = FocusedNote();
    if (!parent)
        return;
    OpenNotePanel();
    m_newNote = std::make_unique<TNote>();
    CurrentNote = m_newNote.get();
    // This is the link that makes the note a reply: HasReplies compares it with the id of the
    // parent.
    CurrentNote->pid = parent->id;
    CurrentNote->Status = NoteOpenWord();
    CurrentNote->annotatedObject->pageNum = NotePage(parent);
    ASaveFromType = sftReply;
    gbPP->setEnabled(true);
    // A reply takes visibility and level from its parent and the user cannot change them here, so
    // one thread does not mix public and private notes.
    if (parent->isPublic == QLatin1String("1"))
        rbPublic->setChecked(true);
    else
        rbPrivate->setChecked(true);
    rbPublic->setEnabled(false);
    rbPrivate->setEnabled(false);
    // The group is opened while the parent's level is copied and locked as a whole afterwards.
    // Locking the group also locks the number field that ApplyLevelFromNote may have enabled.
    gbLevel->setEnabled(true);
    ApplyLevelFromNote(parent);
    gbLevel->setEnabled(false);
    if (!IsDocumentNode(ItemNodeInfo)) {
        rbDocLV->setEnabled(false);
        rbPageLV->setEnabled(false);
        edtPageNum->setEnabled(false);
    }
}

void TFrmFlowNotesTasks::tbtnEditClick()
{
    TNote* note = FocusedNote();
    if (!note)
        return;
    OpenNotePanel();
    MMNote->setPlainText(note->comment.trimmed());
    MMNote->moveCursor(QTextCursor::End);
    // The edited note belongs to AllNotesList, so m_newNote must not own it; a new note left from
    // an earlier entry is freed here.
    m_newNote.reset();
    CurrentNote = note;
    note->hasAddedToTree = false;
    ASaveFromType = sftEdit;
    gbLevel->setEnabled(true);
    ApplyLevelFromNote(note);
    if (!IsDocumentNode(ItemNodeInfo)) {
        rbDocLV->setEnabled(false);
        rbPageLV->setEnabled(false);
        edtPageNum->setEnabled(false);
    }
    gbPP->setEnabled(true);
    // Visibility and level can be changed just for a top-level note without replies. Changing them
    // elsewhere could leave a note and its replies with different settings.
    if (!IsTopLevelNote(note) || HasReplies(note)) {
        rbPublic->setEnabled(false);
        rbPrivate->setEnabled(false);
        gbLevel->setEnabled(false);
    } else {
        rbPublic->setEnabled(true);
        rbPrivate->setEnabled(true);
    }
}

// Copies the panel into the note, sends it and takes over the id the service returns. The note is
// changed in place and may be one the tree is showing, so a refusal puts the earlier values back.
// The panel is not touched, which keeps the typed text for another try.
bool TFrmFlowNotesTasks::SaveCurrentNote(TNote* note, TSaveFromType)
{
    if (!note || !m_host)
        return false;
    TOvrixInterface* facade = m_host->Facade();
    if (!facade)
        return false;
    // What the note carried before, given back when the service refuses it.
    const QString oldComment = note->comment, oldPublic = note->isPublic, oldTime = note->createTime,
                  oldAuthor = note->author, oldValid = note->isValid;
    TAnnotatedObject oldObject;
    CopyAnnotatedObject(oldObject, *note->annotatedObject);
    note->comment = MMNote->toPlainText().trimmed();
    note->isValid = QStringLiteral("1");
    note->isPublic = rbPrivate->isChecked() ? QStringLiteral("0") : QStringLiteral("1");
    note->author = UserName();
    note->createTime = WriteServiceDateTime(QDateTime::currentDateTime());
    if (AnnotatedObject)
        CopyAnnotatedObject(*note->annotatedObject, *AnnotatedObject);
    // Has to follow the copy of AnnotatedObject, which replaces the page with its own. A number
    // left in edtPageNum does not count while the document level is chosen.
    if (rbPageLV->isChecked())
        note->annotatedObject->pageNum = edtPageNum->text();
    else
        note->annotatedObject->pageNum.clear();
    if (ItemNodeInfo && ItemNodeInfo->NodeType == ntLeaf && ItemNodeInfo->LeafInfo)
        note->annotatedObject->relativePath = GetLeafRelativePath(ItemNodeInfo->LeafInfo);
    else if (ItemNodeInfo && ItemNodeInfo->NodeType == ntPhysicsFile && ItemNodeInfo->ANeESObj)
        note->annotatedObject->relativePath = ItemNodeInfo->ANeESObj->RelativePath;
    try {
        note->id = facade->SaveNote(note);
        return true;
    } catch (const EReviewServiceError& e) {
        LogError(QStringLiteral("TFrmFlowNotesTasks.SaveCurrentNote() error message: ") + e.Message());
        note->comment = oldComment;
        note->isPublic = oldPublic;
        note->createTime = oldTime;
        note->author = oldAuthor;
        note->isValid = oldValid;
        CopyAnnotatedObject(*note->annotatedObject, oldObject);
        Msg(ReviewText("msg.review.note.not.saved.cause", "The note could not be saved: %s. Your text is kept.")
                .replace(QStringLiteral("%s"), ReviewFailureText(e)),
            mtWarning);
        return false;
    }
}

void TFrmFlowNotesTasks::btnSaveCommentClick()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    btnSaveComment->setEnabled(false);
    btnCancelComm->setEnabled(false);
    const auto restore = [this] {
        btnSaveComment->setEnabled(true);
        btnCancelComm->setEnabled(true);
        QApplication::restoreOverrideCursor();
    };
    bool focusPage = false;
    const QString key =
        CheckNoteBeforeSave(rbPageLV->isChecked(), edtPageNum->text(), ItemNodeInfo ? ItemNodeInfo->PDFPageCount : 0,
                            MMNote->toPlainText(), m_host ? m_host->TextCodePage() : QString(), &focusPage);
    if (!key.isEmpty()) {
        QApplication::restoreOverrideCursor();
        // The key doubles as the fallback, so a key without a translation shows up as it is
        // instead of as an empty message.
        Msg(ReviewText(key.toLatin1().constData(), key.toLatin1().constData()), mtWarning);
        btnSaveComment->setEnabled(true);
        btnCancelComm->setEnabled(true);
        if (focusPage)
            edtPageNum->setFocus();
        return;
    }
    if (!SaveCurrentNote(CurrentNote, ASaveFromType)) {
        // the panel stays open with the typed text
        restore();
        MMNote->setFocus();
        return;
    }
    SetNotesBrowsingEnabled(true);
    // Forces a read from the service, so that the tree shows the note as it was stored there, with
    // its id.
    preHandle = 0;
    prePageNum = 0;
    MMNote->setReadOnly(true);
    MMNote->clear();
    // The entry ends before the reload: the new note is freed, and CurrentNote is cleared because
    // the reload replaces the list that an edited note belongs to.
    m_newNote.reset();
    CurrentNote = nullptr;
    if (m_host)
        m_host->RefreshIndications();
    RefreshNotesOrTasks();
    Timer(true);
    pnNote->setVisible(false);
    isOperating = false;
    btnSaveComment->setEnabled(true);
    btnCancelComm->setEnabled(true);
    ApplyNotePrivilege();
    QApplication::restoreOverrideCursor();
}

// A cancelled edit needs no undo. SaveCurrentNote is what copies the panel into the note, and
// after a refusal it has already put the old values back. An unsaved new note is freed.
void TFrmFlowNotesTasks::btnCancelCommClick()
{
    SetNotesBrowsingEnabled(true);
    ApplyNotePrivilege();
    pnNote->setVisible(false);
    MMNote->setReadOnly(true);
    Timer(true);
    isOperating = false;
    m_newNote.reset();
    CurrentNote = nullptr;
}

void TFrmFlowNotesTasks::tbtnDeleteClick()
{
    TNote* note = FocusedNote();
    if (!note || note->Status == NoteClosedWord())
        return;
    // Deleting the parent would leave replies whose pid matches no note, so the user is told to
    // close the note instead.
    if (HasReplies(note)) {
        Msg(ReviewText("str.can.not.delete.note.with.replies",
                       "This note has replies and cannot be deleted. Close it instead."),
            mtWarning);
        return;
    }
    if (Msg(ReviewText("str.confirm.delete.selected.note", "Do you want to delete the selected note?"),
            mtConfirmation, true) != mrYes)
        return;
    Timer(false);
    CurrentNote = note;
    // Reset before the call, so that the success path and the failure path both read the notes
    // from the service again.
    preHandle = 0;
    prePageNum = 0;
    TOvrixInterface* facade = m_host ? m_host->Facade() : nullptr;
    try {
        if (facade)
            facade->DeleteNote(note);
    } catch (const EReviewServiceError& e) {
        LogError(QStringLiteral("TFrmFlowNotesTasks.tbtnDeleteClick() error message: ") + e.Message());
        Msg(ReviewText("msg.review.note.not.deleted", "The note could not be deleted: the review service did not "
                                                      "take the change."),
            mtWarning);
        CurrentNote = nullptr;
        RefreshNotesOrTasks();
        Timer(true);
        return;
    }
    MMNote->clear();
    CurrentNote = nullptr;
    if (m_host)
        m_host->RefreshIndications();
    RefreshNotesOrTasks();
    Timer(true);
}

// Closes or reopens the focused note by saving it with another status. The old status is put back
// after a refusal, because the tree draws its image from this same note.
void TFrmFlowNotesTasks::SetNoteStatus(const QString& status)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TNote* note = FocusedNote();
    TOvrixInterface* facade = m_host ? m_host->Facade() : nullptr;
    if (note && facade) {
        const QString old = note->Status;
        note->Status = status;
        try {
            facade->SaveNote(note);
            if (m_host)
                m_host->RefreshIndications();
            // The reload can replace the notes, so note must not be used from here on.
            ReloadAfterChange();
        } catch (const EReviewServiceError& e) {
            note->Status = old;
            LogError(QStringLiteral("TFrmFlowNotesTasks.SetNoteStatus() error message: ") + e.Message());
            // Restored before the message appears. The return below is needed because override
            // cursors are stacked: a second restore at the end of the method would take off one
            // that belongs to someone else.
            QApplication::restoreOverrideCursor();
            Msg(ReviewText("msg.review.note.not.saved.cause", "The note could not be saved: %s. Your text is kept.")
                    .replace(QStringLiteral("%s"), ReviewFailureText(e)),
                mtWarning);
            return;
        }
    }
    QApplication::restoreOverrideCursor();
}

void TFrmFlowNotesTasks::Closethisnote1Click()
{
    SetNoteStatus(NoteClosedWord());
}

void TFrmFlowNotesTasks::Reopenthisnote1Click()
{
    SetNoteStatus(NoteOpenWord());
}

// ---------------------------------------------------------------- tasks

void TFrmFlowNotesTasks::LoadAllTasks()
{
    // LoadNode has emptied AllTaskList before this call, so a failed read leaves no tasks of the
    // previous node behind.
    TOvrixInterface* facade = m_host ? m_host->Facade() : nullptr;
    if (!facade)
        return;
    try {
        AllTaskList = facade->GetAllTasks(AnnotatedObject.get());
        SetServiceState(QString());
    } catch (const EReviewServiceError& e) {
        LogError(QStringLiteral(" TOvrixInterface.GetAllTasks() error message: ") + e.Message());
        SetServiceState(e.Message());
    }
}

// Compares page numbers as text: page 3 becomes "3" and matches a stored "3", but not "03" or "3
// ". CurrentTaskList receives pointers into AllTaskList, not copies.
void TFrmFlowNotesTasks::FilterTasksByPage(int pageNum)
{
    CurrentTaskList.clear();
    const QString page = QString::number(pageNum);
    for (int i = 0; i < AllTaskList.Count(); ++i)
        if (AllTaskList[i]->AnnotatedObject && AllTaskList[i]->AnnotatedObject->pageNum == page)
            CurrentTaskList.append(AllTaskList[i]);
}

// Uses preHandle for loading and prePageNum for drawing in the same two steps as RefreshNotesTree.
void TFrmFlowNotesTasks::RefreshTasks()
{
    TItemNodeInfo* rec = ItemNodeInfo;
    lbDocInfo->setText(m_host && rec ? m_host->DisplayText(rec) : QString());
    if (rec && !rec->NotLeafInfo.isEmpty())
        return;
    const auto all = [this] {
        QList<TTask*> list;
        for (int i = 0; i < AllTaskList.Count(); ++i)
            list.append(AllTaskList[i]);
        return list;
    };
    if (ShowNoteOrTask == swTaskWithoutDoc) {
        if (preHandle != 0)
            return;
        preHandle = 1;
        if (!LoadNode(true))
            return;
        SetTasksScopeEnabled(false);
        FillTaskList(all());
        return;
    }
    if (ShowNoteOrTask != swTask)
        return;
    SetTasksScopeEnabled(true);
    const quintptr tab = m_host ? m_host->ActiveTabId() : 0;
    if (tab != preHandle) {
        preHandle = tab;
        prePageNum = 0;
        if (!LoadNode(true))
            return;
        // The rows carry pointers to the tasks that LoadNode has just replaced. If the new list is
        // empty, the check below returns before FillTaskList could clear them, so it has to happen
        // here.
        LVTasks->clear();
    }
    const int page = m_host ? m_host->CurrentPageNum() : 0;
    if (page == prePageNum || AllTaskList.IsEmpty())
        return;
    prePageNum = page;
    if (rbShowCPTasks->isChecked()) {
        FilterTasksByPage(page);
        FillTaskList(CurrentTaskList);
    } else {
        FillTaskList(all());
    }
}

void TFrmFlowNotesTasks::FillTaskList(const QList<TTask*>& tasks)
{
    LVTasks->clear();
    // Prepares the call at the end: column 5, Create Time, then counts as clicked before in
    // ascending order, and LVTasksColumnClick(5) turns 1 into -1. A freshly filled list therefore
    // starts in descending order of creation time.
    nOriginalIndex = 5;
    nSortDescOrAsc = 1;
    const QString user = UserName();
    const QString closed = TaskClosedWord();
    TOvrixInterface* facade = m_host ? m_host->Facade() : nullptr;
    for (TTask* t : tasks) {
        if (IsTaskHidden(t, cbShowClosedTask->isChecked(), closed, user))
            continue;
        auto* item = new TReviewListItem(
            QStringList{t->taskCategory, t->jobDescription, UserDisplayName(facade, t->createdBy),
                        UserDisplayName(facade, t->assignedTo), FormatServiceDateTime(t->dueDate),
                        FormatServiceDateTime(t->createTime), t->status,
                        t->AnnotatedObject ? t->AnnotatedObject->pageNum : QString()});
        // The row keeps the address of its task for SelectedTask. The task still belongs to
        // AllTaskList, so rows must be cleared when that list is loaded again.
        item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(t)));
        LVTasks->addTopLevelItem(item);
    }
    if (LVTasks->topLevelItemCount() > 0)
        LVTasksColumnClick(5);
}

// A click on the column sorted last reverses the order, and another column starts ascending. After
// column 5 in descending order, column 0 gives 1 (ascending) and a second click on it -1
// (descending).
void TFrmFlowNotesTasks::LVTasksColumnClick(int column)
{
    nSortColIndex = column;
    nSortDescOrAsc = column == nOriginalIndex ? -nSortDescOrAsc : 1;
    SortTasks();
    nOriginalIndex = column;
}

void TFrmFlowNotesTasks::SortTasks()
{
    LVTasks->sortItems(nSortColIndex, nSortDescOrAsc > 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
}

TTask* TFrmFlowNotesTasks::SelectedTask() const
{
    const QList<QTreeWidgetItem*> sel = LVTasks->selectedItems();
    return sel.isEmpty() ? nullptr : static_cast<TTask*>(sel.first()->data(0, Qt::UserRole).value<void*>());
}

// Without a selection the buttons stay as they are; LVTasksMouseDown sets them for a press on
// empty space.
void TFrmFlowNotesTasks::LVTasksChange()
{
    if (LVTasks->topLevelItemCount() == 0 || LVTasks->selectedItems().isEmpty())
        return;
    const TTaskButtons b = TaskButtonsForTask(m_host ? m_host->User() : nullptr, SelectedTask(),
                                              IsRuleANode(ItemNodeInfo));
    tbtnAddTask->setEnabled(b.New);
    tbtnEditTask->setEnabled(b.Edit);
    tbtnDelTask->setEnabled(b.Delete);
}

void TFrmFlowNotesTasks::LVTasksMouseDown(Qt::MouseButton button, const QPoint& pos, bool noMenu)
{
    QTreeWidgetItem* item = LVTasks->itemAt(pos);
    isEmptyTaskAtXY = item == nullptr;
    if (!item) {
        ResetTaskBtns();
        const TUser* u = m_host ? m_host->User() : nullptr;
        // ResetTaskBtns has switched New on without any check, so it is locked again here unless
        // the user is known and has createTask "2".
        if (IsRuleBNode(ItemNodeInfo) || !u || !u->privilege || u->privilege->createTask != QLatin1String("2"))
            DisableTaskBtns();
        return;
    }
    LVTasks->setCurrentItem(item);
    item->setSelected(true);
    // Called directly because pressing the row that is already selected does not emit
    // itemSelectionChanged. Without this, Edit and Delete would stay off after a press on empty
    // space followed by one on the same row.
    LVTasksChange();
    if (button == Qt::RightButton && !noMenu)
        pmTask->popup(LVTasks->viewport()->mapToGlobal(pos));
}

// The press is handled later through the event queue, so that the list can first do its own
// selection. Button and position are copied because the event object no longer exists by then.
bool TFrmFlowNotesTasks::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == LVTasks->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        QMetaObject::invokeMethod(
            this, [this, b = me->button(), p = me->pos()] { LVTasksMouseDown(b, p); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

// A double click is another way to edit, so it obeys the Edit button, which already reflects the
// user's rights and the task.
void TFrmFlowNotesTasks::LVTasksDblClick()
{
    if (tbtnEditTask->isEnabled())
        tbtnEditTaskClick();
}

void TFrmFlowNotesTasks::pmTaskPopup()
{
    NewN2->setEnabled(tbtnAddTask->isEnabled());
    EditE2->setEnabled(tbtnEditTask->isEnabled());
    DeleteD2->setEnabled(tbtnDelTask->isEnabled());
}

void TFrmFlowNotesTasks::cbShowClosedTaskClick()
{
    ReloadAfterChange();
}

// Fills the editor with the values for a new task first and, when a task is given, writes its
// values over them. The lock for nodes that are not documents comes last, so neither step can undo
// it.
void TFrmFlowNotesTasks::PrepareTaskDialog(TFrmEditTask* dlg, const TTask* task)
{
    TOvrixInterface* facade = m_host ? m_host->Facade() : nullptr;
    if (m_host)
        m_host->SetComboDropDownWidth(dlg->CBAssignTo, 200);
    dlg->ItemNodeInfo = ItemNodeInfo;
    QStringList categories, statuses;
    TObjectList<TUserNameItem> receivers;
    QString failure;
    if (facade) {
        // The reads share one try block: if the first fails, the other lists stay empty too. The
        // editor still opens, and the failure appears in the window behind it.
        try {
            categories = facade->GetAllTaskCategories();
            statuses = facade->GetAllTaskStatuses();
            const QString servlet = DmParse && DmParse->BackboneInfoManager
                                        ? DmParse->BackboneInfoManager->UserServiceServlet
                                        : QString();
            receivers = servlet.trimmed().isEmpty() ? facade->GetAllReviewTaskUserNames()
                                                    : facade->GetAllReviewTaskUserNames(servlet);
        } catch (const EReviewServiceError& e) {
            LogError(QStringLiteral("TFrmFlowNotesTasks.PrepareTaskDialog() error message: ") + e.Message());
            failure = e.Message();
        }
    }
    SetServiceState(failure);
    dlg->CBTaskCategory->addItems(categories);
    // the editor keeps the receivers for as long as it lives
    auto* holder = new QObject(dlg);
    holder->setObjectName(QStringLiteral("receivers"));
    // TaskFromDialog gets the receiver from the combo when OK is pressed, so the users have to
    // exist until the dialog is gone. Tying the list to a child object of the dialog frees both
    // together.
    auto* kept = new TObjectList<TUserNameItem>(std::move(receivers));
    QObject::connect(holder, &QObject::destroyed, [kept] { delete kept; });
    QList<TUserNameItem*> users;
    for (int i = 0; i < kept->Count(); ++i)
        users.append((*kept)[i]);
    FillUserCombo(dlg->CBAssignTo, users, false);
    dlg->CBStatus->addItems(statuses);
    const int fresh = dlg->CBStatus->findText(QStringLiteral("New"));
    if (fresh >= 0)
        dlg->CBStatus->setCurrentIndex(fresh);
    dlg->EdtRequester->setText(UserDisplayName(facade, UserName()));
    dlg->rbDocLV->setEnabled(true);
    if (ShowNoteOrTask == swTaskWithoutDoc) {
        dlg->rbDocLV->setChecked(true);
        dlg->rbPageLV->setEnabled(false);
        dlg->edtPageNum->setEnabled(false);
    } else if (ShowNoteOrTask == swTask) {
        dlg->rbPageLV->setChecked(true);
        dlg->rbPageLV->setEnabled(true);
        dlg->edtPageNum->setEnabled(true);
        dlg->edtPageNum->setText(QString::number(qMax(1, m_host ? m_host->CurrentPageNum() : 1)));
    }
    if (AddToDocLVAuto)
        dlg->rbDocLV->setChecked(true);
    dlg->setWindowTitle(ReviewText("str.new.task", "New Task"));
    dlg->DTPDueDate->setDate(QDate::currentDate());
    if (task) {
        // findText gives -1 for a category the service does not list. The combo then has no choice
        // at all, rather than showing some other category as if it were the task's.
        dlg->CBTaskCategory->setCurrentIndex(dlg->CBTaskCategory->findText(task->taskCategory));
        dlg->MMJobDesc->setPlainText(task->jobDescription);
        dlg->EdtRequester->setText(UserDisplayName(facade, task->createdBy));
        dlg->CBAssignTo->setCurrentIndex(IndexOfUserInCombo(dlg->CBAssignTo, task->assignedTo));
        dlg->CBStatus->setCurrentIndex(dlg->CBStatus->findText(task->status));
        QDateTime due;
        if (ReadServiceDateTime(task->dueDate, due))
            dlg->DTPDueDate->setDate(due.date());
        // TaskFromDialog needs both: the stored text tells whether the date could be read, the
        // shown date whether the user changed it. The second is read back after setDate so that it
        // matches what the control displays.
        dlg->DTPDueDate->setProperty("storedDueDate", task->dueDate);
        dlg->DTPDueDate->setProperty("shownDueDate", dlg->DTPDueDate->date());
        (task->isPublic == QLatin1String("1") ? dlg->rbPublic : dlg->rbPrivate)->setChecked(true);
        const QString page = task->AnnotatedObject ? task->AnnotatedObject->pageNum.trimmed() : QString();
        if (!page.isEmpty()) {
            dlg->rbPageLV->setChecked(true);
            dlg->rbPageLV->setEnabled(true);
            dlg->edtPageNum->setEnabled(true);
            dlg->edtPageNum->setText(page);
        } else {
            dlg->rbDocLV->setChecked(true);
            dlg->rbPageLV->setEnabled(false);
            dlg->edtPageNum->setEnabled(false);
        }
        const QString caption = DmLang ? DmLang->GetFormCaption(QStringLiteral("FrmEditTask")) : QString();
        dlg->setWindowTitle(caption.isEmpty() ? QStringLiteral("Edit Task") : caption);
    }
    if (!IsDocumentNode(ItemNodeInfo)) {
        dlg->rbDocLV->setEnabled(false);
        dlg->rbPageLV->setEnabled(false);
        dlg->edtPageNum->setEnabled(false);
    }
}

// Copies the editor into the task. A new task also gets its object, creation time and creator
// here; an existing one keeps them, except that an empty creator is filled in.
void TFrmFlowNotesTasks::TaskFromDialog(const TFrmEditTask* dlg, TTask* task, bool isNew)
{
    const QString user = UserName();
    if (isNew) {
        if (AnnotatedObject)
            CopyAnnotatedObject(*task->AnnotatedObject, *AnnotatedObject);
        task->createTime = WriteServiceDateTime(QDateTime::currentDateTime());
        task->createdBy = user;
    } else if (task->createdBy.isEmpty()) {
        task->createdBy = user;
    }
    const bool pageLevel = ShowNoteOrTask == swTask && dlg->rbPageLV->isChecked();
    // In swTaskWithoutDoc pageLevel is false. An edited task skips this block there and keeps its
    // page instead of losing it, while a new task gets an empty page.
    if (isNew || ShowNoteOrTask == swTask) {
        if (pageLevel)
            task->AnnotatedObject->pageNum = dlg->edtPageNum->text();
        else
            task->AnnotatedObject->pageNum.clear();
    }
    if (isNew && ItemNodeInfo) {
        if (ItemNodeInfo->NodeType == ntLeaf && ItemNodeInfo->LeafInfo)
            task->AnnotatedObject->relativePath = GetLeafRelativePath(ItemNodeInfo->LeafInfo);
        else if (ItemNodeInfo->NodeType == ntPhysicsFile && ItemNodeInfo->ANeESObj)
            task->AnnotatedObject->relativePath = ItemNodeInfo->ANeESObj->RelativePath;
    }
    task->taskCategory = dlg->CBTaskCategory->currentText();
    QString job;
    for (const QString& line : dlg->MMJobDesc->toPlainText().split(QLatin1Char('\n')))
        job += line + QStringLiteral("\r\n");
    task->jobDescription = job;
    task->modifiedBy = user;
    const TUserNameItem* receiver = UserItemOfCombo(dlg->CBAssignTo, dlg->CBAssignTo->currentIndex());
    task->assignedTo = receiver ? receiver->userName : QString();
    task->status = dlg->CBStatus->currentText();
    // a stored due date the service format cannot read is kept unless the date was changed
    const QVariant stored = dlg->DTPDueDate->property("storedDueDate");
    // A stored date such as "soon" cannot be read, and the editor showed the current day instead.
    // If that day is still shown, "soon" is kept; any other day is written in its place. Readable
    // dates and new tasks take the date from the editor.
    QDateTime read;
    const bool unreadable = !isNew && stored.isValid() && !ReadServiceDateTime(stored.toString(), read);
    if (!(unreadable && dlg->DTPDueDate->date() == dlg->DTPDueDate->property("shownDueDate").toDate()))
        task->dueDate = WriteServiceDate(dlg->DTPDueDate->date());
    task->isPublic = dlg->rbPrivate->isChecked() ? QStringLiteral("0") : QStringLiteral("1");
}

// Fills and sends a copy, so that a refused save leaves the task in the list unchanged and the
// next press of OK starts from the same state. False keeps the editor open.
bool TFrmFlowNotesTasks::SendTask(TFrmEditTask* dlg, TTask* task, bool isNew)
{
    TOvrixInterface* facade = m_host ? m_host->Facade() : nullptr;
    if (!facade)
        return false;
    TTask sent;
    CopyAnnotatedObject(*sent.AnnotatedObject, *task->AnnotatedObject);
    for (auto [to, from] : {std::pair{&sent.id, &task->id}, {&sent.taskCategory, &task->taskCategory},
                            {&sent.jobDescription, &task->jobDescription}, {&sent.assignedTo, &task->assignedTo},
                            {&sent.dueDate, &task->dueDate}, {&sent.notification, &task->notification},
                            {&sent.status, &task->status}, {&sent.createTime, &task->createTime},
                            {&sent.createdBy, &task->createdBy}, {&sent.modifiedBy, &task->modifiedBy},
                            {&sent.isValid, &task->isValid}, {&sent.isPublic, &task->isPublic}})
        *to = *from;
    TaskFromDialog(dlg, &sent, isNew);
    try {
        facade->SaveTask(&sent);
    } catch (const EReviewServiceError& e) {
        LogError(QStringLiteral("TFrmFlowNotesTasks.SendTask() error message: ") + e.Message());
        Msg(ReviewText("msg.review.task.not.saved",
                       "The task could not be saved: the review service did not take it. Your entries are kept."),
            mtWarning);
        return false;
    }
    // The next refresh then reads the tasks again. Loading them at this point would replace the
    // list while the editor's Send still refers to one of its tasks.
    preHandle = 0;
    prePageNum = 0;
    return true;
}

void TFrmFlowNotesTasks::tbtnAddTaskClick()
{
    Timer(false);
    {
        TFrmEditTask dlg(this, m_host);
        PrepareTaskDialog(&dlg, nullptr);
        // Stays empty through refused attempts, because SendTask works on a copy; each press of OK
        // builds the task from the entries again.
        TTask fresh;
        dlg.Send = [this, &dlg, &fresh] { return SendTask(&dlg, &fresh, true); };
        if (m_host)
            m_host->RunDialog(&dlg);
    }
    if (m_host)
        m_host->RefreshIndications();
    Timer(true);
    // The preselected document level counts for one task editor and is cleared after a cancel too.
    AddToDocLVAuto = false;
}

void TFrmFlowNotesTasks::tbtnEditTaskClick()
{
    TTask* task = SelectedTask();
    if (LVTasks->topLevelItemCount() == 0 || !task)
        return;
    // task points into AllTaskList, and a refresh while the dialog is open would replace that
    // list, so the timer is off until the dialog is gone.
    Timer(false);
    {
        TFrmEditTask dlg(this, m_host);
        PrepareTaskDialog(&dlg, task);
        dlg.Send = [this, &dlg, task] { return SendTask(&dlg, task, false); };
        if (m_host)
            m_host->RunDialog(&dlg);
    }
    if (m_host)
        m_host->RefreshIndications();
    Timer(true);
    AddToDocLVAuto = false;
}

void TFrmFlowNotesTasks::tbtnDelTaskClick()
{
    TTask* task = SelectedTask();
    if (LVTasks->topLevelItemCount() == 0 || !task)
        return;
    // Off before the messages open, because a refresh behind them could replace the list that task
    // points into. The early returns below therefore have to start the timer again.
    Timer(false);
    if (task->status == TaskClosedWord()) {
        Msg(ReviewText("str.can.not.delete.closed.task", "A closed task cannot be deleted."), mtWarning);
        Timer(true);
        return;
    }
    if (Msg(ReviewText("str.confirm.delete.selected.task", "Do you want to delete the selected task?"),
            mtConfirmation, true) != mrYes) {
        Timer(true);
        return;
    }
    task->modifiedBy = UserName();
    TOvrixInterface* facade = m_host ? m_host->Facade() : nullptr;
    try {
        if (facade)
            facade->DeleteTask(task);
    } catch (const EReviewServiceError& e) {
        LogError(QStringLiteral("TFrmFlowNotesTasks.tbtnDelTaskClick() error message: ") + e.Message());
        Msg(ReviewText("msg.review.task.not.deleted",
                       "The task could not be deleted: the review service did not take the change."),
            mtWarning);
        Timer(true);
        return;
    }
    // Reset after success only: a refused delete returns above and keeps the loaded list with its
    // rows and selection.
    preHandle = 0;
    prePageNum = 0;
    if (m_host)
        m_host->RefreshIndications();
    RefreshNotesOrTasks();
    Timer(true);
}
