// The waiting windows' animation: seven frames of the size asked for, in which the dark
// dot goes once round the ring, a seventh of the way each frame.
#include "widgets/BusyFrames.h"

#include <QImage>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

// Where the dark dot stands in the frame, as an angle round the centre (0 to 2 pi).
double darkDotAngle(const QImage &frame)
{
    double sx = 0, sy = 0;
    int count = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const QColor c = frame.pixelColor(x, y);
            if (c.alpha() > 128 && c.red() < 60 && c.blue() > 100) {
                sx += x + 0.5;
                sy += y + 0.5;
                ++count;
            }
        }
    EXPECT_GT(count, 0);
    if (count == 0)
        return -1;
    const double angle = std::atan2(sy / count - frame.height() / 2.0, sx / count - frame.width() / 2.0);
    return angle < 0 ? angle + 2 * std::numbers::pi : angle;
}

TEST(BusyFrames, TheDarkDotTurnsOnceRoundInSevenSteps)
{
    for (const int side : {13, 16}) {
        const auto frames = pw::busyFrames(side);
        for (std::size_t k = 0; k < frames.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "side " << side << ", frame " << k);
            const QImage image = frames[k].toImage();
            ASSERT_EQ(image.size(), QSize(side, side));
            // The corners stay clear: the window's grey shows through.
            EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
            EXPECT_NEAR(darkDotAngle(image), 2 * std::numbers::pi * static_cast<double>(k) / 7, 0.25);
            EXPECT_NE(image, frames[(k + 1) % frames.size()].toImage());
        }
    }
}

} // namespace
