// A dossier of about 200 MB with one embedded document opens and writes its
// document in little memory.

#include "eaeu_fixture.h"

#include <QCryptographicHash>
#include <QElapsedTimer>

#include <sys/resource.h>

namespace {

// Peak resident set in kB ("VmHWM" of /proc/self/status).
qint64 PeakRssKb()
{
    // A matching line looks like "VmHWM:   1234 kB": cutting the 6-character label, trimming and
    // taking the first word leaves 1234. An unreadable file or an absent line gives -1.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Current resident set in kB, read the same way from the "VmRSS" line; -1 when it cannot be read.
qint64 RssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Starts a new peak from the current resident set; false when the kernel cannot.
bool ResetPeakRss()
{
    // On Linux, writing 5 to this file sets the process's peak back to its current resident set.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

} // namespace

TEST_F(EaeuFixture, ALargeDossierOpensInLittleMemory)
{
    const QString dir = tmp.path() + "/big";
    QDir().mkpath(dir);
    const QString path = dir + "/big.xml";
    QCryptographicHash hash(QCryptographicHash::Sha1);
    qint64 payloadSize = 0;
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<doc:DrugRegistrationDocDossierContentDetails xmlns:doc=\"urn:d\" xmlns:csdo=\"urn:c\" "
                "xmlns:hcsdo=\"urn:h\" xmlns:hccdo=\"urn:hc\">\n"
                "<csdo:EDocCode>R.022</csdo:EDocCode><hcsdo:ApplicationId>BIG</hcsdo:ApplicationId>\n"
                "<hccdo:RegistrationDossierDocDetails><csdo:DocId>BIG1</csdo:DocId>"
                "<csdo:DocName>big.pdf</csdo:DocName><hcsdo:SubmissionSequence>000001</hcsdo:SubmissionSequence>"
                "<hcsdo:DocCopyBinaryText mediaTypeCode=\"*.pdf\">");
        // 150 MB of bytes in pieces of 57 bytes: 76 base64 characters per line.
        QByteArray chunk;
        // The fixed seed gives the same bytes on each run, and unsigned overflow simply wraps.
        quint32 x = 12345;
        for (int block = 0; block < 2700; ++block) {
            chunk.resize(57 * 1024);
            for (char& c : chunk) {
                x = x * 1664525u + 1013904223u;
                // The high byte is taken because the low bits of such a generator repeat after
                // short periods.
                c = char(x >> 24);
            }
            // The raw bytes are hashed before encoding, so the written document can be checked
            // without keeping the payload in memory.
            hash.addData(chunk);
            payloadSize += chunk.size();
            QByteArray text;
            text.reserve(77 * 1024);
            for (int i = 0; i < 1024; ++i)
                text += chunk.mid(i * 57, 57).toBase64() + '\n';
            ASSERT_EQ(f.write(text), text.size());
        }
        f.write("</hcsdo:DocCopyBinaryText></hccdo:RegistrationDossierDocDetails>\n"
                "</doc:DrugRegistrationDocDossierContentDetails>\n");
    }
    // 2700 blocks of 1024 lines with 77 characters make 212,889,600 bytes, just above the
    // 209,715,200 required below. The block above has closed the file, so its size is complete.
    const qint64 fileSize = QFileInfo(path).size();
    ASSERT_GT(fileSize, 200LL * 1024 * 1024);

    // The reset comes after the file is generated, so the generator's own memory does not count.
    // Without it, only growth beyond the earlier process peak is measured.
    const bool resetWorks = ResetPeakRss();
    const qint64 start = resetWorks ? RssKb() : PeakRssKb();
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(OpenFolder(dir), 1);
    const qint64 openMs = clock.elapsed();
    const qint64 openPeak = PeakRssKb();
    TLeafInfo* L = Leaf("BIG1");
    ASSERT_TRUE(L);
    ASSERT_TRUE(ExtractEAEULeafFile(L));
    const qint64 totalMs = clock.elapsed();
    const qint64 peak = PeakRssKb();

    // Hashing straight from the file avoids loading it whole; if it cannot be opened, the hash of
    // no data fails the comparison.
    const QByteArray written = [&] {
        QFile f(L->url);
        QCryptographicHash h(QCryptographicHash::Sha1);
        if (f.open(QIODevice::ReadOnly))
            h.addData(&f);
        return h.result();
    }();
    EXPECT_EQ(QFileInfo(L->url).size(), payloadSize);
    EXPECT_EQ(written, hash.result());
    std::printf("[ figures  ] dossier %lld MB: open %lld ms, open and write %lld ms, peak %lld kB above start "
                "(open %lld kB)%s\n",
                fileSize / (1024 * 1024), openMs, totalMs, peak - start, openPeak - start,
                resetWorks ? "" : " (peak of the whole process)");
    // The limit is 100 MB, below both the 150 MB payload and the 203 MB dossier, so holding either
    // one whole in memory would fail here.
    EXPECT_LT(peak - start, 100 * 1024);
    QDir(GetCacheFolder()).removeRecursively();
}
