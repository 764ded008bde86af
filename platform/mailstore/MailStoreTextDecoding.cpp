/*
 * Turns the bytes of a mail text into Unicode piece by piece and keeps only its beginning.
 * Base64Decoder undoes the transfer encoding, TextDecoder converts the charset, and TextBeginning
 * normalizes line ends and limits the length. Each carries unfinished input from one feed to the
 * next, so pieces may be split anywhere, and finish has to be called after the last one to get
 * what is still held. decodeText does the charset step for text that is already complete.
 */
#include "platform/mailstore/MailStoreTextDecoding.h"

#include "platform/mailstore/MailStoreMime.h"

#include <QStringDecoder>
#include <cerrno>
#include <gmime/gmime.h>
#include <optional>
#include <utility>

namespace pw::mailstore {

namespace {

int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

enum class EightBit { None, Utf8, Legacy };

// cutOff matters only with EightBit::None; the other two verdicts apply to the whole piece.
struct EightBitVerdict {
    EightBit eightBit = EightBit::None;
    qsizetype cutOff = 0; // where a character cut off by the end begins (the size if none is)
};

// Whether the bytes are a character's beginning: the bytes that follow decide it.
bool isCharacterBeginning(QByteArrayView bytes)
{
    for (qsizetype i = 1; i < bytes.size(); ++i) {
        if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80)
            return false;
    }
    return true;
}

// The first character of two or more bytes makes 8-bit bytes UTF-8; a character cut off
// at the end is left to the bytes that follow, unless other 8-bit bytes came before it.
EightBitVerdict eightBitOf(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    EightBit seen = EightBit::None;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (p[i] < 0x80)
            continue;
        const gunichar c = g_utf8_get_char_validated(reinterpret_cast<const gchar *>(p + i), bytes.size() - i);
        // GLib returns -1 for an invalid sequence and -2 for an incomplete one, as the two largest
        // values, so anything smaller is a real character.
        if (c < static_cast<gunichar>(-2))
            return {EightBit::Utf8, bytes.size()};
        // -2 is also what a NUL within the character gives.
        if (c == static_cast<gunichar>(-2) && isCharacterBeginning(bytes.sliced(i)))
            return {seen, i};
        // The search goes on, since a valid UTF-8 character further on outweighs a stray byte: E9
        // 20 C3 A9 still counts as UTF-8.
        seen = EightBit::Legacy;
    }
    return {seen, bytes.size()};
}

// us-ascii is included so that 8-bit bytes in text labelled as ASCII are examined instead of being
// refused by iconv.
bool usesUtf8Rules(const QByteArray &name)
{
    return name.isEmpty() || g_ascii_strcasecmp(name.constData(), "utf-8") == 0
        || g_ascii_strcasecmp(name.constData(), "utf8") == 0 || g_ascii_strcasecmp(name.constData(), "us-ascii") == 0;
}

} // namespace

QByteArray Base64Decoder::feed(QByteArrayView encoded)
{
    QByteArray out;
    out.reserve(encoded.size() / 4 * 3 + 3);
    for (const char c : encoded) {
        // Padding ends the group but not the input, so base64 data that follows it is decoded too.
        // A second '=' finds no pending bits and adds nothing.
        if (c == '=') {
            endQuantum(out);
            continue;
        }
        const int v = base64Value(c);
        // Line breaks and other characters outside the alphabet are skipped without disturbing the
        // group.
        if (v < 0)
            continue;
        m_bits = (m_bits << 6) | static_cast<quint32>(v);
        if (++m_count == 4) {
            out += static_cast<char>((m_bits >> 16) & 0xFF);
            out += static_cast<char>((m_bits >> 8) & 0xFF);
            out += static_cast<char>(m_bits & 0xFF);
            m_bits = 0;
            m_count = 0;
        }
    }
    return out;
}

// Writes the whole bytes of an incomplete group. Two characters hold 12 bits, one byte and 4 spare
// bits; three hold 18, two bytes and 2 spare bits: "TWE=" gives "Ma". A single character has only
// 6 bits and is dropped.
void Base64Decoder::endQuantum(QByteArray &out)
{
    if (m_count == 2) {
        out += static_cast<char>((m_bits >> 4) & 0xFF);
    } else if (m_count == 3) {
        out += static_cast<char>((m_bits >> 10) & 0xFF);
        out += static_cast<char>((m_bits >> 2) & 0xFF);
    }
    m_bits = 0;
    m_count = 0;
}

QByteArray Base64Decoder::finish()
{
    QByteArray out;
    endQuantum(out);
    return out;
}

