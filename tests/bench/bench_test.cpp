// The generator of synthetic applications: same seed, same bytes; well-formed
// backbones with true checksums; lifecycle references that name live leaves of
// earlier sequences; every operation and the tricky chains present; the expected
// outcomes it records agree with an independent reading of the files; and the load
// benchmark reads back what was written.
#include <gtest/gtest.h>

#include "deepnesting.h"
#include "generator.h"
#include "load.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <functional>
#include <map>
#include <ostream>

namespace {

// The attributes as written in the file; an attribute that is absent becomes an empty string.
// readXml fills this by position, so the order of the fields must stay the same as the order of
// values there.
struct Leaf
{
    QString id, operation, checksum, href, modifiedFile;
};

// An empty error means the file was opened and parsed to its end. After a parse error the leaves
// found before it stay in the lists, so a caller must look at error before it relies on their
// number.
struct XmlFile
{
    QString path;
    QString error;
    QString rootName;
    QList<Leaf> leaves;
    QStringList docContentHrefs;
};

// Reads the file in one pass over its start elements, at whatever depth they lie, which keeps the
// leaves in document order. It never fails a test itself: problems go into error for the caller to
// judge.
XmlFile readXml(const QString& path)
{
    XmlFile r;
    r.path = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        r.error = "cannot open";
        return r;
    }
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        // Attributes are looked up by the qualified name as written, so a link counts only with
        // the prefix xlink. Element names are compared without prefix, while rootName keeps it
        // because the tests compare names such as ectd:ectd.
        const QXmlStreamAttributes a = xml.attributes();
        if (r.rootName.isEmpty())
            r.rootName = xml.qualifiedName().toString();
        if (xml.name() == u"leaf")
            r.leaves.append({a.value("ID").toString(), a.value("operation").toString(), a.value("checksum").toString(),
                             a.value("xlink:href").toString(), a.value("modified-file").toString()});
        else if (xml.name() == u"doc-content")
            r.docContentHrefs.append(a.value("xlink:href").toString());
    }
    // A parse error also makes atEnd() true, so the loop above ends on broken input and the reason
    // has to be asked for here.
    if (xml.hasError())
        r.error = QString("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
    return r;
}

// A file that cannot be opened gives the same empty array as an empty file; a caller that needs
// the difference must check for it.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Lowercase hex digits, compared as text with the stated checksums, so a checksum in capitals
// would not match.
std::string md5(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex().toStdString();
}

// Works on the text alone and does not ask whether the file exists. From /app/0001/index.xml the
// reference ../0000/index.xml becomes /app/0001/../0000/index.xml and then /app/0000/index.xml.
// The cleaned form matters because these paths serve as keys in App::byKey.
QString resolveFrom(const QString& xmlPath, const QString& href)
{
    return QDir::cleanPath(QFileInfo(xmlPath).absolutePath() + "/" + href);
}

// Every file below dir by relative path, with its bytes.
std::map<QString, QByteArray> snapshot(const QString& dir)
{
    // Relative paths as keys let applications in different folders be compared as whole maps.
    std::map<QString, QByteArray> files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[QDir(dir).relativeFilePath(path)] = readAll(path);
    }
    return files;
}

// One leaf of the application as read back from the files.
struct ReadLeaf
{
    // The index into App::sequences, not the number in the folder name.
    int sequence;
    QString file; // absolute path of the XML file that holds it
    Leaf leaf;
};

// The order of the lists is part of the contract: sequences ascend, and within each the leaves of
// index.xml come before those of its regional files. Tests that replay the lifecycle walk leaves
// by index and depend on it. The values of byKey are such indexes, so leaves must not be reordered
// or shortened once filled.
struct App
{
    QString root;
    QStringList sequences; // absolute, sorted
    QList<XmlFile> files;  // index.xml and regional files, sequence by sequence
    QList<XmlFile> studyFiles;
    QList<ReadLeaf> leaves;
    QHash<QString, int> byKey; // "<absolute file>#<ID>" -> index into leaves
};

