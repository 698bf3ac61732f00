// EAEU dossiers: recognition, discovery, safe names, base64, document files,
// the header and entry readers, and the leaf order.

#include "parsing/eaeu.h"
#include "parsing/regionalreaders_more.h"

#include "core/base/log.h"
#include "core/folders/folders.h"
#include "core/lang/mainwindowservices.h"
#include "core/lang/messagedlg.h"
#include "core/model/configitem.h"
#include "core/online/cacheconfig.h"
#include "core/online/documenturl.h"
#include "core/xml/xmlparsepolicy.h"
#include "parsing/dmparse.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QUrl>

#include <libxml/xmlreader.h>

#include <algorithm>

namespace {

// Names are matched with their prefix, as literal text, so a file that binds the same namespaces
// to other prefixes is not recognised. The root and entry names steer both streaming readers. The
// sequence and binary names are matched again when a leaf is built.
const QString kRootName = QStringLiteral("doc:DrugRegistrationDocDossierContentDetails");
const QString kEntryName = QStringLiteral("hccdo:RegistrationDossierDocDetails");
const QString kSequenceName = QStringLiteral("hcsdo:SubmissionSequence");
const QString kBinaryName = QStringLiteral("hcsdo:DocCopyBinaryText");

QString FromXml(const xmlChar* s) { return s ? QString::fromUtf8(reinterpret_cast<const char*>(s)) : QString(); }

// What the first part of a dossier holds: the root, the header children and
// the first entry's children up to its sequence number.
struct TDossierHead
{
    // Filled even when the name is not kRootName, so a caller must compare it: ReadDossierHead
    // also returns true for a well-formed start of some other document.
    QString Root;
    // Keyed by the prefixed element name, with the text trimmed. A missing child and an empty one
    // both give an empty string through value().
    QHash<QString, QString> Header; // first occurrence of each header child
    bool SawEntry = false;
    // Taken from the first entry only. It stays empty when that entry has no sequence child or a
    // blank one.
    QString FirstSequence;
    bool SawSequence = false;
};

// Reads the head of a dossier; stops at the first entry (withEntry false) or
// after its sequence number. False when the file cannot be read that far.
bool ReadDossierHead(const QString& path, TDossierHead& head, bool withEntry, QString* error)
{
    const QByteArray local = QFile::encodeName(path);
    xmlTextReaderPtr reader = XmlPolicyReaderForFile(local.constData(), XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!reader) {
        if (error)
            *error = QStringLiteral("cannot open ") + path;
        return false;
    }
    bool ok = true;
    bool tooDeep = false;
    int rc = 0;
    while ((rc = xmlTextReaderRead(reader)) == 1) {
        if (xmlTextReaderNodeType(reader) != XML_READER_TYPE_ELEMENT)
            continue;
        // Tested before any text is collected, because gathering the string of an element walks
        // through everything below it.
        if (XmlReaderTooDeep(reader, rc)) {
            tooDeep = true;
            break;
        }
        const int depth = xmlTextReaderDepth(reader);
        const QString name = FromXml(xmlTextReaderConstName(reader));
        if (depth == 0) {
            head.Root = name;
            // A foreign root ends the read at once but is no error: head.Root is set and the
            // result is true, with Header empty.
            if (name != kRootName)
                break;
            continue;
        }
        if (depth == 1) {
            // Children of an entry are at depth 2, so the next element at depth 1 proves that the
            // first entry is over. Without this stop a sequence number from the second entry would
            // be taken for the first one's.
            if (head.SawEntry)
                break; // the first entry has ended without a sequence number
            if (name == kEntryName) {
                head.SawEntry = true;
                if (!withEntry)
                    break;
                continue;
            }
            // The reader does not move here. Elements nested in this child arrive later at depth 2
            // or more and are ignored, since SawEntry is still false. The returned string belongs
            // to the caller, hence the xmlFree below.
            xmlChar* text = xmlTextReaderReadString(reader);
            if (!head.Header.contains(name))
                head.Header.insert(name, FromXml(text).trimmed());
            xmlFree(text);
            continue;
        }
        // Both conditions are needed: depth 2 excludes a sequence element nested deeper in the
        // entry, and SawEntry excludes one inside a header child.
        if (depth == 2 && head.SawEntry && name == kSequenceName) {
            xmlChar* text = xmlTextReaderReadString(reader);
            head.FirstSequence = FromXml(text).trimmed();
            head.SawSequence = true;
            xmlFree(text);
            break;
        }
    }
    // The depth test runs again with the final rc and comes before the general error branch, so a
    // document refused for its depth gets the depth message and not the parser's own text.
    if (tooDeep || XmlReaderTooDeep(reader, rc)) {
        ok = false;
        if (error)
            *error = XmlTooDeepText();
    } else if (rc < 0) {
        ok = false;
        if (error) {
            // The message belongs to libxml2 and is overwritten by its next error, so it is copied
            // into a QString here, before the reader is freed.
            const xmlError* e = xmlGetLastError();
            *error = e && e->message ? QString::fromUtf8(e->message).trimmed() : QStringLiteral("not well formed");
        }
    }
    xmlFreeTextReader(reader);
    return ok && !head.Root.isEmpty();
}

// The root element with its header children, without any document entry:
// the reader stops at the first entry, so only the header is held.
QByteArray ReadEnvelopePart(xmlTextReaderPtr reader)
{
    if (!reader)
        return QByteArray();
    QByteArray out;
    QByteArray rootName;
    int rc = 0;
    while ((rc = xmlTextReaderRead(reader)) == 1) {
        if (xmlTextReaderNodeType(reader) != XML_READER_TYPE_ELEMENT)
            continue;
        const int depth = xmlTextReaderDepth(reader);
        if (depth == 0) {
            // Copied into a QByteArray, because the name is needed for the end tag long after the
            // reader has moved on.
            rootName = reinterpret_cast<const char*>(xmlTextReaderConstName(reader));
            out = "<" + rootName;
            // Namespace declarations and attributes of the root, escaped again.
            while (xmlTextReaderMoveToNextAttribute(reader) == 1) {
                // The reader hands back the value with entities resolved, so a value holding A&B
                // must become A&amp;B again or the rebuilt start tag would not parse.
                xmlChar* value = xmlTextReaderValue(reader);
                const QString v = FromXml(value).toHtmlEscaped();
                xmlFree(value);
                out += ' ' + QByteArray(reinterpret_cast<const char*>(xmlTextReaderConstName(reader))) + "=\""
                    + v.toUtf8() + '"';
            }
            // After the attribute loop the reader stands on the last attribute. It has to go back
            // to the element, since the empty-element test below answers for the current node.
            xmlTextReaderMoveToElement(reader);
            out += '>';
            // An empty root has no children and no end event. Leaving here still gives a balanced
            // result, because the start tag was written in its open form and the end tag is added
            // at the return.
            if (xmlTextReaderIsEmptyElement(reader))
                break;
            continue;
        }
        if (depth != 1)
            continue;
        // Header children placed after the first entry are not collected. This matches
        // ReadDossierHead, which also stops there.
        if (FromXml(xmlTextReaderConstName(reader)) == kEntryName)
            break;
        // Its descendants come next at depths above 1 and are passed over.
        xmlChar* xml = xmlTextReaderReadOuterXml(reader);
        if (xml)
            out += reinterpret_cast<const char*>(xml);
        xmlFree(xml);
    }
    xmlFreeTextReader(reader);
    // A parse error throws away what was gathered so far, so callers get either a complete header
    // or an empty array.
    if (rootName.isEmpty() || rc < 0)
        return QByteArray();
    return out + "</" + rootName + '>';
}

// Gives an empty string both for a missing child and for an empty one. The name must be Latin-1
// and include the prefix.
QString HeaderText(const TXmlNode& root, const char* name)
{
    const TXmlNode n = root.FirstChildElement(QString::fromLatin1(name));
    return n.IsNull() ? QString() : n.Text().trimmed();
}

// The numeric value of a decimal text; texts that are no number sort after
// every number, by text.
int CompareDecimalText(const QString& a, const QString& b)
{
    bool okA = false, okB = false;
    const qlonglong x = a.trimmed().toLongLong(&okA);
    const qlonglong y = b.trimmed().toLongLong(&okB);
    if (okA && okB)
        return x < y ? -1 : (x > y ? 1 : 0);
    if (okA != okB)
        return okA ? -1 : 1;
    return a.compare(b, Qt::CaseInsensitive);
}

} // namespace

