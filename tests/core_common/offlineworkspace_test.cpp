/*
 * Exercises the XML file of offline bookmarks through its whole life: items are appended, read
 * back, removed and cleared, partly checked down to the byte. The reader is also compared with a
 * full document load over well-formed and malformed input, and both have to agree on the items and
 * on whether the file is broken. A broken file reads as an empty list with the flag set, and
 * appending and removing refuse it, while clearing still works. The last tests cover the size
 * texts and the column comparer of the list.
 */
#include "core/common/offlineworkspace.h"
#include "core/xml/xmldom.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <ostream>

namespace {

// The macro has to expand to a string literal, because it is joined with the path at compile time.
const QString kData = QStringLiteral(CORVANE_TEST_DATA "/applist/");

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened and an empty one both give an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Location is left unset, which is why the expected bytes below contain an empty file-location
// element. Items filled here differ just in title and url.
void fill(TOfflineNodeInfo& b, const QString& title, const QString& url)
{
    b.SectionName = "m1-2";
    b.SequenceNumber = "0000";
    b.DocumentTitle = title;
    b.LocalFileName = url;
    b.FileSize = "1.5 KB";
    b.LifecycleStatus = 21;
    b.DocImageIndex = 5;
    b.OriginalURL = url;
}

} // namespace

TEST(OfflineWorkspace, OneItemFileBytes)
{
    QTemporaryDir dir;
    // Neither folder exists yet in the temporary directory, so appending has to create them too.
    const QString file = dir.filePath("bookmarks/eu-app/offline-info.xml");
    TOfflineNodeInfo b;
    fill(b, "Cover <letter> & more", "/apps/eu/0000/m1/eu/cover.pdf");
    ASSERT_TRUE(AppendOfflineWorkspaceItems(file, {&b}));
    // Fixes the format: no XML declaration, no white space between elements, a self-closed tag for
    // an empty field, and the element name "Leaf-OrginalURL" spelled exactly as the reader looks
    // it up.
    EXPECT_EQ(readBytes(file),
              QByteArray("<workspace><workspace-item><section-name>m1-2</section-name>"
                         "<sequence-number>0000</sequence-number>"
                         "<document-title>Cover &lt;letter&gt; &amp; more</document-title>"
                         "<local-file-name>/apps/eu/0000/m1/eu/cover.pdf</local-file-name>"
                         "<file-size>1.5 KB</file-size><lifecycle-status>21</lifecycle-status>"
                         "<doc-image-index>5</doc-image-index><file-location/>"
                         "<Leaf-OrginalURL>/apps/eu/0000/m1/eu/cover.pdf</Leaf-OrginalURL>"
                         "</workspace-item></workspace>"));
    const auto back = ReadOfflineWorkspace(file);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]->DocumentTitle, b.DocumentTitle);
    EXPECT_EQ(back[0]->LifecycleStatus, 21);
    EXPECT_EQ(back[0]->DocImageIndex, 5);
    // The key has to survive the round trip, including the escaped characters of the title.
    EXPECT_EQ(OfflineNodeInfoKey(*back[0]), OfflineNodeInfoKey(b));
}

TEST(OfflineWorkspace, ReaderDefaults)
{
    // Starts as true, so the call has to write false itself.
    bool broken = true;
    const auto list = ReadOfflineWorkspace(kData + "offline-handwritten.xml", &broken);
    EXPECT_FALSE(broken);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->LifecycleStatus, -2) << "not a whole number";
    EXPECT_EQ(list[0]->DocImageIndex, -1) << "empty";
    EXPECT_EQ(list[0]->OriginalURL, "/apps/eu/0000/m1/eu/cover.pdf");
    EXPECT_EQ(list[0]->FileSize, "900 Bytes");
    // A missing file is an empty list and not a broken one.
    EXPECT_TRUE(ReadOfflineWorkspace(kData + "absent.xml", &broken).empty());
    EXPECT_FALSE(broken);
}