App readApp(const QString& root)
{
    App app;
    // Made absolute first, so that the keys built from these paths and the references resolved
    // later have the same form.
    app.root = QDir(root).absolutePath();
    // With exactly four digits the order by name is also the order by number. Other folders are
    // passed over.
    const QRegularExpression fourDigits("^\\d{4}$");
    for (const QString& name : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (fourDigits.match(name).hasMatch())
            app.sequences.append(QDir(app.root).filePath(name));
    for (int s = 0; s < app.sequences.size(); ++s) {
        const QString index = app.sequences[s] + "/index.xml";
        // index.xml comes first because the regional files are known only through its leaves. A
        // sequence therefore contributes its index.xml, then its regional files in the order they
        // are named.
        QList<XmlFile> own = {readXml(index)};
        for (const Leaf& l : own[0].leaves)
            if (l.href.endsWith("-regional.xml"))
                own.append(readXml(resolveFrom(index, l.href)));
        for (const XmlFile& f : own) {
            app.files.append(f);
            for (const Leaf& l : f.leaves) {
                // The size before the append is the index the leaf is about to get, so these two
                // lines must keep their order. A repeated ID in the same file would leave only the
                // later leaf reachable by key.
                app.byKey.insert(f.path + "#" + l.id, static_cast<int>(app.leaves.size()));
                app.leaves.append({s, f.path, l});
                if (l.href.contains("/stf-") && l.href.endsWith(".xml"))
                    app.studyFiles.append(readXml(resolveFrom(f.path, l.href)));
            }
        }
    }
    return app;
}

// The leaf a modified-file names, or -1.
int targetOf(const App& app, const ReadLeaf& r)
{
    // The part before the last # is a path relative to the XML file that holds the leaf, the rest
    // is the ID. In /app/0001/index.xml the value ../0000/index.xml#a1 gives the key
    // /app/0000/index.xml#a1. No # or an unknown key gives -1, so callers check before they index
    // leaves.
    const QString ref = r.leaf.modifiedFile;
    const qsizetype hash = ref.lastIndexOf('#');
    if (hash < 0)
        return -1;
    return app.byKey.value(resolveFrom(r.file, ref.left(hash)) + "#" + ref.mid(hash + 1), -1);
}

// Generates one small application in the region of the parameter and reads it back. Each test gets
// a fresh fixture and so its own folder. m_result is what the generator claims, m_app what the
// files say; the tests set one against the other.
class Generated : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test body from running, so the tests can take a
        // generated and loaded application for granted.
        ASSERT_TRUE(m_tmp.isValid());
        m_dir = m_tmp.filePath("app");
        bench::GenerateOptions o;
        o.sequences = 5;
        o.leaves = 40;
        o.seed = 11;
        o.region = GetParam();
        const bench::GenerateResult r = bench::Generate(o, m_dir);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        m_result = r;
        m_app = readApp(m_dir);
    }

    // Holds the application and further ones a test generates beside it; the folder is removed
    // with the fixture.
    QTemporaryDir m_tmp;
    QString m_dir;
    bench::GenerateResult m_result;
    App m_app;
};

// The options must repeat those of SetUp exactly, otherwise the comparison with m_dir says nothing
// about the seed.
TEST_P(Generated, SameSeedSameBytesOtherSeedOtherBytes)
{
    bench::GenerateOptions o;
    o.sequences = 5;
    o.leaves = 40;
    o.seed = 11;
    o.region = GetParam();
    ASSERT_TRUE(bench::Generate(o, m_tmp.filePath("again")).ok);
    o.seed = 12;
    ASSERT_TRUE(bench::Generate(o, m_tmp.filePath("other")).ok);

    const auto first = snapshot(m_dir);
    const auto again = snapshot(m_tmp.filePath("again"));
    // Keeps the comparison from passing on almost empty folders. Equal sizes together with every
    // path of the first being found in the second mean that both hold the same set of files.
    ASSERT_GT(first.size(), 100u);
    ASSERT_EQ(first.size(), again.size());
    for (const auto& [path, bytes] : first) {
        const auto it = again.find(path);
        ASSERT_NE(it, again.end()) << path.toStdString();
        EXPECT_EQ(bytes, it->second) << path.toStdString();
    }
    // Only one path or one file has to differ for this to hold.
    EXPECT_NE(first, snapshot(m_tmp.filePath("other")));
}

