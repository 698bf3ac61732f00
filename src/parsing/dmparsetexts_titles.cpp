/*
 * Loads section titles and property display names from XML title files and answers lookups in
 * them. The configuration's language choice flows through LoadNodeTitleFile into the backbone
 * manager's file fields, from which ParseTitleList fills the lists, so the two must run in that
 * order. A lookup that finds nothing falls back to the tag or attribute name. Region codes are in
 * capitals in the configuration entries but in lower case for the lists, and are compared exactly.
 * The last part renames module-1 elements according to the change lists in the settings.
 */
#include "parsing/dmparsetexts.h"

#include "core/base/log.h"
#include "core/common/commoncontext.h"
#include "core/folders/folders.h"
#include "core/lang/mainwindowservices.h"
#include "core/model/configitem.h"
#include "core/settings/settings.h"
#include "parsing/displayformat.h"
#include "parsing/removexmlcomments.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

namespace {

// Region codes in the order ParseTitleList reads them.
const char* const kTitleRegions[] = {"us", "cn", "eu", "ca", "jp", "au", "th", "ch", "tw", "za", "gc", "jo", "kr"};

// The old EU module-1 names and their current names.
struct TEuRename
{
    const char* oldName;
    const char* newName;
};
// Both columns matter: CurrentEuName maps left to right, and IsEuRenamedTag recognises either
// side. Matching is exact, including case.
const TEuRename kEuRenames[] = {
    {"m1-2-2-11-form-import-according-to-paragraph-14-section-2-ltp",
     "m1-2-2-11-form-import-according-to-paragraph-14-section-2-tpa"},
    {"m1-2-foapplvar", "m1-2-applvar"},
    {"m1-2-3-4-emea-certificate-for-plasma-master-file-pmf", "m1-2-3-4-ema-certificate-for-plasma-master-file-pmf"},
    {"m1-2-3-5-emea-certificate-for-vaccine-antigen-master-file-vamf",
     "m1-2-3-5-ema-certificate-for-vaccine-antigen-master-file-vamf"},
};

QString CurrentEuName(const QString& tag)
{
    // A tag outside the table comes back unchanged, so callers can pass any tag without testing it
    // first. No new name is also an old name, so one pass is enough.
    for (const auto& r : kEuRenames)
        if (tag == QLatin1String(r.oldName))
            return QString::fromLatin1(r.newName);
    return tag;
}

bool IsEuRenamedTag(const QString& tag)
{
    for (const auto& r : kEuRenames)
        if (tag == QLatin1String(r.oldName) || tag == QLatin1String(r.newName))
            return true;
    return false;
}

// The object whose hooks are in force, which is the one created last. The destructor checks it so
// that an older object going away does not remove the hooks of a newer one.
TDmParseTexts* s_installed = nullptr;

} // namespace

// ---------------------------------------------------------------- name=value lists

QString NameOfEntry(const TStringList& list, int i)
{
    const QString& s = list[i];
    const int eq = s.indexOf(QLatin1Char('='));
    // An entry without "=" is all name.
    return eq < 0 ? s : s.left(eq);
}

static int IndexOfName(const TStringList& list, const QString& name)
{
    return list.IndexOfName(name);
}

QString GetNameValue(const TStringList& list, const QString& name)
{
    const int i = IndexOfName(list, name);
    if (i < 0)
        return QString();
    // Only the first "=" separates, so a value may itself contain one: "a=b=c" gives "b=c" for
    // "a". An entry without any "=" has no value.
    const QString& s = list[i];
    const int eq = s.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : s.mid(eq + 1);
}

void SetNameValue(TStringList& list, const QString& name, const QString& value)
{
    const int i = IndexOfName(list, name);
    // Storing an empty value and having no entry are the same thing for GetNameValue, so the entry
    // is dropped. When the name is not there, nothing happens.
    if (value.isEmpty()) {
        if (i >= 0)
            list.Delete(i);
        return;
    }
    const QString entry = name + QLatin1Char('=') + value;
    if (i >= 0)
        list.SetString(i, entry);
    else
        list.Add(entry);
}

