/*
 * Runs SQL against an embedded Firebird database and turns engine errors into TFbError.
 * FbPrepareEngine sets up folders, configuration and environment, and has to come before the first
 * Open, since the client library reads them when it starts. Open attaches to a file; Select,
 * Execute and SelectValue then pass through run, while ExecuteMany repeats one prepared statement
 * over many rows. Both paths join the transaction held by the connection, or start and commit one
 * of their own when there is none. Values travel in both directions as UTF-8 text, and the engine
 * converts them to and from the column types.
 */
#include "core/db/fbdatabase.h"

#include "core/base/quitsignals.h"
#include "core/base/savefile.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <QDir>
#include <QFile>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include <pthread.h>

using namespace Firebird;

namespace {

// Used both to ask for UTF-8 fields and to recognise columns that are already in it, whose
// described byte length then needs no widening.
constexpr unsigned kCharsetUtf8 = 4;
// Field width in bytes for the text form of columns that are not character columns, such as
// numbers and timestamps.
constexpr unsigned kOtherTypeLength = 64;

// The engine's configuration for our processes: the database file is shared
// between processes (locks in FIREBIRD_LOCK), only the embedded engine is used.
const char kEngineConfig[] =
    "# Written by the program for its TOC cache database.\n"
    "ServerMode = SuperClassic\n"
    "Providers = Engine12\n"
    "UdfAccess = None\n";

// Set at the end of a successful FbPrepareEngine and not cleared again in this process.
bool& preparedFlag()
{
    static bool prepared = false;
    return prepared;
}

IMaster* master()
{
    // Fetched at the first call rather than at program start, so FbPrepareEngine can set the
    // environment before the client library is first used.
    static IMaster* m = fb_get_master_interface();
    return m;
}

// The engine runs threads and keeps caches until it is shut down; that must
// happen before the process exits (exit or quick_exit). No attachment can be
// made afterwards.
void shutdownAtExit()
{
    // Open calls this each time, but the handlers are registered once. Both lists are needed
    // because quick_exit does not run the atexit handlers.
    static std::once_flag once;
    std::call_once(once, [] {
        std::atexit([] { fb_shutdown(0, fb_shutrsn_app_stopped); });
        std::at_quick_exit([] { fb_shutdown(0, fb_shutrsn_app_stopped); });
    });
}

// The client shuts the engine down on SIGTERM and SIGINT unless a callback
// refuses; the program ends on them itself, through its window, and the
// engine goes at exit.
int refuseShutdownOnSignal(const int reason, const int, void*)
{
    // A nonzero answer refuses the shutdown. Other reasons get 0, so the fb_shutdown call made at
    // exit still goes through.
    return reason == fb_shutrsn_signal ? 1 : 0;
}

// After an attach: the client installs its signal handlers at the first one.
void afterAttach()
{
    // The callback is registered once per process, whereas the program's signal handlers are put
    // back after every attach attempt.
    static std::once_flag once;
    std::call_once(once, [] {
        ISC_STATUS_ARRAY status = {};
        fb_shutdown_callback(status, refuseShutdownOnSignal, fb_shut_confirmation, nullptr);
    });
    ReapplyQuitSignalHandlers();
}

// SIGTERM and SIGINT held back on this thread while it attaches; at the end
// the program's handlers are put back, then what arrived meanwhile is taken.
class QuitSignalsHeld
{
public:
    // The mask is changed for the calling thread only, and the previous one is kept so that
    // signals the caller had already blocked stay blocked afterwards.
    QuitSignalsHeld()
    {
        sigset_t quit;
        sigemptyset(&quit);
        sigaddset(&quit, SIGTERM);
        sigaddset(&quit, SIGINT);
        m_held = pthread_sigmask(SIG_BLOCK, &quit, &m_before) == 0;
    }
    ~QuitSignalsHeld()
    {
        // The handlers must be back before the mask is restored: a pending SIGTERM is delivered as
        // soon as it is unblocked and would otherwise reach the client's handler.
        afterAttach();
        // When blocking failed, m_before holds no mask worth restoring.
        if (m_held)
            pthread_sigmask(SIG_SETMASK, &m_before, nullptr);
    }
    // A copy would restore the signal mask a second time.
    QuitSignalsHeld(const QuitSignalsHeld&) = delete;
    QuitSignalsHeld& operator=(const QuitSignalsHeld&) = delete;

private:
    sigset_t m_before{};
    bool m_held = false;
};

// A status object for one call sequence, disposed at scope end.
class Status
{
public:
    // Both wrappers write to the one IStatus, so m_status has to be declared, and thereby
    // initialised, before them.
    Status() : m_status(master()->getStatus()), m_wrapper(m_status) {}
    ~Status() { m_status->dispose(); }
    ThrowStatusWrapper* throwing() { return &m_wrapper; }
    // A wrapper that records errors instead of throwing (for clean-up).
    CheckStatusWrapper* check()
    {
        // Without the clearing, the error of the failed statement would still be set and the
        // clean-up call that follows would be taken as failed too.
        m_check.clearException();
        return &m_check;
    }

private:
    IStatus* m_status;
    ThrowStatusWrapper m_wrapper;
    CheckStatusWrapper m_check{m_status};
};

// Walks the engine's status vector, a run of tagged entries closed by isc_arg_end. An entry takes
// two slots, except isc_arg_cstring, which takes three (tag, length, pointer). For {gds, A,
// string, p, gds, B, end} the index goes 0, 2, 4, 6 and the result is {A, B}.
std::vector<long> errorCodes(const intptr_t* v)
{
    std::vector<long> codes;
    if (!v)
        return codes;
    for (size_t i = 0; v[i] != isc_arg_end;) {
        const intptr_t type = v[i];
        if (type == isc_arg_gds)
            codes.push_back(static_cast<long>(v[i + 1]));
        i += (type == isc_arg_cstring) ? 3 : 2;
    }
    return codes;
}

// The message is folded onto one line for logs; the codes are kept beside it so that callers can
// test for a particular error with HasCode instead of matching text.
TFbError toError(const FbException& e)
{
    char buf[2048];
    master()->getUtilInterface()->formatStatus(buf, sizeof buf, e.getStatus());
    QString text = QString::fromLocal8Bit(buf).trimmed();
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return TFbError(text, errorCodes(e.getStatus()->getErrors()));
}

// Engine interfaces are reference counted and must be given back with release(), not delete. A Ref
// owns exactly one such reference.
template <class T>
struct Releaser
{
    void operator()(T* p) const
    {
        if (p)
            p->release();
    }
};
template <class T>
using Ref = std::unique_ptr<T, Releaser<T>>;

// After a failed statement: its cursor and statement released, and the
// transaction rolled back when the statement started it.
void ReleaseAfterFailure(Status& status, ITransaction* tra, bool own, IStatement* stmt, IResultSet* cursor)
{
    // Cursor first, then statement, then transaction, as each depends on the next. A transaction
    // that belongs to the caller is left active, for the caller to commit or roll back.
    if (cursor)
        cursor->release();
    if (stmt)
        stmt->release();
    if (own) {
        CheckStatusWrapper* cst = status.check();
        tra->rollback(cst);
        // A successful rollback also gives up the interface, so release() is called only when it
        // failed; otherwise the reference would be dropped twice.
        if (cst->getState() & IStatus::STATE_ERRORS)
            tra->release();
    }
}

// A message buffer laid out by metadata whose fields are all VARCHAR UTF8.
class TextMessage
{
public:
    TextMessage() = default;
    // Takes over the reference passed in. The offsets come from the engine because fields are
    // aligned within the message and cannot be computed by adding up lengths.
    explicit TextMessage(IMessageMetadata* meta, ThrowStatusWrapper* st) : m_meta(meta)
    {
        const unsigned n = meta->getCount(st);
        for (unsigned i = 0; i < n; ++i) {
            m_offsets.push_back(meta->getOffset(st, i));
            m_nullOffsets.push_back(meta->getNullOffset(st, i));
        }
        m_buffer.assign(meta->getMessageLength(st), 0);
    }
    IMessageMetadata* meta() const { return m_meta.get(); }
    // A message without fields has length 0, and a null pointer is passed to the engine for it.
    unsigned char* data() { return m_buffer.empty() ? nullptr : m_buffer.data(); }