// ---------------------------------------------------------------- seams

TEAEUServices& EAEUServices()
{
    static TEAEUServices services;
    return services;
}

// ---------------------------------------------------------------- recognition

bool IsEAEUDossierXml(const QString& path)
{
    if (!path.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive))
        return false;
    TDossierHead head;
    QString error;
    if (!ReadDossierHead(path, head, false, &error)) {
        if (!error.isEmpty())
            LogDebug(QStringLiteral("IsEAEUDossierXml ") + path + QStringLiteral(" : ") + error);
        return false;
    }
    return head.Root == kRootName && head.Header.value(QStringLiteral("csdo:EDocCode")) == QLatin1String("R.022");
}

// Empty means no XML suffix, an unreadable head, another root, or a first entry without a number;
// callers cannot tell these apart. The root needs no test here, because reading stops at a foreign
// root before any sequence is stored.
QString GetEAEUSubmissionSequence(const QString& path)
{
    if (!path.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive))
        return QString();
    TDossierHead head;
    QString error;
    if (!ReadDossierHead(path, head, true, &error)) {
        if (!error.isEmpty())
            LogDebug(QStringLiteral("GetEAEUSubmissionSequence ") + path + QStringLiteral(" : ") + error);
        return QString();
    }
    return head.FirstSequence;
}

