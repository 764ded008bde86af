// Starting programs. A program is always the named file itself: no shell, no search
// along PATH, no splitting of outside text into words; the arguments go over as a
// list, verbatim. The new process gets the standard input, output and error of this
// one and no other descriptor, this one's environment and current folder, and the
// default signal handling.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace pw::process {

struct RunResult {
    bool started = false;
    int error = 0; // errno when it could not be started
    int exitCode = -1; // its exit code; 128 + the signal number when a signal ended it
};

// Starts the program and returns at once, keeping no handle: the program lives on
// by itself (it is never left as a zombie). Gives false and the errno in `error` when
// the file cannot be started (missing, not executable, not a program).
bool startDetached(const QString &program, const QStringList &arguments = {}, int *error = nullptr);

// Starts the program and waits for it to end.
RunResult run(const QString &program, const QStringList &arguments = {});

// Starts the program and waits for it to end while this thread's Qt events are still
// delivered (timers, sockets, repaints): every pass delivers the pending events, then
// sleeps until the program ends or at most `passMs` milliseconds. When `stop` gives
// true after a pass, the wait ends there and the program runs on unwatched (exit code -1).
RunResult runDeliveringEvents(const QString &program, const QStringList &arguments = {}, int passMs = 100,
    const std::function<bool()> &stop = {});

// A program started without waiting, whose end is announced in the Qt event loop of
// the thread that started it. Destroyed while the program runs, it lets the program
// run on unwatched.
class Child : public QObject {
    Q_OBJECT
public:
    // Starts the program. Gives null, and the errno in `error`, when the file cannot
    // be started; else a child of parent.
    static Child *start(const QString &program, const QStringList &arguments, QObject *parent, int *error = nullptr);
    ~Child() override;

    qint64 processId() const { return m_pid; }
    bool running() const { return m_running; }
    // Once it has ended: how, as "exit status N" or "signal N (name)".
    QString endText() const { return m_endText; }

Q_SIGNALS:
    // Once, when the program has ended: its exit code as run() gives it.
    void ended(int exitCode);

private:
    Child(qint64 pid, QObject *parent);
    void reap();

    qint64 m_pid;
    bool m_running = true;
    QString m_endText;
    int m_pidFd = -1;
    std::unique_ptr<QSocketNotifier> m_endNotifier; // readable once the program has ended
    QTimer m_poll; // where there is no process descriptor
};

// The system's text for an errno.
QString errorText(int error);

} // namespace pw::process