    // A VARCHAR field is a two-byte length followed by the bytes, with no terminator: "abc" is
    // stored as 3, 'a', 'b', 'c'. The field must have been laid out at least as long as the value.
    void set(size_t i, const QByteArray& value)
    {
        const quint16 len = static_cast<quint16>(value.size());
        std::memcpy(m_buffer.data() + m_offsets[i], &len, sizeof len);
        std::memcpy(m_buffer.data() + m_offsets[i] + sizeof len, value.constData(), len);
        const qint16 notNull = 0;
        std::memcpy(m_buffer.data() + m_nullOffsets[i], &notNull, sizeof notNull);
    }
    // SQL NULL becomes a null QString, while an empty text column gives an empty one that is not
    // null. The stored length counts bytes, not characters.
    QString get(size_t i) const
    {
        qint16 isNull = 0;
        std::memcpy(&isNull, m_buffer.data() + m_nullOffsets[i], sizeof isNull);
        if (isNull)
            return QString();
        quint16 len = 0;
        std::memcpy(&len, m_buffer.data() + m_offsets[i], sizeof len);
        return QString::fromUtf8(reinterpret_cast<const char*>(m_buffer.data() + m_offsets[i] + sizeof len), len);
    }
    TFbRow row() const
    {
        TFbRow r;
        for (size_t i = 0; i < m_offsets.size(); ++i)
            r << get(i);
        return r;
    }

private:
    Ref<IMessageMetadata> m_meta;
    std::vector<unsigned> m_offsets;
    std::vector<unsigned> m_nullOffsets;
    std::vector<unsigned char> m_buffer;
};

// Input: one VARCHAR per parameter, as long as its value.
std::unique_ptr<TextMessage> inputMessage(const QList<QByteArray>& values, ThrowStatusWrapper* st)
{
    Ref<IMetadataBuilder> builder(master()->getMetadataBuilder(st, static_cast<unsigned>(values.size())));
    for (int i = 0; i < values.size(); ++i) {
        builder->setType(st, i, SQL_VARYING);
        // An empty value still gets a field one byte wide; its length prefix of 0 makes it arrive
        // as an empty string, not as NULL.
        builder->setLength(st, i, static_cast<unsigned>(qMax<qsizetype>(1, values[i].size())));
        builder->setCharSet(st, i, kCharsetUtf8);
    }
    auto msg = std::make_unique<TextMessage>(builder->getMetadata(st), st);
    for (int i = 0; i < values.size(); ++i)
        msg->set(static_cast<size_t>(i), values[i]);
    return msg;
}

// Output: every column converted by the engine to VARCHAR UTF8.
std::unique_ptr<TextMessage> outputMessage(IMessageMetadata* described, ThrowStatusWrapper* st)
{
    Ref<IMetadataBuilder> builder(described->getBuilder(st));
    const unsigned n = described->getCount(st);
    for (unsigned i = 0; i < n; ++i) {
        // The lowest bit of a type code only marks the column as nullable: 449 is a nullable
        // SQL_VARYING, 448. It is masked off before comparing.
        const unsigned type = described->getType(st, i) & ~1u;
        if (type == SQL_BLOB || type == SQL_ARRAY)
            throw TFbError(QStringLiteral("column %1 is a blob or an array").arg(i + 1));
        unsigned length = kOtherTypeLength;
        // Lengths are in bytes, and a UTF-8 character can take four. A VARCHAR(10) in a one-byte
        // character set is described as 10 and gets 40; in UTF-8 it is already described as 40 and
        // keeps that.
        if (type == SQL_TEXT || type == SQL_VARYING)
            length = qMax(described->getLength(st, i) * (described->getCharSet(st, i) == kCharsetUtf8 ? 1u : 4u), 1u);
        builder->setType(st, i, SQL_VARYING);
        builder->setLength(st, i, length);
        builder->setCharSet(st, i, kCharsetUtf8);
    }
    return std::make_unique<TextMessage>(builder->getMetadata(st), st);
}

} // namespace

