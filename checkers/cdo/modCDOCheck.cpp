#include "checkers/cdo/modCDOCheck.h"

#include "checkers/run/CheckerRun.h"
#include "common/Settings.h"
#include "common/modCheckBlackList.h"
#include "common/modExchange.h"
#include "common/modKnownIDs.h"
#include "common/modRegistryAccess.h"
#include "platform/boxes/MessageBox.h"
#include "platform/core/RuntimeError.h"
#include "platform/core/SingleInstance.h"
#include "platform/files/SafeRewrite.h"
#include "platform/mailstore/MailStoreErrors.h"

#include <QStringList>

using namespace modRegistryAccess;

namespace cdosentry {

namespace modCDOCheck {

namespace {

void vShowCheckError(const QString &strConfName, const pw::RuntimeError &error)
{
    // The platform's text for the number; the runtime's own errors carry theirs.
    pw::MsgBox(strCheckErrorText(strConfName, error.number(), modExchange::strStandardErrorText(error)),
        pw::vbSystemModal | pw::vbCritical | pw::vbOKOnly);
}

using modExchange::objOpenFolder;

} // namespace

int vntCheckCDOBox(const QString &strMAPIProfile, const QString &strFolderID, const QString &strConfName,
    int iCheckMode, const QString &strStoreFile, const QString &strKnownIDFile)
{
    modKnownIDs::KnownIDList knownIDs(modKnownIDs::KnownIDRules::cdosentry());
    try {
        knownIDs.vLoadKnownIDs(strKnownIDFile);
        // Unwinding closes the store file before the box appears; it keeps the lines
        // written before a failure.
        pw::LockedFile store = modTMPStore::openStoreForCheck(strStoreFile);
        int lCount = 0;
        {
            const auto objSession = pw::cdo::CreateObject(pw::cdo::progId);
            objSession->Logon(strMAPIProfile, QString(), false, false, 0, true);
            const auto objFolder = objOpenFolder(*objSession, strFolderID);
            const auto colMessages = objFolder->Messages();
            if (colMessages) {
                modCheckBlackList::vLoadBlackLists();
                modTMPStore::TMPRecord record;
                const auto vCheckMessage = [&](pw::cdo::Message &objMessage) {
                    if (modCheckBlackList::bUseBlackList()
                        && modCheckBlackList::bIsBlackListed(objMessage.Sender()->Address(), objMessage.Subject())) {
                        objMessage.Delete();
                        return;
                    }
                    if (!objMessage.Unread())
                        return;
                    if (iCheckMode != 0 && knownIDs.vntIsKnownID(objMessage.ID()))
                        return;
                    vWriteCDORecord(record, objMessage, lCount, store);
                };
                for (auto objMessage = colMessages->GetFirst(); objMessage; objMessage = colMessages->GetNext()) {
                    pw::faultPoint("checker-message");
                    try {
                        vCheckMessage(*objMessage);
                    } catch (const pw::RuntimeError &error) {
                        // A mail client deleted the message, or moved it to another
                        // folder, after the walk reached it (its text is read later than
                        // its header): skipped, as the walk skips one gone before. Its
                        // line is not begun before every field is read.
                        if (error.number() != pw::mailstore::cdoObjectDeleted)
                            throw;
                    }
                }
            }
        }
        store.close();
        if (iCheckMode == 1)
            knownIDs.vSaveKnownIDs(strKnownIDFile);
        return lCount;
    } catch (const std::exception &error) {
        // Out of memory included: this check failed, the run goes on.
        vShowCheckError(strConfName, pw::RuntimeError::fromException(error));
        return -1;
    }
}

void Main(bool (*stopRequested)())
{
    if (pw::isAnotherInstanceRunning(QStringLiteral("cdosentry")))
        return;

    CheckerRun::Checker checker;
    checker.bHandlesType = [](int type) { return type == 0; };
    checker.bStopRequested = stopRequested; // none given: never asked
    checker.iCheckProfile = [](int n, const QString &strConfName) -> int {
        modExchange::CheckValues values;
        QString strFolderID;
        try {
            values = modExchange::profileCheckValues(n);
            strFolderID = vntProfileValue(Settings::ExFolderID, n).toText();
        } catch (const pw::RuntimeError &error) {
            // A check mode changed by hand into no number: this check failed.
            vShowCheckError(strConfName, error);
            return -1;
        }
        return vntCheckCDOBox(values.strMAPIProfile, strFolderID, strConfName, values.iCheckMode, values.strStoreFile,
            values.strKnownIDFile);
    };
    CheckerRun::vRunProfiles(checker);
}

} // namespace modCDOCheck

} // namespace cdosentry
