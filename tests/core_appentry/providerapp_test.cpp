/*
 * Checks how ReadApplicationFolder turns a path on disk into one entry with format, ID, region,
 * description and the list of other applications' sequences. Stored fixtures and samples cover
 * whole dossiers, while the later cases build small folders in a temporary directory from the XML
 * builder functions below. In a built folder each sequence has an index.xml that refers to a
 * regional file, and the expected values show which sequence and which node decide. When nothing
 * gives an ID, the folder name is expected. The last case covers the ordering of entries by opened
 * time.
 */
#include "core/appentry/providerapp.h"

#include "core/settings/settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cctype>
#include <ostream>
#include <thread>
#include <vector>

namespace {

// The macros must expand to string literals, because they are joined with the text beside them at
// compile time. Both roots end in a slash, so a folder name can be appended directly.
const QString kData = QStringLiteral(CORVANE_TEST_DATA "/appentry/");
const QString kSamples = QStringLiteral(CORVANE_SAMPLES "/");

// Has to return void, because ASSERT_TRUE leaves the function with a plain return. A failed open
// is reported here, but the calling test goes on.
void writeFile(const QString& path, const QByteArray& content)
{
    // Opening a QFile does not create directories, so the parents are made first. That allows
    // paths such as "e/deep/DOSSIER.XML" in one call.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // WriteOnly empties an existing file, which lets a test replace a regional file between two
    // reads. The QFile destructor closes and flushes it before the caller reads the folder.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// Smallest index.xml with one module 1 leaf. The reference is inserted as it stands, so it must
// already be valid attribute text.
QByteArray backbone(const QByteArray& href)
{
    return "<?xml version=\"1.0\"?>\n"
           "<ectd:ectd xmlns:ectd=\"http://www.ich.org/ectd\" xmlns:xlink=\"http://www.w3c.org/1999/xlink\">\n"
           "  <m1-administrative-information-and-prescribing-information>\n"
           "    <leaf ID=\"a\" operation=\"new\" xlink:href=\""
           + href
           + "\"><title>m1</title></leaf>\n"
             "  </m1-administrative-information-and-prescribing-information>\n"
             "</ectd:ectd>\n";
}

// The content is raw XML placed inside the single envelope, so a test can pass several sibling
// elements at once, or leave some out to see what happens without them.
QByteArray euRegional(const QByteArray& envelopeContent)
{
    return "<?xml version=\"1.0\"?>\n<eu:eu-backbone xmlns:eu=\"http://europa.eu.int\"><eu-envelope><envelope>"
           + envelopeContent + "</envelope></eu-envelope><m1-eu/></eu:eu-backbone>\n";
}

// A US 3.3 regional file; each application is (number, sequence, attribute text or null for none).
struct TUsApp
{
    // The texts are borrowed pointers, given as string literals by the tests. Number and Sequence
    // must not be null, since both are appended without a check.
    const char* Number;
    const char* Sequence;
    const char* ContainingFiles;
};
// Applications are written in the order given, and tests index the resulting list by that order.
// The sequence number is the one inside the XML and need not match the folder name: folder 0000
// can hold sequence "0007".
QByteArray us33Regional(const std::vector<TUsApp>& apps)
{
    QByteArray set;
    for (const TUsApp& a : apps) {
        set += "<application";
        // Tests the pointer and not the text: "" still writes an empty attribute, while null
        // writes none. Both forms are cases of their own in TruthTexts.
        if (a.ContainingFiles)
            set += QByteArray(" application-containing-files=\"") + a.ContainingFiles + "\"";
        set += QByteArray("><application-information><application-number>") + a.Number
               + "</application-number></application-information><submission-information><sequence-number>"
               + a.Sequence + "</sequence-number></submission-information></application>";
    }
    // The version on the root sets this file apart from the one usOldRegional builds. The
    // description is always "grouped", so a test can tell whether it was taken from here.
    return "<?xml version=\"1.0\"?>\n<fda-regional:fda-regional xmlns:fda-regional=\"http://www.ich.org/fda\" "
           "dtd-version=\"3.3\"><admin><applicant-info><submission-description>grouped</submission-description>"
           "</applicant-info><application-set>"
           + set + "</application-set></admin></fda-regional:fda-regional>\n";
}

// Form before 3.3: there is no application set, the number sits under product-description and the
// description under application-information. One file therefore names just one application.
QByteArray usOldRegional(const QByteArray& number, const QByteArray& description)
{
    return "<?xml version=\"1.0\"?>\n<fda-regional:fda-regional xmlns:fda-regional=\"http://www.ich.org/fda\" "
           "dtd-version=\"2.01\"><admin><product-description><application-number>"
           + number + "</application-number></product-description><application-information><submission-description>"
           + description + "</submission-description></application-information></admin></fda-regional:fda-regional>\n";
}

// Code, country and application ID all come before the first document entry, and the cut-off test
// relies on that order. The expected entry ID joins two of them: "EA-4" and "AM" give "EA-4 AM".
QByteArray eaeuDossier(const QByteArray& code, const QByteArray& appId, const QByteArray& country)
{
    return "<?xml version=\"1.0\"?>\n<doc:DrugRegistrationDocDossierContentDetails xmlns:doc=\"urn:d\" "
           "xmlns:csdo=\"urn:c\" xmlns:hcsdo=\"urn:h\" xmlns:hccdo=\"urn:hc\"><csdo:EDocCode>"
           + code + "</csdo:EDocCode><csdo:UnifiedCountryCode>" + country
           + "</csdo:UnifiedCountryCode><hcsdo:ApplicationId>" + appId
           + "</hcsdo:ApplicationId><hccdo:RegistrationDossierDocDetails><hcsdo:SubmissionSequence>0001"
             "</hcsdo:SubmissionSequence></hccdo:RegistrationDossierDocDetails>"
             "</doc:DrugRegistrationDocDossierContentDetails>\n";
}

// Gives each test its own temporary directory, which QTemporaryDir removes together with its
// content. The application folder has a fixed name, so "app-folder" as an ID shows that no file
// supplied one.
class AppFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test writes
        // to an invalid path.
        ASSERT_TRUE(tmp.isValid());
        app = tmp.path() + QStringLiteral("/app-folder");
        QDir().mkpath(app);
    }
    // Writes one sequence folder. The regional file goes to m1/r.xml whatever the reference says,
    // so another href gives a reference to a file that does not exist.
    void sequence(const QString& seq, const QByteArray& regional, const QByteArray& href = "m1/r.xml")
    {
        writeFile(app + "/" + seq + "/index.xml", backbone(href));
        // Empty content means no regional file at all, not an empty one.
        if (!regional.isEmpty())
            writeFile(app + "/" + seq + "/m1/r.xml", regional);
    }
    QTemporaryDir tmp;
    QString app;
};

} // namespace

