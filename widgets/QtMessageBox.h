// Binds the system's message boxes to QMessageBox when a display is there, and to
// the headless form (standard error, default answer) when it is not.
#pragma once

#include "platform/MessageBox.h"

#include <functional>

namespace pw {

class QtMessageBoxPresenter : public MessageBoxPresenter {
public:
    int show(const QString &prompt, int style, const QString &title) override;
};

// True without DISPLAY and WAYLAND_DISPLAY, or on the offscreen platform.
bool isHeadless();

// Before the QApplication: a program started without a display runs on the
// offscreen platform instead of failing to start.
void useOffscreenWithoutDisplay();

// Binds the presenter that fits this program's environment. Call after the
// QApplication exists.
void installMessageBoxes();

// For a program without windows that starts with no application object: the first
// box that needs a display calls makeApplication (which creates the QApplication)
// and shows a Qt box; without a display boxes go to standard error and no
// application is ever made.
void installLazyMessageBoxes(std::function<void()> makeApplication);

} // namespace pw
