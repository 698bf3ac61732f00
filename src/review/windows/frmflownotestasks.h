#pragma once

// The notes-and-tasks window, docked beside the documents: the review notes
// of one tree node or of the document in the active tab as threads (by page
// for a PDF), written, answered, changed, deleted, closed and reopened in
// its edit panel; and, on its second page, the node's review tasks.
// Everything comes from the review service and nothing is kept locally.

#include "core/base/objectlist.h"
#include "core/model/defineunit.h"
#include "review/servicexml.h"
#include "review/windows/notestree.h"

#include <QWidget>

#include <memory>

class INotesTasksHost;
class QAction;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TFrmEditTask;
class TVirtualStringTreeView;

class TFrmFlowNotesTasks : public QWidget
{
    Q_OBJECT
public:
    explicit TFrmFlowNotesTasks(QWidget* parent = nullptr, INotesTasksHost* host = nullptr);
    ~TFrmFlowNotesTasks() override;

    void SetHost(INotesTasksHost* host) { m_host = host; }
    INotesTasksHost* Host() const { return m_host; }

    // ---- fields
    bool isOperating = false;
    bool isEmptyNodeAtXY = false;
    bool isEmptyTaskAtXY = false;
    int nSortColIndex = 5, nOriginalIndex = 5, nSortDescOrAsc = 1;
    TObjectList<TNote> AllNotesList;
    QList<TNote*> CurrentList;
    TNote* CurrentNote = nullptr; // the note being written (owned by m_newNote or a list)
    TSaveFromType ASaveFromType = sftNew;
    TObjectList<TTask> AllTaskList;
    QList<TTask*> CurrentTaskList;
    int isDocOrPage = 0;
    TShowWhichType ShowNoteOrTask = swNote;
    TItemNodeInfo* ItemNodeInfo = nullptr;
    quintptr preHandle = 0;
    int prePageNum = 0;
    std::unique_ptr<TAnnotatedObject> AnnotatedObject;
    bool AddToDocLVAuto = false;

    // ---- operations the main window calls
    void RefreshNotesTree();
    void RefreshTasks();
    void ClearAllElements();
    void SetNoteBtnsEnabled(bool isEnabled);
    void SetTaskBtnsEnabled(bool isEnabled);
    void RefreshNotesOrTasks();
    void FormShow();
    void FormClose();

    // ---- note commands
    void tbtnNewClick();
    void tbtnReplyClick();
    void tbtnEditClick();
    void btnSaveCommentClick();
    void btnCancelCommClick();
    void tbtnDeleteClick();
    void Closethisnote1Click();
    void Reopenthisnote1Click();
    void btnRefreshClick();
    void cbShowClosedClick();
    void ScopeClick();
    void pcNotesAndTasksChange();
    void edtPageNumChange();
    // The click on the focused node of the notes tree.
    void VSTNotesClick();
    // A press at viewport coordinates (right: the popup opens unless noMenu).
    void VSTNotesMouseDown(Qt::MouseButton button, const QPoint& pos, bool noMenu = false);
    void pmNotesTreePopup();

    // ---- task commands
    void tbtnAddTaskClick();
    void tbtnEditTaskClick();
    void tbtnDelTaskClick();
    void LVTasksChange();
    void LVTasksMouseDown(Qt::MouseButton button, const QPoint& pos, bool noMenu = false);
    void LVTasksDblClick();
    void LVTasksColumnClick(int column);
    void pmTaskPopup();
    void cbShowClosedTaskClick();

