// cdosentry's save of the known-ID list, run as a program on a real Maildir: killed
// inside the save it leaves the former list whole (no message is reported twice), and
// identifiers the pop-up appends while the check runs are kept.
#include "common/Settings.h"
#include "platform/files/FileLock.h"
#include "support/MaildirCheckerFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

class CdoSentryKnownIDsTest : public MaildirCheckerFixture {
protected:
    CdoSentryKnownIDsTest() : MaildirCheckerFixture(QStringLiteral("cdosentry"), 0) { }

    QString deliver(const QByteArray &subject)
    {
        return box.deliver(box.root(), mailMessage({{"From", "ann@example.org"}, {"Subject", subject}}, "Hi\n"), true);
    }
    static QByteArray quoted(const QStringList &ids)
    {
        QByteArray out;
        for (const QString &id : ids)
            out += '"' + id.toUtf8() + "\"\r\n";
        return out;
    }
    void start(QProcess &checker, const QString &fault = {})
    {
        profile.request = QStringLiteral("1");
        writeProfile(profile);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!fault.isEmpty())
            env.insert(QStringLiteral("PW_FAULT_AT"), fault);
        checker.setProcessEnvironment(env);
        checker.start(programPath(QStringLiteral("cdosentry")), {});
        ASSERT_TRUE(checker.waitForStarted());
    }
    QStringList filesBesideTheList() const
    {
        return QDir(dir.path())
            .entryList({QFileInfo(profile.knownIDFile).fileName() + QStringLiteral("*")}, QDir::Files | QDir::Hidden);
    }
};

TEST_F(CdoSentryKnownIDsTest, KilledInsideTheSaveLeavesTheFormerListAndNothingIsReportedAgain)
{
    const QString a = deliver("first");
    const QString b = deliver("second");
    profile.checkMode = 1;
    const QByteArray former = quoted({a, QStringLiteral("gone.M1P1.host"), b});
    writeFile(profile.knownIDFile, former);

    QProcess killed;
    start(killed, QStringLiteral("replace-temp"));
    ASSERT_TRUE(killed.waitForFinished(20000));
    ASSERT_EQ(killed.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(readFile(profile.knownIDFile), former);

    // The next check knows both messages still, and tidies up.
    rerun();
    EXPECT_EQ(flashValue(Settings::MailBox, 0), "0");
    EXPECT_EQ(readFile(profile.knownIDFile), quoted({a, b}));
    EXPECT_EQ(filesBesideTheList(), QStringList{QFileInfo(profile.knownIDFile).fileName()});
}

TEST_F(CdoSentryKnownIDsTest, IdentifiersThePopupAppendsDuringTheCheckAreKept)
{
    const QString a = deliver("first");
    deliver("second");
    profile.checkMode = 1;
    writeFile(profile.knownIDFile, quoted({a}));
    const QByteArray staleStore = readFile(profile.storeFile);

    // The pop-up holds the list while the check runs, and appends once the checker
    // (its store written) waits to save.
    pw::LockedFile popup(profile.knownIDFile, pw::LockedFile::Mode::Append, 0, pw::kPrivateFileMode);
    QProcess checker;
    start(checker);
    const QString fds = QStringLiteral("/proc/%1/fd").arg(checker.processId());
    const bool waiting = pollWhileRunning(checker, [&] {
        if (readFile(profile.storeFile) == staleStore)
            return false;
        for (const QFileInfo &fd : QDir(fds).entryInfoList(QDir::System | QDir::Files))
            if (fd.symLinkTarget() == profile.knownIDFile)
                return true;
        return false;
    });
    popup.write(quoted({QStringLiteral("listed.M9P9.host")}));
    popup.close();
    ASSERT_TRUE(waiting);
    ASSERT_TRUE(checker.waitForFinished(20000));
    EXPECT_EQ(checker.exitCode(), 0) << checker.readAllStandardError().constData();
    EXPECT_EQ(flashValue(Settings::MailBox, 0), "1");
    EXPECT_EQ(readFile(profile.knownIDFile), quoted({a, QStringLiteral("listed.M9P9.host")}));
}

} // namespace
