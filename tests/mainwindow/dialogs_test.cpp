// The small dialogs.
#include "mainwindow_fixture.h"

#include "core/model/applicationinfo.h"
#include "core/model/configitem.h"
#include "mainwindow/dialogs/aboutsplash.h"
#include "mainwindow/dialogs/cleartoccache.h"
#include "mainwindow/dialogs/eaeudialogs.h"
#include "mainwindow/dialogs/opensubmerrorinfo.h"
#include "mainwindow/dialogs/selecttoclang.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/stubs_properties.h"
#include "parsing/dmparsetexts.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSysInfo>
#include <QTimer>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

// Fills lang in place and returns its address, so the caller keeps ownership. count must not
// exceed 3, the length of codes. With count 2 the list holds en and fr, and the second entry's
// path is /p/CA/fr.xml.
TNodeTitleLanguage* MakeAvailable(TNodeTitleLanguage& lang, int count)
{
    lang.Region = QStringLiteral("CA");
    const char* codes[] = {"en", "fr", "de"};
    for (int i = 0; i < count; ++i)
        lang.LangList.Add(std::make_unique<TNodeTitleLangPath>(QString::fromLatin1(codes[i]),
                                                               QStringLiteral("/p/CA/%1.xml").arg(QLatin1String(codes[i]))));
    // The count is a field of its own beside the list, so it is set to the number of entries just
    // added.
    lang.LangListCount = count;
    return &lang;
}

// Answers the prompt like the dialog would and counts the questions.
class PromptParser : public TDmParseTexts
{
public:
    TApplicationInfo* App() const override { return nullptr; }
    TBackboneInfoManager* Backbones() const override { return manager; }
    TSettings* Settings() const override { return nullptr; }
    TConfigItem* Config() const override { return config; }
    // Neither pointer is owned. The test sets both before the first prompt and declares the
    // objects ahead of the parser, so they outlive it.
    TBackboneInfoManager* manager = nullptr;
    TConfigItem* config = nullptr;
};

} // namespace

TEST(SelectTocLang, OkStoresTheChoice)
{
    // available is what can be chosen from, saved is the stored choice that OK writes into. saved
    // starts with only a region and an index, so the code, path and count checked at the end must
    // come from the dialog.
    TNodeTitleLanguage available;
    MakeAvailable(available, 2);
    TNodeTitleLanguage saved;
    saved.Region = QStringLiteral("CA");
    saved.SelectLangIndex = 0;

    TfrmSelectTocLang dlg;
    // Both records and the current index have to be in place before FormShow, which builds one
    // radio button per language and checks the one at CurrSelectIndex.
    dlg.NodeTitleLang = &available;
    dlg.ConfigNodeTitleLang = &saved;
    dlg.CurrSelectIndex = 0;
    dlg.FormShow();
    ASSERT_EQ(dlg.Items().size(), 2);
    EXPECT_TRUE(dlg.Items()[0]->isChecked());
    EXPECT_EQ(dlg.Items()[1]->text(), QStringLiteral("fr")) << "the code when no display name is known";
    dlg.Items()[1]->setChecked(true);
    dlg.findChild<QCheckBox*>(QStringLiteral("cbReminder"))->setChecked(true);
    // The dialog is never run modally: click() calls the connected slots directly, so the result
    // and the saved record can be read on the next line.
    dlg.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(saved.SelectLangIndex, 1);
    EXPECT_EQ(saved.LanguageCode, QStringLiteral("fr"));
    EXPECT_EQ(saved.SelectLangFile, QStringLiteral("/p/CA/fr.xml"));
    EXPECT_EQ(saved.LangListCount, 2);
    // The stored value is the reverse of the box: a ticked reminder box is saved as 0, the value
    // that stops further questions.
    EXPECT_EQ(saved.Reminder, QStringLiteral("0"));
}

