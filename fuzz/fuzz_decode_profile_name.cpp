// Mail-profile name decoding on arbitrary names: a result or a run-time error, never
// a read past the end.
#include "common/Misc.h"
#include "platform/core/RuntimeError.h"

#include <QString>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString name = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        const QString decoded = Misc::strDecodeProfileName(name);
        if (decoded.size() > name.size())
            std::abort();
        if (!name.contains(QLatin1Char('[')) && decoded != name)
            std::abort();
    } catch (const pw::RuntimeError &e) {
        if (e.number() != 5 || !name.contains(QLatin1Char('[')))
            std::abort();
    }
    return 0;
}
