#include "config/frmMain.h"

#include "config/frmConfigWin.h"
#include "config/frmProfileWizard.h"
#include "platform/core/Ending.h"
#include "widgets/EndRequest.h"
#include "widgets/QtMessageBox.h"
#include "widgets/RunAlone.h"

#include <QApplication>
#include <QWidget>

namespace setupdesk {

namespace frmMain {

std::int16_t iCalledFromWizard = 0;

void vEndRequested(frmConfigWin &window)
{
    pw::closeWindowsAfterDialogs(&window, [&window] { window.close(); });
}

int Main()
{
    // A lock that cannot be used ends it too: two windows would save over each other's
    // profiles.
    const pw::RunAlone start = pw::eRunAlone(QStringLiteral("setupdesk"), QStringLiteral("The configuration program"));
    if (start != pw::RunAlone::Alone)
        return start == pw::RunAlone::AnotherRuns ? 0 : 1;
    iCalledFromWizard = 0;
    frmConfigWin window;
    // The window owns every box; the wizard takes its place while it is open.
    pw::setBoxOwner(&window);
    const auto wizard = frmProfileWizard::plugInto(window);
    // Only the window's close ends the program. While the wizard is open the window is
    // hidden, and a dialog or box closed then is no last window.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&window, &frmConfigWin::unloaded, qApp, &QCoreApplication::quit);
    // A signal closes the window as its close box does: the unload saves. The open
    // question answers first, a picker or file dialog closes as its Cancel would, and
    // the wizard closes before the window.
    QObject::connect(pw::EndSignals::instance(), &pw::EndSignals::endRequested, &window, [&window, w = wizard.get()] {
        pw::closeWindowsAfterDialogs(&window, [&window, w] {
            w->close();
            window.close();
        });
    });
    window.Form_Load();
    // Closed during its load (an end signal while the first question was up): the
    // event loop would wait for a window that is gone.
    if (window.isUnloaded())
        return 0;
    return QApplication::exec();
}

} // namespace frmMain

} // namespace setupdesk
