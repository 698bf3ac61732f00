/*
 * Copies files so that a destination holds either its old content or the complete new one, and
 * supplies sizes, size texts, timings, locale texts and network path names. CopyFileTo first
 * settles the final destination and then takes one of two ways: QSaveFile with a flush and commit,
 * or copyDeferred, which fills an unnamed or side file and links or renames it into place without
 * a flush. After deferred copies the caller has to run SyncFileSystemOf to get the data onto the
 * disk. Copy failures are thrown, while the queries report theirs through return values such as
 * -1, an empty text or the unchanged path.
 */
#include "core/common/commonfile.h"

#include "core/common/commoncontext.h"
#include "platform/registry/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QListWidget>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr qint64 kBlockSize = 8192;

// Undoes the octal escapes of a mount table field ("\040" for a blank).
QString unescapeMountField(const QString& field)
{
    QString r;
    for (qsizetype i = 0; i < field.size(); ++i) {
        // Three characters must follow the backslash. If they are not octal digits, the backslash
        // is copied as it stands and the scan goes on with the next character.
        if (field[i] == u'\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                r += QChar(code);
                i += 3;
                continue;
            }
        }
        r += field[i];
    }
    return r;
}

// The share name of a network mount source, or empty for other file systems.
QString shareName(const QString& fsType, const QString& source)
{
    static const QStringList smb{QStringLiteral("cifs"), QStringLiteral("smb3"), QStringLiteral("smbfs")};
    static const QStringList nfs{QStringLiteral("nfs"), QStringLiteral("nfs4")};
    if (smb.contains(fsType) && source.startsWith(QLatin1String("//")))
        return source.endsWith(u'/') ? source.chopped(1) : source;
    // "srv:/exp/data" becomes "//srv/exp/data". The root export "srv:/" loses its only slash and
    // becomes "//srv", so the caller can append a rest that begins with a slash.
    if (nfs.contains(fsType)) {
        const qsizetype colon = source.indexOf(u':');
        if (colon > 0) {
            QString path = source.mid(colon + 1);
            if (!path.startsWith(u'/'))
                path.prepend(u'/');
            if (path.endsWith(u'/'))
                path.chop(1);
            return QStringLiteral("//") + source.left(colon) + path;
        }
    }
    return QString();
}

// Closes a descriptor when it goes out of scope.
class TFd
{
public:
    explicit TFd(int fd = -1) : m_fd(fd) {}
    ~TFd() { reset(); }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int get() const { return m_fd; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Hands the descriptor over without closing it, so a caller that closes it itself and checks
    // the result does not cause a second close in the destructor.
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// A name beside target for a file being written: ".<name>.<random>.part".
QByteArray sideName(const QByteArray& target)
{
    // One generator per thread, so concurrent copies need no lock. Names can still collide, which
    // is why callers create the file exclusively and try again with a new name.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    const qsizetype slash = target.lastIndexOf('/');
    return target.left(slash + 1) + '.' + target.mid(slash + 1) + '.'
           + QByteArray::number(static_cast<qulonglong>(rng()), 36) + ".part";
}

// Unnamed files can be linked into place through /proc.
bool canLinkUnnamed()
{
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

// Tells the caller which side of a copy failed, as a read fault names the source in its error and
// a write fault the destination.
enum class TCopyFault { None, Read, Write };

// A single write may take only part of the data, so this goes on from where it stopped until all n
// bytes are written. An interrupted call is repeated; a result of 0 counts as failure, which keeps
// the loop from running forever.
bool writeAll(int fd, const char* data, qint64 n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, data, static_cast<size_t>(n));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        data += w;
        n -= w;
    }
    return true;
}

// The rest of in into out: in the kernel, and by blocks from where it stops
// (a file system without it, or an error, which the blocks then name).
TCopyFault copyContents(int in, int out)
{
    bool any = false;
    for (;;) {
        // Null offsets make the kernel advance the positions of both descriptors, so the block
        // loop below can continue exactly where this one stops. A file of 2.5 GiB may take calls
        // of 1, 1 and 0.5 GiB, and a further one returning 0 ends the copy.
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
        if (n > 0) {
            any = true;
            continue;
        }
        if (n == 0 && any)
            return TCopyFault::None;
        break; // an error, or nothing at the first call (files whose size the kernel does not know)
    }
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), static_cast<size_t>(buffer.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return TCopyFault::Read;
        if (n == 0)
            return TCopyFault::None;
        if (!writeAll(out, buffer.constData(), n))
            return TCopyFault::Write;
    }
}

