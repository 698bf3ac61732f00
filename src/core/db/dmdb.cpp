/*
 * Detects which sequences of an application were added, removed or changed, by comparing two
 * database tables: Sequence holds the reference and Sequence_Current the latest scan.
 * AddApplication comes first: it sets the application id and the table that new rows go to.
 * Addsequence then queues rows in memory and execAddAddSequenceSqlStr writes them in one
 * transaction. After that CheckChange and the list methods compare the tables, and
 * UpdateSeqFromCurr makes the scan the new reference. While no application id is set, the methods
 * that depend on it do nothing or return an empty result.
 */
#include "core/db/dmdb.h"

#include "core/base/log.h"
#include "core/folders/folders.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

TDMDB* DMDB = nullptr;

namespace {

const QString kSequence = QStringLiteral("sequence");
const QString kSequenceCurrent = QStringLiteral("sequence_current");

// The order is shared: Addsequence fills its values in this order, the insert has one placeholder
// for each of the seven columns, and UpdateSeqFromCurr uses the list for both its target and its
// source.
const QString kSeqColumns = QStringLiteral(
    "Pid, Sequence_Number, Index_Last_Modified, Region_Last_modified, Last_Modified, INDEX_FILE_PATH, REGION_FILE_PATH");

// A null result or a text that is no number counts as no rows.
int toCount(const QString& text)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? n : 0;
}

// Copies through a temporary file, so that a broken copy never passes for the
// database and two processes starting at once both end with a whole file.
bool copyTemplate(const QString& from, const QString& to)
{
    // The process id keeps two processes from writing to the same temporary file. A file left over
    // under this name is removed first, because QFile::copy does not overwrite.
    const QString tmp = to + QStringLiteral(".tmp%1").arg(QCoreApplication::applicationPid());
    QFile::remove(tmp);
    if (!QFile::copy(from, tmp))
        return false;
    // The copy takes over the permissions of the template, which may be read-only, while the
    // database has to be written to.
    QFile::setPermissions(tmp, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                   QFileDevice::WriteGroup);
    // QFile::rename does not replace an existing file. If another process got there first, this
    // copy is dropped and the file already in place counts as success.
    if (!QFile::rename(tmp, to)) {
        QFile::remove(tmp);
        return QFileInfo::exists(to);
    }
    return true;
}

} // namespace

QString DbNowText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The time is in milliseconds and kept as text, because the queries test it just for being
// different, not for being earlier or later. An empty path, a missing file and a folder give an
// empty text.
QString DbFileModifiedText(const QString& path)
{
    if (path.isEmpty())
        return QString(QLatin1String(""));
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return QString(QLatin1String(""));
    return QString::number(info.lastModified().toMSecsSinceEpoch());
}

// ---------------------------------------------------------------- TDMDB

TDMDB::TDMDB(const TDMDBSettings& settings) : m_settings(settings)
{
    DataModuleCreate(this);
}

TDMDB::~TDMDB()
{
    conDB.Close();
    DataModuleDestroy(this);
}

QString TDMDB::DatabaseFileName()
{
    return GetTocCacheFolder() + QStringLiteral("DBECTD.FDB");
}

QString TDMDB::TemplateFileName()
{
    return GetSystemDir() + QStringLiteral("DataBase/DBECTD.FDB");
}

// The lock files and the engine's configuration go into subfolders of the cache folder that also
// holds the database.
TFbEngineSetup TDMDB::EngineSetup()
{
    TFbEngineSetup setup;
    setup.LockFolder = GetTocCacheFolder() + QStringLiteral("lock");
    setup.ConfigFolder = GetTocCacheFolder() + QStringLiteral("engine");
    return setup;
}

// The database part sits in a lambda called on the spot, so that its early returns skip just that
// part. The queue below is created even when the database is switched off or fails to open.
void TDMDB::DataModuleCreate(TObject* Sender)
{
    [this] {
        if (!m_settings.OpenDatabase)
            return;
        QDir().mkpath(GetTocCacheFolder());
        const QString dbFile = DatabaseFileName();
        // The template is used just for the first start; an existing database is kept with its
        // contents.
        if (!QFileInfo::exists(dbFile)) {
            const QString tpl = TemplateFileName();
            if (!QFileInfo::exists(tpl)) {
                LogError(QStringLiteral("DB FILE NOT Exists :") + tpl);
                return;
            }
            if (!copyTemplate(tpl, dbFile)) {
                OpenError = QStringLiteral("DB copy Error: \"%1\" to \"%2\"").arg(tpl, dbFile);
                LogError(OpenError);
                return;
            }
        }
        try {
            QString error;
            // Thrown so that a failed engine setup takes the same path as a failed connection.
            if (!FbPrepareEngine(EngineSetup(), &error))
                throw TFbError(error);
            TFbConnectParams params;
            params.UserName = m_settings.UserName;
            params.Password = m_settings.Password;
            conDB.Open(dbFile, params);
        } catch (const std::exception& e) {
            // The error is stored and logged instead of passed on, so a failed connection does not
            // make the constructor throw. OpenError tells the caller about it.
            OpenError = QString::fromUtf8(e.what());
            LogError(QStringLiteral("DB connect Error") + OpenError);
        }
    }();
    // Deleting first lets a repeated call start with an empty queue without leaking the old one.
    delete AddSequenceSqlList;
    AddSequenceSqlList = new TStringList(true);
}

