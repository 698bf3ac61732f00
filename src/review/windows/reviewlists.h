#pragma once

// The review status report (every object the review marks know, with its
// status) and the user's document list (the entries the user keeps on the
// review service), with the simple status picker the list uses.

#include "core/base/objectlist.h"
#include "review/servicexml.h"

#include <QDialog>
#include <QHash>
#include <QPair>
#include <QPointer>
#include <QString>

class INotesTasksHost;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class TApplicationInfo;
class TReviewStatusItem;
class TReviewStatusItemList;
class TSubmissionInfo;
class TVirtualStringTree;

// Document titles of the open application by sequence number and leaf ID
// or relative path, read once into indexes; the first match in the
// application's order wins, as a search from the start would.
class TDocumentTitleIndex
{
public:
    // btApplication: every sequence; btSubmission: `current` only; NeeS
    // backbones: the file nodes of the tree (leaf ID = MD5 of the long file name).
    void Build(int backboneType, const TApplicationInfo* app, const TSubmissionInfo* current,
               TVirtualStringTree* tree);
    // A study document's own title, or for an ordinary leaf (or a blank study
    // title) the leaf's title; `trimStudyTitle` trims the study document's title.
    QString ByLeafId(const QString& seq, const QString& leafId, bool trimStudyTitle) const;
    // NeeS backbones: never a match.
    QString ByPath(const QString& seq, const QString& path, bool trimStudyTitle) const;

private:
    struct TTitle
    {
        QString Title;
        bool Study = false;
    };
    QString pick(const QHash<QPair<QString, QString>, TTitle>& index, const QString& seq, const QString& key,
                 bool trim) const;
    QHash<QPair<QString, QString>, TTitle> m_byId;
    QHash<QPair<QString, QString>, TTitle> m_byPath;
    QHash<QString, QString> m_neesById; // leaf ID -> file name
    bool m_nees = false;
};

// ---------------------------------------------------------------- review status report

// The three filters of the report; empty: no condition.
struct TReviewReportFilter
{
    QString UserName;
    QString Objects;
    QString Status;
};

// Whether the item gets a row (the tests before the duplicate check):
// current-view items of eCTD backbones, the user, object and status filters,
// and the application's review address.
bool ReviewReportKeeps(const TReviewStatusItem* item, const TReviewReportFilter& filter, bool ectdBackbone,
                       const QString& ovrixECTDPath);

class TFrmReviewStatusReport : public QDialog
{
    Q_OBJECT
public:
    TFrmReviewStatusReport(QWidget* parent, INotesTasksHost* host);
    ~TFrmReviewStatusReport() override;

    int nSortColIndex = 0, nOriginalIndex = 0, nSortDescOrAsc = 1;
    // The tree reported on (given by the opener).
    QPointer<TVirtualStringTree> TreeView;
    // The failure of the last refresh of the marks; empty when it read.
    QString ServiceReadFailure;

    void FormCreate();
    void FormShow();
    void CBShowObjectsChange();
    void FillStatusList(const QString& UserFilter, const QString& ObjectFilter, const QString& StatusFilter);
    QString FindDocumentTitle(const QString& SeqNum, const QString& LeafId);
    bool IsObjectListed(const TAnnotatedObject* AnnotatedObject) const;
    void LVObjectsColumnClick(int column);
    // Rows by the sorted column's texts: case-insensitive, times the direction.
    int LVObjectsCompare(const QString& Text1, const QString& Text2) const;
    void BtnExportClick();
    void BtnCloseClick();
    // The list the fill reads: NeeS backbones' own, else the sequence tree's.
    TReviewStatusItemList* SourceItems() const;

    class QGroupBox* gbFilters = nullptr;
    QLabel *lbObjects = nullptr, *lbStatus = nullptr, *lbServiceState = nullptr;
    QComboBox *CBShowObjects = nullptr, *CBStatus = nullptr;
    QCheckBox* CBShowMyItems = nullptr;
    QTreeWidget* LVObjects = nullptr;
    QPushButton *BtnExport = nullptr, *BtnClose = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    INotesTasksHost* m_host;
    bool m_filling = false;
    bool m_titlesBuilt = false;
    TDocumentTitleIndex m_titles;
    QMultiHash<size_t, const TAnnotatedObject*> m_listed; // the listed objects, by identity hash
    bool listed(const TAnnotatedObject* object, size_t hash) const;
};

// ---------------------------------------------------------------- my document list

// Whether the entry gets a row: the status given (when not blank) equals its
// status, and it belongs to the application's review address.
bool DocumentListKeeps(const TMyReviewStatus* entry, const QString& status, const QString& ovrixECTDPath);

class TFrmDocumentList : public QDialog
{
    Q_OBJECT
public:
    TFrmDocumentList(QWidget* parent, INotesTasksHost* host, TObjectList<TMyReviewStatus>& list);
    ~TFrmDocumentList() override;

    int nSortColIndex = 0, nOriginalIndex = 0, nSortDescOrAsc = 1;
    // The tree of the NeeS titles (given by the opener).
    QPointer<TVirtualStringTree> TreeView;
    QString ServiceReadFailure;
    // The user's entries (the session's list, kept after the window).
    TObjectList<TMyReviewStatus>& MyReviewStatusList;

    void FormCreate();
    void FormShow();
    void FormClose() {}
    void CBShowObjectsChange();
    void BtnSetReviewStatusClick();
    void BtnRemoveSelectedClick();
    void BtnExportClick();
    void BtnCloseClick();
    void LVObjectsColumnClick(int column);
    // Rows by the sorted column's texts: case-insensitive, times the direction.
    int LVObjectsCompare(const QString& Text1, const QString& Text2) const;
    void ShowDocuments(const QString& Status = QString());
    QString FindTitleByLeafId(const QString& SeqNum, const QString& LeafId);
    QString FindTitleByPath(const QString& SeqNum, const QString& Path);
    // Reads the entries again; false (and said in the window) when the read failed.
    bool ReloadList();
    // The entries of the selected rows, in row order.
    QList<TMyReviewStatus*> SelectedEntries() const;

    class QGroupBox* gbFilters = nullptr;
    QLabel *lbStatus = nullptr, *lbServiceState = nullptr;
    QComboBox* CBStatus = nullptr;
    QTreeWidget* LVObjects = nullptr;
    QPushButton *BtnSetReviewStatus = nullptr, *BtnRemoveSelected = nullptr, *BtnExport = nullptr,
                *BtnClose = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString currentStatusChoice() const;
    INotesTasksHost* m_host;
    bool m_shown = false;
    bool m_titlesBuilt = false;
    TDocumentTitleIndex m_titles;
};
