#pragma once

// The task editor ("Edit Task"): category, job description, requester,
// receiver, due date, status, visibility and level of one review task.
// OK checks the entries; the task is then sent while the editor is open and
// the editor closes only when the service took it.

#include <QDialog>

#include <functional>

class INotesTasksHost;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
struct TItemNodeInfo;

class TFrmEditTask : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmEditTask(QWidget* parent, INotesTasksHost* host);

    bool IsOK = false;
    TItemNodeInfo* ItemNodeInfo = nullptr;
    // Sends the task after the checks passed; false keeps the editor open.
    std::function<bool()> Send;

    void FormShow();
    void BtnOKClick();
    void BtnCancelClick();
    void edtPageNumChange();

    QComboBox* CBTaskCategory = nullptr;
    QPlainTextEdit* MMJobDesc = nullptr;
    QLineEdit* EdtRequester = nullptr;
    QComboBox* CBAssignTo = nullptr;
    QDateEdit* DTPDueDate = nullptr;
    QComboBox* CBStatus = nullptr;
    QGroupBox *gbPP = nullptr, *gbLevel = nullptr;
    QRadioButton *rbPublic = nullptr, *rbPrivate = nullptr, *rbDocLV = nullptr, *rbPageLV = nullptr;
    QLineEdit* edtPageNum = nullptr;
    QPushButton *BtnOK = nullptr, *BtnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    INotesTasksHost* m_host;
};
