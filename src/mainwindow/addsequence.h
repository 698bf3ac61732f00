#pragma once
// Adding a sequence folder that lies outside the open application: the checks
// made before the backbone joins the application's list.

#include <QString>
#include <QStringList>

class TApplicationInfo;
class TBackboneInfo;
class TDmParse;
class TSubmissionInfo;

// True when the backbone's index.xml and its module-1 regional file exist and
// load. Each problem adds one entry and an empty entry to Broken.
bool CheckBackboneFile(TDmParse& parser, TBackboneInfo* backbone, QStringList& broken);

enum TAddedSequenceFit { asfFits, asfDuplicate, asfOtherRegion };

// Compares the added sequence with the application's in their order; the
// first same number or other region decides.
TAddedSequenceFit CompareAddedSequence(const TApplicationInfo& app, const TSubmissionInfo& added);