// ---------------------------------------------------------------- fixtures per region

struct TRegionCase
{
    // Folder below kData; it also supplies the test name and the text printed on failure. The
    // other members are the expected values, with "" where no description should be found.
    const char* Folder;
    const char* ID;
    const char* Region;
    const char* Description;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TRegionCase. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const TRegionCase& c, std::ostream* os)
{
    *os << c.Folder;
}

// Takes nothing from AppFolderTest, because these cases read stored folders and write nothing.
class RegionFixture : public ::testing::TestWithParam<TRegionCase>
{
};

TEST_P(RegionFixture, EntryFromRegionalFile)
{
    const TRegionCase& c = GetParam();
    const QString folder = kData + QString::fromUtf8(c.Folder);
    const auto entry = ReadApplicationFolder(folder);
    // Fatal, because the lines below dereference the entry.
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->Format, QStringLiteral("eCTD"));
    EXPECT_EQ(entry->ID, QString::fromUtf8(c.ID));
    EXPECT_EQ(entry->Region, QString::fromUtf8(c.Region));
    EXPECT_EQ(entry->Description, QString::fromUtf8(c.Description));
    // The path must come back exactly as it was passed in.
    EXPECT_EQ(entry->PathOrURL, folder);
    // Two invalid times compare equal, so this line alone would pass for a missing folder. The
    // next check rules that out.
    EXPECT_EQ(entry->LastModifyDateTime, QFileInfo(folder).lastModified());
    EXPECT_TRUE(entry->LastModifyDateTime.isValid());
    EXPECT_TRUE(entry->MyOtherSequencesList.IsEmpty());
    EXPECT_TRUE(entry->OpenedDatetime.isEmpty());
    EXPECT_FALSE(entry->IsInFavorites);
    EXPECT_FALSE(entry->isPrimaryApplication);
}

