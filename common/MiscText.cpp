/*
 * Text helpers that build a new string and leave their argument alone: trimming blanks, expanding
 * written line breaks and decoding profile names. Decoding turns each escape into a byte value,
 * then maps that byte to Unicode as Windows-1252.
 */
#include "common/Misc.h"

#include "platform/core/RuntimeError.h"

#include <QStringList>

namespace Misc {

namespace {

// Windows-1252 bytes 0x80 to 0x9F; the five unassigned ones map to the C1 control of
// the same value, as the platform's own conversion does.
constexpr char16_t kCp1252High[32] = {
    0x20AC,
    0x0081,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    0x008D,
    0x017D,
    0x008F,
    0x0090,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x02DC,
    0x2122,
    0x0161,
    0x203A,
    0x0153,
    0x009D,
    0x017E,
    0x0178,
};

// Expects 0 to 255, which the caller has checked. Outside 0x80 to 0x9F the byte value is already
// the Unicode code.
QChar charFromCp1252(int iCode)
{
    if (iCode >= 0x80 && iCode < 0xA0)
        return QChar(kCp1252High[iCode - 0x80]);
    return QChar(static_cast<char16_t>(iCode));
}

} // namespace

QString strTrimBlanks(const QString &strText)
{
    qsizetype from = 0;
    qsizetype to = strText.size();
    // In a text of blanks only, from runs up to to, the second loop has nothing to do and the
    // result is empty.
    while (from < to && strText[from] == QLatin1Char(' '))
        ++from;
    while (to > from && strText[to - 1] == QLatin1Char(' '))
        --to;
    return strText.mid(from, to - from);
}

QString strExpandLineBreaks(const QString &strText)
{
    const QStringList pieces = strText.split(QStringLiteral("\\n"), Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (pieces.size() <= 1)
        return strText;
    return pieces.join(QStringLiteral("\r\n"));
}

QString strDecodeProfileName(const QString &strName)
{
    QString strResult;
    strResult.reserve(strName.size());
    const qsizetype size = strName.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = strName.at(i);
        if (c != QLatin1Char('[')) {
            strResult.append(c);
            continue;
        }
        // An escape is "[" and two more characters.
        if (i + 2 >= size)
            throw pw::RuntimeError(
                5, QStringLiteral("Invalid procedure call or argument"), QStringLiteral("strDecodeProfileName"));
        const int c1 = strName.at(i + 1).unicode();
        const int c2 = strName.at(i + 2).unicode();
        // The second character counts sixteens, the first ones: "[qt" gives (116 - 124) * 16 +
        // (113 - 111) + 191 = 65, the letter A.
        const int iCode = (c2 - 124) * 16 + (c1 - 111) + 191;
        if (iCode < 0 || iCode > 255)
            throw pw::RuntimeError(
                5, QStringLiteral("Invalid procedure call or argument"), QStringLiteral("strDecodeProfileName"));
        strResult.append(charFromCp1252(iCode));
        // Skips the two code characters; the loop's own step passes the "[".
        i += 2;
    }
    return strResult;
}

qint16 iGetPlatformId()
{
    return 2;
}

} // namespace Misc
