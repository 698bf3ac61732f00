#pragma once

// Small entry objects of the model's lists. They live
// here, in the model, because the model's code lists and title-language
// entries hold them; the settings record (core_settings, which builds on the
// model) uses the same classes and should include this header rather than
// declare its own.

#include "core/base/tobject.h"

#include <QString>

// One entry of a code list.
class TCodeDisplay : public TObject
{
public:
    TCodeDisplay() = default;
    TCodeDisplay(const QString& code, const QString& display) : Code(code), Display(display) {}
    QString Code;
    QString Display;
};

// One code and its display text. In the application's code-list
// tables `Code` may list several codes separated by commas, all sharing the
// one display.
class TSubmissionType : public TObject
{
public:
    TSubmissionType() = default;
    TSubmissionType(const QString& code, const QString& display) : Code(code), Display(display) {}
    QString Code;
    QString Display;
};

// One attribute of a section element.
class TPropertyValueObject : public TObject
{
public:
    TPropertyValueObject() = default;
    TPropertyValueObject(const QString& name, const QString& display, const QString& value)
        : PropertyName(name), DisplayName(display), Value(value)
    {
    }
    QString PropertyName;
    QString DisplayName;
    QString Value;
};

// One section-title file of a region: the language code (the
// file's name without its extension) and the file's full path; the entries of
// a `TNodeTitleLanguage`'s `LangList`.
class TNodeTitleLangPath : public TObject
{
public:
    TNodeTitleLangPath() = default;
    TNodeTitleLangPath(const QString& code, const QString& path) : LangCode(code), LangFilePath(path) {}
    QString LangCode;
    QString LangFilePath;
};
