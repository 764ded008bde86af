/*
 * Splits delimited text into its items and writes lines that split back to the same text.
 * splitItems moves one offset through the content: each round skips blanks, takes one quoted or
 * plain item and steps over the delimiter behind it. readItems feeds it the bytes of a named file.
 */
#include "common/SequentialInput.h"

#include "platform/files/NamedFile.h"

namespace SequentialInput {

namespace {

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

} // namespace

QList<QByteArray> splitItems(const QByteArray &content)
{
    QList<QByteArray> items;
    const qsizetype n = content.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && (content[i] == ' ' || content[i] == '\t'))
            ++i;
        if (i >= n)
            break;
        if (content[i] == '"') {
            // Two quotes in a row stand for one quote of the item.
            QByteArray item;
            qsizetype from = i + 1;
            qsizetype close = content.indexOf('"', from);
            // For "a""b" the first round adds a and one quote, then from moves behind the pair;
            // the loop ends at a quote that stands alone.
            while (close >= 0 && close + 1 < n && content[close + 1] == '"') {
                item += content.mid(from, close + 1 - from);
                from = close + 2;
                close = content.indexOf('"', from);
            }
            // Without a closing quote the rest of the content is the last item.
            if (close < 0) {
                items.append(item + content.mid(from));
                break;
            }
            items.append(item + content.mid(from, close - from));
            i = close + 1;
            while (i < n && content[i] != ',' && !isLineEnd(content[i]))
                ++i;
        } else {
            const qsizetype start = i;
            while (i < n && content[i] != ',' && !isLineEnd(content[i]))
                ++i;
            items.append(content.mid(start, i - start));
        }
        // Step over the delimiter that ended the item.
        if (i < n) {
            // CR LF must go as one, or its LF would count as a further blank line.
            if (content[i] == '\r' && i + 1 < n && content[i + 1] == '\n')
                ++i;
            ++i;
        }
    }
    return items;
}

QByteArray quotedLine(const QByteArray &text)
{
    QByteArray line = text;
    return '"' + line.replace('"', QByteArrayLiteral("\"\"")) + QByteArrayLiteral("\"\r\n");
}

QByteArray readFile(const QString &strFile)
{
    return pw::readNamedFile(strFile, pw::FileOwner::User);
}

QList<QByteArray> readItems(const QString &strFile)
{
    return splitItems(readFile(strFile));
}

} // namespace SequentialInput
