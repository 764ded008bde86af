// Every program of the suite runs on when a write meets the file-size limit: it ignores
// SIGXFSZ and gets the write's failure (EFBIG) instead. Programs that stay up are asked
// (their ignored signals in /proc); programs that end at once are run under a limit of
// 0 bytes, where every write of a file fails, and must end by themselves.
#include "support/CheckerProfiles.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <arpa/inet.h>
#include <csignal>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace testing_support;

namespace {

bool ignoresFileSizeSignal(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigIgn:")) {
            bool ok = false;
            const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok && (mask >> (SIGXFSZ - 1) & 1) != 0;
        }
    }
    return false;
}

QProcessEnvironment headless()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

TEST(FileSizeSignal, ProgramsThatStayUpIgnoreIt)
{
    {
        // A program that does not ignore it shows so: the signal is not ignored by
        // whatever started the tests.
        const QTemporaryDir dir;
        QProcess other;
        other.start(programPath(QStringLiteral("lock_holder")), {dir.filePath(QStringLiteral("f"))});
        ASSERT_EQ(nextLine(other), "locked");
        EXPECT_FALSE(ignoresFileSizeSignal(other.processId()));
        other.closeWriteChannel();
        other.waitForFinished();
    }
    const struct {
        const char *program;
        QStringList arguments;
    } cases[] = {
        {"shunbook", {}},
        {"setupdesk", {}},
        {"pwnotify", {}},
        {"newmailpane", {"0"}},
        {"boxglance", {"/PROFILE:0"}},
    };
    const QTemporaryDir dir;
    // A POP3 server that takes the connection and never greets: the browser waits.
    const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(silent, 8), 0);
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr *>(&address), &length), 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.program);
        TempRegistry registry;
        TestProfile profile;
        profile.port = QString::number(ntohs(address.sin_port));
        profile.user = QStringLiteral("nobody");
        profile.request = QString();
        profile.storeFile = dir.filePath(QStringLiteral("store"));
        profile.knownIDFile = dir.filePath(QStringLiteral("known"));
        writeProfile(profile);
        QProcess program;
        program.setProcessEnvironment(headless());
        program.start(programPath(QString::fromLatin1(c.program)), c.arguments);
        ASSERT_TRUE(program.waitForStarted(10000));
        EXPECT_TRUE(pollWhileRunning(program, [&] { return ignoresFileSizeSignal(program.processId()); }));
        // Asked only; its ending is not under test.
        signalProgram(program, SIGKILL);
        program.waitForFinished();
    }
    ::close(silent);
}

TEST(FileSizeSignal, ProgramsThatEndAtOnceEndByThemselvesWhenNoFileCanBeWritten)
{
    const QTemporaryDir dir;
    const struct {
        const char *program;
        int serverType; // of the requested profile; -1: none
        QStringList arguments;
    } cases[] = {
        {"pwreg", -1, {"add", "HKCU\\Software\\Kestrelby\\Postwarden", "/v", "Probe", "/d", "1", "/f"}},
        {"popsentry", 3, {}}, {"cdosentry", 0, {}}, {"xchgsentry", 1, {}},
        {"startgate", -1, {}}, // no profile yet: it writes RunAtStartup
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.program);
        TempRegistry registry;
        if (c.serverType >= 0) {
            TestProfile profile;
            profile.serverType = c.serverType;
            profile.port = QStringLiteral("1"); // nobody answers there
            profile.user = QStringLiteral("nobody");
            profile.storeFile = dir.filePath(QStringLiteral("store-%1").arg(c.serverType));
            profile.knownIDFile = dir.filePath(QStringLiteral("known-%1").arg(c.serverType));
            writeProfile(profile);
        }
        QProcess program;
        program.setProcessEnvironment(headless());
        limitFileSize(program, 0);
        program.start(programPath(QString::fromLatin1(c.program)), c.arguments);
        ASSERT_TRUE(program.waitForStarted(10000));
        ASSERT_TRUE(program.waitForFinished(20000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << program.readAllStandardError().constData();
    }
}

} // namespace
