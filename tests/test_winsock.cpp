// The socket control against peers that the test owns on the loopback interface.
#include "platform/net/Winsock.h"
#include "support/QtPrinting.h"
#include "support/TestSupport.h"

#include <QTimer>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using pw::Winsock;
using namespace std::chrono_literals;

namespace {

// A listening socket on the loopback interface whose accepted connection runs a script
// on its own thread.
class Peer {
public:
    // Leaves the port in the zeroed address at 0, so the kernel picks a free one and getsockname
    // reads it back for port(). That lets several peers, and several test runs, live side by side
    // without agreeing on port numbers. When no listener can be had, the constructor still returns
    // normally, and callers must ask ok() before they use the port, which then stays 0.
    explicit Peer(int family = AF_INET, int backlog = 4)
    {
        m_listen = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_storage ss{};
        socklen_t len;
        if (family == AF_INET6) {
            auto *a = reinterpret_cast<sockaddr_in6 *>(&ss);
            a->sin6_family = AF_INET6;
            a->sin6_addr = in6addr_loopback;
            len = sizeof *a;
        } else {
            auto *a = reinterpret_cast<sockaddr_in *>(&ss);
            a->sin_family = AF_INET;
            a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            len = sizeof *a;
        }
        // A failed socket() ends up here as well, because bind on a descriptor of -1 fails.
        // Setting m_listen back to -1 is what ok() reports and what keeps the destructor from
        // closing the same descriptor again.
        if (::bind(m_listen, reinterpret_cast<sockaddr *>(&ss), len) != 0 || ::listen(m_listen, backlog) != 0) {
            ::close(m_listen);
            m_listen = -1;
            return;
        }
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&ss), &len);
        m_port = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6 *>(&ss)->sin6_port
                                          : reinterpret_cast<sockaddr_in *>(&ss)->sin_port);
    }
    ~Peer()
    {
        // The join comes before the close because the thread polls and accepts on m_listen. It is
        // also required by the language: destroying a std::thread that is still joinable ends the
        // program.
        if (m_thread.joinable())
            m_thread.join();
        if (m_listen >= 0)
            ::close(m_listen);
    }

    bool ok() const { return m_listen >= 0; }
    int port() const { return m_port; }
    int listenFd() const { return m_listen; }

    // Accepts one connection (waiting at most 5 s) and runs the script on it.
    void serve(std::function<void(int fd)> script)
    {
        // The script is moved into the thread's own lambda, so it outlives this call. Whatever the
        // script captures by reference must live until the thread is joined. Call serve() once per
        // Peer, or join() in between: assigning to a thread that is still joinable ends the
        // program.
        m_thread = std::thread([this, script = std::move(script)] {
            pollfd pfd{m_listen, POLLIN, 0};
            // Without this bound a client that never connects would leave join() and the
            // destructor waiting forever.
            if (::poll(&pfd, 1, 5000) != 1)
                return;
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            // Set before the script runs. An accepted connection has left the queue, so from here
            // on the poll in sawConnection() can no longer see it.
            m_accepted = true;
            script(fd);
            ::close(fd);
        });
    }
    void join()
    {
        // Tests call this before they read variables the script has written: the join orders the
        // thread's writes before those reads. Afterwards the thread is no longer joinable, so the
        // destructor skips its own join.
        if (m_thread.joinable())
            m_thread.join();
    }
    // Whether a connection is waiting to be accepted (or was accepted by serve()).
    bool sawConnection() const
    {
        pollfd pfd{m_listen, POLLIN, 0};
        // A timeout of 0 only looks at the accept queue. Nothing is taken out of it, so asking
        // twice gives the same answer.
        return m_accepted || ::poll(&pfd, 1, 0) == 1;
    }

private:
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
    // Atomic because the serving thread writes it while the test's thread may read it.
    std::atomic<bool> m_accepted{false};
};

void sendAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // send may take just part of the bytes, hence the loop over done. MSG_NOSIGNAL turns
        // writing to a closed connection into an error return; otherwise SIGPIPE would end the
        // whole test program.
        const ssize_t n = ::send(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += n;
    }
}

// Reads until the text ends with the terminator, the peer closes, or 5 s pass.
QByteArray readUntil(int fd, const QByteArray &terminator)
{
    QByteArray got;
    char buf[4096];
    // The terminator has to be the very last thing received. If the sender puts more text behind
    // it, the test fails to match and the loop goes on to the timeout.
    while (!got.endsWith(terminator)) {
        pollfd pfd{fd, POLLIN, 0};
        // The 5 s start anew with each block, so a slow but steady sender is read to its end.
        if (::poll(&pfd, 1, 5000) != 1)
            break;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        got.append(buf, n);
    }
    return got;
}

// What a session sees of the control: every block and every error, in order.
struct Recorder {
    std::vector<QByteArray> blocks;
    std::vector<std::pair<int, QString>> errors;
    QByteArray all() const
    {
        QByteArray whole;
        for (const auto &b : blocks)
            whole += b;
        return whole;
    }
    // The handlers hold the recorder and the control by reference, so both must stay alive and in
    // place for as long as the control is pumped.
    void attach(Winsock &w)
    {
        w.DataArrival = [this, &w](long bytes) {
            QByteArray block;
            // Takes out exactly what was announced, so the control's own buffer is empty again
            // after each event. Tests that expect BytesReceived() to be 0 depend on this.
            w.GetData(block, bytes);
            blocks.push_back(block);
        };
        w.Error = [this](int number, const QString &description) { errors.emplace_back(number, description); };
    }
};

// Pumps as a wait does, until the condition holds or the bound passes.
bool pumpUntil(Winsock &w, const std::function<bool()> &done, std::chrono::milliseconds bound = 5000ms)
{
    const auto end = std::chrono::steady_clock::now() + bound;
    // The condition is tested before the clock, so one that already holds returns true without
    // pumping, even when the bound has just passed.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        // Short slices bring the loop back often to look at the condition and the bound.
        w.pump(10ms);
    }
    return true;
}

TEST(Winsock, ConnectSendAndReceiveInSeveralBlocks)
{
    Peer peer;
    ASSERT_TRUE(peer.ok());
    QByteArray command;
    peer.serve([&](int fd) {
        sendAll(fd, "+OK ready\r\n");
        // Stored by the peer's thread and compared at the end of the test, after peer.join().
        command = readUntil(fd, "\r\n");
        for (const char *part : {"+OK 2 messages\r\n1 120\r\n", "2 340\r\n", ".\r\n"}) {
            std::this_thread::sleep_for(40ms);
            sendAll(fd, part);
        }
        // Keeps the connection open while the client checks its state. If the script returned
        // here, serve() would close the socket and the state could move on from sckConnected.
        readUntil(fd, "\r\n"); // until the client closes
    });

    Winsock w;
    Recorder r;
    r.attach(w);
    w.setRemoteHost(QStringLiteral("127.0.0.1"));
    w.setRemotePort(peer.port());
    w.Connect();
    EXPECT_NE(w.State(), Winsock::sckConnected); // connecting goes on in the pumps
    // Stopping on an error as well makes a failed connection show at once rather than after the
    // full 5 s. The other waits in these tests do the same.
    ASSERT_TRUE(pumpUntil(w, [&] { return r.all().endsWith("\r\n") || !r.errors.empty(); }));
    EXPECT_EQ(w.State(), Winsock::sckConnected);
    EXPECT_EQ(r.all(), "+OK ready\r\n");

    // Drops the greeting, so the next wait and comparison see the reply alone.
    r.blocks.clear();
    w.SendData("LIST \r\n");
    // Waiting for a bare line end would stop too early, since the first piece, "+OK 2
    // messages\r\n1 120\r\n", already ends with one. The line with a single dot closes the reply.
    ASSERT_TRUE(pumpUntil(w, [&] { return r.all().endsWith("\r\n.\r\n") || !r.errors.empty(); }));
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.all(), "+OK 2 messages\r\n1 120\r\n2 340\r\n.\r\n");
    // Three pieces are sent 40 ms apart, but the test asks for two blocks, because a busy machine
    // may still deliver two pieces together.
    EXPECT_GE(r.blocks.size(), 2u) << "each block is raised as it arrives";
    EXPECT_EQ(w.BytesReceived(), 0);
    // Must come before peer.join(): the script's last read waits for the client to close, and
    // would otherwise hold the join until its 5 s are over.
    w.Close();
    EXPECT_EQ(w.State(), Winsock::sckClosed);
    peer.join();
    EXPECT_EQ(command, "LIST \r\n");
}

