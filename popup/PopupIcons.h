// The pictures of the pop-up, drawn in code: the grid's image list, the four frames
// of the animated window icon and the corner picture.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <array>

namespace newmailpane {

namespace PopupIcons {

// Positions in the grid's image list; 0 is the empty cell image.
enum EImage {
    imgNone = 0,
    imgAttachHeader = 1,
    imgUrgencyHeader = 2,
    imgSortDescending = 3,
    imgSortAscending = 4,
    imgAttachment = 5,
    imgLowImportance = 6,
    imgHighImportance = 7,
    iImageCount = 8
};

inline constexpr int iImageSize = 16;

// The grid's image list (objIconCollection).
class IconCollection {
public:
    IconCollection();
    // The picture at a position; an empty pixmap for 0 and unknown positions.
    const QPixmap &image(int index) const;

private:
    std::array<QPixmap, iImageCount> m_images;
};

// NewIcon(0..3): the frames of the window icon, shown in turn.
std::array<QIcon, 4> newIcons();

// imgCorner: the grip drawn in the window's bottom-right corner.
QPixmap cornerPicture();

} // namespace PopupIcons

} // namespace newmailpane
