#pragma once

// Shared set-up of the fuzz targets: one Qt application object, a quiet log,
// a private HOME and APPDATA, and helpers to write inputs as files.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>
#include <log4cplus/nullappender.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace fuzz {

// Call once from LLVMFuzzerInitialize.
inline void InitProcess(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Scratch files in memory where there is a memory file system: removing
    // files from a disk mounted with discard waits for the disk, per input.
    if (qEnvironmentVariableIsEmpty("CORVANE_FUZZ_TMP")) {
        const QFileInfo shm(QStringLiteral("/dev/shm"));
        if (shm.isDir() && shm.isWritable())
            qputenv("TMPDIR", "/dev/shm");
    } else {
        qputenv("TMPDIR", qgetenv("CORVANE_FUZZ_TMP"));
    }
    static QTemporaryDir home;
    // Nothing a target does may reach the real user folders.
    qputenv("HOME", home.path().toUtf8());
    qputenv("APPDATA", (home.path() + QStringLiteral("/appdata")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
    QDir().mkpath(home.path() + QStringLiteral("/appdata"));
    static log4cplus::Initializer logInit;
    log4cplus::Logger::getRoot().addAppender(log4cplus::SharedAppenderPtr(new log4cplus::NullAppender()));
    static QCoreApplication* app = new QCoreApplication(*argc, *argv);
    (void)app;
}

inline QByteArray Bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Splits an input into at most maxParts pieces at each "\n@@@@\n".
inline QList<QByteArray> SplitParts(const QByteArray& input, int maxParts)
{
    static const QByteArray sep("\n@@@@\n");
    QList<QByteArray> parts;
    qsizetype from = 0;
    while (parts.size() < maxParts - 1) {
        const qsizetype at = input.indexOf(sep, from);
        if (at < 0)
            break;
        parts << input.mid(from, at - from);
        from = at + sep.size();
    }
    parts << input.mid(from);
    return parts;
}

inline bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

} // namespace fuzz
