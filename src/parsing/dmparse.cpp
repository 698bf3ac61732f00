/*
 * Sets the parser up and takes it down, empties it between applications, and turns the paths named
 * in submissions into ones that can be looked up. The constructor makes the owned objects, then
 * UpdateContexts lends plain pointers to them to the shared contexts, so clearing and destruction
 * must redirect or withdraw those pointers. Joining paths and cutting them to a relative form is
 * pure text work, while ResolveExistingPath asks the disk through ResolveFolder and FindInFolder,
 * which remember their answers until the application is cleared. GetSubmissionByContainerFile
 * keeps an index of the sequences' files and brings it up to date when the sequence list has
 * changed.
 */
#include "parsing/dmparse.h"

#include "parsing/viewworkers.h"

#include "core/base/log.h"
#include "core/base/parallel.h"
#include "core/common/commoncontext.h"
#include "core/folders/folders.h"
#include "core/lang/dmlang.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/ovrix/ovrixconst.h"
#include "core/settings/settings.h"
#include "parsing/readqueue.h"
#include "parsing/sequenceprefetch.h"
#include "parsing/usersettingsreader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <ctime>

TDmParse* DmParse = nullptr;

namespace {

// Milliseconds of the monotonic clock at its coarse resolution (a few ms):
// cheap enough to read once per element read.
qint64 CoarseClockMs()
{
    timespec ts{};
#ifdef CLOCK_MONOTONIC_COARSE
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
#else
    clock_gettime(CLOCK_MONOTONIC, &ts);
#endif
    // Whole seconds and the nanosecond rest are joined: 12 s and 345678901 ns give 12345. The
    // value is only good for differences, since the monotonic clock has no calendar meaning.
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace

TDmParse::TDmParse()
{
    DownloadSTFFinished = false;
    SaveCompiledToc = true;
    UserSettings = std::make_unique<TSettings>();
    m_startSubmissionInfo = std::make_unique<TSubmissionInfo>();
    ApplicationInfo = std::make_unique<TApplicationInfo>();
    // Borrowed, not owned: SubmissionInfo points at the empty start sequence so that code reading
    // it before a build finds an object instead of null.
    SubmissionInfo = m_startSubmissionInfo.get();
    BackboneInfoManager = std::make_unique<TBackboneInfoManager>();
    m_loadingText = std::make_unique<TTempLoadingObject>();
    m_loadingDotsText = std::make_unique<TTempLoadingObject>();
    // Only a parser created while no other is registered takes the global and the idle callback; a
    // further one leaves both with the first.
    if (!DmParse) {
        DmParse = this;
        // Work shared out over threads keeps the window alive while the GUI thread waits.
        SetParallelIdle([this] { ProcessPendingEvents(); });
    }
    // Must follow both the creation of the objects and the assignment of DmParse: it passes on
    // their addresses and decides by DmParse == this whether it may replace what the contexts
    // hold.
    UpdateContexts();

    ScanNodeTitleLanguages(BackboneInfoManager.get());
    BackboneInfoManager->STFFileTagTitleURL = GetSystemDir() + QStringLiteral("STF-Valid-Values-Latest.xml");
    ParseUserSettings(*UserSettings, GetSystemDir() + QStringLiteral("UserSettings.xml"));
    STFFileVersion = QStringLiteral("2.2");
    HandshakeMsgProtocolType = ptNone;
    SupportsFullTextSearch = false;
    arrSequences.reserve(10000);
    // "0000" .. "9999", written digit by digit (formatting each costs more than the rest of the set-up).
    for (int i = 0; i < 10000; ++i) {
        // For i = 407 the four terms give '0', '4', '0', '7'. The QString constructor below copies
        // them, so the local array may go away after each round.
        const char16_t digits[4] = {char16_t(u'0' + i / 1000), char16_t(u'0' + i / 100 % 10),
                                    char16_t(u'0' + i / 10 % 10), char16_t(u'0' + i % 10)};
        arrSequences.append(QString(reinterpret_cast<const QChar*>(digits), 4));
    }
    OvrixConst = std::make_unique<TOvrixConst>();
    NeedRebuildToc = false;
    isLoadType = false;
    m_eventsAt = CoarseClockMs();
}

TReadQueue& TDmParse::Releases()
{
    // Made on first use, so a parser that hands over nothing to free has no queue.
    if (!m_releases)
        m_releases = std::make_unique<TReadQueue>();
    return *m_releases;
}

TDmParse::~TDmParse()
{
    // Stopped first, while the members below are still whole.
    StopSequenceFillsAhead();
    // Its leaves read ahead use this parser.
    m_cachedFiles.reset();
    TCommonContext& cc = CommonContext();
    // The contexts are emptied only if they still show this parser's application; destroying a
    // second parser must not cut off the first.
    if (cc.ApplicationInfo == ApplicationInfo.get()) {
        cc.ApplicationInfo = nullptr;
        cc.BackboneInfoManager = nullptr;
        cc.SubmissionInfo = nullptr;
        cc.AddSequenceNumberList = nullptr;
        cc.STFFileTagTitleList = nullptr;
    }
    if (DmParse == this) {
        DmParse = nullptr;
        // The idle callback captured this parser, so leaving it installed would let later parallel
        // work call into a destroyed object.
        SetParallelIdle({});
    }
    // The hook holds the address of a member list, which ends with this object.
    if (LifecycleHooks().EAEUAllLeafList == &EAEUAllLeafList)
        LifecycleHooks().EAEUAllLeafList = nullptr;
    SubmissionInfo = nullptr;
    EAEUAllLeafList.clear();
    arrSequences.clear();
    // The sequences refer to the backbones: free them first.
    ApplicationInfo.reset();
    BackboneInfoManager.reset();
}

void TDmParse::UpdateContexts()
{
    // Call this again whenever SubmissionInfo or one of the owned objects is replaced: the
    // contexts hold copies of those pointers. The two string lists and the leaf list are passed by
    // address, so changes to their contents show without another call.
    LifecycleHooks().IsSequenceNum = &TDmParse::IsSequenceNum;
    if (DmParse == this || !LifecycleHooks().EAEUAllLeafList)
        LifecycleHooks().EAEUAllLeafList = &EAEUAllLeafList;
    TCommonContext& cc = CommonContext();
    // A parser other than DmParse fills the contexts only when no application is set there, which
    // lets it work alone without displacing the main one.
    if (DmParse == this || !cc.ApplicationInfo) {
        cc.BackboneInfoManager = BackboneInfoManager.get();
        cc.ApplicationInfo = ApplicationInfo.get();
        cc.SubmissionInfo = SubmissionInfo;
        cc.AddSequenceNumberList = &AddSequenceNumberList;
        cc.STFFileTagTitleList = &STFFileTagTitleList;
    }
    // The folder context takes copies of the values, so it shows the folder name, backbone type
    // and sequence number as they were at the last call.
    if (DmParse == this && ApplicationInfo && BackboneInfoManager) {
        TFolderContext& fc = FolderContext();
        fc.AppFolderName = ApplicationInfo->AppFolderName;
        fc.IsWholeApplication = BackboneInfoManager->BackboneType == btApplication;
        fc.SequenceNumber = SubmissionInfo ? SubmissionInfo->SequenceNumber : QString();
    }
}

void TDmParse::ProcessPendingEvents(bool force)
{
    // Keeps the window alive without paying an event round per element.
    if (!force && CoarseClockMs() - m_eventsAt < 40)
        return;
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    // The clock is read again after the events were handled, so a slow round does not use up the
    // next 40 ms and set off another round at once.
    m_eventsAt = CoarseClockMs();
}

QString TDmParse::LangText(const QString& key)
{
    // The loaded language module comes first, then the shared context's text, and last the key, so
    // a caption shows the key instead of being blank when no text exists.
    if (DmLang) {
        const QString text = DmLang->GetCommonStr(key);
        if (!text.isEmpty())
            return text;
    }
    const QString text = ContextCommonStr(key);
    return text.isEmpty() ? key : text;
}

void TDmParse::ClearApplicationInfo()
{
    // Nothing may keep pointing into the sequences that are freed now.
    SubmissionInfo = m_startSubmissionInfo.get();
    EAEUAllLeafList.clear();
    m_containerSnapshot.clear();
    m_containerKeys.clear();
    m_containerIndex.clear();
    m_lastContainer = TLastContainer();
    m_cachedFiles.reset();
    // A fresh state has Valid false, so it no longer claims that a complete read stands behind the
    // model.
    m_read = TReadState();
    ApplicationInfo->Clear();
    m_readTexts.Clear();
    // The memos hold texts of the pool just cleared, so the two are dropped together.
    ForgetReaderMemos();
    // What the look-ups learned of the application's folders goes with it.
    ForgetContainerNames();
    m_folderListings.clear();
    m_resolvedFolders.clear();
    // Republishes SubmissionInfo, which now points at the start sequence; without this the common
    // context would keep the address of a freed one.
    UpdateContexts();
}

// ---------------------------------------------------------------- paths

QString TDmParse::GetAbsolutePathEx(const QString& BasePath, const QString& RelativePath)
{
    // Example: base "C:\app\0003" and reference "../0002/m1/a.pdf" join to
    // "C:/app/0003/../0002/m1/a.pdf" and come out as "C:/app/0002/m1/a.pdf". The disk is not
    // consulted.
    QString base = BasePath;
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!base.isEmpty() && !base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    QString rel = RelativePath;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString joined = base + rel;

    // Most references need no normalisation: no "." or ".." part, no empty part.
    {
        // The leading "/" or "//" is cut off first, or it would count as an empty part. A trailing
        // "/" ends the loop without counting as one, so "/a/b/" is returned as it is.
        QStringView body(joined);
        if (body.startsWith(QLatin1String("//")))
            body = body.mid(2);
        else if (body.startsWith(QLatin1Char('/')))
            body = body.mid(1);
        bool plain = true;
        for (qsizetype start = 0; plain && start < body.size();) {
            qsizetype end = body.indexOf(QLatin1Char('/'), start);
            if (end < 0)
                end = body.size();
            const QStringView part = body.mid(start, end - start);
            plain = !part.isEmpty() && part != QLatin1String(".") && part != QLatin1String("..");
            start = end + 1;
        }
        if (plain)
            return joined;
    }

    // Lexical normalisation: "." dropped, ".." removes the part before it,
    // never above the root of an absolute path.
    QString prefix;
    QString body = joined;
    if (body.startsWith(QLatin1String("//"))) {
        prefix = QStringLiteral("//");
        body = body.mid(2);
    } else if (body.startsWith(QLatin1Char('/'))) {
        prefix = QStringLiteral("/");
        body = body.mid(1);
    }
    // A drive such as "C:" makes the path absolute too, although it has no leading slash.
    const bool absolute = !prefix.isEmpty() || (body.size() >= 2 && body.at(1) == QLatin1Char(':'));
    const bool trailing = body.endsWith(QLatin1Char('/'));
    const QStringList parts = body.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList out;
    out.reserve(parts.size());
    for (const QString& part : parts) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // The drive part is never removed: "C:/../x" gives "C:/x". In a relative path, leading
            // ".." parts cannot be resolved and are kept, so "../../x" stays the same.
            const bool isDrive = out.size() == 1 && out.first().size() == 2 && out.first().at(1) == QLatin1Char(':');
            if (!out.isEmpty() && out.last() != QLatin1String("..") && !isDrive)
                out.removeLast();
            else if (!absolute)
                out.append(part);
            continue;
        }
        out.append(part);
    }
    QString result = prefix + out.join(QLatin1Char('/'));
    // With no parts left the prefix stands alone: "/a/../" gives "/", not "//".
    if ((trailing || rel.isEmpty()) && !out.isEmpty())
        result += QLatin1Char('/');
    return result;
}

