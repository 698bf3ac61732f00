// Keeps the sample applications honest: well-formed backbones, leaves that resolve to
// their files with true MD5 checksums, index-md5.txt files that match, lifecycle
// references that name an earlier sequence and a leaf that exists there, study tagging
// links that name leaves, and tiny PDFs whose links point at files that exist.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <ostream>

// Lets GoogleTest print QString values in failure messages.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Attributes are kept as raw text, and an absent one reads as an empty string. The tests depend on
// that to see that a delete has no href and a new leaf no modified-file.
struct Leaf
{
    QString id;
    QString operation;
    QString checksum;
    QString checksumType;
    QString href;
    QString modifiedFile;
};

// What one parse yields. The leaves stand in document order, which decides the regional file that
// sequenceXmlFiles picks. When error is set, the other fields may be empty or hold only what came
// before the fault.
struct XmlFile
{
    QString path;
    QString error;      // empty when the file was read and is well formed
    QString rootName;   // qualified name of the root element
    QString dtdVersion; // dtd-version of the root element
    QList<Leaf> leaves;
    QStringList docContentHrefs;
};

// Walks the file once as a stream. A parse error ends the loop but keeps the leaves read so far,
// so a caller that cares must look at error itself.
XmlFile readXml(const QString& path)
{
    XmlFile result;
    result.path = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = "cannot open";
        return result;
    }
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        // The first start element is the root, and rootName stays empty until then, so this branch
        // runs once.
        if (result.rootName.isEmpty()) {
            result.rootName = xml.qualifiedName().toString();
            result.dtdVersion = a.value("dtd-version").toString();
        }
        // This is the local name, so a prefixed leaf or doc-content matches too. The root above
        // keeps its prefix because the tests compare it.
        const auto name = xml.name();
        if (name == u"leaf") {
            // The values are matched to Leaf by position and all are strings, so a changed field
            // order would still compile and silently mix them up. The href is looked up with its
            // prefix as written in the file.
            result.leaves.append({a.value("ID").toString(), a.value("operation").toString(),
                                  a.value("checksum").toString(), a.value("checksum-type").toString(),
                                  a.value("xlink:href").toString(), a.value("modified-file").toString()});
        } else if (name == u"doc-content") {
            result.docContentHrefs.append(a.value("xlink:href").toString());
        }
    }
    if (xml.hasError())
        result.error = QString("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
    else if (result.rootName.isEmpty())
        result.error = "no root element";
    return result;
}

// Lower-case hex MD5 of a file, as a std::string so that failures print readably.
std::string fileMd5(const QString& path)
{
    QFile file(path);
    // An unreadable file gives an empty string, which cannot equal a real 32-digit checksum.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(&file);
    return hash.result().toHex().toStdString();
}

// The path has to be absolute: resolveFrom returns absolute paths, and the tests compare their
// beginnings with paths built from this one.
QString samplesDir()
{
    return QString::fromUtf8(CORVANE_SAMPLES);
}

// Folder names below the samples folder. The backbone test treats any name other than eu-app as a
// US application, so a further region needs its own branch there.
const QStringList kApplications = {"eu-app", "us-app"};

// Returns full paths in name order. With exactly four digits in each name, that is also numeric
// order. Other folders are skipped, and a missing application folder gives an empty list.
QStringList sequenceFolders(const QString& app)
{
    QDir dir(samplesDir() + "/" + app);
    const QRegularExpression fourDigits("^\\d{4}$");
    QStringList result;
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (fourDigits.match(name).hasMatch())
            result.append(dir.filePath(name));
    return result;
}

// An href is relative to the folder of the XML file that holds it. From /s/0001/index.xml,
// ../0000/index.xml becomes /s/0000/index.xml. The dots are folded as text, so the target need not
// exist.
QString resolveFrom(const QString& xmlPath, const QString& href)
{
    return QDir::cleanPath(QFileInfo(xmlPath).absolutePath() + "/" + href);
}

