/*
 * Lets a test play the remote server for a blocking client, then look at what was sent and logged.
 * A test builds a portal, gives it a handler and calls the client; the request is parsed and
 * recorded on the portal's thread, and the handler's reply becomes bytes, a stall or a dropped
 * connection. The handler and the request list are touched by both threads, so one mutex guards
 * them. For TLS the certificate authority object has to come first, because the portal reads the
 * certificate and key files while it is being constructed.
 */
#pragma once

// Test helpers: a small HTTP/1.1 portal on 127.0.0.1 (plain or TLS, in its
// own thread), a test certificate authority made with the openssl tool, and
// a capture of the program log.

#include "core/common/commoncontext.h"
#include "core/online/onlinecontext.h"
#include "core/online/portalhttp.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <functional>
#include <future>
#include <mutex>

struct TPortalRequest
{
    QByteArray Method;
    // The target as it stood in the request line, with any query and percent-encoding left as
    // sent.
    QByteArray Path;
    QMap<QByteArray, QByteArray> Headers; // names in lower case
    QByteArray Body;
    // Tells an absent header from one sent with an empty value; Header() gives an empty array for
    // both.
    bool HasHeader(const char* name) const { return Headers.contains(QByteArray(name).toLower()); }
    QByteArray Header(const char* name) const { return Headers.value(QByteArray(name).toLower()); }
};

// Left at its defaults this is a 200 with an empty body. StallBeforeAnswer is tested before
// DropConnection, so it wins if both are set.
struct TPortalReply
{
    int Status = 200;
    QByteArray Reason = "OK";
    QList<QPair<QByteArray, QByteArray>> Headers;
    QByteArray Body;
    bool StallAfterHeaders = false; // announce more body than is sent, then wait
    bool StallBeforeAnswer = false; // answer nothing at all
    bool DropConnection = false;    // close the connection at once, without an answer
};

using TPortalHandler = std::function<TPortalReply(const TPortalRequest&)>;

