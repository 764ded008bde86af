// What a user sees of a window's labels: each shows its whole text with its own font
// inside its place, and no text runs into the control beside it.
#pragma once

#include <QStringList>

class QWidget;

namespace testing_support {

// The shown labels of the window that cut their text or whose text touches or runs
// under another shown control of their parent (3 pixels or less apart), one line each:
// name, text, what the text needs and what it has.
QStringList labelsThatDoNotFit(const QWidget &window);

} // namespace testing_support
