// The notifier: requests checks of the enabled profiles, starts the checker of each
// server type, reads the results, starts the pop-ups and the e-mail client.
#pragma once

#include "notifier/ProgramStarter.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

namespace pwnotify {

class Notifier : public QObject {
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    // once: request every enabled profile one time, then end when the checkers and
    // pop-ups have ended. Starts real processes and keeps the system's time.
    explicit Notifier(bool once, QObject *parent = nullptr);
    // The same with the programs started by starter and the time read from clock.
    Notifier(bool once, ProgramStarter &starter, Clock clock, QObject *parent = nullptr);
    ~Notifier() override;

    // Reads the profiles and makes the first requests; in daemon mode the schedule is
    // then looked at every second. False when the user's settings cannot be read at all
    // (a damaged hive): that is said, and nothing is started.
    bool start();
    // One look at the schedule: requests the profiles that are due and starts their
    // checkers. A profile whose request stayed set is requested again at its next turn.
    void tick();
    // Asked to end (SIGTERM, SIGINT, SIGHUP; pwnotify --stop): the end line, then
    // finished. The checkers and pop-ups it started run on; a result they leave is
    // read by the next notifier.
    void vEnd();

    // The interval every profile is given at least, in seconds.
    static constexpr int kMinimumInterval = 30;

Q_SIGNALS:
    void finished();

private:
    struct Profile {
        int number = 0;
        QString name;
        int serverType = 0;
        int interval = 0; // seconds
        bool popup = false;
        bool runClientOnMail = false;
        QString client;
        QDateTime due;
    };

    void readProfiles();
    // Sets the request flag; returns the checker to start, "" when the flag could not
    // be written (said in the log).
    QString request(const Profile &profile);
    void startChecker(const QString &program);
    void checkerEnded(const QString &program, const QString &how);
    void reportResults();
    void startPopup(int number);
    void popupEnded(int number, const ProgramEnd &end);
    void startClient(int number);
    void maybeFinish();
    bool m_bEnded = false;
    void log(const QString &line) const;
    QString programPath(const QString &name) const;

    bool m_once;
    std::unique_ptr<ProgramStarter> m_ownStarter;
    ProgramStarter &m_starter;
    Clock m_clock;
    QTimer m_timer;
    QMap<int, Profile> m_profiles;
    QSet<int> m_waitingForResult; // requested, result not read yet
    QSet<QString> m_checkers; // running checkers
    QSet<QString> m_checkerAgain; // requested while it ran: start again
    QSet<int> m_popups; // profiles whose pop-up runs
};

} // namespace pwnotify
