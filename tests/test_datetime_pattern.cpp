// Date and time patterns read once and written many times must give QLocale's own text,
// for every locale Qt knows and random dates and times.
#include "platform/time/DateTimePattern.h"
#include "platform/time/DateTimeText.h"

#include <gtest/gtest.h>
#include <random>

using pw::DateTimePattern;
// Short names for the pattern tables further down.
constexpr auto Date = DateTimePattern::Kind::Date;
constexpr auto Time = DateTimePattern::Kind::Time;

namespace {

QList<QLocale> allLocales()
{
    return QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
}

// Compiling yields an empty optional for a pattern the class does not handle, so the comparison
// covers just the patterns that compiled.
TEST(DateTimePattern, WritesQLocalesTextForEveryLocale)
{
    // The fixed seed repeats the same values on each run of a build, so a failure can be
    // reproduced.
    std::mt19937 random(1899);
    int compiled = 0;
    for (const QLocale &locale : allLocales()) {
        const QString dateFormat = pw::dateTextFormat(locale), timeFormat = pw::timeTextFormat(locale);
        const auto date = DateTimePattern::compile(dateFormat, locale, DateTimePattern::Kind::Date);
        const auto time = DateTimePattern::compile(timeFormat, locale, DateTimePattern::Kind::Time);
        // Each locale adds 0, 1 or 2. The check at the end asks for more than one per locale on
        // average, that is, over half of all patterns.
        compiled += date.has_value() + time.has_value();
        for (int n = 0; n < 40; ++n) {
            // Days stop at 28 so that the date is valid in every month, February included. The
            // order in which the three arguments draw their numbers is up to the compiler, which
            // does no harm as both sides format the same date.
            const QDate d(static_cast<int>(1 + random() % 9999), static_cast<int>(1 + random() % 12),
                static_cast<int>(1 + random() % 28));
            const QTime t(
                static_cast<int>(random() % 24), static_cast<int>(random() % 60), static_cast<int>(random() % 60));
            if (date) {
                // Both values are passed whatever the kind; a date pattern writes from the date, a
                // time pattern from the time.
                ASSERT_EQ(date->format(d, t), locale.toString(d, dateFormat))
                    << locale.name().toStdString() << " " << dateFormat.toStdString();
            }
            if (time) {
                ASSERT_EQ(time->format(d, t), locale.toString(t, timeFormat))
                    << locale.name().toStdString() << " " << timeFormat.toStdString();
            }
        }
    }
    // Most locales take the short way, so the comparison above means something.
    EXPECT_GT(compiled, static_cast<int>(allLocales().size())) << compiled;
}

// The whole text against its plain composition through QLocale, the zero date, midnight
// and years beyond four digits included.
TEST(DateTimePattern, DateTimeTextIsThePlainCompositionForEveryLocale)
{
    std::mt19937 random(1230);
    for (const QLocale &locale : allLocales()) {
        const QString dateFormat = pw::dateTextFormat(locale), timeFormat = pw::timeTextFormat(locale);
        for (int n = 0; n < 12; ++n) {
            // Years run to 12000 here, past the four digits the test above stays within.
            QDate d(static_cast<int>(1 + random() % 12000), static_cast<int>(1 + random() % 12),
                static_cast<int>(1 + random() % 28));
            QTime t(static_cast<int>(random() % 24), static_cast<int>(random() % 60), static_cast<int>(random() % 60));
            // Round 0 must give the time alone, and round 1, at midnight, the date alone; random
            // draws would hardly ever hit either.
            if (n == 0)
                d = pw::zeroDate();
            if (n == 1)
                t = QTime(0, 0);
            // The time alone is the starting point and stays if the date is the zero date, even at
            // midnight. Otherwise the date replaces it, and the time follows after a blank unless
            // it is midnight.
            QString plain = locale.toString(t, timeFormat);
            if (d != pw::zeroDate()) {
                plain = locale.toString(d, dateFormat);
                if (t != QTime(0, 0))
                    plain += QLatin1Char(' ') + locale.toString(t, timeFormat);
            }
            ASSERT_EQ(pw::dateTimeText(d, t, locale), plain) << locale.name().toStdString();
        }
    }
}

// These cover quoting (a doubled quote is one quote character, inside quotes or out), a quote
// never closed, the day-half marker in its spellings and a letter that is no field. Each one must
// compile, unlike the patterns in the next test.
TEST(DateTimePattern, WritesQLocalesTextForHandWrittenPatterns)
{
    const struct {
        const char *text;
        DateTimePattern::Kind kind;
    } patterns[] = {{"d/M/yyyy", Date}, {"dd.MM.yyyy 'г'.", Date}, {"'it''s' h:mm AP", Time}, {"''H''", Time},
        {"hh:mm:ss ap", Time}, {"h 'o''clock' a", Time}, {"d MMM yyyy", Date}, {"yyyy. M. d.", Date},
        {"'unterminated", Date}, {"HH:mm:ss x", Time}, {"H.mm.ss", Time}};
    // Midnight and noon both show as 12 on a 12-hour clock, and 13:07 as 1; 0:05:09 tests the
    // leading zeros.
    const QTime times[] = {QTime(0, 0), QTime(0, 5, 9), QTime(11, 59, 59), QTime(12, 0), QTime(13, 7), QTime(23, 59)};
    for (const char *name : {"C", "en_US", "de_DE", "ko_KR", "sq_AL"}) {
        const QLocale locale{QString::fromLatin1(name)};
        for (const auto &p : patterns) {
            const QString pattern = QString::fromUtf8(p.text);
            const auto compiled = DateTimePattern::compile(pattern, locale, p.kind);
            ASSERT_TRUE(compiled.has_value()) << p.text;
            for (const QTime &t : times) {
                // The date is derived from the time: 0:05:09 gives 11 March, 13:07 gives 13 June.
                // Months stay within 3 to 12 and days within 6 to 25, so it is always valid, with
                // days of one and two digits.
                const QDate d(2001, 3 + t.hour() % 10, 6 + t.minute() % 20);
                const QString expected = p.kind == Date ? locale.toString(d, pattern) : locale.toString(t, pattern);
                EXPECT_EQ(compiled->format(d, t), expected) << name << " " << p.text;
            }
        }
    }
}

// Refusing is the right answer here: a caller then falls back on QLocale instead of getting a
// wrong text. Besides unsupported fields, a field of the other kind is refused, as is a locale
// with its own digits: "d/M/yyyy" compiles in the test above but not for ar_EG.
TEST(DateTimePattern, LeavesOtherFieldsAndDigitsToQLocale)
{
    const struct {
        const char *text;
        DateTimePattern::Kind kind;
        const char *locale;
    } refused[] = {{"dddd d", Date, "C"}, {"MMMM", Date, "C"}, {"yy", Date, "C"}, {"HH:mm t", Time, "C"},
        {"HH:mm:ss.zzz", Time, "C"}, {"h Ap", Time, "C"}, {"d/M/yyyy HH", Date, "C"}, {"HH d", Time, "C"},
        {"d/M/yyyy", Date, "ar_EG"}};
    for (const auto &r : refused)
        EXPECT_FALSE(
            DateTimePattern::compile(QString::fromUtf8(r.text), QLocale(QString::fromLatin1(r.locale)), r.kind))
            << r.text;
}

} // namespace
