#include "support/ScriptedPop3Server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

ScriptedServer::ScriptedServer(std::vector<Step> script) : m_script(std::move(script))
{
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    ::listen(m_listen, 4);
    m_thread = std::thread([this] { run(); });
}

ScriptedServer::~ScriptedServer()
{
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
    std::lock_guard lock(m_mutex);
    m_done = true;
    m_doneChanged.notify_all();
}

bool ScriptedServer::readLine(int fd, QByteArray &input, QByteArray &line)
{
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
    line = end < 0 ? input : input.left(end);
    input.remove(0, end < 0 ? input.size() : end + 2);
    return end >= 0;
}

void ScriptedServer::sendAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0 && !m_stop) {
        const ssize_t n = ::send(fd, p, static_cast<size_t>(left), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        p += n;
        left -= n;
    }
}

void ScriptedServer::serve(int fd, QByteArray &input, const Mailbox &mailbox)
{
    // Each reply goes out at once, as its own segment.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    QByteArray again; // the doubled reply, waiting for the next command
    bool doubledYet = false;
    const auto reply = [&](const QByteArray &command, const QByteArray &answer) {
        if (!again.isEmpty()) {
            sendAll(fd, again);
            again.clear();
        }
        if (!doubledYet && mailbox.doubled && command.startsWith(*mailbox.doubled)) {
            doubledYet = true;
            if (mailbox.sameWrite) {
                sendAll(fd, answer + answer);
                return;
            }
            again = answer;
        }
        sendAll(fd, answer);
    };
    reply({}, "+OK ready\r\n");
    std::vector<bool> deleted(static_cast<std::size_t>(mailbox.tops.size()), false);
    // The message a command names, from 1; 0 when there is none (or no more).
    const auto message = [&](const QByteArray &argument) {
        const qsizetype n = argument.trimmed().split(' ').value(0).toLongLong();
        return n >= 1 && n <= mailbox.tops.size() && !deleted[static_cast<std::size_t>(n - 1)] ? n : 0;
    };
    for (QByteArray line; !m_stop && readLine(fd, input, line);) {
        {
            std::lock_guard lock(m_mutex);
            m_received << line;
        }
        const QByteArray verb = line.left(line.indexOf(' ')).toUpper();
        if (verb == "QUIT") {
            reply(line, "+OK bye\r\n");
            return;
        }
        QByteArray answer = "-ERR\r\n";
        if (verb == "USER" || verb == "PASS") {
            answer = "+OK\r\n";
        } else if (verb == "LIST") {
            answer = "+OK\r\n";
            for (qsizetype i = 0; i < mailbox.tops.size(); ++i)
                if (!deleted[static_cast<std::size_t>(i)])
                    answer += QByteArray::number(i + 1) + ' ' + QByteArray::number(mailbox.tops[i].size()) + "\r\n";
            answer += ".\r\n";
        } else if (verb == "TOP") {
            const qsizetype n = message(line.mid(4));
            answer = n ? mailbox.tops[n - 1] : QByteArray("-ERR no such message\r\n");
        } else if (verb == "DELE") {
            if (const qsizetype n = message(line.mid(5))) {
                deleted[static_cast<std::size_t>(n - 1)] = true;
                answer = "+OK\r\n";
            }
        }
        reply(line, answer);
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
        for (int i = 0; i < 20; ++i) {
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0)
                continue;
            char buf[4096];
            const ssize_t n = ::recv(client, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            std::lock_guard lock(m_mutex);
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
            serve(fd, input, step.mailbox);
        } else if (step.kind == Step::Expect) {
            QByteArray line;
            readLine(fd, input, line);
            {
                std::lock_guard lock(m_mutex);
                m_received << line;
            }
            if (!line.startsWith(step.bytes)) {
                m_failed = true;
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
                for (qsizetype end; (end = input.indexOf("\r\n")) >= 0; input.remove(0, end + 2))
                    m_received << input.left(end);
            }
        } else if (step.kind == Step::Close) {
            break;
        } else if (step.kind == Step::Await) {
            for (int i = 0; i < 2000 && !m_stop && !step.until(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else {
            while (!m_stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    finish(fd);
}

} // namespace testing_support
