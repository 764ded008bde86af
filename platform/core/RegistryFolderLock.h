// Lock files in the registry folder: one program instance per registry, the notifier's
// one-per-registry rule and the local black list's edit lock. Keyed on the registry
// folder, two programs on one registry always meet, whatever else their environments
// hold. The lock is flock(2) on "<name>.lock", held for the object's life; the kernel
// drops it when its holder ends, so a crash never leaves a stale lock.
#pragma once

#include <QString>
#include <sys/types.h>

namespace pw {

class RegistryFolderLock {
public:
    // Tries to take the lock without waiting.
    explicit RegistryFolderLock(const QString &name);
    ~RegistryFolderLock();
    RegistryFolderLock(const RegistryFolderLock &) = delete;
    RegistryFolderLock &operator=(const RegistryFolderLock &) = delete;
    RegistryFolderLock(RegistryFolderLock &&other) noexcept;
    RegistryFolderLock &operator=(RegistryFolderLock &&other) noexcept;

    // This object holds the lock.
    bool held() const { return m_fd >= 0; }
    // Another holder had the lock when this object tried.
    bool heldElsewhere() const { return m_elsewhere; }
    // Why the lock could neither be taken nor tested (empty when it could).
    const QString &error() const { return m_error; }

    // Lets go of the lock (as the destructor does).
    void release();

    // Writes this process's id into the held lock file, for holderProcessId().
    bool writeProcessId();

    // The lock file of a name in the registry folder; empty (and *error set) when the
    // folder cannot be made or is not a private folder of this user's.
    static QString pathFor(const QString &name, QString *error = nullptr);

    // The id of the process that holds the lock and wrote it with writeProcessId(); 0
    // while nobody holds it, or while the holder has not yet written its id.
    static pid_t holderProcessId(const QString &name);

private:
    int m_fd = -1;
    bool m_elsewhere = false;
    QString m_error;
};

} // namespace pw
