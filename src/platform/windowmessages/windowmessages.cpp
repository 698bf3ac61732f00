/*
 * Carries integer messages between processes over local sockets and brings the handler's result
 * back to the sender. A window is found by its socket's file name alone, which joins a prefix, the
 * class name and the process id, so listening and finding must build that name alike. The sender
 * blocks while it connects, writes and reads; the receiver works from socket signals and answers
 * packets in the order they arrive. Both ends share the two size constants and the two integer
 * helpers, so a change of layout must reach both programs together.
 */
#include "platform/windowmessages/windowmessages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtEndian>

#include <cerrno>
#include <csignal>

#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr int MessageSize = 3 * 8;
constexpr int AnswerSize = 8;
const char* const SocketPrefix = "corvane-wm-";

// The name becomes part of a file name and of a wildcard pattern, so "/", "*" and "-" must not
// pass. Without "-" in a class name, the last "-" always starts the process id.
bool ValidClassName(const QString& windowClass)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_]+$"));
    return re.match(windowClass).hasMatch();
}

bool ProcessAlive(qint64 pid)
{
    // kill() takes zero and negative ids as process groups, so they are turned away first.
    if (pid <= 0)
        return false;
    // Signal 0 delivers nothing and only tests for the process. EPERM means that it exists but may
    // not be signalled by us, so it counts as alive.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

void PutInt64(QByteArray& out, qint64 v)
{
    char b[8];
    qToLittleEndian<qint64>(v, b);
    out.append(b, 8);
}

qint64 GetInt64(const char* p)
{
    return qFromLittleEndian<qint64>(p);
}

} // namespace

QString WindowMessageFolder()
{
    static const QString dir = [] {
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        return runtime.isEmpty() ? QDir::tempPath() : runtime;
    }();
    return dir;
}

QString WindowServerName(const QString& windowClass, qint64 processId)
{
    return QDir(WindowMessageFolder())
        .filePath(QLatin1String(SocketPrefix) + windowClass + QLatin1Char('-') + QString::number(processId));
}

QList<TWindowAddress> FindWindows(const QString& windowClass)
{
    QList<TWindowAddress> found;
    if (!ValidClassName(windowClass))
        return found;
    const QString prefix = QLatin1String(SocketPrefix) + windowClass + QLatin1Char('-');
    const QDir dir(WindowMessageFolder());
    // QDir lists sockets on Unix under the System filter, not under Files.
    const QStringList names = dir.entryList({prefix + QLatin1Char('*')}, QDir::System | QDir::Files, QDir::Name);
    for (const QString& name : names) {
        bool ok = false;
        // The whole rest must be a number: after the prefix "corvane-wm-A-", "12" gives process
        // 12, while "12x" is skipped.
        const qint64 pid = name.mid(prefix.size()).toLongLong(&ok);
        if (!ok || pid <= 0 || !ProcessAlive(pid))
            continue;
        found.append(TWindowAddress{windowClass, pid, dir.filePath(name)});
    }
    return found;
}

std::optional<TWindowAddress> FindWindow(const QString& windowClass, qint64 processId)
{
    if (!ValidClassName(windowClass) || !ProcessAlive(processId))
        return std::nullopt;
    const QString name = WindowServerName(windowClass, processId);
    // Only the file is looked for and no connection is tried, so a later send can still come back
    // empty.
    if (!QFileInfo::exists(name))
        return std::nullopt;
    return TWindowAddress{windowClass, processId, name};
}

std::optional<qint64> SendWindowMessage(const TWindowAddress& window, int message, qint64 wParam, qint64 lParam,
                                        int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(window.ServerName);
    if (!socket.waitForConnected(timeoutMs))
        return std::nullopt;
    QByteArray packet;
    PutInt64(packet, message);
    PutInt64(packet, wParam);
    PutInt64(packet, lParam);
    socket.write(packet);
    if (!socket.waitForBytesWritten(timeoutMs))
        return std::nullopt;
    QByteArray answer;
    // The answer may arrive in pieces, so reading goes on until 8 bytes are there or a wait fails.
    while (answer.size() < AnswerSize) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(timeoutMs))
            break;
        answer += socket.read(AnswerSize - answer.size());
    }
    socket.disconnectFromServer();
    if (answer.size() < AnswerSize)
        return std::nullopt;
    return GetInt64(answer.constData());
}

TWindowMessageServer::TWindowMessageServer(QObject* parent)
    : QObject(parent)
{
}

TWindowMessageServer::~TWindowMessageServer()
{
    Close();
}

bool TWindowMessageServer::Listen(const QString& windowClass)
{
    Close();
    if (!ValidClassName(windowClass))
        return false;
    QDir().mkpath(WindowMessageFolder());
    const QString name = WindowServerName(windowClass, QCoreApplication::applicationPid());
    // A socket left by an ended process that had our id.
    QLocalServer::removeServer(name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &TWindowMessageServer::OnNewConnection);
    if (!m_server->listen(name)) {
        delete m_server;
        m_server = nullptr;
        return false;
    }
    return true;
}

void TWindowMessageServer::Close()
{
    if (!m_server)
        return;
    m_server->close(); // removes the socket file
    delete m_server;
    m_server = nullptr;
}

bool TWindowMessageServer::IsListening() const
{
    return m_server && m_server->isListening();
}

QString TWindowMessageServer::ServerName() const
{
    return m_server ? m_server->fullServerName() : QString();
}

void TWindowMessageServer::OnNewConnection()
{
    while (m_server && m_server->hasPendingConnections()) {
        QLocalSocket* socket = m_server->nextPendingConnection();
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        // Bytes may have arrived before readyRead was connected; without this call that message
        // could lie unanswered.
        if (socket->bytesAvailable() > 0)
            OnReadyRead(socket);
    }
}

void TWindowMessageServer::OnReadyRead(QLocalSocket* socket)
{
    // Takes whole packets only: of 60 waiting bytes, 48 are handled as two messages and 12 stay in
    // the socket until more arrive.
    while (socket->bytesAvailable() >= MessageSize) {
        const QByteArray packet = socket->read(MessageSize);
        const int message = static_cast<int>(GetInt64(packet.constData()));
        const qint64 wParam = GetInt64(packet.constData() + 8);
        const qint64 lParam = GetInt64(packet.constData() + 16);
        // Without a handler the sender still gets an answer, 0, instead of waiting for its
        // timeout.
        const qint64 result = m_handler ? m_handler(message, wParam, lParam) : 0;
        QByteArray answer;
        PutInt64(answer, result);
        socket->write(answer);
        socket->flush();
    }
    // A sender that wrote more than one message's worth of garbage is cut off.
    if (socket->bytesAvailable() > 4 * MessageSize)
        socket->abort();
}
