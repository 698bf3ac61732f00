#pragma once

// The text side of the parser: section titles and title languages, property
// display names, section renamings between regional format versions, and the
// small caption and text helpers the readers and windows share.
//
// `TDmParse` derives from this class and owns the objects it reads: it
// provides them through the accessors below (non-owning; each may return null
// while the object does not exist, and every operation here then does the
// harmless thing: empty text, the code or tag itself, nothing changed).
//
// Title and display-name lists are name=value text lists ("m1-2-foapplvar=
// Application form"): see GetNameValue / SetNameValue for their lookup rules.
//
// Creating the object installs FolderContext().NodeTitleLangCode, the
// display-format context (displayformat.h) and CommonContext()'s
// STFFileTagTitleList on this object; destroying it removes them again. All of it
// runs in the UI thread.

#include "core/base/stringlist.h"
#include "core/model/applicationinfo.h"
#include "core/xml/xmldom.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class TConfigItem;
class TSettings;
class TSTFCategory;
class TEnvelopeRecord;
class TTWEnvelope;
class TeCTDSpec;

// Replace flags of WideStrReplace.
enum TReplaceFlag : unsigned { rfReplaceAll = 1u, rfIgnoreCase = 2u };
using TReplaceFlags = unsigned;

// Name=value lists: the value of the first entry whose name (text before the
// first "=") equals `name` without regard to case; empty when none.
QString GetNameValue(const TStringList& list, const QString& name);
// Sets the value of `name` (the first entry with that name, else a new entry
// at the end); an empty value removes the entry.
void SetNameValue(TStringList& list, const QString& name, const QString& value);
// The name part of entry i ("m1-2" of "m1-2=Title").
QString NameOfEntry(const TStringList& list, int i);

class TDmParseTexts
{
public:
    TDmParseTexts();
    virtual ~TDmParseTexts();
    TDmParseTexts(const TDmParseTexts&) = delete;
    TDmParseTexts& operator=(const TDmParseTexts&) = delete;

    // ---- what TDmParse provides (non-owning; may be null) ----
    // The open application (`ApplicationInfo`).
    virtual TApplicationInfo* App() const = 0;
    // The backbone manager (`BackboneInfoManager`): title-file fields and
    // `NodeTitleLangList`.
    virtual TBackboneInfoManager* Backbones() const = 0;
    // The system settings (`UserSettings`).
    virtual TSettings* Settings() const = 0;
    // The user configuration; by default the main window's `ConfigItem`.
    virtual TConfigItem* Config() const;

    // ---- section titles and title languages ----
    TStringList USTitleList, EUTitleList, CATitleList, JPTitleList, AUTitleList, CHTitleList, TWTitleList,
        ZATitleList, GCTitleList, THTitleList, JOTitleList, CNTitleList, KRTitleList;
    TStringList USDisplayNameList, EUDisplayNameList, CADisplayNameList, JPDisplayNameList, AUDisplayNameList,
        CHDisplayNameList, TWDisplayNameList, ZADisplayNameList, GCDisplayNameList, THDisplayNameList,
        JODisplayNameList, CNDisplayNameList, KRDisplayNameList;
    // Study file-tag titles in file order (plain texts).
    TStringList STFFileTagTitleList;

    // The title list / display-name list of a lower-case region code; null
    // for any other code (also "eaeu").
    TStringList* TitleListOf(const QString& region);
    TStringList* DisplayNameListOf(const QString& region);
    const TStringList* TitleListOf(const QString& region) const;
    const TStringList* DisplayNameListOf(const QString& region) const;

    // Fills the manager's NodeTitleLangList from the NodeTitle folder (once,
    // when the parser is created). Region folders in name order; a folder
    // without files gets no entry.
    void ScanNodeTitleLanguages(TBackboneInfoManager* manager);
    // One entry per file of the folder, sorted by file name; empty when the
    // folder does not exist.
    static std::vector<std::unique_ptr<TNodeTitleLangPath>> ListNodeTitleFiles(const QString& folder);
    // Sets the fourteen title-file fields from the configuration's
    // TocLangSettingList.
    void LoadNodeTitleFile();
    // Reads one region's title file ("us" ... "kr"), or all thirteen for an
    // empty text, and the study file-tag titles.
    void ParseTitleList(const QString& sRegion);
    // The configuration's entry of a region (compared with the code in
    // capitals); null when none.
    TNodeTitleLanguage* GetConfigNodeTitleLang(const QString& sRegion) const;
    // Its LanguageCode; empty when the region has no entry.
    QString GetConfigNodeTitleLangCode(const QString& sRegion) const;
    // LanguageDisplay of the settings' TocLanguagesList entry for the code;
    // empty when unknown.
    QString GetTocLangDisplay(const QString& LangCode) const;