TEST_P(Generated, SequencesAreWellFormedWithTrueIndexMd5)
{
    ASSERT_EQ(m_app.sequences.size(), 5);
    EXPECT_TRUE(m_app.sequences.first().endsWith("/0000"));
    EXPECT_TRUE(m_app.sequences.last().endsWith("/0004"));
    ASSERT_EQ(m_app.files.size(), 10) << "every sequence has an index.xml and a regional file";
    const QString regionalRoot = QString(GetParam()) == "eu" ? "eu:eu-backbone" : "fda-regional:fda-regional";
    // Relies on the order readApp gives: even indexes are index.xml files, odd ones regional
    // files. Index 3, for example, is the regional file of 0001. The check for 10 files above
    // comes first because another number would break this pairing.
    for (int i = 0; i < m_app.files.size(); ++i) {
        const XmlFile& f = m_app.files[i];
        EXPECT_TRUE(f.error.isEmpty()) << f.path.toStdString() << ": " << f.error.toStdString();
        EXPECT_EQ(f.rootName, i % 2 == 0 ? QString("ectd:ectd") : regionalRoot) << f.path.toStdString();
    }
    // The checksum file is trimmed because white space around the digits does not belong to the
    // checksum.
    for (const QString& seq : m_app.sequences)
        EXPECT_EQ(readAll(seq + "/index-md5.txt").trimmed().toStdString(), md5(readAll(seq + "/index.xml"))) << seq.toStdString();
    // The record of what was generated is not a sequence folder.
    EXPECT_TRUE(QFileInfo(QDir(m_dir).filePath(bench::kExpectedFileName)).isFile());
}

TEST_P(Generated, LeavesCarryTheMd5OfTheirFiles)
{
    // Unique across the whole application, not just per file: ExpectedOutcomesAgreeWithTheFiles
    // looks leaves up by ID alone.
    QSet<QString> ids;
    int pdfs = 0;
    for (const ReadLeaf& r : m_app.leaves) {
        EXPECT_FALSE(ids.contains(r.leaf.id)) << "duplicate ID " << r.leaf.id.toStdString();
        ids.insert(r.leaf.id);
        // A delete names no file of its own, so the checks on bytes below cannot apply to it and
        // its checksum is compared through the leaf it modifies.
        if (r.leaf.operation == "delete") {
            EXPECT_TRUE(r.leaf.href.isEmpty()) << r.leaf.id.toStdString();
            const int t = targetOf(m_app, r);
            ASSERT_GE(t, 0) << r.leaf.id.toStdString();
            EXPECT_EQ(r.leaf.checksum, m_app.leaves[t].leaf.checksum) << "a delete carries its target's checksum";
            continue;
        }
        const QString path = resolveFrom(r.file, r.leaf.href);
        // The closing slash makes this a test for the folder itself: a document in another
        // sequence fails even if its checksum is right.
        ASSERT_TRUE(path.startsWith(m_app.sequences[r.sequence] + "/")) << path.toStdString();
        const QByteArray data = readAll(path);
        ASSERT_FALSE(data.isEmpty()) << path.toStdString();
        EXPECT_EQ(r.leaf.checksum.toStdString(), md5(data)) << path.toStdString();
        if (path.endsWith(".pdf")) {
            ++pdfs;
            // A real PDF: its startxref names the offset of its cross-reference table.
            ASSERT_TRUE(data.startsWith("%PDF-1.4\n")) << path.toStdString();
            // The word startxref and its line end take 10 characters, so the number begins at sx +
            // 10 and runs to the next line end. At that offset the table must start with xref. The
            // search goes from the end because the last entry is the one in force.
            const qsizetype sx = data.lastIndexOf("startxref\n");
            ASSERT_GT(sx, 0);
            const qsizetype offset = data.mid(sx + 10).split('\n').first().toLongLong();
            EXPECT_EQ(data.mid(offset, 5), QByteArray("xref\n")) << path.toStdString();
            EXPECT_LT(data.size(), 2000);
        }
    }
    // Five sequences of about 40 leaves give some 200, the rest being backbone and study files.
    // The bound shows that the branch above really ran.
    EXPECT_GT(pdfs, 150);
}

