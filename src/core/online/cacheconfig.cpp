/*
 * Keeps an XML record of which archive versions the cache holds, turns portal names into folders
 * below the cache root, and unpacks archives there or removes their files again. TCacheConfig
 * reads the file into CachedPath and CachedAppList, while UpdateCachedConfig loads, changes and
 * saves the file without touching those fields. Extraction and removal both pass entry names
 * through checkedEntry, so they agree on which names are acceptable. The helpers report trouble by
 * throwing std::runtime_error, which the public functions catch.
 */
#include "core/online/cacheconfig.h"

#include "core/base/log.h"
#include "core/folders/folders.h"
#include "core/lang/messagedlg.h"
#include "core/online/onlinecontext.h"
#include "core/xml/xmldom.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <zip.h>

#include <stdexcept>
#include <sys/stat.h>

// ---------------------------------------------------------------- paths

bool IsSafeCacheName(const QString& name)
{
    // "APP1\0003\" loses its final separator and splits into "APP1" and "0003", which pass. A lone
    // "\" becomes empty and fails, and two separators in a row give an empty part, which fails
    // too.
    QString s = name;
    if (s.endsWith(u'\\'))
        s.chop(1);
    if (s.isEmpty())
        return false;
    for (const QString& part : s.split(u'\\')) {
        // "/" is refused because CacheFolderPath later turns "\" into "/", so a "/" inside a part
        // would add a folder level that was not checked here.
        if (part.isEmpty() || part == QStringLiteral(".") || part == QStringLiteral("..") || part.contains(u'/') ||
            part.contains(QChar(0)))
            return false;
    }
    return true;
}

// With the root "/c" the name "APP1\0003\" gives "/c/APP1/0003". An empty root gives an empty
// result.
QString CacheFolderPath(const QString& cacheRoot, const QString& name)
{
    if (cacheRoot.isEmpty() || !IsSafeCacheName(name))
        return QString();
    QString relative = name;
    if (relative.endsWith(u'\\'))
        relative.chop(1);
    relative.replace(u'\\', u'/');
    const QString path = QDir::cleanPath(cacheRoot + u'/' + relative);
    return IsPathInsideFolder(path, cacheRoot) ? path : QString();
}

// A folder that does not exist counts as deleted. The cache root itself is refused, because the
// location has to be longer than the prefix.
bool DeleteCacheFolder(const QString& cacheRoot, const QString& folder)
{
    if (folder.isEmpty() || cacheRoot.isEmpty())
        return false;
    // Where the entry itself lies: its parent's links resolved, its own not followed.
    const QFileInfo fi(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    const QString location = ResolvedPath(fi.absolutePath()) + u'/' + fi.fileName();
    const QString r = ResolvedPath(cacheRoot);
    // The final slash keeps out a neighbour with a longer name: for the root "/c/cache" the folder
    // "/c/cache2/a" does not start with "/c/cache/".
    const QString prefix = r.endsWith(u'/') ? r : r + u'/';
    if (!location.startsWith(prefix) || location.length() <= prefix.length()) {
        LogWarn(QStringLiteral("Refused to delete a folder outside the cache: ") + folder);
        return false;
    }
    // Links are handled before exists(), which follows them: a link to a missing target would look
    // absent and stay behind, and removeRecursively on a link to a folder would empty the folder
    // it points to.
    if (fi.isSymLink())
        return QFile::remove(fi.filePath()); // the link only
    if (!fi.exists())
        return true;
    if (!fi.isDir())
        return QFile::remove(fi.filePath());
    return QDir(fi.filePath()).removeRecursively();
}

// With HOME set to "/home/u", "%HOME%/x" gives "/home/u/x". Only a "%" at the very start counts,
// and a text without a second "%" comes back unchanged.
QString ExpandEnvPrefix(const QString& path)
{
    if (!path.startsWith(u'%'))
        return path;
    const qsizetype end = path.indexOf(u'%', 1);
    if (end < 0)
        return path;
    return qEnvironmentVariable(path.mid(1, end - 1).toLocal8Bit().constData()) + path.mid(end + 1);
}

// ---------------------------------------------------------------- TCacheConfig

TCacheConfig::TCacheConfig() : CachedPath(ExpandEnvPrefix(QString::fromLatin1(DefaultCachePathText))) {}

TCacheConfig::~TCacheConfig()
{
    ClearCachedList();
}

// Frees the records, so pointers taken from CachedAppList are invalid afterwards. Call it before a
// second ReadCachedConfig, which would otherwise add the same records again.
void TCacheConfig::ClearCachedList()
{
    CachedAppList.clear();
}

namespace {

QString childText(const TXmlNode& node, const QString& xpath)
{
    const TXmlNode n = node.SelectSingleNode(xpath);
    return n ? n.Text() : QString();
}

// Throws when the file cannot be opened, so that UpdateCachedConfig stops before it builds a new
// document and saves it over a file it could not read.
QByteArray readWholeFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Cannot open file \"" + fileName.toStdString() + "\": " +
                                 file.errorString().toStdString());
    return file.readAll();
}

} // namespace

