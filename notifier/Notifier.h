// The notifier: requests checks of the enabled profiles, starts the checker of each
// server type, reads the results, starts the pop-ups and the e-mail client.
#pragma once

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <functional>

class QProcess;

class Notifier : public QObject {
    Q_OBJECT

public:
    // once: request every enabled profile one time, then end when the checkers and
    // pop-ups have ended.
    explicit Notifier(bool once, QObject *parent = nullptr);

    // False when the user's settings cannot be read at all (a damaged hive): that is
    // said, and nothing is started.
    bool start();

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
    void tick();
    // Sets the request flag; returns the checker to start.
    QString request(const Profile &profile);
    void startChecker(const QString &program);
    void checkerEnded(const QString &program);
    void reportResults();
    void startPopup(int number);
    void popupEnded(int number);
    void startClient(int number);
    void maybeFinish();
    // Starts one of the suite's programs; ended(started) runs once it has ended, or at
    // once when it could not be started.
    QProcess *launch(const QString &name, const QStringList &arguments, std::function<void(bool)> ended);
    void log(const QString &line) const;
    QString programPath(const QString &name) const;

    bool m_once;
    QTimer m_timer;
    QMap<int, Profile> m_profiles;
    QSet<int> m_waitingForResult; // requested, result not read yet
    QMap<QString, QProcess *> m_checkers; // running checker per program
    QSet<QString> m_checkerAgain; // requested while it ran: start again
    QMap<int, QProcess *> m_popups; // running pop-up per profile
};