struct TextDecoder::Impl {
    // Undecided lasts while only ASCII has been seen. Once another mode is chosen it stays for the
    // rest of the text, so a later piece cannot change how the text is read.
    enum class Mode { Undecided, Utf8, Latin1, Iconv };
    Mode mode = Mode::Undecided;
    GIConv iconv = reinterpret_cast<GIConv>(-1);
    QByteArray tail; // an incomplete character at the end of the last piece (undecided or iconv)
    std::optional<QStringDecoder> utf8;

    ~Impl()
    {
        if (mode == Mode::Iconv)
            g_iconv_close(iconv);
    }

    // Converts through iconv, with the tail of the previous piece put in front. In Shift_JIS a
    // piece ending in 82 leaves that byte in tail, and the next piece, starting with A0, completes
    // the character. With last set nothing is held back.
    QString convert(QByteArrayView bytes, bool last)
    {
        QByteArray input = tail + bytes.toByteArray();
        tail.clear();
        QString text;
        QByteArray buffer(std::max<qsizetype>(4 * input.size() + 16, 64), Qt::Uninitialized);
        char *in = input.data();
        gsize inLeft = static_cast<gsize>(input.size());
        while (inLeft > 0) {
            char *out = buffer.data();
            gsize outLeft = static_cast<gsize>(buffer.size());
            const gsize rc = g_iconv(iconv, &in, &inLeft, &out, &outLeft);
            // Saved at once, because the string conversion below may change errno.
            const int error = errno;
            text += QString::fromUtf8(buffer.constData(), buffer.size() - static_cast<qsizetype>(outLeft));
            if (rc != static_cast<gsize>(-1))
                break;
            // The output buffer is full: its text has been taken over and in has advanced, so the
            // loop continues with the buffer empty.
            if (error == E2BIG)
                continue;
            if (error == EINVAL && !last) {
                tail = QByteArray(in, static_cast<qsizetype>(inLeft));
                break;
            }
            // A byte the charset cannot read (or a character cut off at the end).
            text += QChar::ReplacementCharacter;
            // Skipping one byte guarantees progress, and the call with null pointers returns iconv
            // to its initial state before the next byte is tried.
            ++in;
            --inLeft;
            g_iconv(iconv, nullptr, nullptr, nullptr, nullptr);
        }
        return text;
    }

    QString feed(QByteArrayView bytes)
    {
        QByteArray joined;
        if (mode == Mode::Undecided) {
            if (!tail.isEmpty()) {
                // joined has to outlive the switch statements below, since bytes becomes a view of
                // it.
                joined = std::exchange(tail, {});
                joined.append(bytes);
                bytes = joined;
            }
            const EightBitVerdict verdict = eightBitOf(bytes);
            switch (verdict.eightBit) {
            case EightBit::None:
                // Up to cutOff everything is ASCII and can be given out at once; only a cut-off
                // character waits. "caf" followed by C3 gives "caf" and holds C3; if A9 comes
                // next, the joined bytes decide for UTF-8 and give "é".
                tail = bytes.sliced(verdict.cutOff).toByteArray();
                return QString::fromLatin1(bytes.first(verdict.cutOff));
            case EightBit::Utf8:
                mode = Mode::Utf8;
                utf8.emplace(QStringDecoder::Utf8);
                break;
            case EightBit::Legacy:
                // Text in an 8-bit charset that was not named is most often Latin-1.
                mode = Mode::Latin1;
                break;
            }
        }
        switch (mode) {
        case Mode::Latin1:
            return QString::fromLatin1(bytes);
        case Mode::Utf8:
            return utf8->decode(bytes);
        case Mode::Iconv:
            return convert(bytes, false);
        case Mode::Undecided:
            break;
        }
        return {};
    }

    QString finish()
    {
        switch (mode) {
        case Mode::Undecided:
            // Bytes that never became a character: legacy 8-bit text.
            return QString::fromLatin1(std::exchange(tail, {}));
        case Mode::Utf8:
            return utf8->decode(QByteArrayView(""));
        case Mode::Iconv:
            // What is left of a cut-off character cannot be completed any more and comes out as
            // replacement characters.
            return tail.isEmpty() ? QString() : convert({}, true);
        case Mode::Latin1:
            break;
        }
        return {};
    }
};