// ---------------------------------------------------------------- object

TDmParseTexts::TDmParseTexts()
{
    // The hooks capture `this` and call virtual functions that are pure in this class, so they may
    // be called only after the derived constructor has started, not from here.
    s_installed = this;
    FolderContext().NodeTitleLangCode = [this](const QString& region) { return GetConfigNodeTitleLangCode(region); };
    DisplayFormatContext().Settings = [this]() { return Settings(); };
    DisplayFormatContext().ApplicationInfo = [this]() { return App(); };
    CommonContext().STFFileTagTitleList = &STFFileTagTitleList;
}

TDmParseTexts::~TDmParseTexts()
{
    // By now the derived part is gone and App() and Settings() can no longer be called, so the
    // hooks must not outlive this point.
    if (s_installed == this) {
        s_installed = nullptr;
        FolderContext().NodeTitleLangCode = nullptr;
        DisplayFormatContext().Settings = nullptr;
        DisplayFormatContext().ApplicationInfo = nullptr;
        // The pointer is cleared only while it still names this object's list; a list that someone
        // else has set since stays.
        if (CommonContext().STFFileTagTitleList == &STFFileTagTitleList)
            CommonContext().STFFileTagTitleList = nullptr;
    }
}

TConfigItem* TDmParseTexts::Config() const
{
    return MainWindowServices()->ConfigItem();
}

TStringList* TDmParseTexts::TitleListOf(const QString& region)
{
    // The const version holds the one table of codes. Casting const away is valid because this
    // overload runs on a non-const object.
    return const_cast<TStringList*>(static_cast<const TDmParseTexts*>(this)->TitleListOf(region));
}

TStringList* TDmParseTexts::DisplayNameListOf(const QString& region)
{
    return const_cast<TStringList*>(static_cast<const TDmParseTexts*>(this)->DisplayNameListOf(region));
}

const TStringList* TDmParseTexts::TitleListOf(const QString& r) const
{
    // Codes are matched in lower case only: "us" finds its list and "US" gives null. A new region
    // has to be added here and in DisplayNameListOf together, because ParseTitleList dereferences
    // the second result after testing only the first.
    if (r == QLatin1String("us")) return &USTitleList;
    if (r == QLatin1String("eu")) return &EUTitleList;
    if (r == QLatin1String("ca")) return &CATitleList;
    if (r == QLatin1String("jp")) return &JPTitleList;
    if (r == QLatin1String("au")) return &AUTitleList;
    if (r == QLatin1String("ch")) return &CHTitleList;
    if (r == QLatin1String("tw")) return &TWTitleList;
    if (r == QLatin1String("za")) return &ZATitleList;
    if (r == QLatin1String("gc")) return &GCTitleList;
    if (r == QLatin1String("th")) return &THTitleList;
    if (r == QLatin1String("jo")) return &JOTitleList;
    if (r == QLatin1String("cn")) return &CNTitleList;
    if (r == QLatin1String("kr")) return &KRTitleList;
    return nullptr;
}

const TStringList* TDmParseTexts::DisplayNameListOf(const QString& r) const
{
    if (r == QLatin1String("us")) return &USDisplayNameList;
    if (r == QLatin1String("eu")) return &EUDisplayNameList;
    if (r == QLatin1String("ca")) return &CADisplayNameList;
    if (r == QLatin1String("jp")) return &JPDisplayNameList;
    if (r == QLatin1String("au")) return &AUDisplayNameList;
    if (r == QLatin1String("ch")) return &CHDisplayNameList;
    if (r == QLatin1String("tw")) return &TWDisplayNameList;
    if (r == QLatin1String("za")) return &ZADisplayNameList;
    if (r == QLatin1String("gc")) return &GCDisplayNameList;
    if (r == QLatin1String("th")) return &THDisplayNameList;
    if (r == QLatin1String("jo")) return &JODisplayNameList;
    if (r == QLatin1String("cn")) return &CNDisplayNameList;
    if (r == QLatin1String("kr")) return &KRDisplayNameList;
    return nullptr;
}

