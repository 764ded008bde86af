/*
 * Draws the pop-up's pictures with QPainter instead of loading them from files. Small helpers each
 * paint one shape on a transparent pixmap; IconCollection calls them once in its constructor and
 * afterwards only hands out references by position. The window icon frames and the corner grip are
 * built anew on each call. As these are QPixmaps, the GUI application object must exist first.
 */
#include "popup/PopupIcons.h"

#include <QPainter>
#include <QPainterPath>

namespace newmailpane {

namespace PopupIcons {

namespace {

// A new QPixmap has undefined contents, so it must be filled before anything is drawn.
QPixmap blank(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    return pm;
}

QPixmap paperclip(const QColor &colour)
{
    QPixmap pm = blank(iImageSize);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    // One open stroke from the inner end to the outer. Negative sweeps run clockwise: the first
    // arc goes from (10.5, 11.5) round the bottom to (6.5, 11.5). arcTo adds a joining line if the
    // path is not yet at the arc's start, so points and arc rectangles must change together.
    path.moveTo(10.5, 5);
    path.lineTo(10.5, 11.5);
    path.arcTo(6.5, 9.5, 4, 4, 0, -180);
    path.lineTo(6.5, 3.5);
    path.arcTo(6.5, 1.5, 6, 4, 180, -180);
    path.lineTo(12.5, 12);
    path.arcTo(4.5, 7.5, 8, 7, 0, -180);
    path.lineTo(4.5, 6);
    p.drawPath(path);
    return pm;
}

QPixmap exclamation(const QColor &colour)
{
    QPixmap pm = blank(iImageSize);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    QPainterPath bar;
    bar.moveTo(6, 1.5);
    bar.lineTo(10, 1.5);
    bar.lineTo(9, 10.5);
    bar.lineTo(7, 10.5);
    bar.closeSubpath();
    p.drawPath(bar);
    p.drawEllipse(QRectF(6.5, 12, 3, 3));
    return pm;
}

// Both directions are 9 wide, 6 high and centred on x = 8, so the arrow does not shift when the
// sort order flips.
QPixmap triangle(bool up, const QColor &colour)
{
    QPixmap pm = blank(iImageSize);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    const QPolygonF tri = up ? QPolygonF({QPointF(8, 5), QPointF(12.5, 11), QPointF(3.5, 11)})
                             : QPolygonF({QPointF(3.5, 5), QPointF(12.5, 5), QPointF(8, 11)});
    p.drawPolygon(tri);
    return pm;
}

QPixmap downArrow(const QColor &colour)
{
    QPixmap pm = blank(iImageSize);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // The shaft ends at y 8.5 and the head starts at 8; the overlap leaves no seam.
    p.drawRect(QRectF(6.5, 1.5, 3, 7));
    p.drawPolygon(QPolygonF({QPointF(2.5, 8), QPointF(13.5, 8), QPointF(8, 14.5)}));
    return pm;
}

// An envelope whose flap glows brighter from frame to frame.
QPixmap envelope(int frame, int size)
{
    QPixmap pm = blank(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The drawing below is laid out on a 32 by 32 grid. At size 16 everything is halved, pen
    // widths included.
    p.scale(size / 32.0, size / 32.0);
    static const QColor glow[4]
        = {QColor(255, 240, 160), QColor(255, 214, 64), QColor(255, 170, 0), QColor(255, 214, 64)};
    const QRectF body(3, 8, 26, 18);
    p.setPen(QPen(QColor(40, 40, 90), 1.5));
    p.setBrush(QColor(250, 250, 250));
    p.drawRoundedRect(body, 2, 2);
    p.setBrush(glow[frame & 3]);
    p.drawPolygon(QPolygonF({QPointF(3.5, 8.5), QPointF(28.5, 8.5), QPointF(16, 18.5)}));
    // Rays that grow with the frame number.
    p.setPen(QPen(QColor(220, 30, 30), 2, Qt::SolidLine, Qt::RoundCap));
    // The rays are 1.5 to 4.5 long for frames 0 to 3, so the middle one ends at y 1 at the
    // highest, still inside the picture. The factor 0.7 is about 1/√2 and gives the slanted rays
    // the same length.
    const double len = 1.5 + frame;
    p.drawLine(QPointF(16, 5.5), QPointF(16, 5.5 - len));
    p.drawLine(QPointF(8, 6.5), QPointF(8 - len * 0.7, 6.5 - len * 0.7));
    p.drawLine(QPointF(24, 6.5), QPointF(24 + len * 0.7, 6.5 - len * 0.7));
    return pm;
}

} // namespace

// Position 0 is left as a null pixmap, the empty cell image.
IconCollection::IconCollection()
{
    m_images[imgAttachHeader] = paperclip(QColor(60, 60, 60));
    m_images[imgUrgencyHeader] = exclamation(QColor(60, 60, 60));
    m_images[imgSortDescending] = triangle(false, QColor(90, 90, 90));
    m_images[imgSortAscending] = triangle(true, QColor(90, 90, 90));
    m_images[imgAttachment] = paperclip(QColor(0, 0, 0));
    m_images[imgLowImportance] = downArrow(QColor(0, 80, 200));
    m_images[imgHighImportance] = exclamation(QColor(220, 0, 0));
}

// The empty pixmap is static because a reference to it is returned. Positions 1 to 7 give a
// picture.
const QPixmap &IconCollection::image(int index) const
{
    static const QPixmap none;
    if (index <= imgNone || index >= iImageCount)
        return none;
    return m_images[static_cast<std::size_t>(index)];
}

std::array<QIcon, 4> newIcons()
{
    std::array<QIcon, 4> icons;
    for (int frame = 0; frame < 4; ++frame) {
        // Several sizes let QIcon pick a close match instead of scaling one picture.
        for (int size : {16, 32, 48})
            icons[static_cast<std::size_t>(frame)].addPixmap(envelope(frame, size));
    }
    return icons;
}

QPixmap cornerPicture()
{
    QPixmap pm = blank(12);
    QPainter p(&pm);
    p.setPen(Qt::NoPen);
    for (int row = 0; row < 3; ++row) {
        // Row 0 has a dot in column 2 only, row 1 in columns 1 and 2, row 2 in all three, which
        // makes a triangle in the lower right corner.
        for (int col = 2 - row; col < 3; ++col) {
            // The white square lies one pixel right and down and is drawn first, so the grey one
            // covers all but its lower right edge.
            p.setBrush(QColor(255, 255, 255));
            p.drawRect(col * 4 + 1, row * 4 + 1, 2, 2);
            p.setBrush(QColor(128, 128, 128));
            p.drawRect(col * 4, row * 4, 2, 2);
        }
    }
    return pm;
}

} // namespace PopupIcons

} // namespace newmailpane
