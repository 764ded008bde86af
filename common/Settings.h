// Every registry key and value name the programs read or write, in one place.
// Per-profile and per-record values are the base name followed by the number in
// decimal (EServType12 is EServType of profile 12): use Settings::numbered().
#pragma once

#include <QString>

namespace Settings {

// Keys.
inline const QString strCompanyKey = QStringLiteral("Software\\Kestrelby");
inline const QString strProductKey = QStringLiteral("Software\\Kestrelby\\Postwarden");
inline const QString strProfilesKey = strProductKey + QStringLiteral("\\Profiles");
inline const QString strFlashKey = strProductKey + QStringLiteral("\\Flash");
inline const QString strBlackListKey = strProductKey + QStringLiteral("\\BlackList");

// Keys of the mail system (read only).
inline const QString strMsgFileOpenKey = QStringLiteral("msgfile\\shell\\open\\command"); // HKEY_CLASSES_ROOT
inline const QString strMailProfilesNTKey
    = QStringLiteral("Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles");
inline const QString strMailProfiles9xKey
    = QStringLiteral("Software\\Microsoft\\Windows Messaging Subsystem\\Profiles");
inline const QString strAccountManagerKey = QStringLiteral("Software\\Microsoft\\Internet Account Manager");
inline const QString strAccountsKey = QStringLiteral("Software\\Microsoft\\Internet Account Manager\\Accounts\\");

// Product key, HKEY_CURRENT_USER.
inline constexpr auto ExternLang = "ExternLang";
inline constexpr auto ConfNumber = "ConfNumber";
inline constexpr auto LastID = "LastID";
inline constexpr auto RunAtStartup = "RunAtStartup";
inline constexpr auto CheckAtStartup = "CheckAtStartup";
inline constexpr auto ShowExchangeProfiles = "ShowExchangeProfiles";
inline constexpr auto DefaultExClient = "DefaultExClient";
inline constexpr auto Configured = "Configured";
inline constexpr auto Disable = "Disable";
inline constexpr auto IgnorePOP3Errors = "IgnorePOP3Errors";
inline constexpr auto AlarmInterval = "AlarmInterval";
inline constexpr auto UseBlackList = "UseBlackList";
inline constexpr auto UseSharedList = "UseSharedList";
inline constexpr auto SharedFile = "SharedFile";

// Product key, HKEY_LOCAL_MACHINE (installation values).
inline constexpr auto HomeDir = "HomeDir";
inline constexpr auto WorkMode = "WorkMode"; // WorkMode0 .. WorkMode3
inline constexpr auto NotifyPrg = "NotifyPrg";
inline constexpr auto ConfigPrg = "ConfigPrg";
inline constexpr auto HelpFile = "HelpFile";
inline constexpr auto ExtList = "ExtList";
inline constexpr auto ExtWarning = "ExtWarning";
inline constexpr auto Version = "Version";

// Profile values, HKEY_CURRENT_USER product key \Profiles (followed by the number).
inline constexpr auto ProfileID = "ProfileID";
inline constexpr auto ConfName = "ConfName";
inline constexpr auto EServType = "EServType";
inline constexpr auto UserName = "UserName";
inline constexpr auto UserPassword = "UserPassword";
inline constexpr auto INetServer = "INetServer";
inline constexpr auto INetPort = "INetPort";
inline constexpr auto ExFolder = "ExFolder";
inline constexpr auto ExFolderID = "ExFolderID";
inline constexpr auto CheckMode = "CheckMode";
inline constexpr auto EClient = "EClient";
inline constexpr auto WhTime = "WhTime";
inline constexpr auto Alarm = "Alarm";
inline constexpr auto SoundOptionA = "SoundOptionA";
inline constexpr auto SoundOptionB = "SoundOptionB";
inline constexpr auto WavName = "WavName";
inline constexpr auto RASDependent = "RASDependent";
inline constexpr auto PopupWin = "PopupWin";
inline constexpr auto RunEClient = "RunEClient";
inline constexpr auto WaitEClient = "WaitEClient";
inline constexpr auto ProfileEnabled = "ProfileEnabled";
inline constexpr auto TMPStorage = "TMPStorage";
inline constexpr auto TMPStorageBis = "TMPStorageBis";
inline constexpr auto Password = "Password";

// Check protocol values, product key \Flash (followed by the number).
inline constexpr auto DoIt = "DoIt";
inline constexpr auto MailBox = "MailBox";
inline constexpr auto RunClnt = "RunClnt";

// Black-list values, product key \BlackList.
inline constexpr auto RecordsCount = "RecordsCount";
inline constexpr auto EMail = "EMail"; // followed by the record number, from 1
inline constexpr auto Subject = "Subject"; // followed by the record number, from 1

// Mail-system values.
inline constexpr auto DefaultProfile = "DefaultProfile";
inline constexpr auto DefaultMailAccount = "Default Mail Account";
inline constexpr auto AccountName = "Account Name";
inline constexpr auto POP3Server = "POP3 Server";
inline constexpr auto POP3UserName = "POP3 User Name";
inline constexpr auto ConnectionType = "Connection Type";

// The base name followed by the number in decimal without leading zeros.
inline QString numbered(const char *base, long n)
{
    return QString::fromLatin1(base) + QString::number(n);
}

} // namespace Settings
