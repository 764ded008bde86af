// Round trips through the socket control as a POP3 wait makes them (send a command, pump
// in 10 ms passes until the reply line is there), against plain blocking socket calls,
// over a loopback peer that answers every line at once. Prints the medians of several runs.
#include "platform/net/Winsock.h"

#include <QCoreApplication>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// All the round trips of a run are timed as one block and divided afterwards, so reading the clock
// does not weigh on each of them.
constexpr int kRoundTrips = 5000;
constexpr int kRuns = 5;

// Answers every CR LF-ended line with one reply line, until the client closes.
void answerLines(int fd)
{
    // Without Nagle's algorithm a short reply leaves at once and is not held back to be joined
    // with later data.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    static const char reply[] = "+OK 1 120\r\n";
    char buf[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return;
        // Only the LF is looked for, so a command split over two reads is answered once, when its
        // end arrives, and two commands in one read get two replies.
        for (ssize_t i = 0; i < n; ++i)
            if (buf[i] == '\n')
                ::send(fd, reply, sizeof reply - 1, MSG_NOSIGNAL);
    }
}

// Listens on loopback with port 0 in the address, so the system picks a free port; getsockname()
// reads it back for the clients. One listener serves all runs, one connection after another.
struct Listener {
    int fd = -1;
    int port = 0;
    Listener()
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(fd, reinterpret_cast<sockaddr *>(&a), len);
        ::listen(fd, 8);
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Listener() { ::close(fd); }
    // The thread accepts a single connection and ends when that client closes. It uses this
    // object's socket, so the caller must join it while the Listener still exists.
    std::thread serveOne()
    {
        return std::thread([this] {
            const int c = ::accept(fd, nullptr, nullptr);
            if (c >= 0) {
                answerLines(c);
                ::close(c);
            }
        });
    }
};

// Returns the seconds for kRoundTrips exchanges; connecting and closing are not timed. The control
// must be closed before the join, because the peer thread reads until its client closes.
double controlRun(Listener &listener)
{
    std::thread peer = listener.serveOne();
    pw::Winsock w;
    QByteArray buffer;
    // Set before Connect, so that no data can arrive without a handler. Blocks are appended
    // because a reply may come in pieces.
    w.DataArrival = [&](long bytes) {
        QByteArray block;
        w.GetData(block, bytes);
        buffer += block;
    };
    w.Connect(QStringLiteral("127.0.0.1"), listener.port);
    while (w.State() != pw::Winsock::sckConnected)
        w.pump(10ms);
    const auto start = Clock::now();
    for (int i = 0; i < kRoundTrips; ++i) {
        // The previous reply must go before the next command is sent; otherwise its CR LF would
        // end the wait at once and no round trip would be measured.
        buffer.clear();
        w.SendData("TOP 1 0\r\n");
        while (!buffer.contains("\r\n"))
            w.pump(10ms);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    w.Close();
    peer.join();
    return seconds;
}

// The baseline: the same command, peer and count as controlRun(), with recv() blocking in place of
// the pump. Here too the socket is closed before the join.
double plainRun(Listener &listener)
{
    std::thread peer = listener.serveOne();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(listener.port));
    ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    char buf[4096];
    const auto start = Clock::now();
    for (int i = 0; i < kRoundTrips; ++i) {
        ::send(fd, "TOP 1 0\r\n", 9, MSG_NOSIGNAL);
        std::string got;
        // One recv() may bring only part of the line, so reading goes on until CR LF is in the
        // collected text.
        while (got.find("\r\n") == std::string::npos) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            got.append(buf, static_cast<size_t>(n));
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(fd);
    peer.join();
    return seconds;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // the pumps let its events through, as in a program
    Listener listener;
    std::vector<double> control;
    std::vector<double> plain;
    // The two kinds take turns, so a slow spell of the machine is likely to touch both and distort
    // the ratio less.
    for (int run = 0; run < kRuns; ++run) {
        control.push_back(controlRun(listener));
        plain.push_back(plainRun(listener));
    }
    // Seconds per run become microseconds per round trip: 0.25 s / 5000 * 1e6 = 50 us.
    const double c = median(control) / kRoundTrips * 1e6;
    const double p = median(plain) / kRoundTrips * 1e6;
    std::printf("round trips per run: %d, runs: %d\n", kRoundTrips, kRuns);
    std::printf("socket control, pumped wait: median %.1f us per round trip\n", c);
    std::printf("plain blocking socket:       median %.1f us per round trip\n", p);
    std::printf("ratio control / plain: %.2f\n", c / p);
    return 0;
}
