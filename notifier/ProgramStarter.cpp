/*
 * Starts programs either as children whose end is passed to a callback, or detached with nothing
 * but a start error to report.
 */
#include "notifier/ProgramStarter.h"

#include "platform/process/Process.h"

#include <QTimer>

namespace pwnotify {

qint64 ProcessStarter::start(
    const QString &program, const QStringList &arguments, std::function<void(const ProgramEnd &)> ended)
{
    pw::process::Child *child = pw::process::Child::start(program, arguments, this);
    if (!child) {
        // Reported after the caller has noted the start, as an end would be.
        QTimer::singleShot(0, this, [ended] { ended(ProgramEnd{}); });
        return 0;
    }
    connect(child, &pw::process::Child::ended, this, [child, ended] {
        // The child is still emitting its signal, so it is deleted later, from the event loop;
        // endText() can therefore still be read below.
        child->deleteLater();
        ended(ProgramEnd{true, child->endText()});
    });
    return child->processId();
}

bool ProcessStarter::startDetached(const QString &program, QString *error)
{
    int code = 0;
    if (pw::process::startDetached(program, {}, &code))
        return true;
    if (error)
        *error = pw::process::errorText(code);
    return false;
}

} // namespace pwnotify
