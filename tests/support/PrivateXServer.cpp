#include "support/PrivateXServer.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

namespace testing_support {

PrivateXServer::PrivateXServer() : PrivateXServer(QSize(640, 480)) { }

PrivateXServer::PrivateXServer(const QSize &screen) : m_screen(screen)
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
            QStringLiteral("-noreset"), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height())});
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

QRect PrivateXServer::availableArea() const
{
    QProcess xprop;
    xprop.setProcessEnvironment(environment());
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")});
    xprop.waitForFinished(5000);
    // _NET_WORKAREA(CARDINAL) = 0, 0, 640, 480
    const QRegularExpression workArea(QStringLiteral("=\\s*(\\d+),\\s*(\\d+),\\s*(\\d+),\\s*(\\d+)"));
    if (const auto m = workArea.match(QString::fromLatin1(xprop.readAllStandardOutput())); m.hasMatch())
        return QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    return running() ? QRect(QPoint(0, 0), m_screen) : QRect();
}

bool PrivateXServer::windowMapped(const QString &title) const
{
    QProcess info;
    info.setProcessEnvironment(environment());
    info.start(QStringLiteral("xwininfo"), {QStringLiteral("-name"), title});
    info.waitForFinished(5000);
    return info.exitCode() == 0 && info.readAllStandardOutput().contains("Map State: IsViewable");
}

namespace {

struct TreeWindow {
    quint32 id;
    QRect rect;
};

// The windows of the tree with this title, larger than 1 x 1 pixel.
QList<TreeWindow> treeWindows(const QByteArray &tree, const QString &title)
{
    // Lines of the tree: 0x20000d "Title": ("res" "class")  320x156+247+15  +247+15
    const QRegularExpression line(QStringLiteral(
        "^\\s*0x([0-9a-f]+) \"(.*)\": \\(.*\\)\\s+(\\d+)x(\\d+)\\+-?\\d+\\+-?\\d+\\s+\\+(-?\\d+)\\+(-?\\d+)\\s*$"));
    QList<TreeWindow> windows;
    for (const QByteArray &text : tree.split('\n')) {
        const auto m = line.match(QString::fromUtf8(text));
        if (!m.hasMatch() || m.captured(2) != title)
            continue;
        const int w = m.captured(3).toInt(), h = m.captured(4).toInt();
        if (w <= 1 && h <= 1)
            continue;
        windows.append({m.captured(1).toUInt(nullptr, 16), QRect(m.captured(5).toInt(), m.captured(6).toInt(), w, h)});
    }
    return windows;
}

} // namespace

QList<QRect> PrivateXServer::windowRects(const QString &title) const
{
    QList<QRect> rects;
    for (const TreeWindow &w : treeWindows(windowTree(), title))
        rects << w.rect;
    return rects;
}

QList<quint32> PrivateXServer::windowIds(const QString &title) const
{
    QList<quint32> ids;
    for (const TreeWindow &w : treeWindows(windowTree(), title))
        ids << w.id;
    return ids;
}

namespace {

bool runXdotool(const QProcessEnvironment &env, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess xdotool;
    xdotool.setProcessEnvironment(env);
    xdotool.start(QStringLiteral("xdotool"), arguments);
    const bool ok
        = xdotool.waitForFinished(10000) && xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
    if (output)
        *output = xdotool.readAllStandardOutput();
    return ok;
}

QStringList moveTo(const QPoint &at)
{
    return {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())};
}

// How long a window may take to come up and take the keyboard on a busy machine.
constexpr int kReadyBoundMs = 20000;
// How long the program has to give its window the focus itself.
constexpr int kOwnFocusMs = 3000;

} // namespace

quint32 PrivateXServer::windowUnder(const QPoint &at) const
{
    QByteArray where;
    if (!runXdotool(environment(),
            moveTo(at) + QStringList{QStringLiteral("getmouselocation"), QStringLiteral("--shell")}, &where))
        return 0;
    quint32 id = 0;
    for (const QByteArray &line : where.split('\n'))
        if (line.startsWith("WINDOW="))
            id = line.mid(7).trimmed().toUInt();
    // Over the bare screen (a window that moved away from the place): no window, and a
    // key sent now would go nowhere.
    return id == rootWindow() ? 0 : id;
}

