// The socket control: a TCP client over non-blocking POSIX sockets that behaves as the
// Winsock control does for a client. Connect resolves the name (getaddrinfo, IPv4 and
// IPv6) and connects in the background; received data and errors come back as the
// DataArrival and Error events, carrying the control's state and error numbers.
//
// Events are raised only inside pump(), on the thread that calls it: a wait loop calls
// pump(10 ms) on each pass, which lets pending Qt events through, pauses until the socket
// has something to say or the time has passed, reads everything available and raises the
// events. Nothing runs behind the caller's back, so a session's buffers change only inside
// its waits. A plain class with std::function events: it needs no event loop of its own.
#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <sys/types.h>
#include <vector>

namespace pw {

class Winsock {
public:
    // The control's state numbers.
    enum StateConstants : int {
        sckClosed = 0,
        sckOpen = 1,
        sckListening = 2,
        sckConnectionPending = 3,
        sckResolvingHost = 4,
        sckHostResolved = 5,
        sckConnecting = 6,
        sckConnected = 7,
        sckClosing = 8, // the peer has closed its side
        sckError = 9,
    };

    // The control's error numbers (the Winsock numbers) that this client raises.
    enum ErrorConstants : int {
        sckAccessDenied = 10013,
        sckAddressInUse = 10048,
        sckAddressNotAvailable = 10049,
        sckNetworkSubsystemFailed = 10050,
        sckNetworkUnreachable = 10051,
        sckNetReset = 10052,
        sckConnectAborted = 10053,
        sckConnectionReset = 10054,
        sckNoBufferSpace = 10055,
        sckNotConnected = 10057,
        sckSocketShutdown = 10058,
        sckTimedout = 10060,
        sckConnectionRefused = 10061,
        sckHostDown = 10064,
        sckHostUnreachable = 10065,
        sckHostNotFound = 11001,
        sckHostNotFoundTryAgain = 11002,
        sckNonRecoverableError = 11003,
        sckNoData = 11004,
        sckBadState = 40006,
        sckInvalidArg = 40014,
    };

    Winsock();
    ~Winsock();
    Winsock(const Winsock &) = delete;
    Winsock &operator=(const Winsock &) = delete;

    // Events. DataArrival gets the number of bytes waiting to be taken with GetData;
    // Error the error number and its English description.
    std::function<void(long bytesTotal)> DataArrival;
    std::function<void(int number, const QString &description)> Error;

    const QString &RemoteHost() const { return m_remoteHost; }
    void setRemoteHost(const QString &host) { m_remoteHost = host; }
    long RemotePort() const { return m_remotePort; }
    void setRemotePort(long port) { m_remotePort = port; }

    int State() const { return m_state; }
    long BytesReceived() const { return static_cast<long>(m_received.size()); }

    // Starts connecting to RemoteHost:RemotePort and returns at once. A port outside
    // 1..65535 or a connection already open is refused with an Error event
    // (sckInvalidArg, sckBadState); every outcome is reported by the next pump().
    void Connect();
    void Connect(const QString &host, long port);

    // Sends all bytes, waiting while the socket's buffer is full (at most sendTimeout).
    // Failure (not connected, the peer gone, time-out) is an Error event at the next pump.
    void SendData(const QByteArray &data);

    // Moves received bytes into data: everything waiting, or at most maxLen bytes.
    void GetData(QByteArray &data, long maxLen = -1);

    // Drops the connection and everything pending; the state becomes sckClosed.
    void Close();

    // One pass of a wait: lets pending Qt events through (where an application object
    // lives on this thread), waits until the socket is ready or the time has passed, reads
    // what is available and raises the events. Returns true when it raised one.
    bool pump(std::chrono::milliseconds timeout);

    // Bounds of a connection attempt (all addresses of the name together) and of SendData.
    void setConnectTimeout(std::chrono::milliseconds t) { m_connectTimeout = t; }
    void setSendTimeout(std::chrono::milliseconds t) { m_sendTimeout = t; }

    // Lets pump() process Qt events (on by default).
    void setProcessQtEvents(bool on) { m_processQtEvents = on; }

    // Unread bytes beyond this bound stay in the kernel until GetData takes some.
    static constexpr qsizetype kMaxBuffered = 32 * 1024 * 1024;

private:
    struct Resolution;
    struct PendingEvent {
        bool isError;
        int number;
        QString description;
    };

    using Clock = std::chrono::steady_clock;

    void startResolved(int gaiStatus, std::vector<QByteArray> addresses);
    bool tryNextAddress();
    void finishConnect();
    enum class ReadOutcome { Done, Continue, Interrupted, WouldBlock };
    void readAvailable();
    ReadOutcome tookRead(ssize_t n);
    void readWaiting(int timeoutMs);
    void fail(int number, int newState);
    void closeSocket();
    bool raisePending();

    QString m_remoteHost;
    long m_remotePort = 0;
    int m_state = sckClosed;
    int m_fd = -1;
    QByteArray m_received;
    bool m_dataArrived = false;
    std::vector<PendingEvent> m_pending;
    std::shared_ptr<Resolution> m_resolution;
    std::vector<QByteArray> m_addresses; // sockaddr bytes, tried in order
    std::size_t m_nextAddress = 0;
    int m_lastConnectError = 0;
    Clock::time_point m_connectDeadline;
    std::chrono::milliseconds m_connectTimeout{21000};
    std::chrono::milliseconds m_sendTimeout{30000};
    bool m_processQtEvents = true;
    unsigned m_generation = 0; // changes at Close, so events of a dropped link are not raised
    bool m_blockingReads = false; // the connected socket waits in recv, with a time limit
    int m_readTimeoutMs = -1; // the limit last set on it
    std::vector<char> m_readBuffer = std::vector<char>(65536);
};

// The Winsock number for a socket errno, and for a getaddrinfo status.
int winsockErrorFromErrno(int error);
int winsockErrorFromResolver(int status, int savedErrno = 0);

// The English description of a Winsock number (the control's wording).
QString winsockErrorDescription(int number);

} // namespace pw
