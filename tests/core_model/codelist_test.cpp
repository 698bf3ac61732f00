// The code-list files and loaders, and merged streams of XML nodes.
// The fixtures lie in tests/data/codelists/system/ (the program folder is
// pointed at tests/data/codelists with SetAppDirOverride).
#include "core/folders/folders.h"
#include "core/model/applicationinfo.h"
#include "core/xml/xmldom.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Checks which code-list file an application picks from its region, DTD version, mixed flag and
// title language, what the loaders make of that file, and that XML nodes saved as merged streams
// read back unchanged. The program folder and the title-language hook are global state, so the
// fixture sets them before a test and undoes the change afterwards. A test fills the fields of a
// TApplicationInfo first, then asks CodeListFile for the path or runs a loader and reads the list.
// Paths are compared relative to the system folder, so the results do not depend on where the
// sources lie.
const QString kProgramFolder = QStringLiteral(CORVANE_TEST_DATA "/codelists");

class CodeListTest : public ::testing::Test
{
protected:
    // The context is copied as a whole, so TearDown restores it with one assignment. With the hook
    // set to null, a test starts without a title language and gets the plain files until it calls
    // SetTitleLanguage.
    void SetUp() override
    {
        m_savedContext = FolderContext();
        SetAppDirOverride(kProgramFolder);
        FolderContext().NodeTitleLangCode = nullptr;
    }
    // Runs after a failed assertion too, so tests may change the language or the program folder
    // without cleaning up themselves.
    void TearDown() override
    {
        FolderContext() = m_savedContext;
        SetAppDirOverride(QString());
    }
    // The hook outlives this call, so it captures both strings by value. For a region other than
    // the given one it answers with an empty code, which means no title language.
    static void SetTitleLanguage(const QString& region, const QString& code)
    {
        FolderContext().NodeTitleLangCode = [region, code](const QString& r) {
            return r == region ? code : QString();
        };
    }
    // An empty path means that no file was found. It is passed through unchanged, so it cannot be
    // mistaken for a path below the system folder.
    static QString Rel(const QString& path)
    {
        return path.isEmpty() ? QString() : QDir(GetSystemDir()).relativeFilePath(path);
    }
    static QStringList Codes(const TStringList& list)
    {
        return list.ToStringList();
    }

    TFolderContext m_savedContext;
};

} // namespace

TEST_F(CodeListTest, SystemFolderIsTheFixture)
{
    // canonicalPath resolves links and dots, so two spellings of one folder compare equal. The
    // relative paths in the other tests are measured from this folder.
    EXPECT_EQ(QDir(GetSystemDir()).canonicalPath(), QDir(kProgramFolder + "/system").canonicalPath());
}

TEST_F(CodeListTest, PlainFileWithoutTitleLanguage)
{
    TApplicationInfo app;
    app.Region = "eu";
    app.RegionDtdVersion = "3.0.4";
    // The path consists of the list's folder, the region, the DTD version and the file name. The
    // names follow no common pattern: Submission-type.xml has a capital letter, and submission
    // unit types come from sequence-type.xml. On a case-sensitive file system that spelling
    // counts.
    EXPECT_EQ(Rel(app.CodeListFile(TCodeListKind::ApplicationTypes)), "ApplicationType/eu/3.0.4/application-type.xml");
    EXPECT_EQ(Rel(app.CodeListFile(TCodeListKind::ProcedureTypes)), "ProcedureType/eu/3.0.4/procedure-type.xml");
    EXPECT_EQ(Rel(app.CodeListFile(TCodeListKind::SubmissionTypes)), "SubmissionType/eu/3.0.4/Submission-type.xml");
    EXPECT_EQ(Rel(app.CodeListFile(TCodeListKind::SubmissionUnitTypes)), "SubmissionUnitType/eu/3.0.4/sequence-type.xml");
    app.Region = "us";
    // The path follows the current fields, so changing region and version on the same object is
    // enough; nothing needs a reset.
    app.RegionDtdVersion = "3.3";
    EXPECT_EQ(Rel(app.CodeListFile(TCodeListKind::RegulatoryActivityTypes)),
              "RegulatoryActivityType/us/3.3/regulatory-activity-type.xml");
}

