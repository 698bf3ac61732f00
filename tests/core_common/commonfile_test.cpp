/*
 * Checks size texts, size and attribute queries, file copying and some system queries. The fixture
 * gives each test a temporary folder of its own and fills files with a computed byte pattern, so
 * copies can be compared byte for byte. The copy tests go through both sync modes and expect the
 * same result from each, failures included. The test that replaces the default locale and the
 * common context saves both first and puts them back at its end.
 */
#include "core/common/commoncontext.h"
#include "core/common/commonfile.h"

#include "../common/filesizelimit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

namespace {

// Byte i is (i * 31 + 7) modulo 256: 7, 38, 69 and so on, with byte 9 wrapping round to 30. As 31
// is odd, the values repeat only after 256 bytes, so a smaller shift shows up in a comparison.
QByteArray pattern(qint64 size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 31 + 7) & 0xff);
    return data;
}

// Gives an empty array if the file can't be opened, so a missing file fails a comparison with
// non-empty data.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class FileFixture : public ::testing::Test
{
protected:
    // Creates the parent folders as needed and replaces earlier contents. The file is closed on
    // return, so the data is flushed before the caller asks for its size or copies it.
    QString write(const QString& rel, const QByteArray& data)
    {
        const QString path = dir.filePath(rel);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return path;
    }
    // Lists files and folders by name, hidden ones included, so that leftovers of a failed copy
    // can't go unnoticed.
    QStringList entries(const QString& rel = QString()) const
    {
        return QDir(dir.filePath(rel)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }
    QTemporaryDir dir;
};

// ---------------------------------------------------------------- size texts

TEST(SizeText, EnglishFormats)
{
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    // The unit changes only above its limit: 1024 is still given in bytes and 1025 in KB, and
    // likewise 1048576 is 1024.0 KB and 1048577 is 1.0 MB. Bytes are grouped in thousands, KB and
    // MB are not, and 5 GB still reads as 5120.0 MB.
    const struct
    {
        qint64 size;
        const char* text;
    } cases[] = {
        {0, "0 Bytes"},
        {12, "12 Bytes"},
        {1000, "1,000 Bytes"},
        {1024, "1,024 Bytes"},
        {1025, "1.0 KB"},
        {1536, "1.5 KB"},
        {1048576, "1024.0 KB"},
        {1048577, "1.0 MB"},
        {5368709120LL, "5120.0 MB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatSizeText(c.size, en), QString::fromLatin1(c.text)) << c.size;
}

TEST(SizeText, GermanDecimalCommaKeepsThousands)
{
    const QLocale de(QLocale::German, QLocale::Germany);
    // The dot here separates thousands, while the comma in the KB text is the decimal sign;
    // turning dots into commas throughout would spoil this one.
    EXPECT_EQ(FormatSizeText(1000, de), QStringLiteral("1.000 Bytes"));
    EXPECT_EQ(FormatSizeText(12, de), QStringLiteral("12 Bytes"));
    EXPECT_EQ(FormatSizeText(1536, de), QStringLiteral("1,5 KB"));
}

TEST_F(FileFixture, FileAndFolderSizeTexts)
{
    // A default-constructed QLocale is a copy of the current default, which is put back at the
    // end.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const TCommonContext savedContext = CommonContext();
    // Wraps the key in angle brackets, so the expected text shows which message was asked for.
    CommonContext().GetCommonStr = [](const QString& key) { return QStringLiteral("<") + key + u'>'; };

    const QString file = write("f.bin", pattern(2048));
    EXPECT_EQ(FormatFileSizeText(file), QStringLiteral("2.0 KB"));
    EXPECT_EQ(FormatFileSizeText(dir.filePath("missing.bin")), QStringLiteral("<msg.mainunit.file.not.found>"));
    // In this mode a missing file gives an empty text in place of the message.
    CommonContext().IsHandShakeProtocol = [] { return true; };
    EXPECT_EQ(FormatFileSizeText(dir.filePath("missing.bin")), QString());

    write("sub/g.bin", pattern(4096));
    // Only files directly in the folder count: with the 4096 bytes in sub it would be 6.0 KB.
    EXPECT_EQ(FormatFolderSize(dir.path()), QStringLiteral("2.0 KB"));
    EXPECT_EQ(FormatFolderSize(dir.filePath("sub")), QStringLiteral("4.0 KB"));
    // A missing folder gives a bare "0", not the "0 Bytes" of an empty size.
    EXPECT_EQ(FormatFolderSize(dir.filePath("nowhere")), QStringLiteral("0"));

    // The checks above don't end the test when they fail, so these two lines are still reached.
    CommonContext() = savedContext;
    QLocale::setDefault(saved);
}

// ---------------------------------------------------------------- sizes and attributes

TEST_F(FileFixture, SizesAre64Bit)
{
    const QString a = write("a.bin", pattern(100));
    write(".hidden", pattern(20));
    write("sub/deep.bin", pattern(5000));
    EXPECT_EQ(GetFileSizeByName(a), 100);
    // A folder has size 0, whereas a missing file and an empty name give -1.
    EXPECT_EQ(GetFileSizeByName(dir.filePath("sub")), 0);
    EXPECT_EQ(GetFileSizeByName(dir.filePath("none")), -1);
    EXPECT_EQ(GetFileSizeByName(QString()), -1);
    // 100 + 20: the hidden file counts, the 5000 bytes in the subfolder don't, and a trailing
    // slash is accepted.
    EXPECT_EQ(GetFolderFilesSize(dir.path() + u'/'), 120);
    // This folder was not created; a missing folder adds up to 0, not to -1 as for a file.
    EXPECT_EQ(GetFolderFilesSize(dir.filePath("empty")), 0);

    // A sparse file past 4 GB keeps its size.
    QFile big(dir.filePath("big.bin"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // Cut to 32 bits this would be 1073741827, so a narrow type anywhere on the way shows.
    const qint64 size = 5LL * 1024 * 1024 * 1024 + 3;
    // Resizing sets the length without writing the bytes; where that is refused, the rest of the
    // test is skipped.
    if (!big.resize(size))
        GTEST_SKIP() << "no sparse files here";
    big.close();
    EXPECT_EQ(GetFileSizeByName(big.fileName()), size);
    EXPECT_EQ(GetFolderFilesSize(dir.path()), size + 120);
}

TEST_F(FileFixture, AttributesMustAllBeSet)
{
    const QString hidden = write(".ro", "x");
    QFile::setPermissions(hidden, QFileDevice::ReadOwner | QFileDevice::ReadUser);
    const QString plain = write("plain", "x");
    // Every bit asked for must be set: the dot file without write permission is read-only and
    // hidden, but adding the directory bit fails it. A plain file has the archive bit and a folder
    // has not. A missing path gives false even when no bit is asked for.
    const struct
    {
        QString path;
        quint32 attrs;
        bool expected;
    } cases[] = {
        {hidden, faReadOnly, true},
        {hidden, faReadOnly | faHidden, true},
        {hidden, faReadOnly | faDirectory, false},
        {plain, faReadOnly, false},
        {plain, faArchive, true},
        {dir.path(), faDirectory, true},
        {dir.path(), faDirectory | faArchive, false},
        {dir.filePath("none"), 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileHasAttr(c.path, c.attrs), c.expected) << c.path.toStdString() << " " << c.attrs;
}

// ---------------------------------------------------------------- copying

// Both ways of reaching the disk copy alike.
const TCopySync kSyncs[] = {TCopySync::EachFile, TCopySync::Deferred};

TEST_F(FileFixture, CopiesEverySize)
{
    // The sizes cover an empty file, a single byte, both sides of 8192 and exactly twice that,
    // where errors at the edge of a block would show. The mode is part of the target's name, so
    // each copy creates a new file.
    for (const TCopySync sync : kSyncs)
        for (qint64 size : {0LL, 1LL, 8191LL, 8192LL, 8193LL, 16384LL, 100000LL}) {
            const QByteArray data = pattern(size);
            const QString src = write(QStringLiteral("src-%1").arg(size), data);
            const QString dst = dir.filePath(QStringLiteral("dst-%1-%2").arg(size).arg(int(sync)));
            CopyFileTo(src, dst, sync);
            EXPECT_EQ(readAll(dst), data) << size << " " << int(sync);
        }
}

TEST_F(FileFixture, CopyIntoFolderAndOverExistingFile)
{
    for (const TCopySync sync : kSyncs) {
        // Both modes must start without the targets of the round before, or the copy into the
        // folder would meet an existing doc.pdf.
        QDir(dir.filePath("out")).removeRecursively();
        const QString src = write("in/doc.pdf", pattern(300));
        QDir().mkpath(dir.filePath("out"));
        // The target is a folder, so the file goes into it under the source's own name.
        CopyFileTo(src, dir.filePath("out"), sync);
        EXPECT_EQ(readAll(dir.filePath("out/doc.pdf")), pattern(300));

        // The old file is longer than the new one, so a tail left over from its 50000 bytes would
        // show.
        const QString existing = write("out/old.pdf", pattern(50000));
        QFile::setPermissions(existing, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        CopyFileTo(src, existing, sync);
        EXPECT_EQ(readAll(existing), pattern(300));
        EXPECT_EQ(entries("out"), (QStringList{"doc.pdf", "old.pdf"}));
        // The file replaced keeps its permissions.
        const QFileDevice::Permissions modeBits = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                  | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                                  | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                                  | QFileDevice::ReadOther | QFileDevice::WriteOther
                                                  | QFileDevice::ExeOther;
        // Qt also reports what the current user may do in separate bits; the mask leaves these out
        // and keeps owner, group and other.
        EXPECT_EQ(QFile::permissions(existing) & modeBits, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
            << int(sync);
    }
}

TEST_F(FileFixture, CopyErrorsNameThePath)
{
    for (const TCopySync sync : kSyncs) {
        const QString missing = dir.filePath("missing.pdf");
        try {
            CopyFileTo(missing, dir.filePath("x.pdf"), sync);
            FAIL() << "no error";
        } catch (const EFOpenError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Cannot open file ") + missing);
        }

        const QString src = write("a.pdf", pattern(10));
        // The parent folders don't exist, and the copy is expected to fail rather than create
        // them.
        const QString badTarget = dir.filePath("no/such/folder/b.pdf");
        try {
            CopyFileTo(src, badTarget, sync);
            FAIL() << "no error";
        } catch (const EFCreateError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Cannot create file ") + badTarget);
        }
        // A folder as the source counts as a file that can't be opened.
        EXPECT_THROW(CopyFileTo(dir.path(), dir.filePath("c.pdf"), sync), EFOpenError);
        // None of the three failed copies may leave a target or a temporary file.
        EXPECT_EQ(entries(), QStringList{"a.pdf"});
    }
}

TEST_F(FileFixture, FileSystemWriteBack)
{
    write("a.pdf", pattern(10));
    EXPECT_TRUE(SyncFileSystemOf(dir.path()));
    // A file will do as well as a folder to name the file system; a missing path gives false.
    EXPECT_TRUE(SyncFileSystemOf(dir.filePath("a.pdf")));
    EXPECT_FALSE(SyncFileSystemOf(dir.filePath("missing")));
}

TEST_F(FileFixture, FailedCopyLeavesNoPartialTarget)
{
    // Past the limit early, and only in the last block.
    for (const TCopySync sync : kSyncs)
        for (const qint64 size : {200000LL, 24000LL}) {
            QDir(dir.filePath("out")).removeRecursively();
            const QByteArray data = pattern(size);
            const QString src = write("src.bin", data);
            const QString existing = write("out/kept.bin", pattern(10));
            {
                // The source and the kept file are written before the limit starts, since the
                // source is itself larger than 20000 bytes. In blocks of 8192, two blocks of the
                // 24000 reach 16384 and the third crosses the limit.
                TFileSizeLimit limit(20000);
                ASSERT_TRUE(limit.Ok());
                EXPECT_THROW(CopyFileTo(src, dir.filePath("out/new.bin"), sync), EWriteError) << size;
                EXPECT_THROW(CopyFileTo(src, existing, sync), EWriteError) << size;
            }
            EXPECT_EQ(entries("out"), QStringList{"kept.bin"}) << int(sync) << " " << size;
            // The copy over an existing file failed as well, and its 10 old bytes must still be
            // there.
            EXPECT_EQ(readAll(existing), pattern(10));
        }
}

// ---------------------------------------------------------------- system queries

TEST(SystemQueries, ElapsedAndLocale)
{
    // A start 5 ms in the past makes the lower bound below hold however fast the test runs.
    const qint64 start = GetTickCount() - 5;
    const QString text = ElapsedMsText(start);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+ms$")).match(text).hasMatch()) << text.toStdString();
    // Drops the "ms" to leave the digits.
    EXPECT_GE(text.chopped(2).toLongLong(), 5);

    EXPECT_EQ(GetLocaleString(TLocaleItem::liDecimalSeparator), QLocale::system().decimalPoint());
    EXPECT_FALSE(GetLocaleString(TLocaleItem::liShortDateFormat).isEmpty());
    EXPECT_FALSE(IsInternetExplorer8());
    EXPECT_FALSE(IsWindowsXP());
}

TEST(SystemQueries, NetworkPathsFromTheMountTable)
{
    // The mount table writes a space in a path as the octal escape \040, which has to be decoded
    // in both the share and the mount point.
    const QString mounts = QStringLiteral(
        "/dev/sda1 / ext4 rw 0 0\n"
        "//filer/regulatory /mnt/reg cifs rw 0 0\n"
        "//filer/reg\\040share /mnt/reg/with\\040space cifs rw 0 0\n"
        "nas:/export/ectd /srv/ectd nfs4 rw 0 0\n"
        "tmpfs /tmp tmpfs rw 0 0\n");
    // The longest matching mount point wins, so "/mnt/reg/with space" goes before "/mnt/reg". A
    // match must end at a slash or at the end of the path, which leaves "/mnt/registry" alone. An
    // NFS source such as nas:/export/ectd becomes //nas/export/ectd, while local and relative
    // paths come back unchanged.
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"/mnt/reg/0000/index.xml", "//filer/regulatory/0000/index.xml"},
        {"/mnt/reg", "//filer/regulatory"},
        {"/mnt/reg/", "//filer/regulatory/"},
        {"/mnt/registry/a.pdf", "/mnt/registry/a.pdf"},
        {"/mnt/reg/with space/a.pdf", "//filer/reg share/a.pdf"},
        {"/srv/ectd/app/0001", "//nas/export/ectd/app/0001"},
        {"/tmp/a.pdf", "/tmp/a.pdf"},
        {"/home/u/a.pdf", "/home/u/a.pdf"},
        {"relative/a.pdf", "relative/a.pdf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetUNCPathFromMounts(QString::fromUtf8(c.in), mounts), QString::fromUtf8(c.out)) << c.in;
    EXPECT_EQ(GetUNCPath(QStringLiteral("relative/x")), QStringLiteral("relative/x"));
}

TEST(ListBox, HorizontalExtentIsTheWidestItemPlus22)
{
    QListWidget list;
    list.addItems({"short", "a much longer item text", "mid"});
    // The expected width is measured with the list's own font, so it holds whatever font the
    // platform supplies.
    const QFontMetrics fm(list.font());
    EXPECT_EQ(SetListBoxHorizontalExtent(&list), fm.horizontalAdvance(QStringLiteral("a much longer item text")) + 22);
    QListWidget empty;
    // An empty list still gets the margin of 22, while a null list gives 0.
    EXPECT_EQ(SetListBoxHorizontalExtent(&empty), 22);
    EXPECT_EQ(SetListBoxHorizontalExtent(nullptr), 0);
}

} // namespace
