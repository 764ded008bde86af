/*
 * Measures the text of each visible label in a window and reports where it outgrows the label,
 * leaves the parent or comes too close to another control. Each fault becomes one line with the
 * rectangles involved, and one label can yield several. Measuring starts in the label's own
 * coordinates and moves to the parent's for the comparisons with its surroundings.
 */
#include "support/LabelFit.h"

#include <QFontMetrics>
#include <QLabel>
#include <QWidget>

namespace testing_support {

namespace {

// Width x height, then the left and top position: "80x16+4+2".
QString describe(const QRect &r)
{
    return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

} // namespace

QStringList labelsThatDoNotFit(const QWidget &window)
{
    constexpr int kGap = 3;
    QStringList faults;
    for (const QLabel *label : window.findChildren<QLabel *>()) {
        // Labels count as visible only once their window is shown, so an unshown window yields an
        // empty list.
        if (!label->isVisible() || label->text().isEmpty() || label->textFormat() == Qt::RichText)
            continue;
        const QRect area
            = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
        int flags = int(label->alignment()) | Qt::TextExpandTabs;
        if (label->wordWrap())
            flags |= Qt::TextWordWrap;
        // The result is not clipped to the area: unwrapped text 60 wide in an area 50 wide comes
        // back 60 wide, and the contains test below fails.
        const QRect text = QFontMetrics(label->font()).boundingRect(area, flags, label->text());
        const QString name
            = label->objectName() + QStringLiteral(" \"") + label->text().left(40) + QStringLiteral("\"");
        if (!area.contains(text))
            faults << name + QStringLiteral(": the text needs ") + describe(text) + QStringLiteral(", the label has ")
                    + describe(area);
        // Inside the parent, and clear of the other controls there.
        const QWidget *parent = label->parentWidget();
        if (!parent)
            continue;
        // pos() is relative to the parent, as are the siblings' geometries, so the rectangles can
        // be compared directly.
        const QRect shown = text.translated(label->pos());
        if (!parent->rect().contains(shown))
            faults << name + QStringLiteral(": the text ") + describe(shown) + QStringLiteral(" leaves its parent ")
                    + describe(parent->rect());
        for (const QObject *child : parent->children()) {
            const auto *other = qobject_cast<const QWidget *>(child);
            // Other labels, hidden widgets, separate windows and widgets that let the mouse
            // through are not treated as obstacles.
            if (!other || other == label || !other->isVisible() || qobject_cast<const QLabel *>(other)
                || other->testAttribute(Qt::WA_TransparentForMouseEvents) || other->isWindow())
                continue;
            // The gap is demanded only sideways. Text whose last column is 99 is widened to 102,
            // so a control starting at 102 is reported and one at 103 is not.
            if (shown.adjusted(-kGap, 0, kGap, 0).intersects(other->geometry()))
                faults << name + QStringLiteral(": the text ") + describe(shown) + QStringLiteral(" touches ")
                        + other->objectName() + QLatin1Char(' ') + describe(other->geometry());
        }
    }
    return faults;
}

} // namespace testing_support
