// pwnotify: schedules the checks of the enabled profiles and announces new mail.
// "--once" requests every enabled profile one time and ends when all is done.
#include "notifier/Notifier.h"
#include "platform/SafeRewrite.h"

#include <QCoreApplication>
#include <QStringList>
#include <csignal>
#include <cstdio>

int main(int argc, char *argv[])
{
    // Its log may outlive whoever reads it (a pipe whose reader has gone): the notifier
    // carries on, and a write that fails is simply lost.
    std::signal(SIGPIPE, SIG_IGN);
    // A write beyond a file-size limit fails (and is handled) instead of ending us.
    pw::ignoreFileSizeSignal();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pwnotify"));
    const QStringList args = QCoreApplication::arguments().mid(1);
    const bool once = args.contains(QStringLiteral("--once"));
    if (!args.isEmpty() && !(args.size() == 1 && once)) {
        std::fprintf(stderr, "usage: pwnotify [--once]\n");
        return 2;
    }
    Notifier notifier(once);
    QObject::connect(&notifier, &Notifier::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    if (!notifier.start())
        return 1;
    return app.exec();
}
