// Checks the program data files that the parser reads at start and when an
// application is opened: section-title files per region and language, the
// code-list files per region and module-1 version, and the study tagging
// valid-value files.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringConverter>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <ostream>

// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the global
// namespace together with QString; inside the unnamed namespace below it would not be found. With
// it a failed comparison shows the quoted text instead of GoogleTest's generic print of the value.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Every element of ICH eCTD 3.2 modules 2 to 5.
const char* const kIchTags[] = {
    "m2-common-technical-document-summaries",
    "m2-2-introduction",
    "m2-3-quality-overall-summary",
    "m2-3-introduction",
    "m2-3-s-drug-substance",
    "m2-3-p-drug-product",
    "m2-3-a-appendices",
    "m2-3-r-regional-information",
    "m2-4-nonclinical-overview",
    "m2-5-clinical-overview",
    "m2-6-nonclinical-written-and-tabulated-summaries",
    "m2-6-1-introduction",
    "m2-6-2-pharmacology-written-summary",
    "m2-6-3-pharmacology-tabulated-summary",
    "m2-6-4-pharmacokinetics-written-summary",
    "m2-6-5-pharmacokinetics-tabulated-summary",
    "m2-6-6-toxicology-written-summary",
    "m2-6-7-toxicology-tabulated-summary",
    "m2-7-clinical-summary",
    "m2-7-1-summary-of-biopharmaceutic-studies-and-associated-analytical-methods",
    "m2-7-2-summary-of-clinical-pharmacology-studies",
    "m2-7-3-summary-of-clinical-efficacy",
    "m2-7-4-summary-of-clinical-safety",
    "m2-7-5-literature-references",
    "m2-7-6-synopses-of-individual-studies",
    "m3-quality",
    "m3-2-body-of-data",
    "m3-2-s-drug-substance",
    "m3-2-s-1-general-information",
    "m3-2-s-1-1-nomenclature",
    "m3-2-s-1-2-structure",
    "m3-2-s-1-3-general-properties",
    "m3-2-s-2-manufacture",
    "m3-2-s-2-1-manufacturer",
    "m3-2-s-2-2-description-of-manufacturing-process-and-process-controls",
    "m3-2-s-2-3-control-of-materials",
    "m3-2-s-2-4-controls-of-critical-steps-and-intermediates",
    "m3-2-s-2-5-process-validation-and-or-evaluation",
    "m3-2-s-2-6-manufacturing-process-development",
    "m3-2-s-3-characterisation",
    "m3-2-s-3-1-elucidation-of-structure-and-other-characteristics",
    "m3-2-s-3-2-impurities",
    "m3-2-s-4-control-of-drug-substance",
    "m3-2-s-4-1-specification",
    "m3-2-s-4-2-analytical-procedures",
    "m3-2-s-4-3-validation-of-analytical-procedures",
    "m3-2-s-4-4-batch-analyses",
    "m3-2-s-4-5-justification-of-specification",
    "m3-2-s-5-reference-standards-or-materials",
    "m3-2-s-6-container-closure-system",
    "m3-2-s-7-stability",
    "m3-2-s-7-1-stability-summary-and-conclusions",
    "m3-2-s-7-2-post-approval-stability-protocol-and-stability-commitment",
    "m3-2-s-7-3-stability-data",
    "m3-2-p-drug-product",
    "m3-2-p-1-description-and-composition-of-the-drug-product",
    "m3-2-p-2-pharmaceutical-development",
    "m3-2-p-3-manufacture",
    "m3-2-p-3-1-manufacturers",
    "m3-2-p-3-2-batch-formula",
    "m3-2-p-3-3-description-of-manufacturing-process-and-process-controls",
    "m3-2-p-3-4-controls-of-critical-steps-and-intermediates",
    "m3-2-p-3-5-process-validation-and-or-evaluation",
    "m3-2-p-4-control-of-excipients",
    "m3-2-p-4-1-specifications",
    "m3-2-p-4-2-analytical-procedures",
    "m3-2-p-4-3-validation-of-analytical-procedures",
    "m3-2-p-4-4-justification-of-specifications",
    "m3-2-p-4-5-excipients-of-human-or-animal-origin",
    "m3-2-p-4-6-novel-excipients",
    "m3-2-p-5-control-of-drug-product",
    "m3-2-p-5-1-specifications",
    "m3-2-p-5-2-analytical-procedures",
    "m3-2-p-5-3-validation-of-analytical-procedures",
    "m3-2-p-5-4-batch-analyses",
    "m3-2-p-5-5-characterisation-of-impurities",
    "m3-2-p-5-6-justification-of-specifications",
    "m3-2-p-6-reference-standards-or-materials",
    "m3-2-p-7-container-closure-system",
    "m3-2-p-8-stability",
    "m3-2-p-8-1-stability-summary-and-conclusion",
    "m3-2-p-8-2-post-approval-stability-protocol-and-stability-commitment",
    "m3-2-p-8-3-stability-data",
    "m3-2-a-appendices",
    "m3-2-a-1-facilities-and-equipment",
    "m3-2-a-2-adventitious-agents-safety-evaluation",
    "m3-2-a-3-excipients",
    "m3-2-r-regional-information",
    "m3-3-literature-references",
    "m4-nonclinical-study-reports",
    "m4-2-study-reports",
    "m4-2-1-pharmacology",
    "m4-2-1-1-primary-pharmacodynamics",
    "m4-2-1-2-secondary-pharmacodynamics",
    "m4-2-1-3-safety-pharmacology",
    "m4-2-1-4-pharmacodynamic-drug-interactions",
    "m4-2-2-pharmacokinetics",
    "m4-2-2-1-analytical-methods-and-validation-reports",
    "m4-2-2-2-absorption",
    "m4-2-2-3-distribution",
    "m4-2-2-4-metabolism",
    "m4-2-2-5-excretion",
    "m4-2-2-6-pharmacokinetic-drug-interactions",
    "m4-2-2-7-other-pharmacokinetic-studies",
    "m4-2-3-toxicology",
    "m4-2-3-1-single-dose-toxicity",
    "m4-2-3-2-repeat-dose-toxicity",
    "m4-2-3-3-genotoxicity",
    "m4-2-3-3-1-in-vitro",
    "m4-2-3-3-2-in-vivo",
    "m4-2-3-4-carcinogenicity",
    "m4-2-3-4-1-long-term-studies",
    "m4-2-3-4-2-short-or-medium-term-studies",
    "m4-2-3-4-3-other-studies",
    "m4-2-3-5-reproductive-and-developmental-toxicity",
    "m4-2-3-5-1-fertility-and-early-embryonic-development",
    "m4-2-3-5-2-embryo-fetal-development",
    "m4-2-3-5-3-prenatal-and-postnatal-development-including-maternal-function",
    "m4-2-3-5-4-studies-in-which-the-offspring-juvenile-animals-are-dosed-and-or-further-evaluated",
    "m4-2-3-6-local-tolerance",
    "m4-2-3-7-other-toxicity-studies",
    "m4-2-3-7-1-antigenicity",
    "m4-2-3-7-2-immunotoxicity",
    "m4-2-3-7-3-mechanistic-studies",
    "m4-2-3-7-4-dependence",
    "m4-2-3-7-5-metabolites",
    "m4-2-3-7-6-impurities",
    "m4-2-3-7-7-other",
    "m4-3-literature-references",
    "m5-clinical-study-reports",
    "m5-2-tabular-listing-of-all-clinical-studies",
    "m5-3-clinical-study-reports",
    "m5-3-1-reports-of-biopharmaceutic-studies",
    "m5-3-1-1-bioavailability-study-reports",
    "m5-3-1-2-comparative-ba-and-bioequivalence-study-reports",
    "m5-3-1-3-in-vitro-in-vivo-correlation-study-reports",
    "m5-3-1-4-reports-of-bioanalytical-and-analytical-methods-for-human-studies",
    "m5-3-2-reports-of-studies-pertinent-to-pharmacokinetics-using-human-biomaterials",
    "m5-3-2-1-plasma-protein-binding-study-reports",
    "m5-3-2-2-reports-of-hepatic-metabolism-and-drug-interaction-studies",
    "m5-3-2-3-reports-of-studies-using-other-human-biomaterials",
    "m5-3-3-reports-of-human-pharmacokinetics-pk-studies",
    "m5-3-3-1-healthy-subject-pk-and-initial-tolerability-study-reports",
    "m5-3-3-2-patient-pk-and-initial-tolerability-study-reports",
    "m5-3-3-3-intrinsic-factor-pk-study-reports",
    "m5-3-3-4-extrinsic-factor-pk-study-reports",
    "m5-3-3-5-population-pk-study-reports",
    "m5-3-4-reports-of-human-pharmacodynamics-pd-studies",
    "m5-3-4-1-healthy-subject-pd-and-pk-pd-study-reports",
    "m5-3-4-2-patient-pd-and-pk-pd-study-reports",
    "m5-3-5-reports-of-efficacy-and-safety-studies",
    "m5-3-5-1-study-reports-of-controlled-clinical-studies-pertinent-to-the-claimed-indication",
    "m5-3-5-2-study-reports-of-uncontrolled-clinical-studies",
    "m5-3-5-3-reports-of-analyses-of-data-from-more-than-one-study",
    "m5-3-5-4-other-study-reports",
    "m5-3-6-reports-of-postmarketing-experience",
    "m5-3-7-case-report-forms-and-individual-patient-listings",
    "m5-4-literature-references"
};

