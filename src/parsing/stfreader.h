#pragma once

// Reading study data into the study model: study tagging files (formats "2.2"
// and the older "1.0"), the "study" elements of backbone sections, and the
// study valid-value files of the system folder. The readers are members of
// TDmParse (dmparse.h); the objects they make live in the application's arena
// (study leaves in their sequence), valid-value objects with the caller.

#include <QString>

// Info types of the 2.2 format as stored: "ich-e3" -> "ich", "fda" -> "us",
// anything else unchanged.
QString MapSTFInfoType(const QString& infoType);

// A "dtd-version" text read as a number with "." as the decimal point: the
// number its leading digits (and one point) form, 0 when it starts with none.
double STFVersionNumber(const QString& version);

// The valid-value files of the system folder.
inline const char* const kSTFValidValuesFile = "STF-Valid-Values.xml";
inline const char* const kSTFValidValues10aFile = "STF-Valid-Values-1.0a.xml";
inline const char* const kSTFValidValuesLatestFile = "STF-Valid-Values-Latest.xml";
inline const char* const kSTFValidValues33File = "STF-Valid-Values-3.3.xml";
