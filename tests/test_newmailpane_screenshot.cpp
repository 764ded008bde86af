// The pop-up as a user sees it, with rows of every kind: grabbed from the offscreen
// window and checked. With PW_NEWMAILPANE_SHOT set to a file name the grab is also
// saved there (scripts/screenshot.sh popup makes the picture of the README this way).
#include "popup/TMPview.h"
#include "test_newmailpane_fixture.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <array>
#include <utility>

using namespace newmailpane;
using namespace newmailpane_test;

namespace {

class ScreenshotTest : public PopupFixture { };

TEST_F(ScreenshotTest, WindowWithRowsOfEveryKind)
{
    const QDate day(2026, 12, 17);
    // Senders as the Exchange-type checker stores them: the sender's address.
    makeProfile(0, QStringLiteral("Office Exchange"), 0,
        {record("r1", "anna@example.org", "Quarterly figures, final version", QDateTime(day, QTime(9, 41, 7)), false, 2,
             true,
             QStringLiteral("Hello team, the final figures are attached.\r\nPlease check them before "
                            "Friday's meeting.")),
            record("r2", "it-service@example.org", "Password expiry reminder", QDateTime(day, QTime(8, 15, 30)), false,
                0, false, QStringLiteral("Your password expires in 5 days.")),
            record("r3", "billing@freemail.net", "Your invoice #20431", QDateTime(day.addDays(-1), QTime(23, 2, 11)),
                true, 1, true, QStringLiteral("Open the attached invoice.exe to see the details.")),
            record("r4", "c.ruiz@example.net", "Lunch on Thursday?", QDateTime(day.addDays(-40), QTime(12, 5, 0)),
                false, 1, false, QString())});
    TMPview w(QStringLiteral("0"));
    w.Form_Load();
    w.resize(760, 330);
    w.objMailList_ColumnClick(MailList::colReceived);
    w.IconTimer->stop();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();
    const QImage shot = w.grab().toImage();
    ASSERT_EQ(shot.size(), QSize(760, 330));

    // Sorted by the date received, oldest first.
    MailList::MailListModel *model = w.mailModel();
    ASSERT_EQ(model->rowCount(), 4);
    QStringList order;
    for (int r = 1; r <= model->rowCount(); ++r)
        order << model->strCellText(r, MailList::colMsgID);
    EXPECT_EQ(order, QStringList({"r4", "r3", "r2", "r1"}));

    // The dangerous row's yellow lies on that row alone (the second), and the navy body
    // text under the three rows that have a body, not under the oldest one.
    auto band = [&](int row) {
        const QRect r = w.objMailList->visualRect(model->index(row, MailList::colSubject - 1));
        const int top = w.objMailList->viewport()->mapTo(&w, r.topLeft()).y();
        return std::pair{top, top + r.height() - 1};
    };
    std::array<int, 4> yellow{};
    std::array<int, 4> navy{};
    int yellowElsewhere = 0;
    for (int y = 0; y < shot.height(); ++y) {
        int row = -1;
        for (int r = 0; r < 4; ++r)
            if (y >= band(r).first && y <= band(r).second)
                row = r;
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            const bool isYellow = c == QColor(255, 255, 192);
            const bool isNavy = c.blue() > 90 && c.red() < 50 && c.green() < 50;
            if (row < 0) {
                yellowElsewhere += isYellow;
                continue;
            }
            yellow[static_cast<std::size_t>(row)] += isYellow;
            navy[static_cast<std::size_t>(row)] += isNavy;
        }
    }
    EXPECT_EQ(yellowElsewhere, 0);
    EXPECT_EQ(yellow[0], 0);
    EXPECT_GT(yellow[1], 1000);
    EXPECT_EQ(yellow[2], 0);
    EXPECT_EQ(yellow[3], 0);
    EXPECT_EQ(navy[0], 0) << "the oldest row has no body";
    EXPECT_GT(navy[1], 50);
    EXPECT_GT(navy[2], 50);
    EXPECT_GT(navy[3], 50);

    // The sender and date columns keep their widths at any window size; no sender or date
    // is cut: each fits its column, less the 3-pixel margins the cells are drawn with.
    EXPECT_EQ(w.font().pointSizeF(), 8.25);
    for (int col : {MailList::colFrom, MailList::colReceived}) {
        const int room = w.objMailList->columnWidth(col - 1) - 2 * 3;
        EXPECT_EQ(w.objMailList->columnWidth(col - 1), col == MailList::colFrom ? 140 : 136);
        for (int r = 1; r <= model->rowCount(); ++r) {
            const QModelIndex cell = model->index(r - 1, col - 1);
            const QString text = model->data(cell, Qt::DisplayRole).toString();
            const QFont font = model->data(cell, Qt::FontRole).value<QFont>();
            EXPECT_TRUE(font.bold());
            EXPECT_LE(QFontMetrics(font).horizontalAdvance(text), room) << text.toStdString();
        }
    }

    const QString target = qEnvironmentVariable("PW_NEWMAILPANE_SHOT");
    if (!target.isEmpty()) {
        EXPECT_TRUE(shot.save(target)) << target.toStdString();
    }
}

} // namespace