// ---------------------------------------------------------------- TFbError

TFbError::TFbError(const QString& message, std::vector<long> codes)
    : std::runtime_error(message.toStdString()), m_codes(std::move(codes))
{
}

// Looks through the whole chain of codes, since the engine often reports a general error first and
// the specific cause after it.
bool TFbError::HasCode(long code) const
{
    for (long c : m_codes)
        if (c == code)
            return true;
    return false;
}

// ---------------------------------------------------------------- engine set-up

bool FbPrepareEngine(const TFbEngineSetup& setup, QString* error)
{
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    // Once preparation has succeeded, later calls return here and their setup argument has no
    // effect.
    if (preparedFlag())
        return true;
    // A failure leaves the prepared flag unset, so the call can be repeated. The reason is handed
    // over only if the caller passed a place for it.
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (!QDir().mkpath(setup.LockFolder))
        return fail(QStringLiteral("cannot create the lock folder \"%1\"").arg(setup.LockFolder));
    if (!QDir().mkpath(setup.ConfigFolder))
        return fail(QStringLiteral("cannot create the engine folder \"%1\"").arg(setup.ConfigFolder));

    const QString confFile = QDir(setup.ConfigFolder).filePath(QStringLiteral("firebird.conf"));
    QFile current(confFile);
    // The file is written only when it is missing, unreadable or different, so a normal start
    // leaves the configuration shared with other processes untouched.
    if (!current.open(QIODevice::ReadOnly) || current.readAll() != QByteArray(kEngineConfig)) {
        current.close();
        if (!WriteWholeFile(confFile, QByteArray(kEngineConfig)))
            return fail(QStringLiteral("cannot write \"%1\"").arg(confFile));
    }

    // Values the user set are kept (last argument 0).
    setenv("FIREBIRD_LOCK", QFile::encodeName(QDir::toNativeSeparators(setup.LockFolder)).constData(), 0);
    setenv("FIREBIRD", QFile::encodeName(QDir::toNativeSeparators(setup.ConfigFolder)).constData(), 0);
    preparedFlag() = true;
    return true;
}

