/*
 * Compiles a pattern in one left-to-right pass into literal and field pieces, then writes values
 * by walking those pieces. Compiling is all or nothing: a form it does not cover ends it with
 * nullopt, so a compiled pattern has a writer for each of its pieces. The locale's month names and
 * AM/PM texts are copied while compiling, and formatting does not consult the locale again.
 */
#include "platform/time/DateTimePattern.h"

namespace pw {

namespace {

// Needs i inside the pattern; the result is then at least 1, which keeps compile() moving forward.
qsizetype runLength(const QString &pattern, qsizetype i)
{
    qsizetype j = i;
    while (j < pattern.size() && pattern.at(j) == pattern.at(i))
        ++j;
    return j - i;
}

// Letters QLocale reads as fields; every other character is written as it stands.
bool isFieldLetter(QChar c)
{
    // 'z' and 't' belong here although no piece exists for them: they must reach the switch and be
    // refused there, not be copied as literal text.
    return QStringView(u"dMyhHmszaAt").contains(c);
}

// Whether the pattern shows AM/PM outside quoted text: then 'h' counts 1 to 12.
bool showsAmPm(const QString &pattern)
{
    bool quoted = false;
    for (QChar c : pattern) {
        // A doubled quote flips the state twice and so leaves it unchanged.
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && (c == QLatin1Char('a') || c == QLatin1Char('A')))
            return true;
    }
    return false;
}

// The width is a minimum: 7 at width 2 gives "07", while 2024 at width 1 stays whole. Digits are
// gathered lowest first and written back in reverse. The value must not be negative.
void appendNumber(QString &out, int value, int width)
{
    char digits[12];
    int n = 0;
    // The body runs once even for 0, which needs its one digit.
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int pad = n; pad < width; ++pad)
        out += QLatin1Char('0');
    while (n > 0)
        out += QLatin1Char(digits[--n]);
}

} // namespace

std::optional<DateTimePattern> DateTimePattern::compile(const QString &pattern, const QLocale &locale, Kind kind)
{
    // appendNumber() writes ASCII digits only, so a locale with other digits is left to the
    // caller.
    if (locale.zeroDigit() != QLatin1String("0"))
        return std::nullopt;
    DateTimePattern p;
    // Has to be known before the pass starts: in "h:mm AP" the hour comes before the letters that
    // make it a 12-hour one.
    const bool amPm = showsAmPm(pattern);
    // Joins neighbouring literals into one piece, so the comma and blank of ", " cost a single
    // append.
    const auto literal = [&p](const QString &text) {
        if (p.m_pieces.empty() || p.m_pieces.back().field != Field::Literal)
            p.m_pieces.push_back({Field::Literal, 1, QString()});
        p.m_pieces.back().text += text;
    };
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            // '' is a quote; else quoted text runs to the next lone quote, '' in it a quote.
            if (i + 1 < pattern.size() && pattern.at(i + 1) == QLatin1Char('\'')) {
                literal(QStringLiteral("'"));
                i += 2;
                continue;
            }
            QString text;
            ++i;
            // For 'o''clock' this gathers o'clock and steps past the closing quote. Without a
            // closing quote the text runs to the end of the pattern.
            while (i < pattern.size()) {
                if (pattern.at(i) == QLatin1Char('\'')) {
                    if (i + 1 < pattern.size() && pattern.at(i + 1) == QLatin1Char('\'')) {
                        text += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += pattern.at(i++);
            }
            literal(text);
            continue;
        }
        if (!isFieldLetter(c)) {
            literal(QString(c));
            ++i;
            continue;
        }
        const bool dateField = QStringView(u"dMy").contains(c);
        // Refuses a field of the other kind, such as 'H' in a date pattern, since callers supply a
        // meaningful value for one kind only.
        if (dateField != (kind == Kind::Date))
            return std::nullopt;
        const qsizetype run = runLength(pattern, i);
        Piece piece;
        qsizetype used = run;
        switch (c.unicode()) {
        case u'd':
        case u'M':
            // One or two letters give a number of that width and MMM the short month name. Longer
            // runs, and ddd, ask for names that have no piece here.
            used = std::min<qsizetype>(run, 4);
            if (used <= 2)
                piece = {c == QLatin1Char('d') ? Field::Day : Field::Month, int(used), {}};
            else if (used == 3 && c == QLatin1Char('M'))
                piece.field = Field::MonthShort;
            else
                return std::nullopt;
            break;
        case u'y':
            if (run != 4)
                return std::nullopt;
            piece = {Field::Year, 4, {}};
            break;
        case u'h':
        case u'H':
        case u'm':
        case u's': {
            // A longer run is split: "HHH" gives a piece of width 2 and, on the next turn, one of
            // width 1.
            used = std::min<qsizetype>(run, 2);
            Field f = Field::Minute;
            if (c == QLatin1Char('h'))
                f = amPm ? Field::Hour12 : Field::Hour24;
            else if (c == QLatin1Char('H'))
                f = Field::Hour24;
            else if (c == QLatin1Char('s'))
                f = Field::Second;
            piece = {f, int(used), {}};
            break;
        }
        case u'a':
        case u'A': {
            // "AP" upper case, "ap" lower case; mixed forms are left to QLocale.
            const bool withP = i + 1 < pattern.size() && pattern.at(i + 1).toLower() == QLatin1Char('p');
            if (withP && (pattern.at(i + 1).isUpper() != c.isUpper()))
                return std::nullopt;
            used = withP ? 2 : 1;
            // Here the width is no digit count but the index into m_am and m_pm: 0 for upper case,
            // 1 for lower.
            piece = {Field::AmPm, c == QLatin1Char('a') ? 1 : 0, {}};
            break;
        }
        default:
            return std::nullopt;
        }
        p.m_pieces.push_back(piece);
        i += used;
    }
    // QLocale counts months from 1, the array from 0.
    for (int m = 0; m < 12; ++m)
        p.m_monthShort[m] = locale.monthName(m + 1, QLocale::ShortFormat);
    p.m_am[0] = locale.amText().toUpper();
    p.m_am[1] = locale.amText().toLower();
    p.m_pm[0] = locale.pmText().toUpper();
    p.m_pm[1] = locale.pmText().toLower();
    return p;
}

// Only the argument the pattern's kind uses has to be valid: a time pattern holds no date piece,
// so dateTimeText() can pass an empty QDate with it.
QString DateTimePattern::format(const QDate &date, const QTime &time) const
{
    QString out;
    out.reserve(32);
    for (const Piece &piece : m_pieces) {
        switch (piece.field) {
        case Field::Literal:
            out += piece.text;
            break;
        case Field::Day:
            appendNumber(out, date.day(), piece.width);
            break;
        case Field::Month:
            appendNumber(out, date.month(), piece.width);
            break;
        case Field::MonthShort:
            // Needs a valid date: an invalid one has month 0 and would index before the array.
            out += m_monthShort[date.month() - 1];
            break;
        case Field::Year:
            appendNumber(out, date.year(), piece.width);
            break;
        case Field::Hour24:
            appendNumber(out, time.hour(), piece.width);
            break;
        case Field::Hour12:
            // Hours 0 and 12 both show as 12, and 13 shows as 1.
            appendNumber(out, time.hour() % 12 == 0 ? 12 : time.hour() % 12, piece.width);
            break;
        case Field::Minute:
            appendNumber(out, time.minute(), piece.width);
            break;
        case Field::Second:
            appendNumber(out, time.second(), piece.width);
            break;
        case Field::AmPm:
            out += time.hour() < 12 ? m_am[piece.width] : m_pm[piece.width];
            break;
        }
    }
    return out;
}

} // namespace pw
