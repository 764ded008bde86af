// The one decision about a display: from the environment as the user left it, and from
// real connection attempts, to the Qt platform a program passes as "-platform", whether
// it can make windows and whether anyone sees them. The table answers the connection
// attempts itself; the real ones meet a private X server, a display nobody serves and
// a Unix socket.
#include "platform/core/Display.h"
#include "support/PrivateXServer.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// X answers unless DISPLAY is ":stale", Wayland unless WAYLAND_DISPLAY is "stale"; every
// plugin but "bogus" is installed, and linuxfb has no frame buffer.
pw::DisplayConnections tableConnections()
{
    return {[](const QProcessEnvironment &env) {
                return env.value("DISPLAY") == ":stale" ? QStringLiteral("no X server answers") : QString();
            },
        [](const QProcessEnvironment &env) {
            return env.value("WAYLAND_DISPLAY") == "stale" ? QStringLiteral("no Wayland compositor answers")
                                                           : QString();
        },
        [](const QString &entry, const QProcessEnvironment &) {
            if (entry.startsWith("bogus"))
                return QStringLiteral("the Qt platform plugin \"bogus\" is not installed");
            if (entry.startsWith("linuxfb"))
                return QStringLiteral("linuxfb cannot use the frame buffer /dev/fb0");
            return QString();
        }};
}

QProcessEnvironment environmentOf(std::initializer_list<std::pair<const char *, const char *>> values)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), QStringLiteral("/home/someone"));
    for (const auto &[name, value] : values)
        env.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    return env;
}

