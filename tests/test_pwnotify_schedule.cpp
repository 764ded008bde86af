// The notifier's daemon mode in-process, on a clock of the test's own and a real
// registry. The checkers, the pop-up and the e-mail client are stand-ins that the test
// ends when it chooses, after writing what the real program would write: only so can
// a test decide when a checker runs and what it left. The real programs are run by
// test_e2e_pwnotify and test_newmailpane_box_display.
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "notifier/Notifier.h"
#include "support/CheckerProfiles.h"
#include "support/HiveWriteLock.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <vector>

using namespace pwnotify;
using namespace testing_support;
using namespace modRegistryAccess;

namespace {

struct Start {
    QString program; // file name without the folder
    QStringList arguments;
    std::function<void(const ProgramEnd &)> ended;
    bool running = true;
};

class RecordingStarter : public ProgramStarter {
public:
    qint64 start(
        const QString &program, const QStringList &arguments, std::function<void(const ProgramEnd &)> ended) override
    {
        starts.push_back({QFileInfo(program).fileName(), arguments, std::move(ended)});
        return 1000 + static_cast<qint64>(starts.size());
    }
    bool startDetached(const QString &program, QString *) override
    {
        detached.push_back(program);
        return true;
    }

    int count(const QString &program) const
    {
        int n = 0;
        for (const Start &s : starts)
            n += s.program == program;
        return n;
    }
    int runningCount(const QString &program) const
    {
        int n = 0;
        for (const Start &s : starts)
            n += s.program == program && s.running;
        return n;
    }
    // Ends the running instance of the program, as `how` says.
    void end(const QString &program, const QString &how = QStringLiteral("exit status 0"))
    {
        for (Start &s : starts) {
            if (s.program == program && s.running) {
                s.running = false;
                s.ended(ProgramEnd{true, how});
                return;
            }
        }
        ADD_FAILURE() << "no running " << program.toStdString();
    }

    std::vector<Start> starts;
    QStringList detached;
};

class NotifierScheduleTest : public ::testing::Test {
protected:
    NotifierScheduleTest() { vRegCreateKey(HKEY_CURRENT_USER, Settings::strProductKey); }

    // An enabled profile of the server type, checked every whTime seconds.
    void addProfile(int n, int serverType, const QString &whTime)
    {
        TestProfile p;
        p.number = n;
        p.serverType = serverType;
        p.confName = QStringLiteral("P%1").arg(n);
        p.storeFile = dir.filePath(QStringLiteral("store%1").arg(n));
        p.request = QString();
        writeProfile(p);
        setProfile(n, Settings::WhTime, whTime);
    }
    void setProfile(int n, const char *name, const QString &value)
    {
        vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProfilesKey, Settings::numbered(name, n), value, REG_SZ);
    }
    void setFlash(const char *name, int n, const QString &value)
    {
        vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strFlashKey, Settings::numbered(name, n), value, REG_SZ);
    }
    // What a checker writes after a check: the result, then the reset request.
    void report(int n, const QString &result)
    {
        setFlash(Settings::MailBox, n, result);
        setFlash(Settings::DoIt, n, QStringLiteral("0"));
    }
    void at(int seconds)
    {
        now = start.addSecs(seconds);
        notifier.tick();
    }

    TempRegistry registry;
    QTemporaryDir dir;
    const QDateTime start = QDateTime(QDate(2026, 12, 1), QTime(8, 0), QTimeZone::utc());
    QDateTime now = start;
    RecordingStarter starter;
    Notifier notifier{false, starter, [this] { return now; }};
};

TEST_F(NotifierScheduleTest, ChecksAtTheIntervalsWithAThirtySecondFloor)
{
    addProfile(0, 3, QStringLiteral("60"));
    addProfile(1, 3, QStringLiteral("10")); // below the floor: every 30 s
    notifier.start();
    EXPECT_EQ(flashValue(Settings::DoIt, 0), "<missing>"); // no CheckAtStartup: one interval first
    EXPECT_EQ(starter.starts.size(), 0u);

    at(29);
    EXPECT_EQ(starter.starts.size(), 0u);
    at(30);
    EXPECT_EQ(flashValue(Settings::DoIt, 1), "1");
    EXPECT_EQ(flashValue(Settings::DoIt, 0), "<missing>");
    ASSERT_EQ(starter.count("popsentry"), 1);
    EXPECT_EQ(starter.starts[0].arguments, QStringList());
    report(1, QStringLiteral("0"));
    starter.end("popsentry");

    at(59);
    EXPECT_EQ(starter.count("popsentry"), 1);
    at(60); // both due: one start for both requests
    EXPECT_EQ(flashValue(Settings::DoIt, 0), "1");
    EXPECT_EQ(flashValue(Settings::DoIt, 1), "1");
    EXPECT_EQ(starter.count("popsentry"), 2);
    report(0, QStringLiteral("0"));
    report(1, QStringLiteral("0"));
    starter.end("popsentry");
    at(89);
    EXPECT_EQ(starter.count("popsentry"), 2);
    at(90);
    EXPECT_EQ(flashValue(Settings::DoIt, 1), "1");
    EXPECT_EQ(flashValue(Settings::DoIt, 0), "0");
    EXPECT_EQ(starter.count("popsentry"), 3);
}

