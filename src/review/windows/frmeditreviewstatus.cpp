/*
 * Runs two dialogs that let the user pick a review status. The editor reads the current status of
 * AnnotatedObject whenever it is shown, and on Apply saves the chosen word for that object first
 * and then, if the box is checked, for the nodes below Node in one list. The caller has to set
 * AnnotatedObject, and for the subtree also TreeView and Node, since the code here only reads
 * them. A failed call is logged and reported, and the window stays open. The second dialog only
 * offers the words and leaves the rest to its caller.
 */
#include "review/windows/frmeditreviewstatus.h"

#include "core/base/log.h"
#include "core/lang/dmlang.h"
#include "core/lang/positions.h"
#include "core/model/defineunit.h"
#include "review/ovrixglobal.h"
#include "review/ovrixinterface.h"
#include "review/reviewerror.h"
#include "review/servicexml.h"
#include "review/windows/notestaskshost.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Hands back the widget with its own type, so that it can be created, named and stored in one
// expression.
template <class W>
W* Named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Accepts a null tree or node and then gives null, so callers test the record only.
TItemNodeInfo* Rec(TVirtualStringTree* tree, PVirtualNode node)
{
    return tree && node ? tree->GetNodeData<TItemNodeInfo>(node) : nullptr;
}

// Children that are not built yet are represented by one placeholder of type ntTempLoading in
// first place. Unlike Rec, this needs a tree that is not null.
bool WaitsForChildren(TVirtualStringTree* tree, PVirtualNode node)
{
    const TItemNodeInfo* first = Rec(tree, tree->GetFirstChild(node));
    return first && first->NodeType == ntTempLoading;
}

// Copies the nine fields one by one into an existing object, which keeps its identity. A field
// added to TAnnotatedObject has to be added here too, or saved statuses will lack it.
void CopyObject(const TAnnotatedObject& from, TAnnotatedObject& to)
{
    to.objectType = from.objectType;
    to.ectdNum = from.ectdNum;
    to.ectdSeqNum = from.ectdSeqNum;
    to.sectionName = from.sectionName;
    to.leafId = from.leafId;
    to.relativePath = from.relativePath;
    to.pageNum = from.pageNum;
    to.eCTDPath = from.eCTDPath;
    to.ApplicationRegion = from.ApplicationRegion;
}

void FillStatusWords(QComboBox* combo, INotesTasksHost* host)
{
    combo->clear();
    if (TOvrixInterface* f = host ? host->Facade() : nullptr)
        combo->addItems(f->GetAllReviewStatus());
    // A combo box selects its first item when items are added to an empty list; this takes the
    // choice back, so that no status looks chosen. BtnOKClick relies on the negative index to send
    // nothing.
    combo->setCurrentIndex(-1);
}

} // namespace

// Only submissions and STF composite sections are examined for the placeholder; other kinds, and a
// tree without focus, count as loaded.
bool IsFocusedNodeLoaded(TVirtualStringTree* tree)
{
    PVirtualNode node = tree ? tree->FocusedNode() : nullptr;
    const TItemNodeInfo* r = Rec(tree, node);
    if (!r || (r->NodeType != ntSubmission && r->NodeType != ntSTFCompositeSection))
        return true;
    return !WaitsForChildren(tree, node);
}

// ---------------------------------------------------------------- the editor