void TDMDB::DataModuleDestroy(TObject* Sender)
{
    delete AddSequenceSqlList;
    // Addsequence and execAddAddSequenceSqlStr test for null and then do nothing.
    AddSequenceSqlList = nullptr;
}

void TDMDB::AddApplication(const QString& AppPath)
{
    conDB.StartTransaction({QStringLiteral("Application")});
    try {
        const QString now = DbNowText();
        // If a path occurs more than once, the row with the lowest ID is used. A null result means
        // that the application is new.
        QString id = conDB.SelectValue(
            QStringLiteral("SELECT FIRST 1 ID FROM Application WHERE Application_Path = ? ORDER BY ID"), {AppPath});
        if (id.isNull()) {
            id = conDB.SelectValue(
                QStringLiteral("INSERT INTO Application (Application_Path, Last_Modified) VALUES (?, ?) RETURNING ID"),
                {AppPath, now});
        } else {
            conDB.Execute(QStringLiteral("UPDATE Application SET Last_Modified = ? WHERE Application_Path = ?"),
                          {now, AppPath});
        }
        QString table = kSequence;
        // An application without reference rows gets its first scan written straight into
        // Sequence. Once it has some, the scan goes to Sequence_Current, whose old rows are
        // deleted first so that the comparison sees this scan alone.
        if (toCount(conDB.SelectValue(QStringLiteral("SELECT COUNT(*) FROM Sequence WHERE Pid = ?"), {id})) > 0) {
            table = kSequenceCurrent;
            conDB.Execute(QStringLiteral("DELETE FROM Sequence_Current WHERE Pid = ?"), {id});
        }
        conDB.Commit();
        // Set after the commit, so that a failure leaves the previous application and its table in
        // force.
        ApplicationId = id;
        sequenceTableName = table;
    } catch (...) {
        conDB.Rollback();
        throw;
    }
}

// Nothing is written to the database here. The modification times are read now, so the row shows
// the files as they were when queued, not when execAddAddSequenceSqlStr runs.
void TDMDB::Addsequence(const QString& IndexFilePath, const QString& RegionalFilePath, const QString& SequenceNumber)
{
    if (ApplicationId.isEmpty() || !AddSequenceSqlList)
        return;
    auto* row = new TQueuedSequenceRow;
    row->TableName = sequenceTableName == kSequenceCurrent ? kSequenceCurrent : kSequence;
    row->Values = {ApplicationId,
                   SequenceNumber,
                   DbFileModifiedText(IndexFilePath),
                   DbFileModifiedText(RegionalFilePath),
                   DbNowText(),
                   IndexFilePath,
                   RegionalFilePath};
    // This readable form goes to the log when the insert fails. It is not run as a statement; the
    // values for the database travel in the row object.
    QStringList shown;
    for (const QString& v : row->Values)
        shown << QLatin1Char('"') + v + QLatin1Char('"');
    AddSequenceSqlList->AddObject(row->TableName + QStringLiteral(" (") + kSeqColumns + QStringLiteral(") <- (") +
                                      shown.join(QStringLiteral(", ")) + QLatin1Char(')'),
                                  row);
}

