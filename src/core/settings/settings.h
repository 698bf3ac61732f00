#pragma once

// The program-wide system settings: region code and display tables, module
// names, file-extension lists, interface language settings, title
// languages, section renamings between regional format versions, the US 3.3,
// AU and TH code tables and a few addresses. Filled once at start from the
// system settings file and only read afterwards.
//
// Most tables are pairs filled in step: the first list holds the codes, the
// second the displays at the same positions.

#include "core/base/objectlist.h"
#include "core/base/stringlist.h"
#include "core/base/tobject.h"
#include "core/settings/featuretables.h"
#include "core/settings/settingsentries.h"

#include <QString>

#include <memory>

class TSettings : public TObject
{
public:
    TSettings();
    ~TSettings() override;

    // Sets the thirty exact code and display lists to compare
    // case-sensitively (true) or without regard to case (false).
    void SetCodeListsCaseSensitive(bool caseSensitive);
    // Empties every table before a reading; owned entries are freed. Text
    // fields keep their values.
    void ClearAllValues();
    // Frees the entries of LanguagesList, last first.
    void ClearLangList();
    // Frees the entries of the nine renaming lists.
    void ClearSpecList();

    TStringList JPSubmTypes, JPSubmTypesDisp;
    TStringList AUSubmTypes, AUSubmTypesDisp;
    TStringList EUSubmTypes, EUSubmTpesDisp;
    TStringList CHSubmTypes, CHSubmTypesDisp;
    TStringList USSubmTypes, USSubmTpesDisp;
    TStringList CASubmTypes, CASubmTpesDisp;
    TStringList EUSubmModeNames, EUSubmModeValue;
    TStringList AUSubmTypesNames, AUSubmTypesNamesEX;
    TStringList EUSubmTypeNames, EUSubmTypeValueEX, EUSubmTypeValue;
    TStringList CHSubmTypeNames, CHSubmTypeValueEX, CHSubmTypeValue;
    TStringList ApplicationTypes, ApplicationTypesDisp;
    TStringList ProcedureTypeNames, ProcedureTypeValues;
    TStringList DestinationCodeNames, DestinationCodeValues;
    TStringList SubmissionTypeNames, SubmissionTypeValues;
    TStringList CASubmissionTypeNames, CASubmissionTypeValues;
    TStringList USModulesName, EUModulesName, CAModulesName, JPModulesName, AUModulesName, THModulesName,
        CHModulesName, TWModulesName, ZAModulesName;
    TStringList ZASubmTypes, ZASubmTypesDisp;
    TStringList GCModulesName;
    TStringList GCSubmTypes, GCSubmTypesDisp;
    TStringList JOModulesName;
    TStringList IgnoredErrsList;
    TStringList LangCodeList, LangNameList;
    // Attribute names (compared ignoring case) left out when the own
    // attributes of a section or leaf are listed.
    TStringList LeafAttrList;
    // Text: the setting's name; object: its TUISetting (owned).
    TStringList UISettingNames{true};
    TStringList EUSubmUnitTypeNames, EUSubmUnitTypeValues;
    TStringList EUAgencyCodes, EUAgencyNames;
    TStringList GCAgencyCodes, GCAgencyNames;
    TStringList JOAgencyCodes, JOAgencyNames;
    TStringList JOSubmissionUnitTypeCodes, JOSubmissionUnitTypeDisps;
    // Text: the code; object: its TPicDocType (owned).
    TStringList PicDocTypesList{true};
    // Formatted with the interface language code and the compact version.
    QString OnlineHelpURL;
    QString SubmArchiveDefaultAddress;
    // Relative to the program folder, ending in a separator.
    QString LanguageFolderName;
    // A format text with one "%s" for the language code.
    QString LanguageFileName;
    QString LanguageCategoryCommon;
    TObjectList<TLanguageType> LanguagesList;
    TObjectList<TLanguageType> TocLanguagesList;
    TStringList CanBeOpenedFileExt;
    // Extensions with their leading point, looked up ignoring case.
    TStringList MSOfficeExtList, ImagesExtList, MediaExtList, WebBrowserExtList, TextExtList, SASExtlist;
    TStringList EfficacyDataType, EfficacyDTDisp;
    QString CompanyWebsite;
    // The review service's target namespace and the largest answer taken from it (bytes, as text).
    QString ReviewServiceNamespace;
    QString ReviewAnswerMaxBytes;
    TObjectList<TeCTDSpec> CAeCTDSpecUniqueList, AUeCTDSpecUniqueList, GCeCTDSpecUniqueList, ZAeCTDSpecUniqueList,
        THeCTDSpecUniqueList, EUeCTDSpecUniqueList, USeCTDSpecUniqueList, CHeCTDSpecUniqueList, JOeCTDSpecUniqueList;
    std::unique_ptr<TUS33Features> US33Feature;
    std::unique_ptr<TAU30Features> AU30Feature;
    std::unique_ptr<TAU31Features> AU31Feature;
    std::unique_ptr<TTHFeatures> THFeature;
};
