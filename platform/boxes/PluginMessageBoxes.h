// Message boxes for the programs without windows. They start without the GUI
// libraries (a run with nothing to do starts in a few milliseconds); the first box
// that has a display to go to loads the box plugin, which brings them, makes the
// Qt application and shows the box. Without a display, or without the plugin, boxes
// go to standard error and take their default answer.
#pragma once

#include <QCoreApplication>
#include <memory>

namespace pw {

// argc and argv are the program's; the application the plugin makes is kept in
// application, which the program owns (it goes before the program ends).
void installPluginMessageBoxes(int &argc, char **argv, std::unique_ptr<QCoreApplication> &application);

// Gives exitCode back, or ends the program as a window program ends (see
// widgets/ProgramEnd.h) once the plugin has made the application for a box.
int endProgramWithBoxes(const std::unique_ptr<QCoreApplication> &application, int exitCode);

// Where the plugin is looked for: next to the program, then in the installed library
// folder.
QStringList boxPluginCandidates();

} // namespace pw
