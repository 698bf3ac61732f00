// The study valid-value files: the shipped ones, the choice by study file
// version and the fall-backs.

#include "stf_fixture.h"

#include "parsing/stfreader.h"
#include "parsing/validvalues.h"

#include <QSet>

namespace {

// Flattens items to "realm:value" strings in list order, so one comparison checks both attributes
// and the order. An item without a realm still gets the colon, as in ":a".
QStringList Values(const TObjectList<TValidValueItem>& items)
{
    QStringList out;
    for (const TValidValueItem* i : items)
        out << i->Realm + QLatin1Char(':') + i->Value;
    return out;
}

// Values of the public study tagging valid values the search window must offer.
const char* const kSomeFileTags[] = {
    "ich:pre-clinical-study-report", "ich:synopsis", "ich:study-report-body", "ich:case-report-forms",
    "ich:available-on-request",      "ich:bimo",     "us:foreign-clinical-studies-not-under-ind",
    "jp:complete-patient-list",      "us:data-tabulation-dataset-sdtm", "us:HF-validation-other",
    "ich:csr_other",                 "ich:nonstandard-safety-study",
};

} // namespace

// Tests that don't call UseSystemFolder read the system folder the program normally uses, and the
// others read files they write themselves. The choice has to be made before the first parse call
// of a test.
class ValidValues : public StfFixture
{
protected:
    // A system folder of our own with the given files.
    void UseSystemFolder(const QList<std::pair<QString, QString>>& files)
    {
        // The trailing slash is needed because "system/" is appended directly, giving for example
        // <tmp>/app/system/first.xml.
        const QString app = tmp.path() + QStringLiteral("/app/");
        for (const auto& [name, text] : files)
            WriteTextFile(app + QStringLiteral("system/") + name, text);
        // Makes the folder even when the list is empty, so that a test without files fails on the
        // missing file and not on a missing folder.
        QDir().mkpath(app + QStringLiteral("system"));
        // From here on GetSystemDir leads into the temporary folder, so the tests can build paths
        // with it as well.
        SetAppDirOverride(app);
    }
    // Builds the smallest document the reader accepts: one category with one value. The tag
    // becomes the Value of the first item, which lets a test tell which file was read.
    static QString FirstStructure(const QString& tag)
    {
        return QStringLiteral("<ectd:study-values><category name=\"c\"><valid-value realm=\"ich\" value=\"%1\"/>"
                              "</category></ectd:study-values>")
            .arg(tag);
    }
};

TEST_F(ValidValues, ShippedFilesOfTheFirstStructureAreComplete)
{
    // Both files must pass the same checks. The name is streamed into the messages because a
    // failure would otherwise not tell which of the two is wrong.
    for (const char* name : {kSTFValidValuesFile, kSTFValidValuesLatestFile}) {
        const std::unique_ptr<TValidValueObject> V =
            parser->ParseValidValueObjectExt(GetSystemDir() + QLatin1String(name));
        // Has to be an ASSERT, since the lines below dereference the result.
        ASSERT_TRUE(V) << name;
        QStringList categories;
        for (const TValidValueCategory* c : V->ValidValueCategoryList) {
            categories << c->name;
            EXPECT_FALSE(c->ValidValueItemList.IsEmpty()) << name;
            for (const TValidValueItem* i : c->ValidValueItemList) {
                // An item points back to the one container that holds it, and its other two parent
                // pointers stay null. Here the parent is the category; further down it is the
                // property or the file-tag object.
                EXPECT_EQ(i->ValidValueCategory, c);
                EXPECT_EQ(i->ValidValueProperty, nullptr);
                EXPECT_EQ(i->ValidValueFileTag, nullptr);
            }
        }
        // List equality also fixes the order of the categories, so reordering them in the file
        // breaks this test.
        EXPECT_EQ(categories, (QStringList{"species", "route-of-admin", "duration", "type-of-control"})) << name;
        EXPECT_EQ(Values(V->FindCategory(QStringLiteral("duration"))->ValidValueItemList),
                  (QStringList{"us:short", "us:medium", "us:long"}));
        ASSERT_TRUE(V->ValidValueProperty) << name;
        EXPECT_EQ(Values(V->ValidValueProperty->ValidValueItemList), QStringList{"us:site-identifier"});
        EXPECT_EQ(V->ValidValueProperty->ValidValueItemList[0]->ValidValueProperty, V->ValidValueProperty.get());
        ASSERT_TRUE(V->ValidValueFileTag) << name;
        const QStringList tags = Values(V->ValidValueFileTag->ValidValueItemList);
        // The count has to be changed together with the shipped files when a tag is added or
        // removed.
        EXPECT_EQ(tags.size(), 97) << name;
        // A set drops duplicates: if two of the 97 tags were equal, it would hold 96 and the sizes
        // would differ.
        EXPECT_EQ(QSet<QString>(tags.begin(), tags.end()).size(), tags.size()) << name;
        for (const char* t : kSomeFileTags)
            EXPECT_TRUE(tags.contains(QLatin1String(t))) << name << " " << t;
        EXPECT_EQ(V->ValidValueFileTag->ValidValueItemList[0]->ValidValueFileTag, V->ValidValueFileTag.get());
    }
}

