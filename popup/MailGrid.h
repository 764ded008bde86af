// The message grid: a table view whose cells keep to the row's first line (the base
// row height), with the body excerpt of each row drawn as a text block underneath.
#pragma once

#include "popup/MailListModel.h"

#include <QStyledItemDelegate>
#include <QTableView>

namespace newmailpane {

namespace MailList {

class MailCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    MailCellDelegate(int iBaseRowHeight, QObject *parent) : QStyledItemDelegate(parent), m_iBase(iBaseRowHeight) { }
    void setBaseRowHeight(int height) { m_iBase = height; }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    int m_iBase;
};

class MailGrid : public QTableView {
    Q_OBJECT
public:
    explicit MailGrid(QWidget *parent = nullptr);

    void setMailModel(MailListModel *model);
    MailListModel *mailModel() const { return m_model; }

    void setBaseRowHeight(int height);
    int baseRowHeight() const { return m_iBaseRowHeight; }

    // The body column is shown as each row's text block, not as a column.
    void setBodyShown(bool shown);
    bool bodyShown() const { return m_bBodyShown; }

    // Width and visibility of a grid column (from 1).
    void setColumnWidthPx(int col, int width);
    void setColumnVisible(int col, bool visible);

    // Pixels the text needs in the body column, word-wrapped; 0 for "".
    int iBodyTextHeight(const QString &text) const;
    // Gives every row the height the model holds for it.
    void vApplyRowHeights();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect bodyRect(int row) const;

    MailListModel *m_model = nullptr;
    // Before the delegate, which the constructor builds with it.
    int m_iBaseRowHeight = 18;
    MailCellDelegate *m_delegate = nullptr; // a child of the grid
    bool m_bBodyShown = false;
};

} // namespace MailList

} // namespace newmailpane