// The backbone of a sequence and its module-1 regional file (the first leaf of module 1).
QList<XmlFile> sequenceXmlFiles(const QString& sequence)
{
    QList<XmlFile> files;
    // The backbone is at index 0 even when it could not be read; the regional file, if one is
    // named, is at index 1.
    files.append(readXml(sequence + "/index.xml"));
    for (const Leaf& leaf : files.first().leaves)
        if (leaf.href.endsWith("-regional.xml")) {
            files.append(readXml(resolveFrom(sequence + "/index.xml", leaf.href)));
            // Leaving at once is required as well as sufficient: the append may move the XmlFile
            // whose leaves this loop is walking.
            break;
        }
    return files;
}

// Judged by the href alone: the extension in any case, and a lower-case "stf" anywhere in the
// path, folders included. A delete leaf has an empty href and so never counts.
bool isStudyTaggingFile(const Leaf& leaf)
{
    return leaf.href.endsWith(".xml", Qt::CaseInsensitive) && leaf.href.contains("stf");
}

// Splits "path#ID" into the file it names (resolved against xmlPath) and the ID.
std::pair<QString, QString> splitReference(const QString& xmlPath, const QString& ref)
{
    // The last # divides the two, so ../0000/index.xml#a1 gives the index file and a1. Without a #
    // the whole text is the path and the ID is empty.
    const qsizetype hash = ref.lastIndexOf('#');
    if (hash < 0)
        return {resolveFrom(xmlPath, ref), {}};
    return {resolveFrom(xmlPath, ref.left(hash)), ref.mid(hash + 1)};
}

// The pointer leads into file.leaves, so the XmlFile must outlive it; callers keep it in a named
// variable for that reason. The first match wins, and an unknown ID gives null.
const Leaf* findLeaf(const XmlFile& file, const QString& id)
{
    for (const Leaf& leaf : file.leaves)
        if (leaf.id == id)
            return &leaf;
    return nullptr;
}

} // namespace

TEST(Samples, ApplicationsHoldTheirSequences)
{
    const QStringList eu = sequenceFolders("eu-app");
    const QStringList us = sequenceFolders("us-app");
    // The sizes are asserted first because first() and last() need a non-empty list. Four
    // different sorted four-digit names running from 0000 to 0003 also leave no room for a gap.
    ASSERT_EQ(eu.size(), 4);
    ASSERT_EQ(us.size(), 2);
    EXPECT_TRUE(eu.first().endsWith("/0000"));
    EXPECT_TRUE(eu.last().endsWith("/0003"));
    EXPECT_TRUE(us.last().endsWith("/0001"));
}

TEST(Samples, BackbonesAreWellFormedAndIndexMd5Matches)
{
    for (const QString& app : kApplications) {
        for (const QString& seq : sequenceFolders(app)) {
            const QList<XmlFile> files = sequenceXmlFiles(seq);
            // Guards the files[1] accesses below.
            ASSERT_EQ(files.size(), 2) << qPrintable(seq) << ": no regional file named in module 1";
            for (const XmlFile& f : files)
                EXPECT_TRUE(f.error.isEmpty()) << qPrintable(f.path) << ": " << qPrintable(f.error);
            EXPECT_EQ(files[0].rootName, "ectd:ectd");
            EXPECT_EQ(files[0].dtdVersion, "3.2");
            if (app == "eu-app") {
                EXPECT_EQ(files[1].rootName, "eu:eu-backbone");
                EXPECT_EQ(files[1].dtdVersion, "3.0.1");
            } else {
                EXPECT_EQ(files[1].rootName, "fda-regional:fda-regional");
                EXPECT_EQ(files[1].dtdVersion, "3.3");
            }

            QFile md5File(seq + "/index-md5.txt");
            ASSERT_TRUE(md5File.open(QIODevice::ReadOnly)) << qPrintable(seq);
            // Trimming allows a line end after the checksum. The comparison is case-sensitive, so
            // the file must hold lower-case hex.
            EXPECT_EQ(md5File.readAll().trimmed().toStdString(), fileMd5(seq + "/index.xml")) << qPrintable(seq);
        }
    }
}