void TCacheConfig::ReadCachedConfig()
{
    if (!QFileInfo(CacheConfigFileName).isFile())
        return;
    try {
        const QByteArray bytes = readWholeFile(CacheConfigFileName);
        TXmlDocument doc;
        if (!doc.LoadFromBytes(bytes, CacheConfigFileName))
            return;
        const TXmlNode root = doc.DocumentElement();
        if (root.IsNull())
            return;
        // CachedPath changes only if the element exists. An empty element sets it to an empty
        // path, with which CacheFolderPath and DeleteCacheFolder refuse to work.
        if (const TXmlNode cachePath = root.SelectSingleNode(QStringLiteral("./CachePath")))
            CachedPath = ExpandEnvPrefix(cachePath.Text());
        for (const TXmlNode& app : root.SelectNodes(QStringLiteral("./LatestToCVer/application"))) {
            auto rec = std::make_unique<TCachedApp>();
            rec->ApplicationNum = childText(app, QStringLiteral("./application-num"));
            rec->ToCVersion = childText(app, QStringLiteral("./latest-toc-ver"));
            rec->STFVersiong = childText(app, QStringLiteral("./latest-stf-ver"));
            CachedAppList.push_back(std::move(rec));
        }
    } catch (const std::exception& e) {
        LogDebug(QString::fromUtf8(e.what()));
    }
}

