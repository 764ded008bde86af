/*
 * Runs a TCP client connection as a state machine that moves on only while a caller is inside
 * pump. Connect starts a look-up on a detached thread, or goes straight to the addresses for a
 * literal; pump then picks up the result, tries the addresses in turn, and reads once connected.
 * Errors and arrived data are queued in m_pending, and raisePending hands them to the handlers at
 * the end of a pump. Failures go through fail, which closes the socket before it sets the error
 * state, so a failed control holds no descriptor. A generation counter, raised by Connect and
 * Close, drops queued events that belong to an earlier connection.
 */
#include "platform/net/Winsock.h"

#include <QCoreApplication>
#include <QThread>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace pw {

namespace {

using namespace std::chrono;

// Rounds up, so a remainder of 0.4 ms waits 1 ms; rounding down would give 0 and make the calling
// loop spin until its deadline. A time already past gives 0, since poll takes a negative value as
// no limit.
int pollMilliseconds(steady_clock::duration d)
{
    if (d <= steady_clock::duration::zero())
        return 0;
    const auto ms = ceil<milliseconds>(d).count();
    // Capping at one minute keeps the cast in range. The callers loop and compute the remaining
    // time again, so a longer wait only takes several passes.
    return ms > 60000 ? 60000 : static_cast<int>(ms);
}

// Names under the reserved top-level domain "invalid" never resolve: answer at once
// instead of asking a resolver that may be slow or out of reach.
bool isReservedInvalidName(const QString &host)
{
    QString h = host.toLower();
    if (h.endsWith(QLatin1Char('.')))
        h.chop(1);
    // The dot in the suffix matters: "mail.invalid" and, with its final dot removed above,
    // "mail.invalid." match, but "notinvalid" does not.
    return h == QLatin1String("invalid") || h.endsWith(QLatin1String(".invalid"));
}

// The outcome of one getaddrinfo call in a form that can pass between threads. savedErrno travels
// along because errno belongs to the thread that made the call and could not be read later by the
// one that runs pump.
struct Lookup {
    int status = 0;
    int savedErrno = 0;
    // Each entry holds the raw bytes of one sockaddr, and its size is the address length that
    // connect needs.
    std::vector<QByteArray> addresses;
};

// Blocks until the resolver answers, unless extraFlags holds AI_NUMERICHOST, which rules out any
// name query. It touches no member of the control, so it can run on any thread.
Lookup lookUp(const QByteArray &host, const QByteArray &port, int extraFlags)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Fixing the socket type and protocol keeps getaddrinfo from listing the same address once for
    // each kind of socket.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV | extraFlags;
    addrinfo *list = nullptr;
    Lookup result;
    // Cleared first, so that a status of EAI_SYSTEM with no errno set can be told apart from one
    // that has a cause.
    errno = 0;
    result.status = ::getaddrinfo(host.constData(), port.constData(), &hints, &list);
    result.savedErrno = errno;
    if (result.status != 0)
        return result;
    // The bytes are copied because the list is freed right after. On failure there is no list to
    // free, hence the earlier return.
    for (const addrinfo *ai = list; ai; ai = ai->ai_next)
        result.addresses.emplace_back(
            reinterpret_cast<const char *>(ai->ai_addr), static_cast<qsizetype>(ai->ai_addrlen));
    ::freeaddrinfo(list);
    if (result.addresses.empty())
        result.status = EAI_NODATA;
    return result;
}

} // namespace

// A name look-up running on its own thread; the thread keeps it alive until it is done,
// so a closed or destroyed control never waits for a slow resolver.
struct Winsock::Resolution {
    // Becomes readable when the look-up is done, which gives pump something to poll. It is closed
    // by whichever owner lets go last, the thread or the control.
    int eventFd = -1;
    // Guards done and result, which the look-up thread writes and pump reads.
    std::mutex mutex;
    bool done = false;
    Lookup result;

    Resolution() : eventFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) { }
    ~Resolution()
    {
        if (eventFd >= 0)
            ::close(eventFd);
    }
};

