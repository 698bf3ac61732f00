/*
 * Computes the program's paths and answers questions about submission folders. Program paths start
 * from the executable's folder or its override, data paths from a per-user folder whose name
 * carries the version. The folder tests look for index.xml or submissionunit.xml on disk, at the
 * folder itself or one level below. The containment tests compare path prefixes, which works only
 * because ResolvedPath has first brought both sides to the same form. The state that can change is
 * the override and the FolderContext, both shared by the whole process and read anew at each call.
 */
#include "core/folders/folders.h"

#include "core/base/log.h"
#include "core/base/pcre.h"
#include "core/base/version.h"
#include "core/xml/xmlparsepolicy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWidget>

#include <libxml/xmlreader.h>

#include <algorithm>

namespace {

// A function-local static is built at first use, so a call made while other static objects are
// being initialised still finds a valid string.
QString& appDirOverride()
{
    static QString dir;
    return dir;
}

// Adds the slash only when it is absent, so repeated use changes nothing. An empty path becomes
// "/", the root of the file system.
QString withSlash(const QString& path)
{
    return path.endsWith('/') ? path : path + '/';
}

bool dirExists(const QString& path)
{
    // Links are followed, so a link to a folder counts as a folder.
    return QFileInfo(path).isDir();
}

bool fileExists(const QString& path)
{
    return QFileInfo(path).isFile();
}

} // namespace

// ---------------------------------------------------------------- program folder

QString GetExeFolder()
{
    if (!appDirOverride().isEmpty())
        return withSlash(appDirOverride());
    return withSlash(QCoreApplication::applicationDirPath());
}

void SetAppDirOverride(const QString& folder)
{
    // An empty string ends the override, because GetExeFolder tests for emptiness.
    appDirOverride() = folder;
}

QString GetAppDir()
{
    return withSlash(GetExeFolder());
}

QString GetLanguagesDir() { return GetAppDir() + QStringLiteral("languages/"); }
QString GetSystemDir() { return GetAppDir() + QStringLiteral("system/"); }
QString GetNodeTitleDir() { return GetSystemDir() + QStringLiteral("NodeTitle/"); }
QString GetSectionFilterSettingsDir() { return GetSystemDir() + QStringLiteral("SectionFilterSettingsFile/"); }
QString GetDocsDir() { return GetAppDir() + QStringLiteral("docs/"); }

QString GetDocsLangDir(const QString& langCode)
{
    const QString dir = GetDocsDir() + langCode + '/';
    if (dirExists(dir))
        return dir;
    // The English folder is returned without a look at the disk, so the result may name a folder
    // that does not exist.
    return GetDocsDir() + QStringLiteral("en/");
}

QString GetHelpDir(const QString& langCode)
{
    // Two fallbacks can apply. If docs/de/ exists without a help folder, the test on docs/de/help/
    // fails and docs/en/help/ is returned; if docs/de/ is absent too, dir is already the English
    // folder.
    const QString dir = GetDocsLangDir(langCode) + QStringLiteral("help/");
    if (dirExists(dir))
        return dir;
    return GetDocsLangDir(QStringLiteral("en")) + QStringLiteral("help/");
}

QString GetFormPositionFileName(const QObject* window)
{
    const auto* w = qobject_cast<const QWidget*>(window);
    // A null pointer or an object that is not a widget fails the cast and gives the empty result
    // too.
    if (!w || !(w->isWindow() || w->property("isFrame").toBool()))
        return QString();
    const QString lang = FolderContext().InterfaceLanguage;
    // Trimming serves the test alone: a blank language selects "en", any other value is used as it
    // stands.
    const QString folder = lang.trimmed().isEmpty() ? QStringLiteral("en") : lang;
    return GetAppDir() + QStringLiteral("positions/") + folder + '/' + w->objectName() + QStringLiteral(".xml");
}

// Goes from the most specific name to the least. For region "us", version "2" and language "en" it
// tries MD_us_2_en.ini, then MD_us_2.ini, and finally returns MD_us.ini without checking that it
// exists.
QString GetMetaDataIniFile(const QString& region, const QString& version, const QString& language)
{
    const QString base = GetSystemDir() + QStringLiteral("MetaData/MD_") + region;
    const QString withLang = base + '_' + version + '_' + language + QStringLiteral(".ini");
    if (fileExists(withLang))
        return withLang;
    const QString withVersion = base + '_' + version + QStringLiteral(".ini");
    if (fileExists(withVersion))
        return withVersion;
    return base + QStringLiteral(".ini");
}