// Folder names directly under the system folder. allDataFiles() and EveryCodeListEntryHasACode
// both walk this list, so a folder added here comes under the encoding check and the code check at
// once. A folder that does not exist adds no files and raises no failure by itself.
const char* const kCodeListFolders[] = {
    "ApplicationType", "ProcedureType", "RegulatoryActivityType", "SubmissionType", "SubmissionUnitType",
};

// The path comes back without a trailing slash, so callers put '/' in front of what they append.
// The data folder is a string literal that the build passes in as a macro.
QString systemDir()
{
    return QStringLiteral(CORVANE_PROGRAM_DATA) + QStringLiteral("/system");
}

// Searches all levels below the folder. A folder that is missing or holds no XML gives an empty
// list rather than an error, so a test that loops over the result needs its own check that
// something was found.
QStringList xmlFilesUnder(const QString& dir)
{
    QStringList files;
    QDirIterator it(dir, {QStringLiteral("*.xml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // QDirIterator promises no order; sorting keeps the order of failure messages the same from
    // run to run.
    files.sort();
    return files;
}

// The wildcard takes in the versioned files as well as the plain one, for example
// STF-Valid-Values.xml and STF-Valid-Values-3.3.xml. Unlike xmlFilesUnder() it looks in the system
// folder itself and not below it.
QStringList stfFiles()
{
    QStringList files;
    for (const QFileInfo& fi : QDir(systemDir()).entryInfoList({QStringLiteral("STF-Valid-Values*.xml")}, QDir::Files))
        files << fi.absoluteFilePath();
    return files;
}

// Joins the title files, the code lists and the study valid-value files for the well-formedness
// test. The section filter files and the language file are not in the list; the tests that read
// those look at the reader's error state themselves.
QStringList allDataFiles()
{
    QStringList files = xmlFilesUnder(systemDir() + QStringLiteral("/NodeTitle"));
    for (const char* folder : kCodeListFolders)
        files << xmlFilesUnder(systemDir() + QLatin1Char('/') + QLatin1String(folder));
    files << stfFiles();
    return files;
}

// Reads the whole file; empty error text when it is well-formed UTF-8 XML.
QString checkWellFormed(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot open");
    const QByteArray bytes = f.readAll();
    // A decoder object is used because it remembers invalid bytes; QString::fromUtf8() would
    // replace them silently. The decoding takes place when the result is converted to the QString
    // below, so that assignment has to stay ahead of hasError() even though the text is not used
    // again.
    QStringDecoder decoder(QStringConverter::Utf8);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        return QStringLiteral("not UTF-8");
    // The reader gets the raw bytes and not the decoded text, so it handles the encoding
    // declaration as it would when reading the file.
    QXmlStreamReader xml(bytes);
    // atEnd() also turns true after a parse error, so a malformed file ends the loop and the error
    // is picked up below.
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError())
        return QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
    // A file without a declared encoding passes, since XML then defaults to UTF-8, and "utf-8"
    // passes as well as "UTF-8". A pure ASCII file that declares another encoding decodes without
    // error above and is caught only here.
    if (!xml.documentEncoding().isEmpty() && xml.documentEncoding().compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("declared encoding ") + xml.documentEncoding().toString();
    return {};
}

// One element directly below the root, detached from the reader that produced it, so the tests can
// look at name, title text and attributes after the file is closed.
struct Child
{
    QString name;
    QString text;
    QXmlStreamAttributes attributes;
};

// The element children of the root element, with their text.
QList<Child> rootChildren(const QString& path)
{
    QList<Child> children;
    QFile f(path);
    // An unreadable file looks the same as one without children. Callers notice it through the
    // entries they then miss.
    if (!f.open(QIODevice::ReadOnly))
        return children;
    QXmlStreamReader xml(&f);
    // The root counts as depth 1 and its direct children as depth 2. For <r><a>x<b>y</b>z</a></r>
    // the result is one child "a" with the text "xz": "b" and its "y" lie at depth 3 and are left
    // out.
    int depth = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            if (depth == 2)
                children.append({xml.name().toString(), {}, xml.attributes()});
        } else if (xml.isEndElement()) {
            --depth;
        } else if (xml.isCharacters() && depth == 2 && !children.isEmpty()) {
            // The text of one element can arrive in several pieces, around nested elements for
            // example, so it is appended and not assigned. Line breaks between the children are at
            // depth 1 and do not get in.
            children.last().text += xml.text();
        }
    }
    // A parse error is not reported here: the children read up to that point are returned.
    // EveryFileIsWellFormedUtf8 is the test that names such a file.
    return children;
}

} // namespace

