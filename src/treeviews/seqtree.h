#pragma once

// The sequence view tree `VSTeCTDSV`: node texts, tooltips, owner drawing,
// lazy expansion of sequences and study composites, and the lifecycle
// visibility rules that the trees share.
//
// Visibility is decided in the tree layer's model: the rule runs from the
// tree's OnInitNode hook, before the view asks for the node's row, and again
// whenever a caller re-initialises the nodes (view switch). Nothing is
// hidden from inside a paint handler.
//
// UI thread only.

#include "treeviews/handlercontext.h"
#include "core/base/seams.h"
#include "core/model/defineunit.h"

#include <QRect>
#include <QString>

#include <functional>

class IMainWindowServices;
class TApplicationInfo;
class TDmParse;
class TLeafInfo;
class TTocTreeHandlers;
struct TTocReviewState;
struct TVTCanvas;
class TVirtualStringTree;

// The lifecycle code of a leaf as the trees store it: GetLeafLifecycleStatus,
// written to the leaf's Status and ImageIndex.
quint8 StoreLeafLifecycleCode(TLeafInfo* leaf);

// The table-of-contents rule: true when node shows a leaf (ntLeaf, or
// ntSTFLeaf through its linked leaf) that must be hidden. Only nodes below the
// current-view node are judged; the sequence nodes always show what their
// sequence submitted. In the current view a leaf with code 6 (deleted) or 16
// (replaced) and every "delete" leaf are hidden. In region "jp", in both
// views, a "new" leaf that is still current (21; 254 counts as 21) of a
// sequence below app->MaxSeqNum (text order) is hidden unless its parent is a
// leaf. Stores the lifecycle code it computes.
bool TocLeafHiddenByLifecycle(TVirtualStringTree* tree, PVirtualNode node, bool currentView,
                              const TApplicationInfo* app);

// The tree's OnInitNode rule: a shown leaf takes the lifecycle rule; with
// empty sections not shown, a container takes the empty-container rule (a
// container whose children are all hidden is hidden), judged on what each
// child's own rule would leave shown; a shown container's children stay
// uninitialised, a hidden one's are initialised.
void InitTocNodeVisibility(TVirtualStringTree* tree, PVirtualNode node, bool currentView,
                           const TApplicationInfo* app, bool showEmptySections);

// The view's rules again over the shown nodes of the current-view subtree
// (after the view type changed), deepest first: a leaf the lifecycle rule
// hides is hidden, every other node goes to HideEmptySectionNode. Nothing is
// shown again: what a filter hid stays hidden.
void ReapplyTocLifecycleVisibility(TVirtualStringTree* tree, bool currentView, const TApplicationInfo* app,
                                   bool showEmptySections, bool& removing);
// An activity tree's rule: in its current view a replaced or deleted document
// and a "delete" leaf are hidden; jp hides a "new" document of an older
// sequence not below another document while the table of contents shows the
// current view.
bool ActivityLeafHiddenByLifecycle(TVirtualStringTree* tree, PVirtualNode node, bool activityCurrentView,
                                   bool tocCurrentView, const TApplicationInfo* app);
void ApplyActivityLifecycleVisibility(TVirtualStringTree* tree, PVirtualNode node, bool activityCurrentView,
                                      bool tocCurrentView, const TApplicationInfo* app);

class TSeqTreeHandlers : public TTreeHandlerContext
{
public:
    TSeqTreeHandlers();

    // The shared handlers of the table of contents (images, order, keys,
    // study composites' helpers) and their review state.
    TTocTreeHandlers* Toc = nullptr;

    // ---- flags shared with the main window (each points at own storage until set) ----
    bool* isBuildingHierarchical;
    bool* isRemovingNonChildNodes;
    bool* isDblClickOnSTFComposite;
    bool* isForFilter;
    bool* SeqViewFiltered;

    // ---- hooks (an unset hook does nothing) ----
    // The filter engine for tree kind 1.
    std::function<void(TVirtualStringTree*, PVirtualNode)> DoAllFilters;
    // Cross-reference marks of the new leaves below node (from GloLeafList).
    std::function<void(TVirtualStringTree*, PVirtualNode)> MarkCrossReferences;
    // The empty-section pass over the whole tree (EAEU fill).
    std::function<void(TVirtualStringTree*)> FilterTreeNodes;
    // Review indications below node (the sequence tree's item list).
    std::function<void(TVirtualStringTree*, PVirtualNode)> UpdateReviewIndications;
    // Loading window without progress bar, and its close.
    std::function<void()> ShowLoading;
    std::function<void()> CloseLoading;
    // Arms the repaint 500 ms after a flash (Timer3).
    std::function<void()> StartFlashTimer;
    TSeamList Seams() const
    {
        return {SeamOf(QStringLiteral("SeqHandlers.DoAllFilters"), DoAllFilters),
                SeamOf(QStringLiteral("SeqHandlers.MarkCrossReferences"), MarkCrossReferences),
                SeamOf(QStringLiteral("SeqHandlers.FilterTreeNodes"), FilterTreeNodes),
                SeamOf(QStringLiteral("SeqHandlers.UpdateReviewIndications"), UpdateReviewIndications),
                SeamOf(QStringLiteral("SeqHandlers.ShowLoading"), ShowLoading),
                SeamOf(QStringLiteral("SeqHandlers.CloseLoading"), CloseLoading),
                SeamOf(QStringLiteral("SeqHandlers.StartFlashTimer"), StartFlashTimer)};
    }

    // Binds the sequence tree's own handlers; the shared ones of the table of
    // contents are bound by the caller.
    void Bind(TVirtualStringTree* tree);

    // ---- event handlers ----
    void VSTeCTDSVGetText(TVirtualStringTree* tree, PVirtualNode node, int column, int textType, QString& text);
    void VSTeCTDSVGetHint(TVirtualStringTree* tree, PVirtualNode node, int column, QString& hint);
    void VSTeCTDSVDrawText(TVirtualStringTree* tree, TVTCanvas& canvas, PVirtualNode node, int column,
                           const QString& text, const QRect& cellRect, bool& defaultDraw);
    void VSTeCTDSVExpanding(TVirtualStringTree* tree, PVirtualNode node, bool& allowed);
    void VSTeCTDSVCollapsing(TVirtualStringTree* tree, PVirtualNode node, bool& allowed);
    void VSTeCTDSVExpanded(TVirtualStringTree* tree, PVirtualNode node);
    void VSTeCTDSVBeforeItemPaint(TVirtualStringTree* tree, PVirtualNode node);
    void VSTeCTDSVAfterItemPaint(TVirtualStringTree* tree, PVirtualNode node);

    // ---- building blocks, for callers and tests ----
    QString NodeText(TVirtualStringTree* tree, PVirtualNode node);
    QString NodeHint(TVirtualStringTree* tree, PVirtualNode node);
    // Fills a study composite on its first expansion.
    void ExpandSTFComposite(TVirtualStringTree* tree, PVirtualNode node);

    // Number of sequence fills run by the expansion handler.
    int FillCount = 0;
    // Number of filter runs started by the expansion handler.
    int FilterCount = 0;

private:
    QString DeleteText(const TLeafInfo* leaf, bool twSequenceNumber) const;
    QString LeafText(TVirtualStringTree* tree, PVirtualNode node, TItemNodeInfo* r, bool hint);
    QString StudyLeafText(const TItemNodeInfo* r, bool hint) const;
    void FillSequence(TVirtualStringTree* tree, PVirtualNode node);
    bool ReviewOn() const;

    bool m_building = false, m_removing = false, m_dblComposite = false, m_forFilter = false,
         m_filtered = false;
};
