// The folder view and the NeeS table of contents over folders made at test
// time: merging, left-out entries, extension case rules, working documents,
// roots, the table-of-contents PDF flags, a link loop; the handlers' texts,
// order, hints, icons, the mouse-down button states and the double click.
#include "core/model/defineunit.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "treeviews/folderview.h"
#include "treeviews/treeimages.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

namespace {

// Makes the missing parent folders first, so a test can name a deep path directly. A failed
// assertion leaves just this function; the calling test runs on and fails later at its own checks.
void Touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// The record belongs to the node, so the pointer must not be used after the tree is cleared.
TItemNodeInfo* Rec(TVirtualStringTree* t, PVirtualNode n)
{
    return t->GetNodeData<TItemNodeInfo>(n);
}

// Keeps a tree together with the handlers that draw and sort it. The parser is declared first and
// so outlives the handlers, which hold a pointer to it. Binding is left to each test, because the
// two views use different handlers.
struct TTree
{
    TDmParse parser;
    TVirtualStringTree tree;
    TFolderTreeHandlers h;
    TTree()
    {
        tree.SetNodeDataType<TItemNodeInfo>();
        h.Parser = &parser;
    }
    QString Text(PVirtualNode n) { return tree.GetText(n, 0); }
    // Compares the text as shown, so in the merged view a file has to be asked for with its
    // suffix, such as "a.pdf <0000>". Just the direct children are searched, and null means not
    // found.
    PVirtualNode Child(PVirtualNode parent, const QString& text)
    {
        for (PVirtualNode c = tree.GetFirstChild(parent); c; c = tree.GetNextSibling(c))
            if (Text(c) == text)
                return c;
        return nullptr;
    }
    // Lists the children in their present order, so a check on order needs the tree to be sorted
    // beforehand.
    QStringList Texts(PVirtualNode parent)
    {
        QStringList out;
        for (PVirtualNode c = tree.GetFirstChild(parent); c; c = tree.GetNextSibling(c))
            out << Text(c);
        return out;
    }
};

// Ptrs hands out the addresses of these members, so the object must live as long as the builder
// may write through them. They start false, and a builder sets those whose PDF it finds.
struct TFlags
{
    bool toc = false, m1 = false, m2 = false, m3 = false, m4 = false, m5 = false;
    TTocPdfFlags Ptrs() { return {&toc, &m1, &m2, &m3, &m4, &m5}; }
};

// A NeeS application: m1 in two sequences, docs, the extension cases, the six TOC PDFs, a link loop.
QString MakeNeES(const QTemporaryDir& tmp)
{
    const QString app = tmp.path() + QStringLiteral("/nees");
    // Sequence 0000 has the extension cases below a module folder; the same cases are made again
    // at the top of the application further down, because the rules differ by level.
    Touch(app + "/0000/m1/a.pdf");
    Touch(app + "/0000/m1/lower.toc");
    Touch(app + "/0000/m1/UPPER.ONW");
    Touch(app + "/0000/m1/lower.onw");
    Touch(app + "/0000/ctd-toc.pdf");
    Touch(app + "/0000/.hidden.pdf");
    // Five of the six PDFs lie in 0003 and ctd-toc.pdf in 0000, so the flags must be gathered over
    // both sequences. The last name is in capitals to show that case is ignored.
    for (const char* n : {"m1-toc.pdf", "m2-toc.pdf", "m3-toc.pdf", "m4-toc.pdf", "M5-TOC.PDF"})
        Touch(app + "/0003/" + QString::fromLatin1(n));
    Touch(app + "/0003/m1/b.pdf");
    Touch(app + "/docs/d.pdf");
    // These are four files only where the file system respects case; elsewhere each pair would
    // fall together and the checks on "top.toc" and "top.TOC" would contradict each other.
    for (const char* n : {"top.toc", "top.TOC", "top.onw", "top.ONW"})
        Touch(app + "/" + QString::fromLatin1(n));
    // A link back to its own sequence folder.
    QFile::link(app + "/0003", app + "/0003/m1/loop");
    return app;
}

} // namespace

