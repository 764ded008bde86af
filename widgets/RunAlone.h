// The start of a program that runs once per registry: whether it may go on.
#pragma once

#include <QString>

namespace pw {

enum class RunAlone { Alone, AnotherRuns, LockUnusable };

// Takes the program's instance lock (programInstance). A lock that can be neither taken
// nor tested is said in a critical box, whose subject is strWho ("The mailbox browser").
RunAlone eRunAlone(const QString &programName, const QString &strWho);

} // namespace pw
