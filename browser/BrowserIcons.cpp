/*
 * Paints the browser's icons with QPainter, so no image files are needed. The picture functions
 * each start from the transparent pixmap of blank, and drawEnvelope serves both the row marks and
 * the delete picture. smallIcon keeps its two icons for the life of the program, while buttonIcon
 * paints a new one on each call. Both make pixmaps, so the QApplication must exist before either
 * is called.
 */
#include "browser/BrowserIcons.h"

#include <QPainter>
#include <QPainterPath>

namespace boxglance {

namespace BrowserIcons {

namespace {

QPixmap blank(int size)
{
    // A new QPixmap has undefined content, so it must be filled before anything is painted on it.
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

void drawEnvelope(QPainter &p, const QRectF &r, bool opened)
{
    p.setPen(QPen(QColor(60, 60, 90), 1));
    p.setBrush(opened ? QColor(250, 250, 235) : QColor(255, 236, 160));
    p.drawRect(r);
    QPainterPath flap;
    if (opened) {
        flap.moveTo(r.left(), r.top());
        // The opened flap rises above the box by 0.45 of its height: for a top of 7.5 and a height
        // of 8 the tip is at 3.9.
        flap.lineTo(r.center().x(), r.top() - r.height() * 0.45);
        flap.lineTo(r.right(), r.top());
    } else {
        flap.moveTo(r.left(), r.top());
        flap.lineTo(r.center().x(), r.center().y());
        flap.lineTo(r.right(), r.top());
    }
    // Without this the path would be filled with the envelope's colour; only the flap's outline is
    // wanted.
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);
}

QPixmap envelope(bool opened)
{
    QPixmap pixmap = blank(16);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The opened box sits 3 pixels lower to leave room for its raised flap. The half coordinates
    // let the one-pixel pen cover whole pixels.
    drawEnvelope(p, QRectF(1.5, opened ? 7.5 : 4.5, 13, 8), opened);
    return pixmap;
}

QPixmap listSign(const QColor &colour, bool shared)
{
    QPixmap pixmap = blank(20);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // A sheet with lines, a black bar (the list) and a plus.
    p.setPen(QPen(QColor(70, 70, 70), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(2.5, 1.5, 11, 15));
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(QPointF(5, 5), QPointF(11, 5));
    p.drawLine(QPointF(5, 9), QPointF(11, 9));
    p.drawLine(QPointF(5, 13), QPointF(9, 13));
    // The circles take the white brush still set from the sheet and straddle its bottom edge at
    // 16.5. The plus comes later, so it lies over the right-hand one.
    if (shared) {
        p.setPen(QPen(QColor(40, 90, 160), 1.5));
        p.drawEllipse(QPointF(5.5, 16.5), 2, 2);
        p.drawEllipse(QPointF(10.5, 16.5), 2, 2);
    }
    p.setPen(QPen(colour, 3));
    p.drawLine(QPointF(15, 10), QPointF(15, 18));
    p.drawLine(QPointF(11, 14), QPointF(19, 14));
    return pixmap;
}

QPixmap deleteSign()
{
    QPixmap pixmap = blank(20);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    drawEnvelope(p, QRectF(1.5, 4.5, 14, 9), false);
    p.setPen(QPen(QColor(200, 0, 0), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10, 10), QPointF(18, 18));
    p.drawLine(QPointF(18, 10), QPointF(10, 18));
    return pixmap;
}

QPixmap headerSign()
{
    QPixmap pixmap = blank(20);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(70, 70, 70), 1));
    p.setBrush(QColor(224, 224, 224));
    p.drawRect(QRectF(2.5, 2.5, 15, 15));
    p.setPen(QPen(QColor(30, 30, 120), 1.5));
    // Three lines, at y = 6, 10 and 14.
    for (int y = 6; y <= 14; y += 4)
        p.drawLine(QPointF(5, y), QPointF(15, y));
    return pixmap;
}

} // namespace

const QIcon &smallIcon(int index)
{
    // Drawn once: a list of thousands of rows shares them.
    static const QIcon closed(envelope(false));
    static const QIcon opened(envelope(true));
    // Any index other than 2 gives the closed envelope.
    return index == 2 ? opened : closed;
}

QIcon buttonIcon(EButton button)
{
    switch (button) {
    case btnAdd2LL:
        return QIcon(listSign(QColor(0, 140, 0), false));
    case btnAdd2SL:
        return QIcon(listSign(QColor(0, 140, 0), true));
    case btnDeleteMail:
        return QIcon(deleteSign());
    case btnViewHeader:
        return QIcon(headerSign());
    }
    // Reached only with a value outside the four enumerators; the icon is then null.
    return {};
}

} // namespace BrowserIcons

} // namespace boxglance
