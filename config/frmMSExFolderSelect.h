// The folder picker: logs on to the caller's mail profile, shows every information
// store and its folders as a tree and hands the chosen folder to the caller.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QSet>
#include <array>
#include <functional>
#include <memory>

class QPushButton;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace pw::cdo {
class Folder;
class FolderCollection;
class Session;
} // namespace pw::cdo

namespace setupdesk {

class frmExchangeConnect;

class frmMSExFolderSelect : public QDialog {
    Q_OBJECT

public:
    explicit frmMSExFolderSelect(QWidget *parent = nullptr);
    ~frmMSExFolderSelect() override;

    // Connects and fills the tree; false when it reported a failure and is closed.
    bool Form_Load();

    // Shows the picker modal over its caller, which leaves the topmost band and is
    // disabled meanwhile; whatever happens inside, the caller comes back usable.
    static void vPickOver(QWidget &caller, const std::function<void(bool)> &setTopmost);

    // 15 decimal digits.
    QString strRandomKey();

    void keySelect_Click();
    // The node with this key becomes the selected one, as a click on it does.
    bool clickNode(const QString &strKey);

    QTreeWidget *tree() const { return m_tvExchangeFoldersList; }
    const QString &selectedKey() const { return m_strSelectedKey; }

    // The fetch of sub-folder j (from 1) of a collection: GetFirst, then GetNext.
    // Tests replace it to make a sub-folder unreadable, which Maildir folders never are.
    using FolderFetch = std::function<std::shared_ptr<pw::cdo::Folder>(pw::cdo::FolderCollection &, long)>;
    void setFolderFetch(FolderFetch fetch) { m_fetch = std::move(fetch); }

    // The waiting window while the load runs (nullptr otherwise).
    frmExchangeConnect *waitingWindow() const { return m_waiting.get(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QString strExLogon(const QString &strProfile, const QString &strPassword);
    void vExLogoff();
    void vAddFolderNode(
        const std::shared_ptr<pw::cdo::Folder> &folder, const QString &strStoreID, QTreeWidgetItem *parent);
    QTreeWidgetItem *addNode(
        QTreeWidgetItem *parent, const QString &strKey, const QString &strText, int iPicture, int iSelectedPicture);
    void vCloseWaiting();
    void vUnhook();

    QTreeWidget *m_tvExchangeFoldersList = nullptr;
    std::array<QPixmap, 7> m_ExhangeFolderIcons;
    QStatusBar *m_StatusBar1 = nullptr;
    QPushButton *m_keySelect = nullptr;
    std::unique_ptr<frmExchangeConnect> m_waiting;
    std::shared_ptr<pw::cdo::Session> m_session;
    QString m_strSelectedKey = QStringLiteral("Root");
    QString m_strSelectedText;
    QSet<QString> m_keys;
    FolderFetch m_fetch;
    bool m_bHooked = false;
};

} // namespace setupdesk
