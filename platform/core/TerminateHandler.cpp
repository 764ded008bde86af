/*
 * Prints an untrapped error on standard error and ends the process at once. The installed handler
 * takes the exception in flight, describe() turns it into text by rethrowing it, and writeAll()
 * sends that text with plain write calls before _exit.
 */
#include "platform/core/TerminateHandler.h"

#include "platform/core/RuntimeError.h"

#include <QByteArray>
#include <cerrno>
#include <exception>
#include <unistd.h>

namespace pw {

namespace {

void writeAll(const QByteArray &text)
{
    const char *p = text.constData();
    qsizetype left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        // Standard error may be closed or full; the message is then cut short, as the process must
        // still end.
        if (n <= 0)
            return;
        p += n;
        left -= n;
    }
}

QByteArray describe(std::exception_ptr error)
{
    // Terminate can be called with no exception in flight, and rethrowing a null pointer is
    // undefined.
    if (!error)
        return QByteArrayLiteral("ended without an error to report");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        const RuntimeError own = RuntimeError::fromException(e);
        QByteArray text = "run-time error " + QByteArray::number(static_cast<qlonglong>(own.number())) + ": "
            + own.description().toUtf8();
        if (!own.source().isEmpty())
            text += " (" + own.source().toUtf8() + ")";
        return text;
    } catch (...) {
        return QByteArrayLiteral("an error of unknown kind");
    }
}

[[noreturn]] void onTerminate()
{
    writeAll(QByteArray(program_invocation_short_name) + ": " + describe(std::current_exception()) + '\n');
    // No destructor and no exit handler: what the program had not finished stays as
    // it was rather than being saved half done.
    ::_exit(kUntrappedErrorExit);
}

} // namespace

void installTerminateHandler()
{
    std::set_terminate(onTerminate);
}

} // namespace pw