class TPortalServer : public QTcpServer
{
public:
    TPortalServer(bool tls, QSslCertificate cert, QSslKey key, std::function<TPortalReply(const TPortalRequest&)> handle)
        : m_tls(tls), m_cert(std::move(cert)), m_key(std::move(key)), m_handle(std::move(handle))
    {
    }

protected:
    // Wires the socket up itself, so the connection is not queued for nextPendingConnection(). The
    // server is the socket's parent and destroys those still open when it is deleted.
    void incomingConnection(qintptr descriptor) override
    {
        QTcpSocket* socket = nullptr;
        if (m_tls) {
            auto* ssl = new QSslSocket(this);
            // The descriptor, certificate, key and protocol must be in place before
            // startServerEncryption() begins the handshake.
            ssl->setSocketDescriptor(descriptor);
            ssl->setLocalCertificate(m_cert);
            ssl->setPrivateKey(m_key);
            ssl->setProtocol(QSsl::TlsV1_2OrLater);
            connect(ssl, &QSslSocket::sslErrors, ssl, [ssl](const QList<QSslError>&) { ssl->abort(); });
            socket = ssl;
            ssl->startServerEncryption();
        } else {
            socket = new QTcpSocket(this);
            socket->setSocketDescriptor(descriptor);
        }
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { onRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    void onRead(QTcpSocket* socket)
    {
        // TCP may deliver a request in pieces, so each socket has its own buffer and the parse
        // starts over on every readyRead until the request is whole.
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        TPortalRequest req;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        req.Method = first.value(0);
        req.Path = first.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            // Splitting on '\n' leaves a '\r' at the end of the line, which trimmed() removes. A
            // header sent twice keeps its last value.
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                req.Headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = req.Headers.value("content-length", "0").toLongLong();
        // For "GET / HTTP/1.1" with "Content-Length: 5", end is 33 and the body starts at 37, so
        // nothing is answered until 42 bytes are there.
        if (buffer.size() < end + 4 + length)
            return;
        req.Body = buffer.mid(end + 4, length);
        // Emptied before the handler runs, so that data arriving later on a stalled connection is
        // not read together with this request.
        buffer.clear();
        const TPortalReply reply = m_handle(req);
        if (reply.StallBeforeAnswer)
            return;
        if (reply.DropConnection) {
            socket->abort();
            socket->deleteLater();
            m_buffers.remove(socket);
            return;
        }
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.Status) + ' ' + reply.Reason + "\r\n";
        for (const auto& h : reply.Headers)
            out += h.first + ": " + h.second + "\r\n";
        // With a stall, a body of 10 bytes is announced as 100010, so the client goes on waiting
        // for bytes that do not come.
        const qsizetype announced = reply.Body.size() + (reply.StallAfterHeaders ? 100000 : 0);
        // HTTP allows no body in a 304 answer, so neither a length nor Body is sent, even if the
        // handler filled it in.
        if (reply.Status != 304)
            out += "Content-Length: " + QByteArray::number(announced) + "\r\n";
        out += "Connection: close\r\n\r\n";
        if (reply.Status != 304)
            out += reply.Body;
        socket->write(out);
        // disconnectFromHost() closes only after the written bytes have gone out; abort() above
        // discards them.
        if (!reply.StallAfterHeaders)
            socket->disconnectFromHost();
    }

    bool m_tls;
    QSslCertificate m_cert;
    QSslKey m_key;
    std::function<TPortalReply(const TPortalRequest&)> m_handle;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

// The portal's thread: its own event loop, so the blocking client in the test thread gets answers.
class TTestPortal : public QThread
{
public:
    // `port` 0 picks a free one.
    explicit TTestPortal(bool tls = false, const QString& certFile = QString(), const QString& keyFile = QString(),
                         quint16 listenPort = 0)
        : m_tls(tls), m_requestedPort(listenPort)
    {
        // requests to the test portal go straight to the loopback address
        for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            qunsetenv(v);
        // The environment belongs to the whole process, so this outlives the portal and reaches
        // child processes.
        qputenv("NO_PROXY", "127.0.0.1");
        if (tls) {
            QFile c(certFile), k(keyFile);
            c.open(QIODevice::ReadOnly);
            k.open(QIODevice::ReadOnly);
            m_cert = QSslCertificate(c.readAll(), QSsl::Pem);
            m_key = QSslKey(k.readAll(), QSsl::Rsa, QSsl::Pem);
        }
        // run() reads the certificate and key, so they are filled in before start(). get() then
        // blocks until listen() has been tried, which makes Port() and Url() usable once the
        // constructor returns; after a failed listen the port is 0.
        std::future<quint16> port = m_port.get_future();
        start();
        m_portNumber = port.get();
    }
    // Waits for the thread to end, because run() and the handler use members of this object.
    ~TTestPortal() override
    {
        quit();
        wait();
    }

    quint16 Port() const { return m_portNumber; }
    QString Url(const QString& path) const
    {
        return (m_tls ? QStringLiteral("https://127.0.0.1:") : QStringLiteral("http://127.0.0.1:")) +
               QString::number(m_portNumber) + path;
    }
    // A request already being answered keeps the handler it copied; the next one gets the new
    // handler.
    void SetHandler(TPortalHandler handler)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_handler = std::move(handler);
    }
    QList<TPortalRequest> Requests() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

protected:
    void run() override
    {
        // Created inside run() so that the server and its sockets belong to this thread, whose
        // event loop delivers their signals.
        auto* server = new TPortalServer(m_tls, m_cert, m_key, [this](const TPortalRequest& r) { return handle(r); });
        if (!server->listen(QHostAddress::LocalHost, m_requestedPort))
            qWarning("the test portal cannot listen on port %u: %s", unsigned(m_requestedPort),
                     qPrintable(server->errorString()));
        m_port.set_value(server->serverPort());
        exec();
        delete server;
    }

private:
    TPortalReply handle(const TPortalRequest& r)
    {
        // The handler is copied under the lock but called after its release, so it may itself call
        // Requests() or SetHandler() without a deadlock. The request is recorded first and is
        // listed even if its answer stalls.
        TPortalHandler h;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests << r;
            h = m_handler;
        }
        if (!h) {
            TPortalReply notFound;
            notFound.Status = 404;
            notFound.Reason = "Not Found";
            return notFound;
        }
        return h(r);
    }