bool FbEnginePrepared()
{
    return preparedFlag();
}

// ---------------------------------------------------------------- TFbConnection

TFbConnection::~TFbConnection()
{
    // A transaction still active at this point is rolled back by Close, so uncommitted work is
    // lost.
    Close();
}

void TFbConnection::Open(const QString& databaseFile, const TFbConnectParams& params)
{
    // The earlier attachment goes first, even if the new attach then fails: after an exception the
    // connection is closed, not back on the old file.
    Close();
    Status status;
    ThrowStatusWrapper* st = status.throwing();
    try {
        IUtil* util = master()->getUtilInterface();
        std::unique_ptr<IXpbBuilder, void (*)(IXpbBuilder*)> dpb(
            util->getXpbBuilder(st, IXpbBuilder::DPB, nullptr, 0), [](IXpbBuilder* b) { b->dispose(); });
        dpb->insertString(st, isc_dpb_user_name, params.UserName.toUtf8().constData());
        if (!params.Password.isEmpty())
            dpb->insertString(st, isc_dpb_password, params.Password.toUtf8().constData());
        dpb->insertString(st, isc_dpb_lc_ctype, "UTF8");
        // Tells the engine that the file name is UTF-8, matching the toUtf8 conversion in the
        // attach call below.
        dpb->insertTag(st, isc_dpb_utf8_filename);
        if (!params.Config.isEmpty())
            dpb->insertString(st, isc_dpb_config, params.Config.toUtf8().constData());

        // Registered before the attach, because even a failed attempt can have started the engine.
        shutdownAtExit();
        // The client puts its own SIGTERM/SIGINT handlers in place during the
        // attach: a signal then stays pending until the program's are back,
        // whether the attach succeeds or fails.
        QuitSignalsHeld held;
        Ref<IProvider> provider(master()->getDispatcher());
        m_att = provider->attachDatabase(st, databaseFile.toUtf8().constData(),
                                         dpb->getBufferLength(st), dpb->getBuffer(st));
        // Reached only when the attach succeeded, so the stored name is set only together with an
        // attachment.
        m_file = databaseFile;
    } catch (const FbException& e) {
        throw toError(e);
    }
}

