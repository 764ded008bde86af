#include "browser/modMain.h"

#include "browser/frmMailBoxView.h"
#include "platform/core/Ending.h"
#include "platform/boxes/MessageBox.h"
#include "platform/core/SingleInstance.h"
#include "widgets/QtMessageBox.h"

#include <QApplication>

namespace boxglance {

namespace modMain {

bool Main(const QString &strCommandLine)
{
    const pw::SingleInstance &instance = pw::programInstance(QStringLiteral("boxglance"));
    if (instance.isAnotherInstanceRunning())
        return false;
    // A lock that can be neither taken nor tested is no proof of running alone.
    if (!instance.holdsLock()) {
        pw::MsgBox(QStringLiteral("The mailbox browser cannot make sure that it is the only one running, so it "
                                  "ends: its lock in the registry folder cannot be used (%1).")
                       .arg(instance.error()),
            pw::vbCritical | pw::vbOKOnly);
        return false;
    }
    // Lives until the program ends; closing it ends the event loop.
    auto *window = new frmMailBoxView(strCommandLine);
    window->setAttribute(Qt::WA_DeleteOnClose);
    pw::setBoxOwner(window);
    QObject::connect(pw::EndSignals::instance(), &pw::EndSignals::endRequested, window, &frmMailBoxView::vEndRequested);
    window->Form_Load();
    // The load may have closed (and so deleted) the window.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows)
        if (w->isVisible())
            return true;
    return false;
}

} // namespace modMain

} // namespace boxglance
