#pragma once

// The List of Section Attributes: per sequence (newest first) every section
// of the table of contents that carries attributes, a jump to one in the
// sequence view, and exports as HTML or a workbook.

#include "core/model/defineunit.h"

#include <QDialog>
#include <QList>

#include <functional>

class QLabel;
class QPushButton;
class TVirtualStringTree;
class TVirtualStringTreeView;

// The section records with at least one attribute: an application's
// sequences from the last to the first, a single sequence alone, each
// sequence's records in stored order; other backbones give none.
void BuildSectionAttributeList(QList<PItemNodeInfo>& list);

class TFrmSectionAttr : public QDialog
{
public:
    explicit TFrmSectionAttr(QWidget* parent = nullptr);
    ~TFrmSectionAttr() override;

    QString DisplayInfo;
    QList<PItemNodeInfo> ASectionList; // records owned by the model
    TVirtualStringTree* vstTree = nullptr; // the sequence tree to jump in

    QLabel* lbAppInfo = nullptr;
    TVirtualStringTreeView* vstSectionAttr = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnOK = nullptr;

    // Instead of the save dialog (tests): the proposed name in, the chosen file out.
    std::function<QString(const QString& proposed)> SaveFileHook;

    void FormCreate();
    void FormDestroy();
    void FormShow();
    void BuildSectionAttrTree();
    QString vstSectionAttrGetText(PVirtualNode node);
    int vstSectionAttrGetImageIndex(PVirtualNode node);
    void vstSectionAttrClick();
    void btnExportClick();
    // The export to the file, by its ending; false when nothing was written.
    bool ExportTo(const QString& fileName);

    // The file name the export proposes.
    QString ProposedFileName() const;
    // The lines of the HTML file, and the workbook's column A.
    QStringList HtmlLines();
    QStringList WorkbookLines();

protected:
    void showEvent(QShowEvent* event) override;
};

// The window for the main window's command: filled, shown modally, freed.
// filled runs once the list is built, before the window shows.
void ShowSectionAttributeList(const QString& displayInfo, TVirtualStringTree* sequenceTree,
                              const std::function<void()>& filled = {});
// Instead of the modal showing (tests): called with the window before it would show.
std::function<void(TFrmSectionAttr&)>& SectionAttrShowHook();
