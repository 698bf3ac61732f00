#pragma once

// The small entry objects that the system settings and a few model classes hold.

#include "core/base/tobject.h"
// TSubmissionType and TNodeTitleLangPath, which the model's code lists and
// title-language entries hold as well.
#include "core/model/modelentries.h"

#include <QString>

// One user-interface setting: its name and the file name it stands for.
class TUISetting : public TObject
{
public:
    TUISetting() = default;
    QString NodeName;
    QString FileName;
};

// One picture-document type.
class TPicDocType : public TObject
{
public:
    TPicDocType() = default;
    TPicDocType(const QString& code, const QString& display) : Code(code), Display(display) {}
    QString Code;
    QString Display;
};

// One language: its code (for example "en") and the name shown for it.
class TLanguageType : public TObject
{
public:
    TLanguageType() = default;
    TLanguageType(const QString& name, const QString& display) : LanguageName(name), LanguageDisplay(display) {}
    QString LanguageName;
    QString LanguageDisplay;
};

// One renaming of a section element between regional format versions: the
// older element name, the newer one, and the lower and upper regional DTD
// versions of the range in which the renaming applies.
class TeCTDSpec : public TObject
{
public:
    TeCTDSpec() = default;
    TeCTDSpec(const QString& pre, const QString& curr, const QString& fromVersion, const QString& toVersion)
        : preVerSpecName(pre), currVerSpecName(curr), FromVersion(fromVersion), ToVersion(toVersion)
    {
    }
    QString preVerSpecName;
    QString currVerSpecName;
    QString FromVersion;
    QString ToVersion;
};