// The empty string stands for success, so a failure prints the reason next to the path, and the
// loop goes on to the remaining files.
TEST(ProgramData, EveryFileIsWellFormedUtf8)
{
    const QStringList files = allDataFiles();
    // Guards against a wrong data folder: with no files found the loop below would check nothing
    // and the test would pass.
    ASSERT_GT(files.size(), 20);
    for (const QString& path : files)
        EXPECT_EQ(checkWellFormed(path), QString()) << path.toStdString();
}

// Checks presence only; the contents are the business of the other tests. The Japanese title file
// is jp.xml, not en.xml as for the other three regions. EXPECT rather than ASSERT lets one run
// list all missing files.
TEST(ProgramData, StartUpFilesExist)
{
    for (const char* name : {"NodeTitle/US/en.xml", "NodeTitle/EU/en.xml", "NodeTitle/CA/en.xml", "NodeTitle/JP/jp.xml",
                             "STF-Valid-Values.xml"})
        EXPECT_TRUE(QFileInfo::exists(systemDir() + QLatin1Char('/') + QLatin1String(name))) << name;
}

// Applies the whole kIchTags list to one title file after another, so a tag added to that list is
// at once required of all regions but the one skipped below.
TEST(ProgramData, EveryNodeTitleFileTitlesModulesTwoToFive)
{
    const QStringList files = xmlFilesUnder(systemDir() + QStringLiteral("/NodeTitle"));
    ASSERT_FALSE(files.isEmpty());
    for (const QString& path : files) {
        // Files below the EAEU folder are held neither to the ICH tags nor to the module 1 title.
        // The slashes on both sides make the match a whole folder name and not part of a longer
        // one.
        if (path.contains(QLatin1String("/EAEU/")))
            continue;
        QMap<QString, QString> titles;
        // A map insert overwrites an earlier title of the same name, so repeats would vanish from
        // the map; this set is what reveals them.
        QSet<QString> seen;
        for (const Child& c : rootChildren(path)) {
            EXPECT_FALSE(seen.contains(c.name)) << "repeated " << c.name.toStdString() << " in " << path.toStdString();
            seen.insert(c.name);
            // Trimming makes a title of nothing but blanks or line breaks count as empty.
            titles.insert(c.name, c.text.trimmed());
        }
        // value() gives an empty string for an unknown key, so a missing element and an element
        // without a title fail in the same way.
        for (const char* tag : kIchTags)
            EXPECT_FALSE(titles.value(QLatin1String(tag)).isEmpty()) << tag << " in " << path.toStdString();
        EXPECT_FALSE(titles.value(QStringLiteral("m1-administrative-information-and-prescribing-information")).isEmpty())
            << path.toStdString();
    }
}

