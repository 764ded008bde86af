// The mailbox browser on large mailboxes: its POP3 read of a Dovecot mailbox against a
// Python poplib LIST + TOP n 0 loop over the same mailbox (run alternately), sorting
// every column, deleting 100 selected rows with the read after it, and the CDO and
// simple-MAPI reads of a Maildir. Then the browser's peak memory, each read in a process
// of its own: a mailbox of 20 headers of 15 MB each, and one of many small headers, whose
// figure is given per row.
// Usage: bench_boxglance [MESSAGES] [ROUNDS] [SMALL_HEADERS]   (starts and stops its own
// Dovecot; SMALL_HEADERS is 1,000,000 by default, 0 leaves that case out)
#include "bench/BenchDovecot.h"
#include "bench/BenchMaildir.h"
#include "browser/BrowserMessages.h"
#include "browser/frmMailBoxView.h"
#include "common/Misc.h"
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "platform/mailstore/MailStoreProfiles.h"
#include "platform/registry/Registry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace boxglance;
using namespace modRegistryAccess;

namespace {

// Seconds a program (no shell, output thrown away) runs; negative when it failed.
double timedRun(const std::vector<std::string> &argv)
{
    // The clock covers the fork, the exec and the wait inside runQuietly(), so an interpreter's
    // start-up counts too. A non-zero exit status, such as the 127 of a failed exec, gives -1 in
    // place of a time.
    QElapsedTimer timer;
    timer.start();
    const int status = bench::runQuietly(argv);
    return status == 0 ? static_cast<double>(timer.nsecsElapsed()) / 1e9 : -1;
}

// The vector comes by value, so sorting leaves the caller's list of rounds in its order. An even
// count yields the upper of the two middle values: {1, 2, 3, 4} gives v[2], which is 3. An empty
// list gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void set(const QString &key, const QString &name, const QString &value)
{
    vRegSetKeyValue(HKEY_CURRENT_USER, key, name, value, REG_SZ);
}

// The profile values end in 0, so each call overwrites profile 0, the one "/PROFILE:0" opens.
// main() passes server type 3 for POP3, 0 for CDO and 1 for simple MAPI. For the last two, `user`
// is the name of a mail profile in the registry instead of a login.
void writeProfile(int serverType, const QString &user, const QString &port, const QString &password)
{
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strProfilesKey);
    set(Settings::strProductKey, Settings::ConfNumber, "1");
    set(Settings::strProfilesKey, "EServType0", QString::number(serverType));
    set(Settings::strProfilesKey, "ConfName0", "Bench");
    set(Settings::strProfilesKey, "INetServer0", "127.0.0.1");
    set(Settings::strProfilesKey, "INetPort0", port);
    set(Settings::strProfilesKey, "UserName0", user);
    set(Settings::strProfilesKey, "UserPassword0", Misc::strEncryptPassword(password));
}

