/*
 * Holds the message rows and columns, answers the view's questions about them and sorts the rows
 * by one column. Its own methods count rows and columns from 1, while Qt's indexes count from 0;
 * data() converts between them, and strCellText serves both display and text sorting. Colours,
 * font and pictures go out through Qt roles, where an empty QVariant lets the view use its
 * default. Changes to rows and columns are wrapped in the begin/end or layout signals that
 * attached views rely on.
 */
#include "popup/MailListModel.h"

#include "platform/time/DateTimeText.h"
#include "widgets/DialogFont.h"

#include <algorithm>

namespace newmailpane {

namespace MailList {

QFont cellFont()
{
    // "MS Sans Serif" 8 bold was a narrow face: the dialog family narrowed to match, so
    // a column keeps the text it was sized for (a date with its seconds, an address).
    QFont f = pw::condensedCellFont();
    f.setBold(true);
    return f;
}

namespace {

// Cells are single lines: line breaks inside a sender or subject become blanks.
QString strSingleLine(QString text)
{
    // The pair is replaced first so that a CRLF gives one blank, not two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// Two invalid dates compare as 0 and so keep their order in the stable sort; a valid one against
// an invalid one gives 1 - 0 = 1.
int iCompareDates(const QDateTime &a, const QDateTime &b)
{
    // Texts that are no date sort before every date.
    if (!a.isValid() || !b.isValid())
        return int(a.isValid()) - int(b.isValid());
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

MailListModel::MailListModel(const PopupIcons::IconCollection &images, QObject *parent)
    : QAbstractTableModel(parent), m_images(images), m_cellFont(cellFont())
{
}

// A column's number is its place in m_columns plus 1, so columns must be added in the order of
// EColumn for the col constants to fit.
void MailListModel::addColumn(const GridColumn &column)
{
    const int at = columnCount();
    beginInsertColumns({}, at, at);
    m_columns.push_back(column);
    endInsertColumns();
}

void MailListModel::setHeaderImage(int col, int image)
{
    if (column(col).iHeaderImage == image)
        return;
    column(col).iHeaderImage = image;
    Q_EMIT headerDataChanged(Qt::Horizontal, col - 1, col - 1);
}

// With no rows the range announced to the views would end before it starts, hence the early
// return. Adding 3 rows to 5 announces 5 to 7.
void MailListModel::appendRows(std::vector<GridRow> rows)
{
    if (rows.empty())
        return;
    const int at = rowCount();
    beginInsertRows({}, at, at + static_cast<int>(rows.size()) - 1);
    m_rows.insert(m_rows.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    endInsertRows();
}

// The result is kept in the row, even an invalid one, so a text is read at most once. The
// reference points into the row and does not outlast a sort or an append.
const QDateTime &MailListModel::dtReceived(const GridRow &row)
{
    // Reading a date is slow next to everything else a row needs, and only sorting
    // by date needs it.
    if (!row.dtReceived)
        row.dtReceived = pw::dateTimeFromText(row.record.strReceived);
    return *row.dtReceived;
}

// Row numbers outside 1 to rowCount() throw through at(). Columns without text, such as the
// picture columns, give an empty string.
QString MailListModel::strCellText(int r, int col) const
{
    const GridRow &gr = row(r);
    switch (col) {
    case colFrom:
        return strSingleLine(gr.record.strFrom);
    case colSubject:
        return strSingleLine(gr.record.strSubject);
    case colReceived:
        // The text is the system's date-and-time text already.
        return strSingleLine(gr.record.strReceived);
    case colRead:
        return QStringLiteral("NOTREAD");
    case colID:
        return QString::number(gr.iID);
    case colMsgID:
        return gr.record.strMsgID;
    case colBody:
        return gr.record.strBody;
    default:
        return {};
    }
}

// The position in the image list, 0 for no picture. It serves both for drawing and as the key of
// an icon sort.
int MailListModel::iCellImage(const GridRow &row, int col) const
{
    if (col == colUrgency)
        return row.iUrgencyImage;
    if (col == colAttach)
        return row.iAttachImage;
    return 0;
}

// Sorts a list of row positions first and moves the rows only afterwards, because the comparison
// reads m_rows and texts by their old positions. Any order other than Descending sorts ascending,
// None included.
void MailListModel::vSort(int col, ESortOrder order)
{
    const ESortType type = column(col).sortType;
    // Text keys are taken once, before the rows move.
    std::vector<QString> texts;
    if (type == ESortType::Text) {
        texts.reserve(m_rows.size());
        for (int r = 1; r <= rowCount(); ++r)
            texts.push_back(strCellText(r, col));
    }
    auto compare = [&](std::size_t ia, std::size_t ib) {
        switch (type) {
        case ESortType::Icon:
            // Rows sort by image number: ascending puts cells without a picture (0) first, then 6,
            // then 7.
            return iCellImage(m_rows[ia], col) - iCellImage(m_rows[ib], col);
        case ESortType::Date:
            return iCompareDates(dtReceived(m_rows[ia]), dtReceived(m_rows[ib]));
        case ESortType::Text:
            break;
        }
        return QString::compare(texts[ia], texts[ib], Qt::CaseInsensitive);
    };
    std::vector<std::size_t> sequence(m_rows.size());
    for (std::size_t i = 0; i < sequence.size(); ++i)
        sequence[i] = i;
    // Descending turns the test round instead of reversing the result, so equal rows keep their
    // order both ways. Sorting by subject and then by sender leaves each sender's subjects in
    // order.
    std::stable_sort(sequence.begin(), sequence.end(), [&](std::size_t ia, std::size_t ib) {
        const int c = compare(ia, ib);
        return order == ESortOrder::Descending ? c > 0 : c < 0;
    });

    Q_EMIT layoutAboutToBeChanged();
    std::vector<GridRow> sorted;
    sorted.reserve(m_rows.size());
    // Each position occurs once in the sequence, so no row is moved from twice.
    for (std::size_t i : sequence)
        sorted.push_back(std::move(m_rows[i]));
    m_rows = std::move(sorted);
    // The grid keeps no selection or current cell across a sort.
    const QModelIndexList persistent = persistentIndexList();
    // Maps every persistent index to an invalid one; Qt needs both lists to have the same length.
    changePersistentIndexList(persistent, QModelIndexList(persistent.size()));
    Q_EMIT layoutChanged();
}

// A table's cells have no children, so a valid parent must give 0.
int MailListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rowCount();
}

int MailListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columnCount();
}

QVariant MailListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int r = index.row() + 1;
    const int col = index.column() + 1;
    const GridRow &gr = row(r);
    switch (role) {
    case Qt::DisplayRole:
        return strCellText(r, col);
    case Qt::DecorationRole:
        if (col == colUrgency || col == colAttach) {
            // A null picture becomes an empty QVariant, which the delegate does not draw.
            const QPixmap &pm = m_images.image(iCellImage(gr, col));
            return pm.isNull() ? QVariant() : QVariant(pm);
        }
        return {};
    // Reaches the delegate through initStyleOption, which puts it into the option's font.
    case Qt::FontRole:
        if (col == colFrom || col == colSubject || col == colReceived)
            return m_cellFont;
        return {};
    case Qt::ForegroundRole:
        if (col == colBody)
            return kBodyColour;
        return gr.foreColour.isValid() ? QVariant(gr.foreColour) : QVariant();
    case Qt::BackgroundRole:
        return gr.backColour.isValid() ? QVariant(gr.backColour) : QVariant();
    default:
        return {};
    }
}

// Sections count from 0 here and index m_columns directly. Vertical headers get nothing.
QVariant MailListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    const GridColumn &c = m_columns[static_cast<std::size_t>(section)];
    switch (role) {
    case Qt::DisplayRole:
        return c.strHeader;
    case Qt::DecorationRole: {
        const QPixmap &pm = m_images.image(c.iHeaderImage);
        return pm.isNull() ? QVariant() : QVariant(pm);
    }
    default:
        return {};
    }
}

} // namespace MailList

} // namespace newmailpane
