// The POP3 reader and deleter of the main window.
#include "BrowserIcons.h"
#include "BrowserMessages.h"
#include "common/RegValue.h"
#include "common/modCheckBlackList.h"
#include "common/modEMailEncoding.h"
#include "common/modMessages.h"
#include "frmMailBoxView.h"
#include "frmWaitingBox.h"
#include "platform/DateTimeText.h"
#include "platform/MessageBox.h"
#include "platform/RuntimeError.h"

#include <QLocale>
#include <QTreeWidget>

using namespace BrowserMessages;
using namespace modPOP3Header;
using modPOP3Wait::kCrLf;

namespace {

QString strDecode(const QByteArray &text)
{
    return modEMailEncoding::strEMailDecode(text, modMessages::strDefaultEMailEncoding, QStringLiteral("default"));
}

// The row key of a TOP reply: everything after its status line.
QByteArray strHeaderKey(const QByteArray &reply)
{
    const qsizetype end = reply.indexOf("\r\n");
    return end < 0 ? QByteArray() : reply.mid(end + 2);
}

// Marks the window busy for one session; a close asked for meanwhile waits for it.
class BusyScope {
public:
    explicit BusyScope(bool &busy) : m_busy(busy), m_was(busy) { m_busy = true; }
    ~BusyScope() { m_busy = m_was; }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    bool &m_busy;
    bool m_was;
};

constexpr int kBoxStyle = pw::vbCritical | pw::vbOKOnly;

} // namespace

void frmMailBoxView::vPOP3Send(const QByteArray &line)
{
    WinSock.SendData(line + kCrLf);
}

bool frmMailBoxView::bStopping()
{
    if (!m_bStopRequested)
        return false;
    // Asked to end: the link goes without "Quit ", so the server keeps every message.
    WinSock.Close();
    iAbort = -1;
    return true;
}

void frmMailBoxView::vPOP3FailureEnd()
{
    // A dropped link keeps the server from removing anything this session marked.
    WinSock.Close();
    vUnloadWaitingBox();
}

bool frmMailBoxView::bPOP3Logon()
{
    m_waits.vTimeOut = [this] {
        vSetTopmost(false);
        pw::MsgBox(text(frmMailBoxView_strTimeOutWarning), kBoxStyle);
        vSetTopmost(true);
    };
    m_waits.vError = [this](int number, const QString &description) {
        vUnloadWaitingBox();
        if (!m_bStopRequested)
            pw::MsgBox(QStringLiteral("Error ") + QString::number(number) + QStringLiteral(": '") + description
                    + QLatin1Char('\''),
                kBoxStyle);
    };
    const auto userBox = [this] {
        vSetTopmost(false);
        pw::MsgBox(
            text(frmMailBoxView_strUserError_01) + strPOP3User + text(frmMailBoxView_strUserError_02), kBoxStyle);
        vSetTopmost(true);
        iAbort = -1;
    };
    const auto passwordBox = [this] {
        vSetTopmost(false);
        pw::MsgBox(strPOP3User + QStringLiteral(": ") + text(frmMailBoxView_strPasswordError), kBoxStyle);
        vSetTopmost(true);
        iAbort = -1;
    };
    // A line break in the name or password would smuggle another command in.
    if (modPOP3Wait::bHasLineBreak(strPOP3User)) {
        userBox();
        return false;
    }
    if (modPOP3Wait::bHasLineBreak(strPOP3Password)) {
        passwordBox();
        return false;
    }
    m_waits.vClear();
    WinSock.Close();
    WinSock.setRemoteHost(strPOP3Server);
    // A port that is no number fails the session without a box (raises); a number
    // outside 1..65535 is refused by the control as a connection error.
    WinSock.setRemotePort(RegValue::text(strPOP3Port).toLong());
    WinSock.Connect();
    if (!m_waits.WaitForOK() || bStopping())
        return false;
    vPOP3Send("USER " + strPOP3User.toUtf8());
    if (!m_waits.WaitForOK()) {
        if (!bStopping())
            userBox();
        return false;
    }
    if (bStopping())
        return false;
    vPOP3Send("PASS " + strPOP3Password.toUtf8());
    if (!m_waits.WaitForOK()) {
        if (!bStopping())
            passwordBox();
        return false;
    }
    return !bStopping();
}

