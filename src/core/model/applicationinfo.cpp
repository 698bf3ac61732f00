#include "core/model/applicationinfo.h"

#include "core/base/log.h"
#include "core/folders/folders.h"
#include "core/model/stfmodel.h"

#include <QFileInfo>

#include <zlib.h>

#include <exception>

namespace {

// Case-insensitive text order (the letters compared upper-cased, then ordinal).
int CompareTextCI(const QString& a, const QString& b)
{
    return QString::compare(a.toUpper(), b.toUpper(), Qt::CaseSensitive);
}

template <class TEntry>
QString LookupDisplay(const TStringList& list, const QString& code)
{
    const QString key = code.toUpper();
    for (int i = 0; i < list.Count(); ++i) {
        const auto* e = dynamic_cast<const TEntry*>(list.Objects(i));
        if (e && e->Code.toUpper() == key)
            return e->Display;
    }
    return code;
}

struct CodeListFiles
{
    const char* folder;
    const char* stem;        // language-specific file: stem + code + ".xml"
    const char* plain;
    const char* mixed;       // in <region>/mixed/; null: never mixed
};

CodeListFiles FilesOf(TCodeListKind kind)
{
    switch (kind) {
    case TCodeListKind::ApplicationTypes:
        return {"ApplicationType", "application-type-", "application-type.xml", nullptr};
    case TCodeListKind::ProcedureTypes:
        // The mixed-DTD procedure-type file is "sequence-type.xml".
        return {"ProcedureType", "procedure-type-", "procedure-type.xml", "sequence-type.xml"};
    case TCodeListKind::RegulatoryActivityTypes:
        return {"RegulatoryActivityType", "regulatory-activity-type-", "regulatory-activity-type.xml", nullptr};
    case TCodeListKind::SubmissionTypes:
        return {"SubmissionType", "Submission-type-", "Submission-type.xml", "Submission-type.xml"};
    case TCodeListKind::SubmissionUnitTypes:
        return {"SubmissionUnitType", "sequence-type-", "sequence-type.xml", "sequence-type.xml"};
    }
    return {"", "", "", nullptr};
}

bool IsFile(const QString& path)
{
    QFileInfo fi(path);
    return fi.exists() && fi.isFile();
}

} // namespace

// ================================================================= TBackboneInfoManager

TBackboneInfoManager::~TBackboneInfoManager()
{
    BackboneInfoList.clear();
    NodeTitleLangList.clear();
    SingleBackboneInfo = nullptr;
}

TBackboneInfo* TBackboneInfoManager::AddToBackboneInfoList(std::unique_ptr<TBackboneInfo> info)
{
    if (!info)
        return nullptr;
    TBackboneInfo* raw = m_backbones.Add(std::move(info));
    BackboneInfoList.append(raw);
    return raw;
}

void TBackboneInfoManager::ClearBackboneInfoList()
{
    BackboneInfoList.clear();
}

void TBackboneInfoManager::DeleteBackboneInfoIndex(int index)
{
    if (index >= 0 && index < BackboneInfoList.size())
        BackboneInfoList.removeAt(index);
}

TBackboneInfo* TBackboneInfoManager::GetBackboneInfoByIndex(int index) const
{
    return (index >= 0 && index < BackboneInfoList.size()) ? BackboneInfoList.at(index) : nullptr;
}

int TBackboneInfoManager::GetBackboneInfoCount() const
{
    return static_cast<int>(BackboneInfoList.size());
}

int TBackboneInfoManager::FreeRetiredBackbones()
{
    int freed = 0;
    for (int i = m_backbones.Count() - 1; i >= 0; --i) {
        TBackboneInfo* b = m_backbones[i];
        if (b != SingleBackboneInfo && !BackboneInfoList.contains(b)) {
            m_backbones.Delete(i);
            ++freed;
        }
    }
    return freed;
}

TNodeTitleLanguage* TBackboneInfoManager::AddToNodeTitleLangList(std::unique_ptr<TNodeTitleLanguage> lang)
{
    if (!lang)
        return nullptr;
    TNodeTitleLanguage* raw = m_nodeTitleLangs.Add(std::move(lang));
    NodeTitleLangList.append(raw);
    return raw;
}