INSTANTIATE_TEST_SUITE_P(
    Regions, RegionFixture,
    ::testing::Values(
        // 0000 decides; 0001 is not read.
        TRegionCase{"eu", "EMEA/H/C/004711", "EU", "Initial application"},
        // Before 3.3 the first US sequence decides.
        TRegionCase{"us-2.01", "022814", "US", "Original NDA"},
        TRegionCase{"ca", "e123456", "CA", "New Drug Submission"},
        // The description path names the other root, so none is found.
        TRegionCase{"ca-hcsc", "100987", "CA", ""},
        // "12345678-0000" without its last five characters.
        TRegionCase{"jp", "12345678", "JP", ""},
        // Prefix without a namespace declaration; the first of two numbers.
        TRegionCase{"ch", "65432", "CH", "Neuzulassung"},
        // Thai files never give the ID: the folder name does.
        TRegionCase{"th", "th", "TH", "New application"},
        // Reference "m1/AU/AU-Regional.xml" found as "m1/au/au-regional.xml"; no settings: the code.
        TRegionCase{"au", "e001234", "AU", "seq-desc-01"},
        TRegionCase{"za", "A40/1.2/0917", "ZA", "New registration"},
        // Reference "./m1/za/../gc/gc-regional.xml" normalised without the missing "za" folder.
        TRegionCase{"gc", "GCC-2020-118", "GC", "New drug application"},
        TRegionCase{"tw", "TW-55021", "TW", "New drug"},
        TRegionCase{"cn", "CXHS2100017", "CN", "Initial registration"},
        TRegionCase{"jo", "JO-3301", "JO", "Registration"},
        TRegionCase{"kr", "2023-0042", "KR", "Kavelin"}),
    [](const ::testing::TestParamInfo<TRegionCase>& info) {
        // Test names may hold only letters, digits and underscores, and must differ within the
        // suite. "us-2.01" becomes "us_2_01" and "ca-hcsc" becomes "ca_hcsc", so a new folder must
        // not collapse into a name already used.
        std::string name = info.param.Folder;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// From 3.3 on a file can group several applications, so reading goes on past the first sequence.
// Each of the two folders adds two other applications, which makes four.
TEST(AppEntryFixtures, Us33SecondarySequencesOfEverySequence)
{
    const QString folder = kData + "us-3.3";
    const auto entry = ReadApplicationFolder(folder);
    EXPECT_EQ(entry->Format, "eCTD");
    EXPECT_EQ(entry->Region, "US");
    // The second application holds the files; the first sequence gives ID and description.
    EXPECT_EQ(entry->ID, "204455");
    EXPECT_EQ(entry->Description, "Grouped labeling supplement 0000");

    struct TExpected
    {
        const char* App;
        const char* Seq;
        const char* Folder;
    };
    // Order matters: folder by folder, and within a file in document order. Folder is the sequence
    // of this application that carries the grouped submission, so "0040" of 201100 is found in
    // 0000.
    const TExpected expected[] = {{"201100", "0040", "0000"},
                                  {"206600", "0012", "0000"},
                                  {"201100", "0041", "0001"},
                                  {"206600", "0013", "0001"}};
    // Fatal, so that the loop cannot index past the end of a shorter list.
    ASSERT_EQ(entry->MyOtherSequencesList.Count(), 4);
    for (int i = 0; i < 4; ++i) {
        const TSecondarySequence* s = entry->MyOtherSequencesList[i];
        EXPECT_EQ(s->ApplicationNum, expected[i].App) << i;
        EXPECT_EQ(s->SequenceNum, expected[i].Seq) << i;
        EXPECT_EQ(s->SequencePath, folder + "/" + expected[i].Folder) << i;
    }
}

// The same folder without settings yields the bare code "seq-desc-01", as the "au" case above
// expects. With settings the matching display text takes its place.
TEST(AppEntryFixtures, AUDescriptionShownThroughSettings)
{
    TSettings settings;
    // A non-matching entry comes first, so taking the first description instead of comparing codes
    // would give "Other" and fail.
    auto* other = settings.AU30Feature->SequenceDescriptions.Emplace();
    other->Code = "seq-desc-02";
    other->Display = "Other";
    auto* desc = settings.AU30Feature->SequenceDescriptions.Emplace();
    desc->Code = "seq-desc-01";
    desc->Display = "Initial evaluation";
    const auto entry = ReadApplicationFolder(kData + "au", &settings);
    EXPECT_EQ(entry->Description, "Initial evaluation");
}

// A NeeS folder gives neither region nor description, and its ID is the folder name.
TEST(AppEntryFixtures, NeeSFolder)
{
    const auto entry = ReadApplicationFolder(kData + "nees");
    EXPECT_EQ(entry->Format, "NeeS");
    EXPECT_EQ(entry->ID, "nees");
    EXPECT_TRUE(entry->Region.isEmpty());
    EXPECT_TRUE(entry->Description.isEmpty());
    EXPECT_TRUE(entry->LastModifyDateTime.isValid());
}

TEST(AppEntryFixtures, EAEUFolderNamedByItsFirstDossier)
{
    const QString folder = kData + "eaeu";
    const auto entry = ReadApplicationFolder(folder);
    EXPECT_EQ(entry->Format, "EAEU");
    EXPECT_EQ(entry->Region, "EAEU");
    // Application number and country code of the first dossier in name order (2021/...).
    EXPECT_EQ(entry->ID, "EA-2021-0117 KZ");
    EXPECT_EQ(entry->PathOrURL, folder);
    EXPECT_TRUE(entry->Description.isEmpty());
    // Unlike eCTD and NeeS folders, an EAEU entry is expected without a modification time, even
    // though the folder exists.
    EXPECT_FALSE(entry->LastModifyDateTime.isValid());
}

// The path may also name a single dossier file. Its own number and country are used, not those of
// the 2021 dossier that names the whole folder.
TEST(AppEntryFixtures, EAEUDossierFile)
{
    const QString file = kData + "eaeu/2022/dossier-0002.xml";
    const auto entry = ReadApplicationFolder(file);
    EXPECT_EQ(entry->Format, "EAEU");
    EXPECT_EQ(entry->ID, "EA-2022-0999 BY");
    EXPECT_EQ(entry->PathOrURL, file);
}

// The trailing slash is deliberate: QFileInfo::fileName returns an empty text for such a path, yet
// the ID must be "plain". PathOrURL keeps the slash. With no sequences to read, the format is
// still "eCTD".
TEST(AppEntryFixtures, FolderThatIsNoApplication)
{
    const auto entry = ReadApplicationFolder(kData + "plain/");
    EXPECT_EQ(entry->Format, "eCTD");
    EXPECT_EQ(entry->ID, "plain");
    EXPECT_TRUE(entry->Region.isEmpty());
    EXPECT_TRUE(entry->Description.isEmpty());
    EXPECT_EQ(entry->PathOrURL, kData + "plain/");
}

// Results from parallel reads must equal those read one after another beforehand. Four threads
// with five rounds over five folders make 100 reads, spread over the different formats.
TEST(AppEntryFixtures, FoldersAreReadTheSameFromSeveralThreads)
{
    const QStringList folders = {kData + "eu", kData + "us-3.3", kData + "eaeu", kData + "nees", kData + "kr"};
    QStringList serial;
    for (const QString& f : folders) {
        const auto e = ReadApplicationFolder(f);
        serial << e->Format + "|" + e->ID + "|" + e->Region + "|" + QString::number(e->MyOtherSequencesList.Count());
    }
    // Sized before the threads start, so each one writes only to its own element and needs no
    // lock. Growing the vector while they run would move the elements.
    std::vector<QStringList> results(4);
    // Each thread takes t by value, since the loop changes it, and the rest by reference. Those
    // locals outlive the threads because all are joined below.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round)
                for (const QString& f : folders) {
                    const auto e = ReadApplicationFolder(f);
                    // Only the first round is recorded, which leaves five texts per thread, the
                    // same length as the serial list. Later rounds just add load.
                    if (round == 0)
                        results[t] << e->Format + "|" + e->ID + "|" + e->Region + "|"
                                          + QString::number(e->MyOtherSequencesList.Count());
                }
        });
    // Joining comes before the comparison, so the results are complete. Destroying a thread that
    // is still joinable would also end the program.
    for (auto& th : threads)
        th.join();
    for (const QStringList& r : results)
        EXPECT_EQ(r, serial);
}

