// Reading POP3 message headers: dates with zones, identifiers, priorities, fields.
#include "common/modPOP3Header.h"
#include "platform/boxes/MessageBox.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <random>

using namespace modPOP3Header;

namespace {

// Sets TZ for one test and restores it afterwards.
class ZoneGuard {
public:
    explicit ZoneGuard(const char *zone)
    {
        if (const char *old = std::getenv("TZ"))
            m_old = old, m_had = true;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ZoneGuard()
    {
        if (m_had)
            ::setenv("TZ", m_old.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::string m_old;
    bool m_had = false;
};

QDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

TEST(Pop3Header, DatesWithZones)
{
    struct Case {
        const char *zone;
        const char *text;
        QDateTime expected;
    };
    // Etc/GMT-1 is one hour ahead of UTC all year (the sign is POSIX's).
    const Case cases[] = {
        {"Etc/GMT-1", "Tue, 6 Mar 2001 14:05:00 +0100", at(2001, 3, 6, 14, 5)},
        {"Etc/GMT-1", "Tue, 6 Mar 2001 14:05:00 -0500", at(2001, 3, 6, 20, 5)},
        {"UTC", "Tue, 6 Mar 2001 14:05:00 +0530", at(2001, 3, 6, 8, 35)},
        {"UTC", "6 Mar 2001 14:05:00 GMT", at(2001, 3, 6, 14, 5)},
        {"UTC", "Tue,  6 Mar 2001 14:05:00 +0100", zeroDateTime()},
        {"Etc/GMT-1", "Tue, 6 Mar 2001 14:05:00", at(2001, 3, 6, 1, 0)},
        {"UTC", "6 Mar 2001", at(1980, 3, 6)},
        {"UTC", "", zeroDateTime()},
        {"UTC", "Tue, 6 Mar 2001 25:05:00 +0100", at(2001, 3, 6)},
        {"UTC", "Tue, 6 Mar 2001 14:05:00 +01x0", at(2001, 3, 6, 14, 5)},
        {"UTC", "Tue, 31 Feb 2001 14:05:00 +0100", zeroDateTime()},
        {"UTC", "Wed, 31 Dec 2025 23:30:00 -0100", at(2026, 1, 1, 0, 30)},
        {"Asia/Kolkata", "Tue, 6 Mar 2001 14:05:00 +0000", at(2001, 3, 6, 19, 35)},
    };
    for (const Case &c : cases) {
        ZoneGuard zone(c.zone);
        EXPECT_EQ(strSTR2DATE(c.text, true), c.expected) << c.zone << " " << c.text;
    }
}

TEST(Pop3Header, EdateToUdate)
{
    EXPECT_EQ(strEDATE2UDATE("Tue, 6 Mar 2001 14:05:00 +0100"), "2001-03-6");
    EXPECT_EQ(strEDATE2UDATE("6 dec 2001"), "1980-12-6");
    EXPECT_EQ(strEDATE2UDATE("x"), "1980-01-01");
    EXPECT_EQ(strEDATE2UDATE("Tue,  6 Mar 2001 1"), "Mar-01-");
}

TEST(Pop3Header, TimeZoneWithoutDaylightSavingIsStandard)
{
    struct Case {
        const char *zone;
        int offset;
    };
    // Kolkata's half hour stays; Etc/GMT+5 is five hours behind UTC.
    const Case cases[] = {{"UTC", 0}, {"Asia/Kolkata", 330}, {"Etc/GMT+5", -300}};
    for (const Case &c : cases) {
        ZoneGuard guard(c.zone);
        testing::internal::CaptureStderr();
        EXPECT_EQ(GetTimeZone(true), c.offset) << c.zone;
        EXPECT_EQ(testing::internal::GetCapturedStderr().find("Time Zone Error"), std::string::npos) << c.zone;
    }
}

// A header with a status line in front, as a TOP reply brings it.
QByteArray reply(const QByteArray &lines, const QByteArray &status = "+OK")
{
    return status + "\r\n" + lines + "\r\n.\r\n";
}

TEST(Pop3Header, MessageIdentifiersFromTheFieldNamedSo)
{
    struct Case {
        QByteArray header;
        QByteArray id;
    };
    const Case cases[] = {
        {"Message-ID: <abc@example.org>\r\nSubject: x\r\n", "abc@example.org"},
        {"message-id:   <Mixed@Case>  \r\n", "Mixed@Case"},
        {"MESSAGE-ID:<k@l>\r\n", "k@l"},
        {"Resent-Message-ID: <first@x>\r\nMessage-ID: <second@x>\r\n", "first@x"},
        {"Message-ID: <second@x>\r\nResent-Message-ID: <first@x>\r\n", "second@x"},
        // Folded: the continuation lines belong to the field, never a line break inside.
        {"Message-ID:\r\n <folded@x>\r\n", "folded@x"},
        {"Message-ID: <fold\r\n\ted@x>\r\n", "fold\ted@x"},
        // Without angle brackets: the trimmed value.
        {"Message-ID:  bare-id@x \r\nTo: <a@b>\r\n", "bare-id@x"},
        // The name inside another field's text names no field (DKIM's h= list, a
        // Microsoft 365 line, a subject).
        {"DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed; d=gmail.com; s=20230601;\r\n"
         "        h=to:subject:message-id:date:from:mime-version:from:to:cc:subject\r\n"
         "         :date:message-id:reply-to;\r\n"
         "        bh=47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=;\r\n"
         "X-MS-Exchange-Organization-Network-Message-Id: <3f1c0b2e-9d1a-4f5e-08db-aa11bb22cc33>\r\n"
         "Subject: Re: Message-ID: <not@this>\r\n"
         "Message-ID: <CAF=real.id@mail.gmail.com>\r\n",
            "CAF=real.id@mail.gmail.com"},
        {"X-Message-Id: <e@f>\r\nMessage-Id: <g@h>\r\n", "g@h"},
        // After the empty line the header has ended.
        {"Subject: x\r\n\r\nMessage-ID: <body@x>\r\n", strHeaderDigest(reply("Subject: x\r\n"))},
    };
    for (const Case &c : cases)
        EXPECT_EQ(strGetMessageID(reply(c.header)), c.id) << c.header.constData();
}

// A message without an identifier gets a digest of its header: never "0", the same in
// every session whatever the server's status line says, different for another header,
// and in a form no Message-ID field gives.
TEST(Pop3Header, MessagesWithoutIdentifierGetADigestOfTheirHeader)
{
    const QByteArray a = "Received: from mx.example.org by mail.example.org; Tue, 6 Mar 2001 14:05:01 +0000\r\n"
                         "Date: Tue, 6 Mar 2001 14:05:00 +0000\r\nFrom: cron@example.org\r\nSubject: report\r\n";
    const QByteArray b = "Received: from mx.example.org by mail.example.org; Tue, 6 Mar 2001 14:05:02 +0000\r\n"
                         "Date: Tue, 6 Mar 2001 14:05:00 +0000\r\nFrom: cron@example.org\r\nSubject: report\r\n";
    const QByteArray idA = strGetMessageID(reply(a));
    EXPECT_NE(idA, "0");
    EXPECT_EQ(idA.size(), 33);
    EXPECT_TRUE(idA.startsWith('>')) << idA.constData();
    EXPECT_EQ(idA.sliced(1), idA.sliced(1).toLower());
    EXPECT_NE(strGetMessageID(reply(a)), strGetMessageID(reply(b)));
    // The status line, the empty line and what follows it are no part of the header.
    for (const QByteArray &same : {reply(a, "+OK 4321 octets"), reply(a + "\r\n", "+OK Top of message follows"),
             "+OK\r\n" + a + "\r\nbody line\r\n.\r\n", "+OK\r\n" + a + ".\r\n"})
        EXPECT_EQ(strGetMessageID(same), idA) << same.constData();
    // Empty identifiers would all be one: they get the digest too.
    for (const QByteArray &empty : {QByteArray("Message-ID: <>\r\n"), QByteArray("Message-ID:   \r\n")}) {
        EXPECT_EQ(strGetMessageID(reply(empty + a)), strHeaderDigest(reply(empty + a))) << empty.constData();
        EXPECT_NE(strGetMessageID(reply(empty + a)), idA);
    }

    // No value of a Message-ID field gives an identifier with a ">", so none is a digest.
    static const char *pieces[] = {"<", ">", ">>", "<>", " ", "\t", "a", "@", "x.y", "\r\n ", "\r\n\t", "\r", "\n",
        "\"", "(c)", ">abc"};
    std::mt19937 random(1939);
    for (int n = 0; n < 5000; ++n) {
        QByteArray value;
        const int count = static_cast<int>(random() % 8);
        for (int i = 0; i < count; ++i)
            value += pieces[random() % std::size(pieces)];
        const QByteArray id = strGetMessageID(reply("Message-ID:" + value + "\r\nFrom: a@b\r\n"));
        ASSERT_FALSE(id.isEmpty()) << value.constData();
        const bool digest = id == strHeaderDigest(reply("Message-ID:" + value + "\r\nFrom: a@b\r\n"));
        ASSERT_EQ(id.contains('>'), digest) << value.constData();
        ASSERT_FALSE(id.contains('\r') || id.contains('\n')) << value.constData();
    }
}

TEST(Pop3Header, PriorityFromTheFieldNamedSo)
{
    struct Case {
        QByteArray header;
        int priority;
    };
    const Case cases[] = {
        {"X-Priority: 1\r\n", 1},
        {"X-Priority: 1 (Highest)\r\n", 1},
        {"x-priority:    3\r\n", 3},
        {"X-Priority: 5\r\n", 5},
        {"X-Priority: High\r\n", 3},
        {"Subject: hi\r\n", 3},
        // The first field counts; a name inside another field, or in the body, does not.
        {"X-Priority: 2\r\nX-Priority: 4\r\n", 2},
        {"Subject: X-Priority: 1\r\nX-Original-X-Priority: 1\r\n", 3},
        {"Subject: x\r\n\r\nX-Priority: 1\r\n", 3},
    };
    for (const Case &c : cases)
        EXPECT_EQ(iGetXPriority(reply(c.header)), c.priority) << c.header.constData();
    // A line without its CR LF is no line.
    EXPECT_EQ(iGetXPriority("+OK\r\nX-Priority: 2"), 3);
}

// Values lose the blanks at their ends, and nothing else: a tab, CR, LF, VT or FF
// stays part of the value.
TEST(Pop3Header, OnlyBlanksAreTrimmed)
{
    ZoneGuard zone("UTC");
    struct DateCase {
        const char *text;
        QDateTime expected;
    };
    const DateCase dates[] = {
        {"  Tue, 6 Mar 2001 14:05:00 +0100  ", at(2001, 3, 6, 13, 5)},
        // The zone is no longer the last five characters: taken as UTC.
        {"Tue, 6 Mar 2001 14:05:00 +0100\t", at(2001, 3, 6, 14, 5)},
        {"Tue, 6 Mar 2001 14:05:00 +0100\r", at(2001, 3, 6, 14, 5)},
        {"Tue, 6 Mar 2001 14:05:00 +0100\n", at(2001, 3, 6, 14, 5)},
        {"Tue, 6 Mar 2001 14:05:00 +0100\v", at(2001, 3, 6, 14, 5)},
        {"Tue, 6 Mar 2001 14:05:00 +0100\f", at(2001, 3, 6, 14, 5)},
        // A tab alone is no empty text: a date of one part, day and year by default.
        {"\t", at(1980, 1, 1)},
        {"   ", zeroDateTime()},
    };
    for (const DateCase &c : dates)
        EXPECT_EQ(strSTR2DATE(c.text, true), c.expected) << c.text;

    struct PriorityCase {
        const char *header;
        int priority;
    };
    const PriorityCase priorities[] = {
        {"+OK\r\nX-Priority:  1  \r\n", 1},
        {"+OK\r\nX-Priority:\t1\r\n", 3},
        {"+OK\r\nX-Priority:\v5\r\n", 3},
        {"+OK\r\nX-Priority:\f5\r\n", 3},
        {"+OK\r\nX-Priority: \t5\r\n", 3},
    };
    for (const PriorityCase &c : priorities)
        EXPECT_EQ(iGetXPriority(c.header), c.priority) << c.header;
}

// Date, Subject and From only as field names at the start of a header line, in any
// letter case; of several lines of one field the last wins.
TEST(Pop3Header, ParseReadsFieldsByTheirNames)
{
    ZoneGuard zone("UTC");
    struct Case {
        QByteArray lines;
        QByteArray from;
        QByteArray subject;
        QDateTime date;
    };
    const QDateTime today(QDate::currentDate(), QTime(0, 0), Qt::UTC);
    const Case cases[] = {
        {"Date: Tue, 6 Mar 2001 14:05:00 +0000\r\nFrom: Alice <alice@example.org>\r\n"
         "Subject: Re: mail from: x@spam.example\r\nResent-Date: Wed, 7 Mar 2001 10:00:00 +0000\r\n",
            "Alice <alice@example.org>", "Re: mail from: x@spam.example", at(2001, 3, 6, 14, 5)},
        {"X-Original-From: x@spam.example\r\nfRoM: Bob <bob@example.org>\r\nX-Original-Subject: old\r\n"
         "Delivery-Date: Wed, 7 Mar 2001 10:00:00 +0000\r\nSUBJECT: new\r\n",
            "Bob <bob@example.org>", "new", today},
        {"Resent-From: x@spam.example\r\nComment: from: x@spam.example\r\n", "Unkown", "", today},
        {"From: first@example.org\r\nSubject: one\r\nFrom: last@example.org\r\nSubject: two\r\n"
         "Date: Tue, 6 Mar 2001 14:05:00 +0000\r\ndate: Wed, 7 Mar 2001 10:00:00 +0000\r\n",
            "last@example.org", "two", at(2001, 3, 7, 10)},
        // A folded line is part of the field before it; the body is no header.
        {"Subject: long\r\n From: x@spam.example\r\n\r\nFrom: y@spam.example\r\nDate: 1 Jan 2000\r\n", "Unkown",
            "long", today},
        // The key keeps its blank, as it always had.
        {"From:x@example.org\r\nSubject:x\r\n", "Unkown", "", today},
    };
    for (const Case &c : cases) {
        for (const QByteArray &status : {QByteArray("+OK"), QByteArray("+OK From: z@spam.example")}) {
            MailRecord m;
            m.strHeader = reply(c.lines, status);
            ParseMailHeader(m, true);
            EXPECT_EQ(m.strFrom, c.from) << c.lines.constData();
            EXPECT_EQ(m.strSubject, c.subject) << c.lines.constData();
            EXPECT_EQ(m.dDate, c.date) << c.lines.constData();
            EXPECT_EQ(strHeaderFrom(headerOfReply(m.strHeader)), c.from) << c.lines.constData();
        }
    }

    MailRecord empty;
    empty.strHeader = "+OK\r\n.\r\n";
    ParseMailHeader(empty, true);
    EXPECT_EQ(empty.strFrom, "Unkown");
    EXPECT_EQ(empty.strSubject, "");
    EXPECT_EQ(empty.dDate, today);
}

// The black lists get the address taken out of the From text as received, and then
// decoded: a display name that decodes into angle brackets names no address.
TEST(Pop3Header, BlackListAddressIsTakenBeforeDecoding)
{
    EXPECT_EQ(strBlackListAddress("\"Bob <bob@good.example>\" <spam@evil.example>"), "spam@evil.example");
    EXPECT_EQ(strBlackListAddress("<spam@evil.example> =?UTF-8?Q?=3Cbob@good.example=3E?="), "spam@evil.example");
    EXPECT_EQ(strBlackListAddress("=?UTF-8?B?c3BhbUBldmlsLmV4YW1wbGU=?="), "spam@evil.example");
    EXPECT_EQ(strBlackListAddress("Unkown"), "Unkown");
}

TEST(Pop3Header, ParseServerString)
{
    EXPECT_EQ(iParseServerString("+OK 2\r\n1 10\r\n\r\n2 20\r\n.\r\ntail"),
        (QList<QByteArray>{"+OK 2", "1 10", "2 20", "."}));
    EXPECT_TRUE(iParseServerString("no line end").isEmpty());
}

} // namespace
