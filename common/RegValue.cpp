/*
 * Converts a registry value to text, whole numbers and flags, and compares it with a number.
 * Numeric texts go through parseNumericText, which splits them into a sign and digit strings
 * without rounding; roundNumericText then makes a whole number of those digits within a given
 * range, while toFlag and equalsNumber use the digits directly. Failed conversions surface as
 * pw::RuntimeError, and the forms with a fallback catch just that type.
 */
#include "common/RegValue.h"

#include "platform/core/RuntimeError.h"

#include <limits>

bool parseNumericText(const QString &text, NumericText &out)
{
    // "-007.50" gives negative, "7" and "5"; "0.0" gives two empty strings, which is how zero is
    // recognised later. After a false return, out may still hold the sign.
    out = {};
    const QString t = text.trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
        out.negative = t[i] == QLatin1Char('-');
        ++i;
    }
    QString intPart, fracPart;
    while (i < t.size() && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9'))
        intPart += t[i++];
    if (i < t.size() && t[i] == QLatin1Char('.')) {
        ++i;
        while (i < t.size() && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9'))
            fracPart += t[i++];
    }
    // Anything left over, as in "1e5" or "1,5", and a text without a digit, such as "." or "+", is
    // refused; "5." and ".5" pass.
    if (i != t.size() || (intPart.isEmpty() && fracPart.isEmpty()))
        return false;
    while (intPart.startsWith(QLatin1Char('0')))
        intPart.remove(0, 1);
    while (fracPart.endsWith(QLatin1Char('0')))
        fracPart.chop(1);
    out.integerDigits = intPart;
    out.fractionDigits = fracPart;
    return true;
}

bool roundNumericText(const NumericText &number, std::int64_t min, std::int64_t max, std::int64_t &out)
{
    // Up to 18 digits fit a 64-bit integer with room for the rounding step and the sign, so
    // nothing below can overflow; longer numbers fail whatever max is.
    if (number.integerDigits.size() > 18)
        return false;
    std::int64_t magnitude = number.integerDigits.isEmpty() ? 0 : number.integerDigits.toLongLong();
    const QString &f = number.fractionDigits;
    if (!f.isEmpty()) {
        const int first = f[0].digitValue();
        const bool restNonZero = f.size() > 1; // trailing zeros were dropped
        // "2.5" stays 2, "3.5" becomes 4, and "2.51" becomes 3 because a digit after the 5 puts it
        // above the half.
        if (first > 5 || (first == 5 && restNonZero) || (first == 5 && (magnitude % 2) == 1))
            ++magnitude;
    }
    const std::int64_t value = number.negative ? -magnitude : magnitude;
    // The range is tested after rounding: for 16 bits "32767.4" gives 32767, but "32767.5" becomes
    // 32768 and is refused.
    if (value < min || value > max)
        return false;
    out = value;
    return true;
}

namespace {

std::int64_t toWholeNumber(const RegValue &v, std::int64_t min, std::int64_t max)
{
    switch (v.kind()) {
    case RegValue::Kind::Empty:
        return 0;
    case RegValue::Kind::Integer: {
        const std::int64_t i = v.rawInteger();
        if (i < min || i > max)
            throw pw::RuntimeError::overflow();
        return i;
    }
    case RegValue::Kind::Text: {
        NumericText n;
        if (!parseNumericText(v.rawText(), n))
            throw pw::RuntimeError::typeMismatch();
        std::int64_t out = 0;
        if (!roundNumericText(n, min, max, out))
            throw pw::RuntimeError::overflow();
        return out;
    }
    }
    return 0;
}

} // namespace

QString RegValue::toText() const
{
    switch (kind()) {
    case Kind::Empty:
        return QString();
    case Kind::Integer:
        return QString::number(rawInteger());
    case Kind::Text:
        return rawText();
    }
    return QString();
}

std::int16_t RegValue::toNumber() const
{
    return static_cast<std::int16_t>(
        toWholeNumber(*this, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

std::int32_t RegValue::toLong() const
{
    return static_cast<std::int32_t>(
        toWholeNumber(*this, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

bool RegValue::toFlag() const
{
    switch (kind()) {
    case Kind::Empty:
        return false;
    case Kind::Integer:
        return rawInteger() != 0;
    case Kind::Text: {
        // The words are compared untrimmed, so " True" goes on to the number test and raises.
        const QString t = rawText();
        if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return false;
        NumericText n;
        if (!parseNumericText(t, n))
            throw pw::RuntimeError::typeMismatch();
        // Nothing is rounded here: "0.4" is true, though toNumber makes it 0.
        return !n.integerDigits.isEmpty() || !n.fractionDigits.isEmpty();
    }
    }
    return false;
}

std::int16_t RegValue::toNumberOr(std::int16_t fallback) const noexcept
{
    try {
        return toNumber();
    } catch (const pw::RuntimeError &) {
        return fallback;
    }
}

std::int32_t RegValue::toLongOr(std::int32_t fallback) const noexcept
{
    try {
        return toLong();
    } catch (const pw::RuntimeError &) {
        return fallback;
    }
}

bool RegValue::toFlagOr(bool fallback) const noexcept
{
    try {
        return toFlag();
    } catch (const pw::RuntimeError &) {
        return fallback;
    }
}

bool RegValue::equalsNumber(double number) const
{
    switch (kind()) {
    case Kind::Empty:
        return number == 0;
    case Kind::Integer:
        return static_cast<double>(rawInteger()) == number;
    case Kind::Text: {
        NumericText n;
        if (!parseNumericText(rawText(), n))
            throw pw::RuntimeError::typeMismatch();
        bool ok = false;
        QString digits = (n.negative ? QStringLiteral("-") : QString())
            + (n.integerDigits.isEmpty() ? QStringLiteral("0") : n.integerDigits);
        if (!n.fractionDigits.isEmpty())
            digits += QLatin1Char('.') + n.fractionDigits;
        // The comparison is exact: "0.50" equals 0.5, and a text too large for a double leaves ok
        // false and so never matches.
        const double value = digits.toDouble(&ok);
        return ok && value == number;
    }
    }
    return false;
}
