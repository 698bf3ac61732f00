#pragma once

// Exports of a submission tree's branch: nested HTML headings, plain text,
// or an eight-column workbook.

#include "core/base/tobject.h"
#include "core/model/defineunit.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

// One row of the tree's workbook sheet.
class TExcelToc : public TObject
{
public:
    QString SectionNumber;
    QString SectionName;
    QString StudyTitle;
    QString Sequence;
    QString Status;
    QString FileName;
    QString FilePath;
    QString MD5;
};

// The rows of one workbook export in sheet order, each with the tag of its
// kind ("section", "leaf", "submission", "STFCompositeSection", "STFSection",
// "STFLeaf", the view's name, or a metadata row's number).
using TExcelTocRows = QList<QPair<QString, std::shared_ptr<TExcelToc>>>;

// The rows of the selected node (with its ancestors) and of its visible
// branch. With an export folder, branch documents are linked by their
// relative path and placed under it; problems collects those not placed.
TExcelTocRows GatherExcelTocRows(PVirtualNode node, TVirtualStringTree* tree, const QString* exportFolder,
                                 QStringList* problems);
// Column A of a row: "M" and the first character for a two-character number.
QString ExcelSectionNumberCell(const QString& sectionNumber);
// The header lines of the HTML tree exports, up to and with "<h1>" + title.
QStringList TreeHtmlHeaderLines(const QString& appDisplayInfo);

// Each returns false without writing when the node is null, the tree has no
// nodes or the node has no record; else writes the file, offers to open it and
// returns true. The two with documents place the branch's documents beside
// the file and tell the user about those that could not be placed (also given
// in documentProblems).
bool ExportTreeToHtml(const QString& FileName, PVirtualNode Node, TVirtualStringTree* Tree,
                      QStringList* documentProblems = nullptr);
bool ExportTreeToText(const QString& FileName, PVirtualNode Node, TVirtualStringTree* Tree,
                      QStringList* documentProblems = nullptr);
bool ExportTocViewToHtml(const QString& FileName, PVirtualNode Node, TVirtualStringTree* Tree);
bool ExportTocViewToText(const QString& FileName, PVirtualNode Node, TVirtualStringTree* Tree);
// True when the workbook was written (as ".xlsx", see WorkbookFileName; the
// name used in writtenFileName).
bool ExportTocViewToExcel(const QString& FileName, PVirtualNode Node, TVirtualStringTree* Tree, bool WithDocuments,
                          QStringList* documentProblems = nullptr, QString* writtenFileName = nullptr);
