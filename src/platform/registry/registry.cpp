/*
 * Answers which program opens a file type by reading the desktop's own text files on each call;
 * nothing is cached here and nothing is written. An extension becomes a MIME type through
 * QMimeDatabase, the type is widened to its aliases and ancestors, and each candidate is looked up
 * in the mimeapps.list files and then in mimeinfo.cache until an entry with an existing desktop
 * file turns up. That entry's Exec value is then unescaped, split and resolved on the search path.
 * Missing files, groups and keys surface as empty results, so a caller cannot tell an unreadable
 * file from an absent setting.
 */
#include "platform/registry/registry.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>
#include <QTextStream>

namespace {

// The values of one key in one group of a desktop-style key file; empty when absent.
QString readKeyFileValue(const QString& path, const QString& group, const QString& key, bool* found = nullptr)
{
    // Reset first so that every early return reports absence. With the flag a caller can tell
    // "Key=" from a missing key, as both give an empty string.
    if (found)
        *found = false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream in(&f);
    bool inGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inGroup = line == u'[' + group + u']';
            continue;
        }
        if (!inGroup)
            continue;
        // The first "=" separates, so "Exec=env A=1 app" yields "env A=1 app". A localized key
        // such as "Name[de]" does not equal "Name" and is passed over.
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && line.left(eq).trimmed() == key) {
            if (found)
                *found = true;
            return line.mid(eq + 1).trimmed();
        }
    }
    return QString();
}

// mimeapps.list files, most important first.
QStringList mimeAppsLists()
{
    QStringList desktops;
    for (const QString& d : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        desktops << d.toLower();
    // Configuration folders go before application folders, and standardLocations lists the user's
    // own folder first, so a user's choice outranks a system-wide one.
    QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    dirs += QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    QStringList files;
    for (const QString& dir : dirs) {
        for (const QString& d : desktops)
            files << dir + u'/' + d + QStringLiteral("-mimeapps.list");
        files << dir + QStringLiteral("/mimeapps.list");
    }
    return files;
}

// The first installed entry of a ";"-separated list.
QString firstInstalled(const QString& list)
{
    for (const QString& e : list.split(u';', Qt::SkipEmptyParts)) {
        const QString name = e.trimmed();
        if (!name.isEmpty() && !FindDesktopEntryFile(name).isEmpty())
            return name;
    }
    return QString();
}

// Finishes one group across all files before trying the next: a default set in a system-wide file
// therefore beats an association merely added in the user's file. The cache comes last because it
// carries no preference.
QString defaultEntryForType(const QString& mimeType)
{
    const QStringList lists = mimeAppsLists();
    for (const QString& file : lists) {
        const QString entry = firstInstalled(readKeyFileValue(file, QStringLiteral("Default Applications"), mimeType));
        if (!entry.isEmpty())
            return entry;
    }
    for (const QString& file : lists) {
        const QString entry = firstInstalled(readKeyFileValue(file, QStringLiteral("Added Associations"), mimeType));
        if (!entry.isEmpty())
            return entry;
    }
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        const QString entry = firstInstalled(
            readKeyFileValue(dir + QStringLiteral("/mimeinfo.cache"), QStringLiteral("MIME Cache"), mimeType));
        if (!entry.isEmpty())
            return entry;
    }
    return QString();
}

// The installed entries of a ";"-separated list, in order.
QStringList installedEntries(const QString& list)
{
    QStringList out;
    for (const QString& e : list.split(u';', Qt::SkipEmptyParts)) {
        const QString name = e.trimmed();
        if (!name.isEmpty() && !FindDesktopEntryFile(name).isEmpty())
            out << name;
    }
    return out;
}

// The type and its aliases and ancestors, each once.
QStringList typeAndParents(const QString& mimeType)
{
    // The requested name stays in front, so its own associations win over those of the canonical
    // name or an ancestor. An unknown type is still searched under the name given.
    QStringList candidates{mimeType};
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    if (type.isValid())
        candidates << type.name() << type.aliases() << type.allAncestors();
    candidates.removeDuplicates();
    return candidates;
}

