#pragma once

// What the parser needs of the submission tree views, and the part of their
// expansion handler that fills a lazy node through the parser.

#include "core/model/defineunit.h"

#include <QString>

class TDmParse;
class TLeafInfo;
class TVirtualStringTree;

// The main window's trees the parser tells apart (set by the main window).
struct TTreeServices
{
    TVirtualStringTree* VSTeCTDTOC = nullptr; // table of contents
    TVirtualStringTree* VSTeCTDSV = nullptr;  // sequence view
};
TTreeServices& TreeServices();

// A study tagging file: a url ending ".xml" (any case) whose
// application_version or version begins with "STF" or whose xlink_href holds "stf".
bool IsSTFLeafInfo(const TLeafInfo* leaf);

// The module of a table-of-contents node ("m1" .. "m5"), empty when none.
void GetNodeModuleName(TVirtualStringTree* tree, PVirtualNode node, QString& result);

// Fills a node whose first child is a placeholder, as the expansion handler
// does: a sequence node through the region's filler, the current-view node
// through AddSubNodesToCurrentNode; then deletes the placeholder. Returns
// false when the node had no placeholder first child (nothing done).
bool FillLazyNode(TDmParse& parser, TVirtualStringTree* tree, PVirtualNode node);
