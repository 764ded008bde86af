// Binds the system's message boxes to QMessageBox when a display is there, and to
// the headless form (standard error, default answer) when it is not.
#pragma once

#include "platform/boxes/MessageBox.h"

class QObject;
class QWidget;

namespace pw {

struct DisplayChoice;

class QtMessageBoxPresenter : public MessageBoxPresenter {
public:
    // endSignals: the object whose endRequested(int) closes an open box with the ended
    // answer; the program's own EndSignals when none is given.
    explicit QtMessageBoxPresenter(QObject *endSignals = nullptr) : m_endSignals(endSignals) { }
    int show(const QString &prompt, int style, const QString &title) override;

private:
    QObject *m_endSignals;
};

// The window that owns the program's boxes: its main window, or the window that stands
// in for it while open (setupdesk's wizard). A dialog open over it owns the boxes it
// raises. A box never goes without an owner while the program has a window, so its
// close is never the close of the program's last window.
void setBoxOwner(QWidget *owner);
QWidget *boxOwner();

// True where nobody could see a window (chooseDisplay() of platform/core/Display.h).
bool isHeadless();

// Binds the presenter that fits this program's environment. Call after the
// QApplication exists.
void installMessageBoxes();
// The same for the display the program's main() has chosen already.
void installMessageBoxes(const DisplayChoice &display);

} // namespace pw