// ---------------------------------------------------------------- samples

TEST(AppEntrySamples, EuApp)
{
    const auto entry = ReadApplicationFolder(kSamples + "eu-app");
    EXPECT_EQ(entry->Format, "eCTD");
    EXPECT_EQ(entry->Region, "EU");
    // An EU 3.0.1 envelope has neither "application/number" nor "submission/tracking/number".
    EXPECT_EQ(entry->ID, "eu-app");
    // The description does not depend on the ID: it is still found although the ID had to come
    // from the folder name.
    EXPECT_EQ(entry->Description, "Initial marketing authorisation application");
    EXPECT_TRUE(entry->MyOtherSequencesList.IsEmpty());
}

TEST(AppEntrySamples, UsApp)
{
    const auto entry = ReadApplicationFolder(kSamples + "us-app");
    EXPECT_EQ(entry->Format, "eCTD");
    EXPECT_EQ(entry->Region, "US");
    EXPECT_EQ(entry->ID, "299871");
    // One application per sequence: the first sequence gives the description.
    EXPECT_EQ(entry->Description, "Original new drug application");
    // A lone application counts as this one even without the attribute, so nothing is left over
    // for the list.
    EXPECT_TRUE(entry->MyOtherSequencesList.IsEmpty());
}

// ---------------------------------------------------------------- built folders

