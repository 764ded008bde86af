// The POP3 checker against a real Dovecot on 127.0.0.1 with black lists it once read
// wrongly: a local list whose count says 2147483647 with empty records behind its one
// real record (they matched mail without a sender, which was then deleted), and shared
// lists too large to use whole (dropped, or cut, without a word).
#include "common/Settings.h"
#include "common/modCheckBlackList.h"
#include "common/modRegistryAccess.h"
#include "platform/files/NamedFile.h"
#include "support/CheckerProfiles.h"
#include "support/Dovecot.h"
#include "support/MailText.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testing_support;
using namespace modRegistryAccess;

namespace {

QByteArray message(const QByteArray &from, const QByteArray &subject)
{
    return crlfMessage({.from = from, .subject = subject});
}

TestProfile profileFor(int number, const MailboxLease &mailbox, const QTemporaryDir &dir)
{
    TestProfile profile = profileFor(mailbox);
    profile.number = number;
    profile.storeFile = dir.filePath(QStringLiteral("store%1.tmp").arg(number));
    profile.knownIDFile = dir.filePath(QStringLiteral("known%1.tmp").arg(number));
    return profile;
}

QString subjects(const QString &storeFile)
{
    QStringList out;
    for (const QString &record : storeRecords(storeFile))
        out << record.section(QLatin1Char('|'), 4, 4);
    return out.join(QLatin1Char(','));
}

TEST(BlackListChecker, EmptyLocalRecordsNeverDeleteMailWithoutASender)
{
    TempRegistry registry;
    QTemporaryDir dir;
    MailboxLease mailbox;
    const TestProfile profile = profileFor(0, mailbox, dir);
    writeProfile(profile);
    // What the editor once left: the largest count, one real record, empty ones behind.
    setLocalBlackList({{"spam.example", ""}, {"", ""}, {"", ""}});
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strBlackListKey, Settings::RecordsCount, "2147483647", REG_SZ);
    mailbox.deliver(message("<>", "Bounce"));
    mailbox.deliver(message("", "Nobody"));
    mailbox.deliver(message("Offers <deals@spam.example>", "Offer"));
    mailbox.deliver(message("Friend <friend@good.example>", "Lunch"));

    const RunResult r = runProgram(programPath("popsentry"), {}, 60000);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(flashValue(Settings::MailBox, 0), "3");
    EXPECT_EQ(pop3MessageCount(mailbox.user(), mailbox.password()), 3);
    EXPECT_EQ(subjects(profile.storeFile), "Bounce,Nobody,Lunch");
    EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
}

// A shared list too large to use whole is said on standard error, once per run however
// many profiles are checked, never in a box.
TEST(BlackListChecker, SharedListTooLargeIsSaidOnceOnStandardError)
{
    TempRegistry registry;
    QTemporaryDir dir;
    MailboxLease first, second;
    const QString shared = dir.filePath("shared.lst");
    std::vector<modCheckBlackList::BlackListRecord> many;
    for (int k = 1; k <= 32800; ++k)
        many.push_back({QStringLiteral("d%1.example").arg(k), QString()});
    struct Case {
        const char *what;
        QByteArray bytes;
        qint64 sparseSize; // > 0: made this large without using the disk
        QByteArray said;
        QString kept; // the subjects each profile reports
    };
    const Case cases[] = {
        {"more rules than the lists hold", modCheckBlackList::strSharedListText({}, many), 0,
            "popsentry: the black lists hold more than 32767 records; 32767 of the 32800 records of the shared black "
            "list file \""
                + QFile::encodeName(shared) + "\" are used\n",
            "Beyond,Lunch"},
        {"larger than the readers' bound", modCheckBlackList::strSharedListText({}, many), pw::kMaxNamedFileBytes + 1,
            "popsentry: the shared black list file \"" + QFile::encodeName(shared)
                + "\" is larger than 67108864 bytes; none of its records are used\n",
            "First,Beyond,Lunch"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        emptyMailbox(first.user());
        emptyMailbox(second.user());
        writeFile(shared, c.bytes);
        if (c.sparseSize > 0) {
            ASSERT_TRUE(QFile::resize(shared, c.sparseSize));
        }
        QList<TestProfile> profiles = {profileFor(0, first, dir), profileFor(1, second, dir)};
        for (const TestProfile &p : profiles)
            writeProfile(p);
        setGlobal(Settings::UseBlackList, "1");
        setGlobal(Settings::UseSharedList, "1");
        setGlobal(Settings::SharedFile, shared);
        for (const MailboxLease *m : {&first, &second}) {
            m->deliver(message("x@d1.example", "First"));
            m->deliver(message("x@d32800.example", "Beyond"));
            m->deliver(message("Friend <friend@good.example>", "Lunch"));
        }
        const RunResult r = runProgram(programPath("popsentry"), {}, 60000);
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        EXPECT_EQ(r.err, c.said);
        for (const TestProfile &p : profiles)
            EXPECT_EQ(subjects(p.storeFile), c.kept) << p.number;
    }
}

} // namespace
