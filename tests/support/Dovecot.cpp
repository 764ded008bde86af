/*
 * Gives a test a mailbox on a running POP3 server, changes its contents directly through the
 * Maildir files, and looks at them again through a small POP3 client. The server's settings are
 * read from an env file and shared through DovecotServer::instance(). MailboxLease picks a user by
 * locking a file, which keeps parallel test processes apart, and empties the mailbox while it
 * holds that lock. The client makes an event-driven socket look synchronous: events fill a buffer,
 * and pumpUntil runs the socket until the wanted part of a reply is there or the wait fails.
 */
#include "support/Dovecot.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtGlobal>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace testing_support {

namespace {

using namespace std::chrono_literals;

// An unset and an empty variable both come back empty, so either one selects the path built into
// the program.
QString envFileName()
{
    const QByteArray fromEnv = qgetenv("POSTWARDEN_DOVECOT_ENV");
    return fromEnv.isEmpty() ? QStringLiteral(PW_DOVECOT_ENV) : QFile::decodeName(fromEnv);
}

DovecotServer readServer()
{
    const QString name = envFileName();
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("no Dovecot test server (" + name.toStdString()
            + " is missing): run the test through ctest, which starts it");
    DovecotServer s;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        const qsizetype eq = line.indexOf('=');
        // Skips lines without an equals sign (-1) and lines with an empty key (0). Only the first
        // sign splits, so DIR=/a=b gives the folder "/a=b".
        if (eq <= 0)
            continue;
        const QByteArray key = line.left(eq);
        const QString value = QString::fromUtf8(line.mid(eq + 1));
        if (key == "HOST")
            s.host = value;
        else if (key == "PORT")
            s.port = value.toInt();
        else if (key == "DIR")
            s.folder = value;
        else if (key == "USERS")
            s.users = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (key == "PASSWORD")
            s.password = value;
        else if (key == "MAIL_UID")
            s.mailUid = static_cast<uid_t>(value.toUInt());
        else if (key == "MAIL_GID")
            s.mailGid = static_cast<gid_t>(value.toUInt());
    }
    // toInt gives 0 for text that is no number, so a garbled port is caught here as well as a
    // missing one. The host and password are not checked.
    if (s.port <= 0 || s.folder.isEmpty() || s.users.isEmpty())
        throw std::runtime_error("unreadable Dovecot env file " + name.toStdString());
    return s;
}

// Ownership changes only when the test runs as root; otherwise the file stays with the user who
// wrote it.
void giveToMailOwner(const QString &path)
{
    const DovecotServer &s = DovecotServer::instance();
    // A file the server cannot read fails the test that needs it; the cause is said here.
    if (::geteuid() == 0 && ::chown(QFile::encodeName(path).constData(), s.mailUid, s.mailGid) != 0)
        qWarning("cannot give %s to the mail owner: %s", qPrintable(path), std::strerror(errno));
}

// With no patterns every file matches. Hidden files must be asked for, since QDir leaves them out
// by default. Subfolders are neither entered nor removed.
void removeFilesIn(const QString &folder, const QStringList &patterns = {})
{
    QDir dir(folder);
    for (const QFileInfo &fi : dir.entryInfoList(patterns, QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(fi.absoluteFilePath());
}

} // namespace

const DovecotServer &DovecotServer::instance()
{
    // Initialised on first use, once even with several threads. If readServer throws, the object
    // stays unset and the next call reads the file again.
    static const DovecotServer server = readServer();
    return server;
}

QString DovecotServer::maildir(const QString &user) const
{
    return folder + QStringLiteral("/mail/") + user + QStringLiteral("/Maildir");
}

QString deliverMessage(const QString &user, const QByteArray &message)
{
    static std::atomic<unsigned> counter{0};
    const QString maildir = DovecotServer::instance().maildir(user);
    // The server numbers new messages in the order of their names: time first, then a
    // counter, so deliveries keep their order.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // At 1700000000123 ms, process 42 names its first message
    // 1700000000.M123000P42Q00000001.pwtest. The zero padding makes text order agree with number
    // order; the process id and the counter keep names apart within one millisecond.
    const QString unique = QStringLiteral("%1.M%2P%3Q%4.pwtest")
                               .arg(now / 1000)
                               .arg((now % 1000) * 1000, 6, 10, QLatin1Char('0'))
                               .arg(::getpid())
                               .arg(++counter, 8, 10, QLatin1Char('0'));
    const QString temporary = maildir + QStringLiteral("/tmp/") + unique;
    const QString delivered = maildir + QStringLiteral("/new/") + unique;
    QFile file(temporary);
    // flush() pushes the buffered bytes out while a failure can still be reported; close() returns
    // no result.
    if (!file.open(QIODevice::WriteOnly) || file.write(message) != message.size() || !file.flush())
        throw std::runtime_error("cannot write " + temporary.toStdString());
    file.close();
    // The owner is set before the move, because the server may read the file as soon as it appears
    // in new/. The rename shows it whole or not at all.
    giveToMailOwner(temporary);
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(delivered).constData()) != 0)
        throw std::runtime_error("cannot deliver " + delivered.toStdString());
    return delivered;
}

