// How the notifier starts the suite's programs and the e-mail client.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace pwnotify {

// How a started program ended.
struct ProgramEnd {
    bool started = false; // false: it could not be started
    QString how; // "exit status N" or "signal N (name)"
    bool clean() const { return started && how == QLatin1String("exit status 0"); }
};

class ProgramStarter {
public:
    virtual ~ProgramStarter() = default;
    // Starts the program; ended runs once it has ended, or, after the caller has
    // returned, when it could not be started. Gives its process id (0: not started).
    virtual qint64 start(
        const QString &program, const QStringList &arguments, std::function<void(const ProgramEnd &)> ended)
        = 0;
    // Starts a program that is not waited for. False, and why in *error, when it could
    // not be started.
    virtual bool startDetached(const QString &program, QString *error) = 0;
};

// Real processes (platform/process/Process); their output goes where the notifier's goes.
class ProcessStarter : public QObject, public ProgramStarter {
public:
    explicit ProcessStarter(QObject *parent = nullptr) : QObject(parent) { }
    qint64 start(
        const QString &program, const QStringList &arguments, std::function<void(const ProgramEnd &)> ended) override;
    bool startDetached(const QString &program, QString *error) override;
};

} // namespace pwnotify
