// What an end signal (SIGTERM, SIGINT, SIGHUP) does to a program with windows: the
// question open at that moment gives its caller the ended answer (the presenter sees to
// that), every other dialog open over the windows closes as its Cancel does, and once
// all of them are gone the program's windows close as their close boxes do.
#pragma once

#include <QObject>
#include <functional>

namespace pw {

// From now on each end request runs closeWindows after the open boxes and dialogs have
// gone. context: the object whose life bounds the connection (the main window).
void closeWindowsOnEndRequest(QObject *context, std::function<void()> closeWindows);

// The same for one request, now: used by the handler above and by programs with a
// handler of their own.
void closeWindowsAfterDialogs(QObject *context, std::function<void()> closeWindows);

} // namespace pw
