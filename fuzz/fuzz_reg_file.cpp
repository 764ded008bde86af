// The .reg file parser on arbitrary bytes: what it accepts keeps the registry's limits,
// and what the writer makes of it reads back to the same file.
#include "tools/RegFile.h"

#include <cstddef>
#include <cstdint>

namespace {

QByteArray written(const std::vector<pwreg::RegFileSection> &sections, bool &allText)
{
    pwreg::RegFileWriter writer;
    allText = true;
    for (const pwreg::RegFileSection &section : sections) {
        if (section.remove)
            continue;
        writer.beginKey(section.key.fullName());
        for (const pwreg::RegFileValue &v : section.values)
            if (!v.remove && !writer.addValue({v.name, v.type, v.data}))
                allText = false;
    }
    return writer.bytes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    pwreg::RegFileParser parser;
    if (!parser.parse(bytes)) {
        if (parser.error().isEmpty())
            __builtin_trap();
        return 0;
    }
    for (const pwreg::RegFileSection &section : parser.sections())
        if (pw::reg::checkKeyPath(section.key.path) != pw::reg::ERROR_SUCCESS)
            __builtin_trap();

    // The writer's file always parses, and writing what it gives changes nothing more.
    bool allText = true;
    const QByteArray first = written(parser.sections(), allText);
    if (!allText)
        return 0; // text data that is no UTF-8 is written with replacement characters
    pwreg::RegFileParser again;
    if (!again.parse(first))
        __builtin_trap();
    bool stillText = true;
    if (written(again.sections(), stillText) != first)
        __builtin_trap();
    return 0;
}
