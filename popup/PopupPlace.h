// Where a pop-up opens: several profiles' pop-ups may be open at once, and each must
// keep its title bar in sight.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace newmailpane {

namespace PopupPlace {

// The top-left corner of profile n's window frame: the frame's bottom-right corner at
// the bottom-right of the available area (above a panel), moved step pixels up and left
// per profile number; a number beyond what fits starts again at the corner. A frame
// larger than the area keeps its top-left inside it.
QPoint ptFramePosition(const QRect &available, const QSize &frame, int step, int profile);

} // namespace PopupPlace

} // namespace newmailpane
