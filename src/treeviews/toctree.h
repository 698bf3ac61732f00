#pragma once

// The handlers of the table-of-contents tree `VSTeCTDTOC` (also bound to the
// other submission trees where they share behaviour): node texts, icons,
// order, lazy expansion, Enter key, mouse down, hints and text drawing.
//
// Texts, icons and order are computed from the record and the model on every
// call; nothing is cached in the node. The main window owns one
// TTocTreeHandlers, points its flag fields at its own members and sets the
// hooks for the parts built elsewhere (an unset hook does nothing).
//
// An exception inside an event handler is caught there and logged
// ("TFrmMain.<handler>() error message: ..."); it never leaves the handler.
//
// UI thread only.

#include "treeviews/handlercontext.h"
#include "core/model/configitem.h"
#include "core/base/seams.h"
#include "core/common/commontext.h"
#include "core/model/defineunit.h"

#include <QColor>
#include <QList>
#include <QHash>
#include <QString>

#include <functional>
#include <unordered_map>

class QPainter;
class TDmParse;
class TLeafInfo;
class TSTFDocContent;
class TSTFFileTag;
class TSTFCategory;
class TSTFLeafInfo;
struct TVTCanvas;
class TVirtualStringTree;
class IMainWindowServices;

// The review state the painting and the expansion read.
struct TTocReviewState
{
    QString OvrixWebServiceURL;      // empty: the review service is not used
    bool UserLoggedIn = false;       // GlobalUser is set
    bool isUserHasPrivilege = false;
    QString reviewNote = QStringLiteral("0"), createTask = QStringLiteral("0"), reviewStatus = QStringLiteral("0");
    QString NeedAttention = QStringLiteral("Need Attention");
    QString QCPass = QStringLiteral("QC Pass");
    QString Approved = QStringLiteral("Regulatory Approved");
};

// " <" + relativePath + ">" for a leaf whose relative path is not blank and
// whose operation is not "delete"; empty for region "eaeu" or no leaf.
QString GetLeafPathSuffix(const TLeafInfo* leaf, const QString& region);

// The suffix of a leaf text as the painter shows it: " <" + the shown parts
// joined by "/" + ">", with " <>" removed and "</" read as "<".
QString BuildLeafSuffix(const TItemNodeInfo* record, const TConfigItem* config);

// A configured colour (the stored BGR integer of the settings file).
QColor ConfigColor(int bgr);

// Study grouping helpers of the composite expansion.
int CompareStudyDocsBySequence(const TSTFDocContent* a, const TSTFDocContent* b);
int IndexOfStudyFileTag(const TSTFFileTag* tag, const QList<TSTFFileTag*>& list);
bool StudyDocHasFileTag(const TSTFFileTag* tag, const TSTFDocContent* doc);
int IndexOfStudyCategory(const TSTFCategory* category, const QList<TSTFCategory*>& list);
int IndexOfReplacedStudyDoc(const TSTFDocContent* doc, const QList<TSTFDocContent*>& list);
PVirtualNode FindStudyLeafNode(const TLeafInfo* leaf, PVirtualNode sectionNode, TVirtualStringTree* tree);

class TTocTreeHandlers : public TTreeHandlerContext
{
public:
    TTocTreeHandlers();

    TTocReviewState Review;

    // ---- flags shared with the main window (each points at own storage until set) ----
    bool* isRemovingNonChildNodes;
    bool* VSTeCTDExpanding;
    bool* isEmptyNodeAtXY;
    bool* isDblClickOnSTFComposite;
    bool* TocViewFiltered;
    bool* threadRSEnd;

