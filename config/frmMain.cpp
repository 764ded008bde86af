#include "config/frmMain.h"

#include "config/frmConfigWin.h"
#include "config/frmProfileWizard.h"
#include "platform/Ending.h"
#include "platform/SingleInstance.h"

#include <QApplication>

namespace frmMain {

std::int16_t iCalledFromWizard = 0;

int Main()
{
    if (pw::isAnotherInstanceRunning(QStringLiteral("setupdesk")))
        return 0;
    iCalledFromWizard = 0;
    frmConfigWin window;
    const auto wizard = frmProfileWizard::plugInto(window);
    // A signal closes the window as its close box does: the unload saves.
    QObject::connect(pw::EndSignals::instance(), &pw::EndSignals::endRequested, &window, &QWidget::close);
    window.Form_Load();
    // A signal while the first question was open has closed the window before the
    // loop ran; the loop would wait for nothing.
    if (pw::stopRequested() && window.isHidden())
        return 0;
    return QApplication::exec();
}

} // namespace frmMain
