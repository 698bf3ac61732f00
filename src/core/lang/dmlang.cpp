/*
 * Loads the interface texts of one language from XML, sets them on windows, and attaches the
 * program's log file. TLangTable indexes the items of one file and is not changed afterwards;
 * TDmLang holds the current table through a shared pointer that is swapped whole, so a reader
 * works on a complete table during a language change. Changing the language only loads the new
 * table, and ChangeFormDisplayStrings has to be called for each window to show it. A missing text
 * is an empty string, which for most controls means that the present text stays.
 */
#include "core/lang/dmlang.h"

#include "core/common/commontext.h"
#include "core/common/textrules.h"
#include "core/folders/folders.h"
#include "core/lang/mainwindowservices.h"
#include "core/lang/positions.h"
#include "core/lang/programlog.h"
#include "core/settings/settings.h"
#include "core/xml/xmldom.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <log4cplus/fileappender.h>

// Set by the first TDmLang constructed and reset when that object is destroyed; a further instance
// does not replace it. It is null outside that span.
TDmLang* DmLang = nullptr;

namespace {

// XML text cannot hold U+0000, so it safely joins the parts of a key.
const QChar kSep = QChar(0);

// The separator keeps different pairs apart: "ab" with "c" and "a" with "bc" would otherwise give
// the same key.
QString exactKey(const QString& a, const QString& b)
{
    return a + kSep + b;
}

// The index and the lookup both build their keys here, so they always fold letters in the same
// way.
QString foldedKey(const QString& a, const QString& b, const QString& c)
{
    return LowerCaseAZ(a) + kSep + LowerCaseAZ(b) + kSep + LowerCaseAZ(c);
}

void addFirst(QHash<QString, int>& index, const QString& key, int i)
{
    // QHash::insert replaces the value of an existing key, which would let the last item win.
    if (!index.contains(key))
        index.insert(key, i);
}

} // namespace

// --- the table ---

TLangTable::TLangTable(std::vector<TLangStringItem> items) : m_items(std::move(items))
{
    // The indexes store positions in m_items, so the vector must not be reordered or shortened
    // after this loop.
    for (int i = 0; i < Count(); ++i) {
        const TLangStringItem& it = m_items[static_cast<size_t>(i)];
        // The first item of a key wins.
        addFirst(m_exact, exactKey(it.Category, it.AttrName), i);
        // One entry per category is enough, because FromFile copies the caption into each item it
        // reads from that category.
        addFirst(m_caption, LowerCaseAZ(it.Category), i);
        addFirst(m_form, foldedKey(it.Category, it.ComponentName, it.AttrName), i);
    }
}

QString TLangTable::CommonStr(const QString& category, const QString& attrName) const
{
    // The key is matched in exact case here, unlike in the other two lookups. An empty result can
    // mean an unknown key or an empty text; the caller cannot tell them apart.
    const auto it = m_exact.constFind(exactKey(category, attrName));
    return it == m_exact.cend() ? QString() : m_items[static_cast<size_t>(*it)].Value;
}

// The caption is reached through an item, so a category element without a usable item has no
// caption to be found, even if the attribute is present in the file.
QString TLangTable::FormCaption(const QString& category) const
{
    const auto it = m_caption.constFind(LowerCaseAZ(category));
    return it == m_caption.cend() ? QString() : m_items[static_cast<size_t>(*it)].FormCaption;
}

QString TLangTable::FormStr(const QString& category, const QString& componentName, const QString& attrName) const
{
    const auto it = m_form.constFind(foldedKey(category, componentName, attrName));
    return it == m_form.cend() ? QString() : m_items[static_cast<size_t>(*it)].Value;
}