// Works in one pass from left to right, so a doubled backslash yields one backslash and does not
// start another escape. Unknown escapes lose their backslash; a lone one at the end is kept.
QString unescapeDesktopValue(const QString& v)
{
    QString r;
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] == u'\\' && i + 1 < v.size()) {
            const QChar c = v[++i];
            switch (c.unicode()) {
            case u's': r += u' '; break;
            case u'n': r += u'\n'; break;
            case u't': r += u'\t'; break;
            case u'r': r += u'\r'; break;
            default: r += c; break;
            }
        } else {
            r += v[i];
        }
    }
    return r;
}

} // namespace

QString MimeTypeForExtension(const QString& ext)
{
    QString e = ext.trimmed();
    if (e.startsWith(u'.'))
        e.remove(0, 1);
    // A slash would turn the made-up name "file.<ext>" into a path. Inner points are fine:
    // "tar.gz" is matched as "file.tar.gz".
    if (e.isEmpty() || e.contains(u'/'))
        return QString();
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(QStringLiteral("file.") + e);
    return types.isEmpty() ? QString() : types.first().name();
}

bool MimeTypeKnown(const QString& name)
{
    return !name.isEmpty() && QMimeDatabase().mimeTypeForName(name).isValid();
}

QString DefaultDesktopEntry(const QString& mimeType)
{
    if (mimeType.isEmpty())
        return QString();
    // One candidate is searched through all sources, cache included, before the next begins, so
    // even a weak association of the exact type beats an explicit default of a parent type.
    for (const QString& t : typeAndParents(mimeType)) {
        const QString entry = defaultEntryForType(t);
        if (!entry.isEmpty())
            return entry;
    }
    return QString();
}

QStringList DesktopEntriesForMimeType(const QString& mimeType)
{
    if (mimeType.isEmpty())
        return {};
    const QStringList types = typeAndParents(mimeType);
    const QStringList lists = mimeAppsLists();
    // Removals are pooled over all files and candidate types, so an entry removed for a parent
    // type is dropped for the requested type too. The default entry is exempt below.
    QSet<QString> removed;
    for (const QString& file : lists)
        for (const QString& t : types)
            for (const QString& e : readKeyFileValue(file, QStringLiteral("Removed Associations"), t)
                                        .split(u';', Qt::SkipEmptyParts))
                removed.insert(e.trimmed());
    QStringList found;
    const QString first = DefaultDesktopEntry(mimeType);
    if (!first.isEmpty())
        found << first;
    for (const QString& t : types) {
        for (const QString& file : lists) {
            found += installedEntries(readKeyFileValue(file, QStringLiteral("Default Applications"), t));
            found += installedEntries(readKeyFileValue(file, QStringLiteral("Added Associations"), t));
        }
        for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
            found += installedEntries(
                readKeyFileValue(dir + QStringLiteral("/mimeinfo.cache"), QStringLiteral("MIME Cache"), t));
    }
    QStringList out;
    QSet<QString> seen;
    for (const QString& e : std::as_const(found)) {
        if (seen.contains(e) || (removed.contains(e) && e != first))
            continue;
        // Marked before the checks below, so a rejected entry is not read from disk again when it
        // recurs in another list.
        seen.insert(e);
        const QString file = FindDesktopEntryFile(e);
        bool hidden = false;
        const QString h = readKeyFileValue(file, QStringLiteral("Desktop Entry"), QStringLiteral("Hidden"), &hidden);
        if (hidden && h == QLatin1String("true"))
            continue;
        if (ReadDesktopEntryExec(file).isEmpty())
            continue;
        out << e;
    }
    return out;
}