// This file goes through ParseValidValueObject33, which reads another element layout but fills the
// same object type, so the expectations match those for the first structure.
TEST_F(ValidValues, ShippedFileOfVersion33UsesItsOwnStructure)
{
    const std::unique_ptr<TValidValueObject> V = parser->ParseValidValueObject33();
    ASSERT_TRUE(V);
    QStringList categories;
    for (const TValidValueCategory* c : V->ValidValueCategoryList)
        categories << c->name;
    EXPECT_EQ(categories, (QStringList{"species", "route-of-admin", "duration", "type-of-control"}));
    ASSERT_TRUE(V->ValidValueProperty);
    EXPECT_EQ(Values(V->ValidValueProperty->ValidValueItemList), QStringList{"us:site-identifier"});
    ASSERT_TRUE(V->ValidValueFileTag);
    const QStringList tags = Values(V->ValidValueFileTag->ValidValueItemList);
    EXPECT_EQ(tags.size(), 97);
    for (const char* t : kSomeFileTags)
        EXPECT_TRUE(tags.contains(QLatin1String(t))) << t;
    // The same values as the latest file of the first structure.
    const std::unique_ptr<TValidValueObject> L =
        parser->ParseValidValueObjectExt(GetSystemDir() + QLatin1String(kSTFValidValuesLatestFile));
    // Compared as ordered lists, so realm, value and position must all agree. A tag changed in one
    // of the two files must be changed in the other too.
    EXPECT_EQ(tags, Values(L->ValidValueFileTag->ValidValueItemList));
}

TEST_F(ValidValues, OlderStudyFilesGetTheirOwnList)
{
    // The parser reads this field when ParseValidValueObject is called, so it must be set first.
    parser->STFFileVersion = QStringLiteral("1.0");
    const std::unique_ptr<TValidValueObject> V = parser->ParseValidValueObject();
    ASSERT_TRUE(V && V->ValidValueFileTag);
    const QStringList tags = Values(V->ValidValueFileTag->ValidValueItemList);
    EXPECT_TRUE(tags.contains(QStringLiteral("ich:synopsis")));
    // The default and the latest file both contain this tag, so its absence shows that neither of
    // them was used.
    EXPECT_FALSE(tags.contains(QStringLiteral("ich:bimo")));
}

TEST_F(ValidValues, FileIsChosenByTheStudyFileVersion)
{
    UseSystemFolder({{QLatin1String(kSTFValidValuesFile), FirstStructure(QStringLiteral("default"))},
                     {QLatin1String(kSTFValidValues10aFile), FirstStructure(QStringLiteral("older"))},
                     {QLatin1String(kSTFValidValuesLatestFile), FirstStructure(QStringLiteral("latest"))}});
    // The expected results fit a comparison of the version as text with "2.2". Equal takes the
    // latest file. "10", "2.10" and the empty version sort before it and take the older one,
    // although 10 is the larger number. "2.2.1" and "3.0" sort after it and take the default.
    const struct {
        const char* version;
        const char* value;
    } cases[] = {{"2.2", "latest"}, {"1.0", "older"}, {"10", "older"}, {"2.10", "older"},
                 {"2.2.1", "default"}, {"3.0", "default"}, {"", "older"}};
    // One parser serves all rows, so each call has to choose afresh and must not keep the file of
    // the row before.
    for (const auto& c : cases) {
        parser->STFFileVersion = QString::fromLatin1(c.version);
        const std::unique_ptr<TValidValueObject> V = parser->ParseValidValueObject();
        ASSERT_TRUE(V) << c.version;
        EXPECT_EQ(V->ValidValueCategoryList[0]->ValidValueItemList[0]->Value, QLatin1String(c.value)) << c.version;
    }
}

TEST_F(ValidValues, BrokenChoiceFallsBackToTheDefaultFile)
{
    // Version 2.2 selects the latest file, whose text cannot be parsed. The reader logs that
    // failure and then reads the default file.
    UseSystemFolder({{QLatin1String(kSTFValidValuesFile), FirstStructure(QStringLiteral("default"))},
                     {QLatin1String(kSTFValidValuesLatestFile), QStringLiteral("no xml")}});
    parser->STFFileVersion = QStringLiteral("2.2");
    // Must exist before the parse call to catch its messages.
    LogCapture log;
    const std::unique_ptr<TValidValueObject> V = parser->ParseValidValueObject();
    ASSERT_TRUE(V);
    EXPECT_EQ(V->ValidValueCategoryList[0]->ValidValueItemList[0]->Value, QStringLiteral("default"));
    // Just the failed attempt logs, and the successful second read adds nothing. The ASSERT also
    // guards the index below.
    ASSERT_EQ(log.Errors().size(), 1);
    EXPECT_TRUE(log.Errors()[0].startsWith(QStringLiteral("ParseValidValueObject raise exception: ")));
}

