#include "checkers/smapi/modMAPICheck.h"

#include "checkers/run/CheckerRun.h"
#include "common/Misc.h"
#include "common/Settings.h"
#include "common/modCheckBlackList.h"
#include "common/modKnownIDs.h"
#include "common/modRegistryAccess.h"
#include "platform/boxes/MessageBox.h"
#include "platform/core/RuntimeError.h"
#include "platform/core/SingleInstance.h"
#include "platform/files/SafeRewrite.h"
#include "platform/mailstore/MailStoreErrors.h"
#include "platform/time/DateTimeText.h"

#include <memory>

using namespace modRegistryAccess;

namespace xchgsentry {

namespace modMAPICheck {

namespace {

void vShowCheckError(const QString &strConfName, const pw::RuntimeError &error)
{
    pw::MsgBox(strCheckErrorText(strConfName, error.number(), error.description()),
        pw::vbSystemModal | pw::vbCritical | pw::vbOKOnly);
}

// The control's "YYYY/MM/DD HH:MM" as the system's date-and-time text.
QString strReceivedText(const QString &strDate)
{
    const QDateTime received = QDateTime::fromString(strDate, QStringLiteral("yyyy/MM/dd HH:mm"));
    if (!received.isValid())
        throw pw::RuntimeError::typeMismatch();
    return pw::dateTimeText(received.date(), received.time());
}

} // namespace

QString strCheckErrorText(const QString &strConfName, long lNumber, const QString &strDescription)
{
    return strConfName + QStringLiteral(":\n\r") + QString::number(lNumber) + QStringLiteral(": ") + strDescription;
}

void vWriteMAPIRecord(
    modTMPStore::TMPRecord &record, pw::smapi::MAPIMessages &objMessages, int &lCount, pw::LockedFile &file)
{
    record.strMsgID = objMessages.MsgID();
    record.iImportance = 1;
    record.bHasAttach = objMessages.AttachmentCount() > 0;
    record.strFrom
        = objMessages.MsgOrigDisplayName() + QStringLiteral(" <") + objMessages.MsgOrigAddress() + QStringLiteral(">");
    record.strSubject = objMessages.MsgSubject();
    record.strBody = QString();
    record.strReceived = strReceivedText(objMessages.MsgDateReceived());
    record.lSize = 0;
    record.bRead = false;
    record.bDangerous = false;
    modTMPStore::vWriteTMPRecord(QStringLiteral("<none>"), record, &file);
    ++lCount;
}

int vntCheckMAPIBox(frmSMAPI &form, const QString &strMAPIProfile, const QString &strPassword, bool bDownloadMail,
    const QString &strConfName, int iCheckMode, const QString &strStoreFile, const QString &strKnownIDFile)
{
    pw::smapi::MAPISession &objMAPISess = form.objMAPISess;
    pw::smapi::MAPIMessages &objMAPIMess = form.objMAPIMess;
    modKnownIDs::KnownIDList knownIDs(modKnownIDs::KnownIDRules::xchgsentry());
    try {
        knownIDs.vLoadKnownIDs(strKnownIDFile);
        // Unwinding closes the store file before the box appears; it keeps the lines
        // written before a failure.
        pw::LockedFile store = modTMPStore::openStoreForCheck(strStoreFile);
        int lCount = 0;

        objMAPISess.setUserName(strMAPIProfile);
        objMAPISess.setPassword(strSessionPassword(strPassword));
        objMAPISess.setLogonUI(false);
        objMAPISess.setDownloadMail(bDownloadMail);
        objMAPISess.SignOn();

        objMAPIMess.setSessionID(objMAPISess.SessionID());
        objMAPIMess.setFetchUnreadOnly(false);
        objMAPIMess.Fetch();
        const long m = objMAPIMess.MsgCount();
        if (m > 0) {
            modCheckBlackList::vLoadBlackLists();
            modTMPStore::TMPRecord record;
            const auto vCheckMessage = [&] {
                bool bBlackListed = false;
                if (modCheckBlackList::bUseBlackList())
                    bBlackListed = modCheckBlackList::bIsBlackListed(
                        strStripAddrType(objMAPIMess.MsgOrigAddress()), objMAPIMess.MsgSubject());
                if (bBlackListed) {
                    objMAPIMess.Delete(0);
                    return;
                }
                if (objMAPIMess.MsgRead())
                    return;
                if (iCheckMode != 0 && knownIDs.vntIsKnownID(objMAPIMess.MsgID()))
                    return;
                vWriteMAPIRecord(record, objMAPIMess, lCount, store);
            };
            // From the last message to the first: a deletion moves only the messages
            // already walked.
            for (long i = m - 1; i >= 0; --i) {
                pw::faultPoint("checker-message");
                objMAPIMess.setMsgIndex(i);
                try {
                    vCheckMessage();
                } catch (const pw::RuntimeError &error) {
                    // A mail client deleted the message, or moved it to another folder,
                    // since the fetch: it is no longer this Inbox's to report or delete.
                    // Its line is not begun before every field is read.
                    if (error.number() != pw::mailstore::mapInvalidMessage)
                        throw;
                }
            }
        }

        objMAPIMess.setSessionID(objMAPISess.SessionID());
        objMAPIMess.setFetchUnreadOnly(true);
        objMAPIMess.Fetch();
        const long lUnread = objMAPIMess.MsgCount();
        objMAPISess.SignOff();

        store.close();
        if (iCheckMode != 0)
            knownIDs.vSaveKnownIDs(strKnownIDFile);
        return iCheckMode != 0 ? lCount : static_cast<int>(lUnread);
    } catch (const std::exception &error) {
        // Out of memory included: this check failed, the run goes on.
        vShowCheckError(strConfName, pw::RuntimeError::fromException(error));
        return -1;
    }
}

void Main(bool (*stopRequested)())
{
    if (pw::isAnotherInstanceRunning(QStringLiteral("xchgsentry")))
        return;

    auto form = std::make_unique<frmSMAPI>();

    CheckerRun::Checker checker;
    checker.bHandlesType = [](int type) { return type == 1 || type == 2; };
    checker.bStopRequested = stopRequested; // none given: never asked
    checker.iCheckProfile = [&form](int n, const QString &strConfName) -> int {
        bool bDownloadMail = false;
        modExchange::CheckValues values;
        QString strPassword;
        try {
            bDownloadMail = vntProfileValue(Settings::EServType, n).toNumber() == 2;
            values = modExchange::profileCheckValues(n);
            strPassword = vntProfileValue(Settings::Password, n).toText();
        } catch (const pw::RuntimeError &error) {
            // A check mode changed by hand into no number: this check failed.
            vShowCheckError(strConfName, error);
            return -1;
        }
        return vntCheckMAPIBox(*form, values.strMAPIProfile, strPassword, bDownloadMail, strConfName, values.iCheckMode,
            values.strStoreFile, values.strKnownIDFile);
    };
    CheckerRun::vRunProfiles(checker);

    // Unloading the form ends a session that a failed check left signed on.
    form.reset();
}

} // namespace modMAPICheck

} // namespace xchgsentry
