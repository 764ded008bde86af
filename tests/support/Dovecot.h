// The Dovecot POP3 server that CTest starts once per test run (fixture "dovecot",
// tests/dovecot/dovecot-fixture.sh), and what tests do with its mailboxes.
//
// A test executable gets the fixture by its name: test_pop3_*, test_e2e_* and
// test_dovecot_* (or by being listed in PW_DOVECOT_TESTS in tests/CMakeLists.txt).
// CTest runs the cases of one executable in parallel, so a test takes a mailbox of its own
// with MailboxLease instead of naming a user.
#pragma once

#include "platform/net/Winsock.h"
#include "support/CheckerProfiles.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <sys/types.h>

namespace testing_support {

struct DovecotServer {
    QString host;
    int port = 0;
    QString folder; // the server's own folder
    QStringList users; // every user the server knows
    QString password; // every user's password
    uid_t mailUid = 0; // owner of the mail files
    gid_t mailGid = 0;

    // The running server, from the fixture's env file ($POSTWARDEN_DOVECOT_ENV or the
    // build's dovecot-test/env). Throws std::runtime_error when it is not running.
    static const DovecotServer &instance();

    QString maildir(const QString &user) const;
};

// Puts a message into the user's Maildir new/ as a delivery agent does (written in tmp/,
// then moved); messages delivered one after the other are numbered in that order.
// Returns the file's full name.
QString deliverMessage(const QString &user, const QByteArray &message);

// Removes every message of the user (and the server's index of them). Only while no
// session of that user is open.
void emptyMailbox(const QString &user);

// The number of messages in the user's Maildir (new/ and cur/).
int maildirMessageCount(const QString &user);

// A user of the server taken for one test: no other test process gets the same user
// while the lease lives. The mailbox is empty when the lease starts.
class MailboxLease {
public:
    explicit MailboxLease(std::chrono::seconds bound = std::chrono::seconds(120));
    ~MailboxLease();
    MailboxLease(const MailboxLease &) = delete;
    MailboxLease &operator=(const MailboxLease &) = delete;

    const QString &user() const { return m_user; }
    QString password() const { return DovecotServer::instance().password; }
    QString deliver(const QByteArray &message) const { return deliverMessage(m_user, message); }

private:
    QString m_user;
    int m_lockFd = -1;
};

// A small synchronous POP3 client for checking what the server holds. Every wait is
// bounded; a reply is read until its end, however many blocks it comes in.
class Pop3TestClient {
public:
    explicit Pop3TestClient(std::chrono::milliseconds bound = std::chrono::milliseconds(10000));

    // Connects and returns the greeting line (empty when none came).
    QByteArray open(const QString &host, int port);
    QByteArray open(); // the fixture's server
    bool login(const QString &user, const QString &password); // USER and PASS accepted

    // Sends a command (CR LF added) and returns its status line with CR LF.
    QByteArray command(const QByteArray &line);
    // Sends a command and returns its whole multi-line reply, status line and terminating
    // line included (only the status line when it is not +OK).
    QByteArray multiline(const QByteArray &line);

    int blocksOfLastReply() const { return m_blocks; }
    int lastError() const { return m_error; } // Winsock number of the last Error event
    pw::Winsock &socket() { return m_socket; }

private:
    QByteArray readLine();
    bool pumpUntil(const std::function<bool()> &done);

    pw::Winsock m_socket;
    QByteArray m_buffer;
    std::chrono::milliseconds m_bound;
    int m_blocks = 0;
    int m_error = 0;
};

// A POP3 profile for the leased mailbox on the fixture's server; the rest as TestProfile has it.
TestProfile profileFor(const MailboxLease &mailbox);

// The Subject of every message the server holds for the lease, in message order, read by
// TOP; "<no session>" when the server cannot be reached or refuses the login.
QStringList serverSubjects(const MailboxLease &mailbox);

// Messages in the user's mailbox as the server counts them (STAT); -1 on failure.
int pop3MessageCount(const QString &user, const QString &password);

} // namespace testing_support
