// Ending on request: SIGTERM, SIGINT and SIGHUP no longer end the program on the
// spot. A program with windows gets them inside its event loop and closes its windows
// as their close box does, so their unload runs; a program without windows asks
// stopRequested() at its next safe point and ends there.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace pw {

// From now on the three signals only note the request (program-wide; idempotent).
// Gives false when the handlers could not be installed.
bool catchEndSignals();

// True once one of the signals has arrived.
bool stopRequested();

// Delivers the signals inside the Qt event loop of the main thread.
class EndSignals : public QObject {
    Q_OBJECT
public:
    // The program's one receiver, owned by the application object; catches the signals
    // from its creation on (and delivers those that came after catchEndSignals()).
    // Needs a QCoreApplication; call it from the main thread.
    static EndSignals *instance();

Q_SIGNALS:
    // Emitted from the event loop once per signal that arrived.
    void endRequested(int signalNumber);

private:
    explicit EndSignals(QObject *parent);
    void readSignals();

    QSocketNotifier *m_notifier = nullptr; // a child of this object
};

} // namespace pw
