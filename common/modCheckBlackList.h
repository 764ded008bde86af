// The black lists: the local list in the registry, the shared list in a text file that
// several workstations use, and the test of a message against both.
#pragma once

#include "common/RegValue.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace pw {
struct JournalReport;
}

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
// How many records of the registry list to read for this RecordsCount: at most 32767,
// none for a negative count; a count too large for a 32-bit number is more than the
// lists hold too. Raises type mismatch for a value that is no number.
std::int32_t lRecordsToRead(const RegValue &recordsCount);
// Appends the rules of the registry list: records 1 to RecordsCount, at most 32767,
// those with both values empty or missing left out.
void vLoadLocalList();
// Appends the rules of the file named by SharedFile; a missing or unreadable file
// adds nothing. A file too large to use whole (beyond the size bound, or more rules
// than the lists hold) is said once per run on standard error.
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

// A record with both patterns empty is no rule: it never matches, readers skip it.
inline bool bIsRule(const BlackListRecord &record)
{
    return !record.strEMail.isEmpty() || !record.strSubject.isEmpty();
}

// The shared file: eight banner lines, then per record a line EMail<k>="address" and
// a line Subject<k>="subject", k from 1, each ended by CR LF, in UTF-8.
// Its lines: a line ends at CR LF, at a CR alone or at an LF alone (files written by
// editors of this system's own platform end their lines with LF).
std::vector<QByteArrayView> lstSharedLines(QByteArrayView fileBytes);

// Why a program that rewrites a shared file from the records it read would not give
// back what the file holds.
enum class SharedListFault {
    None,
    TooLarge, // beyond the readers' size bound: nothing was read
    TooManyRecords, // more rules than the lists hold: only the first ones were read
    ValueNotKept, // a value that would not be written back byte for byte
    LineWithoutPartner, // the last line holds an address without its subject line
    Utf16, // UTF-16 text (it starts with a byte-order mark): not read as records
};

// A shared file as read: its rules in file order (at most the limit), how many rules it
// holds in all, and whether a rewrite from those rules would keep every one of them.
struct SharedListReading {
    std::vector<BlackListRecord> records;
    qsizetype lRules = 0;
    SharedListFault fault = SharedListFault::None;
    bool bRewritable() const { return fault == SharedListFault::None; }
};
SharedListReading readSharedList(QByteArrayView fileBytes, qsizetype limit = kMaxEntries);

// The rules of a shared file's bytes, at most kMaxEntries.
std::vector<BlackListRecord> lstParseSharedList(const QByteArray &fileBytes);
// A record line's value: the text after the first "=", without its enclosing double
// quotes; "" for a line without "=".
QString strSharedLineValue(QByteArrayView line);
// The English defaults of the eight banner lines of a shared file that a program of
// the suite writes (the language keys BL_SharedNote000.. of the editor, HV_SharedNote000..
// of the browser replace them); lines 1 to 7 are 80 characters wide.
QStringList astrSharedNoteDefaults();

// The value with every CR and LF replaced by a blank: in the file they would end a line.
QString strOneLine(const QString &value);

// The whole file for the banner (its first eight lines; missing ones are empty) and
// the records. Line breaks inside a value become blanks.
QByteArray strSharedListText(const QStringList &banner, const std::vector<BlackListRecord> &records);

// What a program says of the journal beside the shared file, in its own texts: the
// foreign and the too large one name the journal (%1) and the bound (%2), the one set
// aside names the file (%1) and where the journal went (%2), the damaged one where it
// is kept (%1). "" when there was nothing to find.
struct JournalTexts {
    QString foreign;
    QString tooLarge;
    QString setAside;
    QString damaged;
};
QString strJournalNotice(const QString &strFile, const pw::JournalReport &report, const JournalTexts &texts);

} // namespace modCheckBlackList
