// The envelope metadata branch of a sequence node: one node per captioned
// field of the sequence's regional record, labels from the region's caption
// file ("MetaData/MD_<region>[_<version>[_<language>]].ini").

#include "parsing/regionalreaders.h"

#include "core/base/inifile.h"
#include "core/base/log.h"
#include "core/folders/folders.h"
#include "core/model/applicationinfo.h"
#include "core/model/configitem.h"
#include "parsing/dmparse.h"
#include "parsing/xpathmapping.h"
#include "platform/virtualtree/virtualstringtree.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QObject>

#include <memory>
#include <unordered_set>

#include <sys/stat.h>

namespace {

// Owns the TMetaDataInfo objects of one tree's metadata nodes; a child of
// the tree, so they go with it. Objects whose nodes are gone are freed when
// the store has grown.
class TMetaDataStore : public QObject
{
public:
    explicit TMetaDataStore(QObject* parent) : QObject(parent)
    {
        // The name is a label for inspection; StoreOf finds the store by its type, not by this
        // name.
        setObjectName(QStringLiteral("MetaDataInfoStore"));
    }
    TMetaDataInfo* New(TVirtualStringTree* tree)
    {
        // Pruning walks the whole tree, so it waits until the store has clearly outgrown what the
        // last prune kept. With 100 objects kept, the next prune comes once more than 1224 are
        // held; before the first prune the limit is 1024. It must run before the new object is
        // stored, because no node points to that object yet and the prune would free it.
        if (m_items.size() > 2 * m_liveAfterPrune + 1024)
            Prune(tree);
        m_items.push_back(std::make_unique<TMetaDataInfo>());
        return m_items.back().get();
    }

private:
    // Collects the objects that the tree's nodes still point to, then frees the others. Any raw
    // TMetaDataInfo pointer kept outside a node's record may dangle after this.
    void Prune(TVirtualStringTree* tree)
    {
        std::unordered_set<const TMetaDataInfo*> live;
        // The null start node makes the walk cover the whole tree, not one branch.
        tree->IterateSubtree(nullptr, [&live](TVirtualStringTree* t, PVirtualNode n, bool&) {
            if (const TItemNodeInfo* r = t->GetNodeData<TItemNodeInfo>(n); r && r->MetaDataInfo)
                live.insert(r->MetaDataInfo);
        });
        std::erase_if(m_items, [&live](const std::unique_ptr<TMetaDataInfo>& p) { return !live.count(p.get()); });
        // The survivors set the next limit, so the allowance grows with the tree.
        m_liveAfterPrune = m_items.size();
    }

