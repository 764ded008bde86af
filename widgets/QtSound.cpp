/*
 * Sends the beep through QApplication and binds that output for the program.
 */
#include "widgets/QtSound.h"

#include <QApplication>

namespace pw {

void QtSoundOutput::beep()
{
    QApplication::beep();
}

void installSoundOutput()
{
    sound::setSoundOutput(std::make_unique<QtSoundOutput>());
}

} // namespace pw
