/*
 * Builds a dialog that lists promotional-material records, one row each, and passes that list to
 * the report exporter. PMSectionList and ApplicationInfo have to be filled before the window is
 * shown, because the show event runs FormShow, which applies the language and then builds the
 * rows. The export reads the tree widget, not the records, so it relies on that fill having run.
 */
#include "properties/frmpromotionalmaterialrpt.h"

#include "properties/studyexports.h"
#include "core/exports/exportfile.h"
#include "core/lang/dmlang.h"
#include "core/lang/positions.h"
#include "core/model/defineunit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TFrmPromotionalMaterailRpt::TFrmPromotionalMaterailRpt(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmPromotionalMaterailRpt"));
    setWindowTitle(QStringLiteral("Promotional Materials"));
    resize(977, 569);
    auto* v = new QVBoxLayout(this);
    auto* topPanel = new QWidget(this);
    topPanel->setObjectName(QStringLiteral("pnlTop"));
    topPanel->setStyleSheet(QStringLiteral("background: white"));
    auto* t = new QHBoxLayout(topPanel);
    lbAppInfo = new QLabel(topPanel);
    lbAppInfo->setObjectName(QStringLiteral("lbAppInfo"));
    t->addWidget(lbAppInfo);
    v->addWidget(topPanel);
    lvPromotionalMt = new QTreeWidget(this);
    lvPromotionalMt->setObjectName(QStringLiteral("lvPromotionalMt"));
    lvPromotionalMt->setRootIsDecorated(false);
    lvPromotionalMt->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvPromotionalMt->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvPromotionalMt->setHeaderLabels({QStringLiteral("Section Name"), QStringLiteral("PM Audience Type"),
                                      QStringLiteral("PM Doc Type"), QStringLiteral("PM Type"),
                                      QStringLiteral("Material ID"), QStringLiteral("Issue Date")});
    // One width per header label, in the same order; a new column needs an entry here and a higher
    // loop bound.
    const int widths[] = {260, 160, 160, 160, 100, 100};
    for (int i = 0; i < 6; ++i)
        lvPromotionalMt->setColumnWidth(i, widths[i]);
    v->addWidget(lvPromotionalMt, 1);
    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("pnlBottom"));
    bottom->setStyleSheet(QStringLiteral("background: white"));
    auto* b = new QHBoxLayout(bottom);
    b->addStretch();
    btnExport = new QPushButton(QStringLiteral("Export"), bottom);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnOK = new QPushButton(QStringLiteral("OK"), bottom);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    b->addWidget(btnExport);
    b->addWidget(btnOK);
    v->addWidget(bottom);
    connect(btnExport, &QPushButton::clicked, this, [this] { btnExportClick(); });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
}

TFrmPromotionalMaterailRpt::~TFrmPromotionalMaterailRpt()
{
    // Frees the records but leaves their pointers in the list, which is destroyed right after. A
    // record must therefore be on the heap, be listed once and not be deleted elsewhere.
    qDeleteAll(PMSectionList);
}

void TFrmPromotionalMaterailRpt::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFrmPromotionalMaterailRpt::FormShow()
{
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(this);
    ApplyPositionItems(this);
    // Set after the language pass, so the application text is what the label ends up with.
    lbAppInfo->setText(ApplicationInfo);
    ShowMaterials();
}

void TFrmPromotionalMaterailRpt::ShowMaterials()
{
    // A further show event comes through here again; without the clear, reopening the window would
    // repeat the rows.
    lvPromotionalMt->clear();
    for (const TPromotionalMaterialRecord* r : PMSectionList) {
        auto* row = new QTreeWidgetItem(lvPromotionalMt);
        row->setText(0, r->PMSectionTitle);
        const QString& tag = r->PMSectionTagName;
        // The tag decides which cells are filled; a record with another tag shows its title alone.
        // For instance, m1-15-2-1-material fills columns 0, 3, 4 and 5 and leaves 1 and 2 empty.
        if (tag == QLatin1String("m1-15-promotional-material")) {
            row->setText(1, r->PMAudienceType);
        } else if (tag == QLatin1String("m1-15-2-materials")) {
            row->setText(2, r->PMDocType);
        } else if (tag == QLatin1String("m1-15-2-1-material")) {
            row->setText(3, r->PMType);
            row->setText(4, r->MaterialID);
            row->setText(5, r->IssueDate);
        }
    }
}

void TFrmPromotionalMaterailRpt::btnExportClick()
{
    const QString name =
        ReportSaveFileName()(this, ExportCommonStr(QStringLiteral("str.export.promotional.material.list")),
                             windowTitle() + QStringLiteral(" - ") + ApplicationInfo);
    // An empty name means no file was chosen, so nothing is written.
    if (name.isEmpty())
        return;
    ExportReportListByName(name, lvPromotionalMt, ApplicationInfo, TStudyExportOptions{false, true});
}
