// Look-ups in the user's mail system: the default e-mail client, the mail profiles
// and the Internet mail accounts, all read from the registry.
#pragma once

#include <QString>
#include <QStringList>

namespace setupdesk {

namespace MailSystem {

// The program of a stored-message open command: a quoted command gives the text
// between its first two quotes; an unquoted one its text up to ".exe" (found in any
// letter case, kept in its own case), else up to its first blank.
QString strClientFromCommand(const QString &strCommand);

// The default e-mail client: the program of HKCR msgfile\shell\open\command.
QString strGetDefExClient();

// The mail-profile list key for this platform.
QString strProfilesKey();

// The subkey names of a key under HKEY_CURRENT_USER; the open or enumeration status.
long lSubKeys(const QString &strKey, QStringList &names);

// A profile key name decoded; a name that does not decode is shown as stored.
QString strProfileName(const QString &strKeyName);

// The number of mail profiles (0 without the key).
long lGetProfilesNumber();

// The default mail profile: "DefaultProfile" as stored, else the first profile's
// decoded name, else "".
QString strGetEXDefProf();

// The display name of the default Internet mail account, or "".
QString strGetDefOEAccount();

// A value of an Internet mail account (the subkey id under the accounts key).
QString strAccountValue(const QString &strAccountId, const char *szValue);
// The id of the default Internet mail account, or "".
QString strDefaultAccountId();

} // namespace MailSystem

} // namespace setupdesk
