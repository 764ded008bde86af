#include "common/modPOP3Header.h"

#include "platform/DateTimeText.h"
#include "platform/MessageBox.h"
#include "platform/TimeZone.h"

#include <cmath>

namespace modPOP3Header {

namespace {

const QByteArray kCrLf("\r\n");

// Splits at every single blank; two blanks in a row give an empty part.
QList<QByteArray> splitAtBlanks(const QByteArray &text)
{
    return text.split(' ');
}

// The text after the first comma, skipping the comma and the one character after it;
// the whole text when there is no comma.
QByteArray afterWeekday(const QByteArray &text)
{
    const qsizetype comma = text.indexOf(',');
    return comma < 0 ? text : text.mid(comma + 2);
}

bool allDigits(const QByteArray &t)
{
    if (t.isEmpty())
        return false;
    for (char c : t)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Reads "year-month-day" as the runtime reads a date; two-digit years fall in 1930-2029.
bool readDate(const QByteArray &text, QDate &out)
{
    const QList<QByteArray> parts = text.split('-');
    if (parts.size() != 3)
        return false;
    for (const QByteArray &p : parts)
        if (!allDigits(p) || p.size() > 4)
            return false;
    int year = parts[0].toInt();
    if (parts[0].size() <= 2)
        year += year < 30 ? 2000 : 1900;
    const QDate d(year, parts[1].toInt(), parts[2].toInt());
    if (!d.isValid() || year < 100)
        return false;
    out = d;
    return true;
}

// Reads "h:m:s" (or "h:m") as a time of day.
bool readTime(const QByteArray &text, QTime &out)
{
    const QList<QByteArray> parts = text.split(':');
    if (parts.size() < 2 || parts.size() > 3)
        return false;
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
        const qsizetype end = strServerDATA.indexOf(kCrLf, start);
        if (end < 0)
            break;
        if (end > start)
            lines.append(strServerDATA.mid(start, end - start));
        start = end + 2;
    }
    return lines;
}

void ParseMailHeader(MailRecord &message, const QList<QByteArray> &astrReplyLines, bool bShowBoxes)
{
    message.dDate = QDateTime(QDate::currentDate(), QTime(0, 0), Qt::UTC);
    message.strSubject.clear();
    message.strFrom = "Unkown";
    static const QByteArray keys[] = {"DATE: ", "SUBJECT: ", "FROM: "};
    for (const QByteArray &line : astrReplyLines) {
        const QByteArray upper = line.toUpper(); // ASCII only: positions stay the same
        for (int k = 0; k < 3; ++k) {
            const qsizetype at = upper.indexOf(keys[k]);
            if (at < 0)
                continue;
            const QByteArray value = line.mid(at + keys[k].size());
            if (k == 0)
                message.dDate = strSTR2DATE(value, bShowBoxes);
            else if (k == 1)
                message.strSubject = value;
            else
                message.strFrom = value;
        }
    }
}

QByteArray strEDATE2UDATE(const QByteArray &text)
{
    const QList<QByteArray> parts = splitAtBlanks(afterWeekday(text));
    const QByteArray day = parts.size() >= 2 ? parts[0] : QByteArray("01");
    const QByteArray monthName = parts.size() >= 3 ? parts[1] : QByteArray();
    const QByteArray year = parts.size() >= 4 ? parts[2] : QByteArray("1980");
    static const char *months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    QByteArray month = "01";
    for (int m = 0; m < 12; ++m) {
        if (monthName.toUpper() == months[m]) {
            month = QByteArray::number(m + 1).rightJustified(2, '0');
            break;
        }
    }
    return year + '-' + month + '-' + day;
}

LocalDateTime strSTR2DATE(const QByteArray &textIn, bool bShowBoxes)
{
    const QByteArray text = textIn.trimmed();
    if (text.isEmpty())
        return zeroDateTime();
    QDate date;
    if (!readDate(strEDATE2UDATE(text), date))
        return zeroDateTime();
    LocalDateTime result(date, QTime(0, 0), Qt::UTC);

    const QList<QByteArray> parts = splitAtBlanks(afterWeekday(text));
    if (parts.size() >= 5) {
        QTime time;
        if (!readTime(parts[3], time))
            return result;
        result = LocalDateTime(date, time, Qt::UTC);
    }

    const QByteArray zone = text.right(5);
    if (zone.size() == 5 && (zone[0] == '-' || zone[0] == '+')) {
        const QByteArray digits = zone.mid(1);
        if (!allDigits(digits))
            return result;
        const int hhmm = digits.toInt();
        if (hhmm != 0) {
            const qint64 minutes = (hhmm / 100) * 60 + hhmm % 100;
            result = result.addSecs((zone[0] == '+' ? -minutes : minutes) * 60);
        }
    }
    return result.addSecs(static_cast<qint64>(GetTimeZone(bShowBoxes)) * 60);
}

int GetTimeZone(bool bShowBoxes)
{
    pw::TimeZoneInformation info;
    const unsigned state = pw::GetTimeZoneInformation(info);
    // Biases count to the nearest half hour, ties to the even number of half hours.
    const auto halfHours = [](long minutes) { return static_cast<long>(std::nearbyint(minutes / 30.0)) * 30; };
    if (state == pw::TIME_ZONE_ID_STANDARD)
        return static_cast<int>(-halfHours(info.Bias));
    if (state == pw::TIME_ZONE_ID_DAYLIGHT)
        return static_cast<int>(-(halfHours(info.Bias) + halfHours(info.DaylightBias)));
    if (bShowBoxes)
        pw::MsgBox(QStringLiteral("Time Zone Error"), pw::vbSystemModal | pw::vbCritical | pw::vbOKOnly);
    return 0;
}

QByteArray strGetMessageID(const QByteArray &header)
{
    static const QByteArray key("MESSAGE-ID:");
    const qsizetype at = header.toUpper().indexOf(key);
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
    const qsizetype at = header.toUpper().indexOf(key);
    if (at < 0)
        return 3;
    const qsizetype start = at + key.size();
    const qsizetype end = header.indexOf(kCrLf, start);
    if (end < 0)
        return 3;
    const QByteArray value = header.mid(start, end - start).trimmed();
    if (value.isEmpty() || value[0] < '0' || value[0] > '9')
        return 3; // a word such as "High" counts as normal
    return value[0] - '0';
}

} // namespace modPOP3Header