// The copy without a flush: written to an unnamed file (or a side name) in the
// destination's folder and linked (renamed) into place when complete.
void copyDeferred(const QString& source, const QString& dest)
{
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(dest);
    TFd in(::open(from.constData(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    // Opening a folder for reading succeeds on Linux, so folders have to be turned away by their
    // mode.
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0 || S_ISDIR(st.st_mode))
        throw EFOpenError(QStringLiteral("Cannot open file %1").arg(source));
    const auto createError = [&dest] { return EFCreateError(QStringLiteral("Cannot create file %1").arg(dest)); };
    const auto writeError = [&dest] { return EWriteError(QStringLiteral("Cannot write file %1").arg(dest)); };

    struct stat old;
    // The old file's mode is read before anything is written, because the replacement is a new
    // file and would otherwise get default permissions.
    const bool replacing = ::stat(to.constData(), &old) == 0;
    if (replacing && S_ISDIR(old.st_mode))
        throw createError();
    // The temporary must be on the destination's file system, since neither a link nor a rename
    // can cross to another. For "/x" the last slash is at 0, and the minimum length of 1 keeps the
    // folder as "/".
    const QByteArray folder = to.left(std::max<qsizetype>(to.lastIndexOf('/'), 1));

    TFd out;
    QByteArray side; // the named temporary, when there is one
    if (canLinkUnnamed()) {
        out.reset(::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        // With these errors a named file in the same folder would fail too. Other errors, such as
        // a file system without unnamed files, fall through to the side name.
        if (out.get() < 0 && (errno == ENOENT || errno == ENOTDIR || errno == EACCES || errno == EROFS))
            throw createError();
    }
    if (out.get() < 0) {
        for (int attempt = 0; attempt < 100 && out.get() < 0; ++attempt) {
            side = sideName(to);
            // O_EXCL makes the call fail with EEXIST instead of opening another copy's temporary.
            // Only that error is worth a new name, so the others end the loop.
            out.reset(::open(side.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666));
            if (out.get() < 0 && errno != EEXIST)
                break;
        }
        if (out.get() < 0)
            throw createError();
    }
    // fchmod is not subject to the umask, so the old permission bits are taken over exactly. A new
    // destination keeps 0666 less the umask.
    if (replacing)
        ::fchmod(out.get(), old.st_mode & 07777);
    const auto dropSide = [&side] {
        if (!side.isEmpty())
            ::unlink(side.constData());
    };

    const TCopyFault fault = copyContents(in.get(), out.get());
    if (fault != TCopyFault::None) {
        // An unnamed file vanishes with its last descriptor, so closing is all it needs; a named
        // one must also be unlinked.
        out.reset();
        dropSide();
        if (fault == TCopyFault::Read)
            throw EReadError(QStringLiteral("Cannot read file %1").arg(source));
        throw writeError();
    }

    if (side.isEmpty()) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(out.get());
        // Following the /proc link gives the open file itself a name. linkat does not overwrite,
        // so an existing destination shows up as EEXIST and takes the longer way below.
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW) == 0)
            return;
        if (errno != EEXIST)
            throw writeError();
        // An existing file: linked beside it, then renamed over it.
        for (int attempt = 0; attempt < 100 && side.isEmpty(); ++attempt) {
            side = sideName(to);
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, side.constData(), AT_SYMLINK_FOLLOW) != 0) {
                const bool taken = errno == EEXIST;
                // The name is cleared after a failed link because a filled side means success to
                // the loop and to the check after it, and dropSide must not unlink a file that
                // belongs to another copy.
                side.clear();
                if (!taken)
                    break;
            }
        }
        if (side.isEmpty())
            throw writeError();
    }
    // The close comes first because some file systems report a delayed write error only there; a
    // failure then skips the rename and leaves the old destination in place.
    if (::close(out.release()) != 0 || ::rename(side.constData(), to.constData()) != 0) {
        dropSide();
        throw writeError();
    }
}

} // namespace

