#include "browser/modMain.h"

#include "browser/frmMailBoxView.h"
#include "platform/core/Ending.h"
#include "widgets/QtMessageBox.h"
#include "widgets/RunAlone.h"

#include <QApplication>

namespace boxglance {

namespace modMain {

bool Main(const QString &strCommandLine)
{
    if (pw::eRunAlone(QStringLiteral("boxglance"), QStringLiteral("The mailbox browser")) != pw::RunAlone::Alone)
        return false;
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