Winsock::Winsock() = default;

Winsock::~Winsock()
{
    closeSocket();
}

void Winsock::Connect(const QString &host, long port)
{
    m_remoteHost = host;
    m_remotePort = port;
    Connect();
}

void Winsock::Connect()
{
    // A refused call leaves the running connection or attempt as it is and only queues the error.
    // After a close by the peer or an error, a new Connect is accepted without a Close in between.
    if (m_state != sckClosed && m_state != sckClosing && m_state != sckError) {
        m_pending.push_back({true, sckBadState, winsockErrorDescription(sckBadState)});
        return;
    }
    closeSocket();
    m_received.clear();
    m_dataArrived = false;
    m_pending.clear();
    // When Connect is called from an event handler, this makes raisePending skip the rest of the
    // batch that came from the previous connection.
    ++m_generation;

    if (m_remotePort < 1 || m_remotePort > 65535) {
        fail(sckInvalidArg, sckError);
        return;
    }
    if (m_remoteHost.isEmpty() || isReservedInvalidName(m_remoteHost)) {
        fail(sckHostNotFound, sckError);
        return;
    }
    m_state = sckResolvingHost;
    const QByteArray host = m_remoteHost.toUtf8();
    const QByteArray port = QByteArray::number(static_cast<qlonglong>(m_remotePort));

    // Address literals need no resolver.
    Lookup numeric = lookUp(host, port, AI_NUMERICHOST);
    if (numeric.status == 0) {
        startResolved(0, std::move(numeric.addresses));
        return;
    }

    auto resolution = std::make_shared<Resolution>();
    // Without an event descriptor pump could not be woken by the thread, so the look-up is done
    // here and the caller waits for it.
    if (resolution->eventFd < 0) {
        Lookup direct = lookUp(host, port, 0);
        startResolved(direct.status == 0 ? 0 : winsockErrorFromResolver(direct.status, direct.savedErrno),
            std::move(direct.addresses));
        return;
    }
    try {
        // The thread gets its own copies and a share of the Resolution but no pointer to the
        // control, so the control may be destroyed while the resolver is still busy.
        std::thread([resolution, host, port] {
            Lookup found = lookUp(host, port, 0);
            {
                std::lock_guard lock(resolution->mutex);
                // The result is stored before the descriptor is signalled, so a pump woken by it
                // finds done already set.
                resolution->result = std::move(found);
                resolution->done = true;
            }
            ::eventfd_write(resolution->eventFd, 1);
        }).detach();
    } catch (const std::system_error &) {
        // The thread could not be started; the name is looked up on the calling thread instead.
        Lookup direct = lookUp(host, port, 0);
        startResolved(direct.status == 0 ? 0 : winsockErrorFromResolver(direct.status, direct.savedErrno),
            std::move(direct.addresses));
        return;
    }
    m_resolution = std::move(resolution);
}

// Common end of all look-ups, literal, direct or threaded. A non-zero error is already a Winsock
// number, not a getaddrinfo status.
void Winsock::startResolved(int error, std::vector<QByteArray> addresses)
{
    m_resolution.reset();
    if (error != 0) {
        fail(error, sckError);
        return;
    }
    m_state = sckHostResolved;
    m_addresses = std::move(addresses);
    m_nextAddress = 0;
    m_lastConnectError = 0;
    // The clock starts after the look-up and runs for all addresses together: with the default 21
    // s, a first address that takes 15 s to fail leaves 6 s for the rest.
    m_connectDeadline = Clock::now() + m_connectTimeout;
    tryNextAddress();
}

