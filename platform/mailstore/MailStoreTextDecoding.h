// Turning a message's bytes into text piece by piece: the body's transfer encoding
// (base64, quoted-printable), its charset, and the beginning of the text that a preview
// of it reads. A body is decoded as a stream, so a large one is never held whole.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <memory>

namespace pw::mailstore {

// Base64 in pieces: characters outside the alphabet are skipped, "=" ends a quantum,
// and a last quantum without its padding still gives its bytes (two or three
// characters: one or two bytes).
class Base64Decoder {
public:
    QByteArray feed(QByteArrayView encoded);
    QByteArray finish();

private:
    void endQuantum(QByteArray &out);
    quint32 m_bits = 0;
    int m_count = 0; // characters of the current quantum
};

// Bytes in a charset as text, in pieces (a character split between two pieces comes out
// whole). Each byte the charset cannot read becomes U+FFFD and the rest is kept. Bytes
// without a usable charset (none, us-ascii, utf-8 or one iconv does not know) are read
// as UTF-8; only bytes that hold no UTF-8 sequence at all (legacy 8-bit text) are read
// as Latin-1. For a stream, the first piece with 8-bit bytes decides; a character cut off
// at the end of a piece counts as the next piece's, so it decides as the whole text would.
class TextDecoder {
public:
    explicit TextDecoder(QByteArrayView charset);
    ~TextDecoder();
    TextDecoder(const TextDecoder &) = delete;
    TextDecoder &operator=(const TextDecoder &) = delete;

    QString feed(QByteArrayView bytes);
    QString finish();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Bytes in a charset as text, at once (see TextDecoder).
QString decodeText(QByteArrayView bytes, QByteArrayView charset);

// The beginning of a text as far as any preview of it reads, with every line end (CR LF,
// LF or a lone CR) made CR LF. Its first verbatimLength characters are kept as they
// stand; past them, lines that hold only blanks are left out, each other line keeps
// lineLength characters and, when more follow, the first of them that is not a blank,
// and the text ends after its third line that is not blank. Leading blanks past the
// bound are dropped. So the first lines, their lengths beyond any preview's cut and
// whether the text has more than one line are those of the whole text.
class TextBeginning {
public:
    static constexpr qsizetype verbatimLength = 64 * 1024;
    static constexpr qsizetype lineLength = 8 * 1024;

    void feed(QStringView text);
    // Whether what is still to come can change nothing.
    bool full() const { return m_full; }
    QString finish();

private:
    void character(QChar c);
    void lineEnd();

    QString m_out;
    bool m_pendingCr = false;
    bool m_atTextStart = true; // only blanks so far
    qsizetype m_lineLength = 0; // of the current line, the text's leading blanks left out
    qsizetype m_lineStart = 0; // where the current line begins in m_out
    bool m_lineHasText = false;
    bool m_cut = false;
    bool m_appendedAfterCut = false;
    bool m_takeLowSurrogate = false;
    int m_lineIndex = 0;
    int m_linesWithText = 0;
    bool m_full = false;
};

} // namespace pw::mailstore