TEST_F(CodeListTest, LanguageFileOfTheRegionsTitleLanguage)
{
    TApplicationInfo app;
    app.Region = "eu";
    app.RegionDtdVersion = "3.0.4";
    SetTitleLanguage("eu", "de");
    // The language code goes in front of the extension: application-type.xml becomes
    // application-type-de.xml. Whether that name is used depends on the file being there, so the
    // choice is made list by list.
    EXPECT_EQ(Rel(app.CodeListFile(TCodeListKind::ApplicationTypes)), "ApplicationType/eu/3.0.4/application-type-de.xml");
    EXPECT_EQ(Rel(app.CodeListFile(TCodeListKind::SubmissionTypes)), "SubmissionType/eu/3.0.4/Submission-type-de.xml");
    // No language file for these lists: the plain file.
    EXPECT_EQ(Rel(app.CodeListFile(TCodeListKind::ProcedureTypes)), "ProcedureType/eu/3.0.4/procedure-type.xml");
    EXPECT_EQ(Rel(app.CodeListFile(TCodeListKind::SubmissionUnitTypes)), "SubmissionUnitType/eu/3.0.4/sequence-type.xml");
    // A language without files: the plain file.
    SetTitleLanguage("eu", "fr");
    EXPECT_EQ(Rel(app.CodeListFile(TCodeListKind::ApplicationTypes)), "ApplicationType/eu/3.0.4/application-type.xml");
}

TEST_F(CodeListTest, LoaderArgumentIsNotTheLanguage)
{
    TApplicationInfo app;
    app.Region = "eu";
    app.RegionDtdVersion = "3.0.4";
    // The interface language passed in is not used; the title language is.
    app.loadAllApplicationTypes("de");
    EXPECT_EQ(app.GetApplicationTypeDisplay("mrp"), "Mutual Recognition Procedure (plain)");
    // Argument and title language disagree in both halves of the test, so a loader that followed
    // the argument would show up: "de" without a title language gives the plain text, "en" with
    // the title language "de" the German one.
    SetTitleLanguage("eu", "de");
    app.loadAllApplicationTypes("en");
    EXPECT_EQ(app.GetApplicationTypeDisplay("mrp"), "Verfahren der gegenseitigen Anerkennung (de)");
}

TEST_F(CodeListTest, MixedDtdFiles)
{
    TApplicationInfo app;
    app.Region = "eu";
    app.RegionDtdVersion = "3.0.4";
    app.IsMixedDtd = true;
    SetTitleLanguage("eu", "de"); // the mixed file takes no language code
    // The folder "mixed" takes the place of the version, so 3.0.4 no longer appears in the path.
    // For procedure types the file name changes too, from procedure-type.xml to sequence-type.xml.
    EXPECT_EQ(Rel(app.CodeListFile(TCodeListKind::ProcedureTypes)), "ProcedureType/eu/mixed/sequence-type.xml");
    EXPECT_EQ(Rel(app.CodeListFile(TCodeListKind::SubmissionTypes)), "SubmissionType/eu/mixed/Submission-type.xml");
    EXPECT_EQ(Rel(app.CodeListFile(TCodeListKind::SubmissionUnitTypes)), "SubmissionUnitType/eu/mixed/sequence-type.xml");
}

TEST_F(CodeListTest, ApplicationTypesAreNeverMixed)
{
    TApplicationInfo app;
    app.Region = "eu";
    app.RegionDtdVersion = "3.0.4";
    // The flag acts on procedure, submission and submission unit types. Application and regulatory
    // activity types stay in their version folder, which the second half checks for "us" with the
    // flag still on.
    app.IsMixedDtd = true;
    EXPECT_EQ(Rel(app.CodeListFile(TCodeListKind::ApplicationTypes)), "ApplicationType/eu/3.0.4/application-type.xml");
    app.loadAllApplicationTypes();
    EXPECT_EQ(app.GetApplicationTypeDisplay("mrp"), "Mutual Recognition Procedure (plain)");
    app.Region = "us";
    app.RegionDtdVersion = "3.3";
    EXPECT_EQ(Rel(app.CodeListFile(TCodeListKind::RegulatoryActivityTypes)),
              "RegulatoryActivityType/us/3.3/regulatory-activity-type.xml");
}

