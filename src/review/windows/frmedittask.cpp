/*
 * Builds the task editor and runs its OK path. Controls are filled and Send is set before the
 * dialog is shown; showing it runs FormShow, which can lock the whole form by privilege. OK goes
 * through the entry check first and Send second, and when both pass, IsOK turns true and the
 * dialog closes. A failure gives the two buttons back and leaves the entries as typed, so OK can
 * be pressed again.
 */
#include "review/windows/frmedittask.h"

#include "core/lang/dmlang.h"
#include "core/lang/positions.h"
#include "core/model/defineunit.h"
#include "review/servicexml.h"
#include "review/windows/notestaskshost.h"
#include "review/windows/notestree.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// Gives a control its object name and returns it, so it can be created and stored in one
// expression. BtnOKClick finds the control to focus by this name.
template <class W>
W* Named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

TFrmEditTask::TFrmEditTask(QWidget* parent, INotesTasksHost* host) : QDialog(parent), m_host(host)
{
    setObjectName(QStringLiteral("FrmEditTask"));
    setWindowTitle(QStringLiteral("Edit Task"));
    auto* lay = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    CBTaskCategory = Named(new QComboBox(this), "CBTaskCategory");
    MMJobDesc = Named(new QPlainTextEdit(this), "MMJobDesc");
    EdtRequester = Named(new QLineEdit(this), "EdtRequester");
    EdtRequester->setReadOnly(true);
    CBAssignTo = Named(new QComboBox(this), "CBAssignTo");
    DTPDueDate = Named(new QDateEdit(this), "DTPDueDate");
    DTPDueDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DTPDueDate->setCalendarPopup(true);
    CBStatus = Named(new QComboBox(this), "CBStatus");
    form->addRow(QStringLiteral("Task Category:"), CBTaskCategory);
    form->addRow(QStringLiteral("Job Description:"), MMJobDesc);
    form->addRow(QStringLiteral("Requester:"), EdtRequester);
    form->addRow(QStringLiteral("Assign To:"), CBAssignTo);
    form->addRow(QStringLiteral("Due Date:"), DTPDueDate);
    form->addRow(QStringLiteral("Status:"), CBStatus);
    lay->addLayout(form);
    auto* groups = new QHBoxLayout;
    gbPP = Named(new QGroupBox(this), "gbPP");
    auto* ppl = new QVBoxLayout(gbPP);
    rbPublic = Named(new QRadioButton(QStringLiteral("Public"), gbPP), "rbPublic");
    rbPrivate = Named(new QRadioButton(QStringLiteral("Private"), gbPP), "rbPrivate");
    rbPublic->setChecked(true);
    ppl->addWidget(rbPublic);
    ppl->addWidget(rbPrivate);
    gbLevel = Named(new QGroupBox(this), "gbLevel");
    auto* ll = new QGridLayout(gbLevel);
    rbDocLV = Named(new QRadioButton(QStringLiteral("Entire Document"), gbLevel), "rbDocLV");
    rbPageLV = Named(new QRadioButton(QStringLiteral("Page"), gbLevel), "rbPageLV");
    rbDocLV->setChecked(true);
    // The page choice and the number field start locked; PrepareTaskDialog unlocks them for a task
    // that may belong to a page.
    rbPageLV->setEnabled(false);
    edtPageNum = Named(new QLineEdit(gbLevel), "edtPageNum");
    edtPageNum->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), edtPageNum));
    edtPageNum->setEnabled(false);
    ll->addWidget(rbDocLV, 0, 0, 1, 2);
    ll->addWidget(rbPageLV, 1, 0);
    ll->addWidget(edtPageNum, 1, 1);
    groups->addWidget(gbPP);
    groups->addWidget(gbLevel);
    lay->addLayout(groups);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnOK = Named(new QPushButton(QStringLiteral("&OK"), this), "BtnOK");
    BtnCancel = Named(new QPushButton(QStringLiteral("&Cancel"), this), "BtnCancel");
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    lay->addLayout(buttons);
    resize(460, 420);
    connect(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
    connect(edtPageNum, &QLineEdit::textChanged, this, [this] { edtPageNumChange(); });
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(this);
    ApplyPositionItems(this);
    IsOK = false;
}

// Runs after the controls were prepared, so a lock set in FormShow wins over what the preparation
// enabled.
void TFrmEditTask::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

// With createTask "1" the form is disabled; locking gbPP and gbLevel takes their radio buttons and
// the page field along.
void TFrmEditTask::FormShow()
{
    const TUser* u = m_host ? m_host->User() : nullptr;
    if (u && u->privilege && u->privilege->createTask == QLatin1String("1")) {
        for (QWidget* w : std::initializer_list<QWidget*>{CBTaskCategory, MMJobDesc, EdtRequester, CBAssignTo,
                                                          DTPDueDate, CBStatus, gbPP, gbLevel, BtnOK, BtnCancel})
            w->setEnabled(false);
    }
}

// setText fires textChanged and enters this method again. Writing only when the text differs ends
// that as soon as the normalised text comes back unchanged, and leaves the cursor alone while
// accepted digits are typed.
void TFrmEditTask::edtPageNumChange()
{
    const QString t = edtPageNum->text();
    const QString n = NormalisePageText(t);
    if (n != t)
        edtPageNum->setText(n);
}

void TFrmEditTask::BtnCancelClick()
{
    reject();
}

void TFrmEditTask::BtnOKClick()
{
    // Both buttons stay off while the check and the send run, so a second press cannot send the
    // task twice. A return that keeps the dialog open has to switch them on again.
    BtnOK->setEnabled(false);
    BtnCancel->setEnabled(false);
    QString focus;
    // The check returns a message key, empty when nothing is wrong, and puts the object name of
    // the control to correct into focus. Without a node the page count passed is 0.
    const QString key = CheckTaskBeforeSave(rbPageLV->isChecked(), edtPageNum->text(),
                                            ItemNodeInfo ? ItemNodeInfo->PDFPageCount : 0,
                                            CBTaskCategory->currentText(), MMJobDesc->toPlainText(),
                                            CBStatus->currentText(), m_host ? m_host->TextCodePage() : QString(), &focus);
    if (!key.isEmpty()) {
        if (m_host)
            m_host->Message(this, ReviewText(key.toLatin1().constData(), key.toLatin1().constData()), mtWarning,
                            TMsgDlgButtons{mbOK});
        BtnOK->setEnabled(true);
        BtnCancel->setEnabled(true);
        if (QWidget* w = focus.isEmpty() ? nullptr : findChild<QWidget*>(focus))
            w->setFocus();
        return;
    }
    // the task goes to the service while the editor is open: a refusal keeps the entries
    if (Send && !Send()) {
        BtnOK->setEnabled(true);
        BtnCancel->setEnabled(true);
        return;
    }
    // Reached after a successful Send, or with no Send set at all.
    IsOK = true;
    accept();
}
