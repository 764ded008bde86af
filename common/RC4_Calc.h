// The stored-text cipher: a repeating-key XOR over the text's bytes, written out as
// upper-case hexadecimal digits behind the tag "1834E3A". It hides stored passwords
// and message-store lines from a casual look; it is not encryption.
#pragma once

#include <QByteArray>
#include <QString>
#include <variant>

namespace RC4_Calc {

inline constexpr auto strCipherTag = "1834E3A";

// A text or a byte sequence.
using XorData = std::variant<QString, QByteArray>;

// bIsText true: the data is a text, the result its XORed bytes. bIsText false: the
// data is bytes, the result the XORed bytes read back as a text.
XorData vntXorCrypt(const XorData &data, const QString &key, bool bIsText);

QString strBytesToHex(const QByteArray &bytes);
// Raises type mismatch (13) for a hex part holding a character that is no digit.
QString strHexDecrypt(const QString &stored, const QString &key);
QString strEncrypt(const QString &text, const QString &key);
QString strDecrypt(const QString &stored, const QString &key);
QByteArray bytStrToBytes(const QString &text);
QString strBytesToStr(const QByteArray &bytes);

} // namespace RC4_Calc
