// A Qt message box that nobody answers closes when the program is asked to end.
#include "platform/Ending.h"
#include "platform/MessageBox.h"
#include "widgets/QtMessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>

namespace {

TEST(QtMessageBox, EndSignalClosesAnOpenBoxWithItsDefaultAnswer)
{
    ASSERT_TRUE(pw::catchEndSignals());
    pw::QtMessageBoxPresenter presenter;
    bool shown = false;
    // Once the box is up, the program is asked to end.
    QTimer::singleShot(50, [&] {
        shown = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()) != nullptr;
        ::raise(SIGTERM);
    });
    // Bounded: a box the signal did not close is closed here, and the test fails.
    bool stillOpen = false;
    QTimer::singleShot(5000, [&] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            stillOpen = true;
            box->close();
        }
    });
    const int answer = presenter.show(QStringLiteral("Work:\n\rError 10061: 'refused'"),
        pw::vbSystemModal | pw::vbCritical | pw::vbOKOnly, QStringLiteral("popsentry"));
    EXPECT_TRUE(shown);
    EXPECT_FALSE(stillOpen);
    EXPECT_EQ(answer, pw::vbOK);
    EXPECT_TRUE(pw::stopRequested());
}

} // namespace