TEST(NeeSView, MergesSequencesAndLeavesOut)
{
    QTemporaryDir tmp;
    const QString app = MakeNeES(tmp);
    TTree t;
    // The texts, hints and sorting order used below come from the bound handlers.
    t.h.BindNeESView(&t.tree);
    TFlags f;
    QList<TObject*> structure;
    TFolderViewInputs in;
    in.BackboneType = btNeeSApp;
    BuildNeESCumulativeView(&t.tree, app, in, structure, f.Ptrs());
    const PVirtualNode root = t.tree.GetFirst();
    ASSERT_TRUE(root);
    EXPECT_EQ(Rec(&t.tree, root)->NodeType, ntPhysicalNeES);
    EXPECT_TRUE(t.Text(root).endsWith(QStringLiteral("<nees>"))) << t.Text(root).toStdString();
    // The checks on position further down rely on this sort.
    t.tree.Sort(root, 0, sdAscending, true);

    const QStringList top = t.Texts(root);
    // One m1 folder; docs left out; top-level ".toc"/".onw" dropped by exact case, ".TOC"/".ONW" kept.
    EXPECT_EQ(top.count(QStringLiteral("m1")), 1);
    // The docs folder lies at the top of the application, beside the sequences.
    EXPECT_FALSE(top.contains(QStringLiteral("docs")));
    EXPECT_TRUE(top.contains(QStringLiteral("top.TOC")));
    EXPECT_TRUE(top.contains(QStringLiteral("top.ONW")));
    EXPECT_FALSE(top.contains(QStringLiteral("top.toc")));
    EXPECT_FALSE(top.contains(QStringLiteral("top.onw")));
    // Hidden files are listed as well, and the suffix names the sequence the file came from.
    EXPECT_TRUE(top.contains(QStringLiteral(".hidden.pdf <0000>")));
    // Files before folders, files ordered by sequence first.
    EXPECT_EQ(top.last(), QStringLiteral("m1"));
    EXPECT_LT(top.indexOf(QStringLiteral("ctd-toc.pdf <0000>")), top.indexOf(QStringLiteral("m1-toc.pdf <0003>")));

    const PVirtualNode m1 = t.Child(root, QStringLiteral("m1"));
    ASSERT_TRUE(m1);
    const QStringList inM1 = t.Texts(m1);
    // Both sequences' files; below the top ".toc" is kept and ".onw" in any case dropped.
    EXPECT_TRUE(inM1.contains(QStringLiteral("a.pdf <0000>")));
    EXPECT_TRUE(inM1.contains(QStringLiteral("b.pdf <0003>")));
    EXPECT_TRUE(inM1.contains(QStringLiteral("lower.toc <0000>")));
    EXPECT_FALSE(inM1.contains(QStringLiteral("UPPER.ONW <0000>")));
    EXPECT_FALSE(inM1.contains(QStringLiteral("lower.onw <0000>")));
    // The link is a folder without children, never entered.
    const PVirtualNode loop = t.Child(m1, QStringLiteral("loop"));
    // Has to stop here when the link is missing: ChildCount of a null node counts the top-level
    // nodes, so the next check would test something else.
    ASSERT_TRUE(loop);
    EXPECT_EQ(t.tree.ChildCount(loop), 0);
    // The six PDFs, in any case.
    EXPECT_TRUE(f.toc && f.m1 && f.m2 && f.m3 && f.m4 && f.m5);
    // Hints only for the root's children, from their folder records.
    QString hint;
    // The m1 folder stands for both sequences, and its hint shows the path of the first one, 0000.
    t.h.vstNeESCumulativeViewGetHint(&t.tree, m1, 0, hint);
    EXPECT_TRUE(hint.endsWith(QStringLiteral("/0000/m1"))) << hint.toStdString();
    // The same string is passed again with the previous hint still in it, so the handler must
    // empty it for a node deeper than the root's children.
    t.h.vstNeESCumulativeViewGetHint(&t.tree, loop, 0, hint);
    EXPECT_TRUE(hint.isEmpty());
    // The nodes are dropped before the structure list they were built with.
    t.tree.Clear();
    ClearNeESStructList(structure);
}

