/*
 * Checks ParseUserSettings() from two sides: against the UserSettings.xml in the program data
 * folder, and against small XML texts written to a temporary folder. The first group parses the
 * file once into a shared TSettings, and its tests only read that object. The second group gives
 * each test a new TSettings and a new folder, so a test can shape its own input. Both attach an
 * appender to the root logger, since success is judged by the messages logged together with what
 * the tables hold afterwards.
 */
#include "core/settings/settings.h"
#include "parsing/usersettingsreader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <mutex>
#include <vector>

namespace {

// Collects the messages the program log receives while it is attached.
class CapturingAppender : public log4cplus::Appender
{
public:
    // A message reduced to the two parts the tests ask for, converted to QString on arrival so
    // that it outlives the event.
    struct Line
    {
        log4cplus::LogLevel level;
        QString text;
    };
    std::vector<Line> lines;
    // log4cplus expects a derived appender to call destructorImpl() in its own destructor: that
    // routine calls the virtual close(), which could no longer reach this class once the base
    // destructor runs.
    ~CapturingAppender() override { destructorImpl(); }
    // Nothing to release, as the messages live in memory and go away with the object.
    void close() override {}

protected:
    // Reached through the base class's doAppend(), which holds the appender's lock, so adding to
    // the vector needs no lock of its own.
    void append(const log4cplus::spi::InternalLoggingEvent& event) override
    {
        lines.push_back({event.getLogLevel(), QString::fromStdString(event.getMessage())});
    }
};

// Attaches a CapturingAppender to the root logger for as long as the object lives, so the scope of
// the variable decides which messages are counted. Two can be active at once, as in
// EveryRequiredAttributeIsChecked; each has its own appender and starts without lines.
class LogCapture
{
public:
    LogCapture() : m_appender(new CapturingAppender)
    {
        log4cplus::Logger::getRoot().addAppender(log4cplus::SharedAppenderPtr(m_appender));
    }
    // The appender carries its own reference count, so the raw pointer may be wrapped a second
    // time. Removal drops the logger's reference, and the temporary pointer then releases the last
    // one, which deletes the appender.
    ~LogCapture() { log4cplus::Logger::getRoot().removeAppender(log4cplus::SharedAppenderPtr(m_appender)); }
    // Compares for the exact level: Count(WARN_LOG_LEVEL) leaves errors out, so a test can ask for
    // one warning and no errors separately.
    int Count(log4cplus::LogLevel level) const
    {
        int n = 0;
        for (const auto& l : m_appender->lines)
            n += l.level == level ? 1 : 0;
        return n;
    }
    // Takes in errors and anything more severe, such as fatal messages, one per line. Without such
    // a message the result is empty, which the shipped-file test relies on.
    QString Errors() const
    {
        QStringList out;
        for (const auto& l : m_appender->lines)
            if (l.level >= log4cplus::ERROR_LOG_LEVEL)
                out << l.text;
        return out.join('\n');
    }

private:
    // Not owned: the logger's shared pointer keeps the appender alive until the destructor removes
    // it, so Count() and Errors() can use this pointer in between.
    CapturingAppender* m_appender;
};

// CORVANE_PROGRAM_DATA has to expand to a string literal, as QStringLiteral requires, so the
// folder is fixed at build time.
QString ShippedFile()
{
    return QStringLiteral(CORVANE_PROGRAM_DATA) + QStringLiteral("/system/UserSettings.xml");
}

// ------------------------------------------------------------ shipped file

class ShippedUserSettings : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite, so the file is parsed a single time. The tests
    // share the result and must not change it, or a later test would see the change.
    static void SetUpTestSuite()
    {
        settings = new TSettings;
        // Attached just before parsing and detached on return, so messages from other tests stay
        // out of the counts.
        LogCapture log;
        ParseUserSettings(*settings, ShippedFile());
        // Copied to the heap because the capture ends with this function, while the tests need the
        // text later.
        errors = new QString(log.Errors());
        warnings = log.Count(log4cplus::WARN_LOG_LEVEL);
    }
    static void TearDownTestSuite()
    {
        delete settings;
        delete errors;
    }
    // Static because gtest builds a new fixture object for each test, while these must last for
    // the whole suite.
    static TSettings* settings;
    static QString* errors;
    static int warnings;
};
TSettings* ShippedUserSettings::settings = nullptr;
QString* ShippedUserSettings::errors = nullptr;
int ShippedUserSettings::warnings = 0;

// Ties a code list to the display list that is read with the same index. Pointers to members let
// one loop walk over tables that are separate fields of TSettings; name is there for failure
// messages.
struct Pair
{
    const char* name;
    TStringList TSettings::*codes;
    TStringList TSettings::*displays;
};

