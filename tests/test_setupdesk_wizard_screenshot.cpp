// The wizard as a user sees it: pages 1 (server type) and 7 (check frequency) grabbed
// from the offscreen window and checked. With PW_WIZARD_SHOTS set to a folder the grabs
// are also saved there as wizard-page1.png and wizard-page7.png
// (scripts/screenshot.sh wizard makes the pictures of the README this way).
#include "test_setupdesk_wizard_fixture.h"

#include "support/LabelFit.h"
#include "support/PrivateXServer.h"

#include <QDir>
#include <QImage>
#include <QTest>
#include <set>

using namespace wizard_test;

namespace {

class WizardScreenshot : public WizardTest {
protected:
    QImage grabPage()
    {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(wizard.get()));
        QCoreApplication::processEvents();
        return wizard->grab().toImage();
    }
    // Pixels of dark text inside a rectangle of the window.
    static int darkPixels(const QImage &shot, const QRect &area)
    {
        int dark = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                dark += qGray(shot.pixel(x, y)) < 80;
        return dark;
    }
    void save(const QImage &shot, const char *name)
    {
        const QString folder = qEnvironmentVariable("PW_WIZARD_SHOTS");
        if (!folder.isEmpty()) {
            EXPECT_TRUE(shot.save(QDir(folder).filePath(QString::fromLatin1(name)))) << name;
        }
    }
};

TEST_F(WizardScreenshot, ServerTypeAndFrequencyPages)
{
    openWindow();
    next();
    ASSERT_EQ(page(), 1);
    combo("cbEServType")->setCurrentIndex(3);
    const QImage page1 = grabPage();
    ASSERT_EQ(page1.size(), QSize(500, 361));
    // The page text fills the upper part of the frame; the type list stands below it.
    EXPECT_GT(darkPixels(page1, QRect(16, 20, 460, 100)), 500);
    EXPECT_GT(darkPixels(page1, QRect(200, 292, 270, 20)), 50);
    save(page1, "wizard-page1.png");

    combo("cbEServType")->setCurrentIndex(3);
    next();
    txt("txtUserName")->setText("jdoe");
    txt("txtPassword")->setText("secret");
    next();
    txt("txtUserName")->setText("pop.example.org");
    nextUntil(7);
    option("obSleepTime(6)")->click();
    txt("txtTimeLimit")->setText("120");
    const QImage page7 = grabPage();
    ASSERT_EQ(page7.size(), QSize(500, 361));
    // Six option captions and the manual-term line.
    EXPECT_GT(darkPixels(page7, QRect(50, 170, 200, 95)), 300);
    EXPECT_GT(darkPixels(page7, QRect(76, 270, 270, 16)), 50);
    save(page7, "wizard-page7.png");
}

// Every page of every row, with the texts of the classic font: each label shows its
// whole text inside its place, clear of the controls beside it.
TEST_F(WizardScreenshot, EveryLabelOfEveryPageShowsItsWholeText)
{
    struct Row {
        int serverType;
        int checkMode;
        bool defaultProfile;
    };
    const Row rows[] = {{0, 0, true}, {1, 1, true}, {2, 0, true}, {3, 0, true}, {0, 1, false}};
    for (const Row &r : rows) {
        SCOPED_TRACE(::testing::Message() << "server type " << r.serverType << ", mode " << r.checkMode
                                          << (r.defaultProfile ? "" : ", no default profile"));
        setDefaultMailProfile(r.defaultProfile ? QStringLiteral("Office") : QString());
        window = std::make_unique<frmConfigWin>();
        wizard = frmProfileWizard::plugInto(*window);
        openWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard.get()));
        std::set<int> seen;
        for (int step = 0; step < 14; ++step) {
            QCoreApplication::processEvents();
            seen.insert(page());
            EXPECT_EQ(testing_support::labelsThatDoNotFit(*wizard), QStringList()) << "page " << page();
            if (page() == 1)
                combo("cbEServType")->setCurrentIndex(r.serverType);
            if (page() == 6)
                combo("cbComboBox1")->setCurrentIndex(r.checkMode);
            if (page() == 10 || !button("Command2")->isEnabled())
                break;
            next();
        }
        if (r.defaultProfile) {
            EXPECT_TRUE(seen.count(10)) << "the row did not reach the final page";
        }
        wizard->close();
        window->close();
    }
}

// The same measure with the fonts of a real display (a private Xvfb server).
TEST(WizardLabelsOnDisplay, TheLabelsFitOnARealDisplayToo)
{
    testing_support::PrivateXServer x;
    if (!x.running())
        GTEST_SKIP() << "no Xvfb here";
    QByteArray output;
    EXPECT_TRUE(x.runTestsHere(testing_support::programPath("test_setupdesk_wizard_screenshot"),
        "WizardScreenshot.EveryLabelOfEveryPageShowsItsWholeText", output))
        << output.constData();
}

} // namespace
