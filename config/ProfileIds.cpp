/*
 * Turns the stored LastID into the identifier for a new profile and supplies the text to store
 * afterwards. Nothing is written here: the caller has to store strLastIDAfter(), or the next call
 * gives the same identifier again.
 */
#include "config/ProfileIds.h"

#include "common/RegValue.h"
#include "common/Settings.h"
#include "common/modRegistryAccess.h"

#include <limits>

namespace setupdesk {

namespace ProfileIds {

namespace {

constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();

} // namespace

std::optional<std::int32_t> nextProfileID()
{
    using namespace modRegistryAccess;
    const RegValue stored = vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::LastID);
    std::int64_t id = 0;
    if (stored.isInteger()) {
        id = stored.rawInteger();
    } else if (stored.isText()) {
        // Text that does not parse leaves id at 0.
        NumericText number;
        if (parseNumericText(stored.rawText(), number)
            && !roundNumericText(
                number, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), id))
            id = number.negative ? 0 : kLimit; // too many digits even for 64 bits
    }
    // The limit itself is refused, so 2147483646 is the last identifier given and its successor
    // still fits in 32 bits.
    if (id >= kLimit)
        return std::nullopt;
    // Below the 32-bit range: counts as 0, as a value that is no number does.
    if (id < std::numeric_limits<std::int32_t>::min())
        id = 0;
    return static_cast<std::int32_t>(id);
}

QString strLastIDAfter(std::int32_t id)
{
    // Widened before adding, so even the largest 32-bit id cannot overflow.
    return QString::number(static_cast<std::int64_t>(id) + 1);
}

QString strNoIDLeft()
{
    return QStringLiteral("No new profile can be created: LastID, the identifier the next profile would take, "
                          "has reached its limit of %1.")
        .arg(kLimit);
}

} // namespace ProfileIds

} // namespace setupdesk
