#pragma once

// The two review status pickers. TFrmEditReviewStatus ("Review Status") sets
// the status of a tree node and, when asked, of everything below it: the node's
// status is saved first, then one list of the statuses below it (node before
// its descendants) goes in one request. A failed read or save shows the
// message and keeps the window open with its choice. TFrmEditReviewStatusSimple
// is a plain picker; the caller reads the chosen text after an OK result.

#include "platform/virtualtree/virtualstringtree.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <memory>

class INotesTasksHost;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class TAnnotatedObject;
class TOvrixGlobal;
class TReviewStatus;

// False only when the focused node is a sequence or study composite whose
// children still wait behind the loading placeholder.
bool IsFocusedNodeLoaded(TVirtualStringTree* tree);

class TFrmEditReviewStatus : public QDialog
{
    Q_OBJECT
public:
    TFrmEditReviewStatus(QWidget* parent, INotesTasksHost* host, TOvrixGlobal* global);
    ~TFrmEditReviewStatus() override;

    std::unique_ptr<TAnnotatedObject> AnnotatedObject; // the node's object
    std::unique_ptr<TReviewStatus> ReviewStatus;       // its current status, or the one made on Apply
    TVirtualStringTree* TreeView = nullptr;
    PVirtualNode Node = nullptr;

    void FormShow();
    void BtnOKClick();
    // Appends the status of every node below `node` (each before its own
    // children) with the chosen text; builds children not yet loaded and skips
    // nodes whose object names no kind. False when a read failed or the tree
    // was cleared meanwhile.
    bool CollectSubtreeStatuses(TVirtualStringTree* TreeView, PVirtualNode node,
                                QList<TReviewStatus*>& List);

    QLabel* LblTaskCategory = nullptr;
    QComboBox* CBReviewStatus = nullptr;
    QCheckBox* cbOnlySection = nullptr;
    QCheckBox* CBUpdateChildren = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool mayEdit() const;
    void setButtonsEnabled(bool on);
    void message(const char* key, const char* fallback);
    // The status of one object: the service's, re-pointed at the object, or a new one.
    std::unique_ptr<TReviewStatus> statusFor(const TAnnotatedObject& object, const QString& text);

    INotesTasksHost* m_host;
    TOvrixGlobal* m_global;
    bool m_readFailed = false;
    std::uint64_t m_clearGeneration = 0;
};

class TFrmEditReviewStatusSimple : public QDialog
{
    Q_OBJECT
public:
    TFrmEditReviewStatusSimple(QWidget* parent, INotesTasksHost* host);

    void FormShow();

    QLabel* LblReviewStatus = nullptr;
    QComboBox* CBReviewStatus = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    INotesTasksHost* m_host;
};
