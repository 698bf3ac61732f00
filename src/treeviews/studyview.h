#pragma once

// The Study View's two trees: the outline (`VSTSTF`, the table of contents
// down to one node per study) and the category tree (`VSTSTFCategoryView`,
// the studies grouped by their categories). The builders, the rows of the
// Studies list, the same-file list of the study documents, the fill of a
// study composite on its first expansion and the trees' event handlers.
//
// Headless: everything works on tree models; the main window binds the
// handlers to its views and fills the hooks. UI thread only.

#include "treeviews/handlercontext.h"
#include "core/base/objectlist.h"
#include "core/base/seams.h"
#include "core/model/defineunit.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TLeafInfo;
class TSTFDocContent;
class TSTFFileTag;
class TSTFLeafInfo;
class TStudyListItem;
class TSTFOutlineBuilder;
class TTocTreeHandlers;
struct TVTCanvas;
class TVirtualStringTree;

// ---------------------------------------------------------------- composite fill

// What separates the fills of a study composite: the study trees' and the
// regulatory-activity trees'.
struct TStudyFillParams
{
    // Every content is kept (cumulative view, or at most one sequence); else
    // the current-view rules drop replaced and deleted documents.
    bool AppendAll = true;
    // Later versions are nested with earlier ones.
    bool Nest = true;
    // The activity variant: only files and documents of these sequences;
    // the title and categories come from the newest file alone; a study
    // without category gets "Study Documents"; a nesting target counts only
    // inside the activity.
    bool Activity = false;
    QStringList Sequences;
};

// One study document node of the plan and the nodes nested in it.
struct TStudyPlanLeaf
{
    int Content = -1;       // position in the merged content list
    QList<int> Children;    // positions in the section's Leaves
};

// One file-tag section of the plan.
struct TStudyPlanSection
{
    TSTFFileTag* Tag = nullptr;
    std::vector<TStudyPlanLeaf> Leaves; // every node of the section
    QList<int> Roots;                   // the section's own children, in order
};

// Reads the study's files into S's merged category and content lists. files:
// the parsed study tagging file of each entry of S's STFLeafInfoList (same
// positions; null: unreadable, skipped). Pure apart from S and the
// documents' parentSecProperties.
void MergeStudyContents(TSTFLeafInfo* S, const QList<TSTFLeafInfo*>& files, const TStudyFillParams& params,
                        TApplicationInfo* app);

// The sections and their nested documents of S's merged list (the tags that
// a content lacks are added to it, "Study Documents", from app's arena).
std::vector<TStudyPlanSection> PlanStudySections(TSTFLeafInfo* S, const QStringList& tagTitles,
                                                 const TStudyFillParams& params, TApplicationInfo* app);

// Adds the planned sections and documents below node (the composite) and
// lists each document record in its sequence's ItemNodeInfoList once.
void ApplyStudyPlan(TVirtualStringTree* tree, PVirtualNode node, TSTFLeafInfo* S,
                    const std::vector<TStudyPlanSection>& plan);

// Clears BelongToNode of the sequence's copy of a study document record
// whose node is being freed (the trees' OnFreeNode).
void ForgetStudyLeafNode(TVirtualStringTree* tree, PVirtualNode node);

// The case-sensitive order of study keys with lower case before upper
// ("abc" before "ABC"); the composites' tie-break.
int CompareStudyKeys(const QString& a, const QString& b);

// ---------------------------------------------------------------- builders and handlers

class TStudyViewHandlers : public TTreeHandlerContext
{
public:
    TStudyViewHandlers();
    ~TStudyViewHandlers();

    // The table of contents' handlers (review state, drawing of leaves).
    TTocTreeHandlers* Toc = nullptr;

    // ---- flags shared with the main window (each points at own storage until set) ----
    bool* BuildingStudyView;
    bool* isRemovingNonChildNodes;
    bool* isDblClickOnSTFComposite;
    PVirtualNode* JumpToNode;

    // ---- hooks (an unset hook does nothing) ----
    // Check mark of CurrentView1; unset: TOCViewType is the current view.
    std::function<bool()> IsCurrentViewChecked;
    // Opens a record's document or study page (OpenDocFile with the flag true).
    std::function<void(PItemNodeInfo)> OpenDocFile;
    // "Expand All" / "Collapse All" enabled state.
    std::function<void(bool)> SetExpandButtonsEnabled;
    // Arms the repaint after a flash (Timer4).
    std::function<void()> StartFlashTimer;
    // The same-file marks of the tree's documents (GloLeafList).
    std::function<void(TVirtualStringTree*)> MarkCrossReferences;
    // Review indications below a composite (ReviewStatusItemsStudy).
    std::function<void(TVirtualStringTree*, PVirtualNode)> UpdateReviewIndications;
    // The document address of a leaf in online mode; unset: offline (url).
    std::function<QString(const TLeafInfo*)> OnlineAddressOf;
    TSeamList Seams() const
    {
        return {SeamOf(QStringLiteral("StudyHandlers.IsCurrentViewChecked"), IsCurrentViewChecked),
                SeamOf(QStringLiteral("StudyHandlers.OpenDocFile"), OpenDocFile),
                SeamOf(QStringLiteral("StudyHandlers.SetExpandButtonsEnabled"), SetExpandButtonsEnabled),
                SeamOf(QStringLiteral("StudyHandlers.StartFlashTimer"), StartFlashTimer),
                SeamOf(QStringLiteral("StudyHandlers.MarkCrossReferences"), MarkCrossReferences),
                SeamOf(QStringLiteral("StudyHandlers.UpdateReviewIndications"), UpdateReviewIndications),
                SeamOf(QStringLiteral("StudyHandlers.OnlineAddressOf"), OnlineAddressOf)};
    }

