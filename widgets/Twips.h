// Window layouts given in twips: 15 twips make one pixel.
#pragma once

#include <QRect>

namespace pw {

inline constexpr int kTwipsPerPixel = 15;

// Nearest pixel of a twips length (positive or negative).
constexpr int px(int twips)
{
    return twips >= 0 ? (twips + kTwipsPerPixel / 2) / kTwipsPerPixel
                      : -((-twips + kTwipsPerPixel / 2) / kTwipsPerPixel);
}

constexpr int twips(int pixels)
{
    return pixels * kTwipsPerPixel;
}

constexpr QRect twipRect(int left, int top, int width, int height)
{
    return QRect(px(left), px(top), px(width), px(height));
}

} // namespace pw
