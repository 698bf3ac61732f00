#pragma once

// Display formatting of the loaded model (submission types, sequence and leaf
// captions, dates, document image indexes) and the code lookups behind it.
//
// Every lookup returns the code itself when no table holds it and never
// fails. The tables come from the system settings and the open application
// named by DisplayFormatContext(); the parser installs itself there when it is
// created, tests may set it directly. With no settings or no application the
// lookups behave as for empty tables.

#include "core/base/seams.h"
#include "core/base/stringlist.h"
#include "core/model/defineunit.h"

#include <QString>
#include <QStringList>

#include <functional>

class TApplicationInfo;
class TConfigItem;
class TSettings;
class TSubmissionInfo;

struct TDisplayFormatContext
{
    std::function<TSettings*()> Settings;
    std::function<TApplicationInfo*()> ApplicationInfo;

    TSeamList Seams() const
    {
        return {SeamOf(QStringLiteral("DisplayFormatContext.Settings"), Settings),
                SeamOf(QStringLiteral("DisplayFormatContext.ApplicationInfo"), ApplicationInfo)};
    }
};
TDisplayFormatContext& DisplayFormatContext();

// ---- building blocks ----

// The display at the position of the first entry of codeList equal to the
// code (by the list's own comparison); the code when none, or when the
// display list is shorter.
QString GetDisplayByCode(const TStringList& codeList, const TStringList& displayList, const QString& code);
// The Display of the first entry of the application's loaded submission-type
// table listing the code (comma lists allowed, exact comparison); the code
// when none.
QString GetLoadedSubmissionTypeDisplay(const QString& code);

// ---- code lookups ----
QString GetPicDocTypeDisplay(const QString& code);
QString GetJOSubmissionTypeDisplay(const QString& code);
QString GetCASubmissionTypeDisplay(const QString& code);
QString GetGCSubmissionTypesDisplay(const QString& codes);
QString GetEUAgencyName(const QString& code);
QString GetGCAgencyName(const QString& code);
QString GetJOAgencyName(const QString& code);
QString GetJOSubmissionUnitTypeDisplay(const QString& code);
QString GetEUSubmissionUnitTypeValue(const QString& code);
QString GetDestinationCodeValue(const QString& code);
QString GetLanguageName(const QString& code);
QString GetEUSubmissionTypeDisplay(const QString& code);
QString GetZASubmissionTypesDisplay(const QString& codes);
// Always upper-cased.
QString GetUSApplicationTypeDisplay(const QString& code);
QString GetCHSubmissionTypesDisplay(const QString& codes);
QString GetProcedureTypeValue(const QString& code);
QString GetEfficacyDataTypeDisplay(const QString& code);

// ---- formatters ----

// The display of a submission-type code for a region.
QString getFormatedSubmissionType(const QString& ATypeStr, const QString& ARegionStr);
// "initial-application" -> "Initial Application".
QString getFormatedSubmissionType(const QString& strType);
// The displays of an EU sequence's submission types, joined by ", ".
QString GetFormatEUSubmissionType(const TSubmissionInfo* aSubmInfo);
// The descriptions of an EU sequence, joined by "| ".
QString GetFormatEUSubmissionDesc(const TSubmissionInfo* aSubmInfo);
// The displays (GetEUSubmissionTypeDisplay) of the codes, each code once
// (compared without regard to case), joined by ", ".
QString JoinSubmissionTypeDisplays(const QStringList& codes);
// The non-blank descriptions, leaving out one whose upper-cased text already
// occurs in those collected before, joined by "| ".
QString JoinSubmissionDescriptions(const QStringList& descriptions);
// Caption of a sequence node.
QString GetFormatSubmissionCaption(const TSubmissionInfo* SubmInfo);
// Caption of a leaf node; stores the date and type texts (and the sequence
// number when shown) in the record.
QString GetFormattedLeafTitle(PItemNodeInfo ItemNodeInfo, const TConfigItem* ConfigItem);
// "07-Mar-19" -> "2019-03-07", "20190307" -> "2019-03-07".
QString getFormattedSubmissionDate(const QString& dateStr);
// "jan" .. "dec" (any case) -> "01" .. "12"; anything else unchanged.
QString GetMonthNumber(const QString& month);
// Image of a document in the tree image list, by its file extension.
int GetImageIndex(const QString& url);
// Image of a document in the notes window's image list.
int GetImageIndexForNotes(const QString& url);

// A regional DTD version read as a decimal number with "." as the point;
// 0 when it does not convert.
double VersionNumber(const QString& version);
