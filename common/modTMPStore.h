// The message store files of a profile: how their names are made and handed over, the
// store record and its line, and the writer and reader of store lines.
#pragma once

#include "platform/files/FileLock.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace modTMPStore {

// One reported message; the fields in the order of the store line.
struct TMPRecord {
    QString strMsgID;
    std::int16_t iImportance = 0; // 0 low, 1 normal, 2 high
    bool bHasAttach = false;
    QString strFrom;
    QString strSubject;
    QString strBody;
    QString strReceived;
    std::int32_t lSize = 0;
    bool bRead = false;
    bool bDangerous = false;

    bool operator==(const TMPRecord &) const = default;
};

inline constexpr int iTMPFieldCount = 10;
inline const QString strTMPSeparator = QStringLiteral("<$:$>");
// Takes the separator's place inside a field, so that no field can split the line.
inline const QString strTMPSeparatorInField = QStringLiteral("<$;$>");

// The prefix of the profiles' temporary files.
inline const QString strTempPrefix = QStringLiteral("pws");

// A text field is stored with at most this many UTF-16 units: one huge header field
// must not make a store that no pop-up can load.
inline constexpr qsizetype kMaxFieldLength = 4096;

// A text field as it is stored: cut to kMaxFieldLength (never inside a character),
// the separator replaced.
QString strField(const QString &text);

// The plain store line: the ten fields joined by the separator.
QString strTMPLine(const TMPRecord &record);

// Builds the store line, enciphers it with the fixed key and writes it with CR LF:
// to pFile when given (the store file a check holds open), else appended to strFile
// under the write lock. Raises a pw::RuntimeError when the file cannot be written.
void vWriteTMPRecord(const QString &strFile, const TMPRecord &record, pw::LockedFile *pFile);

// A new, empty, uniquely named file in the temporary folder. Raises a
// pw::RuntimeError (75) when no such file can be made.
QString strGetTempFileName();

// Gives profile iProfile's TMPStorage and TMPStorageBis values fresh file names and
// copies the old files' items over, one per line, deleting the old files. Raises a
// pw::RuntimeError on the first failure; a value whose new file could not be made,
// named or filled keeps its old name and file, and the new file is removed.
void vRenewTMPStorage(std::int16_t iProfile);

// How many bytes of store lines a check gathers before they go to the file.
inline constexpr qsizetype kStoreBuffer = 1024 * 1024;

// Opens a store file for a check: truncated under the write lock, kept until closed.
// Its lines gather in one buffer that reaches the file at close (where a failure is
// raised) or, without a report, when the file object goes away.
pw::LockedFile openStoreForCheck(const QString &strFile);

// The items of a store file, one per stored line; none when the name is empty or
// no such file exists. Raises a pw::RuntimeError when the file cannot be read.
QStringList astrReadStoreLines(const QString &strFile);

// Splits a plain store line into the record; false when it does not give ten fields
// or a number or flag field does not convert.
bool bParseTMPLine(const QString &strLine, TMPRecord &record);

// Deciphers a stored line with the fixed key and parses it; false when it cannot be
// deciphered or parsed. A line without the cipher tag gets the cipher's own box; with
// pbTagBoxShown (false at the start of a file), only the first such line of the file.
bool bReadTMPRecord(const QString &strStoredLine, TMPRecord &record, bool *pbTagBoxShown = nullptr);

} // namespace modTMPStore