TEST_F(ValidValues, MissingDefaultFileReachesTheCaller)
{
    // With no files at all the fall-back fails as well. That second failure isn't swallowed, so
    // callers of both methods must be ready for an exception.
    UseSystemFolder({});
    EXPECT_THROW(parser->ParseValidValueObject(), std::runtime_error);
    EXPECT_THROW(parser->ParseValidValueObject33(), std::runtime_error);
}

TEST_F(ValidValues, Broken33FileFallsBackToTheDefaultFile)
{
    // The default file has the first structure, so the fall-back must change the way of reading
    // along with the file.
    UseSystemFolder({{QLatin1String(kSTFValidValuesFile), FirstStructure(QStringLiteral("default"))},
                     {QLatin1String(kSTFValidValues33File), QStringLiteral("no xml")}});
    LogCapture log;
    const std::unique_ptr<TValidValueObject> V = parser->ParseValidValueObject33();
    ASSERT_TRUE(V);
    EXPECT_EQ(V->ValidValueCategoryList[0]->ValidValueItemList[0]->Value, QStringLiteral("default"));
    ASSERT_EQ(log.Errors().size(), 1);
    // Unlike in ParseValidValueObject, the start of this message comes from the language table, so
    // the test looks it up there too.
    EXPECT_TRUE(log.Errors()[0].startsWith(DmLang->GetCommonStr(QStringLiteral("log.pvovalue.raise.exception"))));
}

TEST_F(ValidValues, StructuresReadAsWritten)
{
    // The first file leaves out the category name and a realm, repeats file-tag and has unknown
    // elements at two levels. The last one names its categories "leaf-tag" and "property", which
    // get special treatment in that layout.
    UseSystemFolder(
        {{QStringLiteral("first.xml"),
          QStringLiteral("<v><category><valid-value value=\"a\"/></category>"
                         "<file-tag><valid-value realm=\"ich\" value=\"old\"/></file-tag>"
                         "<file-tag><valid-value realm=\"jp\" value=\"new\"/><other/></file-tag>"
                         "<something-else><valid-value realm=\"x\" value=\"y\"/></something-else></v>")},
         {QStringLiteral("empty.xml"), QStringLiteral("<v/>")},
         {QLatin1String(kSTFValidValues33File),
          QStringLiteral("<v><category name=\"leaf-tag\"><valid-value info-type=\"us\" name=\"ecg\"/></category>"
                         "<category name=\"species\"><valid-value info-type=\"ich\" name=\"rat\"/></category>"
                         "<category name=\"property\"><valid-value info-type=\"us\" name=\"site-identifier\"/>"
                         "</category><file-tag><valid-value realm=\"ich\" value=\"ignored\"/></file-tag></v>")}});
    const std::unique_ptr<TValidValueObject> V = parser->ParseValidValueObjectExt(GetSystemDir() + "first.xml");
    ASSERT_TRUE(V);
    ASSERT_EQ(V->ValidValueCategoryList.Count(), 1);
    EXPECT_EQ(V->ValidValueCategoryList[0]->name, QString());
    // A missing realm is read as empty text and the item is kept.
    EXPECT_EQ(Values(V->ValidValueCategoryList[0]->ValidValueItemList), QStringList{":a"});
    EXPECT_EQ(V->ValidValueProperty, nullptr);
    ASSERT_TRUE(V->ValidValueFileTag); // the later element replaces the earlier one
    EXPECT_EQ(Values(V->ValidValueFileTag->ValidValueItemList), QStringList{"jp:new"});

    // A root without content gives a null pointer, not an empty object, while a missing file
    // throws. Callers have to handle the two cases separately.
    EXPECT_EQ(parser->ParseValidValueObjectExt(GetSystemDir() + "empty.xml"), nullptr);
    EXPECT_THROW(parser->ParseValidValueObjectExt(GetSystemDir() + "missing.xml"), std::runtime_error);

    const std::unique_ptr<TValidValueObject> W = parser->ParseValidValueObject33();
    ASSERT_TRUE(W);
    // Of three categories just "species" stays in the list: "leaf-tag" becomes the file-tag object
    // and "property" the property object.
    ASSERT_EQ(W->ValidValueCategoryList.Count(), 1);
    EXPECT_EQ(W->ValidValueCategoryList[0]->name, QStringLiteral("species"));
    EXPECT_EQ(Values(W->ValidValueCategoryList[0]->ValidValueItemList), QStringList{"ich:rat"});
    // In this layout info-type supplies the realm and name the value, giving "us:ecg". The
    // file-tag element of the first structure is ignored, so "ich:ignored" doesn't appear.
    EXPECT_EQ(Values(W->ValidValueFileTag->ValidValueItemList), QStringList{"us:ecg"});
    EXPECT_EQ(Values(W->ValidValueProperty->ValidValueItemList), QStringList{"us:site-identifier"});
}
