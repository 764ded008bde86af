/*
 * Turns the bytes of a language file into name and value pairs and answers look-ups by name.
 * ReadInterface loads the file and hands its bytes to vReadLanguageText, which cuts them into
 * lines, splits each at its first equals sign and refills one static table. strGetIntVarVal and
 * LangTable read that same table, so a file has to be loaded before a key is looked up. The table
 * has no lock, and LangTable hands out a reference, so a reload changes what its holder sees.
 */
#include "common/modReadLang.h"

#include "platform/boxes/MessageBox.h"
#include "platform/files/NamedFile.h"
#include "platform/core/RuntimeError.h"

#include <optional>
#include <utility>

namespace modReadLang {

namespace {

std::vector<LangEntry> &table()
{
    static std::vector<LangEntry> entries;
    return entries;
}

// A line ends at CR; an LF right after it belongs to the line end, any other LF is
// part of the line.
std::vector<QByteArray> splitLines(const QByteArray &abText)
{
    std::vector<QByteArray> lines;
    qsizetype start = 0;
    const qsizetype size = abText.size();
    while (start < size) {
        // In "a\r\nb" the CR is at 1, start moves to 2, the LF there is skipped and the next line
        // begins at 3. A text with bare LFs only stays one line and gives one entry at most.
        const qsizetype cr = abText.indexOf('\r', start);
        if (cr < 0) {
            lines.push_back(abText.mid(start));
            break;
        }
        lines.push_back(abText.mid(start, cr - start));
        start = cr + 1;
        if (start < size && abText.at(start) == '\n')
            ++start;
    }
    return lines;
}

// The value part's text between its first two double quotes; nothing without a
// closing quote.
std::optional<QString> optQuoted(const QString &strText)
{
    const qsizetype open = strText.indexOf(QLatin1Char('"'));
    // Without any quote the search starts at 0 and fails too, so no quote and one quote both end
    // in nullopt. With quotes at 1 and 6, start is 2 and four characters are taken.
    const qsizetype start = open < 0 ? 0 : open + 1;
    const qsizetype close = strText.indexOf(QLatin1Char('"'), start);
    if (close < 0)
        return std::nullopt;
    return strText.mid(start, close - start);
}

void vClearStringPanic()
{
    // The error object is made only for its number and description; it is not thrown, so the
    // caller carries on.
    const pw::RuntimeError e = pw::RuntimeError::invalidCall();
    vShowPanicBox(QStringLiteral("strClearString"), e.number(), e.description());
}

} // namespace

const std::vector<LangEntry> &LangTable()
{
    return table();
}

void vShowPanicBox(const QString &strProcedure, long lNumber, const QString &strDescription)
{
    pw::MsgBox(QStringLiteral("Function ") + strProcedure + QStringLiteral("() panic!\n\r\n\rError number: #")
            + QString::number(lNumber) + QStringLiteral("\n\rError description: \"") + strDescription
            + QLatin1Char('"'),
        pw::vbCritical | pw::vbOKOnly);
}

void vReadLanguageText(const QByteArray &abText)
{
    QByteArray text = abText;
    // A byte-order mark written by an editor is not part of the first name.
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    std::vector<LangEntry> &entries = table();
    entries.clear();
    // One box for a file of broken lines, not one per line.
    bool bPanicShown = false;
    for (const QByteArray &raw : splitLines(text)) {
        const qsizetype equals = raw.indexOf('=');
        if (equals < 0)
            continue;
        const QString strNamePart = QString::fromUtf8(raw.left(equals));
        // An apostrophe before the equals sign drops the whole line; one in the value part does
        // not.
        if (strNamePart.contains(QLatin1Char('\'')))
            continue;
        std::optional<QString> value = optQuoted(QString::fromUtf8(raw.mid(equals + 1)));
        // The exchange runs only for a missing value. The entry is stored all the same, with an
        // empty text, and so still overrides an earlier entry of that name.
        if (!value && !std::exchange(bPanicShown, true))
            vClearStringPanic();
        entries.push_back({strClearSpace(strNamePart), value.value_or(QString())});
    }
}

bool ReadInterface(const QString &strFileName)
{
    try {
        // The read finishes before vReadLanguageText is entered, so a read that throws does so
        // before the table is cleared.
        vReadLanguageText(pw::readNamedFile(strFileName, pw::FileOwner::Anyone, kMaxLanguageFileBytes));
        return true;
    } catch (const pw::RuntimeError &e) {
        vShowPanicBox(QStringLiteral("ReadInterface"), e.number(), e.description());
    } catch (const std::bad_alloc &) {
        vShowPanicBox(QStringLiteral("ReadInterface"), 7, QStringLiteral("Out of memory"));
    }
    return false;
}

QString strClearSpace(const QString &strText)
{
    QString strResult = strText;
    strResult.remove(QLatin1Char(' '));
    strResult.remove(QLatin1Char('\r'));
    return strResult;
}

QString strClearString(const QString &strText)
{
    std::optional<QString> value = optQuoted(strText);
    if (!value)
        vClearStringPanic();
    return value.value_or(QString());
}

QString strGetIntVarVal(const QString &strKey)
{
    const std::vector<LangEntry> &entries = table();
    if (entries.empty()) {
        const pw::RuntimeError e = pw::RuntimeError::subscriptOutOfRange();
        vShowPanicBox(QStringLiteral("strGetIntVarVal"), e.number(), e.description());
        return {};
    }
    const QString strWanted = strKey.toUpper();
    QString strValue;
    // There is no early exit, because a later duplicate must win. Stored names have lost their
    // blanks, so a key containing a blank finds nothing.
    for (const LangEntry &entry : entries)
        if (entry.strName.toUpper() == strWanted)
            strValue = entry.strValue;
    return strValue;
}

} // namespace modReadLang