// Works on the file, not on CachedAppList. A failure is only logged, so the caller gets no sign
// that the version was not recorded.
void TCacheConfig::UpdateCachedConfig(const QString& AppNum, const QString& ToCVer, TCachedVerType aCVT)
{
    try {
        TXmlDocument doc;
        TXmlNode root;
        if (QFileInfo(CacheConfigFileName).isFile() && doc.LoadFromBytes(readWholeFile(CacheConfigFileName)))
            root = doc.DocumentElement();
        // A missing file, or one whose bytes do not load, is replaced by a new document. Its path
        // keeps the "%HOME%" prefix, since ReadCachedConfig expands it.
        if (root.IsNull()) {
            doc.CreateNew(QStringLiteral("CacheConfig"));
            root = doc.DocumentElement();
            TXmlNode cachePath = doc.CreateElement(QStringLiteral("CachePath"));
            cachePath.SetText(QString::fromLatin1(DefaultCachePathText));
            root.AppendChild(cachePath);
            root.AppendChild(doc.CreateElement(QStringLiteral("LatestToCVer")));
        }
        const QString versionName = aCVT == cvtToC ? QStringLiteral("latest-toc-ver") : QStringLiteral("latest-stf-ver");
        TXmlNode found;
        for (const TXmlNode& app : root.SelectNodes(QStringLiteral("./LatestToCVer/application"))) {
            const TXmlNode num = app.SelectSingleNode(QStringLiteral("application-num"));
            if (num && num.Text().trimmed() == AppNum) {
                found = app;
                break;
            }
        }
        if (found) {
            TXmlNode version = found.SelectSingleNode(versionName);
            if (version.IsNull())
                version = found.AppendChild(doc.CreateElement(versionName));
            version.SetText(ToCVer);
        } else if (TXmlNode latest = root.SelectSingleNode(QStringLiteral("./LatestToCVer"))) {
            TXmlNode app = latest.AppendChild(doc.CreateElement(QStringLiteral("application")));
            app.AppendChild(doc.CreateElement(QStringLiteral("application-num"))).SetText(AppNum);
            app.AppendChild(doc.CreateElement(versionName)).SetText(ToCVer);
        } else {
            LogDebug(QStringLiteral("The cache configuration has no LatestToCVer element; the version of ") + AppNum +
                     QStringLiteral(" is not recorded."));
        }
        if (!doc.SaveToFile(CacheConfigFileName, true))
            throw std::runtime_error("Cannot write file \"" + CacheConfigFileName.toStdString() + "\"");
    } catch (const std::exception& e) {
        LogDebug(QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------- archives

namespace {

// One archive entry after its name has been checked. Parts holds at least one name, which
// extractFile relies on when it takes the last part as the file name.
struct TZipEntry
{
    zip_uint64_t Index = 0;
    QStringList Parts; // below the target folder
    bool IsFolder = false;
    int Permissions = -1; // Unix mode bits, -1 when the archive gives none
    bool ReadOnly = false;
};

[[noreturn]] void fail(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

// The entry's parts; refuses names that are absolute, hold "..", or are links.
TZipEntry checkedEntry(zip_t* za, zip_uint64_t index)
{
    const char* raw = zip_get_name(za, index, ZIP_FL_ENC_GUESS);
    if (!raw)
        fail(QString::fromUtf8(zip_strerror(za)));
    const QString name = QString::fromUtf8(raw);
    QString n = name;
    // "\" becomes "/" before the checks, so "..\x" and "C:\x" are judged the same way as their "/"
    // forms.
    n.replace(u'\\', u'/');
    TZipEntry entry;
    entry.Index = index;
    entry.IsFolder = n.endsWith(u'/');
    if (n.isEmpty() || n.startsWith(u'/') || (n.length() >= 2 && n[1] == u':'))
        fail(QStringLiteral("Refused archive entry with an absolute path: ") + name);
    for (const QString& part : n.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QStringLiteral(".."))
            fail(QStringLiteral("Refused archive entry outside the target folder: ") + name);
        if (part != QStringLiteral("."))
            entry.Parts << part;
    }
    if (entry.Parts.isEmpty())
        fail(QStringLiteral("Refused archive entry without a name: ") + name);

    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) == 0) {
        if (opsys == ZIP_OPSYS_UNIX) {
            // The Unix mode sits in the upper 16 bits: 0100644 there gives the type S_IFREG and
            // Permissions 0644. A type of 0 is accepted, and permission bits of 0 leave
            // Permissions at -1, so extractFile sets no mode.
            const mode_t mode = static_cast<mode_t>(attributes >> 16);
            const mode_t type = mode & S_IFMT;
            if (S_ISLNK(mode))
                fail(QStringLiteral("Refused archive entry that is a link: ") + name);
            if (type != 0 && type != S_IFREG && type != S_IFDIR)
                fail(QStringLiteral("Refused archive entry that is not a file: ") + name);
            if (type == S_IFDIR)
                entry.IsFolder = true;
            if ((mode & 0777) != 0)
                entry.Permissions = static_cast<int>(mode & 0777);
        } else if (opsys == ZIP_OPSYS_DOS) {
            entry.ReadOnly = (attributes & 0x01) != 0;
            entry.IsFolder = entry.IsFolder || (attributes & 0x10) != 0;
        }
    }
    return entry;
}

// Makes the folders of parts below root, refusing links on the way.
QString ensureFolders(const QString& root, const QStringList& parts)
{
    // Goes down one level at a time, since a single mkpath would follow a link in the middle.
    // Empty parts return the root.
    QString path = root;
    for (const QString& part : parts) {
        path += u'/' + part;
        const QFileInfo fi(path);
        if (fi.isSymLink())
            fail(QStringLiteral("Refused to extract through a link: ") + path);
        if (fi.exists() && !fi.isDir())
            fail(QStringLiteral("A file is in the way of folder ") + path);
        if (!fi.exists() && !QDir().mkdir(path))
            fail(QStringLiteral("Cannot create folder ") + path);
    }
    return path;
}

// Group and others get no write access: 0777 gives 0755, and 0444 gives 0644 because 0600 is
// added.
QFileDevice::Permissions permissionsOf(int mode)
{
    // plain permission bits only; the owner always reads and writes
    mode = (mode & 0755) | 0600;
    QFileDevice::Permissions p;
    if (mode & 0400) p |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
    if (mode & 0200) p |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    if (mode & 0100) p |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
    if (mode & 0040) p |= QFileDevice::ReadGroup;
    if (mode & 0010) p |= QFileDevice::ExeGroup;
    if (mode & 0004) p |= QFileDevice::ReadOther;
    if (mode & 0001) p |= QFileDevice::ExeOther;
    return p;
}

void extractFile(zip_t* za, const TZipEntry& entry, const QString& root)
{
    const QString folder = ensureFolders(root, entry.Parts.mid(0, entry.Parts.size() - 1));
    const QString target = folder + u'/' + entry.Parts.last();
    const QFileInfo existing(target);
    // A link at the target is itself removed, so the data goes to a new file and not to the one
    // the link names.
    if (existing.isSymLink() || (existing.exists() && !existing.isDir())) {
        if (!QFile::remove(target))
            fail(QStringLiteral("Cannot replace file ") + target);
    } else if (existing.isDir()) {
        fail(QStringLiteral("A folder is in the way of file ") + target);
    }
    zip_file_t* zf = zip_fopen_index(za, entry.Index, 0);
    if (!zf)
        fail(QString::fromUtf8(zip_strerror(za)));
    // QSaveFile writes to a temporary file and renames it in commit, so a half-written file does
    // not appear under the target name.
    QSaveFile out(target);
    out.setDirectWriteFallback(false);
    bool ok = out.open(QIODevice::WriteOnly);
    QString error = ok ? QString() : QStringLiteral("Cannot create file ") + target;
    char buffer[64 * 1024];
    while (ok) {
        const zip_int64_t n = zip_fread(zf, buffer, sizeof buffer);
        if (n < 0) {
            error = QString::fromUtf8(zip_file_strerror(zf));
            ok = false;
        } else if (n == 0) {
            break;
        } else if (out.write(buffer, n) != n) {
            error = QStringLiteral("Cannot write file ") + target;
            ok = false;
        }
    }
    // Closed before the calls of fail below, which throw and would leak the handle.
    zip_fclose(zf);
    if (!ok) {
        out.cancelWriting();
        fail(error);
    }
    if (!out.commit())
        fail(QStringLiteral("Cannot write file ") + target);
    if (entry.Permissions >= 0)
        QFile::setPermissions(target, permissionsOf(entry.Permissions));
    else if (entry.ReadOnly)
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ReadUser | QFileDevice::ReadGroup |
                                          QFileDevice::ReadOther);
}

// A ShowUnzipError handler takes precedence. Without one and without a QApplication nothing is
// shown, and the log line of UnzipFileToLocalDir is the only trace.
void showUnzipError(const QString& text, const QString& caption)
{
    const TOnlineContext& oc = OnlineContext();
    if (oc.ShowUnzipError) {
        oc.ShowUnzipError(text, caption);
        return;
    }
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    // Captures the texts by value because the queued call runs after this function may have
    // returned.
    auto show = [text, caption] {
        if (!QCoreApplication::closingDown())
            TESSARAMessageDlg(text, caption, mtError, TMsgDlgButtons{mbOK}, true);
    };
    // A worker hands the message over and goes on: the UI thread may be waiting for it.
    if (QThread::currentThread() == app->thread())
        show();
    else
        QMetaObject::invokeMethod(app, show, Qt::QueuedConnection);
}

} // namespace

