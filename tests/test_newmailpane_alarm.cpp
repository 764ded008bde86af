// The pop-up's icon timer and alarm, counted through the sound layer. The timer's
// handler is driven directly, so the alarm period costs no real time.
#include "popup/TMPview.h"
#include "test_newmailpane_fixture.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

using namespace newmailpane;
using namespace newmailpane_test;

namespace {

// Runs the pop-up's tick handler by hand and compares the sounds that the fixture collects in
// `sounds` with the expected sequence. A test stores the interval and sound settings first,
// because loading the window takes the interval from them, and then ticks the window that
// openWindow returns. `sounds` keeps growing within a test, so tests that loop over sound cases
// clear it for each case. The interval test and the real-timer test build the window themselves,
// since they need its timer running.
const QString kWave = QStringLiteral("/usr/share/sounds/newmail.wav");

class AlarmTest : public PopupFixture {
protected:
    std::unique_ptr<TMPview> openWindow(int n = 0)
    {
        makeProfile(n, QStringLiteral("P"), 3, {record("m", "a", "s", QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6)))});
        auto w = std::make_unique<TMPview>(QString::number(n));
        w->Form_Load();
        // The handler is driven by the test from here on.
        w->IconTimer->stop();
        return w;
    }
    // The flags are passed as text so that a case can store values that are not plain 0 or 1. The
    // wave name is stored every time, which leaves the flags alone to decide what is heard.
    void setSound(const char *alarm, const char *beep, const char *wave, int n = 0)
    {
        setProfile(n, Settings::Alarm, QString::fromLatin1(alarm));
        setProfile(n, Settings::SoundOptionA, QString::fromLatin1(beep));
        setProfile(n, Settings::SoundOptionB, QString::fromLatin1(wave));
        setProfile(n, Settings::WavName, kWave);
    }
};

TEST_F(AlarmTest, SoundsAtTheFirstTickThenEveryIntervalTicks)
{
    struct Case {
        const char *interval;
        std::vector<std::size_t> soundsAfterTick; // a beep and the wave at every alarm
    };
    // With interval 3 the alarm falls on ticks 1, 4 and 7, and each alarm adds two sounds: 2, 2,
    // 2, 4, 4, 4, 6.
    const Case cases[] = {
        {"3", {2, 2, 2, 4, 4, 4, 6}},
        {"1", {2, 4, 6}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.interval);
        sounds.clear();
        setGlobal(Settings::AlarmInterval, QString::fromLatin1(c.interval));
        setSound("1", "1", "1");
        auto w = openWindow();
        ASSERT_EQ(w->iAlarmInterval, QByteArray(c.interval).toInt());
        std::vector<std::size_t> afterTick;
        for (std::size_t tick = 0; tick < c.soundsAfterTick.size(); ++tick) {
            w->IconTimer_ThatTime();
            afterTick.push_back(sounds.size());
        }
        EXPECT_EQ(afterTick, c.soundsAfterTick);
        // Both cases run for exactly three alarms, so one list fits both; the beep comes before
        // the wave.
        EXPECT_EQ(sounds, (std::vector<QString>{"beep", kWave, "beep", kWave, "beep", kWave}));
    }
}

TEST_F(AlarmTest, SoundSettingsChooseWhatIsHeard)
{
    struct Case {
        const char *alarm, *beep, *wave;
        std::vector<QString> heard;
    };
    // "True" and "-1" count as on, while an empty or unreadable flag counts as off. The alarm flag
    // outranks the other two.
    const Case cases[] = {
        {"0", "1", "1", {}},
        {"1", "1", "0", {"beep"}},
        {"1", "0", "1", {kWave}},
        {"True", "1", "-1", {"beep", kWave}},
        {"1", "not a flag", "1", {kWave}},
        {"", "1", "1", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.alarm) + "/" + c.beep + "/" + c.wave);
        sounds.clear();
        setSound(c.alarm, c.beep, c.wave);
        auto w = openWindow();
        w->IconTimer_ThatTime();
        EXPECT_EQ(sounds, c.heard);
    }
}