// ---------------------------------------------------------------- discovery

namespace {

void FindDossiers(const QString& folder, QStringList& result, QSet<QString>& visited)
{
    // The canonical path resolves symbolic links, so a link pointing back to a parent folder is
    // met as already visited and the recursion ends. It is empty for a folder that does not exist,
    // which ends the walk too.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty() || visited.contains(canonical))
        return;
    visited.insert(canonical);
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& e : entries) {
        if (e.isDir()) {
            FindDossiers(e.filePath(), result, visited);
        } else if (e.fileName().toUpper().contains(QLatin1String(".XML")) && IsEAEUDossierXml(e.filePath())) {
            result << e.absoluteFilePath();
        }
    }
}

} // namespace

// The visited set lives for one call, so each search starts fresh. Paths come back absolute, in
// name order within each folder, with the contents of a subfolder at that subfolder's place.
QStringList FindEAEUDossierFiles(const QString& folder)
{
    QStringList result;
    QSet<QString> visited;
    FindDossiers(folder, result, visited);
    return result;
}

// Opens the file once more for its sequence number. For a path that does not exist, size and time
// keep their defaults and the number is empty.
TEAEUXmlFile MakeEAEUXmlFile(const QString& path)
{
    TEAEUXmlFile f;
    f.FilePath = path;
    const QFileInfo info(path);
    if (info.exists()) {
        f.FileSize = info.size();
        f.LastModifyTime = info.lastModified().toLocalTime();
    }
    f.SequenceNumber = GetEAEUSubmissionSequence(path);
    return f;
}

// Case is ignored, and an empty number counts as a value like any other, so two files without a
// number are duplicates of each other.
bool HasDuplicateSequence(const QList<TEAEUXmlFile>& list)
{
    QSet<QString> seen;
    for (const TEAEUXmlFile& f : list) {
        const QString key = f.SequenceNumber.toLower();
        if (seen.contains(key))
            return true;
        seen.insert(key);
    }
    return false;
}

QString DuplicateSequencesText(const QList<TEAEUXmlFile>& list)
{
    // QHash has no fixed order, so this list keeps the keys in the order of their first file and
    // makes the text the same on each run.
    QStringList order;
    QHash<QString, QStringList> files;
    QHash<QString, QString> shown; // the number as its first file gives it
    for (const TEAEUXmlFile& f : list) {
        const QString key = f.SequenceNumber.toLower();
        if (!files.contains(key)) {
            order << key;
            shown.insert(key, f.SequenceNumber);
        }
        files[key] << QDir::toNativeSeparators(f.FilePath);
    }
    QString format = TDmParse::LangText(QStringLiteral("msg.eaeu.duplicate.sequence"));
    // A text equal to its own key means that no translation was found, so the built-in English
    // format is used.
    if (format == QLatin1String("msg.eaeu.duplicate.sequence"))
        format = QStringLiteral("Sequence %s is given by more than one file: %s");
    QStringList lines;
    for (const QString& key : order) {
        const QStringList& paths = files.value(key);
        if (paths.size() < 2)
            continue;
        QString line = format;
        const qsizetype first = line.indexOf(QStringLiteral("%s"));
        if (first >= 0)
            line.replace(first, 2, key.isEmpty() ? QStringLiteral("(none)") : shown.value(key));
        // The search starts where the number was just inserted, because the first placeholder is
        // gone by now. With "Sequence %s: %s" and number 0001 the line is already "Sequence 0001:
        // %s" and the remaining %s takes the paths. A format with fewer placeholders leaves the
        // paths out without failing.
        const qsizetype second = line.indexOf(QStringLiteral("%s"), first < 0 ? 0 : first);
        const QString named = paths.join(QStringLiteral(", "));
        if (second >= 0)
            line.replace(second, 2, named);
        lines << line;
    }
    return lines.join(u'\n');
}

// Puts the preferred file first within each sequence number, which is what ChooseEAEUXmlFiles
// relies on. Load type 0 prefers the newest file, any other value the largest. Files equal in both
// respects keep their discovery order.
void SortEAEUXmlFiles(QList<TEAEUXmlFile>& list, int loadType)
{
    std::stable_sort(list.begin(), list.end(), [loadType](const TEAEUXmlFile& a, const TEAEUXmlFile& b) {
        const int c = a.SequenceNumber.compare(b.SequenceNumber, Qt::CaseSensitive);
        if (c != 0)
            return c < 0;
        if (loadType == 0)
            return a.LastModifyTime > b.LastModifyTime;
        return a.FileSize > b.FileSize;
    });
}

// The first file of each number wins, so the list must be sorted by preference beforehand. Losers
// stay in the list with IsValid false. Given 0001, 0001, 0002, the first and third are chosen.
QStringList ChooseEAEUXmlFiles(QList<TEAEUXmlFile>& list)
{
    QStringList chosen;
    QSet<QString> seen;
    for (TEAEUXmlFile& f : list) {
        const QString key = f.SequenceNumber.toLower();
        f.IsValid = !seen.contains(key);
        if (f.IsValid) {
            seen.insert(key);
            chosen << f.FilePath;
        }
    }
    return chosen;
}

