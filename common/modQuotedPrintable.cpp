#include "common/modQuotedPrintable.h"

namespace modQuotedPrintable {

namespace {

// Stands for an escaped "=" until every other escape is decoded.
constexpr char kPlaceholder[] = "\xFF\xFE";

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int escapeAt(const QByteArray &text, qsizetype i)
{
    if (i + 2 >= text.size() || text[i] != '=')
        return -1;
    const int high = hexValue(text[i + 1]);
    const int low = hexValue(text[i + 2]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// The highest escape code in [low, high] that the text holds now; -1 when none.
int highestEscape(const QByteArray &text, int low, int high)
{
    int best = -1;
    for (qsizetype i = text.indexOf('='); i >= 0 && i + 2 < text.size(); i = text.indexOf('=', i + 1)) {
        const int code = escapeAt(text, i);
        if (code >= low && code <= high && code > best) {
            best = code;
            if (best == high)
                break;
        }
    }
    return best;
}

// Every escape of one code, left to right, each match consumed before the search goes
// on; what a replacement forms is not looked at again in this pass.
void replaceEscape(QByteArray &text, int code, QByteArrayView replacement)
{
    QByteArray out;
    out.reserve(text.size());
    qsizetype from = 0;
    for (qsizetype i = text.indexOf('='); i >= 0 && i + 2 < text.size();) {
        if (escapeAt(text, i) == code) {
            out.append(QByteArrayView(text).sliced(from, i - from));
            out.append(replacement);
            from = i + 3;
            i = text.indexOf('=', from);
        } else {
            i = text.indexOf('=', i + 1);
        }
    }
    out.append(QByteArrayView(text).sliced(from));
    text = std::move(out);
}

// Decodes the escapes with codes from high down to low, in that order. Only the codes
// present are visited: a pass for an absent code changes nothing.
void decodeRange(QByteArray &text, int high, int low)
{
    for (int code = highestEscape(text, low, high); code >= 0; code = highestEscape(text, low, code - 1)) {
        const char c = static_cast<char>(code);
        replaceEscape(text, code, QByteArrayView(&c, 1));
        if (code == low)
            break;
    }
}

} // namespace

QByteArray strQPDecode(const QByteArray &text)
{
    QByteArray result = text;
    result.replace('_', ' ');
    if (result.contains('=')) {
        decodeRange(result, 255, 62);
        replaceEscape(result, 0x3D, kPlaceholder);
        decodeRange(result, 60, 0);
        result.replace("=", "");
    }
    result.replace(kPlaceholder, "=");
    return result;
}

} // namespace modQuotedPrintable
