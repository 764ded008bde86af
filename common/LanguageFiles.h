// Where the language files are: the installation folder (HomeDir) holds one file per
// language, its base name the language's name and its extension ".Lng" in any letter
// case. One resolver for every program.
#pragma once

#include <QString>
#include <QStringList>

namespace LanguageFiles {

// The file of language strName: strHomeDir & strName & ".Lng" (joined as they are),
// the extension in any letter case; "" when there is no such file.
QString strLanguageFile(const QString &strHomeDir, const QString &strName);

// The base names of the language files strHomeDir & "*.lng" (any case), sorted by name.
QStringList astrLanguageNames(const QString &strHomeDir);

// strName without the last occurrence of strExt (found without regard to case); the
// whole name when it does not hold the extension.
QString strCutExtension(const QString &strName, const QString &strExt);

} // namespace LanguageFiles