    // ---- hooks for parts built elsewhere ----
    // Check mark of CurrentView1; unset: TOCViewType is the current view.
    std::function<bool()> IsCurrentViewChecked;
    // The filter engine: node null runs the full pass of tree kind 0.
    std::function<void(TVirtualStringTree*, PVirtualNode)> DoAllFilters;
    // Same-file worker for the whole application.
    std::function<void(TVirtualStringTree*)> StartSameFileWorker;
    std::function<void(TVirtualStringTree*)> MarkSameFileNodes;
    std::function<void(TVirtualStringTree*, PVirtualNode)> HideContentlessNodes;
    // Review indications of a tree (node null: the whole tree).
    std::function<void(TVirtualStringTree*, PVirtualNode)> UpdateReviewIndications;
    // Documents: the open tab of a record (-1 none), activate tab, open in a tab.
    std::function<int(PItemNodeInfo)> GetOpenedPageIndex;
    std::function<void(int)> ActivateContentTab;
    std::function<void(PItemNodeInfo)> OpenDocFile;
    // "Expand All" / "Collapse All" enabled state.
    std::function<void(bool)> SetExpandButtonsEnabled;
    // Arms the repaint 500 ms after a flash.
    std::function<void()> StartFlashTimer;
    TSeamList Seams() const
    {
        return {SeamOf(QStringLiteral("TocHandlers.IsCurrentViewChecked"), IsCurrentViewChecked),
                SeamOf(QStringLiteral("TocHandlers.DoAllFilters"), DoAllFilters),
                SeamOf(QStringLiteral("TocHandlers.StartSameFileWorker"), StartSameFileWorker),
                SeamOf(QStringLiteral("TocHandlers.MarkSameFileNodes"), MarkSameFileNodes),
                SeamOf(QStringLiteral("TocHandlers.HideContentlessNodes"), HideContentlessNodes),
                SeamOf(QStringLiteral("TocHandlers.UpdateReviewIndications"), UpdateReviewIndications),
                SeamOf(QStringLiteral("TocHandlers.GetOpenedPageIndex"), GetOpenedPageIndex),
                SeamOf(QStringLiteral("TocHandlers.ActivateContentTab"), ActivateContentTab),
                SeamOf(QStringLiteral("TocHandlers.OpenDocFile"), OpenDocFile),
                SeamOf(QStringLiteral("TocHandlers.SetExpandButtonsEnabled"), SetExpandButtonsEnabled),
                SeamOf(QStringLiteral("TocHandlers.StartFlashTimer"), StartFlashTimer)};
    }

    // Binds the handlers of the table of contents to a tree.
    void Bind(TVirtualStringTree* tree);

    // ---- activity trees ----
    // The activity view's type (the main window's AVViewType); unset: the
    // activity trees follow the table of contents.
    const TTOCViewType* AVViewType = nullptr;
    // Marks a tree as an activity tree whose current-view node names the sequence in hint.
    void BindActivityTree(TVirtualStringTree* tree, const QString& hint);
    bool IsActivityTree(const TVirtualStringTree* tree) const { return m_activityHints.contains(tree); }
    // The view type that decides what the tree shows.
    TTOCViewType ViewTypeOf(const TVirtualStringTree* tree) const;
    // The activity trees' own texts, hints and images (activitytree.cpp).
    QString AVNodeText(TVirtualStringTree* tree, PVirtualNode node);
    QString AVNodeHint(TVirtualStringTree* tree, PVirtualNode node);
    int AVStateImage(TVirtualStringTree* tree, PVirtualNode node);  // -1: none
    int AVNormalImage(TVirtualStringTree* tree, PVirtualNode node); // -1: none
    void AVTreeGetText(TVirtualStringTree* tree, PVirtualNode node, QString& text);
    void AVTreeGetHint(TVirtualStringTree* tree, PVirtualNode node, QString& hint);
    void AVTreeGetImageIndex(TVirtualStringTree* tree, PVirtualNode node, int kind, int& index);
    // Stores a document's lifecycle code before it is painted (not for jp in the current view).
    void AVTreeBeforeItemPaint(TVirtualStringTree* tree, PVirtualNode node);
    // Selects and focuses the node under the mouse, or focuses none.
    void AVTreeMouseDown(TVirtualStringTree* tree, int x, int y);