// ---------------------------------------------------------------- title files on disk

std::vector<std::unique_ptr<TNodeTitleLangPath>> TDmParseTexts::ListNodeTitleFiles(const QString& folder)
{
    std::vector<std::unique_ptr<TNodeTitleLangPath>> result;
    QDir dir(folder);
    // An empty path needs its own test, because QDir takes it as the current directory, which does
    // exist.
    if (folder.isEmpty() || !dir.exists())
        return result;
    QStringList names = dir.entryList(QDir::Files | QDir::NoDotAndDotDot);
    // The file system gives no order; name order decides which file is preselected.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    QString base = folder;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    // The file name up to its last dot becomes the language code: "en.xml" gives "en" and
    // "zh.tw.xml" gives "zh.tw".
    for (const QString& name : names)
        result.push_back(std::make_unique<TNodeTitleLangPath>(QFileInfo(name).completeBaseName(), base + name));
    return result;
}

void TDmParseTexts::ScanNodeTitleLanguages(TBackboneInfoManager* manager)
{
    if (!manager)
        return;
    // Nothing here looks for entries the manager already has; each run adds one for every region
    // folder that holds files.
    const QString root = GetNodeTitleDir();
    QDir dir(root);
    if (root.isEmpty() || !dir.exists())
        return;
    QStringList regions = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(regions.begin(), regions.end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    for (const QString& region : regions) {
        auto files = ListNodeTitleFiles(dir.filePath(region));
        if (files.empty())
            continue; // a region entry always has a file to select
        auto lang = std::make_unique<TNodeTitleLanguage>();
        lang->Region = region;
        lang->SelectLangIndex = 0;
        // The first file in name order is the default choice, matching index 0. Its code and path
        // must be copied before the loop below moves the files into LangList, which leaves null
        // pointers in `files`.
        lang->LanguageCode = files.front()->LangCode;
        lang->SelectLangFile = files.front()->LangFilePath;
        for (auto& f : files)
            lang->LangList.Add(std::move(f));
        lang->LangListCount = lang->LangList.Count();
        manager->AddToNodeTitleLangList(std::move(lang));
    }
}

void TDmParseTexts::LoadNodeTitleFile()
{
    TBackboneInfoManager* m = Backbones();
    TConfigItem* config = Config();
    if (!m || !config)
        return;
    // Only regions with an entry are touched; the others keep their file. If a region occurs
    // twice, the last entry decides here, whereas GetConfigNodeTitleLang returns the first.
    for (const TNodeTitleLanguage* e : config->TocLangSettingList) {
        if (!e)
            continue;
        const QString& r = e->Region;
        // The path is copied even when it is empty, and ReadTitleFile then reports that no file is
        // chosen.
        const QString& f = e->SelectLangFile;
        if (r == QLatin1String("CN")) m->CNBackboneTitleURL = f;
        else if (r == QLatin1String("KR")) m->KRBackboneTitleURL = f;
        else if (r == QLatin1String("US")) m->USBackboneTitleUrl = f;
        else if (r == QLatin1String("EU")) m->EUBackboneTitleUrl = f;
        else if (r == QLatin1String("CA")) m->CABackboneTitleUrl = f;
        else if (r == QLatin1String("JP")) m->JPBackboneTitleUrl = f;
        else if (r == QLatin1String("AU")) m->AUBackboneTitleURL = f;
        else if (r == QLatin1String("CH")) m->CHBackboneTitleURL = f;
        else if (r == QLatin1String("TW")) m->TWBackboneTitleURL = f;
        else if (r == QLatin1String("ZA")) m->ZABackboneTitleURL = f;
        else if (r == QLatin1String("GC")) m->GCBackboneTitleURL = f;
        else if (r == QLatin1String("TH")) m->THBackboneTitleURL = f;
        else if (r == QLatin1String("JO")) m->JOBackboneTitleURL = f;
        else if (r == QLatin1String("EAEU")) m->EAEUBackboneTitleURL = f;
    }
}

// ---------------------------------------------------------------- reading

static QString TitleFileOf(const TBackboneInfoManager* m, const QString& r)
{
    // The counterpart of LoadNodeTitleFile, but with lower-case codes. An unknown code or a
    // missing manager gives an empty name, which ends as a logged error in ReadTitleFile.
    if (!m) return QString();
    if (r == QLatin1String("us")) return m->USBackboneTitleUrl;
    if (r == QLatin1String("eu")) return m->EUBackboneTitleUrl;
    if (r == QLatin1String("ca")) return m->CABackboneTitleUrl;
    if (r == QLatin1String("jp")) return m->JPBackboneTitleUrl;
    if (r == QLatin1String("au")) return m->AUBackboneTitleURL;
    if (r == QLatin1String("ch")) return m->CHBackboneTitleURL;
    if (r == QLatin1String("tw")) return m->TWBackboneTitleURL;
    if (r == QLatin1String("za")) return m->ZABackboneTitleURL;
    if (r == QLatin1String("gc")) return m->GCBackboneTitleURL;
    if (r == QLatin1String("th")) return m->THBackboneTitleURL;
    if (r == QLatin1String("jo")) return m->JOBackboneTitleURL;
    if (r == QLatin1String("cn")) return m->CNBackboneTitleURL;
    if (r == QLatin1String("kr")) return m->KRBackboneTitleURL;
    return QString();
}

bool TDmParseTexts::ReadTitleFile(const QString& region, const QString& fileName, TStringList& titles,
                                  TStringList& displayNames, const QString& logPrefix)
{
    Q_UNUSED(region);
    // Every failure below is thrown as an exception, so that it ends in one log entry and a false
    // result and does not reach the caller.
    try {
        if (fileName.isEmpty())
            throw std::runtime_error("No title file is chosen");
        TXmlDocument doc;
        if (!doc.LoadFromFile(fileName))
            throw std::runtime_error(QStringLiteral("Cannot load the file \"%1\"").arg(fileName).toStdString());
        TXmlNode root = doc.DocumentElement();
        if (root.IsNull())
            throw std::runtime_error(QStringLiteral("The file \"%1\" has no root element").arg(fileName).toStdString());
        // Comments must go before the titles are read: in <m1-2><!-- note -->Form</m1-2> the first
        // child would otherwise be the comment and not the title.
        RemoveXMLComments(root);
        // Cleared only after the file has loaded and has a root, so a missing or unreadable file
        // leaves the earlier titles in place.
        titles.Clear();
        for (const TXmlNode& child : root.ChildElements()) {
            const QString tag = child.NodeName();
            const TXmlNode first = child.FirstChild();
            // An element without content stops the reading at this point; the titles stored before
            // it remain in the list.
            if (first.IsNull())
                throw std::runtime_error(QStringLiteral("The element \"%1\" has no title").arg(tag).toStdString());
            SetNameValue(titles, tag, first.Text());
            for (const TXmlNode& attr : child.Attributes()) {
                const QString attrName = attr.NodeName();
                const QString value = attr.Text();
                // The key joins element and attribute, as GetPropertyDisplayName builds it:
                // attribute "country" of "m1-2" is stored under "m1-2|country".
                SetNameValue(displayNames, tag + QLatin1Char('|') + attrName, value);
                // This one label is stored under both spellings, so a lookup finds it whether the
                // attribute is asked for as "lang" or as "xml:lang".
                if (tag == QLatin1String("pi-doc") && attrName == QLatin1String("lang"))
                    SetNameValue(displayNames, QStringLiteral("pi-doc|xml:lang"), value);
            }
        }
        return true;
    } catch (const std::exception& e) {
        LogError(logPrefix + QStringLiteral("Error occured in ParseTitleList(): ") + QString::fromStdString(e.what()));
        return false;
    }
}

void TDmParseTexts::ReadSTFFileTagTitles()
{
    const TBackboneInfoManager* m = Backbones();
    const QString fileName = m ? m->STFFileTagTitleURL : QString();
    try {
        if (fileName.isEmpty())
            throw std::runtime_error("No study valid-value file is named");
        TXmlDocument doc;
        if (!doc.LoadFromFile(fileName))
            throw std::runtime_error(QStringLiteral("Cannot load the file \"%1\"").arg(fileName).toStdString());
        const TXmlNode root = doc.DocumentElement();
        // The list is emptied and refilled in place, since CommonContext() holds its address. This
        // happens after loading, so a file that cannot be read leaves the old titles.
        STFFileTagTitleList.Clear();
        // The values of all "file-tag" elements go into one flat list in document order; which
        // element a value came from is not kept.
        for (const TXmlNode& tag : root.ChildElements(QStringLiteral("file-tag")))
            for (const TXmlNode& vv : tag.ChildElements(QStringLiteral("valid-value")))
                STFFileTagTitleList.Add(vv.Attribute(QStringLiteral("value")));
    } catch (const std::exception& e) {
        LogError(QStringLiteral("Error occured in ParseTitleList(): ") + QString::fromStdString(e.what()));
    }
}

void TDmParseTexts::ParseTitleList(const QString& sRegion)
{
    // The empty text calls this function again once per region. A file that fails for one region
    // is logged and does not stop the remaining ones.
    if (sRegion.isEmpty()) {
        for (const char* r : kTitleRegions)
            ParseTitleList(QString::fromLatin1(r));
    } else if (TStringList* titles = TitleListOf(sRegion)) {
        QString prefix;
        // The prefix only marks log messages for these two regions; it has no effect on what is
        // read.
        if (sRegion == QLatin1String("tw") || sRegion == QLatin1String("ch"))
            prefix = sRegion + QLatin1Char(' ');
        ReadTitleFile(sRegion, TitleFileOf(Backbones(), sRegion), *titles, *DisplayNameListOf(sRegion), prefix);
    }
    // The file-tag titles do not depend on the region, so they are read even when the code has no
    // title list.
    ReadSTFFileTagTitles();
}

// ---------------------------------------------------------------- title languages

TNodeTitleLanguage* TDmParseTexts::GetConfigNodeTitleLang(const QString& sRegion) const
{
    const TConfigItem* config = Config();
    if (!config)
        return nullptr;
    // Callers pass lower-case codes such as "us", while the entries say "US". Only the argument is
    // converted, so an entry stored in lower case would not be found.
    const QString wanted = sRegion.toUpper();
    for (TNodeTitleLanguage* e : config->TocLangSettingList)
        if (e && e->Region == wanted)
            return e;
    return nullptr;
}

QString TDmParseTexts::GetConfigNodeTitleLangCode(const QString& sRegion) const
{
    const TNodeTitleLanguage* e = GetConfigNodeTitleLang(sRegion);
    return e ? e->LanguageCode : QString();
}

QString TDmParseTexts::GetTocLangDisplay(const QString& LangCode) const
{
    const TSettings* settings = Settings();
    if (!settings)
        return QString();
    // Both sides are put in capitals, so "en" and "EN" find the same language.
    const QString wanted = LangCode.toUpper();
    for (const TLanguageType* l : settings->TocLanguagesList)
        if (l && l->LanguageName.toUpper() == wanted)
            return l->LanguageDisplay;
    return QString();
}

void TDmParseTexts::PromptTocLanguage(const QString& sRegion)
{
    TNodeTitleLanguage* saved = GetConfigNodeTitleLang(sRegion);
    // Only a Reminder of exactly "1" leads to a question. A region without a saved entry is never
    // asked about, as there would be nowhere to store the answer.
    if (!saved || saved->Reminder != QLatin1String("1"))
        return;
    const TBackboneInfoManager* m = Backbones();
    const TNodeTitleLanguage* available = m ? m->GetNodeTitleLang(sRegion) : nullptr;
    // With a single file, or none, there is nothing to choose.
    if (!available || available->LangList.Count() <= 1)
        return;
    if (!TocLanguagePrompt || !TocLanguagePrompt(saved, available))
        return;
    // The dialog has already changed `saved` in memory, so this makes the choice permanent, and
    // the next call carries it into the manager's file fields. The title lists keep their contents
    // until ParseTitleList reads them again.
    MainWindowServices()->WriteConfigItemToXml();
    LoadNodeTitleFile();
}

// ---------------------------------------------------------------- title lookups

QString TDmParseTexts::GetTitleFromTitleList(const QString& TagName, const QString& Region, bool isCurrTitle) const
{
    QString tag = TagName;
    // This tag has its title under the longer element name, so it is exchanged before the lookup.
    if (tag == QLatin1String("m1-regional"))
        tag = QStringLiteral("m1-administrative-information-and-prescribing-information");
    if (isCurrTitle)
        tag = CurrentEuName(tag);
    QString title;
    if (const TStringList* list = TitleListOf(Region))
        title = GetNameValue(*list, tag);
    // The fallback is the tag after both exchanges, not TagName: "m1-2-foapplvar" with isCurrTitle
    // and no title found gives "m1-2-applvar".
    return title.isEmpty() ? tag : title;
}

QString TDmParseTexts::GetTitleFromTitleList(TSectionInfo* aSectionInfo, const QString& Region,
                                             bool isCurrTitle) const
{
    if (!aSectionInfo)
        return QString();
    // Sections outside the rename table already carry their title in CompositeName; only renamed
    // ones need the lookup below.
    if (!IsEuRenamedTag(aSectionInfo->TagName))
        return aSectionInfo->CompositeName;
    // The caller's section is changed although this method is const. The new name stays after the
    // call, and later lookups for the section start from it.
    if (isCurrTitle)
        aSectionInfo->TagName = CurrentEuName(aSectionInfo->TagName);
    const QString tag = aSectionInfo->TagName;
    QString title;
    static const char* const kSectionRegions[] = {"us", "eu", "ca", "jp", "ch", "tw", "jo", "cn", "kr"};
    if (Region == QLatin1String("au")) {
        const TApplicationInfo* app = App();
        // For DTD 3.1 a title stored under the tag with "-3.1" added takes precedence, for example
        // "m1-2-applvar-3.1"; if there is none, the plain tag is tried.
        if (app && app->MaxRegionalDTDVersion == QLatin1String("3.1"))
            title = GetNameValue(AUTitleList, tag + QStringLiteral("-3.1"));
        if (title.isEmpty())
            title = GetNameValue(AUTitleList, tag);
    } else {
        for (const char* r : kSectionRegions)
            if (Region == QLatin1String(r)) {
                // The result can be dereferenced without a test because each code in
                // kSectionRegions has a title list. A region outside that array gets the tag
                // itself.
                title = GetNameValue(*TitleListOf(Region), tag);
                break;
            }
    }
    return title.isEmpty() ? tag : title;
}

QString TDmParseTexts::GetPropertyDisplayName(const QString& tag, const QString& attribute,
                                              const QString& region) const
{
    QString name;
    if (const TStringList* list = DisplayNameListOf(region))
        name = GetNameValue(*list, tag + QLatin1Char('|') + attribute);
    // An attribute without a label is shown under its own name, as is every attribute of a region
    // that has no list.
    return name.isEmpty() ? attribute : name;
}

// ---------------------------------------------------------------- section change history

const TObjectList<TeCTDSpec>* TDmParseTexts::SpecListOf(const QString& r) const
{
    const TSettings* s = Settings();
    // Null means that no renames are known, either because there are no settings or because the
    // region has no change list; section names then stay as they are.
    if (!s) return nullptr;
    if (r == QLatin1String("ch")) return &s->CHeCTDSpecUniqueList;
    if (r == QLatin1String("us")) return &s->USeCTDSpecUniqueList;
    if (r == QLatin1String("eu")) return &s->EUeCTDSpecUniqueList;
    if (r == QLatin1String("za")) return &s->ZAeCTDSpecUniqueList;
    if (r == QLatin1String("gc")) return &s->GCeCTDSpecUniqueList;
    if (r == QLatin1String("th")) return &s->THeCTDSpecUniqueList;
    if (r == QLatin1String("au")) return &s->AUeCTDSpecUniqueList;
    if (r == QLatin1String("ca")) return &s->CAeCTDSpecUniqueList;
    if (r == QLatin1String("jo")) return &s->JOeCTDSpecUniqueList;
    return nullptr;
}

QString TDmParseTexts::GetLatestSpecSectionName(const QString& preVerSpecName) const
{
    const TApplicationInfo* app = App();
    if (!app)
        return preVerSpecName;
    const TObjectList<TeCTDSpec>* specs = SpecListOf(app->Region);
    if (!specs)
        return preVerSpecName;
    const QString& version = app->RegionDtdVersion;
    // A change counts once the version has reached ToVersion or is past FromVersion, compared as
    // text. For a change from "1.0" to "1.1", version "1.1" applies and "1.0" does not.
    auto applies = [&](const TeCTDSpec* e) {
        return !(version.compare(e->ToVersion) < 0) || version.compare(e->FromVersion) > 0;
    };
    if (app->Region != QLatin1String("ch")) {
        // The first matching change decides, so the order of the list matters when a name occurs
        // more than once.
        for (const TeCTDSpec* e : *specs)
            if (e && applies(e) && e->preVerSpecName == preVerSpecName)
                return e->currVerSpecName;
        return preVerSpecName;
    }
    QList<const TeCTDSpec*> matches;
    for (const TeCTDSpec* e : *specs)
        if (e && applies(e) && e->preVerSpecName == preVerSpecName)
            matches.append(e);
    // For "ch" one name can match several changes. A single match is used as it is, without the
    // further check on ToVersion below.
    if (matches.size() == 1)
        return matches.front()->currVerSpecName;
    // Among several, the last in the list whose ToVersion is not beyond the version wins. With
    // ToVersion "1.3" and "1.5" and version "1.4", the second is passed over and the first gives
    // the name. If all lie beyond it, the name stays.
    for (int i = matches.size() - 1; i >= 0; --i)
        if (!(matches[i]->ToVersion.compare(version) > 0))
            return matches[i]->currVerSpecName;
    return preVerSpecName;
}

void TDmParseTexts::UpdateLatestSpecSectionName(TXmlNode& rootNode) const
{
    if (rootNode.IsNull())
        return;
    for (TXmlNode child : rootNode.ChildNodes()) {
        // Leaves and elements without children are passed over, so an empty section keeps its old
        // name.
        if (!child.IsElement() || child.NodeName() == QLatin1String("leaf") || child.ChildCount() == 0)
            continue;
        const QString name = child.NodeName();
        // The whole branch is skipped here, not just this element: anything below an element
        // outside "m1" is left alone. rootNode itself is never renamed, only what lies under it.
        if (!name.startsWith(QLatin1String("m1"), Qt::CaseInsensitive))
            continue;
        const QString latest = GetLatestSpecSectionName(name);
        if (latest != name)
            child.Rename(latest);
        // Descends after the rename, through the same node. Each level is looked up by its own
        // name, so a parent's new name has no influence on its children.
        UpdateLatestSpecSectionName(child);
    }
}
