// Export Baseline Sequence over the sample applications: the written sequence
// "0000" (its references, lifecycle, sequence numbers and, where the format's
// DTDs are at hand, its validity), paths that would leave the folder, and a
// folder that cannot be written.
#include "core/folders/folders.h"
#include "core/model/applicationinfo.h"
#include "core/xml/xmldom.h"
#include "mainwindow/mainmessages.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/tocpopup.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "treeviews/baselineexport.h"

#include "../common/filesizelimit.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QMenu>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <libxml/parser.h>
#include <libxml/valid.h>

#include <csignal>
#include <cstdarg>
#include <sys/resource.h>
#include <filesystem>
#include <cstdio>

namespace {

// The folder of the format's DTDs (outside the project); empty: no validity check.
QString DtdFolder()
{
    // The environment variable wins over the path set at build time. When both are empty the
    // caller leaves out the validity check.
    const QString env = qEnvironmentVariable("CORVANE_FORMAT_DTD_DIR");
    return env.isEmpty() ? QStringLiteral(CORVANE_FORMAT_DTD_DIR) : env;
}

// Error callback in the printf form that libxml2 calls; ctx is the userData set on the validation
// context, here the QString that gathers the messages.
void CollectValidityError(void* ctx, const char* msg, ...)
{
    va_list args;
    va_start(args, msg);
    // vsnprintf cuts a longer message to 1023 bytes and a terminator, so it cannot run past the
    // buffer. Text is appended because one validation can report several errors.
    char buf[1024];
    vsnprintf(buf, sizeof buf, msg, args);
    va_end(args);
    *static_cast<QString*>(ctx) += QString::fromUtf8(buf);
}

// Validity of a written file against a DTD file: empty when valid, else libxml2's messages.
QString ValidateAgainst(const QString& file, const QString& dtdFile)
{
    // Failures to read the DTD or the document also come back as text, so a caller that compares
    // with an empty string does not take them for validity.
    QString messages;
    xmlDtdPtr dtd = xmlParseDTD(nullptr, reinterpret_cast<const xmlChar*>(dtdFile.toUtf8().constData()));
    if (!dtd)
        return QStringLiteral("DTD not read: ") + dtdFile;
    // XML_PARSE_NONET keeps libxml2 off the network while it reads the file. The DTD to check
    // against is the one parsed above, not one the document names.
    xmlDocPtr doc = xmlReadFile(file.toUtf8().constData(), nullptr, XML_PARSE_NONET);
    if (!doc) {
        xmlFreeDtd(dtd);
        return QStringLiteral("not well formed: ") + file;
    }
    xmlValidCtxtPtr ctxt = xmlNewValidCtxt();
    // Has to be set before xmlValidateDtd runs, as the callback casts this pointer back to a
    // QString.
    ctxt->userData = &messages;
    ctxt->error = CollectValidityError;
    ctxt->warning = nullptr;
    const int ok = xmlValidateDtd(ctxt, doc, dtd);
    xmlFreeValidCtxt(ctxt);
    xmlFreeDoc(doc);
    xmlFreeDtd(dtd);
    // The fixed word "invalid" covers a failure that left no message; an empty result would read
    // as valid.
    return ok ? QString() : (messages.isEmpty() ? QStringLiteral("invalid") : messages);
}

// Finds leaves at any depth, so the same helper serves the index file and the regional files.
QList<TXmlNode> Leaves(const TXmlDocument& doc) { return doc.SelectNodes(QStringLiteral("//leaf")); }

// Gives each test a new main window with an emptied data folder but no application yet: tests call
// Open, or OpenApp for a prepared copy, before they export.
class BaselineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetAppDirOverride(QStringLiteral(CORVANE_PROGRAM_DATA));
        QDir(GetDataFolder()).removeRecursively();
        QDir().mkpath(GetDataFolder());
        // Records the text and answers mrOk, so a test can check how many messages a command
        // showed and what they said.
        SetMainMessageDlgHook([this](const QString& msg, const QString&, TMsgDlgType, TMsgDlgButtons, bool) {
            Messages.append(msg);
            return mrOk;
        });
        Frm = std::make_unique<TFrmMain>(QStringList{});
    }
    void TearDown() override
    {
        // The hooks set by tests capture local variables by reference, and those are gone when
        // TearDown runs, so the hook is dropped before anything else.
        ExportBaselineFolderHook() = {};
        Frm.reset();
        SetMainMessageDlgHook({});
        SetAppDirOverride(QString());
    }
    void Open(const char* sample)
    {
        Frm->OpenApp(QStringLiteral(CORVANE_SAMPLES) + QLatin1Char('/') + QLatin1String(sample));
        ASSERT_NE(Frm->VSTeCTDTOC->Tree()->GetFirst(), nullptr);
    }
    TBaselineExportResult Export(const QString& folder)
    {
        // The export expects its folder with a trailing slash; a sample such as eu-app then lands
        // in a folder of that name below it.
        return ExportCurrentView(folder + QLatin1Char('/'), *Frm->Parser(), false, {});
    }
    // Every leaf reference of the file points at a file below the export root.
    void ExpectReferencesResolve(const QString& xmlFile, const QString& root)
    {
        TXmlDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(xmlFile)) << xmlFile.toStdString();
        // References are relative to the file that holds them, so those of m1/eu-regional.xml are
        // resolved from m1 and those of index.xml from the root.
        const QDir base = QFileInfo(xmlFile).absoluteDir();
        for (const TXmlNode& leaf : Leaves(doc)) {
            const QString href = leaf.Attribute(QStringLiteral("xlink:href"));
            // cleanPath folds ".." away, so the prefix check below judges the place a reference
            // really leads to.
            const QString target = QDir::cleanPath(base.filePath(href));
            EXPECT_TRUE(QFileInfo(target).isFile()) << href.toStdString();
            // The slash is part of the prefix; without it a sibling folder such as eu-app2 would
            // also pass as being inside eu-app.
            EXPECT_TRUE(target.startsWith(root + QLatin1Char('/'))) << target.toStdString();
            // A baseline has nothing before it to change, so a written leaf is "new" and no longer
            // carries a link to a modified file or the internal container_file attribute.
            EXPECT_EQ(leaf.Attribute(QStringLiteral("operation")), QLatin1String("new"));
            EXPECT_FALSE(leaf.HasAttribute(QStringLiteral("modified-file")));
            EXPECT_FALSE(leaf.HasAttribute(QStringLiteral("container_file")));
        }
    }
    QStringList DocumentsBelow(const QString& root)
    {
        QStringList files;
        for (QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            const QString f = it.next();
            // Leaves out index.xml and the regional file, which the export writes itself, but
            // counts XML below m5, where an XML file can be a copied document.
            if (!f.endsWith(QLatin1String(".xml")) || f.contains(QLatin1String("/m5/")))
                files << QDir(root).relativeFilePath(f);
        }
        files.sort();
        return files;
    }

    // Filled by the message hook. Tests clear it just before the command whose messages they want
    // to count.
    QStringList Messages;
    std::unique_ptr<TFrmMain> Frm;
};

