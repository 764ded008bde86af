// The configuration window as a user sees it, grabbed from the offscreen window and
// checked: every caption fits its control. With PW_SETUPDESK_SHOT set to a file name
// the grab is also saved there (scripts/screenshot.sh setupdesk makes the README's
// picture this way).
#include "test_setupdesk_fixture.h"

#include "support/LabelFit.h"
#include "support/PrivateXServer.h"

#include <QImage>
#include <QTest>

using namespace setupdesk_test;

namespace {

class SetupdeskScreenshot : public SetupdeskTest { };

TEST_F(SetupdeskScreenshot, APop3ProfileWithEveryCaptionInFull)
{
    setUser("ConfNumber", "2");
    storeProfile(0, "Office mail",
        {{"UserName", "anna.berger"}, {"INetServer", "pop.example.org"}, {"UserPassword", ""},
            {"EClient", "/usr/bin/thunderbird"}, {"WavName", "/usr/share/postwarden/media/chimes.wav"},
            {"SoundOptionA", "0"}, {"SoundOptionB", "-1"}, {"PopupWin", "1"}});
    storeProfile(1, "Home");
    setUser("RunAtStartup", "1");
    open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QCoreApplication::processEvents();

    // No caption is cut: each control is at least as wide as its text needs.
    for (QWidget *w : window->findChildren<QWidget *>()) {
        const auto *label = qobject_cast<QLabel *>(w);
        const auto *button = qobject_cast<QAbstractButton *>(w);
        const bool captioned = (label && !label->text().isEmpty()) || (button && !button->text().isEmpty());
        if (!w->isVisible() || !captioned)
            continue;
        EXPECT_GE(w->width(), w->minimumSizeHint().width()) << w->objectName().toStdString();
    }
    // Every label shows its whole text, clear of the control beside it, with the
    // captions of every server type.
    for (int type : {0, 1, 2, 3}) {
        SCOPED_TRACE(type);
        combo("cbEServType")->setCurrentIndex(type);
        window->cbEServType_Click();
        QCoreApplication::processEvents();
        EXPECT_EQ(testing_support::labelsThatDoNotFit(*window), QStringList());
    }
    const QImage shot = window->grab().toImage();
    EXPECT_EQ(shot.size(), window->size());
    EXPECT_GT(shot.width(), 300);
    EXPECT_GT(shot.height(), 400);

    const QString target = qEnvironmentVariable("PW_SETUPDESK_SHOT");
    if (!target.isEmpty()) {
        EXPECT_TRUE(shot.save(target)) << target.toStdString();
    }
}

// The same measure with the fonts of a real display (a private Xvfb server).
TEST(SetupdeskLabelsOnDisplay, TheLabelsFitOnARealDisplayToo)
{
    testing_support::PrivateXServer x;
    if (!x.running())
        GTEST_SKIP() << "no Xvfb here";
    QByteArray output;
    EXPECT_TRUE(x.runTestsHere(testing_support::programPath("test_setupdesk_screenshot"),
        "SetupdeskScreenshot.APop3ProfileWithEveryCaptionInFull", output))
        << output.constData();
}

} // namespace
