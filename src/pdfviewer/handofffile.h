#pragma once

// The hand-off file: everything a PDF viewer process needs to show its
// document, in an INI file with one section "OINW", whose path is the
// viewer's command-line argument. Each start gets a file of its own
// ("openinnewwindow-<id>.onw"), written whole under a temporary name and
// then renamed, and the viewer it was meant for reads it once and deletes
// it, so that two quick starts never read each other's document or keys.

#include <QString>
#include <QStringList>

inline constexpr const char* HandOffSection = "OINW";
inline constexpr const char* HandOffBaseName = "openinnewwindow";
inline constexpr const char* HandOffSuffix = ".onw";

struct TOpenInNewWindowInfo
{
    bool IsHandshake = false;    // "isHandshake": server mode
    QString CallbackUrl;         // "callbackurl"
    QStringList ParamList;       // "paramlist", comma-separated
    QString LocalFileName;       // "localFileName"
    QString CachedPath;          // "cachedpath"
    QString RelativePath;        // "relativepath": local path or server URL
    QString EctdNum;             // "ectdNum"
    int JumpToPdfPageIndex = 0;  // "jumptopdfpageindex": zero-based, -1 none
};

// True for a command-line argument that names a hand-off file (ends ".onw",
// in exactly this case).
bool IsHandOffFileArgument(const QString& argument);

// Writes a new hand-off file into folder (made with its parents when
// missing) and returns its path; empty when it cannot be written. The keys
// follow in a fixed order: "callbackurl", "paramlist", "isHandshake",
// "localFileName", "cachedpath", "relativepath", "ectdNum",
// "jumptopdfpageindex".
QString WriteHandOffFile(const QString& folder, const TOpenInNewWindowInfo& info);

// Reads a hand-off file (missing keys take their defaults: false, empty, 0)
// and deletes it. False when the file cannot be read; info is then left
// with the defaults.
bool ReadHandOffFile(const QString& path, TOpenInNewWindowInfo& info);