// The # operator turns the first argument into text, so P(JPSubmTypes, JPSubmTypesDisp) yields
// "JPSubmTypes" and the two member pointers. A field that does not exist fails to compile.
#define P(a, b) Pair{#a, &TSettings::a, &TSettings::b}
// EUSubmTypeNames and CHSubmTypeNames stand here twice, because each has two value lists that must
// match it in length. A failure in either row shows the same name.
const Pair kPairs[] = {
    P(JPSubmTypes, JPSubmTypesDisp),
    P(AUSubmTypes, AUSubmTypesDisp),
    P(EUSubmTypes, EUSubmTpesDisp),
    P(CHSubmTypes, CHSubmTypesDisp),
    P(USSubmTypes, USSubmTpesDisp),
    P(CASubmTypes, CASubmTpesDisp),
    P(EUSubmModeNames, EUSubmModeValue),
    P(AUSubmTypesNames, AUSubmTypesNamesEX),
    P(EUSubmTypeNames, EUSubmTypeValueEX),
    P(EUSubmTypeNames, EUSubmTypeValue),
    P(CHSubmTypeNames, CHSubmTypeValueEX),
    P(CHSubmTypeNames, CHSubmTypeValue),
    P(ApplicationTypes, ApplicationTypesDisp),
    P(ProcedureTypeNames, ProcedureTypeValues),
    P(DestinationCodeNames, DestinationCodeValues),
    P(SubmissionTypeNames, SubmissionTypeValues),
    P(CASubmissionTypeNames, CASubmissionTypeValues),
    P(ZASubmTypes, ZASubmTypesDisp),
    P(GCSubmTypes, GCSubmTypesDisp),
    P(LangCodeList, LangNameList),
    P(EUSubmUnitTypeNames, EUSubmUnitTypeValues),
    P(EUAgencyCodes, EUAgencyNames),
    P(GCAgencyCodes, GCAgencyNames),
    P(JOAgencyCodes, JOAgencyNames),
    P(JOSubmissionUnitTypeCodes, JOSubmissionUnitTypeDisps),
    P(EfficacyDataType, EfficacyDTDisp),
};
#undef P

#define S(a) std::pair<const char*, TStringList TSettings::*>{#a, &TSettings::a}
// Lists without a parallel display list; the loop over them asks only that they are not empty.
const std::pair<const char*, TStringList TSettings::*> kSingleLists[] = {
    S(USModulesName), S(EUModulesName), S(CAModulesName), S(JPModulesName), S(AUModulesName),
    S(THModulesName), S(CHModulesName), S(TWModulesName), S(ZAModulesName), S(GCModulesName),
    S(JOModulesName), S(IgnoredErrsList), S(LeafAttrList), S(UISettingNames), S(PicDocTypesList),
    S(CanBeOpenedFileExt),
};
// CanBeOpenedFileExt is in the list above too; here the form of its entries is checked as well.
const std::pair<const char*, TStringList TSettings::*> kExtensionLists[] = {
    S(MSOfficeExtList), S(ImagesExtList), S(MediaExtList), S(WebBrowserExtList), S(TextExtList), S(SASExtlist),
    S(CanBeOpenedFileExt),
};
#undef S

// Reading stops at a faulty entry, as MissingRequiredAttributeEndsTheReadingThere shows. An empty
// error log and a filled table from the end of the file together show that nothing was cut off.
TEST_F(ShippedUserSettings, IsReadToTheEndWithoutComplaint)
{
    EXPECT_TRUE(errors->isEmpty()) << errors->toStdString();
    EXPECT_EQ(warnings, 0);
    // The last setting elements of the file are the TH tables.
    EXPECT_FALSE(settings->THFeature->TH10Features.RegActivityLeads.IsEmpty());
}

TEST_F(ShippedUserSettings, EveryCodeTableIsFilledInStep)
{
    for (const Pair& p : kPairs) {
        const TStringList& codes = settings->*p.codes;
        const TStringList& displays = settings->*p.displays;
        EXPECT_FALSE(codes.IsEmpty()) << p.name;
        EXPECT_EQ(codes.Count(), displays.Count()) << p.name;
        // Compares with regard to case, so two codes that differ only in letter case pass as
        // different. A true repeat would make a lookup by code ambiguous.
        QSet<QString> seen;
        for (int i = 0; i < codes.Count(); ++i) {
            EXPECT_FALSE(codes[i].isEmpty()) << p.name << " #" << i;
            EXPECT_FALSE(displays[i].isEmpty()) << p.name << " #" << i;
            EXPECT_FALSE(seen.contains(codes[i])) << p.name << " repeats " << codes[i].toStdString();
            seen.insert(codes[i]);
        }
    }
    for (const auto& [name, list] : kSingleLists)
        EXPECT_FALSE((settings->*list).IsEmpty()) << name;
}