void TFbConnection::Close() noexcept
{
    // Returning before a Status is made means that destroying a connection that was never opened
    // does not load the engine.
    if (!m_att)
        return;
    // The engine refuses to detach while a transaction is active.
    Rollback();
    Status status;
    CheckStatusWrapper* st = status.check();
    m_att->detach(st);
    if (st->getState() & IStatus::STATE_ERRORS)
        m_att->release();
    m_att = nullptr;
    m_file.clear();
}

// Returns the new transaction without storing it, so that run and ExecuteMany can use one for a
// single call while StartTransaction keeps its own in m_tra.
ITransaction* TFbConnection::startTransaction(const QStringList& protectedWrite)
{
    if (!m_att)
        throw TFbError(QStringLiteral("not connected to a database"));
    Status status;
    ThrowStatusWrapper* st = status.throwing();
    try {
        IUtil* util = master()->getUtilInterface();
        std::unique_ptr<IXpbBuilder, void (*)(IXpbBuilder*)> tpb(
            util->getXpbBuilder(st, IXpbBuilder::TPB, nullptr, 0), [](IXpbBuilder* b) { b->dispose(); });
        tpb->insertTag(st, isc_tpb_write);
        // Statements see what others have committed so far, and reading takes the latest committed
        // version of a row instead of waiting for its writer. A conflicting write waits up to
        // LockTimeoutSeconds and then fails.
        tpb->insertTag(st, isc_tpb_read_committed);
        tpb->insertTag(st, isc_tpb_rec_version);
        tpb->insertTag(st, isc_tpb_wait);
        tpb->insertInt(st, isc_tpb_lock_timeout, LockTimeoutSeconds);
        // Reserves the tables when the transaction starts: others may read them but not write.
        // Unquoted names are stored in upper case, so "Sequence_Current" has to be passed as
        // "SEQUENCE_CURRENT".
        for (const QString& table : protectedWrite) {
            tpb->insertString(st, isc_tpb_lock_write, table.toUpper().toUtf8().constData());
            tpb->insertTag(st, isc_tpb_protected);
        }
        return m_att->startTransaction(st, tpb->getBufferLength(st), tpb->getBuffer(st));
    } catch (const FbException& e) {
        throw toError(e);
    }
}

void TFbConnection::StartTransaction(const QStringList& protectedWrite)
{
    // A connection holds one explicit transaction at a time; there is no nesting.
    if (m_tra)
        throw TFbError(QStringLiteral("a transaction is already active"));
    m_tra = startTransaction(protectedWrite);
}

void TFbConnection::Commit()
{
    if (!m_tra)
        throw TFbError(QStringLiteral("no active transaction"));
    Status status;
    ThrowStatusWrapper* st = status.throwing();
    try {
        m_tra->commit(st);
        // A successful commit gives up the interface, so the pointer is just cleared.
        m_tra = nullptr;
    } catch (const FbException& e) {
        TFbError err = toError(e);
        // After a failed commit the transaction is ended here, so the connection is ready for a
        // new StartTransaction and a further Rollback by the caller does nothing.
        Rollback();
        throw err;
    }
}

