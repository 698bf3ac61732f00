#pragma once

// The MD5 checksums of the system: of a file's bytes and of a text.

#include <QString>

class QIODevice;

// The MD5 of the file's bytes, read as a stream, as 32 lower-case hexadecimal
// characters; the empty text when the file is missing, a directory or cannot
// be read. The file is opened read-only.
QString GetFileMD5(const QString& fileName);
// The MD5 of what remains on an open device; empty when a read fails.
QString GetDeviceMD5(QIODevice& device);
// The MD5 of the text as 7-bit ASCII (each character outside ASCII is "?"),
// as 32 lower-case hexadecimal characters.
QString GetStrMD5(const QString& text);
