#include "widgets/ProgramEnd.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <cstdio>
#include <unistd.h>

namespace pw {

int endWindowProgram(int exitCode)
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return exitCode;
    // Windows closed with delete-on-close go first, as the teardown would have deleted them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::fflush(nullptr);
    ::_exit(exitCode);
}

} // namespace pw
