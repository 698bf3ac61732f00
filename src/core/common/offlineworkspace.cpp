/*
 * Keeps bookmarks in a small XML file and orders the texts of the lists that show them. An
 * addition, a removal or a clearing loads the whole document, acts on whether the file was
 * missing, readable or broken, and writes the whole file again. Plain reading goes through a
 * stream handler instead and builds no document. No state lives between calls, so each call works
 * from the file as it is on disk. The element names are spelled out separately for writing,
 * matching and reading, and the three sets have to agree.
 */
#include "core/common/offlineworkspace.h"

#include "core/base/log.h"
#include "core/base/savefile.h"
#include "core/common/textrules.h"
#include "core/xml/xmldom.h"
#include "core/xml/xmlstream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cstring>

namespace {

const QString kRoot = QStringLiteral("workspace");
const QString kItem = QStringLiteral("workspace-item");

// Missing and Broken are kept apart because the callers treat them in opposite ways: an addition
// creates a missing file but refuses a broken one, while clearing refuses a missing file and
// replaces a broken one.
enum class TFileState { Missing, Read, Broken };

// After Read the document has a root element, so callers use it without a null check. A file that
// exists but cannot be opened counts as Broken, just as one that does not parse.
TFileState loadWorkspace(const QString& file, TXmlDocument& doc)
{
    QFile f(file);
    if (!f.exists())
        return TFileState::Missing;
    bool wellFormed = false;
    if (!f.open(QIODevice::ReadOnly) || !doc.LoadFromBytes(f.readAll(), file, &wellFormed) || !wellFormed
        || doc.DocumentElement().IsNull()) {
        LogError(QStringLiteral("LoadOfflineNodeInfoListFromXml() error message: \"%1\" is not a readable bookmarks file")
                     .arg(file));
        return TFileState::Broken;
    }
    return TFileState::Read;
}

// Only the root element is written, so anything that stood outside it in the old file, such as a
// declaration, is gone after a save.
bool saveWorkspace(const TXmlDocument& doc, const QString& file)
{
    // The result is not looked at: if the folder cannot be made, the write below fails and is
    // logged.
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (WriteWholeFile(file, doc.DocumentElement().Xml().toUtf8()))
        return true;
    LogError(QStringLiteral("SaveOfflineWorkspace() error message: cannot write \"%1\"").arg(file));
    return false;
}

// Text content escaped as the XML writer escapes it.
void appendEscaped(QByteArray& out, const QString& text)
{
    // The scan runs over UTF-8 bytes. The four characters it looks for are ASCII, and no byte of a
    // multi-byte character falls in that range, so a character is not split.
    const QByteArray utf8 = text.toUtf8();
    const char* p = utf8.constData();
    const qsizetype n = utf8.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char* escape = nullptr;
        switch (p[i]) {
        case '<': escape = "&lt;"; break;
        case '>': escape = "&gt;"; break;
        case '&': escape = "&amp;"; break;
        // An XML parser turns a raw carriage return into a line feed. Written as a reference it
        // comes back unchanged, and sameItem can still match the text.
        case '\r': escape = "&#13;"; break;
        default: continue;
        }
        // Copies the plain run since the last escape in one go. For "a<b" this appends "a", then
        // "&lt;", and start becomes 2, so the tail after the loop is "b".
        out.append(p + start, i - start);
        out.append(escape);
        start = i + 1;
    }
    out.append(p + start, n - start);
}

void appendElement(QByteArray& out, const char* name, const QString& value)
{
    out += '<';
    out += name;
    if (value.isEmpty()) {
        out += "/>";
        return;
    }
    out += '>';
    appendEscaped(out, value);
    out += "</";
    out += name;
    out += '>';
}

// An absent element and an empty one both read as empty text, so either matches an empty field in
// sameItem.
QString childText(const TXmlNode& item, const QString& name)
{
    const TXmlNode e = item.FirstChildElement(name);
    return e.IsNull() ? QString() : e.Text();
}

// The fallback also covers empty text and numbers too large for an int; blanks around the number
// are allowed.
int intOr(const QString& text, int fallback)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

