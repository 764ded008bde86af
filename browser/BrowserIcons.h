// The browser's pictures, drawn in code: the two row marks of the list, the four
// picture buttons and the seven frames of the waiting box's animation.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <array>

namespace boxglance {

namespace BrowserIcons {

// SmallIcons(1) and SmallIcons(2): a closed and an opened envelope.
const QIcon &smallIcon(int index);

enum EButton { btnAdd2LL, btnAdd2SL, btnDeleteMail, btnViewHeader };
QIcon buttonIcon(EButton button);

// SleepIcon(0..6): an hourglass turning, one frame per 100 ms.
std::array<QPixmap, 7> sleepIcons();

} // namespace BrowserIcons

} // namespace boxglance
