// A throwaway Dovecot for the POP3 benchmarks: started by the tests' fixture script in a
// folder of its own, filled with small messages, stopped when it goes out of scope.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bench {

// Runs a program (no shell) with its standard output thrown away; its exit status.
inline int runQuietly(const std::vector<std::string> &argv)
{
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stdout))
            _exit(127);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Dovecot {
public:
    Dovecot()
    {
        m_started = runQuietly({script(), "start", m_state.path().toStdString()}) == 0;
        if (!m_started)
            return;
        QFile envFile(m_state.filePath("env"));
        if (envFile.open(QIODevice::ReadOnly))
            m_env = envFile.readAll();
        port = value("PORT");
        password = value("PASSWORD");
    }
    ~Dovecot()
    {
        if (m_started)
            runQuietly({script(), "stop", m_state.path().toStdString()});
    }
    Dovecot(const Dovecot &) = delete;
    Dovecot &operator=(const Dovecot &) = delete;

    bool started() const { return m_started; }

    // Puts `count` messages into testuser's new/: Message-ID <messageId(i)>, a fixed date,
    // the sender "Sender <fromNumber(i)> <s@example.org>", the subject "Message number <i>".
    void deliver(
        int count, const std::function<QByteArray(int)> &messageId, const std::function<int(int)> &fromNumber) const
    {
        deliverEach(count, [&](int i) {
            return "Message-ID: <" + messageId(i)
                + ">\r\nDate: Tue, 6 Mar 2001 14:05:00 +0100\r\n"
                  "From: Sender "
                + QByteArray::number(fromNumber(i)) + " <s@example.org>\r\nSubject: Message number "
                + QByteArray::number(i) + "\r\n\r\nShort body.\r\n";
        });
    }

    // Puts `count` messages of the given texts into testuser's new/, in that order.
    void deliverEach(int count, const std::function<QByteArray(int)> &text) const
    {
        const QString maildir = value("DIR") + "/mail/testuser/Maildir/new/";
        const uid_t uid = value("MAIL_UID").toUInt();
        const gid_t gid = value("MAIL_GID").toUInt();
        for (int i = 0; i < count; ++i) {
            const QString name = maildir + QStringLiteral("1700000000.M%1P1.bench").arg(i, 7, 10, QLatin1Char('0'));
            QFile f(name);
            if (!f.open(QIODevice::WriteOnly))
                continue;
            f.write(text(i));
            f.close();
            if (::chown(QFile::encodeName(name).constData(), uid, gid) != 0) { }
        }
    }

    // Python lines that log testuser on with poplib as `p`.
    std::string poplibLogOn() const
    {
        return "import poplib\np = poplib.POP3('127.0.0.1', " + port.toStdString() + ")\np.user('testuser'); p.pass_('"
            + password.toStdString() + "')\n";
    }

    QString port, password;

private:
    static std::string script() { return PW_SOURCE_DIR "/tests/dovecot/dovecot-fixture.sh"; }

    QString value(const QByteArray &key) const
    {
        for (const QByteArray &line : m_env.split('\n'))
            if (line.startsWith(key + '='))
                return QString::fromUtf8(line.mid(key.size() + 1));
        return {};
    }

    QTemporaryDir m_state;
    QByteArray m_env;
    bool m_started = false;
};

} // namespace bench
