#pragma once

// The Promotional Materials window: the promotional-material sections of a
// US module 1 with their audience type, document type, material type,
// material ID and issue date, and the export of the list.

#include <QDialog>
#include <QList>

#include <memory>

class QLabel;
class QPushButton;
class QTreeWidget;
struct TPromotionalMaterialRecord;

class TFrmPromotionalMaterailRpt : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmPromotionalMaterailRpt(QWidget* parent = nullptr);
    ~TFrmPromotionalMaterailRpt() override;

    // The application display text (above the list and in the exports).
    QString ApplicationInfo;
    // The records; the window owns them.
    QList<TPromotionalMaterialRecord*> PMSectionList;

    void FormShow();
    void ShowMaterials();
    void btnExportClick();

    QLabel* lbAppInfo = nullptr;
    QTreeWidget* lvPromotionalMt = nullptr;
    QPushButton *btnExport = nullptr, *btnOK = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};
