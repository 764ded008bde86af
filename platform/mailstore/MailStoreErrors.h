// Error numbers of the mail-store stand-in. The CDO-like objects raise the MAPI
// status codes that CDO reports, as signed 32-bit numbers; the simple-MAPI controls
// raise 32000 plus the simple-MAPI code, as the MAPI controls do. Every error is a
// pw::RuntimeError with the number, a description and the raising object as source.
//
//   CDO number              hex        raised for
//   cdoLogonFailed          80040111   unknown or empty mail profile, profile without stores
//   cdoNotFound             8004010F   missing store folder; unknown store, folder or message id;
//                                      attachment or field index out of range
//   cdoInvalidEntryId       80040107   an empty id, one that holds ":", a message id with "/"
//   cdoObjectDeleted        8004010A   a message whose file has vanished or that was deleted
//   cdoNoAccess             80070005   a file or folder that may not be read or removed
//   cdoDiskError            80040116   any other failure to read or remove a file
//   cdoNotInitialized       80040605   a session member used before Logon or after Logoff
//   cdoCollision            80040604   a message id that more than one file of the store has
//
//   simple-MAPI number      raised for
//   32002 mapFailure        a failure to read or remove a file; an id of several messages
//   32003 mapLoginFail      unknown or empty mail profile, profile without stores, missing
//                           store folder at sign-on
//   32006 mapAccessDenied   a file or folder that may not be read or removed
//   32017 mapInvalidMessage a message whose file has vanished
//   32019 mapInvalidSession SessionID of no signed-on session, Fetch without a session
//   32026 mapNotSupported   Delete with an action other than 0
//   380   invalid property  MsgIndex outside the fetched messages
#pragma once

#include "platform/core/RuntimeError.h"

#include <QString>
#include <cstdint>

namespace pw::mailstore {

inline constexpr long hresult(std::uint32_t code)
{
    return static_cast<long>(static_cast<std::int32_t>(code));
}

inline constexpr long cdoLogonFailed = hresult(0x80040111u);
inline constexpr long cdoNotFound = hresult(0x8004010Fu);
inline constexpr long cdoInvalidEntryId = hresult(0x80040107u);
inline constexpr long cdoObjectDeleted = hresult(0x8004010Au);
inline constexpr long cdoNoAccess = hresult(0x80070005u);
inline constexpr long cdoDiskError = hresult(0x80040116u);
inline constexpr long cdoNotInitialized = hresult(0x80040605u);
inline constexpr long cdoCollision = hresult(0x80040604u);

inline constexpr long mapFailure = 32002;
inline constexpr long mapLoginFail = 32003;
inline constexpr long mapAccessDenied = 32006;
inline constexpr long mapInvalidMessage = 32017;
inline constexpr long mapInvalidSession = 32019;
inline constexpr long mapNotSupported = 32026;
inline constexpr long invalidPropertyValue = 380;

// The standard message text of a number above (the text a message box shows for it);
// the empty text for a number the mail store does not raise.
QString standardErrorText(long number);

// What went wrong, independent of the interface that reports it.
enum class Failure {
    LogonFailed, // unknown profile, profile without stores
    StoreMissing, // a store folder does not exist
    NotFound, // unknown id, index out of range
    InvalidId, // malformed id
    Vanished, // the message file is gone
    Ambiguous, // an id that names more than one message
    NoAccess, // permission denied
    IoError, // any other failure of the file system
};

// The CDO and the simple-MAPI number of a failure.
long cdoNumber(Failure failure);
long mapiNumber(Failure failure);

// Raised inside the store; each interface turns it into its own RuntimeError.
struct StoreFailure {
    Failure failure;
    QString detail;
};

// A failure of a system call on a path, by errno.
StoreFailure fileFailure(int error, const QString &what, const QString &path);

// The RuntimeError of a failure in the CDO or the simple-MAPI numbering.
RuntimeError cdoError(const StoreFailure &failure, const QString &source);
RuntimeError mapiError(const StoreFailure &failure, const QString &source);

enum class Numbering { Cdo, SimpleMapi };

// Runs f; a StoreFailure it raises becomes the RuntimeError of the numbering.
template <typename F> auto guarded(Numbering numbering, const QString &source, F &&f) -> decltype(f())
{
    try {
        return f();
    } catch (const StoreFailure &failure) {
        throw numbering == Numbering::Cdo ? cdoError(failure, source) : mapiError(failure, source);
    }
}

} // namespace pw::mailstore
