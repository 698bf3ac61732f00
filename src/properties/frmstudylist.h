#pragma once

// The Studies window: the studies of modules 4 and 5 (one row per study of
// the Study View's outline, or per node-extension section), a search over
// study ID, title and categories narrowed by study type, the study's node
// brought into view in the outline, and the exports of the list or one row.

#include "core/base/objectlist.h"
#include "core/model/defineunit.h"

#include <QDialog>

#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TVirtualStringTree;

// Every row is a node-extension section (also for no rows): no study ID column.
bool StudyListHidesStudyID(const TObjectList<TStudyListItem>& list);
// The texts of a row after its image: type, then ID and title, or the title alone.
QStringList StudyRowTexts(const TStudyListItem* item, bool hideStudyID);
// The study's categories contain the text (ASCII letters compared in upper case).
bool StudyCategoriesMatch(const TStudyListItem* study, const QString& text);
// The rows of a search: none with both type boxes off; all for the hint or a
// blank text; else the rows of a checked type whose ID, title or categories
// contain the trimmed text.
QList<TStudyListItem*> SearchStudyList(const TObjectList<TStudyListItem>& list, const QString& text,
                                       bool nonclinical, bool clinical);

class TFrmStudyList : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmStudyList(QWidget* parent = nullptr);
    ~TFrmStudyList() override;

    QString DisplayCaption;
    // The rows; the window owns them.
    TObjectList<TStudyListItem> StudyList;
    // The main window's outline study tree.
    TVirtualStringTree* vstTree = nullptr;
    // Where the window goes: the navigation pane's width and the main window's top.
    int NavigationPaneWidth = 0, MainWindowTop = 0;
    // The main window: shows its navigation pane when hidden; shows the
    // Study View and its Outline View tab.
    std::function<void()> RestoreNavigationPane;
    std::function<void()> ShowOutlineView;

    void FormShow();
    void ShowStudies();
    void btnSearchClick();
    void cbNonCClick();
    void edtSearchEnter();
    void edtSearchExit();
    void lvStudyListClick();
    // A press at a point of the list's viewport.
    void lvStudyListMouseDown(const QPoint& pos);
    void lvStudyListColumnClick(int column);
    void pmStudyListPopup();
    void btnExportStudyClick();
    void ExportStudyList1Click();
    bool StudyCategoriesMatch(const TStudyListItem* study, const QString& text) const;
    // The item of a row.
    TStudyListItem* ItemOf(const QTreeWidgetItem* row) const;

    QTabWidget* pgcStudyView = nullptr;
    QLabel* lbAppInfo = nullptr;
    QLineEdit* edtSearch = nullptr;
    QPushButton *btnSearch = nullptr, *btnExportStudy = nullptr, *btnOK = nullptr;
    QCheckBox *cbNonC = nullptr, *cbClinical = nullptr;
    QTreeWidget* lvStudyList = nullptr;
    QMenu* pmStudyList = nullptr;
    QAction* ExportStudyList1 = nullptr;

    static QString SearchHint();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AddRow(TStudyListItem* item);
    bool InvisibleStudyID = true;
    bool m_ascending = true;
};
