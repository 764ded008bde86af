// The whole road of new mail on the real programs: startgate MANUAL starts the notifier
// named by NotifyPrg (a wrapper running pwnotify --once), which requests the profile and
// starts popsentry against Dovecot, then newmailpane on the offscreen platform; the test
// ends the pop-up with SIGTERM as a user's close box would, and the known IDs it records
// keep the next round quiet until new mail comes.
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "support/CheckerProfiles.h"
#include "support/Dovecot.h"
#include "support/MailText.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using namespace testing_support;
using namespace modRegistryAccess;

namespace {

QByteArray message(const QByteArray &id, const QByteArray &from, const QByteArray &subject,
    const QByteArray &extraHeaders = {}, const QByteArray &body = "Body text.\r\n")
{
    return testing_support::crlfMessage({.id = id,
        .date = "Wed, 16 Dec 2026 09:30:00 +0000",
        .from = from,
        .subject = subject,
        .extraHeaders = extraHeaders,
        .body = body});
}

QByteArray withAttachment(const QByteArray &id)
{
    return message(id, "Carol <carol@example.org>", "Report attached",
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n",
        "--b1\r\nContent-Type: text/plain\r\n\r\nSee the file.\r\n--b1\r\nContent-Type: application/pdf\r\n"
        "Content-Disposition: attachment; filename=\"report.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        "JVBERi0xLjQK\r\n--b1--\r\n");
}

bool isRunning(qint64 pid, const QByteArray &comm)
{
    QFile f(QStringLiteral("/proc/%1/comm").arg(pid));
    return f.open(QIODevice::ReadOnly) && f.readAll().trimmed() == comm;
}

class RoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_FALSE(dir.path().contains(QLatin1Char('\'')));
        // NotifyPrg is a file name without arguments: a wrapper adds --once and keeps
        // the notifier's log.
        const QString wrapper = dir.filePath("notify.sh");
        writeFile(wrapper,
            "#!/bin/sh\necho $$ > '" + dir.filePath("notify.pid").toUtf8() + "'\nexec '"
                + programPath("pwnotify").toUtf8() + "' --once >>'" + logFile().toUtf8() + "' 2>&1\n");
        QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        vRegCreateKey(HKEY_LOCAL_MACHINE, Settings::strCompanyKey);
        vRegCreateKey(HKEY_LOCAL_MACHINE, Settings::strProductKey);
        vRegSetKeyValue(HKEY_LOCAL_MACHINE, Settings::strProductKey, Settings::NotifyPrg, wrapper, REG_SZ);

        profile = profileFor(mailbox);
        profile.confName = QStringLiteral("Road");
        profile.checkMode = 1;
        profile.storeFile = dir.filePath("pwsstore.tmp");
        profile.knownIDFile = dir.filePath("pwsknown.tmp");
        profile.request = QString(); // the notifier makes the request
        writeFile(profile.storeFile, {});
        writeFile(profile.knownIDFile, {});
        writeProfile(profile);
        vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProfilesKey, Settings::numbered(Settings::PopupWin, 0),
            QStringLiteral("1"), REG_SZ);
        vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProfilesKey, Settings::numbered(Settings::WhTime, 0),
            QStringLiteral("300"), REG_SZ);
    }

    void TearDown() override
    {
        // Whatever a failed round left running.
        for (qint64 pid : std::as_const(popupPids))
            if (isRunning(pid, "newmailpane"))
                ::kill(static_cast<pid_t>(pid), SIGKILL);
        const qint64 notifier = readFile(dir.filePath("notify.pid")).trimmed().toLongLong();
        if (notifier > 0 && isRunning(notifier, "pwnotify"))
            ::kill(static_cast<pid_t>(notifier), SIGKILL);
    }

    QString logFile() const { return dir.filePath("notify.log"); }
    QString log() const { return QString::fromUtf8(readFile(logFile()).mid(logStart)); }

    // One round: startgate MANUAL starts the notifier and ends without waiting for it.
    void startRound()
    {
        logStart = readFile(logFile()).size();
        vRegDeleteValue(HKEY_CURRENT_USER, Settings::strFlashKey, Settings::numbered(Settings::RunClnt, 0));
        const RunResult r = runProgram(programPath("startgate"), {QStringLiteral("MANUAL")}, 30000);
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    }

    // The pid of the pop-up that this round's notifier started, once its window is up
    // (it writes RunClnt "0" when it opens); 0 when none came within the bound.
    qint64 waitForPopup()
    {
        static const QRegularExpression started(QStringLiteral("popup: start newmailpane 0, pid (\\d+)"));
        qint64 pid = 0;
        const bool up = waitFor(
            [&] {
                const QRegularExpressionMatch m = started.match(log());
                if (!m.hasMatch())
                    return false;
                pid = m.captured(1).toLongLong();
                return flashValue(Settings::RunClnt, 0) == QLatin1String("0");
            },
            60000);
        if (pid > 0)
            popupPids.append(pid);
        return up ? pid : 0;
    }

    bool waitForNotifierEnd()
    {
        static const QRegularExpression end(QStringLiteral("(^|\\n)\\S+ end\\n"));
        return waitFor([&] { return end.match(log()).hasMatch(); }, 90000);
    }

    QStringList storeIDs() const
    {
        QStringList ids;
        for (const QString &record : storeRecords(profile.storeFile))
            ids << record.section(QLatin1Char('|'), 0, 0);
        return ids;
    }

    QSet<QString> knownIDs() const
    {
        QSet<QString> ids;
        for (const QByteArray &line : readFile(profile.knownIDFile).split('\n'))
            if (!line.trimmed().isEmpty())
                ids.insert(QString::fromUtf8(line.trimmed()));
        return ids;
    }

    TempRegistry registry;
    QTemporaryDir dir;
    MailboxLease mailbox;
    TestProfile profile;
    qsizetype logStart = 0;
    QList<qint64> popupPids;
};

