/*
 * Checks the export of a table-of-contents tree to text, HTML and a workbook, with or without
 * copies of its documents. TocTree builds a tree of records by hand, and TreeExportFixture adds a
 * standard one with real source files, a path that leads outside, a hidden leaf and a placeholder.
 * The export tests compare whole files and look at copies, messages and the loading state. The row
 * tests call GatherExcelTocRows directly, to check how each kind of node gets its number and name
 * before a workbook is written. The last tests cover nodes filled on expansion and a target that
 * cannot be written.
 */
#include "exporttestsupport.h"

#include "core/exports/treeexports.h"
#include "core/exports/treeexportservices.h"
#include "core/model/applicationinfo.h"
#include "core/model/envelopes_asia.h"
#include "core/model/stfmodel.h"
#include "platform/virtualtree/virtualstringtree.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace {

// A table-of-contents tree whose first-column text is each record's displayText.
class TocTree
{
public:
    // The data type has to be set before the first node is added, because add() writes into the
    // record of each new node. The records made later by section() and leaf() belong to the one
    // sequence created here.
    TocTree()
    {
        tree.SetNodeDataType<TItemNodeInfo>();
        tree.OnGetText = [](TVirtualStringTree* t, PVirtualNode n, TColumnIndex, TVSTTextType, QString& text) {
            text = t->GetNodeData<TItemNodeInfo>(n)->displayText;
        };
        seq = app.SubmissionList.Emplace();
        seq->SequenceNumber = "0000";
        seq->Region = "eu";
    }

    // Links the new record to its parent's record only when the parent's type is ntSection or a
    // later value of the enum. Below the application or another type that comes earlier, the link
    // stays null, so the order of TNodeType matters here. The caller can pass out to get the
    // record and fill in further fields.
    PVirtualNode add(PVirtualNode parent, TNodeType type, const QString& text, TItemNodeInfo** out = nullptr)
    {
        PVirtualNode n = tree.AddChild(parent);
        TItemNodeInfo* r = tree.GetNodeData<TItemNodeInfo>(n);
        r->NodeType = type;
        r->displayText = text;
        if (parent)
            r->ParentItemNodeInfo = tree.GetNodeData<TItemNodeInfo>(parent)->NodeType >= ntSection
                                        ? tree.GetNodeData<TItemNodeInfo>(parent)
                                        : nullptr;
        if (out)
            *out = r;
        return n;
    }
    // The node shows the friendly name unless another text is given. The test is for a null string
    // and not an empty one, so passing "" gives a node without text.
    PVirtualNode section(PVirtualNode parent, const QString& friendly, const QString& tag = "sec",
                         const QString& composite = QString(), const QString& text = QString())
    {
        TItemNodeInfo* r;
        PVirtualNode n = add(parent, ntSection, text.isNull() ? friendly : text, &r);
        TSectionInfo* s = seq->NewSectionInfo();
        s->FriendlyName = friendly;
        s->TagName = tag;
        s->CompositeName = composite;
        s->SubmInfo = seq;
        r->SectionInfo = s;
        return n;
    }
    // The relative path says where a copy goes below the export folder, while url is where the
    // document is read from. The two are independent, which lets a test pair a good source with a
    // bad target.
    PVirtualNode leaf(PVirtualNode parent, const QString& title, const QString& url, const QString& rel,
                      const QString& sectionValue = "m1-x")
    {
        TItemNodeInfo* r;
        PVirtualNode n = add(parent, ntLeaf, title, &r);
        TLeafInfo* l = seq->NewLeafInfo();
        l->title = title;
        l->url = url;
        l->relativePath = rel;
        l->SectionValue = sectionValue;
        l->operation = "new";
        // Four characters of the title make the value differ between leaves: Cover "letter" gives
        // md5-Cove.
        l->checksum = "md5-" + title.left(4);
        l->SubmInfo = seq;
        r->LeafInfo = l;
        return n;
    }
    TItemNodeInfo* rec(PVirtualNode n) { return tree.GetNodeData<TItemNodeInfo>(n); }

    TApplicationInfo app;
    TSubmissionInfo* seq = nullptr;
    TVirtualStringTree tree;
};

