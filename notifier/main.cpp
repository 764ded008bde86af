// pwnotify: schedules the checks of the enabled profiles and announces new mail.
// "--once" requests every enabled profile one time and ends when all is done;
// "--stop" ends the notifier of this registry. One notifier runs per registry.
#include "notifier/Notifier.h"
#include "platform/core/Ending.h"
#include "platform/core/RegistryFolderLock.h"
#include "platform/core/TerminateHandler.h"
#include "platform/files/SafeRewrite.h"
#include "platform/registry/Registry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QThread>
#include <csignal>
#include <cstdio>

namespace {

const QString kLockName = QStringLiteral("pwnotify");
constexpr int kStopWaitMs = 10000;

QByteArray registryName()
{
    return QFile::encodeName(pw::reg::registryFolder());
}

// Signals the holder of this registry's notifier lock, then waits for the lock to go.
int stopNotifier()
{
    QElapsedTimer clock;
    clock.start();
    pid_t holder = 0;
    // A holder writes its id right after taking the lock: a lock held without one is a
    // notifier that is just starting.
    while ((holder = pw::RegistryFolderLock::holderProcessId(kLockName)) == 0) {
        const pw::RegistryFolderLock probe(kLockName);
        if (!probe.heldElsewhere()) {
            if (!probe.error().isEmpty()) {
                std::fprintf(stderr, "pwnotify: %s\n", probe.error().toLocal8Bit().constData());
                return 1;
            }
            std::fprintf(stderr, "pwnotify: no notifier runs on the registry %s\n", registryName().constData());
            return 0;
        }
        if (clock.elapsed() > kStopWaitMs)
            break;
        QThread::msleep(20);
    }
    if (holder == 0 || ::kill(holder, SIGTERM) != 0) {
        std::fprintf(
            stderr, "pwnotify: the notifier of the registry %s could not be signalled\n", registryName().constData());
        return 1;
    }
    clock.restart();
    while (pw::RegistryFolderLock::holderProcessId(kLockName) == holder) {
        if (clock.elapsed() > kStopWaitMs) {
            std::fprintf(stderr, "pwnotify: the notifier (process %lld) did not end within %d s\n",
                static_cast<long long>(holder), kStopWaitMs / 1000);
            return 1;
        }
        QThread::msleep(20);
    }
    std::fprintf(stderr, "pwnotify: the notifier (process %lld) has ended\n", static_cast<long long>(holder));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Its log may outlive whoever reads it (a pipe whose reader has gone): the notifier
    // carries on, and a write that fails is simply lost.
    std::signal(SIGPIPE, SIG_IGN);
    // A write beyond a file-size limit fails (and is handled) instead of ending us.
    pw::ignoreFileSizeSignal();
    // An error nothing traps is said on standard error, and nothing more is written.
    pw::installTerminateHandler();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pwnotify"));
    const QStringList args = QCoreApplication::arguments().mid(1);
    const bool once = args == QStringList{QStringLiteral("--once")};
    const bool stop = args == QStringList{QStringLiteral("--stop")};
    if (!args.isEmpty() && !once && !stop) {
        std::fprintf(stderr, "usage: pwnotify [--once | --stop]\n");
        return 2;
    }
    if (stop)
        return stopNotifier();

    // Held until the program ends; --once takes it too, so a round never runs beside a
    // notifier of the same registry.
    pw::RegistryFolderLock lock(kLockName);
    if (lock.heldElsewhere()) {
        const pid_t holder = pw::RegistryFolderLock::holderProcessId(kLockName);
        std::fprintf(stderr, "pwnotify: a notifier already runs on the registry %s%s; this one ends\n",
            registryName().constData(),
            holder > 0 ? QStringLiteral(" (process %1)").arg(holder).toLocal8Bit().constData() : "");
        return 1;
    }
    if (!lock.held())
        std::fprintf(
            stderr, "pwnotify: running without the one-notifier lock: %s\n", lock.error().toLocal8Bit().constData());
    else
        lock.writeProcessId();

    pwnotify::Notifier notifier(once);
    QObject::connect(&notifier, &pwnotify::Notifier::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    // An end signal (pwnotify --stop sends SIGTERM) ends it with its end line.
    QObject::connect(pw::EndSignals::instance(), &pw::EndSignals::endRequested, &notifier, &pwnotify::Notifier::vEnd);
    if (!notifier.start())
        return 1;
    return app.exec();
}