// Opens iconv only for a charset that is named, known and not covered by the UTF-8 rules.
// Otherwise the mode stays Undecided and the bytes themselves decide. The handle and the mode are
// set together because the destructor closes the handle by the mode.
TextDecoder::TextDecoder(QByteArrayView charset) : d(std::make_unique<Impl>())
{
    QByteArray name = charset.trimmed().toByteArray();
    if (const qsizetype star = name.indexOf('*'); star >= 0)
        name.truncate(star); // RFC 2231 language
    if (usesUtf8Rules(name))
        return;
    initGMime();
    const GIConv iconv = g_iconv_open("UTF-8", g_mime_charset_iconv_name(name.constData()));
    if (iconv == reinterpret_cast<GIConv>(-1))
        return; // a charset not known here: read as if none were named
    d->iconv = iconv;
    d->mode = Impl::Mode::Iconv;
}

TextDecoder::~TextDecoder() = default;

QString TextDecoder::feed(QByteArrayView bytes)
{
    return bytes.isEmpty() ? QString() : d->feed(bytes);
}

QString TextDecoder::finish()
{
    return d->finish();
}

QString decodeText(QByteArrayView bytes, QByteArrayView charset)
{
    if (bytes.isEmpty())
        return QString();
    TextDecoder decoder(charset);
    QString text = decoder.feed(bytes);
    text += decoder.finish();
    return text;
}

// Treats CR LF, a lone LF and a lone CR as one line end each. The line ends at the CR, and
// m_pendingCr makes a following LF vanish, even when it arrives in the next piece.
void TextBeginning::feed(QStringView text)
{
    for (const QChar c : text) {
        if (m_full)
            return;
        if (c == u'\n') {
            if (m_pendingCr)
                m_pendingCr = false;
            else
                lineEnd();
            continue;
        }
        m_pendingCr = false;
        if (c == u'\r') {
            lineEnd();
            m_pendingCr = true;
            continue;
        }
        character(c);
    }
}

// Copies characters unchanged until the output reaches verbatimLength. From there on a line gets
// characters only up to lineLength, plus the first non-blank one after the cut. The line length is
// counted in the verbatim part too, so a line that is already too long when the bound is reached
// is cut right there.
void TextBeginning::character(QChar c)
{
    const bool blank = c == u' ';
    if (m_out.size() < verbatimLength) {
        m_out += c;
        // Leading blanks of the text are copied but not counted towards the line's length.
        if (m_atTextStart && blank)
            return;
        m_atTextStart = false;
        ++m_lineLength;
        m_lineHasText = m_lineHasText || !blank;
        return;
    }
    if (m_atTextStart && blank)
        return; // only the first of the text's leading blanks count
    m_atTextStart = false;
    // The character before was a high surrogate taken as the last one allowed; its other half is
    // let through so that the pair is not split.
    if (m_takeLowSurrogate) {
        m_takeLowSurrogate = false;
        if (c.isLowSurrogate()) {
            m_out += c;
            return;
        }
    }
    if (!m_cut && m_lineLength < lineLength) {
        m_out += c;
        ++m_lineLength;
        m_lineHasText = m_lineHasText || !blank;
        m_takeLowSurrogate = m_lineLength == lineLength && c.isHighSurrogate();
        return;
    }
    m_cut = true;
    if (!m_appendedAfterCut && !blank) {
        // A cut line stays as long as beyond any preview's cut and ends as it does.
        m_out += c;
        m_appendedAfterCut = true;
        m_lineHasText = true;
        m_takeLowSurrogate = c.isHighSurrogate();
    }
}

// Past the bound a blank line is removed with its blanks and gets no line end, except for the
// text's first line. That way long runs of blank lines do not make the output grow.
void TextBeginning::lineEnd()
{
    m_atTextStart = false;
    m_takeLowSurrogate = false;
    if (m_out.size() >= verbatimLength && m_lineIndex > 0 && !m_lineHasText && m_lineStart >= 0)
        m_out.truncate(m_lineStart); // a blank line past the bound
    else
        m_out += QStringLiteral("\r\n");
    if (m_lineHasText)
        ++m_linesWithText;
    ++m_lineIndex;
    m_lineStart = m_out.size();
    m_lineLength = 0;
    m_lineHasText = m_cut = m_appendedAfterCut = false;
    // Full needs both the length and three lines with text, and is tested only at a line end, so
    // the line being read is completed first.
    m_full = m_out.size() >= verbatimLength && m_linesWithText >= 3;
}

// Applies the blank-line rule to a last line without a line end. The result is moved out and
// m_full set, so later input is ignored and the text can be taken only once.
QString TextBeginning::finish()
{
    if (!m_full && m_out.size() >= verbatimLength && m_lineIndex > 0 && !m_lineHasText)
        m_out.truncate(m_lineStart); // a last blank line past the bound
    m_full = true;
    return std::move(m_out);
}

} // namespace pw::mailstore