struct TContainingCase
{
    const char* Attribute; // null: no attribute
    // Whether the attribute text is expected to count as true.
    bool Holds;
};

// AppFolderTest already derives from ::testing::Test, so the parameter comes from
// WithParamInterface. TestWithParam would bring in a second Test base.
class ContainingFiles : public AppFolderTest, public ::testing::WithParamInterface<TContainingCase>
{
};

TEST_P(ContainingFiles, DecidesWhichApplicationIsThisOne)
{
    // Two applications are needed, because a single one is accepted without any attribute. The
    // second never has it, so the text under test alone decides.
    sequence("0000", us33Regional({{"111111", "0007", GetParam().Attribute}, {"222222", "0003", nullptr}}));
    const auto entry = ReadApplicationFolder(app);
    if (GetParam().Holds) {
        EXPECT_EQ(entry->ID, "111111");
        EXPECT_EQ(entry->Description, "grouped");
        ASSERT_EQ(entry->MyOtherSequencesList.Count(), 1);
        EXPECT_EQ(entry->MyOtherSequencesList[0]->ApplicationNum, "222222");
        EXPECT_EQ(entry->MyOtherSequencesList[0]->SequenceNum, "0003");
        EXPECT_EQ(entry->MyOtherSequencesList[0]->SequencePath, app + "/0000");
    } else {
        // No application holds the files: both are other applications' sequences.
        EXPECT_EQ(entry->ID, "app-folder");
        EXPECT_TRUE(entry->Description.isEmpty());
        // Fatal, since both elements are read next.
        ASSERT_EQ(entry->MyOtherSequencesList.Count(), 2);
        EXPECT_EQ(entry->MyOtherSequencesList[0]->ApplicationNum, "111111");
        EXPECT_EQ(entry->MyOtherSequencesList[1]->ApplicationNum, "222222");
    }
    EXPECT_EQ(entry->Region, "US");
}

// The word "true" counts in any letter case, and so does a whole number other than zero, hence
// "-3". Other words, an empty text and a missing attribute do not count.
INSTANTIATE_TEST_SUITE_P(TruthTexts, ContainingFiles,
                         ::testing::Values(TContainingCase{"true", true}, TContainingCase{"TRUE", true},
                                           TContainingCase{"True", true}, TContainingCase{"1", true},
                                           TContainingCase{"-3", true}, TContainingCase{"0", false},
                                           TContainingCase{"false", false}, TContainingCase{"yes", false},
                                           TContainingCase{"", false}, TContainingCase{nullptr, false}));

