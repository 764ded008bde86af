#include "widgets/RunAlone.h"

#include "platform/boxes/MessageBox.h"
#include "platform/core/SingleInstance.h"

namespace pw {

RunAlone eRunAlone(const QString &programName, const QString &strWho)
{
    const SingleInstance &instance = programInstance(programName);
    if (instance.isAnotherInstanceRunning())
        return RunAlone::AnotherRuns;
    // A lock that can be neither taken nor tested is no proof of running alone.
    if (!instance.holdsLock()) {
        MsgBox((strWho
                   + QStringLiteral(" cannot make sure that it is the only one running, so it ends: its lock in the "
                                    "registry folder cannot be used (%1)."))
                   .arg(instance.error()),
            vbCritical | vbOKOnly);
        return RunAlone::LockUnusable;
    }
    return RunAlone::Alone;
}

} // namespace pw
