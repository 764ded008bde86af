/*
 * Shows the message list as a table whose rows have two parts: a first line of cells, painted by
 * the delegate, and a word-wrapped body excerpt that the grid paints over the finished table. The
 * model holds the column widths and row heights; the grid copies them to the view, and reads the
 * body column's width both to measure the text and to draw it. setMailModel has to come before the
 * column setters, which use the model without a check. Model rows and columns count from 1, the
 * view's from 0, hence the r - 1 and col - 1 throughout.
 */
#include "popup/MailGrid.h"

#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>

namespace newmailpane {

namespace MailList {

namespace {

// Leaves one \n per line break for measuring and drawing. The pair goes first: the other way
// round, "a\r\nb" would become "a\n\nb" and gain an empty line.
QString strBodyForDrawing(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

constexpr int kTextMargin = 3;
// Pixels a row has beyond its first line and body: a base height of 18 gives a default row of 20,
// and bodyRect takes the same 2 off again.
constexpr int kRowSpare = 2;

} // namespace

// Draws the cell without the base class. The background fills the whole cell, so it also lies
// behind the body excerpt, while picture and text stay within the first m_iBase pixels.
void MailCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem o(option);
    initStyleOption(&o, index);
    const bool selected = o.state & QStyle::State_Selected;
    const QVariant back = index.data(Qt::BackgroundRole);
    const QVariant fore = index.data(Qt::ForegroundRole);
    painter->save();
    // The selection colour goes before the row's own colour, and that before the palette's base.
    painter->fillRect(o.rect,
        selected             ? o.palette.highlight()
            : back.isValid() ? QBrush(back.value<QColor>())
                             : o.palette.base());
    const QRect line(o.rect.x(), o.rect.y(), o.rect.width(), qMin(m_iBase, o.rect.height()));
    const QVariant deco = index.data(Qt::DecorationRole);
    if (deco.canConvert<QPixmap>()) {
        const QPixmap pm = deco.value<QPixmap>();
        const QSize sz = pm.deviceIndependentSize().toSize();
        // QRect::center() rounds down, so 1 is added: in a cell 20 wide at x 0 the centre is 9,
        // and a 16 pixel picture starts at 9 - 8 + 1 = 2, with 2 pixels free on both sides.
        painter->drawPixmap(
            QRect(QPoint(line.center().x() - sz.width() / 2 + 1, line.center().y() - sz.height() / 2 + 1), sz), pm);
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    if (!text.isEmpty()) {
        painter->setFont(o.font);
        painter->setPen(selected ? o.palette.color(QPalette::HighlightedText)
                : fore.isValid() ? fore.value<QColor>()
                                 : o.palette.color(QPalette::Text));
        const QRect textRect = line.adjusted(kTextMargin, 0, -kTextMargin, 0);
        const QString shown = QFontMetrics(o.font).elidedText(text, Qt::ElideRight, textRect.width());
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
    painter->restore();
}

MailGrid::MailGrid(QWidget *parent) : QTableView(parent), m_delegate(new MailCellDelegate(m_iBaseRowHeight, this))
{
    setItemDelegate(m_delegate);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Without this the style's own minimum could make rows taller than the model asks for.
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setBaseRowHeight(m_iBaseRowHeight);
}

void MailGrid::setMailModel(MailListModel *model)
{
    m_model = model;
    setModel(model);
}

// The delegate keeps its own copy of the height, so both must change together or cells and body
// text would overlap.
void MailGrid::setBaseRowHeight(int height)
{
    m_iBaseRowHeight = height;
    m_delegate->setBaseRowHeight(height);
    verticalHeader()->setDefaultSectionSize(height + kRowSpare);
}

void MailGrid::setBodyShown(bool shown)
{
    m_bBodyShown = shown;
    viewport()->update();
}

// A width of 0 is stored but leaves the view's column as it is. For the body column the width is
// where the text wraps, so the excerpts are repainted; row heights are not measured again here.
void MailGrid::setColumnWidthPx(int col, int width)
{
    m_model->column(col).iWidth = width;
    if (width > 0)
        setColumnWidth(col - 1, width);
    if (col == colBody)
        viewport()->update();
}

void MailGrid::setColumnVisible(int col, bool visible)
{
    m_model->column(col).bVisible = visible;
    setColumnHidden(col - 1, !visible);
}

// Uses the same wrapping, line breaks and width as paintEvent, so the height fits what is drawn.
// The rectangle is 1 << 24 high so that it sets no limit on the text.
int MailGrid::iBodyTextHeight(const QString &text) const
{
    if (text.isEmpty() || !m_model)
        return 0;
    const int width = qMax(1, m_model->column(colBody).iWidth);
    return fontMetrics().boundingRect(QRect(0, 0, width, 1 << 24), Qt::TextWordWrap, strBodyForDrawing(text)).height();
}

void MailGrid::vApplyRowHeights()
{
    if (!m_model)
        return;
    for (int r = 1; r <= m_model->rowCount(); ++r) {
        const int h = m_model->row(r).iHeight;
        if (rowHeight(r - 1) != h)
            setRowHeight(r - 1, h);
    }
}

// Takes a row counted from 0. The block starts at the leftmost visible column in visual order and
// so scrolls sideways with it. A row 60 high with a base height of 18 leaves 60 - 18 - 2 = 40
// pixels for the text; a row with no room gives height 0.
QRect MailGrid::bodyRect(int row) const
{
    int first = -1;
    for (int v = 0; v < horizontalHeader()->count() && first < 0; ++v) {
        const int logical = horizontalHeader()->logicalIndex(v);
        if (!isColumnHidden(logical))
            first = logical;
    }
    const int x = first < 0 ? 0 : columnViewportPosition(first);
    const int width = m_model->column(colBody).iWidth;
    const int height = rowHeight(row) - m_iBaseRowHeight - kRowSpare;
    return QRect(x + kTextMargin, rowViewportPosition(row) + m_iBaseRowHeight, width, qMax(0, height));
}

void MailGrid::paintEvent(QPaintEvent *event)
{
    // The table paints first, since its cell backgrounds would otherwise cover the excerpts.
    QTableView::paintEvent(event);
    if (!m_bBodyShown || !m_model || m_model->rowCount() == 0)
        return;
    QPainter p(viewport());
    p.setFont(font());
    p.setClipRect(event->rect());
    const int firstRow = qMax(0, rowAt(event->rect().top()));
    // rowAt gives -1 below the last row; drawing then runs to the last row.
    int lastRow = rowAt(event->rect().bottom());
    if (lastRow < 0)
        lastRow = m_model->rowCount() - 1;
    for (int r = firstRow; r <= lastRow; ++r) {
        const QString body = m_model->row(r + 1).record.strBody;
        if (body.isEmpty())
            continue;
        const bool selected = selectionModel() && selectionModel()->isRowSelected(r, {});
        p.setPen(selected ? palette().color(QPalette::HighlightedText) : kBodyColour);
        p.drawText(bodyRect(r), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, strBodyForDrawing(body));
    }
}

} // namespace MailList

} // namespace newmailpane
