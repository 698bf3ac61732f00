/*
 * Turns the codes, dates, descriptions and file names of a submission into the text and image
 * numbers shown to the user. Lookups read two sources through the callbacks in
 * DisplayFormatContext: the type table loaded with the application and the code tables in the
 * settings; a code found in neither normally comes back unchanged. The Join functions merge the
 * values of several EU envelopes, and the region branches choose which lookup or join applies.
 * GetFormatSubmissionCaption and GetFormattedLeafTitle sit on top and assemble whole captions, the
 * latter also storing parts of its result in the node record. The callbacks have to be set before
 * the first lookup that should see real tables.
 */
#include "parsing/displayformat.h"

#include "core/common/commoncontext.h"
#include "core/common/commontext.h"
#include "core/common/textrules.h"
#include "core/lang/dmlang.h"
#include "core/model/applicationinfo.h"
#include "core/model/configitem.h"
#include "core/model/envelopes_asia.h"
#include "core/model/envelopes_ch.h"
#include "core/model/envelopes_eu.h"
#include "core/model/envelopes_jp.h"
#include "core/model/envelopes_us.h"
#include "core/settings/featuretables.h"
#include "core/settings/settings.h"

#include <algorithm>
#include <utility>

// One context for the whole program, created at the first call and handed out by reference, so a
// callback stored in it takes effect for every later lookup.
TDisplayFormatContext& DisplayFormatContext()
{
    static TDisplayFormatContext context;
    return context;
}

