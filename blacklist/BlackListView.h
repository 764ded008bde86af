// A list view of black-list records in report form: the icon with an empty text, the
// address and the keywords. Drags carry no record: the window keeps what is dragged,
// the view only reports the press and the drop. A drag carries its window's token, and
// only drags with the view's own token are taken.
#pragma once

#include <QIcon>
#include <QPoint>
#include <QTreeWidget>

namespace shunbook {

// The drag's private format: drops from anywhere else are not taken.
inline constexpr auto kRecordMimeType = "application/x-postwarden-blacklist-record";

class BlackListView : public QTreeWidget {
    Q_OBJECT
public:
    explicit BlackListView(QWidget *parent = nullptr);

    // Appends a record (icon 1, empty own text).
    QTreeWidgetItem *addRecord(const QString &strEMail, const QString &strSubject);
    QString address(int row) const;
    QString keywords(int row) const;
    int count() const { return topLevelItemCount(); }
    // The row of the selected record, -1 when none is selected.
    int selectedRow() const;

    // The token of the window's drags: the data of the drag's private format.
    void setDragToken(const QByteArray &token) { m_dragToken = token; }
    const QByteArray &dragToken() const { return m_dragToken; }

    // Sorting by the address column, ascending, without regard to case.
    void vSort();
    void vUnsort();

Q_SIGNALS:
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    // The pointer moved far enough with a button held since a mouseDown.
    void dragWanted();
    void dragDropped();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QByteArray m_dragToken;
    // Drawn once: a list may hold tens of thousands of records.
    QIcon m_icon;
    QPoint m_pressPos;
    bool m_bPressed = false;
};

// The small icon of every record.
QIcon recordIcon();

} // namespace shunbook
