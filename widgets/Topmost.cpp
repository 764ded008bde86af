/*
 * Reads and sets the stay-on-top hint, taking a separate path once a native window exists.
 */
#include "widgets/Topmost.h"

#include <QWidget>
#include <QWindow>

namespace pw {

bool isTopmost(const QWidget &window)
{
    return window.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void setTopmost(QWidget &window, bool bTopmost)
{
    if (isTopmost(window) == bTopmost)
        return;
    Qt::WindowFlags flags = window.windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, bTopmost);
    if (QWindow *handle = window.windowHandle()) {
        // Updates only the widget's own record, without hiding it; the native window gets the
        // flags next.
        window.overrideWindowFlags(flags);
        handle->setFlags(flags);
    } else
        window.setWindowFlags(flags);
}

} // namespace pw