namespace {

// Null when the callback is unset and also when it returns null, so each caller has to test the
// result. The callback runs again on every call and nothing is cached here.
TSettings* Ctx_Settings()
{
    const auto& f = DisplayFormatContext().Settings;
    return f ? f() : nullptr;
}

TApplicationInfo* Ctx_App()
{
    const auto& f = DisplayFormatContext().ApplicationInfo;
    return f ? f() : nullptr;
}

// Chooses between the loaded table and the settings tables. No application counts as an empty
// table, so a false result also tells the caller that an application exists.
bool LoadedTypesEmpty()
{
    const TApplicationInfo* app = Ctx_App();
    return !app || app->AllSubmissionTypes.IsEmpty();
}

bool IsBlank(const QString& s)
{
    return TrimText(s).isEmpty();
}

// Takes off one occurrence at most: "A, B, " becomes "A, B", and text without the tail is returned
// as it is. The joining functions add a separator after every item and rely on this to drop the
// last one.
QString RemoveTrailing(QString s, const QString& tail)
{
    if (s.endsWith(tail))
        s.chop(tail.size());
    return s;
}

// The pieces of a code text listing several codes: split at every comma,
// each trimmed, empty ones dropped.
QStringList CodePieces(const QString& codes)
{
    QStringList result;
    for (const QString& p : codes.split(QLatin1Char(','))) {
        const QString t = TrimText(p);
        if (!t.isEmpty())
            result.append(t);
    }
    return result;
}

// A settings table lookup, or the code when there are no settings.
template <class Pick>
QString SettingsLookup(const QString& code, Pick pick)
{
    const TSettings* s = Ctx_Settings();
    if (!s)
        return code;
    // The picker returns pointers to two lists inside the settings object, which avoids copying
    // the tables. They are used only within this call, while the settings are at hand.
    const auto [codes, displays] = pick(*s);
    return GetDisplayByCode(*codes, *displays, code);
}

// The member pointers name the pair of settings tables to search. The source is chosen once for
// the whole text, so items of one list are never mixed from the loaded table and the settings.
// With "1,2" and a display "A" known only for "1", the result is "A, 2".
QString ListOfCodesDisplay(const QString& text, TStringList TSettings::*codeList,
                           TStringList TSettings::*displayList)
{
    if (text.isEmpty())
        return QString();
    const bool useSettings = LoadedTypesEmpty();
    const TSettings* s = Ctx_Settings();
    QString result;
    for (const QString& item : SplitCommaDelimitedText(text)) {
        QString display;
        if (useSettings)
            display = s ? GetDisplayByCode(s->*codeList, s->*displayList, item) : item;
        else
            display = GetLoadedSubmissionTypeDisplay(item);
        result += display + QStringLiteral(", ");
    }
    return RemoveTrailing(result, QStringLiteral(", "));
}

// Compares as a number: "3.3" qualifies, "2.01" does not, and text that is no plain number counts
// as 0 and so as older.
bool IsUS33(const QString& version)
{
    return VersionNumber(version) >= 3.3;
}

// Uses the language object when there is one, else the context's text for the same key, so titles
// can be formed before a language is loaded.
QString DeleteMark()
{
    const QString key = QStringLiteral("str.delete.Upper");
    return DmLang ? DmLang->GetCommonStr(key) : ContextCommonStr(key);
}

// The codes and descriptions an EU sequence's envelopes name, in list order
// (2.0 envelopes: SubmissionType; 3.0 envelopes: their Submission's SubType).
QStringList EU20SubmissionTypes(const TSubmissionInfo* s)
{
    // The cast skips null entries and envelopes of other classes, so the list can be shorter than
    // EuEnvelopeList and its positions do not correspond to it.
    QStringList list;
    for (const TEnvelopeRecord* e : s->EuEnvelopeList)
        if (const auto* eu = dynamic_cast<const TEu20Envelope*>(e))
            list << eu->SubmissionType;
    return list;
}
QStringList EU30SubmissionTypes(const TSubmissionInfo* s)
{
    // An envelope without a Submission still contributes an empty string here; only envelopes of
    // another class are left out.
    QStringList list;
    for (const TEnvelopeRecord* e : s->EuEnvelopeList)
        if (const auto* eu = dynamic_cast<const TEU30Envelope*>(e))
            list << (eu->Submission ? eu->Submission->SubType : QString());
    return list;
}
QStringList EU20SubmissionDescs(const TSubmissionInfo* s)
{
    QStringList list;
    for (const TEnvelopeRecord* e : s->EuEnvelopeList)
        if (const auto* eu = dynamic_cast<const TEu20Envelope*>(e))
            list << eu->SubmissionDesc;
    return list;
}
QStringList EU30SubmissionDescs(const TSubmissionInfo* s)
{
    QStringList list;
    for (const TEnvelopeRecord* e : s->EuEnvelopeList)
        if (const auto* eu = dynamic_cast<const TEU30Envelope*>(e))
            list << eu->SubmissionDesc;
    return list;
}

// The sequence's US 3.3 application set (null without one).
const TObjectList<TUS33Application>* US33Applications(const TSubmissionInfo& s)
{
    // The pointer leads into the submission's own admin object and must not outlive it. Null (no
    // 3.3 admin data) and an empty set are different results, and callers have to handle both.
    return s.USAdmin && s.USAdmin->US33Admin ? &s.USAdmin->US33Admin->ApplicationSet : nullptr;
}

const TCNEnvelope* FirstCNEnvelope(const TSubmissionInfo& s)
{
    for (const TEnvelopeRecord* e : s.EnvelopeList)
        if (const auto* cn = dynamic_cast<const TCNEnvelope*>(e))
            return cn;
    return nullptr;
}

// Tells which envelope class holds the EU data: Before30 reads TEu20Envelope, V30 reads
// TEU30Envelope, and Other yields empty text in both EU functions.
enum class TEuGeneration { Before30, V30, Other };

TEuGeneration EuGeneration(const TSubmissionInfo* s)
{
    // The order is that of text, not of numbers, because versions such as "3.0.1" do not parse as
    // a number. An empty version sorts before "3.0" and is Before30, "3.0.2" is V30, and "3.1" is
    // Other.
    const QString& v = s->M1DTDVersion;
    if (v.compare(QLatin1String("3.0")) < 0)
        return TEuGeneration::Before30;
    if (v == QLatin1String("3.0") || v == QLatin1String("3.0.1") || v == QLatin1String("3.0.2"))
        return TEuGeneration::V30;
    return TEuGeneration::Other;
}

} // namespace

// The whole trimmed text has to be a number: " 3.3 " gives 3.3, while "3.0.1" and empty text give
// 0.0. Callers can therefore compare without testing for failure, but cannot tell a bad version
// from zero.
double VersionNumber(const QString& version)
{
    bool ok = false;
    const double v = TrimText(version).toDouble(&ok);
    return ok ? v : 0.0;
}

