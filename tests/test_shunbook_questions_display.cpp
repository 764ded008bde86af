// The black-list editor run as a user runs it, on a private Xvfb server driven by
// xdotool: an end signal while a question is open answers it with the answer that
// changes nothing and the program ends, also from the question that asks again and again
// for the shared file's name. Skipped where Xvfb or xdotool is not installed.
#include "support/PrivateXServer.h"
#include "test_shunbook_fixture.h"

#include <QDir>
#include <csignal>

using namespace shunbook_test;

namespace {

const QString kTitle = QStringLiteral("Black list editor");
const QString kWarning = QStringLiteral("Warning!");

class ShunbookQuestionsOnDisplay : public ShunbookFixture {
protected:
    void SetUp() override
    {
        ShunbookFixture::SetUp();
        if (const std::string missing = x.inputMissing(); !missing.empty())
            GTEST_SKIP() << missing;
    }
    void TearDown() override
    {
        if (editor.state() != QProcess::NotRunning) {
            editor.kill();
            editor.waitForFinished(5000);
        }
        ShunbookFixture::TearDown();
    }

    // Starts the editor and gives its window's place.
    QRect start()
    {
        editor.setProcessEnvironment(x.environment());
        editor.start(programPath(QStringLiteral("shunbook")), {});
        EXPECT_TRUE(editor.waitForStarted(10000));
        QList<QRect> rects;
        pollWhileRunning(editor, [&] { return (rects = x.windowRects(kTitle)).size() == 1; });
        return rects.value(0);
    }
    // A point of the window, in twips from its corner.
    static QPoint at(const QRect &window, int left, int top) { return window.topLeft() + QPoint(left / 15, top / 15); }

    bool questionOpen()
    {
        return pollWhileRunning(editor, [&] { return x.windowRects(kWarning).size() == 1; });
    }
    bool endsOn(int signalNumber)
    {
        if (!signalProgram(editor, signalNumber))
            return false;
        const bool ended = editor.waitForFinished(10000);
        return ended && editor.exitStatus() == QProcess::NormalExit && editor.exitCode() == 0;
    }

    PrivateXServer x;
    QProcess editor;
};

TEST_F(ShunbookQuestionsOnDisplay, AnEndSignalWhileTheDeleteQuestionIsOpenDeletesNothing)
{
    setProduct(Settings::UseBlackList, QStringLiteral("1"));
    setLocalRecords({{"a.example", "one"}, {"b.example", "two"}});
    const QRect place = start();
    ASSERT_FALSE(place.isEmpty()) << editor.readAllStandardError().constData();
    // The first row of the local list, then its Delete button.
    ASSERT_TRUE(x.click(at(place, 96 + 144 + 600, 360 + 336 + 420)));
    ASSERT_TRUE(x.click(at(place, 96 + 1704 + 750, 360 + 2136 + 162)));
    ASSERT_TRUE(questionOpen()) << "the delete question did not come up";

    ASSERT_TRUE(endsOn(SIGTERM)) << "still running 10 s after the signal";
    EXPECT_EQ(localRecords(), QStringList({"a.example|one", "b.example|two"}));
}

TEST_F(ShunbookQuestionsOnDisplay, TheWindowKeepsItsNativeWindowAcrossTheDeleteQuestion)
{
    setProduct(Settings::UseBlackList, QStringLiteral("1"));
    setLocalRecords({{"a.example", "one"}, {"b.example", "two"}});
    const QRect place = start();
    ASSERT_FALSE(place.isEmpty()) << editor.readAllStandardError().constData();
    const QList<quint32> before = x.windowIds(kTitle);
    ASSERT_TRUE(x.click(at(place, 96 + 144 + 600, 360 + 336 + 420)));
    ASSERT_TRUE(x.click(at(place, 96 + 1704 + 750, 360 + 2136 + 162)));
    ASSERT_TRUE(questionOpen()) << "the delete question did not come up";
    const QList<quint32> during = x.windowIds(kTitle);
    const QList<QRect> question = x.windowRects(kWarning);
    ASSERT_EQ(question.size(), 1);
    // Esc answers No.
    ASSERT_TRUE(x.keysTo(kWarning, {QStringLiteral("Escape")}));
    pollWhileRunning(editor, [&] { return x.windowRects(kWarning).isEmpty(); });
    const QList<quint32> after = x.windowIds(kTitle);
    EXPECT_EQ(before.size(), 1);
    // Leaving the topmost band for the question and coming back changed the flag of
    // the one native window; none was made anew.
    EXPECT_EQ(during, before);
    EXPECT_EQ(after, before);
    EXPECT_EQ(editor.state(), QProcess::Running);
    EXPECT_EQ(localRecords(), QStringList({"a.example|one", "b.example|two"}));
}

TEST_F(ShunbookQuestionsOnDisplay, AnEndSignalEndsTheQuestionForTheSharedFileName)
{
    // The shared list on, without a file: closing asks for a name, and asks again
    // while none is given.
    setProduct(Settings::UseBlackList, QStringLiteral("1"));
    useSharedFile(QString());
    setLocalRecords({{"a.example", "one"}});
    const QRect place = start();
    ASSERT_FALSE(place.isEmpty()) << editor.readAllStandardError().constData();
    ASSERT_TRUE(x.click(at(place, 96 + 5136 + 486, 360 + 2136 + 162))); // Close
    ASSERT_TRUE(questionOpen()) << "the shared file's question did not come up";

    ASSERT_TRUE(endsOn(SIGINT)) << "still running 10 s after the signal";
    EXPECT_EQ(product(Settings::SharedFile), "");
    EXPECT_EQ(product(Settings::UseSharedList), "1");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
    EXPECT_EQ(localRecords(), QStringList({"a.example|one"}));
}

} // namespace