TEST_F(BaselineTest, EuApplicationBecomesOneValidSequence)
{
    Open("eu-app");
    QTemporaryDir out;
    const TBaselineExportResult r = Export(out.path());
    ASSERT_TRUE(r.Written) << r.Problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(r.Problems.isEmpty()) << r.Problems.join(QLatin1Char('\n')).toStdString();
    const QString root = QDir(out.path()).filePath(QStringLiteral("eu-app"));
    EXPECT_EQ(r.Root, root);
    const QString index = root + QStringLiteral("/index.xml");
    const QString regional = root + QStringLiteral("/m1/eu-regional.xml");
    ExpectReferencesResolve(index, root);
    ExpectReferencesResolve(regional, root);

    // Replaced, deleted and "delete" leaves are gone; their successors point at their own copies.
    TXmlDocument backbone;
    ASSERT_TRUE(backbone.LoadFromFile(index));
    // Gathered once from the written index, so the checks below can ask both for leaves that must
    // be gone and for leaves that must stay.
    QStringList ids;
    for (const TXmlNode& leaf : Leaves(backbone))
        ids << leaf.Attribute(QStringLiteral("ID"));
    for (const char* gone : {"vlz0000-m3-s44-batches", "vlz0001-m3-s44-batches", "vlz0000-m3-p83-stab-data",
                             "vlz0002-m3-p83-stab-data-del"})
        EXPECT_FALSE(ids.contains(QLatin1String(gone))) << gone;
    const TXmlNode batches = backbone.SelectSingleNode(QStringLiteral("//leaf[@ID='vlz0002-m3-s44-batches']"));
    ASSERT_TRUE(batches);
    // A copied document sits under its module folder and then under its full path with the
    // sequence: a file at 0002/m3/32-body-data goes to m3/0002/m3/32-body-data. Equal paths from
    // different sequences therefore do not collide.
    EXPECT_TRUE(batches.Attribute(QStringLiteral("xlink:href")).startsWith(QLatin1String("m3/0002/m3/32-body-data/")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/m3/0000/m3/32-body-data/32s-drug-sub/"
                                                         "veltrazolide-kestrel-fine-chemicals/32s4-contr-drug-sub/"
                                                         "32s44-batch-anal/substance-batches.pdf")));
    // Appends stay beside what they append to.
    EXPECT_TRUE(ids.contains(QLatin1String("vlz0000-m25-clin-over")));
    EXPECT_TRUE(ids.contains(QLatin1String("vlz0003-m25-clin-over-add2")));

    // The regional file's leaf carries the checksum of the file written.
    const QList<TXmlNode> pointers = backbone.SelectNodes(QStringLiteral("//leaf[@xlink:href='m1/eu-regional.xml']"));
    // One pointer and no more: the regional files of the four sequences have to end up as a single
    // leaf.
    ASSERT_EQ(pointers.size(), 1);
    QFile written(regional);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The export rewrites the regional file, so a checksum carried over from the source leaf would
    // not match; it has to be taken from the new bytes.
    EXPECT_EQ(pointers[0].Attribute(QStringLiteral("checksum")),
              QString::fromLatin1(QCryptographicHash::hash(written.readAll(), QCryptographicHash::Md5).toHex()));

    // The newest sequence's envelope, numbered "0000"; the replaced module-1 document goes.
    TXmlDocument m1;
    ASSERT_TRUE(m1.LoadFromFile(regional));
    const QList<TXmlNode> envelopes = m1.SelectNodes(QStringLiteral("/eu:eu-backbone/eu-envelope"));
    // Guards the loop below, which would pass without a check if the envelope were missing.
    ASSERT_EQ(envelopes.size(), 1);
    for (const TXmlNode& s : m1.SelectNodes(QStringLiteral("/eu:eu-backbone/eu-envelope/envelope/sequence")))
        EXPECT_EQ(s.Text(), QLatin1String("0000"));
    // The same replace rule seen in module 1: the leaf from 0002 stays and the one it replaced
    // from 0000 is gone.
    EXPECT_TRUE(m1.SelectSingleNode(QStringLiteral("//leaf[@ID='vlz0002-m1-pi-en']")));
    EXPECT_FALSE(m1.SelectSingleNode(QStringLiteral("//leaf[@ID='vlz0000-m1-pi-en']")));

    // Exactly the shown documents were copied.
    int referenced = 0;
    for (const QString& f : {index, regional}) {
        TXmlDocument d;
        d.LoadFromFile(f);
        referenced += Leaves(d).size();
    }
    // The index leaf that points at eu-regional.xml is no copied document, so it is taken off the
    // sum before the comparison.
    const int regionalPointers = backbone.SelectNodes(QStringLiteral("//leaf[@xlink:href='m1/eu-regional.xml']")).size();
    EXPECT_EQ(DocumentsBelow(root).size(), referenced - regionalPointers);
    EXPECT_EQ(r.Documents, referenced - regionalPointers);

    // Stands last because the skip ends the test: the checks above have run by then, and just the
    // validity check depends on the DTD folder.
    const QString dtds = DtdFolder();
    if (dtds.isEmpty())
        GTEST_SKIP() << "no DTD folder (CORVANE_FORMAT_DTD_DIR): validity not checked";
    EXPECT_EQ(ValidateAgainst(index, dtds + QStringLiteral("/ich-ectd-3-2.dtd")), QString());
    EXPECT_EQ(ValidateAgainst(regional, dtds + QStringLiteral("/eu-m1-3.0.1/eu-regional.dtd")), QString());
}

