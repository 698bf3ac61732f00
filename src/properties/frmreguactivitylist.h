#pragma once

// The Regulatory Activities window in its least form: the application's
// display text, one row per activity (title, sequences) and Open, which
// shows the chosen activity in the main window's activity view.

#include "core/base/objectlist.h"
#include "core/model/defineunit.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;

class TFrmReguActivityList : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmReguActivityList(QWidget* parent = nullptr);

    QString DisplayCaption;
    // The rows; the window owns them.
    TObjectList<TReguActListItem> AReguActList;
    // Opens an activity (the main window's BuildActivityView with ManualBuild true).
    std::function<void(TSubmissionInfo*)> OpenActivity;

    // Fills the list from AReguActList (runs when the window is shown).
    void ShowActivities();
    void btnOpenActivityClick();

    QLabel* lbAppInfo = nullptr;
    QTreeWidget* lvReguActList = nullptr;
    QPushButton *btnOpenActivity = nullptr, *btnOK = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};
