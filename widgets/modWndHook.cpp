#include "widgets/modWndHook.h"

namespace modWndHook {

QPointer<QWidget> hWndHooked;
qint32 lMinWidth = 0;
qint32 lMinHeight = 0;
qint32 lMaxWidth = QWIDGETSIZE_MAX;
qint32 lMaxHeight = QWIDGETSIZE_MAX;

namespace {

// The window that is hooked now, with the limits it had before.
QPointer<QWidget> hookedWindow;
QSize keptMinimum;
QSize keptMaximum;

} // namespace

void vHookWindow()
{
    QWidget *window = hWndHooked.data();
    if (!window)
        return;
    // Hooking again keeps the limits from before the first hook, never the hook's own.
    if (hookedWindow != window) {
        vUnhookWindow();
        keptMinimum = window->minimumSize();
        keptMaximum = window->maximumSize();
        hookedWindow = window;
    }
    window->setMinimumSize(qBound(0, lMinWidth, QWIDGETSIZE_MAX), qBound(0, lMinHeight, QWIDGETSIZE_MAX));
    window->setMaximumSize(qBound(0, lMaxWidth, QWIDGETSIZE_MAX), qBound(0, lMaxHeight, QWIDGETSIZE_MAX));
}

void vUnhookWindow()
{
    if (QWidget *window = hookedWindow.data()) {
        window->setMinimumSize(keptMinimum);
        window->setMaximumSize(keptMaximum);
    }
    hookedWindow.clear();
}

void vHookWindow(QWidget *window, qint32 minWidth, qint32 minHeight, qint32 maxWidth, qint32 maxHeight)
{
    hWndHooked = window;
    lMinWidth = minWidth;
    lMinHeight = minHeight;
    lMaxWidth = maxWidth;
    lMaxHeight = maxHeight;
    vHookWindow();
}

} // namespace modWndHook