QString DesktopEntryName(const QString& desktopFile)
{
    const QString name = readKeyFileValue(desktopFile, QStringLiteral("Desktop Entry"), QStringLiteral("Name"));
    return name.isEmpty() ? QFileInfo(desktopFile).completeBaseName() : unescapeDesktopValue(name);
}

QString FindDesktopEntryFile(const QString& entryName)
{
    // An absolute name or one with ".." could lead out of the applications folders, so it counts
    // as not found.
    if (entryName.isEmpty() || entryName.contains(QLatin1String("..")) || entryName.startsWith(u'/'))
        return QString();
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        const QString path = dir + u'/' + entryName;
        if (QFileInfo(path).isFile())
            return path;
        // "vendor-app.desktop" may also lie at "vendor/app.desktop".
        const qsizetype dash = entryName.indexOf(u'-');
        // Only the first dash is turned into a folder: "a-b-c.desktop" is sought at
        // "a/b-c.desktop", not at "a/b/c.desktop".
        if (dash > 0) {
            const QString sub = dir + u'/' + entryName.left(dash) + u'/' + entryName.mid(dash + 1);
            if (QFileInfo(sub).isFile())
                return sub;
        }
    }
    return QString();
}

QStringList SplitDesktopExec(const QString& exec)
{
    QStringList args;
    QString cur;
    bool inArg = false;
    bool hadQuotes = false;
    bool quoted = false;
    const auto flush = [&]() {
        // An argument that was only a field code disappears.
        if (inArg && (!cur.isEmpty() || hadQuotes))
            args << cur;
        cur.clear();
        inArg = hadQuotes = false;
    };
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == u'"')
                quoted = false;
            else if (c == u'\\' && i + 1 < exec.size())
                cur += exec[++i];
            else
                cur += c;
            continue;
        }
        if (c == u' ' || c == u'\t') {
            flush();
            continue;
        }
        // Set before the character is examined, so both an empty pair of quotes and a lone "%f"
        // open an argument; flush keeps the first because of hadQuotes and drops the second.
        inArg = true;
        if (c == u'"') {
            quoted = hadQuotes = true;
        } else if (c == u'%' && i + 1 < exec.size()) {
            // The character after "%" is consumed whatever it is, and only "%%" leaves one behind:
            // "--file=%f" becomes "--file=". Inside quotes "%" is an ordinary character.
            if (exec[++i] == u'%')
                cur += u'%';
        } else {
            cur += c;
        }
    }
    flush();
    return args;
}

QStringList ReadDesktopEntryExec(const QString& desktopFile)
{
    bool found = false;
    const QString exec = readKeyFileValue(desktopFile, QStringLiteral("Desktop Entry"), QStringLiteral("Exec"), &found);
    if (!found)
        return QStringList();
    // Two layers of escaping, undone in this order: inside quotes, "\\$" in the file becomes "\$"
    // by the first step and "$" by the second.
    return SplitDesktopExec(unescapeDesktopValue(exec));
}

QString DefaultProgramForExtension(const QString& ext)
{
    const QString entry = DefaultDesktopEntry(MimeTypeForExtension(ext));
    if (entry.isEmpty())
        return QString();
    // Only the program is returned, so an Exec line that starts with "env" gives "env" and not the
    // application behind it.
    const QStringList exec = ReadDesktopEntryExec(FindDesktopEntryFile(entry));
    if (exec.isEmpty())
        return QString();
    const QString program = exec.first();
    if (program.contains(u'/'))
        return program;
    const QString onPath = QStandardPaths::findExecutable(program);
    // A program missing from the search path is returned by its bare name, so an empty result
    // means that no entry or no command was found.
    return onPath.isEmpty() ? program : onPath;
}

bool FileTypeKeyExists(const QString& key)
{
    if (key.startsWith(u'.'))
        return !DefaultDesktopEntry(MimeTypeForExtension(key)).isEmpty();
    return MimeTypeKnown(key);
}

QString BrowserComponentVersion()
{
    return QString();
}