// Returns an empty table, not null, when the file is missing, cannot be loaded or has no root
// element. The getters of TDmLang rely on this, as they use the stored table without a null test.
std::shared_ptr<const TLangTable> TLangTable::FromFile(const QString& fileName)
{
    std::vector<TLangStringItem> items;
    if (!QFileInfo(fileName).isFile())
        return std::make_shared<const TLangTable>();
    TXmlDocument doc;
    if (!doc.LoadFromFile(fileName))
        return std::make_shared<const TLangTable>();
    const TXmlNode root = doc.DocumentElement();
    if (root.IsNull())
        return std::make_shared<const TLangTable>();

    for (const TXmlNode& category : root.ChildElements(QStringLiteral("category"))) {
        if (!category.HasAttribute(QStringLiteral("name")))
            continue;
        const QString name = category.Attribute(QStringLiteral("name"));
        // The name is fixed here, while GetCommonStr searches under languageCategoryCommon(). The
        // items read in this branch are found only while that setting is "common" as well.
        if (name == QLatin1String("common")) {
            for (const TXmlNode& child : category.ChildElements()) {
                if (!child.HasAttribute(QStringLiteral("name")))
                    continue;
                // A common item belongs to no control: its component name and form caption stay
                // empty.
                TLangStringItem item;
                item.Category = name;
                item.AttrName = child.Attribute(QStringLiteral("name"));
                item.Value = child.Text();
                items.push_back(std::move(item));
            }
        } else {
            const QString caption = category.Attribute(QStringLiteral("caption"));
            for (const TXmlNode& child : category.ChildElements()) {
                // An item names its control and the text's attribute.
                if (!child.HasAttribute(QStringLiteral("componentname")) ||
                    !child.HasAttribute(QStringLiteral("attrname")))
                    continue;
                TLangStringItem item;
                item.Category = name;
                item.FormCaption = caption;
                item.ComponentName = child.Attribute(QStringLiteral("componentname"));
                item.AttrName = child.Attribute(QStringLiteral("attrname"));
                item.Value = child.Text();
                items.push_back(std::move(item));
            }
        }
    }
    return std::make_shared<const TLangTable>(std::move(items));
}

// --- the module ---

TDmLang::TDmLang(QObject* parent) : QObject(parent), m_table(std::make_shared<const TLangTable>())
{
    setObjectName(QStringLiteral("DmLang"));
    // Only the first instance registers itself, so an extra one, once destroyed, does not leave
    // the program without its module.
    if (!DmLang)
        DmLang = this;
    SystemScale = GetScreenScale();
    logger = log4cplus::Logger::getRoot();

    m_logFileName = ProgramLogFilePath(QDateTime::currentDateTime());
    try {
        // Append mode keeps what the file already holds. The two flags flush after each entry, so
        // the last lines survive a crash, and create missing folders on the way to the file.
        m_logAppender = log4cplus::SharedAppenderPtr(
            new log4cplus::FileAppender(m_logFileName.toStdString(), std::ios_base::app, true, true));
        m_logAppender->setName("QuindaloreLog");
        m_logAppender->setLayout(std::make_unique<TLogLayout>());
        // Added to the root logger last, when name and layout are in place, so that no entry is
        // written in another layout.
        logger.addAppender(m_logAppender);
    } catch (const std::exception&) {
        // No log file: the program runs on without one.
        m_logAppender = log4cplus::SharedAppenderPtr();
    }
}

TDmLang::~TDmLang()
{
    ClearLangStringItems();
    if (m_logAppender) {
        // Taken off the logger before it is closed, so no later entry is sent to a closed
        // appender.
        logger.removeAppender(m_logAppender);
        m_logAppender->close();
    }
    if (DmLang == this)
        DmLang = nullptr;
}

void TDmLang::ClearLangStringItems()
{
    // Stores an empty table and not a null pointer, because the getters dereference what they
    // load.
    m_table.store(std::make_shared<const TLangTable>());
}

// Settings() can be null; this and the next two functions then give built-in names, so a language
// file can be located without settings.
QString TDmLang::languageFolderName() const
{
    const TSettings* s = Settings();
    return s ? s->LanguageFolderName : QStringLiteral("languages/");
}

QString TDmLang::languageFileName() const
{
    const TSettings* s = Settings();
    return s ? s->LanguageFileName : QStringLiteral("language_%s.xml");
}

QString TDmLang::languageCategoryCommon() const
{
    const TSettings* s = Settings();
    return s ? s->LanguageCategoryCommon : QStringLiteral("common");
}

