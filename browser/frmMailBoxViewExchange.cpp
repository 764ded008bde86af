// The CDO and simple-MAPI readers and deleters of the main window.
#include "browser/BrowserIcons.h"
#include "browser/BrowserMessages.h"
#include "browser/frmMailBoxView.h"
#include "browser/frmSMAPI.h"
#include "browser/frmWaitingBox.h"
#include "common/modCheckBlackList.h"
#include "common/modExchange.h"
#include "platform/boxes/MessageBox.h"
#include "platform/core/RuntimeError.h"
#include "platform/mailstore/MailStoreCdo.h"
#include "platform/mailstore/MailStoreErrors.h"
#include "platform/time/DateTimeText.h"

#include <QFont>
#include <QLocale>
#include <QTreeWidget>
#include <cmath>
#include <vector>

namespace boxglance {

using namespace BrowserMessages;

namespace {

QString strShortDateTime(const QDateTime &value)
{
    const QLocale locale = QLocale::system();
    return locale.toString(value.date(), pw::dateTextFormat(locale)) + QLatin1Char(' ')
        + locale.toString(value.time(), locale.timeFormat(QLocale::ShortFormat));
}

// One cell read under its own guard: a field the mail system cannot give stays empty.
template <typename F> void vSetCell(QTreeWidgetItem *row, int column, F &&read)
{
    try {
        row->setText(column, read());
    } catch (const pw::RuntimeError &) {
    }
}

// UseBlackList read for each message; a value that is no flag counts as off.
bool bBlackListsOn()
{
    try {
        return modCheckBlackList::bUseBlackList();
    } catch (const pw::RuntimeError &) {
        return false;
    }
}

void vLoadLists()
{
    try {
        modCheckBlackList::vLoadBlackLists();
    } catch (const pw::RuntimeError &) {
        // A black-list setting that reads as no flag or number: no list is in use.
    }
}

// Logs the session on to the profile and opens the chosen folder's messages (the
// Inbox for an empty folder id); null when the folder cannot give any.
std::shared_ptr<pw::cdo::MessageCollection> objOpenMessages(
    pw::cdo::Session &session, const QString &strProfile, const QString &strFolderID)
{
    session.Logon(strProfile, QString(), false);
    const auto folder = modExchange::objOpenFolder(session, strFolderID);
    return folder ? folder->Messages() : nullptr;
}

// The files of the selected rows, each taken by the listed message that is its file: the
// same file at the same path, or, where that path no longer holds it, the same file that
// a mail client renamed since (new flags, new/ to cur/). A file put in the place of the
// one read, or another file of the same id, is never taken.
class SelectedFiles {
public:
    explicit SelectedFiles(const QTreeWidget &list)
    {
        for (int r = 0; r < list.topLevelItemCount(); ++r) {
            const QTreeWidgetItem *row = list.topLevelItem(r);
            if (!row->isSelected())
                continue;
            const QVariant file = row->data(frmMailBoxView::colKey, frmMailBoxView::kFileRole);
            Wanted wanted{row->text(frmMailBoxView::colKey), file.value<pw::mailstore::MessageEntry>(), false};
            wanted.bMoved = !pw::mailstore::isAtItsPath(wanted.file);
            m_wanted.push_back(std::move(wanted));
        }
    }

    bool take(const pw::mailstore::MessageEntry &listed)
    {
        for (auto it = m_wanted.begin(); it != m_wanted.end(); ++it) {
            if (!pw::mailstore::isSameFile(it->file, listed) || it->file.id != listed.id)
                continue;
            if (it->file.path == listed.path || it->bMoved) {
                m_wanted.erase(it);
                return true;
            }
        }
        return false;
    }

    bool isEmpty() const { return m_wanted.empty(); }
    // The key of a row whose file was not met.
    QString strLeft() const { return m_wanted.empty() ? QString() : m_wanted.front().strKey; }

private:
    struct Wanted {
        QString strKey;
        pw::mailstore::MessageEntry file;
        bool bMoved;
    };

