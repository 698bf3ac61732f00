/*
 * Opens, prints, locates, copies, moves and deletes files through desktop services, external
 * programs and Qt's file calls. Opening first turns its text into an encoded URL; printing and
 * locating build an argument list in one function and run it in another. The file operations carry
 * on past a failed item and report one combined result, so false does not mean that nothing was
 * done. No state is kept between calls, and the calls that wait for a program block their thread
 * meanwhile.
 */
#include "platform/shell/shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

bool isAddress(const QString& text)
{
    static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"),
                                     QStringLiteral("mailto"), QStringLiteral("file")};
    const qsizetype colon = text.indexOf(u':');
    // "C:" style drive letters and paths are not addresses.
    if (colon < 2)
        return false;
    return schemes.contains(text.left(colon).toLower());
}

bool copyRecursively(const QString& source, const QString& target)
{
    const QFileInfo fi(source);
    // A link to a folder is not descended into, so a link that points back to an ancestor cannot
    // make the recursion endless.
    if (fi.isDir() && !fi.isSymLink()) {
        if (!QDir().mkpath(target))
            return false;
        bool ok = true;
        const QFileInfoList entries =
            QDir(source).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        // The call stands left of "&&" so that the remaining entries are still copied after a
        // failure; swapped operands would skip them.
        for (const QFileInfo& e : entries)
            ok = copyRecursively(e.absoluteFilePath(), target + u'/' + e.fileName()) && ok;
        return ok;
    }
    if (!fi.exists())
        return false;
    const QFileInfo t(target);
    // exists() follows links, so a dangling link at the target is noticed only by isSymLink(). An
    // old file has to go first because QFile::copy does not overwrite; a real folder is not
    // replaced by a file.
    if (t.exists() || t.isSymLink()) {
        if (t.isDir() && !t.isSymLink())
            return false;
        if (!QFile::remove(target))
            return false;
    }
    // QFile::copy writes a temporary file beside the target and renames it at the end.
    return QFile::copy(source, target);
}

// True when target is source or lies inside it.
bool insideSource(const QString& source, const QString& target)
{
    const QString s = QFileInfo(source).absoluteFilePath();
    const QString t = QFileInfo(target).absoluteFilePath();
    // The added slash keeps "/a/bc" from counting as lying inside "/a/b".
    return t == s || t.startsWith(s + u'/');
}

bool removeItem(const QString& path)
{
    const QFileInfo fi(path);
    // A link is removed itself and the folder it points to stays untouched.
    if (fi.isDir() && !fi.isSymLink())
        return QDir(path).removeRecursively();
    if (!fi.exists() && !fi.isSymLink())
        return false;
    return QFile::remove(path);
}

} // namespace

QString ShellOpenTarget(const QString& fileOrUrl)
{
    if (fileOrUrl.isEmpty())
        return QString();
    if (isAddress(fileOrUrl))
        return QUrl(fileOrUrl).toString(QUrl::FullyEncoded);
    // A relative path is resolved against the current directory. Encoding turns "a b#1.txt" into
    // "a%20b%231.txt", which keeps the "#" from starting a fragment when ShellOpen parses the text
    // again.
    return QUrl::fromLocalFile(QFileInfo(fileOrUrl).absoluteFilePath()).toString(QUrl::FullyEncoded);
}

bool ShellOpen(const QString& fileOrUrl)
{
    const QString target = ShellOpenTarget(fileOrUrl);
    if (target.isEmpty())
        return false;
    return QDesktopServices::openUrl(QUrl(target, QUrl::StrictMode));
}

bool ShellStart(const TShellCommand& command, const QString& workingDir)
{
    if (command.IsEmpty())
        return false;
    return QProcess::startDetached(command.Program, command.Arguments, workingDir);
}

TShellCommand PrintCommand(const QString& file, const QString& printer)
{
    TShellCommand cmd;
    cmd.Program = QStringLiteral("lp");
    if (!printer.isEmpty())
        cmd.Arguments << QStringLiteral("-d") << printer;
    // "--" keeps a file name that starts with "-" from being read as an option.
    cmd.Arguments << QStringLiteral("--") << QFileInfo(file).absoluteFilePath();
    return cmd;
}

bool ShellPrint(const QString& file, const QString& printer)
{
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return false;
    // True means that the print program was started, not that the job succeeded.
    return ShellStart(PrintCommand(file, printer));
}

