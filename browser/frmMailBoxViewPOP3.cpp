// The POP3 reader and deleter of the main window.
#include "browser/BrowserIcons.h"
#include "browser/BrowserMessages.h"
#include "browser/frmMailBoxView.h"
#include "browser/frmWaitingBox.h"
#include "common/RegValue.h"
#include "common/modCheckBlackList.h"
#include "platform/boxes/MessageBox.h"
#include "platform/core/RuntimeError.h"
#include "platform/time/DateTimeText.h"

#include <QLocale>
#include <QTreeWidget>
#include <algorithm>

using namespace modPOP3Header;

namespace boxglance {

using namespace BrowserMessages;

namespace {

// The row key of a TOP reply (everything after its status line), cut from the reply
// itself, which holds no room beyond it afterwards: a listed header is kept once, as its
// row's key.
void vCutToHeaderKey(QByteArray &reply)
{
    reply.remove(0, reply.size() - headerOfReply(reply).size());
    reply.squeeze();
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

void frmMailBoxView::vPOP3ErrorBox(int number, const QString &description)
{
    vUnloadWaitingBox();
    if (!m_bStopRequested)
        pw::MsgBox(QStringLiteral("Error ") + QString::number(number) + QStringLiteral(": '") + description
                + QLatin1Char('\''),
            kBoxStyle);
}

bool frmMailBoxView::bPOP3Logon()
{
    modPOP3Wait::ReplyWaits &waits = m_pop3.waits();
    waits.vTimeOut = [this] {
        vSetTopmost(false);
        pw::MsgBox(text(frmMailBoxView_strTimeOutWarning), kBoxStyle);
        vSetTopmost(true);
    };
    waits.vError = [this](int number, const QString &description) { vPOP3ErrorBox(number, description); };
    // Replies out of step: the link was dropped, as a reset by the server would.
    waits.vProtocolError = [this] {
        vPOP3ErrorBox(pw::Winsock::sckConnectionReset, pw::winsockErrorDescription(pw::Winsock::sckConnectionReset));
    };
    m_pop3.bStopping = [this] { return bStopping(); };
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
    // A port that is no number fails the session without a box (raises); a number
    // outside 1..65535 is refused by the control as a connection error.
    const long port = RegValue::text(strPOP3Port).toLong();
    switch (m_pop3.eLogOn(strPOP3Server, port, strPOP3User, strPOP3Password)) {
    case POP3Client::LogOn::Done:
        return true;
    case POP3Client::LogOn::UserFailed:
        // Out of step is no refusal: its box has been shown.
        if (!bStopping() && !m_pop3.bProtocolError())
            userBox();
        return false;
    case POP3Client::LogOn::PasswordFailed:
        if (!bStopping() && !m_pop3.bProtocolError())
            passwordBox();
        return false;
    default:
        bStopping();
        return false;
    }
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
        QList<QByteArray> astrReplyLines;
        if (!bPOP3Logon() || !m_pop3.bList(astrReplyLines)) {
            vPOP3FailureEnd();
            return PassEnd::Failed;
        }
        const long lMsgCount = astrReplyLines.size() - 2;
        if (lMsgCount < 1) {
            if (!m_pop3.bQuit()) {
                vPOP3FailureEnd();
                return PassEnd::Failed;
            }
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
        astrReplyLines.clear();

        const bool bLoopDone = m_pop3.bHeaderLoop(lMsgCount, [&](long i, QByteArray &reply) {
            MailRecord &message = aMessages[static_cast<std::size_t>(i - 1)];
            message.strHeader = std::move(reply);
            ParseMailHeader(message, true, kBoxStyle);
            vCutToHeaderKey(message.strHeader);
            if (bMayDelete && modCheckBlackList::bUseBlackList()) {
                // The address from the decoded From text.
                const QString address = modCheckBlackList::strExtractAddress(strDecode(message.strFrom));
                const QString subject = strDecode(message.strSubject);
                if (modCheckBlackList::bIsBlackListed(address, subject)) {
                    bRestart = true;
                    return true;
                }
            }
            return false;
        });
        // Failed, stopped or out of step: no "Quit ", so the server commits nothing.
        if (!bLoopDone || !m_pop3.bQuit()) {
            vPOP3FailureEnd();
            return PassEnd::Failed;
        }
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
        for (long i = 1; i <= lMsgCount; ++i) {
            MailRecord &message = aMessages[static_cast<std::size_t>(i - 1)];
            vAddPOP3Row(i, message);
            message = MailRecord();
        }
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

void frmMailBoxView::vAddPOP3Row(long i, MailRecord &message)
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
    // The header's only copy: the hidden column's text is these bytes read as UTF-8.
    row->setData(colKey, Qt::DisplayRole, QVariant(std::move(message.strHeader)));
    row->setText(colDateKey, strSerialText(dSerialDate(message.dDate)));
    row->setData(colMark, kNumberRole, QVariant::fromValue<qlonglong>(i));
    lvwDB->addTopLevelItem(row);
}

QByteArray frmMailBoxView::strTopKey(long n, bool &bSessionFailed)
{
    QByteArray reply;
    if (m_pop3.bTop(n, reply))
        return headerOfReply(reply).toByteArray();
    const modPOP3Wait::ReplyWaits &waits = m_pop3.waits();
    if (waits.bRefused() && !waits.bProtocolError() && WinSock.State() == pw::Winsock::sckConnected) {
        // No such message (any more): the session itself is sound.
        iAbort = 0;
        return {};
    }
    bSessionFailed = true;
    return {};
}

long frmMailBoxView::lFindMessage(long m, const QByteArray &key, long lCount)
{
    bool bFailed = false;
    if (strTopKey(m, bFailed) == key && !bFailed)
        return m;
    if (bFailed || bStopping())
        return -1;
    // Another client changed the mailbox since the read: look for the message.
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
    vSetTopmost(false);
    vShowWaitingBox();
    // The listing first: each DELE is bound to its message by the listing's line for it.
    QList<QByteArray> lines;
    if (!bPOP3Logon() || !m_pop3.bList(lines)) {
        iAbort = -1;
        vPOP3FailureEnd();
        return;
    }
    long lCount = std::max<long>(0, lines.size() - 2); // the server's count
    lines.clear();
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
            const long n = lFindMessage(m, row->data(colKey, Qt::DisplayRole).toByteArray(), lCount);
            if (n == 0) {
                // Removed by someone else meanwhile: nothing of it to delete.
                bGone = true;
                continue;
            }
            if (n > 0)
                bDeleted = m_pop3.eDele(n) == POP3Client::Session::Dele::Accepted;
        }
        // Out of step: its box has been shown, and nothing more is asked of the server.
        if (m_pop3.bProtocolError()) {
            vPOP3FailureEnd();
            return;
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
    if (!m_pop3.bQuit()) {
        vPOP3FailureEnd();
        return;
    }
    vSetTopmost(true);
    vUnloadWaitingBox();
}

} // namespace boxglance