void frmMailBoxView::vReadPOP3Box()
{
    const BusyScope busy(m_bBusy);
    for (int pass = 1; pass <= kMaxReadPasses; ++pass) {
        // The last pass deletes nothing and lists what is there.
        if (vReadPOP3Pass(pass < kMaxReadPasses) != PassEnd::Restart)
            return;
    }
}

frmMailBoxView::PassEnd frmMailBoxView::vReadPOP3Pass(bool bMayDelete)
{
    lvwDB->clear();
    bool bRestart = false;
    vSetTopmost(false);
    vShowWaitingBox();
    try {
        if (!bPOP3Logon()) {
            vPOP3FailureEnd();
            return PassEnd::Failed;
        }
        m_waits.strReplyBuffer.clear();
        vPOP3Send("LIST ");
        if (!m_waits.WaitForEndLIST() || bStopping()) {
            vPOP3FailureEnd();
            return PassEnd::Failed;
        }
        QList<QByteArray> astrReplyLines = iParseServerString(m_waits.strReplyBuffer);
        const long lMsgCount = astrReplyLines.size() - 2;
        if (lMsgCount < 1) {
            vPOP3Send("Quit ");
            m_waits.WaitForOK();
            WinSock.Close();
            vVoidMailBox();
            vUnloadWaitingBox();
            return PassEnd::Failed;
        }
        try {
            modCheckBlackList::vLoadBlackLists();
        } catch (const pw::RuntimeError &) {
            // A black-list setting that reads as no flag or number: no list is in use.
        }
        std::vector<MailRecord> aMessages(static_cast<std::size_t>(lMsgCount));
        for (long i = 1; i <= lMsgCount; ++i)
            aMessages[static_cast<std::size_t>(i - 1)].lSize = lGetMailSize(astrReplyLines[i]);

        for (long i = 1; i <= lMsgCount; ++i) {
            m_waits.strReplyBuffer.clear();
            vPOP3Send("TOP " + QByteArray::number(i) + " 0");
            if (!m_waits.WaitForEndLIST() || iAbort == -1 || bStopping()) {
                vPOP3FailureEnd();
                return PassEnd::Failed;
            }
            MailRecord &message = aMessages[static_cast<std::size_t>(i - 1)];
            message.strHeader = m_waits.strReplyBuffer;
            ParseMailHeader(message, iParseServerString(message.strHeader), true, kBoxStyle);

            if (bMayDelete && modCheckBlackList::bUseBlackList()) {
                // The address from the decoded From text.
                const QString address = modCheckBlackList::strExtractAddress(strDecode(message.strFrom));
                const QString subject = strDecode(message.strSubject);
                if (modCheckBlackList::bIsBlackListed(address, subject)) {
                    bRestart = true;
                    vPOP3Send("DELE " + QByteArray::number(i));
                    if (!m_waits.WaitForOK())
                        WinSock.pump(std::chrono::milliseconds(0));
                }
            }
        }
        vPOP3Send("Quit ");
        m_waits.WaitForOK();
        WinSock.Close();
        if (m_bStopRequested) {
            iAbort = -1;
            vUnloadWaitingBox();
            return PassEnd::Failed;
        }
        if (bRestart && iAbort != -1)
            return PassEnd::Restart;
        if (iAbort == -1) {
            vUnloadWaitingBox();
            return PassEnd::Failed;
        }
        lvwDB->setUpdatesEnabled(false);
        for (long i = 1; i <= lMsgCount; ++i)
            vAddPOP3Row(i, aMessages[static_cast<std::size_t>(i - 1)]);
        vApplySort();
        lvwDB->setUpdatesEnabled(true);
        vSetTopmost(true);
        vUnloadWaitingBox();
        return PassEnd::Listed;
    } catch (const pw::RuntimeError &) {
        // A size that is no number, or a setting changed by hand into one that does
        // not convert: the read fails.
        iAbort = -1;
        vPOP3FailureEnd();
        return PassEnd::Failed;
    }
}

