// Starting programs, on real processes: the notifier starts the e-mail client named by
// a file name or looked up on PATH, and logs the start only once it happened; a start
// that fails is reported, by the notifier in its log and by the loader on stderr.
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "support/CheckerProfiles.h"
#include "support/MaildirBuilder.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testing_support;
using namespace modRegistryAccess;

namespace {

// Puts small shell scripts in the place of the e-mail client and the notifier, then runs the real
// pwnotify and startgate to see which file they start and what they report. A script leaves a file
// named after itself with ".ran" added, which proves that this very file ran, whatever the log
// claims. makeScript sets the execute bit only on request, so that the same script can also stand
// for a program the system refuses to start.
QString makeScript(const QString &path, const QByteArray &body, bool executable)
{
    writeFile(path, "#!/bin/sh\n" + body);
    QFile::setPermissions(
        path, QFile::ReadOwner | QFile::WriteOwner | (executable ? QFile::ExeOwner : QFileDevice::Permissions()));
    return path;
}

TEST(NotifierClientStart, ByFileOrOnPathAndLoggedOnlyWhenStarted)
{
    TempRegistry registry;
    QTemporaryDir dir;
    MaildirBuilder box(dir.filePath("Maildir"));
    registerMailProfile(QStringLiteral("Office Mail"), {box.root()});
    box.deliver(box.root(), mailMessage({{"From", "ann@example.org"}, {"Subject", "news"}}, "body\n"), true);
    TestProfile profile;
    profile.serverType = 0; // the Maildir checker: unread mail is reported every round
    profile.user = QStringLiteral("Office Mail");
    profile.storeFile = dir.filePath("store");
    profile.request = "";
    writeProfile(profile);
    // Turns on the client start for profile 0; the loop then changes only EClient0 from case to
    // case.
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProfilesKey, "RunEClient0", "1", REG_SZ);

    const QString bin = dir.filePath("bin");
    const QString onPath = makeScript(bin + "/pw-test-client", "touch \"$0.ran\"\n", true);
    // The blank in the name makes sure the value is taken as one path and not split into a program
    // and an argument.
    const QString byName = makeScript(dir.filePath("my client"), "touch \"$0.ran\"\n", true);
    const QString notExecutable = makeScript(dir.filePath("not runnable"), "touch \"$0.ran\"\n", false);
    const struct {
        const char *what;
        QString client; // EClient0
        QString started; // the file that runs; empty: none
        QString logLine;
    } cases[] = {
        {"full name", byName, byName, "client: start " + byName},
        {"bare name on PATH", "pw-test-client", onPath, "client: start " + onPath},
        {"not executable", notExecutable, {}, "client: " + notExecutable + " could not be started: Permission denied"},
        {"bare name nowhere", "pw-no-such-client", {}, "client: profile 0: no e-mail client program pw-no-such-client"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProfilesKey, "EClient0", c.client, REG_SZ);
        QProcess notifier;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Put in front of the inherited PATH, so the bare name resolves to the script in bin while
        // the system's own tools are still found.
        env.insert("PATH", bin + ":" + env.value("PATH"));
        notifier.setProcessEnvironment(env);
        notifier.start(programPath("pwnotify"), {"--once"});
        ASSERT_TRUE(notifier.waitForFinished(20000));
        // A client that cannot be started does not make the round fail: the exit code stays 0 and
        // only the log tells.
        EXPECT_EQ(notifier.exitCode(), 0);
        const QString log = QString::fromUtf8(notifier.readAllStandardOutput());
        EXPECT_TRUE(log.contains("result: profile 0: 1")) << log.toStdString();
        EXPECT_TRUE(log.contains(c.logLine)) << log.toStdString();
        if (c.started.isEmpty()) {
            EXPECT_FALSE(log.contains("client: start")) << log.toStdString();
        } else {
            // The notifier has already ended here, but the client is a process of its own and may
            // not have reached its touch yet, hence the wait.
            EXPECT_TRUE(waitFor([&] { return QFile::exists(c.started + ".ran"); }, 10000));
            QFile::remove(c.started + ".ran");
        }
    }
    // Checked after all rounds, as a refused script must not have run in some other way, such as
    // through a shell.
    EXPECT_FALSE(QFile::exists(notExecutable + ".ran"));
}

TEST(LoaderNotifierStart, AFailedStartIsSaidOnStandardError)
{
    TempRegistry registry;
    QTemporaryDir dir;
    TestProfile profile;
    writeProfile(profile);
    setGlobal(Settings::RunAtStartup, "1");
    const QString notExecutable = makeScript(dir.filePath("notify"), "touch \"$0.ran\"\n", false);
    const QString notAProgram = dir.filePath("garbage");
    writeFile(notAProgram, QByteArray("\x01\x02 not a program\n"));
    // The execute bit gets this file past the permission check, so the start fails on its content
    // instead. The C library's execvp would hand such a file to /bin/sh; the expected "Exec format
    // error" shows that no such fallback takes place.
    QFile::setPermissions(notAProgram, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const struct {
        QString notifier;
        const char *why;
    } cases[] = {{notExecutable, "Permission denied"}, {notAProgram, "Exec format error"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        setInstallationValue(Settings::NotifyPrg, c.notifier);
        const RunResult r = runProgram(programPath("startgate"), {}, 15000);
        // Unlike the notifier with its client, the loader does fail when its one start fails.
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(
            "startgate: the notifier " + QFile::encodeName(c.notifier) + " could not be started: " + c.why))
            << r.err.constData();
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(QFile::exists(notExecutable + ".ran"));
}

} // namespace
