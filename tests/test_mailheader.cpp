// Reading POP3 message headers: dates with zones, identifiers, priorities, fields.
#include "common/modPOP3Header.h"
#include "platform/boxes/MessageBox.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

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

TEST(Pop3Header, MessageIdentifiers)
{
    struct Case {
        const char *header;
        const char *id;
    };
    const Case cases[] = {
        {"+OK\r\nMessage-ID: <abc@example.org>\r\nSubject: x\r\n.\r\n", "abc@example.org"},
        {"+OK\r\nmessage-id:   <Mixed@Case>  \r\n.\r\n", "Mixed@Case"},
        {"+OK\r\nSubject: none\r\n.\r\n", "0"},
        {"+OK\r\nResent-Message-ID: <first@x>\r\nMessage-ID: <second@x>\r\n.\r\n", "first@x"},
        // Folded onto the next line: unfolded, never a line break inside.
        {"+OK\r\nMessage-ID:\r\n <folded@x>\r\n.\r\n", "folded@x"},
        // The ">" belongs to another field: no identifier.
        {"+OK\r\nMessage-ID: broken\r\nTo: <a@b>\r\n.\r\n", "0"},
        {"+OK\r\nMessage-ID: >\r\n.\r\n", "0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(strGetMessageID(c.header), QByteArray(c.id)) << c.header;
}

TEST(Pop3Header, Priorities)
{
    struct Case {
        const char *header;
        int priority;
    };
    const Case cases[] = {
        {"X-Priority: 1\r\n", 1},
        {"X-Priority: 1 (Highest)\r\n", 1},
        {"x-priority:    3\r\n", 3},
        {"X-Priority: 5\r\n", 5},
        {"X-Priority: High\r\n", 3},
        {"X-Priority: 2", 3},
        {"Subject: hi\r\n", 3},
    };
    for (const Case &c : cases)
        EXPECT_EQ(iGetXPriority(c.header), c.priority) << c.header;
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
        {"X-Priority:  1  \r\n", 1},
        {"X-Priority:\t1\r\n", 3},
        {"X-Priority:\v5\r\n", 3},
        {"X-Priority:\f5\r\n", 3},
        {"X-Priority: \t5\r\n", 3},
    };
    for (const PriorityCase &c : priorities)
        EXPECT_EQ(iGetXPriority(c.header), c.priority) << c.header;
}

TEST(Pop3Header, ParseTakesLastMatchAnywhereInLine)
{
    ZoneGuard zone("UTC");
    const QByteArray reply = "+OK message follows\r\n"
                             "Date: Tue, 6 Mar 2001 14:05:00 +0000\r\n"
                             "From: Alice <alice@example.org>\r\n"
                             "Subject: Re: hello from: Bob\r\n"
                             "Resent-Date: Wed, 7 Mar 2001 10:00:00 +0000\r\n"
                             "\r\n.\r\n";
    MailRecord m;
    m.strHeader = reply;
    ParseMailHeader(m, iParseServerString(reply), true);
    EXPECT_EQ(m.dDate, at(2001, 3, 7, 10));
    EXPECT_EQ(m.strSubject, "Re: hello from: Bob");
    EXPECT_EQ(m.strFrom, "Bob"); // the Subject line holds "FROM: " too

    MailRecord empty;
    ParseMailHeader(empty, iParseServerString("+OK\r\n.\r\n"), true);
    EXPECT_EQ(empty.strFrom, "Unkown");
    EXPECT_EQ(empty.strSubject, "");
    EXPECT_EQ(empty.dDate, QDateTime(QDate::currentDate(), QTime(0, 0), Qt::UTC));
}

TEST(Pop3Header, ParseServerString)
{
    EXPECT_EQ(iParseServerString("+OK 2\r\n1 10\r\n\r\n2 20\r\n.\r\ntail"),
        (QList<QByteArray>{"+OK 2", "1 10", "2 20", "."}));
    EXPECT_TRUE(iParseServerString("no line end").isEmpty());
}

} // namespace