// Errors are swallowed so that it can run in clean-up and from the destructor. Afterwards m_tra is
// null whatever the engine answered.
void TFbConnection::Rollback() noexcept
{
    if (!m_tra)
        return;
    Status status;
    CheckStatusWrapper* st = status.check();
    m_tra->rollback(st);
    if (st->getState() & IStatus::STATE_ERRORS)
        m_tra->release();
    m_tra = nullptr;
}

int TFbConnection::run(const QString& sql, const QStringList& params, QList<TFbRow>* rows)
{
    if (!m_att)
        throw TFbError(QStringLiteral("not connected to a database"));
    // Without an explicit transaction the statement runs in its own and is committed at the end;
    // otherwise its changes wait for the caller's Commit.
    const bool own = (m_tra == nullptr);
    ITransaction* tra = own ? startTransaction({}) : m_tra;
    Status status;
    ThrowStatusWrapper* st = status.throwing();
    IStatement* stmt = nullptr;
    IResultSet* cursor = nullptr;
    // Captures by reference, so it sees the pointers as they are at the moment of failure. That is
    // why stmt and cursor are set to null once the engine has taken them back.
    const auto cleanUp = [&] { ReleaseAfterFailure(status, tra, own, stmt, cursor); };
    int affected = 0;
    try {
        const QByteArray text = sql.toUtf8();
        stmt = m_att->prepare(st, tra, static_cast<unsigned>(text.size()), text.constData(), SQL_DIALECT_V6,
                              IStatement::PREPARE_PREFETCH_METADATA);

        Ref<IMessageMetadata> described(stmt->getInputMetadata(st));
        // Checked here because the input message is laid out from the given values, not from what
        // the statement expects.
        if (described->getCount(st) != static_cast<unsigned>(params.size()))
            throw TFbError(QStringLiteral("the statement takes %1 parameters, %2 given")
                               .arg(described->getCount(st))
                               .arg(params.size()));
        QList<QByteArray> values;
        for (const QString& p : params)
            values << p.toUtf8();
        std::unique_ptr<TextMessage> in = inputMessage(values, st);

        Ref<IMessageMetadata> outDescribed(stmt->getOutputMetadata(st));
        std::unique_ptr<TextMessage> out;
        if (outDescribed->getCount(st) > 0)
            out = outputMessage(outDescribed.get(), st);

        const unsigned type = stmt->getType(st);
        if (type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd) {
            cursor = stmt->openCursor(st, tra, in->meta(), in->data(), out->meta(), 0);
            // For a query the return value is the number of rows fetched. The rows are read to the
            // end even when the caller does not collect them.
            while (cursor->fetchNext(st, out->data()) == IStatus::RESULT_OK) {
                if (rows)
                    rows->append(out->row());
                ++affected;
            }
            cursor->close(st);
            cursor = nullptr;
        } else {
            // Statements such as INSERT with RETURNING come this way too: they have output columns
            // but no cursor, and their single row lands directly in the output buffer.
            stmt->execute(st, tra, in->meta(), in->data(), out ? out->meta() : nullptr, out ? out->data() : nullptr);
            if (out && rows)
                rows->append(out->row());
            affected = static_cast<int>(stmt->getAffectedRecords(st));
        }
        stmt->free(st);
        stmt = nullptr;
        // If this commit fails, the statement has already been freed and the clean-up has only the
        // transaction left to roll back.
        if (own)
            tra->commit(st);
        return affected;
    } catch (const FbException& e) {
        TFbError err = toError(e);
        cleanUp();
        throw err;
    } catch (...) {
        // Catches what the engine did not raise, such as the TFbError for a wrong parameter count
        // or a blob column, so that these paths release everything as well.
        cleanUp();
        throw;
    }
}

