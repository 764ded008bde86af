// Quoted-printable text of mail headers.
#pragma once

#include <QByteArray>

namespace modQuotedPrintable {

// The decoded bytes, one byte per character: "_" is a blank, "=" and two upper-case
// hexadecimal digits stand for that byte, any other "=" is dropped. Escapes are taken
// in a fixed order of byte values over the whole text, so an escape that a decoded
// byte forms with its neighbours may be decoded in turn.
QByteArray strQPDecode(const QByteArray &text);

} // namespace modQuotedPrintable