    // ---- event handlers ----
    void VSTeCTDTOCGetText(TVirtualStringTree* tree, PVirtualNode node, int column, int textType, QString& text);
    void VSTeCTDTOCGetImageIndex(TVirtualStringTree* tree, PVirtualNode node, int kind, int column, bool& ghosted,
                                 int& index);
    void VSTeCTDTOCCompareNodes(TVirtualStringTree* tree, PVirtualNode node1, PVirtualNode node2, int column,
                                int& result);
    void VSTeCTDTOCExpanded(TVirtualStringTree* tree, PVirtualNode node);
    void VSTeCTDTOCKeyPress(TVirtualStringTree* tree, QChar& key);
    void VSTeCTDTOCMouseDown(TVirtualStringTree* tree, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                             int y);
    void VSTeCTDTOCGetHint(TVirtualStringTree* tree, PVirtualNode node, int column, QString& hint);
    void VSTeCTDTOCDrawText(TVirtualStringTree* tree, TVTCanvas& canvas, PVirtualNode node, int column,
                            const QString& text, const QRect& cellRect, bool& defaultDraw);
    // Stores the lifecycle code of a leaf or study leaf before it is painted.
    void VSTeCTDTOCBeforeItemPaint(TVirtualStringTree* tree, PVirtualNode node);

    // ---- the pieces, for callers and tests ----
    // SequencesTree: the text of the Sequences tab's tree, which adds the "za"
    // drug names and the "Submission Mode" row.
    QString NodeText(TVirtualStringTree* tree, PVirtualNode node, bool SequencesTree = false);
    QString NodeHint(TVirtualStringTree* tree, PVirtualNode node);
    int StateImage(TVirtualStringTree* tree, PVirtualNode node); // -1: none
    int NormalImage(TVirtualStringTree* tree, PVirtualNode node); // -1: none
    int CompareNodes(TVirtualStringTree* tree, PVirtualNode a, PVirtualNode b);
    bool SortKey(TVirtualStringTree* tree, PVirtualNode node, qint64& key);
    // Builds the content of a study composite on its first expansion.
    void ExpandSTFComposite(TVirtualStringTree* tree, PVirtualNode node);
    // Marks adjacent sections with the same tag (not "node-extension") among
    // the children of parent; clears the mark of the others.
    void MarkRepeatSections(TVirtualStringTree* tree, PVirtualNode parent);

    // Number of fills run by the expansion handler (sequence and current view).
    int FillCount = 0;
    // The file-name order's keys of the leaves below node that lack one, worked
    // out on a few threads before the children are sorted (the sort would work
    // each out in turn); nothing for a small subtree or another order.
    void PrepareLeafNameKeys(TVirtualStringTree* tree, PVirtualNode node);
    // Leaves below which PrepareLeafNameKeys leaves the keys to the sort (0 restores the default).
    static void SetLeafNameKeysAheadFrom(size_t leaves);

private:
    // A leaf's file name as the file-name order compares it, kept with the
    // address it was made of (worked out again once that changes).
    struct TLeafNameKey
    {
        QString Url;
        TFileNameKey Key;
    };
    std::unordered_map<const TLeafInfo*, TLeafNameKey> m_leafNameKeys;
    const TFileNameKey& LeafNameKey(const TLeafInfo* leaf);
    bool InCurrentView() const;
    QString DeletePrefix(TLeafInfo* leaf, bool twSequenceText) const;
    QString MetaDataText(TVirtualStringTree* tree, PVirtualNode node, const TItemNodeInfo* r,
                         bool SequencesTree = false) const;
    QString MetaDataHint(const TItemNodeInfo* r) const;
    void DrawLeafNodeText(QPainter* p, const QFont& font, TVirtualStringTree* tree, PVirtualNode node,
                          TItemNodeInfo* r, TLeafInfo* leaf, const QString& text, const QRect& cell, int& x,
                          QRect& rect, const QColor& titleColour = QColor());
    void ReviewMarks(QPainter* p, QFont& font, const TItemNodeInfo* r, const QRect& cell, QRect& rect, int& x,
                     bool leaf) const;
    void FillLazy(TVirtualStringTree* tree, PVirtualNode node, const TItemNodeInfo* r);

    QHash<const TVirtualStringTree*, QString> m_activityHints;
    bool m_removing = false, m_expanding = false, m_emptyAtXY = false, m_dblComposite = false,
         m_tocFiltered = false, m_rsEnd = true;
};