QString TDmLang::GetLangFileName() const
{
    QString dir = GetAppDir();
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    // Nothing is put between folder and file name, so a folder name from the settings has to end
    // in a separator itself.
    QString folder = languageFolderName();
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString pattern = languageFileName();
    // With the built-in names and language "de" the result is languages/language_de.xml below the
    // program folder. Only the first "%s" is replaced; a pattern without one names the same file
    // for all languages.
    const int at = pattern.indexOf(QLatin1String("%s"));
    if (at >= 0)
        pattern.replace(at, 2, ApplicationLanguage);
    return dir + folder + pattern;
}

void TDmLang::LoadLangFile(const QString& fileName)
{
    // Readers keep the table they hold until they drop it.
    m_table.store(TLangTable::FromFile(fileName));
}

void TDmLang::ChangeApplicationLanguage(const QString& StrLang)
{
    // An empty argument keeps the current language and loads its file again.
    if (!StrLang.isEmpty())
        ApplicationLanguage = StrLang;
    LoadLangFile(GetLangFileName());
    // The filter may be null, but the service object is used without a test and has to exist
    // before the language is changed.
    if (TGlobalFilter* filter = MainWindowServices()->GlobalFilter())
        filter->CountryFilterStr.clear();
    // Pending events are handled inside this call, so slots may run before it returns. The new
    // table is already stored at that point.
    QCoreApplication::processEvents();
}

QString TDmLang::GetCommonStr(const QString& StrName) const
{
    // The loaded pointer keeps the table alive until the lookup has finished, and the text is
    // returned by value, so a later language change does not affect it.
    return m_table.load()->CommonStr(languageCategoryCommon(), StrName);
}

QString TDmLang::GetFormCaption(const QString& Category) const
{
    return m_table.load()->FormCaption(Category);
}

QString TDmLang::GetFormStr(const QString& Category, const QString& ComponentName, const QString& AttrName) const
{
    return m_table.load()->FormStr(Category, ComponentName, AttrName);
}

QString TDmLang::GetLangCodeFromDisplayStr(const QString& StrDisp) const
{
    // The display text must match exactly, and the first entry in the list wins. Without settings
    // or without a match the answer is "en"; GetLangDisplayStrFromCode falls back to "English" in
    // the same way.
    if (const TSettings* s = Settings())
        for (const TLanguageType* lang : s->LanguagesList)
            if (lang->LanguageDisplay == StrDisp)
                return lang->LanguageName;
    return QStringLiteral("en");
}

QString TDmLang::GetLangDisplayStrFromCode(const QString& StrCode) const
{
    if (const TSettings* s = Settings())
        for (const TLanguageType* lang : s->LanguagesList)
            if (lang->LanguageName == StrCode)
                return lang->LanguageDisplay;
    return QStringLiteral("English");
}

// --- applying a window's texts ---

namespace {

bool isFormOrFrame(const QWidget* w)
{
    return w->isWindow() || w->property("isFrame").toBool();
}

// The objects a window owns, depth first in creation order. A nested window
// or frame applies its own texts, so its descendants are not walked; popup
// menus belong to the window that made them.
void collectComponents(const QObject* owner, QList<QObject*>& out)
{
    for (QObject* child : owner->children()) {
        // Appended before the test below, so a nested window or frame still gets texts of its own
        // from this window, such as a hint; only its contents are left out.
        out.append(child);
        if (child->isWidgetType()) {
            auto* w = static_cast<QWidget*>(child);
            // A QMenu is a window by its flags. Without the exception its actions and submenus
            // would not be reached.
            if (isFormOrFrame(w) && !qobject_cast<QMenu*>(w))
                continue;
        }
        collectComponents(child, out);
    }
}

// The split entries, or an empty list when the text is empty.
QStringList splitEntries(const QString& text)
{
    QStringList entries;
    if (!text.isEmpty())
        SplitString(text, QLatin1Char('|'), entries);
    // An empty list tells the callers to leave the control as it is.
    return entries;
}

void setHeaderTexts(QAbstractItemView* view, const QStringList& entries)
{
    if (entries.isEmpty())
        return;
    // This comes before the general path because a table widget is an item view too.
    if (auto* table = qobject_cast<QTableWidget*>(view)) {
        // A table widget's header has no items until they are set.
        const int columns = std::min<int>(table->columnCount(), entries.size());
        // The shorter side decides: with five columns and three entries, the first three headers
        // change and the other two stay.
        for (int i = 0; i < columns; ++i) {
            // An existing item is reused, which keeps its icon and alignment. The table takes
            // ownership of a new one.
            if (QTableWidgetItem* item = table->horizontalHeaderItem(i))
                item->setText(entries[i]);
            else
                table->setHorizontalHeaderItem(i, new QTableWidgetItem(entries[i]));
        }
        return;
    }
    QAbstractItemModel* model = view->model();
    if (!model)
        return;
    const int columns = std::min<int>(model->columnCount(), entries.size());
    // A model that does not accept header data returns false and keeps its own headers.
    for (int i = 0; i < columns; ++i)
        model->setHeaderData(i, Qt::Horizontal, entries[i], Qt::DisplayRole);
}

// The tab widget whose page w is, or null.
QTabWidget* pageOwner(QWidget* w)
{
    // QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the grandparent
    // of a page and not its parent.
    auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
    if (!stack)
        return nullptr;
    return qobject_cast<QTabWidget*>(stack->parentWidget());
}

} // namespace