// Loads a browser window on profile 0; the seconds until every row is listed.
double timedLoad(std::unique_ptr<frmMailBoxView> &window)
{
    QElapsedTimer timer;
    timer.start();
    // A window already held by the pointer is destroyed by this assignment, after the new one is
    // built and within the measured time. main() resets the pointer before the Maildir reads, so
    // those time the load alone.
    window = std::make_unique<frmMailBoxView>(QStringLiteral("/PROFILE:0"));
    window->Form_Load();
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

// The peak resident memory of this process so far, in kB.
long peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The line looks like "VmHWM:   123456 kB": mid(6) drops the label, trimmed() the padding, and
    // the first field is the number. A missing line or an unreadable file gives -1.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// In a process of its own: loads the browser on profile 0 and prints the rows listed and
// the peak memory in kB.
int readAndReport(int argc, char *argv[])
{
    QApplication app(argc, argv);
    frmMailBoxView window(QStringLiteral("/PROFILE:0"));
    window.Form_Load();
    // peakRun() parses this line and accepts exactly two fields, so nothing else may be written to
    // standard output in this mode.
    std::printf("%d %ld\n", window.lvwDB->topLevelItemCount(), peakKb());
    return 0;
}

// The defaults are what a failed run reports: -1 rows and -1 kB.
struct PeakRun {
    int rows = -1;
    long peakKb = -1;
    double seconds = 0;
};

// The browser's read of profile 0 in a child process (this program, "--read").
PeakRun peakRun(const char *self)
{
    // The child writes its report into this pipe, and the parent reads it to the end before it
    // waits.
    int out[2];
    if (::pipe(out) != 0)
        return {};
    std::fflush(stdout);
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        // execl() does no PATH search, so `self` must be a usable path. The environment is
        // inherited, which gives the child the same registry and offscreen settings. Between fork
        // and exec only async-signal-safe calls are allowed, because a MemoryServer thread may be
        // running in this process.
        execl(self, self, "--read", static_cast<char *>(nullptr));
        _exit(127);
    }
    ::close(out[1]);
    // The read loop ends when no write end of the pipe is open any more. That is why the parent
    // has just closed its own copy; with it open, read() would block for good.
    QByteArray text;
    char buf[256];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, n);
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    // wait4() reaps the child and returns the resource usage of that one process. The time taken
    // below therefore runs from before the fork to the child's end, Qt start-up included.
    wait4(pid, &status, 0, &usage);
    PeakRun r;
    r.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    const QList<QByteArray> fields = text.trimmed().split(' ');
    // A crash, a failed exec or any extra output leaves rows and peakKb at -1, while the time is
    // still filled in.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && fields.size() == 2) {
        r.rows = fields[0].toInt();
        // Both figures are in kB on Linux. The child reads its own before it tears down the
        // window, the kernel's covers its life to the end, and the larger one counts.
        r.peakKb = std::max(fields[1].toLong(), static_cast<long>(usage.ru_maxrss));
    }
    return r;
}

// A POP3 server on 127.0.0.1 for one session over `count` messages whose headers come
// from a function: greeting, USER, PASS, LIST, TOP n 0 and QUIT, nothing else.
class MemoryServer {
public:
    MemoryServer(long count, std::function<QByteArray(long)> header)
        : m_count(count), m_header(std::move(header)), m_listen(::socket(AF_INET, SOCK_STREAM, 0))
    {
        // The zeroed address leaves the port at 0, so the kernel picks a free one; getsockname()
        // below reads it back for port().
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        ::listen(m_listen, 1);
        // Started last, because run() uses the socket, the count and the header function. The
        // socket is already listening, so a client may connect as soon as the constructor returns,
        // even before accept() is reached.
        m_thread = std::thread([this] { run(); });
    }
    // On Linux, shutting down the listening socket wakes an accept() that no client has answered,
    // so the join can't hang there. A session in progress isn't interrupted: the join waits until
    // the client sends QUIT or closes its connection. The descriptor is closed only after the
    // thread is done with it.
    ~MemoryServer()
    {
        ::shutdown(m_listen, SHUT_RDWR);
        m_thread.join();
        ::close(m_listen);
    }
    // The thread holds `this` and the object owns a socket, so a copy would have neither a thread
    // of its own nor a socket it may close.
    MemoryServer(const MemoryServer &) = delete;
    MemoryServer &operator=(const MemoryServer &) = delete;

