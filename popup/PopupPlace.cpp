/*
 * Works out a pop-up's position on a diagonal of evenly spaced places.
 */
#include "popup/PopupPlace.h"

#include <algorithm>

namespace newmailpane {

namespace PopupPlace {

QPoint ptFramePosition(const QRect &available, const QSize &frame, int step, int profile)
{
    const int spareX = available.width() - frame.width();
    const int spareY = available.height() - frame.height();
    int places = 1;
    // With 600 by 400 pixels to spare and step 100 there are 400 / 100 + 1 = 5 places, so profile
    // 6 gets k = 1, the same as profile 1.
    if (step > 0 && spareX > 0 && spareY > 0)
        places = std::min(spareX, spareY) / step + 1;
    const int k = std::max(profile, 0) % places;
    const int x = available.x() + spareX - k * step;
    const int y = available.y() + spareY - k * step;
    return {std::max(x, available.x()), std::max(y, available.y())};
}

} // namespace PopupPlace

} // namespace newmailpane