TEST_F(RoadTest, NewMailIsAnnouncedOnceAndLaterMailAlone)
{
    mailbox.deliver(message("first@road.example", "Ann <ann@example.org>", "Plain note"));
    mailbox.deliver(withAttachment("second@road.example"));
    mailbox.deliver(message("third@road.example", "Bob <bob@example.org>", "=?UTF-8?B?w5xiZXJ3ZWlzdW5n?= today",
        "X-Priority: 1 (Highest)\r\n"));

    // Round 1: three messages are stored, the pop-up lists them and records them on close.
    startRound();
    const qint64 popup = waitForPopup();
    ASSERT_GT(popup, 0) << log().toStdString();
    EXPECT_TRUE(log().contains("request: profile 0 (Road) -> popsentry")) << log().toStdString();
    EXPECT_TRUE(log().contains("result: profile 0: 3")) << log().toStdString();
    const QStringList records = storeRecords(profile.storeFile);
    ASSERT_EQ(records.size(), 3);
    const QStringList ids = storeIDs();
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()),
        (QSet<QString>{"first@road.example", "second@road.example", "third@road.example"}));
    EXPECT_TRUE(records.join('\n').contains(QString::fromUtf8("|Überweisung today|")))
        << records.join('\n').toStdString(); // the encoded subject, decoded
    EXPECT_EQ(knownIDs(), QSet<QString>()); // nothing is recorded while the window is open
    ASSERT_EQ(::kill(static_cast<pid_t>(popup), SIGTERM), 0);
    ASSERT_TRUE(waitForNotifierEnd()) << log().toStdString();
    EXPECT_TRUE(log().contains("popup: profile 0 closed")) << log().toStdString();
    EXPECT_EQ(
        knownIDs(), (QSet<QString>{"\"first@road.example\"", "\"second@road.example\"", "\"third@road.example\""}));
    EXPECT_EQ(flashValue(Settings::DoIt, 0), "0");
    EXPECT_EQ(flashValue(Settings::MailBox, 0), "3");

    // Round 2: nothing new, so no pop-up.
    startRound();
    ASSERT_TRUE(waitForNotifierEnd()) << log().toStdString();
    EXPECT_TRUE(log().contains("result: profile 0: 0")) << log().toStdString();
    EXPECT_FALSE(log().contains("popup: start")) << log().toStdString();
    EXPECT_TRUE(storeRecords(profile.storeFile).isEmpty());
    EXPECT_EQ(knownIDs().size(), 3);
    EXPECT_EQ(flashValue(Settings::MailBox, 0), "0");

    // Round 3: only the mail delivered since is reported.
    mailbox.deliver(message("fourth@road.example", "Dora <dora@example.org>", "Later news"));
    startRound();
    const qint64 popup3 = waitForPopup();
    ASSERT_GT(popup3, 0) << log().toStdString();
    EXPECT_TRUE(log().contains("result: profile 0: 1")) << log().toStdString();
    EXPECT_EQ(storeIDs(), QStringList{"fourth@road.example"});
    ASSERT_EQ(::kill(static_cast<pid_t>(popup3), SIGTERM), 0);
    ASSERT_TRUE(waitForNotifierEnd()) << log().toStdString();
    EXPECT_EQ(knownIDs(),
        (QSet<QString>{
            "\"first@road.example\"", "\"second@road.example\"", "\"third@road.example\"", "\"fourth@road.example\""}));
    EXPECT_EQ(pop3MessageCount(mailbox.user(), mailbox.password()), 4); // nothing was deleted
}

} // namespace
