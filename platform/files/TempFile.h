// Temporary files: the user's temporary folder and new, uniquely named files in it.
#pragma once

#include <QString>
#include <optional>

namespace pw {

// $TMPDIR when it is set and not empty, else /tmp; without a trailing slash. A relative
// $TMPDIR is taken from the current folder, so the result is always absolute.
QString tempFolder();

// Creates a new empty file "<prefix>XXXXXX.tmp" in the folder, atomically and with mode
// 0600, and returns its full name. Gives nothing after a few failed tries; the reason
// then goes into *error when given. Never falls back to a fixed name.
std::optional<QString> createTempFile(const QString &folder, const QString &prefix, QString *error = nullptr);

// The same in tempFolder().
std::optional<QString> createTempFile(const QString &prefix, QString *error = nullptr);

} // namespace pw
