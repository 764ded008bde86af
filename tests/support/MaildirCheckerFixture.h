// A checker of Maildir stores run as a program: a mail profile over one Maildir, a
// profile of the suite that checks it, and a run of the checker.
#pragma once

#include "support/CheckerProfiles.h"
#include "support/MaildirBuilder.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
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