TEST(DisplayChoice, FromTheEnvironment)
{
    struct Case {
        const char *what;
        QProcessEnvironment env;
        const char *platform;
        bool windows;
        bool visible;
    };
    const Case cases[] = {
        {"nothing set", environmentOf({}), "offscreen", false, false},
        {"empty values count as unset", environmentOf({{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}), "offscreen", false,
            false},
        {"X11", environmentOf({{"DISPLAY", ":0"}}), "xcb", true, true},
        // XWayland sets DISPLAY: X11 keeps windows on top and where they are put.
        {"Wayland session with XWayland",
            environmentOf({{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_SESSION_TYPE", "wayland"}}),
            "xcb", true, true},
        {"Wayland only", environmentOf({{"WAYLAND_DISPLAY", "wayland-0"}}), "wayland", true, true},
        // A platform the user chose stands, given as it is (nothing added).
        {"offscreen chosen", environmentOf({{"QT_QPA_PLATFORM", "offscreen"}}), "", true, false},
        {"offscreen chosen beside a display", environmentOf({{"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", ":0"}}), "",
            true, false},
        {"minimal chosen", environmentOf({{"QT_QPA_PLATFORM", "minimal"}}), "", true, false},
        {"xcb chosen with DISPLAY", environmentOf({{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":1"}}), "", true, true},
        {"wayland chosen beside XWayland",
            environmentOf({{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}}), "",
            true, true},
        {"xcb with options", environmentOf({{"QT_QPA_PLATFORM", "xcb:nograb"}, {"DISPLAY", ":1"}}), "", true, true},
        {"vnc chosen", environmentOf({{"QT_QPA_PLATFORM", "vnc"}}), "", true, true},
        // Chosen but with nothing to connect to: Qt would abort, so no windows.
        {"xcb chosen without DISPLAY", environmentOf({{"QT_QPA_PLATFORM", "xcb"}}), "offscreen", false, false},
        {"wayland chosen without WAYLAND_DISPLAY", environmentOf({{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":0"}}),
            "offscreen", false, false},
        // A list is tried in turn, as Qt does.
        {"list, second connects", environmentOf({{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":0"}}), "", true,
            true},
        {"list, none connects", environmentOf({{"QT_QPA_PLATFORM", "wayland;xcb"}}), "offscreen", false, false},
        // Set, but nobody answers: a stale DISPLAY after a restart, an ssh session.
        {"stale DISPLAY", environmentOf({{"DISPLAY", ":stale"}}), "offscreen", false, false},
        {"stale DISPLAY, Wayland answers", environmentOf({{"DISPLAY", ":stale"}, {"WAYLAND_DISPLAY", "wayland-0"}}),
            "wayland", true, true},
        {"stale WAYLAND_DISPLAY", environmentOf({{"WAYLAND_DISPLAY", "stale"}}), "offscreen", false, false},
        {"xcb chosen, stale DISPLAY", environmentOf({{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":stale"}}), "offscreen",
            false, false},
        // A chosen platform whose plugin is missing or cannot start.
        {"bogus chosen", environmentOf({{"QT_QPA_PLATFORM", "bogus"}, {"DISPLAY", ":0"}}), "offscreen", false, false},
        {"linuxfb chosen", environmentOf({{"QT_QPA_PLATFORM", "linuxfb"}}), "offscreen", false, false},
        {"list, bogus then xcb", environmentOf({{"QT_QPA_PLATFORM", "bogus;xcb"}, {"DISPLAY", ":0"}}), "", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const pw::DisplayChoice choice = pw::chooseDisplay(c.env, tableConnections());
        EXPECT_EQ(choice.platform, QString::fromLatin1(c.platform));
        EXPECT_EQ(choice.windows, c.windows);
        EXPECT_EQ(choice.visible, c.visible);
        EXPECT_EQ(choice.reason.isEmpty(), c.windows) << choice.reason.toStdString();
    }
}

TEST(DisplayChoice, ReasonNamesWhatIsMissing)
{
    const struct {
        QProcessEnvironment env;
        const char *reason;
    } cases[] = {
        {environmentOf({}), "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {environmentOf({{"QT_QPA_PLATFORM", "xcb"}}), "QT_QPA_PLATFORM=xcb cannot start: DISPLAY is not set"},
        {environmentOf({{"DISPLAY", ":stale"}}), "no X server answers"},
        {environmentOf({{"QT_QPA_PLATFORM", "bogus"}}),
            "QT_QPA_PLATFORM=bogus cannot start: the Qt platform plugin \"bogus\" is not installed"},
        {environmentOf({{"QT_QPA_PLATFORM", "linuxfb"}}), "linuxfb cannot use the frame buffer"},
    };
    for (const auto &c : cases) {
        const QString reason = pw::chooseDisplay(c.env, tableConnections()).reason;
        EXPECT_TRUE(reason.contains(QLatin1String(c.reason))) << reason.toStdString();
    }
}

// The real attempts: an X server that runs, a display number nobody serves, a Wayland
// socket with and without a listener, and the plugins of this Qt.
TEST(DisplayConnections, RealAttemptsAnswerWithTheReason)
{
    const pw::DisplayConnections real = pw::realConnections();
    testing_support::PrivateXServer x;
    if (x.running()) {
        EXPECT_EQ(real.x11(x.environment()), QString());
    }
    int unused = 170;
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(unused)))
        ++unused;
    const QString stale
        = real.x11(environmentOf({{"DISPLAY", QByteArray(":" + QByteArray::number(unused)).constData()}}));
    EXPECT_TRUE(stale.contains(QStringLiteral("no X server answers at DISPLAY=:%1").arg(unused)))
        << stale.toStdString();

    QTemporaryDir runtime;
    QProcessEnvironment env = environmentOf({{"WAYLAND_DISPLAY", "wayland-test"}});
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    EXPECT_TRUE(real.wayland(env).contains("no Wayland compositor answers")) << real.wayland(env).toStdString();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(runtime.filePath("wayland-test"));
    ASSERT_LT(static_cast<size_t>(path.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    EXPECT_EQ(real.wayland(env), QString());
    ::close(listener);

    EXPECT_EQ(real.plugin("xcb", env), QString());
    EXPECT_EQ(real.plugin("offscreen", env), QString());
    EXPECT_TRUE(real.plugin("bogus", env).contains("is not installed")) << real.plugin("bogus", env).toStdString();
    if (::access("/dev/fb0", R_OK | W_OK) != 0) {
        EXPECT_TRUE(real.plugin("linuxfb", env).contains("frame buffer")) << real.plugin("linuxfb", env).toStdString();
    }
    if (QDir("/dev/dri").entryList({"card*"}, QDir::System).isEmpty()) {
        EXPECT_TRUE(real.plugin("eglfs", env).contains("graphics device")) << real.plugin("eglfs", env).toStdString();
    }
}

TEST(PlatformArguments, ChoiceGoesRightAfterTheProgramName)
{
    char a0[] = "prog", a1[] = "3", a2[] = "-x";
    char *argv[] = {a0, a1, a2, nullptr};
    struct Case {
        const char *platform;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"xcb", {"prog", "-platform", "xcb", "3", "-x"}},
        {"", {"prog", "3", "-x"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.platform);
        pw::DisplayChoice choice;
        choice.platform = QString::fromLatin1(c.platform);
        pw::PlatformArguments args(3, argv, choice);
        ASSERT_EQ(args.argc(), static_cast<int>(c.expected.size()));
        for (int i = 0; i < args.argc(); ++i)
            EXPECT_EQ(args.argv()[i], c.expected[static_cast<size_t>(i)]);
        EXPECT_EQ(args.argv()[args.argc()], nullptr);
    }
}

} // namespace
