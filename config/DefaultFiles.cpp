/*
 * Builds the path of the default sound from the installation folder in the registry.
 */
#include "config/DefaultFiles.h"

#include "common/Settings.h"
#include "common/modRegistryAccess.h"

namespace setupdesk {

namespace DefaultFiles {

QString strDefaultWavFile()
{
    using namespace modRegistryAccess;
    // No separator is added, so HomeDir must end in a slash: "/opt/x/" gives
    // "/opt/x/media/chimes.wav".
    return vntRegQueryValue(HKEY_LOCAL_MACHINE, Settings::strProductKey, Settings::HomeDir).toText()
        + QStringLiteral("media/chimes.wav");
}

} // namespace DefaultFiles

} // namespace setupdesk