void emptyMailbox(const QString &user)
{
    const QString maildir = DovecotServer::instance().maildir(user);
    for (const char *sub : {"/new", "/cur", "/tmp"})
        removeFilesIn(maildir + QLatin1String(sub));
    removeFilesIn(maildir, {QStringLiteral("dovecot*")});
}

int maildirMessageCount(const QString &user)
{
    const QString maildir = DovecotServer::instance().maildir(user);
    int count = 0;
    // Files in tmp/ are not counted, since they are not delivered yet.
    for (const char *sub : {"/new", "/cur"})
        count += static_cast<int>(QDir(maildir + QLatin1String(sub)).entryList(QDir::Files).size());
    return count;
}

// Tries each user's lock without blocking and starts over every 50 ms. The time is checked after a
// full round, so even a bound of zero tries every user once.
MailboxLease::MailboxLease(std::chrono::seconds bound)
{
    const DovecotServer &s = DovecotServer::instance();
    const QString leases = s.folder + QStringLiteral("/leases");
    QDir().mkpath(leases);
    const auto end = std::chrono::steady_clock::now() + bound;
    for (;;) {
        for (const QString &user : s.users) {
            if (user == QLatin1String("testuser"))
                continue; // kept for trying things by hand
            const QByteArray lockName = QFile::encodeName(leases + QLatin1Char('/') + user + QStringLiteral(".lock"));
            // Without O_CLOEXEC a program started by the test would inherit the descriptor and
            // keep the lock after the lease has ended.
            const int fd = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0)
                continue;
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                m_lockFd = fd;
                m_user = user;
                // Must come after the lock is taken, or it could delete the messages of another
                // test still using this user.
                emptyMailbox(user);
                return;
            }
            ::close(fd);
        }
        if (std::chrono::steady_clock::now() >= end)
            throw std::runtime_error("no free mailbox on the Dovecot test server");
        std::this_thread::sleep_for(50ms);
    }
}