TEST(NeeSView, SingleSequence)
{
    QTemporaryDir tmp;
    // Here the path is the sequence itself and not the application, so the module folders are
    // direct children of the root and nothing is merged.
    const QString seq = tmp.path() + QStringLiteral("/0002");
    Touch(seq + "/docs/d.pdf");
    Touch(seq + "/m1/a.pdf");
    Touch(seq + "/m2/docs/x.pdf");
    Touch(seq + "/cover.pdf");
    TTree t;
    t.h.BindNeESView(&t.tree);
    TFlags f;
    QList<TObject*> structure;
    TFolderViewInputs in;
    in.BackboneType = btNeeSSubm;
    BuildNeESCumulativeView(&t.tree, seq, in, structure, f.Ptrs());
    const PVirtualNode root = t.tree.GetFirst();
    const QStringList top = t.Texts(root);
    EXPECT_FALSE(top.contains(QStringLiteral("docs")));
    EXPECT_TRUE(top.contains(QStringLiteral("m1")));
    EXPECT_TRUE(top.contains(QStringLiteral("m2")));
    // With a single sequence the file name stands alone, without the number in angle brackets.
    EXPECT_TRUE(top.contains(QStringLiteral("cover.pdf")));
    EXPECT_EQ(t.Texts(t.Child(root, QStringLiteral("m2"))), QStringList{}); // docs below is left out too
    t.tree.Clear();
    ClearNeESStructList(structure);
}

TEST(NeeSView, HandlerTables)
{
    TTree t;
    t.h.BindNeESView(&t.tree);
    // Stands in for the builder's structure list, so the handlers can be tried without any folders
    // on disk. The third entry has a file name as its number, as for a file that lies beside the
    // sequences.
    TNeESCumulative e3, e1, eText;
    e3.SequenceNum = QStringLiteral("0003");
    e1.SequenceNum = QStringLiteral("0001");
    eText.SequenceNum = QStringLiteral("top.TOC");
    PVirtualNode folderA, folderB, file3, file1a, file1b, fileText;
    // The names "a" and "B" tell the two ways of comparing apart: by character code "B" would come
    // first, ignoring case it comes second.
    AddPhysicalFolderNode(&t.tree, nullptr, "/x/a", "a", &folderA);
    AddPhysicalFolderNode(&t.tree, nullptr, "/x/B", "B", &folderB);
    AddPhysicalFileNode(&t.tree, nullptr, "/x/z.pdf", "z.pdf", &file3)->ANeESObj = &e3;
    AddPhysicalFileNode(&t.tree, nullptr, "/x/b.pdf", "b.pdf", &file1a)->ANeESObj = &e1;
    AddPhysicalFileNode(&t.tree, nullptr, "/x/A.pdf", "A.pdf", &file1b)->ANeESObj = &e1;
    AddPhysicalFileNode(&t.tree, nullptr, "/x/t", "top.TOC", &fileText)->ANeESObj = &eText;
    struct TCmp
    {
        PVirtualNode a, b;
        int sign;
    };
    // Covers the levels of the order one by one: files before folders, then the sequence, then the
    // name. The last row compares a node with itself and must give zero.
    for (const TCmp& c : std::vector<TCmp>{{folderA, folderB, -1},
                                           {file3, folderA, -1},
                                           {folderA, file3, 1},
                                           {file1a, file3, -1}, // sequence first
                                           {file1b, file1a, -1}, // then the name, ignoring case
                                           {file3, file3, 0}}) {
        int r = 0;
        t.h.vstNeESCumulativeViewCompareNodes(&t.tree, c.a, c.b, 0, r);
        // Just the sign of the result is compared, since a handler may return any size of number:
        // -5 becomes 0 - 1 = -1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << t.Text(c.a).toStdString() << " / " << t.Text(c.b).toStdString();
    }
    EXPECT_EQ(t.Text(file3), QStringLiteral("z.pdf <0003>"));
    // When the number equals the file name no suffix is added; otherwise the text would read
    // "top.TOC <top.TOC>".
    EXPECT_EQ(t.Text(fileText), QStringLiteral("top.TOC"));
    EXPECT_EQ(t.Text(folderB), QStringLiteral("B"));
    // Icons: state kind only; folders 0/1.
    EXPECT_EQ(t.tree.GetImageIndex(folderA, ikState, 0), TreeImage::SectionClosed);
    EXPECT_EQ(t.tree.GetImageIndex(file3, ikState, 0), TreeImage::Pdf);
    // Without a review user no note highlight: black text.
    TVTCanvas canvas;
    // The text colour is read back from the canvas afterwards, so the rectangle has no influence
    // on the check.
    bool defaultDraw = true;
    t.h.vstNeESCumulativeViewDrawText(&t.tree, canvas, file3, 0, QStringLiteral("z.pdf"), QRect(0, 0, 50, 16),
                                      defaultDraw);
    EXPECT_EQ(canvas.FontColor, QColor(0, 0, 0));
}

