// A Qt message box that nobody answers closes when the program is asked to end.
#include "platform/core/Ending.h"
#include "platform/boxes/MessageBox.h"
#include "widgets/QtMessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// An end request while a box is open: a question answers vbEnded (its default button
// would change something), a box with only OK answers OK. The request is emitted here
// without a signal, so the process is not yet ending and each box opens.
TEST(QtMessageBox, AnEndRequestAnswersAQuestionWithTheEndedAnswer)
{
    struct Case {
        int style;
        int answer;
    };
    const Case cases[] = {
        {pw::vbYesNo | pw::vbQuestion, pw::vbEnded},
        {pw::vbYesNo | pw::vbExclamation | pw::vbDefaultButton2, pw::vbEnded},
        {pw::vbYesNoCancel, pw::vbEnded},
        {pw::vbOKCancel, pw::vbEnded},
        {pw::vbRetryCancel | pw::vbSystemModal, pw::vbEnded},
        {pw::vbOKOnly | pw::vbCritical, pw::vbOK},
    };
    QWidget owner;
    owner.show();
    pw::setBoxOwner(&owner);
    pw::QtMessageBoxPresenter presenter;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.style);
        QWidget *openBox = nullptr;
        QWidget *boxParent = nullptr;
        // Timers of this pass only: none outlives what it looks at.
        QTimer probe;
        probe.setSingleShot(true);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            openBox = QApplication::activeModalWidget();
            boxParent = openBox ? openBox->parentWidget() : nullptr;
            Q_EMIT pw::EndSignals::instance()->endRequested(SIGTERM);
        });
        probe.start(0);
        // Bounded: a box the request did not close is closed here, and the test fails.
        bool stillOpen = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            if (QWidget *box = QApplication::activeModalWidget()) {
                stillOpen = true;
                box->close();
            }
        });
        guard.start(5000);
        EXPECT_EQ(presenter.show(QStringLiteral("Delete it?"), c.style, QStringLiteral("test")), c.answer);
        EXPECT_NE(openBox, nullptr);
        EXPECT_EQ(boxParent, &owner) << "the box had no owner";
        EXPECT_FALSE(stillOpen);
    }
    EXPECT_FALSE(pw::stopRequested());
    pw::setBoxOwner(nullptr);
}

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

    // A program that is ending opens no new box: nobody would answer it.
    bool opened = false;
    QTimer probe;
    probe.setSingleShot(true);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            opened = true;
            box->close();
        }
    });
    probe.start(0);
    EXPECT_EQ(presenter.show(QStringLiteral("Delete it?"), pw::vbYesNo | pw::vbQuestion, QStringLiteral("test")),
        pw::vbEnded);
    EXPECT_FALSE(opened);
}

} // namespace