    bool m_tls;
    quint16 m_requestedPort = 0;
    QSslCertificate m_cert;
    QSslKey m_key;
    std::promise<quint16> m_port;
    quint16 m_portNumber = 0;
    mutable std::mutex m_mutex;
    TPortalHandler m_handler;
    QList<TPortalRequest> m_requests;
};

// A certificate authority and two server certificates signed by it: one for
// 127.0.0.1, one for another host name only.
class TTestCA
{
public:
    // The steps run in order and stop at the first failure, leaving Ok false. The authority comes
    // first because its key signs both server certificates; a test should check Ok before it uses
    // the files.
    TTestCA()
    {
        const QString d = m_dir.path();
        Ok = run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "/ca.key", "-out", d + "/ca.pem",
                  "-days", "2", "-subj", "/CN=Corvane Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                  "-addext", "keyUsage=critical,keyCertSign,cRLSign"}) &&
             server("server", "subjectAltName=IP:127.0.0.1") && server("wrong", "subjectAltName=DNS:other.invalid");
    }
    QString CAFile() const { return m_dir.path() + "/ca.pem"; }
    QString Cert(const QString& name) const { return m_dir.path() + "/" + name + ".pem"; }
    QString Key(const QString& name) const { return m_dir.path() + "/" + name + ".key"; }
    bool Ok = false;

private:
    // Makes a key and a signing request, then has the authority sign it. The extension file must
    // be closed before openssl reads it.
    bool server(const QString& name, const QString& san)
    {
        const QString d = m_dir.path();
        QFile ext(d + "/" + name + ".ext");
        ext.open(QIODevice::WriteOnly);
        ext.write((san + "\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
                         "extendedKeyUsage=serverAuth\n").toUtf8());
        ext.close();
        return run({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", Key(name), "-out", d + "/" + name + ".csr",
                    "-subj", "/CN=" + name}) &&
               run({"x509", "-req", "-in", d + "/" + name + ".csr", "-CA", CAFile(), "-CAkey", d + "/ca.key",
                    "-CAcreateserial", "-out", Cert(name), "-days", "2", "-extfile", ext.fileName()});
    }
    static bool run(const QStringList& args)
    {
        QProcess p;
        p.start(QStringLiteral("openssl"), args);
        // False as well when openssl cannot be started or needs more than 60 seconds.
        return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    QTemporaryDir m_dir;
};

// Collects the messages of the program log while it lives.
class TLogCapture
{
public:
    // The reference count lives in the appender itself, so wrapping the raw pointer in a second
    // smart pointer is fine. The member keeps the appender alive after the root logger lets go of
    // it.
    TLogCapture() : m_appender(new Appender())
    {
        log4cplus::Logger::getRoot().addAppender(log4cplus::SharedAppenderPtr(m_appender.get()));
    }
    ~TLogCapture() { log4cplus::Logger::getRoot().removeAppender(log4cplus::SharedAppenderPtr(m_appender.get())); }
    QString Text() const
    {
        std::lock_guard<std::mutex> lock(m_appender->Mutex);
        return m_appender->Lines.join(u'\n');
    }

private:
    class Appender : public log4cplus::Appender
    {
    public:
        // log4cplus needs this call in the derived destructor, while the overridden close() can
        // still be reached.
        ~Appender() override { destructorImpl(); }
        void close() override {}
        mutable std::mutex Mutex;
        QStringList Lines;

    protected:
        void append(const log4cplus::spi::InternalLoggingEvent& event) override
        {
            // Messages may be logged from other threads while Text() reads the lines.
            std::lock_guard<std::mutex> lock(Mutex);
            Lines << QString::fromStdString(event.getMessage());
        }
    };
    log4cplus::helpers::SharedObjectPtr<Appender> m_appender;
};

// Clears the hooks the online functions read, before and after a test.
struct TContextReset
{
    TContextReset() { clear(); }
    ~TContextReset() { clear(); }
    // Assigns freshly constructed contexts, so hooks set by an earlier test do not leak into the
    // next.
    static void clear()
    {
        CommonContext() = TCommonContext();
        OnlineContext() = TOnlineContext();
    }
};
