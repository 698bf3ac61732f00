#pragma once

// The deep-nesting benchmark: one sequence whose sections are node extensions
// laid out flat or in chains of a given depth (same sections, same leaves),
// and the view build of each layout timed in a process of its own.

#include <QString>

namespace bench {

struct DeepNestingOptions
{
    int sections = 100000; // node extensions, one leaf each
    int chainDepth = 1;    // 1: flat, every section a sibling of the others
    int documents = 100;   // PDF files the leaves share
};

// Writes sequence "0000" (index.xml, an EU regional file, the documents) into
// dir, which must be missing or empty. False with error set on failure.
bool GenerateDeepNesting(const DeepNestingOptions& options, const QString& dir, QString* error);

// `ectd-bench deep-nesting [--sections N] [--runs R] [DIR]`: generates the
// three layouts (flat, chains 250, chains 500) under DIR (kept; a temporary
// folder when none is given) and runs the view build of each R times (3) in
// child processes; the least time and memory of the runs count.
int RunDeepNesting(int argc, char** argv);

// The child: opens the application in dir and prints the figures of its view build.
int RunDeepNestingChild(int argc, char** argv);

} // namespace bench
