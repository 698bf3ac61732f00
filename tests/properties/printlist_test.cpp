// The print job: page counts, the rows, and printing through a fake "lp".

#include "../pdfcontrol/testpdf.h"
#include "testsupport.h"

#include "core/folders/folders.h"
#include "core/lang/dmlang.h"
#include "core/model/applicationinfo.h"
#include "properties/frmprintlist.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTreeWidget>

#include <zip.h>

#include <memory>

namespace {

// Creates the folders on the way and then the file. An ASSERT leaves just this helper, so after a
// failure the calling test is marked as failed but goes on running.
void WriteFile(const QString& name, const QByteArray& bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(name).path());
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

// Writes a zip archive whose single entry is docProps/app.xml, the part of a Word document that
// carries the page count. It is not a document that Word could open, but it is enough for
// GetWordPageCount.
void WriteDocx(const QString& name, const QByteArray& appXml)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(name).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_TRUE(z);
    // With 0 as its last argument zip_source_buffer neither copies nor frees the bytes, and libzip
    // reads them as late as zip_close. They must stay alive until then, which the static variable
    // ensures; each call overwrites it.
    static QByteArray keep;
    keep = appXml;
    zip_source_t* src = zip_source_buffer(z, keep.constData(), zip_uint64_t(keep.size()), 0);
    // zip_file_add returns the index of the new entry, so 0 is a success and a negative value is
    // the failure.
    ASSERT_GE(zip_file_add(z, "docProps/app.xml", src, ZIP_FL_OVERWRITE), 0);
    ASSERT_EQ(zip_close(z), 0);
}