TFrmEditReviewStatus::TFrmEditReviewStatus(QWidget* parent, INotesTasksHost* host, TOvrixGlobal* global)
    : QDialog(parent), m_host(host), m_global(global)
{
    setObjectName(QStringLiteral("FrmEditReviewStatus"));
    setWindowTitle(QStringLiteral("Review Status"));
    auto* lay = new QVBoxLayout(this);
    LblTaskCategory = Named(new QLabel(QStringLiteral("Change the status to"), this), "LblTaskCategory");
    CBReviewStatus = Named(new QComboBox(this), "CBReviewStatus");
    cbOnlySection = Named(new QCheckBox(QStringLiteral("Section heading and metadata"), this), "cbOnlySection");
    // Checked and disabled, the box merely tells the user that the node itself is included;
    // BtnOKClick does not ask it.
    cbOnlySection->setChecked(true);
    cbOnlySection->setEnabled(false);
    CBUpdateChildren = Named(new QCheckBox(QStringLiteral("All subsections and documents"), this), "CBUpdateChildren");
    CBUpdateChildren->setChecked(true);
    lay->addWidget(LblTaskCategory);
    lay->addWidget(CBReviewStatus);
    lay->addWidget(cbOnlySection);
    lay->addWidget(CBUpdateChildren);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnOK = Named(new QPushButton(QStringLiteral("&Apply"), this), "BtnOK");
    BtnCancel = Named(new QPushButton(QStringLiteral("&Cancel"), this), "BtnCancel");
    BtnOK->setDefault(true);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    lay->addLayout(buttons);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    // Apply does not close the window by itself: BtnOKClick calls accept only after the service
    // has taken everything.
    connect(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFrmEditReviewStatus::~TFrmEditReviewStatus() = default;

// Loading is tied to the show event, not the constructor, so the caller can set the public fields
// in between and a window shown again reads afresh.
void TFrmEditReviewStatus::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Needs a named user whose reviewStatus privilege is exactly "2"; another value or a missing user
// makes the dialog read-only.
bool TFrmEditReviewStatus::mayEdit() const
{
    const TUser* u = m_host ? m_host->User() : nullptr;
    return u && !u->userName.isEmpty() && u->privilege && u->privilege->reviewStatus == QLatin1String("2");
}

// Both buttons go off while a save runs, because the subtree walk processes events and a click
// could otherwise start a second save or close the window in the middle.
void TFrmEditReviewStatus::setButtonsEnabled(bool on)
{
    BtnOK->setEnabled(on);
    BtnCancel->setEnabled(on);
}

void TFrmEditReviewStatus::message(const char* key, const char* fallback)
{
    if (m_host)
        m_host->Message(this, ReviewText(key, fallback), mtError, TMsgDlgButtons{mbOK});
}

void TFrmEditReviewStatus::FormShow()
{
    // 1.
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(this);
    ApplyPositionItems(this);
    // 2.
    FillStatusWords(CBReviewStatus, m_host);
    // 3.
    m_readFailed = false;
    // Dropped before the read, so that a failure cannot leave the status of an earlier showing in
    // place.
    ReviewStatus.reset();
    TOvrixInterface* f = m_host ? m_host->Facade() : nullptr;
    if (f && AnnotatedObject) {
        try {
            ReviewStatus = f->GetReviewStatus(AnnotatedObject.get());
        } catch (const EReviewServiceError& e) {
            LogError(QStringLiteral("TFrmEditReviewStatus.FormShow() error message: ") + e.Message());
            m_readFailed = true;
        }
    }
    if (ReviewStatus) {
        if (!ReviewStatus->annotatedObject)
            ReviewStatus->annotatedObject = std::make_unique<TAnnotatedObject>();
        // The object the caller supplied replaces the one in the answer, so a later save names the
        // node exactly as it was asked for.
        CopyObject(*AnnotatedObject, *ReviewStatus->annotatedObject);
        // A status word that is not in the list gives index -1, which leaves the box without a
        // choice.
        CBReviewStatus->setCurrentIndex(CBReviewStatus->findText(ReviewStatus->status, Qt::MatchExactly));
    }
    // 4. A failed read lets nothing be sent on top of an unknown status.
    const bool editable = mayEdit() && !m_readFailed && AnnotatedObject;
    CBReviewStatus->setEnabled(editable);
    BtnOK->setEnabled(editable);
    // A successful Apply closes the window with both buttons still off, so Cancel has to be
    // switched on again for the next showing.
    BtnCancel->setEnabled(true);
    if (m_readFailed)
        message("msg.review.status.read.failed", "The review status could not be read from the review service.");
}

// Starts from the status the service already holds, so its id is kept, and makes a new one only if
// there is none. It asks the service once per object and lets EReviewServiceError pass to the
// caller.
std::unique_ptr<TReviewStatus> TFrmEditReviewStatus::statusFor(const TAnnotatedObject& object, const QString& text)
{
    TOvrixInterface* f = m_host ? m_host->Facade() : nullptr;
    std::unique_ptr<TReviewStatus> s = f ? f->GetReviewStatus(&object) : nullptr;
    if (!s) {
        s = std::make_unique<TReviewStatus>();
        const TUser* u = m_host ? m_host->User() : nullptr;
        s->username = u ? u->userName : QString();
    }
    if (!s->annotatedObject)
        s->annotatedObject = std::make_unique<TAnnotatedObject>();
    CopyObject(object, *s->annotatedObject);
    s->status = text;
    return s;
}

// Walks depth first and leaves out the node itself: with children A and B, where A has a child A1,
// the list becomes A, A1, B. The caller owns the entries, also those added before a false result,
// and must set m_clearGeneration before the first call.
bool TFrmEditReviewStatus::CollectSubtreeStatuses(TVirtualStringTree* tree, PVirtualNode node,
                                                  QList<TReviewStatus*>& List)
{
    if (!tree || !node || !m_global)
        return false;
    const QString text = CBReviewStatus->currentText();
    const QString path = OvrixECTDPathOfParser();
    for (PVirtualNode c = tree->GetFirstChild(node); c; c = tree->GetNextSibling(c)) {
        QCoreApplication::processEvents();
        // Handling events keeps the window alive but may let the tree be cleared, after which c
        // points to a node that is gone. The generation is therefore compared before c is used
        // again.
        if (tree->ClearGeneration() != m_clearGeneration)
            return false;
        const TItemNodeInfo* r = Rec(tree, c);
        if (!r || r->NodeType == ntTempLoading)
            continue;
        // children not built yet (a study composite, a sequence): expanded and collapsed once
        if (!tree->Expanded(c) && WaitsForChildren(tree, c)) {
            QCoreApplication::processEvents();
            if (tree->ClearGeneration() != m_clearGeneration)
                return false;
            // Expanding is what gets the children built; collapsing at once restores the look of
            // the tree.
            tree->SetExpanded(c, true);
            tree->SetExpanded(c, false);
        }
        std::unique_ptr<TAnnotatedObject> object(m_global->GetAnnotatedObjectByNode(tree, c));
        // nodes whose object names no kind are no review objects
        if (object && !object->objectType.isEmpty()) {
            object->eCTDPath = path;
            try {
                // If statusFor throws, nothing has been released or appended, so the list holds
                // complete entries only.
                List.append(statusFor(*object, text).release());
            } catch (const EReviewServiceError& e) {
                LogError(QStringLiteral("TFrmEditReviewStatus.CollectSubtreeStatuses() error message: ") +
                         e.Message());
                return false;
            }
        }
        // Goes down also below a node that was itself left out for lack of an object type.
        if (!CollectSubtreeStatuses(tree, c, List))
            return false;
    }
    return true;
}

void TFrmEditReviewStatus::BtnOKClick()
{
    TOvrixInterface* f = m_host ? m_host->Facade() : nullptr;
    const TUser* u = m_host ? m_host->User() : nullptr;
    // without a chosen status nothing is sent
    if (!f || !u || !AnnotatedObject || !mayEdit() || CBReviewStatus->currentIndex() < 0 ||
        CBReviewStatus->currentText().isEmpty())
        return;
    // 1.
    setButtonsEnabled(false);
    const QString text = CBReviewStatus->currentText();
    // 2.
    if (ReviewStatus) {
        // The loaded status keeps its id and the object that FormShow copied in; only the word
        // changes.
        ReviewStatus->status = text;
    } else {
        ReviewStatus = std::make_unique<TReviewStatus>();
        if (!ReviewStatus->annotatedObject)
            ReviewStatus->annotatedObject = std::make_unique<TAnnotatedObject>();
        CopyObject(*AnnotatedObject, *ReviewStatus->annotatedObject);
        ReviewStatus->status = text;
        ReviewStatus->username = u->userName;
    }
    // 3. A refusal keeps the window open with its choice. A node whose object
    // names no kind is no review object: only what is below it is set.
    if (!AnnotatedObject->objectType.isEmpty()) {
        try {
            f->SaveReviewStatus(ReviewStatus.get());
        } catch (const EReviewServiceError& e) {
            LogError(QStringLiteral("TFrmEditReviewStatus.BtnOKClick() error message: ") + e.Message());
            message("msg.review.status.save.failed", "The review service did not take the review status.");
            setButtonsEnabled(true);
            return;
        }
    }
    // 4.
    if (CBUpdateChildren->isChecked() && TreeView && Node) {
        // Noted before anything is expanded, so that each step of the walk can tell whether the
        // tree was cleared since.
        m_clearGeneration = TreeView->ClearGeneration();
        if (!IsFocusedNodeLoaded(TreeView))
            TreeView->SetExpanded(Node, true);
        QList<TReviewStatus*> list;
        struct TFree
        {
            // Holds a reference, so it sees the entries added later and deletes them on every way
            // out of this block, the early returns included.
            QList<TReviewStatus*>& l;
            ~TFree() { qDeleteAll(l); }
        } freeList{list};
        // The node's own status is already saved at this point. If the walk or the sending fails,
        // the next Apply sends it once more.
        if (!CollectSubtreeStatuses(TreeView, Node, list)) {
            message("msg.review.status.read.failed", "The review status could not be read from the review service.");
            setButtonsEnabled(true);
            return;
        }
        if (!list.isEmpty()) {
            // Stays false after an exception as well as after a refusal by return value, so both
            // end in the same message.
            bool sent = false;
            try {
                sent = f->UpdateReviewStatusList(list);
            } catch (const EReviewServiceError& e) {
                LogError(e.Message());
            }
            if (!sent) {
                LogError(QStringLiteral(
                    "an error occurred when calling OvrixGlobalInstance.OvrixInteface.UpdateReviewStatusList(List)."));
                message("msg.review.status.save.failed", "The review service did not take the review status.");
                setButtonsEnabled(true);
                return;
            }
        }
    }
    // 5.
    accept();
}

// ---------------------------------------------------------------- the plain picker

TFrmEditReviewStatusSimple::TFrmEditReviewStatusSimple(QWidget* parent, INotesTasksHost* host)
    : QDialog(parent), m_host(host)
{
    setObjectName(QStringLiteral("FrmEditReviewStatusSimple"));
    setWindowTitle(QStringLiteral("Review Status"));
    auto* lay = new QVBoxLayout(this);
    LblReviewStatus = Named(new QLabel(QStringLiteral("Review Status:"), this), "LblReviewStatus");
    CBReviewStatus = Named(new QComboBox(this), "CBReviewStatus");
    lay->addWidget(LblReviewStatus);
    lay->addWidget(CBReviewStatus);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnOK = Named(new QPushButton(QStringLiteral("&OK"), this), "BtnOK");
    BtnCancel = Named(new QPushButton(QStringLiteral("&Cancel"), this), "BtnCancel");
    BtnOK->setDefault(true);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    lay->addLayout(buttons);
    // OK closes the window even if no word is chosen; the index is then still -1, and the caller
    // has to expect that.
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmEditReviewStatusSimple::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Fills the list anew at each showing, which also drops an earlier choice. No status is read from
// the service here, and the buttons do not depend on the user's privilege.
void TFrmEditReviewStatusSimple::FormShow()
{
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(this);
    ApplyPositionItems(this);
    FillStatusWords(CBReviewStatus, m_host);
}
