// The black lists: the local list in the registry, the shared list in a text file that
// several workstations use, and the test of a message against both.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace modCheckBlackList {

struct BlackListRecord {
    // With an "@" one whole address, without one a domain; any letter case.
    QString strEMail;
    // Alternatives separated by blanks, words of one alternative joined by "&"; "" is
    // every subject.
    QString strSubject;

    bool operator==(const BlackListRecord &) const = default;
};

// The entry count is a 16-bit number: entries beyond this are not loaded.
inline constexpr qsizetype kMaxEntries = 32767;

// Empties the program's lists and, when black lists are in use, loads the local list
// and then, when the shared list is in use too, the shared file. A setting that does
// not read as a flag or a number raises its conversion error (the lists are then
// empty, or hold what was loaded before).
void vLoadBlackLists();

// UseBlackList read as a flag; read again for every message, so a change during a long
// walk takes effect. Raises type mismatch for a value that is no flag.
bool bUseBlackList();
// Appends the records of the registry list.
void vLoadLocalList();
// Appends the records of the file named by SharedFile; a missing or unreadable file
// adds nothing.
void vLoadSharedList();

// The loaded entries, local ones first.
const std::vector<BlackListRecord> &lstLoadedEntries();

// Whether the last loaded entry that matches the sender address (a whole address, or
// its domain) also matches the subject.
bool bIsBlackListed(const QString &strAddress, const QString &strSubject);

// Whether the subject matches the pattern. A pattern of nothing but blanks and "&"
// has no words to test: raises subscript out of range (9), which ends the black-list
// test with the result reached so far.
bool bSubjectMatches(const QString &strPattern, const QString &strSubject);

// The address in a From text: the text in the last angle brackets, or the whole text.
QString strExtractAddress(const QString &strFrom);
QByteArray strExtractAddress(const QByteArray &from);

// The two lines of shared-file record k, values made one line each (strOneLine).
QByteArray strSharedRecordLines(qsizetype k, const BlackListRecord &record);

// The list without its empty and blank-only elements.
QStringList vSplitPatternGroups(const QStringList &list);

// The shared file: eight banner lines, then per record a line EMail<k>="address" and
// a line Subject<k>="subject", k from 1, each ended by CR LF, in UTF-8.
// The records of a shared file's bytes. A line ends at CR, with an optional LF after it.
std::vector<BlackListRecord> lstParseSharedList(const QByteArray &fileBytes);
// A record line's value: the text after the first "=", without its enclosing double
// quotes; "" for a line without "=".
QString strSharedLineValue(const QByteArray &line);
// The English defaults of the eight banner lines of a shared file that a program of
// the suite writes (the language keys BL_SharedNote000.. of the editor, HV_SharedNote000..
// of the browser replace them); lines 1 to 7 are 80 characters wide.
QStringList astrSharedNoteDefaults();

// The value with every CR and LF replaced by a blank: in the file they would end a line.
QString strOneLine(const QString &value);

// The whole file for the banner (its first eight lines; missing ones are empty) and
// the records. Line breaks inside a value become blanks.
QByteArray strSharedListText(const QStringList &banner, const std::vector<BlackListRecord> &records);

} // namespace modCheckBlackList