// One title language: never asked; two: asked until the reminder is switched off once.
TEST(SelectTocLang, AskedOnlyWhenThereIsAChoice)
{
    for (int languages : {1, 2}) {
        TBackboneInfoManager manager;
        TNodeTitleLanguage available;
        MakeAvailable(available, languages);
        manager.NodeTitleLangList.append(&available);
        TConfigItem config;
        TNodeTitleLanguage* saved = config.NewTocLangSetting();
        saved->Region = QStringLiteral("CA");
        PromptParser parser;
        parser.manager = &manager;
        parser.config = &config;
        int asked = 0;
        // Stands in for the dialog and writes its answer to the saved record: the first question
        // leaves the reminder on with 1, the second switches it off with 0.
        parser.TocLanguagePrompt = [&](TNodeTitleLanguage* s, const TNodeTitleLanguage*) {
            ++asked;
            s->Reminder = asked == 2 ? QStringLiteral("0") : QStringLiteral("1");
            return true;
        };
        // The region is given in lower case while both records hold CA, so the two must match
        // regardless of case for any question to be asked.
        for (int i = 0; i < 4; ++i)
            parser.PromptTocLanguage(QStringLiteral("ca"));
        // With two languages, calls 1 and 2 ask, and calls 3 and 4 find the reminder at 0 and stay
        // silent, which makes 2. With one language the count stays 0.
        EXPECT_EQ(asked, languages == 1 ? 0 : 2) << languages;
        // available is destroyed before manager, being declared after it, so the list must drop
        // the pointer before the manager's destructor runs.
        manager.NodeTitleLangList.clear();
    }
}

TEST(OpenSubmErrorInfo, OkTakesTheCheckBoxAndSaveAsWritesUtf16)
{
    TConfigItem config;
    config.ShowWarningInfo = true;
    int writes = 0;
    TFrmOpenSubmErrorInfo dlg(nullptr, &config, [&] { ++writes; });
    dlg.show();
    EXPECT_TRUE(dlg.chkShowWarnInfo->isChecked());
    dlg.mmWarningInfo->setPlainText(QStringLiteral("[1]\nline \u00e4"));
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/w.txt");
    ASSERT_TRUE(dlg.SaveWarningsToFile(file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // FF FE is the byte order mark of little-endian UTF-16.
    EXPECT_TRUE(bytes.startsWith(QByteArray("\xFF\xFE", 2)));
    // Skips the two mark bytes and halves the rest to get the number of 16-bit units. Each line
    // feed comes back as CR LF, and the last line gets a line end too, though the edit box text
    // had none.
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2),
              QStringLiteral("[1]\r\nline \u00e4\r\n"));

    // The box was already checked, so the value does not change, yet OK still calls the write
    // callback once.
    dlg.chkShowWarnInfo->setChecked(true);
    dlg.btnOK->click();
    EXPECT_TRUE(config.ShowWarningInfo);
    EXPECT_EQ(writes, 1);
    TFrmOpenSubmErrorInfo again(nullptr, &config, [&] { ++writes; });
    again.show();
    again.chkShowWarnInfo->setChecked(false);
    again.btnOK->click();
    EXPECT_FALSE(config.ShowWarningInfo);
}

