// A run-time error as the system's procedures raise and trap it: a number, a
// description and the source that raised it. Errors travel up to the nearest caller
// that traps them; a program ends with the error on standard error when none does
// (TerminateHandler.h).
#pragma once

#include <QString>
#include <new>
#include <stdexcept>

namespace pw {

class RuntimeError : public std::runtime_error {
public:
    RuntimeError(long number, const QString &description, const QString &source = {})
        : std::runtime_error(description.toStdString()), m_number(number), m_description(description), m_source(source)
    {
    }

    long number() const { return m_number; }
    const QString &description() const { return m_description; }
    const QString &source() const { return m_source; }

    // The runtime's standard errors that the system's conversions raise.
    static RuntimeError overflow() { return {6, QStringLiteral("Overflow")}; }
    static RuntimeError typeMismatch() { return {13, QStringLiteral("Type mismatch")}; }
    static RuntimeError badFileNameOrNumber() { return {52, QStringLiteral("Bad file name or number")}; }
    static RuntimeError fileNotFound() { return {53, QStringLiteral("File not found")}; }
    static RuntimeError ioError() { return {57, QStringLiteral("Device I/O error")}; }
    static RuntimeError permissionDenied() { return {70, QStringLiteral("Permission denied")}; }
    static RuntimeError pathNotFound() { return {76, QStringLiteral("Path not found")}; }
    static RuntimeError invalidCall() { return {5, QStringLiteral("Invalid procedure call or argument")}; }
    static RuntimeError subscriptOutOfRange() { return {9, QStringLiteral("Subscript out of range")}; }
    static RuntimeError outOfMemory() { return {7, QStringLiteral("Out of memory")}; }

    // What a trap reports for an exception that is no run-time error of ours.
    static RuntimeError fromException(const std::exception &e)
    {
        if (const auto *own = dynamic_cast<const RuntimeError *>(&e))
            return *own;
        if (dynamic_cast<const std::bad_alloc *>(&e))
            return outOfMemory();
        return {51, QStringLiteral("Internal error: ") + QString::fromLocal8Bit(e.what())};
    }

private:
    long m_number;
    QString m_description;
    QString m_source;
};

} // namespace pw