// Starts a connection to the next address of the name. Returns false when none is left
// (the error of the last attempt has then been raised).
bool Winsock::tryNextAddress()
{
    while (m_nextAddress < m_addresses.size()) {
        // The index moves on before the attempt, so when finishConnect calls back in after a
        // failure, the next address is taken and not the same one again.
        const QByteArray &address = m_addresses[m_nextAddress++];
        const auto *sa = reinterpret_cast<const sockaddr *>(address.constData());
        const int fd = ::socket(sa->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
        if (fd < 0) {
            m_lastConnectError = errno;
            continue;
        }
        int rc;
        do
            rc = ::connect(fd, sa, static_cast<socklen_t>(address.size()));
        while (rc < 0 && errno == EINTR);
        // EINPROGRESS is the usual answer of a non-blocking connect; pump then waits until the
        // socket is writable. An immediate success is finished here.
        if (rc == 0 || errno == EINPROGRESS) {
            m_fd = fd;
            m_state = sckConnecting;
            if (rc == 0)
                finishConnect();
            return true;
        }
        m_lastConnectError = errno;
        ::close(fd);
    }
    // Only the last cause is reported: if the first address is unreachable and the second refuses,
    // the event carries sckConnectionRefused. With no recorded cause, refusal stands in, as an
    // errno of 0 would map to sckConnectAborted.
    fail(winsockErrorFromErrno(m_lastConnectError ? m_lastConnectError : ECONNREFUSED), sckError);
    return false;
}

// A writable socket only says that the attempt is over; SO_ERROR tells how it ended. On failure
// the next address is tried under the same deadline.
void Winsock::finishConnect()
{
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0)
        error = errno;
    if (error != 0) {
        m_lastConnectError = error;
        ::close(m_fd);
        m_fd = -1;
        tryNextAddress();
        return;
    }
    // One command line per write; nothing to gain from waiting for more.
    const int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // From here a wait is a read with a time limit (a reply that is there needs no
    // poll first); every call that must not wait says so itself.
    const int flags = ::fcntl(m_fd, F_GETFL);
    // If the flag cannot be changed, m_blockingReads stays false and pump waits by poll instead.
    if (flags >= 0 && ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK) == 0)
        m_blockingReads = true;
    // A new socket has no receive limit yet, so the value remembered from an earlier one must not
    // match; -1 differs from any positive time-out.
    m_readTimeoutMs = -1;
    m_state = sckConnected;
    m_addresses.clear();
}

void Winsock::SendData(const QByteArray &data)
{
    if (m_state != sckConnected || m_fd < 0) {
        m_pending.push_back({true, sckBadState, winsockErrorDescription(sckBadState)});
        return;
    }
    // One deadline covers the whole call, not each piece. It is looked at only when the kernel's
    // buffer is full, and after a time-out part of the data may already have gone out.
    const auto deadline = Clock::now() + m_sendTimeout;
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        // MSG_DONTWAIT is needed because the connected socket is normally in blocking mode.
        // MSG_NOSIGNAL turns a write to a closed connection into EPIPE instead of a SIGPIPE that
        // would end the process.
        const ssize_t n = ::send(m_fd, p, static_cast<size_t>(left), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            p += n;
            left -= n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const auto remaining = deadline - Clock::now();
            if (remaining <= Clock::duration::zero()) {
                fail(sckTimedout, sckError);
                return;
            }
            // The result of the poll is not needed: the next send shows whether there is room or
            // an error, and the deadline is checked again.
            pollfd pfd{m_fd, POLLOUT, 0};
            ::poll(&pfd, 1, pollMilliseconds(remaining));
            continue;
        }
        fail(winsockErrorFromErrno(n < 0 ? errno : ECONNRESET), sckError);
        return;
    }
}

void Winsock::GetData(QByteArray &data, long maxLen)
{
    // With 10 bytes waiting, a maxLen of 4 hands out the first 4 and keeps 6. Those 6 cause no new
    // DataArrival by themselves; the next one comes when more data is read.
    if (maxLen < 0 || maxLen >= m_received.size()) {
        data = std::move(m_received);
        m_received = QByteArray();
        return;
    }
    data = m_received.left(maxLen);
    m_received.remove(0, maxLen);
}

void Winsock::Close()
{
    closeSocket();
    m_received.clear();
    m_dataArrived = false;
    m_pending.clear();
    m_addresses.clear();
    m_state = sckClosed;
    // Events already taken out of m_pending by a running raisePending are out of reach of the
    // clear above; the new number stops them.
    ++m_generation;
}