void TBackboneInfoManager::ClearNodeTitleLangList()
{
    NodeTitleLangList.clear();
}

TNodeTitleLanguage* TBackboneInfoManager::GetNodeTitleLang(const QString& region) const
{
    const QString key = region.toUpper();
    for (TNodeTitleLanguage* e : NodeTitleLangList)
        if (e && e->Region == key)
            return e;
    return nullptr;
}

// ================================================================= TSubmissionInfo

TSubmissionInfo::TSubmissionInfo()
    : JPHeader(std::make_unique<TJPHeader>()),
      TWEnvelope(std::make_unique<TTWEnvelope>()),
      USAdmin(std::make_unique<TUSAdmin>()),
      CAAdmin(std::make_unique<TCAAdmin>())
{
}

TSubmissionInfo::~TSubmissionInfo()
{
    // References first, then what the sequence owns.
    ItemNodeInfoList.clear();
    GCEnvelopeList.clear();
    ZAEnvelopeList.clear();
    EuEnvelopeList.clear();
    CHEnvelopeList.clear();
    AUEnvelopeList.clear();
    THEnvelopeList.clear();
    JOEnvelopeList.clear();
    SectionsList.Clear();
    m_itemNodeInfos.clear();
    OwnedLeaves.Clear();
    OwnedSections.Clear();
    EnvelopeList.Clear();
}

PItemNodeInfo TSubmissionInfo::NewItemNodeInfo()
{
    m_itemNodeInfos.push_back(std::make_unique<TItemNodeInfo>());
    return m_itemNodeInfos.back().get();
}

PItemNodeInfo TSubmissionInfo::AddItemNodeInfo()
{
    PItemNodeInfo p = NewItemNodeInfo();
    ItemNodeInfoList.append(p);
    return p;
}

// ================================================================= TApplicationInfo

TApplicationInfo::TApplicationInfo() = default;

TApplicationInfo::~TApplicationInfo()
{
    SubmissionList.Clear();
    ClearOwnedObjects();
}

bool TApplicationInfo::AddToSubmissionList(std::unique_ptr<TSubmissionInfo>& s)
{
    if (!s)
        return false;
    for (const TSubmissionInfo* e : SubmissionList)
        if (e->SequenceNumber == s->SequenceNumber)
            return false;
    SubmissionList.Add(std::move(s));
    return true;
}

void TApplicationInfo::ClearSubmissionList()
{
    SubmissionList.Clear();
}

void TApplicationInfo::DeleteSubmissionByIndex(int index)
{
    if (index >= 0 && index < SubmissionList.Count())
        SubmissionList.Delete(index);
}

std::unique_ptr<TSubmissionInfo> TApplicationInfo::ExtractSubmissionByIndex(int index)
{
    if (index >= 0 && index < SubmissionList.Count())
        return SubmissionList.Extract(index);
    return nullptr;
}

TSubmissionInfo* TApplicationInfo::GetSubmissionByIndex(int index) const
{
    return SubmissionList.Items(index);
}

int TApplicationInfo::GetIndexBySubmission(const TSubmissionInfo* s) const
{
    return s ? SubmissionList.IndexOf(s) : -1;
}

TSubmissionInfo* TApplicationInfo::GetSubmissionBySequenceNum(const QString& sequenceNum) const
{
    for (TSubmissionInfo* e : SubmissionList)
        if (e->SequenceNumber == sequenceNum)
            return e;
    return nullptr;
}

void TApplicationInfo::SortSubmissions(TSortType sortType)
{
    // "a before b": a compares greater (descending order).
    if (sortType == stDate) {
        SubmissionList.Sort([](const TSubmissionInfo* a, const TSubmissionInfo* b) {
            if (a->SubmissionDate.trimmed() != b->SubmissionDate.trimmed())
                return CompareTextCI(a->SubmissionDate, b->SubmissionDate) > 0;
            return CompareTextCI(a->SequenceNumber, b->SequenceNumber) > 0;
        });
    } else {
        SubmissionList.Sort([](const TSubmissionInfo* a, const TSubmissionInfo* b) {
            return CompareTextCI(a->SequenceNumber, b->SequenceNumber) > 0;
        });
    }
}

