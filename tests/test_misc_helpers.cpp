// Small shared helpers: line-break expansion, profile-name decoding, the platform id
// and the pause that keeps delivering events.
#include "common/Misc.h"
#include "platform/core/RuntimeError.h"

#include <QElapsedTimer>
#include <QTimer>
#include <ctime>
#include <gtest/gtest.h>

namespace {

TEST(ExpandLineBreaks, WrittenBackslashNBecomesCrLf)
{
    struct {
        const char *text;
        const char *expected;
    } const cases[] = {
        {"", ""},
        {"no breaks", "no breaks"},
        {"one\\ntwo", "one\r\ntwo"},
        {"a\\n\\nb\\n", "a\r\n\r\nb\r\n"},
        {"\\n", "\r\n"},
        {"capital \\N stays", "capital \\N stays"},
        {"a real\nline feed stays", "a real\nline feed stays"},
        {"backslash \\\\n", "backslash \\\r\n"},
        {"lone backslash \\", "lone backslash \\"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Misc::strExpandLineBreaks(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected));
    }
}

// Only blanks go: a TAB or a line break at an end is part of the text.
TEST(TrimBlanks, BlanksAtTheEndsOnly)
{
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {"  a b  ", "a b"},
        {"\tx\t", "\tx\t"},
        {" \r\n y \n ", "\r\n y \n"},
        {"no blank", "no blank"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Misc::strTrimBlanks(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST(DecodeProfileName, Escapes)
{
    struct {
        QString name;
        QString expected;
    } const cases[] = {
        {"Outlook", "Outlook"},
        {"", ""},
        {"[o|", QString(QChar(191))}, // the escape's base code
        {"My [o|Profile[o|", "My \u00BFProfile\u00BF"},
        {"[qt", "A"}, // (116-124)*16 + (113-111) + 191 = 65
        {"[pp", QString(QChar(0))}, // code 0
        {"[~~", "\u00EE"}, // 32 + 15 + 191 = 238
        {"[\x7f\x7f", "\u00FF"}, // 255, the last code
        {"[px", "\u20AC"}, // 128: the euro sign of Windows-1252
        {"[qx", "\u0081"}, // 129: unassigned in Windows-1252
        {"[oz", "\u0178"}, // 159
        {"a]b", "a]b"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(Misc::strDecodeProfileName(c.name), c.expected);
    }
}

TEST(DecodeProfileName, FailuresRaiseAnErrorInsteadOfReadingPastTheEnd)
{
    const QString names[] = {
        "[",
        "[o",
        "Profile[",
        "Profile[o",
        "[o|[o", // the second escape is cut short
        "[[o|", // c1 "[", c2 "o": -37
        "[  ", // (32-124)*16 + ... is below 0
        "[p\u0080", // (128-124)*16 + 1 + 191 = 256
        "[\u00FF\u00FF", // far above 255
        "[o\u4E2D",
    };
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        try {
            Misc::strDecodeProfileName(name);
            ADD_FAILURE() << "no error raised";
        } catch (const pw::RuntimeError &e) {
            EXPECT_EQ(e.number(), 5);
            EXPECT_EQ(e.description(), "Invalid procedure call or argument");
        }
    }
}

TEST(PauseSeconds, DeliversEventsAndLastsTheTimeAsked)
{
    int fired = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&fired] { ++fired; });
    timer.start(100);
    bool queued = false;
    QMetaObject::invokeMethod(
        &timer, [&queued] { queued = true; }, Qt::QueuedConnection);

    QElapsedTimer clock;
    clock.start();
    const std::clock_t cpuStart = std::clock();
    Misc::vPauseSeconds(0.6);
    const double cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    const qint64 elapsed = clock.elapsed();
    timer.stop();

    EXPECT_GE(elapsed, 600);
    EXPECT_TRUE(queued);
    EXPECT_GE(fired, 3); // a timer of 100 ms kept firing inside the pause
    // The wait sleeps between events: a busy loop would use the whole 0.6 s.
    EXPECT_LT(cpuSeconds, 0.3);
}

} // namespace