// Leaves the state, the received bytes and the queued events alone, so each caller decides what
// survives. Dropping m_resolution does not stop a look-up: its thread runs on and discards the
// result.
void Winsock::closeSocket()
{
    m_resolution.reset();
    m_blockingReads = false;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

// Received bytes stay readable with GetData, and a DataArrival queued earlier is still raised
// before this error.
void Winsock::fail(int number, int newState)
{
    closeSocket();
    m_addresses.clear();
    m_state = newState;
    m_pending.push_back({true, number, winsockErrorDescription(number)});
}

void Winsock::readAvailable()
{
    // The bound is checked before each read, so the buffer can pass it by less than one read
    // buffer (64 KB). The descriptor is checked too, because tookRead closes it at end of stream
    // or on an error.
    while (m_fd >= 0 && m_received.size() < kMaxBuffered) {
        const ssize_t n = ::recv(m_fd, m_readBuffer.data(), m_readBuffer.size(), MSG_DONTWAIT);
        const ReadOutcome outcome = tookRead(n);
        if (outcome == ReadOutcome::Continue || outcome == ReadOutcome::Interrupted)
            continue;
        return;
    }
}

// Must directly follow the recv whose result it gets, since it reads errno when n is negative.
Winsock::ReadOutcome Winsock::tookRead(ssize_t n)
{
    if (n > 0) {
        // Several reads before the next raise share one event: three reads of 100 bytes give a
        // single DataArrival with 300.
        if (!m_dataArrived)
            m_pending.push_back({false, 0, {}});
        m_received.append(m_readBuffer.data(), n);
        m_dataArrived = true;
        // A short read took all there was: the next wait tells of more.
        return static_cast<size_t>(n) < m_readBuffer.size() ? ReadOutcome::Done : ReadOutcome::Continue;
    }
    if (n == 0) {
        // The peer has closed its side: what came before stays for GetData.
        closeSocket();
        // No event is queued for the close; callers learn of it from State().
        m_state = sckClosing;
        return ReadOutcome::Done;
    }
    if (errno == EINTR)
        return ReadOutcome::Interrupted;
    // EAGAIN means that nothing was there or that the receive limit ran out, and leaves the
    // connection as it is.
    if (errno != EAGAIN && errno != EWOULDBLOCK)
        fail(winsockErrorFromErrno(errno), sckError);
    return ReadOutcome::WouldBlock;
}

// Waits at most timeoutMs for data by reading: one call when a reply is there or comes.
void Winsock::readWaiting(int timeoutMs)
{
    int flags = 0;
    // Zero needs its own path, because a receive limit of zero means to wait without end.
    if (timeoutMs <= 0) {
        flags = MSG_DONTWAIT;
    } else if (timeoutMs != m_readTimeoutMs) {
        // Splits the time into seconds and microseconds: 1500 ms becomes 1 s and 500000 us. The
        // limit stays on the socket, so repeated waits of the same length skip this call.
        const timeval limit{timeoutMs / 1000, static_cast<suseconds_t>((timeoutMs % 1000) * 1000)};
        if (::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0) {
            // No time limit to be had: wait as before, by poll.
            pollfd pfd{m_fd, POLLIN, 0};
            if (::poll(&pfd, 1, timeoutMs) > 0)
                readAvailable();
            return;
        }
        m_readTimeoutMs = timeoutMs;
    }
    const ssize_t n = ::recv(m_fd, m_readBuffer.data(), m_readBuffer.size(), flags);
    // A full buffer: the rest is taken without waiting. An interrupted or timed-out read
    // leaves it to the caller's loop, which looks at the time again.
    if (tookRead(n) == ReadOutcome::Continue)
        readAvailable();
}

// Returns early once an event is queued; if one is queued on entry, it is raised without waiting.
// One call can go through look-up, connection and first data if the time allows.
bool Winsock::pump(std::chrono::milliseconds timeout)
{
    if (m_processQtEvents) {
        QCoreApplication *app = QCoreApplication::instance();
        if (app && app->thread() == QThread::currentThread())
            QCoreApplication::processEvents();
    }
    const auto deadline = Clock::now() + timeout;
    // Ensures one look at the socket even with a timeout of 0.
    bool polledOnce = false;
    while (m_pending.empty()) {
        const auto now = Clock::now();
        if (polledOnce && now >= deadline)
            break;
        polledOnce = true;
        auto wait = deadline - now;
        // With no descriptor to watch, as when closed, the poll below is a plain sleep, so a
        // caller's wait loop does not spin.
        pollfd pfd{-1, 0, 0};
        switch (m_state) {
        case sckResolvingHost:
            if (m_resolution)
                pfd = {m_resolution->eventFd, POLLIN, 0};
            break;
        case sckConnecting:
            pfd = {m_fd, POLLOUT, 0};
            // Wakes in time to report a connection time-out even when the caller asked for a
            // longer wait.
            wait = std::min(wait, m_connectDeadline - now);
            break;
        case sckConnected:
            if (m_received.size() < kMaxBuffered && m_blockingReads) {
                readWaiting(pollMilliseconds(wait));
                if (m_state != sckConnected)
                    break;
                continue;
            }
            // With a full buffer the socket is left out: it would be readable at once on every
            // pass while nothing could be taken from it.
            if (m_received.size() < kMaxBuffered)
                pfd = {m_fd, POLLIN, 0};
            break;
        default:
            break;
        }
        const int ready = ::poll(&pfd, pfd.fd >= 0 ? 1 : 0, pollMilliseconds(wait));
        if (ready < 0 && errno != EINTR)
            break;

        if (m_state == sckResolvingHost && m_resolution) {
            std::unique_lock lock(m_resolution->mutex);
            // The flag decides, not the poll result, so a timed-out or interrupted poll just leads
            // to another pass.
            if (m_resolution->done) {
                Lookup found = std::move(m_resolution->result);
                // Released first because startResolved drops the Resolution, and the mutex may be
                // destroyed with it.
                lock.unlock();
                startResolved(found.status == 0 ? 0 : winsockErrorFromResolver(found.status, found.savedErrno),
                    std::move(found.addresses));
            }
        } else if (m_state == sckConnecting) {
            // Error and hang-up flags count as well; finishConnect sorts out success from failure.
            // Readiness is tested before the deadline, so an attempt that ends just in time is not
            // reported as timed out.
            if (ready > 0 && pfd.revents != 0)
                finishConnect();
            else if (Clock::now() >= m_connectDeadline)
                fail(sckTimedout, sckError);
        } else if (m_state == sckConnected && ready > 0 && pfd.revents != 0) {
            readAvailable();
            if (m_state != sckConnected)
                break;
        }
    }
    return raisePending();
}

bool Winsock::raisePending()
{
    if (m_pending.empty())
        return false;
    std::vector<PendingEvent> events;
    // Handlers work against an empty queue, so events they cause, such as a failed SendData, wait
    // for the next pump and do not disturb this loop.
    events.swap(m_pending);
    const unsigned generation = m_generation;
    for (const PendingEvent &e : events) {
        if (generation != m_generation)
            break; // a handler closed or reconnected the control
        if (e.isError) {
            if (Error)
                Error(e.number, e.description);
        } else {
            // Cleared before the handler runs, so data read from now on queues a new event. If an
            // earlier handler already took the bytes, no DataArrival is raised.
            m_dataArrived = false;
            if (!m_received.isEmpty() && DataArrival)
                DataArrival(static_cast<long>(m_received.size()));
        }
    }
    return true;
}

// An error of 0 also lands in the default branch, so callers put in a fitting errno when they have
// none.
int winsockErrorFromErrno(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return Winsock::sckAccessDenied;
    case EADDRINUSE:
        return Winsock::sckAddressInUse;
    case EADDRNOTAVAIL:
    case EAFNOSUPPORT:
        return Winsock::sckAddressNotAvailable;
    case ENETDOWN:
        return Winsock::sckNetworkSubsystemFailed;
    case ENETUNREACH:
        return Winsock::sckNetworkUnreachable;
    case ENETRESET:
        return Winsock::sckNetReset;
    case ECONNRESET:
        return Winsock::sckConnectionReset;
    case ENOBUFS:
    case ENOMEM:
        return Winsock::sckNoBufferSpace;
    case ENOTCONN:
        return Winsock::sckNotConnected;
    case ESHUTDOWN:
        return Winsock::sckSocketShutdown;
    case ETIMEDOUT:
        return Winsock::sckTimedout;
    case ECONNREFUSED:
        return Winsock::sckConnectionRefused;
    case EHOSTDOWN:
        return Winsock::sckHostDown;
    case EHOSTUNREACH:
        return Winsock::sckHostUnreachable;
    default: // ECONNABORTED, EPIPE and the rest
        return Winsock::sckConnectAborted;
    }
}