    // Nodes hold raw pointers to these objects. Holding each through a unique_ptr keeps its
    // address fixed when the vector reallocates.
    std::vector<std::unique_ptr<TMetaDataInfo>> m_items;
    size_t m_liveAfterPrune = 0;
};

// Returns the tree's one store and creates it on first use. The new store is parented to the tree,
// so the next call finds it among the children.
TMetaDataStore* StoreOf(TVirtualStringTree* tree)
{
    // The class has no Q_OBJECT macro, so qobject_cast can't identify it; dynamic_cast does.
    for (QObject* child : tree->children())
        if (auto* store = dynamic_cast<TMetaDataStore*>(child))
            return store;
    return new TMetaDataStore(tree);
}

// Adds one node and fills its record; AddHeading and AddValue both end here. A value node with
// element "Applicant" and value "X" shows "Applicant: X", while a heading shows just the element
// and keeps Value empty. The returned node can lack metadata when the tree gives no record for it.
PVirtualNode AddMetaNode(TVirtualStringTree* tree, PVirtualNode parent, TNodeType type, const QString& element,
                         const QString& value, bool isValue)
{
    PVirtualNode node = tree->AddChild(parent);
    TItemNodeInfo* record = tree->GetNodeData<TItemNodeInfo>(node);
    if (!record)
        return node;
    // The store keeps ownership; the record below gets a plain pointer that lasts as long as the
    // node still refers to it and the tree lives.
    TMetaDataInfo* info = StoreOf(tree)->New(tree);
    info->Element = element;
    info->Value = isValue ? value : QString();
    info->DisplayText = isValue ? element + QStringLiteral(": ") + value : element;
    record->NodeType = type;
    record->MetaDataInfo = info;
    return node;
}

PVirtualNode AddHeading(TVirtualStringTree* tree, PVirtualNode parent, const QString& label,
                        TNodeType type = ntMetaData)
{
    return AddMetaNode(tree, parent, type, label, QString(), false);
}

PVirtualNode AddValue(TVirtualStringTree* tree, PVirtualNode parent, const QString& label, const QString& value)
{
    return AddMetaNode(tree, parent, ntMetaData, label, value, true);
}

// Reads the text back from the node for the log lines; a node without a record or metadata gives
// an empty text.
QString DisplayTextOf(TVirtualStringTree* tree, PVirtualNode node)
{
    const TItemNodeInfo* r = tree->GetNodeData<TItemNodeInfo>(node);
    return r && r->MetaDataInfo ? r->MetaDataInfo->DisplayText : QString();
}

// A text list's entry label: less a final lower-case "s", unless it ends in "ress".
QString TextEntryLabel(const QString& label)
{
    // "Products" becomes "Product", but "Address" stays whole. The test is case-sensitive, so a
    // label ending in a capital "S" is left alone.
    if (label.endsWith(QLatin1Char('s')) && !label.endsWith(QLatin1String("ress")))
        return label.left(label.size() - 1);
    return label;
}

// A record list's entry label: less a final lower-case "s".
QString RecordEntryLabel(const QString& label)
{
    return label.endsWith(QLatin1Char('s')) ? label.left(label.size() - 1) : label;
}

// Adds a node under parent for each field of the record that has a caption and a value, in the
// order AllFields gives. Nested records and record lists recurse with the same captions, and each
// record looks up its labels in the section named after its own class. A null record adds nothing.
void WalkRecord(const TEnvelopeRecord* record, TVirtualStringTree* tree, const TIniFile& ini, PVirtualNode parent)
{
    if (!record)
        return;
    auto& R = const_cast<TEnvelopeRecord&>(*record); // the accessors are shared with the mapper; nothing is written
    const TRecordFields& table = record->Fields();
    const QString section = QString::fromLatin1(table.ClassName);
    try {
        for (const TFieldDesc* f : table.AllFields()) {
            const QString name = QString::fromLatin1(f->Name);
            // The caption file decides what is shown: a field without a caption in this section is
            // skipped together with everything below it.
            const QString label = ini.ReadString(section, name);
            if (label.isEmpty())
                continue;
            switch (f->Kind) {
            case TFieldKind::Text:
            case TFieldKind::Integer:
            case TFieldKind::Boolean: {
                // Country gets no node of its own. Where each envelope has its own node, CountryOf
                // supplies the value shown there. This break leaves the switch, and the loop goes
                // on with the next field.
                if (name == QLatin1String("Country"))
                    break;
                QString text;
                if (f->Kind == TFieldKind::Text)
                    text = *f->Text(R);
                else if (f->Kind == TFieldKind::Integer)
                    text = QString::number(*f->Integer(R));
                else
                    text = *f->Boolean(R) ? QStringLiteral("True") : QStringLiteral("False");
                // Only an empty text field stops here: an integer 0 shows as "0" and an unset
                // boolean as "False".
                if (text.isEmpty())
                    break;
                const PVirtualNode n = AddValue(tree, parent, label, text);
                LogDebug(QStringLiteral("EnVelopeChdMetaInfo.DisplayText :") + DisplayTextOf(tree, n));
                break;
            }
            case TFieldKind::TextList: {
                const QStringList& list = *f->TextList(R);
                // Checked before the heading is added, so an empty list leaves no bare heading.
                if (list.isEmpty())
                    break;
                const PVirtualNode heading = AddHeading(tree, parent, label);
                LogDebug(QStringLiteral("EnVelopeChdMetaInfo.DisplayText:") + DisplayTextOf(tree, heading));
                // A list captioned "Products" holding A and B gives a heading "Products" with the
                // children "Product: A" and "Product: B".
                const QString entryLabel = TextEntryLabel(label);
                for (const QString& entry : list) {
                    const PVirtualNode n = AddValue(tree, heading, entryLabel, entry);
                    LogDebug(QStringLiteral("EnVelopeGrdMetaInfo.DisplayText:") + DisplayTextOf(tree, n));
                }
                break;
            }
            case TFieldKind::RecordList: {
                const int count = f->Count(R);
                if (count <= 0)
                    break;
                const PVirtualNode heading = AddHeading(tree, parent, label);
                LogDebug(QStringLiteral("EnVelopeChdMetaInfo.DisplayText:") + DisplayTextOf(tree, heading));
                const QString entryLabel = RecordEntryLabel(label);
                // Each item gets its own heading, and its fields go below that. A null item still
                // leaves its heading, since WalkRecord returns at once for it.
                for (int i = 0; i < count; ++i) {
                    const PVirtualNode n = AddHeading(tree, heading, entryLabel);
                    LogDebug(QStringLiteral("EnVelopeGrdMetaInfo.DisplayText:") + DisplayTextOf(tree, n));
                    // The nested call catches its own exceptions, so a failing item doesn't stop
                    // the remaining items or the outer record.
                    WalkRecord(f->Item(R, i), tree, ini, n);
                }
                break;
            }
            case TFieldKind::Record: {
                const TEnvelopeRecord* nested = f->Nested(R);
                // An absent nested record gets no heading. One that is present gets it even if
                // none of its fields turn out to be shown.
                if (!nested)
                    break;
                const PVirtualNode heading = AddHeading(tree, parent, label);
                WalkRecord(nested, tree, ini, heading);
                break;
            }
            }
        }
    } catch (...) {
        // a failing record ends its own walk; the nodes added so far stay
    }
}

// The Country text of an envelope record; empty when it has none.
QString CountryOf(const TEnvelopeRecord* record)
{
    // Looked up through the field table, so it works for any record type; a Country of another
    // kind than text counts as none.
    const TFieldDesc* f = record ? record->Fields().Find("Country") : nullptr;
    if (!f || f->Kind != TFieldKind::Text)
        return QString();
    return *f->Text(const_cast<TEnvelopeRecord&>(*record));
}

// The caption files of versioned regions: none for a version that is not a plain version text.
// (an empty version names the region's file).
QString CaptionFileEx(const QString& region, const QString& version)
{
    return version.isEmpty() || IsPlainVersionText(version) ? GetMetaDataIniFileEx(region, version) : QString();
}
QString CaptionFileLang(const QString& region, const QString& version, const QString& language)
{
    // An empty version is let through; any other must pass the plain version test before it goes
    // into a file name.
    if (!version.isEmpty() && !IsPlainVersionText(version))
        return QString();
    // The language becomes part of a file name too, so one holding a dot or a slash yields no
    // file. An empty language passes.
    for (const QChar c : language)
        if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('_'))
            return QString();
    return GetMetaDataIniFile(region, version, language);
}