// Spot checks with one section each from modules 2, 3 and 5, in all title files outside the EAEU
// folder. The element name writes the number with dashes and a lower-case letter, the title with
// dots and a capital: m3-2-s-4-1 becomes 3.2.S.4.1.
TEST(ProgramData, SectionTitlesCarryTheIchNumber)
{
    // The blank at the end of each prefix belongs to the check. Without it a title that starts
    // with "2.3.1" would also pass for "2.3".
    const QMap<QString, QString> expected = {
        {QStringLiteral("m2-3-quality-overall-summary"), QStringLiteral("2.3 ")},
        {QStringLiteral("m3-2-s-4-1-specification"), QStringLiteral("3.2.S.4.1 ")},
        {QStringLiteral("m5-3-5-4-other-study-reports"), QStringLiteral("5.3.5.4 ")},
    };
    for (const QString& path : xmlFilesUnder(systemDir() + QStringLiteral("/NodeTitle"))) {
        if (path.contains(QLatin1String("/EAEU/")))
            continue;
        for (const Child& c : rootChildren(path)) {
            // A file that lacks one of these sections is not reported here, because
            // EveryNodeTitleFileTitlesModulesTwoToFive already does so. The text is compared
            // untrimmed, so white space ahead of the number is a failure.
            if (expected.contains(c.name)) {
                EXPECT_TRUE(c.text.startsWith(expected.value(c.name))) << c.text.toStdString();
            }
        }
    }
}

