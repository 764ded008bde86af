#include "platform/time/DateTimeText.h"

#include "platform/time/DateTimePattern.h"

#include <optional>

namespace pw {

namespace {

// Walks a QLocale pattern, handing each unquoted run of one letter to a rewriter and
// copying quoted literals as they are.
template <typename Rewrite> QString rewriteFields(const QString &pattern, Rewrite rewrite)
{
    QString out;
    qsizetype i = 0;
    const qsizetype n = pattern.size();
    while (i < n) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            const qsizetype end = pattern.indexOf(QLatin1Char('\''), i + 1);
            const qsizetype stop = end < 0 ? n : end + 1;
            out += pattern.mid(i, stop - i);
            i = stop;
            continue;
        }
        qsizetype j = i;
        while (j < n && pattern.at(j) == c)
            ++j;
        out += rewrite(c, j - i, pattern.mid(i, j - i));
        i = j;
    }
    return out;
}

// Drops blanks, commas and parentheses left at either end once the zone is gone
// ("H:mm:ss (t)", "h:mm:ss AP, t", "t HH:mm:ss"); a quoted literal at an end stays.
QString trimSeparators(QString pattern)
{
    static const QString separators = QStringLiteral(" ,()\u00a0\u202f");
    while (!pattern.isEmpty() && separators.contains(pattern.back()))
        pattern.chop(1);
    while (!pattern.isEmpty() && separators.contains(pattern.front()))
        pattern.remove(0, 1);
    return pattern;
}

} // namespace

QDate zeroDate()
{
    return {1899, 12, 30};
}

namespace {

// The formats are worked out once per locale: every line of a store is written with them.
struct FormatCache {
    QLocale locale{QLocale::c()};
    QString date;
    QString time;
    // The same formats read once into pieces, where the short way covers them.
    std::optional<DateTimePattern> datePattern, timePattern;
    bool filled = false;
};

const FormatCache &formatsFor(const QLocale &locale)
{
    thread_local FormatCache cache;
    if (cache.filled && cache.locale == locale)
        return cache;
    cache.locale = locale;
    cache.date
        = rewriteFields(locale.dateFormat(QLocale::ShortFormat), [](QChar c, qsizetype count, const QString &run) {
              return c == QLatin1Char('y') && count != 4 ? QStringLiteral("yyyy") : run;
          });
    QString time = rewriteFields(locale.timeFormat(QLocale::LongFormat),
        [](QChar c, qsizetype, const QString &run) { return c == QLatin1Char('t') ? QString() : run; });
    // An empty pair of parentheses is all that is left of "(t)".
    time.replace(QStringLiteral("()"), QString());
    cache.time = trimSeparators(time);
    cache.datePattern = DateTimePattern::compile(cache.date, locale, DateTimePattern::Kind::Date);
    cache.timePattern = DateTimePattern::compile(cache.time, locale, DateTimePattern::Kind::Time);
    cache.filled = true;
    return cache;
}

} // namespace

QString dateTextFormat(const QLocale &locale)
{
    return formatsFor(locale).date;
}

QString timeTextFormat(const QLocale &locale)
{
    return formatsFor(locale).time;
}

QString dateTimeText(const QDate &date, const QTime &time, const QLocale &locale)
{
    const FormatCache &formats = formatsFor(locale);
    const QTime t = time.isValid() ? time : QTime(0, 0);
    const auto timeText = [&] {
        return formats.timePattern ? formats.timePattern->format(QDate(), t) : locale.toString(t, formats.time);
    };
    if (!date.isValid() || date == zeroDate())
        return timeText();
    const bool shortDate = formats.datePattern && date.year() >= 1 && date.year() <= 9999;
    const QString dateText = shortDate ? formats.datePattern->format(date, t) : locale.toString(date, formats.date);
    if (t == QTime(0, 0))
        return dateText;
    return dateText + QLatin1Char(' ') + timeText();
}

QString dateTimeText(const QDateTime &value, const QLocale &locale)
{
    if (!value.isValid())
        return dateTimeText(QDate(), QTime(), locale);
    return dateTimeText(value.date(), value.time(), locale);
}

QDateTime dateTimeFromText(const QString &text, const QLocale &locale)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QString dateFormat = dateTextFormat(locale);
    const QString timeFormat = timeTextFormat(locale);

    // Date and time are read apart, never as a local time: a wall-clock reading that the
    // zone skips (02:30 on the day clocks go forward) must still come back as written.
    // The date's own format may hold blanks: try each blank as the separator.
    for (qsizetype blank = trimmed.indexOf(QLatin1Char(' ')); blank > 0;
         blank = trimmed.indexOf(QLatin1Char(' '), blank + 1)) {
        const QDate date = locale.toDate(trimmed.left(blank), dateFormat);
        if (!date.isValid())
            continue;
        const QTime time = locale.toTime(trimmed.mid(blank + 1), timeFormat);
        if (time.isValid())
            return QDateTime(date, time, Qt::UTC);
    }
    const QDate dateAlone = locale.toDate(trimmed, dateFormat);
    if (dateAlone.isValid())
        return QDateTime(dateAlone, QTime(0, 0), Qt::UTC);
    const QTime timeAlone = locale.toTime(trimmed, timeFormat);
    if (timeAlone.isValid())
        return QDateTime(zeroDate(), timeAlone, Qt::UTC);
    return {};
}

} // namespace pw
