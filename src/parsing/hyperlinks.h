#pragma once

// Links between documents: the leaf a study tagging file's link denotes
// (`TDmParse::GetLeafInfoByHref`), the sequence-number test and the small path
// operations that go with it. The TDmParse members are declared in dmparse.h.

#include <QString>

// The form in which link paths are compared: "\" turned into "/", leading and
// trailing blanks removed. Two paths are the same when these forms are equal
// (case-sensitive).
QString LinkComparePath(const QString& path);

// The sequence number a leaf link ("...#ID") names: the first run of four
// characters before the "#" that is a sequence number; empty when none (or
// when the link holds no "#").
QString SequenceNumberOfLink(const QString& link);