// Creates the folders first, since opening a file for writing does not. A failed assertion leaves
// only this helper, and the calling test goes on.
void writeFile(const QString& file, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Builds this tree: application, sequence 0000, section 1 with the leaves Cover and Evil, and
// below it section 1.2 with Form A, a hidden leaf and a placeholder. The members keep the nodes so
// that a test can export from any level of it.
class TreeExportFixture : public ExportFixture
{
protected:
    void SetUp() override
    {
        // The base comes first because it checks the temporary folder that the next lines write
        // into.
        ExportFixture::SetUp();
        src = path("src");
        writeFile(src + "/0000/m1/cover.pdf", "%PDF cover");
        writeFile(src + "/evil.pdf", "%PDF evil");
        t.app.Caption = "App";
        appNode = t.add(nullptr, ntApplication, "App");
        // The application and sequence nodes get their objects by hand, as add() fills in only
        // what all node types share.
        t.rec(appNode)->AppInfo = &t.app;
        seqNode = t.add(appNode, ntSubmission, "0000 (initial)");
        t.rec(seqNode)->SubmInfo = t.seq;
        m1 = t.section(seqNode, "1. Administrative & <Regional>", "m1");
        cover = t.leaf(m1, "Cover \"letter\"", src + "/0000/m1/cover.pdf", "0000/m1/cover.pdf", "m1-cover");
        // Its source exists, so only the relative path can stop the copy. From an export folder
        // two levels deep, such as export/App, it leads to evil.pdf directly in the temporary
        // folder, which is where the tests look for it.
        evil = t.leaf(m1, "Evil", src + "/evil.pdf", "../../evil.pdf");
        forms = t.section(m1, "1.2 Forms");
        // No file is written for this source. With documents, it is skipped without a report,
        // which is why the tests expect one problem, for Evil, and not two.
        form = t.leaf(forms, "Form A", src + "/0000/m1/form.pdf", "0000/m1/form.pdf", "form");
        PVirtualNode hidden = t.leaf(forms, "Hidden", src + "/hidden.pdf", "hidden.pdf");
        // Neither this leaf nor the placeholder added next may appear in an export.
        t.tree.SetVisible(hidden, false);
        t.add(forms, ntTempLoading, "loading...");
    }

    QString src;
    TocTree t;
    PVirtualNode appNode = nullptr, seqNode = nullptr, m1 = nullptr, cover = nullptr, evil = nullptr,
                 forms = nullptr, form = nullptr;
};

// Gives the single line of a document link. Both texts are inserted as they are, so the caller
// passes them already escaped.
QStringList htmlDoc(int level, const QString& href, const QString& text)
{
    const QString h = QString::number(level);
    return {"<div><h" + h + "><a href=\"" + href + "\">" + text + "</a></h" + h + "></div>"};
}

// Gives the lines of a section heading. HTML has no heading tags beyond h6, so from level 7 a bold
// paragraph is expected, with the same indent rule of one em for each level.
QStringList htmlHeading(int level, const QString& text)
{
    const QString h = QString::number(level);
    if (level > 6)
        return {"<div style=\"text-indent:" + h + "em;\">", "<p><strong>", text, "</strong></p>", "</div>"};
    return {"<div style=\"text-indent:" + h + "em;\">", "<h" + h + ">", text, "</h" + h + ">", "</div>"};
}

} // namespace

TEST(TreeHtmlHeader, NineHeadingStylesInFiveMillimetreSteps)
{
    // The indent of heading n is (n - 1) * 5 mm, so h2 has 5 and h9 has 40, while h1 has no indent
    // entry at all. The title is escaped in both places where it appears.
    const QStringList lines = TreeHtmlHeaderLines("A & B");
    const QStringList expected = {"<html>", "<head>", "<title>", "A &amp; B", "</title>", "<style type=\"text/css\">",
                                  "h1 {font-size: 100%;font-style:normal;}",
                                  "h2 {text-indent: 5mm;font-size: 100%;font-style:normal;}",
                                  "h3 {text-indent: 10mm;font-size: 100%;font-style:normal;}",
                                  "h4 {text-indent: 15mm;font-size: 100%;font-style:normal;}",
                                  "h5 {text-indent: 20mm;font-size: 100%;font-style:normal;}",
                                  "h6 {text-indent: 25mm;font-size: 100%;font-style:normal;}",
                                  "h7 {text-indent: 30mm;font-size: 100%;font-style:normal;}",
                                  "h8 {text-indent: 35mm;font-size: 100%;font-style:normal;}",
                                  "h9 {text-indent: 40mm;font-size: 100%;font-style:normal;}",
                                  "body {font-family: sans-serif;font-size: 100%;font-style:normal;}", "</style>",
                                  "</head>", "<body>", "<h1>A &amp; B</h1>"};
    EXPECT_EQ(lines, expected);
}

TEST_F(TreeExportFixture, TocTextOfASectionHasPathOwnLineAndVisibleBranch)
{
    const QString f = path("toc.txt");
    ASSERT_TRUE(ExportTocViewToText(f, forms, &t.tree));
    // After the display info between two blank lines come the ancestors, the selected section and
    // its branch. The sequence ancestor gives its bare number 0000 and not its node text "0000
    // (initial)". The hidden leaf and the placeholder are left out, and a blank line ends the
    // file.
    const QStringList expected = {"", "App 123 & <Co>", "", "0000", "1. Administrative & <Regional>", "1.2 Forms",
                                  "Form A", ""};
    EXPECT_EQ(fileBytes(f), ExportLinesBytes(expected));
    // The exporting state must be off again after the export, and the loading window is shown once
    // for the whole run.
    EXPECT_FALSE(mainWindow.ExportingContent());
    EXPECT_EQ(mainWindow.ShowLoadingCount, 1);
    EXPECT_GE(mainWindow.SetLoadingCloseCount, 1);
    EXPECT_EQ(messageTexts(mtConfirmation).size(), 1);
}

