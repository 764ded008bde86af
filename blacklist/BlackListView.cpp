/*
 * Shows black-list records as rows of icon, address and keywords, and turns raw mouse and drag
 * events into signals for the owning window. A press is recorded and reported with mouseDown;
 * enough movement after it gives dragWanted, on which the owner starts the drag itself. Drags
 * coming in are checked against the view's token at enter, at move and again at drop, and a drop
 * is only reported with dragDropped. Rows are addressed by number, so they shift whenever the list
 * is sorted.
 */
#include "blacklist/BlackListView.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

namespace shunbook {

namespace {

class RecordItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // The classic list control compares texts without regard to case.
    bool operator<(const QTreeWidgetItem &other) const override
    {
        // An item that is in no tree has no sort column to ask for; it compares by the address
        // column, 1.
        const int column = treeWidget() ? treeWidget()->sortColumn() : 1;
        return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
    }
};

bool isRecordDrag(const QMimeData *data)
{
    return data && data->hasFormat(QString::fromLatin1(kRecordMimeType));
}

// A drag of a record begun in this window: the window keeps what is dragged, so a drag
// from another window (of this program or another) carries nothing it could act on.
bool isOwnRecordDrag(const QMimeData *data, const QByteArray &token)
{
    // The empty-token test makes a view that was never given a token refuse every drag, even one
    // whose data is empty too.
    return isRecordDrag(data) && !token.isEmpty() && data->data(QString::fromLatin1(kRecordMimeType)) == token;
}

} // namespace

QIcon recordIcon()
{
    // A closed envelope crossed out in red.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(64, 64, 64), 1));
    p.setBrush(QColor(255, 255, 224));
    p.drawRect(QRectF(1.5, 3.5, 13, 9));
    p.drawLine(QPointF(1.5, 3.5), QPointF(8, 9));
    p.drawLine(QPointF(14.5, 3.5), QPointF(8, 9));
    p.setPen(QPen(QColor(200, 0, 0), 2));
    p.drawLine(QPointF(2, 14), QPointF(14, 2));
    // Painting must end before the pixmap is handed to the icon, since a pixmap should not be
    // copied while a painter is active on it.
    p.end();
    return QIcon(pixmap);
}

BlackListView::BlackListView(QWidget *parent) : QTreeWidget(parent), m_icon(recordIcon())
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // The view never starts Qt's own item drag; drags begin through dragWanted.
    setDragDropMode(QAbstractItemView::DropOnly);
    setAllColumnsShowFocus(true);
    header()->setSectionsMovable(false);
    header()->setSortIndicatorShown(false);
    header()->setSectionsClickable(false);
    // The columns keep the widths they are given.
    header()->setStretchLastSection(false);
    header()->setMinimumSectionSize(1);
}

QTreeWidgetItem *BlackListView::addRecord(const QString &strEMail, const QString &strSubject)
{
    // The texts are set before the item joins the tree, so a sort that is switched on already
    // finds the address.
    auto *item = new RecordItem;
    item->setIcon(0, m_icon);
    item->setText(1, strEMail);
    item->setText(2, strSubject);
    addTopLevelItem(item);
    return item;
}

QString BlackListView::address(int row) const
{
    // A row out of range gives a null item, and so an empty string.
    const QTreeWidgetItem *item = topLevelItem(row);
    return item ? item->text(1) : QString();
}

QString BlackListView::keywords(int row) const
{
    const QTreeWidgetItem *item = topLevelItem(row);
    return item ? item->text(2) : QString();
}

int BlackListView::selectedRow() const
{
    QTreeWidgetItem *item = currentItem();
    // The current item can lose its selection and still be current, so both are checked.
    if (!item || !item->isSelected())
        return -1;
    return indexOfTopLevelItem(item);
}

void BlackListView::vSort()
{
    setSortingEnabled(true);
    sortByColumn(1, Qt::AscendingOrder);
    // The classic list control shows no sort mark.
    header()->setSortIndicatorShown(false);
}

void BlackListView::vUnsort()
{
    // The rows stay as last sorted. The form switches sorting off before it adds or removes
    // records, so that row numbers it holds stay good meanwhile.
    setSortingEnabled(false);
}

void BlackListView::mousePressEvent(QMouseEvent *event)
{
    // The base class goes first because it moves the selection: the form's mouseDown handler reads
    // selectedRow() and must find the record just pressed.
    QTreeWidget::mousePressEvent(event);
    m_bPressed = true;
    m_pressPos = event->position().toPoint();
    Q_EMIT mouseDown(event->button(), event->modifiers(), m_pressPos);
}

void BlackListView::mouseMoveEvent(QMouseEvent *event)
{
    // The distance is the sum of both axes: with a start distance of 10, a move from (20, 30) to
    // (26, 35) counts 6 + 5 = 11 and begins a drag.
    if (m_bPressed && (event->buttons() != Qt::NoButton)
        && (event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared before the signal, so one press asks for at most one drag, even if the release
        // goes to the drag and never arrives here.
        m_bPressed = false;
        Q_EMIT dragWanted();
        return;
    }
    QTreeWidget::mouseMoveEvent(event);
}

void BlackListView::mouseReleaseEvent(QMouseEvent *event)
{
    m_bPressed = false;
    QTreeWidget::mouseReleaseEvent(event);
}

void BlackListView::dragEnterEvent(QDragEnterEvent *event)
{
    if (isOwnRecordDrag(event->mimeData(), m_dragToken))
        event->acceptProposedAction();
    else
        event->ignore();
}

void BlackListView::dragMoveEvent(QDragMoveEvent *event)
{
    if (isOwnRecordDrag(event->mimeData(), m_dragToken))
        event->acceptProposedAction();
    else
        event->ignore();
}

void BlackListView::dropEvent(QDropEvent *event)
{
    if (!isOwnRecordDrag(event->mimeData(), m_dragToken)) {
        event->ignore();
        return;
    }
    // The base class is not called, so Qt inserts no item of its own; the receiver of the signal
    // adds the record.
    event->acceptProposedAction();
    Q_EMIT dragDropped();
}

} // namespace shunbook