QString GetMetaDataIniFileEx(const QString& region, const QString& version)
{
    // Nothing is looked up on disk here: unlike GetMetaDataIniFile, a version given always yields
    // the versioned name, even when there is no such file.
    if (version.isEmpty())
        return GetRegionMetaDataIniFile(region);
    return GetSystemDir() + QStringLiteral("MetaData/MD_") + region + '_' + version + QStringLiteral(".ini");
}

QString GetRegionMetaDataIniFile(const QString& region)
{
    return GetSystemDir() + QStringLiteral("MetaData/MD_") + region + QStringLiteral(".ini");
}

QString GetSectionFilterSettingsFile(const QString& region)
{
    // File names are matched without regard to case ("eu" finds "EU_FiltersSettings.xml").
    const QStringList present = QDir(GetSectionFilterSettingsDir()).entryList(QDir::Files);
    // Returns the name as the disk spells it, because a case-sensitive file system opens the file
    // only under that spelling.
    auto onDisk = [&present](const QString& name) {
        for (const QString& p : present)
            if (p.compare(name, Qt::CaseInsensitive) == 0)
                return p;
        return QString();
    };
    const auto& titleLang = FolderContext().NodeTitleLangCode;
    // Calling an empty std::function throws, so an unset callback is treated like a region without
    // a language.
    const QString lang = titleLang ? titleLang(region) : QString();
    if (!lang.isEmpty()) {
        const QString found = onDisk(region + QStringLiteral("_FiltersSettings_") + lang + QStringLiteral(".xml"));
        if (!found.isEmpty())
            return found;
    }
    const QString plain = region + QStringLiteral("_FiltersSettings.xml");
    const QString found = onDisk(plain);
    // With no match the plain name is still returned, so the result is never empty.
    return found.isEmpty() ? plain : found;
}

QString GetSubjectMatterFilterFile(const QString& region, int kind)
{
    static const char* const files[] = {"admin.xml", "CMC.xml", "nonclinical.xml", "clinical.xml",
                                        "promotionalmaterial.xml"};
    // kind is an index into the array above: 0 gives admin.xml and 4 gives
    // promotionalmaterial.xml. The upper bound has to follow when an entry is added.
    if (kind < 0 || kind > 4)
        return QString();
    return GetSystemDir() + QStringLiteral("SubjectMatterFilterFiles/") + region + '/' +
           QString::fromLatin1(files[kind]);
}

// ---------------------------------------------------------------- data folder

QString GetAppDataPath()
{
    // The variable is honoured on any platform where it is set; Qt's generic data location is used
    // only when it is unset or empty.
    QString base = qEnvironmentVariable("APPDATA");
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return withSlash(base);
}

QString DataFolderNameForVersion(int major, int minor, int release)
{
    // Version 3, 1, 0 gives "TessaraCorvaneR310". The text must stay in step with the one
    // GetDataFolder joins from GetAppVersionCompact, or the folder of the running version would
    // not be found under this name.
    return QStringLiteral("TessaraCorvaneR%1%2%3").arg(major).arg(minor).arg(release);
}

QString GetDataFolder()
{
    const QString vendor = GetAppDataPath() + QStringLiteral("Quarnelworks/");
    const QString folder = vendor + QStringLiteral("TessaraCorvaneR") + GetAppVersionCompact() + '/';
    // Runs at each call, so the folder is made again if it was deleted while the program runs.
    // mkpath succeeds when the folder already exists.
    QDir().mkpath(folder); // a failure shows at the first write
    return folder;
}

QString GetUserDataDir() { return GetDataFolder(); }
QString GetConfigXmlFile() { return GetDataFolder() + QStringLiteral("config.xml"); }
QString GetAppListFile() { return GetDataFolder() + QStringLiteral("applist/applist.xml"); }