    int port() const { return m_port; }

private:
    void run()
    {
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0)
            return;
        // send() may take only part of a large reply such as the LIST of a million messages, hence
        // the loop. MSG_NOSIGNAL turns a vanished client into an error return where SIGPIPE would
        // end the benchmark.
        const auto sendAll = [fd](const QByteArray &bytes) {
            for (qsizetype sent = 0; sent < bytes.size();) {
                const ssize_t n
                    = ::send(fd, bytes.constData() + sent, static_cast<std::size_t>(bytes.size() - sent), MSG_NOSIGNAL);
                if (n <= 0)
                    return;
                sent += n;
            }
        };
        sendAll("+OK ready\r\n");
        QByteArray input;
        char buf[4096];
        for (;;) {
            // Complete lines already in the buffer are answered before more is received, so
            // commands that arrive together or split over several reads both work.
            const qsizetype end = input.indexOf("\r\n");
            if (end < 0) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                input.append(buf, n);
                continue;
            }
            const QByteArray line = input.left(end);
            input.remove(0, end + 2);
            // Four characters include the blank of "TOP ", so mid(4) starts at the number: "TOP 7
            // 0" gives message 7. The line count after it is ignored, as the reply is the header
            // alone.
            const QByteArray verb = line.left(4).toUpper();
            if (verb == "LIST") {
                // The whole list is built in this process, outside the browser process being
                // measured. The size given is the header plus 2 bytes: message 1 of main()'s small
                // headers has 121 bytes and is listed as "1 123".
                QByteArray list = "+OK\r\n";
                for (long i = 1; i <= m_count; ++i)
                    list += QByteArray::number(static_cast<qlonglong>(i)) + ' '
                        + QByteArray::number(m_header(i).size() + 2) + "\r\n";
                sendAll(list + ".\r\n");
            } else if (verb == "TOP ") {
                // The header function must end its text with the blank line and start no line with
                // a dot, because the text goes out without dot-stuffing and the terminating
                // ".\r\n" follows directly.
                sendAll("+OK\r\n" + m_header(line.mid(4).split(' ').value(0).toLong()) + ".\r\n");
            } else {
                // Every other verb gets a bare +OK, so USER and PASS accept anything. QUIT is
                // answered before the session ends.
                sendAll("+OK\r\n");
                if (verb == "QUIT")
                    break;
            }
        }
        ::close(fd);
    }

    long m_count;
    std::function<QByteArray(long)> m_header;
    int m_listen;
    int m_port = 0;
    std::thread m_thread;
};

// A header of about `bytes` bytes: the usual fields, then filler lines.
QByteArray bigMessage(int i, qsizetype bytes)
{
    QByteArray m = "Message-ID: <big" + QByteArray::number(i)
        + "@bench>\r\nDate: Tue, 6 Mar 2001 14:05:00 +0100\r\nFrom: Sender <s@example.org>\r\nSubject: Big "
        + QByteArray::number(i) + "\r\n";
    // A filler line has 10 + 988 + 2 = 1000 bytes with its CRLF. The loop adds lines only while
    // the header stays within `bytes`: for message 0 and 2000 bytes, 110 bytes of fields and one
    // filler make 1110, as a second would reach 2110.
    const QByteArray filler = "X-Filler: " + QByteArray(988, 'f') + "\r\n";
    m.reserve(bytes + 64);
    while (m.size() + filler.size() <= bytes)
        m += filler;
    return m + "\r\nShort body.\r\n";
}

} // namespace