// Finds the dossiers, settles duplicates, then registers one backbone for each chosen file. The
// previous backbone list is dropped first, even if nothing is found. The return value is the
// number of backbones, not of files: the caller sees rejected duplicates only in xmlfileList.
int DiscoverEAEUBackbones(TDmParse& parser, const QString& folder, QList<TEAEUXmlFile>& xmlfileList)
{
    QString root = QDir::cleanPath(folder);
    parser.ApplicationInfo->AppFolderName = QFileInfo(root).fileName();
    TBackboneInfoManager& bm = *parser.BackboneInfoManager;
    bm.ClearBackboneInfoList();

    xmlfileList.clear();
    for (const QString& path : FindEAEUDossierFiles(root))
        xmlfileList << MakeEAEUXmlFile(path);

    IMainWindowServices* services = MainWindowServices();
    const bool online = services->IsHandShakeProtocol();
    TConfigItem* config = services->ConfigItem();
    if (HasDuplicateSequence(xmlfileList)) {
        // Without a configuration the largest file is preferred. This value also holds when the
        // prompt is switched off or no prompt hook is set.
        int loadType = config ? config->EAEUXmlLoadType : 1;
        if (online) {
            // Online opens always take the latest file; the stored choice stays.
            const QString text = TDmParse::LangText(QStringLiteral("msg.duplicate.xml")) + QStringLiteral("\n\n") +
                                 DuplicateSequencesText(xmlfileList);
            if (EAEUServices().ShowMessage)
                EAEUServices().ShowMessage(text);
            else
                TESSARAMessageDlg(text, QString::fromLatin1(MainProgramMessageTitle), mtWarning, {mbOK}, true);
            loadType = 0;
        } else if (config && config->ShowEAEUDupXML && EAEUServices().DupXMLPrompt) {
            // A negative stored value is shown as 1 in the prompt. The answer is written back to
            // the configuration, including the wish not to be asked again, and applies to this run
            // at once.
            const TEAEUDupChoice choice =
                EAEUServices().DupXMLPrompt(loadType < 0 ? 1 : loadType, DuplicateSequencesText(xmlfileList));
            config->EAEUXmlLoadType = choice.LoadType;
            config->ShowEAEUDupXML = !choice.NoPrompt;
            loadType = choice.LoadType;
        }
        SortEAEUXmlFiles(xmlfileList, loadType);
    }
    const QStringList chosen = ChooseEAEUXmlFiles(xmlfileList);
    for (const QString& path : chosen) {
        auto b = std::make_unique<TBackboneInfo>();
        b->BackboneUrl = path;
        if (online)
            b->EAEUNotBinFile = path;
        bm.AddToBackboneInfoList(std::move(b));
    }
    // Counted after duplicates are removed, so two files with the same number still make a single
    // submission. With nothing chosen the type keeps its former value.
    if (chosen.size() == 1)
        bm.BackboneType = btSubmission;
    else if (chosen.size() > 1)
        bm.BackboneType = btApplication;
    return static_cast<int>(chosen.size());
}

// Replaces the whole list with one backbone. Unlike discovery it also sets BackboneRootUrl, and it
// does not touch BackboneType.
void SetSingleBackbone(TDmParse& parser, const QString& path)
{
    TBackboneInfoManager& bm = *parser.BackboneInfoManager;
    bm.ClearBackboneInfoList();
    auto b = std::make_unique<TBackboneInfo>();
    b->BackboneUrl = path;
    b->BackboneRootUrl = path;
    if (MainWindowServices()->IsHandShakeProtocol())
        b->EAEUNotBinFile = path;
    bm.AddToBackboneInfoList(std::move(b));
}

// ---------------------------------------------------------------- names and cache

