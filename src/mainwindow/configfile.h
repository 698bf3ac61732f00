#pragma once

// "config.xml": the persistent form of the user configuration, and the
// installer's language carried in "InstallHistory.ini".
//
// Layout: root "config", one child "general", one child element per setting
// holding its value as text. Booleans "1"/"0", numbers as decimal integers.

#include <QString>

class TConfigItem;
class TGlobalFilter;

// Fills the configuration from the file. A missing file, a document without
// a root, or a root whose first child element is not "general" leave it
// unchanged. Elements are matched by exact name; a later duplicate wins;
// unknown names are ignored. With a filter, each module switch of the filter
// takes the value read for it.
void LoadConfigItemFromXml(TConfigItem& config, TGlobalFilter* filter, const QString& fileName);

// Writes the whole configuration: loads the file when it exists, removes the
// root's first child element and any other "general", puts a new "general"
// first and saves it indented. With a filter, its five module switches are
// copied into the configuration first. Throws std::runtime_error when the
// file cannot be written.
void WriteConfigItemToXml(TConfigItem& config, const TGlobalFilter* filter, const QString& fileName);

// "InstallLanguage" of section "InstallSettings": "en" when the key is
// missing, "cs" read as "zh-CN", empty when the file does not exist.
QString ReadInstallLanguage(const QString& iniFile);
void WriteInstallLanguage(const QString& iniFile, const QString& language);
// True when either file is missing, else whether the two languages differ
// (only the program copy's "cs" reads as "zh-CN").
bool IsInstallLanguageChanged(const QString& programCopy, const QString& userCopy);
