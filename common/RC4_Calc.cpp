/*
 * Turns a text into a storable line and back. Encrypting XORs the text's UTF-8 bytes with the
 * key's UTF-8 bytes, repeated as needed, and writes the tag and hex digits; decrypting checks for
 * the tag, reads the digits back into bytes and applies the same XOR, which undoes itself under
 * the same key. An empty key or a missing tag is told in a message box, not by an exception.
 */
#include "common/RC4_Calc.h"

#include "platform/boxes/MessageBox.h"
#include "platform/core/RuntimeError.h"

namespace RC4_Calc {

namespace {

const QString kErrorTitle = QStringLiteral("Enctiption error ...");

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

} // namespace

QByteArray bytStrToBytes(const QString &text)
{
    return text.toUtf8();
}

QString strBytesToStr(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}

XorData vntXorCrypt(const XorData &data, const QString &key, bool bIsText)
{
    QByteArray bytes = bIsText
        ? bytStrToBytes(
            std::holds_alternative<QString>(data) ? std::get<QString>(data) : strBytesToStr(std::get<QByteArray>(data)))
        : (std::holds_alternative<QByteArray>(data) ? std::get<QByteArray>(data)
                                                    : bytStrToBytes(std::get<QString>(data)));
    // An empty key must not reach the loop, since i % n would divide by zero; after the message
    // the bytes pass on unchanged.
    if (key.isEmpty()) {
        pw::MsgBox(
            QStringLiteral("Zero password length!"), pw::vbSystemModal | pw::vbCritical | pw::vbOKOnly, kErrorTitle);
    } else {
        const QByteArray k = bytStrToBytes(key);
        const qsizetype n = k.size();
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(bytes[i] ^ k[i % n]);
    }
    if (bIsText)
        return bytes;
    // Bytes that form no valid UTF-8, as a wrong key can give, come back as replacement characters
    // and raise nothing.
    return strBytesToStr(bytes);
}

QString strBytesToHex(const QByteArray &bytes)
{
    // One pass into a string of its final size: every store line goes through here.
    static const char digits[] = "0123456789ABCDEF";
    const QLatin1StringView tag(strCipherTag);
    QString out(tag.size() + 2 * bytes.size(), Qt::Uninitialized);
    QChar *p = out.data();
    for (const char c : tag)
        *p++ = QLatin1Char(c);
    for (const char c : bytes) {
        // Without the cast a byte from 0x80 up could be negative where char is signed, and the
        // shift would index before digits.
        const auto b = static_cast<unsigned char>(c);
        *p++ = QLatin1Char(digits[b >> 4]);
        *p++ = QLatin1Char(digits[b & 0xf]);
    }
    return out;
}

// With the text "AB" and the key "k", 0x41 and 0x42 XOR 0x6B give 0x2A and 0x29, so the result is
// the tag followed by "2A29".
QString strEncrypt(const QString &text, const QString &key)
{
    // The loop below reads k[0] at once, so an empty key takes this other way, which also shows
    // the message.
    if (key.isEmpty())
        return strBytesToHex(std::get<QByteArray>(vntXorCrypt(text, key, true)));
    // The same as the text form of vntXorCrypt, without its copies.
    QByteArray bytes = text.toUtf8();
    const QByteArray k = key.toUtf8();
    // A running key position rather than a division per byte.
    qsizetype j = 0;
    for (char &c : bytes) {
        c = static_cast<char>(c ^ k[j]);
        if (++j == k.size())
            j = 0;
    }
    return strBytesToHex(bytes);
}

QString strHexDecrypt(const QString &stored, const QString &key)
{
    if (stored.isEmpty())
        return QString();
    if (!stored.contains(QLatin1String(strCipherTag), Qt::CaseInsensitive)) {
        pw::MsgBox(QStringLiteral("Undeclared password type!"), pw::vbSystemModal | pw::vbCritical | pw::vbOKOnly,
            kErrorTitle);
        return QString();
    }
    // From the 8th character on, wherever the tag stood.
    const QString hex = stored.mid(7);
    if (hex.isEmpty())
        return QString();
    QByteArray bytes;
    bytes.reserve((hex.size() + 1) / 2);
    for (qsizetype j = 0; j < hex.size(); j += 2) {
        // A final single digit is a byte of its own.
        int value = 0;
        // "4A5" gives the bytes 0x4A and 0x05: qMin stops the second round after its one digit.
        for (qsizetype d = j; d < qMin(j + 2, hex.size()); ++d) {
            const int digit = hexDigit(hex[d]);
            if (digit < 0)
                throw pw::RuntimeError::typeMismatch();
            value = value * 16 + digit;
        }
        bytes.append(static_cast<char>(value));
    }
    return std::get<QString>(vntXorCrypt(bytes, key, false));
}

QString strDecrypt(const QString &stored, const QString &key)
{
    return strHexDecrypt(stored, key);
}

} // namespace RC4_Calc