TEST_F(BaselineTest, UsReplaceKeepsOnlyTheNewerDocument)
{
    Open("us-app");
    QTemporaryDir out;
    const TBaselineExportResult r = Export(out.path());
    ASSERT_TRUE(r.Written) << r.Problems.join(QLatin1Char('\n')).toStdString();
    const QString root = QDir(out.path()).filePath(QStringLiteral("us-app"));
    ExpectReferencesResolve(root + QStringLiteral("/index.xml"), root);
    ExpectReferencesResolve(root + QStringLiteral("/m1/us-regional.xml"), root);
    TXmlDocument m1;
    ASSERT_TRUE(m1.LoadFromFile(root + QStringLiteral("/m1/us-regional.xml")));
    const QList<TXmlNode> numbers = m1.SelectNodes(QStringLiteral("//sequence-number"));
    // Without a number in the file the loop below would check nothing and still pass.
    ASSERT_FALSE(numbers.isEmpty());
    for (const TXmlNode& n : numbers)
        EXPECT_EQ(n.Text(), QLatin1String("0000"));
    // The replaced document of 0000 is neither listed nor copied; its successor is.
    TXmlDocument backbone;
    ASSERT_TRUE(backbone.LoadFromFile(root + QStringLiteral("/index.xml")));
    EXPECT_FALSE(backbone.SelectSingleNode(QStringLiteral("//leaf[@ID='crx0000-m3-p1-desc-comp']")));
    EXPECT_TRUE(backbone.SelectSingleNode(QStringLiteral("//leaf[@ID='crx0001-m3-p1-desc-comp']")));
    const QStringList docs = DocumentsBelow(root);
    EXPECT_TRUE(docs.contains(QStringLiteral(
        "m3/0001/m3/32-body-data/32p-drug-prod/corimavex-injection/32p1-desc-comp/description-and-composition.pdf")));
    // Other documents of 0000 may well be copied; just the replaced description under m3/0000 must
    // not be there.
    for (const QString& d : docs)
        EXPECT_FALSE(d.startsWith(QLatin1String("m3/0000/")) && d.endsWith(QLatin1String("description-and-composition.pdf")));
}