// The request of a --once round cannot be written (another writer keeps the hive busy):
// the log says why, no checker is started for it, and no result is reported for a check
// that never ran. Before, the log said "result: profile 0: 0".
TEST_F(NotifierScheduleTest, OnceLogsARequestThatCouldNotBeWritten)
{
    addProfile(0, 3, QStringLiteral("300"));
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strFlashKey);
    RecordingStarter ownStarter;
    Notifier once(true, ownStarter, [this] { return now; });
    testing::internal::CaptureStdout();
    {
        HiveWriteLock other(registry.folder());
        ASSERT_TRUE(other.held());
        RegistryBusyTimeout shortWait(std::chrono::milliseconds(100));
        once.start();
    }
    if (ownStarter.runningCount("popsentry") > 0)
        ownStarter.end("popsentry");
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("request: profile 0 (P0) could not be written: The registry is busy"), std::string::npos) << log;
    EXPECT_EQ(log.find("result: profile 0"), std::string::npos) << log;
    EXPECT_EQ(ownStarter.count("popsentry"), 0);
    EXPECT_EQ(flashValue(Settings::DoIt, 0), "<missing>");
}

TEST_F(NotifierScheduleTest, CheckAtStartupRequestsEveryProfileAtOnce)
{
    const struct {
        const char *value; // "" leaves it missing
        int startsAtOnce;
    } cases[] = {{"1", 1}, {"True", 1}, {"-1", 1}, {"0", 0}, {"", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        TempRegistry own;
        RecordingStarter ownStarter;
        Notifier daemon(false, ownStarter, [this] { return now; });
        vRegCreateKey(HKEY_CURRENT_USER, Settings::strProductKey);
        addProfile(0, 0, QStringLiteral("300"));
        addProfile(1, 1, QStringLiteral("300"));
        if (*c.value)
            setGlobal(Settings::CheckAtStartup, QString::fromLatin1(c.value));
        daemon.start();
        EXPECT_EQ(ownStarter.count("cdosentry"), c.startsAtOnce);
        EXPECT_EQ(ownStarter.count("xchgsentry"), c.startsAtOnce);
        EXPECT_EQ(flashValue(Settings::DoIt, 0), c.startsAtOnce ? "1" : "<missing>");
    }
}

TEST_F(NotifierScheduleTest, ARequestMadeWhileItsCheckerRunsStartsItAgainAfterwards)
{
    addProfile(0, 3, QStringLiteral("30"));
    addProfile(1, 3, QStringLiteral("40"));
    notifier.start();
    at(30);
    ASSERT_EQ(starter.runningCount("popsentry"), 1);
    at(40); // profile 1 is due while popsentry still runs
    EXPECT_EQ(flashValue(Settings::DoIt, 1), "1");
    EXPECT_EQ(starter.count("popsentry"), 1); // never two at once
    report(0, QStringLiteral("2"));
    starter.end("popsentry");
    EXPECT_EQ(starter.count("popsentry"), 2);
    EXPECT_EQ(starter.runningCount("popsentry"), 1);
    report(1, QStringLiteral("0"));
    starter.end("popsentry");
    EXPECT_EQ(starter.count("popsentry"), 2);
}

TEST_F(NotifierScheduleTest, ARequestThatStayedSetIsMadeAgainAtItsNextTurn)
{
    // A closed dial-up gate, and a checker that ended before it reported: both leave
    // the request set and no fresh result.
    addProfile(0, 3, QStringLiteral("30"));
    setProfile(0, Settings::RASDependent, QStringLiteral("1"));
    notifier.start();
    at(30);
    ASSERT_EQ(starter.count("popsentry"), 1);
    starter.end("popsentry"); // gate closed: DoIt0 stays "1"
    EXPECT_EQ(flashValue(Settings::DoIt, 0), "1");
    at(59);
    EXPECT_EQ(starter.count("popsentry"), 1);
    at(60);
    EXPECT_EQ(starter.count("popsentry"), 2);
    starter.end("popsentry"); // ended again without a result
    at(90);
    EXPECT_EQ(starter.count("popsentry"), 3);
    // The gate is open now: the check reports and no pop-up is due for 0 messages.
    report(0, QStringLiteral("0"));
    starter.end("popsentry");
    EXPECT_EQ(starter.count("newmailpane"), 0);
    at(120);
    EXPECT_EQ(starter.count("popsentry"), 4);
}

TEST_F(NotifierScheduleTest, TheClientRequestOfThePopupStartsTheClientAndIsReset)
{
    const QString client = dir.filePath(QStringLiteral("mail client"));
    writeFile(client, "#!/bin/sh\n");
    const struct {
        const char *runClient; // what the pop-up left in RunClnt0
        int clientStarts;
        const char *after;
    } cases[] = {{"1", 1, "0"}, {"0", 0, "0"}};
    int checks = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.runClient);
        if (checks == 0) {
            addProfile(0, 3, QStringLiteral("30"));
            setProfile(0, Settings::PopupWin, QStringLiteral("1"));
            setProfile(0, Settings::EClient, client);
            notifier.start();
        }
        starter.detached.clear();
        at(30 * ++checks);
        report(0, QStringLiteral("3"));
        starter.end("popsentry");
        ASSERT_EQ(starter.runningCount("newmailpane"), 1);
        EXPECT_EQ(starter.starts.back().arguments, QStringList{QStringLiteral("0")});
        EXPECT_TRUE(starter.detached.isEmpty()); // RunEClient0 is off
        setFlash(Settings::RunClnt, 0, QString::fromLatin1(c.runClient));
        starter.end("newmailpane");
        EXPECT_EQ(starter.detached.size(), c.clientStarts);
        if (c.clientStarts) {
            EXPECT_EQ(starter.detached.value(0), client);
        }
        EXPECT_EQ(flashValue(Settings::RunClnt, 0), c.after);
    }
}