// ---------------------------------------------------------------- building blocks

QString GetDisplayByCode(const TStringList& codeList, const TStringList& displayList, const QString& code)
{
    // The two lists are parallel: the index of the code is the index of its display. The count
    // check covers a display list shorter than the code list, in which case the code itself is
    // shown.
    const int i = codeList.IndexOf(code);
    if (i >= 0 && i < displayList.Count())
        return displayList[i];
    return code;
}

// One table entry may stand for several codes: an entry with Code "a, b" answers for "a" and for
// "b". The first matching entry wins and its Display is returned even if empty. The code passed in
// is compared exactly, without trimming.
QString GetLoadedSubmissionTypeDisplay(const QString& code)
{
    const TApplicationInfo* app = Ctx_App();
    if (!app)
        return code;
    const TStringList& types = app->AllSubmissionTypes;
    for (int i = 0; i < types.Count(); ++i) {
        const TSubmissionType* t = types.ObjectAs<TSubmissionType>(i);
        if (t && CodePieces(TrimText(t->Code)).contains(code))
            return t->Display;
    }
    return code;
}

// ---------------------------------------------------------------- code lookups

QString GetPicDocTypeDisplay(const QString& code)
{
    // This table holds objects instead of two parallel lists, so it is searched here rather than
    // through SettingsLookup. The code has to match exactly.
    const TSettings* s = Ctx_Settings();
    if (!s)
        return code;
    for (int i = 0; i < s->PicDocTypesList.Count(); ++i) {
        const TPicDocType* t = s->PicDocTypesList.ObjectAs<TPicDocType>(i);
        if (t && t->Code == code)
            return t->Display;
    }
    return code;
}

QString GetJOSubmissionTypeDisplay(const QString& code)
{
    // Without a loaded table the code shows as itself, as for every lookup.
    return LoadedTypesEmpty() ? code : GetLoadedSubmissionTypeDisplay(code);
}

// As soon as the loaded table has entries it alone decides; a code it lacks is shown as the code,
// without a second try in the settings. GetEUSubmissionTypeDisplay differs in this.
QString GetCASubmissionTypeDisplay(const QString& code)
{
    if (!LoadedTypesEmpty())
        return GetLoadedSubmissionTypeDisplay(code);
    return SettingsLookup(code, [](const TSettings& s) { return std::pair{&s.CASubmTypes, &s.CASubmTpesDisp}; });
}

QString GetGCSubmissionTypesDisplay(const QString& codes)
{
    return ListOfCodesDisplay(codes, &TSettings::GCSubmTypes, &TSettings::GCSubmTypesDisp);
}

QString GetEUAgencyName(const QString& code)
{
    return SettingsLookup(code, [](const TSettings& s) { return std::pair{&s.EUAgencyCodes, &s.EUAgencyNames}; });
}

QString GetGCAgencyName(const QString& code)
{
    return SettingsLookup(code, [](const TSettings& s) { return std::pair{&s.GCAgencyCodes, &s.GCAgencyNames}; });
}

QString GetJOAgencyName(const QString& code)
{
    return SettingsLookup(code, [](const TSettings& s) { return std::pair{&s.JOAgencyCodes, &s.JOAgencyNames}; });
}

QString GetJOSubmissionUnitTypeDisplay(const QString& code)
{
    return SettingsLookup(code, [](const TSettings& s) {
        return std::pair{&s.JOSubmissionUnitTypeCodes, &s.JOSubmissionUnitTypeDisps};
    });
}

// The Names list is the one searched and the Values list supplies the result, the same roles as in
// the destination and procedure lookups below.
QString GetEUSubmissionUnitTypeValue(const QString& code)
{
    return SettingsLookup(code,
                          [](const TSettings& s) { return std::pair{&s.EUSubmUnitTypeNames, &s.EUSubmUnitTypeValues}; });
}

QString GetDestinationCodeValue(const QString& code)
{
    return SettingsLookup(
        code, [](const TSettings& s) { return std::pair{&s.DestinationCodeNames, &s.DestinationCodeValues}; });
}

