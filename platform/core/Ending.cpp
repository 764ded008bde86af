/*
 * Turns the three end signals into a flag that can be polled and a Qt signal for programs with an
 * event loop. The handler sets the flag and writes a byte to a pipe; EndSignals watches the other
 * end and emits endRequested for each byte it reads. The pipe must exist before the receiver does,
 * so instance() calls catchEndSignals() first.
 */
#include "platform/core/Ending.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace pw {

namespace {

volatile std::sig_atomic_t stopFlag = 0;
// The self-pipe: the handler writes the signal number, the event loop reads it.
int pipeFds[2] = {-1, -1};

void onEndSignal(int signalNumber)
{
    // The interrupted code may be about to read errno, which write() can change.
    const int savedErrno = errno;
    stopFlag = 1;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Non-blocking: a full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t written = write(pipeFds[1], &byte, 1);
    errno = savedErrno;
}

constexpr int endSignals[] = {SIGTERM, SIGINT, SIGHUP};

} // namespace

bool catchEndSignals()
{
    static std::once_flag once;
    static bool installed = false;
    std::call_once(once, [] {
        // The pipe comes before the handlers, as a signal can arrive at once.
        if (pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0)
            return;
        struct sigaction action { };
        action.sa_handler = onEndSignal;
        sigemptyset(&action.sa_mask);
        for (int s : endSignals)
            sigaddset(&action.sa_mask, s);
        action.sa_flags = SA_RESTART;
        installed = true;
        for (int s : endSignals)
            installed = sigaction(s, &action, nullptr) == 0 && installed;
    });
    return installed;
}

bool stopRequested()
{
    return stopFlag != 0;
}

EndSignals *EndSignals::instance()
{
    // Becomes null when the application deletes its child, so a later application gets a new
    // receiver.
    static QPointer<EndSignals> receiver;
    if (!receiver && QCoreApplication::instance()) {
        catchEndSignals();
        receiver = new EndSignals(QCoreApplication::instance());
    }
    return receiver;
}

EndSignals::EndSignals(QObject *parent) : QObject(parent)
{
    if (pipeFds[0] < 0)
        return;
    m_notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &EndSignals::readSignals);
}

void EndSignals::readSignals()
{
    unsigned char bytes[64];
    ssize_t n;
    // The pipe is non-blocking, so the loop ends once it is empty.
    while ((n = read(pipeFds[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < n; ++i)
            Q_EMIT endRequested(bytes[i]);
    }
}

} // namespace pw