// The fallbacks -2 and -1 and the trimmed URL repeat what the stream reader does. Without them, a
// bookmark read from a file with an unreadable number or a padded URL would not be found again for
// removal. "file-location" is not compared, as additions write it empty.
bool sameItem(const TXmlNode& item, const TOfflineNodeInfo& info)
{
    return childText(item, QStringLiteral("section-name")) == info.SectionName
        && childText(item, QStringLiteral("sequence-number")) == info.SequenceNumber
        && childText(item, QStringLiteral("document-title")) == info.DocumentTitle
        && childText(item, QStringLiteral("local-file-name")) == info.LocalFileName
        && childText(item, QStringLiteral("file-size")) == info.FileSize
        && intOr(childText(item, QStringLiteral("lifecycle-status")), -2) == info.LifecycleStatus
        && intOr(childText(item, QStringLiteral("doc-image-index")), -1) == info.DocImageIndex
        && childText(item, QStringLiteral("Leaf-OrginalURL")).trimmed() == info.OriginalURL.trimmed();
}

// The C locale comes first, so "1.5" has the same value under any user setting; the user's own
// locale is tried when that fails.
bool toNumber(const QString& text, double& value)
{
    return TryStrToFloat(text.trimmed(), value, QLocale::c()) || TryStrToFloat(text.trimmed(), value);
}

// The size in kilobytes; false when the text is no size text.
bool sizeInKB(const QString& text, double& kb)
{
    if (!ParseSizeText(text))
        return false;
    // The number is what remains once the unit is cut off, with blanks trimmed by toNumber. "2 MB"
    // leaves "2 " and gives 2 * 1024 = 2048; "512 Bytes" gives 512 / 1024 = 0.5.
    const QString upper = text.toUpper();
    double v = 0;
    if (upper.endsWith(QLatin1String("KB")) && toNumber(text.left(text.size() - 2), v))
        kb = v;
    else if (upper.endsWith(QLatin1String("MB")) && toNumber(text.left(text.size() - 2), v))
        kb = v * 1024.0;
    else if (text.endsWith(QLatin1String("Bytes")) && toNumber(text.left(text.size() - 5), v))
        kb = v / 1024.0;
    else
        kb = 0;
    return true;
}

} // namespace

QString OfflineNodeInfoKey(const TOfflineNodeInfo& info)
{
    // The separator is a control character that XML 1.0 text may not hold. It keeps neighbouring
    // fields apart: "1" + "23" and "12" + "3" would otherwise give the same key.
    const QChar sep(0x1f);
    return info.SequenceNumber + sep + info.SectionName + sep + info.DocumentTitle + sep + info.OriginalURL;
}

// The pointers must not be null. Bookmarks already in the file are not looked for, so adding the
// same one twice stores it twice. An empty list still creates a missing file, with an empty root.
bool AppendOfflineWorkspaceItems(const QString& file, const QList<const TOfflineNodeInfo*>& items)
{
    if (file.isEmpty())
        return false;
    TXmlDocument doc;
    const TFileState state = loadWorkspace(file, doc);
    if (state == TFileState::Broken)
        return false;
    // The items are written as text, as the DOM would write them, and put
    // inside the root of the file as it stands.
    QByteArray added;
    // A UTF-16 unit takes at most three bytes in UTF-8, and 300 bytes are allowed for the tags.
    // This is just a reservation: escapes can exceed it, and the buffer then grows.
    qsizetype estimate = 0;
    for (const TOfflineNodeInfo* info : items)
        estimate += 300 + 3 * (info->SectionName.size() + info->DocumentTitle.size() + info->LocalFileName.size()
                               + info->OriginalURL.size());
    added.reserve(estimate);
    for (const TOfflineNodeInfo* info : items) {
        added += "<workspace-item>";
        appendElement(added, "section-name", info->SectionName);
        appendElement(added, "sequence-number", info->SequenceNumber);
        appendElement(added, "document-title", info->DocumentTitle);
        appendElement(added, "local-file-name", info->LocalFileName);
        appendElement(added, "file-size", info->FileSize);
        appendElement(added, "lifecycle-status", QString::number(info->LifecycleStatus));
        appendElement(added, "doc-image-index", QString::number(info->DocImageIndex));
        appendElement(added, "file-location", QString());
        appendElement(added, "Leaf-OrginalURL", info->OriginalURL);
        added += "</workspace-item>";
    }
    // Put together in one buffer (the items can be tens of megabytes).
    QByteArray out;
    if (state == TFileState::Missing) {
        if (added.isEmpty()) {
            out = QByteArray("<workspace/>");
        } else {
            // The two root tags take 11 + 12 = 23 bytes, so 32 extra bytes are enough.
            out.reserve(added.size() + 32);
            out += "<workspace>";
            out += added;
            out += "</workspace>";
        }
    } else {
        // The root's name is taken from the file rather than assumed, so that the closing tag
        // searched for or written below fits the opening one.
        const TXmlNode root = doc.DocumentElement();
        const QByteArray whole = root.Xml().toUtf8();
        const QByteArray name = root.NodeName().toUtf8();
        if (added.isEmpty()) {
            out = whole;
        } else if (whole.endsWith("/>")) {
            // A root without content ends in "/>". Those two bytes are replaced by ">", the items
            // and a full closing tag: "<workspace/>" becomes "<workspace>...</workspace>".
            out.reserve(whole.size() + added.size() + name.size() + 4);
            out.append(whole.constData(), whole.size() - 2);
            out += '>';
            out += added;
            out += "</" + name + '>';
        } else {
            // The last match is the root's own closing tag, even if an element inside has the same
            // name. The items go in before it, which keeps the order of adding.
            const qsizetype found = whole.lastIndexOf("</" + name);
            const qsizetype close = found < 0 ? whole.size() : found;
            out.reserve(whole.size() + added.size());
            out.append(whole.constData(), close);
            out += added;
            out.append(whole.constData() + close, whole.size() - close);
        }
    }
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (WriteWholeFile(file, out))
        return true;
    LogError(QStringLiteral("SaveOfflineWorkspace() error message: cannot write \"%1\"").arg(file));
    return false;
}

