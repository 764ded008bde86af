/*
 * Plays the script on a thread of its own for a client that connects over loopback. The
 * constructor binds, listens and starts the thread; runScript takes the first connection and walks
 * the steps, handing a Serve step to serveSessions and serve, which act as a small POP3 server
 * over a mailbox. m_mutex guards the received lines, the removed numbers and the done and idle
 * flags, and m_doneChanged wakes the waiters when a flag changes. Waits for input are cut into
 * polls of at most 10 ms, so the stop flag set by the destructor ends them soon.
 */
#include "support/ScriptedPop3Server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace testing_support {

ScriptedServer::ScriptedServer(std::vector<Step> script) : m_script(std::move(script))
{
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    // The bind left the port at 0, so the system picked a free one; it is read back here for
    // port().
    socklen_t len = sizeof addr;
    ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    ::listen(m_listen, 4);
    // Started last: the socket already listens, so a client may connect as soon as the constructor
    // returns and is queued until the thread accepts it.
    m_thread = std::thread([this] { run(); });
}

ScriptedServer::~ScriptedServer()
{
    // The order matters: the thread polls m_listen until it sees the flag, so the socket is closed
    // only after the join.
    m_stop = true;
    m_thread.join();
    ::close(m_listen);
}

QList<QByteArray> ScriptedServer::received()
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

bool ScriptedServer::waitDone(std::chrono::milliseconds bound)
{
    std::unique_lock lock(m_mutex);
    return m_doneChanged.wait_for(lock, bound, [this] { return m_done; });
}

bool ScriptedServer::ready(int fd)
{
    // 6000 polls of 10 ms give up after about a minute. A hang-up also makes poll return above 0;
    // the recv that follows then reports the end.
    for (int i = 0; i < 6000 && !m_stop; ++i) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10) > 0)
            return true;
    }
    return false;
}

void ScriptedServer::run()
{
    runScript();
    // Set here rather than in runScript, so each early return there releases the waiters too.
    std::lock_guard lock(m_mutex);
    m_done = true;
    m_doneChanged.notify_all();
}

bool ScriptedServer::readLine(int fd, QByteArray &input, QByteArray &line)
{
    // Bytes past the line stay in input for the next call: "USER a\r\nPASS b\r\n" read at once
    // gives "USER a" now and "PASS b" next time without another recv.
    while (!input.contains("\r\n")) {
        char buf[4096];
        if (!ready(fd))
            break;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        input.append(buf, n);
    }
    const qsizetype end = input.indexOf("\r\n");
    // When the connection ended or the wait ran out, the unfinished rest is handed over as the
    // line and false is returned.
    line = end < 0 ? input : input.left(end);
    input.remove(0, end < 0 ? input.size() : end + 2);
    return end >= 0;
}

void ScriptedServer::sendAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0 && !m_stop) {
        // Without MSG_NOSIGNAL, writing to a client that has gone would raise SIGPIPE and end the
        // test process. send may also take only part of the bytes, hence the loop.
        const ssize_t n = ::send(fd, p, static_cast<size_t>(left), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        p += n;
        left -= n;
    }
}

QList<int> ScriptedServer::removed()
{
    std::lock_guard lock(m_mutex);
    return m_removed;
}

bool ScriptedServer::waitIdle(std::chrono::milliseconds bound)
{
    std::unique_lock lock(m_mutex);
    return m_doneChanged.wait_for(lock, bound, [this] { return m_idle || m_done; });
}

void ScriptedServer::setIdle(bool idle)
{
    std::lock_guard lock(m_mutex);
    m_idle = idle;
    // Waiters for the done and the idle flag share this condition, so all are woken and each
    // checks its own predicate.
    m_doneChanged.notify_all();
}