QString TDmParse::GetFileFolder(const QString& FileName)
{
    QString path = FileName;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The slash stays in the result: "0003\m1\a.pdf" gives "0003/m1/", and a bare "a.pdf" gives an
    // empty text.
    const int last = path.lastIndexOf(QLatin1Char('/'));
    return last < 0 ? QString() : path.left(last + 1);
}

QDateTime TDmParse::GetSubmissionDate(const QString& submDateStr)
{
    if (submDateStr.isEmpty())
        return QDateTime();
    bool okY = false, okM = false, okD = false;
    // Digits are taken by position and the characters between them are not compared, so
    // "2019/03/07" reads like "2019-03-07" and text after the tenth character is ignored.
    const int y = submDateStr.mid(0, 4).toInt(&okY);
    const int m = submDateStr.mid(5, 2).toInt(&okM);
    const int d = submDateStr.mid(8, 2).toInt(&okD);
    if (!okY || !okM || !okD)
        return QDateTime();
    const QDate date(y, m, d);
    // Catches numbers that form no calendar day, such as "2019-02-30".
    if (!date.isValid())
        return QDateTime();
    return QDateTime(date, QTime(0, 0));
}

QString TDmParse::GetRelativePathFromURL(const QString& url) const
{
    // Without a backbone manager the number is empty, which switches off the last fall-back of
    // RelativePathFromURL.
    return RelativePathFromURL(url, BackboneInfoManager ? BackboneInfoManager->EctdNum : QString());
}

