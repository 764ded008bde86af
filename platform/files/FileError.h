// The run-time error a failed file operation raises, from the C library's errno.
#pragma once

#include "platform/core/RuntimeError.h"

#include <QString>

namespace pw {

// ENOENT is "File not found" when reading and "Path not found" when creating (the
// folder is missing). The source names the file.
RuntimeError fileError(int errnum, bool creating, const QString &source);

// A file held by another writer.
RuntimeError fileLockedError(const QString &source);

} // namespace pw