    std::vector<Wanted> m_wanted;
};

} // namespace

void frmMailBoxView::vVoidMailBox()
{
    vSetTopmost(false);
    pw::MsgBox(text(frmMailBoxView_strVoidMailBox), pw::vbInformation | pw::vbOKOnly);
    vSetTopmost(true);
    iAbort = -1;
}

void frmMailBoxView::vExchangeFailure(const QString &strConfName, long lNumber, const QString &strText)
{
    vSetTopmost(false);
    pw::MsgBox(modExchange::strCheckErrorText(strConfName, lNumber, strText), pw::vbCritical | pw::vbOKOnly);
    vSetTopmost(true);
    iAbort = -1;
}

QTreeWidgetItem *frmMailBoxView::vAddExchangeRow(int k, bool bUnread)
{
    auto *row = new QTreeWidgetItem();
    row->setText(colMark, bUnread ? QStringLiteral(" ") : QStringLiteral(" ."));
    row->setIcon(colMark, BrowserIcons::smallIcon(bUnread ? 1 : 2));
    if (bUnread) {
        QFont bold = lvwDB->font();
        bold.setBold(true);
        for (int c = 0; c < iColumnCount; ++c)
            row->setFont(c, bold);
    }
    row->setData(colMark, kNumberRole, QVariant::fromValue<qlonglong>(k));
    row->setTextAlignment(colSize, Qt::AlignRight | Qt::AlignVCenter);
    return row;
}

void frmMailBoxView::vReadCDOBox(const QString &strProfile, const QString &strFolderID, const QString &strConfName)
{
    vShowWaitingBox();
    lvwDB->clear();
    try {
        auto session = pw::cdo::Session::create();
        const auto messages = objOpenMessages(*session, strProfile, strFolderID);
        if (!messages) {
            vUnloadWaitingBox();
            vVoidMailBox();
            return;
        }
        vLoadLists();
        int k = 0;
        QList<QTreeWidgetItem *> rows;
        for (auto message = messages->GetFirst(); message; message = messages->GetNext()) {
            bool bDeleted = false;
            try {
                if (bBlackListsOn()
                    && modCheckBlackList::bIsBlackListed(message->Sender()->Address(), message->Subject())) {
                    message->Delete();
                    bDeleted = true;
                }
            } catch (const pw::RuntimeError &) {
                // The test or the deletion failed: the message is listed.
            }
            if (bDeleted)
                continue;
            ++k;
            QTreeWidgetItem *row = vAddExchangeRow(k, message->Unread());
            vSetCell(row, colDate, [&] { return strShortDateTime(message->TimeSent()).trimmed(); });
            vSetCell(row, colFrom, [&] {
                const auto sender = message->Sender();
                return (sender->Name() + QStringLiteral(" <") + sender->Address() + QStringLiteral(">")).trimmed();
            });
            vSetCell(row, colSubject, [&] { return message->Subject().trimmed(); });
            vSetCell(row, colSize, [&] { return strSizeText(message->Size()); });
            vSetCell(row, colKey, [&] { return (message->ID() + QLatin1Char(':') + message->StoreID()).trimmed(); });
            vSetCell(row, colDateKey, [&] { return strSerialText(dSerialDate(message->TimeSent())); });
            row->setData(colKey, kFileRole, QVariant::fromValue(message->File()));
            rows << row;
            vAdvanceAnimation(m_iCDOIconFrame);
        }
        lvwDB->addTopLevelItems(rows);
        vApplySort();
        vUnloadWaitingBox();
        vSetTopmost(true);
        if (k == 0) {
            vVoidMailBox();
        }
    } catch (const pw::RuntimeError &error) {
        vUnloadWaitingBox();
        vExchangeFailure(strConfName, error.number(), modExchange::strStandardErrorText(error));
    }
}

void frmMailBoxView::vDeleteCDOBox(const QString &strProfile, const QString &strFolderID, const QString &strConfName)
{
    vShowWaitingBox();
    try {
        auto session = pw::cdo::Session::create();
        const auto messages = objOpenMessages(*session, strProfile, strFolderID);
        if (!messages) {
            vVoidMailBox();
            return;
        }
        // Each selected row deletes the file it was read from, found among the messages
        // of the folder listed: not another file of the same id (in new/ beside cur/, or
        // in another folder of the store), nor a file that took its name since.
        SelectedFiles selected(*lvwDB);
        for (auto message = messages->GetFirst(); message && !selected.isEmpty(); message = messages->GetNext()) {
            if (selected.take(message->File()))
                message->Delete();
        }
        if (!selected.isEmpty())
            throw pw::mailstore::cdoError({pw::mailstore::Failure::NotFound,
                                              QStringLiteral("no message %1 in the folder").arg(selected.strLeft())},
                pw::cdo::progId);
        vUnloadWaitingBox();
    } catch (const pw::RuntimeError &error) {
        vUnloadWaitingBox();
        vExchangeFailure(strConfName, error.number(), modExchange::strStandardErrorText(error));
    }
}

void frmMailBoxView::vMAPISignOnAndFetch(const QString &strProfile, const QString &strPassword, bool bRemoteMode)
{
    pw::smapi::MAPISession &objMAPISess = m_frmSMAPI->objMAPISess;
    pw::smapi::MAPIMessages &objMAPIMess = m_frmSMAPI->objMAPIMess;
    objMAPISess.setUserName(strProfile);
    // Stored enciphered: the session gets the password itself.
    objMAPISess.setPassword(modExchange::strSessionPassword(strPassword));
    objMAPISess.setLogonUI(false);
    objMAPISess.setDownloadMail(bRemoteMode);
    objMAPISess.SignOn();
    objMAPIMess.setSessionID(objMAPISess.SessionID());
    objMAPIMess.setFetchUnreadOnly(false);
    objMAPIMess.Fetch();
}

void frmMailBoxView::vReadLocalMAPIBox(
    const QString &strProfile, const QString &strPassword, const QString &strConfName, bool bRemoteMode)
{
    vShowWaitingBox();
    lvwDB->clear();
    if (!m_frmSMAPI)
        m_frmSMAPI = std::make_unique<frmSMAPI>();
    pw::smapi::MAPISession &objMAPISess = m_frmSMAPI->objMAPISess;
    pw::smapi::MAPIMessages &objMAPIMess = m_frmSMAPI->objMAPIMess;
    try {
        vMAPISignOnAndFetch(strProfile, strPassword, bRemoteMode);
        if (objMAPIMess.MsgCount() == 0) {
            objMAPISess.SignOff();
            vUnloadWaitingBox();
            vVoidMailBox();
            return;
        }
        vLoadLists();
        // From the last message down: a deletion moves only the messages already walked.
        for (long i = objMAPIMess.MsgCount() - 1; i >= 0; --i) {
            objMAPIMess.setMsgIndex(i);
            if (bBlackListsOn()
                && modCheckBlackList::bIsBlackListed(
                    modExchange::strStripAddrType(objMAPIMess.MsgOrigAddress()), objMAPIMess.MsgSubject()))
                objMAPIMess.Delete(0);
        }
        QList<QTreeWidgetItem *> rows;
        const long lCount = objMAPIMess.MsgCount();
        for (long i = 0; i < lCount; ++i) {
            objMAPIMess.setMsgIndex(i);
            QTreeWidgetItem *row = vAddExchangeRow(static_cast<int>(i + 1), !objMAPIMess.MsgRead());
            const QDateTime received
                = QDateTime::fromString(objMAPIMess.MsgDateReceived(), QStringLiteral("yyyy/MM/dd HH:mm"));
            row->setText(colDate, strShortDateTime(received));
            row->setText(colFrom,
                objMAPIMess.MsgOrigDisplayName() + QStringLiteral(" <")
                    + modExchange::strStripAddrType(objMAPIMess.MsgOrigAddress()) + QStringLiteral(">"));
            row->setText(colSubject, objMAPIMess.MsgSubject());
            row->setText(colSize, QStringLiteral("n/a"));
            row->setText(colKey, objMAPIMess.MsgID());
            row->setText(colDateKey, QString::number(std::round(dSerialDate(received)), 'f', 0));
            row->setData(colKey, kFileRole, QVariant::fromValue(objMAPIMess.MsgFile()));
            rows << row;
            vAdvanceAnimation(m_iMAPIIconFrame);
        }
        lvwDB->addTopLevelItems(rows);
        vApplySort();
        objMAPISess.SignOff();
        vUnloadWaitingBox();
        vSetTopmost(true);
    } catch (const pw::RuntimeError &error) {
        vUnloadWaitingBox();
        m_frmSMAPI.reset();
        vExchangeFailure(strConfName, error.number(), modExchange::strStandardErrorText(error));
    }
}

void frmMailBoxView::vDeleteLocalMAPIBox(
    const QString &strProfile, const QString &strPassword, const QString &strConfName, bool bRemoteMode)
{
    vShowWaitingBox();
    if (!m_frmSMAPI)
        m_frmSMAPI = std::make_unique<frmSMAPI>();
    pw::smapi::MAPISession &objMAPISess = m_frmSMAPI->objMAPISess;
    pw::smapi::MAPIMessages &objMAPIMess = m_frmSMAPI->objMAPIMess;
    try {
        vMAPISignOnAndFetch(strProfile, strPassword, bRemoteMode);
        if (objMAPIMess.MsgCount() == 0) {
            vVoidMailBox();
        } else {
            // One pass over the mailbox: each selected row deletes the file it was read
            // from, never another message of the same identifier.
            SelectedFiles selected(*lvwDB);
            for (long j = objMAPIMess.MsgCount() - 1; j >= 0 && !selected.isEmpty(); --j) {
                objMAPIMess.setMsgIndex(j);
                if (selected.take(objMAPIMess.MsgFile()))
                    objMAPIMess.Delete(0);
            }
            if (!selected.isEmpty())
                throw pw::mailstore::mapiError(
                    {pw::mailstore::Failure::NotFound,
                        QStringLiteral("no message %1 in the Inbox").arg(selected.strLeft())},
                    QStringLiteral("MAPIMessages"));
        }
        objMAPISess.SignOff();
        m_frmSMAPI.reset();
    } catch (const pw::RuntimeError &error) {
        m_frmSMAPI.reset();
        vExchangeFailure(strConfName, error.number(), modExchange::strStandardErrorText(error));
    }
}

} // namespace boxglance
