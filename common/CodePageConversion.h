// Byte conversion between code pages through iconv. Descriptors are opened once per
// code page and thread and kept for the thread's life.
#pragma once

#include <QByteArray>
#include <cstdint>

namespace modEMailEncoding {

// The bytes of the source code page turned into bytes of the target code page, as a
// whole. A source byte sequence that is not valid becomes U+FFFD; a character that the
// target lacks becomes "0". Returns an empty array when either page cannot be
// converted.
QByteArray baConvertCodePage(const QByteArray &text, std::int32_t lFromPage, std::int32_t lToPage);

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool bIsValidUtf8(const char *data, qsizetype size);

} // namespace modEMailEncoding
