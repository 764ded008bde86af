// The Dovecot test server and the socket control as its client: greeting, log-on,
// listing, header requests, deletion, and a reply that comes in several blocks.
#include "support/Dovecot.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// The subject also becomes the local part of the Message-ID and part of the body line, so callers
// pass one word without blanks. Each line of extraHeader must bring its own CRLF, because the
// empty line that ends the header follows it directly.
QByteArray message(const QByteArray &subject, const QByteArray &extraHeader = {})
{
    return "From: Alice Example <alice@example.org>\r\n"
           "To: bob@example.org\r\n"
           "Subject: "
        + subject
        + "\r\n"
          "Date: Tue, 6 Mar 2001 14:05:00 +0100\r\n"
          "Message-ID: <"
        + subject + "@example.org>\r\n" + extraHeader
        + "\r\n"
          "Body of "
        + subject + ".\r\n";
}

// The value of a header field in a TOP reply.
QByteArray field(const QByteArray &reply, const QByteArray &name)
{
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes.
    // For "Subject: first" the value starts at offset 7 + 2 = 9. The match is case-sensitive, the
    // first hit wins, and a folded continuation line is not joined.
    for (const QByteArray &line : reply.split('\n'))
        if (line.startsWith(name + ": "))
            return line.mid(name.size() + 2).trimmed();
    // A missing field gives an empty array, so a comparison with an expected text fails instead of
    // crashing.
    return {};
}

