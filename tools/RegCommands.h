// The operations of pwreg. Each returns the program's exit code: 0 success, 1 failure.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace pwreg {

struct Arguments {
    QStringList operands; // KEY, FILE or KEY FILE
    std::optional<QString> value; // /v NAME, or "" for /ve
    std::optional<QString> type; // /t
    std::optional<QString> data; // /d
    bool allValues = false; // /va
    bool force = false; // /f
    bool recurse = false; // /s
    bool overwriteFile = false; // /y
};

int runAdd(const Arguments &args);
int runQuery(const Arguments &args);
int runDelete(const Arguments &args);
int runImport(const Arguments &args);
int runExport(const Arguments &args);

} // namespace pwreg