    // ---- internal steps (public for the tests)
    void ApplyNotePrivilege();
    void ReloadAfterChange();
    void ResetNoteBtns();
    void SetNoteItemBtnsEnabled(bool isEnabled);
    void SetNotesScopeEnabled(bool isEnabled);
    void SetNotesBrowsingEnabled(bool isEnabled);
    void EnableNoteToolButtons(bool isEnabled);
    // Sends CurrentNote; false (with a message shown) when the service failed.
    bool SaveCurrentNote(TNote* note, TSaveFromType from);
    void LoadAllTasks();
    void FilterTasksByPage(int pageNum);
    void FillTaskList(const QList<TTask*>& tasks);
    void ResetTaskBtns();
    void DisableTaskBtns();
    void SetTasksScopeEnabled(bool isEnabled);
    // Prepares the task editor for New (task null) or Edit.
    void PrepareTaskDialog(TFrmEditTask* dlg, const TTask* task);
    // The task the editor describes: fills task from the dialog (New: task fresh).
    void TaskFromDialog(const TFrmEditTask* dlg, TTask* task, bool isNew);
    // The note node text and image (the tree's handlers).
    QString NoteNodeText(PVirtualNode node);
    int NoteNodeImage(PVirtualNode node);
    // The focused note of the tree; null on a group or the subject node.
    TNote* FocusedNote() const;
    TTask* SelectedTask() const;
    // The message of the last failed read of the service; empty after a good one.
    QString ServiceReadFailure;

    // ---- controls
    QLabel* lbDocInfo = nullptr;
    QLabel* lbServiceState = nullptr;
    QToolButton* btnRefresh = nullptr;
    QToolButton* btnCloseWindow = nullptr;
    QTabWidget* pcNotesAndTasks = nullptr;
    QWidget *tsReviewNotes = nullptr, *tsReviewTasks = nullptr;
    QToolBar* ToolBarNote = nullptr;
    QToolButton *tbtnNew = nullptr, *tbtnReply = nullptr, *tbtnEdit = nullptr, *tbtnDelete = nullptr;
    QCheckBox* cbShowClosed = nullptr;
    QRadioButton *rbShowCurrent = nullptr, *rbShowAll = nullptr;
    QFrame* pnNote = nullptr;
    QPlainTextEdit* MMNote = nullptr;
    QPushButton *btnSaveComment = nullptr, *btnCancelComm = nullptr;
    QGroupBox *gbPP = nullptr, *gbLevel = nullptr;
    QRadioButton *rbPublic = nullptr, *rbPrivate = nullptr, *rbDocLV = nullptr, *rbPageLV = nullptr;
    QLineEdit* edtPageNum = nullptr;
    TVirtualStringTreeView* VSTNotes = nullptr;
    QMenu* pmNotesTree = nullptr;
    QAction *ExpandAll1 = nullptr, *CollapseALL1 = nullptr, *NewN1 = nullptr, *ReplyR1 = nullptr, *EditE1 = nullptr,
            *DeleteD1 = nullptr, *N1 = nullptr, *Closethisnote1 = nullptr, *Reopenthisnote1 = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QToolButton *tbtnAddTask = nullptr, *tbtnEditTask = nullptr, *tbtnDelTask = nullptr;
    QCheckBox* cbShowClosedTask = nullptr;
    QRadioButton *rbShowCPTasks = nullptr, *rbShowAllTasks = nullptr;
    QTreeWidget* LVTasks = nullptr;
    QMenu* pmTask = nullptr;
    QAction *NewN2 = nullptr, *EditE2 = nullptr, *DeleteD2 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    // Builds the annotated object and reads the node's notes (or tasks); false when the refresh ends here.
    bool LoadNode(bool tasks);
    bool PrepareAnnotatedObject();
    void OpenNotePanel();
    void CloseNotePanel();
    void ApplyButtons(const TNoteButtons& b);
    void ApplyLevelFromNote(const TNote* note);
    void AskPage(int page);
    void SetServiceState(const QString& failure);
    bool HasReplies(const TNote* note) const;
    void SortTasks();
    bool SendTask(TFrmEditTask* dlg, TTask* task, bool isNew);
    void SetNoteStatus(const QString& status);
    QString UserName() const;
    QString ReviewNotePrivilege() const;
    void Timer(bool on);
    int Msg(const QString& text, int type, bool yesNo = false);

    INotesTasksHost* m_host = nullptr;
    std::unique_ptr<TNote> m_newNote; // a note being written that no list holds yet
};
