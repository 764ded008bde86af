// The frames of the little animation a waiting window shows while a mailbox is read.
#pragma once

#include <QPixmap>
#include <array>

namespace pw {

// Seven square frames of side pixels: a ring of seven dots, the dark one a step further
// round in each, so that showing them in turn, again and again, turns the ring.
std::array<QPixmap, 7> busyFrames(int side);

} // namespace pw
