/*
 * Keeps two shared settings as plain globals that start at their defaults and can be overwritten
 * from the language table. Call vLoadDefaultSettings before vReadLanguageSettings when switching
 * languages.
 */
#include "common/modMessages.h"

#include "common/modReadLang.h"

namespace modMessages {

namespace {
const QString kDefaultHelpFile = QStringLiteral("English.chm");
const QString kDefaultEMailEncoding = QStringLiteral("none");
} // namespace

// Start with the defaults, so a reader never sees "" before the table is loaded.
QString strHelpFile = QStringLiteral("English.chm");
QString strDefaultEMailEncoding = QStringLiteral("none");

void vLoadDefaultSettings()
{
    strHelpFile = kDefaultHelpFile;
    strDefaultEMailEncoding = kDefaultEMailEncoding;
}

void vReadLanguageSettings()
{
    // A key without a value leaves the target untouched, so a setting from a previously read
    // language would otherwise survive.
    strSetFromLanguage(strHelpFile, QStringLiteral("HelpFile"));
    strSetFromLanguage(strDefaultEMailEncoding, QStringLiteral("strDefaultEMailEncoding"));
}

void strSetFromLanguage(QString &strTarget, const QString &strKey)
{
    const QString strValue = modReadLang::strGetIntVarVal(strKey);
    if (!strValue.isEmpty())
        strTarget = strValue;
}

} // namespace modMessages