int winsockErrorFromResolver(int status, int savedErrno)
{
    switch (status) {
    case EAI_NONAME:
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
        return Winsock::sckHostNotFound;
    case EAI_AGAIN:
        return Winsock::sckHostNotFoundTryAgain;
#ifdef EAI_NODATA
    case EAI_NODATA:
        return Winsock::sckNoData;
#endif
    case EAI_SYSTEM:
        // EAI_SYSTEM means that the cause is in errno, here the value saved on the thread that did
        // the look-up.
        return savedErrno ? winsockErrorFromErrno(savedErrno) : Winsock::sckNonRecoverableError;
    case EAI_MEMORY:
        return Winsock::sckNoBufferSpace;
    default: // EAI_FAIL and the rest
        return Winsock::sckNonRecoverableError;
    }
}

// A number without a case below reads "Unknown error", so a new error constant needs its text
// here.
QString winsockErrorDescription(int number)
{
    const char *text = "Unknown error";
    switch (number) {
    case Winsock::sckAccessDenied:
        text = "Permission denied";
        break;
    case Winsock::sckAddressInUse:
        text = "Address in use";
        break;
    case Winsock::sckAddressNotAvailable:
        text = "Address not available from the local machine";
        break;
    case Winsock::sckNetworkSubsystemFailed:
        text = "Network subsystem failed";
        break;
    case Winsock::sckNetworkUnreachable:
        text = "Network cannot be reached from this host at this time";
        break;
    case Winsock::sckNetReset:
        text = "Connection has timed out when SO_KEEPALIVE is set";
        break;
    case Winsock::sckConnectAborted:
        text = "Connection is aborted due to timeout or other failure";
        break;
    case Winsock::sckConnectionReset:
        text = "Connection is reset by remote side";
        break;
    case Winsock::sckNoBufferSpace:
        text = "No buffer space is available";
        break;
    case Winsock::sckNotConnected:
        text = "Socket is not connected";
        break;
    case Winsock::sckSocketShutdown:
        text = "Socket has been shut down";
        break;
    // Also the text for a SendData that ran out of time and for a connection lost with ETIMEDOUT,
    // as they share the number.
    case Winsock::sckTimedout:
        text = "Attempt to connect timed out";
        break;
    case Winsock::sckConnectionRefused:
        text = "Connection is forcefully rejected";
        break;
    case Winsock::sckHostDown:
        text = "Host is down";
        break;
    case Winsock::sckHostUnreachable:
        text = "No route to host";
        break;
    case Winsock::sckHostNotFound:
        text = "Authoritative answer: Host not found";
        break;
    case Winsock::sckHostNotFoundTryAgain:
        text = "Non-Authoritative answer: Host not found";
        break;
    case Winsock::sckNonRecoverableError:
        text = "Non-recoverable errors";
        break;
    case Winsock::sckNoData:
        text = "Valid name, no data record of requested type";
        break;
    case Winsock::sckBadState:
        text = "Wrong protocol or connection state for the requested transaction or request";
        break;
    case Winsock::sckInvalidArg:
        text = "The argument passed to a function was not in the correct format or in the specified range";
        break;
    default:
        break;
    }
    return QString::fromLatin1(text);
}

} // namespace pw
