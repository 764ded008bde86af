// The browser as a user sees it, on a CDO profile over a Maildir with read, unread and
// sorted rows: grabbed from the offscreen window and checked. With PW_BOXGLANCE_SHOT
// set to a file name the grab is also saved there (the README's picture).
#include "common/Settings.h"
#include "frmMailBoxView.h"
#include "support/MaildirCheckerFixture.h"
#include "support/RecordedBoxes.h"

#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

class BrowserScreenshot : public MaildirCheckerFixture {
protected:
    BrowserScreenshot() : MaildirCheckerFixture(QStringLiteral("boxglance"), 0) { }
};

TEST_F(BrowserScreenshot, WindowWithReadAndUnreadRows)
{
    RecordedBoxes boxes;
    const QDate day(2026, 12, 17);
    const struct {
        QByteArray from, subject, date;
        bool unread;
    } mails[] = {
        {"Anna Berger <anna.berger@example.org>", "Quarterly figures, final version", "Thu, 17 Dec 2026 09:41:07 +0000",
            true},
        {"IT Service <it-service@example.org>", "Password expiry reminder", "Thu, 17 Dec 2026 08:15:30 +0000", false},
        {"Carlos Ruiz <c.ruiz@example.net>", "Lunch on Thursday?", "Mon, 7 Dec 2026 12:05:00 +0000", false},
        {"Mia Novak <mia@example.com>", "Photos from the trip", "Wed, 16 Dec 2026 19:22:45 +0000", true},
    };
    int i = 0;
    for (const auto &m : mails) {
        const QByteArray body = QByteArray("Hello,\n").repeated(1 + 40 * i);
        box.deliver(box.root(), mailMessage({{"From", m.from}, {"Subject", m.subject}, {"Date", m.date}}, body),
            m.unread, m.unread ? QString() : QStringLiteral("S"), QDateTime(day, QTime(8, i)));
        ++i;
    }
    setLocalBlackList({});
    writeProfile(profile);
    frmMailBoxView w(QStringLiteral("/PROFILE:0"));
    w.Form_Load();
    ASSERT_TRUE(boxes.prompts().isEmpty()) << boxes.prompts().join(" / ").toStdString();
    w.resize(640, 240);
    w.lvwDB_ColumnClick(2);
    w.lvwDB_ColumnClick(2);
    w.lvwDB->setCurrentItem(w.lvwDB->topLevelItem(1));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.keyAdd2LL->isEnabled());
    const QImage shot = w.grab().toImage();
    ASSERT_EQ(shot.size(), QSize(640, 240));

    // The unread rows' envelope yellow and the selection colour are on the picture.
    int yellow = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            yellow += shot.pixelColor(x, y) == QColor(255, 236, 160);
    EXPECT_GT(yellow, 20);
    EXPECT_EQ(w.lvwDB->topLevelItem(0)->text(frmMailBoxView::colSubject), "Quarterly figures, final version");

    const QString target = qEnvironmentVariable("PW_BOXGLANCE_SHOT");
    if (!target.isEmpty()) {
        EXPECT_TRUE(shot.save(target)) << target.toStdString();
    }
}

} // namespace