// Closing the descriptor drops the lock, and the system does the same if the process dies. The
// lock file and the messages stay; the next lease empties the mailbox.
MailboxLease::~MailboxLease()
{
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

Pop3TestClient::Pop3TestClient(std::chrono::milliseconds bound) : m_bound(bound)
{
    // Blocks are appended as they come, wherever they break. Cutting the buffer into replies is
    // left to readLine and multiline.
    m_socket.DataArrival = [this](long bytes) {
        QByteArray block;
        m_socket.GetData(block, bytes);
        m_buffer += block;
        ++m_blocks;
    };
    m_socket.Error = [this](int number, const QString &) { m_error = number; };
}

// The condition is tested first, so a reply already in the buffer counts even after an error or
// past the bound. The bound applies to each wait, not to the whole session.
bool Pop3TestClient::pumpUntil(const std::function<bool()> &done)
{
    const auto end = std::chrono::steady_clock::now() + m_bound;
    while (!done()) {
        if (m_error != 0 || std::chrono::steady_clock::now() >= end)
            return false;
        // The peer has closed and nothing is left to fetch, so waiting longer cannot help. While
        // bytes remain, the loop goes on to collect them.
        if (m_socket.State() == pw::Winsock::sckClosing && m_socket.BytesReceived() == 0)
            return done();
        m_socket.pump(10ms);
    }
    return true;
}

QByteArray Pop3TestClient::readLine()
{
    if (!pumpUntil([this] { return m_buffer.contains("\r\n"); }))
        return {};
    // The line break is part of the line: from "+OK 2 320\r\n1 120\r\n" the first 11 bytes are
    // returned and the rest stays for the next read.
    const qsizetype end = m_buffer.indexOf("\r\n") + 2;
    const QByteArray line = m_buffer.left(end);
    m_buffer.remove(0, end);
    return line;
}

QByteArray Pop3TestClient::open(const QString &host, int port)
{
    // Bytes or an error left from an earlier connection would otherwise be taken for the new
    // greeting or end the wait at once.
    m_buffer.clear();
    m_error = 0;
    m_blocks = 0;
    m_socket.Connect(host, port);
    return readLine();
}

QByteArray Pop3TestClient::open()
{
    const DovecotServer &s = DovecotServer::instance();
    return open(s.host, s.port);
}

bool Pop3TestClient::login(const QString &user, const QString &password)
{
    return command("USER " + user.toUtf8()).startsWith("+OK") && command("PASS " + password.toUtf8()).startsWith("+OK");
}

// Reads one line only and does not clear the buffer. A command with a longer reply must go through
// multiline, or its remaining lines would pass for the next command's status.
QByteArray Pop3TestClient::command(const QByteArray &line)
{
    m_blocks = 0;
    m_socket.SendData(line + "\r\n");
    return readLine();
}

QByteArray Pop3TestClient::multiline(const QByteArray &line)
{
    const QByteArray status = command(line);
    if (!status.startsWith("+OK"))
        return status;
    // The body ends with a line holding a single dot.
    const auto complete = [this] { return m_buffer.startsWith(".\r\n") || m_buffer.contains("\r\n.\r\n"); };
    if (!pumpUntil(complete))
        return {};
    // For "a\r\n.\r\n" the break is found at 1, and adding 5 takes all 6 bytes. Doubled dots at
    // the start of body lines are left as sent.
    const qsizetype end = m_buffer.startsWith(".\r\n") ? 3 : m_buffer.indexOf("\r\n.\r\n") + 5;
    const QByteArray reply = status + m_buffer.left(end);
    m_buffer.remove(0, end);
    return reply;
}

int pop3MessageCount(const QString &user, const QString &password)
{
    Pop3TestClient client;
    if (!client.open().startsWith("+OK") || !client.login(user, password))
        return -1;
    const QByteArray stat = client.command("STAT");
    client.command("QUIT");
    const QList<QByteArray> parts = stat.trimmed().split(' ');
    // A reply of "+OK 2 320" splits into three parts, and the second is the count.
    if (parts.size() < 2 || parts[0] != "+OK")
        return -1;
    bool ok = false;
    const int count = parts[1].toInt(&ok);
    return ok ? count : -1;
}

TestProfile profileFor(const MailboxLease &mailbox)
{
    TestProfile profile;
    profile.server = DovecotServer::instance().host;
    profile.port = QString::number(DovecotServer::instance().port);
    profile.user = mailbox.user();
    profile.password = mailbox.password();
    return profile;
}

QStringList serverSubjects(const MailboxLease &mailbox)
{
    Pop3TestClient client;
    if (!client.open().startsWith("+OK") || !client.login(mailbox.user(), mailbox.password()))
        return {QStringLiteral("<no session>")};
    QStringList subjects;
    // The count is taken over a second connection. A result of 0 or -1 skips the loop and leaves
    // the list empty.
    const int count = pop3MessageCount(mailbox.user(), mailbox.password());
    for (int i = 1; i <= count; ++i) {
        const QByteArray reply = client.multiline("TOP " + QByteArray::number(i) + " 0");
        // The status line comes first in the reply, so even a Subject at the very top of the
        // headers has a line break before it. A message without a match adds an empty text, which
        // keeps the list in step with the message numbers. Only the first line of a folded subject
        // is taken.
        static const QRegularExpression subject(QStringLiteral("\r\nSubject: ([^\r]*)\r\n"));
        subjects << subject.match(QString::fromUtf8(reply)).captured(1);
    }
    client.command("QUIT");
    return subjects;
}

} // namespace testing_support
