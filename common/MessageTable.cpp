/*
 * Fills a program's table of texts in two passes: built-in defaults first, then the values of the
 * chosen language file over them. The registry supplies both the language name and the folder from
 * which the file name is made. Texts are written straight through the pointers in the table, so
 * their strings must outlive the call.
 */
#include "common/MessageTable.h"

#include "common/LanguageFiles.h"
#include "common/Settings.h"
#include "common/modMessages.h"
#include "common/modReadLang.h"
#include "common/modRegistryAccess.h"

#include <QFileInfo>

namespace MessageTable {

void vLoadDefaultMessages(std::span<const Entry> table)
{
    modMessages::vLoadDefaultSettings();
    for (const Entry &entry : table)
        *entry.pTarget = QString::fromUtf8(entry.szDefault);
}

bool vLoadLanguageFile(std::span<const Entry> table, const QString &strFileName)
{
    if (strFileName.isEmpty() || !QFileInfo(strFileName).isFile())
        return false;
    // No text has been touched up to here, so a file that cannot be read leaves the defaults
    // standing.
    if (!modReadLang::ReadInterface(strFileName))
        return false;
    modMessages::vReadLanguageSettings();
    for (const Entry &entry : table)
        modMessages::strSetFromLanguage(*entry.pTarget, QString::fromLatin1(entry.szKey));
    return true;
}

QString strExternLang()
{
    return modRegistryAccess::vntRegQueryValue(
        modRegistryAccess::HKEY_CURRENT_USER, Settings::strProductKey, QString::fromLatin1(Settings::ExternLang))
        .toText();
}

QString strLanguageFileName(const QString &strLanguage)
{
    const QString strHomeDir = modRegistryAccess::vntRegQueryValue(
        modRegistryAccess::HKEY_LOCAL_MACHINE, Settings::strProductKey, QString::fromLatin1(Settings::HomeDir))
                                   .toText();
    // The extension in any letter case; the name as written when no file has it.
    const QString strFound = LanguageFiles::strLanguageFile(strHomeDir, strLanguage);
    // The name built here may belong to no file; vLoadLanguageFile checks for that and returns
    // false.
    return strFound.isEmpty() ? strHomeDir + strLanguage + QStringLiteral(".Lng") : strFound;
}

void vLoadMessages(std::span<const Entry> table)
{
    vLoadDefaultMessages(table);
    const QString strLanguage = strExternLang();
    if (!strLanguage.isEmpty())
        vLoadLanguageFile(table, strLanguageFileName(strLanguage));
}

} // namespace MessageTable
