#include "platform/core/SingleInstance.h"

namespace pw {

SingleInstance::SingleInstance(const QString &programName) : m_lock(programName) { }

QString SingleInstance::lockFilePath(const QString &programName, QString *error)
{
    return RegistryFolderLock::pathFor(programName, error);
}

bool isAnotherInstanceRunning(const QString &programName)
{
    // Held until the program ends.
    static const SingleInstance instance(programName);
    return instance.isAnotherInstanceRunning();
}

} // namespace pw