TEST_F(BaselineTest, NewestSequenceGivesTheUtilFolderAndASecondExportKeepsTheFiles)
{
    QTemporaryDir work;
    // Works on a copy, because the test adds util files to the sequences and the sample folder is
    // shared with other tests.
    const QString app = work.filePath(QStringLiteral("eu-app"));
    std::filesystem::copy(QStringLiteral(CORVANE_SAMPLES "/eu-app").toStdString(), app.toStdString(),
                          std::filesystem::copy_options::recursive);
    // Creates the parent folders before opening, as QFile does not make them and the util folders
    // may not exist in the copy.
    const auto put = [](const QString& file, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // The bytes name their source, so the check on the written file shows which sequence it came
    // from.
    put(app + QStringLiteral("/0003/util/dtd/ich-ectd-3-2.dtd"), "newest");
    put(app + QStringLiteral("/0003/util/style/ectd-2-0.xsl"), "style");
    // Present in the oldest sequence alone. Its absence from the result shows that util is taken
    // whole from the newest sequence and not merged over all of them.
    put(app + QStringLiteral("/0000/util/dtd/old-only.dtd"), "oldest");
    Frm->OpenApp(app);
    ASSERT_NE(Frm->VSTeCTDTOC->Tree()->GetFirst(), nullptr);

    QTemporaryDir out;
    const TBaselineExportResult first = Export(out.path());
    ASSERT_TRUE(first.Written);
    const QString root = QDir(out.path()).filePath(QStringLiteral("eu-app"));
    QFile dtd(root + QStringLiteral("/util/dtd/ich-ectd-3-2.dtd"));
    ASSERT_TRUE(dtd.open(QIODevice::ReadOnly));
    EXPECT_EQ(dtd.readAll(), QByteArray("newest"));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/util/style/ectd-2-0.xsl")).isFile());
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/util/dtd/old-only.dtd")));
    // Gives the zero after the second export its meaning: the first run did copy documents.
    EXPECT_GT(first.Documents, 0);

    // Into the same folder again: the documents there stay, the two files are written anew.
    const TBaselineExportResult second = Export(out.path());
    EXPECT_TRUE(second.Written);
    // Documents counts the files copied in this run, not the files listed. With the targets
    // already there it is 0, and the export still counts as written without problems.
    EXPECT_EQ(second.Documents, 0);
    EXPECT_TRUE(second.Problems.isEmpty());
}

TEST_F(BaselineTest, DocumentPathsThatLeaveTheFolderAreRefused)
{
    Open("eu-app");
    // The test alters a leaf of the loaded model directly, since the hostile paths do not occur in
    // the sample.
    TSubmissionInfo* seq = Frm->Parser()->ApplicationInfo->GetSubmissionByIndex(0);
    TLeafInfo* leaf = nullptr;
    // The walk does not stop at the first match, so the last "new" leaf of the sequence is used. A
    // new leaf is needed because a delete leaf is not exported.
    for (const PItemNodeInfo rec : seq->ItemNodeInfoList)
        if (rec->NodeType == ntLeaf && rec->LeafInfo && rec->LeafInfo->operation == QLatin1String("new"))
            leaf = rec->LeafInfo;
    ASSERT_NE(leaf, nullptr);
    const QString saved = leaf->relativePath;
    // Refused, or kept inside the folder.
    const std::pair<const char*, int> cases[] = {
        {"0003/../../../escape.pdf", 1}, {"../../../escape.pdf", 1}, {"/tmp/escape.pdf", 0}};
    // The number is the count of problems expected. Both paths that climb out are refused and
    // reported; the absolute path gives 0, as it is taken as a path below the export root.
    for (const auto& c : cases) {
        const char* hostile = c.first;
        QTemporaryDir out;
        // Two levels down, so an escape could still be found: from a/b/eu-app the path
        // ../../../escape.pdf would end in the temporary folder itself, which the walk below
        // covers.
        const QString inner = out.filePath(QStringLiteral("a/b"));
        QDir().mkpath(inner);
        leaf->relativePath = QLatin1String(hostile);
        const TBaselineExportResult r = Export(inner);
        // A refused document is reported in Problems but does not stop the rest, so the sequence
        // still counts as written.
        EXPECT_TRUE(r.Written) << hostile;
        EXPECT_EQ(r.Problems.size(), c.second) << hostile << r.Problems.join(QLatin1Char('\n')).toStdString();
        for (QDirIterator it(out.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            EXPECT_TRUE(it.next().startsWith(inner + QStringLiteral("/eu-app/"))) << hostile;
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/escape.pdf")));
    }
    // The path was changed in the window's own model, so it is put back once the cases are
    // through.
    leaf->relativePath = saved;
}

TEST_F(BaselineTest, FolderThatCannotBeWrittenIsAFailure)
{
    Open("eu-app");
    QTemporaryDir out;
    // A file where the folder would have to be: no one can create folders below it.
    const QString blocker = out.filePath(QStringLiteral("file"));
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Closed at once, as the file needs no content; it is enough that its path is taken by
    // something that is not a folder.
    f.close();
    const TBaselineExportResult r = Export(blocker);
    EXPECT_FALSE(r.Written);
    EXPECT_FALSE(r.Problems.isEmpty());

    // The menu command says so, and nothing else.
    TVirtualStringTree* toc = Frm->VSTeCTDTOC->Tree();
    toc->SetFocusedNode(toc->GetFirstChild(toc->GetFirst())); // the current view
    QString title;
    // Takes the place of the folder dialog: it notes the title it is given and returns the blocked
    // path as the user's choice.
    ExportBaselineFolderHook() = [&title, blocker](const QString& t) {
        title = t;
        return blocker;
    };
    // Drops messages from opening the application, so that the count of one below belongs to the
    // command alone.
    Messages.clear();
    // Through the tree menu's item.
    TocPopupOpening(*Frm);
    QAction* item = Frm->pmTOCPopup->findChild<QAction*>(QStringLiteral("mniExportCurrentView"));
    ASSERT_NE(item, nullptr);
    // The item's state is set when the menu opens, from the focused node, so the focus and the
    // opening call both have to come before this check.
    EXPECT_TRUE(item->isEnabled());
    item->trigger();
    EXPECT_EQ(title, QLatin1String("Export Baseline Sequence"));
    // Fatal on purpose, as the next line reads Messages[0].
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].contains(QLatin1String("could not be written"))) << Messages[0].toStdString();

    // Into a writable folder: no message at all.
    ExportBaselineFolderHook() = [&out](const QString&) { return out.filePath(QStringLiteral("ok")); };
    // The folder is made before the command runs, so this pass differs from the blocked one just
    // in that the target can be written.
    QDir().mkpath(out.filePath(QStringLiteral("ok")));
    Messages.clear();
    Frm->mniExportCurrentViewClick();
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(QFileInfo(out.filePath(QStringLiteral("ok/eu-app/index.xml"))).isFile());
}

// Every file below a folder, hidden ones too, as "md5  relative path" lines in path order.
static QString TreeListing(const QString& root)
{
    // A QMap keeps its keys sorted, so the text has a fixed order whatever order the directory
    // walk returns the files in.
    QMap<QString, QString> sums;
    for (QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories); it.hasNext();) {
        const QString f = it.next();
        QFile file(f);
        QCryptographicHash md5(QCryptographicHash::Md5);
        if (file.open(QIODevice::ReadOnly))
            md5.addData(&file);
        // A file that cannot be opened still gets a line, so it shows up as a difference instead
        // of dropping out of the listing.
        sums.insert(QDir(root).relativeFilePath(f), file.isOpen() ? QString::fromLatin1(md5.result().toHex())
                                                                   : QStringLiteral("unreadable"));
    }
    QString text;
    for (auto it = sums.cbegin(); it != sums.cend(); ++it)
        text += it.value() + QStringLiteral("  ") + it.key() + QLatin1Char('\n');
    return text;
}

