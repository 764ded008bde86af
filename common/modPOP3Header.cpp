#include "common/modPOP3Header.h"

#include "common/ByteSearch.h"
#include "platform/time/DateTimeText.h"
#include "platform/boxes/MessageBox.h"
#include "platform/time/TimeZone.h"

#include <cmath>

namespace modPOP3Header {

namespace {

const QByteArray kCrLf("\r\n");

char asciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Where the upper-case key first stands in the text, letters compared without case;
// -1 when it is not there. Same as searching an upper-case copy, without the copy.
qsizetype indexOfNoCase(QByteArrayView text, QByteArrayView upperKey)
{
    const qsizetype n = upperKey.size();
    if (n == 0)
        return 0;
    const char *const p = text.data();
    const char *const key = upperKey.data();
    // Most bytes are not the key's first letter in either case: two compares decide.
    const char first = key[0];
    const char firstLower = first >= 'A' && first <= 'Z' ? static_cast<char>(first - 'A' + 'a') : first;
    const qsizetype last = text.size() - n;
    for (qsizetype at = 0; at <= last; ++at) {
        if (p[at] != first && p[at] != firstLower)
            continue;
        qsizetype k = 1;
        while (k < n && asciiUpper(p[at + k]) == key[k])
            ++k;
        if (k == n)
            return at;
    }
    return -1;
}

// The text after the first comma, skipping the comma and the one character after it;
// the whole text when there is no comma.
QByteArrayView afterWeekday(QByteArrayView text)
{
    const qsizetype comma = text.indexOf(',');
    if (comma < 0)
        return text;
    return comma + 2 <= text.size() ? text.sliced(comma + 2) : QByteArrayView();
}

// Blanks (spaces) at both ends go; tabs and other control characters stay, as they are
// part of the value.
QByteArrayView trimBlanks(QByteArrayView text)
{
    while (!text.isEmpty() && text.front() == ' ')
        text = text.sliced(1);
    while (!text.isEmpty() && text.back() == ' ')
        text.chop(1);
    return text;
}

// The first four parts of a text cut at every single blank (two blanks in a row give an
// empty part) and how many parts there are.
struct BlankParts {
    QByteArrayView part[4];
    qsizetype count = 0;
};

BlankParts splitAtBlanks(QByteArrayView text)
{
    BlankParts parts;
    qsizetype start = 0;
    for (;;) {
        const qsizetype blank = text.indexOf(' ', start);
        const qsizetype end = blank < 0 ? text.size() : blank;
        if (parts.count < 4)
            parts.part[parts.count] = text.sliced(start, end - start);
        ++parts.count;
        if (blank < 0)
            return parts;
        start = blank + 1;
    }
}

bool allDigits(QByteArrayView t)
{
    if (t.isEmpty())
        return false;
    for (char c : t)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The value of one to maxDigits decimal digits; -1 for anything else.
int digitsValue(QByteArrayView t, qsizetype maxDigits)
{
    if (t.size() > maxDigits || !allDigits(t))
        return -1;
    int value = 0;
    for (char c : t)
        value = value * 10 + (c - '0');
    return value;
}

// The month's number for its English short name in any case; 1 for anything else.
int monthNumber(QByteArrayView name)
{
    static const char *months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    if (name.size() != 3)
        return 1;
    for (int m = 0; m < 12; ++m)
        if (asciiUpper(name[0]) == months[m][0] && asciiUpper(name[1]) == months[m][1]
            && asciiUpper(name[2]) == months[m][2])
            return m + 1;
    return 1;
}

// Day, month name and year of a mail date as the universal date takes them, with the
// stand-ins for missing parts.
struct DateParts {
    QByteArrayView day, year;
    int month = 1;
};

DateParts dateParts(const BlankParts &parts)
{
    DateParts d;
    d.day = parts.count >= 2 ? parts.part[0] : QByteArrayView("01");
    d.month = monthNumber(parts.count >= 3 ? parts.part[1] : QByteArrayView());
    d.year = parts.count >= 4 ? parts.part[2] : QByteArrayView("1980");
    return d;
}

// Reads "year-month-day" as the runtime reads a date; two-digit years fall in 1930-2029.
// A day or year holding a '-' makes more than three parts and no date.
bool readDate(const DateParts &parts, QDate &out)
{
    int year = digitsValue(parts.year, 4);
    const int day = digitsValue(parts.day, 4);
    if (year < 0 || day < 0)
        return false;
    if (parts.year.size() <= 2)
        year += year < 30 ? 2000 : 1900;
    const QDate d(year, parts.month, day);
    if (!d.isValid() || year < 100)
        return false;
    out = d;
    return true;
}

// Reads "h:m:s" (or "h:m") as a time of day.
bool readTime(QByteArrayView text, QTime &out)
{
    int values[3] = {0, 0, 0};
    qsizetype count = 0, start = 0;
    for (;;) {
        const qsizetype colon = text.indexOf(':', start);
        const qsizetype end = colon < 0 ? text.size() : colon;
        if (count == 3)
            return false;
        values[count] = digitsValue(text.sliced(start, end - start), 2);
        if (values[count++] < 0)
            return false;
        if (colon < 0)
            break;
        start = colon + 1;
    }
    if (count < 2)
        return false;
    const QTime t(values[0], values[1], values[2]);
    if (!t.isValid())
        return false;
    out = t;
    return true;
}

} // namespace

LocalDateTime zeroDateTime()
{
    return QDateTime(pw::zeroDate(), QTime(0, 0), Qt::UTC);
}

bool isZeroDate(const LocalDateTime &d)
{
    return d.date() == pw::zeroDate();
}

QList<QByteArray> iParseServerString(const QByteArray &strServerDATA)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = ByteSearch::indexOf(strServerDATA, kCrLf, start);
        if (end < 0)
            break;
        if (end > start)
            lines.append(strServerDATA.mid(start, end - start));
        start = end + 2;
    }
    return lines;
}

