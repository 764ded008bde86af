// Text forms of registry keys, types and data, shared by the command line and .reg files.
#pragma once

#include "platform/registry/Registry.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace pwreg {

// A key named as ROOT\PATH (ROOT short or long, any case); PATH may be empty.
struct KeyName {
    pw::reg::HKEY root = 0;
    QString path; // below the root, without leading or trailing backslashes

    // The long root name and the path: HKEY_CURRENT_USER\Software\...
    QString fullName() const;
};

// Splits "HKCU\Software\X"; nothing when the root is unknown or a component is empty.
std::optional<KeyName> parseKeyName(const QString &text);

// "REG_SZ" and so on for a type code; "REG_0xN" for codes without a name.
QString typeName(long type);
// The type code of REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD or REG_BINARY (any case).
std::optional<long> typeFromName(const QString &name);

// Data of the given type from the text the user typed after /d; nothing when the text
// does not fit the type (REG_DWORD: decimal or 0x hex up to 0xFFFFFFFF; REG_BINARY: pairs
// of hex digits; REG_MULTI_SZ: texts separated by the two characters \0).
std::optional<QByteArray> dataFromText(long type, const QString &text);

// Data as query shows it: texts as they are, REG_MULTI_SZ parts joined by \0, REG_DWORD
// as 0x hex, everything else as upper-case hex digits.
QString displayData(long type, const QByteArray &data);

// The name as listings show it: "(Default)" for the unnamed value.
QString displayName(const QString &name);

// Both compare without regard to letter case, as the registry does.
bool sameName(const QString &a, const QString &b);

} // namespace pwreg
