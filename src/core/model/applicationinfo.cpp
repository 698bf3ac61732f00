/*
 * Holds one application in memory: its sequences with the records, leaves and sections they own,
 * its code lists, and the merged backbone and regional XML as compressed streams. Lists such as
 * BackboneInfoList and ItemNodeInfoList carry plain pointers into separate owning stores, so
 * references are dropped before the objects behind them. The merged streams may be made on a
 * worker thread; the savers and readers of the streams call SettleMergedStreams first, which joins
 * the worker and moves its result in. Code lists are read from XML files chosen by region, DTD
 * version and language, and the display getters search them.
 */
#include "core/model/applicationinfo.h"

#include "core/base/log.h"
#include "core/base/parallel.h"
#include "core/folders/folders.h"
#include "core/model/stfmodel.h"

#include <QFileInfo>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

#include <exception>

namespace {

// Case-insensitive text order (the letters compared upper-cased, then ordinal).
int CompareTextCI(const QString& a, const QString& b)
{
    // Folding to upper case decides where signs between the two cases sort: "a" comes before "_"
    // here, because "A" is 0x41 and "_" is 0x5F, while lower-case folding would turn them round.
    return QString::compare(a.toUpper(), b.toUpper(), Qt::CaseSensitive);
}

// TEntry must be the type LoadCodeList stored in that list. An entry with no object or another
// type is skipped, the first match wins among duplicates, and an unknown code is returned
// unchanged, so the caller still has something to show.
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

// File names of one code list; CodeListFile puts the region and version folders between folder and
// the name.
struct CodeListFiles
{
    const char* folder;
    const char* stem;        // language-specific file: stem + code + ".xml"
    // Used when no language code is known or the language-specific file does not exist.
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
    // Reached only for a value outside the enum. The empty plain name leaves CodeListFile with the
    // path of a folder, which IsFile rejects.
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
    // The lists and SingleBackboneInfo only refer to objects; the owning stores destroy those
    // after this body has run.
    BackboneInfoList.clear();
    NodeTitleLangList.clear();
    SingleBackboneInfo = nullptr;
}

// Ownership goes to m_backbones and the list gets the plain pointer, so removing an entry from the
// list later does not destroy the object.
TBackboneInfo* TBackboneInfoManager::AddToBackboneInfoList(std::unique_ptr<TBackboneInfo> info)
{
    if (!info)
        return nullptr;
    TBackboneInfo* raw = m_backbones.Add(std::move(info));
    BackboneInfoList.append(raw);
    return raw;
}

// Only the references go. The objects stay alive in m_backbones until FreeRetiredBackbones, so
// pointers still held elsewhere remain valid up to that call.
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

// Destroys the backbones that are neither listed nor the SingleBackboneInfo and returns how many.
// Call it only when nobody else holds a pointer to a backbone taken off the list.
int TBackboneInfoManager::FreeRetiredBackbones()
{
    int freed = 0;
    // Backwards, because Delete(i) moves the later entries down and a forward walk would skip the
    // one after each deletion.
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

// As with the backbones, the objects stay in m_nodeTitleLangs and only the references are dropped.
void TBackboneInfoManager::ClearNodeTitleLangList()
{
    NodeTitleLangList.clear();
}

TNodeTitleLanguage* TBackboneInfoManager::GetNodeTitleLang(const QString& region) const
{
    // Only the argument is upper-cased, so entries must hold their Region in upper case: asking
    // for "eu" finds "EU", but an entry stored as "eu" is not found.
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
    m_itemNodeInfos.Clear();
    OwnedLeaves.Clear();
    OwnedSections.Clear();
    EnvelopeList.Clear();
}

const TSectionEAEUInfo& TSectionInfo::EmptyEAEU()
{
    // One read-only object serves every caller. It is made at the first call, which the language
    // guards against concurrent threads, and the reference stays valid for the rest of the run.
    static const TSectionEAEUInfo empty;
    return empty;
}

const TLeafEAEUInfo& TLeafInfo::EmptyEAEU()
{
    static const TLeafEAEUInfo empty;
    return empty;
}

// Records are built in blocks that are never reallocated, so a record's address holds while
// m_blocks grows; ItemNodeInfoList relies on this. Capacities run 16, 32, 64, 128, 256, 256, so
// the 17th record opens the second block and the 49th the third.
TItemNodeInfo* TSubmissionInfo::TItemNodeStore::Add()
{
    if (m_blocks.empty() || m_blocks.back().Used == m_blocks.back().Capacity) {
        // 16 records first, twice as many each time up to 256 (about 100 KB, below
        // the allocator's threshold for mapping fresh pages).
        const size_t capacity = m_blocks.empty() ? 16 : std::min<size_t>(m_blocks.back().Capacity * 2, 256);
        TBlock block;
        // The bytes come from plain new[], which guarantees no more than the default alignment; a
        // stricter record type would need another allocation.
        static_assert(alignof(TItemNodeInfo) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
        block.Bytes.reset(new std::byte[capacity * sizeof(TItemNodeInfo)]);
        block.Capacity = capacity;
        m_blocks.push_back(std::move(block));
    }
    TBlock& block = m_blocks.back();
    // Used is raised only after the constructor has returned, so a throwing constructor leaves no
    // half-built record to be destroyed later.
    TItemNodeInfo* record = new (block.At(block.Used)) TItemNodeInfo();
    ++block.Used;
    ++m_count;
    return record;
}

// Removes the newest record. A block emptied here is kept until the next removal, so an Add in
// between can reuse it: from 17 records, the first call leaves the second block empty, and the
// next call frees it and destroys record 16.
void TSubmissionInfo::TItemNodeStore::RemoveLast()
{
    while (!m_blocks.empty() && m_blocks.back().Used == 0)
        m_blocks.pop_back();
    if (m_blocks.empty())
        return;
    TBlock& block = m_blocks.back();
    --block.Used;
    --m_count;
    // Used has already been lowered, so it is now the index of the record to destroy.
    std::destroy_at(block.At(block.Used));
}

void TSubmissionInfo::TItemNodeStore::Clear()
{
    // The blocks are raw bytes and run no destructors when freed, so each live record is destroyed
    // by hand first.
    for (TBlock& block : m_blocks)
        for (size_t i = 0; i < block.Used; ++i)
            std::destroy_at(block.At(i));
    m_blocks.clear();
    m_count = 0;
}

// The record is owned by the sequence but not listed; AddItemNodeInfo also lists it. The two
// counts can therefore differ, which is why MarkReadObjects stores both.
PItemNodeInfo TSubmissionInfo::NewItemNodeInfo()
{
    return m_itemNodeInfos.Add();
}

PItemNodeInfo TSubmissionInfo::AddItemNodeInfo()
{
    PItemNodeInfo p = NewItemNodeInfo();
    ItemNodeInfoList.append(p);
    return p;
}

// Remembers the present counts as the point DropBuiltObjects cuts back to. This works only while
// later objects are appended at the ends and nothing before the mark is removed or reordered.
void TSubmissionInfo::MarkReadObjects()
{
    m_readSections = OwnedSections.Count();
    m_readLeaves = OwnedLeaves.Count();
    m_readItemNodeInfos = OwnedItemNodeInfoCount();
    m_readItemNodeInfoList = static_cast<int>(ItemNodeInfoList.size());
}

void TSubmissionInfo::DropBuiltObjects()
{
    // A negative count means that no mark was set, and then nothing is dropped.
    if (m_readLeaves < 0)
        return;
    // Records first: they point at the leaves and sections.
    while (ItemNodeInfoList.size() > m_readItemNodeInfoList)
        ItemNodeInfoList.removeLast();
    while (OwnedItemNodeInfoCount() > m_readItemNodeInfos)
        m_itemNodeInfos.RemoveLast();
    // From the end, so the objects before the mark keep their places: with a mark at 40 leaves and
    // 55 present, indexes 54 down to 40 go. The mark itself stays, so building and dropping can be
    // repeated.
    while (OwnedLeaves.Count() > m_readLeaves)
        OwnedLeaves.Delete(OwnedLeaves.Count() - 1);
    while (OwnedSections.Count() > m_readSections)
        OwnedSections.Delete(OwnedSections.Count() - 1);
}

// ================================================================= TApplicationInfo

// The merged streams being made; the thread is joined before the job goes.
struct TApplicationInfo::TMergedStreamsJob
{
    QByteArray Backbone;
    QByteArray Regional;
    // When false, the present RegionalStream is kept instead of being replaced by the job's empty
    // one.
    bool WithRegional = false;
    // Written by the worker and read only after the join, so it needs no lock. It stays false if
    // the work throws.
    bool Done = false;
    std::thread Thread;
    ~TMergedStreamsJob()
    {
        // Destroying a std::thread that is still joinable ends the program.
        if (Thread.joinable())
            Thread.join();
    }
};

TApplicationInfo::TApplicationInfo() = default;

TApplicationInfo::~TApplicationInfo()
{
    // Waits for the worker and discards its result, so no work is running while the sequences are
    // destroyed.
    m_streamsJob.reset();
    SubmissionList.Clear();
    ClearOwnedObjects();
}

// The pointer is taken by reference so that a refused sequence stays with the caller; after
// success it is empty. Sequence numbers are compared exactly, case included, which keeps them
// unique for GetSubmissionBySequenceNum.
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

// Ownership passes to the caller and the sequence leaves the list; an index out of range gives
// null.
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
        // Sequences with the same date, blanks at the ends aside, are ordered by sequence number,
        // so "0002" comes before "0001".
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

// Gives the path of an existing file or an empty text. With Region "eu", RegionDtdVersion "3.0"
// and language code "de", ProcedureTypes tries ProcedureType/eu/3.0/procedure-type-de.xml and then
// procedure-type.xml in the same folder.
QString TApplicationInfo::CodeListFile(TCodeListKind kind) const
{
    const CodeListFiles f = FilesOf(kind);
    const QString regionDir = GetSystemDir() + QLatin1String(f.folder) + QLatin1Char('/') + Region + QLatin1Char('/');
    // There is no way back from here to the version folder: a missing mixed file means no list.
    // Kinds without a mixed name use the version folder even for a mixed DTD.
    if (IsMixedDtd && f.mixed) {
        const QString mixed = regionDir + QStringLiteral("mixed/") + QLatin1String(f.mixed);
        return IsFile(mixed) ? mixed : QString();
    }
    const QString versionDir = regionDir + RegionDtdVersion + QLatin1Char('/');
    QString lang;
    const TFolderContext& ctx = FolderContext();
    // The hook may be unset; the language then stays empty and only the plain file is tried.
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

// Region, RegionDtdVersion and IsMixedDtd must be set before, since CodeListFile builds the path
// from them.
void TApplicationInfo::LoadCodeList(TCodeListKind kind, TStringList& list)
{
    // Cleared before anything can fail, so a missing or unreadable file leaves an empty list and
    // not the entries of an earlier load.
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
            // The stored type has to be the one the getter passes to LookupDisplay, whose
            // dynamic_cast would otherwise pass over the entry.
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

namespace {

constexpr qsizetype kCompressPiece = qsizetype(1) << 20;
// The farthest distance a deflate back-reference can reach, so a longer dictionary would gain
// nothing.
constexpr uInt kWindow = 32768;

// One piece of the text as raw deflate data at the highest level, primed with
// the 32 KiB before it; every piece but the last ends on a byte boundary
// (sync flush) so the pieces join into one deflate stream.
bool DeflatePiece(const Bytef* text, qsizetype begin, qsizetype end, bool last, QByteArray& out)
{
    // Zeroed because zlib reads the allocator fields at init; null there selects its own
    // allocator.
    z_stream zs{};
    // Negative window bits give raw deflate data without header or checksum; ZlibCompress writes
    // one of each around all the pieces.
    if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    bool ok = true;
    if (begin > 0) {
        // A reader of the joined stream already has these bytes as history, so references into
        // them resolve. The second piece begins at 1048576 and is primed with bytes 1015808 to
        // 1048575.
        const qsizetype from = begin > qsizetype(kWindow) ? begin - qsizetype(kWindow) : 0;
        ok = deflateSetDictionary(&zs, text + from, uInt(begin - from)) == Z_OK;
    }
    // deflateBound is meant for a single finishing call; the extra bytes make room for the marker
    // a sync flush adds.
    out.resize(qsizetype(deflateBound(&zs, uLong(end - begin))) + 16);
    zs.next_in = const_cast<Bytef*>(text + begin);
    zs.avail_in = uInt(end - begin);
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    if (ok) {
        const int rc = deflate(&zs, last ? Z_FINISH : Z_SYNC_FLUSH);
        // A sync flush is complete only if output space is left over; a full buffer could mean
        // that data is still pending inside zlib.
        ok = last ? rc == Z_STREAM_END : (rc == Z_OK && zs.avail_in == 0 && zs.avail_out > 0);
    }
    out.resize(qsizetype(zs.total_out));
    // Must run after every successful init, which is why failures above are kept in ok and do not
    // return early.
    deflateEnd(&zs);
    return ok;
}

// RFC 1950 data at the highest level, as compress2 gives it; a large text is
// compressed in pieces on several threads.
bool ZlibCompress(const QByteArray& raw, QByteArray& out)
{
    const auto* text = reinterpret_cast<const Bytef*>(raw.constData());
    const qsizetype size = raw.size();
    // Rounded up, and at least one so that an empty text still gives a valid stream: 2.5 MiB makes
    // three pieces, exactly 1 MiB makes one.
    const qsizetype pieces = qMax<qsizetype>(1, (size + kCompressPiece - 1) / kCompressPiece);
    if (pieces == 1) {
        uLongf bound = compressBound(uLong(size));
        out.resize(qsizetype(bound));
        const int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &bound, text, uLong(size), Z_BEST_COMPRESSION);
        if (rc != Z_OK)
            return false;
        // compress2 has replaced the bound with the length it really wrote.
        out.resize(qsizetype(bound));
        return true;
    }
    std::vector<QByteArray> parts(static_cast<size_t>(pieces));
    std::vector<uLong> sums(static_cast<size_t>(pieces));
    // Not std::vector<bool>, which packs flags into shared bytes; threads setting neighbouring
    // flags would then race.
    std::vector<char> good(static_cast<size_t>(pieces), 0);
    std::atomic<qsizetype> next{0};
    auto work = [&] {
        // The atomic counter hands each index to one thread, and a thread writes only to the slots
        // of its index, so the vectors need no lock.
        for (qsizetype i = next++; i < pieces; i = next++) {
            const qsizetype begin = i * kCompressPiece;
            const qsizetype end = qMin(size, begin + kCompressPiece);
            good[size_t(i)] = DeflatePiece(text, begin, end, i == pieces - 1, parts[size_t(i)]);
            sums[size_t(i)] = adler32(adler32(0L, Z_NULL, 0), text + begin, uInt(end - begin));
        }
    };
    // hardware_concurrency may return 0 when the number is unknown.
    const unsigned cores = qMax(1u, std::thread::hardware_concurrency());
    // Limited by the pieces, the cores and eight, less one: three pieces on four cores give two
    // helpers.
    const qsizetype helpers = qMin<qsizetype>(pieces, qMin<qsizetype>(cores, 8)) - 1;
    RunOnThreads(int(helpers), work);
    uLong sum = adler32(0L, Z_NULL, 0);
    // Two header bytes and four checksum bytes.
    qsizetype total = 6;
    for (qsizetype i = 0; i < pieces; ++i) {
        if (!good[size_t(i)])
            return false;
        const qsizetype begin = i * kCompressPiece;
        const qsizetype length = qMin(size, begin + kCompressPiece) - begin;
        // Joins the piece sums in text order without reading the text again; the length is that of
        // the piece being added, not of its compressed form.
        sum = adler32_combine(sum, sums[size_t(i)], z_off_t(length));
        total += parts[size_t(i)].size();
    }
    out.clear();
    out.reserve(total);
    // The two zlib header bytes: deflate with a 32 KiB window, then the highest level. Read as one
    // big-endian number they must be divisible by 31, so neither can be changed alone.
    out.append(char(0x78));
    out.append(char(0xDA));
    for (const QByteArray& part : parts)
        out.append(part);
    // zlib wants the checksum with its highest byte first, the reverse of the size field in
    // CompressMergedUtf8.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((sum >> shift) & 0xFF));
    return true;
}

} // namespace

// The result is the uncompressed size as four bytes, lowest first, followed by the zlib data; 300
// bytes of text start with 2C 01 00 00. DecompressMergedText depends on this layout.
QByteArray TApplicationInfo::CompressMergedUtf8(const QByteArray& raw)
{
    const auto size = static_cast<quint32>(raw.size());
    QByteArray body;
    if (!ZlibCompress(raw, body)) {
        LogRoutineError("TApplicationInfo", "CompressMergedText", QStringLiteral("zlib error"));
        return QByteArray();
    }
    QByteArray out;
    out.reserve(4 + body.size());
    out.append(char(size & 0xFF));
    out.append(char((size >> 8) & 0xFF));
    out.append(char((size >> 16) & 0xFF));
    out.append(char((size >> 24) & 0xFF));
    out.append(body);
    return out;
}

bool TApplicationInfo::DecompressMergedText(const QByteArray& data, QString& text)
{
    text.clear();
    // An empty array is a stream that holds nothing and counts as success; one to three bytes
    // cannot hold the size field and fail.
    if (data.size() < 4)
        return data.isEmpty();
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    const quint32 size = quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
    if (size == 0)
        return true;
    // A damaged count must not make us allocate without bound: zlib at level 9
    // does not expand text by more than about 1032:1.
    if (static_cast<quint64>(size) > static_cast<quint64>(data.size() - 4) * 1032 + 64) {
        // With 104 bytes of data the limit is 100 * 1032 + 64 = 103264 bytes of text.
        LogRoutineError("TApplicationInfo", "DecompressMergedText", QStringLiteral("size field out of range"));
        return false;
    }
    QByteArray raw;
    raw.resize(static_cast<qsizetype>(size));
    uLongf len = size;
    // len goes in as the room available and comes back as the bytes written; a result shorter than
    // the size field says is refused as well.
    const int rc = uncompress(reinterpret_cast<Bytef*>(raw.data()), &len, p + 4, static_cast<uLong>(data.size() - 4));
    if (rc != Z_OK || len != size) {
        LogRoutineError("TApplicationInfo", "DecompressMergedText", QStringLiteral("zlib error %1").arg(rc));
        return false;
    }
    text = QString::fromUtf8(raw);
    return true;
}

// The work runs beside the caller, so whatever it reads must stay unchanged until
// SettleMergedStreams has joined it. It fills the two arrays of the job and does not touch the
// application's streams.
void TApplicationInfo::MakeMergedStreamsLater(std::function<void(QByteArray&, QByteArray&)> work, bool withRegional)
{
    SettleMergedStreams(); // an earlier job's streams first: the later ones win
    auto job = std::make_unique<TMergedStreamsJob>();
    job->WithRegional = withRegional;
    // The job lives on the heap, so this address stays good when the unique_ptr moves into
    // m_streamsJob while the thread is already running.
    TMergedStreamsJob* j = job.get();
    auto run = [j, work = std::move(work)] {
        // An exception leaving a thread function would end the program; here it is logged and Done
        // stays false.
        try {
            work(j->Backbone, j->Regional);
            j->Done = true;
        } catch (const std::exception& e) {
            LogRoutineError("TApplicationInfo", "MakeMergedStreamsLater", e);
        }
    };
    try {
        // Only a later command waits for the streams: the open goes first.
        job->Thread = std::thread([run] {
            LowerThisThreadsPriority();
            run();
        });
    } catch (const std::system_error&) {
        run(); // no thread to be had: now
    }
    m_streamsJob = std::move(job);
}

void TApplicationInfo::SettleMergedStreams() const
{
    if (!m_streamsJob)
        return;
    // Taken out of the member first, so a further call finds no job and returns at once.
    std::unique_ptr<TMergedStreamsJob> job = std::move(m_streamsJob);
    if (job->Thread.joinable())
        job->Thread.join();
    if (!job->Done)
        return; // a failed job leaves the streams as they were
    // Applications are never made const; the readers below are const only to the caller.
    auto* self = const_cast<TApplicationInfo*>(this);
    self->BackBoneStream = std::move(job->Backbone);
    if (job->WithRegional)
        self->RegionalStream = std::move(job->Regional);
}

void TApplicationInfo::SaveMergedXMLToStream(const TXmlNode& node)
{
    // Before the new stream is stored, since an older job settled afterwards would overwrite it.
    SettleMergedStreams();
    if (node.IsNull())
        return;
    BackBoneStream = CompressMergedText(node.Xml());
}

void TApplicationInfo::SaveMergedRegionalXMLToStream(const TXmlNode& node)
{
    SettleMergedStreams();
    if (node.IsNull())
        return;
    RegionalStream = CompressMergedText(node.Xml());
}

QString TApplicationInfo::GetUnzippedBackboneStream() const
{
    // An empty stream and a damaged one both give an empty text, because DecompressMergedText
    // clears it first and fills it only on success.
    SettleMergedStreams();
    QString text;
    DecompressMergedText(BackBoneStream, text);
    return text;
}

QString TApplicationInfo::GetUnzippedRegionalStream() const
{
    SettleMergedStreams();
    QString text;
    DecompressMergedText(RegionalStream, text);
    return text;
}

// ----------------------------------------------------------------- lifecycle

void TApplicationInfo::ClearOwnedObjects()
{
    // One by one from the back, so objects go in the reverse order of their adding; clearing a
    // vector at once promises no such order.
    while (!m_arena.empty())
        m_arena.pop_back();
}

// Sequences go before the arena's objects, as in the destructor. The code lists and merged streams
// are not touched here.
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

// Joins the segments from the outermost section down to this one: "us" under "m1" gives "m1/us".
// Empty segments keep their slash. The parent chain must end in null, or the walk would not stop.
QString TSectionInfo::RelativePath() const
{
    std::vector<const QString*> segments;
    qsizetype size = 0;
    for (const TSectionInfo* s = this; s; s = s->RelativePathParent) {
        segments.push_back(&s->RelativePathSegment);
        size += s->RelativePathSegment.size() + 1;
    }
    QString path;
    path.reserve(size);
    // The walk collected the segments innermost first, so they are read backwards; appending into
    // reserved space avoids shifting the text for each parent.
    for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
        if (it != segments.rbegin())
            path += QLatin1Char('/');
        path += **it;
    }
    return path;
}