TShellRunResult ShellRunAndWait(const TShellCommand& command, int timeoutMs)
{
    TShellRunResult r;
    if (command.IsEmpty() || QStandardPaths::findExecutable(command.Program).isEmpty())
        return r;
    QProcess p;
    p.start(command.Program, command.Arguments);
    if (!p.waitForStarted(5000)) {
        r.Message = p.errorString();
        return r;
    }
    r.Started = true;
    // A program that reads its standard input sees the end at once instead of waiting until the
    // time-out.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        r.TimedOut = true;
        p.kill();
        p.waitForFinished(2000);
    }
    const QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    r.Message = err.isEmpty() ? QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed() : err;
    // A time-out or a crash leaves the code at -1; TimedOut tells the two apart.
    if (!r.TimedOut)
        r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

TShellCommand LocateCommand(const QString& path)
{
    QString url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
    // dbus-send separates array items at commas.
    url.replace(u',', QLatin1String("%2C"));
    TShellCommand cmd;
    cmd.Program = QStringLiteral("dbus-send");
    cmd.Arguments << QStringLiteral("--session") << QStringLiteral("--print-reply")
                  << QStringLiteral("--dest=org.freedesktop.FileManager1") << QStringLiteral("--type=method_call")
                  << QStringLiteral("/org/freedesktop/FileManager1")
                  << QStringLiteral("org.freedesktop.FileManager1.ShowItems")
                  << QStringLiteral("array:string:") + url << QStringLiteral("string:");
    return cmd;
}

bool ShellLocate(const QString& path)
{
    const QFileInfo fi(path);
    if (!fi.exists())
        return false;
    const TShellCommand cmd = LocateCommand(path);
    if (!QStandardPaths::findExecutable(cmd.Program).isEmpty()) {
        QProcess p;
        p.start(cmd.Program, cmd.Arguments);
        // With "--print-reply" dbus-send waits for the answer, so its exit code tells whether the
        // service took the call. Anything else falls through to opening the folder.
        if (p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return true;
        p.kill();
        p.waitForFinished(1000);
    }
    return ShellOpen(fi.isDir() ? fi.absoluteFilePath() : fi.absolutePath());
}

bool ShellCopyFiles(const QStringList& sources, const QString& targetFolder)
{
    if (!QDir().mkpath(targetFolder))
        return false;
    bool ok = true;
    for (const QString& s : sources) {
        const QString target = QDir(targetFolder).filePath(QFileInfo(s).fileName());
        // A folder copied into itself would keep meeting its own new copy. For a file the test
        // catches a copy onto itself, where copyRecursively would remove the target, and so the
        // source, before copying.
        if (insideSource(s, target)) {
            ok = false;
            continue;
        }
        ok = copyRecursively(s, target) && ok;
    }
    return ok;
}

bool ShellMoveFiles(const QStringList& sources, const QString& targetFolder)
{
    if (!QDir().mkpath(targetFolder))
        return false;
    bool ok = true;
    for (const QString& s : sources) {
        const QFileInfo fi(s);
        const QString target = QDir(targetFolder).filePath(fi.fileName());
        if (fi.absoluteFilePath() == QFileInfo(target).absoluteFilePath())
            continue;
        if (insideSource(s, target)) {
            ok = false;
            continue;
        }
        // Tested before the target is cleared, so a missing source does not cost the item already
        // there. A dangling link counts as present and can be moved.
        if (!fi.exists() && !fi.isSymLink()) {
            ok = false;
            continue;
        }
        const QFileInfo t(target);
        if ((t.exists() || t.isSymLink()) && !removeItem(target)) {
            ok = false;
            continue;
        }
        if (QDir().rename(s, target))
            continue;
        // Another file system: copy, then remove the source only when the copy is whole.
        if (copyRecursively(s, target))
            ok = removeItem(s) && ok;
        else
            ok = false;
    }
    return ok;
}

bool ShellDeleteFiles(const QStringList& paths, bool toTrash)
{
    bool ok = true;
    for (const QString& p : paths) {
        if (p.isEmpty()) {
            ok = false;
            continue;
        }
        // Each path is attempted even after an earlier failure, since the operation stands left of
        // "&&".
        ok = (toTrash ? QFile::moveToTrash(p) : removeItem(p)) && ok;
    }
    return ok;
}
