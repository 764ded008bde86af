#include "config/frmMain.h"

#include "config/frmConfigWin.h"
#include "config/frmProfileWizard.h"
#include "platform/Ending.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QWidget>

namespace frmMain {

std::int16_t iCalledFromWizard = 0;

void vEndRequested(frmConfigWin &window)
{
    for (int i = 0; i < 8; ++i) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == &window)
            break;
        modal->close();
    }
    window.close();
}

int Main()
{
    if (pw::isAnotherInstanceRunning(QStringLiteral("setupdesk")))
        return 0;
    iCalledFromWizard = 0;
    frmConfigWin window;
    const auto wizard = frmProfileWizard::plugInto(window);
    // A signal closes the window as its close box does: the unload saves. A picker or
    // file dialog open over it is closed first, as its Cancel would.
    QObject::connect(
        pw::EndSignals::instance(), &pw::EndSignals::endRequested, &window, [&window] { vEndRequested(window); });
    window.Form_Load();
    // Closed during its load (an end signal while the first question was up): the
    // event loop would wait for a window that is gone.
    if (window.isUnloaded())
        return 0;
    return QApplication::exec();
}

} // namespace frmMain