QString TApplicationInfo::GetApplicationTypeDisplay(const QString& code) const
{
    return LookupDisplay<TCodeDisplay>(AllApplicationTypes, code);
}

QString TApplicationInfo::GetProcedureTypeDisplay(const QString& code) const
{
    return LookupDisplay<TCodeDisplay>(AllProcedureTypes, code);
}

QString TApplicationInfo::GetRegActivityTypeDisplay(const QString& code) const
{
    return LookupDisplay<TCodeDisplay>(AllRegulatoryActivityTypes, code);
}

QString TApplicationInfo::GetSubmissionTypeDisplay(const QString& code) const
{
    return LookupDisplay<TSubmissionType>(AllSubmissionTypes, code);
}

QString TApplicationInfo::GetSubmissionUnitTypeDisplay(const QString& code) const
{
    return LookupDisplay<TSubmissionType>(AllSubmissionUnitTypes, code);
}

QString TApplicationInfo::CodeListFile(TCodeListKind kind) const
{
    const CodeListFiles f = FilesOf(kind);
    const QString regionDir = GetSystemDir() + QLatin1String(f.folder) + QLatin1Char('/') + Region + QLatin1Char('/');
    if (IsMixedDtd && f.mixed) {
        const QString mixed = regionDir + QStringLiteral("mixed/") + QLatin1String(f.mixed);
        return IsFile(mixed) ? mixed : QString();
    }
    const QString versionDir = regionDir + RegionDtdVersion + QLatin1Char('/');
    QString lang;
    const TFolderContext& ctx = FolderContext();
    if (ctx.NodeTitleLangCode)
        lang = ctx.NodeTitleLangCode(Region);
    if (!lang.isEmpty()) {
        const QString langFile = versionDir + QLatin1String(f.stem) + lang + QStringLiteral(".xml");
        if (IsFile(langFile))
            return langFile;
    }
    const QString plain = versionDir + QLatin1String(f.plain);
    return IsFile(plain) ? plain : QString();
}

void TApplicationInfo::LoadCodeList(TCodeListKind kind, TStringList& list)
{
    list.Clear();
    try {
        const QString file = CodeListFile(kind);
        if (file.isEmpty())
            return;
        TXmlDocument doc;
        if (!doc.LoadFromFile(file))
            return;
        const TXmlNode root = doc.DocumentElement();
        if (root.IsNull())
            return;
        const bool submissionTypes =
            kind == TCodeListKind::SubmissionTypes || kind == TCodeListKind::SubmissionUnitTypes;
        for (const TXmlNode& child : root.ChildNodes()) {
            // Comments and processing instructions are no entries.
            if (!child.IsElement())
                continue;
            const QString code = child.Attribute(QStringLiteral("code"));
            const QString display = child.Text();
            if (submissionTypes) {
                auto* e = new TSubmissionType;
                e->Code = code;
                e->Display = display;
                list.AddObject(code, e);
            } else {
                auto* e = new TCodeDisplay;
                e->Code = code;
                e->Display = display;
                list.AddObject(code, e);
            }
        }
    } catch (const std::exception& e) {
        LogRoutineError("TApplicationInfo", "LoadCodeList", e);
    }
}

void TApplicationInfo::loadAllApplicationTypes(const QString&)
{
    LoadCodeList(TCodeListKind::ApplicationTypes, AllApplicationTypes);
}

void TApplicationInfo::LoadAllProcedureTypes(const QString&)
{
    LoadCodeList(TCodeListKind::ProcedureTypes, AllProcedureTypes);
}

void TApplicationInfo::loadAllRegulatoryActivityTypes(const QString&)
{
    LoadCodeList(TCodeListKind::RegulatoryActivityTypes, AllRegulatoryActivityTypes);
}