void TDMDB::execAddAddSequenceSqlStr()
{
    if (ApplicationId.isEmpty() || !AddSequenceSqlList)
        return;
    // The rows go in together or not at all. An error is logged with the whole queue and not
    // passed on, so the caller gets no sign of it from this method.
    try {
        conDB.StartTransaction();
        // Only the two fixed table names reach the statement text.
        const auto tableOf = [this](int at) {
            return AddSequenceSqlList->ObjectAs<TQueuedSequenceRow>(at)->TableName == kSequenceCurrent ? kSequenceCurrent
                                                                                                       : kSequence;
        };
        // One prepared statement per run of rows for the same table, in queue order.
        const int count = AddSequenceSqlList->Count();
        // The inner loop moves i on, which is why the outer one has no step. Rows for the tables
        // A, A, B give two batches, of two rows and of one; the first row of a batch matches its
        // own table, so each round advances.
        for (int i = 0; i < count;) {
            const QString table = tableOf(i);
            QList<QStringList> rows;
            for (; i < count && tableOf(i) == table; ++i)
                rows << AddSequenceSqlList->ObjectAs<TQueuedSequenceRow>(i)->Values;
            conDB.ExecuteMany(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + kSeqColumns +
                                  QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?, ?)"),
                              rows);
        }
        conDB.Commit();
    } catch (const std::exception& e) {
        conDB.Rollback();
        LogError(QStringLiteral("execAddAddSequenceSqlStr :") + QString::fromUtf8(e.what()));
        LogError(AddSequenceSqlList->Join(QStringLiteral("\n")));
    }
}

int TDMDB::GetSquenceCurrentCount()
{
    if (ApplicationId.isEmpty())
        return 0;
    return toCount(
        conDB.SelectValue(QStringLiteral("SELECT COUNT(*) FROM Sequence_Current WHERE Pid = ?"), {ApplicationId}));
}

// A negative currentCount means that the rows are counted here; a caller who already knows the
// number passes it and saves a query. The checks run from the plain counts to the join and stop at
// the first difference.
bool TDMDB::CheckChange(int currentCount)
{
    if (ApplicationId.isEmpty())
        return false;
    // The counts are read in one transaction rather than one each.
    const bool own = !conDB.InTransaction();
    // If the caller already has a transaction open, it is used and left open. Only a transaction
    // started here is committed or rolled back here.
    if (own)
        conDB.StartTransaction();
    try {
        // The lambda lets each check return early while the commit stays in one place behind it.
        const bool changed = [&] {
            const int current = currentCount >= 0 ? currentCount : GetSquenceCurrentCount();
            const int reference = toCount(
                conDB.SelectValue(QStringLiteral("SELECT COUNT(*) FROM Sequence WHERE Pid = ?"), {ApplicationId}));
            if (current != reference)
                return true;
            // Same number of rows, but a sequence replaced by another is a change too.
            const QString unmatched = conDB.SelectValue(
                QStringLiteral("SELECT COUNT(*) FROM Sequence_Current c WHERE c.Pid = ? AND NOT EXISTS "
                               "(SELECT 1 FROM Sequence s WHERE s.Pid = c.Pid AND "
                               "s.Sequence_Number = c.Sequence_Number)"),
                {ApplicationId});
            // Both directions are needed. With 0001 and 0002 as reference and 0001 stored twice in
            // the scan, the counts are equal and each current row has a match, but 0002 is gone.
            const QString gone = conDB.SelectValue(
                QStringLiteral("SELECT COUNT(*) FROM Sequence s WHERE s.Pid = ? AND NOT EXISTS "
                               "(SELECT 1 FROM Sequence_Current c WHERE c.Pid = s.Pid AND "
                               "c.Sequence_Number = s.Sequence_Number)"),
                {ApplicationId});
            if (toCount(unmatched) > 0 || toCount(gone) > 0)
                return true;
            // IS DISTINCT FROM treats NULL as a value of its own. With "<>", a time that is NULL
            // on one side would give neither true nor false, and the change would be missed.
            const QString differing = conDB.SelectValue(
                QStringLiteral("SELECT COUNT(*) FROM Sequence s JOIN Sequence_Current c "
                               "ON c.Pid = s.Pid AND c.Sequence_Number = s.Sequence_Number WHERE s.Pid = ? AND "
                               "(s.Index_Last_Modified IS DISTINCT FROM c.Index_Last_Modified OR "
                               "s.Region_Last_modified IS DISTINCT FROM c.Region_Last_modified)"),
                {ApplicationId});
            return toCount(differing) > 0;
        }();
        if (own)
            conDB.Commit();
        return changed;
    } catch (...) {
        if (own)
            conDB.Rollback();
        throw;
    }
}

// The statement must have one placeholder, for the application id, and the sequence number as its
// first column. The result is not null, merely empty without an application, and belongs to the
// caller. The statements passed in set no order, so callers should not count on one.
std::unique_ptr<TStringList> TDMDB::seqList(const QString& sql)
{
    auto list = std::make_unique<TStringList>();
    if (ApplicationId.isEmpty())
        return list;
    for (const TFbRow& row : conDB.Select(sql, {ApplicationId}))
        list->Add(row.value(0));
    return list;
}