    QString GetTitleFromTitleList(const QString& TagName, const QString& Region, bool isCurrTitle) const;
    // May rename the section's TagName (old EU names, with isCurrTitle).
    QString GetTitleFromTitleList(TSectionInfo* aSectionInfo, const QString& Region, bool isCurrTitle) const;
    QString GetPropertyDisplayName(const QString& tag, const QString& attribute, const QString& region) const;
    // The latest name of a section element for the open
    // application's region and regional DTD version.
    QString GetLatestSpecSectionName(const QString& preVerSpecName) const;
    // Renames the "m1..." elements below rootNode to their latest names.
    void UpdateLatestSpecSectionName(TXmlNode& rootNode) const;

    // Asks once for the title language of a region (see TocLanguagePrompt).
    void PromptTocLanguage(const QString& sRegion);
    // The title-language dialog. Called with the configuration's entry of the
    // region and the manager's entry (the files on disk); on OK it stores
    // SelectLangIndex, LanguageCode, SelectLangFile, LangListCount and
    // Reminder in the first and returns true; PromptTocLanguage then writes
    // the configuration and calls LoadNodeTitleFile. Unset: the saved choice
    // is kept.
    std::function<bool(TNodeTitleLanguage* saved, const TNodeTitleLanguage* available)> TocLanguagePrompt;

    // ---- caption and text functions ----
    void SpecialBuildForEUApplicationRootCaption(TSubmissionInfo* validSubmInfo);
    void SpecialBuildForEU20ApplicationRootCaption(TSubmissionInfo* validSubmInfo);
    void SpecialBuildForEU30ApplicationRootCaption(TSubmissionInfo* validSubmInfo);
    QString GetTWINNS(const TTWEnvelope* TWEnvelope) const;
    QString GetEUEnvelopECTDNumbers(const TEnvelopeRecord* EuEnvelope) const;
    QString GetEUEnvelopSeqNumber(const TEnvelopeRecord* EuEnvelope) const;
    // Sequence numbers of the open application, oldest first (the list is
    // sorted newest first).
    QStringList GetAllSequences() const;
    // " [name: value]" per attribute, last attribute first, without those of
    // the settings' LeafAttrList.
    QString GetNodePropertiesText(const TXmlNode& node) const;
    static QString GetAttributeText(const TXmlNode& node, const QString& name);
    static QString GetNodeTextIfNamed(const TXmlNode& node, const QString& name);
    static QString GetStrFromOleVariant(const QVariant& OleValue);
    static QString GetStringFromOleVariant(const QVariant& OleValue);
    static QString WideStrReplace(const QString& Str, const QString& OldPattern, const QString& NewPattern,
                                  TReplaceFlags Flags);
    static bool isCategoryExitsInCategoryList(const QList<TSTFCategory*>& ACategoryList,
                                              const TSTFCategory* ACategory);
    void SetPDFPageNum(int PageNum);
    // The texts without repeats (compared without regard to case), in order,
    // joined with ", ".
    static QString JoinUniqueTexts(const QStringList& texts);

    // ---- display formatting (see displayformat.h) ----
    QString getFormatedSubmissionType(const QString& ATypeStr, const QString& ARegionStr) const;
    QString getFormatedSubmissionType(const QString& strType) const;
    QString GetFormatEUSubmissionType(const TSubmissionInfo* aSubmInfo) const;
    QString GetFormatEUSubmissionDesc(const TSubmissionInfo* aSubmInfo) const;
    QString GetFormatSubmissionCaption(const TSubmissionInfo* SubmInfo) const;
    QString GetFormattedLeafTitle(PItemNodeInfo ItemNodeInfo, const TConfigItem* ConfigItem) const;
    QString getFormattedSubmissionDate(const QString& dateStr) const;
    int GetImageIndex(const QString& url) const;
    int GetImageIndexForNotes(const QString& url) const;

private:
    bool ReadTitleFile(const QString& region, const QString& fileName, TStringList& titles,
                       TStringList& displayNames, const QString& logPrefix);
    void ReadSTFFileTagTitles();
    const TObjectList<TeCTDSpec>* SpecListOf(const QString& region) const;
};