TEST_P(Generated, ModificationsNameLiveLeavesOfEarlierSequences)
{
    QSet<int> dead;                 // replaced or deleted, directly or through the leaf they append to
    QHash<int, QList<int>> appends; // leaf -> leaves that append to it
    // Ending a leaf ends whatever is appended to it, at any depth. It is a std::function because
    // the lambda calls itself. The recursion ends since an append names a leaf of an earlier
    // sequence, which rules out cycles.
    std::function<void(int)> kill = [&](int leaf) {
        dead.insert(leaf);
        for (int a : appends.value(leaf))
            kill(a);
    };
    int checked = 0;
    for (int s = 0; s < m_app.sequences.size(); ++s) {
        // Replacements and deletions wait here until the whole sequence is checked, so each target
        // is judged by the state before the sequence. If A is replaced here and another leaf here
        // appends to B, itself an append to A, then B still counts as current.
        QList<std::pair<int, int>> killed;
        QSet<int> targetedHere;
        for (int i = 0; i < m_app.leaves.size(); ++i) {
            const ReadLeaf& r = m_app.leaves[i];
            if (r.sequence != s || r.leaf.operation == "new")
                continue;
            SCOPED_TRACE(r.leaf.id.toStdString() + " " + r.leaf.modifiedFile.toStdString());
            ASSERT_TRUE(r.leaf.modifiedFile.startsWith("../")) << "relative to the leaf's own file";
            const int t = targetOf(m_app, r);
            ASSERT_GE(t, 0) << "the modified-file names a leaf that exists";
            const ReadLeaf& target = m_app.leaves[t];
            EXPECT_LT(target.sequence, s) << "the target lies in an earlier sequence";
            EXPECT_NE(target.leaf.operation, "delete");
            EXPECT_FALSE(dead.contains(t)) << "the target is still current";
            EXPECT_FALSE(targetedHere.contains(t)) << "one modification of a leaf per sequence";
            EXPECT_EQ(QFileInfo(target.file).fileName(), QFileInfo(r.file).fileName()) << "same kind of file";
            targetedHere.insert(t);
            // An append leaves its target alive and is recorded at once. When the chain it joins
            // is ended by the same sequence, the loop after the checks then reaches this new leaf
            // too.
            if (r.leaf.operation == "append")
                appends[t].append(i);
            else
                killed.append({t, i});
            ++checked;
        }
        for (const auto& [t, by] : killed) {
            kill(t);
            // The delete leaf itself is no document a later sequence could modify. A replacing
            // leaf, in contrast, stays current.
            if (m_app.leaves[by].leaf.operation == "delete")
                dead.insert(by);
        }
    }
    EXPECT_GT(checked, 20);
}

TEST_P(Generated, EveryOperationAndTheTrickyChainsOccur)
{
    QHash<QString, int> ops;
    bool appendToAppend = false, replaceOfAppended = false, replaceOfReplace = false, deleteOfReplace = false;
    // Gathered in a pass of its own, so the second loop can ask about a target wherever the append
    // to it stands in the list.
    QSet<int> appendedTo;
    for (const ReadLeaf& r : m_app.leaves) {
        ++ops[r.leaf.operation];
        if (r.leaf.operation == "append")
            appendedTo.insert(targetOf(m_app, r));
    }
    for (const ReadLeaf& r : m_app.leaves) {
        if (r.leaf.operation == "new")
            continue;
        const int t = targetOf(m_app, r);
        ASSERT_GE(t, 0);
        const QString targetOp = m_app.leaves[t].leaf.operation;
        // With A new, B appended to A and C appended to B, it is C that sets this flag, since its
        // target is itself an append. The flags only ever go from false to true.
        appendToAppend |= r.leaf.operation == "append" && targetOp == "append";
        replaceOfAppended |= r.leaf.operation == "replace" && appendedTo.contains(t);
        replaceOfReplace |= r.leaf.operation == "replace" && targetOp == "replace";
        deleteOfReplace |= r.leaf.operation == "delete" && targetOp == "replace";
    }
    for (const char* op : {"new", "append", "replace", "delete"})
        EXPECT_GT(ops.value(op), 0) << op;
    EXPECT_GT(ops.value("new"), ops.value("replace") + ops.value("append") + ops.value("delete")) << "most leaves are new";
    EXPECT_TRUE(appendToAppend);
    EXPECT_TRUE(replaceOfAppended);
    EXPECT_TRUE(replaceOfReplace);
    EXPECT_TRUE(deleteOfReplace);
    // Every module of the backbone is used.
    for (const char* module : {"m1/", "m2/", "m3/", "m4/", "m5/"}) {
        bool found = false;
        for (const ReadLeaf& r : m_app.leaves)
            found |= QDir(m_app.sequences[r.sequence]).relativeFilePath(resolveFrom(r.file, r.leaf.href)).startsWith(module);
        EXPECT_TRUE(found) << module;
    }
}

