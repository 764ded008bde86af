#include "common/modPOP3Header.h"

#include "common/ByteSearch.h"
#include "common/modCheckBlackList.h"
#include "common/modEMailEncoding.h"
#include "common/modMessages.h"
#include "platform/boxes/MessageBox.h"
#include "platform/time/DateTimeText.h"
#include "platform/time/TimeZone.h"

#include <QCryptographicHash>
#include <cmath>

namespace modPOP3Header {

namespace {

const QByteArray kCrLf("\r\n");

char asciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether the line begins with the upper-case key, letters compared without case.
bool startsWithNoCase(QByteArrayView line, QByteArrayView upperKey)
{
    if (line.size() < upperKey.size())
        return false;
    for (qsizetype k = 0; k < upperKey.size(); ++k)
        if (asciiUpper(line[k]) != upperKey[k])
            return false;
    return true;
}

// The lines of a header, each without its CR LF, up to the empty line that ends it (or
// the "." line that ends the reply, where a header has no empty line). Text after the
// last CR LF is no line. A field is a line that begins with its name, and the lines
// after it that begin with a blank or a tab (folded); a name anywhere else is text.
class HeaderLines {
public:
    explicit HeaderLines(QByteArrayView header) : m_text(header) {}

    bool next(QByteArrayView &line)
    {
        if (m_done)
            return false;
        const qsizetype end = ByteSearch::indexOf(m_text, kCrLf, m_at);
        if (end < 0) {
            m_done = true;
            return false;
        }
        line = m_text.sliced(m_at, end - m_at);
        if (line.isEmpty() || line == ".") {
            m_done = true;
            return false;
        }
        m_at = end + 2;
        return true;
    }

    // Whether the next line folds into the field of the line before.
    bool bFolded() const { return !m_done && m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t'); }

    // The lines walked so far, with their CR LFs.
    QByteArrayView walked() const { return m_text.first(m_at); }

private:
    QByteArrayView m_text;
    qsizetype m_at = 0;
    bool m_done = false;
};

const QByteArray kFromKey("FROM: ");
const QByteArray kSubjectKey("SUBJECT: ");
const QByteArray kDateKey("DATE: ");

// Blanks and tabs at both ends go.
QByteArrayView trimBlanksAndTabs(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

// The identifier in an unfolded Message-ID value: the text up to its first ">", without
// the angle brackets; a value without them trimmed. Never holds a ">" or a line break.
QByteArray strIdentifierIn(QByteArrayView value)
{
    const qsizetype close = value.indexOf('>');
    if (close >= 0)
        value = value.first(close + 1);
    value = trimBlanksAndTabs(value);
    if (value.startsWith('<'))
        value = value.sliced(1);
    if (value.endsWith('>'))
        value.chop(1);
    QByteArray id = trimBlanksAndTabs(value).toByteArray();
    id.removeIf([](char c) { return c == '\r' || c == '\n'; });
    return id;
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

QByteArrayView headerOfReply(QByteArrayView reply)
{
    const qsizetype end = ByteSearch::indexOf(reply, kCrLf, 0);
    return end < 0 ? QByteArrayView() : reply.sliced(end + 2);
}

void ParseMailHeader(MailRecord &message, bool bShowBoxes, int iBoxStyle)
{
    message.strSubject.clear();
    message.strFrom = "Unkown";
    bool dated = false;
    HeaderLines lines(headerOfReply(message.strHeader));
    for (QByteArrayView line; lines.next(line);) {
        if (startsWithNoCase(line, kDateKey)) {
            message.dDate = strSTR2DATE(line.sliced(kDateKey.size()).toByteArray(), bShowBoxes, iBoxStyle);
            dated = true;
        } else if (startsWithNoCase(line, kSubjectKey))
            message.strSubject = line.sliced(kSubjectKey.size()).toByteArray();
        else if (startsWithNoCase(line, kFromKey))
            message.strFrom = line.sliced(kFromKey.size()).toByteArray();
    }
    // A header without a date is dated today. Asked only then: reading the clock's
    // local date looks at the zone files each time.
    if (!dated)
        message.dDate = QDateTime(QDate::currentDate(), QTime(0, 0), Qt::UTC);
}

QByteArray strHeaderFrom(QByteArrayView header)
{
    QByteArray from = "Unkown";
    HeaderLines lines(header);
    for (QByteArrayView line; lines.next(line);)
        if (startsWithNoCase(line, kFromKey))
            from = line.sliced(kFromKey.size()).toByteArray();
    return from;
}

QString strDecode(const QByteArray &text)
{
    return modEMailEncoding::strEMailDecode(text, modMessages::strDefaultEMailEncoding, QStringLiteral("default"));
}

QString strBlackListAddress(const QByteArray &strFrom)
{
    return strDecode(modCheckBlackList::strExtractAddress(strFrom));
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

QByteArray strHeaderDigest(QByteArrayView reply)
{
    HeaderLines lines(headerOfReply(reply));
    for (QByteArrayView line; lines.next(line);) {
    }
    // 128 bits of the header's hash; the ">" in front keeps it apart from every
    // identifier a Message-ID field gives.
    const QByteArray hash = QCryptographicHash::hash(lines.walked(), QCryptographicHash::Sha256);
    return '>' + hash.first(16).toHex();
}

QByteArray strGetMessageID(const QByteArray &reply)
{
    static const QByteArray keys[] = {"MESSAGE-ID:", "RESENT-MESSAGE-ID:"};
    HeaderLines lines(headerOfReply(reply));
    for (QByteArrayView line; lines.next(line);) {
        for (const QByteArray &key : keys) {
            if (!startsWithNoCase(line, key))
                continue;
            QByteArray value = line.sliced(key.size()).toByteArray();
            for (QByteArrayView more; lines.bFolded() && lines.next(more);)
                value += more;
            QByteArray id = strIdentifierIn(value);
            // An empty identifier would be shared by every such message.
            return id.isEmpty() ? strHeaderDigest(reply) : id;
        }
    }
    return strHeaderDigest(reply);
}

int iGetXPriority(const QByteArray &reply)
{
    static const QByteArray key("X-PRIORITY:");
    HeaderLines lines(headerOfReply(reply));
    for (QByteArrayView line; lines.next(line);) {
        if (!startsWithNoCase(line, key))
            continue;
        const QByteArrayView value = trimBlanks(line.sliced(key.size()));
        if (value.isEmpty() || value[0] < '0' || value[0] > '9')
            return 3; // a word such as "High" counts as normal
        return value[0] - '0';
    }
    return 3;
}

} // namespace modPOP3Header