TEST(Winsock, LargeSendWaitsForASlowReader)
{
    Peer peer;
    ASSERT_TRUE(peer.ok());
    // 8 MiB is meant to exceed what the socket buffers hold while the reader sleeps, so one
    // SendData cannot hand everything over and the rest has to leave during the pumps.
    QByteArray payload(8 * 1024 * 1024, '\0');
    // The letters repeat every 26 bytes, so index 25 is 'z' and index 26 is 'a' again. No line end
    // occurs in them, so the terminator cannot be matched before the real end.
    for (qsizetype i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>('a' + i % 26);
    payload.append("\r\nEND\r\n");
    QByteArray received;
    peer.serve([&](int fd) {
        std::this_thread::sleep_for(200ms); // let the client's buffer fill up
        received = readUntil(fd, "\r\nEND\r\n");
        sendAll(fd, "+OK got it\r\n");
    });

    Winsock w;
    Recorder r;
    r.attach(w);
    w.Connect(QStringLiteral("127.0.0.1"), peer.port());
    // This peer sends no greeting, so the state itself has to tell when sending may start.
    ASSERT_TRUE(pumpUntil(w, [&] { return w.State() == Winsock::sckConnected || !r.errors.empty(); }));
    w.SendData(payload);
    ASSERT_TRUE(pumpUntil(w, [&] { return r.all().endsWith("\r\n") || !r.errors.empty(); }));
    EXPECT_TRUE(r.errors.empty());
    peer.join();
    EXPECT_EQ(received.size(), payload.size());
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both 8 MiB texts on a mismatch.
    // The size check above already tells a loss from a change.
    EXPECT_TRUE(received == payload);
}

TEST(Winsock, ConnectsToAHostNameAndToIPv6)
{
    // "localhost" goes through the resolver; it may name ::1 first, where nobody
    // listens, and must then go on to 127.0.0.1.
    Peer v4;
    ASSERT_TRUE(v4.ok());
    v4.serve([](int fd) { sendAll(fd, "+OK v4\r\n"); });
    Winsock w;
    Recorder r;
    r.attach(w);
    w.Connect(QStringLiteral("localhost"), v4.port());
    ASSERT_TRUE(pumpUntil(w, [&] { return r.all().endsWith("\r\n") || !r.errors.empty(); }));
    EXPECT_EQ(r.all(), "+OK v4\r\n");
    v4.join();

    Peer v6(AF_INET6);
    // With no IPv6 loopback the listener cannot be bound and ok() is false. The host name half of
    // the test has already run by then.
    if (!v6.ok())
        PW_SKIP_FOR_MACHINE() << "this machine has no IPv6 loopback";
    v6.serve([](int fd) { sendAll(fd, "+OK v6\r\n"); });
    Winsock w6;
    Recorder r6;
    r6.attach(w6);
    w6.Connect(QStringLiteral("::1"), v6.port());
    ASSERT_TRUE(pumpUntil(w6, [&] { return r6.all().endsWith("\r\n") || !r6.errors.empty(); }));
    EXPECT_EQ(r6.all(), "+OK v6\r\n");
}

int closedPort()
{
    Peer gone;
    // The port is read before the destructor closes the listener. The kernel has just given it
    // out, so most likely nobody else is listening there when the test connects.
    return gone.port(); // the listener closes with the object
}

TEST(Winsock, ConnectionErrorsCarryTheirNumbers)
{
    Peer listening;
    ASSERT_TRUE(listening.ok());
    const QString refused = QStringLiteral("Connection is forcefully rejected");
    const QString notFound = QStringLiteral("Authoritative answer: Host not found");
    const QString badArgument
        = QStringLiteral("The argument passed to a function was not in the correct format or in the specified range");
    struct Case {
        const char *what;
        QString host;
        long port;
        int number;
        QString description;
    };
    // Names under .invalid are reserved and never resolve, so these cases need no particular
    // network. The range cases expect 40014 rather than 10061, which shows that the port is judged
    // as an argument and not tried.
    const Case cases[] = {
        {"nobody listens", QStringLiteral("127.0.0.1"), closedPort(), 10061, refused},
        {"unknown host", QStringLiteral("no-such-host.invalid"), 110, 11001, notFound},
        {"unknown host, absolute", QStringLiteral("NO-SUCH-HOST.INVALID."), 110, 11001, notFound},
        {"empty host", QString(), 110, 11001, notFound},
        {"port 0", QStringLiteral("127.0.0.1"), 0, 40014, badArgument},
        {"negative port", QStringLiteral("127.0.0.1"), -110, 40014, badArgument},
        {"port 70000", QStringLiteral("127.0.0.1"), 70000, 40014, badArgument},
        // would reach the listener if the port were cut to 16 bits
        {"port beyond 16 bits", QStringLiteral("127.0.0.1"), listening.port() + 65536L, 40014, badArgument},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Winsock w;
        Recorder r;
        r.attach(w);
        w.Connect(c.host, c.port);
        ASSERT_TRUE(pumpUntil(
            w, [&] { return !r.errors.empty(); }, 3000ms));
        // Exactly one error per failed Connect: a resolver or connect failure must not be reported
        // a second time on the way to sckError.
        ASSERT_EQ(r.errors.size(), 1u);
        EXPECT_EQ(r.errors[0].first, c.number);
        EXPECT_EQ(r.errors[0].second, c.description);
        EXPECT_EQ(w.State(), Winsock::sckError);
        EXPECT_TRUE(r.blocks.empty());
    }
    // With the listener on port 40000, say, the last case asks for 105536, which cut to 16 bits is
    // 40000 again. An empty accept queue shows that no such connection was made.
    EXPECT_FALSE(listening.sawConnection());
}

TEST(Winsock, ConnectGivesUpAfterItsBound)
{
    // A listener with a full backlog drops further connection requests unanswered.
    Peer peer(AF_INET, 0);
    ASSERT_TRUE(peer.ok());
    // Nobody calls serve() here, so this connection is never accepted and takes up the one place
    // that a backlog of 0 leaves on Linux.
    Winsock filler;
    filler.Connect(QStringLiteral("127.0.0.1"), peer.port());
    ASSERT_TRUE(pumpUntil(filler, [&] { return filler.State() == Winsock::sckConnected; }));

    Winsock w;
    Recorder r;
    r.attach(w);
    // Far below both the 5 s of the wait and the system's own connect timeout, so the error can be
    // put down to the control's bound.
    w.setConnectTimeout(300ms);
    w.Connect(QStringLiteral("127.0.0.1"), peer.port());
    ASSERT_TRUE(pumpUntil(
        w, [&] { return !r.errors.empty(); }, 5000ms));
    EXPECT_EQ(r.errors[0].first, Winsock::sckTimedout);
    EXPECT_EQ(w.State(), Winsock::sckError);
}

TEST(Winsock, PeerClosingAndResetting)
{
    Peer closing;
    ASSERT_TRUE(closing.ok());
    // The script returns right after sending, so the client gets the text followed by an orderly
    // end of the connection.
    closing.serve([](int fd) { sendAll(fd, "-ERR bye\r\n"); });
    Winsock w;
    Recorder r;
    r.attach(w);
    w.Connect(QStringLiteral("127.0.0.1"), closing.port());
    // An orderly end leads to sckClosing and is no error. The text sent before it must have been
    // raised by then, which the next checks confirm.
    ASSERT_TRUE(pumpUntil(w, [&] { return w.State() == Winsock::sckClosing || !r.errors.empty(); }));
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.all(), "-ERR bye\r\n");
    // Sending after the peer has closed is refused because of the state and reported through
    // Error, like other failures.
    w.SendData("QUIT\r\n");
    ASSERT_TRUE(pumpUntil(w, [&] { return !r.errors.empty(); }));
    EXPECT_EQ(r.errors[0].first, Winsock::sckBadState);

    Peer resetting;
    ASSERT_TRUE(resetting.ok());
    resetting.serve([](int fd) {
        readUntil(fd, "\r\n");
        // Lingering switched on with 0 seconds makes the close in serve() send a reset instead of
        // an orderly end. The read before it holds the reset back until the client has connected
        // and sent its line.
        const linger abort{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    });
    Winsock w2;
    Recorder r2;
    r2.attach(w2);
    w2.Connect(QStringLiteral("127.0.0.1"), resetting.port());
    ASSERT_TRUE(pumpUntil(w2, [&] { return w2.State() == Winsock::sckConnected; }));
    w2.SendData("USER a\r\n");
    ASSERT_TRUE(pumpUntil(w2, [&] { return !r2.errors.empty(); }));
    EXPECT_EQ(r2.errors[0].first, Winsock::sckConnectionReset);
    EXPECT_EQ(w2.State(), Winsock::sckError);
}

TEST(Winsock, GetDataTakesAtMostWhatIsAsked)
{
    Peer peer;
    ASSERT_TRUE(peer.ok());
    peer.serve([](int fd) {
        sendAll(fd, "0123456789");
        readUntil(fd, "\r\n");
    });
    Winsock w;
    long announced = 0;
    // Notes the count and leaves the bytes in the control, unlike Recorder, so that the test can
    // take them out in portions.
    w.DataArrival = [&](long bytes) { announced = bytes; };
    w.Connect(QStringLiteral("127.0.0.1"), peer.port());
    ASSERT_TRUE(pumpUntil(w, [&] { return w.BytesReceived() == 10; }));
    EXPECT_EQ(announced, 10);
    QByteArray part;
    // Takes 4 of the 10 bytes from the front and leaves 6. The call without a count then takes all
    // that is left.
    w.GetData(part, 4);
    EXPECT_EQ(part, "0123");
    EXPECT_EQ(w.BytesReceived(), 6);
    w.GetData(part);
    EXPECT_EQ(part, "456789");
    EXPECT_EQ(w.BytesReceived(), 0);
    w.SendData("\r\n");
    w.Close();
}

TEST(Winsock, ClosingInsideAnEventDropsTheRest)
{
    Winsock w;
    int errors = 0;
    w.Error = [&](int, const QString &) {
        ++errors;
        w.Close();
    };
    // Port 0 fails on the argument alone, so no peer is needed and the first error is certain.
    w.Connect(QStringLiteral("127.0.0.1"), 0);
    w.SendData("x"); // a second error, queued behind the first
    // The first error's handler closes the control, and that must throw away the second error
    // already waiting. pump returns true for the event it raised, and false further down, where
    // nothing is left to raise.
    EXPECT_TRUE(w.pump(0ms));
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(w.State(), Winsock::sckClosed);
    EXPECT_FALSE(w.pump(0ms));
}

TEST(Winsock, CloseWhileConnectingRaisesNothingLater)
{
    Peer peer;
    ASSERT_TRUE(peer.ok());
    // The name may still be with the resolver when Close comes, while the address needs no lookup,
    // so the close falls into different stages of connecting.
    for (const QString &host : {QStringLiteral("localhost"), QStringLiteral("127.0.0.1")}) {
        Winsock w;
        Recorder r;
        r.attach(w);
        w.Connect(host, peer.port());
        w.Close();
        // Gives a late resolver or connect result about 100 ms to turn up. It would show as an
        // error, or as a state other than sckClosed.
        for (int i = 0; i < 10; ++i)
            w.pump(10ms);
        EXPECT_EQ(w.State(), Winsock::sckClosed);
        EXPECT_TRUE(r.errors.empty());
        EXPECT_TRUE(r.blocks.empty());
    }
}

TEST(Winsock, PumpLetsQtEventsThrough)
{
    Winsock w;
    bool fired = false;
    // A timer of 0 ms fires only when Qt's events are processed, so it can go off here only if
    // pump does that.
    QTimer::singleShot(0, [&] { fired = true; });
    for (int i = 0; i < 50 && !fired; ++i)
        w.pump(10ms);
    EXPECT_TRUE(fired);
}

TEST(Winsock, ErrorNumbersOfTheSystem)
{
    // Two system errors may share a number: ECONNABORTED and EPIPE both give 10053.
    const std::pair<int, int> socketErrors[] = {
        {ECONNREFUSED, 10061},
        {ETIMEDOUT, 10060},
        {ENETUNREACH, 10051},
        {EHOSTUNREACH, 10065},
        {ECONNRESET, 10054},
        {ECONNABORTED, 10053},
        {EPIPE, 10053},
    };
    for (const auto &[error, number] : socketErrors)
        EXPECT_EQ(pw::winsockErrorFromErrno(error), number) << error;
    const std::pair<int, int> resolverErrors[] = {
        {EAI_NONAME, 11001},
        {EAI_AGAIN, 11002},
        {EAI_FAIL, 11003},
        {EAI_NODATA, 11004},
    };
    for (const auto &[status, number] : resolverErrors)
        EXPECT_EQ(pw::winsockErrorFromResolver(status), number) << status;
    // EAI_SYSTEM says that the real cause is in errno. That value comes as the second argument and
    // is translated like a socket error.
    EXPECT_EQ(pw::winsockErrorFromResolver(EAI_SYSTEM, ECONNREFUSED), 10061);
    // Every number the control raises has its own description.
    const std::pair<int, const char *> descriptions[] = {
        {10013, "Permission denied"},
        {10048, "Address in use"},
        {10049, "Address not available from the local machine"},
        {10050, "Network subsystem failed"},
        {10051, "Network cannot be reached from this host at this time"},
        {10052, "Connection has timed out when SO_KEEPALIVE is set"},
        {10053, "Connection is aborted due to timeout or other failure"},
        {10054, "Connection is reset by remote side"},
        {10055, "No buffer space is available"},
        {10057, "Socket is not connected"},
        {10058, "Socket has been shut down"},
        {10060, "Attempt to connect timed out"},
        {10061, "Connection is forcefully rejected"},
        {10064, "Host is down"},
        {10065, "No route to host"},
        {11001, "Authoritative answer: Host not found"},
        {11002, "Non-Authoritative answer: Host not found"},
        {11003, "Non-recoverable errors"},
        {11004, "Valid name, no data record of requested type"},
        {40006, "Wrong protocol or connection state for the requested transaction or request"},
        {40014, "The argument passed to a function was not in the correct format or in the specified range"},
        {1, "Unknown error"},
    };
    for (const auto &[number, text] : descriptions)
        EXPECT_EQ(pw::winsockErrorDescription(number), QString::fromLatin1(text)) << number;
}

} // namespace