TEST_P(Generated, StudyTaggingFilesLinkLeavesOfTheirBackbone)
{
    ASSERT_FALSE(m_app.studyFiles.isEmpty());
    for (const XmlFile& stf : m_app.studyFiles) {
        EXPECT_TRUE(stf.error.isEmpty()) << stf.path.toStdString() << ": " << stf.error.toStdString();
        EXPECT_EQ(stf.rootName, "ectd:study");
        ASSERT_GE(stf.docContentHrefs.size(), 2) << stf.path.toStdString();
        for (const QString& href : stf.docContentHrefs) {
            const qsizetype hash = href.indexOf('#');
            ASSERT_GT(hash, 0) << href.toStdString();
            const QString file = resolveFrom(stf.path, href.left(hash));
            // The linked file must be the index.xml of a folder above the study file, which ties
            // it to the same sequence. A study file below /app/0001 may link into
            // /app/0001/index.xml, but not into /app/0000/index.xml.
            EXPECT_TRUE(file.endsWith("/index.xml") && stf.path.startsWith(QFileInfo(file).absolutePath() + "/")) << href.toStdString();
            EXPECT_TRUE(m_app.byKey.contains(file + "#" + href.mid(hash + 1))) << href.toStdString();
        }
    }
}

// The outcomes the generator records, against an independent reading of the files:
// replaced or deleted when a later leaf replaces or deletes the leaf or the leaf it
// appends to; appended when another leaf appends to it; current otherwise.
TEST_P(Generated, ExpectedOutcomesAgreeWithTheFiles)
{
    bench::Expected expected;
    QString error;
    ASSERT_TRUE(bench::ReadExpected(m_dir, expected, &error)) << error.toStdString();
    EXPECT_EQ(expected.region, QString(GetParam()));
    EXPECT_EQ(expected.sequences, 5);
    EXPECT_EQ(expected.seed, 11u);
    ASSERT_EQ(expected.leaves.size(), static_cast<size_t>(m_app.leaves.size()));
    EXPECT_EQ(expected.operationCounts, m_result.expected.operationCounts);

    const int n = static_cast<int>(m_app.leaves.size());
    std::vector<bench::Outcome> outcome(static_cast<size_t>(n), bench::Outcome::Current);
    QHash<int, QList<int>> appends;
    // Overwrites whatever outcome the leaf had and passes the new one down to its appends. If B
    // appends to A, A is Appended and B Current; a later C that replaces A makes both Replaced and
    // stays Current itself.
    std::function<void(int, bench::Outcome)> end = [&](int leaf, bench::Outcome o) {
        outcome[static_cast<size_t>(leaf)] = o;
        for (int a : appends.value(leaf))
            end(a, o);
    };
    for (int i = 0; i < n; ++i) { // sequence order, as readApp reads them
        const Leaf& l = m_app.leaves[i].leaf;
        if (l.operation == "new")
            continue;
        const int t = targetOf(m_app, m_app.leaves[i]);
        ASSERT_GE(t, 0);
        if (l.operation == "append") {
            appends[t].append(i);
            // Only a current leaf becomes Appended, so an outcome that already ended the leaf is
            // not weakened.
            if (outcome[static_cast<size_t>(t)] == bench::Outcome::Current)
                outcome[static_cast<size_t>(t)] = bench::Outcome::Appended;
        } else if (l.operation == "replace") {
            end(t, bench::Outcome::Replaced);
        } else {
            end(t, bench::Outcome::Deleted);
            outcome[static_cast<size_t>(i)] = bench::Outcome::Deleted;
        }
    }

    // The pointers go into expected.leaves, which must not change while this table is in use.
    QHash<QString, const bench::ExpectedLeaf*> byId;
    for (const bench::ExpectedLeaf& e : expected.leaves)
        byId.insert(e.id, &e);
    std::array<int, 4> seen{};
    for (int i = 0; i < n; ++i) {
        const ReadLeaf& r = m_app.leaves[i];
        const bench::ExpectedLeaf* e = byId.value(r.leaf.id);
        ASSERT_NE(e, nullptr) << r.leaf.id.toStdString();
        EXPECT_EQ(e->sequence, QFileInfo(m_app.sequences[r.sequence]).fileName());
        // The container is a path relative to the sequence folder, so it is joined to that folder
        // before the comparison.
        EXPECT_EQ(QDir(m_app.sequences[r.sequence]).filePath(e->container), r.file);
        EXPECT_EQ(QString(bench::OperationName(e->operation)), r.leaf.operation);
        EXPECT_EQ(e->modifiedFile, r.leaf.modifiedFile);
        // Compared by name so that a failure shows words instead of numbers.
        EXPECT_EQ(bench::OutcomeName(e->outcome), std::string(bench::OutcomeName(outcome[static_cast<size_t>(i)])))
            << r.leaf.id.toStdString();
        ++seen[static_cast<int>(outcome[static_cast<size_t>(i)])];
    }
    EXPECT_EQ(seen, expected.outcomeCounts);
    for (int o = 0; o < 4; ++o)
        EXPECT_GT(seen[o], 0) << bench::OutcomeName(static_cast<bench::Outcome>(o));
}