TEST(Samples, EveryLeafResolvesToItsFileWithItsMd5)
{
    int checked = 0;
    for (const QString& app : kApplications) {
        for (const QString& seq : sequenceFolders(app)) {
            for (const XmlFile& f : sequenceXmlFiles(seq)) {
                // A fresh set for each XML file: IDs must be unique within a file but may recur in
                // another.
                QSet<QString> ids;
                for (const Leaf& leaf : f.leaves) {
                    EXPECT_FALSE(leaf.id.isEmpty()) << qPrintable(f.path);
                    EXPECT_FALSE(ids.contains(leaf.id)) << qPrintable(f.path) << ": duplicate ID " << qPrintable(leaf.id);
                    ids.insert(leaf.id);
                    EXPECT_EQ(leaf.checksumType, "md5") << qPrintable(leaf.id);
                    // A delete brings no file, so there is nothing to resolve or hash. Its
                    // checksum is compared with the removed leaf's in the modified-file test.
                    if (leaf.operation == "delete") {
                        EXPECT_TRUE(leaf.href.isEmpty()) << qPrintable(leaf.id);
                        continue;
                    }
                    ASSERT_FALSE(leaf.href.isEmpty()) << qPrintable(f.path) << ": " << qPrintable(leaf.id);
                    const QString target = resolveFrom(f.path, leaf.href);
                    // The target has its dots folded already, so an href that climbs into another
                    // sequence fails here. The closing slash keeps a folder such as 00010 from
                    // passing as 0001.
                    EXPECT_TRUE(target.startsWith(QDir::cleanPath(seq) + "/")) << qPrintable(leaf.href);
                    ASSERT_TRUE(QFileInfo::exists(target)) << qPrintable(f.path) << ": " << qPrintable(leaf.href);
                    EXPECT_EQ(leaf.checksum.toStdString(), fileMd5(target)) << qPrintable(target);
                    ++checked;
                }
            }
        }
    }
    // Without a floor, the loops would pass on an empty samples folder.
    EXPECT_GT(checked, 20);
}

TEST(Samples, ModifiedFileNamesAnEarlierSequenceAndAnExistingLeaf)
{
    for (const QString& app : kApplications) {
        const QString appDir = QDir::cleanPath(samplesDir() + "/" + app);
        for (const QString& seq : sequenceFolders(app)) {
            const QString seqNumber = QFileInfo(seq).fileName();
            for (const XmlFile& f : sequenceXmlFiles(seq)) {
                for (const Leaf& leaf : f.leaves) {
                    if (leaf.operation == "new") {
                        EXPECT_TRUE(leaf.modifiedFile.isEmpty()) << qPrintable(leaf.id);
                        continue;
                    }
                    // Every operation except new acts on an earlier leaf and must name it.
                    ASSERT_FALSE(leaf.modifiedFile.isEmpty()) << qPrintable(leaf.id);
                    const auto [targetFile, targetId] = splitReference(f.path, leaf.modifiedFile);
                    ASSERT_TRUE(targetFile.startsWith(appDir + "/")) << qPrintable(leaf.modifiedFile);
                    // With appDir /s/eu-app and target /s/eu-app/0000/index.xml, mid leaves
                    // 0000/index.xml and section takes 0000.
                    const QString targetSeq = targetFile.mid(appDir.size() + 1).section('/', 0, 0);
                    // Comparing text works because the numbers have equal width. The test is
                    // strict, so a reference within the same sequence fails too.
                    EXPECT_LT(targetSeq, seqNumber) << qPrintable(leaf.id) << " refers to a later sequence";
                    ASSERT_TRUE(QFileInfo::exists(targetFile)) << qPrintable(leaf.modifiedFile);
                    const XmlFile target = readXml(targetFile);
                    const Leaf* modified = findLeaf(target, targetId);
                    ASSERT_NE(modified, nullptr) << qPrintable(leaf.id) << ": " << qPrintable(leaf.modifiedFile);
                    // A leaf that was itself a delete leaves nothing to modify.
                    EXPECT_NE(modified->operation, "delete") << qPrintable(leaf.id);
                    if (leaf.operation == "delete") {
                        EXPECT_EQ(leaf.checksum.toStdString(), modified->checksum.toStdString()) << qPrintable(leaf.id);
                    }
                }
            }
        }
    }
}