// The second application is an empty element. It must still be listed, with empty texts, rather
// than be dropped.
TEST_F(AppFolderTest, Us33SecondaryWithoutNumbersGivesEmptyTexts)
{
    writeFile(app + "/0000/index.xml", backbone("m1/r.xml"));
    writeFile(app + "/0000/m1/r.xml",
              "<fda-regional:fda-regional dtd-version=\"3.3\"><admin><application-set>"
              "<application application-containing-files=\"true\"><application-information><application-number>"
              "500</application-number></application-information></application>"
              "<application/></application-set></admin></fda-regional:fda-regional>");
    const auto entry = ReadApplicationFolder(app);
    EXPECT_EQ(entry->ID, "500");
    ASSERT_EQ(entry->MyOtherSequencesList.Count(), 1);
    EXPECT_TRUE(entry->MyOtherSequencesList[0]->ApplicationNum.isEmpty());
    EXPECT_TRUE(entry->MyOtherSequencesList[0]->SequenceNum.isEmpty());
}

TEST_F(AppFolderTest, Us33IdFromFirstSequenceThatGivesOne)
{
    // 0000: none holds the files, so no ID yet; 0001 has a single application.
    sequence("0000", us33Regional({{"111", "0001", "false"}, {"222", "0002", "0"}}));
    sequence("0001", us33Regional({{"333", "0001", nullptr}}));
    sequence("0002", us33Regional({{"444", "0001", nullptr}}));
    const auto entry = ReadApplicationFolder(app);
    EXPECT_EQ(entry->ID, "333");
    // Both entries come from 0000. The lone applications of 0001 and 0002 are not listed as
    // others, and 444 does not replace the ID 333 found earlier.
    EXPECT_EQ(entry->MyOtherSequencesList.Count(), 2);
}

// An older file in the middle ends the visit. Its own number 888 and description "later" are not
// used, because 0000 has already given an ID.
TEST_F(AppFolderTest, UsBefore33AfterAnIdStopsWithoutNewValues)
{
    sequence("0000", us33Regional({{"777", "0000", nullptr}}));
    sequence("0001", usOldRegional("888", "later"));
    sequence("0002", us33Regional({{"1", "0", "true"}, {"999", "0005", nullptr}}));
    const auto entry = ReadApplicationFolder(app);
    EXPECT_EQ(entry->ID, "777");
    EXPECT_EQ(entry->Description, "grouped");
    // The visit ended at 0001, so 0002's other application is not listed.
    EXPECT_TRUE(entry->MyOtherSequencesList.IsEmpty());
}

// Without a version the number "1" in 0000 is ignored, and reading goes on to 0001 instead of
// stopping.
TEST_F(AppFolderTest, UsWithoutVersionGoesOnToTheNextSequence)
{
    sequence("0000", "<fda-regional:fda-regional><admin><product-description><application-number>1"
                     "</application-number></product-description></admin></fda-regional:fda-regional>");
    sequence("0001", usOldRegional("022000", "second"));
    const auto entry = ReadApplicationFolder(app);
    EXPECT_EQ(entry->Region, "US");
    EXPECT_EQ(entry->ID, "022000");
    EXPECT_EQ(entry->Description, "second");
}

// The usual description node under application-information is absent here, so the one under
// applicant-info is used.
TEST_F(AppFolderTest, UsOldDescriptionFallsBackToApplicantInfo)
{
    sequence("0000", "<fda-regional:fda-regional dtd-version=\"2.01\"><admin><applicant-info><submission-description>"
                     "from applicant</submission-description></applicant-info></admin></fda-regional:fda-regional>");
    const auto entry = ReadApplicationFolder(app);
    // No application number: the folder name.
    EXPECT_EQ(entry->ID, "app-folder");
    EXPECT_EQ(entry->Description, "from applicant");
}

