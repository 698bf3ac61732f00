/*
 * Builds and tears down the user configuration: construction settles the interface language, and
 * destruction releases the entry lists. A title entry made here sits in two lists at once, one
 * owning it and one only referring to it. The reference list is therefore emptied before the
 * owning one, so it never holds dangling pointers.
 */
#include "core/model/configitem.h"

#include "core/base/inifile.h"
#include "core/folders/folders.h"

#include <QFileInfo>

TConfigItem::TConfigItem() : TConfigItem(QLocale::system()) {}

TConfigItem::TConfigItem(const QLocale& systemLocale)
{
    ApplicationLang = ChooseApplicationLang(systemLocale);
}

TConfigItem::~TConfigItem()
{
    // The list of references first; the configuration's own entries with their store.
    TocLangSettingList.clear();
    OwnedTocLangSettings.Clear();
    CachedInfoList.Clear();
}

TNodeTitleLanguage* TConfigItem::NewTocLangSetting()
{
    TNodeTitleLanguage* e = OwnedTocLangSettings.Emplace();
    TocLangSettingList.append(e);
    return e;
}

bool TConfigItem::IsChineseSimplified(const QLocale& locale)
{
    return locale.language() == QLocale::Chinese && locale.script() == QLocale::SimplifiedHanScript;
}

QString TConfigItem::ChooseApplicationLang(const QLocale& systemLocale)
{
    QString lang = QStringLiteral("en");
    const QString setupIni = GetExeFolder() + QStringLiteral("setup.ini");
    if (QFileInfo(setupIni).isFile()) {
        TIniFile ini(setupIni);
        // An existing setup.ini decides alone: if the key is absent, the default 1033 leaves "en",
        // and the locale is not consulted.
        if (ini.ReadInteger(QStringLiteral("setup"), QStringLiteral("language"), 1033) == 2052)
            lang = QStringLiteral("zh-CN");
    } else if (IsChineseSimplified(systemLocale)
               && QFileInfo(GetLanguagesDir() + QStringLiteral("language_zh-CN.xml")).isFile()) {
        lang = QStringLiteral("zh-CN");
    }
    return lang;
}
