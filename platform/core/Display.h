// Whether this program can show windows, and on which Qt platform. Decided from the
// environment as the user left it; a program passes the choice to Qt as its
// "-platform" argument and never changes its own environment, which the programs it
// starts (the notifier, the pop-ups, the user's e-mail client) inherit.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <functional>
#include <vector>

namespace pw {

struct DisplayChoice {
    // The value of "-platform" to give Qt; empty: the user's QT_QPA_PLATFORM stands.
    QString platform;
    // Windows can be made: there is a display, or the user chose a platform that
    // needs none (offscreen, as the tests do).
    bool windows = false;
    // Someone can see them: boxes are shown rather than written to standard error.
    bool visible = false;
    // Why no window can be made (empty when one can).
    QString reason;
};

// What the decision tries for real: Qt aborts the program where a platform cannot start.
struct DisplayConnections {
    // Why no X server answers at the environment's DISPLAY; empty when one does.
    std::function<QString(const QProcessEnvironment &)> x11;
    // Why no Wayland compositor answers at WAYLAND_DISPLAY; empty when one does.
    std::function<QString(const QProcessEnvironment &)> wayland;
    // Why the Qt platform plugin of that name cannot start (it is not installed, or
    // what it draws on is missing); empty when it can.
    std::function<QString(const QString &, const QProcessEnvironment &)> plugin;
};
// The connection attempts and plugin look-ups of this machine.
DisplayConnections realConnections();

// No platform chosen: X11 where an X server answers at DISPLAY (so also under XWayland,
// where a window can stay on top and be placed), else Wayland where a compositor answers
// at WAYLAND_DISPLAY, else none. A chosen QT_QPA_PLATFORM (a list tried in turn, as Qt
// does) stands when one of its platforms can start; xcb needs an X server, wayland a
// compositor. Without windows the platform is offscreen, so a program that goes on
// without them still starts; the reason says what is missing.
DisplayChoice chooseDisplay(const QProcessEnvironment &environment, const DisplayConnections &connections);
DisplayChoice chooseDisplay(const QProcessEnvironment &environment);
// The same for this program's environment.
DisplayChoice chooseDisplay();

// For a program whose job is a window, started where none can be made: says so on
// standard error. Gives the exit status for that.
int exitWithoutDisplay(const char *program, const DisplayChoice &choice);

// A program's argument vector with "-platform" and the choice after the program's
// name (unchanged when the choice names none). Must outlive the application object,
// which keeps argc and argv.
class PlatformArguments {
public:
    PlatformArguments(int argc, char **argv, const DisplayChoice &choice);
    PlatformArguments(const PlatformArguments &) = delete;
    PlatformArguments &operator=(const PlatformArguments &) = delete;

    int &argc() { return m_argc; }
    char **argv() { return m_pointers.data(); }

private:
    std::vector<QByteArray> m_added;
    std::vector<char *> m_pointers;
    int m_argc = 0;
};

} // namespace pw
