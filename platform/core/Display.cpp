/*
 * Works out from an environment and a set of probes whether windows can be made, on which Qt
 * platform, and whether somebody can see them. chooseDisplay goes through the entries of
 * QT_QPA_PLATFORM, or else X11 and then Wayland, and takes the first that faultOf finds no fault
 * with. The probes share one convention: an empty string is success, other text is the reason for
 * the failure. PlatformArguments then carries the choice to Qt.
 */
#include "platform/core/Display.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>
#include <xcb/xcb.h>

namespace pw {

namespace {

// A prefix match, so that names such as wayland-egl get the compositor check too.
bool isWayland(const QString &name)
{
    return name.startsWith(QLatin1String("wayland"));
}

// Windows can be made on these platforms but nobody sees them, so chooseDisplay reports them as
// not visible.
bool isUnseen(const QString &name)
{
    return name == QLatin1String("offscreen") || name.startsWith(QLatin1String("minimal"));
}

// Why the platform of a QT_QPA_PLATFORM entry ("name:option,option") cannot start.
QString faultOf(const QString &entry, const QProcessEnvironment &environment, const DisplayConnections &connections)
{
    // Only the part before the first colon selects the check: "linuxfb:fb=/dev/fb1" gives linuxfb.
    // The plugin probe below still gets the entire entry, because it reads the options.
    const QString name = entry.section(QLatin1Char(':'), 0, 0).trimmed();
    if (name == QLatin1String("xcb")) {
        if (environment.value(QStringLiteral("DISPLAY")).isEmpty())
            return QStringLiteral("DISPLAY is not set");
        if (QString fault = connections.x11(environment); !fault.isEmpty())
            return fault;
    } else if (isWayland(name)) {
        if (environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty()
            && environment.value(QStringLiteral("WAYLAND_SOCKET")).isEmpty())
            return QStringLiteral("WAYLAND_DISPLAY is not set");
        if (QString fault = connections.wayland(environment); !fault.isEmpty())
            return fault;
    }
    return connections.plugin(entry.trimmed(), environment);
}

DisplayChoice none(const QString &reason)
{
    return {QStringLiteral("offscreen"), false, false, reason};
}

// The folders Qt looks for platform plugins in, from the program's environment.
QStringList platformPluginFolders(const QProcessEnvironment &environment)
{
    // QT_QPA_PLATFORM_PLUGIN_PATH names the platform folder itself, while QT_PLUGIN_PATH lists
    // general plugin folders: /a:/b adds /a/platforms and /b/platforms.
    QStringList folders;
    const QString own = environment.value(QStringLiteral("QT_QPA_PLATFORM_PLUGIN_PATH"));
    if (!own.isEmpty())
        folders << own;
    for (const QString &path :
        environment.value(QStringLiteral("QT_PLUGIN_PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders << path + QStringLiteral("/platforms");
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
    return folders;
}

bool pluginInstalled(const QString &name, const QProcessEnvironment &environment)
{
    for (const QString &folder : platformPluginFolders(environment)) {
        const QDir dir(folder);
        for (const QString &file : dir.entryList({QStringLiteral("*.so")}, QDir::Files)) {
            // metaData() reads the keys embedded in the file without loading the plugin, so a
            // look-up runs none of its code. The keys decide, not the file name, since one plugin
            // can serve several platform names.
            const QJsonObject meta = QPluginLoader(dir.filePath(file)).metaData();
            const QJsonArray keys
                = meta.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("Keys")).toArray();
            for (const QJsonValue &key : keys)
                if (key.toString().compare(name, Qt::CaseInsensitive) == 0)
                    return true;
        }
    }
    return false;
}

QString realX11(const QProcessEnvironment &environment)
{
    const QString display = environment.value(QStringLiteral("DISPLAY"));
    int screen = 0;
    // xcb_connect gives an object even when it fails, so the error has to be asked for and the
    // object released in both cases. It also takes the screen number from DISPLAY: ":0.1" sets
    // screen to 1, which passes only if the server has at least two screens.
    xcb_connection_t *connection = xcb_connect(display.toLocal8Bit().constData(), &screen);
    const int error = xcb_connection_has_error(connection);
    // The setup belongs to the connection, so it is read before the disconnect and only when there
    // is no error.
    const bool screenThere = !error && screen >= 0 && screen < xcb_setup_roots_length(xcb_get_setup(connection));
    xcb_disconnect(connection);
    if (error)
        return QStringLiteral("no X server answers at DISPLAY=%1 (or it refused the connection)").arg(display);
    if (!screenThere)
        return QStringLiteral("the X server at DISPLAY=%1 has no screen %2").arg(display).arg(screen);
    return {};
}

QString realWayland(const QProcessEnvironment &environment)
{
    // A socket handed over by the compositor itself.
    if (!environment.value(QStringLiteral("WAYLAND_SOCKET")).isEmpty())
        return {};
    const QString name = environment.value(QStringLiteral("WAYLAND_DISPLAY"));
    // An absolute name is used as it is. A relative one belongs to the runtime folder: wayland-0
    // with /run/user/1000 gives /run/user/1000/wayland-0.
    QString path = name;
    if (!name.startsWith(QLatin1Char('/'))) {
        const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
        if (runtime.isEmpty())
            return QStringLiteral("WAYLAND_DISPLAY=%1 but XDG_RUNTIME_DIR is not set").arg(name);
        path = runtime + QLatin1Char('/') + name;
    }
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An equal length is refused as well, which keeps one byte for the closing zero. With the 108
    // bytes Linux has here, 107 is the longest path; the zero comes from the cleared address, as
    // memcpy copies none.
    if (static_cast<size_t>(native.size()) >= sizeof address.sun_path)
        return QStringLiteral("the Wayland socket name %1 is too long").arg(path);
    std::memcpy(address.sun_path, native.constData(), static_cast<size_t>(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return QStringLiteral("no socket for Wayland: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    // A socket file can outlast its compositor, so its existence proves nothing; only an accepted
    // connection counts, and it is closed again unused.
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    if (!connected)
        return QStringLiteral("no Wayland compositor answers at WAYLAND_DISPLAY=%1").arg(name);
    return {};
}

QString realPlugin(const QString &entry, const QProcessEnvironment &environment)
{
    const QString name = entry.section(QLatin1Char(':'), 0, 0);
    if (!pluginInstalled(name, environment))
        return QStringLiteral("the Qt platform plugin \"%1\" is not installed").arg(name);
    // These draw on a device of their own and end the program where it is missing.
    if (name == QLatin1String("linuxfb")) {
        // The default device, unless an option names another: "fb=/dev/fb1" loses its first three
        // characters and leaves /dev/fb1. The last such option wins.
        QString device = QStringLiteral("/dev/fb0");
        for (const QString &option : entry.section(QLatin1Char(':'), 1).split(QLatin1Char(',')))
            if (option.startsWith(QLatin1String("fb=")))
                device = option.mid(3);
        if (::access(QFile::encodeName(device).constData(), R_OK | W_OK) != 0)
            return QStringLiteral("linuxfb cannot use the frame buffer %1").arg(device);
    } else if (name.startsWith(QLatin1String("eglfs"))) {
        // Device nodes are neither plain files nor folders, so the listing needs the System filter
        // to see them.
        if (QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("card*")}, QDir::System).isEmpty())
            return QStringLiteral("eglfs finds no graphics device (/dev/dri/card*)");
    }
    return {};
}

} // namespace

DisplayConnections realConnections()
{
    return {realX11, realWayland, realPlugin};
}

DisplayChoice chooseDisplay(const QProcessEnvironment &environment, const DisplayConnections &connections)
{
    const QString chosen = environment.value(QStringLiteral("QT_QPA_PLATFORM"));
    if (!chosen.isEmpty()) {
        QStringList faults;
        // The platform stays empty on success because Qt reads the same variable itself. With
        // "xcb;offscreen" and no X server, the first entry adds a fault and the second gives
        // windows that nobody sees.
        for (const QString &entry : chosen.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString fault = faultOf(entry, environment, connections);
            if (fault.isEmpty())
                return {QString(), true, !isUnseen(entry.section(QLatin1Char(':'), 0, 0).trimmed()), QString()};
            faults << fault;
        }
        return none(
            QStringLiteral("QT_QPA_PLATFORM=%1 cannot start: %2").arg(chosen, faults.join(QStringLiteral("; "))));
    }
    // X11 first: under XWayland a window can stay on top and be placed.
    const std::pair<QLatin1String, QLatin1String> tried[] = {
        {QLatin1String("DISPLAY"), QLatin1String("xcb")}, {QLatin1String("WAYLAND_DISPLAY"), QLatin1String("wayland")}};
    QStringList faults;
    for (const auto &[variable, platform] : tried) {
        if (environment.value(variable).isEmpty())
            continue;
        const QString fault = faultOf(platform, environment, connections);
        if (fault.isEmpty())
            return {platform, true, true, QString()};
        faults << fault;
    }
    // A variable that is not set adds no fault, so an empty list means that neither was there to
    // try. A fault from X11 is dropped when Wayland then works.
    if (faults.isEmpty())
        return none(QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set"));
    return none(faults.join(QStringLiteral("; ")));
}

DisplayChoice chooseDisplay(const QProcessEnvironment &environment)
{
    return chooseDisplay(environment, realConnections());
}

DisplayChoice chooseDisplay()
{
    return chooseDisplay(QProcessEnvironment::systemEnvironment());
}

int exitWithoutDisplay(const char *program, const DisplayChoice &choice)
{
    std::fprintf(stderr, "%s: needs a display to show its window: %s (QT_QPA_PLATFORM=offscreen runs it unseen)\n",
        program, choice.reason.toLocal8Bit().constData());
    return 1;
}

PlatformArguments::PlatformArguments(int argc, char **argv, const DisplayChoice &choice)
{
    // m_added is filled before any pointer is taken and must not change afterwards, since
    // m_pointers refers to its buffers. With xcb chosen, {prog, -x} becomes {prog, -platform, xcb,
    // -x} and argc 4; the closing null is not counted.
    if (!choice.platform.isEmpty())
        m_added = {QByteArrayLiteral("-platform"), choice.platform.toLocal8Bit()};
    for (int i = 0; i < argc; ++i) {
        m_pointers.push_back(argv[i]);
        if (i == 0)
            for (QByteArray &a : m_added)
                m_pointers.push_back(a.data());
    }
    m_argc = static_cast<int>(m_pointers.size());
    m_pointers.push_back(nullptr);
}

} // namespace pw
