/*
 * Decodes mail header bytes into a QString and converts bytes between charsets. strEMailDecode
 * resolves both charset names to code pages through one shared table, then has decodeWords split
 * the header, decode its B and Q words and convert each from its own charset to the target. The
 * result stays bytes until the last step, which reads them as UTF-8. An unknown charset travels as
 * code page -1, for which convert returns empty bytes.
 */
#include "common/modEMailEncoding.h"

#include "common/CharsetTable.h"
#include "common/CodePageConversion.h"
#include "common/modQuotedPrintable.h"
#include "common/modReadLang.h"
#include "platform/core/RuntimeError.h"

#include <QHash>
#include <algorithm>
#include <new>

namespace modEMailEncoding {

namespace {

// The table index is filled on the first call and only read afterwards. Both callers of lookUp
// lower-case the name first, so an entry can be found only if its table name is lower case.
const QHash<QByteArray, std::int32_t> &charsetIndex()
{
    static const QHash<QByteArray, std::int32_t> index = [] {
        QHash<QByteArray, std::int32_t> h;
        h.reserve(static_cast<qsizetype>(CharsetTable.size()));
        for (const CharsetName &entry : CharsetTable)
            h.insert(QByteArray(entry.name), entry.codePage);
        return h;
    }();
    return index;
}

std::int32_t lookUp(const QByteArray &lowerName)
{
    return charsetIndex().value(lowerName, -1);
}

QByteArray convert(const QByteArray &text, std::int32_t lFrom, std::int32_t lTo)
{
    if (lFrom < 0 || lTo < 0)
        return {};
    return baConvertCodePage(text, lFrom, lTo);
}

// The box every shared procedure shows when it fails at run time.
bool isBlankOnly(const QByteArray &text)
{
    for (const char c : text)
        if (c != ' ')
            return false;
    return true;
}

QByteArray decodeWords(const QByteArray &text, std::int32_t lDefault, std::int32_t lTarget)
{
    // Without a word opening and an upper-case B or Q marker the whole header counts as plain
    // text; this is the one place where lDefault is used.
    if (!text.contains("=?") || (!text.contains("?B?") && !text.contains("?Q?")))
        return convert(text, lDefault, lTarget);

    // Cutting at "?=" leaves leading text and a word without its end in one piece: "Re:
    // =?utf-8?B?SGk=?= x" gives "Re: =?utf-8?B?SGk=" and " x".
    QList<QByteArray> pieces;
    for (qsizetype from = 0;;) {
        const qsizetype at = text.indexOf("?=", from);
        if (at < 0) {
            pieces.append(text.mid(from));
            break;
        }
        pieces.append(text.mid(from, at - from));
        from = at + 2;
    }

    QByteArray result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QByteArray &piece = pieces[i];
        const qsizetype p = piece.indexOf("=?");
        if (p < 0) {
            result += piece;
            continue;
        }
        QByteArray lead = piece.left(p);
        // Blanks between two encoded words only separate them and are dropped; a lead such as "Re:
        // " is kept with its blank.
        if (isBlankOnly(lead))
            lead.clear();
        const qsizetype nameEnd = piece.indexOf('?', p + 2);
        if (nameEnd < 0)
            throw pw::RuntimeError::invalidCall();
        const std::int32_t lPage = lCharsetToCodePage(piece.mid(p + 2, nameEnd - p - 2));
        if (lPage == -1)
            continue;
        // In "=?utf-8?B?SGk=" p is 0 and nameEnd is 7, so the name is the five bytes from 2 and
        // the marker starts at 7. The length is capped because a piece may end right after "?Q",
        // and sliced must stay inside it.
        const QByteArrayView marker
            = QByteArrayView(piece).sliced(nameEnd, std::min<qsizetype>(3, piece.size() - nameEnd));
        if (marker == "?B?") {
            result += lead;
            result += convert(strDecodeBWord(piece.mid(nameEnd + 3)), lPage, lTarget);
        } else if (marker == "?Q?") {
            result += lead;
            result += convert(strDecodeQWord(piece.mid(nameEnd + 3)), lPage, lTarget);
        } else if (marker == "?Q") {
            // The Q data began with "=": the split took the "?=" after "?Q".
            if (i + 1 >= pieces.size())
                throw pw::RuntimeError::subscriptOutOfRange();
            // "=?utf-8?Q?=41?=" was cut into "=?utf-8?Q", "41" and "". Joined again, the next
            // round sees "=?utf-8?Q?=41" and decodes "A". Nothing goes to the result in this
            // round, or the lead would appear twice.
            pieces[i + 1] = piece + "?=" + pieces[i + 1];
        }
    }
    return result;
}

} // namespace

std::int32_t lCharsetToCodePage(const QByteArray &charset)
{
    return lookUp(charset.toLower());
}

std::int32_t lCharsetToCodePage(const QString &strCharset)
{
    for (const QChar c : strCharset)
        if (c.unicode() >= 0x80) // every name of the table is ASCII
            return -1;
    return lookUp(strCharset.toLatin1().toLower());
}

QByteArray strConvertCharset(const QByteArray &text, const QString &strFrom, const QString &strTo)
{
    return convert(text, lCharsetToCodePage(strFrom), lCharsetToCodePage(strTo));
}

QByteArray strDecodeBWord(const QByteArray &text)
{
    if (text.isEmpty())
        return {};
    return QByteArray::fromBase64(text);
}

QByteArray strDecodeQWord(const QByteArray &text)
{
    return modQuotedPrintable::strQPDecode(text);
}

QString strEMailDecode(const QByteArray &header, const QString &strDefaultCharset, const QString &strTargetCharset)
{
    // An error raised inside any word discards the text decoded before it: both handlers fall
    // through to the empty return.
    try {
        const QByteArray bytes
            = decodeWords(header, lCharsetToCodePage(strDefaultCharset), lCharsetToCodePage(strTargetCharset));
        return QString::fromUtf8(bytes);
    } catch (const pw::RuntimeError &e) {
        modReadLang::vShowPanicBox(QStringLiteral("strEMailDecode"), e.number(), e.description());
    } catch (const std::bad_alloc &) {
        modReadLang::vShowPanicBox(QStringLiteral("strEMailDecode"), 7, QStringLiteral("Out of memory"));
    }
    return {};
}

} // namespace modEMailEncoding