bool IsSafeEAEUFileName(const QString& name)
{
    if (!IsSafePathComponent(name) || name.startsWith(QLatin1Char('.')) || name.size() > 200)
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

// Turns the declared type into an extension that can be appended to a file name. "*.pdf" gives
// ".pdf" and "docx" gives ".docx"; an empty value gives ".pdf". "application/pdf" is too long and
// gives ".bin", as does anything with a character other than ASCII letters and digits. Case is
// kept.
QString EAEUDocumentExtension(const QString& mediaTypeCode)
{
    QString ext = mediaTypeCode;
    ext.remove(QLatin1Char('*'));
    ext = ext.trimmed();
    if (ext.isEmpty())
        return QStringLiteral(".pdf");
    if (!ext.startsWith(QLatin1Char('.')))
        ext.prepend(QLatin1Char('.'));
    // The dot is counted, so one to ten characters may follow it.
    if (ext.size() < 2 || ext.size() > 11)
        return QStringLiteral(".bin");
    for (qsizetype i = 1; i < ext.size(); ++i) {
        const char16_t c = ext[i].unicode();
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            return QStringLiteral(".bin");
    }
    return ext;
}

// Builds a relative folder that mirrors the dossier's place below the opened folder. Root
// /data/app and dossier /data/app/0001/d.xml give "app/0001/d/". The trailing slash is part of the
// result, so callers can append a file name directly. An empty result means that some part is
// unusable as a folder name.
QString GetEAEUCachePath(const QString& rootPath, const QString& dossierPath)
{
    const QFileInfo dossier(dossierPath);
    QString root = QDir::cleanPath(QFileInfo(rootPath).absoluteFilePath());
    // The opened item may be the dossier itself; its folder then serves as the root.
    if (QFileInfo(root).isFile())
        root = QFileInfo(root).absolutePath();
    const QString folder = QDir::cleanPath(dossier.absolutePath());
    QStringList parts;
    QString rootName = QFileInfo(root).fileName();
    if (rootName.isEmpty())
        rootName = QStringLiteral("_"); // the file-system root has no name
    parts << rootName;
    const QString rel = QDir(root).relativeFilePath(folder);
    if (rel != QLatin1String(".")) {
        if (rel.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(rel)) {
            // Not below the opened folder: the dossier's own folder only.
            parts = QStringList{QFileInfo(folder).fileName().isEmpty() ? QStringLiteral("_")
                                                                       : QFileInfo(folder).fileName()};
        } else {
            parts << rel.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        }
    }
    // Only the last suffix is dropped, so "a.b.xml" gives "a.b". Having its own level keeps
    // dossiers in the same folder apart.
    parts << dossier.completeBaseName();
    for (const QString& p : parts) {
        // One bad part rejects the whole path. Dropping just that part could map two dossiers to
        // the same folder.
        if (!IsSafeEAEUFileName(p) && p != QLatin1String("_"))
            return QString();
    }
    return parts.join(QLatin1Char('/')) + QLatin1Char('/');
}

// ---------------------------------------------------------------- base64

bool TBase64Decoder::Feed(const char* data, qsizetype size, QByteArray& out)
{
    if (m_failed)
        return false;
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
            continue;
        // Padding closed the last group, so only whitespace may follow it.
        if (m_done) {
            m_failed = true;
            return false;
        }
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else if (c == '=' && m_count >= 2) {
            v = 0;
            ++m_pad;
        } else {
            m_failed = true;
            return false;
        }
        if (m_pad > 0 && c != '=') {
            m_failed = true; // data after padding inside a group
            return false;
        }
        ++m_total;
        m_quad[m_count++] = static_cast<unsigned char>(v);
        if (m_count == 4) {
            // Four values of 6 bits make 24 bits, or three bytes. "TWE=" gives 19, 22, 4, 0, so n
            // is 0x4D6100. The bytes 0x4D and 0x61 are written and the third is left out because
            // m_pad is 1. With "TQ==" only the first is written.
            const unsigned n = (unsigned(m_quad[0]) << 18) | (unsigned(m_quad[1]) << 12) | (unsigned(m_quad[2]) << 6)
                | unsigned(m_quad[3]);
            out.append(static_cast<char>((n >> 16) & 0xff));
            if (m_pad < 2)
                out.append(static_cast<char>((n >> 8) & 0xff));
            if (m_pad < 1)
                out.append(static_cast<char>(n & 0xff));
            m_count = 0;
            if (m_pad > 0)
                m_done = true;
        }
    }
    return true;
}

// All or nothing: bad input gives an empty array. Valid empty text also decodes to an empty array,
// so only ok tells the two apart.
QByteArray Base64StrToBytes(const QString& text, bool* ok)
{
    const QByteArray latin = text.toLatin1();
    TBase64Decoder decoder;
    QByteArray out;
    out.reserve(latin.size() / 4 * 3);
    // Feed accepts a text that ends inside a group, so Finish has to be asked as well. A character
    // outside Latin-1 becomes a question mark in the conversion, and Feed rejects that.
    const bool good = decoder.Feed(latin.constData(), latin.size(), out) && decoder.Finish()
        && latin.size() == text.size();
    if (ok)
        *ok = good;
    return good ? out : QByteArray();
}