TEST_F(ShippedUserSettings, ExtensionsCarryTheirPoint)
{
    for (const auto& [name, list] : kExtensionLists) {
        const TStringList& exts = settings->*list;
        EXPECT_FALSE(exts.IsEmpty()) << name;
        // Two rules for an entry: "docx" would fail the first for want of a point, ".DOCX" the
        // second for its capitals.
        for (int i = 0; i < exts.Count(); ++i) {
            EXPECT_TRUE(exts[i].startsWith('.')) << name << ": " << exts[i].toStdString();
            EXPECT_EQ(exts[i], exts[i].toLower()) << name;
        }
    }
    // The document opener looks extensions up without regard to case.
    for (const char* ext : {".DOCX", ".xls", ".pptx"})
        EXPECT_GE(settings->MSOfficeExtList.IndexOf(ext), 0) << ext;
    // The entries are lower case by the check above, so ".PNG" can be found only if IndexOf()
    // ignores case.
    EXPECT_GE(settings->ImagesExtList.IndexOf(".PNG"), 0);
    EXPECT_GE(settings->TextExtList.IndexOf(".txt"), 0);
    EXPECT_GE(settings->SASExtlist.IndexOf(".xpt"), 0);
    EXPECT_GE(settings->CanBeOpenedFileExt.IndexOf(".pdf"), 0);
}

TEST_F(ShippedUserSettings, LanguageSettingsLeadToTheLanguageFiles)
{
    EXPECT_EQ(settings->LanguageFolderName, "languages/");
    // Exactly one placeholder; together with the next check this pins the setting to
    // "language_%s.xml".
    EXPECT_EQ(settings->LanguageFileName.count("%s"), 1);
    // Works on a copy, because replace() changes the string in place and the settings are shared
    // by the suite.
    EXPECT_EQ(QString(settings->LanguageFileName).replace("%s", "en"), "language_en.xml");
    EXPECT_EQ(settings->LanguageCategoryCommon, "common");
    // ASSERT rather than EXPECT, because the indexed reads below need both entries to exist.
    ASSERT_EQ(settings->LanguagesList.Count(), 2);
    EXPECT_EQ(settings->LanguagesList[0]->LanguageName, "en");
    EXPECT_EQ(settings->LanguagesList[1]->LanguageName, "zh-CN");
    for (const TLanguageType* l : settings->LanguagesList)
        EXPECT_FALSE(l->LanguageDisplay.isEmpty());
    ASSERT_FALSE(settings->TocLanguagesList.IsEmpty());
    for (const TLanguageType* l : settings->TocLanguagesList) {
        EXPECT_FALSE(l->LanguageName.isEmpty());
        EXPECT_FALSE(l->LanguageDisplay.isEmpty());
    }
}

TEST_F(ShippedUserSettings, AddressesAreSet)
{
    EXPECT_EQ(settings->OnlineHelpURL.count("%s"), 2);
    EXPECT_TRUE(settings->OnlineHelpURL.startsWith("https://"));
    EXPECT_TRUE(settings->SubmArchiveDefaultAddress.startsWith("https://"));
    EXPECT_TRUE(settings->CompanyWebsite.startsWith("https://"));
    // the review service's namespace (an http URI ending in "/") and answer limit (256 MB)
    EXPECT_TRUE(settings->ReviewServiceNamespace.startsWith("http://"));
    EXPECT_TRUE(settings->ReviewServiceNamespace.endsWith("/"));
    // The setting is held as text, so the digits themselves are compared: 256 * 1024 * 1024 =
    // 268435456.
    EXPECT_EQ(settings->ReviewAnswerMaxBytes, "268435456");
}