QString GetOfflineInfoFile()
{
    const TFolderContext& ctx = FolderContext();
    // The sequence number is tested only when it becomes part of the path, so it may be empty
    // while a whole application is open.
    if (!IsSafePathComponent(ctx.AppFolderName) ||
        (!ctx.IsWholeApplication && !IsSafePathComponent(ctx.SequenceNumber))) {
        // The two-argument form of arg fills both places in one pass, so a "%2" inside the folder
        // name is not taken for a placeholder.
        LogError(QStringLiteral("GetOfflineInfoFile() error message: unusable folder name \"%1\" / \"%2\"")
                     .arg(ctx.AppFolderName, ctx.SequenceNumber));
        return QString();
    }
    // For application "app1" the file lies in bookmarks/app1/, and for its single sequence "0003"
    // in bookmarks/app1/0003/, which keeps the two kinds of bookmarks apart.
    QString folder = GetDataFolder() + QStringLiteral("bookmarks/") + ctx.AppFolderName + '/';
    if (!ctx.IsWholeApplication)
        folder += ctx.SequenceNumber + '/';
    QDir().mkpath(folder);
    return folder + QStringLiteral("offline-info.xml");
}

// Only the data folder itself is created by these calls; the subfolder they name may not exist
// yet.
QString GetCacheFolder() { return GetDataFolder() + QStringLiteral("cache/"); }
QString GetTocCacheFolder() { return GetDataFolder() + QStringLiteral("TocCache/"); }
QString GetPimsFolder() { return GetDataFolder() + QStringLiteral("Pims/"); }

// ---------------------------------------------------------------- version

bool GetFileVersionFixedInfo(const QString& fileName, TFileVersionFixedInfo& info)
{
    // Version information is compiled into the programs; other files carry none.
    const QString self = QCoreApplication::applicationFilePath();
    // Canonical paths are compared, so a link or a relative path to the running program also
    // matches. A file that does not exist has an empty canonical path and fails. On false, info is
    // left untouched.
    if (self.isEmpty() || QFileInfo(fileName).canonicalFilePath() != QFileInfo(self).canonicalFilePath())
        return false;
    info.Signature = 0xFEEF04BDu;
    info.StrucVersion = 0x00010000u;
    // Each field packs two 16-bit numbers, the first in the upper half: major 3 and minor 1 give
    // 0x00030001.
    info.FileVersionMS = (quint32(CORVANE_VERSION_MAJOR) << 16) | quint32(CORVANE_VERSION_MINOR);
    info.FileVersionLS = (quint32(CORVANE_VERSION_RELEASE) << 16) | quint32(CORVANE_VERSION_BUILD);
    return true;
}

QString GetAppVersion()
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(CORVANE_VERSION_MAJOR)
        .arg(CORVANE_VERSION_MINOR)
        .arg(CORVANE_VERSION_RELEASE)
        .arg(CORVANE_VERSION_BUILD);
}

// Part of the data folder's name: a new major, minor or release number leads to another folder,
// while a new build number alone keeps the folder.
QString GetAppVersionCompact()
{
    return QStringLiteral("%1%2%3").arg(CORVANE_VERSION_MAJOR).arg(CORVANE_VERSION_MINOR).arg(CORVANE_VERSION_RELEASE);
}

// ---------------------------------------------------------------- folder tests

bool IsEctdRootXml(const QString& path)
{
    if (!path.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive))
        return false;
    const QByteArray local = QFile::encodeName(path);
    // The parser's messages are switched off because a file that is not XML is an ordinary case
    // here, answered with false.
    xmlTextReaderPtr reader = XmlPolicyReaderForFile(local.constData(), XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!reader)
        return false;
    bool result = false;
    // The first element is the root; nothing after it is read.
    while (xmlTextReaderRead(reader) == 1) {
        // Comments, processing instructions and a document type before the root have other node
        // types and are passed over. A parse error before the root ends the loop with result still
        // false.
        if (xmlTextReaderNodeType(reader) == XML_READER_TYPE_ELEMENT) {
            const xmlChar* name = xmlTextReaderConstName(reader);
            // The name is compared as written, prefix included, so a root with the same namespace
            // under another prefix does not match. The string belongs to the reader and is
            // therefore used before the reader is freed.
            result = name && QString::fromUtf8(reinterpret_cast<const char*>(name)) == QLatin1String("ectd:ectd");
            break;
        }
    }
    xmlFreeTextReader(reader);
    return result;
}

