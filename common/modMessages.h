// The part of every program's message table that all programs share: the help file
// name and the charset of header text that declares none, both replaceable by the
// language file.
#pragma once

#include <QString>

namespace modMessages {

// The help file name ("English.chm" by default, language key "HelpFile").
extern QString strHelpFile;
// The charset of header text that declares none ("none" by default: the system code
// page; language key "strDefaultEMailEncoding").
extern QString strDefaultEMailEncoding;

// Sets the two settings to their defaults.
void vLoadDefaultSettings();
// Sets the two settings from the language table where it has them.
void vReadLanguageSettings();
// Replaces the target with the key's value from the language table when that value
// is not "".
void strSetFromLanguage(QString &strTarget, const QString &strKey);

} // namespace modMessages