void CopyFileTo(const QString& source, const QString& destination, TCopySync sync)
{
    // An absolute path is needed because the deferred copy takes the folder from the last slash.
    // With "/tmp" as an existing folder, the source "a/b.txt" gives "/tmp/b.txt".
    QString dest = QFileInfo(destination).absoluteFilePath();
    if (QFileInfo(dest).isDir()) {
        if (!dest.endsWith(u'/'))
            dest += u'/';
        dest += QFileInfo(source).fileName();
    }
    if (sync == TCopySync::Deferred) {
        copyDeferred(source, dest);
        return;
    }

    QFile in(source);
    if (QFileInfo(source).isDir() || !in.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file %1").arg(source));

    QSaveFile out(dest);
    // The folder case is tested again, since the name appended above may itself be that of a
    // folder inside the destination.
    if (QFileInfo(dest).isDir() || !out.open(QIODevice::WriteOnly))
        throw EFCreateError(QStringLiteral("Cannot create file %1").arg(dest));

    // QSaveFile discards the temporary file unless committed.
    QByteArray buffer(kBlockSize, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), kBlockSize);
        if (n < 0)
            throw EReadError(QStringLiteral("Cannot read file %1").arg(source));
        if (n > 0 && out.write(buffer.constData(), n) != n)
            throw EWriteError(QStringLiteral("Cannot write file %1").arg(dest));
        // A block that is not full marks the end. A file of exactly 16384 bytes takes two full
        // reads and a third that returns 0, which writes nothing.
        if (n < kBlockSize)
            break;
    }
    in.close();
    // The last block's write error shows at the flush; commit alone would not report it.
    if (!out.flush() || !out.commit())
        throw EWriteError(QStringLiteral("Cannot write file %1").arg(dest));
}

bool SyncFileSystemOf(const QString& path)
{
    // The descriptor serves only to pick the file system: syncfs writes back everything pending
    // there, including files of other programs, so one call after the last copy is enough.
    TFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    return fd.get() >= 0 && ::syncfs(fd.get()) == 0;
}

qint64 GetFileSizeByName(const QString& path)
{
    if (path.isEmpty())
        return -1;
    // One look at the entry (links followed), as the file information gives it.
    struct stat st;
    // A link whose target is missing counts as no entry and gives -1, whereas an empty file gives
    // 0. Callers therefore test for a negative value, not for zero.
    if (::stat(QFile::encodeName(QFileInfo(path).absoluteFilePath()).constData(), &st) != 0)
        return -1;
    return S_ISDIR(st.st_mode) ? 0 : qint64(st.st_size);
}

qint64 GetFolderFilesSize(const QString& folder)
{
    // QDir takes an empty name as the current folder, whose files would be summed without this
    // check.
    if (folder.isEmpty())
        return 0;
    qint64 total = 0;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& fi : files)
        total += fi.size();
    return total;
}

bool FileHasAttr(const QString& path, quint32 attrs)
{
    const QFileInfo fi(path);
    // exists() looks at a link's target, so the second test is needed to let a link with a missing
    // target be queried.
    if (path.isEmpty() || (!fi.exists() && !fi.isSymLink()))
        return false;
    quint32 have = 0;
    if (!(fi.permissions() & QFileDevice::WriteOwner))
        have |= faReadOnly;
    if (fi.isHidden())
        have |= faHidden;
    if (fi.isDir())
        have |= faDirectory;
    else if (fi.isFile())
        have |= faArchive;
    if (fi.isSymLink())
        have |= faSymLink;
    // The bits of attrs must all be present. An ordinary writable file has 0x20, so asking for
    // 0x21 gives false, and a mask of 0 gives true for whatever exists.
    return (have & attrs) == attrs;
}