namespace {

// The items of the file, read without a document (the same values as the
// document gives: element texts as TXmlNode::Text gives them).
class TWorkspaceReader : public TXmlStreamHandler
{
public:
    // The last entry is the bookmark being filled: Start appends it and End writes its fields
    // through back().
    std::vector<std::unique_ptr<TOfflineNodeInfo>> Items;

    // The root is depth 1, its children are the bookmarks and their children the fields. A
    // bookmark is recognised by depth alone, whatever its element name. Start notes in m_field
    // which field has begun, and End relies on that to place the text.
    bool Start(int depth, const char* name, const TXmlStreamAttributes&) override
    {
        if (depth == 2) {
            auto info = std::make_unique<TOfflineNodeInfo>();
            // These are the values intOr falls back to in End, so an absent element and an
            // unreadable number end up the same.
            info->LifecycleStatus = -2;
            info->DocImageIndex = -1;
            Items.push_back(std::move(info));
            return false;
        }
        if (depth != 3)
            return false;
        m_field = FieldOf(name);
        return m_field != TField::None;
    }

    void End(int depth, const char*, const QString& text) override
    {
        // Ends of the root, of the bookmarks and of elements nested inside a field carry no value
        // to store.
        if (depth != 3 || Items.empty())
            return;
        TOfflineNodeInfo& info = *Items.back();
        switch (m_field) {
        case TField::Section: info.SectionName = text; break;
        case TField::Sequence: info.SequenceNumber = text; break;
        case TField::Title: info.DocumentTitle = text; break;
        case TField::LocalFile: info.LocalFileName = text; break;
        case TField::Location: info.Location = text; break;
        case TField::Size: info.FileSize = text; break;
        case TField::Status: info.LifecycleStatus = intOr(text, -2); break;
        case TField::Image: info.DocImageIndex = intOr(text, -1); break;
        case TField::Url: info.OriginalURL = text.trimmed(); break;
        case TField::None: break;
        }
        m_field = TField::None;
    }

private:
    enum class TField { None, Section, Sequence, Title, LocalFile, Location, Size, Status, Image, Url };
    // The match is exact, including case. "Leaf-OrginalURL" must keep this spelling, because it is
    // the name AppendOfflineWorkspaceItems writes.
    static TField FieldOf(const char* name)
    {
        static const struct
        {
            const char* name;
            TField field;
        } kFields[] = {
            {"section-name", TField::Section},     {"sequence-number", TField::Sequence},
            {"document-title", TField::Title},     {"local-file-name", TField::LocalFile},
            {"file-location", TField::Location},   {"file-size", TField::Size},
            {"lifecycle-status", TField::Status},  {"doc-image-index", TField::Image},
            {"Leaf-OrginalURL", TField::Url},
        };
        for (const auto& f : kFields)
            if (std::strcmp(name, f.name) == 0)
                return f.field;
        return TField::None;
    }
    TField m_field = TField::None;
};

} // namespace