TEST(NeeSView, DoubleClickOpensFilesOnly)
{
    TTree t;
    t.h.BindNeESView(&t.tree);
    int opened = 0;
    // Answers -1 for any record, as when the file has no page yet, so the double click on a file
    // goes on to open it.
    t.h.GetOpenedPageIndex = [](PItemNodeInfo) { return -1; };
    t.h.OpenDocFile = [&](PItemNodeInfo r) {
        ++opened;
        EXPECT_EQ(r->NodeType, ntPhysicsFile);
    };
    PVirtualNode folder, file;
    AddPhysicalFolderNode(&t.tree, nullptr, "/x/a", "a", &folder);
    AddPhysicalFileNode(&t.tree, folder, "/x/a/f.pdf", "f.pdf", &file);
    // The handler takes its node from the focus and gets just the tree as argument, so the focus
    // must be set before each call.
    t.tree.SetFocusedNode(folder);
    t.h.vstNeESCumulativeViewDblClick(&t.tree);
    EXPECT_EQ(opened, 0);
    t.tree.SetFocusedNode(file);
    t.h.vstNeESCumulativeViewDblClick(&t.tree);
    EXPECT_EQ(opened, 1);
}

TEST(FolderView, WorkingDocumentsRootsAndLoop)
{
    QTemporaryDir tmp;
    // Two working-document folders are made below, one inside the sequence and one beside it. They
    // are spelt with different capitals, and the view must recognise both.
    const QString seq = tmp.path() + QStringLiteral("/app/0000");
    Touch(seq + "/m1/eu/a.pdf");
    Touch(seq + "/m1/x-WorkingDocuments/w.doc");
    Touch(seq + "/.hidden");
    Touch(seq + "/m2-toc.pdf");
    Touch(tmp.path() + "/app/0000-Workingdocuments/notes.doc");
    QFile::link(seq, seq + "/m1/up"); // a loop

    TFolderViewInputs in;
    in.Region = QStringLiteral("eu");
    in.BackboneType = btSubmission;
    {
        // Working documents hidden: no sibling root, the sub-folder left out.
        TTree t;
        t.h.BindFolderView(&t.tree);
        TFlags f;
        BuildFolderViewTree(&t.tree, seq, in, f.Ptrs());
        // A null parent counts the top-level nodes, so this is where the sibling folder would show
        // up as a second one.
        EXPECT_EQ(t.tree.ChildCount(nullptr), 1);
        const PVirtualNode root = t.tree.GetFirst();
        EXPECT_TRUE(t.tree.Expanded(root));
        EXPECT_TRUE(t.Texts(root).contains(QStringLiteral(".hidden")));
        const PVirtualNode m1 = t.Child(root, QStringLiteral("m1"));
        ASSERT_TRUE(m1);
        // No Sort is called here, so the order comes from the builder itself.
        EXPECT_EQ(t.Texts(m1), (QStringList{"eu", "up"})); // sorted; the link last by name
        EXPECT_EQ(t.tree.ChildCount(t.Child(m1, QStringLiteral("up"))), 0);
        // The flag follows the PDF and not the folder: m2-toc.pdf exists without an m2 folder,
        // while m1 is a folder without its PDF.
        EXPECT_TRUE(f.m2);
        EXPECT_FALSE(f.m1);
        // A further root goes under the first top node.
        BuildFolderViewTree(&t.tree, tmp.path() + QStringLiteral("/app/0000-Workingdocuments"), in, f.Ptrs());
        EXPECT_EQ(t.tree.ChildCount(nullptr), 1);
        // The sequence folder had three entries, .hidden, m1 and m2-toc.pdf, and the added root
        // makes four. It is accepted although working documents are hidden, because it was asked
        // for by path.
        EXPECT_EQ(t.tree.ChildCount(root), 4);
    }
    {
        // Working documents shown: the sibling is a second top node and the sub-folder is listed.
        in.ShowWorkingDocuments = true;
        TTree t;
        t.h.BindFolderView(&t.tree);
        TFlags f;
        BuildFolderViewTree(&t.tree, seq, in, f.Ptrs());
        // The same call as in the first block now gives two top-level nodes, the sequence and its
        // working-documents sibling.
        EXPECT_EQ(t.tree.ChildCount(nullptr), 2);
        EXPECT_TRUE(t.Texts(t.Child(t.tree.GetFirst(), QStringLiteral("m1"))).contains("x-WorkingDocuments"));
    }
    {
        // An empty root path does nothing.
        TTree t;
        TFlags f;
        // The path holds just blanks, which counts as empty, so not even a root node is made.
        BuildFolderViewTree(&t.tree, QStringLiteral("  "), in, f.Ptrs());
        EXPECT_EQ(t.tree.TotalCount(), 0);
    }
}

