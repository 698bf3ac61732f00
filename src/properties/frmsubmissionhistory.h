#pragma once

// The revisions window: every version of one document, with its operation,
// the file it modifies and its lifecycle status. Created once by the main
// window, filled and shown many times, hidden on close.

#include "core/model/defineunit.h"
#include "properties/propertieshost.h"

#include <QDialog>
#include <QPointer>
#include <QPoint>

#include <functional>

class QPushButton;
class QTreeWidget;
class TVirtualStringTree;

// Where the window goes: beside the navigation pane, or at x 400 when the
// main window leaves too little room beside it.
QPoint RevisionsWindowPosition(int mainWidth, int leftPagesLeft, int leftPagesWidth, int leftPaneTop, int windowWidth);

class TFrmSubmissionHistory : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmSubmissionHistory(QWidget* parent = nullptr);

    // The tree the rows refer to; null once that tree is gone.
    QPointer<TVirtualStringTree> myVSTTree;

    // What the window asks of the main window.
    struct THost
    {
        std::function<bool()> LeftPaneHidden;
        std::function<void()> RestoreLeftPane;
        // Focuses the leaf's node in the tree (its sequence expanded); its record or null.
        std::function<PItemNodeInfo(TVirtualStringTree*, TLeafInfo*)> FocusLeaf;
        // Opens the record's document in a new tab.
        std::function<void(PItemNodeInfo)> OpenDocument;
        // Lets pending events run between documents.
        std::function<void()> ProcessEvents;
        // Screen geometry used by FormShow: main width, pages' left and width, pane top.
        std::function<QList<int>()> Placement;
        std::function<void(const QString&)> Warn;
    } Host;

    // Fills lvHistory (the rows keep their leaf) and focuses the row.
    void Fill(const TLifecycleRows& rows);
    // The leaf of a row; null past the end.
    TLeafInfo* RowLeaf(int row) const;
    int RowCount() const;

    void FormCreate();
    void FormShow();
    void FormClose();
    void btnOKClick();
    void lvHistoryClick();
    void lvHistoryDblClick();
    void btnOpenClick();
    void lvHistoryColumnClick(int column);
    // The file-type image of the row's second column.
    int lvHistoryGetSubItemImage(int row) const;

    // The tree still exists and sits in a view.
    bool TreeUsable() const;

    QTreeWidget* lvHistory = nullptr;
    QPushButton *btnOpen = nullptr, *btnOK = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_sortFirstState = true;
    void warnClosed();
};
