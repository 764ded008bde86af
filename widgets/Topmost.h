// The topmost band of a window (HWND_TOPMOST / HWND_NOTOPMOST).
#pragma once

class QWidget;

namespace pw {

bool isTopmost(const QWidget &window);

// Enters or leaves the topmost band. A window that exists on the screen is changed in
// place: hiding and showing it again, as a change of its widget flags does, would lose
// its place, its activation and its keyboard focus.
void setTopmost(QWidget &window, bool bTopmost);

} // namespace pw