namespace {

// The bookmarks as the loaded document gives them: every element of the
// root an item, its fields' texts.
QStringList DocumentRead(const QString& path, bool& broken)
{
    QStringList out;
    TXmlDocument doc;
    QFile f(path);
    bool wellFormed = false;
    // A document may load and still not be well formed, and both count as broken. So does a file
    // that cannot be opened, unlike in the reader, which is why this helper is given existing
    // files.
    broken = !f.open(QIODevice::ReadOnly) || !doc.LoadFromBytes(f.readAll(), path, &wellFormed) || !wellFormed;
    if (broken)
        return out;
    for (const TXmlNode& item : doc.DocumentElement().ChildElements()) {
        QString section, sequence, title, local, location, size, url;
        // The values for a missing or unreadable number, which the reader has to give as well.
        int status = -2, image = -1;
        for (const TXmlNode& e : item.ChildElements()) {
            const QString n = e.NodeName();
            // toInt() returns 0 on failure, a value a file could really hold, so ok decides
            // between the number and the default.
            bool ok = false;
            // A repeated element overwrites the earlier one, so the last wins: "any-names" ends
            // with 2 KB. Text fields are taken as Text() gives them, while numbers and the URL are
            // trimmed.
            if (n == "section-name") section = e.Text();
            else if (n == "sequence-number") sequence = e.Text();
            else if (n == "document-title") title = e.Text();
            else if (n == "local-file-name") local = e.Text();
            else if (n == "file-location") location = e.Text();
            else if (n == "file-size") size = e.Text();
            else if (n == "lifecycle-status") status = e.Text().trimmed().toInt(&ok), status = ok ? status : -2;
            else if (n == "doc-image-index") image = e.Text().trimmed().toInt(&ok), image = ok ? image : -1;
            else if (n == "Leaf-OrginalURL") url = e.Text().trimmed();
        }
        out << QStringList{section, sequence, title, local, location, size, QString::number(status),
                           QString::number(image), url}.join('|');
    }
    return out;
}

QStringList Fields(const std::vector<std::unique_ptr<TOfflineNodeInfo>>& list)
{
    // Joins the fields in the same order as DocumentRead, so the two lists can be compared
    // directly.
    QStringList out;
    for (const auto& i : list)
        out << QStringList{i->SectionName, i->SequenceNumber, i->DocumentTitle, i->LocalFileName, i->Location,
                           i->FileSize, QString::number(i->LifecycleStatus), QString::number(i->DocImageIndex),
                           i->OriginalURL}.join('|');
    return out;
}

} // namespace