TEST(DovecotFixture, GreetsAndChecksPasswords)
{
    const DovecotServer &server = DovecotServer::instance();
    EXPECT_EQ(server.host, "127.0.0.1");
    MailboxLease box;
    struct Case {
        const char *what;
        QString user;
        QString password;
        bool accepted;
    };
    // Each refused case differs from the accepted one in a single credential, so a failure points
    // at the user name or at the password.
    const Case cases[] = {
        {"right password", box.user(), box.password(), true},
        {"wrong password", box.user(), QStringLiteral("wrong"), false},
        {"unknown user", QStringLiteral("nobody-here"), box.password(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Pop3TestClient client;
        const QByteArray greeting = client.open();
        EXPECT_TRUE(greeting.startsWith("+OK")) << greeting.constData();
        EXPECT_TRUE(greeting.endsWith("\r\n"));
        // USER is expected to succeed even for the unknown user; only the reply to PASS decides
        // the log-on.
        EXPECT_EQ(client.command("USER " + c.user.toUtf8()).left(3), "+OK");
        const QByteArray pass = client.command("PASS " + c.password.toUtf8());
        EXPECT_EQ(pass.startsWith("+OK"), c.accepted) << pass.constData();
        if (!c.accepted) {
            EXPECT_TRUE(pass.startsWith("-ERR")) << pass.constData();
        }
        // A refused log-on is an ordinary -ERR reply and must not show up as an error of the
        // client.
        EXPECT_EQ(client.lastError(), 0);
    }
}

TEST(DovecotFixture, DeliveredMessagesAreListedInOrder)
{
    MailboxLease box;
    EXPECT_EQ(pop3MessageCount(box.user(), box.password()), 0);
    const QByteArray subjects[] = {"first", "second", "third"};
    for (const QByteArray &s : subjects)
        box.deliver(message(s));

    Pop3TestClient client;
    ASSERT_TRUE(client.open().startsWith("+OK"));
    ASSERT_TRUE(client.login(box.user(), box.password()));
    const QByteArray list = client.multiline("LIST ");
    EXPECT_TRUE(list.startsWith("+OK")) << list.constData();
    EXPECT_TRUE(list.endsWith("\r\n.\r\n"));
    EXPECT_EQ(list.count("\r\n"), 5) << list.constData(); // status, three messages, "."
    for (int i = 1; i <= 3; ++i) {
        // POP3 numbers messages from 1 and the array counts from 0, hence subjects[i - 1] below.
        const QByteArray top = client.multiline("TOP " + QByteArray::number(i) + " 0");
        ASSERT_TRUE(top.startsWith("+OK")) << top.constData();
        EXPECT_EQ(field(top, "Subject"), subjects[i - 1]);
        EXPECT_FALSE(top.contains("Body of")) << "TOP n 0 sends no body lines";
    }
    // Only three messages exist. An -ERR reply is a single line without the closing dot, so it is
    // read with command() and not multiline().
    EXPECT_TRUE(client.command("TOP 4 0").startsWith("-ERR"));
    EXPECT_TRUE(client.command("Quit ").startsWith("+OK"));
    EXPECT_EQ(pop3MessageCount(box.user(), box.password()), 3);
}

TEST(DovecotFixture, DeletedMessageIsGoneAfterQuitOnly)
{
    MailboxLease box;
    // The list holds plain C strings; taking s by value builds a QByteArray from each.
    for (const QByteArray s : {"keep-1", "drop", "keep-2"})
        box.deliver(message(s));

    {
        // Without QUIT nothing is deleted.
        Pop3TestClient client;
        ASSERT_TRUE(client.open().startsWith("+OK"));
        ASSERT_TRUE(client.login(box.user(), box.password()));
        // DELE only marks the message. The client goes out of scope without the test sending QUIT,
        // so the mark must lapse.
        EXPECT_TRUE(client.command("DELE 2").startsWith("+OK"));
    }
    EXPECT_EQ(pop3MessageCount(box.user(), box.password()), 3);

    Pop3TestClient client;
    ASSERT_TRUE(client.open().startsWith("+OK"));
    ASSERT_TRUE(client.login(box.user(), box.password()));
    // The number is still 2, since the first session removed nothing.
    EXPECT_TRUE(client.command("DELE 2").startsWith("+OK"));
    EXPECT_TRUE(client.command("Quit ").startsWith("+OK"));

    EXPECT_EQ(pop3MessageCount(box.user(), box.password()), 2);
    // Counting in the Maildir as well shows that the file itself is gone, not just its entry in
    // the listing.
    EXPECT_EQ(maildirMessageCount(box.user()), 2);
    Pop3TestClient again;
    ASSERT_TRUE(again.open().startsWith("+OK"));
    ASSERT_TRUE(again.login(box.user(), box.password()));
    EXPECT_EQ(field(again.multiline("TOP 1 0"), "Subject"), "keep-1");
    // A new session numbers the remaining messages afresh: "keep-2" was 3 and is now 2.
    EXPECT_EQ(field(again.multiline("TOP 2 0"), "Subject"), "keep-2");
}

TEST(DovecotFixture, LargeHeaderArrivesWhole)
{
    MailboxLease box;
    QByteArray extra;
    int lines = 0;
    // A filler line takes 83 bytes plus the digits of its number, so the loop stops after 597
    // lines with 51234 bytes. The running number makes every line different, so a lost or swapped
    // piece cannot go unnoticed.
    while (extra.size() < 50 * 1024)
        extra += "X-Filler-" + QByteArray::number(++lines) + ": " + QByteArray(70, 'x') + "\r\n";
    extra += "X-Last: the end\r\n";
    box.deliver(message("large", extra));
    box.deliver(message("after"));

    Pop3TestClient client;
    ASSERT_TRUE(client.open().startsWith("+OK"));
    ASSERT_TRUE(client.login(box.user(), box.password()));
    const QByteArray top = client.multiline("TOP 1 0");
    ASSERT_TRUE(top.endsWith("\r\n.\r\n")) << top.right(100).constData();
    EXPECT_GT(top.size(), 50 * 1024);
    // Looking for the whole run of headers at once also proves their order and that no byte was
    // lost between two blocks.
    EXPECT_TRUE(top.contains(extra));
    EXPECT_EQ(field(top, "X-Last"), "the end");
    ::testing::Test::RecordProperty("blocks", client.blocksOfLastReply());
    // Nothing of the next reply was swallowed by this one.
    EXPECT_EQ(field(client.multiline("TOP 2 0"), "Subject"), "after");
}

TEST(DovecotFixture, LeasesGiveEachTestItsOwnMailbox)
{
    // Both leases are alive at the same time, so the second cannot simply reuse the mailbox of the
    // first.
    MailboxLease a;
    MailboxLease b;
    EXPECT_NE(a.user(), b.user());
    a.deliver(message("only-a"));
    EXPECT_EQ(pop3MessageCount(a.user(), a.password()), 1);
    EXPECT_EQ(pop3MessageCount(b.user(), b.password()), 0);
    // A delivered file belongs to the server's user, so the server can move and delete it.
    const QString file = b.deliver(message("owned"));
    EXPECT_EQ(QFileInfo(file).ownerId(), DovecotServer::instance().mailUid);
}

} // namespace