QString GetLanguageName(const QString& code)
{
    return SettingsLookup(code, [](const TSettings& s) { return std::pair{&s.LangCodeList, &s.LangNameList}; });
}

QString GetEUSubmissionTypeDisplay(const QString& code)
{
    // The loaded table is of one module-1 version; a code of another version
    // (an application of several) is found in the settings' table of all.
    if (!LoadedTypesEmpty()) {
        const QString loaded = GetLoadedSubmissionTypeDisplay(code);
        // The lookup signals a miss by returning the code, so a display identical to its code is
        // treated as a miss too and goes on to the settings.
        if (loaded != code)
            return loaded;
    }
    return SettingsLookup(code,
                          [](const TSettings& s) { return std::pair{&s.EUSubmTypeNames, &s.EUSubmTypeValueEX}; });
}

QString GetZASubmissionTypesDisplay(const QString& codes)
{
    return ListOfCodesDisplay(codes, &TSettings::ZASubmTypes, &TSettings::ZASubmTypesDisp);
}

// The 3.3 table is used only if the loaded application, not a single sequence, is of region "us"
// and version 3.3 or later. The result is put in capitals on every path, so without an application
// "nda" still shows as "NDA".
QString GetUSApplicationTypeDisplay(const QString& code)
{
    QString result = code;
    const TApplicationInfo* app = Ctx_App();
    const TSettings* s = Ctx_Settings();
    if (app && app->Region == QLatin1String("us") && IsUS33(app->RegionDtdVersion) && s && s->US33Feature)
        result = s->US33Feature->GetUS33ApplicationTypeDisp(code);
    return result.toUpper();
}

QString GetCHSubmissionTypesDisplay(const QString& codes)
{
    return ListOfCodesDisplay(codes, &TSettings::CHSubmTypes, &TSettings::CHSubmTypesDisp);
}

QString GetProcedureTypeValue(const QString& code)
{
    return SettingsLookup(code,
                          [](const TSettings& s) { return std::pair{&s.ProcedureTypeNames, &s.ProcedureTypeValues}; });
}

QString GetEfficacyDataTypeDisplay(const QString& code)
{
    return SettingsLookup(code, [](const TSettings& s) { return std::pair{&s.EfficacyDataType, &s.EfficacyDTDisp}; });
}

// ---------------------------------------------------------------- submission types

QString getFormatedSubmissionType(const QString& strType)
{
    // Splits at hyphens, capitalizes each piece and joins with spaces: "original-application"
    // becomes "Original Application". Only a first letter from a to z is raised; the remaining
    // letters keep their case, so abbreviations survive.
    QStringList pieces;
    SplitString(strType, QLatin1Char('-'), pieces);
    QStringList words;
    for (const QString& p : pieces) {
        QString w = TrimText(p);
        if (!w.isEmpty() && w[0] >= QLatin1Char('a') && w[0] <= QLatin1Char('z'))
            w[0] = w[0].toUpper();
        words.append(w);
    }
    return TrimText(words.join(QLatin1Char(' ')));
}