TEST_P(Generated, LoadReadsBackWhatWasWritten)
{
    bench::LoadBench load({m_dir, true});
    const std::vector<bench::StepReport> reports = load.Run();
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports[0].name, "scan");
    EXPECT_EQ(reports[1].name, "parse");
    // Only the parse has to be Done. The other steps may report a different status as long as none
    // has failed, because what they work on depends on the generated application.
    for (const bench::StepReport& r : reports)
        EXPECT_NE(r.status, bench::StepStatus::Failed) << r.name.toStdString() << ": " << r.error.toStdString();
    EXPECT_EQ(reports[1].status, bench::StepStatus::Done);
    EXPECT_GT(reports[1].rssMb, 0.0);
    EXPECT_EQ(load.sequences.size(), 5);
    EXPECT_EQ(load.xmlFiles.size(), 10);
    EXPECT_EQ(load.parseErrors, 0);
    EXPECT_EQ(load.leaves, static_cast<int>(m_app.leaves.size()));
    EXPECT_TRUE(bench::OperationsMatch(load, m_result.expected));
    EXPECT_EQ(load.modelSequences, 5);
    EXPECT_TRUE(bench::OutcomesMatch(load, m_result.expected))
        << "leaves " << load.viewLeaves << " current " << load.viewCurrent;
}

// Without this line none of the TEST_P tests would run; with it each runs once per region.
INSTANTIATE_TEST_SUITE_P(Regions, Generated, ::testing::Values("eu", "us"));

