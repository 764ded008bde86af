// The one decision about a display: from the environment as the user left it to the
// Qt platform a program passes as "-platform", whether it can make windows and whether
// anyone sees them.
#include "platform/core/Display.h"

#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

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
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const pw::DisplayChoice choice = pw::chooseDisplay(c.env);
        EXPECT_EQ(choice.platform, QString::fromLatin1(c.platform));
        EXPECT_EQ(choice.windows, c.windows);
        EXPECT_EQ(choice.visible, c.visible);
        EXPECT_EQ(choice.reason.isEmpty(), c.windows) << choice.reason.toStdString();
    }
}

TEST(DisplayChoice, ReasonNamesWhatIsMissing)
{
    EXPECT_TRUE(pw::chooseDisplay(environmentOf({})).reason.contains(QLatin1String("DISPLAY")));
    EXPECT_TRUE(pw::chooseDisplay(environmentOf({{"QT_QPA_PLATFORM", "xcb"}})).reason.contains(QLatin1String("xcb")));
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
