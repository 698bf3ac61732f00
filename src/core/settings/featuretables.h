#pragma once

// Code tables of the US 3.3, AU 3.0 / 3.1 and TH 0.92 / 1.0 regional
// formats, filled from the system settings file and held by TSettings.
// Every lookup returns the code itself when no entry holds it; codes are
// compared exactly (case-sensitive) and the first matching entry wins.

#include "core/base/objectlist.h"
#include "core/base/tobject.h"

#include <QString>
#include <QStringList>

// ---------------------------------------------------------------- US 3.3 --

// One entry of a US 3.3 code list: the code as written in regional files,
// its display text and its status as the settings file gives it.
class TUS33MetaTypeMap : public TObject
{
public:
    QString Code;
    QString Display;
    QString Status;
};

class TUS33ApplicantContactType : public TUS33MetaTypeMap {};
class TUS33FormType : public TUS33MetaTypeMap {};
class TUS33PromotionalMaterialAudienceType : public TUS33MetaTypeMap {};
class TUS33PromotionalMaterialDocType : public TUS33MetaTypeMap {};
class TUS33PromotionalMaterialType : public TUS33MetaTypeMap {};
class TUS33SubmissionSubType : public TUS33MetaTypeMap {};
class TUS33SubmissionType : public TUS33MetaTypeMap {};
class TUS33SupplementEffectiveDateType : public TUS33MetaTypeMap {};
class TUS33TelephoneNumberType : public TUS33MetaTypeMap {};

class TUS33ApplicationType : public TUS33MetaTypeMap
{
public:
    qint32 UsingType = 0;
};

class TUS33Features : public TObject
{
public:
    TObjectList<TUS33ApplicantContactType> ApplicantContactTypes;
    TObjectList<TUS33ApplicationType> ApplicationTypes;
    TObjectList<TUS33FormType> FormTypes;
    TObjectList<TUS33PromotionalMaterialAudienceType> PromotionalMaterialAudienceTypes;
    TObjectList<TUS33PromotionalMaterialDocType> PromotionalMaterialDocTypes;
    TObjectList<TUS33PromotionalMaterialType> PromotionalMaterialTypes;
    TObjectList<TUS33SubmissionSubType> SubmissionSubTypes;
    TObjectList<TUS33SubmissionType> SubmissionTypes;
    TObjectList<TUS33SupplementEffectiveDateType> SupplementEffectiveDateTypes;
    TObjectList<TUS33TelephoneNumberType> TelephoneNumberTypes;

    // Frees the entries of all ten lists.
    void Clear();
    bool IsEmpty() const;

    QString GetUS33ApplicantContactTypeDisp(const QString& code) const;
    // A text holding "," is read as a list of codes; each is shown through
    // the table and the displays are joined with ",".
    QString GetUS33ApplicationTypeDisp(const QString& code) const;
    QString GetUS33FormTypeDisp(const QString& code) const;
    QString GetUS33PromotionalMaterialAudienceTypeDisp(const QString& code) const;
    QString GetUS33PromotionalMaterialDocTypeDisp(const QString& code) const;
    QString GetUS33PromotionalMaterialTypeDisp(const QString& code) const;
    QString GetUS33SubmissionSubTypeDisp(const QString& code) const;
    // Comma lists as for GetUS33ApplicationTypeDisp.
    QString GetUS33SubmissionTypeDisp(const QString& code) const;
    QString GetUS33SupplementEffectiveDateTypeDisp(const QString& code) const;
    QString GetUS33TelephoneNumberTypeDisp(const QString& code) const;
};

// ---------------------------------------------------------------- AU -----

class TAUMetaTypeMap : public TObject
{
public:
    QString Code;
    QString Display;
};

class TAURegActivityLead : public TAUMetaTypeMap {};
class TAUSequenceDescription : public TAUMetaTypeMap {};

class TAU30Features : public TObject
{
public:
    TObjectList<TAURegActivityLead> RegActivityLeads;
    TObjectList<TAUSequenceDescription> SequenceDescriptions;

    void Clear();
    bool IsEmpty() const;
    QString GetRegAcitvityLeadDisplay(const QString& code) const;
    QString GetSeqDescDisplay(const QString& code) const;
};

// The AU 3.1 tables have the same shape as those of AU 3.0.
class TAU31Features : public TAU30Features {};

// ---------------------------------------------------------------- TH -----

class TTHRegActivityLead : public TObject
{
public:
    QString Code;
    QString Display;
};

class TTH092Features : public TObject
{
public:
    TObjectList<TTHRegActivityLead> RegActivityLeads;

    void Clear();
    bool IsEmpty() const { return RegActivityLeads.IsEmpty(); }
    QString GetRegAcitvityLeadDisplay(const QString& code) const;
};

class TTH10Features : public TTH092Features {};

class TTHFeatures : public TObject
{
public:
    TTH092Features TH092Features;
    TTH10Features TH10Features;

    // Clears both tables.
    void Clear();
    bool IsEmpty() const { return TH092Features.IsEmpty() && TH10Features.IsEmpty(); }
};

// Splits a comma-delimited text: a comma ends an item, blanks and control
// characters also end an item and are skipped around items, double quotes
// group (a doubled quote inside stands for one), and a comma at the very end
// adds a last, empty item.
QStringList SplitCommaDelimitedText(const QString& text);
