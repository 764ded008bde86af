// Language files: name = "value" lines that replace the built-in English texts of a
// program key by key. The program-wide table holds the entries of the file read last.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace modReadLang {

struct LangEntry {
    QString strName;
    QString strValue;
};

// The program-wide language table, in file order.
const std::vector<LangEntry> &LangTable();

// Language files are small; a larger file is refused as unreadable.
inline constexpr qint64 kMaxLanguageFileBytes = 4 * 1024 * 1024;

// Reads a language file into the table (replacing what it held). False, after a
// panic box, when the file cannot be read; the table then keeps its entries.
bool ReadInterface(const QString &strFileName);

// Fills the table from the bytes of a language file (UTF-8, CR LF lines). Lines
// without a closing quote give "" and one strClearString panic box for the whole text.
void vReadLanguageText(const QByteArray &abText);

// The text without blanks and carriage returns.
QString strClearSpace(const QString &strText);

// The text between its first two double quotes; "" after a panic box when there is
// no closing quote.
QString strClearString(const QString &strText);

// The value of the last entry whose name equals the key, ignoring case; "" when none.
// A look-up in an empty table shows a panic box and gives "".
QString strGetIntVarVal(const QString &strKey);

// The box shown when one of the procedures above fails.
void vShowPanicBox(const QString &strProcedure, long lNumber, const QString &strDescription);

} // namespace modReadLang