int main(int argc, char *argv[])
{
    // Set before the --read branch, since Qt chooses its platform plugin when the QApplication is
    // built, in the child as well as here.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Must come before the QApplication below, because readAndReport() builds its own and a
    // process may have only one. It also keeps "--read" from being parsed as a message count.
    if (argc > 1 && std::strcmp(argv[1], "--read") == 0)
        return readAndReport(argc, argv);
    QApplication app(argc, argv);
    const int smallHeaders = argc > 3 ? std::atoi(argv[3]) : 1000000;
    const int messages = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;

    QTemporaryDir work;
    // Both variables point into the temporary folder and must be set before the first registry
    // write. Child processes inherit them.
    qputenv("POSTWARDEN_REGISTRY", QFile::encodeName(work.filePath("registry")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(work.path()));
    auto dovecot = std::make_unique<bench::Dovecot>();
    if (!dovecot->started()) {
        std::fprintf(stderr, "cannot start Dovecot\n");
        return 1;
    }
    // Copied out because the server object is gone by the time the Maildir profiles are written
    // with them.
    const QString port = dovecot->port, password = dovecot->password;
    dovecot->deliver(
        messages, [](int i) { return "m" + QByteArray::number(i) + "@bench"; }, [](int i) { return i % 97; });
    writeProfile(3, "testuser", port, password);

    // list()[1] holds one line per message, so its length is the highest message number for the
    // TOP loop.
    const std::string poplib = dovecot->poplibLogOn()
        + "n = len(p.list()[1])\n"
          "for i in range(1, n + 1): p.top(i, 0)\n"
          "p.quit()\n";

    std::unique_ptr<frmMailBoxView> window;
    std::vector<double> ours, theirs;
    for (int r = 0; r < rounds; ++r) {
        ours.push_back(timedLoad(window));
        if (window->lvwDB->topLevelItemCount() != messages)
            std::fprintf(stderr, "round %d: %d rows\n", r, window->lvwDB->topLevelItemCount());
        const double seconds = timedRun({"/usr/bin/python3", "-c", poplib});
        if (seconds < 0)
            std::fprintf(stderr, "poplib failed\n");
        theirs.push_back(seconds);
    }
    std::printf("messages: %d, rounds: %d\n", messages, rounds);
    std::printf("POP3 read, start to all rows listed: median %.3f s\n", median(ours));
    std::printf("python poplib LIST + TOP n 0:       median %.3f s\n", median(theirs));
    std::printf("ratio boxglance/poplib: %.2f (goal <= 1.5)\n", median(ours) / median(theirs));

    double slowestSort = 0;
    // Each column is clicked twice in a row, the second click for the other direction.
    // processEvents() puts pending layout and paint work inside the measured time.
    for (int c = 1; c <= 5; ++c)
        for (int k = 0; k < 2; ++k) {
            QElapsedTimer timer;
            timer.start();
            window->lvwDB_ColumnClick(c);
            QApplication::processEvents();
            slowestSort = std::max(slowestSort, static_cast<double>(timer.nsecsElapsed()) / 1e6);
        }
    std::printf("sorting any column (both directions): slowest %.1f ms (goal < 150 ms)\n", slowestSort);

    // Delete 100 rows spread over the list; the read that follows is part of it.
    window->lvwDB->clearSelection();
    // With 5,000 rows the step is 50, so rows 0, 50, 100 up to 4950 are selected.
    const int rows = window->lvwDB->topLevelItemCount();
    for (int i = 0; i < 100 && i < rows; ++i)
        window->lvwDB->topLevelItem(i * (rows / 100))->setSelected(true);
    QElapsedTimer timer;
    timer.start();
    window->keyDeleteMail_Click();
    const double deleteSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    std::printf("delete 100 selected rows and read again: %.3f s, %d rows left; ratio to the read alone %.2f "
                "(goal <= 1.5)\n",
        deleteSeconds, window->lvwDB->topLevelItemCount(), deleteSeconds / median(ours));
    // The window goes before the server it has read from, and the first Maildir load below starts
    // with an empty pointer.
    window.reset();
    dovecot.reset();

    for (const auto &[name, serverType] : {std::pair{"CDO", 0}, std::pair{"simple MAPI", 1}}) {
        QTemporaryDir folder;
        const QString root = folder.path() + "/Maildir";
        bench::buildMaildir(root, messages, [](int i) {
            return "From: Sender <s" + QByteArray::number(i % 50) + "@example.org>\nSubject: Message "
                + QByteArray::number(i) + "\nDate: Sat, 14 Mar 2026 09:00:00 +0000\n\nHello\n";
        });
        // "Store1" ties the mail profile to the Maildir, and writeProfile() below names the same
        // "Bench" profile as its user.
        pw::reg::Key key;
        pw::reg::Key::create(
            pw::reg::HKEY_CURRENT_USER, pw::mailstore::mailProfilesKey + "\\Bench" + name, pw::reg::KEY_ALL, key);
        key.setValue("Store1", pw::reg::REG_SZ, pw::reg::szData(root));
        writeProfile(serverType, QStringLiteral("Bench") + name, port, password);
        const double seconds = timedLoad(window);
        std::printf("%s read of a %d-message Maildir: %.3f s, %d rows (goal < 1 s)\n", name, messages, seconds,
            window->lvwDB->topLevelItemCount());
        // Destroyed here, before `folder` deletes the Maildir at the end of the pass.
        window.reset();
    }

    // Peak memory: 20 headers of 15 MB (S their total), against a read of one small message.
    const auto freshMailbox = [&](int count, const std::function<QByteArray(int)> &text) {
        // Each case gets a server with an empty mailbox. The new one starts before the assignment
        // stops the previous one, so two can run side by side for a moment.
        dovecot = std::make_unique<bench::Dovecot>();
        if (!dovecot->started())
            return false;
        dovecot->deliverEach(count, text);
        writeProfile(3, "testuser", dovecot->port, dovecot->password);
        return true;
    };
    if (!freshMailbox(1, [](int i) { return bigMessage(i, 2000); }))
        return 1;
    const PeakRun baseline = peakRun(argv[0]);
    std::printf("browser peak memory, one small header: %.1f MB (%d rows)\n",
        static_cast<double>(baseline.peakKb) / 1024.0, baseline.rows);
    constexpr int kBig = 20;
    constexpr qsizetype kBigHeader = 15 * 1024 * 1024;
    if (!freshMailbox(kBig, [](int i) { return bigMessage(i, kBigHeader); }))
        return 1;
    const PeakRun big = peakRun(argv[0]);
    // The 15 bytes taken off are the blank line and the short body, "\r\nShort body.\r\n". A
    // header comes to 15,728,110 bytes, so S is 20 times that, about 300 MB, and the goal 450 MB.
    const double s = static_cast<double>(kBig * (bigMessage(0, kBigHeader).size() - 15)) / (1024.0 * 1024.0);
    std::printf("browser peak memory, %d headers of 15 MB (S = %.0f MB): %.1f MB, %d rows, %.2f s; "
                "goal < S + 150 MB = %.0f MB\n",
        kBig, s, static_cast<double>(big.peakKb) / 1024.0, big.rows, big.seconds, s + 150);

    if (smallHeaders > 0) {
        // Dovecot here gives up listing a million messages (its process is reset after
        // minutes of indexing), so a server of this program answers for it, from memory.
        const auto header = [](long i) {
            return "Message-ID: <m" + QByteArray::number(static_cast<qlonglong>(i))
                + "@bench>\r\nDate: Tue, 6 Mar 2001 14:05:00 +0100\r\nFrom: Sender <s@example.org>\r\n"
                  "Subject: Message number "
                + QByteArray::number(static_cast<qlonglong>(i)) + "\r\n\r\n";
        };
        MemoryServer server(smallHeaders, header);
        // Any password will do, as the server doesn't check it.
        writeProfile(3, "testuser", QString::number(server.port()), QStringLiteral("secret"));
        const PeakRun many = peakRun(argv[0]);
        // Subtracting the one-header read removes the fixed cost of program and window: 400,000 kB
        // more over 1,000,000 rows prints as 410 bytes. max(1, ...) keeps the divisor positive
        // when a failed run reports -1 rows.
        std::printf("browser peak memory, %d small headers: %.1f MB, %d rows, %.1f s; per row %.0f bytes "
                    "(above the one-header read)\n",
            smallHeaders, static_cast<double>(many.peakKb) / 1024.0, many.rows, many.seconds,
            static_cast<double>(many.peakKb - baseline.peakKb) * 1024.0 / std::max(1, many.rows));
    }
    dovecot.reset();
    return 0;
}
