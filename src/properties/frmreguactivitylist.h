#pragma once

// The Regulatory Activities window: one row per activity with its submission
// ID, type, date and sequences; opens an activity in the main window's
// activity view and exports the list as HTML or workbook.

#include "core/base/objectlist.h"
#include "core/model/defineunit.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTreeWidget;
class TApplicationInfo;

// The cells of one row after the image column: ID, type, date, sequences.
QStringList ReguActivityRowTexts(const TReguActListItem& item, const TApplicationInfo* app, const QChar& dateSeparator);
// The list's comma text: sorted ignoring case, an item with a blank, comma or quote in quotes.
QString ReguActivityUnitsText(QStringList sequences);

class TFrmReguActivityList : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmReguActivityList(QWidget* parent = nullptr);
    ~TFrmReguActivityList() override;

    QString DisplayCaption;
    // The open application (its type lookups); not owned.
    const TApplicationInfo* Application = nullptr;
    // The rows; the window owns them.
    TObjectList<TReguActListItem> AReguActList;
    // Opens an activity: the main window's steps (pane, page, BuildActivityView with ManualBuild true).
    std::function<void(TSubmissionInfo*)> OpenActivity;
    // The file chosen for an export (empty: cancelled); tests replace it.
    std::function<QString(const QString& title, const QString& proposed)> AskFileName;

    void FormCreate();
    void FormShow();
    void FormDestroy();
    // Fills the list from AReguActList.
    void ShowActivities();
    void lvReguActListColumnClick(int column);
    void lvReguActListDblClick();
    // A press on a row enables Open, elsewhere disables it.
    void lvReguActListMouseDown(const QPoint& pos);
    void btnOpenActivityClick();
    void btnExportClick();

    QLabel* lbAppInfo = nullptr;
    QTreeWidget* lvReguActList = nullptr;
    QPushButton *btnOpenActivity = nullptr, *btnOK = nullptr, *btnExport = nullptr;
    QMenu* pmReguActList = nullptr;
    QAction* OpenRegulatoryActivityView1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_sortFirstState = true;
};
