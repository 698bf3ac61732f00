/*
 * Computes MD5 checksums as hexadecimal text; the file version opens the file and hands it to the
 * device version, which reads it in blocks of 256 KiB.
 */
#include "core/common/checksum.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <vector>

QString GetDeviceMD5(QIODevice& device)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    // One buffer per thread: many small files are hashed one after another.
    thread_local std::vector<char> buffer(256 * 1024);
    for (;;) {
        const qint64 n = device.read(buffer.data(), qint64(buffer.size()));
        if (n < 0)
            return QString();
        // Zero ends the stream, so an empty file gives the MD5 of no bytes, not the empty text
        // that marks a failure.
        if (n == 0)
            break;
        hash.addData(QByteArrayView(buffer.data(), n));
    }
    return QString::fromLatin1(hash.result().toHex());
}

QString GetFileMD5(const QString& fileName)
{
    if (fileName.isEmpty())
        return QString();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return QString();
    return GetDeviceMD5(file);
}

QString GetStrMD5(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar c : text)
        bytes.append(c.unicode() < 0x80 ? char(c.unicode()) : '?');
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}
