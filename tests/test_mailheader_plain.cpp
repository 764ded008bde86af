// The header reader works on views of the reply, without upper-case copies or split
// lists. Here its results are compared with the plain form (copy, upper-case, split)
// over a table of dates and many random ones built from the same pieces, and over
// headers whose lines are built so.
#include "common/modPOP3Header.h"

#include <gtest/gtest.h>
#include <random>

using namespace modPOP3Header;

namespace plain {

// The rest starts two characters after the first comma, which takes the second one for a blank: in
// "Tue, 6 Mar" the comma is at 3 and the rest starts at 5. "Tue,x" leaves an empty text, and "Tue,
// 6 Mar" keeps one leading blank, which later makes an empty first part.
QByteArray afterWeekday(const QByteArray &text)
{
    const qsizetype comma = text.indexOf(',');
    return comma < 0 ? text : text.mid(comma + 2);
}

bool allDigits(const QByteArray &t)
{
    // toInt() reads an empty text as 0, so an empty part has to be refused here, or "00::00" would
    // pass as a time.
    if (t.isEmpty())
        return false;
    for (char c : t)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool readDate(const QByteArray &text, QDate &out)
{
    // An extra hyphen inside the day or year raises the number of parts: "6-1 Mar 2001" arrives as
    // "2001-03-6-1", which has four, and is refused.
    const QList<QByteArray> parts = text.split('-');
    if (parts.size() != 3)
        return false;
    for (const QByteArray &p : parts)
        if (!allDigits(p) || p.size() > 4)
            return false;
    int year = parts[0].toInt();
    // The century is added only to years of one or two digits: 29 becomes 2029 and 30 becomes
    // 1930. "0099" has four digits, so it stays 99 and is refused by the limit of 100 below.
    if (parts[0].size() <= 2)
        year += year < 30 ? 2000 : 1900;
    const QDate d(year, parts[1].toInt(), parts[2].toInt());
    if (!d.isValid() || year < 100)
        return false;
    out = d;
    return true;
}

bool readTime(const QByteArray &text, QTime &out)
{
    const QList<QByteArray> parts = text.split(':');
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    // A missing third field stays 0, so "14:05" reads as 14:05:00.
    int values[3] = {0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (!allDigits(parts[i]) || parts[i].size() > 2)
            return false;
        values[i] = parts[i].toInt();
    }
    const QTime t(values[0], values[1], values[2]);
    if (!t.isValid())
        return false;
    out = t;
    return true;
}

QByteArray strEDATE2UDATE(const QByteArray &text)
{
    const QList<QByteArray> parts = afterWeekday(text).split(' ');
    // A part counts only when another one follows it, so the last part is never used. "Tue, 6 Mar
    // 29" has three parts and gives "1980-03-6"; with a blank after the 29 there are four, giving
    // "29-03-6".
    const QByteArray day = parts.size() >= 2 ? parts[0] : QByteArray("01");
    const QByteArray monthName = parts.size() >= 3 ? parts[1] : QByteArray();
    const QByteArray year = parts.size() >= 4 ? parts[2] : QByteArray("1980");
    static const char *months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    // A month name that is not in the list leaves January: "6 Xyz 2001 10:00:00 GMT" gives
    // "2001-01-6".
    QByteArray month = "01";
    for (int m = 0; m < 12; ++m)
        if (monthName.toUpper() == months[m]) {
            month = QByteArray::number(m + 1).rightJustified(2, '0');
            break;
        }
    return year + '-' + month + '-' + day;
}

LocalDateTime strSTR2DATE(const QByteArray &textIn)
{
    // Blanks only: a tab or a line end at an end stays.
    QByteArray text = textIn;
    while (text.startsWith(' '))
        text.remove(0, 1);
    while (text.endsWith(' '))
        text.chop(1);
    if (text.isEmpty())
        return zeroDateTime();
    QDate date;
    if (!readDate(strEDATE2UDATE(text), date))
        return zeroDateTime();
    LocalDateTime result(date, QTime(0, 0), Qt::UTC);
    const QList<QByteArray> parts = afterWeekday(text).split(' ');
    // The time, too, needs a part after it. Shorter texts stay at midnight but still go through
    // the zone steps, while an unreadable time such as "24:00:00" returns midnight at once, with
    // neither zone nor local offset applied.
    if (parts.size() >= 5) {
        QTime time;
        if (!readTime(parts[3], time))
            return result;
        result = LocalDateTime(date, time, Qt::UTC);
    }
    // The zone is the last five characters of the whole text, not one of the split parts. "+01x0"
    // begins like a zone but is not all digits, so it returns before the local offset is added.
    const QByteArray zone = text.right(5);
    if (zone.size() == 5 && (zone[0] == '-' || zone[0] == '+')) {
        const QByteArray digits = zone.mid(1);
        if (!allDigits(digits))
            return result;
        const int hhmm = digits.toInt();
        // "+0000" goes on to the last step just as a text without a zone does.
        if (hhmm != 0) {
            // Taking the zone away gives UTC: "14:05:00 -0230" has hhmm 230, which is 150 minutes;
            // they are added and give 16:35, before the local offset.
            const qint64 minutes = (hhmm / 100) * 60 + hhmm % 100;
            result = result.addSecs((zone[0] == '+' ? -minutes : minutes) * 60);
        }
    }
    return result.addSecs(static_cast<qint64>(GetTimeZone(false)) * 60);
}

// The fields the header reader fills, found in upper-case copies of the lines: a key
// counts where it begins a line, and the header ends at its first empty line.
MailRecord parse(const QList<QByteArray> &lines)
{
    MailRecord m;
    // Defaults for a header that lacks these fields. They are compared too, for example with the
    // empty prefix, so this date and the exact spelling of the name must equal what
    // ParseMailHeader leaves.
    m.dDate = QDateTime(QDate::currentDate(), QTime(0, 0), Qt::UTC);
    m.strFrom = "Unkown";
    static const QByteArray keys[] = {"DATE: ", "SUBJECT: ", "FROM: "};
    for (const QByteArray &line : lines) {
        if (line.isEmpty() || line == ".")
            break;
        const QByteArray upper = line.toUpper();
        // A later line with the same key overwrites the earlier value. The blank is part of the
        // key, so "Subject:no blank" is passed over, while "From: " sets an empty sender.
        for (int k = 0; k < 3; ++k) {
            if (!upper.startsWith(keys[k]))
                continue;
            const QByteArray value = line.mid(keys[k].size());
            if (k == 0)
                m.dDate = strSTR2DATE(value);
            else if (k == 1)
                m.strSubject = value;
            else
                m.strFrom = value;
        }
    }
    return m;
}

} // namespace plain

namespace {

// The TOP reply that brings these header lines.
MailRecord reader(const QList<QByteArray> &lines)
{
    MailRecord m;
    // With no lines the join is empty, and a line end after it would put an empty line before the
    // closing dot.
    m.strHeader = "+OK\r\n" + lines.join("\r\n") + (lines.isEmpty() ? "" : "\r\n") + ".\r\n";
    ParseMailHeader(m, false);
    return m;
}

const QByteArray kDates[] = {
    "Tue, 6 Mar 2001 14:05:00 +0100",
    "6 Mar 2001 14:05:00 -0230",
    "  Tue, 06 mAr 01 23:59:59 +0000  ",
    "Tue,  6 Mar 2001 14:05:00 +0100",
    "Tue, 6 Mar 2001 14:05 +0100",
    "Tue, 6 Mar 2001 1:2:3:4 +0100",
    "Tue, 6 Mar 2001 14:05:00 +01x0",
    "Tue, 6 Mar 2001 24:00:00 +0100",
    "Tue, 31 Feb 2001 10:00:00 +0100",
    "Tue, 6 Mar 29",
    "Tue, 6 Mar 30 ",
    "Tue, 6 Xyz 2001 10:00:00 GMT",
    "Tue, 6-1 Mar 2001 10:00:00 +0100",
    "Tue, 6 Mar 20-01 10:00:00 +0100",
    "Tue, 6 Mar 12345 10:00:00 +0100",
    "Tue, 6 Mar 0099 10:00:00 +0100",
    "Tue,",
    "Tue,x",
    ",",
    "x",
    "",
    "6 dec 2001",
    "1 Jan 2000 00:00:00 -1259",
    "1 Jan 2000 :00:00 +0100",
    "1 Jan 2000 00::00 +0100",
    "\t1 Jan 2000 00:00:00 +9999\r",
};

TEST(HeaderViews, DatesAgreeWithThePlainFormOnTheTable)
{
    for (const QByteArray &d : kDates) {
        EXPECT_EQ(strEDATE2UDATE(d), plain::strEDATE2UDATE(d)) << d.constData();
        EXPECT_EQ(strSTR2DATE(d, false), plain::strSTR2DATE(d)) << d.constData();
    }
}

// Random texts from pieces that hit every branch: weekdays, blanks, digits, signs, colons.
TEST(HeaderViews, DatesAgreeWithThePlainFormOnRandomTexts)
{
    static const char *pieces[] = {"Tue,", ",", " ", "  ", "6", "31", "06", "2001", "01", "29", "30", "99999", "Mar",
        "dEc", "Xyz", "14", ":", "05", "60", "+", "-", "0100", "0000", "x", "\t", "1-2"};
    // The fixed seed gives the same texts in every run. Each is joined from 0 to 13 pieces, so the
    // empty text can occur too.
    std::mt19937 random(20010306);
    for (int n = 0; n < 20000; ++n) {
        QByteArray d;
        const int count = static_cast<int>(random() % 14);
        for (int i = 0; i < count; ++i)
            d += pieces[random() % std::size(pieces)];
        ASSERT_EQ(strEDATE2UDATE(d), plain::strEDATE2UDATE(d)) << d.constData();
        ASSERT_EQ(strSTR2DATE(d, false), plain::strSTR2DATE(d)) << d.constData();
    }
}

TEST(HeaderViews, FieldsAgreeWithThePlainForm)
{
    const QList<QByteArray> lines = {
        "Return-Path: <x@example.org>",
        "X-Orig-from: old@example.org",
        "subject: first",
        "Resent-Date: Tue, 6 Mar 2001 14:05:00 +0100",
        "FrOm: Sender <s@example.org>",
        "Subject:no blank",
        "Comment: date: 7 Mar 2001 10:00:00 -0500 subject: both",
        "\xe4\xf6 from: latin",
        "from:",
        "From: ",
        " From: folded@example.org",
        "SUBJECT: last",
        "",
        "From: body@example.org",
    };
    // Every prefix of the header, so that each line's match is the last one once.
    for (qsizetype n = 0; n <= lines.size(); ++n) {
        const QList<QByteArray> some = lines.first(n);
        const MailRecord m = reader(some);
        const MailRecord expected = plain::parse(some);
        EXPECT_EQ(m.dDate, expected.dDate) << n;
        EXPECT_EQ(m.strFrom, expected.strFrom) << n;
        EXPECT_EQ(m.strSubject, expected.strSubject) << n;
    }
}

// Random lines from key names in any case, colons and blanks: where a key stands first
// in a line, and so which value each field ends with, must not change.
TEST(HeaderViews, FieldsAgreeWithThePlainFormOnRandomLines)
{
    static const char *pieces[] = {"Date", "dAtE", "From", "FROM", "fRoM", "Subject", "SUBJECT", ": ", ":", " ",
        "::", "x", "Tue, 6 Mar 2001 14:05:00 +0100", "Message-ID", "X-Priority", "\xe4", "\t"};
    std::mt19937 random(42);
    for (int n = 0; n < 3000; ++n) {
        QList<QByteArray> lines;
        const int count = static_cast<int>(random() % 5);
        for (int l = 0; l < count; ++l) {
            // A line of no pieces stays empty and ends the header, so keys in the lines after it
            // must not count in either form.
            QByteArray line;
            const int parts = static_cast<int>(random() % 8);
            for (int i = 0; i < parts; ++i)
                line += pieces[random() % std::size(pieces)];
            lines.append(line);
        }
        const MailRecord m = reader(lines);
        const MailRecord expected = plain::parse(lines);
        ASSERT_EQ(m.dDate, expected.dDate) << lines.join('|').constData();
        ASSERT_EQ(m.strFrom, expected.strFrom) << lines.join('|').constData();
        ASSERT_EQ(m.strSubject, expected.strSubject) << lines.join('|').constData();
    }
}

TEST(HeaderViews, IdentifierAndPriorityAreFoundInAnyCase)
{
    // Marks the cases without a usable identifier. Their expected value is the digest of the full
    // reply, which exists only once "+OK" has been put in front, so the loop computes it there.
    const QByteArray digest = "<digest>";
    const struct {
        QByteArray header;
        QByteArray id;
        int priority;
    } cases[] = {
        {"Message-ID: <a@b>\r\nX-Priority: 1\r\n", "a@b", 1},
        {"message-id: <a@b>\r\nx-priority: 5 (Lowest)\r\n", "a@b", 5},
        {"MESSAGE-id:\r\n <c@d>\r\nX-PRIORITY: High\r\n", "c@d", 3},
        {"X-Message-Id: <e@f>\r\nX-Priority: 2", digest, 3},
        {"Subject: x\r\n", digest, 3},
        // The first field counts, even where a second colon follows its name.
        {"Message-Id:: <g@h>\r\nX-Priority:: 2\r\nMessage-ID: <i@j>\r\nX-PRIORITY: 4\r\n", ": <g@h", 3},
        {"X-Priority:", digest, 3},
        {"Message-ID:<k@l>\r\n", "k@l", 3},
    };
    for (const auto &c : cases) {
        const QByteArray reply = "+OK\r\n" + c.header;
        EXPECT_EQ(strGetMessageID(reply), c.id == digest ? strHeaderDigest(reply) : c.id) << c.header.constData();
        EXPECT_EQ(iGetXPriority(reply), c.priority) << c.header.constData();
    }
}

} // namespace
