// The XPath mapper of the regional envelope records.

#include "parsing/xpathmapping.h"

#include "core/base/inifile.h"
#include "core/folders/folders.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <functional>
#include <memory>
#include <mutex>

bool IsPlainVersionText(const QString& version)
{
    // Requiring digits after each dot lets "3.0.1" through and stops "3..1", "3." and anything
    // with a slash, which is what keeps the name built in XPathMappingFile inside its folder.
    static const QRegularExpression plain(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
    // QRegularExpression's "$" would also match before a final newline.
    return !version.isEmpty() && !version.contains(QLatin1Char('\n')) && plain.match(version).hasMatch();
}

// Region "us" with version "3.3" ends in "XPath/XPATH_US_3.3.ini".
QString XPathMappingFile(const QString& region, const QString& version)
{
    QString name = QStringLiteral("XPATH_") + region.toUpper();
    // Null and empty differ here: a null version leaves out the suffix, while an empty one that is
    // not null fails the version test and gives an empty path.
    if (!version.isNull()) {
        if (!IsPlainVersionText(version))
            return QString();
        name += QLatin1Char('_') + version;
    }
    return GetSystemDir() + QStringLiteral("XPath/") + name + QStringLiteral(".ini");
}

std::unique_ptr<TEnvelopeRecord> NewXPathItem(const QString& className)
{
    using Make = std::unique_ptr<TEnvelopeRecord> (*)();
    struct Entry
    {
        const char* name;
        Make make;
    };
    // The lambdas capture nothing, so they convert to plain function pointers and the table is
    // built once. A new item class needs a row here before a mapping file can name it.
    static const Entry factory[] = {
        {"TGalenicForm", [] { return std::unique_ptr<TEnvelopeRecord>(new TGalenicForm); }},
        {"TEfficacy", [] { return std::unique_ptr<TEnvelopeRecord>(new TEfficacy); }},
        {"TMultipleApplication", [] { return std::unique_ptr<TEnvelopeRecord>(new TMultipleApplication); }},
        {"TZA21MultipleApplication", [] { return std::unique_ptr<TEnvelopeRecord>(new TZA21MultipleApplication); }},
        {"TUS33ApplicantContact", [] { return std::unique_ptr<TEnvelopeRecord>(new TUS33ApplicantContact); }},
        {"TTelephone", [] { return std::unique_ptr<TEnvelopeRecord>(new TTelephone); }},
        {"TUS33Application", [] { return std::unique_ptr<TEnvelopeRecord>(new TUS33Application); }},
        {"TUS33CrossRefApps", [] { return std::unique_ptr<TEnvelopeRecord>(new TUS33CrossRefApps); }},
        {"TUS33Leaf", [] { return std::unique_ptr<TEnvelopeRecord>(new TUS33Leaf); }},
        {"TUS33Xref", [] { return std::unique_ptr<TEnvelopeRecord>(new TUS33Xref); }},
        {"TAU30Data", [] { return std::unique_ptr<TEnvelopeRecord>(new TAU30Data); }},
        {"TZASubmission", [] { return std::unique_ptr<TEnvelopeRecord>(new TZASubmission); }},
        {"TKRAdmin", [] { return std::unique_ptr<TEnvelopeRecord>(new TKRAdmin); }},
        {"TTwInventedName", [] { return std::unique_ptr<TEnvelopeRecord>(new TTwInventedName); }},
    };
    for (const Entry& e : factory)
        if (className == QLatin1String(e.name))
            return e.make();
    return nullptr;
}

namespace {

// Text of a selected node: an element's text pieces (stored trimmed) joined,
// an attribute's value trimmed.
QString NodeText(const TXmlNode& node)
{
    if (node.IsNull())
        return QString();
    const QString text = node.Text();
    return node.NodeType() == TXmlNodeType::Attribute ? text.trimmed() : text;
}

// The element's XML text parsed as a document of its own.
bool CopyToOwnDocument(const TXmlNode& element, TXmlDocument& doc)
{
    return !element.IsNull() && doc.LoadFromText(element.Xml()) && !doc.DocumentElement().IsNull();
}

// Walks the record's field table and looks up one key per field in the section of its class,
// calling itself for list items and nested records. Text fields are overwritten, while lists are
// appended to and not cleared first.
void FillRecord(TEnvelopeRecord& record, const TIniFile& ini, const TXmlNode& root)
{
    const TRecordFields& table = record.Fields();
    const QString section = QString::fromLatin1(table.ClassName);
    for (const TFieldDesc* f : table.AllFields()) {
        const QString value = ini.ReadString(section, QString::fromLatin1(f->Name));
        switch (f->Kind) {
        case TFieldKind::Text:
            *f->Text(record) = value.isEmpty() ? QString() : NodeText(root.SelectSingleNode(value));
            break;
        case TFieldKind::TextList: {
            if (value.isEmpty())
                break;
            QStringList* list = f->TextList(record);
            for (const TXmlNode& n : root.SelectNodes(value)) {
                // NodeText trims attribute values only, so the second trim is what drops an
                // element whose text is blank.
                const QString text = NodeText(n).trimmed();
                if (!text.isEmpty())
                    list->append(text);
            }
            break;
        }
        case TFieldKind::RecordList: {
            // The first "(" splits the value and one final ")" is cut, so an XPath may hold
            // parentheses itself: "TUS33Leaf(leaf[position()=1])" gives class "TUS33Leaf" and path
            // "leaf[position()=1]".
            const qsizetype open = value.indexOf(QLatin1Char('('));
            if (open < 0)
                break; // no class name: no items
            const QString className = value.left(open).trimmed();
            QString path = value.mid(open + 1);
            if (path.endsWith(QLatin1Char(')')))
                path.chop(1);
            // This trial item is thrown away at once. It proves the class name before the loop,
            // which dereferences its items without a further test.
            if (NewXPathItem(className) == nullptr)
                break;
            for (const TXmlNode& n : root.SelectNodes(path)) {
                std::unique_ptr<TEnvelopeRecord> item = NewXPathItem(className);
                // The copy lives for one pass of the loop, so the item has to be filled completely
                // before the pass ends. If the copy fails, the item is still offered to the list,
                // unfilled.
                TXmlDocument itemDoc;
                if (CopyToOwnDocument(n, itemDoc))
                    FillRecord(*item, ini, itemDoc.DocumentElement());
                f->Append(record, item); // an item of a class the list does not hold is dropped
            }
            break;
        }
        case TFieldKind::Record: {
            TEnvelopeRecord* nested = f->Nested(record);
            // The path only decides whether the nested record is present. The paths of its own
            // fields start again at the same root, so they must spell out the whole way from
            // there.
            if (!value.isEmpty() && !root.SelectSingleNode(value).IsNull()) {
                if (nested)
                    FillRecord(*nested, ini, root); // the owner's root
            } else {
                f->Release(record);
            }
            break;
        }
        // Fields of these kinds keep the value they had before the call.
        case TFieldKind::Integer:
        case TFieldKind::Boolean:
            break;
        }
    }
}

// Mapping files parsed once per path. The file's bytes are compared at each use
// (reading a small file costs far less than parsing it), so a rewritten file is
// parsed again even when its time and size did not change. Readers share the
// parsed file; a reload replaces the entry, never the file in use.
class MappingCache
{
public:
    // The lock is held for the lookup and for the insert, not while reading or parsing. Two
    // threads may therefore parse the same new content at once; the later insert stays in the
    // cache and both callers hold a usable file.
    std::shared_ptr<const TIniFile> Get(const QString& path)
    {
        QFile file(path);
        QByteArray bytes;
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto it = m_entries.constFind(path);
            if (it != m_entries.cend() && it->bytes == bytes)
                return it->ini;
        }
        auto ini = std::make_shared<const TIniFile>(path);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.insert(path, Entry{bytes, ini});
        return ini;
    }

private:
    struct Entry
    {
        QByteArray bytes;
        std::shared_ptr<const TIniFile> ini;
    };
    std::mutex m_mutex;
    QHash<QString, Entry> m_entries;
};

std::shared_ptr<const TIniFile> MappingOf(const QFileInfo& info)
{
    // One cache serves the whole process; the language makes its first construction thread-safe.
    // Absolute paths as keys let different relative spellings of a file share an entry.
    static MappingCache cache;
    return cache.Get(info.absoluteFilePath());
}

} // namespace

TEnvelopeRecord* FillObjectFromXPathIni(TEnvelopeRecord* record, const QString& iniFile, const TXmlNode& element)
{
    if (!record || iniFile.isEmpty())
        return nullptr;
    const QFileInfo info(iniFile);
    // Tested before the cache is asked, so a folder or a missing file gives null instead of an
    // empty mapping.
    if (!info.isFile())
        return nullptr;
    // This shared pointer keeps the parsed file alive during the whole fill, even if another
    // thread replaces the cache entry meanwhile.
    const std::shared_ptr<const TIniFile> mapping = MappingOf(info);
    const TIniFile& ini = *mapping;
    TXmlDocument doc;
    // An element that is null or cannot be copied still runs the fill, with a null root. A
    // returned record thus means that a mapping was applied, not that the element held data.
    if (CopyToOwnDocument(element, doc))
        FillRecord(*record, ini, doc.DocumentElement());
    else
        FillRecord(*record, ini, TXmlNode());
    return record;
}
