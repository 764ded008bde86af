// Store-file reading under arbitrary input: the item reader, the decipher and the split
// into ten fields must never crash, and any record written reads back as itself (with
// the separator replaced inside its fields).
#include "SilentBoxes.h"
#include "common/Misc.h"
#include "common/RC4_Calc.h"
#include "common/SequentialInput.h"
#include "common/modTMPStore.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

QString fieldText(const QString &text)
{
    QString field = text;
    return field.replace(modTMPStore::strTMPSeparator, modTMPStore::strTMPSeparatorInField);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Lines without the cipher tag raise a box.
    fuzzing::silenceBoxes();
    using namespace modTMPStore;
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    // The input as a store file.
    for (const QByteArray &item : SequentialInput::splitItems(input)) {
        TMPRecord record;
        (void)bReadTMPRecord(QString::fromUtf8(item), record);
    }
    // The input as a deciphered line.
    TMPRecord parsed;
    (void)bParseTMPLine(QString::fromUtf8(input), parsed);

    // The input as the text fields of a record (separated by NUL bytes).
    const QList<QByteArray> parts = input.split('\0');
    auto part = [&parts](qsizetype i) { return i < parts.size() ? QString::fromUtf8(parts[i]) : QString(); };
    TMPRecord written;
    written.strMsgID = part(0);
    written.strFrom = part(1);
    written.strSubject = part(2);
    written.strBody = part(3);
    written.strReceived = part(4);
    if (size >= 4) {
        written.iImportance = static_cast<std::int16_t>(data[0] % 3);
        written.bHasAttach = data[1] & 1;
        written.bRead = data[1] & 2;
        written.bDangerous = data[1] & 4;
        written.lSize = static_cast<std::int32_t>(
            static_cast<std::int64_t>(static_cast<std::uint32_t>(data[2]) << 24 | data[3]) - 0x7fff);
    }
    TMPRecord expected = written;
    expected.strMsgID = fieldText(written.strMsgID);
    expected.strFrom = fieldText(written.strFrom);
    expected.strSubject = fieldText(written.strSubject);
    expected.strBody = fieldText(written.strBody);
    expected.strReceived = fieldText(written.strReceived);

    const QString stored = RC4_Calc::strEncrypt(strTMPLine(written), Misc::strFixedKey());
    TMPRecord read;
    if (!bReadTMPRecord(stored, read) || !(read == expected))
        std::abort();
    return 0;
}
