#pragma once

// The TOC cache database: per application folder, the last-write times of the
// sequences' "index.xml" and regional files, as they were when the cached merge
// was built ("Sequence") and as found at the latest open ("Sequence_Current").

#include "core/base/stringlist.h"
#include "core/base/tobject.h"
#include "core/db/fbdatabase.h"

#include <QString>

#include <memory>

// How the module reaches the database; an installation setting.
struct TDMDBSettings
{
    QString UserName = QStringLiteral("SYSDBA");
    // Must match the template's account when one is needed; the embedded
    // engine does not ask for it.
    QString Password;
    // False: the module is made without opening the database (the data
    // folder refuses writes, and the engine must not map files there).
    bool OpenDatabase = true;
};

// One queued insertion of a sequence row (the object of an AddSequenceSqlList entry).
class TQueuedSequenceRow : public TObject
{
public:
    QString TableName;
    QStringList Values; // Pid, Sequence_Number, Index_Last_Modified, Region_Last_modified,
                        // Last_Modified, INDEX_FILE_PATH, REGION_FILE_PATH
};

class TDMDB : public TObject
{
public:
    // Runs DataModuleCreate.
    explicit TDMDB(const TDMDBSettings& settings = {});
    ~TDMDB() override;

    void DataModuleCreate(TObject* Sender);
    void DataModuleDestroy(TObject* Sender);

    // Registers an open of the application folder and picks the table that
    // Addsequence writes to.
    void AddApplication(const QString& AppPath);
    // Queues one sequence row; nothing is written yet.
    void Addsequence(const QString& IndexFilePath, const QString& RegionalFilePath, const QString& SequenceNumber);
    // Writes the queued rows in one transaction; errors are logged, not raised.
    void execAddAddSequenceSqlStr();

    int GetSquenceCurrentCount();
    // `currentCount`: GetSquenceCurrentCount's answer when the caller has it (-1: counted here).
    bool CheckChange(int currentCount = -1);
    std::unique_ptr<TStringList> GetAddSeqList();
    std::unique_ptr<TStringList> GetDelSeqList();
    std::unique_ptr<TStringList> GetIndexUpdateSeqList();
    std::unique_ptr<TStringList> GetRegionUpdateSeqList();
    QString GetDelSeqIndexFilePath(const QString& SeqNmuber);
    QString GetDelSeqRegionFilePath(const QString& SeqNmuber);
    void UpdateSeqFromCurr();
    void ClearCacheDB(const QString& appID);

    // "TocCache/DBECTD.FDB" in the data folder, and the template in the program folder.
    static QString DatabaseFileName();
    static QString TemplateFileName();
    // The engine's set-up for this program's processes (lock and config folders).
    static TFbEngineSetup EngineSetup();

    TFbConnection conDB;
    // Why the database could not be opened; empty when it was, or when it
    // was not to be opened.
    QString OpenError;
    QString ApplicationId;
    TStringList* AddSequenceSqlList = nullptr;

private:
    std::unique_ptr<TStringList> seqList(const QString& sql);
    QString pathOfDeleted(const char* column, const QString& seqNumber);

    TDMDBSettings m_settings;
    QString sequenceTableName;
};

// The program's one instance; created and freed by the main window.
extern TDMDB* DMDB;

// "YYYY-MM-DD HH:MM:SS" of the current local time.
QString DbNowText();
// Last-write time of a file in milliseconds since 1970 UTC as decimal text;
// empty when the file does not exist.
QString DbFileModifiedText(const QString& path);