// Blank text is refused instead of producing an empty file. QSaveFile writes to a temporary file
// and replaces the target only on commit, so a failure halfway leaves an existing target as it
// was.
bool Base64ToFile(const QString& base64Text, const QString& target)
{
    if (base64Text.trimmed().isEmpty())
        return false;
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Whitespace goes first, so every piece of 4096 characters decodes on its own.
    QByteArray text = base64Text.toLatin1();
    text.replace(' ', QByteArray()).replace('\n', QByteArray()).replace('\r', QByteArray()).replace('\t', QByteArray());
    TBase64Decoder decoder;
    QByteArray piece;
    // A multiple of four, so a full piece holds 1024 groups and gives at most 3072 bytes. Decoding
    // piece by piece avoids a second buffer for the whole document.
    constexpr qsizetype kPiece = 4096;
    for (qsizetype at = 0; at < text.size(); at += kPiece) {
        piece.clear();
        if (!decoder.Feed(text.constData() + at, std::min(kPiece, text.size() - at), piece)
            || file.write(piece) != piece.size()) {
            file.cancelWriting();
            return false;
        }
    }
    if (!decoder.Finish()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// Decodes the leaf's split file into the document beside it. Needs xmlUrl and url as ReadEAEULeaf
// sets them offline. leaf->url changes only after the commit, so after a failure the leaf still
// names what it named before.
bool ExtractEAEULeafFile(TLeafInfo* leaf)
{
    if (!leaf || leaf->EAEU().xmlUrl.isEmpty() || !QFileInfo(leaf->EAEU().xmlUrl).isFile())
        return false;
    try {
        const QString cache = GetCacheFolder();
        if (!IsPathInsideFolder(leaf->EAEU().xmlUrl, cache) || leaf->url.isEmpty()) {
            LogError(QStringLiteral("ExtractEAEULeafFile() error message: refused path ") + leaf->url);
            return false;
        }
        bool hasRoot = false;
        const QString media = ReadEAEUSplitFileAttribute(leaf->EAEU().xmlUrl, QStringLiteral("mediaTypeCode"), &hasRoot);
        if (!hasRoot)
            return false;
        const QString ext = EAEUDocumentExtension(media);
        QString target = leaf->url;
        // The url usually comes from the document name, which may lack a suffix: "report" with
        // type "pdf" becomes "report.pdf". A name that already ends so is kept, so a repeated call
        // does not add it twice.
        if (!target.endsWith(ext, Qt::CaseInsensitive))
            target += ext;
        // The document goes beside its split file, under a single name.
        const QFileInfo t(target);
        // Checked on the final target, after the extension was added, since that is the path to be
        // written. The length limit therefore includes the extension.
        if (!IsSafeEAEUFileName(t.fileName())
            || QDir::cleanPath(t.absolutePath()) != QDir::cleanPath(QFileInfo(leaf->EAEU().xmlUrl).absolutePath())
            || !IsPathInsideFolder(target, cache)) {
            LogError(QStringLiteral("ExtractEAEULeafFile() error message: refused path ") + target);
            return false;
        }
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly))
            return false;
        QString error;
        if (!DecodeEAEUSplitFile(leaf->EAEU().xmlUrl, out, &error)) {
            out.cancelWriting();
            LogDebug(QStringLiteral("Base64ToFile fail :") + error);
            return false;
        }
        if (!out.commit())
            return false;
        leaf->url = target;
        return true;
    } catch (const std::exception& e) {
        LogDebug(QStringLiteral("Base64ToFile fail :") + QString::fromUtf8(e.what()));
        return false;
    }
}

// ---------------------------------------------------------------- header and entries

std::unique_ptr<TSubmissionInfo> CreateEAEUSubmissionInfo(TBackboneInfo* BackboneInfo, const QString& aPath,
                                                          const TEAEUWorkContext& ctx, QString* error)
{
    if (!BackboneInfo || !QFileInfo(BackboneInfo->BackboneUrl).isFile())
        return nullptr;
    auto S = std::make_unique<TSubmissionInfo>();
    S->BackboneInfo = BackboneInfo;
    S->InProcessType = iptNormal;
    S->Region = QStringLiteral("eaeu");
    const QString file = BackboneInfo->BackboneUrl;
    // Offline this names the copy in the cache, whose folder ReadEAEULeaf later uses for the leaf
    // files. The parts are joined without adding a separator, so aPath must end in one, as the
    // result of GetEAEUCachePath does.
    S->EAEUXMLNotBinary = ctx.Online ? BackboneInfo->EAEUNotBinFile
                                     : GetCacheFolder() + aPath + QFileInfo(file).fileName();
    TDossierHead head;
    QString readError;
    const bool ok = ReadDossierHead(file, head, true, &readError);
    if (!ok || head.Root != kRootName) {
        if (error)
            *error = readError.isEmpty() ? QStringLiteral("not an EAEU dossier: ") + file : readError;
        return S;
    }
    auto H = std::make_unique<TEAEUSubmission>();
    H->EDocId = head.Header.value(QStringLiteral("csdo:EDocId"));
    H->EDocRefId = head.Header.value(QStringLiteral("csdo:EDocRefId"));
    H->EDocDateTime = head.Header.value(QStringLiteral("csdo:EDocDateTime"));
    H->UnifiedCountryCode = head.Header.value(QStringLiteral("csdo:UnifiedCountryCode"));
    H->RegistrationNumberId = head.Header.value(QStringLiteral("hcsdo:RegistrationNumberId"));
    H->ApplicationId = head.Header.value(QStringLiteral("hcsdo:ApplicationId"));
    H->RegistrationKindCode = head.Header.value(QStringLiteral("hcsdo:RegistrationKindCode"));
    S->SequenceNumber = head.FirstSequence;
    // Must come before the move below, which leaves H null.
    S->ApplicationNumber = H->ApplicationId;
    S->EAEUSubmInfo = std::move(H);
    return S;
}