// Folders stay even when they end up empty. A LocalDir that does not exist gives an empty root, so
// nothing is deleted and the result is still true.
bool RemoveArchiveFilesFromFolder(const QString& ZipFileName, const QString& LocalDir)
{
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(ZipFileName).constData(), ZIP_RDONLY, &code);
    if (!za)
        return false;
    const QString root = QFileInfo(LocalDir).canonicalFilePath();
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count && !root.isEmpty(); ++i) {
        // The try is inside the loop, so a refused name skips that one entry, where
        // UnzipFileToLocalDir gives up the whole archive.
        try {
            const TZipEntry entry = checkedEntry(za, static_cast<zip_uint64_t>(i));
            if (entry.IsFolder)
                continue;
            const QString path = root + u'/' + entry.Parts.join(u'/');
            const QFileInfo info(path);
            // The canonical path is compared because a folder below LocalDir may be a link: the
            // file would then lie outside root although its path starts with it.
            if (info.isFile() && !info.isSymLink() && IsPathInsideFolder(info.canonicalFilePath(), root))
                QFile::remove(path);
        } catch (const std::exception&) {
            // not a name this archive could have extracted
        }
    }
    zip_discard(za);
    return true;
}

// A false result can leave files behind, since entries extracted before the failure are not taken
// back.
bool UnzipFileToLocalDir(const QString& ZipFileName, const QString& LocalDir)
{
    bool result = false;
    zip_t* za = nullptr;
    try {
        int code = 0;
        za = zip_open(QFile::encodeName(ZipFileName).constData(), ZIP_RDONLY, &code);
        if (!za) {
            zip_error_t ze;
            // There is no archive to ask for the error text, so it is built from the code.
            zip_error_init_with_code(&ze, code);
            const QString text = QString::fromUtf8(zip_error_strerror(&ze));
            zip_error_fini(&ze);
            fail(text);
        }
        const zip_int64_t count = zip_get_num_entries(za, 0);
        std::vector<TZipEntry> entries;
        // All names are checked before the first folder is made, so one refused entry stops the
        // extraction with LocalDir untouched.
        for (zip_int64_t i = 0; i < count; ++i)
            entries.push_back(checkedEntry(za, static_cast<zip_uint64_t>(i)));

        if (!QDir().mkpath(LocalDir))
            fail(QStringLiteral("Cannot create folder ") + LocalDir);
        // Taken after mkpath, since canonicalFilePath is empty for a missing folder.
        const QString root = QFileInfo(LocalDir).canonicalFilePath();
        if (root.isEmpty())
            fail(QStringLiteral("Cannot create folder ") + LocalDir);
        for (const TZipEntry& entry : entries) {
            if (entry.IsFolder)
                ensureFolders(root, entry.Parts);
            else
                extractFile(za, entry, root);
        }
        result = true;
    } catch (const std::exception& e) {
        const QString error = QString::fromUtf8(e.what());
        LogError(QStringLiteral("unzip file error. [") + ZipFileName + QStringLiteral("] ") + error);
        showUnzipError(error + QStringLiteral(" [") + QFileInfo(ZipFileName).fileName() + QStringLiteral("]."),
                       QString::fromLatin1(MainProgramMessageTitle));
    }
    if (za)
        zip_discard(za);
    LogDebug(QStringLiteral("unzip file to ") + LocalDir + QStringLiteral(" result is ") +
             (result ? QStringLiteral("True") : QStringLiteral("False")));
    return result;
}
