// End to end on real parts: the wizard makes a POP3 profile for the Dovecot fixture's
// mailbox, the configuration window gets the server's port (the wizard never asks for
// one) and saves on closing, and popsentry then checks the mailbox with that profile.
#include "test_setupdesk_wizard_fixture.h"

#include "support/CheckerProfiles.h"
#include "support/Dovecot.h"
#include "support/MailText.h"

using namespace wizard_test;
using namespace testing_support;

namespace {

class WizardEndToEnd : public WizardTest { };

QByteArray message(const QByteArray &id, const QByteArray &subject)
{
    return testing_support::crlfMessage(
        {.id = id, .date = "Wed, 16 Dec 2026 09:30:00 +0000", .to = {}, .subject = subject, .body = "Hello.\r\n"});
}

TEST_F(WizardEndToEnd, AProfileMadeWithTheWizardIsCheckedByPopsentry)
{
    MailboxLease mailbox;
    const DovecotServer &server = DovecotServer::instance();

    openWindow();
    ASSERT_TRUE(wizard->isVisible());
    driveToFrequency(3, 1, mailbox.user(), mailbox.password(), server.host);
    nextUntil(10);
    txt("txtUserName")->setText("Dovecot");
    button("keyCreate")->click();
    ASSERT_FALSE(wizard->isVisible());
    ASSERT_TRUE(window->isVisible());
    ASSERT_EQ(profile("INetPort", 0), "110");

    auto *port = window->findChild<QLineEdit *>("txtINetPort");
    ASSERT_NE(port, nullptr);
    port->setText(QString::number(server.port));
    window->close();
    ASSERT_EQ(profile("INetPort", 0), QString::number(server.port));

    mailbox.deliver(message("one@example.org", "Quarterly figures"));
    mailbox.deliver(message("two@example.org", "Lunch on Thursday?"));
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strFlashKey);
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strFlashKey, "DoIt0", "1", REG_SZ);

    const RunResult run = runProgram(programPath("popsentry"), {});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(flashValue(Settings::MailBox, 0), "2");
    EXPECT_EQ(flashValue(Settings::DoIt, 0), "0");
    const QStringList records = storeRecords(profile("TMPStorage", 0));
    ASSERT_EQ(records.size(), 2);
    QStringList subjects;
    for (const QString &r : records)
        subjects << r.section(QLatin1Char('|'), 4, 4);
    subjects.sort();
    EXPECT_EQ(subjects, (QStringList{"Lunch on Thursday?", "Quarterly figures"}));
    EXPECT_TRUE(records[0].contains("|Ann <ann@example.org>|")) << records[0].toStdString();
}

} // namespace
