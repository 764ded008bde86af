// Mail header text: charset names, code-page conversion and the decoding of encoded
// words. Header text is handled as the bytes received (one byte per character) and
// turned into a QString once, at the end.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace modEMailEncoding {

// The code page of a charset name, compared in lower case: 0 for the system code page
// ("local", "none", "default"; UTF-8 here), -1 for a name that is not known.
std::int32_t lCharsetToCodePage(const QString &strCharset);
std::int32_t lCharsetToCodePage(const QByteArray &charset);

// The bytes of the text in the source charset turned into bytes of the target charset,
// the text as a whole. A character the target lacks becomes "0"; an unknown charset or
// one that cannot be converted gives "".
QByteArray strConvertCharset(const QByteArray &text, const QString &strFrom, const QString &strTo);

// A header text with or without encoded words, decoded into the target charset and
// read as text of the system code page. Text without an encoded word is taken to be
// in the default charset. "" after a failure, which is also shown in a panic box.
QString strEMailDecode(const QByteArray &header, const QString &strDefaultCharset, const QString &strTargetCharset);

// The bytes of a Base64 text; "" for "".
QByteArray strDecodeBWord(const QByteArray &text);
// The bytes of a Q-encoded text.
QByteArray strDecodeQWord(const QByteArray &text);

} // namespace modEMailEncoding
