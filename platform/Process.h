// Starting programs. A program is always the named file itself: no shell, no search
// along PATH, no splitting of outside text into words; the arguments go over as a
// list, verbatim. The new process gets the standard input, output and error of this
// one and no other descriptor, this one's environment and current folder, and the
// default signal handling.
#pragma once

#include <QString>
#include <QStringList>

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
// sleeps until the program ends or at most `passMs` milliseconds.
RunResult runDeliveringEvents(const QString &program, const QStringList &arguments = {}, int passMs = 100);

// The system's text for an errno.
QString errorText(int error);

} // namespace pw::process
