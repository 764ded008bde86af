// Loaded by the programs without windows only when a box must be shown on a display,
// so that they start without the GUI libraries.
#include "widgets/ProgramEnd.h"
#include "widgets/QtMessageBox.h"

#include <QApplication>

extern "C" {

// A QApplication for a program that has no application object yet; the caller owns it.
Q_DECL_EXPORT QCoreApplication *pwMakeApplication(int *argc, char **argv)
{
    return new QApplication(*argc, argv);
}

// Shows the box; endSignals closes it when the program is asked to end.
Q_DECL_EXPORT int pwShowMessageBox(const QString *prompt, int style, const QString *title, QObject *endSignals)
{
    pw::QtMessageBoxPresenter presenter(endSignals);
    return presenter.show(*prompt, style, *title);
}

// The program's end once a box was shown: as a window program's.
Q_DECL_EXPORT int pwEndWindowProgram(int exitCode)
{
    return pw::endWindowProgram(exitCode);
}
}
