/*
 * Passes one document request from a starting program to a viewer process through an INI file.
 * WriteHandOffFile picks an unused random name, fills a ".tmp" sibling and renames it;
 * ReadHandOffFile reads the same keys back and then deletes the file. The key names are spelled
 * out in both functions, so a key renamed in one must be renamed in the other.
 */
#include "pdfviewer/handofffile.h"

#include "core/base/inifile.h"
#include "core/base/writefailures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace {

QString Key(const char* name)
{
    return QString::fromLatin1(name);
}

} // namespace

bool IsHandOffFileArgument(const QString& argument)
{
    return argument.endsWith(QLatin1String(HandOffSuffix), Qt::CaseSensitive);
}

QString WriteHandOffFile(const QString& folder, const TOpenInNewWindowInfo& info)
{
    if (folder.isEmpty())
        return QString();
    if (!QDir().mkpath(folder)) {
        NoteWriteFailure(folder);
        return QString();
    }
    const QDir dir(folder);
    QString target;
    // Eight tries at a random name are made before giving up. The ".tmp" name is tested too, so
    // that a file another start is still writing is not taken over.
    for (int attempt = 0; attempt < 8 && target.isEmpty(); ++attempt) {
        const QString id = QUuid::createUuid().toString(QUuid::Id128).left(16);
        const QString name = dir.filePath(QLatin1String(HandOffBaseName) + QLatin1Char('-') + id +
                                          QLatin1String(HandOffSuffix));
        if (!QFileInfo::exists(name) && !QFileInfo::exists(name + QLatin1String(".tmp")))
            target = name;
    }
    if (target.isEmpty())
        return QString();

    const QString temp = target + QLatin1String(".tmp");
    bool ok = true;
    // A failure names the hand-off file, not its temporary copy.
    TWriteFailures writes;
    {
        // The block ends the life of ini before the rename below, so the object is gone when the
        // file takes its final name.
        TIniFile ini(temp);
        const QString s = QString::fromLatin1(HandOffSection);
        // After the first write that fails, "ok &&" skips the remaining ones.
        ok = ok && ini.WriteString(s, Key("callbackurl"), info.CallbackUrl);
        // The comma is the only separator: a parameter name "a,b" would be read back as two
        // entries.
        ok = ok && ini.WriteString(s, Key("paramlist"), info.ParamList.join(QLatin1Char(',')));
        ok = ok && ini.WriteBool(s, Key("isHandshake"), info.IsHandshake);
        ok = ok && ini.WriteString(s, Key("localFileName"), info.LocalFileName);
        ok = ok && ini.WriteString(s, Key("cachedpath"), info.CachedPath);
        ok = ok && ini.WriteString(s, Key("relativepath"), info.RelativePath);
        ok = ok && ini.WriteString(s, Key("ectdNum"), info.EctdNum);
        ok = ok && ini.WriteInteger(s, Key("jumptopdfpageindex"), info.JumpToPdfPageIndex);
    }
    // QFile::rename does not replace an existing file, so a target that appeared in the meantime
    // counts as a failure as well.
    if (!ok || !QFile::rename(temp, target)) {
        QFile::remove(temp);
        writes.Clear();
        NoteWriteFailure(target);
        return QString();
    }
    return target;
}

bool ReadHandOffFile(const QString& path, TOpenInNewWindowInfo& info)
{
    info = TOpenInNewWindowInfo();
    if (!QFileInfo(path).isFile())
        return false;
    {
        const TIniFile ini(path);
        const QString s = QString::fromLatin1(HandOffSection);
        info.IsHandshake = ini.ReadBool(s, Key("isHandshake"), false);
        info.CallbackUrl = ini.ReadString(s, Key("callbackurl"));
        const QString params = ini.ReadString(s, Key("paramlist"));
        // Splitting an empty text would give one empty entry; the test keeps the list empty
        // instead.
        if (!params.isEmpty()) {
            for (const QString& p : params.split(QLatin1Char(',')))
                info.ParamList.append(p.trimmed());
        }
        info.CachedPath = ini.ReadString(s, Key("cachedpath"));
        info.RelativePath = ini.ReadString(s, Key("relativepath"));
        info.EctdNum = ini.ReadString(s, Key("ectdNum"));
        info.JumpToPdfPageIndex = ini.ReadInteger(s, Key("jumptopdfpageindex"), 0);
        info.LocalFileName = ini.ReadString(s, Key("localFileName"));
    }
    // Read once: the file belongs to this start only.
    QFile::remove(path);
    return true;
}
