// A POP3 server that plays a script, for what a real server will not do: replies
// split at awkward places, silence, refusals at USER and drops mid-dialogue. It
// listens on 127.0.0.1 (a free port) and takes one connection, or one after another
// where the script says so.
#pragma once

#include <QByteArray>
#include <QList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace testing_support {

// What a Serve step serves: a POP3 server in miniature that answers every command as a
// server would, from its greeting to "Quit ", and may send one reply twice.
struct Mailbox {
    QList<QByteArray> tops; // the whole reply to "TOP n 0", for n = 1, 2, ...
    // The reply sent twice: the one to the first command that begins with this ("" is
    // the greeting).
    std::optional<QByteArray> doubled;
    // Twice in one write; or the second time as a write of its own, sent once the
    // client's next command has come (before the reply to that command).
    bool sameWrite = true;
    // Not in the same write: the second time glued before the next reply, in its write.
    bool withNext = false;
    // From 0: the second time as a write of its own this long after the first, whatever
    // the client sends meanwhile (instead of sameWrite and withNext).
    int lateMs = -1;
    // Above 0: the second time cut after this many bytes, the rest sent 5 ms later.
    qsizetype splitAt = 0;
    // Connections served one after another (the client's next session); what one removed
    // at "Quit " is gone for the next, as on a real server.
    int sessions = 1;
};

// One step of the server's script.
struct Step {
    // Listen: records, never answers. Reconnect: the connection ends and the script
    // goes on with the next one. Serve: answers as a server over `mailbox` until
    // "Quit " (answered) or the end of the connection. Await: goes on once `until` says
    // yes (or after twenty seconds), for what the test does meanwhile.
    enum Kind { Send, Expect, Close, Silent, Listen, Reconnect, Serve, Await } kind;
    QByteArray bytes; // to send, or the prefix of the expected command
    int pauseMs = 0; // after sending
    Mailbox mailbox = {};
    std::function<bool()> until = {};
};

inline Step send(const QByteArray &b, int pauseMs = 0)
{
    return {Step::Send, b, pauseMs};
}
inline Step await(std::function<bool()> until)
{
    return {Step::Await, {}, 0, {}, std::move(until)};
}
inline Step expect(const QByteArray &prefix)
{
    return {Step::Expect, prefix, 0};
}
inline Step serve(Mailbox mailbox)
{
    return {Step::Serve, {}, 0, std::move(mailbox)};
}
inline Step serve(const QList<QByteArray> &tops)
{
    return serve(Mailbox{tops, std::nullopt, true});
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
    // The messages (numbered as in the mailbox served first) that Serve steps removed
    // when "Quit " came.
    QList<int> removed();
    // Waits until no connection is open and the script waits for another (or ended).
    bool waitIdle(std::chrono::milliseconds bound = std::chrono::seconds(20));
    // Waits until the script has ended and the last connection is closed: true, or
    // false when the bound passed first.
    bool waitDone(std::chrono::milliseconds bound = std::chrono::seconds(20));

private:
    // Waits (bounded, and until the test ends) for the descriptor to be ready.
    bool ready(int fd);
    void run();
    void runScript();
    // The next command line (without CR LF); false at the end of the connection.
    bool readLine(int fd, QByteArray &input, QByteArray &line);
    void sendAll(int fd, const QByteArray &bytes);
    // One connection; live holds the messages (their first numbers) still there.
    void serve(int fd, QByteArray &input, const Mailbox &mailbox, std::vector<int> &live, bool &doubledYet);
    void serveSessions(int &fd, QByteArray &input, const Mailbox &mailbox);
    void setIdle(bool idle);

    std::vector<Step> m_script;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_failed{false};
    std::mutex m_mutex;
    QList<QByteArray> m_received;
    std::condition_variable m_doneChanged;
    bool m_done = false;
    bool m_idle = false;
    QList<int> m_removed;
};

} // namespace testing_support
