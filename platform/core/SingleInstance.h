// One instance per registry: the first instance of a program holds a lock file in the
// registry folder for its whole life; a later instance finds the lock taken.
#pragma once

#include "platform/core/RegistryFolderLock.h"

#include <QString>

namespace pw {

class SingleInstance {
public:
    // Takes the program's lock when it is free.
    explicit SingleInstance(const QString &programName);

    // True when another instance held the lock at construction.
    bool isAnotherInstanceRunning() const { return m_lock.heldElsewhere(); }
    // True when this object holds the lock.
    bool holdsLock() const { return m_lock.held(); }
    // Why no lock could be taken or tested (empty when it could): the registry folder
    // or the lock file is unusable. Nothing then says the program runs alone.
    const QString &error() const { return m_lock.error(); }

    // The lock file of a program in the registry folder.
    static QString lockFilePath(const QString &programName, QString *error = nullptr);

private:
    RegistryFolderLock m_lock;
};

// This program's instance lock: the first call takes it and holds it until the program
// ends; later calls give the same object.
const SingleInstance &programInstance(const QString &programName);

// Whether another instance of this program runs (programInstance's answer).
bool isAnotherInstanceRunning(const QString &programName);

} // namespace pw
