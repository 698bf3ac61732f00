#pragma once

// A zip archive in memory, made with libzip from (entry name, content) pairs.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

#include <zip.h>

#include <cstdlib>
#include <cstring>

inline QByteArray MakeZipArchive(const QList<QPair<QString, QByteArray>>& entries)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/a.zip";
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za)
        return QByteArray();
    for (const auto& e : entries) {
        // the source must stay valid until zip_close
        void* copy = malloc(static_cast<size_t>(e.second.size()) + 1);
        memcpy(copy, e.second.constData(), static_cast<size_t>(e.second.size()));
        zip_source_t* src = zip_source_buffer(za, copy, static_cast<zip_uint64_t>(e.second.size()), 1);
        zip_file_add(za, e.first.toUtf8().constData(), src, ZIP_FL_OVERWRITE);
    }
    zip_close(za);
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