TEST(Samples, EuLifecycleShowsEveryOperation)
{
    QSet<QString> operations;
    QSet<QString> appendTargets;
    QSet<QString> appendIds;
    for (const QString& seq : sequenceFolders("eu-app"))
        for (const XmlFile& f : sequenceXmlFiles(seq))
            for (const Leaf& leaf : f.leaves) {
                operations.insert(leaf.operation);
                if (leaf.operation == "append") {
                    appendIds.insert(leaf.id);
                    appendTargets.insert(leaf.modifiedFile.section('#', -1));
                }
            }
    // Equality works both ways: a missing operation fails, and so does an unknown or empty one.
    EXPECT_EQ(operations, (QSet<QString>{"new", "append", "replace", "delete"}));
    // Matches by ID alone over all EU sequences: if append b names ...#a and a is an append as
    // well, a is in both sets.
    EXPECT_TRUE(appendIds.intersects(appendTargets)) << "no append to an append";
}

TEST(Samples, StudyTaggingFileLinksNameLeaves)
{
    int studies = 0;
    for (const QString& app : kApplications)
        for (const QString& seq : sequenceFolders(app))
            for (const Leaf& leaf : readXml(seq + "/index.xml").leaves) {
                if (!isStudyTaggingFile(leaf))
                    continue;
                ++studies;
                const XmlFile stf = readXml(resolveFrom(seq + "/index.xml", leaf.href));
                ASSERT_TRUE(stf.error.isEmpty()) << qPrintable(stf.path) << ": " << qPrintable(stf.error);
                EXPECT_EQ(stf.rootName, "ectd:study");
                EXPECT_EQ(stf.dtdVersion, "2.2");
                ASSERT_FALSE(stf.docContentHrefs.isEmpty());
                for (const QString& href : stf.docContentHrefs) {
                    // These links are relative to the study tagging file's own folder, not to the
                    // index that names it.
                    const auto [file, id] = splitReference(stf.path, href);
                    ASSERT_TRUE(QFileInfo::exists(file)) << qPrintable(href);
                    const XmlFile target = readXml(file);
                    EXPECT_NE(findLeaf(target, id), nullptr) << qPrintable(href);
                }
            }
    // An exact count over both applications, so adding a study to the samples means changing it.
    EXPECT_EQ(studies, 1);
}

TEST(Samples, PdfsAreTinyAndTheirLinksResolve)
{
    // Matches the exact spacing the samples are written with. The captured name ends at the first
    // closing parenthesis.
    const QRegularExpression goToR("/S /GoToR /F \\(([^)]*)\\)");
    const QRegularExpression startXref("startxref\\n(\\d+)\\n%%EOF\\n$");
    int pdfs = 0, fileLinks = 0, pageLinks = 0;
    QDirIterator it(samplesDir(), {"*.pdf"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        ++pdfs;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
        const QByteArray data = file.readAll();
        EXPECT_LT(data.size(), 2048) << qPrintable(path);
        EXPECT_TRUE(data.startsWith("%PDF-1.4\n")) << qPrintable(path);
        // Latin-1 turns each byte into one character, so binary bytes cannot upset the searches.
        const QString text = QString::fromLatin1(data);
        const auto tail = startXref.match(text);
        ASSERT_TRUE(tail.hasMatch()) << qPrintable(path);
        // The number after startxref is the byte offset of the cross-reference table, so the five
        // bytes there must be its keyword and line end.
        EXPECT_EQ(data.mid(tail.captured(1).toLongLong(), 5).toStdString(), "xref\n") << qPrintable(path);
        for (auto m = goToR.globalMatch(text); m.hasNext();) {
            const QString target = m.next().captured(1);
            EXPECT_TRUE(QFileInfo::exists(resolveFrom(path, target))) << qPrintable(path) << " -> " << qPrintable(target);
            ++fileLinks;
        }
        // Link annotations that do not go to another file count as page links: three annotations
        // with one /GoToR add two.
        pageLinks += text.count("/Subtype /Link") - text.count("/GoToR");
    }
    EXPECT_GT(pdfs, 20);
    // At least one link of each kind must be found, or a pattern that matches nothing would go
    // unnoticed.
    EXPECT_GE(fileLinks, 1);
    EXPECT_GE(pageLinks, 1);
}