// Gives each test a print window, a temporary folder and records to print. The window receives
// bare pointers to records, so the leaves, the records and the submission are declared before it:
// members are destroyed in reverse order, and the window goes first. Tests replace the window's
// callbacks to answer its questions and to collect its messages.
class PrintListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetAppDirOverride(QStringLiteral(CORVANE_PROGRAM_DATA "/"));
        FolderContext().InterfaceLanguage = QStringLiteral("en");
        lang = std::make_unique<TDmLang>();
        lang->LoadLangFile(QStringLiteral(CORVANE_PROGRAM_DATA "/languages/language_en.xml"));
        // Saved before a test puts its own folder on the search path; TearDown restores it, so
        // that later tests find the usual programs.
        oldPath = qgetenv("PATH");
        subm.SequenceNumber = QStringLiteral("0003");
        window.Warn = [this](const QString& text) { warnings << text; };
    }
    void TearDown() override { qputenv("PATH", oldPath); }

    // Makes a leaf record for a file in the temporary folder; with create set to false the file
    // itself is left out. The vectors own the objects through unique_ptr, so the returned pointer
    // stays valid as they grow. A test can change the new leaf through leaves.back() before it
    // adds the record to the window.
    TItemNodeInfo* Record(const QString& name, const QByteArray& bytes, bool create = true)
    {
        auto leaf = std::make_unique<TLeafInfo>();
        leaf->url = dir.filePath(name);
        leaf->OriginalURL = leaf->url;
        leaf->title = name;
        leaf->SubmInfo = &subm;
        if (create)
            WriteFile(leaf->url, bytes);
        auto rec = std::make_unique<TItemNodeInfo>();
        rec->NodeType = ntLeaf;
        // The bare pointer is taken before the move below empties leaf.
        rec->LeafInfo = leaf.get();
        leaves.push_back(std::move(leaf));
        records.push_back(std::move(rec));
        return records.back().get();
    }
    // A fake "lp" first on the search path; it logs its arguments.
    QString FakeLp(const QByteArray& body)
    {
        // The script logs first and then runs body, so a call is recorded even when body fails or
        // hangs. The log is appended to, one line per call.
        const QString bin = dir.filePath("bin");
        WriteFile(bin + "/lp", "#!/bin/sh\necho \"$@\" >> " + QFile::encodeName(dir.filePath("lp.log")) + "\n" + body,
                  true);
        // Built from oldPath rather than the current value, so repeated calls do not pile up
        // folders and an emptied search path is replaced.
        qputenv("PATH", QFile::encodeName(bin) + ":" + oldPath);
        return dir.filePath("lp.log");
    }
    // Returns one entry per call of lp, with its arguments joined by blanks. No log file means
    // that lp never ran, which gives an empty list.
    QStringList LpCalls() const
    {
        QFile f(dir.filePath("lp.log"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLocal8Bit(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
    std::unique_ptr<TDmLang> lang;
    QByteArray oldPath;
    TSubmissionInfo subm;
    std::vector<std::unique_ptr<TLeafInfo>> leaves;
    std::vector<std::unique_ptr<TItemNodeInfo>> records;
    TFrmPrintList window;
    QStringList warnings;
};

} // namespace

// The printer line names CUPS's default destination, or says that there is none;
// a printer chosen in the settings takes its place, the default choice brings it back.
TEST_F(PrintListTest, PrinterNameIsTheDefaultDestination)
{
    for (const QString& name : {QStringLiteral("Office-Laser"), QString()}) {
        window.DefaultPrinterName = [name] { return name; };
        window.FormShow();
        EXPECT_EQ(window.lblPrintName->text(),
                  name.isEmpty() ? lang->GetCommonStr("str.printlist.no.default.printer") : name);
        EXPECT_FALSE(window.lblPrintName->text().isEmpty());
    }
    // Guards the comparison above, which would also hold if both sides were merely the bare key of
    // a missing text.
    EXPECT_NE(lang->GetCommonStr("str.printlist.no.default.printer"), QStringLiteral("str.printlist.no.default.printer"));
    // The callback returns true for a confirmed choice and passes the destination back through its
    // parameter; an empty destination stands for the default printer.
    window.AskPrinter = [](QString& destination) {
        destination = QStringLiteral("Plotter");
        return true;
    };
    window.btnPrintSetupClick();
    EXPECT_EQ(window.lblPrintName->text(), QStringLiteral("Plotter"));
    // The loop left this callback returning no name, so it is set again before the default choice
    // is tested.
    window.DefaultPrinterName = [] { return QStringLiteral("Office-Laser"); };
    window.AskPrinter = [](QString& destination) {
        destination.clear();
        return true;
    };
    window.btnPrintSetupClick();
    EXPECT_EQ(window.lblPrintName->text(), QStringLiteral("Office-Laser"));
}

TEST_F(PrintListTest, PageCounts)
{
    // Readable files give their real count, but never less than 1. For unreadable ones the "/Type
    // /Page" marks are counted: case and the blank between the words do not matter, and "/Pages"
    // is not a page. So marks.pdf gives 2 from "/Type /Page" and "/type/page", while its last mark
    // is skipped. A mark with nothing after it is not counted either, so mark-at-end.pdf gives 1.
    // No marks, or no file, also gives 1.
    const struct {
        const char* name;
        QByteArray bytes;
        int pages;
    } pdfs[] = {
        {"three.pdf", MakeTestPdf({{"a"}, {"b"}, {"c"}}), 3},
        {"none.pdf", MakeTestPdf({}), 1},
        {"tree-only.pdf", "%PDF-1.4 not readable << /Type /Pages /Count 4 >>", 1},
        {"marks.pdf", "%PDF-1.4 broken << /Type /Page >> << /type/page\n>> /Type /Pages", 2},
        {"mark-at-end.pdf", "%PDF-1.4 broken << /Type /Page >> /Type /Page", 1},
        {"missing.pdf", QByteArray(), 1},
    };
    for (const auto& c : pdfs) {
        // Null bytes, unlike empty ones, mean that no file is written at all.
        if (!c.bytes.isNull())
            WriteFile(dir.filePath(c.name), c.bytes);
        EXPECT_EQ(GetPDFPageCount(dir.filePath(c.name)), c.pages) << c.name;
    }
    WriteDocx(dir.filePath("seven.docx"),
              "<?xml version=\"1.0\"?><Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/"
              "extended-properties\"><Pages>7</Pages></Properties>");
    WriteDocx(dir.filePath("nopages.docx"), "<Properties><Words>3</Words></Properties>");
    WriteFile(dir.filePath("old.doc"), "binary");
    EXPECT_EQ(GetWordPageCount(dir.filePath("seven.docx")), QStringLiteral("7"));
    // The count is returned as text, and it is "1" when the Pages element is absent or the file is
    // not a zip archive.
    EXPECT_EQ(GetWordPageCount(dir.filePath("nopages.docx")), QStringLiteral("1"));
    EXPECT_EQ(GetWordPageCount(dir.filePath("old.doc")), QStringLiteral("1"));
}

TEST_F(PrintListTest, RowsOnePerDocumentWithPages)
{
    TItemNodeInfo* a = Record("a.pdf", MakeTestPdf({{"1"}, {"2"}}));
    TItemNodeInfo* b = Record("b.txt", "text");
    // The same record is added twice but must be listed once. The missing file leaves no row and
    // one warning, and the section is passed over silently, so two rows and one warning remain.
    window.AddToPrintList(a);
    window.AddToPrintList(a);
    window.AddToPrintList(b);
    window.AddToPrintList(Record("gone.pdf", QByteArray(), false));
    TItemNodeInfo section;
    section.NodeType = ntSection;
    window.AddToPrintList(&section);
    ASSERT_EQ(window.lvPrintList->topLevelItemCount(), 2);
    EXPECT_EQ(warnings.size(), 1);
    const QTreeWidgetItem* row = window.lvPrintList->topLevelItem(0);
    EXPECT_EQ(row->text(1), QStringLiteral("0003"));
    EXPECT_EQ(row->text(2), QStringLiteral("a.pdf"));
    EXPECT_EQ(row->text(3), dir.filePath("a.pdf"));
    // Page counts are filled in by this separate step, in the existing rows. The PDF gets its 2
    // pages; for the text file the cell stays empty.
    window.ComputePageInfo();
    EXPECT_EQ(row->text(5), QStringLiteral("2"));
    EXPECT_EQ(window.lvPrintList->topLevelItem(1)->text(5), QString());
    EXPECT_TRUE(window.btnDel->isEnabled());

    // Removing rows keeps the documents.
    window.lvPrintList->topLevelItem(0)->setSelected(true);
    window.btnDelClick();
    EXPECT_EQ(window.lvPrintList->topLevelItemCount(), 1);
    EXPECT_EQ(leaves[0]->title, QStringLiteral("a.pdf"));
}

TEST_F(PrintListTest, OnlineListHasFourColumns)
{
    // Set before the first document is added. Columns 4 and 5 are then hidden and no page count is
    // worked out, even though the file exists.
    window.Online = true;
    window.AddToPrintList(Record("a.pdf", MakeTestPdf({{"1"}})));
    window.show();
    EXPECT_TRUE(window.lvPrintList->isColumnHidden(4));
    EXPECT_TRUE(window.lvPrintList->isColumnHidden(5));
    EXPECT_EQ(window.lvPrintList->topLevelItem(0)->text(5), QString());
    window.hide();
}

// The printer settings button is as wide as its caption, also in a narrow window.
TEST_F(PrintListTest, PrinterSettingsButtonShowsItsWholeCaption)
{
    window.resize(200, 300);
    window.show();
    // The layout settles while pending events are handled; before that the button's width means
    // nothing.
    QCoreApplication::processEvents();
    const QFontMetrics fm(window.btnPrintSetup->font());
    // The ampersand marks the shortcut key and is not drawn, so it is removed before measuring.
    // The button must be wider than the text, as its frame takes room too.
    EXPECT_GT(window.btnPrintSetup->width(),
              fm.horizontalAdvance(window.btnPrintSetup->text().remove(QLatin1Char('&'))));
    window.hide();
}

TEST_F(PrintListTest, PrintAllCallsLpOncePerDocument)
{
    FakeLp("exit 0\n");
    window.AddToPrintList(Record("a.pdf", MakeTestPdf({{"1"}})));
    window.AddToPrintList(Record("-b.pdf", MakeTestPdf({{"1"}})));
    window.show();
    window.btnPrintClick();
    // Each document gets its own call, in list order. The "--" ends the options of lp, so that
    // what follows is read as a file name.
    EXPECT_EQ(LpCalls(), (QStringList{"-- " + dir.filePath("a.pdf"), "-- " + dir.filePath("-b.pdf")}));
    EXPECT_TRUE(warnings.isEmpty());
    // The window closes once everything has been printed; its rows stay and are used again below.
    EXPECT_FALSE(window.isVisible());

    // A chosen destination.
    QFile::remove(dir.filePath("lp.log"));
    window.AskPrinter = [](QString& d) {
        d = QStringLiteral("Office");
        return true;
    };
    window.btnPrintSetupClick();
    EXPECT_EQ(window.printCommand, QStringLiteral("printto"));
    // Print1Click prints the selected rows, so exactly one is selected here. The log was removed
    // before, and the single call expected below belongs to this step alone.
    window.lvPrintList->topLevelItem(0)->setSelected(true);
    window.lvPrintList->topLevelItem(1)->setSelected(false);
    window.Print1Click();
    EXPECT_EQ(LpCalls(), (QStringList{"-d Office -- " + dir.filePath("a.pdf")}));
    // Cancel keeps the choice.
    window.AskPrinter = [](QString&) { return false; };
    // A callback that returns false means cancel, and the earlier destination must survive it.
    window.btnPrintSetupClick();
    EXPECT_EQ(window.printerInfo, QStringLiteral("Office"));
}

TEST_F(PrintListTest, FailuresAreListed)
{
    // Covers lp reporting an error, lp not ending in time and lp not being found. The exec in the
    // second case makes sleep take over the script's process, so ending that process leaves no
    // sleep behind.
    const struct {
        const char* name;
        QByteArray body; // null: no lp on the search path
        const char* expected;
    } cases[] = {
        {"failing lp", "echo 'lp: The printer or class does not exist.' >&2\nexit 1\n",
         "lp: The printer or class does not exist."},
        {"hanging lp", "exec sleep 20\n", "did not finish"},
        {"no lp", QByteArray(), "\"lp\""},
    };
    // 300 ms is far below the 20 seconds of the hanging script, so that case ends through the time
    // limit and the test stays quick.
    window.PrintTimeoutMs = 300;
    window.AddToPrintList(Record("a.pdf", MakeTestPdf({{"1"}})));
    for (const auto& c : cases) {
        warnings.clear();
        if (c.body.isNull()) {
            const QString empty = dir.filePath("empty");
            QDir().mkpath(empty);
            // Replaces the search path instead of extending it; otherwise an lp installed on the
            // machine would be found.
            qputenv("PATH", QFile::encodeName(empty));
        } else {
            FakeLp(c.body);
        }
        window.btnPrintClick();
        // Each run gives one message. It holds the reason and, where lp could be started, the path
        // of the document. The row stays listed after a failure, so one record serves all three
        // cases.
        ASSERT_EQ(warnings.size(), 1) << c.name;
        EXPECT_TRUE(warnings[0].contains(QString::fromUtf8(c.expected))) << c.name << ": " << warnings[0].toStdString();
        if (!c.body.isNull())
            EXPECT_TRUE(warnings[0].contains(dir.filePath("a.pdf"))) << c.name;
    }
}

TEST_F(PrintListTest, PrintAllWithNothingListedDoesNothing)
{
    // The script is in place so that an unwanted call would show up in the log. In contrast to a
    // successful print, the window must stay open.
    FakeLp("exit 0\n");
    window.show();
    window.btnPrintClick();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(LpCalls().isEmpty());
    window.hide();
}

TEST_F(PrintListTest, OnlineDocumentsComeFromThePortalIntoTheCache)
{
    TTestPortal portal;
    const QByteArray pdf = MakeTestPdf({{"1"}});
    // The portal knows one document, a.pdf; any other path is answered with 404.
    portal.SetHandler([&](const TPortalRequest& r) {
        TPortalReply reply;
        if (r.Path.startsWith("/doc/a.pdf")) {
            reply.Body = pdf;
        } else {
            reply.Status = 404;
            reply.Reason = "Not Found";
        }
        return reply;
    });
    const QString cache = dir.filePath("cache");
    QDir().mkpath(cache);
    window.Online = true;
    window.CacheRoot = cache;
    // The address is made from the file name alone, so the folders of the cache path do not appear
    // in it.
    window.DocumentAddress = [&](const TLeafInfo* l) { return portal.Url("/doc/" + QFileInfo(l->url).fileName()); };

    TItemNodeInfo* a = Record("a.pdf", QByteArray(), false);
    // Record has pointed the leaf at the temporary folder; it is moved into the cache before the
    // window sees it.
    leaves.back()->url = cache + "/0000/m2/a.pdf";
    leaves.back()->OriginalURL = leaves.back()->url;
    window.AddToPrintList(a);
    ASSERT_EQ(window.lvPrintList->topLevelItemCount(), 1);
    // The row shows the portal address, while the file lands in the cache. Only the cache folder
    // itself existed, so adding the document also created 0000/m2.
    EXPECT_EQ(window.lvPrintList->topLevelItem(0)->text(3), portal.Url("/doc/a.pdf"));
    EXPECT_TRUE(QFileInfo(cache + "/0000/m2/a.pdf").isFile());
    EXPECT_TRUE(warnings.isEmpty());

    // A 404 is reported, nothing listed.
    TItemNodeInfo* b = Record("b.pdf", QByteArray(), false);
    leaves.back()->url = cache + "/0000/m2/b.pdf";
    leaves.back()->OriginalURL = leaves.back()->url;
    window.AddToPrintList(b);
    EXPECT_EQ(window.lvPrintList->topLevelItemCount(), 1);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(portal.Url("/doc/b.pdf")));

    // A target outside the cache is refused without a request.
    const int requests = portal.Requests().size();
    TItemNodeInfo* c = Record("c.pdf", QByteArray(), false);
    leaves.back()->url = dir.filePath("elsewhere/c.pdf");
    leaves.back()->OriginalURL = leaves.back()->url;
    window.AddToPrintList(c);
    // EAEU: the cache path and a relative path that climbs out of it.
    window.Region = QStringLiteral("eaeu");
    TItemNodeInfo* d = Record("d.pdf", QByteArray(), false);
    // From the cache folder, two steps up lead to the parent of the temporary folder, which is
    // where the last check looks for d.pdf.
    leaves.back()->relativePath = QStringLiteral("../../d.pdf");
    leaves.back()->url = portal.Url("/doc/d.pdf");
    window.AddToPrintList(d);
    EXPECT_EQ(portal.Requests().size(), requests);
    EXPECT_EQ(window.lvPrintList->topLevelItemCount(), 1);
    // One warning for the 404 and one for each of the two refused targets.
    EXPECT_EQ(warnings.size(), 3);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("../d.pdf")));
}