bool HasIndexXml(const QString& folder)
{
    // Without this test an empty folder would be looked up as "/index.xml".
    if (folder.isEmpty() || folder == QLatin1String(".") || folder == QLatin1String(".."))
        return false;
    const QString file = withSlash(folder) + QStringLiteral("index.xml");
    return fileExists(file) && IsEctdRootXml(file);
}

// Looks exactly one level down; an index.xml in the folder itself does not count. Plain files are
// listed as well, but they drop out because no index.xml can lie below a file.
bool IsSubmissionFolder(const QString& folder)
{
    QDir dir(folder);
    // QDir takes an empty path as the current directory, which exists, so emptiness needs its own
    // test.
    if (folder.isEmpty() || !dir.exists())
        return false;
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                              QDir::Name | QDir::IgnoreCase);
    for (const QString& name : entries)
        if (HasIndexXml(dir.filePath(name)))
            return true;
    return false;
}

bool IsEctd4Folder(const QString& folder)
{
    QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return false;
    static const QStringList unit{QStringLiteral("submissionunit.xml")};
    // In the folder itself the name must match in case. The search in the subfolders below lacks
    // the CaseSensitive flag, and name filters then ignore case, so "SubmissionUnit.xml" counts
    // there.
    if (!dir.entryList(unit, QDir::Files | QDir::Hidden | QDir::System | QDir::CaseSensitive).isEmpty())
        return true;
    const QStringList subdirs = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& name : subdirs)
        if (!QDir(dir.filePath(name)).entryList(unit, QDir::Files | QDir::Hidden | QDir::System).isEmpty())
            return true;
    return false;
}

// Returns the paths of the index.xml files, not of the folders that hold them. The files are not
// parsed, so their root element is not known to the caller.
QStringList ListSequenceFolders(const QString& appFolder)
{
    QStringList result;
    QDir dir(appFolder);
    const QStringList subdirs = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& name : subdirs) {
        // "0001" passes, while "00012" and "util" are left out.
        if (!PcreMatch(QStringLiteral("^\\d{4}$"), name))
            continue;
        const QString index = dir.filePath(name) + QStringLiteral("/index.xml");
        if (fileExists(index))
            result << index;
    }
    // The paths share one parent and differ in a four-digit name, so text order is also number
    // order.
    std::stable_sort(result.begin(), result.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return result;
}

QString ResolvedPath(const QString& path)
{
    if (path.isEmpty())
        return QString();
    QString given = path;
    given.replace(u'\\', u'/');
    // A relative path is taken from the current directory.
    const QString absolute = QFileInfo(given).absoluteFilePath();
    // Part by part: "." and ".." as written, every existing part with its links
    // resolved, so the result names what opening the path would reach.
    QString current = QStringLiteral("/");
    for (const QString& part : absolute.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // The parent of "/" is "/" again, so surplus ".." parts cannot climb above the root.
            current = QFileInfo(current).path();
            continue;
        }
        QString next = withSlash(current) + part;
        QFileInfo fi(next);
        // The exact spelling wins: other letters are tried only when nothing has the written name.
        // A dangling link does not exist either, but it is a link and is handled further down.
        if (!fi.exists() && !fi.isSymLink() && QFileInfo(current).isDir()) {
            const QStringList entries =
                QDir(current).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            for (const QString& e : entries)
                if (e.compare(part, Qt::CaseInsensitive) == 0) {
                    next = withSlash(current) + e;
                    fi = QFileInfo(next);
                    break;
                }
        }
        if (fi.exists()) {
            // The canonical path is absolute and replaces all that was gathered so far: if
            // /data/link points to /srv/files, current becomes /srv/files and the remaining parts
            // are added to that.
            const QString canonical = fi.canonicalFilePath();
            if (!canonical.isEmpty())
                next = canonical;
        } else if (fi.isSymLink()) {
            // A dangling link: where it points.
            next = QDir::cleanPath(fi.symLinkTarget());
        }
        // A part that was not found is kept as written, so the path of a file yet to be created
        // can be resolved too.
        current = next;
    }
    return current;
}

