#pragma once

// The three review report windows: the tasks report, the notes report and
// the comment search. Each reads the open application's tasks or notes once
// when shown, filters, sorts and exports them.

#include "core/base/objectlist.h"
#include "core/online/documenturl.h"
#include "review/servicexml.h"

#include <QDateTime>
#include <QDialog>
#include <QTreeWidgetItem>

#include <functional>

class INotesTasksHost;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class TVirtualStringTree;

// ---------------------------------------------------------------- shared rules

// A row of the review lists: rows compare by the sorted column's text without
// regard to case (ASCII letters folded, otherwise code-unit order).
class TReviewListItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override;
};

// A row whose column texts, and the object its first column's user data points at, are
// kept beside the item (a report lists a row per tree node: the item's own store of them
// is several times their size). Reads and writes them as the item does.
class TReviewTextRow : public TReviewListItem
{
public:
    explicit TReviewTextRow(const QStringList& texts, void* object = nullptr) : m_texts(texts), m_object(object) {}
    QVariant data(int column, int role) const override;
    void setData(int column, int role, const QVariant& value) override;

private:
    QStringList m_texts;
    void* m_object; // until user data is set otherwise
};

// The ending of an export file name, compared in lower case.
enum TReviewExportKind { rekNone, rekExcel, rekText, rekHtml };
TReviewExportKind ReviewExportKind(const QString& fileName);
// The proposed name: prefix + local time "yyyymmddhhnn".
QString ReviewExportName(const QString& prefix, const QDateTime& now);
// Asks for a file (proposed name as given) and writes the list by its ending;
// another ending is refused with a message. True when a file was written.
bool ExportReviewList(QWidget* parent, INotesTasksHost* host, QTreeWidget* list, const QString& prefix);

// The list windows' parts: a report list with clickable headers, the
// header click (the column sorted last flips its direction, another column
// sorts ascending), and the line that says the service could not be read
// (`text`, else the common one; hidden while `failure` is empty).
QTreeWidget* MakeReviewList(QWidget* parent, const char* name, const QStringList& columns, const QList<int>& widths);
// The order of two rows by the sorted column's texts (< 0: the first comes first).
using TReviewRowCompare = std::function<int(const QString& text1, const QString& text2)>;
void ReviewListColumnClick(QTreeWidget* list, int column, int& sortCol, int& original, int& direction,
                           const TReviewRowCompare& compare = {});
class QLabel* ReviewServiceStateLabel(QWidget* parent);
void ShowReviewServiceState(class QLabel* label, const QString& failure, const QString& text = QString());

// A date picker with a check box that switches its condition on.
class TCheckedDateTime : public QWidget
{
    Q_OBJECT
public:
    explicit TCheckedDateTime(QWidget* parent, const char* name);
    bool Checked() const;
    void SetChecked(bool on);
    QDateTime DateTime() const;
    void SetDateTime(const QDateTime& value);
    QCheckBox* Check = nullptr;
    QDateTimeEdit* Edit = nullptr;
signals:
    void Changed();   // the value or the check box changed
    void CloseUp();   // the check box was clicked or the calendar closed
};

// Creation time inside the range (unchecked ends pass; a time that does not read passes only when both are off).
bool PassesDateRange(const QString& serviceTime, bool fromOn, const QDateTime& from, bool toOn, const QDateTime& to,
                     bool dateOnly = false);

// ---------------------------------------------------------------- tasks report

class TTaskFilter : public TObject
{
public:
    QString StrObjects, StrTaskCategory, StrStatus, StrRequester, StrAssignTo;
    QDateTime CreateTimeFrom, CreateTimeTo, DueDateFrom, DueDateTo;
    bool CreateFromOn = false, CreateToOn = false, DueFromOn = false, DueToOn = false;
    void Reset();
};

// Whether the task gets a row of the tasks report (the ten tests in order).
bool TaskPassesReportFilter(const TTask* task, const TTaskFilter& filter, const QString& userName,
                            const QString& allText);

class TFrmTaskReport : public QDialog
{
    Q_OBJECT
public:
    TFrmTaskReport(QWidget* parent, INotesTasksHost* host);
    ~TFrmTaskReport() override;

    int nSortColIndex = 0, nOriginalIndex = 0, nSortDescOrAsc = 1;
    TObjectList<TTask> Tasks;
    TTaskFilter TaskFilter;
    TVirtualStringTree* TreeView = nullptr;
    QString ServiceReadFailure;

    void FormShow();
    void ShowTasks();
    void ReadFilter();
    void CBShowObjectsChange();
    void CheckDateRanges(TCheckedDateTime* sender);
    void BtnClearAllClick();
    void BtnExportClick();
    void LVTasksColumnClick(int column);

    QComboBox *CBShowObjects = nullptr, *CBTaskCategory = nullptr, *CBStatus = nullptr, *CBRequester = nullptr,
              *CBAssignTo = nullptr;
    TCheckedDateTime *DTPCreateTimeFrom = nullptr, *DTPCreateTimeTo = nullptr, *DTPDueDateFrom = nullptr,
                     *DTPDueDateTo = nullptr;
    QPushButton *BtnClearAll = nullptr, *BtnExport = nullptr, *BtnClose = nullptr;
    QTreeWidget* LVTasks = nullptr;
    class QLabel* lbServiceState = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    INotesTasksHost* m_host;
    bool m_shown = false;
    bool m_filling = false;
    TObjectList<TUserNameItem> m_users;
};

// ---------------------------------------------------------------- notes report and comment search

// The search text's condition: blank text passes; else the comment, the
// author's user name or the object's sequence number contains the text as
// typed, case-sensitively.
bool NoteMatchesSearch(const TNote* note, const QString& text);

// What the two notes windows share.
class TReviewNotesWindow : public QDialog
{
    Q_OBJECT
public:
    TReviewNotesWindow(QWidget* parent, INotesTasksHost* host, const char* name, const QString& caption);
    ~TReviewNotesWindow() override;

    TObjectList<TNote> NotesList;
    int nSortColIndex = 0, nOriginalIndex = 0, nSortDescOrAsc = 1;
    QString ServiceReadFailure;

    // Reads the application's notes and presets the pickers.
    void LoadNotes();
    void LVCommentsColumnClick(int column);
    void BtnExportClick();
    // The note the user may see and in the date range.
    bool Visible(const TNote* note) const;
    void AddRow(const TNote* note);

    TCheckedDateTime *dtpTimeFrom = nullptr, *dtpTimeTo = nullptr;
    QTreeWidget* LVComments = nullptr;
    QPushButton *BtnExport = nullptr, *BtnClose = nullptr;
    class QLabel* lbServiceState = nullptr;
    class QBoxLayout* FilterLayout = nullptr;

protected:
    INotesTasksHost* m_host;
    QString m_exportPrefix;
};

class TFrmCommentsDocReport : public TReviewNotesWindow
{
    Q_OBJECT
public:
    TFrmCommentsDocReport(QWidget* parent, INotesTasksHost* host);
    void FormShow();
    void cbAuthorChange();
    void ApplyFilters();
    void CheckDateRange(TCheckedDateTime* sender);
    QComboBox* cbAuthor = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_shown = false;
    TObjectList<TUserNameItem> m_users;
};

class TFrmNoteSearching : public TReviewNotesWindow
{
    Q_OBJECT
public:
    TFrmNoteSearching(QWidget* parent, INotesTasksHost* host);
    void FormShow();
    void btnSearchClick();
    void LVCommentsChange() {}
    void SearchNotes(const QString& text);
    QLineEdit* edtSearchStr = nullptr;
    QPushButton* btnSearch = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_shown = false;
};
