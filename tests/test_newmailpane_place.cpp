// Where the pop-ups open: at the bottom-right of the available area, each profile's one
// title-bar height up and left of the one before, wrapping inside the area. The rule
// as a table, and two pop-ups open at once on a private X server, where the picture of
// both is taken (PW_NEWMAILPANE_PAIR_SHOT names the file; scripts/screenshot.sh popup).
#include "popup/PopupPlace.h"
#include "support/PrivateXServer.h"
#include "test_newmailpane_fixture.h"

#include <QProcess>
#include <QRegularExpression>
#include <csignal>

using namespace newmailpane;
using namespace newmailpane_test;

namespace {

TEST(PopupPlace, FromTheCornerUpAndLeftWrappingInsideTheArea)
{
    // 1000 x 700 area at (0, 30) (a panel above), a 600 x 220 frame, steps of 20.
    const QRect area(0, 30, 1000, 700);
    const QSize frame(600, 220);
    const struct {
        int profile;
        QPoint expected;
    } cases[] = {
        {0, {400, 510}},
        {1, {380, 490}},
        {2, {360, 470}},
        {20, {0, 110}}, // the last place: the frame's left edge on the area's
        {21, {400, 510}}, // (1000 - 600) / 20 + 1 = 21 places: back to the corner
        {22, {380, 490}},
        {-1, {400, 510}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.profile);
        const QPoint p = PopupPlace::ptFramePosition(area, frame, 20, c.profile);
        EXPECT_EQ(p, c.expected);
        EXPECT_TRUE(area.contains(QRect(p, frame)));
    }
    // Where the height leaves the less room it decides: (300 - 220) / 20 + 1 = 5 places.
    EXPECT_EQ(PopupPlace::ptFramePosition(QRect(0, 0, 2000, 300), frame, 20, 4), QPoint(1320, 0));
    EXPECT_EQ(PopupPlace::ptFramePosition(QRect(0, 0, 2000, 300), frame, 20, 5), QPoint(1400, 80));
    // A frame larger than the area keeps its top-left (its title bar) inside.
    EXPECT_EQ(PopupPlace::ptFramePosition(QRect(10, 20, 500, 200), frame, 20, 3), QPoint(10, 20));
}

// A window's place and size on the X server, from xwininfo; empty while it is not there.
QRect windowRect(const testing_support::PrivateXServer &x, const QString &title)
{
    QProcess info;
    info.setProcessEnvironment(x.environment());
    info.start(QStringLiteral("xwininfo"), {QStringLiteral("-name"), title});
    info.waitForFinished(5000);
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    auto number = [&](const char *label) {
        const QRegularExpressionMatch m = QRegularExpression(QString::fromLatin1(label) + ":\\s*(-?\\d+)").match(text);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    if (info.exitCode() != 0 || !text.contains(QLatin1String("IsViewable")))
        return {};
    return {number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height")};
}

class PopupPairTest : public PopupFixture { };

TEST_F(PopupPairTest, TwoProfilesPopupsOpenOneTitleBarApart)
{
    testing_support::PrivateXServer x;
    if (!x.running())
        GTEST_SKIP() << "no Xvfb here";
    const QDate day(2026, 12, 17);
    makeProfile(0, QStringLiteral("Home"), 3,
        {record("h1", "anna@example.org", "Photos from Sunday", QDateTime(day, QTime(9, 41, 7))),
            record("h2", "bob@example.org", "Re: the bike", QDateTime(day, QTime(8, 15, 30)))});
    makeProfile(1, QStringLiteral("Office"), 3,
        {record("o1", "it-service@example.org", "Password expiry reminder", QDateTime(day, QTime(7, 2, 11)))});
    const QString titles[]
        = {QStringLiteral("Have a new mail! - [Home]"), QStringLiteral("Have a new mail! - [Office]")};
    QProcess popups[2];
    for (int n = 0; n < 2; ++n) {
        popups[n].setProcessEnvironment(x.environment());
        popups[n].start(testing_support::programPath(QStringLiteral("newmailpane")), {QString::number(n)});
        ASSERT_TRUE(popups[n].waitForStarted(10000));
    }
    QRect rects[2];
    const bool both = testing_support::pollWhileRunning(popups[1], [&] {
        rects[0] = windowRect(x, titles[0]);
        rects[1] = windowRect(x, titles[1]);
        return !rects[0].isEmpty() && !rects[1].isEmpty();
    });
    const QString target = qEnvironmentVariable("PW_NEWMAILPANE_PAIR_SHOT");
    if (both && !target.isEmpty()) {
        QProcess shot;
        shot.setProcessEnvironment(x.environment());
        shot.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), target});
        EXPECT_TRUE(shot.waitForFinished(20000) && shot.exitCode() == 0) << shot.readAllStandardError().constData();
    }
    for (QProcess &p : popups) {
        testing_support::signalProgram(p, SIGTERM);
        p.waitForFinished(10000);
    }
    ASSERT_TRUE(both) << "the pop-ups did not both appear";
    // No window manager here: the frame is the window, and the room of one title bar
    // stays free below the first, for the bar a window manager adds above it.
    const int step = rects[0].x() - rects[1].x();
    EXPECT_GT(step, 10);
    EXPECT_EQ(rects[0].y() - rects[1].y(), step);
    EXPECT_EQ(rects[0].right(), 640 - 1);
    EXPECT_EQ(rects[0].bottom(), 480 - 1 - step);
    EXPECT_EQ(rects[0].size(), QSize(600, 200));
    EXPECT_EQ(rects[1].size(), QSize(600, 200));
}

} // namespace
