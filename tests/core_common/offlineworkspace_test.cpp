#include "core/common/offlineworkspace.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <ostream>

namespace {

const QString kData = QStringLiteral(CORVANE_TEST_DATA "/applist/");

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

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
    const QString file = dir.filePath("bookmarks/eu-app/offline-info.xml");
    TOfflineNodeInfo b;
    fill(b, "Cover <letter> & more", "/apps/eu/0000/m1/eu/cover.pdf");
    ASSERT_TRUE(AppendOfflineWorkspaceItems(file, {&b}));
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
    EXPECT_EQ(OfflineNodeInfoKey(*back[0]), OfflineNodeInfoKey(b));
}

TEST(OfflineWorkspace, ReaderDefaults)
{
    bool broken = true;
    const auto list = ReadOfflineWorkspace(kData + "offline-handwritten.xml", &broken);
    EXPECT_FALSE(broken);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->LifecycleStatus, -2) << "not a whole number";
    EXPECT_EQ(list[0]->DocImageIndex, -1) << "empty";
    EXPECT_EQ(list[0]->OriginalURL, "/apps/eu/0000/m1/eu/cover.pdf");
    EXPECT_EQ(list[0]->FileSize, "900 Bytes");
    EXPECT_TRUE(ReadOfflineWorkspace(kData + "absent.xml", &broken).empty());
    EXPECT_FALSE(broken);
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
    ASSERT_TRUE(AppendOfflineWorkspaceItems(file, {&c}));
    ASSERT_TRUE(RemoveOfflineWorkspaceItem(file, b));
    auto list = ReadOfflineWorkspace(file);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->DocumentTitle, "A");
    EXPECT_EQ(list[1]->DocumentTitle, "C");
    EXPECT_FALSE(RemoveOfflineWorkspaceItem(file, b));
    ASSERT_TRUE(ClearOfflineWorkspaceFile(file));
    EXPECT_EQ(readBytes(file), QByteArray("<workspace/>"));
    EXPECT_FALSE(ClearOfflineWorkspaceFile(dir.filePath("absent.xml")));
}

TEST(OfflineWorkspace, BrokenFileIsNeverWrittenOverButCleared)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("offline-info.xml");
    ASSERT_TRUE(QFile::copy(kData + "broken.xml", file));
    const QByteArray before = readBytes(file);
    bool broken = false;
    EXPECT_TRUE(ReadOfflineWorkspace(file, &broken).empty());
    EXPECT_TRUE(broken);
    TOfflineNodeInfo a;
    fill(a, "A", "/x/a.pdf");
    EXPECT_FALSE(AppendOfflineWorkspaceItems(file, {&a}));
    EXPECT_FALSE(RemoveOfflineWorkspaceItem(file, a));
    EXPECT_EQ(readBytes(file), before);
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
    const TCase cases[] = {{"900 Bytes", true}, {"1.0 KB", true}, {"2.0 MB", true}, {"3 GB", true},
                           {"KB", false},       {"abc KB", false}, {"12", false},    {"Title", false}};
    for (const TCase& c : cases)
        EXPECT_EQ(ParseSizeText(QString::fromLatin1(c.Text)), c.Size) << c.Text;
}

TEST(OfflineWorkspace, ComparerTable)
{
    const auto item = [](const char* caption, const char* size, const char* title) {
        return QStringList{QString::fromLatin1(caption), "0000", QString::fromLatin1(title), "", "", QString::fromLatin1(size)};
    };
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
    const TCase cases[] = {
        {&small, &mid, 5, 1, -1}, {&mid, &big, 5, 1, -1},  {&big, &small, 5, 1, 1}, {&small, &mid, 5, -1, 1},
        {&mid, &mid, 5, 1, 0},    {&mid, &small, 0, 1, -1}, {&small, &big, 0, 1, -1}, {&mid, &big, 2, 1, -1},
        {&small, &big, 2, 1, 1},  {&small, &big, 2, -1, -1},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CompareOfflineListTexts(*c.A, *c.B, c.Column, c.Dir), c.Expected)
            << c.A->join('|').toStdString() << " vs " << c.B->join('|').toStdString() << " column " << c.Column;
}