TEST_F(ShippedUserSettings, EuTablesCoverTheEnvelopeValues)
{
    // The adjacent literals are joined before the split, so a line that is continued must end in a
    // space. Without it "NO-NOMA" and "PL-URPL" would fuse into one code. A space at the very end
    // would add an empty code.
    const QStringList agencies = QStringLiteral(
        "AT-BASG BE-FAMHP BG-BDA CY-PHS CZ-SUKL DE-BFARM DE-PEI DK-DKMA EE-SAM EL-EOF ES-AEMPS FI-FIMEA FR-ANSM "
        "HR-HALMED HU-OGYI IE-HPRA IS-IMCA IT-AIFA LI-LLV LT-SMCA LU-MINSANT LV-ZVA MT-MEDAUTH NL-MEB NO-NOMA "
        "PL-URPL PT-INFARMED RO-ANMMD SE-MPA SI-JAZMP SK-SIDC UK-MHRA EU-EMA EU-EDQM").split(' ');
    for (const QString& a : agencies)
        EXPECT_GE(settings->EUAgencyCodes.IndexOf(a), 0) << a.toStdString();
    // A mixed-case spelling of the agency listed above as DE-BFARM; both spellings have to find an
    // entry.
    EXPECT_GE(settings->EUAgencyCodes.IndexOf("DE-BfArM"), 0);

    const QStringList countries = QStringLiteral(
        "at be bg common cy cz de dk edqm ee el es ema fi fr hr hu ie is it li lt lu lv mt nl no pl pt ro se si sk "
        "uk xi").split(' ');
    for (const QString& c : countries)
        EXPECT_GE(settings->DestinationCodeNames.IndexOf(c), 0) << c.toStdString();

    const QStringList types = QStringLiteral(
        "maa var-type1a var-type1ain var-type1b var-type2 var-nat extension rup psur psusa rmp renewal pam-sob "
        "pam-anx pam-mea pam-leg pam-sda pam-capa pam-p45 pam-p46 pam-paes pam-rec pass107n pass107q asmf pmf "
        "referral-20 referral-294 referral-29p referral-30 referral-31 referral-35 referral-5-3 referral-107i "
        "referral-16c1c referral-16c4 annual-reassessment usr clin-data-pub-rp clin-data-pub-fv paed-7-8-30 "
        "paed-29 paed-45 paed-46 article-58 notification-61-3 transfer-ma lifting-suspension withdrawal cep none "
        "article-18").split(' ');
    // A code must be known to two tables that are filled from different elements: EUSubmTypeNames
    // from EU_SUBMISSION_TYPE_NAMES and EUSubmTypes from eu_subm_types.
    for (const QString& t : types) {
        EXPECT_GE(settings->EUSubmTypeNames.IndexOf(t), 0) << t.toStdString();
        EXPECT_GE(settings->EUSubmTypes.IndexOf(t), 0) << t.toStdString();
    }
    for (const char* unit : {"initial", "validation-response", "response", "additional-info", "closing",
                             "consolidating", "corrigendum", "reformat", "re-examination"})
        EXPECT_GE(settings->EUSubmUnitTypeNames.IndexOf(unit), 0) << unit;
    for (const char* mode : {"single", "grouping", "worksharing"})
        EXPECT_GE(settings->EUSubmModeNames.IndexOf(mode), 0) << mode;
    for (const char* proc : {"centralised", "national", "mutual-recognition", "decentralised"})
        EXPECT_GE(settings->ProcedureTypeNames.IndexOf(proc), 0) << proc;
    for (const char* pic : {"spc", "annex2", "outer", "interpack", "impack", "other", "pl", "combined"})
        EXPECT_GE(settings->PicDocTypesList.IndexOf(pic), 0) << pic;
}

// The settings' EU table knows the submission types of every module-1
// version's list (1.4 "initial-maa", 2.0 "sob", 3.x "maa"), so a sequence of
// any version shows a display text, whichever version's list is loaded.
TEST_F(ShippedUserSettings, EuTableKnowsTheSubmissionTypesOfEveryVersion)
{
    const QString root = QStringLiteral(CORVANE_PROGRAM_DATA) + QStringLiteral("/system/SubmissionType/eu/");
    const QStringList versions = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Guards against a wrong path: entryList() of a missing folder is empty, and the loop would
    // then pass without checking anything.
    ASSERT_GE(versions.size(), 9);
    for (const QString& version : versions) {
        QFile f(root + version + QStringLiteral("/Submission-type.xml"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << version.toStdString();
        QXmlStreamReader xml(&f);
        int codes = 0;
        // atEnd() also turns true after a parse error, so a broken file ends the loop early. The
        // count after the loop fails if that happens before the 21st code.
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement() || xml.name() != QLatin1String("type"))
                continue;
            const QString code = xml.attributes().value(QLatin1String("code")).toString();
            ++codes;
            // The position found in the names also serves as the index into EUSubmTypeValueEX,
            // which works because the two lists are kept in step.
            const int i = settings->EUSubmTypeNames.IndexOf(code);
            EXPECT_GE(i, 0) << version.toStdString() << ": " << code.toStdString();
            // EXPECT_GE goes on after a failure, so an index of -1 has to be kept away from the
            // list.
            if (i >= 0) {
                EXPECT_FALSE(settings->EUSubmTypeValueEX[i].isEmpty()) << code.toStdString();
            }
        }
        EXPECT_GT(codes, 20) << version.toStdString();
    }
}