// Which records AddEnvelopeNodesByRegion walks: none, every listed envelope under a node of its
// own, the first listed envelope, or the region's single holder record. The last two put their
// fields straight under the region heading.
enum class TWalk { None, Each, First, Holder };

} // namespace

namespace {

// The caption file as this thread read it last: every sequence node of a region reads the
// same one. Read again when another file is asked for, or its time or size has changed.
const TIniFile& CaptionsOf(const QString& file)
{
    struct TCached
    {
        QString File;
        qint64 Modified = -1; // nanoseconds
        qint64 Size = -1;
        std::unique_ptr<TIniFile> Ini;
    };
    // One copy per thread, so no lock is needed.
    thread_local TCached cached;
    struct stat st;
    const QByteArray native = QFile::encodeName(file);
    // The stamp is taken before the file is read. If the file changes during the read, the next
    // call sees a different stamp and reads it again.
    const bool exists = !native.isEmpty() && ::stat(native.constData(), &st) == 0;
    // Seconds and nanoseconds are joined into one number: 2 s and 5 ns give 2000000005. A missing
    // file gets -1 for time and size, so it is cached as well until it appears.
    const qint64 modified = exists ? qint64(st.st_mtim.tv_sec) * 1000000000 + qint64(st.st_mtim.tv_nsec) : -1;
    const qint64 size = exists ? qint64(st.st_size) : -1;
    if (!cached.Ini || cached.File != file || cached.Modified != modified || cached.Size != size) {
        // Dropped first, so if building the new object throws, the cache is left without one and
        // the next call reads again.
        cached.Ini.reset();
        cached.Ini = std::make_unique<TIniFile>(file);
        cached.File = file;
        cached.Modified = modified;
        cached.Size = size;
    }
    return *cached.Ini;
}

} // namespace

