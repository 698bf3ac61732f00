#pragma once

// Merging the sequences' XML into one cumulative table of contents.
//
// The backbone of the oldest sequence is the starting document; the backbone
// of each newer sequence is merged into it in turn (MergeRootChildren), and
// the module-1 regional files the same way (MergeRegionalXml, or
// MergeAdminXml for "jp"). Every "leaf" and "study-leaf" (and for "jp" every
// "doc-content") gets a "container_file" attribute with the path its document
// was loaded from; lifecycle chains, the removal of a sequence's leaves and
// the leaf order rely on it.

#include "core/base/tobject.h"
#include "core/base/objectlist.h"
#include "core/xml/xmldom.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

class TStringList;

// What the merge and the lifecycle nesting need of the parser. The parser
// fills one per build of the current view; the functions only read it (apart
// from the name cache).
struct TMergeContext
{
    // Lower-case region code of the open application ("us", "eu", "jp" ...).
    QString Region;
    // Of the open application: mixed DTD versions, regional DTD version,
    // application folder name.
    bool IsMixedDtd = false;
    QString RegionDtdVersion;
    QString AppFolderName;
    // Section element names of the region's title list, in the region's
    // order (see NamesOfTitleList); empty for a region without one.
    QStringList TitleNames;
    // Maps an element name to the region's latest name; unset: identity.
    // Results are cached for the life of the context, so the mapping must
    // not change while the context is in use.
    std::function<QString(const QString&)> LatestSpecSectionName;
    // Current-view rows of the TOC cache database for the application, asked
    // once per build. Below 1: new leaves go in front of their section;
    // otherwise they are ordered by "container_file".
    int CurrentViewCount = 0;
    // Set by a caller whose destination came from earlier merges of this
    // build (every leaf already carries "container_file"): the merges then
    // do not walk the whole destination again to stamp it.
    bool DestinationStamped = false;
    // Set by a caller that throws the source documents away after the merge:
    // unmatched source nodes are then moved into the destination instead of
    // copied (the result is the same).
    bool MoveSourceNodes = false;
    // Lets the UI process pending window messages; called after each merged
    // child, so it may throttle. Unset: nothing.
    std::function<void()> ProcessEvents;

    QString LatestName(const QString& name) const;
    void Yield() const
    {
        if (ProcessEvents)
            ProcessEvents();
    }
    // The element names of a "name=title" list.
    static QStringList NamesOfTitleList(const TStringList* list);

private:
    mutable QHash<QString, QString> m_latestNames;
};

// Backbone merge: the source root's children, last to first, go into the
// destination root. An empty destination stays empty. Both documents are
// stamped first. Returns the destination.
TXmlDocument* MergeRootChildren(TXmlDocument* dest, TXmlDocument* source, const TMergeContext& ctx);

// Regional merge for every region but "jp" and "eaeu": stamping, the US 3.3
// forms, removal of "admin", "introduction" and
// "ectd-regulatory-transaction-information", the CA module-1 rename, then the
// source root's children, first to last. An empty destination takes the
// source's root and file name. Returns the destination.
TXmlDocument* MergeRegionalXml(TXmlDocument* dest, TXmlDocument* source, const TMergeContext& ctx);

// Regional merge of "jp": the admin block goes, the first content blocks of
// both documents are joined and blocks with the same "param" are merged.
TXmlDocument* MergeAdminXml(TXmlDocument* dest, TXmlDocument* source, const TMergeContext& ctx);

// Merges one source node (of another document) under a destination parent.
void MergeNode(TXmlNode destParent, TXmlNode sourceNode, const TMergeContext& ctx);

// Removes every "leaf" and "study-leaf" below the node whose "container_file"
// equals the file name (exact).
void RemoveLeafsByContainerFile(TXmlNode node, const QString& fileName);

// Adds "container_file" with the file name to every "leaf" and "study-leaf"
// (and for "jp" "doc-content") below the node that has none; those are not
// descended into.
void StampContainerFile(TXmlNode node, const QString& fileName, const TMergeContext& ctx);

// The leaf's reference to the leaf it modifies: "modified-leaf", else
// "modified-file"; empty without "operation" or for operation "new".
QString GetNodeModifiedRef(const TXmlNode& leaf);

// One leaf of the merged tree taking part in lifecycle nesting. Owns nothing.
class TXMLModifiedNode : public TObject
{
public:
    QString seqNum;           // second sort key of a chain
    TXmlNode aXmlNode;        // the leaf element
    int nodeLevel = 0;
    TXMLModifiedNode* Parent = nullptr;
};

// A chain: owns its items and frees them last to first.
class TXMLModifiedNodeList : public TObject, public TObjectList<TXMLModifiedNode>
{
};