// In the title files an attribute of a section element carries the display name of the property
// with the same name: substance="Substance", dosageform="Dosage form".
TEST(ProgramData, SectionPropertiesHaveDisplayNames)
{
    // Looking up an absent element gives a default Child with no attributes and no text, so a
    // missing file or section shows up as failed expectations below and not as a crash.
    QMap<QString, Child> eu;
    for (const Child& c : rootChildren(systemDir() + QStringLiteral("/NodeTitle/EU/en.xml")))
        eu.insert(c.name, c);
    EXPECT_EQ(eu.value(QStringLiteral("m3-2-s-drug-substance")).attributes.value(QLatin1String("substance")).toString(),
              QStringLiteral("Substance"));
    EXPECT_EQ(eu.value(QStringLiteral("m3-2-p-drug-product")).attributes.value(QLatin1String("dosageform")).toString(),
              QStringLiteral("Dosage form"));
    EXPECT_FALSE(eu.value(QStringLiteral("pi-doc")).attributes.value(QLatin1String("lang")).isEmpty());
    EXPECT_FALSE(eu.value(QStringLiteral("m1-0-cover")).text.isEmpty());
}

// The code is what identifies an entry of a list, so it has to be present and unique within its
// file. The same code may appear in two files, for instance in two versions of one list, because
// the set starts anew for each file.
TEST(ProgramData, EveryCodeListEntryHasACode)
{
    int lists = 0;
    for (const char* folder : kCodeListFolders) {
        for (const QString& path : xmlFilesUnder(systemDir() + QLatin1Char('/') + QLatin1String(folder))) {
            // Counted because xmlFilesUnder() returns nothing for a missing folder; the check
            // after the loops then fails instead of passing with no list read.
            ++lists;
            const QList<Child> children = rootChildren(path);
            EXPECT_FALSE(children.isEmpty()) << path.toStdString();
            QSet<QString> codes;
            for (const Child& c : children) {
                const QString code = c.attributes.value(QLatin1String("code")).toString();
                EXPECT_FALSE(code.trimmed().isEmpty()) << path.toStdString();
                // Codes are compared exactly as written, with case and blanks, so "a1" and "A1"
                // count as two different codes.
                EXPECT_FALSE(codes.contains(code)) << "repeated " << code.toStdString() << " in " << path.toStdString();
                codes.insert(code);
            }
        }
    }
    EXPECT_GT(lists, 0);
}

// Paths are spelled out one by one because the file names do not follow from the folders:
// ProcedureType holds procedure-type.xml under eu/3.1 but sequence-type.xml under eu/mixed. Case
// matters on file systems that distinguish it, as in Submission-type.xml with its capital S.
TEST(ProgramData, CodeListsTheLeadRegionsNeed)
{
    const QStringList needed = {
        "SubmissionType/eu/3.0.1/Submission-type.xml", "SubmissionType/eu/3.0.2/Submission-type.xml",
        "SubmissionType/eu/3.0.3/Submission-type.xml", "SubmissionType/eu/3.0.4/Submission-type.xml",
        "SubmissionType/eu/3.1/Submission-type.xml", "ProcedureType/eu/3.1/procedure-type.xml",
        "SubmissionUnitType/eu/3.1/sequence-type.xml", "SubmissionType/eu/mixed/Submission-type.xml",
        "ProcedureType/eu/mixed/sequence-type.xml", "SubmissionUnitType/eu/mixed/sequence-type.xml",
        "ApplicationType/us/2.3/application-type.xml", "ApplicationType/us/3.3/application-type.xml",
        "SubmissionType/us/3.3/Submission-type.xml", "RegulatoryActivityType/us/3.3/regulatory-activity-type.xml",
        "SubmissionUnitType/us/3.3/sequence-type.xml", "SubmissionType/ca/2.2/Submission-type.xml",
        "RegulatoryActivityType/ca/2.2/regulatory-activity-type.xml", "SubmissionUnitType/ca/2.2/sequence-type.xml",
    };
    for (const QString& name : needed)
        EXPECT_TRUE(QFileInfo::exists(systemDir() + QLatin1Char('/') + name)) << name.toStdString();
}

