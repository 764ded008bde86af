// The system's date-and-time text and the time-zone information.
#include "platform/time/DateTimeText.h"
#include "platform/time/TimeZone.h"
#include "support/QtPrinting.h"

#include <QList>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace {

// Sets TZ for the test's life and gives the previous value back.
class ZoneTest : public ::testing::Test {
protected:
    // Runs before each test body, so a body can call useZone freely: whatever it leaves in TZ is
    // undone by TearDown.
    void SetUp() override
    {
        // getenv returns a pointer into the environment, which a later setenv may change, so the
        // text is copied before any test sets TZ.
        const char *previous = std::getenv("TZ");
        m_hadTz = previous != nullptr;
        if (previous)
            m_previousTz = previous;
    }
    void TearDown() override
    {
        // An unset TZ and an empty one mean different things to the C library, the system's own
        // zone against UTC, so a variable that was missing is removed again and not set to an
        // empty text. The tzset afterwards makes the C library take up the restored value.
        if (m_hadTz)
            ::setenv("TZ", m_previousTz.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    // Changing TZ alone is not enough: localtime_r need not look at the variable again, so tzset
    // must follow each change and come before any conversion.
    static void useZone(const char *tz)
    {
        ::setenv("TZ", tz, 1);
        ::tzset();
    }

private:
    bool m_hadTz = false;
    std::string m_previousTz;
};

using DateTimeText = ZoneTest;
using TimeZone = ZoneTest;

const char *const kLocales[]
    = {"C", "en_US", "en_GB", "de_DE", "ko_KR", "es_ES", "zh_CN", "sq_AL", "ar_EG", "bg_BG", "fi_FI", "ja_JP", "hi_IN"};

TEST_F(DateTimeText, RoundTripsAcrossYearsLocalesAndZones)
{
    // Turns of the year, a leap day, years on both sides of 2050, and the two days in 2026 on
    // which Berlin changes its clocks.
    const QDate dates[] = {QDate(1999, 12, 31), QDate(2000, 1, 1), QDate(2000, 2, 29), QDate(2049, 3, 6),
        QDate(2050, 7, 15), QDate(2100, 12, 31), QDate(2026, 3, 29), QDate(2026, 10, 25)};
    // Midnight matters because its text can be the date alone and must still come back as 00:00.
    // In Berlin 02:30 does not exist on 29 March 2026 and happens twice on 25 October.
    const QTime times[] = {QTime(0, 0), QTime(0, 0, 1), QTime(2, 30), QTime(12, 0), QTime(13, 5, 9), QTime(23, 59, 59)};
    for (const char *tz : {"UTC", "Europe/Berlin", "Asia/Kolkata"}) {
        useZone(tz);
        for (const char *name : kLocales) {
            const QLocale locale{QString::fromLatin1(name)};
            for (const QDate &d : dates) {
                for (const QTime &t : times) {
                    const QString text = pw::dateTimeText(d, t, locale);
                    // The text carries no mark of its locale, so it has to be read with the one
                    // that wrote it.
                    const QDateTime back = pw::dateTimeFromText(text, locale);
                    SCOPED_TRACE(testing::Message() << tz << " " << name << " " << text.toStdString());
                    ASSERT_TRUE(back.isValid());
                    EXPECT_EQ(back.date(), d);
                    // also 02:30 on 29 March 2026, which Berlin skips
                    EXPECT_EQ(back.time(), t);
                    // Qt's long time formats can end in a zone abbreviation. These are names the
                    // three zones would give, and none may reach the text.
                    EXPECT_FALSE(text.contains(QLatin1String("UTC")) || text.contains(QLatin1String("CET"))
                        || text.contains(QLatin1String("IST")) || text.contains(QLatin1String("GMT")));
                }
            }
        }
    }
}

TEST_F(DateTimeText, WrittenForms)
{
    // UTC has no skipped or repeated hours, so the expected texts depend on the locale alone.
    useZone("UTC");
    struct Case {
        const char *locale;
        QDate date;
        QTime time;
        const char *text;
    };
    // Seconds are written even when they are zero. Midnight is left out beside a real date, but
    // with the zero date or a null one it is all there is to write, so the result is "00:00:00"
    // and not an empty text.
    const Case cases[] = {
        {"en_US", QDate(2049, 3, 6), QTime(14, 5), "3/6/2049 2:05:00 PM"},
        {"de_DE", QDate(2049, 3, 6), QTime(14, 5), "06.03.2049 14:05:00"},
        {"de_DE", QDate(2049, 3, 6), QTime(0, 0), "06.03.2049"}, // midnight: the date alone
        {"de_DE", pw::zeroDate(), QTime(14, 5), "14:05:00"}, // no date: the time alone
        {"de_DE", pw::zeroDate(), QTime(0, 0), "00:00:00"},
        {"de_DE", QDate(), QTime(), "00:00:00"},
        {"es_ES", QDate(2050, 1, 2), QTime(9, 1, 2), "2/1/2050 9:01:02"},
        {"zh_CN", QDate(2050, 1, 2), QTime(9, 1, 2), "2050/1/2 09:01:02"},
        {"ko_KR", QDate(2050, 1, 2), QTime(0, 0), "2050. 1. 2."},
    };
    for (const Case &c : cases) {
        const QLocale locale{QString::fromLatin1(c.locale)};
        EXPECT_EQ(pw::dateTimeText(c.date, c.time, locale), QString::fromUtf8(c.text)) << c.locale;
    }
    // The way back for a time alone: the missing date is filled with zeroDate, the same value that
    // makes dateTimeText leave the date out.
    const QDateTime timeOnly = pw::dateTimeFromText(QStringLiteral("14:05:00"), QLocale(QStringLiteral("de_DE")));
    EXPECT_EQ(timeOnly.date(), pw::zeroDate());
    EXPECT_EQ(timeOnly.time(), QTime(14, 5));
    // Blank text, a plain word, an impossible day and month, and an impossible hour. In the last
    // one the date is good, yet the whole value must be invalid and not fall back to the date
    // alone.
    for (const char *bad : {"", "  ", "soon", "32.13.2049 10:00:00", "06.03.2049 25:00:00"})
        EXPECT_FALSE(pw::dateTimeFromText(QString::fromLatin1(bad), QLocale(QStringLiteral("de_DE"))).isValid()) << bad;
}

TEST_F(DateTimeText, ParsedValuesSortAsDates)
{
    useZone("Europe/Berlin");
    // In en_US the texts sort differently from the dates they name.
    const QLocale locale{QStringLiteral("en_US")};
    // As text, "12/1/2049 ..." comes before "2/1/1999 ..." although it is fifty years later. The
    // two values on 10 February 2049 differ only in morning and afternoon, so losing the AM or PM
    // would show.
    const QList<QDateTime> values = {QDateTime(QDate(2049, 12, 1), QTime(9, 0)),
        QDateTime(QDate(2050, 1, 1), QTime(0, 0)), QDateTime(QDate(1999, 2, 1), QTime(23, 0)),
        QDateTime(QDate(2049, 2, 10), QTime(13, 0)), QDateTime(QDate(2049, 2, 10), QTime(1, 0)),
        QDateTime(QDate(2100, 1, 1), QTime(0, 0, 1)), QDateTime(pw::zeroDate(), QTime(8, 0))};
    QList<QDateTime> parsed;
    for (const QDateTime &v : values)
        parsed.append(pw::dateTimeFromText(pw::dateTimeText(v, locale), locale));
    QList<QDateTime> expected = values;
    // Both lists are sorted on their own and then compared place by place, so a value that parsed
    // wrongly shows up as a wrong date or time at its index.
    std::sort(expected.begin(), expected.end());
    std::sort(parsed.begin(), parsed.end());
    ASSERT_EQ(parsed.size(), expected.size());
    for (qsizetype i = 0; i < parsed.size(); ++i) {
        EXPECT_EQ(parsed[i].date(), expected[i].date()) << i;
        EXPECT_EQ(parsed[i].time(), expected[i].time()) << i;
    }
}

TEST_F(DateTimeText, FormatsKeepFourDigitYearsAndDropTheZone)
{
    for (const char *name : kLocales) {
        const QLocale locale{QString::fromLatin1(name)};
        const QString date = pw::dateTextFormat(locale);
        // A two-digit year would write 1949 and 2049 alike, and the round trip could not tell them
        // apart.
        EXPECT_TRUE(date.contains(QLatin1String("yyyy"))) << name << " " << date.toStdString();
        EXPECT_FALSE(date.contains(QLatin1String("yyyyy"))) << name;
        const QString time = pw::timeTextFormat(locale);
        // In a Qt time format an unquoted t stands for the zone. Taking it out must not leave
        // behind the blank that set it off, which the next check covers at both ends.
        EXPECT_FALSE(time.contains(QLatin1Char('t'))) << name << " " << time.toStdString();
        EXPECT_FALSE(time.endsWith(QLatin1Char(' ')) || time.startsWith(QLatin1Char(' '))) << name;
    }
}

// Biases are minutes to add to local time to get UTC, so zones west of Greenwich are positive: New
// York has 300 and Berlin -60. daylightBias is added on top only while daylight time is in force.
struct ZoneCase {
    const char *tz;
    int year, month, day;
    long bias;
    long daylightBias;
    unsigned state;
};

// timegm reads the fields as UTC whatever TZ says, where mktime would shift the moment with the
// zone under test. Years count from 1900 and months from 0, so 15 January 2026 becomes 126, 0, 15.
std::time_t utcNoon(int year, int month, int day)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = 12;
    return ::timegm(&tm);
}

TEST_F(TimeZone, BiasesAndStateOfZones)
{
    // Bias and DaylightBias belong to the zone and stay the same all year; only the state follows
    // the season, which is reversed in Sydney. In a POSIX rule a plus sign means west, so
    // "XST+3:45" gives 3 * 60 + 45 = 225.
    const ZoneCase cases[] = {
        {"UTC", 2026, 1, 15, 0, 0, pw::TIME_ZONE_ID_STANDARD},
        {"UTC", 2026, 7, 15, 0, 0, pw::TIME_ZONE_ID_STANDARD},
        {"Europe/Berlin", 2026, 1, 15, -60, -60, pw::TIME_ZONE_ID_STANDARD},
        {"Europe/Berlin", 2026, 7, 15, -60, -60, pw::TIME_ZONE_ID_DAYLIGHT},
        {"Asia/Kolkata", 2026, 7, 15, -330, 0, pw::TIME_ZONE_ID_STANDARD},
        {"America/New_York", 2026, 1, 15, 300, -60, pw::TIME_ZONE_ID_STANDARD},
        {"America/New_York", 2026, 7, 15, 300, -60, pw::TIME_ZONE_ID_DAYLIGHT},
        {"Australia/Sydney", 2026, 1, 15, -600, -60, pw::TIME_ZONE_ID_DAYLIGHT},
        {"Australia/Sydney", 2026, 7, 15, -600, -60, pw::TIME_ZONE_ID_STANDARD},
        // rules without the zone database
        {"CET-1CEST,M3.5.0,M10.5.0/3", 2026, 7, 15, -60, -60, pw::TIME_ZONE_ID_DAYLIGHT},
        {"XST-5:30", 2026, 7, 15, -330, 0, pw::TIME_ZONE_ID_STANDARD},
        {"XST+3:45", 2026, 1, 15, 225, 0, pw::TIME_ZONE_ID_STANDARD},
    };
    for (const ZoneCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.tz << " " << c.year << "-" << c.month);
        useZone(c.tz);
        const std::time_t when = utcNoon(c.year, c.month, c.day);
        pw::TimeZoneInformation info;
        const unsigned state = pw::GetTimeZoneInformationAt(when, info);
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(info.Bias, c.bias);
        EXPECT_EQ(info.StandardBias, 0);
        EXPECT_EQ(info.DaylightBias, c.daylightBias);
        // The biases give the offset in force.
        std::tm local{};
        ::localtime_r(&when, &local);
        // Checks the result against the C library's own offset, which is in seconds east of UTC.
        // New York in July: -(300 - 60) = -240 minutes, times 60 is -14400 seconds.
        const long offset = -(info.Bias + (state == pw::TIME_ZONE_ID_DAYLIGHT ? info.DaylightBias : 0));
        EXPECT_EQ(offset * 60, local.tm_gmtoff);
    }
}

TEST_F(TimeZone, NowIsNeverUnknown)
{
    for (const char *tz : {"UTC", "Asia/Kolkata", "Europe/Berlin"}) {
        useZone(tz);
        pw::TimeZoneInformation info;
        // This asks about the present moment, so Berlin may give either state depending on the day
        // of the run. Zones without daylight time must still report one of the two.
        const unsigned state = pw::GetTimeZoneInformation(info);
        EXPECT_TRUE(state == pw::TIME_ZONE_ID_STANDARD || state == pw::TIME_ZONE_ID_DAYLIGHT) << tz;
    }
}

} // namespace