TEST_F(AlarmTest, SettingsAreReadAgainAtEveryAlarm)
{
    // Alarms fall on ticks 1, 3 and 5. Tick 1 beeps, tick 3 plays the wave after the swap, and
    // tick 5 is silent because the alarm is off by then.
    setGlobal(Settings::AlarmInterval, QStringLiteral("2"));
    setSound("1", "1", "0");
    auto w = openWindow();
    w->IconTimer_ThatTime();
    w->IconTimer_ThatTime();
    setProfile(0, Settings::SoundOptionA, QStringLiteral("0"));
    setProfile(0, Settings::SoundOptionB, QStringLiteral("1"));
    w->IconTimer_ThatTime();
    setProfile(0, Settings::Alarm, QStringLiteral("0"));
    w->IconTimer_ThatTime();
    w->IconTimer_ThatTime();
    EXPECT_EQ(sounds, (std::vector<QString>{"beep", kWave}));
}

TEST_F(AlarmTest, IconCyclesThroughItsFourFrames)
{
    setSound("0", "0", "0");
    auto w = openWindow();
    // Copies of a QIcon share its cache key, so the keys tell which frame is showing without
    // comparing pixels.
    std::vector<qint64> shown;
    for (int tick = 0; tick < 6; ++tick) {
        w->IconTimer_ThatTime();
        shown.push_back(w->windowIcon().cacheKey());
    }
    const std::vector<qint64> expected = {w->NewIcon[0].cacheKey(), w->NewIcon[1].cacheKey(), w->NewIcon[2].cacheKey(),
        w->NewIcon[3].cacheKey(), w->NewIcon[0].cacheKey(), w->NewIcon[1].cacheKey()};
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(sounds.empty());
}

TEST_F(AlarmTest, IntervalOutsideItsRangeIsTakenAsOneHundred)
{
    struct Case {
        const char *value; // nullptr: missing
        int interval;
    };
    // Accepted values run from 1 to 32767. The last case does not even fit a 32-bit integer.
    const Case cases[] = {{nullptr, 100}, {"0", 100}, {"-5", 100}, {"40000", 100}, {"abc", 100}, {"1", 1}, {"7", 7},
        {"32767", 32767}, {"32768", 100}, {"99999999999", 100}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "missing");
        if (c.value)
            setGlobal(Settings::AlarmInterval, QString::fromLatin1(c.value));
        else
            modRegistryAccess::vRegDeleteValue(
                HKEY_CURRENT_USER, Settings::strProductKey, QString::fromLatin1(Settings::AlarmInterval));
        // openWindow would stop the timer, and this test needs to see it active.
        auto w = std::make_unique<TMPview>(QStringLiteral("0"));
        w->Form_Load();
        EXPECT_EQ(w->iAlarmInterval, c.interval);
        // The one setting is both the tick length in milliseconds and the number of ticks between
        // alarms, so 7 gives an alarm about every 49 ms.
        EXPECT_EQ(w->IconTimer->interval(), c.interval);
        EXPECT_TRUE(w->IconTimer->isActive());
    }
}

TEST_F(AlarmTest, TheRealTimerDrivesTheAlarm)
{
    // Two-millisecond ticks, an alarm every second tick.
    setGlobal(Settings::AlarmInterval, QStringLiteral("2"));
    setSound("1", "1", "0");
    makeProfile(0, QStringLiteral("P"), 3, {});
    TMPview w(QStringLiteral("0"));
    w.Form_Load();
    QTRY_VERIFY_WITH_TIMEOUT(sounds.size() >= 3, 5000);
    w.close();
    const std::size_t heard = sounds.size();
    // Twenty milliseconds would hold about ten more ticks, so an unchanged count shows that
    // closing the window ended the alarm.
    QTest::qWait(20);
    EXPECT_EQ(sounds.size(), heard);
}

TEST_F(AlarmTest, FailedPlaysAreRetried)
{
    // Each failed try is followed by a pause, one second unless shortened.
    setPlayFailures(2);
    setSound("1", "0", "1");
    auto w = openWindow();
    EXPECT_EQ(w->playPause, std::chrono::milliseconds(1000));
    w->playPause = std::chrono::milliseconds(150);
    QElapsedTimer clock;
    clock.start();
    w->Play(kWave);
    // Two failed tries at 150 ms each give the lower bound of 300 ms; the third try succeeds.
    // Failed tries are recorded too, hence three entries.
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_EQ(sounds, (std::vector<QString>{kWave, kWave, kWave}));
}

} // namespace
