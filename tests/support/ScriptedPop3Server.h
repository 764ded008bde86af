// A POP3 server that plays a script, for what a real server will not do: replies
// split at awkward places, silence, refusals at USER and drops mid-dialogue. It
// listens on 127.0.0.1 (a free port) and takes one connection, or one after another
// where the script says so.
#pragma once

#include <QByteArray>
#include <QList>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace testing_support {

// One step of the server's script.
struct Step {
    // Listen: records, never answers. Reconnect: the connection ends and the script
    // goes on with the next one.
    enum Kind { Send, Expect, Close, Silent, Listen, Reconnect } kind;
    QByteArray bytes; // to send, or the prefix of the expected command
    int pauseMs = 0; // after sending
};

inline Step send(const QByteArray &b, int pauseMs = 0)
{
    return {Step::Send, b, pauseMs};
}
inline Step expect(const QByteArray &prefix)
{
    return {Step::Expect, prefix, 0};
}

class ScriptedServer {
public:
    explicit ScriptedServer(std::vector<Step> script);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer &) = delete;
    ScriptedServer &operator=(const ScriptedServer &) = delete;

    int port() const { return m_port; }
    // The command lines received, and whatever came after the script ended.
    QList<QByteArray> received();
    // An expected command did not come.
    bool failed() const { return m_failed; }

private:
    // Waits (bounded, and until the test ends) for the descriptor to be ready.
    bool ready(int fd);
    void run();

    std::vector<Step> m_script;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_failed{false};
    std::mutex m_mutex;
    QList<QByteArray> m_received;
};

} // namespace testing_support
