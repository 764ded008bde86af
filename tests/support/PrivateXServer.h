// An X server of a test's own (Xvfb) on a free display number, for what only a real
// display shows: boxes as windows, focus, signals while a box is open.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

namespace testing_support {

class PrivateXServer {
public:
    // Starts Xvfb when it is installed; running() says whether it is up.
    PrivateXServer();
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer &) = delete;
    PrivateXServer &operator=(const PrivateXServer &) = delete;

    bool running() const { return !m_display.isEmpty() && m_server.state() == QProcess::Running; }
    const QString &display() const { return m_display; }

    // The environment of a program shown on this display (no offscreen, no Wayland).
    QProcessEnvironment environment() const;
    // The window tree of the display as xwininfo prints it ("" without xwininfo).
    QByteArray windowTree() const;

private:
    QProcess m_server;
    QString m_display;
};

} // namespace testing_support