TEST_F(TreeExportFixture, TocTextOfATopLevelNodeHasNoPathNorOwnLine)
{
    const QString f = path("top.txt");
    ASSERT_TRUE(ExportTocViewToText(f, appNode, &t.tree));
    // The application's own text "App" is missing here. The sequence is now part of the branch, so
    // it appears with its node text instead of its bare number.
    const QStringList expected = {"",       "App 123 & <Co>", "",     "0000 (initial)", "1. Administrative & <Regional>",
                                  "Cover \"letter\"", "Evil", "1.2 Forms", "Form A", ""};
    EXPECT_EQ(exportedLines(f), expected);
}

TEST_F(TreeExportFixture, TocHtmlEscapesTextsAndLinks)
{
    const QString f = path("toc.html");
    ASSERT_TRUE(ExportTocViewToHtml(f, m1, &t.tree));
    QStringList expected = TreeHtmlHeaderLines("App 123 & <Co>");
    // The sequence above the selected section and the section itself both stand at level 1. The
    // children of the section start at level 2, so Form A inside 1.2 Forms gets level 3.
    expected << "<div><h1>" << "0000" << "</h1></div>";
    expected << "<div>" << "<h1>1. Administrative &amp; &lt;Regional&gt;</h1>" << "</div>";
    // Without documents, a link leads to the source itself, here the full local path.
    expected << htmlDoc(2, HtmlEscape(src + "/0000/m1/cover.pdf"), "Cover &quot;letter&quot;");
    expected << htmlDoc(2, HtmlEscape(src + "/evil.pdf"), "Evil");
    expected << htmlHeading(2, "1.2 Forms");
    expected << htmlDoc(3, HtmlEscape(src + "/0000/m1/form.pdf"), "Form A");
    expected << "</body>" << "</html>";
    EXPECT_EQ(exportedLines(f), expected);
    // No document is copied without documents.
    EXPECT_FALSE(QFileInfo::exists(path("0000/m1/cover.pdf")));
}

TEST_F(TreeExportFixture, DeepLevelsAndSessionIdsInHtml)
{
    TocTree deep;
    PVirtualNode top = deep.add(nullptr, ntApplication, "A");
    PVirtualNode n = top;
    // Six nested sections named S2 to S7 each carry their own heading level in the name. S7 is the
    // first one past h6 and checks the bold paragraph, and the documents inside it are at level 8.
    for (int i = 0; i < 6; ++i)
        n = deep.section(n, QString("S%1").arg(i + 2));
    deep.leaf(n, "Doc", "https://h/get;jsessionid=ABC123?id=7&x=1", "d.pdf");
    deep.leaf(n, "Param", "https://h/get;jsessionid=ABC123?a=1?paramString=p&q=2", "p.pdf");
    const QString f = path("deep.html");
    ASSERT_TRUE(ExportTocViewToHtml(f, top, &deep.tree));
    const QStringList lines = exportedLines(f);
    QStringList branch;
    for (int level = 2; level <= 7; ++level)
        branch << htmlHeading(level, QString("S%1").arg(level));
    // A document link keeps its heading tag even at level 8, unlike a section heading.
    branch << htmlDoc(8, "https://h/get?id=7&amp;x=1", "Doc");
    // Up to "?paramString=" when that follows the session id.
    branch << htmlDoc(8, "https://h/get?paramString=p&amp;q=2", "Param");
    const QStringList header = TreeHtmlHeaderLines("App 123 & <Co>");
    // Skips the header and compares as many lines as the branch has, so the closing tags are not
    // part of this check.
    EXPECT_EQ(lines.mid(header.size(), branch.size()), branch);
}

