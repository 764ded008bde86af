/*
 * Runs a program with events still delivered during the wait, and folds the outcome into a single
 * number.
 */
#include "loader/modShell.h"

#include "platform/process/Process.h"

namespace startgate {

namespace modShell {

long lShellAndWait(const QString &strProgram, const std::function<bool()> &bStop)
{
    const pw::process::RunResult result = pw::process::runDeliveringEvents(strProgram, {}, 100, bStop);
    return result.started ? result.exitCode : -1;
}

} // namespace modShell

} // namespace startgate