void ParseMailHeader(MailRecord &message, const QList<QByteArray> &astrReplyLines, bool bShowBoxes, int iBoxStyle)
{
    message.strSubject.clear();
    message.strFrom = "Unkown";
    bool dated = false;
    static const QByteArray keys[] = {"DATE: ", "SUBJECT: ", "FROM: "};
    for (const QByteArray &line : astrReplyLines) {
        for (int k = 0; k < 3; ++k) {
            const qsizetype at = indexOfNoCase(line, keys[k]);
            if (at < 0)
                continue;
            const QByteArray value = line.mid(at + keys[k].size());
            if (k == 0) {
                message.dDate = strSTR2DATE(value, bShowBoxes, iBoxStyle);
                dated = true;
            } else if (k == 1)
                message.strSubject = value;
            else
                message.strFrom = value;
        }
    }
    // A header without a date is dated today. Asked only then: reading the clock's
    // local date looks at the zone files each time.
    if (!dated)
        message.dDate = QDateTime(QDate::currentDate(), QTime(0, 0), Qt::UTC);
}

QByteArray strEDATE2UDATE(const QByteArray &text)
{
    const DateParts d = dateParts(splitAtBlanks(afterWeekday(text)));
    return d.year.toByteArray() + '-' + QByteArray::number(d.month).rightJustified(2, '0') + '-' + d.day.toByteArray();
}

LocalDateTime strSTR2DATE(const QByteArray &textIn, bool bShowBoxes, int iBoxStyle)
{
    const QByteArrayView text = trimBlanks(textIn);
    if (text.isEmpty())
        return zeroDateTime();
    const BlankParts parts = splitAtBlanks(afterWeekday(text));
    QDate date;
    if (!readDate(dateParts(parts), date))
        return zeroDateTime();
    LocalDateTime result(date, QTime(0, 0), Qt::UTC);

    if (parts.count >= 5) {
        QTime time;
        if (!readTime(parts.part[3], time))
            return result;
        result = LocalDateTime(date, time, Qt::UTC);
    }

    const QByteArrayView zone = text.size() >= 5 ? text.last(5) : QByteArrayView();
    if (zone.size() == 5 && (zone[0] == '-' || zone[0] == '+')) {
        const int hhmm = digitsValue(zone.sliced(1), 4);
        if (hhmm < 0)
            return result;
        if (hhmm != 0) {
            const qint64 minutes = (hhmm / 100) * 60 + hhmm % 100;
            result = result.addSecs((zone[0] == '+' ? -minutes : minutes) * 60);
        }
    }
    return result.addSecs(static_cast<qint64>(GetTimeZone(bShowBoxes, iBoxStyle)) * 60);
}

int GetTimeZone(bool bShowBoxes, int iBoxStyle)
{
    pw::TimeZoneInformation info;
    const unsigned state = pw::GetTimeZoneInformation(info);
    // Biases count to the nearest half hour, ties to the even number of half hours.
    const auto halfHours
        = [](long minutes) { return static_cast<long>(std::nearbyint(static_cast<double>(minutes) / 30.0)) * 30; };
    if (state == pw::TIME_ZONE_ID_STANDARD)
        return static_cast<int>(-halfHours(info.Bias));
    if (state == pw::TIME_ZONE_ID_DAYLIGHT)
        return static_cast<int>(-(halfHours(info.Bias) + halfHours(info.DaylightBias)));
    if (bShowBoxes)
        pw::MsgBox(QStringLiteral("Time Zone Error"), iBoxStyle);
    return 0;
}

QByteArray strGetMessageID(const QByteArray &header)
{
    static const QByteArray key("MESSAGE-ID:");
    const qsizetype at = indexOfNoCase(header, key);
    if (at < 0)
        return "0";
    // The field runs to the end of its line and its continuation lines (unfolded).
    const qsizetype valueStart = at + key.size();
    qsizetype fieldEnd = valueStart;
    for (;;) {
        const qsizetype lf = header.indexOf('\n', fieldEnd);
        if (lf < 0) {
            fieldEnd = header.size();
            break;
        }
        if (lf + 1 < header.size() && (header[lf + 1] == ' ' || header[lf + 1] == '\t')) {
            fieldEnd = lf + 1;
            continue;
        }
        fieldEnd = lf + 1;
        break;
    }
    const qsizetype close = header.indexOf('>', valueStart);
    if (close < 0 || close >= fieldEnd)
        return "0";
    QByteArray id = header.mid(valueStart, close + 1 - valueStart);
    id.replace("\r", "").replace("\n", "");
    // Blanks and tabs at both ends go; an identifier never holds a line break.
    qsizetype b = 0, e = id.size();
    while (b < e && (id[b] == ' ' || id[b] == '\t'))
        ++b;
    while (e > b && (id[e - 1] == ' ' || id[e - 1] == '\t'))
        --e;
    id = id.mid(b, e - b);
    if (id.size() < 2)
        return "0";
    return id.mid(1, id.size() - 2);
}

int iGetXPriority(const QByteArray &header)
{
    static const QByteArray key("X-PRIORITY:");
    const qsizetype at = indexOfNoCase(header, key);
    if (at < 0)
        return 3;
    const qsizetype start = at + key.size();
    const qsizetype end = header.indexOf(kCrLf, start);
    if (end < 0)
        return 3;
    const QByteArrayView value = trimBlanks(QByteArrayView(header).sliced(start, end - start));
    if (value.isEmpty() || value[0] < '0' || value[0] > '9')
        return 3; // a word such as "High" counts as normal
    return value[0] - '0';
}

} // namespace modPOP3Header
