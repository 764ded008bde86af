// boxglance run as a program: its command-line forms, the error box on standard
// error without a display, one instance at a time, and ending on SIGTERM, also in the
// middle of a POP3 session.
#include "common/Settings.h"
#include "platform/core/SingleInstance.h"
#include "support/CheckerProfiles.h"
#include "support/Dovecot.h"
#include "support/MaildirBuilder.h"
#include "support/ScriptedPop3Server.h"
#include "support/TestSupport.h"
#include "test_boxglance_fixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

using namespace testing_support;
using namespace boxglance_test;

namespace {

TEST(BoxglanceProgram, CommandLineFormsAndTheErrorBox)
{
    TempRegistry registry;
    writeProfiles(3);
    struct Case {
        QStringList arguments;
        QByteArray err;
    } const cases[] = {
        {{"/PROFILE:3"}, "ERROR!: boxglance error #432AF1\n"},
        {{"/profile:9"}, "ERROR!: boxglance error #432AF1\n"},
        {{"/PROFILE:2"}, ""}, // a type it does not read: ends without a word
        {{"/PROFILE:2x"}, ""},
        {{"/PROFILE:", "-1"}, ""},
    };
    for (const Case &c : cases) {
        const RunResult r = runProgram(programPath("boxglance"), c.arguments, 20000);
        EXPECT_EQ(r.exitCode, 0) << c.arguments.join(' ').toStdString();
        // The program's own lines only: Qt's platform notes are not boxes.
        QByteArray boxLines;
        for (const QByteArray &line : r.err.split('\n'))
            if (line.startsWith("ERROR!:"))
                boxLines += line + '\n';
        EXPECT_EQ(boxLines, c.err) << c.arguments.join(' ').toStdString() << r.err.constData();
    }
}

TEST(BoxglanceProgram, SecondInstanceEndsAtOnceWithoutAWord)
{
    TempRegistry registry;
    writeProfiles(3);
    pw::SingleInstance first(QStringLiteral("boxglance"));
    ASSERT_TRUE(first.holdsLock());
    const RunResult r = runProgram(programPath("boxglance"), {"/PROFILE:9"}, 20000);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(r.err.contains("#432AF1")) << r.err.constData();
}

TEST(BoxglanceProgram, SigtermClosesTheListedWindow)
{
    TempRegistry registry;
    MailboxLease mailbox;
    mailbox.deliver("From: a@example.org\r\nSubject: hi\r\n\r\nbody\r\n");
    const TestProfile p = profileFor(mailbox);
    writeProfile(p);

    QProcess process;
    process.start(programPath("boxglance"), {"/PROFILE:0"});
    ASSERT_TRUE(process.waitForStarted(10000));
    // Still running with its window: no box, no end.
    EXPECT_FALSE(process.waitForFinished(1500));
    signalProgram(process, SIGTERM);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_FALSE(process.readAllStandardError().contains("!:"));
    EXPECT_EQ(pop3MessageCount(mailbox.user(), mailbox.password()), 1);
}

TEST(BoxglanceProgram, SigtermDuringASessionEndsItAtTheNextReply)
{
    TempRegistry registry;
    // The server answers USER late; the signal comes meanwhile.
    ScriptedServer slow({send("+OK ready\r\n"), expect("USER u"), Step{Step::Send, "", 2000}, send("+OK\r\n")});
    writeScriptedProfile(slow.port());

    QProcess process;
    process.start(programPath("boxglance"), {"/PROFILE:0"});
    ASSERT_TRUE(process.waitForStarted(10000));
    // The signal comes while the server holds back its answer to USER.
    ASSERT_TRUE(pollWhileRunning(process, [&] { return slow.received().contains("USER u"); }));
    signalProgram(process, SIGTERM);
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(process.waitForFinished(15000));
    EXPECT_EQ(process.exitCode(), 0);
    // Ended at the reply, long before the thirty seconds of a silent server.
    EXPECT_LT(timer.elapsed(), 8000);
    const QByteArray err = process.readAllStandardError();
    EXPECT_FALSE(err.contains("!:")) << err.constData();
    // Nothing after USER: no password, no commands.
    EXPECT_FALSE(slow.received().contains("PASS p")) << slow.received().join(" / ").constData();
}

// A server that falls silent: the end signal ends the wait at once rather than at its
// thirty-second time-out (whose box would say "POP3 timeout!"), and the link goes
// without "Quit ".
TEST(BoxglanceProgram, SigtermWhileAServerIsSilentEndsTheWaitAtOnce)
{
    const struct {
        const char *what;
        std::vector<Step> script;
        QByteArray lastCommand;
    } cases[] = {
        {"after USER", {send("+OK ready\r\n"), expect("USER u"), Step{Step::Listen, {}, 0}}, "USER u"},
        {"after TOP",
            {send("+OK ready\r\n"), expect("USER u"), send("+OK\r\n"), expect("PASS p"), send("+OK\r\n"),
                expect("LIST"), send("+OK 1 messages\r\n1 120\r\n.\r\n"), expect("TOP 1 0"), Step{Step::Listen, {}, 0}},
            "TOP 1 0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempRegistry registry;
        ScriptedServer silent(c.script);
        writeScriptedProfile(silent.port());

        QProcess process;
        process.start(programPath("boxglance"), {"/PROFILE:0"});
        ASSERT_TRUE(process.waitForStarted(10000));
        ASSERT_TRUE(waitFor(
            [&] { return !silent.received().isEmpty() && silent.received().constLast() == c.lastCommand; }, 15000));
        ASSERT_TRUE(signalProgram(process, SIGTERM));
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        const QByteArray err = process.readAllStandardError();
        EXPECT_FALSE(err.contains("POP3 timeout!")) << err.constData();
        ASSERT_TRUE(silent.waitDone());
        EXPECT_EQ(silent.received().constLast(), c.lastCommand) << "nothing after it, no \"Quit \" either";
    }
}

// The README's command, as it stands there, on a Maildir profile whose only message is
// black-listed: the browser deletes it, says the mailbox is empty and ends.
TEST(BoxglanceProgram, ReadmeCommandReadsTheProfile)
{
    const QStringList lines = QString::fromUtf8(readFile(QStringLiteral(PW_SOURCE_DIR "/README.md"))).split('\n');
    const qsizetype heading = lines.indexOf(QStringLiteral("## Browsing a mailbox"));
    ASSERT_GE(heading, 0);
    ASSERT_EQ(lines.value(heading + 2), "```sh");
    const QString command = lines.value(heading + 3);
    ASSERT_TRUE(command.startsWith("boxglance /PROFILE:0")) << command.toStdString();

    TempRegistry registry;
    QTemporaryDir dir;
    MaildirBuilder box(dir.filePath("Maildir"));
    const QString id
        = box.deliver(box.root(), mailMessage({{"From", "win@spam.example"}, {"Subject", "Prize"}}, "x\n"), true);
    registerMailProfile(QStringLiteral("Mail"), {box.root()});
    TestProfile p;
    p.serverType = 0;
    p.user = QStringLiteral("Mail");
    writeProfile(p);
    setLocalBlackList({{QStringLiteral("spam.example"), QString()}});

    QProcess shell;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", QStringLiteral(PW_BIN_DIR) + ':' + env.value("PATH"));
    shell.setProcessEnvironment(env);
    shell.start("bash", {"-euo", "pipefail", "-c", command});
    ASSERT_TRUE(shell.waitForFinished(30000));
    EXPECT_EQ(shell.exitCode(), 0);
    EXPECT_TRUE(shell.readAllStandardError().contains("No messages in this mailbox."));
    EXPECT_TRUE(MaildirBuilder::fileOf(box.root(), id).isEmpty());
}

// Settings that cannot be read are said once, by the registry layer, and are no
// profile number beyond the last.
TEST(BoxglanceProgram, DamagedSettingsAreSaidOnceAndNoProfileErrorFollows)
{
    TempRegistry registry;
    // Written by pwreg, so the values are in the hive file itself; enough pages that the
    // damage meets them.
    const QString product = QStringLiteral("HKCU\\Software\\Kestrelby\\Postwarden");
    ASSERT_EQ(runProgram(programPath("pwreg"), {"add", product, "/v", "ConfNumber", "/d", "3", "/f"}).exitCode, 0);
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(runProgram(programPath("pwreg"),
                      {"add", product + "\\Profiles", "/v", QStringLiteral("Filler%1").arg(i), "/d",
                          QString(300, QLatin1Char(static_cast<char>('a' + i % 26))), "/f"})
                      .exitCode,
            0);
    const QString hive = registry.folder() + "/HKEY_CURRENT_USER.db";
    QFile f(hive);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_GT(f.size(), 16384);
    ASSERT_TRUE(f.seek(0));
    f.write(QByteArray(4096, 'x'));
    f.close();
    const RunResult r = runProgram(programPath("boxglance"), {"/PROFILE:0"}, 20000);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err.count("cannot be read"), 1) << r.err.constData();
    EXPECT_FALSE(r.err.contains("#432AF1")) << r.err.constData();
}

} // namespace