std::vector<std::unique_ptr<TOfflineNodeInfo>> ReadOfflineWorkspace(const QString& file, bool* broken)
{
    // Set before the early returns, so that an empty name or a missing file reports false along
    // with the empty list.
    if (broken)
        *broken = false;
    if (file.isEmpty())
        return {};
    QFile f(file);
    if (!f.exists())
        return {};
    TWorkspaceReader reader;
    bool opened = false;
    const TXmlStreamResult r = ReadXmlStreamFile(file, reader, &opened);
    if (r.TooDeep)
        LogXmlTooDeep(file);
    // Bookmarks collected before the error are dropped with the reader, so a damaged file gives no
    // partial list that could be taken for the whole one.
    if (!opened || !r.Loaded() || !r.WellFormed) {
        LogError(QStringLiteral("LoadOfflineNodeInfoListFromXml() error message: \"%1\" is not a readable bookmarks file")
                     .arg(file));
        if (broken)
            *broken = true;
        return {};
    }
    // A member is not moved implicitly on return, and a vector of unique_ptr cannot be copied.
    return std::move(reader.Items);
}

bool RemoveOfflineWorkspaceItem(const QString& file, const TOfflineNodeInfo& info)
{
    TXmlDocument doc;
    if (file.isEmpty() || loadWorkspace(file, doc) != TFileState::Read)
        return false;
    TXmlNode root = doc.DocumentElement();
    for (const TXmlNode& item : root.ChildElements())
        if (sameItem(item, info)) {
            // The loop ends with the first match, so of several equal bookmarks one goes and the
            // others stay. False also comes back when the bookmark was found but the file could
            // not be written.
            root.RemoveChild(item);
            return saveWorkspace(doc, file);
        }
    return false;
}

bool ClearOfflineWorkspaceFile(const QString& file)
{
    TXmlDocument doc;
    // An empty name is handled like a missing file: there is nothing to clear.
    const TFileState state = file.isEmpty() ? TFileState::Missing : loadWorkspace(file, doc);
    if (state == TFileState::Missing)
        return false;
    if (state == TFileState::Broken) {
        doc.CreateNew(kRoot);
    } else {
        TXmlNode root = doc.DocumentElement();
        // All child nodes are taken, not just elements, so that texts and comments between the
        // bookmarks go too. The root itself stays, with its name and attributes.
        const QList<TXmlNode> children = root.ChildNodes();
        for (qsizetype i = children.size() - 1; i >= 0; --i)
            root.RemoveChild(children[i]);
    }
    return saveWorkspace(doc, file);
}

bool ParseSizeText(const QString& text)
{
    double v = 0;
    // "10 KB" leaves "10 ", which is a number; a bare "KB" leaves nothing and is refused. A text
    // ending in "Bytes" does not pass this test, as its last letter is an "s", and gets its own
    // below.
    if (text.toUpper().endsWith(u'B'))
        return toNumber(text.left(text.size() - 2), v);
    if (text.endsWith(QLatin1String("Bytes")))
        return toNumber(text.left(text.size() - 5), v);
    return false;
}

int CompareOfflineListTexts(const QStringList& item1, const QStringList& item2, int column, int descOrAsc)
{
    const QString a = item1.value(column);
    const QString b = item2.value(column);
    int r = 0;
    double ka = 0;
    double kb = 0;
    // Both texts must be sizes, otherwise both compare as text. "2 MB" against "900 KB" is 2048
    // against 900 and gives 1, where a text comparison would put "2" before "9".
    if (column != 0 && sizeInKB(a, ka) && sizeInKB(b, kb))
        r = ka == kb ? 0 : (ka < kb ? -1 : 1);
    else {
        const int c = CompareText(a, b);
        // CompareText returns a difference of character codes; cutting it down to its sign gives
        // both branches the same range before the multiplication.
        r = c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    return r * descOrAsc;
}
