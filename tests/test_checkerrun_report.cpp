// Each checker run as a program reports a profile's result under Flash: MailBox<n> and
// the reset of DoIt<n> together. While another program keeps the hive busy beyond the
// registry's wait, neither is written: the request stays set, the old result with it,
// as when a checker ends before it reports; the next run reports both.
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "support/HiveWriteLock.h"
#include "support/MaildirCheckerFixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace testing_support;

namespace {

struct Checker {
    const char *program;
    int serverType;
    const char *result; // MailBox0 after a check of the one message (popsentry: no server)
};

class CheckerReportTest : public ::testing::TestWithParam<Checker> { };

TEST_P(CheckerReportTest, ARefusedReportLeavesTheRequestSetAndTheOldResult)
{
    const Checker &c = GetParam();
    TempRegistry registry;
    QTemporaryDir dir;
    MaildirBuilder box(dir.filePath("Maildir"));
    registerMailProfile(kMailProfile, {box.root()});
    box.deliver(box.root(), mailMessage({{"From", "ann@example.org"}, {"Subject", "s"}}, "Hi\n"), true);
    TestProfile profile;
    profile.serverType = c.serverType;
    profile.confName = QStringLiteral("Office");
    profile.user = c.serverType == 3 ? QStringLiteral("user") : kMailProfile;
    profile.password = QStringLiteral("secret");
    profile.mapiPassword = QString();
    profile.storeFile = dir.filePath("store.tmp");
    profile.knownIDFile = dir.filePath("known.tmp");
    {
        // A port where nobody listens: popsentry's check fails at once (-1).
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length), 0);
        ::close(fd);
        profile.port = QString::number(ntohs(address.sin_port));
    }
    writeProfile(profile);
    modRegistryAccess::vRegSetKeyValue(modRegistryAccess::HKEY_CURRENT_USER, Settings::strFlashKey,
        Settings::numbered(Settings::MailBox, 0), "7", modRegistryAccess::REG_SZ);

    QProcess checker;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PW_FAULT_AT"), QStringLiteral("checker-report:STOP"));
    checker.setProcessEnvironment(env);
    checker.start(programPath(QString::fromLatin1(c.program)), {});
    ASSERT_TRUE(checker.waitForStarted());
    ASSERT_TRUE(waitUntilStopped(checker)) << checker.readAllStandardError().constData();
    {
        // Held from here until the checker has given up: its wait is 10 s. A checker that
        // writes the two values one after the other would wait once more for the second;
        // the hive is given back 13 s on, which such a second write would then get.
        HiveWriteLock busy(registry.folder());
        ASSERT_TRUE(busy.held());
        ASSERT_TRUE(signalProgram(checker, SIGCONT));
        QElapsedTimer clock;
        clock.start();
        while (checker.state() == QProcess::Running && clock.elapsed() < 13000)
            checker.waitForFinished(50);
    }
    ASSERT_TRUE(checker.state() == QProcess::NotRunning || checker.waitForFinished(20000));
    EXPECT_EQ(checker.exitCode(), 0);
    EXPECT_EQ(flashValue(Settings::DoIt, 0), "1");
    EXPECT_EQ(flashValue(Settings::MailBox, 0), "7");

    // The next run reports both.
    const RunResult r = runProgram(programPath(QString::fromLatin1(c.program)), {});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(flashValue(Settings::MailBox, 0), c.result);
    EXPECT_EQ(flashValue(Settings::DoIt, 0), "0");
}

INSTANTIATE_TEST_SUITE_P(Checkers, CheckerReportTest,
    ::testing::Values(Checker{"popsentry", 3, "-1"}, Checker{"cdosentry", 0, "1"}, Checker{"xchgsentry", 1, "1"}),
    [](const ::testing::TestParamInfo<Checker> &param) { return std::string(param.param.program); });

} // namespace