TEST_F(NotifierScheduleTest, NoSecondPopupWhileTheFirstIsOpen)
{
    addProfile(0, 3, QStringLiteral("30"));
    setProfile(0, Settings::PopupWin, QStringLiteral("1"));
    notifier.start();
    for (int round = 1; round <= 2; ++round) {
        at(30 * round);
        report(0, QStringLiteral("1"));
        starter.end("popsentry");
    }
    EXPECT_EQ(starter.count("newmailpane"), 1);
    starter.end("newmailpane");
    at(90);
    report(0, QStringLiteral("1"));
    starter.end("popsentry");
    EXPECT_EQ(starter.count("newmailpane"), 2);
}

// The log says how a started program ended: a pop-up that crashed or failed is not
// "closed".
TEST_F(NotifierScheduleTest, TheLogSaysHowAStartedProgramEnded)
{
    addProfile(0, 3, QStringLiteral("30"));
    setProfile(0, Settings::PopupWin, QStringLiteral("1"));
    notifier.start();
    const struct {
        const char *checkerEnd;
        const char *popupEnd;
        const char *checkerLine;
        const char *popupLine;
    } cases[] = {
        {"exit status 0", "exit status 0", "checker: popsentry ended: exit status 0",
            "popup: profile 0 closed (exit status 0)"},
        {"exit status 0", "signal 6 (Aborted)", "checker: popsentry ended: exit status 0",
            "popup: profile 0 ended: signal 6 (Aborted)"},
        {"signal 11 (Segmentation fault)", "exit status 1", "checker: popsentry ended: signal 11 (Segmentation fault)",
            "popup: profile 0 ended: exit status 1"},
    };
    int round = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.popupEnd);
        testing::internal::CaptureStdout();
        at(30 * ++round);
        report(0, QStringLiteral("1"));
        starter.end("popsentry", QString::fromLatin1(c.checkerEnd));
        starter.end("newmailpane", QString::fromLatin1(c.popupEnd));
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find(c.checkerLine), std::string::npos) << log;
        EXPECT_NE(log.find(c.popupLine), std::string::npos) << log;
        if (std::string(c.popupEnd) != "exit status 0") {
            EXPECT_EQ(log.find("closed"), std::string::npos) << log;
        }
    }
}

} // namespace
