// The black-list editor as a user sees it, both lists filled: grabbed from the offscreen
// window and checked. With PW_SHUNBOOK_SHOT set to a file name the grab is also saved
// there (scripts/screenshot.sh shunbook makes the picture of the README this way).
#include "test_shunbook_fixture.h"

#include <QImage>
#include <QTest>

using namespace shunbook_test;

namespace {

class ScreenshotTest : public ShunbookFixture { };

TEST_F(ScreenshotTest, WindowWithBothLists)
{
    setLocalRecords({{"lottery-winners.example", ""}, {"offers@cheap-pills.example", "pills&cheap viagra"},
        {"newsletter@shop.example", "sale discount"}});
    writeFile(sharedPath("office-blacklist.lst"),
        kBanner
            + "EMail1=\"spam.example\"\r\nSubject1=\"\"\r\nEMail2=\"prince@royal-fortune.example\"\r\nSubject2="
              "\"inheritance "
              "transfer&urgent\"\r\nEMail3=\"crypto-gains.example\"\r\nSubject3=\"bitcoin&profit\"\r\n");
    useSharedFile(sharedPath("office-blacklist.lst"));
    frmBlackList &w = openWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    select(list(0), 1);
    select(list(1), 0);
    QCoreApplication::processEvents();
    const QImage shot = w.grab().toImage();
    ASSERT_EQ(shot.size(), QSize(434, 420));
    // The list views' white and the records' red icon crosses are on the picture.
    int white = 0, red = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            white += c == QColor(255, 255, 255);
            red += c.red() > 150 && c.green() < 60 && c.blue() < 60;
        }
    EXPECT_GT(white, 20000);
    EXPECT_GT(red, 30);

    const QString target = qEnvironmentVariable("PW_SHUNBOOK_SHOT");
    if (!target.isEmpty()) {
        EXPECT_TRUE(shot.save(target)) << target.toStdString();
    }
}

} // namespace
