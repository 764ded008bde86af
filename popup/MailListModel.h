// The rows and columns of the pop-up's message grid: what each cell holds, its
// colours and font, and sorting by one column.
#pragma once

#include "common/modTMPStore.h"
#include "popup/PopupIcons.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <optional>
#include <vector>

namespace newmailpane {

namespace MailList {

// Grid columns, numbered from 1 in the order they are created.
enum EColumn : int {
    colGroup1 = 1,
    colGroup2,
    colGroup3,
    colUrgency,
    colAttach,
    colFrom,
    colSubject,
    colReceived,
    colRead,
    colID,
    colMsgID,
    colBody,
};

enum class ESortType { Text, Icon, Date };
enum class ESortOrder { None, Ascending, Descending };

struct GridColumn {
    QString strKey;
    QString strHeader;
    int iHeaderImage = 0;
    int iWidth = 0; // pixels; 0 for the grid's default width
    bool bVisible = true;
    ESortType sortType = ESortType::Text;
    ESortOrder lastSort = ESortOrder::None;
};

struct GridRow {
    modTMPStore::TMPRecord record;
    // The received text read as a date, once it is needed (invalid: no date).
    mutable std::optional<QDateTime> dtReceived;
    int iUrgencyImage = 0;
    int iAttachImage = 0;
    int iID = 0; // number of the row in the order it was added
    int iHeight = 0; // pixels
    QColor foreColour; // invalid: the grid's default
    QColor backColour;
};

// The cell font of the sender, subject and date columns.
QFont cellFont();
// Text of the body excerpt.
inline const QColor kBodyColour(0, 0, 128);
// Colours of a row with a dangerous attachment.
inline const QColor kDangerForeColour(255, 0, 0);
inline const QColor kDangerBackColour(255, 255, 192);

class MailListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit MailListModel(const PopupIcons::IconCollection &images, QObject *parent = nullptr);

    void addColumn(const GridColumn &column);
    int columnCount() const { return static_cast<int>(m_columns.size()); }
    GridColumn &column(int col) { return m_columns.at(static_cast<std::size_t>(col - 1)); }
    const GridColumn &column(int col) const { return m_columns.at(static_cast<std::size_t>(col - 1)); }
    void setHeaderImage(int col, int image);

    // Appends rows at the end, in order.
    void appendRows(std::vector<GridRow> rows);
    int rowCount() const { return static_cast<int>(m_rows.size()); }
    const GridRow &row(int r) const { return m_rows.at(static_cast<std::size_t>(r - 1)); }
    void setRowHeight(int r, int height) { m_rows.at(static_cast<std::size_t>(r - 1)).iHeight = height; }

    // The text of a cell (rows and columns from 1), as the grid holds it.
    QString strCellText(int r, int col) const;

    // Stable sort of the rows by one column with that column's sort type.
    void vSort(int col, ESortOrder order);

    int rowCount(const QModelIndex &parent) const override;
    int columnCount(const QModelIndex &parent) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The row's received text read as a date and time.
    static const QDateTime &dtReceived(const GridRow &row);

private:
    int iCellImage(const GridRow &row, int col) const;

    PopupIcons::IconCollection m_images; // a shared copy: the model may outlive the window's members
    std::vector<GridColumn> m_columns;
    std::vector<GridRow> m_rows;
    QFont m_cellFont;
};

} // namespace MailList

} // namespace newmailpane