// Tries the loaded table for every region first, then the rule of the region, and finally the
// plain hyphen formatting. The region order is irrelevant since each test is for a different code.
QString getFormatedSubmissionType(const QString& ATypeStr, const QString& ARegionStr)
{
    QString result;
    TApplicationInfo* app = Ctx_App();
    if (app) {
        const TStringList& types = app->AllSubmissionTypes;
        for (int i = 0; i < types.Count(); ++i) {
            const TSubmissionType* t = types.ObjectAs<TSubmissionType>(i);
            if (!t)
                continue;
            // Only an entry with a comma is split into trimmed pieces; a single code is compared
            // as it stands, spaces included.
            const bool match = t->Code.contains(QLatin1Char(',')) ? CodePieces(t->Code).contains(ATypeStr)
                                                                   : t->Code == ATypeStr;
            if (match) {
                result = t->Display;
                break;
            }
        }
    }
    // A matching entry with a blank display counts as not found, so the region rules below still
    // get their turn.
    if (!IsBlank(result))
        return result;

    const QString& r = ARegionStr;
    if (r == QLatin1String("eu"))
        return GetEUSubmissionTypeDisplay(ATypeStr);
    if (r == QLatin1String("za"))
        return GetZASubmissionTypesDisplay(ATypeStr);
    if (r == QLatin1String("au") || r == QLatin1String("th"))
        return app ? app->GetSubmissionUnitTypeDisplay(ATypeStr) : ATypeStr;
    if (r == QLatin1String("gc"))
        return GetGCSubmissionTypesDisplay(ATypeStr);
    if (r == QLatin1String("jo"))
        return GetJOSubmissionTypeDisplay(ATypeStr);
    if (r == QLatin1String("ch"))
        return GetCHSubmissionTypesDisplay(ATypeStr);
    if (r == QLatin1String("ca"))
        return GetCASubmissionTypeDisplay(ATypeStr);
    // A "us" application below 3.3, or no application at all, skips this block and ends at the
    // hyphen formatting in the last line.
    if (r == QLatin1String("us") && app && IsUS33(app->RegionDtdVersion)) {
        const TSettings* s = Ctx_Settings();
        return (s && s->US33Feature) ? s->US33Feature->GetUS33SubmissionTypeDisp(ATypeStr) : ATypeStr;
    }
    if (r == QLatin1String("jp"))
        return ATypeStr;
    if (r == QLatin1String("tw"))
        return app ? app->GetSubmissionTypeDisplay(ATypeStr) : ATypeStr;
    if (r == QLatin1String("cn"))
        return app ? app->GetRegActivityTypeDisplay(ATypeStr) : ATypeStr;
    return getFormatedSubmissionType(ATypeStr);
}

// Repeats are recognized by code, ignoring case, and the first spelling is the one looked up:
// "maa", "MAA", "var" gives two displays. Two different codes with the same display both appear.
QString JoinSubmissionTypeDisplays(const QStringList& codes)
{
    QStringList seen;
    QString result;
    for (const QString& code : codes) {
        bool repeat = false;
        for (const QString& s : seen)
            if (s.compare(code, Qt::CaseInsensitive) == 0) {
                repeat = true;
                break;
            }
        if (repeat)
            continue;
        seen.append(code);
        result += GetEUSubmissionTypeDisplay(code) + QStringLiteral(", ");
    }
    return TrimText(RemoveTrailing(result, QStringLiteral(", ")));
}

QString JoinSubmissionDescriptions(const QStringList& descriptions)
{
    QString result;
    for (const QString& d : descriptions) {
        if (IsBlank(d))
            continue;
        // Tests against the text joined so far, ignoring case, so a description contained in an
        // earlier one is dropped. The order matters: "Initial submission" then "initial" gives
        // "Initial submission", but "Initial" then "Initial submission" gives "Initial| Initial
        // submission".
        if (UpperCaseAZ(result).contains(UpperCaseAZ(d)))
            continue;
        result += d + QStringLiteral("| ");
    }
    return TrimText(RemoveTrailing(result, QStringLiteral("| ")));
}

// The module-1 version picks the envelope class to read; a null submission or a version of neither
// generation gives empty text.
QString GetFormatEUSubmissionType(const TSubmissionInfo* aSubmInfo)
{
    if (!aSubmInfo)
        return QString();
    switch (EuGeneration(aSubmInfo)) {
    case TEuGeneration::Before30: return JoinSubmissionTypeDisplays(EU20SubmissionTypes(aSubmInfo));
    case TEuGeneration::V30: return JoinSubmissionTypeDisplays(EU30SubmissionTypes(aSubmInfo));
    case TEuGeneration::Other: break;
    }
    return QString();
}

QString GetFormatEUSubmissionDesc(const TSubmissionInfo* aSubmInfo)
{
    if (!aSubmInfo)
        return QString();
    switch (EuGeneration(aSubmInfo)) {
    case TEuGeneration::Before30: return JoinSubmissionDescriptions(EU20SubmissionDescs(aSubmInfo));
    case TEuGeneration::V30: return JoinSubmissionDescriptions(EU30SubmissionDescs(aSubmInfo));
    case TEuGeneration::Other: break;
    }
    return QString();
}