// Maps one entry to a leaf. Children are matched by prefixed name and unknown ones are skipped; if
// a name occurs twice the last one wins, unlike in the header. A null node gives null, while an
// entry with unusable names still gives a leaf.
std::unique_ptr<TLeafInfo> ReadEAEULeaf(const TXmlNode& ANode, TSubmissionInfo* SubmInfo, const QString& containerFile,
                                        const TEAEUWorkContext& ctx)
{
    if (ANode.IsNull())
        return nullptr;
    auto L = std::make_unique<TLeafInfo>();
    TLeafEAEUInfo& E = L->EditEAEU();
    L->containerFile = containerFile;
    for (const TXmlNode& c : ANode.ChildElements()) {
        const QString name = c.NodeName();
        const QString text = c.Text().trimmed();
        if (name == QLatin1String("hcsdo:RegistrationFileIndicator"))
            E.RegistrationFileIndicator = text;
        else if (name == QLatin1String("csdo:DocId")) {
            E.DocId = text;
            L->ID = text;
        } else if (name == QLatin1String("csdo:DocName"))
            E.DocName = text;
        else if (name == QLatin1String("hcsdo:DrugRegistrationDocCode"))
            E.DrugRegistrationDocCode = text;
        else if (name == QLatin1String("hcsdo:DrugRegistrationDocName"))
            E.DrugRegistrationDocName = text;
        else if (name == QLatin1String("hcsdo:DrugRegistrationFileCode"))
            E.DrugRegistrationFileCode = text;
        else if (name == QLatin1String("hcsdo:DrugRegistrationFileName"))
            E.DrugRegistrationFileName = text;
        else if (name == QLatin1String("csdo:DocCreationDate"))
            E.DocCreationDate = text;
        else if (name == QLatin1String("csdo:DocValidityDate"))
            E.DocValidityDate = text;
        else if (name == QLatin1String("csdo:BusinessEntityName"))
            E.BusinessEntityName = text;
        else if (name == QLatin1String("hcsdo:DrugAttributeEnumText"))
            E.DrugAttributeEnumText = text;
        else if (name == QLatin1String("ccdo:AnyDetails"))
            E.AnyDetails = text;
        else if (name == kSequenceName)
            E.SubmissionSequence = text;
        else if (name == QLatin1String("hcsdo:OperationAtribute")) {
            E.OperationAtribute = text;
            L->operation = text;
        } else if (name == kBinaryName) {
            // The document's extension by the rule its written file follows.
            E.EAEUFileType = EAEUDocumentExtension(c.Attribute(QStringLiteral("mediaTypeCode")));
        }
    }
    if (ctx.Online) {
        QString rel = containerFile;
        // The cache prefix is cut before the backslashes are turned, so CachedPath is compared in
        // the form the container path has. What remains, for example 0001\a.xml, becomes
        // 0001/a.xml and then 0001%2Fa.xml, because the encoding covers slashes as well.
        if (!ctx.CachedPath.isEmpty() && rel.startsWith(ctx.CachedPath))
            rel = rel.mid(ctx.CachedPath.size());
        rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(rel));
        GetDocumentURL(L.get(), QStringList{encoded, E.DocId}, L->url);
    } else {
        // The written document and its split file share the folder of the cached dossier, which is
        // what ExtractEAEULeafFile demands. Without a submission the container's folder is used.
        const QString folder = QFileInfo(SubmInfo ? SubmInfo->EAEUXMLNotBinary : containerFile).absolutePath()
            + QLatin1Char('/');
        // A refused name leaves its path empty. ExtractEAEULeafFile returns false when either path
        // is empty, so such a leaf stays visible but yields no document.
        if (IsSafeEAEUFileName(E.DocName))
            L->url = folder + E.DocName;
        else
            LogError(QStringLiteral("ReadEAEULeaf() error message: unusable document name \"%1\"").arg(E.DocName));
        if (IsSafeEAEUFileName(E.DocId))
            E.xmlUrl = folder + E.DocId + QStringLiteral(".xml");
        else
            LogError(QStringLiteral("ReadEAEULeaf() error message: unusable document ID \"%1\"").arg(E.DocId));
    }
    L->OriginalURL = L->url;
    L->title = E.DocName;
    L->Status = 254;
    // Reached when the entry has no binary element; one without a type already got ".pdf" from
    // EAEUDocumentExtension.
    if (E.EAEUFileType.isEmpty())
        E.EAEUFileType = QStringLiteral(".pdf");
    // With ID "7" and name "report" this gives "7/report.pdf"; a name that already contains the
    // extension is not given it again.
    L->relativePath = E.DocId + QLatin1Char('/') + E.DocName;
    if (!E.DocName.contains(E.EAEUFileType))
        L->relativePath += E.EAEUFileType;
    L->SubmInfo = SubmInfo;
    return L;
}

