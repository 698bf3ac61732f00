#pragma once

// MD5 digests as 32 lower-case hexadecimal characters.

#include <QString>

// Of a file's bytes; empty when the file cannot be read.
QString GetFileMD5(const QString& fileName);
// Of a text as 7-bit ASCII: each character above 127 counts as "?".
QString GetStrMD5(const QString& text);
