// The shared black-list file reader on arbitrary bytes, and the test of the records
// it gives against a subject.
#include "common/modCheckBlackList.h"
#include "platform/core/RuntimeError.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const auto records = modCheckBlackList::lstParseSharedList(bytes);

    for (const auto &r : records) {
        try {
            modCheckBlackList::bSubjectMatches(r.strSubject, r.strEMail);
        } catch (const pw::RuntimeError &) {
            // a pattern without words
        }
    }
    // What the writer writes reads back the same, but for the line breaks it turns into
    // blanks (a value read from a line never holds a CR, but may hold a lone LF).
    auto expected = records;
    for (auto &r : expected) {
        r.strEMail = modCheckBlackList::strOneLine(r.strEMail);
        r.strSubject = modCheckBlackList::strOneLine(r.strSubject);
    }
    if (modCheckBlackList::lstParseSharedList(modCheckBlackList::strSharedListText({}, records)) != expected)
        __builtin_trap();
    return 0;
}
