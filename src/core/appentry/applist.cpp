/*
 * Keeps a list of applications in an XML file and can rebuild it by searching a folder tree. Each
 * edit loads the document, changes it in memory and writes the whole file back, finding entries by
 * the exact text of their path. Loading tells a missing file from a broken one, and callers treat
 * the two differently. Discovery walks the folders, describes what it found and then writes,
 * testing the stop flag before each later stage so that a partial result does not replace the
 * list. The write carries opened times and favourite marks over from the old file.
 */
#include "core/appentry/applist.h"

#include "core/base/log.h"
#include "core/common/commontext.h"
#include "core/xml/xmldom.h"

#include <QDir>
#include <algorithm>

#include <dirent.h>
#include <sys/stat.h>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSet>

namespace {

// The root holds one kEntry per application, and an entry holds kApp children told apart by their
// "name" attribute rather than by tag.
const QString kRoot = QStringLiteral("ectdapplist");
const QString kEntry = QStringLiteral("ectdapp");
const QString kApp = QStringLiteral("app");
// The "name" of the child that holds an entry's path. Entries are looked up by it, so with another
// value the entries of existing files would no longer be found.
const QString kPathName = QStringLiteral("get-app-fyldo-msg-url");

// Loads the file; false (and the state) when it is missing or does not parse.
bool loadListDocument(const QString& file, TXmlDocument& doc, TAppListFileState& state)
{
    QFile f(file);
    if (!f.exists()) {
        state = TAppListFileState::Missing;
        return false;
    }
    bool wellFormed = false;
    // A file that cannot be opened, does not parse or has no root element counts as Broken and is
    // logged; a missing one is reported through the state alone.
    if (!f.open(QIODevice::ReadOnly) || !doc.LoadFromBytes(f.readAll(), file, &wellFormed) || !wellFormed
        || doc.DocumentElement().IsNull()) {
        LogError(QStringLiteral("ReadAppListFile() error message: \"%1\" is not a readable list").arg(file));
        state = TAppListFileState::Broken;
        return false;
    }
    state = TAppListFileState::Read;
    return true;
}

// Takes the first child of that name. A missing child and an empty one both give an empty string;
// where the difference matters, callers ask appNode().
QString appValue(const TXmlNode& entry, const QString& name)
{
    for (const TXmlNode& app : entry.ChildElements())
        if (app.Attribute(QStringLiteral("name")) == name)
            return app.Text();
    return QString();
}

TXmlNode appNode(const TXmlNode& entry, const QString& name)
{
    for (const TXmlNode& app : entry.ChildElements())
        if (app.Attribute(QStringLiteral("name")) == name)
            return app;
    return TXmlNode();
}

// The comparison is exact, so "/a/b" and "/a/b/" are two entries. Of duplicates the first is
// returned, and a null node means no match.
TXmlNode findEntry(const TXmlNode& root, const QString& path)
{
    for (const TXmlNode& entry : root.ChildElements())
        if (appValue(entry, kPathName) == path)
            return entry;
    return TXmlNode();
}

// Appends without looking for an element of the same name; setApp() is the one that avoids
// duplicates. An empty value still leaves an element, without text.
void addApp(TXmlDocument& doc, TXmlNode& entry, const QString& name, const QString& value)
{
    TXmlNode app = doc.CreateElement(kApp);
    app.SetAttribute(QStringLiteral("name"), name);
    if (!value.isEmpty())
        app.SetText(value);
    entry.AppendChild(app);
}

// Sets the text of a named "app", adding the element when missing.
void setApp(TXmlDocument& doc, TXmlNode& entry, const QString& name, const QString& value)
{
    TXmlNode app = appNode(entry, name);
    if (app.IsNull())
        addApp(doc, entry, name, value);
    else
        app.SetText(value);
}

bool saveList(const TXmlDocument& doc, const QString& file)
{
    // The result is not tested: a folder that could not be made shows up as a failed save below.
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (doc.SaveToFile(file, true))
        return true;
    LogError(QStringLiteral("SaveAppListFile() error message: cannot write \"%1\"").arg(file));
    return false;
}

// The ID has to be written before the other sequences, because entryFromNode() copies the ID it
// has read so far into each of them. withModifyTime false leaves the modify time element out
// altogether.
void appendEntry(TXmlDocument& doc, TXmlNode& root, const TProviderApp& app, bool withModifyTime)
{
    TXmlNode entry = doc.CreateElement(kEntry);
    addApp(doc, entry, QStringLiteral("format"), app.Format);
    addApp(doc, entry, QStringLiteral("ID"), app.ID);
    addApp(doc, entry, QStringLiteral("description"), app.Description);
    addApp(doc, entry, QStringLiteral("region"), app.Region);
    addApp(doc, entry, kPathName, app.PathOrURL);
    if (withModifyTime)
        addApp(doc, entry, QStringLiteral("last-modify-datetime"), FormatAppListModifyTime(app.LastModifyDateTime));
    // An empty time is written as "0", the value that optUpdateTime also sets.
    addApp(doc, entry, QStringLiteral("openedtime"), app.OpenedDatetime.isEmpty() ? QStringLiteral("0") : app.OpenedDatetime);
    addApp(doc, entry, QStringLiteral("isfavorites"), app.IsInFavorites ? QStringLiteral("1") : QStringLiteral("0"));
    // Each sequence gets an "other-sequences" element of its own. Its application number is not
    // written, as the reader takes it from the entry's ID.
    for (int i = 0; i < app.MyOtherSequencesList.Count(); ++i) {
        const TSecondarySequence* s = app.MyOtherSequencesList[i];
        TXmlNode other = doc.CreateElement(kApp);
        other.SetAttribute(QStringLiteral("name"), QStringLiteral("other-sequences"));
        TXmlNode seq = doc.CreateElement(QStringLiteral("sequence"));
        seq.SetAttribute(QStringLiteral("seq-num"), s->SequenceNum);
        seq.SetText(s->SequencePath);
        other.AppendChild(seq);
        entry.AppendChild(other);
    }
    root.AppendChild(entry);
}

// QChar::isDigit() would also accept the digits of other scripts.
bool isAsciiDigitChar(QChar c) { return c >= u'0' && c <= u'9'; }

// stat() follows links, so a link to a regular file counts as well; a folder named index.xml does
// not.
bool holdsIndexXml(const QString& folder)
{
    struct stat st {};
    return ::stat(QFile::encodeName(folder + QStringLiteral("/index.xml")).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// The names of the sub-folders of dir (with a trailing "/"), sorted; symbolic
// links are left out. False when the folder cannot be read.
bool subfolderNames(const QString& dir, QStringList& names)
{
    // dir must end in "/", since entry names are appended to it directly for lstat().
    const QByteArray path = QFile::encodeName(dir);
    DIR* d = ::opendir(path.constData());
    if (!d)
        return false;
    while (const dirent* e = ::readdir(d)) {
        const char* n = e->d_name;
        // Skips "." and ".." only; other folders whose names start with a dot are kept.
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        bool isDir = e->d_type == DT_DIR;
        // Some file systems do not report the type. lstat() does not follow a link, so links stay
        // out here just as they do when d_type is given.
        if (e->d_type == DT_UNKNOWN) {
            struct stat st {};
            isDir = ::lstat((path + n).constData(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        if (isDir)
            names << QFile::decodeName(n);
    }
    ::closedir(d);
    // readdir() promises no order; sorting makes the walk, and so the list, repeatable.
    std::sort(names.begin(), names.end());
    return true;
}

// Searches depth first and appends application folders with a trailing "/". seen keeps a folder to
// one result: with 0000 and 0001 both holding an index.xml, "/a/" is added at 0000 and passed over
// at 0001. As subfolderNames() leaves links out, a link back to a parent cannot make the recursion
// endless.
void walk(const QString& folder, const std::atomic<bool>* stop, const std::function<void()>& found,
          QStringList& result, QSet<QString>& seen)
{
    if (stop && stop->load())
        return;
    QString dir = folder;
    if (!dir.endsWith(u'/'))
        dir += u'/';
    QStringList children;
    // A folder that cannot be read ends only its own branch; the walk goes on with its siblings.
    if (!subfolderNames(dir, children))
        return; // missing or unreadable
    for (const QString& name : children) {
        if (stop && stop->load())
            return;
        const QString child = dir + name;
        // The name and seen are tested first because the other two tests go to the disk. index.xml
        // is looked for in the sequence folder, but FindTocPdf() is asked about its parent.
        if (IsSequenceFolderName(name) && !seen.contains(dir) && (holdsIndexXml(child) || FindTocPdf(dir))) {
            seen.insert(dir);
            result.append(dir);
            if (found)
                found();
        }
        // Sequence folders are entered too, so an application lying inside another one is found.
        walk(child, stop, found, result, seen);
    }
}

// Children without a name or with an unknown one are skipped, and fields with no element keep
// their defaults. Any text other than "0" in isfavorites, even an empty one, makes a favourite.
// Where a single-value name is repeated the last one wins, unlike in appValue().
std::unique_ptr<TProviderApp> entryFromNode(const TXmlNode& node)
{
    auto app = std::make_unique<TProviderApp>();
    app->OpenedDatetime = QStringLiteral("0");
    for (const TXmlNode& child : node.ChildElements()) {
        if (!child.HasAttribute(QStringLiteral("name")))
            continue;
        const QString name = child.Attribute(QStringLiteral("name"));
        if (name == QLatin1String("format"))
            app->Format = child.Text();
        else if (name == QLatin1String("ID"))
            app->ID = child.Text();
        else if (name == QLatin1String("description"))
            app->Description = child.Text();
        else if (name == QLatin1String("region"))
            app->Region = child.Text();
        else if (name == kPathName)
            app->PathOrURL = child.Text();
        else if (name == QLatin1String("last-modify-datetime"))
            app->LastModifyDateTime = ParseAppListModifyTime(child.Text());
        else if (name == QLatin1String("openedtime"))
            app->OpenedDatetime = child.Text();
        else if (name == QLatin1String("isfavorites"))
            app->IsInFavorites = child.Text() != QLatin1String("0");
        else if (name == QLatin1String("other-sequences")) {
            // Takes any number of sequences per element. The ID must have been read by now, or the
            // sequences get an empty application number.
            for (const TXmlNode& seq : child.ChildElements()) {
                auto s = std::make_unique<TSecondarySequence>();
                s->SequenceNum = seq.Attribute(QStringLiteral("seq-num"));
                s->SequencePath = seq.Text();
                s->ApplicationNum = app->ID;
                app->MyOtherSequencesList.Add(std::move(s));
            }
        }
    }
    return app;
}

} // namespace

// Midnight is written as a date alone, which ParseAppListModifyTime() reads back as midnight: 5
// March 2024 00:00:00 becomes "03-05-2024". An invalid time gives an empty string.
QString FormatAppListModifyTime(const QDateTime& time)
{
    if (!time.isValid())
        return QString();
    const QString date = time.toString(QStringLiteral("MM-dd-yyyy"));
    if (time.time() == QTime(0, 0))
        return date;
    return date + u' ' + time.toString(QStringLiteral("HH:mm:ss"));
}

// The two fixed forms that FormatAppListModifyTime() writes are tried first, so its output reads
// back the same under any locale. Text in no known form gives an invalid time.
QDateTime ParseAppListModifyTime(const QString& text)
{
    const QString t = text.trimmed();
    QDateTime d = QDateTime::fromString(t, QStringLiteral("MM-dd-yyyy HH:mm:ss"));
    if (d.isValid())
        return d;
    const QDate date = QDate::fromString(t, QStringLiteral("MM-dd-yyyy"));
    if (date.isValid())
        return QDateTime(date, QTime(0, 0));
    // Last try: a fixed-form date up to the first blank, and after it a time in the long format of
    // the default locale.
    const qsizetype blank = t.indexOf(u' ');
    if (blank > 0) {
        const QDate day = QDate::fromString(t.left(blank), QStringLiteral("MM-dd-yyyy"));
        const QTime tm = QLocale().toTime(t.mid(blank + 1), QLocale::LongFormat);
        if (day.isValid() && tm.isValid())
            return QDateTime(day, tm);
    }
    return QDateTime();
}

// Unlike the modify time this puts the year first, so comparing the texts also compares the times.
QString FormatAppListOpenedTime(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// An empty result can mean a missing file, a broken one or a list without entries; state, which
// may be null, tells the first two apart from the last.
std::vector<std::unique_ptr<TProviderApp>> ReadAppListFile(const QString& file, TAppListFileState* state)
{
    std::vector<std::unique_ptr<TProviderApp>> result;
    TXmlDocument doc;
    TAppListFileState s = TAppListFileState::Missing;
    if (loadListDocument(file, doc, s))
        for (const TXmlNode& node : doc.DocumentElement().ChildElements())
            result.push_back(entryFromNode(node));
    if (state)
        *state = s;
    return result;
}

// A missing list is created, but a broken one is left as it is and the call fails. added says
// whether an entry was appended to the document; the return value says whether the document
// reached the file.
bool RecordOpenedAppInFile(const QString& file, const QString& path, const TProviderApp& described,
                           const QString& openedTime, bool* added)
{
    if (added)
        *added = false;
    TXmlDocument doc;
    TAppListFileState state = TAppListFileState::Missing;
    if (!loadListDocument(file, doc, state)) {
        if (state == TAppListFileState::Broken)
            return false;
        doc.CreateNew(kRoot);
    }
    TXmlNode root = doc.DocumentElement();
    TXmlNode entry = findEntry(root, path);
    if (!entry.IsNull()) {
        // A known entry gets only the new time; the values in described are not applied to it.
        setApp(doc, entry, QStringLiteral("openedtime"), openedTime);
    } else {
        TProviderApp app;
        app.Format = described.Format;
        app.ID = described.ID;
        app.Description = described.Description;
        app.Region = described.Region;
        app.PathOrURL = path;
        app.OpenedDatetime = openedTime;
        appendEntry(doc, root, app, false);
        if (added)
            *added = true;
    }
    return saveList(doc, file);
}

// Fails when the list is missing or broken. Paths without an entry are passed over, and the file
// is saved even if none matched.
bool UpdateAppListEntries(const QString& file, const QStringList& paths, TOperationType operation)
{
    TXmlDocument doc;
    TAppListFileState state = TAppListFileState::Missing;
    if (!loadListDocument(file, doc, state))
        return false;
    TXmlNode root = doc.DocumentElement();
    for (const QString& path : paths) {
        // Looked up afresh for each path, so an entry removed a moment ago is not used again when
        // a path comes twice.
        TXmlNode entry = findEntry(root, path);
        if (entry.IsNull())
            continue;
        switch (operation) {
        case optRemove:
            root.RemoveChild(entry);
            break;
        case optUpdateTime:
            // Resets the opened time to "0"; the current time is not written here.
            setApp(doc, entry, QStringLiteral("openedtime"), QStringLiteral("0"));
            break;
        case optUpdateFavorites:
            setApp(doc, entry, QStringLiteral("isfavorites"), QStringLiteral("0"));
            break;
        }
    }
    return saveList(doc, file);
}

// Marks existing entries only: a path that is not in the list gives false and the file is not
// written.
bool MarkAppListFavorite(const QString& file, const QString& path)
{
    TXmlDocument doc;
    TAppListFileState state = TAppListFileState::Missing;
    if (!loadListDocument(file, doc, state))
        return false;
    TXmlNode entry = findEntry(doc.DocumentElement(), path);
    if (entry.IsNull())
        return false;
    setApp(doc, entry, QStringLiteral("isfavorites"), QStringLiteral("1"));
    return saveList(doc, file);
}

// A file that is already gone counts as deleted.
bool DeleteAppListFile(const QString& file)
{
    return !QFileInfo::exists(file) || QFile::remove(file);
}

// Exactly four ASCII digits: "0000" and "0123" pass, "123", "00001" and "12a4" do not.
bool IsSequenceFolderName(const QString& name)
{
    return name.size() == 4 && std::all_of(name.begin(), name.end(), isAsciiDigitChar);
}

// After a stop the result holds what was found so far, so a caller has to test the flag before
// taking it as complete. found runs inside the walk, once per folder added.
QStringList FindApplicationFolders(const QString& folder, const std::atomic<bool>* stop,
                                   const std::function<void()>& found)
{
    QStringList result;
    QSet<QString> seen;
    walk(folder, stop, found, result, seen);
    return result;
}

// Works in two passes because a sequence may belong to an application that is read later. The
// first reads each folder and sets its other sequences aside; the second hands them out by
// application number. If folder A yields a sequence numbered for application 200, it ends up with
// folder B, whose ID is 200 and region "us", and not with A.
std::vector<std::unique_ptr<TProviderApp>> DescribeDiscoveredFolders(const QStringList& folders,
                                                                     const TSettings* settings,
                                                                     const std::atomic<bool>* stop)
{
    std::vector<std::unique_ptr<TProviderApp>> result;
    QSet<QString> seen;
    struct TKept
    {
        QString ApplicationNum, SequenceNum, SequencePath;
    };
    std::vector<TKept> kept;
    for (const QString& folder : folders) {
        if (stop && stop->load())
            break;
        if (seen.contains(folder))
            continue;
        seen.insert(folder);
        std::unique_ptr<TProviderApp> app = ReadApplicationFolder(folder, settings);
        // The path is stored exactly as the walk gave it, since the list matches old entries by
        // that text.
        app->PathOrURL = folder;
        app->OpenedDatetime = QStringLiteral("0");
        app->IsInFavorites = false;
        for (int i = 0; i < app->MyOtherSequencesList.Count(); ++i) {
            const TSecondarySequence* s = app->MyOtherSequencesList[i];
            // The values are copied out because the list that owns the sequence is cleared right
            // after the loop.
            kept.push_back({s->ApplicationNum, s->SequenceNum, s->SequencePath});
        }
        app->MyOtherSequencesList.Clear();
        result.push_back(std::move(app));
    }
    for (auto& app : result) {
        // The region is compared without regard to case. An empty ID is left out, as it would
        // match sequences that have no application number.
        if (app->Region.toLower() != QLatin1String("us") || app->ID.isEmpty())
            continue;
        // Nothing is taken out of kept, so two applications with the same ID each get the
        // sequences. Those that match no "us" application are dropped.
        for (const TKept& k : kept) {
            if (k.ApplicationNum != app->ID)
                continue;
            auto s = std::make_unique<TSecondarySequence>();
            s->ApplicationNum = k.ApplicationNum;
            s->SequenceNum = k.SequenceNum;
            s->SequencePath = k.SequencePath;
            app->MyOtherSequencesList.Add(std::move(s));
        }
    }
    return result;
}

// Builds a new document instead of editing the old one: descriptions come from discovered, while
// opened times and favourite marks come from the old entry of the same path. A missing or broken
// old file simply adds no marks, and the new list takes its place.
bool WriteDiscoveredAppList(const QString& file, const std::vector<std::unique_ptr<TProviderApp>>& discovered)
{
    // The marks of the old list, by path.
    TXmlDocument old;
    TAppListFileState state = TAppListFileState::Missing;
    QHash<QString, TXmlNode> oldEntries;
    if (loadListDocument(file, old, state))
        for (const TXmlNode& entry : old.DocumentElement().ChildElements()) {
            const QString path = appValue(entry, kPathName);
            // The first of several entries with one path counts, as in findEntry().
            if (!oldEntries.contains(path))
                oldEntries.insert(path, entry);
        }

    TXmlDocument doc;
    doc.CreateNew(kRoot);
    TXmlNode root = doc.DocumentElement();
    QSet<QString> written;
    for (const auto& app : discovered) {
        if (written.contains(app->PathOrURL))
            continue;
        written.insert(app->PathOrURL);
        // discovered is const, so the old marks are put on a copy.
        TProviderApp copy;
        copy.Format = app->Format;
        copy.ID = app->ID;
        copy.Description = app->Description;
        copy.Region = app->Region;
        copy.PathOrURL = app->PathOrURL;
        copy.LastModifyDateTime = app->LastModifyDateTime;
        copy.OpenedDatetime = QStringLiteral("0");
        const auto it = oldEntries.constFind(app->PathOrURL);
        if (it != oldEntries.constEnd()) {
            const QString opened = appValue(*it, QStringLiteral("openedtime"));
            if (!opened.isEmpty())
                copy.OpenedDatetime = opened;
            // The element must exist as well: a missing one reads as empty text, which differs
            // from "0" and would make a favourite of it.
            copy.IsInFavorites = !appNode(*it, QStringLiteral("isfavorites")).IsNull()
                                 && appValue(*it, QStringLiteral("isfavorites")) != QLatin1String("0");
        }
        for (int i = 0; i < app->MyOtherSequencesList.Count(); ++i) {
            const TSecondarySequence* s = app->MyOtherSequencesList[i];
            // Each list owns its sequences, so the copy needs objects of its own.
            auto c = std::make_unique<TSecondarySequence>();
            c->ApplicationNum = s->ApplicationNum;
            c->SequenceNum = s->SequenceNum;
            c->SequencePath = s->SequencePath;
            copy.MyOtherSequencesList.Add(std::move(c));
        }
        appendEntry(doc, root, copy, true);
    }
    // Favourites the walk did not see stay as they were.
    if (state == TAppListFileState::Read)
        for (const TXmlNode& entry : old.DocumentElement().ChildElements()) {
            const QString path = appValue(entry, kPathName);
            const TXmlNode fav = appNode(entry, QStringLiteral("isfavorites"));
            // An old favourite in a folder outside this search is kept, while an old entry with no
            // mark or with "0" is dropped unless it was found again.
            if (written.contains(path) || fav.IsNull() || fav.Text() == QLatin1String("0"))
                continue;
            written.insert(path);
            // The node belongs to the old document and has to be imported, with its children,
            // before the new one can take it.
            root.AppendChild(doc.ImportNode(entry, true));
        }
    return saveList(doc, file);
}

bool DiscoverAppList(const QString& folder, const QString& file, const TSettings* settings,
                     const std::atomic<bool>* stop, const std::function<void()>& found)
{
    // Leaves the list untouched when the folder is not there; an empty search would cut the file
    // down to its favourites.
    if (!QFileInfo(folder).isDir())
        return false;
    const QStringList folders = FindApplicationFolders(folder, stop, found);
    // A stopped walk returns only part of the folders, and writing those would drop the entries it
    // had not reached. The same holds for the descriptions below.
    if (stop && stop->load())
        return false;
    const auto discovered = DescribeDiscoveredFolders(folders, settings, stop);
    if (stop && stop->load())
        return false;
    return WriteDiscoveredAppList(file, discovered);
}
