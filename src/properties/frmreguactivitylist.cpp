#include "properties/frmreguactivitylist.h"

#include "core/model/applicationinfo.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TFrmReguActivityList::TFrmReguActivityList(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmReguActivityList"));
    setWindowTitle(QStringLiteral("Regulatory Activities"));
    resize(640, 420);
    auto* lay = new QVBoxLayout(this);
    lbAppInfo = new QLabel(this);
    lbAppInfo->setObjectName(QStringLiteral("lbAppInfo"));
    lay->addWidget(lbAppInfo);
    lvReguActList = new QTreeWidget(this);
    lvReguActList->setObjectName(QStringLiteral("lvReguActList"));
    lvReguActList->setRootIsDecorated(false);
    lvReguActList->setHeaderLabels({QStringLiteral("Regulatory Activity"), QStringLiteral("Sequences")});
    lvReguActList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lay->addWidget(lvReguActList, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOpenActivity = new QPushButton(QStringLiteral("&Open"), this);
    btnOpenActivity->setObjectName(QStringLiteral("btnOpenActivity"));
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    buttons->addWidget(btnOpenActivity);
    buttons->addWidget(btnOK);
    lay->addLayout(buttons);
    connect(btnOpenActivity, &QPushButton::clicked, this, [this] { btnOpenActivityClick(); });
    connect(lvReguActList, &QTreeWidget::itemDoubleClicked, this, [this] { btnOpenActivityClick(); });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
}

void TFrmReguActivityList::showEvent(QShowEvent* event)
{
    ShowActivities();
    QDialog::showEvent(event);
}

void TFrmReguActivityList::ShowActivities()
{
    lbAppInfo->setText(DisplayCaption);
    lvReguActList->clear();
    for (int i = 0; i < AReguActList.Count(); ++i) {
        const TReguActListItem* row = AReguActList[i];
        // An activity without title is shown by its sequence numbers.
        const QString seqs = row->actSequenceList.join(QStringLiteral(", "));
        auto* item = new QTreeWidgetItem({row->actTitle.isEmpty() ? seqs : row->actTitle, seqs});
        item->setData(0, Qt::UserRole, i);
        lvReguActList->addTopLevelItem(item);
    }
    if (lvReguActList->topLevelItemCount() > 0)
        lvReguActList->setCurrentItem(lvReguActList->topLevelItem(0));
}

void TFrmReguActivityList::btnOpenActivityClick()
{
    const QTreeWidgetItem* item = lvReguActList->currentItem();
    if (!item || !OpenActivity)
        return;
    const TReguActListItem* row = AReguActList.Items(item->data(0, Qt::UserRole).toInt());
    if (row && row->actSubmInfo)
        OpenActivity(row->actSubmInfo);
}
