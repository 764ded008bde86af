/*
 * Ties a program's lock in the registry folder to one object that lives until the program ends.
 */
#include "platform/core/SingleInstance.h"

namespace pw {

SingleInstance::SingleInstance(const QString &programName) : m_lock(programName) { }

QString SingleInstance::lockFilePath(const QString &programName, QString *error)
{
    return RegistryFolderLock::pathFor(programName, error);
}

const SingleInstance &programInstance(const QString &programName)
{
    // Held until the program ends.
    static const SingleInstance instance(programName);
    // A name passed after the first call has no effect: the static already exists.
    return instance;
}

bool isAnotherInstanceRunning(const QString &programName)
{
    return programInstance(programName).isAnotherInstanceRunning();
}

} // namespace pw
