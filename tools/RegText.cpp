/*
 * Converts registry keys, value types and data between text and stored bytes. The parsers return
 * an empty optional for text that does not fit, so a caller can tell a fault from data that is
 * merely empty. The display functions do not fail: they fall back to a numeric type name or to
 * plain hex digits. typeFromName and dataFromText cover the same five types, so a type accepted by
 * name can also be given data.
 */
#include "tools/RegText.h"

#include <QStringList>
#include <array>
#include <cstdint>
#include <utility>

namespace pwreg {

using namespace pw::reg;

namespace {

constexpr std::array<std::pair<long, const char *>, 12> kTypeNames{{
    {0, "REG_NONE"},
    {1, "REG_SZ"},
    {2, "REG_EXPAND_SZ"},
    {3, "REG_BINARY"},
    {4, "REG_DWORD"},
    {5, "REG_DWORD_BIG_ENDIAN"},
    {6, "REG_LINK"},
    {7, "REG_MULTI_SZ"},
    {8, "REG_RESOURCE_LIST"},
    {9, "REG_FULL_RESOURCE_DESCRIPTOR"},
    {10, "REG_RESOURCE_REQUIREMENTS_LIST"},
    {11, "REG_QWORD"},
}};

// The two characters backslash and zero, not a NUL byte; dataFromText splits at them and
// displayData joins with them.
const QString kMultiSeparator = QStringLiteral("\\0");

// False for empty text, so a lone "0x" is no number; signs and inner spaces fail as well.
bool allDigits(const QString &text, int base)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool digit = (u >= '0' && u <= '9') || (base == 16 && ((u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')));
        if (!digit)
            return false;
    }
    return !text.isEmpty();
}

std::optional<std::uint32_t> parseDword(const QString &text)
{
    const QString t = text.trimmed();
    const bool hex = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    const QString digits = hex ? t.mid(2) : t;
    const int base = hex ? 16 : 10;
    if (!allDigits(digits, base))
        return std::nullopt;
    bool ok = false;
    const qulonglong v = digits.toULongLong(&ok, base);
    // ok is false beyond 64 bits, the second test catches the rest: 4294967295 passes, 4294967296
    // does not.
    if (!ok || v > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

std::optional<QByteArray> parseHexDigits(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QByteArray();
    // Checked first because fromHex skips characters that are not hex digits instead of failing.
    if (t.size() % 2 != 0 || !allDigits(t, 16))
        return std::nullopt;
    return QByteArray::fromHex(t.toLatin1());
}

} // namespace

QString KeyName::fullName() const
{
    QString name = rootLongName(root);
    if (!path.isEmpty())
        name += QLatin1Char('\\') + path;
    return name;
}

std::optional<KeyName> parseKeyName(const QString &text)
{
    QString t = text;
    // One trailing backslash is forgiven: "HKCU\" is the root with an empty path. A second one
    // leaves an empty component, which is refused below.
    if (t.endsWith(QLatin1Char('\\')))
        t.chop(1);
    QStringList parts = t.split(QLatin1Char('\\'));
    KeyName key;
    key.root = rootFromName(parts.takeFirst());
    if (key.root == 0)
        return std::nullopt;
    for (const QString &part : parts)
        if (part.isEmpty())
            return std::nullopt;
    key.path = parts.join(QLatin1Char('\\'));
    return key;
}

QString typeName(long type)
{
    for (const auto &[code, name] : kTypeNames)
        if (code == type)
            return QString::fromLatin1(name);
    return QStringLiteral("REG_0x") + QString::number(type, 16);
}

std::optional<long> typeFromName(const QString &name)
{
    for (long type : {REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_BINARY})
        if (name.compare(typeName(type), Qt::CaseInsensitive) == 0)
            return type;
    return std::nullopt;
}

std::optional<QByteArray> dataFromText(long type, const QString &text)
{
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        return szData(text);
    case REG_MULTI_SZ: {
        // Texts each ended by a NUL, and a NUL after the last; an empty text would end
        // the list early.
        QStringList parts = text.split(kMultiSeparator);
        // Drops the empty part after a closing separator, so "a\0b\0" equals "a\0b". Empty text
        // leaves no parts and becomes a single NUL, the empty list.
        if (parts.last().isEmpty())
            parts.removeLast();
        QByteArray data;
        for (const QString &part : parts) {
            if (part.isEmpty())
                return std::nullopt;
            data += szData(part);
        }
        data.append('\0');
        return data;
    }
    case REG_DWORD: {
        // No data at all means 0.
        const auto v = text.isEmpty() ? std::optional<std::uint32_t>(0) : parseDword(text);
        if (!v)
            return std::nullopt;
        // The cast keeps the bit pattern: 0xFFFFFFFF is passed on as -1.
        return dwordData(static_cast<std::int32_t>(*v));
    }
    case REG_BINARY:
        return parseHexDigits(text);
    default:
        return std::nullopt;
    }
}

QString displayData(long type, const QByteArray &data)
{
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
        const qsizetype end = data.indexOf('\0');
        return QString::fromUtf8(end < 0 ? data : data.left(end));
    }
    case REG_MULTI_SZ: {
        QList<QByteArray> parts = data.split('\0');
        // The closing NULs split into empty parts at the end; empty parts between texts stay.
        while (!parts.isEmpty() && parts.last().isEmpty())
            parts.removeLast();
        QStringList texts;
        for (const QByteArray &p : parts)
            texts << QString::fromUtf8(p);
        return texts.join(kMultiSeparator);
    }
    case REG_DWORD:
    case 11: // REG_QWORD
        // Data of the wrong length for its type is shown as hex digits below.
        if (data.size() == (type == REG_DWORD ? 4 : 8)) {
            quint64 v = 0;
            // Stored lowest byte first, so it is read from the end: 10 27 00 00 shows as 0x2710.
            for (qsizetype i = data.size() - 1; i >= 0; --i)
                v = (v << 8) | static_cast<unsigned char>(data[i]);
            return QStringLiteral("0x") + QString::number(v, 16);
        }
        break;
    default:
        break;
    }
    return QString::fromLatin1(data.toHex().toUpper());
}

QString displayName(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("(Default)") : name;
}

bool sameName(const QString &a, const QString &b)
{
    return a.toCaseFolded() == b.toCaseFolded();
}

} // namespace pwreg
