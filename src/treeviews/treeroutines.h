#pragma once

// Routines that work on any submission tree (records TItemNodeInfo):
// collecting the leaves of a subtree for the verify, bookmark and print
// lists, finding and focusing the node of a leaf or section, putting the
// sequence view's sequence nodes in order, hiding containers without visible
// content, and copying the study sections of modules 4 and 5.
//
// The lists themselves belong to the properties side: the collectors take
// what to do with each record as a callback. UI thread only.

#include "core/model/defineunit.h"

#include <QString>

#include <functional>

class TApplicationInfo;
class TLeafInfo;
class TSectionInfo;
class TSTFLeafInfo;
class TVirtualStringTree;

// Every leaf below node (expanding current-view and sequence nodes on the
// way), hidden or not; a study leaf gives its linked leaf.
void AddSubtreeLeavesToVerifyList(TVirtualStringTree* tree, PVirtualNode node,
                                  const std::function<void(TLeafInfo*)>& addToVerifyList);
// The visible documents of the subtree, loading collapsed nodes first. Each
// added leaf or study-leaf record goes to addToOfflineWorkspace; showPane runs
// after each level (it shows the bookmarks pane).
void AddSubtreeToBookmarks(TVirtualStringTree* tree, PVirtualNode node,
                           const std::function<void(PItemNodeInfo)>& addToOfflineWorkspace,
                           const std::function<void()>& showPane = {});
// The same walk for the print list; every added record goes to addToPrintList.
void AddSubtreeToPrintList(TVirtualStringTree* tree, PVirtualNode node,
                           const std::function<void(PItemNodeInfo)>& addToPrintList);

// Focuses and selects every node of the leaf (sequence, ID and href; in
// region "jp" a module-1 leaf by sequence and href) and returns the last one.
PVirtualNode FocusLeafNode(TVirtualStringTree* tree, const TLeafInfo* leaf, const QString& region);
// The same for a section with a parent section (logical: ShowSectionInLogical).
PVirtualNode FocusSectionNode(TVirtualStringTree* tree, const TItemNodeInfo* record, bool logical);
// Same sequence and tag; unless logical, the same attributes in the same order.
bool IsSameSection(const TSectionInfo* a, const TSectionInfo* b, bool logical);

// The sequence view's order (each needs a non-empty tree).
void RemoveDuplicateSequenceNodes(TVirtualStringTree* tree);
// Application roots only: the sequences in the reverse order of the
// application's list, after the current-view node.
void OrderSequenceNodes(TVirtualStringTree* tree);
void LiftNestedSequenceNodes(TVirtualStringTree* tree);

// Hides every section, sequence and study composite whose content is all
// hidden; a loading placeholder never counts as hidden. removing is set for
// the duration (the tree handlers skip their work meanwhile).
void HideContentlessNodes(TVirtualStringTree* tree, bool& removing);
// The empty-container rule on node and (unless it is the application root)
// its parent. Not for painting: the caller runs it outside paint events.
void HideEmptySectionNode(TVirtualStringTree* tree, PVirtualNode node, bool showEmptySections, bool& removing);

// Copies the module 4 and 5 sections and study sections below sourceNode
// (with the study sections' leaves) under targetNode.
void CopyStudySectionsToTree(TVirtualStringTree* source, TVirtualStringTree* target, PVirtualNode sourceNode,
                             PVirtualNode targetNode);
// Among the visible children of node the first study composite whose study ID
// equals studyId without regard to case.
bool FindSTFCompositeChild(TVirtualStringTree* tree, PVirtualNode node, const QString& studyId,
                           TSTFLeafInfo*& studyData);
