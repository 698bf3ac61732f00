#pragma once

// The Properties command of every tree and of the active content tab: what it
// opens for a node record, and the opening itself.

#include "core/model/defineunit.h"

#include <QString>

class TDocContentRec;
class TSTFDocContent;

// The envelope page a sequence opens on.
enum class TEnvelopePage {
    None,
    US, TW, EU20, EU30, CH, CA, JP, GC10, GC11, JO10, CN, ZA10, ZA21, AU, TH092, TH10, KR
};

enum class TPropertiesKind {
    None,
    Chronology,          // App
    Submission,          // Subm with Page
    SectionAttributes,   // Section
    Leaf,                // Leaf (may be null), FilePath, StudyLeaf, Content
    CompositeStudy,      // StudyLeaf
    StudySection         // Study
};

struct TPropertiesTarget
{
    TPropertiesKind Kind = TPropertiesKind::None;
    TEnvelopePage Page = TEnvelopePage::None;
    TApplicationInfo* App = nullptr;
    TSubmissionInfo* Subm = nullptr;
    TSectionInfo* Section = nullptr;
    TLeafInfo* Leaf = nullptr;
    QString FilePath;
    TSTFLeafInfo* StudyLeaf = nullptr;
    TSTFDocContent* Content = nullptr;
    TStudySection* Study = nullptr;
};

// The page of a sequence by region (exact) and module-1 version (ordinal text).
TEnvelopePage SubmissionPropertiesPage(const TSubmissionInfo* subm);
// What the Properties command opens for the record (null: nothing).
TPropertiesTarget PropertiesTargetOf(const TItemNodeInfo* node);

// The Properties command. displayText is the application's display text,
// used only for the chronology report.
void ShowNodeProperties(PItemNodeInfo node, const QString& displayText);
// The Properties window on the envelope page of the sequence; nothing for an
// unlisted region or version.
void ShowSubmissionProperties(TSubmissionInfo* subm);
void ShowChronologyReport(TApplicationInfo* app, const QString& displayText);