// Greets, then reads a command, records it, builds the answer and passes it to reply, which
// handles the doubling. live changes only at QUIT, so message numbers hold for the whole session.
// doubledYet belongs to the caller, so a reply is doubled once over all sessions, not once in
// each.
void ScriptedServer::serve(int fd, QByteArray &input, const Mailbox &mailbox, std::vector<int> &live, bool &doubledYet)
{
    using Clock = std::chrono::steady_clock;
    // Each reply goes out at once, as its own segment.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    QByteArray again; // the doubled reply, waiting for the next command
    struct Due {
        Clock::time_point at;
        QByteArray bytes;
        bool rest = false; // the rest of a copy whose start is out
    };
    std::vector<Due> dues; // writes sent at their time, whatever comes meanwhile
    // The first write waiting, at its time.
    const auto sendFront = [&] {
        std::this_thread::sleep_until(dues.front().at);
        sendAll(fd, dues.front().bytes);
        dues.erase(dues.begin());
    };
    // With all set, it also sleeps until writes still in the future have gone out; otherwise it
    // stops at the first one not yet due.
    const auto sendDue = [&](bool all) {
        while (!dues.empty() && (all || dues.front().at <= Clock::now()))
            sendFront();
    };
    // The second time, its first part now (or glued to what goes with it) and the rest later.
    const auto secondTime = [&](const QByteArray &answer, Clock::time_point at) {
        // With splitAt 5, a 12-byte answer is queued as 5 bytes and, 5 ms later, the other 7. A
        // cut at or past the end leaves it whole.
        if (mailbox.splitAt > 0 && mailbox.splitAt < answer.size()) {
            dues.push_back({at, answer.left(mailbox.splitAt)});
            dues.push_back({at + std::chrono::milliseconds(5), answer.mid(mailbox.splitAt), true});
        } else {
            dues.push_back({at, answer});
        }
    };
    const auto reply = [&](const QByteArray &command, const QByteArray &answer) {
        QByteArray out = answer;
        if (!again.isEmpty()) {
            if (mailbox.withNext) {
                out = again + answer;
            } else {
                secondTime(again, Clock::now());
                // The held copy is due at once, so this sends it, or its first part when it is
                // cut; the loop below then waits for the rest.
                sendDue(false);
            }
            again.clear();
        }
        // A server writes in order: a copy that has begun ends before the next reply.
        while (!dues.empty() && dues.front().rest)
            sendFront();
        // The prefix is compared with the line as received, so its case counts here, unlike in the
        // verb test further down.
        const bool twice = !doubledYet && mailbox.doubled && command.startsWith(*mailbox.doubled);
        // Twice in one write means one send: two would let a busy client read between them.
        const bool inOneWrite = twice && mailbox.lateMs < 0 && mailbox.sameWrite && mailbox.splitAt <= 0;
        sendAll(fd, inOneWrite ? out + answer : out);
        if (twice) {
            doubledYet = true;
            // lateMs from 0 wins over the other settings. A cut copy cannot share the first write,
            // so sameWrite with splitAt sends it straight afterwards. Otherwise it is held in
            // again until the next command.
            if (mailbox.lateMs >= 0)
                secondTime(answer, Clock::now() + std::chrono::milliseconds(mailbox.lateMs));
            else if (mailbox.sameWrite && !inOneWrite)
                secondTime(answer, Clock::now());
            else if (!mailbox.sameWrite)
                again = answer;
            sendDue(false);
        }
    };
    reply({}, "+OK ready\r\n");
    std::vector<bool> deleted(live.size(), false);
    // n counts from 1 within this session and live holds first numbers, also from 1, hence both
    // subtractions: with live = {1, 3}, message 2 is tops[2]. n must be in range.
    const auto top = [&](qsizetype n) { return mailbox.tops[live[static_cast<std::size_t>(n - 1)] - 1]; };
    // The message a command names, from 1; 0 when there is none (or no more).
    const auto message = [&](const QByteArray &argument) {
        // Only the first word counts: "2 0" from a TOP gives 2. Text that is no number, 0, a
        // number past the end and a message already marked all give 0.
        bool ok = false;
        const qsizetype n = argument.trimmed().split(' ').value(0).toLongLong(&ok);
        return ok && n >= 1 && n <= static_cast<qsizetype>(live.size()) && !deleted[static_cast<std::size_t>(n - 1)]
            ? n
            : 0;
    };
    for (;;) {
        // The next command line, sending what is due meanwhile.
        bool ended = false;
        while (!input.contains("\r\n") && !m_stop) {
            sendDue(false);
            int waitMs = 10;
            if (!dues.empty())
                waitMs = static_cast<int>(std::clamp<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(dues.front().at - Clock::now()).count(), 0,
                    10));
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, waitMs) <= 0)
                continue;
            char buf[4096];
            const ssize_t got = ::recv(fd, buf, sizeof buf, 0);
            if (got <= 0) {
                ended = true;
                break;
            }
            input.append(buf, got);
        }
        // Leaving without QUIT drops the marks in deleted and keeps live as it was, so the next
        // session still finds those messages.
        if (ended || m_stop)
            return;
        const qsizetype end = input.indexOf("\r\n");
        const QByteArray line = input.left(end);
        input.remove(0, end + 2);
        {
            std::lock_guard lock(m_mutex);
            m_received << line;
        }
        // Upper-cased so that "Quit " from the client counts as QUIT.
        const QByteArray verb = line.left(line.indexOf(' ')).toUpper();
        if (verb == "QUIT") {
            // The update state: what was marked goes now.
            std::vector<int> kept;
            {
                std::lock_guard lock(m_mutex);
                for (std::size_t i = 0; i < live.size(); ++i) {
                    if (deleted[i])
                        m_removed << live[i];
                    else
                        kept.push_back(live[i]);
                }
                // A later session may remove a lower number than an earlier one: 3 and then 1
                // still reads {1, 3}.
                std::sort(m_removed.begin(), m_removed.end());
            }
            live = kept;
            reply(line, "+OK bye\r\n");
            // No further command will release a held copy, so it is queued now, and all that waits
            // goes out before the connection closes.
            if (!again.isEmpty())
                secondTime(again, Clock::now());
            sendDue(true);
            return;
        }
        // Stands for verbs not handled below and for a LIST or DELE that names no message.
        QByteArray answer = "-ERR\r\n";
        if (verb == "USER" || verb == "PASS") {
            answer = "+OK\r\n";
        } else if (verb == "LIST" && !line.mid(5).trimmed().isEmpty()) {
            if (const qsizetype n = message(line.mid(5)))
                answer = "+OK " + QByteArray::number(n) + ' ' + QByteArray::number(top(n).size()) + "\r\n";
        } else if (verb == "LIST") {
            answer = "+OK\r\n";
            // Marked messages leave a gap instead of renumbering the rest: with 2 of 3 marked, the
            // list shows 1 and 3.
            for (std::size_t i = 0; i < live.size(); ++i)
                if (!deleted[i])
                    answer += QByteArray::number(static_cast<qsizetype>(i + 1)) + ' '
                        + QByteArray::number(top(static_cast<qsizetype>(i + 1)).size()) + "\r\n";
            answer += ".\r\n";
        } else if (verb == "TOP") {
            const qsizetype n = message(line.mid(4));
            answer = n ? top(n) : QByteArray("-ERR no such message\r\n");
        } else if (verb == "DELE") {
            if (const qsizetype n = message(line.mid(5))) {
                // Only a mark; a second DELE of the same message gets -ERR because message() no
                // longer finds it.
                deleted[static_cast<std::size_t>(n - 1)] = true;
                answer = "+OK\r\n";
            }
        }
        reply(line, answer);
    }
}

