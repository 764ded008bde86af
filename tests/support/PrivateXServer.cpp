#include "support/PrivateXServer.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStandardPaths>

namespace testing_support {

PrivateXServer::PrivateXServer()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return;
    // Xvfb picks a free display itself and writes its number to our pipe once it accepts
    // clients: no number is guessed, so servers started at the same time never share one.
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    // -noreset: by default the server starts a new generation whenever its last client
    // leaves, which every short xwininfo/xprop query between the program's own
    // connections does; a client that connects during that reset is turned away.
    m_server.start(xvfb,
        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
            QStringLiteral("-noreset"), QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("640x480x24")});
    if (!m_server.waitForStarted(5000))
        return;
    QByteArray number;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000 && !number.contains('\n')) {
        if (!m_server.waitForReadyRead(500) && m_server.state() != QProcess::Running)
            break;
        number += m_server.readAllStandardOutput();
    }
    bool isNumber = false;
    number.trimmed().toInt(&isNumber);
    if (number.contains('\n') && isNumber && m_server.state() == QProcess::Running) {
        m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        return;
    }
    m_server.kill();
    m_server.waitForFinished(2000);
}

PrivateXServer::~PrivateXServer()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished(2000);
    }
}

QProcessEnvironment PrivateXServer::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("DISPLAY"), m_display);
    return env;
}

QByteArray PrivateXServer::windowTree() const
{
    QProcess tree;
    tree.setProcessEnvironment(environment());
    tree.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    tree.waitForFinished(5000);
    return tree.readAllStandardOutput();
}

QByteArray PrivateXServer::windowProperties(const QString &title, const QStringList &names) const
{
    QProcess xprop;
    xprop.setProcessEnvironment(environment());
    xprop.start(QStringLiteral("xprop"), QStringList({QStringLiteral("-name"), title}) + names);
    xprop.waitForFinished(5000);
    return xprop.exitCode() == 0 ? xprop.readAllStandardOutput() : QByteArray();
}

bool PrivateXServer::windowMapped(const QString &title) const
{
    QProcess info;
    info.setProcessEnvironment(environment());
    info.start(QStringLiteral("xwininfo"), {QStringLiteral("-name"), title});
    info.waitForFinished(5000);
    return info.exitCode() == 0 && info.readAllStandardOutput().contains("Map State: IsViewable");
}

QList<QRect> PrivateXServer::windowRects(const QString &title) const
{
    // Lines of the tree: 0x20000d "Title": ("res" "class")  320x156+247+15  +247+15
    const QRegularExpression line(QStringLiteral(
        "^\\s*0x[0-9a-f]+ \"(.*)\": \\(.*\\)\\s+(\\d+)x(\\d+)\\+-?\\d+\\+-?\\d+\\s+\\+(-?\\d+)\\+(-?\\d+)\\s*$"));
    QList<QRect> rects;
    for (const QByteArray &text : windowTree().split('\n')) {
        const auto m = line.match(QString::fromUtf8(text));
        if (!m.hasMatch() || m.captured(1) != title)
            continue;
        const int w = m.captured(2).toInt(), h = m.captured(3).toInt();
        if (w <= 1 && h <= 1)
            continue;
        rects << QRect(m.captured(4).toInt(), m.captured(5).toInt(), w, h);
    }
    return rects;
}

namespace {

bool runXdotool(const QProcessEnvironment &env, const QStringList &arguments)
{
    QProcess xdotool;
    xdotool.setProcessEnvironment(env);
    xdotool.start(QStringLiteral("xdotool"), arguments);
    return xdotool.waitForFinished(10000) && xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

QStringList moveTo(const QPoint &at)
{
    return {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())};
}

} // namespace

bool PrivateXServer::click(const QPoint &at) const
{
    return runXdotool(environment(), moveTo(at) + QStringList{QStringLiteral("click"), QStringLiteral("1")});
}

bool PrivateXServer::keys(const QPoint &at, const QStringList &keys) const
{
    return runXdotool(environment(), moveTo(at) + QStringList{QStringLiteral("key")} + keys);
}

bool PrivateXServer::typeText(const QPoint &at, const QString &text) const
{
    return runXdotool(environment(), moveTo(at) + QStringList{QStringLiteral("type"), text});
}

bool PrivateXServer::runTestsHere(const QString &testProgram, const QString &filter, QByteArray &output) const
{
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("PW_TEST_PLATFORM"), QStringLiteral("xcb"));
    QProcess inner;
    inner.setProcessEnvironment(env);
    inner.setProcessChannelMode(QProcess::MergedChannels);
    inner.start(testProgram, {QStringLiteral("--gtest_filter=") + filter});
    if (!inner.waitForStarted(10000))
        return false;
    const bool ended = inner.waitForFinished(25000);
    if (!ended) {
        inner.kill();
        inner.waitForFinished(5000);
    }
    output = inner.readAll();
    return ended && inner.exitStatus() == QProcess::NormalExit && inner.exitCode() == 0
        && output.contains("[  PASSED  ]") && !output.contains("[  SKIPPED ]");
}

} // namespace testing_support