// Both limits belong to the smaller unit. With English separators 1024 gives "1,024 Bytes", 1025
// gives "1.0 KB", 1048576 gives "1024.0 KB" and 1572864 gives "1.5 MB".
QString FormatSizeText(qint64 size, const QLocale& locale)
{
    if (size <= 1024) {
        QString text = locale.toString(static_cast<double>(size), 'f', 2);
        // The decimals are removed with the locale's own point, so "1.024,00" in a German locale
        // becomes "1.024" and keeps its thousands separator.
        text.remove(locale.decimalPoint() + QStringLiteral("00"));
        return text + QStringLiteral(" Bytes");
    }
    QLocale plain(locale);
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    if (size <= 1048576)
        return plain.toString(static_cast<double>(size) / 1024.0, 'f', 1) + QStringLiteral(" KB");
    return plain.toString(static_cast<double>(size) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
}

QString FormatFileSizeText(const QString& path)
{
    const qint64 size = GetFileSizeByName(path);
    if (size < 0)
        return ContextIsHandShakeProtocol() ? QString() : ContextCommonStr(QStringLiteral("msg.mainunit.file.not.found"));
    return FormatSizeText(size);
}

QString FormatFolderSize(const QString& folder)
{
    // A folder that is missing gives the bare "0", while an existing one without files gives "0
    // Bytes".
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return QStringLiteral("0");
    return FormatSizeText(GetFolderFilesSize(folder));
}

// The clock is not moved by changes of the system time. Its starting point is arbitrary, so only
// differences between two values mean something.
qint64 GetTickCount()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QString ElapsedMsText(qint64 startTick)
{
    return QString::number(GetTickCount() - startTick) + QStringLiteral("ms");
}

QString GetLocaleString(TLocaleItem item)
{
    // This is the locale of the system, which can differ from the application's default locale
    // that FormatSizeText uses when none is passed.
    const QLocale l = QLocale::system();
    switch (item) {
    case TLocaleItem::liDecimalSeparator: return l.decimalPoint();
    case TLocaleItem::liThousandSeparator: return l.groupSeparator();
    case TLocaleItem::liNegativeSign: return l.negativeSign();
    case TLocaleItem::liShortDateFormat: return l.dateFormat(QLocale::ShortFormat);
    case TLocaleItem::liLongDateFormat: return l.dateFormat(QLocale::LongFormat);
    case TLocaleItem::liTimeFormat: return l.timeFormat(QLocale::LongFormat);
    case TLocaleItem::liLanguageName: return l.nativeLanguageName();
    case TLocaleItem::liCountryName: return l.nativeTerritoryName();
    case TLocaleItem::liLanguageCode: return QLocale::languageToCode(l.language());
    case TLocaleItem::liCountryCode: return QLocale::territoryToCode(l.territory());
    case TLocaleItem::liCurrencySymbol: return l.currencySymbol();
    }
    return QString();
}

bool ClassesRootKeyExists(const QString& key)
{
    return FileTypeKeyExists(key);
}

QString GetShellOpenCommand(const QString& ext)
{
    return DefaultProgramForExtension(ext);
}

// Among the network mounts that contain the path, the one with the longest folder wins. With
// "//srv/d" mounted on "/mnt/a", the path "/mnt/a/x" leaves the rest "/x" and becomes "//srv/d/x".
QString GetUNCPathFromMounts(const QString& path, const QString& mounts)
{
    const QString abs = QDir::cleanPath(path);
    QString bestMount;
    QString bestShare;
    for (const QString& line : mounts.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split(u' ', Qt::SkipEmptyParts);
        if (f.size() < 3)
            continue;
        const QString share = shareName(f[2], unescapeMountField(f[0]));
        if (share.isEmpty())
            continue;
        const QString mount = QDir::cleanPath(unescapeMountField(f[1]));
        // The added slash makes the match end at a whole folder name, so "/mnt/ab" does not count
        // as lying under "/mnt/a". The root already ends in a slash and gets no second one.
        const bool under = abs == mount || abs.startsWith(mount == u'/' ? mount : mount + u'/');
        if (under && mount.size() > bestMount.size()) {
            bestMount = mount;
            bestShare = share;
        }
    }
    if (bestMount.isEmpty())
        return path;
    QString rest = abs.mid(bestMount.size());
    // Cutting off the root mount also removes the slash that has to stand between the share and
    // the rest.
    if (bestMount == u'/')
        rest.prepend(u'/');
    // cleanPath dropped the trailing slash, so it is put back for callers that append a file name.
    if (path.endsWith(u'/') && !rest.endsWith(u'/'))
        rest += u'/';
    return bestShare + rest;
}

QString GetUNCPath(const QString& path)
{
    if (path.isEmpty() || !path.startsWith(u'/'))
        return path;
    // The table is read anew at each call, so mounts made while the program runs are taken into
    // account.
    QFile f(QStringLiteral("/proc/self/mounts"));
    if (!f.open(QIODevice::ReadOnly))
        return path;
    return GetUNCPathFromMounts(path, QString::fromLocal8Bit(f.readAll()));
}

bool IsInternetExplorer8()
{
    return BrowserComponentVersion().startsWith(u'8');
}

bool IsWindowsXP()
{
    return false;
}

int SetListBoxHorizontalExtent(QListWidget* listBox)
{
    if (!listBox)
        return 0;
    // Widths are measured with the font of the list as a whole, not with fonts set on single
    // items. A list without items gives 22.
    const QFontMetrics fm(listBox->font());
    int widest = 0;
    for (int i = 0; i < listBox->count(); ++i)
        widest = std::max(widest, fm.horizontalAdvance(listBox->item(i)->text()));
    const int extent = widest + 22;
    listBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // QListWidget declares no such property, so this creates a dynamic one that keeps the value on
    // the widget.
    listBox->setProperty("horizontalExtent", extent);
    return extent;
}
