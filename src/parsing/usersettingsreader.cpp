/*
 * Fills a TSettings object from an XML settings file. ParseUserSettings clears the object, loads
 * the file, strips comments and passes each child element of the root to the reader registered
 * under its name in the Readers table. The readers are small function objects, mostly built from a
 * pointer to the member they fill, and they write straight into the settings. A missing required
 * attribute throws, which ends the whole read; the error is logged in ParseUserSettings and does
 * not reach the caller, so settings filled before that point stay filled.
 */
#include "parsing/usersettingsreader.h"

#include "core/base/log.h"
#include "core/settings/settings.h"
#include "core/xml/xmldom.h"
#include "parsing/removexmlcomments.h"

#include <QFileInfo>
#include <QHash>

#include <functional>
#include <stdexcept>
#include <type_traits>

namespace {

// Raised for an unreadable file, a missing root or a missing attribute. Deriving from
// std::runtime_error lets the single std::exception handler in ParseUserSettings catch it along
// with standard library errors.
class TSettingsReadError : public std::runtime_error
{
public:
    // The text is held as UTF-8, and the handler turns it back with fromStdString, so file names
    // outside ASCII survive the round trip.
    explicit TSettingsReadError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Tells an absent attribute from an empty one: absent throws, while an attribute present with an
// empty value is returned as it is. The message names the parent of the entry, since that is the
// table element a maintainer would search for in the file.
QString RequiredAttribute(const TXmlNode& entry, const QString& name)
{
    if (!entry.HasAttribute(name))
        throw TSettingsReadError(QStringLiteral("Required attribute \"%1\" is missing in an entry of \"%2\"")
                                     .arg(name, entry.Parent().NodeName()));
    return entry.Attribute(name);
}

using TReadFn = std::function<void(TSettings&, const TXmlNode&)>;

// Every child node is one entry whose text is appended to the list.
TReadFn TextList(TStringList TSettings::*list)
{
    // Captures only the member pointer, by value; the settings object arrives with the call. The
    // reader can therefore outlive this function and serve more than one TSettings. Entries are
    // added to what is there, so two elements of the same name in a file extend one list.
    return [list](TSettings& s, const TXmlNode& element) {
        for (const TXmlNode& entry : element.ChildNodes())
            (s.*list).Add(entry.Text());
    };
}

// The element's text replaces the field.
TReadFn SingleText(QString TSettings::*field)
{
    // When an element name occurs twice, the later text wins, unlike the list readers, which
    // append. An empty element sets an empty text.
    return [field](TSettings& s, const TXmlNode& element) { s.*field = element.Text(); };
}

// Code tables: one row per child, "code", "display" (and "status") attributes.
template <class Row>
void ReadCodeDisplayRow(Row& row, const TXmlNode& entry)
{
    // Both attributes are demanded before a caller adds its row, so a row lacking either one never
    // enters a table.
    row.Code = RequiredAttribute(entry, QStringLiteral("code"));
    row.Display = RequiredAttribute(entry, QStringLiteral("display"));
}

// Owner is deduced from the member pointer, here TUS33Features, and Row from the list it points
// to, so one template serves every US 3.3 table. A child with code "1", display "A" and status
// "active" becomes one row holding those three texts. US33Feature must point to an object when the
// reader runs, because the row is added through it.
template <class Row, class Owner>
TReadFn US33Rows(TObjectList<Row> Owner::*list)
{
    return [list](TSettings& s, const TXmlNode& element) {
        for (const TXmlNode& entry : element.ChildNodes()) {
            auto row = std::make_unique<Row>();
            ReadCodeDisplayRow(*row, entry);
            row->Status = RequiredAttribute(entry, QStringLiteral("status"));
            // Decided at compile time: only TUS33ApplicationType needs a UsingType member, and the
            // other row types compile without one. For application types the attribute becomes
            // required like the rest.
            if constexpr (std::is_same_v<Row, TUS33ApplicationType>) {
                bool ok = false;
                const int usingType = RequiredAttribute(entry, QStringLiteral("usingtype")).toInt(&ok);
                // A value that is present but not a whole number, such as "x", becomes 0 and the
                // read goes on; only a missing attribute stops it.
                row->UsingType = ok ? usingType : 0;
            }
            ((*s.US33Feature).*list).Add(std::move(row));
        }
    };
}

// Takes the list itself rather than a member pointer, because the AU and TH tables sit inside
// different feature objects. The row is held by a unique_ptr until it is added, so a throw from
// ReadCodeDisplayRow frees it.
template <class Row>
void AppendCodeDisplayRows(TObjectList<Row>& list, const TXmlNode& element)
{
    for (const TXmlNode& entry : element.ChildNodes()) {
        auto row = std::make_unique<Row>();
        ReadCodeDisplayRow(*row, entry);
        list.Add(std::move(row));
    }
}

// Shared by "languages" and "TOClanguages". The name must be given as an attribute, while the
// display text is the element's own text and may be empty without stopping the read.
void AppendLanguages(TObjectList<TLanguageType>& list, const TXmlNode& element)
{
    for (const TXmlNode& entry : element.ChildNodes()) {
        auto language = std::make_unique<TLanguageType>();
        language->LanguageName = RequiredAttribute(entry, QStringLiteral("name"));
        language->LanguageDisplay = entry.Text();
        list.Add(std::move(language));
    }
}

// Each entry maps a section name in one version to its name in another. All four attributes are
// required, and the row is added only after the last of them is read, so the list holds no
// half-filled renaming.
TReadFn SpecList(TObjectList<TeCTDSpec> TSettings::*list)
{
    return [list](TSettings& s, const TXmlNode& element) {
        for (const TXmlNode& entry : element.ChildNodes()) {
            auto renaming = std::make_unique<TeCTDSpec>();
            renaming->preVerSpecName = RequiredAttribute(entry, QStringLiteral("from"));
            renaming->currVerSpecName = RequiredAttribute(entry, QStringLiteral("to"));
            renaming->FromVersion = RequiredAttribute(entry, QStringLiteral("fromversion"));
            renaming->ToVersion = RequiredAttribute(entry, QStringLiteral("toversion"));
            (s.*list).Add(std::move(renaming));
        }
    };
}

// Maps element names to readers. The names are the file's vocabulary, matched exactly and with
// case, so changing a key here makes existing files lose that setting without an error. A new
// setting needs one more insert; a key inserted twice would keep only the later reader.
const QHash<QString, TReadFn>& Readers()
{
    // Built once, on the first call, and constant afterwards. The readers hold no settings data,
    // so sharing the table between calls is fine.
    static const QHash<QString, TReadFn> readers = [] {
        QHash<QString, TReadFn> r;
        // Single texts.
        r.insert(QStringLiteral("SUBMISSION_ARCHIVE_DEFAULT_ADDRESS"), SingleText(&TSettings::SubmArchiveDefaultAddress));
        r.insert(QStringLiteral("LANGUAGE_CATEGORY_COMMON"), SingleText(&TSettings::LanguageCategoryCommon));
        r.insert(QStringLiteral("LANGUAGE_FOLDER_NAME"), SingleText(&TSettings::LanguageFolderName));
        r.insert(QStringLiteral("LANGUAGE_FILENAME"), SingleText(&TSettings::LanguageFileName));
        r.insert(QStringLiteral("Company_Website"), SingleText(&TSettings::CompanyWebsite));
        r.insert(QStringLiteral("OnlineHelpURL"), SingleText(&TSettings::OnlineHelpURL));
        r.insert(QStringLiteral("REVIEW_SERVICE_NAMESPACE"), SingleText(&TSettings::ReviewServiceNamespace));
        // Kept as text like the others; no number conversion or range check happens here.
        r.insert(QStringLiteral("REVIEW_ANSWER_MAX_BYTES"), SingleText(&TSettings::ReviewAnswerMaxBytes));

        // Text lists.
        const std::pair<const char*, TStringList TSettings::*> lists[] = {
            {"USModulesName", &TSettings::USModulesName},
            {"EUModulesName", &TSettings::EUModulesName},
            {"CHModulesName", &TSettings::CHModulesName},
            {"TWModulesName", &TSettings::TWModulesName},
            {"CAModulesName", &TSettings::CAModulesName},
            {"JPModulesName", &TSettings::JPModulesName},
            {"AUModulesName", &TSettings::AUModulesName},
            {"THModulesName", &TSettings::THModulesName},
            {"ZAModulesName", &TSettings::ZAModulesName},
            {"GCModulesName", &TSettings::GCModulesName},
            {"JOModulesName", &TSettings::JOModulesName},
            {"JO_AGENCY_CODES", &TSettings::JOAgencyCodes},
            {"JO_AGENCY_NAMES", &TSettings::JOAgencyNames},
            {"jp_subm_types", &TSettings::JPSubmTypes},
            {"jp_subm_types_disp", &TSettings::JPSubmTypesDisp},
            {"au_subm_types", &TSettings::AUSubmTypes},
            {"au_subm_types_disp", &TSettings::AUSubmTypesDisp},
            {"eu_subm_types", &TSettings::EUSubmTypes},
            {"eu_subm_types_disp", &TSettings::EUSubmTpesDisp},
            {"eu_subm_mode", &TSettings::EUSubmModeNames},
            {"eu_subm_mode_disp", &TSettings::EUSubmModeValue},
            {"ch_subm_types", &TSettings::CHSubmTypes},
            {"ch_subm_types_disp", &TSettings::CHSubmTypesDisp},
            {"za_subm_types", &TSettings::ZASubmTypes},
            {"za_subm_types_disp", &TSettings::ZASubmTypesDisp},
            {"za_efficacy_data_type", &TSettings::EfficacyDataType},
            {"za_efficacy_data_type_disp", &TSettings::EfficacyDTDisp},
            {"gc_subm_types", &TSettings::GCSubmTypes},
            {"gc_subm_types_disp", &TSettings::GCSubmTypesDisp},
            {"jo_submission_unit_type_code", &TSettings::JOSubmissionUnitTypeCodes},
            {"jo_submission_unit_type_disp", &TSettings::JOSubmissionUnitTypeDisps},
            {"us_subm_types", &TSettings::USSubmTypes},
            {"us_subm_types_disp", &TSettings::USSubmTpesDisp},
            {"ca_subm_types", &TSettings::CASubmTypes},
            {"ca_subm_types_disp", &TSettings::CASubmTpesDisp},
            {"au_subm_types_names", &TSettings::AUSubmTypesNames},
            {"au_subm_types_names_ex", &TSettings::AUSubmTypesNamesEX},
            {"EU_SUBMISSION_TYPE_NAMES", &TSettings::EUSubmTypeNames},
            {"EU_SUBMISSION_TYPE_VALUES_EX", &TSettings::EUSubmTypeValueEX},
            {"EU_SUBMISSION_TYPE_VALUES", &TSettings::EUSubmTypeValue},
            {"CH_SUBMISSION_TYPE_NAMES", &TSettings::CHSubmTypeNames},
            {"CH_SUBMISSION_TYPE_VALUES_EX", &TSettings::CHSubmTypeValueEX},
            {"CH_SUBMISSION_TYPE_VALUES", &TSettings::CHSubmTypeValue},
            {"PROCEDURE_TYPE_NAMES", &TSettings::ProcedureTypeNames},
            {"PROCEDURE_TYPE_VALUES", &TSettings::ProcedureTypeValues},
            {"EU_SUBMISSION_UNIT_TYPE_NAMES", &TSettings::EUSubmUnitTypeNames},
            {"EU_SUBMISSION_UNIT_TYPE_VALUES", &TSettings::EUSubmUnitTypeValues},
            {"EU_AGENCY_CODES", &TSettings::EUAgencyCodes},
            {"EU_AGENCY_NAMES", &TSettings::EUAgencyNames},
            {"GC_AGENCY_CODES", &TSettings::GCAgencyCodes},
            {"GC_AGENCY_NAMES", &TSettings::GCAgencyNames},
            {"DESTINATION_CODE_NAMES", &TSettings::DestinationCodeNames},
            {"DESTINATION_CODE_VALUES", &TSettings::DestinationCodeValues},
            {"SUBMISSION_TYPE_NAMES", &TSettings::SubmissionTypeNames},
            {"SUBMISSION_TYPE_VALUES", &TSettings::SubmissionTypeValues},
            {"CA_SUBMISSION_TYPE_NAMES", &TSettings::CASubmissionTypeNames},
            {"CA_SUBMISSION_TYPE_VALUES", &TSettings::CASubmissionTypeValues},
            {"Application_Types", &TSettings::ApplicationTypes},
            {"Application_Types_Disp", &TSettings::ApplicationTypesDisp},
            {"ignored_errors_list", &TSettings::IgnoredErrsList},
            {"leaf_attributes", &TSettings::LeafAttrList},
            {"lang_codes", &TSettings::LangCodeList},
            {"lang_names", &TSettings::LangNameList},
            {"MSOfficeExtension", &TSettings::MSOfficeExtList},
            {"ImagesExtension", &TSettings::ImagesExtList},
            {"MediaExtension", &TSettings::MediaExtList},
            {"IEBrowserExtension", &TSettings::WebBrowserExtList},
            {"TextExtension", &TSettings::TextExtList},
            {"SASExtension", &TSettings::SASExtlist},
            {"CanBeOpenedFileExt", &TSettings::CanBeOpenedFileExt},
        };
        // Turns each pair into a reader bound to its own member. Pairing name and member in one
        // row keeps them from drifting apart when entries are added.
        for (const auto& [name, list] : lists)
            r.insert(QString::fromLatin1(name), TextList(list));

        // US 3.3 code tables.
        r.insert(QStringLiteral("us33-applicant-contact-type"), US33Rows(&TUS33Features::ApplicantContactTypes));
        r.insert(QStringLiteral("us33-application-type"), US33Rows(&TUS33Features::ApplicationTypes));
        r.insert(QStringLiteral("us33-form-type"), US33Rows(&TUS33Features::FormTypes));
        r.insert(QStringLiteral("us33-promotional-material-audience-type"),
                 US33Rows(&TUS33Features::PromotionalMaterialAudienceTypes));
        r.insert(QStringLiteral("us33-promotional-material-doc-type"), US33Rows(&TUS33Features::PromotionalMaterialDocTypes));
        r.insert(QStringLiteral("us33-promotional-material-type"), US33Rows(&TUS33Features::PromotionalMaterialTypes));
        r.insert(QStringLiteral("us33-submission-sub-type"), US33Rows(&TUS33Features::SubmissionSubTypes));
        r.insert(QStringLiteral("us33-submission-type"), US33Rows(&TUS33Features::SubmissionTypes));
        r.insert(QStringLiteral("us33-supplement-effective-date-type"),
                 US33Rows(&TUS33Features::SupplementEffectiveDateTypes));
        r.insert(QStringLiteral("us33-telephone-number-type"), US33Rows(&TUS33Features::TelephoneNumberTypes));

        // AU and TH code tables.
        r.insert(QStringLiteral("au30-reg-activity-lead"), [](TSettings& s, const TXmlNode& e) {
            AppendCodeDisplayRows(s.AU30Feature->RegActivityLeads, e);
        });
        r.insert(QStringLiteral("au31-reg-activity-lead"), [](TSettings& s, const TXmlNode& e) {
            AppendCodeDisplayRows(s.AU31Feature->RegActivityLeads, e);
        });
        r.insert(QStringLiteral("au30-sequence-description"), [](TSettings& s, const TXmlNode& e) {
            AppendCodeDisplayRows(s.AU30Feature->SequenceDescriptions, e);
        });
        r.insert(QStringLiteral("au31-sequence-description"), [](TSettings& s, const TXmlNode& e) {
            AppendCodeDisplayRows(s.AU31Feature->SequenceDescriptions, e);
        });
        // Both TH versions live in the one THFeature object, in separate parts.
        r.insert(QStringLiteral("th092-reg-activity-lead"), [](TSettings& s, const TXmlNode& e) {
            AppendCodeDisplayRows(s.THFeature->TH092Features.RegActivityLeads, e);
        });
        r.insert(QStringLiteral("th10-reg-activity-lead"), [](TSettings& s, const TXmlNode& e) {
            AppendCodeDisplayRows(s.THFeature->TH10Features.RegActivityLeads, e);
        });

        // Entry objects.
        r.insert(QStringLiteral("UISettingName"), [](TSettings& s, const TXmlNode& e) {
            for (const TXmlNode& entry : e.ChildNodes()) {
                auto setting = std::make_unique<TUISetting>();
                setting->NodeName = entry.NodeName();
                setting->FileName = entry.Text();
                // Copied out first because the order in which call arguments are evaluated is not
                // fixed: release() could empty the pointer before the name is read through it.
                const QString name = setting->NodeName;
                s.UISettingNames.AddObject(name, setting.release());
            }
        });
        r.insert(QStringLiteral("pic-doc-type"), [](TSettings& s, const TXmlNode& e) {
            for (const TXmlNode& entry : e.ChildNodes()) {
                auto type = std::make_unique<TPicDocType>();
                ReadCodeDisplayRow(*type, entry);
                // Copied before release() for the same reason as in "UISettingName".
                const QString code = type->Code;
                s.PicDocTypesList.AddObject(code, type.release());
            }
        });
        r.insert(QStringLiteral("languages"),
                 [](TSettings& s, const TXmlNode& e) { AppendLanguages(s.LanguagesList, e); });
        r.insert(QStringLiteral("TOClanguages"),
                 [](TSettings& s, const TXmlNode& e) { AppendLanguages(s.TocLanguagesList, e); });

        // Section renamings per region.
        r.insert(QStringLiteral("CA_SECTION_CHANGE_HISTORY"), SpecList(&TSettings::CAeCTDSpecUniqueList));
        r.insert(QStringLiteral("AU_SECTION_CHANGE_HISTORY"), SpecList(&TSettings::AUeCTDSpecUniqueList));
        r.insert(QStringLiteral("GC_SECTION_CHANGE_HISTORY"), SpecList(&TSettings::GCeCTDSpecUniqueList));
        r.insert(QStringLiteral("ZA_SECTION_CHANGE_HISTORY"), SpecList(&TSettings::ZAeCTDSpecUniqueList));
        r.insert(QStringLiteral("TH_SECTION_CHANGE_HISTORY"), SpecList(&TSettings::THeCTDSpecUniqueList));
        r.insert(QStringLiteral("EU_SECTION_CHANGE_HISTORY"), SpecList(&TSettings::EUeCTDSpecUniqueList));
        r.insert(QStringLiteral("US_SECTION_CHANGE_HISTORY"), SpecList(&TSettings::USeCTDSpecUniqueList));
        r.insert(QStringLiteral("CH_SECTION_CHANGE_HISTORY"), SpecList(&TSettings::CHeCTDSpecUniqueList));
        r.insert(QStringLiteral("JO_SECTION_CHANGE_HISTORY"), SpecList(&TSettings::JOeCTDSpecUniqueList));
        return r;
    }();
    return readers;
}

// The settings without which the interface cannot find its texts.
void ReportMissingLanguageSettings(const TSettings& s, const QString& fileName)
{
    // Collects every gap before logging, so one warning names them all, for example
    // "LANGUAGE_FILENAME, languages". It only warns: the settings stay as read and the caller is
    // not told.
    QStringList missing;
    if (s.LanguageFolderName.isEmpty())
        missing << QStringLiteral("LANGUAGE_FOLDER_NAME");
    if (s.LanguageFileName.isEmpty())
        missing << QStringLiteral("LANGUAGE_FILENAME");
    if (s.LanguageCategoryCommon.isEmpty())
        missing << QStringLiteral("LANGUAGE_CATEGORY_COMMON");
    if (s.LanguagesList.IsEmpty())
        missing << QStringLiteral("languages");
    if (!missing.isEmpty())
        LogWarn(QStringLiteral("ParseUserSettings(): %1 lacks %2").arg(fileName, missing.join(QStringLiteral(", "))));
}

} // namespace

void ParseUserSettings(TSettings& settings, const QString& fileName)
{
    // Must come before any return, so that a missing or broken file leaves no values from an
    // earlier read. It also matters because most readers append, and a second read would otherwise
    // double their lists.
    settings.ClearAllValues();
    // No file: empty tables, nothing logged.
    if (!QFileInfo(fileName).isFile())
        return;
    try {
        TXmlDocument doc;
        // A file that exists but does not parse is an error and is logged, unlike a missing one.
        // The throw goes to the handler below.
        if (!doc.LoadFromFile(fileName))
            throw TSettingsReadError(QStringLiteral("%1 could not be read as XML").arg(fileName));
        const TXmlNode root = doc.DocumentElement();
        if (root.IsNull())
            throw TSettingsReadError(QStringLiteral("%1 has no root element").arg(fileName));
        // Must run before the readers. They take every child node as an entry, so a comment left
        // inside a list would be added as a text, and one inside a code table would fail for its
        // missing "code" attribute.
        RemoveXMLComments(root);

        const QHash<QString, TReadFn>& readers = Readers();
        for (const TXmlNode& element : root.ChildElements()) {
            // An element without a reader is skipped silently, so a file may carry settings this
            // table does not know. Elements are handled in file order, and no reader depends on
            // another having run.
            const auto it = readers.constFind(element.NodeName());
            if (it != readers.constEnd())
                (*it)(settings, element);
        }
        // Reached only when every element was read; after a throw, just the error is logged.
        ReportMissingLanguageSettings(settings, fileName);
    } catch (const std::exception& e) {
        // The read ends here without undoing anything. If the third entry of "us33-form-type"
        // lacks its status, the first two rows remain, the elements before it stay loaded and
        // those after it are never read.
        LogError(QStringLiteral("Error occured in ParseUserSettings(): ") + QString::fromStdString(e.what()));
    }
}