TEST_F(BaselineTest, MenuCommandWritesTheKeptTreeByteForByte)
{
    // Opened first, so a missing list ends the test before anything is exported.
    QFile kept(QStringLiteral(CORVANE_TEST_DATA "/baseline/eu-app.md5"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    Open("eu-app");
    QTemporaryDir out;
    ExportBaselineFolderHook() = [&out](const QString&) { return out.path(); };
    TVirtualStringTree* toc = Frm->VSTeCTDTOC->Tree();
    // The first child of the root is the current view; the menu command works on the focused node.
    toc->SetFocusedNode(toc->GetFirstChild(toc->GetFirst()));
    TocPopupOpening(*Frm);
    QAction* item = Frm->pmTOCPopup->findChild<QAction*>(QStringLiteral("mniExportCurrentView"));
    ASSERT_NE(item, nullptr);
    item->trigger();
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(QLatin1Char('\n')).toStdString();
    // Nothing beside the export root, nothing in it but the kept files.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("eu-app")});
    // One comparison of the whole text catches a missing file, an extra one and a changed byte
    // alike.
    EXPECT_EQ(TreeListing(out.filePath(QStringLiteral("eu-app"))).toStdString(), kept.readAll().toStdString());
}

// The kept list as path -> MD5.
static QMap<QString, QString> KeptSums()
{
    // If the list cannot be opened the map stays empty, which the caller notices by its size.
    QMap<QString, QString> sums;
    QFile kept(QStringLiteral(CORVANE_TEST_DATA "/baseline/eu-app.md5"));
    if (kept.open(QIODevice::ReadOnly))
        for (const QString& line : QString::fromUtf8(kept.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            sums.insert(line.mid(34), line.left(32));
    return sums;
}

TEST_F(BaselineTest, FailedCopiesLeaveNothingHalfWrittenAndExistingTargetsStay)
{
    const QMap<QString, QString> kept = KeptSums();
    // Fixes the number of files the sums below are worked out from, and fails early when the list
    // could not be read.
    ASSERT_EQ(kept.size(), 22);
    Open("eu-app");
    QTemporaryDir out;
    const QString root = QDir(out.path()).filePath(QStringLiteral("eu-app"));
    // A target already there (a small document the copy would place) stays as it is.
    const QString there = QStringLiteral("m1/0000/m1/eu/12-form/ema/ema-form.pdf");
    QDir().mkpath(QFileInfo(root + QLatin1Char('/') + there).absolutePath());
    QFile placed(root + QLatin1Char('/') + there);
    ASSERT_TRUE(placed.open(QIODevice::WriteOnly));
    // These bytes do not match the kept sum, so an export that overwrote the file would be
    // noticed.
    placed.write("already here");
    placed.close();
    // Checks that what lies below the root is either the file placed by the test or a complete
    // file with its kept sum. A partial copy or a leftover temporary file fails, and the number of
    // copied documents must agree with the count passed in.
    const auto expectCompleteFiles = [&](int documents) {
        int found = 0;
        for (QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString f = it.next();
            const QString rel = QDir(root).relativeFilePath(f);
            QFile file(f);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            if (rel == there) {
                EXPECT_EQ(file.readAll(), QByteArray("already here"));
                continue;
            }
            ASSERT_TRUE(kept.contains(rel)) << "left behind: " << rel.toStdString();
            EXPECT_EQ(QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex()),
                      kept.value(rel))
                << rel.toStdString();
            // The two XML files are compared by sum but not counted, because Documents covers just
            // the copied documents.
            if (!rel.endsWith(QLatin1String("index.xml")) && !rel.endsWith(QLatin1String("eu-regional.xml")))
                ++found;
        }
        EXPECT_EQ(found, documents);
    };

    // Writes past 1,300 bytes fail: the larger documents and both XML files cannot be written.
    TBaselineExportResult failed;
    {
        // The limit belongs to this block. It has to be gone before the second export, which must
        // be able to write the larger files.
        TFileSizeLimit limit(1300);
        ASSERT_TRUE(limit.Ok());
        failed = Export(out.path());
    }
    // Small documents still get through, so Documents is above zero although the export as a whole
    // failed for want of its XML files.
    EXPECT_FALSE(failed.Written);
    EXPECT_GE(failed.Problems.size(), 6);
    EXPECT_GT(failed.Documents, 5);
    // A document above the limit must not be there at all, not even in part: a second run keeps
    // existing targets and would leave a cut file in place.
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/m1/0002/m1/eu/responses/ema/responses-d120.pdf")));
    expectCompleteFiles(failed.Documents);

    // Again without the limit: the rest is placed, the files there are kept.
    const TBaselineExportResult second = Export(out.path());
    EXPECT_TRUE(second.Written) << second.Problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(second.Problems.isEmpty());
    // Of the 22 kept files, 3 are in neither count: the form placed by the test and the two XML
    // files. The two runs together must copy the other 19, each of them once.
    EXPECT_EQ(failed.Documents + second.Documents, kept.size() - 3);
    expectCompleteFiles(failed.Documents + second.Documents);
}

// ---------------------------------------------------------------- the rewrites alone

struct TSequenceNumberCase
{
    // Region and Version choose where the number is looked for in Xml; XPath then finds the
    // element whose text must equal Expected.
    const char* Region;
    const char* Version;
    const char* Xml;
    const char* XPath;
    const char* Expected;
};

TEST(BaselineSequenceNumbers, ByRegionAndVersion)
{
    // The number is replaced only at the place that belongs to the region and version. The 2.01
    // layout given as 3.3 keeps 0007, and kr keeps 0009. For jp just the part after the hyphen
    // changes, so ABC-0005 becomes ABC-0000, while X, which has no hyphen, becomes 0000 as a
    // whole.
    const TSequenceNumberCase cases[] = {
        {"us", "2.01",
         "<fda-regional:fda-regional><admin><application-information><submission><sequence-number>0007"
         "</sequence-number></submission></application-information></admin></fda-regional:fda-regional>",
         "//sequence-number", "0000"},
        {"us", "3.3",
         "<fda-regional:fda-regional><admin><application-set><application><submission-information>"
         "<sequence-number>0007</sequence-number></submission-information></application></application-set></admin>"
         "</fda-regional:fda-regional>",
         "//sequence-number", "0000"},
        {"us", "3.3", // the older place is not the 3.3 one
         "<fda-regional:fda-regional><admin><application-information><submission><sequence-number>0007"
         "</sequence-number></submission></application-information></admin></fda-regional:fda-regional>",
         "//sequence-number", "0007"},
        {"ca", "2.1",
         "<hcsc:ectd><introduction><ectd-submission-info><sequence-number>0004</sequence-number>"
         "</ectd-submission-info></introduction></hcsc:ectd>",
         "//sequence-number", "0000"},
        {"ca", "2.2",
         "<hcsc_ectd><ectd-regulatory-transaction-information><sequence-number>0004</sequence-number>"
         "</ectd-regulatory-transaction-information></hcsc_ectd>",
         "//sequence-number", "0000"},
        {"jp", "1.0", "<universal><document-identifier><doc-id>ABC-0005</doc-id></document-identifier></universal>",
         "//doc-id", "ABC-0000"},
        {"jp", "1.0", "<universal><document-identifier><doc-id>X</doc-id></document-identifier></universal>",
         "//doc-id", "0000"},
        {"ch", "1.4", "<ch:ch-backbone><ch-envelope><envelope><ectd-sequence>0009</ectd-sequence></envelope>"
                      "</ch-envelope></ch:ch-backbone>",
         "//ectd-sequence", "0000"},
        {"za", "2.1", "<mcc:za-backbone><za-envelope><ectd-sequence>0009</ectd-sequence></za-envelope>"
                      "</mcc:za-backbone>",
         "//ectd-sequence", "0000"},
        {"th", "1.0", "<th_ectd><envelope><sequence>0009</sequence></envelope></th_ectd>", "//sequence", "0000"},
        {"kr", "1.0", "<kr><envelope><sequence>0009</sequence></envelope></kr>", "//sequence", "0009"},
    };
    for (const TSequenceNumberCase& c : cases) {
        TXmlDocument doc;
        ASSERT_TRUE(doc.LoadFromText(QString::fromUtf8(c.Xml))) << c.Xml;
        // Changes the document in place, so the check that follows reads the same object.
        SetBaselineSequenceNumbers(doc, QLatin1String(c.Region), QLatin1String(c.Version));
        EXPECT_EQ(doc.SelectSingleNode(QLatin1String(c.XPath)).Text(), QLatin1String(c.Expected))
            << c.Region << " " << c.Version;
    }
    // eu and gc: every envelope.
    TXmlDocument eu;
    // Two envelopes are needed here, as one alone could not tell a rewrite of the first from a
    // rewrite of them all.
    ASSERT_TRUE(eu.LoadFromText(QStringLiteral(
        "<eu:eu-backbone><eu-envelope><envelope><sequence>0003</sequence></envelope>"
        "<envelope><sequence>0003</sequence></envelope></eu-envelope></eu:eu-backbone>")));
    SetBaselineSequenceNumbers(eu, QStringLiteral("eu"), QStringLiteral("3.0.1"));
    for (const TXmlNode& s : eu.SelectNodes(QStringLiteral("//sequence")))
        EXPECT_EQ(s.Text(), QLatin1String("0000"));
}

TEST(BaselineRewrite, ReferencesOperationsAndGoneLeaves)
{
    // Leaves a and b share one href but come from sequences 0002 and 0001, so container_file is
    // what tells their targets apart.
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromText(QStringLiteral(
        "<ectd:ectd><m1-administrative-information-and-prescribing-information>"
        "<leaf ID='r' operation='new' xlink:href='m1/eu/eu-regional.xml' container_file='/a/app/0002/index.xml'/>"
        "</m1-administrative-information-and-prescribing-information>"
        "<m3-quality><leaf ID='a' operation='replace' modified-file='../0001/index.xml#b' "
        "xlink:href='m3/32/a.pdf' container_file='/a/app/0002/index.xml'/>"
        "<leaf ID='b' operation='new' xlink:href='m3/32/a.pdf' container_file='/a/app/0001/index.xml'/>"
        "<leaf ID='d' operation='delete' modified-file='../0000/index.xml#c' container_file='/a/app/0002/index.xml'/>"
        "</m3-quality></ectd:ectd>")));
    // The callback's value decides whether a leaf stays: b gets 16 and goes, r and a get 21 and
    // stay. Leaf d gets 21 as well and still goes, because its own operation is delete.
    RewriteBaselineBackbone(doc.DocumentElement(), [](const TXmlNode& leaf) -> quint8 {
        return leaf.Attribute(QStringLiteral("ID")) == QLatin1String("b") ? 16 : 21;
    });
    const QList<TXmlNode> leaves = doc.SelectNodes(QStringLiteral("//leaf"));
    ASSERT_EQ(leaves.size(), 2);
    // The pointer to the regional file loses its region folder and gets no sequence folder, since
    // the export writes that file straight into m1.
    EXPECT_EQ(leaves[0].Attribute(QStringLiteral("xlink:href")), QLatin1String("m1/eu-regional.xml"));
    // The container /a/app/0002/index.xml gives sequence 0002, so m3/32/a.pdf becomes
    // 0002/m3/32/a.pdf, and the module folder m3 is put in front.
    EXPECT_EQ(leaves[1].Attribute(QStringLiteral("xlink:href")), QLatin1String("m3/0002/m3/32/a.pdf"));
    EXPECT_EQ(leaves[1].Attribute(QStringLiteral("operation")), QLatin1String("new"));
    EXPECT_FALSE(leaves[1].HasAttribute(QStringLiteral("modified-file")));
    EXPECT_FALSE(leaves[1].HasAttribute(QStringLiteral("container_file")));

    TXmlDocument regional;
    ASSERT_TRUE(regional.LoadFromText(QStringLiteral(
        "<eu:eu-backbone><m1-eu><m1-0-cover><specific>"
        "<leaf ID='c' operation='replace' modified-file='x' xlink:href='10-cover/ema/c.pdf' "
        "container_file='/a/app/0001/m1/eu/eu-regional.xml'/></specific></m1-0-cover></m1-eu>"
        "<doc-content xlink:href='/a/app/0001/m1/jp/x.pdf'/>"
        "<item><property name='modified'>x</property><property name='operation'>replace</property></item>"
        "</eu:eu-backbone>")));
    RewriteBaselineRegional(regional.DocumentElement(), [](const TXmlNode&) -> quint8 { return 21; });
    const TXmlNode c = regional.SelectSingleNode(QStringLiteral("//leaf"));
    // The href is resolved from the container's folder, 0001/m1/eu, and gets no leading m1,
    // because the written regional file already lies in that folder.
    EXPECT_EQ(c.Attribute(QStringLiteral("xlink:href")), QLatin1String("0001/m1/eu/10-cover/ema/c.pdf"));
    EXPECT_EQ(c.Attribute(QStringLiteral("operation")), QLatin1String("new"));
    // An absolute path without a container_file is cut down to the part from the sequence folder
    // on: /a/app/0001/m1/jp/x.pdf becomes 0001/m1/jp/x.pdf.
    EXPECT_EQ(regional.SelectSingleNode(QStringLiteral("//doc-content")).Attribute(QStringLiteral("xlink:href")),
              QLatin1String("0001/m1/jp/x.pdf"));
    const QList<TXmlNode> properties = regional.SelectNodes(QStringLiteral("//property"));
    // The property named modified is removed and the one named operation is set to new, the same
    // treatment the leaf attributes get.
    ASSERT_EQ(properties.size(), 1);
    EXPECT_EQ(properties[0].Text(), QLatin1String("new"));
}

TEST(BaselineLayout, ModuleFolderAndRoot)
{
    // The module is the folder after the sequence: m3 in 0001/m3/32-body-data/a.pdf. The next case
    // shows that backslashes separate folders too.
    EXPECT_EQ(BaselineModuleFolder(QStringLiteral("0001/m3/32-body-data/a.pdf")), QLatin1String("m3"));
    EXPECT_EQ(BaselineModuleFolder(QStringLiteral("0001\\m1\\eu\\a.pdf")), QLatin1String("m1"));
    EXPECT_EQ(BaselineExportRoot(QStringLiteral("/out/"), QStringLiteral("app")), QLatin1String("/out/app"));
    // The application name has to stay one folder below the target. A bare ".." would lead out of
    // it and becomes "_".
    EXPECT_EQ(BaselineExportRoot(QStringLiteral("/out/"), QStringLiteral("..")), QLatin1String("/out/_"));
    // Slashes turn into "_", so a/../b ends as the single name a_.._b, in which the dots no longer
    // climb.
    EXPECT_EQ(BaselineExportRoot(QStringLiteral("/out/"), QStringLiteral("a/../b")), QLatin1String("/out/a_.._b"));
    // An empty name also becomes "_"; otherwise the root would be the chosen folder itself.
    EXPECT_EQ(BaselineExportRoot(QStringLiteral("/out/"), QString()), QLatin1String("/out/_"));
}

} // namespace