// Sequences in the scan that the reference does not have.
std::unique_ptr<TStringList> TDMDB::GetAddSeqList()
{
    return seqList(QStringLiteral(
        "SELECT c.Sequence_Number FROM Sequence_Current c WHERE c.Pid = ? AND NOT EXISTS "
        "(SELECT 1 FROM Sequence s WHERE s.Pid = c.Pid AND s.Sequence_Number = c.Sequence_Number)"));
}

// The reverse of GetAddSeqList: sequences in the reference that the scan no longer has.
std::unique_ptr<TStringList> TDMDB::GetDelSeqList()
{
    return seqList(QStringLiteral(
        "SELECT s.Sequence_Number FROM Sequence s WHERE s.Pid = ? AND NOT EXISTS "
        "(SELECT 1 FROM Sequence_Current c WHERE c.Pid = s.Pid AND c.Sequence_Number = s.Sequence_Number)"));
}

// The join keeps sequences present in both tables, so an added one is not also reported as
// updated. A sequence whose index and regional files both changed appears in this list and in that
// of GetRegionUpdateSeqList.
std::unique_ptr<TStringList> TDMDB::GetIndexUpdateSeqList()
{
    return seqList(QStringLiteral(
        "SELECT c.Sequence_Number FROM Sequence_Current c JOIN Sequence s "
        "ON s.Pid = c.Pid AND s.Sequence_Number = c.Sequence_Number "
        "WHERE c.Pid = ? AND s.Index_Last_Modified IS DISTINCT FROM c.Index_Last_Modified"));
}

std::unique_ptr<TStringList> TDMDB::GetRegionUpdateSeqList()
{
    return seqList(QStringLiteral(
        "SELECT c.Sequence_Number FROM Sequence_Current c JOIN Sequence s "
        "ON s.Pid = c.Pid AND s.Sequence_Number = c.Sequence_Number "
        "WHERE c.Pid = ? AND s.Region_Last_modified IS DISTINCT FROM c.Region_Last_modified"));
}

// A column name cannot be a placeholder and goes into the statement text, so callers pass fixed
// names. The path comes from Sequence, as a deleted sequence has no current row. Ask for it before
// UpdateSeqFromCurr, which removes that row.
QString TDMDB::pathOfDeleted(const char* column, const QString& seqNumber)
{
    if (ApplicationId.isEmpty())
        return QString(QLatin1String(""));
    const QString path = conDB.SelectValue(QStringLiteral("SELECT FIRST 1 %1 FROM Sequence WHERE Pid = ? AND "
                                                          "Sequence_Number = ?")
                                               .arg(QLatin1String(column)),
                                           {ApplicationId, seqNumber});
    return path.isNull() ? QString(QLatin1String("")) : path;
}

QString TDMDB::GetDelSeqIndexFilePath(const QString& SeqNmuber)
{
    return pathOfDeleted("INDEX_FILE_PATH", SeqNmuber);
}

QString TDMDB::GetDelSeqRegionFilePath(const QString& SeqNmuber)
{
    return pathOfDeleted("REGION_FILE_PATH", SeqNmuber);
}

// Call this after a scan that filled Sequence_Current. The reference is deleted first, so without
// current rows the application would end up with none.
void TDMDB::UpdateSeqFromCurr()
{
    if (ApplicationId.isEmpty())
        return;
    // Delete and insert share one transaction; otherwise a failed insert would leave the
    // application without its reference.
    conDB.StartTransaction();
    try {
        conDB.Execute(QStringLiteral("DELETE FROM Sequence WHERE Pid = ?"), {ApplicationId});
        conDB.Execute(QStringLiteral("INSERT INTO Sequence (") + kSeqColumns + QStringLiteral(") SELECT ") +
                          kSeqColumns + QStringLiteral(" FROM Sequence_Current WHERE Pid = ?"),
                      {ApplicationId});
        conDB.Commit();
    } catch (...) {
        conDB.Rollback();
        throw;
    }
}

// Works on the id passed in, not on the open application. The Application row stays. With no
// reference rows left, the next AddApplication for it sends the scan to Sequence again, as for a
// new application.
void TDMDB::ClearCacheDB(const QString& appID)
{
    if (appID.isEmpty())
        return;
    conDB.StartTransaction();
    try {
        conDB.Execute(QStringLiteral("DELETE FROM Sequence WHERE Pid = ?"), {appID});
        conDB.Execute(QStringLiteral("DELETE FROM Sequence_Current WHERE Pid = ?"), {appID});
        conDB.Commit();
    } catch (...) {
        conDB.Rollback();
        throw;
    }
}
