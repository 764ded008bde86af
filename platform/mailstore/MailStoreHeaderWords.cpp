#include "platform/mailstore/MailStoreHeaderWords.h"

#include "platform/mailstore/MailStoreTextDecoding.h"

#include <QByteArray>
#include <optional>

namespace pw::mailstore {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

QByteArray decodeQ(QByteArrayView encoded)
{
    QByteArray out;
    out.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '_') {
            out += ' ';
        } else if (c == '=' && i + 2 < encoded.size() && hexValue(encoded[i + 1]) >= 0
            && hexValue(encoded[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(encoded[i + 1]) * 16 + hexValue(encoded[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

struct EncodedWord {
    QByteArray charset; // lower case, without a language
    QByteArray bytes;
    qsizetype end = 0; // just after the closing "?="
};

// The encoded word "=?charset?B|Q?text?=" that starts at pos, if one does. lastClose is
// where the text's last "?=" stands: past it no word can end, so no search runs there
// (a hostile header of many "=?" stays linear).
std::optional<EncodedWord> encodedWordAt(QByteArrayView text, qsizetype pos, qsizetype lastClose)
{
    const qsizetype charsetStart = pos + 2;
    const qsizetype q1 = text.indexOf('?', charsetStart);
    if (q1 <= charsetStart || q1 + 2 >= text.size() || text[q1 + 2] != '?')
        return std::nullopt;
    QByteArrayView charset = text.sliced(charsetStart, q1 - charsetStart);
    for (char c : charset) {
        if (isBlank(c) || c == '=')
            return std::nullopt;
    }
    if (const qsizetype star = charset.indexOf('*'); star >= 0)
        charset = charset.first(star); // RFC 2231 language
    const char encoding = text[q1 + 1];
    const bool base64 = encoding == 'B' || encoding == 'b';
    if (charset.isEmpty() || (!base64 && encoding != 'Q' && encoding != 'q'))
        return std::nullopt;
    const qsizetype textStart = q1 + 3;
    if (textStart > lastClose)
        return std::nullopt;
    const qsizetype close = text.indexOf("?=", textStart);
    const QByteArrayView encoded = text.sliced(textStart, close - textStart);
    EncodedWord word;
    // Padding may be missing.
    word.bytes = base64 ? QByteArray::fromBase64(encoded.toByteArray()) : decodeQ(encoded);
    word.charset = charset.toByteArray().toLower();
    word.end = close + 2;
    return word;
}

bool onlyBlanks(QByteArrayView text)
{
    for (char c : text) {
        if (!isBlank(c))
            return false;
    }
    return true;
}

} // namespace

QString decodeHeaderWords(QByteArrayView text)
{
    QByteArray unfolded;
    unfolded.reserve(text.size());
    for (char c : text) {
        if (c != '\r' && c != '\n')
            unfolded += c;
    }
    const QByteArrayView v(unfolded);

    QString out;
    // The bytes of adjacent words of one charset. Not a std::optional: g++ 12 at -O3
    // takes its payload for uninitialized.
    EncodedWord pending;
    bool hasPending = false;
    const auto flush = [&] {
        if (hasPending)
            out += decodeText(pending.bytes, pending.charset);
        hasPending = false;
    };
    const qsizetype lastClose = v.lastIndexOf("?=");
    qsizetype literalStart = 0;
    qsizetype pos = 0;
    while (pos + 1 < v.size()) {
        if (v[pos] != '=' || v[pos + 1] != '?') {
            ++pos;
            continue;
        }
        auto word = encodedWordAt(v, pos, lastClose);
        if (!word) {
            ++pos;
            continue;
        }
        const qsizetype end = word->end;
        const QByteArrayView literal = v.sliced(literalStart, pos - literalStart);
        // Blanks between two encoded words are not part of the text.
        if (!(hasPending && onlyBlanks(literal))) {
            flush();
            out += decodeText(literal, {});
        }
        if (hasPending && pending.charset == word->charset) {
            pending.bytes += word->bytes;
        } else {
            flush();
            pending = std::move(*word);
            hasPending = true;
        }
        pos = literalStart = end;
    }
    flush();
    out += decodeText(v.sliced(literalStart), {});
    return out;
}

} // namespace pw::mailstore
