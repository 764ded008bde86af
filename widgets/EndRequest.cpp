#include "widgets/EndRequest.h"

#include "platform/core/Ending.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace pw {

namespace {

// A dialog's exec returns only after the event that closed it; each pass waits that long.
constexpr int kPassMs = 5;
// A dialog that refuses to close does not keep the program from ending.
constexpr int kMaxPasses = 400;

void closeWhenNoDialog(QPointer<QObject> context, std::function<void()> closeWindows, int pass)
{
    if (!context)
        return;
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || pass >= kMaxPasses) {
        closeWindows();
        return;
    }
    // Message boxes are answered by their presenter; other dialogs close as Cancel.
    if (!qobject_cast<QMessageBox *>(modal)) {
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    }
    QTimer::singleShot(kPassMs, context, [context, closeWindows = std::move(closeWindows), pass]() mutable {
        closeWhenNoDialog(context, std::move(closeWindows), pass + 1);
    });
}

} // namespace

void closeWindowsAfterDialogs(QObject *context, std::function<void()> closeWindows)
{
    closeWhenNoDialog(context, std::move(closeWindows), 0);
}

void closeWindowsOnEndRequest(QObject *context, std::function<void()> closeWindows)
{
    QObject::connect(EndSignals::instance(), &EndSignals::endRequested, context,
        [context, closeWindows = std::move(closeWindows)] { closeWindowsAfterDialogs(context, closeWindows); });
}

} // namespace pw
