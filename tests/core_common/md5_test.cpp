/*
 * Checks MD5 digests of files, devices and text against fixed values, and that a large file is
 * hashed in pieces rather than loaded whole. A failure gives an empty string, which differs from
 * the digest of empty input. The memory check measures the whole process before and after the
 * call.
 */
#include "core/common/checksum.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

namespace {

long PeakRssKb()
{
    // ru_maxrss is the highest resident size so far, in kilobytes on Linux. It does not fall
    // again, so a difference shows just new peaks.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// A device whose reads fail after the first bytes.
class TFailingDevice : public QIODevice
{
protected:
    qint64 readData(char* data, qint64 max) override
    {
        // The first read delivers up to four bytes and the next fails, so the digest of the part
        // already read must not be returned.
        if (m_given)
            return -1;
        m_given = true;
        const qint64 n = qMin<qint64>(max, 4);
        memset(data, 'a', size_t(n));
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    bool m_given = false;
};

} // namespace

TEST(Md5, FileVectors)
{
    QTemporaryDir dir;
    const struct {
        const char* name;
        QByteArray bytes;
        const char* md5;
    } cases[] = {
        {"empty.bin", QByteArray(), "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc.txt", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"fox.txt", "The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
    };
    for (const auto& c : cases) {
        QFile f(dir.filePath(c.name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        EXPECT_EQ(GetFileMD5(f.fileName()), QLatin1String(c.md5)) << c.name;
    }
    EXPECT_EQ(GetFileMD5(dir.filePath("missing.pdf")), QString());
    EXPECT_EQ(GetFileMD5(dir.path()), QString()); // a directory
    EXPECT_EQ(GetFileMD5(QString()), QString());
}

TEST(Md5, FailedReadGivesEmpty)
{
    TFailingDevice d;
    ASSERT_TRUE(d.open(QIODevice::ReadOnly));
    EXPECT_EQ(GetDeviceMD5(d), QString());
}

TEST(Md5, LargeFileIsStreamed)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("big.bin");
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QCryptographicHash expected(QCryptographicHash::Md5);
    QByteArray block(1 << 20, '\0');
    for (int i = 0; i < 100; ++i) {
        // A different first byte per block makes a skipped, repeated or swapped block change the
        // digest.
        block[0] = char(i);
        f.write(block);
        expected.addData(block);
    }
    f.close();
    // Taken after writing, so memory used for that is already in the peak.
    const long before = PeakRssKb();
    EXPECT_EQ(GetFileMD5(name), QString::fromLatin1(expected.result().toHex()));
    // Far below the file's 100 MB.
    EXPECT_LT(PeakRssKb() - before, 20 * 1024);
}

TEST(Md5, TextAsSevenBitAscii)
{
    EXPECT_EQ(GetStrMD5(QString()), QLatin1String("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(GetStrMD5(QStringLiteral("abc")), QLatin1String("900150983cd24fb0d6963f7d28e17f72"));
    // Each character outside ASCII counts as "?".
    EXPECT_EQ(GetStrMD5(QStringLiteral("\u00e9")), GetStrMD5(QStringLiteral("?")));
    EXPECT_EQ(GetStrMD5(QStringLiteral("\u00e9")), QLatin1String("d1457b72c3fb323a2671125aef3eab5d"));
    // One "?" per character, not per byte: the middle one takes three bytes in UTF-8.
    EXPECT_EQ(GetStrMD5(QStringLiteral("a\u4e2db")), GetStrMD5(QStringLiteral("a?b")));
}