TEST_F(AppFolderTest, SequencesWithoutRegionalFileAreSkipped)
{
    // 0000: the first leaf has no reference; 0001: the reference names a missing file;
    // 0002: the regional file is not XML; 0003 gives the values; 0004 is not read.
    writeFile(app + "/0000/index.xml",
              "<ectd:ectd><m1-administrative-information-and-prescribing-information><leaf ID=\"x\"/>"
              "</m1-administrative-information-and-prescribing-information></ectd:ectd>");
    // The empty content keeps sequence() from writing m1/r.xml.
    sequence("0001", QByteArray(), "m1/missing.xml");
    writeFile(app + "/0002/index.xml", backbone("m1/r.xml"));
    writeFile(app + "/0002/m1/r.xml", "this is not xml");
    sequence("0003", euRegional("<application><number>EU/1/23/0001</number></application>"
                                "<submission><tracking><number>T-1</number></tracking></submission>"
                                "<submission-description>third</submission-description>"));
    sequence("0004", euRegional("<application><number>LATER</number></application>"));
    const auto entry = ReadApplicationFolder(app);
    EXPECT_EQ(entry->Region, "EU");
    // "application/number" before "submission/tracking/number".
    EXPECT_EQ(entry->ID, "EU/1/23/0001");
    EXPECT_EQ(entry->Description, "third");
}

// Both folders hold complete, readable files, so only their names keep them out: "00001" has five
// digits and "00a1" contains a letter.
TEST_F(AppFolderTest, OnlyFourDigitSequenceFoldersAreVisited)
{
    writeFile(app + "/00001/index.xml", backbone("m1/r.xml"));
    writeFile(app + "/00001/m1/r.xml", euRegional("<application><number>X</number></application>"));
    writeFile(app + "/00a1/index.xml", backbone("m1/r.xml"));
    writeFile(app + "/00a1/m1/r.xml", euRegional("<application><number>Y</number></application>"));
    const auto entry = ReadApplicationFolder(app);
    EXPECT_EQ(entry->Format, "eCTD");
    EXPECT_EQ(entry->ID, "app-folder");
    EXPECT_TRUE(entry->Region.isEmpty());
}

// 0001 would give the ID "Z" if the visit went on. A regional file that is not XML is passed over,
// but a readable one with an unknown root ends the visit.
TEST_F(AppFolderTest, UnknownRootStopsTheVisitAndChangesNothing)
{
    sequence("0000", "<xx:other-backbone><number>1</number></xx:other-backbone>");
    sequence("0001", euRegional("<application><number>Z</number></application>"));
    const auto entry = ReadApplicationFolder(app);
    EXPECT_TRUE(entry->Region.isEmpty());
    EXPECT_EQ(entry->ID, "app-folder");
}

TEST_F(AppFolderTest, RegionalTextsOnlyWhenTheirNodesExist)
{
    // JP: a doc-id shorter than five characters leaves no ID; KR: a file that spells
    // the element "application-informatio" gives no number.
    sequence("0000", "<universal><document-identifier><doc-id>1234</doc-id></document-identifier></universal>");
    auto entry = ReadApplicationFolder(app);
    EXPECT_EQ(entry->Region, "JP");
    EXPECT_EQ(entry->ID, "app-folder");

    // Replaces the regional file only. The index.xml from the first half stays and still refers to
    // it.
    writeFile(app + "/0000/m1/r.xml",
              "<kr:kr-backbone><admin><application-informatio><submission><sequence-number>9</sequence-number>"
              "</submission></application-informatio></admin></kr:kr-backbone>");
    entry = ReadApplicationFolder(app);
    EXPECT_EQ(entry->Region, "KR");
    EXPECT_EQ(entry->ID, "app-folder");
    EXPECT_TRUE(entry->Description.isEmpty());
}

// Sequence 0000 is a complete EU one, yet the two table of contents files decide the format, and
// neither its number nor its region is used.
TEST_F(AppFolderTest, TableOfContentsPdfsMakeNeeSWhateverElse)
{
    sequence("0000", euRegional("<application><number>EU-N</number></application>"));
    writeFile(app + "/0000/ctd-toc.pdf", "%PDF-1.4\n");
    writeFile(app + "/0000/m1/m1-toc.pdf", "%PDF-1.4\n");
    const auto entry = ReadApplicationFolder(app);
    EXPECT_EQ(entry->Format, "NeeS");
    EXPECT_EQ(entry->ID, "app-folder");
    EXPECT_TRUE(entry->Region.isEmpty());
}

