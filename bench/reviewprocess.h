#pragma once

// The test review service as a process of its own (review-test-service beside
// the bench), so the bench's resident set is the client's alone: its records
// come from a seed file the bench writes into a temporary folder first.

#include <QString>

#include <memory>

class QFile;
class QProcess;
class QTemporaryDir;

namespace bench {

// A seed file being written: a root holding the service's documents.
class ReviewSeed
{
public:
    ReviewSeed();
    ~ReviewSeed();
    // Opens the file in a new temporary folder; false with `error` set when it can not.
    bool Open(QString* error);
    // A user with the fields of the service's users ("userName", "firstName", ...), as attributes.
    void AddUser(const QString& attributes);
    // A record's document ("<reviewStatus>...</reviewStatus>", "<note>...</note>", ...).
    void Add(const QString& xml);
    // Ends the root and closes the file; false when a write failed.
    bool Close(QString* error);
    QString Path() const;
    QString Folder() const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QFile> m_file;
};

class ReviewServiceProcess
{
public:
    ReviewServiceProcess();
    // Stops the service when it still runs.
    ~ReviewServiceProcess();
    // Starts the service in the seed's folder (with its records when `withSeed`) and waits
    // until it listens (at most `timeoutMs`); false with `error` set when it is not found,
    // ends early or does not listen in time.
    bool Start(const ReviewSeed& seed, QString* error, bool withSeed = true, int timeoutMs = 300000);
    // Has the running service read the seed's records (a control request); false with `error` set.
    bool LoadSeed(const ReviewSeed& seed, QString* error);
    void Stop();
    QString SoapURL() const;
    QString ServletURL() const;
    // The service's own time answering requests so far, in milliseconds (a control
    // request); negative when it can not tell.
    double AnsweringMs() const;

private:
    // A control request's answer body; false when the service does not answer it with 200.
    bool control(const QByteArray& query, QByteArray& body, int timeoutMs) const;
    std::unique_ptr<QProcess> m_process;
    QString m_folder;
    quint16 m_port = 0;
};

// Ends a running service process and removes its seed's folder (for the quit signals' handler,
// called outside the signal's handler itself).
void StopReviewServiceProcesses();

} // namespace bench