void frmMailBoxView::vAddPOP3Row(long i, const MailRecord &message)
{
    auto *row = new QTreeWidgetItem();
    row->setIcon(colMark, BrowserIcons::smallIcon(1));
    const QLocale locale = QLocale::system();
    const QDate date = isZeroDate(message.dDate) ? QDate(1899, 12, 30) : message.dDate.date();
    row->setText(colDate,
        locale.toString(date, pw::dateTextFormat(locale)) + QLatin1Char(' ')
            + locale.toString(message.dDate.time(), locale.timeFormat(QLocale::ShortFormat)));
    row->setText(colFrom, strDecode(message.strFrom));
    row->setText(colSubject, strDecode(message.strSubject));
    row->setText(colSize, strSizeText(message.lSize));
    row->setTextAlignment(colSize, Qt::AlignRight | Qt::AlignVCenter);
    const QByteArray key = strHeaderKey(message.strHeader);
    row->setText(colKey, QString::fromUtf8(key));
    row->setText(colDateKey, strSerialText(dSerialDate(message.dDate)));
    row->setData(colMark, kNumberRole, QVariant::fromValue<qlonglong>(i));
    row->setData(colMark, kRawKeyRole, key);
    lvwDB->addTopLevelItem(row);
}

QByteArray frmMailBoxView::strTopKey(long n, bool &bSessionFailed)
{
    m_waits.strReplyBuffer.clear();
    vPOP3Send("TOP " + QByteArray::number(n) + " 0");
    if (m_waits.WaitForEndLIST())
        return strHeaderKey(m_waits.strReplyBuffer);
    if (m_waits.bRefused() && WinSock.State() == pw::Winsock::sckConnected) {
        // No such message (any more): the session itself is sound.
        iAbort = 0;
        return {};
    }
    bSessionFailed = true;
    return {};
}

long frmMailBoxView::lFindMessage(long m, const QByteArray &key, long &lCount)
{
    bool bFailed = false;
    if (strTopKey(m, bFailed) == key && !bFailed)
        return m;
    if (bFailed || bStopping())
        return -1;
    // Another client changed the mailbox since the read: look for the message.
    if (lCount < 0) {
        m_waits.strReplyBuffer.clear();
        vPOP3Send("LIST ");
        if (!m_waits.WaitForEndLIST())
            return -1;
        lCount = std::max<long>(0, iParseServerString(m_waits.strReplyBuffer).size() - 2);
    }
    for (long n = 1; n <= lCount; ++n) {
        if (n == m)
            continue;
        if (strTopKey(n, bFailed) == key && !bFailed)
            return n;
        if (bFailed || bStopping())
            return -1;
    }
    return 0;
}

void frmMailBoxView::vDeletePOP3Box()
{
    const BusyScope busy(m_bBusy);
    m_waits.vClear();
    vSetTopmost(false);
    vShowWaitingBox();
    if (!bPOP3Logon()) {
        iAbort = -1;
        vPOP3FailureEnd();
        return;
    }
    long lCount = -1; // the server's count, once it is needed
    bool bGone = false;
    for (int r = 0; r < lvwDB->topLevelItemCount(); ++r) {
        QTreeWidgetItem *row = lvwDB->topLevelItem(r);
        if (!row->isSelected())
            continue;
        if (m_bStopRequested)
            break;
        bool bDeleted = false;
        if (iAbort != -1) {
            const long m = row->data(colMark, kNumberRole).toLongLong();
            const long n = lFindMessage(m, row->data(colMark, kRawKeyRole).toByteArray(), lCount);
            if (n == 0) {
                // Removed by someone else meanwhile: nothing of it to delete.
                bGone = true;
                continue;
            }
            if (n > 0) {
                vPOP3Send("DELE " + QByteArray::number(n));
                bDeleted = m_waits.WaitForOK();
            }
        }
        if (!bDeleted && !m_bStopRequested) {
            iAbort = -1;
            pw::MsgBox(text(frmMailBoxView_strDeleteError), kBoxStyle);
        }
    }
    if (bStopping()) {
        vUnloadWaitingBox();
        return;
    }
    if (bGone)
        pw::MsgBox(text(frmMailBoxView_strDeleteError), kBoxStyle);
    vPOP3Send("Quit ");
    m_waits.WaitForOK();
    WinSock.Close();
    vSetTopmost(true);
    vUnloadWaitingBox();
}