TEST_F(CodeListTest, MissingFileGivesEmptyList)
{
    TApplicationInfo app;
    app.Region = "eu";
    app.RegionDtdVersion = "3.0.4";
    app.LoadAllSubmissionTypes();
    // The list must hold something first, or the count of 0 below would not show that a failed
    // load clears it.
    ASSERT_EQ(app.AllSubmissionTypes.Count(), 2);
    // Another version without files: the list is emptied.
    app.RegionDtdVersion = "9.9";
    EXPECT_TRUE(app.CodeListFile(TCodeListKind::SubmissionTypes).isEmpty());
    // Clearing matters because entries left over from 3.0.4 would go on supplying display texts
    // for a version they do not belong to. With the list empty, the lookup falls back to the code.
    app.LoadAllSubmissionTypes();
    EXPECT_EQ(app.AllSubmissionTypes.Count(), 0);
    EXPECT_EQ(app.GetSubmissionTypeDisplay("initial-maa"), "initial-maa");
    // Mixed, for a region without a mixed folder.
    app.Region = "us";
    app.IsMixedDtd = true;
    app.LoadAllProcedureTypes();
    EXPECT_EQ(app.AllProcedureTypes.Count(), 0);
    // No region at all.
    TApplicationInfo blank;
    // Without region and version there is no path to build; the loader must cope with that and
    // leave an empty list.
    blank.loadAllRegulatoryActivityTypes();
    EXPECT_EQ(blank.AllRegulatoryActivityTypes.Count(), 0);
}

TEST_F(CodeListTest, EntriesInFileOrderWithCodeAsText)
{
    TApplicationInfo app;
    app.Region = "eu";
    app.RegionDtdVersion = "3.0.4";
    app.loadAllApplicationTypes();
    // The comments are no entries.
    EXPECT_EQ(Codes(app.AllApplicationTypes), (QStringList{"mrp", "CP", "nat"}));
    auto* e = app.AllApplicationTypes.ObjectAs<TCodeDisplay>(1);
    // Has to be an ASSERT: the next lines dereference e, and a mere EXPECT would let a missing
    // entry crash the test run.
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Code, "CP");
    EXPECT_EQ(e->Display, "Centralised Procedure (plain)");
    EXPECT_EQ(app.GetApplicationTypeDisplay("cp"), "Centralised Procedure (plain)");

    app.LoadAllSubmissionUnitTypes();
    auto* u = app.AllSubmissionUnitTypes.ObjectAs<TSubmissionType>(0);
    // Checks the real type of the entry and has to come before u is used. The loaders create
    // TSubmissionType for submission and submission unit types, and TCodeDisplay for application
    // and procedure types.
    ASSERT_NE(dynamic_cast<TSubmissionType*>(app.AllSubmissionUnitTypes.Objects(0)), nullptr);
    EXPECT_EQ(u->Code, "initial");
    EXPECT_EQ(u->Display, "Initial (plain)");
    app.LoadAllSubmissionTypes();
    EXPECT_NE(dynamic_cast<TSubmissionType*>(app.AllSubmissionTypes.Objects(0)), nullptr);
    app.LoadAllProcedureTypes();
    EXPECT_NE(dynamic_cast<TCodeDisplay*>(app.AllProcedureTypes.Objects(0)), nullptr);
}

TEST_F(CodeListTest, MixedProcedureTypesComeFromSequenceTypeFile)
{
    TApplicationInfo app;
    app.Region = "eu";
    app.RegionDtdVersion = "3.0.4";
    app.IsMixedDtd = true;
    app.LoadAllProcedureTypes();
    // The display texts in the test data name the file they come from, so one lookup proves which
    // file was read.
    EXPECT_EQ(app.GetProcedureTypeDisplay("CENTRALISED"), "Centralised (mixed sequence-type.xml)");
    app.LoadAllSubmissionTypes();
    // The mixed file has three entries where the one for 3.0.4 has two, so the count alone tells
    // them apart.
    EXPECT_EQ(app.AllSubmissionTypes.Count(), 3);
    EXPECT_EQ(app.GetSubmissionTypeDisplay("var-type2"), "Variation II (mixed)");
    app.LoadAllSubmissionUnitTypes();
    EXPECT_EQ(app.GetSubmissionUnitTypeDisplay("initial"), "Initial (mixed)");
}