// ---------------------------------------------------------------- captions

QString GetFormatSubmissionCaption(const TSubmissionInfo* SubmInfo)
{
    // D collects a description and T a date, and at most one of them follows the number. A
    // description gives "0001 <Response>", otherwise a date gives "0001 (2012-03-05)", and with
    // both blank the number stands alone.
    if (!SubmInfo)
        return QString();
    const TSubmissionInfo& s = *SubmInfo;
    const QString& r = s.Region;
    QString D, T;
    if (r == QLatin1String("us")) {
        const auto* apps = US33Applications(s);
        // From 3.3 on the description is used only if the sequence has at least one application;
        // older sequences use it unconditionally.
        if (!IsUS33(s.M1DTDVersion) || (apps && !apps->IsEmpty()))
            D = s.SequenceDescription;
    } else if (r == QLatin1String("tw")) {
        D = s.TWEnvelope ? s.TWEnvelope->SubmissionDesc : QString();
    } else if (r == QLatin1String("ch")) {
        // Only the first envelope is consulted, and the emptiness test has to come before first(),
        // which is not allowed on an empty list.
        const auto* ch = s.CHEnvelopeList.isEmpty() ? nullptr : dynamic_cast<const TCHEnvelope*>(s.CHEnvelopeList.first());
        D = ch ? ch->SubmissionDesc : QString();
    } else if (r == QLatin1String("eu")) {
        D = GetFormatEUSubmissionDesc(SubmInfo);
    } else if (r == QLatin1String("gc") || r == QLatin1String("th") || r == QLatin1String("za") ||
               r == QLatin1String("jo") || r == QLatin1String("cn") || r == QLatin1String("ca")) {
        D = s.SequenceDescription;
    } else if (r == QLatin1String("au")) {
        const TSettings* st = Ctx_Settings();
        D = (st && st->AU31Feature) ? st->AU31Feature->GetSeqDescDisplay(s.SequenceDescription)
                                    : s.SequenceDescription;
    } else {
        // Only regions not named above show a date. "jp" passes through here as well, but its
        // caption is replaced further down.
        T = getFormattedSubmissionDate(s.SubmissionDate);
    }
    // The condition groups as (region is "tw" and an envelope exists); without the envelope a "tw"
    // sequence falls back to its own number.
    const QString N = r == QLatin1String("tw") && s.TWEnvelope ? s.TWEnvelope->SeqNumber : s.SequenceNumber;
    QString caption;
    if (!IsBlank(D))
        caption = N + QStringLiteral(" <") + D + QLatin1Char('>');
    else if (!IsBlank(T))
        caption = N + QStringLiteral(" (") + T + QLatin1Char(')');
    else
        caption = N;
    // Discards the caption built so far: the document ID when there is one, otherwise application
    // number, hyphen and sequence number.
    if (r == QLatin1String("jp")) {
        if (s.JPHeader && !s.JPHeader->DocID.isEmpty())
            caption = s.JPHeader->DocID;
        else
            caption = s.ApplicationNumber + QLatin1Char('-') + s.SequenceNumber;
    }
    return caption;
}