// Two layouts are read here. The first three files have a "file-tag" element below the root with
// the values inside it, next to "category" elements; the 3.3 file is read by category name
// instead, in the second half.
TEST(ProgramData, StudyValidValueFilesHoldFileTags)
{
    for (const char* name : {"STF-Valid-Values.xml", "STF-Valid-Values-1.0a.xml", "STF-Valid-Values-Latest.xml"}) {
        const QString path = systemDir() + QLatin1Char('/') + QLatin1String(name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        QXmlStreamReader xml(&f);
        // The counters live inside the loop, so each file has to reach the minimum counts on its
        // own.
        int depth = 0, categories = 0, fileTagValues = 0;
        QString top;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                ++depth;
                if (depth == 2) {
                    // Remembers the parent at depth 2, so that a valid-value at depth 3 can be
                    // assigned to it. A valid-value counts as a file tag below "file-tag" but not
                    // below "category", though both need a value and a realm.
                    top = xml.name().toString();
                    if (top == QLatin1String("category")) {
                        ++categories;
                        EXPECT_FALSE(xml.attributes().value(QLatin1String("name")).isEmpty()) << name;
                    }
                } else if (depth == 3 && xml.name() == QLatin1String("valid-value")) {
                    EXPECT_FALSE(xml.attributes().value(QLatin1String("value")).isEmpty()) << name;
                    EXPECT_FALSE(xml.attributes().value(QLatin1String("realm")).isEmpty()) << name;
                    if (top == QLatin1String("file-tag"))
                        ++fileTagValues;
                }
            } else if (xml.isEndElement()) {
                --depth;
            }
        }
        // Both counts are lower bounds, so a file may gain entries without a change here. They
        // also catch a file that breaks off early, since the loop simply ends at a parse error.
        EXPECT_GE(categories, 3) << name;
        EXPECT_GE(fileTagValues, 26) << name; // the ICH file tags of the first valid-value list
    }
    // The 3.3 file keeps every list as a category; file tags under "leaf-tag".
    const QString path33 = systemDir() + QStringLiteral("/STF-Valid-Values-3.3.xml");
    QFile f(path33);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&f);
    // No depth is needed in this layout: the flag is set anew at the start of each category, so
    // the next category switches off what "leaf-tag" switched on.
    bool inLeafTag = false;
    int leafTags = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("category"))
            inLeafTag = xml.attributes().value(QLatin1String("name")) == QLatin1String("leaf-tag");
        else if (xml.isStartElement() && xml.name() == QLatin1String("valid-value") && inLeafTag
                 && !xml.attributes().value(QLatin1String("name")).isEmpty())
            ++leafTags;
    }
    EXPECT_GE(leafTags, 26);
}

// Every whole key literal in the program's sources that names a language text
// ("str.", "msg." or "ectd." and more) has an English text, so no look-up
// (LangText, LangTextOr, GetCommonStr and the like) shows a bare key.
TEST(ProgramData, EveryLanguageKeyOfTheSourcesHasAnEnglishText)
{
    // Only items of the "common" category enter the set. A key that exists solely in another
    // category is therefore reported as missing.
    QSet<QString> keys;
    QFile lang(QStringLiteral(CORVANE_PROGRAM_DATA "/languages/language_en.xml"));
    ASSERT_TRUE(lang.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&lang);
    bool common = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("category"))
            common = xml.attributes().value(QLatin1String("name")) == QLatin1String("common");
        else if (common && xml.isStartElement() && xml.name() == QLatin1String("item"))
            keys.insert(xml.attributes().value(QLatin1String("name")).toString());
    }
    // The language file is not part of allDataFiles(), so its errors have to be caught here. A
    // file cut short would otherwise turn up as a long list of missing keys.
    ASSERT_FALSE(xml.hasError());
    ASSERT_GT(keys.size(), 100);

    // Keys put together at run time are written as a prefix ending in a dot,
    // which the pattern leaves out: they need no allow-list.
    static const QRegularExpression literal(QStringLiteral("\"((?:str|msg|ectd)\\.[A-Za-z0-9_.]*[A-Za-z0-9_])\""));
    QStringList missing;
    int seen = 0;
    // The sources are expected in "src" beside the data folder, so this test needs the source tree
    // and not just the installed data.
    QDirIterator it(QStringLiteral(CORVANE_PROGRAM_DATA "/../src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(f.readAll());
        // The search runs over the plain text of the file, so a quoted key inside a comment counts
        // too. Group 1 is the key without its quotes: "str.attribute" gives str.attribute, while
        // "str.node." is no match because the character before the closing quote may not be a dot.
        for (auto m = literal.globalMatch(text); m.hasNext();) {
            const QString key = m.next().captured(1);
            // Counts uses, not distinct keys. The check at the end fails if the folder or the
            // pattern stops matching, which would otherwise leave the list of missing keys empty
            // and the test green.
            ++seen;
            if (!keys.contains(key))
                missing << QFileInfo(path).fileName() + QStringLiteral(": ") + key;
        }
    }
    EXPECT_GT(seen, 100);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral("\n")).toStdString();
}