TEST(EAEUXmlFileList, ListsOnlySequencesWithDuplicates)
{
    QList<TEAEUXmlFile*> files;
    // 000001 occurs three times and 000002 once, so three rows are expected. Just the first 000001
    // entry is valid.
    const std::pair<const char*, bool> entries[] = {{"000001", true}, {"000002", true}, {"000001", false}, {"000001", false}};
    for (const auto& [seq, valid] : entries) {
        auto* f = new TEAEUXmlFile;
        f->SequenceNumber = QString::fromLatin1(seq);
        // files.size() is read before the append and so serves as the entry's index: the paths
        // stay distinct for equal sequences, and the sizes run from 100 to 103.
        f->FilePath = QStringLiteral("/d/%1_%2.xml").arg(QLatin1String(seq)).arg(files.size());
        f->FileSize = 100 + files.size();
        f->IsValid = valid;
        files.append(f);
    }
    TfrmEAEUXmlFileList dlg(nullptr, &files);
    dlg.FormShow();
    ASSERT_EQ(dlg.lvXMLFileList->topLevelItemCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(dlg.lvXMLFileList->topLevelItem(i)->text(0), QStringLiteral("000001"));
    EXPECT_EQ(dlg.lvXMLFileList->topLevelItem(0)->text(2), QStringLiteral("100"));
    // Row 0 is the valid file and carries an icon; row 1 is not valid and has none.
    EXPECT_FALSE(dlg.lvXMLFileList->topLevelItem(0)->icon(0).isNull());
    EXPECT_TRUE(dlg.lvXMLFileList->topLevelItem(1)->icon(0).isNull());
    // the text names the sequence given by more than one file, and only it
    EXPECT_TRUE(dlg.lblText->text().contains("sequence 000001.")) << dlg.lblText->text().toStdString();
    EXPECT_FALSE(dlg.lblText->text().contains("000002"));
    // The list holds plain pointers that the test owns, freed once the last check on the list
    // dialog is done.
    qDeleteAll(files);

    // The question names the sequences and their files below its hint, once however often shown.
    TfrmEAEUDupXML ask(nullptr);
    const QString hint = ask.lblHint->text();
    ask.setProperty("duplicates", "Sequence 000001 is given by more than one file: /d/a.xml, /d/b.xml");
    ask.ShowDuplicates();
    // The second call must leave the same text, so the label has to be rebuilt from the original
    // hint and not extended from what it shows.
    ask.ShowDuplicates();
    EXPECT_EQ(ask.lblHint->text(), hint + "\n\nSequence 000001 is given by more than one file: /d/a.xml, /d/b.xml");
}

TEST(SelFolderOrFile, OpenRules)
{
    QTemporaryDir dir;
    WriteText(dir.path() + QStringLiteral("/a.txt"), QStringLiteral("x"));
    struct Case
    {
        QString path;
        bool closes;
    };
    // An existing folder is accepted, and so is a path ending in .XML although no such file
    // exists. An existing .txt file and an empty path are not accepted.
    const Case cases[] = {{dir.path(), true},
                          {dir.path() + QStringLiteral("/missing.XML"), true},
                          {dir.path() + QStringLiteral("/a.txt"), false},
                          {QString(), false}};
    for (const Case& c : cases) {
        // A new dialog for each case, so that an accepted result cannot carry over to the next
        // one.
        TfrmSelFolderOrFile dlg;
        dlg.edtPath->setText(c.path);
        dlg.btnOpen->click();
        EXPECT_EQ(dlg.result() == QDialog::Accepted, c.closes) << c.path.toStdString();
    }
    TfrmSelFolderOrFile dlg;
    dlg.edtPath->setText(dir.path());
    dlg.btnCancel->click();
    // Cancel empties the path, so code that reads edtPath afterwards sees no choice.
    EXPECT_TRUE(dlg.edtPath->text().isEmpty());
}

TEST_F(MainWindowTest, ClearTocCacheEmptiesCheckedFolders)
{
    const QString a = TfrmClearTocCache::CacheFolderOf(QStringLiteral("1"));
    const QString b = TfrmClearTocCache::CacheFolderOf(QStringLiteral("2"));
    // The file name is appended directly, which relies on CacheFolderOf ending its path with a
    // separator.
    WriteText(a + QStringLiteral("index_all.xml"), QStringLiteral("x"));
    WriteText(b + QStringLiteral("index_all.xml"), QStringLiteral("x"));
    WriteText(b + QStringLiteral("sub/keep.xml"), QStringLiteral("x"));
    QStringList cleared;
    TfrmClearTocCache dlg;
    // Supplies the rows in place of the database: id, path and time. It must be set before
    // FillList, which reads it.
    dlg.ApplicationRows = [] {
        return QList<QStringList>{{QStringLiteral("1"), QStringLiteral("/apps/one"), QStringLiteral("2024-01-01 10:00:00")},
                                  {QStringLiteral("2"), QStringLiteral("/apps/two"), QStringLiteral("2024-01-02 10:00:00")}};
    };
    dlg.ClearCacheDB = [&](const QString& id) { cleared.append(id); };
    dlg.FillList();
    ASSERT_EQ(dlg.VtreeApplication->topLevelItemCount(), 2);
    EXPECT_EQ(dlg.VtreeApplication->topLevelItem(1)->text(1), QStringLiteral("/apps/two"));
    // Clicking the first column's header checks its box and passes that state on to the rows.
    dlg.HeaderClick(0);
    EXPECT_TRUE(dlg.HeaderChecked());
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(dlg.VtreeApplication->topLevelItem(i)->checkState(0), Qt::Checked);
    // Clear takes the checked rows in list order and deletes the files directly inside each cache
    // folder. Folder 1 is then empty and goes too; folder 2 remains because of sub/keep.xml.
    dlg.btnClear->click();
    EXPECT_EQ(cleared, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_FALSE(QFileInfo::exists(a)) << "empty folder removed";
    EXPECT_FALSE(QFileInfo::exists(b + QStringLiteral("index_all.xml")));
    EXPECT_TRUE(QFileInfo::exists(b + QStringLiteral("sub/keep.xml"))) << "subfolders stay";
    EXPECT_EQ(dlg.VtreeApplication->topLevelItemCount(), 2) << "listed again";
    // Listing again resets the header box, so another Clear needs a fresh selection.
    EXPECT_FALSE(dlg.HeaderChecked());
}

// Tools > Clear Toc Cache shows the cache window made at start, with its list
// and buttons, also when other dialogs of the main window were made first.
TEST_F(MainWindowTest, ClearTocCacheCommandShowsTheCacheWindow)
{
    TFrmMain frm(QStringList{});
    new TFrmPrintList(&frm);
    auto* cache = new TfrmClearTocCache(&frm);
    cache->ApplicationRows = [] { return QList<QStringList>{{"7", "/apps/one", "2024-01-05"}}; };
    QString title;
    // These starting values fail the checks below if the timer finds no cache window.
    int rows = -1;
    bool buttons = false;
    // trigger() does not return while the modal window is open, so the inspection is queued first
    // and runs inside that window's event loop.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        title = modal->windowTitle();
        if (auto* shown = qobject_cast<TfrmClearTocCache*>(modal)) {
            rows = shown->VtreeApplication->topLevelItemCount();
            buttons = shown->btnClear->isVisible() && shown->btnClose->isVisible();
        }
        // Ends the modal loop; without it trigger() would never return.
        modal->close();
    });
    frm.mniClearTocCache->trigger();
    EXPECT_EQ(title, QStringLiteral("Clear Toc Cache"));
    EXPECT_EQ(rows, 1);
    EXPECT_TRUE(buttons);

    // Each showing reads the database and the folders again: a cache another program
    // rebuilt is listed with its size; a Clear lists the sizes anew.
    QList<QStringList> table{{"7", "/apps/one", "2024-01-05"}};
    // Captures table by reference, so the row appended next is seen at the following showing
    // without setting the function again.
    cache->ApplicationRows = [&table] { return table; };
    table.append({"8", "/apps/two", "2024-01-06"});
    // Application 8 gets a cache file with content, while 7 has none, hence a size of 0 for the
    // first row and something else for the second.
    WriteText(TfrmClearTocCache::CacheFolderOf("8") + "index_all.xml", QString(2048, u'x'));
    QStringList sizes, afterClear;
    QTimer::singleShot(0, [&] {
        auto* shown = qobject_cast<TfrmClearTocCache*>(QApplication::activeModalWidget());
        if (!shown)
            return;
        for (int i = 0; i < shown->VtreeApplication->topLevelItemCount(); ++i)
            sizes << shown->VtreeApplication->topLevelItem(i)->text(3);
        shown->HeaderClick(0);
        shown->btnClear->click();
        for (int i = 0; i < shown->VtreeApplication->topLevelItemCount(); ++i)
            afterClear << shown->VtreeApplication->topLevelItem(i)->text(3);
        shown->close();
    });
    // Must be in place before the trigger, since the queued code presses Clear. It does nothing
    // because just the folder sizes matter here.
    cache->ClearCacheDB = [](const QString&) {};
    frm.mniClearTocCache->trigger();
    // Asserted, not just expected, because the next lines index into the list, which stays empty
    // if the window was not found.
    ASSERT_EQ(sizes.size(), 2);
    EXPECT_EQ(sizes[0], "0");
    EXPECT_NE(sizes[1], "0");
    EXPECT_EQ(afterClear, (QStringList{"0", "0"}));
}

TEST(AboutBox, EditionTexts)
{
    for (bool online : {false, true}) {
        TAboutBox box(nullptr, online);
        // The address is set before FormShow, which puts it into the link label.
        box.WebAddress = QStringLiteral("https://example.org");
        box.FormShow();
        // Title and caption are compared with the edition helpers, so a change of wording there
        // does not break this test; it checks that the box picks the texts for its own edition.
        EXPECT_EQ(box.windowTitle(), EditionTitle(online));
        // The build's real word size.
        EXPECT_EQ(box.lbEdition->text(), EditionCaption(online) + QStringLiteral("  %1-bit").arg(QSysInfo::WordSize));
        EXPECT_TRUE(box.lblWebLink->text().contains(QStringLiteral("https://example.org")));
    }
}
