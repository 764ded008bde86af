// The browser as a user sees it, on a CDO profile over a Maildir with read, unread and
// sorted rows, at the size it opens with: grabbed from the offscreen window and checked,
// and its date and sender cells measured. With PW_BOXGLANCE_SHOT set to a file name the
// grab is also saved there (scripts/screenshot.sh boxglance makes the README's picture).
#include "browser/frmMailBoxView.h"
#include "common/Settings.h"
#include "platform/time/DateTimeText.h"
#include "support/MaildirCheckerFixture.h"
#include "support/RecordedBoxes.h"

#include <QImage>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimeZone>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace boxglance;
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
    const int width = w.width(); // as the browser opens
    w.resize(width, 240);
    w.lvwDB_ColumnClick(2);
    w.lvwDB_ColumnClick(2);
    w.lvwDB->setCurrentItem(w.lvwDB->topLevelItem(1));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.keyAdd2LL->isEnabled());
    const QImage shot = w.grab().toImage();
    ASSERT_EQ(shot.size(), QSize(width, 240));

    // The unread rows' envelope yellow and the selection colour are on the picture.
    int yellow = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            yellow += shot.pixelColor(x, y) == QColor(255, 236, 160);
    EXPECT_GT(yellow, 20);
    EXPECT_EQ(w.lvwDB->topLevelItem(0)->text(frmMailBoxView::colSubject), "Quarterly figures, final version");

    // Every date (with its time) and sender fits its cell, read or unread: the width the
    // list's own delegate asks for each cell is within its column.
    QStyleOptionViewItem option;
    option.initFrom(w.lvwDB);
    option.widget = w.lvwDB;
    option.font = w.lvwDB->font();
    option.decorationSize = w.lvwDB->iconSize();
    QStringList shown;
    for (int r = 0; r < w.lvwDB->topLevelItemCount(); ++r) {
        for (const int c : {int(frmMailBoxView::colDate), int(frmMailBoxView::colFrom)}) {
            const QModelIndex cell = w.lvwDB->model()->index(r, c);
            const QString text = cell.data().toString();
            shown << text;
            EXPECT_LE(w.lvwDB->itemDelegate()->sizeHint(option, cell).width(), w.lvwDB->columnWidth(c))
                << text.toStdString();
            EXPECT_EQ(w.lvwDB->visualRect(cell).width(), w.lvwDB->columnWidth(c));
        }
    }
    const QDateTime sent = QDateTime(QDate(2026, 12, 16), QTime(19, 22, 45), QTimeZone::utc()).toLocalTime();
    EXPECT_TRUE(shown.contains(QLocale::system().toString(
        sent, pw::dateTextFormat() + ' ' + QLocale::system().timeFormat(QLocale::ShortFormat))))
        << shown.join(" / ").toStdString();
    EXPECT_TRUE(shown.contains("Anna Berger <anna.berger@example.org>")) << shown.join(" / ").toStdString();
    EXPECT_TRUE(w.lvwDB->topLevelItem(0)->font(frmMailBoxView::colDate).bold());
    // The cells are in the pop-up's narrowed face; the fixed widths of mark, subject and size.
    EXPECT_EQ(w.lvwDB->font().stretch(), QFont::SemiCondensed);
    EXPECT_EQ(w.lvwDB->columnWidth(frmMailBoxView::colMark), 19);
    EXPECT_EQ(w.lvwDB->columnWidth(frmMailBoxView::colSubject), 200);
    EXPECT_EQ(w.lvwDB->columnWidth(frmMailBoxView::colSize), 67);
    // Every column is in view and no more than the scroll bar's room is left beside them.
    int columns = 0;
    for (int c = 0; c < frmMailBoxView::iColumnCount; ++c)
        columns += w.lvwDB->isColumnHidden(c) ? 0 : w.lvwDB->columnWidth(c);
    const int spare = w.lvwDB->viewport()->width() - columns;
    EXPECT_GE(spare, 0);
    EXPECT_LE(spare, w.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, w.lvwDB->verticalScrollBar()));
    EXPECT_EQ(w.lvwDB->horizontalScrollBar()->maximum(), 0);

    const QString target = qEnvironmentVariable("PW_BOXGLANCE_SHOT");
    if (!target.isEmpty()) {
        EXPECT_TRUE(shot.save(target)) << target.toStdString();
    }
}

} // namespace
