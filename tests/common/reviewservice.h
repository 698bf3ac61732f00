#pragma once

// A review service for the tests, answering on a portal server of
// testsupport.h: the SOAP port (path "/ovrix", the 22 operations the client
// calls) and the user servlet (path "/user-servlet"). State is in memory.
// Requests are parsed strictly and dispatched on the first element of the
// SOAP body; a change that the acting user may not make is refused with a
// SOAP fault. On demand it answers with hostile documents. Every request is
// logged with its password values masked.

#include "testsupport.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <vector>

// One request as the service received it.
struct TReviewRequest
{
    QByteArray Path;        // the path without the query
    QByteArray Query;       // the servlet's request, as sent
    QByteArray ContentType; // the header's value
    QByteArray SoapAction;  // the header's value
    bool HasSoapAction = false;
    QString Operation;      // local name of the body's first element
    QString Namespace;      // its namespace
    QList<QPair<QString, QString>> Params; // child elements in order, with their texts (passwords "***")
    QByteArray Body;        // as received, with password values masked
    QString Param(const QString& name) const
    {
        for (const auto& p : Params)
            if (p.first == name)
                return p.second;
        return QString();
    }
};

enum class TReviewHostile {
    None,
    Fault,       // a SOAP fault (HTTP 500)
    Http500,     // HTTP 500 with a plain text body
    Stall,       // no answer at all
    Empty,       // an empty document
    Null,        // "<null/>"
    ForeignRoot, // a document with another root
    Malformed,   // a document that is not well formed
    EntityDecl,  // a document with a DOCTYPE declaring an entity
    Oversized,   // a document of OversizedBytes
    RawAmp,      // the real document with its "&amp;" written as a raw "&"
};

struct TReviewUser
{
    QString id;
    QString userName;
    QString password;
    QString firstName, middleName, lastName;
    QString reviewNote = "2", createTask = "2", reviewStatus = "2";
    QString isAdminUser = "0";
};

class TTestReviewService
{
public:
    TTestReviewService();

    // The namespace the port's operations must be in.
    QString Namespace;
    // Whether the SOAP port answers (the servlet always does).
    bool SoapEnabled = true;
    // Whether the indication answers carry "lastModifiedTime".
    bool IndicationStamp = true;
    // Whether the indication answers are put together from items kept ready
    // since the last change (the same bytes as written afresh).
    bool KeepIndicationsReady = true;
    int OversizedBytes = 70000;

    void AddUser(const TReviewUser& user);
    QList<TReviewUser> Users() const;
    // Stores a record from its service document ("note", "task", "reviewStatus", "myReviewStatus"); its id.
    QString AddRecord(const QString& xml);
    // Reads a seed file: a root holding such documents (and "user" elements
    // with the fields of TReviewUser as attributes).
    bool LoadSeed(const QString& path, QString* error = nullptr);
    int Count(const QString& kind) const;

    // Every answer of the operation (or servlet request: "login",
    // "get_all_users", "get_all_review_task_users"; all when empty) is hostile.
    void SetHostile(TReviewHostile mode, const QString& operation = QString());
    void ClearHostile();

    // Whether the path is the service's.
    static bool Handles(const QByteArray& path);
    TPortalReply Handle(const TPortalRequest& request);

    // ---- run-time control (also at the path "/review-control", see Control)
    // The next `count` writes (saves, updates, deletes) are refused with a SOAP fault.
    void RefuseNextWrites(int count);
    int RefusalsLeft() const;
    // Changes a known user's privileges in place (after a login, too); false for an unknown user.
    bool SetUserPrivileges(const QString& userName, const QString& reviewNote, const QString& createTask,
                           const QString& reviewStatus);
    // "refuse-writes=N", "user=NAME&privileges=NOTE,TASK,STATUS", "seed=FILE" (LoadSeed; values
    // percent-encoded) or "answering-ms" (AnsweringMs as text).
    TPortalReply Control(const QByteArray& query);
    static bool IsWriteOperation(const QString& operation);

    QList<TReviewRequest> Requests() const;
    QList<TReviewRequest> Requests(const QString& operation) const;
    // One line per request ("POST /user-servlet?login&username=tester&password=***").
    QStringList LogLines() const;
    // Called with each log line (from the server's thread).
    std::function<void(const QString&)> OnLog;