QString TDmParse::RelativePathFromURL(const QString& url, const QString& ectdNum)
{
    // (the search without regard to case is slow; most paths hold no "=" at all)
    const int rp = url.contains(QLatin1Char('='))
        ? static_cast<int>(url.indexOf(QLatin1String("relativepath="), 0, Qt::CaseInsensitive))
        : -1;
    if (rp >= 0) {
        // 13 is the length of "relativepath=". The value is returned with its slashes as written,
        // less one closing brace.
        QString value = url.mid(rp + 13);
        if (value.endsWith(QLatin1Char('}')))
            value.chop(1);
        return value;
    }
    if (url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return url;
    QString path = url;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The lowest sequence number "/dddd/" whose remainder holds a module folder
    // (taken at that number's first occurrence).
    // One pass, without a string per position: a remainder from i + 1 holds a
    // module folder "/m1/" .. "/m5/" (either case of "m") when the last one
    // starts at or after i + 1.
    const QChar* c = path.constData();
    const qsizetype n = path.size();
    // Searched from the end, so the first hit is the last module folder; -1 means none, and then
    // the loop below does not run at all.
    qsizetype lastModule = -1;
    for (qsizetype j = n - 4; j >= 0 && lastModule < 0; --j) {
        if (c[j] == QLatin1Char('/') && (c[j + 1] == QLatin1Char('m') || c[j + 1] == QLatin1Char('M'))
            && c[j + 2] >= QLatin1Char('1') && c[j + 2] <= QLatin1Char('5') && c[j + 3] == QLatin1Char('/'))
            lastModule = j;
    }
    qsizetype bestAt = -1;
    // One above the largest four-digit number, so even "9999" can be taken.
    int bestNumber = 10000;
    // In "/x/0005/0003/m1/eu/a.pdf" the last module folder starts at 12. Position 2 gives number
    // 5, then position 7 gives 3, which is lower, so the result is "0003/m1/eu/a.pdf".
    // Neighbouring numbers share a slash, which is why i advances by one.
    for (qsizetype i = 0; i + 5 < n && i < lastModule; ++i) {
        if (c[i] != QLatin1Char('/') || c[i + 5] != QLatin1Char('/'))
            continue;
        int number = 0;
        bool digits = true;
        for (int k = 1; k <= 4 && digits; ++k) {
            const char16_t d = c[i + k].unicode();
            digits = d >= u'0' && d <= u'9';
            number = number * 10 + (d - u'0');
        }
        // A number met before is not smaller than the best one so far.
        if (!digits || number >= bestNumber)
            continue;
        // The candidate is path.mid(i + 1): a module folder starts at or after i + 1.
        bestAt = i + 1;
        bestNumber = number;
    }
    if (bestAt >= 0)
        return path.mid(bestAt);
    // Files outside the module folders are cut after the application number: with number "123456",
    // "/x/123456/readme.pdf" gives "readme.pdf".
    if (!ectdNum.isEmpty()) {
        const QString key = ectdNum + QLatin1Char('/');
        const int at = path.indexOf(key);
        if (at >= 0)
            return path.mid(at + key.size());
    }
    return path;
}

QString TDmParse::ResolveExistingPath(const QString& path) const
{
    // The cheap answers come first: a document already known to exist costs no disk access, and an
    // exact match needs no folder listing.
    if (path.isEmpty() || (m_existingFiles && m_existingFiles->contains(path)) || QFileInfo::exists(path))
        return path;
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (p != path && QFileInfo::exists(p))
        return p;
    const int slash = p.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return path;
    // The folder is settled before the name, since any part of the path may differ in case. Each
    // failure returns the caller's original text, backslashes included.
    const QString folder = ResolveFolder(p.left(slash));
    if (folder.isEmpty())
        return path;
    const QString name = FindInFolder(folder, p.mid(slash + 1));
    return name.isEmpty() ? path : folder + QLatin1Char('/') + name;
}

QString TDmParse::ResolveFolder(const QString& folder) const
{
    auto cached = m_resolvedFolders.constFind(folder);
    if (cached != m_resolvedFolders.constEnd())
        return *cached;
    QString result;
    if (QFileInfo(folder).isDir()) {
        result = folder;
    } else {
        const int slash = folder.lastIndexOf(QLatin1Char('/'));
        const QString name = folder.mid(slash + 1);
        if (slash > 0 && name != QLatin1String(".") && name != QLatin1String("..")) {
            // Climbs until a folder exists, then corrects the names on the way back. If the disk
            // has "/x/app/m1", "/x/App/M1" climbs to "/x", finds "app" there and then "m1" inside
            // it.
            const QString parent = ResolveFolder(folder.left(slash));
            if (!parent.isEmpty()) {
                const QString found = FindInFolder(parent, name);
                if (!found.isEmpty() && QFileInfo(parent + QLatin1Char('/') + found).isDir())
                    result = parent + QLatin1Char('/') + found;
            }
        }
    }
    // Failures are stored too, as an empty text, so many references into one missing folder search
    // for it once.
    m_resolvedFolders.insert(folder, result);
    return result;
}

QString TDmParse::FindInFolder(const QString& folder, const QString& name) const
{
    auto it = m_folderListings.find(folder);
    // A folder is listed once and the listing kept, so a file added afterwards is not found here
    // until the listings are cleared.
    if (it == m_folderListings.end()) {
        QHash<QString, QString> names;
        const QStringList entries =
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& e : entries) {
            const QString lower = e.toLower();
            // When names differ only in case, the first in name order is kept. Callers try the
            // exact name before coming here.
            if (!names.contains(lower))
                names.insert(lower, e);
        }
        it = m_folderListings.insert(folder, names);
    }
    return it->value(name.toLower());
}

