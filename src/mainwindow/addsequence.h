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

// asfOtherApplication: the user declined a sequence of another application.
enum TAddedSequenceFit { asfFits, asfDuplicate, asfOtherRegion, asfOtherApplication };

// Compares the added sequence with the application's in their order; the
// first same number or other region decides.
TAddedSequenceFit CompareAddedSequence(const TApplicationInfo& app, const TSubmissionInfo& added);

// The values that tell which application a sequence belongs to, by region:
// eu the procedure tracking numbers of all envelopes, us the application
// number, the other regions their envelope's application or product number.
// Empty values are left out.
QStringList ApplicationIdentity(const TSubmissionInfo& sequence);
// True when both sequences have identity values and none in common.
bool OfAnotherApplication(const TSubmissionInfo& sequence, const TSubmissionInfo& other);
// The application's sequence with the highest number; null without one.
const TSubmissionInfo* LastSequence(const TApplicationInfo& app);
// The product names of the sequence's envelopes and its identity values, for a question.
QString SequenceApplicationName(const TSubmissionInfo& sequence);