TEST_F(ShippedUserSettings, LeafAttributesAreLowerCase)
{
    for (int i = 0; i < settings->LeafAttrList.Count(); ++i)
        EXPECT_EQ(settings->LeafAttrList[i], settings->LeafAttrList[i].toLower());
    for (const char* a : {"id", "operation", "checksum", "xlink:href", "container_file"})
        EXPECT_GE(settings->LeafAttrList.IndexOf(a), 0) << a;
    // Attributes that describe a section are shown.
    for (const char* a : {"country", "xml:lang", "substance", "manufacturer"})
        EXPECT_EQ(settings->LeafAttrList.IndexOf(a), -1) << a;
}

TEST_F(ShippedUserSettings, FeatureTablesAreFilled)
{
    const TUS33Features& us = *settings->US33Feature;
    // The number in a failure message is the position in this array: 0 is ApplicantContactTypes, 9
    // is TelephoneNumberTypes. A list added here needs the loop bound raised as well.
    const int counts[] = {us.ApplicantContactTypes.Count(), us.ApplicationTypes.Count(), us.FormTypes.Count(),
                          us.PromotionalMaterialAudienceTypes.Count(), us.PromotionalMaterialDocTypes.Count(),
                          us.PromotionalMaterialTypes.Count(), us.SubmissionSubTypes.Count(),
                          us.SubmissionTypes.Count(), us.SupplementEffectiveDateTypes.Count(),
                          us.TelephoneNumberTypes.Count()};
    for (int i = 0; i < 10; ++i)
        EXPECT_GT(counts[i], 0) << "US 3.3 list #" << i;
    for (const TUS33SubmissionType* row : us.SubmissionTypes) {
        EXPECT_FALSE(row->Code.isEmpty());
        EXPECT_FALSE(row->Display.isEmpty());
        EXPECT_FALSE(row->Status.isEmpty());
        // A lookup that merely handed the code back would fail here, so the display text has to
        // differ from the code.
        EXPECT_NE(us.GetUS33SubmissionTypeDisp(row->Code), row->Code);
    }
    // The casts give the braced list one element type, so the AU 3.0 and AU 3.1 features can share
    // the loop through TAU30Features pointers.
    for (const TAU30Features* au : {static_cast<const TAU30Features*>(settings->AU30Feature.get()),
                                    static_cast<const TAU30Features*>(settings->AU31Feature.get())}) {
        EXPECT_FALSE(au->RegActivityLeads.IsEmpty());
        EXPECT_FALSE(au->SequenceDescriptions.IsEmpty());
    }
    EXPECT_FALSE(settings->THFeature->TH092Features.RegActivityLeads.IsEmpty());
    EXPECT_FALSE(settings->THFeature->TH10Features.RegActivityLeads.IsEmpty());
}

TEST_F(ShippedUserSettings, RenamingsAreComplete)
{
    // Of the nine lists only this one is required to have entries; the loop below passes over an
    // empty list without a check.
    ASSERT_FALSE(settings->CHeCTDSpecUniqueList.IsEmpty());
    for (const TObjectList<TeCTDSpec>* list :
         {&settings->CAeCTDSpecUniqueList, &settings->AUeCTDSpecUniqueList, &settings->GCeCTDSpecUniqueList,
          &settings->ZAeCTDSpecUniqueList, &settings->THeCTDSpecUniqueList, &settings->EUeCTDSpecUniqueList,
          &settings->USeCTDSpecUniqueList, &settings->CHeCTDSpecUniqueList, &settings->JOeCTDSpecUniqueList})
        for (const TeCTDSpec* renaming : *list) {
            EXPECT_TRUE(renaming->preVerSpecName.startsWith("m1"));
            EXPECT_TRUE(renaming->currVerSpecName.startsWith("m1"));
            EXPECT_NE(renaming->preVerSpecName, renaming->currVerSpecName);
            // The versions are texts, so this is character order: "1.4" comes before "2.0", and
            // two equal versions fail.
            EXPECT_LT(renaming->FromVersion, renaming->ToVersion);
        }
}

// ------------------------------------------------------------ made-up files

class UserSettingsReader : public ::testing::Test
{
protected:
    // Stores the body as UTF-8 in the test's own folder and returns the path. The default name is
    // reused, so a second call in one test replaces the first file. The QFile closes on return, so
    // the content is written out before the parser opens it.
    QString Write(const QString& body, const char* name = "UserSettings.xml")
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        // EXPECT is needed here, because gtest's ASSERT macros return without a value and do not
        // compile in a function that returns a QString.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(body.toUtf8());
        return path;
    }
    void Parse(const QString& body)
    {
        // The body is put in for %1 and not scanned again, so a "%s" inside it, as in the help
        // address, arrives unchanged.
        ParseUserSettings(settings, Write(QStringLiteral("<?xml version=\"1.0\"?>\n<Settings>%1</Settings>").arg(body)));
    }
    QTemporaryDir dir;
    TSettings settings;
    // Attached before the test body runs, so messages from several parses in one test add up here.
    LogCapture log;
};

