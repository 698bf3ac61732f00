#pragma once

// Reader of the system settings file "UserSettings.xml".

#include <QString>

class TSettings;

// Fills the settings from the file. The tables are emptied first. A missing
// file leaves them empty; a file that cannot be read, or an entry that lacks
// a required attribute, ends the reading at that point with an error line in
// the program log, and what was read before stays. Never throws.
void ParseUserSettings(TSettings& settings, const QString& fileName);
