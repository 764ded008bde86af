// A program's message table as data: each text with its language key, its English
// default and the string the program shows. The loaders below are the two procedures
// every program runs on its table (defaults first, then the language file).
//
//   struct Texts { QString caption; QString close; } texts;
//   const MessageTable::Entry table[] = {
//       {"TMPview_WinCaption", "New mail", &texts.caption},
//       {"TMPview_KeyClose", "Close", &texts.close},
//   };
//   MessageTable::vLoadMessages(table);
#pragma once

#include <QString>
#include <span>

namespace MessageTable {

struct Entry {
    const char *szKey; // language key
    const char *szDefault; // English default (UTF-8)
    QString *pTarget; // the text the program shows
};

// Sets the common settings and every text of the table to their defaults.
void vLoadDefaultMessages(std::span<const Entry> table);

// When the file exists and reads without failure: the common settings, then every
// text of the table in order, from the file where it gives a value that is not "".
// Returns whether the file was read.
bool vLoadLanguageFile(std::span<const Entry> table, const QString &strFileName);

// The language chosen by the user (ExternLang, current user); "" for none.
QString strExternLang();

// HomeDir (local machine) & name & ".Lng", joined as they are; the file with the
// extension in another letter case when only that one exists.
QString strLanguageFileName(const QString &strLanguage);

// Defaults, then the language file of ExternLang when one is chosen.
void vLoadMessages(std::span<const Entry> table);

} // namespace MessageTable
