/*
 * Helpers that turn stored settings and identifiers into what a mail-store session needs, and
 * errors into display text. They keep no state and can be called in any order. Bad input is
 * reported by raising a RuntimeError, which the caller has to catch.
 */
#include "common/modExchange.h"

#include "common/Misc.h"
#include "common/RC4_Calc.h"
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "platform/MailStoreErrors.h"

#include <QStringList>

namespace modExchange {

QString strStripAddrType(const QString &strAddress)
{
    // Only the first colon counts: "SMTP:a:b" gives "a:b", and a text starting with a colon just
    // loses it.
    const qsizetype colon = strAddress.indexOf(QLatin1Char(':'));
    return colon < 0 ? strAddress : strAddress.mid(colon + 1);
}

QString strSessionPassword(const QString &strStored)
{
    if (strStored.isEmpty())
        return {};
    // Tested here, so that a password kept in clear is refused by the check itself
    // instead of passing the cipher's own box as an empty password.
    if (!strStored.startsWith(QLatin1String(RC4_Calc::strCipherTag), Qt::CaseInsensitive))
        throw pw::RuntimeError(pw::mailstore::mapLoginFail,
            pw::mailstore::standardErrorText(pw::mailstore::mapLoginFail)
                + QStringLiteral(": the password is not stored enciphered"));
    return Misc::strDecryptPassword(strStored);
}

QString strCheckErrorText(const QString &strConfName, long lNumber, const QString &strText)
{
    // A negative number brings its own minus sign, so 5 becomes " 5" and -5 stays "-5".
    const QString number = (lNumber < 0 ? QString() : QStringLiteral(" ")) + QString::number(lNumber);
    return strConfName + QStringLiteral(":\n\r") + number + QStringLiteral(": ") + strText;
}

QString strStandardErrorText(const pw::RuntimeError &error)
{
    const QString text = pw::mailstore::standardErrorText(error.number());
    return text.isEmpty() ? error.description() : text;
}

std::shared_ptr<pw::cdo::Folder> objOpenFolder(const pw::cdo::Session &session, const QString &strFolderID)
{
    if (strFolderID.isEmpty())
        return session.Inbox();
    // "F1:S1" opens folder F1 in store S1. Parts after a second colon are ignored, while a lone
    // "F1" must be stopped before parts[1] is read.
    const QStringList parts = strFolderID.split(QLatin1Char(':'));
    if (parts.size() < 2)
        throw pw::RuntimeError::subscriptOutOfRange(); // no store id after the folder id
    return session.GetFolder(parts[0], parts[1]);
}

CheckValues profileCheckValues(long n)
{
    using modRegistryAccess::vntProfileValue;
    // Filled locally and returned only when complete: if toNumber raises for the check mode, the
    // caller gets no half-read profile.
    CheckValues values;
    values.strMAPIProfile = vntProfileValue(Settings::UserName, n).toText();
    values.iCheckMode = vntProfileValue(Settings::CheckMode, n).toNumber();
    values.strStoreFile = vntProfileValue(Settings::TMPStorage, n).toText();
    values.strKnownIDFile = vntProfileValue(Settings::TMPStorageBis, n).toText();
    return values;
}

} // namespace modExchange
