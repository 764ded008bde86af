#include "notifier/ProgramStarter.h"

#include <QProcess>

qint64 ProcessStarter::start(const QString &program, const QStringList &arguments, std::function<void(bool)> ended)
{
    auto *process = new QProcess(this);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // Either signal ends the process's life here: it ended, or it never started.
    connect(process, &QProcess::finished, this, [process, ended] {
        process->deleteLater();
        ended(true);
    });
    // Queued: a start that fails at once reports after the caller has noted the process.
    connect(
        process, &QProcess::errorOccurred, this,
        [process, ended](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return;
            process->deleteLater();
            ended(false);
        },
        Qt::QueuedConnection);
    process->start(program, arguments);
    return process->processId();
}

void ProcessStarter::startDetached(const QString &program)
{
    QProcess::startDetached(program, {});
}