void AddEnvelopeFieldsToTree(const TEnvelopeRecord* record, TVirtualStringTree* tree, const QString& captionFile,
                             PVirtualNode parent)
{
    if (!record || !tree)
        return;
    WalkRecord(record, tree, CaptionsOf(captionFile), parent);
}

// Adds the metadata root and the region heading, then picks a caption file, a walk and, for some
// regions, a holder record by region and version. The fields are added in one place at the end. A
// known region whose version matches no branch keeps its two headings with nothing below.
void TDmParse::AddEnvelopeNodesByRegion(TVirtualStringTree* tree, PVirtualNode parent, TSubmissionInfo* S)
{
    if (!tree || !S)
        return;
    const QString& region = S->Region;
    const QString& V = S->M1DTDVersion;
    static const QStringList known{"us", "ca", "jp", "eu", "tw", "ch", "gc", "jo", "za", "th", "au", "cn", "kr"};
    // Region codes match in lower case only; any other region adds no nodes at all.
    if (!known.contains(region))
        return;

    QString header = QStringLiteral("str.envelope");
    if (region == QLatin1String("us") || region == QLatin1String("ca") || region == QLatin1String("kr"))
        header = QStringLiteral("str.admin.info");
    else if (region == QLatin1String("jp"))
        header = QStringLiteral("msg.mainunit.jpheader.caption");
    // Gives "JP " for jp, but the written-out "Taiwan " for tw.
    const QString prefix = region == QLatin1String("tw") ? QStringLiteral("Taiwan ") : region.toUpper() + QLatin1Char(' ');

    const PVirtualNode root = AddHeading(tree, parent, LangText(QStringLiteral("str.metadata")), ntMetadataRoot);
    const PVirtualNode heading = AddHeading(tree, root, prefix + LangText(header));

    QString file;
    TWalk walk = TWalk::None;
    const TEnvelopeRecord* holder = nullptr;
    if (region == QLatin1String("us")) {
        file = GetRegionMetaDataIniFile(region);
        LogDebug(QStringLiteral("MetaDataFile: ") + file);
        LogDebug(QStringLiteral("M1 DTD Version:") + V);
        walk = TWalk::Holder;
        // The version picks which of the two US records is shown. Either may be missing, which
        // leaves holder null and the heading without fields.
        if (USVersionNumber(V) < 3.3) {
            LogDebug(QStringLiteral("AddEnvelopeFieldsToTree:US20Admin"));
            holder = S->USAdmin ? S->USAdmin->US20Admin.get() : nullptr;
        } else {
            LogDebug(QStringLiteral("AddEnvelopeFieldsToTree:US33Admin"));
            holder = S->USAdmin ? S->USAdmin->US33Admin.get() : nullptr;
        }
    } else if (region == QLatin1String("ca")) {
        file = GetRegionMetaDataIniFile(region);
        walk = TWalk::Holder;
        holder = S->CAAdmin.get();
    } else if (region == QLatin1String("jp")) {
        file = GetRegionMetaDataIniFile(region);
        walk = TWalk::Holder;
        holder = S->JPHeader.get();
    } else if (region == QLatin1String("eu")) {
        // This compares text, not numbers. An empty version sorts before "3.0" and so uses the
        // region's unversioned file.
        if (V.compare(QLatin1String("3.0")) < 0) {
            file = GetRegionMetaDataIniFile(region);
            walk = TWalk::Each;
        } else if (IsEU30Version(V)) {
            file = GetMetaDataIniFileEx(region, V);
            walk = TWalk::Each;
        }
    } else if (region == QLatin1String("tw")) {
        file = CaptionFileLang(region, V, GetConfigNodeTitleLangCode(region));
        walk = TWalk::Holder;
        holder = S->TWEnvelope.get();
    } else if (region == QLatin1String("ch")) {
        file = GetRegionMetaDataIniFile(region);
        walk = TWalk::Each;
    } else if (region == QLatin1String("gc")) {
        if (V == QLatin1String("1.0")) {
            file = GetRegionMetaDataIniFile(region);
            walk = TWalk::Each;
        } else if (V == QLatin1String("1.1")) {
            file = GetMetaDataIniFileEx(region, V);
            walk = TWalk::Each;
        }
    } else if (region == QLatin1String("jo")) {
        // An empty version sorts below "1.0", so here it leaves just the headings.
        if (V.compare(QLatin1String("1.0")) >= 0) {
            file = CaptionFileEx(region, V);
            walk = TWalk::Each;
        }
    } else if (region == QLatin1String("za")) {
        if (V == QLatin1String("1.0")) {
            file = GetRegionMetaDataIniFile(region);
            walk = TWalk::First;
        } else if (V == QLatin1String("2.1")) {
            file = GetMetaDataIniFileEx(region, V);
            walk = TWalk::First;
        }
    } else if (region == QLatin1String("th") || region == QLatin1String("au")) {
        file = CaptionFileEx(region, V);
        walk = TWalk::First;
    } else if (region == QLatin1String("cn")) {
        if (V == QLatin1String("1.0")) {
            file = CaptionFileLang(region, V, GetConfigNodeTitleLangCode(region));
            walk = TWalk::First;
        }
    } else if (region == QLatin1String("kr")) {
        file = CaptionFileLang(region, V, GetConfigNodeTitleLangCode(region));
        walk = TWalk::Holder;
        holder = S->KRAdmin.get();
    }
    // Helpers answer an empty name for a version or language they refuse; the walk is then
    // dropped, so no captions are looked up under an empty file name.
    if (file.isEmpty())
        walk = TWalk::None;

    switch (walk) {
    case TWalk::None:
        break;
    case TWalk::Holder:
        AddEnvelopeFieldsToTree(holder, tree, file, heading);
        break;
    case TWalk::First:
        AddEnvelopeFieldsToTree(S->EnvelopeList.First(), tree, file, heading);
        break;
    case TWalk::Each:
        for (const TEnvelopeRecord* E : S->EnvelopeList) {
            // Skips EU envelopes flagged as coming from a section's country. Envelopes of other
            // types fail the cast and are kept.
            if (const auto* eu = dynamic_cast<const TEuEnvelope*>(E); eu && eu->FromSectionCountry)
                continue;
            // Each envelope gets a node labelled with its country, and its fields go below that
            // node.
            const PVirtualNode envNode = AddValue(tree, heading, LangText(QStringLiteral("str.envelope")), CountryOf(E));
            AddEnvelopeFieldsToTree(E, tree, file, envNode);
        }
        break;
    }
}

