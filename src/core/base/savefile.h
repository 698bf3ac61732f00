#pragma once

// Writing a whole file so that it is never left half written.

#include <QByteArray>
#include <QString>

// Writes the bytes to a temporary file beside `path` and renames it into
// place; on any failure the file at `path` is as it was.
bool WriteWholeFile(const QString& path, const QByteArray& bytes);
