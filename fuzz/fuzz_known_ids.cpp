// The item reader of the known-ID lists on arbitrary bytes, and the identifiers' round
// trip: whatever identifiers are written as known-ID lines read back as themselves.
#include "common/SequentialInput.h"
#include "common/modKnownIDs.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    // The input as a list file: items never reach past the input.
    qsizetype total = 0;
    for (const QByteArray &item : SequentialInput::splitItems(input))
        total += item.size();
    if (total > input.size())
        std::abort();

    // The input as identifiers (separated by NUL bytes), written and read back.
    const QList<QByteArray> ids = input.split('\0');
    QByteArray file;
    for (const QByteArray &id : ids)
        file += modKnownIDs::strKnownIDLine(QString::fromUtf8(id));
    const QList<QByteArray> read = SequentialInput::splitItems(file);
    if (read.size() != ids.size())
        std::abort();
    for (qsizetype i = 0; i < ids.size(); ++i) {
        // Bytes that are no UTF-8 come back as they were converted.
        if (read[i] != QString::fromUtf8(ids[i]).toUtf8())
            std::abort();
    }
    return 0;
}