namespace {

// Every element name of a title file, at any depth.
QSet<QString> TitleElementNames(const QString& path)
{
    QSet<QString> names;
    QFile f(path);
    // The empty set returned here is what the calling test asserts against before it reads the
    // region's filter file.
    if (!f.open(QIODevice::ReadOnly))
        return names;
    QXmlStreamReader xml(&f);
    int depth = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        // The increment sits in the condition and runs for each start element, the root included;
        // the root only reaches depth 1 and so is not added. It has to come after
        // isStartElement(), or other tokens would raise the depth as well.
        if (xml.isStartElement() && ++depth > 1)
            names.insert(xml.name().toString());
        else if (xml.isEndElement())
            --depth;
    }
    return names;
}

} // namespace

// Each region's section filter file: five modules in order, titled by their
// digit, "filtered" shown, and only element names the region's English titles
// know (the "changefrom" names are the older names of renamed sections).
TEST(ProgramData, SectionFilterFilesNameTheRegionsSections)
{
    // The filter files are named after the region and lie in one folder, whereas the titles have a
    // folder per region. A region added to the list needs both its filter file and an en.xml,
    // Japan included.
    const QString dir = systemDir() + QStringLiteral("/SectionFilterSettingsFile");
    const QStringList regions = {"US", "EU", "CA", "JP", "CH", "GC", "ZA", "AU", "TH", "JO", "TW", "CN", "KR", "EAEU"};
    for (const QString& region : regions) {
        const QString path = dir + QLatin1Char('/') + region + QStringLiteral("_FiltersSettings.xml");
        const QSet<QString> known = TitleElementNames(systemDir() + QStringLiteral("/NodeTitle/") + region + QStringLiteral("/en.xml"));
        // With no known names all elements of the filter file would fail one by one, so the test
        // stops here with the region as the message.
        ASSERT_FALSE(known.isEmpty()) << region.toStdString();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        QXmlStreamReader xml(&f);
        int depth = 0, tops = 0, elements = 0;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                ++depth;
                // The root is neither counted nor looked up in the titles. Its depth is already
                // added at this point, so its end tag balances.
                if (depth == 1)
                    continue;
                ++elements;
                const QString name = xml.name().toString();
                EXPECT_TRUE(known.contains(name)) << region.toStdString() << ": " << name.toStdString();
                // A missing attribute reads as empty and so fails just like any value other than
                // "1".
                EXPECT_EQ(xml.attributes().value(QLatin1String("filtered")), QLatin1String("1")) << name.toStdString();
                if (depth == 2) {
                    // Raised before the comparison, so the third element below the root has to
                    // have a title starting with "3". That ties the order of the modules to their
                    // digits, and the final count makes sure that none is left out.
                    ++tops;
                    EXPECT_TRUE(xml.attributes().value(QLatin1String("title")).startsWith(QString::number(tops)))
                        << region.toStdString() << " module " << tops;
                }
            } else if (xml.isEndElement()) {
                --depth;
            }
        }
        EXPECT_FALSE(xml.hasError()) << path.toStdString();
        EXPECT_EQ(tops, 5) << region.toStdString();
        // Counts elements at all levels below the root, so a file with just the five modules and
        // little beneath them does not pass.
        EXPECT_GT(elements, 150) << region.toStdString();
    }
}