// ---------------------------------------------------------------- sequences by file

TSubmissionInfo* TDmParse::GetSubmissionByContainerFile(const QString& ContainerFileName) const
{
    if (!ApplicationInfo)
        return nullptr;
    const TObjectList<TSubmissionInfo>& list = ApplicationInfo->SubmissionList;
    // The list's revision tells whether it changed since the index was built
    // (comparing entry by entry made every look-up cost a pass over the sequences).
    const bool fresh = m_containerSnapshot.size() == list.Count() && m_containerRevision == list.Revision();
    if (!fresh) {
        const auto filesOf = [](const TSubmissionInfo* s) {
            TContainerFiles files;
            files.HasBackbone = s->BackboneInfo != nullptr;
            if (s->BackboneInfo)
                files.Backbone = s->BackboneInfo->BackboneUrl;
            files.Regional = s->RegionXmlFileName;
            return files;
        };
        const auto same = [](const TSubmissionInfo* s, const TContainerFiles& files) {
            return (s->BackboneInfo != nullptr) == files.HasBackbone
                && (!s->BackboneInfo || s->BackboneInfo->BackboneUrl == files.Backbone)
                && s->RegionXmlFileName == files.Regional;
        };
        // Sequences only appended since (a read adds them one by one): the index keeps
        // the entries before them, which come first; anything else builds it again.
        qsizetype kept = m_containerSnapshot.size() <= list.Count() ? m_containerSnapshot.size() : 0;
        for (qsizetype i = 0; i < kept; ++i)
            if (list[int(i)] != m_containerSnapshot[i] || !same(list[int(i)], m_containerKeys[i]))
                kept = 0;
        if (kept == 0) {
            m_containerSnapshot.clear();
            m_containerKeys.clear();
            m_containerIndex.clear();
        }
        m_containerRevision = list.Revision();
        for (int i = int(kept); i < list.Count(); ++i) {
            TSubmissionInfo* s = list[i];
            TContainerFiles files = filesOf(s);
            QStringList keys;
            if (files.HasBackbone)
                keys << files.Backbone.trimmed();
            keys << files.Regional.trimmed();
            for (QString k : keys) {
                k.replace(QLatin1Char('\\'), QLatin1Char('/'));
                // An entry already present wins, so two sequences naming the same file resolve to
                // the earlier one. Empty names are left out, or a blank request would find a
                // sequence.
                if (!k.isEmpty() && !m_containerIndex.contains(k))
                    m_containerIndex.insert(k, s);
            }
            m_containerSnapshot.append(s);
            // The names are kept as the sequence had them, so a later check can notice that a
            // sequence now names other files.
            m_containerKeys.append(std::move(files));
        }
    }
    // The caller passes a "/" path: the keys were converted, but the argument is only trimmed. The
    // comparison is case-sensitive.
    return m_containerIndex.value(ContainerFileName.trimmed(), nullptr);
}

// ---------------------------------------------------------------- hooks

QList<TLeafInfo*> TDmParse::GetLifecycleLeafList(TLeafInfo* L)
{
    // The leading "::" selects the model's free function; without it this method would call itself
    // without end.
    return ::GetLifecycleLeafList(L);
}