// A wide tree, listed on several threads: every entry under its own folder,
// with the names, paths and kinds a plain walk of the folders gives.
TEST(FolderView, EveryEntryUnderItsFolder)
{
    QTemporaryDir tmp;
    const QString top = tmp.path() + QStringLiteral("/app");
    // Gives 6 * 6 * 4 = 144 files, each in a folder of its own. The name carries a * b, so a = 2,
    // b = 3, c = 1 makes f2/G3/h1/doc6.pdf, and many folders hold equal names that only the path
    // tells apart.
    for (int a = 0; a < 6; ++a)
        for (int b = 0; b < 6; ++b)
            for (int c = 0; c < 4; ++c)
                Touch(top + QStringLiteral("/f%1/G%2/h%3/doc%4.pdf").arg(a).arg(b).arg(c).arg(a * b));
    // Equal apart from case, so the order between them rests on the second rule, the exact name,
    // which puts "Same.txt" first. This too needs a file system that respects case.
    Touch(top + "/f1/Same.txt");
    Touch(top + "/f1/same.txt");
    QDir().mkpath(top + "/f2/empty");
    // Three kinds of link: to a folder, to a file and to nothing. The first must not be entered,
    // or the content of f1 would appear twice.
    QFile::link(top + "/f1", top + "/f3/folder-link");
    QFile::link(top + "/f1/Same.txt", top + "/f3/file-link");
    QFile::link(top + "/gone", top + "/f3/dangling");

    // The walk the view must match: entries by name without case, then by name;
    // links are listed and never entered.
    std::function<void(const QString&, const QString&, QStringList&)> walk =
        [&walk](const QString& folder, const QString& indent, QStringList& out) {
            // Hidden adds the dot names, and System is what makes Qt list a link whose target is
            // missing. Without it "dangling" would be absent from the expected list.
            QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                               | QDir::NoDotAndDotDot);
            // Lower case decides first, and the exact name breaks a tie, so the order is the same
            // on each run.
            std::sort(entries.begin(), entries.end(), [](const QFileInfo& x, const QFileInfo& y) {
                const int c = x.fileName().toLower().compare(y.fileName().toLower());
                return c != 0 ? c < 0 : x.fileName() < y.fileName();
            });
            for (const QFileInfo& e : entries) {
                // A line carries depth, name, kind and full path. An entry put under the wrong
                // folder therefore differs even when its name is right.
                out << indent + e.fileName() + (e.isDir() ? QStringLiteral("/ ") : QStringLiteral(" "))
                        + folder + QLatin1Char('/') + e.fileName();
                // A link to a folder passes isDir, so it is written as a folder, but it must be
                // kept from the recursion.
                if (e.isDir() && !e.isSymLink())
                    walk(folder + QLatin1Char('/') + e.fileName(), indent + QLatin1Char(' '), out);
            }
        };
    QStringList want;
    walk(top, QString(), want);

    TTree t;
    TFlags f;
    TFolderViewInputs in;
    in.Region = QStringLiteral("us");
    // No handlers are bound in this test: the names come from the records and the order from the
    // builder.
    BuildFolderViewTree(&t.tree, top, in, f.Ptrs());
    const PVirtualNode root = t.tree.GetFirst();
    ASSERT_TRUE(root);
    QStringList got;
    // Writes the same line format as the walk, so the two lists can be compared directly. A record
    // with folder info is a folder; otherwise its file info is read.
    std::function<void(PVirtualNode, const QString&)> dump = [&](PVirtualNode n, const QString& indent) {
        for (PVirtualNode c = t.tree.GetFirstChild(n); c; c = t.tree.GetNextSibling(c)) {
            const TItemNodeInfo* r = Rec(&t.tree, c);
            if (r->PhysicsFolderInfo)
                got << indent + r->PhysicsFolderInfo->FolderName + QStringLiteral("/ ")
                        + r->PhysicsFolderInfo->LongFolderName;
            else
                got << indent + r->PhysicsFileInfo->FileName + QLatin1Char(' ') + r->PhysicsFileInfo->LongFileName;
            dump(c, indent + QLatin1Char(' '));
        }
    };
    dump(root, QString());
    EXPECT_EQ(got, want);
    // Counts the entries independently of both walks, so an omission they shared would be noticed:
    // 42 outer folders, 144 inner ones, 144 documents, the two Same files, the empty folder and
    // three links, 336 in all without the root.
    EXPECT_EQ(got.size(), 6 + 36 + 144 + 144 + 2 + 1 + 3);
}

