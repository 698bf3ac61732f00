#include "core/base/savefile.h"

#include "core/base/writefailures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

std::function<bool(const QString&)>& refusal()
{
    static std::function<bool(const QString&)> r;
    return r;
}

bool writeWhole(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A write error of the buffered rest shows at the flush; commit alone would not report it.
    if (file.write(bytes) != bytes.size() || !file.flush() || (refusal() && refusal()(path))) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

void SetWriteWholeFileRefusal(std::function<bool(const QString& path)> refuse)
{
    refusal() = std::move(refuse);
}

bool WriteWholeFile(const QString& path, const QByteArray& bytes)
{
    if (writeWhole(path, bytes))
        return true;
    NoteWriteFailure(path);
    return false;
}

bool CanWriteFolder(const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    const QString probe = QDir(folder).filePath(
        QStringLiteral(".write-check-%1.tmp").arg(QCoreApplication::applicationPid()));
    QFile file(probe);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Enough for the database's first pages, so that a nearly full disk counts as full.
    const QByteArray block(64 * 1024, '\0');
    const bool ok = file.write(block) == block.size() && file.flush();
    file.close();
    const bool closed = file.error() == QFileDevice::NoError;
    QFile::remove(probe);
    return ok && closed;
}