void TDmLang::ChangeFormDisplayStrings(QWidget* Form) const
{
    if (!Form || !isFormOrFrame(Form))
        return;
    // Held for the whole run, so that the texts looked up here come from one table even if the
    // language changes meanwhile.
    const std::shared_ptr<const TLangTable> table = m_table.load();
    const QString category = Form->objectName();

    const QString caption = table->FormCaption(category);
    if (!caption.isEmpty())
        Form->setWindowTitle(caption);

    QList<QObject*> components;
    // All objects are gathered before a text is set, so the walk is not disturbed if a control
    // adds children in response.
    collectComponents(Form, components);

    for (QObject* obj : components) {
        const QString name = obj->objectName();
        // Texts are found by object name, so an unnamed object cannot be addressed in the language
        // file.
        if (name.isEmpty())
            continue;
        const auto text = [&](const char* attr) { return table->FormStr(category, name, QLatin1String(attr)); };

        // The first matching branch wins, so a derived class has to stand before its base:
        // QToolButton before QAbstractButton, QTableWidget before QTableView. The test for tab
        // pages is last, so a page that is itself a group box or a tree is handled as that
        // control.
        if (auto* label = qobject_cast<QLabel*>(obj)) {
            if (const QString t = text("Caption"); !t.isEmpty())
                label->setText(t);
        } else if (auto* edit = qobject_cast<QLineEdit*>(obj)) {
            if (const QString t = text("Text"); !t.isEmpty())
                edit->setText(t);
        } else if (qobject_cast<QCheckBox*>(obj) || qobject_cast<QRadioButton*>(obj)) {
            if (const QString t = text("Caption"); !t.isEmpty())
                static_cast<QAbstractButton*>(obj)->setText(t);
        } else if (auto* group = qobject_cast<QGroupBox*>(obj)) {
            // A group box of radio buttons also stands for a radio group.
            if (const QString t = text("Caption"); !t.isEmpty())
                group->setTitle(t);
            const QStringList entries = splitEntries(text("Strings"));
            // Direct children only, so the buttons of a nested group are not counted. Entries go
            // by position: "Yes|No|Later" with two buttons sets the first two. The buttons come
            // later in the list than their group, so a Caption of their own overrides the entry.
            const QList<QRadioButton*> radios = group->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
            for (int i = 0; i < entries.size() && i < radios.size(); ++i)
                radios[i]->setText(entries[i]);
        } else if (auto* tool = qobject_cast<QToolButton*>(obj)) {
            if (const QString t = text("Caption"); !t.isEmpty())
                tool->setText(t);
            if (const QString t = text("Hint"); !t.isEmpty())
                tool->setToolTip(t);
        } else if (auto* button = qobject_cast<QAbstractButton*>(obj)) {
            if (const QString t = text("Caption"); !t.isEmpty())
                button->setText(t);
        } else if (auto* toolBar = qobject_cast<QToolBar*>(obj)) {
            if (const QString t = text("Caption"); !t.isEmpty())
                toolBar->setWindowTitle(t);
        } else if (auto* action = qobject_cast<QAction*>(obj)) {
            if (const QString t = text("Caption"); !t.isEmpty())
                action->setText(t);
            // An action is not a widget, so the hint step at the end of the loop does not reach
            // it. The status tip makes the same text appear in a status bar.
            if (const QString t = text("Hint"); !t.isEmpty()) {
                action->setToolTip(t);
                action->setStatusTip(t);
            }
        } else if (auto* menu = qobject_cast<QMenu*>(obj)) {
            if (const QString t = text("Caption"); !t.isEmpty())
                menu->setTitle(t);
            // Sets the hint on the menu's entry in its parent; the step at the end of the loop
            // sets it on the menu widget itself.
            if (const QString t = text("Hint"); !t.isEmpty())
                menu->menuAction()->setToolTip(t);
        } else if (obj->metaObject()->indexOfProperty("BackButtonHint") >= 0 &&
                   obj->metaObject()->indexOfProperty("ForwardButtonHint") >= 0) {
            // The content page control: its arrows' hints are common texts.
            obj->setProperty("BackButtonHint", GetCommonStr(QStringLiteral("str.back")));
            obj->setProperty("ForwardButtonHint", GetCommonStr(QStringLiteral("str.forward")));
        } else if (auto* grid = qobject_cast<QTableWidget*>(obj)) {
            // Reads "TitleCaptions", whereas the other item views further down take their headers
            // from "Strings".
            setHeaderTexts(grid, splitEntries(text("TitleCaptions")));
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(obj)) {
            const QStringList entries = splitEntries(text("Strings"));
            // Each entry becomes a line of its own: "First|Second" fills two lines and replaces
            // the previous content.
            if (!entries.isEmpty())
                plain->setPlainText(entries.join(QLatin1Char('\n')));
        } else if (auto* memo = qobject_cast<QTextEdit*>(obj)) {
            const QStringList entries = splitEntries(text("Strings"));
            if (!entries.isEmpty())
                memo->setPlainText(entries.join(QLatin1Char('\n')));
        } else if (auto* list = qobject_cast<QListWidget*>(obj)) {
            const QStringList entries = splitEntries(text("Strings"));
            if (!entries.isEmpty()) {
                // The old items go first, or the new ones would be added below them. The list's
                // selection is lost with them.
                list->clear();
                list->addItems(entries);
            }
        } else if (auto* combo = qobject_cast<QComboBox*>(obj)) {
            // Read before clear(), which resets the index to -1.
            const int index = combo->currentIndex();
            const QStringList entries = splitEntries(text("Strings"));
            if (!entries.isEmpty()) {
                // Clearing, filling and restoring the index can each emit currentIndexChanged, so
                // connected slots may run here.
                combo->clear();
                combo->addItems(entries);
            }
            // The selection is restored by position: the third entry stays selected in the new
            // language. An index of -1 becomes 0 even when no new entries were given, so the first
            // item of a filled box is then selected.
            combo->setCurrentIndex(index < 0 ? 0 : index);
        } else if (qobject_cast<QTreeView*>(obj) || qobject_cast<QTableView*>(obj)) {
            // List views and virtual trees: header columns by position.
            setHeaderTexts(static_cast<QAbstractItemView*>(obj), splitEntries(text("Strings")));
        } else if (auto* page = qobject_cast<QWidget*>(obj); page && pageOwner(page)) {
            if (const QString t = text("Caption"); !t.isEmpty()) {
                // Cannot be null, as the branch condition has tested it. The caption belongs to
                // the tab and not to the page, hence the way through the tab widget.
                QTabWidget* tabs = pageOwner(page);
                tabs->setTabText(tabs->indexOf(page), t);
            }
        }

        if (obj->isWidgetType()) {
            // Applies to each named widget whichever branch it took, so controls without a branch
            // of their own can have a hint too.
            if (const QString t = text("Hint"); !t.isEmpty())
                static_cast<QWidget*>(obj)->setToolTip(t);
        }
    }
}