int TFbConnection::ExecuteMany(const QString& sql, const QList<QStringList>& rows)
{
    if (!m_att)
        throw TFbError(QStringLiteral("not connected to a database"));
    // Leaves before a transaction is started, so an empty list costs no access to the database.
    if (rows.isEmpty())
        return 0;
    const bool own = (m_tra == nullptr);
    ITransaction* tra = own ? startTransaction({}) : m_tra;
    Status status;
    ThrowStatusWrapper* st = status.throwing();
    IStatement* stmt = nullptr;
    const auto cleanUp = [&] { ReleaseAfterFailure(status, tra, own, stmt, nullptr); };
    int affected = 0;
    try {
        const QByteArray text = sql.toUtf8();
        stmt = m_att->prepare(st, tra, static_cast<unsigned>(text.size()), text.constData(), SQL_DIALECT_V6,
                              IStatement::PREPARE_PREFETCH_METADATA);
        Ref<IMessageMetadata> outDescribed(stmt->getOutputMetadata(st));
        // There is no output buffer in this method, so statements with result columns are refused
        // before any row is run.
        if (outDescribed->getCount(st) > 0)
            throw TFbError(QStringLiteral("a statement run for many rows must not return rows"));
        Ref<IMessageMetadata> described(stmt->getInputMetadata(st));
        const unsigned count = described->getCount(st);

        // One message, each field as long as the column's longest value.
        QList<QList<QByteArray>> values;
        // Every row is encoded and checked before the first is executed: a row with the wrong
        // number of values stops the call with nothing written, even inside the caller's
        // transaction.
        values.reserve(rows.size());
        std::vector<unsigned> widths(count, 1);
        for (const QStringList& row : rows) {
            if (static_cast<unsigned>(row.size()) != count)
                throw TFbError(QStringLiteral("the statement takes %1 parameters, %2 given").arg(count).arg(row.size()));
            QList<QByteArray> encoded;
            encoded.reserve(row.size());
            for (unsigned i = 0; i < count; ++i) {
                encoded << row[static_cast<qsizetype>(i)].toUtf8();
                // Widths are in UTF-8 bytes. For the rows ("7", "ab") and ("12", "abcd") they
                // become 2 and 4, so one message layout fits all rows and the statement is
                // prepared only once.
                widths[i] = qMax(widths[i], static_cast<unsigned>(encoded.last().size()));
            }
            values << std::move(encoded);
        }
        Ref<IMetadataBuilder> builder(master()->getMetadataBuilder(st, count));
        for (unsigned i = 0; i < count; ++i) {
            builder->setType(st, i, SQL_VARYING);
            builder->setLength(st, i, widths[i]);
            builder->setCharSet(st, i, kCharsetUtf8);
        }
        TextMessage in(builder->getMetadata(st), st);
        // The buffer is reused from row to row. Bytes left over from a longer earlier value do no
        // harm, because the length prefix is rewritten each time.
        for (const QList<QByteArray>& row : values) {
            for (unsigned i = 0; i < count; ++i)
                in.set(i, row[static_cast<qsizetype>(i)]);
            stmt->execute(st, tra, in.meta(), in.data(), nullptr, nullptr);
            affected += static_cast<int>(stmt->getAffectedRecords(st));
        }
        stmt->free(st);
        stmt = nullptr;
        // With its own transaction the call is all or nothing: if the third row fails, the first
        // two are rolled back. In the caller's transaction they remain until the caller rolls
        // back.
        if (own)
            tra->commit(st);
        return affected;
    } catch (const FbException& e) {
        TFbError err = toError(e);
        cleanUp();
        throw err;
    } catch (...) {
        cleanUp();
        throw;
    }
}

QList<TFbRow> TFbConnection::Select(const QString& sql, const QStringList& params)
{
    QList<TFbRow> rows;
    run(sql, params, &rows);
    return rows;
}

// Returns the affected record count; rows produced by the statement are discarded.
int TFbConnection::Execute(const QString& sql, const QStringList& params)
{
    return run(sql, params, nullptr);
}

// The result is a null string both when no row matches and when the value is SQL NULL, so callers
// cannot tell these apart. The whole result is fetched first, so the query should be a narrow one.
QString TFbConnection::SelectValue(const QString& sql, const QStringList& params)
{
    const QList<TFbRow> rows = Select(sql, params);
    if (rows.isEmpty() || rows.first().isEmpty())
        return QString();
    return rows.first().first();
}