TEST(FolderView, HandlersAndMouseDown)
{
    TTree t;
    t.h.BindFolderView(&t.tree);
    PVirtualNode folder, file;
    AddPhysicalFolderNode(&t.tree, nullptr, "/x/a", "a", &folder);
    TItemNodeInfo* fr = AddPhysicalFileNode(&t.tree, folder, "/x/a/f.pdf", "f.pdf", &file);
    EXPECT_EQ(t.tree.GetImageIndex(folder, ikState, 0), FolderViewImage::FolderClosed);
    // The folder has a child, and its icon changes with the expanded state alone.
    t.tree.SetExpanded(folder, true);
    EXPECT_EQ(t.tree.GetImageIndex(folder, ikState, 0), FolderViewImage::FolderOpen);
    // Just the state icon is supplied; the normal kind gets -1, meaning no image.
    EXPECT_EQ(t.tree.GetImageIndex(file, ikNormal, 0), -1);
    EXPECT_EQ(t.Text(file), QStringLiteral("f.pdf"));
    // A shared file is fuchsia unless focused.
    fr->PhysicsFileInfo->referSameFile = true;
    TVTCanvas canvas;
    bool d = true;
    t.h.VSTFolderDrawText(&t.tree, canvas, file, 0, QString(), QRect(), d);
    EXPECT_EQ(canvas.FontColor, QColor(255, 0, 255));
    // Expand/Collapse All follow the pressed node.
    bool enabled = true;
    t.h.SetExpandButtonsEnabled = [&](bool on) { enabled = on; };
    // The press handler both moves the focus and switches the buttons: off for a file, which has
    // nothing to expand, and on for a folder. A press beside the nodes arrives as null and clears
    // the focus.
    t.h.FolderNodePressed(&t.tree, file);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(t.tree.FocusedNode(), file);
    t.h.FolderNodePressed(&t.tree, folder);
    EXPECT_TRUE(enabled);
    t.h.FolderNodePressed(&t.tree, nullptr);
    EXPECT_EQ(t.tree.FocusedNode(), nullptr);
}