// The session id never stays in a link; the cut reaches "?paramString=" when
// that follows and both parts around it hold text.
TEST(RemoveSessionId, DropsTheSessionIdAlways)
{
    // Without a following paramString, the cut runs from the semicolon to the next question mark
    // or hash sign, or to the end. With one, the parameters between are lost too:
    // S1?a=1?paramString=x leaves only ?paramString=x. Upper and lower case of the session key are
    // treated alike.
    const struct
    {
        const char *address, *expected;
    } cases[] = {
        {"https://h/doc;jsessionid=S1?paramString=x", "https://h/doc?paramString=x"},
        {"https://h/doc;JSESSIONID=S1?a=1?paramString=x", "https://h/doc?paramString=x"},
        {"https://h/doc;jsessionid=S1?a=1", "https://h/doc?a=1"},
        {"https://h/doc;jsessionid=S1#top", "https://h/doc#top"},
        {"https://h/doc;jsessionid=S1", "https://h/doc"},
        {";jsessionid=S1?paramString=x", "?paramString=x"},
        {"https://h/doc?a=1", "https://h/doc?a=1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RemoveSessionId(c.address), c.expected) << c.address;
        EXPECT_FALSE(RemoveSessionId(c.address).contains("S1")) << c.address;
    }
}

TEST_F(TreeExportFixture, HtmlWithDocumentsCopiesInsideAndRefusesOutside)
{
    const QString folder = path("export/App");
    // The folder does not exist yet, so the export has to create it before it writes the file or a
    // copy.
    const QString f = folder + "/toc.html";
    QStringList problems;
    ASSERT_TRUE(ExportTreeToHtml(f, m1, &t.tree, &problems));

    EXPECT_EQ(fileBytes(folder + "/0000/m1/cover.pdf"), QByteArray("%PDF cover"));
    EXPECT_FALSE(QFileInfo::exists(path("evil.pdf")));
    EXPECT_FALSE(QFileInfo::exists(folder + "/../../evil.pdf"));
    // One refused document does not stop the export: it still returns true, and the other
    // documents are copied.
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains("../../evil.pdf"));
    // The user is told, then asked to open the file.
    ASSERT_EQ(messageTexts(mtWarning).size(), 1);
    EXPECT_TRUE(messageTexts(mtWarning)[0].contains("../../evil.pdf"));
    EXPECT_EQ(messages.last().Type, mtConfirmation);

    const QStringList lines = exportedLines(f);
    // With documents, links are relative to the HTML file, so the folder can be moved as a whole.
    // Form A keeps its link although its source is missing.
    EXPECT_TRUE(lines.contains(htmlDoc(2, "0000/m1/cover.pdf", "Cover &quot;letter&quot;")[0]));
    EXPECT_TRUE(lines.contains(htmlDoc(3, "0000/m1/form.pdf", "Form A")[0]));
}

TEST_F(TreeExportFixture, TextWithDocumentsCreatesTheFolderAndCopies)
{
    const QString folder = path("new/App");
    // The list of problems is optional. The refused document is still named in the text, since the
    // lines come from the tree and not from the copies.
    ASSERT_TRUE(ExportTreeToText(folder + "/toc.txt", seqNode, &t.tree));
    EXPECT_EQ(fileBytes(folder + "/0000/m1/cover.pdf"), QByteArray("%PDF cover"));
    // The selected sequence is the first line after the header. The application above it adds no
    // line, so the result equals that of an export from the top.
    const QStringList expected = {"", "App 123 & <Co>", "", "0000 (initial)", "1. Administrative & <Regional>",
                                  "Cover \"letter\"", "Evil", "1.2 Forms", "Form A", ""};
    EXPECT_EQ(exportedLines(folder + "/toc.txt"), expected);
}

TEST_F(TreeExportFixture, NothingIsWrittenWithoutNodeOrRecord)
{
    EXPECT_FALSE(ExportTocViewToText(path("a.txt"), nullptr, &t.tree));
    EXPECT_FALSE(ExportTocViewToHtml(path("a.html"), nullptr, &t.tree));
    EXPECT_FALSE(ExportTreeToHtml(path("b.html"), nullptr, &t.tree));
    // The node given to this tree belongs to another one, and the tree itself has no nodes.
    TVirtualStringTree empty;
    empty.SetNodeDataType<TItemNodeInfo>();
    EXPECT_FALSE(ExportTreeToText(path("c.txt"), m1, &empty));
    TVirtualStringTree other;
    // The nodes of this tree carry an int, so there is no item record to read from them.
    other.SetNodeDataType<int>();
    PVirtualNode n = other.AddChild(nullptr);
    EXPECT_FALSE(ExportTocViewToText(path("d.txt"), n, &other));
    EXPECT_FALSE(ExportTocViewToExcel(path("d.xlsx"), n, &other, false));
    // The source files lie in a subfolder and are not counted here. No message and no loading
    // window means that the calls ended before any work began.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(mainWindow.ShowLoadingCount, 0);
}

