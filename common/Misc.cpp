/*
 * Translates registry error codes into sentences for the user, and encrypts and decrypts passwords
 * with RC4. Both directions take their key from strFixedKey, so a stored password can be read back
 * only by a build with the same key.
 */
#include "common/Misc.h"

#include "common/RC4_Calc.h"

namespace Misc {

QString strRegErrorText(long lCode)
{
    switch (lCode) {
    case 2:
    case 1010:
        return QStringLiteral("Bad Key Name!");
    case 4:
    case 1012:
        return QStringLiteral("Can't Read Key");
    case 5:
        return QStringLiteral("Access to this key is denied.");
    case 8:
    case 14:
        return QStringLiteral("Out of memory");
    case 87:
        return QStringLiteral("Invalid Parameter");
    case 234:
        return QStringLiteral("Error - There is more data than the buffer can handle!");
    case 1009:
    case 1015:
        return QStringLiteral("The Registry Database is corrupt!");
    case 1011:
        return QStringLiteral("Can't Open Key");
    case 1013:
        return QStringLiteral("Can't Write Key");
    case 112:
        return QStringLiteral("There is not enough space on the disk.");
    case 170:
        return QStringLiteral("The registry is busy: another program kept it locked too long.");
    default: {
        // The blank belongs to the number, not to the text before it: 6 gives "Undefined Key Error
        // Code 6!" and -3 gives "Undefined Key Error Code-3!".
        const auto code = static_cast<std::int32_t>(lCode);
        // A number turned into text has a leading blank unless it is negative.
        const QString number = code < 0 ? QString::number(code) : QLatin1Char(' ') + QString::number(code);
        return QStringLiteral("Undefined Key Error Code") + number + QLatin1Char('!');
    }
    }
}

QString strFixedKey()
{
    return QStringLiteral(POSTWARDEN_CIPHER_KEY);
}

QString strEncryptPassword(const QString &strPassword)
{
    return RC4_Calc::strEncrypt(strPassword, strFixedKey());
}

QString strDecryptPassword(const QString &strStored)
{
    return RC4_Calc::strDecrypt(strStored, strFixedKey());
}

} // namespace Misc