    // The clock of the indication stamps: each change advances it.
    qint64 Clock() const;
    // Time spent answering requests so far, in milliseconds.
    double AnsweringMs() const;

private:
    struct TRecord
    {
        QString kind; // note, task, reviewStatus, myReviewStatus
        QString id;
        QMap<QString, QString> fields;
        QMap<QString, QString> object; // the annotated object's fields
        QString key;                   // the object's identity
        QString objectXml;             // the object as the answers write it
        QByteArray objectXmlUtf8;
        QString ectdNum, ectdSeqNum;   // the object's application and sequence
        qint64 modified = 0;
    };
    // The stored record that `rec` names (by id, or the object for statuses and list entries); -1 when none.
    int findLocked(const TRecord& rec);
    void removeLocked(int index);

    TPortalReply soap(const TPortalRequest& r, TReviewRequest& logged);
    TPortalReply servlet(const TPortalRequest& r, TReviewRequest& logged);
    QString dispatch(const TReviewRequest& req, bool& isVoid);
    QString applyHostile(const QString& key, const QString& document, bool& handled, TPortalReply& reply);
    QString addRecordLocked(const QString& xml, const QString& actor);
    const TReviewUser* userLocked(const QString& name) const;
    void refuseUnless(bool allowed, const QString& why) const;
    QString userDocument(const TReviewUser& u) const;
    QString userNames(bool reviewTaskOnly) const;
    QString recordXml(const TRecord& r) const;
    QString indications(const QString& kind, const QString& appXml, const QString& stamp, const QString& user);
    template <class Out>
    void writeIndications(const QString& kind, const QString& appXml, const QString& stamp, const QString& user,
                          Out& out);
    // An indication operation's document escaped for the result, appended to `body` between `before` and
    // `after`; false (nothing appended) for any other operation or a hostile one.
    bool escapedIndications(const TReviewRequest& req, const QByteArray& before, const QByteArray& after,
                            QByteArray& body);
    // One object's indication item, escaped for the result: `head` up to the requester's own open count
    // (notes and tasks), `tail` after it; a status item is all head.
    struct TIndicationItem
    {
        QString ectdNum, ectdSeqNum;
        std::vector<int> records; // indexes into m_records, in the order stored
        qint64 newest = 0;
        QStringList openOwners;   // author (notes) or assignee (tasks) of each open record
        QByteArray head, tail;
    };
    struct TReadyIndications
    {
        bool valid = true;
        std::vector<TIndicationItem> items; // in the order first stored
        QHash<QString, int> itemOf;         // object key -> item
    };
    static int indicationKind(const QString& kind);
    void buildItemLocked(const QString& kind, TIndicationItem& item);
    void readyAppendedLocked(int index, bool write = true);
    void readyInvalidateLocked();
    TReadyIndications& readyLocked(int kind);
    QString documentListLocked(const QString& userName);
    void log(const TReviewRequest& req);
    // Throws the refusal when a refused write is still due.
    void refuseWriteIfDue(const QString& operation);

    mutable std::recursive_mutex m_mutex;
    QList<TReviewUser> m_users;
    QList<TRecord> m_records;
    QHash<QString, int> m_index; // lookup keys of m_records
    bool m_indexDirty = false;
    int m_nextId = 1;
    qint64 m_clock = 1700000000000;
    QMap<QString, TReviewHostile> m_hostile;
    QList<TReviewRequest> m_requests;
    QStringList m_logLines;
    qint64 m_answeringNs = 0;
    TReadyIndications m_ready[3]; // note, task, reviewStatus
    int m_refuseWrites = 0;
};

// The service on a server of its own (HTTP or HTTPS).
class TTestReviewServer
{
public:
    explicit TTestReviewServer(bool tls = false, const QString& certFile = QString(), const QString& keyFile = QString())
        : Portal(tls, certFile, keyFile)
    {
        Portal.SetHandler([this](const TPortalRequest& r) { return Service.Handle(r); });
    }
    QString SoapURL() const { return Portal.Url("/ovrix"); }
    QString ServletURL() const { return Portal.Url("/user-servlet?"); }
    TTestReviewService Service;
    TTestPortal Portal;
};