TEST_F(TreeExportFixture, WorkbookOfASectionBranch)
{
    QString written;
    // The two optional arguments are the problem list, not wanted here, and the name really
    // written, which ends in .xlsx.
    ASSERT_TRUE(ExportTocViewToExcel(path("toc.xls"), m1, &t.tree, false, nullptr, &written));
    EXPECT_EQ(written, path("toc.xlsx"));
    ReadWorkbook wb(written);
    ASSERT_TRUE(wb.Ok);
    const QStringList headers = {"Module/Section Number", "Section/Item Name", "Study Title", "Sequence",
                                 "Status", "FileName", "File Path", "MD5"};
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(wb.Cells.value(QString(QChar('A' + c)) + "1"), headers[c]);
    // Row 1 holds the captions and row 2 the display info, so the rows of the tree start at 3.
    EXPECT_EQ(wb.Cells.value("A2"), "App 123 & <Co>");
    // The selected section (its sequence ancestor gives no row), then the branch.
    EXPECT_EQ(wb.Cells.value("A3"), "M1");
    // The friendly name is split at its first blank and the name keeps that blank. The number "1."
    // has two characters and is therefore shown as M1.
    EXPECT_EQ(wb.Cells.value("B3"), " Administrative & <Regional>");
    // A section value without a blank is used whole as the number.
    EXPECT_EQ(wb.Cells.value("A4"), "m1-cover");
    EXPECT_EQ(wb.Cells.value("B4"), "Cover \"letter\"");
    EXPECT_EQ(wb.Cells.value("D4"), "0000");
    EXPECT_EQ(wb.Cells.value("E4"), "new");
    // The file name is the last part of the source path, which stands in full in column G.
    EXPECT_EQ(wb.Cells.value("F4"), "cover.pdf");
    EXPECT_EQ(wb.Cells.value("G4"), src + "/0000/m1/cover.pdf");
    EXPECT_EQ(wb.Cells.value("H4"), "md5-Cove");
    EXPECT_EQ(wb.Cells.value("B5"), "Evil");
    // "1.2" has three characters, so it stays as it is instead of becoming a module.
    EXPECT_EQ(wb.Cells.value("A6"), "1.2");
    EXPECT_EQ(wb.Cells.value("B6"), " Forms");
    // A "form" leaf takes its number from its grandparent's section.
    EXPECT_EQ(wb.Cells.value("A7"), "M1");
    EXPECT_EQ(wb.Cells.value("B7"), "Form A");
    EXPECT_FALSE(wb.Cells.contains("A8")); // hidden leaf and placeholder skipped
    EXPECT_FALSE(mainWindow.ExportingContent());
    EXPECT_FALSE(QFileInfo::exists(path("0000/m1/cover.pdf")));
}

// A sequence row is numbered by its sequence, a Taiwan sequence by its envelope.
TEST_F(TreeExportFixture, WorkbookSequenceRowTakesTheTaiwanEnvelopeNumber)
{
    for (const bool tw : {false, true}) {
        t.seq->Region = tw ? "tw" : "eu";
        // The envelope is present in both rounds, so only the region decides which number is used.
        t.seq->TWEnvelope = std::make_unique<TTWEnvelope>();
        t.seq->TWEnvelope->SeqNumber = "0042";
        const QString file = path(tw ? "tw.xlsx" : "eu.xlsx");
        ASSERT_TRUE(ExportTocViewToExcel(file, seqNode, &t.tree, false));
        ReadWorkbook wb(file);
        ASSERT_TRUE(wb.Ok);
        // The selected sequence has its own row here, the first one after the two header rows.
        EXPECT_EQ(wb.Cells.value("A3"), tw ? "0042" : "0000");
    }
}

TEST_F(TreeExportFixture, WorkbookWithDocumentsLinksRelativelyAndCopies)
{
    const QString folder = path("xl/App");
    QStringList problems;
    ASSERT_TRUE(ExportTocViewToExcel(folder + "/toc.xlsx", m1, &t.tree, true, &problems));
    ReadWorkbook wb(folder + "/toc.xlsx");
    ASSERT_TRUE(wb.Ok);
    EXPECT_EQ(wb.Cells.value("G3"), ""); // the selected section has no path
    // With documents, column G holds the path below the export folder instead of the source path.
    EXPECT_EQ(wb.Cells.value("G4"), "0000/m1/cover.pdf");
    // A refused document keeps its row and its relative path, but nothing is copied for it.
    EXPECT_EQ(wb.Cells.value("G5"), "../../evil.pdf");
    EXPECT_EQ(fileBytes(folder + "/0000/m1/cover.pdf"), QByteArray("%PDF cover"));
    EXPECT_FALSE(QFileInfo::exists(path("evil.pdf")));
    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(messageTexts(mtWarning).size(), 1);
}

TEST_F(TreeExportFixture, WorkbookThatCannotBeSavedReturnsFalse)
{
    writeFile(path("blocker"), "x"); // a file where the folder should be
    EXPECT_FALSE(ExportTocViewToExcel(path("blocker/toc.xlsx"), m1, &t.tree, false));
    EXPECT_FALSE(mainWindow.ExportingContent());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(messageTexts(mtConfirmation).isEmpty());
}

// The rule goes by length alone: exactly two characters become M and the first of them. That is
// why "m1" gives Mm, while "3" and "2.3" pass unchanged.
TEST(ExcelSectionNumberCell, TwoCharactersBecomeModule)
{
    EXPECT_EQ(ExcelSectionNumberCell("1."), "M1");
    EXPECT_EQ(ExcelSectionNumberCell("2."), "M2");
    EXPECT_EQ(ExcelSectionNumberCell("m1"), "Mm");
    EXPECT_EQ(ExcelSectionNumberCell("2.3"), "2.3");
    EXPECT_EQ(ExcelSectionNumberCell("3"), "3");
    EXPECT_EQ(ExcelSectionNumberCell(""), "");
}

// ---------------------------------------------------------------- row rules