quint32 PrivateXServer::rootWindow() const
{
    if (m_root == 0) {
        QProcess info;
        info.setProcessEnvironment(environment());
        info.start(QStringLiteral("xwininfo"), {QStringLiteral("-root")});
        info.waitForFinished(5000);
        // xwininfo: Window id: 0x50d (the root window) (has no name)
        const auto m = QRegularExpression(QStringLiteral("Window id: 0x([0-9a-f]+)"))
                           .match(QString::fromLatin1(info.readAllStandardOutput()));
        if (m.hasMatch())
            m_root = m.captured(1).toUInt(nullptr, 16);
    }
    return m_root;
}

bool PrivateXServer::windowIdMapped(quint32 id) const
{
    QProcess info;
    info.setProcessEnvironment(environment());
    info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(id)});
    info.waitForFinished(5000);
    return info.exitCode() == 0 && info.readAllStandardOutput().contains("Map State: IsViewable");
}

quint32 PrivateXServer::focusWindow() const
{
    QByteArray focus;
    // -f: the window that really has the input focus, not a frame around it. With no
    // focus window (the pointer's window gets the keys) xdotool fails: 0.
    if (!runXdotool(environment(), {QStringLiteral("getwindowfocus"), QStringLiteral("-f")}, &focus))
        return 0;
    return focus.trimmed().toUInt();
}

quint32 PrivateXServer::readyWindowAt(const QPoint &at) const
{
    return readyWindowAt([&] { return at; });
}

quint32 PrivateXServer::readyWindowAt(const std::function<QPoint()> &where) const
{
    // Keys go where the X input focus is; a key sent before the window under the
    // pointer is mapped and has the focus lands elsewhere (or nowhere) and is lost.
    // X delivers the window's own map and focus events before any key that follows,
    // so once both are seen here the program gets the key in its window.
    // Without a window manager nobody gives a window the focus but the program itself;
    // a window that stays without it a while gets it as a window manager's click would.
    QElapsedTimer clock;
    clock.start();
    bool focusGiven = false;
    do {
        const QPoint at = where();
        const quint32 id = at == QPoint(-1, -1) ? 0 : windowUnder(at);
        if (id != 0 && windowIdMapped(id)) {
            const quint32 focus = focusWindow();
            // 0/1: no focus window or PointerRoot: the keys follow the pointer.
            if (focus == id || focus <= 1)
                return id;
            if (!focusGiven && clock.elapsed() > kOwnFocusMs) {
                focusGiven = true;
                runXdotool(
                    environment(), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(id)});
                continue;
            }
        }
        QThread::msleep(50);
    } while (clock.elapsed() < kReadyBoundMs);
    return 0;
}

bool PrivateXServer::click(const QPoint &at) const
{
    // A click needs only a shown window under the pointer.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kReadyBoundMs) {
        const quint32 id = windowUnder(at);
        if (id != 0 && windowIdMapped(id))
            break;
        QThread::msleep(50);
    }
    return runXdotool(environment(), moveTo(at) + QStringList{QStringLiteral("click"), QStringLiteral("1")});
}

bool PrivateXServer::keys(const QPoint &at, const QStringList &keys) const
{
    return keysAt([&] { return at; }, keys);
}

bool PrivateXServer::keysTo(const QString &title, const QStringList &keys) const
{
    const auto middle = [&] {
        const QList<QRect> rects = windowRects(title);
        return rects.size() == 1 ? rects[0].center() : QPoint(-1, -1);
    };
    return keysAt(middle, keys);
}

bool PrivateXServer::keysAt(const std::function<QPoint()> &where, const QStringList &keys) const
{
    // One key at a time, each once the window is ready for it: a key can open or close
    // a window, which takes the focus with it.
    for (const QString &key : keys) {
        if (readyWindowAt(where) == 0)
            return false;
        if (!runXdotool(environment(), {QStringLiteral("key"), key}))
            return false;
    }
    return true;
}

bool PrivateXServer::typeText(const QPoint &at, const QString &text) const
{
    if (readyWindowAt(at) == 0)
        return false;
    return runXdotool(environment(), {QStringLiteral("type"), text});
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

std::string PrivateXServer::inputMissing() const
{
    if (!running())
        return "no Xvfb here";
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        return "no xdotool here";
    return {};
}

} // namespace testing_support