// The dossier would be accepted on its own, but a folder already recognised through its sequences
// keeps its eCTD entry.
TEST_F(AppFolderTest, AnEctdApplicationIsNotEAEUEvenWithADossierInside)
{
    sequence("0000", euRegional("<application><number>EU-9</number></application>"));
    writeFile(app + "/extra/dossier.xml", eaeuDossier("R.022", "EA-1", "AM"));
    const auto entry = ReadApplicationFolder(app);
    EXPECT_EQ(entry->Format, "eCTD");
    EXPECT_EQ(entry->ID, "EU-9");
}

// One folder is filled in three steps and read after each, so files refused earlier remain present
// when the accepted dossier is added.
TEST_F(AppFolderTest, EAEUDossierTests)
{
    // Another document code, another root, or a file without the ".xml" ending is not a dossier.
    writeFile(app + "/a/form.xml", eaeuDossier("R.017", "EA-2", "RU"));
    writeFile(app + "/b/dossier.txt", eaeuDossier("R.022", "EA-3", "RU"));
    writeFile(app + "/c/other.xml", "<doc:Other><csdo:EDocCode>R.022</csdo:EDocCode></doc:Other>");
    auto entry = ReadApplicationFolder(app);
    EXPECT_EQ(entry->Format, "eCTD");
    EXPECT_EQ(entry->ID, "app-folder");

    // A document code inside a document entry does not count.
    writeFile(app + "/d/late.xml",
              "<doc:DrugRegistrationDocDossierContentDetails><hccdo:RegistrationDossierDocDetails>"
              "<csdo:EDocCode>R.022</csdo:EDocCode></hccdo:RegistrationDossierDocDetails>"
              "</doc:DrugRegistrationDocDossierContentDetails>");
    entry = ReadApplicationFolder(app);
    EXPECT_EQ(entry->Format, "eCTD");

    // Shows that the ending matches in any letter case and that folders are searched more than one
    // level deep.
    writeFile(app + "/e/deep/DOSSIER.XML", eaeuDossier("R.022", "EA-4", "AM"));
    entry = ReadApplicationFolder(app);
    EXPECT_EQ(entry->Format, "EAEU");
    EXPECT_EQ(entry->ID, "EA-4 AM");
    EXPECT_EQ(entry->Region, "EAEU");
}

TEST_F(AppFolderTest, EAEUDossierCutOffBeforeItsDocumentsIsRefused)
{
    QByteArray text = eaeuDossier("R.022", "EA-5", "KG");
    // Cuts ten characters into the opening tag, leaving "<hccdo:Reg". Code, country and ID are
    // complete, but the document entries never begin, and that alone must lead to refusal.
    text.truncate(text.indexOf("<hccdo:RegistrationDossierDocDetails>") + 10);
    writeFile(app + "/x/broken.xml", text);
    const auto entry = ReadApplicationFolder(app);
    EXPECT_EQ(entry->Format, "eCTD");
}

// The result is an entry and not null. Its ID is the last part of the path, and only the invalid
// time shows that nothing was there.
TEST(AppEntry, MissingFolderStillGivesAnEntry)
{
    const auto entry = ReadApplicationFolder(QStringLiteral("/nonexistent/appentry/gone"));
    EXPECT_EQ(entry->Format, "eCTD");
    EXPECT_EQ(entry->ID, "gone");
    EXPECT_FALSE(entry->LastModifyDateTime.isValid());
}

// Year-first, zero-padded texts sort by time when compared as text. The day decides here, "02"
// before "10", although 10:00 is later than 09:00.
TEST(ApplicationListOrder, OpenedTimeAsTextWithoutCase)
{
    TProviderApp a, b;
    a.OpenedDatetime = QStringLiteral("2024-01-02 10:00:00");
    b.OpenedDatetime = QStringLiteral("2024-01-10 09:00:00");
    EXPECT_LT(CompareAppsByOpenedTime(&a, &b), 0);
    EXPECT_GT(CompareAppsByOpenedTime(&b, &a), 0);
    b.OpenedDatetime = QStringLiteral("2024-01-02 10:00:00");
    EXPECT_EQ(CompareAppsByOpenedTime(&a, &b), 0);
    // A null entry sorts before a real one.
    EXPECT_LT(CompareAppsByOpenedTime(nullptr, &b), 0);
}