struct SectionCase
{
    // Appears only in failure messages. Test names may hold just letters, digits and underscores,
    // so the suite is numbered case0, case1 and so on instead.
    const char* name;
    const char* parentFriendly;
    const char* friendly; // also the node text
    const char* tag;
    const char* composite;
    const char* region;
    const char* number;
    const char* sectionName;
};

// The fixture is needed although no file is written, since it sets the global texts and
// main-window services.
class SectionRows : public ExportFixture, public ::testing::WithParamInterface<SectionCase>
{
};

TEST_P(SectionRows, NumberAndName)
{
    const SectionCase& c = GetParam();
    TocTree t;
    t.seq->Region = c.region;
    PVirtualNode top = t.add(nullptr, ntApplication, "A");
    PVirtualNode parent = t.section(top, c.parentFriendly);
    t.section(parent, c.friendly, c.tag, c.composite);
    // The selected application gives no row, so row 0 is the parent section and row 1 the section
    // under test.
    const TExcelTocRows rows = GatherExcelTocRows(top, &t.tree, nullptr, nullptr);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1].first, "section");
    EXPECT_EQ(rows[1].second->SectionNumber, QString(c.number)) << c.name;
    EXPECT_EQ(rows[1].second->SectionName, QString(c.sectionName)) << c.name;
}

