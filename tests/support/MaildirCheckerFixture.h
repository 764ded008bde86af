// A checker of Maildir stores run as a program: a mail profile over one Maildir, a
// profile of the suite that checks it, and a run of the checker.
#pragma once

#include "support/CheckerProfiles.h"
#include "support/MaildirBuilder.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>

namespace testing_support {

inline const QString kMailProfile = QStringLiteral("Office Mail");

class MaildirCheckerFixture : public ::testing::Test {
protected:
    MaildirCheckerFixture(const QString &program, int serverType) : box(dir.filePath("Maildir")), m_program(program)
    {
        registerMailProfile(kMailProfile, {box.root()});
        profile.serverType = serverType;
        profile.confName = QStringLiteral("Office");
        profile.user = kMailProfile;
        profile.storeFile = dir.filePath("store.tmp");
        profile.knownIDFile = dir.filePath("known.tmp");
        writeFile(profile.storeFile, "stale line\r\n");
    }

    RunResult run()
    {
        const RunResult r = runProgram(programPath(m_program), {});
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        return r;
    }
    // Runs the checker stopping itself at every step (PW_FAULT_AT "<step>:STOP"):
    // atStop(k) runs while it is stopped for the k-th time (from 1), then it goes on.
    // Gives the number of stops as the run's output.
    RunResult runStoppingAt(const QString &step, const std::function<void(int)> &atStop)
    {
        QProcess checker;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PW_FAULT_AT"), step + QStringLiteral(":STOP"));
        checker.setProcessEnvironment(env);
        checker.start(programPath(m_program), {});
        EXPECT_TRUE(checker.waitForStarted());
        int stops = 0;
        QElapsedTimer clock;
        clock.start();
        while (checker.state() == QProcess::Running && clock.elapsed() < 25000) {
            if (isStopped(checker)) {
                atStop(++stops);
                // Woken at once: a later look finds it running or at its next stop.
                signalProgram(checker, SIGCONT);
            } else {
                checker.waitForFinished(2);
            }
        }
        EXPECT_EQ(checker.state(), QProcess::NotRunning);
        RunResult r;
        r.exitCode = checker.exitCode();
        r.out = QByteArray::number(stops);
        r.err = checker.readAllStandardError();
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        return r;
    }

    // Requests the profile again and runs the checker.
    RunResult rerun()
    {
        profile.request = QStringLiteral("1");
        writeProfile(profile);
        return run();
    }

    TempRegistry registry;
    QTemporaryDir dir;
    MaildirBuilder box;
    TestProfile profile;

private:
    QString m_program;
};

} // namespace testing_support
