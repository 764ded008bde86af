// A checker started while another instance of it runs ends at once: it checks no
// mailbox, leaves the request set, writes no result and leaves the store file as it was.
// The same for each of the three checkers, run as programs.
#include "common/Settings.h"
#include "platform/core/SingleInstance.h"
#include "support/MaildirCheckerFixture.h"
#include "support/ScriptedPop3Server.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

struct Checker {
    const char *program;
    int serverType;
};

void PrintTo(const Checker &checker, std::ostream *os)
{
    *os << checker.program;
}

class SecondInstance : public MaildirCheckerFixture, public ::testing::WithParamInterface<Checker> {
protected:
    SecondInstance() : MaildirCheckerFixture(QString::fromLatin1(GetParam().program), GetParam().serverType) { }
    // A profile a check would act on: a black-listed message the Maildir checkers would
    // delete, and a POP3 port that would see popsentry's connection. Gives the message's id.
    QString writeAProfileToActOn()
    {
        const QString id = box.deliver(box.root(),
            mailMessage({{"From", "win@spam.example"}, {"Subject", "prize"}}, "x\n"), true, {},
            QDateTime(QDate(2026, 3, 14), QTime(9, 0)));
        setLocalBlackList({{"spam.example", ""}});
        profile.port = QString::number(pop3.port());
        profile.password = QStringLiteral("p");
        writeProfile(profile);
        return id;
    }
    ScriptedServer pop3{{send("+OK hi\r\n"), Step{Step::Listen, {}, 0}}};
};

TEST_P(SecondInstance, EndsAtOnceAndTouchesNothing)
{
    const QString id = writeAProfileToActOn();

    pw::SingleInstance first(QString::fromLatin1(GetParam().program));
    ASSERT_TRUE(first.holdsLock());
    const RunResult r = run();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
    EXPECT_EQ(flashValue(Settings::DoIt, 0), "1");
    EXPECT_EQ(flashValue(Settings::MailBox, 0), "<missing>");
    EXPECT_EQ(readFile(profile.storeFile), "stale line\r\n");
    EXPECT_FALSE(MaildirBuilder::fileOf(box.root(), id).isEmpty());
    EXPECT_TRUE(pop3.received().isEmpty());
}

TEST_P(SecondInstance, HelpPrintsTheUsageAndChecksNothing)
{
    // --help leaves the profile alone.
    const QString id = writeAProfileToActOn();

    for (const char *help : {"--help", "-h"}) {
        SCOPED_TRACE(help);
        const RunResult r
            = runProgram(programPath(QString::fromLatin1(GetParam().program)), {QString::fromLatin1(help)});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.out.startsWith(QByteArray("Usage: ") + GetParam().program + "\n")) << r.out.constData();
        EXPECT_EQ(flashValue(Settings::DoIt, 0), "1"); // the request is still open
        EXPECT_EQ(readFile(profile.storeFile), "stale line\r\n");
        EXPECT_FALSE(MaildirBuilder::fileOf(box.root(), id).isEmpty());
        EXPECT_TRUE(pop3.received().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Checkers, SecondInstance,
    ::testing::Values(Checker{"popsentry", 3}, Checker{"cdosentry", 0}, Checker{"xchgsentry", 1}),
    [](const ::testing::TestParamInfo<Checker> &test) { return std::string(test.param.program); });

} // namespace