    // Events are processed between copied nodes (off in benchmarks and tests).
    bool ProcessEvents = true;

    // ---- builders ----
    // The outline of the open application into outline (cleared by the
    // caller); sequences: the sequences tree (for the US 3.3 test).
    void BuildSTFViewTree(TVirtualStringTree* toc, TVirtualStringTree* sequences, TVirtualStringTree* outline);
    // The category tree from the study nodes of source (outline or table of contents).
    void BuildSTFTreeCategoryView(TVirtualStringTree* source, TVirtualStringTree* dest);
    // One row per study of the outline tree (the caller owns the rows).
    void FillStudyListItems(TVirtualStringTree* outline, TObjectList<TStudyListItem>& list);
    // The records of tree whose documents refer to the same file as the
    // document of record (null: as any document of the tree).
    void BuildStudyViewCRList(TVirtualStringTree* tree, QList<PItemNodeInfo>& list, PItemNodeInfo record);

    // The last build found a sequence of DTD version 3.3 (study sections).
    bool Is33 = false;

    // ---- handlers ----
    // Binds the outline's handlers (outline true) or the category tree's.
    void Bind(TVirtualStringTree* tree, bool outline);
    void VSTSTFGetText(TVirtualStringTree* tree, PVirtualNode node, int column, int textType, QString& text);
    void VSTSTFGetImageIndex(TVirtualStringTree* tree, PVirtualNode node, int kind, int column, bool& ghosted,
                             int& index);
    void VSTSTFCompareNodes(TVirtualStringTree* tree, PVirtualNode node1, PVirtualNode node2, int column,
                            int& result);
    void VSTSTFDrawText(TVirtualStringTree* tree, TVTCanvas& canvas, PVirtualNode node, int column,
                        const QString& text, const QRect& cellRect, bool& defaultDraw);
    void VSTSTFBeforeItemPaint(TVirtualStringTree* tree, PVirtualNode node);
    // The outline's current-view hiding, decided when a node is initialised.
    void VSTSTFAfterItemPaint(TVirtualStringTree* tree, PVirtualNode node);
    void VSTSTFExpanded(TVirtualStringTree* tree, PVirtualNode node);
    void VSTSTFExpanding(TVirtualStringTree* tree, PVirtualNode node, bool& allowed);
    void VSTSTFCollapsing(TVirtualStringTree* tree, PVirtualNode node, bool& allowed);
    void VSTSTFCategoryViewExpanding(TVirtualStringTree* tree, PVirtualNode node, bool& allowed);
    void VSTSTFCategoryViewCollapsing(TVirtualStringTree* tree, PVirtualNode node, bool& allowed);
    void VSTSTFKeyPress(TVirtualStringTree* tree, QChar& key);
    void VSTSTFCategoryViewKeyPress(TVirtualStringTree* tree, QChar& key);
    void VSTSTFCategoryViewDblClick(TVirtualStringTree* tree);
    void VSTSTFMouseDown(TVirtualStringTree* tree, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);

    // ---- the pieces, for callers and tests ----
    QString NodeText(TVirtualStringTree* tree, PVirtualNode node);
    int StateImage(TVirtualStringTree* tree, PVirtualNode node);  // -1: none
    int NormalImage(TVirtualStringTree* tree, PVirtualNode node); // -1: none
    int CompareNodes(TVirtualStringTree* tree, PVirtualNode a, PVirtualNode b);
    // The outline's current-view rule for one node: true when it must be hidden.
    bool HiddenInCurrentView(TVirtualStringTree* tree, PVirtualNode node);
    // Fills a study composite (first expansion).
    void ExpandSTFComposite(TVirtualStringTree* tree, PVirtualNode node);
    // Fills a study composite of a regulatory-activity tree from the
    // activity's sequences (those of the root record's application); every
    // version in the cumulative activity view. False when there was nothing
    // to fill (not a composite, or filled before).
    bool ExpandActivityComposite(TVirtualStringTree* tree, PVirtualNode node, bool cumulative);

    // The outline tree (the category tree is the other bound one).
    TVirtualStringTree* Outline = nullptr;

private:
    bool InCurrentView() const;
    bool ToggleRefused(bool& allowed);
    QString LeafParts(TItemNodeInfo* r, TLeafInfo* leaf) const;

    std::unique_ptr<TSTFOutlineBuilder> m_outline;
    bool m_building = false, m_removing = false, m_dblComposite = false;
    PVirtualNode m_jump = nullptr;
};
