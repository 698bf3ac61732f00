#pragma once

// Lifecycle nesting of a merged table of contents.
//
// After the merge every leaf of every sequence stands side by side in its
// section. RestructureMergedXML groups a leaf with the leaves it replaces,
// appends to or deletes (its "modified-file" reference) into a chain and puts
// the chain back as a small tree: the current document on top, the ones it
// supersedes below it. RestructureSectionLogical joins repeated sections that
// differ only in attributes (one drug substance per manufacturer ...) and
// moves the differing attributes onto their leaves.
//
// Order of use on a merged tree: RestructureSectionLogical and
// ReorderLogicalSection (only with the logical-section option), then
// RestructureMergedXML, or RestructureMergedJPRegionXML for a jp regional tree.

#include "parsing/xmlmerge.h"

#include <QString>

class TApplicationInfo;
class TLeafInfo;
class TStringList;

// Splits a modified-file reference held in seqStr: "\" becomes "/", every
// "../" and then every "./" is dropped; the ID after the first "#" goes to
// modiLeafID and the path before it stays in seqStr ("0000/index.xml").
// Without "#" both stay as they were.
void GetSeqAndModiLeafID(QString& seqStr, QString& modiLeafID);

// Lifecycle nesting of a merged backbone or non-jp regional tree, depth
// first. Leaves without lifecycle relations keep their places; each chain is
// appended after them. Chains that are cyclic or name a missing leaf end.
void RestructureMergedXML(TXmlNode rootNode, const TMergeContext& ctx);

// jp regional: a "doc-content" with a "modified" property is grouped with the
// versions it names; the group's last version holds the others as its first
// children.
void RestructureMergedJPRegionXML(TXmlNode rootNode, const TMergeContext& ctx);

// Joins sibling sections of the same element name; the joined section keeps
// the attributes common to all, each leaf gets the ones that set its section
// apart. The names of joined sections are added to needReorderList.
void RestructureSectionLogical(TXmlNode rootNode, TStringList& needReorderList);

// Sorts the children of the joined sections by element name (stable,
// case-insensitive); "node-extension" children stay in front.
void ReorderLogicalSection(TXmlNode rootNode, const TStringList& needReorderList);

// A modified-file reference for a kr leaf that has none: the leaf of the
// nearest older sequence with the same href, another ID and a section of the
// same name. Leaves the application's sequences sorted newest first. Empty
// when nothing is found or an older file cannot be read.
QString GetKRLeafModifyFile(const TLeafInfo* leafInfo, TApplicationInfo* app, const TMergeContext& ctx);

// Chain helpers, exposed for tests.
void NestChain(TXMLModifiedNodeList& chain);
void NestChainJP(TXMLModifiedNodeList& chain);
// Level (as a number), then seqNum without regard to case; a relative seqNum
// (a reference's path) sorts before an absolute one (a container file).
// <0, 0, >0.
int CompareModifiedNodes(const TXMLModifiedNode* a, const TXMLModifiedNode* b);
