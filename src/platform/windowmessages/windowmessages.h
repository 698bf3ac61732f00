#pragma once

// Window messages between our programs. A window that accepts messages from
// other processes listens on a local socket named after its window class and
// its process id, in the user's private runtime folder. Another program finds
// the windows of a class by those names and sends one of them a message
// (number, wParam, lParam); the sender waits until the window has handled it
// and gets the handler's result back.
//
// On the wire a message is three little-endian 64-bit integers (number,
// wParam, lParam); the answer is one (the result).

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;

// The viewer window's message: lParam 99 closes the window (wParam unused).
inline constexpr int WM_OPEN_PDF = 2042; // WM_USER + 1018
inline constexpr qint64 PdfViewerCloseLParam = 99;
// The window class of the PDF viewer's window.
inline constexpr const char* PdfViewerWindowClass = "TCorvanePDFViewer";

// One window that listens for messages.
struct TWindowAddress
{
    QString WindowClass;
    qint64 ProcessId = 0;
    QString ServerName; // full path of the socket
    bool operator==(const TWindowAddress&) const = default;
};

// The folder of the sockets: the user's runtime folder (private to the user).
QString WindowMessageFolder();
// The socket of a window class in a process; a class name is letters, digits and "_".
QString WindowServerName(const QString& windowClass, qint64 processId);

// The windows of a class that are listening now (FindWindow). Stale sockets
// of ended processes are not listed.
QList<TWindowAddress> FindWindows(const QString& windowClass);
// The window of a class in one process; empty when it does not listen.
std::optional<TWindowAddress> FindWindow(const QString& windowClass, qint64 processId);

// SendMessage: delivers the message and waits (at most timeoutMs) for the
// window's answer. Empty when the window cannot be reached or does not answer.
std::optional<qint64> SendWindowMessage(const TWindowAddress& window, int message, qint64 wParam, qint64 lParam,
                                        int timeoutMs = 3000);

// The receiving end, owned by the window. Handles messages in the thread of
// its owner (the UI thread) through the handler given.
class TWindowMessageServer : public QObject
{
    Q_OBJECT
public:
    using THandler = std::function<qint64(int message, qint64 wParam, qint64 lParam)>;

    explicit TWindowMessageServer(QObject* parent = nullptr);
    ~TWindowMessageServer() override;

    void SetHandler(THandler handler) { m_handler = std::move(handler); }
    // Listens under WindowServerName(windowClass, this process); false when
    // the socket cannot be made. A stale socket of an ended process with the
    // same id is removed first.
    bool Listen(const QString& windowClass);
    void Close();
    bool IsListening() const;
    QString ServerName() const;

private:
    void OnNewConnection();
    void OnReadyRead(QLocalSocket* socket);

    QLocalServer* m_server = nullptr;
    THandler m_handler;
};
