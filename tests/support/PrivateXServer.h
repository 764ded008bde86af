// An X server of the test's own (Xvfb) on a free display number, for what only a
// display shows: modal boxes, and signals that arrive while one is open.
#pragma once

#include <QProcess>
#include <QString>

namespace testing_support {

// Gone with the object. Not running where Xvfb is not installed.
class PrivateXServer {
public:
    PrivateXServer();
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer &) = delete;
    PrivateXServer &operator=(const PrivateXServer &) = delete;

    bool running() const { return !m_display.isEmpty() && m_server.state() == QProcess::Running; }
    const QString &display() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
};

} // namespace testing_support
