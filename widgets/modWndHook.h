// Size limits of one resizable window (one per program): the window stores itself and
// its limits in pixels, then hooks itself; the limits hold until it unhooks.
#pragma once

#include <QPointer>
#include <QWidget>

namespace modWndHook {

// Set by the window before it calls vHookWindow().
extern QPointer<QWidget> hWndHooked;
extern qint32 lMinWidth;
extern qint32 lMinHeight;
extern qint32 lMaxWidth;
extern qint32 lMaxHeight;

// Applies the stored limits to the stored window, keeping the limits it had.
void vHookWindow();
// Gives the hooked window back the limits it had before.
void vUnhookWindow();

// Stores the window and its limits, then hooks it.
void vHookWindow(QWidget *window, qint32 minWidth, qint32 minHeight, qint32 maxWidth, qint32 maxHeight);

} // namespace modWndHook