namespace {

// The first part of p below root and whether anything lies below that part.
bool firstPartBelow(const QString& p, const QString& root, QString& first)
{
    // The closing slash keeps a sibling out: root /s does not match /s2/0001/a.pdf.
    const QString prefix = withSlash(root);
    if (!p.startsWith(prefix) || p.length() <= prefix.length())
        return false;
    const QString rest = p.mid(prefix.length());
    const qsizetype slash = rest.indexOf(u'/');
    // Something must follow the slash. Below root /s, the path /s/0001/a.pdf gives "0001", while
    // /s/0001 alone gives false.
    if (slash <= 0 || slash + 1 >= rest.length())
        return false;
    first = rest.left(slash);
    return true;
}

// Expects resolved to come from ResolvedPath already and resolves root itself. An empty root has
// to be refused first, since it would become "/" and contain nearly every path.
bool isInside(const QString& resolved, const QString& root)
{
    if (root.isEmpty())
        return false;
    const QString r = withSlash(ResolvedPath(root));
    return resolved.startsWith(r) && resolved.length() > r.length();
}

} // namespace

bool IsPathInsideFolder(const QString& path, const QString& root)
{
    if (path.isEmpty() || root.isEmpty())
        return false;
    return isInside(ResolvedPath(path), root);
}

bool IsPathInsideFolder(const QString& path, const TDocumentRoots& roots)
{
    if (path.isEmpty())
        return false;
    // Resolved once and compared with all three groups, because resolving reads the disk for the
    // parts of the path.
    const QString p = ResolvedPath(path);
    for (const QString& folder : roots.Folders)
        if (isInside(p, folder))
            return true;
    QString first;
    for (const QString& parent : roots.SequenceParents)
        if (!parent.isEmpty() && firstPartBelow(p, ResolvedPath(parent), first) && IsFourDigitText(first))
            return true;
    for (const QString& parent : roots.ApplicationParents) {
        if (parent.isEmpty())
            continue;
        const QString r = ResolvedPath(parent);
        // With parent /s, the path /s/app1/m1/a.pdf gives "app1" and is accepted if, for instance,
        // /s/app1/0001/index.xml exists.
        if (firstPartBelow(p, r, first) && !ListSequenceFolders(withSlash(r) + first).isEmpty())
            return true;
    }
    return false;
}

QString GetParentFolderPath(const QString& folder)
{
    QString path = folder;
    path.replace('\\', '/');
    if (path.endsWith('/'))
        path.chop(1);
    const int last = path.lastIndexOf('/');
    // The two results differ in their ending: /s/app1/0001 gives "/s/app1/" when it holds an eCTD
    // index.xml and "/s/app1" when it does not.
    if (HasIndexXml(path))
        return path.left(last + 1);
    // Without a separator there is no parent to cut off, and the name itself is returned.
    if (last < 0)
        return path;
    return path.left(last);
}

QString GetLastPathName(const QString& path)
{
    // Either separator counts, whichever comes last. A path ending in a separator gives an empty
    // name, and so does a path without one.
    const int last = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    if (last < 0)
        return QString();
    return path.mid(last + 1);
}

QString GetLastPathPart(const QString& path)
{
    QString p = path;
    p.replace('\\', '/');
    const QStringList parts = p.split('/');
    // Walks back over empty and blank parts, so "C:\data\app1\" gives "app1". Unlike
    // GetLastPathName, a text without a separator is returned itself, trimmed.
    for (auto it = parts.crbegin(); it != parts.crend(); ++it) {
        const QString part = it->trimmed();
        if (!part.isEmpty())
            return part;
    }
    return QString();
}

bool IsFourDigitText(const QString& text)
{
    const QString t = text.trimmed();
    if (t.size() != 4)
        return false;
    // Only the ASCII digits count; QChar::isDigit would also accept digits of other scripts.
    // Blanks around the four digits were trimmed before.
    return std::all_of(t.begin(), t.end(), [](QChar c) { return c >= '0' && c <= '9'; });
}

bool IsSafePathComponent(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // The backslash is refused on every platform because the path functions here read it as a
    // separator. A null character would end the path early when it reaches the system.
    return !name.contains('/') && !name.contains('\\') && !name.contains(QChar(0));
}

// Hands out a reference to the one instance, so a change made through it shows in the next path
// that is computed.
TFolderContext& FolderContext()
{
    static TFolderContext ctx;
    return ctx;
}
