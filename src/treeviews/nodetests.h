#pragma once

// Node tests and tree routines of the submission trees, whose records are
// TItemNodeInfo: where a node stands, which module it belongs to, study
// tagging nodes, expansion of many nodes at once, placeholders, the filter
// post-pass steps and the walk back to the previous document.

#include "core/model/defineunit.h"
#include "parsing/treeservices.h" // IsSTFLeafInfo, GetNodeModuleName

#include <QList>
#include <QString>
#include <QStringList>

class TDmParse;

// True when an ancestor is the current-view node; stops at an ancestor without record.
bool IsUnderCurrentView(TVirtualStringTree* tree, PVirtualNode node);
// The parent is a current-view or sequence node.
bool IsModuleNode(PVirtualNode node, TVirtualStringTree* tree);
// A module section whose tag starts with "m1" (case-sensitive).
bool IsM1ModuleNode(TVirtualStringTree* tree, PVirtualNode node);
// First three characters of the nearest section tag that is not
// "node-extension", from the node upwards; "Unknown" when none.
void GetParentModuleName(TVirtualStringTree* tree, PVirtualNode node, QString& result);
// The current-view child of the first node; null when none.
PVirtualNode GetCurrentViewNode(TVirtualStringTree* tree);
// Visibility of the first module section whose tag starts with "m2".
bool IsSummaryModuleVisible(TVirtualStringTree* tree);
// Some child is a section whose tag is not in the filtered list.
bool HasUnfilteredSectionChild(PVirtualNode node, TVirtualStringTree* tree, const QStringList& filteredSections);

bool IsSTFLeafNode(TVirtualStringTree* tree, PVirtualNode node);
bool IsSTFCompositeNode(TVirtualStringTree* tree, PVirtualNode node);
// The study grouping test (region: the open application's).
bool IsStudyGroupingNode(TVirtualStringTree* tree, PVirtualNode node, const QString& region);
// Subtree tests: each call answers for its own subtree only.
bool HasSTFLeafNode(TVirtualStringTree* tree, PVirtualNode node);
bool HasSTFCompositeNode(TVirtualStringTree* tree, PVirtualNode node);
bool HasStudyGroupingNode(TVirtualStringTree* tree, PVirtualNode node, const QString& region);

// Copies the whole record; nothing when source is null.
void CopyItemNodeInfo(const TItemNodeInfo* source, TItemNodeInfo* target);
// Childless nodes of the subtree in tree order (the node itself when childless).
void CollectLeafNodes(TVirtualStringTree* tree, PVirtualNode node, QList<PVirtualNode>& list);

// Expands the collapsed current-view and sequence nodes under the first node
// (their expansion handler fills them). expanding guards against a second call;
// events are processed after each child.
void ExpandTopLevelNodes(TVirtualStringTree* tree, bool& expanding);
// The same for sequence nodes with children, without processing events.
void ExpandSubmissionNodes(TVirtualStringTree* tree, bool& expanding);
// Toggles twice every node with more than one child whose first child is a
// study composite, so that its expansion handlers and sort run again.
void RefreshSTFCompositeNodes(TVirtualStringTree* tree);
// Empties every study composite and gives it a placeholder again.
void ResetSTFCompositeNodes(TVirtualStringTree* tree, TDmParse& parser);
// Placeholders of the study tree on top (the category tree when categoryOnTop).
void AddLoadingNodes(TVirtualStringTree* outline, TVirtualStringTree* category, bool categoryOnTop, TDmParse& parser);
void RemoveLoadingNodes(TVirtualStringTree* outline, TVirtualStringTree* category, bool categoryOnTop);

// Filter post-pass: makes the ancestors from node upwards visible (see the
// kinds rule); judgedKind is the kind of the node being judged.
void ShowNodeAncestors(PVirtualNode node, TVirtualStringTree* tree, TNodeType judgedKind);
// The empty-container rule.
void ApplyEmptyNodeVisibility(TVirtualStringTree* tree, PVirtualNode node, bool showEmptySections);

// Walks back in tree order from node to the previous visible document node
// (leaf, physical file or study leaf), expanding collapsed study composites
// on the way; focuses, selects and scrolls to it, sets jumpToNode and the
// record's BelongToNode / BelongTovstTree. Null when none.
PItemNodeInfo FindPreviousDocumentNode(PVirtualNode node, TVirtualStringTree* tree, PVirtualNode& jumpToNode);
