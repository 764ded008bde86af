/*
 * Draws the seven frames from scratch on each call, all alike except for which dot is dark;
 * nothing is cached here.
 */
#include "widgets/BusyFrames.h"

#include <QPainter>
#include <cmath>
#include <numbers>

namespace pw {

std::array<QPixmap, 7> busyFrames(int side)
{
    std::array<QPixmap, 7> frames;
    const double centre = side / 2.0;
    // Both are radii scaled from a 16-pixel frame: there 5.5 + 1.8 = 7.3, inside the half side of
    // 8, so no dot is cut off.
    const double ring = side * 5.5 / 16;
    const double dot = side * 1.8 / 16;
    for (std::size_t k = 0; k < frames.size(); ++k) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const double angle = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(frames.size());
            painter.setBrush(i == k ? QColor(0, 0, 160) : QColor(170, 170, 200));
            painter.drawEllipse(QPointF(centre + ring * std::cos(angle), centre + ring * std::sin(angle)), dot, dot);
        }
        painter.end();
        frames[k] = pixmap;
    }
    return frames;
}

} // namespace pw