TEST_F(CodeListTest, ReloadReplacesEntries)
{
    TApplicationInfo app;
    app.Region = "eu";
    app.RegionDtdVersion = "3.0.4";
    app.loadAllApplicationTypes();
    // A loader that added to the list without clearing it would leave 6 entries here.
    app.loadAllApplicationTypes();
    EXPECT_EQ(app.AllApplicationTypes.Count(), 3);
    SetTitleLanguage("eu", "de");
    app.loadAllApplicationTypes();
    // The German file has two entries and writes "cp" in small letters, so neither "nat" nor the
    // spelling "CP" may survive the change.
    EXPECT_EQ(Codes(app.AllApplicationTypes), (QStringList{"mrp", "cp"}));
}

TEST_F(CodeListTest, FileThatIsNotXmlGivesEmptyList)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The override names the program folder, and the code lists are looked up in its "system"
    // subfolder, so that level has to be created as well.
    ASSERT_TRUE(QDir(dir.path()).mkpath("system/ApplicationType/eu/1.0"));
    QFile f(dir.path() + "/system/ApplicationType/eu/1.0/application-type.xml");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is not xml");
    // Closing writes out the buffered text. Without it the loader could find an empty file and the
    // test would check a different case.
    f.close();
    SetAppDirOverride(dir.path());
    TApplicationInfo app;
    app.Region = "eu";
    app.RegionDtdVersion = "1.0";
    app.loadAllApplicationTypes();
    // A file that cannot be parsed counts as one that is missing: no entries and no exception.
    EXPECT_EQ(app.AllApplicationTypes.Count(), 0);
}

// ---------------------------------------------------------------- merged streams of nodes

TEST(MergedNodeStream, SavingANodeAndReadingBackYieldsTheSameXml)
{
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromText(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<ectd:ectd xmlns:ectd=\"http://www.ich.org/ectd\" xmlns:xlink=\"http://www.w3c.org/1999/xlink\">"
        "<m1-administrative-information-and-prescribing-information>"
        "<leaf ID=\"a1\" operation=\"new\" xlink:href=\"m1/eu/cover.pdf\"><title>Cover – Größe</title></leaf>"
        "</m1-administrative-information-and-prescribing-information></ectd:ectd>")));
    const TXmlNode root = doc.DocumentElement();
    ASSERT_FALSE(root.IsNull());
    TApplicationInfo app;
    app.SaveMergedXMLToStream(root);
    // A different node goes into the regional stream, so a mix-up of the two streams would fail
    // the checks below.
    app.SaveMergedRegionalXMLToStream(root.FirstChildElement());
    // The reference is the node's own Xml() and not the literal above, because the stream holds
    // the node as it is serialised.
    EXPECT_EQ(app.GetUnzippedBackboneStream(), root.Xml());
    EXPECT_EQ(app.GetUnzippedRegionalStream(), root.FirstChildElement().Xml());

    // The text reads back into an equal document.
    TXmlDocument again;
    // The saved root carries the namespace declarations, so the prefixes ectd and xlink are still
    // bound when the text is parsed by itself. leaf and title have no prefix and are found by
    // their plain names.
    ASSERT_TRUE(again.LoadFromText(app.GetUnzippedBackboneStream()));
    EXPECT_EQ(again.DocumentElement().Xml(), root.Xml());
    EXPECT_EQ(again.SelectSingleNode("//leaf/title").Text(), QStringLiteral("Cover – Größe"));

    // The stream's count is the UTF-8 byte count of that text.
    const auto* p = reinterpret_cast<const unsigned char*>(app.BackBoneStream.constData());
    const quint32 size = quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
    EXPECT_EQ(size, static_cast<quint32>(root.Xml().toUtf8().size()));
}

TEST(MergedNodeStream, NullNodeLeavesStreamUnchanged)
{
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromText(QStringLiteral("<root><a/></root>")));
    TApplicationInfo app;
    app.SaveMergedXMLToStream(doc.DocumentElement());
    app.SaveMergedRegionalXMLToStream(doc.DocumentElement());
    // QByteArray copies on write, so this copy keeps the old bytes even if the stream is changed
    // later.
    const QByteArray before = app.BackBoneStream;
    const QByteArray beforeRegional = app.RegionalStream;
    // A default-constructed node is null. It is ignored and not saved as an empty text, so the
    // earlier stream stays readable.
    app.SaveMergedXMLToStream(TXmlNode());
    app.SaveMergedRegionalXMLToStream(TXmlNode());
    EXPECT_EQ(app.BackBoneStream, before);
    EXPECT_EQ(app.RegionalStream, beforeRegional);
    EXPECT_EQ(app.GetUnzippedBackboneStream(), doc.DocumentElement().Xml());
}