// Besides returning the title, this writes the date, type and sequence texts into the node record.
// The early returns give empty text and leave those fields untouched, so the record changes only
// for a leaf with a container file and a submission.
QString GetFormattedLeafTitle(PItemNodeInfo ItemNodeInfo, const TConfigItem* ConfigItem)
{
    if (!ItemNodeInfo || ItemNodeInfo->NodeType != ntLeaf || !ItemNodeInfo->LeafInfo)
        return QString();
    const TLeafInfo& leaf = *ItemNodeInfo->LeafInfo;
    if (IsBlank(leaf.containerFile) || !leaf.SubmInfo)
        return QString();
    const TSubmissionInfo& sub = *leaf.SubmInfo;
    const QString& r = sub.Region;
    const TApplicationInfo* app = Ctx_App();

    // 1. type text
    QString S;
    if (r == QLatin1String("us")) {
        if (!IsUS33(sub.M1DTDVersion)) {
            S = getFormatedSubmissionType(sub.SubmissionType);
        } else if (const auto* apps = US33Applications(sub)) {
            // Each application adds its type followed by ", "; the last separator is removed once
            // all regions have been handled.
            for (const TUS33Application* a : *apps)
                S += getFormatedSubmissionType(a && a->SubmissionInfo ? a->SubmissionInfo->SubmissionType : QString(),
                                               QStringLiteral("us"))
                    + QStringLiteral(", ");
        }
    } else if (r == QLatin1String("tw")) {
        const QString objective = sub.TWEnvelope ? sub.TWEnvelope->SubmissionObjective : QString();
        S = app ? app->GetProcedureTypeDisplay(objective) : objective;
    } else if (r == QLatin1String("eu")) {
        S = GetFormatEUSubmissionType(&sub);
    } else if (r == QLatin1String("ch")) {
        S = GetCHSubmissionTypesDisplay(sub.SubmissionType);
    } else if (r == QLatin1String("gc")) {
        S = GetGCSubmissionTypesDisplay(sub.SubmissionType);
    } else if (r == QLatin1String("ca")) {
        S = GetCASubmissionTypeDisplay(sub.SubmissionType);
    } else if (r == QLatin1String("jp")) {
        S = sub.SubmissionType;
    } else if (r == QLatin1String("cn")) {
        // Takes the type from the first envelope of this class: no envelope gives empty text, and
        // no application leaves the raw code.
        const TCNEnvelope* cn = FirstCNEnvelope(sub);
        S = !cn ? QString() : app ? app->GetSubmissionUnitTypeDisplay(cn->SequenceType) : cn->SequenceType;
    } else if (r == QLatin1String("au")) {
        S = app ? app->GetSubmissionUnitTypeDisplay(sub.SubmissionType) : sub.SubmissionType;
    } else {
        S = getFormatedSubmissionType(sub.SubmissionType, r);
    }
    S = RemoveTrailing(S, QStringLiteral(", "));

    // 2. date text
    QString T;
    // For "tw" the date stays empty, which also keeps it out of the suffix below.
    if (r != QLatin1String("tw"))
        T = getFormattedSubmissionDate(sub.SubmissionDate);

    // 3. and 4. title part
    QString R;
    // A deleted leaf normally loses its title and shows only the bracketed mark; "eaeu" keeps the
    // title and puts the mark after it.
    if (leaf.operation != QLatin1String("delete"))
        R = leaf.title;
    else if (r == QLatin1String("eaeu"))
        R = leaf.title + QStringLiteral(" [") + DeleteMark() + QLatin1Char(']');
    else
        R = QLatin1Char('[') + DeleteMark() + QLatin1Char(']');
    // The section value goes first, because one that contains brackets would no longer be found
    // once they are stripped. The brackets of the delete mark disappear here too.
    if (r == QLatin1String("kr")) {
        if (!leaf.SectionValue.isEmpty())
            R.remove(leaf.SectionValue);
        R.remove(QLatin1Char('['));
        R.remove(QLatin1Char(']'));
    }

    // 5. and 6. record fields and suffix
    ItemNodeInfo->colorSDateText = T;
    // Date and type are stored even if the configuration hides them or is null; the sequence text
    // is stored only when it is shown.
    ItemNodeInfo->colorSTypeText = S;
    // Every later part brings its own leading slash, so parts can be switched on in any
    // combination and the surplus is cleaned up at the end.
    QString X = QStringLiteral(" <");
    if (ConfigItem) {
        if (ConfigItem->ShowSequence && !IsBlank(sub.SequenceNumber)) {
            X += sub.SequenceNumber;
            ItemNodeInfo->colorSequenceText = sub.SequenceNumber;
        }
        if (ConfigItem->ShowSubmissionDate && !IsBlank(T))
            X += QLatin1Char('/') + T;
        if (ConfigItem->ShowSubmissionType && !IsBlank(S))
            X += QLatin1Char('/') + S;
    }
    X += QLatin1Char('>');
    // With no part shown the suffix is " <>" and vanishes. If the sequence is hidden, "
    // </2012-03-05>" becomes " <2012-03-05>" through the next replacement; " <0001/2012-03-05>"
    // passes both steps unchanged.
    X.remove(QStringLiteral(" <>"));
    X.replace(QStringLiteral("</"), QStringLiteral("<"));
    return R + X;
}

