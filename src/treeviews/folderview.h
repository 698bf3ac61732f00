#pragma once

// The folder view `VSTFolder` and the NeeS cumulative view
// `vstNeESCumulativeView`: their builders (folders and files as they lie on
// disk; the NeeS sequences merged into one structure) and their handlers.
// Headless: the builders fill tree models, the handlers answer from the
// records. UI thread only.
//
// Listings take every entry, hidden ones included, in name order; a link to
// a folder is shown as a folder without children and never entered; a folder
// that cannot be listed is passed over (debug log line). Nothing is written.

#include "treeviews/handlercontext.h"
#include "core/model/defineunit.h"

#include <QList>
#include <QString>

#include <functional>

struct TTocReviewState;
struct TVTCanvas;
class TVirtualStringTree;
class QRect;

// What the builders read of the open application and the settings.
struct TFolderViewInputs
{
    QString Region;
    TBackboneType BackboneType = btApplication;
    bool ShowWorkingDocuments = false;
};

// The table-of-contents PDFs found while scanning.
struct TTocPdfFlags
{
    bool* hasTOCPDF = nullptr;
    bool* hasM1PDF = nullptr;
    bool* hasM2PDF = nullptr;
    bool* hasM3PDF = nullptr;
    bool* hasM4PDF = nullptr;
    bool* hasM5PDF = nullptr;
    // Sets the flag of a file name ("ctd-toc.pdf", "m1-toc.pdf" .. "m5-toc.pdf", any case).
    void Note(const QString& fileName) const;
    bool All() const;
};

// A folder or file record of these trees: the objects are owned by the tree
// and freed with their node.
PItemNodeInfo AddPhysicalFolderNode(TVirtualStringTree* tree, PVirtualNode parent, const QString& longName,
                                    const QString& name, PVirtualNode* node = nullptr);
PItemNodeInfo AddPhysicalFileNode(TVirtualStringTree* tree, PVirtualNode parent, const QString& longName,
                                  const QString& name, PVirtualNode* node = nullptr);

// ---- folder view ----
void BuildFolderViewTree(TVirtualStringTree* tree, const QString& RootPath, const TFolderViewInputs& in,
                         const TTocPdfFlags& flags);
void AddFolderViewChildren(TVirtualStringTree* tree, PVirtualNode node, const QString& root, const QString& folder,
                           const TFolderViewInputs& in, const TTocPdfFlags& flags);

// ---- NeeS cumulative view ----
// FolderStructList holds the top-level entries (TNeESCumulative); the caller frees them
// (ClearNeESStructList).
void ClearNeESStructList(QList<TObject*>& FolderStructList);
void BuildNeESCumulativeView(TVirtualStringTree* tree, const QString& folder, const TFolderViewInputs& in,
                             QList<TObject*>& FolderStructList, const TTocPdfFlags& flags);
void BuildNeESFolderStructure(const QString& folder, PVirtualNode node, TVirtualStringTree* tree,
                              const TFolderViewInputs& in, QList<TObject*>& FolderStructList);
void ScanNeESFolder(int depth, QList<TObject*>& list, const QString& parentPath, const QString& parentName,
                    const QString& sequence, const QString& folder, const TFolderViewInputs& in);
// Inserts the entry into the structure, or frees it when an equal one is there.
void InsertNeESItem(std::unique_ptr<TNeESCumulative> entry, QList<TObject*>& list);
// The entry of the structure below the top level that takes E as its child (or equals it); null when none.
TNeESCumulative* FindNeESParent(const TNeESCumulative* entry, const QList<TObject*>& list, bool* equal);
void AddNeESStructNodes(TVirtualStringTree* tree, PVirtualNode node, const QList<TObject*>& list);
void AddNeESStructNodes(TVirtualStringTree* tree, PVirtualNode node, const TObjectList<TNeESCumulative>& list);
void FindNeESTocPdfs(const QString& folder, const TTocPdfFlags& flags);

// ---- handlers of both trees ----
class TFolderTreeHandlers : public TTreeHandlerContext
{
public:
    // Review marks of the NeeS view (null: none).
    const TTocReviewState* Review = nullptr;

    // ---- hooks (an unset hook does nothing) ----
    std::function<void(bool)> SetExpandButtonsEnabled;
    std::function<int(PItemNodeInfo)> GetOpenedPageIndex;
    std::function<void(int)> ActivateContentTab;
    std::function<void(PItemNodeInfo)> OpenDocFile;
    // Where a double click on the NeeS view sets the main window's JumpToNode.
    PVirtualNode* JumpToNode = nullptr;

    // Binds the folder view's own handlers (its key press is the table of contents').
    void BindFolderView(TVirtualStringTree* tree);
    void BindNeESView(TVirtualStringTree* tree);

    void VSTFolderGetText(TVirtualStringTree* tree, PVirtualNode node, int column, int textType, QString& text);
    void VSTFolderGetImageIndex(TVirtualStringTree* tree, PVirtualNode node, int kind, int column, bool& ghosted,
                                int& index);
    void VSTFolderDrawText(TVirtualStringTree* tree, TVTCanvas& canvas, PVirtualNode node, int column,
                           const QString& text, const QRect& cellRect, bool& defaultDraw);
    void VSTFolderMouseDown(TVirtualStringTree* tree, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                            int y);
    // The mouse-down on a node (null: none at the point).
    void FolderNodePressed(TVirtualStringTree* tree, PVirtualNode node);

    void vstNeESCumulativeViewGetText(TVirtualStringTree* tree, PVirtualNode node, int column, int textType,
                                      QString& text);
    void vstNeESCumulativeViewGetImageIndex(TVirtualStringTree* tree, PVirtualNode node, int kind, int column,
                                            bool& ghosted, int& index);
    void vstNeESCumulativeViewCompareNodes(TVirtualStringTree* tree, PVirtualNode node1, PVirtualNode node2,
                                           int column, int& result);
    void vstNeESCumulativeViewGetHint(TVirtualStringTree* tree, PVirtualNode node, int column, QString& hint);
    void vstNeESCumulativeViewDrawText(TVirtualStringTree* tree, TVTCanvas& canvas, PVirtualNode node, int column,
                                       const QString& text, const QRect& cellRect, bool& defaultDraw);
    // Opens the focused file node; a folder or the root toggles instead.
    void vstNeESCumulativeViewDblClick(TVirtualStringTree* tree);
    // True when the record is a file a double click opens.
    static bool OpensOnDoubleClick(const TItemNodeInfo* r);
};
