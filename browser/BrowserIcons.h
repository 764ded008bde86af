// The browser's pictures, drawn in code: the two row marks of the list and the four
// picture buttons.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace boxglance {

namespace BrowserIcons {

// SmallIcons(1) and SmallIcons(2): a closed and an opened envelope.
const QIcon &smallIcon(int index);

enum EButton { btnAdd2LL, btnAdd2SL, btnDeleteMail, btnViewHeader };
QIcon buttonIcon(EButton button);

} // namespace BrowserIcons

} // namespace boxglance