// The bookmarks file is read without a document; every kind of file gives
// what the loaded document gives.
TEST(OfflineWorkspace, ReadMatchesTheDocument)
{
    QTemporaryDir dir;
    QByteArray deep;
    for (int i = 0; i < 1100; ++i)
        deep += "<n>";
    // The URL has a space on both sides, which has to be trimmed off in both ways of reading.
    const QByteArray item = "<workspace-item><section-name>m1</section-name><sequence-number>0001"
                            "</sequence-number><document-title>T</document-title><file-size>2.0 MB</file-size>"
                            "<lifecycle-status>16</lifecycle-status><doc-image-index>3</doc-image-index>"
                            "<Leaf-OrginalURL> /a/b.pdf </Leaf-OrginalURL></workspace-item>";
    // Names of the root and of its children do not matter: "any-names" has two child elements and
    // so two items, and the loose text beside them is ignored. An undeclared reference breaks a
    // file without a DOCTYPE but not one whose DOCTYPE names an outside set. Entities declared
    // inside the file count as broken, so neither "e" nor "s" is expanded.
    const struct
    {
        const char* name;
        QByteArray bytes;
        int items; // -1: broken
    } cases[] = {
        {"plain", "<workspace>" + item + item + "</workspace>", 2},
        {"declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<workspace>\n  " + item + "\n</workspace>", 1},
        {"mixed-text", "<workspace><workspace-item><document-title> A <!--c--> B <![CDATA[ c ]]><b> d </b>"
                       "&amp;&#65;<?pi x?>e</document-title><section-name>\n s \n</section-name>"
                       "</workspace-item></workspace>", 1},
        {"any-names", "<root>text<other><file-size>1 KB</file-size><file-size>2 KB</file-size><x:y/>"
                      "<lifecycle-status>x</lifecycle-status><doc-image-index/><unknown>u</unknown></other>"
                      "<!-- c --><p:item><document-title><inner>deep</inner></document-title></p:item></root>", 2},
        {"entities", "<!DOCTYPE workspace [<!ENTITY e \"X\"><!ENTITY s SYSTEM \"file:///etc/passwd\">]>"
                     "<workspace><workspace-item><document-title>a&e;b&s;c</document-title></workspace-item>"
                     "</workspace>", -1},
        {"undeclared-with-dtd", "<!DOCTYPE workspace SYSTEM \"none.dtd\"><workspace><workspace-item>"
                                "<document-title>a&u;b</document-title></workspace-item></workspace>", 1},
        {"empty-root", "<workspace/>", 0},
        {"latin1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><workspace><workspace-item>"
                   "<document-title>caf\xe9</document-title></workspace-item></workspace>", 1},
        {"undeclared", "<workspace><workspace-item><document-title>a&u;b</document-title></workspace-item>"
                       "</workspace>", -1},
        {"cut", "<workspace>" + item + "<workspace-item><document-title>cut", -1},
        {"not-xml", "not xml", -1},
        {"empty-file", "", -1},
        {"two-roots", "<workspace/><workspace/>", -1},
        {"too-deep", "<workspace>" + deep, -1},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("%1.xml").arg(QLatin1String(c.name)));
        {
            // The inner block closes the file, which flushes it to disk before the two readers
            // open it.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        bool documentBroken = false;
        const QStringList want = DocumentRead(path, documentBroken);
        bool broken = false;
        const QStringList got = Fields(ReadOfflineWorkspace(path, &broken));
        EXPECT_EQ(broken, documentBroken) << c.name;
        EXPECT_EQ(got, want) << c.name;
        // The fixed count keeps the test honest where both readers agree on the same wrong answer;
        // -1 also separates a broken file from an empty root with 0 items.
        EXPECT_EQ(broken ? -1 : int(got.size()), c.items) << c.name;
    }
    bool broken = false;
    const QStringList mixed = Fields(ReadOfflineWorkspace(dir.filePath("mixed-text.xml"), &broken));
    ASSERT_EQ(mixed.size(), 1);
    // Ordinary text is trimmed piece by piece while CDATA keeps its spaces: "A", "B", " c ", "d",
    // "&A" and "e" join to "AB c d&Ae". Comments and processing instructions add nothing. Fields
    // without an element stay empty, and the two numbers show their defaults.
    EXPECT_EQ(mixed[0], QStringLiteral("s||AB c d&Ae||||-2|-1|"));
    // A reference is read as nothing where the file is still whole (a DOCTYPE naming an outside set).
    const QStringList references = Fields(ReadOfflineWorkspace(dir.filePath("undeclared-with-dtd.xml"), &broken));
    ASSERT_EQ(references.size(), 1);
    // Field 2, counted from 0, is the title: "a&u;b" has lost its reference.
    EXPECT_EQ(references[0].section('|', 2, 2), QStringLiteral("ab"));
}

TEST(OfflineWorkspace, RemoveAndClear)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("offline-info.xml");
    TOfflineNodeInfo a;
    fill(a, "A", "/x/a.pdf");
    TOfflineNodeInfo b;
    fill(b, "B", "/x/b.pdf");
    TOfflineNodeInfo c;
    fill(c, "C", "/x/c.pdf");
    ASSERT_TRUE(AppendOfflineWorkspaceItems(file, {&a, &b}));
    // A second call has to add behind the two items already there and not replace them.
    ASSERT_TRUE(AppendOfflineWorkspaceItems(file, {&c}));
    ASSERT_TRUE(RemoveOfflineWorkspaceItem(file, b));
    auto list = ReadOfflineWorkspace(file);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->DocumentTitle, "A");
    EXPECT_EQ(list[1]->DocumentTitle, "C");
    // The item is gone by now, and removing something that is not there reports false.
    EXPECT_FALSE(RemoveOfflineWorkspaceItem(file, b));
    ASSERT_TRUE(ClearOfflineWorkspaceFile(file));
    EXPECT_EQ(readBytes(file), QByteArray("<workspace/>"));
    // Clearing does not create a file that is missing.
    EXPECT_FALSE(ClearOfflineWorkspaceFile(dir.filePath("absent.xml")));
    // Added to an emptied file and to one with items: the items go inside the root, in order.
    ASSERT_TRUE(AppendOfflineWorkspaceItems(file, {&a}));
    const QByteArray one = readBytes(file);
    EXPECT_TRUE(one.startsWith("<workspace><workspace-item><section-name>")) << one.constData();
    EXPECT_TRUE(one.endsWith("</Leaf-OrginalURL></workspace-item></workspace>")) << one.constData();
    ASSERT_TRUE(AppendOfflineWorkspaceItems(file, {&b}));
    const QByteArray two = readBytes(file);
    // Both items have texts of equal length, so two items take twice the bytes of the one-item
    // file, less the one pair of root tags, 23 bytes, that is not repeated.
    EXPECT_EQ(two.size(), 2 * one.size() - QByteArray("<workspace></workspace>").size());
    list = ReadOfflineWorkspace(file);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]->DocumentTitle, "B");
}