TEST_F(UserSettingsReader, MissingFileLeavesEverythingEmptyAndLogsNothing)
{
    // Put in beforehand to show that the tables are emptied even when there is no file to read.
    settings.EUSubmTypes.Add("stale");
    ParseUserSettings(settings, dir.filePath("absent.xml"));
    EXPECT_TRUE(settings.EUSubmTypes.IsEmpty());
    EXPECT_TRUE(settings.LanguageFolderName.isEmpty());
    EXPECT_TRUE(settings.LanguagesList.IsEmpty());
    EXPECT_EQ(log.Count(log4cplus::WARN_LOG_LEVEL), 0);
    EXPECT_EQ(log.Count(log4cplus::ERROR_LOG_LEVEL), 0);
}

TEST_F(UserSettingsReader, FileWithoutSectionsGivesEmptyTablesAndAWarning)
{
    Parse("");
    EXPECT_TRUE(settings.EUAgencyCodes.IsEmpty());
    EXPECT_TRUE(settings.US33Feature->IsEmpty());
    EXPECT_TRUE(settings.LanguageFileName.isEmpty());
    EXPECT_EQ(log.Count(log4cplus::ERROR_LOG_LEVEL), 0);
    // An existing file with an empty root is worth one warning, while a missing file is passed
    // over silently.
    EXPECT_EQ(log.Count(log4cplus::WARN_LOG_LEVEL), 1);
}

TEST_F(UserSettingsReader, TextThatIsNotXmlIsAnErrorNotACrash)
{
    // Goes around Parse(), which would wrap the text in a valid root element and so hide the
    // error.
    ParseUserSettings(settings, Write("this is not XML at all"));
    EXPECT_TRUE(settings.EUSubmTypes.IsEmpty());
    EXPECT_EQ(log.Count(log4cplus::ERROR_LOG_LEVEL), 1);
    EXPECT_TRUE(log.Errors().startsWith("Error occured in ParseUserSettings(): "));
}

TEST_F(UserSettingsReader, UnknownAndWronglyCasedElementsAreSkipped)
{
    // Element names are matched with regard to case: "Languages" and "EU_agency_codes" are passed
    // over, "EU_AGENCY_CODES" is read. The skipped spellings hold valid entries, so a wrong match
    // would show up as an extra entry.
    Parse("<Languages><l name=\"en\">English</l></Languages>"
          "<EU_agency_codes><c>EU-EMA</c></EU_agency_codes>"
          "<something-else><c>x</c></something-else>"
          "<EU_AGENCY_CODES><c>EU-EMA</c></EU_AGENCY_CODES>");
    EXPECT_TRUE(settings.LanguagesList.IsEmpty());
    EXPECT_EQ(settings.EUAgencyCodes.ToStringList(), QStringList{"EU-EMA"});
}

TEST_F(UserSettingsReader, RepeatedElementsAccumulateAndTheLastTextWins)
{
    // A list grows with each repeated element in file order, giving maa, var-type1a, renewal. A
    // plain text is overwritten, so "first/" gives way to "languages/".
    Parse("<eu_subm_types><t>maa</t><t>var-type1a</t></eu_subm_types>"
          "<LANGUAGE_FOLDER_NAME>first/</LANGUAGE_FOLDER_NAME>"
          "<eu_subm_types><t>renewal</t></eu_subm_types>"
          "<LANGUAGE_FOLDER_NAME>languages/</LANGUAGE_FOLDER_NAME>"
          "<languages><l name=\"en\">English</l></languages>"
          "<languages><l name=\"zh-CN\">Chinese</l></languages>");
    EXPECT_EQ(settings.EUSubmTypes.ToStringList(), (QStringList{"maa", "var-type1a", "renewal"}));
    EXPECT_EQ(settings.LanguageFolderName, "languages/");
    ASSERT_EQ(settings.LanguagesList.Count(), 2);
    EXPECT_EQ(settings.LanguagesList[1]->LanguageName, "zh-CN");
}

TEST_F(UserSettingsReader, EmptyEntriesKeepCodesAndDisplaysInStep)
{
    // The empty second value has to keep its place. If it were dropped, "Renewal" would move from
    // index 2 to 1 and var-type1a would be shown as "Renewal".
    Parse("<EU_SUBMISSION_TYPE_NAMES><n>maa</n><n>var-type1a</n><n>renewal</n></EU_SUBMISSION_TYPE_NAMES>"
          "<EU_SUBMISSION_TYPE_VALUES_EX><v>MAA</v><v/><v>Renewal</v></EU_SUBMISSION_TYPE_VALUES_EX>"
          "<lang_codes><c>en</c><c>   </c><c>fr</c></lang_codes>");
    ASSERT_EQ(settings.EUSubmTypeValueEX.Count(), 3);
    const int i = settings.EUSubmTypeNames.IndexOf("var-type1a");
    ASSERT_EQ(i, 1);
    EXPECT_EQ(settings.EUSubmTypeValueEX[i], "");
    EXPECT_EQ(settings.EUSubmTypeValueEX[2], "Renewal");
    // Blanks alone count as empty: the middle entry becomes "" but still takes up index 1.
    EXPECT_EQ(settings.LangCodeList.ToStringList(), (QStringList{"en", "", "fr"}));
}

