#pragma once

// The PDF links window: every hyperlink of the document of the active
// content tab, with its page, number, type and target, and outside the
// online mode whether a file target exists. A double-click follows a link.

#include "core/model/defineunit.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QFrame;
class QLabel;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TPdfControl;

class TFrmPDFLinks : public QDialog
{
public:
    explicit TFrmPDFLinks(QWidget* parent = nullptr);
    ~TFrmPDFLinks() override;

    // Sorting state.
    int nSortColIndex = 0;
    int nOriginalIndex = 0;
    int nSortDescOrAsc = 1;
    // Header texts.
    QString ApplicationInfo;
    QString SubmissionDate;
    QString LeafTitle;
    QString LeafUrl;
    // The links shown (owned).
    QList<TPDFLink*> LinksList;
    // Whether following a link closes the window.
    bool CanClose = true;
    // The online mode: no status column.
    bool Online = false;

    // A document path as the window shows it (default: the path itself).
    std::function<QString(const QString& path)> DisplayPath;
    // Follows a "gotor" or "launch" link (the main window's link handler).
    std::function<void(TPDFLink* link)> FollowLink;
    // Opens a web address on the desktop; false when refused.
    std::function<bool(const QString& address)> OpenWebAddress;
    // Shows "no hyperlink" information (default: the message dialog).
    std::function<void(const QString& text)> ShowInformation;

    QFrame* Panel1 = nullptr;
    QLabel* lbApplicationNum = nullptr;
    QLabel* lbSequenceNum = nullptr;
    QLabel* lbLeafTitle = nullptr;
    QLabel* lbLeafURL = nullptr;
    QTreeWidget* lvPDFLinks = nullptr;
    QPushButton* btnClose = nullptr;
    QTimer* Timer1 = nullptr;

    void ClearLinks();
    // Adds the links of every page of the control.
    void GatherLinks(TPdfControl* control);
    void ShowPDFLinks();
    void FormShow();
    void FormClose();
    void btnCloseClick();
    void lvPDFLinksColumnClick(int column);
    // The order of two rows by a column (times the direction).
    int lvPDFLinksCompare(QTreeWidgetItem* a, QTreeWidgetItem* b, int column) const;
    void lvPDFLinksDblClick();
    void Timer1Timer();
    // The link of a row; null for none.
    TPDFLink* LinkOf(QTreeWidgetItem* item) const;
    // The target column's text of a link.
    QString TargetText(const TPDFLink* link) const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CustomDrawSubItem(QTreeWidgetItem* item, const TPDFLink* link);
    QString Display(const QString& path) const;
};