// ---------------------------------------------------------------- dates and images

QString GetMonthNumber(const QString& month)
{
    // The case of the name is ignored and the number is padded to two digits: "Mar" gives "03".
    // Text that is not one of these twelve names comes back as it was passed.
    static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};
    const QString lower = month.toLower();
    for (int i = 0; i < 12; ++i)
        if (lower == QLatin1String(kMonths[i]))
            return QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'));
    return month;
}

QString getFormattedSubmissionDate(const QString& dateStr)
{
    if (dateStr.isEmpty())
        return QString();
    // A hyphen marks the day-month-year form, which has exactly nine characters: "05-Mar-12"
    // becomes "2012-03-05", the century being fixed at 20. Hyphenated text of another length, such
    // as "2012-03-05", is returned unchanged.
    if (dateStr.contains(QLatin1Char('-'))) {
        if (dateStr.size() != 9)
            return dateStr;
        return QStringLiteral("20") + dateStr.mid(7, 2) + QLatin1Char('-') + GetMonthNumber(dateStr.mid(3, 3)) +
               QLatin1Char('-') + dateStr.mid(0, 2);
    }
    // Without hyphens the characters are read by position as year, month and day: "20120305"
    // becomes "2012-03-05".
    return dateStr.mid(0, 4) + QLatin1Char('-') + dateStr.mid(4, 2) + QLatin1Char('-') + dateStr.mid(6, 2);
}

int GetImageIndex(const QString& url)
{
    // One closing brace at the end is dropped first, as it would hide the file ending.
    QString name = url;
    if (name.endsWith(QLatin1Char('}')))
        name.chop(1);
    // The last of the three separators wins. If none occurs all three searches give -1, and the
    // mid call below then starts at 0 and keeps the whole name.
    const qsizetype sep = std::max({name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')),
                                    name.lastIndexOf(QLatin1Char(':'))});
    name = name.mid(sep + 1).toLower();
    struct TEnding
    {
        const char* ending;
        int index;
    };
    // The endings include the dot, so ".doc" cannot match a name ending in ".docx" and the order
    // of the rows has no effect. "m1/Cover.PDF}" is reduced to "cover.pdf" and gives 2.
    static const TEnding kEndings[] = {{".pdf", 2},  {".doc", 3},   {".docx", 3},  {".xml", 4},  {".xpt", 5},
                                       {".sas", 5},  {".zip", 11},  {".rar", 11},  {".txt", 15}, {".rtf", 3},
                                       {".htm", 22}, {".html", 22}, {".xls", 23},  {".xlsx", 23}, {".jpg", 24},
                                       {".jpeg", 24}, {".gif", 25}, {".png", 26}};
    for (const auto& e : kEndings)
        if (name.endsWith(QLatin1String(e.ending)))
            return e.index;
    return 12;
}

// Numbers images differently from GetImageIndex (a PDF is 10 here and 2 there), so the two results
// are not interchangeable. It searches the last four characters instead of testing the ending, so
// "a.pdf}" still gives 10 without removing the brace.
int GetImageIndexForNotes(const QString& url)
{
    const QString tail = url.right(4).toLower();
    struct TPiece
    {
        const char* piece;
        int index;
    };
    // The first piece found decides. "doc" and "xls" also cover docx and xlsx, whereas "jpeg"
    // needs its own row because it does not contain "jpg".
    static const TPiece kPieces[] = {{"pdf", 10}, {"doc", 11}, {"xml", 12}, {"xpt", 13},  {"zip", 14},
                                     {"txt", 15}, {"rtf", 15}, {"htm", 16}, {"html", 16}, {"xls", 17},
                                     {"jpg", 18}, {"jpeg", 18}, {"gif", 19}, {"png", 20}};
    for (const auto& p : kPieces)
        if (tail.contains(QLatin1String(p.piece)))
            return p.index;
    return 21;
}