TEST(BenchGenerate, RefusesAFolderThatIsNotEmptyAndBadOptions)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QFile keep(tmp.filePath("keep.txt"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("x");
    keep.close();
    bench::GenerateOptions o;
    o.sequences = 2;
    o.leaves = 10;
    EXPECT_FALSE(bench::Generate(o, tmp.path()).ok);
    // The refusal must also leave the folder as it was: keep.txt is still the only entry, hidden
    // ones included.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 1);

    // Each bad option gets a folder that does not exist yet, and the region is set back before the
    // next case, so a refusal can only come from the one option under test.
    o.region = "jp";
    EXPECT_FALSE(bench::Generate(o, tmp.filePath("jp")).ok);
    o.region = "eu";
    o.sequences = 0;
    EXPECT_FALSE(bench::Generate(o, tmp.filePath("none")).ok);
}

TEST(BenchGenerate, OneSequenceHoldsOnlyNewLeaves)
{
    QTemporaryDir tmp;
    bench::GenerateOptions o;
    o.sequences = 1;
    o.leaves = 30;
    const bench::GenerateResult r = bench::Generate(o, tmp.filePath("one"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.expected.operationCounts[static_cast<int>(bench::Operation::New)], static_cast<int>(r.expected.leaves.size()));
    // The leaf count asked for is a target, not an exact number: 25 to 35 pass.
    EXPECT_NEAR(static_cast<double>(r.expected.leaves.size()), 30.0, 5.0);
}

// The sample application holds 4 sequences with 29 leaves in their files; the view
// shows 25 of them (the backbones' 4 leaves that name their regional files are no
// nodes: module 1 comes from the regional files), and the current view hides the 3
// replaced, the deleted and the delete leaf.
TEST(BenchLoad, SampleApplicationOpensAsTheViewerOpensIt)
{
    // The last check of the loop ties cacheFilesFound to this value: false when the cache is off,
    // true when it is on.
    for (const bool noCache : {true, false}) {
        bench::LoadBench load({QStringLiteral(CORVANE_SAMPLES "/eu-app"), noCache});
        const std::vector<bench::StepReport> reports = load.Run();
        QStringList names;
        for (const bench::StepReport& r : reports) {
            names << r.name;
            EXPECT_EQ(r.status, bench::StepStatus::Done) << r.name.toStdString() << ": " << r.error.toStdString();
        }
        // Joined into one string, so a missing, additional or misplaced step fails the test. A new
        // step in the benchmark has to be added here at its place in the run.
        EXPECT_EQ(names.join(' '), "scan parse setup read tree views lifecycle filter filter-reset discover bookmarks "
                                   "filter-subject filter-review fill-sequences search crossref-index crossref-leaf "
                                   "link-target activity folder-view study-outline lifecycle-list tracking-table "
                                   "activities-list filter-subject-command section-only study-view study-list chronology "
                                   "section-attributes-list section-attributes-tree export-toc export-baseline verify md5sum");
        EXPECT_GT(load.exportTocBytes, 1000);
        // The baseline places the same documents as the plain copy beside it, at the same places.
        EXPECT_TRUE(load.baselineWritten);
        EXPECT_GT(load.baselineDocuments, 15);
        EXPECT_EQ(load.baselineDocuments, load.baselineCopied);
        EXPECT_EQ(load.baselineMatched, load.baselineCopied);
        EXPECT_GT(load.baselineCpMs, 0);
        EXPECT_EQ(load.baselineProblems, 0);
        // Every document of the view and the backbones match their stated checksums.
        EXPECT_GT(load.verifyEntries, 25);
        // Matches and deletes have to account for all entries, which leaves no room for a mismatch
        // or an unreadable document.
        EXPECT_EQ(load.verifyMatched + load.verifyDeletes, load.verifyEntries);
        EXPECT_GT(load.md5sumMs, 0);
        EXPECT_EQ(load.lifecycleLeaves, load.viewLeaves);
        EXPECT_GE(load.lifecycleRowsMax, 2);
        EXPECT_EQ(load.trackingRows, 4);
        // Every go-to target is found.
        EXPECT_GT(load.linkTargets.size(), 0);
        EXPECT_EQ(load.linkTargets.size() % 100, 0);
        EXPECT_EQ(load.linkTargetsFound, load.linkTargets.size());
        // The view's documents are bookmarked once each and read back.
        EXPECT_GT(load.bookmarksWritten, 0);
        EXPECT_EQ(load.bookmarksRead, load.bookmarksWritten);
        EXPECT_GT(load.subjectHidden, 0) << "the quality subject hides the other modules";
        EXPECT_GT(load.reviewListed, 0);
        // 0000-0002 form one activity, 0003 its own; the newest sequence's activity is 0003 alone.
        EXPECT_EQ(load.activityRows, 2);
        EXPECT_EQ(load.activityMembers, 1);
        EXPECT_GT(load.folderNodes, 29);
        EXPECT_GE(load.outlineStudies, 1);
        EXPECT_EQ(load.chronologyRows, 4);
        EXPECT_GT(load.sectionAttributeRecords, 0);
        EXPECT_GE(load.sectionAttributeGroups, 3);
        EXPECT_EQ(load.sectionAttributeNodes, load.sectionAttributeRecords + load.sectionAttributeGroups);
        EXPECT_GT(load.filterHidden, 0) << "the pass after the reset still hides what the current view hides";
        EXPECT_EQ(load.leaves, 29);
        EXPECT_EQ(load.modelSequences, 4);
        EXPECT_EQ(load.viewLeaves, 25);
        EXPECT_EQ(load.viewCurrent, 20);
        EXPECT_EQ(load.statusCounts[16], 3);
        EXPECT_EQ(load.statusCounts[6], 1);
        EXPECT_EQ(load.statusCounts[18], 1);
        // The three counts above make 3 + 1 + 1 = 5. The sum over all statuses must be the 25
        // leaves of the view, so the remaining 20 lie under other statuses, as many as viewCurrent
        // states.
        int counted = 0;
        for (int n : load.statusCounts)
            counted += n;
        EXPECT_EQ(counted, load.viewLeaves);
        EXPECT_GT(load.viewSections, 0);
        // The second open finds the merged files the first one saved.
        EXPECT_EQ(load.cacheFilesFound, !noCache);
    }
}

TEST(BenchLoad, MissingFolderFailsTheScan)
{
    QTemporaryDir tmp;
    bench::LoadBench load({tmp.filePath("missing"), false});
    const std::vector<bench::StepReport> reports = load.Run();
    // A single report means that the run stops at the failed scan instead of trying later steps on
    // nothing.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].status, bench::StepStatus::Failed);
}

// A child whose end the event loop saw before the wait began is judged by its
// exit, as one that ends during the wait.
TEST(BenchChild, WaitJudgesTheExitWhoeverSawTheEnd)
{
    struct Case
    {
        const char* script;
        bool seenByEvents;
        bool ok;
    };
    // Each exit code is tried both ways because QProcess::waitForFinished returns false for a
    // process that has already ended, which must not count as a failure. The shell that kills
    // itself has no normal exit and must be judged as failed.
    const Case cases[] = {
        {"exit 0", true, true},   {"exit 0", false, true},         {"exit 3", true, false},
        {"exit 3", false, false}, {"kill -KILL $$", true, false}, {"sleep 0.3", false, true},
    };
    for (const Case& c : cases) {
        QProcess child;
        child.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromLatin1(c.script)});
        ASSERT_TRUE(child.waitForStarted(10000)) << c.script;
        if (c.seenByEvents) {
            QElapsedTimer timer;
            timer.start();
            // Turning the event loop lets QProcess notice the end before WaitForChild is called.
            // The time limit turns a child that hangs into a failed assertion.
            while (child.state() != QProcess::NotRunning && timer.elapsed() < 20000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            ASSERT_EQ(child.state(), QProcess::NotRunning) << c.script;
        }
        EXPECT_EQ(bench::WaitForChild(child), c.ok) << c.script << (c.seenByEvents ? " (seen by the events)" : "");
    }
    // A program that cannot be started has no exit to judge and must give false as well.
    QProcess missing;
    missing.start(QStringLiteral("/nonexistent/program"));
    EXPECT_FALSE(bench::WaitForChild(missing));
}

} // namespace

