/*
 * Keeps message records as enciphered lines in temporary files whose names stand in per-profile
 * registry values. On the way out strField limits each text, strTMPLine joins the fields, and
 * vWriteTMPRecord enciphers the line and writes it to an open store or appends it. On the way back
 * astrReadStoreLines yields the stored lines, and bReadTMPRecord deciphers each and has
 * bParseTMPLine rebuild the record. vRenewTMPStorage moves a profile to fresh files, in an order
 * that keeps the registry value naming a file that holds the items.
 */
#include "common/modTMPStore.h"

#include "common/Misc.h"
#include "common/RC4_Calc.h"
#include "common/RegValue.h"
#include "common/SequentialInput.h"
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "platform/files/FileError.h"
#include "platform/core/RuntimeError.h"
#include "platform/files/TempFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <unistd.h>
#include <utility>

namespace modTMPStore {

namespace {

QString strFlag(bool b)
{
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

// Copies the old file's items into the new one, one per line.
void vCopyOver(const QString &strOld, const QString &strNew)
{
    const QList<QByteArray> items = SequentialInput::readItems(strOld);
    // The old items are already in memory when the new file is opened and truncated, and they go
    // out in a single write.
    pw::LockedFile out(strNew, pw::LockedFile::Mode::Truncate, pw::lockWaitMs(), pw::kPrivateFileMode);
    QByteArray content;
    for (const QByteArray &item : items)
        content += item + QByteArrayLiteral("\r\n");
    out.write(content);
    out.close();
}

// Gives the status back, because vRenewOne must know whether the value really names the new file
// before it goes near the old one. A missing key is not created; its status is returned.
long lWriteProfileValue(const QString &strValueName, const QString &strValue)
{
    using namespace modRegistryAccess;
    pw::reg::Key key;
    const long lStatus = pw::reg::Key::open(HKEY_CURRENT_USER, Settings::strProfilesKey, pw::reg::KEY_ALL, key);
    if (lStatus != pw::reg::ERROR_SUCCESS)
        return lStatus;
    return lRegWriteValue(key, strValueName, REG_SZ, strValue);
}

void vRemove(const QString &strFile)
{
    ::unlink(QFile::encodeName(strFile).constData());
}

// Switches one value to a new file: make the file, name it in the registry, copy the items, delete
// the old file. Each step that fails raises, and what was done before it is undone as far as
// possible.
void vRenewOne(const QString &strValueName)
{
    using namespace modRegistryAccess;
    const QString strOld = vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProfilesKey, strValueName).toText();
    // Looked at before the new file exists, which could take a vanished file's name.
    const bool bCopy = !strOld.isEmpty() && QFileInfo(strOld).isFile();
    // A name that cannot be made raises here, before the value is touched.
    const QString strNew = strGetTempFileName();
    // The old file may go only once the value names its successor.
    const long lStatus = lWriteProfileValue(strValueName, strNew);
    if (lStatus != pw::reg::ERROR_SUCCESS) {
        vRemove(strNew);
        throw pw::RuntimeError(lStatus, QStringLiteral("The value %1 could not be written").arg(strValueName),
            QStringLiteral("vRenewTMPStorage"));
    }
    // With no old file to copy, the new empty file is the store.
    if (!bCopy)
        return;
    // If the old name cannot be written back, the value still names the new file, so that file is
    // left in place. The old file is not touched here, so its items survive either way.
    try {
        vCopyOver(strOld, strNew);
    } catch (...) {
        // The old file keeps the items: name it again.
        if (lWriteProfileValue(strValueName, strOld) == pw::reg::ERROR_SUCCESS)
            vRemove(strNew);
        throw;
    }
    // The copy is complete by now. A failed delete raises, but the value goes on naming the new,
    // filled file.
    if (::unlink(QFile::encodeName(strOld).constData()) != 0)
        throw pw::fileError(errno, false, strOld);
}

} // namespace

QString strField(const QString &text)
{
    // A text of 5000 units is cut to 4096, or to 4095 when the last unit kept would be the first
    // half of a surrogate pair.
    qsizetype length = std::min(text.size(), kMaxFieldLength);
    // Never half a character.
    if (length < text.size() && length > 0 && text[length - 1].isHighSurrogate())
        --length;
    QString field = text.left(length);
    // Both marks are five units long, so replacing them after the cut cannot push the field over
    // the limit.
    return field.replace(strTMPSeparator, strTMPSeparatorInField);
}

// The order of the array is the stored format: bParseTMPLine picks the fields by position, so a
// change here needs the same change there and in iTMPFieldCount.
QString strTMPLine(const TMPRecord &record)
{
    // Copied into one string of its final size: one line per stored message.
    const QString fields[] = {
        strField(record.strMsgID),
        QString::number(record.iImportance),
        strFlag(record.bHasAttach),
        strField(record.strFrom),
        strField(record.strSubject),
        strField(record.strBody),
        strField(record.strReceived),
        QString::number(record.lSize),
        strFlag(record.bRead),
        strFlag(record.bDangerous),
    };
    // Ten fields need nine separators, 45 units in all. The string is uninitialised, so this sum
    // must match exactly what put copies below.
    qsizetype length = (iTMPFieldCount - 1) * strTMPSeparator.size();
    for (const QString &f : fields)
        length += f.size();
    QString line(length, Qt::Uninitialized);
    QChar *out = line.data();
    const auto put = [&out](const QString &text) {
        std::copy(text.cbegin(), text.cend(), out);
        out += text.size();
    };
    for (const QString &f : fields) {
        // The address tells the first field from the others, which works only while f is a
        // reference into the array.
        if (&f != fields)
            put(strTMPSeparator);
        put(f);
    }
    return line;
}

void vWriteTMPRecord(const QString &strFile, const TMPRecord &record, pw::LockedFile *pFile)
{
    // The whole line is enciphered as one text, so the separators cannot be seen in the file. With
    // pFile given, strFile is not used.
    const QString strLine = RC4_Calc::strEncrypt(strTMPLine(record), Misc::strFixedKey());
    if (pFile) {
        pFile->writeLine(strLine);
        return;
    }
    pw::appendUnderLock(strFile, strLine.toUtf8() + QByteArrayLiteral("\r\n"), pw::lockWaitMs(), pw::kPrivateFileMode);
}

QString strGetTempFileName()
{
    QString strReason;
    const std::optional<QString> name = pw::createTempFile(strTempPrefix, &strReason);
    if (!name)
        throw pw::RuntimeError(75, QStringLiteral("Path/File access error"), strReason);
    return *name;
}

// The two values are renewed one after the other, not as a unit: if the second fails, the first
// keeps its new file.
void vRenewTMPStorage(std::int16_t iProfile)
{
    vRenewOne(Settings::numbered(Settings::TMPStorage, iProfile));
    vRenewOne(Settings::numbered(Settings::TMPStorageBis, iProfile));
}

pw::LockedFile openStoreForCheck(const QString &strFile)
{
    pw::LockedFile file(strFile, pw::LockedFile::Mode::Truncate, pw::lockWaitMs(), pw::kPrivateFileMode);
    // Locked for the whole check and read by nobody before its result: one write per
    // megabyte of lines rather than one per line.
    file.setBuffered(kStoreBuffer);
    return file;
}

QStringList astrReadStoreLines(const QString &strFile)
{
    QStringList lines;
    if (strFile.isEmpty() || !QFileInfo::exists(strFile))
        return lines;
    for (const QByteArray &item : SequentialInput::readItems(strFile))
        lines.append(QString::fromUtf8(item));
    return lines;
}

bool bParseTMPLine(const QString &strLine, TMPRecord &record)
{
    const QStringList fields = strLine.split(strTMPSeparator, Qt::KeepEmptyParts);
    if (fields.size() != iTMPFieldCount)
        return false;
    try {
        // Filled in a local record first, so a field that does not convert leaves the caller's
        // record unchanged. KeepEmptyParts above matters here: an empty subject still takes its
        // place and later fields do not shift. A replaced separator inside a field is not turned
        // back.
        TMPRecord r;
        r.strMsgID = fields[0];
        r.iImportance = RegValue::text(fields[1]).toNumber();
        r.bHasAttach = RegValue::text(fields[2]).toFlag();
        r.strFrom = fields[3];
        r.strSubject = fields[4];
        r.strBody = fields[5];
        r.strReceived = fields[6];
        r.lSize = RegValue::text(fields[7]).toLong();
        r.bRead = RegValue::text(fields[8]).toFlag();
        r.bDangerous = RegValue::text(fields[9]).toFlag();
        record = std::move(r);
        return true;
    } catch (const pw::RuntimeError &) {
        return false;
    }
}

bool bReadTMPRecord(const QString &strStoredLine, TMPRecord &record, bool *pbTagBoxShown)
{
    // The first untagged line finds the flag false, sets it and goes on to strDecrypt, which shows
    // the box; later untagged lines stop here. Empty lines skip this test and leave the flag
    // alone. Without the pointer, every line goes to the cipher.
    if (pbTagBoxShown && !strStoredLine.isEmpty()
        && !strStoredLine.contains(QLatin1String(RC4_Calc::strCipherTag), Qt::CaseInsensitive)
        && std::exchange(*pbTagBoxShown, true))
        return false;
    QString strPlain;
    try {
        strPlain = RC4_Calc::strDecrypt(strStoredLine, Misc::strFixedKey());
    } catch (const pw::RuntimeError &) {
        return false;
    }
    return bParseTMPLine(strPlain, record);
}

} // namespace modTMPStore