TEST_F(UserSettingsReader, CommentsAddNoEntries)
{
    // Comments stand before, between and inside entries here. They neither add an entry nor spoil
    // the text around them: "Grouping<!-- inside -->" reads as "Grouping".
    Parse("<!-- top -->"
          "<eu_subm_mode><m>single</m><!-- between --><m>grouping</m></eu_subm_mode>"
          "<eu_subm_mode_disp><!-- first --><d>Single</d><d>Grouping<!-- inside --></d></eu_subm_mode_disp>"
          "<OnlineHelpURL><!-- c -->https://help.example.org/%s/%s/</OnlineHelpURL>");
    EXPECT_EQ(settings.EUSubmModeNames.ToStringList(), (QStringList{"single", "grouping"}));
    EXPECT_EQ(settings.EUSubmModeValue.ToStringList(), (QStringList{"Single", "Grouping"}));
    EXPECT_EQ(settings.OnlineHelpURL, "https://help.example.org/%s/%s/");
}

TEST_F(UserSettingsReader, ObjectEntriesTakeTheirAttributes)
{
    // Different shapes of entry in one file. In UISettingName the child's element name becomes the
    // list text and its content the FileName of the attached object; the other tables here take
    // their values from attributes.
    Parse("<UISettingName><Configuration>config.xml</Configuration></UISettingName>"
          "<pic-doc-type><e code=\"spc\" display=\"SmPC\"/></pic-doc-type>"
          "<EU_SECTION_CHANGE_HISTORY><e from=\"m1-old\" to=\"m1-new\" fromversion=\"1.4\" toversion=\"2.0\"/>"
          "</EU_SECTION_CHANGE_HISTORY>"
          "<us33-application-type><e code=\"a1\" display=\"NDA\" status=\"active\" usingtype=\"7\"/>"
          "<e code=\"a2\" display=\"ANDA\" status=\"active\" usingtype=\"seven\"/>"
          "<e code=\"a3\" display=\"BLA\" status=\"active\" usingtype=\"1.5\"/></us33-application-type>"
          "<th092-reg-activity-lead><e code=\"nd\" display=\"New Drug\"/></th092-reg-activity-lead>"
          "<au31-sequence-description><e code=\"initial\" display=\"Initial\"/></au31-sequence-description>");
    ASSERT_EQ(settings.UISettingNames.Count(), 1);
    EXPECT_EQ(settings.UISettingNames[0], "Configuration");
    EXPECT_EQ(settings.UISettingNames.ObjectAs<TUISetting>(0)->FileName, "config.xml");
    ASSERT_EQ(settings.PicDocTypesList.IndexOf("spc"), 0);
    EXPECT_EQ(settings.PicDocTypesList.ObjectAs<TPicDocType>(0)->Display, "SmPC");
    ASSERT_EQ(settings.EUeCTDSpecUniqueList.Count(), 1);
    const TeCTDSpec* renaming = settings.EUeCTDSpecUniqueList[0];
    EXPECT_EQ(renaming->preVerSpecName, "m1-old");
    EXPECT_EQ(renaming->currVerSpecName, "m1-new");
    EXPECT_EQ(renaming->FromVersion, "1.4");
    EXPECT_EQ(renaming->ToVersion, "2.0");
    ASSERT_EQ(settings.US33Feature->ApplicationTypes.Count(), 3);
    EXPECT_EQ(settings.US33Feature->ApplicationTypes[0]->UsingType, 7);
    // A usingtype that is present but no whole number, such as "seven" or "1.5", becomes 0 and its
    // row is kept. A missing one ends the reading instead, as EveryRequiredAttributeIsChecked
    // shows.
    EXPECT_EQ(settings.US33Feature->ApplicationTypes[1]->UsingType, 0);
    EXPECT_EQ(settings.US33Feature->ApplicationTypes[2]->UsingType, 0);
    EXPECT_EQ(settings.US33Feature->GetUS33ApplicationTypeDisp("a2"), "ANDA");
    EXPECT_EQ(settings.THFeature->TH092Features.GetRegAcitvityLeadDisplay("nd"), "New Drug");
    // Filling the th092 table must leave the th10 one alone, just as au31 data must not end up in
    // AU30Feature.
    EXPECT_TRUE(settings.THFeature->TH10Features.IsEmpty());
    EXPECT_EQ(settings.AU31Feature->GetSeqDescDisplay("initial"), "Initial");
    EXPECT_TRUE(settings.AU30Feature->IsEmpty());
}

