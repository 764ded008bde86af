/*
 * Prepares one run over the POP3 profiles and hands it to the shared runner as a set of callbacks.
 * The error setting and the message texts are read once and serve the whole run. For each profile
 * the runner calls back with its number; the callback reads that profile's settings, builds a
 * session on the current pass's socket and returns the session's result. Exceptions are turned
 * into a result there, so one bad profile does not stop the others.
 */
#include "checkers/pop3/modPOP3Check.h"

#include "checkers/pop3/POP3Session.h"
#include "checkers/run/CheckerRun.h"
#include "common/MessageTable.h"
#include "common/Misc.h"
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "platform/boxes/MessageBox.h"
#include "platform/core/RuntimeError.h"
#include "platform/core/SingleInstance.h"

#include <memory>

using namespace modRegistryAccess;

namespace popsentry {

namespace modPOP3Check {

void Main(bool (*stopRequested)())
{
    const bool bIgnorePOP3Errors
        = vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::IgnorePOP3Errors).toFlagOr(false);
    if (pw::isAnotherInstanceRunning(QStringLiteral("popsentry")))
        return;

    // Each session keeps a reference to these texts, so they must outlive the run.
    Messages messages;
    const MessageTable::Entry table[] = {
        {"POP3Check_MSG_strTimeOutWarning", "POP3 timeout!", &messages.strTimeOutWarning},
        {"POP3Check_MSG_strUserError_01", "Wrong name: ", &messages.strUserError_01},
        {"POP3Check_MSG_strUserError_02", ".", &messages.strUserError_02},
        {"POP3Check_MSG_strPasswordError", "Wrong password.", &messages.strPasswordError},
    };
    MessageTable::vLoadMessages(table);

    // The socket control lives for one pass of the loop; dropping it drops any
    // connection a failed session left open.
    std::unique_ptr<pw::Winsock> objWinSock;

    CheckerRun::Checker checker;
    checker.bHandlesType = [](int type) { return type == 3; };
    // This must run before a profile is checked, because the check dereferences the socket.
    checker.vPassStart = [&] { objWinSock = std::make_unique<pw::Winsock>(); };
    checker.vPassEnd = [&] { objWinSock.reset(); };
    checker.bStopRequested = stopRequested; // none given: never asked
    checker.iCheckProfile = [&](int n, const QString &strConfName) -> int {
        // The same failure value the session uses: with errors ignored, a failed check looks like
        // one that found no mail.
        const int failed = bIgnorePOP3Errors ? 0 : -1;
        try {
            // All settings are read before the session exists, so a value that cannot be converted
            // fails the check before any connection is made.
            const QString server = vntProfileValue(Settings::INetServer, n).toText();
            const QString port = vntProfileValue(Settings::INetPort, n).toText();
            const QString user = vntProfileValue(Settings::UserName, n).toText();
            const QString password = Misc::strDecryptPassword(vntProfileValue(Settings::UserPassword, n).toText());
            const int checkMode = vntProfileValue(Settings::CheckMode, n).toNumber();
            const QString storeFile = vntProfileValue(Settings::TMPStorage, n).toText();
            const QString knownIDFile = vntProfileValue(Settings::TMPStorageBis, n).toText();
            // A new session for each profile starts with a clear abort flag and a zero count; only
            // the socket is shared within a pass.
            POP3Session session(*objWinSock, messages, bIgnorePOP3Errors, strConfName);
            return session.iCheckPOP3Box(server, port, user, password, checkMode, storeFile, knownIDFile);
        } catch (const std::exception &e) {
            // A value changed by hand, a store file that cannot be written, or memory
            // running out: this check failed, the run goes on.
            if (!bIgnorePOP3Errors) {
                // Gives other exceptions, such as running out of memory, a number and a
                // description for the box too.
                const pw::RuntimeError error = pw::RuntimeError::fromException(e);
                pw::MsgBox(strConfName + QStringLiteral(":\n\r") + QString::number(error.number())
                        + QStringLiteral(": ") + error.description(),
                    pw::vbSystemModal | pw::vbCritical | pw::vbOKOnly);
            }
            return failed;
        }
    };
    // The callbacks hold references to locals of this function, so they must not be called after
    // it returns.
    CheckerRun::vRunProfiles(checker);
}

} // namespace modPOP3Check

} // namespace popsentry
