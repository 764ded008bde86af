// The new-mail pop-up window: lists the messages a check stored for one profile,
// animates its icon, repeats the alarm while open and records what it listed when
// it closes.
#pragma once

#include "popup/MailGrid.h"
#include "popup/PopupIcons.h"
#include "popup/PopupMessages.h"

#include <QWidget>
#include <array>
#include <chrono>
#include <cstdint>

class QFrame;
class QLabel;
class QPushButton;
class QTimer;

namespace newmailpane {

class TMPview : public QWidget {
    Q_OBJECT
public:
    // strCommandLine: the program's whole command line, the profile number.
    explicit TMPview(const QString &strCommandLine, QWidget *parent = nullptr);
    ~TMPview() override;

    // The window's start: texts, settings, grid, then the stored messages. Shows the
    // window.
    void Form_Load();

    // One tick of the icon timer: next icon frame, and the alarm when it is due.
    void IconTimer_ThatTime();
    // Plays a wave file, retrying a failed play with one-second pauses.
    void Play(const QString &strWAV);

    // True once the window has been unloaded (closed, its identifiers recorded).
    bool isUnloaded() const { return m_bUnloaded; }

    void keyRunEMail_Click();
    void keyClose_Click();

    // Sorts by the clicked column (from 1).
    void objMailList_ColumnClick(int iColumn);

    std::int16_t iProfNum = 0;
    std::int16_t iAlarmInterval = 100;
    // The pause after each failed play; tests shorten it.
    std::chrono::milliseconds playPause{1000};
    bool bIsExtDangerous = false;
    int iIDCol = 0;

    // The window's controls.
    MailList::MailGrid *objMailList = nullptr;
    PopupIcons::IconCollection objIconCollection;
    QFrame *fraFrame = nullptr;
    QLabel *lblLabel = nullptr;
    QPushButton *keyRunEMail = nullptr;
    QPushButton *keyClose = nullptr;
    QLabel *imgCorner = nullptr;
    std::array<QIcon, 4> NewIcon;
    QTimer *IconTimer = nullptr;

    const PopupMessages::PopupTable &messages() const { return m_messages; }
    MailList::MailListModel *mailModel() const { return m_model; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void vLoadInterface();
    void vSetupGrid();
    void vReadStore();
    void vShowDangerWarning();
    void vAddMessageRow(const modTMPStore::TMPRecord &record);
    // Hands the rows added since the last call to the grid.
    void vFlushRows();
    void vSaveShownIDs();
    void vSetTopmost(bool bTopmost);
    // Opens the window where no other profile's pop-up hides it.
    void vPlaceWindow();

    QString m_strCommandLine;
    PopupMessages::PopupTable m_messages;
    MailList::MailListModel *m_model = nullptr;
    std::vector<MailList::GridRow> m_pendingRows;
    std::int16_t m_iServerType = 0;
    std::int16_t m_iIconIndex = 0;
    std::int16_t m_iTickCount = 0;
    bool m_bUnloaded = false;
};

} // namespace newmailpane
