// An X server of a test's own (Xvfb) for what only a display shows: modal boxes,
// signals during a box, window-manager hints.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

namespace testing_support {

class PrivateXServer {
public:
    // Starts Xvfb on a display number it chooses itself; running() is false where Xvfb is
    // missing or did not start. The screen is 640 x 480 unless a size is given.
    PrivateXServer();
    explicit PrivateXServer(const QSize &screen);
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer &) = delete;
    PrivateXServer &operator=(const PrivateXServer &) = delete;

    bool running() const { return !m_display.isEmpty() && m_server.state() == QProcess::Running; }
    const QString &display() const { return m_display; }
    // The environment of a program that is to show its windows on this server.
    QProcessEnvironment environment() const;
    // The window tree as xwininfo -root -tree prints it.
    QByteArray windowTree() const;
    // The named properties of the window with this title as xprop prints them; "" while
    // there is no such window.
    QByteArray windowProperties(const QString &title, const QStringList &names) const;
    // The root window's area that panels leave free (_NET_WORKAREA); the whole screen
    // where nobody sets it (no window manager).
    QRect availableArea() const;
    // Whether the window with this title is mapped (shown).
    bool windowMapped(const QString &title) const;
    // The places (root coordinates) of the shown windows with this title, larger than
    // 1 x 1 pixel (Qt's hidden helper windows are that small), in the tree's order.
    QList<QRect> windowRects(const QString &title) const;
    // The X ids of the same windows, in the same order.
    QList<quint32> windowIds(const QString &title) const;

    // What keeps a test from giving input on this server ("no Xvfb here", "no xdotool
    // here"); "" when nothing does.
    std::string inputMissing() const;

    // Input as a user gives it, through xdotool: a click of the left button at a
    // place of the screen, and keys ("Return", "End", "ctrl+a") pressed with the
    // pointer at a place. Each key waits until the window under the pointer is mapped
    // and has the keyboard focus (false when it never gets there); nothing is sent twice.
    bool click(const QPoint &at) const;
    bool keys(const QPoint &at, const QStringList &keys) const;
    // The same, at the middle of the one shown window with this title, read anew for
    // each key: a box may still move after it is first seen.
    bool keysTo(const QString &title, const QStringList &keys) const;
    bool typeText(const QPoint &at, const QString &text) const;

    // The top-level window under a place of the screen (the pointer is moved there);
    // 0 for none (the bare screen).
    quint32 windowUnder(const QPoint &at) const;
    quint32 rootWindow() const;
    bool windowIdMapped(quint32 id) const;
    // The window that has the X input focus; 0 for none or PointerRoot.
    quint32 focusWindow() const;
    // The window under the place once it is mapped and has the focus; 0 when that
    // does not come within a bound.
    quint32 readyWindowAt(const QPoint &at) const;
    // The same at a place asked for anew in each pass; a place of (-1, -1) is none yet.
    quint32 readyWindowAt(const std::function<QPoint()> &where) const;

    // Runs tests of a test program (gtest filter) again on this server's display with
    // the xcb platform; true when they ran and passed. output gets what they printed.
    bool runTestsHere(const QString &testProgram, const QString &filter, QByteArray &output) const;

private:
    // Keys with the pointer at a place asked for anew before each key.
    bool keysAt(const std::function<QPoint()> &where, const QStringList &keys) const;

    QSize m_screen;
    QProcess m_server;
    QString m_display;
    mutable quint32 m_root = 0;
};

} // namespace testing_support
