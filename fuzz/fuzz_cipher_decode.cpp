// The cipher's decoder on arbitrary stored texts and keys: a type-mismatch error or a
// text, never a crash or a read outside the bytes; and every text enciphered with a key
// deciphers back to itself.
#include "SilentBoxes.h"
#include "common/RC4_Calc.h"
#include "platform/core/RuntimeError.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Texts without the tag and empty keys raise boxes.
    fuzzing::silenceBoxes();
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    // Key and text, separated by the first NUL byte.
    const qsizetype split = input.indexOf('\0');
    const QString key = QString::fromUtf8(split < 0 ? QByteArray() : input.left(split));
    const QString text = QString::fromUtf8(split < 0 ? input : input.mid(split + 1));

    try {
        (void)RC4_Calc::strDecrypt(text, key);
    } catch (const pw::RuntimeError &e) {
        if (e.number() != 13)
            std::abort();
    }
    // With the tag in front the digits themselves are decoded.
    try {
        (void)RC4_Calc::strDecrypt(QLatin1String(RC4_Calc::strCipherTag) + text, key);
    } catch (const pw::RuntimeError &e) {
        if (e.number() != 13)
            std::abort();
    }
    if (!key.isEmpty()) {
        // QString::fromUtf8 already replaced what is no UTF-8, so the text is its own bytes.
        if (RC4_Calc::strDecrypt(RC4_Calc::strEncrypt(text, key), key) != text)
            std::abort();
    }
    return 0;
}
