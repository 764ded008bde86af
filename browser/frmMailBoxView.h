// The browser's main window: the messages of one profile's mailbox in a list, with
// the commands to delete them, to show a header and to add a sender to a black list.
// The readers and deleters of the three mailbox kinds are members, as the window's
// commands and the waiting box go with them.
#pragma once

#include "common/POP3Client.h"
#include "common/modPOP3Header.h"
#include "platform/net/Winsock.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <memory>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace boxglance {

class frmEditItem;
class frmWaitingBox;
struct frmSMAPI;

class frmMailBoxView : public QWidget {
    Q_OBJECT
public:
    // strCommandLine: the program's arguments joined by blanks.
    explicit frmMailBoxView(const QString &strCommandLine, QWidget *parent = nullptr);
    ~frmMailBoxView() override;

    // The window's load: the profile, the texts, the list and the first read. The
    // window is unloaded (closed) when the load ends without a mailbox to show.
    void Form_Load();

    // Number of the profile shown; -1 while none is chosen.
    std::int16_t ConfNum = -1;
    // Target of the add-record dialog: true the local list, false the shared file.
    bool bAddToLL = true;
    // -1 once a read, a delete or the socket failed, or the mailbox was empty.
    int iAbort = 0;
    QString strPOP3Server;
    QString strPOP3Port;
    QString strPOP3User;
    QString strPOP3Password;

    // The list's columns, from 0 (m_iSortColumn counts from 1, 0 being no sort). colKey
    // and colDateKey stay hidden: the row's key and the date as a number to sort by.
    enum EColumn { colMark, colDate, colFrom, colSubject, colSize, colKey, colDateKey, iColumnCount };
    // Item data of a row: the message number it was read under (POP3). A POP3 row's
    // key (colKey) is the raw header bytes, kept once: Show header reads them and the
    // delete compares them with the server's.
    static constexpr int kNumberRole = Qt::UserRole;
    // An Exchange row's file (a pw::mailstore::MessageEntry on colKey): its path and
    // identity, so that the delete removes exactly the file the row was read from.
    static constexpr int kFileRole = Qt::UserRole + 1;

    QTreeWidget *lvwDB = nullptr;
    QPushButton *keyAdd2LL = nullptr;
    QPushButton *keyAdd2SL = nullptr;
    QPushButton *keyDeleteMail = nullptr;
    QPushButton *keyViewHeader = nullptr;
    QPushButton *keyClose = nullptr;
    pw::Winsock WinSock;

    static constexpr int HelpContextID = 21230;

    void vEnableControls(bool bEnable);
    void vCloseForm();

    void vReadPOP3Box();
    void vDeletePOP3Box();
    void vReadCDOBox(const QString &strProfile, const QString &strFolderID, const QString &strConfName);
    void vDeleteCDOBox(const QString &strProfile, const QString &strFolderID, const QString &strConfName);
    void vReadLocalMAPIBox(
        const QString &strProfile, const QString &strPassword, const QString &strConfName, bool bRemoteMode);
    void vDeleteLocalMAPIBox(
        const QString &strProfile, const QString &strPassword, const QString &strConfName, bool bRemoteMode);

    void keyDeleteMail_Click();
    void keyViewHeader_Click();
    void lvwDB_ColumnClick(int iColumn); // from 1
    void keyClose_Click();
    void keyAdd2LL_Click();
    void keyAdd2SL_Click();

    // SIGTERM, SIGINT, SIGHUP: a running read or delete ends at its next reply, then
    // the window closes.
    void vEndRequested();

    // The size of a LIST scan line: the text after its first blank.
    static std::int32_t lGetMailSize(const QByteArray &line);
    // The size as shown: right-aligned in nine characters.
    static QString strSizeText(qint64 size);
    // A date as a serial day number (days since 30 December 1899, the time as fraction).
    static double dSerialDate(const QDateTime &value);
    static QString strSerialText(double serial);

    // A server that keeps offering deleted messages must not keep the browser
    // re-reading: after this many passes what is there is listed.
    static constexpr int kMaxReadPasses = 5;

    bool isTopmost() const { return m_bTopmost; }
    frmWaitingBox *waitingBox() const;
    frmEditItem *editItem() const;
    void setReplyTimeout(std::chrono::milliseconds t) { m_pop3.waits().setReplyTimeout(t); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void vSetTopmost(bool bTopmost);
    void vShowWaitingBox();
    void vUnloadWaitingBox();
    void vAdvanceAnimation(std::int16_t &iIconFrame);
    void vSetupColumns(int iServerType);
    void vApplySort();
    void vShowAddDialog();
    int iServerType() const;
    void vHelp();
    // "No messages in this mailbox.", outside the topmost band; the browser then closes.
    void vVoidMailBox();

    // POP3.
    enum class PassEnd { Listed, Restart, Failed };
    PassEnd vReadPOP3Pass(bool bMayDelete);
    // Connect, greeting, USER and PASS, with their boxes; false after a failure.
    bool bPOP3Logon();
    bool bStopping();
    void vPOP3FailureEnd();
    void vPOP3ErrorBox(int number, const QString &description);
    // The number under which the message of the row's key is on the server now; 0
    // when it is there no more, -1 when the session failed.
    long lFindMessage(long m, const QByteArray &key, long lCount);
    QByteArray strTopKey(long n, bool &bSessionFailed);
    // The row takes the record's header bytes as its key.
    void vAddPOP3Row(long i, modPOP3Header::MailRecord &message);

    // Exchange.
    // Signs the form's session on and fetches the whole Inbox.
    void vMAPISignOnAndFetch(const QString &strProfile, const QString &strPassword, bool bRemoteMode);
    void vExchangeFailure(const QString &strConfName, long lNumber, const QString &strText);
    QTreeWidgetItem *vAddExchangeRow(int k, bool bUnread);

    QString m_strCommandLine;
    POP3Client::Session m_pop3{WinSock, iAbort};
    QPointer<frmWaitingBox> m_waitingBox;
    QPointer<frmEditItem> m_editItem;
    std::unique_ptr<frmSMAPI> m_frmSMAPI;
    std::int16_t m_iCDOIconFrame = 0;
    std::int16_t m_iMAPIIconFrame = 0;
    bool m_bTopmost = false;
    bool m_bBusy = false;
    bool m_bStopRequested = false;
    int m_iSortColumn = 0; // from 1; 0: not sorted
    bool m_bSortDescending = false;
    QString m_strHelpFile;
};

} // namespace boxglance