// Reads the envelope straight from a loaded tree, without the parser object that ReadEAEUEnvelope
// needs. The root name is compared without regard to case here. Missing children leave their
// fields empty.
std::unique_ptr<TEAEUEnvelope> ReadEAEUEnvelopeFromHeader(const TXmlNode& root)
{
    if (root.IsNull() || root.NodeName().compare(kRootName, Qt::CaseInsensitive) != 0)
        return nullptr;
    auto E = std::make_unique<TEAEUEnvelope>();
    E->ApplicationID = HeaderText(root, "hcsdo:ApplicationId");
    E->DocCode = HeaderText(root, "csdo:EDocCode");
    E->DocId = HeaderText(root, "csdo:EDocId");
    E->DocDateTime = HeaderText(root, "csdo:EDocDateTime");
    E->UnifiedCountryCode = HeaderText(root, "csdo:UnifiedCountryCode");
    E->RegistrationKindCode = HeaderText(root, "hcsdo:RegistrationKindCode");
    return E;
}

QByteArray ReadEAEUEnvelopePart(const QString& path)
{
    const QByteArray local = QFile::encodeName(path);
    // ReadEnvelopePart takes over the reader and accepts null, so a file that cannot be opened
    // simply gives an empty array. XML_PARSE_NONET keeps the parser from fetching anything over
    // the network.
    return ReadEnvelopePart(
        xmlReaderForFile(local.constData(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

// Works on the bytes from ReadEAEUEnvelopePart, not on the dossier itself, so the tree holds the
// header alone. Null is returned for empty bytes, a failed load or another root.
std::unique_ptr<TEAEUEnvelope> ReadEAEUEnvelope(TDmParse& parser, const QByteArray& envelopePart,
                                                const QString& fileName, const QString& version)
{
    if (envelopePart.isEmpty())
        return nullptr;
    TXmlDocument doc;
    if (!doc.LoadFromBytes(envelopePart, fileName))
        return nullptr;
    const TXmlNode root = doc.DocumentElement();
    if (root.IsNull() || root.NodeName().compare(kRootName, Qt::CaseInsensitive) != 0)
        return nullptr;
    return ReadEAEUEnvelopeXPath(parser, root, version);
}

// ---------------------------------------------------------------- ordering

int CompareEAEULeavesByLevel(const TLeafInfo* a, const TLeafInfo* b)
{
    if (a->EAEU().EAEULeafNodeLevel != b->EAEU().EAEULeafNodeLevel)
        return a->EAEU().EAEULeafNodeLevel < b->EAEU().EAEULeafNodeLevel ? -1 : 1;
    return CompareDecimalText(a->EAEU().SubmissionSequence, b->EAEU().SubmissionSequence);
}

// Newest sequence first, then the order index ascending: sequence and index pairs (1,5), (2,8),
// (2,3) become (2,3), (2,8), (1,5). Since the number comparison is reversed, texts that are no
// numbers come to the front. Only the pointers move.
void SortEAEUAllLeafList(QList<TLeafInfo*>& list)
{
    std::stable_sort(list.begin(), list.end(), [](const TLeafInfo* a, const TLeafInfo* b) {
        const int c = CompareDecimalText(a->EAEU().SubmissionSequence, b->EAEU().SubmissionSequence);
        if (c != 0)
            return c > 0;
        return a->EAEU().EAEUOrderIndex < b->EAEU().EAEUOrderIndex;
    });
}

// ---------------------------------------------------------------- parser members

QString TDmParse::GetEAEUUnifiedCountryCode(const TSubmissionInfo* S) const
{
    return S && S->EAEUSubmInfo ? S->EAEUSubmInfo->UnifiedCountryCode : QString();
}

// Refreshes the envelope and application number from the file named by EAEUXMLNotBinary, which
// must therefore exist by now.
void TDmParse::ParseEAEUMetaData(TSubmissionInfo* SubmInfo)
{
    if (!SubmInfo)
        return;
    const QByteArray part = ReadEAEUEnvelopePart(SubmInfo->EAEUXMLNotBinary);
    // Leaves before the list is cleared, so an unreadable file keeps the former envelopes.
    if (part.isEmpty())
        return;
    SubmInfo->EnvelopeList.Clear();
    if (std::unique_ptr<TEAEUEnvelope> E =
            ReadEAEUEnvelope(*this, part, SubmInfo->EAEUXMLNotBinary, SubmInfo->M1DTDVersion)) {
        // Copied before the envelope is moved into the list, since E is null afterwards. If no
        // envelope was made, the list stays empty and the number keeps its former value.
        SubmInfo->ApplicationNumber = E->ApplicationID;
        SubmInfo->EnvelopeList.Add(std::move(E));
    }
}