// Unlike AddEnvelopeNodesByRegion, this finds the sequence through the parent node's record, so
// parent must be a node carrying SubmInfo; otherwise nothing is added.
void AddEAEUAdminNodesToTree(TDmParse& P, TVirtualStringTree* tree, PVirtualNode parent)
{
    if (!tree || !parent)
        return;
    const TItemNodeInfo* record = tree->GetNodeData<TItemNodeInfo>(parent);
    TSubmissionInfo* S = record ? record->SubmInfo : nullptr;
    if (!S)
        return;
    const TConfigItem* config = P.Config();
    // Without a configuration the language is empty, which CaptionFileLang accepts.
    const QString language = config ? config->ApplicationLang : QString();
    const QString file = CaptionFileLang(S->Region, S->M1DTDVersion, language);
    // The heading names the application's region when there is one, while the caption file above
    // is chosen by the sequence's region.
    const QString region = P.ApplicationInfo ? P.ApplicationInfo->Region : S->Region;
    const PVirtualNode root = AddHeading(tree, parent, TDmParse::LangText(QStringLiteral("str.metadata")), ntMetadataRoot);
    const PVirtualNode heading =
        AddHeading(tree, root, region.toUpper() + QLatin1Char(' ') + TDmParse::LangText(QStringLiteral("str.envelope")));
    // Without a caption file the two headings stay and no fields are added.
    if (!file.isEmpty())
        AddEnvelopeFieldsToTree(S->EnvelopeList.First(), tree, file, heading);
}
