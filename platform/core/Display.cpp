#include "platform/core/Display.h"

#include <cstdio>

namespace pw {

namespace {

struct PlatformNeeds {
    bool connects; // what it connects to is there
    bool visible;
};

PlatformNeeds needsOf(const QString &name, const QProcessEnvironment &environment)
{
    if (name == QLatin1String("xcb"))
        return {!environment.value(QStringLiteral("DISPLAY")).isEmpty(), true};
    if (name.startsWith(QLatin1String("wayland")))
        return {!environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty(), true};
    if (name == QLatin1String("offscreen") || name.startsWith(QLatin1String("minimal")))
        return {true, false};
    // Frame buffer, EGL, VNC and the like: the user knows where they show.
    return {true, true};
}

DisplayChoice none(const QString &reason)
{
    return {QStringLiteral("offscreen"), false, false, reason};
}

} // namespace

DisplayChoice chooseDisplay(const QProcessEnvironment &environment)
{
    const QString chosen = environment.value(QStringLiteral("QT_QPA_PLATFORM"));
    if (!chosen.isEmpty()) {
        for (const QString &entry : chosen.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            // "name:option,option": the options are the plugin's.
            const QString name = entry.section(QLatin1Char(':'), 0, 0).trimmed();
            const PlatformNeeds needs = needsOf(name, environment);
            if (needs.connects)
                return {QString(), true, needs.visible, QString()};
        }
        return none(QStringLiteral("QT_QPA_PLATFORM=%1 has no display to connect to").arg(chosen));
    }
    if (!environment.value(QStringLiteral("DISPLAY")).isEmpty())
        return {QStringLiteral("xcb"), true, true, QString()};
    if (!environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
        return {QStringLiteral("wayland"), true, true, QString()};
    return none(QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set"));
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