// A friendly name is normally split at its first blank: "3.2.S Drug substance" gives 3.2.S and the
// rest. A single word, a name starting with Specific and a node extension have no number of their
// own and take the parent's, and Specific shows the composite name. In region jp the tag decides
// instead, so m1 gives "1." and m1-forms its tag in brackets. These are the gathered values,
// before a number like "1." is turned into M1 for the workbook.
INSTANTIATE_TEST_SUITE_P(
    Rules, SectionRows,
    ::testing::Values(
        SectionCase{"number and title", "3.2 Body", "3.2.S Drug substance", "sec", "", "eu", "3.2.S",
                    " Drug substance"},
        SectionCase{"one word takes the parent's number", "3.2 Body", "Quality", "sec", "", "eu", "3.2", "Quality"},
        SectionCase{"specific alone", "1. Admin", "specific", "sec", "Specific: Germany", "eu", "1.",
                    "Specific: Germany"},
        SectionCase{"specific with more words", "1. Admin", "Specific DE", "sec", "Composite", "eu", "1.",
                    "Composite"},
        SectionCase{"node extension", "2.7 Summaries", "Extra part", "node-extension", "", "eu", "2.7",
                    "Extra part"},
        SectionCase{"jp m1", "x", "Regional", "m1", "", "jp", "1.", "Regional"},
        SectionCase{"jp below m1", "x", "Forms", "m1-forms", "", "jp", "[m1-forms] ", "Forms"},
        SectionCase{"not jp", "x", "Forms", "m1-forms", "", "eu", "x", "Forms"},
        SectionCase{"empty source", "4 Nonclinical", "", "sec", "", "eu", "4", ""}),
    [](const ::testing::TestParamInfo<SectionCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(ExportFixture, LeafMetadataAndViewRows)
{
    TocTree t;
    PVirtualNode top = t.add(nullptr, ntApplication, "A");
    PVirtualNode current = t.add(top, ntCurrent, "Current");
    PVirtualNode grand = t.section(current, "5.3 Clinical");
    PVirtualNode sec = t.section(grand, "Specific", "node-extension");
    // The number does not come from this section value. It is taken from "5.3 Clinical" two levels
    // up, because the section directly above is a node extension without a number.
    t.leaf(sec, "Ext doc", "/d/ext.pdf", "ext.pdf", "node-extension");
    // The backslashes show that the file name is also found in a path of the Windows form.
    t.leaf(sec, "Own doc", "C:\\d\\own.pdf", "own.pdf", "5.3.1 Reports");
    // Such a text is split at its colons: the first piece names the row and the second, with its
    // blank, becomes the section name, so "Ltd" does not appear. Without a colon, the whole text
    // goes into the number and the name stays empty.
    t.add(current, ntMetaData, "Applicant: ACME: Ltd");
    t.add(current, ntMetaData, "Nocolon");

    mainWindow.SetTOCViewType(vtCumulativeView);
    const TExcelTocRows rows = GatherExcelTocRows(current, &t.tree, nullptr, nullptr);
    // The rows follow the tree from the top: the view, two sections, two leaves and two metadata
    // lines.
    ASSERT_EQ(rows.size(), 7);
    EXPECT_EQ(rows[0].first, "Cumulative View");
    EXPECT_EQ(rows[0].second->SectionNumber, "Cumulative View");
    EXPECT_EQ(rows[3].first, "leaf");
    EXPECT_EQ(rows[3].second->SectionNumber, "5.3");
    EXPECT_EQ(rows[3].second->FileName, "ext.pdf");
    EXPECT_EQ(rows[4].second->SectionNumber, "5.3.1");
    EXPECT_EQ(rows[4].second->FileName, "own.pdf");
    EXPECT_EQ(rows[5].first, "Applicant");
    EXPECT_EQ(rows[5].second->SectionName, " ACME");
    EXPECT_EQ(rows[6].second->SectionNumber, "Nocolon");
    EXPECT_EQ(rows[6].second->SectionName, "");

    // A selected leaf gives rows for its ancestors (not the sequence), topmost first.
    mainWindow.SetTOCViewType(vtCurrentView);
    // This branch hangs directly below the application, beside the view node, so the rows gathered
    // above have no influence on it.
    PVirtualNode seqNode = t.add(top, ntSubmission, "0000");
    t.rec(seqNode)->SubmInfo = t.seq;
    PVirtualNode s = t.section(seqNode, "2.3 Quality");
    PVirtualNode l = t.leaf(s, "QOS", "/d/qos.pdf", "qos.pdf", "2.3 Quality");
    const TExcelTocRows sel = GatherExcelTocRows(l, &t.tree, nullptr, nullptr);
    ASSERT_EQ(sel.size(), 2);
    EXPECT_EQ(sel[0].first, "section");
    EXPECT_EQ(sel[1].first, "leaf");
    EXPECT_EQ(sel[1].second->FilePath, "/d/qos.pdf");
    // A sequence that is itself selected does give a row, followed by its section and leaf, which
    // makes three.
    const TExcelTocRows seqRows = GatherExcelTocRows(seqNode, &t.tree, nullptr, nullptr);
    ASSERT_EQ(seqRows.size(), 3);
    EXPECT_EQ(seqRows[0].first, "submission");
    EXPECT_EQ(seqRows[0].second->SectionNumber, "0000");
}

TEST_F(ExportFixture, StudyRows)
{
    TocTree t;
    // The study objects are locals linked by address, so they must stay in place until the rows
    // have been gathered.
    TSTFLeafInfo stf;
    stf.STFStudyID = "ST-1";
    stf.STFTitle = "Study one";
    TSTFContentBlock block;
    TSTFFileTag blockTag;
    blockTag.Name = "report-body";
    blockTag.InfoType = "ich";
    block.STFFileTagList << &blockTag;
    TSTFFileTag docTag;
    docTag.Name = "synopsis";
    docTag.InfoType = "Study Documents";
    TLeafInfo* linked = t.seq->NewLeafInfo();
    linked->title = "Linked title";
    linked->url = "/d/synopsis.pdf";
    linked->SectionValue = "5.3.5.1 Reports";
    linked->SubmInfo = t.seq;
    // The first content has its own file tag and no title, the second has a title and no tag. Each
    // thus needs a different fallback: the title of the linked leaf, or the tags of the content
    // block it belongs to.
    TSTFDocContent withTag, inBlock;
    withTag.STFFileTagList << &docTag;
    withTag.LinkLeafInfo = linked;
    inBlock.ParentContentBlock = &block;
    inBlock.title = "Own title";
    inBlock.LinkLeafInfo = linked;
    stf.STFDocContentList << &withTag << &inBlock;

    PVirtualNode top = t.add(nullptr, ntApplication, "A");
    PVirtualNode sec = t.section(top, "5.3.5.1 Controlled studies");
    TItemNodeInfo *comp, *s1, *s2, *l1, *l2;
    PVirtualNode compNode = t.add(sec, ntSTFCompositeSection, "ST-1", &comp);
    comp->STFLeafInfo = &stf;
    PVirtualNode s1Node = t.add(compNode, ntSTFSection, "synopsis", &s1);
    s1->STFLeafInfo = &stf;
    // The first index picks the content in the study's list, here withTag. The second picks the
    // tag in that content's list, here docTag, or in its block's list when it has none.
    s1->STFDocContentIndex = 0;
    s1->STFFileTagIndex = 0;
    // Replaces the parent that add() chose, the study node, with the numbered section above it.
    s1->ParentItemNodeInfo = t.rec(sec);
    t.add(s1Node, ntSTFLeaf, "x", &l1);
    l1->STFLeafInfo = &stf;
    l1->STFDocContentIndex = 0;
    PVirtualNode s2Node = t.add(compNode, ntSTFSection, "body", &s2);
    s2->STFLeafInfo = &stf;
    s2->STFDocContentIndex = 1;
    s2->STFFileTagIndex = 0;
    s2->ParentItemNodeInfo = t.rec(sec);
    t.add(s2Node, ntSTFLeaf, "y", &l2);
    l2->STFLeafInfo = &stf;
    l2->STFDocContentIndex = 1;

    const TExcelTocRows rows = GatherExcelTocRows(top, &t.tree, nullptr, nullptr);
    // One section, the study, and then for each of the two contents a tag row followed by its leaf
    // row make six.
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[1].first, "STFCompositeSection");
    EXPECT_EQ(rows[1].second->SectionNumber, "5.3.5.1");
    EXPECT_EQ(rows[1].second->SectionName, "ST-1");
    EXPECT_EQ(rows[1].second->StudyTitle, "Study one");
    EXPECT_EQ(rows[2].first, "STFSection");
    EXPECT_EQ(rows[2].second->SectionName, "synopsis");
    EXPECT_EQ(rows[2].second->SectionNumber, "5.3.5.1");
    EXPECT_EQ(rows[3].first, "STFLeaf");
    EXPECT_EQ(rows[3].second->SectionNumber, "5.3.5.1");
    // The row of a study document carries the study's identifier as its section name, and the
    // document's own title goes into the study title column.
    EXPECT_EQ(rows[3].second->SectionName, "ST-1");
    EXPECT_EQ(rows[3].second->StudyTitle, "Linked title");
    EXPECT_EQ(rows[3].second->FileName, "synopsis.pdf");
    // An info type such as ich is put in brackets before the tag name, whereas the type "Study
    // Documents" above adds nothing to it.
    EXPECT_EQ(rows[4].second->SectionName, "[ich] report-body");
    EXPECT_EQ(rows[5].second->StudyTitle, "Own title");
}

// A sequence not opened yet, whose sections the tree fills on their first
// expansion (a placeholder child until then, as in the Sequences tab): the
// export lists every document, and no node changes its expansion.
TEST_F(ExportFixture, ExportOfANodeNotOpenedYetListsEveryDocument)
{
    TocTree t;
    t.app.Caption = "App";
    const PVirtualNode app = t.add(nullptr, ntApplication, "App");
    t.rec(app)->AppInfo = &t.app;
    const PVirtualNode seq = t.add(app, ntSubmission, "0005");
    t.rec(seq)->SubmInfo = t.seq;
    t.add(seq, ntTempLoading, "loading...");
    // Filling on expansion: the sequence gets two sections, each with its own
    // placeholder; a section gets its documents.
    int fills = 0;
    t.tree.OnExpanded = [&](TVirtualStringTree* tree, PVirtualNode n) {
        const PVirtualNode first = tree->GetFirstChild(n);
        // A node is filled only while its first child is a placeholder. Later expansions end here,
        // which keeps children from being added twice.
        if (!first || t.rec(first)->NodeType != ntTempLoading)
            return;
        ++fills;
        // The placeholder goes before the real children arrive, and first must not be used after
        // this line.
        tree->DeleteNode(first);
        if (n == seq) {
            for (const char* name : {"1 Administrative", "3 Quality"}) {
                const PVirtualNode s = t.section(seq, name);
                t.add(s, ntTempLoading, "loading...");
            }
        } else {
            const QString name = t.rec(n)->displayText;
            t.leaf(n, name + " document A", "/x/a.pdf", "0005/a.pdf");
            t.leaf(n, name + " document B", "/x/b.pdf", "0005/b.pdf");
        }
    };
    // The text export runs on the unfilled tree and fills it. The HTML export then finds the nodes
    // already filled, so the count stays at three: the sequence and its two sections.
    for (const bool html : {false, true}) {
        SCOPED_TRACE(html);
        const QString f = path(html ? "seq.html" : "seq.txt");
        ASSERT_TRUE(html ? ExportTocViewToHtml(f, seq, &t.tree) : ExportTocViewToText(f, seq, &t.tree));
        const QString text = exportedLines(f).join(QLatin1Char('\n'));
        for (const char* doc : {"1 Administrative document A", "1 Administrative document B", "3 Quality document A",
                                "3 Quality document B"})
            EXPECT_TRUE(text.contains(QString::fromLatin1(doc))) << doc;
        EXPECT_FALSE(text.contains("loading..."));
        // The export may expand nodes to get them filled, but each must be collapsed again
        // afterwards.
        for (PVirtualNode n = t.tree.GetFirst(); n; n = t.tree.GetNext(n))
            EXPECT_FALSE(t.tree.Expanded(n)) << t.rec(n)->displayText.toStdString();
    }
    EXPECT_EQ(fills, 3) << "each node filled once";

    // An expanded section stays expanded under a collapsed sequence.
    const PVirtualNode quality = t.tree.GetLastChild(seq);
    // The section already holds its documents, so this expansion adds nothing. It sets up an open
    // node below a closed one, a state that must come through the next export unchanged.
    t.tree.SetExpanded(quality, true);
    ASSERT_TRUE(ExportTocViewToText(path("again.txt"), seq, &t.tree));
    EXPECT_TRUE(t.tree.Expanded(quality));
    EXPECT_FALSE(t.tree.Expanded(seq));
}

namespace {

TEST_F(TreeExportFixture, TocExportToAnUnwritableTargetWarnsAndReportsFailure)
{
    // A folder in the file's place: nothing can be written there.
    const QString f = path("taken.txt");
    QDir().mkpath(f);
    EXPECT_FALSE(ExportTocViewToText(f, forms, &t.tree));
    EXPECT_EQ(messageTexts(mtWarning).size(), 1);
    EXPECT_TRUE(messageTexts(mtConfirmation).isEmpty()) << "no offer to open a file that is not there";
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(mainWindow.ExportingContent());
}

} // namespace
