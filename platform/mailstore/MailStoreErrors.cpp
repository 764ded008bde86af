/*
 * Translates store failures into the numbers and texts of the two interfaces. Store code raises
 * StoreFailure, made by fileFailure where an errno is at hand; guarded catches it and calls
 * cdoError or mapiError, which choose the number and put the standard text before the detail.
 * Several failures can share a number, so the detail is what tells them apart.
 */
#include "platform/mailstore/MailStoreErrors.h"

#include <cerrno>
#include <cstring>

namespace pw::mailstore {

// The CDO constants are negative as signed 32-bit values: 0x80040111 is -2147221231. A caller that
// passes the unsigned form gets the empty text where long has 64 bits.
QString standardErrorText(long number)
{
    switch (number) {
    case cdoLogonFailed:
        return QStringLiteral("The logon failed");
    case cdoNotFound:
        return QStringLiteral("The object could not be found");
    case cdoInvalidEntryId:
        return QStringLiteral("The entry identifier is not valid");
    case cdoObjectDeleted:
        return QStringLiteral("The object has been deleted");
    case cdoNoAccess:
        return QStringLiteral("Access is denied");
    case cdoDiskError:
        return QStringLiteral("A disk error occurred");
    case cdoNotInitialized:
        return QStringLiteral("The session is not logged on");
    case cdoCollision:
        return QStringLiteral("More than one object has this identifier");
    case mapFailure:
        return QStringLiteral("Unspecified failure has occurred");
    case mapLoginFail:
        return QStringLiteral("Login has failed");
    case mapAccessDenied:
        return QStringLiteral("Access denied");
    case mapInvalidMessage:
        return QStringLiteral("Invalid message");
    case mapInvalidSession:
        return QStringLiteral("Invalid session");
    case mapNotSupported:
        return QStringLiteral("Not supported");
    case invalidPropertyValue:
        return QStringLiteral("Invalid property value");
    default:
        return {};
    }
}

// Without a default label a compiler can warn when a new Failure has no case. IoError leaves the
// switch and shares the final return.
long cdoNumber(Failure failure)
{
    switch (failure) {
    case Failure::LogonFailed:
        return cdoLogonFailed;
    case Failure::StoreMissing:
    case Failure::NotFound:
        return cdoNotFound;
    case Failure::InvalidId:
        return cdoInvalidEntryId;
    case Failure::Vanished:
        return cdoObjectDeleted;
    case Failure::NoAccess:
        return cdoNoAccess;
    case Failure::Ambiguous:
        return cdoCollision;
    case Failure::IoError:
        break;
    }
    return cdoDiskError;
}

// Coarser than cdoNumber: an unknown id, a malformed id and a vanished file all give
// mapInvalidMessage.
long mapiNumber(Failure failure)
{
    switch (failure) {
    case Failure::LogonFailed:
        return mapLoginFail;
    case Failure::NotFound:
    case Failure::InvalidId:
    case Failure::Vanished:
        return mapInvalidMessage;
    case Failure::NoAccess:
        return mapAccessDenied;
    case Failure::StoreMissing:
    case Failure::Ambiguous:
    case Failure::IoError:
        break;
    }
    return mapFailure;
}

StoreFailure fileFailure(int error, const QString &what, const QString &path)
{
    // All three texts go into one arg call, so a "%1" inside a path is not taken for a
    // placeholder.
    const QString detail = QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error)));
    switch (error) {
    case ENOENT:
    // A part of the path that is no longer a directory means the file cannot be there either.
    case ENOTDIR:
        return {Failure::Vanished, detail};
    case EACCES:
    case EPERM:
        return {Failure::NoAccess, detail};
    default:
        return {Failure::IoError, detail};
    }
}

namespace {

// Gives texts such as "Access is denied: " followed by the detail. The numbers that cdoNumber and
// mapiNumber return all have a standard text.
RuntimeError makeError(long number, const QString &detail, const QString &source)
{
    return {number, standardErrorText(number) + QStringLiteral(": ") + detail, source};
}

} // namespace

RuntimeError cdoError(const StoreFailure &failure, const QString &source)
{
    return makeError(cdoNumber(failure.failure), failure.detail, source);
}

RuntimeError mapiError(const StoreFailure &failure, const QString &source)
{
    return makeError(mapiNumber(failure.failure), failure.detail, source);
}

} // namespace pw::mailstore