// fd is a reference because connections change here: on return it is the one still open, for the
// caller to finish, or -1 when the last was closed and no other came.
void ScriptedServer::serveSessions(int &fd, QByteArray &input, const Mailbox &mailbox)
{
    std::vector<int> live;
    for (qsizetype i = 1; i <= mailbox.tops.size(); ++i)
        live.push_back(static_cast<int>(i));
    bool doubledYet = false;
    for (int session = 1;; ++session) {
        serve(fd, input, mailbox, live, doubledYet);
        if (session >= mailbox.sessions || m_stop)
            return;
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
        fd = -1;
        // Set after the close, so whoever waitIdle wakes finds no connection open.
        setIdle(true);
        if (!ready(m_listen))
            return;
        setIdle(false);
        fd = ::accept(m_listen, nullptr, nullptr);
        input.clear();
    }
}

void ScriptedServer::runScript()
{
    if (!ready(m_listen))
        return;
    int fd = ::accept(m_listen, nullptr, nullptr);
    QByteArray input;
    // Whatever else comes (a QUIT), read it so it can be looked at.
    const auto finish = [this](int client) {
        ::shutdown(client, SHUT_WR);
        // The writing side is shut but reading goes on, for 20 polls or about 200 ms at most, or
        // until the client closes.
        for (int i = 0; i < 20; ++i) {
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0)
                continue;
            char buf[4096];
            const ssize_t n = ::recv(client, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            std::lock_guard lock(m_mutex);
            // One entry per read, not per line: commands that arrive together share it.
            m_received << QByteArray(buf, n).trimmed();
        }
        ::close(client);
    };
    for (const Step &step : m_script) {
        if (step.kind == Step::Reconnect) {
            finish(fd);
            if (!ready(m_listen))
                return;
            fd = ::accept(m_listen, nullptr, nullptr);
            input.clear();
            continue;
        }
        if (step.kind == Step::Send) {
            sendAll(fd, step.bytes);
            if (step.pauseMs)
                std::this_thread::sleep_for(std::chrono::milliseconds(step.pauseMs));
        } else if (step.kind == Step::Serve) {
            serveSessions(fd, input, step.mailbox);
            // serveSessions has closed the connection already, so finish must not run on it.
            if (fd < 0)
                return;
        } else if (step.kind == Step::Expect) {
            QByteArray line;
            // The result is not needed: an unfinished or empty line is recorded and held against
            // the prefix like any other.
            readLine(fd, input, line);
            {
                std::lock_guard lock(m_mutex);
                m_received << line;
            }
            if (!line.startsWith(step.bytes)) {
                m_failed = true;
                // Leaves the step loop, so the remaining steps are skipped and the connection is
                // closed below.
                break;
            }
        } else if (step.kind == Step::Listen) {
            while (!m_stop) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 10) <= 0)
                    continue;
                char buf[4096];
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                input.append(buf, n);
                std::lock_guard lock(m_mutex);
                // Takes the complete lines and keeps the rest for the next read: "A\r\nB\r\nC"
                // records A and B and leaves C in input.
                for (qsizetype end; (end = input.indexOf("\r\n")) >= 0; input.remove(0, end + 2))
                    m_received << input.left(end);
            }
        } else if (step.kind == Step::Close) {
            break;
        } else if (step.kind == Step::Await) {
            // until runs on the server thread without m_mutex held, so it may call received(), but
            // whatever else it reads must be fit for use across threads.
            for (int i = 0; i < 2000 && !m_stop && !step.until(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else {
            // Silent: the connection stays open and unread until the destructor sets m_stop.
            while (!m_stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    finish(fd);
}

} // namespace testing_support
