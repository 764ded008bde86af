#include "checkers/run/CheckerRun.h"

#include "common/Settings.h"
#include "common/modRASDetect95.h"
#include "common/modRegistryAccess.h"
#include "platform/core/RuntimeError.h"
#include "platform/files/SafeRewrite.h"

using namespace modRegistryAccess;

namespace CheckerRun {

void vRunProfiles(const Checker &checker)
{
    // A count changed by hand into no number: nothing to check.
    const int confNumber
        = vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::ConfNumber).toNumberOr(0);
    for (int n = 0; n < confNumber; ++n) {
        if (checker.bStopRequested && checker.bStopRequested())
            return;
        if (checker.vPassStart)
            checker.vPassStart();
        try {
            bool bGateOpen = true;
            if (vntProfileValue(Settings::RASDependent, n).toFlag())
                bGateOpen = modRASDetect95::bIsRASConnected();
            const int iServType = vntProfileValue(Settings::EServType, n).toNumber();
            const bool bEnabled = vntProfileValue(Settings::ProfileEnabled, n).toFlag();
            const bool bRequested = vntFlashValue(Settings::DoIt, n).toFlag();
            if (checker.bHandlesType(iServType) && bEnabled && bRequested && bGateOpen) {
                const QString strConfName = vntProfileValue(Settings::ConfName, n).toText();
                vRegCreateKey(HKEY_CURRENT_USER, Settings::strFlashKey);
                int result = -1;
                try {
                    result = checker.iCheckProfile(n, strConfName);
                } catch (const std::exception &) {
                    // Whatever a check let through (memory running out): that check failed.
                }
                pw::faultPoint("checker-report");
                // The result and the reset of the request in one transaction: a notifier
                // that finds the request reset finds this result. A write the hive
                // refuses (busy, damaged) leaves both as they were, the request set, as
                // when a checker ends before it reports; the next run checks again.
                lRegTransaction(HKEY_CURRENT_USER, [&](RegTransaction &t) {
                    long status = t.lSetText(
                        Settings::strFlashKey, Settings::numbered(Settings::MailBox, n), QString::number(result));
                    if (status == pw::reg::ERROR_SUCCESS)
                        status = t.lSetText(Settings::strFlashKey, Settings::numbered(Settings::DoIt, n), "0");
                    return status;
                });
            }
        } catch (const pw::RuntimeError &) {
            // A gate value changed by hand into text that is no number or flag: the
            // profile is skipped and its request kept; the run goes on.
        } catch (const std::exception &) {
            // Memory ran out outside a check: the same.
        }
        if (checker.vPassEnd)
            checker.vPassEnd();
    }
}

} // namespace CheckerRun
