// The help opener of the windows: the desktop's viewer, or whatever a test binds.
#pragma once

#include <QString>
#include <functional>

namespace pw {

// Opens a help file at a help id.
using HelpOpener = std::function<void(const QString &strHelpFile, int iHelpId)>;

// Binds the opener (null: the desktop's); returns the one bound before. The desktop's
// opener shows a box naming the page when the page is missing or nothing can show it.
HelpOpener setHelpOpener(HelpOpener opener);
void openHelp(const QString &strHelpFile, int iHelpId);

// The file that help opens: the .chm itself when it exists, else the page of the same
// base name with ".html" beside it (compiled help has no viewer here); a help id above
// 0 becomes the fragment "#<id>" (0: the page itself).
QString helpUrl(const QString &strHelpFile, int iHelpId);

} // namespace pw
