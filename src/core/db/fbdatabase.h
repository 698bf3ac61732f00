#pragma once

// A small layer over the Firebird 3 OO API for the embedded engine: one
// attachment, optional explicit transactions, statements whose parameters are
// always bound and whose values travel as texts.

#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

namespace Firebird {
class IAttachment;
class ITransaction;
}

// An error reported by the engine (or by this layer), with the engine's
// status codes when there are some.
class TFbError : public std::runtime_error
{
public:
    explicit TFbError(const QString& message, std::vector<long> codes = {});
    QString Message() const { return QString::fromUtf8(what()); }
    const std::vector<long>& Codes() const { return m_codes; }
    bool HasCode(long code) const;

private:
    std::vector<long> m_codes;
};

// Process-wide set-up of the embedded engine. Must run before the first
// attachment of the process; later calls change nothing.
struct TFbEngineSetup
{
    // Folder for the engine's lock files (FIREBIRD_LOCK); it must be writable
    // by the user and the same for every process sharing a database.
    QString LockFolder;
    // Folder that receives the engine's own "firebird.conf" (FIREBIRD), so that
    // more than one process can open a database at once.
    QString ConfigFolder;
};
// Creates the folders, writes the configuration and sets the environment.
// An environment variable that is already set is kept. Returns false when a
// folder or the file cannot be made.
bool FbPrepareEngine(const TFbEngineSetup& setup, QString* error = nullptr);
bool FbEnginePrepared();

struct TFbConnectParams
{
    QString UserName = QStringLiteral("SYSDBA");
    // Not needed by the embedded engine; sent only when set.
    QString Password;
    // Per-connection configuration (isc_dpb_config).
    QString Config = QStringLiteral("Providers=Engine12");
};

// One row of a result: every column as text, an SQL null as a null QString.
using TFbRow = QStringList;

class TFbConnection
{
public:
    TFbConnection() = default;
    TFbConnection(const TFbConnection&) = delete;
    TFbConnection& operator=(const TFbConnection&) = delete;
    ~TFbConnection();

    void Open(const QString& databaseFile, const TFbConnectParams& params = {});
    // Rolls back an open transaction and detaches; never throws.
    void Close() noexcept;
    bool Connected() const { return m_att != nullptr; }
    QString DatabaseFile() const { return m_file; }

    // An explicit transaction (read committed, waiting up to the lock time-out).
    // Tables named in protectedWrite are reserved for this transaction's writes:
    // other transactions wait to write them until it ends.
    void StartTransaction(const QStringList& protectedWrite = {});
    void Commit();
    void Rollback() noexcept;
    bool InTransaction() const { return m_tra != nullptr; }

    // Runs a statement with "?" parameters bound to the texts in order. Outside
    // an explicit transaction each call commits on its own. Returns the rows
    // of a SELECT (or of RETURNING).
    QList<TFbRow> Select(const QString& sql, const QStringList& params = {});
    // Returns the number of rows changed.
    int Execute(const QString& sql, const QStringList& params = {});
    // Prepares the statement once and runs it for each row of parameters, in
    // order; stops at the first error. Returns the number of rows changed.
    int ExecuteMany(const QString& sql, const QList<QStringList>& rows);
    // The first column of the first row, or a null QString.
    QString SelectValue(const QString& sql, const QStringList& params = {});

    int LockTimeoutSeconds = 10;

private:
    int run(const QString& sql, const QStringList& params, QList<TFbRow>* rows);
    Firebird::ITransaction* startTransaction(const QStringList& protectedWrite);

    Firebird::IAttachment* m_att = nullptr;
    Firebird::ITransaction* m_tra = nullptr;
    QString m_file;
};
