#pragma once

// Office documents read without an office program.

#include <QString>

// The "Pages" of a ".docx"'s docProps/app.xml as decimal text; "1" for any
// other file, a document without it or one that cannot be read.
QString GetWordPageCount(const QString& fileName);
