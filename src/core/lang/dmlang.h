#pragma once

// The language module: the texts of the interface language, looked up by key
// or applied to a window's widgets by objectName, and the program log file.
//
// The text table is immutable once built. Loading a language builds a whole
// new table and swaps it in atomically, so worker threads may look texts up
// at any time and never see a table being freed.

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>

#include <atomic>
#include <memory>
#include <vector>

class QWidget;
class TSettings;

class TLangStringItem
{
public:
    QString Category;
    QString FormCaption;
    QString ComponentName;
    QString AttrName;
    QString Value;
};

// The items of one language file, in file order, with the first item of every
// key indexed.
class TLangTable
{
public:
    TLangTable() = default;
    explicit TLangTable(std::vector<TLangStringItem> items);

    const std::vector<TLangStringItem>& Items() const { return m_items; }
    int Count() const { return static_cast<int>(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }

    // Category and attribute name compared exactly.
    QString CommonStr(const QString& category, const QString& attrName) const;
    // Compared without regard to the case of A to Z.
    QString FormCaption(const QString& category) const;
    QString FormStr(const QString& category, const QString& componentName, const QString& attrName) const;

    // Reads a language file; a missing or unreadable file gives an empty table.
    static std::shared_ptr<const TLangTable> FromFile(const QString& fileName);

private:
    std::vector<TLangStringItem> m_items;
    QHash<QString, int> m_exact;   // category, attribute
    QHash<QString, int> m_caption; // category folded
    QHash<QString, int> m_form;    // category, component, attribute folded
};

class TDmLang : public QObject
{
    Q_OBJECT
public:
    // Creates the module (DataModuleCreate): empty table, language "en", the
    // screen scale, and the log file attached to the root logger. The first
    // module created becomes DmLang.
    explicit TDmLang(QObject* parent = nullptr);
    // DataModuleDestroy: the table is released and the log file detached and closed.
    ~TDmLang() override;

    void ClearLangStringItems();
    QString GetLangFileName() const;
    void LoadLangFile(const QString& fileName);
    void ChangeApplicationLanguage(const QString& StrLang);

    QString GetCommonStr(const QString& StrName) const;
    QString GetFormCaption(const QString& Category) const;
    QString GetFormStr(const QString& Category, const QString& ComponentName, const QString& AttrName) const;
    // Applies the texts of the window's category to the window and its widgets
    // and actions by objectName. Only windows and frames (widgets with the
    // property "isFrame") are handled.
    void ChangeFormDisplayStrings(QWidget* Form) const;

    QString GetLangCodeFromDisplayStr(const QString& StrDisp) const;
    QString GetLangDisplayStrFromCode(const QString& StrCode) const;

    // The current table (never null); safe from any thread.
    std::shared_ptr<const TLangTable> LangStringItems() const { return m_table.load(); }

    // The system settings that name the language folder, file pattern, common
    // category and language list (not owned). Without them: "languages/",
    // "language_%s.xml", "common" and no language list.
    void SetSettings(const TSettings* settings) { m_settings.store(settings); }
    const TSettings* Settings() const { return m_settings.load(); }

    // The full path of this run's log file.
    QString LogFileName() const { return m_logFileName; }

    // The interface language code; "en" until a language is applied. UI thread.
    QString ApplicationLanguage = QStringLiteral("en");
    double SystemScale = 1.0;
    log4cplus::Logger logger;

private:
    QString languageFolderName() const;
    QString languageFileName() const;
    QString languageCategoryCommon() const;

    std::atomic<std::shared_ptr<const TLangTable>> m_table;
    std::atomic<const TSettings*> m_settings{nullptr};
    log4cplus::SharedAppenderPtr m_logAppender;
    QString m_logFileName;
};

// The program's one language module; null before it is created.
extern TDmLang* DmLang;