void TApplicationInfo::LoadAllSubmissionTypes(const QString&)
{
    LoadCodeList(TCodeListKind::SubmissionTypes, AllSubmissionTypes);
}

void TApplicationInfo::LoadAllSubmissionUnitTypes(const QString&)
{
    LoadCodeList(TCodeListKind::SubmissionUnitTypes, AllSubmissionUnitTypes);
}

// ----------------------------------------------------------------- merged streams

QByteArray TApplicationInfo::CompressMergedText(const QString& text)
{
    return CompressMergedUtf8(text.toUtf8());
}

QByteArray TApplicationInfo::CompressMergedUtf8(const QByteArray& raw)
{
    const auto size = static_cast<quint32>(raw.size());
    uLongf bound = compressBound(static_cast<uLong>(raw.size()));
    QByteArray out;
    out.resize(4 + static_cast<qsizetype>(bound));
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    p[0] = static_cast<unsigned char>(size & 0xFF);
    p[1] = static_cast<unsigned char>((size >> 8) & 0xFF);
    p[2] = static_cast<unsigned char>((size >> 16) & 0xFF);
    p[3] = static_cast<unsigned char>((size >> 24) & 0xFF);
    const int rc = compress2(p + 4, &bound, reinterpret_cast<const Bytef*>(raw.constData()),
                             static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION);
    if (rc != Z_OK) {
        LogRoutineError("TApplicationInfo", "CompressMergedText", QStringLiteral("zlib error %1").arg(rc));
        return QByteArray();
    }
    out.resize(4 + static_cast<qsizetype>(bound));
    return out;
}

bool TApplicationInfo::DecompressMergedText(const QByteArray& data, QString& text)
{
    text.clear();
    if (data.size() < 4)
        return data.isEmpty();
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    const quint32 size = quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
    if (size == 0)
        return true;
    // A damaged count must not make us allocate without bound: zlib at level 9
    // does not expand text by more than about 1032:1.
    if (static_cast<quint64>(size) > static_cast<quint64>(data.size() - 4) * 1032 + 64) {
        LogRoutineError("TApplicationInfo", "DecompressMergedText", QStringLiteral("size field out of range"));
        return false;
    }
    QByteArray raw;
    raw.resize(static_cast<qsizetype>(size));
    uLongf len = size;
    const int rc = uncompress(reinterpret_cast<Bytef*>(raw.data()), &len, p + 4, static_cast<uLong>(data.size() - 4));
    if (rc != Z_OK || len != size) {
        LogRoutineError("TApplicationInfo", "DecompressMergedText", QStringLiteral("zlib error %1").arg(rc));
        return false;
    }
    text = QString::fromUtf8(raw);
    return true;
}

void TApplicationInfo::SaveMergedXMLToStream(const TXmlNode& node)
{
    if (node.IsNull())
        return;
    BackBoneStream = CompressMergedText(node.Xml());
}

void TApplicationInfo::SaveMergedRegionalXMLToStream(const TXmlNode& node)
{
    if (node.IsNull())
        return;
    RegionalStream = CompressMergedText(node.Xml());
}

QString TApplicationInfo::GetUnzippedBackboneStream() const
{
    QString text;
    DecompressMergedText(BackBoneStream, text);
    return text;
}

QString TApplicationInfo::GetUnzippedRegionalStream() const
{
    QString text;
    DecompressMergedText(RegionalStream, text);
    return text;
}

// ----------------------------------------------------------------- lifecycle

void TApplicationInfo::ClearOwnedObjects()
{
    while (!m_arena.empty())
        m_arena.pop_back();
}

void TApplicationInfo::Clear()
{
    ClearSubmissionList();
    ClearOwnedObjects();
    ContainsUS33Sequence = false;
    IsMixedDtd = false;
    Caption.clear();
    MaxSeqNum.clear();
    Region.clear();
    RegionDtdVersion.clear();
    FolderName.clear();
    DrugNames.clear();
    MaxRegionalDTDVersion.clear();
}