TEST(OfflineWorkspace, BrokenFileIsNeverWrittenOverButCleared)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("offline-info.xml");
    ASSERT_TRUE(QFile::copy(kData + "broken.xml", file));
    const QByteArray before = readBytes(file);
    bool broken = false;
    EXPECT_TRUE(ReadOfflineWorkspace(file, &broken).empty());
    // The empty list alone would look like a file without items; the flag is what tells them
    // apart.
    EXPECT_TRUE(broken);
    TOfflineNodeInfo a;
    fill(a, "A", "/x/a.pdf");
    EXPECT_FALSE(AppendOfflineWorkspaceItems(file, {&a}));
    EXPECT_FALSE(RemoveOfflineWorkspaceItem(file, a));
    // Both refusals must leave the file exactly as it was.
    EXPECT_EQ(readBytes(file), before);
    // Clearing discards the contents, so it does not matter that they cannot be parsed, and the
    // file is usable again.
    EXPECT_TRUE(ClearOfflineWorkspaceFile(file));
    EXPECT_EQ(readBytes(file), QByteArray("<workspace/>"));
}

TEST(OfflineWorkspace, SizeTexts)
{
    struct TCase
    {
        const char* Text;
        bool Size;
    };
    // A number without a unit and a unit without a number are both no size.
    const TCase cases[] = {{"900 Bytes", true}, {"1.0 KB", true}, {"2.0 MB", true}, {"3 GB", true},
                           {"KB", false},       {"abc KB", false}, {"12", false},    {"Title", false}};
    for (const TCase& c : cases)
        EXPECT_EQ(ParseSizeText(QString::fromLatin1(c.Text)), c.Size) << c.Text;
}

TEST(OfflineWorkspace, ComparerTable)
{
    // Builds a row of six columns, of which the table below compares 0 for the caption, 2 for the
    // title and 5 for the size; the others are filler.
    const auto item = [](const char* caption, const char* size, const char* title) {
        return QStringList{QString::fromLatin1(caption), "0000", QString::fromLatin1(title), "", "", QString::fromLatin1(size)};
    };
    // The values are chosen so that the columns disagree: by size the order is small, mid, big, by
    // caption mid, small, big, and by title mid, big, small. Comparing the wrong column therefore
    // shows up.
    const QStringList small = item("b", "900 Bytes", "zeta");
    const QStringList mid = item("A", "1.0 KB", "Alpha");
    const QStringList big = item("c", "2.0 MB", "beta");
    struct TCase
    {
        const QStringList* A;
        const QStringList* B;
        int Column;
        int Dir;
        int Expected;
    };
    // Dir 1 sorts ascending and -1 turns the sign round. 900 Bytes comes before 1.0 KB although
    // 900 is the larger number, so the unit has to be applied first.
    const TCase cases[] = {
        {&small, &mid, 5, 1, -1}, {&mid, &big, 5, 1, -1},  {&big, &small, 5, 1, 1}, {&small, &mid, 5, -1, 1},
        {&mid, &mid, 5, 1, 0},    {&mid, &small, 0, 1, -1}, {&small, &big, 0, 1, -1}, {&mid, &big, 2, 1, -1},
        {&small, &big, 2, 1, 1},  {&small, &big, 2, -1, -1},
    };
    // No sign() here: the comparer has to return exactly -1, 0 or 1.
    for (const TCase& c : cases)
        EXPECT_EQ(CompareOfflineListTexts(*c.A, *c.B, c.Column, c.Dir), c.Expected)
            << c.A->join('|').toStdString() << " vs " << c.B->join('|').toStdString() << " column " << c.Column;
}
