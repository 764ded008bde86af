// The help opener of the windows: the desktop's viewer, or whatever a test binds.
#pragma once

#include <QString>
#include <functional>

namespace pw {

// Opens a help file at a help id.
using HelpOpener = std::function<void(const QString &strHelpFile, int iHelpId)>;

// Binds the opener (null: the desktop's); returns the one bound before.
HelpOpener setHelpOpener(HelpOpener opener);
void openHelp(const QString &strHelpFile, int iHelpId);

// The file that help opens: the .chm itself when it exists, else the page of the same
// base name with ".html" beside it (compiled help has no viewer here); the help id
// becomes the fragment "#<id>".
QString helpUrl(const QString &strHelpFile, int iHelpId);

} // namespace pw
