// The newmailpane program itself, on the offscreen platform: it lists a store written
// by the common writer, is ended by a signal as by its close box, and leaves the
// listed identifiers in the known-ID file.
#include "test_newmailpane_fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <csignal>

using namespace newmailpane_test;

namespace {

class ProgramTest : public PopupFixture {
protected:
    // Waits, bounded, until the pop-up has written its start value.
    bool waitForStart(int n)
    {
        return testing_support::waitFor([this, n] { return flashValue(Settings::RunClnt, n) == "0"; }, 15000);
    }
};

TEST_F(ProgramTest, EndSignalsCloseTheWindowAsItsCloseBoxDoes)
{
    const int signals_[] = {SIGTERM, SIGINT, SIGHUP};
    for (int sig : signals_) {
        SCOPED_TRACE(sig);
        makeProfile(3, QStringLiteral("Home"), 3,
            {record("<id-1@example.org>", "ann@example.org", "first", QDateTime(QDate(2025, 6, 1), QTime(9, 0))),
                record("uidl-2", "bob@example.org", "second", QDateTime(QDate(2026, 1, 2), QTime(10, 0)), true),
                record("uidl-3", "cy@example.org", "third", QDateTime(QDate(2024, 3, 4), QTime(11, 0)))});
        setMachine(Settings::ExtWarning, QStringLiteral("1"));
        modRegistryAccess::vRegCreateKey(HKEY_CURRENT_USER, Settings::strFlashKey);
        modRegistryAccess::vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strFlashKey,
            Settings::numbered(Settings::RunClnt, 3), QStringLiteral("1"), REG_SZ);

        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(testing_support::programPath(QStringLiteral("newmailpane")), {QStringLiteral("3")});
        ASSERT_TRUE(p.waitForStarted(10000));
        ASSERT_TRUE(waitForStart(3));
        // The window is still open: nothing is recorded before it closes.
        EXPECT_EQ(testing_support::readFile(knownFile(3)), "");
        ASSERT_TRUE(testing_support::signalProgram(p, sig));
        ASSERT_TRUE(p.waitForFinished(15000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_EQ(testing_support::readFile(knownFile(3)), "\"<id-1@example.org>\"\r\n\"uidl-2\"\r\n\"uidl-3\"\r\n");
        EXPECT_EQ(flashValue(Settings::RunClnt, 3), "0");
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_TRUE(err.contains("ATTENTION!: Your mail box contains one or several messages")) << err.toStdString();
    }
}

// A number that names no profile: no window, and no start value of a profile that is
// not there. The last profile's number still opens its pop-up.
TEST_F(ProgramTest, ANumberOfNoProfileEndsWithoutWindowOrValue)
{
    makeProfile(0, QStringLiteral("Home"), 3, {});
    makeProfile(1, QStringLiteral("Work"), 3, {});
    modRegistryAccess::vRegCreateKey(HKEY_CURRENT_USER, Settings::strFlashKey);
    const struct {
        const char *argument;
        int number;
    } cases[] = {{"99", 99}, {"-1", -1}, {"2", 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.argument);
        const testing_support::RunResult r = testing_support::runProgram(
            testing_support::programPath(QStringLiteral("newmailpane")), {QString::fromLatin1(c.argument)}, 15000);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains("newmailpane: no profile " + QByteArray::number(c.number))) << r.err.constData();
        EXPECT_EQ(flashValue(Settings::RunClnt, c.number), "");
    }
    QProcess p;
    p.start(testing_support::programPath(QStringLiteral("newmailpane")), {QStringLiteral("1")});
    ASSERT_TRUE(p.waitForStarted(10000));
    EXPECT_TRUE(waitForStart(1));
    ASSERT_TRUE(testing_support::signalProgram(p, SIGTERM));
    ASSERT_TRUE(p.waitForFinished(15000));
    EXPECT_EQ(p.exitCode(), 0);
}

} // namespace

namespace {

// A step of the start that fails does not stop the others (the window still comes up
// and writes its start value), and the pop-up says on standard error what went wrong.
TEST_F(ProgramTest, AFailedStepOfTheStartIsSaidAndTheRestRuns)
{
    makeProfile(0, QStringLiteral("Home"), 3, {});
    // The store named is a folder: reading it fails.
    QFile::remove(storeFile(0));
    ASSERT_TRUE(QDir().mkpath(storeFile(0)));
    modRegistryAccess::vRegCreateKey(HKEY_CURRENT_USER, Settings::strFlashKey);

    QProcess p;
    p.start(testing_support::programPath(QStringLiteral("newmailpane")), {QStringLiteral("0")});
    ASSERT_TRUE(p.waitForStarted(10000));
    ASSERT_TRUE(waitForStart(0));
    ASSERT_TRUE(testing_support::signalProgram(p, SIGTERM));
    ASSERT_TRUE(p.waitForFinished(15000));
    EXPECT_EQ(p.exitCode(), 0);
    const QByteArray err = p.readAllStandardError();
    EXPECT_TRUE(err.contains("newmailpane: start: run-time error ")) << err.constData();
}

} // namespace
