/*
 * Answers questions about the user's mail set-up by reading the registry afresh at each call;
 * nothing is cached or written. Profile look-ups choose the platform's key first and then read its
 * default value or list its subkeys, while account look-ups go from the default account's id to a
 * value below that id.
 */
#include "config/MailSystem.h"

#include "common/Misc.h"
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "platform/core/RuntimeError.h"

namespace setupdesk {

namespace MailSystem {

using namespace modRegistryAccess;

QString strClientFromCommand(const QString &strCommand)
{
    if (strCommand.startsWith(QLatin1Char('"'))) {
        // The text before the opening quote is an empty first piece, so the program is piece 1:
        // "/opt/My Mail/m" %1 gives /opt/My Mail/m.
        const QStringList pieces = strCommand.split(QLatin1Char('"'));
        return pieces.size() > 1 ? pieces.at(1) : QString();
    }
    // Linux paths keep their case: cut after ".exe" in any case, else at the first blank.
    const qsizetype exe = strCommand.indexOf(QLatin1String(".exe"), 0, Qt::CaseInsensitive);
    // The 4 keeps the extension itself: /opt/My Mail/m.EXE %1 gives /opt/My Mail/m.EXE, blanks
    // included.
    if (exe >= 0)
        return strCommand.left(exe + 4);
    return strCommand.section(QLatin1Char(' '), 0, 0);
}

QString strGetDefExClient()
{
    return strClientFromCommand(vntRegQueryValue(HKEY_CLASSES_ROOT, Settings::strMsgFileOpenKey, QString()).toText());
}

QString strProfilesKey()
{
    return Misc::iGetPlatformId() == 2 ? Settings::strMailProfilesNTKey : Settings::strMailProfiles9xKey;
}

long lSubKeys(const QString &strKey, QStringList &names)
{
    // Cleared before the open, so a missing key leaves an empty list; callers that ignore the
    // status rely on this.
    names.clear();
    pw::reg::Key key;
    const long status = pw::reg::Key::open(HKEY_CURRENT_USER, strKey, pw::reg::KEY_READ, key);
    if (status != pw::reg::ERROR_SUCCESS)
        return status;
    return key.subKeyNames(names);
}

QString strProfileName(const QString &strKeyName)
{
    try {
        return Misc::strDecodeProfileName(strKeyName);
    } catch (const pw::RuntimeError &) {
        return strKeyName;
    }
}

long lGetProfilesNumber()
{
    QStringList names;
    lSubKeys(strProfilesKey(), names);
    return static_cast<long>(names.size());
}

QString strGetEXDefProf()
{
    QString result = vntRegQueryValue(HKEY_CURRENT_USER, strProfilesKey(), Settings::DefaultProfile).toText();
    // The stored default is returned without decoding; only the subkey name used as a fallback
    // goes through strProfileName().
    if (!result.isEmpty())
        return result;
    QStringList names;
    lSubKeys(strProfilesKey(), names);
    return names.isEmpty() ? QString() : strProfileName(names.first());
}

QString strDefaultAccountId()
{
    return vntRegQueryValue(HKEY_CURRENT_USER, Settings::strAccountManagerKey, Settings::DefaultMailAccount).toText();
}

QString strAccountValue(const QString &strAccountId, const char *szValue)
{
    return vntRegQueryValue(HKEY_CURRENT_USER, Settings::strAccountsKey + strAccountId, QString::fromLatin1(szValue))
        .toText();
}

QString strGetDefOEAccount()
{
    const QString id = strDefaultAccountId();
    // With an empty id the path would be the accounts key itself and not an account.
    if (id.isEmpty())
        return {};
    return strAccountValue(id, Settings::AccountName);
}

} // namespace MailSystem

} // namespace setupdesk