TEST_F(UserSettingsReader, MissingRequiredAttributeEndsTheReadingThere)
{
    // The second language has no name. English was stored before it and stays, Deutsch is not
    // reached although it is complete, and neither is the ca_subm_types element that follows.
    Parse("<eu_subm_types><t>maa</t></eu_subm_types>"
          "<TOClanguages><l name=\"en\">English</l><l>French</l><l name=\"de\">Deutsch</l></TOClanguages>"
          "<ca_subm_types><t>NDS</t></ca_subm_types>");
    EXPECT_EQ(settings.EUSubmTypes.Count(), 1);
    ASSERT_EQ(settings.TocLanguagesList.Count(), 1);
    EXPECT_EQ(settings.TocLanguagesList[0]->LanguageName, "en");
    EXPECT_TRUE(settings.CASubmTypes.IsEmpty());
    EXPECT_EQ(log.Count(log4cplus::ERROR_LOG_LEVEL), 1);
    EXPECT_TRUE(log.Errors().startsWith("Error occured in ParseUserSettings(): "));
    // The message has to mention the attribute that was not found.
    EXPECT_TRUE(log.Errors().contains("name"));
}

TEST_F(UserSettingsReader, EveryRequiredAttributeIsChecked)
{
    struct Case
    {
        const char* element;
        const char* entry;
    };
    // The us33-application-type row, for instance, leaves out usingtype, and the last row leaves
    // out toversion.
    const Case cases[] = {
        {"us33-form-type", "<e code=\"c\" display=\"d\"/>"},
        {"us33-application-type", "<e code=\"c\" display=\"d\" status=\"s\"/>"},
        {"au30-reg-activity-lead", "<e code=\"c\"/>"},
        {"th10-reg-activity-lead", "<e display=\"d\"/>"},
        {"pic-doc-type", "<e code=\"c\"/>"},
        {"languages", "<l>English</l>"},
        {"JO_SECTION_CHANGE_HISTORY", "<e from=\"a\" to=\"b\" fromversion=\"1\"/>"},
    };
    for (const Case& c : cases) {
        // New for each row, so a table filled by one row cannot affect the checks of the next.
        TSettings s;
        // The fixture's own log hears these messages too and adds them up over the rows, so a row
        // needs its own count.
        LogCapture local;
        // Both %1 marks take the element name. OnlineHelpURL follows the incomplete entry as a
        // probe: it stays empty only if reading ended before it.
        ParseUserSettings(s, Write(QStringLiteral("<S><%1>%2</%1><OnlineHelpURL>x</OnlineHelpURL></S>")
                                       .arg(QString::fromLatin1(c.element), QString::fromLatin1(c.entry))));
        EXPECT_EQ(local.Count(log4cplus::ERROR_LOG_LEVEL), 1) << c.element;
        EXPECT_TRUE(s.OnlineHelpURL.isEmpty()) << c.element;
        // The incomplete entry itself must not be stored either, so the tables the rows aim at
        // have to be empty.
        EXPECT_TRUE(s.US33Feature->IsEmpty() && s.AU30Feature->IsEmpty() && s.THFeature->IsEmpty()
                    && s.PicDocTypesList.IsEmpty() && s.LanguagesList.IsEmpty() && s.JOeCTDSpecUniqueList.IsEmpty())
            << c.element;
    }
}

TEST_F(UserSettingsReader, ReadingAgainReplacesTheTables)
{
    const QString path = Write("<S><eu_subm_types><t>maa</t></eu_subm_types>"
                               "<languages><l name=\"en\">English</l></languages>"
                               "<au31-reg-activity-lead><e code=\"c\" display=\"d\"/></au31-reg-activity-lead></S>");
    // The second call starts from emptied tables, so the counts stay at 1. Otherwise they would
    // reach 2, just as repeated elements add up within a single file.
    ParseUserSettings(settings, path);
    ParseUserSettings(settings, path);
    EXPECT_EQ(settings.EUSubmTypes.Count(), 1);
    EXPECT_EQ(settings.LanguagesList.Count(), 1);
    EXPECT_EQ(settings.AU31Feature->RegActivityLeads.Count(), 1);
}

TEST_F(UserSettingsReader, ReadsTheRootsChildrenOnly)
{
    // An unknown element is skipped together with its contents, so the known element nested in it
    // is not read.
    Parse("<group><eu_subm_types><t>maa</t></eu_subm_types></group>");
    EXPECT_TRUE(settings.EUSubmTypes.IsEmpty());
}

} // namespace
