/*
 * Turns stored settings and the command line into plain values, with a fallback instead of an
 * error when one does not convert.
 */
#include "popup/TMPviewSettings.h"

#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "platform/core/RuntimeError.h"

namespace newmailpane {

namespace TMPviewSettings {

using namespace modRegistryAccess;

std::int16_t iNumber(const RegValue &value)
{
    return value.toNumberOr(0);
}

bool bFlag(const RegValue &value)
{
    return value.toFlagOr(false);
}

QString strText(const RegValue &value)
{
    return value.toText();
}

std::int16_t iReadAlarmInterval()
{
    std::int32_t interval = 0;
    try {
        interval
            = vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, QString::fromLatin1(Settings::AlarmInterval))
                  .toLong();
    } catch (const pw::RuntimeError &) {
        interval = 0;
    }
    // The result serves as milliseconds and as ticks, so the alarm period grows with its square:
    // 100 gives 100 x 100 ms = 10 seconds.
    if (interval < 1 || interval > 32767)
        return 100;
    return static_cast<std::int16_t>(interval);
}

std::int16_t iProfileFromCommandLine(const QString &strCommandLine)
{
    try {
        return RegValue::text(strCommandLine).toNumber();
    } catch (const pw::RuntimeError &) {
        return 0;
    }
}

bool bNamesNoProfile(std::int16_t iProfNum)
{
    const long count = vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::ConfNumber).toLongOr(0);
    // A count of 0 rejects any number, so unreadable settings must be told apart first. With a
    // count of 3, profiles 0 to 2 pass.
    if (lHiveFault(HKEY_CURRENT_USER) != 0)
        return false;
    return iProfNum < 0 || iProfNum >= count;
}

} // namespace TMPviewSettings

} // namespace newmailpane
