/*
 * Creates the settings object with its regional table objects, sets how the code lists compare,
 * and empties everything before a reading. ClearAllValues is the full reset and calls the narrower
 * clearing methods, which can also be used alone. No values are loaded here.
 */
#include "core/settings/settings.h"

#include <array>

namespace {

// Removing from the end means no later entry has to move up. The count is read again on each pass
// because Delete shrinks the list.
template <class T>
void FreeLastToFirst(TObjectList<T>& list)
{
    while (!list.IsEmpty())
        list.Delete(list.Count() - 1);
}

} // namespace

TSettings::TSettings()
    : US33Feature(std::make_unique<TUS33Features>()),
      AU30Feature(std::make_unique<TAU30Features>()),
      AU31Feature(std::make_unique<TAU31Features>()),
      THFeature(std::make_unique<TTHFeatures>())
{
    SetCodeListsCaseSensitive(true);
}

TSettings::~TSettings() = default;

// The ZA and GC submission types and ApplicationTypes are among the lists not named here; they
// keep their own comparison setting whatever is passed.
void TSettings::SetCodeListsCaseSensitive(bool caseSensitive)
{
    TStringList* const exact[] = {
        &JPSubmTypes,        &JPSubmTypesDisp,       &AUSubmTypes,         &AUSubmTypesDisp,
        &EUSubmTypes,        &EUSubmTpesDisp,        &CHSubmTypes,         &CHSubmTypesDisp,
        &USSubmTypes,        &USSubmTpesDisp,        &CASubmTypes,         &CASubmTpesDisp,
        &AUSubmTypesNames,   &AUSubmTypesNamesEX,    &EUSubmModeNames,     &EUSubmModeValue,
        &EUSubmTypeNames,    &EUSubmTypeValueEX,     &EUSubmTypeValue,     &CHSubmTypeNames,
        &CHSubmTypeValueEX,  &CHSubmTypeValue,       &ProcedureTypeNames,  &ProcedureTypeValues,
        &DestinationCodeNames, &DestinationCodeValues, &SubmissionTypeNames, &SubmissionTypeValues,
        &CASubmissionTypeNames, &CASubmissionTypeValues,
    };
    // Stops the build when a list is added or dropped without changing the count. It cannot notice
    // one list named twice in place of another.
    static_assert(std::size(exact) == 30);
    for (TStringList* list : exact)
        list->SetCaseSensitive(caseSensitive);
}

// LangCodeList, LangNameList and TocLanguagesList are separate and are emptied only by
// ClearAllValues.
void TSettings::ClearLangList()
{
    FreeLastToFirst(LanguagesList);
}

void TSettings::ClearSpecList()
{
    for (TObjectList<TeCTDSpec>* list :
         {&CAeCTDSpecUniqueList, &AUeCTDSpecUniqueList, &ZAeCTDSpecUniqueList, &GCeCTDSpecUniqueList,
          &THeCTDSpecUniqueList, &EUeCTDSpecUniqueList, &USeCTDSpecUniqueList, &CHeCTDSpecUniqueList,
          &JOeCTDSpecUniqueList})
        FreeLastToFirst(*list);
}

void TSettings::ClearAllValues()
{
    // Code and display lists are matched by position, so both halves of a pair must be cleared
    // together; refilling after clearing just one would set new codes against old displays. A new
    // string list has to be added here by hand, since nothing checks that this list is complete.
    for (TStringList* list : {
             &JPSubmTypes,          &JPSubmTypesDisp,       &AUSubmTypes,           &AUSubmTypesDisp,
             &EUSubmTypes,          &EUSubmTpesDisp,        &CHSubmTypes,           &CHSubmTypesDisp,
             &USSubmTypes,          &USSubmTpesDisp,        &CASubmTypes,           &CASubmTpesDisp,
             &EUSubmModeNames,      &EUSubmModeValue,       &AUSubmTypesNames,      &AUSubmTypesNamesEX,
             &EUSubmTypeNames,      &EUSubmTypeValueEX,     &EUSubmTypeValue,       &CHSubmTypeNames,
             &CHSubmTypeValueEX,    &CHSubmTypeValue,       &ApplicationTypes,      &ApplicationTypesDisp,
             &ProcedureTypeNames,   &ProcedureTypeValues,   &DestinationCodeNames,  &DestinationCodeValues,
             &SubmissionTypeNames,  &SubmissionTypeValues,  &CASubmissionTypeNames, &CASubmissionTypeValues,
             &USModulesName,        &EUModulesName,         &CAModulesName,         &JPModulesName,
             &AUModulesName,        &THModulesName,         &CHModulesName,         &TWModulesName,
             &ZAModulesName,        &ZASubmTypes,           &ZASubmTypesDisp,       &GCModulesName,
             &GCSubmTypes,          &GCSubmTypesDisp,       &JOModulesName,         &IgnoredErrsList,
             &LangCodeList,         &LangNameList,          &LeafAttrList,          &UISettingNames,
             &EUSubmUnitTypeNames,  &EUSubmUnitTypeValues,  &EUAgencyCodes,         &EUAgencyNames,
             &GCAgencyCodes,        &GCAgencyNames,         &JOAgencyCodes,         &JOAgencyNames,
             &JOSubmissionUnitTypeCodes, &JOSubmissionUnitTypeDisps, &PicDocTypesList, &CanBeOpenedFileExt,
             &MSOfficeExtList,      &ImagesExtList,         &MediaExtList,          &WebBrowserExtList,
             &TextExtList,          &SASExtlist,            &EfficacyDataType,      &EfficacyDTDisp,
         })
        list->Clear();
    ClearLangList();
    FreeLastToFirst(TocLanguagesList);
    ClearSpecList();
    // The table objects are emptied in place rather than replaced, so a pointer to one of them
    // stays valid across a reset, but a pointer to an entry inside does not.
    US33Feature->Clear();
    AU30Feature->Clear();
    AU31Feature->Clear();
    THFeature->Clear();
}