TEST(BenchDeepNesting, LayoutsHoldTheSameSectionsAndLeavesAtTheirDepths)
{
    // ids collapses repeated IDs while leaves counts every element, so the two together also tell
    // how the leaves are named across layouts.
    struct TShape
    {
        int sections = 0, leaves = 0, deepest = 0;
        QSet<QString> ids;
    };
    // Uses EXPECT throughout because ASSERT needs a function that returns nothing, and this lambda
    // returns the shape.
    auto read = [](const QString& file) {
        TShape shape;
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&f);
        int level = 0;
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType t = xml.readNext();
            if (t == QXmlStreamReader::StartElement) {
                // Raised before the comparison, so the root element counts as level 1; each end
                // element takes its level back.
                shape.deepest = std::max(shape.deepest, ++level);
                if (xml.name() == QLatin1String("node-extension"))
                    ++shape.sections;
                // The leaf that names the regional file belongs to no section and would make the
                // count 1201 instead of 1200.
                if (xml.name() == QLatin1String("leaf") && xml.attributes().value("ID") != QLatin1String("dn-m1-regional")) {
                    ++shape.leaves;
                    shape.ids << xml.attributes().value("ID").toString();
                }
            } else if (t == QXmlStreamReader::EndElement) {
                --level;
            }
        }
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        return shape;
    };
    QTemporaryDir dir;
    std::vector<TShape> shapes;
    // 1200 is no multiple of 500 (two full chains leave 200 sections) nor of 250 (four leave 200),
    // so the total is also tested where full chains do not add up to it. Depth 1 is the flat
    // layout the others are compared with.
    for (int depth : {1, 250, 500}) {
        bench::DeepNestingOptions o;
        o.sections = 1200;
        o.chainDepth = depth;
        const QString folder = dir.path() + QStringLiteral("/d%1").arg(depth);
        QString error;
        ASSERT_TRUE(bench::GenerateDeepNesting(o, folder, &error)) << error.toStdString();
        shapes.push_back(read(folder + QStringLiteral("/0000/index.xml")));
        // ectd, m3, m3-2 and m3-2-r above the sections; a leaf and its title below.
        EXPECT_EQ(shapes.back().deepest, 4 + depth + 2) << depth;
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/0000/m1/eu/eu-regional.xml")));
    }
    // The layouts may differ in nesting only: the same IDs in each make their timings comparable.
    for (const TShape& s : shapes) {
        EXPECT_EQ(s.sections, 1200);
        EXPECT_EQ(s.leaves, 1200);
        EXPECT_EQ(s.ids, shapes.front().ids);
    }
}
