#pragma once

// The study view's outline tree: the study tagging files of the application
// as study nodes inside the table-of-contents sections that hold them. The
// outline is built from a source tree (the table of contents below its
// current-view node, or below the single open sequence); each study node gets
// a placeholder, its documents come on expansion. UI thread only; events are
// processed between children, so the caller keeps both trees unchanged
// meanwhile (BuildingStudyView).

#include "treeviews/handlercontext.h"
#include "core/model/defineunit.h"

class TVirtualStringTree;

class TSTFOutlineBuilder : public TTreeHandlerContext
{
public:
    // Copies the study-relevant nodes below sourceNode under targetNode.
    // A second top-level build while one runs is refused (false).
    bool BuildSTFOutlineLevel(TVirtualStringTree* source, TVirtualStringTree* target, PVirtualNode sourceNode,
                              PItemNodeInfo parentRecord, PVirtualNode targetNode);
    // The outline of the open application: its root node (ntApplication)
    // and the levels below the table of contents' current-view node (or the
    // single sequence). The tree is cleared first.
    void BuildOutline(TVirtualStringTree* toc, TVirtualStringTree* outline);

    // Events are processed before each child (off in benchmarks and tests that time it).
    bool ProcessEvents = true;

private:
    struct TLevel;
    void Level(TVirtualStringTree* source, TVirtualStringTree* target, PVirtualNode sourceNode,
               PItemNodeInfo parentRecord, PVirtualNode targetNode);
    // nested: a step below a leaf (the level's parent record, every match appended);
    // ownId: the study node's documents are matched by C's ID alone.
    void LeafStep(TLevel& lv, PVirtualNode C, bool nested, bool ownId = false);
    void AddSTFLeafChildren(TLevel& lv, PVirtualNode C);
    bool m_running = false;
};
