#pragma once

// Writing a whole file so that it is never left half written.

#include <QByteArray>
#include <QString>

#include <functional>

// Writes the bytes to a temporary file beside `path` and renames it into
// place; on any failure the file at `path` is as it was.
bool WriteWholeFile(const QString& path, const QByteArray& bytes);
// A failure is also noted as a write failure (core/base/writefailures.h).

// Tests: a refusal that holds for every user (root too). While set, a write
// whose path it answers true for fails as a full disk would, leaving the file.
void SetWriteWholeFileRefusal(std::function<bool(const QString& path)> refuse);

// Whether files can be written in the folder: a small file is written there,
// flushed and removed. False for a missing, read-only or full folder.
bool CanWriteFolder(const QString& folder);
